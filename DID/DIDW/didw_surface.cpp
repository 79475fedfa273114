// Surfaces of the Windows device: off-screen buffers, the back buffer and
// the cached whole-window buffer, animation frames, erasing, the origin and
// the clip regions.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "DID/DIDW/didw_internal.h"
#include "DID/DIDW/didw_palette.h"
#include "DID/draw/did_clip.h"
#include "DID/draw/did_target.h"
#include "foundation/ut_error.h"
#include "platform/win32/win_window.h"

namespace {

// Process-wide: whether the cached buffer is cleared when it becomes the
// target.
int g_clearOffscreen = 0;

// A memory DC compatible with `reference`, with the shared palette, the
// reference's map mode and a bitmap of width x height selected; the bitmap
// and the DC's previous bitmap go to the holder. Null when the bitmap cannot
// be made.
DIDW_BitmapHolder* NewHolder(HDC reference, HDC bitmapReference, int width, int height) {
  HDC dc = CreateCompatibleDC(reference);
  if (dc == nullptr) return nullptr;
  DIDW_SelectPalette(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(bitmapReference, width, height);
  if (bitmap == nullptr) {
    DeleteDC(dc);
    return nullptr;
  }
  auto* holder = static_cast<DIDW_BitmapHolder*>(
      DID_Alloc(sizeof(DIDW_BitmapHolder), "DIDW_CreateOffscreen", __LINE__));
  if (holder == nullptr) {
    DeleteDC(dc);
    DeleteObject(DIDW_Obj(bitmap));
    return nullptr;
  }
  holder->dc = dc;
  holder->bitmap = bitmap;
  holder->previous = SelectObject(dc, DIDW_Obj(bitmap));
  SetMapMode(dc, GetMapMode(reference));
  return holder;
}

void FreeHolder(DIDW_BitmapHolder* holder) {
  if (holder == nullptr) return;
  DIDW_StripDC(holder->dc);
  SelectObject(holder->dc, holder->previous);
  DeleteDC(holder->dc);
  DeleteObject(DIDW_Obj(holder->bitmap));
  DID_Free(holder, "DIDW_DestroyOffscreen", __LINE__);
}

// Fills (-1, -1)-(width + 1, height + 1) with a colour under the null pen;
// the brush stays selected.
void FillWhole(HDC dc, COLORREF colour, int width, int height) {
  DIDW_Replace(dc, GetStockObject(NULL_PEN));
  DIDW_Replace(dc, DIDW_Obj(CreateSolidBrush(colour)));
  Rectangle(dc, -1, -1, width + 1, height + 1);
}

// Fills a rectangle with a temporary solid brush, leaving the DC as it was.
void FillWith(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(DIDW_Obj(brush));
}

HDC ReferenceDC(const DIDW_Device* d) {
  if (d->windowDC != nullptr) return d->windowDC;
  return d->drawDC != nullptr ? d->drawDC : d->printDC;
}

bool HasHolder(DID_Buffer buffer) {
  auto* b = static_cast<DIDW_Offscreen*>(buffer);
  return b != nullptr && b->holder != nullptr;
}

DIDW_Offscreen* Buf(DID_Buffer buffer) {
  return static_cast<DIDW_Offscreen*>(buffer);
}

// A device clip rectangle in pixels: rounded on the secondary DC, else
// outward (left and top truncated, right and bottom the ceiling plus one);
// never empty.
RECT ClipPixels(const DIDW_Device* d, double x1, double y1, double x2, double y2) {
  if (y1 > y2) std::swap(y1, y2);
  RECT r;
  if (d->drawDC != nullptr && d->drawDC == d->secondaryDC) {
    r = {DID_TruncateToDevice(x1 + 0.5), DID_TruncateToDevice(y1 + 0.5),
         DID_TruncateToDevice(x2 + 0.5), DID_TruncateToDevice(y2 + 0.5)};
  } else {
    r = {DID_TruncateToDevice(x1), DID_TruncateToDevice(y1),
         DID_TruncateToDevice(std::ceil(x2)) + 1, DID_TruncateToDevice(std::ceil(y2)) + 1};
  }
  r.right = std::max(r.right, r.left + 1);
  r.bottom = std::max(r.bottom, r.top + 1);
  return r;
}

}  // namespace

// ---- Off-screen buffers -------------------------------------------------------

int DIDW_CreateOffscreen(DID_Context* ctx, double x1, double y1, double x2, double y2, int kind,
                         DID_Buffer* out) {
  if (out != nullptr) *out = nullptr;
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || out == nullptr) return 0;
  const int ix1 = DID_TruncateToDevice(x1 + 0.99), iy1 = DID_TruncateToDevice(y1 + 0.99);
  const int ix2 = DID_TruncateToDevice(x2 + 0.99), iy2 = DID_TruncateToDevice(y2 + 0.99);
  const int width = ix2 > ix1 ? ix2 - ix1 : ix1 - ix2;
  const int height = iy1 > iy2 ? iy1 - iy2 : iy2 - iy1;
  HDC reference = ReferenceDC(device);
  DIDW_BitmapHolder* holder = NewHolder(reference, reference, width, height);
  if (holder == nullptr) return 0;
  auto* buffer = static_cast<DIDW_Offscreen*>(
      DID_Alloc(sizeof(DIDW_Offscreen), "DIDW_CreateOffscreen", __LINE__));
  if (buffer == nullptr) {
    FreeHolder(holder);
    return 0;
  }
  HDC dc = holder->dc;
  SetBkColor(dc, device->background);
  FillWhole(dc, device->background, width, height);
  if (kind == 2 || kind == 3 || kind == 4) {
    device->drawDC = dc;
    DIDW_RealizePalette(ctx);
    const COLORREF colour =
        kind == 2 ? RGB(0, 0, 0) : (kind == 3 ? device->background : RGB(255, 255, 255));
    FillWith(dc, -1, -1, width + 1, height + 1, colour);
  }
  buffer->dc = dc;
  buffer->left = ix1;
  buffer->top = iy2;
  buffer->width = width;
  buffer->height = height;
  buffer->holder = holder;
  device->lastOffscreen = holder->bitmap;
  *out = buffer;
  return 1;
}

