// The window-system hook table. The portable core never calls the native
// window system for windows, dialogs, prompts, cursors, timers, the
// clipboard, printing, scroll bars, rubber bands, the magnifier or the
// console: it calls one WSYS_ function per operation, and each calls one slot
// of the process-wide WSYS_HookTable. The window-system layer fills the table
// once at graphical start-up; an empty slot makes its operation do nothing and
// return 0, so the core runs unchanged without a window system (batch use,
// tests). A few WSYS_ functions add behaviour of their own (batch answers,
// the modal-dialog name, structure-view notices); they reach the application
// core through WSYS_AppServices, which the application core installs.
#pragma once

#include "geom/ut_geom.h"

struct AP_FileDialogRequest;
struct AP_WindowData;
struct AP_ApiEndpoint;
struct DID_Context;
struct EVT_Event;
struct EVT_Window;
struct HITRGN_Region;
struct HostEvent;
struct MenuBar;
struct MenuEntry;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct PromptContext;
struct UT_DirListing;
struct WUI_HostWindow;
struct WSYS_MagnifierSpec;
struct WSYS_TimerSpec;

// A request to the host window: its window (the target window when null),
// the request code, a value and the request's parameters.
struct WSYS_HostRequestRecord {
  OB_Window* window;
  int code;
  int value;
  void* parameters;
};

struct WSYS_Rgb {
  int red, green, blue;
};

// Cursor-movement test of drags: the last position is updated by the test.
struct WSYS_DragRecord {
  OB_Window* window;
  int lastX, lastY;
  int toleranceX, toleranceY;
};

// Clipboard copy of the window (mode 0) or of a world rectangle.
struct WSYS_ClipboardRequest {
  int mode;
  UT_Point corner1, corner2;
};

typedef int (*WSYS_DrawCallback)(void* data);
// Type of the slots that no operation uses.
typedef void (*WSYS_UnusedSlot)(void);

