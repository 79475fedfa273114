// Repaint, scroll bars and clipboard of the window layer on a hosted
// window: the clipboard answer, and no division by an extent without size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_window.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_host.h"
#include "winui/wui_repaint.h"

namespace {

class WuiRepaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(120, 80);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
  }
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

TEST_F(WuiRepaint, ClipboardAnswersOneOnlyForABitmapPlaced) {
  WSYS_ClipboardRequest whole{1, {0, 0}, {0, 0}};
  ASSERT_EQ(WUI_CopyToClipboard(window_, &whole), 1);
  ASSERT_TRUE(OpenClipboard(host_->child));
  auto* bitmap = static_cast<HGDIOBJ>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  ASSERT_NE(bitmap, nullptr);
  ASSERT_GT(GetObjectA(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 120);
  EXPECT_EQ(info.bmHeight, 80);
  EmptyClipboard();
  CloseClipboard();
  WSYS_ClipboardRequest other{0, {0, 0}, {0, 0}};
  EXPECT_EQ(WUI_CopyToClipboard(window_, &other), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(WUI_CopyToClipboard(nullptr, &whole), 0);
}

TEST_F(WuiRepaint, ScrollBarOfAnExtentWithoutHeight) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>("flat");
  props.scale = 1.0f;
  props.visibility = 1;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0);
  OB_Point points[2] = {{0, 5, 0}, {10, 5, 0}};
  HV_PolylineObject line{};
  line.geometry.npoints = 2;
  line.geometry.points = points;
  line.line = OB_SheetDefaultsOf(sheet)->line;
  line.fill = OB_SheetDefaultsOf(sheet)->fill;
  OB_Object* made = nullptr;
  ASSERT_EQ(
      OB_CreateObject(&made, 1, sheet, OB_KIND_POLYLINE, sheet->objects.tail, 0, &line, 1, 1, 0),
      0);
  OB_UpdateObjectExtent(made);
  OB_RecomputeSheetExtent(sheet);
  sheet->properties.visibility = 1;
  // A drawing without height: the line's extent, its pen's width taken out.
  sheet->extent[1] = sheet->extent[3] = 5;
  OB_WindowProperties view{};
  view.viewWidth = 20;
  view.viewCenter[0] = 5;
  view.viewCenter[1] = 7;
  OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
  // The stored positions: vertical first, then horizontal. The extent has
  // no height, so the vertical bar stays in the middle however far the view
  // centre is from it.
  WUI_HostWindow* host = AP_GetWindowData(window_)->HostWindow;
  WUI_UpdateScrollBar(window_, 2, 0);
  EXPECT_EQ(host->scroll[0], 50);
  EXPECT_EQ(host->scroll[2], 100);  // the view covers it
  WUI_UpdateScrollBar(window_, 1, 0);
  EXPECT_EQ(host->scroll[3], 50);
  // A repaint box wholly outside the drawing draws nothing and answers.
  UT_Point a{100, 100}, b{200, 200};
  WUI_RepaintArea(window_, 1, &a, &b, 0);
}

// A window showing a drawing of 100 x 100 units, 200 x 100 pixels.
class WuiView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(kWidth, kHeight);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    OB_PutWindowSize(window_, kWidth, kHeight);
    AP_SetAllTargetSlots(window_);
    path_ =
        std::filesystem::temp_directory_path() / ("pw_view_" + std::to_string(getpid()) + ".cgm");
    std::ofstream(path_) << "BEGMF \"v\";\nMFVERSION 1;\nVDCTYPE real;\nBEGPIC \"p\";\n"
                            "VDCEXT 0 0 100 100;\nBEGPICBODY;\nLINECOLR 1;\n"
                            "LINE (0,0) (100,0) (100,100) (0,100) (0,0);\nENDPIC;\nENDMF;\n";
    ASSERT_NE(guitest::OpenDrawing(window_, path_.c_str()), nullptr);
    data_ = AP_GetWindowData(window_);
    host = data_->HostWindow;
  }
  void TearDown() override {
    AP_SetGridVisible(0);
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    std::filesystem::remove(path_);
  }
  void View(float width, float cx, float cy) { AP_SetView(window_, &width, &cx, &cy); }
  std::vector<uint32_t> Paint() {
    guitest::Paint(host_->child);
    return guitest::Pixels(host_->child);
  }
  static constexpr int kWidth = 200, kHeight = 100;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  AP_WindowData* data_ = nullptr;
  WUI_HostWindow* host = nullptr;
  std::filesystem::path path_;
};

