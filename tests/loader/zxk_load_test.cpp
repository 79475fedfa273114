// Crafted clear-text metafiles through the reader into a sheet: the state
// that attribute elements change, the colour table and its bounds, figures,
// object names, pictures and their names, truncated files and the inquiry.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_tables.h"
#include "foundation/ut_pool.h"
#include "loader/ob_load.h"
#include "loader/zxk_prim.h"
#include "loader/zxk_state.h"
#include "loader/zxk_tile.h"
#include "model/ob_access.h"
#include "model/ob_color.h"
#include "model/ob_color_slots.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_hotspot.h"
#include "model/ob_kinds.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "platform/imaging/iml_image.h"
#include "raster/img_colormap.h"
#include "raster/ras_raster.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/cvt_fixture.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_file.h"

namespace {

using zxktest::LoadTest;

std::string Metafile(const std::string& descriptor, const std::string& body) {
  return "BEGMF \"t\";\nMFVERSION 1;\nVDCTYPE integer;\n" + descriptor +
         "BEGPIC \"p\";\nVDCEXT 0 0 1000 1000;\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

struct Crafted {
  explicit Crafted(const std::string& text)
      : file("/tmp/zxk_loadXXXXXX", text.data(), text.size()) {}
  pwtest::TempFile file;
};

using zxktest::Objects;

TEST_F(LoadTest, AttributeElementsReachTheObjectsMadeAfterThem) {
  Crafted cgm(Metafile("MAXCOLRINDEX 7;\nCHARSETLIST std94 \"4/2\" std96 \"4/1\";\n",
                       "COLRTABLE 3 255 0 0;\nLINECOLR 3;\nLINETYPE 2;\nLINEWIDTH 4;\n"
                       "LINE (0,0) (10,10);\nLINETYPE 99;\nMARKERTYPE 4;\n"
                       "MARKER (5,5);\nINTSTYLE solid;\nPOLYGON (0,0) (10,0) (10,10);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 3u);
  HV_PolylineObject* line = nullptr;
  ASSERT_EQ(OB_GetPolylineData(objects[0], &line), 0);
  EXPECT_EQ(line->line.lineType, 2);
  EXPECT_FLOAT_EQ(line->line.lineWidth, 4.0f);
  int32_t* rgb = nullptr;
  ASSERT_NE(line->line.color, nullptr);
  ASSERT_TRUE(OB_ColorEntryValue(line->line.color, &rgb));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  HV_PolymarkerObject* marker = nullptr;
  ASSERT_EQ(OB_GetPolymarkerData(objects[1], &marker), 0);
  EXPECT_EQ(marker->marker.markerType, 4);
  HV_PolylineObject* polygon = nullptr;
  ASSERT_EQ(OB_GetPolylineData(objects[2], &polygon), 0);
  EXPECT_EQ(polygon->fill.interiorStyle, 2);           // solid
  EXPECT_EQ(sheet_->metafileState->line.lineType, 1);  // an unknown type falls back to solid
  ASSERT_EQ(sheet_->metafileState->charsets.count, 2);
  EXPECT_EQ(sheet_->metafileState->charsets.kinds[1], ZXK_CHARSET_96);
}

// A table sized anew holds white, then black, red, green, blue, cyan,
// magenta and yellow in turn, past the entries it kept.
TEST_F(LoadTest, ColourTablesStartWithTheBuiltInColoursInTurn) {
  static const int32_t turn[7][3] = {{255, 255, 0}, {0, 0, 0},     {255, 0, 0},  {0, 255, 0},
                                     {0, 0, 255},   {0, 255, 255}, {255, 0, 255}};
  ZXK_MetafileState state{};
  ASSERT_EQ(ZXK_InitMetafileState(&state, nullptr), 0);
  for (int maxIndex : {0, 1, 6, 7, 8, 13, 14, 15, 255, 1000, ZXK_MAX_COLOR_ENTRIES - 1}) {
    SCOPED_TRACE(maxIndex);
    ZXK_ClearMetafileState(&state, 0, 0);
    ASSERT_EQ(ZXK_SizeColorTable(&state, maxIndex), 0);
    ASSERT_EQ(state.colorCount, maxIndex + 1);
    for (int i = 0; i < state.colorCount; ++i) {
      const int32_t* rgb = &state.colorTable[3 * i];
      const int32_t* want = i == 0 ? nullptr : turn[i % 7];
      ASSERT_EQ(rgb[0], want ? want[0] : 255) << i;
      ASSERT_EQ(rgb[1], want ? want[1] : 255) << i;
      ASSERT_EQ(rgb[2], want ? want[2] : 255) << i;
    }
  }
  // Growing keeps the entries the table had.
  int colours[3] = {1, 2, 3};
  RTI_ColourTable one{20, 1, colours};
  ASSERT_EQ(ZXK_SizeColorTable(&state, 30), 0);
  ASSERT_EQ(ZXK_StoreColorTable(&state, &one), 1);
  ASSERT_EQ(ZXK_SizeColorTable(&state, 40), 0);
  EXPECT_EQ(state.colorTable[60], 1);
  EXPECT_EQ(state.colorTable[62], 3);
  EXPECT_EQ(state.colorTable[3 * 40], turn[40 % 7][0]);
  ZXK_ClearMetafileState(&state, 1, 0);
}

// States may hold one colour table between them (a sheet a picture each
// keeps the one its pictures' tables agree on): whatever one state is
// given, sized, stored or set, every state still holds exactly its own
// entries. Random steps over four states whose tables often agree, each
// checked against plain copies of what each state should hold.
TEST_F(LoadTest, StatesHoldingOneColourTableEachKeepTheirOwnEntries) {
  auto builtin = [](int64_t entries) {
    static const int32_t turn[7][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},  {0, 0, 255},
                                       {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    std::vector<int32_t> rgb(3 * static_cast<size_t>(entries), 255);
    for (int64_t i = 1; i < entries; ++i)
      for (int k = 0; k < 3; ++k) rgb[3 * i + k] = turn[(i - 1) % 7][k];
    return rgb;
  };
  constexpr int kStates = 4;
  ZXK_MetafileState states[kStates]{};
  std::vector<int32_t> want[kStates];
  for (int s = 0; s < kStates; ++s) {
    ASSERT_EQ(ZXK_InitMetafileState(&states[s], nullptr), 0);
    want[s] = builtin(256);
  }
  // Two runs of colours that stores take pieces of, so that tables agree.
  std::vector<int32_t> runs[2];
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 3 * 300; ++i) runs[r].push_back((i * (r + 3) + 7 * r) % 256);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 4000; ++step) {
    const int s = static_cast<int>(next(kStates));
    ZXK_MetafileState& state = states[s];
    const int count = state.colorCount;
    switch (next(6)) {
      case 0: {  // sized again
        const int entries = std::array<int, 3>{8, 256, 300}[next(3)];
        std::vector<int32_t> sized = builtin(entries);
        std::copy_n(want[s].begin(), 3 * std::min(count, entries), sized.begin());
        ASSERT_EQ(ZXK_SizeColorTable(&state, entries - 1), 0);
        want[s] = sized;
        break;
      }
      case 1:
      case 2: {  // a COLOUR TABLE element
        const int start = next(2) ? 0 : static_cast<int>(next(static_cast<uint32_t>(count)));
        const int n = static_cast<int>(next(static_cast<uint32_t>(count - start) + 1));
        const std::vector<int32_t>& run = runs[next(2)];
        RTI_ColourTable element{start, n, const_cast<int32_t*>(run.data())};
        ASSERT_EQ(ZXK_StoreColorTable(&state, &element), n);
        std::copy_n(run.begin(), 3 * n, want[s].begin() + 3 * start);
        break;
      }
      case 3: {  // the entries of another state, as a picture takes the defaults'
        const int from = static_cast<int>(next(kStates));
        ZXK_TakeColorEntries(&state, &states[from]);
        if (from != s)
          std::copy_n(want[from].begin(), 3 * std::min(count, states[from].colorCount),
                      want[s].begin());
        break;
      }
      case 4: {  // one entry set, as a background colour sets entry 0
        const int index = next(2) ? 0 : static_cast<int>(next(static_cast<uint32_t>(count)));
        const int32_t rgb[3] = {step % 256, 1, 2};
        ASSERT_EQ(ZXK_SetColorEntry(&state, index, rgb), 1);
        std::copy_n(rgb, 3, want[s].begin() + 3 * index);
        break;
      }
      default:  // freed and made again
        ZXK_ClearMetafileState(&state, 0, 0);
        ASSERT_EQ(ZXK_SizeColorTable(&state, 255), 0);
        want[s] = builtin(256);
        break;
    }
    for (int t = 0; t < kStates; ++t) {
      ASSERT_EQ(states[t].colorCount * size_t{3}, want[t].size()) << step << " state " << t;
      ASSERT_TRUE(std::equal(want[t].begin(), want[t].end(), states[t].colorTable))
          << step << " state " << t;
    }
  }
  for (ZXK_MetafileState& state : states) ZXK_ClearMetafileState(&state, 1, 0);
}

TEST_F(LoadTest, ColourTableIsBoundedAndRefusesIndicesOutsideIt) {
  ZXK_MetafileState state{};
  ASSERT_EQ(ZXK_InitMetafileState(&state, nullptr), 0);
  EXPECT_EQ(ZXK_SizeColorTable(&state, INT_MAX), 0);
  EXPECT_EQ(state.colorCount, ZXK_MAX_COLOR_ENTRIES);
  EXPECT_EQ(ZXK_SizeColorTable(&state, -1), 1);
  int colours[6] = {1, 2, 3, 4, 5, 6};
  RTI_ColourTable negative{-1, 2, colours};
  EXPECT_EQ(ZXK_StoreColorTable(&state, &negative), -1);
  RTI_ColourTable beyond{ZXK_MAX_COLOR_ENTRIES - 1, 2, colours};
  EXPECT_EQ(ZXK_StoreColorTable(&state, &beyond), -1);
  RTI_ColourTable last{ZXK_MAX_COLOR_ENTRIES - 1, 1, colours};
  EXPECT_EQ(ZXK_StoreColorTable(&state, &last), 1);
  int32_t rgb[3];
  ZXK_IndexColor(&state, ZXK_MAX_COLOR_ENTRIES - 1, rgb);
  EXPECT_EQ(rgb[2], 3);
  ZXK_IndexColor(&state, -5, rgb);  // outside: black
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  ZXK_ClearMetafileState(&state, 1, 0);

  // Through the reader: a huge maximum index loads, an entry past the
  // table is refused without stopping the load.
  Crafted cgm(
      Metafile("MAXCOLRINDEX 2000000000;\n", "COLRTABLE 70000 1 2 3;\nLINE (0,0) (1,1);\n"));
  EXPECT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_POLYLINE], 1);
  // The colour map of the largest table holds every entry.
  IMG_ColorMap* map = nullptr;
  ASSERT_EQ(OB_GetSheetMetafileColorMap(sheet_, &map), 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(IMG_GetColorMapSize(map), ZXK_MAX_COLOR_ENTRIES);
  IMG_DestroyColorMap(map);
}

TEST_F(LoadTest, FiguresGiveFigurePartsAndOnlyTheFirstKeepsItsFill) {
  Crafted cgm(Metafile("",
                       "INTSTYLE solid;\nBEGFIGURE;\nLINE (0,0) (1,1);\nLINE (1,1) (2,0);\n"
                       "LINE (2,0) (0,0);\nENDFIGURE;\nLINE (5,5) (6,6);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 4u);
  const int parts[] = {1, 2, 2, 0};
  const int styles[] = {2, 0, 0, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(objects[i]->figurePart, parts[i]) << i;
    EXPECT_EQ(objects[i]->state, 0u) << i;  // no figure part loads as selected
    HV_PolylineObject* line = nullptr;
    ASSERT_EQ(OB_GetPolylineData(objects[i], &line), 0);
    EXPECT_EQ(line->fill.interiorStyle, styles[i]) << i;
  }
}

// A figure holding a Bezier and a line marks both as its parts, so that a
// save writes the figure again and a reload finds the same parts.
TEST_F(LoadTest, FigurePartsOfBeziersAndLinesSurviveASave) {
  Crafted cgm(Metafile("",
                       "BEGFIGURE;\nPOLYBEZIER 2 (0,0) (1,1) (2,1) (3,0);\n"
                       "LINE (3,0) (0,0);\nENDFIGURE;\nLINE (5,5) (6,6);\n"));
  const int kinds[] = {OB_KIND_BEZIER, OB_KIND_POLYLINE, OB_KIND_POLYLINE};
  const int parts[] = {OB_FIGURE_FIRST, OB_FIGURE_MORE, OB_FIGURE_NONE};
  auto expectParts = [&](OB_Sheet* sheet) {
    auto objects = Objects(sheet);
    ASSERT_EQ(objects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(objects[i]->kind, kinds[i]) << i;
      EXPECT_EQ(objects[i]->figurePart, parts[i]) << i;
    }
  };
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  ZXK_CloseCgm();
  expectParts(sheet_);

  pwtest::TempFile saved("/tmp/zxk_figureXXXXXX", "", 0);
  CGMX_ExportOptions options = cgmxtest::Options(4, 1, 1);
  ASSERT_EQ(CGMX_SaveSheet(sheet_, saved.path(), &options, nullptr, nullptr, nullptr), 0);
  std::unique_ptr<OB_Sheet, void (*)(OB_Sheet*)> again(zxktest::NewSheet("again"), OB_DestroySheet);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(zxktest::LoadAll(saved.path(), again.get()), 0);
  ZXK_CloseCgm();
  expectParts(again.get());
}

// A continuous curve is built in its object, a discontinuous one copied in:
// one piece given either way loads the same record, in a figure (whose
// state both take before their bundles) and outside one.
TEST_F(LoadTest, OnePieceLoadsTheSameRecordContinuousOrNot) {
  auto load = [&](const char* continuity) {
    const std::string curve =
        std::string("POLYBEZIER ") + continuity + " (0,0) (1,1) (2,1) (3,0);\n";
    Crafted cgm(Metafile("", "INTSTYLE solid;\nLINECOLR 3;\nBEGFIGURE;\n" + curve +
                                 "LINE (3,0) (0,0);\nENDFIGURE;\n" + curve));
    OB_Sheet* sheet = zxktest::NewSheet("curves");
    EXPECT_EQ(zxktest::LoadAll(cgm.file.path(), sheet), 0);
    ZXK_CloseCgm();
    return std::unique_ptr<OB_Sheet, void (*)(OB_Sheet*)>(sheet, OB_DestroySheet);
  };
  auto continuous = load("2");
  auto pieces = load("1");
  auto a = Objects(continuous.get()), b = Objects(pieces.get());
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a[i]->kind, OB_KIND_BEZIER);
    ASSERT_EQ(b[i]->kind, OB_KIND_BEZIER);
    EXPECT_EQ(a[i]->figurePart, b[i]->figurePart);
    auto* x = static_cast<HV_BezierObject*>(OB_KindRecord(a[i]));
    auto* y = static_cast<HV_BezierObject*>(OB_KindRecord(b[i]));
    ASSERT_EQ(x->nanchors, y->nanchors);
    EXPECT_EQ(std::memcmp(x->anchors, y->anchors, sizeof *x->anchors * x->nanchors), 0);
    EXPECT_EQ(std::memcmp(x->extent, y->extent, sizeof x->extent), 0);
    EXPECT_EQ(x->fill.interiorStyle, y->fill.interiorStyle);
    EXPECT_EQ(x->fill.edgeVisibility, y->fill.edgeVisibility);
    EXPECT_EQ(x->line.lineWidth, y->line.lineWidth);
    ASSERT_NE(x->line.color, nullptr);
    ASSERT_NE(y->line.color, nullptr);
    EXPECT_EQ(x->line.color->red, y->line.color->red);
  }
}

// The dump of a load of the file into a new sheet.
std::string LoadedDump(const std::string& path) {
  OB_Sheet* sheet = zxktest::NewSheet("dirty");
  EXPECT_EQ(zxktest::LoadAll(path, sheet), 0);
  ZXK_CloseCgm();
  const std::string dump = DumpSheet(sheet);
  OB_DestroySheet(sheet);
  return dump;
}

// Fills blocks of the pools of the kinds with other bytes and hands them
// back, so that the next objects of those kinds take dirty blocks (the
// blocks a first load freed hold its records).
void DirtyObjectBlocks(std::initializer_list<int> kinds) {
  for (int kind : kinds) {
    UT_Pool* pool = OB_GetApplication()->objectPools[kind];
    std::vector<void*> blocks(64);
    for (void*& block : blocks) {
      ASSERT_EQ(UT_PoolAlloc(pool, &block), 0);
      std::memset(block, 0xA5, static_cast<size_t>(OB_ObjectBlockSize(kind)));
    }
    for (void* block : blocks) UT_PoolFree(pool, block);
  }
}

// Arcs of every kind, continuous curves and markers are written field by
// field into blocks that are not cleared first: loaded into blocks that
// freed objects left dirty, they dump as loaded into cleared ones, the
// elements that make no object (a circle without radius, a flat ellipse,
// three points on a line, a curve of one point) included.
TEST_F(LoadTest, ArcsCurvesAndMarkersLoadTheSameIntoBlocksLeftDirty) {
  Crafted cgm(
      Metafile("",
               "LINEWIDTH 3;\nCIRCLE (50,50) 20;\nCIRCLE (5,5) 0;\nINTSTYLE solid;\nFILLCOLR 2;\n"
               "ELLIPSE (50,50) (75,60) (45,65);\nELLIPSE (0,0) (0,0) (0,5);\n"
               "ARC3PT (40,0) (45,5) (50,0);\nARC3PT (0,0) (1,1) (2,2);\n"
               "ARCCTR (50,50) (0,1) (1,2) 20;\nARCCTRREV (75,25) (1,0) (0,1) 12;\n"
               "ELLIPARC (0,0) (10,0) (0,5) (1,0) (0,1);\n"
               "ARC3PTCLOSE (0,0) (1,1) (2,0) pie;\nARCCTRCLOSE (50,50) (0,1) (0,2) 20 chord;\n"
               "ARCCTRCLOSE (50,50) (1,1) (2,2) 20 pie;\n"
               "ELLIPARCCLOSE (50,50) (75,50) (50,65) (1,0) (1,0) chord;\n"
               "BEGFIGURE;\nARCCTR (5,5) (1,0) (0,1) 7;\nPOLYBEZIER 2 (0,0) (1,1) (2,1) (3,0);\n"
               "ENDFIGURE;\nPOLYBEZIER 2 (0,0) (1,1) (2,1) (3,0) (4,1) (5,1) (6,0);\n"
               "POLYBEZIER 2 (7,7);\nMARKERSIZE 4;\nMARKER (25,25) (50,50) (75,75);\n"
               "MARKERTYPE 1;\nMARKER (5,5);\n"));
  const std::string cleared = LoadedDump(cgm.file.path());
  EXPECT_NE(cleared.find("object arc"), std::string::npos);
  EXPECT_NE(cleared.find("object bezier"), std::string::npos);
  EXPECT_NE(cleared.find("object polymarker"), std::string::npos);
  DirtyObjectBlocks({OB_KIND_ARC, OB_KIND_BEZIER, OB_KIND_POLYMARKER});
  EXPECT_EQ(LoadedDump(cgm.file.path()), cleared);
}

// Texts are written field by field into blocks that are not cleared first:
// every kind of text (plain, appended after one that is not final,
// restricted across and along a path, turned, of a named font, empty, of a
// height too small to complete, after an attribute state met before) loads
// into blocks that freed objects left dirty as into cleared ones, and the
// texts that make no object (an appended text with none before it) leave
// nothing behind.
TEST_F(LoadTest, TextsLoadTheSameIntoBlocksLeftDirty) {
  Crafted cgm(Metafile(
      "FONTLIST \"Helvetica\" \"Times-Roman\";\n",
      "CHARHEIGHT 12;\nAPNDTEXT final \"lost\";\nTEXT (10,10) final \"plain\";\n"
      "TEXT (10,30) notfinal \"first \";\nAPNDTEXT notfinal \"then \";\n"
      "APNDTEXT final \"last\";\nAPNDTEXT final \"gone\";\n"
      "RESTRTEXT 200 20 (5,50) final \"restricted\";\nRESTRTEXT 200 20 (5,70) final \"\";\n"
      "TEXTFONTINDEX 2;\nTEXTALIGN ctr half 0.0 0.0;\nTEXT (500,500) final \"centred\";\n"
      "CHARORI -1 1 1 1;\nTEXT (600,600) final \"turned\";\n"
      "TEXTPATH DOWN;\nRESTRTEXT 40 300 (700,700) final \"down\";\n"
      "TEXT (700,100) final \"column\";\nTEXTPATH RIGHT;\nCHARORI 0 1 1 0;\n"
      "TEXTALIGN left base 0.0 0.0;\nTEXT (10,900) final \"\";\nCHARHEIGHT 0;\n"
      "TEXT (20,900) final \"flat\";\nCHARHEIGHT 12;\nTEXTFONTINDEX 1;\n"
      "TEXT (30,900) final \"plain again\";\n"));
  const std::string cleared = LoadedDump(cgm.file.path());
  size_t texts = 0;
  for (size_t at = cleared.find("object text"); at != std::string::npos;
       at = cleared.find("object text", at + 1))
    ++texts;
  EXPECT_EQ(texts, 13u);
  EXPECT_EQ(cleared.find("lost"), std::string::npos);
  EXPECT_EQ(cleared.find("gone"), std::string::npos);
  DirtyObjectBlocks({OB_KIND_TEXT});
  EXPECT_EQ(LoadedDump(cgm.file.path()), cleared);
}

// A colour element whose index the cache holds already is answered as the
// first element of that index was: indices in the table, at its end, past
// it (wrapped) and negative (refused: the colour before stays), on a sheet
// without a colour name and on one whose named colour overrides them all.
TEST_F(LoadTest, ColourIndicesAnswerAlikeFirstAndCached) {
  const int indices[] = {3, 1, 255, 300, -1, 0};
  std::string once;
  for (int index : indices) once += "LINECOLR " + std::to_string(index) + ";\nLINE (0,0) (1,1);\n";
  Crafted cgm(Metafile("", "COLRTABLE 1 10 20 30 40 50 60 70 80 90;\n" + once + once));
  for (const char* name : {static_cast<const char*>(nullptr), "red"}) {
    SCOPED_TRACE(name ? name : "no colour name");
    OB_Sheet* sheet = zxktest::NewSheet("colours");
    OB_SheetProperties colour{};
    colour.colorName = const_cast<char*>(name);
    OB_PutSheetProperties(sheet, &colour, OB_SP_COLOR_NAME);
    ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet), 0);
    ZXK_CloseCgm();
    auto objects = Objects(sheet);
    ASSERT_EQ(objects.size(), 2 * std::size(indices));
    const size_t n = std::size(indices);
    for (size_t i = 0; i < n; ++i) {
      const OB_ColorEntry* first = objects[i]->record.polyline.line.color;
      const OB_ColorEntry* cached = objects[n + i]->record.polyline.line.color;
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(cached, first) << "index " << indices[i];
      if (name) {
        EXPECT_EQ((std::vector<int>{first->red, first->green, first->blue}),
                  (std::vector<int>{255, 0, 0}));
      }
    }
    // The first index takes its table colour; a refused index keeps the one before.
    if (!name) {
      EXPECT_EQ(objects[0]->record.polyline.line.color->blue, 90);
      EXPECT_EQ(objects[4]->record.polyline.line.color, objects[3]->record.polyline.line.color);
    }
    OB_DestroySheet(sheet);
  }
}

