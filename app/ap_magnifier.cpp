/*
 * Opens, moves and closes the magnifier of a drawing window in one of two kinds. Type 1, the
 * raster kind, renders the padded visible box once, enlarged, into a back buffer and copies from
 * it; the vector kind redraws the window around the point it is given. AP_OpenMagnifier settles
 * the factor, picks the kind by memory, and creates the native window; AP_MagnifierMouseEvent then
 * passes motions to the kind in force, and AP_CloseMagnifier takes everything down. Sizes, scale,
 * last point and pending-work flags live in the window record, while the kind and the open flag
 * are set without a window and so hold for the whole application.
 */
#include "app/ap_magnifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/ap_dialogs.h"
#include "app/ap_event.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_target.h"
#include "DID/draw/ob_draw.h"
#include "foundation/wsys.h"
#include "model/ob_window.h"

namespace {

// Returns 0 when there is no drawing context, which the memory checks take as "cannot tell". A
// context that reports no positive depth counts as 32 bits.
int DeviceDepth(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return 0;
  const int depth = data->DrawingContext->deviceDepth;
  return depth > 0 ? depth : 32;
}

}  // namespace

// Whole megabytes, rounded down: 1000 x 1000 pixels at 32 bits are 4,000,000 bytes, which gives 3.
// Negative sizes count by their absolute value.
long long AP_RasterMegabytes(long long width, long long height, int bitsPerPixel) {
  width = std::llabs(width);
  height = std::llabs(height);
  // Each factor stays below 2^31, so the product of the three fits.
  return width * bitsPerPixel * height / 8 / 1048576;
}

// Dividing the view width by the factor gives the width of world the magnifier would show. With a
// view 100 wide and a drawing 1000 wide the least allowed is 20; factor 10 would show 10, so it is
// lowered to 100 / 20 = 5. The -1 is replaced before the first lookup that can fail, so a caller
// may get 0 and still find the preference in its factor.
int AP_ClampMagnification(OB_Window* window, float* factor) {
  if (factor == nullptr) return 0;
  if (*factor == -1.0f) *factor = AP_GetMagnification();
  OB_WindowProperties* p = nullptr;
  float min[2], max[2];
  if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_WIDTH) != 0 || p == nullptr) return 0;
  const float width = p->viewWidth;
  OB_FreeWindowProperties(p, 0);
  if (!AP_GetDrawingExtent(window, min, max)) return 0;
  const float e = std::fabs(max[0] - min[0]);
  if (*factor > 0 && e > 0 && width / *factor < 0.02f * e) *factor = width / (0.02f * e);
  return 1;
}

// The return value says whether the check could be made, and `ok` holds the verdict. `ok` is
// cleared first, so a caller that ignores the return value, as AP_OpenMagnifier does, reads a
// failed check as "does not fit".
int AP_CheckRasterMemory(OB_Window* window, int width, int height, int* ok) {
  if (ok) *ok = 0;
  const int depth = DeviceDepth(window);
  if (ok == nullptr || depth == 0) return 0;
  *ok = AP_RasterMegabytes(width, height, depth) <= AP_GetMagnifierMaxMeg() ? 1 : 0;
  return 1;
}

// A visible box of 200 x 100 is padded by 2 on all four sides and becomes 204 x 104. The memory
// check and the raster rendering both use this box, so the size that is checked is the size that
// is drawn.
int AP_GetPaddedVisibleBox(OB_Window* window, float* min, float* max) {
  if (!AP_GetVisibleDrawingBox(window, min, max)) return 0;
  const float pad = 0.01f * std::max(max[0] - min[0], max[1] - min[1]);
  min[0] -= pad;
  min[1] -= pad;
  max[0] += pad;
  max[1] += pad;
  return 1;
}

