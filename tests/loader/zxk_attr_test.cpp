// Colour tables, pattern tables, bundles and the modal attributes of the
// picture descriptor and control elements, each from a crafted clear-text
// metafile read through the reader into a sheet.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "loader/ob_load.h"
#include "loader/zxk_bundles.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_drawstate.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "raster/img_colormap.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using zxktest::LoadTest;

// A one-picture metafile: metafile descriptor, picture descriptor (VDC
// extent included when wanted) and body.
std::string Metafile(const std::string& descriptor, const std::string& picture,
                     const std::string& body) {
  return "BEGMF \"t\";\nMFVERSION 1;\nVDCTYPE integer;\n" + descriptor + "BEGPIC \"p\";\n" +
         picture + "BEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

const std::string kExtent = "VDCEXT 0 0 1000 1000;\n";

using zxktest::Objects;

std::vector<int> RGB(const OB_ColorEntry* entry) {
  if (!entry) return {};
  return {entry->red, entry->green, entry->blue};
}

HV_PolylineObject* Polyline(OB_Object* object) {
  HV_PolylineObject* line = nullptr;
  return object && OB_GetPolylineData(object, &line) == 0 ? line : nullptr;
}

struct Case {
  const char* name;
  std::string descriptor;
  std::string picture;
  std::string body;
  std::function<void(OB_Sheet*, const std::vector<OB_Object*>&)> check;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"indices beyond the table wrap into 1..n-1; negative ones keep the colour", "", kExtent,
       "COLRTABLE 45 10 20 30;\nLINECOLR 300;\nLINE (0,0) (1,1);\nLINECOLR 255;\n"
       "LINE (0,0) (1,2);\nLINECOLR -1;\nLINE (0,0) (1,3);\n",
       [](OB_Sheet*, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 3u);
         EXPECT_EQ(RGB(Polyline(objects[0])->line.color), (std::vector<int>{10, 20, 30}));
         // 255 is its own slot: the built-in cycle gives green there.
         EXPECT_EQ(RGB(Polyline(objects[1])->line.color), (std::vector<int>{0, 255, 0}));
         EXPECT_EQ(RGB(Polyline(objects[2])->line.color), (std::vector<int>{0, 255, 0}));
       }},
      {"a colour table reaching past the end is cut and the load goes on", "", kExtent,
       "COLRTABLE 250 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 7 7 7 8 8 8 9 9 9 10 10 10;\n"
       "LINECOLR 255;\nLINE (0,0) (1,1);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         EXPECT_EQ(RGB(Polyline(objects[0])->line.color), (std::vector<int>{6, 6, 6}));
         EXPECT_EQ(sheet->metafileState->colorCount, 256);
       }},
      {"the colour value extent maps direct and indexed colours by the red range",
       "COLRVALUEEXT 100 100 100 200 200 200;\n", "COLRMODE DIRECT;\n" + kExtent,
       "LINECOLR 150 100 200;\nLINE (0,0) (1,1);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         EXPECT_EQ(RGB(Polyline(objects[0])->line.color), (std::vector<int>{127, 0, 255}));
         EXPECT_FLOAT_EQ(sheet->metafileState->colorOffset, 100.0f);
         EXPECT_FLOAT_EQ(sheet->metafileState->colorScale, 2.55f);
       }},
      {"pattern tables of one index get numbered names; the index takes the last", "", kExtent,
       "PATTABLE 3 2 2 255 1 0 0 1;\nPATTABLE 3 2 2 255 0 1 1 0;\n"
       "PATTABLE 3 2 2 255 0 2 2 0;\nINTSTYLE PAT;\n"
       "PATINDEX 3;\nPOLYGON (0,0) (10,0) (10,10);\nPATINDEX 9;\nPOLYGON (0,0) (10,0) (10,10);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 2u);
         OB_PatternEntry* first = nullptr;
         OB_PatternEntry* second = nullptr;
         EXPECT_TRUE(OB_PatternTableFind(sheet->patternTable, "3.0.FillPattern", &first));
         OB_PatternEntry* third = nullptr;
         EXPECT_TRUE(OB_PatternTableFind(sheet->patternTable, "3.1.FillPattern", &second));
         EXPECT_TRUE(OB_PatternTableFind(sheet->patternTable, "3.2.FillPattern", &third));
         EXPECT_NE(first, second);
         HV_PolylineObject* filled = Polyline(objects[0]);
         EXPECT_EQ(filled->fill.interiorStyle, 3);
         EXPECT_EQ(filled->fill.pattern, third);
         // An index without a pattern falls back to a hollow fill with its edge.
         HV_PolylineObject* missing = Polyline(objects[1]);
         EXPECT_EQ(missing->fill.interiorStyle, 0);
         EXPECT_EQ(missing->fill.pattern, nullptr);
         EXPECT_EQ(missing->fill.edgeVisibility, 1);
       }},
      {"a shaded pattern index fills solid with the shaded fill colour", "", kExtent,
       "ESCAPE 500 \"7:50\";\nCOLRTABLE 9 51 51 51;\nINTSTYLE PAT;\nPATINDEX 7;\n"
       "FILLCOLR 2;\nPOLYGON (0,0) (10,0) (10,10);\nFILLCOLR 9;\nPOLYGON (0,0) (10,0) (10,10);\n",
       [](OB_Sheet*, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 2u);
         EXPECT_EQ(Polyline(objects[0])->fill.interiorStyle, 2);
         EXPECT_EQ(RGB(Polyline(objects[0])->fill.color), (std::vector<int>{255, 127, 127}));
         // Grey of value 0.2 lightens to 0.6.
         EXPECT_EQ(RGB(Polyline(objects[1])->fill.color), (std::vector<int>{153, 153, 153}));
       }},
      {"the background colour becomes entry 0; a solid fill in it is style 7", "",
       "BACKCOLR 0 0 255;\n" + kExtent,
       "INTSTYLE SOLID;\nFILLCOLR 4;\nPOLYGON (0,0) (10,0) (10,10);\nLINECOLR 0;\n"
       "LINE (0,0) (1,1);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 2u);
         EXPECT_EQ(Polyline(objects[0])->fill.interiorStyle, 7);
         EXPECT_EQ(RGB(Polyline(objects[1])->line.color), (std::vector<int>{0, 0, 255}));
         EXPECT_TRUE(sheet->metafileState->given & ZXK_GIVEN_BACKGROUND);
       }},
      {"auxiliary colour and transparency reach every bundle", "", kExtent,
       "AUXCOLR 2;\nTRANSPARENCY OFF;\nLINE (0,0) (1,1);\nMARKER (1,1);\n",
       [](OB_Sheet*, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 2u);
         EXPECT_EQ(RGB(Polyline(objects[0])->line.auxColor), (std::vector<int>{255, 0, 0}));
         EXPECT_EQ(RGB(Polyline(objects[0])->fill.auxColor), (std::vector<int>{255, 0, 0}));
         EXPECT_EQ(Polyline(objects[0])->line.transparency, 0);
         HV_PolymarkerObject* marker = nullptr;
         ASSERT_EQ(OB_GetPolymarkerData(objects[1], &marker), 0);
         EXPECT_EQ(RGB(marker->marker.auxColor), (std::vector<int>{255, 0, 0}));
         EXPECT_EQ(marker->marker.transparency, 0);
       }},
      {"direct colours without an auxiliary colour take entry 0", "",
       "COLRMODE DIRECT;\n" + kExtent, "LINE (0,0) (1,1);\n",
       [](OB_Sheet*, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         EXPECT_EQ(RGB(Polyline(objects[0])->line.auxColor), (std::vector<int>{255, 255, 255}));
       }},
      {"without VDC extent integer VDC sizes what the picture did not give", "",
       "LINEWIDTHMODE ABS;\nMARKERSIZEMODE ABS;\n", "LINE (0,0) (1,1);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         const ZXK_MetafileState* state = sheet->metafileState;
         EXPECT_FLOAT_EQ(state->clipRect[2], 32767.0f);
         EXPECT_FLOAT_EQ(state->clipRect[3], 32767.0f);
         EXPECT_FLOAT_EQ(state->text.height, 327.67f);
         EXPECT_FLOAT_EQ(Polyline(objects[0])->line.lineWidth, 32.767f);
         EXPECT_EQ(Polyline(objects[0])->line.widthMode, 0);
         EXPECT_FLOAT_EQ(state->marker.markerSize, 32.767f);
         EXPECT_FLOAT_EQ(state->edge.lineWidth, 1.0f);  // edge width mode stays scaled
         float box[4] = {-1, -1, -1, -1};
         EXPECT_EQ(OB_GetSheetClipRectangle(sheet, box), 0);
         EXPECT_EQ(box[0], -1.0f);
       }},
      {"a given clip rectangle, pattern size and reference point, with a reversed extent", "",
       "VDCEXT 0 1000 1000 0;\nEDGEWIDTHMODE ABS;\n",
       "CLIPRECT 10 20 300 400;\nPATSIZE 0 2 3 0;\nFILLREFPT 5 6;\nEDGEWIDTH 0;\n"
       "POLYGON (0,0) (10,0) (10,10);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         float box[4] = {};
         ASSERT_EQ(OB_GetSheetClipRectangle(sheet, box), 1);
         EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{10, -20, 300, -400}));
         HV_PolylineObject* polygon = Polyline(objects[0]);
         EXPECT_FLOAT_EQ(polygon->fill.patternSize1[1], -2.0f);
         EXPECT_FLOAT_EQ(polygon->fill.patternSize2[0], 3.0f);
         EXPECT_FLOAT_EQ(polygon->fill.referencePoint[1], -6.0f);
         // An absolute width of 0 stays 0; only scaled widths of 0 become 1.
         EXPECT_FLOAT_EQ(polygon->line.lineWidth, 0.0f);
         EXPECT_EQ(std::vector<float>(sheet->metafileState->vdcExtent,
                                      sheet->metafileState->vdcExtent + 4),
                   (std::vector<float>{0, -1000, 1000, 0}));
       }},
      {"metric scaling with factor 0 keeps factor 1; text values out of range fall back", "",
       "SCALEMODE METRIC 0;\n" + kExtent,
       "CHAREXPAN 20;\nCHARSPACE -3;\nTEXTPATH DOWN;\nCHARHEIGHT 40;\nTRANSPCELLCOLR ON 3;\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>&) {
         const ZXK_MetafileState* state = sheet->metafileState;
         EXPECT_EQ(state->metricScale, 1.0);
         EXPECT_FLOAT_EQ(state->text.expansion, 1.0f);
         EXPECT_FLOAT_EQ(state->text.spacing, 0.0f);
         EXPECT_EQ(state->text.path, 2);
         EXPECT_FLOAT_EQ(state->text.height, 40.0f);
         EXPECT_EQ(state->transparentCellIndicator, 1);
         EXPECT_EQ(RGB(state->transparentCellColor), (std::vector<int>{0, 255, 0}));
         // The picture's closing state becomes the sheet's default text.
         EXPECT_FLOAT_EQ(OB_SheetDefaultsOf(sheet)->text.height, 40.0f);
         EXPECT_EQ(OB_SheetDefaultsOf(sheet)->text.path, 2);
         EXPECT_NE(OB_SheetDefaultsOf(sheet)->text.font, nullptr);
       }},
      {"the text-encoding escape sets the default sheet's encoding and font", "", kExtent,
       "ESCAPE -2000 \"unicode:Arial Unicode\";\n",
       [](OB_Sheet*, const std::vector<OB_Object*>&) {
         EXPECT_EQ(OB_GetUnicodeTextMode(), 1);
         EXPECT_STREQ(OB_GetTextEncodingFont(), "Arial Unicode");
       }},
      {"the escape ascii alone clears the encoding font", "", kExtent,
       "ESCAPE -2000 \"unicode:Arial Unicode\";\nESCAPE -2000 \"ascii\";\n",
       [](OB_Sheet*, const std::vector<OB_Object*>&) {
         EXPECT_EQ(OB_GetUnicodeTextMode(), 0);
         EXPECT_STREQ(OB_GetTextEncodingFont(), "");
       }},
      {"polymarkers of scaled size get extents sized by the sheet extent", "", kExtent,
       "MARKERTYPE 3;\nMARKERSIZE 2;\nMARKER (500,500);\n",
       [](OB_Sheet* sheet, const std::vector<OB_Object*>& objects) {
         ASSERT_EQ(objects.size(), 1u);
         HV_PolymarkerObject* marker = nullptr;
         ASSERT_EQ(OB_GetPolymarkerData(objects[0], &marker), 0);
         EXPECT_FLOAT_EQ(marker->extent[2] - marker->extent[0], 20.0f);  // 1% of 1000 per unit
         EXPECT_LE(sheet->extent[0], marker->extent[0]);
       }},
  };
  return cases;
}

