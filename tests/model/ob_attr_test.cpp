#include "model/ob_attr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/font_list.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"

namespace {

using AttrTest = ModelTest;

// Making the application builds no font list: the default bundle takes the
// default face by a mark that copies keep, and is named (building the list
// once) when its name or entry is first read. Bundles made after that hold
// the name itself.
TEST_F(AttrTest, DefaultFaceNamedAtFirstUse) {
  const long builds = FONT_FontListBuildCount();
  const OB_TextAttributes& defaults = OB_SheetDefaultsOf(OB_GetDefaultSheet())->text;
  EXPECT_EQ(FONT_FontListBuilt(), 0);
  EXPECT_EQ(defaults.fontName, FONT_DefaultFaceMark());
  EXPECT_EQ(defaults.font, nullptr);
  OB_TextAttributes copy{};
  ASSERT_EQ(OB_CopyTextAttributes(&copy, &defaults, OB_TEXT_ALL), 1);
  EXPECT_EQ(copy.fontName, FONT_DefaultFaceMark());
  // A new sheet's bundles take the mark as well.
  OB_Sheet* early = OB_AllocSheet(nullptr, 1);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(OB_SheetDefaultsOf(early)->text.fontName, FONT_DefaultFaceMark());
  EXPECT_EQ(FONT_FontListBuilt(), 0);

  const char* name = OB_TextFontName(&copy);
  EXPECT_EQ(FONT_FontListBuildCount(), builds + 1);
  EXPECT_STREQ(name, "Arial");
  EXPECT_EQ(name, OB_SharedFontName("Arial"));
  EXPECT_EQ(OB_TextFontEntry(&copy), FONT_GetDefaultEntry());
  FONT_Entry* found = nullptr;
  FONT_FindFontEntry(copy.fontName, &found);
  EXPECT_EQ(found, FONT_GetDefaultEntry());
  EXPECT_EQ(OB_TextFontName(&defaults), name);

  OB_TextAttributes later{};
  ASSERT_EQ(OB_DefaultTextAttributes(&later, OB_GetDefaultSheet()->colorTable), 1);
  EXPECT_EQ(later.fontName, name);
  EXPECT_EQ(later.font, FONT_GetDefaultEntry());
  // Sheets made once the face is named hold bundles naming it, one block
  // between them; the sheet made before keeps the mark.
  OB_Sheet* named[2] = {OB_AllocSheet(nullptr, 1), OB_AllocSheet(nullptr, 1)};
  for (OB_Sheet* sheet : named) {
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(OB_SheetDefaultsOf(sheet)->text.fontName, name);
    EXPECT_EQ(OB_SheetDefaultsOf(sheet)->text.font, FONT_GetDefaultEntry());
  }
  EXPECT_EQ(OB_SheetDefaultsOf(named[0]), OB_SheetDefaultsOf(named[1]));
  EXPECT_EQ(OB_SheetDefaultsOf(early)->text.fontName, FONT_DefaultFaceMark());
  for (OB_Sheet* sheet : {early, named[0], named[1]}) OB_DestroySheet(sheet);
  EXPECT_EQ(FONT_FontListBuildCount(), builds + 1);
  OB_FreeTextAttributes(&copy, OB_TEXT_ALL, 0);
  OB_FreeTextAttributes(&later, OB_TEXT_ALL, 0);
}

// Every single mask bit and the full mask: the copy takes exactly the
// fields of the bits, and a copy's font name is the shared one, which
// outlives its source (AddressSanitizer sees any double free or use after
// free).
TEST_F(AttrTest, TextCopyAndFreeUnderEveryMaskBit) {
  OB_TextAttributes source{};
  ASSERT_EQ(OB_DefaultTextAttributes(&source, OB_GetDefaultSheet()->colorTable), 1);
  source.height = 25.0f;
  source.path = 2;
  source.word3 = 9;
  for (int bit = 0; bit <= 23; ++bit) {
    const uint32_t mask = 1u << bit;
    OB_TextAttributes dst{};
    ASSERT_EQ(OB_CopyTextAttributes(&dst, &source, mask), 1);
    if (mask == OB_TEXT_FONT_NAME) {
      EXPECT_STREQ(OB_TextFontName(&dst), "Arial");
      EXPECT_EQ(dst.fontName, source.fontName);
    } else {
      EXPECT_EQ(dst.fontName, nullptr) << bit;
    }
    EXPECT_EQ(dst.height, mask == OB_TEXT_HEIGHT ? 25.0f : 0.0f) << bit;
    EXPECT_EQ(dst.path, mask == OB_TEXT_PATH ? 2 : 0) << bit;
    EXPECT_EQ(dst.word3, mask == OB_TEXT_WORD3 ? 9 : 0) << bit;
    OB_FreeTextAttributes(&dst, OB_TEXT_ALL, 0);
  }
  auto* copy = static_cast<OB_TextAttributes*>(std::calloc(1, sizeof(OB_TextAttributes)));
  ASSERT_EQ(OB_CopyTextAttributes(copy, &source, OB_TEXT_ALL), 1);
  OB_FreeTextAttributes(&source, OB_TEXT_ALL, 0);
  EXPECT_STREQ(OB_TextFontName(copy), "Arial");
  EXPECT_EQ(copy->rotation, 0.0f);
  OB_FreeTextAttributes(copy, OB_TEXT_ALL, 1);
}

TEST_F(AttrTest, SymbolAndHotspotStringsAreIndependentCopies) {
  OB_SymbolAttributes a{};
  OB_DefaultSymbolAttributes(&a);
  a.propertyName = strdup("part");
  for (uint32_t mask = 1; mask <= OB_SYMBOL_ALL; mask <<= 1) {
    OB_SymbolAttributes b{};
    b.propertyName = strdup("old");
    ASSERT_EQ(OB_CopySymbolAttributes(&b, &a, mask), 1);
    EXPECT_STREQ(b.propertyName, mask == OB_SYMBOL_PROPERTY ? "part" : "old");
    EXPECT_EQ(b.display, mask == OB_SYMBOL_DISPLAY ? 1 : 0);
    OB_FreeSymbolAttributes(&b, OB_SYMBOL_ALL, 0);
  }
  OB_FreeSymbolAttributes(&a, OB_SYMBOL_PROPERTY, 0);
  EXPECT_EQ(a.propertyName, nullptr);

  OB_HotspotProperties h{};
  h.name = strdup("hs");
  h.string4 = strdup("four");
  h.word2 = 7;
  for (uint32_t mask = 1; mask <= OB_HOTSPOT_ALL; mask <<= 1) {
    OB_HotspotProperties c{};
    ASSERT_EQ(OB_CopyHotspotProperties(&c, &h, mask), 1);
    EXPECT_EQ(c.name != nullptr, mask == OB_HOTSPOT_NAME);
    EXPECT_EQ(c.string4 != nullptr, mask == OB_HOTSPOT_STRING4);
    EXPECT_EQ(c.word2, mask == OB_HOTSPOT_WORD2 ? 7 : 0);
    OB_FreeHotspotPropertyFields(&c, OB_HOTSPOT_ALL, 0);
  }
  OB_FreeHotspotPropertyFields(&h, OB_HOTSPOT_ALL, 0);
}

TEST_F(AttrTest, PlainBundlesCopyExactlyTheirMaskBits) {
  OB_LineAttributes line{};
  OB_DefaultLineAttributes(&line, OB_GetDefaultSheet()->colorTable);
  for (uint32_t mask = 1; mask <= OB_LINE_ALL; mask <<= 1) {
    OB_LineAttributes dst{};
    OB_CopyLineAttributes(&dst, &line, mask);
    OB_LineAttributes expect{};
    if (mask == OB_LINE_TYPE) expect.lineType = 1;
    if (mask == OB_LINE_WIDTH) expect.lineWidth = line.lineWidth;
    if (mask == OB_LINE_CAP) expect.capCode = 1;
    if (mask == OB_LINE_JOIN) expect.joinCode = 3;
    if (mask == OB_LINE_COLOR) expect.color = line.color;
    if (mask == OB_LINE_TRANSPARENCY) expect.transparency = 1;
    if (mask == OB_LINE_AUX_COLOR) expect.auxColor = line.auxColor;
    if (mask == OB_LINE_END_SYMBOL_SIZE) expect.endSymbolSize = 10.0f;
    EXPECT_EQ(std::memcmp(&dst, &expect, sizeof dst), 0) << mask;
  }
  OB_FillAttributes fill{};
  OB_DefaultFillAttributes(&fill, OB_GetDefaultSheet()->colorTable);
  OB_FillAttributes f{};
  OB_CopyFillAttributes(&f, &fill, OB_FILL_REFERENCE);
  EXPECT_EQ(f.patternSize1[1], 1.0f);
  EXPECT_EQ(f.patternSize2[0], 1.0f);
  EXPECT_EQ(f.color, nullptr);
  OB_MarkerAttributes marker{};
  OB_DefaultMarkerAttributes(&marker, OB_GetDefaultSheet()->colorTable);
  OB_MarkerAttributes m{};
  OB_CopyMarkerAttributes(&m, &marker, OB_MARKER_AUX_COLOR);
  EXPECT_STREQ(m.auxColor->name, "white");
  EXPECT_EQ(m.color, nullptr);
  OB_CalloutAttributes callout{};
  OB_DefaultCalloutAttributes(&callout);
  OB_CalloutAttributes c{};
  OB_CopyCalloutAttributes(&c, &callout, OB_CALLOUT_BUBBLE_TYPE);
  EXPECT_EQ(c.bubbleType, 1);
  EXPECT_EQ(c.arrowType, 0);
}

// Equal dash patterns share one record, whatever lies past their count;
// a pattern without elements is none, and a bundle copies the pointer.
// A new sheet's bundles made at once are the bundles each default function
// makes: the same fields, black and white entries of the same table.
TEST_F(AttrTest, SheetDefaultsMatchEachBundleDefault) {
  UT_Dict* colors = OB_GetDefaultSheet()->colorTable;
  OB_LineAttributes line{}, lineOne{};
  OB_FillAttributes fill{}, fillOne{};
  OB_MarkerAttributes marker{}, markerOne{};
  OB_TextAttributes text{}, textOne{};
  ASSERT_EQ(OB_DefaultSheetAttributes(&line, &fill, &marker, &text, colors), 1);
  OB_DefaultLineAttributes(&lineOne, colors);
  OB_DefaultFillAttributes(&fillOne, colors);
  OB_DefaultMarkerAttributes(&markerOne, colors);
  ASSERT_EQ(OB_DefaultTextAttributes(&textOne, colors), 1);
  OB_ColorEntry* black = nullptr;
  OB_ColorEntry* white = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(colors, "black", &black));
  ASSERT_TRUE(OB_ColorTableFind(colors, "white", &white));
  for (const OB_ColorEntry* color : {line.color, lineOne.color, fill.color, fillOne.color,
                                     marker.color, markerOne.color, text.color, textOne.color})
    EXPECT_EQ(color, black);
  for (const OB_ColorEntry* aux :
       {line.auxColor, lineOne.auxColor, fill.auxColor, fillOne.auxColor, marker.auxColor,
        markerOne.auxColor, text.auxColor, textOne.auxColor})
    EXPECT_EQ(aux, white);
  const double same[][2] = {{line.lineWidth, lineOne.lineWidth},
                            {double(line.capCode), double(lineOne.capCode)},
                            {double(fill.edgeVisibility), double(fillOne.edgeVisibility)},
                            {double(fill.transparency), double(fillOne.transparency)},
                            {marker.markerSize, markerOne.markerSize},
                            {text.height, textOne.height},
                            {double(text.anchor), double(textOne.anchor)}};
  for (const auto& pair : same) EXPECT_EQ(pair[0], pair[1]);
  EXPECT_EQ(text.fontName, textOne.fontName);
  OB_FreeTextAttributes(&text, OB_TEXT_ALL, 0);
  OB_FreeTextAttributes(&textOne, OB_TEXT_ALL, 0);
}

