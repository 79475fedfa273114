// Metafile state: built-in defaults, the bounded colour table, and the
// attribute and picture-state element callbacks.
#include "loader/zxk_state.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/zxk_driver.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"

namespace {

void FreeCharsets(ZXK_CharsetList* list) {
  if (list->designations) {
    for (int i = 0; i < list->count; ++i) std::free(list->designations[i].data);
  }
  std::free(list->designations);
  std::free(list->kinds);
  *list = {0, nullptr, nullptr};
}

void FreeBundles(ZXK_MetafileState* state) {
  OB_FreeLineAttributes(&state->line, OB_LINE_ALL, 0);
  OB_FreeLineAttributes(&state->edge, OB_LINE_ALL, 0);
  OB_FreeFillAttributes(&state->fill, OB_FILL_ALL, 0);
  OB_FreeMarkerAttributes(&state->marker, OB_MARKER_ALL, 0);
  OB_FreeTextAttributes(&state->text, OB_TEXT_ALL, 0);
}

// The sheet colour entry of a red, green, blue triple, added when missing.
OB_ColorEntry* SheetColor(OB_Sheet* sheet, const int32_t* rgb) {
  if (!sheet || !sheet->colorTable) return nullptr;
  OB_ColorEntry* entry = nullptr;
  if (OB_ColorTableFindRGB(sheet->colorTable, rgb[0], rgb[1], rgb[2], &entry) && entry)
    return entry;
  OB_ColorTableAdd(sheet->colorTable, rgb[0], rgb[1], rgb[2], nullptr, &entry);
  return entry;
}

int ClampComponent(double value) {
  if (!(value > 0)) return 0;
  if (value > 255) return 255;
  return static_cast<int>(std::lround(value));
}

// A colour element's value in 0..255 components.
void ElementRGB(const ZXK_MetafileState* state, const CGM_Colour* colour, int32_t* rgb) {
  if (colour->mode == 0) {
    ZXK_IndexColor(state, colour->index, rgb);
    return;
  }
  const int32_t raw[3] = {colour->red, colour->green, colour->blue};
  for (int i = 0; i < 3; ++i)
    rgb[i] = ClampComponent(raw[i] * static_cast<double>(state->colorScale) + state->colorOffset);
}

ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}

ZXK_MetafileState* St(RTI_ElementInfo* info) {
  return ZXK_CurrentState(Ctx(info));
}

// Size values: scaled sizes stay factors, absolute ones are VDC.
float SizeValue(const ZXK_MetafileState* state, const RTI_Size* size) {
  if (size->valueType == 1) return static_cast<float>(size->value.r);
  return state->vdcType == 1 ? static_cast<float>(size->value.r)
                             : static_cast<float>(size->value.i);
}

int ColourCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  int32_t rgb[3];
  ElementRGB(state, static_cast<const CGM_Colour*>(record), rgb);
  OB_Sheet* sheet = Ctx(info)->sheet;
  OB_ColorEntry* entry = SheetColor(sheet, rgb);
  switch (info->code) {
    case CGM_E_LINECOLR:
      state->line.color = entry;
      break;
    case CGM_E_EDGECOLR:
      state->edge.color = entry;
      break;
    case CGM_E_FILLCOLR:
      state->fill.color = entry;
      break;
    case CGM_E_MARKERCOLR:
      state->marker.color = entry;
      break;
    case CGM_E_TEXTCOLR:
      state->text.color = entry;
      break;
    case CGM_E_SYMBOLCOLR:
      state->symbolColor[0] = 1;
      std::memcpy(&state->symbolColor[1], rgb, sizeof rgb);
      break;
    default:
      break;
  }
  return 1;
}

