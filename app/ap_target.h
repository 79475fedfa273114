// Target windows, window operations and command runs for a window.
//
// Commands do not name the window they act on: they act on the target
// window of the source being served. One slot per source: mode 1 API
// requests and start-up (slot 1), 2 the console (slot 2), 3 hotspot hover
// and links (slot 3), 4 menus and command files and 5 scripts (both slot 4);
// mode 6 has no slot. The slots hold windows without owning them; a window
// that closes leaves every slot, and the focus and last-pick words.
#pragma once

#include <cstdio>

#include "app/ap_records.h"

struct OB_Sheet;
struct OB_Window;

// The target window of the current mode: its WindowMode when it has a
// record, 1 for the main window (no record returned), 0 without a window or
// for a window without record (the window is still returned).
int AP_GetTargetWindow(OB_Window** window, AP_WindowData** data);
// 1 when stored in the slot of the current mode; 0 in mode 6 or another.
int AP_SetTargetWindow(OB_Window* window);
void AP_SetAllTargetWindows(OB_Window* window);
// Every slot holding old receives replacement; 1.
int AP_ReplaceTargetWindow(OB_Window* old, OB_Window* replacement);

OB_Sheet* AP_GetTargetSheet(OB_Window* window);
// The target group of the window's target sheet, else that sheet, else
// null; 1.
int AP_GetTargetContainer(OB_Window* window, void** container);

// Ends a modal loop in the window, releases its redline lock, closes it in
// the window system, frees its sheet records and deletes it with its
// sheets; 1. The window leaves the target slots and the focus and
// last-pick words.
int AP_CloseWindow(OB_Window* window);
// 1 may close, 0 refused; asked is 1 when the user was asked something.
int AP_WindowMayClose(OB_Window* window, int* asked);
// One window (all = 0) or every window (when none refuses); 1 closed.
int AP_CloseWindows(OB_Window* window, int all);
int AP_FreeWindowSheetData(OB_Window* window);

int AP_IconifyWindow(OB_Window* window);
int AP_ShowWindow(OB_Window* window);
int AP_UnIconifyWindow(OB_Window* window);
int AP_HideWindow(OB_Window* window);
// Null-ended window names, or null for every window but the main window
// (hide takes the main window too). 1 done, 0 at the first unknown name.
int AP_IconifyWindows(const char* const* names);
int AP_ShowWindows(const char* const* names);
int AP_UnIconifyWindows(const char* const* names);
int AP_HideWindows(const char* const* names);

int AP_MoveWindow(OB_Window* window, int x, int y);
int AP_ResizeWindow(OB_Window* window, int width, int height, int canvas);
int AP_SetWindowTitle(OB_Window* window, const char* text);

// Inverts the visibility of every sheet of the window and fits the view.
int AP_ToggleWindow(OB_Window* window);
int AP_ToggleWindows(const char* const* names);

// A command text for a window: refused (0) while a modal dialog is open,
// else run through the command executor; the queued API requests run
// after it either way. The plain forms run with full trust.
int AP_RunWindowAction(OB_Window* window, const char* text);
int AP_RunWindowActionWithTrust(OB_Window* window, int trust, const char* text);
int AP_ExecuteForWindow(OB_Window* window, const char* text);
int AP_ExecuteForWindowWithTrust(OB_Window* window, int trust, const char* text);

// No link record can be found in this system, so no link action runs: the
// queued API requests run and the result is 0.
int AP_ExecuteLink(OB_Window* window, const char* hotspot, const char* sheet);

// 1 when the file opened for reading in text mode.
int AP_OpenTextFile(const char* path, FILE** file);

// The "timer" command's clock.
int AP_TimerStart(void);
int AP_TimerSleep(const double* seconds);
int AP_TimerWaitUntil(const double* seconds);
