// Sheets built object by object and saved: the elements the export writes
// (attributes only on change, figures, names, structures, colour tables and
// widths), and what loads back from them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ut_error.h"
#include "loader/cgmx_sheet.h"
#include "loader/cvt_text.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_color.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_jpeg.h"
#include "raster/ras_raster.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/zxk_load_fixture.h"

namespace {

using cgmxtest::Add;
using cgmxtest::Options;

// Test bodies put objects into the inherited sheet_, Save writes that sheet to path_, and Codes
// and Reload then read path_ back. Nothing is cached between these steps, so a check sees the
// latest save; a change to an object after Save shows up after another Save.
class ExportTest : public zxktest::LoadTest {
 protected:
  void SetUp() override {
    zxktest::LoadTest::SetUp();
    path_ = cvttest::TempPath("cgmx_export");
  }
  // The result of the removal is ignored, so a test that saved nothing still tears down without
  // complaint.
  void TearDown() override {
    std::remove(path_.c_str());
    zxktest::LoadTest::TearDown();
  }

  // Looks the colour up before adding it, so objects asking for the same components share one
  // table entry. The attribute bundles hold pointers to these entries, not component values.
  OB_ColorEntry* Colour(int r, int g, int b) {
    OB_ColorEntry* e = nullptr;
    if (OB_ColorTableFindRGB(sheet_->colorTable, r, g, b, &e) && e) return e;
    OB_ColorTableAdd(OB_SheetColorsToWrite(sheet_), r, g, b, nullptr, &e);
    return e;
  }

  // Takes a flat list of x, y pairs: {0, 0, 10, 0, 10, 10} makes three points with z = 0. Line and
  // fill start from the sheet's defaults, so a test sets just what it wants to differ, through the
  // bundles of the returned object.
  OB_Object* Polyline(std::vector<float> xy, int kind = OB_POLYLINE, int style = 0,
                      int figurePart = 0) {
    std::vector<OB_Point> points;
    // The bound i + 1 < size keeps the pair read inside the list: an empty list gives no points,
    // and an odd last number would be dropped.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
    HV_PolylineObject p{};
    p.geometry.kind = kind;
    p.geometry.npoints = static_cast<int32_t>(points.size());
    // The record borrows the local vector's storage, which is valid until this function returns;
    // the record must not be kept beyond the Add call.
    p.geometry.points = points.data();
    p.line = OB_SheetDefaultsOf(sheet_)->line;
    p.fill = OB_SheetDefaultsOf(sheet_)->fill;
    p.fill.interiorStyle = style;
    return Add(sheet_, OB_KIND_POLYLINE, &p, figurePart);
  }

  // Widens each char to a 16-bit unit, the terminating zero included, which suits plain ASCII
  // literals. The text sits at (10, 10), away from the origin where a text could be taken for a
  // picture marker.
  OB_Object* Text(const char* text, float height) {
    HV_TextObject t{};
    std::vector<uint16_t> units(text, text + std::strlen(text) + 1);
    t.content.text = units.data();
    t.content.location = {10, 10, 0};
    t.attributes = OB_SheetDefaultsOf(sheet_)->text;
    t.attributes.height = height;
    return Add(sheet_, OB_KIND_TEXT, &t);
  }

  // Returns the exporter's own result, 0 for success and 1 in the failures tested below, so that a
  // test can expect either. With version alone given, the output is binary with 16-bit VDC.
  int Save(int version, int binary = 1, int wide = 0) {
    CGMX_ExportOptions o = Options(version, binary, wide);
    return CGMX_SaveSheet(sheet_, path_.c_str(), &o, nullptr, nullptr, nullptr);
  }

  // The element codes of the output in order.
  std::vector<int> Codes() {
    std::vector<int> codes;
    // ASSERT_TRUE needs a function returning void, so a failed read is recorded with EXPECT_TRUE
    // and the codes seen up to then are still returned.
    EXPECT_TRUE(
        cvttest::ReadMetafile(path_, [&](int code, void*, int*) { codes.push_back(code); }));
    return codes;
  }

  // Loads the saved file into a fresh sheet that the caller must destroy. A failed load is
  // recorded but the sheet is returned all the same, so callers check its contents themselves.
  OB_Sheet* Reload() {
    OB_SheetProperties props{};
    props.name = const_cast<char*>("again");
    props.scale = 1.0f;
    OB_Sheet* sheet = OB_NewSheet(&props);
    EXPECT_EQ(zxktest::LoadAll(path_, sheet), 0);
    ZXK_CloseCgm();
    return sheet;
  }

  // Adds each comparison as 0 or 1; a code that does not occur gives 0.
  static int Count(const std::vector<int>& codes, int code) {
    int n = 0;
    for (int c : codes) n += c == code;
    return n;
  }

  std::string path_;
};

// Three lines with the default bundle are followed by a red one. Type and width go out once, for
// the first line, while LINECOLR goes out twice: once for the default colour and once for the
// change to red.
TEST_F(ExportTest, AttributesAreWrittenOnlyWhenTheyChange) {
  for (int i = 0; i < 3; ++i) Polyline({0, 0, 10.f * i, 5});
  OB_Object* red = Polyline({0, 0, 3, 9});
  OB_ObjectLineBundle(red)->color = Colour(255, 0, 0);
  ASSERT_EQ(Save(4), 0);
  std::vector<int> codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_LINE), 4);
  EXPECT_EQ(Count(codes, CGM_E_LINETYPE), 1);
  EXPECT_EQ(Count(codes, CGM_E_LINEWIDTH), 1);
  EXPECT_EQ(Count(codes, CGM_E_LINECOLR), 2);
  // A polyline of two coinciding points writes nothing and succeeds.
  Polyline({5, 5, 5, 5});
  ASSERT_EQ(Save(4), 0);
  // The sheet now holds five objects, yet the count stays at the four lines that have a length.
  EXPECT_EQ(Count(Codes(), CGM_E_LINE), 4);
}