// Lines and polygons take their extent from the box of their points as they
// are converted, and lines, polygons and arcs leave out the rebind on
// insertion when their bundles hold the sheet's own entries. Across random
// points (integer and real coordinates, incremental lists, lists a polygon
// closes), line and edge widths in both modes and interior styles (solid in
// the background colour among them), each extent is what working it out
// again from the object's points gives, to the bit, and every colour slot
// holds an entry of the sheet's own table, also where the sheet's colour
// name overrides the file's colours with an entry of another table.
TEST_F(LoadTest, OutlinesTakeTheBoxOfTheirPointsAndTheirSheetsOwnEntries) {
  std::mt19937 random(67);
  auto number = [&](bool real) {
    const int whole = int(random() % 2001) - 1000;
    return real ? std::to_string(whole) + "." + std::to_string(random() % 100)
                : std::to_string(whole);
  };
  for (bool real : {false, true}) {
    std::string body = "COLRTABLE 1 255 255 255 10 20 30 200 0 0 0 90 0;\n";
    auto point = [&] { return "(" + number(real) + "," + number(real) + ") "; };
    for (int i = 0; i < 400; ++i) {
      switch (random() % 14) {
        case 0:
          body += "LINEWIDTH " + std::to_string(random() % 7) + (real ? ".5;\n" : ";\n");
          break;
        case 1:
          body += "EDGEWIDTH " + std::to_string(random() % 5) + ";\n";
          break;
        case 2:
          body += std::string("INTSTYLE ") +
                  (random() % 3 == 0 ? "hollow"
                   : random() % 2    ? "solid"
                                     : "empty") +
                  ";\n";
          break;
        case 3:
          body += std::string("EDGEVIS ") + (random() % 2 ? "on" : "off") + ";\n";
          break;
        case 4:
          body += "FILLCOLR " + std::to_string(random() % 5) + ";\nLINECOLR " +
                  std::to_string(random() % 5) + ";\n";
          break;
        case 5:
          body += "EDGECOLR " + std::to_string(random() % 5) + ";\n";
          break;
        case 6:
          body += "CIRCLE " + point() + std::to_string(1 + random() % 50) + ";\n";
          break;
        case 7:
          body += "ARCCTR " + point() + "(1,0) (0,1) " + std::to_string(1 + random() % 50) + ";\n";
          break;
        default: {
          static const char* const kinds[] = {
              "LINE", "INCRLINE", "DISJTLINE", "INCRDISJTLINE", "POLYGON", "INCRPOLYGON", "RECT"};
          const char* kind = kinds[random() % std::size(kinds)];
          const int points = std::string(kind) == "RECT" ? 2 : 3 + int(random() % 5);
          const std::string first = point();
          body += kind + std::string(" ") + first;
          for (int k = 1; k < points; ++k) body += point();
          // Now and then a polygon whose last point is its first.
          if (std::string(kind) == "POLYGON" && random() % 3 == 0) body += first;
          body += ";\n";
        }
      }
    }
    const std::string text = "BEGMF \"t\";\nMFVERSION 1;\nVDCTYPE " +
                             std::string(real ? "real" : "integer") +
                             ";\nBEGPIC \"p\";\nLINEWIDTHMODE abs;\nEDGEWIDTHMODE scaled;\nVDCEXT "
                             "-1000 -1000 1000 1000;\nBEGPICBODY;\n" +
                             body + "ENDPIC;\nENDMF;\n";
    Crafted cgm(text);
    for (const char* name : {static_cast<const char*>(nullptr), "red"}) {
      SCOPED_TRACE(testing::Message()
                   << (real ? "real" : "integer") << ", " << (name ? name : "no colour name"));
      OB_Sheet* sheet = zxktest::NewSheet("outlines");
      OB_SheetProperties colour{};
      colour.colorName = const_cast<char*>(name);
      OB_PutSheetProperties(sheet, &colour, OB_SP_COLOR_NAME);
      ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet), 0);
      ZXK_CloseCgm();
      int polylines = 0, arcs = 0, red = 0;
      for (OB_Object* o : Objects(sheet)) {
        EXPECT_TRUE(OB_ObjectSlotsBound(o, sheet->colorTable, OB_SheetPatternsToBind(sheet)))
            << o->kind;
        if (o->kind == OB_KIND_ARC) ++arcs;
        if (o->kind != OB_KIND_POLYLINE) continue;
        ++polylines;
        HV_PolylineObject again = o->record.polyline;
        std::fill(again.extent, again.extent + 4, -1.0f);
        OB_UpdatePolylineExtent(&again);
        ASSERT_EQ(std::memcmp(again.extent, o->record.polyline.extent, sizeof again.extent), 0)
            << "polyline " << polylines;
        // The colour name replaces the colour of every colour element.
        const OB_ColorEntry* c = o->record.polyline.line.color;
        if (c && c->red == 255 && c->green == 0 && c->blue == 0) ++red;
      }
      EXPECT_GT(polylines, 100);
      EXPECT_GT(arcs, 20);
      if (name) {
        EXPECT_GT(red, polylines / 2);
      }
      OB_DestroySheet(sheet);
    }
  }
}

