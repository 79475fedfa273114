// Small clear-text metafiles, one element or a few, loaded and drawn into a
// headless window of 400 x 400 pixels that shows the VDC extent 0..100 on
// both axes, probed at exact pixels: conic interiors, text alignment,
// default marker type, reversed arcs, bold and oblique faces, and a
// drawing that is saved and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DID/DIDW/didw_hitrgn.h"
#include "geom/hitrgn.h"
#include "loader/cgmx_sheet.h"
#include "loader/cgmx_state.h"
#include "loader/zxk_state.h"
#include "model/ob_kinds.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "tests/DID/draw/ob_draw_fixture.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_file.h"

namespace {

using drawtest::ModelWindow;

constexpr int kSize = 400;            // window pixels; 4 per VDC unit
constexpr uint32_t kRed = 0xFF0000;   // colour index 2 of the built-in table
constexpr uint32_t kBlue = 0x0000FF;  // colour index 4
constexpr uint32_t kWhite = 0xFFFFFF;

std::string Metafile(const std::string& descriptor, const std::string& body) {
  return "BEGMF \"elements\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nVDCTYPE real;\n" +
         descriptor + "BEGPIC \"p\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n" + body +
         "ENDPIC;\nENDMF;\n";
}

// One metafile drawn into the window, the view fitted to its VDC extent.
struct Drawn {
  ModelWindow win;
  OB_Sheet* sheet = nullptr;
  bool loaded = false;

  explicit Drawn(const std::string& text, int size = kSize) : win(size, size) {
    pwtest::TempFile file("/tmp/pw_element_XXXXXX", text.data(), text.size());
    if (!win.ok() || !file.ok()) return;
    sheet = win.AddSheet("elements");
    if (!sheet) return;
    loaded = drawtest::LoadMetafile(file.path(), sheet) && sheet->metafileState;
    if (!loaded) return;
    const float* e = sheet->metafileState->vdcExtent;
    win.View(e[2] - e[0], (e[0] + e[2]) / 2, (e[1] + e[3]) / 2);
    win.Draw();
  }
  // Device pixel of a VDC point (the extent spans the window).
  static int X(double vdc) { return int(vdc * kSize / 100.0 + 0.5); }
  static int Y(double vdc) { return int((100.0 - vdc) * kSize / 100.0 + 0.5); }
  // Ink box {left, top, right, bottom} inside the given pixel box.
  std::vector<int> InkIn(int l, int t, int r, int b) const {
    std::vector<int> box{-1, -1, -1, -1};
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) {
        if (win.At(x, y) == kWhite) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0 || y < box[1]) box[1] = y;
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
    return box;
  }
  OB_Object* First() const {
    return sheet && sheet->objects.head ? OB_ObjectOfLink(sheet->objects.head) : nullptr;
  }
};