// Three objects named "pump", "pump" and nothing yield two records: the repeated name is left out,
// and the unnamed object writes "none" so that it does not inherit "pump".
TEST_F(ExportTest, ObjectNamesAreWrittenWhenTheyChange) {
  for (const char* name : std::vector<const char*>{"pump", "pump", nullptr}) {
    OB_Object* o = Polyline({0, 0, 10, 10});
    // The two equal names are separate heap strings, so getting one "pump" in the output shows
    // that names are compared by content and not by pointer.
    if (name) o->name = strdup(name);
  }
  ASSERT_EQ(Save(4), 0);
  std::vector<std::string> names;
  ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
    if (code != CGM_E_APPLDATA) return;
    auto* data = static_cast<RTI_Escape*>(record);
    // This holds for all application data in the file, so a record with another identifier fails
    // the test as well.
    EXPECT_EQ(data->identifier, 3286);
    // The name is taken by its stored length and does not rely on a terminating zero.
    names.emplace_back(data->data.data, static_cast<size_t>(data->data.length));
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"pump", "none"}));
}

TEST_F(ExportTest, OpenFilledOutlineIsAPolygonSetWithoutItsClosingEdge) {
  OB_Object* open = Polyline({0, 0, 10, 0, 10, 10}, OB_POLYLINE, 2);
  Polyline({0, 0, 10, 0, 10, 10, 0, 0}, OB_CLOSED_POLYGON, 2);
  ASSERT_EQ(Save(4), 0);
  // Flags are collected from polygon sets and plain polygons are merely counted, which tells the
  // two outlines apart: the open one must become a set, the closed one a single POLYGON.
  std::vector<int> flags;
  int polygons = 0;
  ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
    if (code == CGM_E_POLYGON) ++polygons;
    if (code != CGM_E_POLYGONSET) return;
    auto* set = static_cast<RTI_PolygonSet*>(record);
    for (int i = 0; i < set->count; ++i) flags.push_back(set->vertices[i].edgeFlag);
  }));
  // One flag per vertex of the open outline: 1 draws the edge leaving the vertex, and 2 on the
  // last vertex closes the contour with an edge that is not drawn, so the area is filled but the
  // outline stays open.
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(polygons, 1);
  // Writing the outline as a polygon set must not alter the sheet: the object is still an open
  // polyline without edge flags after the save.
  EXPECT_EQ(open->record.polyline.geometry.kind, OB_POLYLINE);
  EXPECT_EQ(open->record.polyline.geometry.edgeFlags, nullptr);
}

// A figure that starts while one is open closes the first, and each
// figure writes its own fill.
TEST_F(ExportTest, ConsecutiveFiguresKeepTheirOwnFills) {
  // OB_FIGURE_FIRST opens a figure and OB_FIGURE_MORE continues it. The second FIRST arrives while
  // the first figure is still open, with no object in between to end it.
  OB_Object* first = Polyline({0, 0, 10, 0, 10, 10, 0, 0}, OB_CLOSED_POLYGON, 2, OB_FIGURE_FIRST);
  Polyline({20, 0, 30, 0, 30, 10, 20, 0}, OB_CLOSED_POLYGON, 2, OB_FIGURE_MORE);
  OB_Object* second =
      Polyline({0, 20, 10, 20, 10, 30, 0, 20}, OB_CLOSED_POLYGON, 2, OB_FIGURE_FIRST);
  Polyline({20, 20, 30, 20, 30, 30, 20, 20}, OB_CLOSED_POLYGON, 2, OB_FIGURE_MORE);
  OB_ObjectFillBundle(first)->color = Colour(255, 0, 0);
  OB_ObjectFillBundle(second)->color = Colour(0, 0, 255);
  ASSERT_EQ(Save(4), 0);
  std::vector<int> sequence;
  for (int code : Codes())
    if (code == CGM_E_BEGFIGURE || code == CGM_E_ENDFIGURE || code == CGM_E_FILLCOLR ||
        code == CGM_E_POLYGON)
      sequence.push_back(code);
  // The blue fill of the second figure is written before the ENDFIGURE of the first, because the
  // attributes of the next object go out ahead of the close. The second polygon of each figure
  // writes no FILLCOLR, although its own bundle was left at the default.
  EXPECT_EQ(sequence,
            (std::vector<int>{CGM_E_FILLCOLR, CGM_E_BEGFIGURE, CGM_E_POLYGON, CGM_E_POLYGON,
                              CGM_E_FILLCOLR, CGM_E_ENDFIGURE, CGM_E_BEGFIGURE, CGM_E_POLYGON,
                              CGM_E_POLYGON, CGM_E_ENDFIGURE}));
}

// Two lines give two RESTRTEXT elements in both versions. Application structures belong to version
// 4, so a version-1 save must hold none.
TEST_F(ExportTest, MultiLineTextsAreOneRestrictedTextPerLine) {
  Text("first\nsecond", 4);
  for (int version : {4, 1}) {
    ASSERT_EQ(Save(version), 0);
    std::vector<int> codes = Codes();
    EXPECT_EQ(Count(codes, CGM_E_RESTRTEXT), 2);
    // HV_TextBlock beside HV_ColorNameTable and PictureProperties.
    EXPECT_EQ(Count(codes, CGM_E_BEGAPS), version == 4 ? 3 : 0);
  }
}

