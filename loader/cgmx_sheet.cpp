// The export's least driver: one sheet, one picture.
#include "loader/cgmx_sheet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"
#include "loader/cgmx_attributes.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_objects.h"
#include "loader/cgmx_structs.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_pending.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

void Unite(float* box, const float* other) {
  box[0] = std::fmin(box[0], other[0]);
  box[1] = std::fmin(box[1], other[1]);
  box[2] = std::fmax(box[2], other[2]);
  box[3] = std::fmax(box[3], other[3]);
}

bool AddsToDataBox(int kind) {
  return kind == OB_KIND_HOTSPOT || kind == OB_KIND_CALLOUT || kind == OB_KIND_ARC ||
         kind == OB_KIND_TEXT || kind == OB_KIND_REGULAR_POLYGON ||
         kind == OB_KIND_SYMBOL_INSTANCE || kind == OB_KIND_BEZIER;
}

// The box the VDC scale is computed from.
void DataBox(OB_Sheet* sheet, const std::vector<OB_Object*>& objects, float* box) {
  CGMX_ExportState* s = CGMX_GetExportState();
  box[0] = box[1] = box[2] = box[3] = 0;
  if (sheet->objects.count > 0) {
    box[0] = std::fmin(sheet->extent[0], sheet->extent[2]);
    box[1] = std::fmin(sheet->extent[1], sheet->extent[3]);
    box[2] = std::fmax(sheet->extent[0], sheet->extent[2]);
    box[3] = std::fmax(sheet->extent[1], sheet->extent[3]);
    for (OB_Object* object : objects) {
      if (!AddsToDataBox(object->kind)) continue;
      float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
      if (extent) Unite(box, extent);
    }
  }
  if (sheet->window) Unite(box, sheet->window->zoomBox);
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    box[0] = box[1] = -210;
    box[2] = box[3] = 210;
  }
  if (s->options.extentBox) Unite(box, s->options.extentBox);
}

// The declared width modes follow what most of the bundles use, so that
// every width of a loaded sheet goes out in the mode it was read with.
void ChooseWidthModes(const std::vector<OB_Object*>& objects) {
  CGMX_ExportState* s = CGMX_GetExportState();
  int line[2] = {0, 0}, marker[2] = {0, 0};
  for (OB_Object* object : objects) {
    if (OB_LineAttributes* l = OB_ObjectLineBundle(object)) line[l->widthMode == 1]++;
    if (OB_MarkerAttributes* m = OB_ObjectMarkerBundle(object)) marker[m->sizeMode == 1]++;
  }
  s->lineWidthMode = s->edgeWidthMode = line[1] > line[0] ? 1 : 0;
  s->markerSizeMode = marker[1] > marker[0] ? 1 : 0;
}

