#include "DID/draw/did_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_glyph.h"
#include "DID/draw/did_text_internal.h"
#include "DID/draw/did_view.h"
#include "fonts/font_internal.h"
#include "fonts/font_list.h"
#include "foundation/ut_error.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "platform/fontkit/tdis.h"
#include "tests/DID/draw/recording_device.h"
#include "tests/support/font_files.h"
#include "tests/support/freetype_reference.h"
#include "tests/support/resource_dir.h"

namespace {

using Pixels = std::set<pwtest::GlyphPixel>;

// Device pixels a DrawSpans line covers (span ends are inclusive).
struct SpanLine {
  int count = 0, x = 0, y = 0;
  std::vector<int> spans;
};

bool ParseSpans(const std::string& line, SpanLine* out) {
  if (line.rfind("DrawSpans ", 0) != 0) return false;
  std::istringstream in(line.substr(10));
  std::string list;
  in >> out->count;
  in >> std::ws;
  std::getline(in, list, ']');
  in >> out->x >> out->y;
  for (char& c : list)
    if (c == '[' || c == ',') c = ' ';
  std::istringstream values(list);
  int v;
  while (values >> v) out->spans.push_back(v);
  return true;
}

Pixels SpanPixels(const std::vector<std::string>& lines, int* requests = nullptr) {
  Pixels out;
  int n = 0;
  for (const std::string& l : lines) {
    SpanLine s;
    if (!ParseSpans(l, &s)) continue;
    ++n;
    for (size_t i = 0; i + 3 < s.spans.size(); i += 4)
      for (int x = s.spans[i]; x <= s.spans[i + 2]; ++x)
        out.insert({s.x + x, s.y + s.spans[i + 1]});
  }
  if (requests) *requests = n;
  return out;
}

std::vector<uint16_t> Wide(const char* s) {
  std::vector<uint16_t> w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  w.push_back(0);
  return w;
}

// The installed fonts, with the application font directory pointed at an
// empty folder.
class TextFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/pw_textfonts_XXXXXX";
    fontDir_ = mkdtemp(pattern);
    pwtest::UseResourceDir(AP_RESOURCE_FONTS, fontDir_.c_str());
    FONT_BuildFontList();
  }
  static void TearDownTestSuite() {
    FONT_FreeFontList();
    pwtest::UseDefaultResourceDirs();
    rmdir(fontDir_.c_str());
  }

  void SetUp() override {
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
    // 10 device pixels per world unit, y flipped: (x, y) -> (10 x, 1000 - 10 y).
    ASSERT_EQ(DID_SetView(ctx, 100, 50, 50, 1000, 1000, nullptr, 1), 1);
    device.Take();
    DID_SetInterline(1.0);
    DID_SetTextMatrix(0, 0, 0, 0, 0);
  }
  void TearDown() override {
    DID_Term(ctx);
    for (uint16_t* t : owned_) free(t);
  }

  // A text of the default font at (x, y), height h, anchor 2 (placed as is).
  HV_TextObject Text(const char* s, float x, float y, float h) {
    HV_TextObject t{};
    std::vector<uint16_t> w = Wide(s);
    t.content.text = static_cast<uint16_t*>(calloc(w.size(), sizeof(uint16_t)));
    std::memcpy(t.content.text, w.data(), w.size() * sizeof(uint16_t));
    owned_.push_back(t.content.text);
    t.content.location = {x, y, 0};
    OB_TextAttributes& a = t.attributes;
    a.font = FONT_GetDefaultEntry();
    a.height = h;
    a.upVector[1] = 1;
    a.baseVector[0] = 1;
    a.hAlign = 1;
    a.vAlign = 4;
    a.expansion = 1;
    a.hAdvance = 1;
    a.anchor = 2;
    a.transparency = 1;
    DID_GetTextExtent(&t, t.extent);
    return t;
  }

  DID_Context* ctx = nullptr;
  RecordingDevice device;
  std::vector<uint16_t*> owned_;
  static std::string fontDir_;
};

std::string TextFixture::fontDir_;

TEST_F(TextFixture, DefaultFontIsTheArialStandIn) {
  ASSERT_NE(FONT_GetDefaultEntry(), nullptr);
  EXPECT_STREQ(FONT_GetDefaultFaceName(), "Arial");
  EXPECT_NE(std::string(FONT_GetDefaultEntry()->fontFile).find("LiberationSans-Regular"),
            std::string::npos);
}

