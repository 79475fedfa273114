// Library sheets, symbol instances and exploding them into objects.
#include "model/ob_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"

namespace {

// Every test starts with an empty library sheet, attached as "gear" from "parts.cgm", and an empty
// ordinary sheet in the same window. Tests draw the symbol's shape on library_ and place instances
// of it on sheet_.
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
  // Lines go through the normal creation call, so both sheets can be filled the same way. A fatal
  // assertion here leaves only this helper; the calling test runs on.
  void AddLine(OB_Sheet* sheet, float x0, float y0, float x1, float y1) {
    HV_PolylineObject record{};
    OB_Point points[2] = {{x0, y0, 0}, {x1, y1, 0}};
    record.geometry.npoints = 2;
    record.geometry.points = points;
    OB_Object* made = nullptr;
    ASSERT_EQ(OB_NewPolyline(sheet, &record, &made), 0);
  }
  // Puts a two-anchor Bezier from the origin to (4, 4) after the sheet's current tail. The explode
  // tests use it as the member that yields no object.
  void AddBezier(OB_Sheet* sheet) {
    OB_BezierSegment segments[2] = {};
    segments[1].anchor = {4, 4, 0};
    HV_BezierObject record{};
    record.continuity = 1;
    record.nanchors = 2;
    record.anchors = segments;
    OB_Object* made = nullptr;
    ASSERT_EQ(
        OB_CreateObject(&made, 1, sheet, OB_KIND_BEZIER, sheet->objects.tail, 0, &record, 1, 1, 0),
        0);
  }
  // An upright instance of the library's symbol at unit scale.
  HV_SymbolInstanceObject Data(float x, float y) {
    // Zeroed fields would mean scale 0 and null direction vectors, so both scales are set to 1, up
    // to (0, 1) and base to (1, 0). The placement is then a pure shift by x and y.
    HV_SymbolInstanceObject data{};
    data.symbol = library_;
    data.insertX = x;
    data.insertY = y;
    data.xScale = data.yScale = 1;
    data.upVector[1] = 1;
    data.baseVector[0] = 1;
    return data;
  }
  // The check is EXPECT because ASSERT cannot be used in a function that returns a value. If
  // creation fails the test is marked failed and the caller may get null.
  OB_Object* Place(float x, float y) {
    HV_SymbolInstanceObject data = Data(x, y);
    OB_Object* instance = nullptr;
    EXPECT_EQ(OB_NewSymbolInstance(sheet_, &data, &instance), 0);
    return instance;
  }
  // Lists the sheet's objects in order, which lets tests check position as well as number. The
  // caller frees the array but not the objects in it; a failed listing gives an empty vector, and
  // freeing a null array does nothing.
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
  // found still held the library from the lookups above, so null here shows that a failed search
  // clears the output.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(OB_FindLibrarySheet(window_, nullptr, "drawing", &found), 1);  // not a library
  char* name = nullptr;
  // With 1 as the second argument the answer is the file name, not "gear". The string belongs to
  // the caller, who frees it.
  ASSERT_EQ(OB_GetLibrarySheetName(library_, 1, &name), 0);
  EXPECT_STREQ(name, "parts.cgm");
  std::free(name);
}

TEST_F(SymbolTest, ScaleToSheetExtentDividesByTheSymbolSize) {
  AddLine(library_, 0, 0, 20, 10);
  HV_SymbolInstanceObject data{};
  // On input the scales are the wanted size, and on return they are factors: the symbol is 20 by
  // 10, so 10 / 20 gives 0.5 and 10 / 10 gives 1.
  data.xScale = data.yScale = 10;
  ASSERT_EQ(OB_ScaleToSheetExtent(&data, library_), 0);
  EXPECT_FLOAT_EQ(data.xScale, 0.5f);
  EXPECT_FLOAT_EQ(data.yScale, 1.0f);
  EXPECT_EQ(OB_ScaleToSheetExtent(&data, nullptr), 1);
  // A symbol that lost objects is measured as it is now.
  AddLine(library_, 0, 0, 40, 40);
  // The tail is the 40 by 40 line just added. Were it still counted, both factors would come out
  // as 10 / 40 = 0.25 instead of 0.5 and 1.
  ASSERT_EQ(OB_DeleteObject(OB_ObjectOfLink(library_->objects.tail)), 0);
  // The previous call overwrote the scales with factors, so the wanted size has to be set again.
  data.xScale = data.yScale = 10;
  ASSERT_EQ(OB_ScaleToSheetExtent(&data, library_), 0);
  EXPECT_FLOAT_EQ(data.xScale, 0.5f);
  EXPECT_FLOAT_EQ(data.yScale, 1.0f);
}

