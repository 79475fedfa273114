// Picking, selection, mark-up with undo and the redline mode's red mark-up,
// through the commands and the operations under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_group.h"
#include "app/ap_object_edit.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_undo.h"
#include "app/ap_view.h"
#include "DID/DIDW/didw_hitrgn.h"
#include "commands/zx_commands.h"
#include "foundation/ut_pool.h"
#include "app/ap_coords.h"
#include "app/ap_markup.h"
#include "interact/ap_pick.h"
#include "interact/ap_select.h"
#include "loader/ob_load.h"
#include "model/ob_access.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"
#include "tests/app/open_fixture.h"
#include "tests/commands/zx_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace {

using zxtest::Cmd;

// The sheet's dump without its flags line: the modified mark and the cached
// extent are not what undo gives back.
std::string Dump(const OB_Sheet* sheet) {
  // The text is taken apart line by line and put together again without the lines that begin with
  // two blanks and "flags ". "a\n  flags 3\nb" becomes "a\nb\n": a last line without a line break
  // gains one, which is harmless because both sides of a comparison go through here.
  std::string text = DumpSheet(sheet), out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // rfind with position 0 tests the start of the line alone, so a line that has the word further
    // in, or is indented more deeply, stays in the dump.
    if (line.rfind("  flags ", 0) != 0) out += line + "\n";
    at = end + 1;
  }
  return out;
}
using zxtest::TheDesk;

// Base of the mark-up tests. Open loads a small drawing and makes it the target, Indicate and Cmd
// act on it, and Objects, Selected and Dump read the outcome back. Tests name objects by their
// place in the sheet's list, so the order of elements in a body matters.
class Markup : public zxtest::CommandTest {
 protected:
  void SetUp() override {
    zxtest::CommandTest::SetUp();
    HITRGN_InstallGdiBackend();
  }
  // Opens a clear-text picture of the body in a 100 x 100 extent into the
  // window and fits it.
  OB_Sheet* Open(const std::string& body, int mode = AP_MODE_AUTHOR) {
    // The body is placed after BEGPICBODY, so each element in it must end with its own semicolon.
    // COLRMODE direct is why colours in the bodies are written as three numbers, such as "EDGECOLR
    // 255 0 0". The file name is fixed, so a second call in one test writes over the first file.
    const std::string path =
        Write("d.cgm", "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\n"
                       "COLRMODE direct;\nBEGPICBODY;\n" +
                           body + "ENDPIC;\nENDMF;\n");
    // EXPECT, not ASSERT: the fatal form of a Google Test check returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ(OpenFile(window_, path), 1);
    AP_GetWindowData(window_)->WindowMode = mode;
    // The sheet just opened is taken from the end of the window's list. In a redline window the
    // drawing is therefore at the head, with the redline sheet added after it.
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(window_->sheets.tail);
    OB_SetTargetSheet(sheet);
    AP_ZoomToFit(window_, 1);
    return sheet;
  }
  std::vector<OB_Object*> Objects(OB_Sheet* sheet) {
    std::vector<OB_Object*> all;
    // Walks from the head, so index 0 is the first element of the body and newly made mark-up is
    // found at back().
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) all.push_back(OB_ObjectOfLink(l));
    return all;
  }
  // Runs the words as an argument vector of a call taking (argc, argv).
  template <typename F>
  int With(std::vector<std::string> words, F call) {
    // The command name goes in before the pointers are taken, since inserting moves the strings
    // and would leave earlier pointers dangling. The words are held by value and so outlive the
    // call. {"-xy", "70", "50"} gives a count of 4, with a null pointer after the last word that
    // is not counted.
    words.insert(words.begin(), "cmd");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    return call(&argc, argv.data());
  }
  // One -xy point stands for a click, two for a box drag. Returns the number of objects picked, or
  // -1 when the entry ended without a point. What was picked also stays selected in the window, so
  // tests clear the selection between picks.
  int Indicate(std::vector<std::string> xy, std::vector<OB_Object*>* picked = nullptr) {
    return With(xy, [&](int* argc, char** argv) {
      OB_Object** list = nullptr;
      UT_Point box[3] = {};
      const int n = AP_IndicateObjects(window_, &list, 0, box, argc, argv);
      // A result of -1 must not be used as a length; max turns it into an empty list. The array is
      // copied before it is freed, as the caller gets only the copy.
      if (picked) picked->assign(list, list + std::max(n, 0));
      std::free(list);
      return n;
    });
  }
  // The window in mode 3 over the drawing with its redline sheet, as the
  // redline set-up leaves it.
  OB_Sheet* RedlineWindow(const std::string& body, int editable = 1) {
    // The drawing is opened first, so that it is the head of the sheet list and the redline sheet
    // comes after it.
    Open(body, AP_MODE_RUNTIME_REDLINE);
    AP_WindowData* data = AP_GetWindowData(window_);
    UT_NamingState* naming = nullptr;
    EXPECT_TRUE(UT_NewNamingState(1, &naming));
    data->RedlineNaming = naming;
    data->RedlineEditable = editable;
    OB_SheetProperties p{};
    // Type 2 is what makes this a redline sheet for the add commands: with the type set to 1, as a
    // later test does, they refuse to draw.
    p.type = 2;
    // The property record takes a plain char pointer, so the cast drops the const of a string
    // literal, which must not be written through.
    p.name = const_cast<char*>("d.001");
    p.visibility = 1;
    p.scale = 1;
    OB_Sheet* redline = nullptr;
    EXPECT_EQ(OB_AddSheet(window_, nullptr, &p, &redline), 0);
    AP_CreateSheetData(redline);
    return redline;
  }
  // Copies the window's selection and frees the array the call returned, so the result can be
  // compared directly with a list of expected objects. The order counts in such comparisons: the
  // tests expect the order of the sheet.
  std::vector<OB_Object*> Selected() {
    OB_Object** list = nullptr;
    const int n = AP_GetSelectedObjects(window_, 0, &list);
    std::vector<OB_Object*> out(list, list + n);
    std::free(list);
    return out;
  }
};


// Visible red edges and no fill, so a shape made after these elements can be hit on its outline
// but not by a click in its interior.
const char* const kHollow = "EDGEVIS on;\nEDGECOLR 255 0 0;\nINTSTYLE hollow;\n";

TEST_F(Markup, ClickOnTheCircleEdgePicksOnlyTheCircle) {
  // The click lies inside the square too, but far from its edge.
  OB_Sheet* sheet = Open(std::string(kHollow) + "RECT (20,20) (80,80);\nCIRCLE (50,50) 20;\n");
  // The circle of radius 20 about (50,50) passes exactly through the click at (70,50). The nearest
  // side of the square is at x = 80, 10 units further on. List order makes the square all[0] and
  // the circle all[1].
  const std::vector<OB_Object*> all = Objects(sheet);
  std::vector<OB_Object*> picked;
  ASSERT_EQ(Indicate({"-xy", "70", "50"}, &picked), 1);
  EXPECT_EQ(picked[0], all[1]);
  EXPECT_EQ(picked[0]->kind, OB_KIND_ARC);
  // Picking has selected the circle too, without a separate call.
  EXPECT_EQ(Selected().size(), 1u);
  AP_ClearSelection(window_);
  // Inside both outlines, on neither: nothing.
  EXPECT_EQ(Indicate({"-xy", "50", "50"}), 0);
  // No point at all: the entry ended.
  EXPECT_EQ(Indicate({}), -1);
}

