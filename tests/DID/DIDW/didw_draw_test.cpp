// Pens, brushes and primitives drawn through a real device on a headless
// window, probed at chosen pixels.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "DID/DIDW/didw_internal.h"
#include "foundation/ut_error.h"
#include "geom/curve.h"
#include "model/ob_kinds.h"
#include "tests/DID/DIDW/didw_fixture.h"

using namespace didwtest;

namespace {

constexpr uint32_t kGreen = 0x00FF00;

// Lengths of the runs of equal pixels along row y from x = 0.
std::vector<int> Runs(const Device& d, int y, int width) {
  std::vector<int> runs;
  uint32_t last = d.At(0, y);
  int n = 0;
  for (int x = 0; x < width; ++x) {
    if (d.At(x, y) == last) {
      ++n;
      continue;
    }
    runs.push_back(n);
    last = d.At(x, y);
    n = 1;
  }
  runs.push_back(n);
  return runs;
}

// Noise over the device's window, the device's line a text's thin solid
// line of `rgb`, under an override colour when asked.
void TextLineOverNoise(Device& d, uint32_t rgb, bool override) {
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      SetPixel(d.dc(), x, y, RGB((x * 37) & 255, (y * 91) & 255, (x * y) & 255));
  const int red[3] = {200, 10, 10};
  if (override) DID_SetOverrideColor(d.ctx(), 1, red);
  d.lineColour = Colour(rgb);
  d.line = OB_LineAttributes{};
  d.line.lineType = 1;
  d.line.color = &d.lineColour;
  d.line.transparency = 1;
}

// The text's hollow fill with a visible edge of its line, set through the
// pen's way (slot 48).
int SetTextEdge(Device& d, int rop) {
  d.fill = OB_FillAttributes{};
  d.fill.interiorStyle = 0;
  d.fill.color = &d.lineColour;
  d.fill.edgeVisibility = 1;
  d.fill.transparency = 1;
  return d.ctx()->slots.SetFillBrush(d.ctx(), &d.line, &d.fill, rop, nullptr);
}

std::vector<uint32_t> Pixels(const Device& d) {
  std::vector<uint32_t> out;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) out.push_back(d.At(x, y));
  return out;
}

}  // namespace

TEST(DidwLines, SolidLineColourEndsAndExtent) {
  Device d;
  ASSERT_EQ(d.Pen(1, 1, kRed), 1);
  ASSERT_EQ(d.Poly({10, 40, 90, 40}), 1);
  // World (x, y) is pixel (x, 80 - y); a line leaves out its end pixel.
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 40, 89, 40}));
  EXPECT_EQ(d.Count(kRed), 80);
}

TEST(DidwLines, DashLengthsFollowTheTablesAndTheWidth) {
  struct Case {
    int type;
    float width;
    int variant;
    double dashScale;
    std::vector<int> runs;  // along the line's middle row from x = 0
  } cases[] = {
      {2, 1, 0, 0, {15, 6, 15, 6, 15, 6, 15, 6, 15, 6, 15}},
      {2, 10, 0, 0, {50, 20, 50}},
      {3, 1, 0, 0, {3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6,
                    3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3}},
      {9, 1, 1, 0, {36, 9, 36, 9, 30}},
      {9, 1, 1, 2.0, {26, 6, 26, 6, 26, 6, 24}},
      {4, 1, 0, 0, {90, 6, 15, 6, 3}},
  };
  for (const Case& c : cases) {
    Device d;
    DID_SetLineStyleVariant(d.ctx(), c.variant);
    DID_SetDashScale(d.ctx(), c.dashScale);
    ASSERT_EQ(d.Pen(c.type, c.width, kRed), 1);
    d.Poly({0, 40, 120, 40});
    EXPECT_EQ(Runs(d, 40, 120), c.runs) << "type " << c.type << " width " << c.width;
  }
}

TEST(DidwLines, RoundCapsUnlessButtCapMode) {
  struct Case {
    int cap;
    int buttMode;
    uint32_t beyondEnd;
  } cases[] = {{0, 0, kWhite}, {1, 0, kRed}, {1, 1, kWhite}, {2, 0, kWhite}};
  for (const Case& c : cases) {
    Device d;
    DID_SetButtCapMode(d.ctx(), c.buttMode);
    ASSERT_EQ(d.Pen(1, 10, kRed, c.cap), 1);
    d.Poly({30, 40, 90, 40});
    EXPECT_EQ(d.At(27, 40), c.beyondEnd) << "cap " << c.cap << " butt " << c.buttMode;
    EXPECT_EQ(d.At(31, 44), kRed);
    DID_SetButtCapMode(d.ctx(), 0);
  }
}

TEST(DidwLines, JoinsShapeTheOuterCorner) {
  // A 10-pixel corner at device (60, 60): mitres reach the square's corner,
  // round joins stay within 5 pixels, bevels cut the corner off.
  struct Case {
    int join;
    uint32_t at64, at63, at61;
  } cases[] = {{0, kRed, kRed, kRed},
               {7, kRed, kRed, kRed},
               {3, kWhite, kRed, kRed},
               {4, kWhite, kWhite, kRed}};
  for (const Case& c : cases) {
    Device d;
    ASSERT_EQ(d.Pen(1, 10, kRed, 0, c.join), 1);
    d.Poly({20, 20, 60, 20, 60, 60});
    EXPECT_EQ(d.At(64, 64), c.at64) << "join " << c.join;
    EXPECT_EQ(d.At(63, 63), c.at63) << "join " << c.join;
    EXPECT_EQ(d.At(61, 61), c.at61) << "join " << c.join;
  }
}