// The glyphs drawn through slot 10 are FreeType's thresholded rendering at
// the same transform, placed at the text origin, in every orientation.
TEST_F(TextFixture, SpansEqualFreeTypeRenderingInEveryOrientation) {
  std::vector<unsigned char> font = pwtest::ReadBytes(FONT_GetDefaultEntry()->fontFile);
  struct Case {
    const char* name;
    float base[2], up[2];
    char glyph;
    float height;
  } cases[] = {
      {"upright", {1, 0}, {0, 1}, 'R', 5},
      {"turned", {0, 1}, {-1, 0}, 'R', 5},
      {"mirrored", {-1, 0}, {0, 1}, 'R', 5},
      {"upside down", {1, 0}, {0, -1}, 'R', 5},
      {"slanted", {0.8f, 0.6f}, {-0.6f, 0.8f}, 'R', 5},
      {"thin stems, 1-pixel runs", {1, 0}, {0, 1}, 'l', 0.9f},
      {"thin and turned", {0, -1}, {1, 0}, 'k', 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char text[2] = {c.glyph, 0};
    HV_TextObject t = Text(text, 40, 50, c.height);
    std::memcpy(t.attributes.baseVector, c.base, sizeof c.base);
    std::memcpy(t.attributes.upVector, c.up, sizeof c.up);
    DID_GetTextExtent(&t, t.extent);
    device.Take();
    ASSERT_EQ(DID_DrawText(ctx, &t, 0, 13, 0, 0), 1);
    int requests = 0;
    Pixels drawn = SpanPixels(device.Take(), &requests);
    EXPECT_EQ(requests, 1);
    // Size: the device height times the font's em per "X" height.
    double size = DID_RoundToDevice(10 * c.height * FONT_GetDefaultEntry()->scale);
    auto fx = [&](double v) { return static_cast<int32_t>(std::trunc(v * 65536)); };
    Pixels glyph = pwtest::FreeTypePixels(font, c.glyph, fx(size * c.base[0]), fx(size * c.up[0]),
                                          fx(size * c.base[1]), fx(size * c.up[1]));
    ASSERT_FALSE(glyph.empty());
    Pixels want;  // origin (400, 500), y down
    for (auto [x, y] : glyph) want.insert({400 + x, 500 - y - 1});
    Pixels missing, extra;
    for (auto p : want)
      if (!drawn.count(p)) missing.insert(p);
    for (auto p : drawn)
      if (!want.count(p)) extra.insert(p);
    EXPECT_TRUE(missing.empty() && extra.empty())
        << missing.size() << " missing, first (" << (missing.empty() ? 0 : missing.begin()->first)
        << "," << (missing.empty() ? 0 : missing.begin()->second) << "); " << extra.size()
        << " extra, first (" << (extra.empty() ? 0 : extra.begin()->first) << ","
        << (extra.empty() ? 0 : extra.begin()->second) << ")";
  }
}

namespace {

// What slots 64 and 65 are handed, as device pixels in the order painted,
// and the number of requests with rows or glyphs.
std::vector<pwtest::GlyphPixel> gPainted;
int gRequests = 0;

int RowsSlot(DID_Context*, const OB_LineAttributes*, int, int count, const int16_t* rows, int16_t x,
             int16_t y) {
  if (count <= 0) return 1;
  ++gRequests;
  for (const int16_t* r = rows; r != rows + 4 * count; r += 4)
    for (int px = r[0]; px <= r[2]; ++px) gPainted.push_back({x + px, y + r[1]});
  return 1;
}

int gBitsGiven = 0;

int GlyphsSlot(DID_Context*, const OB_LineAttributes*, int, const DID_GlyphRows* glyphs,
               int count) {
  ++gRequests;
  for (const DID_GlyphRows* g = glyphs; g != glyphs + count; ++g) {
    // A glyph of runs within 8 columns and 8 rows gives their pixels as bits
    // too, exactly those; any other gives none.
    uint64_t bits = 0;
    bool fits = g->count > 0;
    for (const int* r = g->runs; r != g->runs + 3 * g->count; r += 3) {
      EXPECT_TRUE(r[0] >= 0 && r[0] < g->height && r[1] >= 0 && r[2] <= g->width);
      fits = fits && r[0] < 8 && r[2] <= 8;
      for (int px = r[1]; px < r[2]; ++px) {
        gPainted.push_back({g->x + px, g->y + r[0]});
        if (r[0] < 8 && px < 8) bits |= uint64_t{1} << (8 * r[0] + px);
      }
    }
    EXPECT_EQ(g->bits, fits ? bits : 0);
    gBitsGiven += g->bits != 0;
  }
  return 1;
}

}  // namespace

// A device that takes a text's kept glyphs in one request (slot 65) gets the
// pixels, each as often, that the rows of the text's characters made one by
// one give (slot 64) and that the spans through slot 10 cover: in every
// orientation, at sizes of a few pixels and more, for codes past the first
// 256 and one the font lacks, for characters beyond the 16 bits of the
// device's span origin, and for a text of more glyphs than one request holds.
TEST_F(TextFixture, KeptGlyphsInOneRequestPaintWhatCharactersOneByOnePaint) {
  const std::vector<uint16_t> accents = {'N', 0xE9, 0x20AC, 0x4E00, 'x', 0};
  const std::string many(1500, 'I');
  struct Case {
    const char* name;
    std::vector<uint16_t> text;
    float x, height, base[2], up[2];
  } cases[] = {
      {"upright", Wide("ITEM 12 bolt M6x20"), 40, 5, {1, 0}, {0, 1}},
      {"a few pixels", Wide("ITEM 12 bolt M6x20"), 40.03f, 0.33f, {1, 0}, {0, 1}},
      {"thin", Wide("ITEM 12 bolt M6x20"), 40.07f, 0.9f, {1, 0}, {0, 1}},
      {"turned", Wide("Rgx 7"), 40, 2.3f, {0, 1}, {-1, 0}},
      {"mirrored", Wide("Rgx 7"), 40, 2.3f, {-1, 0}, {0, 1}},
      {"slanted", Wide("Rgx 7"), 40, 2.3f, {0.8f, 0.6f}, {-0.6f, 0.8f}},
      {"codes past 256", accents, 40, 3, {1, 0}, {0, 1}},
      {"beyond 16 bits", Wide("WWWWWWWWWWWWWWWWWWWW"), 3260, 5, {1, 0}, {0, 1}},
      {"many glyphs", Wide(many.c_str()), -5, 1, {1, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HV_TextObject t = Text("x", c.x, 50, c.height);
    t.content.text = static_cast<uint16_t*>(calloc(c.text.size(), sizeof(uint16_t)));
    std::memcpy(t.content.text, c.text.data(), c.text.size() * sizeof(uint16_t));
    owned_.push_back(t.content.text);
    std::memcpy(t.attributes.baseVector, c.base, sizeof c.base);
    std::memcpy(t.attributes.upVector, c.up, sizeof c.up);
    DID_GetTextExtent(&t, t.extent);
    std::vector<pwtest::GlyphPixel> painted[2];
    int requests[2] = {};
    for (int way = 0; way < 2; ++way) {
      ctx->slots.DrawTextRows = RowsSlot;
      ctx->slots.DrawTextGlyphs = way == 1 ? GlyphsSlot : nullptr;
      gPainted.clear();
      gRequests = 0;
      gBitsGiven = 0;
      device.Take();
      ASSERT_EQ(DID_DrawText(ctx, &t, 1, 13, 0, 0), 1);
      painted[way] = gPainted;
      requests[way] = gRequests;
      std::sort(painted[way].begin(), painted[way].end());
    }
    EXPECT_FALSE(painted[0].empty());
    EXPECT_EQ(painted[1], painted[0]);
    EXPECT_EQ(requests[1], c.text.size() > 1025 ? 2 : 1);
    // Glyphs of a few pixels come with their bits.
    if (c.height < 1) {
      EXPECT_GT(gBitsGiven, 0);
    }
    ctx->slots.DrawTextRows = nullptr;
    ctx->slots.DrawTextGlyphs = nullptr;
    device.Take();
    ASSERT_EQ(DID_DrawText(ctx, &t, 1, 13, 0, 0), 1);
    EXPECT_EQ(SpanPixels(device.Take()), Pixels(painted[0].begin(), painted[0].end()));
  }
}

namespace {

// What slots 64 and 65 paint, with the colour entry of the line they paint in.
struct ColouredPixel {
  const OB_ColorEntry* colour;
  int x, y;
  bool operator==(const ColouredPixel& o) const {
    return colour == o.colour && x == o.x && y == o.y;
  }
};
std::vector<ColouredPixel> gColoured;

int ColouredRowsSlot(DID_Context*, const OB_LineAttributes* line, int, int count,
                     const int16_t* rows, int16_t x, int16_t y) {
  if (count <= 0) return 1;
  for (const int16_t* r = rows; r != rows + 4 * count; r += 4)
    for (int px = r[0]; px <= r[2]; ++px) gColoured.push_back({line->color, x + px, y + r[1]});
  return 1;
}

int ColouredGlyphsSlot(DID_Context*, const OB_LineAttributes* line, int,
                       const DID_GlyphRows* glyphs, int count) {
  for (const DID_GlyphRows* g = glyphs; g != glyphs + count; ++g)
    for (const int* r = g->runs; r != g->runs + 3 * g->count; r += 3)
      for (int px = r[1]; px < r[2]; ++px)
        gColoured.push_back({line->color, g->x + px, g->y + r[0]});
  return 1;
}

}  // namespace

// Texts drawn one after another take over what the text before set up when
// they share its font, size, turn, spacing and view: a run of texts
// alternating fonts, colours, sizes, turns, expansions, spacings, the text
// matrix and alignments (measured as the text is placed), with outlines
// taken in between and texts of characters kept only in part or of more
// glyphs than a request, paints for each text what that text paints drawn
// alone after the font layer let go of its font.
TEST_F(TextFixture, TextsInARunPaintWhatEachPaintsDrawnAlone) {
  FONT_Entry* other = nullptr;
  FONT_FindFontEntry("DejaVu Sans", &other);
  if (other == nullptr) other = FONT_GetDefaultEntry();
  OB_ColorEntry red{nullptr, 200, 0, 0}, blue{nullptr, 0, 0, 200};
  std::mt19937 random(6705);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  struct State {
    FONT_Entry* font;
    OB_ColorEntry* colour;
    float height, base[2], up[2], expansion, hAdvance;
    int matrix;  // none, mirrored, turned
    int hAlign;  // left, centred, right: placed by measuring the text
  };
  // A walk over the states: each text keeps the state of the one before or
  // changes one thing of it.
  std::vector<State> states;
  State st{FONT_GetDefaultEntry(), &red, 5, {1, 0}, {0, 1}, 1, 1, 0, 1};
  for (int i = 0; i < 120; ++i) {
    switch (pick(10)) {
      case 0:
        st.font = st.font == other ? FONT_GetDefaultEntry() : other;
        break;
      case 1:
        st.colour = st.colour == &red ? &blue : &red;
        break;
      case 2:
        st.height = st.height == 5 ? 2.3f : 5;
        break;
      case 3:
        if (st.base[0] == 1) {
          st.base[0] = 0.8f, st.base[1] = 0.6f, st.up[0] = -0.6f, st.up[1] = 0.8f;
        } else {
          st.base[0] = 1, st.base[1] = 0, st.up[0] = 0, st.up[1] = 1;
        }
        break;
      case 4:
        st.up[0] = st.up[0] == 0 ? 0.3f : 0;
        break;
      case 5:
        st.expansion = st.expansion == 1 ? 1.5f : 1;
        break;
      case 6:
        st.hAdvance = st.hAdvance == 1 ? 1.2f : 1;
        break;
      case 7:
        st.matrix = (st.matrix + 1 + pick(2)) % 3;
        break;
      case 8:
        st.hAlign = st.hAlign % 3 + 1;
        break;
      default:
        break;
    }
    states.push_back(st);
  }
  std::vector<HV_TextObject> texts;
  std::vector<const State*> of;
  // Now and then a text with codes past the first 256 and one the font
  // lacks, or one of more glyphs than one request holds.
  const std::string many(1100, 'I');
  const uint16_t accents[] = {'N', 0xE9, 0x20AC, 0x4E00, 'x', 0};
  for (const State& s : states) {
    const int kind = pick(10);
    HV_TextObject t = Text(kind == 9  ? many.c_str()
                           : kind % 2 ? "Rgx 7"
                                      : "ITEM 12",
                           10.0f + pick(60), 20.0f + pick(60), s.height);
    if (kind == 8) {
      t.content.text = static_cast<uint16_t*>(calloc(std::size(accents), sizeof(uint16_t)));
      std::memcpy(t.content.text, accents, sizeof accents);
      owned_.push_back(t.content.text);
    }
    OB_TextAttributes& a = t.attributes;
    a.font = s.font;
    a.color = s.colour;
    std::memcpy(a.baseVector, s.base, sizeof s.base);
    std::memcpy(a.upVector, s.up, sizeof s.up);
    a.expansion = s.expansion;
    a.hAdvance = s.hAdvance;
    a.hAlign = s.hAlign;
    if (s.hAlign != 1) a.anchor = 0;  // placed by its alignment
    DID_GetTextExtent(&t, t.extent);
    texts.push_back(t);
    of.push_back(&s);
  }
  auto draw = [&](size_t i) {
    const double m = of[i]->matrix == 1 ? 1 : 0;
    DID_SetTextMatrix(m, m - 1, 1 - m, m, of[i]->matrix != 0 ? 1 : 0);
    gColoured.clear();
    EXPECT_EQ(DID_DrawText(ctx, &texts[i], 1, 13, 0, 0), 1);
    DID_SetTextMatrix(0, 0, 0, 0, 0);
    return gColoured;
  };
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 1 ? "kept glyphs in one request" : "rows character by character");
    ctx->slots.DrawTextRows = ColouredRowsSlot;
    ctx->slots.DrawTextGlyphs = way == 1 ? ColouredGlyphsSlot : nullptr;
    std::vector<std::vector<ColouredPixel>> alone, run;
    for (size_t i = 0; i < texts.size(); ++i) {
      FONT_ReleaseLoadedData();
      alone.push_back(draw(i));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i % 7 == 3) {
        // Outlines of another text in between set the kit up for outlines.
        OB_PolylineGeometry* g = nullptr;
        int count = 0;
        ASSERT_EQ(DID_GetTextOutlines(ctx, &texts[(i + 1) % texts.size()], nullptr, &g, &count), 1);
        for (int k = 0; k < count; ++k) free(g[k].points);
        free(g);
      }
      run.push_back(draw(i));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(alone[i].empty());
      EXPECT_TRUE(run[i] == alone[i]);
    }
  }
  ctx->slots.DrawTextRows = nullptr;
  ctx->slots.DrawTextGlyphs = nullptr;
}