// Texts are built inside their object: an appended text with no text to
// follow makes no object and leaves nothing behind, and one that follows a
// text that is not final becomes its own text after it.
TEST_F(LoadTest, AppendedTextsWithoutATextBeforeMakeNoObject) {
  Crafted cgm(Metafile("",
                       "APNDTEXT final \"lost\";\nTEXT (10,10) notfinal \"ab\";\n"
                       "APNDTEXT final \"cd\";\nAPNDTEXT final \"gone\";\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 2u);
  const char* expected[] = {"ab", "cd"};
  for (size_t i = 0; i < objects.size(); ++i) {
    ASSERT_EQ(objects[i]->kind, OB_KIND_TEXT);
    const uint16_t* text = objects[i]->record.text.content.text;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              std::u16string(expected[i], expected[i] + 2));
  }
  // The appended text starts where the first ends.
  EXPECT_GT(objects[1]->record.text.content.location.x, objects[0]->record.text.content.location.x);
}

// The characters of texts made at load are carved from shared chunks: each
// text keeps its own through edits (another text put in, its own put in
// again), copies of its object, removal and the sheet's end, beside
// neighbours that take other paths. Under AddressSanitizer a carved text
// given to free(), or read after it went back, fails the test.
TEST_F(LoadTest, LoadedTextsKeepTheirCharactersThroughEditsCopiesAndRemoval) {
  constexpr int kTexts = 2000;
  std::string body;
  std::vector<std::u16string> expected;
  for (int i = 0; i < kTexts; ++i) {
    const std::string s = i % 5 == 4 ? "" : "T" + std::to_string(i) + std::string(i % 40, 'x');
    switch (i % 5) {
      case 1:
        body += "RESTRTEXT 200 20 (5, 5) final \"" + s + "\";\n";
        break;
      case 2:
        body += "TEXT (5, 5) notfinal \"" + s.substr(0, 1) + "\";\nAPNDTEXT final \"" +
                s.substr(1) + "\";\n";
        expected.emplace_back(s.begin(), s.begin() + 1);
        break;
      default:
        body += "TEXT (5, 5) final \"" + s + "\";\n";
    }
    expected.emplace_back(i % 5 == 2 ? s.begin() + 1 : s.begin(), s.end());
  }
  Crafted cgm(Metafile("", body));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), expected.size());
  auto text = [](const OB_Object* o) {
    const uint16_t* t = o->record.text.content.text;
    return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string(u"(null)");
  };
  std::u16string edited = u"edited";
  OB_TextContent other{reinterpret_cast<uint16_t*>(edited.data()), {1, 2, 0}, 1, 1};
  std::vector<OB_Object*> copies;
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(objects[i]->kind, OB_KIND_TEXT);
    ASSERT_EQ(text(objects[i]), expected[i]);
    switch (i % 4) {
      case 0:
        ASSERT_EQ(OB_PutText(objects[i], &other, OB_CONTENT_ALL), 0);
        expected[i] = edited;
        break;
      case 1:
        ASSERT_EQ(OB_PutText(objects[i], &objects[i]->record.text.content, OB_CONTENT_TEXT), 0);
        break;
      case 2:
        copies.push_back(OB_CopyObject(objects[i], sheet_));
        ASSERT_NE(copies.back(), nullptr);
        ASSERT_EQ(OB_InsertObject(sheet_, copies.back(), sheet_->objects.tail, 0, 0, 0), 0);
        EXPECT_EQ(text(copies.back()), expected[i]);
        ASSERT_EQ(OB_RemoveObject(objects[i]), 0);
        break;
      default:
        break;
    }
  }
  for (size_t i = 0, k = 0; i < objects.size(); ++i)
    EXPECT_EQ(text(i % 4 == 2 ? copies[k++] : objects[i]), expected[i]) << i;
  for (size_t k = 0; k < copies.size(); k += 2) ASSERT_EQ(OB_RemoveObject(copies[k]), 0);
}

