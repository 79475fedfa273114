/*
 * Fills the window system's hook table and implements the hooks that concern a window's frame,
 * status line, tool bar, size and lifetime. Many of them look up the host record of a model window
 * and send its frame window a message, with the details in a record passed by address.
 * WUI_FillHookTable clears the table and then enters these functions beside those of the other
 * winui units. WUI_OpenWindow and WUI_CloseAllWindows work on the parent window too, and closing
 * tears the application down in a fixed order.
 */
#include "winui/wui_hooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/ap_group.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/api_toolkit.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "foundation/ut_file.h"
#include "foundation/ut_string.h"
#include "geom/hitrgn.h"
#include "menubar/mb_native.h"
#include "model/ob_window.h"
#include "winui/wui_about.h"
#include "winui/wui_canvas.h"
#include "winui/wui_console.h"
#include "winui/wui_dialogs.h"
#include "winui/wui_filedialog.h"
#include "winui/wui_host.h"
#include "winui/wui_magnifier.h"
#include "winui/wui_menu.h"
#include "winui/wui_messages.h"
#include "winui/wui_pointer.h"
#include "winui/wui_print.h"
#include "winui/wui_repaint.h"

namespace {

// Windows a frame host remembers.
HWND g_preferencesDialog = nullptr;
// Neither handle is reset here when its window is destroyed, so the functions that use them test
// IsWindow before acting on them.
HWND g_redlineToolWindow = nullptr;

// The lookup goes by the model window alone. The callers treat a null host as a window without a
// native side and do nothing.
WUI_HostWindow* HostOf(OB_Window* w) {
  return WUI_GetHostWindow(nullptr, w, 0);
}

HWND FrameOf(OB_Window* w) {
  WUI_HostWindow* host = HostOf(w);
  return host != nullptr ? host->frame : nullptr;
}

// SendMessageA returns only after the frame has handled the message, so lparam may point to a
// record on the caller's stack. A result of 0 can mean either that there is no frame or that the
// frame answered 0.
LRESULT SendToFrame(OB_Window* w, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND frame = FrameOf(w);
  return frame != nullptr ? SendMessageA(frame, message, wparam, lparam) : 0;
}

// A host request: a null window word is filled with the target window, and
// the request goes to that window's frame window.
int Request(WSYS_HostRequestRecord* request, UINT message) {
  if (request == nullptr) return 1;
  // The target window is written into the caller's own record and is still there after the call,
  // so a record used again goes to the same window.
  if (request->window == nullptr) AP_GetTargetWindow(&request->window, nullptr);
  // The frame's answer is dropped: the result 1 does not tell whether a frame received the
  // request. Whatever the frame has to report must come back in the record.
  SendToFrame(request->window, message, 0, reinterpret_cast<LPARAM>(request));
  return 1;
}

// The status line's text, for the prompt and report areas alike.
void StatusText(OB_Window* w, const char* text) {
  WUI_HostWindow* host = HostOf(w);
  // Without a status window there is nowhere to show the text, so the frame is not troubled.
  // Prompt and report texts arrive as the same message with the same wparam, and the frame cannot
  // tell them apart.
  if (host == nullptr || host->statusWindow == nullptr || host->frame == nullptr) return;
  SendMessageA(host->frame, WUI_MSG_STATUS_TEXT, 1, reinterpret_cast<LPARAM>(text));
}

// These fill slots that need no work or a fixed answer here. The table then holds a callable
// function for them, and callers get a defined result.
void DoNothingWindow(OB_Window*) {}
void ShowViewPanelNothing(OB_Window*, int) {}
int AnswerZero(void) {
  return 0;
}
int AnswerOne(void) {
  return 1;
}
int WindowIdZero(AP_WindowData*) {
  return 0;
}
int ViewPanelShown(OB_Window*) {
  return 0;
}
// The timer's step is the groups' blink step: highlighted hotspots in the
// blink or flash state change their look, and the step arms the next one.
void BlinkGroups(int phase) {
  AP_BlinkStep(phase);
}

// The second argument is accepted to fit the slot and not used; the answer is the status of the
// property query.
int BeginMagnifier(OB_Window* w, double) {
  return WUI_CheckWindowProperties(w);
}
int CreateMagnifierDevice(AP_WindowData* data, WUI_HostWindow* host) {
  return WUI_CreateMagnifierDevice(data, host);
}
int InitWindowData(AP_WindowData* data, void* host) {
  return WUI_InitWindowData(data, host);
}

}  // namespace

