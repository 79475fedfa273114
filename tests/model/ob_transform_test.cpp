/*
 * Checks moving, scaling, rotating and shearing of drawing objects, and the conversion of points
 * and lengths between sheet, window and device. The fixture makes an application and a sheet, each
 * test appends objects to that sheet, and results are read straight from the object records, so
 * references taken before a transform show its effect. StoredPoints flattens the points of a kind
 * into one list, which lets different kinds share the same comparison. The transform and
 * conversion calls return 0 on success and 1 on failure with a code from OB_GetLastError, while
 * OB_GetFaceProjection and DID_TessellateArc return 1 on success.
 */
#include "model/ob_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/curve.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using obtest::Append;

// Gives each test a fresh application with one sheet. The application must exist before the sheet
// is made, and teardown runs in the reverse order.
class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(0), 0);
    OB_SheetProperties props{};
    // Set because the other properties are zeroed, and a scale of zero is refused when a point is
    // converted back to the sheet.
    props.scale = 1;
    sheet = OB_NewSheet(&props);
    ASSERT_NE(sheet, nullptr);
  }
  void TearDown() override {
    // One test attaches a window that lives on its own stack and is gone by now, so the pointer is
    // dropped before the sheet is destroyed.
    sheet->window = nullptr;
    OB_DestroySheet(sheet);
    OB_DestroyApplication();
  }
  OB_Sheet* sheet = nullptr;
};

// Every point a kind stores, in order.
std::vector<OB_Point> StoredPoints(OB_Object* o) {
  // A kind without a case below yields an empty list, which a before-and-after comparison would
  // accept, so a new kind with points needs a case here.
  void* r = OB_KindRecord(o);
  std::vector<OB_Point> out;
  const auto add = [&](const OB_Point* p, int64_t n) { out.insert(out.end(), p, p + n); };
  switch (o->kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      add(c->leader.points, c->leader.npoints);
      break;
    }
    case OB_KIND_CELL_ARRAY: {
      auto& g = static_cast<HV_CellArrayObject*>(r)->geometry;
      for (const OB_Point* p : {&g.corner1, &g.corner2, &g.corner3, &g.corner4}) add(p, 1);
      break;
    }
    case OB_KIND_ARC: {
      auto& g = static_cast<HV_ArcObject*>(r)->geometry;
      for (const OB_Point* p : {&g.centre, &g.start, &g.end}) add(p, 1);
      break;
    }
    case OB_KIND_POLYLINE: {
      auto& g = static_cast<HV_PolylineObject*>(r)->geometry;
      add(g.points, g.npoints);
      break;
    }
    case OB_KIND_POLYMARKER: {
      auto* m = static_cast<HV_PolymarkerObject*>(r);
      add(m->points, m->npoints);
      break;
    }
    case OB_KIND_TEXT:
      add(&static_cast<HV_TextObject*>(r)->content.location, 1);
      break;
    case OB_KIND_TILE_ARRAY: {
      auto& g = static_cast<HV_TileArrayObject*>(r)->geometry;
      // The position is held as bare coordinates rather than as an OB_Point, so one is built for
      // the list.
      out.push_back({g.position[0], g.position[1], 0});
      add(g.corners, 4);
      break;
    }
    case OB_KIND_REGULAR_POLYGON: {
      auto& g = static_cast<HV_PolygonObject*>(r)->geometry;
      add(&g.centre, 1);
      // The vertex array holds one entry more than the polygon has sides.
      add(g.vertices, g.sides + 1);
      break;
    }
    case OB_KIND_SYMBOL_INSTANCE: {
      auto* s = static_cast<HV_SymbolInstanceObject*>(r);
      out.push_back({s->insertX, s->insertY, 0});
      break;
    }
    case OB_KIND_BEZIER: {
      auto* b = static_cast<HV_BezierObject*>(r);
      // Reads three points in a row starting at the incoming one, so this depends on an anchor
      // keeping its three points next to each other in memory.
      for (int i = 0; i < b->nanchors; ++i) add(&b->anchors[i].in, 3);
      break;
    }
  }
  return out;
}

