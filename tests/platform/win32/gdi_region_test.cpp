// Regions: polygon regions hold exactly the pixels Polygon fills, edges are
// exclusive on the right and bottom, combinations, and clipping.
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

namespace {

std::vector<uint8_t> RegionMap(HRGN r, int w, int h) {
  std::vector<uint8_t> m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.push_back(PtInRegion(r, x, y) ? 1 : 0);
  return m;
}

// A canvas of white with polygon `p` filled black under fill `mode` and
// the null pen.
void FillPolygon(Canvas* c, const std::vector<POINT>& p, int mode) {
  c->Fill(0xFFFFFF);
  SetPolyFillMode(c->dc(), mode);
  Use pen(c->dc(), GetStockObject(NULL_PEN));
  Use brush(c->dc(), GetStockObject(BLACK_BRUSH));
  Polygon(c->dc(), p.data(), static_cast<int>(p.size()));
}

}  // namespace

TEST(GdiRegion, PolygonRegionCoversExactlyThePixelsPolygonFills) {
  std::mt19937 rng(12);
  std::vector<std::vector<POINT>> polys = {
      {{50, 5}, {78, 90}, {5, 35}, {95, 35}, {22, 90}},  // star: the modes differ
      {{10, 10}, {90, 10}, {90, 90}, {10, 90}},          // axis-aligned square
      {{0, 0}, {99, 99}, {0, 99}},                       // edge through pixel centres
      {{20, 20},
       {80, 20},
       {80, 80},
       {20, 80},
       {20, 20},
       {40, 40},
       {60, 40},
       {60, 60},
       {40, 60},
       {40, 40}},  // square with a hole
  };
  for (int i = 0; i < 40; ++i) {
    std::vector<POINT> p;
    int n = 3 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) p.push_back({int(rng() % 120) - 10, int(rng() % 120) - 10});
    polys.push_back(p);
  }
  for (size_t i = 0; i < polys.size(); ++i) {
    for (int mode : {ALTERNATE, WINDING}) {
      Canvas c(100, 100);
      FillPolygon(&c, polys[i], mode);
      HRGN r = CreatePolygonRgn(polys[i].data(), static_cast<int>(polys[i].size()), mode);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(RegionMap(r, 100, 100), c.Where(0)) << "polygon " << i << " mode " << mode;
      // PaintRgn of the region paints the same pixels.
      Canvas d(100, 100);
      d.Fill(0xFFFFFF);
      {
        Use brush(d.dc(), GetStockObject(BLACK_BRUSH));
        PaintRgn(d.dc(), r);
      }
      ASSERT_EQ(d.Pixels(), c.Pixels()) << "polygon " << i;
      DeleteObject(G(r));
    }
  }
}

// A polygon without an edge is filled span by span under a small clip box
// and through a coverage mask under a large one: the same pixels under
// every mix mode.
TEST(GdiRegion, PolygonFillsUnderSmallAndLargeClipsAgree) {
  std::mt19937 rng(31);
  auto paint = [](Canvas& c) {
    GdiPixels p{};
    GdiGetPixels(c.dc(), &p);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.pixels[y * p.stride + x] = (static_cast<uint32_t>(x) * 2654435761u ^ y * 40503u) & 0xFFFFFF;
  };
  for (int i = 0; i < 30; ++i) {
    std::vector<POINT> p;
    int n = 3 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) p.push_back({int(rng() % 120) - 10, int(rng() % 120) - 10});
    for (int mode : {ALTERNATE, WINDING}) {
      for (int rop : {R2_COPYPEN, R2_XORPEN, R2_MASKNOTPEN}) {
        Canvas small(100, 100), large(400, 400);
        for (Canvas* c : {&small, &large}) {
          paint(*c);
          SetPolyFillMode(c->dc(), mode);
          SetROP2(c->dc(), rop);
          Use pen(c->dc(), GetStockObject(NULL_PEN));
          Use brush(c->dc(), G(CreateSolidBrush(RGB(30, 140, 220))));
          Polygon(c->dc(), p.data(), n);
        }
        const auto a = small.Pixels(), b = large.Pixels();
        for (int y = 0; y < 100; ++y)
          for (int x = 0; x < 100; ++x)
            ASSERT_EQ(a[y * 100 + x], b[y * 400 + x])
                << "polygon " << i << " mode " << mode << " rop " << rop << " at " << x << "," << y;
      }
    }
  }
}

