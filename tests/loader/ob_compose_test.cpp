/*
 * Merges the sheets of one window into a new sheet and checks what comes out: which objects, in
 * what order, with what placement, colours, groups and metafile settings. The fixture builds three
 * source sheets holding four objects between them; the tests change sheet properties, compose, and
 * read the result as a flat list through Objects. Of the five option values the first adds
 * annotation texts, the second goes with the metafile settings, the third lets invisible sheets
 * take part, the fourth applies the sheets' colours and the fifth draws placeholder frames.
 * Expected indexes rest on the sheet order that All gives.
 */
#include "loader/ob_compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loader/zxk_state.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

using obtest::Append;

// A window of a base sheet (polyline, text), an overlay (arc) and a redline
// sheet placed at scale 2 and offset (10, 0) (a grouped polyline).
class ComposeTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    Append(sheet, OB_KIND_POLYLINE, 0, 0);
    Append(sheet, OB_KIND_TEXT, 5, 5);
    overlay = AddSheet("notes", OB_SHEET_OVERLAY);
    overlay->properties.overlay = 1;
    OB_SheetProperties creator{};
    creator.creator = const_cast<char*>("ann");
    // The mask names the one field to take over, so the zeros in the rest of the struct do not
    // reach the overlay; its annotation still reads Visible later.
    OB_PutSheetProperties(overlay, &creator, OB_SP_CREATOR);
    OB_SetSheetFileName(overlay, "notes.cgm");
    Append(overlay, OB_KIND_ARC, 30, 30);
    redline = AddSheet("red", OB_SHEET_REDLINE);
    redline->properties.scale = 2;
    redline->properties.xOffset = 10;
    OB_GroupProperties gp{};
    gp.name = const_cast<char*>("marks");
    ASSERT_EQ(OB_AddGroup(redline, &gp, &group), 0);
    OB_Object* mark = Append(redline, OB_KIND_POLYLINE, 1, 1);
    OB_SetObjectGroupRef(mark, group);
  }
  // The composed sheet belongs to the test, not to the window, and goes first. It can still be
  // null here, as after the refusal test, so OB_DestroySheet has to accept null.
  void TearDown() override {
    OB_DestroySheet(composed);
    WindowModelTest::TearDown();
  }
  std::vector<OB_Sheet*> All() { return {sheet, overlay, redline}; }
  // Destroys the previous result before making the next, so a test may compose repeatedly without
  // a leak. Object pointers taken from the earlier result are dangling afterwards and must be
  // fetched again.
  OB_Sheet* Compose(std::vector<OB_Sheet*> sheets, OB_ComposeOptions options) {
    OB_DestroySheet(composed);
    composed = OB_ComposeSheets(nullptr, sheets.data(), static_cast<int>(sheets.size()), &options);
    return composed;
  }
  std::vector<OB_Object*> Objects(OB_Sheet* s) {
    std::vector<OB_Object*> out;
    for (OB_ListLink* l = s->objects.head; l; l = l->next) out.push_back(OB_ObjectOfLink(l));
    return out;
  }
  // Gives an empty string for other kinds, so a wrong object fails the comparison instead of
  // having the wrong record read. Each 16-bit unit is cut to one char, which is enough for the
  // ASCII texts used here.
  static std::string TextOf(OB_Object* o) {
    std::string out;
    if (o->kind != OB_KIND_TEXT) return out;
    for (const uint16_t* c = o->record.text.content.text; c && *c; ++c)
      out.push_back(static_cast<char>(*c));
    return out;
  }
  OB_Sheet* overlay = nullptr;
  OB_Sheet* redline = nullptr;
  OB_Group* group = nullptr;
  OB_Sheet* composed = nullptr;
};

