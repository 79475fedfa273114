// Colour, palette and state forwarders of the drawing context: what the
// drawing layer and its callers ask of the device outside of drawing
// geometry, and the context's simple switches.
//
// Unless said otherwise a forwarder answers 0 with 4002 for a null context,
// 1 when its slot is empty, and otherwise the slot's result.
#pragma once

#include "DID/draw/did_context.h"

// Copies the background colour last set. 1; 0 with 4002 for null.
int DID_GetBackgroundColor(DID_Context* ctx, int* r, int* g, int* b);
// Slot 37: clears to the colour, which is recorded as background colour when
// the answer is 1.
int DID_ClearBackground(DID_Context* ctx, int r, int g, int b);
// Slot 61: records the colour as background colour when the device answers
// 1. 0 without a code for a null context.
int DID_SetBackgroundColor(DID_Context* ctx, int r, int g, int b);
// Copies the override flags and colour (either output may be null).
int DID_GetOverrideColor(DID_Context* ctx, int* flags, int rgb[3]);
// Sets the flags and, when `rgb` is given, the override colour.
int DID_SetOverrideColor(DID_Context* ctx, int flags, const int rgb[3]);

// Slot 27 when present; always 1 for a context.
int DID_GetDevicePalette(DID_Context* ctx, DID_Handle* palette);
// Slot 29 when present; always 1 for a context.
int DID_RealizePalette(DID_Context* ctx);
// Slot 53 when present; always 1 for a context.
int DID_DeletePalette(DID_Context* ctx);
// Slot 56, then the context's colour map; null when the slot answered other
// than 1 or there is no context.
IMG_ColorMap* DID_GetColorMap(DID_Context* ctx);

// Slot 11.
int DID_EraseBackground(DID_Context* ctx);
// Slot 24: end of one object's output, after every drawn object.
int DID_Flush(DID_Context* ctx);
// Slot 26: 1 when a window device context is bound. The two values are
// passed by callers and ignored.
int DID_HasDC(DID_Context* ctx, int unused1, int unused2);
// Forwards two values to the device's reserved slot (which the Windows device
// leaves empty); no caller.
int DID_CallSlot36(DID_Context* ctx, int value1, int value2);
// Slot 45 with (colour, 0).
int DID_SetLinePen(DID_Context* ctx, const OB_ColorEntry* colour);
// Slot 47.
int DID_SetEdgePen(DID_Context* ctx, const OB_ColorEntry* colour);
// Slot 57.
int DID_DrawRaster(DID_Context* ctx, RAS_Raster* raster, double sourceX, double sourceY,
                   double sourceWidth, double sourceHeight, int x, int y, int width, int height,
                   const DID_RasterTransparency* transparency);
// Slot 58; no caller.
int DID_DrawImage(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sourceX,
                  int sourceY, int width, int height, int destinationX, int destinationY,
                  int transparent, const uint8_t* colour1, const uint8_t* colour2,
                  const uint8_t* colour3);
// Writes the identity, then lets slot 60 overwrite it. 0 for a null output.
int DID_GetTransform(DID_Context* ctx, UT_Transform* out);

// Field readers; 0 with 4002 for a null context.
int DID_GetDeviceDepth(DID_Context* ctx);
int DID_GetDeviceFlag(DID_Context* ctx);
// The real device size given to DID_SetView or set by the device.
double DID_GetDeviceWidth(DID_Context* ctx);
double DID_GetDeviceHeight(DID_Context* ctx);

// Box display: 1 for any non-zero value.
int DID_SetBoxDisplay(DID_Context* ctx, int on);
// The thin-line flag: every edge with the device's thinnest pen while non-zero.
int DID_SetThziDados(DID_Context* ctx, int value);
int DID_SetLineStyleVariant(DID_Context* ctx, int value);
int DID_SetDashScale(DID_Context* ctx, double factor);

// The process-wide butt-cap mode (initially 0; on with the start option
// "buttcap"); a device reads it when it opens.
int DID_GetButtCapMode(void);
// Stores the mode and, when a context is given, hands it to its device
// (its SetButtCapMode slot). 1, or that slot's result.
int DID_SetButtCapMode(DID_Context* ctx, int mode);
