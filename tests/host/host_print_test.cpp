// plotwing printing and changing preferences end to end: a corpus drawing
// laid out on A4 landscape and printed through the default printer, every
// corpus drawing printed fitted, the page outline shown by a preference,
// and object queries and changes with and without a selection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/corpus.h"
#include "tests/support/pdf_probe.h"

namespace fs = std::filesystem;

namespace {

class PlotwingPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-print-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The registry file naming printers p0, p1... that write dir/N.pdf.
  std::string Registry(int printers) {
    const std::string path = (dir_ / "registry.ini").string();
    std::ofstream file(path);
    file << "[HKEY_CURRENT_USER\\Printers]\n";
    for (int i = 0; i < printers; ++i) file << "p" << i << "=" << Pdf(i) << "\n";
    return path;
  }
  std::string Pdf(int i) const { return (dir_ / (std::to_string(i) + ".pdf")).string(); }

  // A copy of a corpus drawing for a run whose page or preference changes
  // may be saved beside it; the copy lasts as long as the test.
  std::string Own(const std::string& corpusFile) {
    copies_.push_back(std::make_unique<pwtest::CorpusCopy>(corpusFile));
    return copies_.back()->path();
  }

  HostResult Host(std::vector<std::string> args, int printers = 1) {
    args.insert(args.begin(), {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "320x240"});
    return RunHost(
        args, {"PICTORA=" + (dir_ / "pictora").string(), "PLOTWING_REGISTRY=" + Registry(printers)},
        "");
  }

  fs::path dir_;
  std::vector<std::unique_ptr<pwtest::CorpusCopy>> copies_;
};

// Non-white pixels of a render, and their bounding box.
struct Ink {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink InkOf(const pdftest::Image& image) {
  Ink ink;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      if (((p >> 16) & 0xFF) >= 240 && ((p >> 8) & 0xFF) >= 240 && (p & 0xFF) >= 240) continue;
      ++ink.count;
      ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
    }
  return ink;
}

// The ink of a page rendered at 36 dpi lies inside the default margins of
// 25.4 mm (36 pixels), give or take a pixel.
void ExpectInkInsideMargins(const std::string& pdf, const std::string& what) {
  const pdftest::Image image = pdftest::Render(pdf, 36);
  ASSERT_GT(image.width, 0) << what;
  const Ink ink = InkOf(image);
  EXPECT_GT(ink.count, 0) << what << " printed nothing";
  EXPECT_GE(ink.x0, 35) << what;
  EXPECT_GE(ink.y0, 35) << what;
  EXPECT_LE(ink.x1, image.width - 36) << what;
  EXPECT_LE(ink.y1, image.height - 36) << what;
}

TEST_F(PlotwingPrint, CorpusDrawingOnA4LandscapeThroughTheDefaultPrinter) {
  PW_REQUIRE_CORPUS();
  const std::vector<std::string> files = pwtest::CorpusFiles("cgm/clipart", ".cgm");
  ASSERT_FALSE(files.empty());
  const HostResult r =
      Host({"--printer", "p0", "--run", "setpage -size A4 -landscape -fit", "--run", "print",
            "--run", "querypage -orientation -size", Own(files.front())});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("reply \"A4\\nlandscape\\n\""), std::string::npos) << r.out;
  const pdftest::Info info = pdftest::PdfInfo(Pdf(0));
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.width, 842, 1.5);
  EXPECT_NEAR(info.height, 595, 1.5);
  ExpectInkInsideMargins(Pdf(0), files.front());
}

TEST_F(PlotwingPrint, UnknownPrinterIsRefusedWithoutADialog) {
  PW_REQUIRE_CORPUS();
  const std::vector<std::string> files = pwtest::CorpusFiles("cgm/clipart", ".cgm");
  ASSERT_FALSE(files.empty());
  const std::string path = (dir_ / "x.pdf").string();
  const HostResult r = Host({"--printer", "p0", "--run", "print -printer " + path, files.front()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("box \"Printer error\" \"Unable to find printer  " + path + ".\""),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(Pdf(0)));
}

// One host per folder: each drawing replaces the last and prints fitted
// with default margins on its own printer. A page is a 300 dpi raster, so
// the suite prints five drawings spread over the folder (the whole folder
// with PLOTWING_FULL_CORPUS=1); every file's drawing is covered by the
// corpus drawing and host runs.
class PlotwingPrintCorpus : public PlotwingPrint {
 protected:
  static std::vector<std::string> Spread(std::vector<std::string> files) {
    const char* full = std::getenv("PLOTWING_FULL_CORPUS");
    const size_t keep = 5;
    if ((full != nullptr && std::string(full) == "1") || files.size() <= keep) return files;
    std::vector<std::string> some;
    for (size_t i = 0; i < keep; ++i) some.push_back(files[i * (files.size() - 1) / (keep - 1)]);
    return some;
  }
  void FilesPrint(const std::string& folder) {
    const std::vector<std::string> files = Spread(pwtest::CorpusFiles(folder, ".cgm"));
    ASSERT_FALSE(files.empty()) << folder;
    std::vector<std::string> args;
    for (size_t i = 0; i < files.size(); ++i) {
      if (i > 0) args.insert(args.end(), {"--run", "openfile -file " + files[i]});
      args.insert(args.end(), {"--run", "print -printer p" + std::to_string(i)});
    }
    args.push_back(files.front());
    const HostResult r = Host(args, static_cast<int>(files.size()));
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < files.size(); ++i) {
      const pdftest::Info info = pdftest::PdfInfo(Pdf(static_cast<int>(i)));
      EXPECT_EQ(info.pages, 1) << files[i];
      EXPECT_NEAR(info.width, 595, 1.5) << files[i];
      ExpectInkInsideMargins(Pdf(static_cast<int>(i)), files[i]);
    }
  }
};

