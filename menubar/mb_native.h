// Native menus made from a parsed MenuBar: the window's menu bar, pop-up
// menus, the Help pull-down, command ids and the native record through which
// an item is enabled, checked, found by its id and tied to a tool-bar button.
#pragma once

#include "menubar/mb_menubar.h"
#include "platform/win32/user_api.h"
#include "platform/win32/user_ui.h"

struct OB_Window;

struct MenuNativeRecord {
  HMENU menu;    // a menu's own pop-up; an item's holding pop-up
  int popup;     // 1 menu, 0 item
  int id;        // items: command id; 0 for separators and menus
  HWND owner;    // native window that owns the menus
  HMENU parent;  // menus: the menu the pop-up was appended to
  int position;  // menus: index in the parent
  int button;    // tool-bar button index, -1 none
  int enabled;   // last state set, -1 never
  int ownsId;    // 1 when the id returns to the pool with the record
};

// Command ids. Menu-bar items take the lowest free id of 1..30999 and give
// it back with their native record; pop-up items take 31900..31999 afresh at
// every pop-up build. 31000..31899 belong to script pop-ups, 32000 and 32001
// to Help Topics and About.
enum {
  MB_FIRST_MENU_ID = 1,
  MB_LAST_MENU_ID = 30999,
  MB_FIRST_SCRIPT_POPUP_ID = 31000,
  MB_LAST_SCRIPT_POPUP_ID = 31899,
  MB_FIRST_POPUP_ID = 31900,
  MB_LAST_POPUP_ID = 31999,
  MB_HELP_TOPICS_ID = 32000,
  MB_ABOUT_ID = 32001,
  MB_HELP_RESOURCE = 111,
};
enum { MB_IDS_MENUBAR = 0, MB_IDS_POPUP = 1 };

// The lowest free menu-bar id, taken; 0 when all are in use.
int AP_NextMenuItemId(void);
void AP_ReleaseMenuItemId(int id);
int AP_MenuItemIdsInUse(void);
// With reset the first pop-up id, else the next; 0 once the range is used.
int AP_NextPopupItemId(int reset);
// The next pop-up id handed out is the first again.
void AP_ResetPopupItemIds(void);

HMENU AP_BuildNativeMenuBar(MenuBar* bar, HWND owner);
HMENU AP_BuildNativeMenu(MenuNode* menu, HMENU parent, int idKind, HWND owner);
// Appends entries (items, separators, sub-menus) to a menu; 0 when an id or
// a record could not be had. Pop-up items beyond the id range are left out
// and counted in *leftOut.
int AP_BuildNativeEntries(MenuEntry* entries, int count, HMENU into, int idKind, HWND owner,
                          int* leftOut);
// The Help menu resource (a menu whose first pop-up holds Help Topics, a
// separator and About), made in code.
HMENU AP_LoadHelpResource(void);
HMENU AP_AppendHelpMenu(HMENU menu);
int AP_GetMenuItemId(const MenuNode* item);
MenuNode* AP_FindMenuItemById(MenuNode* menu, int id);
MenuNode* AP_FindEntryItemById(MenuEntry* entries, int count, int id);
void AP_SetMenuItemButton(MenuNode* item, int index);
// The native-record release: frees the record in the slot, destroying a
// menu's native menu first when `destroy` is set and it is still valid.
void AP_FreeMenuHandle(int destroy, void** slot, void* data);
HMENU AP_BuildFrameMenu(HWND owner, MenuBar** out, int kind);

// Hook operation 134 (the window's bar itself: winui/wui_menu.h).
void AP_NativeCheckMenuItem(MenuEntry* entry, int checked);

// The host requests behind "setmenu".
int AP_RequestGraphicsPalette(void);
int AP_RequestTextPalette(void);
void AP_ShowRedlineToolbox(void);