TEST_F(LoadTest, ApplicationDataNamesFollowingObjects) {
  Crafted cgm(Metafile("",
                       "APPLDATA 3286 \"wheel\";\nLINE (0,0) (1,1);\nLINE (0,0) (1,2);\n"
                       "APPLDATA 3286 \"none\";\nLINE (0,0) (1,3);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_STREQ(objects[0]->name, "wheel");
  EXPECT_STREQ(objects[1]->name, "wheel");
  EXPECT_TRUE(!objects[2]->name || !*objects[2]->name);
}

TEST_F(LoadTest, PolybezierContinuityDecidesTheObjectCount) {
  Crafted cgm(Metafile("",
                       "POLYBEZIER 1 (0,0) (1,1) (2,1) (3,0) (4,0) (5,1) (6,1) (7,0);\n"
                       "POLYBEZIER 2 (0,0) (1,1) (2,1) (3,0) (4,1) (5,1) (6,0);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_BEZIER], 3);
}

// A hollow polygon is kept hollow with the edge as the file said: the
// drawing outlines it in its fill colour whatever its edge.
TEST_F(LoadTest, HollowPolygonKeepsItsStyleAndItsEdgeVisibility) {
  Crafted cgm(Metafile("", "INTSTYLE hollow;\nEDGEVIS off;\nPOLYGON (0,0) (10,0) (10,10);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 1u);
  HV_PolylineObject* polygon = nullptr;
  ASSERT_EQ(OB_GetPolylineData(objects[0], &polygon), 0);
  EXPECT_EQ(polygon->fill.interiorStyle, 1);
  EXPECT_EQ(polygon->fill.edgeVisibility, 0);
}

TEST_F(LoadTest, ReversedVdcExtentFlipsBothAxes) {
  std::string text =
      "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 1000 1000 0 0;\nBEGPICBODY;\n"
      "LINE (100,200) (300,400);\nENDPIC;\nENDMF;\n";
  Crafted cgm(text);
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 1u);
  HV_PolylineObject* line = nullptr;
  ASSERT_EQ(OB_GetPolylineData(objects[0], &line), 0);
  EXPECT_FLOAT_EQ(line->geometry.points[0].x, -100);
  EXPECT_FLOAT_EQ(line->geometry.points[0].y, -200);
}

TEST_F(LoadTest, PicturesGoIntoOneSheetAndReportTheNextName) {
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\n";
  const char* names[] = {"one", "two:type:redline", "three:type:base"};
  for (const char* name : names)
    text += std::string("BEGPIC \"") + name + "\";\nBEGPICBODY;\nLINE (0,0) (1,1);\nENDPIC;\n";
  text += "ENDMF;\n";
  Crafted cgm(text);
  char* description = nullptr;
  int wide = 0;
  ASSERT_EQ(ZXK_OpenCgm(cgm.file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
  std::free(description);
  const int kinds[] = {2, 0, 5};
  const char* next[] = {"two", "three", ""};
  for (int i = 0; i < 3; ++i) {
    int kind = 5;
    char name[256] = "";
    ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0) << i;
    EXPECT_EQ(kind, kinds[i]) << i;
    if (kind != 5) {
      EXPECT_STREQ(name, next[i]) << i;
    }
  }
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_POLYLINE], 3);
  EXPECT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// Each picture starts from the metafile's colour table: an index a picture
// before coloured through its own table takes the default colour again in
// the next picture, however many look-ups the pictures before answered.
TEST_F(LoadTest, EachPictureResolvesIndexColoursThroughItsOwnTable) {
  auto picture = [](const char* name, const char* table) {
    return std::string("BEGPIC \"") + name + "\";\nBEGPICBODY;\n" + table +
           "LINECOLR 5;\nLINE (0,0) (1,1);\nMARKERCOLR 5;\nMARKER (2,2);\nENDPIC;\n";
  };
  auto colours = [](OB_Sheet* sheet) {
    std::vector<std::vector<int32_t>> out;
    for (OB_Object* o : Objects(sheet)) {
      OB_ColorEntry* entry = o->kind == OB_KIND_POLYLINE ? o->record.polyline.line.color
                                                         : OB_ObjectMarkerBundle(o)->color;
      int32_t* rgb = nullptr;
      EXPECT_TRUE(entry && OB_ColorEntryValue(entry, &rgb));
      out.push_back(rgb ? std::vector<int32_t>(rgb, rgb + 3) : std::vector<int32_t>{});
    }
    return out;
  };
  const std::string head = "BEGMF \"t\";\nMFVERSION 1;\n";
  Crafted alone(head + picture("plain", "") + "ENDMF;\n");
  ASSERT_EQ(zxktest::LoadAll(alone.file.path(), sheet_), 0);
  ZXK_CloseCgm();
  const auto plain = colours(sheet_);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_NE(plain[0], (std::vector<int32_t>{255, 0, 0}));
  ASSERT_NE(plain[0], (std::vector<int32_t>{0, 0, 255}));
  OB_Sheet* sheet = zxktest::NewSheet("pictures");
  ASSERT_NE(sheet, nullptr);
  std::string text = head;
  for (int i = 0; i < 3; ++i)
    text += picture("red", "COLRTABLE 5 255 0 0;\n") + picture("plain", "") +
            picture("blue", "COLRTABLE 5 0 0 255;\n");
  Crafted cgm(text + "ENDMF;\n");
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet), 0);
  const auto loaded = colours(sheet);
  ASSERT_EQ(loaded.size(), 18u);
  const std::vector<int32_t> red{255, 0, 0}, blue{0, 0, 255};
  for (size_t i = 0; i < loaded.size(); ++i) {
    const size_t kind = i / 2 % 3;
    EXPECT_EQ(loaded[i], kind == 0 ? red : kind == 1 ? plain[i % 2] : blue) << i;
  }
  ZXK_CloseCgm();
  OB_DestroySheet(sheet);
}

TEST(PictureNames, SplitNameAndType) {
  struct Case {
    const char* in;
    int result, kind;
    const char* name;
  } cases[] = {
      {"plan:type:redline", 0, 2, "plan"}, {"plan:type:", 1, 1, "plan"},
      {"plan:type:Base", 1, 1, "plan"},    {"", 0, 1, "Picture"},
      {"x:type:hotspot", 0, 1, "x"},       {"plain", 0, 1, "plain"},
  };
  for (const auto& c : cases) {
    int kind = -1;
    char name[256];
    EXPECT_EQ(ZXK_SplitPictureName(c.in, &kind, name), c.result) << c.in;
    EXPECT_EQ(kind, c.kind) << c.in;
    EXPECT_STREQ(name, c.name) << c.in;
  }
  // A long name is cut to the 255 bytes the buffer holds with its end.
  const std::string longName(300, 'n');
  int kind = -1;
  char name[256];
  EXPECT_EQ(ZXK_SplitPictureName(longName.c_str(), &kind, name), 0);
  EXPECT_EQ(std::string(name), longName.substr(0, 255));
}

TEST_F(LoadTest, InquiryRefusesToRunWhileAMetafileIsOpen) {
  std::string text =
      "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"first:type:base\";\nBEGPICBODY;\n"
      "ENDPIC;\nBEGPIC \"second\";\nBEGPICBODY;\nLINE (0,0) (1,1);\nENDPIC;\nENDMF;\n";
  Crafted cgm(text);
  int kind = 0;
  char name[256];
  ASSERT_EQ(ZXK_InquireFirstPicture(cgm.file.path(), &kind, name, sizeof name), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_STREQ(name, "first");
  char* description = nullptr;
  int wide = 0;
  ASSERT_EQ(ZXK_OpenCgm(cgm.file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
  EXPECT_EQ(ZXK_InquireFirstPicture(cgm.file.path(), &kind, name, sizeof name), 1);
  // The open load goes on unharmed.
  for (int i = 0; i < 2; ++i) {
    kind = 5;
    ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0);
  }
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_POLYLINE], 1);
}

TEST_F(LoadTest, ProfileKindFromTheDescription) {
  EXPECT_EQ(OB_ProfileKindOfDescription(nullptr), 4);
  EXPECT_EQ(OB_ProfileKindOfDescription("x ProfileId:WebCGM"), 3);
  EXPECT_EQ(OB_ProfileKindOfDescription("MIL-D-28003 GREXCHANGE"), 1);
  EXPECT_EQ(OB_ProfileKindOfDescription("plain"), 0);
}

// A record that is no sheet is a missing sheet, whatever it is: no load is
// tried and the code says so (it said "out of memory" before).
TEST_F(LoadTest, LoadingIntoSomethingElseThanASheetIsRefusedAsAMissingSheet) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  for (void* record : {static_cast<void*>(nullptr), static_cast<void*>(window)}) {
    EXPECT_EQ(
        OB_LoadCgmIntoSheet("/nonexistent.cgm", static_cast<OB_Sheet*>(record), nullptr, nullptr),
        1);
    EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  }
  OB_DestroyWindow(window);
}

// Every prefix of two real files: the load ends with result 1 and error 9
// or reads what is there, and the sheet takes a further object afterwards.
// Cell arrays whose cells do not fit their data fail the read, whether the
// data is small or larger than the reader's scratch area; with their data
// whole they load as one cell array whose picture is made when first read.
TEST_F(LoadTest, CellArraysWhoseCellsDoNotFitTheirDataFailTheRead) {
  for (int side : {4, 600}) {  // 600 x 600 bytes do not fit the scratch area
    for (bool whole : {true, false}) {
      SCOPED_TRACE(testing::Message() << side << (whole ? " whole" : " one row short"));
      std::vector<unsigned char> data(static_cast<size_t>(side) * side, 3);
      if (!whole) data.resize(data.size() - side);
      const std::string path = cvttest::TempPath("zxk_cells");
      ASSERT_TRUE(cvttest::WriteMetafile(path, cvttest::BINARY, 0, [&] {
        RTI_CellArray c{};
        c.q = {{side}, {side}};
        c.r = {{side}, {0}};
        c.nx = c.ny = side;
        c.precision = 8;
        c.representation = 1;
        c.rowAlignment = 1;
        c.length = static_cast<int>(data.size());
        c.data = data.data();
        return CGMW_WriteCellArray(&c) == 0;
      }));
      OB_Sheet* sheet = zxktest::NewSheet("cells");
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(zxktest::LoadAll(path, sheet), whole ? 0 : 1);
      ZXK_CloseCgm();
      auto objects = Objects(sheet);
      if (whole) {
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_EQ(objects[0]->kind, OB_KIND_CELL_ARRAY);
        RAS_Raster* raster =
            static_cast<HV_CellArrayObject*>(OB_KindRecord(objects[0]))->geometry.raster;
        ASSERT_NE(raster, nullptr);
        EXPECT_LT(raster->Handle, 0);  // not made yet
        int width = 0, bits = 0;
        IML_GetHeader(RAS_Handle(raster), &width, nullptr, &bits);
        EXPECT_EQ(width, side);
        EXPECT_EQ(bits, 8);
      } else {
        EXPECT_TRUE(objects.empty());
      }
      OB_DestroySheet(sheet);
      std::remove(path.c_str());
    }
  }
}

TEST_F(LoadTest, TruncatedFilesEndTheLoadCleanly) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm/plotutils", ".cgm");
  ASSERT_GE(files.size(), 2u);
  for (size_t f = 0; f < 2; ++f) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(pwtest::ReadWholeFile(files[f], bytes));
    // Cuts behind END METAFILE (only trailing layout lost) may load whole.
    std::string text(bytes.begin(), bytes.end());
    size_t end = text.rfind("ENDMF;");
    size_t complete = end == std::string::npos ? bytes.size() : end + 6;
    size_t step = bytes.size() > 4000 ? bytes.size() / 2000 : 1;
    for (size_t cut = 0; cut < bytes.size(); cut += step) {
      pwtest::TempFile part("/tmp/zxk_cutXXXXXX", bytes.data(), cut);
      OB_SheetProperties props{};
      props.scale = 1.0f;
      OB_Sheet* sheet = OB_NewSheet(&props);
      ASSERT_NE(sheet, nullptr);
      int result = OB_LoadCgmIntoSheet(part.path(), sheet, nullptr, nullptr);
      if (cut < complete) {
        EXPECT_EQ(result, 1) << files[f] << " cut at " << cut;
        EXPECT_EQ(OB_GetLastError(), OB_ERR_LOADER) << files[f] << " cut at " << cut;
      }
      HV_PolylineObject record{};
      OB_Point points[2] = {{0, 0, 0}, {1, 1, 0}};
      record.geometry.npoints = 2;
      record.geometry.points = points;
      OB_Object* made = nullptr;
      EXPECT_EQ(OB_NewPolyline(sheet, &record, &made), 0);
      OB_DestroySheet(sheet);
    }
  }
}

}  // namespace

