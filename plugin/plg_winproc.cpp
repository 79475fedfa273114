// The procedure of the browser's child window once an instance has it:
// paint, keys, menu commands and the mouse go to the window layer; three
// private messages carry a reply line for the Java bridge, an event for the
// page and the about box. Every message is answered here with 1; the
// procedure the window had is never called.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/host_event.h"
#include "foundation/ut_error.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "plugin/plg_globals.h"
#include "plugin/plg_run.h"
#include "winui/wui_about.h"
#include "winui/wui_console.h"
#include "winui/wui_draw_to_dc.h"
#include "winui/wui_host.h"
#include "winui/wui_menu.h"
#include "winui/wui_menu_command.h"
#include "winui/wui_messages.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"

namespace {

// The stream text written for each event id.
const char* const kStreamTexts[] = {"MouseClick",      "MouseDblClick",     "MouseDown",
                                    "MouseMove",       "MouseUp",           "MouseEnterGroup",
                                    "MouseExitGroup",  "MousePressGroup",   "MouseReleaseGroup",
                                    "Mouse2PressGroup", "Mouse2ReleaseGroup"};
// The Rarazu method of each event id.
const int kMethods[] = {PLG_RARAZU_CURSORENTER,         PLG_RARAZU_BUTTON1RELEASE,
                        PLG_RARAZU_CURSOREXIT,          PLG_RARAZU_MOUSEMOVE,
                        PLG_RARAZU_BUTTON1PRESS,        PLG_RARAZU_CURSORENTERGROUP,
                        PLG_RARAZU_CURSOREXITGROUP,     PLG_RARAZU_BUTTON1PRESSGROUP,
                        PLG_RARAZU_BUTTON1RELEASEGROUP, PLG_RARAZU_BUTTON2PRESSGROUP,
                        PLG_RARAZU_BUTTON2RELEASEGROUP};

jstring CleanString(JRIEnv* env, const char* text) {
  if (text == nullptr) return nullptr;
  std::string copy = text;
  PLG_CleanEventText(copy.data());
  return JRI_NewStringUTF(env, copy.data(), static_cast<uint32_t>(copy.size()));
}

void SendHostEvent(const HostEvent* event) {
  PLG_Globals* g = PLG_GetGlobals();
  PluginInstance* record = PLG_FindInstanceOfWindow(PLG_TargetWindow());
  if (record == nullptr) record = g->tail;
  JRIEnv* env = NPN_GetJavaEnv();
  jref peer = record != nullptr ? NPN_GetJavaPeer(record->instance) : nullptr;
  bool known = event->id >= 0 && event->id <= 10;
  char x_text[64] = "", y_text[64] = "";
  if (event->id == 3 && event->data != nullptr) {
    const float* xy = static_cast<const float*>(event->data);
    std::snprintf(x_text, sizeof x_text, "%f", xy[0]);
    std::snprintf(y_text, sizeof y_text, "%f", xy[1]);
  }
  if (env != nullptr && peer != nullptr && known) {
    JRIValue args[4];
    int count = 0;
    args[count++].i = event->id;
    if (event->id == 3) {
      args[count++].l = JRI_NewStringUTF(env, x_text, static_cast<uint32_t>(std::strlen(x_text)));
      args[count++].l = JRI_NewStringUTF(env, y_text, static_cast<uint32_t>(std::strlen(y_text)));
    } else {
      args[count++].l = CleanString(env, static_cast<const char*>(event->data));
      if (event->id >= 5) {
        args[count++].l = CleanString(env, event->second);
        args[count++].l = CleanString(env, event->third);
      }
    }
    JRIMethodID method = PLG_RarazuMethod(kMethods[event->id]);
    if (method >= 0) JRI_CallMethod(env, peer, method, args, count, nullptr);
  }
  std::string text = known ? kStreamTexts[event->id] : "None";
  if (event->id == 3) text = std::string("MouseMove ") + x_text + " " + y_text;
  PLG_WriteToStream(text.c_str());
}

}  // namespace

void PLG_AppendPendingReply(const char* text) {
  if (text == nullptr) return;
  PLG_Globals* g = PLG_GetGlobals();
  size_t old = g->pendingReply != nullptr ? std::strlen(g->pendingReply) : 0;
  size_t add = std::strlen(text);
  char* grown = static_cast<char*>(std::realloc(g->pendingReply, old + add + 1));
  if (grown == nullptr) return;
  std::memcpy(grown + old, text, add + 1);
  g->pendingReply = grown;
}

char* PLG_TakePendingReply(void) {
  PLG_Globals* g = PLG_GetGlobals();
  char* reply = g->pendingReply;
  g->pendingReply = nullptr;
  return reply;
}

namespace {

// The structure view's requests go to the browser's own procedure for this
// window as the tree in text: a first record "show", "refresh" or "hide",
// then one per node, each ended by a NUL byte. Once the browser has it,
// stale nodes go and the new and changed marks are cleared.
void PassStructureView(PluginInstance* record, UINT message, WSYS_HostRequestRecord* request) {
  if (request == nullptr || request->code != AP_STRUCTURE_VIEW_REQUEST ||
      request->parameters == nullptr || record->savedProc == nullptr)
    return;
  auto* view = static_cast<AP_StructureView*>(request->parameters);
  char* tree = nullptr;
  int length = 0;
  if (!AP_FormatStructureView(view, &tree, &length)) return;
  std::string text = message == WUI_MSG_HOST_REQUEST ? "show"
                     : request->value == 1           ? "hide"
                                                     : "refresh";
  text += '\0';
  text.append(tree, static_cast<size_t>(length));
  std::free(tree);
  COPYDATASTRUCT data{static_cast<uintptr_t>(AP_STRUCTURE_VIEW_REQUEST),
                      static_cast<DWORD>(text.size()), text.data()};
  CallWindowProcA(record->savedProc, record->hwnd, WM_COPYDATA,
                  reinterpret_cast<WPARAM>(record->hwnd), reinterpret_cast<LPARAM>(&data));
  AP_AcceptStructureView(view);
}

}  // namespace

