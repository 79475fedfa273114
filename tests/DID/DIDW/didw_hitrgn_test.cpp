// The GDI hit-region backend through the hit-region table: regions of every
// kind, combinations, point and rectangle tests and masks.
#include "DID/DIDW/didw_hitrgn.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "geom/hitrgn.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "tests/DID/DIDW/didw_fixture.h"

namespace {

using Box = std::array<float, 4>;

class HitRegion : public ::testing::Test {
 protected:
  void SetUp() override { HITRGN_InstallGdiBackend(); }
  void TearDown() override {
    for (HITRGN_Region* r : made_) HITRGN_Destroy(r);
    HITRGN_ClearOpTable();
  }
  // Keeps the region for destruction at the end of the test.
  HITRGN_Region* Keep(HITRGN_Region* r) {
    if (r) made_.push_back(r);
    return r;
  }
  static HITRGN_OpTable& T() { return *HITRGN_GetOpTable(); }

  HITRGN_Region* Line(std::vector<float> xy, const UT_Transform* t = nullptr) {
    std::vector<OB_Point> points;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
    const OB_PolylineGeometry g{OB_POLYLINE, static_cast<int32_t>(points.size()), points.data(),
                                nullptr};
    return Keep(HITRGN_FromPolyline(&g, t));
  }
  HITRGN_Region* Rect(float x1, float y1, float x2, float y2) {
    const float xy[] = {x1, y1, x2, y1, x2, y2, x1, y2};
    return Keep(HITRGN_FromPolygon(xy, 4, 0));
  }
  // A 20 x 20 square with a 10 x 10 hole in its middle.
  HITRGN_Region* Ring() { return Keep(T().Subtract(Rect(0, 0, 20, 20), Rect(5, 5, 15, 15))); }

