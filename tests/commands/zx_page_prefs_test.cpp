// The page set-up commands and the preference commands as tables of words
// against the answers of their query commands and the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_opentext.h"
#include "app/ap_pagesetup.h"
#include "app/ap_state.h"
#include "foundation/wsys.h"
#include "model/ob_access.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/commands/command_fixture.h"

namespace {

using PageCommands = cmdtest::CommandTest;

// One row of the table. The words are kept without the command name, which the loop puts in front,
// so a row shows just the options under test.
struct PageCase {
  std::vector<std::string> setpage;
  int result;
  const char* message;  // "" when none is shown
  std::vector<std::string> querypage;
  // Values come joined by "|" in the order of the command, not of the words asked: the first row
  // asks for the size fourth and the units fifth, yet they lead the answer.
  const char* answer;
};

// Each row sets a page up from a fresh record, so a row that fails must leave the set-up
// undefined, and no row leans on the one before it.
TEST_F(PageCommands, SetPageAndQueryPageAsOneTable) {
  // The -scale 2 row can be worked by hand: an A4 page of 210 by 297 at scale 2 covers 105 by
  // 148.5 drawing units, and centred on (50, 50) that runs from 50 - 52.5 = -2.5 to 102.5 across
  // and from 50 - 74.25 = -24.25 to 124.25 up. The -corners row goes the other way: corners as
  // large as the page give scale 1. Size "Z" is taken as custom when a width and a height come
  // with it and is refused alone.
  const PageCase cases[] = {
      {{"-size", "A4", "-landscape", "-units", "millimeters", "-fit"},
       1,
       "",
       {"-width", "-height", "-orientation", "-size", "-units", "-mode"},
       "A4|millimeters|210.000000|297.000000|landscape|fit"},
      {{"-size", "Z", "-width", "100", "-height", "200", "-units", "millimeters", "-fit"},
       1,
       "",
       {"-size", "-width", "-height"},
       "custom|100.000000|200.000000"},
      {{"-size", "Z", "-fit"}, 0, "Invalid page size", {"-defined"}, "undefined"},
      {{"-units", "inches", "-margin", "1", "-fit"},
       1,
       "",
       {"-leftmargin", "-units"},
       "inches|1.000000"},
      {{"-size", "A4", "-units", "millimeters", "-leftmargin", "190", "-fit"},
       0,
       "Invalid page margins",
       {"-defined"},
       "undefined"},
      {{"-scale", "0"}, 0, "Invalid output scale", {"-defined"}, "undefined"},
      {{"-height", "-5"}, 0, "Invalid page height", {"-defined"}, "undefined"},
      {{"-size", "A4", "-units", "millimeters", "-corners", "-xy", "0", "0", "-xy", "210", "297"},
       1,
       "",
       {"-mode", "-corners", "-scale"},
       "corners|0.000000  0.000000  210.000000  297.000000|1.000000"},
      {{"-size", "A4", "-units", "millimeters", "-scale", "2", "-xy", "50", "50"},
       1,
       "",
       {"-mode", "-corners"},
       "scale|-2.500000  -24.250000  102.500000  124.250000"},
      {{"-none"}, 0, "", {"-defined"}, "undefined"},
  };
  for (const PageCase& c : cases) {
    std::vector<std::string> words{"setpage"};
    words.insert(words.end(), c.setpage.begin(), c.setpage.end());
    // The trace names the row by its first two words; the size test covers the rows with a single
    // word, such as -none.
    SCOPED_TRACE(words[1] + " " + (words.size() > 2 ? words[2] : ""));
    // Puts an initialised record back into the window first. Without it "undefined" after a
    // failing row could not be told from a set-up left by an earlier row.
    AP_PageSetup fresh{};
    AP_InitPageSetup(&fresh);
    AP_CopyPageSetup(window_, &fresh, 0);
    // Dialogs of the previous row must be gone before the command runs, since both branches below
    // judge the row by the last dialog shown.
    WinClearAnswers();
    EXPECT_EQ(Run(ZXCMD_SetPage, words), c.result);
    WinShownDialog shown{};
    if (*c.message) {
      // Stops the test here when no dialog came up, because the two comparisons below read the
      // record that this call fills.
      ASSERT_TRUE(WinLastDialog(&shown));
      EXPECT_STREQ(shown.text, c.message);
      EXPECT_STREQ(shown.caption, "Page Setup Error");
    } else {
      // A row without a message must stay silent even when its result is 0, as with -none, which
      // removes the set-up and reports 0 without an error box.
      EXPECT_FALSE(WinLastDialog(&shown)) << shown.text;
    }
    std::vector<std::string> query{"querypage"};
    query.insert(query.end(), c.querypage.begin(), c.querypage.end());
    // The query succeeds after a failed setpage too, as those rows ask for -defined, which has an
    // answer without a set-up.
    EXPECT_EQ(Run(ZXCMD_QueryPage, query), 1);
    EXPECT_EQ(Answer(), c.answer);
  }
  // Inch margins are kept in millimetres.
  AP_PageSetup fresh{};
  AP_InitPageSetup(&fresh);
  AP_CopyPageSetup(window_, &fresh, 0);
  ASSERT_EQ(Run(ZXCMD_SetPage, {"setpage", "-units", "inches", "-margin", "1", "-fit"}), 1);
  // One inch is stored as 25.4, while the table row with the same margin reads back 1.000000 under
  // "inches": the query converts the stored value to the page's units.
  EXPECT_FLOAT_EQ(AP_GetPageSetup(window_)->Margins[0], 25.4f);
  // Without a page set-up querypage answers nothing but -defined.
  AP_ClearPageSetup(window_, 0);
  // Result and text are both checked, so a query that fails but still leaves a partial answer is
  // caught.
  EXPECT_EQ(Run(ZXCMD_QueryPage, {"querypage", "-width"}), 0);
  EXPECT_EQ(Answer(), "");
}

// The answer has four parts for three words asked: the paper size brings its units along as a part
// of its own.
TEST_F(PageCommands, QueryPrintReadsTheDefaultPrinter) {
  WinSetDefaultPrinter("default", (dir_ / "out.pdf").c_str());
  EXPECT_EQ(Run(ZXCMD_QueryPrint, {"queryprint", "-orientation", "-papersize", "-printer"}), 1);
  EXPECT_EQ(Answer(), "portrait|210.000000  297.000000|millimeters|default");
  // Takes the printer away again, so that a later test does not find this one as the default.
  WinSetDefaultPrinter(nullptr, nullptr);
}

using PreferenceCommands = cmdtest::CommandTest;

// There is no result field because each row is expected to return 1, including those whose word is
// not accepted.
struct PreferenceCase {
  std::vector<std::string> change;
  const char* query;
  const char* answer;
};

TEST_F(PreferenceCommands, ChangePreferenceWordsAgainstQueryPreference) {
  // A known start for the -units rows: "Inches" is refused and changes nothing, so its answer
  // "world" is simply the value set here.
  AP_SetCoordinateSystem(0);
  // The rows share their state and depend on their order. "mi" answers "maximum" because the row
  // before set it and the short word leaves it alone. Abbreviations differ by option: "gr" is
  // enough for grey, while "g" ends in "none" instead of keeping grey. Numbers are limited rather
  // than refused: a quality of 250 is stored as 100.
  const PreferenceCase cases[] = {
      {{"-imagealiasmode", "gr"}, "-imagealiasmode", "grey"},
      {{"-imagealiasmode", "g"}, "-imagealiasmode", "none"},
      {{"-imagealiasmode", "bl"}, "-imagealiasmode", "black"},
      {{"-imagedithermode", "bay"}, "-imagedithermode", "bayer"},
      {{"-units", "Inches"}, "-units", "world"},  // exact words only
      {{"-units", "inches"}, "-units", "inches"},
      {{"-units", "world"}, "-units", "world"},
      {{"-origin", "margin"}, "-origin", "margin"},
      {{"-scalemode", "METRIC"}, "-scalemode", "metric"},
      {{"-scalemode", "Abstract"}, "-scalemode", "abstract"},
      {{"-stringmatch", "po"}, "-stringmatch", "posix"},
      {{"-selecttolerance", "max"}, "-selecttolerance", "maximum"},
      {{"-selecttolerance", "mi"}, "-selecttolerance", "maximum"},  // too short
      {{"-catlinestyles", "On"}, "-catlinestyles", "on"},
      {{"-pagevisible"}, "-pagevisible", "visible"},
      {{"-pageinvisible"}, "-pagevisible", "invisible"},
      {{"-savetexttype", "boxcap"}, "-savetexttype", "BOXCAP"},
      {{"-imagealiasquality", "250"}, "-imagealiasquality", "100.000000"},
  };
  for (const PreferenceCase& c : cases) {
    std::vector<std::string> words{"changepreference"};
    words.insert(words.end(), c.change.begin(), c.change.end());
    SCOPED_TRACE(words[1] + " " + (words.size() > 2 ? words[2] : ""));
    // A result of 1 does not show that the word was taken, so the query that follows is the real
    // check of the row.
    EXPECT_EQ(Run(ZXCMD_ChangePreference, words), 1);
    EXPECT_EQ(Run(ZXCMD_QueryPreference, {"querypreference", c.query}), 1);
    EXPECT_EQ(Answer(), c.answer);
  }
  // -precision: 24 changes nothing, alone it means 16-bit; -version likewise.
  AP_SetCgmVdcSize(1);
  Run(ZXCMD_ChangePreference, {"changepreference", "-precision", "24"});
  EXPECT_EQ(AP_GetCgmVdcSize(), 1);
  Run(ZXCMD_ChangePreference, {"changepreference", "-precision"});
  EXPECT_EQ(AP_GetCgmVdcSize(), 0);
  // The word after -precision is an option and not a number, so -precision counts as standing
  // alone. The size is 0 already; the check is that it stays there while -version is read from the
  // same command.
  Run(ZXCMD_ChangePreference, {"changepreference", "-precision", "-version", "1"});
  EXPECT_EQ(AP_GetCgmVdcSize(), 0);
  EXPECT_EQ(AP_GetCgmVersion(), 0);
  // A double-click text is kept to run later as the user's own command.
  Run(ZXCMD_ChangePreference, {"changepreference", "-doubleclick", "zoom -in"});
  // Mode 2 goes with a text of the user's own and mode 0 with "none". The command text is one word
  // of the list, so its inner space must survive unchanged.
  EXPECT_EQ(AP_GetDoubleClickMode(), 2);
  EXPECT_STREQ(AP_GetDoubleClickCommand(), "zoom -in");
  Run(ZXCMD_ChangePreference, {"changepreference", "-doubleclick", "none"});
  EXPECT_EQ(AP_GetDoubleClickMode(), 0);
  AP_SetCoordinateSystemOrigin(2);
}

// Follows named profiles from their creation through queries as text and as captured values to
// their deletion.
TEST_F(PreferenceCommands, OpenTextSettingsAnswerInFixedOrder) {
  // Naming a profile that does not exist yet creates it; the other options of the same command
  // then apply to P.
  EXPECT_EQ(
      Run(ZXCMD_ChangePreference, {"changepreference", "-openprofile", "P", "-opentextheight", "3",
                                   "-opentextexpansion", "2", "-opentexttypedefault", "boxcap"}),
      1);
  EXPECT_EQ(Run(ZXCMD_QueryPreference,
                {"querypreference", "-openprofile", "P", "-opentextheight", "-opentextexpansion"}),
            1);
  // Height was asked for first, but expansion is answered first.
  EXPECT_EQ(Answer(), "2.000000 3.000000");
  EXPECT_EQ(Run(ZXCMD_QueryPreference, {"querypreference", "-openprofile", "P"}), 1);
  // With no item named, the answer holds all four: expansion, spacing, height and type. The
  // spacing was not set above, so 1.000000 is its default.
  EXPECT_EQ(Answer(), "2.000000 1.000000 3.000000 BOXCAP");
  // Captured by a script: the reals and the box type as a string.
  AP_SetScriptCapture(1);
  // Reals and strings are captured in separate lists, each counted from 0, which is why the
  // spacing and the type are both read at index 0 below.
  EXPECT_EQ(Run(ZXCMD_QueryPreference, {"querypreference", "-openprofile", "P",
                                        "-opentexttypedefault", "-opentextspacing"}),
            1);
  float spacing = 0;
  const char* type = nullptr;
  EXPECT_EQ(AP_GetCapturedSingle(0, &spacing), 1);
  EXPECT_FLOAT_EQ(spacing, 1.0f);
  ASSERT_EQ(AP_GetCapturedString(0, &type), 1);
  EXPECT_STREQ(type, "BOXCAP");
  // Capture is switched off before the next queries, whose replies are read as text again.
  AP_SetScriptCapture(0);
  // The profile name without a setting is enough to create Q, as the list of names below shows.
  Run(ZXCMD_ChangePreference, {"changepreference", "-openprofile", "Q"});
  // Without a name after it, -openprofile lists the profiles instead of reading one.
  EXPECT_EQ(Run(ZXCMD_QueryPreference, {"querypreference", "-openprofile"}), 1);
  EXPECT_EQ(Answer(), "P\nQ");
  Run(ZXCMD_ChangePreference, {"changepreference", "-openprofile", "P", "-delete"});
  Run(ZXCMD_ChangePreference, {"changepreference", "-openprofile", "Q", "-delete"});
  // A query does not create the profile it names, unlike changepreference, so a deleted P gives 0.
  EXPECT_EQ(Run(ZXCMD_QueryPreference, {"querypreference", "-openprofile", "P"}), 0);
  AP_ClearOpenTextSettings();
}

TEST_F(PreferenceCommands, DefaultPropertiesFollowTheDrawingWidth) {
  // setredlineobject -largetext -smalltext: the large text wins.
  EXPECT_EQ(Run(ZXCMD_SetRedlineProperty, {"setredlineobject", "-largetext"}), 0);
  // The same command failed with 0 a moment ago; it is accepted once the window is in runtime
  // redline mode.
  AP_GetWindowData(window_)->WindowMode = AP_MODE_RUNTIME_REDLINE;
  EXPECT_EQ(
      Run(ZXCMD_SetRedlineProperty, {"setredlineobject", "-largetext", "-smalltext", "-thickline"}),
      1);
  OB_TextAttributes* text = nullptr;
  // With no object given, the call hands out the default attributes, and 0 is its success value.
  // The record belongs to the caller, who frees it below.
  ASSERT_EQ(OB_GetTextAttributes(nullptr, &text, OB_TEXT_HEIGHT), 0);
  float min[2], max[2];
  ASSERT_EQ(AP_GetDrawingExtent(window_, min, max), 1);
  // Large text is 8 percent of the drawing's width, so a drawing 100 wide would get a height of 8.
  // The extent is read from the window so that the test does not depend on the fixture's drawing.
  EXPECT_FLOAT_EQ(text->height, 0.08f * (max[0] - min[0]));
  std::free(text);
  // "maybe" is no proper value for -name, yet the command returns 1 and still applies the -cursor
  // part.
  EXPECT_EQ(Run(ZXCMD_SetBrowse, {"setbrowse", "-cursor", "off", "-name", "maybe"}), 1);
  EXPECT_EQ(AP_GetBrowseCursor(), 0);
}

}  // namespace

