// plotwing with the plug-in library on real drawings, run as a user runs
// it: every drawing streamed in paints, the two encodings of one drawing
// paint alike, a web address paints as its file does, and the page's
// commands and keys change the view as they should. The least forms of
// openfile, zoom and querytargetwindow carry these runs until their own
// units come; the runs then guard those units.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"
#include "tests/support/gtk_display.h"

namespace fs = std::filesystem;

namespace {

class HostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }

 public:
  // The plug-in window's picture after the run; fails the test when the
  // run does.
  Picture Shot(const std::string& document, std::vector<std::string> extra = {},
               bool headless = true, std::string* out = nullptr,
               std::vector<std::string> env = {}) {
    std::string png = (dir_ / ("shot" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size", "320x240", "--png", png};
    if (headless) args.insert(args.begin(), "--headless");
    args.insert(args.end(), extra.begin(), extra.end());
    if (!document.empty()) args.push_back(document);
    env.push_back("PICTORA=" + (dir_ / "pictora").string());
    HostResult r = RunHost(args, env);
    EXPECT_EQ(r.status, 0) << document << "\n" << r.err;
    if (out != nullptr) *out = r.out;
    return ReadPng(png);
  }

 protected:
  fs::path dir_;
  int shots_ = 0;
};

// Ink: pixels that are not the white background, and their bounding box.
struct Ink {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink InkOf(const Picture& p) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != 0xFFFFFF) {
        ++ink.count;
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x);
        ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

void EveryFilePaints(HostRun* run, const std::string& folder) {
  std::vector<std::string> files = pwtest::CorpusFiles(folder, ".cgm");
  ASSERT_FALSE(files.empty()) << folder;
  for (const std::string& file : files) {
    Picture p = run->Shot(file);
    ASSERT_EQ(p.width, 320) << file;
    Ink ink = InkOf(p);
    EXPECT_GT(ink.count, 0) << file << " paints nothing";
    // The drawing is fitted: its ink lies inside the window, not only on
    // its edges.
    EXPECT_LT(ink.x0, 160) << file;
    EXPECT_GT(ink.x1, 160) << file;
  }
}

using HostCorpusClipart = HostRun;
TEST_F(HostCorpusClipart, EveryFileStreamedInPaints) {
  PW_REQUIRE_CORPUS();
  EveryFilePaints(this, "cgm/clipart");
}

using HostCorpusS1000d = HostRun;
TEST_F(HostCorpusS1000d, EveryFileStreamedInPaints) {
  PW_REQUIRE_CORPUS();
  EveryFilePaints(this, "cgm/s1000d");
}

using HostCorpusOthers = HostRun;
TEST_F(HostCorpusOthers, EveryFileStreamedInPaints) {
  PW_REQUIRE_CORPUS();
  for (const char* folder : {"cgm/plotutils", "cgm/dia", "cgm/ata"}) EveryFilePaints(this, folder);
}

TEST_F(HostCorpusOthers, BothEncodingsPaintAlike) {
  PW_REQUIRE_CORPUS();
  for (const std::string& binary : pwtest::CorpusFiles("cgm/plotutils", "_binary.cgm")) {
    std::string clear = binary.substr(0, binary.size() - 11) + "_clear.cgm";
    ASSERT_TRUE(fs::exists(clear)) << clear;
    EXPECT_TRUE(Shot(binary) == Shot(clear)) << binary;
  }
}

TEST_F(HostRun, WebAddressPaintsAsItsFile) {
  PW_REQUIRE_CORPUS();
  std::string file = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  fs::copy_file(file, dir_ / "served.cgm");
  pwtest::LoopbackServer server("http", dir_.string());
  ASSERT_GT(server.port(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/served.cgm";
  EXPECT_TRUE(Shot(url) == Shot(file));
}

TEST_F(HostRun, WindowUnderXvfbEqualsHeadless) {
  PW_REQUIRE_CORPUS();
  pwtest::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::string file = pwtest::CorpusFiles("cgm/dia", ".cgm").at(0);
  Picture windowed = Shot(file, {}, false, nullptr, {"DISPLAY=" + display.name()});
  EXPECT_TRUE(windowed == Shot(file));
  EXPECT_GT(InkOf(windowed).count, 0);
}

TEST_F(HostRun, PageCommandsAndKeysMoveTheView) {
  PW_REQUIRE_CORPUS();
  std::string file = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  Picture base = Shot(file);
  Picture zoomed = Shot(file, {"--run", "zoom -in"});
  EXPECT_FALSE(zoomed == base);
  EXPECT_EQ(zoomed.at(160, 120), base.at(160, 120));  // the centre stays
  // F fits the drawing again.
  EXPECT_TRUE(Shot(file, {"--run", "zoom -in", "--key", "F"}) == base);
  // Numeric-pad plus keeps the point under the cursor.
  int x = 100, y = 80;
  Picture keyed = Shot(file, {"--move", "100,80", "--key", "plus"});
  EXPECT_FALSE(keyed == base);
  EXPECT_EQ(keyed.at(x, y), base.at(x, y));
  std::string out;
  Shot(file, {"--run", "querytargetwindow"}, true, &out);
  EXPECT_EQ(out, "reply \"default\\n\"\n");
}

}  // namespace
