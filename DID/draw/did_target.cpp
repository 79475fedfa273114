// Drawing targets and buffer transfers of the drawing context.
#include "DID/draw/did_target.h"

#include <cmath>

#include "DID/draw/did_internal.h"
#include "DID/draw/did_view.h"

namespace {

// Maps a world point by `t` and rounds it to device pixels.
UT_Point ToDevicePixel(const UT_Transform* t, const UT_Point& p) {
  double x, y;
  DID_ApplyTransform(t, p.x, p.y, &x, &y);
  return UT_Point{static_cast<float>(DID_RoundToDevice(x)),
                  static_cast<float>(DID_RoundToDevice(y))};
}

}  // namespace

// The target is recorded only on an answer of exactly 1, which an empty slot also gives; otherwise
// the old one stays. The current transform and clip pointers are left alone, unlike in
// DID_EnterWindowTarget.
int DID_SelectTarget(DID_Context* ctx, DID_Buffer buffer, int kind) {
  const int result = DID_Forward(ctx, &DID_DeviceSlots::SelectTarget, 1, buffer, kind);
  if (result == 1) {
    DID_NoteViewChange(ctx);
    ctx->targetKind = kind;
    ctx->targetBuffer = buffer;
  }
  return result;
}

// Gives the pair that DID_SelectTarget takes, so a caller can draw elsewhere and then return.
// Either pointer may be null.
int DID_GetTarget(DID_Context* ctx, DID_Buffer* buffer, int* kind) {
  if (!DID_HaveContext(ctx)) return 0;
  if (buffer != nullptr) *buffer = ctx->targetBuffer;
  if (kind != nullptr) *kind = ctx->targetKind;
  return 1;
}

int DID_CreateOffscreen(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2,
                        const double* width, const double* height, int kind, DID_Buffer* out) {
  if (!DID_HaveContext(ctx)) return 0;
  double x1, y1, x2, y2;
  // Two corners take precedence; width and height are read only when a corner is missing.
  if (corner1 != nullptr && corner2 != nullptr) {
    double ax, ay, bx, by;
    DID_ApplyTransform(ctx->current, corner1->x, corner1->y, &ax, &ay);
    DID_ApplyTransform(ctx->current, corner2->x, corner2->y, &bx, &by);
    // Adding 1 before truncating widens the box to whole pixels when corner1 is the lower left and
    // device y runs down. Corners at (10.4, 50.6) and (20.2, 30.3) give 10, 51, 21, 30.
    x1 = DID_TruncateToDevice(ax);
    y1 = DID_TruncateToDevice(ay + 1.0);
    x2 = DID_TruncateToDevice(bx + 1.0);
    y2 = DID_TruncateToDevice(by);
    // An empty box returns 0 without setting an error code.
    if (x1 == x2 || y1 == y2) return 0;
  } else {
    if (width == nullptr || height == nullptr) return 0;
    // Keeps the order of the corner case, bottom before top, with the height as the first y.
    x1 = 0.0;
    y1 = DID_TruncateToDevice(*height);
    x2 = DID_TruncateToDevice(*width);
    y2 = 0.0;
  }
  // An empty slot answers 1 and leaves out as it was, so a caller should preset the buffer to null
  // and test it.
  return DID_Forward(ctx, &DID_DeviceSlots::CreateOffscreen, 1, x1, y1, x2, y2, kind, out);
}

int DID_DestroyOffscreen(DID_Context* ctx, DID_Buffer buffer) {
  if (!DID_HaveContext(ctx)) return 0;
  if (ctx->slots.DestroyOffscreen != nullptr) ctx->slots.DestroyOffscreen(ctx, buffer);
  return 1;
}