TEST(DidwLines, CoordinatesBeyondSixteenBitsDoNotWrap) {
  // 1000 pixels per unit: the points lie at device x -40000 and 160000.
  Device d(120, 80, 32, 1000.0);
  ASSERT_EQ(d.Pen(1, 1, kRed), 1);
  d.Poly({-40, 0.04f, 160, 0.04f});
  EXPECT_EQ(d.Count(kRed), 120);
  EXPECT_EQ(d.Box(), (std::vector<int>{0, 40, 119, 40}));
  d.Clear();
  d.Brush(2, kBlue, 0);
  d.Poly({-50, 0.02f, 50, 0.02f, 50, 0.06f, -50, 0.06f}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.Count(kBlue), 120 * 40);
  EXPECT_EQ(d.Box(), (std::vector<int>{0, 20, 119, 59}));
}

TEST(DidwLines, DisjointPairsAndDegenerateFills) {
  Device d;
  d.Pen(1, 1, kRed);
  d.Poly({10, 70, 20, 70, 30, 70, 40, 70}, OB_DISJOINT_PAIRS);
  EXPECT_EQ(d.At(15, 10), kRed);
  EXPECT_EQ(d.At(25, 10), kWhite);
  EXPECT_EQ(d.At(35, 10), kRed);
  // A filled polygon on one line with the edge invisible is a polyline
  // through all its points (here with the thin pen of slot 47).
  OB_ColorEntry blue = Colour(kBlue);
  DID_SetEdgePen(d.ctx(), &blue);
  d.Poly({10, 40, 50, 40, 30, 40}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.At(45, 40), kBlue);
  EXPECT_EQ(d.At(51, 40), kWhite);
  // So is a solid one set up by slot 48, whose missing edge leaves the null
  // pen: the line takes the fill's colour. A fill with a visible edge draws
  // its edge only.
  d.Clear();
  d.Brush(2, kGreen, 0);
  d.Poly({10, 30, 50, 30, 30, 30, 70, 30}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.Count(kGreen), 60);
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 50, 69, 50}));
  d.Brush(2, kGreen, 1, kBlue);
  d.Poly({10, 20, 50, 20, 30, 20}, OB_CLOSED_POLYGON, 1);
  EXPECT_EQ(d.At(30, 60), kBlue);
  EXPECT_EQ(d.Count(kGreen), 60);
}

TEST(DidwMix, XorTwiceLeavesTheTargetAndTwoPointFillsStrokeOnce) {
  Device d;
  d.Clear(kBlue);
  for (int pass = 0; pass < 2; ++pass) {
    d.Brush(2, kRed, 1, kGreen, 0, 6);
    d.Poly({20, 20, 60, 20, 60, 60, 20, 60, 20, 20}, OB_CLOSED_POLYGON, 1);
    d.Pen(2, 3, kRed, 1, 3, 6);
    d.Poly({0, 10, 119, 70, 5, 75});
  }
  EXPECT_EQ(d.Count(kBlue), 120 * 80);
  // A two-point filled polygon with a visible edge is stroked once.
  d.Brush(2, kRed, 1, kGreen, 0, 6);
  d.Poly({10, 5, 100, 5}, OB_CLOSED_POLYGON, 1);
  EXPECT_EQ(d.At(50, 75), kBlue ^ kGreen);
}

TEST(DidwFill, SolidAreaWithEdgeAndExtent) {
  Device d;
  ASSERT_EQ(d.Brush(2, kRed, 1, kBlack), 1);
  ASSERT_EQ(d.Poly({20, 20, 60, 20, 60, 60, 20, 60, 20, 20}, OB_CLOSED_POLYGON, 1), 1);
  EXPECT_EQ(d.At(40, 40), kRed);
  EXPECT_EQ(d.At(20, 40), kBlack);
  std::vector<int> box = d.Box();
  const int model[4] = {20, 20, 60, 60};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], model[i], 1) << i;
  // A solid or hatched bundle without a usable colour fails instead of
  // filling with the brush before.
  d.fillColour = Colour(kBlue);
  d.fillColour.red = 300;
  EXPECT_EQ(d.ctx()->slots.SetFillBrush(d.ctx(), &d.line, &d.fill, 3, nullptr), 0);
  d.fill.interiorStyle = 4;
  d.fill.hatchIndex = 1;
  EXPECT_EQ(d.ctx()->slots.SetFillBrush(d.ctx(), &d.line, &d.fill, 3, nullptr), 0);
  // A hollow interior without visible edge is outlined in its fill colour.
  d.Clear();
  ASSERT_EQ(d.Brush(1, kBlue, 0), 1);
  d.Poly({20, 20, 60, 20, 60, 60, 20, 60, 20, 20}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.At(40, 20), kBlue);
  EXPECT_EQ(d.At(40, 40), kWhite);
}