namespace {

// A device that takes the rows and glyphs of every line but those of one
// colour, which it leaves to the pen's way.
const OB_ColorEntry* gDeclined = nullptr;

int DecliningRowsSlot(DID_Context* ctx, const OB_LineAttributes* line, int op, int count,
                      const int16_t* rows, int16_t x, int16_t y) {
  if (line->color == gDeclined) return -1;
  return ColouredRowsSlot(ctx, line, op, count, rows, x, y);
}

int DecliningGlyphsSlot(DID_Context* ctx, const OB_LineAttributes* line, int op,
                        const DID_GlyphRows* glyphs, int count) {
  if (line->color == gDeclined) return 0;
  return ColouredGlyphsSlot(ctx, line, op, glyphs, count);
}

}  // namespace

// A text on the set-up of the text before, in a colour the device declines
// glyphs of, is drawn through the pen as when drawn alone; the texts around
// it still reach the device as glyphs.
TEST_F(TextFixture, GlyphsADeviceDeclinesTakeThePensWay) {
  OB_ColorEntry red{nullptr, 200, 0, 0}, blue{nullptr, 0, 0, 200};
  gDeclined = &blue;
  ctx->slots.DrawTextRows = DecliningRowsSlot;
  ctx->slots.DrawTextGlyphs = DecliningGlyphsSlot;
  HV_TextObject texts[3] = {Text("ITEM 12", 10, 20, 5), Text("Rgx 7", 30, 40, 5),
                            Text("ITEM 12", 50, 60, 5)};
  texts[0].attributes.color = &red, texts[2].attributes.color = &red;
  texts[1].attributes.color = &blue;
  std::vector<ColouredPixel> glyphs[3];
  Pixels spans[3];
  auto draw = [&](int i, bool alone) {
    if (alone) FONT_ReleaseLoadedData();
    gColoured.clear();
    device.Take();
    EXPECT_EQ(DID_DrawText(ctx, &texts[i], 1, 13, 0, 0), 1);
    glyphs[i] = gColoured;
    spans[i] = SpanPixels(device.Take());
  };
  draw(1, true);
  const Pixels alone = spans[1];
  for (int i = 0; i < 3; ++i) draw(i, false);
  EXPECT_FALSE(alone.empty());
  EXPECT_EQ(spans[1], alone);
  EXPECT_TRUE(glyphs[1].empty());
  for (int i : {0, 2}) {
    EXPECT_FALSE(glyphs[i].empty()) << i;
    EXPECT_TRUE(spans[i].empty()) << i;
  }
  ctx->slots.DrawTextRows = nullptr;
  ctx->slots.DrawTextGlyphs = nullptr;
  gDeclined = nullptr;
}

TEST_F(TextFixture, SecondCharacterStartsAtTheFirstOnesEscapement) {
  HV_TextObject one = Text("H", 40, 50, 5);
  ASSERT_EQ(DID_DrawText(ctx, &one, 0, 13, 0, 0), 1);
  Pixels first = SpanPixels(device.Take());
  HV_TextObject two = Text("HH", 40, 50, 5);
  ASSERT_EQ(DID_DrawText(ctx, &two, 0, 13, 0, 0), 1);
  // Both characters reach the device in one request.
  int requests = 0;
  Pixels both = SpanPixels(device.Take(), &requests);
  EXPECT_EQ(requests, 1);
  double size = 50 * FONT_GetDefaultEntry()->scale;
  int advance = DID_RoundToDevice(size * TDIS_GetEscapement('H') / 65536.0 + 400) - 400;
  ASSERT_GT(advance, 20);
  Pixels want = first;
  for (auto [x, y] : first) want.insert({x + advance, y});
  EXPECT_EQ(both, want);
}

