// Styled font names drawn through plotwing: a drawing's bold texts show
// heavier strokes and its oblique and italic texts lean, against the
// regular face of the same family, with whatever faces the machine has.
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

// The ink of one text line: its pixel count and how far its top leans to
// the right of its bottom (mean x of the top quarter's ink minus that of
// the bottom quarter's), in pixels.
struct LineInk {
  int count = 0;
  double lean = 0;
  int top = 0, bottom = 0;
};

// Text lines are bands of rows with ink, separated by blank rows.
std::vector<LineInk> Lines(const Picture& p) {
  std::vector<LineInk> lines;
  auto inked = [&](int y) {
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != 0xFFFFFF) return true;
    return false;
  };
  for (int y = 0; y < p.height;) {
    if (!inked(y)) {
      ++y;
      continue;
    }
    LineInk line;
    line.top = y;
    while (y < p.height && inked(y)) ++y;
    line.bottom = y - 1;
    const int quarter = std::max(1, (line.bottom - line.top + 1) / 4);
    double sum[2] = {0, 0};
    int n[2] = {0, 0};
    for (int row = line.top; row <= line.bottom; ++row)
      for (int x = 0; x < p.width; ++x) {
        if (p.at(x, row) == 0xFFFFFF) continue;
        ++line.count;
        if (row < line.top + quarter) sum[0] += x, ++n[0];
        if (row > line.bottom - quarter) sum[1] += x, ++n[1];
      }
    if (n[0] && n[1]) line.lean = sum[0] / n[0] - sum[1] / n[1];
    lines.push_back(line);
  }
  return lines;
}

TEST(HostFaces, BoldAndSlantedNamesDrawTheirFaces) {
  char pattern[] = "/tmp/pw-host-faces-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const char* const families[][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
  };
  // Every name on a line of its own, from the top down; capitals of upright
  // stems only, so that the ink of an upright line stands straight.
  std::string fonts = "FONTLIST", body;
  int index = 0;
  for (const auto& family : families)
    for (const char* name : family) {
      fonts += std::string(" \"") + name + "\"";
      ++index;
      body += "TEXTFONTINDEX " + std::to_string(index) + ";\nTEXT (5, " +
              std::to_string(120 - 10 * index) + ") final \"HIHIHIH\";\n";
    }
  const fs::path drawing = dir / "faces.cgm";
  std::ofstream(drawing) << "BEGMF \"faces\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                            "VDCTYPE real;\n"
                         << fonts
                         << ";\nBEGPIC \"p\";\nVDCEXT 0 0 120 120;\nBEGPICBODY;\n"
                            "CHARHEIGHT 6;\nTEXTCOLR 1;\n"
                         << body << "ENDPIC;\nENDMF;\n";
  const std::string png = (dir / "faces.png").string();
  const HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "900x900",
                                "--png", png, drawing.string()},
                               {"PICTORA=" + (dir / "pictora").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<LineInk> lines = Lines(ReadPng(png));
  fs::remove_all(dir);
  ASSERT_EQ(lines.size(), 12u);
  for (int f = 0; f < 3; ++f) {
    const LineInk* line = &lines[4 * f];
    const LineInk &regular = line[0], &bold = line[1], &slanted = line[2], &both = line[3];
    const double height = regular.bottom - regular.top + 1;
    SCOPED_TRACE(families[f][0]);
    ASSERT_GT(regular.count, 1000);
    // Bold strokes cover more of the page.
    EXPECT_GT(bold.count, 1.15 * regular.count);
    EXPECT_GT(both.count, 1.15 * slanted.count);
    // Oblique and italic lines lean to the right; the regular and bold ones
    // do not.
    EXPECT_GT(slanted.lean - regular.lean, 0.06 * height);
    EXPECT_GT(both.lean - bold.lean, 0.06 * height);
    EXPECT_LT(std::abs(bold.lean - regular.lean), 0.04 * height);
  }
}

// The installed faces are looked for only when a text needs one: a drawing
// without text (its font list read, a face chosen) is drawn and saved as a
// picture without starting fontconfig.
// Its start is seen through a configuration file that does not exist, which
// fontconfig reports on standard error when it starts; the same drawing
// with a text shows that the report comes.
TEST(HostFaces, FontsStartOnlyForDrawingsWithText) {
  char pattern[] = "/tmp/pw-host-lazy-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const std::string shapes =
      "LINECOLR 1;\nLINE (10, 10) (110, 110);\nFILLCOLR 1;\nINTSTYLE solid;\n"
      "POLYGON (20, 20) (60, 20) (40, 60);\nRECT (70, 70) (100, 100);\n";
  const struct {
    const char* name;
    std::string body;
    bool fontsStart;
  } cases[] = {
      {"shapes", shapes, false},
      {"a face chosen, no text", "TEXTFONTINDEX 2;\nCHARHEIGHT 6;\n" + shapes, false},
      {"a text", shapes + "CHARHEIGHT 6;\nTEXT (5, 5) final \"HI\";\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path drawing = dir / "drawing.cgm";
    std::ofstream(drawing) << "BEGMF \"lazy\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                              "VDCTYPE real;\nFONTLIST \"Helvetica\" \"Courier\";\n"
                              "BEGPIC \"p\";\nVDCEXT 0 0 120 120;\nBEGPICBODY;\n"
                           << c.body << "ENDPIC;\nENDMF;\n";
    const std::string png = (dir / "drawing.png").string();
    const HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "200x200",
                                  "--png", png, drawing.string()},
                                 {"PICTORA=" + (dir / "pictora").string(),
                                  "FONTCONFIG_FILE=" + (dir / "no-such-fonts.conf").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Fontconfig") != std::string::npos, c.fontsStart) << r.err;
    // The picture is drawn either way.
    const Picture picture = ReadPng(png);
    ASSERT_GT(picture.width, 0);
    EXPECT_GT(std::count(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u) +
                  std::count(picture.pixels.begin(), picture.pixels.end(), 0u),
              200);
  }
  fs::remove_all(dir);
}

}  // namespace