TEST_F(SymbolTest, ExplodeGivesSelectedCopiesInTheInstancesPlace) {
  AddLine(library_, 0, 0, 1, 0);
  // A member grouped in the library: its copy must not name that group.
  OB_GroupProperties props{};
  props.name = const_cast<char*>("library group");
  OB_Group* libraryGroup = nullptr;
  ASSERT_EQ(OB_AddGroup(library_, &props, &libraryGroup), 0);
  // This must come before the next object is added, because the tail is how the first line is
  // reached.
  OB_SetObjectGroupRef(OB_ObjectOfLink(library_->objects.tail), libraryGroup);
  AddBezier(library_);
  AddLine(library_, 0, 0, 0, 1);
  AddLine(sheet_, 5, 5, 6, 6);
  // The instance stands between two ordinary lines, so copies appended at the end of the list,
  // rather than put in its place, would show up at the wrong indexes.
  OB_Object* instance = Place(100, 50);
  AddLine(sheet_, 7, 7, 8, 8);
  ASSERT_EQ(OB_ExplodeSymbolInstance(instance), 0);
  auto objects = Objects();
  // Two outer lines plus copies of the two library lines make four: the instance is gone and the
  // Bezier between the library lines is left out.
  ASSERT_EQ(objects.size(), 4u);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(objects[i]->kind, OB_KIND_POLYLINE);
    EXPECT_TRUE(objects[i]->state & 0x2) << i;
    auto* line = static_cast<HV_PolylineObject*>(OB_KindRecord(objects[i]));
    // Both library lines start at (0, 0), so each copy must start exactly at the insertion point
    // (100, 50).
    EXPECT_FLOAT_EQ(line->geometry.points[0].x, 100);
    EXPECT_FLOAT_EQ(line->geometry.points[0].y, 50);
    EXPECT_EQ(line->group, nullptr);
  }
}

TEST_F(SymbolTest, ExplodeKeepsTheInstanceWhenNothingCanBeMade) {
  OB_Object* empty = Place(1, 1);
  EXPECT_EQ(OB_ExplodeSymbolInstance(empty), 1);
  // Now the symbol has a member, but not one that explodes into an object, so the result must be
  // the same as for the empty symbol.
  AddBezier(library_);
  OB_Object* beziers = Place(2, 2);
  EXPECT_EQ(OB_ExplodeSymbolInstance(beziers), 1);
  auto objects = Objects();
  ASSERT_EQ(objects.size(), 2u);
  // Pointers are compared, so the instances must be the very same objects in the same order, not
  // recreated ones.
  EXPECT_EQ(objects[0], empty);
  EXPECT_EQ(objects[1], beziers);
}

