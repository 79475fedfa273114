// Composite objects drawn by the traversal through the Windows device into
// a headless window, probed at pixels: a callout's leader, arrow head and
// halos; a text's halo box of the given width; a symbol instance at its
// placement; a placeholder sheet's frame. The view maps one world unit to
// one pixel: world (x, y) is pixel (x, 100 - y).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_drawstate.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_symbol.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "tests/DID/draw/ob_draw_fixture.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kWhite = 0xFFFFFF;

class CompositeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(win.ok());
    sheet = win.AddSheet("composite");
    ASSERT_NE(sheet, nullptr);
    win.View(200, 100, 50);
    ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "red", &red));
    ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "black", &black));
  }

  // World point to pixel.
  uint32_t At(float x, float y) { return win.At(int(x), int(100 - y)); }

  // A closed solid polygon in the colour.
  OB_Object* Box(OB_Sheet* into, float x1, float y1, float x2, float y2, OB_ColorEntry* colour) {
    OB_Point p[5] = {{x1, y1, 0}, {x1, y2, 0}, {x2, y2, 0}, {x2, y1, 0}, {x1, y1, 0}};
    HV_PolylineObject r{};
    r.geometry = {OB_CLOSED_POLYGON, 5, p, nullptr};
    r.line = OB_SheetDefaultsOf(into)->line;
    r.line.color = colour;
    r.line.lineType = 1;
    r.line.widthMode = 1;
    r.line.lineWidth = 1;
    r.fill = OB_SheetDefaultsOf(into)->fill;
    r.fill.interiorStyle = 2;
    r.fill.color = colour;
    r.fill.edgeVisibility = 1;
    OB_Object* o = nullptr;
    EXPECT_EQ(OB_NewPolyline(into, &r, &o), 0);
    return o;
  }

  // A visible group "g" whose objects show in yellow.
  OB_Group* YellowGroup() {
    OB_GroupProperties props{};
    props.name = const_cast<char*>("g");
    props.visibility = 1;
    props.color = const_cast<char*>("yellow");
    OB_Group* group = nullptr;
    EXPECT_EQ(OB_AddGroup(sheet, &props, &group), 0);
    return group;
  }

  // A text's characters.
  static std::vector<uint16_t> Wide(const char* text) {
    std::vector<uint16_t> chars;
    for (const char* c = text; *c; ++c) chars.push_back(uint16_t(*c));
    chars.push_back(0);
    return chars;
  }

  // A text of the sheet's default attributes in the default font, `height`
  // high, in the colour.
  OB_Object* Text(const char* chars, float x, float y, float height, OB_ColorEntry* colour) {
    std::vector<uint16_t> wide = Wide(chars);
    HV_TextObject t{};
    t.content.text = wide.data();
    t.content.location = {x, y, 0};
    t.attributes = OB_SheetDefaultsOf(sheet)->text;
    t.attributes.fontName = nullptr;
    t.attributes.height = height;
    t.attributes.color = colour;
    OB_Object* text = nullptr;
    EXPECT_EQ(OB_NewText(sheet, &t, &text), 0);
    return text;
  }

  void ChangeTextsBetweenDraws(float height);

  drawtest::ModelWindow win{200, 100};
  OB_Sheet* sheet = nullptr;
  OB_ColorEntry* red = nullptr;
  OB_ColorEntry* black = nullptr;
};

