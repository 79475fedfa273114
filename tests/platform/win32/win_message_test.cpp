// The message queue: order of sent, posted, paint, timer and quit messages,
// subclassing, properties and destruction, scripted input, the idle wait
// and socket notices reaching a window procedure.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/win32/win_handles.h"
#include "platform/win32/win_sockets.h"
#include "platform/win32/win_window.h"
#include "tests/platform/win32/ranged_wait.h"

namespace {

struct Seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen> g_seen;

LRESULT Recorder(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_CREATE && message != WM_NCDESTROY && message != WM_SHOWWINDOW) {
    g_seen.push_back({h, message, wparam, lparam});
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, message, wparam, lparam);
}

std::vector<UINT> Messages() {
  std::vector<UINT> out;
  for (const Seen& s : g_seen) out.push_back(s.message);
  return out;
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Recorder;
      wc.lpszClassName = "recorder";
      registered = RegisterClassA(&wc) != 0;
    }
    GetDesktopWindow();  // made once, so that handle counts stay put
    g_seen.clear();
    Drain();
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    Drain();
  }
  HWND Make(int x, int y, int w, int h, HWND parent = nullptr, DWORD style = WS_VISIBLE) {
    if (parent != nullptr) style |= WS_CHILD;
    HWND window =
        CreateWindowExA(0, "recorder", "t", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    if (parent == nullptr) made_.push_back(window);
    return window;
  }
  // Dispatches everything waiting, without blocking.
  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  std::vector<HWND> made_;
};

TEST_F(MessageTest, SentRunAtOncePostedInOrderPaintLastQuitEndsTheLoop) {
  HWND w = Make(0, 0, 20, 20);
  Drain();  // the first paint after showing
  g_seen.clear();
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, WM_USER + 1, 1, 0);
  PostMessageA(w, WM_USER + 2, 2, 0);
  EXPECT_EQ(SendMessageA(w, WM_USER + 3, 0, 0), 0);
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_USER + 3});  // sent: at once
  PostQuitMessage(7);
  MSG m;
  std::vector<UINT> order;
  while (GetMessageA(&m, nullptr, 0, 0)) {
    order.push_back(m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // Posted first in order, then the quit request; the paint waits.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // validated by BeginPaint

  // A filter window takes its children's messages and leaves the others.
  HWND child = Make(1, 1, 5, 5, w);
  HWND other = Make(30, 0, 5, 5);
  Drain();
  PostMessageA(other, WM_USER, 0, 0);
  PostMessageA(child, WM_USER + 5, 0, 0);
  ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, child);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, other);
  EXPECT_EQ(PostMessageA(reinterpret_cast<HWND>(uintptr_t{12345}), WM_USER, 0, 0), FALSE);
}

TEST_F(MessageTest, PaintCarriesTheInvalidAreaAndErasesWithTheClassBrush) {
  HWND w = Make(0, 0, 40, 30);
  Drain();
  RECT a{2, 3, 5, 6}, b{10, 1, 12, 4};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, TRUE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 2);
  EXPECT_EQ(u.top, 1);
  EXPECT_EQ(u.right, 12);
  EXPECT_EQ(u.bottom, 6);
  g_seen.clear();
  UpdateWindow(w);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  g_seen.clear();
  UpdateWindow(w);  // nothing invalid: no paint
  EXPECT_TRUE(g_seen.empty());
  // A hidden window is not painted until it shows.
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, FALSE);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
}

int g_timer_calls = 0;
void CountTimer(HWND, UINT, uintptr_t, DWORD) {
  ++g_timer_calls;
}