TEST_F(Markup, BoxDragsFollowSelectionMode) {
  // A inside the box (20,20)-(60,60), B across its right side, C outside.
  OB_Sheet* sheet = Open(std::string(kHollow) +
                         "RECT (30,30) (40,40);\nRECT (55,30) (75,40);\nRECT (80,80) (90,90);\n");
  const std::vector<OB_Object*> all = Objects(sheet);
  const std::vector<OB_Object*> a{all[0]}, ab{all[0], all[1]};
  // Mode 0 takes the objects wholly inside the box and mode 1 also those it crosses, whichever way
  // the box is drawn. In mode 2 the direction decides: rightwards takes crossed objects as well,
  // leftwards only enclosed ones. B runs from x = 55 to 75 and is cut by the side at x = 60, so it
  // tells the two rules apart.
  struct Row {
    int mode;
    bool leftwards;
    std::vector<OB_Object*> expected;
  } rows[] = {{0, false, a}, {0, true, a},  {1, false, ab},
              {1, true, ab}, {2, false, ab}, {2, true, a}};
  for (const Row& r : rows) {
    AP_SetSelectionMode(r.mode);
    // The preceding drag left its objects selected; each row starts from an empty selection so
    // that rows do not affect each other.
    AP_ClearSelection(window_);
    std::vector<std::string> xy = {"-xy", "20", "20", "-xy", "60", "60"};
    // The same two corners in the other order give the same box but a drag from right to left,
    // which is the one thing that differs between the paired rows.
    if (r.leftwards) xy = {"-xy", "60", "60", "-xy", "20", "20"};
    std::vector<OB_Object*> picked;
    EXPECT_EQ(Indicate(xy, &picked), static_cast<int>(r.expected.size()))
        << "mode " << r.mode << (r.leftwards ? " leftwards" : " rightwards");
    EXPECT_EQ(picked, r.expected) << "mode " << r.mode;
  }
}

TEST_F(Markup, PickSlotsAndTargets) {
  OB_Sheet* sheet = Open("LINE (0,0) (10,10);\nLINE (20,0) (30,10);\nLINE (40,0) (50,10);\n");
  // The pick list belongs to the sheet's data. A scan fills its slots one candidate at a time, and
  // AP_SelectPickTarget then sets pickIndex to a slot, to -1 for no target or to -2 for all
  // candidates.
  AP_SheetData* data = AP_GetSheetData(sheet);
  const std::vector<OB_Object*> all = Objects(sheet);
  auto target = [&](std::vector<std::string> words) {
    return With(words, [&](int* argc, char** argv) {
      return AP_SelectPickTarget(window_, argc, argv);
    });
  };
  // Nothing admitted (nothing is fully selected): the scan fails at once.
  ASSERT_EQ(AP_InitPickScan(0, 1791), 1);
  EXPECT_EQ(AP_ScanPickCandidate(0), 0);
  // Slot 5 of an empty list: six slots, 0-4 empty.
  ASSERT_EQ(AP_InitPickScan(4, 1791), 1);
  // The walk through the sheet and the slot number are independent: the first candidate found goes
  // into whichever slot is asked for, and the slots skipped before it must be filled with null and
  // not left undefined.
  ASSERT_EQ(AP_ScanPickCandidate(5), 1);
  ASSERT_EQ(data->pickCount, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data->pickList[i], nullptr) << i;
  EXPECT_EQ(data->pickList[5], all[0]);
  // Slot 3 lies within the list but is empty, so the call reports 0. A number outside the list is
  // treated differently below: it reports 1 and also leaves no target.
  EXPECT_EQ(target({"-target", "3"}), 0);
  EXPECT_EQ(data->pickIndex, -1);
  // Slots outside the list's limit are refused and change nothing.
  for (int index : {-1, INT_MIN, INT_MAX, AP_PICK_LIST_LIMIT}) {
    EXPECT_EQ(AP_ScanPickCandidate(index), 0) << index;
    EXPECT_EQ(data->pickCount, 6) << index;
  }
  // Starting again rewinds the walk: the three lines are found once more, this time in slots 0 to
  // 2, and the fourth request fails because the sheet has no further object.
  ASSERT_EQ(AP_InitPickScan(4, 1791), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AP_ScanPickCandidate(i), 1);
  EXPECT_EQ(AP_ScanPickCandidate(3), 0);  // the walk has ended
  // Fractions are cut off, not rounded: "2.7" gives slot 2, while 3 would lie past the last
  // candidate. Values beyond the range of an int and "nan" must give -1 without being converted to
  // an int first, as that conversion is undefined in C++.
  struct Row {
    const char* value;
    int result, index;
  } rows[] = {{"2.7", 1, 2}, {"-1", 1, -1}, {"6", 1, -1}, {"1e30", 1, -1},
              {"nan", 1, -1}, {"0", 1, 0},  {"all", 1, -2}};
  for (const Row& r : rows) {
    EXPECT_EQ(target({"-target", r.value}), r.result) << r.value;
    EXPECT_EQ(data->pickIndex, r.index) << r.value;
  }
  // Without a -target word the call sets nothing and reports 0.
  EXPECT_EQ(target({"-nottarget"}), 0);
  // "all" selects every candidate.
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-target", "all"}), 1);
  // The target "all" had to reach the three candidates of the last scan, one for each line of the
  // drawing.
  EXPECT_EQ(Selected().size(), 3u);
  AP_ClearSelection(window_);
  // A numeric target whose object was deleted since it was set is stale.
  ASSERT_EQ(target({"-target", "2"}), 1);
  OB_Object** list = nullptr;
  ASSERT_EQ(AP_GetSelectedObjects(window_, 4, &list), 1);
  EXPECT_EQ(list[0], all[2]);
  std::free(list);
  // Deleting the object must also empty its slot in the pick list. Otherwise slot 2 would keep a
  // pointer to a deleted object and the next lookup would hand it out.
  OB_DeleteObject(all[2]);
  EXPECT_EQ(AP_GetSelectedObjects(window_, 4, &list), 0);
  // The variable still held the address of the freed array when it was passed in, so null here
  // shows that the call writes its output even when it finds nothing.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(data->pickList[2], nullptr);
}

