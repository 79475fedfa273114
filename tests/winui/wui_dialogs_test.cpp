// Message boxes, questions and value prompts of a hosted window, help where
// no help file exists, on the headless backend.
#include "winui/wui_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_host.h"

namespace {

WNDPROC g_saved = nullptr;
int g_promptsSeen = 0;
// As the plug-in's window procedure: every message answered 1, the request
// left as it came.
LRESULT AnswerAll(HWND, UINT message, WPARAM, LPARAM) {
  if (message >= WUI_MSG_PROMPT_ENUMERATION && message <= WUI_MSG_PROMPT_TEXT) ++g_promptsSeen;
  return 1;
}
// A host that answers prompts: integer 42, real 2.5, texts "typed".
LRESULT AnswerValues(HWND h, UINT message, WPARAM w, LPARAM l) {
  auto* r = reinterpret_cast<WUI_PromptRequest*>(l);
  switch (message) {
    case WUI_MSG_PROMPT_INTEGER:
      if (!r->validate("42", r)) return 0;
      r->value.integer = 42;
      return 1;
    case WUI_MSG_PROMPT_SCALAR:
      if (!r->validate("2.5", r)) return 0;
      r->value.real = 2.5f;
      return 1;
    case WUI_MSG_PROMPT_STRING:
      std::strcpy(r->value.buffer, "typed");
      return 1;
    default:
      return CallWindowProcA(g_saved, h, message, w, l);
  }
}

class WuiDialogs : public testing::Test {
 protected:
  void SetUp() override {
    guitest::StartUp();
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    AP_SetAllTargetSlots(window_);
    frame_ = WUI_GetWindowHandle(window_);
    ASSERT_NE(frame_, nullptr);
    WinClearAnswers();
    AP_SetBatch(0);
  }
  void TearDown() override {
    if (g_saved) SetWindowLongPtrA(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved));
    g_saved = nullptr;
    guitest::Exit();
    delete host_;
    WinClearAnswers();
  }
  // A view of the world box (0, 0)..(200, 150) in the window's 200 x 150
  // pixels, where tips find their place.
  void ShowWholeWindow() {
    OB_PutWindowSize(window_, 200, 150);
    OB_WindowProperties view{};
    view.viewWidth = 200;
    view.viewCenter[0] = 100;
    view.viewCenter[1] = 75;
    OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
  }
  void Subclass(WNDPROC proc) {
    g_saved = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  }
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  HWND frame_ = nullptr;
};

TEST_F(WuiDialogs, MessageDialogAnswersMapButtons) {
  struct Case {
    int answer, result;
  } cases[] = {{IDOK, 3}, {IDYES, 3}, {IDCANCEL, 9}, {IDNO, 2}};
  for (const Case& c : cases) {
    WinQueueMessageBoxAnswer(c.answer);
    // OK/cancel for OK and cancel, yes/no/cancel for the others.
    const int buttons = c.answer == IDOK || c.answer == IDCANCEL ? 9 : 1;
    EXPECT_EQ(WUI_MessageDialog(0, window_, "t", "T", 1, buttons), c.result) << c.answer;
  }
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.text, "t");
  EXPECT_NE(shown.type & MB_SYSTEMMODAL, 0u);
}

TEST_F(WuiDialogs, QuestionsAndTheExitFlag) {
  WinQueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(WUI_AskYesNo(window_, "Do you really want to exit Runtime?", "Exit", 0), 3);
  WinQueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(WUI_AskYesNo(window_, "Save?", "Q", 1), 6);
  WUI_HostWindow* host = AP_GetWindowData(window_)->HostWindow;
  host->exitFlag = 0;
  WinQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(WUI_AskYesNo(window_, "Do you really want to exit Runtime?", "Exit", 0), 2);
  EXPECT_EQ(host->exitFlag, 1);
  // Batch mode answers at once.
  AP_SetBatch(1);
  WinClearAnswers();
  EXPECT_EQ(WUI_AskYesNo(window_, "Save?", "Q", 1), 1);
  WinShownDialog shown{};
  EXPECT_FALSE(WinLastDialog(&shown));
  AP_SetBatch(0);
}

