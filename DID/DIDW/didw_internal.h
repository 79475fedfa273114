// Helpers shared by the units of the Windows device; not for callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
// same values (DID_MapToDevice).
inline void DIDW_MapPoints(const DID_Context* ctx, const OB_Point* in, int count, POINT* out) {
  static_assert(sizeof(POINT) == 2 * sizeof(int32_t) && offsetof(POINT, y) == sizeof(int32_t),
                "a POINT is an x, y pair of 32-bit values");
  DID_MapToDevice(ctx->current, in, count, reinterpret_cast<int32_t*>(out));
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
