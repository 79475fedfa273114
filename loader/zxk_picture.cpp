// Picture begin, body and end on the sheet's metafile state, and the
// picture descriptor and control elements that change it: VDC extent, clip
// rectangle, width and size modes, background and auxiliary colours,
// transparency, transparent cell colour, pattern index, size and reference
// point, the escapes, and the character-set list kept for later pictures.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// The character-set list of the metafile, given to every later picture.
ZXK_CharsetList gKeptCharsets{};

ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}

float VdcFloat(const ZXK_MetafileState* state, const CGM_VdcValue& v) {
  return state->vdcType == 1 ? static_cast<float>(v.r) : static_cast<float>(v.i);
}

// A VDC point with the picture transform's signs, and the metric factor
// when the scaling mode is metric.
void PlacePoint(const ZXK_MetafileState* state, const CGM_Point& point, float* out) {
  UT_Transform t;
  ZXK_GetPictureTransform(&t);
  double factor = state->scaleFlag == 1 ? state->metricScale : 1.0;
  out[0] = static_cast<float>(VdcFloat(state, point.x) * t.a * factor);
  out[1] = static_cast<float>(VdcFloat(state, point.y) * t.d * factor);
}

// std::fmin and std::fmax on floats, answered here for values in order or
// equal and not zero (every picture orders its extent): the library's call
// is left the signed zeros and NaNs, whose answers are its own.
float MinOf(float x, float y) {
  if (x < y) return x;
  if (y < x || (x == y && x != 0.0f)) return y;
  return std::fmin(x, y);
}

float MaxOf(float x, float y) {
  if (x > y) return x;
  if (y > x || (x == y && x != 0.0f)) return y;
  return std::fmax(x, y);
}

[[gnu::noinline]] void OrderBoxApart(const float* in, float* out) {
  out[0] = MinOf(in[0], in[2]);
  out[1] = MinOf(in[1], in[3]);
  out[2] = MaxOf(in[0], in[2]);
  out[3] = MaxOf(in[1], in[3]);
}

inline void OrderBox(const float* in, float* out) {
  // A box already in increasing order on both axes is its own answer (every
  // picture's extent, as transformed, is one), found in place.
  if (in[0] < in[2] && in[1] < in[3]) {
    std::memcpy(out, in, 4 * sizeof(float));
    return;
  }
  OrderBoxApart(in, out);
}

void ExtendBox(float* box, const float* by) {
  box[0] = MinOf(box[0], by[0]);
  box[1] = MinOf(box[1], by[1]);
  box[2] = MaxOf(box[2], by[2]);
  box[3] = MaxOf(box[3], by[3]);
}

// Elements that change nothing without a sheet still let the load go on,
// except those whose loss would leave the picture wrong.
int NoSheet(int code) {
  switch (code) {
    case CGM_E_CLIPRECT:
    case CGM_E_PATSIZE:
      return 0;
    default:
      return 1;
  }
}

int BeginPicture(RTI_ElementInfo* info, void*) {
  ZXK_LoadContext* context = Ctx(info);
  context->imageBytes = 0;
  context->refusedTiles = 0;
  if (context->inDefaults) return 1;
  return ZXK_ResetPictureState(context->sheet) == 0 ? 1 : 0;
}

int BeginPictureBody(RTI_ElementInfo* info) {
  ZXK_LoadContext* context = Ctx(info);
  if (!context->sheet || !context->sheet->metafileState) return 0;
  ZXK_PictureBodyFixups(context->sheet->metafileState);
  return 1;
}

// A structure left open in the picture may have swapped the structure
// callbacks; the next picture starts with the normal ones.
int EndPicture(RTI_ElementInfo*) {
  ZXK_RestoreStructureCallbacks();
  return 1;
}

int PointCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = ZXK_CurrentState(Ctx(info));
  if (!state) return NoSheet(info->code);
  switch (info->code) {
    case CGM_E_CLIPRECT: {
      const auto* rect = static_cast<const RTI_Rectangle*>(record);
      PlacePoint(state, rect->first, &state->clipRect[0]);
      PlacePoint(state, rect->second, &state->clipRect[2]);
      state->given |= ZXK_GIVEN_CLIP_RECTANGLE;
      break;
    }
    case CGM_E_PATSIZE: {
      const auto* pair = static_cast<const RTI_VectorPair*>(record);
      PlacePoint(state, pair->first, state->fill.patternSize1);
      PlacePoint(state, pair->second, state->fill.patternSize2);
      state->given |= ZXK_GIVEN_PATTERN_SIZE;
      break;
    }
    case CGM_E_FILLREFPT:
      PlacePoint(state, *static_cast<const CGM_Point*>(record), state->fill.referencePoint);
      break;
    default:
      break;
  }
  return 1;
}

