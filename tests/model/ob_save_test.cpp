// The object model's side of saving: the path a sheet save writes to, and
// symbol instances replaced by their objects for metafile version 1.
#include "model/ob_save.h"

#include <gtest/gtest.h>

#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"

namespace {

class SaveTest : public SheetModelTest {
 protected:
  int Count(int kind) {
    int n = 0;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
      n += OB_ObjectOfLink(l)->kind == kind;
    return n;
  }
};

TEST_F(SaveTest, SheetSaveNeedsASheetAndAPath) {
  CGMX_ExportOptions options{};
  options.version = 4;
  EXPECT_EQ(OB_SaveSheet(sheet, nullptr, &options, nullptr, nullptr), 1);  // no file name
  EXPECT_EQ(OB_SaveSheet(nullptr, "/tmp/x.cgm", &options, nullptr, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(
      OB_SaveSheetsComposite(nullptr, &sheet, 0, "/tmp/x.cgm", &options, nullptr, nullptr, nullptr),
      1);
}

// Version 1 knows no symbols: the composed sheet's instances become copies
// of their symbols' objects before it is written; version 4 keeps them.
TEST_F(SaveTest, VersionOneSavesReplaceInstancesByTheirObjects) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_EQ(OB_AttachLibrarySheet(window, library, "parts.cgm", "gear"), 0);
  HV_PolylineObject line{};
  OB_Point points[2] = {{0, 0, 0}, {1, 1, 0}};
  line.geometry.npoints = 2;
  line.geometry.points = points;
  OB_Object* made = nullptr;
  ASSERT_EQ(OB_NewPolyline(library, &line, &made), 0);
  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.xScale = data.yScale = 1;
  data.upVector[1] = data.baseVector[0] = 1;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &made), 0);

  CGMX_ExportOptions options{};
  options.version = 4;
  OB_SaveComposedSheet(sheet, &options, "/tmp/never_written.cgm", nullptr, nullptr);
  EXPECT_EQ(Count(OB_KIND_SYMBOL_INSTANCE), 1);
  options.version = 1;
  OB_SaveComposedSheet(sheet, &options, "/tmp/never_written.cgm", nullptr, nullptr);
  EXPECT_EQ(Count(OB_KIND_SYMBOL_INSTANCE), 0);
  EXPECT_EQ(Count(OB_KIND_POLYLINE), 1);
}

}  // namespace
