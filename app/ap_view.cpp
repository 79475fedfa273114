#include "app/ap_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ap_floors.h"
#include "app/ap_pagesetup.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

constexpr float kMaxWidth = 500000.0f;

struct View {
  float width, cx, cy;
  int pw, ph;
};

bool ReadView(OB_Window* window, View* v) {
  // The view's numbers are read in place: every conversion between pixels
  // and the world reads them, and a copy of the window's whole property
  // block each time costs more than the conversion.
  if (window == nullptr || OB_RecordKind(window) != OB_KIND_WINDOW) return false;
  const OB_WindowProperties& p = window->properties;
  v->width = p.viewWidth;
  v->cx = p.viewCenter[0];
  v->cy = p.viewCenter[1];
  AP_GetWindowPixelSize(window, &v->pw, &v->ph);
  return true;
}

bool LimitBox(OB_Window* window, float* box) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return false;
  if (!DID_GetClipBox(data->DrawingContext, box)) return false;
  AP_ExtendBoxByPage(window, box);
  return true;
}

// The named sheet of the window, or its target sheet for no name; null when
// there is none.
OB_Sheet* SheetByName(OB_Window* window, const char* sheetName) {
  OB_Sheet* sheet = nullptr;
  const int r =
      sheetName ? OB_FindSheet(window, sheetName, &sheet) : OB_GetTargetSheet(window, &sheet);
  return r == 0 ? sheet : nullptr;
}

bool Finite(float v) {
  return std::isfinite(v);
}

}  // namespace

int AP_GetDrawingExtent(OB_Window* window, float* min, float* max) {
  if (min == nullptr || max == nullptr) return 0;
  if (OB_GetWindowExtent(window, min, max) != 0) return 0;
  float box[4];
  AP_WindowData* data = AP_GetWindowData(window);
  if (data && data->DrawingContext && DID_GetClipBox(data->DrawingContext, box)) {
    min[0] = std::max(min[0], std::min(box[0], box[2]));
    min[1] = std::max(min[1], std::min(box[1], box[3]));
    max[0] = std::min(max[0], std::max(box[0], box[2]));
    max[1] = std::min(max[1], std::max(box[1], box[3]));
  }
  return 1;
}

void AP_ExtendBoxByPage(OB_Window* window, float* box) {
  const AP_PageSetup* page = AP_GetPageSetup(window);
  if (box == nullptr || page == nullptr || !page->Active) return;
  box[0] = std::min(box[0], page->PageBox[0]);
  box[1] = std::min(box[1], page->PageBox[1]);
  box[2] = std::max(box[2], page->PageBox[2]);
  box[3] = std::max(box[3], page->PageBox[3]);
}

int AP_SetViewWidth(OB_Window* window, float* width, int clamp) {
  if (width == nullptr) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  View v{};
  float min[2], max[2];
  if (data == nullptr || !ReadView(window, &v) || !AP_GetDrawingExtent(window, min, max)) return 0;
  float w = *width;
  float box[4];
  if (clamp == 1 && LimitBox(window, box)) {
    const float bw = std::fabs(box[2] - box[0]), bh = std::fabs(box[3] - box[1]);
    const float cap = std::max(1.1f * bw, 1.1f * bh * static_cast<float>(v.pw) / v.ph);
    if (cap > 0) w = std::min(w, cap);
  }
  const float e = std::fabs(max[0] - min[0]);
  w = std::max(w, 0.0002f * e);
  w = std::min(w, kMaxWidth);
  // A drawing without width (or a width that is no number) would leave no
  // usable view: keep the current width, or one world unit.
  if (!(w > 0) || !Finite(w)) w = v.width > 0 && Finite(v.width) ? v.width : 1.0f;
  data->FineZoom = 0.02f * e > w ? 1 : 0;
  OB_WindowProperties p{};
  p.viewWidth = w;
  OB_PutWindowProperties(window, &p, OB_WP_VIEW_WIDTH);
  *width = w;
  AP_UpdateCanvasCorners(window);
  return 1;
}