// Saved in both encodings and read back, the metafile draws the same
// pixels as it did before it was saved.
void ExpectSameAfterSaving(const std::string& metafile) {
  const std::string saved[2] = {"/tmp/pw_element_saved_" + std::to_string(getpid()) + ".cgm",
                                "/tmp/pw_element_saved_" + std::to_string(getpid()) + "_clear.cgm"};
  std::vector<uint32_t> before;
  {
    Drawn original(metafile);
    ASSERT_TRUE(original.loaded);
    before = original.win.Pixels();
    for (int binary : {1, 0}) {
      CGMX_ExportOptions options{};
      options.profileKind = CGMX_PROFILE_OWN;
      options.version = 4;
      options.binary = binary;
      options.vdcSize = 1;
      options.extentBox = original.sheet->metafileState->vdcExtent;
      ASSERT_EQ(CGMX_SaveSheet(original.sheet, saved[binary ? 0 : 1].c_str(), &options, nullptr,
                               nullptr, nullptr),
                0);
    }
  }
  for (const std::string& path : saved) {
    SCOPED_TRACE(path);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(pwtest::ReadWholeFile(path, bytes));
    std::remove(path.c_str());
    Drawn again(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(again.loaded);
    const std::vector<uint32_t> after = again.win.Pixels();
    ASSERT_EQ(after.size(), before.size());
    size_t differ = 0;
    for (size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
    EXPECT_EQ(differ, 0u);
  }
}

// The metafile as the export writes it in clear text (version 4).
std::string SavedClearText(const std::string& metafile) {
  const std::string path = "/tmp/pw_element_text_" + std::to_string(getpid()) + ".cgm";
  Drawn original(metafile);
  if (!original.loaded) return "";
  CGMX_ExportOptions options{};
  options.profileKind = CGMX_PROFILE_OWN;
  options.version = 4;
  options.binary = 0;
  options.vdcSize = 1;
  options.extentBox = original.sheet->metafileState->vdcExtent;
  if (CGMX_SaveSheet(original.sheet, path.c_str(), &options, nullptr, nullptr, nullptr) != 0)
    return "";
  std::vector<unsigned char> bytes;
  pwtest::ReadWholeFile(path, bytes);
  std::remove(path.c_str());
  return std::string(bytes.begin(), bytes.end());
}

// The colour of the first ink within 2 pixels of x on the centre's row.
uint32_t RimColour(const Drawn& d, int x) {
  for (int at = x - 2; at <= x + 2; ++at)
    if (d.win.At(at, 200) != kWhite) return d.win.At(at, 200);
  return kWhite;
}

// Rows of ink in the column x between the rows top and bottom.
int InkRows(const Drawn& d, int x, int top, int bottom) {
  int rows = 0;
  for (int y = top; y <= bottom; ++y) rows += d.win.At(x, y) != kWhite;
  return rows;
}

// ---- nominal widths ----------------------------------------------------------

TEST(DrawElements, LinesAndEdgesWithoutWidthAreDrawnAtTheNominalWidth) {
  // A line across the middle and the edge of an empty rectangle around it:
  // one pixel wide whatever the VDC extent and the view's size.
  for (int extent : {100, 1000})
    for (int size : {500, 1000}) {
      SCOPED_TRACE(std::to_string(extent) + " units in " + std::to_string(size) + " pixels");
      const std::string e = std::to_string(extent), half = std::to_string(extent / 2),
                        q = std::to_string(extent / 4), q3 = std::to_string(3 * extent / 4);
      Drawn d(
          "BEGMF \"widths\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nVDCTYPE real;\n"
          "BEGPIC \"p\";\nVDCEXT 0 0 " +
              e + " " + e +
              ";\nBEGPICBODY;\nLINECOLR 1;\n"
              "LINE (0, " +
              half + ") (" + e + ", " + half +
              ");\nINTSTYLE empty;\nEDGEVIS on;\n"
              "RECT (" +
              q + ", " + q + ") (" + q3 + ", " + q3 + ");\nENDPIC;\nENDMF;\n",
          size);
      ASSERT_TRUE(d.loaded);
      // Left of the rectangle the line alone; through it the line and the
      // rectangle's top and bottom edges.
      EXPECT_EQ(InkRows(d, size / 8, 0, size - 1), 1);
      EXPECT_EQ(InkRows(d, size / 2, 0, size - 1), 3);
    }
  ExpectSameAfterSaving(Metafile("",
                                 "LINE (0, 50) (100, 50);\nINTSTYLE empty;\nEDGEVIS on;\n"
                                 "RECT (25, 25) (75, 75);\n"));
}

TEST(DrawElements, LineAndEdgeWidthModesAreSavedEachOnItsOwn) {
  // Lines 3 pixels wide (scaled), edges 2 units (8 pixels) wide: saved and
  // read back, each keeps its width.
  const std::string metafile = Metafile(
      "",
      "LINEWIDTH 3;\nLINECOLR 1;\nLINE (0, 50) (100, 50);\nEDGEWIDTHMODE abs;\nEDGEWIDTH 2;\n"
      "EDGEVIS on;\nEDGECOLR 4;\nFILLCOLR 2;\nINTSTYLE solid;\nRECT (10, 10) (40, 40);\n"
      "RECT (60, 60) (90, 90);\n");
  {
    Drawn d(metafile);
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(InkRows(d, 200, 180, 220), 3);
  }
  ExpectSameAfterSaving(metafile);
  const std::string text = SavedClearText(metafile);
  EXPECT_NE(text.find("LINEWIDTHMODE SCALED"), std::string::npos) << text;
  EXPECT_NE(text.find("EDGEWIDTHMODE ABS"), std::string::npos) << text;
}

// ---- hollow interiors ----------------------------------------------------------

TEST(DrawElements, HollowBoundaryIsDrawnInTheFillColourAndTheEdgeOnlyWhenOn) {
  constexpr uint32_t kYellow = 0xFFFF00;  // colour index 7 of the built-in table
  struct Shape {
    const char* name;
    const char* element;
  };
  const Shape shapes[] = {
      {"rectangle", "RECT (30, 30) (70, 70);\n"},
      {"polygon", "POLYGON (30, 30) (70, 30) (70, 70) (30, 70);\n"},
      {"circle", "CIRCLE (50, 50) 20;\n"},
  };
  for (const Shape& shape : shapes)
    for (bool edge : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (edge ? " edge on" : " edge off"));
      const std::string metafile =
          Metafile("", std::string("FILLCOLR 7;\nEDGECOLR 4;\nEDGEWIDTH 8;\nINTSTYLE hollow;\n") +
                           "EDGEVIS " + (edge ? "on" : "off") + ";\n" + shape.element);
      size_t blue = 0, yellow = 0;
      int ink = 0;
      uint32_t colour = kWhite;
      {
        Drawn d(metafile);
        ASSERT_TRUE(d.loaded);
        EXPECT_EQ(d.win.At(200, 200), kWhite);
        for (uint32_t c : d.win.Pixels()) blue += c == kBlue, yellow += c == kYellow;
        // Along the centre's row, right of the centre: the thin boundary in
        // the fill colour, or the edge 8 pixels wide over it.
        for (int x = 201; x < kSize; ++x)
          if (d.win.At(x, 200) != kWhite) ++ink, colour = d.win.At(x, 200);
      }
      if (edge) {
        EXPECT_EQ(colour, kBlue);
        EXPECT_EQ(ink, 8);
        EXPECT_GT(blue, 500u);
      } else {
        EXPECT_EQ(colour, kYellow);
        EXPECT_EQ(ink, 1);
        EXPECT_EQ(blue, 0u);
        EXPECT_GT(yellow, 100u);
      }
      ExpectSameAfterSaving(metafile);
      // A hollow area goes back out as it was read: a fill area, hollow,
      // its edge as the file turned it.
      const std::string text = SavedClearText(metafile);
      EXPECT_NE(text.find("INTSTYLE HOLLOW"), std::string::npos) << text;
      EXPECT_NE(text.find(edge ? "EDGEVIS ON" : "EDGEVIS OFF"), std::string::npos) << text;
      EXPECT_NE(text.find(shape.name == std::string("circle") ? "\nCIRCLE " : "\nPOLYGON "),
                std::string::npos)
          << text;
      EXPECT_EQ(text.find("\nLINE "), std::string::npos) << text;
    }
}

TEST(DrawElements, HollowBoundaryShowsInTheGapsOfADashedEdge) {
  constexpr uint32_t kYellow = 0xFFFF00;
  const std::string metafile =
      Metafile("", "FILLCOLR 7;\nEDGECOLR 4;\nEDGEWIDTH 8;\nEDGETYPE 2;\nINTSTYLE hollow;\n"
                   "EDGEVIS on;\nPOLYGON (30, 30) (70, 30) (70, 70) (30, 70);\n");
  {
    Drawn d(metafile);
    ASSERT_TRUE(d.loaded);
    // Along the top side, away from the corners: every column holds the
    // dashes' blue or, in their gaps, the yellow boundary beneath.
    int dashes = 0, gaps = 0;
    for (int x = Drawn::X(30) + 12; x <= Drawn::X(70) - 12; ++x) {
      bool blue = false, yellow = false;
      for (int y = Drawn::Y(70) - 8; y <= Drawn::Y(70) + 8; ++y)
        blue |= d.win.At(x, y) == kBlue, yellow |= d.win.At(x, y) == kYellow;
      EXPECT_TRUE(blue || yellow) << x;
      dashes += blue;
      gaps += !blue && yellow;
    }
    EXPECT_GT(dashes, 20);
    EXPECT_GT(gaps, 10);
  }
  ExpectSameAfterSaving(metafile);
  const std::string text = SavedClearText(metafile);
  for (const char* said : {"INTSTYLE HOLLOW", "EDGEVIS ON", "\nPOLYGON "})
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
}

// An area that is an outline (an empty interior with its edge on) draws its
// edge alone and is saved as such; a hollow area under a solid edge draws
// the same pixels, its boundary covered by the edge, as the outlines that
// earlier saves wrote hollow draw.
TEST(DrawElements, OutlinesAreSavedEmptyAndDrawAsHollowUnderASolidEdge) {
  const char* shapes[] = {"RECT (30, 30) (70, 70);\n",
                          "POLYGON (30, 30) (70, 30) (70, 70) (30, 70);\n",
                          "CIRCLE (50, 50) 20;\n", "ELLIPSE (50, 50) (80, 50) (50, 70);\n"};
  for (const char* width : {"", "EDGEWIDTH 8;\n"})
    for (const char* shape : shapes) {
      SCOPED_TRACE(std::string(width) + shape);
      auto metafile = [&](const char* style) {
        return Metafile("", std::string("FILLCOLR 7;\nEDGECOLR 4;\n") + width + "INTSTYLE " +
                                style + ";\nEDGEVIS on;\n" + shape);
      };
      std::vector<uint32_t> pixels[2];
      for (int hollow : {0, 1}) {
        Drawn d(metafile(hollow ? "hollow" : "empty"));
        ASSERT_TRUE(d.loaded);
        EXPECT_NE(d.win.At(Drawn::X(50), Drawn::Y(70)), kWhite);
        pixels[hollow] = d.win.Pixels();
      }
      EXPECT_TRUE(pixels[0] == pixels[1]);
      ExpectSameAfterSaving(metafile("empty"));
      const std::string text = SavedClearText(metafile("empty"));
      EXPECT_NE(text.find("INTSTYLE EMPTY"), std::string::npos) << text;
      EXPECT_EQ(text.find("\nLINE "), std::string::npos) << text;
    }
}

// ---- character orientation ------------------------------------------------------

TEST(DrawElements, OrientationVectorLengthsScaleTheCharacterWidth) {
  // Up (0, 97) and base (80, 0): characters 80 / 97 as wide as with unit
  // vectors, as tall; times the expansion factor.
  auto text = [](const char* orientation, const char* expansion) {
    return Metafile("", std::string("CHARHEIGHT 8;\nTEXTCOLR 1;\n") + orientation + expansion +
                            "TEXT (5, 50) final \"MWMWMWMW\";\n");
  };
  auto ink = [](const std::string& metafile) {
    Drawn d(metafile);
    return d.loaded ? d.win.Ink() : std::vector<int>{-1, -1, -1, -1};
  };
  const std::vector<int> u = ink(text("CHARORI 0 1 1 0;\n", "")),
                         r = ink(text("CHARORI 0 97 80 0;\n", "")),
                         b = ink(text("CHARORI 0 97 80 0;\n", "CHAREXPAN 0.5;\n"));
  ASSERT_GE(u[0], 0);
  ASSERT_GE(r[0], 0);
  ASSERT_GE(b[0], 0);
  const double width = u[2] - u[0] + 1;
  EXPECT_NEAR((r[2] - r[0] + 1) / width, 80.0 / 97.0, 0.02);
  EXPECT_NEAR((b[2] - b[0] + 1) / width, 0.5 * 80.0 / 97.0, 0.02);
  EXPECT_EQ(r[3] - r[1], u[3] - u[1]);
  ExpectSameAfterSaving(text("CHARORI 0 97 80 0;\n", ""));
  ExpectSameAfterSaving(text("CHARORI 0 97 80 0;\n", "CHAREXPAN 0.5;\n"));
}

// ---- edge visibility -------------------------------------------------------

TEST(DrawElements, FilledAreasHaveNoEdgeUntilEdgeVisibilityIsOn) {
  // A red interior with a blue edge colour: without EDGEVIS the rim is the
  // interior's own red; with EDGEVIS on it is blue.
  struct Shape {
    const char* name;
    const char* element;
    int rim;  // VDC x where the outline crosses the centre's row on the right
  };
  const Shape shapes[] = {
      {"circle", "CIRCLE (50, 50) 20;\n", 70},
      {"rectangle", "RECT (30, 30) (70, 70);\n", 70},
      {"polygon", "POLYGON (30, 30) (70, 30) (70, 70) (30, 70);\n", 70},
  };
  for (const Shape& shape : shapes)
    for (const char* style : {"solid", "hatch"})
      for (const char* edge : {"", "EDGEVIS off;\n", "EDGEVIS on;\n"}) {
        SCOPED_TRACE(std::string(shape.name) + " " + style + " " + edge);
        Drawn d(Metafile("", std::string("FILLCOLR 2;\nEDGECOLR 4;\nINTSTYLE ") + style +
                                 ";\nHATCHINDEX 1;\n" + edge + shape.element));
        ASSERT_TRUE(d.loaded);
        const bool on = std::string(edge) == "EDGEVIS on;\n";
        size_t blue = 0;
        for (uint32_t c : d.win.Pixels()) blue += c == kBlue;
        if (on) {
          EXPECT_EQ(d.win.At(Drawn::X(shape.rim), 200), kBlue);
          EXPECT_GT(blue, 100u);
        } else {
          EXPECT_EQ(blue, 0u);
        }
      }
  // With the defaults (hollow, no edge) areas keep their outlines, in the
  // fill colour (black), not the edge colour.
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::string(shape.name) + " with the defaults");
    Drawn d(Metafile("", std::string("EDGECOLR 4;\n") + shape.element));
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(RimColour(d, Drawn::X(shape.rim)), 0x000000u);
    EXPECT_EQ(d.win.At(200, 200), kWhite);
  }
  ExpectSameAfterSaving(Metafile("",
                                 "FILLCOLR 2;\nEDGECOLR 4;\nINTSTYLE solid;\n"
                                 "CIRCLE (30, 30) 10;\nRECT (50, 50) (80, 80);\n"
                                 "EDGEVIS on;\nRECT (10, 60) (30, 80);\n"));
  // A sheet made in the viewer keeps its own edge in its default bundle.
  Drawn d(Metafile("", "INTSTYLE solid;\nCIRCLE (50, 50) 20;\n"));
  ASSERT_TRUE(d.loaded);
  EXPECT_EQ(OB_SheetDefaultsOf(d.sheet)->fill.edgeVisibility, 1);
  OB_Sheet* own = d.win.AddSheet("own");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(OB_SheetDefaultsOf(own)->fill.edgeVisibility, 1);
}

