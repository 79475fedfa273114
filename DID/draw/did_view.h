// World-to-device placement of a window's view on a drawing context: setting
// a context's view, composing object transforms onto it, and converting
// points and lengths between world and device. Device rounding and the view
// transform itself are values (geom/view_transform.h).
#pragma once

#include "DID/draw/did_context.h"
#include "geom/ut_geom.h"
#include "geom/view_transform.h"

// Sets the view of the current target (the bitmap target's own transforms
// and clip list while it is current, the window's otherwise). With
// `resetClip` 1 the clip list becomes the one rectangle `clip` or, without
// it, the view itself (and the integer device size the truncated real one);
// the rectangle is not applied to the device. The window view also renews
// the inverse view when it is invertible. A view that gives no transform
// leaves every transform as it was. 1; 0 with 4002 for null.
int DID_SetView(DID_Context* ctx, double viewWidth, double cx, double cy, double deviceWidth,
                double deviceHeight, const DID_Rect* clip, int resetClip);

// The current transform becomes the target's base transform applied after
// `objectTransform` (overwriting the target's view transform in place until
// the view is set again). With `clipFlag` 0 the result is 0 and nothing more
// happens; otherwise the target's clip rectangles are mapped by
// `clipTransform` into its mapped clip list, which becomes current and is
// applied (DID_ApplyClipList's result).
int DID_ComposeTransform(DID_Context* ctx, const UT_Transform* objectTransform,
                         const UT_Transform* clipTransform, int clipFlag);

// Always 0, reporting the scale 1.
int DID_GetImageScale(DID_Context* ctx, double* scale);

// Conversions; 1, or 0 with 4002 for a null context.
// World to device by the current transform, device-rounded.
int DID_WorldToDevicePoint(DID_Context* ctx, UT_Point* point);
// Device to world by the inverse view, not rounded.
int DID_DeviceToWorldPoint(DID_Context* ctx, UT_Point* point);
// |(a L, b L)| of the current transform, device-rounded.
int DID_WorldToDeviceLength(DID_Context* ctx, float* length);
// |(a' L, b' L)| of the inverse view, not rounded.
int DID_DeviceToWorldLength(DID_Context* ctx, float* length);
int DID_WorldToDevicePoints(DID_Context* ctx, UT_Point* points, int count);
int DID_DeviceToWorldPoints(DID_Context* ctx, UT_Point* points, int count);