namespace {
// The hook is a plain function pointer and cannot carry test state, so the earlier hook and the
// list of calls live at file level.
int (*g_invalidate)(OB_Window*, int, const UT_Point*, const UT_Point*, int) = nullptr;
std::vector<OB_Window*> g_invalidated;
// Notes the window and passes the call on, so the repaint request still takes its normal way; with
// no earlier hook it answers 1.
int CountInvalidate(OB_Window* w, int immediate, const UT_Point* a, const UT_Point* b, int erase) {
  g_invalidated.push_back(w);
  return g_invalidate ? g_invalidate(w, immediate, a, b, erase) : 1;
}
}  // namespace

TEST_F(PreferenceCommands, ManyChangesRepaintTheWindowOnce) {
  // Halos, text layout and colours changed by one command: the window is
  // repainted once, after all of them.
  WSYS_HookTable* hooks = WSYS_GetHookTable();
  // The earlier hook must be saved before the next line replaces it, or CountInvalidate would end
  // up calling itself.
  g_invalidate = hooks->InvalidateArea;
  hooks->InvalidateArea = CountInvalidate;
  g_invalidated.clear();
  EXPECT_EQ(Run(ZXCMD_ChangePreference,
                {"changepreference", "-halos", "-texthalos", "-interline", "1.5", "-centertext",
                 "-linkcolor", "-hovercolor", "red", "-highlightcolor", "blue"}),
            1);
  // Put back before the command that undoes the changes, so its repaint is not counted. The check
  // above does not leave the test on failure, so this line is reached either way.
  hooks->InvalidateArea = g_invalidate;
  // Counts the calls for the test's window alone; a call for another window would not disturb the
  // result.
  EXPECT_EQ(std::count(g_invalidated.begin(), g_invalidated.end(), window_), 1);
  // Turns halos, text layout and link colour off again for the tests that follow.
  Run(ZXCMD_ChangePreference, {"changepreference", "-nohalos", "-notexthalos", "-interline", "1",
                               "-nocentertext", "-nolinkcolor"});
}

