// A drag pan on corpus drawings, moved the way the pan prompt moves it
// (the window system's drag hook): after every move the window shows what a
// full repaint of the new view shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"
#include "tests/support/corpus.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace {

constexpr int kWidth = 480, kHeight = 360;
// Pixels where a coordinate may round the other way after a move (a few
// along the edges of lines and text, none in bulk).
constexpr int kEdgePixels = 40;

class WuiDragPan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(kWidth, kHeight);
  }
  void TearDown() override {
    if (window_ != nullptr) AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
  }
  bool Open(const std::string& path) {
    if (window_ != nullptr) AP_CloseWindow(window_);
    window_ = guitest::CreateHosted(host_->child);
    if (window_ == nullptr) return false;
    OB_PutWindowSize(window_, kWidth, kHeight);
    AP_SetAllTargetSlots(window_);
    return guitest::OpenDrawing(window_, path.c_str()) != nullptr;
  }
  void Paint() { guitest::Paint(host_->child); }
  std::vector<uint32_t> Pixels() { return guitest::Pixels(host_->child); }
  void PutPixels(const std::vector<uint32_t>& in) {
    GdiPixels p{};
    ASSERT_TRUE(WinGetWindowPixels(host_->child, &p));
    ASSERT_EQ(in.size(), static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels[y * p.stride + x] = in[y * p.width + x];
  }
  // Pixels that differ between the dragged picture and a full repaint of
  // the same view; the dragged picture stays in the window.
  int DifferFromRepaint() {
    const std::vector<uint32_t> dragged = Pixels();
    Paint();
    const std::vector<uint32_t> repainted = Pixels();
    PutPixels(dragged);
    int differ = 0;
    for (size_t i = 0; i < dragged.size(); ++i) differ += dragged[i] != repainted[i];
    return differ;
  }

  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

// Line drawings of four folders, zoomed in, dragged by small and large
// moves in every direction, one move wider than the window among them. The
// kept part of the picture moves by whole pixels and the strips that come
// into view are erased and drawn at the new view (runs of moves the same
// way outgrow the room the window keeps for scrolling without moving
// pixels), so the picture equals a repaint but for the odd edge pixel where
// a coordinate rounds the other way (the view centre is kept in single
// precision). Before the erase lifted the clip, the second strip of a move
// kept hundreds of pixels of the old picture.
TEST_F(WuiDragPan, EveryMoveShowsWhatARepaintOfTheNewViewShows) {
  PW_REQUIRE_CORPUS();
  const std::string dir = pwtest::CorpusDir() + "/cgm/";
  const struct {
    int dx, dy;
  } moves[] = {{12, 8},    {12, -8},   {-30, 0},   {0, 25},          {-1, -1},         {150, 90},
               {-40, -30}, {-40, -30}, {-40, -30}, {-40, -30},       {kWidth + 20, 0}, {-7, 3},
               {60, 45},   {60, 45},   {60, 45},   {0, -kHeight - 5}};
  for (const char* file : {"ata/nav1.cgm", "clipart/AXE.CGM", "plotutils/diagram_clear.cgm",
                           "s1000d/ICN-S1000DBIKE-AAA-D000000-0-U8025-00502-A-04-1.CGM"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(Open(dir + file));
    ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
    ASSERT_EQ(AP_ZoomStep(window_, 0), 1);
    ASSERT_EQ(AP_ZoomStep(window_, 0), 1);
    Paint();
    const std::vector<uint32_t> before = Pixels();
    for (const auto& m : moves) {
      SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
      WSYS_DragScroll(window_, m.dx, m.dy, 0);
      EXPECT_LE(DifferFromRepaint(), kEdgePixels);
    }
    WSYS_DragScroll(window_, 0, 0, 1);
    EXPECT_NE(Pixels(), before);
  }
}

// Held at the drawing's limits, the view moves less than the pointer: the
// picture is then drawn again whole, never shifted by the pointer's move.
TEST_F(WuiDragPan, AViewHeldAtTheLimitsIsRepaintedWhole) {
  PW_REQUIRE_CORPUS();
  ASSERT_TRUE(Open(pwtest::CorpusDir() + "/cgm/clipart/AXE.CGM"));
  ASSERT_EQ(AP_ZoomToFit(window_, 0), 1);
  Paint();
  for (int i = 0; i < 6; ++i) {
    WSYS_DragScroll(window_, 4 * kWidth, 4 * kHeight, 0);
    EXPECT_EQ(DifferFromRepaint(), 0) << i;
  }
  WSYS_DragScroll(window_, 0, 0, 1);
}

}  // namespace
