/*
 * Checks how the extents (bounding boxes) of drawing objects are worked out, stored and combined.
 * The fixture gives each of its tests a window with one sheet; a test appends objects, edits their
 * records directly, calls OB_UpdateObjectExtent and reads back the stored box. That call is needed
 * because editing a record leaves its stored box as it was. The three random tests work without a
 * window: they fill bare records from RandomCases and compare the compute functions bit by bit
 * with a simpler reference built from WidenInPlace and, for points, StoreGathered. Later tests
 * cover line-end symbols, text layout, groups, unit conversion and the sheet's lazily recomputed
 * extent.
 */
#include "model/ob_extent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "DID/draw/did_text.h"
#include "geom/curve.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using obtest::Append;

// Window and sheet are built anew for each test, so a test may change the sheet's scale, offsets
// or extent without affecting the others.
class ExtentTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    // Value-initialised, so both offsets start at zero; with scale 1, sheet and window units
    // coincide until a test changes the properties.
    OB_SheetProperties props{};
    props.scale = 1;
    props.visibility = 1;
    ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  }
  void TearDown() override {
    OB_DestroyWindow(window);
    ModelTest::TearDown();
  }
  // Copies the four floats, so a result stays valid when the object is measured again, and
  // EXPECT_EQ can compare and print a whole box. That comparison is exact; tests needing a
  // tolerance go through the elements.
  static std::vector<float> Box(const float* e) { return {e[0], e[1], e[2], e[3]}; }
  // Reads the box stored in the kind's record and computes nothing. After editing a record, call
  // OB_UpdateObjectExtent first or this returns the box from before the edit.
  static std::vector<float> Extent(OB_Object* o) {
    return Box(OB_KindRecordExtent(o->kind, OB_KindRecord(o)));
  }
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
};

