// plotwing used from a script as a command-line tool: name-list replies,
// named lists, range checks, X bitmap and Sun icon pictures, and the words
// that tell a user what went wrong and what to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

class HostCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    drawing_ = (dir_ / "d.cgm").string();
    std::ofstream(drawing_) << "BEGMF \"d\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                               "BEGPIC \"p\";\nBEGPICBODY;\nLINE (0, 0) (10, 10);\nENDPIC;\nENDMF;\n";
    // A frame 16 pixels wide and 8 high, and a 16 x 4 one.
    std::ofstream(dir_ / "c.xbm") << "#define c_width 16\n#define c_height 8\n"
                                     "static unsigned char c_bits[] = {\n"
                                     " 0xff, 0xff, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80,\n"
                                     " 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0xff, 0xff };\n";
    std::ofstream(dir_ / "c.icon") << "/* Format_version=1, Width=16, Height=4, Depth=1, "
                                      "Valid_bits_per_item=16\n */\n\t0xFFFF,0x8001,0x8001,0xFFFF\n";
    // Too wide to be had: the reader refuses it.
    std::ofstream(dir_ / "bad.xbm") << "#define a_width 99999\n#define a_height 4\n"
                                       "static char a_bits[] = {0x1};\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostResult Run(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::string> env = {}) {
    std::vector<std::string> all = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48"};
    all.insert(all.end(), args.begin(), args.end());
    env.push_back("PICTORA=" + (dir_ / "pictora").string());
    return RunHost(all, env, input);
  }

  fs::path dir_;
  std::string drawing_;
};

