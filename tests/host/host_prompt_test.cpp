// Commands that wait for the user's points, driven through plotwing's input
// actions: a press, a drag and a release zoom to a box or drag the view.
// The drawing is two black squares (and two corner marks that make its
// extent): their pixels give the view's scale and place before and after
// the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

const char kSquares[] =
    "BEGMF \"squares\";\n"
    "MFVERSION 1;\n"
    "MFELEMLIST \"DRAWINGPLUS\";\n"
    "VDCTYPE integer;\n"
    "BEGPIC \"squares\";\n"
    "VDCEXT 0 0 1000 750;\n"
    "COLRMODE direct;\n"
    "BACKCOLR 255 255 255;\n"
    "BEGPICBODY;\n"
    "INTSTYLE solid;\n"
    "FILLCOLR 0 0 0;\n"
    "RECT (100,100) (200,200);\n"
    "RECT (800,550) (900,650);\n"
    "RECT (0,0) (2,2);\n"
    "RECT (998,748) (1000,750);\n"
    "ENDPIC;\n"
    "ENDMF;\n";

// Pixel box of the black pixels within columns [x0, x1) above row y1, leaving out a
// border of 20 pixels, where the drawing's corner marks lie when fitted.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  double cx() const { return (left + right) / 2.0; }
  double cy() const { return (top + bottom) / 2.0; }
};
Box Ink(const Picture& p, int x0, int x1, int y1 = 1 << 30) {
  Box b;
  for (int y = 20; y < std::min(p.height - 20, y1); ++y)
    for (int x = std::max(20, x0); x < std::min(p.width - 20, x1); ++x)
      if (p.at(x, y) == 0) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

class HostPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-prompt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    std::ofstream(dir_ / "squares.cgm") << kSquares;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The picture after the actions; the command's repaint is followed by a
  // whole-window one, so the probes see the view and nothing left over.
  Picture Shot(std::vector<std::string> actions, std::string* err = nullptr,
               std::string* out = nullptr) {
    const std::string png = (dir_ / ("shot" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png", png};
    args.insert(args.end(), actions.begin(), actions.end());
    args.insert(args.end(), {"--run", "displaywindow", (dir_ / "squares.cgm").string()});
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    if (err != nullptr) *err = r.err;
    if (out != nullptr) *out = r.out;
    return ReadPng(png);
  }
  static std::string At(double x, double y) {
    return std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
  }

  fs::path dir_;
  int shots_ = 0;
};

// The fitted view: pixels per world unit and the pixel of the world origin.
struct View {
  double scale, ox, oy;
  double X(double wx) const { return ox + scale * wx; }
  double Y(double wy) const { return oy - scale * wy; }
};
View FromSquares(const Box& a, const Box& b) {
  View v{};
  v.scale = (b.cx() - a.cx()) / 700.0;
  v.ox = a.cx() - v.scale * 150;
  v.oy = a.cy() + v.scale * 150;
  return v;
}

}  // namespace

TEST_F(HostPrompt, PressDragAndReleaseZoomToTheBox) {
  const Picture fit = Shot({});
  ASSERT_EQ(fit.width, 1024);
  const Box a = Ink(fit, 0, 512), b = Ink(fit, 512, 1024);
  ASSERT_GT(a.right, 0);
  ASSERT_GT(b.right, 0);
  const View v = FromSquares(a, b);
  EXPECT_NEAR((a.cy() - b.cy()) / 450.0, v.scale, v.scale * 0.01);  // square pixels
  // A box around both squares, wider than the window's shape, drawn from
  // its lower right corner.
  const int x0 = a.left - 40, y0 = b.top - 30, x1 = b.right + 60, y1 = a.bottom + 30;
  const Picture zoomed =
      Shot({"--run", "zoom", "--press", At(x1, y1), "--move", At(x0, y0), "--release", At(x0, y0)});
  const View z = FromSquares(Ink(zoomed, 0, 512), Ink(zoomed, 512, 1024));
  // The box's width fills the window with a 1% border; its centre is the
  // window's centre.
  const double width = std::max(x1 - x0, (y1 - y0) * 1024 / 768) * 1.02;
  EXPECT_NEAR(z.scale, v.scale * 1024 / width, v.scale * 0.005);
  const double wcx = ((x0 + x1) / 2.0 - v.ox) / v.scale, wcy = (v.oy - (y0 + y1) / 2.0) / v.scale;
  EXPECT_NEAR(z.X(wcx), 512, 1.5);
  EXPECT_NEAR(z.Y(wcy), 384, 1.5);
}

TEST_F(HostPrompt, ADragPanMovesThePictureByTheDraggedPixels) {
  const Picture fit = Shot({});
  const Box a = Ink(fit, 0, 512);
  ASSERT_GT(a.right, 0);
  const Picture panned = Shot({"--run", "pan -noloop", "--press", "300,300", "--move", "420,350",
                               "--move", "400,250", "--release", "400,250"});
  const Box moved = Ink(panned, 0, 700, a.bottom + 20);  // not the moved corner mark
  EXPECT_NEAR(moved.left, a.left + 100, 1);
  EXPECT_NEAR(moved.right, a.right + 100, 1);
  EXPECT_NEAR(moved.top, a.top - 50, 1);
  EXPECT_NEAR(moved.bottom, a.bottom - 50, 1);
}

// The drags of one pan add up: letting go ends a drag, and the next press
// drags on from where the view was left (also back the other way). A quick
// click, a move and a click drag too. The view's centre follows each drag's
// pixels at the fitted scale.
TEST_F(HostPrompt, TheDragsOfOnePanAddUp) {
  const std::vector<std::string> right_down = {"--press", "400,300",   "--move",
                                               "500,350", "--release", "500,350"};
  const std::vector<std::string> right = {"--press", "400,300",   "--move",
                                          "500,300", "--release", "500,300"};
  const std::vector<std::string> left = {"--press", "600,400",   "--move",
                                         "450,400", "--release", "450,400"};
  struct Case {
    std::vector<std::vector<std::string>> drags;
    int dx, dy;  // pixels the picture moved in all
  } cases[] = {
      {{right_down}, 100, 50},
      {{right_down, right}, 200, 50},
      {{right_down, right, right}, 300, 50},
      {{right, left}, -50, 0},
      {{{"--click", "400,300", "--move", "450,330", "--click", "450,330"}}, 50, 30},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "--headless", "--plugin",          PW_PLUGIN_LIBRARY, "--run", "querydisplaycenter",
        "--run",      "querydisplaywidth", "--run",           "pan"};
    for (const auto& drag : c.drags) args.insert(args.end(), drag.begin(), drag.end());
    args.insert(args.end(), {"--run", "querydisplaycenter", (dir_ / "squares.cgm").string()});
    const HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()}, "", 60);
    SCOPED_TRACE(c.dx);
    EXPECT_FALSE(r.timed_out);
    double x0 = 0, y0 = 0, width = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "reply \"%lf %lf\\n\"\nreply \"%lf", &x0, &y0, &width), 3)
        << r.out;
    const size_t last = r.out.rfind("reply \"");
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, "reply \"%lf %lf", &x1, &y1), 2) << r.out;
    const double unit = width / 1024;  // drawing units a pixel
    EXPECT_NEAR(x1, x0 - c.dx * unit, unit) << r.out;
    EXPECT_NEAR(y1, y0 + c.dy * unit, unit) << r.out;
  }
}

