#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fontkit/tdis.h"
#include "tests/support/font_files.h"
#include "tests/support/freetype_reference.h"

namespace {

using Pixel = std::pair<int, int>;  // x, y up

// What the span callbacks saw, turned back into pixels.
struct SpanSink {
  int xOrigin = 0, yOrigin = 0, width = 0, height = 0, starts = 0, ends = 0, spans = 0;
  TDIS_Fixed escX = 0;
  std::vector<std::array<int, 3>> runs;  // row from the top, x start, x end
  int minRow = 1 << 30, maxRow = -1;
  std::set<Pixel> Pixels() const {
    std::set<Pixel> out;
    for (auto [y, x0, x1] : runs)
      for (int x = x0; x < x1; ++x) out.insert({xOrigin + x, yOrigin + height - 1 - y});
    return out;
  }
};
SpanSink* gSink = nullptr;

void OnStart(TDIS_Fixed escX, TDIS_Fixed, int x, int y, int w, int h) {
  gSink->escX = escX;
  gSink->xOrigin = x, gSink->yOrigin = y, gSink->width = w, gSink->height = h;
  ++gSink->starts;
}
void OnSpan(int y, int x0, int x1) {
  ++gSink->spans;
  gSink->runs.push_back({y, x0, x1});
  gSink->minRow = std::min(gSink->minRow, y);
  gSink->maxRow = std::max(gSink->maxRow, y);
}
void OnEnd() {
  ++gSink->ends;
}

struct OutlineSink {
  std::vector<std::pair<double, double>> points;
  std::vector<size_t> contourStarts;
  int moves = 0, starts = 0, ends = 0;
};
OutlineSink* gOutline = nullptr;
void OStart() {
  ++gOutline->starts;
}
void OMove(TDIS_Fixed x, TDIS_Fixed y) {
  ++gOutline->moves;
  gOutline->contourStarts.push_back(gOutline->points.size());
  gOutline->points.push_back({x / 65536.0, y / 65536.0});
}
void OLine(TDIS_Fixed x, TDIS_Fixed y) {
  gOutline->points.push_back({x / 65536.0, y / 65536.0});
}
void OEnd() {
  ++gOutline->ends;
}

TDIS_Specs Specs(double size, double angleDegrees, bool mirror, int mode) {
  double a = angleDegrees * M_PI / 180.0;
  double m = mirror ? -1.0 : 1.0;
  auto fx = [](double v) { return static_cast<TDIS_Fixed>(v * 65536.0); };
  return TDIS_Specs{fx(m * size * std::cos(a)),
                    fx(-size * std::sin(a)),
                    fx(m * size * std::sin(a)),
                    fx(size * std::cos(a)),
                    0,
                    0,
                    mode};
}

std::set<Pixel> Reference(const std::vector<unsigned char>& font, unsigned code,
                          const TDIS_Specs& s) {
  return pwtest::FreeTypePixels(font, code, s.xx, s.xy, s.yx, s.yy);
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = pwtest::ReadBytes(pwtest::kLiberationSans);
    ASSERT_FALSE(font_.empty());
    ASSERT_TRUE(TDIS_SelectTechnology(3, 1));
    TDIS_FontBuffer buffer{font_.data(), font_.size(), -1};
    ASSERT_TRUE(TDIS_LoadFont(&buffer, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
    TDIS_SpanOutput spans{OnStart, OnSpan, nullptr, OnEnd, nullptr};
    ASSERT_TRUE(TDIS_SetSpanOutput(&spans, sizeof spans));
    TDIS_OutlineOutput outlines{OStart, nullptr, OMove, nullptr, OLine, nullptr, OEnd};
    ASSERT_TRUE(TDIS_SetOutlineOutput(&outlines, sizeof outlines));
    gSink = &sink_;
    gOutline = &outline_;
  }
  void TearDown() override { TDIS_FreeFontState(); }

  std::vector<unsigned char> font_;
  SpanSink sink_;
  OutlineSink outline_;
};

void OnCharacter(TDIS_Fixed escX, TDIS_Fixed escY, int x, int y, int w, int h, const int* runs,
                 int count) {
  OnStart(escX, escY, x, y, w, h);
  for (int i = 0; i < count; ++i) OnSpan(runs[3 * i], runs[3 * i + 1], runs[3 * i + 2]);
  OnEnd();
}

// A character handed over whole, drawn anew and from the kept spans, and
// one with no pixels, gets what the calls per run get.
TEST_F(KitTest, AWholeCharacterGetsWhatTheCallsPerRunGet) {
  for (unsigned code : {unsigned('g'), unsigned('W'), unsigned(' ')})
    for (double size : {9.0, 31.0, 9.0}) {
      SCOPED_TRACE(testing::Message() << char(code) << " size " << size);
      TDIS_Specs specs = Specs(size, 20, false, TDIS_MODE_SPANS_ALT);
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      TDIS_SpanOutput perRun{OnStart, OnSpan, nullptr, OnEnd, nullptr};
      ASSERT_TRUE(TDIS_SetSpanOutput(&perRun, sizeof perRun));
      sink_ = SpanSink();
      TDIS_MakeChar(code);
      const SpanSink byRun = sink_;
      TDIS_SpanOutput whole{nullptr, nullptr, nullptr, nullptr, OnCharacter};
      ASSERT_TRUE(TDIS_SetSpanOutput(&whole, sizeof whole));
      sink_ = SpanSink();
      TDIS_MakeChar(code);
      EXPECT_EQ(sink_.starts, 1);
      EXPECT_EQ(sink_.ends, 1);
      EXPECT_EQ(sink_.escX, byRun.escX);
      EXPECT_EQ(std::tie(sink_.xOrigin, sink_.yOrigin, sink_.width, sink_.height),
                std::tie(byRun.xOrigin, byRun.yOrigin, byRun.width, byRun.height));
      EXPECT_EQ(sink_.runs, byRun.runs);
    }
}

// Making a character with its escapement handed over first gives the
// escapement TDIS_GetEscapement gives, before any output of the character,
// and then the output TDIS_MakeChar gives: drawn anew, from the kept spans,
// for a code the font lacks, and in outline mode.
TEST_F(KitTest, AnEscapedCharacterGetsItsEscapementFirstAndDrawsAsMakeChar) {
  struct Seen {
    TDIS_Fixed escapement = -1;
    int startsBefore = -1, outlineStartsBefore = -1;
  };
  const TDIS_EscapementFn note = [](TDIS_Fixed e, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->escapement = e;
    seen->startsBefore = gSink->starts;
    seen->outlineStartsBefore = gOutline->starts;
  };
  for (int mode : {TDIS_MODE_SPANS_ALT, TDIS_MODE_OUTLINE})
    for (unsigned code : {unsigned('g'), unsigned(' '), 0x4E00u, unsigned('g')}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " code " << code);
      TDIS_Specs specs = Specs(27, 10, false, mode);
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      sink_ = SpanSink();
      outline_ = OutlineSink();
      const int made = TDIS_MakeChar(code);
      const SpanSink spans = sink_;
      const auto points = outline_.points;
      sink_ = SpanSink();
      outline_ = OutlineSink();
      Seen seen;
      EXPECT_EQ(TDIS_MakeEscapedChar(code, note, &seen), made);
      EXPECT_EQ(seen.escapement, TDIS_GetEscapement(code));
      EXPECT_EQ(seen.startsBefore, 0);
      EXPECT_EQ(seen.outlineStartsBefore, 0);
      EXPECT_EQ(sink_.starts, spans.starts);
      EXPECT_EQ(sink_.runs, spans.runs);
      EXPECT_EQ(std::tie(sink_.xOrigin, sink_.yOrigin, sink_.width, sink_.height),
                std::tie(spans.xOrigin, spans.yOrigin, spans.width, spans.height));
      EXPECT_EQ(outline_.points, points);
    }
}

// Characters kept drawn answer as a fresh drawing does: the pixels of
// FreeType's rendering and the escapement TDIS_GetEscapement gives, filled
// into the table of the first 256 codes, left where they are while more are
// drawn, and kept apart per size and turn, also past the number of sizes a
// face keeps. There are none in outline mode or without a face.
TEST_F(KitTest, KeptCharactersAreTheRenderingAtTheirSizeAndTurn) {
  const unsigned codes[] = {'g', 'W', ' ', 0x4E00u, 0x20ACu, 'A', 'g'};
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << "round " << round << " size " << k);
      const TDIS_Specs specs = Specs(11 + 3 * k, 15 * k, k % 3 == 0, TDIS_MODE_SPANS_ALT);
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      const TDIS_DrawnChar* const* low = nullptr;
      ASSERT_TRUE(TDIS_GetDrawnChars(&low));
      ASSERT_NE(low, nullptr);
      std::vector<std::pair<const TDIS_DrawnChar*, std::vector<int>>> seen;
      for (unsigned code : codes) {
        const TDIS_DrawnChar* d = TDIS_DrawChar(code);
        ASSERT_NE(d, nullptr) << code;
        EXPECT_EQ(d->escapement, TDIS_GetEscapement(code)) << code;
        EXPECT_EQ(d->result, 1) << code;
        if (code < 256) {
          EXPECT_EQ(low[code], d) << code;
        }
        std::set<Pixel> pixels;
        for (int i = 0; i < d->count; ++i) {
          const int* r = d->runs + 3 * i;
          EXPECT_LT(r[1], r[2]);
          EXPECT_LE(r[2], d->width);
          EXPECT_LT(r[0], d->height);
          for (int x = r[1]; x < r[2]; ++x)
            pixels.insert({d->left + x, d->bottom + d->height - 1 - r[0]});
        }
        EXPECT_EQ(pixels, Reference(font_, code, specs)) << code;
        seen.push_back({d, std::vector<int>(d->runs, d->runs + 3 * d->count)});
      }
      for (const auto& [d, runs] : seen)
        EXPECT_EQ(std::vector<int>(d->runs, d->runs + 3 * d->count), runs);
      // What the span output gets for the character is what is kept.
      sink_ = SpanSink();
      TDIS_SpanOutput whole{nullptr, nullptr, nullptr, nullptr, OnCharacter};
      ASSERT_TRUE(TDIS_SetSpanOutput(&whole, sizeof whole));
      EXPECT_EQ(TDIS_MakeChar('W'), low['W']->result);
      EXPECT_EQ(sink_.escX, low['W']->escX);
      EXPECT_EQ(std::tie(sink_.xOrigin, sink_.yOrigin, sink_.width, sink_.height),
                std::tie(low['W']->left, low['W']->bottom, low['W']->width, low['W']->height));
    }
  const TDIS_Specs outline = Specs(20, 0, false, TDIS_MODE_OUTLINE);
  ASSERT_TRUE(TDIS_SetSpecs(&outline));
  const TDIS_DrawnChar* const* low = nullptr;
  EXPECT_FALSE(TDIS_GetDrawnChars(&low));
  EXPECT_EQ(low, nullptr);
  EXPECT_EQ(TDIS_DrawChar('g'), nullptr);
  const TDIS_Specs spans = Specs(20, 0, false, TDIS_MODE_SPANS);
  ASSERT_TRUE(TDIS_SetSpecs(&spans));
  TDIS_ReleaseFont();
  EXPECT_FALSE(TDIS_GetDrawnChars(&low));
  EXPECT_EQ(TDIS_DrawChar('g'), nullptr);
}