TEST_F(AttrTest, DashPatternsAreShared) {
  OB_DashPattern a{};
  a.count = 3;
  a.mode = 1;
  a.repeat = 2.5f;
  a.elements[0] = 4, a.elements[1] = 1, a.elements[2] = 2;
  OB_DashPattern b = a;
  b.elements[3] = 9;  // past the count
  const OB_DashPattern* shared = OB_SharedDashPattern(a);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(OB_SharedDashPattern(b), shared);
  EXPECT_EQ(shared->count, 3);
  EXPECT_EQ(shared->elements[2], 2);
  EXPECT_EQ(shared->elements[3], 0);
  b.repeat = 3.0f;
  EXPECT_NE(OB_SharedDashPattern(b), shared);
  b.count = 0;
  EXPECT_EQ(OB_SharedDashPattern(b), nullptr);
  OB_LineAttributes line{}, copy{};
  line.lineType = -2;
  line.dashes = shared;
  OB_CopyLineAttributes(&copy, &line, OB_LINE_TYPE);
  EXPECT_EQ(copy.dashes, shared);
  OB_FreeLineAttributes(&copy, OB_LINE_ALL, 0);
  EXPECT_EQ(OB_SharedDashPattern(a), shared);
}

// Font names are shared: equal names are one pointer, whatever buffer they
// came from, and another name on one bundle leaves its copies' names alone.
// A name the table cannot hold is refused, and leaves the table as it was.
TEST_F(AttrTest, FontNamesAreShared) {
  char buffer[] = "Shared Sans";
  const char* shared = OB_SharedFontName(buffer);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared, buffer);
  EXPECT_EQ(OB_SharedFontName(std::string("Shared Sans").c_str()), shared);
  EXPECT_EQ(OB_SharedFontName(nullptr), nullptr);
  OB_TextAttributes first{}, second{}, renamed{};
  first.fontName = shared;
  ASSERT_EQ(OB_CopyTextAttributes(&second, &first, OB_TEXT_ALL), 1);
  EXPECT_EQ(second.fontName, shared);
  char other[] = "Shared Serif";
  renamed.fontName = other;
  ASSERT_EQ(OB_CopyTextAttributes(&first, &renamed, OB_TEXT_FONT_NAME), 1);
  other[7] = 'X';  // the caller's buffer changes; the copy's name does not
  EXPECT_STREQ(first.fontName, "Shared Serif");
  EXPECT_STREQ(second.fontName, "Shared Sans");
  OB_FreeTextAttributes(&first, OB_TEXT_ALL, 0);
  EXPECT_EQ(first.fontName, nullptr);
  EXPECT_STREQ(second.fontName, "Shared Sans");
  std::string huge(size_t{1} << 22, 'x');
  EXPECT_EQ(OB_SharedFontName(huge.c_str()), nullptr);
  renamed.fontName = huge.c_str();
  EXPECT_EQ(OB_CopyTextAttributes(&second, &renamed, OB_TEXT_FONT_NAME), 0);
  EXPECT_EQ(OB_SharedFontName("Shared Sans"), shared);
  EXPECT_NE(OB_SharedFontName("Shared Mono"), nullptr);
  // Names taking turns, more of them than are remembered as recent, each
  // from a buffer of its own: every one keeps its own single copy.
  std::vector<const char*> turns;
  for (int i = 0; i < 6; ++i)
    turns.push_back(OB_SharedFontName(("Turn " + std::to_string(i)).c_str()));
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 6; ++i) {
      const std::string name = "Turn " + std::to_string(i);
      EXPECT_EQ(OB_SharedFontName(name.c_str()), turns[i]);
      EXPECT_EQ(OB_SharedFontName(turns[i]), turns[i]);
      EXPECT_STREQ(turns[i], name.c_str());
    }
}

