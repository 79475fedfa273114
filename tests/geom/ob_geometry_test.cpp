#include "geom/ob_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

TEST(ObGeometry, MakePointList) {
  const float xy[] = {1, 2, 3, 4, 5, 6};
  OB_Point* points = reinterpret_cast<OB_Point*>(0x1);  // must be overwritten
  ASSERT_EQ(OB_MakePointList(&points, 3, xy), 1);
  ASSERT_NE(points, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, xy[2 * i]);
    EXPECT_EQ(points[i].y, xy[2 * i + 1]);
    EXPECT_EQ(points[i].flags, 0);
  }
  std::free(points);

  struct Case {
    const char* name;
    int count;
    const float* xy;
  };
  const Case refused[] = {{"no pairs", 2, nullptr}, {"count 0", 0, xy}, {"negative count", -1, xy}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    points = reinterpret_cast<OB_Point*>(0x1);
    EXPECT_EQ(OB_MakePointList(&points, c.count, c.xy), 0);
    EXPECT_EQ(points, nullptr);
  }
  EXPECT_EQ(OB_MakePointList(nullptr, 3, xy), 0);
}

TEST(ObGeometry, CopyPolylineGeometryDeepCopiesByMask) {
  OB_Point pts[2] = {{1, 2, 1}, {3, 4, 0}};
  int32_t edges[2] = {1, 0};
  const OB_PolylineGeometry src{OB_POLYGON_SET, 2, pts, edges};

  OB_PolylineGeometry all{};
  ASSERT_EQ(OB_CopyPolylineGeometry(&all, &src, OB_POLYLINE_ALL_MASK), 1);
  pts[0].x = 99;
  edges[0] = 7;
  EXPECT_EQ(all.kind, OB_POLYGON_SET);
  EXPECT_EQ(all.npoints, 2);
  ASSERT_NE(all.points, pts);
  EXPECT_EQ(all.points[0].x, 1);
  EXPECT_EQ(all.points[0].flags, 1);
  ASSERT_NE(all.edgeFlags, edges);
  EXPECT_EQ(all.edgeFlags[0], 1);

  // Copying again replaces the old lists (no leak); a null source list stays null.
  const OB_PolylineGeometry plain{OB_POLYLINE, 2, pts, nullptr};
  ASSERT_EQ(OB_CopyPolylineGeometry(&all, &plain, OB_POLYLINE_ALL_MASK), 1);
  EXPECT_EQ(all.kind, OB_POLYLINE);
  EXPECT_EQ(all.points[0].x, 99);
  EXPECT_EQ(all.edgeFlags, nullptr);

  OB_PolylineGeometry kindOnly{OB_CLOSED_POLYGON, 0, nullptr, nullptr};
  ASSERT_EQ(OB_CopyPolylineGeometry(&kindOnly, &src, OB_POLYLINE_KIND_MASK), 1);
  EXPECT_EQ(kindOnly.kind, OB_POLYGON_SET);
  EXPECT_EQ(kindOnly.npoints, 0);
  EXPECT_EQ(kindOnly.points, nullptr);

  OB_FreePolylineGeometry(&all, OB_POLYLINE_ALL_MASK, 0);
  EXPECT_EQ(all.points, nullptr);

  auto* heap = static_cast<OB_PolylineGeometry*>(std::calloc(1, sizeof(OB_PolylineGeometry)));
  ASSERT_EQ(OB_CopyPolylineGeometry(heap, &src, OB_POLYLINE_ALL_MASK), 1);
  OB_FreePolylineGeometry(heap, OB_POLYLINE_ALL_MASK, 1);  // record and lists (leak check)
  OB_FreePolylineGeometry(nullptr, OB_POLYLINE_ALL_MASK, 1);
}