TEST_F(LoadTest, ElementsChangeColoursPatternsBundlesAndModes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string text = Metafile(c.descriptor, c.picture, c.body);
    pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
    OB_Sheet* sheet = zxktest::NewSheet("case");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(zxktest::LoadAll(file.path(), sheet), 0);
    c.check(sheet, Objects(sheet));
    OB_DestroySheet(sheet);
  }
}

// A direct colour takes the table's first entry of that colour, also after
// entries were added, recoloured or renamed since the last one was asked
// for; only a colour the table lacks adds an entry.
TEST_F(LoadTest, DirectColoursFindTheTablesEntryAsItChanges) {
  UT_Dict* table = OB_SheetColorsToWrite(sheet_);
  auto resolve = [this](int r, int g, int b) {
    CGM_Colour colour{};
    colour.mode = 1;
    colour.red = r, colour.green = g, colour.blue = b;
    OB_ColorEntry* entry = nullptr;
    EXPECT_EQ(ZXK_ResolveColor(sheet_, &entry, &colour), 1);
    return entry;
  };
  auto named = [table](const char* name) {
    OB_ColorEntry* entry = nullptr;
    OB_ColorTableFind(table, name, &entry);
    return entry;
  };
  auto count = [table] {
    int n = 0;
    std::free(OB_ColorTableList(table, &n));
    return n;
  };
  ASSERT_NE(named("black"), nullptr);
  EXPECT_EQ(resolve(0, 0, 0), named("black"));
  const int before = count();
  // Recoloured after the table was last asked.
  ASSERT_TRUE(OB_ColorTableSetRGB(table, "red", 1, 2, 3));
  EXPECT_EQ(resolve(1, 2, 3), named("red"));
  // Added since: the earlier of two new entries, though the later was the
  // last one touched.
  ASSERT_TRUE(OB_ColorTableAdd(table, 9, 9, 9, "slate", nullptr));
  ASSERT_TRUE(OB_ColorTableAdd(table, 8, 8, 8, "lead", nullptr));
  EXPECT_EQ(resolve(9, 9, 9), named("slate"));
  // A second entry of a colour is not taken over the first.
  ASSERT_TRUE(OB_ColorTableAdd(table, 0, 0, 0, "ink", nullptr));
  EXPECT_EQ(resolve(8, 8, 8), named("lead"));
  EXPECT_EQ(resolve(0, 0, 0), named("black"));
  EXPECT_EQ(count(), before + 3);
  // Renamed: the same entry under its new name.
  OB_ColorEntry* slate = named("slate");
  const char* slot = slate->name;
  ASSERT_TRUE(OB_ColorTableRename(table, &slot, "granite"));
  EXPECT_EQ(named("slate"), nullptr);
  EXPECT_EQ(named("granite"), slate);
  EXPECT_EQ(resolve(9, 9, 9), slate);
  // A new colour is added once under its generated name.
  OB_ColorEntry* fresh = resolve(4, 5, 6);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->name, "R4G5B6");
  EXPECT_EQ(resolve(4, 5, 6), fresh);
  EXPECT_EQ(count(), before + 4);
  // The colour just answered, recoloured before it is asked again: the
  // entry of the colour now, not the one that had it.
  const char* freshName = fresh->name;
  ASSERT_TRUE(OB_ColorTableRename(table, &freshName, "teal"));
  ASSERT_TRUE(OB_ColorTableSetRGB(table, "teal", 7, 7, 7));
  OB_ColorEntry* again = resolve(4, 5, 6);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, fresh);
  EXPECT_EQ(again->red, 4);
  EXPECT_EQ(resolve(7, 7, 7), fresh);
  EXPECT_EQ(count(), before + 5);
  // Recoloured and still under the name of its old colour: the old colour
  // gets an entry of its own all the same.
  OB_ColorEntry* grey = resolve(3, 3, 3);
  ASSERT_NE(grey, nullptr);
  ASSERT_TRUE(OB_ColorTableSetRGB(table, "R3G3B3", 6, 6, 6));
  OB_ColorEntry* grey2 = resolve(3, 3, 3);
  ASSERT_NE(grey2, nullptr);
  EXPECT_NE(grey2, grey);
  EXPECT_EQ(grey2->red, 3);
  EXPECT_STREQ(grey2->name, "R3G3B3_2");
}

