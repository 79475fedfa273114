// Operations the plug-in window calls that belong to units still to come,
// each in its least form, which the owning unit replaces: the command of a
// menu or tool-bar item and the menu bar's pop-up menu (native menus), and drawing a window into a
// printer's device context (printing). The pointer events are in
// winui/wui_pointer.h.
#pragma once

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "winui/wui_pointer.h"

struct OB_Window;

// The menu bar's POPUP_MENU at a screen point (native menus).
void WUI_ShowPopupMenu(HWND native, int x, int y);
// A copy of the command text of a menu or tool-bar item (free()), or null.
char* WUI_GetToolBarCommand(HWND native, int id);
int WUI_DrawWindowToDC(OB_Window* window, HDC dc, const RECT* rect);
