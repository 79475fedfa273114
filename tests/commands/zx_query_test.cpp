// The query, prompt, sheet and window commands: one table of commands with
// their exact replies (as text and as captured values), and the results
// and changes of the sheet and window commands.
#include "app/ap_close.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_target.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "geom/ob_geometry.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "tests/commands/zx_fixture.h"

namespace {

using namespace zxtest;

// Gives each test a window with the sheets "base" and "over" and a named list L. The list is not
// part of the window, so TearDown deletes it by itself.
class QueryTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_EQ(OpenFile(window_, Write("two.cgm", Drawing({"base", "over"}))), 1);
    // Set for each test, so the expected replies do not depend on a separator left by another one.
    AP_SetQuerySeparator("\n");
    UT_DefineNamedList("L");
    for (const char* e : {"a", "b", "c"}) UT_ChangeNamedList("L", e, 0);
  }
  void TearDown() override {
    UT_DeleteNamedList("L");
    CommandTest::TearDown();
  }
  OB_Sheet* Sheet(const char* name) {
    OB_Sheet* s = nullptr;
    AP_FindSheet(window_, name, &s);
    return s;
  }
  // Captured values as text lines, "i:", "f:", "p:" or "s:" before each.
  std::string Captured() {
    std::string out;
    int i = 0;
    float f = 0, x = 0, y = 0;
    const char* s = nullptr;
    char buf[128];
    // Each getter returns 0 past its last value, which ends its loop. The output is grouped by
    // kind and not by the order of capture: "-modified -zdepth" replies False before 0.000000 but
    // reads "f:0;s:False;" here.
    for (int k = 0; AP_GetCapturedInteger(k, &i); ++k) out += "i:" + std::to_string(i) + ";";
    for (int k = 0; AP_GetCapturedSingle(k, &f); ++k) {
      std::snprintf(buf, sizeof buf, "f:%g;", f);
      out += buf;
    }
    for (int k = 0; AP_GetCapturedPoint(k, &x, &y); ++k) {
      std::snprintf(buf, sizeof buf, "p:%g,%g;", x, y);
      out += buf;
    }
    for (int k = 0; AP_GetCapturedString(k, &s); ++k) out += std::string("s:") + s + ";";
    return out;
  }
};

