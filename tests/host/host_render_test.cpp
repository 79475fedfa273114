// Small drawings shown through plotwing as a user sees them: lines without a
// width at the nominal width, hollow areas outlined in their fill colour, a
// solid area on one line as a line, texts as wide as their orientation
// vectors say, print-area saves (a callout with its arrow head and halos;
// scaled markers beside a callout) that, opened again, show what the
// window showed, version-1 saves of texts that show group properties,
// symbols sized height first and turned with the picture, and a pan of a
// zoomed view that moves with the scroll bar. Each drawing is also saved in binary and in clear text and
// opened again, to the same pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

constexpr uint32_t kBlack = 0x000000;

// A picture of the VDC extent 0..extent, framed by a green line along the
// extent so that the drawing's extent (and the view that shows it) is the
// same whatever the body holds, before saving and after.
std::string Metafile(const std::string& body, int extent = 100) {
  const std::string e = std::to_string(extent);
  return "BEGMF \"render\";\nMFVERSION 4;\nMFELEMLIST \"DRAWINGPLUS\";\nVDCTYPE real;\n"
         "BEGPIC \"p\";\nVDCEXT 0 0 " +
         e + " " + e + ";\nBEGPICBODY;\nLINECOLR 3;\nLINE (0, 0) (" + e + ", 0) (" + e + ", " + e +
         ") (0, " + e + ") (0, 0);\n" + body + "ENDPIC;\nENDMF;\n";
}

class HostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-render-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // The window's picture of the drawing after the commands, in a window of
  // size x size pixels; each run has a settings folder of its own.
  Picture Show(const std::string& drawing, int size,
               const std::vector<std::string>& commands = {}) {
    const std::string png = (dir_ / ("shot" + std::to_string(++runs_) + ".png")).string();
    const fs::path settings = dir_ / ("pictora" + std::to_string(runs_));
    fs::create_directory(settings);
    if (!symbols_.empty()) fs::create_directory(settings / "symbol");
    for (const auto& [name, text] : symbols_) std::ofstream(settings / "symbol" / name) << text;
    std::vector<std::string> args = {"--headless",
                                     "--plugin",
                                     PW_PLUGIN_LIBRARY,
                                     "--size",
                                     std::to_string(size) + "x" + std::to_string(size),
                                     "--png",
                                     png};
    for (const std::string& c : commands) args.insert(args.end(), {"--run", c});
    args.push_back(drawing);
    const HostResult r = RunHost(args, {"PICTORA=" + settings.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadPng(png);
  }
  // The drawing saved through savesinglecgm (with `how` added) in binary
  // and in clear text: the two paths.
  std::vector<std::string> Save(const std::string& drawing, int size, const std::string& how,
                                const std::vector<std::string>& before = {}) {
    std::vector<std::string> saved;
    for (const char* encoding : {"binary", "cleartext"}) {
      const std::string out =
          (dir_ / ("saved" + std::to_string(runs_ + 1) + "_" + encoding + ".cgm")).string();
      std::vector<std::string> commands = before;
      commands.push_back(std::string("changepreference -") + encoding);
      commands.push_back("savesinglecgm " + how + " -as " + out);
      Show(drawing, size, commands);
      EXPECT_TRUE(fs::exists(out)) << out;
      saved.push_back(out);
    }
    return saved;
  }
  void ExpectSameAfterSaving(const std::string& drawing, int size) {
    const Picture before = Show(drawing, size);
    for (const std::string& saved : Save(drawing, size, "")) {
      SCOPED_TRACE(saved);
      const Picture after = Show(saved, size);
      EXPECT_TRUE(after == before);
    }
  }

  fs::path dir_;
  int runs_ = 0;
  // Symbol libraries (name, metafile) each run finds in its symbol folder.
  std::vector<std::pair<std::string, std::string>> symbols_;
};

// Rows of the colour in the column x.
int Rows(const Picture& p, int x, uint32_t colour) {
  int rows = 0;
  for (int y = 0; y < p.height; ++y) rows += p.at(x, y) == colour;
  return rows;
}

// {left, top, right, bottom} of the pixels of one colour, -1 without any.
std::vector<int> ColourBox(const Picture& p, uint32_t colour) {
  std::vector<int> box{-1, -1, -1, -1};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y) != colour) continue;
      if (box[0] < 0 || x < box[0]) box[0] = x;
      if (box[1] < 0 || y < box[1]) box[1] = y;
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  return box;
}

