// Repaint, scroll bars, window size and clipboard. Drawing is synchronous:
// a repaint request turns a world box into pixels, invalidates it and
// updates the window at once, and the paint handler draws the damaged box
// through the drawing traversal.
#include "winui/wui_repaint.h"

#include <algorithm>
#include <cmath>

#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/ob_draw.h"
#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_geometry.h"
#include "app/ap_pagesetup.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "geom/ut_geom.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_ui.h"
#include "winui/wui_hooks.h"
#include "winui/wui_host.h"

namespace {

// The range of both scroll bars.
constexpr int kBarMinimum = 0, kBarMaximum = 100;

struct Box {
  float x0, y0, x1, y1;
};

// The window's world extents; false when it has none.
bool Extents(OB_Window* window, Box* out) {
  float min[2] = {0, 0}, max[2] = {0, 0};
  if (window == nullptr || OB_GetWindowExtent(window, min, max) != 0) return false;
  *out = {min[0], min[1], max[0], max[1]};
  return out->x1 >= out->x0 && out->y1 >= out->y0;
}

POINT Pixels(OB_Window* window, const UT_Point& world) {
  UT_Point device{};
  OB_WindowToDevicePoint(window, &device, &world);
  return POINT{static_cast<LONG>(std::lround(device.x)), static_cast<LONG>(std::lround(device.y))};
}

UT_Point World(OB_Window* window, float x, float y) {
  UT_Point device{x, y}, world{};
  OB_DeviceToWindowPoint(window, &world, &device);
  return world;
}

void FillBox(AP_WindowData* data, const UT_Point& ll, const UT_Point& ur) {
  DID_EraseRect(data->DrawingContext, &ll, &ur, 1);
}

// The idle hook that makes the grid lists of the sheets drawn, while one is
// installed.
HHOOK g_gridHook = nullptr;

LRESULT ListGridsWhenIdle(int, WPARAM, LPARAM) {
  OB_ListPendingBoxIndexGrids();
  WUI_StopIdleWork();
  return 0;
}

}  // namespace

void WUI_StopIdleWork() {
  if (g_gridHook != nullptr) UnhookWindowsHookEx(g_gridHook);
  g_gridHook = nullptr;
}

void WUI_PaintWindow(HWND native, HDC paintDC, int damageFlag) {
  OB_Window* window = WUI_GetModelWindow(native);
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->HostWindow == nullptr || data->DrawingContext == nullptr) return;
  WUI_HostWindow* host = data->HostWindow;
  DID_AttachDC(data->DrawingContext, paintDC, 0);
  if (damageFlag == 1 && host->damageBoxValid) {
    UT_Point ll{host->damageBox[0], host->damageBox[1]};
    UT_Point ur{host->damageBox[2], host->damageBox[3]};
    WUI_RepaintArea(window, 1, &ll, &ur, 0);
  } else {
    WUI_RepaintArea(window, 1, nullptr, nullptr, 0);
  }
  DID_AttachDC(data->DrawingContext, nullptr, 0);
  host->displayUpToDate = 1;
}

void WUI_RepaintArea(OB_Window* window, int erase, const UT_Point* ll, const UT_Point* ur,
                     int doubleBuffer) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return;
  DID_Context* ctx = data->DrawingContext;
  data->DeferredRedraw = 1;
  OB_SetBlinkPending(0);
  if (ll != nullptr && ur != nullptr) {
    Box extent{};
    if (!Extents(window, &extent)) return;
    UT_Point a{std::max(std::min(ll->x, ur->x), extent.x0), std::max(std::min(ll->y, ur->y), extent.y0)};
    UT_Point b{std::min(std::max(ll->x, ur->x), extent.x1), std::min(std::max(ll->y, ur->y), extent.y1)};
    if (a.x > b.x || a.y > b.y) return;  // wholly outside: nothing to draw
    if (erase == 1 && !doubleBuffer) FillBox(data, a, b);
    OB_DrawObjectInRect(ctx, window, 0, 0, &a, &b, nullptr, 0);
    WUI_DrawGrid(window, &a, &b);
  } else {
    // A whole double-buffered picture takes a while: the busy cursor shows
    // until it is done.
    AP_BusyCursorGuard busy(doubleBuffer ? window : nullptr);
    if (erase == 1) WUI_EraseWindow(window);
    OB_DrawObject(ctx, window, 0, 0, 1, nullptr, doubleBuffer ? 1 : 0);
    WUI_DrawGrid(window, nullptr, nullptr);
  }
  AP_DrawPageOutline(window);
  // The grid lists of a large sheet just drawn are made once the loop has
  // nothing else to do: a run that only saves the picture never waits, and
  // never makes them.
  if (g_gridHook == nullptr && OB_BoxIndexGridsPending())
    g_gridHook = SetWindowsHookExA(WH_FOREGROUNDIDLE, ListGridsWhenIdle, nullptr, 0);
  // A group shown blinking or flashing starts the blink timer, whose step
  // changes its look and arms the next one.
  if (OB_GetBlinkPending()) AP_StartHighlightTimer(0, 0, 0, nullptr);
  WUI_UpdateScrollBar(window, 1, 0);
  WUI_UpdateScrollBar(window, 2, 0);
}

