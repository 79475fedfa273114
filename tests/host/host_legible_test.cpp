// Small things drawn legibly through plotwing: every spelling of a font
// name draws its face, small letters keep their stems as FreeType's hinted
// monochrome rendering of the face draws them, and markers at their nominal
// size keep their shapes. Each fixture is also saved by plotwing in binary
// and in clear text, and both files read back to the same pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/font_files.h"
#include "tests/support/freetype_reference.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A clear-text drawing of one picture: the font list (may be empty) and the
// body's elements.
std::string Drawing(const std::string& fonts, const std::string& body) {
  return "BEGMF \"legible\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nVDCTYPE real;\n" +
         (fonts.empty() ? "" : "FONTLIST " + fonts + ";\n") +
         "BEGPIC \"p\";\nVDCEXT 0 0 200 150;\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

// A frame around the drawing's whole extent, so that the view fits the same
// area whatever lies inside.
const char* const kFrame = "LINECOLR 1;\nLINE (0, 0) (200, 0) (200, 150) (0, 150) (0, 0);\n";

// Pixels as (x, y) pairs, moved so that their box starts at (0, 0).
using Pixels = std::set<std::pair<int, int>>;

Pixels Trimmed(const Pixels& in) {
  int x0 = 1 << 30, y0 = 1 << 30;
  for (auto [x, y] : in) x0 = std::min(x0, x), y0 = std::min(y0, y);
  Pixels out;
  for (auto [x, y] : in) out.insert({x - x0, y - y0});
  return out;
}

// Rows of '#' and '.', top row first, for failure messages and expected
// shapes.
std::string Rows(const Pixels& trimmed) {
  int w = 0, h = 0;
  for (auto [x, y] : trimmed) w = std::max(w, x + 1), h = std::max(h, y + 1);
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out += trimmed.count({x, y}) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The ink of the picture's rows y0..y1 and columns x0..x1, split into the
// groups of inked columns that blank columns separate, left to right.
std::vector<Pixels> InkGroups(const Picture& p, int x0, int x1, int y0, int y1) {
  std::vector<Pixels> groups;
  bool open = false;
  for (int x = x0; x <= x1; ++x) {
    Pixels column;
    for (int y = y0; y <= y1; ++y)
      if (p.at(x, y) != kWhite) column.insert({x, y});
    if (column.empty()) {
      open = false;
      continue;
    }
    if (!open) groups.emplace_back();
    groups.back().insert(column.begin(), column.end());
    open = true;
  }
  return groups;
}

class HostLegible : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-legible-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  HostResult Run(const std::string& drawing, const std::string& size,
                 const std::vector<std::string>& commands, const std::string& png = "") {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", size};
    if (!png.empty()) args.insert(args.end(), {"--png", (dir_ / png).string()});
    for (const std::string& c : commands) args.insert(args.end(), {"--run", c});
    args.push_back(drawing);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }

  Picture Draw(const std::string& drawing, const std::string& size) {
    const std::string png = "shot" + std::to_string(shots_++) + ".png";
    Run(drawing, size, {}, png);
    return ReadPng((dir_ / png).string());
  }

  // The drawing, and what plotwing saves of it in binary and in clear text
  // read back, draw the same picture; it is returned.
  Picture DrawAndReadBack(const std::string& drawing, const std::string& size) {
    const Picture drawn = Draw(drawing, size);
    EXPECT_GT(drawn.width, 0);
    for (const char* encoding : {"binary", "cleartext"}) {
      SCOPED_TRACE(encoding);
      const std::string saved = (dir_ / (std::string(encoding) + ".cgm")).string();
      Run(drawing, size,
          {std::string("changepreference -") + encoding, "savesinglecgm -as " + saved});
      EXPECT_TRUE(fs::exists(saved)) << saved;
      std::ifstream in(saved, std::ios::binary);
      std::string start(16, '\0');
      in.read(start.data(), 16);
      EXPECT_EQ(start.rfind("BEGMF", 0) == 0, std::string(encoding) == "cleartext") << start;
      EXPECT_TRUE(Draw(saved, size) == drawn);
    }
    return drawn;
  }

  // The view's size of a pixel in drawing units.
  double UnitsPerPixel(const std::string& drawing, const std::string& size, int widthPixels) {
    const HostResult r = Run(drawing, size, {"queryzoombox"});
    const size_t at = r.out.find("reply \"");
    if (at == std::string::npos) return 0;
    std::istringstream box(r.out.substr(at + 7));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    box >> x0 >> y0 >> x1 >> y1;
    return (x1 - x0) / widthPixels;
  }

  fs::path dir_;
  int shots_ = 0;
};

// "HelveticaOblique" slants as "Helvetica-Oblique" does: every spelling
// that differs by hyphens, blanks, underscores or case draws the same
// pixels, and they are not the upright face's.
TEST_F(HostLegible, EverySpellingOfAnObliqueFaceDrawsItsPixels) {
  auto text = [&](const std::string& name) {
    return Write(name + ".cgm",
                 Drawing("\"" + name + "\"", std::string(kFrame) +
                                                 "TEXTFONTINDEX 1;\nTEXTCOLR 1;\nCHARHEIGHT 12;\n"
                                                 "TEXT (20, 60) final \"HIHIH Oblique\";\n"));
  };
  const Picture hyphen = Draw(text("Helvetica-Oblique"), "400x300");
  const Picture upright = Draw(text("Helvetica"), "400x300");
  ASSERT_GT(hyphen.width, 0);
  EXPECT_FALSE(hyphen == upright);
  for (const char* spelling : {"Helvetica Oblique", "helvetica_oblique", "HELVETICA-OBLIQUE"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(Draw(text(spelling), "400x300") == hyphen);
  }
  SCOPED_TRACE("HelveticaOblique");
  EXPECT_TRUE(DrawAndReadBack(text("HelveticaOblique"), "400x300") == hyphen);
}

// Labels about 5 pixels tall at 1024 x 768: each letter is FreeType's
// hinted monochrome rendering of the face at the text's size in pixels per
// em, on one baseline; thresholding the unhinted outline lost the upright
// of "L" and the spine of "S". The height and position are whole units of
// the integer coordinates a save writes (81.92 to a drawing unit here: 80
// and 2048, 6144), so that the text read back is as tall and stands where
// it was; a height of 1.0 at x 20 comes back as 82 at 1638, and a letter
// then lands a pixel over.
TEST_F(HostLegible, SmallLettersAreTheFacesHintedMonochromeRendering) {
  const double height = 0.9765625;
  const std::string letters = "LSDEBR38aegm";
  std::string spaced;
  for (char c : letters) spaced += std::string(spaced.empty() ? "" : " ") + c;
  const std::string drawing = Write(
      "small.cgm", Drawing("\"DejaVu Sans\"", std::string(kFrame) +
                                                  "TEXTFONTINDEX 1;\nTEXTCOLR 1;\nCHARHEIGHT 0.9765625;\n"
                                                  "TEXT (25, 75) final \"" +
                                                  spaced + "\";\n"));
  const Picture p = DrawAndReadBack(drawing, "1024x768");
  ASSERT_EQ(p.width, 1024);

  // The size the text is drawn at: its height in pixels is that of the
  // face's capitals ("X"), rounded to whole pixels per em.
  const std::vector<unsigned char> face = pwtest::ReadBytes(pwtest::kDejaVuSans);
  ASSERT_FALSE(face.empty());
  double em = 0, cap = 0;
  {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face f;
    ASSERT_EQ(FT_New_Memory_Face(lib, face.data(), FT_Long(face.size()), 0, &f), 0);
    ASSERT_EQ(FT_Load_Char(f, 'X', FT_LOAD_NO_SCALE), 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&f->glyph->outline, &box);
    em = f->units_per_EM;
    cap = double(box.yMax - box.yMin);
    FT_Done_Face(f);
    FT_Done_FreeType(lib);
  }
  const double perPixel = UnitsPerPixel(drawing, "1024x768", 1024);
  ASSERT_GT(perPixel, 0);
  const double capPixels = height / perPixel;
  EXPECT_LT(capPixels, 6);  // small: the case the hints are for
  const unsigned ppem = unsigned(std::lround(capPixels * em / cap));

  const std::vector<Pixels> ink = InkGroups(p, 50, 970, 200, 560);
  ASSERT_EQ(ink.size(), letters.size());
  std::set<int> baselines;
  for (size_t i = 0; i < letters.size(); ++i) {
    SCOPED_TRACE(std::string(1, letters[i]));
    const Pixels want = pwtest::FreeTypeMonoPixels(face, letters[i], ppem, ppem);
    ASSERT_FALSE(want.empty());
    // FreeType's rows count up, the picture's down.
    Pixels flipped;
    int top = -(1 << 30);
    for (auto [x, y] : want) flipped.insert({x, -y}), top = std::max(top, y);
    const std::string got = Rows(Trimmed(ink[i])), expected = Rows(Trimmed(flipped));
    EXPECT_EQ(got, expected) << "drawn:\n"
                             << got << "FreeType at " << ppem << " ppem:\n"
                             << expected;
    int firstRow = 1 << 30;
    for (auto [x, y] : ink[i]) firstRow = std::min(firstRow, y);
    baselines.insert(firstRow + top);
  }
  EXPECT_EQ(baselines.size(), 1u);
}

// Markers of every type at the nominal size in a 600-pixel view (about 4
// pixels): each keeps its shape, drawn at the floor of 5 pixels across where
// it would come out smaller, symmetric about its point; in a view three
// times as large they grow with it.
TEST_F(HostLegible, MarkersAtNominalSizeKeepTheirShapes) {
  std::string body = std::string(kFrame) + "MARKERCOLR 1;\n";
  for (int type = 1; type <= 5; ++type)
    body += "MARKERTYPE " + std::to_string(type) + ";\nMARKER (" + std::to_string(type * 33) +
            ", 75);\n";
  const std::string drawing = Write("markers.cgm", Drawing("", body));
  const Picture small = DrawAndReadBack(drawing, "600x600");
  ASSERT_EQ(small.width, 600);
  const char* const shapes[] = {
      // dot, covering its point
      "###\n"
      "###\n"
      "###\n",
      // plus
      "..#..\n"
      "..#..\n"
      "#####\n"
      "..#..\n"
      "..#..\n",
      // asterisk
      "#.#.#\n"
      ".###.\n"
      "#####\n"
      ".###.\n"
      "#.#.#\n",
      // circle, centred on its point
      "..###..\n"
      ".#...#.\n"
      "#.....#\n"
      "#.....#\n"
      "#.....#\n"
      ".#...#.\n"
      "..###..\n",
      // cross
      "#...#\n"
      ".#.#.\n"
      "..#..\n"
      ".#.#.\n"
      "#...#\n",
  };
  const std::vector<Pixels> ink = InkGroups(small, 20, 580, 100, 500);
  ASSERT_EQ(ink.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Rows(Trimmed(ink[i])), shapes[i]) << "type " << i + 1;

  const Picture large = Draw(drawing, "1800x1800");
  ASSERT_EQ(large.width, 1800);
  const std::vector<Pixels> grown = InkGroups(large, 60, 1740, 300, 1500);
  ASSERT_EQ(grown.size(), 5u);
  EXPECT_EQ(Rows(Trimmed(grown[0])), shapes[0]);  // a dot has one size
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE("type " + std::to_string(i + 1));
    const Pixels g = Trimmed(grown[i]);
    int w = 0, h = 0;
    for (auto [x, y] : g) w = std::max(w, x + 1), h = std::max(h, y + 1);
    EXPECT_GE(w, 11);
    EXPECT_EQ(w, h);
    if (i == 3) continue;  // the circle's ring is as the device draws arcs
    // Plus, asterisk and cross stand symmetric about their point.
    Pixels mirrored;
    for (auto [x, y] : g) mirrored.insert({w - 1 - x, h - 1 - y});
    EXPECT_EQ(mirrored, g) << Rows(g);
  }
}

}  // namespace
