// The message queue of the USER subset: posted messages, the quit request,
// WM_PAINT from invalid areas, timers, keyboard state and the blocking wait
// on the backend, the sockets with notices and the next timer.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "platform/win32/win_dialog_hook.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_sockets.h"
#include "platform/win32/win_user_internal.h"

namespace user {

namespace {

struct Timer {
  HWND window = nullptr;
  uintptr_t id = 0;
  UINT elapse = 0;
  TIMERPROC procedure = nullptr;
  uint64_t due = 0;  // milliseconds of the monotonic clock
};

struct IdleHook {
  HHOOK handle;
  HOOKPROC procedure;
};

struct Queue {
  std::deque<MSG> posted;
  // Foreground idle hooks, oldest first, and the last handle given out.
  std::vector<IdleHook> idle_hooks;
  uintptr_t last_hook = 0;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  uintptr_t next_timer_id = 0x7000;
  MSG last{};
  // What the last look at the queue (GetMessage, PeekMessage) saw, so that
  // WaitMessage wakes only for what came after it: the count of arrivals
  // (posted messages, the quit request, invalidations) and the time, before
  // which due timers were seen.
  uint64_t arrivals = 0;
  uint64_t looked_arrivals = 0;
  uint64_t looked_at = 0;
  bool looked_paint = false;
  // Scripted input: events handed out one at a time when a loop would wait,
  // with the message clock (and the timers) following the script's times.
  struct ScriptEvent {
    HWND window;  // null: a key for the focus window
    UINT message;
    int x, y;
    WPARAM keys;  // mouse key flags, or the virtual key
    uint64_t time;
  };
  std::deque<ScriptEvent> script;
  bool scripted = false;
  uint64_t script_clock = 0;
  HWND script_window = nullptr;
  int ran_out = 0;
  // No input comes beyond the script (a batch run): the window whose mode
  // a wait that nothing can end calls off.
  bool input_ended = false;
  HWND ended_window = nullptr;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

uint64_t NowMs() {
  if (TheQueue().scripted) return TheQueue().script_clock;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Socket notices reach the queue through PostMessageA, unless a caller
// installed a poster of its own.
void InstallPoster() {
  WinSocketPoster previous = WinSocketSetPoster(PostMessageA);
  if (previous != nullptr) WinSocketSetPoster(previous);
}

// Backend events and due socket notices become posted messages.
void Pump() {
  InstallPoster();
  if (Backend().pump != nullptr) Backend().pump();
  WinSocketPollNotices(0);
}

bool IsDescendant(const Window* ancestor, const Window* w) {
  for (; w != nullptr; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

bool WindowMatches(HWND filter, HWND window) {
  if (filter == nullptr) return true;
  return IsDescendant(Find(filter), Find(window));
}

bool RangeMatches(UINT first, UINT last, UINT message) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

void KeepKeyState(const MSG& m) {
  BYTE* keys = InputState().keys;
  auto press = [&](int vk, bool down) {
    if (down) {
      if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
      keys[vk] |= 0x80;
    } else {
      keys[vk] &= static_cast<BYTE>(~0x80);
    }
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      int vk = static_cast<int>(m.wParam & 0xFF);
      press(vk, down);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) press(VK_CONTROL, down);
      if (vk == VK_LMENU || vk == VK_RMENU) press(VK_MENU, down);
      if (vk == 0xA0 || vk == 0xA1) press(VK_SHIFT, down);
      break;
    }
    default:
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        auto set = [&](int vk, bool down) {
          keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
        };
        set(VK_LBUTTON, m.wParam & MK_LBUTTON);
        set(VK_RBUTTON, m.wParam & MK_RBUTTON);
        set(VK_MBUTTON, m.wParam & MK_MBUTTON);
      }
  }
}

void Took(const MSG& m) {
  TheQueue().last = m;
  KeepKeyState(m);
}

// The first window that has an invalid area and is shown, among those the
// filter takes.
Window* PaintCandidate(HWND filter) {
  for (Window* w : AllWindows()) {
    if (w->invalid && Visible(w) && WindowMatches(filter, Handle(w))) return w;
  }
  return nullptr;
}

Timer* DueTimer(HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : TheQueue().timers) {
    if (t.due > now) continue;
    if (filter != nullptr && (t.window == nullptr || !WindowMatches(filter, t.window))) continue;
    if (best == nullptr || t.due < best->due) best = &t;
  }
  return best;
}

MSG Stamp(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m{window, message, wparam, lparam, GetTickCount(), InputState().cursor};
  return m;
}

bool TakeFromQueue(MSG* out, HWND filter, UINT first, UINT last, bool remove);

bool Take(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  Pump();
  bool found = TakeFromQueue(out, filter, first, last, remove);
  Queue& q = TheQueue();
  q.looked_arrivals = q.arrivals;
  q.looked_at = NowMs();
  q.looked_paint = PaintCandidate(nullptr) != nullptr;
  return found;
}

bool TakeFromQueue(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  Queue& q = TheQueue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (it->message != WM_QUIT &&
        (!WindowMatches(filter, it->hwnd) || !RangeMatches(first, last, it->message))) {
      continue;
    }
    *out = *it;
    if (remove) {
      q.posted.erase(it);
      Took(*out);
    }
    return true;
  }
  if (q.quit) {
    *out = Stamp(nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
    if (remove) {
      q.quit = false;
      Took(*out);
    }
    return true;
  }
  if (RangeMatches(first, last, WM_PAINT)) {
    if (Window* w = PaintCandidate(filter)) {
      *out = Stamp(Handle(w), WM_PAINT, 0, 0);
      if (remove) Took(*out);
      return true;
    }
  }
  if (RangeMatches(first, last, WM_TIMER)) {
    uint64_t now = NowMs();
    if (Timer* t = DueTimer(filter, now)) {
      *out = Stamp(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->procedure));
      if (remove) {
        t->due = now + t->elapse;
        Took(*out);
      }
      return true;
    }
  }
  return false;
}

// Blocks until the backend has input, a watched socket is readable or the
// next timer whose WM_TIMER the filter and range take falls due; timers due
// at or before `seen_until` were seen already and wake nobody. A timer the
// range leaves out never shortens the wait, so that a due one cannot keep it
// busy.
// The loop would wait: the clock moves to the next timer due before the
// next scripted event, or to that event, which is posted. A script that has
// run out cancels the mode of its window once, then asks the loops to quit,
// so that nothing waits for input that will never come.
bool HandOutScripted(HWND filter, UINT first, UINT last, uint64_t seen_until) {
  Queue& q = TheQueue();
  if (q.script.empty()) {
    ++q.ran_out;
    if (q.ran_out == 1 && Find(q.script_window) != nullptr) {
      PostMessageA(q.script_window, WM_CANCELMODE, 0, 0);
    } else {
      PostQuitMessage(1);
    }
    return true;
  }
  const Queue::ScriptEvent next = q.script.front();
  uint64_t timer_due = UINT64_MAX;
  for (const Timer& t : q.timers) {
    if (!RangeMatches(first, last, WM_TIMER)) break;
    if (filter != nullptr && (t.window == nullptr || !WindowMatches(filter, t.window))) continue;
    if (t.due <= seen_until) continue;
    timer_due = std::min(timer_due, t.due);
  }
  if (timer_due <= next.time) {
    q.script_clock = std::max(q.script_clock, timer_due);
    return true;
  }
  q.script.pop_front();
  q.script_clock = std::max(q.script_clock, next.time);
  if (next.window == nullptr) {
    WinInjectKey(static_cast<UINT>(next.keys), next.message == WM_KEYDOWN);
  } else {
    WinInjectMouse(next.window, next.message, next.x, next.y, next.keys);
  }
  return true;
}

// With input ended, a wait that no timer or socket can end calls off the
// mode of the window instead; a loop that keeps waiting regardless is told
// to quit, so that nothing waits for input that will never come.
constexpr int kCancelsBeforeQuit = 16;

void CallOffWait() {
  Queue& q = TheQueue();
  ++q.ran_out;
  if (q.ran_out <= kCancelsBeforeQuit && Find(q.ended_window) != nullptr) {
    PostMessageA(q.ended_window, WM_CANCELMODE, 0, 0);
  } else {
    PostQuitMessage(1);
  }
}

// What was drawn through a window's DC that is kept open (fetched with
// GetDC and not released) is shown before the loop waits, as drawing on a
// window shows at once.
void PresentOpenDCs() {
  for (Window* w : AllWindows()) {
    bool touched = false;
    for (HDC h : w->dcs) {
      auto* dc =
          static_cast<gdi::DC*>(WinHandleGet(reinterpret_cast<uintptr_t>(h), WinHandleKind::kDC));
      if (dc != nullptr && dc->touched) {
        dc->touched = false;
        touched = true;
      }
    }
    if (touched) Backend().presented(Handle(w));
  }
}

// Calls the idle hooks before a wait; true when one of them posted or
// invalidated something, which ends the wait before it begins. A repaint
// that waited already does not count: a loop that takes only other
// messages would otherwise call the hooks again and again without waiting.
bool RunIdleHooks() {
  Queue& q = TheQueue();
  if (q.idle_hooks.empty()) return false;
  const uint64_t arrivals = q.arrivals;
  const bool paint_before = PaintCandidate(nullptr) != nullptr;
  // A procedure may remove hooks, its own among them: a copy is walked,
  // and a hook removed meanwhile is not called.
  const std::vector<IdleHook> hooks(q.idle_hooks.rbegin(), q.idle_hooks.rend());
  for (const IdleHook& hook : hooks) {
    const bool live = std::any_of(q.idle_hooks.begin(), q.idle_hooks.end(),
                                  [&](const IdleHook& h) { return h.handle == hook.handle; });
    if (live) hook.procedure(HC_ACTION, 0, 0);
  }
  return q.arrivals != arrivals || (!paint_before && PaintCandidate(nullptr) != nullptr);
}

void WaitForInput(HWND filter, UINT first, UINT last, uint64_t seen_until) {
  InstallPoster();
  // What was drawn is shown before idle work, which may take a while.
  PresentOpenDCs();
  if (RunIdleHooks()) return;
  if (TheQueue().scripted && HandOutScripted(filter, first, last, seen_until)) return;
  int timeout = -1;
  uint64_t now = NowMs();
  for (const Timer& t : TheQueue().timers) {
    if (!RangeMatches(first, last, WM_TIMER)) break;
    if (filter != nullptr && (t.window == nullptr || !WindowMatches(filter, t.window))) continue;
    if (t.due <= seen_until) continue;
    uint64_t left = t.due > now ? t.due - now : 0;
    int ms = static_cast<int>(std::min<uint64_t>(left, 1u << 30));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  std::vector<int> fds = WinSocketWatchedDescriptors();
  if (TheQueue().input_ended && timeout < 0 && fds.empty()) {
    if (Backend().pump != nullptr) Backend().pump();
    CallOffWait();
    return;
  }
  if (Backend().wait != nullptr) {
    Backend().wait(fds.data(), static_cast<int>(fds.size()), timeout);
    return;
  }
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back(pollfd{fd, POLLIN, 0});
  int rc;
  do {
    rc = ::poll(polled.data(), polled.size(), timeout);
  } while (rc < 0 && errno == EINTR);
}

// Messages whose parameters carry pointers the receiver reads or writes
// through: they are sent, never posted, since a posted message outlives the
// buffer it names and its sender cannot vouch for it. The file dialog's
// questions are private messages of its window only.
bool CarriesPointer(HWND target, UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_COPYDATA:
    case WM_NOTIFY:
    case WM_INITDIALOG:
    case CB_ADDSTRING:
    case CB_GETLBTEXT:
    case LB_ADDSTRING:
    case LB_GETTEXT:
      return true;
    default:
      return message >= CDM_GETSPEC && message <= CDM_GETFOLDERPATH && IsFileDialogFrame(target);
  }
}

// The character a key gives in the keyboard state, 0 for none.
char KeyCharacter(UINT vk, bool shift, bool caps, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<char>(vk - 'A' + 1);
    return static_cast<char>(shift != caps ? vk : vk + ('a' - 'A'));
  }
  if (control) return 0;
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
  if (vk >= static_cast<UINT>(VK_NUMPAD0) && vk <= static_cast<UINT>(VK_NUMPAD0 + 9)) {
    return static_cast<char>('0' + (vk - VK_NUMPAD0));
  }
  struct Oem {
    UINT vk;
    char plain, shifted;
  };
  static const Oem kKeys[] = {
      {VK_SPACE, ' ', ' '},  {VK_RETURN, '\r', '\r'}, {VK_BACK, '\b', '\b'},
      {VK_TAB, '\t', '\t'},  {VK_ESCAPE, 27, 27},     {VK_MULTIPLY, '*', '*'},
      {VK_ADD, '+', '+'},    {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'}, {0xBA, ';', ':'},        {0xBB, '=', '+'},
      {0xBC, ',', '<'},      {0xBD, '-', '_'},        {0xBE, '.', '>'},
      {0xBF, '/', '?'},      {0xC0, '`', '~'},        {0xDB, '[', '{'},
      {0xDC, '\\', '|'},     {0xDD, ']', '}'},        {0xDE, '\'', '"'},
  };
  for (const Oem& k : kKeys) {
    if (k.vk == vk) return shift ? k.shifted : k.plain;
  }
  return 0;
}

bool Down(int vk) {
  return (InputState().keys[vk] & 0x80) != 0;
}

}  // namespace