int IntCallback(RTI_ElementInfo* info, int value) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  switch (info->code) {
    case CGM_E_LINETYPE:
      state->line.lineType = value >= 2 && value <= 15 ? value : 1;
      break;
    case CGM_E_EDGETYPE:
      state->edge.lineType = value >= 2 && value <= 15 ? value : 1;
      break;
    case CGM_E_INTSTYLE:
      state->fill.interiorStyle = value >= 1 && value <= 4 ? value + 1 : 0;
      break;
    case CGM_E_EDGEVIS:
      state->fill.edgeVisibility = value == 1 ? 1 : 0;
      break;
    case CGM_E_HATCHINDEX:
      state->fill.hatchIndex = value;
      break;
    case CGM_E_MARKERTYPE:
      state->marker.markerType = value >= 2 && value <= 5 ? value : 1;
      break;
    case CGM_E_TEXTPATH:
      state->text.path = value == 1 ? 1 : value == 2 ? 3 : value == 3 ? 2 : 0;
      break;
    case CGM_E_TEXTPREC:
      state->text.precision = value == 1 ? 2 : value == 2 ? 3 : 1;
      break;
    case CGM_E_CHARSETINDEX:
      state->charsetIndex = value;
      break;
    case CGM_E_ALTCHARSETINDEX:
      state->altCharsetIndex = value;
      break;
    case CGM_E_RESTRTEXTTYPE:
      state->restrictedTextType = value;
      break;
    case CGM_E_SYMBOLLIBINDEX:
      state->symbolLibraryIndex = value > 1 ? value - 1 : 0;
      break;
    case CGM_E_TEXTFONTINDEX:
      if (value >= 1 && value <= state->fontCount && state->fontList) {
        char* copy = strdup(state->fontList[value - 1]);
        if (!copy) return 0;
        std::free(state->text.fontName);
        state->text.fontName = copy;
        state->text.font = nullptr;
      }
      break;
    case CGM_E_MAXCOLRINDEX:
      if (ZXK_SizeColorTable(state, value) != 0) {
        std::printf("[ZXK_MaxColorIndex] maximum colour index %d refused\n", value);
        return 0;
      }
      break;
    case CGM_E_COLRMODE:
      state->colorMode = value;
      break;
    case CGM_E_VDCTYPE:
      state->vdcType = value == 1 ? 1 : 0;
      break;
    default:
      break;
  }
  return 1;
}

int SizeCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* size = static_cast<const RTI_Size*>(record);
  float value = SizeValue(state, size);
  switch (info->code) {
    case CGM_E_LINEWIDTH:
      state->line.lineWidth = value;
      state->line.widthMode = size->mode == 1 ? 1 : 0;
      break;
    case CGM_E_EDGEWIDTH:
      state->edge.lineWidth = value;
      state->edge.widthMode = size->mode == 1 ? 1 : 0;
      break;
    case CGM_E_MARKERSIZE:
      state->marker.markerSize = value;
      state->marker.sizeMode = size->mode;
      break;
    default:
      break;
  }
  return 1;
}

int CharHeightCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* value = static_cast<const CGM_VdcValue*>(record);
  state->text.height =
      static_cast<float>(state->vdcType == 1 ? std::fabs(value->r) : std::abs(value->i));
  return 1;
}

int RealCallback(RTI_ElementInfo* info, double value) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const ZXK_PictureSettings* settings = Ctx(info)->settings;
  if (info->code == CGM_E_CHAREXPAN) {
    if (settings) value *= settings->expansionFactor;
    state->text.expansion = value >= 0.1 && value <= 10 ? static_cast<float>(value) : 1.0f;
  }
  if (info->code == CGM_E_CHARSPACE) {
    if (settings) value *= settings->spacingFactor;
    state->text.spacing = value >= -2 && value <= 2 ? static_cast<float>(value) : 0.0f;
  }
  return 1;
}

float VdcFloat(const ZXK_MetafileState* state, const CGM_VdcValue& v) {
  return state->vdcType == 1 ? static_cast<float>(v.r) : static_cast<float>(v.i);
}

int VectorPairCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* pair = static_cast<const RTI_VectorPair*>(record);
  float up[2] = {VdcFloat(state, pair->first.x), VdcFloat(state, pair->first.y)};
  float base[2] = {VdcFloat(state, pair->second.x), VdcFloat(state, pair->second.y)};
  if (info->code == CGM_E_CHARORI) {
    std::memcpy(state->text.upVector, up, sizeof up);
    std::memcpy(state->text.baseVector, base, sizeof base);
  } else if (info->code == CGM_E_SYMBOLORI) {
    // Only the directions are kept; a zero-length vector keeps the old one,
    // so nothing is ever divided by a zero length.
    double upLength = std::hypot(up[0], up[1]);
    double baseLength = std::hypot(base[0], base[1]);
    if (upLength > 0 && std::isfinite(upLength)) {
      state->symbolUp[0] = static_cast<float>(up[0] / upLength);
      state->symbolUp[1] = static_cast<float>(up[1] / upLength);
    }
    if (baseLength > 0 && std::isfinite(baseLength)) {
      state->symbolBase[0] = static_cast<float>(base[0] / baseLength);
      state->symbolBase[1] = static_cast<float>(base[1] / baseLength);
    }
  }
  return 1;
}

int TextAlignCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* align = static_cast<const RTI_TextAlignment*>(record);
  state->text.hAlign = align->horizontal;
  state->text.vAlign = align->vertical;
  state->text.contHAlign = static_cast<float>(align->continuousHorizontal);
  state->text.contVAlign = static_cast<float>(align->continuousVertical);
  return 1;
}

int ColourTableCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  if (ZXK_StoreColorTable(state, static_cast<const RTI_ColourTable*>(record)) < 0) {
    std::fprintf(stderr, "[ZXK_ColorTableCallback] colour table entries outside 0..%d refused\n",
                 state->colorCount - 1);
    Ctx(info)->dropped[CGM_E_COLRTABLE]++;
  }
  return 1;
}

int FigureCallback(RTI_ElementInfo* info) {
  ZXK_MetafileState* state = St(info);
  if (state) state->figureState = info->code == CGM_E_BEGFIGURE ? 1 : 0;
  return 1;
}

int DefaultsCallback(RTI_ElementInfo* info) {
  Ctx(info)->inDefaults = info->code == CGM_E_BEGMFDEFAULTS ? 1 : 0;
  return 1;
}

int ColourExtentCallback(RTI_ElementInfo* info, int* minimum, int* maximum) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  double span = static_cast<double>(maximum[0]) - minimum[0];
  if (span != 0) {
    state->colorScale = static_cast<float>(255.0 / span);
    state->colorOffset = static_cast<float>(-minimum[0] * 255.0 / span);
  }
  return 1;
}

int ScaleModeCallback(RTI_ElementInfo* info, int mode, double factor) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  state->scaleFlag = mode == 1 ? 1 : 0;
  state->metricScale = factor;
  return 1;
}

int SymbolSizeCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* size = static_cast<const RTI_SymbolSize*>(record);
  float first = VdcFloat(state, size->first);
  if (size->scale == 0) {
    state->symbolHeight = first;
  } else if (size->scale == 1) {
    state->symbolWidth = first;
  } else {
    state->symbolWidth = first;
    state->symbolHeight = VdcFloat(state, size->second);
  }
  return 1;
}

// CHARACTER SET LIST: kept in the state with copies of the designations.
int CharsetListCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* list = static_cast<const RTI_CharSetList*>(record);
  if (list->count < 0 || list->count > 4096) return 0;
  ZXK_CharsetList copy{list->count, nullptr, nullptr};
  if (list->count > 0) {
    copy.kinds = static_cast<int*>(std::calloc(static_cast<size_t>(list->count), sizeof(int)));
    copy.designations =
        static_cast<CGM_Span*>(std::calloc(static_cast<size_t>(list->count), sizeof(CGM_Span)));
    if (!copy.kinds || !copy.designations) {
      FreeCharsets(&copy);
      return 0;
    }
    for (int i = 0; i < list->count; ++i) {
      copy.kinds[i] = list->types[i];
      int32_t length = list->designations[i].length;
      if (length < 0) length = 0;
      copy.designations[i].data = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
      if (!copy.designations[i].data) {
        FreeCharsets(&copy);
        return 0;
      }
      if (length)
        std::memcpy(copy.designations[i].data, list->designations[i].data,
                    static_cast<size_t>(length));
      copy.designations[i].data[length] = 0;
      copy.designations[i].length = length;
    }
  }
  FreeCharsets(&state->charsets);
  state->charsets = copy;
  return 1;
}

int AcceptCallback(RTI_ElementInfo*) {
  return 1;
}

// APPLICATION DATA: object names (3286) and leaving the current group (3284).
int ApplicationDataCallback(RTI_ElementInfo* info, void* record) {
  const auto* data = static_cast<const RTI_Escape*>(record);
  ZXK_LoadContext* context = Ctx(info);
  if (data->identifier == 3284) context->currentGroup = nullptr;
  if (data->identifier != 3286) return 1;
  int length = data->data.length;
  if (length < 0) length = 0;
  if (length > 255) length = 255;
  std::memcpy(context->pendingName, data->data.data, static_cast<size_t>(length));
  context->pendingName[length] = 0;
  if (strcasecmp(context->pendingName, "none") == 0) context->pendingName[0] = 0;
  return 1;
}

}  // namespace