void DIDW_DestroyOffscreen(DID_Context* ctx, DID_Buffer handle) {
  DIDW_Offscreen* buffer = Buf(handle);
  if (buffer == nullptr) return;
  auto* device = ctx != nullptr ? static_cast<DIDW_Device*>(ctx->deviceState) : nullptr;
  // Primitives never draw into a DC that is gone.
  if (device != nullptr && buffer->holder != nullptr && device->drawDC == buffer->holder->dc) {
    device->drawDC = device->windowDC;
  }
  if (device != nullptr && buffer->holder != nullptr &&
      device->lastOffscreen == buffer->holder->bitmap) {
    device->lastOffscreen = nullptr;
  }
  FreeHolder(buffer->holder);
  DID_Free(buffer, "DIDW_DestroyOffscreen", __LINE__);
}

int DIDW_CloneOffscreen(DID_Context* ctx, DID_Buffer base, DID_Buffer sprite, DID_Buffer mask,
                        int width, int height, IMG_Image** out) {
  if (out != nullptr) *out = nullptr;
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  DIDW_BitmapHolder* holder = NewHolder(device->windowDC, device->drawDC, width, height);
  if (holder == nullptr) return 0;
  HDC dc = holder->dc;
  FillWhole(dc, device->background, width, height);
  if (HasHolder(base)) {
    BitBlt(dc, 0, 0, static_cast<int>(Buf(base)->width), static_cast<int>(Buf(base)->height),
           Buf(base)->holder->dc, 0, 0, SRCCOPY);
  }
  if (HasHolder(mask)) {
    BitBlt(dc, 0, 0, static_cast<int>(Buf(mask)->width), static_cast<int>(Buf(mask)->height),
           Buf(mask)->holder->dc, 0, 0, SRCAND);
  } else if (HasHolder(sprite)) {
    BitBlt(dc, 0, 0, static_cast<int>(Buf(sprite)->width), static_cast<int>(Buf(sprite)->height),
           Buf(sprite)->holder->dc, 0, 0, SRCCOPY);
  }
  int result = 1;
  if (out != nullptr) result = DIDW_CaptureDCToImage(ctx, width, height, dc, 0, out);
  FreeHolder(holder);
  return result;
}

