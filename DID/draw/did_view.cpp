// View transforms of the drawing layer.
#include "DID/draw/did_view.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

// The i-th of the three 64-bit words of a transform's bits.
uint64_t Word(const UT_Transform& t, int i) {
  static_assert(sizeof(UT_Transform) == 3 * sizeof(uint64_t));
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&t) + i * sizeof w, sizeof w);
  return w;
}

// Whether `last` was composed from these transforms and the composed one
// is still current, bit for bit.
bool SameTransforms(const DID_LastCompose& last, const UT_Transform& object,
                    const UT_Transform& clip, const UT_Transform& current) {
  uint64_t differ = 0;
  for (int i = 0; i < 3; ++i)
    differ |= (Word(last.object, i) ^ Word(object, i)) | (Word(last.clip, i) ^ Word(clip, i)) |
              (Word(last.result, i) ^ Word(current, i));
  return differ == 0;
}

// Whether composing `object` and mapping the clip list by `clip` would
// leave the context as the last composition left it: nothing counted since,
// the same transforms given, the composed one still current. Composing
// reads nothing else, and the same bits give the same results.
bool SameAsLastCompose(const DID_Context* ctx, const UT_Transform& object,
                       const UT_Transform& clip) {
  const DID_LastCompose& last = ctx->lastCompose;
  return last.count > 0 && last.changes == ctx->viewChanges && ctx->slots.SetClipRects != nullptr &&
         last.targetKind == ctx->targetKind && last.current == ctx->current &&
         SameTransforms(last, object, clip, *ctx->current);
}

}  // namespace

int DID_SetView(DID_Context* ctx, double viewWidth, double cx, double cy, double deviceWidth,
                double deviceHeight, const DID_Rect* clip, int resetClip) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_NoteViewChange(ctx);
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
  const bool clip = clipFlag != 0 && clipTransform != nullptr;
  DID_LastCompose& last = ctx->lastCompose;
  // The device is handed the rectangles again: its clip may have been
  // changed past the context.
  if (clip && SameAsLastCompose(ctx, *objectTransform, *clipTransform))
    return ctx->slots.SetClipRects(ctx, last.device, last.count);
  DID_NoteViewChange(ctx);
  last.count = 0;
  const UT_Transform& B = *DID_TargetBase(ctx);
  const UT_Transform T = *objectTransform;  // it may be the current transform
  *ctx->current =
      UT_Transform{B.a * T.a + B.c * T.b, B.b * T.a + B.d * T.b,       B.a * T.c + B.c * T.d,
                   B.b * T.c + B.d * T.d, B.a * T.e + B.c * T.f + B.e, B.b * T.e + B.d * T.f + B.f};
  if (!clip) return 0;
  const DID_Rect* list = DID_TargetClip(ctx);
  DID_Rect* mapped = DID_TargetMappedClip(ctx);
  const int count = ctx->clipCount < DID_MAX_CLIP_RECTS ? ctx->clipCount : DID_MAX_CLIP_RECTS;
  for (int i = 0; i < count; ++i) MapRect(clipTransform, list[i], &mapped[i]);
  ctx->currentClip = mapped;
  // As DID_ApplyClipList applies the mapped list, keeping what slot 40 gets.
  if (count <= 0) return 0;
  if (ctx->slots.SetClipRects == nullptr) return 1;
  last.count = DID_DeviceClipRects(ctx, mapped, count, last.device);
  last.changes = ctx->viewChanges;
  last.targetKind = ctx->targetKind;
  last.current = ctx->current;
  last.object = T;
  last.clip = *clipTransform;
  last.result = *ctx->current;
  return ctx->slots.SetClipRects(ctx, last.device, last.count);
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
