// Menus of windows on the headless backend: command ids however often menus
// are rebuilt, the pop-up's ids, the native menus, menu conditions, walks
// whose conditions replace the bar or close the window, the built-in texts
// and the choice of file, and loading a menu-bar file from trusted sources
// only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "menubar/ap_menu_update.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_trust.h"
#include "app/ap_execute.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"
#include "menubar/mb_menubar.h"
#include "menubar/mb_native.h"
#include "model/ob_group.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "platform/win32/win_window.h"
#include "menubar/mb_builtin.h"
#include "menubar/mb_menutexts.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_menu.h"

namespace fs = std::filesystem;

namespace {

// The text's length is passed on its own, and null comes back when it does not parse, so callers
// assert the result first. The caller owns the bar and hands it to AP_FreeMenuBar.
MenuBar* Parse(const std::string& text) {
  return AP_ParseMenuBarFromString(text.data(), text.size(), nullptr);
}

// Every id of the built items, depth first.
void CollectIds(MenuEntry* entries, int count, std::vector<int>* ids) {
  // A menu adds no id of its own, only those of the entries below it. An item with id 0 has not
  // been put into a native menu, so it is skipped and the list can be shorter than the entry
  // count.
  for (int i = 0; i < count; ++i) {
    MenuNode* n = entries[i].node;
    if (n->isMenu) CollectIds(n->entries, n->entryCount, ids);
    else if (int id = AP_GetMenuItemId(n)) ids->push_back(id);
  }
}

// Catches both ways ids could run out: a rebuild that takes new ids for items that already have
// some, and a freed bar that does not give its ids back.
TEST(MenuIds, RebuildingMenuBarsKeepsIdsInRangeAndUnique) {
  // Far more items than ids are built over the rounds: menus built again
  // on one bar, and bars loaded anew.
  std::set<int> everSeen;
  MenuBar* kept = PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr);
  ASSERT_NE(kept, nullptr);
  for (int round = 0; round < 2500; ++round) {
    // Rounds 0, 50, 100 and so on up to 2450 load a new bar, 50 in all. The other 2450 rounds
    // build again on the same bar, whose items mostly still hold ids from the round before.
    MenuBar* bar = round % 50 == 0 ? PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr) : kept;
    ASSERT_NE(bar, nullptr);
    HMENU native = AP_BuildNativeMenuBar(bar, nullptr);
    ASSERT_NE(native, nullptr) << "round " << round;
    std::vector<int> ids;
    CollectIds(bar->menus, bar->menuCount, &ids);
    ASSERT_FALSE(ids.empty());
    std::set<int> unique(ids.begin(), ids.end());
    // Two items sharing an id would make the set smaller than the list, and a chosen command could
    // then lead to the wrong item.
    ASSERT_EQ(unique.size(), ids.size());
    for (int id : ids) {
      ASSERT_GE(id, MB_FIRST_MENU_ID);
      ASSERT_LE(id, MB_LAST_MENU_ID);
    }
    everSeen.insert(ids.begin(), ids.end());
    DestroyMenu(native);
    // A bar loaded for one round goes at once, so no more than its ids and those of the kept bar
    // are out together. The kept bar must last until the loop ends.
    if (bar != kept) AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);
  }
  AP_FreeMenuBar(kept, AP_FreeMenuHandle, nullptr);
  // Ids come back with their records: the same few are used again.
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
  // The bound tells reuse from growth: taking even one new id a round would give 2500 different
  // ids by the end.
  EXPECT_LT(everSeen.size(), 100u);
}

// An empty id pool must fail the whole build with a message, leave the bar usable and keep none of
// the ids.
TEST(MenuIds, NoIdLeftFailsTheBuild) {
  // The loop drains the pool and ends on 0, the answer when no id is left. The ids are kept in the
  // list because each has to be released by hand further down.
  std::vector<int> taken;
  while (int id = AP_NextMenuItemId()) taken.push_back(id);
  // The count equals the last id, so numbering has to start at 1. An id still held by an earlier
  // test in the same process would make this check fail.
  EXPECT_EQ(taken.size(), static_cast<size_t>(MB_LAST_MENU_ID));
  MenuBar* bar = PLG_LoadMenuBar(PLG_MENUBAR_RUNTIME, nullptr);
  ASSERT_NE(bar, nullptr);
  // The capture has to start before the build, since the reason for the failure goes to stderr and
  // the return value is just null.
  testing::internal::CaptureStderr();
  EXPECT_EQ(AP_BuildNativeMenuBar(bar, nullptr), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No menu id left"), std::string::npos);
  for (int id : taken) AP_ReleaseMenuItemId(id);
  // Only the drained ids were released by hand, so a count of 0 also shows that the failed build
  // kept none for itself.
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
  // The same bar object is built again after its failure, which shows that the failed attempt did
  // not spoil it.
  HMENU native = AP_BuildNativeMenuBar(bar, nullptr);
  EXPECT_NE(native, nullptr);
  DestroyMenu(native);
  AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
}

TEST(MenuIds, APopupKeepsOneHundredItemsWithIdsOfTheirOwn) {
  std::string text = "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"I1\" END END\n";
  std::string popup = "POPUP_MENU";
  // One hundred and fifty items are fifty more than a pop-up takes, and each command carries its
  // own number so that an id can be traced back to its item.
  for (int i = 1; i <= 150; ++i) {
    std::string n = std::to_string(i);
    text += "MENU_ITEM \"I" + n + "\" LABEL \"item " + n + "\" EXECUTE \"echo " + n + "\" END\n";
    popup += " \"I" + n + "\"";
  }
  MenuBar* bar = Parse(text + popup + " END\n");
  ASSERT_NE(bar, nullptr);
  for (int build = 0; build < 3; ++build) {
    HMENU menu = CreatePopupMenu();
    // Numbering has to start over before each build. That is why all three rounds expect the same
    // first and last id although the same items are built again.
    AP_ResetPopupItemIds();
    int leftOut = 0;
    // A full pop-up is not a failure: the build still answers 1 and reports the rest through the
    // last argument, here 150 - 100 = 50. The menu bar build, by contrast, fails when ids run out.
    ASSERT_EQ(AP_BuildNativeEntries(bar->popup, bar->popupCount, menu, MB_IDS_POPUP, nullptr,
                                    &leftOut),
              1);
    EXPECT_EQ(leftOut, 50);
    EXPECT_EQ(GetMenuItemCount(menu), 100);
    std::vector<int> ids;
    CollectIds(bar->popup, bar->popupCount, &ids);
    // The fifty items left out have no id and CollectIds passes over them, so 100 is the number of
    // items really in the menu.
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 100u);
    EXPECT_EQ(ids.front(), MB_FIRST_POPUP_ID);
    EXPECT_EQ(ids.back(), MB_LAST_POPUP_ID);
    // Ids follow the order of the entries, so the last pop-up id has to lead to the hundredth item
    // and its "echo 100".
    MenuNode* hundredth = AP_FindEntryItemById(bar->popup, bar->popupCount, MB_LAST_POPUP_ID);
    ASSERT_NE(hundredth, nullptr);
    EXPECT_STREQ(hundredth->execute, "echo 100");
    // The fixed id of the Help entry must not be found among the pop-up's items, or a Help choice
    // would run an item's command.
    EXPECT_EQ(AP_FindEntryItemById(bar->popup, bar->popupCount, MB_HELP_TOPICS_ID), nullptr);
    DestroyMenu(menu);
  }
  AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
}

