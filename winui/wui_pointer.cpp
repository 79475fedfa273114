// Pointer events on hotspots and groups, and pop-up menus (see
// wui_pointer.h).
#include "winui/wui_pointer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_event.h"
#include "app/ap_group.h"
#include "app/ap_hotspot.h"
#include "app/ap_magnifier.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "winui/wui_host.h"
#include "winui/wui_magnifier.h"
#include "winui/wui_menu.h"

namespace {

// The last pointer position reported and the window that received the last
// pointer event.
struct HoverState {
  int x = 0, y = 0;
  OB_Window* lastWindow = nullptr;
};
HoverState g_hover;
int g_eventDepth = 0;

bool WindowPoint(OB_Window* window, int x, int y, UT_Point* out) {
  UT_Point device{static_cast<float>(x), static_cast<float>(y)};
  return OB_DeviceToWindowPoint(window, out, &device) == 0;
}

WUI_HostWindow* HostOf(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  return data ? data->HostWindow : nullptr;
}

bool DisplayUpToDate(OB_Window* window) {
  WUI_HostWindow* host = HostOf(window);
  return host && host->displayUpToDate;
}

void FreeEntries(WUI_PopupRecord* r) {
  for (int i = 0; i < r->count; ++i) {
    std::free(r->labels[i]);
    std::free(r->commands[i]);
  }
  std::free(r->labels);
  std::free(r->commands);
  std::free(r->title);
  r->labels = r->commands = nullptr;
  r->title = nullptr;
  r->count = 0;
}

void DestroyPopup(WUI_PopupRecord* r) {
  if (r->menu) DestroyMenu(r->menu);
  r->menu = nullptr;
}

bool IsGroupObject(void* object) {
  return object && OB_IsGroupInModel(static_cast<OB_Group*>(object));
}

// The hand over a hovered group (kind 4), the arrow elsewhere (kind 0);
// a prompt that waits keeps its own cursor.
void ShowHoverCursor(OB_Window* window, bool overGroup) {
  if (!AP_GetPromptActive()) AP_SetWindowCursor(window, overGroup ? 4 : 0);
}

// The magnifier tool's prompt has no loop of its own: the pointer handlers
// move it and a press ends it.
bool MagnifierTool(OB_Window* window) {
  return AP_GetToolMode(window) == 6;
}

// A command of the window is taking input in its modal loop (a point
// prompt such as pan's, the interactive zoom): a right press there is the
// loop's cancel, which ends the command.
bool WaitingForInput(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  const EVT_Window* events = data ? data->EventWindow : nullptr;
  return events && events->loopRunning && !events->destroyed;
}

// The motion goes to the prompt's motion handler on a copy of its context
// (only the shared cursor point changes), then the prompt shows it: the
// magnifier follows.
void FollowPointer(OB_Window* window, int x, int y) {
  PromptContext* c = AP_GetPromptContext(window);
  if (!c || !c->DevicePoints) return;
  PromptContext copy = *c;
  EVT_Event motion{};
  motion.type = EVT_MOTION;
  motion.x = x;
  motion.y = y;
  motion.time = static_cast<int>(GetMessageTime());
  AP_OnPromptMotion(&motion, &copy, 0, 0);
  AP_TrackPromptMotion(window);
}

// A left press magnifies the view about the point (the press handler of
// the magnifier's feedback); either button then ends the prompt and closes
// the magnifier.
void EndMagnifier(OB_Window* window, int button, int x, int y) {
  PromptContext* c = AP_GetPromptContext(window);
  if (c && c->DevicePoints) {
    c->PressAction = button;
    if (button == 1) {
      PromptContext copy = *c;
      copy.Pointer = UT_IPoint{x, y};
      copy.EventTime = static_cast<int>(GetMessageTime());
      AP_EnterPoint(&copy);
    }
    AP_HandlePromptButton(window);
  }
  if (!OB_IsWindow(window) || !AP_GetWindowData(window)) return;
  if (WUI_GetMagnifierWindow() == window)
    WUI_CloseMagnifierWindow(nullptr);
  else
    AP_CloseMagnifier(window, nullptr, 1);
}

// A click is the last pointer position of the window's prompt context.
void KeepClickPoint(OB_Window* window, int x, int y) {
  if (PromptContext* c = AP_GetPromptContext(window)) c->Pointer = UT_IPoint{x, y};
}

// While the magnifier is open a press can reach this window with the
// pointer over another one (its dialog, another window): the press is that
// window's, in its own client coordinates, and its answer is the answer.
// False when the pointer is over the source window itself (or nowhere).
bool PressWindowUnderPointer(HWND source, int keys, int* answer) {
  if (source == nullptr || WUI_GetMagnifierWindow() == nullptr) return false;
  POINT at{};
  if (!GetCursorPos(&at)) return false;
  HWND under = WindowFromPoint(at);
  if (under == nullptr || under == source) return false;
  ScreenToClient(under, &at);
  *answer = static_cast<int>(
      SendMessageA(under, WM_LBUTTONDOWN, static_cast<WPARAM>(keys), MAKELPARAM(at.x, at.y)));
  return true;
}

}  // namespace