// Extents per kind, each case changing a fresh object and expecting its box.
TEST_F(ExtentTest, PerKindRules) {
  struct Case {
    const char* what;
    int kind;
    // Edits the record only; the loop below measures the object afterwards.
    std::function<void(OB_Object*)> change;
    std::vector<float> expected;
  };
  // Replaces the point list the fixture record came with. The old list is freed first because the
  // record owns it, and npoints has to change along with it. Coordinates come in x, y pairs, so
  // {0, 0, 10, 5} makes two points.
  auto polyline = [](OB_Object* o, std::initializer_list<float> xy) {
    OB_PolylineGeometry& g = o->record.polyline.geometry;
    std::free(g.points);
    std::vector<float> v(xy);
    OB_MakePointList(&g.points, int(v.size() / 2), v.data());
    g.npoints = int(v.size() / 2);
  };
  const Case cases[] = {
      {"polyline, width 2 in sheet units",
       OB_KIND_POLYLINE,
       [&](OB_Object* o) {
         polyline(o, {0, 0, 10, 5});
         o->record.polyline.line.lineWidth = 2;
         // Width mode 0 counts the width in sheet units, so half of 2 is added on each side: 0 - 1
         // = -1 and 10 + 1 = 11.
         o->record.polyline.line.widthMode = 0;
         o->record.polyline.fill.interiorStyle = 0;
       },
       {-1, -1, 11, 6}},
      {"filled polyline, edge width in pixels",
       OB_KIND_POLYLINE,
       [&](OB_Object* o) {
         polyline(o, {0, 0, 10, 5});
         o->record.polyline.line.lineWidth = 2;
         o->record.polyline.line.widthMode = 0;
         // A non-zero interior style hands the decision to edgeWidthMode. The line's own mode 0
         // would have widened the box by 1, but edge mode 1 leaves it at the bare points.
         o->record.polyline.fill.interiorStyle = 2;
         o->record.polyline.fill.edgeWidthMode = 1;
       },
       {0, 0, 10, 5}},
      {"hollow polyline, line width in pixels",
       OB_KIND_POLYLINE,
       [&](OB_Object* o) {
         polyline(o, {0, 0, 10, 5});
         o->record.polyline.line.lineWidth = 2;
         o->record.polyline.line.widthMode = 1;
         o->record.polyline.fill.interiorStyle = 0;
       },
       {0, 0, 10, 5}},
      {"dots whatever their size",
       OB_KIND_POLYMARKER,
       [](OB_Object* o) {
         // Polymarkers, tile arrays and callouts are reached through record.heap, while polylines,
         // polygons, arcs and texts lie inside the record itself.
         auto* m = static_cast<HV_PolymarkerObject*>(o->record.heap);
         m->marker.markerType = 1;
         // Large on purpose: were the size used, the box would grow by far more than the fixed
         // 0.01 expected around points spanning 0 to 3.
         m->marker.markerSize = 40;
       },
       {-0.01f, -0.01f, 3.01f, 3.01f}},
      {"crosses of size 4",
       OB_KIND_POLYMARKER,
       [](OB_Object* o) {
         auto* m = static_cast<HV_PolymarkerObject*>(o->record.heap);
         m->marker.markerType = 5;
         m->marker.markerSize = 4;
         // With size mode 0 the size is in sheet units, and half of 4 goes on each side: 0 - 2 =
         // -2 and 3 + 2 = 5.
         m->marker.sizeMode = 0;
       },
       {-2, -2, 5, 5}},
      {"tile array, path 0, lines downwards",
       OB_KIND_TILE_ARRAY,
       [](OB_Object* o) {
         OB_TileArrayGeometry& g = static_cast<HV_TileArrayObject*>(o->record.heap)->geometry;
         g.position[0] = 10;
         g.position[1] = 20;
         g.pathDirection = 0;
         g.lineDirection = 270;
         g.pathTiles = g.lineTiles = 1;
         // A side reaches cells / density - 1 from the position: 100 / 1 - 1 = 99 gives x from 10
         // to 109, and 50 / 1 - 1 = 49 downwards gives y from 20 to -29.
         g.pathCellsPerTile = 100;
         g.lineCellsPerTile = 50;
         g.pathDensity = g.lineDensity = 1;
       },
       {10, -29, 109, 20}},
      {"tile array, path 90, lines upwards",
       OB_KIND_TILE_ARRAY,
       [](OB_Object* o) {
         OB_TileArrayGeometry& g = static_cast<HV_TileArrayObject*>(o->record.heap)->geometry;
         g.position[0] = 10;
         g.position[1] = 20;
         g.pathDirection = 90;
         // The line direction is counted from the path direction: 90 + 90 = 180, so the lines
         // advance towards smaller x, from 10 to 10 - 49 = -39.
         g.lineDirection = 90;
         g.pathTiles = g.lineTiles = 1;
         g.pathCellsPerTile = 100;
         g.lineCellsPerTile = 50;
         // Density divides before the one is taken off: 100 / 2 - 1 = 49, so y ends at 20 + 49 =
         // 69. Taking the one off first would give 69.5.
         g.pathDensity = 2;
         g.lineDensity = 1;
       },
       {-39, 20, 10, 69}},
      {"regular polygon with half a unit of line",
       OB_KIND_REGULAR_POLYGON,
       [](OB_Object* o) {
         HV_PolygonObject& p = o->record.polygon;
         p.line.lineWidth = 1;
         p.line.widthMode = 0;
         p.fill.interiorStyle = 0;
         // The vertex array holds sides + 1 entries, hence the inclusive bound. With all but one
         // at the origin, the expected box depends on the single vertex set next.
         for (int i = 0; i <= p.geometry.sides; ++i) p.geometry.vertices[i] = {0, 0, 0};
         p.geometry.vertices[2] = {4, 3, 0};
       },
       {-0.5f, -0.5f, 4.5f, 3.5f}},
      {"full circle, line width in pixels",
       OB_KIND_ARC,
       [](OB_Object* o) {
         HV_ArcObject& a = o->record.arc;
         // Start and end coincide, which stands for the whole circle and not for an empty arc, so
         // the box is the centre plus and minus the radius 2.
         a.geometry = {OB_ARC_OPEN, {0, 0, 0}, 2, 2, 0, {2, 0, 0}, {2, 0, 0}};
         a.line.widthMode = 1;
       },
       {-2, -2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Objects of earlier cases stay on the sheet; this does no harm because each case reads its
    // own object's box, not the sheet's.
    OB_Object* o = Append(sheet, c.kind, 0, 0);
    ASSERT_NE(o, nullptr);
    c.change(o);
    ASSERT_EQ(OB_UpdateObjectExtent(o), 0);
    std::vector<float> got = Extent(o);
    // A tolerance is needed because sides such as 3.01 have no exact float value.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4) << i;
  }
  float box[4] = {};
  HV_PolymarkerObject scaled{};
  OB_Point at{1, 1, 0};
  scaled.npoints = 1;
  scaled.points = &at;
  scaled.marker = {3, 4, nullptr, 1, 0, nullptr};
  // The second argument is the width that scaled markers are measured against; the point at (1, 1)
  // then gets 2 on each side.
  ASSERT_EQ(OB_ComputePolymarkerExtent(&scaled, 100, box), 1);
  EXPECT_EQ(Box(box), (std::vector<float>{-1, -1, 3, 3}));  // 100 x 0.01 x 4 / 2

  // A new object measures scaled markers against its sheet (200 wide), an
  // update later against nothing.
  const float sheetBox[4] = {0, 0, 200, 50};
  // Overwrites what the cases above left in the sheet's extent, so that the reference width is
  // known.
  std::memcpy(sheet->extent, sheetBox, sizeof sheetBox);
  HV_PolymarkerObject* record =
      static_cast<HV_PolymarkerObject*>(obtest::NewRecord(sheet, OB_KIND_POLYMARKER, 0, 0));
  record->marker = {3, 4, nullptr, 1, 0, nullptr};
  OB_Object* made = nullptr;
  ASSERT_EQ(
      OB_CreateObject(&made, 0, sheet, OB_KIND_POLYMARKER, sheet->objects.tail, 0, record, 0, 0, 0),
      0);
  // 200 x 0.01 x 4 / 2 = 4 around points spanning 0 to 3. Using the sheet's height of 50 instead
  // would give a margin of 1.
  EXPECT_EQ(Extent(made), (std::vector<float>{-4, -4, 7, 7}));
  OB_UpdateObjectExtent(made);
  // With no reference width the margin is zero and the bare points remain.
  EXPECT_EQ(Extent(made), (std::vector<float>{0, 0, 3, 3}));
}

// Random cases for the extents worked out in registers: coordinates with
// signed zeros, infinities, NaNs and huge values, and bundles of every
// width mode and fill.
struct RandomCases {
  // A fixed seed makes each run draw the same cases, so the round number printed on failure is
  // enough to find a case again. Adding, removing or reordering draws changes all later cases.
  uint64_t seed = 0x2545F4914F6CDD1Du;
  // A linear congruential step that relies on unsigned wrap-around. The upper 31 bits are returned
  // because the low bits of such a generator repeat with short periods; the result also fits a
  // non-negative int.
  uint32_t Next() {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(seed >> 33);
  }
  float Special() {
    static const float specials[] = {0.0f, -0.0f,   INFINITY, -INFINITY,
                                     NAN,  3.4e38f, -3.4e38f, 1e-42f};
    return specials[Next() % 8];
  }
  float Coordinate() {
    // One draw in four is special. The rest run from -1250 to 1250 in steps of 1/8, which floats
    // hold exactly, and the cast to int comes before the subtraction so that the result can be
    // negative.
    return Next() % 32 < 8 ? Special() : (static_cast<int>(Next() % 20001) - 10000) * 0.125f;
  }
  // Widths are 0 to 4.5 in steps of 0.75, with one in four special, so an infinite or NaN width
  // also goes through the widening.
  void Bundles(OB_LineAttributes* line, OB_FillAttributes* fill) {
    line->lineWidth = Next() % 4 ? static_cast<float>(Next() % 7) * 0.75f : Special();
    line->widthMode = static_cast<int16_t>(Next() % 2);
    fill->interiorStyle = static_cast<int16_t>(Next() % 3);
    fill->edgeWidthMode = static_cast<int16_t>(Next() % 2);
  }
};

// A stored box grown in place by half the line width under the deciding
// width mode, as extents were widened before.
void WidenInPlace(float* box, const OB_LineAttributes& line, const OB_FillAttributes& fill) {
  const int word = fill.interiorStyle != 0 ? fill.edgeWidthMode : line.widthMode;
  if (word == 0) {
    // Halved before it is applied, as the results are compared to the bit. A NaN width turns all
    // four sides into NaN, and an infinite one can do so where it meets an infinite side.
    const float d = 0.5f * line.lineWidth;
    box[0] -= d, box[1] -= d, box[2] += d, box[3] += d;
  }
}

// A box gathered as the comparisons take points in order, stored with an
// empty one as zeros.
void StoreGathered(float* box) {
  // Only x is tested. A box that took no points still has FLT_MAX above -FLT_MAX and becomes
  // zeros; so does one whose x values were all NaN, for instance the single point (NaN, 5), where
  // the y of 5 is dropped too.
  if (box[0] > box[2]) std::fill(box, box + 4, 0.0f);
}

// A polyline's extent, worked out in registers, is to the bit the box of
// its points stored and then widened in place by half the line width under
// the deciding width mode: random lists, empty ones among them.
TEST(PolylineExtent, EqualsTheStoredBoxWidenedInPlace) {
  RandomCases random;
  std::vector<OB_Point> points;
  for (int round = 0; round < 200000; ++round) {
    points.resize(random.Next() % 6);
    // Braces evaluate their elements from left to right, so x is drawn before y with every
    // compiler; function arguments would not promise that order.
    for (OB_Point& q : points) q = OB_Point{random.Coordinate(), random.Coordinate(), 0};
    HV_PolylineObject p{};
    p.geometry.kind = OB_POLYLINE;
    p.geometry.npoints = static_cast<int32_t>(points.size());
    // For an empty list the pointer may be null; npoints is 0 then and the call below is still
    // expected to return 1.
    p.geometry.points = points.data();
    random.Bundles(&p.line, &p.fill);
    float want[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const OB_Point& q : points) {
      // The argument order matters: std::min and std::max return their first argument when the
      // comparison is false. A NaN coordinate is therefore skipped, and of 0.0 and -0.0 the one
      // met first is kept.
      want[0] = std::min(want[0], q.x);
      want[1] = std::min(want[1], q.y);
      want[2] = std::max(want[2], q.x);
      want[3] = std::max(want[3], q.y);
    }
    // Zeroing comes before widening, so an empty list with a width of 2 in sheet units gives {-1,
    // -1, 1, 1} and not zeros.
    StoreGathered(want);
    WidenInPlace(want, p.line, p.fill);
    float got[4];
    ASSERT_EQ(OB_ComputePolylineExtent(&p, got), 1);
    // Bytes are compared because == would treat 0.0 and -0.0 as equal and a NaN as different from
    // itself.
    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << round;
  }
}

// An arc's extent, worked out in registers, is to the bit the arc's bounds
// (or the square about its centre) stored and then widened in place: random
// arcs of every closure, turned or not, degenerate ones among them; an arc
// without bounds leaves the box as it was.
TEST(ArcExtent, EqualsTheStoredBoundsWidenedInPlace) {
  RandomCases random;
  for (int round = 0; round < 200000; ++round) {
    HV_ArcObject a{};
    OB_ArcGeometry& g = a.geometry;
    g.closure = static_cast<int32_t>(random.Next() % 4);
    g.centre = OB_Point{random.Coordinate(), random.Coordinate(), 0};
    const bool plain = random.Next() % 4 != 0;
    // Three radii in four are ordinary, 0 to 999.75; the others may be negative, infinite or NaN.
    g.radius1 = plain ? static_cast<float>(random.Next() % 4000) * 0.25f : random.Coordinate();
    g.radius2 = random.Next() % 2 ? g.radius1 : static_cast<float>(random.Next() % 4000) * 0.25f;
    g.rotation = random.Next() % 2 ? 0.0f : static_cast<float>(random.Next() % 6283) * 1e-3f;
    g.start = OB_Point{random.Coordinate(), random.Coordinate(), 0};
    // One arc in eight ends exactly where it starts, a case that independent draws would seldom
    // produce.
    g.end = random.Next() % 8 ? OB_Point{random.Coordinate(), random.Coordinate(), 0} : g.start;
    random.Bundles(&a.line, &a.fill);
    const int centreSquare = static_cast<int>(random.Next() % 2);
    // The same filler value goes into both boxes, so when no bounds are made the byte comparison
    // shows that the call wrote nothing.
    float want[4] = {7, 7, 7, 7};
    int made = 1;
    if (centreSquare) {
      // The larger radius is used for both axes, and rotation, start and end play no part in this
      // square.
      const float r = std::max(g.radius1, g.radius2);
      want[0] = g.centre.x - r, want[1] = g.centre.y - r;
      want[2] = g.centre.x + r, want[3] = g.centre.y + r;
    } else {
      const UT_Point c{g.centre.x, g.centre.y};
      float b[4];
      // Start and end are passed relative to the centre, whereas the record keeps them as
      // positions.
      made = DID_ArcBounds(c, g.radius1, g.radius2, {g.start.x - c.x, g.start.y - c.y},
                           {g.end.x - c.x, g.end.y - c.y}, g.rotation, g.closure == OB_ARC_PIE,
                           -1.0f, b);
      if (made) std::memcpy(want, b, sizeof b);
    }
    // Skipped when there are no bounds, since widening would alter the filler values that the call
    // must leave alone.
    if (made) WidenInPlace(want, a.line, a.fill);
    float got[4] = {7, 7, 7, 7};
    ASSERT_EQ(OB_ComputeArcExtent(&a, got, centreSquare), made ? 1 : 0) << round;
    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << round;
  }
}

// A curve's extent, worked out in registers, is to the bit the box of its
// flattened points stored and then widened in place: random continuous
// curves of one to four pieces and single anchors.
TEST(BezierExtent, EqualsTheStoredFlattenedBoxWidenedInPlace) {
  RandomCases random;
  std::vector<OB_BezierSegment> anchors;
  auto point = [&]() {
    // Mostly finite: a flattening of infinities has no end of pieces.
    return random.Next() % 16 ? OB_Point{random.Coordinate(), random.Coordinate(), 0}
                              : OB_Point{static_cast<float>(random.Next() % 100), 0.0f, 0};
  };
  for (int round = 0; round < 20000; ++round) {
    // One to five anchors; neighbouring anchors share a piece, so a single anchor has none.
    anchors.resize(1 + random.Next() % 5);
    for (OB_BezierSegment& s : anchors) s = OB_BezierSegment{point(), point(), point()};
    HV_BezierObject curve{};
    curve.continuity = OB_BEZIER_CONTINUOUS;
    curve.nanchors = static_cast<int32_t>(anchors.size());
    curve.anchors = anchors.data();
    random.Bundles(&curve.line, &curve.fill);
    float want[4] = {7, 7, 7, 7};
    const DID_Cubic* groups = nullptr;
    int ngroups = 0;
    int made = DID_BezierSegmentsToCubics(&curve, &groups, &ngroups) && ngroups > 0;
    if (made) {
      float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
      // Each piece grows the same box, which is why it is set to the inverted empty box only once,
      // before the loop. The first piece that fails ends the loop and leaves want at its filler
      // values.
      for (int i = 0; made && i < ngroups; ++i)
        made = DID_FlattenedBezierBounds(&groups[i], 0.0f, box);
      if (made) {
        StoreGathered(box);
        std::memcpy(want, box, sizeof box);
        WidenInPlace(want, curve.line, curve.fill);
      }
    }
    float got[4] = {7, 7, 7, 7};
    ASSERT_EQ(OB_ComputeBezierExtent(&curve, got), made) << round;
    ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << round;
  }
}

TEST_F(ExtentTest, LineEndSymbolsWidenTheLine) {
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1;
  // Made on its own and not added to the window, so the test has to destroy it itself.
  OB_Sheet* library = OB_NewSheet(&props);
  const float symbolBox[4] = {-1, -1, 1, 1};
  std::memcpy(library->extent, symbolBox, sizeof symbolBox);

  OB_Object* o = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  HV_PolylineObject& p = o->record.polyline;
  std::free(p.geometry.points);
  // The first two points coincide, so the direction at the beginning has to come from the first
  // point that differs, (10, 0).
  const float xy[] = {0, 0, 0, 0, 10, 0};
  OB_MakePointList(&p.geometry.points, 3, xy);
  p.geometry.npoints = 3;
  // No line width, so whatever the box gains below comes from the symbols alone.
  p.line.lineWidth = 0;
  p.line.endSymbol = library;
  p.line.endSymbolSize = 2;
  p.line.endSymbolEnds = 3;

  HV_SymbolInstanceObject *begin = nullptr, *end = nullptr;
  ASSERT_EQ(OB_MakeLineEndSymbols(o, &begin, &end), 0);
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(end, nullptr);
  // Each symbol points outwards along the line: towards -x at the beginning and towards +x at the
  // end.
  EXPECT_NEAR(begin->baseVector[0], -1, 1e-6);
  EXPECT_NEAR(begin->baseVector[1], 0, 1e-6);
  EXPECT_EQ(end->insertX, 10);
  EXPECT_NEAR(end->baseVector[0], 1, 1e-6);
  // The records belong to the caller, who releases them with free.
  std::free(begin);
  std::free(end);

  ASSERT_EQ(OB_UpdateObjectExtent(o), 0);
  std::vector<float> got = Extent(o);
  // The symbol box of -1 to 1 at size 2 covers -2 to 2 around each end: x runs from 0 - 2 to 10 +
  // 2, y from -2 to 2.
  const std::vector<float> expected{-2, -2, 12, 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;

  // A closed line has no line ends; a line of one point yields no records.
  const float closed[] = {0, 0, 10, 0, 0, 0};
  // The last point equals the first, which is what makes the line closed. Points are overwritten
  // in place, so the count of three stays right.
  for (int i = 0; i < 3; ++i) p.geometry.points[i] = {closed[2 * i], closed[2 * i + 1], 0};
  EXPECT_EQ(OB_GetLineEndSymbolSheet(o, nullptr), 0);
  OB_UpdateObjectExtent(o);
  EXPECT_EQ(Extent(o), (std::vector<float>{0, 0, 10, 0}));
  for (int i = 0; i < 3; ++i) p.geometry.points[i] = {5, 5, 0};
  // Finding no direction is not an error: the call returns 0 and sets both pointers to null. They
  // still held the freed records, so the checks below also prove that they are reset.
  EXPECT_EQ(OB_MakeLineEndSymbols(o, &begin, &end), 0);
  EXPECT_EQ(begin, nullptr);
  EXPECT_EQ(end, nullptr);
  // Cleared before the library goes, so that the line holds no pointer to a destroyed sheet when
  // TearDown destroys the window.
  p.line.endSymbol = nullptr;
  OB_DestroySheet(library);
}

// Texts and callouts are measured by the text layout with the default font.
TEST_F(ExtentTest, TextAndCalloutBoxesComeFromTheTextLayout) {
  OB_Object* o = Append(sheet, OB_KIND_TEXT, 10, 20);
  HV_TextObject& t = o->record.text;
  t.attributes.height = 5;
  ASSERT_EQ(OB_UpdateObjectExtent(o), 0);
  float measured[4];
  ASSERT_EQ(DID_GetTextExtent(&t, measured), 1);
  // Exact equality is right here, as the stored box has to be the very result of the layout call.
  EXPECT_EQ(Extent(o), Box(measured));
  EXPECT_GT(t.extent[2] - t.extent[0], t.extent[3] - t.extent[1]);  // "label" is wide

  // Two lines: the union of the laid-out lines.
  std::free(t.content.text);
  // The record owns its text, so the old string is freed and a newly allocated one takes its
  // place.
  t.content.text = obtest::Wide("one\ntwo words");
  ASSERT_EQ(OB_UpdateObjectExtent(o), 0);
  HV_TextObject* lines = nullptr;
  int count = 0;
  ASSERT_EQ(DID_SplitTextLines(nullptr, &t, &lines, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_FLOAT_EQ(t.extent[0], std::min(lines[0].extent[0], lines[1].extent[0]));
  EXPECT_FLOAT_EQ(t.extent[1], std::min(lines[0].extent[1], lines[1].extent[1]));
  EXPECT_FLOAT_EQ(t.extent[2], std::max(lines[0].extent[2], lines[1].extent[2]));
  EXPECT_FLOAT_EQ(t.extent[3], std::max(lines[0].extent[3], lines[1].extent[3]));
  // Released only after the comparisons, which read the extents held in the lines.
  DID_FreeTextLines(lines, count);

  // A callout covers its leader grown by a quarter of the text height and
  // its text box.
  OB_Object* c = Append(sheet, OB_KIND_CALLOUT, 0, 0);
  auto* callout = static_cast<HV_CalloutObject*>(c->record.heap);
  callout->text.height = 4;
  // Keeps the line width out of the box, leaving only the margin of 4 / 4 = 1 around the leader:
  // -1 to 11 in x and -1 to 6 in y.
  callout->line.widthMode = 1;
  ASSERT_EQ(OB_UpdateObjectExtent(c), 0);
  HV_TextObject text{};
  // Borrows the callout's string; the callout still owns it, so this temporary text must not free
  // it.
  text.content = callout->content;
  text.attributes = callout->text;
  // Overwrites measured with the box of the callout's text; the margin cases below use it as their
  // base.
  ASSERT_EQ(OB_ComputeTextExtent(&text, measured), 1);
  EXPECT_FLOAT_EQ(callout->extent[0], std::min(-1.0f, measured[0]));
  EXPECT_FLOAT_EQ(callout->extent[1], std::min(-1.0f, measured[1]));
  EXPECT_FLOAT_EQ(callout->extent[2], std::max(11.0f, measured[2]));
  EXPECT_FLOAT_EQ(callout->extent[3], std::max(6.0f, measured[3]));

  // With text-box margins: grown in x by the text box height and in y by its
  // width; a callout's box is its own text's, grown the same way.
  struct Margins {
    OB_Object* object;
    const float* base;
    const HV_TextObject* text;
  } cases[] = {{o, t.extent, &t}, {c, measured, &text}};
  for (const Margins& m : cases) {
    float box[4];
    ASSERT_EQ(OB_GetObjectBox(m.object, box, 1), 0);
    double h = 0, w = 0;
    ASSERT_EQ(DID_GetTextBoxSize(m.text, 1, &h, &w), 1);
    // Without a positive size the four comparisons below would hold even if no margin were added.
    ASSERT_GT(h, 0);
    ASSERT_GT(w, 0);
    EXPECT_FLOAT_EQ(box[0], m.base[0] - float(h));
    EXPECT_FLOAT_EQ(box[1], m.base[1] - float(w));
    EXPECT_FLOAT_EQ(box[2], m.base[2] + float(h));
    EXPECT_FLOAT_EQ(box[3], m.base[3] + float(w));
  }
}

TEST_F(ExtentTest, TextIsMeasuredWithItsPropertyValue) {
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("pump");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  ASSERT_TRUE(obtest::AddTextProperty(group, "rate", "12345678 litres"));

  OB_Object* referring = Append(sheet, OB_KIND_TEXT, 0, 0);
  OB_Object* plain = Append(sheet, OB_KIND_TEXT, 0, 0);
  std::free(referring->record.text.content.text);
  std::free(plain->record.text.content.text);
  referring->record.text.content.text = obtest::Wide("at <rate>");
  plain->record.text.content.text = obtest::Wide("at 12345678 litres");
  // The group is what gives <rate> its value; the plain text has none and spells the value out.
  referring->record.text.group = group;
  OB_UpdateObjectExtent(referring);
  OB_UpdateObjectExtent(plain);
  EXPECT_EQ(Extent(referring), Extent(plain));
  const uint16_t* kept = referring->record.text.content.text;
  // Measuring puts the value in for the layout only: the stored text still has its brackets at 3
  // and 8 and ends at 9.
  EXPECT_EQ(kept[3], '<');
  EXPECT_EQ(kept[8], '>');
  EXPECT_EQ(kept[9], 0);
}

TEST_F(ExtentTest, RecordExtentsInSheetAndWindowUnits) {
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("g");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_Object* b = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  // Pixel widths add nothing to a box, so the expected numbers come from the points alone.
  for (OB_Object* o : {a, b}) o->record.polyline.line.widthMode = 1;
  a->record.polyline.geometry.points[2] = {3, 4, 0};
  b->record.polyline.geometry.points[2] = {-1, 2, 0};
  OB_UpdateObjectExtent(a);
  OB_UpdateObjectExtent(b);
  OB_SetObjectGroup(a, group);
  OB_SetObjectGroup(b, group);
  // Changed after the objects were measured: stored boxes are in sheet units, and scale and offset
  // come in only when window units are asked for.
  sheet->properties.scale = 2;
  sheet->properties.xOffset = 5;
  sheet->properties.yOffset = 5;

  UT_Point min{}, max{};
  ASSERT_EQ(OB_GetObjectExtent(group, &min, &max), 0);
  // The union of both members: the lower x of -1 comes from b, the upper y of 4 from a.
  EXPECT_EQ(std::vector<float>({min.x, min.y, max.x, max.y}), std::vector<float>({-1, 0, 4, 4}));
  ASSERT_EQ(OB_GetObjectExtentInWindow(group, &min, &max), 0);
  EXPECT_EQ(std::vector<float>({min.x, min.y, max.x, max.y}),
            std::vector<float>({3, 5, 13, 13}));  // doubled, shifted by 5
  ASSERT_EQ(OB_GetObjectExtentInWindow(a, &min, &max), 0);
  EXPECT_EQ(std::vector<float>({min.x, min.y, max.x, max.y}), std::vector<float>({5, 5, 13, 13}));

  // A view without attached sheets, records without extents.
  OB_View* view = nullptr;
  ASSERT_EQ(OB_AddView(window, "empty", &view), 0);
  // Values other than zero, so the zeros expected next must have been written by the call.
  min = max = {7, 7};
  ASSERT_EQ(OB_GetObjectExtent(view, &min, &max), 0);
  EXPECT_EQ(std::vector<float>({min.x, min.y, max.x, max.y}), std::vector<float>(4, 0));
  ASSERT_EQ(OB_GetObjectExtent(window, &min, &max), 0);
  EXPECT_EQ(max.x, 0);
  EXPECT_EQ(OB_GetObjectExtent(nullptr, &min, &max), 1);
  // Window units need a sheet.
  OB_Object* loose = nullptr;
  void* record = obtest::NewRecord(sheet, OB_KIND_ARC, 0, 0);
  ASSERT_EQ(OB_AllocObjectWithData(nullptr, OB_KIND_ARC, record, 0, &loose), 0);
  // Freed before the object is read, so the checks below rely on the object not pointing into this
  // record.
  std::free(record);
  EXPECT_EQ(OB_GetObjectExtent(loose, &min, &max), 0);
  // Scale and offset belong to the sheet, so without one the conversion fails, although the extent
  // in the object's own units is still available.
  EXPECT_EQ(OB_GetObjectExtentInWindow(loose, &min, &max), 1);
  OB_DisposeObject(loose);
}

// Removing objects only marks the sheet; reading its extent recomputes it.
TEST_F(ExtentTest, SheetExtentIsRecomputedWhenReadAfterADelete) {
  OB_Object* near = Append(sheet, OB_KIND_POLYMARKER, 0, 0);
  OB_Object* far = Append(sheet, OB_KIND_POLYMARKER, 100, 100);
  (void)near;
  // Appending enlarges the sheet's box at once; only removal is put off, because shrinking means
  // looking at the remaining objects again.
  EXPECT_GT(sheet->extent[2], 100);
  ASSERT_EQ(OB_DeleteObject(far), 0);
  EXPECT_TRUE(sheet->flags & OB_SHEET_EXTENT_DIRTY);
  EXPECT_GT(sheet->extent[2], 100);  // not yet recomputed
  UT_Point min{}, max{};
  ASSERT_EQ(OB_GetObjectExtent(sheet, &min, &max), 0);
  EXPECT_FALSE(sheet->flags & OB_SHEET_EXTENT_DIRTY);
  EXPECT_LT(max.x, 10);
  EXPECT_EQ(OB_MarkSheetExtentDirty(window), 0);  // ignored

  // A listed object edited in place and measured again (as a font or layout
  // change does for every text) reaches the sheet's extent as well.
  OB_Object* line = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  // Reading first settles the sheet's box, so the 300 found later can only come from measuring the
  // edited line.
  ASSERT_EQ(OB_GetObjectExtent(sheet, &min, &max), 0);
  OB_PolylineGeometry& g = line->record.polyline.geometry;
  ASSERT_GT(g.npoints, 1);
  g.points[g.npoints - 1].x = 300;
  ASSERT_EQ(OB_UpdateObjectExtent(line), 0);
  ASSERT_EQ(OB_GetObjectExtent(sheet, &min, &max), 0);
  // At least 300 and not exactly, because half the line width may be added to the outermost point.
  EXPECT_GE(max.x, 300);
}

}  // namespace
