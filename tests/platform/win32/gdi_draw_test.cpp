// Geometry of the primitives: pixel layout of rectangles and thin lines,
// dash lengths, brushes, huge coordinates and malformed calls.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

namespace {

// The run lengths of black pixels along row y (or column x) as "on,off,on,..."
std::string Runs(const Canvas& c, int y, int x0, int x1) {
  std::string out;
  int run = 0;
  bool on = c.At(x0, y) == 0;
  for (int x = x0; x < x1; ++x) {
    bool b = c.At(x, y) == 0;
    if (b != on) {
      out += std::to_string(run) + (on ? "+" : "-") + " ";
      run = 0;
      on = b;
    }
    ++run;
  }
  return out + std::to_string(run) + (on ? "+" : "-");
}

}  // namespace

TEST(GdiDraw, RectangleExcludesRightAndBottomAndNullPenShrinksTheFill) {
  Canvas c(12, 12);
  c.Fill(0xFFFFFF);
  {
    Use pen(c.dc(), G(CreatePen(PS_SOLID, 1, RGB(255, 0, 0))));
    Use brush(c.dc(), G(CreateSolidBrush(RGB(0, 0, 255))));
    Rectangle(c.dc(), 2, 3, 8, 9);
  }
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      bool border =
          (x >= 2 && x <= 7 && y >= 3 && y <= 8) && (x == 2 || x == 7 || y == 3 || y == 8);
      bool inside = x > 2 && x < 7 && y > 3 && y < 8;
      uint32_t want = border ? 0xFF0000 : inside ? 0x0000FF : 0xFFFFFF;
      ASSERT_EQ(c.At(x, y), want) << x << "," << y;
    }
  }
  // With the null pen the fill covers (2..6, 3..7): what an off-screen
  // buffer's Rectangle(-1, -1, w + 1, h + 1) relies on to cover everything.
  c.Fill(0xFFFFFF);
  {
    Use pen(c.dc(), GetStockObject(NULL_PEN));
    Use brush(c.dc(), GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc(), 2, 3, 8, 9);
  }
  EXPECT_EQ(c.Count(0), 5 * 5);
  EXPECT_EQ(c.At(2, 3), 0u);
  EXPECT_EQ(c.At(6, 7), 0u);
  c.Fill(0xFFFFFF);
  {
    Use pen(c.dc(), GetStockObject(NULL_PEN));
    Use brush(c.dc(), GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc(), -1, -1, 13, 13);
  }
  EXPECT_EQ(c.Count(0), 144);
}

// A rectangle whose thin solid pen has the brush's colour (how the drawing
// device erases) is one block of that colour: the copy mix gives the same
// pixels as a mix that paints through the rasterizer, under a viewport
// origin and a clip region, for boxes given either way round or partly off
// the surface.
TEST(GdiDraw, RectangleInTheBrushColourCoversWhatThePaintedFormCovers) {
  const struct {
    int l, t, r, b;
  } boxes[] = {{2, 3, 8, 9}, {8, 9, 2, 3}, {-4, -2, 5, 30}, {0, 0, 24, 20}, {5, 5, 7, 7}};
  for (bool clip : {false, true}) {
    for (const auto& box : boxes) {
      SCOPED_TRACE(std::to_string(box.l) + "," + std::to_string(box.t) + (clip ? " clipped" : ""));
      auto draw = [&](int rop) {
        auto c = std::make_unique<Canvas>(24, 20);
        c->Fill(0xFFFFFF);
        SetViewportOrgEx(c->dc(), 1, 2, nullptr);
        HRGN region = CreateRectRgn(3, 1, 11, 14);
        HRGN other = CreateRectRgn(14, 4, 20, 18);
        CombineRgn(region, region, other, RGN_OR);
        if (clip) SelectClipRgn(c->dc(), region);
        DeleteObject(G(region));
        DeleteObject(G(other));
        SetROP2(c->dc(), rop);
        Use pen(c->dc(), G(CreatePen(PS_SOLID, 1, RGB(10, 20, 30))));
        Use brush(c->dc(), G(CreateSolidBrush(RGB(10, 20, 30))));
        Rectangle(c->dc(), box.l, box.t, box.r, box.b);
        return c->Pixels();
      };
      const std::vector<uint32_t> copied = draw(R2_COPYPEN), masked = draw(R2_MASKPEN);
      EXPECT_EQ(copied, masked);
      EXPECT_NE(copied, std::vector<uint32_t>(copied.size(), 0xFFFFFF));
    }
  }
}

TEST(GdiDraw, ThinLinesLeaveOutTheEndPixel) {
  Canvas c(10, 10);
  c.Fill(0xFFFFFF);
  Use pen(c.dc(), G(CreatePen(PS_SOLID, 0, 0)));
  MoveToEx(c.dc(), 1, 1, nullptr);
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(Runs(c, 1, 0, 10), "1- 5+ 4-");
  POINT cur;
  GetCurrentPositionEx(c.dc(), &cur);
  EXPECT_EQ(cur.x, 6);
  LineTo(c.dc(), 6, 1);  // zero length: nothing
  EXPECT_EQ(c.Count(0), 5);
  // A diagonal steps one pixel per column.
  MoveToEx(c.dc(), 0, 9, nullptr);
  LineTo(c.dc(), 4, 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.At(i, 9 - i), 0u) << i;
  EXPECT_EQ(c.At(4, 5), 0xFFFFFFu);
}

TEST(GdiDraw, DashLengthsFollowTheUserStyle) {
  Canvas c(400, 60);
  struct {
    DWORD width;
    std::vector<DWORD> dashes;
    const char* runs;
  } cases[] = {
      // Line type 2 at one device pixel: 5 and 2 times 3 on a width-0 pen.
      {0, {15, 6}, "15+ 6- 15+ 6- 15+ 6- 15+ 6- 15+ 6- 5+ 2-"},
      // The same type at 10 pixels: 50 and 20, flat ends.
      {10, {50, 20}, "50+ 20- 50+ 20- 10+"},
      // Dash-dot as the device scales it.
      {0, {30, 6, 15, 6}, "30+ 6- 15+ 6- 30+ 6- 15+ 4-"},
  };
  for (auto& t : cases) {
    c.Fill(0xFFFFFF);
    SetBkMode(c.dc(), TRANSPARENT);
    Use pen(c.dc(), G(UserPen(t.width, t.dashes, 0)));
    MoveToEx(c.dc(), 0, 30, nullptr);
    int end = t.width ? 150 : 110;
    LineTo(c.dc(), end, 30);
    EXPECT_EQ(Runs(c, 30, 0, end + (t.width ? 0 : 2)), t.runs) << t.width;
    if (t.width) {
      // Ten rows thick, centred on the line.
      EXPECT_EQ(c.At(0, 25), 0u);
      EXPECT_EQ(c.At(0, 34), 0u);
      EXPECT_EQ(c.At(0, 24), 0xFFFFFFu);
      EXPECT_EQ(c.At(0, 35), 0xFFFFFFu);
    }
  }
}

TEST(GdiDraw, DashesRunOnAcrossVerticesAndGapsTakeTheBackgroundWhenOpaque) {
  Canvas c(40, 40);
  c.Fill(0xFFFFFF);
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), RGB(0, 255, 0));
  Use pen(c.dc(), G(UserPen(0, {15, 6}, 0)));
  POINT p[] = {{0, 10}, {10, 10}, {10, 39}};
  Polyline(c.dc(), p, 3);
  // 10 dash pixels on the row, then 5 more down the column, then the gap.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 10), 0u) << x;
  for (int y = 10; y < 15; ++y) EXPECT_EQ(c.At(10, y), 0u) << y;
  for (int y = 15; y < 21; ++y) EXPECT_EQ(c.At(10, y), 0x00FF00u) << y;
  EXPECT_EQ(c.At(10, 21), 0u);
}