// A version-1 save of an opaque text writes its box once and the text
// transparent; saving what loads back again adds no box, and the height
// stays.
TEST_F(ExportTest, OpaqueTextBoxIsWrittenOnceAndHeightsHold) {
  OB_Object* text = Text("valve", 5);
  // Zero makes the text opaque, with auxColor as the colour of its box. Both are set after Add, so
  // the extent is brought up to date before the save.
  text->record.text.attributes.transparency = 0;
  text->record.text.attributes.auxColor = Colour(255, 255, 0);
  OB_UpdateObjectExtent(text);
  ASSERT_EQ(Save(1), 0);
  // Round 0 reads the save of the original sheet; rounds 1 and 2 read saves of sheets that were
  // themselves loaded back. An extra box per save would show as a second polygon in round 1.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // TRANSPARENCY is a state element that precedes the text, so the last value seen is remembered
    // and sampled when the text arrives. The -1 shows that no such element came first.
    int lastTransparency = -1, transparencyAtText = -1;
    ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
      if (code == CGM_E_TRANSPARENCY) lastTransparency = *static_cast<int*>(record);
      if (code == CGM_E_RESTRTEXT) transparencyAtText = lastTransparency;
    }));
    EXPECT_EQ(transparencyAtText, 1);
    EXPECT_EQ(Count(Codes(), CGM_E_POLYGON), 1);
    OB_Sheet* again = Reload();
    zxktest::KindCounts kinds = zxktest::CountKinds(again);
    EXPECT_EQ(kinds[OB_KIND_POLYLINE], 1);
    EXPECT_EQ(kinds[OB_KIND_TEXT], 1);
    for (OB_ListLink* l = again->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (o->kind != OB_KIND_TEXT) continue;
      // Measured against the original 5 in each round, not against the round before, so small
      // errors cannot add up unnoticed.
      EXPECT_NEAR(o->record.text.attributes.height, 5.0, 0.05);
      // The text takes the transparency in force where it was read.
      o->record.text.attributes.transparency = transparencyAtText;
    }
    OB_DestroySheet(sheet_);
    // The reloaded sheet takes the place of the saved one, and the next Save writes it. The
    // pointer text belongs to the destroyed sheet and must not be used from here on.
    sheet_ = again;
    ASSERT_EQ(Save(1), 0);
  }
}

// A defaults block is expected with 32-bit VDC and not with 16-bit, in either encoding.
TEST_F(ExportTest, DescriptorsFollowTheEncodingAndVdcSize) {
  Polyline({-100, 0, 100, 50});
  struct Case {
    int binary, wide, defaults;
  } cases[] = {{1, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(Save(4, c.binary, c.wide), 0);
    std::vector<int> codes;
    ASSERT_TRUE(
        cvttest::ReadMetafile(path_, [&](int code, void*, int*) { codes.push_back(code); }));
    EXPECT_EQ(Count(codes, CGM_E_BEGMFDEFAULTS), c.defaults);
    // The character set list gets the two entries every text needs.
    const ZXK_CharsetList& sets = sheet_->metafileState->charsets;
    // The list lives in the sheet's state and is checked after each of four saves, so the two
    // entries must not be added again when they are already there.
    ASSERT_EQ(sets.count, 2);
    // Kind 0 is a 94-character set, with 'B' designating ASCII; kind 1 is a 96-character set, with
    // 'A' designating the right half of ISO 8859-1.
    EXPECT_EQ(sets.kinds[0], 0);
    EXPECT_EQ(sets.designations[0].data[0], 'B');
    EXPECT_EQ(sets.kinds[1], 1);
    EXPECT_EQ(sets.designations[1].data[0], 'A');
  }
}

// Index 0 is the background and index 1 the metafile's colour 1, both as
// 0..255 components whatever colour value extent the sheet was read with.
TEST_F(ExportTest, ColourTableKeepsItsColoursWhateverTheExtentReadWith) {
  ASSERT_TRUE(cvttest::WriteMetafile(
      path_, cvttest::BINARY, 0,
      [] {
        int red[3] = {65535, 0, 0};
        // One entry starting at index 1, so the input says nothing about index 0. The line drawn
        // with index 1 gives the sheet something that uses the colour.
        RTI_ColourTable table{1, 1, red};
        CGM_Point points[2] = {};
        points[1].x.i = 100;
        points[1].y.i = 50;
        RTI_PointList line{2, 0, points};
        CGM_Colour one{};
        one.index = 1;
        return CGMW_WriteColourTable(&table) == 0 && CGMW_WriteColour(CGM_E_LINECOLR, &one) == 0 &&
               CGMW_WritePoints(CGM_E_LINE, &line) == 0;
      },
      [] {
        // Sixteen-bit precision is needed before the extent, whose maximum of 65535 is itself
        // written at that precision and would not fit in 8 bits.
        int minimum[3] = {0, 0, 0}, maximum[3] = {65535, 65535, 65535};
        return CGMW_WriteInteger(CGM_E_COLRPREC, 16) == 0 &&
               CGMW_WriteColourValueExtent(minimum, maximum) == 0;
      }));
  ASSERT_EQ(zxktest::LoadAll(path_, sheet_), 0);
  ZXK_CloseCgm();
  ASSERT_EQ(Save(4), 0);
  std::vector<int> table;
  ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
    // Takes the first table and skips later ones. Its start must be 0, since the positions in the
    // vector are read as colour indices below.
    if (code != CGM_E_COLRTABLE || !table.empty()) return;
    auto* t = static_cast<RTI_ColourTable*>(record);
    EXPECT_EQ(t->start, 0);
    table.assign(t->colours, t->colours + 3 * t->count);
  }));
  // Stops the test before the next line reads six components from a shorter table.
  ASSERT_GE(table.size(), 6u);
  // White at index 0 and red at index 1: the 65535 read from the file has been scaled to 255, not
  // cut off or passed through.
  EXPECT_EQ(std::vector<int>(table.begin(), table.begin() + 6),
            (std::vector<int>{255, 255, 255, 255, 0, 0}));
}