int WUI_InvalidateArea(OB_Window* window, int immediate, const UT_Point* ll, const UT_Point* ur,
                       int erase) {
  AP_WindowData* data = AP_GetWindowData(window);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr) return 0;
  HWND drawing = host->drawingWindow;
  if (drawing == nullptr) {
    if (AP_GetOpenCheckFlag() == 1) {
      WUI_RepaintArea(window, erase, ll, ur, 0);
      return 1;
    }
    return 0;
  }
  RECT rect{};
  if (ll != nullptr && ur != nullptr) {
    host->damageBox[0] = ll->x;
    host->damageBox[1] = ll->y;
    host->damageBox[2] = ur->x;
    host->damageBox[3] = ur->y;
    host->damageBoxValid = 1;
    POINT a = Pixels(window, *ll), b = Pixels(window, *ur);
    rect = {std::min(a.x, b.x), std::min(a.y, b.y) , std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  } else {
    GetClientRect(drawing, &rect);
    host->damageBoxValid = 0;
  }
  if (immediate && ll != nullptr && ur != nullptr) {
    HDC dc = GetDC(drawing);
    host->displayUpToDate = 0;
    WUI_PaintWindow(drawing, dc, 1);
    ReleaseDC(drawing, dc);
  } else {
    InvalidateRect(drawing, &rect, erase ? TRUE : FALSE);
    host->displayUpToDate = 0;
  }
  UpdateWindow(drawing);
  host->damageBoxValid = 0;
  return 1;
}

int WUI_RedrawObject(OB_Sheet*, OB_Object* object, int, int, WSYS_DrawCallback, void*) {
  OB_Window* window = nullptr;
  if (object == nullptr || OB_GetObjectWindow(object, &window) != 0 || window == nullptr) return 1;
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return 1;
  WUI_BeginDraw(window, 0);
  OB_SetBlinkPending(0);
  OB_DrawObject(data->DrawingContext, object, 0, 0, 1, nullptr, 0);
  WUI_EndDraw(window, 0);
  if (OB_GetBlinkPending()) AP_StartHighlightTimer(0, 0, 0, nullptr);
  return 0;
}

void WUI_EraseWindow(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->HostWindow == nullptr || data->DrawingContext == nullptr) return;
  RECT r{};
  GetClientRect(data->HostWindow->drawingWindow, &r);
  // In device pixels: the context may still hold the view from before a
  // zoom or pan (it takes the new one when the drawing starts), and world
  // corners mapped through it would leave part of the old picture.
  UT_Point ll{static_cast<float>(r.left), static_cast<float>(r.bottom)};
  UT_Point ur{static_cast<float>(r.right), static_cast<float>(r.top)};
  DID_EraseRect(data->DrawingContext, &ll, &ur, 0);
}

void WUI_EraseArea(OB_Window* window, const UT_Point* ll, const UT_Point* ur) {
  AP_WindowData* data = AP_GetWindowData(window);
  Box extent{};
  if (data == nullptr || ll == nullptr || ur == nullptr || !Extents(window, &extent)) return;
  UT_Point a{std::max(ll->x, extent.x0), std::max(ll->y, extent.y0)};
  UT_Point b{std::min(ur->x, extent.x1), std::min(ur->y, extent.y1)};
  if (a.x > b.x || a.y > b.y) return;
  WUI_BeginDraw(window, 0);
  FillBox(data, a, b);
  WUI_EndDraw(window, 0);
}

