// Pointer events of a graphics window on hotspots and groups, and the
// pop-up menus that scripts and group actions show. The window procedure
// hands mouse messages to the four handlers; motion and clicks over groups
// become the events "cursorenter", "cursorexit", "button1press" and
// "button1release" whose actions the groups carry, and group events for the
// page. Coordinates are client pixels and may be negative (drags that leave
// the window).
#pragma once

#include "platform/win32/user_api.h"

struct OB_Window;

// Where a pointer event comes from: kind 0 a model window, 1 a native window.
struct WUI_EventSource {
  int kind;
  void* handle;
};
OB_Window* WUI_EventSourceModelWindow(const WUI_EventSource* source);
HWND WUI_EventSourceNativeWindow(const WUI_EventSource* source);

// Pop-up menu ids: the title is the disabled entry 31000, entries are
// 31001 onward; at most 899 entries.
enum { WUI_POPUP_TITLE_ID = 31000, WUI_POPUP_FIRST_ID = 31001, WUI_POPUP_MAX_ENTRIES = 899 };

// A window's pop-up record (kept in its AP_WindowData).
struct WUI_PopupRecord {
  HMENU menu;
  int spare;
  int pluginWindow;  // copied from the window data
  void* object;      // the group whose actions the entries run; the hovered group
  char** labels;     // owned
  char** commands;   // owned
  int count;
  char* title;  // owned copy
};

int WUI_OnMouseMove(WUI_EventSource* source, int x, int y);
int WUI_OnButtonDown(WUI_EventSource* source, int button, int x, int y, int keys);
int WUI_OnButtonUp(WUI_EventSource* source, int x, int y);
int WUI_OnRightButtonDown(WUI_EventSource* source, int button, int x, int y, int keys);

void WUI_TrackHover(OB_Window* window, int x, int y);
// Tracking at the last position reported: the hovered group gets its exit
// when the pointer is no longer over it.
void WUI_ResetHotspotHover(OB_Window* window);
int WUI_HotspotButtonEvent(OB_Window* window, int x, int y, int press);
// Runs the event's action of the object (a group); with a point, tracks the
// pointer again afterwards, since actions may move the view. Re-entries
// through that tracking stop at WUI_HOTSPOT_EVENT_DEPTH_MAX.
enum { WUI_HOTSPOT_EVENT_DEPTH_MAX = 4 };
int WUI_HotspotEvent(OB_Window* window, const float* point, void* object, void** hovered,
                     const char* name, int exit);

// Slot 72: a pop-up menu of (label, command) entries at a client point;
// choosing an entry runs its command as an action of the object.
int WUI_PopupMenu(OB_Window* window, void* object, const char* title, const char* const* labels,
                  const char* const* commands, int count, int x, int y);
// Runs the chosen entry; ids outside the entries do nothing (0).
int WUI_RunPopupCommand(HWND native, int id);
void WUI_FreePopupMenuRecord(OB_Window* window);
// The window's record, made when missing; null without window data.
WUI_PopupRecord* WUI_GetPopupRecord(OB_Window* window);