int VdcExtentCallback(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  ZXK_MetafileState* sheetState = context->sheet ? context->sheet->metafileState : nullptr;
  if (!state || !sheetState) return 1;
  float box[4];
  if (ZXK_ComputePictureTransform(record, sheetState->vdcType, box) != 0) return 0;
  double factor = sheetState->scaleFlag == 1 ? sheetState->metricScale : 1.0;
  for (int i = 0; i < 4; ++i) state->vdcExtent[i] = static_cast<float>(box[i] * factor);
  state->given |= ZXK_GIVEN_VDC_EXTENT;
  // The sheet takes the picture's extent; a sheet that already holds the
  // objects of earlier pictures keeps covering them.
  float ordered[4];
  OrderBox(state->vdcExtent, ordered);
  if (context->sheet->objects.count > 0)
    ExtendBox(context->sheet->extent, ordered);
  else
    std::memcpy(context->sheet->extent, ordered, sizeof ordered);
  if (context->inDefaults) ZXK_PictureBodyFixups(sheetState);
  return 1;
}

int ModeCallback(RTI_ElementInfo* info, int value) {
  ZXK_LoadContext* context = Ctx(info);
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  if (!state) return 1;
  int mode = value == 0 ? 0 : 1;
  switch (info->code) {
    case CGM_E_LINEWIDTHMODE:
      state->lineWidthMode = state->line.widthMode = mode;
      state->given |= ZXK_GIVEN_LINE_WIDTH_MODE;
      break;
    case CGM_E_EDGEWIDTHMODE:
      state->edgeWidthMode = state->edge.widthMode = state->fill.edgeWidthMode = mode;
      state->given |= ZXK_GIVEN_EDGE_WIDTH_MODE;
      break;
    case CGM_E_MARKERSIZEMODE:
      state->markerSizeMode = state->marker.sizeMode = mode;
      state->given |= ZXK_GIVEN_MARKER_SIZE_MODE;
      break;
    case CGM_E_COLRMODE:
      // The auxiliary colour follows the mode: index 0, or not given.
      state->colorMode = value == 1 ? 1 : 0;
      state->auxElement = CGM_Colour{};
      state->auxElement.mode = state->colorMode;
      if (state->colorMode == 1) state->auxElement.red = -1;
      ZXK_UpdateAuxColor(context->sheet, state);
      break;
    case CGM_E_TRANSPARENCY:
      state->transparency = value;
      state->line.transparency = state->edge.transparency = state->fill.transparency = value;
      state->marker.transparency = state->text.transparency = value;
      break;
    case CGM_E_PATINDEX:
      state->patternIndex = value;
      break;
    default:
      break;
  }
  return 1;
}

int ColourElementCallback(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  OB_Sheet* sheet = context->sheet;
  if (!state || !sheet) return 1;
  if (info->code == CGM_E_AUXCOLR) {
    state->auxElement = *static_cast<const CGM_Colour*>(record);
    ZXK_UpdateAuxColor(sheet, state);
    return 1;
  }
  const CGM_Colour* colour = info->code == CGM_E_TRANSPCELLCOLR
                                 ? &static_cast<const RTI_TransparentCellColour*>(record)->colour
                                 : static_cast<const CGM_Colour*>(record);
  OB_ColorEntry* entry = nullptr;
  if (info->code == CGM_E_TRANSPCELLCOLR) {
    if (ZXK_ResolveColor(sheet, &entry, colour)) {
      state->transparentCellColor = entry;
      state->transparentCell[0] = entry->red;
      state->transparentCell[1] = entry->green;
      state->transparentCell[2] = entry->blue;
    }
    state->transparentCellIndicator =
        static_cast<const RTI_TransparentCellColour*>(record)->indicator;
    return 1;
  }
  // BACKGROUND COLOUR, always direct.
  if (!ZXK_ResolveColor(sheet, &entry, colour)) return 1;
  state->background = entry;
  state->backgroundRGB[0] = entry->red;
  state->backgroundRGB[1] = entry->green;
  state->backgroundRGB[2] = entry->blue;
  state->given |= ZXK_GIVEN_BACKGROUND;
  if (sheet->metafileState && sheet->metafileState->colorMode == 0) {
    const int32_t raw[3] = {colour->red, colour->green, colour->blue};
    ZXK_SetBackgroundEntry(sheet, entry, raw);
    ZXK_UpdateAuxColor(sheet, state);
  }
  return 1;
}

