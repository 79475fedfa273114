// Point lists, Beziers, dashes, patterns, tile-array parameters and sizes.
#include "loader/cvt_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cgmrt/rti/rti_packed.h"
#include "loader/cvt_text.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"

namespace {

std::vector<CGM_Point> IPoints(std::initializer_list<std::pair<int, int>> xy) {
  std::vector<CGM_Point> out;
  for (auto& p : xy) {
    CGM_Point c{};
    c.x.i = p.first;
    c.y.i = p.second;
    out.push_back(c);
  }
  return out;
}

TEST(PointLists, PolygonsCloseAndIncrementsAddUp) {
  auto open = IPoints({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  auto closed = IPoints({{0, 0}, {4, 0}, {4, 4}, {0, 0}});
  auto two = IPoints({{0, 0}, {4, 0}});
  // A polygon gets its first point repeated at the end unless it already ends there: four open
  // corners give 5 points, the closed list stays at 4. Two points stay 2, as they enclose nothing.
  struct Case {
    std::vector<CGM_Point>* points;
    int expected;
  } cases[] = {{&open, 5}, {&closed, 4}, {&two, 2}};
  for (Case& c : cases) {
    RTI_PointList e{static_cast<int>(c.points->size()), 0, c.points->data()};
    OB_PolylineGeometry g;
    ASSERT_EQ(CVT_CgmPolygon2Polyline(&g, 0, &e, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(g.kind, OB_CLOSED_POLYGON);
    EXPECT_EQ(g.npoints, c.expected);
    OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
  }
  // Increments sum from the origin, so (1,0), (1,0), (0,2) become (1,0), (2,0), (2,2). Taken as
  // positions, the second point would have x 1 instead of 2.
  auto deltas = IPoints({{1, 0}, {1, 0}, {0, 2}});
  RTI_PointList e{3, 1, deltas.data()};
  OB_PolylineGeometry g;
  ASSERT_EQ(CVT_CgmPolyline2Polyline(&g, 1, &e, 0, 0, 1, nullptr), 0);
  EXPECT_FLOAT_EQ(g.points[1].x, 2);
  EXPECT_FLOAT_EQ(g.points[2].x, 2);
  EXPECT_FLOAT_EQ(g.points[2].y, 2);
  OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
  // The return value tells the refusals apart: 2 for a record that cannot be used, here a count of
  // -1, and 1 for an argument out of range, here VDC type 3 where 0 and 1 are in use.
  RTI_PointList negative{-1, 0, deltas.data()};
  EXPECT_EQ(CVT_CgmPolyline2Polyline(&g, 0, &negative, 0, 0, 1, nullptr), 2);
  EXPECT_EQ(CVT_CgmPolyline2Polyline(&g, 0, &e, 3, 0, 1, nullptr), 1);
  // A long list is taken whole.
  std::vector<CGM_Point> many(40000);
  // 40000 is past 32767, so a count kept in a signed 16-bit value on the way would not survive.
  RTI_PointList big{40000, 0, many.data()};
  ASSERT_EQ(CVT_CgmPolyline2Polyline(&g, 0, &big, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(g.npoints, 40000);
  OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
}

// The box gathered while a list is converted is the box of the points
// stored, gathered afterwards in their order, to the bit: random lists of
// both coordinate types, plain and incremental, scaled or not, through a
// transform or none, of every kind (a polygon's closing point included),
// with zeros of both signs, infinities, NaNs and values past float's range
// among the coordinates; the points are those converted without a box, and
// each is the point converted on its own.
TEST(PointLists, BoxGatheredWhileConvertingIsTheBoxOfThePointsStored) {
  // The fixed seed gives the same sequence in each run, so a failing round number can be
  // reproduced.
  std::mt19937 random(67);
  const double inf = std::numeric_limits<double>::infinity();
  // In single precision 1e300 becomes infinity, -1e-300 becomes negative zero and 5e-45 a
  // subnormal, while 3.4e38 still fits but overflows once a scale such as 2 is applied.
  const double odd[] = {0.0, -0.0, inf, -inf, std::nan(""), 1e300, -1e-300, 3.4e38, 5e-45};
  // One value in eight comes from the odd ones. The others are 32-bit integers times a power of
  // two from 2^-30 to 2^9, which a double holds exactly, so rounding starts in the code under
  // test.
  auto real = [&] {
    if (random() % 8 == 0) return odd[random() % std::size(odd)];
    return std::ldexp(double(int32_t(random())), int(random() % 40) - 30);
  };
  auto whole = [&] {
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    return random() % 8 == 0 ? extremes[random() % 5] : int32_t(random() % 200001) - 100000;
  };
  const int kinds[] = {OB_POLYLINE, OB_DISJOINT_PAIRS, OB_CLOSED_POLYGON};
  for (int round = 0; round < 4000; ++round) {
    const int realVdc = int(random() % 2), relative = int(random() % 2);
    const int scaleFlag = int(random() % 2), kind = kinds[random() % 3];
    // The scale runs from 1/2048 to 1000 and is never zero, which keeps the points from collapsing
    // onto one place.
    const double scale = std::ldexp(double(random() % 1000 + 1), -int(random() % 12));
    auto factor = [&](bool mayBeZero) {
      return mayBeZero && random() % 2 ? 0.0f : static_cast<float>(real());
    };
    // Braces evaluate their elements left to right, so the six factors draw from the generator in
    // a fixed order. The terms marked true are zero at least half the time, which mixes plain
    // scalings with transforms that also shear and shift.
    const UT_Transform t{factor(false), factor(true), factor(true),
                         factor(false), factor(true), factor(true)};
    const UT_Transform* through = random() % 4 == 0 ? nullptr : &t;
    std::vector<CGM_Point> points(1 + random() % 12);
    for (CGM_Point& p : points) {
      if (realVdc) {
        p.x.r = real(), p.y.r = real();
      } else {
        p.x.i = whole(), p.y.i = whole();
      }
    }
    // Now and then a polygon that ends where it starts.
    if (random() % 3 == 0) points.back() = points.front();
    // The list's own second field stays 0 in incremental rounds too; the relative argument alone
    // makes the converter sum the points.
    const RTI_PointList e{static_cast<int>(points.size()), 0, points.data()};
    OB_PolylineGeometry boxed{}, plain{};
    OB_PointsBox box;
    ASSERT_EQ(CVT_CgmPointList2CarvedGeometry(&boxed, kind, relative, &e, realVdc, scaleFlag, scale,
                                              through, &box),
              0);
    ASSERT_EQ(CVT_CgmPointList2CarvedGeometry(&plain, kind, relative, &e, realVdc, scaleFlag, scale,
                                              through),
              0);
    // Equal counts have to be established first, because the comparison of bytes below takes its
    // length from plain and reads that much of both.
    ASSERT_EQ(boxed.npoints, plain.npoints);
    EXPECT_EQ(std::memcmp(boxed.points, plain.points, sizeof(OB_Point) * size_t(plain.npoints)), 0)
        << round;
    OB_PointsBox after;
    after.Add(plain.points, plain.npoints);
    EXPECT_EQ(std::memcmp(box.b, after.b, sizeof box.b), 0) << round;
    // Each point is the point converted alone, incremental ones summed in
    // order in single precision (a NaN may come out with another sign or
    // payload, as the operands' order in a product decides).
    float sx = 0, sy = 0;
    // Plain == would fail on two NaNs and would accept 0.0 for -0.0; comparing the bytes first and
    // allowing NaN pairs afterwards avoids both.
    auto same = [](float a, float b) {
      return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };
    for (size_t i = 0; i < points.size(); ++i) {
      OB_Point alone = CVT_ImportPoint(&points[i], realVdc, scaleFlag, scale, through);
      // Each increment is scaled and transformed before it is added. Summing the raw increments
      // and converting the total would round at other places and differ in the last bits.
      if (relative) {
        sx += alone.x, sy += alone.y;
        alone.x = sx, alone.y = sy;
      }
      // The loop covers the points handed in. The closing point a polygon may gain lies past
      // points.size(), so it is checked only by the comparisons of whole arrays above.
      const OB_Point& stored = plain.points[i];
      EXPECT_TRUE(same(stored.x, alone.x) && same(stored.y, alone.y) && stored.flags == 0)
          << round << " " << i;
    }
    OB_FreePolylineGeometry(&boxed, OB_POLYLINE_ALL_MASK, 0);
    OB_FreePolylineGeometry(&plain, OB_POLYLINE_ALL_MASK, 0);
  }
}

// A list handed over packed converts as the same list decoded, to the bit:
// random bytes in each coding packed lists carry (integers of 16 and 32
// bits, IEEE reals of 32 and 64 bits, so NaNs, infinities and subnormals
// among them), plain and incremental, every kind, scaled or not, through a
// transform or none, read as the list's own VDC type or the other one; a
// polygon that ends where it starts now and then.
TEST(PointLists, PackedListsConvertAsTheSameListsDecoded) {
  std::mt19937 random(68);
  const int kinds[] = {OB_POLYLINE, OB_DISJOINT_PAIRS, OB_CLOSED_POLYGON};
  // Bytes per coordinate, then whether the coordinate is real. A point takes twice the size: three
  // points of 16-bit integers fill 3 * 2 * 2 = 12 bytes.
  const struct {
    int size, real;
  } codings[] = {{2, 0}, {4, 0}, {4, 1}, {8, 1}};
  for (int round = 0; round < 4000; ++round) {
    const auto coding = codings[random() % 4];
    const RTI_PackedPoints* none = nullptr;
    const int count = 1 + int(random() % 12);
    std::vector<unsigned char> bytes(size_t(count) * 2 * size_t(coding.size));
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    if (random() % 3 == 0)
      std::copy(bytes.begin(), bytes.begin() + 2 * coding.size, bytes.end() - 2 * coding.size);
    const RTI_PackedPoints packed{bytes.data(), coding.size, coding.real};
    std::vector<CGM_Point> decoded(size_t(count) + 1);
    RTI_UnpackPointsTo(packed, count, decoded.data());
    // A packed list has a null point array and carries its bytes through the fourth field; the
    // decoded list is the reverse. Both hold the same count, so only the source of the coordinates
    // differs.
    const RTI_PointList asPacked{count, 0, nullptr, &packed};
    const RTI_PointList asDecoded{count, 0, decoded.data(), none};
    const int realVdc = random() % 4 == 0 ? 1 - coding.real : coding.real;
    const int relative = int(random() % 2), scaleFlag = int(random() % 2);
    const int kind = kinds[random() % 3];
    const double scale = std::ldexp(double(random() % 1000 + 1), -int(random() % 12));
    // The factors are multiples of 1/256 between -3.90625 and 3.90625, so they are finite;
    // infinities and NaNs enter through the coordinates.
    auto factor = [&] { return std::ldexp(float(int32_t(random() % 2001) - 1000), -8); };
    const UT_Transform t{factor(), factor(), factor(), factor(), factor(), factor()};
    const UT_Transform* through = random() % 4 == 0 ? nullptr : &t;
    OB_PolylineGeometry a{}, b{};
    OB_PointsBox boxA, boxB;
    ASSERT_EQ(CVT_CgmPointList2CarvedGeometry(&a, kind, relative, &asPacked, realVdc, scaleFlag,
                                              scale, through, &boxA),
              0);
    ASSERT_EQ(CVT_CgmPointList2CarvedGeometry(&b, kind, relative, &asDecoded, realVdc, scaleFlag,
                                              scale, through, &boxB),
              0);
    ASSERT_EQ(a.npoints, b.npoints) << round;
    // Unlike the point-by-point check of the previous test, this one lets no NaN differ: sign and
    // payload have to agree as well.
    EXPECT_EQ(std::memcmp(a.points, b.points, sizeof(OB_Point) * size_t(a.npoints)), 0) << round;
    EXPECT_EQ(std::memcmp(boxA.b, boxB.b, sizeof boxA.b), 0) << round;
    OB_FreePolylineGeometry(&a, OB_POLYLINE_ALL_MASK, 0);
    OB_FreePolylineGeometry(&b, OB_POLYLINE_ALL_MASK, 0);
  }
}

TEST(PointLists, PolygonSetsKeepTheirEdgeFlags) {
  for (int realVdc : {0, 1}) {
    std::vector<RTI_PolygonSetVertex> v(5);
    // Flags are stored one higher, so 0 to 3 become 1 to 4 and come back unchanged. The value 7 is
    // outside that range and is taken as 1: it is stored as 2 and exported as 1.
    int flags[] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; ++i) {
      if (realVdc)
        v[i].point.x.r = i + 0.5, v[i].point.y.r = -i;
      else
        v[i].point.x.i = i, v[i].point.y.i = -i;
      v[i].edgeFlag = flags[i];
    }
    RTI_PolygonSet e{5, 0, v.data()};
    OB_PolylineGeometry g;
    ASSERT_EQ(CVT_CgmPolygonSet2Polyline(&g, 0, &e, realVdc, 0, 1, nullptr), 0);
    EXPECT_EQ(std::vector<int32_t>(g.edgeFlags, g.edgeFlags + 5),
              (std::vector<int32_t>{1, 2, 3, 4, 2}));
    RTI_PolygonSet out;
    ASSERT_EQ(CVT_PolygonSet2CgmPolygonSet(&out, realVdc, 0, 1, &g), 0);
    ASSERT_EQ(out.count, 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(out.vertices[i].edgeFlag, i < 4 ? flags[i] : 1);
      if (realVdc)
        EXPECT_DOUBLE_EQ(out.vertices[i].point.x.r, i + 0.5);
      else
        EXPECT_EQ(out.vertices[i].point.x.i, i);
    }
    std::free(out.vertices);
    OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
  }
}

TEST(PointLists, Beziers) {
  std::vector<CGM_Point> p(7);
  for (int i = 0; i < 7; ++i) p[i].x.r = i, p[i].y.r = 10 * i;
  // Joined curves share their end points, so n points give (n - 1) / 3 + 1 anchors: 7 give 3, and
  // 6 give 2 with two points left over. Anchor 1 is point 3, its incoming handle point 2, and
  // point 1 is the outgoing handle of anchor 0.
  for (int count : {7, 6}) {
    RTI_Polybezier e{2, count, p.data()};
    HV_BezierObject b{};
    ASSERT_EQ(CVT_CgmContinuousBezier2Bezier(&b, 0, &e, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(b.nanchors, count == 7 ? 3 : 2);
    EXPECT_FLOAT_EQ(b.anchors[1].in.x, 2);
    EXPECT_FLOAT_EQ(b.anchors[1].anchor.x, 3);
    EXPECT_FLOAT_EQ(b.anchors[0].out.x, 1);
    RTI_Polybezier out;
    if (count == 7) {
      ASSERT_EQ(CVT_Bezier2CgmPolybezier(&out, 1, 0, 1, &b), 0);
      ASSERT_EQ(out.count, 7);
      for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(out.points[i].x.r, i);
      std::free(out.points);
    }
    // A single anchor spans no curve, so the export refuses it. Only the count is changed; the
    // anchor array is still owned here and freed below.
    b.nanchors = 1;
    EXPECT_EQ(CVT_Bezier2CgmPolybezier(&out, 1, 0, 1, &b), 1);
    std::free(b.anchors);
  }
  // Separate curves take four points each, so 7 points hold one whole curve, which fills the two
  // records: the start with its outgoing handle, the end with its incoming one.
  RTI_Polybezier groups{1, 7, p.data()};
  OB_BezierSegment segments[2];
  ASSERT_EQ(CVT_CgmDiscontinuousBezier2Segments(segments, 0, &groups, 1, 0, 1, nullptr), 0);
  EXPECT_FLOAT_EQ(segments[0].out.x, 1);
  EXPECT_FLOAT_EQ(segments[1].in.x, 2);
  EXPECT_FLOAT_EQ(segments[1].anchor.x, 3);
}

TEST(PointLists, LineStylesExpandIntoDashes) {
  OB_Point line[2] = {{0, 0, 0}, {5, 0, 0}};
  OB_PolylineGeometry g{OB_POLYLINE, 2, line, nullptr};
  OB_Point* dashes = nullptr;
  int count = 0;
  // The dashes come as pairs of end points. Type 2 draws one unit and skips one, so a line of
  // length 5 gives 0-1, 2-3 and 4-5, six points.
  ASSERT_EQ(CVT_ExpandLineStyle(&g, 2, &dashes, &count), 0);
  ASSERT_EQ(count, 6);
  float expected[] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(dashes[i].x, expected[i]);
  std::free(dashes);
  // Type 5 with a remainder of 19: the tail stays within its offsets.
  OB_Point longer[2] = {{0, 0, 0}, {0, -39, 0}};
  OB_PolylineGeometry h{OB_POLYLINE, 2, longer, nullptr};
  ASSERT_EQ(CVT_ExpandLineStyle(&h, 5, &dashes, &count), 0);
  EXPECT_EQ(count, 12);
  for (int i = 0; i < count; ++i) EXPECT_GE(dashes[i].y, -39);
  std::free(dashes);
  RTI_PointList out;
  ASSERT_EQ(CVT_StyledPolyline2CgmPoints(&out, 0, 0, 1, &g, 3), 0);
  EXPECT_EQ(out.count, 2);
  std::free(out.points);
  // With a period of 2 units, a line of 1e9 would need about a billion dash points; the expansion
  // refuses instead of allocating them.
  OB_Point far[2] = {{0, 0, 0}, {1e9f, 0, 0}};
  OB_PolylineGeometry huge{OB_POLYLINE, 2, far, nullptr};
  EXPECT_EQ(CVT_ExpandLineStyle(&huge, 2, &dashes, &count), 1);
}

TEST(Patterns, TablesOfEveryPrecision) {
  const int32_t colours[] = {0, 0, 0, 255, 255, 255};
  ZXK_CgmColorTable table{2, colours};
  // Two cells of 4 bits fill one byte a row, high half first: 0x10 is 1, 0 and 0x01 is 0, 1. Three
  // rows therefore need three bytes.
  std::vector<unsigned char> four = {0x10, 0x01, 0x11};  // 2 x 3 cells of 4 bits
  RTI_PatternTable e{0, 1, 2, 3, 4, 3, four.data()};
  OB_PatternEntry p{};
  ASSERT_EQ(CVT_CgmPatternTable2Pattern(&p, &e, &table, 1, 0), 0);
  ASSERT_NE(p.image, nullptr);
  EXPECT_EQ(p.image->Width, 2);
  const uint8_t* px = p.image->Pixels;
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 0);
  // The second row is reached through RowBytes, since rows of an image may be longer than their
  // pixels.
  EXPECT_EQ(px[p.image->RowBytes + 1], 1);
  RTI_PatternTable out{};
  ASSERT_EQ(CVT_Pattern2CgmPatternTable(&out, 7, &p, 0, nullptr), 0);
  EXPECT_EQ(out.precision, 8);
  EXPECT_EQ(out.index, 7);
  IMG_DestroyImage(p.image);
  e.length = 2;  // one byte short
  EXPECT_EQ(CVT_CgmPatternTable2Pattern(&p, &e, &table, 1, 0), 2);
  e.nx = -1;
  EXPECT_EQ(CVT_CgmPatternTable2Pattern(&p, &e, &table, 1, 0), 2);
  // 20 x 20 bits cut to 16 x 16 with the clamp flag.
  std::vector<unsigned char> bits(3 * 20, 0xAA);
  RTI_PatternTable b{0, 1, 20, 20, 1, 60, bits.data()};
  ASSERT_EQ(CVT_CgmPatternTable2Pattern(&p, &b, &table, 1, 0), 0);
  IMG_Image* cropped = nullptr;
  // The cut image comes back through the last argument and belongs to the caller. The record's
  // data is read before that image is destroyed.
  ASSERT_EQ(CVT_Pattern2CgmPatternTable(&out, 1, &p, 1, &cropped), 0);
  EXPECT_EQ(out.nx, 16);
  EXPECT_EQ(out.ny, 16);
  EXPECT_EQ(out.precision, 1);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(out.data[0], 0xAA);
  IMG_DestroyImage(cropped);
  IMG_DestroyImage(p.image);
}

TEST(TileArrays, ParametersBothWaysAndHostileCounts) {
  RTI_TileArray e{};
  e.position.x.i = 100;
  e.position.y.i = 50;
  e.tilesInPath = 3;
  e.tilesInLine = 2;
  e.cellsPerTileInPath = e.cellsPerTileInLine = 64;
  e.cellSizeInPath = e.cellSizeInLine = 4;
  e.imageOffsetInPath = 10;
  e.imageOffsetInLine = 5;
  OB_TileArrayGeometry g{};
  ASSERT_EQ(CVT_CgmBeginTileArray2TileArray(&g, &e, 0, 1, 2.0, nullptr), 0);
  EXPECT_EQ(g.tableCount, 6);
  EXPECT_FLOAT_EQ(g.pathDensity, 2);
  // The position is scaled before the offset is taken off: 100 * 2 - 10 = 190, and 193 lies three
  // tiles on. Across the path it is 50 * 2 - 5 = 95, and two tiles lead to 97.
  EXPECT_FLOAT_EQ(g.corners[0].x, 190);
  EXPECT_FLOAT_EQ(g.corners[1].x, 193);
  EXPECT_FLOAT_EQ(g.corners[2].y, 97);
  RTI_TileArray out;
  ASSERT_EQ(CVT_TileArray2CgmBeginTileArray(&out, &g, 0, 0, 1, 0.5), 0);
  EXPECT_EQ(out.position.x.i, 100);
  EXPECT_DOUBLE_EQ(out.cellSizeInPath, 4);
  std::free(g.tiles);
  struct Case {
    // As 32-bit products, 65536 * 65536 wraps to 0 and 100000 * 100000 overflows, so the tile
    // count has to be checked before it sizes an allocation. The tiles pointer must stay null on
    // refusal.
    int path, line;
  } hostile[] = {{100000, 100000}, {-1, 5}, {0, 3}, {1 << 16, 1 << 16}};
  for (Case& c : hostile) {
    e.tilesInPath = c.path;
    e.tilesInLine = c.line;
    OB_TileArrayGeometry h{};
    EXPECT_EQ(CVT_CgmBeginTileArray2TileArray(&h, &e, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(h.tiles, nullptr);
  }
}

TEST(Sizes, WidthsAsSizeValues) {
  RTI_Size s;
  // With integer VDC and mode 0 the width is rounded, 2.5 to 2 and not 3.
  ASSERT_EQ(CVT_Size2CgmValue(&s, 2.5, 0, 0, 0, 1), 0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.valueType, 0);
  EXPECT_EQ(s.value.i, 2);
  // Mode 1 gives a real value even with integer VDC and leaves the scale of 4 out; in mode 0 with
  // real VDC, below, the scale does apply, 2.5 * 2 = 5.
  ASSERT_EQ(CVT_Size2CgmValue(&s, 2.5, 0, 1, 1, 4), 0);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.valueType, 1);
  EXPECT_DOUBLE_EQ(s.value.r, 2.5);
  ASSERT_EQ(CVT_Size2CgmValue(&s, 2.5, 1, 0, 1, 2), 0);
  EXPECT_DOUBLE_EQ(s.value.r, 5);
}

}  // namespace