int ZXK_InitMetafileState(ZXK_MetafileState* state, OB_Sheet* sheet) {
  std::memset(state, 0, sizeof *state);
  state->colorScale = 1.0f;
  state->metricScale = 1.0;
  state->text.height = 1.0f;
  state->text.upVector[1] = 1.0f;
  state->text.baseVector[0] = 1.0f;
  state->text.expansion = 1.0f;
  state->line.lineType = 1;
  state->line.lineWidth = 1.0f;
  state->line.widthMode = 1;
  state->edge = state->line;
  state->marker.markerType = 3;
  state->marker.markerSize = 1.0f;
  state->marker.sizeMode = 1;
  state->symbolUp[1] = 1.0f;
  state->symbolBase[0] = 1.0f;
  state->charsetIndex = 1;
  state->altCharsetIndex = 1;
  state->vdcExtent[2] = state->vdcExtent[3] = 32767.0f;
  if (sheet) OB_ColorTableFind(sheet->colorTable, "white", &state->backgroundColor);
  if (ZXK_SizeColorTable(state, 63) != 0) return 1;
  if (sheet) {
    if (!OB_CopyLineAttributes(&state->line, &sheet->defaultLine, OB_LINE_ALL) ||
        !OB_CopyLineAttributes(&state->edge, &sheet->defaultLine, OB_LINE_ALL) ||
        !OB_CopyFillAttributes(&state->fill, &sheet->defaultFill, OB_FILL_ALL) ||
        !OB_CopyMarkerAttributes(&state->marker, &sheet->defaultMarker, OB_MARKER_ALL) ||
        !OB_CopyTextAttributes(&state->text, &sheet->defaultText, OB_TEXT_ALL))
      return 1;
  }
  return 0;
}

int ZXK_CopyAttributeState(ZXK_MetafileState* to, const ZXK_MetafileState* from) {
  if (!to || !from || to == from) return 0;
  if (!OB_CopyLineAttributes(&to->line, &from->line, OB_LINE_ALL) ||
      !OB_CopyLineAttributes(&to->edge, &from->edge, OB_LINE_ALL) ||
      !OB_CopyFillAttributes(&to->fill, &from->fill, OB_FILL_ALL) ||
      !OB_CopyMarkerAttributes(&to->marker, &from->marker, OB_MARKER_ALL) ||
      !OB_CopyTextAttributes(&to->text, &from->text, OB_TEXT_ALL))
    return 1;
  to->figureState = 0;
  to->restrictedTextType = from->restrictedTextType;
  to->symbolLibraryIndex = from->symbolLibraryIndex;
  to->symbolWidth = from->symbolWidth;
  to->symbolHeight = from->symbolHeight;
  std::memcpy(to->symbolUp, from->symbolUp, sizeof to->symbolUp);
  std::memcpy(to->symbolBase, from->symbolBase, sizeof to->symbolBase);
  to->symbolColor[0] = 0;
  to->charsetIndex = from->charsetIndex;
  to->altCharsetIndex = from->altCharsetIndex;
  return 0;
}

int ZXK_SizeColorTable(ZXK_MetafileState* state, int maxIndex) {
  if (maxIndex < 0) return 1;
  int64_t entries = static_cast<int64_t>(maxIndex) + 1;
  if (entries > ZXK_MAX_COLOR_ENTRIES) entries = ZXK_MAX_COLOR_ENTRIES;
  auto* table =
      static_cast<int32_t*>(std::calloc(static_cast<size_t>(entries) * 3, sizeof(int32_t)));
  if (!table) return 1;
  // Index 1 defaults to white on black, index 0 to white background.
  for (int64_t i = 0; i < entries; ++i) {
    int32_t v = i == 0 ? 255 : 0;
    table[i * 3] = table[i * 3 + 1] = table[i * 3 + 2] = v;
  }
  if (state->colorTable) {
    int keep = state->colorCount < entries ? state->colorCount : static_cast<int>(entries);
    std::memcpy(table, state->colorTable, sizeof(int32_t) * 3 * static_cast<size_t>(keep));
  }
  std::free(state->colorTable);
  state->colorTable = table;
  state->colorCount = static_cast<int32_t>(entries);
  state->maxColorIndex = static_cast<int32_t>(entries - 1);
  return 0;
}

int ZXK_StoreColorTable(ZXK_MetafileState* state, const RTI_ColourTable* element) {
  if (!state || !element || element->start < 0 || element->count < 0) return -1;
  int64_t end = static_cast<int64_t>(element->start) + element->count;
  if (end > state->colorCount) return -1;
  for (int i = 0; i < element->count; ++i) {
    for (int c = 0; c < 3; ++c) {
      double value =
          element->colours[i * 3 + c] * static_cast<double>(state->colorScale) + state->colorOffset;
      state->colorTable[(element->start + i) * 3 + c] = ClampComponent(value);
    }
  }
  return element->count;
}

