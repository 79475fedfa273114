// Target windows, window closing, visibility operations and command runs
// for a window.
#include "app/ap_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_lookup.h"
#include "model/ob_window.h"

namespace {

// Log shared by the whole file: the hide, show and message box hooks append to it, and tests
// compare it as an ordered list. It is a global because the hooks are lambdas without captures,
// which can reach only static data.
std::vector<std::string> g_events;

int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}

class Target : public testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    ASSERT_EQ(OB_CreateApplication(15), 0);
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptWindowData;
    // A window counts as open exactly while it has a record, so window 0 reports closed from the
    // start and the others do once the close hook has run.
    hooks->IsWindowOpen = [](OB_Window* w) { return AP_GetWindowData(w) ? 1 : 0; };
    // As the window system does: closing frees the window's record.
    hooks->CloseWindow = [](OB_Window* w) { AP_DestroyWindowData(w); };
    hooks->HideWindow = [](OB_Window* w) { g_events.push_back("hide " + Name(w)); };
    hooks->UniconifyWindow = [](OB_Window* w) {
      g_events.push_back("show " + Name(w));
      return 1;
    };
    hooks->MessageBox = [](OB_Window*, const char* text, const char* title, int) {
      g_events.push_back(std::string(title) + ": " + text);
      return 0;
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(OB_CreateWindow(&windows_[i]), 0);
    // Window 0 is the main window, without record; 1 and 2 have records.
    for (int i = 1; i < 3; ++i) {
      ASSERT_EQ(AP_CreateWindowData(windows_[i], nullptr), 1);
      // Gives window 1 mode 3 and window 2 mode 4. SlotTable expects that 4 back from
      // AP_GetTargetWindow when window 2 is the target.
      AP_GetWindowData(windows_[i])->WindowMode = 2 + i;
    }
    // Name() indexes through this pointer, so it must be set before any hook that logs a window
    // can run. It is set anew for each test because every test has its own fixture object.
    s_windows = windows_;
    ASSERT_EQ(AP_InitApp(windows_[0], nullptr), 1);
  }
  void TearDown() override {
    // Tests may have closed some windows while their pointers stay in the array, hence the check
    // before each record is destroyed.
    for (OB_Window* w : windows_)
      if (OB_IsWindow(w)) AP_DestroyWindowData(w);
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
  }
  // Turns a window into its index in the fixture, so that expected events can be written as plain
  // text such as "hide 2".
  static std::string Name(OB_Window* w) {
    for (int i = 0; i < 3; ++i)
      if (s_windows[i] == w) return std::to_string(i);
    return "?";
  }
  OB_Window* windows_[3] = {};
  static OB_Window** s_windows;
};

OB_Window** Target::s_windows = nullptr;

