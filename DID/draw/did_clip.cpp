// Clip lists of the drawing context.
#include "DID/draw/did_clip.h"

#include <algorithm>

#include "DID/draw/did_internal.h"
#include "DID/draw/did_view.h"

namespace {

// Raises each coordinate to the box's lower corner, then lowers it to the
// upper one: a rectangle wholly outside collapses onto the box's edge.
void ClampToBox(DID_Rect* r, const float* box) {
  r->x1 = std::min(std::max(r->x1, box[0]), box[2]);
  r->x2 = std::min(std::max(r->x2, box[0]), box[2]);
  r->y1 = std::min(std::max(r->y1, box[1]), box[3]);
  r->y2 = std::min(std::max(r->y2, box[1]), box[3]);
}

// Copies `count` rectangles into the current target's clip list, makes it
// current and applies it.
int UseClipList(DID_Context* ctx, const DID_Rect* rects, int count) {
  DID_Rect* list = DID_TargetClip(ctx);
  std::copy(rects, rects + count, list);
  ctx->currentClip = list;
  ctx->clipCount = count;
  return DID_ApplyClipList(ctx, list, count);
}

}  // namespace

int DID_ApplyClipList(DID_Context* ctx, DID_Rect* rects, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  if (count <= 0 || rects == nullptr) return 0;
  count = std::min<int>(count, DID_MAX_CLIP_RECTS);
  if (ctx->slots.SetClipRects == nullptr) return 1;
  DID_Rect device[DID_MAX_CLIP_RECTS];
  const bool raise = !DID_OnBitmap(ctx);
  for (int i = 0; i < count; ++i) {
    if (ctx->worldClipBoxSet) ClampToBox(&rects[i], ctx->worldClipBox);
    double x1, y1, x2, y2;
    DID_ApplyTransform(ctx->current, rects[i].x1, rects[i].y1, &x1, &y1);
    DID_ApplyTransform(ctx->current, rects[i].x2, rects[i].y2, &x2, &y2);
    if (raise) {
      x1 = std::max<double>(x1, ctx->lowerBoundX);
      x2 = std::max<double>(x2, ctx->lowerBoundX);
      y1 = std::max<double>(y1, ctx->lowerBoundY);
      y2 = std::max<double>(y2, ctx->lowerBoundY);
    }
    device[i] = DID_Rect{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                         static_cast<float>(y2)};
  }
  return ctx->slots.SetClipRects(ctx, device, count);
}

int DID_SetClipRect(DID_Context* ctx, float x1, float y1, float x2, float y2) {
  if (!DID_HaveContext(ctx)) return 0;
  const DID_Rect rect{x1, y1, x2, y2};
  return UseClipList(ctx, &rect, 1);
}

int DID_SetClipRects(DID_Context* ctx, const DID_Rect* rects, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  if (count <= 0 || rects == nullptr) return 0;
  return UseClipList(ctx, rects, std::min<int>(count, DID_MAX_CLIP_RECTS));
}

int DID_GetClipRect(DID_Context* ctx, UT_Point* corner1, UT_Point* corner2) {
  if (!DID_HaveContext(ctx)) return 0;
  const DID_Rect& r = ctx->windowClip[0];
  if (corner1 != nullptr) *corner1 = UT_Point{r.x1, r.y1};
  if (corner2 != nullptr) *corner2 = UT_Point{r.x2, r.y2};
  return 1;
}

int DID_SetClipBox(DID_Context* ctx, const float* box) {
  if (ctx == nullptr) return 0;
  if (box == nullptr) {
    ctx->worldClipBoxSet = 0;
    return 1;
  }
  ctx->worldClipBox[0] = std::min(box[0], box[2]);
  ctx->worldClipBox[1] = std::min(box[1], box[3]);
  ctx->worldClipBox[2] = std::max(box[0], box[2]);
  ctx->worldClipBox[3] = std::max(box[1], box[3]);
  ctx->worldClipBoxSet = 1;
  return 1;
}

int DID_GetClipBox(DID_Context* ctx, float* box) {
  if (ctx == nullptr || !ctx->worldClipBoxSet) return 0;
  if (box != nullptr) std::copy(ctx->worldClipBox, ctx->worldClipBox + 4, box);
  return 1;
}

int DID_SetDeviceLowerBounds(DID_Context* ctx, int x, int y) {
  if (!DID_HaveContext(ctx)) return 0;
  if (DID_OnBitmap(ctx)) return 1;
  ctx->lowerBoundX = x;
  ctx->lowerBoundY = y;
  return 1;
}

int DID_GetDeviceLowerBounds(DID_Context* ctx, int* x, int* y) {
  if (!DID_HaveContext(ctx)) return 0;
  if (x != nullptr) *x = ctx->lowerBoundX;
  if (y != nullptr) *y = ctx->lowerBoundY;
  return 1;
}

int DID_SetOrigin(DID_Context* ctx, int x, int y) {
  return DID_Forward(ctx, &DID_DeviceSlots::SetOrigin, 0, x, y);
}

int DID_IsBoxVisible(DID_Context* ctx, const float* box) {
  if (!DID_HaveContext(ctx)) return 0;
  return DID_BoxIntersectsClip(box, ctx->currentClip, ctx->clipCount);
}

namespace {

void OrderRects(const DID_Rect* rects, int count, DID_CullRects* out) {
  count = std::clamp<int>(count, 0, DID_MAX_CLIP_RECTS);
  for (int i = 0; i < count; ++i) {
    // Rectangles made from corners in another order (a y-flipped pair, say)
    // still clip the device to the same area; culling must agree with it.
    out->left[i] = std::min(rects[i].x1, rects[i].x2);
    out->right[i] = std::max(rects[i].x1, rects[i].x2);
    out->bottom[i] = std::min(rects[i].y1, rects[i].y2);
    out->top[i] = std::max(rects[i].y1, rects[i].y2);
  }
  out->count = count;
}

}  // namespace

void DID_TakeCullRects(DID_Context* ctx, DID_CullRects* out) {
  out->count = 0;
  if (DID_HaveContext(ctx) && ctx->currentClip != nullptr)
    OrderRects(ctx->currentClip, ctx->clipCount, out);
}

int DID_BoxIntersectsClip(const float* box, const DID_Rect* rects, int count) {
  if (box == nullptr || rects == nullptr) return 0;
  DID_CullRects clip;
  OrderRects(rects, count, &clip);
  return clip.Meets(box) ? 1 : 0;
}