// ---- Back buffer and cached buffer ---------------------------------------------

int DIDW_CreateBackBuffer(DID_Context* ctx, const UT_Point*, const UT_Point*, double, double width,
                          double height) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  const int w = DID_TruncateToDevice(width), h = DID_TruncateToDevice(height);
  if (device->secondaryDC == nullptr) {
    device->secondaryDC = GetDC(device->secondaryWindow);
    device->secondaryFetched = device->secondaryDC != nullptr;
  }
  HDC dc = CreateCompatibleDC(device->secondaryDC);
  HBITMAP bitmap = dc != nullptr ? CreateCompatibleBitmap(device->secondaryDC, w, h) : nullptr;
  if (bitmap == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    device->backWidth = device->backHeight = 0;
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  SelectObject(dc, DIDW_Obj(bitmap));
  device->backDC = device->drawDC = dc;
  device->backBitmap = bitmap;
  DIDW_RealizePalette(ctx);
  SetBkColor(dc, device->background);
  FillWhole(dc, device->background, w, h);
  device->backWidth = ctx->deviceWidth = w;
  device->backHeight = ctx->deviceHeight = h;
  return 1;
}

int DIDW_ReleaseDCs(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  DIDW_StripDC(device->secondaryDC);
  if (device->backDC != device->secondaryDC) DIDW_StripDC(device->backDC);
  if (device->secondaryDC != nullptr) ReleaseDC(device->secondaryWindow, device->secondaryDC);
  if (device->backDC != nullptr && device->backDC != device->secondaryDC) DeleteDC(device->backDC);
  if (device->backBitmap != nullptr) DeleteObject(DIDW_Obj(device->backBitmap));
  device->secondaryDC = device->backDC = nullptr;
  device->secondaryFetched = 0;
  device->backBitmap = nullptr;
  device->backWidth = device->backHeight = 0;
  device->drawDC = device->windowDC;
  return 1;
}

int DIDW_SaveWindowToOffscreen(DID_Context* ctx, int flag) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  const double width = ctx->realDeviceWidth, height = ctx->realDeviceHeight;
  if (device->cached == nullptr && device->spare != nullptr) {
    // The buffer released last (a drag scroll releases it on its first
    // move) serves again when the device kept its size, filled as a new
    // one would be: a drag then neither frees nor maps a device's worth
    // of pixels.
    DIDW_Offscreen* spare = device->spare;
    device->spare = nullptr;
    // The size a new buffer would get (see DID_CreateOffscreen).
    const int w = DID_TruncateToDevice(DID_TruncateToDevice(width) + 0.99);
    const int h = DID_TruncateToDevice(DID_TruncateToDevice(height) + 0.99);
    if (spare->width == w && spare->height == h && spare->left == 0 && spare->top == 0) {
      SetBkColor(spare->dc, device->background);
      FillWhole(spare->dc, device->background, w, h);
      device->lastOffscreen = spare->holder->bitmap;
      device->cached = spare;
    } else {
      DIDW_DestroyOffscreen(ctx, spare);
    }
  }
  if (device->cached == nullptr) {
    DID_Buffer made = nullptr;
    if (!DID_CreateOffscreen(ctx, nullptr, nullptr, &width, &height, DID_TARGET_DEVICE_SIZED,
                             &made)) {
      return 0;
    }
    device->cached = Buf(made);
  }
  const int w = DID_TruncateToDevice(width), h = DID_TruncateToDevice(height);
  if (flag == 1) {
    BitBlt(device->cached->dc, 0, 0, w, h, device->drawDC, 0, 0, SRCCOPY);
    return 1;
  }
  int selected = DID_SelectTarget(ctx, device->cached, DID_TARGET_DEVICE_SIZED);
  if (selected == 1) {
    UT_Point a{0.0f, static_cast<float>(h - 1)}, b{static_cast<float>(w - 1), 0.0f};
    UT_Point worldA = a, worldB = b;
    DID_DeviceToWorldPoint(ctx, &worldA);
    DID_DeviceToWorldPoint(ctx, &worldB);
    DID_SetClipRect(ctx, worldA.x, worldA.y, worldB.x, worldB.y);
    if (g_clearOffscreen == 1) DIDW_FillRect(ctx, &a, &b);
  }
  return selected;
}