TEST_F(CompositeTest, CalloutLeaderStartsAtItsArrowAndHalosCutThroughTheBackground) {
  Box(sheet, 10, 10, 190, 90, black);
  uint16_t empty[1] = {0};
  OB_Point leader[2] = {{40, 50, 0}, {160, 50, 0}};
  HV_CalloutObject c{};
  c.leader = {OB_POLYLINE, 2, leader, nullptr};
  c.content.text = empty;
  c.content.location = {160, 50, 0};
  c.line = OB_SheetDefaultsOf(sheet)->line;
  c.line.lineType = 1;
  c.line.widthMode = 1;
  c.line.lineWidth = 1;
  c.line.color = red;
  c.text = OB_SheetDefaultsOf(sheet)->text;
  c.text.fontName = nullptr;
  c.text.height = 22.0f;  // an arrow 20 units long
  OB_Object* callout = nullptr;
  ASSERT_EQ(OB_NewCallout(sheet, &c, &callout), 0);
  win.window()->properties.calloutArrows = 1;
  win.window()->properties.calloutHalos = 1;
  win.Draw();

  // The leader and the solid head in the line colour: tip at (40, 50),
  // barbs 5 units to each side at x = 60.
  EXPECT_EQ(At(100, 50), kRed);
  EXPECT_EQ(At(45, 50), kRed);
  EXPECT_EQ(At(58, 53), kRed);
  EXPECT_EQ(At(58, 47), kRed);
  EXPECT_EQ(At(36, 50), kBlack);  // no halo beyond the tip
  // The leader's halo: 7 pixels wide in the background colour.
  EXPECT_EQ(At(100, 52), kWhite);
  EXPECT_EQ(At(100, 48), kWhite);
  EXPECT_EQ(At(100, 56), kBlack);
  EXPECT_EQ(At(100, 44), kBlack);
  // The head's halo: its base widened by half the halo width.
  EXPECT_EQ(At(59, 57), kWhite);
  EXPECT_EQ(At(59, 43), kWhite);
  EXPECT_EQ(At(59, 61), kBlack);
  // The callout's own leader point is back where it was.
  auto* record = static_cast<HV_CalloutObject*>(OB_KindRecord(callout));
  EXPECT_EQ(record->leader.points[0].x, 40);

  // Without halos and arrows: the leader runs from its first point, the
  // background stays black beside it.
  win.window()->properties.calloutArrows = 0;
  win.window()->properties.calloutHalos = 0;
  win.Draw();
  EXPECT_EQ(At(42, 50), kRed);
  EXPECT_EQ(At(58, 53), kBlack);
  EXPECT_EQ(At(100, 52), kBlack);
}

TEST_F(CompositeTest, TextHaloBoxIsItsWidthLargerThanTheTextOnEverySide) {
  Box(sheet, 5, 5, 195, 95, black);
  OB_Object* text = Text("HH", 60, 40, 20.0f, red);
  ASSERT_NE(text, nullptr);
  const float* e = static_cast<HV_TextObject*>(OB_KindRecord(text))->extent;
  ASSERT_LT(e[0], e[2]);
  OB_SetTextHalos(1);
  OB_SetHaloWidth(2, 6.0f);
  win.Draw();
  OB_SetTextHalos(0);
  OB_SetHaloWidth(0, 0.0f);

  EXPECT_GT(win.Count(kRed), 0);
  const float midY = (e[1] + e[3]) / 2, midX = (e[0] + e[2]) / 2;
  EXPECT_EQ(At(e[0] - 4, midY), kWhite);
  EXPECT_EQ(At(e[0] - 9, midY), kBlack);
  EXPECT_EQ(At(e[2] + 4, midY), kWhite);
  EXPECT_EQ(At(e[2] + 9, midY), kBlack);
  EXPECT_EQ(At(midX, e[3] + 4), kWhite);
  EXPECT_EQ(At(midX, e[3] + 9), kBlack);
  EXPECT_EQ(At(midX, e[1] - 4), kWhite);
  EXPECT_EQ(At(midX, e[1] - 9), kBlack);
}

void NoHook() {}

