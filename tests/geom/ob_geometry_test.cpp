#include "geom/ob_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
