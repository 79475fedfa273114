// promptvector while a command closes sheets during its modal prompt: the
// sheet that was the target before is looked up again by name and only
// restored when it still exists, and the run stays clean (AddressSanitizer).
#include "app/ap_event.h"
#include "app/ap_target.h"
#include "commands/zx_commands.h"
#include "interact/ap_prompt_loop.h"
#include "platform/win32/user_api.h"
#include "platform/win32/win_window.h"
#include "tests/commands/zx_fixture.h"

namespace {

using namespace zxtest;

// A message number from the range that Windows leaves to window classes, so it does not collide
// with a system message.
constexpr UINT kCloseSheet = WM_USER + 7;
// The window procedure gets no test object, so the name of the sheet to close reaches it through
// this variable.
std::string g_closing;

// Runs closesheet from inside message dispatch, which places the close in the middle of the
// prompt's own loop.
LRESULT Closer(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kCloseSheet) {
    Cmd(RTCMD_CloseSheet, {"closesheet", "-sheet", g_closing, "-force"});
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}
void WholeCanvas(PromptContext*, UT_IPoint* origin, int* width, int* height) {
  *origin = UT_IPoint{0, 0};
  *width = 400;
  *height = 300;
}
// Releases the event window that SetUp stored in the window data and clears the pointer, so it
// cannot be used again.
void FreeRecord(AP_WindowData* data) {
  EVT_DestroyWindow(data->EventWindow);
  data->EventWindow = nullptr;
}

class PromptClose : public CommandTest {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Closer;
    wc.lpszClassName = "prompt close";
    RegisterClassA(&wc);
    native_ = CreateWindowExA(0, "prompt close", "", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    CommandTest::SetUp();
    WSYS_GetHookTable()->GetCanvasGeometry = WholeCanvas;
    WSYS_GetHookTable()->FreeWindowData = FreeRecord;
    ASSERT_EQ(EVT_CreateWindow(native_, &AP_GetWindowData(window_)->EventWindow), 0);
    // Dispatches the messages left from creating the window, so the prompt later meets just the
    // scripted clicks and the posted close.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EVT_ResetInputState();
    ASSERT_EQ(OpenFile(window_, Write("two.cgm", Drawing({"base", "over"}))), 1);
  }
  void TearDown() override {
    WinEndScript();
    MSG m;
    // Leftover messages are removed without being dispatched, so a pending close cannot run during
    // tear-down.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    CommandTest::TearDown();
    // Destroyed last, the reverse of SetUp, which creates it before the base fixture.
    DestroyWindow(native_);
  }
  // Moves, presses and releases at one spot, with the release 40 after the press: a click at 1000
  // ends at 1040.
  void Click(int x, int y, DWORD t) {
    WinScriptMouse(native_, WM_MOUSEMOVE, x, y, 0, t);
    WinScriptMouse(native_, WM_LBUTTONDOWN, x, y, MK_LBUTTON, t);
    WinScriptMouse(native_, WM_LBUTTONUP, x, y, 0, t + 40);
  }
  // Gives null for a sheet that is not found, which the tests use to see that a sheet is gone.
  OB_Sheet* Sheet(const char* name) {
    OB_Sheet* s = nullptr;
    AP_FindSheet(window_, name, &s);
    return s;
  }
  HWND native_ = nullptr;
};

TEST_F(PromptClose, TheEarlierTargetSheetClosedDuringThePrompt) {
  OB_SetTargetSheet(Sheet("base"));
  g_closing = "base";
  Click(50, 60, 1000);
  Click(200, 100, 2000);
  // Posted and not sent: it waits in the queue until the prompt pumps messages. Sending it would
  // close the sheet before the prompt had begun.
  PostMessageA(native_, kCloseSheet, 0, 0);
  EXPECT_EQ(Cmd(ZXCMD_PromptVector, {"promptvector", "-line", "-sheet", "over", "-force"}), 1);
  EXPECT_EQ(Sheet("base"), nullptr);
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  // A search limited to position 0 tests the beginning of the reply: two points were collected
  // although a sheet closed meanwhile.
  EXPECT_EQ(replies[0].rfind("2\n", 0), 0u) << replies[0];
  // Nothing named "base" came back as the target; the prompt's sheet stays.
  EXPECT_EQ(AP_GetTargetSheet(window_), Sheet("over"));
}

TEST_F(PromptClose, ThePromptsOwnSheetClosedDuringThePrompt) {
  OB_SetTargetSheet(Sheet("base"));
  g_closing = "over";
  Click(50, 60, 1000);
  Click(200, 100, 2000);
  PostMessageA(native_, kCloseSheet, 0, 0);
  // The result is left open here; what counts is that the run survives losing its own sheet and
  // that the earlier target returns.
  Cmd(ZXCMD_PromptVector, {"promptvector", "-line", "-sheet", "over", "-force"});
  EXPECT_EQ(Sheet("over"), nullptr);
  EXPECT_EQ(AP_GetTargetSheet(window_), Sheet("base"));
}

}  // namespace
