/*
 * Converts lengths and points between device pixels, window coordinates, sheet coordinates and
 * page-based user units. The mode-based functions look up the window's target sheet on each call
 * and then let the object model do the arithmetic. The user-unit functions work in steps: the page
 * set-up becomes a small geometry record, the record and the preferences give a scale and origin,
 * and these are applied to a point or length. The two polyline helpers at the end build on the
 * mode 0 conversions, so their tolerances are in pixels whatever the zoom. No state is kept
 * between calls.
 */
#include "app/ap_coords.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/ap_pagesetup.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"

namespace {

// The target sheet of the window: 1 with a sheet, 0 without one, -1 when
// the lookup failed.
int TargetSheet(OB_Window* window, OB_Sheet** sheet) {
  *sheet = nullptr;
  // A failed lookup must stay distinct from "no sheet": callers fall back to window coordinates on
  // 0, but convert nothing on -1.
  if (OB_GetTargetSheet(window, sheet) != 0) return -1;
  return *sheet ? 1 : 0;
}

}  // namespace

// The result is 0 for an unknown mode or a failed sheet lookup, and the return value is 1 even
// then, so a caller can only tell from the length.
int AP_DeviceToWorldLength(OB_Window* window, int mode, float* out, float length) {
  *out = 0;
  OB_Sheet* sheet;
  if (mode == 0) {
    const int t = TargetSheet(window, &sheet);
    if (t == 1) OB_DeviceLengthToSheet(sheet, out, length);
    else if (t == 0) OB_LengthFromDevice(window, out, length);
  } else if (mode == 1) {
    OB_LengthFromDevice(window, out, length);
  }
  return 1;
}

int AP_WorldToDeviceLength(OB_Window* window, int mode, float* out, float length) {
  *out = 0;
  OB_Sheet* sheet;
  if (mode == 0) {
    const int t = TargetSheet(window, &sheet);
    if (t == 1) OB_SheetLengthToDevice(sheet, out, length);
    else if (t == 0) OB_LengthToDevice(window, out, length);
  } else if (mode == 1) {
    OB_LengthToDevice(window, out, length);
  }
  return 1;
}

int AP_SheetToWorldLength(OB_Window* window, int mode, float* out, float length) {
  *out = length;
  OB_Sheet* sheet;
  // In mode 0 a sheet length already is a world length, so the copy stands. Only mode 1 needs the
  // sheet's scale, and without a sheet the length stays unchanged.
  if (mode == 1 && TargetSheet(window, &sheet) == 1) OB_SheetLengthToWindow(sheet, out, length);
  return 1;
}

// The result is zeroed before the input is read, so `out` and `device` must be different objects.
// The same holds for AP_WorldToDevicePoint.
int AP_DeviceToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* device) {
  *out = UT_Point{0, 0};
  OB_Sheet* sheet;
  int status = 0;
  if (mode == 0) {
    const int t = TargetSheet(window, &sheet);
    if (t == 1) status = OB_DeviceToSheetPoint(sheet, out, device);
    else if (t == 0) status = OB_DeviceToWindowPoint(window, out, device);
  } else if (mode == 1) {
    status = OB_DeviceToWindowPoint(window, out, device);
  }
  // The object model may have written part of a result before failing; the reset gives callers (0,
  // 0) with a nonzero status.
  if (status != 0) *out = UT_Point{0, 0};
  return status;
}

int AP_WorldToDevicePoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* world) {
  *out = UT_Point{0, 0};
  OB_Sheet* sheet;
  int status = 0;
  if (mode == 0) {
    const int t = TargetSheet(window, &sheet);
    if (t == 1) status = OB_SheetToDevicePoint(sheet, out, world);
    else if (t == 0) status = OB_WindowToDevicePoint(window, out, world);
  } else if (mode == 1) {
    status = OB_WindowToDevicePoint(window, out, world);
  }
  if (status != 0) *out = UT_Point{0, 0};
  return status;
}

int AP_WindowToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point) {
  *out = *point;
  OB_Sheet* sheet;
  // Mode 1 wants window coordinates, which the input already has. Only mode 0 with a target sheet
  // changes the point.
  if (mode == 0 && TargetSheet(window, &sheet) == 1) OB_WindowToSheetPointOf(sheet, out, point);
  return 1;
}

int AP_SheetToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point) {
  *out = *point;
  OB_Sheet* sheet;
  // The mirror case of AP_WindowToWorldPoint: here the input is in sheet coordinates, so it is
  // mode 1 that needs converting.
  if (mode == 1 && TargetSheet(window, &sheet) == 1) OB_SheetToWindowPoint(sheet, out, point);
  return 1;
}

int AP_WorldToSheetPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point) {
  *out = *point;
  OB_Sheet* sheet;
  if (mode == 1 && TargetSheet(window, &sheet) == 1) OB_WindowToSheetPointOf(sheet, out, point);
  return 1;
}

void AP_WorldToDeviceClamped(UT_Point* point, int mode, OB_Window* window) {
  // A separate result is needed because AP_WorldToDevicePoint clears its output before it reads
  // its input. A failed conversion gives (0, 0), which the clamp leaves alone.
  UT_Point device{};
  AP_WorldToDevicePoint(window, mode, &device, point);
  auto clamp = [](float v) {
    // Both comparisons below are false for a NaN, which would otherwise pass through unclamped.
    if (std::isnan(v)) return -8000.0f;
    return v < -8000.0f ? -8000.0f : (v > 8000.0f ? 8000.0f : v);
  };
  *point = UT_Point{clamp(device.x), clamp(device.y)};
}

