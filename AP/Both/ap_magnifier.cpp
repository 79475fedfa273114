/*
 * Limits the magnifying factor and judges whether an enlarged picture fits the memory allowed for
 * a raster. Both memory checks take the pixel depth from the window's drawing context and compare
 * AP_RasterMegabytes with the megabyte preference. Their result tells whether the question could
 * be answered, and `ok` holds the verdict. AP_SetMagnifierSettings writes the preferences that the
 * clamp and the checks read back.
 */
#include "AP/Both/ap_magnifier.h"

#include <algorithm>
#include <cmath>

#include "AP/Both/ap_records.h"
#include "AP/Both/ap_state.h"
#include "AP/Both/ap_view.h"
#include "AP/Both/ap_window.h"
#include "DID/draw/did_context.h"
#include "model/ob_window.h"

namespace {

// 0 means there is no drawing context to measure; a context without a positive depth counts as 32
// bits.
int DeviceDepth(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return 0;
  const int depth = data->DrawingContext->deviceDepth;
  return depth > 0 ? depth : 32;
}

}  // namespace

// The division drops the fraction: 1000 x 1000 pixels at 32 bits are 4,000,000 bytes and count as
// 3.
long long AP_RasterMegabytes(long long width, long long height, int bitsPerPixel) {
  width = std::llabs(width);
  height = std::llabs(height);
  // Each factor stays below 2^31, so the product of the three fits.
  return width * bitsPerPixel * height / 8 / 1048576;
}

int AP_ClampMagnification(OB_Window* window, float* factor) {
  if (factor == nullptr) return 0;
  if (*factor == -1.0f) *factor = AP_GetMagnification();
  OB_WindowProperties* p = nullptr;
  float min[2], max[2];
  if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_WIDTH) != 0 || p == nullptr) return 0;
  const float width = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  if (!AP_GetDrawingExtent(window, min, max)) return 0;
  const float e = std::fabs(max[0] - min[0]);
  // With view width and extent both 100, a factor of 80 would show 1.25 units, less than the 2
  // allowed, so it becomes 50.
  if (*factor > 0 && e > 0 && width / *factor < 0.02f * e) *factor = width / (0.02f * e);
  return 1;
}

int AP_CheckRasterMemory(OB_Window* window, int width, int height, int* ok) {
  if (ok) *ok = 0;
  const int depth = DeviceDepth(window);
  if (ok == nullptr || depth == 0) return 0;
  *ok = AP_RasterMegabytes(width, height, depth) <= AP_GetMagnifierMaxMeg() ? 1 : 0;
  return 1;
}

int AP_GetPaddedVisibleBox(OB_Window* window, float* min, float* max) {
  if (!AP_GetVisibleDrawingBox(window, min, max)) return 0;
  // One pad serves both axes, so a flat or narrow box still gets a margin on its short side.
  const float pad = 0.01f * std::max(max[0] - min[0], max[1] - min[1]);
  min[0] -= pad;
  min[1] -= pad;
  max[0] += pad;
  max[1] += pad;
  return 1;
}

int AP_CheckMagnifierMemory(OB_Window* window, float factor, int* ok) {
  if (ok) *ok = 0;
  const int depth = DeviceDepth(window);
  float min[2], max[2];
  if (ok == nullptr || depth == 0 || !AP_GetPaddedVisibleBox(window, min, max)) return 0;
  float x0, y0, x1, y1;
  if (!AP_ViewWorldToDevice(window, min[0], min[1], &x0, &y0) ||
      !AP_ViewWorldToDevice(window, max[0], max[1], &x1, &y1))
    return 0;
  // The device axes may run against the drawing axes, so only the size of each difference counts.
  const double w = std::fabs(factor * (x1 - x0)), h = std::fabs(factor * (y1 - y0));
  // Sizes beyond any raster are simply too large.
  if (!(w < 2e9 && h < 2e9)) return 1;
  *ok = AP_RasterMegabytes(static_cast<long long>(w), static_cast<long long>(h), depth) <=
                AP_GetMagnifierMaxMeg()
            ? 1
            : 0;
  return 1;
}

int AP_SetMagnifierSettings(const AP_MagnifierSettings* s, int maxMeg, float magnification,
                            int type, int flags) {
  if (s != nullptr) {
    if (flags & 4) AP_SetMagnifierX(s->x);
    if (flags & 8) AP_SetMagnifierY(s->y);
    if ((flags & 1) && s->width > 0) AP_SetMagnifierWidth(s->width);
    if ((flags & 2) && s->height > 0) AP_SetMagnifierHeight(s->height);
  }
  // A flagged value outside its range is passed over: the old preference stays and the result is
  // still 1.
  if ((flags & 0x10) && maxMeg >= 1 && maxMeg <= 32) AP_SetMagnifierMaxMeg(maxMeg);
  if ((flags & 0x20) && magnification > 0) AP_SetMagnification(magnification);
  if (flags & 0x40) AP_SetMagnifierType(type);
  return 1;
}
