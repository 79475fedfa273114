// Points drawn on a real drawing through plotwing's input actions, as a
// user draws them: the point prompt of "promptvector" on diagram_clear.cgm
// fitted in the 1024 x 768 window, gravity snapping to the drawing, the
// rubber band of a cancelled prompt, and the magnifier tool.
//
// Expected points come from the view the window reports ("queryzoombox",
// in the same user units as the points) and from the drawing's own
// coordinates (its metric scale mode: 0.01240386 mm a unit).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

constexpr double kUnit = 0.01240386;  // millimetres per drawing unit

// The numbers of every reply line, one vector per line.
std::vector<std::vector<double>> Replies(const std::string& out) {
  std::vector<std::vector<double>> replies;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("reply \"", 0) != 0) continue;
    std::string text;
    for (size_t i = 7; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        text += line[i] == 'n' ? ' ' : line[i];
      } else {
        text += line[i];
      }
    }
    std::istringstream words(text);
    std::vector<double> numbers;
    double v = 0;
    while (words >> v) numbers.push_back(v);
    replies.push_back(numbers);
  }
  return replies;
}

// The window's view box: x and y of a pixel's corner in user units.
struct View {
  double x0 = 0, y1 = 0, perPixel = 0;
  explicit View(const std::vector<double>& box) {
    if (box.size() < 4) return;
    x0 = box[0];
    y1 = box[3];
    perPixel = (box[2] - box[0]) / 1024;
  }
  double X(int px) const { return x0 + px * perPixel; }
  double Y(int py) const { return y1 - py * perPixel; }
  int Px(double x) const { return static_cast<int>(std::lround((x - x0) / perPixel)); }
  int Py(double y) const { return static_cast<int>(std::lround((y1 - y) / perPixel)); }
};

class HostDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-draw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    // The plug-in may save mark-up beside the drawing: a copy of its own.
    copy_ = std::make_unique<pwtest::CorpusCopy>("cgm/plotutils/diagram_clear.cgm");
    drawing_ = copy_->path();
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostResult Run(std::vector<std::string> actions, const std::string& png = "") {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY};
    if (!png.empty()) args.insert(args.end(), {"--png", (dir_ / png).string()});
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(drawing_);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  Picture Shot(const std::string& png) { return ReadPng((dir_ / png).string()); }
  static std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  // A click as press and release at one pixel.
  static void Click(std::vector<std::string>* actions, int x, int y) {
    actions->insert(actions->end(), {"--press", At(x, y), "--release", At(x, y)});
  }

  fs::path dir_;
  std::unique_ptr<pwtest::CorpusCopy> copy_;
  std::string drawing_;
};

}  // namespace

TEST_F(HostDraw, LineAndPolylinePromptsGiveTheClickedPixelsInWorldAndMillimetreUnits) {
  PW_REQUIRE_CORPUS();
  const int clicks[][2] = {{100, 120}, {700, 500}, {900, 60}};
  // Gravity off: the points are the pixels themselves.
  for (const char* units : {"", "changepreference -units millimeters -origin page"}) {
    for (const char* kind : {"line", "polyline"}) {
      SCOPED_TRACE(std::string(kind) + " " + units);
      const int n = std::string(kind) == "line" ? 2 : 3;
      std::vector<std::string> actions = {"--run", "setpage -size A4 -fit"};
      if (*units) actions.insert(actions.end(), {"--run", units});
      actions.insert(actions.end(), {"--run", "queryzoombox", "--run",
                                     std::string("promptvector -force -") + kind});
      for (int i = 0; i < n; ++i) Click(&actions, clicks[i][0], clicks[i][1]);
      if (n == 3) Click(&actions, clicks[2][0], clicks[2][1]);  // a repeated click ends it
      const HostResult r = Run(actions);
      const auto replies = Replies(r.out);
      ASSERT_GE(replies.size(), 2u) << r.out;
      const View view(replies[replies.size() - 2]);
      const std::vector<double>& points = replies.back();
      ASSERT_EQ(points.size(), 1u + 2 * n) << r.out;
      EXPECT_EQ(points[0], n);
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(points[1 + 2 * i], view.X(clicks[i][0]), view.perPixel * 1e-2) << i;
        EXPECT_NEAR(points[2 + 2 * i], view.Y(clicks[i][1]), view.perPixel * 1e-2) << i;
      }
      if (*units) {
        // Millimetres on the A4 page: the drawing's width fills less than
        // the paper's 210 mm.
        EXPECT_GT(view.perPixel * 1024, 50);
        EXPECT_LT(view.perPixel * 1024, 210);
      }
    }
  }
}

