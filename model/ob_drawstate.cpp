// Drawing state and drawing switches.
#include "model/ob_drawstate.h"

#include "model/ob_app.h"
#include "model/ob_metafile.h"
#include "model/ob_sheet.h"

namespace {

OB_DrawingState g_state{};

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

// The clip rectangle a sheet's metafile gave (CLIP RECTANGLE), in VDC as
// the loader placed it; 0 with the box untouched when it gave none.
int OB_GetSheetClipRectangle(OB_Sheet* sheet, float* box) {
  if (sheet == nullptr || box == nullptr || sheet->kind != OB_KIND_SHEET) return 0;
  const ZXK_MetafileState* state = sheet->metafileState;
  if (state == nullptr || !(state->given & ZXK_GIVEN_CLIP_RECTANGLE)) return 0;
  for (int i = 0; i < 4; ++i) box[i] = state->clipRect[i];
  return 1;
}