TEST_F(LoadTest, ApplicationDataSelectsTheGroupOfObjects) {
  OB_GroupProperties props{};
  props.name = const_cast<char*>("wheel");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet_, &props, &group), 0);
  std::string text = Metafile("", kExtent,
                              "APPLDATA 3285 \"wheel\";\nLINE (0,0) (1,1);\n"
                              "APPLDATA 3285 \"nothing\";\nLINE (0,0) (1,2);\n"
                              "APPLDATA 3285 \"none\";\nLINE (0,0) (1,3);\n");
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  ASSERT_EQ(zxktest::LoadAll(file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(Polyline(objects[0])->group, group);
  EXPECT_EQ(Polyline(objects[1])->group, group);  // an unknown name changes nothing
  EXPECT_EQ(Polyline(objects[2])->group, nullptr);
}

TEST_F(LoadTest, LaterPicturesStartFromTheDefaultsAndKeepTheCharacterSets) {
  std::string text =
      "BEGMF \"t\";\nMFVERSION 1;\nCHARSETLIST STD94 \"Symbol RH\" STD96 \"4/1\";\n"
      "BEGMFDEFAULTS;\nLINETYPE 3;\nENDMFDEFAULTS;\n"
      "BEGPIC \"one\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\nLINETYPE 4;\nLINE (0,0) (1,1);\n"
      "COLRTABLE 5 1 2 3;\nPATTABLE 3 2 2 255 1 0 0 1;\nENDPIC;\n"
      "BEGPIC \"two\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\nLINECOLR 5;\nLINE (0,0) (1,1);\n"
      "INTSTYLE PAT;\nPATINDEX 3;\nPOLYGON (0,0) (10,0) (10,10);\nENDPIC;\nENDMF;\n";
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  char* description = nullptr;
  int wide = 0;
  ASSERT_EQ(ZXK_OpenCgm(file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
  std::free(description);
  int kind = 5;
  char name[256] = "";
  ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0);
  EXPECT_EQ(kind, 1);
  OB_SheetProperties props{};
  props.name = const_cast<char*>("second");
  props.scale = 1.0f;
  OB_Sheet* second = OB_NewSheet(&props);
  ASSERT_NE(second, nullptr);
  kind = 5;
  ASSERT_EQ(ZXK_ReadPicture(second, nullptr, nullptr, nullptr, &kind, name), 0);
  EXPECT_EQ(kind, 5);
  auto first = Objects(sheet_);
  auto later = Objects(second);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(Polyline(first[0])->line.lineType, 4);
  EXPECT_EQ(Polyline(later[0])->line.lineType, 3);
  // The first picture's colour table does not carry over: entry 5 is the
  // built-in cyan again.
  EXPECT_EQ(RGB(Polyline(later[0])->line.color), (std::vector<int>{0, 255, 255}));
  // Colours and patterns of the second sheet are entries of its own tables.
  HV_PolylineObject* polygon = Polyline(later[1]);
  OB_ColorEntry* own = nullptr;
  ASSERT_NE(polygon->line.color, nullptr);
  ASSERT_TRUE(OB_ColorTableFindRGB(second->colorTable, polygon->line.color->red,
                                   polygon->line.color->green, polygon->line.color->blue, &own));
  EXPECT_EQ(polygon->line.color, own);
  ASSERT_NE(polygon->fill.pattern, nullptr);
  OB_PatternEntry* pattern = nullptr;
  ASSERT_TRUE(OB_PatternTableFind(second->patternTable, "3.0.FillPattern", &pattern));
  EXPECT_EQ(polygon->fill.pattern, pattern);
  const ZXK_CharsetList& sets = second->metafileState->charsets;
  ASSERT_EQ(sets.count, 2);
  EXPECT_STREQ(sets.designations[0].data, "A");
  EXPECT_TRUE(second->metafileState->given & ZXK_GIVEN_CHARSET_LIST);
  OB_DestroySheet(second);
}

// Later pictures read one by one into new sheets: sheets that start from
// the same bundles end in one block, whichever block they started in, and a
// sheet given other bundles before its picture ends as it does when read
// alone, also after pictures taken as the one before.
TEST_F(LoadTest, LaterSheetsEndFromTheBundlesTheyStartWith) {
  std::string picture =
      "BEGPIC \"p\";\nVDCEXT 0 0 3000 3000;\nBEGPICBODY;\nRECT (0,0) (6,6);\nENDPIC;\n";
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\n";
  for (int i = 0; i < 6; ++i) text += picture;
  text += "ENDMF;\n";
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  // The bundles a sheet ends in, read alone, with the edges of the viewer's
  // own objects turned the other way (a picture that chooses none leaves
  // them to the sheet's bundles).
  OB_Sheet* alone = zxktest::NewSheet("alone");
  ASSERT_NE(alone, nullptr);
  const int16_t edged = OB_SheetDefaultsOf(alone)->fill.edgeVisibility ? 0 : 1;
  ASSERT_NE(OB_OwnSheetDefaults(alone), nullptr);
  OB_OwnSheetDefaults(alone)->fill.edgeVisibility = edged;
  const auto openAndRead = [&file](OB_Sheet* sheet) {
    char* description = nullptr;
    int wideVdc = 0;
    const int opened = ZXK_OpenCgm(file.path(), sheet, nullptr, nullptr, &description, &wideVdc);
    std::free(description);
    return opened == 0 && ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
  };
  ASSERT_TRUE(openAndRead(alone));
  ZXK_CloseCgm();

  // The third later sheet starts from a block of its own with the usual
  // bundles, the fourth with the edges turned.
  ASSERT_TRUE(openAndRead(sheet_));
  std::vector<OB_Sheet*> sheets;
  for (int i = 1; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Bare, as the sheets made for later pictures are: without a state.
    OB_Sheet* sheet = zxktest::NewSheet("later");
    ASSERT_NE(sheet, nullptr);
    sheets.push_back(sheet);
    ZXK_DropMetafileState(sheet);
    if (i == 3 || i == 4) {
      ASSERT_NE(OB_OwnSheetDefaults(sheet), nullptr);
    }
    if (i == 4) OB_OwnSheetDefaults(sheet)->fill.edgeVisibility = edged;
    ASSERT_EQ(ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  const auto bytes = [](const OB_Sheet* sheet) {
    const auto* d = reinterpret_cast<const unsigned char*>(OB_SheetDefaultsOf(sheet));
    return std::vector<unsigned char>(d, d + OB_SHEET_BUNDLE_BYTES);
  };
  // The third later sheet, in a block of its own, ends as the first two.
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(OB_SheetDefaultsOf(sheets[i]), OB_SheetDefaultsOf(sheets[0]));
    EXPECT_EQ(sheets[i]->metafileState, sheets[0]->metafileState);
  }
  EXPECT_NE(bytes(sheets[3]), bytes(sheets[0]));
  EXPECT_EQ(bytes(sheets[3]), bytes(alone));
  EXPECT_EQ(OB_SheetDefaultsOf(sheets[3])->fill.edgeVisibility, edged);
  EXPECT_TRUE(ZXK_SameMetafileValues(sheets[3]->metafileState, alone->metafileState));
  // The sheet after it, of the usual bundles again, ends as the first ones.
  EXPECT_EQ(bytes(sheets[4]), bytes(sheets[0]));
  EXPECT_TRUE(ZXK_SameMetafileValues(sheets[4]->metafileState, sheets[0]->metafileState));
  ZXK_CloseCgm();
  for (OB_Sheet* sheet : sheets) OB_DestroySheet(sheet);
  OB_DestroySheet(alone);
}

TEST_F(LoadTest, ALaterPictureExtentKeepsCoveringTheEarlierObjects) {
  std::string text =
      "BEGMF \"t\";\nMFVERSION 1;\n"
      "BEGPIC \"one\";\nVDCEXT 0 0 1000 1000;\nBEGPICBODY;\nLINE (900,900) (1000,1000);\n"
      "ENDPIC;\nBEGPIC \"two\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\nLINE (0,0) (1,1);\n"
      "ENDPIC;\nENDMF;\n";
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  ASSERT_EQ(zxktest::LoadAll(file.path(), sheet_), 0);
  EXPECT_GE(sheet_->extent[2], 1000.0f);
  EXPECT_GE(sheet_->extent[3], 1000.0f);
}

TEST_F(LoadTest, MetafileColourMapFollowsTheColourTableAndExtent) {
  std::string text = Metafile("COLRVALUEEXT 0 0 0 1023 1023 1023;\nMAXCOLRINDEX 15;\n", kExtent,
                              "COLRTABLE 3 1023 0 512;\nLINE (0,0) (1,1);\n");
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  ASSERT_EQ(zxktest::LoadAll(file.path(), sheet_), 0);
  IMG_ColorMap* map = nullptr;
  ASSERT_EQ(OB_GetSheetMetafileColorMap(sheet_, &map), 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(IMG_GetColorMapSize(map), 16);
  EXPECT_EQ(map->Planes[0][3], 255);
  EXPECT_EQ(map->Planes[1][3], 0);
  EXPECT_EQ(map->Planes[2][3], 127);
  IMG_DestroyColorMap(map);
}

TEST_F(LoadTest, StateCopiesDuplicateTheDescriptorOnRequest) {
  std::string text = Metafile(
      "MAXCOLRINDEX 15;\nFONTLIST \"Courier\" \"Times\";\n"
      "CHARSETLIST STD94 \"4/2\";\n",
      kExtent, "COLRTABLE 7 1 2 3;\nLINETYPE 4;\nCLIPRECT 1 2 3 4;\n");
  pwtest::TempFile file("/tmp/zxk_attrXXXXXX", text.data(), text.size());
  ASSERT_EQ(zxktest::LoadAll(file.path(), sheet_), 0);
  const ZXK_MetafileState* source = sheet_->metafileState;
  ZXK_MetafileState copy{};
  ASSERT_EQ(ZXK_InitMetafileState(&copy, nullptr), 0);
  ASSERT_EQ(ZXK_CopyMetafileState(nullptr, &copy, source, 0), 1);
  EXPECT_EQ(copy.colorCount, 256);  // without the descriptor the size stays
  EXPECT_EQ(copy.fontList, nullptr);
  EXPECT_EQ(copy.line.lineType, 4);
  EXPECT_TRUE(copy.given & ZXK_GIVEN_CLIP_RECTANGLE);
  EXPECT_EQ(copy.colorTable[7 * 3 + 2], 3);
  ASSERT_EQ(ZXK_CopyMetafileState(nullptr, &copy, source, 1), 1);
  EXPECT_EQ(copy.colorCount, 16);
  ASSERT_EQ(copy.fontCount, 2);
  EXPECT_NE(copy.fontList, source->fontList);
  EXPECT_STREQ(copy.fontList[1], source->fontList[1]);
  ASSERT_EQ(copy.charsets.count, 1);
  EXPECT_NE(copy.charsets.designations, source->charsets.designations);
  ZXK_ClearMetafileState(&copy, 1, 0);
}

// The outline bundles the line and arc builders take inline are the line
// and fill bundles of the state, as each is taken alone, and `bound` is
// what the bundles themselves answer: over random states (styles, figure
// states, colours of the sheet's table, of another table, copies of an
// entry and none, fills in the background colour), with and without a
// sheet.
TEST_F(LoadTest, OutlineBundlesAreTheLineAndFillBundlesOfTheState) {
  ZXK_MetafileState* state = sheet_->metafileState;
  ASSERT_NE(state, nullptr);
  UT_Dict* other = OB_ColorTableCreate();
  ASSERT_NE(other, nullptr);
  OB_ColorEntry* foreign = nullptr;
  ASSERT_EQ(OB_ColorTableAdd(other, 10, 20, 30, "foreign", &foreign), 1);
  int count = 0;
  OB_ColorEntry** own = OB_ColorTableList(sheet_->colorTable, &count);
  ASSERT_NE(own, nullptr);
  ASSERT_GT(count, 1);
  OB_ColorEntry copied = *own[1];  // the values of an entry, not the entry
  std::vector<OB_ColorEntry*> colours(own, own + count);
  colours.insert(colours.end(), {foreign, &copied, nullptr});
  std::mt19937 random(67);
  auto pick = [&] { return colours[random() % colours.size()]; };
  auto scramble = [&](auto* record) {
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    for (size_t i = 0; i < sizeof *record; ++i) bytes[i] = static_cast<unsigned char>(random());
  };
  auto randomLine = [&](OB_LineAttributes* line) {
    scramble(line);
    line->color = pick(), line->auxColor = pick();
    line->endSymbol = random() % 2 ? sheet_ : nullptr;
    line->dashes = nullptr;
  };
  // Fills compared up to their last field (the record ends in padding).
  constexpr size_t kFillBytes =
      offsetof(OB_FillAttributes, patternSize2) + sizeof(OB_FillAttributes::patternSize2);
  const int16_t styles[] = {0, 1, 2, 2, 2, 3, 4, 5, 6, 7, -1};
  for (int i = 0; i < 4000; ++i) {
    randomLine(&state->line);
    randomLine(&state->edge);
    scramble(&state->fill);
    state->fill.interiorStyle = styles[random() % std::size(styles)];
    state->fill.color = pick(), state->fill.auxColor = pick();
    state->fill.pattern = nullptr;
    state->figureState = static_cast<int32_t>(random() % 3);
    state->patternIndex = static_cast<int32_t>(random() % 4);
    const OB_ColorEntry* fillColour = state->fill.color;
    if (fillColour && random() % 2) {
      std::memcpy(state->backgroundRGB, &fillColour->red, 3 * sizeof(int32_t));
      if (random() % 4 == 0) state->backgroundRGB[random() % 3] ^= 1;
    }
    const int mode = 1 + static_cast<int>(random() % 2);
    OB_Sheet* sheet = random() % 8 ? sheet_ : nullptr;
    OB_LineAttributes line, expectedLine;
    OB_FillAttributes fill, expectedFill;
    std::memset(&line, 0xA5, sizeof line), std::memset(&expectedLine, 0x5A, sizeof line);
    std::memset(&fill, 0xA5, sizeof fill), std::memset(&expectedFill, 0x5A, sizeof fill);
    ASSERT_EQ(ZXK_LineBundleFromState(sheet_, &expectedLine, mode), 1);
    const int filled =
        ZXK_FillBundleFromState(sheet_, sheet ? sheet->colorTable : nullptr, &expectedFill);
    bool bound = !(random() % 2), outOfLine = !bound;
    EXPECT_EQ(ZXK_OutlineBundlesInline(sheet, state, &line, &fill, mode, &bound), filled) << i;
    if (!filled) continue;
    EXPECT_EQ(std::memcmp(&line, &expectedLine, sizeof line), 0) << i;
    EXPECT_EQ(std::memcmp(&fill, &expectedFill, kFillBytes), 0) << i;
    EXPECT_EQ(bound, sheet && OB_BundlesBound(expectedLine, expectedFill, sheet->colorTable,
                                              sheet->patternTable))
        << i;
    EXPECT_EQ(ZXK_OutlineBundlesOfState(sheet, state, &line, &fill, mode, &outOfLine), 1) << i;
    EXPECT_EQ(outOfLine, bound) << i;
  }
  std::free(own);
  OB_ColorTableDestroy(other);
}

TEST(ShadeColor, SaturationForColoursValueForGreys) {
  int32_t out[3];
  const int32_t red[3] = {255, 0, 0}, grey[3] = {51, 51, 51};
  ASSERT_EQ(ZXK_ShadeColor(out, red, 0.5f), 1);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{255, 127, 127}));
  ASSERT_EQ(ZXK_ShadeColor(out, grey, 0.5f), 1);
  EXPECT_EQ(out[0], 153);
  EXPECT_EQ(ZXK_ShadeColor(out, red, 1.5f), 0);
  EXPECT_EQ(ZXK_ShadeColor(out, red, std::nanf("")), 0);
}

TEST(ShadingTable, MalformedDefinitionsAreIgnoredAndTheFirstHolds) {
  for (const char* ignored : {"x", "0:50", "-2:50", "3:101", "3:-1", ""})
    EXPECT_EQ(ZXK_AddShading(ignored), 1) << ignored;
  EXPECT_LT(ZXK_FindShading(3), 0.0f);
  EXPECT_EQ(ZXK_AddShading("3:40"), 1);
  EXPECT_EQ(ZXK_AddShading("3:80"), 1);
  EXPECT_FLOAT_EQ(ZXK_FindShading(3), 0.4f);
  ZXK_FreeShadingTable();
  EXPECT_LT(ZXK_FindShading(3), 0.0f);
}

// The clip rectangle a picture body derives from its VDC extent, and the
// size the text height follows, are what fmin, fmax and fabs give to the
// bit: extents in either order, ties, signed zeros and NaNs.
TEST(PictureBodyFixups, TheExtentIsOrderedAsFminAndFmaxOrderIt) {
  const float nan = std::nanf("");
  const float extents[][4] = {
      {0, 0, 3170, 3170},   {10, -0.0f, -0.0f, 10}, {-0.0f, 0, 0, -0.0f},
      {0, -0.0f, -0.0f, 0}, {5, 5, 5, 5},           {-3, 2, -7, -1},
      {nan, 1, 2, nan},     {1, nan, nan, 4},       {-0.0f, -0.0f, -0.0f, 7}};
  for (const auto& e : extents) {
    ZXK_MetafileState state{};
    state.given = ZXK_GIVEN_VDC_EXTENT;
    std::memcpy(state.vdcExtent, e, sizeof e);
    ASSERT_EQ(ZXK_PictureBodyFixups(&state), 0);
    const float clip[4] = {std::fmin(e[0], e[2]), std::fmin(e[1], e[3]), std::fmax(e[0], e[2]),
                           std::fmax(e[1], e[3])};
    const float height = 0.01f * std::fmax(std::fabs(e[2] - e[0]), std::fabs(e[3] - e[1]));
    const std::string extent = std::to_string(e[0]) + " " + std::to_string(e[1]) + " " +
                               std::to_string(e[2]) + " " + std::to_string(e[3]);
    EXPECT_EQ(std::memcmp(state.clipRect, clip, sizeof clip), 0) << extent;
    EXPECT_EQ(std::memcmp(&state.text.height, &height, sizeof height), 0) << extent;
  }
}

}  // namespace