TEST_F(TextFixture, LargeCharacterIsDrawnWholeInSeveralRequests) {
  // 1500 pixels high: an "O" gives two spans on most rows, well over the
  // 2047 spans of one request.
  DID_SetView(ctx, 10, 0, 0, 1000, 1000, nullptr, 1);
  HV_TextObject t = Text("O", 0, 0, 15);
  device.Take();
  ASSERT_EQ(DID_DrawText(ctx, &t, 1, 13, 0, 0), 1);
  int requests = 0;
  Pixels drawn = SpanPixels(device.Take(), &requests);
  EXPECT_GE(requests, 2);
  // Every row of the glyph, top to bottom, has pixels.
  std::set<int> rows;
  for (auto [x, y] : drawn) rows.insert(y);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(static_cast<int>(rows.size()), *rows.rbegin() - *rows.begin() + 1);
  TDIS_CharBox box;
  ASSERT_TRUE(TDIS_GetCharBox('O', &box));
  EXPECT_NEAR(double(rows.size()), (box.yMax - box.yMin) / 65536.0, 2.0);
}

TEST_F(TextFixture, SmallEmptyAndSpaceTextsAndAnEmptySpanSlot) {
  // 2 pixels high: the placeholder rectangle, a closed five-point line.
  HV_TextObject small = Text("Part 7", 10, 10, 0.2f);
  ASSERT_EQ(DID_DrawText(ctx, &small, 0, 13, 0, 0), 1);
  std::vector<std::string> lines = device.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("DrawPolygon 5 0 0 1 0", 0), 0u) << lines.back();
  for (const std::string& l : lines) EXPECT_EQ(l.rfind("DrawSpans", 0), std::string::npos);
  // Rotated and small: a diagonal of the extent.
  small.attributes.baseVector[1] = 1;
  ASSERT_EQ(DID_DrawText(ctx, &small, 1, 13, 0, 0), 1);
  EXPECT_EQ(device.Take().back().rfind("DrawPolygon 2 0 0 1 0", 0), 0u);

  HV_TextObject spaces = Text("   ", 10, 10, 5);
  EXPECT_EQ(DID_DrawText(ctx, &spaces, 1, 13, 0, 0), 1);
  EXPECT_TRUE(device.Take().empty());
  HV_TextObject empty = Text("", 10, 10, 5);
  EXPECT_EQ(DID_DrawText(ctx, &empty, 1, 13, 0, 0), 1);
  UT_LastError = 0;
  EXPECT_EQ(DID_DrawText(nullptr, &empty, 1, 13, 0, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);

  DID_Context* bare = nullptr;
  RecordingDevice quiet;
  ASSERT_EQ(DID_Init(&bare), 1);
  ASSERT_EQ(REC_Open(bare, &quiet, {10}), 1);
  DID_SetView(bare, 100, 50, 50, 1000, 1000, nullptr, 1);
  HV_TextObject text = Text("Quiet", 10, 10, 5);
  quiet.Take();
  EXPECT_EQ(DID_DrawText(bare, &text, 1, 13, 0, 0), 1);
  for (const std::string& l : quiet.Take()) EXPECT_EQ(l.rfind("DrawSpans", 0), std::string::npos);
  DID_Term(bare);
}

TEST_F(TextFixture, OpaqueTextPaintsItsBoxAndCapsAreRestored) {
  HV_TextObject t = Text("Box", 10, 10, 5);
  t.attributes.transparency = 0;
  DID_SetButtCapMode(nullptr, 1);
  ASSERT_EQ(DID_DrawText(ctx, &t, 1, 13, 0, 7), 1);
  DID_SetButtCapMode(nullptr, 0);
  std::vector<std::string> lines = device.Take();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "SetButtCapMode 0");
  EXPECT_EQ(lines[1].rfind("SetFillBrush", 0), 0u);
  EXPECT_EQ(lines[2].rfind("DrawPolygon 5 2 7 0 7", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("SetFillBrush", 0), 0u);
  EXPECT_EQ(lines.back(), "SetButtCapMode 1");
}

TEST_F(TextFixture, BusyTextLayerRefusesSplitAndDraw) {
  HV_TextObject t = Text("A\nB", 10, 10, 5);
  DID_TextBusy busy;
  HV_TextObject* lines = nullptr;
  int count = -1;
  EXPECT_EQ(DID_SplitTextLines(nullptr, &t, &lines, &count), 0);
  EXPECT_EQ(DID_DrawText(ctx, &t, 1, 13, 0, 0), 0);
  EXPECT_TRUE(device.Take().empty());
}

TEST_F(TextFixture, LinesAreSplitAndPlaced) {
  const double h = 2;
  const double d = h * 1.55;
  struct Case {
    const char* text;
    int anchor;
    double interline;
    std::vector<std::string> lines;
    double firstAbove;  // first line's offset above the anchor
  } cases[] = {
      {"A\nB\nC", 1, 1.0, {"A", "B", "C"}, d},
      {"A\nB\nC", 0, 1.0, {"A", "B", "C"}, 0},
      {"A\nB\nC", 2, 1.0, {"A", "B", "C"}, 2 * d},
      {"A\r\nB", 4, 1.0, {"A", "B"}, d - (d - h) / 2},
      {"A\rjunk\nB\n", 8, 2.0, {"A", "B", ""}, 2 * 2 * d},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DID_SetInterline(c.interline);
    HV_TextObject t = Text(c.text, 10, 20, float(h));
    t.attributes.anchor = c.anchor;
    t.attributes.fontName = OB_SharedFontName("Liberation Sans");
    HV_TextObject* lines = nullptr;
    int count = 0;
    ASSERT_EQ(DID_SplitTextLines(nullptr, &t, &lines, &count), 1);
    ASSERT_EQ(count, static_cast<int>(c.lines.size()));
    ASSERT_NE(lines, nullptr);
    double spacing = d * c.interline;
    for (int i = 0; i < count; ++i) {
      std::string s;
      for (const uint16_t* p = lines[i].content.text; *p; ++p) s.push_back(char(*p));
      EXPECT_EQ(s, c.lines[i]);
      EXPECT_NEAR(lines[i].content.location.y, 20 + c.firstAbove - i * spacing, 1e-4);
      EXPECT_FLOAT_EQ(lines[i].content.location.x, 10);
      EXPECT_STREQ(lines[i].attributes.fontName, "Liberation Sans");
      EXPECT_EQ(lines[i].attributes.fontName, t.attributes.fontName);
    }
    if (!c.lines[0].empty()) {
      EXPECT_LT(lines[0].extent[0], lines[0].extent[2]);
    }
    DID_FreeTextLines(lines, count);
  }
  HV_TextObject single = Text("One line", 0, 0, 2);
  HV_TextObject* lines = nullptr;
  int count = 0;
  EXPECT_EQ(DID_SplitTextLines(nullptr, &single, &lines, &count), 1);
  EXPECT_EQ(lines, nullptr);
  EXPECT_EQ(count, 1);
}