int DIDW_BlitBackBuffer(DID_Context* ctx, int x, int y) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->cached == nullptr || device->drawDC == nullptr ||
      device->cached->dc == nullptr) {
    return 0;
  }
  if (x == 0 && y == 0) {
    return BitBlt(device->drawDC, device->clipLeft, device->clipTop,
                  device->clipRight - device->clipLeft + 1,
                  device->clipBottom - device->clipTop + 1, device->cached->dc, device->clipLeft,
                  device->clipTop, SRCCOPY)
               ? 1
               : 0;
  }
  return BitBlt(device->drawDC, x, y, DID_TruncateToDevice(ctx->realDeviceWidth),
                DID_TruncateToDevice(ctx->realDeviceHeight), device->cached->dc, 0, 0, SRCCOPY)
             ? 1
             : 0;
}

int DIDW_ScrollPicture(DID_Context* ctx, int dx, int dy) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->window == nullptr) return 0;
  // The whole window's picture moves, whatever the drawing DC's clip and
  // origin; the window moves its back buffer's origin rather than its
  // pixels where it can.
  return WinScrollWindowPicture(device->window, dx, dy) ? 1 : 0;
}

int DIDW_ReleaseCachedOffscreen(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (device->cached != nullptr) {
    if (device->spare != nullptr) DIDW_DestroyOffscreen(ctx, device->spare);
    device->spare = device->cached;
    device->cached = nullptr;
  }
  return 1;
}

void DIDW_FreeCachedOffscreens(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return;
  DIDW_ReleaseCachedOffscreen(ctx);
  if (device->spare != nullptr) DIDW_DestroyOffscreen(ctx, device->spare);
  device->spare = nullptr;
}

int DIDW_SetClearOffscreenFlag(DID_Context*, int flag) {
  g_clearOffscreen = flag;
  return 1;
}

int DIDW_BlitOffscreenAt(DID_Context* ctx, DID_Context* destination, const UT_Point* world,
                         double width, double height) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || world == nullptr) return 0;
  DIDW_Device* target = DIDW_GetDevice(destination);
  if (target == nullptr) return 0;
  const int w = DID_TruncateToDevice(width), h = DID_TruncateToDevice(height);
  if (w == 0 || h == 0) {
    UT_LastError = DID_ERR_DEGENERATE;
    return 0;
  }
  if (device->backDC == nullptr) {
    UT_LastError = DID_ERR_NO_TARGET;
    return 0;
  }
  // The copy goes straight to the destination's DC. It is the other
  // device's: kept here it would be released with this device's DCs while
  // the other still draws into it.
  HDC out = target->drawDC;
  double px, py;
  DID_ApplyTransform(&ctx->bitmapBase, world->x, world->y, &px, &py);
  const int sx = DID_RoundToDevice(px) - w / 2, sy = DID_RoundToDevice(py) - h / 2;
  const COLORREF background = GetBkColor(out);
  if (sx + w < 0 || sx > device->backWidth || sy + h < 0 || sy > device->backHeight) {
    FillWith(out, 0, 0, w + 1, h + 1, background);
    return 1;
  }
  int dx = 0, dy = 0, cx = sx, cy = sy, cw = w, ch = h;
  if (cx < 0) {
    dx = -cx;
    cw += cx;
    cx = 0;
  }
  if (cy < 0) {
    dy = -cy;
    ch += cy;
    cy = 0;
  }
  cw = std::min(cw, device->backWidth - cx);
  ch = std::min(ch, device->backHeight - cy);
  if (dx != 0 || dy != 0 || cw != w || ch != h) FillWith(out, 0, 0, w + 1, h + 1, background);
  BitBlt(out, dx, dy, cw, ch, device->backDC, cx, cy, SRCCOPY);
  return 1;
}

