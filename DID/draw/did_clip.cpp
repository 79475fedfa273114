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
  DID_NoteViewChange(ctx);
  DID_Rect* list = DID_TargetClip(ctx);
  std::copy(rects, rects + count, list);
  ctx->currentClip = list;
  ctx->clipCount = count;
  return DID_ApplyClipList(ctx, list, count);
}

// The corners of r put in order.
DID_Rect Ordered(const DID_Rect& r) {
  return DID_Rect{std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2),
                  std::max(r.y1, r.y2)};
}

// Cuts device rectangles to the device limit: each against each limit
// rectangle, empty pieces left out. When the pieces would not fit in a
// list, each rectangle is cut to the limit's bounding box instead, which
// still keeps the device within it. A list cut to nothing is one empty
// rectangle, so that the device clips everything away.
int CutToLimit(const DID_Context* ctx, const DID_Rect* in, int count, DID_Rect* out) {
  const int limits = ctx->deviceLimitCount;
  int n = 0;
  auto cut = [&](const DID_Rect& r, const DID_Rect& l) {
    const DID_Rect a = Ordered(r);
    const DID_Rect piece{std::max(a.x1, l.x1), std::max(a.y1, l.y1), std::min(a.x2, l.x2),
                         std::min(a.y2, l.y2)};
    if (piece.x1 < piece.x2 && piece.y1 < piece.y2) out[n++] = piece;
  };
  if (count * limits <= DID_MAX_CLIP_RECTS) {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < limits; ++k) cut(in[i], ctx->deviceLimit[k]);
  } else {
    DID_Rect bounds = ctx->deviceLimit[0];
    for (int k = 1; k < limits; ++k) {
      const DID_Rect& l = ctx->deviceLimit[k];
      bounds = {std::min(bounds.x1, l.x1), std::min(bounds.y1, l.y1), std::max(bounds.x2, l.x2),
                std::max(bounds.y2, l.y2)};
    }
    for (int i = 0; i < count; ++i) cut(in[i], bounds);
  }
  if (n == 0) out[n++] = DID_Rect{ctx->deviceLimit[0].x1, ctx->deviceLimit[0].y1,
                                  ctx->deviceLimit[0].x1, ctx->deviceLimit[0].y1};
  return n;
}

bool Limited(const DID_Context* ctx) {
  return ctx->deviceLimitCount > 0 && !DID_OnBitmap(ctx);
}

}  // namespace

int DID_DeviceClipRects(DID_Context* ctx, DID_Rect* rects, int count, DID_Rect* out) {
  // The rectangles may be the context's own lists.
  DID_NoteViewChange(ctx);
  // Under a device limit the mapped rectangles are cut into `out` after.
  const bool limited = Limited(ctx);
  DID_Rect uncut[DID_MAX_CLIP_RECTS];
  DID_Rect* device = limited ? uncut : out;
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
  return limited ? CutToLimit(ctx, uncut, count, out) : count;
}

int DID_ApplyClipList(DID_Context* ctx, DID_Rect* rects, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  if (count <= 0 || rects == nullptr) return 0;
  count = std::min<int>(count, DID_MAX_CLIP_RECTS);
  if (ctx->slots.SetClipRects == nullptr) return 1;
  DID_Rect device[DID_MAX_CLIP_RECTS];
  const int n = DID_DeviceClipRects(ctx, rects, count, device);
  return ctx->slots.SetClipRects(ctx, device, n);
}

int DID_SetDeviceClipLimit(DID_Context* ctx, const DID_Rect* rects, int count) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_NoteViewChange(ctx);
  count = rects == nullptr ? 0 : std::clamp<int>(count, 0, DID_MAX_CLIP_RECTS);
  for (int i = 0; i < count; ++i) ctx->deviceLimit[i] = Ordered(rects[i]);
  ctx->deviceLimitCount = count;
  return 1;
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
  DID_NoteViewChange(ctx);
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
  DID_NoteViewChange(ctx);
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

namespace {

// Whether the box meets one of `count` rectangles, each with its corners put
// in order as DID_CullRects holds them, tested where they lie.
bool MeetsAny(const float* box, const DID_Rect* rects, int count) {
  count = std::clamp<int>(count, 0, DID_MAX_CLIP_RECTS);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const DID_Rect& r = rects[i];
    any |= DID_BoxMeets(box, std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2),
                        std::max(r.y1, r.y2));
  }
  return any;
}

}  // namespace

int DID_IsBoxVisible(DID_Context* ctx, const float* box) {
  if (!DID_HaveContext(ctx) || box == nullptr) return 0;
  // Only a device limit changes the rectangles culled against; without one
  // the clip list is tested as it stands, with nothing copied.
  if (!Limited(ctx))
    return ctx->currentClip != nullptr && MeetsAny(box, ctx->currentClip, ctx->clipCount);
  DID_CullRects clip;
  DID_TakeCullRects(ctx, &clip);
  return clip.Meets(box) ? 1 : 0;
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

// Cuts the culling rectangles to the device limit taken back to world
// coordinates through the current transform, a device pixel wider on every
// side so that culling never drops what the device would show. Only a
// transform without rotation maps a device rectangle onto a world one;
// under any other the rectangles stay as they are, which culls less but
// never wrongly.
void CullToLimit(const DID_Context* ctx, DID_CullRects* out) {
  const UT_Transform& t = *ctx->current;
  if (t.b != 0 || t.c != 0 || t.a == 0 || t.d == 0) return;
  if (out->count * ctx->deviceLimitCount > DID_MAX_CLIP_RECTS) return;
  DID_CullRects cut;
  cut.count = 0;
  for (int k = 0; k < ctx->deviceLimitCount; ++k) {
    const DID_Rect& l = ctx->deviceLimit[k];
    const double xa = (l.x1 - 1 - t.e) / t.a, xb = (l.x2 + 1 - t.e) / t.a;
    const double ya = (l.y1 - 1 - t.f) / t.d, yb = (l.y2 + 1 - t.f) / t.d;
    const float left = static_cast<float>(std::min(xa, xb)),
                right = static_cast<float>(std::max(xa, xb));
    const float bottom = static_cast<float>(std::min(ya, yb)),
                top = static_cast<float>(std::max(ya, yb));
    for (int i = 0; i < out->count; ++i) {
      const int n = cut.count;
      cut.left[n] = std::max(out->left[i], left);
      cut.right[n] = std::min(out->right[i], right);
      cut.bottom[n] = std::max(out->bottom[i], bottom);
      cut.top[n] = std::min(out->top[i], top);
      if (cut.left[n] <= cut.right[n] && cut.bottom[n] <= cut.top[n]) ++cut.count;
    }
  }
  *out = cut;
}

}  // namespace

void DID_TakeCullRects(DID_Context* ctx, DID_CullRects* out) {
  out->count = 0;
  if (!DID_HaveContext(ctx) || ctx->currentClip == nullptr) return;
  OrderRects(ctx->currentClip, ctx->clipCount, out);
  if (Limited(ctx)) CullToLimit(ctx, out);
}

int DID_BoxIntersectsClip(const float* box, const DID_Rect* rects, int count) {
  if (box == nullptr || rects == nullptr) return 0;
  return MeetsAny(box, rects, count) ? 1 : 0;
}