TEST_F(TextFixture, OriginFollowsPathAndAlignment) {
  const double h = 4;
  HV_TextObject probe = Text("Ab", 0, 0, float(h));
  double w = 0;
  ASSERT_EQ(DID_GetTextWidth(&probe, &probe.attributes, &w), 1);
  ASSERT_GT(w, 0);
  struct Case {
    const char* text;
    int path, hAlign, vAlign, anchor;
    double dx, dy;
  } cases[] = {
      {"Ab", 0, 1, 4, 2, 0, 0},            // anchor 2 along the path: unchanged
      {"Ab", 0, 1, 2, 0, 0, -h},           // cap
      {"Ab", 0, 2, 3, 4, -w / 2, -h / 2},  // centre, half
      {"Ab", 0, 3, 4, 8, -w, 0},           // right, base
      {"Ab_", 0, 3, 4, 7, -w, 0},          // a trailing "_" is not measured
      {"Ab", 1, 3, 4, 7, -0.7 * h, 0},     // path left, right aligned
      {"Ab", 1, 1, 4, 1, w - 0.7 * h, 0},
      {"Abc", 3, 2, 1, 3, -0.35 * h, -(h + 2 * 1.55 * h)},  // down, top
      {"Abc", 2, 3, 3, 7, -0.7 * h, (h + 2 * 1.55 * h) / 2 - h},
      {"Abc", 2, 1, 4, 1, 0, 2 * 1.55 * h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.text << " path " << c.path << " h " << c.hAlign << " v " << c.vAlign);
    HV_TextObject t = Text(c.text, 10, 20, float(h));
    t.attributes.path = c.path;
    t.attributes.hAlign = c.hAlign;
    t.attributes.vAlign = c.vAlign;
    t.attributes.anchor = c.anchor;
    t.attributes.vAdvance = (c.path >= 2) ? 1 : 0;
    double pos[2];
    ASSERT_EQ(DID_AlignTextOrigin(&t, &t.attributes, nullptr, pos), 1);
    EXPECT_NEAR(pos[0], 10 + c.dx, 1e-6);
    EXPECT_NEAR(pos[1], 20 + c.dy, 1e-6);
  }
  // Top and bottom are the face's ascent above the baseline and descent
  // below it: beyond the capitals and below the baseline, the bottom one
  // also when it shares the base's anchor.
  for (int anchor : {2, 8}) {
    HV_TextObject t = Text("Ab", 10, 20, float(h));
    t.attributes.hAlign = anchor == 2 ? 1 : 3;
    double top[2], bottom[2];
    t.attributes.vAlign = 1;
    t.attributes.anchor = anchor - 2;
    ASSERT_EQ(DID_AlignTextOrigin(&t, &t.attributes, nullptr, top), 1);
    t.attributes.vAlign = 5;
    t.attributes.anchor = anchor;
    ASSERT_EQ(DID_AlignTextOrigin(&t, &t.attributes, nullptr, bottom), 1);
    EXPECT_LT(top[1], 20 - 1.1 * h);
    EXPECT_GT(top[1], 20 - 2 * h);
    EXPECT_GT(bottom[1], 20 + 0.1 * h);
    EXPECT_LT(bottom[1], 20 + 0.5 * h);
  }
}

TEST_F(TextFixture, WidthsAndBoxSizes) {
  HV_TextObject t = Text("Ab", 0, 0, 4);
  double w1 = 0, w2 = 0;
  ASSERT_EQ(DID_GetTextWidth(&t, &t.attributes, &w1), 1);
  // About the text's own advance: Liberation's "A" is 0.667 em, the em
  // 1.45 times the height.
  EXPECT_GT(w1, 4 * 1.45 * 0.667);
  EXPECT_LT(w1, 4 * 1.45 * (0.667 + 0.556));
  t.attributes.hAdvance = 2;
  ASSERT_EQ(DID_GetTextWidth(&t, &t.attributes, &w2), 1);
  EXPECT_NEAR(w2, 2 * w1, 1e-9);

  struct Case {
    const char* text;
    int path, flag;
    double height, width;  // in units of h; width < 0: measured
  } cases[] = {
      {"", 0, 0, 1, 0.5},
      {"", 0, 1, 1.28, 0.5},
      {"Abc", 2, 0, 1 + 2 * 1.55, 0.7},
      {"Abc", 3, 1, 1 + 2 * 1.55, 0.7},
      {"Ab", 0, 1, 1.28, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HV_TextObject b = Text(c.text, 0, 0, 4);
    b.attributes.path = c.path;
    double height = 0, width = 0;
    ASSERT_EQ(DID_GetTextBoxSize(&b, c.flag, &height, &width), 1);
    EXPECT_NEAR(height, c.height * 4, 1e-9);
    EXPECT_NEAR(width, c.width < 0 ? w1 : c.width * 4, 1e-9);
  }
  HV_TextObject none{};
  double hh, ww;
  EXPECT_EQ(DID_GetTextBoxSize(&none, 0, &hh, &ww), 0);
  // The extent holds the glyphs: "Ab" from its baseline up to cap height.
  HV_TextObject e = Text("Ab", 10, 20, 4);
  EXPECT_LT(e.extent[0], 10.1);
  EXPECT_NEAR(e.extent[1], 20 - 0.04, 0.1);
  EXPECT_GT(e.extent[3], 20 + 4);
  EXPECT_GT(e.extent[2], 10 + w1 * 0.9);
}

// Texts measured in turn at other font states (another face, another
// expansion, another path) each get the box of their own state, whatever
// was measured before them.
// A text's extent measured in one go finds its line feeds wherever they
// stand, also once the line feed's character was measured as a glyph, and
// then takes the union of its lines; a one-line text gets the extent of
// its line.
TEST_F(TextFixture, OneLineExtentsFindTheirLineFeeds) {
  auto split = [](const HV_TextObject& t) {
    HV_TextObject* lines = nullptr;
    int count = 0;
    EXPECT_EQ(DID_SplitTextLines(nullptr, &t, &lines, &count), 1);
    std::vector<float> all(4);
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k)
        all[k] = i == 0 ? lines[i].extent[k]
                        : (k < 2 ? std::min(all[k], lines[i].extent[k])
                                 : std::max(all[k], lines[i].extent[k]));
    DID_FreeTextLines(lines, count);
    return all;
  };
  std::vector<float> box(4), one(4);
  HV_TextObject plain = Text("Abc def", 10, 20, 4);
  ASSERT_EQ(DID_GetOneLineTextExtent(&plain, one.data()), 1);
  ASSERT_EQ(DID_GetTextExtent(&plain, box.data()), 1);
  EXPECT_EQ(one, box);
  ASSERT_EQ(OB_ComputeTextExtent(&plain, box.data()), 1);
  EXPECT_EQ(one, box);
  for (const char* s : {"\nAbc", "Abc\n", "Ab\ncd\n\nef", "\n"}) {
    SCOPED_TRACE(s);
    HV_TextObject t = Text(s, 10, 20, 4);
    // The line feed measured as a glyph first keeps no place in the tables.
    DID_GetTextExtent(&t, box.data());
    EXPECT_EQ(DID_GetOneLineTextExtent(&t, one.data()), 2);
    ASSERT_EQ(OB_ComputeTextExtent(&t, box.data()), 1);
    EXPECT_EQ(box, split(t));
  }
}