// Solid fills without an edge one after another keep the device's brush in
// the DC: each still fills in its own colour, mix and the alternate rule,
// whatever was set on the DC between them, and a bundle without a usable
// colour still fails. A self-crossing star shows the rule (its centre is
// crossed twice), a fill over red the mix.
TEST(DidwFill, FillsOneAfterAnotherTakeTheirOwnColourMixAndRule) {
  // Pixels: the star's inner pentagon, its top arm, below it.
  const std::vector<float> star = {20, 40, 100, 40, 30, 5, 60, 75, 90, 5, 20, 40};
  struct Case {
    const char* name;
    void (*between)(HDC dc);
    uint32_t colour;
    int rop;
    uint32_t centre, arm;  // expected at the star's centre and one arm
  };
  const Case cases[] = {
      {"nothing between", [](HDC) {}, kBlue, 3, kRed, kBlue},
      {"winding rule set", [](HDC dc) { SetPolyFillMode(dc, WINDING); }, kBlue, 3, kRed, kBlue},
      {"mix set", [](HDC dc) { SetROP2(dc, R2_NOT); }, kBlue, 3, kRed, kBlue},
      // What another call selects in place of the device's pen or brush
      // it gives back (and deletes) itself.
      {"pen selected",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 3, 0);
         DeleteObject(SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen)));
       },
       kBlue, 3, kRed, kBlue},
      {"brush selected",
       [](HDC dc) { DeleteObject(SelectObject(dc, GetStockObject(BLACK_BRUSH))); }, kBlue, 3, kRed,
       kBlue},
      {"xor fill", [](HDC) {}, kBlue, 6, kRed, kRed ^ kBlue},
  };
  for (const Case& c : cases) {
    Device d;
    d.Clear(kRed);
    ASSERT_EQ(d.Brush(2, kGreen, 0), 1) << c.name;
    ASSERT_EQ(d.Poly({1, 79, 5, 79, 5, 75}, OB_CLOSED_POLYGON, 0), 1) << c.name;
    c.between(d.dc());
    ASSERT_EQ(d.Brush(2, c.colour, 0, kBlack, 0, c.rop), 1) << c.name;
    ASSERT_EQ(d.Poly(star, OB_CLOSED_POLYGON, 0), 1) << c.name;
    EXPECT_EQ(d.At(60, 48), c.centre) << c.name;
    EXPECT_EQ(d.At(60, 25), c.arm) << c.name;
    EXPECT_EQ(d.At(60, 70), kRed) << c.name;
  }
  Device d;
  ASSERT_EQ(d.Brush(2, kGreen, 0), 1);
  d.fillColour.red = 300;
  EXPECT_EQ(d.ctx()->slots.SetFillBrush(d.ctx(), &d.line, &d.fill, 3, nullptr), 0);
}

// A device point is the world point through the view, rounded to the
// nearest pixel with exact halves toward zero and clamped to the device
// limit (not-a-number to 0), one point as every point of a list.
TEST(DidwPoints, ListsMapAsSinglePoints) {
  const float big = 3e9f, nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  UT_Transform views[] = {{1, 0, 0, -1, 0, 80},
                          {0.5f, 0, 0, -0.5f, 0.25f, 10.75f},
                          {0.3f, 0.7f, -0.7f, 0.3f, -3, 5},
                          {1e-3f, 0, 0, 1e-3f, 0, 0},
                          {1e9f, 0, 0, -1e9f, 0, 0}};
  const std::vector<OB_Point> points = {{0, 0, 0},
                                        {2.5f, -2.5f, 0},
                                        {3.5f, -3.5f, 0},
                                        {2.6f, -2.6f, 0},
                                        {-0.0f, 0.5f, 0},
                                        {1.5f, 0.49f, 0},
                                        {big, -big, 0},
                                        {nan, 1, 0},
                                        {inf, -inf, 0},
                                        {-1e7f, 7e6f, 0},
                                        {1073741823.0f, -1073741823.0f, 0},
                                        {0.1f, 0.2f, 0},
                                        {12345.5f, -678.5f, 0}};
  Device d;
  for (UT_Transform& view : views) {
    UT_Transform* kept = d.ctx()->current;
    d.ctx()->current = &view;
    std::vector<POINT> all(points.size());
    DIDW_MapPoints(d.ctx(), points.data(), static_cast<int>(points.size()), all.data());
    for (size_t i = 0; i < points.size(); ++i) {
      const POINT one = DIDW_MapPoint(d.ctx(), points[i].x, points[i].y);
      EXPECT_EQ(all[i].x, one.x) << i << " " << view.a;
      EXPECT_EQ(all[i].y, one.y) << i << " " << view.a;
    }
    d.ctx()->current = kept;
  }
}

// A fill far larger than the window covers what the window shows of it and
// nothing else, self-crossing ones by their fill rule: only that part makes
// its region, so a triangle millions of pixels high costs what 120 x 80
// pixels cost.
TEST(DidwFill, HugePolygonsFillWhatTheWindowShows) {
  Device d;
  ASSERT_EQ(d.Brush(2, kRed, 0), 1);
  // Apex far above, base far below: the edges cross the window at x = 30
  // and x = 90 (the triangle is symmetric about x = 60).
  const float h = 4e6f, half = 30 * (2 * h) / (h - 40);
  ASSERT_EQ(d.Poly({60, h, 60 + half, 40 - h, 60 - half, 40 - h, 60, h}, OB_CLOSED_POLYGON, 0), 1);
  EXPECT_EQ(d.At(60, 40), kRed);
  EXPECT_EQ(d.At(33, 40), kRed);
  EXPECT_EQ(d.At(87, 40), kRed);
  EXPECT_EQ(d.At(26, 40), kWhite);
  EXPECT_EQ(d.At(94, 40), kWhite);
  // A bow tie crossing at the window's centre, its lobes to the left and
  // right: both fill, and the space above and below the crossing stays
  // empty.
  d.Clear();
  ASSERT_EQ(d.Poly({-1e7f, -1e7f, 1e7f + 120, 1e7f + 80, 1e7f + 120, -1e7f, -1e7f, 1e7f + 80, -1e7f,
                    -1e7f},
                   OB_CLOSED_POLYGON, 0),
            1);
  EXPECT_EQ(d.At(10, 40), kRed);
  EXPECT_EQ(d.At(110, 40), kRed);
  EXPECT_EQ(d.At(60, 10), kWhite);
  EXPECT_EQ(d.At(60, 70), kWhite);
}