// The text-encoding escape: "unicode" or "ascii", optionally followed after
// the keyword's length by a colon and the font the encoding is read with.
void TextEncodingEscape(const char* text) {
  OB_Sheet* defaults = OB_GetDefaultSheet();
  if (!defaults || !text) return;
  size_t colonAt = 0;
  if (text[0] == 'u') {
    defaults->textEncoding = 1;
    colonAt = 7;
  } else if (text[0] == 'a') {
    defaults->textEncoding = 0;
    colonAt = 5;
  }
  if (colonAt) {
    bool keyword = strcasecmp(text, colonAt == 7 ? "unicode" : "ascii") == 0;
    if (!keyword && std::strlen(text) > colonAt && text[colonAt] == ':')
      OB_SetSheetEncodingFont(defaults, text + colonAt + 1);
    else
      OB_SetSheetEncodingFont(defaults, nullptr);
  }
  if (strcasecmp(text, "unicode") == 0) defaults->textEncoding = 1;
  if (strcasecmp(text, "ascii") == 0) defaults->textEncoding = 0;
}

int EscapeCallback(RTI_ElementInfo*, void* record) {
  const auto* escape = static_cast<const RTI_Escape*>(record);
  if (!escape) return 0;
  if (escape->identifier != 500 && escape->identifier != -2000) return 1;
  char* text = nullptr;
  if (CVT_CgmString2CString(&text, &escape->data) != 0 || !text) {
    std::free(text);
    return escape->identifier == 500 ? 0 : 1;
  }
  int result = 1;
  if (escape->identifier == 500)
    result = ZXK_AddShading(text);
  else
    TextEncodingEscape(text);
  std::free(text);
  return result;
}

int PatternTableCallback(RTI_ElementInfo* info, void* record) {
  return ZXK_PatternTableCallback(Ctx(info), static_cast<const RTI_PatternTable*>(record));
}

}  // namespace

int ZXK_ResetPictureState(OB_Sheet* sheet) {
  if (!sheet || !sheet->metafileState || !ZXK_DefaultsState()) return 0;
  if (ZXK_CopyAttributeState(sheet->metafileState, ZXK_DefaultsState()) != 0) return 1;
  // The defaults' colours are entries of the sheet that read the descriptor;
  // a later picture's sheet gets entries of its own table.
  ZXK_RehomeStateColors(sheet, sheet->metafileState);
  return 0;
}

void ZXK_ApplyPictureSettings(OB_Sheet* sheet, const ZXK_PictureSettings* settings) {
  ZXK_MetafileState* sheetState = sheet ? sheet->metafileState : nullptr;
  if (!sheetState || !settings) return;
  bool typeGiven = (sheetState->given & ZXK_GIVEN_RESTRICTED_TEXT_TYPE) != 0;
  for (ZXK_MetafileState* state : {ZXK_DefaultsState(), sheetState}) {
    if (!state) continue;
    state->text.expansion *= settings->expansionFactor;
    state->text.spacing *= settings->spacingFactor;
    state->text.height *= settings->heightFactor;
    if (!typeGiven) state->restrictedTextType = settings->boxType == 0 ? 3 : 2;
  }
}