// A text's extent as measuring it character by character gives it: each
// character's box and escapement asked of the kit, the pen stepped, the
// corners of the box turned one by one and the box widened. False where
// the text cannot be measured (the box is then the reference point's).
bool ExtentOneByOne(const HV_TextObject& t, float* box) {
  const OB_TextAttributes* a = &t.attributes;
  const double h = a->height;
  const float x = t.content.location.x, y = t.content.location.y;
  box[0] = float(x - 0.001 * h), box[1] = float(y - 0.001 * h);
  box[2] = float(x + 0.001 * h), box[3] = float(y + 0.001 * h);
  if (!t.content.text || !t.content.text[0]) return true;
  FONT_Entry* e = DID_ReadyTextFont(a);
  double o[6], origin[2];
  if (!e || !DID_GetTextOrientation(a, o) || !DID_AlignTextOrigin(&t, a, o, origin) ||
      !(a->height > 0))
    return false;
  DID_GlyphSpec spec{1000.0 * e->scale, a->expansion, 0, 1, 1, 0, 0, DID_GLYPH_SPANS};
  if (!DID_ActivateGlyphFont(&spec)) return false;
  DID_GlyphScales s;
  DID_GetGlyphScales(&s);
  const uint16_t offset = DID_KitCode(0);
  const double g = 1000.0 / a->height, glyphScale = s.glyphScale + 1;
  const double lineStep = a->vAdvance * DID_TEXT_LINE_FACTOR * 1000.0;
  double penX = 0, penY = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  for (const uint16_t* c = t.content.text; *c; ++c) {
    TDIS_CharBox b;
    TDIS_Fixed escapement = 0;
    if (!TDIS_GetCharMetrics(static_cast<uint16_t>(*c + offset), &b, &escapement)) return false;
    if (b.xMax > b.xMin || b.yMax > b.yMin) {
      const double bx1 = penX + b.xMin / 65536.0, by1 = penY + b.yMin / 65536.0;
      const double bx2 = penX + b.xMax / 65536.0, by2 = penY + b.yMax / 65536.0;
      if (!any) x1 = bx1, y1 = by1, x2 = bx2, y2 = by2;
      x1 = std::fmin(x1, bx1), y1 = std::fmin(y1, by1);
      x2 = std::fmax(x2, bx2), y2 = std::fmax(y2, by2);
      any = true;
    }
    const double esc = escapement;
    penX += esc * glyphScale / 65536.0 * a->hAdvance;
    penY -= lineStep + s.verticalShare * esc / 65536.0;
  }
  const double corners[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
  float b[4];
  for (int i = 0; i < 4; ++i) {
    const double u = corners[i][0] / g, v = corners[i][1] / g;
    const double wx = origin[0] + u * o[0] + v * o[2];
    const double wy = origin[1] + u * o[1] + v * o[3];
    if (i == 0) b[0] = b[2] = float(wx), b[1] = b[3] = float(wy);
    b[0] = std::fmin(b[0], float(wx)), b[1] = std::fmin(b[1], float(wy));
    b[2] = std::fmax(b[2], float(wx)), b[3] = std::fmax(b[3], float(wy));
  }
  const float grow = float(0.01 * h);
  box[0] = b[0] - grow, box[1] = b[1] - grow, box[2] = b[2] + grow, box[3] = b[3] + grow;
  return true;
}

// A text's width at the attributes as measuring it character by character
// gives it, the kit activated for it anew: false where it cannot be
// measured.
bool WidthOneByOne(const HV_TextObject& t, const OB_TextAttributes* a, double* width) {
  const size_t n = DID_TextChars(t.content.text);
  if (n == 0) return *width = 1, true;
  FONT_Entry* e = a->height > 0 ? DID_ReadyTextFont(a) : nullptr;
  DID_GlyphSpec spec{1000.0 * (e ? e->scale : 0), a->expansion, 0, 1, 1, 0, 0, DID_GLYPH_SPANS};
  if (!e || !DID_ActivateGlyphFont(&spec)) return false;
  DID_GlyphScales s;
  DID_GetGlyphScales(&s);
  const uint16_t offset = DID_KitCode(0);
  double w = 0, last = 0;
  uint16_t code = 0;
  for (size_t i = 0; i < n; ++i) {
    code = static_cast<uint16_t>(t.content.text[i] + offset);
    TDIS_CharBox box;
    TDIS_Fixed escapement = 0;
    TDIS_GetCharMetrics(code, &box, &escapement);
    last = escapement * s.glyphScale / 65536.0;
    w += last;
  }
  TDIS_CharBox box;
  if (TDIS_GetCharBox(code, &box)) w -= last - box.xMax / 65536.0;
  if (w == 0) return false;
  *width = w / (1000.0 / a->height) * std::fabs(a->hAdvance);
  return true;
}

// Extents and widths measured in a run of texts, as a drawing's load
// measures them (kept step tables, set-ups and orientations, unturned
// boxes), equal to the bit those measured character by character, for random texts of
// random attributes: heights, expansions, spacings (a zero advance of
// either sign among them), paths, alignments, turned, scaled and skewed
// vectors, characters past the first 256 and line feeds, places where an
// edge falls on zero or past the largest float, and runs of texts sharing
// their attributes. Some runs take turns between states as a load does:
// squeezed texts, their widths measured at one expansion and each box at
// its own, and texts of two faces or two advances in turn.
TEST_F(TextFixture, ExtentsAndWidthsInARunEqualThoseMeasuredCharacterByCharacter) {
  FONT_Entry* other = nullptr;
  FONT_FindFontEntry("DejaVu Sans", &other);
  std::mt19937 random(67);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // The turns between states come from their own sequence.
  std::mt19937 turns(11);
  auto turn = [&](int n) { return int(turns() % unsigned(n)); };
  const uint16_t extra[] = {10, 0xA0, 0xE9, 0xFF, 0x100, 0x3A9, 0x20AC, 0xFFFD, 0x4E2D};
  int measured = 0, turned = 0;
  enum Turns { kShared, kSqueezed, kFaces, kAdvances };
  for (int group = 0; group < 4000; ++group) {
    const int mode = turn(4);
    OB_TextAttributes a{};
    a.font = other && pick(3) == 0 ? other : FONT_GetDefaultEntry();
    const float heights[] = {4, 1, 0.5f, 37.5f, 0.001f, 2e5f, float(uniform(0.01, 100))};
    a.height = heights[pick(7)];
    const float expansions[] = {1, 1, 0.5f, 2, float(uniform(0.1, 3))};
    a.expansion = expansions[pick(5)];
    a.path = pick(8) < 5 ? 0 : pick(4);
    const float spacings[] = {0, 0, -1, 0.25f, float(uniform(-1.5, 2))};
    const float s = spacings[pick(5)];
    a.hAdvance = a.path == 0 ? 1 + s : a.path == 1 ? -(1 + s) : 0;
    a.vAdvance = a.path == 2 ? -(1 + s) : a.path == 3 ? 1 + s : 0;
    a.hAlign = 1 + pick(3);
    a.vAlign = 1 + pick(5);
    a.anchor = OB_TextAnchor(a.hAlign, a.vAlign, a.path);
    a.upVector[1] = a.baseVector[0] = 1;
    if (pick(4) == 0) {
      const double angle = uniform(-4, 4), scale = pick(2) ? 1 : uniform(0.1, 5);
      a.baseVector[0] = float(scale * std::cos(angle)), a.baseVector[1] = float(std::sin(angle));
      a.upVector[0] = float(-std::sin(angle + uniform(-0.3, 0.3)));
      a.upVector[1] = float(scale * std::cos(angle));
      ++turned;
    }
    std::vector<HV_TextObject> texts(1 + pick(5));
    std::vector<std::vector<uint16_t>> strings(texts.size());
    std::vector<std::vector<float>> expected(texts.size(), std::vector<float>(4));
    std::vector<bool> ok(texts.size()), widthOk(texts.size());
    std::vector<double> widths(texts.size());
    std::vector<OB_TextAttributes> widthAttributes(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      for (int n = pick(4) == 0 ? 0 : 1 + pick(30); n > 0; --n)
        strings[i].push_back(pick(10) == 0 ? extra[pick(9)] : uint16_t(32 + pick(95)));
      strings[i].push_back(0);
      texts[i].content.text = strings[i].data();
      // Now and then a place where a box edge may fall on a zero of either
      // sign, a subnormal or past the largest float.
      const float places[] = {0.0f, -0.0f, 1e-40f, 3.4e38f, -3.4e38f};
      auto place = [&] { return pick(8) == 0 ? places[pick(5)] : float(uniform(-1e4, 1e4)); };
      texts[i].content.location = {place(), place(), 0};
      OB_TextAttributes& own = texts[i].attributes;
      own = a;
      widthAttributes[i] = a;
      if (mode == kSqueezed) {
        widthAttributes[i].expansion = 1;
        own.expansion = float(0.3 + 0.01 * turn(200));
      } else if (mode == kFaces && i % 2) {
        own.font = own.font == other ? FONT_GetDefaultEntry() : other;
        widthAttributes[i] = own;
      } else if (mode == kAdvances && i % 2) {
        own.hAdvance = own.hAdvance * 1.5f + 0.25f;
        widthAttributes[i] = own;
      }
      ok[i] = ExtentOneByOne(texts[i], expected[i].data());
      widthOk[i] = WidthOneByOne(texts[i], &widthAttributes[i], &widths[i]);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "group " << group << " text " << i);
      double width = -1;
      ASSERT_EQ(DID_GetTextWidth(&texts[i], &widthAttributes[i], &width) == 1, widthOk[i]);
      if (widthOk[i]) {
        EXPECT_EQ(std::memcmp(&width, &widths[i], sizeof width), 0) << width;
      }
      std::vector<float> box(4, -1);
      ASSERT_EQ(DID_GetTextExtent(&texts[i], box.data()) == 1, ok[i]);
      if (!ok[i]) continue;
      ++measured;
      ASSERT_EQ(std::memcmp(box.data(), expected[i].data(), sizeof(float) * 4), 0)
          << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " expected "
          << expected[i][0] << " " << expected[i][1] << " " << expected[i][2] << " "
          << expected[i][3];
      const bool feed = std::count(strings[i].begin(), strings[i].end(), uint16_t{10}) > 0;
      std::vector<float> one(4, -1);
      ASSERT_EQ(DID_GetOneLineTextExtent(&texts[i], one.data()), feed ? 2 : 1);
      if (!feed) {
        EXPECT_EQ(std::memcmp(one.data(), box.data(), sizeof(float) * 4), 0);
      }
    }
  }
  EXPECT_GT(measured, 8000);
  EXPECT_GT(turned, 500);
}