TEST_F(MessageTest, ADueTimerGivesOneMessageAndIsArmedAgainWhenTaken) {
  HWND w = Make(0, 0, 10, 10);
  Drain();
  EXPECT_EQ(SetTimer(w, 5, 20, nullptr), 5u);
  PostMessageA(w, WM_USER, 0, 0);
  Sleep(90);  // several periods go by
  MSG m;
  std::vector<UINT> order;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) order.push_back(m.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_TIMER}));  // once, after the posted one
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));               // waits for the next period
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));
  Sleep(30);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // A timer without window calls its procedure through DispatchMessage; a
  // made-up procedure address in a posted WM_TIMER is not called.
  uintptr_t id = SetTimer(nullptr, 0, 10, CountTimer);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  DispatchMessageA(&m);
  EXPECT_EQ(g_timer_calls, 1);
  KillTimer(nullptr, id);
  PostMessageA(nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&CountTimer));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_EQ(g_timer_calls, 1);

  // A destroyed window takes its timers and queued messages along.
  SetTimer(w, 1, 10, nullptr);
  PostMessageA(w, WM_USER, 0, 0);
  DestroyWindow(w);
  Sleep(20);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

std::vector<int> g_idle_calls;
HHOOK g_idle_hooks[2];

// Idle hook 0 posts a message on its first call (after hook 1's); hook 1
// removes itself and hook 0 on its second.
LRESULT IdleHook0(int code, WPARAM, LPARAM) {
  g_idle_calls.push_back(code * 10 + 0);
  if (g_idle_calls.size() == 2) PostMessageA(nullptr, WM_USER + 7, 0, 0);
  return 0;
}
LRESULT IdleHook1(int code, WPARAM, LPARAM) {
  g_idle_calls.push_back(code * 10 + 1);
  if (g_idle_calls.size() > 2) {
    EXPECT_TRUE(UnhookWindowsHookEx(g_idle_hooks[1]));
    EXPECT_TRUE(UnhookWindowsHookEx(g_idle_hooks[0]));
  }
  return 0;
}

// Foreground idle hooks run only when the loop is about to wait, never
// while a message waits or in a loop that only peeks; what one posts ends
// the wait at once; a procedure may remove hooks, its own too, and a hook
// removed is not called again.
TEST_F(MessageTest, IdleHooksRunOnlyWhenTheLoopIsAboutToWait) {
  HWND w = Make(0, 0, 10, 10);
  Drain();
  g_idle_calls.clear();
  EXPECT_EQ(SetWindowsHookExA(4 /* the window-procedure hook */, IdleHook0, nullptr, 0), nullptr);
  EXPECT_EQ(SetWindowsHookExA(WH_FOREGROUNDIDLE, nullptr, nullptr, 0), nullptr);
  g_idle_hooks[0] = SetWindowsHookExA(WH_FOREGROUNDIDLE, IdleHook0, nullptr, 0);
  g_idle_hooks[1] = SetWindowsHookExA(WH_FOREGROUNDIDLE, IdleHook1, nullptr, 0);
  ASSERT_NE(g_idle_hooks[0], nullptr);
  ASSERT_NE(g_idle_hooks[1], nullptr);
  MSG m;
  PostMessageA(w, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(g_idle_calls.empty());
  // Nothing waits: the hooks run, newest first, and hook 0's message ends
  // the wait before it begins.
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT{WM_USER + 7});
  EXPECT_EQ(g_idle_calls, (std::vector<int>{HC_ACTION * 10 + 1, HC_ACTION * 10 + 0}));
  // The next wait: hook 1 removes both, so hook 0 is not called; the timer
  // ends the wait.
  SetTimer(w, 3, 10, nullptr);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT{WM_TIMER});
  EXPECT_EQ(g_idle_calls.size(), 3u);
  EXPECT_FALSE(UnhookWindowsHookEx(g_idle_hooks[0]));
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(g_idle_calls.size(), 3u);
  KillTimer(w, 3);
}

int g_staying_hook_calls = 0;
LRESULT StayingIdleHook(int, WPARAM, LPARAM) {
  ++g_staying_hook_calls;
  return 0;
}