// The same for the black ink.
std::vector<int> InkBox(const Picture& p) {
  return ColourBox(p, kBlack);
}

}  // namespace

// A symbol is as high and as wide as SYMBOL SIZE says, height first, also
// after the drawing was saved and opened again; and in a picture whose y
// axis runs down, a symbol given the orientation (0, 1) (1, 0) turns with
// the picture as a polygon of the same shape does.
TEST_F(HostRender, SymbolsTakeTheirSizeHeightFirstAndTurnWithThePicture) {
  constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
  // A square whose upper half is red and lower half blue.
  symbols_ = {{"halves.cgm",
               "BEGMF \"lib\";\nMFVERSION 1;\nVDCTYPE real;\nBEGPIC \"s\";\nVDCEXT 0 0 10 10;\n"
               "BEGPICBODY;\nINTSTYLE solid;\nFILLCOLR 4;\nRECT (0, 0) (10, 5);\nFILLCOLR 2;\n"
               "RECT (0, 5) (10, 10);\nENDPIC;\nENDMF;\n"}};
  auto drawing = [&](const std::string& name, const std::string& extent, const std::string& body) {
    return Write(name,
                 "BEGMF \"d\";\nMFVERSION 4;\nVDCTYPE real;\nSYMBOLLIBLIST \"halves.cgm\";\n"
                 "BEGPIC \"p\";\nVDCEXT " +
                     extent +
                     ";\nBEGPICBODY;\nLINECOLR 3;\nLINE (0, 0) (1000, 0) (1000, 1000) "
                     "(0, 1000) (0, 0);\nSYMBOLLIBINDEX 1;\n" +
                     body + "ENDPIC;\nENDMF;\n");
  };
  const std::string wide =
      drawing("wide.cgm", "0 0 1000 1000", "SYMBOLSIZE BOTH 100.0 400.0;\nSYMBOL 1 (500, 500);\n");
  const Picture p = Show(wide, 400);
  const std::vector<int> red = ColourBox(p, kRed), blue = ColourBox(p, kBlue);
  ASSERT_GE(red[0], 0);
  ASSERT_GE(blue[0], 0);
  const int width = std::max(red[2], blue[2]) - std::min(red[0], blue[0]) + 1;
  const int height = std::max(red[3], blue[3]) - std::min(red[1], blue[1]) + 1;
  EXPECT_NEAR(double(width) / height, 4.0, 0.2) << width << " x " << height;
  EXPECT_LT(red[3], blue[1]);  // upright: red above blue
  ExpectSameAfterSaving(wide, 400);

  // The picture's y axis runs down: the polygon pair and the symbol both
  // show red below blue.
  const std::string down =
      drawing("down.cgm", "0 1000 1000 0",
              "INTSTYLE solid;\nFILLCOLR 4;\nRECT (600, 500) (800, 600);\nFILLCOLR 2;\n"
              "RECT (600, 600) (800, 700);\nSYMBOLSIZE BOTH 200.0 200.0;\n"
              "SYMBOLORI 0 1 1 0;\nSYMBOL 1 (200, 500);\n");
  const Picture d = Show(down, 400);
  auto below = [&](int x0, int x1) {
    Picture half = d;
    for (int y = 0; y < half.height; ++y)
      for (int x = 0; x < half.width; ++x)
        if (x < x0 || x >= x1) half.pixels[size_t(y) * half.width + x] = kWhite;
    const std::vector<int> r = ColourBox(half, kRed), b = ColourBox(half, kBlue);
    return r[0] >= 0 && b[0] >= 0 && r[1] > b[3];
  };
  EXPECT_TRUE(below(200, 400));  // the polygons, right of the middle
  EXPECT_TRUE(below(0, 200));    // the symbol, left of it
}