TEST_F(HostDraw, GravitySnapsClicksNearTheDrawingToItsPoints) {
  PW_REQUIRE_CORPUS();
  // The box corner (-2201, 1638) and the midpoint of the line
  // (-2201, 1126)-(-1178, 1126), in the drawing's millimetres.
  const double corner[2] = {-2201 * kUnit, 1638 * kUnit};
  const double middle[2] = {(-2201 - 1178) / 2.0 * kUnit, 1126 * kUnit};
  const HostResult fit = Run({"--run", "queryzoombox"});
  const auto fitted = Replies(fit.out);
  ASSERT_EQ(fitted.size(), 1u) << fit.out;
  const View view(fitted[0]);
  ASSERT_GT(view.perPixel, 0);
  std::vector<std::string> actions = {"--run", "promptvector -force -line"};
  // A few pixels off each, within the gravity radius of 20 pixels; the
  // pointer comes there before the press, as a hand moves it.
  const int at[2][2] = {{view.Px(corner[0]) + 3, view.Py(corner[1]) - 2},
                        {view.Px(middle[0]) - 4, view.Py(middle[1]) + 3}};
  for (const auto& xy : at) {
    actions.insert(actions.end(), {"--move", At(xy[0] - 6, xy[1] + 5), "--move", At(xy[0], xy[1])});
    Click(&actions, xy[0], xy[1]);
  }
  const HostResult r = Run(actions);
  const auto replies = Replies(r.out);
  ASSERT_EQ(replies.size(), 1u) << r.out;
  const std::vector<double>& p = replies[0];
  ASSERT_EQ(p.size(), 5u) << r.out;
  EXPECT_NEAR(p[1], corner[0], 1e-4);
  EXPECT_NEAR(p[2], corner[1], 1e-4);
  EXPECT_NEAR(p[3], middle[0], 1e-4);
  EXPECT_NEAR(p[4], middle[1], 1e-4);
}

TEST_F(HostDraw, ACancelledPromptLeavesNoRubberBand) {
  PW_REQUIRE_CORPUS();
  Run({}, "fit.png");
  const Picture fit = Shot("fit.png");
  ASSERT_EQ(fit.width, 1024);
  // Each prompt shows its band from the first point to the pointer when its
  // input runs out (the mode called off); Escape and the right button
  // cancel the last two.
  struct Case {
    const char* command;
    std::vector<std::string> before, after;  // around the pointer's moves
  };
  const Case cases[] = {
      {"promptvector -force -line", {}, {}},
      {"promptvector -force -polyline", {"--press", "400,200", "--release", "400,200"}, {}},
      {"promptvector -force -rectangle", {}, {}},
      {"promptvector -force -circle", {}, {}},
      {"zoom", {}, {}},
      {"promptvector -force -line", {}, {"--key", "Escape"}},
      {"promptvector -force -line", {}, {"--right-click", "650,450"}},
  };
  int shot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.after.empty() ? "" : " " + c.after.back()));
    std::vector<std::string> actions = {"--run",   c.command,   "--press",
                                        "100,120", "--release", "100,120"};
    actions.insert(actions.end(), c.before.begin(), c.before.end());
    actions.insert(actions.end(), {"--move", "700,500", "--move", "650,450"});
    actions.insert(actions.end(), c.after.begin(), c.after.end());
    const std::string png = "cancel" + std::to_string(shot++) + ".png";
    Run(actions, png);
    EXPECT_TRUE(Shot(png) == fit);
  }
}