// Measures the padded box by mapping two opposite corners to device pixels; the absolute values
// make the direction of the device axes irrelevant. A box of 800 x 600 pixels at factor 4 and 32
// bits is 3200 x 2400 pixels, about 29.3 megabytes, which passes a limit of 30 but not one of 29.
int AP_CheckMagnifierMemory(OB_Window* window, float factor, int* ok) {
  if (ok) *ok = 0;
  const int depth = DeviceDepth(window);
  float min[2], max[2];
  if (ok == nullptr || depth == 0 || !AP_GetPaddedVisibleBox(window, min, max)) return 0;
  float x0, y0, x1, y1;
  if (!AP_ViewWorldToDevice(window, min[0], min[1], &x0, &y0) ||
      !AP_ViewWorldToDevice(window, max[0], max[1], &x1, &y1))
    return 0;
  const double w = std::fabs(factor * (x1 - x0)), h = std::fabs(factor * (y1 - y0));
  // The megabytes are not rounded down: a picture a part of a megabyte
  // over the limit does not fit. A size beyond any number fits nowhere.
  const double megabytes = w * h * depth / 8.0 / 1048576.0;
  *ok = megabytes <= AP_GetMagnifierMaxMeg() ? 1 : 0;
  return 1;
}

// A value is stored only when its flag is set, and a size, limit or magnification out of range is
// skipped without notice: maxMeg 33 leaves the old limit and the answer is still 1. A null `s`
// skips just the four geometry values.
int AP_SetMagnifierSettings(const AP_MagnifierSettings* s, int maxMeg, float magnification,
                            int type, int flags) {
  if (s != nullptr) {
    if (flags & 4) AP_SetMagnifierX(s->x);
    if (flags & 8) AP_SetMagnifierY(s->y);
    if ((flags & 1) && s->width > 0) AP_SetMagnifierWidth(s->width);
    if ((flags & 2) && s->height > 0) AP_SetMagnifierHeight(s->height);
  }
  if ((flags & 0x10) && maxMeg >= 1 && maxMeg <= 32) AP_SetMagnifierMaxMeg(maxMeg);
  if ((flags & 0x20) && magnification > 0) AP_SetMagnification(magnification);
  if (flags & 0x40) AP_SetMagnifierType(type);
  return 1;
}

namespace {

// A null `native` stores 0, which AP_RestoreMagnifierView reads as "no window to destroy".
void SetMagnifierProperty(OB_Window* window, void* native) {
  OB_WindowProperties p{};
  p.magnifier = reinterpret_cast<intptr_t>(native);
  OB_PutWindowProperties(window, &p, OB_WP_MAGNIFIER);
}

// Gives 0 both when no magnifier window is recorded and when the property cannot be read.
intptr_t MagnifierProperty(OB_Window* window) {
  OB_WindowProperties* p = nullptr;
  if (OB_GetWindowProperties(window, &p, OB_WP_MAGNIFIER) != 0 || p == nullptr) return 0;
  const intptr_t m = p->magnifier;
  OB_FreeWindowProperties(p, 0);
  return m;
}

// Creates the magnifier window and keeps its pixel size; false when the
// window system made none.
bool CreateWindowOf(OB_Window* window, AP_WindowData* data, AP_MagnifierSettings* settings) {
  int width = 0, height = 0;
  void* native = WSYS_CreateMagnifierWindow(window, settings, &width, &height);
  if (native == nullptr) return false;
  // The size the window system actually made is kept, because AP_ShowRasterMagnifier copies that
  // many pixels and the fallback in AP_OpenMagnifier checks memory for it.
  data->MagnifierBufferWidth = width;
  data->MagnifierBufferHeight = height;
  // Recording the window at once lets AP_RestoreMagnifierView find and destroy it if a later
  // opening step fails.
  SetMagnifierProperty(window, native);
  return true;
}

// The magnifier's bits in WindowFlags. Clearing through this mask leaves the other bits of the
// word as they were.
constexpr int kFlagMask = AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REMAKE | AP_MAGNIFIER_REPAINTED;

}  // namespace