// Runs one table twice, first reading replies as text and then as captured values, so both forms
// of an answer stay in step.
TEST_F(QueryTest, RepliesAsTextAndAsCapturedValues) {
  // The group has no objects, so its surrounder is "none" as text and two points at 0,0 when
  // captured.
  OB_Group* empty = nullptr;
  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("g");
  ASSERT_EQ(OB_AddGroup(Sheet("over"), &gp, &empty), 0);
  // Rows without -sheet work on the target sheet, so "over", which holds the group, has to be the
  // target.
  OB_SetTargetSheet(Sheet("over"));
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    int result;
    std::vector<std::string> text;  // reply lines
    std::string captured;           // the same while a script captures
  };
  // The order matters at the end: querylocation answers the 7, 8 that the promptlocation row
  // before it put there. In the rectangle row a height of 0 takes the width's 10, so the box about
  // (5, 5) runs from 5 - 5 = 0 to 5 + 5 = 10 both ways.
  const std::vector<Case> cases = {
      {ZXCMD_QuerySheets, {"querysheets"}, 1, {"base\nover\n"}, "s:base\nover\n;"},
      {ZXCMD_QueryTargetSheet, {"querytargetsheet"}, 1, {"over"}, "s:over;"},
      {ZXCMD_QueryTargetWindow, {"querytargetwindow"}, 1, {"drawing"}, "s:drawing;"},
      {ZXCMD_QueryCount, {"querycount", "-objects"}, 1, {"1"}, "i:1;"},
      {ZXCMD_QueryCount, {"querycount", "-selectedobjects"}, 1, {"0"}, "i:0;"},
      // The object model takes the first window for the main one.
      {ZXCMD_QueryCount, {"querycount", "-windows"}, 1, {"0"}, "i:0;"},
      {ZXCMD_QueryCount, {"querycount"}, 1, {}, ""},
      {ZXCMD_QueryPixelWidth, {"querypixelwidth"}, 1, {"400"}, "i:400;"},
      {ZXCMD_QueryPixelHeight, {"querypixelheight"}, 1, {"300"}, "i:300;"},
      {ZXCMD_QuerySheet,
       {"querysheet", "-modified", "-zdepth"},
       1,
       {"False", "0.000000"},
       "f:0;s:False;"},
      {ZXCMD_QuerySheet,
       {"querysheet", "-sheet", "base", "-filename"},
       1,
       {Path("two.cgm")},
       "s:" + Path("two.cgm") + ";"},
      {ZXCMD_QuerySheet, {"querysheet", "-sheet", "none", "-modified"}, 0, {}, ""},
      // Objects without names: an empty text, which no reply line carries.
      {ZXCMD_QuerySheet, {"querysheet", "-objectnames"}, 1, {}, "s:;"},
      {ZXCMD_QueryColorRgb, {"querycolorrgb", "-name", "red"}, 1, {"255  0  0"}, "i:255;i:0;i:0;"},
      {ZXCMD_QueryColorRgb, {"querycolorrgb", "-name", "nosuch"}, 0, {}, ""},
      {ZXCMD_QueryList, {"querylist", "-list", "L"}, 1, {"a\n", "b\n", "c"}, ""},
      {ZXCMD_QueryList, {"querylist", "-list", "M"}, 0, {}, ""},
      {ZXCMD_QueryList, {"querylist"}, 0, {}, ""},
      {ZXCMD_QueryGroup, {"querygroup", "-group", "g", "-surrounder"}, 1, {"none"}, "p:0,0;p:0,0;"},
      {ZXCMD_QueryGroup, {"querygroup", "-group", "g", "-sensitivity"}, 1, {"off"}, "s:off;"},
      {ZXCMD_QueryGroup, {"querygroup"}, 1, {"g"}, "s:g;"},
      {ZXCMD_QueryGroup, {"querygroup", "-group", "h", "-color"}, 0, {}, ""},
      {ZXCMD_QueryGroup, {"querygroup", "-targetname"}, 1, {}, "s:;"},
      {ZXCMD_PromptVector,
       {"promptvector", "-rectangle", "-width", "10", "-height", "0", "-xy", "5", "5"},
       1,
       {"2\n0.000000 0.000000\n10.000000 10.000000"},
       "i:2;p:0,0;p:10,10;"},
      {ZXCMD_PromptVector,
       {"promptvector", "-line", "-xy", "1", "2", "-xy", "3", "4"},
       1,
       {"2\n1.000000 2.000000\n3.000000 4.000000"},
       "i:2;p:1,2;p:3,4;"},
      {ZXCMD_PromptVector, {"promptvector", "-point"}, 0, {"0"}, "i:0;"},
      {ZXCMD_PromptVector, {"promptvector"}, 0, {}, ""},
      {ZXCMD_PromptLocation, {"promptlocation", "-xy", "7", "8"}, 1, {}, ""},
      {ZXCMD_QueryLocation, {"querylocation"}, 1, {"7.000000  8.000000"}, "p:7,8;"},
  };
  for (int capture = 0; capture < 2; ++capture) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "") +
                   (capture ? " captured" : ""));
      // Empties the buffers so that a row which captures nothing is not credited with the values
      // of the row before.
      AP_ClearCaptureBuffers();
      AP_SetScriptCapture(capture);
      const int result = Cmd(c.handler, c.words);
      // Capture lasts just for the command itself, and is off again before anything is checked.
      AP_SetScriptCapture(0);
      EXPECT_EQ(result, c.result);
      // Fetched in both passes, because fetching also empties the replies for the next row.
      const std::vector<std::string> replies = Replies();
      // querylist sends its replies as text even while a script captures, so it is held to the
      // text column in both passes.
      if (!capture || c.handler == ZXCMD_QueryList) {
        EXPECT_EQ(replies, c.text);
      } else {
        EXPECT_TRUE(replies.empty());
        EXPECT_EQ(Captured(), c.captured);
      }
    }
  }
  // The target sheet is the one before the prompts.
  EXPECT_EQ(AP_GetTargetSheet(window_), Sheet("over"));
  // A group not on the sheet: extension queries report a listed group
  // missing, the group's own queries the group.
  const struct {
    std::vector<std::string> words;
    int code;
  } missing[] = {
      {{"querygroup", "-sheet", "over", "-group", "h"}, 12003},
      {{"querygroup", "-sheet", "over", "-group", "h", "-extension", "name", "-value"}, 12003},
      {{"querygroup", "-sheet", "over", "-group", "h", "-color"}, 12004},
      {{"querygroup", "-sheet", "over", "-group", "h", "-surrounder"}, 12004},
  };
  for (const auto& m : missing) {
    // Cleared before each command, or a code left by the previous one could pass for this one's.
    UT_LastError = 0;
    EXPECT_EQ(Cmd(ZXCMD_QueryGroup, m.words), 0) << m.words.back();
    EXPECT_EQ(UT_LastError, m.code) << m.words.back();
  }
}