TEST_F(SymbolTest, InstanceAccessorsReadAndReplaceThePlacement) {
  AddLine(library_, 0, 0, 2, 1);
  OB_Object* instance = Place(10, 20);
  HV_SymbolInstanceObject* own = nullptr;
  ASSERT_EQ(OB_GetSymbolInstanceData(instance, &own), 0);
  // This accessor hands out the instance's own record, which is not to be freed.
  // OB_GetSymbolInstance below returns a separate block that the caller frees.
  EXPECT_EQ(own, OB_KindRecord(instance));

  HV_SymbolInstanceObject* copy = nullptr;
  ASSERT_EQ(OB_GetSymbolInstance(instance, &copy), 0);
  ASSERT_NE(copy, own);
  EXPECT_EQ(copy->symbol, library_);
  // Edits to the copy reach the instance only through OB_PutSymbolInstance. insertY and yScale are
  // left alone, so the checks below still expect 20 and 1.
  copy->insertX = 100;
  copy->xScale = 3;
  ASSERT_EQ(OB_PutSymbolInstance(instance, copy), 0);
  std::free(copy);
  OB_Point at{};
  ASSERT_EQ(OB_GetSymbolInstancePosition(instance, &at), 0);
  EXPECT_FLOAT_EQ(at.x, 100);
  EXPECT_FLOAT_EQ(at.y, 20);
  UT_Transform m{};
  ASSERT_EQ(OB_GetSymbolInstanceMatrix(instance, &m), 0);
  // With upright vectors a and d are plainly the x and y scales, and e is the x insertion point.
  EXPECT_FLOAT_EQ(m.a, 3);
  EXPECT_FLOAT_EQ(m.d, 1);
  EXPECT_FLOAT_EQ(m.e, 100);
  // The extent follows the new placement: the symbol 2 wide at scale 3.
  EXPECT_FLOAT_EQ(own->extent[0], 100);
  // The left edge is 100 and the width 2 * 3 = 6, hence 106. own is still the live record, because
  // the put changes it in place.
  EXPECT_FLOAT_EQ(own->extent[2], 106);
  // So does the sheet's, read after the change.
  UT_Point min{}, max{};
  // Before the change the right edge was at 10 + 2 = 12, so a stale sheet extent would fail here.
  ASSERT_EQ(OB_GetAnyExtent(sheet_, &min, &max, 0), 0);
  EXPECT_FLOAT_EQ(max.x, 106);

  // Other objects and missing arguments.
  AddLine(sheet_, 0, 0, 1, 1);
  OB_Object* line = Objects().back();
  EXPECT_EQ(OB_GetSymbolInstanceData(line, &own), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  // own was valid until this call, so a refused object also resets the output to null.
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(OB_GetSymbolInstance(nullptr, &copy), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  EXPECT_EQ(OB_GetSymbolInstanceMatrix(line, &m), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetSymbolInstancePosition(nullptr, &at), 1);
}

TEST_F(SymbolTest, InstanceColourComesFromTheSheetsTable) {
  OB_Object* instance = Place(0, 0);
  auto* record = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(instance));
  OB_ColorEntry* red = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet_->colorTable, "red", &red));
  OB_SymbolColorRequest request{instance, "red"};
  ASSERT_EQ(OB_SetSymbolInstanceColor(&request), 0);
  EXPECT_EQ(record->display.color, red);
  request.colorName = "no such colour";
  EXPECT_EQ(OB_SetSymbolInstanceColor(&request), 1);
  // An unknown colour name returns 1 but leaves no error code, unlike the null name further down,
  // and the earlier colour stays.
  EXPECT_EQ(OB_GetLastError(), 0);
  EXPECT_EQ(record->display.color, red);
  request.colorName = "native";
  ASSERT_EQ(OB_SetSymbolInstanceColor(&request), 0);
  // "native" takes the instance's own colour away, which is stored as a null entry.
  EXPECT_EQ(record->display.color, nullptr);
  request.colorName = nullptr;
  EXPECT_EQ(OB_SetSymbolInstanceColor(&request), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  // A colour given as a spec is bound to the sheet's entry of its name (the
  // record never keeps the caller's block).
  OB_ColorEntry spec{};
  // The variable red is reused: from here on it points at the table's "blue" entry.
  ASSERT_TRUE(OB_ColorTableFind(sheet_->colorTable, "blue", &red));
  // spec has the same contents as the entry but another address, so the pointer comparison below
  // can tell a bound table entry from the caller's block.
  spec = *red;
  OB_SymbolAttributes display{};
  display.color = &spec;
  display.propertyName = const_cast<char*>("part");
  // The flags name the two fields filled in above.
  ASSERT_EQ(OB_PutSymbolAttributes(instance, &display, OB_SYMBOL_COLOR | OB_SYMBOL_PROPERTY), 0);
  EXPECT_EQ(record->display.color, red);
  OB_SymbolAttributes* got = nullptr;
  ASSERT_EQ(OB_GetSymbolAttributes(instance, &got), 0);
  EXPECT_EQ(got->color, red);
  EXPECT_STREQ(got->propertyName, "part");
  // The returned name is a string of its own, so releasing the result leaves the instance's name
  // intact.
  EXPECT_NE(got->propertyName, record->display.propertyName);
  OB_FreeSymbolAttributes(got, OB_SYMBOL_ALL, 1);
  // Null stands for the default sheet's default record.
  ASSERT_EQ(OB_GetSymbolAttributes(nullptr, &got), 0);
  EXPECT_EQ(got->color, nullptr);
  OB_FreeSymbolAttributes(got, OB_SYMBOL_ALL, 1);
}

}  // namespace

