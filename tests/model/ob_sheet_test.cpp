#include "model/ob_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_metafile.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

class SheetTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
  }
  OB_Sheet* Add(int type, const char* name) {
    OB_SheetProperties props{};
    props.type = type;
    props.name = const_cast<char*>(name);
    props.scale = 1.0f;
    OB_Sheet* sheet = nullptr;
    EXPECT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0) << name;
    return sheet;
  }
  OB_Window* window_ = nullptr;
};

TEST_F(SheetTest, NewSheetDefaults) {
  OB_Sheet* sheet = OB_NewSheet(nullptr);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->kind, OB_KIND_SHEET);
  EXPECT_FLOAT_EQ(sheet->extent[0], -210.0f);
  EXPECT_FLOAT_EQ(sheet->extent[3], 210.0f);
  EXPECT_EQ(DumpColorTable(sheet->colorTable), DumpColorTable(OB_GetDefaultSheet()->colorTable));
  EXPECT_EQ(sheet->patternTable, nullptr);
  EXPECT_STREQ(sheet->properties.name, "default properties sheet");
  EXPECT_EQ(sheet->properties.overlay, 1);
  EXPECT_FLOAT_EQ(sheet->properties.scale, 1.0f);
  EXPECT_EQ(OB_SheetExtrasOf(sheet)->defaultHotspot.word5, 1);
  EXPECT_EQ(OB_SheetExtrasOf(sheet)->overrideRed, -1);
  // Bundles refer to the sheet's own colours.
  OB_ColorEntry* black = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "black", &black));
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->text.color, black);
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->marker.color, black);
  EXPECT_STREQ(OB_SheetDefaultsOf(sheet)->marker.auxColor->name, "white");
  EXPECT_STREQ(OB_TextFontName(&OB_SheetDefaultsOf(sheet)->text), "Arial");
  OB_DestroySheet(sheet);
}

TEST_F(SheetTest, ManySheetsComeAndGoWithTheirTablesWhole) {
  // Enough sheets that later ones are carved from slabs (several of them),
  // closed in a scattered order and made again in the blocks given back.
  const std::string defaults = DumpColorTable(OB_GetDefaultSheet()->colorTable);
  std::vector<OB_Sheet*> sheets;
  // Some sheets hold user data, which a block made again must not show.
  int userData = 0;
  auto add = [&](int i) {
    OB_Sheet* sheet = Add(i % 3 == 0 ? 0 : 1, ("s" + std::to_string(i)).c_str());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(OB_SheetUserDataOf(sheet), nullptr) << i;
    if (i % 5 == 0) {
      ASSERT_EQ(OB_SetSheetUserData(sheet, &userData), 0);
    }
    // Some tables grow past the basic colours.
    if (i % 7 == 0) {
      for (int c = 0; c < 12; ++c)
        ASSERT_TRUE(
            OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), c, i % 256, 3, nullptr, nullptr));
    }
    sheets.push_back(sheet);
  };
  auto check = [&](OB_Sheet* sheet) {
    ASSERT_EQ(sheet->kind, OB_KIND_SHEET);
    const int i = std::atoi(sheet->properties.name + 1);
    if (i % 7 != 0) {
      EXPECT_EQ(DumpColorTable(sheet->colorTable), defaults) << i;
    }
    OB_ColorEntry* black = nullptr;
    ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "black", &black)) << i;
    EXPECT_EQ(OB_SheetDefaultsOf(sheet)->text.color, black) << i;
    EXPECT_EQ(black->table, sheet->colorTable) << i;
    EXPECT_EQ(OB_SheetUserDataOf(sheet), i % 5 == 0 ? &userData : nullptr) << i;
  };
  for (int i = 0; i < 1500; ++i) add(i);
  for (OB_Sheet* sheet : sheets) check(sheet);
  std::vector<OB_Sheet*> kept;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (i % 3 == 1 || (i > 700 && i < 1300)) {
      OB_DestroySheet(sheets[i]);
    } else {
      kept.push_back(sheets[i]);
    }
  }
  sheets = kept;
  for (int i = 1500; i < 2300; ++i) add(i);
  EXPECT_EQ(window_->sheets.count, static_cast<int>(sheets.size()));
  for (OB_Sheet* sheet : sheets) check(sheet);
  for (OB_Sheet* sheet : sheets) OB_DestroySheet(sheet);
  EXPECT_EQ(window_->sheets.count, 0);
  // The blocks given back are taken again.
  sheets.clear();
  for (int i = 0; i < 900; ++i) add(i);
  for (OB_Sheet* sheet : sheets) check(sheet);
}