TEST(GdiDraw, ArcWithEqualEndsIsTheWholeEllipse) {
  Canvas a(50, 50), e(50, 50);
  for (Canvas* k : {&a, &e}) {
    k->Fill(0xFFFFFF);
    SelectObject(k->dc(), GetStockObject(NULL_BRUSH));
    SelectObject(k->dc(), GetStockObject(BLACK_PEN));
  }
  Arc(a.dc(), 5, 8, 45, 40, 5, 20, 5, 20);
  Ellipse(e.dc(), 5, 8, 45, 40);
  EXPECT_GT(a.Count(0), 80);
  EXPECT_EQ(a.Pixels(), e.Pixels());
  // The outline stays inside the bounding box, right and bottom excluded.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      if (e.At(x, y) == 0) {
        ASSERT_TRUE(x >= 5 && x < 45 && y >= 8 && y < 40) << x << "," << y;
      }
}

TEST(GdiDraw, HatchAndPatternBrushesAlignToTheDeviceOrigin) {
  Canvas c(16, 16);
  c.Fill(0xFFFFFF);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  // A one-bit checkerboard: rows 0xAA and 0x55, 16-bit padded rows.
  uint8_t bits[16];
  for (int i = 0; i < 8; ++i) {
    bits[2 * i] = (i % 2) ? 0x55 : 0xAA;
    bits[2 * i + 1] = 0;
  }
  HBITMAP grey = CreateBitmap(8, 8, 1, 1, bits);
  {
    Use pen(c.dc(), GetStockObject(NULL_PEN));
    Use brush(c.dc(), G(CreatePatternBrush(grey)));
    DeleteObject(G(grey));  // the brush keeps its own copy
    Rectangle(c.dc(), 3, 3, 15, 15);
  }
  // 1 bits take the background colour, 0 bits the text colour, at device
  // positions: pixel (x, y) shows bit x of row y, wherever the shape starts.
  for (int y = 3; y < 14; ++y)
    for (int x = 3; x < 14; ++x)
      ASSERT_EQ(c.At(x, y), ((x + y) % 2 == 0) ? 0x0000FFu : 0xFF0000u) << x << "," << y;
  // Hatches paint lines in the brush colour; transparent mode keeps the rest.
  c.Fill(0xFFFFFF);
  SetBkMode(c.dc(), TRANSPARENT);
  {
    Use brush(c.dc(), G(CreateHatchBrush(HS_VERTICAL, RGB(0, 128, 0))));
    RECT r{1, 1, 16, 16};
    FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(GetCurrentObject(c.dc(), OBJ_BRUSH)));
  }
  for (int x = 1; x < 16; ++x) EXPECT_EQ(c.At(x, 5), x % 8 == 0 ? 0x008000u : 0xFFFFFFu) << x;
}

TEST(GdiDraw, HugeCoordinatesDrawTheVisiblePart) {
  const int M = 1000000;
  // A thin diagonal through the canvas from far outside.
  Canvas c(100, 100);
  c.Fill(0xFFFFFF);
  {
    Use pen(c.dc(), G(CreatePen(PS_SOLID, 0, 0)));
    MoveToEx(c.dc(), -M, -M, nullptr);
    LineTo(c.dc(), M, M);
  }
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(c.At(x, y) == 0, x == y) << x << "," << y;
  // A filled triangle with one far edge matches the same edge drawn small.
  Canvas big(100, 100), small(100, 100);
  for (Canvas* k : {&big, &small}) {
    k->Fill(0xFFFFFF);
    SelectObject(k->dc(), GetStockObject(NULL_PEN));
    SelectObject(k->dc(), GetStockObject(BLACK_BRUSH));
  }
  POINT far[] = {{-3, 7}, {M * 2 - 3, 7 + M}, {-3, 7 + M}};
  POINT near[] = {{-3, 7}, {197, 107}, {-3, 107}};
  Polygon(big.dc(), far, 3);
  Polygon(small.dc(), near, 3);
  EXPECT_GT(big.Count(0), 1000);
  EXPECT_EQ(big.Pixels(), small.Pixels());
  // The same with the far corners further out, so that an edge's steps (and,
  // rising from far above, its start) leave the filler's 64-bit range, and
  // with the near triangle turned upside down.
  for (const int far_off : {10 * M, 100 * M}) {
    for (const bool up : {false, true}) {
      SCOPED_TRACE(testing::Message() << far_off << (up ? " rising" : " falling"));
      Canvas f(100, 100), n(100, 100);
      for (Canvas* k : {&f, &n}) {
        k->Fill(0xFFFFFF);
        SelectObject(k->dc(), GetStockObject(NULL_PEN));
        SelectObject(k->dc(), GetStockObject(BLACK_BRUSH));
      }
      const int s = up ? -1 : 1, y0 = up ? 107 : 7;
      POINT fp[] = {{-3, y0}, {far_off * 2 - 3, y0 + s * far_off}, {-3, y0 + s * far_off}};
      POINT np[] = {{-3, y0}, {397, y0 + s * 200}, {-3, y0 + s * 200}};
      Polygon(f.dc(), fp, 3);
      Polygon(n.dc(), np, 3);
      EXPECT_GT(f.Count(0), 1000);
      EXPECT_EQ(f.Pixels(), n.Pixels());
    }
  }
  // Beyond cairo's range: a wide dashed line from 10^7 pixels away keeps its
  // dash phase.
  Canvas wide(100, 20), ref(100, 20);
  for (Canvas* k : {&wide, &ref}) {
    k->Fill(0xFFFFFF);
    SetBkMode(k->dc(), TRANSPARENT);
  }
  const int period = 42 * 250000;  // whole dash periods: the phase at 0 is the same
  {
    Use pen(wide.dc(), G(UserPen(5, {21, 21}, 0)));
    MoveToEx(wide.dc(), -period - 10, 10, nullptr);
    LineTo(wide.dc(), 10 * M, 10);
  }
  {
    Use pen(ref.dc(), G(UserPen(5, {21, 21}, 0)));
    MoveToEx(ref.dc(), -10, 10, nullptr);
    LineTo(ref.dc(), 200, 10);
  }
  EXPECT_GT(wide.Count(0), 200);
  EXPECT_EQ(wide.Pixels(), ref.Pixels());
  // A huge ellipse around the canvas fills it entirely, without hanging.
  Canvas e(50, 50);
  e.Fill(0xFFFFFF);
  SelectObject(e.dc(), GetStockObject(BLACK_BRUSH));
  Ellipse(e.dc(), -M, -M, M, M);
  Ellipse(e.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_EQ(e.Count(0), 2500);
}

TEST(GdiDraw, MalformedCallsAreRefusedAndDrawNothing) {
  Canvas c(20, 20);
  c.Fill(0xFFFFFF);
  POINT p[] = {{1, 1}, {10, 10}, {15, 2}, {3, 17}};
  BYTE bad[] = {PT_MOVETO, PT_LINETO, 9, PT_LINETO};
  BYTE short_bezier[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_LINETO};
  EXPECT_FALSE(PolyDraw(c.dc(), p, bad, 4));
  EXPECT_FALSE(PolyDraw(c.dc(), p, short_bezier, 4));
  EXPECT_FALSE(Polyline(c.dc(), p, 1));
  EXPECT_FALSE(Polyline(c.dc(), nullptr, 4));
  EXPECT_FALSE(Polygon(c.dc(), p, -3));
  EXPECT_FALSE(PolyBezier(c.dc(), p, 3));
  INT counts[] = {2, -1};
  EXPECT_FALSE(PolyPolygon(c.dc(), p, counts, 2));
  EXPECT_EQ(c.Count(0xFFFFFF), 400);
  // PolyDraw with move-to (6) and line-to (2) types draws each figure.
  BYTE types[] = {PT_MOVETO, PT_LINETO, PT_MOVETO, PT_LINETO};
  POINT q[] = {{0, 0}, {5, 0}, {0, 3}, {5, 3}};
  EXPECT_TRUE(PolyDraw(c.dc(), q, types, 4));
  EXPECT_EQ(c.Count(0), 10);
  POINT cur;
  GetCurrentPositionEx(c.dc(), &cur);
  EXPECT_EQ(cur.x, 5);
  EXPECT_EQ(cur.y, 3);
}

TEST(GdiDraw, ArcsRunCounterClockwiseFromStartToEnd) {
  // From the radial at 3 o'clock to the one at 9 o'clock: the upper half.
  Canvas c(41, 41);
  c.Fill(0xFFFFFF);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  Arc(c.dc(), 0, 0, 41, 41, 40, 20, 0, 20);
  EXPECT_EQ(c.At(20, 0), 0u);
  EXPECT_EQ(c.At(20, 40), 0xFFFFFFu);
  // A pie of the lower-right quarter: from 6 o'clock to 3 o'clock.
  c.Fill(0xFFFFFF);
  Pie(c.dc(), 0, 0, 41, 41, 20, 40, 40, 20);
  EXPECT_EQ(c.At(30, 30), 0u);
  EXPECT_EQ(c.At(10, 10), 0xFFFFFFu);
  EXPECT_EQ(c.At(10, 30), 0xFFFFFFu);
  EXPECT_EQ(c.At(30, 10), 0xFFFFFFu);
}

TEST(GdiDraw, ViewportOriginAndMapModesMoveWhatIsDrawn) {
  Canvas c(20, 20);
  c.Fill(0xFFFFFF);
  // Moving the origin by the difference to the current one, as the device
  // does, lands exactly on the wanted origin.
  SetViewportOrgEx(c.dc(), 2, 3, nullptr);
  POINT cur;
  OffsetViewportOrgEx(c.dc(), 0, 0, &cur);
  OffsetViewportOrgEx(c.dc(), 5 - cur.x, 9 - cur.y, nullptr);
  POINT now;
  GetViewportOrgEx(c.dc(), &now);
  EXPECT_EQ(now.x, 5);
  EXPECT_EQ(now.y, 9);
  // The anisotropic mode with its default extents keeps one unit per pixel.
  EXPECT_EQ(SetMapMode(c.dc(), MM_ANISOTROPIC), MM_TEXT);
  EXPECT_EQ(SetMapMode(c.dc(), 3), 0);  // scaled modes are not offered
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  Rectangle(c.dc(), 0, 0, 3, 3);
  EXPECT_EQ(c.Count(0), 4);
  EXPECT_EQ(c.At(5, 9), 0u);
  EXPECT_EQ(c.At(6, 10), 0u);
  POINT p{5, 9};
  DPtoLP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // Conversions at the ends of the 32-bit range wrap instead of overflowing,
  // and go back exactly.
  SetViewportOrgEx(c.dc(), INT32_MAX, INT32_MIN, nullptr);
  POINT q[2] = {{INT32_MAX, INT32_MIN}, {-1, 1}};
  ASSERT_TRUE(LPtoDP(c.dc(), q, 2));
  ASSERT_TRUE(DPtoLP(c.dc(), q, 2));
  EXPECT_EQ(q[0].x, INT32_MAX);
  EXPECT_EQ(q[0].y, INT32_MIN);
  EXPECT_EQ(q[1].x, -1);
  EXPECT_EQ(q[1].y, 1);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right - box.left, 20);
  EXPECT_TRUE(OffsetViewportOrgEx(c.dc(), 1, -1, nullptr));
  GetViewportOrgEx(c.dc(), &now);
  EXPECT_EQ(now.x, INT32_MIN);
  EXPECT_EQ(now.y, INT32_MAX);
}

