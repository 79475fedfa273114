// Window-system operations of units still to come: the about box and host
// events, repaint and scroll bars, the interactive canvas and cursors, the
// magnifier window, the file dialog, pop-up menus, native menus, printing,
// the console and API endpoints, and the remote file store's session. Each is given here in its
// least form: it shows nothing, keeps nothing and answers what "not done" means for its operation
// (0, null). The unit that owns it replaces it.
#pragma once

#include "foundation/wsys.h"

// About box and host events: winui/wui_about.h. Repaint, scroll bars,
// window size and clipboard: winui/wui_repaint.h.
#include "winui/wui_about.h"
#include "winui/wui_console.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"

// Interactive canvas, rubber bands, cursors and the blink timer.
int WUI_PromptEventFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
int WUI_PromptKeyFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
int WUI_LoadCursor(int kind, void** handle);
int WUI_LoadCursorFile(const char* path, void** handle);
void WUI_ShowBusyCursor(OB_Window* w);
void WUI_ShowDeferredBusyCursor(void);
int WUI_HasCursorMoved(WSYS_DragRecord* drag);
void WUI_RubberBandRectangle(PromptContext* p, int left, int top, int right, int bottom);
void WUI_RubberBandCircle(PromptContext* p, int x, int y, int radius);
void WUI_RubberBandCrosshair(PromptContext* p, int x, int y);
void WUI_RubberBandEllipse(PromptContext* p, int left, int top, int width, int height);
void WUI_RubberBandLine(PromptContext* p, int x0, int y0, int x1, int y1);
void WUI_RubberBandPolyline(PromptContext* p, const UT_IPoint* points, int count);
void WUI_RubberBandAngleGuides(PromptContext* p, int x, int y, float slope1, float slope2);
void WUI_DrawFeedbackPolylines(PromptContext* p, const UT_IPoint* points, int count);
void WUI_DestroyCursor(void* cursor);
int WUI_GetCursorPosition(OB_Window* w, int clientArea, UT_Point* world, UT_IPoint* pixel);
void WUI_GetCanvasGeometry(PromptContext* p, UT_IPoint* origin, int* width, int* height);
EVT_Event* WUI_GetTextEntryEvent(PromptContext* p);
void WUI_SetCursorPosition(OB_Window* w, int x, int y);
void WUI_RestoreCursor(OB_Window* w);
void WUI_ResetCanvasGeometry(PromptContext* p);
void WUI_EndPromptTracking(PromptContext* p);
void WUI_FreePromptCanvas(PromptContext* p);
void WUI_BeginPromptTracking(PromptContext* p);
void WUI_SetWindowCursor(PromptContext* p, int kind);
void WUI_SetCanvasGeometry(PromptContext* p, const UT_IPoint* origin, int width, int height);
void WUI_KillTimer(int value);
int WUI_SetTimer(WSYS_TimerSpec* timer);

// Magnifier window.
void WUI_DestroyMagnifierWindow(OB_Window* w);
void WUI_ShowMagnifierImage(OB_Window* w, float x0, float y0, float x1, float y1, float x, float y);
void* WUI_CreateMagnifierWindow(OB_Window* w, WSYS_MagnifierSpec* placement, int* width,
                                int* height);
int WUI_CreateMagnifierBitmap(OB_Window* w);
void WUI_FreeMagnifierBitmap(AP_WindowData* data);
int WUI_DrawMagnifier(OB_Window* w, const UT_Point* at, int value);
int WUI_NewMagnifierSpec(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out);
void WUI_CaptureMagnifierSource(OB_Window* w, int x, int y);

// The file dialog.
int WUI_FileDialog(OB_Window* w, AP_FileDialogRequest* request);

// Pointer events, pop-up menus and menu items.
void WUI_EnableMenuItem(MenuEntry* item, int enabled);

// Native menus.
void AP_NativeSetMenuBar(OB_Window* w, MenuBar* bar);
void AP_NativeDestroyMenuBar(OB_Window* w, MenuBar* bar);
void AP_FreeMenuHandle(MenuEntry* item, void* record, int flag);
void AP_NativeDestroyToolBar(OB_Window* w);
int WUI_SetToolBarState(OB_Window* w, const char* name);
void AP_NativeCheckMenuItem(MenuEntry* item, int checked);

// Printing.
int WUI_PrintWindow(OB_Window* w, int withDialog);
int WUI_PrintSetup(OB_Window* w, int showDialog);

// Console process, reply lines and API endpoints.
API_Connection* WUI_ApiConnect(const char* host, int port, OB_Window* w);
API_Connection* WUI_ApiListen(const char* host, int port, OB_Window* w);
int WUI_StartConsole(OB_Window* w);
void WUI_UnmarkApiEndpoints(void);
void WUI_MarkApiEndpoints(void);
int WUI_ReadConsoleLine(void);
void WUI_StopConsole(void);

// The remote file store's session state.
void NET_ResetSession(void);
