// View arithmetic: canvas boxes, clamps, zoom at a point, steps that give
// the fitted view back, scroll positions and a drawing without width.
#include "app/ap_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "interact/ap_zoom_tool.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"

namespace {

int g_invalidations = 0;
int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}
int CountInvalidation(OB_Window*, int, const UT_Point*, const UT_Point*, int) {
  ++g_invalidations;
  return 1;
}

struct CanvasCase {
  int pw, ph, ox, oy;
  float x0, y0, x1, y1;
  float width, cx, cy;
};

TEST(ViewArithmetic, BoxesFitTheCanvas) {
  const CanvasCase cases[] = {
      {400, 400, 0, 0, 0, 0, 100, 50, 100, 50, 25},      // wide box: its width
      {400, 400, 0, 0, 0, 0, 50, 100, 100, 25, 50},      // tall box: its height
      {400, 200, 0, 0, 0, 0, 200, 100, 200, 100, 50},    // a tie takes the height rule
      {400, 400, 100, 0, 0, 0, 300, 10, 400, 100, 5},    // canvas from pixel 100
      {400, 400, 0, 100, 0, 0, 100, 300, 400, 50, 200},  // canvas from row 100
      {400, 400, 400, 0, 0, 0, 100, 100, 100, 50, 50},   // no usable canvas
      {0, 0, 0, 0, 0, 0, 100, 100, 100, 50, 50},         // unknown size
      {400, 400, 0, 0, 5, 5, 5, 5, 0, 5, 5},             // a point
  };
  for (const CanvasCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " origin " << c.ox << "," << c.oy);
    float w, cx, cy;
    AP_ViewForCanvas(c.pw, c.ph, c.ox, c.oy, c.x0, c.y0, c.x1, c.y1, &w, &cx, &cy);
    EXPECT_FLOAT_EQ(w, c.width);
    EXPECT_FLOAT_EQ(cx, c.cx);
    EXPECT_FLOAT_EQ(cy, c.cy);
  }
}