int DID_BeginBackBuffer(DID_Context* ctx, const UT_Point* p, const UT_Point* q, double scale) {
  if (!DID_HaveContext(ctx)) return 0;
  // Refused here only when both extents are tiny. A box that is thin one way passes and is caught
  // by the width and height tests below.
  if (p == nullptr || q == nullptr ||
      (std::fabs(q->x - p->x) < 0.001 && std::fabs(q->y - p->y) < 0.001)) {
    UT_LastError = DID_ERR_DEGENERATE;
    return 0;
  }
  // Written as a negation so that a NaN scale is refused as well.
  if (!(scale > 0.0)) {
    UT_LastError = DID_ERR_SCALE;
    return 0;
  }
  // Without the slot the call succeeds with the target unchanged, and drawing goes on where it
  // was.
  if (ctx->slots.CreateBackBuffer == nullptr) return 1;
  const UT_Point pd = ToDevicePixel(&ctx->windowBase, *p);
  const UT_Point qd = ToDevicePixel(&ctx->windowBase, *q);
  // Device y runs down, so p is the lower left corner and q the upper right. With p at (100, 400),
  // q at (300, 250) and scale 2 the bitmap is 400 by 300.
  const double width = scale * (static_cast<double>(qd.x) - pd.x);
  const double height = scale * (static_cast<double>(pd.y) - qd.y);
  const double viewWidth = static_cast<double>(q->x) - p->x;
  const double cx = (static_cast<double>(p->x) + q->x) / 2.0;
  const double cy = (static_cast<double>(p->y) + q->y) / 2.0;
  // A rectangle that gives no view (reversed, or too small at this zoom to
  // cover a pixel) would leave the bitmap drawn through a stale transform.
  UT_Transform probe;
  int result = 0;
  if (DID_ComputeViewTransform(viewWidth, cx, cy, width, height, &probe) && width > 0.0 &&
      height > 0.0) {
    DID_NoteViewChange(ctx);
    // The kind is set before the view because DID_TargetView and its siblings choose the bitmap's
    // fields by it.
    ctx->targetKind = DID_TARGET_BITMAP;
    if (DID_SetView(ctx, viewWidth, cx, cy, width, height, nullptr, 1) == 1)
      result = ctx->slots.CreateBackBuffer(ctx, p, q, scale, width, height);
  } else {
    UT_LastError = DID_ERR_DEGENERATE;
  }
  // A failure at either step ends on the window target, whichever target was current before, so
  // drawing does not go on into a bitmap that was not made.
  if (result != 1) DID_EnterWindowTarget(ctx);
  return result;
}

int DID_UseWindowTarget(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  // Read before the switch, which overwrites it. When the window was already the target, its view
  // and clip pointers are set again all the same, but the call reports 0.
  const int previous = ctx->targetKind;
  DID_EnterWindowTarget(ctx);
  if (previous == DID_TARGET_WINDOW) {
    UT_LastError = DID_ERR_NO_TARGET;
    return 0;
  }
  return DID_Forward(ctx, &DID_DeviceSlots::UseWindowDC, 1);
}

int DID_ReleaseBackBuffer(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_NoteViewChange(ctx);
  ctx->targetKind = DID_TARGET_WINDOW;
  return DID_Forward(ctx, &DID_DeviceSlots::ReleaseCachedOffscreen, 1);
}

int DID_ReleaseDrawingSurface(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  // The context leaves its target before the device contexts are released, and stays on the window
  // whatever the slot answers.
  DID_EnterWindowTarget(ctx);
  return DID_Forward(ctx, &DID_DeviceSlots::ReleaseDCs, 1);
}

int DID_BlitBackBuffer(DID_Context* ctx, int x, int y) {
  return DID_Forward(ctx, &DID_DeviceSlots::BlitBackBuffer, 1, x, y);
}

int DID_ScrollPicture(DID_Context* ctx, int dx, int dy) {
  // The answer for an empty slot is 0 here, so the caller can tell that nothing was scrolled.
  return DID_Forward(ctx, &DID_DeviceSlots::ScrollPicture, 0, dx, dy);
}

int DID_BlitOffscreenAt(DID_Context* ctx, DID_Context* destination, const UT_Point* world,
                        double width, double height) {
  // Both contexts are checked before the source is switched to its window target, so a null
  // destination changes nothing.
  if (!DID_HaveContext(ctx) || !DID_HaveContext(destination)) return 0;
  DID_EnterWindowTarget(ctx);
  return DID_Forward(ctx, &DID_DeviceSlots::BlitOffscreenAt, 1, destination, world, width, height);
}