// The 166 slots in slot order; the number of each slot is in its comment.
// Slots without a WSYS_ function are marked "no caller".
struct WSYS_HookTable {
  int (*About)(OB_Window* w, int value);                                       // 0
  int (*PromptEventFilter)(EVT_Window* src, EVT_Event* ev, PromptContext* p);  // 1
  int (*PromptKeyFilter)(EVT_Window* src, EVT_Event* ev, PromptContext* p);    // 2
  void (*RepaintArea)(OB_Window* w, int erase, const UT_Point* lowerLeft,
                      const UT_Point* upperRight, int flag);                // 3
  WSYS_UnusedSlot Unused4, Unused5, Unused6;                                // 4-6
  void (*UpdateScrollBar)(OB_Window* w, int axis, int restore);             // 7
  int (*LoadCursor)(int kind, void** handle);                               // 8
  int (*LoadCursorFile)(const char* path, void** handle);                   // 9
  void (*ShowViewPanel)(OB_Window* w, int on);                              // 10
  WSYS_UnusedSlot Unused11;                                                 // 11
  void (*SetMenuBar)(OB_Window* w, MenuBar* bar);                           // 12
  void (*NotifyOpenFailed)(OB_Window* w);                                   // 13
  void (*ShowBusyCursor)(OB_Window* w);                                     // 14
  int (*SetBackgroundColor)(OB_Window* w, WSYS_Rgb colour);                 // 15
  void (*ShowDeferredBusyCursor)(void);                                     // 16
  int (*HasCursorMoved)(WSYS_DragRecord* drag);                             // 17
  WSYS_UnusedSlot Unused18, Unused19;                                       // 18-19
  int (*PrepareToolCommand)(OB_Window* w);                                  // 20
  void (*EndDraw)(OB_Window* w, int mode);                                  // 21
  void (*DestroyMagnifierWindow)(OB_Window* w);                             // 22
  void (*CloseWindow)(OB_Window* w);                                        // 23
  AP_ApiEndpoint* (*ApiConnect)(const char* host, int port, OB_Window* w);  // 24
  AP_ApiEndpoint* (*ApiListen)(const char* host, int port, OB_Window* w);   // 25
  int (*StartConsole)(OB_Window* w);                                        // 26
  void (*ShowMagnifierImage)(OB_Window* w, float x0, float y0, float x1, float y1, float x,
                             float y);                  // 27
  WSYS_UnusedSlot Unused28;                             // 28
  int (*HostRequest)(WSYS_HostRequestRecord* request);  // 29
  WSYS_UnusedSlot Unused30, Unused31;                   // 30-31
  void* (*CreateMagnifierWindow)(OB_Window* w, WSYS_MagnifierSpec* placement, int* width,
                                 int* height);  // 32
  // 33 no caller: the window system makes the magnifier's drawing device of
  // a window from its host record; 1 when made.
  int (*CreateMagnifierDevice)(AP_WindowData* data, WUI_HostWindow* host);  // 33
  void (*ShowPreferencesDialog)(OB_Window* w);                              // 34
  WSYS_UnusedSlot Unused35, Unused36;                                       // 35-36
  int (*Reserved37)(void);                                                  // 37 no caller
  void (*NotifySheetPropertiesChanged)(OB_Window* w);                       // 38
  WSYS_UnusedSlot Unused39;                                                 // 39
  void (*NotifyViewsChanged)(OB_Window* w);                                 // 40
  int (*CreateMagnifierBitmap)(OB_Window* w);                               // 41
  int (*InitWindowData)(AP_WindowData* data, void* hostData);               // 42
  // 43 no caller: as HostRequest, as a second request kind.
  int (*HostRequest2)(WSYS_HostRequestRecord* request);           // 43
  void (*FreeMagnifierDevice)(AP_WindowData* data);               // 44
  void (*DestroyMenuBar)(OB_Window* w, MenuBar* bar);             // 45
  // 46: (1 for a menu or 0 for an item, native-record slot, user data).
  void (*FreeMenuItem)(int isMenu, void** slot, void* data);  // 46
  void (*DestroyToolBar)(OB_Window* w);                           // 47
  WSYS_UnusedSlot Unused48;                                       // 48
  void (*FreeWindowData)(AP_WindowData* data);                    // 49
  void (*ClearSocketEventFlags)(void);                            // 50 no caller
  int (*PrepareConsolePrompt)(void);                              // 51
  int (*InvalidateArea)(OB_Window* w, int immediate, const UT_Point* lowerLeft,
                        const UT_Point* upperRight, int erase);  // 52
  WSYS_UnusedSlot Unused53;                                      // 53
  int (*DrawModificationMarks)(DID_Context* dc, OB_Object* object, void* marks, int one, int value1,
                               int value2, int zero);  // 54
  // 55 no caller: the grid of author windows over a world box (the whole
  // window without corners), reached by direct calls.
  void (*DrawGrid)(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight);  // 55
  int (*RedrawObject)(OB_Sheet* sheet, OB_Object* object, int value1, int value2,
                      WSYS_DrawCallback draw, void* data);                     // 56
  void (*UpdateViewPanel)(OB_Window* w);                                       // 57 no caller
  void (*DisplayUsertip)(OB_Window* w, const UT_Point* at, const char* text);  // 58
  void (*RubberBandRotatedEllipse)(PromptContext* p, int x, int y, int size, float f1,
                                   float f2);                                                 // 59
  void (*RubberBandRectangle)(PromptContext* p, int left, int top, int right, int bottom);    // 60
  void (*RubberBandCircle)(PromptContext* p, int x, int y, int radius);                       // 61
  void (*RubberBandCrosshair)(PromptContext* p, int x, int y);                                // 62
  void (*RubberBandEllipse)(PromptContext* p, int left, int top, int width, int height);      // 63
  void (*RubberBandLine)(PromptContext* p, int x0, int y0, int x1, int y1);                   // 64
  void (*RubberBandPolyline)(PromptContext* p, const UT_IPoint* points, int count);           // 65
  void (*RubberBandAngleGuides)(PromptContext* p, int x, int y, float slope1, float slope2);  // 66
  void (*DrawFeedbackPolylines)(PromptContext* p, const UT_IPoint* points, int count);        // 67
  int (*ListDirectory)(const char* directory, UT_DirListing* listing);                        // 68
  // 69 no caller: fills the window's client area with its background,
  // reached by direct calls.
  void (*EraseWindow)(OB_Window* w);                                                       // 69
  void (*EraseArea)(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight);  // 70
  int (*EraseUsertip)(OB_Window* w);                                                       // 71
  // 72: object is the group or window whose actions the entries run; x, y
  // are client pixels.
  int (*PopupMenu)(OB_Window* w, void* object, const char* title, const char* const* labels,
                   const char* const* commands, int count, int x, int y);  // 72
  void (*ExitApplication)(OB_Window** windows, int count);                 // 73
  int (*PostHotspotEvent)(HostEvent* event);                               // 74
  int (*NotifyFileOpened)(OB_Window* w, int code);                         // 75
  void (*ProcessPendingEvents)(void);                                      // 76
  void (*DestroyCursor)(void* cursor);                                     // 77
  void (*FreeMagnifierBitmap)(AP_WindowData* data);                        // 78
  int (*GetCursorPosition)(OB_Window* w, int clientArea, UT_Point* world,
                           UT_IPoint* pixel);                                   // 79
  void (*BeginDraw)(OB_Window* w, int mode);                                    // 80
  int (*FileDialog)(OB_Window* w, AP_FileDialogRequest* request);               // 81
  int (*GetNativeWindow)(OB_Window* w, void** handle);                          // 82
  int (*FileNamePart)(void* unused, const char* path, char** name, int* flag);  // 83 no caller
  void* (*StartupBlock)(void);                                                  // 84 no caller
  WSYS_UnusedSlot Unused85;                                                     // 85
  void (*GetCanvasGeometry)(PromptContext* p, UT_IPoint* origin, int* width, int* height);  // 86
  EVT_Event* (*GetTextEntryEvent)(PromptContext* p);                                        // 87
  int (*GetWindowId)(AP_WindowData* data);                                                  // 88
  int (*PromptZoomFactor)(OB_Window* w, float* factor);                                     // 89
  WSYS_UnusedSlot Unused90;                                                                 // 90
  void (*IconifyWindow)(OB_Window* w);                                                      // 91
  int (*DrawMagnifier)(OB_Window* w, const UT_Point* at, int value);                        // 92
  int (*IsMouseEventPending)(OB_Window* w);                                                 // 93
  int (*IsWindowOpen)(OB_Window* w);                                                        // 94
  int (*IsViewPanelShown)(OB_Window* w);                                                    // 95
  int (*HostRefreshRequest)(WSYS_HostRequestRecord* request);                               // 96
  int (*UniconifyWindow)(OB_Window* w);                                                     // 97
  int (*MessageDialog)(int nativeHandle, void* window, const char* text, const char* title,
                       int icon, int buttons);                    // 98
  void (*SetCursorPosition)(OB_Window* w, int x, int y);          // 99
  int (*ScrollView)(OB_Window* w, int dxPercent, int dyPercent);  // 100
  void (*MoveWindow)(OB_Window* w, int x, int y);                 // 101
  void (*RestoreCursor)(OB_Window* w);                            // 102
  OB_Window* (*OpenWindow)(OB_Window* parent, void* request, OB_Window** out,
                           void* geometry);                   // 103
  void (*DragScroll)(OB_Window* w, int dx, int dy, int end);  // 104
  void (*NotifyPromptState)(OB_Window* w, int active);        // 105
  int (*PrintWindow)(OB_Window* w, int withDialog);           // 106
  int (*PrinterSetup)(OB_Window* w, int showDialog);          // 107
  void (*ResetCanvasGeometry)(PromptContext* p);              // 108
  void (*EndPromptTracking)(PromptContext* p);                // 109
  void (*FreePromptCanvas)(PromptContext* p);                 // 110
  int (*PromptEnumeration)(OB_Window* w, int* choice, const char* const* choices, int count,
                           const char* title, const char* text);  // 111
  void (*BeginPromptTracking)(PromptContext* p);                  // 112
  int (*PromptInteger)(OB_Window* w, int* value, int minimum, int maximum, const char* prompt,
                       const char* title, const char* option);  // 113
  void (*SetPromptAreaText)(OB_Window* w, const char* text);    // 114
  WSYS_UnusedSlot Unused115;                                    // 115
  int (*KeyKAction)(PromptContext* p);                          // 116
  // 117 no caller: confines the cursor to the client area of a native
  // window; 1 when done.
  int (*ClipCursorToWindow)(void* nativeWindow);  // 117
  int (*PromptScalar)(OB_Window* w, float* value, double minimum, double maximum,
                      const char* prompt, const char* title, const char* option);  // 118
  int (*PromptString)(OB_Window* w, char* out, int width, const char* defaultText,
                      const char* title, const char* text, int value);  // 119
  int (*PromptText)(OB_Window* w, char* out, int value, int lines, const char* prompt,
                    const char* text, const char* name);  // 120
  void (*EnableScrollArrows)(OB_Window* w, int arrows);   // 121 no caller
  // 122 no caller: the window's tool-bar state becomes the id of the named
  // menu item.
  int (*SetToolBarState)(OB_Window* w, const char* name);                              // 122
  WSYS_UnusedSlot Unused123;                                                           // 123
  int (*AskYesNo)(OB_Window* w, const char* text, const char* title, int withCancel);  // 124
  void (*ResetSocketEvents)(void);       // 125 no caller
  WSYS_UnusedSlot Unused126, Unused127;  // 126-127
  // 128 no caller: hands a tool-bar value to the host window.
  int (*SetToolBarValue)(OB_Window* w, int value1, int value2);           // 128
  void (*SetReportAreaText)(OB_Window* w, const char* text);              // 129
  void (*NotifyViewReset)(OB_Window* w);                                  // 130
  void (*ResizeWindow)(OB_Window* w, int width, int height, int canvas);  // 131
  int (*MagnifierClosed)(OB_Window* w);                                   // 132
  int (*WriteConsoleLine)(const char* text);                              // 133
  void (*CheckMenuItem)(MenuEntry* item, int checked);                    // 134
  void (*SetWindowCursor)(PromptContext* p, int kind);                    // 135
  // 136 no caller: binds a caller's device context with a drawing mode to
  // the window's drawing context, as BeginDraw does with the window's own.
  void (*BindDeviceContext)(OB_Window* w, void* dc, int mode);                             // 136
  int (*BeginMagnifier)(OB_Window* w, double value);                                       // 137
  int (*NewMagnifierSpec)(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out);  // 138
  void (*SetCanvasGeometry)(PromptContext* p, const UT_IPoint* origin, int width,
                            int height);                                            // 139
  void (*EnableMenuItem)(MenuEntry* item, int enabled);                             // 140
  int (*BindRegionToWindow)(HITRGN_Region* region, AP_WindowData* data);            // 141
  void (*SetWindowTitle)(OB_Window* w, const char* text);                           // 142
  WSYS_UnusedSlot Unused143;                                                        // 143
  void (*NotifyTargetGroupChanged)(OB_Window* w);                                   // 144
  WSYS_UnusedSlot Unused145;                                                        // 145
  void (*Sleep)(double seconds);                                                    // 146
  int (*MessageBox)(OB_Window* w, const char* text, const char* title, int value);  // 147
  int (*CopyToClipboard)(OB_Window* w, const WSYS_ClipboardRequest* request);       // 148
  void (*KillTimer)(int value);                                                     // 149
  int (*SetTimer)(WSYS_TimerSpec* timer);                                           // 150
  WSYS_UnusedSlot Unused151;                                                        // 151
  void (*ResetHotspotHover)(OB_Window* w);                                          // 152
  void (*NotifyGroupsChanged)(OB_Window* w);                                        // 153
  void (*NotifySessionTool)(OB_Window* w, int phase);                               // 154
  void (*NotifySheetListChanged)(OB_Window* w, int redraw);                         // 155
  void (*NotifyUndoChanged)(OB_Window* w);                                          // 156
  void (*CaptureMagnifierSource)(OB_Window* w, int x, int y);                       // 157
  int (*ShowWindow)(OB_Window* w);                                                  // 158
  void (*HideWindow)(OB_Window* w);                                                 // 159
  WSYS_UnusedSlot Unused160;                                                        // 160
  void (*ShowRedlineToolbox)(void);                                                 // 161
  WSYS_UnusedSlot Unused162, Unused163, Unused164;                                  // 162-164
  int (*ReadConsoleLine)(void);                                                     // 165
};