TEST_F(CompositeTest, SmallTextsDrawnByTheWalkEqualTheGeneralWay) {
  // Texts too small to read and readable ones, which the walk over a sheet
  // draws in a way of their own (the small ones as bars gathered into
  // runs): plain, with a line feed,
  // blank or led by spaces, on a background box, turned up or down,
  // hidden, selected, partly selected, grouped with a colour, in many
  // colours. Each view and
  // setting (halos, butt caps, box display, an interrupt callback, the
  // selection shown in colour) draws the same pixels as the general way,
  // which a draw hook forces on every object. At the larger scale the bars
  // are too wide for the device's own way and take the pen's.
  Box(sheet, 0, 0, 200, 100, black);
  OB_ColorEntry* green = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "green", &green));
  OB_Group* group = YellowGroup();
  ASSERT_NE(group, nullptr);
  const char* strings[] = {"AB C", "AB\nCD", "   ", " X", "ITEM 7 bolt"};
  uint32_t seed = 99;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  OB_Point previous{0, 0, 0};
  for (int i = 0; i < 400; ++i) {
    std::vector<uint16_t> chars = Wide(strings[next(5)]);
    HV_TextObject t{};
    t.content.text = chars.data();
    t.content.location = {float(next(200)), float(next(100)), 0};
    t.attributes = OB_SheetDefaultsOf(sheet)->text;
    t.attributes.fontName = nullptr;
    t.attributes.height = 0.6f + 0.3f * float(next(6));
    // Readable ones over the one before, so that the order tells.
    if (next(8) == 0) {
      t.content.location = previous;
      t.attributes.height = 8.0f;
    }
    previous = t.content.location;
    t.attributes.color = next(2) ? red : green;
    if (next(10) == 0) {
      t.attributes.transparency = 0;
      t.attributes.auxColor = black;
    }
    if (next(10) == 0) {
      // Turned up, or down (base vector parts of opposite signs).
      const float sign = next(2) ? 1.0f : -1.0f;
      t.attributes.baseVector[0] = 0.6f;
      t.attributes.baseVector[1] = 0.8f * sign;
      t.attributes.upVector[0] = -0.8f * sign;
      t.attributes.upVector[1] = 0.6f;
    }
    OB_Object* text = nullptr;
    ASSERT_EQ(OB_NewText(sheet, &t, &text), 0);
    const int how = next(20);
    if (how == 0) text->state |= OB_OBJECT_HIDDEN;
    if (how == 1) text->state |= OB_OBJECT_SELECTED;
    if (how == 2) text->state |= OB_OBJECT_PARTLY_SELECTED;
    if (how == 3) {
      ASSERT_EQ(OB_SetObjectGroup(text, group), 0);
    }
  }
  auto interrupt = [](void*) { return 0; };
  for (float scale : {1.0f, 2.0f})
    for (int setting = 0; setting < 6; ++setting) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " setting " << setting);
      win.View(200 / scale, 100, 50);
      OB_SetTextHalos(setting == 1);
      DID_SetButtCapMode(win.ctx(), setting == 2);
      win.ctx()->boxDisplay = setting == 3;
      OB_SetWindowInterruptCallback(win.window(), setting == 4 ? +interrupt : nullptr, nullptr, 3);
      OB_SetApplicationMode(setting == 5 ? uint32_t{OB_SELECT_HIGHLIGHT_COLOR} : 0u);
      win.Draw();
      const std::vector<uint32_t> walked = win.Pixels();
      win.Clear();
      OB_DrawObject(win.ctx(), win.window(), 0, 0, 1, NoHook, 0);
      EXPECT_EQ(walked, win.Pixels());
      EXPECT_GT(win.Count(kRed), 200);
    }
  OB_SetTextHalos(0);
  DID_SetButtCapMode(win.ctx(), 0);
  win.ctx()->boxDisplay = 0;
  OB_SetWindowInterruptCallback(win.window(), nullptr, nullptr, 0);
  OB_SetApplicationMode(0);
}