// The drawn serial stays while kept characters only grow in number (the
// table and the characters given stay where they are), and moves on when
// they are dropped: a strike grown past its bound emptied as the table is
// asked for again, other specs, the face let go.
TEST_F(KitTest, DrawnSerialStaysWhileKeptCharactersStay) {
  const TDIS_Specs specs = Specs(400, 0, false, TDIS_MODE_SPANS);
  ASSERT_TRUE(TDIS_SetSpecs(&specs));
  const TDIS_DrawnChar* const* low = nullptr;
  ASSERT_TRUE(TDIS_GetDrawnChars(&low));
  const uint64_t first = TDIS_GetDrawnSerial();
  const TDIS_DrawnChar* g = TDIS_DrawChar('g');
  ASSERT_NE(g, nullptr);
  const std::vector<int> runs(g->runs, g->runs + 3 * g->count);
  // Large characters of many codes, kept beside 'g' until the strike holds
  // more than it keeps once asked for again.
  for (unsigned code = 0x100; code < 0x700; ++code) ASSERT_NE(TDIS_DrawChar(code), nullptr);
  EXPECT_EQ(TDIS_GetDrawnSerial(), first);
  EXPECT_EQ(low['g'], g);
  EXPECT_EQ(std::vector<int>(g->runs, g->runs + 3 * g->count), runs);
  ASSERT_TRUE(TDIS_GetDrawnChars(&low));
  const uint64_t emptied = TDIS_GetDrawnSerial();
  EXPECT_NE(emptied, first);
  EXPECT_EQ(low['g'], nullptr);
  ASSERT_NE(TDIS_DrawChar('g'), nullptr);
  EXPECT_EQ(TDIS_GetDrawnSerial(), emptied);
  const TDIS_Specs other = Specs(30, 0, false, TDIS_MODE_SPANS);
  ASSERT_TRUE(TDIS_SetSpecs(&other));
  const uint64_t otherSpecs = TDIS_GetDrawnSerial();
  EXPECT_GT(otherSpecs, emptied);
  TDIS_ReleaseFont();
  EXPECT_GT(TDIS_GetDrawnSerial(), otherSpecs);
}