enum { WSYS_SLOT_COUNT = 166 };

// The process-wide table, all slots empty at start. The window-system layer
// fills it once at graphical start-up.
WSYS_HookTable* WSYS_GetHookTable(void);
// Empties every slot.
void WSYS_ClearHookTable(void);

// Application-core state and notices that some WSYS_ functions consult. The
// foundation library cannot link the application core, so the core installs
// these at start-up. Missing entries read as 0 and do nothing.
struct WSYS_AppServices {
  int (*GetBatch)(void);
  int (*GetDisplayModifications)(void);
  void (*SetModalDialogName)(const char* name);
  int (*StructureViewNotify)(OB_Window* w, OB_Object* object, unsigned mask);
  void (*UpdateWindowClipBox)(OB_Window* w);
};
// Copies the record; null removes the services.
void WSYS_SetAppServices(const WSYS_AppServices* services);

int WSYS_About(OB_Window* w, int value);
int WSYS_PromptEventFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
int WSYS_PromptKeyFilter(EVT_Window* src, EVT_Event* ev, PromptContext* p);
void WSYS_RepaintArea(OB_Window* w, int erase, const UT_Point* lowerLeft,
                      const UT_Point* upperRight, int flag);
void WSYS_UpdateScrollBar(OB_Window* w, int axis, int restore);
int WSYS_LoadCursor(int kind, void** handle);
int WSYS_LoadCursorFile(const char* path, void** handle);
void WSYS_ShowViewPanel(OB_Window* w, int on);
void WSYS_SetMenuBar(OB_Window* w, MenuBar* bar);
void WSYS_NotifyOpenFailed(OB_Window* w);
void WSYS_ShowBusyCursor(OB_Window* w);
int WSYS_SetBackgroundColor(OB_Window* w, WSYS_Rgb colour);
void WSYS_ShowDeferredBusyCursor(void);
int WSYS_HasCursorMoved(WSYS_DragRecord* drag);
int WSYS_PrepareToolCommand(OB_Window* w);
void WSYS_EndDraw(OB_Window* w, int mode);
void WSYS_DestroyMagnifierWindow(OB_Window* w);
void WSYS_CloseWindow(OB_Window* w);
AP_ApiEndpoint* WSYS_ApiConnect(const char* host, int port, OB_Window* w);
AP_ApiEndpoint* WSYS_ApiListen(const char* host, int port, OB_Window* w);
int WSYS_StartConsole(OB_Window* w);
void WSYS_ShowMagnifierImage(OB_Window* w, float x0, float y0, float x1, float y1, float x,
                             float y);