// ---- Animation frames -----------------------------------------------------------

int DIDW_ComposeFrame(DID_Context* ctx, DID_Buffer background, DID_Buffer sprite,
                      DID_Buffer spriteMask, DID_Buffer overlay, DID_Buffer overlayMask, int,
                      int dx, int dy) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  const int w = ctx->deviceWidth, h = ctx->deviceHeight;
  DIDW_BitmapHolder* frame = NewHolder(device->drawDC, device->drawDC, w, h);
  if (frame == nullptr) return 0;
  HDC dc = frame->dc;
  FillWhole(dc, device->background, w, h);
  auto blit = [dc](DID_Buffer from, int x, int y, DWORD rop, HDC source) {
    BitBlt(dc, x, y, static_cast<int>(Buf(from)->width), static_cast<int>(Buf(from)->height),
           source, 0, 0, rop);
  };
  if (HasHolder(background)) {
    blit(background, static_cast<int>(Buf(background)->left),
         static_cast<int>(Buf(background)->top), SRCCOPY, Buf(background)->holder->dc);
  }
  if (HasHolder(sprite)) {
    const int x = static_cast<int>(Buf(sprite)->left) + dx;
    const int y = static_cast<int>(Buf(sprite)->top) + dy;
    if (HasHolder(spriteMask)) {
      blit(spriteMask, x, y, SRCAND, Buf(spriteMask)->holder->dc);
      blit(sprite, x, y, SRCPAINT, Buf(sprite)->holder->dc);
    } else {
      blit(sprite, x, y, SRCCOPY, Buf(sprite)->holder->dc);
    }
  }
  if (overlayMask != nullptr && HasHolder(overlay)) {
    const int x = static_cast<int>(Buf(overlay)->left);
    const int y = static_cast<int>(Buf(overlay)->top);
    // A mask without a bitmap masks nothing; no other buffer stands in.
    if (HasHolder(overlayMask)) blit(overlayMask, x, y, SRCAND, Buf(overlayMask)->holder->dc);
    blit(overlay, x, y, SRCPAINT, Buf(overlay)->holder->dc);
  }
  BitBlt(device->drawDC, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  FreeHolder(frame);
  return 1;
}

int DIDW_CreateMemoryDC(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (device->animationDC != nullptr) DIDW_ReleaseGdiObjects(ctx);
  device->animationDC = CreateCompatibleDC(device->windowDC);
  return 0;
}

int DIDW_ReleaseGdiObjects(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (device->animationDC != nullptr) {
    DIDW_StripDC(device->animationDC);
    DeleteDC(device->animationDC);
    device->animationDC = nullptr;
  }
  return 1;
}

// ---- Erasing ----------------------------------------------------------------------

int DIDW_EraseBackground(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  if (device->window == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  SendMessageA(device->window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(device->drawDC), 0);
  return 1;
}

int DIDW_ClearToColor(DID_Context* ctx, int r, int g, int b) {
  if (!DIDW_SetBackgroundColor(ctx, r, g, b)) return 0;
  auto* device = static_cast<DIDW_Device*>(ctx->deviceState);
  RECT client{};
  if (device->window != nullptr && device->drawDC != nullptr &&
      GetClientRect(device->window, &client)) {
    HDC dc = device->drawDC;
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH brush = CreateSolidBrush(device->background);
    HGDIOBJ oldBrush = SelectObject(dc, DIDW_Obj(brush));
    Rectangle(dc, -1, -1, client.right + 1, client.bottom + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, pen);
    DeleteObject(DIDW_Obj(brush));
  }
  return 1;
}

int DIDW_SetBackgroundColor(DID_Context* ctx, int r, int g, int b) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return 0;
  device->background = DIDW_MakeColor(device, r, g, b);
  if (device->drawDC != nullptr) SetBkColor(device->drawDC, device->background);
  return 1;
}