// One suite per folder, so that they run side by side.
class PlotwingPrintClipart : public PlotwingPrintCorpus {};
class PlotwingPrintS1000d : public PlotwingPrintCorpus {};
class PlotwingPrintOthers : public PlotwingPrintCorpus {};

TEST_F(PlotwingPrintClipart, FilesAcrossTheFolderPrint) {
  PW_REQUIRE_CORPUS();
  FilesPrint("cgm/clipart");
}

TEST_F(PlotwingPrintS1000d, FilesAcrossTheFolderPrint) {
  PW_REQUIRE_CORPUS();
  FilesPrint("cgm/s1000d");
}

TEST_F(PlotwingPrintOthers, FilesAcrossTheFolderPrint) {
  PW_REQUIRE_CORPUS();
  for (const char* folder : {"cgm/plotutils", "cgm/dia", "cgm/ata"}) FilesPrint(folder);
}

// A preference shows the page outline: red select-colour pixels appear with
// -pagevisible and not with -pageinvisible.
TEST_F(PlotwingPrint, PageVisiblePreferenceShowsTheOutline) {
  PW_REQUIRE_CORPUS();
  const std::vector<std::string> files = pwtest::CorpusFiles("cgm/clipart", ".cgm");
  ASSERT_FALSE(files.empty());
  auto redPixels = [&](bool visible) {
    const std::string png = (dir_ / (visible ? "on.png" : "off.png")).string();
    std::vector<std::string> args = {"--run", "setpage -size A4 -fit", "--run", "zoom -page"};
    args.insert(args.end(),
                {"--run", visible ? "changepreference -pagevisible -imagealiasmode black"
                                  : "changepreference -pageinvisible"});
    args.insert(args.end(), {"--run", "querypreference -pagevisible -imagealiasmode", "--png", png,
                             Own(files.front())});
    const HostResult r = Host(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(visible ? "reply \"visible\\nblack\\n\"" : "reply \"invisible\\ngrey\\n\""),
        std::string::npos)
        << r.out;
    const Picture picture = ReadPng(png);
    int red = 0;
    for (uint32_t p : picture.pixels) red += p == 0xFF0000;
    return red;
  };
  EXPECT_EQ(redPixels(false), 0);
  EXPECT_GT(redPixels(true), 200);
}

// Without a selection there is nothing to answer and nothing to change
// (the plug-in window's target sheet is its new redline sheet): the replies
// are empty and the run goes on.
TEST_F(PlotwingPrint, ObjectQueriesWithoutASelection) {
  PW_REQUIRE_CORPUS();
  const std::vector<std::string> files = pwtest::CorpusFiles("cgm/clipart", ".cgm");
  ASSERT_FALSE(files.empty());
  const HostResult r =
      Host({"--run", "queryobject -type -surrounder", "--run", "changeobject -textcolor red",
            "--run", "querypreference -units", Own(files.front())});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("reply \"\"\nreply \"\"\nreply \"world\\n\""), std::string::npos) << r.out;
}

// Objects of the drawing's sheet chosen by a property are the selection the
// object commands read and edit: the query answers the first selected
// object, the change reaches every selected one and shows in the next
// query and in the picture, and then the new colour selects them all while
// the old one selects nothing.
TEST_F(PlotwingPrint, ObjectQueriesAndChangesThroughASelection) {
  PW_REQUIRE_CORPUS();
  // The changed drawing may be saved beside itself: a copy of its own.
  const pwtest::CorpusCopy copy("cgm/clipart/1STPRIZE.CGM");
  const std::string& file = copy.path();
  auto redPixels = [&](bool change) {
    const std::string png = (dir_ / (change ? "changed.png" : "plain.png")).string();
    std::vector<std::string> args = {"--run", "selectproperty -sheet Start -edgecolor black",
                                     "--run", "querycount -selectedobjects",
                                     "--run", "queryobject -type -edgecolor"};
    if (change)
      args.insert(args.end(),
                  {"--run", "changeobject -edgecolor red", "--run", "queryobject -type -edgecolor",
                   "--run", "selectproperty -none", "--run", "selectproperty -edgecolor black",
                   "--run", "querycount -selectedobjects", "--run", "selectproperty -edgecolor red",
                   "--run", "querycount -selectedobjects"});
    args.insert(args.end(), {"--run", "selectproperty -none", "--png", png, file});
    const HostResult r = Host(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("reply \"47\\n\"\nreply \"polyline\\nblack\\n\"\n"), std::string::npos)
        << r.out;
    if (change) {
      EXPECT_NE(r.out.find("reply \"polyline\\nred\\n\"\nreply \"\"\nreply \"\"\n"
                           "reply \"0\\n\"\nreply \"\"\nreply \"47\\n\"\n"),
                std::string::npos)
          << r.out;
    }
    const Picture picture = ReadPng(png);
    int red = 0;
    for (uint32_t p : picture.pixels) red += p == 0xFF0000;
    return red;
  };
  EXPECT_EQ(redPixels(false), 0);
  EXPECT_GT(redPixels(true), 500);
}

}  // namespace

// A default printer must be one the registry file names: any other name
// ends the run at its start, before anything could go to a spooler queue.
TEST_F(PlotwingPrint, ADefaultPrinterTheRegistryDoesNotNameIsRefusedAtStart) {
  const HostResult r = Host({"--printer", "nosuch", "--run", "print"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no printer nosuch in the registry file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("reply"), std::string::npos) << r.out;
}
