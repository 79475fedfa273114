// The window system's record of a shown window and the way back from a
// native window to its model window, the drawing devices bound to a
// window's drawing contexts, and the graphical start-up.
//
// A model window that is shown has one WUI_HostWindow, kept in its
// AP_WindowData: the native windows that show it (the frame that receives
// the private host messages, the drawing window, tool and status windows,
// the magnifier), the device contexts and bitmaps bound to its drawing
// contexts, and flags the user-interface code shares. A native window finds
// its model window through its window property "ob_handle".
#pragma once

#include <cstdint>

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

struct AP_WindowData;
struct OB_Window;

struct WUI_HostWindow {
  HINSTANCE instance;  // resources (dialogs, cursors) come from it
  HWND frame;          // receives the private host messages
  OB_Window* window;   // the model window this record belongs to
  HDC boundDC;         // attached to the drawing context by begin-draw
  int spare;
  // Vertical position, saved value, page; horizontal position, saved
  // value, page.
  int16_t scroll[6];
  HGDIOBJ ownedObject;  // deleted with the record
  HBITMAP magnifierBitmap;
  HWND magnifierDialog;
  HWND magnifierView;
  HDC magnifierViewDC;
  HBITMAP magnifierBitmap2;
  int magnifierBitmapWidth, magnifierBitmapHeight;
  HMENU menu;           // native menu of the window's menu bar
  HWND toolWindow;      // tool-bar window of frame hosts
  HWND statusWindow;    // status line; prompt and report texts need it
  int live;             // 1 while the native window exists
  HWND drawingWindow;   // the window drawn into and painted
  int displayUpToDate;  // 0 after a repaint request, 1 after a paint
  HMENU helpMenu;       // Help pull-down of frame menus
  int tracking;         // 1 while a prompt tracks the pointer here
  int exitFlag;         // 1 after an exit question was answered No
  HMENU popupMenu;      // last pop-up menu shown
  int toolBarState;     // tool-bar button of prompt state changes; -1 none
  int secondIndex;      // -1 for frame hosts
  HWND userTip;         // current user tip
  float damageBox[4];   // world box of the pending repaint
  int damageBoxValid;   // 1 while the damage box holds a request
  int spareWord;
  void* toolBarRecord;  // tool-bar description handed to the frame
  // Scroll bars shown on demand: whether the vertical (0) and horizontal
  // (1) bar shows now.
  int barShown[2];
};

// The frame-window operations. Of them this library calls only the client
// rectangle (8) and the console-prompt check (11); the others serve frame
// hosts and stay empty here.
struct WUI_FrameOps {
  void* slot0;
  void* createModelWindow;  // 1
  void* bindModelWindow;    // 2
  void* slot3;
  void* slot4;
  void* attachMenu;  // 5
  void* slot6;
  void* slot7;
  int (*getClientRect)(HWND window, RECT* out);  // 8
  void* slot9;
  int (*answerOne)(void);           // 10
  int (*consolePromptCheck)(void);  // 11
  void* slot12;
  void* rememberPreferences;  // 13
  void* slot14;
  void* setUpFrame;  // 15
};
WUI_FrameOps* WUI_GetFrameHookTable(void);
void WUI_FillFrameHookTable(void);
// Frame slot 8: the client rectangle of a native window; 1.
int WUI_GetClientRect(HWND window, RECT* out);

// Sets "ob_handle" of the native window: 1, or the system error code.
int WUI_SetWindowModel(HWND window, void* model);
// Walks up from the native window: the first "ob_handle" found answers when
// it names a record of the wanted kind, and stops the walk with null when it
// names another kind. The walk ends at a window without parent or whose
// parent is the desktop window.
void* WUI_FindModelWindow(HWND window, int kind);
OB_Window* WUI_GetModelWindow(HWND window);
// Null when the flag is set; else the record of the model window, found
// from the native window when no model window is given.
WUI_HostWindow* WUI_GetHostWindow(HWND window, OB_Window* model, int flag);
HWND WUI_GetWindowHandle(OB_Window* window);   // frame window or null
HWND WUI_GetDrawingWindow(OB_Window* window);  // drawing window or null
int WUI_IsWindowLive(OB_Window* window);

void WUI_GetInstanceHandle(HINSTANCE* out);
void WUI_GetParentWindow(HWND* out);
void WUI_SetInstanceHandle(HINSTANCE instance);
void WUI_SetParentWindow(HWND parent);

// The help files' paths found at start-up ("" in the plug-in and control
// hosts, which have none).
const char* WUI_GetCommandHelpPath(void);
const char* WUI_GetRuntimeHelpPath(void);

// Fills the operation tables and gives the main window (bound to `parent`
// through "ob_handle") its application record, host record and drawing
// context; transfers wait with WUI_WaitWhileFetching.
void WUI_StartGui(HINSTANCE instance, HWND parent);

// The wait of a running transfer (called again and again while it runs):
// the messages that came meanwhile are handled (repaints, pointer input,
// socket notices, commands of the page) with the window of the command
// that started the transfer marked as fetching (AP_EnterFetchWait). An
// Escape key cancels the transfer (FALSE); so does a quit or a close,
// which stays queued for when the transfer has ended.
BOOL WUI_WaitWhileFetching(void* unused);

// Slot 42: completes a new window record with its host record and drawing
// device; 1 when done.
int WUI_InitWindowData(AP_WindowData* data, void* host);
void WUI_FreeWindowData(AP_WindowData* data);
int WUI_CreateDrawingDevice(AP_WindowData* data, int magnifier, WUI_HostWindow* host, HWND window);
int WUI_CreateMagnifierDevice(AP_WindowData* data, WUI_HostWindow* host);
void WUI_FreeMagnifierDevice(AP_WindowData* data);
void WUI_CloseWindow(OB_Window* window);
// Client width and height, each right - left + 1; 1.
int WUI_GetClientSize(HWND window, int* width, int* height);