// A text measured at its reference point leaves its set-up to the next
// texts of the same attributes: a text after it that differs in one of
// them, and the first one again after texts of the same face at other
// advances have taken every step table, are measured as alone.
TEST_F(TextFixture, TextsAfterOneOfAnotherStateGetTheirOwnBoxes) {
  FONT_Entry* other = nullptr;
  FONT_FindFontEntry("DejaVu Sans", &other);
  const HV_TextObject base = Text("Kept set-up 42", 10, 20, 4);
  using Change = void (*)(OB_TextAttributes&, FONT_Entry*);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"same", [](OB_TextAttributes&, FONT_Entry*) {}},
      {"height", [](OB_TextAttributes& a, FONT_Entry*) { a.height = 7; }},
      {"turned", [](OB_TextAttributes& a, FONT_Entry*) { a.upVector[0] = -1, a.upVector[1] = 0; }},
      {"base", [](OB_TextAttributes& a, FONT_Entry*) { a.baseVector[1] = 0.5f; }},
      {"expansion", [](OB_TextAttributes& a, FONT_Entry*) { a.expansion = 2; }},
      {"advance", [](OB_TextAttributes& a, FONT_Entry*) { a.hAdvance = 1.25f; }},
      {"vertical advance", [](OB_TextAttributes& a, FONT_Entry*) { a.vAdvance = 0.5f; }},
      {"centred", [](OB_TextAttributes& a, FONT_Entry*) { a.hAlign = 2, a.anchor = 5; }},
      {"bottom", [](OB_TextAttributes& a, FONT_Entry*) { a.vAlign = 5; }},
      {"path", [](OB_TextAttributes& a, FONT_Entry*) { a.path = 3, a.vAdvance = 1; }},
      {"face", [](OB_TextAttributes& a, FONT_Entry* f) { a.font = f ? f : a.font; }},
      {"named face",
       [](OB_TextAttributes& a, FONT_Entry*) { a.font = nullptr, a.fontName = "DejaVu Sans"; }},
  };
  // Expected boxes first: measuring them one by one moves the kit.
  std::vector<HV_TextObject> texts;
  for (size_t i = 0; i < changes.size(); ++i) {
    HV_TextObject t = base;
    t.content.location = {float(10 + 3 * i), float(20 - 2 * i), 0};
    changes[i].second(t.attributes, other);
    texts.push_back(t);
  }
  std::vector<HV_TextObject> advances;
  for (int k = 0; k < 5; ++k) {
    HV_TextObject t = base;
    t.attributes.hAdvance = 0.5f + 0.25f * float(k);
    advances.push_back(t);
  }
  auto expected = [](const HV_TextObject& t) {
    std::vector<float> b(4);
    EXPECT_TRUE(ExtentOneByOne(t, b.data()));
    return b;
  };
  std::vector<std::vector<float>> want, wantAdvances;
  for (const HV_TextObject& t : texts) want.push_back(expected(t));
  for (const HV_TextObject& t : advances) wantAdvances.push_back(expected(t));
  const std::vector<float> wantBase = expected(base);
  auto measured = [](const HV_TextObject& t) {
    std::vector<float> b(4, -1);
    EXPECT_EQ(DID_GetOneLineTextExtent(&t, b.data()), 1);
    return b;
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(changes[i].first);
    EXPECT_EQ(measured(base), wantBase);
    EXPECT_EQ(measured(texts[i]), want[i]);
    EXPECT_EQ(measured(texts[i]), want[i]);
  }
  EXPECT_EQ(measured(base), wantBase);
  for (size_t k = 0; k < advances.size(); ++k) EXPECT_EQ(measured(advances[k]), wantAdvances[k]);
  EXPECT_EQ(measured(base), wantBase);
  // Boxes measured at other advances, and in another face, between two
  // texts of one state: the second finds its step table made anew, and its
  // characters not met before asked of the face it is in.
  auto boxAt = [](const HV_TextObject& t) {
    const double o[6] = {1, 0, 0, 1, 0, 0}, origin[2] = {1, 2};
    float b[4];
    EXPECT_EQ(DID_MeasureTextBox(&t, o, origin, b), 1);
  };
  HV_TextObject unmet = base;
  unmet.content.text = static_cast<uint16_t*>(calloc(5, sizeof(uint16_t)));
  owned_.push_back(unmet.content.text);
  for (int i = 0; i < 4; ++i) unmet.content.text[i] = uint16_t("WXYZ"[i]);
  const std::vector<float> wantUnmet = expected(unmet);
  EXPECT_EQ(measured(base), wantBase);
  for (const HV_TextObject& t : advances) boxAt(t);
  EXPECT_EQ(measured(base), wantBase);
  HV_TextObject wider = unmet;
  wider.attributes.expansion = 2;
  boxAt(wider);
  HV_TextObject otherFace = unmet;
  otherFace.attributes.font = other;
  if (other) boxAt(otherFace);
  EXPECT_EQ(measured(unmet), wantUnmet);
  // The face released under a kept set-up: readied again for the next text.
  FONT_ReleaseLoadedData();
  EXPECT_EQ(measured(unmet), wantUnmet);
  EXPECT_TRUE(unmet.attributes.font->active);
}