// More than 256 colours: the colour index precision carries every index,
// so each object keeps its colour.
TEST_F(ExportTest, ManyIndexedColoursKeepTheirIndices) {
  // 300 entries do not fit an 8-bit index. The colours are all distinct: i = 299 gives (43, 1, 7),
  // while i = 43 gives (43, 0, 7), so an index cut to 8 bits would show up as a wrong green.
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    OB_Object* o = Polyline({0, 0, 10.f + i, 5});
    OB_ObjectLineBundle(o)->color = Colour(i % 256, i / 256, 7);
  }
  for (int binary : {1, 0}) {
    SCOPED_TRACE(binary);
    ASSERT_EQ(Save(4, binary), 0);
    OB_Sheet* again = Reload();
    int i = 0;
    // Objects are matched by position, so this also relies on loading in the order of saving; the
    // count after the loop catches missing or extra objects.
    for (OB_ListLink* l = again->objects.head; l; l = l->next, ++i) {
      const OB_ColorEntry* c = OB_ObjectLineBundle(OB_ObjectOfLink(l))->color;
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->red, i % 256);
      EXPECT_EQ(c->green, i / 256);
      EXPECT_EQ(c->blue, 7);
    }
    EXPECT_EQ(i, n);
    OB_DestroySheet(again);
  }
}

// Widths go out in the mode the picture declares: scaled widths as scale
// factors, absolute ones as VDC lengths, and both load back as they were.
TEST_F(ExportTest, WidthsKeepTheirModeThroughLoadAndSave) {
  struct Case {
    // 1 is a width given as a scale factor, 0 an absolute width in world units.
    int mode;
    float width;
  } cases[] = {{1, 2.5f}, {0, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    OB_RemoveAllObjects(sheet_);
    for (int i = 0; i < 3; ++i) {
      OB_Object* o = Polyline({0, 0, 100, 40.f * i});
      OB_LineAttributes* line = OB_ObjectLineBundle(o);
      line->widthMode = c.mode;
      line->lineWidth = c.width;
    }
    // Both cycles save sheet_ itself, not the reloaded copy, so the second one shows that the
    // first save left modes and widths as they were.
    for (int cycle = 0; cycle < 2; ++cycle) {
      ASSERT_EQ(Save(4), 0);
      std::vector<RTI_Size> sizes;
      double factor = 0;
      ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
        if (code == CGM_E_LINEWIDTH) sizes.push_back(*static_cast<RTI_Size*>(record));
      }));
      // Three lines of equal width need a single LINEWIDTH.
      ASSERT_EQ(sizes.size(), 1u);
      EXPECT_EQ(sizes[0].mode, c.mode);
      OB_Sheet* again = Reload();
      // World units per VDC unit, as the reloaded sheet knows it; it turns the written integer
      // width back into a world length.
      factor = again->metafileState->metricScale;
      if (c.mode == 1) {
        EXPECT_DOUBLE_EQ(sizes[0].value.r, c.width);
      } else {
        // Rounding to whole VDC units may cost up to one step. With a factor of 0.01, a width of
        // 3.0 is stored as 300, and 299 to 301 would pass.
        EXPECT_NEAR(sizes[0].value.i * factor, c.width, factor);
      }
      for (OB_ListLink* l = again->objects.head; l; l = l->next) {
        OB_LineAttributes* line = OB_ObjectLineBundle(OB_ObjectOfLink(l));
        EXPECT_EQ(line->widthMode, c.mode);
        // Absolute widths come back in world units, to within one VDC step.
        EXPECT_NEAR(line->lineWidth, c.width, c.mode == 1 ? 1e-6 : factor);
      }
      OB_DestroySheet(again);
    }
  }
}