// Sheets of the basic colours share one table, which nothing writes. A
// colour changed on one sheet gives that sheet a table of its own, and what
// the sheet holds follows it there; the other sheets keep the shared one.
TEST_F(SheetTest, AColourChangedOnOneSheetLeavesTheSheetsSharingTheBasicOnes) {
  OB_Sheet* a = Add(1, "a");
  OB_Sheet* b = Add(1, "b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(OB_IsSharedColorTable(a->colorTable));
  EXPECT_EQ(a->colorTable, b->colorTable);
  UT_Dict* shared = a->colorTable;
  OB_ColorEntry* red = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(shared, "red", &red));
  EXPECT_FALSE(OB_ColorTableSetRGB(shared, "red", 1, 2, 3));
  EXPECT_FALSE(OB_ColorTableAdd(shared, 1, 2, 3, "slate", nullptr));
  OB_DestroySheet(Add(1, "gone"));  // a sheet going leaves the shared table whole
  OB_Object* onA = obtest::Append(a, OB_KIND_POLYLINE);
  OB_Object* onB = obtest::Append(b, OB_KIND_POLYLINE);
  ASSERT_TRUE(onA && onB);
  onA->record.polyline.line.color = onB->record.polyline.line.color = red;

  const int32_t dark[3] = {100, 0, 0};
  ASSERT_EQ(OB_DefineColor(a, "red", dark), 0);
  ASSERT_FALSE(OB_IsSharedColorTable(a->colorTable));
  EXPECT_EQ(b->colorTable, shared);
  EXPECT_EQ(red->red, 255);
  EXPECT_EQ(onB->record.polyline.line.color, red);
  const OB_ColorEntry* own = onA->record.polyline.line.color;
  EXPECT_EQ(own->table, a->colorTable);
  EXPECT_EQ(own->red, 100);
  EXPECT_EQ(OB_SheetDefaultsOf(a)->text.color->table, a->colorTable);
  ASSERT_NE(a->metafileState, nullptr);
  EXPECT_EQ(a->metafileState->background->table, a->colorTable);
  EXPECT_EQ(b->metafileState->background->table, shared);
  // A colour added to the sheet of its own is added there alone.
  OB_ColorEntry* slate = nullptr;
  const int32_t grey[3] = {60, 70, 80};
  ASSERT_EQ(OB_FindColorByRGB(a, grey, &slate), 0);
  EXPECT_EQ(slate->table, a->colorTable);
  EXPECT_FALSE(OB_ColorTableFindRGB(shared, 60, 70, 80, &slate));
}

// An entry looked up on a sheet of the shared table and set on an object
// after the sheet took a table of its own still follows the sheet's colour.
TEST_F(SheetTest, AnEntryLookedUpBeforeTheSheetLeavesTheSharedTableFollowsItsColour) {
  OB_Sheet* a = Add(1, "a");
  OB_Sheet* b = Add(1, "b");
  ASSERT_TRUE(a && b && OB_IsSharedColorTable(a->colorTable));
  OB_ColorEntry* red = nullptr;
  OB_ColorEntry* green = nullptr;
  const int32_t pure[3] = {0, 255, 0};
  ASSERT_EQ(OB_FindColor(a, "red", &red), 0);
  ASSERT_EQ(OB_FindColorByRGB(a, pure, &green), 0);
  const int32_t slate[3] = {60, 70, 80};
  ASSERT_EQ(OB_DefineColor(a, "slate", slate), 0);
  OB_Object* line = obtest::Append(a, OB_KIND_POLYLINE);
  OB_Object* fill = obtest::Append(a, OB_KIND_POLYLINE);
  ASSERT_TRUE(line && fill);
  ASSERT_EQ(OB_SetObjectColor(line, red), 0);
  ASSERT_EQ(OB_SetObjectColor(fill, green), 0);
  const int32_t dark[3] = {100, 0, 0};
  const int32_t pale[3] = {0, 100, 0};
  ASSERT_EQ(OB_DefineColor(a, "red", dark), 0);
  ASSERT_EQ(OB_DefineColor(a, "green", pale), 0);
  EXPECT_EQ(line->record.polyline.line.color->red, 100);
  EXPECT_EQ(fill->record.polyline.line.color->green, 100);
  // The other sheet keeps the basic colours.
  OB_ColorEntry* other = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(b->colorTable, "red", &other));
  EXPECT_EQ(other->red, 255);
}

