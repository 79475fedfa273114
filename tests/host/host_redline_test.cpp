// Redline mark-up through the host, headless, in the plug-in's mode 3 over a
// corpus drawing: a line entered with the pointer, its first point pulled
// onto a box corner by gravity and its second made tangent to the circle
// with the "t" key, and a text from a command are drawn in red and saved
// beside the drawing as its first numbered file; a second run leaves that
// file as it was and makes the next one. Mark-up is saved as the run ends:
// beside a drawing on disk under the next free number (said when another
// run took the one it had), and for a drawing over HTTP on the drawing's
// redline server; mark-up that cannot be saved fails the run with one line
// saying why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Red(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
}

constexpr double kUnit = 0.01240386;  // millimetres per unit of diagram_clear.cgm

// A point in the window's pixels, fractional.
struct Pixel {
  double x, y;
};

// The lines of `text` that hold `part`.
size_t LinesWith(const std::string& text, const std::string& part) {
  size_t count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) count += line.find(part) != std::string::npos;
  return count;
}

constexpr char kDrawing[] =
    "BEGMF \"d\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nBEGPIC \"p\";\nBEGPICBODY;\n"
    "LINE (0, 0) (10, 10);\nENDPIC;\nENDMF;\n";

class HostMarkupSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-markup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "pictora");
    fs::create_directories(dir_ / "web" / "cgi");
    std::ofstream(dir_ / "web" / "plan.cgm") << kDrawing;
    std::ofstream(dir_ / "d.cgm") << kDrawing;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A run that ends by itself (saved with --png), with `actions` before
  // the drawing.
  HostResult Run(std::vector<std::string> actions, const std::string& drawing) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png",
                                     (dir_ / "out.png").string()};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(drawing);
    return RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
  }
  fs::path dir_;
};