// Each case is drawn twice: the second time from the spans kept with the
// glyph, which must not be taken for another size or turn of it.
TEST_F(KitTest, SpansEqualFreeTypeThresholdedRendering) {
  struct Case {
    unsigned code;
    double size, angle;
    bool mirror;
  } cases[] = {{'A', 40, 0, false}, {'g', 23.5, 0, false}, {'W', 64, 30, false},
               {'e', 33, 0, true},  {'i', 14, 0, false},   {'8', 120, -75, true},
               {'A', 41, 0, false}, {'A', 40, 90, false},  {'A', 40, 0, true},
               {'A', 20, 0, false}, {'A', 40, 60, false}};
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << char(c.code) << " size " << c.size << " angle " << c.angle
                                      << " pass " << pass);
      sink_ = SpanSink();
      TDIS_Specs specs = Specs(c.size, c.angle, c.mirror, TDIS_MODE_SPANS_ALT);
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      ASSERT_TRUE(TDIS_MakeChar(c.code));
      EXPECT_EQ(sink_.starts, 1);
      EXPECT_EQ(sink_.ends, 1);
      std::set<Pixel> want = Reference(font_, c.code, specs);
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(sink_.Pixels(), want);
    }
}

// Upright text whose capitals are under 8 pixels tall is drawn as
// FreeType hints and renders it for a monochrome target, so that every stem
// keeps its pixels ("L" its upright, "S" its spine); larger, turned or
// mirrored text stays the thresholded rendering of the unhinted outline.
// The escapement is the unhinted advance at every size.
TEST_F(KitTest, SmallUprightTextIsFreeTypesHintedMonochromeRendering) {
  // Liberation Sans' capitals are 1409 / 2048 of the em: 11 pixels per em
  // gives 7.6-pixel capitals, 12 gives 8.3.
  struct Case {
    double size, angle;
    bool mirror, hinted;
  } cases[] = {{5, 0, false, true},   {7, 0, false, true},   {9, 0, false, true},
               {11, 0, false, true},  {12, 0, false, false}, {40, 0, false, false},
               {9, 90, false, false}, {9, 0, true, false},   {7, 0, false, true}};
  for (const Case& c : cases)
    for (unsigned code :
         {unsigned('L'), unsigned('S'), unsigned('D'), unsigned('m'), unsigned('g'), 0x4E00u}) {
      SCOPED_TRACE(testing::Message() << char(code) << " size " << c.size << " angle " << c.angle
                                      << (c.mirror ? " mirrored" : ""));
      const TDIS_Specs specs = Specs(c.size, c.angle, c.mirror, TDIS_MODE_SPANS_ALT);
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      sink_ = SpanSink();
      ASSERT_TRUE(TDIS_MakeChar(code));
      const unsigned ppem = static_cast<unsigned>(c.size);
      const std::set<Pixel> want = c.hinted ? pwtest::FreeTypeMonoPixels(font_, code, ppem, ppem)
                                            : Reference(font_, code, specs);
      EXPECT_EQ(sink_.Pixels(), want);
      EXPECT_NEAR(sink_.escX, double(specs.xx) * TDIS_GetEscapement(code) / 65536, 2);
    }
  // The stems the unhinted rendering loses at that size are there.
  const TDIS_Specs small = Specs(7, 0, false, TDIS_MODE_SPANS_ALT);
  ASSERT_TRUE(TDIS_SetSpecs(&small));
  sink_ = SpanSink();
  ASSERT_TRUE(TDIS_MakeChar('L'));
  std::set<int> columns;
  for (auto [x, y] : sink_.Pixels()) columns.insert(x);
  int upright = 0;
  for (auto [x, y] : sink_.Pixels()) upright += x == *columns.begin();
  EXPECT_GE(upright, 4);
}