// Cell arrays of every coding, written as cell arrays or as one-tile tile
// arrays of every compression, load back with the same colours.
TEST_F(ExportTest, CellArraysOfEveryCodingLoadBackWithTheirColours) {
  // JPEG is lossy even at its best; quality 100 keeps the loss within the tolerance of 6 given to
  // the JPEG case.
  JPG_SetQuality(100);
  // One row per component and one column per map entry: entry 2 is (10, 200, 30), read down the
  // third column.
  static const uint8_t planes[3][4] = {{0, 255, 10, 200}, {0, 0, 200, 100}, {0, 0, 30, 50}};
  const uint8_t* p[3] = {planes[0], planes[1], planes[2]};
  const IMG_Attr mapAttrs[] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3),
                               IMG_AttrInt(IMG_CMTAG_SIZE2, 4), IMG_AttrPtr(IMG_CMTAG_PLANES, p)};
  struct Case {
    int format;
    int coding;  // 0 run-length, 1 packed, 4 T.6, 7 uncompressed, 9 LZW, 10 JPEG, 11 deflate
    // Largest difference allowed per component; 0 demands the exact colour back.
    int tolerance;
  } cases[] = {{IMG_FMT_INDEXED8, 0, 0}, {IMG_FMT_INDEXED8, 1, 0},  {IMG_FMT_INDEXED8, 7, 0},
               {IMG_FMT_INDEXED8, 9, 0}, {IMG_FMT_INDEXED8, 11, 0}, {IMG_FMT_RGB24, 0, 0},
               {IMG_FMT_RGB24, 1, 0},    {IMG_FMT_RGB24, 7, 0},     {IMG_FMT_RGB24, 9, 0},
               {IMG_FMT_RGB24, 10, 6},   {IMG_FMT_RGB24, 11, 0},    {IMG_FMT_BITONAL, 4, 0},
               {IMG_FMT_BITONAL, 7, 0},  {IMG_FMT_BITONAL, 9, 0}};
  // 13 pixels do not fill whole bytes in a bitonal row, so bits left over at the row end and row
  // padding are exercised too.
  const int w = 13, h = 6;
  // Brings a pixel of any of the three formats to three numbers, so the image made here can be
  // compared with whatever format the load produced. Bitonal pixels give the bare bit, not 0 or
  // 255.
  auto rgbAt = [](IMG_Image* image, int x, int y) -> std::vector<int> {
    const uint8_t* row = image->Pixels + static_cast<int64_t>(image->RowBytes) * y;
    switch (IMG_GetFormatId(image)) {
      case IMG_FMT_BITONAL: {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts right by 5.
        int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        return {bit, bit, bit};
      }
      case IMG_FMT_RGB24:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      default: {
        const IMG_ColorMap* map = image->ColorMap;
        int i = row[x];
        // A missing map or an index beyond it gives -1, which equals no real component and so
        // fails the exact comparison.
        if (!map || i >= map->Size) return {-1, -1, -1};
        return {map->Planes[0][i], map->Planes[1][i], map->Planes[2][i]};
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " coding " << c.coding);
    OB_RemoveAllObjects(sheet_);
    IMG_ColorMap* map = nullptr;
    ASSERT_EQ(IMG_CreateColorMap(&map, mapAttrs, 3), 0);
    IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ROW_PADDING, 16), IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
    IMG_Image* image = nullptr;
    // The attribute count picks what applies: indexed images get padding and colour map, the
    // others just the padding. The map must therefore stay second in attrs.
    ASSERT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[c.format], w, h, attrs,
                              c.format == IMG_FMT_INDEXED8 ? 2 : 1),
              0);
    // From here on the test reaches the map through image->ColorMap alone, as rgbAt does.
    IMG_DestroyColorMap(map);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* row = image->Pixels + static_cast<int64_t>(image->RowBytes) * y;
        if (c.format == IMG_FMT_BITONAL) {
          if ((x + y) % 3 == 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else if (c.format == IMG_FMT_RGB24) {
          // A gentle ramp, at most 136 in red and 90 in green, suits JPEG; sharp edges could
          // exceed its tolerance.
          row[3 * x] = static_cast<uint8_t>(100 + 3 * x);
          row[3 * x + 1] = static_cast<uint8_t>(80 + 2 * y);
          row[3 * x + 2] = 60;
        } else {
          // The remainder stays within 0 to 3, the four entries of the map: x = 12, y = 5 gives 41
          // % 4 = 1.
          row[x] = static_cast<uint8_t>((x * 3 + y) % 4);
        }
      }
    HV_CellArrayObject cells{};
    cells.geometry.compression = c.coding;
    // Corners 1 and 2 are opposite, 3 and 4 are the other two. The box of 26 by 12 over 13 by 6
    // cells makes each cell 2 by 2 units.
    cells.geometry.corner1 = {0, 0, 0};
    cells.geometry.corner2 = {26, 12, 0};
    cells.geometry.corner3 = {26, 0, 0};
    cells.geometry.corner4 = {0, 12, 0};
    cells.geometry.nx = w;
    cells.geometry.ny = h;
    // The image is still needed as the reference for the comparison and is destroyed at the end of
    // the case.
    cells.geometry.image = image;
    cells.geometry.color1 = Colour(255, 255, 255);
    cells.geometry.color2 = Colour(0, 0, 0);
    Add(sheet_, OB_KIND_CELL_ARRAY, &cells);
    // Its ends lie outside the cells, so the sheet is larger than the array and has a second
    // object, which the search after the reload has to pass over.
    Polyline({-5, -5, 40, 20});
    ASSERT_EQ(Save(4), 0);
    std::vector<int> codes = Codes();
    int tiles = Count(codes, CGM_E_TILE) + Count(codes, CGM_E_BITONALTILE);
    // Codings 0 and 1 stay a cell array; 4 and above need a tile array, here with exactly one
    // tile, bitonal or not.
    EXPECT_EQ(Count(codes, CGM_E_CELLARRAY), c.coding < 2 ? 1 : 0);
    EXPECT_EQ(tiles, c.coding < 2 ? 0 : 1);
    OB_Sheet* again = Reload();
    IMG_Image* back = nullptr;
    IMG_Image* made = nullptr;
    // Finds the pixels wherever the load put them: as the image of a cell array, as a raster that
    // has to be converted, or as the first tile of a tile array, whose record is kept on the heap.
    for (OB_ListLink* l = again->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (o->kind == OB_KIND_CELL_ARRAY) {
        HV_CellArrayObject* r = &o->record.cells;
        back = r->geometry.image;
        if (!back && r->geometry.raster) back = made = RAS_ToImage(r->geometry.raster);
      } else if (o->kind == OB_KIND_TILE_ARRAY) {
        auto* r = static_cast<HV_TileArrayObject*>(o->record.heap);
        back = r->geometry.tiles ? r->geometry.tiles[0].image : nullptr;
      }
    }
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(IMG_GetWidth(back), w);
    ASSERT_EQ(IMG_GetHeight(back), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::vector<int> a = rgbAt(image, x, y), b = rgbAt(back, x, y);
        for (int k = 0; k < 3; ++k)
          ASSERT_LE(std::abs(a[k] - b[k]), c.tolerance) << x << "," << y << " component " << k;
      }
    // made is set just for a converted raster, which belongs to the test. In the other cases back
    // belongs to the reloaded sheet and goes with it.
    IMG_DestroyImage(made);
    if (c.format == IMG_FMT_RGB24 && c.coding == 1) {
      // Version 1 writes deep cells as an 8-bit copy with its colour table.
      ASSERT_EQ(Save(1), 0);
      std::vector<int> order;
      int precision = 0, mode = -1;
      ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
        if (code == CGM_E_COLRTABLE || code == CGM_E_CELLARRAY) order.push_back(code);
        if (code == CGM_E_CELLARRAY) {
          precision = static_cast<RTI_CellArray*>(record)->precision;
          mode = static_cast<RTI_CellArray*>(record)->colourMode;
        }
      }));
      // One table comes for the picture and another right before the cells, for their 8-bit copy.
      // A third follows the cells, ahead of the polyline, whose colour index refers to the
      // picture's own colours.
      EXPECT_EQ(order, (std::vector<int>{CGM_E_COLRTABLE, CGM_E_COLRTABLE, CGM_E_CELLARRAY,
                                         CGM_E_COLRTABLE}));
      EXPECT_EQ(precision, 8);
      // Mode 0 means the cells are colour indices, not direct colours.
      EXPECT_EQ(mode, 0);
    }
    IMG_DestroyImage(image);
    OB_DestroySheet(again);
  }
}

