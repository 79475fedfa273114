/*
 * Serves one thread's Windows message queue to callers that wait for an event of a window.
 * EVT_ReadEvent goes through the record's operations table to EVT_RunModalLoop, which peeks at the
 * next message, looks up its record by native window, translates it and passes it to handlers or
 * to the window procedure. Handlers, filters and dispatched messages may destroy a record or start
 * another loop, so users counts the frames still working with it and Release frees it. Translation
 * remembers the last key character and whether the pointer is inside, so messages must be
 * translated in queue order.
 */
#include "app/ap_event.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ut_list.h"
#include "platform/win32/user_api.h"

namespace {

// Records in the order they were linked; no lock guards the list or the flags below, so the
// toolkit must stay on one thread.
EVT_WindowList g_windows{};
// 1 while the last mouse move seen by Translate was over the loop's window; a change turns that
// move into an enter or leave event.
int g_cursorInside = 0;
int g_interruptible = 0;
int g_interruptRequest = 0;
int g_abort = 0;  // one-shot; nothing sets it yet
// The character reported for the last key press, so that its WM_CHAR is not reported twice; 255
// when none is expected.
int g_lastCharacter = 255;

HWND NativeOf(void* const* holder) {
  return holder != nullptr ? static_cast<HWND>(*holder) : nullptr;
}

HWND NativeOf(const EVT_Window* w) {
  return w != nullptr ? NativeOf(w->nativeHolder) : nullptr;
}

// ---- Handler lists ----

using HandlerLinks =
    UT_InPlaceList<EVT_HandlerNode, &EVT_HandlerNode::next, &EVT_HandlerNode::previous>;
using WindowLinks = UT_InPlaceList<EVT_Window, &EVT_Window::next, &EVT_Window::previous>;

void Append(EVT_HandlerList* list, EVT_HandlerNode* node) {
  HandlerLinks::Append(list->head, list->tail, node);
  ++list->count;
}

void Remove(EVT_HandlerList* list, EVT_HandlerNode* node) {
  HandlerLinks::Unlink(list->head, list->tail, node);
  --list->count;
}

void FreeAll(EVT_HandlerList* list) {
  for (EVT_HandlerNode* n = list->head; n != nullptr;) {
    EVT_HandlerNode* next = n->next;
    std::free(n);
    n = next;
  }
  *list = EVT_HandlerList{};
}

// A record is used by a loop or handler walk; the last user frees a record
// destroyed meanwhile.
void Hold(EVT_Window* w) {
  ++w->users;
}

void Release(EVT_Window* w) {
  // A live record that reaches zero users stays; a destroyed one is gone after this call, so
  // callers must read what they need from it first.
  if (--w->users == 0 && w->destroyed) {
    FreeAll(&w->running);
    std::free(w);
  }
}

// ---- Key codes ----

struct KeyCode {
  int vk;
  int key;
  int character;  // -1 none
};

constexpr KeyCode kKeyCodes[] = {
    {3, 29, -1},    {8, 2, 8},      {9, 3, 9},      {12, 5, -1},    {13, 6, 10},    {16, 104, -1},
    {17, 106, -1},  {162, 106, -1}, {18, 27, -1},   {164, 27, -1},  {165, 27, -1},  {19, 7, -1},
    {20, 108, -1},  {27, 10, 2},    {32, 34, 32},   {33, 17, -1},   {34, 18, -1},   {35, 19, -1},
    {36, 12, -1},   {37, 13, 128},  {38, 14, 130},  {39, 15, 129},  {40, 16, 131},  {41, 21, -1},
    {42, 22, -1},   {43, 23, -1},   {45, 24, -1},   {46, 11, -1},   {190, 11, -1},  {47, 30, -1},
    {106, 53, '*'}, {107, 54, '+'}, {108, 55, -1},  {109, 56, '-'}, {110, 57, '.'}, {111, 58, '/'},
    {144, 33, -1},  {145, 8, -1},   {163, 107, -1},
};

KeyCode LookUpKey(int vk) {
  // Keypad digits and function keys are computed: 98 gives key 61 and character '2' (48 + 2), and
  // 113 gives key 70 without a character.
  if (vk >= 96 && vk <= 105) return {vk, 59 + vk - 96, '0' + vk - 96};
  if (vk >= 112 && vk <= 135) return {vk, 69 + vk - 112, -1};
  for (const KeyCode& k : kKeyCodes)
    if (k.vk == vk) return k;
  return {vk, 0, -1};
}

// Keys that must not go through VkKeyScanA, which would take their codes for characters: 37 to 40
// are also the codes of %, &, ' and (, and 107 is that of k.
bool LooksUpDirectly(int vk) {
  return vk == VK_SUBTRACT || vk == VK_ADD || vk == VK_CONTROL || vk == VK_ESCAPE ||
         (vk >= VK_LEFT && vk <= VK_DOWN);
}

int KeyState() {
  int state = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) state |= 12;
  if (GetKeyState(VK_CAPITAL) & 1) state |= 2;
  return state;
}

