// Helpers shared by the drawing layer's units; not part of its interface to
// callers: how a device slot is called (no context is error 4002; an empty
// slot answers the slot's neutral result; otherwise the slot answers), and
// which transforms and clip lists belong to the current target.
#pragma once

#include <utility>

#include "DID/draw/did_context.h"
#include "foundation/ut_error.h"

// Calls `slot` of the context's table, or answers `whenEmpty` when the
// device left it empty.
template <typename... Params, typename... Args>
int DID_Forward(DID_Context* ctx, int (*DID_DeviceSlots::*slot)(DID_Context*, Params...),
                int whenEmpty, Args&&... args) {
  if (ctx == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  auto* fn = ctx->slots.*slot;
  if (fn == nullptr) return whenEmpty;
  return fn(ctx, std::forward<Args>(args)...);
}

// Slots 26, 41, 44 and 61 are installed only together with the device
// (DID_SetDeviceSlots); a context without a device answers 0 with 4001
// instead of calling an empty slot.
template <typename... Params, typename... Args>
int DID_ForwardRequired(DID_Context* ctx, int (*DID_DeviceSlots::*slot)(DID_Context*, Params...),
                        Args&&... args) {
  if (ctx == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  auto* fn = ctx->slots.*slot;
  if (fn == nullptr) {
    UT_LastError = DID_ERR_MISSING_SLOT;
    return 0;
  }
  return fn(ctx, std::forward<Args>(args)...);
}

// The fields that go with the current target: the bitmap target has its own,
// every other target uses the window's.
inline bool DID_OnBitmap(const DID_Context* ctx) {
  return ctx->targetKind == DID_TARGET_BITMAP;
}
inline UT_Transform* DID_TargetView(DID_Context* ctx) {
  return DID_OnBitmap(ctx) ? &ctx->bitmapView : &ctx->windowView;
}
inline UT_Transform* DID_TargetBase(DID_Context* ctx) {
  return DID_OnBitmap(ctx) ? &ctx->bitmapBase : &ctx->windowBase;
}
inline DID_Rect* DID_TargetClip(DID_Context* ctx) {
  return DID_OnBitmap(ctx) ? ctx->bitmapClip : ctx->windowClip;
}
inline DID_Rect* DID_TargetMappedClip(DID_Context* ctx) {
  return DID_OnBitmap(ctx) ? ctx->bitmapMappedClip : ctx->windowMappedClip;
}

// Counts a change to the target, a view, a clip list, the clip box, the
// lower bounds, the device limit or the slots: a composition kept from
// before it is not taken again.
inline void DID_NoteViewChange(DID_Context* ctx) {
  ++ctx->viewChanges;
}

// Makes the window the target: kind 0 with the window view and clip list.
inline void DID_EnterWindowTarget(DID_Context* ctx) {
  DID_NoteViewChange(ctx);
  ctx->targetKind = DID_TARGET_WINDOW;
  ctx->current = &ctx->windowView;
  ctx->currentClip = ctx->windowClip;
}

// The device rectangles that applying `count` (1 to 10) world rectangles
// hands slot 40, as DID_ApplyClipList makes them (clamping the rectangles
// in place), into `out`; their number.
int DID_DeviceClipRects(DID_Context* ctx, DID_Rect* rects, int count, DID_Rect* out);

// 0 with 4002 for a null context, else 1.
inline int DID_HaveContext(const DID_Context* ctx) {
  if (ctx != nullptr) return 1;
  UT_LastError = DID_ERR_NO_CONTEXT;
  return 0;
}