// Turns two angles in radians into start and end points, with r1 along x and r2 along y. Equal
// angles make the points coincide, which stands for a full circle or ellipse: centre (5, 5),
// radius 3 and angles 0, 0 start and end at (8, 5).
OB_Object* Arc(OB_Sheet* sheet, float cx, float cy, float r1, float r2, float a0, float a1,
               int figurePart) {
  HV_ArcObject arc{};
  arc.geometry.centre = {cx, cy, 0};
  arc.geometry.radius1 = r1;
  arc.geometry.radius2 = r2;
  arc.geometry.start = {cx + r1 * std::cos(a0), cy + r2 * std::sin(a0), 0};
  arc.geometry.end = {cx + r1 * std::cos(a1), cy + r2 * std::sin(a1), 0};
  arc.line = OB_SheetDefaultsOf(sheet)->line;
  arc.fill = OB_SheetDefaultsOf(sheet)->fill;
  arc.fill.interiorStyle = 2;
  return Add(sheet, OB_KIND_ARC, &arc, figurePart);
}

// Circles and ellipses write their fill inside a figure, arcs none; a
// centre arc whose centre lies outside the sheet goes out by three points.
TEST_F(ExportTest, ArcsWriteTheirAttributesByElement) {
  OB_Object* first = Polyline({0, 0, 10, 0, 10, 10, 0, 0}, OB_CLOSED_POLYGON, 2, OB_FIGURE_FIRST);
  OB_ObjectFillBundle(first)->color = Colour(255, 0, 0);
  OB_Object* circle = Arc(sheet_, 5, 5, 3, 3, 0, 0, OB_FIGURE_MORE);
  OB_ObjectFillBundle(circle)->color = Colour(0, 0, 255);
  OB_Object* open = Arc(sheet_, 5, 5, 4, 2, 0, 1.5f, OB_FIGURE_MORE);
  OB_ObjectLineBundle(open)->color = Colour(0, 255, 0);
  // Just the top of a huge circle: it runs from about (91.6, -0.4) to (11.6, -0.4), while the
  // centre lies 2000 units below the drawing.
  Arc(sheet_, 50, -2000, 2000, 2000, 1.55f, 1.59f, OB_FIGURE_NONE);
  ASSERT_EQ(Save(4), 0);
  std::vector<int> sequence;
  for (int code : Codes())
    if (code == CGM_E_FILLCOLR || code == CGM_E_LINECOLR || code == CGM_E_CIRCLE ||
        code == CGM_E_ELLIPARC || code == CGM_E_ARC3PT || code == CGM_E_ARCCTR ||
        code == CGM_E_BEGFIGURE || code == CGM_E_ENDFIGURE)
      sequence.push_back(code);
  // The second FILLCOLR is the circle's blue, written inside the figure. The open arc's green is
  // not written before its ELLIPARC; the one LINECOLR comes with the last arc, ahead of the
  // ENDFIGURE that this arc brings about.
  EXPECT_EQ(sequence,
            (std::vector<int>{CGM_E_FILLCOLR, CGM_E_BEGFIGURE, CGM_E_FILLCOLR, CGM_E_CIRCLE,
                              CGM_E_ELLIPARC, CGM_E_LINECOLR, CGM_E_ENDFIGURE, CGM_E_ARC3PT}));
}

// Symbol instances: version 4 names the library once and writes SYMBOL per
// instance; version 1 writes the symbol's objects in the instance's place.
TEST_F(ExportTest, SymbolInstancesByVersion) {
  OB_Sheet* library = cgmxtest::LibraryWithLine("gear");
  ASSERT_NE(library, nullptr);
  for (float x : {10.0f, 30.0f}) {
    HV_SymbolInstanceObject data = cgmxtest::Placed(library, x, 5);
    OB_Object* instance = nullptr;
    ASSERT_EQ(OB_NewSymbolInstance(sheet_, &data, &instance), 0);
  }
  // The instances are made without the Add helper, so the sheet's extent is worked out here,
  // before the save needs it.
  OB_RecomputeSheetExtent(sheet_);
  ASSERT_EQ(Save(4), 0);
  std::vector<int> codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_SYMBOLLIBLIST), 1);
  EXPECT_EQ(Count(codes, CGM_E_SYMBOLLIBINDEX), 1);
  // Both instances have the same size and orientation, so these attributes go out once, like other
  // unchanged attributes.
  EXPECT_EQ(Count(codes, CGM_E_SYMBOLSIZE), 1);
  EXPECT_EQ(Count(codes, CGM_E_SYMBOLORI), 1);
  EXPECT_EQ(Count(codes, CGM_E_SYMBOL), 2);
  ASSERT_EQ(Save(1), 0);
  codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_SYMBOL), 0);
  // The library's single line is written once per instance, and no SYMBOL is left.
  EXPECT_EQ(Count(codes, CGM_E_LINE), 2);
}

