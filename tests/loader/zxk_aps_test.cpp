// Application structures into groups, group properties and sheet settings;
// the preference and page records a load fills and hands over.
#include "loader/zxk_aps.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/zxk_prefs.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/loader/zxk_aps_fixture.h"

namespace {

using apstest::Attr;
using apstest::Begin;
using apstest::Body;
using apstest::Describe;
using apstest::End;
using apstest::Int;
using apstest::Line;
using apstest::Real;
using apstest::Sf;
using apstest::Vdc;
using Lines = std::vector<std::string>;
using zxktest::LoadTest;

// Returns -1 when the listing fails, so that a failure cannot be mistaken for an empty group. Only
// the array is freed, not the objects.
int GroupObjectCount(OB_Group* group) {
  OB_Object** objects = nullptr;
  int count = 0;
  if (OB_ListGroupObjects(group, &objects, &count) != 0) return -1;
  std::free(objects);
  return count;
}

// Top-level structures make groups named by their identifier (the text
// after ":grp:"); their attributes set the group's fields or become
// properties; nested structures and everything in a LineStyle are passed
// over, their content joining the enclosing group.
TEST_F(LoadTest, GroupStructuresAndTheirAttributes) {
  // The "pick" structure is opened while the header of "outer" is still open, so its attribute has
  // to find the enclosing group before that group has any content. "hidden" has a type that makes
  // a group elsewhere and is left out only because it sits inside the LineStyle.
  std::string path = apstest::Write("groups", [] {
    return Begin("doc:grp:outer", "layer") && Attr("Visibility", {Int({0})}) &&
           Attr("Sensitivity", {Int({0})}) && Attr("Comment", {Sf({"a note"})}) &&
           Attr("FlashColor", {Sf({"blue"})}) && Attr("layername", {Sf({"Standard"})}) &&
           Attr("weight", {Real({2.5, 3})}) && Attr("act", {Sf({"zoom -in", "pan"}), Int({4})}) &&
           Attr("count", {Int({7})}) && Begin("pick", "NGP") &&
           Attr("choice", {Sf({"b"}), Int({0}), Int({2}), Sf({"a", "b"})}) && Body() && End() &&
           Body() && Line(0, 0, 1, 1) && Begin("inner", "grobject") && Attr("name", {Sf({"x"})}) &&
           Body() && Line(1, 1, 2, 2) && End() && End() && Begin("style", "LineStyle") && Body() &&
           Begin("hidden", "layer") && Body() && End() && End() && Begin("second", "layer") &&
           Body() && Line(3, 3, 4, 4) && End() && Begin("second", "layer") && Body() &&
           Line(5, 5, 6, 6) && End() && Line(7, 7, 8, 8);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  // "doc:grp:outer" is cut to "outer", "style" and "hidden" make no group, and the two structures
  // named "second" give one entry.
  EXPECT_EQ(apstest::GroupNames(sheet_), (Lines{"outer", "second"}));
  OB_Group* outer = OB_FindGroup(sheet_, "outer");
  // Visibility, Sensitivity, Comment and FlashColor are missing from the property lines because
  // they set fields of the group. The kind follows the members: a string gives 0, reals give 2,
  // and strings followed by the integer 4 give 4. The lone integer of "count" leaves no property,
  // and "choice" arrives from the nested structure.
  EXPECT_EQ(Describe(outer), (Lines{"visibility 0 sensitivity 0", "layername 0=Standard",
                                    "weight 2=2.5|3", "act 4=zoom -in|pan", "choice 0=b"}));
  EXPECT_STREQ(outer->properties.comment, "a note");
  EXPECT_STREQ(outer->properties.flashColor, "blue");
  // The description takes the structure's type.
  EXPECT_STREQ(outer->properties.description, "layer");
  OB_GroupProperty* choice = nullptr;
  OB_FindGroupProperty(outer, "choice", &choice);
  ASSERT_NE(choice, nullptr);
  // The members after the value of "choice" describe its constraint: the second integer is the
  // constraint's kind, 2, and the two strings "a" and "b" are its entries.
  EXPECT_EQ(choice->definition.text.constraintKind, 2);
  EXPECT_EQ(choice->definition.text.constraintCount, 2);
  // One line of its own and one from the nested "inner", whose content joins this group.
  EXPECT_EQ(GroupObjectCount(outer), 2);
  // Two structures of one name read into one group.
  EXPECT_EQ(GroupObjectCount(OB_FindGroup(sheet_, "second")), 2);
  std::remove(path.c_str());
}

// Three structures that make no group but change the sheet: its properties, its colour table and
// its viewports. The viewport is only loaded along with the others; no check reads it back.
TEST_F(LoadTest, SheetPropertiesColourTablesAndViewports) {
  std::string path = apstest::Write("sheetdata", [] {
    return Begin("p", "PictureProperties") && Attr("SheetName", {Sf({"Page 1"})}) &&
           Attr("Creator", {Sf({"me"})}) && Attr("Type", {Sf({"Redline"})}) && Body() && End() &&
           Begin("c", "HV_ColorTable") && Attr("HV_NamedColor", {Sf({"teal 0 128 128"})}) &&
           Body() && End() && Begin("v", "HV_ViewportTable") &&
           Attr("detail", {Vdc({1, 2, 30, 40})}) && Body() && End() && Line(0, 0, 1, 1);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  EXPECT_STREQ(sheet_->properties.name, "Page 1");
  EXPECT_STREQ(OB_SheetMoreOf(sheet_)->creator, "me");
  EXPECT_EQ(sheet_->properties.type, OB_SHEET_REDLINE);
  int32_t* rgb = nullptr;
  // Unlike most calls here, this one returns 1 when the name is found. The pointer it sets leads
  // into the colour table and is not freed.
  ASSERT_EQ(OB_ColorTableFindRGBRef(OB_SheetColorsToWrite(sheet_), "teal", &rgb), 1);
  // The green part of "teal 0 128 128", which shows that the name was split from the three numbers
  // behind it.
  EXPECT_EQ(rgb[1], 128);
  std::remove(path.c_str());
}

// Primitives inside the indirect-string structures go to the container
// beneath them; a structure that pushed nothing (a group property outside
// a group) leaves the sheet in place for the primitives after it.
TEST_F(LoadTest, PrimitivesInsideMarkerStructuresReachTheSheet) {
  std::string path = apstest::Write("indirect", [] {
    return Begin("t", "HV_TextStringIndirect") && Attr("PropertyName", {Sf({"label"})}) && Body() &&
           Line(0, 0, 1, 1) && End() && Begin("lonely", "NGP") && Attr("x", {Sf({"y"})}) &&
           Body() && End() && Line(2, 2, 3, 3);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  // One line from inside the indirect-string structure and one from after "lonely". Were the
  // container lost at either end, the count would fall short.
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_POLYLINE], 2);
  std::remove(path.c_str());
}

// The callback gets no pointer to the test, so its lines are gathered here, and the test clears
// them before it starts.
std::vector<std::string> gUserData;

// Writes each event as "name kind count first-value". The kind decides how the untyped values are
// read: 0 is an array of 32-bit integers, 2 an array of C strings. An event without data, such as
// the end of a structure, gives its name alone.
int RecordUserData(OB_Object*, const char* event, void* data) {
  std::string line = event;
  if (auto* v = static_cast<ZXK_UserDataValues*>(data)) {
    line += " " + std::to_string(v->kind) + " " + std::to_string(v->count);
    if (v->count > 0 && v->kind == 0)
      line += " " + std::to_string(static_cast<int32_t*>(v->values)[0]);
    if (v->count > 0 && v->kind == 2) line += std::string(" ") + static_cast<char**>(v->values)[0];
  }
  gUserData.push_back(line);
  return 1;
}

// A UserData structure hands its identifier, each attribute's first member
// and its end to the load's user-data callback.
TEST_F(LoadTest, UserDataStructuresReachTheCallback) {
  std::string path = apstest::Write("userdata", [] {
    return Begin("ud", "UserData") && Attr("n", {Int({3, 4})}) && Attr("s", {Sf({"a", "b"})}) &&
           Attr("v", {Vdc({10, 20})}) && Body() && End();
  });
  gUserData.clear();
  char* description = nullptr;
  int wide = 0;
  // Opens and reads in two steps instead of calling LoadAll, because the callback has to be handed
  // to both calls. The description is the caller's to free.
  ASSERT_EQ(ZXK_OpenCgm(path.c_str(), sheet_, nullptr, RecordUserData, &description, &wide), 0);
  std::free(description);
  int kind = 5;
  char name[256] = "";
  ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, RecordUserData, &kind, name), 0);
  // For "n" with the values 3 and 4 the line is kind 0, count 2, first value 3. VDC values arrive
  // as kind 0 as well, as "v" shows, and the structure's identifier comes as a single string with
  // the begin event.
  EXPECT_EQ(gUserData, (Lines{"HV_BEGIN_STRUCTURE 2 1 ud", "n 0 2 3", "s 2 2 a", "v 0 2 10",
                              "HV_END_STRUCTURE"}));
  std::remove(path.c_str());
}

TEST_F(LoadTest, AttributesInsideADecorationStopTheLoad) {
  std::string path = apstest::Write("decoration", [] {
    return Begin("d", "Decoration") && Attr("anything", {Int({1})}) && Body() && End();
  });
  // An attribute here fails the whole load, unlike an unknown key in a Preferences structure,
  // which is reported and passed over.
  EXPECT_EQ(zxktest::LoadAll(path, sheet_), 1);
  std::remove(path.c_str());
}

// ---- callouts, text blocks, regular polygons ----------------------------------------

template <typename Record>
Record* FirstOfKind(OB_Sheet* sheet, int kind) {
  // The loop ends at the first match in the sheet's order. The record belongs to the sheet, so it
  // stays valid after the array is freed and until the sheet is destroyed. The cast is unchecked:
  // the caller has to name the record type that goes with the kind.
  void** objects = nullptr;
  int count = 0;
  Record* found = nullptr;
  if (OB_ListObjects(sheet, &objects, &count) == 0)
    for (int i = 0; i < count && !found; ++i)
      if (static_cast<OB_Object*>(objects[i])->kind == kind)
        found = static_cast<Record*>(OB_KindRecord(static_cast<OB_Object*>(objects[i])));
  std::free(objects);
  return found;
}

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII texts compared here. A
// null text gives an empty string.
std::string Narrow(const uint16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// Each of these structures turns its primitives into one object instead of leaving them on the
// sheet, and the attributes fill that object's fields. The last callout lies two structures deep,
// in a grobject within a layer, to show that nesting does not stop this.
TEST_F(LoadTest, ShapingStructuresMakeTheirObjects) {
  std::string path = apstest::Write("shapes", [] {
    return Begin("c1", "Callout") && Attr("ArrowType", {Int({3})}) &&
           Attr("BubbleType", {Int({1})}) && Attr("ArrowSize", {Real({2.5})}) && Body() &&
           Line(0, 0, 50, 50) && apstest::RestrictedText(50, 50, "A1") && End() &&
           Begin("tb", "TextBlock") && Body() && apstest::RestrictedText(0, 100, "one") &&
           apstest::RestrictedText(0, 80, "two") && End() && Begin("pg", "Polygon") &&
           Attr("NumSides", {Int({4})}) && Attr("Radius", {Vdc({10})}) &&
           Attr("CenterPoint", {Vdc({50, 50})}) && Body() &&
           apstest::Polygon({60, 50, 50, 60, 40, 50, 50, 40}) && End() && Begin("l", "layer") &&
           Body() && Begin("g", "grobject") && Body() && Begin("deep", "Callout") && Body() &&
           Line(1, 1, 2, 2) && End() && End() && End();
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  zxktest::KindCounts counts = zxktest::CountKinds(sheet_);
  // "c1" and "deep".
  EXPECT_EQ(counts[OB_KIND_CALLOUT], 2);
  // Three texts were written but one text object is left: "A1" went into its callout and the two
  // of the block were joined.
  EXPECT_EQ(counts[OB_KIND_TEXT], 1);
  EXPECT_EQ(counts[OB_KIND_REGULAR_POLYGON], 1);
  auto* callout = FirstOfKind<HV_CalloutObject>(sheet_, OB_KIND_CALLOUT);
  ASSERT_NE(callout, nullptr);
  EXPECT_STREQ(callout->name, "c1");
  EXPECT_EQ(callout->callout.arrowType, 3);
  EXPECT_EQ(callout->callout.bubbleType, 1);
  EXPECT_EQ(callout->callout.arrowSize, 2.5f);
  // The two points of the line drawn inside the callout have become its leader.
  EXPECT_EQ(callout->leader.npoints, 2);
  EXPECT_EQ(Narrow(callout->content.text), "A1");
  auto* text = FirstOfKind<HV_TextObject>(sheet_, OB_KIND_TEXT);
  ASSERT_NE(text, nullptr);
  // The texts are joined in the order written, with a carriage return and a line feed between
  // them.
  EXPECT_EQ(Narrow(text->content.text), "one\r\ntwo");
  auto* polygon = FirstOfKind<HV_PolygonObject>(sheet_, OB_KIND_REGULAR_POLYGON);
  ASSERT_NE(polygon, nullptr);
  // Sides and radius come from the attributes, while the vertices checked below are present as
  // well, so the object carries both descriptions.
  EXPECT_EQ(polygon->geometry.sides, 4);
  EXPECT_EQ(polygon->geometry.radius, 10.0f);
  EXPECT_NE(polygon->geometry.vertices, nullptr);
  // The deep callout joins the layer's group.
  EXPECT_EQ(GroupObjectCount(OB_FindGroup(sheet_, "l")), 1);
  std::remove(path.c_str());
}

// A callout with no content, a callout with an attribute it does not know, and a polygon with a
// side count but no radius, centre or points. Each must fail the load instead of giving a
// half-filled object.
TEST_F(LoadTest, ShapingStructuresThatCannotBeMadeStopTheLoad) {
  const std::function<bool()> bodies[] = {
      [] { return Begin("empty", "Callout") && Body() && End(); },
      [] { return Begin("odd", "Callout") && Attr("Colour", {Int({1})}) && Body() && End(); },
      [] { return Begin("flat", "Polygon") && Attr("NumSides", {Int({4})}) && Body() && End(); },
  };
  for (const auto& body : bodies) {
    std::string path = apstest::Write("badshape", body);
    EXPECT_EQ(zxktest::LoadAll(path, sheet_), 1);
    // Ends this round's load before the file is removed and the next body is opened.
    ZXK_CloseCgm();
    std::remove(path.c_str());
  }
}

// ---- preferences and page properties -------------------------------------------------

enum Kind { kInt, kReal, kText, kColor };
// Ties an attribute name to a field of the preference record. The kind settles both how the test
// writes the value and how it reads the bytes found at the offset.
struct Key {
  const char* name;
  Kind kind;
  size_t offset;
};
#define KEY(n, k, f) \
  { n, k, offsetof(AP_Preferences, f) }
// An entry's position sets the value written for it, so entries may be added or moved freely as
// long as the count of 67 in the test below, its check and both loops, is kept in step.
const Key kKeys[] = {
    KEY("SavePreferences", kInt, savePreferences),
    KEY("ZoomInc", kReal, zoomInc),
    KEY("CalloutHalos", kInt, calloutHalos),
    KEY("CalloutArrows", kInt, calloutArrows),
    KEY("Crosshair", kInt, crosshair),
    KEY("CursorCrosshair", kInt, cursorCrosshair),
    KEY("DisplayCoords", kInt, displayCoords),
    KEY("MagnifierType", kInt, magnifierType),
    KEY("CgmEncoding", kInt, cgmEncoding),
    KEY("CgmVdcSize", kInt, cgmVdcSize),
    KEY("CgmVersion", kInt, cgmVersion),
    KEY("ProfileId", kText, profileId),
    KEY("ConstraintAngle", kReal, constraintAngle),
    KEY("GridVisible", kInt, gridVisible),
    KEY("GridXSpace", kReal, gridXSpace),
    KEY("GridYSpace", kReal, gridYSpace),
    KEY("GridXOrigin", kReal, gridXOrigin),
    KEY("GridYOrigin", kReal, gridYOrigin),
    KEY("GravityOn", kInt, gravityOn),
    KEY("PointOn", kInt, pointOn),
    KEY("MidPointOn", kInt, midPointOn),
    KEY("PolymarkerOn", kInt, polymarkerOn),
    KEY("TouchOn", kInt, touchOn),
    KEY("IntersectionOn", kInt, intersectionOn),
    KEY("AngleOn", kInt, angleOn),
    KEY("GridOn", kInt, gridOn),
    KEY("EqualOn", kInt, equalOn),
    KEY("GravityRadius", kInt, gravityRadius),
    KEY("SelectionMask", kInt, selectionMask),
    KEY("SelectionType", kInt, selectionType),
    KEY("SelectionMode", kInt, selectionMode),
    KEY("SelectionFlag", kInt, selectionFlag),
    KEY("SelectColor", kText, selectColor),
    KEY("PaintBrush", kText, paintBrush),
    KEY("EraseBrush", kText, eraseBrush),
    KEY("FilterBrush", kText, filterBrush),
    KEY("FilterType", kInt, filterType),
    KEY("PaintColor", kColor, paintColor),
    KEY("PaintApplication", kInt, paintApplication),
    KEY("PaintDistribution", kInt, paintDistribution),
    KEY("PaintStrength", kInt, paintStrength),
    KEY("PaintOpacity", kInt, paintOpacity),
    KEY("BackupLimit", kInt, backupLimit),
    KEY("SymbolScaleX", kReal, symbolScaleX),
    KEY("SymbolScaleY", kReal, symbolScaleY),
    KEY("SymbolRotation", kReal, symbolRotation),
    KEY("SymbolColor", kText, symbolColor),
    KEY("ImageDPI", kInt, imageDpi),
    KEY("ImageCompression", kInt, imageCompression),
    KEY("RedlineSaveAsSingle", kInt, redlineSaveAsSingle),
    KEY("GroupSelectionPolicy", kInt, groupSelectionPolicy),
    KEY("DisplayStructureView", kInt, displayStructureView),
    KEY("DecorationName", kText, decorationName),
    KEY("DecorationPosition", kInt, decorationPosition),
    KEY("DecorationScale", kReal, decorationScale),
    KEY("FlashDuration", kReal, flashDuration),
    KEY("NativeDuration", kReal, nativeDuration),
    KEY("ImageAliasMode", kInt, imageAliasMode),
    KEY("ImageAliasQuality", kInt, imageAliasQuality),
    KEY("ImageDitherMode", kInt, imageDitherMode),
    KEY("PageVisible", kInt, pageVisible),
    KEY("CoordinateSystem", kInt, coordinateSystem),
    KEY("SelectionTolerance", kInt, selectionTolerance),
    KEY("RegexMode", kInt, regexMode),
    KEY("ImageJPEGQuality", kInt, imageJpegQuality),
    KEY("CoordinateSystemOrigin", kInt, coordinateSystemOrigin),
    KEY("CaterpillarLineStyles", kInt, caterpillarLineStyles),
};
#undef KEY

// Every key with a value of its own (1000 + its position in IF32 or UI32,
// half that plus a quarter for reals, "v<position>" for texts, three UI8
// for the colour) into the record taken after the load; a following
// top-level group is still made.
TEST_F(LoadTest, PreferenceKeysRoundTripIntoThePendingRecord) {
  // Fails when the table changes size, since both loops run to a fixed 67.
  ASSERT_EQ(sizeof kKeys / sizeof kKeys[0], 67u);
  std::string path = apstest::Write("prefs", [] {
    bool ok = Begin("prefs", "Preferences");
    // The flag in the condition stops at the first refused call, so a failed write is not hidden
    // by a later one that succeeds.
    for (size_t i = 0; ok && i < 67; ++i) {
      const Key& k = kKeys[i];
      // Values differ from key to key, so one stored in a neighbour's field is noticed. ZoomInc at
      // position 1 gets 1001 / 2 + 0.25 = 500.75.
      int n = 1000 + static_cast<int>(i);
      switch (k.kind) {
        case kInt:
          // Odd and even positions use different type codes, so integers are read in both forms:
          // SavePreferences at 0 is written as 19, CalloutArrows at 3 as 10.
          ok = Attr(k.name, {Int({n}, i % 2 ? 10 : 19)});
          break;
        case kReal:
          ok = Attr(k.name, {Real({n / 2.0 + 0.25})});
          break;
        case kText:
          ok = Attr(k.name, {Sf({"v" + std::to_string(i)})});
          break;
        case kColor:
          // The last value needs all eight bits, so reading it as a signed or narrower number
          // would show.
          ok = Attr(k.name, {Int({0x01, 0x02, 0xff}, 18)});
          break;
      }
    }
    return ok && Body() && End() && Begin("after", "layer") && Body() && Line(0, 0, 1, 1) && End();
  });
  AP_Preferences* taken = nullptr;
  ZXK_TakePreferences(&taken);  // nothing from an earlier test stays pending
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  ASSERT_EQ(ZXK_TakePreferences(&taken), 0);
  // What is handed over is the reader's own record, not a copy, so the test must not free it.
  ASSERT_EQ(taken, ZXK_GetPreferenceRecord());
  for (size_t i = 0; i < 67; ++i) {
    const Key& k = kKeys[i];
    SCOPED_TRACE(k.name);
    // The field is reached by its byte offset and copied out with memcpy, which needs neither a
    // matching pointer type nor alignment.
    const char* field = reinterpret_cast<const char*>(taken) + k.offset;
    int n = 1000 + static_cast<int>(i);
    switch (k.kind) {
      case kInt: {
        int32_t v;
        std::memcpy(&v, field, sizeof v);
        EXPECT_EQ(v, n);
        break;
      }
      case kReal: {
        float v;
        std::memcpy(&v, field, sizeof v);
        // Halves and quarters of this size fit a float exactly, so an exact comparison is right
        // here.
        EXPECT_EQ(v, static_cast<float>(n / 2.0 + 0.25));
        break;
      }
      case kText:
        // Text fields are character arrays inside the record, so the offset leads to the text
        // itself and not to a pointer.
        EXPECT_STREQ(field, ("v" + std::to_string(i)).c_str());
        break;
      case kColor:
        EXPECT_EQ(std::memcmp(field, "\x01\x02\xff", 3), 0);
        break;
    }
  }
  // A record can be taken once per load; the second call fails and also clears the caller's
  // pointer.
  EXPECT_NE(ZXK_TakePreferences(&taken), 0);
  EXPECT_EQ(taken, nullptr);
  // The group after the preferences still receives its line, so reading them left the container
  // for later structures intact.
  EXPECT_EQ(GroupObjectCount(OB_FindGroup(sheet_, "after")), 1);
  std::remove(path.c_str());
}

// Odd input in a Preferences structure does not fail the load. An overlong text is cut, a colour
// of two integers and an unknown key are reported, and an attribute without values leaves its
// default standing.
TEST_F(LoadTest, PreferenceDefaultsLongTextsAndShortColours) {
  std::string path = apstest::Write("prefdefaults", [] {
    return Begin("prefs", "Preferences") && Attr("ProfileId", {Sf({std::string(300, 'p')})}) &&
           Attr("SelectColor", {Sf({""})}) && Attr("PaintColor", {Int({1, 2})}) &&
           Attr("Unheard", {Int({1})}) && Attr("ZoomInc", {Real({})}) && Body() && End();
  });
  // Capture starts right before the load and ends right after it, so only the load's own messages
  // are searched.
  testing::internal::CaptureStderr();
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[_ZXK_AppPrefStructAttrib] Unknown id >Unheard<\n"), std::string::npos);
  EXPECT_NE(err.find("[_ZXK_AppPrefStructAttrib] PaintColor needs three integers"),
            std::string::npos);
  AP_Preferences* p = nullptr;
  ASSERT_EQ(ZXK_TakePreferences(&p), 0);
  // 300 characters were written and 256 are kept, followed by the ending zero.
  EXPECT_EQ(std::string(p->profileId), std::string(256, 'p'));
  EXPECT_STREQ(p->selectColor, "red");
  // The three parts joined by OR are 0 only if all of them are, so neither the 1 nor the 2 of the
  // refused colour was stored.
  EXPECT_EQ(p->paintColor[0] | p->paintColor[1] | p->paintColor[2], 0);
  // ZoomInc was sent with no values, so this is its default. The three fields checked after it
  // were not sent at all.
  EXPECT_EQ(p->zoomInc, 2.0f);
  EXPECT_EQ(p->selectionMask, 1791);
  EXPECT_EQ(p->imageJpegQuality, 75);
  EXPECT_STREQ(p->symbolColor, "native");
  std::remove(path.c_str());
}

// Page attributes are read only when they hold the values they need; a
// short one is refused with a line and keeps the default.
TEST_F(LoadTest, PagePropertiesReadWhatTheyHoldAndAreTakenOnce) {
  // PageBorder has two of its four reals, and OutputUnits holds a real where an integer is needed.
  // The other three attributes are well formed.
  std::string path = apstest::Write("page", [] {
    return Begin("page", "PageProperties") && Attr("PaperWidth", {Real({210})}) &&
           Attr("PageBorder", {Real({1, 2})}) && Attr("PrintExtent", {Real({1, 2, 3, 4})}) &&
           Attr("PageOrientation", {Int({1})}) && Attr("OutputUnits", {Real({5})}) && Body() &&
           End() && Begin("after", "layer") && Body() && End();
  });
  testing::internal::CaptureStderr();
  // The two refusals are only reported; the load itself still succeeds.
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[_ZXK_PageDefStructAttrib] PageBorder needs four reals"), std::string::npos);
  EXPECT_NE(err.find("[_ZXK_PageDefStructAttrib] OutputUnits needs an integer"), std::string::npos);
  ZXK_PageProperties* page = nullptr;
  ASSERT_EQ(ZXK_TakePageProperties(&page), 0);
  EXPECT_EQ(page->paperWidth, 210.0f);
  // PaperHeight was not sent, so this is the default beside a width that was.
  EXPECT_EQ(page->paperHeight, 279.4f);
  // The default border is kept whole: the 1 and 2 that did arrive are not mixed into it.
  EXPECT_EQ(std::vector<float>(page->pageBorder, page->pageBorder + 4),
            (std::vector<float>{0, 0, 8.5f, 11.0f}));
  EXPECT_EQ(std::vector<float>(page->printExtent, page->printExtent + 4),
            (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(page->pageOrientation, 1);
  EXPECT_EQ(page->outputUnits, 0);
  // As with the preferences, a second take fails and clears the pointer.
  EXPECT_NE(ZXK_TakePageProperties(&page), 0);
  EXPECT_EQ(page, nullptr);
  // The layer written after the page structure is still read into a group.
  EXPECT_NE(OB_FindGroup(sheet_, "after"), nullptr);
  std::remove(path.c_str());
}

// ---- text-block layout, colour names, unicode texts, callout placement ----------

// The justification places the whole block (the texts bring their own
// anchor); spacing and surrounder are read in both their forms.
TEST_F(LoadTest, TextBlockLayoutAttributes) {
  // One way of writing the block's header, with the anchor, line spacing and surrounder that must
  // come of it.
  struct Case {
    const char* what;
    std::function<bool()> attributes;
    int anchor;
    float interline;
    std::vector<float> surrounder;
  };
  // The first two cases use different numbers, so a value left over from the first cannot pass for
  // one read in the second. The third sends only a justification of 12, which falls back to 0, and
  // expects spacing 1 and a zero surrounder, so the 2.5 and {4, 3, 2, 1} of the case before must
  // be gone by then.
  const Case cases[] = {
      {"values of their own types",
       [] {
         return Attr("Justification", {Int({4})}) && Attr("InterlineSpacing", {Real({1.5})}) &&
                Attr("Surrounder", {Vdc({1, 2, 30, 40})});
       },
       4,
       1.5f,
       {1, 2, 30, 40}},
      {"texts of numbers",
       [] {
         return Attr("TextBlockJustification", {Sf({"7"})}) &&
                Attr("TextBlockInterlineSpacing", {Sf({"2.5"})}) &&
                Attr("TextBlockSurrounder", {Sf({"4 3 2 1"})});
       },
       7,
       2.5f,
       {4, 3, 2, 1}},
      {"a justification outside 0..8 is 0",
       [] { return Attr("Justification", {Int({12})}); },
       0,
       1.0f,
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Capturing by reference is fine because Write runs the body before it returns.
    std::string path = apstest::Write("textblock", [&] {
      return Begin("tb", "HV_TextBlock") && c.attributes() && Body() &&
             apstest::RestrictedText(0, 100, "one") && End();
    });
    OB_SheetProperties properties;
    OB_ViewSheetProperties(sheet_, &properties);
    // A sheet for each case, since FirstOfKind would otherwise find the text of the first case
    // again.
    OB_Sheet* sheet = OB_NewSheet(&properties);
    ASSERT_EQ(zxktest::LoadAll(path, sheet), 0);
    auto* text = FirstOfKind<HV_TextObject>(sheet, OB_KIND_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->attributes.anchor, c.anchor);
    int32_t h = -1, v = -1;
    // The expected alignments are worked out from the anchor by the model's own function, so the
    // check is that the text agrees with its anchor, not that it has particular numbers.
    OB_AnchorToAlignment(c.anchor, &h, &v);
    EXPECT_EQ(text->attributes.hAlign, h);
    EXPECT_EQ(text->attributes.vAlign, v);
    // Spacing and surrounder are looked up in the structure reader's state, not in the text
    // object. This is a reference to that shared state, so it has to be read before the next load
    // changes it.
    const ZXK_TextBlockLayout& layout = ZXK_GetStructureReader()->textBlock;
    EXPECT_FLOAT_EQ(layout.interline, c.interline);
    EXPECT_EQ(std::vector<float>(layout.surrounder, layout.surrounder + 4), c.surrounder);
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
    std::remove(path.c_str());
  }
}

// Colour names go to the sheet's entries of the metafile's colour indices.
TEST_F(LoadTest, ColourNamesNameTheEntriesOfTheirIndices) {
  // Only names are written here, no colours: "paper" goes to the first index and "ink" to the
  // second.
  std::string path = apstest::Write("colournames", [] {
    return Begin("n", "HV_ColorNameTable") && Attr("HV_ColorNames", {Sf({"paper", "ink"})}) &&
           Body() && End() && Line(0, 0, 1, 1);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  int32_t* paper = nullptr;
  int32_t* ink = nullptr;
  ASSERT_EQ(OB_ColorTableFindRGBRef(OB_SheetColorsToWrite(sheet_), "paper", &paper), 1);
  ASSERT_EQ(OB_ColorTableFindRGBRef(OB_SheetColorsToWrite(sheet_), "ink", &ink), 1);
  // White and black are the colours the first two indices already have, so naming them must leave
  // the values alone.
  EXPECT_EQ(std::vector<int32_t>(paper, paper + 3), (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(std::vector<int32_t>(ink, ink + 3), (std::vector<int32_t>{0, 0, 0}));
  std::remove(path.c_str());
}

// In the unicode text mode a text property holds the 16-bit units of its
// UTF-8 value, low byte first, a zero high byte written as 8.
TEST_F(LoadTest, TextPropertiesInTheUnicodeTextMode) {
  std::string path = apstest::Write("unicode", [] {
    // A writable array, because the escape record wants a non-const pointer; 7 is the length of
    // the word without its ending zero. The escape is written before the structure so that the
    // mode is in force when "label" is read.
    char mode[] = "unicode";
    RTI_Escape escape{-2000, {7, mode}};
    return CGMW_WriteData(CGM_E_ESCAPE, &escape) == 0 && Begin("g", "layer") &&
           Attr("label", {Sf({"A\xC3\xA9\xE2\x82\xAC"})}) && Body() && Line(0, 0, 1, 1) && End();
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  OB_GroupProperty* label = nullptr;
  ASSERT_EQ(OB_FindGroupProperty(OB_FindGroup(sheet_, "g"), "label", &label), 0);
  // A, e acute, euro sign, then the zero that ends the text (a property
  // keeps its text as a C string, so the copy ends at the first zero byte).
  const char* value = label->definition.text.value;
  ASSERT_NE(value, nullptr);
  // The length runs to the first zero byte, and one is added to take that zero in. This is why a
  // zero high byte may not be stored as it is: the text would end right after the "A".
  std::vector<unsigned char> bytes(value, value + std::strlen(value) + 1);
  // "A" is unit 0041 and gives 41 08, e acute is 00E9 and gives E9 08, and the euro sign is 20AC,
  // whose high byte is not zero, so it gives AC 20.
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0x41, 0x08, 0xE9, 0x08, 0xAC, 0x20, 0}));
  std::remove(path.c_str());
}

// A callout read for a sheet whose window centres callout texts is centred.
TEST_F(LoadTest, CalloutsArePlacedAsTheSheetsWindowPlacesThem) {
  std::string path = apstest::Write("centred", [] {
    return Begin("c1", "Callout") && Body() && Line(0, 0, 50, 50) &&
           apstest::RestrictedText(50, 50, "A1") && End();
  });
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  window->properties.centerText = 1;
  // The pointer is set directly, without attaching the sheet to the window, because the load only
  // needs to find the window's setting through the sheet.
  sheet_->window = window;
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  auto* callout = FirstOfKind<HV_CalloutObject>(sheet_, OB_KIND_CALLOUT);
  ASSERT_NE(callout, nullptr);
  // The metafile asks for no placement of its own, so the anchor of 4 comes from the window's
  // centerText.
  EXPECT_EQ(callout->text.anchor, 4);
  // Taken off again so that the fixture gets its sheet back without a window, as it made it.
  sheet_->window = nullptr;
  std::remove(path.c_str());
}

}  // namespace
