/*
 * Opens, lays out, paints and closes the magnifier dialog of a model window. One module record
 * names the window whose magnifier is open, and the dialog procedure finds its window there;
 * native handles and bitmaps live in that window's host record, sizes, scale and contexts in its
 * AP_WindowData. WUI_CreateMagnifierWindow comes first, since drawing needs the view, its DC and
 * the magnifier context set up there. WUI_DrawMagnifier then paints the view and captures it into
 * the bitmap from WUI_CreateMagnifierBitmap, and WUI_ShowMagnifierImage copies parts of that
 * picture back. Without a bitmap the capture and the copying do nothing.
 */
#include "winui/wui_magnifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/win_window.h"
#include "winui/wui_dialogs.h"
#include "winui/wui_host.h"

namespace {

// Must stay in ascending order: FillScaleList stops at the first value above the limit and takes
// the last one not above the current magnification as selected.
constexpr float kScales[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12.5f, 15, 20};

// The window whose magnifier is open, the magnifiers opened in the plug-in
// and the status text set aside while one is open.
struct MagnifierModule {
  // Set before the dialog is created; cleared when creation fails and by
  // WUI_DestroyMagnifierWindow.
  OB_Window* window = nullptr;
  int openedInPlugin = 0;
  // Written back to the status line by WUI_CloseMagnifierWindow.
  std::string status;
};

MagnifierModule& Module() {
  static MagnifierModule m;
  return m;
}

// Host types 3 and 4 get the dialog with just the view and a Close button. Type 5 counts as hosted
// in WUI_CloseWindow but not here, so it gets the full dialog with the scale list.
bool HostedDialog() {
  const int type = AP_GetHostType();
  return type == 3 || type == 4;
}

// Packs a numeric template id into the pointer argument of CreateDialogParamA; the result is an
// id, not text, and must not be read through.
const char* TemplateName(int id) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// The sizes given here for the bottom-row controls last, because Layout moves those controls but
// keeps their width and height; the view's size is replaced. The final number of each template is
// the length of its control array and must change with it.
void RegisterTemplates(HINSTANCE instance) {
  static const WinDialogControl hosted[] = {
      {"STATIC", WUI_MAGNIFIER_VIEW, "", 0, 10, 10, 340, 250},
      {"BUTTON", WUI_MAGNIFIER_CLOSE, "Close", 0, 140, 270, 80, 24},
  };
  static const WinDialogControl standAlone[] = {
      {"STATIC", WUI_MAGNIFIER_VIEW, "", 0, 10, 10, 340, 250},
      {"STATIC", WUI_MAGNIFIER_LABEL, "", 0, 10, 270, 50, 24},
      {"COMBOBOX", WUI_MAGNIFIER_SCALE, "", 0, 70, 270, 70, 24},
      {"BUTTON", WUI_MAGNIFIER_CLOSE, "&Close", 0, 150, 270, 80, 24},
      {"BUTTON", WUI_MAGNIFIER_HELP, "&Help", 0, 240, 270, 80, 24},
  };
  const WinDialogTemplate a{"Magnifier", 0, 0, 0, 360, 310, hosted, 2};
  const WinDialogTemplate b{"Magnifier", 0, 0, 0, 360, 310, standAlone, 5};
  WinAddDialogTemplate(instance, WUI_MAGNIFIER_DIALOG_HOSTED, &a);
  WinAddDialogTemplate(instance, WUI_MAGNIFIER_DIALOG, &b);
}

WUI_HostWindow* HostOf(OB_Window* w) {
  AP_WindowData* data = AP_GetWindowData(w);
  return data != nullptr ? data->HostWindow : nullptr;
}

int Width(const RECT& r) {
  return r.right - r.left;
}

// Places the controls for a dialog client area of width x height: the view
// fills it but for a 10-pixel border and the bottom row, which sits 30
// pixels above the bottom.
void Layout(HWND dialog, int width, int height) {
  HWND view = GetDlgItem(dialog, WUI_MAGNIFIER_VIEW);
  // At least one pixel remains when the dialog is made smaller than the borders. A client area of
  // 360 x 310 gives a view of 340 x 260 and a bottom row at y = 280.
  const int vw = std::max(1, width - 20), vh = std::max(1, height - 50);
  if (view != nullptr) MoveWindow(view, 10, 10, vw, vh, FALSE);
  // WUI_DrawMagnifier takes its pixel size from these fields, so a resized dialog is drawn at its
  // new size the next time.
  if (OB_Window* w = Module().window) {
    if (AP_WindowData* data = AP_GetWindowData(w)) {
      data->MagnifierBufferWidth = vw;
      data->MagnifierBufferHeight = vh;
    }
  }
  const int y = height - 30;
  HWND close = GetDlgItem(dialog, WUI_MAGNIFIER_CLOSE);
  RECT r{};
  if (HostedDialog()) {
    // Centres the button: in a width of 360 a button 80 wide starts at 140.
    if (close != nullptr && GetWindowRect(close, &r))
      MoveWindow(close, (width - Width(r)) / 2, y, Width(r), r.bottom - r.top, FALSE);
    return;
  }
  // The row is packed from the left with gaps of 10: widths of 50, 70 and 80 put the four controls
  // at 10, 70, 150 and 240. A control that is not there takes up no room.
  int x = 10;
  for (int id :
       {WUI_MAGNIFIER_LABEL, WUI_MAGNIFIER_SCALE, WUI_MAGNIFIER_CLOSE, WUI_MAGNIFIER_HELP}) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr || !GetWindowRect(control, &r)) continue;
    MoveWindow(control, x, y, Width(r), r.bottom - r.top, FALSE);
    x += Width(r) + 10;
  }
}