TEST_F(AttrTest, AnchorAndOrientationRules) {
  struct Case {
    int anchor, h, v;
  };
  // Anchors name the capitals' top (cap) and the baseline (base).
  const Case cases[] = {{0, 1, 2}, {1, 1, 3}, {2, 1, 4}, {3, 2, 2}, {4, 2, 3},
                        {5, 2, 4}, {6, 3, 2}, {7, 3, 3}, {8, 3, 4}, {9, 1, 4}};
  for (const Case& c : cases) {
    OB_TextAttributes src{}, dst{};
    src.anchor = c.anchor;
    ASSERT_EQ(OB_CopyTextAttributes(&dst, &src, OB_TEXT_ANCHOR), 1);
    EXPECT_EQ(dst.anchor, c.anchor);
    EXPECT_EQ(dst.hAlign, c.h) << c.anchor;
    EXPECT_EQ(dst.vAlign, c.v) << c.anchor;
  }
  // A top or bottom alignment that places the text by the anchor it comes
  // with is kept; one that does not gives way to the anchor's.
  struct Kept {
    int anchor, h, v, wantH, wantV;
  };
  const Kept kept[] = {{0, 1, 1, 1, 1}, {8, 3, 5, 3, 5}, {5, 2, 5, 2, 5}, {2, 1, 1, 1, 4}};
  for (const Kept& k : kept) {
    OB_TextAttributes src{}, dst{};
    src.anchor = k.anchor;
    src.hAlign = k.h;
    src.vAlign = k.v;
    ASSERT_EQ(OB_CopyTextAttributes(&dst, &src, OB_TEXT_ANCHOR), 1);
    EXPECT_EQ(dst.hAlign, k.wantH) << k.anchor;
    EXPECT_EQ(dst.vAlign, k.wantV) << k.anchor;
  }
  // Rotation: the up vector follows the base vector and the rotation.
  OB_TextAttributes src{}, dst{};
  dst.baseVector[0] = 1.0f;
  dst.upVector[1] = 1.0f;
  src.rotation = 90.0f;
  ASSERT_EQ(OB_CopyTextAttributes(&dst, &src, OB_TEXT_ROTATION), 1);
  EXPECT_NEAR(dst.upVector[0], 1.0f, 1e-6);
  EXPECT_NEAR(dst.upVector[1], 0.0f, 1e-6);
  // Orientation to a base vector keeps the angle between up and base.
  OB_TextAttributes turned{};
  turned.baseVector[0] = 1.0f;
  turned.upVector[1] = 1.0f;
  src.baseVector[0] = 0.0f;
  src.baseVector[1] = 1.0f;
  ASSERT_EQ(OB_CopyTextAttributes(&turned, &src, OB_TEXT_ORIENT_TO_BASE), 1);
  EXPECT_NEAR(turned.upVector[0], -1.0f, 1e-6);
  EXPECT_NEAR(turned.upVector[1], 0.0f, 1e-6);
  EXPECT_EQ(turned.baseVector[1], 1.0f);
  // With the vectors themselves in the mask the orientation rules stay off.
  OB_TextAttributes plain{};
  ASSERT_EQ(OB_CopyTextAttributes(&plain, &src, OB_TEXT_VECTORS | OB_TEXT_ROTATION), 1);
  EXPECT_EQ(plain.upVector[0], src.upVector[0]);
}