// Patterns are defined once per picture; a MIL-D-28003 version-1 picture
// holds eight and fills with the first beyond them.
TEST_F(ExportTest, PatternsAreDefinedOncePerPicture) {
  // The sheet's old table is destroyed before its pointer is overwritten. The replacement holds
  // the built-in patterns, which are then looked up by name.
  OB_PatternTableDestroy(sheet_->patternTable);
  sheet_->patternTable = OB_MakeBuiltinPatterns();
  ASSERT_NE(sheet_->patternTable, nullptr);
  for (int i = 0; i < 10; ++i) {
    OB_Object* o = Polyline({0, 0, 10, 0, 10, 10, 0, 0}, OB_CLOSED_POLYGON, 3);
    OB_PatternEntry* pattern = nullptr;
    ASSERT_TRUE(
        OB_PatternTableFind(sheet_->patternTable, OB_BuiltinPatternTable[i].name, &pattern));
    OB_ObjectFillBundle(o)->pattern = pattern;
  }
  // An eleventh object repeats the first pattern, which must reuse index 1 and not define another
  // table.
  OB_Object* again = Polyline({0, 0, 10, 0, 10, 10, 0, 0}, OB_CLOSED_POLYGON, 3);
  OB_PatternTableFind(sheet_->patternTable, OB_BuiltinPatternTable[0].name,
                      &OB_ObjectFillBundle(again)->pattern);
  // In the second case objects 9 and 10 find the eight places taken and fall back to index 1,
  // which the eleventh uses by right. Index 1 is still written three times, since the pattern
  // changes each time even though the index does not.
  struct Case {
    int profile, version, tables;
    std::vector<int> indices;
  } cases[] = {{CGMX_PROFILE_OWN, 4, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}},
               {CGMX_PROFILE_MIL, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1}}};
  for (const Case& c : cases) {
    CGMX_ExportOptions o = Options(c.version, 1, 0);
    o.profileKind = c.profile;
    ASSERT_EQ(CGMX_SaveSheet(sheet_, path_.c_str(), &o, nullptr, nullptr, nullptr), 0);
    int tables = 0;
    std::vector<int> indices;
    ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
      if (code == CGM_E_PATTABLE) ++tables;
      if (code == CGM_E_PATINDEX) indices.push_back(*static_cast<int*>(record));
    }));
    EXPECT_EQ(tables, c.tables);
    // PATTERN INDEX goes out whenever the pattern changes.
    EXPECT_EQ(indices, c.indices);
  }
}

// Compressed cells cannot go out as clear text (1006); version 1 writes
// them as plain cells, and tile arrays as cell arrays too.
TEST_F(ExportTest, CompressedCellsByEncodingAndVersion) {
  IMG_Image* image = nullptr;
  IMG_Attr pad = IMG_AttrInt(IMG_TAG_ROW_PADDING, 16);
  ASSERT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], 4, 3, &pad, 1), 0);
  HV_CellArrayObject cells{};
  cells.geometry.compression = 11;  // deflate
  cells.geometry.corner1 = {0, 0, 0};
  cells.geometry.corner2 = {8, 6, 0};
  cells.geometry.corner3 = {8, 0, 0};
  cells.geometry.corner4 = {0, 6, 0};
  cells.geometry.nx = 4;
  cells.geometry.ny = 3;
  cells.geometry.image = image;
  Add(sheet_, OB_KIND_CELL_ARRAY, &cells);
  // Version 4 would keep the deflate coding, which clear text cannot carry, so the save reports
  // failure and leaves the reason in UT_LastError.
  EXPECT_EQ(Save(4, 0), 1);
  EXPECT_EQ(UT_LastError, 1006);
  ASSERT_EQ(Save(1), 0);
  std::vector<int> codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_CELLARRAY), 1);
  EXPECT_EQ(Count(codes, CGM_E_BEGTILEARRAY), 0);
  HV_TileArrayObject* tiles = nullptr;
  // This conversion returns 1 for success, unlike the calls around it that return 0.
  ASSERT_EQ(OB_CellArrayToTileArray(&tiles, &cells), 1);
  OB_RemoveAllObjects(sheet_);
  Add(sheet_, OB_KIND_TILE_ARRAY, tiles);
  // The record made by the conversion is released once the sheet has its object; the saves below
  // go through the sheet.
  OB_FreeTileArrayRecord(tiles, OB_REC_ALL, 1);
  ASSERT_EQ(Save(1), 0);
  codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_BEGTILEARRAY), 0);
  EXPECT_EQ(Count(codes, CGM_E_CELLARRAY), 1);
  ASSERT_EQ(Save(4), 0);
  EXPECT_EQ(Count(Codes(), CGM_E_TILE), 1);
  // Destroyed last, after the records that were made from it have been used.
  IMG_DestroyImage(image);
}

// The callback takes no argument and is passed as a plain function, so its count has to live
// outside the test; it is set to 0 just before the save.
int progressCalls = 0;
void CountProgress() {
  ++progressCalls;
}