// The scale list: every value up to the highest factor the window allows
// (at least "2"), the current magnification selected.
void FillScaleList(HWND dialog, OB_Window* w) {
  SetDlgItemTextA(dialog, WUI_MAGNIFIER_LABEL, "Scale:");
  // Starts from the highest entry of the list and is clamped in place to what the window allows.
  float limit = 20.0f;
  AP_ClampMagnification(w, &limit);
  float current = AP_GetMagnification();
  if (current > limit) current = limit;
  SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_RESETCONTENT, 0, 0);
  int index = 0, selected = -1;
  for (float s : kScales) {
    // The index test keeps the first entry even when the limit is below 2, so the list is not left
    // empty.
    if (s > limit && index > 0) break;
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", s);
    if (text[std::strlen(text) - 1] == '.') std::strcat(text, "0");
    SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(text));
    // Ends on the largest listed value not above the current one: with a limit of 6 and a
    // magnification of 5.5 the list runs from 2 to 6 and "5", index 3, is selected. Below 2
    // nothing is selected.
    if (s <= current) selected = index;
    ++index;
  }
  if (selected >= 0) SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_SETCURSEL, selected, 0);
}

void ActivateOwner(OB_Window* w) {
  if (HWND frame = WUI_GetWindowHandle(w)) SetForegroundWindow(frame);
}

}  // namespace

OB_Window* WUI_GetMagnifierWindow(void) {
  return Module().window;
}

