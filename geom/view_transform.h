// World-to-device placement as values: device rounding and clamping, the
// view transform that the drawing layer, the object model's window records
// and text layout share, and applying a transform in double precision.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"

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
// DID_RoundToDevice of a value whose rounding is only of use within 16 bits
// (a span's or a glyph's origin): true with *out the rounding when it fits
// them, false when not. A value whose rounding fits lies within the device
// limit, where the rounding needs no clamping.
inline bool DID_RoundToDevice16(double v, int* out) {
  if (v >= -32768.5 && v <= 32767.5) {
    const int t = static_cast<int>(v);
    const double f = v - t;
    *out = t + (f > 0.5) - (f < -0.5);
    return true;
  }
  *out = DID_RoundToDevice(v);
  return *out >= -32768 && *out <= 32767;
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

#if defined(__SSE2__)
// The two lanes of `v`, already within the device limits, rounded as
// DID_RoundToDevice rounds them: truncated, then a step away from zero past
// an exact half (the masks are -1 where true, taken from their 64-bit lanes
// to the low two 32-bit lanes of the result, which hold the two values).
inline __m128i DID_RoundPairToDevice(__m128d v) {
  const __m128i whole = _mm_cvttpd_epi32(v);
  const __m128d rest = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
  const __m128i up =
      _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(rest, _mm_set1_pd(0.5))), 0x08);
  const __m128i down =
      _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(rest, _mm_set1_pd(-0.5))), 0x08);
  return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
}
#endif

// Each of `count` points through `t`, device-rounded: x' and y' of point i
// into out[2 i] and out[2 i + 1], the same values as DID_ApplyTransform
// and DID_RoundToDevice give one at a time. Both coordinates of a point
// are transformed, clamped and rounded side by side in one register, the
// same operations in the same order on each, which saves most of the
// per-point work of a primitive's many points.
inline void DID_MapToDevice(const UT_Transform* t, const OB_Point* in, int count, int32_t* out) {
#if defined(__SSE2__)
  // Lanes: x' in the low one, y' in the high one.
  const __m128d ab = _mm_set_pd(t->b, t->a), cd = _mm_set_pd(t->d, t->c),
                ef = _mm_set_pd(t->f, t->e);
  const __m128d hi = _mm_set1_pd(DID_DEVICE_LIMIT), lo = _mm_set1_pd(-DID_DEVICE_LIMIT);
  for (int i = 0; i < count; ++i) {
    const __m128d x = _mm_set1_pd(in[i].x), y = _mm_set1_pd(in[i].y);
    __m128d v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ab, x), _mm_mul_pd(cd, y)), ef);
    // Not-a-number to 0, then into the device limits.
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    v = _mm_min_pd(_mm_max_pd(v, lo), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), DID_RoundPairToDevice(v));
  }
#else
  for (int i = 0; i < count; ++i) {
    double x, y;
    DID_ApplyTransform(t, in[i].x, in[i].y, &x, &y);
    out[2 * i] = DID_RoundToDevice(x);
    out[2 * i + 1] = DID_RoundToDevice(y);
  }
#endif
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
