// Drawing context: start-up of the layer, allocation, context creation and
// teardown, and the installation of a device's slots.
#include "DID/draw/did_context.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DID/draw/did_pattern.h"
#include "foundation/ut_error.h"
#include "raster/img_colormap.h"

namespace {

struct DrawingLayer {
  DID_AllocHook allocate = nullptr;
  DID_FreeHook release = nullptr;
  DID_CosSin oneDegree[360] = {};
};

DrawingLayer& Layer() {
  static DrawingLayer layer;
  return layer;
}

// Exact at every multiple of 90 degrees: the value of the angle within its
// quadrant, turned into the quadrant by symmetry.
struct WholeDegrees {
  DID_CosSinD entries[360];
  WholeDegrees() {
    for (int i = 0; i < 360; ++i) {
      const double r = (i % 90) * (M_PI / 180.0);
      const double c = (i % 90 == 0) ? 1.0 : std::cos(r);
      const double s = (i % 90 == 0) ? 0.0 : std::sin(r);
      switch (i / 90) {
        case 0:
          entries[i] = {c, s};
          break;
        case 1:
          entries[i] = {-s, c};
          break;
        case 2:
          entries[i] = {-c, -s};
          break;
        default:
          entries[i] = {s, -c};
          break;
      }
    }
  }
};

constexpr UT_Transform kIdentity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

}  // namespace

int DID_Start(DID_AllocHook allocate, DID_FreeHook release) {
  DrawingLayer& layer = Layer();
  layer.allocate = allocate;
  layer.release = release;
  double angle = 0.0;
  for (DID_CosSin& e : layer.oneDegree) {
    e = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    angle += 0.017453293005625408;
  }
  return 1;
}

int DID_Shutdown(void) {
  return 1;
}

const DID_CosSin* DID_OneDegreeTable(void) {
  return Layer().oneDegree;
}

const DID_CosSinD* DID_WholeDegreeTable(void) {
  static const WholeDegrees table;
  return table.entries;
}

void* DID_Alloc(size_t size, const char* /*source*/, int /*line*/) {
  const DrawingLayer& layer = Layer();
  void* block = nullptr;
  if (layer.allocate != nullptr) {
    block = layer.allocate(size);
    if (block != nullptr) std::memset(block, 0, size);
  } else {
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
  ctx->windowView = ctx->bitmapView = ctx->inverseView = kIdentity;
  ctx->windowBase = ctx->bitmapBase = kIdentity;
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
  ctx->colorMap = nullptr;
  int result = 1;
  if (ctx->slots.Close != nullptr) result = ctx->slots.Close(ctx);
  DID_Free(ctx, "DID_Term", __LINE__);
  return result;
}

int DID_SetDeviceSlots(DID_Context* ctx, const DID_DeviceSlots* slots) {
  if (ctx == nullptr || slots == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  if (slots->HasDC == nullptr || slots->AttachDC == nullptr || slots->SetButtCapMode == nullptr ||
      slots->SetBackgroundColor == nullptr) {
    std::printf("[DID_SetDeviceSlots] ***Device lacks a required slot (26, 41, 44 or 61)***\n");
    UT_LastError = DID_ERR_MISSING_SLOT;
    return 0;
  }
  ctx->slots = *slots;
  return 1;
}