TEST_F(Target, SlotTable) {
  struct Case {
    int mode;
    int set;     // result of AP_SetTargetWindow with window 2
    int result;  // of AP_GetTargetWindow
    int window;  // index, -1 null
    bool data;
  };
  // Each mode's slot first receives window 1, then window 2 in the mode
  // under test; modes 4 and 5 share a slot.
  const Case cases[] = {
      {1, 1, 4, 2, true}, {2, 1, 4, 2, true}, {3, 1, 4, 2, true},
      {4, 1, 4, 2, true}, {5, 1, 4, 2, true}, {6, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Resets every slot, so nothing set by the previous case can satisfy the checks of this one.
    AP_SetAllTargetWindows(windows_[1]);
    AP_SetTargetMode(c.mode);
    EXPECT_EQ(AP_SetTargetWindow(windows_[2]), c.set);
    OB_Window* w = windows_[0];
    // Both outputs start non-null, so the null results expected for mode 6 show that the call
    // really wrote them. The pointer value 1 is only compared, never dereferenced.
    AP_WindowData* d = reinterpret_cast<AP_WindowData*>(1);
    EXPECT_EQ(AP_GetTargetWindow(&w, &d), c.result);
    EXPECT_EQ(w, c.window < 0 ? nullptr : windows_[c.window]);
    EXPECT_EQ(d != nullptr, c.data);
    // The other slots still hold window 1.
    for (int other = 1; other <= 5; ++other) {
      // Skips the slot just changed: mode 4 skips 4 and 5, mode 2 skips only 2. Mode 6 skips
      // nothing, so all five modes must still give window 1.
      if (other == c.mode || (other >= 4 && c.mode >= 4 && c.mode <= 5)) continue;
      AP_SetTargetMode(other);
      AP_GetTargetWindow(&w, nullptr);
      EXPECT_EQ(w, windows_[1]) << "slot of mode " << other;
    }
  }
  // The main window: 1 and no record; a window without record: 0, window given.
  AP_SetTargetMode(2);
  AP_SetTargetWindow(windows_[0]);
  OB_Window* w = nullptr;
  AP_WindowData* d = nullptr;
  EXPECT_EQ(AP_GetTargetWindow(&w, &d), 1);
  EXPECT_EQ(w, windows_[0]);
  EXPECT_EQ(d, nullptr);
  // The same slot that just gave 1 gives 0 when there is nowhere to store the window.
  EXPECT_EQ(AP_GetTargetWindow(nullptr, &d), 0);
}

TEST_F(Target, ClosedWindowsLeaveEverySlot) {
  AP_SetAllTargetWindows(windows_[1]);
  AP_SetTargetMode(3);
  AP_SetTargetWindow(windows_[2]);
  // Focus and last pick name different windows, so each of the two closings has a reference of its
  // own to clear besides the target slots.
  AP_SetFocusWindow(windows_[2]);
  AP_SetLastPickWindow(windows_[1]);
  // Closed as an instance's destruction does, not by the close command.
  EXPECT_EQ(AP_CloseWindows(windows_[1], 0), 1);
  EXPECT_EQ(AP_CloseWindows(windows_[2], 0), 1);
  EXPECT_FALSE(OB_IsWindow(windows_[1]));
  EXPECT_FALSE(OB_IsWindow(windows_[2]));
  for (int mode = 1; mode <= 5; ++mode) {
    AP_SetTargetMode(mode);
    OB_Window* w = windows_[0];
    EXPECT_EQ(AP_GetTargetWindow(&w, nullptr), 0);
    EXPECT_EQ(w, nullptr);
  }
  EXPECT_EQ(AP_GetFocusWindow(), nullptr);
  EXPECT_EQ(AP_GetLastPickWindow(), nullptr);
}

TEST_F(Target, CloseAllClosesEveryWindow) {
  AP_SetAllTargetWindows(windows_[2]);
  EXPECT_EQ(AP_CloseWindows(nullptr, 1), 1);
  // Passes for a window that is gone or has merely lost its record. Window 0 never had one, so in
  // effect this checks windows 1 and 2.
  for (OB_Window* w : windows_) EXPECT_FALSE(OB_IsWindow(w) && AP_GetWindowData(w));
}

TEST_F(Target, ListFormsTakeTheMainWindowForHideOnly) {
  EXPECT_EQ(AP_HideWindows(nullptr), 1);
  EXPECT_EQ(AP_ShowWindows(nullptr), 1);
  const std::vector<std::string> expected = {"hide 0", "hide 1", "hide 2", "show 1", "show 2"};
  EXPECT_EQ(g_events, expected);
  g_events.clear();
  char two[] = "two";
  OB_SetObjectName(windows_[2], two);
  const char* const names[] = {"two", "nosuch", nullptr};
  // One unknown name makes the result 0, yet the window that was found is still hidden.
  EXPECT_EQ(AP_HideWindows(names), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"hide 2"}));
}

TEST_F(Target, CommandsForAWindowWaitForAnOpenDialog) {
  AP_SetModalDialogName("Page Setup");
  EXPECT_EQ(AP_ExecuteForWindow(windows_[1], "echo"), 0);
  // Cleared here so that the zero results further down are obtained with no dialog name set.
  AP_SetModalDialogName(nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{
                          "Page Setup: Please complete entry into Page Setup dialog before "
                          "taking this action."}));
  EXPECT_EQ(AP_ExecuteLink(windows_[1], "h", "s"), 0);
  EXPECT_EQ(AP_TimerSleep(nullptr), 0);
  EXPECT_EQ(AP_TimerWaitUntil(nullptr), 0);
}

}  // namespace