TEST_F(HostPrompt, InputThatRunsOutCancelsTheWaitingCommand) {
  std::string err;
  const Picture fit = Shot({});
  const Picture same = Shot({"--run", "zoom", "--press", "10,10"}, &err);
  EXPECT_NE(err.find("the input ran out while a command waited for it"), std::string::npos) << err;
  EXPECT_TRUE(same == fit);
}

// The page box of "querypage -corners" in the host's output.
bool PageCorners(const std::string& out, double box[4]) {
  for (size_t at = out.find("reply \""); at != std::string::npos; at = out.find("reply \"", at + 1))
    if (std::sscanf(out.c_str() + at, "reply \"%lf %lf %lf %lf", &box[0], &box[1], &box[2],
                    &box[3]) == 4)
      return true;
  return false;
}

TEST_F(HostPrompt, SetpageCornersAndScaleTakeClickedPoints) {
  const Picture fit = Shot({});
  const View v = FromSquares(Ink(fit, 0, 512), Ink(fit, 512, 1024));
  ASSERT_GT(v.scale, 0);
  const auto wx = [&](int x) { return (x - v.ox) / v.scale; };
  const auto wy = [&](int y) { return (v.oy - y) / v.scale; };
  const double pixel = 1.5 / v.scale;

  // Corners: the first click is a corner of the page box, the second
  // gives its size, held to the paper's shape (A4 portrait).
  std::string err, out;
  Shot({"--run", "setpage -size A4 -units millimeters -corners", "--click", "200,600@1000",
        "--click", "700,150@2000", "--run", "querypage -corners"},
       &err, &out);
  double box[4] = {};
  ASSERT_TRUE(PageCorners(out, box)) << out << err;
  EXPECT_TRUE(std::fabs(box[0] - wx(200)) < pixel || std::fabs(box[2] - wx(200)) < pixel) << out;
  EXPECT_TRUE(std::fabs(box[1] - wy(600)) < pixel || std::fabs(box[3] - wy(600)) < pixel) << out;
  ASSERT_GT(box[2] - box[0], 10 * pixel) << out;
  EXPECT_NEAR((box[3] - box[1]) / (box[2] - box[0]), 297.0 / 210.0, 0.01) << out;

  // Scale 2: one click is the middle of a page of half the paper's size.
  Shot({"--run", "setpage -size A4 -units millimeters -scale 2", "--click", "400,300@1000", "--run",
        "querypage -corners"},
       &err, &out);
  ASSERT_TRUE(PageCorners(out, box)) << out << err;
  EXPECT_NEAR((box[0] + box[2]) / 2, wx(400), pixel) << out;
  EXPECT_NEAR((box[1] + box[3]) / 2, wy(300), pixel) << out;
  EXPECT_NEAR(box[2] - box[0], 105, 0.01) << out;
  EXPECT_NEAR(box[3] - box[1], 148.5, 0.01) << out;
}

