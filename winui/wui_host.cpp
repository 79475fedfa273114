#include "winui/wui_host.h"

#include <cstdlib>
#include <cstring>

#include "app/ap_api.h"
#include "app/ap_command_context.h"
#include "app/ap_event.h"
#include "app/ap_netstore.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "DID/DIDW/didw_device.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "commands/zx_commands.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_window.h"
#include "platform/inet/inet_api.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_window.h"
#include "redline/net_store.h"
#include "winui/wui_about.h"
#include "winui/wui_canvas.h"
#include "winui/wui_console.h"
#include "winui/wui_dialogs.h"
#include "winui/wui_hooks.h"
#include "winui/wui_menu.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"

namespace {

constexpr const char* kModelProperty = "ob_handle";

// This layer's process-wide values.
struct WUI_State {
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;
  WUI_FrameOps frameOps{};
  char commandHelp[AP_RESOURCE_PATH_SIZE] = "";
  char runtimeHelp[AP_RESOURCE_PATH_SIZE] = "";
};

WUI_State g_wui;

AP_WindowData* DataOf(OB_Window* window) {
  return window != nullptr ? AP_GetWindowData(window) : nullptr;
}

int AnswerOne(void) {
  return 1;
}

// The check made when prompt tracking ends: no console prompt is waiting
// in the hosts this library serves.
int ConsolePromptCheck(void) {
  return 0;
}

// Gives the drawing context the device context `dc` with `mode`, releasing
// a different one this record fetched before.
void Bind(AP_WindowData* data, WUI_HostWindow* host, HDC dc, int mode) {
  DID_AttachDC(data->DrawingContext, dc, mode);
  if (host->boundDC != nullptr && host->boundDC != dc)
    ReleaseDC(host->drawingWindow, host->boundDC);
  host->boundDC = dc;
}

}  // namespace

WUI_FrameOps* WUI_GetFrameHookTable(void) {
  return &g_wui.frameOps;
}

void WUI_FillFrameHookTable(void) {
  g_wui.frameOps = WUI_FrameOps{};
  g_wui.frameOps.getClientRect = WUI_GetClientRect;
  g_wui.frameOps.answerOne = AnswerOne;
  g_wui.frameOps.consolePromptCheck = ConsolePromptCheck;
}

int WUI_GetClientRect(HWND window, RECT* out) {
  if (out == nullptr) return 1;
  if (!GetClientRect(window, out)) *out = RECT{};
  return 1;
}

int WUI_SetWindowModel(HWND window, void* model) {
  if (SetPropA(window, kModelProperty, model)) return 1;
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_INVALID_HANDLE);
}

void* WUI_FindModelWindow(HWND window, int kind) {
  const HWND desktop = GetDesktopWindow();
  for (HWND w = window; w != nullptr;) {
    void* model = GetPropA(w, kModelProperty);
    int found = -1;
    if (model != nullptr && OB_GetObjectKind(model, &found) == 0)
      return found == kind ? model : nullptr;
    HWND parent = GetParent(w);
    if (parent == nullptr || parent == desktop) return nullptr;
    w = parent;
  }
  return nullptr;
}

OB_Window* WUI_GetModelWindow(HWND window) {
  return static_cast<OB_Window*>(WUI_FindModelWindow(window, OB_KIND_WINDOW));
}

WUI_HostWindow* WUI_GetHostWindow(HWND window, OB_Window* model, int flag) {
  if (flag != 0) return nullptr;
  if (model == nullptr) model = WUI_GetModelWindow(window);
  AP_WindowData* data = DataOf(model);
  return data != nullptr ? data->HostWindow : nullptr;
}

HWND WUI_GetWindowHandle(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  return host != nullptr ? host->frame : nullptr;
}

HWND WUI_GetDrawingWindow(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  return host != nullptr ? host->drawingWindow : nullptr;
}

int WUI_IsWindowLive(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  return host != nullptr && host->live == 1 ? 1 : 0;
}