TEST(DidwFill, HatchesRepeatEveryEightPixelsFromTheDeviceOrigin) {
  for (int index = 1; index <= 7; ++index) {
    Device d(64, 48);
    ASSERT_EQ(d.Brush(4, kRed, 0, kBlack, index), 1);
    d.Poly({0, 0, 64, 0, 64, 48, 0, 48}, OB_CLOSED_POLYGON, 0);
    int painted = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 56; ++x) {
        ASSERT_EQ(d.At(x, y), d.At(x + 8, y)) << index << " " << x << "," << y;
        ASSERT_EQ(d.At(x, y), d.At(x, y + 8)) << index << " " << x << "," << y;
        painted += d.At(x, y) != kWhite;
      }
    EXPECT_GT(painted, 0) << index;
    EXPECT_LT(painted, 56 * 40) << index;
    if (index == 1) {
      // Horizontal lines: whole rows.
      for (int y = 0; y < 8; ++y) EXPECT_EQ(d.At(0, y), d.At(37, y));
    }
    if (index == 7) {
      // The grey pattern is a checkerboard in the text (black) and
      // background (white) colours.
      EXPECT_NE(d.At(0, 0), d.At(1, 0));
      EXPECT_EQ(d.At(0, 0), d.At(1, 1));
      EXPECT_EQ(d.Count(kBlack) + d.Count(kWhite), 64 * 48);
    }
  }
}

TEST(DidwFill, PatternBuffersBecomePatternBrushesOnEveryDevice) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_Buffer tile = nullptr;
  ASSERT_EQ(ctx->slots.CreateOffscreen(ctx, 0, 8, 8, 0, 4, &tile), 1);
  HDC tileDC = static_cast<DIDW_Offscreen*>(tile)->dc;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(tileDC, x, y, (x < 4) != (y < 2) ? RGB(255, 0, 0) : 0);
  DIDW_UseWindowDC(ctx);
  ASSERT_EQ(d.Brush(3, kBlue, 0, kBlack, 0, 3, tile), 1);
  d.Poly({0, 0, 120, 0, 120, 80, 0, 80}, OB_CLOSED_POLYGON, 0);
  for (int y = 0; y < 80; y += 3)
    for (int x = 0; x < 120; x += 5) {
      const uint32_t expected = ((x % 8) < 4) != ((y % 8) < 2) ? kRed : kBlack;
      ASSERT_EQ(d.At(x, y), expected) << x << "," << y;
    }
  // On a printer page too.
  HDC printer = CreateDCA("WINSPOOL", "test", "/dev/null", nullptr);
  ASSERT_NE(printer, nullptr);
  DID_SetDeviceWindow(ctx, d.window(), printer, 1);
  ASSERT_EQ(d.Brush(3, kBlue, 0, kBlack, 0, 3, tile), 1);
  d.Poly({0, 0, 120, 0, 120, 80, 0, 80}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(GetPixel(printer, 5, 9), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(printer, 1, 9), RGB(0, 0, 0));
  // A tile without bitmap fails instead of filling with the brush before.
  DIDW_Offscreen empty{};
  EXPECT_EQ(d.Brush(3, kBlue, 0, kBlack, 0, 3, &empty), 0);
  DIDW_StripDC(printer);
  DeleteDC(printer);
  DID_SetDeviceWindow(ctx, d.window(), d.dc(), 1);
  ctx->slots.DestroyOffscreen(ctx, tile);
}

TEST(DidwFill, HighlightKeepsTheInteriorAndWidensTheEdge) {
  Device d;
  const int blue[3] = {0, 0, 255};
  DID_SetOverrideColor(d.ctx(), 8, blue);
  ASSERT_EQ(d.Brush(2, kRed, 1, kBlack), 1);
  d.Poly({20, 20, 60, 20, 60, 60, 20, 60, 20, 20}, OB_CLOSED_POLYGON, 1);
  EXPECT_EQ(d.At(40, 40), kRed);
  EXPECT_EQ(d.At(40, 60), kBlue);
  EXPECT_EQ(d.At(40, 61), kBlue);  // at least 4 pixels wide
  // While a sprite mask is the target every colour is black.
  d.Clear();
  DID_SetOverrideColor(d.ctx(), 0, nullptr);
  d.ctx()->targetKind = DID_TARGET_SPRITE_MASK;
  d.Brush(2, kRed, 0);
  d.Poly({20, 20, 60, 20, 60, 60, 20, 60}, OB_CLOSED_POLYGON, 0);
  EXPECT_EQ(d.At(40, 40), kBlack);
  d.ctx()->targetKind = DID_TARGET_WINDOW;
}

TEST(DidwMarkers, EveryTypeAtItsPixels) {
  struct Case {
    int type;
    std::vector<std::pair<int, int>> painted, blank;
  } cases[] = {
      {1, {{60, 40}, {59, 39}, {61, 41}}, {{62, 40}, {58, 40}, {60, 38}}},
      {2, {{60, 36}, {60, 44}, {56, 40}, {64, 40}}, {{57, 37}, {63, 43}}},
      {3, {{60, 36}, {56, 40}, {58, 38}, {62, 42}, {62, 38}}, {{61, 36}}},
      {5, {{58, 38}, {62, 42}, {62, 38}, {58, 42}}, {{60, 36}, {56, 40}}},
  };
  for (const Case& c : cases) {
    Device d;
    OB_ColorEntry red = Colour(kRed);
    DID_SetLinePen(d.ctx(), &red);
    OB_MarkerAttributes m{c.type, 10, &red, 0, 0, nullptr};
    const OB_Point at{60, 40, 0};
    ASSERT_EQ(DIDW_DrawMarkerPoints(d.ctx(), &at, 1, &m, 100), 1);
    for (auto [x, y] : c.painted) EXPECT_EQ(d.At(x, y), kRed) << c.type << ": " << x << "," << y;
    for (auto [x, y] : c.blank) EXPECT_EQ(d.At(x, y), kWhite) << c.type << ": " << x << "," << y;
    EXPECT_GT(d.Count(kRed), 0) << c.type;
  }
  // A circle of size 10 at 2 pixels per unit has radius 10.
  Device d(120, 80, 32, 2.0);
  OB_ColorEntry red = Colour(kRed);
  DID_SetLinePen(d.ctx(), &red);
  OB_MarkerAttributes circle{4, 10, &red, 0, 0, nullptr};
  const OB_Point centre{30, 20, 0};
  ASSERT_EQ(DIDW_DrawMarkerPoints(d.ctx(), &centre, 1, &circle, 100), 1);
  EXPECT_EQ(d.Box(), (std::vector<int>{50, 30, 70, 50}));
  EXPECT_EQ(d.At(60, 40), kWhite);
}