TEST_F(Markup, ValuesMatchWithinTolerances) {
  Open("LINE (0,0) (100,100);\n");
  // Radians in one degree; the angles compared below are in radians.
  const float deg = 0.017453292f;
  const float inf = INFINITY, nan = NAN;
  // Each pair of length rows lies just on either side of a limit: for a length of 100 the
  // difference allowed is about 2.5 at setting 0, 5 at setting 1 and 10 at setting 2. Angles are
  // compared around the circle, so 359.95 and 0.03 degrees are 0.08 apart, not 359.92. Kind 7 is
  // no known kind and does not match even for equal values.
  struct Row {
    int tolerance, kind;
    float a, b;
    int match;
  } rows[] = {
      {0, AP_VALUE_LENGTH, 100, 102.4f, 1},  {0, AP_VALUE_LENGTH, 100, 102.6f, 0},
      {1, AP_VALUE_LENGTH, 100, 104.9f, 1},  {1, AP_VALUE_LENGTH, 100, 105.1f, 0},
      {2, AP_VALUE_LENGTH, 100, 109.9f, 1},  {2, AP_VALUE_LENGTH, 100, 110.1f, 0},
      {1, AP_VALUE_RATIO, 1, 1.04f, 1},      {0, AP_VALUE_RATIO, 1, 1.04f, 0},
      {1, AP_VALUE_ANGLE, 359.95f * deg, 0.03f * deg, 1},
      {1, AP_VALUE_ANGLE, 0.03f * deg, 359.95f * deg, 1},
      {1, AP_VALUE_ANGLE, 0.001f, 6.282f, 1}, {1, AP_VALUE_ANGLE, -90 * deg, 270 * deg, 1},
      {1, AP_VALUE_ANGLE, 10 * deg, 12 * deg, 0},
      // Huge angles are brought into one turn at once; values that are not
      // finite never match, not even themselves.
      {1, AP_VALUE_ANGLE, 1e30f, 1e30f, 1},  {1, AP_VALUE_ANGLE, -1e30f, -1e30f, 1},
      {1, AP_VALUE_ANGLE, inf, inf, 0},      {1, AP_VALUE_ANGLE, nan, nan, 0},
      {1, AP_VALUE_ANGLE, inf, 0, 0},        {1, AP_VALUE_LENGTH, inf, inf, 0},
      {1, AP_VALUE_LENGTH, nan, 100, 0},     {1, AP_VALUE_RATIO, 1, nan, 0},
      {1, 7, 1, 1, 0},
  };
  for (const Row& r : rows) {
    AP_SetSelectionTolerance(r.tolerance);
    // Neither answer is -1, so a call that failed to write its result would show up. The return
    // value is 1 in every row; whether the values match is told by the output alone.
    int match = -1;
    EXPECT_EQ(AP_ValuesMatch(r.a, r.b, r.kind, &match), 1);
    EXPECT_EQ(match, r.match) << "P " << r.tolerance << " kind " << r.kind << " " << r.a << " "
                              << r.b;
  }
  // The setter takes no window, so the value would outlast this test; it is put back to 1 for the
  // tests that follow.
  AP_SetSelectionTolerance(1);
}

TEST_F(Markup, EdgeColourSelectsWithAndWithoutAnd) {
  OB_Sheet* sheet = Open(std::string(kHollow) +
                         "POLYGON (0,0) (10,0) (10,10);\nPOLYGON (20,0) (30,0) (30,10);\n"
                         "EDGECOLR 0 0 255;\nPOLYGON (40,0) (50,0) (50,10);\n");
  const std::vector<OB_Object*> all = Objects(sheet);  // red, red, blue
  // Selects the first red and the blue polygon, a mix of one object that meets the criterion "red"
  // and one that does not.
  auto preselect = [&] {
    AP_ClearSelection(window_);
    OB_SelectObject(all[0]);
    OB_SelectObject(all[2]);
  };
  preselect();
  // Without -and the matches are added to the selection: objects 0 and 2 were selected, 0 and 1
  // are red, and together that makes three.
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-edgecolor", "red"}), 1);
  EXPECT_EQ(Selected(), all);
  preselect();
  // With -and the criterion narrows the present selection: of objects 0 and 2 only 0 is red.
  // Object 1 is red as well but was not selected before, so it stays out.
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-and", "-edgecolor", "red"}), 1);
  EXPECT_EQ(Selected(), std::vector<OB_Object*>{all[0]});
  // Given both, the edge colour counts, not the fill colour.
  AP_ClearSelection(window_);
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty,
                {"selectproperty", "-fillcolor", "black", "-edgecolor", "blue"}),
            1);
  // The third polygon is the one with a blue edge. Had the black fill been asked for as well, the
  // hollow polygons would have had to meet that too.
  EXPECT_EQ(Selected(), std::vector<OB_Object*>{all[2]});
  // An unknown colour sets no criterion.
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-edgecolor", "nocolour"}), 0);
  // unselectproperty -all clears and reports 0.
  EXPECT_EQ(Cmd(ZXCMD_UnselectProperty, {"unselectproperty", "-all"}), 1);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(Markup, GroupRestrictsAndGroupnameSelects) {
  OB_Sheet* sheet = Open("LINE (0,0) (10,10);\nLINE (20,0) (30,10);\nLINE (40,0) (50,10);\n");
  std::vector<OB_Object*> all = Objects(sheet);
  // The third line stays outside the group, so a selection that took too much would be noticed.
  void* members[2] = {all[0], all[1]};
  ASSERT_EQ(AP_GroupObjects(window_, "g1", nullptr, 0, members, 2), 1);
  // A group given with -group limits where other criteria look but is no criterion itself: the
  // command succeeds and selects nothing. With -groupname the members themselves are the match.
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-group", "g1"}), 1);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-groupname", "g1"}), 1);
  EXPECT_EQ(Selected(), (std::vector<OB_Object*>{all[0], all[1]}));
  // A name longer than the criterion holds is refused, not cut to a name
  // that might exist.
  AP_ClearSelection(window_);
  EXPECT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-name", std::string(300, 'n')}), 0);
  // Grouping was one undo step.
  EXPECT_EQ(AP_Undo(window_), 1);
  // Undo must also clear the reference each member holds to the group, not just remove the group.
  // The empty undo list afterwards shows that the selecting in between recorded no steps of its
  // own.
  EXPECT_EQ(OB_GetObjectGroupRef(all[0]), nullptr);
  EXPECT_EQ(OB_GetObjectGroupRef(all[1]), nullptr);
  EXPECT_TRUE(OB_IsUndoEmpty(window_));
}

// Selecting a list or the last change takes those objects alone; only a
// cleared selection carries over to the other members of their groups.
TEST_F(Markup, ListSelectionsTakeTheirObjectsAlone) {
  OB_Sheet* sheet = Open("LINE (0,0) (10,10);\nLINE (20,0) (30,10);\nLINE (40,0) (50,10);\n");
  std::vector<OB_Object*> all = Objects(sheet);
  void* members[2] = {all[0], all[1]};
  ASSERT_EQ(AP_GroupObjects(window_, "g1", nullptr, 0, members, 2), 1);
  // The policy is set without naming a window, so the former value is kept and put back at the end
  // of the test.
  const int policy = AP_GetGroupSelectionPolicy();
  AP_SetGroupSelectionPolicy(1);
  AP_ClearSelection(window_);
  // Builds the array with calloc, since the selection call works on C arrays of object pointers.
  // The test keeps no pointer to it once the call is made.
  auto list = [](std::vector<OB_Object*> objects) {
    auto** l = static_cast<OB_Object**>(std::calloc(objects.size(), sizeof(OB_Object*)));
    std::copy(objects.begin(), objects.end(), l);
    return l;
  };
  EXPECT_EQ(AP_SelectList(window_, list({all[0]}), 1), 1);
  // The second line is in the same group and the group policy is on, yet it must not come along
  // when a list is given.
  EXPECT_EQ(Selected(), std::vector<OB_Object*>{all[0]});
  int count = -1;
  EXPECT_EQ(AP_SelectLast(window_, &count), 1);  // the grouping: both members
  // The count is 1 although two objects end up selected, so it must not be read as the number of
  // objects.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Selected(), (std::vector<OB_Object*>{all[0], all[1]}));
  // Clearing takes the group's other members along.
  AP_ClearSelection(window_);
  EXPECT_TRUE(Selected().empty());
  AP_SetGroupSelectionPolicy(policy);
}