namespace {

// One arm of a grid cross, a world segment drawn in the colour.
void GridArm(DID_Context* ctx, OB_ColorEntry* colour, const UT_Point& a, const UT_Point& b) {
  OB_Point points[2] = {{a.x, a.y, 0}, {b.x, b.y, 0}};
  AP_DrawOverlayLine(ctx, colour, points, 2, 1);
}

// The grid points of one lattice (origin, spacing, in world units) that
// lie in the box, each marked by a cross of arms 2 pixels long. False when
// the lattice's points stand closer than 10 pixels on either axis: then
// nothing is drawn.
bool DrawLattice(OB_Window* window, DID_Context* ctx, OB_ColorEntry* colour, const Box& box,
                 double ox, double oy, double sx, double sy) {
  const double fx = std::lround((box.x0 - ox) / sx), lx = std::lround((box.x1 - ox) / sx);
  const double fy = std::lround((box.y0 - oy) / sy), ly = std::lround((box.y1 - oy) / sy);
  const UT_Point first{static_cast<float>(ox + fx * sx), static_cast<float>(oy + fy * sy)};
  const UT_Point next{static_cast<float>(first.x + sx), static_cast<float>(first.y + sy)};
  UT_Point d0{}, d1{};
  OB_WindowToDevicePoint(window, &d0, &first);
  OB_WindowToDevicePoint(window, &d1, &next);
  if (!(std::fabs(d1.x - d0.x) >= 10) || !(std::fabs(d1.y - d0.y) >= 10)) return false;
  // The world length of the 2-pixel arms.
  const float arm = static_cast<float>(2 * sx / std::fabs(d1.x - d0.x));
  for (double i = fx; i <= lx; ++i)
    for (double j = fy; j <= ly; ++j) {
      const float x = static_cast<float>(ox + i * sx), y = static_cast<float>(oy + j * sy);
      GridArm(ctx, colour, {x - arm, y}, {x + arm, y});
      GridArm(ctx, colour, {x, y - arm}, {x, y + arm});
    }
  return true;
}

}  // namespace

void WUI_DrawGrid(OB_Window* window, const UT_Point* ll, const UT_Point* ur) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr || data->WindowMode != 4 ||
      !AP_GetGridVisible())
    return;
  // A spacing of 0 (or one that is not a number) has no grid points.
  float sx = AP_GetGridXSpace(), sy = AP_GetGridYSpace();
  if (!(sx > 0) || !(sy > 0)) return;
  // Spacings and origin are page values: into world units, as the grid
  // snap takes them.
  UT_Point origin{AP_GetGridXOrigin(), AP_GetGridYOrigin()};
  AP_ConvertUserLength(window, &sx, 0);
  AP_ConvertUserLength(window, &sy, 0);
  AP_ConvertUserPoint(window, &origin, 0);
  float wx = sx, wy = sy;
  AP_SheetToWorldLength(window, 0, &wx, sx);
  AP_SheetToWorldLength(window, 0, &wy, sy);
  UT_Point wo = origin;
  AP_SheetToWorldPoint(window, 0, &wo, &origin);
  wx = std::fabs(wx), wy = std::fabs(wy);
  if (!(wx > 0) || !(wy > 0) || !std::isfinite(wx) || !std::isfinite(wy)) return;
  // The box, or the whole window.
  Box box{};
  if (ll != nullptr && ur != nullptr) {
    box = {std::min(ll->x, ur->x), std::min(ll->y, ur->y), std::max(ll->x, ur->x),
           std::max(ll->y, ur->y)};
  } else {
    const OB_WindowProperties& p = window->properties;
    const UT_Point a = World(window, 0, static_cast<float>(p.pixelHeight));
    const UT_Point b = World(window, static_cast<float>(p.pixelWidth), 0);
    box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  OB_ColorEntry* colour = nullptr;
  OB_GetSelectColor(window, &colour);
  DID_Context* ctx = data->DrawingContext;
  const int face = AP_UsePlaneToFace(data->UsePlane);
  if (face < 1 || face > 5) {
    DrawLattice(window, ctx, colour, box, wo.x, wo.y, wx, wy);
    return;
  }
  // Isometric: two lattices, the second shifted by half a cell, give the
  // corners of the triangles.
  const double c30 = std::cos(30.0 * 3.14159265358979323846 / 180.0);
  const double ix = 2 * c30 * wy;
  if (DrawLattice(window, ctx, colour, box, wo.x, wo.y, ix, wy))
    DrawLattice(window, ctx, colour, box, wo.x + c30 * wy, wo.y + wy / 2, ix, wy);
}