// ---- cell arrays -----------------------------------------------------------

TEST(DrawElements, AxisAlignedCellArraysDrawInEveryCornerOrder) {
  // Three cells by two, colours 1..6 of the built-in table row by row: the
  // first row runs from P towards R, the rows from R towards Q.
  const uint32_t colours[6] = {0x000000, kRed, 0x00FF00, kBlue, 0x00FFFF, 0xFF00FF};
  struct Corners {
    const char* name;
    double p[2], q[2], r[2];
  };
  const Corners cases[] = {
      {"first row at the top", {10, 60}, {60, 10}, {60, 60}},
      {"first row at the bottom", {10, 10}, {60, 60}, {60, 10}},
      {"first row from the right", {60, 60}, {10, 10}, {10, 60}},
      {"first row at the bottom from the right", {60, 10}, {10, 60}, {10, 10}},
      {"rotated a quarter turn", {10, 10}, {60, 60}, {10, 60}},
  };
  for (const Corners& c : cases) {
    SCOPED_TRACE(c.name);
    char element[160];
    std::snprintf(element, sizeof element,
                  "CELLARRAY (%g, %g) (%g, %g) (%g, %g) 3 2 8 1 2 3 4 5 6;\n", c.p[0], c.p[1],
                  c.q[0], c.q[1], c.r[0], c.r[1]);
    const std::string metafile = Metafile("", element);
    {
      Drawn d(metafile);
      ASSERT_TRUE(d.loaded);
      const std::vector<uint32_t> pixels = d.win.Pixels();
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
          double at[2];
          for (int k = 0; k < 2; ++k)
            at[k] = c.p[k] + (i + 0.5) / 3 * (c.r[k] - c.p[k]) + (j + 0.5) / 2 * (c.q[k] - c.r[k]);
          EXPECT_EQ(pixels[size_t(Drawn::Y(at[1])) * kSize + Drawn::X(at[0])], colours[j * 3 + i]);
        }
    }
    ExpectSameAfterSaving(metafile);
  }
  // More columns than a parallelogram is split into, first row at the
  // bottom: red on the left half, blue on the right, in both rows.
  std::string cells = "CELLARRAY (10, 10) (60, 60) (60, 10) 3000 2 8";
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3000; ++i) cells += i < 1500 ? " 2" : " 4";
  Drawn wide(Metafile("", cells + ";\n"));
  ASSERT_TRUE(wide.loaded);
  for (int y : {Drawn::Y(20), Drawn::Y(50)}) {
    EXPECT_EQ(wide.win.At(Drawn::X(20), y), kRed);
    EXPECT_EQ(wide.win.At(Drawn::X(50), y), kBlue);
  }
}

