// Drawing the object model: the entry points that paint, print, magnifier,
// capture and animation code call to draw a window, sheet, group, symbol
// instance or single graphic object through a drawing context. They prepare
// the context for the object's window and sheet (view, sheet placement,
// clip, sheet colour override), walk windows, sheets, groups and symbol
// libraries in list order and hand every visible graphic object to the
// drawing routine of its kind, applying selection, group visibility and
// group colours on the way.
//
// Results follow the object model: 0 success, 1 failure; the last-error
// code is cleared first and set to 5 for an object without a window, 6 for
// a missing argument. A null context draws nothing and answers 0. Not
// re-entrant: one traversal at a time.
#pragma once

#include "geom/ut_geom.h"

struct DID_Context;
struct HITRGN_Region;
struct OB_Object;
struct OB_Sheet;

// Called before each graphic object is considered (progress of long draws).
// A sheet's walk passes over the objects whose box misses the clip without
// considering them, so those cost no call.
using OB_DrawHookFn = void (*)(void);
// Object filter: an object for which it answers 0 is not drawn.
using OB_DrawFilterFn = int (*)(OB_Object* object, void* data);

// Kind-mask bits of the traversal, one per graphic kind (not the object
// model's kind filter bits): callout 0x08, cell array 0x02, arc 0x01,
// polyline 0x40, polymarker 0x80, text 0x10, tile array 0x04, regular
// polygon 0x20, Bezier 0x400; 0 for other kinds.
int OB_DrawKindBit(int kind);

// Kind-mask bit that is no object kind: reset the clip to the view and clip
// to the given corners while preparing, and restore the clip rectangle
// after a clipped or region draw.
enum : int { OB_DRAW_RESET_CLIP = 0x100 };

// Draws a window, view, sheet, hotspot, link, group or graphic object of a
// window. Mode 2 keeps a changed window view unapplied; mode 1 draws with
// the mode flag 0. `prepared` 1: the context is already prepared for the
// object's sheet. With `flush` the device is flushed afterwards; with
// `doubleBuffer` 1 the drawing goes to the device-sized back buffer, which
// is then copied to the window (the hook is not called then).
int OB_DrawObject(DID_Context* context, void* object, int mode, int prepared, int flush,
                  OB_DrawHookFn hook, int doubleBuffer);
// The same, clipped to the two window corners; the clip rectangle is put
// back afterwards. Null corners draw nothing (0).
int OB_DrawObjectInRect(DID_Context* context, void* object, int mode, int prepared,
                        const UT_Point* corner1, const UT_Point* corner2, OB_DrawHookFn hook,
                        int doubleBuffer);
// Only the kinds of the mask (-1 all); flushes afterwards.
int OB_DrawObjectClipped(DID_Context* context, void* object, int mode, int prepared,
                         const UT_Point* corner1, const UT_Point* corner2, int kindMask,
                         OB_DrawHookFn hook);
// Only objects whose hit region lies wholly inside `region` (device pixels);
// kinds without a region are always drawn. Flushes afterwards.
int OB_DrawObjectIntoRegion(DID_Context* context, void* object, int mode, int prepared,
                            int kindMask, HITRGN_Region* region, OB_DrawHookFn hook);
// The objects of a sheet from `first` (null: the beginning) through `last`
// (null: the end), each flushed after drawing. Error 6 without a sheet, 5
// for a sheet outside a window or ends that are not graphic objects.
int OB_DrawObjectRange(DID_Context* context, OB_Sheet* sheet, OB_Object* first, OB_Object* last);

struct OB_PrepareRequest {
  DID_Context* context;
  void* object;
  int mode;
  const UT_Point* corner1;  // window coordinates, may be null
  const UT_Point* corner2;
  int kindMask;
};
// Prepares the context for the sheet that holds the object (for a window:
// its view only). 0 done, 1 failure.
int OB_PrepareSheetDrawing(const OB_PrepareRequest* request);
// OB_PrepareSheetDrawing for an object whose sheet lies in a window (mode 0,
// no corners, all kinds); error 5 otherwise, 0 for a null context.
int OB_PrepareObjectDrawing(DID_Context* context, void* object);

// Sets the context's object transform to the identity (OB_SetIdentityTransform).
// 0; 1 with the object model's error 6 for a null context.
int OB_ResetDrawingTransform(DID_Context* ctx);
// The object transform and its inverse become the identity: the view alone
// maps world to device again, and the clip rectangles are mapped again.
int OB_SetIdentityTransform(DID_Context* ctx);