void WUI_UpdateScrollBar(OB_Window* window, int axis, int restore) {
  AP_WindowData* data = AP_GetWindowData(window);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  Box extent{};
  if (host == nullptr || !Extents(window, &extent)) return;
  const OB_WindowProperties& p = window->properties;
  bool horizontal = axis == 1;
  float d = horizontal ? extent.x1 - extent.x0 : extent.y1 - extent.y0;
  float aspect = p.pixelWidth > 0 ? static_cast<float>(p.pixelHeight) / p.pixelWidth : 1.0f;
  float view = horizontal ? p.viewWidth : p.viewWidth * aspect;
  float centre = horizontal ? p.viewCenter[0] : p.viewCenter[1];
  float extentCentre = horizontal ? (extent.x0 + extent.x1) / 2 : (extent.y0 + extent.y1) / 2;
  // An extent without size on this axis has no position to show.
  int position = 50;
  if (d > 0) position = 50 - static_cast<int>(std::lround((centre - extentCentre) / (d * 0.01f)));
  position = std::clamp(position, 0, 100);
  int page = 100;
  if (!(view >= d - 0.001f) && d > 0) page = std::max(1, static_cast<int>(view / d * 100 / 2)) / 2;
  int16_t* state = host->scroll + (horizontal ? 3 : 0);
  // On demand, a bar shows only while the view leaves part of the extent
  // out.
  if (data->Options.ScrollBars == 2 && host->drawingWindow != nullptr) {
    const int show = page != 100 ? 1 : 0;
    WUI_ShowScrollBar(host->drawingWindow, axis, show);
    host->barShown[horizontal ? 1 : 0] = show;
  }
  if (restore) {
    position = state[1];
  } else {
    state[0] = static_cast<int16_t>(position);
    state[2] = static_cast<int16_t>(page);
  }
  if (host->drawingWindow != nullptr) {
    // Bars run from 0 to 100, the thumb's page being the part of the
    // drawing in view.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = kBarMinimum;
    info.nMax = kBarMaximum;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position;
    SetScrollInfo(host->drawingWindow, horizontal ? SB_HORZ : SB_VERT, &info, TRUE);
  }
}

namespace {

// The record of the drag pan under way: 0 until its first move.
int g_dragRecord = 0;

void MoveViewCentre(OB_Window* window, float cx, float cy) {
  OB_WindowProperties p{};
  p.viewCenter[0] = cx;
  p.viewCenter[1] = cy;
  OB_PutWindowProperties(window, &p, OB_WP_VIEW_CENTER);
  window->state |= OB_WINDOW_VIEW_CHANGED;
}

void RepaintWhole(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->HostWindow == nullptr || data->HostWindow->drawingWindow == nullptr)
    return;
  InvalidateRect(data->HostWindow->drawingWindow, nullptr, TRUE);
  UpdateWindow(data->HostWindow->drawingWindow);
}

// Pans the view by a device displacement.
void PanPixels(OB_Window* window, float dx, float dy) {
  const OB_WindowProperties& p = window->properties;
  UT_Point origin = World(window, 0, 0), moved = World(window, dx, dy);
  MoveViewCentre(window, p.viewCenter[0] + (moved.x - origin.x),
                 p.viewCenter[1] + (moved.y - origin.y));
}

}  // namespace

int WUI_ScrollView(OB_Window* window, int dxPercent, int dyPercent) {
  if (window == nullptr || (dxPercent == 0 && dyPercent == 0)) return 1;
  AP_WindowData* data = AP_GetWindowData(window);
  const WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  const OB_WindowProperties& p = window->properties;
  // A bar away from 0 moves by the percentage of its range (0..100), and
  // the view follows it: a bar position is 1% of the fitted drawing's
  // width. A bar at 0 pans by the percentage of the window's pixels.
  float w = 0, fx = 0, fy = 0, min[2], max[2];
  const bool fitted =
      AP_GetDrawingExtent(window, min, max) &&
      AP_ComputeViewForBox(window, min[0], min[1], max[0], max[1], 1, &w, &fx, &fy) && w > 0 &&
      std::isfinite(w);
  float cx = p.viewCenter[0], cy = p.viewCenter[1];
  float px = 0, py = 0;
  const int percent[2] = {dxPercent, dyPercent};
  for (int axis = 0; axis < 2; ++axis) {
    if (percent[axis] == 0) continue;
    const int position = host != nullptr ? host->scroll[axis == 0 ? 3 : 0] : 0;
    if (position != 0 && fitted) {
      const float positions = (kBarMaximum - kBarMinimum) * percent[axis] * 0.01f;
      const float step = positions * w * 0.01f;
      if (axis == 0)
        cx += step;
      else
        cy -= step;
    } else if (axis == 0) {
      px = percent[axis] * p.pixelWidth / 100.0f;
    } else {
      py = percent[axis] * p.pixelHeight / 100.0f;
    }
  }
  if (cx != p.viewCenter[0] || cy != p.viewCenter[1]) AP_SetView(window, nullptr, &cx, &cy);
  if (px != 0 || py != 0) PanPixels(window, px, py);
  RepaintWhole(window);
  return 1;
}

