// Arrow heads, halos, text boxes and object outlines.
#include "model/ob_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_drawstate.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"

namespace {

void ExpectPoint(const OB_Point& p, float x, float y) {
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
}

TEST(ArrowHead, BarbsLieAcrossTheLeaderAtTheArrowLength) {
  OB_Point leader[2] = {{0, 0, 1}, {10, 0, 1}};
  HV_PolylineObject line{};
  line.geometry = {OB_POLYLINE, 2, leader, nullptr};
  HV_TextObject text{};
  text.attributes.height = 5.5f;  // arrow length 5.0
  OB_Point head[4], start{};
  EXPECT_EQ(OB_MakeCalloutArrowHead(&line, &text, head, &start), 0);
  ExpectPoint(head[0], 0, 0);
  ExpectPoint(head[1], 5, 1.25f);
  ExpectPoint(head[2], 5, -1.25f);
  ExpectPoint(head[3], 0, 0);
  ExpectPoint(start, 5, 0);
  EXPECT_EQ(head[0].flags, 0);

  // Along a bent leader the base lies on the second segment.
  OB_Point bent[3] = {{0, 0, 0}, {0, 3, 0}, {4, 3, 0}};
  OB_Point base{};
  EXPECT_EQ(OB_PointAlongPolyline(bent, 3, 5.0f, 1, &base), 1);
  ExpectPoint(base, 2, 3);

  // A leader shorter than the arrow collapses the head onto its first point.
  OB_Point shortLeader[2] = {{3, 4, 0}, {4, 4, 0}};
  OB_Point tip{}, b1{}, b2{};
  OB_MakeArrowHead(&tip, &b1, &b2, &base, shortLeader, 2, 5.0f);
  for (const OB_Point& p : {tip, b1, b2, base}) ExpectPoint(p, 3, 4);
}

TEST(ArrowHead, HaloWidensTheBaseByHalfTheHaloWidth) {
  OB_Point head[4] = {{0, 0, 0}, {5, 1, 0}, {5, -1, 0}, {0, 0, 0}};
  HV_PolylineObject halo{};
  halo.geometry.points = static_cast<OB_Point*>(std::calloc(2, sizeof(OB_Point)));
  halo.geometry.npoints = 2;
  halo.line.lineWidth = 4.0f;
  EXPECT_EQ(OB_MakeArrowHeadHalo(nullptr, head, &halo), 0);
  ExpectPoint(head[1], 5, 3);
  ExpectPoint(head[2], 5, -3);
  EXPECT_EQ(halo.geometry.points, head);
  EXPECT_EQ(halo.geometry.kind, OB_CLOSED_POLYGON);
  EXPECT_EQ(halo.geometry.npoints, 4);
  EXPECT_EQ(halo.line.lineWidth, 0.0f);
  EXPECT_EQ(halo.fill.interiorStyle, 2);
  EXPECT_EQ(halo.fill.edgeVisibility, 0);
}

class OutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    OB_PutWindowSize(window, 200, 100);
    OB_WindowProperties p{};
    p.viewWidth = 100;  // two pixels per unit
    p.viewCenter[0] = 50;
    p.viewCenter[1] = 25;
    OB_PutWindowProperties(window, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
    OB_SheetProperties props{};
    props.scale = 1.0f;
    ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
  }
  void TearDown() override { OB_DestroyApplication(); }
  // A polymarker of the two points `at` and the given marker type, in the sheet.
  OB_Object* NewMarkers(OB_Point (&at)[2], int type) {
    HV_PolymarkerObject markers{};
    markers.npoints = 2;
    markers.points = at;
    markers.marker = OB_SheetDefaultsOf(sheet)->marker;
    markers.marker.markerType = type;
    OB_Object* polymarker = nullptr;
    return OB_NewPolymarker(sheet, &markers, &polymarker) == 0 ? polymarker : nullptr;
  }
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
};