int WSYS_HostRequest(WSYS_HostRequestRecord* request);
void* WSYS_CreateMagnifierWindow(OB_Window* w, WSYS_MagnifierSpec* placement, int* width,
                                 int* height);
void WSYS_ShowPreferencesDialog(OB_Window* w);
void WSYS_NotifySheetPropertiesChanged(OB_Window* w);
void WSYS_NotifyViewsChanged(OB_Window* w);
int WSYS_CreateMagnifierBitmap(OB_Window* w);
int WSYS_InitWindowData(AP_WindowData* data, void* hostData);
void WSYS_FreeMagnifierDevice(AP_WindowData* data);
void WSYS_DestroyMenuBar(OB_Window* w, MenuBar* bar);
void WSYS_FreeMenuItem(int isMenu, void** slot, void* data);
void WSYS_DestroyToolBar(OB_Window* w);
void WSYS_FreeWindowData(AP_WindowData* data);
int WSYS_PrepareConsolePrompt(void);
int WSYS_InvalidateArea(OB_Window* w, int immediate, const UT_Point* lowerLeft,
                        const UT_Point* upperRight, int erase);
// Calls its slot only when the application core's DisplayModifications reads 1.
int WSYS_DrawModificationMarks(DID_Context* dc, OB_Object* object, void* marks, int one, int value1,
                               int value2, int zero);
