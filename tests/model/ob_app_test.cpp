/*
 * Checks the life of the single application record: what creation sets up, what a second creation
 * or a missing application does, and that destruction releases what was built. Tests on AppTest
 * get an application created with 15 and destroyed by the fixture; the AppLifecycle tests start
 * with none and must leave none behind, as the record is global and would reach the next test. The
 * display string lookup at the end is tested without creating an application.
 */
#include "model/ob_app.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"

namespace {

using AppTest = ModelTest;

TEST_F(AppTest, DefaultSheetHasItsTablesAndMarkerColourOfItsLines) {
  OB_Sheet* sheet = OB_GetDefaultSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->properties.type, OB_SHEET_OVERLAY);
  EXPECT_STREQ(sheet->properties.name, "default_properties_sheet");
  EXPECT_EQ(UT_ListCount(&sheet->patternTable->list), OB_BUILTIN_PATTERN_COUNT);
  OB_ColorEntry* black = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "black", &black));
  // Compares pointers, not names: the default bundles must refer to the very entry in the sheet's
  // colour table, not to an equal one.
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->line.color, black);
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->marker.color, black);
  EXPECT_STREQ(OB_SheetDefaultsOf(sheet)->marker.auxColor->name, "white");
  EXPECT_EQ(OB_GetLastError(), 0);
}

// A window is added first so that the dump would change if the second call rebuilt the record.
// That call reports 1 and keeps the same default sheet.
TEST_F(AppTest, SecondCreationLeavesTheFirstIntact) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  const std::string before = DumpModel();
  OB_Sheet* sheet = OB_GetDefaultSheet();
  EXPECT_EQ(OB_CreateApplication(15), 1);
  EXPECT_EQ(OB_GetDefaultSheet(), sheet);
  EXPECT_EQ(DumpModel(), before);
}