TEST_F(OutlineTest, HaloIsThreeLineWidthsAndAtLeastSevenPixels) {
  OB_Point leader[2] = {{0, 0, 0}, {10, 0, 0}};
  HV_PolylineObject line{};
  line.geometry = {OB_POLYLINE, 2, leader, nullptr};
  struct Case {
    int widthMode;
    float width, halo;
  } cases[] = {
      {1, 1.0f, 7.0f},  // device pixels
      {1, 4.0f, 12.0f},
      {0, 0.5f, 3.5f},   // sheet units: 3 x 0.5 is 3 pixels, so 7 pixels = 3.5 units
      {0, 4.0f, 12.0f},  // 12 units are 24 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    OB_LineAttributes attributes{};
    attributes.widthMode = c.widthMode;
    attributes.lineWidth = c.width;
    OB_ColorEntry white{nullptr, 255, 255, 255};
    HV_PolylineObject halo{};
    OB_HaloRequest request{sheet, &white, &attributes, &line, &halo};
    ASSERT_EQ(OB_MakeHaloPolyline(&request), 0);
    EXPECT_NEAR(halo.line.lineWidth, c.halo, 1e-4f);
    EXPECT_EQ(halo.line.color, &white);
    EXPECT_EQ(halo.fill.color, &white);
    EXPECT_EQ(halo.fill.edgeVisibility, 1);
    ASSERT_NE(halo.geometry.points, leader);  // a copy of its own
    OB_FreePolylineGeometry(&halo.geometry, OB_POLYLINE_ALL_MASK, 0);
  }
}

TEST_F(OutlineTest, TextBoxGrowsByTheMarginOnlyInHaloMode2) {
  HV_TextObject text{};
  text.extent[0] = 10, text.extent[1] = 20, text.extent[2] = 30, text.extent[3] = 25;
  OB_ColorEntry white{nullptr, 255, 255, 255};
  HV_PolylineObject box{};
  EXPECT_EQ(OB_MakeTextBoxPolygon(&white, 0, 3.0f, &text, &box), 0);
  EXPECT_EQ(box.geometry.points, OB_GetDrawingState()->textBoxPoints);
  ExpectPoint(box.geometry.points[0], 10, 20);
  ExpectPoint(box.geometry.points[2], 30, 25);
  EXPECT_EQ(OB_MakeTextBoxPolygon(&white, 2, 3.0f, &text, &box), 0);
  ExpectPoint(box.geometry.points[0], 7, 17);
  ExpectPoint(box.geometry.points[1], 7, 28);
  ExpectPoint(box.geometry.points[2], 33, 28);
  ExpectPoint(box.geometry.points[3], 33, 17);
  ExpectPoint(box.geometry.points[4], 7, 17);
  EXPECT_EQ(box.fill.interiorStyle, 7);
  EXPECT_EQ(box.fill.edgeVisibility, 0);
}