// A record copied onto itself keeps its lists: the new copies are made
// before the old ones are freed.
TEST(ObGeometry, CopyPolylineGeometryOntoItselfKeepsThePoints) {
  OB_PolylineGeometry g{};
  OB_Point pts[2] = {{1, 2, 0}, {3, 4, 0}};
  int32_t edges[2] = {1, 0};
  const OB_PolylineGeometry src{OB_POLYGON_SET, 2, pts, edges};
  ASSERT_EQ(OB_CopyPolylineGeometry(&g, &src, OB_POLYLINE_ALL_MASK), 1);
  ASSERT_EQ(OB_CopyPolylineGeometry(&g, &g, OB_POLYLINE_ALL_MASK), 1);
  ASSERT_NE(g.points, nullptr);
  EXPECT_EQ(g.points[1].x, 3);
  ASSERT_NE(g.edgeFlags, nullptr);
  EXPECT_EQ(g.edgeFlags[0], 1);
  OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
}

// Carved lists sit side by side in shared chunks: each keeps its points
// while its neighbours go back through the geometry functions (freed,
// replaced by a copy, copied onto themselves); lists too large to carve go
// back the same way; a chunk whose lists are all back is carved again.
// Under AddressSanitizer a carved list given to free(), or read after it
// went back, fails the test.
TEST(ObGeometry, CarvedPointListsGoBackThroughTheGeometryFunctions) {
  EXPECT_EQ(OB_NewPointList(0), nullptr);
  EXPECT_EQ(OB_NewPointList(-1), nullptr);
  EXPECT_EQ(OB_NewPointList(int64_t{INT32_MAX} + 1), nullptr);
  constexpr int kLists = 3000, kPoints = 100;  // some 3.6 MB: several chunks
  std::vector<OB_PolylineGeometry> lists(kLists);
  std::set<OB_Point*> carved;
  for (int i = 0; i < kLists; ++i) {
    OB_Point* p = OB_NewPointList(kPoints);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < kPoints; ++k) p[k] = OB_Point{float(i), float(k), 0};
    lists[i] = OB_PolylineGeometry{OB_POLYLINE, kPoints, p, nullptr};
    carved.insert(p);
  }
  const float xy[] = {-1, -2, -3, -4};
  OB_PolylineGeometry heap{OB_POLYLINE, 2, nullptr, nullptr};
  ASSERT_EQ(OB_MakePointList(&heap.points, 2, xy), 1);
  for (int i = 0; i < kLists; ++i) {
    if (i % 3 == 0) OB_FreePolylineGeometry(&lists[i], OB_POLYLINE_ALL_MASK, 0);
    if (i % 3 == 1) {
      ASSERT_EQ(OB_CopyPolylineGeometry(&lists[i], &heap, OB_POLYLINE_ALL_MASK), 1);
    }
    if (i % 3 == 2) {
      ASSERT_EQ(OB_CopyPolylineGeometry(&lists[i], &lists[i], OB_POLYLINE_ALL_MASK), 1);
    }
  }
  for (int i = 0; i < kLists; ++i) {
    SCOPED_TRACE(i);
    const OB_PolylineGeometry& g = lists[i];
    if (i % 3 == 0) {
      EXPECT_EQ(g.points, nullptr);
    } else if (i % 3 == 1) {
      ASSERT_EQ(g.npoints, 2);
      EXPECT_EQ(g.points[1].x, -3);
    } else {
      ASSERT_EQ(g.npoints, kPoints);
      EXPECT_EQ(g.points[0].x, float(i));
      EXPECT_EQ(g.points[kPoints - 1].y, float(kPoints - 1));
    }
  }
  OB_Point* large = OB_NewPointList(int64_t{1} << 20);
  ASSERT_NE(large, nullptr);
  large[(1 << 20) - 1] = OB_Point{1, 2, 0};
  OB_FreePointList(large);
  for (OB_PolylineGeometry& g : lists) OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
  OB_FreePolylineGeometry(&heap, OB_POLYLINE_ALL_MASK, 0);
  OB_Point* again = OB_NewPointList(kPoints);
  EXPECT_EQ(carved.count(again), 1u);
  OB_FreePointList(again);
  OB_FreePointList(nullptr);
}

}  // namespace