void AP_GetPageGeometry(OB_Window* window, AP_PageGeometry* out) {
  *out = AP_PageGeometry{};
  const AP_PageSetup* page = AP_GetPageSetup(window);
  if (page == nullptr || !page->Active) return;
  out->Defined = 1;
  out->PaperWidth = page->PaperWidth;
  out->PageLowerLeft = UT_Point{page->PageBox[0], page->PageBox[1]};
  out->PageUpperRight = UT_Point{page->PageBox[2], page->PageBox[3]};
  out->MarginLowerLeft = UT_Point{page->DrawingBox[0], page->DrawingBox[1]};
}

void AP_UserUnitScaleFromPage(const AP_PageGeometry* page, int system, int originKind, float* scale,
                              UT_Point* origin) {
  *scale = 1;
  *origin = UT_Point{0, 0};
  // System 0 ignores the origin kind too, so world units are never shifted.
  if (!page || !page->Defined || system == 0) return;
  if (originKind == 0) *origin = page->PageLowerLeft;
  else if (originKind == 1) *origin = page->MarginLowerLeft;
  // An unknown system still gets the origin chosen above, but keeps scale 1.
  if (system != 1 && system != 2) return;
  // A paper width of 0 would make every user unit infinite: keep scale 1.
  if (!(page->PaperWidth > 0) || !std::isfinite(page->PaperWidth)) return;
  // World units per millimetre, taken from the page's width alone and used for both axes. A page
  // box from x 0 to 1000 on 200 mm paper gives 5, and for inches 5 * 25.4 = 127.
  double s = (double(page->PageUpperRight.x) - page->PageLowerLeft.x) / page->PaperWidth;
  if (system == 1) s *= 25.4;
  // A page box of zero width would give scale 0, by which the conversion to user units divides;
  // scale 1 is kept instead.
  if (std::isfinite(s) && s != 0) *scale = static_cast<float>(s);
}

int AP_GetUserUnitScale(OB_Window* window, float* scale, UT_Point* origin) {
  *scale = 1;
  *origin = UT_Point{0, 0};
  // A null window, or one without window data, gets the identity scale and origin, so callers need
  // not test for it.
  if (!window || !AP_GetWindowData(window)) return 1;
  AP_PageGeometry page{};
  AP_GetPageGeometry(window, &page);
  AP_UserUnitScaleFromPage(&page, AP_GetCoordinateSystem(), AP_GetCoordinateSystemOrigin(), scale, origin);
  return 1;
}

int AP_ConvertUserPoint(OB_Window* window, UT_Point* point, int direction) {
  float scale;
  UT_Point origin;
  AP_GetUserUnitScale(window, &scale, &origin);
  if (scale == 1 && origin.x == 0 && origin.y == 0) return 1;
  if (direction == 0) {
    // With scale 5 and origin (10, 20), the user point (2, 3) becomes (20, 35); direction 1
    // subtracts the origin first and so gets (2, 3) back.
    point->x = origin.x + scale * point->x;
    point->y = origin.y + scale * point->y;
  } else if (direction == 1) {
    point->x = (point->x - origin.x) / scale;
    point->y = (point->y - origin.y) / scale;
  }
  return 1;
}

int AP_ConvertUserLength(OB_Window* window, float* length, int direction) {
  float scale;
  UT_Point origin;
  AP_GetUserUnitScale(window, &scale, &origin);
  // The origin is left out on purpose, since a length has no position: 3 user units at scale 5 are
  // 15 world units.
  if (direction == 0) *length *= scale;
  else if (direction == 1) *length /= scale;
  return 1;
}

int AP_LastPointsCoincide(OB_Window* window, const UT_Point* points, int count) {
  if (!points || count < 2) return 0;
  float tol = 0;
  // Turns 2.5 pixels into world units at the current zoom. If a pixel is 0.1 units the tolerance
  // is 0.25, so points 0.2 apart coincide and points 0.3 apart do not. When the sheet lookup fails
  // it stays 0, and the strict comparison then reports even equal points as apart.
  AP_DeviceToWorldLength(window, 0, &tol, 2.5f);
  const UT_Point a = points[count - 2], b = points[count - 1];
  return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

int AP_ThinDevicePolyline(OB_Window* window, UT_Point* points, int* count, int tolerance) {
  if (!points || !count || *count <= 0) return 1;
  std::vector<UT_IPoint> device(static_cast<size_t>(*count));
  for (int i = 0; i < *count; ++i) {
    UT_Point d{};
    AP_WorldToDevicePoint(window, 0, &d, &points[i]);
    // The cast drops the fraction toward zero, so 10.9 becomes pixel 10.
    device[static_cast<size_t>(i)] = UT_IPoint{static_cast<int>(d.x), static_cast<int>(d.y)};
  }
  const int n = UT_ThinPolyline(device.data(), *count, tolerance);
  // Kept points are written back from their whole pixels, so they can move by up to a pixel.
  // Entries past the new count keep their old values.
  for (int i = 0; i < n; ++i) {
    const UT_Point d{static_cast<float>(device[static_cast<size_t>(i)].x), static_cast<float>(device[static_cast<size_t>(i)].y)};
    AP_DeviceToWorldPoint(window, 0, &points[i], &d);
  }
  *count = n;
  return 1;
}
