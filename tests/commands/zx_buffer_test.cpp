// The buffer, list, tip, separator, clipboard, cursor-export and timer
// commands as one table; tools cut to their length; and the structure view
// merged after the group commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_structure_view.h"
#include "app/ap_tools.h"
#include "commands/zx_commands.h"
#include "foundation/ut_namedlist.h"
#include "tests/commands/zx_fixture.h"

namespace {

using zxtest::Cmd;

std::vector<std::string> g_calls;

// The mode and both corners are put into one string with %g, so a request without a region reads
// "clipboard 1 0 0 0 0" and a single comparison covers every field.
int RecordClipboard(OB_Window*, const WSYS_ClipboardRequest* r) {
  char text[128];
  std::snprintf(text, sizeof text, "clipboard %d %g %g %g %g", r->mode, r->corner1.x, r->corner1.y,
                r->corner2.x, r->corner2.y);
  g_calls.emplace_back(text);
  return 1;
}
UT_Point g_tipAt{};
void RecordTip(OB_Window*, const UT_Point* at, const char* text) {
  g_calls.push_back(std::string("tip ") + text);
  // The point is kept apart from the text because one row alone looks at it. A null point becomes
  // (-1, -1), which cannot be taken for the (3, 4) that row expects.
  g_tipAt = at ? *at : UT_Point{-1, -1};
}
// Recorded in the same list as the tips, so the checks also prove the order: an old tip is erased
// before the new one is shown.
int RecordErase(OB_Window*) {
  g_calls.emplace_back("erase");
  return 1;
}

// Reads a named list back in its stored order. A failed lookup gives the single element "(none)",
// so a list that does not exist can be told from one that exists and is empty, which gives {}.
std::vector<std::string> List(const char* name) {
  std::vector<std::string> out;
  const char** items = nullptr;
  if (UT_GetNamedListElements(name, &items) != 0) return {"(none)"};
  // The array ends with a null pointer and may itself be null. The names are copied out before
  // UT_FreeNameArray releases them.
  for (int i = 0; items && items[i]; ++i) out.emplace_back(items[i]);
  UT_FreeNameArray(&items);
  return out;
}

class BufferCommands : public zxtest::CommandTest {
 protected:
  // The base class must run first: it builds the application and the window and fills its own
  // entries of the hook table. These three are added to them, and the base TearDown clears the
  // whole table.
  void SetUp() override {
    CommandTest::SetUp();
    g_calls.clear();
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->CopyToClipboard = RecordClipboard;
    hooks->DisplayUsertip = RecordTip;
    hooks->EraseUsertip = RecordErase;
  }
  // Lists, the separator and the export state are set through calls that take no window, so they
  // are put back here by hand before the base class takes the application down. The result of
  // deletelist is ignored, as a test may have left no list to delete.
  void TearDown() override {
    const char* all[] = {"deletelist", "-all", nullptr};
    // The count of 2 leaves out the closing null, as in a main function's argv.
    ZXCMD_DeleteList(nullptr, 2, const_cast<char**>(all));
    AP_SetQuerySeparator("\n");
    AP_SetExportActive(0);
    AP_SetExportName(nullptr);
    CommandTest::TearDown();
  }
};

// One row of the table: the handler is called on the words, its return value is compared with the
// result, and then the check looks at what the command left behind.
struct Step {
  zxtest::Handler handler;
  std::vector<std::string> words;
  int result;
  // A nullptr in a row makes an empty std::function, which the loop tests for before calling it.
  std::function<void(BufferCommands*)> check;  // may be empty
};

TEST_F(BufferCommands, Table) {
  // Makes a check that asks for the buffer through querybuffer and expects the text as a single
  // reply; a null text expects an empty buffer, for which the command returns 0. Asking does not
  // use the buffer up: "a" is queried after the first row, and the second row still finds it and
  // gets "ab\n".
  auto buffer = [](const char* want) {
    return [want](BufferCommands*) {
      // Replies of the command under test are dropped first, so that just the answer to
      // querybuffer is counted.
      zxtest::TheDesk().replies.clear();
      // A failed ASSERT leaves this lambda and not the test, so the loop goes on with the next
      // row.
      ASSERT_EQ(Cmd(ZXCMD_QueryBuffer, {"querybuffer"}), want ? 1 : 0);
      const auto replies = zxtest::TheDesk().replies;
      if (want) {
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], want);
      }
    };
  };
  // Makes a check on a list's elements and their order. {"(none)"} asks that the list be absent,
  // {} that it exist without elements.
  auto list = [](const char* name, std::vector<std::string> want) {
    return [name, want](BufferCommands*) { EXPECT_EQ(List(name), want) << name; };
  };
  // Compares the whole record, so an unexpected extra call fails as well. The {} of a refused
  // command proves that it stopped before reaching the host, not even erasing the old tip.
  auto calls = [](std::vector<std::string> want) {
    return [want](BufferCommands*) {
      EXPECT_EQ(g_calls, want);
      g_calls.clear();
    };
  };
  // The rows are one sequence and cannot be reordered freely: the buffer, the lists and the
  // separator carry over from row to row. For example, L holds x and y from definelist; changelist
  // adds z, giving x, y, z, and then deletes x, leaving y, z. List M, made later, is there to show
  // that a bare deletelist removes nothing while -all does.
  const std::vector<Step> steps = {
      // A closing backslash joins the next text on.
      {ZXCMD_AppendBuffer, {"appendbuffer", "-string", "a\\"}, 1, buffer("a")},
      {ZXCMD_AppendBuffer, {"appendbuffer", "-string", "b"}, 1, buffer("ab\n")},
      {ZXCMD_AppendBuffer, {"appendbuffer", "-string", ""}, 0, buffer("ab\n")},
      {ZXCMD_AppendBuffer, {"appendbuffer", "-s", "c d"}, 1, buffer("ab\nc d\n")},
      {ZXCMD_ClearBuffer, {"clearbuffer"}, 1, buffer(nullptr)},
      // Lists: duplicates ignored, adds before deletes, the order kept.
      {ZXCMD_DefineList,
       {"definelist", "-list", "L", "-element", "x", "-element", "x", "-e", "y"},
       1,
       list("L", {"x", "y"})},
      {ZXCMD_ChangeList,
       {"changelist", "-list", "L", "-deleteelement", "x", "-addelement", "z"},
       1,
       list("L", {"y", "z"})},
      {ZXCMD_ChangeList,
       {"changelist", "-list", "M", "-addelement", "z"},
       0,
       list("M", {"(none)"})},
      {ZXCMD_DefineList, {"definelist", "-list", "L"}, 1, list("L", {})},
      {ZXCMD_DefineList, {"definelist", "-element", "x"}, 0, nullptr},
      {ZXCMD_DefineList, {"definelist", "-list", "M", "-element", "1"}, 1, nullptr},
      {ZXCMD_DeleteList, {"deletelist", "-list", "L"}, 1, list("L", {"(none)"})},
      {ZXCMD_DeleteList, {"deletelist", "-list", "L"}, 0, nullptr},
      {ZXCMD_DeleteList, {"deletelist"}, 0, list("M", {"1"})},
      {ZXCMD_DeleteList, {"deletelist", "-all"}, 1, list("M", {"(none)"})},
      // Tips: at the cursor with fewer than three words left.
      {ZXCMD_DisplayUsertip, {"displayusertip", "-tip", "hello"}, 1, calls({"erase", "tip hello"})},
      {ZXCMD_DisplayUsertip, {"displayusertip", "-x", "5"}, 0, calls({})},
      // Otherwise at a world point, else at a pixel position (both needed).
      {ZXCMD_DisplayUsertip,
       {"displayusertip", "-tip", "w", "-xy", "3", "4"},
       1,
       [](BufferCommands*) {
         // The words "3" and "4" arrive at the hook as the same numbers, with no conversion to
         // pixels on the way.
         EXPECT_EQ(g_calls, (std::vector<std::string>{"erase", "tip w"}));
         EXPECT_EQ(g_tipAt.x, 3);
         EXPECT_EQ(g_tipAt.y, 4);
         g_calls.clear();
       }},
      {ZXCMD_DisplayUsertip,
       {"displayusertip", "-tip", "p", "-x", "5", "-y", "6"},
       1,
       calls({"erase", "tip p"})},
      {ZXCMD_DisplayUsertip, {"displayusertip", "-tip", "p", "-x", "5", "-z", "6"}, 0, calls({})},
      {ZXCMD_EraseUsertip, {"eraseusertip"}, 1, calls({"erase"})},
      // The query separator.
      {ZXCMD_SetSeparator,
       {"setseparator", "-separator", ", "},
       1,
       [](BufferCommands*) { EXPECT_STREQ(AP_GetQuerySeparator(), ", "); }},
      {ZXCMD_SetSeparator,
       {"setseparator", "-newline"},
       1,
       [](BufferCommands*) { EXPECT_STREQ(AP_GetQuerySeparator(), "\n"); }},
      {ZXCMD_SetSeparator, {"setseparator"}, 0, nullptr},
      // The clipboard: an operation is required; the first one named wins.
      {ZXCMD_SysClipboard, {"sysclipboard"}, 0, calls({})},
      {ZXCMD_SysClipboard, {"sysclipboard", "-copy"}, 1, calls({"clipboard 1 0 0 0 0"})},
      {ZXCMD_SysClipboard, {"sysclipboard", "-paste", "-copy"}, 1, calls({"clipboard 1 0 0 0 0"})},
      {ZXCMD_SysClipboard, {"sysclipboard", "-specialpaste"}, 1, calls({"clipboard 3 0 0 0 0"})},
      {ZXCMD_SysClipboard, {"sysclipboard", "-whatever"}, 1, calls({"clipboard 0 0 0 0 0"})},
      // The cursor-position export, in a redline window.
      {ZXCMD_SaveCursorPosition,
       {"savecursorposition", "-on", "cursor"},
       1,
       [](BufferCommands*) {
         // The switch and the name are kept separately; the next row turns the export off and
         // looks at the switch alone.
         EXPECT_EQ(AP_GetExportActive(), 1);
         EXPECT_STREQ(AP_GetExportName(), "cursor");
       }},
      {ZXCMD_SaveCursorPosition,
       {"savecursorposition", "-off"},
       1,
       [](BufferCommands*) { EXPECT_EQ(AP_GetExportActive(), 0); }},
      {ZXCMD_SaveCursorPosition, {"savecursorposition"}, 0, nullptr},
      // What handlers call for a form the host does not support.
      {ZXCMD_ReportUnsupported,
       {"print"},
       1,
       [](BufferCommands*) {
         // Box joins title and text with ": ", and both are the same words here. The command word
         // print does not show up in the message.
         EXPECT_EQ(zxtest::TheDesk().boxes.back(), "Unsupported command: Unsupported command");
       }},
      // The timer: a reset, a wait already past, a pause out of range.
      {ZXCMD_Timer, {"timer", "-reset"}, 1, nullptr},
      {ZXCMD_Timer, {"timer", "-elapse", "0"}, 1, nullptr},
      {ZXCMD_Timer,
       {"timer", "-pause", "5000"},
       0,
       [](BufferCommands*) {
         // 5000 lies above the upper limit of 1000. "Scalar Error" is the title of the box, and
         // the text names the option with both of its limits.
         EXPECT_EQ(zxtest::TheDesk().boxes.back(),
                   "Scalar Error: Value out of range: -pause must be at least 0 and at most 1000");
       }},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // Names the row by its index and first two words, such as "0: appendbuffer -string"; a command
    // of one word, such as "4: clearbuffer", has no second word to add.
    SCOPED_TRACE(std::to_string(i) + ": " + s.words[0] +
                 (s.words.size() > 1 ? " " + s.words[1] : ""));
    // EXPECT and not ASSERT: the check still runs after a wrong result, and so do the rows behind
    // it.
    EXPECT_EQ(Cmd(s.handler, s.words), s.result);
    if (s.check) s.check(this);
  }
}