// Markers that would come out under 5 pixels across are drawn at that
// floor, in both size modes: plus, asterisk and cross symmetric about their
// point, the circle a round ring of radius 3 about it.
TEST(DidwMarkers, SmallMarkersAreDrawnAtTheFloorInTheirShapes) {
  const std::pair<int, const char*> shapes[] = {
      {2, "..#..\n..#..\n#####\n..#..\n..#..\n"},
      {3, "#.#.#\n.###.\n#####\n.###.\n#.#.#\n"},
      {5, "#...#\n.#.#.\n..#..\n.#.#.\n#...#\n"},
      {4, "..###..\n.#...#.\n#.....#\n#.....#\n#.....#\n.#...#.\n..###..\n"},
  };
  for (int mode : {0, 1})
    for (auto [type, shape] : shapes) {
      SCOPED_TRACE(testing::Message() << "type " << type << " mode " << mode);
      Device d;
      OB_ColorEntry red = Colour(kRed);
      DID_SetLinePen(d.ctx(), &red);
      // Absolute: 1 unit at a pixel a unit; scaled: the nominal size 1 of a
      // 100-unit reference.
      OB_MarkerAttributes m{type, 1, &red, mode, 0, nullptr};
      const OB_Point at{60, 40, 0};
      ASSERT_EQ(DIDW_DrawMarkerPoints(d.ctx(), &at, 1, &m, 100), 1);
      const std::vector<int> box = d.Box();
      ASSERT_EQ(box.size(), 4u);
      std::string rows;
      for (int y = box[1]; y <= box[3]; ++y) {
        for (int x = box[0]; x <= box[2]; ++x) rows += d.At(x, y) == kRed ? '#' : '.';
        rows += '\n';
      }
      EXPECT_EQ(rows, shape);
      EXPECT_EQ(
          box, type == 4 ? (std::vector<int>{57, 37, 63, 43}) : (std::vector<int>{58, 38, 62, 42}));
    }
}

// Every marker type, at the nominal size and larger, in both size modes and
// on points that fall between pixels: its ink is symmetric about its
// point's pixel, which every marker but the circle covers.
TEST(DidwMarkers, InkIsSymmetricAboutItsPoint) {
  const OB_Point points[] = {{40, 26, 0}, {40.3f, 26.2f, 0}, {39.7f, 25.65f, 0}};
  for (int mode : {0, 1})
    for (int type = 1; type <= 5; ++type)
      for (float size : {1.0f, 6.0f, 10.0f, 17.0f})
        for (const OB_Point& at : points) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << type << " size " << size
                                          << " at " << at.x << "," << at.y);
          Device d(120, 80, 32, 1.5);
          OB_ColorEntry red = Colour(kRed);
          DID_SetLinePen(d.ctx(), &red);
          OB_MarkerAttributes m{type, size, &red, mode, 0, nullptr};
          ASSERT_EQ(DIDW_DrawMarkerPoints(d.ctx(), &at, 1, &m, 100), 1);
          const POINT c = DIDW_MapPoint(d.ctx(), at.x, at.y);
          const std::vector<int> box = d.Box();
          ASSERT_GE(box[0], 0);
          EXPECT_EQ(box[0] + box[2], 2 * c.x);
          EXPECT_EQ(box[1] + box[3], 2 * c.y);
          int asymmetric = 0;
          for (int y = box[1]; y <= box[3]; ++y)
            for (int x = box[0]; x <= box[2]; ++x)
              asymmetric += (d.At(x, y) == kRed) != (d.At(2 * c.x - x, 2 * c.y - y) == kRed);
          EXPECT_EQ(asymmetric, 0);
          if (type != 4) {
            EXPECT_EQ(d.At(c.x, c.y), kRed);
          }
          // Plus and cross arms reach as far on every side.
          if (type == 2) {
            EXPECT_EQ(box[2] - box[0], box[3] - box[1]);
          }
        }
}

TEST(DidwMarkers, ManyAsterisksAreDrawnInBatches) {
  Device d;
  OB_ColorEntry red = Colour(kRed);
  DID_SetLinePen(d.ctx(), &red);
  OB_MarkerAttributes m{3, 4, &red, 0, 0, nullptr};
  // 6000 asterisks need 48000 points, over three times the point buffer.
  std::vector<OB_Point> points(6000, OB_Point{10, 70, 0});
  points.back() = OB_Point{100, 10, 0};
  ASSERT_EQ(DIDW_DrawMarkerPoints(d.ctx(), points.data(), 6000, &m, 100), 1);
  EXPECT_EQ(d.At(100, 70), kRed);
  EXPECT_EQ(d.At(10, 10), kRed);
  std::vector<OB_Point> tooMany(DIDW_POINT_BUFFER + 1, OB_Point{10, 10, 0});
  EXPECT_EQ(DIDW_DrawMarkerPoints(d.ctx(), tooMany.data(), DIDW_POINT_BUFFER + 1, &m, 100), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_SIZE_LIMIT);
}

