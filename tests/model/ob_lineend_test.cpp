// Line-end symbols: the records placed at the ends of arcs, Beziers and
// polylines, and the list of the symbol sheets a drawing's lines show.
#include "model/ob_lineend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "tests/model/model_fixture.h"

namespace {

// Sets up one drawing sheet and two library sheets whose symbols its lines can name. The helpers
// build their records on the stack and add the objects to sheet_, which TearDown destroys along
// with them.
class LineEndTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    OB_SheetProperties props{};
    props.scale = 1.0f;
    sheet_ = OB_NewSheet(&props);
    // Changed after the drawing sheet is made, so just the two sheets that follow are libraries.
    // The scale is shared by all three.
    props.type = OB_SHEET_LIBRARY;
    arrow_ = OB_NewSheet(&props);
    dot_ = OB_NewSheet(&props);
    ASSERT_TRUE(sheet_ && arrow_ && dot_);
    // Points into the drawing sheet's colour table, so it must not be used once that sheet is
    // destroyed.
    ASSERT_TRUE(OB_ColorTableFind(sheet_->colorTable, "red", &red_));
  }
  void TearDown() override {
    OB_DestroySheet(sheet_);  // its lines name the libraries: they go first
    OB_DestroySheet(arrow_);
    OB_DestroySheet(dot_);
    ModelTest::TearDown();
  }
  // With ends 3, the value the helpers pass, a symbol is made at both ends. A null symbol gives a
  // line without any.
  OB_LineAttributes Line(OB_Sheet* symbol, int ends) {
    OB_LineAttributes line{};
    line.lineType = 1;
    line.color = red_;
    line.endSymbol = symbol;
    line.endSymbolSize = 2;
    line.endSymbolEnds = ends;
    return line;
  }
  OB_Object* Polyline(OB_Sheet* symbol, std::vector<float> xy) {
    HV_PolylineObject record{};
    std::vector<OB_Point> points;
    // Takes the numbers in pairs; a leftover odd number at the end is ignored.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
    record.geometry.npoints = static_cast<int32_t>(points.size());
    // Borrowed from the local vector, which dies on return, so the object cannot keep this pointer
    // and needs points of its own.
    record.geometry.points = points.data();
    record.line = Line(symbol, 3);
    OB_Object* made = nullptr;
    EXPECT_EQ(OB_NewPolyline(sheet_, &record, &made), 0);
    return made;
  }
  // A quarter circle of radius 10 about the origin, from (10, 0) to `end`.
  OB_Object* Arc(OB_Sheet* symbol, float endX, float endY) {
    HV_ArcObject record{};
    // The centre is left at zero, the origin. The end point decides whether the arc is open: (0,
    // 10) gives a quarter, while one next to (10, 0) makes the ends meet.
    record.geometry.radius1 = record.geometry.radius2 = 10;
    record.geometry.start = {10, 0, 0};
    record.geometry.end = {endX, endY, 0};
    record.line = Line(symbol, 3);
    OB_Object* made = nullptr;
    EXPECT_EQ(OB_NewArc(sheet_, &record, &made), 0);
    return made;
  }
  OB_Object* Bezier(OB_Sheet* symbol) {
    OB_BezierSegment segments[2] = {};
    // The first anchor stays at (0, 0). Both inner control points lie on the x axis, so the curve
    // is a straight run to (10, 0) and its end directions are easy to predict.
    segments[0].out = {1, 0, 0};
    segments[1].in = {9, 0, 0};
    segments[1].anchor = {10, 0, 0};
    segments[1].out = {10, 0, 0};
    HV_BezierObject record{};
    record.continuity = 1;
    record.nanchors = 2;
    record.anchors = segments;
    record.line = Line(symbol, 3);
    OB_Object* made = nullptr;
    // The record and its segments are on the stack here and the second argument is 1, whereas
    // obtest::Add passes 0 with heap lists that the object takes over.
    EXPECT_EQ(OB_CreateObject(&made, 1, sheet_, OB_KIND_BEZIER, sheet_->objects.tail, 0, &record, 1,
                              1, 0),
              0);
    return made;
  }
  OB_Sheet* sheet_ = nullptr;
  OB_Sheet* arrow_ = nullptr;
  OB_Sheet* dot_ = nullptr;
  OB_ColorEntry* red_ = nullptr;
};

