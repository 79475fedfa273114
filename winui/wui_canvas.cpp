/*
 * Draws a prompt's feedback over the drawing window, filters the events that may end the prompt,
 * reads text entry, and looks after the cursors and the blink timer. A prompt's canvas holds the
 * window, its geometry and a device context. WUI_BeginPromptTracking makes the canvas if needed
 * and takes the context, without which the bands and feedback lines draw nothing;
 * WUI_FreePromptCanvas gives both back. The loose geometry, the Return mark, the text event and
 * the timer are single objects shared by all windows, so their functions serve one prompt at a
 * time.
 */
#include "winui/wui_canvas.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_event.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "interact/ap_prompt.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "winui/wui_host.h"

namespace {

// Longer polylines are cut to their first 500 points, not refused.
constexpr int kMaxPolylinePoints = 500;

// Canvas geometry of prompts whose window has no drawing window.
struct LooseGeometry {
  int originX, originY, width, height;
};
// Shared by all prompts without a canvas: the last geometry set is the one they read, and
// WUI_NewPromptCanvas clears it when it finds no drawing window.
LooseGeometry g_loose{};

struct BlinkTimer {
  // 0 while no system timer is held.
  uintptr_t id;
  int running;
  int phase;  // 0, 1; 2 stopped
  WUI_BlinkStep step;
};
BlinkTimer g_timer{0, 0, 2, nullptr};

int g_returnMark = 0;
// WUI_GetTextEntryEvent returns the address of this one event, so a result holds only until the
// next call.
EVT_Event g_textEvent{};

WUI_PromptCanvas* CanvasOf(PromptContext* p) {
  return p != nullptr ? static_cast<WUI_PromptCanvas*>(p->Canvas) : nullptr;
}

// The canvas context with the rubber-band pen selected for one shape;
// everything is put back when it goes.
class BandPen {
 public:
  explicit BandPen(PromptContext* p, bool plain = false) : canvas_(CanvasOf(p)) {
    // Without a context nothing is selected; the destructor makes the same test, so it puts back
    // only what was changed here.
    if (canvas_ == nullptr || canvas_->dc == nullptr) return;
    LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
    if (!plain) pen_ = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 0, &brush, 0, nullptr);
    // This serves both as the pen for `plain` and as the fallback when ExtCreatePen fails.
    if (pen_ == nullptr) pen_ = CreatePen(PS_DASH, 0, RGB(0, 0, 0));
    oldPen_ = SelectObject(canvas_->dc, reinterpret_cast<HGDIOBJ>(pen_));
    oldBrush_ = SelectObject(canvas_->dc, GetStockObject(NULL_BRUSH));
  }
  ~BandPen() {
    if (dc() == nullptr) return;
    // The old objects go back before the pen is deleted, since a pen must not be deleted while a
    // context has it selected.
    SelectObject(canvas_->dc, oldBrush_);
    SelectObject(canvas_->dc, oldPen_);
    if (pen_ != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(pen_));
    ReleaseDC(canvas_->window, GetDC(canvas_->window));  // the screen shows the change
  }
  HDC dc() const { return canvas_ != nullptr ? canvas_->dc : nullptr; }

 private:
  WUI_PromptCanvas* canvas_;
  HPEN pen_ = nullptr;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr;
};

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Converting a double outside int's range is undefined, so large values stop at two thousand
// million either way and NaN becomes 0. Others lose their fraction towards zero: -2.7 gives -2.
int Truncate(double v) {
  if (!(v == v)) return 0;
  if (v > 2.0e9) return 2000000000;
  if (v < -2.0e9) return -2000000000;
  return static_cast<int>(v);
}

WUI_HostWindow* HostOf(OB_Window* w) {
  AP_WindowData* data = w != nullptr ? AP_GetWindowData(w) : nullptr;
  return data != nullptr ? data->HostWindow : nullptr;
}

// The cursor-table slot of each window cursor kind; -1 none.
int SlotOfKind(int kind) {
  // Kind 2, the busy cursor, uses slot 1, for example. Kind 16 has no slot, and SetCursorKind then
  // leaves the cursor as it is.
  static const int kSlots[18] = {3, 0, 1, 2, 10, 6, 7, 8, 10, 9, 13, 15, 16, 11, 4, 5, -1, 12};
  return kind >= 0 && kind < 18 ? kSlots[kind] : -1;
}