// A pan step of a zoomed view moves the scroll bar by that part of its
// range, and the view with it: a tenth of the fitted drawing's width, not a
// tenth of the (four times narrower) view.
TEST_F(HostRender, PanningAZoomedViewMovesWithTheScrollBar) {
  const std::string drawing =
      Write("pan.cgm", Metafile("LINECOLR 1;\nLINE (10, 10) (90, 90);\n", 1000));
  const fs::path settings = dir_ / "pictora-pan";
  fs::create_directory(settings);
  const HostResult r =
      RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "400x400", "--run",
               "queryzoombox", "--run", "zoom -in", "--run", "zoom -in", "--run", "queryzoombox",
               "--run", "pan -left -increment 0.1", "--run", "queryzoombox", drawing},
              {"PICTORA=" + settings.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<double>> boxes;
  for (size_t at = 0; (at = r.out.find("reply \"", at)) != std::string::npos; at += 7) {
    std::istringstream words(r.out.substr(at + 7, r.out.find('"', at + 7) - at - 7));
    std::vector<double> box(4);
    if (words >> box[0] >> box[1] >> box[2] >> box[3]) boxes.push_back(box);
  }
  ASSERT_EQ(boxes.size(), 3u) << r.out;
  const double fitted = boxes[0][2] - boxes[0][0], zoomed = boxes[1][2] - boxes[1][0];
  ASSERT_LT(zoomed, fitted / 2);
  const double moved = ((boxes[2][0] + boxes[2][2]) - (boxes[1][0] + boxes[1][2])) / 2;
  EXPECT_NEAR(std::fabs(moved), 0.1 * fitted, 0.02 * fitted) << moved;
  EXPECT_NEAR(boxes[2][2] - boxes[2][0], zoomed, 1e-3 * zoomed);
}

TEST_F(HostRender, LinesWithoutWidthAreOnePixelAtEveryExtentAndViewSize) {
  for (int extent : {100, 1000})
    for (int size : {500, 1000}) {
      SCOPED_TRACE(std::to_string(extent) + " units in " + std::to_string(size) + " pixels");
      const std::string half = std::to_string(extent / 2), e = std::to_string(extent);
      const std::string drawing = Write(
          "line" + e + ".cgm",
          Metafile("LINECOLR 1;\nLINE (0, " + half + ") (" + e + ", " + half + ");\n", extent));
      const Picture p = Show(drawing, size);
      ASSERT_EQ(p.width, size);
      EXPECT_EQ(Rows(p, size / 2, kBlack), 1);
      if (extent == 100 && size == 500) ExpectSameAfterSaving(drawing, size);
    }
}

TEST_F(HostRender, HollowAreaIsOutlinedInItsFillColourAndItsEdgeOnlyWhenOn) {
  constexpr uint32_t kYellow = 0xFFFF00, kBlue = 0x0000FF;
  // The edge off, on, and on with dashes.
  const char* const edges[] = {"EDGEVIS off;\n", "EDGEVIS on;\n", "EDGEVIS on;\nEDGETYPE 2;\n"};
  for (int edge = 0; edge < 3; ++edge) {
    SCOPED_TRACE(edges[edge]);
    const std::string drawing =
        Write("hollow" + std::to_string(edge) + ".cgm",
              Metafile(std::string("FILLCOLR 7;\nEDGECOLR 4;\nEDGEWIDTH 8;\nINTSTYLE hollow;\n") +
                       edges[edge] + "POLYGON (20, 20) (80, 20) (80, 80) (20, 80);\n"));
    const Picture p = Show(drawing, 500);
    size_t blue = 0, yellow = 0;
    for (uint32_t c : p.pixels) blue += c == kBlue, yellow += c == kYellow;
    EXPECT_EQ(p.at(250, 250), kWhite);
    if (edge == 0) {
      // The top and bottom sides cross the middle column one pixel thick.
      EXPECT_EQ(blue, 0u);
      EXPECT_EQ(Rows(p, 250, kYellow), 2);
      EXPECT_GT(yellow, 800u);
    } else if (edge == 1) {
      // The solid edge covers the boundary.
      EXPECT_GT(blue, 4000u);
      EXPECT_EQ(yellow, 0u);
    } else {
      // The boundary shows in the dashes' gaps.
      EXPECT_GT(blue, 2000u);
      EXPECT_GT(yellow, 100u);
    }
    ExpectSameAfterSaving(drawing, 500);
  }
}