namespace {

// The pixels a polygon of integer points fills, worked out pixel by pixel:
// pixel (x, y) is filled when its own position lies inside under the fill
// rule, an edge from (x0, y0) to (x1, y1) (y0 < y1) crossing rows y0 to
// y1 - 1 and putting its crossing at the first column at or right of it.
std::vector<uint8_t> ReferenceFill(const std::vector<POINT>& p, int mode, int w, int h) {
  std::vector<uint8_t> m(static_cast<size_t>(w) * h, 0);
  auto ceil_div = [](int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int wind = 0;
      for (size_t k = 0; k < p.size(); ++k) {
        POINT a = p[k], b = p[(k + 1) % p.size()];
        if (a.y == b.y) continue;
        const int dir = a.y < b.y ? 1 : -1;
        if (dir < 0) std::swap(a, b);
        if (y < a.y || y >= b.y) continue;
        const int64_t dy = b.y - a.y;
        const int64_t q = a.x + ceil_div(int64_t{y - a.y} * (b.x - a.x), dy);
        if (q <= x) wind += mode == WINDING ? dir : 1;
      }
      m[static_cast<size_t>(y) * w + x] = mode == WINDING ? wind != 0 : (wind & 1) != 0;
    }
  }
  return m;
}

}  // namespace

// Polygons of a few pixels to a few hundred, of few vertices and many,
// crossing themselves and reaching past the bitmap on every side, fill
// exactly the pixels of the rule in both fill modes.
TEST(GdiRegion, PolygonsFillThePixelsOfTheFillRule) {
  std::mt19937 rng(57);
  for (int i = 0; i < 300; ++i) {
    const int size = i % 3 == 0 ? 6 : i % 3 == 1 ? 40 : 150;
    const int n = 3 + static_cast<int>(rng() % (i % 5 == 0 ? 30 : 6));
    const int cx = static_cast<int>(rng() % 90), cy = static_cast<int>(rng() % 90);
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k)
      p.push_back({cx + int(rng() % size) - size / 2, cy + int(rng() % size) - size / 2});
    for (int mode : {ALTERNATE, WINDING}) {
      Canvas c(80, 80);
      FillPolygon(&c, p, mode);
      ASSERT_EQ(c.Where(0), ReferenceFill(p, mode, 80, 80)) << "polygon " << i << " mode " << mode;
    }
  }
}

// Shapes that cross every row twice (one chain of edges down, one up) are
// filled chain by chain: convex and merely monotone ones, taller than the
// small-shape rows, past the bitmap's sides, with level and collinear
// edges, fill the pixels of the rule; one that turns back in y does too.
TEST(GdiRegion, PolygonsOfTwoChainsFillThePixelsOfTheFillRule) {
  const std::vector<std::vector<POINT>> polys = {
      {{10, 5}, {14, 2}, {18, 5}, {18, 9}, {14, 12}, {10, 9}},       // small hexagon
      {{40, -60}, {75, 40}, {40, 140}, {5, 40}},                     // tall, past top and bottom
      {{-20, 10}, {100, 12}, {60, 30}},                              // past left and right
      {{30, 10}, {50, 10}, {50, 20}, {50, 30}, {30, 30}, {30, 20}},  // level and collinear edges
      {{20, 5}, {40, 15}, {28, 25}, {45, 40}, {22, 70}, {10, 40}, {18, 20}},  // monotone, not
                                                                              // convex
      {{5, 5}, {6, 70}, {7, 5}},                                              // thin sliver
      {{10, 10}, {70, 10}, {40, 40}, {70, 70}, {10, 70}},                     // turns back in y
      {{30, 30}, {31, 30}, {31, 31}},  // smaller than a pixel
  };
  for (size_t i = 0; i < polys.size(); ++i) {
    const std::vector<POINT>& p = polys[i];
    for (int mode : {ALTERNATE, WINDING}) {
      Canvas c(80, 80);
      FillPolygon(&c, p, mode);
      ASSERT_EQ(c.Where(0), ReferenceFill(p, mode, 80, 80)) << "polygon " << i << " mode " << mode;
    }
  }
}