// The progress callback runs once before anything is written and then
// before every 21st object; a text at (0, 0), centred, holding the seven
// tags of a composed sheet begins a picture of its own and is not written,
// one that lacks a later tag is an ordinary text.
TEST_F(ExportTest, ProgressStepsAndPictureMarkers) {
  for (int i = 0; i < 44; ++i) Polyline({0, 0, 1.0f * i, 1});
  // Builds the text by hand because the Text helper places it at (10, 10). The zeroed record
  // leaves the location at (0, 0), and anchor 4 centres it, as a marker requires.
  auto marker = [&](const char* text) {
    HV_TextObject t{};
    std::vector<uint16_t> units(text, text + std::strlen(text) + 1);
    t.content.text = units.data();
    t.attributes = OB_SheetDefaultsOf(sheet_)->text;
    t.attributes.height = 1;
    t.attributes.anchor = 4;
    return Add(sheet_, OB_KIND_TEXT, &t);
  };
  marker(
      "notes:type:overlay:crea:ann:date:NO DATE:desc:NO DESCRIPTION:colr:NO COLOR"
      ":visi:Visible:file:notes.cgm");
  Polyline({0, 0, 5, 5});
  marker("red:type:redline:crea:NO CREATOR:date:x:desc:y:colr:red:visi:Invisible:file:NO NAME");
  marker("plain:type:base:crea:a:date:b:desc:c:colr:d:visi:Visible");  // no ":file:"
  CGMX_ExportOptions o = Options(4, 1, 0);
  progressCalls = 0;
  ASSERT_EQ(CGMX_SaveSheet(sheet_, path_.c_str(), &o, nullptr, CountProgress, nullptr), 0);
  // The sheet holds 48 objects, 44 lines followed by three texts and a line, so the 63rd is not
  // reached.
  EXPECT_EQ(progressCalls, 3);  // the start, the 21st and the 42nd object
  std::vector<std::string> pictures;
  int texts = 0;
  ASSERT_TRUE(cvttest::ReadMetafile(path_, [&](int code, void* record, int*) {
    // Starts as null for each element, so the free below is harmless when the element is no BEGPIC
    // or the conversion gives nothing.
    char* name = nullptr;
    if (code == CGM_E_BEGPIC &&
        CVT_CgmString2CString(&name, static_cast<const CGM_Span*>(record)) == 0 && name)
      pictures.push_back(name);
    std::free(name);
    if (code == CGM_E_RESTRTEXT || code == CGM_E_TEXT) ++texts;
  }));
  // The 44 lines ahead of the first marker form the first picture. A marker's picture is named by
  // its text up to the type value, without the later tags.
  EXPECT_EQ(pictures,
            (std::vector<std::string>{"load:type:base", "notes:type:overlay", "red:type:redline"}));
  // The two complete markers are not written; the text without ":file:" is the one that remains.
  EXPECT_EQ(texts, 1);
}

// Every picture of a sheet defines the dashed line types the sheet uses; a
// later save of the sheet without them defines none.
TEST_F(ExportTest, DashedTypesAreDefinedInEveryPictureOfTheirSave) {
  // The dashed line comes before the marker and so falls in the first picture. The second picture
  // holds a plain line, yet it must define the type as well.
  OB_DashPattern pattern{};
  pattern.count = 2;
  pattern.repeat = 4.0f;
  pattern.elements[0] = pattern.elements[1] = 1;
  OB_Object* dashed = Polyline({0, 0, 10, 10});
  OB_ObjectLineBundle(dashed)->lineType = -2;
  OB_ObjectLineBundle(dashed)->dashes = OB_SharedDashPattern(pattern);
  HV_TextObject marker{};
  const char* text = "second:type:overlay:crea:a:date:b:desc:c:colr:d:visi:Visible:file:second.cgm";
  std::vector<uint16_t> units(text, text + std::strlen(text) + 1);
  marker.content.text = units.data();
  marker.attributes = OB_SheetDefaultsOf(sheet_)->text;
  marker.attributes.height = 1;
  marker.attributes.anchor = 4;
  Add(sheet_, OB_KIND_TEXT, &marker);
  Polyline({0, 0, 5, 5});
  ASSERT_EQ(Save(4), 0);
  std::vector<int> codes = Codes();
  EXPECT_EQ(Count(codes, CGM_E_BEGPIC), 2);
  // One definition for each of the two pictures.
  EXPECT_EQ(Count(codes, CGM_E_LINEEDGETYPEDEF), 2);
  // Back to a solid line without a pattern, so nothing in the sheet is dashed any more and a
  // definition left over from the first save would be seen.
  OB_ObjectLineBundle(dashed)->lineType = 1;
  OB_ObjectLineBundle(dashed)->dashes = nullptr;
  ASSERT_EQ(Save(4), 0);
  EXPECT_EQ(Count(Codes(), CGM_E_LINEEDGETYPEDEF), 0);
}

}  // namespace

// A save keeps every object or fails and leaves the file it would replace:
// one far point makes a 16-bit VDC unit larger than the small objects, whose
// lines then go out on one VDC point (kept, where they used to be left out)
// and whose circle would shrink to nothing (the save fails, saying which
// object, and the old file stays).
TEST_F(ExportTest, CoarseVdcKeepsEveryObjectOrFails) {
  Polyline({0, 0, 1, 1});
  Polyline({0, 0, 1, 0, 1, 1, 0, 1});
  // Even 65,536 steps over 2e7 units make a step of about 305, far more than the small shapes or
  // this line's 64. The length is a multiple of 2 because floats of this size are 2 apart; adding
  // 1 would be lost.
  Polyline({2e7f, 2e7f, 2e7f + 64, 2e7f});
  for (int wide : {0, 1}) {
    SCOPED_TRACE(wide);
    ASSERT_EQ(Save(4, 1, wide), 0);
    OB_Sheet* back = Reload();
    EXPECT_EQ(back->objects.count, 3);
    OB_DestroySheet(back);
  }
  Arc(sheet_, 0.5f, 0.5f, 0.25f, 0.25f, 0, 0, OB_FIGURE_NONE);
  auto bytes = [&] {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The contents of the last save in the loop, the 32-bit one, which the failing saves must leave
  // byte for byte.
  const std::string before = bytes();
  // Both failing saves run under one capture, so the message has to appear in at least one of
  // them.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Save(4, 1, 0), 1);
  EXPECT_EQ(Save(1, 0, 0), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  // Objects are counted from 1 in the message, and the kind is given as its number.
  EXPECT_NE(said.find("Object 4 of 4 (kind 6) could not be written"), std::string::npos) << said;
  EXPECT_EQ(bytes(), before);
  // With 32 bits a step over the same extent can be as fine as about 0.01, so the radius of 0.25
  // survives and all four objects load back.
  ASSERT_EQ(Save(4, 1, 1), 0);
  OB_Sheet* back = Reload();
  EXPECT_EQ(back->objects.count, 4);
  OB_DestroySheet(back);
}
