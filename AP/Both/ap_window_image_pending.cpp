/*
 * Gathers what a window picture has to show: the visible sheets, the box around their contents and
 * the pixel size of that box. The collector walks each sheet's objects, merges the boxes of sheets
 * with something drawable, then derives the size from the length of one device pixel. The sheet
 * list passes to the caller only on success; each failure after the listing frees it here.
 */
#include "AP/Both/ap_window_image_pending.h"

#include <cmath>
#include <cstdlib>

#include "foundation/ut_error.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Objects the window image draws: graphic kinds (hotspots excluded).
bool Drawable(const OB_Object* o) {
  return o && o->kind >= 0 && o->kind < 17 && (OB_KindMaskTable[o->kind] & 1791) != 0;
}

}  // namespace

int AP_CollectVisibleSheets(OB_Window* window, OB_Sheet*** out, int* outCount, float* outBox,
                            int boxGiven, int* single, int* width, int* height) {
  if (!window || !out || !outCount || !outBox || !single || !width || !height) return 0;
  *out = nullptr;
  *outCount = 0;
  *single = 0;
  if (!window->sheets.head) {
    UT_LastError = 12035;
    return 0;
  }
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (OB_ListVisibleSheets(window, &sheets, &count) != 0 || count == 0) {
    std::free(sheets);
    UT_LastError = 12036;
    return 0;
  }
  int drawable = 0;
  OB_Object* only = nullptr;
  bool first = true;
  float box[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    OB_Sheet* s = sheets[i];
    int n = 0;
    for (OB_ListLink* l = s->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (!Drawable(o)) continue;
      ++n;
      ++drawable;
      // Holds the last drawable object seen, so it identifies the sole one only while the total is
      // 1.
      only = o;
    }
    if (n == 0) continue;
    // The extent is read just below, so a stale one must be recomputed first.
    if (s->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(s);
    const OB_SheetProperties& p = s->properties;
    // Sheet to world: an extent of 0 to 10 with scale 2 and offset 5 becomes 5 to 25.
    const float b[4] = {s->extent[0] * p.scale + p.xOffset, s->extent[1] * p.scale + p.yOffset,
                        s->extent[2] * p.scale + p.xOffset, s->extent[3] * p.scale + p.yOffset};
    if (first) {
      for (int k = 0; k < 4; ++k) box[k] = b[k];
      first = false;
    } else {
      box[0] = std::fmin(box[0], b[0]), box[1] = std::fmin(box[1], b[1]);
      box[2] = std::fmax(box[2], b[2]), box[3] = std::fmax(box[3], b[3]);
    }
  }
  if (drawable == 0) {
    std::free(sheets);
    UT_LastError = 12039;
    return 0;
  }
  float pixel = 0;
  // A failed or zero conversion falls back to 1, since the size below is divided by this length.
  if (OB_LengthFromDevice(window, &pixel, 1.0f) != 0 || !(std::fabs(pixel) > 0)) pixel = 1;
  pixel = std::fabs(pixel);
  // A given box is left as it came, and the union is then unused. Otherwise, with a pixel of 0.5,
  // a union from 0 to 100 grows to -2 to 102, which is 208 pixels.
  if (!boxGiven) {
    box[0] -= 4 * pixel, box[1] -= 4 * pixel;
    box[2] += 4 * pixel, box[3] += 4 * pixel;
    for (int k = 0; k < 4; ++k) outBox[k] = box[k];
  }
  const double w = std::fabs(outBox[2] - outBox[0]) / pixel;
  const double h = std::fabs(outBox[3] - outBox[1]) / pixel;
  *width = static_cast<int>(std::fmin(std::lround(w), 1 << 16));
  *height = static_cast<int>(std::fmin(std::lround(h), 1 << 16));
  if (drawable == 1 && only && only->kind == OB_KIND_CELL_ARRAY) {
    auto* cell = static_cast<HV_CellArrayObject*>(OB_KindRecord(only));
    // An array without cells keeps the size computed from the box.
    if (cell && cell->geometry.nx > 0 && cell->geometry.ny > 0) {
      *single = 1;
      *width = cell->geometry.nx;
      *height = cell->geometry.ny;
    }
  }
  *out = sheets;
  *outCount = count;
  return 1;
}

// Least form until the window-image unit renders and writes the picture:
// nothing is written and the save reports failure.
int AP_SaveWindowImage(const AP_WindowImageRequest*) {
  return 0;
}