TEST(GdiRegion, RightAndBottomEdgesAreExclusive) {
  HRGN r = CreateRectRgn(30, 40, 10, 20);  // corners in any order
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 40);
  struct {
    int x, y;
    BOOL in;
  } points[] = {{10, 20, TRUE},  {29, 39, TRUE}, {30, 39, FALSE},
                {29, 40, FALSE}, {9, 20, FALSE}, {10, 19, FALSE}};
  for (auto p : points) EXPECT_EQ(PtInRegion(r, p.x, p.y), p.in) << p.x << "," << p.y;
  struct {
    RECT rc;
    BOOL in;
  } rects[] = {{{30, 20, 40, 40}, FALSE},  // touches only the right edge
               {{0, 40, 50, 60}, FALSE},   // touches only the bottom edge
               {{29, 39, 31, 41}, TRUE},   // holds the last pixel
               {{0, 0, 11, 21}, TRUE},     // holds the first pixel
               {{29, 39, 30, 40}, TRUE},   // the last pixel alone
               {{11, 21, 10, 20}, TRUE},   // the first pixel, corners swapped
               // Without width or height a rectangle holds no pixel and lies
               // in no region, even across the region's inside.
               {{15, 25, 15, 35}, FALSE},
               {{10, 20, 10, 20}, FALSE},
               {{12, 30, 25, 30}, FALSE},
               {{0, 40, 50, 40}, FALSE}};
  for (auto& t : rects) {
    EXPECT_EQ(RectInRegion(r, &t.rc), t.in)
        << t.rc.left << "," << t.rc.top << "," << t.rc.right << "," << t.rc.bottom;
  }
  // The region of a rectangle polygon is the rectangle region.
  POINT quad[] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}};
  HRGN q = CreatePolygonRgn(quad, 4, ALTERNATE);
  EXPECT_TRUE(EqualRgn(r, q));
  HRGN empty = CreateRectRgn(5, 5, 5, 9);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  EXPECT_EQ(box.right, 0);
  EXPECT_FALSE(PtInRegion(empty, 5, 5));
  for (HRGN h : {r, q, empty}) DeleteObject(G(h));
}

TEST(GdiRegion, CombineAndOffset) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  struct {
    int mode;
    int type;
    int pixels;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, 25, {5, 5}, {4, 4}},
      {RGN_OR, COMPLEXREGION, 175, {14, 14}, {14, 0}},
      {RGN_DIFF, COMPLEXREGION, 75, {4, 9}, {5, 5}},
      {RGN_XOR, COMPLEXREGION, 150, {14, 5}, {7, 7}},
  };
  for (auto& t : cases) {
    ASSERT_EQ(CombineRgn(d, a, b, t.mode), t.type) << t.mode;
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) n += PtInRegion(d, x, y);
    EXPECT_EQ(n, t.pixels) << t.mode;
    EXPECT_TRUE(PtInRegion(d, t.in.x, t.in.y)) << t.mode;
    EXPECT_FALSE(PtInRegion(d, t.out.x, t.out.y)) << t.mode;
  }
  // The destination may be an operand.
  EXPECT_EQ(CombineRgn(a, a, b, RGN_AND), SIMPLEREGION);
  EXPECT_EQ(OffsetRgn(a, -5, 10), SIMPLEREGION);
  auto boxOf = [](HRGN r) {
    RECT box{};
    GetRgnBox(r, &box);
    return std::vector<LONG>{box.left, box.top, box.right, box.bottom};
  };
  EXPECT_EQ(boxOf(a), (std::vector<LONG>{0, 15, 5, 20}));
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_AND), ERROR);
  EXPECT_EQ(CombineRgn(d, a, b, 9), ERROR);
  // A complex region made a rectangle again (corners in either order), and
  // made empty.
  ASSERT_TRUE(SetRectRgn(d, 8, 6, 2, 3));
  EXPECT_EQ(boxOf(d), (std::vector<LONG>{2, 3, 8, 6}));
  EXPECT_EQ(CombineRgn(d, d, d, RGN_OR), SIMPLEREGION);
  ASSERT_TRUE(SetRectRgn(d, 4, 4, 4, 9));
  EXPECT_EQ(CombineRgn(d, d, d, RGN_OR), NULLREGION);
  EXPECT_FALSE(SetRectRgn(nullptr, 0, 0, 1, 1));
  for (HRGN h : {a, b, d}) DeleteObject(G(h));
}