namespace {

// A tile array opened on the load of a crafted metafile (the descriptor
// read, so the context holds the sheet and the structure stack).
class TileArrayLoadTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    text_ = Metafile("", "");
    file_ = std::make_unique<Crafted>(text_);
    char* description = nullptr;
    int wide = 0;
    ASSERT_EQ(ZXK_OpenCgm(file_->file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
    std::free(description);
    context_ = ZXK_GetLoadContext();
  }
  RTI_TileArray Array(int path, int line) {
    RTI_TileArray e{};
    e.tilesInPath = path;
    e.tilesInLine = line;
    e.cellsPerTileInPath = e.cellsPerTileInLine = 8;
    e.cellSizeInPath = e.cellSizeInLine = 1;
    e.imageCellsInPath = 8 * path;
    e.imageCellsInLine = 8 * line;
    return e;
  }
  std::string text_;
  std::unique_ptr<Crafted> file_;
  ZXK_LoadContext* context_ = nullptr;
};

TEST_F(TileArrayLoadTest, TilesBeyondTheDeclaredCountFailTheirElement) {
  CGM_SdrMember none{};
  unsigned char data[4] = {0, 0, 0, 0};
  RTI_Tile tile{0, 3, 0, 1, &none, 4, data};          // group-3 fax data
  EXPECT_EQ(ZXK_TileElement(context_, &tile, 0), 0);  // no tile array open
  RTI_TileArray array = Array(2, 1);
  ASSERT_EQ(ZXK_BeginTileArray(context_, &array), 1);
  EXPECT_EQ(ZXK_TileElement(context_, &tile, 0), 1);
  EXPECT_EQ(ZXK_TileElement(context_, &tile, 0), 1);
  EXPECT_EQ(ZXK_TileElement(context_, &tile, 0), 0);
  // Group-3 tiles cannot become a cell array: the tile array stays and the
  // load reports it.
  EXPECT_EQ(ZXK_EndTileArray(context_), 1);
  EXPECT_EQ(context_->dropped[CGM_E_ENDTILEARRAY], 1);
  auto counts = zxktest::CountKinds(sheet_);
  EXPECT_EQ(counts[OB_KIND_TILE_ARRAY], 1);
  EXPECT_EQ(counts[OB_KIND_CELL_ARRAY], 0);
  EXPECT_EQ(ZXK_EndTileArray(context_), 0);  // nothing open any more
}

// A cell array spends of the picture's image budget what it holds: packed
// bytes once (the raster's copy of the reader's data), cells expanded on
// the way twice (the expansion and the raster's copy live together).
TEST_F(TileArrayLoadTest, CellArraysSpendTheBytesTheyHold) {
  unsigned char data[64] = {};
  RTI_CellArray cells{};
  cells.q = {};
  cells.r = {};
  cells.nx = cells.ny = 8;
  cells.precision = 8;
  cells.representation = 1;
  cells.length = 64;
  cells.data = data;
  cells.rowAlignment = 1;
  RTI_ElementInfo info{CGM_E_CELLARRAY, context_};
  struct Case {
    int precision, representation;
    int64_t spent;
  };
  for (const Case& c : {Case{8, 1, 64}, Case{1, 1, 128}, Case{8, 0, 128}}) {
    SCOPED_TRACE(c.precision * 10 + c.representation);
    RTI_CellArray e = cells;
    e.precision = c.precision;
    e.representation = c.representation;
    context_->imageBytes = 0;
    context_->imageBudget = c.spent;  // room for one and no more
    const int dropped = context_->dropped[CGM_E_CELLARRAY];
    std::vector<unsigned char> runs;
    if (c.representation == 0) {
      // Run-length: each row one run of 8 cells of index 1, padded to 16 bits.
      for (int row = 0; row < 8; ++row) runs.insert(runs.end(), {0, 8, 1, 0});
      e.data = runs.data();
      e.length = static_cast<int>(runs.size());
      e.integerPrecision = 16;
    }
    EXPECT_EQ(ZXK_CellArrayCallback(&info, &e, nullptr), 1);
    EXPECT_EQ(context_->imageBytes, c.spent);
    EXPECT_EQ(context_->dropped[CGM_E_CELLARRAY], dropped);
    EXPECT_EQ(ZXK_CellArrayCallback(&info, &e, nullptr), 1);
    EXPECT_EQ(context_->dropped[CGM_E_CELLARRAY], dropped + 1);
  }
  context_->imageBudget = 0;
}

// A picture's images may take a few hundred times the file's size, within
// the floor and the cap; a context with no file gets the cap.
TEST_F(LoadTest, ImageBudgetFollowsTheOpenFilesSize) {
  for (size_t padding : {size_t{0}, size_t{100000}, size_t{1} << 20}) {
    const std::string text = Metafile("", "LINE (0,0) (1,1);\n" + std::string(padding, ' '));
    Crafted cgm(text);
    char* description = nullptr;
    int wide = 0;
    ASSERT_EQ(ZXK_OpenCgm(cgm.file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
    std::free(description);
    const int64_t expected = std::clamp(int64_t(text.size()) * ZXK_IMAGE_EXPANSION,
                                        ZXK_IMAGE_BUDGET_FLOOR, ZXK_PICTURE_IMAGE_BUDGET);
    EXPECT_EQ(ZXK_ImageBudget(ZXK_GetLoadContext()), expected) << padding;
    ZXK_CloseCgm();
  }
  ZXK_LoadContext none{};
  EXPECT_EQ(ZXK_ImageBudget(&none), ZXK_PICTURE_IMAGE_BUDGET);
}

TEST_F(LoadTest, ZeroLengthSymbolOrientationKeepsTheLastDirection) {
  Crafted cgm(Metafile("", "SYMBOLORI 0 0 0 0;\nLINE (0,0) (1,1);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  const ZXK_MetafileState* state = sheet_->metafileState;
  EXPECT_FLOAT_EQ(state->symbolUp[1], 1.0f);
  EXPECT_FLOAT_EQ(state->symbolBase[0], 1.0f);
  EXPECT_TRUE(std::isfinite(state->symbolUp[0]) && std::isfinite(state->symbolBase[1]));
}

}  // namespace

namespace {

// The library sheet "gear" in the window the loader looks in; null when it
// cannot be made.
OB_Sheet* GearLibrary() {
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0) return nullptr;
  window->properties.name = strdup("main_app_window");
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  OB_Sheet* library = OB_NewSheet(&props);
  if (!library || OB_AttachLibrarySheet(window, library, "parts.cgm", "gear") != 0) return nullptr;
  return library;
}

TEST_F(LoadTest, SymbolElementsPlaceOneInstancePerPointFromTheLibrarySheet) {
  OB_Sheet* library = GearLibrary();
  ASSERT_NE(library, nullptr);
  Crafted cgm(Metafile("SYMBOLLIBLIST \"bolt\" \"gear\";\n",
                       "SYMBOLLIBINDEX 2;\nSYMBOLCOLR 2;\nSYMBOL 1 (0,0) (5,5);\n"
                       "SYMBOL 1 (9,9);\nSYMBOLLIBINDEX 1;\nSYMBOL 1 (3,3);\n"));
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 3u);  // "bolt" has no library sheet
  auto* instance = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(objects[1]));
  EXPECT_EQ(instance->symbol, library);
  EXPECT_FLOAT_EQ(instance->insertX, 5);
  // The symbol colour paints the instances of its element, then lapses.
  ASSERT_NE(instance->display.color, nullptr);
  EXPECT_EQ(instance->display.color->red, 255);
  EXPECT_EQ(instance->display.color->green, 0);
  EXPECT_EQ(static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(objects[2]))->display.color,
            nullptr);
  EXPECT_EQ(ZXK_GetLoadContext()->dropped[CGM_E_SYMBOL], 1);
}

// SYMBOL SIZE carries the height before the width, whatever the indicator;
// SYMBOL ORIENTATION turns with the picture's axes as the points do, so a
// picture whose y axis runs down turns the symbol's up vector down too.
TEST_F(LoadTest, SymbolSizeReadsHeightThenWidthAndOrientationFollowsThePictureAxes) {
  OB_Sheet* library = GearLibrary();
  ASSERT_NE(library, nullptr);
  const float box[4] = {0, 0, 10, 10};
  std::memcpy(library->extent, box, sizeof box);
  struct Case {
    const char* extent;
    const char* body;
    float xScale, yScale, up[2], base[2];
    int indicator;
  };
  const Case cases[] = {
      {"0 0 1000 1000", "SYMBOLSIZE both 100 400;\n", 40, 10, {0, 1}, {1, 0}, 2},
      {"0 0 1000 1000", "SYMBOLSIZE height 30 50;\n", 5, 3, {0, 1}, {1, 0}, 0},
      {"0 0 1000 1000", "SYMBOLSIZE width 70 20;\nSYMBOLORI 0 5 5 0;\n", 2, 7, {0, 1}, {1, 0}, 1},
      {"0 1000 1000 0", "SYMBOLORI 0 5 5 0;\n", 0, 0, {0, -1}, {1, 0}, 0},
      {"1000 0 0 1000", "SYMBOLORI 3 4 4 -3;\n", 0, 0, {-0.6f, 0.8f}, {-0.8f, -0.6f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extent) + " " + c.body);
    Crafted cgm(std::string("BEGMF \"t\";\nMFVERSION 1;\nVDCTYPE integer;\n") +
                "SYMBOLLIBLIST \"gear\";\nBEGPIC \"p\";\nVDCEXT " + c.extent + ";\nBEGPICBODY;\n" +
                c.body + "SYMBOL 1 (500,500);\nENDPIC;\nENDMF;\n");
    OB_RemoveAllObjects(sheet_);
    ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
    auto objects = Objects(sheet_);
    ASSERT_EQ(objects.size(), 1u);
    auto* instance = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(objects[0]));
    EXPECT_EQ(sheet_->metafileState->symbolSizeIndicator, c.indicator);
    EXPECT_FLOAT_EQ(instance->xScale, c.xScale);
    EXPECT_FLOAT_EQ(instance->yScale, c.yScale);
    EXPECT_NEAR(instance->upVector[0], c.up[0], 1e-6);
    EXPECT_NEAR(instance->upVector[1], c.up[1], 1e-6);
    EXPECT_NEAR(instance->baseVector[0], c.base[0], 1e-6);
    EXPECT_NEAR(instance->baseVector[1], c.base[1], 1e-6);
  }
}