int WSYS_RedrawObject(OB_Sheet* sheet, OB_Object* object, int value1, int value2,
                      WSYS_DrawCallback draw, void* data);
void WSYS_DisplayUsertip(OB_Window* w, const UT_Point* at, const char* text);
void WSYS_RubberBandRotatedEllipse(PromptContext* p, int x, int y, int size, float f1, float f2);
void WSYS_RubberBandRectangle(PromptContext* p, int left, int top, int right, int bottom);
void WSYS_RubberBandCircle(PromptContext* p, int x, int y, int radius);
void WSYS_RubberBandCrosshair(PromptContext* p, int x, int y);
void WSYS_RubberBandEllipse(PromptContext* p, int left, int top, int width, int height);
void WSYS_RubberBandLine(PromptContext* p, int x0, int y0, int x1, int y1);
void WSYS_RubberBandPolyline(PromptContext* p, const UT_IPoint* points, int count);
void WSYS_RubberBandAngleGuides(PromptContext* p, int x, int y, float slope1, float slope2);
void WSYS_DrawFeedbackPolylines(PromptContext* p, const UT_IPoint* points, int count);
int WSYS_ListDirectory(const char* directory, UT_DirListing* listing);
void WSYS_EraseArea(OB_Window* w, const UT_Point* lowerLeft, const UT_Point* upperRight);
int WSYS_EraseUsertip(OB_Window* w);
int WSYS_PopupMenu(OB_Window* w, void* object, const char* title, const char* const* labels,
                   const char* const* commands, int count, int x, int y);
