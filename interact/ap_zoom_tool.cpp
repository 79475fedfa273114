/*
 * Zooms and pans a window interactively, moving a wire frame of the sheets' outlines along with
 * the view. Starting records the view width, its centre and the outlines in device pixels in one
 * shared state; zoom and motion events then transform those points, redraw the frame and derive
 * the view from the starting values. Finishing applies the view once more, redraws the window and
 * brings the prompt's feedback over to the new view. An event counts as part of a session when the
 * application's zoom flag is on and the state names the same window.
 */
#include "interact/ap_zoom_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_event.h"
#include "app/ap_magnifier.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "geom/ob_geometry.h"
#include "interact/ap_constrain.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "model/ob_list.h"
#include "model/ob_outline.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

struct Pt {
  float x, y;
};

struct ZoomState {
  OB_Window* window = nullptr;
  int pw = 0, ph = 0;
  // Both centres stay as they were at the start; Apply measures the movement of refs[0] against
  // them.
  Pt deviceCentre{}, worldCentre{};
  // The scale is the product of all zoom factors since the start, so the current width is
  // startWidth / scale.
  float startWidth = 0, scale = 1;
  Pt anchor{};
  Pt refs[3]{};  // outline centre, device corners of the extent's min and max
  UT_Transform inverse{};  // the view transform at the start, for the prompt's feedback
  std::vector<std::vector<Pt>> outlines;
};

// One state serves all windows, so there is one session at a time.
ZoomState g_zoom;
int g_passes = 0;

constexpr double kStepSeconds = 0.15;

double Now() {
  UT_TimeValue t{};
  UT_FTime(&t, nullptr);
  return static_cast<double>(t.seconds) + t.microseconds * 1e-6;
}
constexpr int kMaxOutlinePoints = 500;

// The wire frame and the cursor go to the canvas of the prompt the tool
// runs in.
PromptContext* Prompt() {
  return g_zoom.window ? AP_GetPromptContext(g_zoom.window) : nullptr;
}

// Converts the outlines to device pixels once, at the start; from then on Transform moves these
// copies. Points that cannot be converted are left out, and the records are freed per sheet.
void CollectOutlines(OB_Window* window) {
  g_zoom.outlines.clear();
  AP_WindowData* data = AP_GetWindowData(window);
  for (OB_ListLink* l = window->sheets.head; l != nullptr; l = l->next) {
    OB_SheetOutlineRequest request{};
    request.context = data ? data->DrawingContext : nullptr;
    request.sheet = OB_ListRecord<OB_Sheet>(l);
    if (OB_GetSheetOutlines(&request) != 0 || request.records == nullptr) continue;
    for (int i = 0; i < request.count; ++i) {
      const OB_PolylineGeometry& g = request.records[i];
      std::vector<Pt> line;
      for (int k = 0; k < g.npoints; ++k) {
        Pt d{};
        if (AP_ViewWorldToDevice(window, g.points[k].x, g.points[k].y, &d.x, &d.y))
          line.push_back(d);
      }
      if (!line.empty()) g_zoom.outlines.push_back(std::move(line));
    }
    OB_FreePolylineArray(request.records, request.count);
  }
}