namespace {

// Draws 150 random wide polylines and polygons of every cap, join and dash,
// each twice in XOR, with points in [lo, lo + span) on a size x size canvas,
// and checks that the first of each pair changes the canvas and the second
// gives it back as it was (debug builds also check that no mark of one
// stroke is left for the next).
void RandomWideStrokesRestoreUnderXor(int size, int lo, int span, unsigned seed) {
  std::mt19937 rng(seed);
  const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
  const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
  Canvas c(size, size);
  c.Noise(8);
  auto before = c.Pixels();
  SetROP2(c.dc(), R2_XORPEN);
  for (int i = 0; i < 150; ++i) {
    LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(rng() & 0xFFFFFF), 0};
    DWORD dashes[] = {static_cast<DWORD>(1 + rng() % 20), static_cast<DWORD>(1 + rng() % 20)};
    bool dashed = rng() % 3 == 0;
    DWORD style =
        PS_GEOMETRIC | caps[rng() % 3] | joins[rng() % 3] | (dashed ? PS_USERSTYLE : PS_SOLID);
    HPEN pen = ExtCreatePen(style, static_cast<DWORD>(2 + rng() % 30), &lb, dashed ? 2 : 0,
                            dashed ? dashes : nullptr);
    ASSERT_NE(pen, nullptr);
    Use use(c.dc(), G(pen));
    SetBkMode(c.dc(), rng() % 2 ? OPAQUE : TRANSPARENT);
    std::vector<POINT> p;
    int n = 2 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      p.push_back({lo + int(rng() % unsigned(span)), lo + int(rng() % unsigned(span))});
    }
    // A shape whose first point lies on the canvas must draw there (the pen
    // and every dash pattern start with ink); others may lie wholly off it.
    const bool touches = p[0].x >= 0 && p[0].x < size && p[0].y >= 0 && p[0].y < size;
    for (int twice = 0; twice < 2; ++twice) {
      if (i % 2)
        Polyline(c.dc(), p.data(), n);
      else
        Polygon(c.dc(), p.data(), n);
      // A restore proves nothing unless the first drawing changed pixels.
      if (twice == 0 && touches) {
        ASSERT_TRUE(c.Pixels() != before) << "shape " << i << " drew nothing";
      }
    }
    ASSERT_EQ(c.Pixels(), before) << "shape " << i;
  }
}

}  // namespace

// A wide pen of width 10 from (20, 20) to (40, 20): ten rows about the line
// (pixel centres within 5 of it), and caps that end at the points (flat),
// reach half the width past them (square) or round off the corners.
TEST(GdiDraw, WidePensHaveTheirWidthAndCaps) {
  struct Case {
    DWORD cap;
    const char* name;
    int first, last;  // black columns along the line's own row
    bool corners;     // the cap's outer corner pixels are black
  } cases[] = {
      {PS_ENDCAP_FLAT, "flat", 20, 39, true},
      {PS_ENDCAP_SQUARE, "square", 15, 44, true},
      {PS_ENDCAP_ROUND, "round", 15, 44, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(60, 40);
    c.Fill(0xFFFFFF);
    LOGBRUSH lb{BS_SOLID, 0, 0};
    Use use(c.dc(), G(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | k.cap, 10, &lb, 0, nullptr)));
    MoveToEx(c.dc(), 20, 20, nullptr);
    LineTo(c.dc(), 40, 20);
    EXPECT_EQ(Runs(c, 20, 0, 60), std::to_string(k.first) + "- " +
                                      std::to_string(k.last - k.first + 1) + "+ " +
                                      std::to_string(59 - k.last) + "-");
    // The width: rows 15 to 24 down the middle column.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(c.At(30, y) == 0, y >= 15 && y <= 24) << "row " << y;
    for (int x : {k.first, k.last})
      for (int y : {15, 24}) EXPECT_EQ(c.At(x, y) == 0, k.corners) << x << "," << y;
  }
}

TEST(GdiDraw, RandomWidePensOfEveryJoinCapAndDashRestoreUnderXor) {
  // Partly off the canvas: strokes cut by the clip.
  RandomWideStrokesRestoreUnderXor(120, -40, 200, 4);
  // Wholly inside, mitre spikes included: strokes drawn without a clip.
  RandomWideStrokesRestoreUnderXor(400, 160, 80, 5);
}