TEST_F(WuiDialogs, PromptsInThePluginKeepTheirValues) {
  Subclass(AnswerAll);
  int i = 7;
  EXPECT_EQ(WUI_PromptInteger(window_, &i, 0, 10, "n", "N", nullptr), 1);
  EXPECT_EQ(i, 7);
  float f = 1.5f;
  EXPECT_EQ(WUI_PromptScalar(window_, &f, 0, 10, "x", "X", nullptr), 1);
  EXPECT_FLOAT_EQ(f, 1.5f);
  int choice = 2;
  const char* choices[] = {"a", "b", "c"};
  EXPECT_EQ(WUI_PromptEnumeration(window_, &choice, choices, 3, "C", nullptr), 1);
  EXPECT_EQ(choice, 2);
  // A string prompt answers 1 only for a non-empty text.
  char buffer[32] = "";
  EXPECT_EQ(WUI_PromptString(window_, buffer, 20, "", "S", "s", 0), 0);
  EXPECT_EQ(g_promptsSeen, 4);
}

TEST_F(WuiDialogs, PromptAnswersAreCopiedBackWithinRange) {
  Subclass(AnswerValues);
  int i = 7;
  EXPECT_EQ(WUI_PromptInteger(window_, &i, 0, 100, "n", "N", nullptr), 1);
  EXPECT_EQ(i, 42);
  i = 7;
  EXPECT_EQ(WUI_PromptInteger(window_, &i, 0, 10, "n", "N", nullptr), 0);  // 42 out of range
  EXPECT_EQ(i, 7);
  float f = 0;
  EXPECT_EQ(WUI_PromptScalar(window_, &f, 0, 10, "x", "X", nullptr), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  char buffer[32] = "";
  EXPECT_EQ(WUI_PromptString(window_, buffer, 20, "", "S", "s", 0), 1);
  EXPECT_STREQ(buffer, "typed");
  // Without a frame window there is nobody to ask.
  EXPECT_EQ(WUI_PromptInteger(nullptr, &i, 0, 100, "n", "N", nullptr), 0);
}

TEST_F(WuiDialogs, HelpWithoutAHelpFileSaysSo) {
  WUI_SetHelpPath(nullptr);
  WUI_ShowHelp(window_, 131187, 0);
  WinShownDialog shown{};
  ASSERT_TRUE(WinLastDialog(&shown));
  EXPECT_STREQ(shown.text, "There is no help file available.");
  EXPECT_STREQ(shown.caption, "Help Error");
}

// A tip of 35 lines shows the first 30: it is as high as one of 30 lines,
// and higher than one of 29.
TEST_F(WuiDialogs, UserTipShowsThirtyLinesAtMost) {
  ShowWholeWindow();
  auto height = [&](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += (i ? "\nline " : "line ") + std::to_string(i);
    const UT_Point at{100, 40};
    WUI_DisplayUsertip(window_, &at, text.c_str());
    RECT r{};
    if (WinUserTip() == nullptr || !GetWindowRect(WinUserTip(), &r)) return -1;
    return static_cast<int>(r.bottom - r.top);
  };
  const int thirty = height(30);
  ASSERT_GT(thirty, 0);
  EXPECT_EQ(height(35), thirty);
  EXPECT_LT(height(29), thirty);
  EXPECT_EQ(WUI_EraseUsertip(window_), 1);
  EXPECT_EQ(WinUserTip(), nullptr);
}

}  // namespace

namespace {

// A tip goes with the window it was shown over: closing the window ends it.
TEST_F(WuiDialogs, UserTipGoesWithItsWindow) {
  ShowWholeWindow();
  const UT_Point at{100, 40};
  WUI_DisplayUsertip(window_, &at, "tip");
  HWND tip = WinUserTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(AP_CloseWindow(window_), 1);
  window_ = nullptr;
  EXPECT_EQ(WinUserTip(), nullptr);
  EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