// Returns the dialog, or null when the window has no host record or the dialog cannot be made;
// *width and *height are then left untouched. On success they receive the size of the view, not of
// the dialog.
void* WUI_CreateMagnifierWindow(OB_Window* w, WSYS_MagnifierSpec* spec, int* width, int* height) {
  AP_WindowData* data = AP_GetWindowData(w);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr) return nullptr;
  MagnifierModule& m = Module();
  // Set before the dialog exists, because the dialog procedure and Layout look the window up here
  // and can be called while the dialog is being created and moved.
  m.window = w;
  if (AP_GetHostType() == 3) ++m.openedInPlugin;
  // A value of -1, or no spec at all, means the application's own setting is used for that item.
  int mw = spec != nullptr ? spec->width : -1, mh = spec != nullptr ? spec->height : -1;
  int x = spec != nullptr ? spec->x : -1, y = spec != nullptr ? spec->y : -1;
  if (mw == -1) mw = AP_GetMagnifierWidth();
  if (mh == -1) mh = AP_GetMagnifierHeight();
  if (x == -1) x = AP_GetMagnifierX();
  if (y == -1) y = AP_GetMagnifierY();
  // Comes before CreateDialogParamA, which looks the template up by its id.
  RegisterTemplates(host->instance);
  const int id = HostedDialog() ? WUI_MAGNIFIER_DIALOG_HOSTED : WUI_MAGNIFIER_DIALOG;
  HWND dialog = CreateDialogParamA(host->instance, TemplateName(id), host->frame,
                                   WUI_MagnifierDialogProc, reinterpret_cast<LPARAM>(w));
  if (dialog == nullptr) {
    m.window = nullptr;
    return nullptr;
  }
  // The extra 50 pixels are those Layout takes off for the borders and the button row. Negative
  // positions are raised to 0.
  MoveWindow(dialog, std::max(0, x), std::max(0, y), mw, mh + 50, TRUE);
  RECT client{};
  GetClientRect(dialog, &client);
  // Called directly as well as on WM_SIZE, so that the view has its place before it is measured
  // below.
  Layout(dialog, client.right - client.left, client.bottom - client.top);
  ShowWindow(dialog, SW_SHOW);
  HWND view = GetDlgItem(dialog, WUI_MAGNIFIER_VIEW);
  host->magnifierDialog = dialog;
  host->magnifierView = view;
  int vw = 0, vh = 0;
  if (view != nullptr) WUI_GetClientSize(view, &vw, &vh);
  if (width) *width = vw;
  if (height) *height = vh;
  // Replaces the size Layout stored. WUI_GetClientSize counts right - left + 1, so a view 340
  // pixels wide is kept as 341.
  data->MagnifierBufferWidth = vw;
  data->MagnifierBufferHeight = vh;
  if (host->magnifierViewDC != nullptr) ReleaseDC(view, host->magnifierViewDC);
  // Held for as long as the magnifier is open, since capture and copying work through it;
  // WUI_FreeMagnifierDevice gives it back.
  host->magnifierViewDC = view != nullptr ? GetDC(view) : nullptr;
  // The window's device makes its enlarged picture compatible with the
  // view; it fetches a DC of its own, since the view's belongs to the
  // magnifier's device.
  if (data->DrawingContext != nullptr) DID_SetDeviceWindow(data->DrawingContext, view, nullptr, 0);
  data->MagnifierOpen = 1;
  // Reads magnifierView and magnifierViewDC from the host record, so both must be set by now.
  WUI_CreateMagnifierDevice(data, host);
  // The status line is the magnifier's while it is open.
  if (host->statusWindow != nullptr) {
    // Up to 511 characters of the status text are kept.
    char text[512] = "";
    GetWindowTextA(host->statusWindow, text, sizeof text);
    m.status = text;
    SetWindowTextA(host->statusWindow, "");
  }
  return dialog;
}

// Answers TRUE for the messages it handles and FALSE for the rest, which leaves them to the
// system's dialog handling.
INT_PTR WUI_MagnifierDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  OB_Window* w = Module().window;
  switch (message) {
    case WM_INITDIALOG:
      // Runs inside CreateDialogParamA; the window comes from the creation parameter. The hosted
      // dialog has no scale list to fill.
      if (!HostedDialog()) FillScaleList(dialog, reinterpret_cast<OB_Window*>(lparam));
      return TRUE;
    case WM_SIZE:
      Layout(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == WUI_MAGNIFIER_HELP) {
        ActivateOwner(w);
        WUI_ShowHelp(w, WUI_MAGNIFIER_HELP_TOPIC, 0);
      } else if (id == WUI_MAGNIFIER_SCALE && HIWORD(wparam) == CBN_SELCHANGE) {
        // The chosen entry's text is the source of the scale: it is read back and converted, so
        // the strings made by FillScaleList must stay plain numbers.
        const LRESULT i = SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_GETCURSEL, 0, 0);
        char text[32] = "";
        // The length excludes the closing null, so it has to be less than the buffer size; with no
        // selection the scale stays as it is.
        if (i != CB_ERR && SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_GETLBTEXTLEN, i, 0) <
                               static_cast<LRESULT>(sizeof text)) {
          SendDlgItemMessageA(dialog, WUI_MAGNIFIER_SCALE, CB_GETLBTEXT, i,
                              reinterpret_cast<LPARAM>(text));
          WUI_SetMagnifierScale(w, static_cast<float>(std::atof(text)));
        }
        ActivateOwner(w);
      } else if (id == WUI_MAGNIFIER_CLOSE || id == IDCANCEL) {
        WUI_CloseMagnifierWindow(dialog);
      }
      return TRUE;
    }
    case WM_CLOSE:
      WUI_CloseMagnifierWindow(dialog);
      return TRUE;
    case WM_LBUTTONDOWN:
      ActivateOwner(w);
      return TRUE;
    default:
      return FALSE;
  }
}