int ZXK_PictureBodyFixups(ZXK_MetafileState* state) {
  if (!state) return 1;
  float size;
  if (state->given & ZXK_GIVEN_VDC_EXTENT) {
    size = MaxOf(std::fabs(state->vdcExtent[2] - state->vdcExtent[0]),
                 std::fabs(state->vdcExtent[3] - state->vdcExtent[1]));
  } else {
    size = state->vdcType == 1 ? 1.0f : 32767.0f;
    const float extent[4] = {0, 0, size, size};
    std::memcpy(state->vdcExtent, extent, sizeof extent);
  }
  if (!(state->given & ZXK_GIVEN_CLIP_RECTANGLE)) OrderBox(state->vdcExtent, state->clipRect);
  if (!(state->given & ZXK_GIVEN_CHAR_HEIGHT)) state->text.height = 0.01f * size;
  // A width the metafile never set is the nominal one: 1.0 in the scaled
  // mode, a thousandth of the picture in the absolute mode. The bundles take
  // the mode with the width, whatever the sheet's own bundles held before.
  if (!(state->given & ZXK_GIVEN_LINE_WIDTH)) {
    state->line.lineWidth = state->lineWidthMode != 0 ? 1.0f : 0.001f * size;
    state->line.widthMode = state->lineWidthMode != 0 ? 1 : 0;
  }
  if (!(state->given & ZXK_GIVEN_EDGE_WIDTH)) {
    state->edge.lineWidth = state->edgeWidthMode != 0 ? 1.0f : 0.001f * size;
    state->edge.widthMode = state->fill.edgeWidthMode = state->edgeWidthMode != 0 ? 1 : 0;
  }
  if (!(state->given & ZXK_GIVEN_MARKER_SIZE))
    state->marker.markerSize = state->markerSizeMode != 0 ? 1.0f : 0.001f * size;
  if (!(state->given & ZXK_GIVEN_PATTERN_SIZE)) {
    const float height[2] = {0, 1}, width[2] = {1, 0};
    std::memcpy(state->fill.patternSize1, height, sizeof height);
    std::memcpy(state->fill.patternSize2, width, sizeof width);
  }
  bool noExtent = true;
  for (int v : state->colorExtent) noExtent = noExtent && v == 0;
  if (noExtent) {
    state->colorExtent[3] = state->colorExtent[4] = state->colorExtent[5] = 255;
    state->colorOffset = 0.0f;
    state->colorScale = 1.0f;
  }
  return 0;
}

int ZXK_KeepCharsetList(const ZXK_CharsetList* list) {
  ZXK_CharsetList copy{};
  if (ZXK_CopyCharsetList(list, &copy) != 0) return 1;
  ZXK_FreeCharsetList(&gKeptCharsets);
  gKeptCharsets = copy;
  return 0;
}

int ZXK_StartPictureState(ZXK_MetafileState* state) {
  if (!state || gKeptCharsets.count <= 0) return 0;
  ZXK_CharsetList copy{};
  if (ZXK_CopyCharsetList(&gKeptCharsets, &copy) != 0) return 1;
  ZXK_FreeCharsetList(&state->charsets);
  state->charsets = copy;
  state->given |= ZXK_GIVEN_CHARSET_LIST;
  return 0;
}

namespace {

void FixMarkerExtent(OB_Sheet* sheet, OB_Object* object, float size, OB_Hotspot* hotspot) {
  auto* markers = static_cast<HV_PolymarkerObject*>(OB_KindRecord(object));
  if (!markers) return;
  OB_UpdatePolymarkerExtent(markers, size);
  if (hotspot) OB_ExtendHotspotExtent(hotspot, markers->extent);
  OB_ExtendSheetExtent(sheet, markers->extent);
}

// The polymarkers among the sheet's objects from `first` on and those of
// the hotspots among them, in list order.
void WalkMarkerExtents(OB_Sheet* sheet, OB_Object* first, float size) {
  for (OB_ListLink* link = &first->link; link; link = link->next) {
    auto* object = OB_ListRecord<OB_Object>(link);
    if (object->kind == OB_KIND_POLYMARKER) {
      FixMarkerExtent(sheet, object, size, nullptr);
    } else if (object->kind == OB_KIND_HOTSPOT) {
      auto* hotspot = reinterpret_cast<OB_Hotspot*>(object);
      for (OB_ListLink* inner = hotspot->objects.head; inner; inner = inner->next) {
        auto* member = OB_ListRecord<OB_Object>(inner);
        if (member->kind == OB_KIND_POLYMARKER) FixMarkerExtent(sheet, member, size, hotspot);
      }
    }
  }
}

}  // namespace