int AP_SetViewCentre(OB_Window* window, const float* x, const float* y, int clamp) {
  View v{};
  if (AP_GetWindowData(window) == nullptr || !ReadView(window, &v)) return 0;
  float cx = x && Finite(*x) ? *x : v.cx;
  float cy = y && Finite(*y) ? *y : v.cy;
  float box[4];
  if (clamp == 1 && LimitBox(window, box)) {
    if (x) cx = std::clamp(cx, std::min(box[0], box[2]), std::max(box[0], box[2]));
    if (y) cy = std::clamp(cy, std::min(box[1], box[3]), std::max(box[1], box[3]));
  }
  OB_WindowProperties p{};
  p.viewCenter[0] = cx;
  p.viewCenter[1] = cy;
  OB_PutWindowProperties(window, &p, OB_WP_VIEW_CENTER);
  AP_UpdateCanvasCorners(window);
  return 0;
}

int AP_SetView(OB_Window* window, const float* width, const float* x, const float* y) {
  if (width) {
    float w = *width;
    AP_SetViewWidth(window, &w, 1);
  }
  if (x || y) AP_SetViewCentre(window, x, y, 1);
  // A running prompt's entered points and anchor move with the view.
  AP_FloorRefreshPrompt(window);
  return 0;
}

void AP_ViewForCanvas(int pw, int ph, int ox, int oy, float x0, float y0, float x1, float y1,
                      float* width, float* cx, float* cy) {
  if (pw <= 0) pw = 400;
  if (ph <= 0) ph = 400;
  int cw = pw - ox, ch = ph - oy;
  if (ox < 0 || oy < 0 || cw <= 0 || ch <= 0) {
    ox = oy = 0;
    cw = pw;
    ch = ph;
  }
  const float bw = std::fabs(x0 - x1), bh = std::fabs(y0 - y1);
  float w = bh / ch >= bw / cw ? bh * cw / ch : bw;
  if (ox != 0) w = w * pw / cw;
  float x = (x0 + x1) / 2, y = (y0 + y1) / 2;
  if (ox != 0) x -= w * 0.5f * ox / pw;
  if (oy != 0) y += w * 0.5f * oy / pw;
  *width = w;
  *cx = x;
  *cy = y;
}

int AP_ComputeViewForBox(OB_Window* window, float x0, float y0, float x1, float y1, int clamp,
                         float* width, float* cx, float* cy) {
  if (width == nullptr || cx == nullptr || cy == nullptr) return 0;
  int pw = 400, ph = 400;
  AP_GetWindowPixelSize(window, &pw, &ph);
  float box[4];
  if (clamp == 1 && LimitBox(window, box)) {
    x0 = std::max(x0, box[0]);
    y0 = std::max(y0, box[1]);
    x1 = std::min(x1, box[2]);
    y1 = std::min(y1, box[3]);
  }
  // The canvas origin belongs to the running prompt; without one the
  // canvas is the whole window.
  AP_ViewForCanvas(pw, ph, 0, 0, x0, y0, x1, y1, width, cx, cy);
  return 1;
}

int AP_ZoomToBox(OB_Window* window, float x0, float y0, float x1, float y1, int margin, int redraw,
                 int clamp) {
  float w, cx, cy;
  if (AP_GetWindowData(window) == nullptr) return 0;
  AP_ComputeViewForBox(window, x0, y0, x1, y1, clamp, &w, &cx, &cy);
  if (margin == 1) w *= 1.02f;
  if (!AP_SetViewWidth(window, &w, clamp)) return 0;
  AP_SetViewCentre(window, &cx, &cy, clamp);
  if (redraw == 1) AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  AP_EndViewChange(window);
  return 1;
}

int AP_ZoomToFit(OB_Window* window, int exact) {
  float min[2], max[2];
  if (!AP_GetDrawingExtent(window, min, max)) return 0;
  return AP_ZoomToBox(window, min[0], min[1], max[0], max[1], exact ? 0 : 1, 1, 1);
}

int AP_ZoomToPage(OB_Window* window) {
  const AP_PageSetup* page = AP_GetPageSetup(window);
  if (page == nullptr || !page->Active) return 0;
  return AP_ZoomToBox(window, page->PageBox[0], page->PageBox[1], page->PageBox[2],
                      page->PageBox[3], 1, 1, 0);
}