TEST_F(AttrTest, PutResolvesColourSpecsInTheSheet) {
  OB_Sheet* sheet = OB_NewSheet(nullptr);
  ASSERT_NE(sheet, nullptr);
  char teal[] = "teal";
  OB_ColorEntry spec{teal, 0, 128, 128};
  OB_LineAttributes line{};
  line.color = &spec;
  ASSERT_EQ(OB_PutLineAttributes(sheet, &line, OB_LINE_COLOR), 0);
  OB_ColorEntry* entry = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "teal", &entry));
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->line.color, entry);
  OB_ColorEntry again{teal, 1, 2, 3};
  line.color = &again;
  ASSERT_EQ(OB_PutLineAttributes(sheet, &line, OB_LINE_COLOR), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->line.color, entry);
  EXPECT_EQ(entry->green, 128);
  EXPECT_EQ(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  // The default sheet's table did not get the colour.
  EXPECT_FALSE(OB_ColorTableFind(OB_GetDefaultSheet()->colorTable, "teal", &entry));

  OB_FillAttributes fill{};
  fill.auxColor = &spec;
  ASSERT_EQ(OB_PutFillAttributes(sheet, &fill, OB_FILL_AUX_COLOR), 0);
  EXPECT_STREQ(OB_SheetDefaultsOf(sheet)->fill.auxColor->name, "teal");
  OB_MarkerAttributes marker{};
  marker.color = &spec;
  ASSERT_EQ(OB_PutMarkerAttributes(sheet, &marker, OB_MARKER_COLOR), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(sheet)->marker.color, OB_SheetDefaultsOf(sheet)->line.color);

  OB_LineAttributes* got = nullptr;
  ASSERT_EQ(OB_GetLineAttributes(sheet, &got), 0);
  EXPECT_EQ(got->color, OB_SheetDefaultsOf(sheet)->line.color);
  OB_FreeLineAttributes(got, OB_LINE_ALL, 1);
  OB_FillAttributes* gotFill = nullptr;
  ASSERT_EQ(OB_GetFillAttributes(nullptr, &gotFill), 0);
  EXPECT_STREQ(gotFill->auxColor->name, "white");
  OB_FreeFillAttributes(gotFill, OB_FILL_ALL, 1);
  OB_DestroySheet(sheet);
}

