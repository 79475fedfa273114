// Drawing targets of a context: the window, the device bitmap (back buffer)
// for magnified and clipboard pictures, off-screen buffers and the printer,
// with the buffer transfers, erasing and animation frames that go with them.
// The device is reached only through its slots.
//
// Unless said otherwise: 0 with 4002 for a null context, 1 when the slot is
// empty, else the slot's result.
#pragma once

#include "DID/draw/did_context.h"

// Slot 42; when it answers 1 the buffer and kind are recorded. The transform
// and clip list stay as they are.
int DID_SelectTarget(DID_Context* ctx, DID_Buffer buffer, int kind);
int DID_GetTarget(DID_Context* ctx, DID_Buffer* buffer, int* kind);

// Slot 1. With both world corners (normally lower-left, then upper-right)
// they are mapped by the current transform and the slot gets x1 = first x,
// y1 = first y + 1, x2 = second x + 1, y2 = second y, each truncated; equal
// x or y gives 0 without a code. Without both corners the slot gets
// (0, height, width, 0) truncated.
int DID_CreateOffscreen(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2,
                        const double* width, const double* height, int kind, DID_Buffer* out);
// Slot 18.
int DID_DestroyOffscreen(DID_Context* ctx, DID_Buffer buffer);

// Draws the world rectangle p-q into a device bitmap at `scale`: the bitmap
// becomes the target with its own view of the rectangle, and slot 16 makes
// it. 4007 for a rectangle below 0.001 in both extents or one that gives no
// view; 4008 for a scale not above 0; 1 without a slot 16. On failure the
// window is the target again.
int DID_BeginBackBuffer(DID_Context* ctx, const UT_Point* p, const UT_Point* q, double scale);
// The window becomes the target (kind 0, window view and clip list); slot
// 14's result, or 0 with 4010 when the window was the target already.
int DID_UseWindowTarget(DID_Context* ctx);
// Kind 0 (transform and clip list unchanged), then slot 20.
int DID_ReleaseBackBuffer(DID_Context* ctx);
// The window becomes the target, then slot 21.
int DID_ReleaseDrawingSurface(DID_Context* ctx);
// Slot 13.
int DID_BlitBackBuffer(DID_Context* ctx, int x, int y);
// Slot 62; 0 when empty.
int DID_ScrollPicture(DID_Context* ctx, int dx, int dy);
// 4002 when either context is missing; the window becomes the target of
// `ctx`, then slot 54.
int DID_BlitOffscreenAt(DID_Context* ctx, DID_Context* destination, const UT_Point* world,
                        double width, double height);
// Slot 23 with two device corners: world corners mapped by the current
// transform and rounded when `world` is 1, else device corners with negative
// values raised to 0.
int DID_EraseRect(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2, int world);
// Slot 59; *out is null until the device gives a raster.
int DID_CaptureImage(DID_Context* ctx, const float* worldBox, int passed, int height, int width,
                     int depth, RAS_Raster** out, int* errorFlag);

// Slot 43: 0 when empty, else 1 whatever the device answers.
int DID_SetDeviceWindow(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent);
// Slot 41, which every device provides.
int DID_AttachDC(DID_Context* ctx, DID_Handle dc, int kind);
// Slot 46.
int DID_SetClearOffscreenFlag(DID_Context* ctx, int flag);
// Slot 50; 0 when empty.
int DID_SaveWindowToOffscreen(DID_Context* ctx, int flag);
// Slot 28.
int DID_GetOverhang(DID_Context* ctx, int* left, int* right, int* top, int* bottom);

// Animation frames. Slot 49, always 1.
int DID_CreateMemoryDC(DID_Context* ctx);
// Slot 12, always 1.
int DID_ReleaseGdiObjects(DID_Context* ctx);
// Slot 2 with the world displacement (dx, dy) turned into device pixels by
// the linear part of the current transform, rounded.
int DID_ComposeFrame(DID_Context* ctx, DID_Buffer background, DID_Buffer sprite,
                     DID_Buffer spriteMask, DID_Buffer overlay, DID_Buffer overlayMask, int mode,
                     double dx, double dy);