void SetCursorKind(OB_Window* w, int kind) {
  // While the application is busy every kind turns into the busy cursor, so a call of
  // WUI_RestoreCursor does not end it early.
  if (AP_GetBusyCursor()) kind = 2;
  const int slot = SlotOfKind(kind);
  if (slot < 0) return;
  void* cursor = nullptr;
  AP_GetSlotCursor(slot, &cursor);
  // The class cursor is what the window system shows again as the mouse moves over the window, so
  // setting it makes the change last. The SetCursor call further down shows it at once.
  HWND drawing = WUI_GetDrawingWindow(w);
  if (drawing != nullptr)
    SetClassLongPtrA(drawing, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
  const int host = AP_GetHostType();
  if (host == 3 || host == 4 || kind == 0 || kind == 2) SetCursor(static_cast<HCURSOR>(cursor));
}

// World point of a client pixel of the window: its target sheet's
// coordinates, the window's without a target sheet.
UT_Point WorldOf(OB_Window* w, int x, int y) {
  UT_Point device{static_cast<float>(x), static_cast<float>(y)}, world{0, 0};
  OB_Sheet* sheet = nullptr;
  if (OB_GetTargetSheet(w, &sheet) == 0 && sheet != nullptr) {
    // A failed conversion gives the origin, so that no half-converted point gets out. A failure on
    // the sheet does not fall back to the window's coordinates.
    if (OB_DeviceToSheetPoint(sheet, &world, &device) != 0) world = UT_Point{0, 0};
  } else if (OB_DeviceToWindowPoint(w, &world, &device) != 0) {
    world = UT_Point{0, 0};
  }
  return world;
}

bool IsMagnifierWindow(OB_Window* w, HWND native) {
  WUI_HostWindow* host = HostOf(w);
  if (host == nullptr || native == nullptr) return false;
  for (HWND m : {host->magnifierDialog, host->magnifierView})
    if (m != nullptr && (native == m || IsChild(m, native))) return true;
  return false;
}

bool Inside(HWND outer, HWND native) {
  return outer != nullptr && native != nullptr && (outer == native || IsChild(outer, native));
}

bool PointIn(const RECT& r, POINT pt) {
  // The right and bottom edges are outside, as usual for Win32 rectangles: a client area 100 wide
  // takes x from 0 to 99.
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

void TimerFired(HWND, UINT, uintptr_t, DWORD) {
  // One shot: read the phase first, then stop the system timer and clear
  // the running flag so that the blink step may arm the timer again.
  const int phase = g_timer.phase;
  if (g_timer.id != 0) KillTimer(nullptr, g_timer.id);
  g_timer.id = 0;
  g_timer.running = 0;
  // A firing that still arrives after WUI_KillTimer finds phase 2 and makes no step.
  if (phase == 2) return;
  // The phase is turned before the step runs: the step receives the old phase, while
  // WUI_GetTimerPhase already reports the next one.
  g_timer.phase = phase == 0 ? 1 : 0;
  if (g_timer.step != nullptr) g_timer.step(phase);
}

}  // namespace

// ---- canvas ------------------------------------------------------------------

void WUI_NewPromptCanvas(PromptContext* p) {
  // A canvas that exists is kept with its context and geometry, so this may be called repeatedly.
  if (p == nullptr || p->Canvas != nullptr) return;
  HWND drawing = WUI_GetDrawingWindow(p->Window);
  if (drawing == nullptr) {
    g_loose = LooseGeometry{};
    return;
  }
  // Zeroed memory gives an origin of 0, 0 and no context; WUI_BeginPromptTracking takes the
  // context later.
  auto* c = static_cast<WUI_PromptCanvas*>(std::calloc(1, sizeof(WUI_PromptCanvas)));
  if (c == nullptr) return;
  c->window = drawing;
  RECT r{};
  GetClientRect(drawing, &r);
  c->width = r.right;
  c->height = r.bottom;
  p->Canvas = c;
}

void WUI_GetCanvasGeometry(PromptContext* p, UT_IPoint* origin, int* width, int* height) {
  WUI_PromptCanvas* c = CanvasOf(p);
  const LooseGeometry g =
      c != nullptr ? LooseGeometry{c->originX, c->originY, c->width, c->height} : g_loose;
  if (origin) *origin = UT_IPoint{g.originX, g.originY};
  if (width) *width = g.width;
  if (height) *height = g.height;
}

void WUI_SetCanvasGeometry(PromptContext* p, const UT_IPoint* origin, int width, int height) {
  const UT_IPoint o = origin != nullptr ? *origin : UT_IPoint{0, 0};
  WUI_PromptCanvas* c = CanvasOf(p);
  if (c == nullptr) {
    g_loose = LooseGeometry{o.x, o.y, width, height};
    return;
  }
  c->originX = o.x;
  c->originY = o.y;
  c->width = width;
  c->height = height;
  // A context in use follows the new origin at once; without one, WUI_BeginPromptTracking applies
  // the stored origin when it takes the context.
  if (c->dc != nullptr) SetViewportOrgEx(c->dc, o.x, o.y, nullptr);
}

void WUI_ResetCanvasGeometry(PromptContext* p) {
  WUI_PromptCanvas* c = CanvasOf(p);
  if (p == nullptr || c == nullptr) return;
  RECT r{};
  GetClientRect(c->window, &r);
  // The canvas bounds name the last pixel inside, while width and height are sizes: a client area
  // of 800 by 600 gives 799 and 599 here. The origin is left alone.
  p->CanvasRight = r.right - 1;
  p->CanvasBottom = r.bottom - 1;
  c->width = r.right;
  c->height = r.bottom;
}

void WUI_BeginPromptTracking(PromptContext* p) {
  if (p == nullptr) return;
  WUI_NewPromptCanvas(p);
  WUI_PromptCanvas* c = CanvasOf(p);
  if (c == nullptr) return;
  // The context is taken once and kept over later calls, so its drawing modes and the focus are
  // set only the first time.
  if (c->dc == nullptr) {
    c->dc = GetDC(c->window);
    if (c->dc == nullptr) return;
    SetMapMode(c->dc, MM_ANISOTROPIC);
    // Inverting the pixels lets a band be removed by drawing it again with the same coordinates,
    // without repainting the drawing beneath.
    SetROP2(c->dc, R2_NOT);
    SetViewportOrgEx(c->dc, c->originX, c->originY, nullptr);
    SetFocus(c->window);
  }
  if (WUI_HostWindow* host = HostOf(p->Window)) host->tracking = 1;
  WUI_ResetCanvasGeometry(p);
  if (p->DevicePoints != nullptr && p->PointCount >= 0) {
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(c->window, &pt);
    RECT r{};
    GetClientRect(c->window, &r);
    // The entry after the counted points holds the pointer's position, so the array needs room for
    // PointCount + 1 entries. -1, -1 marks a pointer outside the client area.
    p->DevicePoints[p->PointCount] = PointIn(r, pt) ? UT_IPoint{pt.x, pt.y} : UT_IPoint{-1, -1};
  }
}

// Lifts any confinement of the cursor and ends tracking, but keeps the canvas and its context, so
// tracking can begin again without taking a new one.
void WUI_EndPromptTracking(PromptContext* p) {
  if (p == nullptr) return;
  ClipCursor(nullptr);
  if (WUI_HostWindow* host = HostOf(p->Window)) host->tracking = 0;
  WUI_PresentPromptCanvas(p);
}

void WUI_FreePromptCanvas(PromptContext* p) {
  WUI_PromptCanvas* c = CanvasOf(p);
  if (c == nullptr) return;
  // A window that is already destroyed has no context left to release; the canvas memory is freed
  // in either case.
  if (c->dc != nullptr && IsWindow(c->window)) ReleaseDC(c->window, c->dc);
  std::free(c);
  p->Canvas = nullptr;
}

void WUI_PresentPromptCanvas(PromptContext* p) {
  WUI_PromptCanvas* c = CanvasOf(p);
  if (c == nullptr || c->dc == nullptr || !IsWindow(c->window)) return;
  // Nothing is drawn between the two calls: as in BandPen, releasing a context is what brings
  // earlier drawing to the screen.
  ReleaseDC(c->window, GetDC(c->window));
}

// ---- rubber bands ------------------------------------------------------------

void WUI_RubberBandRectangle(PromptContext* p, int left, int top, int right, int bottom) {
  BandPen pen(p, true);
  if (pen.dc()) Rectangle(pen.dc(), left, top, right, bottom);
}

void WUI_RubberBandCircle(PromptContext* p, int x, int y, int radius) {
  BandPen pen(p);
  // The start and end points are the same, which makes Arc draw the whole circle.
  if (pen.dc())
    Arc(pen.dc(), x - radius, y - radius, x + radius, y + radius, x - radius, y, x - radius, y);
}

void WUI_RubberBandCrosshair(PromptContext* p, int x, int y) {
  BandPen pen(p);
  if (!pen.dc()) return;
  // The lines span the canvas bounds, which WUI_ResetCanvasGeometry keeps in step with the client
  // area.
  Line(pen.dc(), x, p->CanvasTop, x, p->CanvasBottom);
  Line(pen.dc(), p->CanvasLeft, y, p->CanvasRight, y);
}

void WUI_RubberBandEllipse(PromptContext* p, int left, int top, int width, int height) {
  BandPen pen(p);
  if (pen.dc()) Ellipse(pen.dc(), left, top, left + width, top + height);
}

void WUI_RubberBandLine(PromptContext* p, int x0, int y0, int x1, int y1) {
  BandPen pen(p);
  if (pen.dc()) Line(pen.dc(), x0, y0, x1, y1);
}

void WUI_RubberBandPolyline(PromptContext* p, const UT_IPoint* points, int count) {
  if (points == nullptr || count < 1) return;
  BandPen pen(p);
  if (!pen.dc()) return;
  const int n = count < kMaxPolylinePoints ? count : kMaxPolylinePoints;
  std::vector<POINT> pts(static_cast<size_t>(n));
  // The first point is absolute and each later one is an offset from the point before: (10,10),
  // (5,0), (0,5) draws through (10,10), (15,10) and (15,15). Sums of 64 bits cannot overflow with
  // at most 500 points.
  int64_t x = points[0].x, y = points[0].y;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      x += points[i].x;
      y += points[i].y;
    }
    pts[static_cast<size_t>(i)] = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
  }
  Polyline(pen.dc(), pts.data(), n);
}