void WUI_SetPreferencesDialog(HWND dialog) {
  g_preferencesDialog = dialog;
}

void WUI_SetRedlineToolWindow(HWND window) {
  g_redlineToolWindow = window;
}

// The result is 0 on each path, so a caller cannot learn from it whether the window was cleared.
int WUI_SetBackgroundColor(OB_Window* w, WSYS_Rgb colour) {
  AP_WindowData* data = AP_GetWindowData(w);
  if (data == nullptr || data->DrawingContext == nullptr) return 0;
  int r = 0, g = 0, b = 0;
  DID_GetBackgroundColor(data->DrawingContext, &r, &g, &b);
  // Clearing wipes what is drawn in the window, so an unchanged colour returns before any drawing
  // starts.
  if (r == colour.red && g == colour.green && b == colour.blue) return 0;
  // The clearing must stand between BeginDraw and EndDraw. There is no return between them, so the
  // pair stays balanced.
  WUI_BeginDraw(w, 0);
  DID_ClearBackground(data->DrawingContext, colour.red, colour.green, colour.blue);
  WUI_EndDraw(w, 0);
  return 0;
}

int WUI_HostRequest(WSYS_HostRequestRecord* request) {
  return Request(request, WUI_MSG_HOST_REQUEST);
}

int WUI_HostRequest2(WSYS_HostRequestRecord* request) {
  return Request(request, WUI_MSG_HOST_REQUEST2);
}

int WUI_HostRefreshRequest(WSYS_HostRequestRecord* request) {
  return Request(request, WUI_MSG_HOST_REFRESH);
}

void WUI_ShowPreferencesDialog(OB_Window* w) {
  // A dialog that is still open is reused whatever window is passed: restored when minimised, else
  // brought to the front. Only when none is live is the frame asked to open one.
  if (g_preferencesDialog != nullptr && IsWindow(g_preferencesDialog)) {
    if (IsIconic(g_preferencesDialog))
      ShowWindow(g_preferencesDialog, SW_RESTORE);
    else
      BringWindowToTop(g_preferencesDialog);
    return;
  }
  SendToFrame(w, WUI_MSG_PREFERENCES, 0, 0);
}

void WUI_NotifySheetPropertiesChanged(OB_Window* w) {
  AP_WindowData* data = AP_GetWindowData(w);
  if (data == nullptr || data->StructureView == nullptr) return;
  // The record carries 1 for a window in author mode and 2 for any other mode. It lives on the
  // stack, which is enough because the send waits for the frame.
  WUI_SheetsChangedRecord record{w, data->WindowMode == AP_MODE_AUTHOR ? 1 : 2};
  SendToFrame(w, WUI_MSG_SHEETS_CHANGED, 0, reinterpret_cast<LPARAM>(&record));
}

// Every entry of the directory, as a search for "*.*" finds them on
// Windows: names without a dot too. The names are appended to the list.
int WUI_ListDirectory(const char* directory, UT_DirListing* listing) {
  if (listing == nullptr) return 0;
  // The entries are gathered in a listing of their own first, so those already in the caller's
  // list stay untouched by the search.
  UT_DirListing found{};
  const int complete = UT_ListDirectory(directory, &found);
  if (found.first != nullptr) {
    // The found chain is linked behind the last entry and its nodes now belong to the caller's
    // list, so they must not be freed through the local one. A list of 2 that gains 3 ends with a
    // count of 5.
    found.first->prev = listing->last;
    if (listing->last)
      listing->last->next = found.first;
    else
      listing->first = found.first;
    listing->last = found.last;
    listing->count += found.count;
  }
  // Entries found before a search broke off are appended as well; the result tells the caller
  // whether the list is complete.
  return complete;
}