TEST_F(AttrTest, WrongRecordsAndMissingArguments) {
  OB_Object text{};  // an object of a kind without a line bundle
  text.kind = OB_KIND_TEXT;
  OB_LineAttributes* got = nullptr;
  EXPECT_EQ(OB_GetLineAttributes(&text, &got), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(got, nullptr);
  int32_t view = OB_KIND_VIEW;
  OB_LineAttributes line{};
  EXPECT_EQ(OB_PutLineAttributes(&view, &line, OB_LINE_ALL), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetLineAttributes(nullptr, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  OB_LineAttributes* l = nullptr;
  OB_FillAttributes* f = nullptr;
  OB_TextAttributes* t = nullptr;
  ASSERT_EQ(OB_NewDefaultAttributes(&l, &f, &t), 0);
  EXPECT_STREQ(l->color->name, "black");
  EXPECT_STREQ(f->auxColor->name, "white");
  EXPECT_STREQ(OB_TextFontName(t), "Arial");
  EXPECT_EQ(t->anchor, 2);
  OB_FreeLineAttributes(l, OB_LINE_ALL, 1);
  OB_FreeFillAttributes(f, OB_FILL_ALL, 1);
  OB_FreeTextAttributes(t, OB_TEXT_ALL, 1);

  OB_DestroyApplication();
  EXPECT_EQ(OB_NewDefaultAttributes(&l, nullptr, nullptr), 1);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(OB_GetLineAttributes(nullptr, &got), 1);
  ASSERT_EQ(OB_CreateApplication(15), 0);
}

}  // namespace