int16_t Short(float v) {
  // NaN is the one value unequal to itself; it becomes 0, because clamp would let it through to
  // the integer conversion.
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

void DrawMarker(std::vector<UT_IPoint>* out, int x, int y) {
  // Each polyline is sent by itself and the buffer emptied after it, otherwise the strokes would
  // be joined together. DrawOutlines can then reuse the same vector.
  auto line = [&](std::initializer_list<UT_IPoint> pts) {
    for (const UT_IPoint& p : pts) out->push_back(p);
    WSYS_DrawFeedbackPolylines(Prompt(), out->data(), static_cast<int>(out->size()));
    out->clear();
  };
  line({{x - 8, y}, {x + 9, y}});
  line({{x - 8, y + 1}, {x + 9, y + 1}});
  line({{x, y - 8}, {x, y + 9}});
  line({{x + 1, y - 8}, {x + 1, y + 9}});
  line({{x - 5, y - 5}, {x + 6, y - 5}, {x + 6, y + 6}, {x - 5, y + 6}, {x - 5, y - 5}});
  line({{x - 4, y - 4}, {x + 5, y - 4}, {x + 5, y + 5}, {x - 4, y + 5}, {x - 4, y - 4}});
}

// One feedback frame: begin, the marker at the anchor, each outline (at
// most 500 points), end.
void DrawOutlines() {
  WSYS_DrawFeedbackPolylines(Prompt(), nullptr, -1);
  std::vector<UT_IPoint> points;
  DrawMarker(&points, static_cast<int>(g_zoom.anchor.x), static_cast<int>(g_zoom.anchor.y));
  for (const auto& line : g_zoom.outlines) {
    points.clear();
    for (size_t i = 0; i < line.size() && i < kMaxOutlinePoints; ++i)
      points.push_back({Short(line[i].x), Short(line[i].y)});
    WSYS_DrawFeedbackPolylines(Prompt(), points.data(), static_cast<int>(points.size()));
  }
  WSYS_DrawFeedbackPolylines(Prompt(), nullptr, -2);
}

// Scales about the anchor, then shifts. With the anchor at 100 and f = 1.25, a point at 140 goes
// to 150. The refs must move along with the outlines, since Apply and the limits in Motion read
// them.
void Transform(float f, Pt move) {
  auto apply = [&](Pt& p) {
    p.x = g_zoom.anchor.x + f * (p.x - g_zoom.anchor.x) + move.x;
    p.y = g_zoom.anchor.y + f * (p.y - g_zoom.anchor.y) + move.y;
  };
  for (auto& line : g_zoom.outlines)
    for (Pt& p : line) apply(p);
  for (Pt& p : g_zoom.refs) apply(p);
}

void Apply(OB_Window* window) {
  float w = g_zoom.startWidth / g_zoom.scale;
  if (!AP_SetViewWidth(window, &w, 1)) return;
  // A frame moved right means a view centre further left. With w = 80 and pw = 800, a shift of 50
  // pixels moves the centre by 5 units. The sign flips for y because device y grows downwards, and
  // both axes divide by pw as they share one scale.
  const float cx =
      g_zoom.worldCentre.x - (g_zoom.refs[0].x - g_zoom.deviceCentre.x) * w / g_zoom.pw;
  const float cy =
      g_zoom.worldCentre.y + (g_zoom.refs[0].y - g_zoom.deviceCentre.y) * w / g_zoom.pw;
  AP_SetViewCentre(window, &cx, &cy, 1);
  AP_UpdateCanvasCorners(window);
  AP_UpdateScrollBars(window, 1, 1);
}

bool WindowLives(OB_Window* window) {
  // The window test comes first, so the data lookup is not made for a window that is gone.
  return OB_IsWindow(window) && AP_GetWindowData(window) != nullptr;
}

void Start(OB_Window* window, int x, int y) {
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_WIDTH) != 0 || p == nullptr) return;
  // The state is reset after the width has been read, so a failed read leaves it untouched.
  g_zoom = ZoomState{};
  g_zoom.window = window;
  g_zoom.startWidth = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  g_zoom.anchor = {static_cast<float>(x), static_cast<float>(y)};
  g_zoom.scale = 1.0f;
  AP_GetWindowPixelSize(window, &g_zoom.pw, &g_zoom.ph);
  g_zoom.deviceCentre = {g_zoom.pw / 2.0f, g_zoom.ph / 2.0f};
  AP_ViewDeviceToWorld(window, g_zoom.deviceCentre.x, g_zoom.deviceCentre.y, &g_zoom.worldCentre.x,
                       &g_zoom.worldCentre.y);
  CollectOutlines(window);
  AP_SetInteractiveZoom(1);
  // Taken before Apply changes the view; Finish needs the starting transform to convert the
  // prompt's feedback.
  OB_GetWindowInverseTransform(window, &g_zoom.inverse.a);
  AP_SetWindowCursor(window, 6);
  DrawOutlines();
  float min[2], max[2];
  if (AP_GetDrawingExtent(window, min, max)) {
    AP_ViewWorldToDevice(window, min[0], min[1], &g_zoom.refs[1].x, &g_zoom.refs[1].y);
    AP_ViewWorldToDevice(window, max[0], max[1], &g_zoom.refs[2].x, &g_zoom.refs[2].y);
  }
  // Starting at the device centre makes the first Apply a move of zero.
  g_zoom.refs[0] = g_zoom.deviceCentre;
}