// ---- conics ----------------------------------------------------------------

TEST(DrawElements, FullConicsAreFilledByTheirInteriorStyle) {
  struct Shape {
    const char* name;
    const char* element;
    int rim;  // VDC x where the curve crosses the centre's row on the right
  };
  const Shape shapes[] = {
      {"circle", "CIRCLE (50, 50) 20;\n", 70},
      {"ellipse", "ELLIPSE (50, 50) (75, 50) (50, 65);\n", 75},
      {"closed elliptical arc", "ELLIPARCCLOSE (50, 50) (75, 50) (50, 65) (1, 0) (1, 0) chord;\n",
       75},
      {"closed arc by centre", "ARCCTRCLOSE (50, 50) (0, 1) (0, 2) 20 chord;\n", 70},
  };
  struct Style {
    const char* intstyle;
    uint32_t centre;
  };
  // A hollow interior keeps its outline without a visible edge, in its
  // fill colour, as a polygon does; an empty one draws nothing.
  const Style styles[] = {{"solid", kRed}, {"hollow", kWhite}, {"empty", kWhite}};
  for (const Shape& shape : shapes)
    for (const Style& style : styles)
      for (int edge : {0, 1}) {
        SCOPED_TRACE(std::string(shape.name) + " " + style.intstyle + (edge ? " edge" : ""));
        Drawn d(Metafile("", std::string("FILLCOLR 2;\nEDGECOLR 4;\nEDGEWIDTH 2;\nINTSTYLE ") +
                                 style.intstyle + ";\nEDGEVIS " + (edge ? "on" : "off") + ";\n" +
                                 shape.element));
        ASSERT_TRUE(d.loaded);
        EXPECT_EQ(d.win.At(200, 200), style.centre);
        // The rim right of the centre: the edge colour with the edge on,
        // else the fill colour of a hollow or solid interior, else nothing
        // at all.
        const uint32_t rim = d.win.At(Drawn::X(shape.rim) - 1, 200);
        const bool hollow = std::string(style.intstyle) == "hollow";
        if (edge)
          EXPECT_EQ(rim, kBlue);
        else if (hollow)
          EXPECT_EQ(RimColour(d, Drawn::X(shape.rim)), kRed);
        else if (style.centre == kRed)
          EXPECT_EQ(rim, kRed);
        else
          EXPECT_EQ(d.win.Ink()[0], -1);
      }
}