TEST_F(TextFixture, TextsMeasuredInTurnGetTheBoxOfTheirOwnFontState) {
  FONT_Entry* other = nullptr;
  FONT_FindFontEntry("DejaVu Sans", &other);
  if (!other || other == FONT_GetDefaultEntry()) GTEST_SKIP() << "DejaVu Sans is not installed";
  auto box = [&](FONT_Entry* font, float expansion) {
    HV_TextObject t = Text("Wide glyphs", 10, 20, 4);
    t.attributes.font = font;
    t.attributes.expansion = expansion;
    std::vector<float> b(4);
    EXPECT_EQ(DID_GetTextExtent(&t, b.data()), 1);
    return b;
  };
  FONT_Entry* arial = FONT_GetDefaultEntry();
  box(arial, 1), box(other, 1);  // both activated: their measuring scales are set
  // Both faces measured at one glyph size: only the face tells them apart.
  const double otherScale = other->scale;
  other->scale = arial->scale;
  const std::vector<float> first = box(arial, 1);
  const std::vector<float> otherFace = box(other, 1);
  const std::vector<float> wider = box(arial, 2);
  EXPECT_NE(otherFace, first);
  EXPECT_GT(wider[2] - wider[0], 1.5f * (first[2] - first[0]));
  EXPECT_EQ(box(arial, 1), first);
  EXPECT_EQ(box(other, 1), otherFace);
  EXPECT_EQ(box(arial, 2), wider);
  other->scale = otherScale;
  // Between them, a text going down: its box spans the line steps of its
  // characters (1.55 heights each) and stays as wide as a column.
  HV_TextObject down = Text("Abc", 10, 20, 4);
  down.attributes.path = 2;
  down.attributes.hAdvance = 0;
  down.attributes.vAdvance = -1;
  float b[4];
  ASSERT_EQ(DID_GetTextExtent(&down, b), 1);
  EXPECT_GT(b[3] - b[1], 2 * 1.55f * 4);
  EXPECT_LT(b[3] - b[1], 2 * 1.55f * 4 + 2 * 4);
  EXPECT_LT(b[2] - b[0], 4);
  EXPECT_EQ(box(arial, 1), first);
}

// Texts of font states in turn, each at its own height, as callouts of a
// drawing alternate (two fonts; or two fonts each beside restricted notes
// squeezed to a few widths, seven states in all, as many as are kept): after
// the first of each state the others are measured from the kept step tables
// without setting the kit up again, and get the boxes they get alone;
// characters their table does not hold yet while the kit holds another
// font, a line feed and a text whose face was let go in between are
// measured with the kit.
TEST_F(TextFixture, TextsOfFontsInTurnAtManyHeightsGetTheirOwnBoxes) {
  // A serif face beside the default one, and wider: the states do not
  // share their characters' metrics.
  FONT_Entry* other = nullptr;
  FONT_FindFontEntry("DejaVu Serif", &other);
  if (!other || other == FONT_GetDefaultEntry()) GTEST_SKIP() << "DejaVu Serif is not installed";
  struct State {
    bool other;
    float expansion;
  };
  const std::vector<std::vector<State>> turns = {
      {{false, 1}, {true, 1.5f}},
      {{false, 1},
       {false, 1.83f},
       {true, 1},
       {false, 2.06f},
       {true, 1.87f},
       {false, 1.87f},
       {true, 2.01f}},
  };
  for (const std::vector<State>& states : turns) {
    SCOPED_TRACE(testing::Message() << states.size() << " states");
    std::vector<HV_TextObject> texts;
    const char* strings[] = {
        "ITEM 12 bolt M6x20", "torque 7 Nm", "ITEM 12 bolt M6x20", "Q@W", "ZKJ vy", "line\nfeed"};
    for (int i = 0; i < 70; ++i) {
      HV_TextObject t =
          Text(strings[i % 6], float(7 * i), float(-3 * i), float(1 + i % 13) * 0.75f);
      const State& state = states[static_cast<size_t>(i) % states.size()];
      if (state.other) t.attributes.font = other;
      t.attributes.expansion = state.expansion;
      texts.push_back(t);
    }
    // Measured first, while the kit knows no character of either font yet;
    // the boxes alone after.
    auto measure = [&](int round) {
      std::vector<std::vector<float>> boxes;
      for (size_t i = 0; i < texts.size(); ++i) {
        if (round == 1 && i == 30) FONT_ReleaseLoadedData();
        std::vector<float> b(4, -1);
        EXPECT_EQ(DID_GetTextExtent(&texts[i], b.data()), 1);
        std::vector<float> one(4, -1);
        EXPECT_EQ(DID_GetOneLineTextExtent(&texts[i], one.data()), i % 6 == 5 ? 2 : 1);
        if (round == 1 && i == 30) {
          EXPECT_TRUE(texts[i].attributes.font->active);
        }
        boxes.push_back(b);
      }
      return boxes;
    };
    const std::vector<std::vector<float>> first = measure(0), again = measure(1);
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "text " << i);
      std::vector<float> alone(4);
      ASSERT_TRUE(ExtentOneByOne(texts[i], alone.data()));
      EXPECT_EQ(first[i], alone);
      EXPECT_EQ(again[i], alone);
    }
  }
}

TEST_F(TextFixture, OutlinesAreWorldPolylinesPerCharacter) {
  HV_TextObject t = Text("o o", 40, 50, 5);
  OB_PolylineGeometry* g = nullptr;
  int count = 0;
  ASSERT_EQ(DID_GetTextOutlines(ctx, &t, nullptr, &g, &count), 1);
  ASSERT_EQ(count, 2);  // the space has no outline
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(g[i].kind, 0);
    EXPECT_GT(g[i].npoints, 10);
    for (int k = 0; k < g[i].npoints; ++k) {
      EXPECT_GE(g[i].points[k].x, t.extent[0] - 0.2);
      EXPECT_LE(g[i].points[k].x, t.extent[2] + 0.2);
      EXPECT_GE(g[i].points[k].y, t.extent[1] - 0.2);
      EXPECT_LE(g[i].points[k].y, t.extent[3] + 0.2);
      EXPECT_EQ(g[i].points[k].flags, 0);
    }
  }
  EXPECT_GT(g[1].points[0].x, g[0].points[0].x + 2);
  for (int i = 0; i < count; ++i) free(g[i].points);
  free(g);
  // Collected, not drawn.
  for (const std::string& l : device.Take())
    EXPECT_EQ(l.rfind("DrawGlyphPolygon", 0), std::string::npos);
  UT_LastError = 0;
  EXPECT_EQ(DID_GetTextOutlines(nullptr, &t, nullptr, &g, &count), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
}

TEST_F(TextFixture, LargeCharacterOutlineIsKeptWhole) {
  // 18000 pixels high: curves are cut finely enough for thousands of points.
  DID_SetView(ctx, 2, 0, 0, 1000, 1000, nullptr, 1);
  HV_TextObject t = Text("@", 0, 0, 36);
  OB_PolylineGeometry* g = nullptr;
  int count = 0;
  ASSERT_EQ(DID_GetTextOutlines(ctx, &t, nullptr, &g, &count), 1);
  ASSERT_EQ(count, 1);
  EXPECT_GT(g[0].npoints, 2047);
  // The last contour is closed: its final point is its first one again.
  const OB_Point& last = g[0].points[g[0].npoints - 1];
  int closes = 0;
  for (int i = 0; i + 1 < g[0].npoints; ++i)
    closes += g[0].points[i].x == last.x && g[0].points[i].y == last.y;
  EXPECT_GE(closes, 1);
  free(g[0].points);
  free(g);
}

TEST_F(TextFixture, RotatingTextVectors) {
  OB_TextAttributes a{}, other{};
  a.baseVector[0] = 1, a.upVector[1] = 1;
  other.baseVector[0] = 0, other.baseVector[1] = 1;
  ASSERT_EQ(DID_RotateTextVectors(&a, &other, 0), 1);
  EXPECT_FLOAT_EQ(a.baseVector[1], 1);
  EXPECT_NEAR(a.upVector[0], -1, 1e-6);
  EXPECT_NEAR(a.upVector[1], 0, 1e-6);
  OB_TextAttributes b{};
  b.baseVector[0] = 1;
  other.rotation = 90;
  ASSERT_EQ(DID_RotateTextVectors(&b, &other, 1), 1);
  EXPECT_NEAR(b.upVector[0], 1, 1e-6);
  EXPECT_NEAR(b.upVector[1], 0, 1e-6);
}

}  // namespace