bool ControlHeld() {
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// ---- Mouse messages ----

void MousePosition(HWND reference, const MSG* m, EVT_Event* ev) {
  // The message's point is in screen pixels whichever window got it; without a reference window it
  // stays that way.
  POINT p = m->pt;
  if (reference != nullptr) ScreenToClient(reference, &p);
  ev->x = p.x;
  ev->y = p.y;
  ev->time = static_cast<int>(m->time);
}

void MouseModifiers(WPARAM keys, EVT_Event* ev) {
  // Replaces the button a caller set before; callers test the other buttons afterwards, so the
  // last held button tested is the one reported.
  if (keys & MK_RBUTTON) {
    ev->state |= 1;
    ev->button = 3;
  }
  if (keys & MK_CONTROL) ev->state |= 16;
  if (keys & MK_SHIFT) ev->state |= 12;
}

EVT_Window* FindRecord(HWND native) {
  for (EVT_Window* w = g_windows.head; w != nullptr; w = w->next)
    if (NativeOf(w) == native) return w;
  return nullptr;
}

// The bit of the mask that stands for an event type. Motion has two: type 3 gives 8, or 0x800 when
// the mask asks for merged moves; a key press (6) gives 64. Types outside 0 to 31 give 0, which
// matches no mask and avoids an undefined shift.
unsigned MaskBit(unsigned mask, int type) {
  if (type == EVT_MOTION) return (mask & EVT_MOTION_COMPRESS) ? EVT_MOTION_COMPRESS : 8u;
  return type >= 0 && type < 32 ? 1u << type : 0u;
}

// ---- Window-system operations ----

void WinDestroy(EVT_Window* w) {
  std::free(w->nativeHolder);
  w->nativeHolder = nullptr;
}

void* WinEventWindow(EVT_Window*, EVT_Event* ev) {
  return ev != nullptr ? ev->nativeWindow : nullptr;
}

int WinModifierState(EVT_Window*) {
  return KeyState() | (ControlHeld() ? 16 : 0);
}

void WinRequestExit(EVT_Window* w) {
  // Without a running loop the request is dropped, so that it does not cancel a loop started
  // later.
  if (w->loopRunning) w->exitRequest = 1;
}

const EVT_Operations kWindowsOperations = {
    EVT_RunModalLoop, WinDestroy, WinEventWindow, WinModifierState, EVT_PeekEvent, WinRequestExit,
};

}  // namespace

int EVT_NewWindow(EVT_Window** out) {
  if (out == nullptr) return 1;
  *out = static_cast<EVT_Window*>(std::calloc(1, sizeof(EVT_Window)));
  if (*out == nullptr) return 1;
  EVT_LinkWindow(*out);
  return 0;
}

int EVT_CreateWindow(void* nativeWindow, EVT_Window** out) {
  if (out == nullptr) return 1;
  if (EVT_NewWindow(out) != 0) return 1;
  EVT_Window* w = *out;
  w->operations = &kWindowsOperations;
  w->nativeHolder = static_cast<void**>(std::calloc(1, sizeof(void*)));
  if (w->nativeHolder == nullptr) {
    EVT_DestroyWindow(w);
    *out = nullptr;
    return 1;
  }
  *w->nativeHolder = nativeWindow;
  return 0;
}

