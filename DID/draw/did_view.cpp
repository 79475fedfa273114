// View transforms of the drawing layer.
#include "DID/draw/did_view.h"

#include <cmath>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_internal.h"
#include "model/ob_window.h"

namespace {

void MapRect(const UT_Transform* t, const DID_Rect& in, DID_Rect* out) {
  double x1, y1, x2, y2;
  DID_ApplyTransform(t, in.x1, in.y1, &x1, &y1);
  DID_ApplyTransform(t, in.x2, in.y2, &x2, &y2);
  *out = DID_Rect{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                  static_cast<float>(y2)};
}

}  // namespace

int DID_SetView(DID_Context* ctx, double viewWidth, double cx, double cy, double deviceWidth,
                double deviceHeight, const DID_Rect* clip, int resetClip) {
  if (!DID_HaveContext(ctx)) return 0;
  ctx->viewWidth = viewWidth;
  ctx->viewCentreX = cx;
  ctx->viewCentreY = cy;
  ctx->realDeviceWidth = deviceWidth;
  ctx->realDeviceHeight = deviceHeight;

  if (resetClip == 1) {
    DID_Rect rect;
    if (clip != nullptr) {
      rect = *clip;
    } else {
      ctx->deviceWidth = DID_TruncateToDevice(deviceWidth);
      ctx->deviceHeight = DID_TruncateToDevice(deviceHeight);
      const double h = deviceWidth == 0.0 ? 0.0 : viewWidth * deviceHeight / deviceWidth / 2.0;
      rect = DID_Rect{static_cast<float>(cx - viewWidth / 2.0), static_cast<float>(cy - h),
                      static_cast<float>(cx + viewWidth / 2.0), static_cast<float>(cy + h)};
    }
    DID_Rect* list = DID_TargetClip(ctx);
    list[0] = rect;
    ctx->currentClip = list;
    ctx->clipCount = 1;
  }

  UT_Transform view;
  if (!DID_ComputeViewTransform(viewWidth, cx, cy, deviceWidth, deviceHeight, &view)) return 1;
  if (DID_OnBitmap(ctx)) {
    ctx->bitmapView = ctx->bitmapBase = view;
    ctx->current = &ctx->bitmapView;
    return 1;
  }
  ctx->windowView = ctx->windowBase = view;
  ctx->current = &ctx->windowView;
  // A singular transform keeps the previous inverse.
  UT_Transform inverse;
  if (OB_InvertTransform(&view, &inverse)) ctx->inverseView = inverse;
  return 1;
}

int DID_ComposeTransform(DID_Context* ctx, const UT_Transform* objectTransform,
                         const UT_Transform* clipTransform, int clipFlag) {
  if (!DID_HaveContext(ctx)) return 0;
  if (objectTransform == nullptr) return 0;
  const UT_Transform& B = *DID_TargetBase(ctx);
  const UT_Transform& T = *objectTransform;
  *ctx->current =
      UT_Transform{B.a * T.a + B.c * T.b, B.b * T.a + B.d * T.b,       B.a * T.c + B.c * T.d,
                   B.b * T.c + B.d * T.d, B.a * T.e + B.c * T.f + B.e, B.b * T.e + B.d * T.f + B.f};
  if (clipFlag == 0 || clipTransform == nullptr) return 0;
  const DID_Rect* list = DID_TargetClip(ctx);
  DID_Rect* mapped = DID_TargetMappedClip(ctx);
  const int count = ctx->clipCount < DID_MAX_CLIP_RECTS ? ctx->clipCount : DID_MAX_CLIP_RECTS;
  for (int i = 0; i < count; ++i) MapRect(clipTransform, list[i], &mapped[i]);
  ctx->currentClip = mapped;
  return DID_ApplyClipList(ctx, mapped, count);
}

int DID_GetImageScale(DID_Context* /*ctx*/, double* scale) {
  if (scale != nullptr) *scale = 1.0;
  return 0;
}

int DID_WorldToDevicePoint(DID_Context* ctx, UT_Point* point) {
  if (!DID_HaveContext(ctx)) return 0;
  if (point == nullptr) return 0;
  double x, y;
  DID_ApplyTransform(ctx->current, point->x, point->y, &x, &y);
  point->x = static_cast<float>(DID_RoundToDevice(x));
  point->y = static_cast<float>(DID_RoundToDevice(y));
  return 1;
}

int DID_DeviceToWorldPoint(DID_Context* ctx, UT_Point* point) {
  if (!DID_HaveContext(ctx)) return 0;
  if (point == nullptr) return 0;
  double x, y;
  DID_ApplyTransform(&ctx->inverseView, point->x, point->y, &x, &y);
  point->x = static_cast<float>(x);
  point->y = static_cast<float>(y);
  return 1;
}

int DID_WorldToDeviceLength(DID_Context* ctx, float* length) {
  if (!DID_HaveContext(ctx)) return 0;
  if (length == nullptr) return 0;
  const double l = *length;
  // hypot(x, 0) is |x| exactly: an unturned view skips it.
  const double x = ctx->current->a * l, y = ctx->current->b * l;
  *length = static_cast<float>(DID_RoundToDevice(y == 0 ? std::fabs(x) : std::hypot(x, y)));
  return 1;
}

int DID_DeviceToWorldLength(DID_Context* ctx, float* length) {
  if (!DID_HaveContext(ctx)) return 0;
  if (length == nullptr) return 0;
  const double l = *length;
  *length = static_cast<float>(std::hypot(ctx->inverseView.a * l, ctx->inverseView.b * l));
  return 1;
}

int DID_WorldToDevicePoints(DID_Context* ctx, UT_Point* points, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  for (int i = 0; points != nullptr && i < count; ++i) DID_WorldToDevicePoint(ctx, &points[i]);
  return 1;
}

int DID_DeviceToWorldPoints(DID_Context* ctx, UT_Point* points, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  for (int i = 0; points != nullptr && i < count; ++i) DID_DeviceToWorldPoint(ctx, &points[i]);
  return 1;
}