void ZXK_IndexColor(const ZXK_MetafileState* state, int index, int32_t* rgb) {
  if (!state || index < 0 || index >= state->colorCount || !state->colorTable) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  std::memcpy(rgb, &state->colorTable[index * 3], sizeof(int32_t) * 3);
}

void ZXK_AttachMetafileState(OB_Sheet* sheet) {
  if (!sheet || sheet->metafileState) return;
  auto* state = static_cast<ZXK_MetafileState*>(std::calloc(1, sizeof(ZXK_MetafileState)));
  if (!state) return;
  if (ZXK_InitMetafileState(state, sheet) != 0) {
    ZXK_ClearMetafileState(state, 1, 1);
    return;
  }
  sheet->metafileState = state;
}

void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord) {
  if (!state) return;
  FreeBundles(state);
  std::free(state->colorTable);
  state->colorTable = nullptr;
  state->colorCount = 0;
  if (withDescriptor) {
    FreeCharsets(&state->charsets);
    ZXK_FreeStringArray(state->fontList);
    state->fontList = nullptr;
    state->fontCount = 0;
  }
  if (freeRecord) std::free(state);
}

IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState*) {
  // The colour map of the read table comes with the image export.
  return nullptr;
}

void ZXK_RegisterStateCallbacks(int file) {
  auto reg = [file](int code, RTI_Callback fn) { RTI_RegisterCallback(file, code, fn); };
  for (int code : {CGM_E_LINECOLR, CGM_E_EDGECOLR, CGM_E_FILLCOLR, CGM_E_MARKERCOLR, CGM_E_TEXTCOLR,
                   CGM_E_SYMBOLCOLR})
    reg(code, RTI_AsCallback(ColourCallback));
  for (int code : {CGM_E_LINETYPE, CGM_E_EDGETYPE, CGM_E_INTSTYLE, CGM_E_EDGEVIS, CGM_E_HATCHINDEX,
                   CGM_E_MARKERTYPE, CGM_E_TEXTPATH, CGM_E_TEXTPREC, CGM_E_CHARSETINDEX,
                   CGM_E_ALTCHARSETINDEX, CGM_E_RESTRTEXTTYPE, CGM_E_SYMBOLLIBINDEX,
                   CGM_E_TEXTFONTINDEX, CGM_E_MAXCOLRINDEX, CGM_E_COLRMODE, CGM_E_VDCTYPE})
    reg(code, RTI_AsCallback(IntCallback));
  for (int code : {CGM_E_LINEWIDTH, CGM_E_EDGEWIDTH, CGM_E_MARKERSIZE})
    reg(code, RTI_AsCallback(SizeCallback));
  reg(CGM_E_CHARHEIGHT, RTI_AsCallback(CharHeightCallback));
  reg(CGM_E_CHAREXPAN, RTI_AsCallback(RealCallback));
  reg(CGM_E_CHARSPACE, RTI_AsCallback(RealCallback));
  reg(CGM_E_CHARORI, RTI_AsCallback(VectorPairCallback));
  reg(CGM_E_SYMBOLORI, RTI_AsCallback(VectorPairCallback));
  reg(CGM_E_TEXTALIGN, RTI_AsCallback(TextAlignCallback));
  reg(CGM_E_COLRTABLE, RTI_AsCallback(ColourTableCallback));
  reg(CGM_E_BEGFIGURE, RTI_AsCallback(FigureCallback));
  reg(CGM_E_ENDFIGURE, RTI_AsCallback(FigureCallback));
  reg(CGM_E_BEGMFDEFAULTS, RTI_AsCallback(DefaultsCallback));
  reg(CGM_E_ENDMFDEFAULTS, RTI_AsCallback(DefaultsCallback));
  reg(CGM_E_COLRVALUEEXT, RTI_AsCallback(ColourExtentCallback));
  reg(CGM_E_SCALEMODE, RTI_AsCallback(ScaleModeCallback));
  reg(CGM_E_SYMBOLSIZE, RTI_AsCallback(SymbolSizeCallback));
  reg(CGM_E_CHARSETLIST, RTI_AsCallback(CharsetListCallback));
  reg(CGM_E_APPLDATA, RTI_AsCallback(ApplicationDataCallback));
  reg(CGM_E_MFVERSION,
      RTI_AsCallback(+[](RTI_ElementInfo* info, int) { return AcceptCallback(info); }));
}