// The handle passed in is ignored; the window comes from the module record. Without window data
// nothing is closed.
void WUI_CloseMagnifierWindow(HWND) {
  MagnifierModule& m = Module();
  OB_Window* w = m.window;
  AP_WindowData* data = AP_GetWindowData(w);
  if (data == nullptr) return;
  // The magnifier prompt ends first, so that nothing follows the pointer.
  if (AP_GetToolMode(w) == 6) {
    AP_HandlePromptButton(w);
    AP_EndPromptSession(w);
  }
  data->MagnifierOpen = 0;
  // Takes back the link to the view that WUI_CreateMagnifierWindow gave the window's own device.
  if (data->DrawingContext != nullptr)
    DID_SetDeviceWindow(data->DrawingContext, nullptr, nullptr, 0);
  WUI_HostWindow* host = data->HostWindow;
  // Copied before AP_CloseMagnifier, so that the text put back below does not depend on what the
  // module record holds after that call.
  const std::string status = m.status;
  AP_CloseMagnifier(w, nullptr, 1);
  if (host != nullptr && host->statusWindow != nullptr)
    SetWindowTextA(host->statusWindow, status.c_str());
}

// Stores the clamped factor twice: as the application setting, which FillScaleList shows, and in
// the window's data, which WUI_DrawMagnifier uses. Nothing is redrawn here.
void WUI_SetMagnifierScale(OB_Window* w, float value) {
  AP_WindowData* data = AP_GetWindowData(w);
  if (data == nullptr) return;
  AP_ClampMagnification(w, &value);
  // Written as a negation so that a NaN is turned away together with zero and negative values.
  if (!(value > 0)) return;
  // Compared before the new scale is stored below; the other way round the two would be equal and
  // the flag would not be set.
  if (value != data->MagnifierBufferScale) data->WindowFlags |= AP_MAGNIFIER_RETAKE;
  AP_SetMagnification(value);
  data->MagnifierBufferScale = value;
}

void WUI_DestroyMagnifierWindow(OB_Window* w) {
  WUI_HostWindow* host = HostOf(w);
  if (host != nullptr && host->magnifierDialog != nullptr) {
    HWND dialog = host->magnifierDialog;
    // The handles are cleared before DestroyWindow, so code reached through the messages it sends
    // no longer finds a magnifier here.
    host->magnifierDialog = nullptr;
    host->magnifierView = nullptr;
    // The dialog may already be gone, for instance together with the frame that owns it.
    if (IsWindow(dialog)) DestroyWindow(dialog);
  }
  // Another window's magnifier keeps its entry.
  if (Module().window == w) Module().window = nullptr;
}

// Answers 1 with a new bitmap of the buffer's size, or 0. The previous bitmap is freed first, so
// after a failure the window has none and captures are skipped.
int WUI_CreateMagnifierBitmap(OB_Window* w) {
  AP_WindowData* data = AP_GetWindowData(w);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr) return 0;
  WUI_FreeMagnifierBitmap(data);
  // Widened so that the product below cannot overflow an int.
  const long long width = data->MagnifierBufferWidth, height = data->MagnifierBufferHeight;
  if (width <= 0 || height <= 0) return 0;
  // The limit is compared with pixels, not bytes: 1024 x 1024 counts as 1.0 whatever the colour
  // depth.
  if (width * height / 1048576.0 > AP_GetMagnifierMaxMeg()) return 0;
  HDC dc = host->magnifierViewDC != nullptr ? host->magnifierViewDC : nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height));
  if (bitmap == nullptr) return 0;
  host->magnifierBitmap2 = bitmap;
  host->magnifierBitmapWidth = static_cast<int>(width);
  host->magnifierBitmapHeight = static_cast<int>(height);
  return 1;
}

