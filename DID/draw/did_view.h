// World-to-device placement of a window's view: device rounding, the view
// transform that the drawing layer, the object model's window records and
// text layout share, setting a context's view, composing object transforms
// onto it, and converting points and lengths between world and device.
#pragma once

#include <cmath>

#include "DID/draw/did_context.h"
#include "foundation/ut_geom.h"

// Device coordinates are kept within +-DID_DEVICE_LIMIT, so that the
// difference of two of them plus one still fits a 32-bit pixel coordinate.
constexpr int DID_DEVICE_LIMIT = 0x3FFFFFFF;

// Device rounding: the nearest integer, exact halves toward zero (2.5 gives
// 2, -2.5 gives -2, 2.6 gives 3). Values beyond the device limit are clamped
// to it; not-a-number gives 0.
// Clamps into the device limits; not-a-number gives 0. Inline, like the
// rounding and the transform below: every point of every primitive passes
// through them.
inline double DID_ClampToDevice(double v) {
  if (std::isnan(v)) return 0.0;
  const double limit = DID_DEVICE_LIMIT;
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}
// Within the limit the conversion to int truncates exactly, and what it
// leaves off is exact too.
inline int DID_RoundToDevice(double v) {
  v = DID_ClampToDevice(v);
  const int t = static_cast<int>(v);
  const double f = v - t;
  return t + (f > 0.5) - (f < -0.5);
}
// Truncation toward zero, clamped like DID_RoundToDevice.
inline int DID_TruncateToDevice(double v) {
  return static_cast<int>(DID_ClampToDevice(v));
}

// x' = a x + c y + e, y' = b x + d y + f, in double precision.
inline void DID_ApplyTransform(const UT_Transform* t, double x, double y, double* outX,
                               double* outY) {
  const double nx = static_cast<double>(t->a) * x + static_cast<double>(t->c) * y + t->e;
  const double ny = static_cast<double>(t->b) * x + static_cast<double>(t->d) * y + t->f;
  *outX = nx;
  *outY = ny;
}

// Computes the transform that maps a view of width `viewWidth` centred on
// (cx, cy) onto a device of `deviceWidth` x `deviceHeight` pixels: the view's
// width fills the device width, the centre lands on the device centre, y is
// flipped and both axes share one scale.
// 1 with *out written; 0 with *out untouched when the view width is not above
// 0, the device width gives a zero scale, a value is not finite or `out` is
// null, so that no caller goes on with a transform that was never computed.
int DID_ComputeViewTransform(double viewWidth, double cx, double cy, double deviceWidth,
                             double deviceHeight, UT_Transform* out);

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