// Draws the padded visible box, enlarged by the factor, into the device's back buffer, from which
// AP_ShowRasterMagnifier later copies. It answers 1 without drawing for the vector kind, which
// keeps no such picture.
int AP_RenderMagnifierSource(OB_Window* window, float factor) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) return 0;
  if (AP_GetMagnifierType() != 1) return 1;
  AP_ShowBusyCursor(window);
  DID_Context* ctx = data->DrawingContext;
  float min[2], max[2];
  int ok = 0;
  if (AP_GetPaddedVisibleBox(window, min, max)) {
    const UT_Point p{min[0], min[1]}, q{max[0], max[1]};
    WSYS_BeginDraw(window, 0);
    // The surface of an earlier picture is given up before a new back buffer is begun.
    DID_ReleaseDrawingSurface(ctx);
    // When no back buffer can be begun, `ok` stays 0, but the code below still returns to the
    // window target, ends the drawing and restores the cursor.
    if (DID_BeginBackBuffer(ctx, &p, &q, factor) == 1) {
      OB_DrawObject(ctx, window, 2, 0, 1, nullptr, 0);
      ok = 1;
    }
    // The picture stays as the device's back buffer; the window is the
    // target again.
    DID_UseWindowTarget(ctx);
    WSYS_EndDraw(window, 0);
  }
  AP_RestoreCursor(window);
  return ok;
}

// A failure after the window was created leaves that window in place; AP_OpenMagnifier removes it
// through AP_RestoreMagnifierView. The pending flags are cleared only once the picture exists.
int AP_OpenRasterMagnifier(OB_Window* window, AP_MagnifierSettings* settings, float* factor) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || factor == nullptr) return 0;
  if (!CreateWindowOf(window, data, settings)) return 0;
  data->WindowFlags |= AP_MAGNIFIER_REMAKE;
  if (!AP_RenderMagnifierSource(window, *factor)) return 0;
  data->WindowFlags &= ~kFlagMask;
  return 1;
}

int AP_OpenVectorMagnifier(OB_Window* window, AP_MagnifierSettings* settings, float) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  if (!CreateWindowOf(window, data, settings)) return 0;
  if (!WSYS_CreateMagnifierBitmap(window)) return 0;
  // Marking the window as repainted makes the first AP_MoveVectorMagnifier draw, even when the
  // pointer lies within a pixel of a point left from an earlier use.
  data->WindowFlags = (data->WindowFlags & ~kFlagMask) | AP_MAGNIFIER_REPAINTED;
  return 1;
}

int AP_ShowRasterMagnifier(OB_Window* window, const UT_Point* at) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || at == nullptr || data->DrawingContext == nullptr) return 0;
  // A stale picture is rendered again at the scale that AP_OpenMagnifier stored. The flags are
  // cleared only after success, so a failed rendering is tried again at the next motion.
  if (data->WindowFlags & (AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REPAINTED)) {
    if (!AP_RenderMagnifierSource(window, data->MagnifierBufferScale)) return 0;
    data->WindowFlags &= ~kFlagMask;
  }
  data->MagnifierPoint = *at;
  return DID_BlitOffscreenAt(data->DrawingContext, data->MagnifierContext, at,
                             data->MagnifierBufferWidth, data->MagnifierBufferHeight) == 1
             ? 1
             : 0;
}