// With no input queued and standard input at its end, every command that
// waits for points or an answer ends at once: prompts are cancelled (the
// host says so), boxes and dialogs answer their default and are printed as
// box lines, and the host goes on to the next command.
TEST_F(HostPrompt, NothingLeftToWaitForEndsEveryWait) {
  const Picture fit = Shot({});
  struct Case {
    std::vector<std::string> runs;
    const char* out;  // expected in the output
    bool cancelled;   // the host reports a cancelled wait
  } cases[] = {
      {{"about"}, "box \"About Pictora\" \"plotwing shows", false},
      {{"zoom"}, "", true},
      {{"pan -interactive"}, "", true},
      {{"zoom -inn"}, "", true},
      {{"selectproperty -all", "delete"}, "", true},
      {{"print -dialog"}, "box \"Printer error\"", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY};
    for (const std::string& run : c.runs) args.insert(args.end(), {"--run", run});
    // The next command still runs and answers.
    args.insert(args.end(), {"--run", "querydisplaywidth", (dir_ / "squares.cgm").string()});
    // A run that waited for input would only end at the hang limit.
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    SCOPED_TRACE(c.runs.back());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("reply \"1"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("the input ran out while a command waited for it") != std::string::npos,
              c.cancelled)
        << r.err;
  }
  // Standard input's commands meet the same, and the picture stays the
  // fitted one.
  const std::string png = (dir_ / "stdin.png").string();
  HostResult r = RunHost(
      {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png", png, (dir_ / "squares.cgm").string()},
      {"PICTORA=" + (dir_ / "pictora").string()}, "zoom\nabout\n", 20);
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.out.find("box \"About Pictora\""), std::string::npos) << r.out;
  EXPECT_TRUE(ReadPng(png) == fit);
}

