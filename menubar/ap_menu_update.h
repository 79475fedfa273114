// Menu states of a window: every menu, item and tool-bar entry enabled by
// its CONDITION and checked by its CHECK_CONDITION. Conditions may run
// scripts, which may replace the bar or close the window while it is
// walked: the bar then lives until the walk ends, and the walk stops once
// its window is gone.
#pragma once

struct MenuBar;
struct MenuEntry;
struct OB_Window;

// A menu entry (kind 1) and what it holds; the enable state (1 without
// condition), 0 for a menu without native menu.
int AP_UpdateMenuTree(MenuEntry* menu, OB_Window* window, int force);
void AP_UpdateMenuItem(MenuEntry* entry, OB_Window* window, int force);
// The entries, for the window (the target window when null), without
// forcing; 0 when the walk stopped because the window or bar went away.
int AP_UpdateMenuBarItems(MenuEntry* entries, int count, OB_Window* window = nullptr);
// Every menu of the window's bar, then every tool-bar entry (forced).
void AP_RefreshWindowMenus(OB_Window* window);
// The per-node release of a window's bar: the native record through the
// window system.
void AP_FreeMenuItemData(int isMenu, void** slot, void* data);
// The window is being destroyed: walks over it stop.
void AP_MenuWalkWindowGone(OB_Window* window);

// Builds the menu bar of a menu-bar file for the default options' window
// mode and installs it; 0 without record or bar.
int AP_LoadWindowMenuBar(OB_Window* window, const char* file);
int AP_FreeWindowMenuBar(OB_Window* window);

// Fills the application core's menu slots (app/ap_floors.h): refreshing
// a window's menus, and releasing them when the window is destroyed.
void AP_InstallMenuCalls(void);