void EVT_DestroyWindow(EVT_Window* w) {
  if (w == nullptr || w->destroyed) return;
  EVT_UnlinkWindow(w);
  FreeAll(&w->handlers);
  if (w->operations && w->operations->destroy) w->operations->destroy(w);
  w->eventFilter = w->dispatchFilter = nullptr;
  if (w->users > 0) {
    // A loop or handler walk of this record is still on the stack: it
    // returns and the last of them frees the record.
    w->destroyed = 1;
    w->exitRequest = 1;
    return;
  }
  // The running list can be freed here since no walk is active; otherwise the walk frees its own
  // node and Release the rest.
  FreeAll(&w->running);
  std::free(w);
}

void EVT_LinkWindow(EVT_Window* w) {
  if (w == nullptr) return;
  g_windows.initialised = 1;
  WindowLinks::Append(g_windows.head, g_windows.tail, w);
  ++g_windows.count;
}

void EVT_UnlinkWindow(EVT_Window* w) {
  if (w == nullptr) return;
  // Membership is checked by a walk, so that unlinking a record twice leaves the list and its
  // count as they are.
  bool linked = false;
  for (EVT_Window* s = g_windows.head; s != nullptr; s = s->next)
    if (s == w) linked = true;
  if (!linked) return;
  WindowLinks::Unlink(g_windows.head, g_windows.tail, w);
  --g_windows.count;
}

EVT_WindowList* EVT_GetWindowList(void) {
  return &g_windows;
}

void* EVT_GetNativeWindow(const EVT_Window* w) {
  return NativeOf(w);
}

int EVT_AddHandler(EVT_Window* w, unsigned mask, EVT_Handler handler, void* data) {
  if (w == nullptr || w->destroyed) return 1;
  auto* node = static_cast<EVT_HandlerNode*>(std::calloc(1, sizeof(EVT_HandlerNode)));
  if (node == nullptr) return 1;
  node->mask = mask;
  node->handler = handler;
  node->data = data;
  Append(&w->handlers, node);
  return 0;
}

EVT_Window* EVT_SetEventFilter(EVT_Window* w, EVT_Filter filter, void* data, EVT_Filter* previous,
                               void** previousData) {
  if (w == nullptr) return nullptr;
  if (previous) *previous = w->eventFilter;
  if (previousData) *previousData = w->eventFilterData;
  w->eventFilter = filter;
  w->eventFilterData = data;
  return w;
}

EVT_Window* EVT_SetDispatchFilter(EVT_Window* w, EVT_Filter filter, void* data,
                                  EVT_Filter* previous, void** previousData) {
  if (w == nullptr) return nullptr;
  if (previous) *previous = w->dispatchFilter;
  if (previousData) *previousData = w->dispatchFilterData;
  w->dispatchFilter = filter;
  w->dispatchFilterData = data;
  return w;
}

int EVT_ReadEvent(EVT_Window* w, unsigned mask, unsigned otherMask, unsigned dispatchMask,
                  EVT_Event* ev) {
  if (ev == nullptr) return 0;
  *ev = EVT_Event{};
  if ((g_interruptRequest && g_interruptible) || g_abort) {
    ev->type = EVT_CANCEL;
    g_abort = 0;
    return 0;
  }
  if (w == nullptr || w->destroyed || w->operations == nullptr || w->operations->read == nullptr) {
    ev->type = EVT_CANCEL;
    return 0;
  }
  const int r = w->operations->read(w, mask, otherMask, dispatchMask, ev);
  // Looked at again because handlers and dispatched messages run during the read and may have set
  // the request. The record may have been freed by then, so nothing from here on touches it.
  if ((g_interruptRequest && g_interruptible) || r == EVT_READ_CANCELLED || g_abort)
    ev->type = EVT_CANCEL;
  g_abort = 0;
  return 0;
}