TEST_F(KitTest, EscapementIsAdvanceInEms) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Memory_Face(lib, font_.data(), static_cast<FT_Long>(font_.size()), 0, &face);
  FT_Load_Glyph(face, FT_Get_Char_Index(face, 'M'), FT_LOAD_NO_SCALE);
  TDIS_Fixed want = TDIS_Fixed(int64_t(face->glyph->advance.x) * 65536 / face->units_per_EM);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_EQ(TDIS_GetEscapement('M'), want);
  // The span start gets the advance at the current size.
  TDIS_Specs specs = Specs(100, 0, false, TDIS_MODE_SPANS);
  TDIS_SetSpecs(&specs);
  TDIS_MakeChar('M');
  EXPECT_NEAR(sink_.escX / 65536.0, want / 65536.0 * 100, 0.01);
}

TEST_F(KitTest, CharBoxOfXAt2048GivesCapHeight) {
  TDIS_Specs specs{2048 << 16, 0, 0, 2048 << 16, 0, 0, TDIS_MODE_SPANS};
  ASSERT_TRUE(TDIS_SetSpecs(&specs));
  TDIS_CharBox box;
  ASSERT_TRUE(TDIS_GetCharBox('X', &box));
  // Liberation Sans has a cap height of 1409 units per 2048.
  EXPECT_EQ((box.yMax - box.yMin) / 65536, 1409);
  EXPECT_EQ(box.yMin, 0);
  // A space has no contours: an empty box, and an empty character.
  ASSERT_TRUE(TDIS_GetCharBox(' ', &box));
  EXPECT_EQ(box.xMax - box.xMin, 0);
  ASSERT_TRUE(TDIS_MakeChar(' '));
  EXPECT_EQ(sink_.starts, 1);
  EXPECT_EQ(sink_.ends, 1);
  EXPECT_TRUE(sink_.runs.empty());
}