TEST(DidwGlyphs, SpansPaintEveryPixelOfTheirRuns) {
  Device d;
  OB_ColorEntry red = Colour(kRed);
  DID_SetLinePen(d.ctx(), &red);
  const int16_t spans[] = {10, 5, 10, 5, 0, 0, 4, 0};
  ASSERT_EQ(d.ctx()->slots.DrawSpans(d.ctx(), 2, spans, 2, 3), 1);
  EXPECT_EQ(d.At(12, 8), kRed);
  EXPECT_EQ(d.Count(kRed), 1 + 5);
  EXPECT_EQ(d.At(6, 3), kRed);
  EXPECT_EQ(d.At(7, 3), kWhite);
  // More spans than the point buffer holds at once.
  std::vector<int16_t> many;
  for (int i = 0; i < 10000; ++i) {
    const int16_t y = static_cast<int16_t>(i % 80);
    many.insert(many.end(), {100, y, 110, y});
  }
  d.Clear();
  ASSERT_EQ(d.ctx()->slots.DrawSpans(d.ctx(), 10000, many.data(), 0, 0), 1);
  EXPECT_EQ(d.Count(kRed), 11 * 80);
  EXPECT_EQ(d.ctx()->slots.DrawSpans(d.ctx(), 0, many.data(), 0, 0), 0);
}

TEST(DidwGlyphs, OutlinesFillUnderWindingAndRestoreTheMode) {
  Device d;
  d.Brush(2, kRed, 0);
  SetPolyFillMode(d.dc(), ALTERNATE);
  // Two overlapping squares in one outline, same direction: winding fills
  // the overlap too.
  const UT_IPoint outline[] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10},
                               {20, 20}, {50, 20}, {50, 50}, {20, 50}, {20, 20}};
  ASSERT_EQ(d.ctx()->slots.DrawGlyphPolygon(d.ctx(), outline, 10), 1);
  EXPECT_EQ(d.At(30, 30), kRed);
  EXPECT_EQ(GetPolyFillMode(d.dc()), ALTERNATE);
}

TEST(DidwPolygonSet, SubPolygonsWithInvisibleEdges) {
  Device d;
  // Two squares; the second's edge leaving its first vertex is invisible.
  OB_Point points[] = {{10, 10, 0}, {30, 10, 0}, {30, 30, 0}, {10, 30, 0},
                       {50, 10, 0}, {70, 10, 0}, {70, 30, 0}, {50, 30, 0}};
  int32_t flags[] = {2, 2, 2, 4, 1, 2, 2, 2};
  OB_PolylineGeometry set{OB_POLYGON_SET, 8, points, flags};
  d.Brush(2, kRed, 1, kBlue);
  ASSERT_EQ(DIDW_DrawPolygonSetGeometry(d.ctx(), &set), 1);
  EXPECT_EQ(d.At(20, 60), kRed);
  EXPECT_EQ(d.At(60, 60), kRed);
  EXPECT_EQ(d.At(40, 60), kWhite);
  EXPECT_EQ(d.At(20, 70), kBlue);   // first square's bottom edge
  EXPECT_EQ(d.At(60, 70), kWhite);  // second square's bottom edge is invisible
  EXPECT_EQ(d.At(70, 60), kBlue);
}

TEST(DidwBoxes, HighlightBoxAndPointMarks) {
  Device d;
  OB_ColorEntry red = Colour(kRed);
  DID_SetLinePen(d.ctx(), &red);
  const float box[4] = {10, 10, 50, 40};
  ASSERT_EQ(d.ctx()->slots.DrawHighlightBox(d.ctx(), box), 1);
  EXPECT_EQ(d.At(10, 40), kRed);
  EXPECT_EQ(d.At(30, 40), kRed);
  EXPECT_EQ(d.At(30, 55), kWhite);
  d.Clear();
  const float xy[2] = {60, 40};
  ASSERT_EQ(d.ctx()->slots.DrawPointMarks(d.ctx(), xy, 1), 1);
  EXPECT_EQ(d.At(57, 34), kRed);
  EXPECT_EQ(d.At(60, 40), kRed);
  EXPECT_EQ(d.Box(), (std::vector<int>{57, 34, 63, 46}));
}

// ---- Slots over the kind records --------------------------------------------

TEST(DidwKindSlots, ConicsFillClosedArcsAndStrokeOpenOnes) {
  // A circle of radius 20 around world (60, 40), i.e. pixel (60, 40).
  HV_ArcObject arc{};
  arc.geometry = OB_ArcGeometry{OB_ARC_PIE, {60, 40, 0}, 20, 20, 0, {80, 40, 0}, {80, 40, 0}};
  {
    Device d;
    d.Brush(2, kRed, 1, kBlue);
    ASSERT_EQ(d.ctx()->slots.DrawConic(d.ctx(), &arc, 0), 1);
    // A full pie: the interior, the radius to the start point and the rim.
    EXPECT_EQ(d.At(60, 45), kRed);
    EXPECT_EQ(d.At(50, 30), kRed);
    EXPECT_EQ(d.At(70, 40), kBlue);
    EXPECT_EQ(d.At(60, 20), kBlue);  // top of the outline
    EXPECT_EQ(d.At(60, 17), kWhite);
    EXPECT_EQ(d.At(83, 40), kWhite);
  }
  {
    // The same arc open: the fill brush is not used, only the outline.
    Device d;
    arc.geometry.closure = OB_ARC_OPEN;
    d.Brush(2, kRed, 1, kBlue);
    ASSERT_EQ(d.ctx()->slots.DrawConic(d.ctx(), &arc, 0), 1);
    EXPECT_EQ(d.Count(kRed), 0);
    EXPECT_EQ(d.At(60, 20), kBlue);
    EXPECT_EQ(d.At(60, 60), kBlue);
    EXPECT_EQ(d.At(60, 40), kWhite);
  }
  Device d;
  EXPECT_EQ(d.ctx()->slots.DrawConic(d.ctx(), nullptr, 0), 0);
}

