// plotwing with the plug-in library on real drawings, run as a user runs
// it: every drawing paints whether it is streamed in or opened by the
// page's openfile from a path or a web address, the two encodings of one
// drawing paint alike, zip packages, raster pictures and composites open
// from disk and from a server, anchors of a path run under the restricted
// set, and the page's commands and keys change the view as they should.
#include <cairo.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"
#include "tests/host/host_process.h"
#include "tests/platform/inet/loopback_server.h"
#include "tests/support/corpus.h"
#include "tests/support/gtk_display.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
  bool operator==(const Picture& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};

Picture ReadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return p;
}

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

  const fs::path& Dir() const { return dir_; }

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

// Every file of the folder three ways: streamed in as the document, and
// opened by the page's openfile from its path and from a loopback server.
// Each paints, fitted, and shows no message.
// `part` of `parts` (every parts-th file from the part-th): a large folder is
// shared among tests that run side by side.
void EveryFilePaints(HostRun* run, const std::string& folder, size_t part = 0, size_t parts = 1) {
  std::vector<std::string> files = pwtest::CorpusFiles(folder, ".cgm");
  ASSERT_FALSE(files.empty()) << folder;
  for (size_t i = part; i < files.size(); i += parts) {
    const std::string& file = files[i];
    // A server of its own for each file: the servers end after a minute,
    // and they write their request log into the folder they serve.
    const fs::path web = run->Dir() / "web";
    fs::remove_all(web);
    fs::create_directory(web);
    fs::copy_file(file, web / fs::path(file).filename());
    pwtest::LoopbackServer server("http", web.string());
    ASSERT_GT(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/" +
                            fs::path(file).filename().string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {file, {}},
        {"", {"--run", "openfile -file " + file}},  // corpus names are plain words
        {"", {"--run", "openfile -file " + url}},
    };
    for (const auto& [document, extra] : ways) {
      std::string out;
      Picture p = run->Shot(document, extra, true, &out);
      const std::string how = file + (extra.empty() ? "" : " " + extra[1]);
      ASSERT_EQ(p.width, 320) << how;
      EXPECT_EQ(out.find("box "), std::string::npos) << how << "\n" << out;
      Ink ink = InkOf(p);
      EXPECT_GT(ink.count, 0) << how << " paints nothing";
      // The drawing is fitted: its ink lies inside the window, not only on
      // its edges.
      EXPECT_LT(ink.x0, 160) << how;
      EXPECT_GT(ink.x1, 160) << how;
    }
  }
}

using HostCorpusClipart = HostRun;
TEST_F(HostCorpusClipart, EveryFileStreamedInPaints) {
  PW_REQUIRE_CORPUS();
  EveryFilePaints(this, "cgm/clipart");
}

// Two suites, so that the halves run side by side.
using HostCorpusS1000d = HostRun;
TEST_F(HostCorpusS1000d, EveryFileStreamedInPaintsFirstHalf) {
  PW_REQUIRE_CORPUS();
  EveryFilePaints(this, "cgm/s1000d", 0, 2);
}
using HostCorpusS1000dMore = HostRun;
TEST_F(HostCorpusS1000dMore, EveryFileStreamedInPaintsSecondHalf) {
  PW_REQUIRE_CORPUS();
  EveryFilePaints(this, "cgm/s1000d", 1, 2);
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

// A picture of w x h pixels in one colour, written by the imaging layer in
// the format of the save-type flag.
bool WritePicture(const std::string& path, int flag, int w, int h, uint32_t rgb) {
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], w, h, attrs, 1) != 0)
    return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uint8_t>(rgb >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(rgb);
    }
  }
  RAS_Raster* raster = RAS_FromImage(image, 0);
  IMG_DestroyImage(image);
  int type = -1;
  bool ok = raster && RAS_LibraryFileType(flag, 0, &type) &&
            RAS_SaveFile(raster, path.c_str(), type, 96, 24);
  RAS_Release(raster);
  return ok;
}