// TEXT ALIGNMENT values beyond the known alignments (only a binary
// metafile can carry them) are the normal alignment, 0.
TEST_F(LoadTest, TextAlignmentsOutOfRangeAreStoredAsNormal) {
  const int cases[][4] = {{7, 9, 0, 0}, {4, 6, 4, 6}, {-1, 0, 0, 0}, {1, 7, 1, 0}, {5, 3, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]));
    const std::string path = cvttest::TempPath("align");
    // The writer keeps to the known values: the element's bytes by hand,
    // two 16-bit enumerations and two fixed-point reals of 0.5.
    ASSERT_TRUE(cvttest::WriteMetafile(path, cvttest::BINARY, 0, [&] {
      const unsigned char bytes[12] = {static_cast<unsigned char>(c[0] >> 8),
                                       static_cast<unsigned char>(c[0]),
                                       static_cast<unsigned char>(c[1] >> 8),
                                       static_cast<unsigned char>(c[1]),
                                       0,
                                       0,
                                       0x80,
                                       0,
                                       0,
                                       0,
                                       0x80,
                                       0};
      CGMW_ElementState st{};
      st.code = CGM_E_TEXTALIGN;
      st.total = sizeof bytes;
      return CGMW_BeginElement(&st) == 0 && CGMW_PutRawBytes(&st, bytes, sizeof bytes) == 0 &&
             CGMW_EndElement(&st) == 0;
    }));
    ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
    EXPECT_EQ(sheet_->metafileState->text.hAlign, c[2]);
    EXPECT_EQ(sheet_->metafileState->text.vAlign, c[3]);
    EXPECT_FLOAT_EQ(sheet_->metafileState->text.contHAlign, 0.5f);
    std::remove(path.c_str());
  }
}