namespace {

// A hotspot record (no operation makes one) holds instances in its own
// list; it and its sheet grow by each of them.
TEST_F(SymbolTest, InstancesJoinAHotspotAndGrowItAndItsSheet) {
  AddLine(library_, 0, 0, 2, 2);
  AddLine(sheet_, 0, 0, 1, 1);
  // The test owns this memory and releases it with std::free at the end, so it comes from calloc.
  // The zeroed head has no useful kind until it is set by hand.
  auto* hotspot = static_cast<OB_Hotspot*>(std::calloc(1, sizeof(OB_Hotspot)));
  ASSERT_NE(hotspot, nullptr);
  hotspot->head.kind = OB_KIND_HOTSPOT;
  ASSERT_EQ(OB_InsertObject(sheet_, &hotspot->head, sheet_->objects.tail, 0, 0, 0), 0);
  HV_SymbolInstanceObject data = Data(0, 0);
  OB_Object* first = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(hotspot, &data, &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parent, hotspot);
  EXPECT_EQ(hotspot->objects.count, 1);
  const float* box = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(first))->extent;
  // Vectors are built because comparing the raw arrays would compare addresses. With a single
  // instance the two extents must agree in all four values.
  EXPECT_EQ(std::vector<float>(hotspot->extent, hotspot->extent + 4),
            std::vector<float>(box, box + 4));
  // A second instance elsewhere: the union, in list order after the first.
  HV_SymbolInstanceObject moved = Data(20, 0);
  OB_Object* second = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(hotspot, &moved, &second), 0);
  const float* other = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(second))->extent;
  EXPECT_EQ(hotspot->objects.count, 2);
  // The list runs through the link inside each object, so its tail is the address of that link,
  // not of the object.
  EXPECT_EQ(hotspot->objects.tail, &second->link);
  EXPECT_FLOAT_EQ(hotspot->extent[0], std::min(box[0], other[0]));
  EXPECT_FLOAT_EQ(hotspot->extent[2], std::max(box[2], other[2]));
  // Only a lower bound is checked, as the sheet's extent covers its other objects too.
  EXPECT_GE(sheet_->extent[2], other[2]);
  EXPECT_EQ(sheet_->objects.count, 2);  // the line and the hotspot
  // A group is no container of instances.
  OB_GroupProperties props{};
  props.name = const_cast<char*>("g");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet_, &props, &group), 0);
  OB_Object* refused = nullptr;
  EXPECT_EQ(OB_NewSymbolInstance(group, &data, &refused), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
  // The instances leave the hotspot first, then the hotspot leaves the sheet, and only then is it
  // freed; otherwise the lists would still point into released memory.
  EXPECT_EQ(OB_RemoveObject(first), 0);
  EXPECT_EQ(OB_RemoveObject(second), 0);
  EXPECT_EQ(hotspot->objects.count, 0);
  EXPECT_EQ(OB_RemoveObject(&hotspot->head), 0);
  std::free(hotspot);
}

}  // namespace
