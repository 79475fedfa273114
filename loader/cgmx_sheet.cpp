// The export driver: the entry points, the order in which a metafile is
// written, the VDC scale, the object loop with its progress steps, the
// pictures that composed sheets carry as markers, and the replacement of the
// target file once the metafile is complete.
#include "loader/cgmx_sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "foundation/ut_dict.h"
#include "foundation/ut_error.h"
#include "foundation/ut_list.h"
#include "foundation/ut_sidefile.h"
#include "loader/cgmx_aps.h"
#include "loader/cgmx_attributes.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_objects.h"
#include "loader/cgmx_structs.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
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

// The declared width modes follow what most of the bundles use, each of
// line widths, edge widths and marker sizes on its own, so that every width
// of a loaded sheet goes out in the mode it was read with. A sheet without
// edges (or without lines) declares for them what the other widths use.
void ChooseWidthModes(const std::vector<OB_Object*>& objects) {
  CGMX_ExportState* s = CGMX_GetExportState();
  int line[2] = {0, 0}, edge[2] = {0, 0}, marker[2] = {0, 0};
  for (OB_Object* object : objects) {
    if (OB_LineAttributes* l = OB_ObjectLineBundle(object)) {
      const int roles = CGMX_WidthRoles(object);
      if (roles & 1) line[l->widthMode == 1]++;
      if (roles & 2) edge[l->widthMode == 1]++;
    }
    if (OB_MarkerAttributes* m = OB_ObjectMarkerBundle(object)) marker[m->sizeMode == 1]++;
  }
  const bool noLines = line[0] + line[1] == 0, noEdges = edge[0] + edge[1] == 0;
  if (noLines) std::memcpy(line, edge, sizeof line);
  if (noEdges) std::memcpy(edge, line, sizeof edge);
  s->lineWidthMode = line[1] > line[0] ? 1 : 0;
  s->edgeWidthMode = edge[1] > edge[0] ? 1 : 0;
  s->markerSizeMode = marker[1] > marker[0] ? 1 : 0;
}

void CopyName(char* to, size_t size, const std::string& from) {
  std::snprintf(to, size, "%s", from.c_str());
}

// A picture marker of a composed sheet, taken apart.
struct Marker {
  std::string name, type, creator, date, description, color, visibility, file;
};

// A text at (0, 0), centred, whose text holds the seven tags of a composed
// sheet's picture marker in their order; anything else is an ordinary text.
bool ParseMarker(OB_Object* object, Marker* out) {
  if (object->kind != OB_KIND_TEXT) return false;
  auto* text = static_cast<HV_TextObject*>(OB_KindRecord(object));
  const OB_Point& at = text->content.location;
  if (at.x != 0 || at.y != 0 || at.flags != 0 || text->attributes.anchor != 4 ||
      !text->content.text)
    return false;
  // Marker texts are made one character a byte; a wider character keeps a
  // place holder so that the tags are still found.
  std::string s;
  for (const uint16_t* c = text->content.text; *c; ++c) s += *c < 256 ? static_cast<char>(*c) : '?';
  static const char* const kTags[7] = {
      ":type:", ":crea:", ":date:", ":desc:", ":colr:", ":visi:", ":file:"};
  size_t at7[7];
  size_t from = 0;
  for (int i = 0; i < 7; ++i) {
    size_t found = s.find(kTags[i], from);
    if (found == std::string::npos) return false;
    at7[i] = found;
    from = found + 6;
  }
  auto part = [&](int i) {
    size_t begin = at7[i] + 6;
    size_t end = i + 1 < 7 ? at7[i + 1] : s.size();
    return s.substr(begin, end - begin);
  };
  out->name = s.substr(0, at7[0]);
  out->type = part(0);
  out->creator = part(1);
  out->date = part(2);
  out->description = part(3);
  out->color = part(4);
  out->visibility = part(5);
  out->file = part(6);
  return true;
}

// The picture structures after a picture's begin: PictureProperties of the
// sheet or of a marker, then Preferences and PageProperties when the options
// carry their records.
int WritePictureStructures(const OB_Sheet* sheet, const CGMX_PictureMarker* marker) {
  const CGMX_ExportOptions& o = CGMX_GetExportState()->options;
  if (marker ? CGMX_WriteMarkerPictureProperties(marker) : CGMX_WriteSheetPictureProperties(sheet))
    return 1;
  if (o.preferences && CGMX_WritePreferences()) return 1;
  return o.page ? CGMX_WritePageProperties() : 0;
}

// Ends the open figure and group structure of the picture.
int ClosePictureContent(void) {
  CGMX_ExportState* s = CGMX_GetExportState();
  if (s->figureOpen && CGMW_WriteNoParam(CGM_E_ENDFIGURE)) return 1;
  s->figureOpen = 0;
  return CGMX_EndGroupStructure();
}

int BeginMarkerPicture(const Marker& m) {
  CGMX_ExportState* s = CGMX_GetExportState();
  if (ClosePictureContent()) return 1;
  CGMX_ResetPictureState();
  CopyName(s->pictureName, sizeof s->pictureName, m.name);
  CopyName(s->typeName, sizeof s->typeName, m.type);
  if (CGMX_BeginPicture(0)) return 1;
  const CGMX_PictureMarker values{m.name.c_str(),       m.type.c_str(),        m.creator.c_str(),
                                  m.date.c_str(),       m.description.c_str(), m.color.c_str(),
                                  m.visibility.c_str(), m.file.c_str()};
  return WritePictureStructures(nullptr, &values);
}