TEST_F(HostMarkupSaving, MarkupOverHttpGoesToTheRedlineServerOrFailsTheRun) {
  pwtest::LoopbackServer web("http", (dir_ / "web").string());
  ASSERT_GT(web.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(web.port());
  const std::string url = base + "/files/plan.cgm";
  const std::vector<std::string> markup = {"--run", "addtext -text Hello -xy 10 20 -noloop"};
  // Without mark-up nothing is to be saved.
  HostResult r = Run({}, url);
  EXPECT_EQ(r.status, 0) << r.err;
  // The server has no redline folder: the mark-up cannot be saved. The box
  // says so, one line on standard error says why, and the run fails.
  r = Run(markup, url);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(LinesWith(r.err, "The mark-up is not saved"), 1u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "The mark-up is not saved: the redline server of " + url +
                                 " did not take it"),
            1u)
      << r.err;
  EXPECT_NE(r.out.find("box \"Save Sheet\" \"The redlines could not be sent to the server."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Unable to save sheet"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "web" / "uploads"));
  // With a redline folder the mark-up is uploaded there as the run ends.
  std::ofstream(dir_ / "web" / "cgi" / "redldir.reply")
      << "PICTORA_REDLINE=" << base << "/upload/red;";
  std::ofstream(dir_ / "web" / "cgi" / "redlnotify.reply") << "ok";
  r = Run(markup, url);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("not saved"), std::string::npos) << r.err;
  std::vector<fs::path> uploads;
  if (fs::exists(dir_ / "web" / "uploads" / "red"))
    for (const auto& e : fs::directory_iterator(dir_ / "web" / "uploads" / "red"))
      uploads.push_back(e.path());
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(Bytes(uploads[0]).find("Hello"), std::string::npos);
}

// A run whose number another run took meanwhile writes the next one and
// says which file it wrote.
TEST_F(HostMarkupSaving, ATakenNumberIsSkippedAndTheFileWrittenNamed) {
  const std::string taken = (dir_ / "d.001").string(), written = (dir_ / "d.002").string();
  // The other run's file comes while the mark-up waits to be saved.
  const HostResult r =
      Run({"--run", "savesinglecgm -as " + taken, "--run", "addtext -text Hello -xy 10 20 -noloop"},
          (dir_ / "d.cgm").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LinesWith(r.err, taken + " exists already; the mark-up is written to " + written), 1u)
      << r.err;
  EXPECT_EQ(r.err.find("nothing is written"), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(taken).find("Hello"), std::string::npos);
  EXPECT_NE(Bytes(written).find("Hello"), std::string::npos);
}

std::string At(double x, double y) {
  return std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
}

TEST(HostRedline, MarkupIsRedAndSavedAsTheNextNumberedFile) {
  PW_REQUIRE_CORPUS();
  char pattern[] = "/tmp/pw-host-redline-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const fs::path drawing = dir / "diagram_clear.cgm";
  fs::copy_file(pwtest::CorpusDir() + "/cgm/plotutils/diagram_clear.cgm", drawing);
  std::string out;
  auto run = [&](const std::string& png, std::vector<std::string> actions) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png",
                                     (dir / png).string()};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(drawing.string());
    HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    out = r.out;
    return ReadPng((dir / png).string());
  };
  // The fitted view ("queryzoombox": left, bottom, right, top in the
  // drawing's millimetres) places the drawing's points in pixels.
  const Picture plain = run("plain.png", {"--run", "queryzoombox"});
  const size_t reply = out.find("reply \"");
  ASSERT_NE(reply, std::string::npos) << out;
  std::istringstream box(out.substr(reply + 7));
  double left = 0, bottom = 0, right = 0, top = 0;
  ASSERT_TRUE(box >> left >> bottom >> right >> top) << out;
  const double per = (right - left) / plain.width;
  auto pixel = [&](double x, double y) {
    return Pixel{(x * kUnit - left) / per, (top - y * kUnit) / per};
  };
  // A box's corner and the circle, in the drawing's units; the tangent
  // from the corner that touches the circle's lower side.
  const Pixel corner = pixel(-2201, 1638), centre = pixel(2201, 1126);
  const double radius = 819 * kUnit / per;
  const double d = std::hypot(corner.x - centre.x, corner.y - centre.y);
  const double base = std::atan2(corner.y - centre.y, corner.x - centre.x);
  const double turn = std::acos(radius / d);
  const Pixel touch{centre.x + radius * std::cos(base - turn),
                    centre.y + radius * std::sin(base - turn)};
  ASSERT_GT(touch.y, centre.y);  // the lower one on the screen
  // The pointer comes a few pixels off each point, within the gravity
  // radius; a click enters the corner, the "t" key the tangent point.
  const Picture marked = run("marked.png", {"--run",     "addline",
                                            "--move",    At(corner.x - 6, corner.y + 5),
                                            "--move",    At(corner.x + 3, corner.y - 2),
                                            "--press",   At(corner.x + 3, corner.y - 2),
                                            "--release", At(corner.x + 3, corner.y - 2),
                                            "--move",    At(touch.x - 8, touch.y + 6),
                                            "--move",    At(touch.x + 4, touch.y - 4),
                                            "--key",     "t",
                                            "--run",     "addtext -text Hello -xy 10 20 -noloop",
                                            "--run",     "saveredlining"});
  ASSERT_EQ(marked.width, plain.width);
  // The red line's middle in a column, from its red pixels there.
  auto redAt = [&](int x, double y, double* middle) {
    double sum = 0;
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy) {
      const int yy = static_cast<int>(std::lround(y)) + dy;
      if (Red(marked.at(x, yy))) {
        sum += yy;
        ++n;
      }
    }
    if (n > 0) *middle = sum / n;
    return n > 0;
  };
  // Red along the line from the corner to the tangent point, close to the
  // expected line (the drawing itself has no red there).
  const double dx = touch.x - corner.x, dy = touch.y - corner.y;
  for (double t = 0.02; t < 1; t += 0.08) {
    const int x = static_cast<int>(std::lround(corner.x + t * dx));
    const double y = corner.y + (x - corner.x) * dy / dx;
    double middle = 0;
    ASSERT_TRUE(redAt(x, y, &middle)) << t;
    EXPECT_NEAR(middle, y, 1.0) << t;
    EXPECT_FALSE(Red(plain.at(x, static_cast<int>(std::lround(y))))) << t;
  }
  // Nothing red past either end: the line starts at the corner and ends
  // where it touches the circle.
  for (double t : {-0.03, 1.03}) {
    const int x = static_cast<int>(std::lround(corner.x + t * dx));
    double middle = 0;
    EXPECT_FALSE(redAt(x, corner.y + (x - corner.x) * dy / dx, &middle)) << t;
  }
  // The drawn line's distance from the circle's centre is the radius.
  const int x0 = static_cast<int>(std::lround(corner.x + 0.05 * dx));
  const int x1 = static_cast<int>(std::lround(corner.x + 0.95 * dx));
  double y0 = 0, y1 = 0;
  ASSERT_TRUE(redAt(x0, corner.y + (x0 - corner.x) * dy / dx, &y0));
  ASSERT_TRUE(redAt(x1, corner.y + (x1 - corner.x) * dy / dx, &y1));
  const double along = std::hypot(x1 - x0, y1 - y0);
  const double apart = std::fabs((x1 - x0) * (centre.y - y0) - (y1 - y0) * (centre.x - x0)) / along;
  EXPECT_NEAR(apart, radius, 1.0);
  ASSERT_TRUE(fs::exists(dir / "diagram_clear.001"));
  const std::string first = Bytes(dir / "diagram_clear.001");
  EXPECT_NE(first.find("Hello"), std::string::npos);

  run("again.png", {"--run", "addline -xy 0 0 -xy 20 20 -noloop", "--run", "saveredlining"});
  EXPECT_TRUE(fs::exists(dir / "diagram_clear.002"));
  EXPECT_EQ(Bytes(dir / "diagram_clear.001"), first);
  fs::remove_all(dir);
}

// The group a mark-up makes carries the creation tag into the saved file:
// the login name, the short date (month/day/two-digit year) and the text,
// each ended by its control mark.
TEST(HostRedline, SavedMarkupCarriesTheCreationTag) {
  char pattern[] = "/tmp/pw-host-redline-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "adjacent.cgm", dir / "adjacent.cgm");
  const HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--run",
                                "addtext -text Hello -xy 10 20 -noloop", "--run", "saveredlining",
                                (dir / "adjacent.cgm").string()},
                               {"PICTORA=" + (dir / "pictora").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string saved = Bytes(dir / "adjacent.001");
  const size_t text = saved.find(
      "\x02"
      "Created redline object.\x03");
  ASSERT_NE(text, std::string::npos);
  const size_t mark = saved.rfind('\x01', text);
  ASSERT_NE(mark, std::string::npos);
  int month = 0, day = 0, year = 0;
  char end = 0;
  ASSERT_EQ(std::sscanf(saved.substr(mark + 1, text - mark - 1).c_str(), "%d/%d/%d%c", &month, &day,
                        &year, &end),
            3)
      << saved.substr(mark + 1, text - mark - 1);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 0 && year <= 99);
  EXPECT_EQ(text - mark - 1, std::to_string(month).size() + std::to_string(day).size() + 4);
  fs::remove_all(dir);
}

}  // namespace
