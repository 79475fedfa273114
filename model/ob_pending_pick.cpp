// The sheet-to-device transform that picking and group lookup share, and the
// least form of the per-object hit test that the picking unit replaces.
#include <cstring>

#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_pending.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

// Joins a sheet's scale and offset with its window's transform into six floats, and answers hit
// tests by comparing an object's extent with the pick box in sheet units, without using that
// transform.
int OB_GetSheetDeviceTransform(OB_Window* window, OB_Sheet* sheet, float* out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW || OB_RecordKind(sheet) != OB_KIND_SHEET)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  const UT_Transform& v = window->properties.transform;
  const OB_SheetProperties& p = sheet->properties;
  const float s = p.scale, ox = p.xOffset, oy = p.yOffset;
  const float t[6] = {
      s * v.a, s * v.b, s * v.c, s * v.d, ox * v.a + oy * v.c + v.e, ox * v.b + oy * v.d + v.f};
  std::memcpy(out, t, sizeof t);
  return 0;
}

// Counts a hit when extent and box overlap, edges included: an extent from 0 to 10 meets a box
// from 10 to 12. Both need their lower corner first, as nothing reorders them here.
int OB_HitTestObject(OB_Object* object, const float*, const float*, const float* sheetBox, int, int,
                     void*) {
  OB_SetLastError(OB_ERR_NONE);
  const float* e = OB_KindRecordExtent(OB_RecordKind(object), OB_KindRecord(object));
  if (!e) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 0;
  }
  if (!sheetBox) return 0;
  return e[0] <= sheetBox[2] && e[1] <= sheetBox[3] && e[2] >= sheetBox[0] && e[3] >= sheetBox[1]
             ? 1
             : 0;
}