TEST_F(Markup, UndoRemovesTheLastMarkupOnly) {
  OB_Sheet* sheet = Open("LINE (0,0) (100,100);\n");
  // The dumps before and after each addition serve as the states that undo has to come back to,
  // which checks the whole sheet and not just the number of objects.
  const std::string start = Dump(sheet);
  ASSERT_EQ(Cmd(ZXCMD_AddText, {"addtext", "-text", "T", "-xy", "10", "20", "-noloop"}), 1);
  const std::string withText = Dump(sheet);
  EXPECT_NE(withText, start);
  ASSERT_EQ(Cmd(ZXCMD_AddCircle, {"addcircle", "-radius", "5", "-xy", "0", "0", "-noloop"}), 1);
  // New mark-up is appended to the sheet's list, so the circle is the last object.
  OB_Object* circle = Objects(sheet).back();
  ASSERT_EQ(circle->kind, OB_KIND_ARC);
  HV_ArcObject* arc = nullptr;
  ASSERT_EQ(OB_GetArcData(circle, &arc), 0);
  EXPECT_FLOAT_EQ(arc->geometry.radius1, 5);
  EXPECT_FLOAT_EQ(arc->geometry.centre.x, 0);
  EXPECT_EQ(AP_Undo(window_), 1);
  // The first undo takes back the circle and leaves the text. The second then takes back the text,
  // so the steps come off in reverse order.
  EXPECT_EQ(Dump(sheet), withText);
  EXPECT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(Dump(sheet), start);
  // No message was shown so far. An undo that finds nothing would have put up a box, as the
  // redline test expects.
  EXPECT_TRUE(TheDesk().boxes.empty());
  // Three collinear points make no circle.
  EXPECT_EQ(Cmd(ZXCMD_AddCircle, {"addcircle", "-ppp", "-xy", "0", "0", "-xy", "1", "1", "-xy",
                                  "2", "2", "-noloop"}),
            0);
  // The refused circle must leave no half-made object on the sheet.
  EXPECT_EQ(Dump(sheet), start);
}

// Images become cell arrays at the given corners, one undo step each; bad
// sizes and too few corners make nothing.
TEST_F(Markup, ImageObjectsAtTheCornersAndUndo) {
  OB_Sheet* sheet = Open("LINE (0,0) (100,100);\n");
  const std::string start = Dump(sheet);
  IMG_Image* given = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  // An image of 5 columns and 2 rows, whose sides differ so that swapped rows and columns would
  // show up in nx and ny.
  ASSERT_EQ(IMG_CreateImage(&given, &IMG_StandardFormats[IMG_FMT_RGB24], 5, 2, attrs, 1), 0);
  const uint8_t red[3] = {255, 0, 0};
  // The rectangle is closed: the fifth point repeats the first. It starts at the lower left corner
  // and not at the top, which the corner check below depends on.
  const UT_Point box[5] = {{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}};
  // Rows come before columns here, while nx counts columns and ny rows: {3, 4} must give nx = 4
  // and ny = 3. With an image given, rows and columns are 0 and its own size counts. For refused
  // cases made is 0 and nx and ny are not looked at.
  struct Case {
    int rows, columns, count;
    IMG_Image* image;
    int made, nx, ny;
    int bits = 24;
    int firstByte = 255;  // of a blank image: red, or its grey
  };
  const Case cases[] = {
      {3, 4, 5, nullptr, 1, 4, 3},            // blank
      {3, 4, 5, nullptr, 1, 4, 3, 4, 210},    // another depth: 8-bit, default cube
      {0, 0, 5, given, 1, 5, 2},              // the given image, copied
      {0, 4, 5, nullptr, 0, 0, 0},            // no rows
      {-3, 4, 5, nullptr, 0, 0, 0},           // negative rows
      {100000, 100000, 5, nullptr, 0, 0, 0},  // far too large
      {INT_MAX, INT_MAX, 5, nullptr, 0, 0, 0},
      {3, 4, 3, nullptr, 0, 0, 0},  // too few corners
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.bits) + " bits");
    // Starts as null in each pass, so that a refused call that had set it would be noticed.
    OB_Object* made = nullptr;
    EXPECT_EQ(AP_AddImageObject(sheet, box, c.count, 1, 0, c.rows, c.columns, c.bits, 1, red,
                                c.image, -1, 1, nullptr, &made),
              c.made);
    if (!c.made) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(Dump(sheet), start);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, Objects(sheet).back());
    ASSERT_EQ(made->kind, OB_KIND_CELL_ARRAY);
    HV_CellArrayObject* cells = nullptr;
    ASSERT_EQ(OB_GetCellArrayData(made, &cells), 0);
    EXPECT_EQ(cells->geometry.nx, c.nx);
    EXPECT_EQ(cells->geometry.ny, c.ny);
    // The first row is the top one whichever corner the rectangle starts at.
    const OB_CellArrayGeometry& g = cells->geometry;
    // corner1 and corner2 are the ends of a diagonal, upper left (10,30) and lower right (50,10).
    // corner3 is the end of the first row, upper right (50,30), and corner4 the remaining lower
    // left (10,10). The box began at (10,10), so the corners were put in order by position and not
    // simply copied.
    EXPECT_EQ(std::vector<float>({g.corner1.x, g.corner1.y, g.corner2.x, g.corner2.y, g.corner3.x,
                                  g.corner3.y, g.corner4.x, g.corner4.y}),
              std::vector<float>({10, 30, 50, 10, 50, 30, 10, 10}));
    ASSERT_NE(cells->geometry.image, nullptr);
    // The object has to own a copy: the test destroys its image after the loop, and undo removes
    // the object independently of it.
    EXPECT_NE(cells->geometry.image, given);
    if (!c.image) {
      // Rows carry no padding: 4 columns take 12 bytes at 24 bits and 4 bytes when indexed. The
      // case asking for 4 bits also ends up with one byte for each cell.
      EXPECT_EQ(cells->geometry.image->RowBytes, c.bits == 24 ? 3 * c.columns : c.columns);
      EXPECT_EQ(cells->geometry.image->Pixels[0], c.firstByte);
    }
    // Each successful case is undone before the next, so that every one of them starts from the
    // sheet as opened.
    EXPECT_EQ(AP_Undo(window_), 1);
    EXPECT_EQ(Dump(sheet), start);
  }
  IMG_DestroyImage(given);
  // A decoded raster handle is taken over.
  const std::string bmp = Write("p.bmp", aptest::Bmp(6, 3));
  int type = RAS_SniffFileFormat(bmp.c_str()), flag = 0;
  ASSERT_EQ(RAS_FileTypeToOutputFlag(&type, &flag), 1);
  IMG_Image* own = nullptr;
  int compression = 0, bits = 0;
  // The result is a handle from 0 upwards, or negative on failure. It is passed on below instead
  // of an image, with rows, columns and depth left at 0.
  const int handle = RAS_DecodeFile(bmp.c_str(), flag, &own, &compression, &bits);
  ASSERT_GE(handle, 0);
  OB_Object* fromHandle = nullptr;
  ASSERT_EQ(AP_AddImageObject(sheet, box, 5, 1, 0, 0, 0, 0, compression, nullptr, nullptr, handle,
                              0, nullptr, &fromHandle),
            1);
  HV_CellArrayObject* cells = nullptr;
  ASSERT_EQ(OB_GetCellArrayData(fromHandle, &cells), 0);
  // Cells made from a handle are kept as a raster, unlike the cases above, where they are held as
  // an image. Their size of 6 by 3 comes from the decoded file.
  EXPECT_NE(cells->geometry.raster, nullptr);
  EXPECT_EQ(cells->geometry.nx, 6);
  EXPECT_EQ(cells->geometry.ny, 3);
  EXPECT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(Dump(sheet), start);
  // Unlike other mark-up, an image is undone in a redline mode as well.
  // A bitonal one shows black on the window's background (white without a
  // drawing context).
  AP_GetWindowData(window_)->WindowMode = AP_MODE_RUNTIME_REDLINE;
  OB_Object* bitonal = nullptr;
  ASSERT_EQ(AP_AddImageObject(sheet, box, 5, 1, 0, 2, 2, 1, 1, nullptr, nullptr, -1, 0, nullptr,
                              &bitonal),
            1);
  ASSERT_EQ(OB_GetCellArrayData(bitonal, &cells), 0);
  ASSERT_NE(cells->geometry.color1, nullptr);
  ASSERT_NE(cells->geometry.color2, nullptr);
  // color1 is the background, white here, and color2 the foreground, black. Both are set although
  // no fill was given.
  EXPECT_EQ(std::vector<int>({cells->geometry.color1->red, cells->geometry.color1->green,
                              cells->geometry.color1->blue, cells->geometry.color2->red,
                              cells->geometry.color2->green, cells->geometry.color2->blue}),
            std::vector<int>({255, 255, 255, 0, 0, 0}));
  // Shows that the image did reach the sheet, as the comparison after the undo would also hold if
  // nothing had been added.
  EXPECT_NE(Dump(sheet), start);
  EXPECT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(Dump(sheet), start);
}