// The metrics call answers as the box and escapement calls at every size and
// turn it meets, also when sizes alternate (kept answers of another size
// would be wrong) and for codes past the first 256.
TEST_F(KitTest, MetricsAnswerAsBoxAndEscapementAcrossSizes) {
  const TDIS_Specs sizes[] = {Specs(1000, 0, false, TDIS_MODE_SPANS),
                              Specs(37, 20, true, TDIS_MODE_SPANS),
                              Specs(1000, 0, false, TDIS_MODE_SPANS)};
  // The known answers' serial stays while the size does and is never given
  // again once the size changes; so does the kit's state serial.
  std::vector<uint64_t> serials, states;
  const TDIS_Specs* last = nullptr;
  for (int round = 0; round < 2; ++round) {
    for (const TDIS_Specs& specs : sizes) {
      const uint64_t stateBefore = TDIS_GetStateSerial();
      ASSERT_TRUE(TDIS_SetSpecs(&specs));
      if (last && std::memcmp(last, &specs, sizeof specs) == 0) {
        EXPECT_EQ(TDIS_GetStateSerial(), stateBefore);
      } else {
        for (uint64_t before : states) EXPECT_NE(TDIS_GetStateSerial(), before);
        states.push_back(TDIS_GetStateSerial());
      }
      TDIS_KnownMetrics known{};
      TDIS_CharBox someBox{};
      TDIS_Fixed someEscapement = 0;
      TDIS_GetCharMetrics(0x41, &someBox, &someEscapement);  // the face keeps answers from now
      ASSERT_TRUE(TDIS_GetKnownMetrics(&known));
      EXPECT_NE(known.serial, 0u);
      const bool same = last && std::memcmp(last, &specs, sizeof specs) == 0;
      if (same) {
        EXPECT_EQ(known.serial, serials.back());
      } else {
        for (uint64_t before : serials) EXPECT_NE(known.serial, before);
        serials.push_back(known.serial);
      }
      last = &specs;
      for (unsigned code : {0u, 0x41u, 0x67u, 0x20u, 0xE9u, 0xFFu, 0x100u, 0x20ACu, 0x4E00u}) {
        TDIS_CharBox want{}, got{};
        const int result = TDIS_GetCharBox(code, &want);
        TDIS_Fixed escapement = -1;
        EXPECT_EQ(TDIS_GetCharMetrics(code, &got, &escapement), result) << code;
        EXPECT_EQ(escapement, TDIS_GetEscapement(code)) << code;
        if (result) {
          EXPECT_EQ(std::vector<TDIS_Fixed>({got.xMin, got.yMin, got.xMax, got.yMax}),
                    std::vector<TDIS_Fixed>({want.xMin, want.yMin, want.xMax, want.yMax}))
              << code << " round " << round;
        }
      }
    }
  }
}

