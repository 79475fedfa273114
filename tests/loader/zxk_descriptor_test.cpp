// Metafile descriptor elements into the sheet's state (precisions, font
// list through the input font map), descriptor elements refused inside a
// defaults replacement, the structure callbacks put back at the end of a
// picture, and the sheet's load flag after hotspots.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/font_internal.h"
#include "fonts/font_list.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_state.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "tests/loader/zxk_aps_fixture.h"
#include "tests/support/resource_dir.h"
#include "tests/support/temp_file.h"

namespace {

using zxktest::LoadTest;

// Builds a clear-text metafile with one picture. The descriptor part lands before BEGPIC, the body
// part after BEGPICBODY. Both are pasted in as they stand, so each element must bring its own
// closing semicolon.
std::string Metafile(const std::string& descriptor, const std::string& body) {
  return "BEGMF \"t\";\nMFVERSION 1;\n" + descriptor +
         "BEGPIC \"p\";\nVDCEXT 0 0 1000 1000;\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

// The temporary file lives until the load has returned, so its path stays valid for the whole
// read. The result is passed on unchanged: the tests expect 0 for a finished load and 1 for a
// stopped one.
int LoadText(const std::string& text, OB_Sheet* sheet) {
  pwtest::TempFile file("/tmp/zxk_descXXXXXX", text.data(), text.size());
  return zxktest::LoadAll(file.path(), sheet);
}

// Gives a separate sheet for tests that load more than once, so no state carries over from an
// earlier load. The caller destroys it. The cast is there only because the properties take a plain
// char pointer.
OB_Sheet* NewSheet(const char* name) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>(name);
  props.scale = 1.0f;
  return OB_NewSheet(&props);
}

// Copies a null-terminated array of C strings so that it can be compared by value. A null list
// gives an empty vector instead of a crash.
std::vector<std::string> Names(char** list) {
  std::vector<std::string> out;
  for (char** p = list; p && *p; ++p) out.push_back(*p);
  return out;
}

TEST_F(LoadTest, DescriptorValuesStayInTheSheetState) {
  ASSERT_EQ(LoadText(Metafile("INTEGERPREC -128 127;\nREALPREC -1000.0 1000.0 5;\n"
                              "INDEXPREC -32768 32767;\nCOLRPREC 65535;\nCOLRINDEXPREC 255;\n"
                              "CHARCODING EXTD8BIT;\n",
                              "LINE (0,0) (1,1);\n"),
                     sheet_),
            0);
  // A reference into the sheet's own state, so these checks read what the load left behind and not
  // a copy.
  const ZXK_DescriptorValues& d = sheet_->metafileState->descriptor;
  EXPECT_EQ(d.integerPrecision[0], -128);
  EXPECT_EQ(d.integerPrecision[1], 127);
  EXPECT_FLOAT_EQ(d.realPrecision[0], -1000.0f);
  EXPECT_FLOAT_EQ(d.realPrecision[1], 1000.0f);
  EXPECT_EQ(d.realPrecisionDigits, 5);
  EXPECT_EQ(d.indexPrecision[0], -32768);
  EXPECT_EQ(d.indexPrecision[1], 32767);
  EXPECT_EQ(d.colorPrecision, 65535);
  EXPECT_EQ(d.colorIndexPrecision, 255);
  // The keyword EXTD8BIT is kept as the number 3; the binary sheet below ends with 1.
  EXPECT_EQ(d.charCodingAnnouncer, 3);

  // A binary file gives integer precision as a bit count.
  OB_Sheet* binary = NewSheet("binary");
  ASSERT_NE(binary, nullptr);
  // Write returns the path of the file it made, or an empty string when writing failed, hence the
  // check before the load.
  std::string path = apstest::Write("precision", [] { return apstest::Line(0, 0, 1, 1); });
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(zxktest::LoadAll(path, binary), 0);
  const ZXK_DescriptorValues& built = binary->metafileState->descriptor;
  EXPECT_EQ(built.integerPrecision[0], -32767);  // the default without the element
  // The text load above left 65535 in the other sheet; 255 here shows that its colour precision
  // did not leak into this one.
  EXPECT_EQ(built.colorPrecision, 255);
  EXPECT_EQ(built.charCodingAnnouncer, 1);
  OB_DestroySheet(binary);
  std::remove(path.c_str());
}

// Font names pass the input font map; an empty name is numbered by its
// place. Text font indices, inside a defaults replacement too, name them.
TEST_F(LoadTest, FontListNamesPassTheInputMapAndEmptyNamesAreNumbered) {
  // mkdtemp fills in the X characters in place, so the template has to be a writable array and not
  // a literal.
  char dirTemplate[] = "/tmp/zxk_fontmapXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the map
  // file before the load looks for it.
  std::ofstream(dir + "/font_in.map") << "\"Helvetica\" \"Arial\"\n";
  pwtest::UseResourceDir(AP_RESOURCE_FONTS, dir.c_str());
  // Font map tables already in memory are dropped so that the load takes its names from the new
  // directory. They are dropped again after the load, so this map does not reach later tests.
  FONT_FreeMapTables();
  // The result is kept and asserted only after the cleanup. A failing ASSERT leaves the test at
  // once and would otherwise skip restoring the resource directories and removing the temporary
  // one.
  int loaded =
      LoadText(Metafile("FONTLIST 'Helvetica' '' 'Courier';\n"
                        "BEGMFDEFAULTS;\nTEXTFONTINDEX 3;\nENDMFDEFAULTS;\n",
                        "TEXT (0,0) final 'a';\nTEXTFONTINDEX 2;\nTEXT (0,0) final 'b';\n"),
               sheet_);
  FONT_FreeMapTables();
  pwtest::UseDefaultResourceDirs();
  std::filesystem::remove_all(dir);
  ASSERT_EQ(loaded, 0);
  // Helvetica is replaced through the map, the empty name stands second and becomes EmptyName2,
  // and Courier, which the map does not mention, stays as it is.
  EXPECT_EQ(Names(sheet_->metafileState->fontList),
            (std::vector<std::string>{"Arial", "EmptyName2", "Courier"}));
  EXPECT_EQ(sheet_->metafileState->fontCount, 3);
  void** objects = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListObjects(sheet_, &objects, &count), 0);
  ASSERT_EQ(count, 2);
  std::vector<std::string> fonts;
  for (int i = 0; i < count; ++i) {
    auto* text = static_cast<HV_TextObject*>(OB_KindRecord(static_cast<OB_Object*>(objects[i])));
    // A missing record or font name becomes an empty string, so it shows up as a mismatch in the
    // comparison below instead of a null read.
    fonts.push_back(text && text->attributes.fontName ? text->attributes.fontName : "");
  }
  // Only the array belongs to the caller; the objects stay with the sheet.
  std::free(objects);
  // Font indices count from 1. The first text uses index 3 from the defaults replacement, Courier;
  // the second follows TEXTFONTINDEX 2 in the body and gets EmptyName2.
  EXPECT_EQ(fonts, (std::vector<std::string>{"Courier", "EmptyName2"}));
}