int DIDW_FillRect(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr || corner1 == nullptr || corner2 == nullptr) {
    return 0;
  }
  HDC dc = device->drawDC;
  const int left = DID_TruncateToDevice(corner1->x), top = DID_TruncateToDevice(corner2->y);
  const int right = DID_TruncateToDevice(corner2->x + 0.99);
  const int bottom = DID_TruncateToDevice(corner1->y + 0.99);
  // Copied, a box of at least two pixels each way outlined in its own fill
  // colour is that box filled: no pen is made or selected for it (the
  // strips of a scroll are erased on every move).
  const int l = std::min(left, right), r = std::max(left, right);
  const int t = std::min(top, bottom), b = std::max(top, bottom);
  if (GetROP2(dc) == R2_COPYPEN && r - l >= 2 && b - t >= 2) {
    const RECT box{l, t, r, b};
    // The background brush is kept for the next erase while the background
    // stays the same colour.
    if (device->eraseBrush == nullptr || device->eraseColour != device->background) {
      if (device->eraseBrush != nullptr) DeleteObject(DIDW_Obj(device->eraseBrush));
      device->eraseBrush = CreateSolidBrush(device->background);
      device->eraseColour = device->background;
    }
    FillRect(dc, &box, device->eraseBrush);
    return 1;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, device->background);
  HBRUSH brush = CreateSolidBrush(device->background);
  HGDIOBJ oldPen = SelectObject(dc, DIDW_Obj(pen));
  HGDIOBJ oldBrush = SelectObject(dc, DIDW_Obj(brush));
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(DIDW_Obj(pen));
  DeleteObject(DIDW_Obj(brush));
  return 1;
}

// ---- Origin and clipping ----------------------------------------------------------

int DIDW_SetOrigin(DID_Context* ctx, int x, int y) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  device->originX = x;
  device->originY = y;
  POINT current{0, 0};
  if (device->drawDC != nullptr && GetViewportOrgEx(device->drawDC, &current)) {
    OffsetViewportOrgEx(device->drawDC, x - current.x, y - current.y, nullptr);
  }
  return 1;
}

