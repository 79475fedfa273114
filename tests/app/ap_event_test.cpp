// The event toolkit: translation of window messages, the modal loop's
// blocking wait, its endings and the records' lifetime.
#include "app/ap_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/win32/user_api.h"
#include "platform/win32/win_window.h"

namespace {

int g_paints = 0;
int g_procClicks = 0;

LRESULT CountingProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    ++g_paints;
    return 0;
  }
  if (message == WM_LBUTTONDOWN) ++g_procClicks;
  return DefWindowProcA(h, message, w, l);
}

const char* TestClass() {
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "evt test";
    RegisterClassA(&wc);
    return "evt test";
  }();
  return name;
}

HWND MakeWindow(int x, int y) {
  return CreateWindowExA(0, TestClass(), "", WS_VISIBLE, x, y, 200, 150, nullptr, nullptr, nullptr,
                         nullptr);
}

void Drain() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

class EventToolkit : public testing::Test {
 protected:
  void SetUp() override {
    native_ = MakeWindow(10, 10);
    other_ = MakeWindow(300, 10);
    ASSERT_EQ(EVT_CreateWindow(native_, &w_), 0);
    ASSERT_EQ(EVT_CreateWindow(other_, &s_), 0);
    Drain();
    EVT_ResetInputState();
    g_paints = g_procClicks = 0;
  }
  void TearDown() override {
    EVT_DestroyWindow(w_);
    EVT_DestroyWindow(s_);
    if (IsWindow(native_)) DestroyWindow(native_);
    if (IsWindow(other_)) DestroyWindow(other_);
    Drain();
  }
  HWND native_ = nullptr, other_ = nullptr;
  EVT_Window* w_ = nullptr;
  EVT_Window* s_ = nullptr;
};

struct Translation {
  UINT message;
  WPARAM wparam;
  int result;
  int type;
  int key;
  int character;
  int aborted;
};

TEST_F(EventToolkit, TranslatesMessagesAsTheTableSays) {
  const Translation cases[] = {
      // Backspace: one key press; its character message is not a second.
      {WM_KEYDOWN, VK_BACK, 0, EVT_KEY_PRESS, 2, 8, 0},
      {WM_CHAR, 8, 0, EVT_NONE, 0, 0, 0},
      // "a": a key press without character, then the character.
      {WM_KEYDOWN, 'A', 0, EVT_KEY_PRESS, 0, 0, 0},
      {WM_CHAR, 'a', 0, EVT_KEY_PRESS, 1, 'a', 0},
      // Keypad "+" is no toolkit event: the window procedure gets it.
      {WM_KEYDOWN, VK_ADD, 0, EVT_NONE, 54, '+', 0},
      {WM_CHAR, '+', 0, EVT_NONE, 0, 0, 0},
      {WM_KEYDOWN, VK_ESCAPE, 0, EVT_KEY_PRESS, 10, 2, 0},
      {WM_KEYDOWN, VK_LEFT, 0, EVT_KEY_PRESS, 13, 128, 0},
      {WM_KEYDOWN, VK_RETURN, 1, EVT_NONE, 6, 10, 0},
      {WM_RBUTTONDOWN, 0, 1, EVT_CANCEL, 0, 0, 1},
      {EVT_MSG_CANCEL, 0, 1, EVT_CANCEL, 0, 0, 0},
      {WM_CANCELMODE, 0, 1, EVT_CANCEL, 0, 0, 0},
      {EVT_MSG_CROSSING, 0, 0, EVT_LEAVE, 0, 0, 0},
      {EVT_MSG_CROSSING, 2, 0, EVT_ENTER, 0, 0, 0},
      {WM_CLOSE, 0, 1, EVT_CLOSE, 0, 0, 0},
      {WM_NCLBUTTONDOWN, HTCLOSE, 1, EVT_CLOSE, 0, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0, EVT_LEAVE, 0, 0, 0},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0, EVT_WHEEL_FORWARD, 0, 0, 0},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF88) << 16, 0, EVT_WHEEL_BACKWARD, 0, 0, 0},
      {WM_TIMER, 1, 1, EVT_NONE, 0, 0, 0},
  };
  void* holder = native_;
  for (const Translation& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " wparam " << c.wparam);
    MSG m{};
    m.hwnd = native_;
    m.message = c.message;
    m.wParam = c.wparam;
    EVT_Event ev{};
    EXPECT_EQ(EVT_TranslateMessage(&holder, &m, &ev), c.result);
    EXPECT_EQ(ev.type, c.type);
    if (c.message == WM_KEYDOWN || c.message == WM_CHAR) {
      EXPECT_EQ(ev.key, c.key);
      EXPECT_EQ(ev.character, c.character);
    }
    EXPECT_EQ(ev.aborted, c.aborted);
  }
}