TEST_F(AppTest, ModesChooseTheHighlight) {
  EXPECT_EQ(OB_GetApplication()->mode, OB_SELECT_HIGHLIGHT_STYLE);
  // The fixture's application must go first, since creating over a live one is refused and would
  // leave the old mode. The fixture's teardown then destroys the one made here.
  OB_DestroyApplication();
  ASSERT_EQ(OB_CreateApplication(1), 0);
  EXPECT_EQ(OB_GetApplication()->mode, OB_SELECT_HIGHLIGHT_COLOR);
  EXPECT_STREQ(OB_GetApplication()->selectColorName, "yellow");
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_ColorEntry* select = nullptr;
  ASSERT_EQ(OB_GetSelectColor(window, &select), 0);
  EXPECT_EQ(select->red, 255);
  EXPECT_EQ(select->green, 255);
  EXPECT_EQ(select->blue, 0);
  int on = 0;
  ASSERT_EQ(OB_SetSelectHighlight(window, 0), 0);
  ASSERT_EQ(OB_IsSelectHighlight(window, &on), 0);
  EXPECT_EQ(on, 0);
  // The return value only tells success from failure; the state itself comes back through the
  // pointer. A null window gives 1 and sets the last error.
  EXPECT_EQ(OB_IsSelectHighlight(nullptr, &on), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(AppTest, PasteBufferStaysEmpty) {
  EXPECT_EQ(OB_IsPasteBufferEmpty(), 1);
  // Clearing a buffer that is already empty counts as success, even with a null argument. The two
  // paste tables exist all the same.
  EXPECT_EQ(OB_ClearPasteBuffer(nullptr), 0);
  EXPECT_EQ(OB_IsPasteBufferEmpty(), 1);
  EXPECT_NE(OB_GetApplication()->pasteColorTable, nullptr);
  EXPECT_NE(OB_GetApplication()->pastePatternTable, nullptr);
}

TEST(AppLifecycle, DestroyWithoutApplicationDoesNothing) {
  // Stops here if an earlier test left its application alive, as the checks below mean something
  // only without one.
  ASSERT_EQ(OB_GetApplication(), nullptr);
  EXPECT_EQ(OB_DestroyApplication(), 0);
  // The code is handed back to the caller, yet without an application it is not kept, so the next
  // read gives 0.
  EXPECT_EQ(OB_SetLastError(7), 7);
  EXPECT_EQ(OB_GetLastError(), 0);
  OB_Window* window = nullptr;
  EXPECT_EQ(OB_CreateWindow(&window), 1);
  EXPECT_EQ(window, nullptr);
}

// Everything the application, its windows, sheets and bundles own is freed
// exactly once: LeakSanitizer and AddressSanitizer watch these cycles.
TEST(AppLifecycle, CreateDestroyCyclesReleaseEverything) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(OB_CreateApplication(1), 0);
    OB_Window* window = nullptr;
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    // These strings are literals, which must never be freed, so the window has to hold copies of
    // its own. The mask names the two fields that are taken from the record.
    OB_WindowProperties named{};
    named.name = const_cast<char*>("w");
    named.colorName = const_cast<char*>("red");
    ASSERT_EQ(OB_PutWindowProperties(window, &named, OB_WP_NAME | OB_WP_COLOR_NAME), 0);
    OB_View* view = nullptr;
    ASSERT_EQ(OB_AddView(window, "second", &view), 0);
    OB_SheetProperties props{};
    props.name = const_cast<char*>("base");
    props.creator = const_cast<char*>("me");
    props.scale = 1.0f;
    OB_Sheet* base = nullptr;
    ASSERT_EQ(OB_AddSheet(window, view, &props, &base), 0);
    OB_SymbolAttributes symbol{};
    symbol.propertyName = const_cast<char*>("part");
    // The attribute copy functions return 1 on success, unlike the calls around them that return
    // 0.
    ASSERT_EQ(OB_CopySymbolAttributes(&OB_OwnSheetExtras(base)->defaultSymbol, &symbol, OB_SYMBOL_ALL), 1);
    OB_HotspotProperties hotspot{};
    hotspot.name = const_cast<char*>("h");
    hotspot.string5 = const_cast<char*>("s5");
    ASSERT_EQ(OB_CopyHotspotProperties(&OB_OwnSheetExtras(base)->defaultHotspot, &hotspot, OB_HOTSPOT_ALL), 1);
    // Null properties are accepted. This sheet hangs on no window, so it is destroyed by hand,
    // while base is left for the application to release with its window.
    OB_Sheet* loose = OB_NewSheet(nullptr);
    ASSERT_NE(loose, nullptr);
    OB_DestroySheet(loose);
    // One window is destroyed directly and the first is left to OB_DestroyApplication, so both
    // ways of release run in each round.
    OB_Window* second = nullptr;
    ASSERT_EQ(OB_CreateWindow(&second), 0);
    OB_DestroyWindow(second);
    ASSERT_EQ(OB_DestroyApplication(), 0);
    EXPECT_EQ(OB_GetApplication(), nullptr);
  }
}

TEST(AppStrings, DisplayStrings) {
  struct Case {
    int kind, index, result;
    const char* text;
  };
  // A null text marks a lookup that must fail. Indexes may have gaps: for kind 2, index 4 is valid
  // but 3 is not, and for kind 0 the index 10 lies just past the last string tested, 9.
  const Case cases[] = {
      {0, 0, 0, "X, Y coordinates"},
      {0, 5, 0, "Middle middle"},
      {0, 9, 0, "Right bottom"},
      {0, 10, 1, nullptr},
      {1, 1, 0, "geometry"},
      {2, 4, 0, "hotspot"},
      {2, 3, 1, nullptr},
      {3, 1, 0, "down"},
      {4, 13, 0, "NGP"},
      {4, 16, 0, "Bezier"},
      {4, 5, 1, nullptr},
      {4, 12, 1, nullptr},
      {7, 0, 1, nullptr},
      {-1, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a failing lookup must itself store the error text; a string left
    // from the case before cannot pass.
    const char* text = nullptr;
    EXPECT_EQ(OB_GetString(c.kind, c.index, &text), c.result) << c.kind << "," << c.index;
    EXPECT_STREQ(text, c.text ? c.text : "error in OB_GetString") << c.kind << "," << c.index;
  }
  EXPECT_EQ(OB_GetString(0, 0, nullptr), 1);
}

}  // namespace
