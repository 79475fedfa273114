// Hotspot and Link structures into groups with their events and command
// texts; metafile texts quoted so that they stay one argument; a link
// inside a hotspot's body; WebCGM objects under the WebCGM profile and
// without it.
#include "loader/zxk_hotspot.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/ob_object.h"
#include "tests/loader/zxk_aps_fixture.h"

namespace {

using apstest::Attr;
using apstest::Begin;
using apstest::Body;
using apstest::Describe;
using apstest::End;
using apstest::Int;
using apstest::Line;
using apstest::Sf;
using apstest::Vdc;
using Lines = std::vector<std::string>;
using zxktest::LoadTest;

// One hotspot to be written to a test file. The case tables fill it by position, so moving or
// inserting a field changes the meaning of their rows.
struct HotspotSpec {
  std::string id;
  std::string color;  // empty: none
  std::string title;  // empty: none
  // Written to the file only when it is not 1, so the usual case also tests what a hotspot without
  // the attribute gets.
  int isActive = 1;
  std::vector<std::string> links;
  // Matched to the links by place: the first text belongs to the first link. An empty one leaves
  // its link with the default command.
  std::vector<std::string> actions;
};

// Writes attributes first, then the links, then a body holding one line. Through the && chain
// nothing more is written after the first failure, and the caller learns of it from the result.
bool WriteHotspot(const HotspotSpec& h) {
  bool ok = Begin(h.id, "Hotspot");
  if (!h.color.empty()) ok = ok && Attr("HotspotColor", {Sf({h.color})});
  if (!h.title.empty()) ok = ok && Attr("ButtonTitle", {Sf({h.title})});
  if (h.isActive != 1) ok = ok && Attr("IsActive", {Int({h.isActive})});
  // Each action is an attribute of its own, and empty ones are written too, because leaving one
  // out would shift the later actions to the wrong links.
  for (const std::string& a : h.actions) ok = ok && Attr("Actions", {Sf({a})});
  // A link is a complete structure with its own body and end, nested in the hotspot ahead of the
  // hotspot's body.
  for (const std::string& l : h.links) ok = ok && Begin(l, "Link") && Body() && End();
  return ok && Body() && Line(0, 0, 10, 10) && End();
}

// Hotspot groups start hidden, show on entry, hide on exit; a press appends
// the name, executes the one link or pops up the choice of links.
TEST_F(LoadTest, HotspotsBecomeGroupsWithEventsAndCommands) {
  // The same for every hotspot: the cursor and button events only name an action, and the
  // properties after them hold the command for that action.
  const Lines kEvents = {"cursorenter 5=enteraction", "cursorexit 5=exitaction",
                         "button1press 5=pressaction"};
  // Used where the hotspot has no colour. With one, entry sets the colour before showing the group
  // and exit hides the group before returning to the native colour.
  const std::string kPlainEnter = "enteraction 4=changegroup -visibility on";
  const std::string kPlainExit = "exitaction 4=changegroup -visibility off";
  struct Case {
    const char* label;
    HotspotSpec spec;
    Lines tail;  // after the three events
    int sensitivity;
  };
  // The press command follows from title and links. With neither it appends the name, with one
  // link and no title it executes that link, and otherwise it pops up a choice, so h4 gets a popup
  // for its single link. In h5 the first link takes "zoom -in", while the second, whose action is
  // empty, appends "h5:L2". In h6 there are actions but no link to carry them, so no press action
  // is made.
  const Case cases[] = {
      {"no link, red",
       {"h0", "red", "", 1, {}, {}},
       {"enteraction 4=changegroup -color \"red\";changegroup -visibility on",
        "exitaction 4=changegroup -visibility off;changegroup -color native",
        "pressaction 4=appendbuffer -string \"h0%\\\\\""},
       1},
      {"native colour is no colour",
       {"h1", "native", "", 1, {}, {}},
       {kPlainEnter, kPlainExit, "pressaction 4=appendbuffer -string \"h1%\\\\\""},
       1},
      {"one link",
       {"h2", "", "", 1, {"L1"}, {}},
       {kPlainEnter, kPlainExit, "L1 4=appendbuffer -string \"h2:L1%\\\\\"",
        "pressaction 4=execute -extension \"L1\""},
       1},
      {"two links",
       {"h3", "", "", 1, {"L1", "L2"}, {}},
       {kPlainEnter, kPlainExit, "L1 4=appendbuffer -string \"h3:L1%\\\\\"",
        "L2 4=appendbuffer -string \"h3:L2%\\\\\"",
        "pressaction 4=popup -link \"L1\" \"L1\" -link \"L2\" \"L2\""},
       1},
      {"title and one link",
       {"h4", "", "Parts", 1, {"L1"}, {}},
       {kPlainEnter, kPlainExit, "L1 4=appendbuffer -string \"h4:L1%\\\\\"",
        "pressaction 4=popup -title \"Parts\" -link \"L1\" \"L1\""},
       1},
      {"actions of the links",
       {"h5", "", "", 1, {"L1", "L2"}, {"zoom -in", ""}},
       {kPlainEnter, kPlainExit, "L1 4=zoom -in", "L2 4=appendbuffer -string \"h5:L2%\\\\\"",
        "pressaction 4=popup -link \"L1\" \"L1\" -link \"L2\" \"L2\""},
       1},
      {"actions without links: no press action",
       {"h6", "", "", 1, {}, {"zoom -in"}},
       {kPlainEnter, kPlainExit},
       1},
      {"inactive",
       {"h7", "", "", 0, {}, {}},
       {kPlainEnter, kPlainExit, "pressaction 4=appendbuffer -string \"h7%\\\\\""},
       0},
  };
  // All hotspots go into one file, so the cases also check that links, title and colour of one
  // hotspot do not carry over to the next.
  std::string path = apstest::Write("hotspots", [&] {
    bool ok = true;
    for (const Case& c : cases) ok = ok && WriteHotspot(c.spec);
    return ok;
  });
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OB_Group* group = OB_FindGroup(sheet_, c.spec.id.c_str());
    ASSERT_NE(group, nullptr);
    // The description begins with the group's state and then lists its properties in order. The
    // comparison is exact, so an extra, missing or reordered property fails too.
    Lines expected = {"visibility 0 sensitivity " + std::to_string(c.sensitivity)};
    expected.insert(expected.end(), kEvents.begin(), kEvents.end());
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Describe(group), expected);
    // The body's line belongs to the hotspot's group.
    OB_Object** members = nullptr;
    int count = 0;
    ASSERT_EQ(OB_ListGroupObjects(group, &members, &count), 0);
    EXPECT_EQ(count, 1);
    // Frees the array only; the objects in it remain the sheet's.
    std::free(members);
  }
  std::remove(path.c_str());
}