OB_Window* WUI_EventSourceModelWindow(const WUI_EventSource* source) {
  if (!source) return nullptr;
  if (source->kind == 0) return static_cast<OB_Window*>(source->handle);
  if (source->kind == 1) return WUI_GetModelWindow(static_cast<HWND>(source->handle));
  return nullptr;
}

HWND WUI_EventSourceNativeWindow(const WUI_EventSource* source) {
  if (!source) return nullptr;
  if (source->kind == 0) return WUI_GetWindowHandle(static_cast<OB_Window*>(source->handle));
  return static_cast<HWND>(source->handle);
}

WUI_PopupRecord* WUI_GetPopupRecord(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data) return nullptr;
  auto* record = static_cast<WUI_PopupRecord*>(data->PopupMenu);
  if (!record) {
    record = static_cast<WUI_PopupRecord*>(std::calloc(1, sizeof(WUI_PopupRecord)));
    if (!record) return nullptr;
    AP_SetWindowPopupMenu(window, record);
  }
  record->pluginWindow = data->Hosted;
  return record;
}

void WUI_FreePopupMenuRecord(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->PopupMenu) return;
  auto* record = static_cast<WUI_PopupRecord*>(data->PopupMenu);
  FreeEntries(record);
  DestroyPopup(record);
  std::free(record);
  AP_SetWindowPopupMenu(window, nullptr);
}

// ---- the four handlers ---------------------------------------------------------------

int WUI_OnButtonDown(WUI_EventSource* source, int, int x, int y, int keys) {
  OB_Window* window = WUI_EventSourceModelWindow(source);
  if (!window || !AP_GetWindowData(window)) return 0;
  if (MagnifierTool(window)) {
    EndMagnifier(window, 1, x, y);
    return 1;
  }
  KeepClickPoint(window, x, y);
  int answer = 0;
  if (PressWindowUnderPointer(WUI_EventSourceNativeWindow(source), keys, &answer)) return answer;
  if (!DisplayUpToDate(window)) return 0;
  return WUI_HotspotButtonEvent(window, x, y, 1);
}

int WUI_OnButtonUp(WUI_EventSource* source, int x, int y) {
  OB_Window* window = WUI_EventSourceModelWindow(source);
  if (!window || !AP_GetWindowData(window)) return 0;
  KeepClickPoint(window, x, y);
  if (!DisplayUpToDate(window)) return 0;
  return WUI_HotspotButtonEvent(window, x, y, 0);
}

int WUI_OnMouseMove(WUI_EventSource* source, int x, int y) {
  OB_Window* window = WUI_EventSourceModelWindow(source);
  if (window && AP_GetWindowData(window) && MagnifierTool(window)) {
    FollowPointer(window, x, y);
    return 1;
  }
  WUI_HostWindow* host = HostOf(window);
  if (!window || !host) return 0;
  if (host->displayUpToDate && AP_GetFocusWindow() == window) WUI_TrackHover(window, x, y);
  HWND native = WUI_EventSourceNativeWindow(source);
  HWND active = GetActiveWindow();
  if (active && native && (active == native || IsChild(active, native)) && !host->tracking &&
      host->exitFlag == 1 && !*AP_GetModalDialogName())
    host->toolBarState = -1;
  return 1;
}

