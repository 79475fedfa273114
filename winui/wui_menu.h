// Menus of a shown window: the right-click pop-up built from the window's
// POPUP_MENU, the command of a chosen menu id, enabling menu entries, and
// the tool-bar description handed to a frame window.
#pragma once

#include "platform/win32/user_api.h"

struct MenuBar;
struct MenuEntry;
struct MenuNode;
struct OB_Window;

// The tool-bar description: one entry per TOOL_BAR item, then an entry with
// id 0 and one with id 32000 (state 22).
struct WUI_ToolBarRecord {
  int count;
  int* ids;
  int* states;
  char** texts;
};

// Shows the window's POPUP_MENU at a screen point, its entries greyed and
// checked by their conditions; a chosen item comes back as a menu command.
// 1 when a menu was shown.
int WUI_ShowPopupMenu(HWND native, int x, int y);
// A copy of the command text of the item with that id (free()), or null.
char* WUI_GetToolBarCommand(HWND native, int id);
MenuNode* WUI_FindMenuItemById(MenuEntry* entries, int count, int id);
// Slot 140: enables or greys the entry's native menu entry.
void WUI_EnableMenuItem(MenuEntry* entry, int enabled);
WUI_ToolBarRecord* WUI_MakeToolBarRecord(MenuBar* bar, HWND native);
void WUI_FreeToolBarRecord(WUI_ToolBarRecord* record);
void WUI_DestroyToolBar(OB_Window* window);
int WUI_ResetPaletteControl(OB_Window* window);
// Slot 122: the host record's tool-bar state := the id of the item named.
int WUI_SetToolBarState(OB_Window* window, const char* name);

// The window's native menu bar: its handle (null without one), and hook
// operations 12, 45 and 47 (a bar set, destroyed; the tool bar destroyed).
HMENU AP_GetWindowMenuHandle(OB_Window* window);
void AP_NativeSetMenuBar(OB_Window* window, MenuBar* bar);
void AP_NativeDestroyMenuBar(OB_Window* window, MenuBar* bar);
void AP_NativeDestroyToolBar(OB_Window* window);