TEST_F(BufferCommands, RunTimeWindowsExportNoCursorAndTheRegionLimitsTheClipboard) {
  // The fixture opens its window in mode 3, in which the table above can switch the export on. The
  // same words must be refused once the window is a run-time one.
  AP_GetWindowData(window_)->WindowMode = AP_MODE_RUNTIME;
  EXPECT_EQ(Cmd(ZXCMD_SaveCursorPosition, {"savecursorposition", "-on", "cursor"}), 0);
  EXPECT_EQ(AP_GetExportActive(), 0);
  ASSERT_EQ(Cmd(ZXCMD_SysClipboard,
                {"sysclipboard", "-copy", "-region", "-xy", "1", "2", "-xy", "30", "40"}),
            1);
  ASSERT_EQ(g_calls.size(), 1u);
  // A search from position 0 that answers 0 means the string starts with these words. The exact
  // corners are left open; the next line merely rules out the zeros that a copy without a region
  // gives.
  EXPECT_EQ(g_calls[0].rfind("clipboard 1 ", 0), 0u);
  EXPECT_NE(g_calls[0], "clipboard 1 0 0 0 0");
}

TEST_F(BufferCommands, ToolsAreCutTo255Characters) {
  const std::string tool(300, 't');
  // The notice goes to stderr, so each registration is captured by itself. It quotes the whole
  // text, all 300 characters, although 255 are kept.
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_RegisterTool(window_, tool.c_str()), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "[AP_RegisterTool] Tool too long: " + tool + "\n");
  EXPECT_EQ(std::string(AP_GetWindowData(window_)->RegisteredToolName), tool.substr(0, 255));
  // Only a text over 256 characters is told, for a window and for the
  // application; the application tool keeps 256 characters, a window's 255.
  for (size_t length : {257u, 256u, 255u}) {
    const std::string edge(length, 'e');
    // 257 characters are told about and cut to 255 for the window and 256 for the application. 256
    // are cut by one for the window without a notice and kept whole by the application. 255 fit
    // both.
    const std::string told = length > 256 ? "[AP_RegisterTool] Tool too long: " + edge + "\n" : "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(AP_RegisterTool(window_, edge.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told) << length;
    EXPECT_EQ(std::string(AP_GetWindowData(window_)->RegisteredToolName), edge.substr(0, 255));
    testing::internal::CaptureStderr();
    // A null window stands for the application, whose tool is read back with AP_GetToolName.
    EXPECT_EQ(AP_RegisterTool(nullptr, edge.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told) << length;
    EXPECT_EQ(std::string(AP_GetToolName()), edge.substr(0, 256));
  }
  // Null is accepted in both places but means different things: a window is left with no tool of
  // its own, while the application falls back to its default.
  EXPECT_EQ(AP_RegisterTool(window_, nullptr), 1);
  EXPECT_STREQ(AP_GetWindowData(window_)->RegisteredToolName, "");
  EXPECT_EQ(AP_RegisterTool(nullptr, nullptr), 1);
  EXPECT_STREQ(AP_GetToolName(), "selectobject");  // what "default" stands for
  EXPECT_EQ(AP_RegisterTool(nullptr, "zoom -in"), 1);
  EXPECT_STREQ(AP_GetToolName(), "zoom -in");
  // Clears the application's tool, so that the name set above does not stay behind.
  AP_SetToolName("");
}