TEST(DrawElements, FullConicsKeepTheirClosedStateForPicking) {
  // A pick box at the centre of the solid circle hits it; the same box at
  // the centre of an open full-turn arc does not.
  for (const char* element : {"CIRCLE (50, 50) 20;\n", "ARCCTR (50, 50) (0, 1) (0, 2) 20;\n"}) {
    SCOPED_TRACE(element);
    Drawn d(Metafile("", std::string("FILLCOLR 2;\nINTSTYLE solid;\n") + element));
    ASSERT_TRUE(d.loaded);
    HITRGN_InstallGdiBackend();
    OB_InstallHitRegionServices();
    OB_Object* o = d.First();
    ASSERT_NE(o, nullptr);
    float t[6];
    ASSERT_EQ(OB_GetSheetDeviceTransform(d.win.window(), d.sheet, t), 0);
    const OB_Point c = o->record.arc.geometry.centre;
    const float r = 0.02f * o->record.arc.geometry.radius1;
    const float sheetBox[4] = {c.x - r, c.y - r, c.x + r, c.y + r};
    float device[4];
    for (int k = 0; k < 4; k += 2) {
      device[k] = t[0] * sheetBox[k] + t[2] * sheetBox[k + 1] + t[4];
      device[k + 1] = t[1] * sheetBox[k] + t[3] * sheetBox[k + 1] + t[5];
    }
    const bool circle = element[0] == 'C';
    EXPECT_EQ(OB_HitTestObject(o, t, device, sheetBox, 1, 0, nullptr), circle ? 1 : 0);
    HITRGN_ClearOpTable();
  }
}

// ---- texts -------------------------------------------------------------------

TEST(DrawElements, TextAlignmentPlacesTheInkOnItsSideOfTheAnchor) {
  // "HX" of height 10 (40 pixels) at (50, 50): no descender, so the ink
  // box is the box the alignment places.
  const char* horizontal[] = {"left", "ctr", "right"};
  const char* vertical[] = {"top", "cap", "half", "base", "bottom"};
  const int a = 200;  // the anchor's pixel on both axes
  for (const char* element :
       {"TEXT (50, 50) final \"HX\";\n", "RESTRTEXT 20 10 (50, 50) final \"HX\";\n"}) {
    for (const char* h : horizontal)
      for (const char* v : vertical) {
        SCOPED_TRACE(std::string(element) + h + " " + v);
        Drawn d(Metafile("", std::string("CHARHEIGHT 10;\nTEXTCOLR 1;\nTEXTALIGN ") + h + " " + v +
                                 " 0.0 0.0;\n" + element));
        ASSERT_TRUE(d.loaded);
        const std::vector<int> ink = d.InkIn(0, 0, kSize - 1, kSize - 1);
        ASSERT_GE(ink[0], 0);
        const std::string hs = h, vs = v;
        const int slack = 10;  // side bearings, a quarter of the height
        if (hs == "left") {
          EXPECT_GE(ink[0], a - 2);
          EXPECT_LE(ink[0], a + slack);
        } else if (hs == "right") {
          EXPECT_LE(ink[2], a + 2);
          EXPECT_GE(ink[2], a - slack);
        } else {
          EXPECT_NEAR((ink[0] + ink[2]) / 2.0, a, 3.0);
        }
        // Top and bottom are the face's lines, beyond the capitals' top and
        // the baseline.
        if (vs == "cap") {
          EXPECT_GE(ink[1], a - 2);
          EXPECT_LE(ink[1], a + 2);
        } else if (vs == "top") {
          EXPECT_GT(ink[1], a + 2);
        } else if (vs == "half") {
          EXPECT_NEAR((ink[1] + ink[3]) / 2.0, a, 2.5);
        } else if (vs == "base") {
          EXPECT_LE(ink[3], a + 2);
          EXPECT_GE(ink[3], a - 2);
        } else {
          EXPECT_LT(ink[3], a - 2);
        }
      }
  }
}