namespace {

// Whether the drawing DC still holds the clip this device selected into it
// last: nothing else changed the DC's clip since.
bool ClipHeld(const DIDW_Device* device) {
  return device->clipDC == device->drawDC && device->clipSerial != 0 &&
         GdiClipSerial(device->drawDC) == device->clipSerial;
}

// A request of `count` (1 to 10) rectangles the same as the one that made
// the clip the DC still holds: the clip box is set as it gave it, and
// nothing else is to do. `rect(i)` is the request's i-th rectangle
// {x1, y1, x2, y2}.
template <typename Rect>
bool AskedAgain(DIDW_Device* device, int count, Rect rect) {
  const auto& asked = device->clipAsked;
  const bool rounded = device->drawDC != nullptr && device->drawDC == device->secondaryDC;
  if (asked.count != count || asked.originX != device->originX ||
      asked.originY != device->originY || asked.rounded != rounded)
    return false;
  for (int i = 0; i < count; ++i) {
    const std::array<double, 4> r = rect(i);
    const double* c = asked.coords + 4 * i;
    if (!(r[0] == c[0] && r[1] == c[1] && r[2] == c[2] && r[3] == c[3])) return false;
  }
  if (!ClipHeld(device)) return false;
  device->clipLeft = asked.left;
  device->clipTop = asked.top;
  device->clipRight = asked.right;
  device->clipBottom = asked.bottom;
  return true;
}

// Clips the drawing DC to the union of `count` device rectangles {x1, y1,
// x2, y2}, shifted by the origin; the first one becomes the clip box. The
// rectangles are united: overlapping ones add up instead of cancelling each
// other as a polygon set under the alternate fill mode would.
int ClipTo(DIDW_Device* device, const double* coords, int count) {
  count = std::clamp(count, 0, static_cast<int>(DID_MAX_CLIP_RECTS));
  auto& asked = device->clipAsked;
  const bool rounded = device->drawDC != nullptr && device->drawDC == device->secondaryDC;
  const auto rect = [coords](int i) {
    const double* c = coords + 4 * i;
    return std::array<double, 4>{c[0], c[1], c[2], c[3]};
  };
  if (count > 0 && AskedAgain(device, count, rect)) return 1;
  const bool held = ClipHeld(device);
  RECT rects[DID_MAX_CLIP_RECTS];
  for (int i = 0; i < count; ++i) {
    const double* c = coords + 4 * i;
    const RECT r = ClipPixels(device, c[0], c[1], c[2], c[3]);
    rects[i] = {r.left + device->originX, r.top + device->originY, r.right + device->originX,
                r.bottom + device->originY};
    if (i == 0) {
      device->clipLeft = r.left;
      device->clipTop = r.top;
      device->clipRight = r.right;
      device->clipBottom = r.bottom;
    }
  }
  // The same clip as the one this device selected last, into a DC whose
  // clip nothing changed since: the DC has it already. The DC clips to its
  // surface as well, so rectangles that agree on the surface are the same
  // clip: sheets placed at different offsets map the window's clip to edges
  // that differ by rounding past the window's last pixel.
  auto same = [&] {
    if (!held || device->clipCount != count) return false;
    // Only the surface's size: its pixels are not asked for, so a surface
    // still of one colour is not painted for this.
    int width = 0, height = 0;
    const bool bounded = GdiGetSurfaceSize(device->drawDC, &width, &height) != FALSE;
    const auto onSurface = [&](RECT r) {
      if (!bounded) return r;
      r = {std::clamp<LONG>(r.left, 0, width), std::clamp<LONG>(r.top, 0, height),
           std::clamp<LONG>(r.right, 0, width), std::clamp<LONG>(r.bottom, 0, height)};
      return r.left < r.right && r.top < r.bottom ? r : RECT{0, 0, 0, 0};
    };
    for (int i = 0; i < count; ++i) {
      const RECT a = onSurface(rects[i]);
      const RECT b = onSurface(device->clipRects[i]);
      if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
        return false;
    }
    return true;
  };
  if (same()) return 1;
  if (device->clipRegion == nullptr) device->clipRegion = CreateRectRgn(0, 0, 0, 0);
  if (device->clipPart == nullptr) device->clipPart = CreateRectRgn(0, 0, 0, 0);
  HRGN all = device->clipRegion, part = device->clipPart;
  if (all == nullptr || part == nullptr) return 0;
  SetRectRgn(all, 0, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    // A single rectangle is the region itself.
    if (i == 0) {
      SetRectRgn(all, r.left, r.top, r.right, r.bottom);
      continue;
    }
    SetRectRgn(part, r.left, r.top, r.right, r.bottom);
    CombineRgn(all, all, part, RGN_OR);
  }
  SelectClipRgn(device->drawDC, all);
  device->clipDC = device->drawDC;
  device->clipSerial = GdiClipSerial(device->drawDC);
  device->clipCount = count;
  std::copy(rects, rects + count, device->clipRects);
  asked.count = count;
  std::copy(coords, coords + 4 * count, asked.coords);
  asked.originX = device->originX;
  asked.originY = device->originY;
  asked.rounded = rounded;
  asked.left = device->clipLeft;
  asked.top = device->clipTop;
  asked.right = device->clipRight;
  asked.bottom = device->clipBottom;
  return 1;
}

}  // namespace

int DIDW_SetClipRect(DID_Context* ctx, double x1, double y1, double x2, double y2) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  const double coords[4] = {x1, y1, x2, y2};
  return ClipTo(device, coords, 1);
}

int DIDW_SetClipRects(DID_Context* ctx, const DID_Rect* rects, int count) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr || rects == nullptr || count < 1) return 0;
  count = std::min(count, static_cast<int>(DID_MAX_CLIP_RECTS));
  // Compared where they lie, before any copy: the same request mostly
  // comes again.
  const auto rect = [rects](int i) {
    const DID_Rect& r = rects[i];
    return std::array<double, 4>{r.x1, r.y1, r.x2, r.y2};
  };
  if (AskedAgain(device, count, rect)) return 1;
  double coords[4 * DID_MAX_CLIP_RECTS];
  for (int i = 0; i < count; ++i) {
    coords[4 * i] = rects[i].x1;
    coords[4 * i + 1] = rects[i].y1;
    coords[4 * i + 2] = rects[i].x2;
    coords[4 * i + 3] = rects[i].y2;
  }
  return ClipTo(device, coords, count);
}