// Pending work skips the distance test, since the picture on show is then out of date wherever the
// pointer is. Without pending work, a move too small to see returns 1 and draws nothing.
int AP_MoveVectorMagnifier(OB_Window* window, const UT_Point* at) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || at == nullptr) return 0;
  // Pending work first: a bitmap to make again, or a stale picture.
  if (data->WindowFlags & AP_MAGNIFIER_REMAKE) {
    data->WindowFlags &= ~AP_MAGNIFIER_REMAKE;
    if (!WSYS_CreateMagnifierBitmap(window)) return 0;
    data->WindowFlags &= ~(AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REPAINTED);
  } else if (data->WindowFlags & (AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REPAINTED)) {
    data->WindowFlags &= ~(AP_MAGNIFIER_RETAKE | AP_MAGNIFIER_REPAINTED);
  } else {
    // A move below one device pixel on both axes leaves the picture.
    float dx = std::fabs(at->x - data->MagnifierPoint.x);
    float dy = std::fabs(at->y - data->MagnifierPoint.y);
    OB_WindowProperties* p = nullptr;
    float width = 0;
    int pw = 0, ph = 0;
    if (OB_GetWindowProperties(window, &p, OB_WP_VIEW_WIDTH) == 0 && p) {
      width = p->viewWidth;
      OB_FreeWindowProperties(p, 0);
    }
    AP_GetWindowPixelSize(window, &pw, &ph);
    // World distances become pixels by the window's pixels per world unit: with 200 units across
    // 1000 pixels, a move of 0.1 is half a pixel and is ignored. MagnifierPoint is not updated in
    // that case, so slow small moves add up until they reach a pixel. If either width is unknown
    // the picture is drawn anyway.
    if (width > 0 && pw > 0) {
      dx *= pw / width;
      dy *= pw / width;
      if (dx < 1 && dy < 1) return 1;
    }
  }
  // The whole magnified box is drawn again at the new place, so every
  // pixel shown belongs to the new point.
  data->MagnifierPoint = *at;
  const int drawn = WSYS_DrawMagnifier(window, at, 0);
  if (drawn && data->MagnifierWords[0] == 1)
    WSYS_CaptureMagnifierSource(window, static_cast<int>(at->x), static_cast<int>(at->y));
  return drawn ? 1 : 0;
}

// Turns the device point into a world point and hands it to the kind in force. The answer for a
// motion is that of the drawing, so 0 can also mean that the picture failed.
int AP_MagnifierMouseEvent(OB_Window* window, const UT_IPoint* device, int event) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || device == nullptr || !AP_IsMagnifierOpen()) return 0;
  // A press ends the magnifier prompt's point input, which its caller
  // does; the magnifier is closed when the prompt has ended.
  if (event == 4) return 1;
  if (event != 3) return 0;
  float x = 0, y = 0;
  if (!AP_ViewDeviceToWorld(window, static_cast<float>(device->x), static_cast<float>(device->y),
                            &x, &y))
    return 0;
  const UT_Point at{x, y};
  return AP_GetMagnifierType() == 1 ? AP_ShowRasterMagnifier(window, &at)
                                    : AP_MoveVectorMagnifier(window, &at);
}

int AP_BeginMagnifier(OB_Window* window, float factor) {
  return WSYS_BeginMagnifier(window, factor);
}

// Changes the kind for the whole application; AP_CloseMagnifier sets it back from MagnifierWord.
// The remake flag has the next AP_MoveVectorMagnifier create the bitmap, unless
// AP_OpenVectorMagnifier does so first and clears the flag.
int AP_UseVectorMagnifier(AP_WindowData* data) {
  if (data == nullptr) return 0;
  if (data->DrawingContext) DID_ReleaseDrawingSurface(data->DrawingContext);
  AP_SetMagnifierType(0);
  data->WindowFlags = (data->WindowFlags & ~kFlagMask) | AP_MAGNIFIER_REMAKE;
  return 1;
}

// Serves both closing and the failure paths of opening, so it must cope with a half-built
// magnifier. Clearing the property after the window is destroyed keeps a second call from
// destroying it again.
int AP_RestoreMagnifierView(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr) return 0;
  if (data->DrawingContext) DID_ReleaseDrawingSurface(data->DrawingContext);
  WSYS_FreeMagnifierBitmap(data);
  if (MagnifierProperty(window) != 0) {
    AP_ResetWindowMagnifier(window);
    WSYS_DestroyMagnifierWindow(window);
    SetMagnifierProperty(window, nullptr);
  }
  return 1;
}

