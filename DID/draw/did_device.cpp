// Colour, palette and state forwarders of the drawing context.
#include "DID/draw/did_device.h"

#include "DID/draw/did_internal.h"

namespace {

// Calls here either read and write fields of the drawing context directly, or pass their arguments
// through DID_Forward or DID_ForwardRequired to a slot of the context's device. The background
// colour does both: the context records it only once the forwarded call has answered 1. The
// palette calls drop the slot's answer, while others such as DID_Flush hand it back unchanged. The
// butt-cap mode below is the one value kept outside a context, so all contexts in the process
// share it.
int g_buttCapMode = 0;

void StoreBackground(DID_Context* ctx, int r, int g, int b) {
  ctx->backgroundColor[0] = r;
  ctx->backgroundColor[1] = g;
  ctx->backgroundColor[2] = b;
}

}  // namespace

int DID_GetBackgroundColor(DID_Context* ctx, int* r, int* g, int* b) {
  if (!DID_HaveContext(ctx)) return 0;
  if (r != nullptr) *r = ctx->backgroundColor[0];
  if (g != nullptr) *g = ctx->backgroundColor[1];
  if (b != nullptr) *b = ctx->backgroundColor[2];
  return 1;
}

int DID_ClearBackground(DID_Context* ctx, int r, int g, int b) {
  const int result = DID_Forward(ctx, &DID_DeviceSlots::ClearToColor, 1, r, g, b);
  // An empty slot also answers 1, so the colour is recorded even when no device cleared anything.
  // A null context answers 0 and never reaches StoreBackground, which does not test its pointer.
  if (result == 1) StoreBackground(ctx, r, g, b);
  return result;
}

int DID_SetBackgroundColor(DID_Context* ctx, int r, int g, int b) {
  if (ctx == nullptr) return 0;
  const int result = DID_ForwardRequired(ctx, &DID_DeviceSlots::SetBackgroundColor, r, g, b);
  // On any other answer the colour recorded earlier stays, and DID_GetBackgroundColor keeps
  // returning it.
  if (result == 1) StoreBackground(ctx, r, g, b);
  return result;
}

int DID_GetOverrideColor(DID_Context* ctx, int* flags, int rgb[3]) {
  if (!DID_HaveContext(ctx)) return 0;
  if (flags != nullptr) *flags = ctx->overrideFlags;
  if (rgb != nullptr)
    for (int i = 0; i < 3; ++i) rgb[i] = ctx->overrideColor[i];
  return 1;
}

int DID_SetOverrideColor(DID_Context* ctx, int flags, const int rgb[3]) {
  if (!DID_HaveContext(ctx)) return 0;
  // The flags are replaced even when rgb is null, so an override can be switched on or off while
  // the stored colour stays as it was.
  ctx->overrideFlags = flags;
  if (rgb != nullptr)
    for (int i = 0; i < 3; ++i) ctx->overrideColor[i] = rgb[i];
  return 1;
}

int DID_GetDevicePalette(DID_Context* ctx, DID_Handle* palette) {
  if (!DID_HaveContext(ctx)) return 0;
  // The slot's answer is dropped, so 1 does not prove that a palette was written. A caller that
  // needs to know must preset *palette and compare.
  DID_Forward(ctx, &DID_DeviceSlots::GetPalette, 1, palette);
  return 1;
}

int DID_RealizePalette(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_Forward(ctx, &DID_DeviceSlots::RealizePalette, 1);
  return 1;
}

int DID_DeletePalette(DID_Context* ctx) {
  if (!DID_HaveContext(ctx)) return 0;
  DID_Forward(ctx, &DID_DeviceSlots::DeletePalette, 1);
  return 1;
}

IMG_ColorMap* DID_GetColorMap(DID_Context* ctx) {
  // The slot must run before the field is read, because it may set up the map. An empty slot
  // counts as 1, and the pointer is then returned as it stands, possibly null.
  if (DID_Forward(ctx, &DID_DeviceSlots::PrepareColorMap, 1) != 1) return nullptr;
  return ctx->colorMap;
}

int DID_EraseBackground(DID_Context* ctx) {
  return DID_Forward(ctx, &DID_DeviceSlots::EraseBackground, 1);
}