TEST(GdiRegion, ClipRegionIsInDeviceUnitsAndPaintRgnFollowsTheViewport) {
  Canvas c(40, 40);
  c.Fill(0xFFFFFF);
  HRGN clip = CreateRectRgn(10, 10, 20, 20);
  SelectClipRgn(c.dc(), clip);
  DeleteObject(G(clip));  // the DC keeps its own copy
  SetViewportOrgEx(c.dc(), 5, 5, nullptr);
  HRGN r = CreateRectRgn(0, 0, 40, 40);
  {
    Use brush(c.dc(), GetStockObject(BLACK_BRUSH));
    PaintRgn(c.dc(), r);
  }
  // The fill is clipped to the device rectangle (10..19), not moved by 5.
  EXPECT_EQ(c.Count(0), 100);
  EXPECT_EQ(c.At(10, 10), 0u);
  EXPECT_EQ(c.At(19, 19), 0u);
  EXPECT_EQ(c.At(20, 19), 0xFFFFFFu);
  // GetPixel and SetPixel take logical points and refuse clipped ones.
  EXPECT_EQ(GetPixel(c.dc(), 5, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc(), 0, 0, RGB(1, 2, 3)), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 15);
  // Removing the clip and moving the region moves the fill.
  SelectClipRgn(c.dc(), nullptr);
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  c.Fill(0xFFFFFF);
  HRGN small = CreateRectRgn(0, 0, 2, 2);
  SetViewportOrgEx(c.dc(), 30, 31, nullptr);
  {
    Use brush(c.dc(), GetStockObject(BLACK_BRUSH));
    PaintRgn(c.dc(), small);
  }
  EXPECT_EQ(c.Count(0), 4);
  EXPECT_EQ(c.At(30, 31), 0u);
  EXPECT_EQ(c.At(31, 32), 0u);
  DeleteObject(G(r));
  DeleteObject(G(small));
}

TEST(GdiRegion, ComplexClipKeepsEveryPrimitiveInside) {
  Canvas c(60, 60);
  c.Fill(0xFFFFFF);
  POINT tri[] = {{0, 0}, {60, 0}, {0, 60}};
  HRGN clip = CreatePolygonRgn(tri, 3, ALTERNATE);
  SelectClipRgn(c.dc(), clip);
  Use brush(c.dc(), GetStockObject(BLACK_BRUSH));
  {
    Use pen(c.dc(), G(CreatePen(PS_SOLID, 0, 0)));
    for (int i = 0; i < 60; i += 3) {
      MoveToEx(c.dc(), 0, i, nullptr);
      LineTo(c.dc(), 60, 59 - i);
    }
  }
  {
    Use pen(c.dc(), G(CreatePen(PS_SOLID, 7, 0)));
    Ellipse(c.dc(), 10, 10, 55, 55);
  }
  BitBlt(c.dc(), 0, 0, 60, 60, nullptr, 0, 0, BLACKNESS);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(c.At(x, y) == 0, PtInRegion(clip, x, y) != 0) << x << "," << y;
  DeleteObject(G(clip));
}

TEST(GdiRegion, DegenerateAndHugePolygonsGiveBoundedRegions) {
  // Four equal points: the empty region the hit regions start from.
  POINT same[] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  HRGN empty = CreatePolygonRgn(same, 4, ALTERNATE);
  ASSERT_NE(empty, nullptr);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  // A polygon billions of pixels tall is cut to rows that a screen or page
  // can use, quickly and without a huge allocation.
  POINT tall[] = {{0, INT32_MIN}, {10, INT32_MIN}, {10, INT32_MAX}, {0, INT32_MAX}};
  HRGN r = CreatePolygonRgn(tall, 4, WINDING);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(PtInRegion(r, 5, 0));
  EXPECT_TRUE(PtInRegion(r, 5, -200000));
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 10);
  // Rectangles at the ends of the coordinate range do not wrap.
  HRGN wide = CreateRectRgn(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_TRUE(PtInRegion(wide, 0, 0));
  EXPECT_TRUE(PtInRegion(wide, -1000000000, 1000000000));
  Canvas c(4, 4);
  c.Fill(0xFFFFFF);
  RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(c.Count(0), 16);
  for (HRGN h : {empty, r, wide}) DeleteObject(G(h));
}