TEST(NativeMenus, SeparatorsIdsCheckMarksAndTheFrameMenu) {
  MenuBar* bar = Parse(
      "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"&Menu\" SUB_ITEMS \"A\" SEPARATOR \"B\" END "
      "END\nMENU_ITEM \"A\" LABEL \"&A\" EXECUTE \"a\" END\n"
      "MENU_ITEM \"B\" LABEL \"&B\" EXECUTE \"b\" END\n");
  ASSERT_NE(bar, nullptr);
  MenuNode* a = AP_FindMenuItem(bar, "A");
  EXPECT_EQ(AP_GetMenuItemId(a), 0);  // never put into a native menu
  HMENU native = AP_BuildNativeMenuBar(bar, nullptr);
  ASSERT_NE(native, nullptr);
  // Pull-downs are reached by position, as "M" is the first and only menu of this bar.
  HMENU pull = GetSubMenu(native, 0);
  ASSERT_EQ(GetMenuItemCount(pull), 3);
  EXPECT_EQ(GetMenuState(pull, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  int idA = static_cast<int>(GetMenuItemID(pull, 0));
  EXPECT_EQ(idA, AP_GetMenuItemId(a));
  // The separator at position 1 takes a place in the menu but no id, so B at position 2 has the id
  // right after A's.
  EXPECT_EQ(static_cast<int>(GetMenuItemID(pull, 2)), idA + 1);
  // The search starts from the menu's node and has to arrive at the very node that the search by
  // name finds.
  EXPECT_EQ(AP_FindMenuItemById(bar->menus[0].node, idA + 1), AP_FindMenuItem(bar, "B"));

  MenuEntry* menuEntry = &bar->menus[0];
  // Checking and greying take the entry and not the node, because the entry stands for one place
  // in one native menu.
  MenuEntry* itemEntry = &bar->menus[0].node->entries[0];
  AP_NativeCheckMenuItem(itemEntry, 1);
  EXPECT_EQ(GetMenuState(pull, static_cast<UINT>(idA), MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  AP_NativeCheckMenuItem(menuEntry, 1);  // a menu has no check mark
  EXPECT_EQ(GetMenuState(native, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  WUI_EnableMenuItem(menuEntry, 0);
  // Unlike a check mark, greying does work on a pull-down. Its state is read by position, whereas
  // items are read by command id.
  EXPECT_EQ(GetMenuState(native, 0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
  WUI_EnableMenuItem(itemEntry, 0);
  EXPECT_EQ(GetMenuState(pull, static_cast<UINT>(idA), MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  DestroyMenu(native);
  AP_FreeMenuBar(bar, AP_FreeMenuHandle, nullptr);

  // The run-time bar's File and Window pull-downs stay out of a frame menu.
  MenuBar* frameBar = nullptr;
  // The frame menu comes with a bar of its own, handed back through the second argument. The
  // caller has to destroy the native menu and free the bar separately.
  HMENU frame = AP_BuildFrameMenu(nullptr, &frameBar, PLG_MENUBAR_RUNTIME);
  ASSERT_NE(frame, nullptr);
  std::vector<std::string> labels;
  for (int i = 0; i < GetMenuItemCount(frame); ++i) {
    char text[64] = "";
    GetMenuStringA(frame, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    labels.push_back(text);
  }
  // The two entries without text sit at positions 2 and 3, which puts Help at position 4, where
  // the next line looks for it.
  EXPECT_EQ(labels, (std::vector<std::string>{"&View", "&Options", "", "", "&Help"}));
  HMENU help = GetSubMenu(frame, 4);
  // The Help entries have fixed ids, unlike bar items, whose ids come from the pool.
  EXPECT_EQ(GetMenuItemID(help, 0), static_cast<UINT>(MB_HELP_TOPICS_ID));
  EXPECT_EQ(GetMenuItemID(help, 2), static_cast<UINT>(MB_ABOUT_ID));
  DestroyMenu(frame);
  AP_FreeMenuBar(frameBar, AP_FreeMenuHandle, nullptr);
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
}

// Each built-in text parses cleanly and carries the items it should.
TEST(BuiltInMenuBars, TextsParseAndHoldTheirItems) {
  struct Expect {
    int kind, host;
    // This is the whole first line of the text without its line end. The menus below are listed in
    // full, but popupStart names just the first entries of the pop-up.
    const char* first;
    std::vector<std::string> menus, popupStart;
    int toolBar;
  };
  // The first and third rows ask for the same kind and differ in the host alone: host 3 gets one
  // menu and no tool bar, host 1 gets five menus and 23 tool-bar entries.
  const std::vector<Expect> expects = {
      {PLG_MENUBAR_REDLINE, 3, "# Example -- default Pictora menu bar for Browsers",
       {"Redline-pulldown_menu"}, {"View-Refresh_item", "SEPARATOR", "View-Fit_item"}, 0},
      {PLG_MENUBAR_RUNTIME, 3, "# Example -- default Pictora menu bar for Runtime",
       {"File-pulldown_menu", "View-pulldown_menu", "Options-pulldown_menu",
        "Window-pulldown_menu"},
       {"View-Refresh_item", "View-Fit_item", "View-FitPage_item"}, 12},
      {PLG_MENUBAR_REDLINE, 1, "# Example -- default Pictora menu bar for Runtime",
       {"File-pulldown_menu", "Redline-pulldown_menu", "View-pulldown_menu",
        "Options-pulldown_menu", "Window-pulldown_menu"},
       {"View-Refresh_item", "View-Fit_item", "View-FitPage_item"}, 23},
  };
  for (const Expect& e : expects) {
    // Each call returns a block that the caller has to free.
    char* text = PLG_BuiltInMenuText(e.kind, e.host);
    ASSERT_NE(text, nullptr);
    // Searching backwards from position 0 can match at the start only, so this is a test for a
    // prefix. The added line end makes the whole first line count.
    EXPECT_EQ(std::string(text).rfind(std::string(e.first) + "\n", 0), 0u);
    MenuBar* bar = AP_ParseMenuBarFromString(text, std::strlen(text), nullptr);
    // The text is freed before the bar is looked at, so the bar must not point into it.
    std::free(text);
    ASSERT_NE(bar, nullptr) << AP_GetMenuBarErrorList()[0];
    ASSERT_EQ(bar->menuCount, static_cast<int>(e.menus.size()));
    for (size_t i = 0; i < e.menus.size(); ++i) EXPECT_STREQ(bar->menus[i].node->name, e.menus[i].c_str());
    for (size_t i = 0; i < e.popupStart.size(); ++i)
      EXPECT_STREQ(bar->popup[i].node->name, e.popupStart[i].c_str());
    EXPECT_EQ(bar->toolBarCount, e.toolBar);
    // These bars were never built natively, so no function for freeing menu handles is passed.
    AP_FreeMenuBar(bar);
  }
  // An unknown kind gives null and not some default text.
  EXPECT_EQ(PLG_BuiltInMenuText(4, 3), nullptr);

  // Rows of the item table in the plug-in text.
  char* text = PLG_BuiltInMenuText(PLG_MENUBAR_REDLINE, 3);
  MenuBar* bar = AP_ParseMenuBarFromString(text, std::strlen(text), nullptr);
  std::free(text);
  ASSERT_NE(bar, nullptr);
  struct Row {
    const char* name;
    const char* label;
    const char* command;
    // Says whether the item has a condition at all; which one it is goes unchecked.
    bool conditioned;
  };
  // Separators count as entries, so the number of items that can be chosen is lower than 19.
  ASSERT_EQ(bar->popupCount, 19);
  std::vector<Row> rows = {{"View-Refresh_item", "&Refresh", "displaywindow", false},
                           {"View-Fit_item", "&Fit All", "zoom -fit", true},
                           {"View-ZoomIn_item", "Zoom &In", "zoom -in", true},
                           {"View-ZoomOut_item", "Zoom &Out", "zoom -out", true},
                           {"Print_item", "&Print", "print -dialog", true},
                           {"Save_item", "&Save...", "savesinglecgm -menu", true},
                           {"About_item", "&About", "about", false}};
  for (const Row& r : rows) {
    // The item is looked up among the pop-up's own entries, so a row fails if its item exists
    // elsewhere in the bar but is missing from the pop-up. The first match ends the loop.
    MenuNode* item = nullptr;
    for (int i = 0; i < bar->popupCount && item == nullptr; ++i)
      if (!bar->popup[i].node->isMenu && std::strcmp(bar->popup[i].node->name, r.name) == 0)
        item = bar->popup[i].node;
    ASSERT_NE(item, nullptr) << r.name;
    EXPECT_STREQ(item->label, r.label);
    EXPECT_STREQ(item->execute, r.command);
    EXPECT_EQ(item->condition != nullptr, r.conditioned) << r.name;
  }
  MenuNode* del = AP_FindMenuItem(bar, "Redline-Delete_item");
  ASSERT_NE(del, nullptr);
  EXPECT_STREQ(del->statusHelp, "Delete redline objects");
  AP_FreeMenuBar(bar);
}

// ---- windows -----------------------------------------------------------------

class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time apart, and the removal clears what
    // an earlier run with the same id left behind.
    dir_ = fs::path(testing::TempDir()) / ("menus" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    // The variable has to be set before the resource folders are dropped, so that the next lookup
    // goes by the new value. TearDown repeats the pair in the same order after unsetting it.
    setenv("PICTORA_RUNTIME", (dir_ / "runtime").c_str(), 1);
    AP_FreeResourceDirs();
    WinClearAnswers();
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    data_ = AP_GetWindowData(window_);
    // The bar goes straight into the window's record without AP_LoadWindowMenuBar. The resource
    // folder is still empty here, so it is the built-in bar for plug-ins.
    data_->MenuBar = PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr);
    ASSERT_NE(data_->MenuBar, nullptr);
  }
  void TearDown() override {
    // The script calls were given as a pointer to a local of the test body, which has ended by
    // now, so they are detached before closing the windows can run a condition.
    AP_SetExecutorScriptCalls(nullptr);
    AP_SetTrustedSources(nullptr);
    delete host_;
    guitest::Exit();
    unsetenv("PICTORA_RUNTIME");
    AP_FreeResourceDirs();
    fs::remove_all(dir_);
  }

  // Each new sheet becomes the target, so after several calls the last one added is the active
  // sheet.
  OB_Sheet* AddSheet(OB_Window* window) {
    OB_SheetProperties props{};
    // The cast is there because the property is a plain char pointer while the name is a literal.
    // The remaining properties start at zero.
    props.name = const_cast<char*>("base");
    props.scale = 1.0f;
    OB_Sheet* sheet = nullptr;
    EXPECT_EQ(OB_AddSheet(window, nullptr, &props, &sheet), 0);
    OB_SetTargetSheet(sheet);
    return sheet;
  }

  // The pop-up at the pointer, dismissed; its menu stays in the host record.
  HMENU ShowPopup() {
    // The answer has to be queued before the pop-up is shown, since the call takes its choice from
    // the queue; 0 stands for no choice.
    WinQueueMenuChoice(0);
    if (!WUI_ShowPopupMenu(host_->child, 5, 5)) return nullptr;
    // The menu belongs to the host record, so tests must not destroy it. They ask for the handle
    // again after each showing and do not keep the old one.
    return data_->HostWindow->popupMenu;
  }

  void WriteFile(const fs::path& path, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // return. An existing file is overwritten, which the tests use to change a file in place.
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
  // Owned by the fixture and deleted in TearDown, before guitest::Exit.
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  // Fetched once in SetUp, so it must not be used after a test has destroyed the window. Its
  // MenuBar member changes with each load and is read afresh.
  AP_WindowData* data_ = nullptr;
};

bool Grayed(HMENU menu, int id) {
  // By the Win32 rules an id that is not in the menu answers -1, which has all bits set and would
  // read as greyed. Check that the item is there before relying on a true answer.
  return (GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
}

TEST_F(MenuWindow, PopupItemsFollowTheirConditionsAndLeadToTheirCommands) {
  HMENU popup = ShowPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemCount(popup), 19);
  char label[32] = "";
  GetMenuStringA(popup, 0, label, sizeof label, MF_BYPOSITION);
  EXPECT_STREQ(label, "&Refresh");
  // Pop-up ids start at 31900 and separators take none: Refresh gets 31900 and Fit 31901, although
  // a separator stands between them.
  EXPECT_FALSE(Grayed(popup, 31900));  // Refresh: no condition
  EXPECT_TRUE(Grayed(popup, 31901));   // Fit: no sheet yet
  MenuNode* line = AP_FindEntryItemById(data_->MenuBar->popup, data_->MenuBar->popupCount, 31910);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->name, "Redline-Line_item");
  EXPECT_TRUE(Grayed(popup, 31910));  // redlining is off

  AddSheet(window_);
  // Conditions are weighed when the pop-up is shown, so a change in the window is seen only after
  // showing it again.
  popup = ShowPopup();
  EXPECT_FALSE(Grayed(popup, 31901));
  data_->RedlineEditable = 1;
  popup = ShowPopup();
  EXPECT_FALSE(Grayed(popup, 31910));

  // Despite its name the function also resolves pop-up ids. The command comes back as a copy that
  // the caller frees.
  char* command = WUI_GetToolBarCommand(host_->child, 31903);
  ASSERT_NE(command, nullptr);
  EXPECT_STREQ(command, "zoom -in");
  std::free(command);
  // An id of no item, 0 and the Help id all give null, so the caller can tell that there is no
  // command to run.
  EXPECT_EQ(WUI_GetToolBarCommand(host_->child, 30999), nullptr);
  EXPECT_EQ(WUI_GetToolBarCommand(host_->child, 0), nullptr);
  EXPECT_EQ(WUI_GetToolBarCommand(host_->child, MB_HELP_TOPICS_ID), nullptr);

  data_->PopupEnabled = 0;
  EXPECT_EQ(ShowPopup(), nullptr);
}

// A window's menu bar through the window system: native bar, Help
// pull-down, tool-bar description, states, and every id given back.
TEST_F(MenuWindow, AWindowsMenuBarIsBuiltRefreshedAndGivenBack) {
  // The bar from SetUp has to go first, so that the ids counted at the end are those of the bar
  // loaded here.
  AP_FreeWindowMenuBar(window_);
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
  ASSERT_EQ(AP_LoadWindowMenuBar(window_, nullptr), 1);  // run-time kind: File, View...
  MenuBar* bar = data_->MenuBar;
  ASSERT_NE(bar, nullptr);
  WUI_HostWindow* host = data_->HostWindow;
  ASSERT_NE(host->menu, nullptr);
  EXPECT_EQ(host->menu, AP_GetWindowMenuHandle(window_));
  EXPECT_EQ(GetMenuItemCount(host->menu), bar->menuCount + 1);  // and Help
  auto* tools = static_cast<WUI_ToolBarRecord*>(host->toolBarRecord);
  ASSERT_NE(tools, nullptr);
  // Two buttons are added to those of the bar, and the very last is Help. The built-in run-time
  // bar has 12 tool-bar entries, so 14 are expected.
  ASSERT_EQ(tools->count, bar->toolBarCount + 2);
  // A button shares the id of its menu item, so both lead to the same command. Its text is that
  // command and not the item's label.
  EXPECT_EQ(tools->ids[0], AP_GetMenuItemId(AP_FindMenuItem(bar, "File-Open_item")));
  EXPECT_STREQ(tools->texts[0], "openfile -dialog");
  EXPECT_EQ(tools->ids[tools->count - 1], MB_HELP_TOPICS_ID);
  EXPECT_EQ(tools->states[tools->count - 1], 22);
  // The button is given by item name, but what the host record keeps is the item's command id.
  EXPECT_EQ(WUI_SetToolBarState(window_, "View-Fit_item"), 1);
  EXPECT_EQ(host->toolBarState, AP_GetMenuItemId(AP_FindMenuItem(bar, "View-Fit_item")));

  // Refit is greyed without a sheet and enabled with one.
  HMENU view = GetSubMenu(host->menu, 1);
  int fit = AP_GetMenuItemId(AP_FindMenuItem(bar, "View-Fit_item"));
  // Native states do not follow the window by themselves here: each change below is followed by
  // AP_UpdateMenus before a state is read.
  AP_UpdateMenus(window_);
  EXPECT_TRUE(Grayed(view, fit));
  AddSheet(window_);
  AP_UpdateMenus(window_);
  EXPECT_FALSE(Grayed(view, fit));
  // File menu is off in plug-in windows: its pull-down is greyed.
  data_->FileMenuOn = 0;
  AP_UpdateMenus(window_);
  EXPECT_EQ(GetMenuState(host->menu, 0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);

  // Freeing through the window clears the bar pointer, the ids and the host's Help menu together.
  // A pointer left behind would refer to a destroyed menu.
  EXPECT_EQ(AP_FreeWindowMenuBar(window_), 1);
  EXPECT_EQ(data_->MenuBar, nullptr);
  EXPECT_EQ(AP_MenuItemIdsInUse(), 0);
  EXPECT_EQ(host->helpMenu, nullptr);
}

TEST_F(MenuWindow, ConditionsReadTheWindowAndItsSheets) {
  // An unknown name fails the expectation inside and also answers false, so a misspelt name cannot
  // slip through an EXPECT_FALSE.
  auto holds = [&](const char* name, OB_Window* w) {
    MenuTest test = MB_FindConditionTest(name);
    EXPECT_NE(test, nullptr) << name;
    return test != nullptr && test(w) != 0;
  };
  EXPECT_FALSE(holds("SHEET_IS_LOADED", window_));
  EXPECT_FALSE(holds("ACTIVE_SHEET_IS_SET", window_));
  EXPECT_FALSE(holds("ACTIVE_SHEET_IS_BASE", window_));
  EXPECT_FALSE(holds("ACTIVE_SHEET_IS_REDLINE", window_));
  EXPECT_FALSE(holds("MODE_IS_AUTHOR", window_));  // a plug-in window
  EXPECT_TRUE(holds("MODE_IS_TEST", window_));
  EXPECT_FALSE(holds("MULTIPLE_WINDOWS_OPEN", window_));

  OB_Sheet* sheet = AddSheet(window_);
  EXPECT_TRUE(holds("SHEET_IS_LOADED", window_));
  EXPECT_TRUE(holds("ONE_SHEET_LOADED", window_));
  EXPECT_TRUE(holds("ACTIVE_SHEET_IS_SET", window_));
  EXPECT_TRUE(holds("ACTIVE_SHEET_IS_BASE", window_));
  // A loaded sheet without objects has no geometry; the answer turns once the two polylines are
  // added.
  EXPECT_FALSE(holds("ACTIVE_SHEET_HAS_GEOMETRY", window_));

  OB_GroupProperties gp{};
  gp.name = const_cast<char*>("pumps");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &gp, &group), 0);
  OB_Object* grouped = obtest::Append(sheet, OB_KIND_POLYLINE, 1, 2);
  OB_Object* loose = obtest::Append(sheet, OB_KIND_POLYLINE, 3, 4);
  // Just one of the two polylines joins the group. The other lets the checks below tell a selected
  // object from a selected group.
  OB_SetObjectGroup(grouped, group);
  EXPECT_TRUE(holds("ACTIVE_SHEET_HAS_GEOMETRY", window_));
  OB_SelectObject(loose);
  EXPECT_FALSE(holds("ONE_GROUP_SELECTED", window_));  // selected, but in no group
  EXPECT_FALSE(holds("GROUPS_SELECTED", window_));
  EXPECT_TRUE(holds("OBJECTS_SELECTED", window_));
  // Selecting adds to the selection, so both objects are selected now. A group is selected, but
  // ONE_GROUP_SELECTED stays false as long as the loose object is selected too.
  OB_SelectObject(grouped);
  EXPECT_TRUE(holds("GROUPS_SELECTED", window_));
  EXPECT_FALSE(holds("ONE_GROUP_SELECTED", window_));
  OB_UnselectObject(loose);
  EXPECT_TRUE(holds("ONE_GROUP_SELECTED", window_));
  EXPECT_TRUE(holds("ONE_OBJECT_SELECTED", window_));

  guitest::HostWindows second(100, 100);
  OB_Window* other = guitest::CreateHosted(second.child);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(holds("MULTIPLE_WINDOWS_OPEN", window_));
  // The second window is destroyed here, while its host is still alive; the host itself goes at
  // the end of the scope.
  AP_DestroyWindowData(other);
}

// A modified redline sheet anywhere among the window's sheets, while
// redlining is enabled.
TEST_F(MenuWindow, RedliningExistsOnlyForAModifiedRedlineSheet) {
  MenuTest exists = MB_FindConditionTest("REDLINING_EXISTS");
  ASSERT_NE(exists, nullptr);
  OB_Sheet* base = AddSheet(window_);
  // The redline sheet is added second of three, so it is neither the first nor the active one. A
  // test that looked at the active sheet alone would miss it.
  OB_Sheet* redline = AddSheet(window_);
  AddSheet(window_);
  redline->properties.type = 2;
  OB_SetSheetModified(base, 1);
  AP_WindowData* data = AP_GetWindowData(window_);
  ASSERT_NE(data, nullptr);
  // With redlining on, the 0 expected next can come from the sheets alone.
  data->WindowMode = 3;
  EXPECT_EQ(exists(window_), 0);  // only the base sheet is modified
  OB_SetSheetModified(redline, 1);
  EXPECT_NE(exists(window_), 0);
  data->WindowMode = 0;  // redlining not enabled
  EXPECT_EQ(exists(window_), 0);
}

// User conditions: a refused run counts as true, so an OR takes it.
int g_answer = 0;
// Stands for a script engine that is already running, in which case a new run is refused.
int Busy() {
  return 1;
}
int Catalogued(const char* text) {
  // The 23 characters are the length of the prefix, so the routine names for all numbered user
  // conditions match, whatever number follows.
  return std::strncmp(text, "MB_UserDefinedCondition", 23) == 0;
}
int Idle() {
  return 0;
}
// When set, it takes the place of g_answer. Tests store functions here that refer to their own
// locals, so it has to be emptied before such a test returns.
std::function<int()> g_routine;
int RunRoutine(BshContext*, const char*) {
  return g_routine ? g_routine() : g_answer;
}

AP_ExecutorScriptCalls Calls(int (*busy)(void)) {
  // The members are filled by position, so their order has to follow the declaration of the
  // struct. Only the busy answer varies between tests.
  AP_ExecutorScriptCalls calls{busy,
                               [](const char*) { return 0; },
                               Catalogued,
                               [](const char*, const char**) { return 0; },
                               RunRoutine,
                               []() -> void* { return nullptr; },
                               [](void*) {}};
  return calls;
}

TEST_F(MenuWindow, UserConditionsRunTheirRoutineAndRefusedRunsCountAsTrue) {
  MenuBar* bar = Parse(
      "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
      "MENU_ITEM \"A\" LABEL \"a\" CONDITION USER_DEFINED_CONDITION1 OR SHEET_IS_LOADED "
      "EXECUTE \"x\" END\n");
  ASSERT_NE(bar, nullptr);
  // The condition belongs to the bar, so the bar is freed after the last evaluation. No sheet is
  // loaded in this test, which leaves the outcome of the OR to the user condition.
  const MenuCondition* c = bar->menus[0].node->entries[0].node->condition;
  AP_ExecutorScriptCalls calls = Calls(Idle);
  AP_SetExecutorScriptCalls(&calls);
  g_answer = 0;
  EXPECT_EQ(MB_EvaluateCondition(c, window_), 0);
  g_answer = 1;
  EXPECT_NE(MB_EvaluateCondition(c, window_), 0);
  calls = Calls(Busy);
  AP_SetExecutorScriptCalls(&calls);
  // The routine would answer 0 if it ran, so the true result below can come only from the refusal.
  g_answer = 0;
  EXPECT_NE(MB_EvaluateCondition(c, window_), 0);  // refused: true
  AP_SetExecutorScriptCalls(nullptr);
  EXPECT_EQ(MB_EvaluateCondition(c, window_), 0);  // no routine: the word fails
  // No condition evaluates to 0, yet items without one, such as Refresh, are not greyed. Code that
  // sets states therefore has to test for null before it evaluates.
  EXPECT_EQ(MB_EvaluateCondition(nullptr, window_), 0);
  AP_FreeMenuBar(bar);
}

// A condition whose routine replaces the window's bar or closes the window
// while the pop-up's states are being set.
TEST_F(MenuWindow, ConditionsThatReplaceTheBarOrCloseTheWindowStopTheWalk) {
  WriteFile(dir_ / "runtime" / "user.men",
            "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
            "MENU_ITEM \"A\" LABEL \"a\" CONDITION USER_DEFINED_CONDITION1 EXECUTE \"x\" END\n"
            "MENU_ITEM \"B\" LABEL \"b\" CONDITION USER_DEFINED_CONDITION1 EXECUTE \"y\" END\n"
            "POPUP_MENU \"A\" \"B\" \"A\" END\n");
  ASSERT_EQ(AP_OpenMenuBarLibrary(window_, "user.men"), 1);
  // The pop-up names A twice, and each mention is an entry of its own: three entries from two
  // items.
  ASSERT_EQ(data_->MenuBar->popupCount, 3);
  AP_ExecutorScriptCalls calls = Calls(Idle);
  AP_SetExecutorScriptCalls(&calls);

  // A script run keeps menu refreshes for later, as the script engine does.
  int runs = 0;
  g_routine = [&] {
    ++runs;
    AP_SetScriptCapture(1);
    // The bar is freed in the middle of the walk over its entries, so the walk may not touch an
    // entry again before it has checked that its bar is still the window's.
    AP_FreeWindowMenuBar(window_);
    AP_LoadWindowMenuBar(window_, (dir_ / "runtime" / "user.men").c_str());
    AP_SetScriptCapture(0);
    return 1;
  };
  EXPECT_EQ(ShowPopup(), nullptr);  // the bar shown is gone: no pop-up
  // The count is exact: replacing the bar on each run must not start the walk over without end.
  EXPECT_EQ(runs, 3);
  ASSERT_NE(data_->MenuBar, nullptr);

  runs = 0;
  g_routine = [&] {
    ++runs;
    // From here on window_ and data_ refer to a window that is gone. What follows uses the host
    // and asks AP_GetWindowData again.
    AP_DestroyWindowData(window_);
    return 1;
  };
  WinQueueMenuChoice(0);
  // The call is made directly, since the last step of ShowPopup reads data_, which is no longer
  // valid after the routine has run.
  EXPECT_EQ(WUI_ShowPopupMenu(host_->child, 5, 5), 0);
  EXPECT_EQ(runs, 1);  // the walk stopped with its window
  EXPECT_EQ(AP_GetWindowData(window_), nullptr);
  // The function refers to the local counter and has to go before the test returns. Otherwise
  // RunRoutine would also prefer it to g_answer in later tests.
  g_routine = nullptr;
}

TEST_F(MenuWindow, MenuBarFilesComeOnlyFromTrustedPlaces) {
  const std::string good =
      "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"m\" SUB_ITEMS \"A\" END END\n"
      "MENU_ITEM \"A\" LABEL \"a\" EXECUTE \"echo loaded\" END\nPOPUP_MENU \"A\" END\n";
  WriteFile(dir_ / "runtime" / "good.men", good);
  WriteFile(dir_ / "runtime" / "broken.men", "MENU_BAR \"M\" END\nMENU_ITEM \"M\"\n");
  WriteFile(dir_ / "elsewhere.men", good);
  // A file in the current directory only.
  fs::path cwdFile = fs::current_path() / "cwdonly.men";
  // It shows that a plain file name is looked up in the resource folders and not in the current
  // directory. The file lies outside dir_, so TearDown does not remove it and the test has to.
  WriteFile(cwdFile, good);

  // Each refusal names the file and says why: an untrusted place is told
  // apart from a file that is not there.
  auto refused = [&](const std::string& name, const std::string& why) {
    // A refusal must leave the old bar in place, so the pointer is compared after the call.
    // Clearing the dialogs makes sure that the box found below comes from this call.
    MenuBar* before = data_->MenuBar;
    WinClearAnswers();
    int result = AP_OpenMenuBarLibrary(window_, name.c_str());
    WinShownDialog shown{};
    // The message repeats the name just as it was given, not a resolved path, and the whole text
    // has to match.
    const std::string text = "Unable to read menubar file. '" + name + "' " + why;
    bool boxed = WinLastDialog(&shown) && shown.text == text &&
                 std::strcmp(shown.caption, "Menubar Error") == 0;
    return result == 0 && boxed && data_->MenuBar == before;
  };
  const std::string notPlain = "is neither a file name of the resource folders nor an absolute path.";
  const std::string nowhere = "is in none of the resource folders.";
  EXPECT_TRUE(refused("../good.men", notPlain));
  // A folder part is enough for a refusal, even though a good.men does lie in the runtime folder.
  EXPECT_TRUE(refused("runtime/good.men", notPlain));
  EXPECT_TRUE(refused("cwdonly.men", nowhere));
  EXPECT_TRUE(refused((dir_ / "elsewhere.men").string(),
                      "is not in a trusted folder: add the folder to TrustedSources in the registry file."));
  // Nothing lies at this path, and the reason differs from that for elsewhere.men, which exists
  // but stands in no trusted folder.
  EXPECT_TRUE(refused((dir_ / "missing.men").string(), "does not exist."));
  EXPECT_TRUE(refused("http://127.0.0.1:1/good.men",
                      "is not on the trusted list: add its address to TrustedSources in the registry file."));
  EXPECT_TRUE(refused("nonexistent.men", nowhere));
  fs::remove(cwdFile);

  // A file that does not parse keeps the bar, shows its errors and answers 0.
  MenuBar* before = data_->MenuBar;
  WinClearAnswers();
  EXPECT_EQ(AP_OpenMenuBarLibrary(window_, "broken.men"), 0);
  EXPECT_EQ(data_->MenuBar, before);
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.caption, "Pictora: Parse Menubar Configuration Errors");
  EXPECT_NE(std::string(shown.text).find("Syntax error"), std::string::npos);

  // Documents' restricted texts cannot load menu bars.
  EXPECT_EQ(AP_ExecuteCommandWithTrust(AP_GetCommandContext(), BSH_TRUST_RESTRICTED,
                                       "openlibrary -menu good.men"),
            0);
  EXPECT_EQ(data_->MenuBar, before);
  // The same file loads when asked for directly, so the refusal just before was due to the
  // restricted trust level and not to the file.
  EXPECT_EQ(AP_OpenMenuBarLibrary(window_, "good.men"), 1);
  ASSERT_NE(data_->MenuBar, nullptr);
  // One entry proves that good.men was read, as the built-in pop-up has 19.
  EXPECT_EQ(data_->MenuBar->popupCount, 1);
  // Entries are separated by semicolons, and folders and addresses may be mixed. The next line
  // loads the very file that was refused above.
  AP_SetTrustedSources((dir_.string() + ";http://127.0.0.1:1/menus/").c_str());
  EXPECT_EQ(AP_OpenMenuBarLibrary(window_, (dir_ / "elsewhere.men").c_str()), 1);
  // A link in a trusted folder to a file outside it is not trusted.
  fs::path outside = fs::path(testing::TempDir()) / ("outside" + std::to_string(getpid()) + ".men");
  WriteFile(outside, good);
  // What counts is where the link leads: the link itself stands in a folder that is trusted by
  // now, but its target does not.
  fs::create_symlink(outside, dir_ / "link.men");
  EXPECT_TRUE(refused((dir_ / "link.men").string(),
                      "is not in a trusted folder: add the folder to TrustedSources in the registry file."));
  fs::remove(outside);
  // Escapes are decoded and dot segments resolved before the comparison;
  // paths compare with their case.
  const struct {
    const char* url;
    // The expected answer. "%61" decodes to "a" and stays inside the folder, "%2E%2e" decodes to
    // ".." and leaves it, and "%252e" is refused, being still an escape after one decoding. Host
    // and port must match whole, so port 12 does not pass for port 1, and "menusx" not for
    // "menus".
    int trusted;
  } urls[] = {
      {"http://127.0.0.1:1/menus/a.men", 1},
      {"HTTP://127.0.0.1:1/menus/a.men", 1},
      {"http://127.0.0.1:1/menus/sub/../a.men", 1},
      {"http://127.0.0.1:1/menus/./a.men", 1},
      {"http://127.0.0.1:1/menus/%61.men", 1},
      {"http://127.0.0.1:1/menus/../a.men", 0},
      {"http://127.0.0.1:1/menus/%2E%2e/a.men", 0},
      {"http://127.0.0.1:1/menus/.%2e/a.men", 0},
      {"http://127.0.0.1:1/menus/..%2fa.men", 0},
      {"http://127.0.0.1:1/menus/..%5ca.men", 0},
      {"http://127.0.0.1:1/menus/..\\a.men", 0},
      {"http://127.0.0.1:1/menus/%252e%252e/a.men", 0},
      {"http://127.0.0.1:1/menus/%2", 0},
      {"http://127.0.0.1:1/menus/..", 0},
      {"http://127.0.0.1:1/MENUS/a.men", 0},
      {"http://127.0.0.1:1/menusx/a.men", 0},
      {"http://127.0.0.1:12/menus/a.men", 0},
      {"http://127.0.0.1:1@evil.example/menus/a.men", 0},
  };
  for (const auto& u : urls) EXPECT_EQ(AP_IsTrustedUrl(u.url), u.trusted) << u.url;
}

// The choice of file: fixed names in the resource folder, the obsolete
// name, an empty file, a broken one.
TEST_F(MenuWindow, TheKindsFilesAreFoundInTheResourceFolder) {
  // The label "custom" occurs in no built-in bar tested here, so it shows that a file was used.
  const std::string custom =
      "MENU_BAR \"M\" END\nMENU_ITEM \"M\" LABEL \"custom\" SUB_ITEMS \"A\" END END\n"
      "MENU_ITEM \"A\" LABEL \"a\" EXECUTE \"x\" END\n";
  auto label = [](MenuBar* bar) {
    // The label is copied into a string before the bar is freed. A null bar gives an empty string,
    // so "no bar" shows up as a label that does not match.
    std::string l = bar && bar->menuCount > 0 && bar->menus[0].node->label ? bar->menus[0].node->label : "";
    AP_FreeMenuBar(bar);
    return l;
  };
  // Plug-in host: no browser.men, a runtredl.men, no warning.
  WriteFile(dir_ / "runtime" / "runtredl.men", custom);
  // Cleared first, so that finding no dialog afterwards really means that this load showed no
  // warning.
  WinClearAnswers();
  EXPECT_EQ(label(PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr)), "custom");
  WinShownDialog shown{};
  EXPECT_FALSE(WinLastDialog(&shown));
  // A browser.men with a syntax error: its errors are shown, the built-in
  // bar is used and the errors are kept.
  WriteFile(dir_ / "runtime" / "browser.men", "MENU_BAR END\n");
  // runtredl.men is still there and would give "custom". A broken browser.men therefore leads to
  // the built-in bar and not to the next file name.
  EXPECT_EQ(label(PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr)), "&Redline");
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.caption, "Pictora: Parse Menubar Configuration Errors");
  int kept = 0;
  ASSERT_NE(AP_GetMenuBarErrors(&kept), nullptr);
  EXPECT_EQ(kept, 1);
  // An empty browser.men: no menu bar at all.
  WriteFile(dir_ / "runtime" / "browser.men", "");
  // An empty file is a choice of its own: it gives null, not the built-in bar that a broken file
  // gets.
  EXPECT_EQ(PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr), nullptr);
  // Run-time host with only the obsolete name: used, with the warning.
  fs::remove(dir_ / "runtime" / "browser.men");
  WriteFile(dir_ / "runtime" / "runtime_mbar", custom);
  // The host type holds for the whole process, so it is set back to 3 below before the remaining
  // checks.
  AP_SetHostType(1);
  WinClearAnswers();
  EXPECT_EQ(label(PLG_LoadMenuBar(PLG_MENUBAR_RUNTIME, nullptr)), "custom");
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.text,
               "Still using runtime_mbar which is obsolete.  The new filename is runtime.men.");
  EXPECT_EQ(PLG_LoadMenuBar(5, nullptr), nullptr);
  AP_SetHostType(3);
  // The Help menu of every bar is off while the magnifier is open.
  MenuBar* bar = PLG_LoadMenuBar(PLG_MENUBAR_RUNTIME, nullptr);
  ASSERT_NE(bar, nullptr);
  AP_SetMagnifierOpen(1);
  EXPECT_EQ(MB_EvaluateCondition(bar->helpMenu->condition, window_), 0);
  // The magnifier flag outlives the window and the bar, so it has to be cleared here for later
  // tests as well.
  AP_SetMagnifierOpen(0);
  EXPECT_EQ(MB_EvaluateCondition(bar->helpMenu->condition, window_), 1);
  AP_FreeMenuBar(bar);
}

}  // namespace

namespace {

// "setmenu": the palette requests of the author host and the redline tool
// box, as the host receives them.
std::vector<std::vector<uint32_t>> g_requests;
int g_toolboxes = 0;
int RecordRequest(WSYS_HostRequestRecord* request) {
  // The parameters are read as 32-bit words, and the record has to hold at least eight of them,
  // since word 7 is the last one used.
  const auto* words = static_cast<const uint32_t*>(request->parameters);
  // The values are copied, as the record may not outlive the call. Each row is the request code
  // followed by words 0, 5 and 7.
  g_requests.push_back({static_cast<uint32_t>(request->code), words[0], words[5], words[7]});
  return 1;
}
void RecordToolbox() {
  ++g_toolboxes;
}

TEST(SetMenu, PaletteRequestsAndTheRedlineToolbox) {
  // The whole hook table is copied and put back at the end. The test uses EXPECT and no ASSERT, so
  // a failed check cannot skip the restoring.
  WSYS_HookTable saved = *WSYS_GetHookTable();
  WSYS_GetHookTable()->HostRequest = RecordRequest;
  WSYS_GetHookTable()->ShowRedlineToolbox = RecordToolbox;
  // The words are arrays and not literals because the argument list takes pointers to writable
  // characters. Each list ends with null, which the count of 2 leaves out.
  char word0[] = "setmenu", text[] = "-text", graphics[] = "-graphics", redline[] = "-redline";
  char* textArgs[] = {word0, text, nullptr};
  char* graphicsArgs[] = {word0, graphics, nullptr};
  char* redlineArgs[] = {word0, redline, nullptr};
  const int host = AP_GetHostType();
  AP_SetHostType(3);
  // Refused for host 3, and without reaching the hook: the list checked at the end has no row for
  // this call.
  EXPECT_EQ(ZXCMD_SetMenu(nullptr, 2, textArgs), 0);  // palettes are the author host's
  AP_SetHostType(0);
  EXPECT_EQ(ZXCMD_SetMenu(nullptr, 2, textArgs), 1);
  EXPECT_EQ(ZXCMD_SetMenu(nullptr, 2, graphicsArgs), 1);
  EXPECT_EQ(ZXCMD_SetMenu(nullptr, 2, redlineArgs), 1);
  AP_SetHostType(host);
  *WSYS_GetHookTable() = saved;
  // The two rows differ in the last word alone, 16 for text and 1 for graphics. The redline call
  // adds no row, as it goes to the tool box hook instead.
  EXPECT_EQ(g_requests, (std::vector<std::vector<uint32_t>>{{7, 1, 17, 16}, {7, 1, 17, 1}}));
  EXPECT_EQ(g_toolboxes, 1);
}

}  // namespace