TEST(DidwKindSlots, CubicsAreFlattenedThroughTheView) {
  Device d;
  d.Pen(1, 1, kRed);
  // A straight cubic is one segment; a bent one passes near its midpoint.
  const DID_Cubic straight{{{10, 70}, {30, 70}, {60, 70}, {90, 70}}};
  ASSERT_EQ(d.ctx()->slots.DrawPolybezier(d.ctx(), &straight, 0), 1);
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 10, 89, 10}));
  d.Clear();
  // From (10, 10) over controls at y 70 to (90, 10): the middle of the
  // curve is at world (50, 55), pixel (50, 25).
  const DID_Cubic bent{{{10, 10}, {10, 70}, {90, 70}, {90, 10}}};
  ASSERT_EQ(d.ctx()->slots.DrawPolybezier(d.ctx(), &bent, 0), 1);
  EXPECT_EQ(d.At(50, 25), kRed);
  EXPECT_EQ(d.Box(), (std::vector<int>{10, 25, 90, 70}));
  // Filled when the brush says so: the area under the arch.
  d.Clear();
  d.Brush(2, kBlue, 0);
  ASSERT_EQ(d.ctx()->slots.DrawPolybezier(d.ctx(), &bent, 0), 1);
  EXPECT_EQ(d.At(50, 50), kBlue);
  EXPECT_EQ(d.ctx()->slots.DrawPolybezier(d.ctx(), nullptr, 0), 0);
}

TEST(DidwKindSlots, PolygonSetAndMarkersFromTheirRecords) {
  Device d;
  OB_Point points[] = {{10, 10, 0}, {30, 10, 0}, {30, 30, 0}, {10, 30, 0},
                       {50, 10, 0}, {70, 10, 0}, {70, 30, 0}, {50, 30, 0}};
  int32_t flags[] = {2, 2, 2, 4, 1, 2, 2, 2};
  HV_PolylineObject set{};
  set.geometry = OB_PolylineGeometry{OB_POLYGON_SET, 8, points, flags};
  d.Brush(2, kRed, 1, kBlue);
  ASSERT_EQ(d.ctx()->slots.DrawPolygonSet(d.ctx(), &set, 0), 1);
  EXPECT_EQ(d.At(20, 60), kRed);
  EXPECT_EQ(d.At(60, 60), kRed);
  EXPECT_EQ(d.At(20, 70), kBlue);
  EXPECT_EQ(d.At(60, 70), kWhite);
  EXPECT_EQ(d.ctx()->slots.DrawPolygonSet(d.ctx(), nullptr, 0), 0);

  d.Clear();
  OB_ColorEntry red = Colour(kRed);
  DID_SetLinePen(d.ctx(), &red);
  OB_Point at[] = {{30, 40, 0}, {90, 40, 0}};
  HV_PolymarkerObject markers{};
  markers.npoints = 2;
  markers.points = at;
  markers.marker = OB_MarkerAttributes{2, 10, &red, 0, 0, nullptr};
  ASSERT_EQ(d.ctx()->slots.DrawMarkers(d.ctx(), &markers, 100, 0), 1);
  EXPECT_EQ(d.At(30, 36), kRed);
  EXPECT_EQ(d.At(94, 40), kRed);
  EXPECT_EQ(d.At(33, 37), kWhite);
  EXPECT_EQ(d.ctx()->slots.DrawMarkers(d.ctx(), nullptr, 100, 0), 0);
}

// A bar for slot 63 from x, y pairs, in the line of the device's text.
DID_TextBar Bar(const Device& d, const std::vector<float>& xy) {
  DID_TextBar bar{d.line.color, d.line.lineWidth, int32_t(xy.size() / 2), {}};
  for (size_t i = 0; i + 1 < xy.size() && i < 10; i += 2) bar.points[i / 2] = {xy[i], xy[i + 1], 0};
  return bar;
}

