// Helpers shared by the units of the Windows device; not for callers.
#pragma once

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DID/DIDW/didw_device.h"
#include "DID/draw/did_view.h"
#include "geom/ob_geometry.h"

// Handles as the generic object handle of SelectObject and DeleteObject.
template <class H>
inline HGDIOBJ DIDW_Obj(H handle) {
  return reinterpret_cast<HGDIOBJ>(handle);
}

// Selects `object` into the DC and deletes what it replaces (stock objects
// are not deleted by GDI).
inline void DIDW_Replace(HDC dc, HGDIOBJ object) {
  HGDIOBJ old = SelectObject(dc, object);
  if (old != nullptr && old != object) DeleteObject(old);
}

// The drawing DC's technology (DT_RASDISPLAY, DT_METAFILE, ...). A DC keeps
// the kind it was made as, so a DC once found to be a raster display is not
// asked again.
inline int DIDW_Technology(DIDW_Device* device) {
  if (device->drawDC == device->rasterDisplayDC) return DT_RASDISPLAY;
  const int technology = GetDeviceCaps(device->drawDC, TECHNOLOGY);
  if (technology == DT_RASDISPLAY) device->rasterDisplayDC = device->drawDC;
  return technology;
}

// Whether the drawing DC is a raster display.
inline bool DIDW_DrawsOnRasterDisplay(DIDW_Device* device) {
  return DIDW_Technology(device) == DT_RASDISPLAY;
}

// World point through the context's current transform, device-rounded.
inline POINT DIDW_MapPoint(const DID_Context* ctx, double x, double y) {
  double dx, dy;
  DID_ApplyTransform(ctx->current, x, y, &dx, &dy);
  return POINT{DID_RoundToDevice(dx), DID_RoundToDevice(dy)};
}

// DIDW_MapPoint of each of `count` points into out[0 .. count), with the
// same values: both coordinates of a point are transformed, clamped and
// rounded side by side in one register, the same operations in the same
// order on each, which saves most of the per-point work of a primitive's
// many points.
inline void DIDW_MapPoints(const DID_Context* ctx, const OB_Point* in, int count, POINT* out) {
#if defined(__SSE2__)
  const UT_Transform& t = *ctx->current;
  // Lanes: x' in the low one, y' in the high one.
  const __m128d ab = _mm_set_pd(t.b, t.a), cd = _mm_set_pd(t.d, t.c), ef = _mm_set_pd(t.f, t.e);
  const __m128d hi = _mm_set1_pd(DID_DEVICE_LIMIT), lo = _mm_set1_pd(-DID_DEVICE_LIMIT);
  const __m128d half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
  for (int i = 0; i < count; ++i) {
    const __m128d x = _mm_set1_pd(in[i].x), y = _mm_set1_pd(in[i].y);
    __m128d v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ab, x), _mm_mul_pd(cd, y)), ef);
    // Not-a-number to 0, then into the device limits.
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    v = _mm_min_pd(_mm_max_pd(v, lo), hi);
    // Truncated, then a step away from zero past an exact half: the masks
    // are -1 where true, taken from their 64-bit lanes to the 32-bit lanes
    // of the result.
    const __m128i whole = _mm_cvttpd_epi32(v);
    const __m128d rest = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(rest, half)), 0x08);
    const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(rest, minusHalf)), 0x08);
    const __m128i r = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), r);
  }
#else
  for (int i = 0; i < count; ++i) out[i] = DIDW_MapPoint(ctx, in[i].x, in[i].y);
#endif
}

// A colour of 0..255 components as the device's colour value (palette
// relative while the shared palette has a handle); becomes the current
// colour.
COLORREF DIDW_MakeColor(DIDW_Device* device, int r, int g, int b);

// A geometric pen of `width` pixels in the current colour, or its CreatePen
// fallback; null when both fail.
HPEN DIDW_SolidPen(DIDW_Device* device, DWORD style, int width);

// A device point before rounding.
struct DIDW_Real {
  double x, y;
};

// Clips the closed polygon `in` to the box {left, top, right, bottom} of
// device pixels, one side after the other, and rounds the result into
// `out` (empty when nothing of it lies in the box). Clipping against a
// half-plane keeps the winding number of every point inside it, so the
// clipped polygon covers the same pixels of the box under either fill rule;
// fills and hit regions then cost what the box holds, not what the polygon
// spans.
void DIDW_ClipPolygon(const std::vector<DIDW_Real>& in, const double box[4],
                      std::vector<POINT>* out);