TEST_F(HostDraw, TheMagnifierFollowsThePointerAndAClickMagnifiesThere) {
  PW_REQUIRE_CORPUS();
  // Left click: the view becomes the magnified area about the click, and
  // the magnifier closes (the next one opens); the right button only
  // closes it.
  const HostResult r =
      Run({"--run",  "queryzoombox", "--run",   "magnify", "--move",        "300,200",
           "--move", "320,240",      "--click", "320,240", "--run",         "queryzoombox",
           "--run",  "magnify",      "--move",  "500,400", "--right-click", "500,400",
           "--run",  "queryzoombox", "--run",   "magnify", "--click",       "512,384",
           "--run",  "queryzoombox"});
  const auto replies = Replies(r.out);
  std::vector<std::vector<double>> boxes;
  for (const auto& v : replies)
    if (v.size() == 4) boxes.push_back(v);
  ASSERT_EQ(boxes.size(), 4u) << r.out << r.err;
  const View before(boxes[0]);
  const double width = boxes[0][2] - boxes[0][0];
  const double magnified = boxes[1][2] - boxes[1][0];
  EXPECT_LT(magnified, width / 4);
  EXPECT_NEAR((boxes[1][0] + boxes[1][2]) / 2, before.X(320), width * 2e-3);
  EXPECT_NEAR((boxes[1][1] + boxes[1][3]) / 2, before.Y(240), width * 2e-3);
  EXPECT_EQ(boxes[2], boxes[1]);  // the right button changed nothing
  // The third magnifier opened (the second was closed) and magnified again
  // about the window's centre.
  const double third = boxes[3][2] - boxes[3][0];
  EXPECT_LT(third, magnified / 2);
  EXPECT_NEAR((boxes[3][0] + boxes[3][2]) / 2, (boxes[2][0] + boxes[2][2]) / 2, magnified * 2e-2);
  EXPECT_EQ(r.err.find("Magnifier in use"), std::string::npos) << r.err;
}

TEST_F(HostDraw, TheWheelInAPromptZoomsUnderTheBandAndLeavesNothingBehind) {
  PW_REQUIRE_CORPUS();
  // The band follows the zoom: cancelled afterwards, the picture equals a
  // whole-window repaint of the zoomed view.
  const std::vector<std::string> drawn = {"--run",     "promptvector -force -line",
                                          "--press",   "100,120",
                                          "--release", "100,120",
                                          "--move",    "700,500",
                                          "--wheel",   "600,400,1",
                                          "--move",    "650,450"};
  Run(drawn, "zoomed.png");
  std::vector<std::string> repainted = drawn;
  repainted.insert(repainted.end(), {"--run", "displaywindow"});
  Run(repainted, "repainted.png");
  EXPECT_TRUE(Shot("zoomed.png") == Shot("repainted.png"));
  // Finished after the zoom: the second point is the pixel's world point
  // under the new view, the first stays where it was clicked.
  const HostResult fit = Run({"--run", "queryzoombox"});
  const HostResult r =
      Run({"--run", "promptvector -force -line", "--press", "100,120", "--release", "100,120",
           "--move", "700,500", "--wheel", "600,400,1", "--move", "650,450", "--press", "650,450",
           "--release", "650,450", "--run", "queryzoombox"});
  const auto before = Replies(fit.out), replies = Replies(r.out);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(replies.size(), 2u) << r.out;
  const View a(before[0]), b(replies[1]);
  EXPECT_LT(b.perPixel, a.perPixel);
  const std::vector<double>& p = replies[0];
  ASSERT_EQ(p.size(), 5u);
  EXPECT_NEAR(p[1], a.X(100), a.perPixel * 1e-2);
  EXPECT_NEAR(p[2], a.Y(120), a.perPixel * 1e-2);
  EXPECT_NEAR(p[3], b.X(650), b.perPixel * 1e-2);
  EXPECT_NEAR(p[4], b.Y(450), b.perPixel * 1e-2);
}