void WUI_RubberBandAngleGuides(PromptContext* p, int x, int y, float slope1, float slope2) {
  BandPen pen(p);
  if (!pen.dc()) return;
  Line(pen.dc(), x, p->CanvasTop, x, p->CanvasBottom);
  // Each guide passes through x, y and runs from the left bound to the right one. Device y grows
  // downwards, so a positive slope rises to the right: with x and y 50, slope 1 and bounds 0 and
  // 99, it goes from y 100 to y 1. Truncate bounds the ends of very steep lines.
  for (const double s : {static_cast<double>(slope1), static_cast<double>(slope2)})
    Line(pen.dc(), p->CanvasLeft, Truncate(y + s * (x - p->CanvasLeft)), p->CanvasRight,
         Truncate(y - s * (p->CanvasRight - x)));
}

void WUI_RubberBandRotatedEllipse(PromptContext* p, int x, int y, int radius, float start,
                                  float end) {
  // Draws a circular arc of one radius, from start to end in degrees. Infinite or NaN angles are
  // refused here, because the step count below is made from them.
  if (radius <= 0 || !std::isfinite(start) || !std::isfinite(end)) return;
  double sweep = end - start;
  if (sweep < 0) sweep = 0;
  if (sweep > 360) sweep = 360;
  // Each step covers less than 5 degrees: a sweep of 90 gives 19 steps and 20 points. An empty
  // sweep still gives one step, so the division by steps has no zero.
  const int steps = 1 + static_cast<int>(std::ceil(sweep / 5.0));
  std::vector<POINT> pts;
  pts.reserve(static_cast<size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const double a = (start + sweep * i / steps) * M_PI / 180.0;
    // The sine is subtracted because device y grows downwards; 90 degrees lies above the centre.
    pts.push_back(POINT{Truncate(x + radius * std::cos(a)), Truncate(y - radius * std::sin(a))});
  }
  BandPen pen(p);
  if (pen.dc()) Polyline(pen.dc(), pts.data(), static_cast<int>(pts.size()));
}

