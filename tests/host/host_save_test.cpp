// plotwing saving and answering queries as a page drives it: a corpus
// drawing is opened, asked about, saved as one metafile with
// savesinglecgm -as, and the saved file, opened again, gives the same
// answers; a 32-bit clear-text save opens as the binary save does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

class HostSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The reply lines of a headless run of the document with the commands;
  // with a picture path, the window's picture is saved there at the end.
  std::vector<std::string> Replies(const std::string& document,
                                   const std::vector<std::string>& commands,
                                   const std::string& picture = "") {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "320x240"};
    for (const std::string& c : commands) {
      args.push_back("--run");
      args.push_back(c);
    }
    if (!picture.empty()) {
      args.push_back("--png");
      args.push_back(picture);
    }
    args.push_back(document);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> replies;
    size_t from = 0;
    for (size_t at; (at = r.out.find('\n', from)) != std::string::npos; from = at + 1) {
      const std::string line = r.out.substr(from, at - from);
      if (line.rfind("reply ", 0) == 0) replies.push_back(line.substr(6));
    }
    return replies;
  }

  fs::path dir_;
};

TEST_F(HostSave, SavedDrawingReopensWithTheSameAnswers) {
  PW_REQUIRE_CORPUS();
  for (const char* folder : {"cgm/dia", "cgm/clipart"}) {
    const pwtest::CorpusCopy copy(pwtest::CorpusFiles(folder, ".cgm").at(0));
    const std::string& file = copy.path();
    SCOPED_TRACE(file);
    const std::string out =
        (dir_ / (std::string("saved") + std::to_string(file.size()) + ".cgm")).string();
    const std::vector<std::string> first =
        Replies(file, {"querycount -sheets", "querypixelwidth", "querysheets"});
    ASSERT_EQ(first.size(), 3u);
    // The drawing and the plug-in window's new redline sheet.
    EXPECT_EQ(first[0], "\"2\\n\"");
    EXPECT_EQ(first[1], "\"320\\n\"");
    // The sheet's name, as the page reads it, for the per-sheet query.
    std::string name = first[2].substr(1, first[2].find("\\n") - 1);
    const std::vector<std::string> saved =
        Replies(file, {"querysheet -sheet " + name + " -modified -filename",
                       "savesinglecgm -as " + out, "querycount -sheets"});
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].rfind("\"False\\n", 0), 0u) << saved[0];
    EXPECT_EQ(saved[2], "\"2\\n\"");
    ASSERT_TRUE(fs::exists(out));
    // The single metafile holds both sheets; reopened they come with a new
    // redline sheet of their own.
    const std::vector<std::string> again = Replies(out, {"querycount -sheets", "querypixelwidth"});
    EXPECT_EQ(again, (std::vector<std::string>{"\"3\\n\"", "\"320\\n\""}));
  }
}

// Saved with 32-bit VDC, a drawing's scale factor is far below what the
// clear text's digits after the point hold; the clear-text save keeps its
// significant digits and opens with the same display width and the same
// picture as the binary save.
TEST_F(HostSave, ThirtyTwoBitClearTextSaveReadsBackAsTheBinarySave) {
  const std::string drawing = (dir_ / "plan.cgm").string();
  std::ofstream(drawing) << "BEGMF \"plan\";\nMFVERSION 1;\nBEGPIC \"plan\";\n"
                            "VDCEXT (0,0) (1360,1000);\nBEGPICBODY;\n"
                            "LINE (0,0) (1360,1000) (0,1000) (1360,0);\nCIRCLE (680,500) 300;\n"
                            "RECT (100,100) (300,250);\nENDPIC;\nENDMF;\n";
  const std::string shown = (dir_ / "original.png").string();
  const std::vector<std::string> original = Replies(drawing, {"querydisplaywidth"}, shown);
  ASSERT_EQ(original.size(), 1u);
  std::vector<std::string> widths;
  std::vector<Picture> pictures;
  for (const char* encoding : {"-binary", "-cleartext"}) {
    SCOPED_TRACE(encoding);
    const std::string out = (dir_ / (std::string("plan") + encoding + ".cgm")).string();
    Replies(drawing, {std::string("changepreference -precision 32 ") + encoding,
                      "savesinglecgm -as " + out});
    const std::string picture = (dir_ / (std::string("plan") + encoding + ".png")).string();
    const std::vector<std::string> again = Replies(out, {"querydisplaywidth"}, picture);
    ASSERT_EQ(again.size(), 1u);
    widths.push_back(again[0]);
    pictures.push_back(ReadPng(picture));
    ASSERT_GT(pictures.back().width, 0);
  }
  EXPECT_EQ(widths[0], original[0]);
  EXPECT_EQ(widths[1], widths[0]);
  EXPECT_TRUE(pictures[0] == ReadPng(shown));
  EXPECT_TRUE(pictures[1] == pictures[0]);
}

// A drawing holding a text longer than a binary metafile string can hold:
// the binary save is refused whole, the box and standard error say why with
// the length and the limit, and nothing is left at the target or beside
// it; the clear-text save carries the text whole.
TEST_F(HostSave, OverlongTextBinarySaveSaysWhyItIsRefused) {
  const std::string text(40000, 'x');
  const std::string drawing = (dir_ / "long.cgm").string();
  std::ofstream(drawing) << "BEGMF \"long\";\nMFVERSION 1;\nBEGPIC \"long\";\n"
                            "VDCEXT (0,0) (1000,1000);\nBEGPICBODY;\nLINE (0,0) (1000,1000);\n"
                            "TEXT (10,10) final \""
                         << text << "\";\nENDPIC;\nENDMF;\n";
  const std::string binary = (dir_ / "binary.cgm").string();
  const std::string clear = (dir_ / "clear.cgm").string();
  const HostResult r = RunHost(
      {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "320x240", "--run",
       "changepreference -binary", "--run", "savewindow -file " + binary + " -type singlecgm",
       "--run", "changepreference -cleartext", "--run",
       "savewindow -file " + clear + " -type singlecgm", drawing},
      {"PICTORA=" + (dir_ / "pictora").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cause =
      "string of 40,000 characters is longer than the 32,704 a metafile string can hold";
  EXPECT_NE(r.out.find("box \"Save Graphics As Single CGM\" \"Error saving graphics into " +
                       binary + ".\\nA " + cause + ".\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("could not be written: a " + cause + "; " + binary + " is not saved"),
            std::string::npos)
      << r.err;
  // One box: the clear-text save succeeds.
  EXPECT_EQ(r.out.find("box "), r.out.rfind("box "));
  std::vector<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"clear.cgm", "long.cgm", "pictora"}));
  std::ifstream in(clear);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find('"' + text + '"'), std::string::npos);
}

}  // namespace