TEST_F(SheetTest, AttachInOrderAndOneHotspotSheet) {
  OB_Sheet* base = Add(OB_SHEET_BASE, "base");
  OB_Sheet* over1 = Add(OB_SHEET_OVERLAY, "over1");
  OB_Sheet* over2 = Add(OB_SHEET_OVERLAY, "over2");
  OB_Sheet* hot = Add(OB_SHEET_HOTSPOT, "hot");
  ASSERT_TRUE(base && over1 && over2 && hot);
  EXPECT_EQ(base->properties.overlay, 0);
  OB_Sheet** sheets = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListWindowSheets(window_, &sheets, &count), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(sheets[0], base);
  EXPECT_EQ(sheets[1], over1);
  EXPECT_EQ(sheets[2], over2);
  EXPECT_EQ(sheets[3], hot);
  std::free(sheets);
  EXPECT_EQ(base->view, OB_GetFirstView(window_));

  // A second hotspot sheet is refused and not attached.
  const std::string before = DumpWindow(window_);
  OB_SheetProperties props{};
  props.type = OB_SHEET_HOTSPOT;
  props.scale = 1.0f;
  OB_Sheet* second = nullptr;
  EXPECT_EQ(OB_AddSheet(window_, nullptr, &props, &second), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_SECOND_HOTSPOT_SHEET);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(DumpWindow(window_), before);

  // A library sheet belongs to the window without being listed; bad types
  // are refused.
  OB_Sheet* library = OB_NewSheet(nullptr);
  library->properties.type = OB_SHEET_LIBRARY;
  ASSERT_EQ(OB_AttachSheet(window_, library, nullptr), 0);
  EXPECT_EQ(library->window, window_);
  EXPECT_EQ(window_->sheets.count, 4);
  library->properties.type = 5;
  EXPECT_EQ(OB_AttachSheet(window_, library, nullptr), 1);
  library->properties.type = OB_SHEET_LIBRARY;
  OB_DestroySheet(library);
  EXPECT_EQ(window_->sheets.count, 4);

  OB_Sheet* found = nullptr;
  ASSERT_TRUE(OB_FindSheetOfType(&window_->sheets, OB_SHEET_OVERLAY, &found));
  EXPECT_EQ(found, over1);
  OB_DestroySheet(over1);
  ASSERT_EQ(OB_GetSheetCount(window_, &count), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(SheetTest, ZeroScaleIsRefusedBeforeAnythingIsCopied) {
  OB_Sheet* sheet = Add(OB_SHEET_BASE, "base");
  const std::string before = DumpSheet(sheet);
  OB_SheetProperties props{};
  props.type = OB_SHEET_REDLINE;
  props.name = const_cast<char*>("renamed");
  props.scale = 0.0f;
  EXPECT_EQ(OB_PutSheetProperties(sheet, &props, OB_SP_PLACEMENT | OB_SP_NAME | OB_SP_TYPE), 1);
  EXPECT_EQ(DumpSheet(sheet), before);
  props.scale = 3.0f;
  ASSERT_EQ(OB_PutSheetProperties(sheet, &props, OB_SP_PLACEMENT | OB_SP_NAME | OB_SP_TYPE), 0);
  EXPECT_STREQ(sheet->properties.name, "renamed");
  EXPECT_EQ(sheet->properties.type, OB_SHEET_REDLINE);
  EXPECT_FLOAT_EQ(sheet->properties.scale, 3.0f);
}

// A short name lies in the sheet's record and a long one in a block of its
// own; every way of naming a sheet moves between the two without freeing
// the record's place or losing a block (the sanitizers see both).
TEST_F(SheetTest, ShortNamesLieInTheRecordWhicheverWayTheyAreSet) {
  OB_Sheet* sheet = Add(OB_SHEET_BASE, "p1");
  const auto check = [sheet](const char* want) {
    if (!want) {
      EXPECT_EQ(sheet->properties.name, nullptr);
      return;
    }
    ASSERT_NE(sheet->properties.name, nullptr);
    EXPECT_STREQ(sheet->properties.name, want);
    EXPECT_EQ(sheet->properties.name == sheet->nameInPlace,
              std::string(want).size() < sizeof sheet->nameInPlace);
  };
  check("p1");
  const struct {
    const char* how;
    std::function<int(const char*)> set;
  } ways[] = {
      {"set", [sheet](const char* n) { return OB_SetSheetName(sheet, n); }},
      {"put",
       [sheet](const char* n) {
         OB_SheetProperties p{};
         p.name = const_cast<char*>(n);
         return OB_PutSheetProperties(sheet, &p, OB_SP_NAME);
       }},
      {"object name",
       [sheet](const char* n) {
         std::string copy = n ? n : "";
         return OB_SetObjectName(sheet, copy.data());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    for (const char* name : {"a-much-longer-name", "abcdefg", "abcdefgh", "", "x.1", "p1"}) {
      ASSERT_EQ(way.set(name), 0) << name;
      check(name);
    }
  }
  // A name given from the record's own place (a part of the name it has).
  ASSERT_EQ(OB_SetSheetName(sheet, "abc.12"), 0);
  ASSERT_EQ(OB_SetSheetName(sheet, sheet->properties.name + 4), 0);
  check("12");
  ASSERT_EQ(OB_SetSheetName(sheet, nullptr), 0);
  check(nullptr);
  char* copy = nullptr;
  ASSERT_EQ(OB_SetSheetName(sheet, "lib"), 0);
  ASSERT_EQ(OB_GetObjectName(sheet, &copy), 0);
  EXPECT_STREQ(copy, "lib");
  EXPECT_NE(copy, sheet->properties.name);
  std::free(copy);
  // A library sheet is named as it is attached.
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1;
  props.name = const_cast<char*>("a-long-library-sheet-name");
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(OB_AttachLibrarySheet(window_, library, "sym.cgm", "sym"), 0);
  EXPECT_EQ(library->properties.name, library->nameInPlace);
  EXPECT_STREQ(library->properties.name, "sym");
}

TEST_F(SheetTest, PropertiesCopiesAndFlags) {
  OB_Sheet* sheet = Add(OB_SHEET_BASE, "base");
  sheet->flags |= OB_SHEET_TEMPORARY;
  OB_SheetProperties props{};
  props.name = const_cast<char*>("saved");
  props.description = const_cast<char*>("plan");
  ASSERT_EQ(OB_PutSheetProperties(sheet, &props, OB_SP_NAME | OB_SP_DESCRIPTION), 0);
  EXPECT_EQ(sheet->flags & OB_SHEET_TEMPORARY, 0u);
  OB_SheetProperties* copy = nullptr;
  ASSERT_EQ(OB_GetSheetProperties(sheet, &copy, OB_SP_ALL), 0);
  EXPECT_STREQ(copy->description, "plan");
  EXPECT_NE(copy->description, OB_SheetMoreOf(sheet)->description);
  EXPECT_EQ(copy->fileName, nullptr);
  ASSERT_EQ(OB_FreeSheetProperties(copy, OB_SP_ALL), 0);
  ASSERT_EQ(OB_GetSheetProperties(nullptr, &copy, OB_SP_NAME), 0);
  EXPECT_STREQ(copy->name, "default_properties_sheet");
  OB_FreeSheetProperties(copy, OB_SP_ALL);

  int modified = 1;
  ASSERT_EQ(OB_IsSheetModified(sheet, &modified), 0);
  EXPECT_EQ(modified, 0);
  ASSERT_EQ(OB_SetSheetModified(sheet, 1), 0);
  ASSERT_EQ(OB_IsSheetModified(sheet, &modified), 0);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(OB_SetSheetModified(window_, 1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  int type = 0;
  EXPECT_EQ(OB_GetSheetType(reinterpret_cast<OB_Sheet*>(window_), &type), 1);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(OB_GetSheetLoadFlag(sheet), 0);
}

TEST_F(SheetTest, TargetSheet) {
  OB_Sheet* loose = OB_NewSheet(nullptr);
  EXPECT_EQ(OB_SetTargetSheet(loose), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_DestroySheet(loose);
  OB_Sheet* sheet = Add(OB_SHEET_REDLINE, "red");
  ASSERT_EQ(OB_SetTargetSheet(sheet), 0);
  OB_Sheet* target = nullptr;
  ASSERT_EQ(OB_GetTargetSheet(window_, &target), 0);
  EXPECT_EQ(target, sheet);
  window_->state = 0;
  OB_DestroySheet(sheet);
  EXPECT_EQ(window_->targetSheet, nullptr);
  EXPECT_EQ(window_->state & OB_WINDOW_VIEW_CHANGED, OB_WINDOW_VIEW_CHANGED);
}

TEST_F(SheetTest, ExtentIsRecomputedWhenDirtyAndWidenedByBoxes) {
  OB_Sheet* sheet = Add(OB_SHEET_BASE, "base");
  sheet->extent[0] = 5;
  sheet->flags |= OB_SHEET_EXTENT_DIRTY;
  ASSERT_EQ(OB_RecomputeSheetExtent(sheet), 0);
  EXPECT_EQ(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_FLOAT_EQ(sheet->extent[0], -210.0f);

  const float box[4] = {0, 0, 10, 10};
  OB_ExtendSheetExtent(sheet, box);  // no objects: nothing
  EXPECT_FLOAT_EQ(sheet->extent[2], 210.0f);
  sheet->objects.count = 1;  // as if one object were listed
  OB_ExtendSheetExtent(sheet, box);
  EXPECT_FLOAT_EQ(sheet->extent[0], 0.0f);
  EXPECT_FLOAT_EQ(sheet->extent[2], 10.0f);
  sheet->objects.count = 2;
  const float reversed[4] = {20, -5, 15, -8};  // min above max still widens
  OB_ExtendSheetExtent(sheet, reversed);
  EXPECT_FLOAT_EQ(sheet->extent[0], 0.0f);
  EXPECT_FLOAT_EQ(sheet->extent[1], -8.0f);
  EXPECT_FLOAT_EQ(sheet->extent[2], 20.0f);
  EXPECT_FLOAT_EQ(sheet->extent[3], 10.0f);
  sheet->objects.count = 0;

  // Fitting a new window reads the default sheet's extent, recomputed first
  // when it is marked dirty.
  OB_Sheet* def = OB_GetDefaultSheet();
  def->extent[2] = 1000;
  def->flags |= OB_SHEET_EXTENT_DIRTY;
  OB_Window* fitted = OB_NewWindowRecord(1);
  EXPECT_EQ(def->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_FLOAT_EQ(def->extent[2], 210.0f);
  EXPECT_FLOAT_EQ(fitted->properties.viewWidth, 420.0f);
  OB_FreeWindowRecord(fitted);
}

TEST_F(SheetTest, VisibleSheetsUserDataAndExtension) {
  OB_Sheet* a = Add(OB_SHEET_BASE, "a");
  OB_Sheet* b = Add(OB_SHEET_OVERLAY, "b");
  OB_Sheet** sheets = nullptr;
  int count = -1;
  ASSERT_EQ(OB_ListVisibleSheets(window_, &sheets, &count), 0);
  EXPECT_EQ(sheets, nullptr);
  EXPECT_EQ(count, 0);
  b->properties.visibility = 1;
  ASSERT_EQ(OB_ListVisibleSheets(window_, &sheets, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(sheets[0], b);
  std::free(sheets);
  int data = 0;
  ASSERT_EQ(OB_SetSheetUserData(a, &data), 0);
  void* got = nullptr;
  ASSERT_EQ(OB_GetSheetUserData(a, &got), 0);
  EXPECT_EQ(got, &data);
  ASSERT_EQ(OB_SetExtensionSheet(a, b), 0);
  OB_Sheet* ext = nullptr;
  ASSERT_EQ(OB_GetExtensionSheet(a, &ext), 0);
  EXPECT_EQ(ext, b);
  EXPECT_EQ(OB_GetExtensionSheet(reinterpret_cast<OB_Sheet*>(window_), &ext), 1);
  OB_Sheet* owner = nullptr;
  ASSERT_EQ(OB_GetObjectSheet(a, &owner), 0);
  EXPECT_EQ(owner, a);
  EXPECT_EQ(OB_GetObjectSheet(window_, &owner), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

// The hotspot, callout and symbol defaults start as one shared copy: writing
// one sheet's must leave every other sheet's, and the shared copy, as they were.
TEST_F(SheetTest, SymbolDefaultsWrittenOnOneSheetStayItsOwn) {
  OB_Sheet* a = Add(OB_SHEET_BASE, "a");
  OB_Sheet* b = Add(OB_SHEET_OVERLAY, "b");
  OB_SymbolAttributes bundle{};
  bundle.display = 3;
  bundle.propertyName = const_cast<char*>("part");
  ASSERT_EQ(OB_PutSymbolAttributes(a, &bundle, OB_SYMBOL_DISPLAY | OB_SYMBOL_PROPERTY), 0);
  OB_Sheet* c = Add(OB_SHEET_REDLINE, "c");
  struct Case {
    OB_Sheet* sheet;
    int display;
    const char* property;
  };
  for (const Case& k : {Case{a, 3, "part"}, Case{b, 1, nullptr}, Case{c, 1, nullptr}}) {
    OB_SymbolAttributes* got = nullptr;
    ASSERT_EQ(OB_GetSymbolAttributes(k.sheet, &got), 0);
    EXPECT_EQ(got->display, k.display) << k.sheet->properties.name;
    if (k.property)
      EXPECT_STREQ(got->propertyName, k.property);
    else
      EXPECT_EQ(got->propertyName, nullptr) << k.sheet->properties.name;
    OB_FreeSymbolAttributes(got, OB_SYMBOL_ALL, 1);
  }
  // Reading gave b and c nothing of their own.
  EXPECT_EQ(b->extras, nullptr);
  EXPECT_EQ(c->extras, nullptr);
  // Defaults made anew drop a's own copy, property name and all.
  ASSERT_EQ(OB_InitSheetDefaults(a, nullptr), 0);
  EXPECT_EQ(OB_SheetExtrasOf(a)->defaultSymbol.display, 1);
  EXPECT_EQ(OB_SheetExtrasOf(a)->defaultSymbol.propertyName, nullptr);
}

// New sheets hold one block of the initial default bundles. Writing one
// sheet's bundle, or giving it a colour of its own, gives that sheet a block
// of its own and leaves the others' as they were.
TEST_F(SheetTest, DefaultBundlesWrittenOnOneSheetStayItsOwn) {
  const OB_ColorEntry blueSpec{const_cast<char*>("blue"), 0, 0, 255};
  OB_LineAttributes line{};
  line.lineWidth = 7.0f;
  line.color = const_cast<OB_ColorEntry*>(&blueSpec);
  OB_FillAttributes fill{};
  fill.interiorStyle = 4;
  OB_MarkerAttributes marker{};
  marker.markerType = 5;
  OB_TextAttributes text{};
  text.height = 33.0f;
  const int32_t dark[3] = {100, 0, 0};
  struct Case {
    const char* what;
    std::function<int(OB_Sheet*)> write;
    std::function<bool(const OB_SheetDefaults*)> written;
  } cases[] = {
      {"line",
       [&](OB_Sheet* s) { return OB_PutLineAttributes(s, &line, OB_LINE_WIDTH | OB_LINE_COLOR); },
       [](const OB_SheetDefaults* d) {
         return d->line.lineWidth == 7.0f && d->line.color->blue == 255;
       }},
      {"fill", [&](OB_Sheet* s) { return OB_PutFillAttributes(s, &fill, OB_FILL_STYLE); },
       [](const OB_SheetDefaults* d) { return d->fill.interiorStyle == 4; }},
      {"marker", [&](OB_Sheet* s) { return OB_PutMarkerAttributes(s, &marker, OB_MARKER_TYPE); },
       [](const OB_SheetDefaults* d) { return d->marker.markerType == 5; }},
      {"text", [&](OB_Sheet* s) { return OB_PutTextAttributes(s, &text, OB_TEXT_HEIGHT); },
       [](const OB_SheetDefaults* d) { return d->text.height == 33.0f; }},
      {"colour", [&](OB_Sheet* s) { return OB_DefineColor(s, "black", dark); },
       [](const OB_SheetDefaults* d) { return d->text.color->red == 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OB_Sheet* a = Add(OB_SHEET_OVERLAY, "a");
    OB_Sheet* b = Add(OB_SHEET_OVERLAY, "b");
    ASSERT_TRUE(a && b);
    const OB_SheetDefaults* initial = OB_SheetDefaultsOf(b);
    ASSERT_EQ(OB_SheetDefaultsOf(a), initial);
    ASSERT_EQ(c.write(a), 0);
    EXPECT_NE(OB_SheetDefaultsOf(a), initial);
    EXPECT_TRUE(c.written(OB_SheetDefaultsOf(a)));
    EXPECT_FALSE(c.written(OB_SheetDefaultsOf(b)));
    OB_Sheet* later = Add(OB_SHEET_OVERLAY, "later");
    EXPECT_EQ(OB_SheetDefaultsOf(later), OB_SheetDefaultsOf(b));
    // Every colour a's bundles name is an entry of a's table.
    const OB_SheetDefaults* d = OB_SheetDefaultsOf(a);
    for (const OB_ColorEntry* e : {d->line.color, d->fill.color, d->marker.color, d->text.color})
      EXPECT_EQ(e->table, a->colorTable);
    OB_DestroySheet(a);
    EXPECT_FALSE(c.written(OB_SheetDefaultsOf(b)));
    OB_DestroySheet(b);
    OB_DestroySheet(later);
  }
}

// Bundles set with a keeper are shared with the sheet set before when they
// are equal; a write to one of the sheets sharing them is its own.
TEST_F(SheetTest, EqualBundlesSetInARowShareOneBlock) {
  OB_Sheet* a = Add(OB_SHEET_OVERLAY, "a");
  OB_Sheet* b = Add(OB_SHEET_OVERLAY, "b");
  OB_Sheet* c = Add(OB_SHEET_OVERLAY, "c");
  ASSERT_TRUE(a && b && c);
  OB_SheetDefaults values = *OB_SheetDefaultsOf(a);
  values.line.lineWidth = 3.0f;
  OB_SheetDefaults* kept = nullptr;
  ASSERT_EQ(OB_SetSheetDefaults(a, &values, &kept), 0);
  ASSERT_EQ(OB_SetSheetDefaults(b, &values, &kept), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(a), OB_SheetDefaultsOf(b));
  values.line.lineWidth = 4.0f;
  ASSERT_EQ(OB_SetSheetDefaults(c, &values, &kept), 0);
  EXPECT_NE(OB_SheetDefaultsOf(c), OB_SheetDefaultsOf(b));
  EXPECT_EQ(kept, OB_SheetDefaultsOf(c));
  OB_LetGoSheetDefaults(&kept);
  OB_LineAttributes line{};
  line.lineWidth = 9.0f;
  ASSERT_EQ(OB_PutLineAttributes(b, &line, OB_LINE_WIDTH), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(a)->line.lineWidth, 3.0f);
  EXPECT_EQ(OB_SheetDefaultsOf(b)->line.lineWidth, 9.0f);
  EXPECT_EQ(OB_SheetDefaultsOf(c)->line.lineWidth, 4.0f);
  // A pattern is the sheet's own: bundles naming one are never shared.
  OB_PatternValue value{8, 8, nullptr};
  OB_PatternEntry* pattern = nullptr;
  ASSERT_EQ(OB_PatternTableAdd(OB_SheetPatternsToWrite(a), &value, "dots", &pattern), 1);
  values.fill.pattern = pattern;
  ASSERT_EQ(OB_SetSheetDefaults(a, &values, &kept), 0);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(OB_SheetDefaultsOf(a)->fill.pattern, pattern);
}

// Sheets given one file name after another share one copy, which stays as
// long as any of them holds it; a copy of the properties has its own.
TEST_F(SheetTest, SheetsOfOneFileShareItsNameWhileAnyHoldsIt) {
  std::vector<OB_Sheet*> sheets;
  for (const char* name : {"a", "b", "c"}) {
    sheets.push_back(Add(OB_SHEET_OVERLAY, name));
    ASSERT_NE(sheets.back(), nullptr);
    ASSERT_EQ(OB_SetSheetFileName(sheets.back(), "/drawings/plan.cgm"), 0);
  }
  EXPECT_EQ(sheets[0]->properties.fileName, sheets[2]->properties.fileName);
  OB_SheetProperties* copy = nullptr;
  ASSERT_EQ(OB_GetSheetProperties(sheets[1], &copy, OB_SP_ALL), 0);
  EXPECT_NE(copy->fileName, sheets[1]->properties.fileName);
  OB_DestroySheet(sheets[0]);
  OB_SheetProperties other{};
  other.fileName = const_cast<char*>("/drawings/other.cgm");
  ASSERT_EQ(OB_PutSheetProperties(sheets[1], &other, OB_SP_FILE_NAME), 0);
  EXPECT_STREQ(sheets[1]->properties.fileName, "/drawings/other.cgm");
  EXPECT_STREQ(sheets[2]->properties.fileName, "/drawings/plan.cgm");
  EXPECT_STREQ(copy->fileName, "/drawings/plan.cgm");
  OB_FreeSheetProperties(copy, OB_SP_ALL);
  ASSERT_EQ(OB_InitSheetDefaults(sheets[2], &other), 0);
  EXPECT_EQ(sheets[2]->properties.fileName, sheets[1]->properties.fileName);
  ASSERT_EQ(OB_SetSheetFileName(sheets[2], nullptr), 0);
  EXPECT_EQ(sheets[2]->properties.fileName, nullptr);
  EXPECT_STREQ(sheets[1]->properties.fileName, "/drawings/other.cgm");
}

// File and colour names held for a caller, as a drawing's read holds them
// for its later pictures: sheets given the held blocks share them, and the
// blocks stay unchanged while held, whatever their sheets do after.
TEST_F(SheetTest, HeldNamesGivenToNewSheetsStayWhileHeld) {
  EXPECT_EQ(OB_HoldSheetText(nullptr), nullptr);
  OB_LetGoSheetText(nullptr);
  OB_SheetProperties props{};
  props.type = OB_SHEET_OVERLAY;
  props.scale = 1.0f;
  props.name = const_cast<char*>("first");
  props.fileName = const_cast<char*>("/drawings/plan.cgm");
  props.colorName = const_cast<char*>("native");
  OB_Sheet* first = nullptr;
  ASSERT_EQ(OB_AddBareSheet(window_, nullptr, &props, &first), 0);
  char* file = OB_HoldSheetText(first->properties.fileName);
  char* color = OB_HoldSheetText(first->properties.colorName);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(color, nullptr);
  props.fileName = file;
  props.colorName = color;
  const auto addGiven = [&](const char* name) {
    props.name = const_cast<char*>(name);
    OB_Sheet* sheet = nullptr;
    EXPECT_EQ(OB_AddBareSheet(window_, nullptr, &props, &sheet), 0) << name;
    return sheet;
  };
  OB_Sheet* later = addGiven("later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->properties.fileName, file);
  EXPECT_EQ(later->properties.colorName, color);
  // Every sheet holding the blocks takes other names or goes: the held
  // blocks stay as they were, and a sheet given them now (they are no
  // longer the names given last) reads the same texts.
  OB_SheetProperties other{};
  other.fileName = const_cast<char*>("/drawings/other.cgm");
  other.colorName = const_cast<char*>("mono");
  ASSERT_EQ(OB_PutSheetProperties(first, &other, OB_SP_FILE_NAME | OB_SP_COLOR_NAME), 0);
  OB_DestroySheet(later);
  EXPECT_STREQ(file, "/drawings/plan.cgm");
  EXPECT_STREQ(color, "native");
  OB_Sheet* after = addGiven("after");
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after->properties.fileName, "/drawings/plan.cgm");
  EXPECT_STREQ(after->properties.colorName, "native");
  OB_LetGoSheetText(file);
  OB_LetGoSheetText(color);
  EXPECT_STREQ(after->properties.fileName, "/drawings/plan.cgm");
  EXPECT_STREQ(first->properties.fileName, "/drawings/other.cgm");
  EXPECT_STREQ(first->properties.colorName, "mono");
}

// The pictures of a drawing share one copy of their colour name and read
// one empty block of the rarely used parts; what is written on one sheet
// stays its own.
TEST_F(SheetTest, ColourNamesAndRarelyUsedPartsWrittenOnOneSheetStayItsOwn) {
  OB_SheetProperties native{};
  native.colorName = const_cast<char*>("native");
  std::vector<OB_Sheet*> sheets;
  for (const char* name : {"a", "b", "c"}) {
    sheets.push_back(Add(OB_SHEET_OVERLAY, name));
    ASSERT_NE(sheets.back(), nullptr);
    ASSERT_EQ(OB_PutSheetProperties(sheets.back(), &native, OB_SP_COLOR_NAME), 0);
  }
  OB_Sheet* a = sheets[0];
  OB_Sheet* b = sheets[1];
  OB_Sheet* c = sheets[2];
  EXPECT_EQ(a->properties.colorName, c->properties.colorName);
  OB_SheetProperties own{};
  own.colorName = const_cast<char*>("red");
  own.creator = const_cast<char*>("ann");
  own.description = const_cast<char*>("plan");
  own.placeholder = 1;
  ASSERT_EQ(OB_PutSheetProperties(
                a, &own, OB_SP_COLOR_NAME | OB_SP_CREATOR | OB_SP_DESCRIPTION | OB_SP_PLACEHOLDER),
            0);
  OB_GroupProperties group{};
  group.name = const_cast<char*>("pumps");
  OB_Group* made = nullptr;
  ASSERT_EQ(OB_AddGroup(a, &group, &made), 0);
  ASSERT_EQ(OB_SetExtensionSheet(a, c), 0);
  // Null strings written on a sheet without a block of its own make none.
  ASSERT_EQ(OB_PutSheetProperties(b, &native, OB_SP_ALL & ~OB_SP_PLACEMENT), 0);
  ASSERT_EQ(OB_SetExtensionSheet(b, nullptr), 0);
  EXPECT_EQ(b->more, nullptr);
  EXPECT_EQ(c->more, nullptr);
  EXPECT_STREQ(a->properties.colorName, "red");
  EXPECT_STREQ(c->properties.colorName, "native");
  EXPECT_EQ(OB_SheetMoreOf(c)->groups.count, 0);
  EXPECT_EQ(OB_FindGroup(c, "pumps"), nullptr);
  EXPECT_EQ(OB_FindGroup(a, "pumps"), made);
  EXPECT_EQ(OB_SheetMoreOf(c)->creator, nullptr);
  EXPECT_EQ(OB_SheetPlaceholder(a), 1);
  EXPECT_TRUE(OB_IsPlaceholderSheet(a));
  EXPECT_EQ(OB_SheetPlaceholder(c), 0);
  EXPECT_FALSE(OB_IsPlaceholderSheet(c));
  OB_SheetProperties* copy = nullptr;
  ASSERT_EQ(OB_GetSheetProperties(a, &copy, OB_SP_ALL), 0);
  EXPECT_EQ(copy->placeholder, 1);
  EXPECT_STREQ(copy->creator, "ann");
  EXPECT_STREQ(copy->description, "plan");
  EXPECT_STREQ(copy->colorName, "red");
  OB_FreeSheetProperties(copy, OB_SP_ALL);
  // One of the sheets holding the shared copy goes; the other keeps it.
  OB_DestroySheet(b);
  EXPECT_STREQ(c->properties.colorName, "native");
  // Properties made anew drop a's strings; its groups stay.
  ASSERT_EQ(OB_InitSheetDefaults(a, nullptr), 0);
  EXPECT_EQ(OB_SheetMoreOf(a)->creator, nullptr);
  EXPECT_EQ(OB_SheetPlaceholder(a), 0);
  EXPECT_FALSE(OB_IsPlaceholderSheet(a));
  EXPECT_EQ(a->properties.colorName, nullptr);
  EXPECT_EQ(OB_FindGroup(a, "pumps"), made);
}

}  // namespace