// Inside a defaults replacement descriptor elements stop the load; the
// symbol library list is accepted there without effect.
TEST_F(LoadTest, DescriptorElementsInsideDefaultsStopTheLoad) {
  struct Case {
    const char* element;
    // What the load returns with this element inside the defaults: 1 when it stops, 0 when it goes
    // on.
    int result;
  } cases[] = {
      {"VDCTYPE real;", 1},
      {"INTEGERPREC -128 127;", 1},
      {"REALPREC -1000.0 1000.0 5;", 1},
      {"INDEXPREC -128 127;", 1},
      {"COLRPREC 255;", 1},
      {"COLRINDEXPREC 255;", 1},
      {"MAXCOLRINDEX 63;", 1},
      {"CHARCODING BASIC8BIT;", 1},
      {"COLRVALUEEXT 0 0 0 255 255 255;", 1},
      {"FONTLIST 'Helvetica';", 1},
      {"CHARSETLIST STD94 'B';", 1},
      {"SYMBOLLIBLIST 'parts';", 0},
      {"LINECOLR 2;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    OB_Sheet* sheet = NewSheet("case");
    ASSERT_NE(sheet, nullptr);
    std::string descriptor = std::string("BEGMFDEFAULTS;\n") + c.element + "\nENDMFDEFAULTS;\n";
    // A non-fatal check, so that the reader is closed and the sheet destroyed even when a case
    // fails.
    EXPECT_EQ(LoadText(Metafile(descriptor, "LINE (0,0) (1,1);\n"), sheet), c.result);
    if (c.result == 0) {
      // For the symbol library list this is the proof of "without effect": the element is read,
      // yet no list is stored. The one object is the line in the picture body, so the load did
      // reach the picture.
      EXPECT_EQ(sheet->metafileState->symbolLibraryList, nullptr);
      EXPECT_EQ(sheet->objects.count, 1);
    }
    // The reader is closed before the sheet it loaded into goes away and before the next case
    // opens its own metafile.
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
  }
}

// A structure left open when its picture ends has its callbacks put back.
TEST_F(LoadTest, EndOfPictureRestoresTheStructureCallbacks) {
  const struct {
    const char* label;
    // Neither body calls End, so ENDPIC arrives with the structure still open. The second does not
    // even reach its body.
    std::function<bool()> body;
  } cases[] = {
      {"group structure without end",
       [] { return apstest::Begin("g", "layer") && apstest::Body() && apstest::Line(0, 0, 1, 1); }},
      {"hotspot without body", [] { return apstest::Begin("h", "Hotspot"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = apstest::Write("endpic", c.body);
    ASSERT_FALSE(path.empty());
    OB_Sheet* sheet = NewSheet("case");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(zxktest::LoadAll(path, sheet), 0);
    // The reader's callbacks outlive a single load, so a handler left over from an open structure
    // would be applied to the next picture.
    const ZXK_StructureReader* reader = ZXK_GetStructureReader();
    EXPECT_EQ(reader->attribute, &ZXK_StructureAttribute);
    EXPECT_EQ(reader->body, nullptr);
    EXPECT_EQ(reader->end, &ZXK_EndStructure);
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
    std::remove(path.c_str());
  }
}

// Objects made outside any group after a hotspot began set the sheet's
// load flag; those before it, and those inside the hotspot, do not. The
// hotspot's body joins its group even when the hotspot is named "none".
TEST_F(LoadTest, UngroupedObjectsAfterAHotspotSetTheLoadFlag) {
  using apstest::Begin;
  using apstest::Body;
  using apstest::End;
  using apstest::Line;
  const struct {
    const char* label;
    std::function<bool()> body;
    // The load flag expected on the sheet, followed by the number of objects expected in the first
    // group, the hotspot's.
    int flag;
    int grouped;
  } cases[] = {
      {"line after the hotspot",
       [] {
         return Begin("h", "Hotspot") && Body() && Line(0, 0, 1, 1) && End() && Line(0, 0, 2, 2);
       },
       1, 1},
      {"line before the hotspot",
       [] {
         return Line(0, 0, 2, 2) && Begin("h", "Hotspot") && Body() && Line(0, 0, 1, 1) && End();
       },
       0, 1},
      {"hotspot named none",
       [] { return Begin("none", "Hotspot") && Body() && Line(0, 0, 1, 1) && End(); }, 0, 1},
      {"grouped line after the hotspot",
       [] {
         // The hotspot's body is empty and the line belongs to the layer group, so the hotspot
         // holds 0 objects. The flag stays 0 because the line, though made later, has a group.
         return Begin("h", "Hotspot") && Body() && End() && Begin("g", "layer") && Body() &&
                Line(0, 0, 1, 1) && End();
       },
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = apstest::Write("loadflag", c.body);
    ASSERT_FALSE(path.empty());
    OB_Sheet* sheet = NewSheet("case");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(zxktest::LoadAll(path, sheet), 0);
    EXPECT_EQ(OB_GetSheetLoadFlag(sheet), c.flag);
    OB_Group** groups = nullptr;
    int count = 0;
    ASSERT_EQ(OB_ListGroups(sheet, &groups, &count), 0);
    ASSERT_GE(count, 1);
    OB_Object** members = nullptr;
    int inHotspot = 0;
    // The first group is the hotspot's, since in each case the hotspot is the first structure
    // begun.
    ASSERT_EQ(OB_ListGroupObjects(groups[0], &members, &inHotspot), 0);
    EXPECT_EQ(inHotspot, c.grouped);
    std::free(members);
    std::free(groups);
    OB_DestroySheet(sheet);
    std::remove(path.c_str());
  }
}

}  // namespace

namespace {

// Writes one symbol at an integer position. The result is true on success, so calls can be chained
// with && and the chain ends at the first failed write.
bool Symbol(int32_t x, int32_t y) {
  CGM_Point point{};
  point.x.i = x, point.y.i = y;
  RTI_Symbol symbol{1, 1, 0, &point};
  return CGMW_WriteSymbol(CGM_E_SYMBOL, &symbol) == 0;
}

// Symbols in a Decoration structure mark the ends of the line made before
// them; those in an HV_SymbolStringIndirect structure are bound to its
// property.
TEST_F(LoadTest, DecorationsMarkLineEndsAndIndirectSymbolsBindToTheProperty) {
  using apstest::Attr;
  using apstest::Begin;
  using apstest::Body;
  using apstest::End;
  using apstest::Line;
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  window->properties.name = strdup("main_app_window");
  OB_Sheet* library = NewSheet("gear");
  library->properties.type = OB_SHEET_LIBRARY;
  // The library sheet is attached before the load under the name the metafile's symbol library
  // list gives, "gear", so that the symbols can be resolved to it.
  ASSERT_EQ(OB_AttachLibrarySheet(window, library, "parts.cgm", "gear"), 0);
  std::string path = cvttest::TempPath("decoration");
  auto decorate = [](const char* id, int32_t x, int32_t y) {
    return Begin(id, "Decoration") && Body() && Symbol(x, y) && End();
  };
  ASSERT_TRUE(cvttest::WriteMetafile(
      path, cvttest::BINARY, 0,
      [&] {
        // d1 sits on the last point of the first line and d2 on its first point, so that line is
        // marked at both ends. d3 sits on the first point of the second line only.
        return Line(0, 0, 10, 0) && decorate("d1", 10, 0) && decorate("d2", 0, 0) &&
               Line(0, 5, 10, 5) && decorate("d3", 0, 5) && Begin("v", "HV_SymbolStringIndirect") &&
               Attr("PropertyName", {apstest::Sf({"part"})}) && Body() && Symbol(3, 3) && End();
      },
      [] {
        char name[] = "gear";
        // The length 4 counts the letters of "gear" without the closing null.
        CGM_Span span{4, name};
        RTI_StringList list{1, &span};
        return CGMW_WriteStringList(CGM_E_SYMBOLLIBLIST, &list) == 0;
      }));
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  std::remove(path.c_str());
  void** objects = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListObjects(sheet_, &objects, &count), 0);
  std::vector<OB_Object*> list(reinterpret_cast<OB_Object**>(objects),
                               reinterpret_cast<OB_Object**>(objects) + count);
  std::free(objects);
  ASSERT_EQ(list.size(), 3u);  // two lines and one instance
  auto* both = static_cast<HV_PolylineObject*>(OB_KindRecord(list[0]));
  auto* begin = static_cast<HV_PolylineObject*>(OB_KindRecord(list[1]));
  // The ends are bits: a symbol at the first point gives 1, as on the second line, and one at the
  // last point adds 2, so both together make 3.
  EXPECT_EQ(both->line.endSymbolEnds, 3);
  EXPECT_EQ(both->line.endSymbol, library);
  EXPECT_EQ(begin->line.endSymbolEnds, 1);
  ASSERT_EQ(list[2]->kind, OB_KIND_SYMBOL_INSTANCE);
  auto* bound = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(list[2]));
  EXPECT_STREQ(bound->display.propertyName, "part");
  EXPECT_EQ(bound->display.display2, 1);
}

}  // namespace