// A hotspot with an empty id still needs a name to be found by, so the loader makes one. The test
// reads that name back from the sheet instead of assuming its number.
TEST_F(LoadTest, UnnamedHotspotIsNumberedAndDescribed) {
  std::string path = apstest::Write("unnamed", [] {
    return Begin("", "Hotspot") && Attr("Description", {Sf({"Front wheel"})}) && Body() && End();
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  Lines names = apstest::GroupNames(sheet_);
  ASSERT_EQ(names.size(), 1u);
  // With start position 0, rfind can match only at the very beginning, which makes this a prefix
  // test.
  EXPECT_EQ(names[0].rfind("empty.", 0), 0u) << names[0];
  Lines lines = Describe(OB_FindGroup(sheet_, names[0].c_str()));
  ASSERT_GE(lines.size(), 2u);
  // The description is stored ahead of the events, directly after the state line.
  EXPECT_EQ(lines[1], "Description 0=Front wheel");
  // The press command has to use the made-up name, not the empty one from the file.
  EXPECT_EQ(lines.back(), "pressaction 4=appendbuffer -string \"" + names[0] + "%\\\\\"");
  std::remove(path.c_str());
}

// How the command language reads a text: strings run from a double quote
// to the next double quote not preceded by a backslash; outside them a
// semicolon ends a statement.
int Statements(const std::string& command) {
  // Counting starts at one because a text without a separator is already one statement.
  int statements = 1;
  bool inString = false;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (inString) {
      // Looking one character back stays in range: a string is open only after an earlier quote
      // was seen, so i is at least 1 here.
      if (c == '"' && command[i - 1] != '\\') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ';') {
      // For the c1 case below, the two semicolons around "quit" lie inside the string and are
      // passed over. Only the one before the second changegroup counts, which gives 2.
      ++statements;
    }
  }
  return statements;
}

// Texts from the file holding quotes, backslashes and semicolons stay one
// argument each: the exact command texts, and no statement more than the
// command itself has.
TEST_F(LoadTest, MetafileTextsInCommandsStayOneArgument) {
  struct Case {
    HotspotSpec spec;
    // The group property that holds the command. For k2 it is the link's own name, since each
    // link's command is stored under that name.
    const char* property;
    std::string command;
    // The number of statements the command has by its own design: 2 where a colour change and a
    // visibility change are joined, 1 elsewhere.
    int statements;
  };
  const Case cases[] = {
      {{"a\"b", "", "", 1, {}, {}}, "pressaction", "appendbuffer -string \"a\\\"b%\\\\\"", 1},
      {{"x\\y;z", "", "", 1, {}, {}}, "pressaction", "appendbuffer -string \"x\\\\y;z%\\\\\"", 1},
      {{"end\\", "", "", 1, {}, {}}, "pressaction", "appendbuffer -string \"end%\\\\\"", 1},
      {{"c1", "red\";quit;\"", "", 1, {}, {}},
       "enteraction",
       "changegroup -color \"red\\\";quit;\\\"\";changegroup -visibility on",
       2},
      {{"c2", "blue\\", "", 1, {}, {}},
       "enteraction",
       "changegroup -color \"blue\";changegroup -visibility on",
       2},
      {{"k1", "", "", 1, {"L\";exec \"x"}, {}},
       "pressaction",
       "execute -extension \"L\\\";exec \\\"x\"",
       1},
      {{"k2", "", "", 1, {"L\";exec \"x"}, {}},
       "L\";exec \"x",
       "appendbuffer -string \"k2:L\\\";exec \\\"x%\\\\\"",
       1},
      {{"t1", "", "T\\\";quit", 1, {"m;n"}, {}},
       "pressaction",
       "popup -title \"T\\\\\\\";quit\" -link \"m;n\" \"m;n\"",
       1},
      {{"t2", "", "T\\", 1, {"m\\", "q"}, {}},
       "pressaction",
       "popup -title \"T\" -link \"m\" \"m\" -link \"q\" \"q\"",
       1},
  };
  std::string path = apstest::Write("quoting", [&] {
    bool ok = true;
    for (const Case& c : cases) ok = ok && WriteHotspot(c.spec);
    return ok;
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.id);
    // Group and property are looked up by the raw text from the file: escaping applies to the
    // command texts, not to the stored names.
    OB_Group* group = OB_FindGroup(sheet_, c.spec.id.c_str());
    ASSERT_NE(group, nullptr);
    OB_GroupProperty* property = nullptr;
    ASSERT_EQ(OB_FindGroupProperty(group, c.property, &property), 0);
    ASSERT_NE(property, nullptr);
    // Asserted before the value is read, since the next line takes the first entry of the list.
    ASSERT_TRUE(property->definition.hasValue);
    std::string command = property->definition.list.value[0];
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(Statements(command), c.statements);
  }
  std::remove(path.c_str());
}

// A Link inside a hotspot's body closes without leaving the nesting one
// level too deep: the top-level group after the hotspot is still made.
TEST_F(LoadTest, LinkInsideAHotspotBodyKeepsTheNesting) {
  // The link comes after the hotspot's Body, unlike in WriteHotspot, where links stand before it.
  // The line after the link's end still belongs to the hotspot.
  std::string path = apstest::Write("linkbody", [] {
    return Begin("hot", "Hotspot") && Body() && Begin("late", "Link") && Body() && End() &&
           Line(0, 0, 5, 5) && End() && Begin("after", "layer") && Body() && Line(1, 1, 2, 2) &&
           End();
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  // The link makes no group of its own, so exactly two names are expected, in file order.
  EXPECT_EQ(apstest::GroupNames(sheet_), (Lines{"hot", "after"}));
  OB_Object** members = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListGroupObjects(OB_FindGroup(sheet_, "after"), &members, &count), 0);
  // The one member is the line from (1,1) to (2,2); the hotspot's line must not turn up here.
  EXPECT_EQ(count, 1);
  std::free(members);
  std::remove(path.c_str());
}

// Shaping structures inside a hotspot's body end themselves and leave the
// hotspot open until its own end; the next hotspot and group are read.
TEST_F(LoadTest, ShapingStructuresInsideAHotspotBodyKeepTheHotspotsEnd) {
  // Each entry writes a complete structure, begin to end, to be placed in the middle of a
  // hotspot's body.
  const std::function<bool()> shapes[] = {
      [] {
        return Begin("c", "Callout") && Body() && Line(0, 0, 5, 5) &&
               apstest::RestrictedText(5, 5, "A") && End();
      },
      [] {
        return Begin("t", "HV_TextBlock") && Body() && apstest::RestrictedText(5, 5, "A") && End();
      },
      [] {
        // The attributes and the outline agree: the four corners, such as (60,50) and (50,60),
        // each lie exactly 10 from the centre (50,50).
        return Begin("p", "Polygon") && Attr("NumSides", {Int({4})}) &&
               Attr("Radius", {Vdc({10})}) && Attr("CenterPoint", {Vdc({50, 50})}) && Body() &&
               apstest::Polygon({60, 50, 50, 60, 40, 50, 50, 40}) && End();
      },
      [] { return Line(0, 0, 5, 5) && Begin("d", "Decoration") && Body() && End(); },
  };
  for (size_t i = 0; i < std::size(shapes); ++i) {
    SCOPED_TRACE(i);
    std::string path = apstest::Write("hotshape", [&] {
      // The line after the shape is still inside hotspot "one". The very last line follows the end
      // of all structures and must end up without a group.
      return Begin("one", "Hotspot") && Body() && shapes[i]() && Line(0, 0, 1, 1) && End() &&
             Begin("two", "Hotspot") && Body() && Line(1, 1, 2, 2) && End() &&
             Begin("after", "layer") && Body() && Line(2, 2, 3, 3) && End() && Line(3, 3, 4, 4);
    });
    OB_SheetProperties properties;
    OB_ViewSheetProperties(sheet_, &properties);
    // A new sheet with the fixture sheet's properties for each shape, because the same three group
    // names are expected every time.
    OB_Sheet* sheet = OB_NewSheet(&properties);
    ASSERT_EQ(zxktest::LoadAll(path, sheet), 0);
    EXPECT_EQ(apstest::GroupNames(sheet), (Lines{"one", "two", "after"}));
    std::vector<OB_Object*> objects = zxktest::Objects(sheet);
    ASSERT_FALSE(objects.empty());
    // The last object is the line written after all structures. A group here would mean that some
    // structure was not closed.
    EXPECT_EQ(OB_ObjectGroup(objects.back()), nullptr);
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
    std::remove(path.c_str());
  }
}

// The limit is 99 links for one hotspot. One more is reported and dropped, while the hotspot
// itself and everything after it are still read.
TEST_F(LoadTest, HundredthLinkIsRefusedAndTheLoadGoesOn) {
  std::string path = apstest::Write("links", [] {
    bool ok = Begin("many", "Hotspot");
    for (int i = 0; i < 100; ++i)
      ok = ok && Begin("L" + std::to_string(i), "Link") && Body() && End();
    return ok && Body() && Line(0, 0, 1, 1) && End() && Begin("next", "layer") && Body() && End();
  });
  // Capturing has to begin before the load, since the message is written while the links are read.
  testing::internal::CaptureStderr();
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ZXK_HandleLink] Too many links\n"), std::string::npos);
  OB_GroupProperty* property = nullptr;
  // Numbering starts at L0, so L98 is the 99th link, the last one kept, and L99 is the hundredth.
  OB_FindGroupProperty(OB_FindGroup(sheet_, "many"), "L98", &property);
  EXPECT_NE(property, nullptr);
  // The variable still holds the property of L98 at this point, so null afterwards shows that the
  // failed lookup cleared it.
  OB_FindGroupProperty(OB_FindGroup(sheet_, "many"), "L99", &property);
  EXPECT_EQ(property, nullptr);
  EXPECT_NE(OB_FindGroup(sheet_, "next"), nullptr);
  std::remove(path.c_str());
}

// ---- WebCGM ------------------------------------------------------------------------

std::string WriteWebCgm() {
  // Four objects, one for each region type from 1 to 4, shared by the tests with and without the
  // profile. Only part1 has a link, a tip and a line in its body; only part4 has a view context.
  return apstest::Write("webcgm", [] {
    return Begin("part1", "grobject") && Attr("name", {Sf({"Wheel"})}) &&
           Attr("region", {Int({1}, 11), Vdc({10, 10, 50, 40})}) &&
           Attr("linkuri", {Sf({"#id(x)", "", "_blank"})}) &&
           Attr("screentip", {Sf({"Front wheel"})}) && Body() && Line(0, 0, 9, 9) && End() &&
           Begin("part2", "grobject") &&
           Attr("region", {Int({2}, 11), Vdc({100, 100, 120, 100, 100, 110})}) && Body() && End() &&
           Begin("part3", "grobject") &&
           Attr("region", {Int({3}, 11), Vdc({0, 0, 10, 0, 10, 10})}) && Body() && End() &&
           Begin("part4", "grobject") &&
           Attr("region", {Int({4}, 11), Vdc({0, 0, 1, 1, 2, 1, 3, 0})}) &&
           Attr("viewcontext", {Vdc({1, 2, 3, 4})}) && Body() && End();
  });
}

TEST_F(LoadTest, WebCgmObjectsUnderTheWebCgmProfile) {
  std::string path = WriteWebCgm();
  ASSERT_FALSE(path.empty());
  // The last value is what separates this test from the next one: 3 here turns the WebCGM handling
  // on, 0 there leaves it off.
  ZXK_PictureSettings settings{1, 1, 1, 0, 1, 3};
  ASSERT_EQ(zxktest::LoadAll(path, sheet_, nullptr, &settings), 0);
  EXPECT_EQ(apstest::GroupNames(sheet_), (Lines{"part1", "part2", "part3", "part4"}));
  // The link's three strings are all kept, the empty middle one showing as two bars in a row. The
  // link brings the button event and its command, and the tip brings the hover and cursor events.
  EXPECT_EQ(Describe(OB_FindGroup(sheet_, "part1")),
            (Lines{"visibility 1 sensitivity 1", "name 0=Wheel", "linkuri 4=#id(x)||_blank",
                   "button1press 5=WebCGM_button1press",
                   "WebCGM_button1press 4=eraseusertip;execute -extension \"linkuri\"",
                   "hover 5=", "screentip 0=Front wheel", "cursorenter 5=WebCGM_cursorenter",
                   "cursorexit 5=WebCGM_cursorexit",
                   "WebCGM_cursorenter 4=displayusertip -tip \"<screentip>\"",
                   "WebCGM_cursorexit 4=eraseusertip"}));
  // Without a link or a tip no events are added; the view context is kept as its four numbers.
  EXPECT_EQ(Describe(OB_FindGroup(sheet_, "part4")),
            (Lines{"visibility 1 sensitivity 1", "viewcontext 2=1|2|3|4"}));
  // Each region is a shape in its group's own list, not in the sheet's.
  const int kinds[] = {OB_KIND_POLYLINE, OB_KIND_ARC, OB_KIND_POLYLINE, OB_KIND_BEZIER};
  for (int i = 0; i < 4; ++i) {
    std::string name = "part" + std::to_string(i + 1);
    OB_Object** members = nullptr;
    int count = 0;
    // This lists the group's own list. For part1 the count is 1 although its body also draws a
    // line, because that line is not in this list.
    ASSERT_EQ(OB_ListGroupMembers(OB_FindGroup(sheet_, name.c_str()), &members, &count), 0);
    ASSERT_EQ(count, 1) << name;
    EXPECT_EQ(members[0]->kind, kinds[i]) << name;
    // The shape also names its group: the pointer finds the group through it.
    EXPECT_EQ(OB_GetObjectGroupRef(members[0]), OB_FindGroup(sheet_, name.c_str())) << name;
    // The fill has to be reached through the record type of the shape's kind: an arc for part2, a
    // curve for part4, a polyline for the other two.
    auto* fill = i == 1   ? &static_cast<HV_ArcObject*>(OB_KindRecord(members[0]))->fill
                 : i == 3 ? &static_cast<HV_BezierObject*>(OB_KindRecord(members[0]))->fill
                          : &static_cast<HV_PolylineObject*>(OB_KindRecord(members[0]))->fill;
    EXPECT_EQ(fill->interiorStyle, 5);
    EXPECT_EQ(fill->edgeVisibility, 1);
    std::free(members);
  }
  std::remove(path.c_str());
}

// The same file without the profile: the attributes remain as plain properties, only the first
// string of the link is kept, no events are made and the region adds no shape to the group.
TEST_F(LoadTest, WebCgmAttributesAreInertWithoutTheProfile) {
  std::string path = WriteWebCgm();
  ZXK_PictureSettings settings{1, 1, 1, 0, 1, 0};
  ASSERT_EQ(zxktest::LoadAll(path, sheet_, nullptr, &settings), 0);
  EXPECT_EQ(Describe(OB_FindGroup(sheet_, "part1")),
            (Lines{"visibility 1 sensitivity 1", "name 0=Wheel", "linkuri 0=#id(x)",
                   "screentip 0=Front wheel"}));
  OB_Object** members = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListGroupMembers(OB_FindGroup(sheet_, "part1"), &members, &count), 0);
  EXPECT_EQ(count, 0);
  std::free(members);
  std::remove(path.c_str());
}