TEST_F(Markup, ThreePolygonsRecolouredAreOneUndoStep) {
  OB_Sheet* sheet = Open(std::string(kHollow) +
                         "POLYGON (0,0) (10,0) (10,10);\nPOLYGON (20,0) (30,0) (30,10);\n"
                         "POLYGON (40,0) (50,0) (50,10);\n");
  const std::string start = Dump(sheet);
  // Selecting comes first because the recolouring takes its objects from the selection. The marks
  // it leaves are part of the dump, hence the clearing before the final comparison.
  ASSERT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-all"}), 1);
  ASSERT_EQ(Cmd(ACMD_ChangeObject, {"changeobject", "-edgecolor", "green"}), 1);
  // Makes sure the colour really changed; otherwise the undo check would pass without testing
  // anything.
  EXPECT_NE(Dump(sheet), start);
  EXPECT_EQ(AP_Undo(window_), 1);
  // The selection marks are the only difference left.
  AP_ClearSelection(window_);
  EXPECT_EQ(Dump(sheet), start);
}

TEST_F(Markup, RedlineMarkupIsRedInOneTaggedGroupEachWithoutUndo) {
  OB_Sheet* redline = RedlineWindow("LINE (0,0) (100,100);\n");
  ASSERT_EQ(Cmd(ZXCMD_AddText, {"addtext", "-text", "Hello", "-xy", "10", "20", "-noloop"}), 1);
  ASSERT_EQ(Cmd(ZXCMD_AddLine, {"addline", "-xy", "0", "0", "-xy", "50", "50", "-noloop"}), 1);
  ASSERT_EQ(Cmd(ZXCMD_AddCircle, {"addcircle", "-cp", "-xy", "50", "50", "-xy", "60", "50",
                                  "-noloop"}),
            1);
  const std::vector<OB_Object*> objects = Objects(redline);
  // The commands name no sheet, yet the three objects land on the redline sheet and not in the
  // drawing.
  ASSERT_EQ(objects.size(), 3u);
  std::vector<OB_Group*> groups;
  for (OB_Object* o : objects) {
    OB_Group* g = OB_GetObjectGroupRef(o);
    ASSERT_NE(g, nullptr);
    // No group may be met twice: every piece of mark-up gets a group of its own, even though the
    // three were made one after the other.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), g), 0);
    groups.push_back(g);
    ASSERT_NE(g->properties.comment, nullptr);
    EXPECT_NE(std::string(g->properties.comment).find("Created redline object."),
              std::string::npos);
  }
  EXPECT_STREQ(groups[0]->properties.name, "group");
  HV_TextObject* text = static_cast<HV_TextObject*>(OB_KindRecord(objects[0]));
  // No colour was given in the commands; red comes from the window being in redline mode. The text
  // height, in contrast, is the one held in the default sheet.
  EXPECT_STREQ(text->attributes.color->name, "red");
  EXPECT_FLOAT_EQ(text->attributes.height, OB_SheetDefaultsOf(OB_GetDefaultSheet())->text.height);
  HV_PolylineObject* line = nullptr;
  ASSERT_EQ(OB_GetPolylineData(objects[1], &line), 0);
  EXPECT_STREQ(line->line.color->name, "red");
  const std::string dump = Dump(redline);
  // Undo returns 1 here too, so the return value does not tell whether something was undone. That
  // is seen from the message and from the unchanged dump.
  EXPECT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(TheDesk().boxes, std::vector<std::string>{"Undo: Nothing to undo"});
  EXPECT_EQ(Dump(redline), dump);
  // Without a redline sheet, or not editable: refused with the user's
  // message, and the drawing is left alone.
  OB_Sheet* drawing = OB_ListRecord<OB_Sheet>(window_->sheets.head);
  // The mask names the type as the one property to write, so the zeros in the rest of the record
  // do not wipe out the sheet's name, scale or visibility.
  OB_SheetProperties p{};
  p.type = 1;
  OB_PutSheetProperties(redline, &p, OB_SP_TYPE);
  // Counted before the refused command, to show that the line does not fall back onto the drawing
  // when there is no redline sheet to take it.
  const int drawn = drawing->objects.count;
  EXPECT_EQ(Cmd(ZXCMD_AddLine, {"addline", "-xy", "0", "0", "-xy", "5", "5", "-noloop"}), 0);
  EXPECT_EQ(TheDesk().boxes.back(), "Draw Error: Unable to add line to active sheet");
  EXPECT_EQ(drawing->objects.count, drawn);
  // The sheet is made a redline sheet again first, so that the next refusal can only come from
  // RedlineEditable being 0.
  p.type = 2;
  OB_PutSheetProperties(redline, &p, OB_SP_TYPE);
  AP_GetWindowData(window_)->RedlineEditable = 0;
  EXPECT_EQ(Cmd(ZXCMD_AddText, {"addtext", "-text", "x", "-xy", "1", "1", "-noloop"}), 0);
  EXPECT_EQ(TheDesk().boxes.back(), "Draw Error: Unable to add text to active sheet");
}

TEST_F(Markup, SetObjectLeavesAndReturnsToRedlineMode) {
  RedlineWindow("LINE (0,0) (100,100);\n");
  AP_WindowData* data = AP_GetWindowData(window_);
  // Setting a drawing attribute is what takes the window out of redline mode into author mode. The
  // colour goes into the defaults of the default sheet and not into an existing object.
  EXPECT_EQ(Cmd(RTCMD_SetObject, {"setobject", "-edgecolor", "blue"}), 1);
  EXPECT_EQ(data->WindowMode, AP_MODE_AUTHOR);
  EXPECT_STREQ(OB_SheetDefaultsOf(OB_GetDefaultSheet())->line.color->name, "blue");
  // Only the -redline word brings the mode back. Called without options the command has nothing to
  // do and reports 0.
  EXPECT_EQ(Cmd(RTCMD_SetObject, {"setobject", "-redline"}), 1);
  EXPECT_EQ(data->WindowMode, AP_MODE_RUNTIME_REDLINE);
  EXPECT_EQ(Cmd(RTCMD_SetObject, {"setobject"}), 0);
  // Unknown colours are ignored.
  EXPECT_EQ(Cmd(RTCMD_SetObject, {"setobject", "-edgecolor", "nocolour"}), 0);
}