void WSYS_ExitApplication(OB_Window** windows, int count);
int WSYS_PostHotspotEvent(HostEvent* event);
int WSYS_NotifyFileOpened(OB_Window* w, int code);
void WSYS_ProcessPendingEvents(void);
void WSYS_DestroyCursor(void* cursor);
void WSYS_FreeMagnifierBitmap(AP_WindowData* data);
int WSYS_GetCursorPosition(OB_Window* w, int clientArea, UT_Point* world, UT_IPoint* pixel);
void WSYS_BeginDraw(OB_Window* w, int mode);
int WSYS_FileDialog(OB_Window* w, AP_FileDialogRequest* request);
int WSYS_GetNativeWindow(OB_Window* w, void** handle);
void WSYS_GetCanvasGeometry(PromptContext* p, UT_IPoint* origin, int* width, int* height);
EVT_Event* WSYS_GetTextEntryEvent(PromptContext* p);
int WSYS_GetWindowId(AP_WindowData* data);
// With the slot empty the factor is set to 0.
int WSYS_PromptZoomFactor(OB_Window* w, float* factor);
void WSYS_IconifyWindow(OB_Window* w);
int WSYS_DrawMagnifier(OB_Window* w, const UT_Point* at, int value);
int WSYS_IsMouseEventPending(OB_Window* w);
int WSYS_IsWindowOpen(OB_Window* w);
int WSYS_IsViewPanelShown(OB_Window* w);
int WSYS_HostRefreshRequest(WSYS_HostRequestRecord* request);
int WSYS_UniconifyWindow(OB_Window* w);
// Answers 1 at once in batch mode, when the slot is set.
int WSYS_MessageDialog(int nativeHandle, void* window, const char* text, const char* title,
                       int icon, int buttons);