void WUI_GetInstanceHandle(HINSTANCE* out) {
  if (out) *out = g_wui.instance;
}

void WUI_GetParentWindow(HWND* out) {
  if (out) *out = g_wui.parent;
}

void WUI_SetInstanceHandle(HINSTANCE instance) {
  g_wui.instance = instance;
}

void WUI_SetParentWindow(HWND parent) {
  g_wui.parent = parent;
}

const char* WUI_GetCommandHelpPath(void) {
  return g_wui.commandHelp;
}

const char* WUI_GetRuntimeHelpPath(void) {
  return g_wui.runtimeHelp;
}

BOOL WUI_WaitWhileFetching(void*) {
  // A transfer started by what the wait handled waits without handling
  // more: the outer wait goes on once it is done.
  static bool waiting = false;
  if (waiting) return TRUE;
  waiting = true;
  OB_Window* window = nullptr;
  AP_WindowData* data = nullptr;
  AP_GetTargetWindow(&window, &data);
  AP_EnterFetchWait(window);
  // The pointer works on the view meanwhile (hover and hotspot events
  // included), and what it and the commands handled do to the target goes
  // back to the command that waits.
  const int mode = AP_GetTargetMode();
  const int busy = AP_GetEventBusy();
  AP_SetEventBusy(0);
  BOOL goOn = TRUE;
  MSG msg;
  // A bounded number of messages a call, so that a flood of them cannot
  // keep the transfer from moving.
  int handled = 0;
  for (; handled < 256 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++handled) {
    // Escape cancels; a quit or a close waits in the queue until the
    // transfer has ended, and ends it at once.
    if (msg.message == WM_QUIT || msg.message == WM_CLOSE ||
        (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE)) {
      goOn = FALSE;
      break;
    }
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      goOn = FALSE;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Scripted input comes when a loop would wait, which this one never does:
  // with nothing else queued it takes the next event (a scripted Escape
  // then cancels as a pressed one does).
  if (goOn && handled == 0) WinHandOutScriptedInput();
  // Commands of socket peers and the console wait in their queue while a
  // command runs; this one waits long, so they run now (unless the waiting
  // command is one of theirs: then they keep their order and wait).
  if (goOn) AP_RunQueuedCommands();
  AP_SetEventBusy(busy);
  AP_SetTargetMode(mode);
  if (window && OB_IsWindow(window)) AP_SetTargetWindow(window);
  AP_LeaveFetchWait(window);
  waiting = false;
  return goOn;
}

void WUI_StartGui(HINSTANCE instance, HWND parent) {
  InetSetWaitHook(WUI_WaitWhileFetching, nullptr);
  WUI_FillHookTable();
  WUI_FillFrameHookTable();
  NET_InitRedlineState();
  OB_Window* main = WUI_GetModelWindow(parent);
  if (main == nullptr) return;
  AP_InitApp(main, ZX_CommandTable);
  auto* host = static_cast<WUI_HostWindow*>(std::calloc(1, sizeof(WUI_HostWindow)));
  if (host != nullptr) {
    host->instance = instance;
    host->window = main;
    host->frame = parent;
    if (!AP_CreateWindowData(main, host)) std::free(host);
  }
  g_wui.commandHelp[0] = g_wui.runtimeHelp[0] = '\0';
  const int type = AP_GetHostType();
  if (type < 3 || type > 5) {
    if (AP_ResolveResourcePath("command.chm", 15, g_wui.commandHelp, sizeof g_wui.commandHelp) != 0)
      g_wui.commandHelp[0] = '\0';
    if (AP_ResolveResourcePath("runtime.chm", 15, g_wui.runtimeHelp, sizeof g_wui.runtimeHelp) != 0)
      g_wui.runtimeHelp[0] = '\0';
  }
}

int WUI_InitWindowData(AP_WindowData* data, void* record) {
  auto* host = static_cast<WUI_HostWindow*>(record);
  if (data == nullptr || host == nullptr) return 0;
  if (!WUI_CreateDrawingDevice(data, 0, host, host->drawingWindow)) return 0;
  data->HostWindow = host;
  // A frame window that names its model window gives it; a window handed
  // over by the host is named only after this set-up and keeps the model
  // window its record was made with.
  if (OB_Window* model = WUI_GetModelWindow(host->frame)) host->window = model;
  host->instance = g_wui.instance;
  host->userTip = nullptr;
  const int16_t scroll[6] = {50, 100, 20, 50, 100, 20};
  std::memcpy(host->scroll, scroll, sizeof scroll);
  host->spareWord = 0;
  data->TrackingWord = 0;
  return 1;
}

int WUI_CreateDrawingDevice(AP_WindowData* data, int magnifier, WUI_HostWindow* host, HWND window) {
  if (data == nullptr || host == nullptr) return 0;
  DID_Context* ctx = nullptr;
  if (DID_Init(&ctx) == 0 || ctx == nullptr) return 0;
  // Without a native window the device is made on the screen's context,
  // which is the desktop window's here.
  const HWND source = window != nullptr ? window : GetDesktopWindow();
  HDC dc = magnifier == 1 ? host->magnifierViewDC : GetDC(source);
  const bool fetched = magnifier != 1 && dc != nullptr;
  auto fail = [&] {
    DID_Term(ctx);
    if (fetched) ReleaseDC(source, dc);
    return 0;
  };
  int r = 255, g = 255, b = 255;
  DID_GetBackgroundColor(ctx, &r, &g, &b);
  if (DIDW_Open(ctx, window, dc, RGB(r, g, b), 0, AP_GetMaxColors()) != 1) return fail();
  EVT_Window* events = nullptr;
  if (window != nullptr && EVT_CreateWindow(window, &events) != 0) return fail();
  // The prompt's cursor is kept while the pointer moves.
  if (events != nullptr && EVT_AddHandler(events, 8, WUI_KeepPromptCursor, nullptr) != 0) {
    EVT_DestroyWindow(events);
    return fail();
  }
  if (magnifier == 1) {
    data->MagnifierContext = ctx;
    data->MagnifierEventWindow = events;
    int br = 255, bg = 255, bb = 255;
    if (data->DrawingContext) DID_GetBackgroundColor(data->DrawingContext, &br, &bg, &bb);
    DID_SetBackgroundColor(ctx, br, bg, bb);
    DID_EraseBackground(ctx);
  } else {
    data->DrawingContext = ctx;
    data->EventWindow = events;
    if (host->live == 1) {
      DID_ClearBackground(ctx, 255, 255, 255);
      DID_EraseBackground(ctx);
    }
  }
  // The device keeps no context fetched here: drawing binds one through
  // begin-draw and gives it back at end-draw.
  if (fetched) {
    DID_AttachDC(ctx, nullptr, DID_TARGET_WINDOW);
    ReleaseDC(source, dc);
  }
  return 1;
}

int WUI_CreateMagnifierDevice(AP_WindowData* data, WUI_HostWindow* host) {
  return WUI_CreateDrawingDevice(data, 1, host, host != nullptr ? host->magnifierView : nullptr);
}

void WUI_FreeMagnifierDevice(AP_WindowData* data) {
  if (data == nullptr) return;
  if (data->MagnifierContext) DID_Term(data->MagnifierContext);
  data->MagnifierContext = nullptr;
  EVT_DestroyWindow(data->MagnifierEventWindow);
  data->MagnifierEventWindow = nullptr;
  WUI_HostWindow* host = data->HostWindow;
  if (host == nullptr) return;
  if (host->magnifierBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(host->magnifierBitmap));
  host->magnifierBitmap = nullptr;
  // The bound context goes only when it was the view's.
  if (host->boundDC != nullptr && host->magnifierView != nullptr &&
      ReleaseDC(host->magnifierView, host->boundDC))
    host->boundDC = nullptr;
  if (host->magnifierViewDC != nullptr) ReleaseDC(host->magnifierView, host->magnifierViewDC);
  host->magnifierViewDC = nullptr;
  host->magnifierView = nullptr;
}

void WUI_FreeWindowData(AP_WindowData* data) {
  if (data == nullptr) return;
  EVT_DestroyWindow(data->EventWindow);
  data->EventWindow = nullptr;
  WUI_HostWindow* host = data->HostWindow;
  if (host != nullptr && host->boundDC != nullptr) {
    DID_AttachDC(data->DrawingContext, nullptr, DID_TARGET_WINDOW);
    ReleaseDC(host->drawingWindow, host->boundDC);
    host->boundDC = nullptr;
  }
  if (data->DrawingContext) DID_Term(data->DrawingContext);
  data->DrawingContext = nullptr;
  WUI_FreeMagnifierDevice(data);
  if (host == nullptr) return;
  if (host->ownedObject) DeleteObject(host->ownedObject);
  if (host->popupMenu) DestroyMenu(host->popupMenu);
  // The tip shown over this window goes with it; one that a newer tip or
  // its timeout already ended is not this record's any more.
  if (host->userTip != nullptr && host->userTip == WinUserTip()) WinEraseUserTip();
  WUI_FreeToolBarRecord(static_cast<WUI_ToolBarRecord*>(host->toolBarRecord));
  std::free(host);
  data->HostWindow = nullptr;
}

void WUI_BeginDraw(OB_Window* window, int mode) {
  AP_WindowData* data = DataOf(window);
  if (data == nullptr || data->HostWindow == nullptr || data->DrawingContext == nullptr) return;
  WUI_HostWindow* host = data->HostWindow;
  HDC dc = mode == DID_TARGET_PRINT ? nullptr : GetDC(host->drawingWindow);
  Bind(data, host, dc, mode);
}

void WUI_BindDeviceContext(OB_Window* window, void* dc, int mode) {
  AP_WindowData* data = DataOf(window);
  if (data == nullptr || data->HostWindow == nullptr || data->DrawingContext == nullptr) return;
  Bind(data, data->HostWindow, static_cast<HDC>(dc), mode);
}

void WUI_EndDraw(OB_Window* window, int mode) {
  AP_WindowData* data = DataOf(window);
  if (data == nullptr || data->HostWindow == nullptr) return;
  WUI_HostWindow* host = data->HostWindow;
  if (data->DrawingContext) DID_AttachDC(data->DrawingContext, nullptr, mode);
  if (host->boundDC != nullptr) ReleaseDC(host->drawingWindow, host->boundDC);
  host->boundDC = nullptr;
}

void WUI_CloseWindow(OB_Window* window) {
  WUI_HostWindow* host = WUI_GetHostWindow(nullptr, window, 0);
  if (host == nullptr || host->live != 1) return;
  const int type = AP_GetHostType();
  const bool hosted = type >= 3 && type <= 5;
  const HWND frame = host->frame;
  if (!hosted) {
    if (host->toolWindow) DestroyWindow(host->toolWindow);
    if (host->statusWindow) DestroyWindow(host->statusWindow);
  }
  WUI_FreePopupMenuRecord(window);
  AP_DestroyWindowData(window);
  if (GetPropA(frame, kModelProperty) == window) RemovePropA(frame, kModelProperty);
  if (!hosted && frame != nullptr) SendMessageA(frame, WM_CLOSE, 0, 0);
  // The browser's window stays: it paints its own page from now on.
  if (hosted && frame != nullptr && IsWindow(frame)) InvalidateRect(frame, nullptr, TRUE);
}

int WUI_GetClientSize(HWND window, int* width, int* height) {
  RECT r{};
  GetClientRect(window, &r);
  if (width) *width = r.right - r.left + 1;
  if (height) *height = r.bottom - r.top + 1;
  return 1;
}