TEST_F(Markup, SelectionSubmodeTakesFourWordsOnly) {
  Open("LINE (0,0) (100,100);\n");
  EXPECT_EQ(Cmd(ZXCMD_ChangePreference, {"changepreference", "-submode", "rotate"}), 1);
  EXPECT_EQ(AP_GetWindowData(window_)->SelectionSubmode, 1);
  // The words are compared with their case: "Rotate" is not "rotate". The refusal keeps the
  // submode set before, so it still reads 1, and shows a message whose two blanks are part of the
  // expected text.
  Cmd(ZXCMD_ChangePreference, {"changepreference", "-submode", "Rotate"});
  EXPECT_EQ(AP_GetWindowData(window_)->SelectionSubmode, 1);
  EXPECT_EQ(TheDesk().boxes,
            std::vector<std::string>{"Change Submode  Error: Invalid selection submode"});
}

TEST_F(Markup, DeleteSelectedIsOneStepAndRedlinesOnlyOtherwise) {
  OB_Sheet* sheet = Open("LINE (0,0) (10,10);\nLINE (20,0) (30,10);\n", AP_MODE_RUNTIME);
  // Taken before the selecting, as selection marks are part of the dump.
  const std::string start = Dump(sheet);
  // No redline sheet: nothing is deleted.
  EXPECT_EQ(Cmd(RTCMD_Delete, {"delete", "-xy", "5", "5"}), 0);
  // The point (5,5) lies right on the first line, so the line was spared because it is not a
  // redline, not because the click missed it.
  EXPECT_EQ(Objects(sheet).size(), 2u);
  ASSERT_EQ(Cmd(ZXCMD_SelectProperty, {"selectproperty", "-all"}), 1);
  EXPECT_EQ(AP_ZoomToSelection(window_), 1);
  EXPECT_EQ(Cmd(RTCMD_Delete, {"delete", "-selected"}), 1);
  EXPECT_TRUE(Objects(sheet).empty());
  // The deleted objects must be gone from the selection as well: with nothing selected there is no
  // extent to zoom to, and the call reports 0.
  EXPECT_EQ(AP_ZoomToSelection(window_), 0);
  EXPECT_EQ(AP_Undo(window_), 1);
  // The objects were selected when they were deleted, so marks are cleared before comparing with a
  // dump taken while nothing was selected.
  AP_ClearSelection(window_);
  EXPECT_EQ(Dump(sheet), start);
}

TEST_F(Markup, DeleteInRedlineWindowsTakesPickedRedlines) {
  OB_Sheet* redline = RedlineWindow("LINE (0,0) (100,100);\n");
  ASSERT_EQ(Cmd(ZXCMD_AddLine, {"addline", "-xy", "10", "80", "-xy", "30", "80", "-noloop"}), 1);
  ASSERT_EQ(Cmd(ZXCMD_AddLine, {"addline", "-xy", "60", "80", "-xy", "80", "80", "-noloop"}), 1);
  ASSERT_EQ(Objects(redline).size(), 2u);
  // Remembered before the deletion, so the check below shows which of the two redlines is left and
  // not just that one is.
  OB_Object* second = Objects(redline)[1];
  // The point is the middle of the first redline, which runs from x = 10 to 30, and 40 units from
  // the near end of the second.
  EXPECT_EQ(Cmd(RTCMD_Delete, {"delete", "-xy", "20", "80", "-noloop"}), 1);
  EXPECT_EQ(Objects(redline), std::vector<OB_Object*>{second});
  EXPECT_EQ(Cmd(RTCMD_Delete, {"delete", "-all"}), 1);
  EXPECT_TRUE(Objects(redline).empty());
}

TEST_F(Markup, LineEndsFollowTheSelection) {
  OB_Sheet* sheet = Open("LINE (0,0) (10,10) (20,0);\nLINE (30,0) (40,10) (50,0);\n");
  std::vector<OB_Object*> all = Objects(sheet);
  // The first partly selected at its last point, the second fully.
  all[0]->state |= OB_OBJECT_PARTLY_SELECTED;
  OB_GetPointAddress(all[0], OB_POINT_LAST)->flags |= OB_POINT_SELECTED;
  OB_SelectObject(all[1]);
  AP_ChangeObjectRecord r;
  AP_InitChangeObjectRecord(&r);
  // The mask names the fields of the record to apply; the others are left as they are in the
  // objects.
  r.lineMask = OB_LINE_END_SYMBOL_ENDS | OB_LINE_END_SYMBOL | OB_LINE_COLOR;
  // The ends to decorate are worked out for each object from its own selection, so one record can
  // give different results for the two lines.
  r.endsFromSelection = 1;
  std::snprintf(r.lineEndSymbol, sizeof r.lineEndSymbol, "%s", "no such decoration");
  std::snprintf(r.lineColor, sizeof r.lineColor, "%s", "green");
  OB_Object* list[2] = {all[0], all[1]};
  EXPECT_EQ(AP_ChangeObjects(window_, 2, list, 0, &r), 2);
  HV_PolylineObject* a = nullptr;
  HV_PolylineObject* b = nullptr;
  ASSERT_EQ(OB_GetPolylineData(all[0], &a), 0);
  ASSERT_EQ(OB_GetPolylineData(all[1], &b), 0);
  // 2 stands for the last end, the only point selected on the first line; 3 stands for both ends,
  // as the second line is selected as a whole.
  EXPECT_EQ(a->line.endSymbolEnds, 2);
  EXPECT_EQ(b->line.endSymbolEnds, 3);
  // A decoration that cannot be loaded is left out; the rest applies.
  EXPECT_EQ(a->line.endSymbol, nullptr);
  EXPECT_STREQ(a->line.color->name, "green");
  // One step for both.
  EXPECT_EQ(AP_Undo(window_), 1);
  // The data is fetched again after the undo and not read through the pointer obtained before it,
  // which might refer to a record that undo has replaced.
  ASSERT_EQ(OB_GetPolylineData(all[0], &a), 0);
  EXPECT_STREQ(a->line.color->name, "black");
  EXPECT_TRUE(OB_IsUndoEmpty(window_));
}

TEST_F(Markup, CalloutDrawnLeftwardsIsRightAligned) {
  OB_Sheet* sheet = Open("LINE (0,0) (100,100);\n");
  ASSERT_EQ(Cmd(ZXCMD_AddCallout, {"addcallout", "-text", "Note", "-xy", "60", "50", "-xy", "40",
                                   "50", "-noloop"}),
            1);
  auto* callout = static_cast<HV_CalloutObject*>(OB_KindRecord(Objects(sheet).back()));
  // The second point is left of the first, so the text has to extend to the left, away from the
  // leader: its anchor is 7 and it starts left of x = 40. Drawn from 40 to 60 instead, it gets
  // anchor 1.
  EXPECT_EQ(callout->text.anchor, 7);
  EXPECT_LT(callout->content.location.x, 40);
  ASSERT_EQ(Cmd(ZXCMD_AddCallout, {"addcallout", "-text", "Note", "-xy", "40", "20", "-xy", "60",
                                   "20", "-noloop"}),
            1);
  callout = static_cast<HV_CalloutObject*>(OB_KindRecord(Objects(sheet).back()));
  EXPECT_EQ(callout->text.anchor, 1);
}