TEST_F(PreferenceCommands, ALayoutChangeReachesTheExtentOfEverySheet) {
  // A two-line text lays out anew when the interline changes; the sheet's
  // extent, which culls the whole sheet, must follow it.
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_GetTargetSheet(window_, &sheet), 0);
  ASSERT_NE(sheet, nullptr);
  // The two lines give the interline something to act on, since it is the distance between lines
  // that grows.
  std::u16string lines = u"one\r\ntwo";
  std::vector<uint16_t> chars(lines.begin(), lines.end());
  // The text is handed over as a bare pointer to 16-bit units, so it needs its own terminator; the
  // vector constructor copies the characters without one.
  chars.push_back(0);
  HV_TextObject t{};
  t.content.text = chars.data();
  t.content.location = {50, 50, 0};
  // Starting from the sheet's defaults fills the attributes that this test does not care about;
  // the height is then set so the growth is easy to measure.
  t.attributes = OB_SheetDefaultsOf(sheet)->text;
  t.attributes.fontName = nullptr;
  t.attributes.height = 10.0f;
  OB_Object* text = nullptr;
  ASSERT_EQ(OB_NewText(sheet, &t, &text), 0);
  // Points into the text's own record rather than copying it, so the same e shows the new extent
  // after the command. Indices 1 and 3 are the lower and upper y.
  const float* e = static_cast<HV_TextObject*>(OB_KindRecord(text))->extent;
  // Brings the sheet's extent up to date with the new text first, so that what is checked later
  // comes from the layout change alone.
  OB_RecomputeSheetExtent(sheet);
  // Kept as a number because e itself changes when the text is laid out anew.
  const float before = e[3] - e[1];
  ASSERT_EQ(Run(ZXCMD_ChangePreference, {"changepreference", "-interline", "4"}), 1);
  EXPECT_GT(e[3] - e[1], before);
  UT_Point min{}, max{};
  ASSERT_EQ(OB_GetObjectExtent(sheet, &min, &max), 0);
  // The sheet must still enclose the text after it grew; an extent left from the old layout would
  // fail one of these two checks.
  EXPECT_LE(min.y, e[1]);
  EXPECT_GE(max.y, e[3]);
  // The interline is a preference and outlives the sheet, so it is set back.
  Run(ZXCMD_ChangePreference, {"changepreference", "-interline", "1"});
}