// The bars of small texts, and the glyphs of readable texts that rest on
// the set-up of a text drawn before, are drawn from what the sheet keeps of
// them beside their boxes. After each change below, made between two
// draws, the next draw shows the change (an undone edit shows what was
// there before) and draws what a draw from nothing kept draws, and what
// the general way (a draw hook forces it) draws. Texts are `height` high.
void CompositeTest::ChangeTextsBetweenDraws(float height) {
  OB_Object* back = Box(sheet, 0, 0, 200, 100, black);
  OB_ColorEntry* green = nullptr;
  OB_ColorEntry* blue = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "green", &green));
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "blue", &blue));
  OB_Group* group = YellowGroup();
  ASSERT_NE(group, nullptr);
  // The text, alone in its row of the picture; 300 more around it, so that
  // the sheet's boxes are kept in a grid.
  auto add = [&](float x, float y, OB_ColorEntry* colour) {
    return Text("ITEM 7 bolt", x, y, height, colour);
  };
  uint32_t seed = 7;
  std::vector<OB_Object*> others;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1664525u + 1013904223u;
    others.push_back(add(float((seed >> 8) % 180), float((seed >> 16) % 40), i % 2 ? red : green));
  }
  // Green, as the selection shows in red.
  OB_Object* text = add(20, 70, green);
  // All of them of one style in the sheet's index, the box first.
  win.Draw();
  const OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->count, 302);
  EXPECT_NE(OB_BoxIndexGlyphsOf(index, 1).style, 0u);
  EXPECT_EQ(OB_BoxIndexGlyphsOf(index, 301).style, OB_BoxIndexGlyphsOf(index, 1).style);
  // Many texts selected or unselected together, the tracked one among them.
  auto selectMany = [&](int mode) {
    OB_SetObjectSelected(text, mode);
    for (int i = 0; i < 20; ++i) OB_SetObjectSelected(others[size_t(i) * 15], mode);
  };
  OB_SetApplicationMode(OB_SELECT_HIGHLIGHT_COLOR);
  auto record = [&] { return static_cast<HV_TextObject*>(OB_KindRecord(text)); };
  auto putText = [&](const char* chars) {
    std::vector<uint16_t> w = Wide(chars);
    OB_TextContent content = record()->content;
    content.text = w.data();
    ASSERT_EQ(OB_PutText(text, &content, OB_REC_GEOMETRY), 0);
  };
  auto putAttributes = [&](auto&& change, uint32_t mask) {
    OB_TextAttributes a = record()->attributes;
    change(a);
    ASSERT_EQ(OB_PutTextAttributes(text, &a, mask), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shows = true;
  };
  const Case cases[] = {
      {"selected", [&] { OB_SetObjectSelected(text, 0); }},
      {"unselected", [&] { OB_SetObjectSelected(text, 1); }},
      {"selected with many more", [&] { selectMany(0); }},
      {"unselected with them", [&] { selectMany(1); }},
      {"hidden", [&] { ASSERT_EQ(OB_SetStateBit(text, OB_OBJECT_HIDDEN, 1), 0); }},
      {"shown", [&] { ASSERT_EQ(OB_SetStateBit(text, OB_OBJECT_HIDDEN, 0), 0); }},
      {"recoloured",
       [&] { putAttributes([&](OB_TextAttributes& a) { a.color = red; }, OB_TEXT_COLOR); }},
      {"its colour reference set", [&] { ASSERT_EQ(OB_SetObjectColor(text, green), 0); }},
      {"put on a background box",
       [&] {
         putAttributes(
             [&](OB_TextAttributes& a) {
               a.transparency = 0;
               a.auxColor = blue;
             },
             OB_TEXT_TRANSPARENCY | OB_TEXT_AUX_COLOR);
       }},
      {"off its background box",
       [&] {
         putAttributes([&](OB_TextAttributes& a) { a.transparency = 1; }, OB_TEXT_TRANSPARENCY);
       }},
      {"made taller",
       [&] {
         putAttributes([&](OB_TextAttributes& a) { a.height = height + 1; }, OB_TEXT_HEIGHT);
       }},
      // Each of these alone makes it differ from the texts drawn before it.
      {"made as tall as the others",
       [&] { putAttributes([&](OB_TextAttributes& a) { a.height = height; }, OB_TEXT_HEIGHT); }},
      {"widened",
       [&] {
         putAttributes([&](OB_TextAttributes& a) { a.expansion = 1.5f; }, OB_TEXT_EXPANSION);
       }},
      {"narrowed",
       [&] { putAttributes([&](OB_TextAttributes& a) { a.expansion = 1; }, OB_TEXT_EXPANSION); }},
      {"spaced out",
       [&] { putAttributes([&](OB_TextAttributes& a) { a.hAdvance = 1.5f; }, OB_TEXT_HADVANCE); }},
      {"spaced as the others",
       [&] { putAttributes([&](OB_TextAttributes& a) { a.hAdvance = 1; }, OB_TEXT_HADVANCE); }},
      {"anchored at its end",
       [&] {
         putAttributes(
             [&](OB_TextAttributes& a) {
               a.hAlign = 3;
               a.anchor = 8;
             },
             OB_TEXT_HALIGN | OB_TEXT_ANCHOR);
       }},
      {"anchored at its start again",
       [&] {
         putAttributes(
             [&](OB_TextAttributes& a) {
               a.hAlign = 1;
               a.anchor = 2;
             },
             OB_TEXT_HALIGN | OB_TEXT_ANCHOR);
       }},
      {"grouped", [&] { ASSERT_EQ(OB_SetObjectGroup(text, group), 0); }},
      {"ungrouped", [&] { ASSERT_EQ(OB_SetObjectGroup(text, nullptr), 0); }},
      {"moved",
       [&] {
         OB_MoveRequest move{text, 30, 5};
         ASSERT_EQ(OB_MoveObject(&move), 0);
       }},
      {"given a line feed", [&] { putText("ITEM\n7 bolt"); }},
      {"blanked", [&] { putText("           "); }},
      {"given characters again", [&] { putText("ITEM 8 nut"); }},
      {"edited and undone",
       [&] {
         ASSERT_EQ(OB_RecordModification(text, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
         putAttributes([&](OB_TextAttributes& a) { a.color = red; }, OB_TEXT_COLOR);
         // Drawn once between the edit and its undoing.
         win.Draw();
         float min[2], max[2];
         ASSERT_EQ(OB_UndoLastStep(win.window(), min, max, nullptr), 0);
       },
       false},
      {"removed",
       [&] {
         OB_RetainObject(text, 0);  // kept for inserting it again
         ASSERT_EQ(OB_RemoveObject(text), 0);
       }},
      {"inserted again",
       [&] {
         ASSERT_EQ(OB_InsertObject(sheet, text, &back->link, 0, 0, 1), 0);
         OB_RetainObject(text, 1);
       }},
      {"followed by a new text", [&] { add(120, 80, green); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.Draw();
    const std::vector<uint32_t> before = win.Pixels();
    c.change();
    win.Draw();
    const std::vector<uint32_t> changed = win.Pixels();
    EXPECT_EQ(changed != before, c.shows);
    OB_ForgetSheetBoxIndex(sheet);
    win.Draw();
    EXPECT_EQ(changed, win.Pixels());
    win.Clear();
    OB_DrawObject(win.ctx(), win.window(), 0, 0, 1, NoHook, 0);
    EXPECT_EQ(changed, win.Pixels());
  }
  OB_SetApplicationMode(0);
}

TEST_F(CompositeTest, SmallTextsChangedBetweenTwoDrawsDrawWhatAFreshDrawDraws) {
  ChangeTextsBetweenDraws(1.5f);
}

TEST_F(CompositeTest, ReadableTextsChangedBetweenTwoDrawsDrawWhatAFreshDrawDraws) {
  ChangeTextsBetweenDraws(9.0f);
}

// Texts added after the sheet's index was built, thousands of them, so
// that the index's text blocks grow from the heap into large blocks of
// their own: the index keeps every text's facts and characters, and the
// walk draws what the general way draws.
TEST_F(CompositeTest, TextsAddedAfterTheIndexWasBuiltAreAllKept) {
  Box(sheet, 0, 0, 200, 100, black);
  for (int i = 0; i < 20; ++i) Text("AB C", float(i * 9), 10, 1.2f, red);
  win.Draw();
  const OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->textCount, 20);
  OB_Object* last = nullptr;
  for (int i = 0; i < 4000; ++i)
    last = Text(i % 3 ? "AB C" : "ITEM 7 bolt", float(i % 190), float(20 + i / 190 * 3),
                i % 7 ? 1.2f : 8.0f, i % 2 ? red : black);
  win.Draw();
  const std::vector<uint32_t> walked = win.Pixels();
  win.Clear();
  OB_DrawObject(win.ctx(), win.window(), 0, 0, 1, NoHook, 0);
  EXPECT_EQ(walked, win.Pixels());
  index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->textCount, 4020);
  EXPECT_EQ(OB_BoxIndexGlyphsOf(index, index->count - 1).chars, last->record.text.content.text);
  EXPECT_EQ(OB_BoxIndexTextOf(index, index->count - 1).facts, uint32_t{OB_TEXT_FACT_PLAIN});
}

TEST_F(CompositeTest, SymbolInstancesDrawAtTheirPlacement) {
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1.0f;
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_NE(library, nullptr);
  library->properties.visibility = 1;
  ASSERT_EQ(OB_AttachLibrarySheet(win.window(), library, "lib.cgm", "square"), 0);
  Box(library, 0, 0, 10, 10, red);
  OB_RecomputeSheetExtent(library);

  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.insertX = 50;
  data.insertY = 40;
  data.xScale = data.yScale = 2;
  data.baseVector[0] = 1;
  data.upVector[1] = 1;
  OB_Object* straight = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &straight), 0);
  OB_UpdateObjectExtent(straight);
  // Turned a quarter: the symbol's x axis points up, its y axis left.
  data.insertX = 120;
  data.baseVector[0] = 0;
  data.baseVector[1] = 1;
  data.upVector[0] = -1;
  data.upVector[1] = 0;
  OB_Object* turned = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &turned), 0);
  OB_UpdateObjectExtent(turned);
  win.Draw();

  // (50, 40)-(70, 60) and (100, 40)-(120, 60); the library's own place,
  // (0, 0)-(10, 10), stays empty.
  EXPECT_EQ(At(60, 50), kRed);
  EXPECT_EQ(At(52, 42), kRed);
  EXPECT_EQ(At(68, 58), kRed);
  EXPECT_EQ(At(46, 50), kWhite);
  EXPECT_EQ(At(74, 50), kWhite);
  EXPECT_EQ(At(110, 50), kRed);
  EXPECT_EQ(At(96, 50), kWhite);
  EXPECT_EQ(At(124, 50), kWhite);
  EXPECT_EQ(At(5, 5), kWhite);
}