// The author grid: crosses in the selection colour at every grid point,
// only where they stand 10 pixels apart or more; an isometric face adds
// the second lattice.
TEST_F(WuiView, TheAuthorGridShowsFromTenPixelsApart) {
  data_->WindowMode = 4;
  AP_SetGridVisible(1);
  AP_SetGridXOrigin(0);
  AP_SetGridYOrigin(0);
  View(200, 50, 50);  // a unit a pixel
  OB_ColorEntry* select = nullptr;
  ASSERT_EQ(OB_GetSelectColor(window_, &select), 0);
  ASSERT_NE(select, nullptr);
  const uint32_t colour =
      (uint32_t(select->red) << 16) | (uint32_t(select->green) << 8) | uint32_t(select->blue);
  auto marked = [&] {
    size_t n = 0;
    for (uint32_t c : Paint()) n += c == colour;
    return n;
  };
  AP_SetGridXSpace(9);
  AP_SetGridYSpace(9);
  EXPECT_EQ(marked(), 0u);
  AP_SetGridXSpace(10);
  AP_SetGridYSpace(10);
  const size_t square = marked();
  EXPECT_GT(square, 200u);  // 20 x 10 crosses of several pixels each
  data_->UsePlane = 1;
  AP_SetGridYSpace(20);
  const size_t isometric = marked();
  EXPECT_GT(isometric, 0u);
  data_->UsePlane = 0;
  data_->WindowMode = 3;  // authoring windows only
  EXPECT_EQ(marked(), 0u);
}

// Shown on demand, a bar shows only while the view leaves part of the
// drawing out.
TEST_F(WuiView, ScrollBarsOnDemandFollowTheView) {
  data_->Options.ScrollBars = 2;
  View(400, 50, 50);
  WUI_UpdateScrollBar(window_, 1, 0);
  WUI_UpdateScrollBar(window_, 2, 0);
  EXPECT_EQ(host->barShown[0], 0);
  EXPECT_EQ(host->barShown[1], 0);
  View(20, 50, 50);
  WUI_UpdateScrollBar(window_, 1, 0);
  WUI_UpdateScrollBar(window_, 2, 0);
  EXPECT_EQ(host->barShown[0], 1);
  EXPECT_EQ(host->barShown[1], 1);
}

// A percentage moves a bar away from 0 by that many of its 100 positions,
// each 1% of the fitted drawing's width; a bar at 0 pans by the percentage
// of the window's pixels.
TEST_F(WuiView, ScrollingMovesTheBarAndTheViewFollows) {
  float min[2], max[2], fitted = 0, fx = 0, fy = 0;
  ASSERT_EQ(AP_GetDrawingExtent(window_, min, max), 1);
  ASSERT_EQ(AP_ComputeViewForBox(window_, min[0], min[1], max[0], max[1], 1, &fitted, &fx, &fy), 1);
  View(20, 50, 50);
  WUI_UpdateScrollBar(window_, 1, 0);
  WUI_UpdateScrollBar(window_, 2, 0);
  ASSERT_NE(host->scroll[3], 0);
  ASSERT_NE(host->scroll[0], 0);
  EXPECT_EQ(WUI_ScrollView(window_, 10, 0), 1);
  EXPECT_NEAR(window_->properties.viewCenter[0], 50 + 0.1f * fitted, 1e-3);
  EXPECT_NEAR(window_->properties.viewCenter[1], 50, 1e-3);
  EXPECT_EQ(WUI_ScrollView(window_, 0, 10), 1);
  EXPECT_NEAR(window_->properties.viewCenter[1], 50 - 0.1f * fitted, 1e-3);
  // Far to the right the horizontal bar stands at 0.
  View(20, 1000, 50);
  WUI_UpdateScrollBar(window_, 1, 0);
  ASSERT_EQ(host->scroll[3], 0);
  EXPECT_EQ(WUI_ScrollView(window_, 10, 0), 1);
  EXPECT_NEAR(window_->properties.viewCenter[0], 1000 + 0.1f * 20, 1e-3);
}

int g_busy = 0, g_restored = 0;
void CountBusy(OB_Window*) {
  ++g_busy;
}
void CountRestored(OB_Window*) {
  ++g_restored;
}

// A whole double-buffered repaint shows the busy cursor while it draws.
TEST_F(WuiView, DoubleBufferedRepaintShowsTheBusyCursor) {
  WSYS_HookTable& hooks = *WSYS_GetHookTable();
  const WSYS_HookTable saved = hooks;
  hooks.ShowBusyCursor = CountBusy;
  hooks.RestoreCursor = CountRestored;
  g_busy = g_restored = 0;
  WUI_RepaintArea(window_, 1, nullptr, nullptr, 0);
  EXPECT_EQ(g_busy, 0);
  WUI_RepaintArea(window_, 1, nullptr, nullptr, 1);
  EXPECT_EQ(g_busy, 1);
  EXPECT_EQ(g_restored, 1);
  hooks = saved;
}

}  // namespace