TEST_F(HostRender, SolidAreaOnOneLineWithoutAnEdgeShowsAsALine) {
  constexpr uint32_t kRed = 0xFF0000;
  const std::string drawing =
      Write("flat.cgm", Metafile("FILLCOLR 2;\nINTSTYLE solid;\nEDGEVIS off;\n"
                                 "POLYGON (20, 50) (80, 50) (50, 50);\n"));
  const Picture p = Show(drawing, 500);
  EXPECT_EQ(Rows(p, 250, kRed), 1);
  EXPECT_GT(std::count(p.pixels.begin(), p.pixels.end(), kRed), 250);
  ExpectSameAfterSaving(drawing, 500);
}

TEST_F(HostRender, AFullTurnPieShowsItsRadiusAndKeepsItWhenSaved) {
  // Start and end vectors pointing up: the whole disc, with the radius from
  // the centre up to the start in the edge colour; below the centre only
  // the interior.
  constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
  const std::string drawing =
      Write("pie.cgm", Metafile("FILLCOLR 2;\nEDGECOLR 4;\nINTSTYLE solid;\nEDGEVIS on;\n"
                                "ARCCTRCLOSE (50, 50) (0, 1) (0, 2) 25 pie;\n"));
  const Picture p = Show(drawing, 400);
  ASSERT_EQ(p.width, 400);
  // The centre is at (200, 200), the rim 100 pixels away.
  int above = 0, below = 0;
  for (int y = 0; y < p.height; ++y) {
    if (p.at(200, y) != kBlue) continue;
    if (y < 200) ++above;
    if (y > 201) ++below;
  }
  EXPECT_GT(above, 90);
  EXPECT_LE(below, 2);  // the rim
  EXPECT_EQ(p.at(200, 250), kRed);
  ExpectSameAfterSaving(drawing, 400);
}

TEST_F(HostRender, TextWidthFollowsItsOrientationVectors) {
  auto drawing = [&](const char* name, const char* orientation) {
    return Write(name, Metafile(std::string("CHARHEIGHT 8;\nTEXTCOLR 1;\n") + orientation +
                                "TEXT (5, 50) final \"MWMWMWMW\";\n"));
  };
  const std::string unit = drawing("unit.cgm", "CHARORI 0 1 1 0;\n");
  const std::string ratio = drawing("ratio.cgm", "CHARORI 0 97 80 0;\n");
  const std::vector<int> u = InkBox(Show(unit, 600)), r = InkBox(Show(ratio, 600));
  ASSERT_GE(u[0], 0);
  ASSERT_GE(r[0], 0);
  EXPECT_NEAR(double(r[2] - r[0] + 1) / (u[2] - u[0] + 1), 80.0 / 97.0, 0.02);
  EXPECT_EQ(r[3] - r[1], u[3] - u[1]);
  ExpectSameAfterSaving(ratio, 600);
}

TEST_F(HostRender, PrintAreaSaveOfACalloutKeepsItsArrowHeadAndHalos) {
  // A callout whose leader and text lie over a red block: the halos cut
  // white bands into the block around them, and the arrow head sits at the
  // leader's first point.
  const std::string drawing = Write(
      "callout.cgm",
      Metafile("FILLCOLR 2;\nINTSTYLE solid;\nRECT (10, 10) (90, 90);\nLINECOLR 1;\nTEXTCOLR 1;\n"
               "CHARHEIGHT 5;\nBEGAPS \"c1\" \"Callout\" STLIST;\nBEGAPSBODY;\n"
               "LINE (30, 30) (60, 70);\nTEXT (60, 70) final \"Label\";\nENDAPS;\n"));
  const std::vector<std::string> decorations = {"changepreference -halos -arrows"};
  const Picture screen = Show(drawing, 400, decorations);
  const Picture plain = Show(drawing, 400, {"changepreference -nohalos -noarrows"});
  ASSERT_EQ(screen.width, 400);
  ASSERT_FALSE(screen == plain);  // the decorations show
  for (const std::string& saved : Save(drawing, 400, "-print", decorations)) {
    SCOPED_TRACE(saved);
    // Opened again without decorations of its own, it shows what the
    // window showed.
    const Picture again = Show(saved, 400, {"changepreference -nohalos -noarrows"});
    ASSERT_EQ(again.width, screen.width);
    size_t differ = 0;
    for (size_t i = 0; i < screen.pixels.size(); ++i) differ += screen.pixels[i] != again.pixels[i];
    EXPECT_EQ(differ, 0u);
  }
}