namespace {

struct ClipCase {
  const char* name;
  DWORD style;  // PS_GEOMETRIC is added
  DWORD width;
  std::vector<DWORD> dashes;  // empty: solid
  bool opaque;                // dash gaps in the background colour
  bool closed;                // Polygon (with a brush) instead of Polyline
  std::vector<POINT> points;
  RECT clip;
};

// Draws the case on two canvases of the same noise: once whole, once under
// the clip rectangle. Inside the rectangle the clipped drawing must show
// exactly what the whole one shows, outside it nothing may change.
// Returns how many pixels of the area the drawing changed.
int ExpectClippedEqualsWholeCut(const ClipCase& k) {
  SCOPED_TRACE(k.name);
  const int size = 200;
  Canvas whole(size, size), cut(size, size);
  for (Canvas* c : {&whole, &cut}) {
    c->Noise(11);
    SetBkMode(c->dc(), k.opaque ? OPAQUE : TRANSPARENT);
    SetBkColor(c->dc(), RGB(0, 90, 200));
  }
  const auto noise = cut.Pixels();
  HRGN region = CreateRectRgn(k.clip.left, k.clip.top, k.clip.right, k.clip.bottom);
  SelectClipRgn(cut.dc(), region);
  DeleteObject(G(region));
  for (Canvas* c : {&whole, &cut}) {
    LOGBRUSH lb{BS_SOLID, RGB(200, 30, 10), 0};
    DWORD style = PS_GEOMETRIC | k.style | (k.dashes.empty() ? PS_SOLID : PS_USERSTYLE);
    HPEN pen = ExtCreatePen(style, k.width, &lb, static_cast<DWORD>(k.dashes.size()),
                            k.dashes.empty() ? nullptr : k.dashes.data());
    EXPECT_NE(pen, nullptr);
    Use use(c->dc(), G(pen));
    Use brush(c->dc(), G(CreateSolidBrush(RGB(20, 160, 40))));
    int n = static_cast<int>(k.points.size());
    if (k.closed)
      Polygon(c->dc(), k.points.data(), n);
    else
      Polyline(c->dc(), k.points.data(), n);
  }
  const auto a = whole.Pixels(), b = cut.Pixels();
  int changed = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      size_t i = static_cast<size_t>(y) * size + x;
      bool in = x >= k.clip.left && x < k.clip.right && y >= k.clip.top && y < k.clip.bottom;
      if (b[i] != (in ? a[i] : noise[i])) {
        ADD_FAILURE() << x << "," << y << (in ? " inside" : " outside") << ", style " << std::hex
                      << k.style << std::dec << " width " << k.width << " dashes "
                      << k.dashes.size() << (k.closed ? " closed" : " open");
        return -1;
      }
      changed += in && a[i] != noise[i];
    }
  }
  return changed;
}

}  // namespace

// A wide pen whose path runs mostly outside a small clip area is stroked
// only where it can reach the area; what lands in the area must not differ
// by a pixel from the whole path drawn and cut to it, along the area's edges
// too. The paths leave the area and come back, with mitres, caps and joins
// near its edges, dashes, closed paths broken where they are left out (with
// their first point near the area or far from it), and paths of horizontal
// and vertical segments near the area with a slanted one far away (cairo
// strokes wholly axis-aligned paths by a method of its own).
TEST(GdiDraw, WideStrokesUnderASmallClipEqualTheWholeStrokeCut) {
  const RECT strip{94, 0, 106, 200};  // a vertical pan strip
  const RECT band{0, 96, 200, 104};   // a horizontal one
  const RECT box{80, 80, 120, 120};
  const std::vector<POINT> zigzag{{20, 20},   {180, 40}, {20, 60},   {180, 80}, {20, 100},
                                  {180, 120}, {20, 140}, {180, 160}, {20, 180}};
  const std::vector<POINT> steps_far{{10, 30},  {100, 30}, {100, 60},  {30, 60},
                                     {30, 90},  {150, 90}, {150, 130}, {99, 130},
                                     {99, 170}, {20, 170}, {10, 185}};
  // Short steps near the area, where cairo's axis-aligned method differs,
  // and a slanted segment far from it.
  const std::vector<POINT> short_steps{{100, 100}, {103, 100}, {103, 99},
                                       {103, 30},  {20, 30},   {10, 20}};
  const std::vector<POINT> spikes{{20, 100}, {100, 97}, {30, 94}, {101, 110},
                                  {60, 190}, {97, 100}, {180, 20}};
  const std::vector<POINT> ring_far{{20, 20}, {180, 20}, {180, 180}, {20, 180}};
  const std::vector<POINT> ring_near{{100, 20}, {180, 30}, {170, 180}, {20, 170}, {30, 30}};
  const DWORD mitre = PS_JOIN_MITER, square = PS_ENDCAP_SQUARE | PS_JOIN_BEVEL;
  const DWORD round = PS_ENDCAP_ROUND | PS_JOIN_ROUND, flat = PS_ENDCAP_FLAT | PS_JOIN_MITER;
  const ClipCase cases[] = {
      {"mitre zigzag, strip", mitre | PS_ENDCAP_FLAT, 9, {}, false, false, zigzag, strip},
      {"mitre zigzag, band", mitre | PS_ENDCAP_SQUARE, 8, {}, false, false, zigzag, band},
      {"square dashed zigzag", square, 7, {9, 5}, true, false, zigzag, strip},
      {"round dashed zigzag", round, 6, {3, 11}, false, false, zigzag, band},
      {"mitre spikes near the area", flat, 6, {}, false, false, spikes, box},
      {"dashed mitre spikes", flat, 5, {7, 4, 2, 4}, true, false, spikes, strip},
      {"axis steps, slanted part far away", flat, 8, {}, false, false, steps_far, strip},
      {"axis steps, slanted part far, opaque gaps", flat, 4, {6, 6}, true, false, steps_far, strip},
      {"short axis steps, slanted part far away", flat, 8, {}, false, false, short_steps, box},
      {"short axis steps, wider", flat, 10, {}, false, false, short_steps, box},
      {"axis steps dashed",
       PS_ENDCAP_SQUARE | PS_JOIN_MITER,
       6,
       {10, 6},
       true,
       false,
       steps_far,
       band},
      {"axis steps, square caps",
       PS_ENDCAP_SQUARE | PS_JOIN_MITER,
       4,
       {},
       false,
       false,
       steps_far,
       box},
      {"closed, first point far", mitre, 10, {}, false, true, ring_far, strip},
      {"closed dashed, first point far", square, 6, {12, 7}, true, true, ring_far, band},
      {"closed, first point near", round, 9, {}, false, true, ring_near, strip},
      {"closed dashed, first point near", flat, 6, {8, 8}, true, true, ring_near, strip},
      {"closed dashed mitre zigzag", mitre, 5, {5, 3}, true, true, zigzag, box},
  };
  for (const ClipCase& k : cases) EXPECT_GT(ExpectClippedEqualsWholeCut(k), 0) << k.name;
  // Random paths, half of them of horizontal and vertical steps with one
  // slanted segment, under random strips and boxes.
  std::mt19937 rng(42);
  const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
  const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
  int drawn = 0;
  for (int i = 0; i < 400; ++i) {
    ClipCase k{"random",
               caps[rng() % 3] | joins[rng() % 3],
               2 + static_cast<DWORD>(rng() % 14),
               {},
               rng() % 2 == 0,
               rng() % 3 == 0,
               {},
               {}};
    if (rng() % 2)
      k.dashes = {1 + static_cast<DWORD>(rng() % 12), 1 + static_cast<DWORD>(rng() % 12)};
    int n = 3 + static_cast<int>(rng() % 8);
    bool axis = rng() % 2;
    POINT p{30 + int(rng() % 140), 30 + int(rng() % 140)};
    for (int j = 0; j < n; ++j) {
      k.points.push_back(p);
      int v = 30 + int(rng() % 140);
      if (!axis || j == n - 2)
        p = {v, 30 + int(rng() % 140)};
      else if (j % 2)
        p.x = v;
      else
        p.y = v;
    }
    int at = 30 + int(rng() % 140);
    switch (rng() % 3) {
      case 0:
        k.clip = {at, 0, at + 12, 200};
        break;
      case 1:
        k.clip = {0, at, 200, at + 8};
        break;
      default:
        k.clip = {at, at / 2 + 40, at + 20, at / 2 + 60};
    }
    std::string name = "random " + std::to_string(i);
    k.name = name.c_str();
    // Cases that draw nothing in the area prove nothing.
    int changed = ExpectClippedEqualsWholeCut(k);
    if (changed < 0) return;
    drawn += changed > 0;
  }
  EXPECT_GT(drawn, 200);
}

