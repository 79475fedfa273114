// Library sheets, symbol instances and exploding them into objects.
#include "model/ob_symbol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"

namespace {

class SymbolTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    OB_SheetProperties props{};
    props.type = OB_SHEET_LIBRARY;
    props.scale = 1.0f;
    library_ = OB_NewSheet(&props);
    ASSERT_EQ(OB_AttachLibrarySheet(window_, library_, "parts.cgm", "gear"), 0);
    OB_SheetProperties plain{};
    plain.scale = 1.0f;
    plain.name = const_cast<char*>("drawing");
    ASSERT_EQ(OB_AddSheet(window_, nullptr, &plain, &sheet_), 0);
  }
  void AddLine(OB_Sheet* sheet, float x0, float y0, float x1, float y1) {
    HV_PolylineObject record{};
    OB_Point points[2] = {{x0, y0, 0}, {x1, y1, 0}};
    record.geometry.npoints = 2;
    record.geometry.points = points;
    OB_Object* made = nullptr;
    ASSERT_EQ(OB_NewPolyline(sheet, &record, &made), 0);
  }
  void AddBezier(OB_Sheet* sheet) {
    OB_BezierSegment segments[2] = {};
    segments[1].anchor = {4, 4, 0};
    HV_BezierObject record{};
    record.continuity = 1;
    record.nanchors = 2;
    record.anchors = segments;
    OB_Application* app = OB_GetApplication();
    OB_Object* made = nullptr;
    ASSERT_EQ(OB_CreateObject(&made, 1, app->handlePool, app->objectPool, sheet, OB_KIND_BEZIER,
                              sheet->objects.tail, 0, &record, 1, 1, 0),
              0);
  }
  OB_Object* Place(float x, float y) {
    HV_SymbolInstanceObject data{};
    data.symbol = library_;
    data.insertX = x;
    data.insertY = y;
    data.xScale = data.yScale = 1;
    data.upVector[1] = 1;
    data.baseVector[0] = 1;
    OB_Object* instance = nullptr;
    EXPECT_EQ(OB_NewSymbolInstance(sheet_, &data, &instance), 0);
    return instance;
  }
  std::vector<OB_Object*> Objects() {
    void** array = nullptr;
    int count = 0;
    std::vector<OB_Object*> out;
    if (OB_ListObjects(sheet_, &array, &count) == 0)
      for (int i = 0; i < count; ++i) out.push_back(static_cast<OB_Object*>(array[i]));
    std::free(array);
    return out;
  }
  OB_Window* window_ = nullptr;
  OB_Sheet* library_ = nullptr;
  OB_Sheet* sheet_ = nullptr;
};

TEST_F(SymbolTest, LibrarySheetsAreFoundByNameAndFileName) {
  OB_Sheet* found = nullptr;
  EXPECT_EQ(OB_FindLibrarySheet(window_, nullptr, "gear", &found), 0);
  EXPECT_EQ(found, library_);
  EXPECT_EQ(OB_FindLibrarySheet(window_, "", "gear", &found), 0);
  EXPECT_EQ(OB_FindLibrarySheet(window_, "other.cgm", "gear", &found), 1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(OB_FindLibrarySheet(window_, nullptr, "drawing", &found), 1);  // not a library
  char* name = nullptr;
  ASSERT_EQ(OB_GetLibrarySheetName(library_, 1, &name), 0);
  EXPECT_STREQ(name, "parts.cgm");
  std::free(name);
}

TEST_F(SymbolTest, ScaleToSheetExtentDividesByTheSymbolSize) {
  AddLine(library_, 0, 0, 20, 10);
  HV_SymbolInstanceObject data{};
  data.xScale = data.yScale = 10;
  ASSERT_EQ(OB_ScaleToSheetExtent(&data, library_), 0);
  EXPECT_FLOAT_EQ(data.xScale, 0.5f);
  EXPECT_FLOAT_EQ(data.yScale, 1.0f);
  EXPECT_EQ(OB_ScaleToSheetExtent(&data, nullptr), 1);
}

TEST_F(SymbolTest, ExplodeGivesSelectedCopiesInTheInstancesPlace) {
  AddLine(library_, 0, 0, 1, 0);
  AddBezier(library_);
  AddLine(library_, 0, 0, 0, 1);
  AddLine(sheet_, 5, 5, 6, 6);
  OB_Object* instance = Place(100, 50);
  AddLine(sheet_, 7, 7, 8, 8);
  ASSERT_EQ(OB_ExplodeSymbolInstance(instance), 0);
  auto objects = Objects();
  ASSERT_EQ(objects.size(), 4u);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(objects[i]->kind, OB_KIND_POLYLINE);
    EXPECT_TRUE(objects[i]->state & 0x2) << i;
    auto* line = static_cast<HV_PolylineObject*>(OB_KindRecord(objects[i]));
    EXPECT_FLOAT_EQ(line->geometry.points[0].x, 100);
    EXPECT_FLOAT_EQ(line->geometry.points[0].y, 50);
  }
}

TEST_F(SymbolTest, ExplodeKeepsTheInstanceWhenNothingCanBeMade) {
  OB_Object* empty = Place(1, 1);
  EXPECT_EQ(OB_ExplodeSymbolInstance(empty), 1);
  AddBezier(library_);
  OB_Object* beziers = Place(2, 2);
  EXPECT_EQ(OB_ExplodeSymbolInstance(beziers), 1);
  auto objects = Objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0], empty);
  EXPECT_EQ(objects[1], beziers);
}

}  // namespace