// Can be called repeatedly, as the handle and sizes are reset. The bitmap must not be selected
// into a DC at this point; capture and copying each deselect it before they return.
void WUI_FreeMagnifierBitmap(AP_WindowData* data) {
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr) return;
  if (host->magnifierBitmap2 != nullptr)
    DeleteObject(reinterpret_cast<HGDIOBJ>(host->magnifierBitmap2));
  host->magnifierBitmap2 = nullptr;
  host->magnifierBitmapWidth = host->magnifierBitmapHeight = 0;
}

// The point the picture was taken at is kept by the caller, as given: in
// whole units it would make a move of less than a pixel look larger.
void WUI_CaptureMagnifierSource(OB_Window* w, int, int) {
  AP_WindowData* data = AP_GetWindowData(w);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr || host->magnifierBitmap2 == nullptr || host->magnifierViewDC == nullptr ||
      data->MagnifierContext == nullptr)
    return;
  HDC memory = CreateCompatibleDC(host->magnifierViewDC);
  if (memory == nullptr) return;
  // The previous object is remembered because the bitmap has to be out of the memory DC before
  // that DC is deleted and before the bitmap can be freed.
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(host->magnifierBitmap2));
  const int width = host->magnifierBitmapWidth, height = host->magnifierBitmapHeight;
  int r = 255, g = 255, b = 255;
  DID_GetBackgroundColor(data->MagnifierContext, &r, &g, &b);
  HBRUSH brush = CreateSolidBrush(RGB(r, g, b));
  RECT all{0, 0, width, height};
  // Painted before the copy, so that no pixel depends on what the bitmap held earlier.
  FillRect(memory, &all, brush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  BitBlt(memory, 0, 0, width, height, host->magnifierViewDC, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  // Device y grows downwards, so the lower left corner is (0, height). The world corners are kept
  // as left, bottom, right, top, and WUI_ShowMagnifierImage needs them to find places in this
  // picture.
  UT_Point lowerLeft{0, static_cast<float>(height)}, upperRight{static_cast<float>(width), 0};
  DID_DeviceToWorldPoint(data->MagnifierContext, &lowerLeft);
  DID_DeviceToWorldPoint(data->MagnifierContext, &upperRight);
  data->MagnifierGeometry[0] = lowerLeft.x;
  data->MagnifierGeometry[1] = lowerLeft.y;
  data->MagnifierGeometry[2] = upperRight.x;
  data->MagnifierGeometry[3] = upperRight.y;
}

// Draws the world around the given point enlarged, then captures the result. Answers 0 when a
// context, size or view is lacking; 1 says the view was drawn, even if there was no bitmap to
// capture into.
int WUI_DrawMagnifier(OB_Window* w, const UT_Point* at, int) {
  AP_WindowData* data = AP_GetWindowData(w);
  if (data == nullptr || at == nullptr || data->MagnifierContext == nullptr) return 0;
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(w, &p, OB_WP_VIEW_WIDTH | OB_WP_PIXEL_WIDTH) != 0 || p == nullptr)
    return 0;
  // Copied out because the property record is freed before they are used.
  const double viewWidth = p->viewWidth;
  const int pixelWidth = p->pixelWidth;
  OB_FreeWindowProperties(p, 0);
  const int mw = data->MagnifierBufferWidth, mh = data->MagnifierBufferHeight;
  // Without a scale the factor is 1. For a window showing 100 units on 800 pixels, a view of 340
  // pixels and a factor of 4, the width is 340 / 800 * (100 / 4) = 10.625 units: 32 pixels a unit
  // instead of 8.
  const double factor = data->MagnifierBufferScale > 0 ? data->MagnifierBufferScale : 1.0;
  if (mw <= 0 || mh <= 0 || pixelWidth <= 0) return 0;
  // The magnifier shows the window's scale times the factor.
  const double width = static_cast<double>(mw) / pixelWidth * (viewWidth / factor);
  DID_Context* ctx = data->MagnifierContext;
  if (DID_SetView(ctx, width, at->x, at->y, mw, mh, nullptr, 1) != 1) return 0;
  DID_EraseBackground(ctx);
  // Converted after DID_SetView, so the corners belong to the new view; they bound what
  // OB_DrawObjectInRect has to draw.
  UT_Point lowerLeft{0, static_cast<float>(mh)}, upperRight{static_cast<float>(mw), 0};
  DID_DeviceToWorldPoint(ctx, &lowerLeft);
  DID_DeviceToWorldPoint(ctx, &upperRight);
  OB_DrawObjectInRect(ctx, w, 2, 0, &lowerLeft, &upperRight, nullptr, 0);
  WUI_CaptureMagnifierSource(w, static_cast<int>(at->x), static_cast<int>(at->y));
  return 1;
}

