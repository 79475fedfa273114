// Operations the plug-in window calls that belong to units still to come,
// each in its least form, which the owning unit replaces: pointer events on
// hotspots and groups and pop-up menu items (the pointer-events unit) and the
// command of a menu or tool-bar item (native menus).
#pragma once

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

struct OB_Window;

// Where a pointer event comes from: kind 0 a model window, 1 a native window.
struct WUI_EventSource {
  int kind;
  void* handle;
};

int WUI_OnMouseMove(WUI_EventSource* source, int x, int y);
int WUI_OnButtonDown(WUI_EventSource* source, int button, int x, int y, int keys);
int WUI_OnButtonUp(WUI_EventSource* source, int x, int y);
int WUI_OnRightButtonDown(WUI_EventSource* source, int button, int x, int y, int keys);
int WUI_RunPopupCommand(HWND native, int id);
// A copy of the command text of a menu or tool-bar item (free()), or null.
char* WUI_GetToolBarCommand(HWND native, int id);
