/*
 * Curves are built from anchor entries and flattened to x,y pairs, and the points, boxes and
 * regions that come back are compared with values worked out by hand or by sampling. Curve and
 * UniformCurve own the entries and point an HV_BezierObject at them; Flatten turns the malloc'd
 * result into a vector. Such records go through two flattening functions, the extent, the hit
 * region and the splitting into cubics. The hit region test works on process-wide tables and puts
 * them back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "foundation/ut_error.h"
#include "geom/curve.h"
#include "geom/hitrgn.h"
#include "geom/ut_geom.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"

namespace {

// record.anchors points into entries, so entries must not grow and the Curve must outlive the use
// of its record. A copied Curve would still point at the vector of the one it was copied from.
struct Curve {
  std::vector<OB_BezierSegment> entries;
  HV_BezierObject record{};
  Curve(int continuity, std::vector<OB_BezierSegment> e) : entries(std::move(e)) {
    record.continuity = continuity;
    record.nanchors = static_cast<int32_t>(entries.size());
    record.anchors = entries.empty() ? nullptr : entries.data();
  }
};

// One anchor as incoming handle, point on the curve, outgoing handle. A cubic between two entries
// takes the last two of the first entry and the first two of the second.
OB_BezierSegment Entry(float inX, float inY, float x, float y, float outX, float outY) {
  return {{inX, inY, 0}, {x, y, 0}, {outX, outY, 0}};
}

std::vector<float> Flatten(const HV_BezierObject* curve, const UT_Transform* t = nullptr,
                           int expect = 1) {
  // count starts below zero, so a refused call that leaves it alone gives an empty vector just as
  // a count of 0 does.
  float* xy = nullptr;
  int count = -1;
  EXPECT_EQ(OB_FlattenPolybezier(curve, t, 0, &xy, &count), expect);
  std::vector<float> out(xy, xy + 2 * (count > 0 ? count : 0));
  if (count == 0) {
    EXPECT_EQ(xy, nullptr);
  }
  std::free(xy);
  return out;
}

TEST(ObBezier, FlattenJoinsCubicsInOrder) {
  // Control points on the chord make every cubic a straight piece.
  const Curve straight(2,
                       {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 3, 1), Entry(3, 2, 3, 3, 3, 3)});
  // Continuity 1 reads the entries as separate pairs: 0 with 1 gives (0,0) to (3,0), 2 with 3
  // gives (10,10) to (13,10). Continuity 2 would also join 1 with 2.
  const Curve pairs(1, {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 0, 0),
                        Entry(0, 0, 10, 10, 11, 10), Entry(12, 10, 13, 10, 0, 0)});
  const Curve oddPairs(
      1, {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 0, 0), Entry(0, 0, 10, 10, 11, 10)});
  const Curve point(2, {Entry(4, 4, 4, 4, 4, 4), Entry(4, 4, 4, 4, 4, 4)});
  const Curve single(2, {Entry(0, 0, 1, 1, 2, 2)});
  const Curve empty(2, {});
  struct Case {
    const char* name;
    const Curve& curve;
    std::vector<float> xy;
  };
  const Case cases[] = {
      {"continuous, shared anchors merged", straight, {0, 0, 3, 0, 3, 3}},
      {"discontinuous, entries two by two", pairs, {0, 0, 3, 0, 10, 10, 13, 10}},
      {"discontinuous, odd entry left over", oddPairs, {0, 0, 3, 0}},
      {"degenerate cubic is one point", point, {4, 4}},
      {"one entry has no cubic", single, {}},
      {"no entries", empty, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Flatten(&c.curve.record), c.xy);
  }

  const UT_Transform t{2, 0, 0, 2, 5, 5};
  EXPECT_EQ(Flatten(&straight.record, &t), (std::vector<float>{5, 5, 11, 5, 11, 11}));
}

TEST(ObBezier, FlattenedPointsLieOnTheCurveInOrder) {
  const Curve arch(2, {Entry(0, 0, 0, 0, 0, 10), Entry(10, 10, 10, 0, 0, 0)});
  const std::vector<float> xy = Flatten(&arch.record);
  ASSERT_GT(xy.size(), 8u);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], 0);
  EXPECT_EQ(xy[xy.size() - 2], 10);
  EXPECT_EQ(xy.back(), 0);
  // The same cubic in closed form, with the terms of zero coordinates dropped. At t = 0.5 it gives
  // (5, 7.5).
  auto at = [](double t) {
    const double u = 1 - t;
    return std::pair<double, double>{3 * u * t * t * 10 + t * t * t * 10,
                                     3 * u * u * t * 10 + 3 * u * t * t * 10};
  };
  for (size_t i = 0; i < xy.size(); i += 2) {
    double best = 1e9;
    // The speed along this cubic is at most 30, so neighbouring samples lie at most 30/4096, about
    // 0.007, apart, which is below the 0.01 allowed. fmin passes over a NaN distance, so a NaN
    // point leaves best at 1e9 and fails.
    for (int k = 0; k <= 4096; ++k) {
      const auto [x, y] = at(k / 4096.0);
      best = std::fmin(best, std::hypot(x - xy[i], y - xy[i + 1]));
    }
    EXPECT_LT(best, 1e-2) << "point " << i / 2;
    if (i >= 2) {
      EXPECT_GT(xy[i], xy[i - 2]) << "x runs forward";
    }
  }
}

TEST(ObBezier, FlattenRefusesBadInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Curve withNan(2, {Entry(0, 0, 0, 0, nan, 1), Entry(2, 0, 3, 0, 0, 0)});
  Curve withInf(2, {Entry(0, 0, 0, 0, 1, 1), Entry(2, 0, inf, 0, 0, 0)});
  Curve missingList(2, {});
  missingList.record.nanchors = 3;
  Curve negative(2, {});
  negative.record.nanchors = -1;
  for (const Curve* c : {&withNan, &withInf, &missingList, &negative}) {
    EXPECT_TRUE(Flatten(&c->record, nullptr, 0).empty());
  }

  float* xy = nullptr;
  int count = 0;
  const Curve ok(2, {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 0, 0)});
  EXPECT_EQ(OB_FlattenPolybezier(nullptr, nullptr, 0, &xy, &count), 0);
  EXPECT_EQ(OB_FlattenPolybezier(&ok.record, nullptr, 0, nullptr, &count), 0);
  EXPECT_EQ(OB_FlattenPolybezier(&ok.record, nullptr, 0, &xy, nullptr), 0);
  EXPECT_EQ(xy, nullptr);
}

TEST(ObBezier, FlattenEndsOnHugeCoordinates) {
  // The chord is 6e38 long, past the largest float of about 3.4e38, so a difference taken in float
  // becomes infinite. The flattening still has to end, with the last anchor exact.
  const Curve huge(2, {Entry(0, 0, -3e38f, 0, 0, 3e38f), Entry(0, -3e38f, 3e38f, 0, 0, 0)});
  const std::vector<float> xy = Flatten(&huge.record);
  ASSERT_GE(xy.size(), 4u);
  EXPECT_EQ(xy[xy.size() - 2], 3e38f);
}

TEST(ObBezier, FlattenBezierKeepsEveryPointAndMakesPolylines) {
  const Curve straight(2,
                       {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 3, 1), Entry(3, 2, 3, 3, 3, 3)});
  float* xy = nullptr;
  int count = 0;
  ASSERT_EQ(OB_FlattenBezier(&straight.record, nullptr, 0.01f, &xy, &count), 1);
  // Two straight cubics, the shared anchor kept twice.
  const std::vector<float> want = {0, 0, 3, 0, 3, 0, 3, 3};
  EXPECT_EQ(std::vector<float>(xy, xy + 2 * count), want);
  std::free(xy);

  OB_PolylineGeometry* g = nullptr;
  ASSERT_EQ(OB_BezierToPolyline(&straight.record, &g, 0.01f), 1);
  EXPECT_EQ(g->kind, OB_POLYLINE);
  ASSERT_EQ(g->npoints, 4);
  EXPECT_EQ(g->points[3].y, 3);
  OB_FreePolylineGeometry(g, OB_POLYLINE_ALL_MASK, 1);

  // A curve without a cubic yields nothing.
  const Curve single(2, {Entry(0, 0, 1, 1, 2, 2)});
  // This function reports a curve without a cubic as a failure, while OB_FlattenPolybezier returns
  // 1 with no points.
  EXPECT_EQ(OB_FlattenBezier(&single.record, nullptr, 0, &xy, &count), 0);
  EXPECT_EQ(OB_BezierToPolyline(&single.record, &g, 0), 0);
  // g still held the freed geometry of the first call, so null here shows that a failure clears
  // the out pointer.
  EXPECT_EQ(g, nullptr);
}

// A curve's extent is the box of the points OB_FlattenBezier gives (here
// with no line width to add), and fails where that flattening fails.
TEST(ObBezier, ExtentIsTheBoxOfTheFlattenedPoints) {
  const Curve curves[] = {
      Curve(2, {Entry(0, 0, 0, 0, 5, 9), Entry(-4, 7, 3, -2, 8, 1), Entry(9, 9, 12, 3, 0, 0)}),
      Curve(1, {Entry(0, 0, 1.5f, -2, 40, 30), Entry(-20, 60, 7, 7, 0, 0), Entry(0, 0, -3, 4, 5, 5),
                Entry(6, -6, 0.25f, 0.5f, 0, 0)}),
      Curve(2, {Entry(4, 4, 4, 4, 4, 4), Entry(4, 4, 4, 4, 4, 4)}),
      Curve(2, {Entry(0, 0, 1, 1, 2, 2)}),  // no cubic
      Curve(2, {Entry(0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 1),
                Entry(1, 1, 2, 2, 3, 3)}),  // not finite
  };
  for (const Curve& c : curves) {
    HV_BezierObject record = c.record;
    record.line.lineWidth = 0;
    float* xy = nullptr;
    int count = 0;
    const int flattened = OB_FlattenBezier(&record, nullptr, 0.0f, &xy, &count);
    float want[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
      const float x = xy[2 * i], y = xy[2 * i + 1];
      // The first point seeds both corners, so a box away from the origin is not stretched to the
      // zeros that want starts with.
      if (i == 0) want[0] = want[2] = x, want[1] = want[3] = y;
      want[0] = std::min(want[0], x), want[1] = std::min(want[1], y);
      want[2] = std::max(want[2], x), want[3] = std::max(want[3], y);
    }
    std::free(xy);
    float box[4] = {-1, -1, -1, -1};
    ASSERT_EQ(OB_ComputeBezierExtent(&record, box), flattened);
    if (flattened) {
      EXPECT_EQ(std::vector<float>(box, box + 4), std::vector<float>(want, want + 4));
    } else {
      EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-1, -1, -1, -1}));
    }
  }
}

// With the object model's services installed, a curve's hit region is the
// polyline region of its flattened points.
int g_polylineCalls = 0;
int g_polylineCount = 0;
// The op table holds a plain function pointer, which can carry no state, so the calls are counted
// in globals.
HITRGN_Region* RecordPolyline(const OB_PolylineGeometry* g, const UT_Transform*) {
  ++g_polylineCalls;
  g_polylineCount = g->npoints;
  return HITRGN_New();
}

TEST(ObBezier, CurveRegionThroughTheModelServices) {
  HITRGN_ClearOpTable();
  HITRGN_GetOpTable()->FromPolyline = RecordPolyline;
  OB_InstallHitRegionServices();

  const Curve straight(2,
                       {Entry(0, 0, 0, 0, 1, 0), Entry(2, 0, 3, 0, 3, 1), Entry(3, 2, 3, 3, 3, 3)});
  HITRGN_Region* region = HITRGN_FromPolybezier(&straight.record, nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(g_polylineCalls, 1);
  // Three points and not four: the region is made from the flattening that merges the joint at
  // (3,0).
  EXPECT_EQ(g_polylineCount, 3);
  HITRGN_Destroy(region);

  const Curve point(2, {Entry(4, 4, 4, 4, 4, 4), Entry(4, 4, 4, 4, 4, 4)});
  EXPECT_EQ(HITRGN_FromPolybezier(&point.record, nullptr), nullptr);
  EXPECT_EQ(g_polylineCalls, 1);

  // Both settings are shared by the whole process; left in place, they would send later tests
  // through the recorder.
  HITRGN_ClearOpTable();
  HITRGN_SetModelServices(nullptr);
}

// A curve of n anchors stepping along x.
struct UniformCurve {
  std::vector<OB_BezierSegment> segs;
  HV_BezierObject record{};
  UniformCurve(int n, int continuity) : segs(n) {
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i);
      // Handles lie 0.3 to either side of the anchor, so a control point tells where it came from:
      // 1.3 is anchor 1 going out, 1.7 is anchor 2 coming in.
      segs[i] = {{x - 0.3f, 1, 0}, {x, 0, 0}, {x + 0.3f, 1, 0}};
    }
    record.continuity = continuity;
    record.nanchors = n;
    record.anchors = segs.data();
  }
};

TEST(BezierSegmentsToCubics, ContinuityDecidesTheGroupsAndTheBufferBounds) {
  const DID_Cubic* cubics = nullptr;
  int n = 0;
  UniformCurve c3(3, OB_BEZIER_CONTINUOUS);
  ASSERT_EQ(DID_BezierSegmentsToCubics(&c3.record, &cubics, &n), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cubics[1].p[0].x, 1);
  EXPECT_EQ(cubics[1].p[1].x, 1.3f);
  EXPECT_EQ(cubics[1].p[2].x, 1.7f);
  EXPECT_EQ(cubics[1].p[3].x, 2);
  c3.record.continuity = 1;
  ASSERT_EQ(DID_BezierSegmentsToCubics(&c3.record, &cubics, &n), 1);
  EXPECT_EQ(n, 1);

  // n joined anchors give n - 1 cubics, so one anchor more than the maximum still fits and two
  // more do not.
  UniformCurve full(DID_CUBICS_MAX + 1, OB_BEZIER_CONTINUOUS);
  ASSERT_EQ(DID_BezierSegmentsToCubics(&full.record, &cubics, &n), 1);
  EXPECT_EQ(n, DID_CUBICS_MAX);
  UniformCurve over(DID_CUBICS_MAX + 2, OB_BEZIER_CONTINUOUS);
  UT_LastError = -1;
  EXPECT_EQ(DID_BezierSegmentsToCubics(&over.record, &cubics, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(UT_LastError, 4019);
  // The limit counts cubics, not anchors: twice the maximum, read in pairs, fits exactly.
  UniformCurve pairs(2 * DID_CUBICS_MAX, 1);
  EXPECT_EQ(DID_BezierSegmentsToCubics(&pairs.record, &cubics, &n), 1);
  EXPECT_EQ(n, DID_CUBICS_MAX);

  over.record.anchors = nullptr;
  EXPECT_EQ(DID_BezierSegmentsToCubics(&over.record, &cubics, &n), 0);
  EXPECT_EQ(DID_BezierSegmentsToCubics(nullptr, &cubics, &n), 0);
}

}  // namespace