void WUI_DrawFeedbackPolylines(PromptContext* p, const UT_IPoint* points, int count) {
  WUI_PromptCanvas* c = CanvasOf(p);
  if (c == nullptr || c->dc == nullptr) return;
  static HPEN solid = nullptr;
  static HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
  // A count of -1 opens a feedback session, -2 closes it, and positive counts between them draw
  // absolute points. The pen and the old objects are static, so one session can be open at a time,
  // and it must be closed on the context it was opened on.
  if (count == -1) {
    if (solid != nullptr) return;
    LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
    solid = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1, &brush, 0, nullptr);
    if (solid == nullptr) solid = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    oldPen = SelectObject(c->dc, reinterpret_cast<HGDIOBJ>(solid));
    oldBrush = SelectObject(c->dc, GetStockObject(NULL_BRUSH));
    // Within a session lines are drawn in plain black on a cleared white ground, not inverted as
    // the rubber bands are.
    SetROP2(c->dc, R2_COPYPEN);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT r{c->originX, c->originY, c->originX + c->width, c->originY + c->height};
    FillRect(c->dc, &r, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  } else if (count == -2) {
    if (solid == nullptr) return;
    SelectObject(c->dc, oldBrush);
    SelectObject(c->dc, oldPen);
    DeleteObject(reinterpret_cast<HGDIOBJ>(solid));
    solid = nullptr;
    // Back to inverting, which the rubber bands rely on for their removal.
    SetROP2(c->dc, R2_NOT);
  } else if (points != nullptr && count > 0) {
    const int n = count < kMaxPolylinePoints ? count : kMaxPolylinePoints;
    std::vector<POINT> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = POINT{points[i].x, points[i].y};
    Polyline(c->dc, pts.data(), n);
  }
  WUI_PresentPromptCanvas(p);
}