TEST_F(ComposeTest, ThreeSheetsWithAnnotations) {
  std::vector<std::string> before;
  for (OB_Sheet* s : All()) before.push_back(DumpSheet(s));
  ASSERT_NE(Compose(All(), {1, 0, 0, 0, 0}), nullptr);
  const std::vector<OB_Object*> objects = Objects(composed);
  ASSERT_EQ(objects.size(), 6u);
  // Four source objects plus two annotations make six. An annotation stands directly before the
  // objects of its sheet, at indexes 2 and 4, and the first sheet gets none.
  const int kinds[] = {OB_KIND_POLYLINE, OB_KIND_TEXT, OB_KIND_TEXT,
                       OB_KIND_ARC,      OB_KIND_TEXT, OB_KIND_POLYLINE};
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->kind, kinds[i]) << i;
  EXPECT_EQ(TextOf(objects[1]), "label");
  EXPECT_EQ(TextOf(objects[2]),
            "notes:type:overlay:crea:ann:date:NO DATE:desc:NO DESCRIPTION:colr:NO COLOR"
            ":visi:Visible:file:notes.cgm");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(TextOf(objects[4]).rfind("red:type:redline:crea:NO CREATOR:", 0), 0u);
  const HV_TextObject& note = objects[2]->record.text;
  EXPECT_FLOAT_EQ(note.attributes.height, 0.0001f);
  EXPECT_EQ(note.attributes.anchor, 4);
  ASSERT_NE(note.attributes.color, nullptr);
  EXPECT_STREQ(note.attributes.color->name, "black");
  EXPECT_EQ(note.content.location.x, 0.0f);

  // The redline polyline is placed: twice as large and 10 to the right, and
  // it belongs to the composed sheet's copy of its group.
  const OB_Point* from =
      redline->objects.head
          ? OB_ObjectOfLink(redline->objects.head)->record.polyline.geometry.points
          : nullptr;
  const OB_Point* to = objects[5]->record.polyline.geometry.points;
  ASSERT_NE(from, nullptr);
  // An x of 1 in the redline becomes 1 * 2 + 10 = 12, while a y of 1 becomes 2, as only the x
  // offset was set.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(to[i].x, from[i].x * 2 + 10);
    EXPECT_FLOAT_EQ(to[i].y, from[i].y * 2);
  }
  OB_Group* copied = OB_GetObjectGroupRef(objects[5]);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->sheet, composed);
  EXPECT_STREQ(copied->properties.name, "marks");
  // The composed extent covers the placed copy.
  EXPECT_GE(composed->extent[2], to[2].x);

  // Composing must leave its sources as they were. The dumps are compared again once the result is
  // destroyed, which would show source data that the copy had shared and freed.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(DumpSheet(All()[i]), before[i]) << i;
  OB_DestroySheet(composed);
  // Cleared so that TearDown does not destroy the same sheet twice.
  composed = nullptr;
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(DumpSheet(All()[i]), before[i]) << i;
}

// Scaled markers are measured against their sheet's extent: merged into
// one picture, whose extent holds every sheet, they take the size that
// keeps what they were drawn at; annotated sheets (read back one by one)
// and absolute sizes keep theirs.
TEST_F(ComposeTest, ScaledMarkersKeepTheirDrawnSizeInOnePicture) {
  auto marker = [](OB_Sheet* into, int mode, float x) {
    OB_MarkerAttributes* m = OB_ObjectMarkerBundle(Append(into, OB_KIND_POLYMARKER, x, 2));
    m->sizeMode = mode;
    m->markerSize = 4;
  };
  marker(sheet, 1, 2);
  marker(sheet, 0, 4);
  marker(redline, 1, 3);
  // The reference length is the longer side of the extent, which is recomputed first because the
  // markers were added just before.
  auto reference = [](OB_Sheet* s) {
    OB_RecomputeSheetExtent(s);
    return std::max(s->extent[2] - s->extent[0], s->extent[3] - s->extent[1]);
  };
  // In step with sizes below: the redline's length is doubled by its scale of 2, and the middle
  // entry only fills the place of the absolute marker.
  const double own[] = {reference(sheet), reference(sheet), 2.0 * reference(redline)};
  for (int annotate : {0, 1}) {
    SCOPED_TRACE(annotate);
    ASSERT_NE(Compose(All(), OB_ComposeOptions{annotate, 0, 1, 0, 0}), nullptr);
    const double whole = reference(composed);
    // If the whole were no larger than the base sheet, the factor would be 1 and a missing rescale
    // would go unnoticed.
    ASSERT_GT(whole, own[0]);
    std::vector<float> sizes;
    for (OB_Object* o : Objects(composed))
      if (o->kind == OB_KIND_POLYMARKER) sizes.push_back(OB_ObjectMarkerBundle(o)->markerSize);
    ASSERT_EQ(sizes.size(), 3u);
    // With an own length of 100 in a whole of 200, size 4 becomes 2, and 2 * 200 equals 4 * 100,
    // so the drawn size stays.
    EXPECT_FLOAT_EQ(sizes[0], annotate ? 4 : 4 * own[0] / whole);
    EXPECT_FLOAT_EQ(sizes[1], 4);
    EXPECT_FLOAT_EQ(sizes[2], annotate ? 4 : 4 * own[2] / whole);
  }
}

