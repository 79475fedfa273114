// Application-state values and operations that the window record and the
// window system read but that belong to units still to come (the
// application state, target windows, start-up and exit, menu bars, prompts,
// the view). Each is given here in its least form, which the unit that
// owns it replaces.
#pragma once

#include "AP/Both/ap_records.h"

struct MenuBar;
struct OB_Window;

int AP_GetHostType(void);
void AP_SetHostType(int type);
int AP_GetStartingUp(void);
void AP_SetStartingUp(int on);
int AP_GetScriptCapture(void);
int AP_SetScriptCapture(int on);
int AP_GetDisplayStructureView(void);
void AP_SetDisplayStructureView(int on);
int AP_GetMaxColors(void);
float AP_GetZoomInc(void);
AP_WindowOptions* AP_GetDefaultWindowOptions(void);

// The target window of the current target mode and its window mode (1 for
// the main window, 0 without one).
int AP_GetTargetWindow(OB_Window** window, AP_WindowData** data);
void AP_SetAllTargetWindows(OB_Window* window);

int AP_InitApp(OB_Window* mainWindow, void* commands);
void AP_TermApp(void);
void AP_FreeResourceDirs(void);
int AP_CloseWindow(OB_Window* window);
void API_DisconnectAll(void);

// The menu bar of a menu-bar text for a window mode; null when none.
MenuBar* PLG_LoadMenuBar(const char* file, int windowMode);
void AP_FreeMenuBar(MenuBar* bar);
void AP_UpdateCanvasCorners(OB_Window* window);
int AP_RedrawWindow(OB_Window* window);
void* PLG_GetCommandTable(void);

// The window event toolkit: one record per native window that events are
// read from, with handlers by event mask.
struct EVT_Event;
struct EVT_Window;
typedef int (*EVT_Handler)(EVT_Window* window, EVT_Event* event, void* data);
// 0 with the new record, 1 without memory.
int EVT_CreateWindow(void* nativeWindow, EVT_Window** out);
void EVT_DestroyWindow(EVT_Window* window);
int EVT_AddHandler(EVT_Window* window, unsigned mask, EVT_Handler handler, void* data);
