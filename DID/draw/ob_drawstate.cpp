// Drawing state and drawing switches.
#include "DID/draw/ob_drawstate.h"

#include "DID/draw/did_view.h"
#include "model/ob_app.h"

namespace {

OB_DrawingState g_state{};

// The object model's code for a missing argument.
constexpr int kMissingArgument = 6;

}  // namespace

OB_DrawingState* OB_GetDrawingState(void) {
  return &g_state;
}

int OB_GetBlinkPending(void) {
  return g_state.blinkPending;
}

int OB_SetBlinkPending(int value) {
  g_state.blinkPending = value;
  return 0;
}

int OB_GetTextHalos(void) {
  return g_state.textHalos;
}

int OB_SetTextHalos(int on) {
  g_state.textHalos = on != 0 ? 1 : 0;
  return 0;
}

int OB_GetHaloWidth(int* mode, float* width) {
  if (mode != nullptr) *mode = g_state.haloMode;
  if (width != nullptr) *width = g_state.haloWidth;
  return 0;
}

int OB_SetHaloWidth(int mode, float width) {
  g_state.haloMode = mode;
  g_state.haloWidth = width;
  return 0;
}

// Least form: the metafile state that records a CLIP RECTANGLE (and its
// given-flag 0x10) is the metafile loader's record, which does not exist yet;
// until the loader fills it no sheet carries a clip rectangle, so the answer
// is 0 with the box untouched. The loader completes this by reading the
// sheet's metafile state.
int OB_GetSheetClipRectangle(OB_Sheet* /*sheet*/, float* /*box*/) {
  return 0;
}

int OB_SetIdentityTransform(DID_Context* ctx) {
  static const UT_Transform identity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  if (ctx == nullptr) return 1;
  DID_ComposeTransform(ctx, &identity, &identity, 1);
  return 0;
}

int OB_ResetDrawingTransform(DID_Context* ctx) {
  OB_SetLastError(0);
  if (ctx == nullptr) {
    OB_SetLastError(kMissingArgument);
    return 1;
  }
  OB_SetIdentityTransform(ctx);
  return 0;
}