// A grobject nested in another one is passed over with its attributes: its
// region neither stops the load nor joins the outer group.
TEST_F(LoadTest, NestedWebCgmObjectsArePassedOver) {
  // The inner object carries a region, a link and a line, so each of them has a chance to reach
  // the outer group by mistake.
  std::string path = apstest::Write("nested", [] {
    return Begin("outer", "grobject") && Body() && Begin("inner", "grobject") &&
           Attr("region", {Int({1}, 11), Vdc({0, 0, 5, 5})}) && Attr("linkuri", {Sf({"u"})}) &&
           Body() && Line(0, 0, 1, 1) && End() && End();
  });
  ZXK_PictureSettings settings{1, 1, 1, 0, 1, 3};
  ASSERT_EQ(zxktest::LoadAll(path, sheet_, nullptr, &settings), 0);
  EXPECT_EQ(apstest::GroupNames(sheet_), (Lines{"outer"}));
  // Only the state line is left, so the inner link has not become a property of the outer group.
  EXPECT_EQ(Describe(OB_FindGroup(sheet_, "outer")), (Lines{"visibility 1 sensitivity 1"}));
  std::remove(path.c_str());
}

// Every region type needs its least number of values; short or empty
// lists are refused and stop the load, never read past their end.
TEST_F(LoadTest, RegionsWithTooFewValuesAreRefused) {
  struct Case {
    int type;
    std::vector<int32_t> values;
    int result;
  };
  // The least counts are 4 values for type 1, 6 for types 2 and 3, and 8 for type 4. Each type is
  // tried below its least count and exactly at it. The unknown type 9 passes even with an empty
  // list.
  const Case cases[] = {{1, {0, 0, 5}, 1},
                        {1, {0, 0, 5, 5}, 0},
                        {2, {0, 0, 5, 0, 0}, 1},
                        {2, {0, 0, 5, 0, 0, 5}, 0},
                        {3, {}, 1},
                        {3, {0, 0, 5, 0}, 1},
                        {3, {0, 0, 5, 0, 5, 5}, 0},
                        {4, {}, 1},
                        {4, {0, 0, 1, 1, 2, 1}, 1},
                        {4, {0, 0, 1, 1, 2, 1, 3, 0}, 0},
                        {9, {}, 0}};
  ZXK_PictureSettings settings{1, 1, 1, 0, 1, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.values.size() << " values");
    std::string path = apstest::Write("region", [&] {
      // A region is one attribute with two parts, the type first and then the coordinates, so the
      // coordinates can be empty while the type is still present.
      return Begin("r", "grobject") && Attr("region", {Int({c.type}, 11), Vdc(c.values)}) &&
             Body() && End();
    });
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(zxktest::LoadAll(path, sheet_, nullptr, &settings), c.result);
    // A refused region stops the load midway, so the reader is closed here before the next case
    // opens its file.
    ZXK_CloseCgm();
    std::remove(path.c_str());
  }
}

TEST(CommandQuoting, EscapesQuotesAndBackslashesAndDropsTrailingBackslashes) {
  EXPECT_EQ(ZXK_QuoteCommandArgument("plain"), "\"plain\"");
  // The semicolon needs no escape, because inside the quotes it does not end a statement.
  EXPECT_EQ(ZXK_QuoteCommandArgument("a\"b\\c;d"), "\"a\\\"b\\\\c;d\"");
  // Both trailing backslashes go. Doubling them would not help, since a quote that directly
  // follows a backslash does not close the string.
  EXPECT_EQ(ZXK_QuoteCommandArgument("x\\\\"), "\"x\"");
  // With false the surrounding quotes are left out, but the text is still escaped.
  EXPECT_EQ(ZXK_QuoteCommandArgument("q\"", false), "q\\\"");
  // A null text gives an empty quoted argument, so the command keeps its number of arguments.
  EXPECT_EQ(ZXK_QuoteCommandArgument(nullptr), "\"\"");
}

}  // namespace