TEST_F(HostCommandLine, NameListsListsAndRangesAnswerAsTheCommandsSay) {
  const HostResult r = Run({drawing_},
                           "setseparator -separator \", \"\n"
                           "querysheets\n"
                           "definelist -list M -element x -element y -element w\n"
                           "changelist -list M -deleteelement x\n"
                           "querylist -list M\n"
                           "querydisplaycenter\n"
                           "zoom -inc 3\n"
                           "zoom -inc abc\n"
                           "zoom -inc\n"
                           "pan -increment 5 -left\n"
                           "timer -pause 5000\n"
                           "queryzoomincrement\n"
                           "querydisplaycenter\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Every name is followed by the separator, the last one too.
  EXPECT_NE(r.out.find("reply \"p, d.001, \\n\""), std::string::npos) << r.out;
  // The list keeps its order when its first element goes.
  EXPECT_NE(r.out.find("reply \"y\\nw\\n\""), std::string::npos) << r.out;
  // Five refusals, each naming the option as typed and its range; nothing
  // moved.
  for (const char* refused :
       {"Value out of range: -inc must be at least 1.01 and at most 2",
        "Value not a number: -inc must be a number, at least 1.01 and at most 2",
        "Value missing: -inc must be followed by a number, at least 1.01 and at most 2",
        "Value out of range: -increment must be at least 0.01 and at most 1",
        "Value out of range: -pause must be at least 0 and at most 1000"})
    EXPECT_NE(r.out.find("box \"Scalar Error\" \"" + std::string(refused) + "\"\n"),
              std::string::npos)
        << refused << "\n"
        << r.out;
  size_t boxes = 0;
  for (size_t at = 0; (at = r.out.find("box \"Scalar Error\"", at)) != std::string::npos; ++at)
    ++boxes;
  EXPECT_EQ(boxes, 5u) << r.out;
  EXPECT_NE(r.out.find("reply \"2.000000\\n\""), std::string::npos) << r.out;
  std::vector<std::string> centres;
  for (size_t at = 0; (at = r.out.find("reply \"5.0", at)) != std::string::npos; ++at)
    centres.push_back(r.out.substr(at, r.out.find('\n', at) - at));
  ASSERT_EQ(centres.size(), 2u) << r.out;
  EXPECT_EQ(centres[0], centres[1]);
}

TEST_F(HostCommandLine, XBitmapAndSunIconFilesOpenAsPictureSheets) {
  for (const char* name : {"c.xbm", "c.icon"}) {
    SCOPED_TRACE(name);
    const std::string png = (dir_ / (std::string(name) + ".png")).string();
    const HostResult r = Run({"--png", png, (dir_ / name).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    const Picture picture = ReadPng(png);
    ASSERT_GT(picture.width, 0);
    const auto black = std::count(picture.pixels.begin(), picture.pixels.end(), 0u);
    EXPECT_GT(black, 0) << "the picture's frame is drawn";
  }
  // Opened into a window by the command as well.
  const HostResult opened =
      Run({drawing_}, "openfile -file " + (dir_ / "c.xbm").string() + "\nopenfile -file " +
                          (dir_ / "c.icon").string() + "\nquerysheets\n");
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_NE(opened.out.find("c.xbm\\n"), std::string::npos) << opened.out;
  EXPECT_NE(opened.out.find("c.icon\\n"), std::string::npos) << opened.out;

  // A picture that cannot be read says so, by its command and as the
  // document, which then ends the run with status 1.
  const std::string bad = (dir_ / "bad.xbm").string();
  const HostResult command = Run({drawing_}, "openfile -file " + bad + "\n");
  EXPECT_NE(command.out.find("box \"Open File\" \"There was an image read error\""),
            std::string::npos)
      << command.out;
  const HostResult document = Run({bad});
  EXPECT_EQ(document.status, 1) << document.err;
  EXPECT_NE(document.err.find(bad + ": There was an image read error"), std::string::npos)
      << document.err;
}

// Each failure says what happened and what to do, on one line of its own.
TEST_F(HostCommandLine, FailuresSayWhatHappenedAndWhatToDo) {
  const std::string registry = (dir_ / "registry.ini").string();
  std::ofstream(registry) << "[HKEY_CURRENT_USER\\Printers]\nbad=" << (dir_ / "none" / "x.pdf").string()
                          << "\n";
  const std::string missing = (dir_ / "none.ini").string();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> env;
    int status;
    std::string words;  // on standard error, or in a box line
  };
  const Case cases[] = {
      {{dir_.string()}, "", {}, 1, dir_.string() + " is a folder, not a CGM file: name a drawing in it"},
      {{"ftp://127.0.0.1/x.cgm"},
       "",
       {},
       1,
       "ftp://127.0.0.1/x.cgm: the ftp scheme is not supported; give an http, https or file "
       "address, or a path"},
      {{"--menu", "500", drawing_},
       "",
       {},
       0,
       "No menu item of the window's menu bar runs a command of id 500"},
      {{"--size", "16384x16384", drawing_},
       "",
       {},
       2,
       "bad size: 16384x16384 (a window has at most 16384 pixels a side and 134217728 pixels in "
       "all"},
      {{"--printer", "x", drawing_},
       "",
       {"PLOTWING_REGISTRY=" + missing},
       1,
       "no printer x in the registry file " + missing + " (there is no such file)"},
      {{"--printer", "bad", "--run", "print", drawing_},
       "",
       {"PLOTWING_REGISTRY=" + registry},
       0,
       "nothing was printed. The file " + (dir_ / "none" / "x.pdf").string() +
           " cannot be written (No such file or directory)"},
      // Two syntax errors: two lines, each with its place and text.
      {{drawing_},
       "while\nif\n",
       {},
       0,
       "Syntax error at line 1, column 6: while\nSyntax error at line 1, column 3: if\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.input);
    const HostResult r = Run(c.args, c.input, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.find(c.words) != std::string::npos || r.out.find(c.words) != std::string::npos)
        << r.err << r.out;
    EXPECT_EQ(r.err.find("Syntax errorSyntax error"), std::string::npos);
  }
}

// A display that cannot be opened is said in one line, and the run goes on
// without a window; printing without a default printer names the
// registry file and the option that chooses one.
TEST_F(HostCommandLine, WhatIsMissingIsNamed) {
  const std::string png = (dir_ / "out.png").string();
  const HostResult shown =
      RunHost({"--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48", "--png", png, drawing_},
              {"DISPLAY=:4097", "PICTORA=" + (dir_ / "pictora").string()});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.err.find("the display :4097 cannot be opened: running without a window, as "
                           "--headless does"),
            std::string::npos)
      << shown.err;
  EXPECT_TRUE(fs::exists(png));
  const std::string registry = (dir_ / "registry.ini").string();
  std::ofstream(registry) << "[HKEY_CURRENT_USER\\Printers]\n";
  const HostResult printed =
      Run({"--run", "print", drawing_}, "", {"PLOTWING_REGISTRY=" + registry});
  EXPECT_NE(printed.out.find("box \"Printer error\" \"No default printer.  Name printers in the "
                             "registry file " +
                             registry +
                             " under [HKEY_CURRENT_USER\\\\Printers] as NAME=/file.pdf or "
                             "NAME=queue, and choose the default one with plotwing's --printer "
                             "NAME.\""),
            std::string::npos)
      << printed.out;
}

// The structure view comes once at the start, with the drawing's nodes.
TEST_F(HostCommandLine, TheStructureViewIsShownOnceWithTheDrawing) {
  const HostResult r = Run({"--structure-view", drawing_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("structure show\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("structure show", 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("structure show\nnode 0 sheet new 36 \"p\"\n"), std::string::npos) << r.out;
}

}  // namespace