int AP_ZoomStep(OB_Window* window, int out) {
  const float inc = AP_GetZoomInc();
  View v{};
  if (!(inc > 1.0f) || AP_GetWindowData(window) == nullptr || !ReadView(window, &v)) return 0;
  float w = out ? v.width * inc : v.width / inc;
  if (!AP_SetViewWidth(window, &w, 1)) return 0;
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  AP_EndViewChange(window);
  return 1;
}

int AP_ViewWorldToDevice(OB_Window* window, float x, float y, float* dx, float* dy) {
  View v{};
  if (!ReadView(window, &v) || !(v.width > 0)) return 0;
  const float s = v.pw / v.width;
  *dx = (x - v.cx) * s + v.pw / 2.0f;
  *dy = v.ph / 2.0f - (y - v.cy) * s;
  return 1;
}

int AP_ViewDeviceToWorld(OB_Window* window, float dx, float dy, float* x, float* y) {
  View v{};
  if (!ReadView(window, &v) || v.pw <= 0) return 0;
  const float s = v.width / v.pw;
  *x = (dx - v.pw / 2.0f) * s + v.cx;
  *y = (v.ph / 2.0f - dy) * s + v.cy;
  return 1;
}

int AP_ZoomAtPoint(OB_Window* window, int mode, float x, float y) {
  View v{};
  if (AP_GetWindowData(window) == nullptr || !ReadView(window, &v)) return 0;
  UT_Transform inverse{};
  OB_GetWindowInverseTransform(window, &inverse.a);
  float d0x, d0y;
  if (!AP_ViewWorldToDevice(window, x, y, &d0x, &d0y)) return 0;
  const float inc = AP_GetZoomInc();
  float w = v.width;
  if (mode == 1)
    w = v.width / inc;
  else if (mode == 0)
    w = v.width * inc;
  if (!AP_SetViewWidth(window, &w, 1)) return 0;
  // The point's pixel under the new width (same centre), moved back.
  float d1x, d1y;
  if (!AP_ViewWorldToDevice(window, x, y, &d1x, &d1y)) return 0;
  const float lx = (d1x - d0x) * w / v.pw, ly = (d1y - d0y) * w / v.pw;
  const float cx = v.cx + lx, cy = v.cy - ly;
  AP_SetViewCentre(window, &cx, &cy, 1);
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  AP_EndViewChange(window);
  // The repaint took a running prompt's rubber band off: it comes back at
  // its world points under the new view.
  AP_FloorTransformPrompt(window, &inverse);
  return 1;
}

int AP_ChangeZoomIncrement(OB_Window* window, const float* value) {
  float v = 0;
  if (value) {
    v = *value;
  } else if (!WSYS_PromptZoomFactor(window, &v) || v == 0) {
    return 0;
  }
  AP_SetZoomInc(v);
  return 1;
}

int AP_ZoomToSheet(OB_Window* window, const char* sheetName) {
  OB_Sheet* sheet = SheetByName(window, sheetName);
  if (sheet == nullptr) return 0;
  UT_Point min{}, max{};
  if (OB_GetObjectExtentInWindow(sheet, &min, &max) != 0) return 0;
  return AP_ZoomToBox(window, min.x, min.y, max.x, max.y, 1, 1, 1);
}

namespace {

// Unites the box {x0, y0, x1, y1} with the one spanned by a and b; the
// first box is taken as it is.
void UniteBox(float* box, bool* any, const UT_Point& a, const UT_Point& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
  if (!*any) {
    box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
  } else {
    box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
    box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
  }
  *any = true;
}

}  // namespace

int AP_ZoomToSelection(OB_Window* window) {
  OB_Object** objects = nullptr;
  const int count = AP_GetSelectedObjects(window, 2, &objects);
  bool any = false;
  float box[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    UT_Point a{}, b{};
    if (OB_GetObjectExtentInWindow(objects[i], &a, &b) != 0) continue;
    UniteBox(box, &any, a, b);
  }
  std::free(objects);
  if (!any) return 0;
  return AP_ZoomToBox(window, box[0], box[1], box[2], box[3], 1, 1, 1);
}