int WriteBody(OB_Sheet* sheet, const char* path, const std::vector<OB_Object*>& objects,
              int typeNameFlag, CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  CGMX_ExportState* s = CGMX_GetExportState();
  bool wide = s->options.vdcSize == 1;
  const OB_SheetMainProperties& p = sheet->properties;
  CopyName(s->pictureName, sizeof s->pictureName, p.name ? p.name : "NO NAME");
  float box[4];
  DataBox(sheet, objects, box);
  if (!std::isfinite(box[0]) || !std::isfinite(box[1]) || !std::isfinite(box[2]) ||
      !std::isfinite(box[3])) {
    UT_Diagnostic(
        "[CGMX_WriteSheet] ***The drawing's extent is not finite: no VDC extent holds "
        "its objects***\n");
    return 1;
  }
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
  {
    const UT_Dict* patterns = sheet->patternTable;
    const int n = (patterns && patterns->list ? patterns->list->count : 0) + 1;
    s->patterns = static_cast<CGMX_PatternIndexEntry*>(
        std::calloc(static_cast<size_t>(n), sizeof(CGMX_PatternIndexEntry)));
    if (!s->patterns) return 1;
    s->patternCount = n;
    for (int i = 0; i < n; ++i) s->patterns[i] = {nullptr, -1};
  }
  s->cache.transparency = 1;
  s->cache.auxColor = s->background;
  s->figureOpen = 0;
  const char* type = typeNameFlag ? OB_SheetTypeWord(&p) : "";
  if (!typeNameFlag) CopyName(s->pictureName, sizeof s->pictureName, "Kelsyn-Picture");
  CopyName(s->typeName, sizeof s->typeName, type);
  if (CGMX_BeginPicture(1)) return 1;
  if (WritePictureStructures(sheet, nullptr)) return 1;
  if (CGMX_WriteClipRectangle(s->options.visibleArea)) return 1;
  int step = 0;
  size_t index = 0;
  for (OB_Object* object : objects) {
    ++index;
    if (++step > 20) {
      if (progress) progress();
      step = 0;
    }
    Marker marker;
    if (ParseMarker(object, &marker)) {
      if (BeginMarkerPicture(marker)) return 1;
      continue;
    }
    // Hotspots travel as application structures around their objects.
    if (object->kind == OB_KIND_HOTSPOT) continue;
    // A reason left by an earlier object that was written after all is not
    // this object's.
    CGMW_ClearRefusal();
    if (CGMX_WriteObject(sheet, object, 1, s->inverseScale)) {
      const char* reason = CGMW_Refusal();
      UT_Diagnostic(
          "[CGMX_WriteSheet] ***Object %zu of %zu (kind %d%s%s) could not be written%s%s; "
          "%s is not saved***\n",
          index, objects.size(), object->kind, object->name ? ", " : "",
          object->name ? object->name : "", *reason ? ": " : "", reason, path);
      return 1;
    }
  }
  if (ClosePictureContent()) return 1;
  if (s->options.preferences) CGMX_WriteDefaultAttributes(sheet, 1, s->inverseScale);
  if (s->options.version == 4 && CGMX_WriteUnwrittenGroups(sheet, emptyGroups)) return 1;
  return CGMW_WriteNoParam(CGM_E_ENDPIC) || CGMW_WriteNoParam(CGM_E_ENDMF);
}

}  // namespace

int CGMX_WriteSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                    const CGMX_ExportOptions* options, FONT_Entry*, int typeNameFlag,
                    CGMX_ProgressFn progress, CGMX_EmptyGroupsFn emptyGroups) {
  if (progress) progress();
  if (!sheet || !path || !*path || !options) return 1;
  CGMX_ResetExportState(sheet, options);
  // Saving writes the VDC set-up and the character sets it declares into
  // the sheet's state: a state other sheets share is copied first.
  ZXK_AttachMetafileState(sheet);
  if (!ZXK_OwnMetafileState(sheet)) return 1;
  std::vector<OB_Object*> list;
  if (objects) {
    for (int i = 0; i < count; ++i)
      if (objects[i]) list.push_back(objects[i]);
  } else {
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) list.push_back(OB_ObjectOfLink(l));
  }
  const bool createOnly = options->createOnly != 0;
  // A new file takes the name itself: a link there makes the name taken.
  const std::string target = createOnly ? std::string(path) : UT_ReplacedFile(path);
  if (target.empty()) {
    UT_Diagnostic(
        "[CGMX_WriteSheet] ***%s: a link of another user (or a loop of links) is not followed, and "
        "nothing is written***\n",
        path);
    return 1;
  }
  UT_SideFile side;
  if (!UT_MakeSideFile(target.c_str(), &side)) return 1;
  int result = 1;
  CGMW_Init(nullptr, nullptr);
  CGMW_SetOption(0);
  int output = CGMW_Open(side.writePath.c_str(), options->binary ? CGMW_BINARY : CGMW_CLEAR_TEXT);
  if (output >= 0 && CGMW_Select(output) == 0)
    result = WriteBody(sheet, path, list, typeNameFlag, progress, emptyGroups) ? 1 : 0;
  CGMX_FreeExportState();
  if (output < 0 || CGMW_Close(output) != 0) result = 1;
  CGMW_CloseAll();
  bool taken = false;
  if (result == 0) {
    const bool committed =
        createOnly ? UT_CommitSideFileAsNew(&side, target) : UT_CommitSideFile(&side, target);
    if (!committed) {
      taken = createOnly && errno == EEXIST;
      result = 1;
    }
  }
  if (result != 0) {
    UT_DiscardSideFile(&side);
    if (taken) {
      // The caller takes another name and says which file it wrote.
      UT_LastError = CGMX_TARGET_TAKEN;
    } else {
      UT_Diagnostic("[CGMX_WriteSheet] ***%s is not saved; the file there is left as it was***\n",
                    path);
    }
  }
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