class ViewControl : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    WSYS_GetHookTable()->InitWindowData = AcceptWindowData;
    WSYS_GetHookTable()->InvalidateArea = CountInvalidation;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
    OB_PutWindowSize(window_, 1024, 768);
    SetExtent(0, 0, 1000, 500);
    AP_SetZoomInc(2.0f);
    g_invalidations = 0;
  }
  void TearDown() override {
    AP_DestroyWindowData(window_);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  void SetExtent(float x0, float y0, float x1, float y1) {
    OB_Sheet* def = OB_GetDefaultSheet();
    ASSERT_NE(def, nullptr);
    def->extent[0] = x0, def->extent[1] = y0, def->extent[2] = x1, def->extent[3] = y1;
  }
  void View(float* w, float* cx, float* cy) {
    OB_WindowProperties* p = nullptr;
    ASSERT_EQ(OB_GetWindowProperties(window_, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
    *w = p->viewWidth, *cx = p->viewCenter[0], *cy = p->viewCenter[1];
    OB_FreeWindowProperties(p, 0);
  }
  OB_Window* window_ = nullptr;
};

TEST_F(ViewControl, FitStepsAndClamps) {
  float w, cx, cy;
  ASSERT_EQ(AP_ZoomToFit(window_, 1), 1);
  View(&w, &cx, &cy);
  EXPECT_FLOAT_EQ(w, 1000);
  EXPECT_FLOAT_EQ(cx, 500);
  EXPECT_FLOAT_EQ(cy, 250);
  ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
  View(&w, &cx, &cy);
  EXPECT_FLOAT_EQ(w, 1020);  // a 1% border on each side
  EXPECT_EQ(g_invalidations, 2);

  // In then out gives the fitted view back exactly.
  const float fitted = w;
  ASSERT_EQ(AP_ZoomStep(window_, 0), 1);
  View(&w, &cx, &cy);
  EXPECT_FLOAT_EQ(w, fitted / 2);
  ASSERT_EQ(AP_ZoomStep(window_, 1), 1);
  View(&w, &cx, &cy);
  EXPECT_EQ(w, fitted);

  AP_SetZoomInc(1.0f);
  EXPECT_EQ(AP_ZoomStep(window_, 0), 0);

  // Widths are kept between 0.0002 x the extent and 500000.
  float big = 1e9f;
  ASSERT_EQ(AP_SetViewWidth(window_, &big, 1), 1);
  EXPECT_FLOAT_EQ(big, 500000);
  ASSERT_EQ(AP_ZoomToBox(window_, 5, 5, 5, 5, 0, 0, 1), 1);
  View(&w, &cx, &cy);
  EXPECT_FLOAT_EQ(w, 0.2f);
  EXPECT_EQ(AP_GetWindowData(window_)->FineZoom, 1);
}

TEST_F(ViewControl, ZoomAtAPointKeepsItsPixel) {
  ASSERT_EQ(AP_ZoomToFit(window_, 1), 1);
  float before[2], after[2];
  ASSERT_EQ(AP_ViewWorldToDevice(window_, 200, 100, &before[0], &before[1]), 1);
  for (int mode : {1, 1, 0, 2}) {
    ASSERT_EQ(AP_ZoomAtPoint(window_, mode, 200, 100), 1);
    ASSERT_EQ(AP_ViewWorldToDevice(window_, 200, 100, &after[0], &after[1]), 1);
    EXPECT_NEAR(after[0], before[0], 0.01) << mode;
    EXPECT_NEAR(after[1], before[1], 0.01) << mode;
  }
}

TEST_F(ViewControl, ScrollPositionsMoveByHundredthsOfTheFittedWidth) {
  float cx, cy;
  ASSERT_EQ(AP_ScrollPositionToCentre(window_, 1, 1, 50, 50, &cx, &cy), 1);
  EXPECT_FLOAT_EQ(cx, 500);
  EXPECT_FLOAT_EQ(cy, 250);
  ASSERT_EQ(AP_ScrollPositionToCentre(window_, 1, 1, 0, 100, &cx, &cy), 1);
  EXPECT_FLOAT_EQ(cx, 0);     // 50% of the fitted width 1000 to the left
  EXPECT_FLOAT_EQ(cy, -250);  // the vertical position scales by the width too
}

TEST_F(ViewControl, DrawingWithoutWidthKeepsAUsableView) {
  SetExtent(10, 0, 10, 0);
  ASSERT_EQ(AP_ZoomToFit(window_, 1), 1);
  float w, cx, cy;
  View(&w, &cx, &cy);
  EXPECT_GT(w, 0);
  EXPECT_TRUE(std::isfinite(w) && std::isfinite(cx) && std::isfinite(cy));
  EXPECT_FLOAT_EQ(cx, 10);
  ASSERT_EQ(AP_ZoomStep(window_, 0), 1);
  View(&w, &cx, &cy);
  EXPECT_GT(w, 0);
}

TEST_F(ViewControl, DragPanMovesTheCentreWithThePointer) {
  ASSERT_EQ(AP_ZoomToFit(window_, 1), 1);
  float w, cx0, cy0, cx, cy;
  View(&w, &cx0, &cy0);
  int drag = 0;
  // The drawing follows the pointer: right and down moves the centre left
  // and up, by the world length of the pixels moved.
  ASSERT_EQ(AP_DragScroll(window_, 10, 0, &drag), 1);
  EXPECT_EQ(drag, 1);
  ASSERT_EQ(AP_DragScroll(window_, 0, 20, &drag), 1);
  View(&w, &cx, &cy);
  const float perPixel = w / 1024;
  EXPECT_NEAR(cx, cx0 - 10 * perPixel, 1e-3);
  EXPECT_NEAR(cy, cy0 + 20 * perPixel, 1e-3);
}

void PostKeyLater(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(ViewControl, InteractiveZoomPushesUntilInputWithoutSpinning) {
  ASSERT_EQ(AP_ZoomToFit(window_, 1), 1);
  float w0, cx0, cy0, w, cx, cy;
  View(&w0, &cx0, &cy0);
  ASSERT_EQ(AP_InteractiveZoomEvent(window_, AP_ZOOM_TOOL_START_OR_FINISH, 512, 384, 0), 1);
  EXPECT_EQ(AP_GetInteractiveZoom(), 1);
  ASSERT_EQ(AP_InteractiveZoomEvent(window_, AP_ZOOM_TOOL_IN, 512, 384, 0), 1);
  View(&w, &cx, &cy);
  EXPECT_FLOAT_EQ(w, w0 / 1.25f);

  // The pointer right of the anchor pushes the view right, one step per
  // 0.15 s, until a key arrives half a second later.
  SetTimer(nullptr, 0, 500, PostKeyLater);
  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  ASSERT_EQ(AP_InteractiveZoomEvent(window_, AP_ZOOM_TOOL_MOTION, 562, 384, 0), 1);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, 0.45);
  EXPECT_LT(cpu, 0.25);
  EXPECT_GE(AP_GetZoomMotionPasses(), 3);
  EXPECT_LE(AP_GetZoomMotionPasses(), 6);
  View(&w, &cx, &cy);
  EXPECT_GT(cx, cx0);
  // The key that ended it is still there for whoever reads input next.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));

  // A quit request ends the motion after one step and stays queued.
  PostQuitMessage(0);
  ASSERT_EQ(AP_InteractiveZoomEvent(window_, AP_ZOOM_TOOL_MOTION, 562, 384, 0), 1);
  EXPECT_EQ(AP_GetZoomMotionPasses(), 1);
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);

  ASSERT_EQ(AP_InteractiveZoomEvent(window_, AP_ZOOM_TOOL_START_OR_FINISH, 0, 0, 0), 1);
  EXPECT_EQ(AP_GetInteractiveZoom(), 0);
}

}  // namespace