// A repaint that waited before the hooks ran does not end the wait of a
// loop that takes only timers: the hooks run once and the loop sleeps until
// its timer, rather than calling them over and over.
TEST_F(MessageTest, AWaitingRepaintOutsideTheRangeDoesNotRunIdleHooksInALoop) {
  HWND w = Make(0, 0, 10, 10);
  Drain();
  HHOOK hook = SetWindowsHookExA(WH_FOREGROUNDIDLE, StayingIdleHook, nullptr, 0);
  ASSERT_NE(hook, nullptr);
  InvalidateRect(w, nullptr, FALSE);
  SetTimer(w, 9, 50, nullptr);
  g_staying_hook_calls = 0;
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, WM_TIMER, WM_TIMER));
  EXPECT_EQ(m.message, UINT{WM_TIMER});
  EXPECT_LE(g_staying_hook_calls, 2);
  KillTimer(w, 9);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST_F(MessageTest, WaitingForAMessageUsesNoProcessorTime) {
  HWND w = Make(0, 0, 10, 10);
  Drain();
  SetTimer(w, 1, 1000, nullptr);
  DWORD start = GetTickCount();
  double cpu = CpuSeconds();
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_GE(GetTickCount() - start, 990u);
  EXPECT_LT(CpuSeconds() - cpu, 0.05);
  // WaitMessage blocks the same way and leaves the message.
  cpu = CpuSeconds();
  EXPECT_TRUE(WaitMessage());
  EXPECT_LT(CpuSeconds() - cpu, 0.05);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
}

// A spin would use the whole second of waiting.
TEST_F(MessageTest, AWaitOverARangeSleepsThroughADueTimerOutsideIt) {
  HWND w = Make(0, 0, 10, 10);
  Drain();
  for (bool peek : {false, true}) {
    SCOPED_TRACE(peek ? "PeekMessage and WaitMessage" : "GetMessage");
    pwtest::RangedWait r = pwtest::WaitPastADueTimer(w, peek, 1000);
    EXPECT_EQ(r.message, WM_USER + 7);
    EXPECT_GE(r.waited_ms, 900u);
    EXPECT_LT(r.cpu_seconds, 0.2);
    Drain();
  }
  // WaitMessage still wakes at once for what came after the last look.
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  PostMessageA(w, WM_USER, 0, 0);
  EXPECT_TRUE(WaitMessage());
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_TRUE(WaitMessage());
  Drain();
}

LRESULT Outer(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(h, "previous"));
    return 100 + CallWindowProcA(previous, h, message, wparam, lparam);
  }
  return CallWindowProcA(Recorder, h, message, wparam, lparam);
}

LRESULT Numbered(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) return 5;
  return Recorder(h, message, wparam, lparam);
}