TEST_F(CompositeTest, PlaceholderSheetShowsItsExtentFrameAndName) {
  OB_Point caret[3] = {{20, 20, 0}, {100, 80, 0}, {180, 20, 0}};
  HV_PolylineObject r{};
  r.geometry = {OB_POLYLINE, 3, caret, nullptr};
  r.line = OB_SheetDefaultsOf(sheet)->line;
  r.line.lineType = 1;
  r.line.widthMode = 1;
  r.line.lineWidth = 1;
  r.line.color = red;
  r.fill = OB_SheetDefaultsOf(sheet)->fill;
  r.fill.edgeVisibility = 1;
  OB_Object* line = nullptr;
  ASSERT_EQ(OB_NewPolyline(sheet, &r, &line), 0);
  OB_RecomputeSheetExtent(sheet);
  const float x1 = sheet->extent[0], y1 = sheet->extent[1], x2 = sheet->extent[2],
              y2 = sheet->extent[3];
  OB_SheetProperties placeholder{};
  placeholder.placeholder = 1;
  ASSERT_EQ(OB_PutSheetProperties(sheet, &placeholder, OB_SP_PLACEHOLDER), 0);
  win.Draw();

  // The objects are not drawn, only the frame in black with both diagonals.
  EXPECT_EQ(win.Count(kRed), 0);
  auto blackNear = [&](float x, float y) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (win.At(int(x) + dx, int(100 - y) + dy) == kBlack) return true;
    return false;
  };
  EXPECT_TRUE(blackNear(x1, (y1 + y2) / 2));
  EXPECT_TRUE(blackNear(x2, (y1 + y2) / 2));
  EXPECT_TRUE(blackNear((x1 + x2) / 2, y2));
  EXPECT_TRUE(blackNear((x1 + x2) / 2, y1));
  const float qx = x1 + (x2 - x1) / 4;
  EXPECT_TRUE(blackNear(qx, y1 + (y2 - y1) / 4));
  EXPECT_TRUE(blackNear(qx, y2 - (y2 - y1) / 4));
  EXPECT_EQ(At(60, 50), kWhite);  // on the caret, which is not drawn
  // The name in black within a background box at the centre: ink there,
  // but not on the diagonals' crossing, which the box covers.
  const std::vector<int> centre = {int((x1 + x2) / 2) - 25, int(100 - (y1 + y2) / 2) - 6};
  int ink = 0;
  for (int x = centre[0]; x < centre[0] + 50; ++x)
    for (int y = centre[1]; y < centre[1] + 12; ++y) ink += win.At(x, y) == kBlack;
  EXPECT_GT(ink, 0);
}

}  // namespace