TEST(DidwTextBars, BarsInOneCallPaintWhatTheEdgeAndPolygonPaint) {
  // Placeholder bars: a flat one, one a row high, one on its row's edge
  // between pixels, a turned text's diagonal, one partly off the window,
  // one drawn right to left, a column, a column taller than the rows the
  // device paints a bar as; under copy and xor mixes and under an override
  // colour. Each is drawn on a window of noise in one call and through the
  // fill set-up and the polygon, and the pixels must agree; so must all of
  // them in one call, in colours of their own, and one by one.
  const std::vector<std::vector<float>> bars = {
      {10, 20.2f, 70, 20.2f, 70, 20.4f, 10, 20.4f, 10, 20.2f},
      {5, 40, 100, 40, 100, 41, 5, 41, 5, 40},
      {12.5f, 60.5f, 30.5f, 60.5f, 30.5f, 62.5f, 12.5f, 62.5f, 12.5f, 60.5f},
      {20, 10, 80, 35},
      {-20, 70, 140, 70, 140, 72, -20, 72, -20, 70},
      {90, 75.2f, 8, 75.2f, 8, 75.4f, 90, 75.4f, 90, 75.2f},
      {30, 50, 30.2f, 50, 30.2f, 55, 30, 55, 30, 50},
      {110, 5, 110.3f, 5, 110.3f, 45, 110, 45, 110, 5},
  };
  const uint32_t rgbs[] = {0x1080F0, 0x20F010, 0x1080F0, 0xF02010};
  for (int rop : {3, 6})
    for (bool override : {false, true}) {
      for (size_t b = 0; b < bars.size(); ++b) {
        SCOPED_TRACE(testing::Message()
                     << "bar " << b << " rop " << rop << " override " << override);
        std::vector<OB_Point> points;
        for (size_t i = 0; i + 1 < bars[b].size(); i += 2)
          points.push_back({bars[b][i], bars[b][i + 1], 0});
        std::vector<uint32_t> drawn[2];
        for (int way = 0; way < 2; ++way) {
          Device d;
          TextLineOverNoise(d, 0x1080F0, override);
          d.line.lineWidth = 0.4f;
          if (way == 0) {
            const DID_TextBar bar = Bar(d, bars[b]);
            ASSERT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), &bar, 1, rop), 1);
          } else {
            ASSERT_EQ(SetTextEdge(d, rop), 1);
            ASSERT_EQ(
                d.ctx()->slots.DrawPolygon(d.ctx(), points.data(), int(points.size()), 0, 0, 1, 0),
                1);
          }
          drawn[way] = Pixels(d);
        }
        EXPECT_EQ(drawn[0], drawn[1]);
      }
      SCOPED_TRACE(testing::Message() << "all, rop " << rop << " override " << override);
      std::vector<uint32_t> drawn[2];
      for (int way = 0; way < 2; ++way) {
        Device d;
        TextLineOverNoise(d, 0, override);
        std::vector<OB_ColorEntry> colours;
        for (uint32_t rgb : rgbs) colours.push_back(Colour(rgb));
        std::vector<DID_TextBar> run;
        for (size_t b = 0; b < bars.size(); ++b) {
          d.line.lineWidth = b % 3 == 0 ? 0.4f : 1.2f;
          d.line.color = &colours[b % colours.size()];
          run.push_back(Bar(d, bars[b]));
        }
        if (way == 0) {
          ASSERT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), run.data(), int(run.size()), rop),
                    int(run.size()));
        } else {
          for (const DID_TextBar& bar : run)
            ASSERT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), &bar, 1, rop), 1);
        }
        drawn[way] = Pixels(d);
      }
      EXPECT_EQ(drawn[0], drawn[1]);
    }
  // A pen two pixels wide or more, or a colour that does not resolve, is
  // left to the fill set-up and the polygon: the bars before it are drawn,
  // and none from it on.
  Device d;
  TextLineOverNoise(d, 0x1080F0, false);
  d.Clear();
  d.line.lineWidth = 0.5f;
  const DID_TextBar flat = Bar(d, {10, 10, 50, 10});
  std::vector<DID_TextBar> run = {flat, flat, flat};
  run[1].width = 2.5f;
  EXPECT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), run.data(), 3, 3), 1);
  EXPECT_EQ(d.Count(0x1080F0), 40);
  d.Clear();
  run[1].width = 0.5f;
  run[1].colour = nullptr;
  EXPECT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), run.data() + 1, 2, 3), 0);
  EXPECT_EQ(d.ctx()->slots.DrawTextBars(d.ctx(), run.data(), 0, 3), 0);
  EXPECT_EQ(d.Count(kWhite), 120 * 80);
}

TEST(DidwTextBars, GlyphRowsInOneCallPaintWhatThePenPaints) {
  // Rows {x1, y, x2, y} of one pixel, of many, partly off the window and
  // moved by the character origin, under copy and xor mixes and an
  // override colour: through slot 64 and through the pen's set-up and
  // slot 10 alike.
  const int16_t rows[] = {3, 2, 3, 2, 5, 4, 40, 4, -9, 6, 12, 6, 100, 7, 130, 7, 0, 30, 119, 30};
  const int count = int(std::size(rows) / 4);
  for (int rop : {3, 6})
    for (bool override : {false, true}) {
      SCOPED_TRACE(testing::Message() << "rop " << rop << " override " << override);
      std::vector<uint32_t> drawn[2];
      for (int way = 0; way < 2; ++way) {
        Device d;
        TextLineOverNoise(d, 0x30A050, override);
        if (way == 0) {
          ASSERT_EQ(d.ctx()->slots.DrawTextRows(d.ctx(), &d.line, rop, 0, nullptr, 0, 0), 1);
          ASSERT_EQ(d.ctx()->slots.DrawTextRows(d.ctx(), &d.line, rop, count, rows, 4, 20), 1);
        } else {
          ASSERT_EQ(SetTextEdge(d, rop), 1);
          ASSERT_EQ(d.ctx()->slots.DrawSpans(d.ctx(), count, rows, 4, 20), 1);
        }
        drawn[way] = Pixels(d);
      }
      EXPECT_EQ(drawn[0], drawn[1]);
    }
  {
    // Rows sent with another line than the one asked about take that
    // line's colour.
    Device d;
    TextLineOverNoise(d, 0x30A050, false);
    ASSERT_EQ(d.ctx()->slots.DrawTextRows(d.ctx(), &d.line, 3, 0, nullptr, 0, 0), 1);
    OB_ColorEntry other = Colour(0xC02010);
    d.line.color = &other;
    ASSERT_EQ(d.ctx()->slots.DrawTextRows(d.ctx(), &d.line, 3, count, rows, 4, 20), 1);
    EXPECT_EQ(d.At(9, 24), 0xC02010u);
    EXPECT_EQ(d.At(44, 24), 0xC02010u);
  }
  // A dashed line is left to the pen.
  Device d;
  d.lineColour = Colour(0x30A050);
  d.line = OB_LineAttributes{};
  d.line.lineType = 2;
  d.line.color = &d.lineColour;
  EXPECT_EQ(d.ctx()->slots.DrawTextRows(d.ctx(), &d.line, 3, 0, nullptr, 0, 0), -1);
}