// The tree handed to the host, one "kind flags label" per sheet and group
// node; taken as a host takes it.
std::vector<std::vector<std::string>> g_trees;
// Serves both the first request and the refreshes, so g_trees holds every tree in the order the
// host would get it.
int RecordTree(WSYS_HostRequestRecord* request) {
  auto* view = static_cast<AP_StructureView*>(request->parameters);
  char* text = nullptr;
  int length = 0;
  if (!AP_FormatStructureView(view, &text, &length)) return 0;
  std::vector<std::string> tree;
  // The text is a row of null-terminated entries in one block of the given length, so each step
  // goes past one string and its terminator.
  for (int at = 0; at < length; at += static_cast<int>(std::strlen(text + at)) + 1) {
    int depth = 0, kind = 0, icon = 0, used = 0;
    unsigned flags = 0;
    // %n stores how many characters were read and is not itself counted by sscanf. The blank
    // before it skips the space after the icon, so used is where the label starts, and a label
    // with spaces in it stays whole.
    std::sscanf(text + at, "%d %d %u %d %n", &depth, &kind, &flags, &icon, &used);
    if (kind == AP_NODE_COUNT) continue;
    tree.push_back(std::to_string(kind) + " " + std::to_string(flags) + " " + (text + at + used));
  }
  std::free(text);
  g_trees.push_back(tree);
  // Accepting clears the marks, which is why the tree is formatted and recorded first. Without
  // this step p1 would still be marked 2 in the last tree, where 0 is expected.
  AP_AcceptStructureView(view);
  return 1;
}