int WUI_OnRightButtonDown(WUI_EventSource* source, int, int x, int y, int) {
  OB_Window* window = WUI_EventSourceModelWindow(source);
  if (window && AP_GetWindowData(window) && MagnifierTool(window)) {
    EndMagnifier(window, 2, x, y);
    return 1;
  }
  // The press that ends a waiting command is taken by it: no pop-up menu
  // opens over the window it leaves behind.
  if (window && WaitingForInput(window)) return 1;
  HWND native = WUI_EventSourceNativeWindow(source);
  if (!native) return 0;
  POINT at{x, y};
  ClientToScreen(native, &at);
  WUI_ShowPopupMenu(native, at.x, at.y);
  return 1;
}

// ---- tracking and events -----------------------------------------------------------------

void WUI_TrackHover(OB_Window* window, int x, int y) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->Hosted || AP_GetEventBusy()) return;
  AP_SetTargetMode(3);
  AP_SetTargetWindow(window);
  WUI_PopupRecord* record = WUI_GetPopupRecord(window);
  if (!record) return;
  if (x == -9999 && y == -9999) {
    x = g_hover.x;
    y = g_hover.y;
  } else {
    g_hover.x = x;
    g_hover.y = y;
  }
  UT_Point at{};
  if (!WindowPoint(window, x, y, &at)) return;
  OB_Group* group = nullptr;
  const int picked = AP_TrackGroupHover(window, &at, &group);
  // The last window may have closed since it was hovered.
  OB_Window* last =
      g_hover.lastWindow && OB_IsWindow(g_hover.lastWindow) ? g_hover.lastWindow : window;
  if (picked && group) {
    if (group != record->object) {
      void* old = record->object;
      record->object = group;
      const float point[2] = {at.x, at.y};
      if (IsGroupObject(old))
        WUI_HotspotEvent(last, nullptr, old, &record->object, "cursorexit", 1);
      WUI_HotspotEvent(window, point, group, &record->object, "cursorenter", 0);
    }
  } else {
    void* old = record->object;
    record->object = nullptr;
    if (old) {
      ShowHoverCursor(last, false);
      if (IsGroupObject(old))
        WUI_HotspotEvent(last, nullptr, old, &record->object, "cursorexit", 1);
      AP_SetHoverObject(nullptr);
      if (WUI_PopupRecord* r = WUI_GetPopupRecord(window)) DestroyPopup(r);
    }
  }
  g_hover.lastWindow = window;
}

void WUI_ResetHotspotHover(OB_Window* window) {
  WUI_TrackHover(window, -9999, -9999);
}

int WUI_HotspotButtonEvent(OB_Window* window, int x, int y, int press) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  WUI_PopupRecord* record = data ? static_cast<WUI_PopupRecord*>(data->PopupMenu) : nullptr;
  if (!data || !record) return 0;
  UT_Point at{};
  if (!WindowPoint(window, x, y, &at)) return 0;
  AP_SetScriptPoint(window, at.x, at.y);
  if (AP_GetGroupPickMode() & 2)
    AP_FireHoverGroupEvent(window, press ? "button1pressgroup" : "button1releasegroup");
  if (press && !record->object) return 0;
  if (record->pluginWindow != 1) return 0;
  void* target = nullptr;
  if (press) {
    OB_Object* hit = nullptr;
    OB_FindGroupAtPoint(window, &at, &hit, 1);
    target = OB_GetObjectGroupRef(hit);
    if (!target) target = record->object;
  } else {
    target = AP_GetHoverObject();
    if (!target) target = record->object;
  }
  if (!IsGroupObject(target)) return 0;
  const float point[2] = {at.x, at.y};
  return WUI_HotspotEvent(window, point, target, &record->object,
                          press ? "button1press" : "button1release", 0);
}