 private:
  std::vector<HITRGN_Region*> made_;
};

Box Bounds(HITRGN_Region* r) {
  Box b{-1, -1, -1, -1};
  HITRGN_GetBounds(r, b.data());
  return b;
}

int Has(HITRGN_Region* r, float x, float y) {
  const UT_Point p{x, y};
  return HITRGN_GetOpTable()->ContainsPoint(r, &p);
}

// Point-list regions: repeats dropped, one point as its pixel, nearly
// straight lines as bands, other lines filled.
TEST_F(HitRegion, PolylineRegionsByShape) {
  const float kNaN = std::nanf("");
  struct Case {
    const char* name;
    std::vector<float> xy;
    Box bounds;
    std::vector<std::array<float, 2>> in, out;
  } cases[] = {
      {"two identical points: the pixel square", {5, 7, 5, 7}, {5, 7, 6, 8}, {{5, 7}}, {{6, 7}}},
      {"two points: a band one pixel wide",
       {0, 0, 10, 0},
       {0, 0, 10, 1},
       {{0, 0}, {9, 0}},
       {{10, 0}, {0, 1}}},
      {"three points in a row: two pixels",
       {0, 0, 5, 0, 10, 0},
       {0, 0, 10, 2},
       {{0, 1}, {9, 1}},
       {{0, 2}}},
      {"vertical: the band lies on the normal's side",
       {3, 0, 3, 10},
       {2, 0, 3, 10},
       {{2, 9}},
       {{3, 5}}},
      // Ends where it began, at the device origin: a finite normal from the
      // farthest point, and the band covers the whole way out and back.
      {"out and back at the origin", {0, 0, 10, 0, 0, 0}, {0, 0, 10, 2}, {{9, 0}, {0, 1}}, {}},
      {"doubles back past its end", {0, 0, 10, 0, 5, 0}, {0, 0, 10, 2}, {{9, 1}}, {{10, 0}}},
      {"closed within a thousandth near the origin",
       {0.0004f, 0.0003f, 0, 8, 0.0002f, 0.0001f},
       {-2, 0, 0, 8},
       {{-1, 4}},
       {}},
      {"a triangle outline is filled",
       {0, 0, 10, 0, 10, 10, 0, 0},
       {0, 0, 10, 10},
       {{8, 2}},
       {{2, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HITRGN_Region* r = Line(c.xy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Bounds(r), c.bounds);
    for (auto p : c.in) EXPECT_EQ(Has(r, p[0], p[1]), 1) << p[0] << "," << p[1];
    for (auto p : c.out) EXPECT_EQ(Has(r, p[0], p[1]), 0) << p[0] << "," << p[1];
    // The point copy is the kept points, for the region filter.
    EXPECT_GE(r->npoints, 1);
    EXPECT_NE(r->points, nullptr);
  }
  EXPECT_EQ(Line({}), nullptr);
  EXPECT_EQ(Line({0, 0, kNaN, 1}), nullptr);

  // Through a transform: the square of the one mapped point.
  const UT_Transform t{2, 0, 0, 2, 10, 20};
  EXPECT_EQ(Bounds(Line({1, 1, 1, 1}, &t)), (Box{12, 22, 13, 23}));
  OB_Point marks[] = {{1, 1, 0}};
  HV_PolymarkerObject m{};
  m.npoints = 1;
  m.points = marks;
  EXPECT_EQ(Bounds(Keep(T().FromPolymarker(&m, &t))), (Box{12, 22, 13, 23}));
}

TEST_F(HitRegion, BoxAndArcRegionsKeepTheirPointCopies) {
  const UT_Transform flip{1, 0, 0, -1, 0, 100};  // y up, as the views map
  HV_TextObject text{};
  HV_CellArrayObject cells{};
  HV_TileArrayObject tiles{};
  const float extent[4] = {10, 10, 20, 15};
  std::copy(extent, extent + 4, text.extent);
  std::copy(extent, extent + 4, cells.extent);
  std::copy(extent, extent + 4, tiles.extent);
  for (HITRGN_Region* r :
       {Keep(HITRGN_FromText(&text, &flip)), Keep(HITRGN_FromCellArray(&cells, &flip)),
        Keep(HITRGN_FromTileArray(&tiles, &flip))}) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Bounds(r), (Box{10, 85, 20, 90}));
    ASSERT_EQ(r->npoints, 5);
    EXPECT_EQ(r->points[0], 10.0f);
    EXPECT_EQ(r->points[1], 90.0f);
  }

  // A callout's text box is laid out as a text object would be.
  uint16_t chars[] = {'A', 'B', 0};
  HV_CalloutObject callout{};
  callout.content.text = chars;
  callout.content.location = {30, 40, 0};
  callout.text.height = 5;
  HV_TextObject same{};
  same.content = callout.content;
  same.attributes = callout.text;
  OB_UpdateTextExtent(&same);
  HITRGN_Region* boxed = Keep(HITRGN_FromCalloutText(&callout, nullptr));
  ASSERT_NE(boxed, nullptr);
  ASSERT_EQ(boxed->npoints, 5);
  EXPECT_EQ(boxed->points[0], same.extent[0]);
  EXPECT_EQ(boxed->points[1], same.extent[1]);
  EXPECT_EQ(boxed->points[4], same.extent[2]);

  // A full circle: its tessellated outline, kept as the point copy.
  HV_ArcObject circle{};
  circle.geometry = {OB_ARC_OPEN, {50, 50, 0}, 10, 10, 0, {60, 50, 0}, {60, 50, 0}};
  HITRGN_Region* round = Keep(HITRGN_FromConic(&circle, nullptr));
  ASSERT_NE(round, nullptr);
  EXPECT_GE(round->npoints, 3);
  EXPECT_EQ(Has(round, 50, 50), 1);
  EXPECT_EQ(Has(round, 57, 50), 1);
  EXPECT_EQ(Has(round, 62, 50), 0);

  // Radius 0: no outline, so the band from start to end.
  HV_ArcObject dot{};
  dot.geometry = {OB_ARC_CHORD, {50, 50, 0}, 0, 0, 0, {40, 50, 0}, {60, 50, 0}};
  HITRGN_Region* band = Keep(HITRGN_FromConic(&dot, nullptr));
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(Bounds(band), (Box{40, 50, 60, 51}));
  EXPECT_EQ(band->npoints, 2);
}

TEST_F(HitRegion, Combinations) {
  HITRGN_Region* a = Rect(0, 0, 10, 10);
  HITRGN_Region* b = Rect(5, 0, 15, 10);
  EXPECT_EQ(Bounds(Keep(T().Union(a, b))), (Box{0, 0, 15, 10}));
  EXPECT_EQ(Bounds(Keep(T().Subtract(a, b))), (Box{0, 0, 5, 10}));
  HITRGN_Region* x = Keep(T().Xor(a, b));
  EXPECT_EQ(Has(x, 2, 2) + Has(x, 12, 2) + Has(x, 7, 2), 2);
  EXPECT_EQ(Has(x, 7, 2), 0);
  // Both corners of the box are inside the union.
  const float box[4] = {22, 21, 20, 20};
  HITRGN_Region* u = Keep(T().UnionRect(a, box));
  EXPECT_EQ(Bounds(u), (Box{0, 0, 23, 22}));
  EXPECT_EQ(Has(u, 22, 21), 1);
  HITRGN_Region none{};
  EXPECT_EQ(T().Union(a, nullptr), nullptr);
  EXPECT_EQ(T().Xor(&none, b), nullptr);

  EXPECT_EQ(T().Equal(a, Rect(0, 0, 10, 10)), 1);
  EXPECT_EQ(T().Equal(a, b), 0);
  EXPECT_EQ(T().Equal(a, a), 1);

  EXPECT_EQ(T().TrimRightBottom(b, 2, 3), 1);
  EXPECT_EQ(Bounds(b), (Box{5, 0, 13, 7}));
  EXPECT_EQ(HITRGN_Offset(a, 2.5f, -2.6f), 1);  // exact halves toward zero
  EXPECT_EQ(Bounds(a), (Box{2, -3, 12, 7}));
  EXPECT_EQ(HITRGN_IsEmpty(a), 0);
  EXPECT_EQ(HITRGN_IsEmpty(Keep(HITRGN_New())), 1);
}

// Rectangles follow the regions' edge rule: a 1 x 1 box is one pixel; wholly
// inside means every pixel of it, so a box around a hole is only partly in.
TEST_F(HitRegion, RectangleTests) {
  HITRGN_Region* ring = Ring();
  struct Case {
    float x, y, w, h;
    int result;
  } cases[] = {
      {0, 0, 1, 1, 1},       {19, 19, 1, 1, 1},   {20, 20, 1, 1, 0}, {7, 7, 1, 1, 0},
      {4.6f, 0.4f, 1, 1, 1}, {0, 0, -1, -1, 1},   {0, 0, 5, 20, 1},  {0, 0, 20, 20, 2},
      {4, 4, 12, 12, 2},     {-5, -5, 10, 10, 2}, {6, 6, 8, 8, 0},   {0, 0, 0, 0, 0},
      {3, 3, 0.4f, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HITRGN_TestRectangle(ring, c.x, c.y, c.w, c.h), c.result)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST_F(HitRegion, PointTests) {
  HITRGN_Region* a = Rect(0, 0, 10, 10);
  const UT_Point inside[] = {{0, 0}, {9.9f, 9.9f}, {5, 5}};  // truncated
  const UT_Point oneOut[] = {{1, 1}, {10, 5}, {2, 2}};
  HITRGN_PointList list{3, inside};
  EXPECT_EQ(HITRGN_ContainsAllPoints(a, &list), 1);
  list.points = oneOut;
  EXPECT_EQ(HITRGN_ContainsAllPoints(a, &list), 0);
  list.count = 0;
  EXPECT_EQ(HITRGN_ContainsAllPoints(a, &list), 0);
  EXPECT_EQ(Has(a, 9.6f, 5), 0);  // rounded
  EXPECT_EQ(Has(a, 9.5f, 5), 1);

  // The region filter's test: every point of an object's region in another.
  HITRGN_Region* line = Line({2, 2, 8, 8});
  const HITRGN_PointList copy{line->npoints, reinterpret_cast<const UT_Point*>(line->points)};
  EXPECT_EQ(HITRGN_ContainsAllPoints(a, &copy), 1);
  EXPECT_EQ(HITRGN_ContainsAllPoints(Rect(0, 0, 5, 5), &copy), 0);
}

TEST_F(HitRegion, MasksHoldOneBytePerPixelInsideAZeroBorder) {
  struct Case {
    const char* name;
    HITRGN_Region* region;
    int width, height;  // of the mask
  } cases[] = {
      {"3 x 2", Rect(4, 7, 7, 9), 5, 4},
      {"ring", Ring(), 22, 22},
      {"triangle", Line({0, 0, 10, 0, 10, 10, 0, 0}), 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HITRGN_Mask* mask = nullptr;
    ASSERT_EQ(HITRGN_Rasterize(c.region, &mask), 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, c.width);
    EXPECT_EQ(mask->height, c.height);
    const Box b = Bounds(c.region);
    for (int j = 0; j < mask->height; ++j) {
      for (int i = 0; i < mask->width; ++i) {
        const bool border = i == 0 || j == 0 || i == mask->width - 1 || j == mask->height - 1;
        const int want = border ? 0 : Has(c.region, b[0] + i - 1, b[1] + j - 1) ? 0xFF : 0;
        ASSERT_EQ(mask->bytes[j * mask->width + i], want) << i << "," << j;
      }
    }
    HITRGN_FreeMask(mask);
  }

  // Bound to a window, the window's DC is borrowed and given back.
  didwtest::Device device(40, 30);
  HITRGN_Region* small = Rect(4, 7, 7, 9);
  small->nativeWindow = device.window();
  HITRGN_Mask* mask = nullptr;
  ASSERT_EQ(HITRGN_Rasterize(small, &mask), 0);
  EXPECT_EQ(mask->width * mask->height, 20);
  EXPECT_EQ(mask->bytes[1 * 5 + 1], 0xFF);
  HITRGN_FreeMask(mask);
  EXPECT_EQ(WinFetchedDCs(device.window()), 1);  // the device's own DC only

  mask = reinterpret_cast<HITRGN_Mask*>(small);  // must be overwritten
  EXPECT_EQ(HITRGN_Rasterize(Keep(HITRGN_New()), &mask), 2);
  EXPECT_EQ(mask, nullptr);
}

// A record that GDI left without region answers as empty everywhere.
TEST_F(HitRegion, RecordWithoutNativeRegion) {
  HITRGN_Region bare{};
  const UT_Point p{0, 0};
  const HITRGN_PointList list{1, &p};
  EXPECT_EQ(HITRGN_TestRectangle(&bare, 0, 0, 1, 1), 0);
  EXPECT_EQ(HITRGN_ContainsAllPoints(&bare, &list), 0);
  EXPECT_EQ(T().ContainsPoint(&bare, &p), 0);
  EXPECT_EQ(HITRGN_IsEmpty(&bare), 1);
  EXPECT_EQ(Bounds(&bare), (Box{0, 0, 0, 0}));
  HITRGN_Mask* mask = nullptr;
  EXPECT_EQ(HITRGN_Rasterize(&bare, &mask), 2);
  EXPECT_EQ(T().Offset(&bare, 1, 1), 0);
  EXPECT_EQ(T().ReleaseCache(1, 1), 0);
}

// Every slot is filled, and each region is freed exactly once through the
// table's destroy (the sanitizers see a double free or a leak).
TEST_F(HitRegion, InstallFillsEverySlotAndDestroyFreesOnce) {
  const auto* slots = reinterpret_cast<void* const*>(HITRGN_GetOpTable());
  for (size_t i = 0; i < sizeof(HITRGN_OpTable) / sizeof(void*); ++i) {
    EXPECT_NE(slots[i], nullptr) << "slot " << i;
  }
  HITRGN_Region* r = Line({0, 0, 4, 4, 8, 0});
  ASSERT_NE(r->points, nullptr);
  HITRGN_Region* copy = T().Union(r, r);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->points, nullptr);
  HITRGN_Destroy(copy);
  HITRGN_Destroy(nullptr);
}

}  // namespace

namespace {

// A region made for a pick box answers the rectangle tests inside that box
// as the whole region does, under both fill rules, for polygons that
// straddle the box, cross themselves, wind twice or lie wholly around it,
// while holding only the box's part: a polygon spanning millions of rows
// costs what the box holds.
TEST_F(HitRegion, RegionsMadeForAPickBoxAnswerAsWholeOnes) {
  struct Case {
    const char* name;
    std::vector<float> xy;
  } cases[] = {
      {"straddling triangle", {-50, -50, 70, 10, 10, 90}},
      {"bow tie", {0, 0, 60, 60, 60, 0, 0, 60}},
      {"star winding twice", {30, 0, 48, 56, 0, 20, 60, 20, 12, 56}},
      {"large triangle around", {-3000, -3000, 3000, -3000, 0, 3000}},
  };
  const float box[4] = {10, 10, 50, 50};
  for (const Case& c : cases) {
    for (int winding : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (winding ? " winding" : " alternate"));
      const int n = static_cast<int>(c.xy.size() / 2);
      HITRGN_Region* whole = Keep(HITRGN_FromPolygon(c.xy.data(), n, winding));
      HITRGN_SetInterest(box);
      HITRGN_Region* part = Keep(HITRGN_FromPolygon(c.xy.data(), n, winding));
      HITRGN_SetInterest(nullptr);
      ASSERT_NE(whole, nullptr);
      ASSERT_NE(part, nullptr);
      const Box b = Bounds(part);
      EXPECT_GE(b[0], 10 - 3);
      EXPECT_LE(b[2], 50 + 3);
      // The clipped polygon's new corners are whole pixels, which may move
      // an edge by under a pixel: within a pixel of an edge either answer
      // stands.
      int compared = 0;
      for (float size : {1.0f, 4.0f})
        for (float y = 10; y + size <= 50; y += 3)
          for (float x = 10; x + size <= 50; x += 3) {
            if (HITRGN_TestRectangle(whole, x - 1, y - 1, size + 2, size + 2) == 2) continue;
            ++compared;
            ASSERT_EQ(HITRGN_TestRectangle(part, x, y, size, size),
                      HITRGN_TestRectangle(whole, x, y, size, size))
                << x << " " << y << " " << size;
          }
      EXPECT_GT(compared, 100);
    }
  }
}

}  // namespace

namespace {

// Device points past 16 bits (a drawing zoomed far in) keep their place in
// regions and in point tests; they do not wrap round to the other side.
TEST_F(HitRegion, DevicePointsPastSixteenBitsKeepTheirPlace) {
  const float x = 70000;  // 70000 - 65536 = 4464 after a 16-bit wrap
  HITRGN_Region* square = Rect(x, 5, x + 10, 15);
  EXPECT_EQ(Bounds(square), (Box{x, 5, x + 10, 15}));
  EXPECT_EQ(Has(square, x + 5, 10), 1);
  EXPECT_EQ(Has(square, x + 5 - 65536, 10), 0);
  const UT_Point far[] = {{x + 2.7f, 6}, {x + 9.2f, 14.9f}};
  HITRGN_PointList list{2, far};
  EXPECT_EQ(HITRGN_ContainsAllPoints(square, &list), 1);
  EXPECT_EQ(HITRGN_TestRectangle(square, x + 1, 6, 3, 3), 1);
  // The band of a line far out lies along it.
  HITRGN_Region* line = Line({x, -x, x + 10, -x});
  EXPECT_EQ(Bounds(line), (Box{x, -x, x + 10, -x + 1}));
}

}  // namespace