// A zip package holding `name` with the bytes of `file`.
bool WriteZip(const std::string& path, const std::string& name, const std::string& file) {
  std::vector<unsigned char> bytes;
  if (!pwtest::ReadWholeFile(file, bytes)) return false;
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
  zipCloseFileInZip(zip);
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

TEST_F(HostRun, EveryKindOfFileOpensFromDiskAndFromAServer) {
  PW_REQUIRE_CORPUS();
  const std::string drawing = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  const std::string served = (dir_ / "served").string();
  fs::create_directory(served);
  fs::copy_file(drawing, fs::path(served) / "drawing.cgm");
  ASSERT_TRUE(WriteZip(served + "/package.zip", "inner/drawing.cgm", drawing));
  // The composite stacks the drawing and, in a view of its own, the
  // drawing again beside it.
  std::ofstream(served + "/stack.cmp") << "# two layers\n-file drawing.cgm -name base\n"
                                       << "-view side -xoffset 100000\n-file drawing.cgm\n";
  struct Raster {
    const char* name;
    int flag;
    int tolerance;
  };
  const Raster rasters[] = {{"p.png", RAS_OF_PNG, 0}, {"p.jpg", RAS_OF_JPEG, 12},
                            {"p.gif", RAS_OF_GIF, 0}, {"p.bmp", RAS_OF_BMP, 0},
                            {"p.tif", RAS_OF_TIFF, 0}};
  for (const Raster& r : rasters)
    ASSERT_TRUE(WritePicture(served + "/" + r.name, r.flag, 60, 30, 0x2080C0)) << r.name;
  // Each remote open gets a server of its own: a server ends after a
  // minute, and this test takes longer on a loaded machine.
  const std::string web = "web:";
  auto open = [&](const std::string& where, std::string* out = nullptr) {
    if (where.rfind(web, 0) != 0) return Shot("", {"--run", "openfile -file " + where}, true, out);
    pwtest::LoopbackServer server("http", served);
    EXPECT_GT(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/files/" +
                            where.substr(web.size());
    return Shot("", {"--run", "openfile -file " + url}, true, out);
  };

  // A drawing, and the same drawing from its zip package.
  const Picture plain = open(served + "/drawing.cgm");
  EXPECT_GT(InkOf(plain).count, 0);
  EXPECT_TRUE(open(served + "/package.zip") == plain);
  EXPECT_TRUE(open(web + "drawing.cgm") == plain);
  EXPECT_TRUE(open(web + "package.zip") == plain);
  // Raster pictures fill the window's middle with their colour.
  for (const Raster& r : rasters) {
    for (const std::string& where : {served + "/" + r.name, web + r.name}) {
      std::string out;
      Picture p = open(where, &out);
      EXPECT_EQ(out.find("box "), std::string::npos) << where << "\n" << out;
      EXPECT_TRUE(Near(p.at(160, 120), 0x2080C0, r.tolerance))
          << where << std::hex << " 0x" << p.at(160, 120);
    }
  }
  // The composite shows both layers side by side: smaller than the
  // drawing alone, the same from the server.
  const Picture stack = open(served + "/stack.cmp");
  Ink ink = InkOf(stack);
  EXPECT_GT(ink.count, 0);
  EXPECT_FALSE(stack == plain);
  EXPECT_TRUE(open(web + "stack.cmp") == stack);
}

TEST_F(HostRun, DrawingBackgroundBecomesTheWindows) {
  PW_REQUIRE_CORPUS();
  for (const std::string& file : pwtest::CorpusFiles("cgm/plotutils", ".cgm")) {
    if (file.find("graph_sine_hershey_") == std::string::npos) continue;
    for (const Picture& p : {Shot(file), Shot("", {"--run", "openfile -file " + file})}) {
      // The page around the graph is yellow: corners and edges.
      EXPECT_EQ(p.at(2, 2), 0xFFFF00u) << file << std::hex << " 0x" << p.at(2, 2);
      EXPECT_EQ(p.at(317, 237), 0xFFFF00u) << file;
    }
  }
}

TEST_F(HostRun, AnchorsOfAPathRunUnderTheRestrictedSet) {
  PW_REQUIRE_CORPUS();
  const std::string file = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  const std::string other = pwtest::CorpusFiles("cgm/dia", ".cgm").at(0);
  const Picture plain = Shot("", {"--run", "openfile -file " + file});
  const Picture zoomed = Shot("", {"--run", "openfile -file " + file, "--run", "zoom -in"});
  ASSERT_FALSE(zoomed == plain);
  EXPECT_TRUE(Shot("", {"--run", "openfile -file \"" + file + "#zoom -in\""}) == zoomed);
  // Opening another file is no command a document may give.
  EXPECT_TRUE(Shot("", {"--run", "openfile -file \"" + file + "#openfile -file " + other + "\""}) ==
              plain);
}

TEST_F(HostRun, OverLongValuesAreRefusedWithAReason) {
  std::string out;
  Picture p = Shot("", {"--run", "openfile -file " + std::string(1100, 'x') + ".cgm"}, true, &out);
  EXPECT_NE(out.find("box \"ZXCMD_OpenFileCommand\" \"The value of -file is longer than 1023 "
                     "characters\""),
            std::string::npos)
      << out;
  EXPECT_EQ(InkOf(p).count, 0);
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