// A hosted window that draws, as the traces need.
class Trace : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-trace-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the pattern must be a writable
    // array and is read back only after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(guitest::StartUp(), nullptr);
    HITRGN_InstallGdiBackend();
    host_ = new guitest::HostWindows(200, 200);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    AP_GetWindowData(window_)->WindowMode = AP_MODE_AUTHOR;
    AP_SetWindowPixelSize(window_, 200, 200);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
  }
  void TearDown() override {
    // Our window lives in the host's child window and is closed while that still exists. The
    // windowing is shut down after both, and the directory goes last.
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    std::filesystem::remove_all(dir_);
  }
  OB_Sheet* Open(const std::string& body) {
    const std::string path = dir_ + "/d.cgm";
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when it is opened below.
    std::ofstream(path) << "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\n"
                           "COLRMODE direct;\nBEGPICBODY;\n"
                        << body << "ENDPIC;\nENDMF;\n";
    OB_Sheet* sheet = guitest::OpenDrawing(window_, path.c_str());
    AP_ZoomToFit(window_, 1);
    return sheet;
  }
  static size_t Count(OB_Sheet* sheet) { return static_cast<size_t>(sheet->objects.count); }

  std::string dir_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

TEST_F(Trace, ATraceIsOneUndoStep) {
  OB_Sheet* sheet = Open(
      "INTSTYLE solid;\nFILLCOLR 255 0 0;\nRECT (20,20) (40,40);\nRECT (60,60) (80,80);\n");
  const std::string start = Dump(sheet);
  const size_t before = Count(sheet);
  ASSERT_EQ(Cmd(ZXCMD_AddPolyline, {"addmultiline", "-outline", "-xy", "10", "10", "-xy", "90",
                                    "10", "-xy", "90", "90", "-xy", "10", "90", "-noloop"}),
            1);
  // The traced region from (10,10) to (90,90) holds two separate filled squares, so at least two
  // outlines are made; the exact number is left open. A single undo must remove them together.
  EXPECT_GE(Count(sheet), before + 2);
  EXPECT_EQ(AP_Undo(window_), 1);
  EXPECT_EQ(Dump(sheet), start);
}