namespace {

// A clip of two boxes, as the strips of a diagonal scroll.
void ClipToTwoBoxes(HDC dc) {
  HRGN a = CreateRectRgn(0, 0, 40, 6), b = CreateRectRgn(0, 6, 9, 40);
  CombineRgn(a, a, b, RGN_OR);
  SelectClipRgn(dc, a);
  DeleteObject(G(a));
  DeleteObject(G(b));
}

// A canvas of noise under mix `mode` and viewport `origin`, clipped to the
// two boxes when `clipped`: what a drawing call and the calls it stands for
// are compared on.
void Prepare(Canvas* k, int mode, bool clipped, POINT origin) {
  k->Noise(7);
  SetROP2(k->dc(), mode);
  SetViewportOrgEx(k->dc(), origin.x, origin.y, nullptr);
  if (clipped) ClipToTwoBoxes(k->dc());
}

// Calls f(mode, clipped, origin, name) for each mix mode given, without and
// with the two-box clip, at the viewport origin and moved from it: the
// settings the glyph tests paint under.
template <class F>
void ForEachGlyphSetting(std::initializer_list<int> modes, F&& f) {
  for (int mode : modes)
    for (bool clipped : {false, true})
      for (POINT origin : {POINT{0, 0}, POINT{3, -2}})
        f(mode, clipped, origin,
          "mode " + std::to_string(mode) + (clipped ? " clipped" : "") + " origin " +
              std::to_string(origin.x));
}

}  // namespace

TEST(GdiDraw, RowsPaintWhatPolyDrawPaintsForTheirMovesAndLines) {
  // Rows {x1, y, x2, y}: forward, one pixel, reversed (x2 + 1 < x1), of no
  // length (x2 = x1 - 1), overlapping, and partly or wholly off the canvas.
  const int16_t rows[] = {2,  3,  20, 3,  7,  5,  7,  5,  30, 8,  12, 8,   9,  10, 8,
                          10, 4,  12, 25, 12, 10, 12, 14, 12, -5, 14, 5,   14, 35, 16,
                          60, 16, -9, -4, 9,  -4, 0,  39, 39, 39, 5,  200, 9,  200};
  const int count = static_cast<int>(std::size(rows) / 4);
  struct PenCase {
    const char* name;
    std::function<HPEN()> make;
  };
  const PenCase pens[] = {
      {"thin", [] { return CreatePen(PS_SOLID, 0, RGB(200, 40, 10)); }},
      {"thin dashed",
       [] {
         return UserPen(0, {3, 2}, RGB(200, 40, 10));
       }},
      {"wide", [] { return CreatePen(PS_SOLID, 3, RGB(200, 40, 10)); }},
      {"null", [] { return CreatePen(PS_NULL, 0, 0); }},
  };
  for (const PenCase& pen : pens) {
    for (int mode : {R2_COPYPEN, R2_XORPEN, R2_MASKPEN}) {
      for (bool clipped : {false, true}) {
        for (POINT origin : {POINT{0, 0}, POINT{3, -2}}) {
          const std::string what = std::string(pen.name) + " mode " + std::to_string(mode) +
                                   (clipped ? " clipped" : "") + " origin " +
                                   std::to_string(origin.x);
          Canvas rowsDrawn(40, 40), lines(40, 40);
          for (Canvas* k : {&rowsDrawn, &lines}) {
            k->Noise(11);
            SetROP2(k->dc(), mode);
            SetBkColor(k->dc(), RGB(0, 90, 250));
            SetViewportOrgEx(k->dc(), origin.x, origin.y, nullptr);
            if (clipped) ClipToTwoBoxes(k->dc());
          }
          const int dx = 1, dy = 2;
          std::vector<POINT> points;
          std::vector<BYTE> types;
          for (int i = 0; i < count; ++i) {
            const int16_t* r = rows + 4 * i;
            points.push_back({r[0] + dx, r[1] + dy});
            points.push_back({r[2] + dx + 1, r[3] + dy});
            types.push_back(PT_MOVETO);
            types.push_back(PT_LINETO);
          }
          {
            Use p(lines.dc(), G(pen.make()));
            ASSERT_TRUE(PolyDraw(lines.dc(), points.data(), types.data(), 2 * count)) << what;
          }
          {
            Use p(rowsDrawn.dc(), G(pen.make()));
            ASSERT_TRUE(GdiPolyRows(rowsDrawn.dc(), rows, count, dx, dy)) << what;
          }
          EXPECT_EQ(rowsDrawn.Pixels(), lines.Pixels()) << what;
          POINT a{}, b{};
          GetCurrentPositionEx(rowsDrawn.dc(), &a);
          GetCurrentPositionEx(lines.dc(), &b);
          EXPECT_EQ(a.x, b.x) << what;
          EXPECT_EQ(a.y, b.y) << what;
        }
      }
    }
  }
  // A row whose two y differ is no row: nothing is drawn.
  Canvas c(10, 10);
  c.Fill(0xFFFFFF);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  const int16_t slanted[] = {1, 1, 5, 1, 1, 2, 5, 3};
  EXPECT_FALSE(GdiPolyRows(c.dc(), slanted, 2, 0, 0));
  EXPECT_FALSE(GdiPolyRows(c.dc(), nullptr, 1, 0, 0));
  EXPECT_EQ(c.Count(0xFFFFFF), 100);
}

