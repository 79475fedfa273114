// Group animation: the motion plan as tables, and runs on a hosted window
// of the headless backend (where frames are fast), through the back-end and
// the animate command.
#include "app/ap_animate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "commands/zx_commands.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_undo.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace {

namespace fs = std::filesystem;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::vector<double> Ease(double distance, double time, double step, int steps) {
  std::vector<double> out(static_cast<size_t>(steps));
  AP_EaseSteps(distance, time, step, steps, out.data());
  return out;
}

TEST(AnimatePlan, EvenAccelerationStartsAndEndsSlowly) {
  // Length 8 in exactly four step times.
  const std::vector<double> four = Ease(8, 4, 1, 4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_DOUBLE_EQ(four[0], 1);
  EXPECT_DOUBLE_EQ(four[1], 3);
  EXPECT_DOUBLE_EQ(four[2], 3);
  EXPECT_DOUBLE_EQ(four[3], 1);
  // Odd and even counts: symmetric, slowest at the ends, adding up to the
  // distance.
  for (int steps : {1, 2, 3, 5, 8, 13}) {
    SCOPED_TRACE(steps);
    const std::vector<double> d = Ease(10, steps * 0.1, 0.1, steps);
    EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 10, 1e-9);
    for (int i = 0; i < steps; ++i) {
      EXPECT_NEAR(d[i], d[steps - 1 - i], 1e-9);
      EXPECT_GT(d[i], 0);
      if (i > 0 && i <= (steps - 1) / 2) {
        EXPECT_GT(d[i], d[i - 1]);
      }
    }
  }
}

struct PlanCase {
  const char* name;
  std::vector<UT_Point> moves;
  double duration, step;
  int ok;
  int frames;  // -1: not checked
  UT_Point end;
};