namespace {

// Translates a message; `taken` says whether it has left the queue. A
// system "close" is posted again only then, so that it still reaches its
// window after the loop ends: one left in the queue (a look ahead, a
// message the loop ends on, a look after dispatching it) is not copied.
int Translate(void* const* holder, const MSG* m, EVT_Event* ev, bool taken) {
  const HWND reference = NativeOf(holder);
  ev->type = EVT_NONE;
  ev->state = 0;
  ev->message = static_cast<int>(m->message);
  ev->nativeWindow = m->hwnd;
  switch (m->message) {
    case WM_ACTIVATE:
      if (LOWORD(m->wParam) == WA_INACTIVE) ev->type = EVT_LEAVE;
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      ev->type = EVT_LEAVE;
      return 0;
    case WM_NCLBUTTONDOWN:
      if (m->wParam == HTCLOSE) {
        ev->type = EVT_CLOSE;
        return 1;
      }
      return 0;
    case WM_CLOSE:
      ev->type = EVT_CLOSE;
      return 1;
    case WM_SYSCOMMAND:
      if ((m->wParam & 0xFFF0) == SC_CLOSE) {
        ev->type = EVT_CLOSE;
        if (taken) PostMessageA(m->hwnd, m->message, m->wParam, m->lParam);
        return 1;
      }
      ev->type = EVT_NONE;
      return 1;
    case WM_KEYDOWN: {
      const int vk = static_cast<int>(m->wParam & 0xFF);
      KeyCode code{vk, 0, -1};
      if (LooksUpDirectly(vk)) {
        code = LookUpKey(vk);
      } else {
        // Reads the virtual key code as a character and asks for the key that types it; -1 means
        // the layout has none, and the key stays 0 without a character. For space, 32 leads back
        // to 32, giving key 34 and character 32.
        const short scan = VkKeyScanA(static_cast<char>(vk));
        if (scan != -1) code = LookUpKey(scan & 0xFF);
      }
      ev->type = EVT_KEY_PRESS;
      ev->key = code.key;
      ev->character = code.character >= 0 ? static_cast<unsigned char>(code.character) : 0;
      ev->state |= KeyState();
      if (ControlHeld()) {
        ev->state |= 16;
        // With control down the virtual key code serves as the character: control with C reports
        // 67.
        ev->character = static_cast<unsigned char>(vk);
      }
      ev->time = static_cast<int>(m->time);
      // Enter is reported through its WM_CHAR instead: 255 cannot equal 13, so that message
      // becomes the key press.
      if (vk == VK_RETURN) {
        ev->type = EVT_NONE;
        g_lastCharacter = 255;
        return 1;
      }
      // WM_CHAR compares with this. Without control, space stores 32 and its WM_CHAR is swallowed;
      // a letter stores 0, since the table has no letters, and is reported by WM_CHAR in its
      // proper case.
      g_lastCharacter = ev->character;
      // Keypad add and subtract reach the window procedure (zoom keys).
      if (vk == VK_ADD || vk == VK_SUBTRACT) ev->type = EVT_NONE;
      return 0;
    }
    case WM_KEYUP: {
      const int vk = static_cast<int>(m->wParam & 0xFF);
      ev->type = EVT_KEY_RELEASE;
      ev->character = static_cast<unsigned char>(VkKeyScanA(static_cast<char>(vk)) & 0xFF);
      ev->state |= KeyState() | (ControlHeld() ? 16 : 0);
      ev->time = static_cast<int>(m->time);
      g_lastCharacter = 255;
      return 0;
    }
    case WM_CHAR: {
      if (m->hwnd != reference) return 1;
      const int c = static_cast<int>(m->wParam & 0xFF);
      const int last = g_lastCharacter;
      g_lastCharacter = 255;
      // Same character as the key press just reported: an echo, passed on as EVT_NONE. The memory
      // was cleared above, so a later equal character counts as new.
      if (c == last) {
        ev->type = EVT_NONE;
        return 0;
      }
      ev->type = EVT_KEY_PRESS;
      ev->key = 1;
      ev->character = static_cast<unsigned char>(c);
      ev->time = static_cast<int>(m->time);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ev->type = EVT_MOTION;
      MouseModifiers(m->wParam, ev);
      if (m->wParam & MK_LBUTTON) {
        ev->state |= 1;
        ev->button = 1;
      } else if (m->wParam & MK_MBUTTON) {
        ev->state |= 1;
        ev->button = 2;
      }
      MousePosition(reference, m, ev);
      const bool onWindow = reference != nullptr && WindowFromPoint(m->pt) == reference;
      if (!g_cursorInside && onWindow) {
        ev->type = EVT_ENTER;
        g_cursorInside = 1;
      } else if (g_cursorInside && !onWindow) {
        ev->type = EVT_LEAVE;
        g_cursorInside = 0;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      ev->type = m->message == WM_LBUTTONDOWN ? EVT_BUTTON_PRESS
                 : m->message == WM_LBUTTONUP ? EVT_BUTTON_RELEASE
                                              : EVT_DOUBLE_CLICK;
      ev->button = 1;
      MouseModifiers(m->wParam, ev);
      if (m->wParam & MK_MBUTTON) {
        ev->state |= 1;
        ev->button = 2;
      }
      MousePosition(reference, m, ev);
      if (m->message == WM_LBUTTONDOWN && IsWindow(m->hwnd)) SetFocus(m->hwnd);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      const bool down = m->message == WM_MBUTTONDOWN;
      // With a wheel mouse the middle button gets its own types, 16 and 17, so a mask for button
      // presses does not take it.
      if (GetSystemMetrics(SM_MOUSEWHEELPRESENT)) {
        ev->type = down ? EVT_MIDDLE_PRESS : EVT_MIDDLE_RELEASE;
      } else {
        ev->type = down ? EVT_BUTTON_PRESS : EVT_BUTTON_RELEASE;
      }
      ev->button = 2;
      MouseModifiers(m->wParam, ev);
      if (m->wParam & MK_LBUTTON) {
        ev->state |= 1;
        ev->button = 1;
      }
      MousePosition(reference, m, ev);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // The wheel distance is the signed high word: 120 is forward, 0xFF88 is -120 and so
      // backward.
      ev->type =
          static_cast<short>(HIWORD(m->wParam)) >= 0 ? EVT_WHEEL_FORWARD : EVT_WHEEL_BACKWARD;
      MousePosition(reference, m, ev);
      return 0;
    case WM_RBUTTONDOWN:
      ev->type = EVT_CANCEL;
      ev->aborted = 1;
      return 1;
    case EVT_MSG_CANCEL:
    case WM_CANCELMODE:  // the window's mode is called off: input that runs out
      ev->type = EVT_CANCEL;
      return 1;
    case EVT_MSG_CROSSING:
      if (m->wParam == 0)
        ev->type = EVT_LEAVE;
      else if (m->wParam == 1 || m->wParam == 2)
        ev->type = EVT_ENTER;
      return 0;
    case WM_PARENTNOTIFY:
      return 0;
    default:
      ev->type = EVT_NONE;
      return 1;
  }
}

}  // namespace

int EVT_TranslateMessage(void* const* holder, const MSG* m, EVT_Event* ev) {
  return Translate(holder, m, ev, true);
}

int EVT_DispatchToHandlers(EVT_Window* w, EVT_Event* ev) {
  if (w == nullptr || w->destroyed) return 0;
  int called = 0;
  Hold(w);
  // Nodes that ran move to the end of the list, so the walk visits as many
  // nodes as there were when it began: each of them once.
  int left = w->handlers.count;
  // With A, B, C and an event that B's mask skips: A runs and goes to the end (B, C, A), B is
  // passed, C runs, and the list ends as B, A, C with left at 0 before A comes round again.
  for (EVT_HandlerNode* node = w->handlers.head; node != nullptr && left-- > 0;) {
    EVT_HandlerNode* next = node->next;
    if (!(node->mask & MaskBit(node->mask, ev->type))) {
      node = next;
      continue;
    }
    Remove(&w->handlers, node);
    // On the running list the node outlives EVT_DestroyWindow, which frees just the handlers list
    // while users is above 0.
    Append(&w->running, node);
    node->handler(w, ev, node->data);
    called = 1;
    Remove(&w->running, node);
    if (w->destroyed) {
      // The record's handler list is already freed, so the node cannot go back and is freed here.
      std::free(node);
      break;
    }
    Append(&w->handlers, node);
    node = next;
  }
  Release(w);
  return called;
}

int EVT_RunModalLoop(EVT_Window* w, unsigned a, unsigned b, unsigned c, EVT_Event* ev) {
  if (w == nullptr || ev == nullptr) return 0;
  Hold(w);
  w->loopRunning = 1;
  // Ends the loop with an event of W.
  auto done = [&](int type, int aborted = -1) {
    ev->type = type;
    ev->window = w;
    if (aborted >= 0) ev->aborted = aborted;
    return true;
  };
  for (;;) {
    MSG m{};
    // Blocks while the queue is empty; the exit request is looked at before
    // every wait.
    bool ended = false;
    for (;;) {
      if (w->destroyed) {
        ended = done(EVT_CLOSE);
        break;
      }
      if (w->exitRequest) {
        w->exitRequest = 0;
        ended = done(EVT_CANCEL);
        break;
      }
      if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
      WaitMessage();
    }
    if (ended) break;
    // The quit message stays in the queue, so that an enclosing loop finds it as well.
    if (m.message == WM_QUIT) {
      done(EVT_CLOSE);
      break;
    }
    if (m.hwnd == nullptr || !IsWindow(m.hwnd)) {
      PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
      // A thread timer's procedure still runs; other orphans are dropped.
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.lParam != 0) DispatchMessageA(&m);
      continue;
    }
    EVT_Window* s = FindRecord(m.hwnd);
    // A window without a record: with b set, a close or the event filter may end the loop before
    // the message is taken, and such a message stays in the queue.
    if (s == nullptr) {
      if (b != 0 && w->eventFilter != nullptr) {
        // A key is translated into its character only once it is taken
        // from the queue: the character goes in at the queue's front, and
        // a key translated while still queued would be read again behind
        // it, without end.
        EVT_Event probe{};
        Translate(w->nativeHolder, &m, &probe, false);
        probe.window = w;
        if (probe.type == EVT_CLOSE) {
          *ev = probe;
          done(EVT_CLOSE);
          break;
        }
        if (((MaskBit(b, probe.type) & b) || probe.type == EVT_NONE) &&
            w->eventFilter(w, &probe, w->eventFilterData) != 0) {
          *ev = probe;
          done(EVT_CANCEL);
          break;
        }
        if (probe.type == EVT_LEAVE) {
          PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
          if (g_windows.tail != nullptr) EVT_DispatchToHandlers(g_windows.tail, &probe);
          *ev = probe;
          break;
        }
        if (probe.type == EVT_KEY_PRESS || probe.type == EVT_KEY_RELEASE) {
          PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
          TranslateMessage(&m);
          *ev = probe;
          break;
        }
      }
      PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
      TranslateMessage(&m);
      DispatchMessageA(&m);
      // The dispatch may have destroyed the loop's record; the next round sees that and ends with
      // a close.
      if (w->destroyed) continue;
      if (c != 0 && w->dispatchFilter != nullptr) {
        EVT_Event probe{};
        Translate(w->nativeHolder, &m, &probe, false);
        probe.window = w;
        if (MaskBit(c, probe.type) & c) {
          // 1 ends the loop as a cancel and 2 as EVT_FILTER_END; other answers let it go on. The
          // rest of the event still describes the dispatched message.
          const int f = w->dispatchFilter(w, &probe, w->dispatchFilterData);
          if (f == 1 || f == 2) {
            *ev = probe;
            done(f == 1 ? EVT_CANCEL : EVT_FILTER_END);
            break;
          }
        }
      }
      continue;
    }
    // A message of a toolkit window.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    // Merging stops at the first message that is not a move of the same window, so a click keeps
    // its place: move, move, press, move yields the second move, with the press next in the queue.
    if ((a & EVT_MOTION_COMPRESS) && m.message == WM_MOUSEMOVE) {
      MSG next{};
      bool quit = false;
      while (PeekMessageA(&next, nullptr, 0, 0, PM_NOREMOVE)) {
        if (next.message == WM_QUIT) {
          quit = true;
          break;
        }
        if (next.message != WM_MOUSEMOVE || next.hwnd != m.hwnd) break;
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
      }
      if (quit) {
        done(EVT_CLOSE);
        break;
      }
    }
    TranslateMessage(&m);
    EVT_Event e{};
    const int notEvent = EVT_TranslateMessage(w->nativeHolder, &m, &e);
    if (notEvent) {
      if (e.type == EVT_CLOSE) {
        e.window = w;
        *ev = e;
        break;
      }
      DispatchMessageA(&m);
      if (e.type == EVT_CANCEL) {
        e.window = w;
        *ev = e;
        break;
      }
      continue;
    }
    e.window = s;
    // Input to another toolkit window: a button press there calls the loop off, as does the event
    // filter by a nonzero answer; the message is then not dispatched.
    if (s != w) {
      bool abort = e.type == EVT_BUTTON_PRESS;
      if (!abort && w->eventFilter != nullptr)
        abort = w->eventFilter(w, &e, w->eventFilterData) != 0;
      if (abort) {
        e.window = w;
        *ev = e;
        done(EVT_CANCEL, 1);
        break;
      }
    }
    // The event is copied out before the handlers run, so what they change in e does not reach the
    // caller. A leave ends the loop from whichever toolkit window it comes, even if the mask lacks
    // it.
    if (((MaskBit(a, e.type) & a) && s == w) || e.type == EVT_LEAVE) {
      *ev = e;
      EVT_DispatchToHandlers(s, &e);
      break;
    }
    // The window procedure gets the message just when no handler ran for it.
    if (!EVT_DispatchToHandlers(s, &e)) DispatchMessageA(&m);
  }
  w->loopRunning = 0;
  // Must come before Release, which may free the record.
  if (w->destroyed) ev->window = nullptr;
  Release(w);
  return 0;
}

void EVT_PeekEvent(EVT_Window* w, EVT_Event* ev, int wait) {
  if (ev == nullptr) return;
  *ev = EVT_Event{};
  MSG m{};
  if (wait) {
    while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
  }
  if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) return;
  EVT_Window* s = FindRecord(m.hwnd);
  // The message is not taken from the queue, so a later read meets it again; Translate still
  // updates the remembered character and pointer flag.
  Translate(s != nullptr ? s->nativeHolder : (w ? w->nativeHolder : nullptr), &m, ev, false);
  ev->window = s;
}