void Finish(OB_Window* window) {
  g_zoom.outlines.clear();
  AP_SetInteractiveZoom(0);
  if (WindowLives(window)) {
    Apply(window);
    AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
    AP_EndViewChange(window);
    // Prompt() looks the context up through g_zoom.window, which is why that field is cleared
    // last.
    if (PromptContext* c = Prompt(); c != nullptr && c->DevicePoints != nullptr) {
      AP_SetWindowCursor(window, c->CursorKind);
      AP_TransformFeedback(c, &g_zoom.inverse, 1);
    }
  }
  g_zoom.window = nullptr;
}

void Motion(OB_Window* window, int x, int y) {
  // Each step is a fifth of the pointer's distance from the anchor, in the opposite direction: 50
  // pixels to the right gives -10. Less than 5 pixels on both axes does nothing.
  const Pt step0{-0.2f * (x - g_zoom.anchor.x), -0.2f * (y - g_zoom.anchor.y)};
  if (std::fabs(step0.x) < 1 && std::fabs(step0.y) < 1) return;
  // One step per 0.15 s until input arrives, the window goes or the tool
  // is finished: the wait is a timed wait on the queue, which keeps
  // painting and wakes at once for input.
  for (;;) {
    const double t0 = Now();
    // Starts again from the full step on each pass, as the limits below may shorten it.
    Pt step = step0;
    const float pw = static_cast<float>(g_zoom.pw), ph = static_cast<float>(g_zoom.ph);
    // The limits keep the drawing's extent reaching at least 20 pixels into the window. With pw =
    // 800 and the left edge at 775, a step of 10 is cut to 5.
    if (g_zoom.refs[1].x + step.x > pw - 20) step.x = pw - 20 - g_zoom.refs[1].x;
    if (g_zoom.refs[2].x + step.x < 20) step.x = 20 - g_zoom.refs[2].x;
    if (g_zoom.refs[1].y + step.y < 20) step.y = 20 - g_zoom.refs[1].y;
    if (g_zoom.refs[2].y + step.y > ph - 20) step.y = ph - 20 - g_zoom.refs[2].y;
    Transform(1.0f, step);
    DrawOutlines();
    Apply(window);
    ++g_passes;
    // Time spent drawing is taken off the wait: after 0.05 s of work about 100 ms remain, and
    // after a slow pass the wait is 0.
    const double rest = kStepSeconds - (Now() - t0);
    const int ms = rest > 0 ? static_cast<int>(rest * 1000.0) : 0;
    if (EVT_WaitForInput(ms)) break;
    // Checked after the wait, during which the window may have been closed or the session ended.
    if (!WindowLives(window) || g_zoom.window != window || !AP_GetInteractiveZoom()) break;
  }
}

}  // namespace

int AP_InteractiveZoomEvent(OB_Window* window, int code, int x, int y, int) {
  if (!WindowLives(window)) return 0;
  const bool running = AP_GetInteractiveZoom() == 1 && g_zoom.window == window;
  switch (code) {
    case AP_ZOOM_TOOL_START_OR_FINISH:
      if (running)
        Finish(window);
      else
        Start(window, x, y);
      return 1;
    case AP_ZOOM_TOOL_IN:
    case AP_ZOOM_TOOL_OUT: {
      // Without a session in this window, the zoom codes act as a single zoom at the pointer's
      // world position.
      if (!running) {
        float wx, wy;
        if (!AP_ViewDeviceToWorld(window, static_cast<float>(x), static_cast<float>(y), &wx, &wy))
          return 0;
        return AP_ZoomAtPoint(window, code == AP_ZOOM_TOOL_IN ? 1 : 0, wx, wy);
      }
      // The factors are reciprocal, 1.25 x 0.8 = 1, so one step in and one step out return to the
      // same scale.
      const float f = code == AP_ZOOM_TOOL_IN ? 1.25f : 0.8f;
      Transform(f, Pt{0, 0});
      g_zoom.scale *= f;
      DrawOutlines();
      Apply(window);
      return 1;
    }
    case AP_ZOOM_TOOL_MOTION:
      // Reset on each motion event, so the count covers the latest motion alone and reads 0 if no
      // step was made.
      g_passes = 0;
      if (running) Motion(window, x, y);
      return 1;
    default:
      return 1;
  }
}

int AP_GetZoomMotionPasses(void) {
  return g_passes;
}