// ---- event filters -----------------------------------------------------------

int WUI_PromptEventFilter(EVT_Window*, EVT_Event* ev, PromptContext* p) {
  // Returns 1 for an event that ends the prompt and 0 for others. Without a canvas no event ends
  // it here.
  if (ev == nullptr || ev->nativeWindow == nullptr || CanvasOf(p) == nullptr) return 0;
  HWND native = static_cast<HWND>(ev->nativeWindow);
  OB_Window* w = p->Window;
  WUI_HostWindow* host = HostOf(w);
  const int hostType = AP_GetHostType();
  const bool magnifier = IsMagnifierWindow(w, native);
  const UINT m = static_cast<UINT>(ev->message);
  const bool buttonDown = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
  // In host type 0 a left press on a toolbox window ends the prompt; its other messages are passed
  // over without further tests.
  if (hostType == 0 && GetPropA(native, "toolbox") != nullptr) return m == WM_LBUTTONDOWN ? 1 : 0;
  int end = 0;
  if (m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN) {
    if (!magnifier && host != nullptr && host->frame != nullptr) {
      const DWORD pos = GetMessagePos();
      // The halves are read as signed numbers, since a screen left of or above the main one has
      // negative coordinates: 0xFFF6 is -10.
      const POINT pt{static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
      RECT frame{}, drawing{};
      GetWindowRect(host->frame, &frame);
      // With no drawing window the frame stands in for it, and the menu area tested below is then
      // empty.
      GetWindowRect(host->drawingWindow != nullptr ? host->drawingWindow : host->frame, &drawing);
      const int caption = GetSystemMetrics(SM_CYCAPTION);
      const int button = GetSystemMetrics(SM_CXSIZE);
      // With the frame's top at 100, a caption of 20 and the drawing's top at 160, y from 120 to
      // 159 counts as the menu area. The close button is the other place that ends the prompt, so
      // a press elsewhere on the caption, as for moving the window, does not.
      const bool menuArea = pt.y >= frame.top + caption && pt.y < drawing.top;
      const RECT close{frame.right - button, frame.top, frame.right, frame.top + caption};
      end = menuArea || PointIn(close, pt) ? 1 : 0;
    }
  } else if (m == WM_SYSCOMMAND || m == WM_INITMENU || m == WM_INITMENUPOPUP ||
             m == WM_MENUSELECT) {
    end = magnifier ? 0 : 1;
  } else if (buttonDown) {
    // In the plug-in hosts a press outside both the frame and the magnifier ends the prompt; a
    // press in the tool window, tested next, ends it in every host type.
    if (hostType == 3 || hostType == 4) {
      const bool inFrame = host != nullptr && Inside(host->frame, native);
      end = !inFrame && !magnifier ? 1 : 0;
    }
    if (host != nullptr && Inside(host->toolWindow, native)) end = 1;
    if (hostType == 0 && host != nullptr && GetDlgCtrlID(native) == 805 &&
        IsChild(host->frame, native))
      end = 1;
  }
  // The prompt is not ended here: status 3 makes WUI_PromptKeyFilter return 1 for a later event.
  if (magnifier && EVT_GetInterruptRequest()) p->StepStatus = 3;
  return end;
}

int WUI_PromptKeyFilter(EVT_Window*, EVT_Event* ev, PromptContext* p) {
  // A Return press finishes the prompt, and so does the release that
  // follows it; the mark lasts for that one next event.
  const int mark = g_returnMark;
  g_returnMark = 0;
  if (ev == nullptr) return 0;
  if (ev->type == EVT_KEY_PRESS &&
      (ev->character == '\r' || ev->character == '\n' || ev->key == VK_RETURN)) {
    g_returnMark = 1;
    return 2;
  }
  if (ev->type == EVT_KEY_RELEASE && mark) return 2;
  return p != nullptr && p->StepStatus == 3 ? 1 : 0;
}

// ---- text entry --------------------------------------------------------------

EVT_Event* WUI_GetTextEntryEvent(PromptContext* p) {
  // Runs its own message loop until an event matters to the entry. Type 0 carries a character, 1
  // means the entry is broken off, and 2 a left click in the drawing or a press on the "Text
  // Properties" title bar.
  g_textEvent = EVT_Event{};
  WUI_PromptCanvas* c = CanvasOf(p);
  HWND drawing =
      c != nullptr ? c->window : WUI_GetDrawingWindow(p != nullptr ? p->Window : nullptr);
  if (drawing == nullptr) {
    g_textEvent.type = 1;
    return &g_textEvent;
  }
  WUI_HostWindow* host = HostOf(p->Window);
  if (host != nullptr) host->tracking = 1;
  auto finish = [&](int code, unsigned char ch) {
    g_textEvent.type = code;
    g_textEvent.character = ch;
    // The host record is touched only while the drawing window still exists.
    if (host != nullptr && IsWindow(drawing)) host->tracking = 0;
    return &g_textEvent;
  };
  for (;;) {
    // Tested in every round, because a message dispatched in the one before may have destroyed the
    // window.
    if (!IsWindow(drawing)) return finish(1, 0);
    MSG m{};
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == 0) {
      // This loop has swallowed the quit message, so it is posted again with its exit code for the
      // outer loop to see.
      PostQuitMessage(static_cast<int>(m.wParam));
      return finish(1, 0);
    }
    if (got < 0) return finish(1, 0);
    // Comes before the tests, since keys not answered at their press are waited for as the WM_CHAR
    // that this call posts.
    TranslateMessage(&m);
    if (m.message == WM_CANCELMODE) return finish(1, 0);
    if (m.hwnd == drawing) {
      switch (m.message) {
        case WM_NCLBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
        case WM_MBUTTONDOWN:
          return finish(1, 0);
        case WM_LBUTTONDOWN:
          SetFocus(drawing);
          return finish(2, 0);
        case WM_LBUTTONUP:
          return finish(2, 0);
        case WM_KEYDOWN: {
          const int vk = static_cast<int>(m.wParam);
          // Delete acts as Backspace: both give character 8.
          if (vk == VK_BACK || vk == VK_DELETE) return finish(0, 8);
          if (vk == VK_RETURN) return finish(0, '\n');
          if (vk == VK_ESCAPE) return finish(1, 0);
          if (vk == VK_SPACE) return finish(0, ' ');
          if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
            return finish(0, static_cast<unsigned char>('0' + vk - VK_NUMPAD0));
          if (vk == VK_MULTIPLY) return finish(0, '*');
          if (vk == VK_ADD) return finish(0, '+');
          if (vk == VK_SUBTRACT) return finish(0, '-');
          if (vk == VK_DECIMAL) return finish(0, '.');
          if (vk == VK_DIVIDE) return finish(0, '/');
          // Function keys give a type 0 event with character 0.
          if (vk >= VK_F1 && vk < VK_F1 + 24) return finish(0, 0);
          continue;
        }
        case WM_CHAR: {
          // Keys already answered at their press give no second character.
          const unsigned char ch = static_cast<unsigned char>(m.wParam);
          // GetKeyState is negative while a key is down, and combining the values keeps the sign
          // bit of any of them. The loop after it adds the keypad's digits and operators.
          bool held = (GetKeyState(VK_SPACE) | GetKeyState(VK_DELETE) | GetKeyState(VK_BACK) |
                       GetKeyState(VK_DECIMAL)) < 0;
          for (int k = VK_NUMPAD0; k <= VK_DIVIDE && !held; ++k) held = GetKeyState(k) < 0;
          if (held || ch < 32) continue;
          return finish(0, ch);
        }
        default:
          DispatchMessageA(&m);
          continue;
      }
    }
    const bool closeClick = m.message == WM_NCLBUTTONDOWN && m.wParam == HTCLOSE;
    if (closeClick) {
      // The click is posted again instead of dispatched, so the entry has ended before the window
      // starts to close.
      PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
      return finish(1, 0);
    }
    // Other windows handle their message first; then it is judged whether it also ends the entry.
    DispatchMessageA(&m);
    switch (m.message) {
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case WM_NCMBUTTONDOWN: {
        char title[64] = "";
        GetWindowTextA(m.hwnd, title, sizeof title);
        return finish(std::strcmp(title, "Text Properties") == 0 ? 2 : 1, 0);
      }
      case WM_SYSCOMMAND:
      case WM_INITMENU:
      case WM_INITMENUPOPUP:
      case WM_MENUSELECT:
        return finish(1, 0);
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        // A press on the tools breaks off the entry; a press in the client area of other windows
        // lets it go on.
        if ((host != nullptr && Inside(host->toolWindow, m.hwnd)) || GetDlgCtrlID(m.hwnd) == 805 ||
            GetPropA(m.hwnd, "toolbox") != nullptr)
          return finish(1, 0);
        break;
      default:
        break;
    }
  }
}