TEST(DrawElements, TopAndBottomAlignTheFacesLinesNotCapAndBase) {
  // "Hg" of height 10 (40 pixels) with each vertical alignment at y = 50:
  // the capital's top and the descender's bottom measured.
  struct Ink {
    int top = -1, bottom = -1;
  };
  std::map<std::string, Ink> ink;
  const char* vertical[] = {"top", "cap", "half", "base", "bottom"};
  std::string side;
  for (const char* v : vertical) {
    const std::string body = std::string("CHARHEIGHT 10;\nTEXTCOLR 1;\nTEXTALIGN left ") + v +
                             " 0.0 0.0;\nTEXT (20, 50) final \"Hg\";\n";
    side += body;
    Drawn d(Metafile("", body));
    ASSERT_TRUE(d.loaded);
    const std::vector<int> box = d.InkIn(0, 0, kSize - 1, kSize - 1);
    ASSERT_GE(box[0], 0);
    ink[v] = Ink{box[1], box[3]};
  }
  const int a = 200;  // the anchor's row
  const int h = 40;   // the capital's height in pixels
  // Cap and base are where they were: the capital's top, the baseline.
  EXPECT_NEAR(ink["cap"].top, a, 2);
  EXPECT_NEAR(ink["half"].top + h / 2, a, 3);
  const int descender = ink["base"].bottom - a;
  EXPECT_GT(descender, h / 8);
  // Top lies higher than the capitals: the text goes down by the face's
  // ascent beyond them, a tenth of the height at least, and no ink reaches
  // above the anchor.
  EXPECT_GT(ink["top"].top - ink["cap"].top, h / 10);
  EXPECT_GE(ink["top"].top, a);
  // Bottom lies below the baseline: the text goes up by the face's descent,
  // which holds the descender.
  EXPECT_GT(ink["base"].bottom - ink["bottom"].bottom, h / 10);
  EXPECT_LE(ink["bottom"].bottom, a + 2);
  EXPECT_GE(ink["bottom"].bottom, a - h / 4);
  // Side by side in one drawing, saved and read back.
  std::string spread;
  for (int i = 0; i < 5; ++i) {
    const std::string x = std::to_string(5 + 19 * i);
    std::string one = std::string("TEXTALIGN left ") + vertical[i] + " 0.0 0.0;\nTEXT (" + x +
                      ", 50) final \"Hg\";\n";
    spread += one;
  }
  ExpectSameAfterSaving(Metafile("", "CHARHEIGHT 10;\nTEXTCOLR 1;\n" + spread));
}

// ---- markers -----------------------------------------------------------------

TEST(DrawElements, MarkersWithoutMarkerTypeAreAsterisks) {
  struct Case {
    const char* type;  // MARKER TYPE element, or none
    bool diagonal;     // ink on the diagonal away from the centre
    bool across;       // ink on the horizontal away from the centre
  };
  const Case cases[] = {{"", true, true},
                        {"MARKERTYPE 1;\n", false, false},
                        {"MARKERTYPE 2;\n", false, true},
                        {"MARKERTYPE 3;\n", true, true},
                        {"MARKERTYPE 5;\n", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type[0] ? c.type : "no MARKERTYPE");
    // The frame gives the sheet a size that markers scale with.
    Drawn d(
        Metafile("", std::string("MARKERCOLR 1;\nMARKERSIZE 10;\n") + c.type +
                         "MARKER (50, 50);\nLINE (0, 0) (100, 0) (100, 100) (0, 100) (0, 0);\n"));
    ASSERT_TRUE(d.loaded);
    const std::vector<int> ink = d.InkIn(150, 150, 250, 250);
    ASSERT_GE(ink[0], 0);
    const int reach = std::max(200 - ink[0], ink[2] - 200);
    if (c.across || c.diagonal)
      EXPECT_GE(reach, 6);
    else
      EXPECT_LE(reach, 3);
    const std::vector<int> diagonal = d.InkIn(200 + 4, 200 - 5, 200 + 5, 200 - 4);
    EXPECT_EQ(diagonal[0] >= 0, c.diagonal);
  }
  // A sheet made in the viewer keeps the dot in its default bundle.
  Drawn d(Metafile("", "MARKER (50, 50);\n"));
  ASSERT_TRUE(d.loaded);
  OB_Sheet* own = d.win.AddSheet("own");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(OB_SheetDefaultsOf(own)->marker.markerType, 1);
}