// Copies the world rectangle (x0, y0)-(x1, y1) from the captured picture to the view, its upper
// left pixel at world point (x, y). Pixels are copied one to one, without scaling.
void WUI_ShowMagnifierImage(OB_Window* w, float x0, float y0, float x1, float y1, float x,
                            float y) {
  AP_WindowData* data = AP_GetWindowData(w);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr || host->magnifierBitmap2 == nullptr || host->magnifierViewDC == nullptr ||
      data->MagnifierContext == nullptr)
    return;
  const float* g = data->MagnifierGeometry;
  const float gw = g[2] - g[0], gh = g[3] - g[1];
  const int bw = host->magnifierBitmapWidth, bh = host->magnifierBitmapHeight;
  // The extents are divisors below.
  if (gw == 0 || gh == 0) return;
  // Bitmap pixels of the world rectangle, by the corners kept at capture.
  auto px = [&](float wx) { return static_cast<int>(std::lround((wx - g[0]) / gw * bw)); };
  // Measured from the top, as bitmap rows run downwards: with a bottom of 0, a top of 5 and 200
  // rows, y = 4 falls on row (5 - 4) / 5 * 200 = 40.
  auto py = [&](float wy) { return static_cast<int>(std::lround((g[3] - wy) / gh * bh)); };
  // Minimum and absolute difference let the two corners come in either order.
  const int sx = std::min(px(x0), px(x1)), sy = std::min(py(y0), py(y1));
  const int sw = std::abs(px(x1) - px(x0)), sh = std::abs(py(y1) - py(y0));
  UT_Point dest{x, y};
  DID_WorldToDevicePoint(data->MagnifierContext, &dest);
  HDC memory = CreateCompatibleDC(host->magnifierViewDC);
  if (memory == nullptr) return;
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(host->magnifierBitmap2));
  BitBlt(host->magnifierViewDC, static_cast<int>(std::lround(dest.x)),
         static_cast<int>(std::lround(dest.y)), sw, sh, memory, sx, sy, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

// Hands out a zeroed record from calloc, of which no pointer is kept here; *out is null after a
// failure.
int WUI_NewMagnifierSpec(OB_Window* w, int width, int height, WSYS_MagnifierSpec** out) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || HostOf(w) == nullptr) return 0;
  auto* spec = static_cast<WSYS_MagnifierSpec*>(std::calloc(1, sizeof(WSYS_MagnifierSpec)));
  if (spec == nullptr) return 0;
  spec->words[0] = static_cast<int>(sizeof(WSYS_MagnifierSpec));
  // With -1 for both, WUI_CreateMagnifierWindow takes the position from the application's
  // settings.
  spec->x = -1;
  spec->y = -1;
  spec->width = width;
  spec->height = height;
  *out = spec;
  return 1;
}

// Answers 1 for the magnifier dialog and the windows inside it, else 0. *interrupt becomes 1 just
// for the Help and Close buttons, not for the view or the scale list.
int WUI_IsMagnifierControl(HWND native, int* interrupt) {
  if (interrupt != nullptr) *interrupt = 0;
  WUI_HostWindow* host = HostOf(Module().window);
  HWND dialog = host != nullptr ? host->magnifierDialog : nullptr;
  if (native != nullptr && dialog != nullptr) {
    const int id = GetDlgCtrlID(native);
    if (native == dialog || IsChild(dialog, native)) {
      if (interrupt != nullptr && GetParent(native) == dialog &&
          (id == WUI_MAGNIFIER_HELP || id == WUI_MAGNIFIER_CLOSE))
        *interrupt = 1;
      return 1;
    }
  }
  // Reached when the window is not part of the magnifier. The message is posted, so the caller
  // does not wait for the view to handle it.
  if (host != nullptr && host->magnifierView != nullptr)
    PostMessageA(host->magnifierView, 3025, 0, 0);
  return 0;
}