int WUI_HotspotEvent(OB_Window* window, const float* point, void* object, void** hovered,
                     const char* name, int exit) {
  if (AP_GetEventBusy() || !window || !OB_IsWindow(window) || !name) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data || !data->Hosted || !data->HostWindow || !data->HostWindow->displayUpToDate) return 0;
  if (!IsGroupObject(object)) return 0;
  if (g_eventDepth >= WUI_HOTSPOT_EVENT_DEPTH_MAX) {
    UT_Diagnostic("[WUI_HotspotEvent] ***Events re-entered deeper than %d, \"%s\" not run***\n",
                  WUI_HOTSPOT_EVENT_DEPTH_MAX, name);
    return 0;
  }
  auto* group = static_cast<OB_Group*>(object);
  ++g_eventDepth;
  const bool entering = std::strcmp(name, "cursorenter") == 0;
  const bool leaving = std::strcmp(name, "cursorexit") == 0;
  if (entering) AP_RunHoverAction(group, 1);
  int r = AP_RunGroupAction(group, name);
  if (leaving && OB_IsGroupInModel(group)) AP_RunHoverAction(group, 0);
  if (entering || leaving) r = 1;  // the hover state changes whether or not an action ran
  if (r != 1 || !OB_IsWindow(window)) {
    --g_eventDepth;
    return r;
  }
  if (!exit && point) {
    UT_Point at{point[0], point[1]};
    OB_Group* now = nullptr;
    if (AP_TrackGroupHover(window, &at, &now) && now) {
      // The action may have moved the view: what lies under the pointer now
      // is the hovered group.
      if (now != group) {
        if (OB_IsGroupInModel(group))
          WUI_HotspotEvent(window, nullptr, group, hovered, "cursorexit", 1);
        if (hovered) *hovered = now;
        WUI_HotspotEvent(window, point, now, hovered, "cursorenter", 0);
      }
      OB_SetTargetSheet(now->sheet);
      AP_SetTargetGroup(window, now->properties.name, 0);
      AP_SetHoverObject(now);
      ShowHoverCursor(window, true);
      AP_ShowGroupLinkStatus(window, now);
    } else {
      if (OB_IsGroupInModel(group))
        WUI_HotspotEvent(window, nullptr, group, hovered, "cursorexit", 1);
      if (hovered) *hovered = nullptr;
      AP_SetHoverObject(nullptr);
      ShowHoverCursor(window, false);
      AP_ShowGroupLinkStatus(window, nullptr);
    }
  }
  --g_eventDepth;
  return 1;
}

// ---- pop-up menus --------------------------------------------------------------------

int WUI_PopupMenu(OB_Window* window, void* object, const char* title, const char* const* labels,
                  const char* const* commands, int count, int x, int y) {
  WUI_PopupRecord* record = WUI_GetPopupRecord(window);
  if (!record || count < 0) return 0;
  FreeEntries(record);
  if (count > WUI_POPUP_MAX_ENTRIES) count = WUI_POPUP_MAX_ENTRIES;
  if (count > 0 && labels && commands) {
    record->labels = static_cast<char**>(std::calloc(count, sizeof(char*)));
    record->commands = static_cast<char**>(std::calloc(count, sizeof(char*)));
    if (!record->labels || !record->commands) {
      FreeEntries(record);
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      record->labels[i] = strdup(labels[i] ? labels[i] : "");
      record->commands[i] = strdup(commands[i] ? commands[i] : "");
      ++record->count;
    }
  }
  record->object = object;
  record->title = title ? strdup(title) : nullptr;
  WSYS_EraseUsertip(window);
  DestroyPopup(record);
  record->menu = CreatePopupMenu();
  if (!record->menu) return 0;
  if (record->title)
    AppendMenuA(record->menu, MF_STRING | MF_GRAYED, WUI_POPUP_TITLE_ID, record->title);
  for (int i = 0; i < record->count; ++i)
    AppendMenuA(record->menu, MF_STRING, WUI_POPUP_FIRST_ID + i, record->labels[i]);
  HWND drawing = WUI_GetDrawingWindow(window);
  HWND frame = WUI_GetWindowHandle(window);
  POINT at{x, y};
  if (drawing) ClientToScreen(drawing, &at);
  TrackPopupMenu(record->menu, TPM_RIGHTBUTTON, at.x, at.y, 0, frame ? frame : drawing, nullptr);
  return 1;
}

int WUI_RunPopupCommand(HWND native, int id) {
  OB_Window* window = WUI_GetModelWindow(native);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  auto* record = data ? static_cast<WUI_PopupRecord*>(data->PopupMenu) : nullptr;
  if (!record) return 0;
  // The title (31000) and ids past the entries run nothing.
  const long index = static_cast<long>(id) - WUI_POPUP_FIRST_ID;
  if (index < 0 || index >= record->count || !record->commands) return 0;
  if (!IsGroupObject(record->object)) return 0;
  return AP_RunGroupAction(static_cast<OB_Group*>(record->object), record->commands[index]);
}