LRESULT PLG_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  PLG_Globals* g = PLG_GetGlobals();
  PluginInstance* record = g->head;
  while (record != nullptr && record->hwnd != window) record = record->next;
  g->matched = record;
  if (record == nullptr) return 1;
  // Once the instance's window has closed (closewindow, the exit words) the
  // browser's window is the browser's again to paint and size: it shows
  // its own background, not the last picture.
  const bool closed = record->window == nullptr || !OB_IsWindow(record->window) ||
                      AP_GetWindowData(record->window) == nullptr;
  if (closed && record->savedProc != nullptr &&
      (message == WM_PAINT || message == WM_ERASEBKGND || message == WM_SIZE))
    return CallWindowProcA(record->savedProc, window, message, wparam, lparam);
  switch (message) {
    case WM_PAINT:
      if (record->window != nullptr && record->subclassedHwnd != nullptr) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(record->subclassedHwnd, &paint);
        WUI_PaintWindow(record->subclassedHwnd, dc, 0);
        EndPaint(record->subclassedHwnd, &paint);
      }
      break;
    case WM_KEYDOWN:
    case WM_CHAR: {
      // The keypad's plus and minus come as keys, the main keyboard's as
      // the characters '+' and '-' (whatever key gives them); the keypad's
      // own character after its key is not a second zoom.
      static bool keypad_sign = false;
      const unsigned code = wparam & 0xFF;
      int zoom = -1;  // 1 in, 0 out
      bool fit = false;
      if (message == WM_KEYDOWN) {
        keypad_sign = code == 0x6B || code == 0x6D;
        if (keypad_sign) zoom = code == 0x6B ? 1 : 0;
        fit = code == 0x46 || code == 0x66;
      } else {
        if ((code == 0x2B || code == 0x2D) && !keypad_sign) zoom = code == 0x2B ? 1 : 0;
        keypad_sign = false;
      }
      OB_Window* model = WUI_GetModelWindow(window);
      if (model == nullptr) break;
      if (message == WM_KEYDOWN) AP_SetFocusWindow(model);
      if (zoom < 0 && !fit) break;
      POINT cursor{};
      GetCursorPos(&cursor);
      ScreenToClient(window, &cursor);
      UT_Point device{static_cast<float>(cursor.x), static_cast<float>(cursor.y)};
      UT_Point at{};
      OB_DeviceToWindowPoint(model, &at, &device);
      if (zoom >= 0) {
        AP_ZoomAtPoint(model, zoom, at.x, at.y);
      } else {
        AP_ZoomToFit(model, 0);
      }
      break;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wparam & 0xFFFF);
      if (id >= 31000 && id <= 31899) {
        WUI_RunPopupCommand(window, id);
      } else {
        char* text = WUI_GetToolBarCommand(window, id);
        if (text != nullptr) {
          WUI_RunMenuCommand(window, text);
          std::free(text);
        } else {
          // A menu command nobody can run is said, not passed over.
          UT_Diagnostic("[PLG_WindowProc] ***No menu item of the window's menu bar runs a command "
                        "of id %d: the items' ids count from 1 in menu order***\n",
                        id);
        }
      }
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN: {
      // Coordinates are signed: a drag left of or above the window gives
      // negative values, not large ones.
      int x = static_cast<int16_t>(lparam & 0xFFFF);
      int y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
      WUI_EventSource source{1, window};
      if (message == WM_MOUSEMOVE) {
        OB_Window* model = WUI_GetModelWindow(window);
        if (model != nullptr) AP_SetFocusWindow(model);
        SetFocus(window);
        WUI_OnMouseMove(&source, x, y);
      } else if (message == WM_LBUTTONDOWN) {
        WUI_OnButtonDown(&source, 0, x, y, static_cast<int>(wparam));
      } else if (message == WM_LBUTTONUP) {
        WUI_OnButtonUp(&source, x, y);
      } else {
        WUI_OnRightButtonDown(&source, 0, x, y, static_cast<int>(wparam));
      }
      break;
    }
    case WUI_MSG_API_SOCKET:
      WUI_OnApiSocket(wparam, lparam);
      break;
    case WUI_MSG_CONSOLE_STARTED:
      WUI_ConnectConsole(record->window);
      break;
    case WUI_MSG_REPLY_LINE:
      // Every reply line of the running command is kept, in order.
      PLG_AppendPendingReply(reinterpret_cast<const char*>(lparam));
      break;
    case WUI_MSG_HOST_EVENT:
      if (lparam != 0) SendHostEvent(reinterpret_cast<const HostEvent*>(lparam));
      break;
    case WUI_MSG_HOST_REQUEST:
    case WUI_MSG_HOST_REFRESH:
      PassStructureView(record, message, reinterpret_cast<WSYS_HostRequestRecord*>(lparam));
      break;
    case WUI_MSG_ABOUT: {
      auto* about = reinterpret_cast<WUI_AboutRecord*>(lparam);
      if (about != nullptr) {
        about->helpCallback = PLG_OpenHelpPage;
        about->owner = window;
        WUI_ShowAboutBox(window, about);
      }
      break;
    }
    default:
      break;
  }
  return 1;
}