TEST(DrawElements, MarkersWithoutMarkerSizeScaleWithTheSheetAndTheView) {
  // Without MARKER SIZE a marker is of the scaled size 1: its half length is
  // half of a hundredth of the sheet's larger side on the device. The line
  // far outside the page gives the sheet a side of about 300 units.
  const std::string metafile = Metafile("",
                                        "MARKERCOLR 1;\nMARKERTYPE 2;\nLINECOLR 1;\n"
                                        "LINE (-100, -100) (200, -100) (200, 200);\n"
                                        "MARKER (25, 25) (50, 50) (75, 75);\n");
  for (int size : {400, 500, 800}) {
    SCOPED_TRACE(size);
    Drawn d(metafile, size);
    ASSERT_TRUE(d.loaded);
    const float* e = d.sheet->extent;
    const double side = std::max(e[2] - e[0], e[3] - e[1]);
    ASSERT_GE(side, 300.0);
    const int half = int(0.5 * side / 100.0 * size / 100.0);
    for (double at : {25.0, 50.0, 75.0}) {
      SCOPED_TRACE(at);
      const int x = int(at * size / 100.0 + 0.5), y = int((100.0 - at) * size / 100.0 + 0.5);
      const std::vector<int> ink = d.InkIn(x - 30, y - 30, x + 30, y + 30);
      ASSERT_GE(ink[0], 0);
      EXPECT_NEAR(ink[2] - ink[0] + 1, 2 * half, 1);
      EXPECT_NEAR(ink[3] - ink[1] + 1, 2 * half, 1);
    }
  }
  ExpectSameAfterSaving(metafile);
}

// ---- defined line types -----------------------------------------------------------

// Runs of ink and of paper along the row y from x0 to x1, the first run
// being ink.
std::vector<int> RunsAlong(const Drawn& d, int y, int x0, int x1) {
  std::vector<int> runs;
  bool ink = true;
  int length = 0;
  int x = x0;
  while (x <= x1 && d.win.At(x, y) == kWhite) ++x;
  for (; x <= x1; ++x) {
    const bool here = d.win.At(x, y) != kWhite;
    if (here != ink) {
      runs.push_back(length);
      ink = here;
      length = 0;
    }
    ++length;
  }
  if (length > 0) runs.push_back(length);
  return runs;
}

TEST(DrawElements, DefinedLineAndEdgeTypesDrawTheirDashes) {
  // Type -1: a cycle of 10 units (40 pixels), a dash of 3 parts and a gap
  // of 1: dashes of 30 pixels, gaps of 10. Type -2 is not defined and draws
  // solid.
  const std::string metafile =
      "BEGMF \"dashes\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nVDCTYPE real;\n"
      "BEGPIC \"p\";\nVDCEXT 0 0 100 100;\nLINEWIDTHMODE abs;\nEDGEWIDTHMODE abs;\n"
      "LINEEDGETYPEDEF -1 10 3 1;\nBEGPICBODY;\nLINECOLR 1;\nLINETYPE -1;\n"
      "LINE (0, 75) (100, 75);\nLINETYPE -2;\nLINE (0, 60) (100, 60);\n"
      "EDGECOLR 1;\nEDGEVIS on;\nEDGETYPE -1;\nINTSTYLE empty;\nRECT (0, 10) (100, 40);\n"
      "ENDPIC;\nENDMF;\n";
  {
    Drawn d(metafile);
    ASSERT_TRUE(d.loaded);
    for (int y : {Drawn::Y(75), Drawn::Y(40)}) {
      SCOPED_TRACE(y);
      const std::vector<int> runs = RunsAlong(d, y, 2, kSize - 3);
      ASSERT_GE(runs.size(), 15u);
      // The inner runs: whole dashes and gaps.
      for (size_t i = 1; i + 1 < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(runs[i], i % 2 == 0 ? 30 : 10, 1);
      }
    }
    const std::vector<int> solid = RunsAlong(d, Drawn::Y(60), 2, kSize - 3);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_GE(solid[0], kSize - 6);
  }
  ExpectSameAfterSaving(metafile);
}

// ---- reversed arcs -------------------------------------------------------------

// The window's pixels after drawing the metafile (one window at a time: each
// has its own application record); empty when it does not load.
std::vector<uint32_t> PixelsOf(const std::string& metafile) {
  Drawn d(metafile);
  return d.loaded ? d.win.Pixels() : std::vector<uint32_t>();
}

bool InkAt(const std::vector<uint32_t>& p, int x, int y) {
  return x >= 0 && y >= 0 && x < kSize && y < kSize && p[size_t(y) * kSize + x] != kWhite;
}

size_t InkCount(const std::vector<uint32_t>& p) {
  size_t n = 0;
  for (uint32_t c : p) n += c != kWhite;
  return n;
}

// Every ink pixel of `a`, mirrored about the row `row`, lies within a pixel
// of ink of `b`.
bool MirroredWithin(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int row) {
  if (InkCount(a) == 0) return false;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (!InkAt(a, x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = InkAt(b, x + dx, 2 * row - y + dy);
      if (!near) return false;
    }
  return true;
}

bool InkInBox(const std::vector<uint32_t>& p, int l, int t, int r, int b) {
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x)
      if (InkAt(p, x, y)) return true;
  return false;
}