TEST_F(BufferCommands, StructureViewFollowsTheGroupCommands) {
  // creategroup is refused outside author windows, so the mode is set before any group command
  // runs.
  AP_GetWindowData(window_)->WindowMode = AP_MODE_AUTHOR;
  ASSERT_EQ(OpenFile(window_, Write("one.cgm", zxtest::Drawing({"p1"}))), 1);
  OB_SetTargetSheet(OB_ListRecord<OB_Sheet>(window_->sheets.head));
  AP_InstallWindowSystemServices();  // the groups notice reaches the view
  WSYS_GetHookTable()->HostRequest = RecordTree;
  WSYS_GetHookTable()->HostRefreshRequest = RecordTree;
  // SetUp does not empty this record, so the test does it before the view is created and the count
  // of one tree below can hold.
  g_trees.clear();
  ASSERT_NE(AP_CreateStructureView(window_), nullptr);
  ASSERT_EQ(AP_ShowStructureView(window_, 1), 1);
  ASSERT_EQ(g_trees.size(), 1u);
  EXPECT_EQ(g_trees[0], std::vector<std::string>{"0 2 p1"});
  ASSERT_EQ(Cmd(ZXCMD_CreateGroup, {"creategroup", "-sheet", "p1", "-group", "g1"}), 1);
  ASSERT_EQ(Cmd(ZXCMD_CreateGroup, {"creategroup", "-sheet", "p1", "-group", "g2"}), 1);
  ASSERT_EQ(Cmd(ZXCMD_ChangeGroup,
                {"changegroup", "-sheet", "p1", "-group", "g1", "-groupname", "renamed"}),
            1);
  ASSERT_EQ(Cmd(ZXCMD_DeleteGroup, {"deletegroup", "-sheet", "p1", "-group", "renamed"}), 1);
  // 2 new, 8 changed, 4 stale.
  auto has = [](const std::string& line) {
    // Looks through all trees so far, because a mark is visible in one tree and gone in the next,
    // and the test does not fix how many trees a command sends.
    for (const auto& tree : g_trees)
      for (const auto& l : tree)
        if (l == line) return true;
    return false;
  };
  EXPECT_TRUE(has("1 2 g1")) << testing::PrintToString(g_trees);
  EXPECT_TRUE(has("1 2 g2"));
  // g1 was already accepted under its old name, so the rename shows it as changed and not as new.
  // Its deletion then sends it once more, marked stale, before it disappears.
  EXPECT_TRUE(has("1 8 renamed"));
  EXPECT_TRUE(has("1 4 renamed"));
  // After the host took the last tree only g2 is left, unmarked.
  AP_RefreshStructureView(AP_GetStructureView(window_));
  EXPECT_EQ(g_trees.back(), (std::vector<std::string>{"0 0 p1", "1 0 g2"}));
  // Hidden: no more trees.
  ASSERT_EQ(AP_ShowStructureView(window_, 0), 1);
  // The view still exists but is hidden. The group g3 is created all the same, and the count of
  // trees must stand still.
  const size_t seen = g_trees.size();
  ASSERT_EQ(Cmd(ZXCMD_CreateGroup, {"creategroup", "-sheet", "p1", "-group", "g3"}), 1);
  EXPECT_EQ(g_trees.size(), seen);
}

}  // namespace