int AP_ZoomToGroups(OB_Window* window, const char* sheetName, const char* const* groupNames,
                    int redraw) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  OB_Sheet* sheet = SheetByName(window, sheetName);
  if (sheet == nullptr) return 0;
  float box[4] = {0, 0, 0, 0};
  bool any = false;
  int margin = 0;
  // One group's box: its view context when it has one, else its extent in
  // the window (which takes the margin).
  auto add = [&](OB_Group* group, bool contextMargin) {
    UT_Point a{}, b{};
    if (OB_GetGroupPropertyPoints(group, "viewcontext", &a, &b)) {
      if (contextMargin) margin = 1;
    } else {
      if (OB_GetObjectExtentInWindow(group, &a, &b) != 0) return false;
      margin = 1;
    }
    UniteBox(box, &any, a, b);
    return true;
  };
  if (groupNames == nullptr) {
    const AP_SheetData* sd = AP_PeekSheetData(sheet);
    if (sd == nullptr || sd->targetGroup == nullptr) return 0;
    // The authoring host frames a view context with the margin too, except
    // in the window a page gave the viewer.
    const bool authorMargin = AP_GetHostType() == 0 && data->Hosted != 1;
    if (!add(sd->targetGroup, authorMargin)) return 0;
  } else {
    // Every name is looked up before anything changes.
    std::vector<OB_Group*> groups;
    for (const char* const* n = groupNames; *n; ++n) {
      OB_Group* group = nullptr;
      if (OB_LookupGroup(sheet, *n, &group) != 0 || group == nullptr) return 0;
      groups.push_back(group);
    }
    for (OB_Group* g : groups)
      if (!add(g, false)) return 0;
  }
  if (!any) return 0;
  return AP_ZoomToBox(window, box[0], box[1], box[2], box[3], margin, redraw, 1);
}

int AP_ToggleBoxDisplay(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return 1;
  DID_SetBoxDisplay(data->DrawingContext, data->DrawingContext->boxDisplay ? 0 : 1);
  return 1;
}

int AP_ZoomToNamedView(OB_Window* window, const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  float min[2], max[2];
  if (OB_GetWindowNamedBox(window, name, min, max) != 0) return 0;
  return AP_ZoomToBox(window, min[0], min[1], max[0], max[1], 0, 1, 1);
}

int AP_ScrollPositionToCentre(OB_Window* window, int useX, int useY, int xPosition, int yPosition,
                              float* cx, float* cy) {
  View v{};
  float min[2], max[2];
  if (!ReadView(window, &v) || !AP_GetDrawingExtent(window, min, max)) return 0;
  float w, fx, fy;
  AP_ComputeViewForBox(window, min[0], min[1], max[0], max[1], 1, &w, &fx, &fy);
  *cx = v.cx;
  *cy = v.cy;
  if (useX) *cx = (xPosition - 50) * w * 0.01f + fx;
  if (useY) *cy = (50 - yPosition) * w * 0.01f + fy;
  return 1;
}

int AP_ScrollToPosition(OB_Window* window, int useX, int useY, int xPosition, int yPosition) {
  float cx, cy;
  if (!AP_ScrollPositionToCentre(window, useX, useY, xPosition, yPosition, &cx, &cy)) return 0;
  AP_SetView(window, nullptr, &cx, &cy);
  return 1;
}

int AP_GetVisibleDrawingBox(OB_Window* window, float* min, float* max) {
  View v{};
  float emin[2], emax[2];
  if (!ReadView(window, &v) || !AP_GetDrawingExtent(window, emin, emax)) return 0;
  float ax, ay, bx, by;
  if (!AP_ViewDeviceToWorld(window, 0, static_cast<float>(v.ph), &ax, &ay) ||
      !AP_ViewDeviceToWorld(window, static_cast<float>(v.pw), 0, &bx, &by))
    return 0;
  min[0] = std::max(std::min(ax, bx), std::min(emin[0], emax[0]));
  min[1] = std::max(std::min(ay, by), std::min(emin[1], emax[1]));
  max[0] = std::min(std::max(ax, bx), std::max(emin[0], emax[0]));
  max[1] = std::min(std::max(ay, by), std::max(emin[1], emax[1]));
  return 1;
}

int AP_RedrawWindow(OB_Window* window, int immediate, const UT_Point* lowerLeft,
                    const UT_Point* upperRight, int erase) {
  AP_WindowData* data = AP_GetWindowData(window);
  const int r =
      WSYS_InvalidateArea(window, immediate, lowerLeft, upperRight, erase || AP_GetDoubleBuffer());
  if (data) data->WindowFlags |= AP_WINDOW_REDRAW_PENDING;
  return r;
}