TEST_F(EventToolkit, ReadsWantedEventsAndEndsOnCancels) {
  // A click in the loop's window is the event, with its position.
  WinInjectMouse(native_, WM_LBUTTONDOWN, 30, 40, MK_LBUTTON);
  EVT_Event ev{};
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_BUTTON_PRESS);
  EXPECT_EQ(ev.button, 1);
  EXPECT_EQ(ev.x, 30);
  EXPECT_EQ(ev.y, 40);
  EXPECT_EQ(ev.window, w_);

  // The right button cancels with aborted 1.
  WinInjectMouse(native_, WM_RBUTTONDOWN, 5, 5, MK_RBUTTON);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_CANCEL);
  EXPECT_EQ(ev.aborted, 1);
  Drain();

  // A click in another toolkit window ends the loop and is consumed.
  WinInjectMouse(other_, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_CANCEL);
  EXPECT_EQ(ev.aborted, 1);
  EXPECT_EQ(ev.window, w_);
  Drain();
  EXPECT_EQ(g_procClicks, 0);

  // Under capture a position left of and above the window stays signed.
  SetCapture(native_);
  WinInjectMouse(native_, WM_LBUTTONDOWN, -30, -40, MK_LBUTTON);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  ReleaseCapture();
  EXPECT_EQ(ev.type, EVT_BUTTON_PRESS);
  EXPECT_EQ(ev.x, -30);
  EXPECT_EQ(ev.y, -40);
}

TEST_F(EventToolkit, MergesQueuedMovesWithTheCompressionBit) {
  for (int i = 1; i <= 5; ++i) WinInjectMouse(native_, WM_MOUSEMOVE, 10 * i, 10 * i, 0);
  EVT_Event ev{};
  // The moves are merged into the newest, which enters the window.
  EVT_ReadEvent(w_, EVT_MOTION_COMPRESS | (1u << EVT_ENTER), 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_ENTER);
  EXPECT_EQ(ev.x, 50);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  for (int i = 1; i <= 3; ++i) WinInjectMouse(native_, WM_MOUSEMOVE, 20 + i, 20, MK_LBUTTON);
  EVT_ReadEvent(w_, EVT_MOTION_COMPRESS, 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_MOTION);
  EXPECT_EQ(ev.x, 23);
  EXPECT_EQ(ev.state & 1, 1);
  EXPECT_EQ(ev.button, 1);
}

HWND g_clickTarget = nullptr;
void ClickLater(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  WinInjectMouse(g_clickTarget, WM_LBUTTONDOWN, 7, 8, MK_LBUTTON);
}

TEST_F(EventToolkit, WaitBlocksWhileOtherWindowsPaint) {
  g_clickTarget = native_;
  SetTimer(nullptr, 0, 500, ClickLater);
  InvalidateRect(other_, nullptr, FALSE);
  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  EVT_Event ev{};
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_EQ(ev.type, EVT_BUTTON_PRESS);
  EXPECT_GE(wall, 0.45);
  // A spinning loop would use the whole half second.
  EXPECT_LT(cpu, 0.15);
  EXPECT_GE(g_paints, 1);
}

EVT_Window* g_victim = nullptr;
void DestroyLater(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  EVT_DestroyWindow(g_victim);
}
void ExitLater(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  EVT_RequestExit(g_victim);
}

TEST_F(EventToolkit, ExitRequestAndDestructionEndAWait) {
  g_victim = w_;
  SetTimer(nullptr, 0, 20, ExitLater);
  EVT_Event ev{};
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  EXPECT_EQ(ev.type, EVT_CANCEL);
  EXPECT_EQ(w_->loopRunning, 0);

  // Destroyed while its loop waits: the loop returns, the record is freed
  // as it unwinds (ASan checks the order), and no quit message is queued.
  SetTimer(nullptr, 0, 20, DestroyLater);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 0, 0, &ev);
  w_ = nullptr;
  EXPECT_NE(ev.type, EVT_BUTTON_PRESS);
  EXPECT_EQ(ev.window, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_TRUE(IsWindow(native_));
}