// The rows build on each other, and the checks after the loop read the sum of their effects, so a
// row cannot be moved without looking at those checks.
TEST_F(QueryTest, SheetCommandsAnswerWithTheirOperation) {
  OB_SetTargetSheet(Sheet("over"));
  // The authoring host keeps the target sheet visible; it has no reply
  // function, so the replies below are read in the plug-in again.
  AP_SetHostType(AP_HOST_AUTHOR);
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    int result;
  };
  // Failing rows stand beside working ones for the same command. The -list L row fails because L
  // holds a, b and c, and no sheet has such a name; the first -cgmvdcextent row fails for having
  // three values instead of four.
  const std::vector<Case> cases = {
      {ZXCMD_HideSheet, {"hidesheet", "-sheet", "over"}, 0},  // the target sheet, authoring host
      {ZXCMD_HideSheet, {"hidesheet", "-sheet", "nosuch"}, 0},
      {ZXCMD_ShowSheet, {"showsheet", "-a"}, 0},  // -a is not -all for showsheet
      {ZXCMD_HideSheet, {"hidesheet", "-a"}, 1},
      {ZXCMD_ShowSheet, {"showsheet", "-all"}, 1},
      {ZXCMD_ShowSheet, {"showsheet", "-sheet", "base", "-asboundary"}, 1},
      {ZXCMD_ColorSheet, {"colorsheet", "-sheet", "base", "-color", "nosuch"}, 0},
      {ZXCMD_ColorSheet, {"colorsheet", "-sheet", "nosuch", "-color", "red"}, 0},
      {ZXCMD_ColorSheet, {"colorsheet", "-sheet", "base", "-color", "red"}, 1},
      {ZXCMD_ColorSheet, {"colorsheet", "-list", "L", "-color", "red"}, 0},
      {ZXCMD_TransformSheet, {"transformsheet", "-sheet", "nosuch", "-scale", "2"}, 0},
      {ZXCMD_TransformSheet, {"transformsheet", "-scale", "2"}, 0},
      {ZXCMD_TransformSheet, {"transformsheet", "-all", "-scale", "2"}, 1},
      {ZXCMD_ChangeSheet, {"changesheet", "-sheet", "base", "-readonly"}, 1},
      {ZXCMD_ChangeSheet, {"changesheet", "-cgmvdcextent", "0", "0", "100"}, 0},
      {ZXCMD_ChangeSheet, {"changesheet", "-cgmvdcextent", "-10", "-10", "100", "100"}, 1},
      {ZXCMD_ChangeSheet, {"changesheet", "-sheet", "nosuch", "-readonly"}, 0},
      {ZXCMD_DefineColor,
       {"definecolor", "-name", "teal", "-red", "0", "-green", "128", "-blue", "128"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    EXPECT_EQ(Cmd(c.handler, c.words), c.result);
  }
  // Visible again: hidesheet -a hid it and showsheet -all brought it back.
  EXPECT_EQ(Sheet("base")->properties.visibility, 1);
  // The mark left by showsheet with -asboundary.
  EXPECT_EQ(OB_SheetPlaceholder(Sheet("base")), 1);
  EXPECT_STREQ(Sheet("base")->properties.colorName, "red");
  // Both sheets carry the scale, which shows that -all reached each of them and that the two
  // failing transformsheet rows did not stop it.
  EXPECT_FLOAT_EQ(Sheet("base")->properties.scale, 2);
  EXPECT_FLOAT_EQ(Sheet("over")->properties.scale, 2);
  EXPECT_EQ(AP_IsSheetWritable(Sheet("base")), 0);
  // Still the box of the three-value row: the later changesheet on "nosuch" fails as well but puts
  // up no box of its own.
  EXPECT_EQ(TheDesk().boxes.back(),
            "Changesheet Error: Incorrect number of values for -cgmvdcextent");
  AP_SetHostType(AP_HOST_PLUGIN);
  // Drops what has gathered so far, so that the comparison below sees one reply.
  Replies();
  // Without -sheet the query reads the target sheet, the same one the row without -sheet changed.
  EXPECT_EQ(Cmd(ZXCMD_QuerySheet, {"querysheet", "-cgmvdcextent"}), 1);
  EXPECT_EQ(Replies(),
            (std::vector<std::string>{"-10.000000  -10.000000  100.000000  100.000000"}));
  OB_ColorEntry* teal = nullptr;
  // A return of 0 means found, so this confirms that definecolor entered the new name.
  EXPECT_EQ(OB_FindColor(nullptr, "teal", &teal), 0);
  // In the plug-in the target sheet may be hidden.
  EXPECT_EQ(Cmd(ZXCMD_HideSheet, {"hidesheet", "-sheet", "over"}), 1);
  EXPECT_EQ(Sheet("over")->properties.visibility, 0);
}

// A sheet placed in a view of scale 2 at (10, 0) with its own offset 30
// shows 10 in the sheet table.
TEST_F(QueryTest, SheetTablePlacementIsRelativeToTheView) {
  OB_View* view = nullptr;
  ASSERT_EQ(OB_AddView(window_, "v", &view), 0);
  ASSERT_EQ(OB_PutView(view, 2, 10, 0), 0);
  OB_SetSheetView(view, Sheet("base"));
  Sheet("base")->properties.xOffset = 30;
  // The tables are built by this call, so the view and the offset must be in place before it.
  ASSERT_EQ(AP_RefreshViewTables(window_), 1);
  auto* rows = static_cast<AP_SheetTableRow*>(AP_GetWindowData(window_)->SheetTable);
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(rows[0].name, "base");
  // The view's shift is taken off and the rest divided by its scale: (30 - 10) / 2 = 10.
  EXPECT_FLOAT_EQ(rows[0].xOffset, 10);
  EXPECT_STREQ(rows[0].type, "overlay");
  // A row without a sheet ends the table; with two sheets that is the third row.
  EXPECT_EQ(rows[2].sheet, nullptr);
  auto* views = static_cast<AP_ViewTableRow*>(AP_GetWindowData(window_)->ViewTable);
  ASSERT_NE(views, nullptr);
}

TEST_F(QueryTest, WindowCommands) {
  // The target for the last row; the tests reach it by name, so the pointer is not needed.
  OB_Window* second = NewWindow("second");
  (void)second;
  // E stays empty on purpose: an empty list must fail for showwindow just as an undefined one
  // does.
  UT_DefineNamedList("E");
  struct Case {
    Handler handler;
    std::vector<std::string> words;
    int result;
  };
  // The row that targets "second" comes last, so the rows before it run with the first window as
  // target.
  const std::vector<Case> cases = {
      {ZXCMD_ShowWindow, {"showwindow", "-list", "E"}, 0},
      {ZXCMD_ShowWindow, {"showwindow", "-list", "undefined"}, 0},
      {ZXCMD_ResizeWindow, {"resizewindow", "-canvasheight", "300"}, 0},
      {ZXCMD_ResizeWindow, {"resizewindow", "-height", "100", "-width", "300"}, 0},
      {ZXCMD_MoveWindow, {"movewindow", "-x", "10"}, 0},
      {ZXCMD_TargetWindow, {"targetwindow", "-window", "nosuch"}, 0},
      {ZXCMD_TargetWindow, {"targetwindow"}, 0},
      {ZXCMD_SetBusyCursor, {"setbusycursor"}, 0},
      {ZXCMD_SetBusyCursor, {"setbusycursor", "-on"}, 1},
      {ZXCMD_SetBackground, {"setbackground", "-color", "nosuch"}, 0},
      {ZXCMD_SetCursor, {"setcursor"}, 0},
      {ZXCMD_TargetWindow, {"targetwindow", "-window", "second"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    EXPECT_EQ(Cmd(c.handler, c.words), c.result);
  }
  // The first box shown belongs to the fourth row, whose -height 100 lies below 150; the three
  // failing rows before it therefore show none.
  EXPECT_EQ(TheDesk().boxes.front(),
            "Integer Error: Value out of range: -height must be at least 150 and at most 2000");
  // The bare setbusycursor failed, so the 1 comes from the row with -on.
  EXPECT_EQ(AP_GetBusyCursor(), 1);
  Replies();
  Cmd(ZXCMD_QueryTargetWindow, {"querytargetwindow"});
  EXPECT_EQ(Replies(), (std::vector<std::string>{"second"}));
  UT_DeleteNamedList("E");
}

// Rotating by 450 degrees turns the drawing a quarter turn about its middle
// and reports success.
TEST_F(QueryTest, RotatingTheWindowTurnsEveryObject) {
  // 450 degrees is one full turn of 360 and a further 90.
  OB_Sheet* sheet = Sheet("base");
  OB_Object* line = OB_ObjectOfLink(sheet->objects.head);
  ASSERT_EQ(line->kind, OB_KIND_POLYLINE);
  const OB_Point* p = line->record.polyline.geometry.points;
  // Makes sure of the starting direction, as the expected result below holds just for a segment
  // that goes 10 to the right.
  ASSERT_NEAR(p[1].x - p[0].x, 10, 1e-3);
  EXPECT_EQ(AP_RotateWindow(window_, 450), 1);
  // Read again after the rotation, so the check does not rely on the point array staying where it
  // was.
  p = line->record.polyline.geometry.points;
  // The segment (10, 10) turns into (-10, 10).
  EXPECT_NEAR(p[1].x - p[0].x, -10, 1e-3);
  // A quarter turn maps (dx, dy) to (-dy, dx). The y check settles the direction: turning the
  // other way would give (10, -10).
  EXPECT_NEAR(p[1].y - p[0].y, 10, 1e-3);
}

// Closing the only sheets of a window empties it and clears the count; the
// window's sheet closing through the target-sheet form.
TEST_F(QueryTest, ClosingTheTargetSheet) {
  OB_SetTargetSheet(Sheet("over"));
  // Sets the count by hand, so that the test can watch when closing clears it.
  AP_SetLoadedFileCount(window_, 1);
  // No -sheet is given, so the target sheet "over" is the one that closes.
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-force"}), 1);
  EXPECT_EQ(window_->sheets.count, 1);
  // Starts at -1, a value the count is not expected to have, so a call that writes nothing would
  // show up.
  int count = -1;
  AP_GetLoadedFileCount(window_, &count);
  // One sheet is left, so the count must stay; it drops to 0 with the closing of "base" below.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Cmd(RTCMD_CloseSheet, {"closesheet", "-sheet", "base"}), 1);
  AP_GetLoadedFileCount(window_, &count);
  EXPECT_EQ(count, 0);
  Replies();
  // With no sheets left the query fails and sends no reply at all, rather than an empty one.
  EXPECT_EQ(Cmd(ZXCMD_QuerySheets, {"querysheets"}), 0);
  EXPECT_TRUE(Replies().empty());
}

}  // namespace
