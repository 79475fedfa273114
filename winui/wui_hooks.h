// The window system's side of the hook table: WUI_FillHookTable puts this
// layer's implementations into the slots, and the operations below are the
// ones this unit carries out itself. Many of them do not act but send a
// private message (winui/wui_messages.h) to the window's frame window, so
// that a host program can open its own dialogs and bars.
//
// Everything here reaches windows through the USER subset only, so it
// serves the headless and the GTK backend alike.
#pragma once

#include "foundation/wsys.h"
#include "platform/win32/user_api.h"

// Empties all 166 slots and fills those this layer serves.
void WUI_FillHookTable(void);

// Slot 73: closes every live window, frees the main window's record, stops
// the console, tears the application down; the desktop window forgets the
// main window. The array is freed.
void WUI_CloseAllWindows(OB_Window** windows, int count);
// Slot 103: places a new top-level window from the options and the screen
// size and asks the host for it (outside the plug-in and control hosts);
// the target window afterwards goes to *out.
OB_Window* WUI_OpenWindow(OB_Window* parent, void* request, OB_Window** out, void* options);

int WUI_SetBackgroundColor(OB_Window* w, WSYS_Rgb colour);                        // 15
void WUI_BeginDraw(OB_Window* w, int mode);                                       // 80
void WUI_EndDraw(OB_Window* w, int mode);                                         // 21
void WUI_BindDeviceContext(OB_Window* w, void* dc, int mode);                     // 136
int WUI_HostRequest(WSYS_HostRequestRecord* request);                             // 29
int WUI_HostRequest2(WSYS_HostRequestRecord* request);                            // 43
int WUI_HostRefreshRequest(WSYS_HostRequestRecord* request);                      // 96
void WUI_ShowPreferencesDialog(OB_Window* w);                                     // 34
void WUI_NotifySheetPropertiesChanged(OB_Window* w);                              // 38
int WUI_ListDirectory(const char* directory, UT_DirListing* listing);             // 68
int WUI_NotifyFileOpened(OB_Window* w, int code);                                 // 75
int WUI_GetNativeWindow(OB_Window* w, void** handle);                             // 82
int WUI_DefaultFileName(void* unused, const char* path, char** name, int* flag);  // 83
int WUI_PromptZoomFactor(OB_Window* w, float* factor);                            // 89
void WUI_IconifyWindow(OB_Window* w);                                             // 91
int WUI_IsMouseEventPending(OB_Window* w);                                        // 93
void WUI_MoveWindow(OB_Window* w, int x, int y);                                  // 101
void WUI_NotifyPromptState(OB_Window* w, int active);                             // 105
void WUI_SetPromptAreaText(OB_Window* w, const char* text);                       // 114
int WUI_ClipCursorToWindow(void* nativeWindow);                                   // 117
int WUI_SetToolBarValue(OB_Window* w, int value1, int value2);                    // 128
void WUI_SetReportAreaText(OB_Window* w, const char* text);                       // 129
int WUI_CheckWindowProperties(OB_Window* w);                                      // 132, 137
int WUI_BindRegionToWindow(HITRGN_Region* region, AP_WindowData* data);           // 141
void WUI_SetWindowTitle(OB_Window* w, const char* text);                          // 142
void WUI_Sleep(double seconds);                                                   // 146
void WUI_SheetListChanged(OB_Window* w, int redraw);                              // 155
int WUI_ShowWindow(OB_Window* w);                                                 // 158, 97
void WUI_HideWindow(OB_Window* w);                                                // 159
void WUI_ShowRedlineToolbox(void);                                                // 161

// The windows a frame host remembers: the preferences dialog and the
// redline tool window (null: none).
void WUI_SetPreferencesDialog(HWND dialog);
void WUI_SetRedlineToolWindow(HWND window);
