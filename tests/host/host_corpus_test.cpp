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
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"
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
               std::vector<std::string> env = {}, std::string* err = nullptr) {
    std::string png = (dir_ / ("shot" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size", size_, "--png", png};
    if (headless) args.insert(args.begin(), "--headless");
    args.insert(args.end(), extra.begin(), extra.end());
    if (!document.empty()) args.push_back(document);
    env.push_back("PICTORA=" + (dir_ / "pictora").string());
    HostResult r = RunHost(args, env);
    EXPECT_EQ(r.status, 0) << document << "\n" << r.err;
    if (out != nullptr) *out = r.out;
    if (err != nullptr) *err = r.err;
    return ReadPng(png);
  }

  const fs::path& Dir() const { return dir_; }

 protected:
  fs::path dir_;
  int shots_ = 0;
  std::string size_ = "320x240";  // the plug-in window's size, "WxH"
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

// The toolkit is loaded only for a window on a display, the network and
// picture libraries only when asked for: the dynamic loader's list of the
// files each run opened tells.
TEST_F(HostRun, WindowUnderXvfbEqualsHeadlessAndOnlyItLoadsTheToolkit) {
  PW_REQUIRE_CORPUS();
  pwtest::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::string file = pwtest::CorpusFiles("cgm/dia", ".cgm").at(0);
  auto loaded = [&](const std::string& run) {
    std::string all;
    for (const auto& f : fs::directory_iterator(Dir()))
      if (f.path().filename().string().rfind(run + ".", 0) == 0) {
        std::ifstream in(f.path());
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return all;
  };
  const std::string trace = "LD_DEBUG=files";
  std::string said, said_out;
  Picture windowed = Shot(
      file, {}, false, &said_out,
      {"DISPLAY=" + display.name(), trace, "LD_DEBUG_OUTPUT=" + (Dir() / "windowed").string()},
      &said);
  // The window really is the toolkit's, not a headless fallback.
  EXPECT_EQ((said + said_out).find("WinLoadGtkBackend"), std::string::npos) << said << said_out;
  Picture headless = Shot(
      file, {}, true, nullptr,
      {"DISPLAY=" + display.name(), trace, "LD_DEBUG_OUTPUT=" + (Dir() / "headless").string()});
  EXPECT_TRUE(windowed == headless);
  EXPECT_GT(InkOf(windowed).count, 0);
  const std::string w = loaded("windowed"), h = loaded("headless");
  ASSERT_NE(h.find("libplotwing"), std::string::npos) << "no trace of the loader";
  EXPECT_NE(w.find("libgtk-3"), std::string::npos);
  EXPECT_EQ(h.find("libgtk-3"), std::string::npos);
  EXPECT_EQ(h.find("libgdk-3"), std::string::npos);
  // A drawing from disk needs no network library, a drawing without raster
  // pictures no picture codecs.
  EXPECT_EQ(h.find("libcurl"), std::string::npos);
  EXPECT_EQ(h.find("libGraphicsMagick"), std::string::npos);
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
  const Raster rasters[] = {{"p.png", RAS_OF_PNG, 0},
                            {"p.jpg", RAS_OF_JPEG, 12},
                            {"p.gif", RAS_OF_GIF, 0},
                            {"p.bmp", RAS_OF_BMP, 0},
                            {"p.tif", RAS_OF_TIFF, 0}};
  for (const Raster& r : rasters)
    ASSERT_TRUE(WritePicture(served + "/" + r.name, r.flag, 60, 30, 0x2080C0)) << r.name;
  // Each remote open gets a server of its own: a server ends after a
  // minute, and this test takes longer on a loaded machine.
  const std::string web = "web:";
  // The sheets are counted after the open.
  auto open = [&](const std::string& where, std::string* out = nullptr) {
    const std::string count = "querycount -sheets";
    if (where.rfind(web, 0) != 0)
      return Shot("", {"--run", "openfile -file " + where, "--run", count}, true, out);
    pwtest::LoopbackServer server("http", served);
    EXPECT_GT(server.port(), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server.port()) + "/files/" + where.substr(web.size());
    return Shot("", {"--run", "openfile -file " + url, "--run", count}, true, out);
  };

  // A drawing, and the same drawing from its zip package.
  const Picture plain = open(served + "/drawing.cgm");
  EXPECT_GT(InkOf(plain).count, 0);
  EXPECT_TRUE(open(served + "/package.zip") == plain);
  EXPECT_TRUE(open(web + "drawing.cgm") == plain);
  EXPECT_TRUE(open(web + "package.zip") == plain);
  // Raster pictures fill the window's middle with their colour, under a
  // redline sheet when on disk; a fetched one is a temporary copy and gets
  // none.
  for (const Raster& r : rasters) {
    for (const std::string& where : {served + "/" + r.name, web + r.name}) {
      std::string out;
      Picture p = open(where, &out);
      EXPECT_EQ(out.find("box "), std::string::npos) << where << "\n" << out;
      const bool fetched = where.rfind(web, 0) == 0;
      EXPECT_NE(out.find(fetched ? "reply \"1\\n\"" : "reply \"2\\n\""), std::string::npos)
          << where << "\n"
          << out;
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

// The menu lines of the last pop-up a run printed.
std::vector<std::string> MenuLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("popup ", 0) == 0) lines.clear();
    if (line.rfind("menu ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// A menu command makes the plug-in window the target of the page's later
// commands (it shares their slot): the built-in pop-up's Refresh.
const std::vector<std::string> kTargetThePluginWindow = {"--popup", "31900", "--right-click",
                                                         "10,10"};

// The right-click pop-up of a plug-in window lists the plug-in text's
// items, greyed by their conditions, and a chosen item runs its command.
TEST_F(HostRun, RightClickPopupShowsTheBuiltInItemsAndRunsThem) {
  PW_REQUIRE_CORPUS();
  // A drawing in a folder that cannot be written: no mark-up can be saved.
  const pwtest::CorpusCopy copy(pwtest::CorpusFiles("cgm/ata", ".cgm").at(0), true);
  const std::string& file = copy.path();
  std::string out;
  Picture base = Shot(file, {"--popup", "0", "--right-click", "50,50"}, true, &out);
  std::vector<std::string> lines = MenuLines(out);
  const std::vector<std::string> head = {
      "menu 0 31900 enabled \"&Refresh\"",  "menu 0 separator",
      "menu 0 31901 enabled \"&Fit All\"",  "menu 0 separator",
      "menu 0 31902 enabled \"Zoom &Box\"", "menu 0 31903 enabled \"Zoom &In\"",
      "menu 0 31904 enabled \"Zoom &Out\"", "menu 0 separator"};
  ASSERT_GE(lines.size(), head.size()) << out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  EXPECT_NE(out.find("popup "), std::string::npos);
  // Top-level entries in the plug-in text's order.
  std::vector<std::string> top;
  for (const std::string& l : lines)
    if (l.rfind("menu 0 ", 0) == 0)
      top.push_back(l.substr(l.find('"') == std::string::npos ? 7 : l.find('"')));
  EXPECT_EQ(top.size(), 19u);
  EXPECT_EQ(top.back(), "\"&About\"");
  EXPECT_NE(out.find("menu 0 submenu enabled \"&Redline\""), std::string::npos);
  // Redlining is off there: every redline item is greyed.
  int redline = 0;
  for (const std::string& l : lines) {
    if (l.rfind("menu 1 319", 0) == 0 && l.find("Redline") == std::string::npos) {
      if (l.find("\"Simple &Line\"") != std::string::npos ||
          l.find("\"&Text\"") != std::string::npos) {
        EXPECT_NE(l.find(" grayed "), std::string::npos) << l;
        ++redline;
      }
    }
  }
  EXPECT_EQ(redline, 2);
  // In a folder of the user's own the same items can be chosen.
  {
    const pwtest::CorpusCopy own(file);
    std::string writable;
    Shot(own.path(), {"--popup", "0", "--right-click", "50,50"}, true, &writable);
    int enabled = 0;
    for (const std::string& l : MenuLines(writable))
      if (l.rfind("menu 1 319", 0) == 0 && (l.find("\"Simple &Line\"") != std::string::npos ||
                                            l.find("\"&Text\"") != std::string::npos)) {
        EXPECT_NE(l.find(" enabled "), std::string::npos) << l;
        ++enabled;
      }
    EXPECT_EQ(enabled, 2) << writable;
  }

  // Fit is greyed in an empty window.
  std::string empty;
  Shot("", {"--popup", "0", "--right-click", "50,50"}, true, &empty);
  EXPECT_NE(empty.find("menu 0 31901 grayed \"&Fit All\""), std::string::npos) << empty;

  // "Zoom In" zooms; "Zoom Out" then gives the first picture again.
  Picture in = Shot(file, {"--popup", "31903", "--right-click", "50,50"});
  EXPECT_FALSE(in == base);
  Picture back = Shot(file, {"--popup", "31903", "--right-click", "50,50", "--popup", "31904",
                             "--right-click", "50,50"});
  EXPECT_TRUE(back == base);
}

// Menu commands by id: 31000..31899 belong to script pop-ups, every other id
// is looked up among the window's menu items. A pop-up keeps 100 items with
// ids 31900..31999 and its 100th item runs its own command.
TEST_F(HostRun, MenuIdsRouteToScriptPopupsOrMenuItems) {
  fs::create_directories(dir_ / "runtime");
  std::ofstream men(dir_ / "runtime" / "many.men");
  men << "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"I1\" END END\n";
  std::string popup = "POPUP_MENU";
  for (int i = 1; i <= 150; ++i) {
    std::string n = std::to_string(i);
    men << "MENU_ITEM \"I" << n << "\" LABEL \"item " << n << "\" EXECUTE \"echo run-" << n
        << "-end\" END\n";
    popup += " \"I" + n + "\"";
  }
  men << popup << " END\n";
  men.close();
  std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                   "200x150"};
  args.insert(args.end(), kTargetThePluginWindow.begin(), kTargetThePluginWindow.end());
  for (const char* word :
       {"--run", "openlibrary -menu many.men", "--popup", "0", "--right-click", "10,10", "--menu",
        "30999", "--menu", "31000", "--menu", "31899", "--menu", "31900", "--menu", "31999"})
    args.push_back(word);
  HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string(),
                                "PICTORA_RUNTIME=" + (dir_ / "runtime").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = MenuLines(r.out);
  ASSERT_EQ(lines.size(), 100u) << r.out;
  EXPECT_EQ(lines.front(), "menu 0 31900 enabled \"item 1\"");
  EXPECT_EQ(lines.back(), "menu 0 31999 enabled \"item 100\"");
  EXPECT_EQ(r.out.find(" 32000 "), std::string::npos);
  EXPECT_NE(r.err.find("50 pop-up items left out"), std::string::npos) << r.err;
  // 31900 and 31999 ran their items; 30999, 31000 and 31899 ran none.
  size_t runs = 0;
  for (size_t at = r.err.find("run-"); at != std::string::npos; at = r.err.find("run-", at + 1))
    ++runs;
  EXPECT_EQ(runs, 2u) << r.err;
  EXPECT_NE(r.err.find("run-1-end"), std::string::npos);
  EXPECT_NE(r.err.find("run-100-end"), std::string::npos);
}

// A menu-bar file from the web loads only from an address on the trusted
// list of the registry file; off the list nothing is fetched or run.
TEST_F(HostRun, MenuBarFilesFromTheWebNeedATrustedAddress) {
  fs::create_directories(dir_ / "static");
  std::ofstream(dir_ / "static" / "net.men")
      << "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
         "MENU_ITEM \"A\" LABEL \"net\" EXECUTE \"echo net-menu-ran\" END\nPOPUP_MENU \"A\" END\n";
  pwtest::LoopbackServer server("http", dir_.string());
  ASSERT_GT(server.port(), 0);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/static/";
  auto run = [&](const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    all.push_back("PICTORA=" + (dir_ / "pictora").string());
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x150"};
    args.insert(args.end(), kTargetThePluginWindow.begin(), kTargetThePluginWindow.end());
    for (const std::string& word :
         {std::string("--run"), "openlibrary -menu " + base + "net.men", std::string("--popup"),
          std::string("31900"), std::string("--right-click"), std::string("10,10")})
      args.push_back(word);
    return RunHost(args, all);
  };
  fs::path registry = dir_ / "registry.ini";
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                             "Plugin\\7.0]\nTrustedSources=/nowhere;http://example.invalid/\n";
  HostResult off = run({"PLOTWING_REGISTRY=" + registry.string()});
  EXPECT_EQ(off.status, 0) << off.err;
  // Told apart from a file that is missing: the address is not trusted.
  EXPECT_NE(off.out.find("box \"Menubar Error\" \"Unable to read menubar file. '" + base +
                         "net.men' is not on the trusted list: add its address to TrustedSources "
                         "in the registry file.\""),
            std::string::npos)
      << off.out;
  EXPECT_EQ(off.err.find("net-menu-ran"), std::string::npos);
  std::ifstream log(dir_ / "requests.log");
  std::string requests((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(requests.find("net.men"), std::string::npos) << requests;

  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                             "Plugin\\7.0]\nTrustedSources="
                          << base << "\n";
  HostResult on = run({"PLOTWING_REGISTRY=" + registry.string()});
  EXPECT_EQ(on.status, 0) << on.err;
  EXPECT_NE(on.out.find("menu 0 31900 enabled \"net\""), std::string::npos) << on.out << on.err;
  EXPECT_NE(on.err.find("net-menu-ran"), std::string::npos) << on.err;
}

// The trust of a menu-bar address holds for every hop: a trusted address
// that redirects to an untrusted folder, another host name or another port
// gives the box of a direct request for that address, nothing of the other
// file is fetched or run; a redirect inside the trusted folder is followed.
TEST_F(HostRun, MenuBarRedirectsLeaveNoTrustedFolder) {
  for (const char* folder : {"trusted", "untrusted"}) {
    fs::create_directories(dir_ / "static" / folder);
    std::ofstream(dir_ / "static" / folder / "m.men")
        << "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
           "MENU_ITEM \"A\" LABEL \"net\" EXECUTE \"echo "
        << folder << "-menu-ran\" END\nPOPUP_MENU \"A\" END\n";
  }
  const fs::path otherDir = dir_ / "other";
  fs::create_directories(otherDir / "static" / "trusted");
  fs::copy_file(dir_ / "static" / "untrusted" / "m.men", otherDir / "static" / "trusted" / "m.men");
  pwtest::LoopbackServer server("http", dir_.string());
  pwtest::LoopbackServer other("http", otherDir.string());
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(other.port(), 0);
  const std::string port = std::to_string(server.port());
  const std::string base = "http://127.0.0.1:" + port + "/static/trusted/";
  fs::path registry = dir_ / "registry.ini";
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Pictora Browser Netscape "
                             "Plugin\\7.0]\nTrustedSources="
                          << base << "\n";
  // The test server answers any address whose query names "redirect-to"
  // with a redirect there; the address is quoted as one word.
  auto run = [&](const std::string& target) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "200x150"};
    args.insert(args.end(), kTargetThePluginWindow.begin(), kTargetThePluginWindow.end());
    for (const std::string& word :
         {std::string("--run"), "openlibrary -menu \"" + base + "r.men?redirect-to=" + target + "\"",
          std::string("--popup"), std::string("31900"), std::string("--right-click"),
          std::string("10,10")})
      args.push_back(word);
    return RunHost(args, {"PICTORA=" + (dir_ / "pictora").string(),
                          "PLOTWING_REGISTRY=" + registry.string()});
  };
  for (const std::string& target :
       {std::string("/static/untrusted/m.men"), std::string("/static/trusted/../untrusted/m.men"),
        "http://localhost:" + port + "/static/trusted/m.men",
        "http://127.0.0.1:" + std::to_string(other.port()) + "/static/trusted/m.men"}) {
    SCOPED_TRACE(target);
    HostResult refused = run(target);
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_NE(refused.out.find("box \"Menubar Error\" \"Unable to read menubar file. '"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("was redirected to"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err.find("-menu-ran"), std::string::npos) << refused.err;
  }
  std::ifstream log(dir_ / "requests.log");
  std::string requests((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(requests.find("GET /static/untrusted/"), std::string::npos) << requests;
  EXPECT_FALSE(fs::exists(otherDir / "requests.log"));

  HostResult followed = run("/static/trusted/m.men");
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(followed.err.find("trusted-menu-ran"), std::string::npos) << followed.err;
  EXPECT_EQ(followed.err.find("untrusted-menu-ran"), std::string::npos) << followed.err;
}

// The view through the host, as a page drives it at 1024 x 768: zooming in
// and out gives the fitted picture back exactly, a pan moves it by a
// quarter of the window, fitting after any sequence is the first picture,
// the page sets the view by its values, and a magnifier left open makes a
// second one wait.
class HostView : public HostRun {
 protected:
  void SetUp() override {
    HostRun::SetUp();
    size_ = "1024x768";
  }
  // A run of page commands, each given as one --run.
  Picture Run(const std::string& file, const std::vector<std::string>& commands,
              std::string* out = nullptr) {
    std::vector<std::string> extra;
    for (const std::string& c : commands) {
      extra.push_back("--run");
      extra.push_back(c);
    }
    return Shot(file, extra, true, out);
  }
};

// Columns of `moved` equal those of `base` shifted by dx, over the columns
// both show: the number of pixels that differ.
int ShiftDifference(const Picture& base, const Picture& moved, int dx) {
  int differ = 0;
  for (int y = 0; y < base.height; ++y)
    for (int x = std::max(0, dx); x < base.width + std::min(0, dx); ++x)
      differ += moved.at(x - dx, y) != base.at(x, y);
  return differ;
}

TEST_F(HostView, ZoomPanAndFitOnCorpusDrawings) {
  PW_REQUIRE_CORPUS();
  for (const char* folder : {"cgm/ata", "cgm/clipart", "cgm/dia"}) {
    const std::string file = pwtest::CorpusFiles(folder, ".cgm").at(0);
    SCOPED_TRACE(file);
    const Picture base = Run(file, {});
    ASSERT_EQ(base.width, 1024);
    ASSERT_GT(InkOf(base).count, 0);
    // Each change paints the whole new view: nothing of the old picture
    // stays, so painting it again changes nothing.
    const Picture in = Run(file, {"zoom -in"});
    EXPECT_FALSE(in == base);
    EXPECT_TRUE(in == Run(file, {"zoom -in", "displaywindow"}));
    EXPECT_TRUE(Run(file, {"zoom -in", "zoom -out"}) == base);

    // A pan step moves the scroll bar by a quarter of its range and the
    // view follows it, a quarter of the fitted drawing's width (a little
    // less than the fitted view, which keeps a margin): the picture moves
    // by about 250 pixels, and only the part that came into view is new.
    // Edge pixels may round the other way; the photo of the third drawing
    // is resampled from its visible part, so it is left out.
    const Picture left = Run(file, {"pan -left -increment 0.25"});
    EXPECT_FALSE(left == base);
    EXPECT_TRUE(left == Run(file, {"pan -left -increment 0.25", "displaywindow"}));
    if (std::string(folder) != "cgm/dia") {
      auto nearest = [&](const Picture& moved, int sign) {
        int best = 0;
        for (int dx = 200; dx <= 260; ++dx)
          if (ShiftDifference(base, moved, sign * dx) < ShiftDifference(base, moved, sign * best))
            best = dx;
        return ShiftDifference(base, moved, sign * best);
      };
      EXPECT_LE(nearest(left, 1), 4000);
      EXPECT_LE(nearest(Run(file, {"pan -right -increment 0.25"}), -1), 4000);
    }

    EXPECT_TRUE(Run(file, {"zoom -in", "pan -up", "zoom -in", "pan -right -increment 0.1",
                           "setdisplay -zoomwidth 3", "zoom -fit"}) == base);
  }
}

// setdisplay places the view by the page's values: on a drawing whose left
// half is black, the edge sits where the width and centre put it.
TEST_F(HostView, SetDisplayTakesThePagesValues) {
  const std::string file = (dir_ / "half.cgm").string();
  const char* text =
      "BEGMF \"half\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 1000 750;\nBEGPICBODY;\n"
      "INTSTYLE solid;\nFILLCOLR 1;\nPOLYGON (0,0) (500,0) (500,750) (0,750);\nENDPIC;\nENDMF;\n";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
  // 1000 units across 1024 pixels, centred: the edge at x = 512.
  Picture p = Run(file, {"setdisplay -zoomwidth 1000 -xcenter 500 -ycenter 375"});
  ASSERT_EQ(p.width, 1024);
  EXPECT_EQ(p.at(500, 384), 0x000000u);
  EXPECT_EQ(p.at(524, 384), 0xFFFFFFu);
  // The centre alone moved to x = 250: the edge goes to 512 + 250 * 1.024.
  p = Run(file,
          {"setdisplay -zoomwidth 1000 -xcenter 500 -ycenter 375", "setdisplay -xcenter 250"});
  EXPECT_EQ(p.at(756, 384), 0x000000u);
  EXPECT_EQ(p.at(780, 384), 0xFFFFFFu);
  // Half the width doubles the scale about the same centre.
  p = Run(file, {"setdisplay -zoomwidth 500 -xcenter 500 -ycenter 375"});
  EXPECT_EQ(p.at(500, 384), 0x000000u);
  EXPECT_EQ(p.at(524, 384), 0xFFFFFFu);
  EXPECT_EQ(p.at(10, 384), 0x000000u);
  EXPECT_EQ(p.at(1010, 384), 0xFFFFFFu);
}

TEST_F(HostView, SecondMagnifierIsRefusedWhileTheFirstIsOpen) {
  PW_REQUIRE_CORPUS();
  const std::string file = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  std::string out;
  const Picture shot = Run(file, {"magnify", "magnify"}, &out);
  // The first magnifier is told of as it opens; the second is refused.
  EXPECT_EQ(out,
            "box \"Magnifier\" \"\"\nreply \"\"\nbox \"Magnify\" \"Magnifier in use\"\nreply "
            "\"\"\n");
  // The window itself is unchanged by the magnifier.
  EXPECT_TRUE(shot == Run(file, {}));
}

}  // namespace