// ---- cursors -----------------------------------------------------------------

int WUI_LoadCursor(int kind, void** handle) {
  if (handle == nullptr) return 0;
  *handle = nullptr;
  const char* system = nullptr;
  switch (kind) {
    case 0:
      system = IDC_ARROW;
      break;
    case 1:
      system = IDC_CROSS;
      break;
    case 4:
      system = IDC_SIZEALL;
      break;
    case 6:
      system = IDC_IBEAM;
      break;
    case 11:
      system = IDC_WAIT;
      break;
    default:
      break;
  }
  if (system != nullptr) {
    *handle = LoadCursorA(nullptr, system);
    return *handle != nullptr ? 1 : 0;
  }
  struct Named {
    int kind, id;
    const char* file;
  };
  static const Named kFiles[] = {
      {2, 825, "eraser.cur"}, {3, 826, "filter.cur"}, {5, 816, "hot.cur"},    {7, 114, "null.cur"},
      {8, 827, "paint.cur"},  {9, 848, "pan.cur"},    {10, 113, "pencil.cur"}};
  for (const Named& n : kFiles) {
    if (n.kind != kind) continue;
    HINSTANCE instance = nullptr;
    WUI_GetInstanceHandle(&instance);
    // The program's own resource is tried first, then the cursor file, and the arrow last.
    if (instance != nullptr) *handle = LoadCursorA(instance, MAKEINTRESOURCEA(n.id));
    if (*handle != nullptr) return 1;
    char path[AP_RESOURCE_PATH_SIZE];
    if (AP_ResolveResourcePath(n.file, AP_RESOURCE_CURSOR, path, sizeof path) == 0 &&
        WUI_LoadCursorFile(path, handle))
      return 1;
    // A picture that cannot be had shows the arrow: a pointer that
    // vanished over the window would leave the user lost.
    *handle = LoadCursorA(nullptr, IDC_ARROW);
    return *handle != nullptr ? 1 : 0;
  }
  return 0;
}