TEST_F(Trace, TraceGivesMonochromeSheetsTheirColourBackOnEveryExit) {
  // Black shapes on a sheet drawn in black: only whitened can they be seen
  // on the black ground of the trace.
  OB_Sheet* sheet = Open("INTSTYLE solid;\nFILLCOLR 0 0 0;\nRECT (20,20) (40,40);\n");
  ASSERT_EQ(AP_SetSheetColor(window_, "p", "black"), 1);
  const UT_Point region[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
  UT_Point** chains = nullptr;
  int* lengths = nullptr;
  int n = 0;
  ASSERT_EQ(AP_TraceOutlines(window_, region, 4, 1, &chains, &lengths, &n), 1);
  EXPECT_GE(n, 1);
  // The outlines and their lengths belong to the caller and are released together, using the count
  // the trace gave.
  AP_FreeOutlines(chains, lengths, n);
  EXPECT_STREQ(sheet->properties.colorName, "black");
  // Regions refused after the sheets were whitened: a point that is not a
  // number, a picture too large to make.
  const float nan = NAN;
  const UT_Point refused[][3] = {{{20, 20}, {nan, 20}, {30, 30}},
                                 {{0, 0}, {1e6f, 0}, {1e6f, 1e6f}}};
  for (const auto& r : refused) {
    EXPECT_EQ(AP_TraceOutlines(window_, r, 3, 1, &chains, &lengths, &n), 0);
    // The successful trace left n at 1 or more, so 0 shows that a refused call writes the count
    // too and leaves the caller no outlines to read or free.
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(sheet->properties.colorName, "black");
  }
}

// Blank images drawn in a window whose drawing has a small colour table.
class BlankImage : public Trace {
 protected:
  // Opens a drawing of the given maximum colour index, its entry 2 orange,
  // with nothing near the middle of the window.
  OB_Sheet* OpenTable(int maxIndex, const std::string& name) {
    // The name is a parameter because one test has two such drawings open in the same window.
    // There is no COLRMODE element, so colours in these files are table indexes.
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "BEGMF \"t\";\nMFVERSION 1;\nMAXCOLRINDEX " << maxIndex
                        << ";\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
                           "COLRTABLE 2 255 128 0;\nLINE (0,0) (1,1);\nLINE (99,99) (100,100);\n"
                           "ENDPIC;\nENDMF;\n";
    OB_Sheet* sheet = guitest::OpenDrawing(window_, path.c_str());
    AP_ZoomToFit(window_, 1);
    return sheet;
  }
  // The entries of a colour map as {r, g, b} triples.
  static std::vector<std::vector<int>> Entries(const IMG_ColorMap* map, int count) {
    std::vector<std::vector<int>> out;
    // Stops at the end of the map or at the count asked for, whichever comes first, so a short map
    // gives a shorter list and an unequal comparison instead of a read past its end.
    for (int i = 0; i < count && i < map->Size; ++i)
      out.push_back({map->Planes[0][i], map->Planes[1][i], map->Planes[2][i]});
    return out;
  }
  // The colour the window shows at its middle once painted.
  uint32_t Middle() {
    HDC dc = GetDC(host_->child);
    // Paints at once instead of waiting for a paint message, so the pixels read next show the
    // present state of the sheet.
    WUI_PaintWindow(host_->child, dc, 0);
    ReleaseDC(host_->child, dc);
    GdiPixels p{};
    // The pixel returned below is masked to 24 bits and can never equal this value, so a failed
    // read cannot pass for a colour.
    if (!WinGetWindowPixels(host_->child, &p)) return 0xFFFFFFFFu;
    return p.pixels[static_cast<size_t>(p.height / 2) * p.stride + p.width / 2] & 0xFFFFFF;
  }
};

// Under shared colours an 8-bit blank image indexes the sheet's metafile
// colour table (the fill added when missing and there is room); otherwise
// the default colour cube.
TEST_F(BlankImage, SharedColoursIndexTheSheetsColourTable) {
  OB_Sheet* small = OpenTable(7, "small.cgm");
  OB_Sheet* large = OpenTable(300, "large.cgm");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  const uint8_t orange[3] = {255, 128, 0}, dark[3] = {10, 20, 30}, white[3] = {255, 255, 255};
  // With MAXCOLRINDEX 7 the table has the 8 entries 0 to 7. Orange is found at 2, and a missing
  // fill counts as white, found at 0. The dark colour is not there and is appended as entry 8,
  // giving 9 entries. The larger table has 301 entries, is cut to 256 and has no room left.
  struct Case {
    OB_Sheet* sheet;
    const uint8_t* fill;
    int shared;
    int format, pixel, mapSize;
  } cases[] = {
      {small, orange, 1, IMG_FMT_INDEXED8, 2, 8},
      {small, nullptr, 1, IMG_FMT_INDEXED8, 0, 8},      // white, entry 0
      {small, dark, 1, IMG_FMT_INDEXED8, 8, 9},         // added after the table
      {small, nullptr, 0, IMG_FMT_INDEXED8, 251, 252},  // white in the cube
      // Only the first 256 entries can be addressed; a full map lacking the
      // colour gives the nearest entry (black).
      {large, dark, 1, IMG_FMT_INDEXED8, 1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shared " << c.shared << ", pixel " << c.pixel);
    IMG_ColorMap* table = nullptr;
    // The table is fetched separately from the image's own map and is released by the test at the
    // end of each pass.
    ASSERT_EQ(OB_GetSheetMetafileColorMap(c.sheet, &table), 0);
    ASSERT_NE(table, nullptr);
    IMG_Image* image = AP_MakeBlankImage(c.sheet, 3, 4, 8, c.fill, c.shared);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(IMG_GetFormatId(image), c.format);
    // Every pixel must hold the fill's index. Rows are stepped by RowBytes and not by the width,
    // as rows may be longer than their pixels.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(image->Pixels[y * image->RowBytes + x], c.pixel);
    const IMG_ColorMap* map = IMG_GetColorMap(image);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size, c.mapSize);
    if (!c.shared) {
      EXPECT_EQ(Entries(map, c.mapSize), Entries(IMG_DefaultColorMap(), c.mapSize));
    } else {
      // The number of entries taken over from the sheet: 8 for the small table, and 256 for the
      // large one with its 301.
      const int shared = std::min(IMG_GetColorMapSize(table), 256);
      EXPECT_EQ(Entries(map, shared), Entries(table, shared));
      const uint8_t* want = c.fill ? c.fill : white;
      // True just for the dark fill on the small table, where 9 is more than 8: the extra entry
      // must be last and hold exactly the fill colour.
      if (c.mapSize > shared) {
        EXPECT_EQ(Entries(map, c.mapSize).back(), std::vector<int>(want, want + 3));
      }
    }
    IMG_DestroyImage(image);
    IMG_DestroyColorMap(table);
  }
}

// Placed, blank images draw in their fill colour: indexed through the
// sheet's table or the default cube, or direct.
TEST_F(BlankImage, PlacedBlankImagesDrawInTheirColour) {
  OB_Sheet* sheet = OpenTable(7, "small.cgm");
  ASSERT_NE(sheet, nullptr);
  const UT_Point box[5] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}};
  const uint8_t orange[3] = {255, 128, 0};
  // The middle is white before anything is placed, which makes the colours read later attributable
  // to the image.
  ASSERT_EQ(Middle(), 0xFFFFFFu);
  struct Case {
    int bits, shared;
    // Colours are written as 0xRRGGBB. Through the sheet's table and in direct colour, orange
    // comes out exactly, with green 128 or 0x80. The default cube has no such entry, and its match
    // has green 0x7E, or 126.
    uint32_t shown;
  } cases[] = {{8, 1, 0xFF8000}, {8, 0, 0xFF7E00}, {24, 0, 0xFF8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, shared " << c.shared);
    IMG_Image* image = AP_MakeBlankImage(sheet, 5, 6, c.bits, orange, c.shared);
    ASSERT_NE(image, nullptr);
    OB_Object* made = nullptr;
    ASSERT_EQ(
        AP_AddImageObject(sheet, box, 5, 1, 0, 0, 0, 0, 1, nullptr, image, -1, 1, nullptr, &made),
        1);
    // Destroyed before the window is painted, so the placed object has to draw from a copy of its
    // own.
    IMG_DestroyImage(image);
    HV_CellArrayObject* cells = nullptr;
    ASSERT_EQ(OB_GetCellArrayData(made, &cells), 0);
    EXPECT_EQ(IMG_GetFormatId(cells->geometry.image),
              c.bits == 8 ? IMG_FMT_INDEXED8 : IMG_FMT_RGB24);
    EXPECT_EQ(Middle(), c.shown);
    EXPECT_EQ(AP_Undo(window_), 1);
    EXPECT_EQ(Middle(), 0xFFFFFFu);
  }
  // Bitonal blank images are dithered from the fill's grey level, a set bit
  // dark: black sets every bit, white none, mid grey half of every 16 x 16
  // block. Placed, they show black and white.
  struct Bitonal {
    uint8_t grey;
    int set;
    uint32_t shown;
  } bitonal[] = {{0, 256, 0x000000}, {255, 0, 0xFFFFFF}, {128, 128, 0}, {1, 255, 0}};
  for (const Bitonal& c : bitonal) {
    SCOPED_TRACE(testing::Message() << "grey " << int(c.grey));
    const uint8_t fill[3] = {c.grey, c.grey, c.grey};
    IMG_Image* image = AP_MakeBlankImage(sheet, 16, 16, 1, fill, 1);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(IMG_GetFormatId(image), IMG_FMT_BITONAL);
    int set = 0;
    // The leftmost pixel is the highest bit of its byte: x = 0 is shifted by 7 and x = 7 by 0, and
    // x = 8 starts the next byte.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        set += (image->Pixels[y * image->RowBytes + x / 8] >> (7 - x % 8)) & 1;
    EXPECT_EQ(set, c.set);
    // Grey level 1 leaves one bit clear in the block: pixel (14, 15).
    if (c.grey == 1) {
      // Pixel 14 is in byte 14 / 8 = 1, at bit 7 - 14 % 8 = 1, which is the mask 0x02.
      EXPECT_EQ(image->Pixels[15 * image->RowBytes + 1] & 0x02, 0);
    }
    // Only the solid images are placed. With a dithered one, the colour of a single pixel in the
    // middle would depend on where it falls in the pattern.
    if (c.grey == 0 || c.grey == 255) {
      ASSERT_EQ(AP_AddImageObject(sheet, box, 5, 1, 0, 0, 0, 0, 1, nullptr, image, -1, 1, nullptr,
                                  nullptr),
                1);
      EXPECT_EQ(Middle(), c.shown);
      EXPECT_EQ(AP_Undo(window_), 1);
    }
    IMG_DestroyImage(image);
  }
  // Saved and opened again, indexed cells keep their colour.
  IMG_Image* image = AP_MakeBlankImage(sheet, 5, 6, 8, orange, 1);
  ASSERT_EQ(
      AP_AddImageObject(sheet, box, 5, 1, 0, 0, 0, 0, 1, nullptr, image, -1, 0, nullptr, nullptr),
      1);
  IMG_DestroyImage(image);
  const std::string saved = dir_ + "/saved.cgm";
  ASSERT_EQ(AP_SaveSheet(sheet, saved.c_str(), nullptr, 0, 0, AP_ASK_NEVER, 0), 1);
  // The saved file is opened in the same window beside the first drawing, so the search goes
  // through the new sheet's objects and not the window's.
  OB_Sheet* again = guitest::OpenDrawing(window_, saved.c_str());
  ASSERT_NE(again, nullptr);
  HV_CellArrayObject* loaded = nullptr;
  for (OB_ListLink* l = again->objects.head; l; l = l->next)
    if (OB_ObjectOfLink(l)->kind == OB_KIND_CELL_ARRAY)
      OB_GetCellArrayData(OB_ObjectOfLink(l), &loaded);
  ASSERT_NE(loaded, nullptr);
  // After loading, the cells are a raster again and are turned into an image to be read; that
  // image belongs to the test and is destroyed at the end.
  IMG_Image* back = RAS_ToImage(loaded->geometry.raster);
  ASSERT_NE(back, nullptr);
  const IMG_ColorMap* map = IMG_GetColorMap(back);
  ASSERT_NE(map, nullptr);
  // The index is looked up in the map that came with the loaded image, and the colour is compared,
  // not the index, so a file that numbers its entries differently still passes.
  const int i = back->Pixels[0];
  EXPECT_EQ(std::vector<int>({map->Planes[0][i], map->Planes[1][i], map->Planes[2][i]}),
            std::vector<int>({255, 128, 0}));
  IMG_DestroyImage(back);
}

}  // namespace