TEST_F(TransformTest, MoveShiftsEveryStoredPointOfEveryKind) {
  for (int kind : obtest::kAllKinds) Append(sheet, kind, 2, 3);
  std::vector<std::vector<OB_Point>> before;
  std::vector<OB_Object*> objects;
  // Walks the sheet's own list, so the index of an object matches the index of its saved points.
  // The callout check at the end relies on the callout being first.
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    objects.push_back(OB_ObjectOfLink(l));
    before.push_back(StoredPoints(objects.back()));
  }
  // Cleared by hand, so that finding it set after the move proves that the transform marked the
  // extent as outdated.
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  // The last two entries are the shift: x grows by 5 and y drops by 3. Applied to the sheet, it
  // reaches each object on it.
  const UT_Transform move{1, 0, 0, 1, 5, -3};
  ASSERT_EQ(OB_TransformObject(sheet, &move, 1, 1, 0, OB_TRANSFORM_MOVE, 0), 0);
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::vector<OB_Point> after = StoredPoints(objects[i]);
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(after.size(), before[i].size());
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_NEAR(after[k].x, before[i][k].x + 5, 1e-4) << objects[i]->kind << " " << k;
      EXPECT_NEAR(after[k].y, before[i][k].y - 3, 1e-4) << objects[i]->kind << " " << k;
    }
  }
  // The callout's text went beyond the moved leader's end, 0.3 heights on.
  auto* callout = static_cast<HV_CalloutObject*>(objects[0]->record.heap);
  const OB_Point end = callout->leader.points[1];
  const double along = 0.3 * callout->text.height;
  // The leader's last stretch runs 10 across and 5 up, a length of about 11.18, so the text lies
  // 0.3 * 10 / 11.18, about 0.268 text heights, to the right of the leader's end.
  EXPECT_NEAR(callout->content.location.x, end.x + along * 10 / std::hypot(10, 5), 1e-4);
  EXPECT_EQ(callout->text.anchor, 1);
}

TEST_F(TransformTest, OnlySelectedPointsOfAPartlySelectedObjectMove) {
  OB_Object* line = Append(sheet, OB_KIND_POLYLINE);
  // Points into the live record, so the later checks see each move add to the one before.
  OB_Point* p = line->record.polyline.geometry.points;
  const OB_MoveRequest move{line, 1, 1};
  // Unselected: all points move.
  ASSERT_EQ(OB_MoveObject(&move), 0);
  EXPECT_EQ(p[0].x, 1);
  EXPECT_EQ(p[2].x, 9);
  // One selected point of a partly selected polyline.
  line->state = OB_OBJECT_PARTLY_SELECTED;
  // A flag of 1 marks this point as selected. Its x goes from 5 to 6, while its neighbours stay at
  // 1 and 9.
  p[1].flags = 1;
  ASSERT_EQ(OB_MoveObject(&move), 0);
  EXPECT_EQ(p[0].x, 1);
  EXPECT_EQ(p[1].x, 6);
  EXPECT_EQ(p[1].flags, 1);
  EXPECT_EQ(p[2].x, 9);
  // A fully selected polyline moves whole.
  line->state = OB_OBJECT_SELECTED;
  // In the fully selected state the flags of single points no longer matter, and the unflagged
  // ends move too.
  ASSERT_EQ(OB_MoveObject(&move), 0);
  EXPECT_EQ(p[0].x, 2);
  EXPECT_EQ(p[2].x, 10);
  // Below 1e-7 nothing moves.
  const OB_MoveRequest still{line, 1e-8f, 0};
  EXPECT_EQ(OB_MoveObject(&still), 0);
  EXPECT_EQ(p[0].x, 2);
  const OB_MoveRequest noSheet{sheet->window, 1, 1};
  EXPECT_EQ(OB_MoveObject(&noSheet), 1);
}

TEST_F(TransformTest, TextOutsideTheSelectionStays) {
  OB_Object* text = Append(sheet, OB_KIND_TEXT, 4, 4);
  text->state = OB_OBJECT_PARTLY_SELECTED;
  const UT_Transform m{1, 0, 0, 1, 3, 3};
  // The last argument is 1 here and 0 in the other tests. With it, text on a partly selected
  // object is left alone, and the call still reports success.
  EXPECT_EQ(OB_TransformObject(text, &m, 1, 1, 0, OB_TRANSFORM_MOVE, 1), 0);
  EXPECT_EQ(text->record.text.content.location.x, 4);
}