void ZXK_FixMarkerExtents(OB_Sheet* sheet, OB_Object* const* markers, size_t count) {
  if (!sheet || !markers || count == 0 || !markers[0] || markers[0]->kind != OB_KIND_POLYMARKER)
    return;
  // The sheet's extent follows its objects from the first one on, so the
  // picture's VDC extent, which the sheet took when it was read, stands for
  // it as long as the sheet's state keeps it.
  const float* extent = sheet->metafileState ? sheet->metafileState->vdcExtent : sheet->extent;
  float size = std::fmax(std::fabs(extent[2] - extent[0]), std::fabs(extent[3] - extent[1]));
  // The loader appends every object at the end of the sheet's list and
  // makes no hotspots, so while each polymarker made is still among the
  // sheet's own objects, they are the polymarkers from the first one on in
  // list order, and the rest of the list need not be walked. One moved or
  // taken out since leaves the walk to say which are.
  bool inPlace = true;
  for (size_t i = 0; i < count && inPlace; ++i)
    inPlace = markers[i]->listed && markers[i]->parent == sheet;
  if (!inPlace) {
    WalkMarkerExtents(sheet, markers[0], size);
    return;
  }
  for (size_t i = 0; i < count; ++i) FixMarkerExtent(sheet, markers[i], size, nullptr);
}

void ZXK_EndPictureFixups(OB_Sheet* sheet, ZXK_LoadContext* context, OB_SheetDefaults** kept) {
  ZXK_MetafileState* state = sheet ? sheet->metafileState : nullptr;
  if (!state) return;
  // The sheet's default bundles follow the state the picture ends in; they
  // are built beside the sheet's and set at once, so that pictures ending
  // in the same bundles can share one block.
  OB_SheetDefaults defaults;
  std::memcpy(static_cast<void*>(&defaults), OB_SheetDefaultsOf(sheet), sizeof defaults);
  OB_LineAttributes line{};
  OB_FillAttributes fill{};
  if (ZXK_LineBundleFromState(sheet, &line, 2)) {
    OB_CopyLineAttributes(&defaults.line, &line, OB_LINE_ALL);
    OB_FreeLineAttributes(&line, OB_LINE_ALL, 0);
  }
  if (ZXK_FillBundleFromState(sheet, sheet->colorTable, &fill)) {
    // The edge of objects made in the viewer stays their own unless the
    // metafile chose one.
    if (!(state->given & ZXK_GIVEN_EDGE_VISIBILITY))
      fill.edgeVisibility = defaults.fill.edgeVisibility;
    OB_CopyFillAttributes(&defaults.fill, &fill, OB_FILL_ALL);
    OB_FreeFillAttributes(&fill, OB_FILL_ALL, 0);
  }
  OB_MarkerAttributes marker{};
  if (ZXK_MarkerBundleFromState(sheet, &marker)) {
    OB_CopyMarkerAttributes(&defaults.marker, &marker, OB_MARKER_ALL);
    OB_FreeMarkerAttributes(&marker, OB_MARKER_ALL, 0);
  }
  OB_FreeTextAttributes(&defaults.text, 255, 0);
  if (ZXK_TextBundleFromState(sheet, &defaults.text)) {
    // Completed against the application's fonts like the texts of the
    // picture; a degenerate height leaves the bundle as the state had it.
    CVT_CompleteTextBundle(&defaults.text);
  }
  OB_SetSheetDefaults(sheet, &defaults, kept);
  if (context) {
    ZXK_FixMarkerExtents(sheet, context->polymarkers.data(), context->polymarkers.size());
    context->polymarkers.clear();
  }
}

void ZXK_RegisterPictureCallbacks(int file) {
  auto reg = [file](int code, RTI_Callback fn) { RTI_RegisterCallback(file, code, fn); };
  reg(CGM_E_BEGPIC, RTI_AsCallback(BeginPicture));
  reg(CGM_E_BEGPICBODY, RTI_AsCallback(BeginPictureBody));
  reg(CGM_E_ENDPIC, RTI_AsCallback(EndPicture));
  for (int code : {CGM_E_CLIPRECT, CGM_E_PATSIZE, CGM_E_FILLREFPT})
    reg(code, RTI_AsCallback(PointCallback));
  reg(CGM_E_VDCEXT, RTI_AsCallback(VdcExtentCallback));
  for (int code : {CGM_E_LINEWIDTHMODE, CGM_E_EDGEWIDTHMODE, CGM_E_MARKERSIZEMODE, CGM_E_COLRMODE,
                   CGM_E_TRANSPARENCY, CGM_E_PATINDEX})
    reg(code, RTI_AsCallback(ModeCallback));
  for (int code : {CGM_E_BACKCOLR, CGM_E_AUXCOLR, CGM_E_TRANSPCELLCOLR})
    reg(code, RTI_AsCallback(ColourElementCallback));
  reg(CGM_E_ESCAPE, RTI_AsCallback(EscapeCallback));
  reg(CGM_E_PATTABLE, RTI_AsCallback(PatternTableCallback));
}