TEST_F(ComposeTest, AnInvisibleFirstSheetIsSkipped) {
  sheet->properties.visibility = 0;
  ASSERT_NE(Compose(All(), {1, 0, 0, 0, 0}), nullptr);
  const std::vector<OB_Object*> objects = Objects(composed);
  // The overlay is the base now: its arc first, no annotation before it.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]->kind, OB_KIND_ARC);
  EXPECT_EQ(TextOf(objects[1]).rfind("red:type:redline:", 0), 0u);
  // The composed sheet takes its name from the first sheet that takes part.
  EXPECT_STREQ(composed->properties.name, "notes");
  // With all sheets, invisible sheets take part too.
  overlay->properties.visibility = 0;
  ASSERT_NE(Compose(All(), {1, 0, 1, 0, 0}), nullptr);
  ASSERT_EQ(Objects(composed).size(), 6u);
  EXPECT_STREQ(composed->properties.name, "base");
  EXPECT_NE(TextOf(Objects(composed)[2]).find(":visi:Invisible:"), std::string::npos);
}

TEST_F(ComposeTest, APlaceholderGivesItsFrameAsThreeObjects) {
  OB_SheetProperties placeholder{};
  placeholder.placeholder = 1;
  ASSERT_EQ(OB_PutSheetProperties(redline, &placeholder, OB_SP_PLACEHOLDER), 0);
  ASSERT_NE(Compose(All(), {0, 0, 1, 0, 1}), nullptr);
  const std::vector<OB_Object*> objects = Objects(composed);
  // The base gives two objects and the overlay one; the frame, the box and the name text then
  // stand in for the redline's own polyline.
  ASSERT_EQ(objects.size(), 6u);
  const HV_PolylineObject& frame = objects[3]->record.polyline;
  EXPECT_EQ(objects[3]->kind, OB_KIND_POLYLINE);
  EXPECT_EQ(frame.geometry.kind, OB_POLYLINE);
  EXPECT_EQ(frame.geometry.npoints, 8);
  EXPECT_EQ(frame.line.lineWidth, 4.0f);
  EXPECT_STREQ(frame.line.color->name, "black");
  // The frame is placed like the sheet's objects: its corners are the
  // redline extent scaled by 2 and moved by 10.
  EXPECT_FLOAT_EQ(frame.geometry.points[0].x, redline->extent[0] * 2 + 10);
  EXPECT_FLOAT_EQ(frame.geometry.points[2].y, redline->extent[3] * 2);
  const HV_PolylineObject& box = objects[4]->record.polyline;
  EXPECT_EQ(box.geometry.kind, OB_CLOSED_POLYGON);
  EXPECT_EQ(box.geometry.npoints, 5);
  EXPECT_EQ(box.fill.interiorStyle, 2);
  EXPECT_STREQ(box.fill.color->name, "white");
  // The bare name, not an annotation, since the first option is off.
  EXPECT_EQ(TextOf(objects[5]), "red");
}