// The window's menu bar has its ids from the start: menu-bar item 4,
// "Simple Line", takes the drag that follows it without any pop-up shown
// first and draws its line. The help says how to list the ids.
TEST_F(HostPrompt, AMenuBarItemRunsByItsIdFromTheStart) {
  const Picture fit = Shot({});
  const Picture lined = Shot({"--menu", "4", "--press", "100,100", "--release", "300,200"});
  bool inked = false;
  for (int y = 148; y <= 152; ++y)
    for (int x = 198; x <= 202; ++x) inked = inked || (lined.at(x, y) != fit.at(x, y));
  EXPECT_TRUE(inked);
  EXPECT_EQ(lined.at(400, 400), fit.at(400, 400));
  const HostResult help = RunHost({"--help"});
  EXPECT_NE((help.out + help.err).find("--popup 0 --right-click X,Y prints"), std::string::npos);
}

// The right press that ends a waiting pan is the pan's: the drag before it
// moved the view, the pan ends at once (no input runs out) and no pop-up
// menu opens. Without a waiting command the same press opens it.
TEST_F(HostPrompt, TheRightPressThatEndsAPanOpensNoMenu) {
  const std::vector<std::string> drag = {"--press", "400,300",   "--move",
                                         "500,300", "--release", "500,300"};
  struct Case {
    bool pan;
    bool menu;  // a popup line is printed
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY,   "--popup",
                                     "0",          "--run",    "querydisplaycenter"};
    if (c.pan) {
      args.insert(args.end(), {"--run", "pan"});
      args.insert(args.end(), drag.begin(), drag.end());
    }
    args.insert(args.end(), {"--right-click", "300,300", "--run", "querydisplaycenter",
                             (dir_ / "squares.cgm").string()});
    const HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()}, "", 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("popup ") != std::string::npos, c.menu) << r.out;
    EXPECT_EQ(r.err.find("the input ran out while a command waited for it"), std::string::npos)
        << r.err;
    double x0 = 0, x1 = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "reply \"%lf", &x0), 1) << r.out;
    const size_t last = r.out.rfind("reply \"");
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, "reply \"%lf", &x1), 1) << r.out;
    if (c.pan)
      EXPECT_LT(x1, x0) << r.out;  // dragged right: the view went left
    else
      EXPECT_EQ(x1, x0) << r.out;
  }
}

// A text answer that is empty adds nothing, as a cancelled prompt does: the
// plug-in answers the text prompt at once with the text it was given,
// none here. A text given with the command is added.
TEST_F(HostPrompt, AnEmptyTextAnswerAddsNothing) {
  struct Case {
    const char* command;
    std::vector<std::string> input;
    const char* count;
  } cases[] = {
      {"addtext -noloop", {"--click", "300,300"}, "0"},
      {"addcallout -noloop", {"--click", "300,300", "--click", "400,350"}, "0"},
      {"addtext -text Hello -noloop", {"--click", "300,300"}, "1"},
      {"addcallout -text Hello -noloop", {"--click", "300,300", "--click", "400,350"}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--run",
                                     c.command};
    args.insert(args.end(), c.input.begin(), c.input.end());
    args.insert(args.end(), {"--run", "querycount -objects", (dir_ / "squares.cgm").string()});
    const HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()}, "", 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("reply \"") + c.count + "\\n\""), std::string::npos) << r.out;
  }
}
