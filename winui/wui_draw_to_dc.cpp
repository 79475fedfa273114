#include "winui/wui_draw_to_dc.h"

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "winui/wui_host.h"

int WUI_DrawWindowToDC(OB_Window* window, HDC dc, const RECT* rect) {
  AP_WindowData* data = window != nullptr ? AP_GetWindowData(window) : nullptr;
  if (data == nullptr || data->DrawingContext == nullptr || dc == nullptr || rect == nullptr)
    return 0;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return 0;
  HWND frame = WUI_GetWindowHandle(window);
  const BOOL wasDisabled = frame != nullptr ? EnableWindow(frame, FALSE) : TRUE;
  DID_Context* ctx = data->DrawingContext;
  const OB_WindowProperties& p = window->properties;
  // The drawing goes to a picture of the rectangle's size, copied to its
  // corner: clip rectangles of the drawing stay in the picture's pixels
  // whatever the given context's origin.
  HDC picture = CreateCompatibleDC(nullptr);
  HBITMAP bits = picture != nullptr ? CreateBitmap(width, height, 1, 32, nullptr) : nullptr;
  int result = 0;
  if (bits != nullptr) {
    HGDIOBJ old = SelectObject(picture, reinterpret_cast<HGDIOBJ>(bits));
    DID_AttachDC(ctx, picture, 0);
    result =
        DID_SetView(ctx, p.viewWidth, p.viewCenter[0], p.viewCenter[1], width, height, nullptr, 1);
    int r = 255, g = 255, b = 255;
    DID_GetBackgroundColor(ctx, &r, &g, &b);
    HBRUSH background = CreateSolidBrush(RGB(r, g, b));
    const RECT area{0, 0, width, height};
    FillRect(picture, &area, background);
    DeleteObject(reinterpret_cast<HGDIOBJ>(background));
    // The view over the rectangle holds for this drawing; the window's own
    // view comes back with the next drawing of the window.
    window->state &= ~static_cast<uint32_t>(OB_WINDOW_VIEW_CHANGED);
    OB_DrawObject(ctx, window, 0, 0, 1, nullptr, 0);
    DID_AttachDC(ctx, nullptr, 0);
    DID_SetView(ctx, p.viewWidth, p.viewCenter[0], p.viewCenter[1], p.pixelWidth, p.pixelHeight,
                nullptr, 1);
    window->state |= OB_WINDOW_VIEW_CHANGED;
    // The plug-in host gives the rectangle in the context's logical units,
    // the other hosts in its device units: the corner in device units is
    // where the picture goes.
    POINT corner{rect->left, rect->top};
    if (AP_GetHostType() != AP_HOST_PLUGIN) DPtoLP(dc, &corner, 1);
    BitBlt(dc, corner.x, corner.y, width, height, picture, 0, 0, SRCCOPY);
    SelectObject(picture, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bits));
  }
  if (picture != nullptr) DeleteDC(picture);
  if (frame != nullptr && !wasDisabled) EnableWindow(frame, TRUE);
  return result;
}
