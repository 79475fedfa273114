// Drawing context: start-up of the layer, allocation, context creation and
// teardown, and the installation of a device's slots.
#include "DID/draw/did_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DID/draw/did_internal.h"
#include "DID/draw/did_pattern.h"
#include "DID/draw/did_text.h"
#include "foundation/ut_error.h"
#include "model/ob_textmetrics.h"
#include "raster/img_colormap.h"

namespace {

// DID_Free picks the release hook installed at the time of the call, so a block must be freed
// under the same pair of hooks that allocated it.
struct DrawingLayer {
  DID_AllocHook allocate = nullptr;
  DID_FreeHook release = nullptr;
};

DrawingLayer& Layer() {
  static DrawingLayer layer;
  return layer;
}

constexpr UT_Transform kIdentity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

}  // namespace

int DID_Start(DID_AllocHook allocate, DID_FreeHook release) {
  DrawingLayer& layer = Layer();
  layer.allocate = allocate;
  layer.release = release;
  DID_InstallTextMetrics();
  return 1;
}

void DID_InstallTextMetrics(void) {
  const OB_TextMetrics metrics{DID_SplitTextLines, DID_FreeTextLines,   DID_GetTextExtent,
                               DID_GetTextBoxSize, DID_GetTextOutlines, DID_GetOneLineTextExtent};
  OB_SetTextMetrics(&metrics);
}

int DID_Shutdown(void) {
  return 1;
}

void* DID_Alloc(size_t size, const char* /*source*/, int /*line*/) {
  const DrawingLayer& layer = Layer();
  void* block = nullptr;
  if (layer.allocate != nullptr) {
    block = layer.allocate(size);
    // Callers rely on zeroed memory, which a hook need not deliver; calloc below does it by
    // itself.
    if (block != nullptr) std::memset(block, 0, size);
  } else {
    // calloc may return null for size 0, which would be taken for running out of memory, so at
    // least one byte is asked for.
    block = std::calloc(1, size == 0 ? 1 : size);
  }
  if (block == nullptr) UT_LastError = DID_ERR_MEMORY;
  return block;
}

void DID_Free(void* block, const char* /*source*/, int /*line*/) {
  if (block == nullptr) return;
  const DrawingLayer& layer = Layer();
  if (layer.release != nullptr)
    layer.release(block);
  else
    std::free(block);
}

int DID_Init(DID_Context** out) {
  if (out == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  auto* ctx = static_cast<DID_Context*>(DID_Alloc(sizeof(DID_Context), "DID_Init", __LINE__));
  *out = ctx;
  if (ctx == nullptr) return 0;
  ctx->targetKind = DID_TARGET_WINDOW;
  // The zero fill is no usable transform: it would map every point to (0, 0).
  ctx->windowView = ctx->bitmapView = ctx->inverseView = kIdentity;
  ctx->windowBase = ctx->bitmapBase = kIdentity;
  // This and the clip pointer below point into the context itself, so a bytewise copy of a context
  // would still refer to the original's view and clip list.
  ctx->current = &ctx->windowView;
  ctx->currentClip = ctx->windowClip;
  ctx->clipCount = 1;
  ctx->overrideColor[0] = ctx->overrideColor[1] = ctx->overrideColor[2] = 255;
  if (!DID_CreatePatternTable(&ctx->patterns, DID_PATTERN_TABLE_SIZE)) {
    // The context is not handed out half made.
    DID_Free(ctx, "DID_Init", __LINE__);
    *out = nullptr;
    return 0;
  }
  return 1;
}

int DID_Term(DID_Context* ctx) {
  if (ctx == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  DID_DestroyPatternTable(ctx, ctx->patterns);
  ctx->patterns = nullptr;
  if (ctx->colorMap != nullptr && !ctx->colorMapShared) IMG_DestroyColorMap(ctx->colorMap);
  // Cleared even when shared, so the device's Close slot finds no pointer to a freed map.
  ctx->colorMap = nullptr;
  int result = 1;
  // Runs while the context still exists, since the slot receives it; a failure is returned but
  // does not stop the context from being freed.
  if (ctx->slots.Close != nullptr) result = ctx->slots.Close(ctx);
  DID_Free(ctx, "DID_Term", __LINE__);
  return result;
}

int DID_SetDeviceSlots(DID_Context* ctx, const DID_DeviceSlots* slots) {
  if (ctx == nullptr || slots == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  // All four are tested before the copy, so a refused device leaves the earlier slots in place.
  if (slots->HasDC == nullptr || slots->AttachDC == nullptr || slots->SetButtCapMode == nullptr ||
      slots->SetBackgroundColor == nullptr) {
    UT_Diagnostic("[DID_SetDeviceSlots] ***Device lacks a required slot (26, 41, 44 or 61)***\n");
    UT_LastError = DID_ERR_MISSING_SLOT;
    return 0;
  }
  // Counted because the kept composition describes rectangles handed to the previous device's slot
  // 40, which the new device has not received.
  DID_NoteViewChange(ctx);
  ctx->slots = *slots;
  return 1;
}
