// The application core's record of a window (AP_WindowData): its creation
// and release, small accessors, the options a window is opened with and
// their parser, and the refresh of a window's menu states.
#pragma once

#include "app/ap_records.h"

struct OB_Window;

// Makes the window's record, lets the window system complete it with the
// host record (drawing context, event record) and attaches it. 0 for a null
// window, no memory, or when the window system refuses.
int AP_CreateWindowData(OB_Window* window, void* host);
// Frees the record, everything it owns and the window system's parts, and
// detaches it.
void AP_DestroyWindowData(OB_Window* window);
// The record, or null when the window is not listed or has none.
AP_WindowData* AP_GetWindowData(OB_Window* window);

// 1 with a new copy of the file name; 0 for null arguments or no record.
int AP_GetWindowFileName(OB_Window* window, char** copy);
// Keeps at most 259 characters.
int AP_SetWindowFileName(OB_Window* window, const char* name);
int AP_GetLoadedFileCount(OB_Window* window, int* count);
int AP_SetLoadedFileCount(OB_Window* window, int count);
// 1 and the window's pop-up menu record in the first word of `record`
// (cleared first); 0 for a null record or a window without record.
int AP_GetWindowPopupMenu(OB_Window* window, void** record);
int AP_SetWindowPopupMenu(OB_Window* window, void* popup);
// The window's pixel size, 400 x 400 when the object model does not know it;
// 0 for null outputs.
int AP_GetWindowPixelSize(OB_Window* window, int* width, int* height);
int AP_SetWindowPixelSize(OB_Window* window, int width, int height);

void AP_ResetWindowMagnifier(OB_Window* window);

// Asks the window system for a new window and gives it the options; 1 even
// when no window was opened (callers test *out).
int AP_OpenWindowWithOptions(OB_Window* parent, void* request, OB_Window** out,
                             AP_WindowOptions* options);
void AP_SetDefaultWindowOptions(AP_WindowOptions* options);
// Reads the window options of a command's argument vector (word 0 the
// command word). With a window that has a record the defaults of the
// application are edited and `options` is ignored. `windowName` receives
// the "window" value (257 bytes), `title` the title (256 bytes). Answers the
// title kept in the options.
char* AP_ParseWindowOptions(AP_WindowOptions* options, char* windowName, char* title, int* noTarget,
                            void* reserved, OB_Window* window, int* argc, char** argv);
// The default title of a window mode cut to size - 1 characters; empty for
// another mode or size <= 0.
void AP_DefaultWindowTitle(int mode, char* out, int size);
int AP_IsDefaultWindowTitle(const char* text);

// Refreshes the enabled and checked states of the menus of one window, or of
// every window for null. 1 at once while starting up; 0 while a modal
// dialog is open; while a script captures, windows are only marked.
int AP_UpdateMenus(OB_Window* window);