TEST(AnimatePlan, PathsAsTable) {
  std::vector<UT_Point> eleven(11, UT_Point{1, 0});
  eleven[10] = UT_Point{0, 100};
  const PlanCase cases[] = {
      // Only the first ten moves count.
      {"eleven moves", eleven, 1.0, 0.01, 1, 100, {10, 0}},
      // Shorter than a step: one frame for each move, done in one step.
      {"short duration", {{5, 0}, {0, 5}}, 0.01, 0.05, 1, 2, {5, 5}},
      {"one frame", {{7, -3}}, 0.01, 0.05, 1, 1, {7, -3}},
      // Shares by length: 30 and 10 units over 0.4 s at 0.01 s a frame.
      {"shares", {{30, 0}, {0, 10}}, 0.4, 0.01, 1, 40, {30, 10}},
      // A tiny move still gets its frame.
      {"tiny move", {{0, 0.001f}, {1000, 0}}, 0.1, 0.01, 1, 10, {1000, 0.001f}},
      {"cancelling", {{5, 0}, {-5, 0}}, 0.2, 0.01, 1, 20, {0, 0}},
      {"no length", {{0, 0}, {0, 0}}, 1.0, 0.01, 0, -1, {0, 0}},
      {"beyond capacity", {{1, 0}}, 3.0, 0.001, 0, -1, {0, 0}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UT_Point> out(AP_ANIMATE_MAX_POSITIONS);
    int frames = -1;
    EXPECT_EQ(AP_PlanMotion(c.moves.data(), static_cast<int>(c.moves.size()), c.duration, c.step,
                            AP_ANIMATE_MAX_POSITIONS, out.data(), &frames),
              c.ok);
    if (!c.ok) continue;
    if (c.frames >= 0) {
      EXPECT_EQ(frames, c.frames);
    }
    ASSERT_GT(frames, 0);
    EXPECT_NEAR(out[frames - 1].x, c.end.x, 1e-3);
    EXPECT_NEAR(out[frames - 1].y, c.end.y, 1e-3);
    if (std::string(c.name) == "tiny move") {
      EXPECT_NEAR(out[0].y, 0.001f, 1e-6);
    }
  }
}

// However fast a frame is drawn, a run of up to 20 s with ten moves fits
// the positions; slow frames keep their own time.
TEST(AnimatePlan, StepTimeKeepsLongRunsWithinCapacity) {
  std::vector<UT_Point> moves(10, UT_Point{3, 1});
  moves[9] = UT_Point{0, 0.0001f};
  for (double duration : {0.1, 2.0, 20.0}) {
    for (double measured : {0.0, 1e-7, 1e-4}) {
      const double step = AP_AnimationStepTime(measured, duration);
      EXPECT_GE(step, duration / static_cast<double>(AP_ANIMATE_MAX_POSITIONS));
      std::vector<UT_Point> out(AP_ANIMATE_MAX_POSITIONS);
      int frames = 0;
      EXPECT_EQ(AP_PlanMotion(moves.data(), 10, duration, step, AP_ANIMATE_MAX_POSITIONS,
                              out.data(), &frames),
                1)
          << duration << " s, " << measured << " s a frame";
    }
  }
  EXPECT_DOUBLE_EQ(AP_AnimationStepTime(0.2, 2.0), 0.2);
  EXPECT_DOUBLE_EQ(AP_AnimationStepTime(0.0, 0.1), 0.05);
}

// Two filled groups side by side and a bar drawn after them, on a picture
// shown one unit a pixel.
const char kDrawing[] =
    "BEGMF 'a';\nMFVERSION 4;\nMFDESC 'ProfileId:WebCGM ProfileEd:2.0';\n"
    "BEGPIC 'p';\nCOLRMODE direct;\nVDCEXT (0,0) (400,300);\nBEGPICBODY;\nINTSTYLE SOLID;\n"
    "BEGAPS 'a' 'grobject' STLIST;\nBEGAPSBODY;\nFILLCOLR 255 0 0;\nRECT (50,50) (100,100);\nENDAPS;\n"
    "BEGAPS 'b' 'grobject' STLIST;\nBEGAPSBODY;\nFILLCOLR 0 0 255;\nRECT (200,50) (250,100);\n"
    "ENDAPS;\n"
    "FILLCOLR 0 160 0;\nRECT (0,200) (400,210);\n"
    "ENDPIC;\nENDMF;\n";

class AnimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(400, 300);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    OB_PutWindowSize(window_, 400, 300);
    path_ = (fs::temp_directory_path() / ("pw_animate_" + std::to_string(getpid()) + ".cgm"))
                .string();
    std::ofstream(path_) << kDrawing;
    sheet_ = guitest::OpenDrawing(window_, path_.c_str());
    ASSERT_NE(sheet_, nullptr);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    float width = 400, cx = 200, cy = 150;
    AP_SetView(window_, &width, &cx, &cy);
    OB_ClearUndoHistory(window_);
    Paint();
  }
  void TearDown() override {
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    fs::remove(path_);
  }
  // Paints the window as its window procedure does in the plug-in.
  void Paint() {
    HDC dc = GetDC(host_->child);
    WUI_PaintWindow(host_->child, dc, 0);
    ReleaseDC(host_->child, dc);
  }
  UT_Point Corner(const char* group) {
    UT_Point min{}, max{};
    OB_GetObjectExtentInWindow(OB_FindGroup(sheet_, group), &min, &max);
    return min;
  }
  uint32_t PixelAt(int x, int y) {
    GdiPixels p{};
    if (!WinGetWindowPixels(host_->child, &p) || x >= p.width || y >= p.height) return 0;
    return p.pixels[static_cast<size_t>(y) * p.stride + x] & 0xFFFFFF;
  }
  int Animate(std::vector<std::string> words) {
    words.insert(words.begin(), "animate");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ZXCMD_Animate(nullptr, static_cast<int>(words.size()), argv.data());
  }

  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  OB_Sheet* sheet_ = nullptr;
  std::string path_;
};

// A two-second run on the fast headless device is planned within the
// positions, takes its time and leaves the group (and only it) at its new
// place, drawn there; one undo puts it back.
TEST_F(AnimateTest, TwoSecondRunMovesTheGroupAndUndoes) {
  const UT_Point a0 = Corner("a"), b0 = Corner("b");
  const uint32_t colour = PixelAt(75, 225), background = PixelAt(175, 225);
  const uint32_t blue = PixelAt(225, 225), bar = PixelAt(200, 95);
  ASSERT_EQ(colour, 0xFF0000u);
  ASSERT_EQ(blue, 0x0000FFu);
  ASSERT_NE(background, colour);
  ASSERT_NE(bar, background);
  const char* groups[] = {"a", nullptr};
  const UT_Point path[] = {{170, 0}, {0, 20}};
  const double start = Now();
  ASSERT_EQ(AP_AnimateGroups(window_, nullptr, 0, groups, 0, 2.0f, path, 2, 1), 1);
  // Paced by the clock: all but at most one step time of the duration.
  EXPECT_GE(Now() - start, 1.5);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x + 170);
  EXPECT_FLOAT_EQ(Corner("a").y, a0.y + 20);
  EXPECT_FLOAT_EQ(Corner("b").x, b0.x);
  // The group now lies at (220, 70)-(270, 120), partly under the group
  // drawn after it: so the last frame shows it (device y grows downwards),
  // and so does a repaint of the model.
  for (const char* shown : {"last frame", "repainted"}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(PixelAt(260, 190), colour);
    EXPECT_EQ(PixelAt(230, 210), blue);
    EXPECT_EQ(PixelAt(75, 225), background);
    EXPECT_EQ(PixelAt(200, 95), bar);
    Paint();
  }

  float min[2], max[2];
  ASSERT_EQ(OB_UndoLastStep(window_, min, max, nullptr), 0);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x);
  EXPECT_FLOAT_EQ(Corner("a").y, a0.y);
  EXPECT_NE(OB_IsUndoEmpty(window_), 0);
}