TEST_F(OutlineTest, OutlinesPerKindThroughTheSheetPlacement) {
  // A polyline keeps its points and flags; placed, the sheet's scale and
  // offset apply.
  OB_Point points[3] = {{1, 2, 1}, {3, 4, 0}, {5, 6, 0}};
  HV_PolylineObject line{};
  line.geometry = {OB_POLYLINE, 3, points, nullptr};
  line.line = OB_SheetDefaultsOf(sheet)->line;
  line.fill = OB_SheetDefaultsOf(sheet)->fill;
  OB_Object* polyline = nullptr;
  ASSERT_EQ(OB_NewPolyline(sheet, &line, &polyline), 0);
  sheet->properties.scale = 2.0f;
  sheet->properties.xOffset = 10.0f;
  OB_PolylineGeometry* records = nullptr;
  int count = 0;
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &polyline, 1, &records, &count, 1), 0);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(records[0].npoints, 3);
  ExpectPoint(records[0].points[0], 12, 4);
  EXPECT_EQ(records[0].points[0].flags, 1);
  ExpectPoint(records[0].points[2], 20, 12);
  OB_FreePolylineArray(records, count);
  sheet->properties.scale = 1.0f;
  sheet->properties.xOffset = 0.0f;

  // A polymarker of type 5 plans one record per marker and fills none.
  OB_Point at[2] = {{1, 1, 0}, {2, 2, 0}};
  OB_Object* polymarker = NewMarkers(at, 5);
  ASSERT_NE(polymarker, nullptr);
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &polymarker, 1, &records, &count, 0), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].npoints, 0);
  EXPECT_EQ(records[1].npoints, 0);
  OB_FreePolylineArray(records, count);
  // Type 1: squares of 2 device pixels (1 unit here) on each side.
  static_cast<HV_PolymarkerObject*>(OB_KindRecord(polymarker))->marker.markerType = 1;
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &polymarker, 1, &records, &count, 0), 0);
  ASSERT_EQ(records[0].npoints, 5);
  ExpectPoint(records[0].points[0], 0, 0);
  ExpectPoint(records[0].points[2], 2, 2);
  OB_FreePolylineArray(records, count);

  // A partly selected arc whose only selected end is the end point: from
  // there to the centre.
  HV_ArcObject arc{};
  arc.geometry = {OB_ARC_OPEN, {0, 0, 0}, 5, 5, 0, {5, 0, 0}, {0, 5, 1}};
  arc.line = OB_SheetDefaultsOf(sheet)->line;
  arc.fill = OB_SheetDefaultsOf(sheet)->fill;
  OB_Object* arcObject = nullptr;
  ASSERT_EQ(OB_NewArc(sheet, &arc, &arcObject), 0);
  arcObject->state |= OB_OBJECT_PARTLY_SELECTED;
  static_cast<HV_ArcObject*>(OB_KindRecord(arcObject))->geometry.end.flags = 1;
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &arcObject, 1, &records, &count, 0), 0);
  ASSERT_EQ(records[0].npoints, 2);
  ExpectPoint(records[0].points[0], 0, 5);
  EXPECT_EQ(records[0].points[0].flags, 1);
  ExpectPoint(records[0].points[1], 0, 0);
  OB_FreePolylineArray(records, count);

  // Errors: missing outputs, objects outside a sheet.
  EXPECT_EQ(OB_GetObjectOutlines(nullptr, &polyline, 1, nullptr, &count, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(OutlineTest, PlaceholderSymbolOutlineIsTheInstanceBoxMappedOnce) {
  // A placeholder library whose extent is (0, 0)-(10, 10).
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(OB_AttachLibrarySheet(window, library, "lib.cgm", "sym"), 0);
  OB_SheetProperties placeholder{};
  placeholder.placeholder = 1;
  ASSERT_EQ(OB_PutSheetProperties(library, &placeholder, OB_SP_PLACEHOLDER), 0);
  library->extent[0] = 0, library->extent[1] = 0, library->extent[2] = 10, library->extent[3] = 10;

  // Placed at (50, 40), twice the size: its box is (50, 40)-(70, 60).
  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.insertX = 50;
  data.insertY = 40;
  data.xScale = data.yScale = 2;
  data.baseVector[0] = 1;
  data.upVector[1] = 1;
  OB_Object* instance = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &instance), 0);
  OB_UpdateObjectExtent(instance);
  const float* box = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(instance))->extent;
  ASSERT_FLOAT_EQ(box[0], 50);
  ASSERT_FLOAT_EQ(box[3], 60);

  // Placed through a sheet at scale 0.5 and offset (1, 2): only that
  // placement applies to the box, not the instance matrix again.
  sheet->properties.scale = 0.5f;
  sheet->properties.xOffset = 1.0f;
  sheet->properties.yOffset = 2.0f;
  OB_PolylineGeometry* records = nullptr;
  int count = 0;
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &instance, 1, &records, &count, 1), 0);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(records[0].npoints, 5);
  ExpectPoint(records[0].points[0], 26, 22);
  ExpectPoint(records[0].points[2], 36, 32);
  EXPECT_EQ(records[0].points[0].flags, 1);
  OB_FreePolylineArray(records, count);

  // The sheet outline of a placeholder sheet is its extent rectangle.
  OB_SheetOutlineRequest request{nullptr, library, nullptr, 0};
  ASSERT_EQ(OB_GetSheetOutlines(&request), 0);
  ASSERT_EQ(request.count, 1);
  ExpectPoint(request.records[0].points[2], 10, 10);
  OB_FreePolylineArray(request.records, request.count);
}

// Marker types 2 to 4 outline squares of half side 0.5 % of the larger side
// of the sheet's extent; objects outside a sheet are refused.
TEST_F(OutlineTest, MarkerSquaresFollowTheSheetExtentAndStrayObjectsAreRefused) {
  OB_Point at[2] = {{0, 0, 0}, {200, 100, 0}};
  OB_Object* polymarker = NewMarkers(at, 3);
  ASSERT_NE(polymarker, nullptr);
  OB_PolylineGeometry* records = nullptr;
  int count = 0;
  ASSERT_EQ(OB_GetObjectOutlines(nullptr, &polymarker, 1, &records, &count, 0), 0);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(records[1].npoints, 5);
  // The extent spans at least the markers: 200 wide, so half a side >= 1.
  const float half = records[1].points[2].x - 200.0f;
  EXPECT_NEAR(
      half,
      0.005f * std::max(sheet->extent[2] - sheet->extent[0], sheet->extent[3] - sheet->extent[1]),
      1e-4f);
  EXPECT_GE(half, 1.0f - 1e-4f);
  ExpectPoint(records[1].points[0], 200 - half, 100 - half);
  OB_FreePolylineArray(records, count);

  void* parent = polymarker->parent;
  polymarker->parent = nullptr;
  EXPECT_EQ(OB_GetObjectOutlines(nullptr, &polymarker, 1, &records, &count, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(records, nullptr);
  polymarker->parent = parent;
}

}  // namespace