void WSYS_SetCursorPosition(OB_Window* w, int x, int y);
int WSYS_ScrollView(OB_Window* w, int dxPercent, int dyPercent);
void WSYS_MoveWindow(OB_Window* w, int x, int y);
void WSYS_RestoreCursor(OB_Window* w);
OB_Window* WSYS_OpenWindow(OB_Window* parent, void* request, OB_Window** out, void* geometry);
void WSYS_DragScroll(OB_Window* w, int dx, int dy, int end);
void WSYS_NotifyPromptState(OB_Window* w, int active);
int WSYS_PrintWindow(OB_Window* w, int withDialog);
int WSYS_PrinterSetup(OB_Window* w, int showDialog);
void WSYS_ResetCanvasGeometry(PromptContext* p);
void WSYS_EndPromptTracking(PromptContext* p);
void WSYS_FreePromptCanvas(PromptContext* p);
// The prompt functions name the open modal dialog while their slot runs
// (PromptEnumeration, PromptInteger, PromptScalar and PromptString only when
// no title is given; PromptText always) and clear the name afterwards.
int WSYS_PromptEnumeration(OB_Window* w, int* choice, const char* const* choices, int count,
                           const char* title, const char* text);
void WSYS_BeginPromptTracking(PromptContext* p);
int WSYS_PromptInteger(OB_Window* w, int* value, int minimum, int maximum, const char* prompt,
                       const char* title, const char* option);
void WSYS_SetPromptAreaText(OB_Window* w, const char* text);
int WSYS_KeyKAction(PromptContext* p);
int WSYS_PromptScalar(OB_Window* w, float* value, float minimum, float maximum, const char* prompt,
                      const char* title, const char* option);
int WSYS_PromptString(OB_Window* w, char* out, int width, const char* defaultText,
                      const char* title, const char* text, int value);
int WSYS_PromptText(OB_Window* w, char* out, int value, int lines, const char* prompt,
                    const char* text, const char* name);
// Answers 1 at once in batch mode, when the slot is set.
int WSYS_AskYesNo(OB_Window* w, const char* text, const char* title, int withCancel);
void WSYS_SetReportAreaText(OB_Window* w, const char* text);
void WSYS_NotifyViewReset(OB_Window* w);
void WSYS_ResizeWindow(OB_Window* w, int width, int height, int canvas);
int WSYS_MagnifierClosed(OB_Window* w);
int WSYS_WriteConsoleLine(const char* text);
void WSYS_CheckMenuItem(MenuEntry* item, int checked);
void WSYS_SetWindowCursor(PromptContext* p, int kind);
int WSYS_BeginMagnifier(OB_Window* w, float value);
int WSYS_NewMagnifierSpec(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out);
void WSYS_SetCanvasGeometry(PromptContext* p, const UT_IPoint* origin, int width, int height);
void WSYS_EnableMenuItem(MenuEntry* item, int enabled);
int WSYS_BindRegionToWindow(HITRGN_Region* region, AP_WindowData* data);
void WSYS_SetWindowTitle(OB_Window* w, const char* text);
void WSYS_NotifyTargetGroupChanged(OB_Window* w);
void WSYS_Sleep(double seconds);
// Answers 1 at once in batch mode, when the slot is set.
int WSYS_MessageBox(OB_Window* w, const char* text, const char* title, int value);
int WSYS_CopyToClipboard(OB_Window* w, const WSYS_ClipboardRequest* request);
void WSYS_KillTimer(int value);
int WSYS_SetTimer(WSYS_TimerSpec* timer);
void WSYS_ResetHotspotHover(OB_Window* w);
// Calls the slot, then returns the structure-view notice for a change of groups.
int WSYS_NotifyGroupsChanged(OB_Window* w);
void WSYS_NotifySessionTool(OB_Window* w, int phase);
// Updates the window's clip box, calls the slot, then returns the
// structure-view notice for a change of the sheet list.
int WSYS_NotifySheetListChanged(OB_Window* w, int redraw);
void WSYS_NotifyUndoChanged(OB_Window* w);
void WSYS_CaptureMagnifierSource(OB_Window* w, int x, int y);
int WSYS_ShowWindow(OB_Window* w);
void WSYS_HideWindow(OB_Window* w);
void WSYS_ShowRedlineToolbox(void);
int WSYS_ReadConsoleLine(void);