TEST_F(HostRender, VersionOneSavesShowTheValuesOfPropertyReferences) {
  // A text and a callout of a grobject show its screen tip. A version-1
  // metafile carries no group properties: saved in version 1, or as the
  // print area (always version 1), the file holds the value in place of
  // each reference and opens showing what the window showed.
  const std::string drawing = Write(
      "tags.cgm",
      Metafile("LINECOLR 1;\nTEXTCOLR 1;\nCHARHEIGHT 6;\nBEGAPS \"tag\" \"grobject\" STLIST;\n"
               "APSATTR \"screentip\" \"14 1 'Rate12'\";\nBEGAPSBODY;\n"
               "TEXT (10, 80) final \"val <screentip> end\";\n"
               "BEGAPS \"c1\" \"Callout\" STLIST;\nBEGAPSBODY;\nLINE (20, 20) (50, 50);\n"
               "TEXT (50, 50) final \"see <screentip>\";\nENDAPS;\nENDAPS;\n"));
  // A version-1 callout is its leader and its text: no arrow head is drawn
  // on either side.
  const std::vector<std::string> plain = {"changepreference -noarrows"};
  const Picture screen = Show(drawing, 400, plain);
  ASSERT_EQ(screen.width, 400);
  std::vector<std::string> saves =
      Save(drawing, 400, "", {plain[0], "changepreference -version 1"});
  for (const std::string& saved : Save(drawing, 400, "-print", plain)) saves.push_back(saved);
  for (const std::string& saved : saves) {
    SCOPED_TRACE(saved);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(pwtest::ReadWholeFile(saved, bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("val Rate12 end"), std::string::npos);
    EXPECT_NE(text.find("see Rate12"), std::string::npos);
    EXPECT_EQ(text.find("<screentip>"), std::string::npos);
    EXPECT_TRUE(Show(saved, 400, plain) == screen);
  }
}

TEST_F(HostRender, PrintAreaSaveWithACalloutKeepsScaledMarkerSizes) {
  // Markers of every type at sizes relative to the drawing's extent, and a
  // callout added beside them whose text reaches far past the drawing: the
  // saved picture, read back as one sheet whose extent holds the callout,
  // draws the markers as the window did, in the same view.
  const std::string drawing = Write(
      "markers.cgm",
      Metafile("MARKERSIZEMODE scaled;\nMARKERCOLR 1;\nMARKERTYPE 1;\nMARKER (10, 10);\n"
               "MARKERTYPE 2;\nMARKERSIZE 1;\nMARKER (20, 20);\nMARKERSIZE 3;\nMARKER (20, 40);\n"
               "MARKERTYPE 3;\nMARKER (40, 60);\nMARKERTYPE 4;\nMARKER (60, 20);\n"
               "MARKERSIZE 6;\nMARKER (80, 60);\nMARKERTYPE 5;\nMARKER (25, 80);\n"));
  const std::string view = "zoom -xy 0 0 -xy 100 100";
  const std::vector<std::string> callout = {view, "addcallout -text Note -xy 30 40 -xy 50 50"};
  const Picture screen = Show(drawing, 400, callout);
  ASSERT_EQ(screen.width, 400);
  ASSERT_GT(std::count(screen.pixels.begin(), screen.pixels.end(), kBlack), 150);
  for (const std::string& saved : Save(drawing, 400, "-print", callout)) {
    SCOPED_TRACE(saved);
    const Picture again = Show(saved, 400, {view});
    ASSERT_EQ(again.width, screen.width);
    size_t differ = 0;
    for (size_t i = 0; i < screen.pixels.size(); ++i) differ += screen.pixels[i] != again.pixels[i];
    EXPECT_EQ(differ, 0u);
  }
}