TEST(GdiDraw, GlyphRowsPaintWhatTheirRowsPaint) {
  // Glyphs of runs {row, first column, column after the last}: of one
  // pixel, of many, overlapping one another, partly or wholly off the
  // canvas, across the two boxes of a clip, of no columns, and glyphs
  // without runs.
  const int a[] = {0, 0, 1, 1, 2, 9, 2, 0, 3, 2, 4, 4, 3, 1, 2};
  const int b[] = {0, 0, 30, 4, 5, 6, 7, 0, 12};
  const int c[] = {0, 0, 4, 1, 1, 3};
  const GdiGlyphRows glyphs[] = {
      {a, 4, 3, 2, 9, 4, 0},       {b, 3, 2, 4, 30, 8, 0},  {a, 4, 4, 3, 9, 4, 0},
      {c, 2, -2, 10, 4, 2, 0},     {c, 2, 37, 38, 4, 2, 0}, {c, 2, 60, 60, 4, 2, 0},
      {nullptr, 0, 5, 5, 0, 0, 0}, {a, 4, 6, 20, 9, 4, 0},  {b, 0, 1, 1, 30, 8, 0},
      {c, 2, 7, 5, 4, 2, 0},
  };
  const int count = int(std::size(glyphs));
  std::vector<int16_t> rows;
  for (const GdiGlyphRows& g : glyphs)
    for (int i = 0; i < g.count; ++i) {
      const int* r = g.runs + 3 * i;
      rows.insert(rows.end(), {int16_t(g.x + r[1]), int16_t(g.y + r[0]), int16_t(g.x + r[2] - 1),
                               int16_t(g.y + r[0])});
    }
  const int rowCount = int(rows.size() / 4);
  ForEachGlyphSetting(
      {R2_COPYPEN, R2_XORPEN, R2_MASKPEN, R2_NOT},
      [&](int mode, bool clipped, POINT origin, const std::string& what) {
        Canvas glyphsDrawn(40, 40), rowsDrawn(40, 40);
        for (Canvas* k : {&glyphsDrawn, &rowsDrawn}) {
          k->Noise(5);
          // The glyphs bring their mix mode along.
          SetROP2(k->dc(), k == &rowsDrawn ? mode : R2_NOP);
          SetViewportOrgEx(k->dc(), origin.x, origin.y, nullptr);
          if (clipped) ClipToTwoBoxes(k->dc());
          MoveToEx(k->dc(), 1, 1, nullptr);
        }
        ASSERT_TRUE(GdiPolyGlyphRowsIn(glyphsDrawn.dc(), glyphs, count, RGB(200, 40, 10), mode))
            << what;
        EXPECT_EQ(GetROP2(glyphsDrawn.dc()), mode) << what;
        ASSERT_TRUE(GdiPolyRowsIn(rowsDrawn.dc(), rows.data(), rowCount, 0, 0, RGB(200, 40, 10)))
            << what;
        EXPECT_EQ(glyphsDrawn.Pixels(), rowsDrawn.Pixels()) << what;
        POINT p{}, q{};
        GetCurrentPositionEx(glyphsDrawn.dc(), &p);
        GetCurrentPositionEx(rowsDrawn.dc(), &q);
        EXPECT_EQ(std::tie(p.x, p.y), std::tie(q.x, q.y)) << what;
      });
  // Glyphs without runs paint nothing and leave the position; an unknown
  // mix mode leaves the DC's own.
  Canvas k(10, 10);
  k.Fill(0xFFFFFF);
  MoveToEx(k.dc(), 4, 5, nullptr);
  SetROP2(k.dc(), R2_XORPEN);
  const GdiGlyphRows empty[] = {{nullptr, 3, 1, 1, 4, 4, 0}, {c, 0, 2, 2, 4, 4, 0}};
  EXPECT_TRUE(GdiPolyGlyphRowsIn(k.dc(), empty, 2, 0, 0));
  EXPECT_FALSE(GdiPolyGlyphRowsIn(k.dc(), nullptr, 1, 0, R2_COPYPEN + 20));
  EXPECT_FALSE(GdiPolyGlyphRowsIn(k.dc(), empty, 0, 0, R2_WHITE + 1));
  EXPECT_EQ(GetROP2(k.dc()), R2_XORPEN);
  EXPECT_EQ(k.Count(0xFFFFFF), 100);
  POINT p{};
  GetCurrentPositionEx(k.dc(), &p);
  EXPECT_EQ(std::tie(p.x, p.y), std::make_tuple(LONG{4}, LONG{5}));
}

TEST(GdiDraw, GlyphBitsPaintWhatTheirRunsPaint) {
  // Small glyphs given with their pixels as bits paint what their runs
  // paint: overlapping one another, at the canvas's edges and off it,
  // across the two boxes of a clip, under every mix and a moved origin.
  const int a[] = {0, 0, 1, 1, 2, 5, 2, 0, 3, 2, 4, 4, 3, 1, 2};
  const int b[] = {0, 7, 8, 7, 0, 8, 3, 3, 3};
  const int c[] = {0, 0, 2, 1, 1, 2, 2, 0, 1};
  auto bits = [](const int* runs, int count) {
    uint64_t v = 0;
    for (const int* r = runs; r != runs + 3 * count; r += 3)
      for (int x = r[1]; x < r[2]; ++x) v |= uint64_t{1} << (8 * r[0] + x);
    return v;
  };
  const struct {
    const int* runs;
    int count, x, y, width, height;
  } places[] = {{a, 5, 3, 2, 5, 4},   {b, 3, 5, 3, 8, 8},   {c, 3, 4, 4, 2, 3},
                {a, 5, 34, 35, 5, 4}, {c, 3, -1, 10, 2, 3}, {b, 3, 15, 16, 8, 8},
                {c, 3, 36, 20, 2, 3}, {a, 5, 10, 17, 5, 4}};
  std::vector<GdiGlyphRows> withBits, withoutBits;
  for (const auto& p : places) {
    withoutBits.push_back({p.runs, p.count, p.x, p.y, p.width, p.height, 0});
    withBits.push_back({p.runs, p.count, p.x, p.y, p.width, p.height, bits(p.runs, p.count)});
  }
  const int count = int(withBits.size());
  ForEachGlyphSetting({R2_COPYPEN, R2_XORPEN, R2_MASKPEN}, [&](int mode, bool clipped, POINT origin,
                                                               const std::string& what) {
    Canvas fromBits(40, 40), fromRuns(40, 40);
    for (Canvas* k : {&fromBits, &fromRuns}) {
      k->Noise(7);
      SetViewportOrgEx(k->dc(), origin.x, origin.y, nullptr);
      if (clipped) ClipToTwoBoxes(k->dc());
    }
    ASSERT_TRUE(GdiPolyGlyphRowsIn(fromBits.dc(), withBits.data(), count, RGB(9, 80, 200), mode))
        << what;
    ASSERT_TRUE(GdiPolyGlyphRowsIn(fromRuns.dc(), withoutBits.data(), count, RGB(9, 80, 200), mode))
        << what;
    EXPECT_EQ(fromBits.Pixels(), fromRuns.Pixels()) << what;
  });
}

TEST(GdiDraw, PolyDrawCurvesAndClosedFiguresEqualTheirSeparateCalls) {
  // A figure of a line, a curve and a close, then an open one: under a
  // solid pen, the pixels of the same lines and curve drawn call by call.
  const POINT p[] = {{4, 30}, {10, 30}, {14, 2}, {30, 40}, {36, 8}, {20, 20}, {25, 36}};
  const BYTE t[] = {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE,
                    PT_MOVETO, PT_LINETO};
  Canvas whole(40, 40), parts(40, 40);
  for (Canvas* k : {&whole, &parts}) {
    k->Fill(0xFFFFFF);
    SelectObject(k->dc(), GetStockObject(BLACK_PEN));
  }
  ASSERT_TRUE(PolyDraw(whole.dc(), p, t, 7));
  MoveToEx(parts.dc(), p[0].x, p[0].y, nullptr);
  LineTo(parts.dc(), p[1].x, p[1].y);
  PolyBezier(parts.dc(), p + 1, 4);
  MoveToEx(parts.dc(), p[4].x, p[4].y, nullptr);
  LineTo(parts.dc(), p[0].x, p[0].y);
  MoveToEx(parts.dc(), p[5].x, p[5].y, nullptr);
  LineTo(parts.dc(), p[6].x, p[6].y);
  EXPECT_EQ(whole.Pixels(), parts.Pixels());
  EXPECT_LT(whole.Count(0xFFFFFF), 1600 - 60);
  POINT cur{};
  GetCurrentPositionEx(whole.dc(), &cur);
  EXPECT_EQ(cur.x, 25);
  EXPECT_EQ(cur.y, 36);
}

