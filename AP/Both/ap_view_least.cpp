/*
 * Computes a new view width and centre for a window, for fitting, zooming at a point or scaling
 * about the centre. Each function checks its input, then hands the result to PutView, which stores
 * it, marks the view changed and requests the repaint.
 */
#include <algorithm>

#include "AP/Both/ap_view.h"
#include "foundation/ut_geom.h"
#include "foundation/wsys.h"
#include "model/ob_window.h"

namespace {

void PutView(OB_Window* window, float width, float cx, float cy) {
  OB_WindowProperties p{};
  p.viewWidth = width;
  p.viewCenter[0] = cx;
  p.viewCenter[1] = cy;
  OB_PutWindowProperties(window, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
  window->state |= OB_WINDOW_VIEW_CHANGED;
  WSYS_InvalidateArea(window, 0, nullptr, nullptr, 1);
}

}  // namespace

int AP_ZoomToFit(OB_Window* window, int) {
  float min[2] = {0, 0}, max[2] = {0, 0};
  if (window == nullptr || OB_GetWindowExtent(window, min, max) != 0) return 0;
  const float w = max[0] - min[0], h = max[1] - min[1];
  // The negated tests also reject NaN, which a plain "w < 0" would let through.
  if (!(w >= 0) || !(h >= 0)) return 0;
  const OB_WindowProperties& p = window->properties;
  float aspect = p.pixelHeight > 0 ? float(p.pixelWidth) / float(p.pixelHeight) : 1.0f;
  // For a 100 x 50 pixel window and a 30 x 20 extent, the height needs 20 * 2 = 40, so the width
  // becomes 42.
  float width = std::max(w, h * aspect) * 1.05f;
  // A single point has no size, so any positive width serves.
  if (!(width > 0)) width = 1.0f;
  PutView(window, width, (min[0] + max[0]) / 2, (min[1] + max[1]) / 2);
  return 1;
}

int AP_ZoomAtPoint(OB_Window* window, const UT_Point* at, int in) {
  if (window == nullptr || at == nullptr || !(window->properties.viewWidth > 0)) return 0;
  const OB_WindowProperties& p = window->properties;
  // Zooming in at x = 4 with the centre at 10 moves the centre to 4 + 6 * 0.5 = 7.
  const float ratio = in ? 0.5f : 2.0f;
  // The point keeps its place: its offset from the centre scales with the view.
  PutView(window, p.viewWidth * ratio, at->x + (p.viewCenter[0] - at->x) * ratio,
          at->y + (p.viewCenter[1] - at->y) * ratio);
  return 1;
}

int AP_ZoomWindow(OB_Window* window, float factor) {
  if (window == nullptr || !(factor > 0) || !(window->properties.viewWidth > 0)) return 0;
  const OB_WindowProperties& p = window->properties;
  PutView(window, p.viewWidth * factor, p.viewCenter[0], p.viewCenter[1]);
  return 1;
}