TEST_F(TransformTest, RotationsByFullTurnsAndBeyond) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 1, 0);
  OB_Object* b = Append(sheet, OB_KIND_POLYLINE, 1, 0);
  const UT_Point centre{0, 0};
  const std::vector<OB_Point> start = StoredPoints(a);
  // Whole turns and a tiny angle must leave x exactly as it was, hence the exact comparison:
  // running the points through a rounded sine and cosine could shift them slightly.
  for (float angle : {DID_TWO_PI, 1e-8f, -DID_TWO_PI, 2 * DID_TWO_PI}) {
    EXPECT_EQ(OB_RotateObject(a, &centre, angle), 0);
    const std::vector<OB_Point> now = StoredPoints(a);
    for (size_t k = 0; k < now.size(); ++k) EXPECT_EQ(now[k].x, start[k].x) << angle;
  }
  // Three half turns less one full turn are a single half turn, so both lines must end up
  // together, with x negated about the origin.
  ASSERT_EQ(OB_RotateObject(a, &centre, static_cast<float>(3 * M_PI)), 0);
  ASSERT_EQ(OB_RotateObject(b, &centre, static_cast<float>(M_PI)), 0);
  const std::vector<OB_Point> pa = StoredPoints(a), pb = StoredPoints(b);
  for (size_t k = 0; k < pa.size(); ++k) {
    EXPECT_NEAR(pa[k].x, pb[k].x, 1e-5);
    EXPECT_NEAR(pa[k].y, pb[k].y, 1e-5);
    EXPECT_NEAR(pa[k].x, -start[k].x, 1e-5);
  }
  EXPECT_EQ(OB_RotateObject(a, nullptr, 1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

HV_ArcObject& ArcOf(OB_Object* o) {
  return o->record.arc;
}

TEST_F(TransformTest, CircleScaledTwoByOneBecomesAnEllipse) {
  OB_Object* o = Append(sheet, OB_KIND_ARC, 0, 0);
  OB_ArcGeometry& g = ArcOf(o).geometry;
  g.radius1 = g.radius2 = 1;
  // Equal start and end points stand for the whole circle, and the scaling has to keep them equal.
  g.start = g.end = {1, 0, 0};  // full circle
  ASSERT_EQ(OB_ScaleObject(o, 0, 0, 2, 1), 0);
  EXPECT_NEAR(g.radius1, 2, 1e-5);
  EXPECT_NEAR(g.radius2, 1, 1e-5);
  // An ellipse turned by half a turn is the same ellipse, so the rotation is compared modulo pi.
  EXPECT_NEAR(std::fmod(g.rotation, static_cast<float>(M_PI)), 0, 1e-5);
  EXPECT_NEAR(g.start.x, g.end.x, 1e-5);
  // The right edge of the extent is the new radius of 2 plus half the line width, since the stroke
  // reaches out on both sides of the curve.
  EXPECT_NEAR(ArcOf(o).extent[2], 2 + 0.5f * ArcOf(o).line.lineWidth, 1e-4);
}

TEST_F(TransformTest, MirroredOpenArcStaysOpenAndMirrored) {
  struct Case {
    float rx, ry, rot;
  } cases[] = {{1, 1, 0}, {3, 1, 0}, {3, 1, 0.4f}, {1, 2, 1.0f}};
  for (const Case& c : cases) {
    OB_Object* o = Append(sheet, OB_KIND_ARC, 0, 0);
    OB_ArcGeometry& g = ArcOf(o).geometry;
    g.radius1 = c.rx;
    g.radius2 = c.ry;
    g.rotation = c.rot;
    g.start = {0, 0, 0};
    g.end = {0, 0, 0};
    // The arc from parameter 0.3 to 1.2.
    const auto at = [&](const OB_ArcGeometry& e, double t) {
      // Gives the ellipse point at parameter t: scaled by the radii, turned by the rotation, then
      // moved to the centre. With radii 1 and no rotation, t = 0.3 gives about (0.955, 0.296).
      const double x = e.radius1 * std::cos(t), y = e.radius2 * std::sin(t);
      return UT_Point{
          static_cast<float>(e.centre.x + x * std::cos(e.rotation) - y * std::sin(e.rotation)),
          static_cast<float>(e.centre.y + x * std::sin(e.rotation) + y * std::cos(e.rotation))};
    };
    // 0.75 is halfway between 0.3 and 1.2. The middle is kept to tell the right arc from its
    // complement, which has the same two ends.
    const UT_Point s = at(g, 0.3), e = at(g, 1.2), mid = at(g, 0.75);
    g.start = {s.x, s.y, 0};
    g.end = {e.x, e.y, 0};
    ASSERT_EQ(OB_ScaleObject(o, 0, 0, -1, 1), 0);
    // The mirroring must not be stored as a negative radius.
    EXPECT_GT(g.radius2, 0);
    // Ends that fell together would turn the open arc into a full ellipse.
    EXPECT_GT(std::hypot(g.start.x - g.end.x, g.start.y - g.end.y), 0.1) << c.rx;
    // The ends are the mirrored ends, the arc runs through the mirrored middle.
    EXPECT_NEAR(g.start.x, -e.x, 1e-4);
    // Mirroring reverses the direction of travel, so the ends trade places: on the unit circle,
    // 0.3 to 1.2 becomes pi - 1.2 to pi - 0.3, about 1.94 to 2.84, and the new start is the mirror
    // image of the old end.
    EXPECT_NEAR(g.start.y, e.y, 1e-4);
    EXPECT_NEAR(g.end.x, -s.x, 1e-4);
    EXPECT_NEAR(g.end.y, s.y, 1e-4);
    UT_Point pts[DID_ARC_POINTS_MAX];
    int n = 0;
    const UT_Point sv{g.start.x, g.start.y}, ev{g.end.x, g.end.y};
    ASSERT_EQ(DID_TessellateArc({0, 0}, g.radius1, g.radius2, &sv, &ev, g.rotation, OB_ARC_OPEN,
                                0.1f, pts, &n, nullptr),
              1);
    // Looks for the arc point closest to the mirrored middle (-mid.x, mid.y), which is why the x
    // values are added. On the unit circle the complementary arc comes no nearer than about 0.45,
    // well over the limit of 0.1.
    double nearest = 1e9;
    for (int i = 0; i < n; ++i)
      nearest = std::min<double>(nearest, std::hypot(pts[i].x + mid.x, pts[i].y - mid.y));
    EXPECT_LT(nearest, 0.1 * c.rx) << c.rx << " " << c.rot;
  }
}

TEST_F(TransformTest, RegularPolygonScalesItsRadiusAndKeepsItsRotation) {
  OB_Object* o = Append(sheet, OB_KIND_REGULAR_POLYGON, 1, 1);
  OB_PolygonGeometry& g = o->record.polygon.geometry;
  g.rotation = 0.5f;
  // Marks one vertex, to show that its flag survives when the vertices are placed anew.
  g.vertices[2].flags = 1;
  ASSERT_EQ(OB_ScaleObject(o, 0, 0, 2, 3), 0);
  EXPECT_FLOAT_EQ(g.radius, 6);
  EXPECT_FLOAT_EQ(g.rotation, 0.5f);
  EXPECT_EQ(g.centre.x, 2);
  EXPECT_EQ(g.centre.y, 3);
  EXPECT_EQ(g.vertices[2].flags, 1);
  // The vertices have to follow the new radius and centre instead of being stretched by 2 and 3,
  // which would make the polygon irregular.
  EXPECT_NEAR(std::hypot(g.vertices[0].x - 2, g.vertices[0].y - 3), 6, 1e-4);
  // This shear adds y to x, so the centre (2, 3) goes to (5, 3) while the radius stays at 6.
  const UT_Transform shear{1, 0, 1, 1, 0, 0};
  ASSERT_EQ(OB_ApplyMatrix(o, &shear), 0);
  EXPECT_FLOAT_EQ(g.radius, 6);
  EXPECT_EQ(g.centre.x, 5);
}

// Markers of scaled size cover a share of their sheet: a moved polymarker is
// measured as it was when made, against the larger side of its sheet's
// extent (420 for one without a sheet), not as markers without a size.
TEST_F(TransformTest, MovedScaledMarkersKeepTheirSizeInTheExtent) {
  OB_Object* o = Append(sheet, OB_KIND_POLYMARKER, 100, 100);  // points (100, 100), (103, 103)
  auto* m = static_cast<HV_PolymarkerObject*>(OB_KindRecord(o));
  m->marker.markerType = 2;
  m->marker.markerSize = 5;
  m->marker.sizeMode = 1;
  const float wide[4] = {0, 0, 1000, 800};
  // The extent is given by hand and marked as up to date, so that its larger side, 1000, is what
  // the markers are measured against.
  std::copy(wide, wide + 4, sheet->extent);
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  OB_UpdatePolymarkerExtent(m, 1000);  // as made in that sheet: 25 about each point
  const OB_MoveRequest move{o, 10, 0};
  ASSERT_EQ(OB_MoveObject(&move), 0);
  // The moved points are (110, 100) and (113, 103). With 25 on each side that gives 85 and 75 at
  // the low end, 138 and 128 at the high end.
  EXPECT_EQ(std::vector<float>(m->extent, m->extent + 4), (std::vector<float>{85, 75, 138, 128}));
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);

  OB_Object* loose = OB_CopyObject(o, nullptr);
  ASSERT_NE(loose, nullptr);
  const UT_Transform back{1, 0, 0, 1, -10, 0};
  ASSERT_EQ(OB_TransformObject(loose, &back, 1, 1, 0, OB_TRANSFORM_MOVE, 0), 0);
  const auto* copy = static_cast<HV_PolymarkerObject*>(OB_KindRecord(loose));
  // Without a sheet 420 replaces 1000, so the margin shrinks in proportion from 25 to 10.5. About
  // the points (100, 100) and (103, 103) that gives 89.5 to 113.5.
  EXPECT_EQ(std::vector<float>(copy->extent, copy->extent + 4),
            (std::vector<float>{89.5f, 89.5f, 113.5f, 113.5f}));
  // The copy was made without a sheet, so the sheet's teardown does not reach it and it is
  // released here.
  OB_DisposeObject(loose);
}

TEST_F(TransformTest, ScaleFactorsAndDirectionVectors) {
  OB_Object* text = Append(sheet, OB_KIND_TEXT, 1, 1);
  OB_Object* instance = Append(sheet, OB_KIND_SYMBOL_INSTANCE, 1, 1);
  // Both factors being zero is refused, whereas a single zero factor is accepted further down and
  // flattens the object onto one axis.
  EXPECT_EQ(OB_ScaleObject(text, 0, 0, 0, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_ZERO_SCALE);
  const float height = text->record.text.attributes.height;
  ASSERT_EQ(OB_ScaleObject(text, 0, 0, 2, 3), 0);
  // Text has a single height, which follows the 3 here and not the 2, while its location is scaled
  // on each axis separately.
  EXPECT_FLOAT_EQ(text->record.text.attributes.height, 3 * height);
  EXPECT_FLOAT_EQ(text->record.text.content.location.x, 2);
  ASSERT_EQ(OB_ScaleObject(instance, 0, 0, 2, 3), 0);
  const HV_SymbolInstanceObject& s = instance->record.instance;
  EXPECT_FLOAT_EQ(s.xScale, 2);
  EXPECT_FLOAT_EQ(s.yScale, 3);
  // The scaling goes into the instance's own factors, so its up vector keeps its length.
  EXPECT_FLOAT_EQ(s.upVector[1], 1);
  EXPECT_FLOAT_EQ(s.insertY, 3);
  // Scaling x to zero still goes ahead.
  EXPECT_EQ(OB_ScaleObject(instance, 0, 0, 0, 1), 0);
  EXPECT_EQ(s.insertX, 0);
}

TEST_F(TransformTest, FaceProjectionRoundTrip) {
  for (int face = 1; face <= 5; ++face) {
    UT_Transform to, back;
    // The fourth argument picks the direction: 1 projects onto the face and 0 undoes it. Applying
    // one matrix after the other must return the starting point.
    ASSERT_EQ(OB_GetFaceProjection(face, 3, 4, 1, &to), 1);
    ASSERT_EQ(OB_GetFaceProjection(face, 3, 4, 0, &back), 1);
    for (const UT_Point p : {UT_Point{3, 4}, UT_Point{10, -2}, UT_Point{-7, 5}}) {
      const UT_Point q{to.a * p.x + to.c * p.y + to.e, to.b * p.x + to.d * p.y + to.f};
      const UT_Point r{back.a * q.x + back.c * q.y + back.e, back.b * q.x + back.d * q.y + back.f};
      EXPECT_NEAR(r.x, p.x, 1e-4) << face;
      EXPECT_NEAR(r.y, p.y, 1e-4) << face;
    }
    // The point (3, 4) handed to the projection is its anchor, so its x must not change.
    EXPECT_NEAR(to.a * 3 + to.c * 4 + to.e, 3, 1e-5);
  }
  UT_Transform t;
  EXPECT_EQ(OB_GetFaceProjection(6, 0, 0, 1, &t), 0);
}

TEST_F(TransformTest, PointsAndLengthsBetweenSheetWindowAndDevice) {
  sheet->properties.scale = 2;
  sheet->properties.xOffset = 10;
  sheet->properties.yOffset = -5;
  OB_Window window{};
  window.kind = OB_KIND_WINDOW;
  // Scales x by 4 and y by -4, then shifts by (100, 200), so y is flipped on the device. The
  // inverse is written out because the window is filled in by hand here.
  window.properties.transform = {4, 0, 0, -4, 100, 200};
  window.properties.inverse = {0.25f, 0, 0, -0.25f, -25, 50};
  sheet->window = &window;
  OB_Object* line = Append(sheet, OB_KIND_POLYLINE);
  const UT_Point p{1, 2};
  UT_Point w, d, back;
  ASSERT_EQ(OB_PlaceSheetPoint(&w, sheet, &p), 0);
  // The sheet's scale applies before its offset: 1 * 2 + 10 is 12, and 2 * 2 - 5 is -1.
  EXPECT_EQ(w.x, 12);
  EXPECT_EQ(w.y, -1);
  ASSERT_EQ(OB_SheetToDevicePoint(sheet, &d, &p), 0);
  // The window matrix takes over from there: 4 * 12 + 100 is 148, and -4 * -1 + 200 is 204.
  EXPECT_EQ(d.x, 148);
  EXPECT_EQ(d.y, 204);
  ASSERT_EQ(OB_DeviceToSheetPoint(sheet, &back, &d), 0);
  EXPECT_FLOAT_EQ(back.x, 1);
  EXPECT_FLOAT_EQ(back.y, 2);
  // An object on the sheet can be passed in place of the sheet and gives the same result.
  ASSERT_EQ(OB_SheetToWindowPoint(line, &w, &p), 0);
  EXPECT_EQ(w.x, 12);
  float len = 0;
  ASSERT_EQ(OB_SheetLengthToDevice(sheet, &len, 3), 0);
  // Lengths use the scales but not the offsets: 3 * 2 * 4 is 24, positive despite the flipped y
  // axis.
  EXPECT_EQ(len, 24);
  ASSERT_EQ(OB_DeviceLengthToSheet(sheet, &len, 24), 0);
  EXPECT_EQ(len, 3);
  // A window is not on a sheet, so it offers no sheet scale to convert with.
  EXPECT_EQ(OB_SheetLengthToWindow(&window, &len, 1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_PlaceSheetPoint(nullptr, sheet, &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  // Going back to the sheet divides by its scale, so zero has to be reported as an error.
  sheet->properties.scale = 0;
  EXPECT_EQ(OB_WindowToSheetPoint(&back, sheet, &p), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_ZERO_SCALE);
}

}  // namespace