int DID_EraseRect(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2, int world) {
  if (!DID_HaveContext(ctx)) return 0;
  if (corner1 == nullptr || corner2 == nullptr) return 0;
  // Works on copies, so the caller's corners are neither mapped nor clamped.
  UT_Point a = *corner1, b = *corner2;
  if (world == 1) {
    a = ToDevicePixel(ctx->current, a);
    b = ToDevicePixel(ctx->current, b);
  } else {
    // Any world value other than 1 means device pixels. Negative coordinates are raised to 0, so
    // (-3, 5) becomes (0, 5).
    for (float* v : {&a.x, &a.y, &b.x, &b.y})
      if (*v < 0.0f) *v = 0.0f;
  }
  return DID_Forward(ctx, &DID_DeviceSlots::FillRect, 1, &a, &b);
}

int DID_CaptureImage(DID_Context* ctx, const float* worldBox, int passed, int height, int width,
                     int depth, RAS_Raster** out, int* errorFlag) {
  // Cleared first because an empty slot answers 1 without making a raster; the caller has to test
  // the raster as well as the result.
  if (out != nullptr) *out = nullptr;
  return DID_Forward(ctx, &DID_DeviceSlots::CaptureImage, 1, worldBox, passed, height, width, depth,
                     out, errorFlag);
}

int DID_SetDeviceWindow(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent) {
  if (!DID_HaveContext(ctx)) return 0;
  if (ctx->slots.SetWindow == nullptr) return 0;
  // The slot's answer is not passed on: 1 means that the device has the slot, not that the window
  // was taken.
  ctx->slots.SetWindow(ctx, window, dc, makeCurrent);
  return 1;
}

int DID_AttachDC(DID_Context* ctx, DID_Handle dc, int kind) {
  return DID_ForwardRequired(ctx, &DID_DeviceSlots::AttachDC, dc, kind);
}

int DID_SetClearOffscreenFlag(DID_Context* ctx, int flag) {
  return DID_Forward(ctx, &DID_DeviceSlots::SetClearOffscreenFlag, 1, flag);
}

int DID_SaveWindowToOffscreen(DID_Context* ctx, int flag) {
  return DID_Forward(ctx, &DID_DeviceSlots::SaveWindowToOffscreen, 0, flag);
}

int DID_GetOverhang(DID_Context* ctx, int* left, int* right, int* top, int* bottom) {
  // An empty slot answers 1 and leaves the four values untouched, so the caller should preset
  // them.
  return DID_Forward(ctx, &DID_DeviceSlots::GetOverhang, 1, left, right, top, bottom);
}

int DID_CreateMemoryDC(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  // The slot's result is dropped; 0 comes back only for a null context.
  DID_Forward(ctx, &DID_DeviceSlots::CreateMemoryDC, 1);
  return 1;
}

int DID_ReleaseGdiObjects(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_Forward(ctx, &DID_DeviceSlots::ReleaseGdiObjects, 1);
  return 1;
}

int DID_ComposeFrame(DID_Context* ctx, DID_Buffer background, DID_Buffer sprite,
                     DID_Buffer spriteMask, DID_Buffer overlay, DID_Buffer overlayMask, int mode,
                     double dx, double dy) {
  if (!DID_HaveContext(ctx)) return 0;
  const UT_Transform& t = *ctx->current;
  // dx and dy are a displacement, so only the transform's linear part applies. With a = 2, d = -2
  // and b = c = 0, a move of (3, 5) becomes 6 and -10 pixels.
  const int x = DID_RoundToDevice(t.a * dx + t.c * dy);
  const int y = DID_RoundToDevice(t.b * dx + t.d * dy);
  return DID_Forward(ctx, &DID_DeviceSlots::ComposeFrame, 1, background, sprite, spriteMask,
                     overlay, overlayMask, mode, x, y);
}