TEST(DrawElements, ReversedArcRunsClockwise) {
  // Clockwise from east to south is the counter-clockwise arc from east to
  // north mirrored about the centre's row.
  const std::vector<uint32_t> forward =
      PixelsOf(Metafile("", "LINECOLR 1;\nARCCTR (50, 50) (1, 0) (0, 1) 30;\n"));
  const std::vector<uint32_t> reversed =
      PixelsOf(Metafile("", "LINECOLR 1;\nARCCTRREV (50, 50) (1, 0) (0, -1) 30;\n"));
  ASSERT_FALSE(forward.empty());
  ASSERT_FALSE(reversed.empty());
  EXPECT_TRUE(MirroredWithin(forward, reversed, 200));
  EXPECT_TRUE(MirroredWithin(reversed, forward, 200));
  // South of the centre there is ink; north and west, where the same
  // vectors counter-clockwise would run, there is none.
  EXPECT_TRUE(InkInBox(reversed, 195, Drawn::Y(20) - 2, 205, Drawn::Y(20) + 2));
  EXPECT_FALSE(InkInBox(reversed, 195, Drawn::Y(80) - 2, 205, Drawn::Y(80) + 2));
  EXPECT_FALSE(InkInBox(reversed, Drawn::X(20) - 2, 195, Drawn::X(20) + 2, 205));
}

// ---- faces ---------------------------------------------------------------------

TEST(DrawElements, BoldAndObliqueNamesDrawTheirFaces) {
  const std::string fonts =
      "FONTLIST \"Helvetica\" \"Helvetica-Bold\" \"Helvetica-Oblique\" \"Courier\" "
      "\"Courier-Bold\" \"Courier-Oblique\" \"Times-Roman\" \"Times-Bold\" \"Times-Italic\";\n";
  auto draw = [&](int index) {
    return PixelsOf(Metafile(fonts, "CHARHEIGHT 8;\nTEXTCOLR 1;\nTEXTFONTINDEX " +
                                        std::to_string(index) +
                                        ";\nTEXT (5, 50) final \"Hamburgefonts\";\n"));
  };
  for (int family = 0; family < 3; ++family) {
    SCOPED_TRACE(family);
    const std::vector<uint32_t> regular = draw(3 * family + 1), bold = draw(3 * family + 2),
                                slanted = draw(3 * family + 3);
    ASSERT_FALSE(regular.empty() || bold.empty() || slanted.empty());
    const size_t plain = InkCount(regular);
    ASSERT_GT(plain, 500u);
    // Bold strokes cover more of the page.
    EXPECT_GT(double(InkCount(bold)), 1.15 * double(plain));
    // Oblique or italic glyphs lie elsewhere than the upright ones.
    size_t differ = 0;
    for (size_t i = 0; i < regular.size(); ++i)
      differ += (regular[i] != kWhite) != (slanted[i] != kWhite);
    EXPECT_GT(double(differ), 0.3 * double(plain));
  }
}

// ---- save and read back ----------------------------------------------------------

TEST(DrawElements, SavedAndReloadedDrawingDrawsTheSamePixels) {
  ExpectSameAfterSaving(Metafile(
      "",
      "FILLCOLR 2;\nINTSTYLE solid;\nCIRCLE (25, 75) 10;\nELLIPSE (75, 75) (90, 75) (75, 82);\n"
      "EDGEVIS on;\nEDGECOLR 4;\nINTSTYLE hollow;\nCIRCLE (25, 25) 8;\nLINECOLR 1;\n"
      "ARCCTRREV (75, 25) (1, 0) (0, 1) 12;\nCHARHEIGHT 5;\nTEXTCOLR 1;\n"
      "TEXTALIGN ctr half 0.0 0.0;\nTEXT (50, 50) final \"Centre\";\n"
      "TEXTALIGN right top 0.0 0.0;\nRESTRTEXT 30 5 (95, 45) final \"Right\";\n"
      "LINE (0, 0) (100, 0) (100, 100) (0, 100) (0, 0);\n"));
}

}  // namespace

TEST(DrawElements, AFullTurnPieKeepsItsRadiusLine) {
  // A pie whose start and end vectors point the same way is the whole circle
  // with its radius to the start point; a full-turn chord closes on itself
  // and has no line inside. Red interior, blue edge.
  struct Case {
    const char* element;
    double lineX, lineY;  // a VDC point halfway along the radius, if any
    bool line;
  };
  const Case cases[] = {
      {"ARCCTRCLOSE (50, 50) (0, 1) (0, 2) 20 pie;\n", 50, 60, true},
      {"ARCCTRCLOSE (50, 50) (1, 0) (2, 0) 20 pie;\n", 60, 50, true},
      {"ELLIPARCCLOSE (50, 50) (75, 50) (50, 65) (-1, 0) (-1, 0) pie;\n", 37.5, 50, true},
      {"ARCCTRCLOSE (50, 50) (0, 1) (0, 2) 20 chord;\n", 50, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const std::string metafile = Metafile(
        "", std::string("FILLCOLR 2;\nEDGECOLR 4;\nINTSTYLE solid;\nEDGEVIS on;\n") + c.element);
    {
      Drawn d(metafile);
      ASSERT_TRUE(d.loaded);
      bool blue = false;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          blue = blue || d.win.At(Drawn::X(c.lineX) + dx, Drawn::Y(c.lineY) + dy) == kBlue;
      EXPECT_EQ(blue, c.line);
      // The other way from the centre there is only interior.
      EXPECT_EQ(d.win.At(Drawn::X(100 - c.lineX), Drawn::Y(100 - c.lineY)), kRed);
    }
    ExpectSameAfterSaving(metafile);
  }
}
