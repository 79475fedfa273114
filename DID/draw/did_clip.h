// Clip lists of a drawing context: up to 10 world rectangles per target
// against which objects are culled and which the device clips to, the world
// clip box that every applied rectangle is clamped into, and the device's
// lower bounds for window-target rectangles.
#pragma once

#include "DID/draw/did_context.h"

// Applies `count` (at most 10) rectangles to the device: each is clamped in
// place into the world clip box when one is set, mapped by the current
// transform (not rounded) and, unless the bitmap target is current, raised
// to the device lower bounds; slot 40 gets the device rectangles. 0 for a
// count not above 0; 1 when slot 40 is empty; else slot 40's result.
int DID_ApplyClipList(DID_Context* ctx, DID_Rect* rects, int count);
// The rectangle becomes the only one of the current target's clip list,
// which becomes current and is applied.
int DID_SetClipRect(DID_Context* ctx, float x1, float y1, float x2, float y2);
// The first 10 rectangles become the current target's clip list, which
// becomes current and is applied. 0 without a code for a count not above 0.
int DID_SetClipRects(DID_Context* ctx, const DID_Rect* rects, int count);
// Rectangle 0 of the window clip list as two corners.
int DID_GetClipRect(DID_Context* ctx, UT_Point* corner1, UT_Point* corner2);
// Sets the world clip box {x1, y1, x2, y2} with its corners sorted, or clears
// it for null. 1; 0 without a code for a null context.
int DID_SetClipBox(DID_Context* ctx, const float* box);
// 1 with the box; 0 when none is set or there is no context.
int DID_GetClipBox(DID_Context* ctx, float* box);
// Limits every clip later applied to the window target to the union of
// `count` (at most 10) device rectangles, corners in either order; culling
// follows it at once. A count of 0 lifts the limit. The device keeps the
// clip it has until the next one is applied: the caller applies one next
// (the drawing traversal does as it prepares a sheet). 1; 0 without a
// context.
int DID_SetDeviceClipLimit(DID_Context* ctx, const DID_Rect* rects, int count);
// Stores the lower bounds unless the bitmap target is current.
int DID_SetDeviceLowerBounds(DID_Context* ctx, int x, int y);
int DID_GetDeviceLowerBounds(DID_Context* ctx, int* x, int* y);
// Slot 38; 0 when the slot is empty.
int DID_SetOrigin(DID_Context* ctx, int x, int y);
// 1 when the box {x1, y1, x2, y2} meets at least one rectangle of the
// current clip list (touching counts as meeting).
int DID_IsBoxVisible(DID_Context* ctx, const float* box);
// 1 when the box meets at least one of `count` rectangles. A rectangle is
// taken with its corners in either order.
int DID_BoxIntersectsClip(const float* box, const DID_Rect* rects, int count);

// Whether the box {x1, y1, x2, y2} meets the ordered rectangle; touching
// counts as meeting.
inline bool DID_BoxMeets(const float* box, float left, float bottom, float right, float top) {
  return !(box[0] > right) & !(box[1] > top) & (box[2] >= left) & (box[3] >= bottom);
}

// The current clip list taken once for testing many boxes in a row: each
// rectangle with its corners put in order. A box meets it exactly when
// DID_IsBoxVisible would say so at the time it was taken.
struct DID_CullRects {
  float left[DID_MAX_CLIP_RECTS], bottom[DID_MAX_CLIP_RECTS];
  float right[DID_MAX_CLIP_RECTS], top[DID_MAX_CLIP_RECTS];
  int count = 0;  // 0 when there is no context: nothing meets it

  // Without a branch per comparison: a walk tests many boxes that mostly
  // miss, each a different way, which no branch predictor follows.
  bool Meets(const float* box) const {
    bool any = false;
    for (int i = 0; i < count; ++i) any |= DID_BoxMeets(box, left[i], bottom[i], right[i], top[i]);
    return any;
  }
};
// Takes the context's current clip list into `out`.
void DID_TakeCullRects(DID_Context* ctx, DID_CullRects* out);