void EVT_RequestExit(EVT_Window* w) {
  if (w == nullptr || w->operations == nullptr || w->operations->requestExit == nullptr) return;
  w->operations->requestExit(w);
}

void* EVT_GetEventWindow(EVT_Window* w, EVT_Event* ev) {
  if (w == nullptr || w->operations == nullptr || w->operations->eventWindow == nullptr)
    return nullptr;
  return w->operations->eventWindow(w, ev);
}

int EVT_GetModifierState(EVT_Window* w) {
  if (w == nullptr || w->operations == nullptr || w->operations->modifierState == nullptr) return 0;
  return w->operations->modifierState(w);
}

int EVT_GetInterruptible(void) {
  return g_interruptible;
}
void EVT_SetInterruptible(int flag) {
  g_interruptible = flag;
}
int EVT_GetInterruptRequest(void) {
  return g_interruptRequest;
}
void EVT_SetInterruptRequest(int flag) {
  g_interruptRequest = flag;
}

void EVT_ResetInputState(void) {
  g_cursorInside = 0;
  g_lastCharacter = 255;
  g_abort = 0;
}

namespace {

int g_waitTimedOut = 0;
void WaitTimerFired(HWND, UINT, uintptr_t, DWORD) {
  g_waitTimedOut = 1;
}

// What ends the wait must be left in the queue for the caller; quit is listed because taking and
// dispatching it would lose it.
bool IsInput(const MSG& m) {
  return (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
         (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || m.message == WM_QUIT ||
         m.message == WM_CLOSE || m.message == WM_NCLBUTTONDOWN || m.message == EVT_MSG_CANCEL;
}

}  // namespace

int EVT_WaitForInput(int milliseconds) {
  // A dispatched message may call this function again; the saved value keeps the inner wait's
  // expiry from ending the outer one.
  const int saved = g_waitTimedOut;
  g_waitTimedOut = 0;
  uintptr_t timer = 0;
  // With 0 or less there is no timer, and the wait ends as soon as the queue is empty.
  if (milliseconds > 0)
    timer = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), WaitTimerFired);
  int result = 0;
  for (;;) {
    MSG m{};
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (IsInput(m)) {
        result = 1;
        break;
      }
      PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
      DispatchMessageA(&m);
      continue;
    }
    // Tested with an empty queue, so input that came together with the expiry still counts.
    if (g_waitTimedOut || timer == 0) break;
    WaitMessage();
  }
  if (timer != 0) KillTimer(nullptr, timer);
  g_waitTimedOut = saved;
  return result;
}