int WriteBody(OB_Sheet* sheet, const char* path, const std::vector<OB_Object*>& objects,
              int typeNameFlag, CGMX_ProgressFn progress) {
  CGMX_ExportState* s = CGMX_GetExportState();
  bool wide = s->options.vdcSize == 1;
  std::strncpy(s->pictureName, sheet->properties.name ? sheet->properties.name : "NO NAME",
               sizeof s->pictureName - 1);
  float box[4];
  DataBox(sheet, objects, box);
  double largest = std::fmax(std::fmax(std::fabs(box[0]), std::fabs(box[2])),
                             std::fmax(std::fabs(box[1]), std::fabs(box[3])));
  s->vdcScale = largest / (wide ? 1073741824.0 : 16384.0);
  s->inverseScale = s->vdcScale != 0 ? 1.0 / s->vdcScale : 1.0;
  s->nominalPixel = s->options.devicePixelSize > 0 ? s->options.devicePixelSize : largest / 1024.0;
  ChooseWidthModes(objects);
  float world[4];
  CGMX_WorldBox(world);
  for (int i = 0; i < 4; ++i) s->vdcExtent[i] = CGMX_Vdc(world[i]);
  ZXK_MetafileState* state = sheet->metafileState;
  state->vdcType = 0;
  state->scaleFlag = 1;
  state->metricScale = s->vdcScale;
  if (CGMX_BuildColourTable() || CGMX_WriteMetafileDescriptor(path) || CGMX_WriteDescriptorLists())
    return 1;
  if (sheet->patternTable && sheet->patternTable->list) {
    int n = sheet->patternTable->list->count + 1;
    s->patterns = static_cast<CGMX_PatternIndexEntry*>(
        std::calloc(static_cast<size_t>(n), sizeof(CGMX_PatternIndexEntry)));
    if (!s->patterns) return 1;
    s->patternCount = n;
    for (int i = 0; i < n; ++i) s->patterns[i] = {nullptr, -1};
  }
  s->cache.transparency = 1;
  s->cache.auxColor = s->background;
  s->figureOpen = 0;
  const char* type = "";
  if (typeNameFlag) {
    switch (sheet->properties.type) {
      case OB_SHEET_BASE:
        type = "base";
        break;
      case OB_SHEET_OVERLAY:
        type = sheet->properties.overlay == 1 ? "overlay" : "base";
        break;
      case OB_SHEET_REDLINE:
        type = "redline";
        break;
      default:
        type = "hotspot";
        break;
    }
  } else {
    std::strcpy(s->pictureName, "Kelsyn-Picture");
  }
  std::strncpy(s->typeName, type, sizeof s->typeName - 1);
  if (CGMX_BeginPicture(1)) return 1;
  if (CGMX_WriteClipRectangle(s->options.visibleArea)) return 1;
  int step = 0;
  for (OB_Object* object : objects) {
    if (++step > 20) {
      if (progress) progress();
      step = 0;
    }
    // Hotspots travel as application structures, which the full driver
    // writes.
    if (object->kind == OB_KIND_HOTSPOT) continue;
    if (CGMX_WriteObject(sheet, object, 1, s->inverseScale)) return 1;
  }
  if (s->figureOpen && CGMW_WriteNoParam(CGM_E_ENDFIGURE)) return 1;
  s->figureOpen = 0;
  if (CGMX_EndGroupStructure()) return 1;
  if (s->options.preferences) CGMX_WriteDefaultAttributes(sheet, 1, s->inverseScale);
  return CGMW_WriteNoParam(CGM_E_ENDPIC) || CGMW_WriteNoParam(CGM_E_ENDMF);
}

}  // namespace

int CGMX_WriteSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                    const CGMX_ExportOptions* options, FONT_Entry*, int typeNameFlag,
                    CGMX_ProgressFn progress, CGMX_EmptyGroupsFn) {
  if (progress) progress();
  if (!sheet || !path || !options) return 1;
  CGMX_ResetExportState(sheet, options);
  ZXK_AttachMetafileState(sheet);
  if (!sheet->metafileState) return 1;
  std::vector<OB_Object*> list;
  if (objects) {
    for (int i = 0; i < count; ++i)
      if (objects[i]) list.push_back(objects[i]);
  } else {
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) list.push_back(OB_ObjectOfLink(l));
  }
  int result = 1;
  CGMW_Init(nullptr, nullptr);
  CGMW_SetOption(0);
  int output = CGMW_Open(path, options->binary ? CGMW_BINARY : CGMW_CLEAR_TEXT);
  if (output >= 0 && CGMW_Select(output) == 0)
    result = WriteBody(sheet, path, list, typeNameFlag, progress) ? 1 : 0;
  CGMX_FreeExportState();
  if (output < 0 || CGMW_Close(output) != 0) result = 1;
  CGMW_CloseAll();
  return result;
}

int CGMX_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                   FONT_Entry* fontList, CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  return CGMX_WriteSheet(sheet, path, nullptr, 0, options, fontList, 1, progress, emptyGroups);
}

int CGMX_SaveSheetObjects(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                          const CGMX_ExportOptions* options, FONT_Entry* fontList,
                          CGMX_ProgressFn progress) {
  return CGMX_WriteSheet(sheet, path, objects, count, options, fontList, 1, progress, nullptr);
}