TEST(GdiDraw, ThinPolylineWithoutAPenPaintsWhatAThinPenPaints) {
  // Bars, a diagonal, a lone point, a closed outline and points off the
  // canvas, under mix modes, a clip of two boxes and a moved origin, in an
  // RGB and a palette-relative colour; the DC's own pen (wide, dashed) is
  // not used. Also polylines of rows and columns only, as placeholder bars
  // are: flat, two rows high, a column, right to left past the canvas, and
  // one of more segments than such bars have.
  const std::vector<std::vector<POINT>> lines = {
      {{2, 3},
       {30, 3},
       {30, 6},
       {2, 6},
       {2, 3},
       {17, 20},
       {17, 20},
       {-8, 33},
       {39, 39},
       {60, 12},
       {5, 12},
       {5, -4}},
      {{2, 8}, {30, 8}, {30, 8}, {2, 8}, {2, 8}},
      {{4, 10}, {25, 10}, {25, 11}, {4, 11}, {4, 10}},
      {{20, 2}, {20, 2}, {20, 30}, {20, 30}, {20, 2}},
      {{45, 8}, {-5, 8}},
      {{1, 1}, {9, 1}, {9, 5}, {1, 5}, {1, 9}, {9, 9}, {9, 13}, {1, 13}, {1, 17}, {9, 17}, {9, 21}},
  };
  for (const std::vector<POINT>& line : lines)
    for (COLORREF colour : {RGB(200, 40, 10), PALETTERGB(20, 140, 210)})
      for (int mode : {R2_COPYPEN, R2_XORPEN, R2_MASKPEN})
        for (bool clipped : {false, true})
          for (POINT origin : {POINT{0, 0}, POINT{3, -2}}) {
            const std::string what = "mode " + std::to_string(mode) + (clipped ? " clipped" : "") +
                                     " origin " + std::to_string(origin.x);
            Canvas direct(40, 40), penned(40, 40);
            for (Canvas* k : {&direct, &penned}) Prepare(k, mode, clipped, origin);
            {
              Use wide(direct.dc(), G(UserPen(3, {4, 2}, RGB(0, 0, 0))));
              EXPECT_TRUE(GdiThinPolyline(direct.dc(), line.data(), int(line.size()), colour));
            }
            {
              const LOGBRUSH brush{BS_SOLID, colour, 0};
              Use thin(penned.dc(), G(ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 0,
                                                   &brush, 0, nullptr)));
              Polyline(penned.dc(), line.data(), int(line.size()));
            }
            EXPECT_EQ(direct.Pixels(), penned.Pixels()) << what << " line " << line[0].x;
          }
  EXPECT_FALSE(GdiThinPolyline(nullptr, lines[0].data(), 2, 0));
  Canvas c(4, 4);
  EXPECT_FALSE(GdiThinPolyline(c.dc(), lines[0].data(), 1, 0));
}

TEST(GdiDraw, SmallPolygonFillPaintsWhatPolygonPaintsWithoutAnEdge) {
  // Polygons within the clip box give or take the margin paint what
  // Polygon paints under the null pen, in a solid and a hatched brush,
  // under mix modes, a clip of two boxes and a moved origin, whatever pen
  // the DC holds; others are refused and paint nothing.
  struct Case {
    std::vector<POINT> points;
    int margin;
    bool taken;  // unclipped, at the origin
  } cases[] = {
      {{{10, 5}, {14, 2}, {18, 5}, {18, 9}, {14, 12}, {10, 9}}, 2, true},
      {{{-2, 30}, {20, 38}, {41, 41}}, 2, true},              // at the margin
      {{{-3, 30}, {20, 38}, {30, 39}}, 2, false},             // past it
      {{{-3, 30}, {20, 38}, {30, 39}}, 3, true},              // a wider margin
      {{{5, 5}, {35, 5}, {20, 30}, {5, 5}}, 0, true},         // the first point again
      {{{-100, -100}, {200, -100}, {50, 200}}, 1000, false},  // too large a box
  };
  for (const Case& t : cases)
    for (bool hatched : {false, true})
      for (int mode : {R2_COPYPEN, R2_XORPEN})
        for (bool clipped : {false, true})
          for (POINT origin : {POINT{0, 0}, POINT{3, -2}}) {
            const std::string what = "mode " + std::to_string(mode) + (clipped ? " clipped" : "") +
                                     " origin " + std::to_string(origin.x) + " polygon " +
                                     std::to_string(t.points[0].x) + " margin " +
                                     std::to_string(t.margin) + (hatched ? " hatched" : "");
            Canvas direct(40, 40), penned(40, 40);
            for (Canvas* k : {&direct, &penned}) Prepare(k, mode, clipped, origin);
            const std::vector<uint32_t> before = direct.Pixels();
            auto brush = [&] {
              return G(hatched ? CreateHatchBrush(HS_DIAGCROSS, RGB(200, 40, 10))
                               : CreateSolidBrush(RGB(200, 40, 10)));
            };
            BOOL taken;
            {
              Use wide(direct.dc(), G(UserPen(3, {4, 2}, RGB(0, 0, 0))));
              Use b(direct.dc(), brush());
              taken =
                  GdiFillSmallPolygon(direct.dc(), t.points.data(), int(t.points.size()), t.margin);
            }
            if (!clipped && origin.x == 0) {
              EXPECT_EQ(taken, t.taken) << what;
            }
            if (!taken) {
              EXPECT_EQ(direct.Pixels(), before) << what;
              continue;
            }
            {
              Use none(penned.dc(), GetStockObject(NULL_PEN));
              Use b(penned.dc(), brush());
              Polygon(penned.dc(), t.points.data(), int(t.points.size()));
            }
            EXPECT_EQ(direct.Pixels(), penned.Pixels()) << what;
          }
  // Under a clip of nothing it paints nothing and is done.
  Canvas c(4, 4);
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  SelectClipRgn(c.dc(), empty);
  DeleteObject(G(empty));
  EXPECT_TRUE(GdiFillSmallPolygon(c.dc(), cases[0].points.data(), 6, 0));
  EXPECT_FALSE(GdiFillSmallPolygon(nullptr, cases[0].points.data(), 6, 0));
  EXPECT_FALSE(GdiFillSmallPolygon(c.dc(), cases[0].points.data(), 1, 0));
}

TEST(GdiDraw, ThinBoxOutlinesWithoutAPenPaintWhatAThinPenPaints) {
  // Outlines of unturned boxes as placeholder bars come (five points, the
  // last the first), 3,000 of them at random: a pixel, flat, a column, a
  // row or two high, wide, corners given in either order, partly or wholly
  // off the canvas; under the copy mix, a clip of two boxes and a moved
  // origin. Drawn without a pen they paint what a thin pen paints.
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 3000; ++i) {
    const int x0 = next(60) - 10, y0 = next(60) - 10;
    const int w = next(4) == 0 ? 0 : next(40), h = next(3) == 0 ? 0 : next(4);
    const int x1 = next(2) ? x0 + w : x0 - w, y1 = next(2) ? y0 + h : y0 - h;
    const POINT box[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    const bool clipped = next(2) != 0;
    const POINT origin = next(2) ? POINT{0, 0} : POINT{3, -2};
    Canvas direct(40, 40), penned(40, 40);
    for (Canvas* k : {&direct, &penned}) {
      k->Noise(7);
      SetViewportOrgEx(k->dc(), origin.x, origin.y, nullptr);
      if (clipped) ClipToTwoBoxes(k->dc());
    }
    const COLORREF colour = RGB(next(256), next(256), next(256));
    EXPECT_TRUE(GdiThinPolyline(direct.dc(), box, 5, colour));
    const LOGBRUSH brush{BS_SOLID, colour, 0};
    Use thin(penned.dc(),
             G(ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 0, &brush, 0, nullptr)));
    Polyline(penned.dc(), box, 5);
    ASSERT_EQ(direct.Pixels(), penned.Pixels())
        << "box " << x0 << "," << y0 << " " << x1 << "," << y1 << (clipped ? " clipped" : "");
  }
  // Several in one call paint what they paint one by one; a call holding
  // one polyline of fewer than two points paints nothing.
  const POINT boxes[] = {{2, 3},  {30, 3}, {30, 4}, {2, 4}, {2, 3}, {5, 1},
                         {5, 30}, {1, 1},  {9, 1},  {9, 2}, {1, 2}, {1, 1}};
  const int counts[] = {5, 2, 5};
  const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
  Canvas together(40, 40), apart(40, 40);
  together.Noise(3);
  apart.Noise(3);
  EXPECT_TRUE(GdiThinPolylines(together.dc(), boxes, counts, colours, 3));
  for (int i = 0, at = 0; i < 3; at += counts[i++])
    EXPECT_TRUE(GdiThinPolyline(apart.dc(), boxes + at, counts[i], colours[i]));
  EXPECT_EQ(together.Pixels(), apart.Pixels());
  const int refused[] = {5, 1};
  EXPECT_FALSE(GdiThinPolylines(together.dc(), boxes, refused, colours, 2));
  EXPECT_EQ(together.Pixels(), apart.Pixels());
}