// Absolute targets are positions of the sheet's origin: with the origin at
// (30, 20), targets (130, 20) then (130, 80) move a group by (100, 60) and
// a sheet to (130, 80).
TEST_F(AnimateTest, AbsoluteTargetsFromAnOffsetOrigin) {
  const float x = 30, y = 20;
  ASSERT_EQ(AP_SetSheetPlacement(sheet_, nullptr, &x, &y, nullptr, nullptr), 1);
  const UT_Point a0 = Corner("a");
  const char* groups[] = {"a", nullptr};
  const UT_Point targets[] = {{130, 20}, {130, 80}};
  ASSERT_EQ(AP_AnimateGroups(window_, nullptr, 0, groups, 0, 0.2f, targets, 2, 0), 1);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x + 100);
  EXPECT_FLOAT_EQ(Corner("a").y, a0.y + 60);

  ASSERT_EQ(AP_AnimateGroups(window_, nullptr, 1, nullptr, 0, 0.2f, targets, 2, 0), 1);
  EXPECT_FLOAT_EQ(sheet_->properties.xOffset, 130);
  EXPECT_FLOAT_EQ(sheet_->properties.yOffset, 80);
}

// Refusals leave the model as it was.
TEST_F(AnimateTest, RefusalsLeaveTheModel) {
  const UT_Point a0 = Corner("a");
  const char* unknown[] = {"nothere", nullptr};
  const char* groups[] = {"a", nullptr};
  const UT_Point zero[] = {{0, 0}, {0, 0}};
  const UT_Point move[] = {{10, 0}};
  EXPECT_EQ(AP_AnimateGroups(window_, nullptr, 0, unknown, 0, 0.2f, move, 1, 1), 0);
  EXPECT_EQ(AP_AnimateGroups(window_, nullptr, 0, groups, 0, 0.2f, zero, 2, 1), 0);
  const char* sheets[] = {"nothere", nullptr};
  EXPECT_EQ(AP_AnimateGroups(window_, sheets, 0, groups, 0, 0.2f, move, 1, 1), 0);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x);
  EXPECT_NE(OB_IsUndoEmpty(window_), 0);
}

TEST_F(AnimateTest, CommandTakesOneOffsetForm) {
  const UT_Point a0 = Corner("a");
  EXPECT_EQ(Animate({"-group", "a", "-xoffset", "10", "-yoffset", "0", "-rxoffset", "1",
                     "-ryoffset", "1"}),
            0);
  EXPECT_EQ(Animate({"-group", "a"}), 0);
  EXPECT_EQ(Animate({"-group", "a", "-rxoffset", "600000", "-ryoffset", "0"}), 0);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x);
  // A duration not above 0.1 s becomes 0.1 s.
  const double start = Now();
  EXPECT_EQ(Animate({"-group", "a", "-rxoffset", "5", "-ryoffset", "0", "-duration", "0.05"}), 1);
  EXPECT_GE(Now() - start, 0.05);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x + 5);
  // Two relative pairs, then the sheet itself with an absolute target.
  EXPECT_EQ(Animate({"-group", "a", "-rx", "5", "-ry", "0", "-rx", "0", "-ry", "-5", "-d",
                     "0.1"}),
            1);
  EXPECT_FLOAT_EQ(Corner("a").x, a0.x + 10);
  EXPECT_FLOAT_EQ(Corner("a").y, a0.y - 5);
  EXPECT_EQ(Animate({"-all", "-xoffset", "7", "-yoffset", "3", "-duration", "0.1"}), 1);
  EXPECT_FLOAT_EQ(sheet_->properties.xOffset, 7);
  EXPECT_FLOAT_EQ(sheet_->properties.yOffset, 3);
}

}  // namespace