void WUI_DragScroll(OB_Window* window, int dx, int dy, int end) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return;
  if (end) {
    g_dragRecord = 0;
    if (data->DrawingContext != nullptr) {
      DID_ReleaseDrawingSurface(data->DrawingContext);
      DID_ReleaseBackBuffer(data->DrawingContext);
    }
    return;
  }
  if (dx == 0 && dy == 0) return;
  AP_DragScroll(window, dx, dy, &g_dragRecord);
}

void WUI_ShowScrollBar(HWND native, int axis, int show) {
  ShowScrollBar(native, axis == 1 ? SB_HORZ : SB_VERT, show ? TRUE : FALSE);
}

void WUI_EnableScrollArrows(OB_Window* window, int enable) {
  auto apply = [enable](OB_Window* w) {
    AP_WindowData* data = AP_GetWindowData(w);
    if (data == nullptr || data->HostWindow == nullptr || data->HostWindow->drawingWindow == nullptr)
      return;
    EnableScrollBar(data->HostWindow->drawingWindow, SB_BOTH,
                    enable == 1 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  };
  if (window != nullptr) {
    apply(window);
    return;
  }
  OB_Window** all = nullptr;
  int count = 0;
  if (OB_ListWindows(&all, &count) != 0) return;
  for (int i = 0; i < count; ++i) apply(all[i]);
  std::free(all);
}

void WUI_ResizeWindow(OB_Window* window, int width, int height, int canvas) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->HostWindow == nullptr || data->HostWindow->frame == nullptr) return;
  HWND frame = data->HostWindow->frame;
  RECT r{};
  GetWindowRect(frame, &r);
  POINT corner{r.left, r.top};
  HWND parent = GetParent(frame);
  if (parent != nullptr) ScreenToClient(parent, &corner);
  int w = width, h = height;
  if (canvas == 1) {
    int pw = 0, ph = 0;
    AP_GetWindowPixelSize(window, &pw, &ph);
    w = (r.right - r.left) + (width - pw);
    h = (r.bottom - r.top) + (height - ph);
  }
  MoveWindow(frame, corner.x, corner.y, std::max(w, 1), std::max(h, 1), TRUE);
}

int WUI_CopyToClipboard(OB_Window* window, const WSYS_ClipboardRequest* request) {
  AP_WindowData* data = AP_GetWindowData(window);
  WUI_HostWindow* host = data != nullptr ? data->HostWindow : nullptr;
  if (host == nullptr || host->frame == nullptr || host->drawingWindow == nullptr ||
      request == nullptr || request->mode != 1)
    return 0;
  HWND drawing = host->drawingWindow;
  RECT rect{};
  const UT_Point& a = request->corner1;
  const UT_Point& b = request->corner2;
  if (a.x == b.x && a.y == b.y) {
    GetClientRect(drawing, &rect);
  } else {
    POINT p = Pixels(window, a), q = Pixels(window, b);
    rect = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x) + 1,
            std::max(p.y, q.y) + 1};
  }
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return 0;
  HDC dc = GetDC(drawing);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  bool placed = false;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
    BitBlt(memory, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    if (OpenClipboard(host->frame)) {
      EmptyClipboard();
      placed = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
      CloseClipboard();
    }
  }
  // Only a bitmap the clipboard took is its own; any other is ours to free.
  if (!placed && bitmap != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(drawing, dc);
  if (placed) InvalidateRect(host->frame, nullptr, FALSE);
  return placed ? 1 : 0;
}