TEST_F(MessageTest, SubclassesChainPropertiesGoWithTheWindowChildrenAreFreed) {
  HWND w = Make(0, 0, 10, 10);
  auto first = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Numbered)));
  EXPECT_EQ(first, Recorder);
  WNDPROC second = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Outer)));
  SetPropA(w, "previous", reinterpret_cast<void*>(second));
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 105);  // the outer procedure reached the inner one

  int model = 0;
  EXPECT_TRUE(SetPropA(w, "ob_handle", &model));
  EXPECT_EQ(GetPropA(w, "ob_handle"), &model);
  EXPECT_EQ(GetPropA(w, "other"), nullptr);
  EXPECT_EQ(RemovePropA(w, "ob_handle"), &model);
  EXPECT_EQ(GetPropA(w, "ob_handle"), nullptr);
  SetPropA(w, "ob_handle", &model);

  int before = WinHandleCount();
  HWND child = Make(1, 1, 4, 4, w);
  HWND grandchild = Make(0, 0, 2, 2, child);
  SetPropA(grandchild, "ob_handle", &model);
  SetFocus(grandchild);
  SetCapture(child);
  PostMessageA(grandchild, WM_USER, 0, 0);
  EXPECT_EQ(WinHandleCount(), before + 2);
  g_seen.clear();
  DestroyWindow(child);
  EXPECT_EQ(WinHandleCount(), before);
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_EQ(GetPropA(grandchild, "ob_handle"), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  MSG m;
  Drain();
  for (const Seen& s : g_seen)
    EXPECT_NE(s.message, static_cast<UINT>(WM_USER)) << "message of a dead window";
  EXPECT_EQ(GetPropA(w, "ob_handle"), &model);  // the parent keeps its own
  DestroyWindow(w);
  EXPECT_EQ(WinHandleCount(), before - 1);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, ScriptedClicksAndKeysArriveInClientCoordinates) {
  HWND top = Make(100, 50, 200, 100);
  HWND child = Make(10, 20, 50, 50, top);
  Drain();
  g_seen.clear();
  ASSERT_TRUE(WinInjectMouse(child, WM_LBUTTONDOWN, 5, 7, MK_LBUTTON));
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  DispatchMessageA(&m);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].window, child);
  EXPECT_EQ(g_seen[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(LOWORD(g_seen[0].lparam), 5);
  EXPECT_EQ(HIWORD(g_seen[0].lparam), 7);
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELPARAM(115, 77)));
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(WindowFromPoint(p), child);
  EXPECT_EQ(WindowFromPoint(POINT{101, 51}), top);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 27);

  // With the capture, the captured window gets the move in its coordinates.
  SetCapture(top);
  WinInjectMouse(child, WM_MOUSEMOVE, 1, 1, 0);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, top);
  EXPECT_EQ(m.lParam, MAKELPARAM(11, 21));
  ReleaseCapture();

  // Shift + a gives "A" as a character after the key press.
  SetFocus(child);
  g_seen.clear();
  WinInjectKey(VK_SHIFT, TRUE);
  WinInjectKey('A', TRUE);
  WinInjectKey('A', FALSE);
  WinInjectKey(VK_SHIFT, FALSE);
  WinInjectKey(VK_ADD, TRUE);
  Drain();
  std::vector<UINT> keys;
  std::string typed;
  for (const Seen& s : g_seen) {
    if (s.message == WM_CHAR) typed += static_cast<char>(s.wparam);
    if (s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_CHAR)
      keys.push_back(s.message);
    EXPECT_EQ(s.window, child);
  }
  EXPECT_EQ(typed, "A+");
  EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP,
                                     WM_KEYDOWN, WM_CHAR}));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_ADD), 0);
  WinInjectKey(VK_ADD, FALSE);
  Drain();
  EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_CHAR), static_cast<UINT>('A'));
  EXPECT_EQ(MapVirtualKeyA(VK_BACK, MAPVK_VK_TO_CHAR), 8u);
  EXPECT_EQ(VkKeyScanA('a'), 'A');
  EXPECT_EQ(VkKeyScanA('A'), 0x100 | 'A');
}

TEST_F(MessageTest, ScriptedInputWaitsForTheLoopAndDrivesTheClock) {
  HWND top = Make(0, 0, 200, 100);
  Drain();
  g_seen.clear();
  ASSERT_TRUE(WinScriptMouse(top, WM_LBUTTONDOWN, 5, 6, MK_LBUTTON, 1000));
  ASSERT_TRUE(WinScriptMouse(top, WM_LBUTTONUP, 5, 6, 0, 1050));
  ASSERT_TRUE(WinScriptKey(VK_ESCAPE, TRUE, 9000));
  // Nothing is waiting until a loop would wait, as for a real user.
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
  SetTimer(top, 7, 100, nullptr);  // due at 1100 on the script's clock
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(GetMessageTime(), 1000u);
  EXPECT_EQ(GetTickCount(), 1000u);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(GetMessageTime(), 1050u);
  // The timer falls due before the key, on the script's clock.
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(GetMessageTime(), 1100u);
  KillTimer(top, 7);
  SetFocus(top);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(GetMessageTime(), 9000u);
  // Run out: the window's mode is cancelled, then the loop is told to quit.
  EXPECT_EQ(WinScriptRanOut(), 0);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CANCELMODE));
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(WinScriptRanOut(), 2);
  WinEndScript();
  EXPECT_GT(GetTickCount(), 100000u);  // the real clock again
}