Input& InputState() {
  static Input input;
  return input;
}

POINT ClampCursor(POINT p) {
  const Input& in = InputState();
  if (!in.clipped) return p;
  p.x = std::clamp(p.x, in.clip.left, std::max(in.clip.left, in.clip.right - 1));
  p.y = std::clamp(p.y, in.clip.top, std::max(in.clip.top, in.clip.bottom - 1));
  return p;
}

void ForgetWindow(HWND h) {
  Queue& q = TheQueue();
  q.posted.erase(
      std::remove_if(q.posted.begin(), q.posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
      q.posted.end());
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                [h](const Timer& t) { return t.window == h; }),
                 q.timers.end());
  Input& in = InputState();
  if (in.focus == h) in.focus = nullptr;
  if (in.capture == h) in.capture = nullptr;
  if (in.active == h) in.active = nullptr;
  WinSocketForgetWindow(h);
}

}  // namespace user

using namespace user;

BOOL WinScriptMouse(HWND window, UINT message, int x, int y, WPARAM keys, DWORD time) {
  if (Find(window) == nullptr) return FALSE;
  if (!((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSEWHEEL)) return FALSE;
  Queue& q = TheQueue();
  if (!q.scripted) {
    q.script_clock = time;
    q.scripted = true;
    q.ran_out = 0;
  }
  q.script_window = window;
  q.script.push_back(Queue::ScriptEvent{window, message, x, y, keys, time});
  return TRUE;
}

BOOL WinScriptKey(UINT virtual_key, BOOL down, DWORD time) {
  Queue& q = TheQueue();
  if (!q.scripted) {
    q.script_clock = time;
    q.scripted = true;
    q.ran_out = 0;
  }
  // The script's window, when it has none yet: the one its keys go to, so
  // that a script of keys alone is cancelled there before any quit.
  if (q.script_window == nullptr) q.script_window = GetFocus() ? GetFocus() : GetActiveWindow();
  q.script.push_back(Queue::ScriptEvent{nullptr, down ? WM_KEYDOWN : WM_KEYUP, 0, 0, virtual_key, time});
  return TRUE;
}

BOOL WinHandOutScriptedInput() {
  Queue& q = TheQueue();
  if (!q.scripted || q.script.empty()) return FALSE;
  return HandOutScripted(nullptr, 0, 0, NowMs()) ? TRUE : FALSE;
}

int WinScriptRanOut() {
  return TheQueue().ran_out;
}

void WinSetInputEnded(HWND window, BOOL ended) {
  Queue& q = TheQueue();
  q.input_ended = ended != FALSE;
  q.ended_window = ended ? window : nullptr;
  if (!q.scripted) q.ran_out = 0;
}

namespace user {
bool InputEnded() {
  return TheQueue().input_ended && !TheQueue().scripted;
}
}  // namespace user

void WinEndScript() {
  Queue& q = TheQueue();
  q.script.clear();
  q.scripted = false;
  q.script_window = nullptr;
  q.ran_out = 0;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(NowMs());
}

void Sleep(DWORD milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

BOOL PostMessageA(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  if (h != nullptr && Find(h) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (CarriesPointer(h, message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  TheQueue().posted.push_back(Stamp(h, message, wparam, lparam));
  ++TheQueue().arrivals;
  return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostMessageA(nullptr, message, wparam, lparam);
}

void PostQuitMessage(int exit_code) {
  TheQueue().quit = true;
  TheQueue().quit_code = exit_code;
  ++TheQueue().arrivals;
}

BOOL GetMessageA(MSG* msg, HWND h, UINT first, UINT last) {
  if (msg == nullptr || (h != nullptr && Find(h) == nullptr)) return -1;
  while (!Take(msg, h, first, last, true)) {
    // The backend's events may have destroyed the window waited for.
    if (h != nullptr && Find(h) == nullptr) return -1;
    WaitForInput(h, first, last, 0);
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND h, UINT first, UINT last, UINT remove) {
  if (msg == nullptr || (h != nullptr && Find(h) == nullptr)) return FALSE;
  return Take(msg, h, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Waits for something that came after the last look at the queue: what
// GetMessage or PeekMessage saw and left (a message outside their range, a
// due timer) does not end the wait, as a loop of PeekMessage over a range
// and WaitMessage would otherwise spin.
BOOL WaitMessage() {
  Queue& q = TheQueue();
  for (;;) {
    Pump();
    if (q.arrivals != q.looked_arrivals) return TRUE;
    if (!q.looked_paint && PaintCandidate(nullptr) != nullptr) return TRUE;
    uint64_t now = NowMs();
    for (const Timer& t : q.timers) {
      if (t.due > q.looked_at && t.due <= now) return TRUE;
    }
    WaitForInput(nullptr, 0, 0, q.looked_at);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam & 0xFF);
  bool control = Down(VK_CONTROL) && !Down(VK_MENU);
  char c = KeyCharacter(vk, Down(VK_SHIFT), (InputState().keys[VK_CAPITAL] & 1) != 0, control);
  if (c == 0) return FALSE;
  UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character comes before anything posted after the key.
  MSG m = *msg;
  m.message = message;
  m.wParam = static_cast<BYTE>(c);
  TheQueue().posted.push_front(m);
  ++TheQueue().arrivals;
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only the procedure of a live timer is called: lparam of a posted
    // message is not trusted as code.
    auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
    for (const Timer& t : TheQueue().timers) {
      if (t.window == msg->hwnd && t.id == msg->wParam && t.procedure == procedure) {
        procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
      }
    }
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() {
  return TheQueue().last.time;
}

DWORD GetMessagePos() {
  const POINT& p = TheQueue().last.pt;
  return static_cast<DWORD>(MAKELPARAM(p.x, p.y));
}

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = InputState().keys[vk];
  return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

short GetAsyncKeyState(int vk) {
  return static_cast<short>(GetKeyState(vk) & 0x8000);
}

BOOL GetKeyboardState(BYTE* state) {
  if (state == nullptr) return FALSE;
  std::copy_n(InputState().keys, 256, state);
  return TRUE;
}

UINT MapVirtualKeyA(UINT code, UINT map_type) {
  if (map_type != MAPVK_VK_TO_CHAR || code > 255) return 0;
  char c = KeyCharacter(code, false, false, false);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return static_cast<BYTE>(c);
}

short VkKeyScanA(char character) {
  for (int shift = 0; shift < 2; ++shift) {
    for (UINT vk = 1; vk < 256; ++vk) {
      if (vk >= static_cast<UINT>(VK_NUMPAD0) && vk <= static_cast<UINT>(VK_DIVIDE)) continue;
      if (KeyCharacter(vk, shift != 0, false, false) == character) {
        return static_cast<short>(vk | (shift ? 0x100 : 0));
      }
    }
  }
  return -1;
}

// ---- Painting ------------------------------------------------------------------

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (h == nullptr) {
    for (Window* w : AllWindows()) {
      if (w->parent == nullptr) InvalidateRect(Handle(w), nullptr, erase);
    }
    return TRUE;
  }
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  RECT r{0, 0, w->width, w->height};
  if (rect != nullptr) {
    r.left = std::max(r.left, rect->left);
    r.top = std::max(r.top, rect->top);
    r.right = std::min(r.right, rect->right);
    r.bottom = std::min(r.bottom, rect->bottom);
  }
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;
  if (w->invalid) {
    r.left = std::min(r.left, w->update.left);
    r.top = std::min(r.top, w->update.top);
    r.right = std::max(r.right, w->update.right);
    r.bottom = std::max(r.bottom, w->update.bottom);
  }
  w->update = r;
  w->invalid = true;
  if (erase) w->erase = true;
  ++TheQueue().arrivals;
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  // The area is one rectangle: it goes when the rectangle covers it.
  if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                          rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
    w->invalid = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  if (rect != nullptr) *rect = w->invalid ? w->update : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND h) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  if (w->invalid && Visible(w)) SendMessageA(h, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* paint) {
  Window* w = Find(h);
  if (w == nullptr || paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  HDC dc = GetDC(h);
  if (dc == nullptr) return nullptr;
  RECT area = w->invalid ? w->update : RECT{0, 0, 0, 0};
  bool erase = w->invalid && w->erase;
  w->invalid = false;
  w->erase = false;
  w->update = RECT{0, 0, 0, 0};
  HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
  if (clip != nullptr) {
    SelectClipRgn(dc, clip);
    DeleteObject(reinterpret_cast<HGDIOBJ>(clip));
  }
  paint->hdc = dc;
  paint->rcPaint = area;
  paint->fErase = TRUE;
  if (erase)
    paint->fErase =
        SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0 ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  return ReleaseDC(h, paint->hdc) != 0 ? TRUE : FALSE;
}

// ---- Timers --------------------------------------------------------------------

uintptr_t SetTimer(HWND h, uintptr_t id, UINT elapse, TIMERPROC procedure) {
  if (h != nullptr && Find(h) == nullptr) return 0;
  InstallPoster();
  Queue& q = TheQueue();
  elapse = std::max<UINT>(elapse, 10);
  if (h != nullptr) {
    for (Timer& t : q.timers) {
      if (t.window == h && t.id == id) {
        t.elapse = elapse;
        t.procedure = procedure;
        t.due = NowMs() + elapse;
        return id;
      }
    }
  } else {
    id = q.next_timer_id++;
  }
  q.timers.push_back(Timer{h, id, elapse, procedure, NowMs() + elapse});
  return h != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND h, uintptr_t id) {
  auto& timers = TheQueue().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.window == h && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

// ---- Hooks -----------------------------------------------------------------------

HHOOK SetWindowsHookExA(int id, HOOKPROC procedure, HINSTANCE, DWORD) {
  if (id != WH_FOREGROUNDIDLE || procedure == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Queue& q = TheQueue();
  const auto handle = reinterpret_cast<HHOOK>(++q.last_hook);
  q.idle_hooks.push_back(IdleHook{handle, procedure});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = TheQueue().idle_hooks;
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const IdleHook& h) { return h.handle == hook; });
  if (hook == nullptr || it == hooks.end()) return FALSE;
  hooks.erase(it);
  return TRUE;
}

// ---- Scripted input ------------------------------------------------------------

BOOL WinInjectMouse(HWND h, UINT message, int x, int y, WPARAM keys) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  POINT origin = ScreenOrigin(w);
  Input& in = InputState();
  in.cursor = ClampCursor(POINT{origin.x + x, origin.y + y});
  HWND target = h;
  Window* cap = Find(in.capture);
  if (cap != nullptr) {
    target = in.capture;
    POINT o = ScreenOrigin(cap);
    x = in.cursor.x - o.x;
    y = in.cursor.y - o.y;
  } else {
    x = in.cursor.x - origin.x;
    y = in.cursor.y - origin.y;
  }
  LPARAM lparam =
      message == WM_MOUSEWHEEL ? MAKELPARAM(in.cursor.x, in.cursor.y) : MAKELPARAM(x, y);
  return PostMessageA(target, message, keys, lparam);
}

BOOL WinInjectKey(UINT vk, BOOL down) {
  Input& in = InputState();
  HWND target = Find(in.focus) != nullptr ? in.focus : in.active;
  if (Find(target) == nullptr) return FALSE;
  bool alt = Down(VK_MENU) || vk == static_cast<UINT>(VK_MENU);
  UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  LPARAM lparam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  return PostMessageA(target, message, vk, lparam);
}