// The insertion point and base vector wanted at one end. The up vector is left out because
// ExpectRecord derives it: base (0, -1) calls for up (1, 0).
struct Expected {
  float x, y, baseX, baseY;
};

void ExpectRecord(const HV_SymbolInstanceObject* r, const Expected& e, OB_Sheet* symbol,
                  OB_ColorEntry* color) {
  // A failed assertion leaves this helper alone, not the calling test, but it does keep the lines
  // below from reading a null record.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->symbol, symbol);
  EXPECT_NEAR(r->insertX, e.x, 1e-4);
  EXPECT_NEAR(r->insertY, e.y, 1e-4);
  EXPECT_NEAR(r->baseVector[0], e.baseX, 1e-4);
  EXPECT_NEAR(r->baseVector[1], e.baseY, 1e-4);
  // The up vector is the base vector turned a quarter counter-clockwise.
  EXPECT_NEAR(r->upVector[0], -e.baseY, 1e-4);
  EXPECT_NEAR(r->upVector[1], e.baseX, 1e-4);
  // The scale is the endSymbolSize of 2 set by Line.
  EXPECT_FLOAT_EQ(r->xScale, 2);
  EXPECT_FLOAT_EQ(r->yScale, 2);
  EXPECT_EQ(r->display.color, color);
}

// Each end's symbol points away from the line: along the tangent at an
// arc's ends, from the control point at a Bezier's ends, from the nearest
// differing point at a polyline's ends.
TEST_F(LineEndTest, RecordsPointAwayFromTheLineAtBothEnds) {
  struct Case {
    OB_Object* object;
    Expected begin, end;
  } cases[] = {
      {Arc(arrow_, 0, 10), {10, 0, 0, -1}, {0, 10, -1, 0}},
      {Bezier(arrow_), {0, 0, -1, 0}, {10, 0, 1, 0}},
      {Polyline(arrow_, {0, 0, 0, 0, 10, 0, 10, 0}), {0, 0, -1, 0}, {10, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->kind);
    HV_SymbolInstanceObject *begin = nullptr, *end = nullptr;
    ASSERT_EQ(OB_MakeLineEndSymbols(c.object, &begin, &end), 0);
    ExpectRecord(begin, c.begin, arrow_, red_);
    ExpectRecord(end, c.end, arrow_, red_);
    // The caller owns both records and frees them as plain blocks.
    std::free(begin);
    std::free(end);
  }
}

TEST_F(LineEndTest, OnlyOpenLinesShowTheirSymbolsInTheSheetsList) {
  Polyline(arrow_, {0, 0, 5, 5});
  Polyline(arrow_, {0, 0, 5, 5, 0, 0.0001f});  // closed within the tolerance
  Arc(dot_, 10, 0.0001f);                      // start and end coincide
  Arc(dot_, 0, 10);
  Polyline(nullptr, {0, 0, 1, 1});
  Bezier(arrow_);
  OB_Sheet** sheets = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListLineEndSymbolSheets(sheet_, &sheets, &count), 0);
  // The first polyline, the quarter arc and the Bezier count; the two closed lines and the one
  // without a symbol do not. The list follows the order of the objects and keeps repeats, so
  // arrow_ appears twice.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(sheets[0], arrow_);
  EXPECT_EQ(sheets[1], dot_);
  EXPECT_EQ(sheets[2], arrow_);
  // Frees the array alone; the sheets it names still belong to the fixture.
  std::free(sheets);

  OB_Sheet* empty = nullptr;
  OB_SheetProperties props{};
  props.scale = 1.0f;
  empty = OB_NewSheet(&props);
  // A bogus non-null value, so the null below must have been written by the call. In the same way
  // count still holds 3 from the first list.
  sheets = reinterpret_cast<OB_Sheet**>(1);
  ASSERT_EQ(OB_ListLineEndSymbolSheets(empty, &sheets, &count), 0);
  EXPECT_EQ(sheets, nullptr);
  EXPECT_EQ(count, 0);
  OB_DestroySheet(empty);
  // A null sheet is refused with 1, and the reason is left in the last error.
  EXPECT_EQ(OB_ListLineEndSymbolSheets(nullptr, &sheets, &count), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

}  // namespace