int WUI_LoadCursorFile(const char* path, void** handle) {
  if (handle == nullptr) return 0;
  *handle = nullptr;
  if (path == nullptr) return 0;
  const char* name = path;
  // Finds what follows the last slash of either kind, so that a directory with ".cur" in its name
  // does not pass the test below.
  for (const char* s = path; *s; ++s)
    if (*s == '/' || *s == '\\') name = s + 1;
  std::string lower(name);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The ending may stand anywhere in the name, so "Pan.CUR" and "pan.cur?v=2" both pass.
  if (lower.find(".cur") == std::string::npos) return 0;
  if (std::strstr(path, "://") == nullptr) {
    *handle = LoadCursorFromFileA(path);
    return *handle != nullptr ? 1 : 0;
  }
  // A cursor directory on a web server: the file comes through the remote
  // store's checks into a temporary file, which goes once it is loaded.
  char local[AP_RESOURCE_PATH_SIZE];
  if (AP_FetchUrl(path, local, sizeof local) != 0) return 0;
  *handle = LoadCursorFromFileA(local);
  unlink(local);
  return *handle != nullptr ? 1 : 0;
}

void WUI_DestroyCursor(void* cursor) {
  if (cursor != nullptr) DestroyCursor(static_cast<HCURSOR>(cursor));
}

void WUI_ShowBusyCursor(OB_Window* w) {
  SetCursorKind(w, 2);
}

void WUI_ShowDeferredBusyCursor(void) {}

void WUI_RestoreCursor(OB_Window* w) {
  SetCursorKind(w, 0);
}

void WUI_SetWindowCursor(PromptContext* p, int kind) {
  if (p != nullptr) SetCursorKind(p->Window, kind);
}