int DID_Flush(DID_Context* ctx) {
  return DID_Forward(ctx, &DID_DeviceSlots::Flush, 1);
}

int DID_HasDC(DID_Context* ctx, int /*unused1*/, int /*unused2*/) {
  return DID_ForwardRequired(ctx, &DID_DeviceSlots::HasDC);
}

int DID_CallSlot36(DID_Context* ctx, int value1, int value2) {
  return DID_Forward(ctx, &DID_DeviceSlots::ReservedTwoValues, 1, value1, value2);
}

int DID_SetLinePen(DID_Context* ctx, const OB_ColorEntry* colour) {
  return DID_Forward(ctx, &DID_DeviceSlots::SetLinePen, 1, colour, 0);
}

int DID_SetEdgePen(DID_Context* ctx, const OB_ColorEntry* colour) {
  return DID_Forward(ctx, &DID_DeviceSlots::SetEdgePen, 1, colour);
}

int DID_DrawRaster(DID_Context* ctx, RAS_Raster* raster, double sourceX, double sourceY,
                   double sourceWidth, double sourceHeight, int x, int y, int width, int height,
                   const DID_RasterTransparency* transparency) {
  return DID_Forward(ctx, &DID_DeviceSlots::DrawRaster, 1, raster, sourceX, sourceY, sourceWidth,
                     sourceHeight, x, y, width, height, transparency);
}

int DID_DrawImage(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sourceX,
                  int sourceY, int width, int height, int destinationX, int destinationY,
                  int transparent, const uint8_t* colour1, const uint8_t* colour2,
                  const uint8_t* colour3) {
  return DID_Forward(ctx, &DID_DeviceSlots::DrawImage, 1, image, options, sourceX, sourceY, width,
                     height, destinationX, destinationY, transparent, colour1, colour2, colour3);
}

int DID_GetTransform(DID_Context* ctx, UT_Transform* out) {
  if (out == nullptr) return 0;
  *out = UT_Transform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  // With an empty slot the caller keeps the identity and gets 1. A null context gives 0, but *out
  // has been overwritten by then.
  return DID_Forward(ctx, &DID_DeviceSlots::GetTransform, 1, out);
}

int DID_GetDeviceDepth(DID_Context* ctx) {
  return DID_HaveContext(ctx) ? ctx->deviceDepth : 0;
}

int DID_GetDeviceFlag(DID_Context* ctx) {
  return DID_HaveContext(ctx) ? ctx->deviceFlag : 0;
}

double DID_GetDeviceWidth(DID_Context* ctx) {
  return DID_HaveContext(ctx) ? ctx->realDeviceWidth : 0.0;
}

double DID_GetDeviceHeight(DID_Context* ctx) {
  return DID_HaveContext(ctx) ? ctx->realDeviceHeight : 0.0;
}

int DID_SetBoxDisplay(DID_Context* ctx, int on) {
  if (!DID_HaveContext(ctx)) return 0;
  // The per-kind drawing reads this after culling to decide whether a highlight box follows the
  // object.
  ctx->boxDisplay = on != 0 ? 1 : 0;
  return 1;
}

int DID_SetThziDados(DID_Context* ctx, int value) {
  if (!DID_HaveContext(ctx)) return 0;
  ctx->thinLine = value;
  return 1;
}

int DID_SetLineStyleVariant(DID_Context* ctx, int value) {
  if (!DID_HaveContext(ctx)) return 0;
  ctx->lineStyleVariant = value;
  return 1;
}

int DID_SetDashScale(DID_Context* ctx, double factor) {
  if (!DID_HaveContext(ctx)) return 0;
  ctx->dashScale = factor;
  return 1;
}

int DID_GetButtCapMode(void) {
  return g_buttCapMode;
}

int DID_SetButtCapMode(DID_Context* ctx, int mode) {
  // Stored before the context is tested, so a call with a null context still changes the mode for
  // devices opened later. The new mode also stays stored when the slot then answers something
  // other than 1.
  g_buttCapMode = mode;
  if (ctx == nullptr) return 1;
  return DID_ForwardRequired(ctx, &DID_DeviceSlots::SetButtCapMode, mode);
}