TEST_F(KitTest, FontLinesAreTheFacesAscentAndDescent) {
  // Liberation Sans rises 1854 and falls 434 units per 2048 from its
  // baseline, beyond its capitals (1409) and its descenders.
  TDIS_Fixed ascent = 0, descent = 0;
  ASSERT_TRUE(TDIS_GetFontLines(&ascent, &descent));
  EXPECT_EQ(ascent, TDIS_Fixed(int64_t{1854} * 65536 / 2048));
  EXPECT_EQ(descent, TDIS_Fixed(int64_t{434} * 65536 / 2048));
  // Without a face the kit is in another state.
  const uint64_t withFace = TDIS_GetStateSerial();
  TDIS_ReleaseFont();
  EXPECT_NE(TDIS_GetStateSerial(), withFace);
  EXPECT_FALSE(TDIS_GetFontLines(&ascent, &descent));
}

TEST_F(KitTest, LargeGlyphDeliversEverySpan) {
  TDIS_Specs specs = Specs(2500, 0, false, TDIS_MODE_SPANS);
  ASSERT_TRUE(TDIS_SetSpecs(&specs));
  ASSERT_TRUE(TDIS_MakeChar('O'));
  EXPECT_GT(sink_.spans, 2047);
  EXPECT_EQ(sink_.minRow, 0);
  EXPECT_EQ(sink_.maxRow, sink_.height - 1);
  for (auto [y, x0, x1] : sink_.runs) {
    EXPECT_LT(x0, x1);
    EXPECT_LE(x1, sink_.width);
  }
}

TEST_F(KitTest, OutlineModeGivesClosedFlattenedContoursWithinTheBox) {
  TDIS_Specs specs = Specs(200, 0, false, TDIS_MODE_OUTLINE);
  ASSERT_TRUE(TDIS_SetSpecs(&specs));
  ASSERT_TRUE(TDIS_MakeChar('o'));
  EXPECT_EQ(outline_.starts, 1);
  EXPECT_EQ(outline_.ends, 1);
  EXPECT_EQ(outline_.moves, 2);  // outer and inner contour
  EXPECT_GT(outline_.points.size(), 20u);
  for (size_t i = 0; i + 1 < outline_.contourStarts.size(); ++i)  // each contour ends at its start
    EXPECT_EQ(outline_.points[outline_.contourStarts[i + 1] - 1],
              outline_.points[outline_.contourStarts[i]]);
  EXPECT_EQ(outline_.points.back(), outline_.points[outline_.contourStarts.back()]);
  TDIS_CharBox box;
  ASSERT_TRUE(TDIS_GetCharBox('o', &box));
  for (auto [x, y] : outline_.points) {
    EXPECT_GE(x, box.xMin / 65536.0 - 0.01);
    EXPECT_LE(x, box.xMax / 65536.0 + 0.01);
    EXPECT_GE(y, box.yMin / 65536.0 - 0.01);
    EXPECT_LE(y, box.yMax / 65536.0 + 0.01);
  }
  EXPECT_EQ(sink_.starts, 0);  // no span callbacks in outline mode
}