// `active` tells whether this window holds the magnifier, while AP_IsMagnifierOpen tells whether
// the application has one open. The view is restored for either the open flag or `force`; the
// window's own state is reset for `active` or `force`.
int AP_CloseMagnifier(OB_Window* window, WSYS_MagnifierSpec* placement, int force) {
  AP_WindowData* data = AP_GetWindowData(window);
  const bool active = data != nullptr && data->MagnifierOpen == 1;
  if (force || active) EVT_SetInterruptible(0);
  if (force || AP_IsMagnifierOpen() == 1) {
    AP_RestoreMagnifierView(window);
    AP_SetMagnifierOpen(0);
  }
  // The placement record belongs to the window while the magnifier is open.
  if (data != nullptr && placement == data->MagnifierSpec) placement = nullptr;
  // The caller gives up `placement`, which is freed here unless it is the record the window holds.
  // That one was set to null above and is freed with the window's state below, so it is not freed
  // twice.
  std::free(placement);
  if (data != nullptr && (force || active)) {
    data->MagnifierOpen = 0;
    AP_UpdateMenus(nullptr);
    AP_RestoreCursor(window);
    std::free(data->MagnifierSpec);
    data->MagnifierSpec = nullptr;
    data->MagnifierWords[1] = 0;
    AP_SetMagnifierType(data->MagnifierWord);
  }
  return 1;
}

// Tries the kind in force first and falls back from raster to vector, before creation when the
// memory check refuses the picture and afterwards when creation fails. It answers 0 when neither
// kind could be opened.
int AP_OpenMagnifier(OB_Window* window, AP_MagnifierSettings* geometry) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || geometry == nullptr) return 0;
  // The kind in force now is given back on closing.
  data->MagnifierWord = AP_GetMagnifierType();
  float factor = -1.0f;
  AP_ClampMagnification(window, &factor);
  // The negated test also catches a factor that is not a number.
  if (!(factor > 0)) factor = AP_GetMagnification();
  data->MagnifierBufferScale = factor;
  int ok = 0;
  // The kind is switched only when the check could be made and said no; when it could not be made,
  // the raster kind is still tried.
  if (AP_GetMagnifierType() == 1 && AP_CheckMagnifierMemory(window, factor, &ok) && !ok)
    AP_UseVectorMagnifier(data);
  const int width = geometry->width > 0 ? geometry->width : AP_GetMagnifierWidth();
  const int height = geometry->height > 0 ? geometry->height : AP_GetMagnifierHeight();
  // The vector kind needs a bitmap of just the magnifier's own size: 300 x 200 pixels at 32 bits
  // are 240,000 bytes, which count as 0 megabytes.
  if (AP_GetMagnifierType() != 1) {
    ok = 0;
    AP_CheckRasterMemory(window, width, height, &ok);
    if (!ok) {
      AP_ShowMessage(window, "maxmeg limit exceeded", "Magnify", 2);
      return 0;
    }
  }
  AP_ShowBusyCursor(window);
  int opened = 0;
  if (AP_GetMagnifierType() == 1) {
    opened = AP_OpenRasterMagnifier(window, geometry, &factor);
    if (!opened) {
      // A raster that cannot be made is retried as vector when a bitmap of
      // the magnifier's size still fits.
      ok = 0;
      const int bw = data->MagnifierBufferWidth > 0 ? data->MagnifierBufferWidth : width;
      const int bh = data->MagnifierBufferHeight > 0 ? data->MagnifierBufferHeight : height;
      AP_CheckRasterMemory(window, bw, bh, &ok);
      // The half-made raster magnifier goes first, because AP_OpenVectorMagnifier creates a native
      // window of its own.
      AP_RestoreMagnifierView(window);
      if (ok) {
        AP_UseVectorMagnifier(data);
        opened = AP_OpenVectorMagnifier(window, geometry, factor);
      }
    }
  } else {
    opened = AP_OpenVectorMagnifier(window, geometry, factor);
    if (!opened) {
      AP_RestoreCursor(window);
      AP_RestoreMagnifierView(window);
      AP_ShowMessage(window, "Magnifier creation failed", "Magnify", 2);
      return 0;
    }
  }
  AP_RestoreCursor(window);
  if (!opened) {
    AP_RestoreMagnifierView(window);
    return 0;
  }
  // From here on AP_MagnifierMouseEvent accepts pointer events.
  AP_SetMagnifierOpen(1);
  data->MagnifierWords[1] = AP_MAGNIFIER_INTERVAL;
  return 1;
}