int g_order[4];
int g_calls = 0;
int Second(EVT_Window*, EVT_Event*, void*) {
  g_order[g_calls++] = 2;
  return 1;
}
int First(EVT_Window* w, EVT_Event*, void*) {
  g_order[g_calls++] = 1;
  EVT_AddHandler(w, 1u << EVT_BUTTON_PRESS, Second, nullptr);
  return 1;
}
int Destroyer(EVT_Window* w, EVT_Event*, void*) {
  ++g_calls;
  EVT_DestroyWindow(w);
  return 1;
}

TEST_F(EventToolkit, HandlersRunOnceAndMayAddOrDestroy) {
  ASSERT_EQ(EVT_AddHandler(w_, 1u << EVT_BUTTON_PRESS, First, nullptr), 0);
  EVT_Event ev{};
  ev.type = EVT_BUTTON_PRESS;
  EXPECT_EQ(EVT_DispatchToHandlers(w_, &ev), 1);
  EXPECT_EQ(g_calls, 1);
  // The new node comes before the one that added it.
  EXPECT_EQ(w_->handlers.head->handler, Second);
  EXPECT_EQ(w_->handlers.tail->handler, First);
  ev.type = EVT_KEY_PRESS;
  EXPECT_EQ(EVT_DispatchToHandlers(w_, &ev), 0);

  g_calls = 0;
  ASSERT_EQ(EVT_AddHandler(s_, 1u << EVT_BUTTON_PRESS, Destroyer, nullptr), 0);
  ASSERT_EQ(EVT_AddHandler(s_, 1u << EVT_BUTTON_PRESS, Destroyer, nullptr), 0);
  ev.type = EVT_BUTTON_PRESS;
  EXPECT_EQ(EVT_DispatchToHandlers(s_, &ev), 1);
  EXPECT_EQ(g_calls, 1);
  s_ = nullptr;
}

int NoEventEnds(EVT_Window*, EVT_Event*, void*) {
  return 0;
}

// A key for a window the toolkit does not know (the host's frame, which
// has the keyboard after the pointer left the window during a drag) is the
// loop's event once: the key leaves the queue and its character is queued
// behind it, not in front of a key read again and again.
TEST_F(EventToolkit, AKeyOfAnotherWindowIsReadOnce) {
  HWND plain = MakeWindow(600, 10);
  Drain();
  EVT_SetEventFilter(w_, NoEventEnds, nullptr, nullptr, nullptr);
  PostMessageA(plain, WM_KEYDOWN, 0x45, 1);
  EVT_Event ev{};
  EVT_ReadEvent(w_, 0, 1u << EVT_KEY_PRESS, 0, &ev);
  EXPECT_EQ(ev.type, EVT_KEY_PRESS);
  int keys = 0, characters = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    keys += m.message == WM_KEYDOWN;
    characters += m.message == WM_CHAR;
  }
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(characters, 1);
  EVT_SetEventFilter(w_, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(plain);
}

// A close asked of a window outside the toolkit (the browser's frame) ends
// the loop and stays queued once, for the frame to get when the loop is
// over; a look at the queue copies nothing. A quit message ends the loop
// and stays queued too.
TEST_F(EventToolkit, ACloseOrQuitEndsTheLoopAndStaysQueuedOnce) {
  HWND plain = MakeWindow(600, 10);
  Drain();
  const auto queued = [](UINT message) {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, message, message, PM_REMOVE)) ++n;
    return n;
  };
  EVT_SetEventFilter(w_, NoEventEnds, nullptr, nullptr, nullptr);
  PostMessageA(plain, WM_SYSCOMMAND, SC_CLOSE, 0);
  EVT_Event ev{};
  EVT_PeekEvent(w_, &ev, 0);
  EXPECT_EQ(ev.type, EVT_CLOSE);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 1u << EVT_KEY_PRESS, 0, &ev);
  EXPECT_EQ(ev.type, EVT_CLOSE);
  EXPECT_EQ(ev.window, w_);
  EXPECT_EQ(queued(WM_SYSCOMMAND), 1);

  PostQuitMessage(0);
  EVT_ReadEvent(w_, 1u << EVT_BUTTON_PRESS, 1u << EVT_KEY_PRESS, 0, &ev);
  EXPECT_EQ(ev.type, EVT_CLOSE);
  EXPECT_EQ(queued(WM_QUIT), 1);
  EVT_SetEventFilter(w_, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(plain);
}

}  // namespace