TEST(GdiDraw, ARecolouredPenDrawsWhatANewPenOfItsColourDraws) {
  // Thin, wide, dashed and capped pens: recoloured while selected, they
  // paint what a pen made anew in the colour paints.
  const POINT line[] = {{3, 4}, {30, 9}, {12, 33}, {36, 36}};
  const DWORD dashes[] = {4, 2};
  struct PenCase {
    const char* name;
    DWORD style, width, count;
    const DWORD* dashes;
  };
  const PenCase cases[] = {
      {"thin", PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 0, 0, nullptr},
      {"wide round", PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 5, 0, nullptr},
      {"dashed", PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE, 2, 2, dashes},
  };
  const LOGBRUSH red{BS_SOLID, RGB(220, 30, 30), 0}, blue{BS_SOLID, RGB(10, 40, 200), 0};
  for (const PenCase& k : cases) {
    Canvas recoloured(40, 40), made(40, 40);
    for (Canvas* c : {&recoloured, &made}) c->Noise(5);
    HPEN pen = ExtCreatePen(k.style, k.width, &red, k.count, k.dashes);
    HGDIOBJ old = SelectObject(recoloured.dc(), G(pen));
    ASSERT_TRUE(GdiRecolourPen(pen, k.style, k.width, &blue, k.count, k.dashes)) << k.name;
    Polyline(recoloured.dc(), line, 4);
    SelectObject(recoloured.dc(), old);
    DeleteObject(G(pen));
    {
      Use p(made.dc(), G(ExtCreatePen(k.style, k.width, &blue, k.count, k.dashes)));
      Polyline(made.dc(), line, 4);
    }
    EXPECT_EQ(recoloured.Pixels(), made.Pixels()) << k.name;
  }
  // Refused, changing nothing: a pen of another make, a stock pen, a pen
  // held by two DCs, arguments ExtCreatePen refuses, a deleted pen.
  const DWORD thin = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL;
  HPEN pen = ExtCreatePen(thin, 0, &red, 0, nullptr);
  EXPECT_FALSE(GdiRecolourPen(pen, thin, 3, &blue, 0, nullptr));
  EXPECT_FALSE(GdiRecolourPen(pen, thin | PS_USERSTYLE, 0, &blue, 2, dashes));
  EXPECT_FALSE(GdiRecolourPen(pen, thin, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(GdiRecolourPen(reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)), PS_SOLID, 0, &blue,
                              0, nullptr));
  Canvas a(8, 8), b(8, 8);
  HGDIOBJ oldA = SelectObject(a.dc(), G(pen)), oldB = SelectObject(b.dc(), G(pen));
  EXPECT_FALSE(GdiRecolourPen(pen, thin, 0, &blue, 0, nullptr));
  SelectObject(b.dc(), oldB);
  a.Fill(0xFFFFFF);
  MoveToEx(a.dc(), 0, 1, nullptr);
  LineTo(a.dc(), 8, 1);
  EXPECT_EQ(a.Count(0xDC1E1E), 8);  // still red
  SelectObject(a.dc(), oldA);
  EXPECT_TRUE(GdiRecolourPen(pen, thin, 0, &blue, 0, nullptr));
  DeleteObject(G(pen));
  EXPECT_FALSE(GdiRecolourPen(pen, thin, 0, &red, 0, nullptr));
}

// Keeping a solid fill sets what SetROP2, SetPolyFillMode and recolouring
// set, only on a DC that holds the brush and pen named; refused otherwise
// with the DC as it was.
TEST(GdiDraw, AKeptSolidFillSetsModesAndColourOnlyWhereTheDcHoldsBoth) {
  Canvas a(8, 8), b(8, 8);
  HBRUSH brush = CreateSolidBrush(RGB(220, 30, 30));
  HGDIOBJ none = GetStockObject(NULL_PEN);
  HGDIOBJ oldBrush = SelectObject(a.dc(), G(brush)), oldPen = SelectObject(a.dc(), none);
  ASSERT_TRUE(GdiKeepSolidFill(a.dc(), brush, RGB(10, 40, 200), none, R2_XORPEN, WINDING));
  EXPECT_EQ(GetROP2(a.dc()), R2_XORPEN);
  EXPECT_EQ(GetPolyFillMode(a.dc()), WINDING);
  SetROP2(a.dc(), R2_COPYPEN);
  Rectangle(a.dc(), -1, -1, 9, 9);
  EXPECT_EQ(a.Count(0x0A28C8), 64);
  struct Refused {
    const char* name;
    HDC dc;
    HGDIOBJ pen;
    int mix, mode;
  };
  const Refused refused[] = {
      {"other DC", b.dc(), none, R2_COPYPEN, ALTERNATE},
      {"other pen", a.dc(), GetStockObject(BLACK_PEN), R2_COPYPEN, ALTERNATE},
      {"bad mix", a.dc(), none, R2_WHITE + 1, ALTERNATE},
      {"bad mode", a.dc(), none, R2_COPYPEN, 7}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(GdiKeepSolidFill(r.dc, brush, 0xFF, r.pen, r.mix, r.mode)) << r.name;
    EXPECT_EQ(GetROP2(a.dc()), R2_COPYPEN) << r.name;
    EXPECT_EQ(GetPolyFillMode(a.dc()), WINDING) << r.name;
  }
  // A brush held by two DCs is not recoloured.
  HGDIOBJ oldB = SelectObject(b.dc(), G(brush));
  EXPECT_FALSE(GdiKeepSolidFill(a.dc(), brush, 0xFF, none, R2_COPYPEN, ALTERNATE));
  SelectObject(b.dc(), oldB);
  Rectangle(a.dc(), -1, -1, 9, 9);
  EXPECT_EQ(a.Count(0x0A28C8), 64);  // still blue
  SelectObject(a.dc(), oldPen);
  SelectObject(a.dc(), oldBrush);
  DeleteObject(G(brush));
}

TEST(GdiDraw, ARecolouredBrushFillsWhatANewBrushOfItsColourFills) {
  const POINT shape[] = {{3, 4}, {30, 9}, {12, 33}};
  Canvas recoloured(40, 40), made(40, 40);
  for (Canvas* c : {&recoloured, &made}) c->Noise(7);
  HBRUSH brush = CreateSolidBrush(RGB(220, 30, 30));
  HGDIOBJ old = SelectObject(recoloured.dc(), G(brush));
  ASSERT_TRUE(GdiRecolourBrush(brush, RGB(10, 40, 200)));
  Polygon(recoloured.dc(), shape, 3);
  SelectObject(recoloured.dc(), old);
  {
    Use b(made.dc(), G(CreateSolidBrush(RGB(10, 40, 200))));
    Polygon(made.dc(), shape, 3);
  }
  EXPECT_EQ(recoloured.Pixels(), made.Pixels());
  // Refused, changing nothing: a stock brush, a hatch brush, a brush held by
  // two DCs, a deleted brush.
  EXPECT_FALSE(GdiRecolourBrush(reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 0xFF));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(1, 2, 3));
  EXPECT_FALSE(GdiRecolourBrush(hatch, 0xFF));
  DeleteObject(G(hatch));
  Canvas a(8, 8), b(8, 8);
  HGDIOBJ oldA = SelectObject(a.dc(), G(brush)), oldB = SelectObject(b.dc(), G(brush));
  EXPECT_FALSE(GdiRecolourBrush(brush, RGB(0, 200, 0)));
  SelectObject(b.dc(), oldB);
  SelectObject(a.dc(), GetStockObject(NULL_PEN));
  Rectangle(a.dc(), -1, -1, 9, 9);
  EXPECT_EQ(a.Count(0x0A28C8), 64);  // still blue
  SelectObject(a.dc(), oldA);
  DeleteObject(G(brush));
  EXPECT_FALSE(GdiRecolourBrush(brush, RGB(0, 200, 0)));
}