TEST_F(MessageTest, ASocketNoticeReachesTheWindowProcedure) {
  namespace ws = winsock;
  ws::WSADATA data;
  ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
  SOCKET server = ws::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
  ASSERT_EQ(ws::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t len = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &len);
  ASSERT_EQ(ws::listen(server, 1), 0);
  SOCKET client = ws::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(ws::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET served = ws::accept(server, nullptr, nullptr);
  ASSERT_NE(served, INVALID_SOCKET);

  HWND w = Make(0, 0, 10, 10);
  Drain();
  g_seen.clear();
  ASSERT_EQ(ws::WSAAsyncSelect(served, w, 1034, FD_READ | FD_CLOSE), 0);
  ASSERT_EQ(ws::send(client, "x", 1, 0), 1);
  MSG m;
  double cpu = CpuSeconds();
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));  // blocks until the data arrives
  DispatchMessageA(&m);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, 1034u);
  EXPECT_EQ(g_seen[0].wparam, static_cast<WPARAM>(served));
  EXPECT_EQ(WSAGETSELECTEVENT(g_seen[0].lparam), FD_READ);
  char c;
  EXPECT_EQ(ws::recv(served, &c, 1, 0), 1);
  ws::closesocket(client);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, 1034u);
  EXPECT_EQ(WSAGETSELECTEVENT(m.lParam), FD_CLOSE);
  EXPECT_LT(CpuSeconds() - cpu, 0.5);

  // A window that goes away takes its notices along: the wait does not spin
  // on a notice that can no longer be posted.
  SOCKET client2 = ws::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(ws::connect(client2, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET served2 = ws::accept(server, nullptr, nullptr);
  HWND gone = Make(0, 0, 5, 5);
  Drain();
  ASSERT_EQ(ws::WSAAsyncSelect(served2, gone, 1034, FD_READ), 0);
  DestroyWindow(gone);
  ws::send(client2, "y", 1, 0);
  SetTimer(w, 3, 200, nullptr);
  cpu = CpuSeconds();
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_LT(CpuSeconds() - cpu, 0.05);
  for (SOCKET s : {served, served2, client2, server}) ws::closesocket(s);
  ws::WSACleanup();
}

TEST_F(MessageTest, ShowEnableTitleFocusAndMetrics) {
  HWND w = Make(0, 0, 30, 30, nullptr, 0);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsIconic(w));
  SetWindowTextA(w, "Magnifier");
  char title[5];
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 4);
  EXPECT_STREQ(title, "Magn");
  EXPECT_EQ(GetWindowTextLengthA(w), 9);
  g_seen.clear();
  EXPECT_EQ(SetFocus(w), nullptr);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window loses the focus
  EXPECT_EQ(SetFocus(w), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(w, TRUE));
  EXPECT_EQ(Messages(),
            (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ENABLE, WM_ENABLE}));
  EXPECT_EQ(g_seen[0].wparam, WA_ACTIVE);
  // Another window becoming active deactivates the first.
  HWND other = Make(40, 0, 5, 5);
  g_seen.clear();
  SetForegroundWindow(other);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].window, w);
  EXPECT_EQ(g_seen[0].message, WM_ACTIVATE);
  EXPECT_EQ(g_seen[0].wparam, WA_INACTIVE);
  EXPECT_EQ(g_seen[1].window, other);
  EXPECT_EQ(g_seen[1].wparam, WA_ACTIVE);
  GdiSetScreenSize(1280, 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
  RECT clip{10, 10, 20, 20};
  ClipCursor(&clip);
  SetCursorPos(100, 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 19);
  EXPECT_EQ(p.y, 10);
  ClipCursor(nullptr);
}

}  // namespace