// Markers measure against their picture's VDC size when the picture ends:
// each picture its own, whatever was made between them. Markers moved into
// a hotspot or taken out of the sheet since are measured as the sheet's
// list holds them then: the hotspot's grow its extent, the one taken out is
// left as it was.
TEST_F(LoadTest, MarkersTakeTheirPicturesSizeAndFollowWhereTheListHoldsThem) {
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\nVDCTYPE integer;\n";
  for (const char* extent : {"0 0 1000 1000", "0 0 4000 2000"})
    text += std::string("BEGPIC \"p\";\nVDCEXT ") + extent +
            ";\nMARKERSIZEMODE scaled;\nBEGPICBODY;\nMARKERSIZE 8;\nMARKER (5,5);\nLINE (0,0) "
            "(10,10);\n"
            "MARKER (50,50) (60,70);\nINTSTYLE solid;\nPOLYGON (0,0) (10,0) (10,10);\n"
            "MARKER (500,500);\nENDPIC;\n";
  text += "ENDMF;\n";
  Crafted cgm(text);
  ASSERT_EQ(zxktest::LoadAll(cgm.file.path(), sheet_), 0);
  std::vector<OB_Object*> markers;
  for (OB_Object* o : Objects(sheet_))
    if (o->kind == OB_KIND_POLYMARKER) markers.push_back(o);
  ASSERT_EQ(markers.size(), 6u);
  auto record = [](OB_Object* o) { return static_cast<HV_PolymarkerObject*>(OB_KindRecord(o)); };
  auto expectMeasured = [&](OB_Object* o, float size, const char* what) {
    float box[4];
    ASSERT_EQ(OB_ComputePolymarkerExtent(record(o), size, box), 1) << what;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(record(o)->extent[k], box[k]) << what << " " << k;
  };
  for (size_t i = 0; i < 6; ++i) expectMeasured(markers[i], i < 3 ? 1000.0f : 4000.0f, "loaded");
  // Both pictures' markers are measured at different sizes, so they differ.
  EXPECT_NE(record(markers[0])->extent[2] - record(markers[0])->extent[0],
            record(markers[3])->extent[2] - record(markers[3])->extent[0]);

  // The second picture's markers again, after the second was moved into a
  // hotspot (linked in by hand: nothing in the system makes one) and the
  // third taken out of the sheet.
  auto* hotspot = static_cast<OB_Hotspot*>(std::calloc(1, sizeof(OB_Hotspot)));
  ASSERT_NE(hotspot, nullptr);
  hotspot->head.kind = OB_KIND_HOTSPOT;
  OB_ListAppend(&sheet_->objects, &hotspot->head.link);
  hotspot->head.listed = 1;
  hotspot->head.parent = sheet_;
  OB_Object* moved = markers[4];
  OB_Object* taken = markers[5];
  OB_RetainObject(moved, 0);
  OB_RetainObject(taken, 0);
  ASSERT_EQ(OB_RemoveObject(moved), 0);
  ASSERT_EQ(OB_RemoveObject(taken), 0);
  OB_ListAppend(&hotspot->objects, &moved->link);
  moved->listed = 1;
  moved->parent = hotspot;
  const float unset[4] = {-1, -1, -1, -1};
  for (OB_Object* o : {markers[3], moved, taken})
    std::memcpy(record(o)->extent, unset, sizeof unset);
  ZXK_FixMarkerExtents(sheet_, markers.data() + 3, 3);
  expectMeasured(markers[3], 4000.0f, "in the sheet");
  expectMeasured(moved, 4000.0f, "in the hotspot");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(hotspot->extent[k], record(moved)->extent[k]) << k;
    EXPECT_EQ(record(taken)->extent[k], -1.0f) << k;
  }
  const float* sheetBox = sheet_->extent;
  for (OB_Object* o : {markers[3], moved}) {
    EXPECT_LE(sheetBox[0], record(o)->extent[0]);
    EXPECT_LE(sheetBox[1], record(o)->extent[1]);
    EXPECT_GE(sheetBox[2], record(o)->extent[2]);
    EXPECT_GE(sheetBox[3], record(o)->extent[3]);
  }

  OB_ListUnlink(&hotspot->objects, &moved->link);
  moved->listed = 0;
  OB_ListUnlink(&sheet_->objects, &hotspot->head.link);
  std::free(hotspot);
  OB_RetainObject(moved, 1);
  OB_RetainObject(taken, 1);
}

}  // namespace