TEST_F(ComposeTest, OverrideColours) {
  auto colour = [](OB_Sheet* sheet, const char* name) {
    OB_SheetProperties p{};
    p.colorName = const_cast<char*>(name);
    OB_PutSheetProperties(sheet, &p, OB_SP_COLOR_NAME);
  };
  colour(overlay, "native");
  colour(redline, "red");
  ASSERT_NE(Compose(All(), {0, 0, 0, 1, 0}), nullptr);
  const std::vector<OB_Object*> objects = Objects(composed);
  ASSERT_EQ(objects.size(), 4u);
  // The overlay's "native" comes out as a black line, whereas the redline's "red" replaces both
  // line and fill colour.
  EXPECT_STREQ(objects[2]->record.arc.line.color->name, "black");
  EXPECT_STREQ(objects[3]->record.polyline.line.color->name, "red");
  EXPECT_STREQ(objects[3]->record.polyline.fill.color->name, "red");
  // A colour only the window knows is taken over into the composed table.
  const int32_t rgb[3] = {10, 20, 30};
  ASSERT_EQ(OB_DefineColor(window, "slate", rgb), 0);
  colour(redline, "slate");
  ASSERT_NE(Compose(All(), {0, 0, 0, 1, 0}), nullptr);
  // Objects is called again because the earlier vector points into the sheet that Compose has just
  // destroyed.
  OB_ColorEntry* slate = Objects(composed)[3]->record.polyline.line.color;
  ASSERT_NE(slate, nullptr);
  EXPECT_STREQ(slate->name, "slate");
  // The third component of rgb, showing that the values came across along with the name.
  EXPECT_EQ(slate->blue, 30);
}

TEST_F(ComposeTest, UnnamedSheetsAndRefusals) {
  ASSERT_EQ(OB_SetSheetName(redline, nullptr), 0);
  // The caller owns the returned string, so it is copied and then freed.
  char* label = OB_ComposeAnnotation(redline);
  const std::string text = label;
  std::free(label);
  EXPECT_EQ(text.rfind("NO NAME:type:redline", 0), 0u);
  // The suffix is 13 characters long: 6 for ":file:" and 7 for "NO NAME". A missing file name and
  // a missing sheet name read alike.
  EXPECT_EQ(text.substr(text.size() - 13), ":file:NO NAME");

  OB_ComposeOptions options{1, 0, 0, 0, 0};
  EXPECT_EQ(OB_ComposeSheets(nullptr, nullptr, 0, &options), nullptr);
  OB_SheetProperties props{};
  props.scale = 1;
  props.visibility = 1;
  // Made without a window, so composing refuses it and sets the error, and the test has to destroy
  // it itself.
  OB_Sheet* loose = OB_NewSheet(&props);
  EXPECT_EQ(OB_ComposeSheets(nullptr, &loose, 1, &options), nullptr);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_DestroySheet(loose);
}

TEST_F(ComposeTest, MetafileSettingsOfTheComposedSheet) {
  ZXK_MetafileState* base = sheet->metafileState;
  base->line.widthMode = 1;
  base->given |= ZXK_GIVEN_LINE_WIDTH_MODE;
  base->edge.widthMode = 1;  // not marked as given: not copied
  ZXK_CharsetList& list = redline->metafileState->charsets;
  list.count = 2;
  // Allocated on the heap because the redline's metafile state keeps these arrays and strings
  // after the test body; nothing here frees them.
  list.kinds = static_cast<int*>(std::calloc(2, sizeof(int)));
  list.designations = static_cast<CGM_Span*>(std::calloc(2, sizeof(CGM_Span)));
  list.designations[0] = {1, strdup("B")};
  list.designations[1] = {2, strdup("-A")};
  ASSERT_NE(Compose(All(), {0, 1, 0, 0, 0}), nullptr);
  const ZXK_MetafileState* state = composed->metafileState;
  EXPECT_EQ(state->line.widthMode, 1);
  EXPECT_NE(state->given & ZXK_GIVEN_LINE_WIDTH_MODE, 0);
  // Still 0 although the base holds 1: the bit in given decides what is copied, not the value.
  EXPECT_EQ(state->edge.widthMode, 0);
  EXPECT_EQ(state->given & ZXK_GIVEN_EDGE_WIDTH_MODE, 0);
  EXPECT_STREQ(state->background->name, "white");
  // The character sets come from the third sheet, while the line width mode above came from the
  // first, so settings are gathered from more than the base.
  ASSERT_EQ(state->charsets.count, 2);
  EXPECT_STREQ(state->charsets.designations[1].data, "-A");
  EXPECT_EQ(state->charsets.designations[1].length, 2);
}

}  // namespace