void AP_RedrawOtherWindows(void) {
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0 || windows == nullptr) return;
  for (int i = 0; i < count; ++i)
    if (windows[i] != AP_GetMainWindow()) AP_RedrawWindow(windows[i], 1, nullptr, nullptr, 0);
  std::free(windows);
}

void AP_UpdateScrollBars(OB_Window* window, int horizontal, int vertical) {
  if (horizontal) WSYS_UpdateScrollBar(window, 1, 0);
  if (vertical) WSYS_UpdateScrollBar(window, 0, 0);
}

void AP_ShowBusyCursor(OB_Window* window) {
  WSYS_ShowBusyCursor(window);
}

void AP_RestoreCursor(OB_Window* window) {
  WSYS_RestoreCursor(window);
}

void AP_DrawProgressCallback(void) {
  WSYS_ShowDeferredBusyCursor();
}

void AP_EndViewChange(OB_Window* window) {
  WSYS_ResetHotspotHover(window);
}

void AP_UpdateCanvasCorners(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  View v{};
  if (data == nullptr || !ReadView(window, &v)) return;
  const int ox = 0, oy = 0;
  AP_ViewDeviceToWorld(window, ox - 1.0f, static_cast<float>(v.ph), &data->CanvasLowerLeft.x,
                       &data->CanvasLowerLeft.y);
  AP_ViewDeviceToWorld(window, static_cast<float>(v.pw), oy - 1.0f, &data->CanvasUpperRight.x,
                       &data->CanvasUpperRight.y);
}

namespace {

struct DragScrollState {
  int offsetX, offsetY;
  int left, right, top, bottom;  // overhang of the window beyond the screen
};
DragScrollState g_drag;

// The device rectangles {x0, y0, x1, y1} that a move brings into view.
struct Strips {
  DID_Rect rects[4];
  int count = 0;
  void Add(float x0, float y0, float x1, float y1) {
    if (count < 4 && x0 < x1 && y0 < y1) rects[count++] = DID_Rect{x0, y0, x1, y1};
  }
};

// Erases the strips to the background and repaints them at once in one
// walk of the drawing: the repaint covers their bounding box while the
// device clip, and the culling with it, is limited to the strips. Each
// pixel gets what a repaint of its strip alone would give it, and an object
// that meets two strips is drawn once.
void RepaintStrips(OB_Window* window, DID_Context* ctx, const Strips& strips) {
  if (strips.count == 0) return;
  // Several strips: the device clip is limited to them from here on, so
  // the clip below and those the repaint applies all come out as the
  // strips themselves, which the device then needs to select only once.
  if (strips.count > 1) DID_SetDeviceClipLimit(ctx, strips.rects, strips.count);
  // Erased in device pixels: the context takes the new view only when the
  // strips are drawn. A clip left by earlier drawing could hold back the
  // erase, so the clip is first the whole device and a window's size around
  // it, through the context's own (perhaps older) view. The repaint puts
  // this clip back when it is done, under the new view; that far around the
  // device it still holds every strip, so it too comes out as the strips.
  int pw = 0, ph = 0;
  AP_GetWindowPixelSize(window, &pw, &ph);
  const float around = static_cast<float>(pw) + static_cast<float>(ph) + 2;
  UT_Point c0{-around, static_cast<float>(ph) + around};
  UT_Point c1{static_cast<float>(pw) + around, -around};
  DID_DeviceToWorldPoint(ctx, &c0);
  DID_DeviceToWorldPoint(ctx, &c1);
  DID_SetClipRect(ctx, c0.x, c0.y, c1.x, c1.y);
  float x0 = strips.rects[0].x1, y0 = strips.rects[0].y1;
  float x1 = strips.rects[0].x2, y1 = strips.rects[0].y2;
  for (int i = 1; i < strips.count; ++i) {
    const DID_Rect& r = strips.rects[i];
    x0 = std::min(x0, r.x1), y0 = std::min(y0, r.y1);
    x1 = std::max(x1, r.x2), y1 = std::max(y1, r.y2);
  }
  // One erase of the strips' bounding box: with several strips the device
  // clip holds it to the strips.
  UT_Point d0{x0, y1}, d1{x1, y0};
  DID_EraseRect(ctx, &d0, &d1, 0);
  UT_Point a{}, b{};
  if (AP_ViewDeviceToWorld(window, x0, y1, &a.x, &a.y) &&
      AP_ViewDeviceToWorld(window, x1, y0, &b.x, &b.y))
    WSYS_RepaintArea(window, 0, &a, &b, 0);
  if (strips.count > 1) DID_SetDeviceClipLimit(ctx, nullptr, 0);
}

}  // namespace

