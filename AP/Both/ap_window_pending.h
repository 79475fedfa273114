// Operations that the window record and the window system call but that
// belong to units still to come (menu bars, the view, the event toolkit).
// Each is given here in its least form, which the unit that owns it
// replaces.
#pragma once

#include "AP/Both/ap_records.h"
#include "AP/Both/ap_target.h"

struct MenuBar;
struct OB_Window;

void API_DisconnectAll(void);

// The menu bar of a menu-bar text for a window mode; null when none.
MenuBar* PLG_LoadMenuBar(const char* file, int windowMode);
void AP_FreeMenuBar(MenuBar* bar);
void AP_UpdateCanvasCorners(OB_Window* window);
int AP_RedrawWindow(OB_Window* window);

// The window event toolkit: one record per native window that events are
// read from, with handlers by event mask.
struct EVT_Event;
struct EVT_Window;
typedef int (*EVT_Handler)(EVT_Window* window, EVT_Event* event, void* data);
// 0 with the new record, 1 without memory.
int EVT_CreateWindow(void* nativeWindow, EVT_Window** out);
void EVT_DestroyWindow(EVT_Window* window);
int EVT_AddHandler(EVT_Window* window, unsigned mask, EVT_Handler handler, void* data);