TEST(KitLoad, RefusesWrongEncodingsAndDamagedData) {
  std::vector<unsigned char> font = pwtest::ReadBytes(pwtest::kLiberationSans);
  ASSERT_FALSE(font.empty());
  TDIS_FontBuffer good{font.data(), font.size(), -1};
  EXPECT_FALSE(TDIS_LoadFont(&good, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_SYMBOL));
  EXPECT_FALSE(TDIS_LoadFont(&good, 1, TDIS_ENCODING_UNICODE));
  TDIS_Specs specs{20 << 16, 0, 0, 20 << 16, 0, 0, TDIS_MODE_SPANS};
  EXPECT_FALSE(TDIS_SetSpecs(&specs));  // nothing loaded
  EXPECT_FALSE(TDIS_MakeChar('A'));
  EXPECT_EQ(TDIS_GetEscapement('A'), 0);

  std::vector<unsigned char> cut(font.begin(), font.begin() + 300);
  std::vector<unsigned char> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 37 + 11);
  for (auto* bytes : {&cut, &noise}) {
    TDIS_FontBuffer bad{bytes->data(), bytes->size(), -1};
    EXPECT_FALSE(TDIS_LoadFont(&bad, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  }
  TDIS_FontBuffer none{nullptr, 0, -1};
  EXPECT_FALSE(TDIS_LoadFont(&none, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  TDIS_FontBuffer badFace{font.data(), font.size(), 3};
  EXPECT_FALSE(TDIS_LoadFont(&badFace, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  TDIS_FreeFontState();
}

TEST(KitLoad, CollectionIndexSelectsAFaceOfTheCollection) {
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  TDIS_FontBuffer a{sans.data(), sans.size(), -1};
  ASSERT_TRUE(TDIS_LoadFont(&a, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  TDIS_Fixed sansA = TDIS_GetEscapement('a');
  std::vector<unsigned char> ttc = pwtest::NamedFont(sans, {"One", "Two", "Three"});
  for (int i = 0; i < 3; ++i) {
    TDIS_FontBuffer face{ttc.data(), ttc.size(), i};
    EXPECT_TRUE(TDIS_LoadFont(&face, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE)) << i;
    EXPECT_EQ(TDIS_GetEscapement('a'), sansA);
  }
  TDIS_FontBuffer beyond{ttc.data(), ttc.size(), 3};
  EXPECT_FALSE(TDIS_LoadFont(&beyond, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  TDIS_FreeFontState();
}

}  // namespace

namespace {

void IgnoreStart(TDIS_Fixed, TDIS_Fixed, int, int, int, int) {}
void IgnoreSpan(int, int, int) {}
void IgnorePoint(TDIS_Fixed, TDIS_Fixed) {}

// Damaged fonts that FreeType still accepts render or fail, never crash.
TEST(KitLoad, MutatedFontsRenderOrFailSafely) {
  std::vector<unsigned char> font = pwtest::ReadBytes(pwtest::kLiberationSans);
  ASSERT_FALSE(font.empty());
  TDIS_SpanOutput spans{IgnoreStart, IgnoreSpan, nullptr, nullptr, nullptr};
  TDIS_OutlineOutput outlines{nullptr,     nullptr, IgnorePoint, nullptr,
                              IgnorePoint, nullptr, nullptr};
  TDIS_SetSpanOutput(&spans, sizeof spans);
  TDIS_SetOutlineOutput(&outlines, sizeof outlines);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  int loaded = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<unsigned char> bad = font;
    for (int k = 0; k < 64; ++k)
      bad[(next() >> 8) % bad.size()] = static_cast<unsigned char>(next() >> 24);
    TDIS_FontBuffer buffer{bad.data(), bad.size(), -1};
    if (!TDIS_LoadFont(&buffer, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE)) continue;
    ++loaded;
    for (int mode : {TDIS_MODE_SPANS, TDIS_MODE_OUTLINE}) {
      TDIS_Specs specs{40 << 16, 0, 0, 40 << 16, 0, 0, mode};
      TDIS_SetSpecs(&specs);
      for (unsigned code = 32; code < 128; code += 3) {
        TDIS_MakeChar(code);
        TDIS_CharBox box;
        TDIS_GetCharBox(code, &box);
        TDIS_GetEscapement(code);
      }
    }
  }
  EXPECT_GT(loaded, 0);
  TDIS_FreeFontState();
}

// Kept faces and their measured glyphs answer as a fresh load of the same
// bytes does, switching back and forth; bytes forgotten may be freed, and
// new bytes at the same size are parsed anew (a face matched by size alone
// would read the freed ones). A kept face taken up again keeps its face
// serial; every other face, a fresh load of the same bytes among them, gets
// one of its own, and no face none.
TEST(KitLoad, KeptFacesMeasureAsFreshOnes) {
  std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
  std::vector<unsigned char> serif = pwtest::ReadBytes(pwtest::kLiberationSerif);
  TDIS_Specs specs{40 << 16, 9 << 16, -(7 << 16), 40 << 16, 0, 0, TDIS_MODE_SPANS};
  std::vector<uint64_t> serials;  // the face serial of each measuring, in turn
  auto measure = [&](const std::vector<unsigned char>& bytes, bool kept) {
    TDIS_FontBuffer font{bytes.data(), bytes.size(), -1};
    EXPECT_TRUE(kept ? TDIS_LoadKeptFont(&font, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE)
                     : TDIS_LoadFont(&font, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
    EXPECT_TRUE(TDIS_SetSpecs(&specs));
    serials.push_back(TDIS_GetFaceSerial());
    std::vector<TDIS_Fixed> out;
    for (unsigned code : {0x58u, 0x67u, 0x40u, 0x20u, 0x4E00u}) {
      TDIS_CharBox box{};
      out.push_back(TDIS_GetCharBox(code, &box));
      out.insert(out.end(), {box.xMin, box.yMin, box.xMax, box.yMax, TDIS_GetEscapement(code)});
    }
    return out;
  };
  auto sansFresh = measure(sans, false), serifFresh = measure(serif, false);
  EXPECT_NE(sansFresh, serifFresh);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(measure(sans, true), sansFresh) << round;
    EXPECT_EQ(measure(serif, true), serifFresh) << round;
  }
  EXPECT_EQ(measure(sans, false), sansFresh);
  // fresh sans, fresh serif, then kept sans and serif three times, fresh sans
  ASSERT_EQ(serials.size(), 9u);
  for (uint64_t serial : serials) EXPECT_NE(serial, 0u);
  const std::set<uint64_t> distinct(serials.begin(), serials.end());
  EXPECT_EQ(distinct.size(), 5u);
  for (int round = 1; round < 3; ++round) {
    EXPECT_EQ(serials[2 + 2 * round], serials[2]);
    EXPECT_EQ(serials[3 + 2 * round], serials[3]);
  }
  TDIS_ReleaseFont();
  EXPECT_EQ(TDIS_GetFaceSerial(), 0u);
  auto* copy = static_cast<unsigned char*>(std::malloc(sans.size()));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, sans.data(), sans.size());
  TDIS_FontBuffer font{copy, sans.size(), -1};
  ASSERT_TRUE(TDIS_LoadKeptFont(&font, TDIS_PLATFORM_WINDOWS, TDIS_ENCODING_UNICODE));
  const uint64_t forgotten = TDIS_GetFaceSerial();
  EXPECT_EQ(distinct.count(forgotten), 0u);
  TDIS_ForgetFontData(copy);  // the loaded face goes too
  EXPECT_FALSE(TDIS_SetSpecs(&specs));
  EXPECT_EQ(TDIS_GetFaceSerial(), 0u);
  std::free(copy);
  EXPECT_EQ(measure(sans, true), sansFresh);
  EXPECT_NE(serials.back(), forgotten);
  TDIS_FreeFontState();
}

}  // namespace