int WUI_NotifyFileOpened(OB_Window* w, int) {
  HWND frame = FrameOf(w);
  // Posted, not sent: the call returns at once and the frame handles the message when it next
  // reads its queue.
  if (frame != nullptr) PostMessageA(frame, WUI_MSG_FILE_OPENED, 0, 0);
  return 1;
}

// The answer is 1 whenever there is a place for the handle, even if the window has no frame and
// the handle is null; callers must test the handle itself.
int WUI_GetNativeWindow(OB_Window* w, void** handle) {
  if (handle == nullptr) return 0;
  *handle = FrameOf(w);
  return 1;
}

// The flag is set before the name is looked at, so a caller may pass a null name to get the flag
// alone.
int WUI_DefaultFileName(void*, const char* path, char** name, int* flag) {
  if (flag) *flag = 1;
  if (name == nullptr) return 1;
  // The start moves behind each separator in turn and ends behind the last one. Slash, backslash
  // and colon all count: C:\a\b.cgm gives b.cgm, C:b.cgm gives b.cgm too, and a path that ends in
  // a separator gives "untitled". The name is a new copy.
  const char* part = path ? path : "";
  for (const char* p = part; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  *name = UT_StrDup(*part ? part : "untitled");
  return 1;
}

int WUI_PromptZoomFactor(OB_Window* w, float* factor) {
  SendToFrame(w, WUI_MSG_ZOOM_FACTOR, 0, 0);
  // Read after the send, so the value is the one in force once the frame has handled the message.
  // A window without window data gives 0.
  if (factor) *factor = AP_GetWindowData(w) != nullptr ? AP_GetZoomInc() : 0.0f;
  return 1;
}

void WUI_IconifyWindow(OB_Window* w) {
  HWND frame = FrameOf(w);
  if (frame != nullptr) ShowWindow(frame, SW_MINIMIZE);
}

int WUI_IsMouseEventPending(OB_Window* w) {
  HWND window = WUI_GetDrawingWindow(w);
  if (window == nullptr) return 0;
  MSG m;
  // PM_NOREMOVE leaves the event in the queue for the normal message loop. The range runs from the
  // mouse move to the middle button's double click, so a wheel turn does not count as pending.
  return PeekMessageA(&m, window, WM_MOUSEFIRST, WM_MOUSEFIRST + 9, PM_NOREMOVE) ? 1 : 0;
}

void WUI_MoveWindow(OB_Window* w, int x, int y) {
  HWND frame = FrameOf(w);
  RECT r{};
  if (frame == nullptr || !GetWindowRect(frame, &r)) return;
  MoveWindow(frame, x, y, r.right - r.left + 1, r.bottom - r.top + 1, TRUE);
}

void WUI_NotifyPromptState(OB_Window* w, int active) {
  WUI_HostWindow* host = HostOf(w);
  // A tool bar state of -1 suppresses the message, as a missing host or frame does. Only the low
  // 16 bits of the active value are passed on, so -1 arrives as 65535.
  if (host == nullptr || host->toolBarState == -1 || host->frame == nullptr) return;
  SendMessageA(host->frame, WUI_MSG_PROMPT_STATE, static_cast<WPARAM>(host->toolBarState),
               active & 0xFFFF);
}

void WUI_SetPromptAreaText(OB_Window* w, const char* text) {
  StatusText(w, text);
}

int WUI_ClipCursorToWindow(void* nativeWindow) {
  HWND window = static_cast<HWND>(nativeWindow);
  RECT r{};
  if (!GetClientRect(window, &r)) return 0;
  // ClipCursor wants screen coordinates while the client rectangle is relative to the window, so
  // both corners are converted first.
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return ClipCursor(&screen) ? 1 : 0;
}

int WUI_SetToolBarValue(OB_Window* w, int value1, int value2) {
  WUI_HostWindow* host = HostOf(w);
  if (host == nullptr) return 0;
  // The tool bar state goes out twice, as wparam and within the record. The result is 0 whether or
  // not a frame was there to take it.
  WUI_ToolBarValueRecord record{host->toolBarState, value1, value2};
  SendToFrame(w, WUI_MSG_TOOLBAR_VALUE, static_cast<WPARAM>(host->toolBarState),
              reinterpret_cast<LPARAM>(&record));
  return 0;
}

void WUI_SetReportAreaText(OB_Window* w, const char* text) {
  StatusText(w, text);
}

// The properties are fetched only for the status of the query. The block is freed with the same
// mask it was requested with, also when the status reports a failure but a block came back.
int WUI_CheckWindowProperties(OB_Window* w) {
  OB_WindowProperties* block = nullptr;
  const int status = OB_GetWindowProperties(w, &block, OB_WP_MAGNIFIER);
  if (block != nullptr) OB_FreeWindowProperties(block, OB_WP_MAGNIFIER);
  return status;
}

int WUI_BindRegionToWindow(HITRGN_Region* region, AP_WindowData* data) {
  if (region == nullptr || data == nullptr || data->HostWindow == nullptr) return 0;
  // The region only borrows the handle of the drawing window; it must be bound again if that
  // window is replaced.
  region->nativeWindow = data->HostWindow->drawingWindow;
  return 1;
}

void WUI_SetWindowTitle(OB_Window* w, const char* text) {
  HWND frame = FrameOf(w);
  if (frame != nullptr && text != nullptr) SetWindowTextA(frame, text);
}

void WUI_Sleep(double seconds) {
  // Written as a negated comparison so that a NaN returns here too, besides zero and negative
  // times.
  if (!(seconds > 0)) return;
  // Fractions of a millisecond are dropped: 0.0015 seconds sleeps 1 ms. Times too long for a DWORD
  // are capped before the cast, whose result would otherwise be undefined.
  const double ms = std::floor(seconds * 1000.0);
  Sleep(ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(ms));
}

void WUI_SheetListChanged(OB_Window* w, int redraw) {
  // Only the value exactly 1 redraws the window; the menus are brought up to date in either case.
  if (redraw == 1) AP_RedrawWindow(w, 1, nullptr, nullptr, 0);
  AP_UpdateMenus(w);
}

int WUI_ShowWindow(OB_Window* w) {
  HWND frame = FrameOf(w);
  if (frame == nullptr) return 0;
  // SW_RESTORE shows a hidden window as well as a minimised one, which lets the table use this
  // function for both ShowWindow and UniconifyWindow.
  ShowWindow(frame, SW_RESTORE);
  BringWindowToTop(frame);
  SetForegroundWindow(frame);
  return 1;
}

void WUI_HideWindow(OB_Window* w) {
  HWND frame = FrameOf(w);
  if (frame != nullptr) ShowWindow(frame, SW_HIDE);
}

void WUI_ShowRedlineToolbox(void) {
  if (g_redlineToolWindow != nullptr && IsWindow(g_redlineToolWindow)) {
    BringWindowToTop(g_redlineToolWindow);
    return;
  }
  // The hook gets no window, so the one that holds the keyboard focus decides which frame is asked
  // to open the toolbox.
  SendToFrame(WUI_GetModelWindow(GetFocus()), WUI_MSG_REDLINE_TOOLBOX, 0, 0);
}

// Takes over the window array and frees it, so the caller must not use it afterwards; a null array
// skips the loop. The windows go first, while the application state they rely on still exists, and
// the parent window goes last.
void WUI_CloseAllWindows(OB_Window** windows, int count) {
  // Read before the application state is torn down.
  const int type = AP_GetHostType();
  // The main window is bound to the desktop window, which outlives the
  // application: the desktop must not keep naming it once it is freed.
  HWND parent = nullptr;
  WUI_GetParentWindow(&parent);
  // Windows whose native window is not live (the main window, and any the
  // window system never showed) keep their records until here: all of them
  // are freed, not only the last, so that none is left behind.
  for (int i = 0; windows != nullptr && i < count; ++i) {
    // A live window is closed the regular way and needs nothing more here. The cleanup below is
    // only for windows without a live native window.
    if (WUI_IsWindowLive(windows[i])) {
      AP_CloseWindow(windows[i]);
      continue;
    }
    // The property is removed only when it names this very window, so a binding to another window
    // survives.
    if (parent != nullptr && GetPropA(parent, "ob_handle") == windows[i])
      RemovePropA(parent, "ob_handle");
    // The main window's library sheets carry sheet records too.
    AP_FreeWindowSheetData(windows[i]);
    // Comes after the sheet data, which is looked up by the same window while its record still
    // exists.
    AP_DestroyWindowData(windows[i]);
  }
  std::free(windows);
  WUI_StopConsole();
  AP_TermApp();
  DID_Shutdown();
  WUI_CloseHelpWindows();
  AP_FreeResourceDirs();
  API_DisconnectAll();
  // Host types 3, 4 and 5 keep their parent window; for any other type, such as 2 or 6, it is
  // destroyed here.
  if ((type < 3 || type > 5) && parent != nullptr) DestroyWindow(parent);
}

// The record message 1124 carries.
struct WUI_OpenWindowRecord {
  // The caller's options, possibly null. The position and size beside them are already filled with
  // defaults and fitted to the screen, so the receiver should take those and not the ones in the
  // options.
  AP_WindowOptions* options;
  int x, y, width, height;
};

// Works out a position and size, has the parent window open the window, and returns the target
// window found afterwards. The first two arguments are not used.
OB_Window* WUI_OpenWindow(OB_Window*, void*, OB_Window** out, void* options) {
  auto* o = static_cast<AP_WindowOptions*>(options);
  const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  WUI_OpenWindowRecord record{o, 0, 0, 0, 0};
  // A width or height below 1 means the default. On a screen of 1600 by 1200 a null options
  // pointer gives 830 by 800 at 400, 200.
  record.width = o != nullptr && o->Width >= 1 ? o->Width : screenWidth / 2 + 30;
  if (record.width > screenWidth) record.width = screenWidth;
  record.height = o != nullptr && o->Height >= 1 ? o->Height : 2 * screenHeight / 3;
  if (record.height > screenHeight) record.height = screenHeight;
  record.x = o != nullptr && o->X >= 0 ? o->X : screenWidth / 4;
  // A window that would reach over the right edge goes to 0 and is not merely shifted: a width of
  // 1500 at 400 ends at 1900, past 1600, so x becomes 0. As the width is already capped to the
  // screen, it then fits.
  if (record.x + record.width > screenWidth) record.x = 0;
  record.y = o != nullptr && o->Y >= 0 ? o->Y : screenHeight / 6;
  if (record.y + record.height > screenHeight) record.y = 0;
  const int type = AP_GetHostType();
  HWND parent = nullptr;
  WUI_GetParentWindow(&parent);
  // Host types 3 and 4 send nothing, and neither does a missing parent. The record is on the
  // stack, so the parent must copy what it wants to keep.
  if (type != 3 && type != 4 && parent != nullptr)
    SendMessageA(parent, WUI_MSG_OPEN_WINDOW, 1, reinterpret_cast<LPARAM>(&record));
  OB_Window* target = nullptr;
  // The message brings no window back, so the target window is read instead. When nothing was
  // opened, this is whatever target was set before, so a result that is not null does not prove a
  // new window.
  AP_GetTargetWindow(&target, nullptr);
  if (out) *out = target;
  return target;
}

void WUI_FillHookTable(void) {
  // Cleared first, so that no entry of an earlier filling survives; a slot not assigned below
  // keeps the state the clearing gives it. A new hook must therefore be added here to take effect.
  WSYS_ClearHookTable();
  WSYS_HookTable& t = *WSYS_GetHookTable();
  // This unit and the window record.
  t.ShowViewPanel = ShowViewPanelNothing;  // 10
  t.SetBackgroundColor = WUI_SetBackgroundColor;
  t.EndDraw = WUI_EndDraw;
  t.CloseWindow = WUI_CloseWindow;
  t.HostRequest = WUI_HostRequest;
  t.CreateMagnifierDevice = CreateMagnifierDevice;
  t.ShowPreferencesDialog = WUI_ShowPreferencesDialog;
  t.Reserved37 = AnswerZero;
  t.NotifySheetPropertiesChanged = WUI_NotifySheetPropertiesChanged;
  t.InitWindowData = InitWindowData;
  t.HostRequest2 = WUI_HostRequest2;
  t.FreeMagnifierDevice = WUI_FreeMagnifierDevice;
  t.FreeWindowData = WUI_FreeWindowData;
  t.PrepareConsolePrompt = AnswerOne;
  t.UpdateViewPanel = DoNothingWindow;  // 57
  t.ListDirectory = WUI_ListDirectory;
  t.ExitApplication = WUI_CloseAllWindows;
  t.NotifyFileOpened = WUI_NotifyFileOpened;
  t.BeginDraw = WUI_BeginDraw;
  t.GetNativeWindow = WUI_GetNativeWindow;
  // This slot gives "untitled" for a path without a last part, so its users do not get an empty
  // name.
  t.FileNamePart = WUI_DefaultFileName;
  t.GetWindowId = WindowIdZero;
  t.PromptZoomFactor = WUI_PromptZoomFactor;
  t.IconifyWindow = WUI_IconifyWindow;
  t.IsMouseEventPending = WUI_IsMouseEventPending;
  t.IsWindowOpen = WUI_IsWindowLive;
  t.IsViewPanelShown = ViewPanelShown;
  t.HostRefreshRequest = WUI_HostRefreshRequest;
  t.UniconifyWindow = WUI_ShowWindow;
  t.MoveWindow = WUI_MoveWindow;
  t.OpenWindow = WUI_OpenWindow;
  t.NotifyPromptState = WUI_NotifyPromptState;
  t.SetPromptAreaText = WUI_SetPromptAreaText;
  t.ClipCursorToWindow = WUI_ClipCursorToWindow;
  t.SetToolBarValue = WUI_SetToolBarValue;
  t.SetReportAreaText = WUI_SetReportAreaText;
  // The same property query answers here and in BeginMagnifier, so a change to it affects both the
  // start and the end of the magnifier.
  t.MagnifierClosed = WUI_CheckWindowProperties;
  t.BindDeviceContext = WUI_BindDeviceContext;
  t.BeginMagnifier = BeginMagnifier;
  t.BindRegionToWindow = WUI_BindRegionToWindow;
  t.SetWindowTitle = WUI_SetWindowTitle;
  t.Sleep = WUI_Sleep;
  t.NotifySheetListChanged = WUI_SheetListChanged;
  t.NotifyUndoChanged = DoNothingWindow;  // 156
  t.ShowWindow = WUI_ShowWindow;
  t.HideWindow = WUI_HideWindow;
  t.ShowRedlineToolbox = WUI_ShowRedlineToolbox;

  // About box and host events.
  t.About = WUI_ShowAbout;
  t.PostHotspotEvent = WUI_SendHostEvent;
  // Repaint, scroll bars, window size and clipboard.
  t.RepaintArea = WUI_RepaintArea;
  t.UpdateScrollBar = WUI_UpdateScrollBar;
  t.InvalidateArea = WUI_InvalidateArea;
  t.DrawGrid = WUI_DrawGrid;
  t.RedrawObject = WUI_RedrawObject;
  t.EraseWindow = WUI_EraseWindow;
  t.EraseArea = WUI_EraseArea;
  t.ScrollView = WUI_ScrollView;
  t.DragScroll = WUI_DragScroll;
  t.EnableScrollArrows = WUI_EnableScrollArrows;
  t.ResizeWindow = WUI_ResizeWindow;
  t.CopyToClipboard = WUI_CopyToClipboard;
  // Interactive canvas, rubber bands, cursors and the blink timer.
  t.PromptEventFilter = WUI_PromptEventFilter;
  t.PromptKeyFilter = WUI_PromptKeyFilter;
  t.LoadCursor = WUI_LoadCursor;
  t.LoadCursorFile = WUI_LoadCursorFile;
  t.ShowBusyCursor = WUI_ShowBusyCursor;
  t.ShowDeferredBusyCursor = WUI_ShowDeferredBusyCursor;
  t.HasCursorMoved = WUI_HasCursorMoved;
  t.RubberBandRotatedEllipse = WUI_RubberBandRotatedEllipse;
  t.RubberBandRectangle = WUI_RubberBandRectangle;
  t.RubberBandCircle = WUI_RubberBandCircle;
  t.RubberBandCrosshair = WUI_RubberBandCrosshair;
  t.RubberBandEllipse = WUI_RubberBandEllipse;
  t.RubberBandLine = WUI_RubberBandLine;
  t.RubberBandPolyline = WUI_RubberBandPolyline;
  t.RubberBandAngleGuides = WUI_RubberBandAngleGuides;
  t.DrawFeedbackPolylines = WUI_DrawFeedbackPolylines;
  t.DestroyCursor = WUI_DestroyCursor;
  t.GetCursorPosition = WUI_GetCursorPosition;
  t.GetCanvasGeometry = WUI_GetCanvasGeometry;
  t.GetTextEntryEvent = WUI_GetTextEntryEvent;
  t.SetCursorPosition = WUI_SetCursorPosition;
  t.RestoreCursor = WUI_RestoreCursor;
  t.ResetCanvasGeometry = WUI_ResetCanvasGeometry;
  t.EndPromptTracking = WUI_EndPromptTracking;
  t.FreePromptCanvas = WUI_FreePromptCanvas;
  t.BeginPromptTracking = WUI_BeginPromptTracking;
  t.SetWindowCursor = WUI_SetWindowCursor;
  t.SetCanvasGeometry = WUI_SetCanvasGeometry;
  t.KillTimer = WUI_KillTimer;
  t.SetTimer = WUI_SetTimer;
  // Not a table slot but a callback, registered here so that the blink step is in place as soon as
  // the timer hooks are.
  WUI_SetBlinkStep(BlinkGroups);
  // Magnifier window, user tips and help.
  t.DestroyMagnifierWindow = WUI_DestroyMagnifierWindow;
  t.ShowMagnifierImage = WUI_ShowMagnifierImage;
  t.CreateMagnifierWindow = WUI_CreateMagnifierWindow;
  t.CreateMagnifierBitmap = WUI_CreateMagnifierBitmap;
  t.DisplayUsertip = WUI_DisplayUsertip;
  t.EraseUsertip = WUI_EraseUsertip;
  t.FreeMagnifierBitmap = WUI_FreeMagnifierBitmap;
  t.DrawMagnifier = WUI_DrawMagnifier;
  t.NewMagnifierSpec = WUI_NewMagnifierSpec;
  t.CaptureMagnifierSource = WUI_CaptureMagnifierSource;
  // Message boxes, prompt requests and the file dialog.
  t.FileDialog = WUI_FileDialog;
  t.MessageDialog = WUI_MessageDialog;
  t.PromptEnumeration = WUI_PromptEnumeration;
  t.PromptInteger = WUI_PromptInteger;
  t.PromptScalar = WUI_PromptScalar;
  t.PromptString = WUI_PromptString;
  t.PromptText = WUI_PromptText;
  t.AskYesNo = WUI_AskYesNo;
  t.MessageBox = WUI_MessageBox;
  // Pointer events, pop-up menus and menu items.
  t.PopupMenu = WUI_PopupMenu;
  t.EnableMenuItem = WUI_EnableMenuItem;
  t.ResetHotspotHover = WUI_ResetHotspotHover;
  // Native menus.
  t.SetMenuBar = AP_NativeSetMenuBar;
  t.DestroyMenuBar = AP_NativeDestroyMenuBar;
  t.FreeMenuItem = AP_FreeMenuHandle;
  t.DestroyToolBar = AP_NativeDestroyToolBar;
  t.SetToolBarState = WUI_SetToolBarState;
  t.CheckMenuItem = AP_NativeCheckMenuItem;
  // Printing.
  t.PrintWindow = WUI_PrintWindow;
  t.PrinterSetup = WUI_PrintSetup;
  // Console process, reply lines and API endpoints.
  t.ApiConnect = WUI_ApiConnect;
  t.ApiListen = WUI_ApiListen;
  t.StartConsole = WUI_StartConsole;
  // Clearing the flags unmarks the API endpoints, and the reset in the next entry marks them
  // again; the two entries belong together and must not be swapped.
  t.ClearSocketEventFlags = WUI_UnmarkApiEndpoints;
  t.ResetSocketEvents = WUI_MarkApiEndpoints;
  t.WriteConsoleLine = WUI_WriteConsoleLine;
  t.ReadConsoleLine = WUI_ReadConsoleLine;
}