int AP_DragScroll(OB_Window* window, int dx, int dy, int* drag) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) {
    UT_Diagnostic("[AP_DragScroll] *** Can't get window data **\n");
    return 0;
  }
  View v{};
  // A view of no width has no scale to map the move through.
  if (drag == nullptr || !ReadView(window, &v) || v.pw <= 0 || !(v.width > 0)) return 0;
  DID_Context* ctx = data->DrawingContext;
  // One begin per call, balanced by the end below.
  WSYS_BeginDraw(window, 0);
  if (*drag == 0) {
    g_drag = DragScrollState{};
    DID_ReleaseBackBuffer(ctx);
    DID_GetOverhang(ctx, &g_drag.left, &g_drag.right, &g_drag.top, &g_drag.bottom);
    *drag = 1;
  }
  g_drag.offsetX += dx;
  g_drag.offsetY += dy;
  // The world point now under the window's centre pixel.
  float ccx = 0, ccy = 0;
  AP_ViewWorldToDevice(window, v.cx, v.cy, &ccx, &ccy);
  float wx = v.cx, wy = v.cy;
  AP_ViewDeviceToWorld(window, ccx - dx, ccy - dy, &wx, &wy);
  AP_SetView(window, nullptr, &wx, &wy);
  // Where the old centre went: by (dx, dy) unless the view was held at the
  // drawing's limits.
  float mx = ccx + dx, my = ccy + dy;
  AP_ViewWorldToDevice(window, v.cx, v.cy, &mx, &my);
  const bool moved = std::fabs(mx - ccx - dx) < 0.01f && std::fabs(my - ccy - dy) < 0.01f;
  const float w = static_cast<float>(v.pw), h = static_cast<float>(v.ph);
  // The window's picture moves in place by this move and only what comes
  // into view is drawn, so a move costs the same however far the drag went.
  Strips strips;
  if (!moved || DID_ScrollPicture(ctx, dx, dy) != 1) {
    strips.Add(-1, -1, w + 1, h + 1);
  } else {
    const float X = static_cast<float>(dx), Y = static_cast<float>(dy);
    auto within = [](float a, float lo, float hi) { return std::clamp(a, lo, hi); };
    if (X > 0) {
      strips.Add(-1, -1, within(X + 1 + g_drag.left, -1, w + 1), h + 1);
    } else if (X < 0) {
      strips.Add(within(w + X - 1 - g_drag.right, -1, w + 1), -1, w + 1, h + 1);
    } else {
      if (g_drag.left > 0) strips.Add(-1, -1, within(g_drag.left + 1, -1, w + 1), h + 1);
      if (g_drag.right > 0) strips.Add(within(w - g_drag.right - 1, -1, w + 1), -1, w + 1, h + 1);
    }
    if (Y > 0) {
      strips.Add(-1, -1, w + 1, within(Y + 1 + g_drag.top, -1, h + 1));
    } else if (Y < 0) {
      strips.Add(-1, within(h + Y - 1 - g_drag.bottom, -1, h + 1), w + 1, h + 1);
    } else {
      if (g_drag.top > 0) strips.Add(-1, -1, w + 1, within(g_drag.top + 1, -1, h + 1));
      if (g_drag.bottom > 0) strips.Add(-1, within(h - g_drag.bottom - 1, -1, h + 1), w + 1, h + 1);
    }
  }
  RepaintStrips(window, ctx, strips);
  WSYS_EndDraw(window, 0);
  float ax, ay, bx, by;
  if (AP_ViewDeviceToWorld(window, 0, h, &ax, &ay) && AP_ViewDeviceToWorld(window, w, 0, &bx, &by))
    DID_SetClipRect(ctx, ax, ay, bx, by);
  return 1;
}
