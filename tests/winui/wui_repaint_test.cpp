// Repaint, scroll bars and clipboard of the window layer on a hosted
// window: the clipboard answer, and no division by an extent without size.
#include <gtest/gtest.h>

#include "app/ap_records.h"
#include "app/ap_window.h"
#include "app/ap_records.h"
#include "app/ap_target.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_ui.h"
#include "tests/winui/gui_fixture.h"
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

}  // namespace