int WUI_KeepPromptCursor(EVT_Window* events, EVT_Event* ev, void*) {
  // Acts on mouse moves while a prompt is active; 1 means that the cursor was set here.
  if (events == nullptr || ev == nullptr || ev->type != EVT_MOTION || !AP_GetPromptActive())
    return 0;
  HWND native = static_cast<HWND>(EVT_GetNativeWindow(events));
  OB_Window* window = WUI_GetModelWindow(native);
  PromptContext* p = window != nullptr ? AP_GetPromptContext(window) : nullptr;
  if (p == nullptr || p->DevicePoints == nullptr) return 0;
  // The event's position on the screen, against the prompt's window there.
  POINT at{ev->x, ev->y};
  ClientToScreen(ev->nativeWindow != nullptr ? static_cast<HWND>(ev->nativeWindow) : native, &at);
  HWND drawing = WUI_GetDrawingWindow(p->Window);
  RECT r{};
  const bool over = drawing != nullptr && GetWindowRect(drawing, &r) && PointIn(r, at);
  // Outside the prompt's window the arrow, kind 0, is shown.
  WUI_SetWindowCursor(p, over ? p->CursorKind : 0);
  return 1;
}

int WUI_GetCursorPosition(OB_Window* w, int clientArea, UT_Point* world, UT_IPoint* pixel) {
  HWND drawing = WUI_GetDrawingWindow(w);
  if (world) *world = UT_Point{0, 0};
  if (drawing == nullptr) return 0;
  POINT screen{};
  GetCursorPos(&screen);
  POINT client = screen;
  ScreenToClient(drawing, &client);
  // The pixel is filled in even when the pointer is outside and the result is 0; the world point
  // is then 0, 0.
  if (pixel) *pixel = UT_IPoint{client.x, client.y};
  RECT r{};
  bool inside;
  // With clientArea the borders and caption do not count; otherwise the whole window does,
  // compared in screen coordinates.
  if (clientArea) {
    GetClientRect(drawing, &r);
    inside = PointIn(r, client);
  } else {
    GetWindowRect(drawing, &r);
    inside = PointIn(r, screen);
  }
  if (!inside) return 0;
  if (world) *world = WorldOf(w, client.x, client.y);
  return 1;
}

void WUI_SetCursorPosition(OB_Window* w, int x, int y) {
  HWND drawing = WUI_GetDrawingWindow(w);
  if (drawing == nullptr) return;
  POINT pt{x, y};
  ClientToScreen(drawing, &pt);
  SetCursorPos(pt.x, pt.y);
}

int WUI_HasCursorMoved(WSYS_DragRecord* drag) {
  if (drag == nullptr) return 0;
  POINT pt{};
  GetCursorPos(&pt);
  if (HWND drawing = WUI_GetDrawingWindow(drag->window)) ScreenToClient(drawing, &pt);
  // -1, -1 means that no position is stored yet, so the first call records one and reports no
  // move.
  const bool known = !(drag->lastX == -1 && drag->lastY == -1);
  const bool moved = known && (std::abs(pt.x - drag->lastX) > drag->toleranceX ||
                               std::abs(pt.y - drag->lastY) > drag->toleranceY);
  // Stored at every call, so the tolerance applies to the way since the last call, not since the
  // drag began: with a tolerance of 3, going from 10 to 13 is no move and from 10 to 14 is one.
  drag->lastX = pt.x;
  drag->lastY = pt.y;
  return moved ? 1 : 0;
}

// ---- blink timer -------------------------------------------------------------

void WUI_SetBlinkStep(WUI_BlinkStep step) {
  g_timer.step = step;
}

int WUI_SetTimer(WSYS_TimerSpec* timer) {
  // A running timer is not armed again; TimerFired and WUI_KillTimer clear the flag.
  if (timer == nullptr || g_timer.running) return 0;
  g_timer.phase = timer->phase;
  // A negative period would turn into a huge unsigned one, so it counts as 0.
  const UINT period = timer->period > 0 ? static_cast<UINT>(timer->period) : 0;
  // Without a window the system chooses the id, which must be kept for KillTimer.
  const uintptr_t id = SetTimer(nullptr, 0, period, TimerFired);
  if (id == 0) return 0;
  g_timer.id = id;
  g_timer.running = 1;
  return 1;
}

void WUI_KillTimer(int) {
  // Phase 2 also stops a firing already under way to TimerFired from making a step. The argument
  // is ignored, as there is one timer.
  g_timer.phase = 2;
  if (g_timer.id != 0) KillTimer(nullptr, g_timer.id);
  g_timer.id = 0;
  g_timer.running = 0;
}

int WUI_GetTimerPhase(void) {
  return g_timer.phase;
}

int WUI_IsTimerRunning(void) {
  return g_timer.running;
}
