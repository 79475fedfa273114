// Metafile state: built-in defaults, the bounded colour table, and the
// attribute and picture-state element callbacks.
#include "loader/zxk_state.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "loader/cvt_text.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_sheet.h"

namespace {

// Holds the attribute values that CGM elements set while a metafile is read, for later primitives
// to copy. Each callback reaches the load context through info->user, and those that serve several
// elements switch on info->code. Values are brought into the model's ranges and numbering as they
// arrive, and lengths take the VDC type and metric factor in force at that moment, so a later
// SCALING MODE does not change stored ones. The copy functions carry whole states from one to
// another, and ZXK_RegisterStateCallbacks ties the elements to their callbacks.
ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}

// May give null when there is no current state; the callbacks that use the result test for it.
ZXK_MetafileState* St(RTI_ElementInfo* info) {
  return ZXK_CurrentState(Ctx(info));
}

// Size values: scaled sizes stay factors, absolute ones are VDC.
float SizeValue(const ZXK_MetafileState* state, const RTI_Size* size) {
  // A value marked as real is read as such whatever the VDC type; any other is a VDC union, whose
  // member the state's type chooses.
  if (size->valueType == 1) return static_cast<float>(size->value.r);
  return state->vdcType == 1 ? static_cast<float>(size->value.r)
                             : static_cast<float>(size->value.i);
}

}  // namespace

int ZXK_ColorAttributeCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  OB_Sheet* sheet = Ctx(info)->sheet;
  // Colours are resolved against a sheet, so without one nothing can be stored. Only SYMBOL COLOUR
  // reports this as a failure.
  if (!state || !sheet) return info->code == CGM_E_SYMBOLCOLR ? 0 : 1;
  // The sheet's colour override first; an unresolvable colour keeps the
  // previous one.
  OB_ColorEntry* entry = nullptr;
  if (!ZXK_ElementColor(sheet, static_cast<const CGM_Colour*>(record), &entry)) return 1;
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
      // The first element marks the colour as set, and the other three keep its red, green and
      // blue beside the entry. ZXK_CopyAttributeState clears the mark in its target.
      state->symbolColor[0] = 1;
      state->symbolColor[1] = entry->red;
      state->symbolColor[2] = entry->green;
      state->symbolColor[3] = entry->blue;
      state->symbolColorEntry = entry;
      break;
    default:
      break;
  }
  return 1;
}

namespace {

// LINE TYPE and EDGE TYPE: the types of the built-in table, and those below
// 0 that the metafile defined, whose dash pattern the bundle takes along.
void SetLineType(const ZXK_MetafileState* state, OB_LineAttributes* line, int value) {
  // Types 2 to 15 are kept and everything else starts as 1, so 16 gives 1. Clearing the dashes
  // keeps the pattern of an earlier type from staying with the new one.
  line->lineType = value >= 2 && value <= 15 ? value : 1;
  line->dashes = nullptr;
  if (value >= 0) return;
  for (int i = 0; i < state->dashDefinitionCount; ++i) {
    // With only -3 defined, -3 is kept together with its pattern, while -4 matches nothing and
    // stays type 1 without dashes.
    if (state->dashDefinitions[i].lineType != value) continue;
    line->lineType = value;
    line->dashes = state->dashDefinitions[i].pattern;
  }
}

int IntCallback(RTI_ElementInfo* info, int value) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  switch (info->code) {
    case CGM_E_LINETYPE:
      SetLineType(state, &state->line, value);
      break;
    case CGM_E_EDGETYPE:
      SetLineType(state, &state->edge, value);
      break;
    case CGM_E_INTSTYLE:
      // The model numbers the styles one higher: 1 to 4 become 2 to 5, and 0 or any other value
      // becomes 0.
      state->fill.interiorStyle = value >= 1 && value <= 4 ? value + 1 : 0;
      break;
    case CGM_E_EDGEVIS:
      state->fill.edgeVisibility = value == 1 ? 1 : 0;
      // The flag records that the metafile stated the visibility, which a stored 0 alone could not
      // tell.
      state->given |= ZXK_GIVEN_EDGE_VISIBILITY;
      break;
    case CGM_E_HATCHINDEX:
      state->fill.hatchIndex = value;
      break;
    case CGM_E_MARKERTYPE:
      // Marker types 2 to 5 are kept; any other value gives type 1.
      state->marker.markerType = value >= 2 && value <= 5 ? value : 1;
      break;
    case CGM_E_TEXTPATH:
      // The model swaps two of the paths: 2 becomes 3 and 3 becomes 2, while 1 stays and all
      // others become 0.
      state->text.path = value == 1 ? 1 : value == 2 ? 3 : value == 3 ? 2 : 0;
      // Normal alignments follow the path.
      state->text.anchor = OB_TextAnchor(state->text.hAlign, state->text.vAlign, state->text.path);
      break;
    case CGM_E_TEXTPREC:
      // Shifts the precision up by one, so 0, 1 and 2 become 1, 2 and 3; unknown values become 1.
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
      state->given |= ZXK_GIVEN_RESTRICTED_TEXT_TYPE;
      break;
    case CGM_E_SYMBOLLIBINDEX:
      // Turns the element's index from 1 into one from 0: 3 becomes 2, while 1 and anything below
      // give 0.
      state->symbolLibraryIndex = value > 1 ? value - 1 : 0;
      break;
    case CGM_E_TEXTFONTINDEX: {
      // Inside a defaults replacement the names are those of the sheet's
      // font list: the defaults have none of their own.
      const ZXK_MetafileState* fonts = state;
      ZXK_MetafileState* sheetState = Ctx(info)->sheet ? Ctx(info)->sheet->metafileState : nullptr;
      if (!fonts->fontList && sheetState) fonts = sheetState;
      // Font indexes start at 1. One outside the list changes nothing, so the text keeps its
      // earlier font.
      if (value >= 1 && value <= fonts->fontCount && fonts->fontList) {
        // A name the shared table refuses leaves the text without one: it
        // takes the default font.
        state->text.fontName = OB_SharedFontName(fonts->fontList[value - 1]);
        // Forgets the font that belonged to the earlier name, so that it is not used with the new
        // one.
        state->text.font = nullptr;
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

// LINE WIDTH, EDGE WIDTH, MARKER SIZE: a scaled width of 0 is 1; an
// absolute one is VDC, scaled by the metric factor.
int SizeCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 0;
  const auto* size = static_cast<const RTI_Size*>(record);
  float value = SizeValue(state, size);
  // Mode 0 is an absolute size; every other mode is treated as a scaled one.
  int mode = size->mode == 0 ? 0 : 1;
  // Only absolute sizes are lengths: with a metric factor of 0.5 an absolute 10 becomes 5, while a
  // scaled 2 stays 2.
  if (mode == 0 && state->scaleFlag == 1) value = static_cast<float>(value * state->metricScale);
  // The replacement spares marker sizes, and an absolute width of 0 stays 0 too.
  if (mode != 0 && value == 0 && info->code != CGM_E_MARKERSIZE) value = 1.0f;
  switch (info->code) {
    case CGM_E_LINEWIDTH:
      state->line.lineWidth = value;
      state->line.widthMode = mode;
      state->given |= ZXK_GIVEN_LINE_WIDTH;
      break;
    case CGM_E_EDGEWIDTH:
      state->edge.lineWidth = value;
      state->edge.widthMode = mode;
      state->given |= ZXK_GIVEN_EDGE_WIDTH;
      break;
    case CGM_E_MARKERSIZE:
      state->marker.markerSize = value;
      state->marker.sizeMode = mode;
      state->given |= ZXK_GIVEN_MARKER_SIZE;
      break;
    default:
      break;
  }
  return 1;
}

int CharHeightCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 0;
  const auto* value = static_cast<const CGM_VdcValue*>(record);
  // The sign is dropped, so a height of -12 is stored as 12 before scaling.
  double height = state->vdcType == 1 ? std::fabs(value->r) : std::abs(value->i);
  const ZXK_PictureSettings* settings = Ctx(info)->settings;
  // Settings are optional. With a height factor of 1.5 and a metric scale of 0.1, a height of 12
  // is stored as 1.8.
  if (settings) height *= settings->heightFactor;
  if (state->scaleFlag == 1) height *= state->metricScale;
  state->text.height = static_cast<float>(height);
  state->given |= ZXK_GIVEN_CHAR_HEIGHT;
  return 1;
}

int RealCallback(RTI_ElementInfo* info, double value) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const ZXK_PictureSettings* settings = Ctx(info)->settings;
  if (info->code == CGM_E_CHAREXPAN) {
    if (settings) value *= settings->expansionFactor;
    // The range is tested after the factor was applied, and a value outside it is replaced, not
    // clamped: 8 times 1.5 is 12, which gives 1 and not 10. A value that is not a number fails
    // both comparisons and gives 1 as well.
    state->text.expansion = value >= 0.1 && value <= 10 ? static_cast<float>(value) : 1.0f;
  }
  if (info->code == CGM_E_CHARSPACE) {
    if (settings) value *= settings->spacingFactor;
    // The same rule with 0 as the fallback: 1.5 with a factor of 2 is 3, beyond the limit of 2,
    // and gives 0.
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
  // The first vector of the pair is the up vector and the second the base vector.
  float up[2] = {VdcFloat(state, pair->first.x), VdcFloat(state, pair->first.y)};
  float base[2] = {VdcFloat(state, pair->second.x), VdcFloat(state, pair->second.y)};
  if (info->code == CGM_E_CHARORI) {
    // The picture transform's signs only: no metric scale, no normalising.
    UT_Transform t;
    ZXK_GetPictureTransform(&t);
    // Vectors of any length are stored as they come out: with d = -1, an up vector of (0, 100)
    // becomes (0, -100).
    up[0] *= t.a, up[1] *= t.d, base[0] *= t.a, base[1] *= t.d;
    std::memcpy(state->text.upVector, up, sizeof up);
    std::memcpy(state->text.baseVector, base, sizeof base);
  } else if (info->code == CGM_E_SYMBOLORI) {
    // Turned by the picture transform as the character orientation is, then
    // only the directions are kept; a zero-length vector keeps the old one,
    // so nothing is ever divided by a zero length.
    UT_Transform t;
    ZXK_GetPictureTransform(&t);
    up[0] *= t.a, up[1] *= t.d, base[0] *= t.a, base[1] *= t.d;
    double upLength = std::hypot(up[0], up[1]);
    double baseLength = std::hypot(base[0], base[1]);
    // The two vectors are judged apart, so one can be replaced while the other keeps its old
    // direction. An infinite length is refused like a zero one; (3, 4) has length 5 and is stored
    // as (0.6, 0.8).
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
  // Alignments the text model does not know are the normal one.
  state->text.hAlign = align->horizontal >= 1 && align->horizontal <= 4 ? align->horizontal : 0;
  // The vertical range is wider than the horizontal one: a vertical 6 is kept, while 7 becomes 0,
  // as a horizontal 5 does.
  state->text.vAlign = align->vertical >= 1 && align->vertical <= 6 ? align->vertical : 0;
  // Copies of the text bundle take the alignment from the anchor: keep it
  // the alignment's.
  state->text.anchor = OB_TextAnchor(state->text.hAlign, state->text.vAlign, state->text.path);
  // Stored whatever the alignments are, even when neither of them is a continuous one.
  state->text.contHAlign = static_cast<float>(align->continuousHorizontal);
  state->text.contVAlign = static_cast<float>(align->continuousVertical);
  return 1;
}

}  // namespace

int ZXK_ColorTable(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  ZXK_MetafileState* state = St(info);
  if (!state || !context->sheet) return 0;
  const auto* element = static_cast<const RTI_ColourTable*>(record);
  OB_Sheet* defaults = OB_GetDefaultSheet();
  const ZXK_MetafileState* shared = defaults ? defaults->metafileState : nullptr;
  // The start and count may be changed below, so the work is done on a copy and the reader's
  // element stays as it was.
  RTI_ColourTable copy = *element;
  // With shared colours on, the default sheet's whole table takes the place of the element's
  // entries, starting at 0. The default sheet itself is left out, so it still takes what its own
  // elements bring.
  if (context->sheet != defaults && OB_GetSharedColorsFlag() == 1 && shared && shared->colorTable)
    copy = RTI_ColourTable{0, shared->colorCount, const_cast<int*>(shared->colorTable)};
  // Added in 64 bits, since a large start and count could overflow an int and pass the size test.
  int64_t end = static_cast<int64_t>(copy.start) + copy.count;
  if (copy.start < 0 || copy.count < 0 || end > state->colorCount) {
    UT_Diagnostic("[ZXK_ColorTable] *** startindex %ld + number %ld beyond table size %ld\n",
                  static_cast<long>(copy.start), static_cast<long>(copy.count),
                  static_cast<long>(state->colorCount));
    context->dropped[CGM_E_COLRTABLE]++;
    // A start outside the table stores nothing; otherwise the run is cut at the end. With 256
    // entries, a start of 250 and a count of 10, only 6 are stored, at 250 to 255.
    if (copy.start < 0 || copy.start >= state->colorCount)
      copy.count = 0;
    else
      copy.count = state->colorCount - copy.start;
  }
  if (copy.count > 0) ZXK_StoreColorTable(state, &copy);
  // Runs even when nothing was stored. The cache is reset after the table has changed and before
  // the auxiliary colour is updated.
  ZXK_ResetColorCache(context->sheet, state->colorCount);
  ZXK_UpdateAuxColor(context->sheet, state);
  return 1;
}

namespace {

int FigureCallback(RTI_ElementInfo* info) {
  ZXK_MetafileState* state = St(info);
  if (state) state->figureState = info->code == CGM_E_BEGFIGURE ? 1 : 0;
  return 1;
}

int DefaultsCallback(RTI_ElementInfo* info) {
  // The flag belongs to the load context, not to a state, so it is set even when there is no
  // current state.
  Ctx(info)->inDefaults = info->code == CGM_E_BEGMFDEFAULTS ? 1 : 0;
  return 1;
}

// SCALING MODE: a factor that is not a number, or a metric one too small to
// divide by, becomes 1.
int ScaleModeCallback(RTI_ElementInfo* info, int mode, double factor) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  // Any mode other than 1 clears the flag, and the factor is then stored but not applied by the
  // callbacks here.
  state->scaleFlag = mode == 1 ? 1 : 0;
  // In metric mode a factor of 0 or 1e-10 becomes 1. In the other mode such a factor is kept, and
  // only one that is not a number is replaced.
  if (std::isnan(factor) || (state->scaleFlag == 1 && std::fabs(factor) < 1e-9)) factor = 1.0;
  state->metricScale = factor;
  return 1;
}

int SymbolSizeCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  // The element carries the indicator, then the height, then the width, as
  // the writer puts them.
  const auto* size = static_cast<const RTI_SymbolSize*>(record);
  state->symbolSizeIndicator = size->scale;
  state->symbolHeight = VdcFloat(state, size->first);
  state->symbolWidth = VdcFloat(state, size->second);
  // The indicator is never scaled. With a metric scale of 0.5, a height of 40 and a width of 20
  // are kept as 20 and 10.
  if (state->scaleFlag == 1) {
    state->symbolWidth = static_cast<float>(state->symbolWidth * state->metricScale);
    state->symbolHeight = static_cast<float>(state->symbolHeight * state->metricScale);
  }
  return 1;
}

// LINE AND EDGE TYPE DEFINITION: kept for the LINE TYPE and EDGE TYPE
// elements that name it. A type of 0 or above, a cycle without length and
// elements that are negative, all 0 or too many for a pen are passed over;
// a type defined again takes its new pattern.
int LineEdgeTypeDefCallback(RTI_ElementInfo* info, void* record) {
  ZXK_MetafileState* state = St(info);
  if (!state) return 1;
  const auto* def = static_cast<const RTI_LineEdgeTypeDef*>(record);
  // The upper bound on the count also limits the copy into the pattern's fixed array further down,
  // so it must come first.
  if (def->lineType >= 0 || def->count <= 0 || def->count > OB_DASH_ELEMENTS) return 1;
  int64_t sum = 0;
  for (int i = 0; i < def->count; ++i) {
    // One negative element drops the whole definition, and an earlier definition of the same type
    // stays in force.
    if (def->elements[i] < 0) return 1;
    sum += def->elements[i];
  }
  OB_DashPattern pattern{};
  pattern.mode = def->repeat.mode == 1 ? 1 : 0;
  double repeat = SizeValue(state, &def->repeat);
  // Only an absolute cycle length is scaled; a relative one is a factor already.
  if (pattern.mode == 0 && state->scaleFlag == 1) repeat *= state->metricScale;
  // Written as a negated comparison so that a length that is not a number is passed over too. The
  // upper limit keeps the cast to float below well within range.
  if (sum <= 0 || !(repeat > 0) || repeat > 1e30) return 1;
  pattern.count = def->count;
  pattern.repeat = static_cast<float>(repeat);
  std::copy(def->elements, def->elements + def->count, pattern.elements);
  // Room is asked for only after the definition has passed every test, so a rejected one takes no
  // memory.
  ZXK_DashDefinition* definitions = ZXK_DashDefinitionRoom(state);
  if (!definitions) return 1;
  int slot = 0;
  while (slot < state->dashDefinitionCount && definitions[slot].lineType != def->lineType) ++slot;
  // The search stops at the same type or behind the last entry. This is reached only by a new type
  // in a full table; a type already defined can still be replaced there.
  if (slot == ZXK_MAX_DASH_DEFINITIONS) return 1;
  const OB_DashPattern* shared = OB_SharedDashPattern(pattern);
  if (!shared) return 1;
  // The count grows only once the shared pattern exists, so a failure above leaves no half-filled
  // entry for SetLineType to find.
  if (slot == state->dashDefinitionCount) ++state->dashDefinitionCount;
  // Bundles hold a pointer to the pattern, not to this slot, so a line type set earlier keeps its
  // old pattern until a LINE TYPE or EDGE TYPE element names the type again.
  definitions[slot] = ZXK_DashDefinition{def->lineType, shared};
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
  if (data->identifier == 3285) {
    // The group of that name in the sheet becomes current; "none" leaves
    // every group, an unknown name changes nothing.
    std::string name(data->data.data ? data->data.data : "",
                     static_cast<size_t>(std::clamp(data->data.length, 0, 4096)));
    // The comparison ignores case, so "None" and "NONE" leave the groups as well.
    if (strcasecmp(name.c_str(), "none") == 0)
      context->currentGroup = nullptr;
    else
      ZXK_SelectCurrentGroup(context, name.c_str());
    return 1;
  }
  if (data->identifier != 3286) return 1;
  int length = data->data.length;
  // The length is held to 0 to 255 because the terminator is written right behind the last byte: a
  // name of 300 bytes keeps 255 and ends at index 255. A negative length gives an empty name.
  if (length < 0) length = 0;
  if (length > 255) length = 255;
  std::memcpy(context->pendingName, data->data.data, static_cast<size_t>(length));
  context->pendingName[length] = 0;
  // An empty pending name means that objects inserted from now on are not given one.
  if (strcasecmp(context->pendingName, "none") == 0) context->pendingName[0] = 0;
  return 1;
}

}  // namespace

void ZXK_SelectCurrentGroup(ZXK_LoadContext* context, const char* name) {
  if (!context || !context->sheet || !name) return;
  // An unknown name leaves the current group alone; only "none" or identifier 3284, both handled
  // in the callback above, clears it.
  if (OB_Group* group = OB_FindGroup(context->sheet, name)) context->currentGroup = group;
}

int ZXK_CopyAttributeState(ZXK_MetafileState* to, const ZXK_MetafileState* from) {
  // The result is 0 for success and 1 for failure, the reverse of ZXK_CopyMetafileState. Null
  // states and a copy onto itself count as done.
  if (!to || !from || to == from) return 0;
  // The bundles are copied in turn, so a failure part of the way leaves the earlier ones already
  // replaced and everything below unchanged.
  if (!OB_CopyLineAttributes(&to->line, &from->line, OB_LINE_ALL) ||
      !OB_CopyLineAttributes(&to->edge, &from->edge, OB_LINE_ALL) ||
      !OB_CopyFillAttributes(&to->fill, &from->fill, OB_FILL_ALL) ||
      !OB_CopyMarkerAttributes(&to->marker, &from->marker, OB_MARKER_ALL) ||
      !OB_CopyTextAttributes(&to->text, &from->text, OB_TEXT_ALL))
    return 1;
  // The figure state is reset, not copied: the target starts outside any figure even if the source
  // is within one.
  to->figureState = 0;
  to->restrictedTextType = from->restrictedTextType;
  to->symbolLibraryIndex = from->symbolLibraryIndex;
  to->symbolWidth = from->symbolWidth;
  to->symbolHeight = from->symbolHeight;
  to->symbolSizeIndicator = from->symbolSizeIndicator;
  std::memcpy(to->symbolUp, from->symbolUp, sizeof to->symbolUp);
  std::memcpy(to->symbolBase, from->symbolBase, sizeof to->symbolBase);
  // Clears only the mark that a symbol colour was set; the stored components stay but no longer
  // count.
  to->symbolColor[0] = 0;
  to->charsetIndex = from->charsetIndex;
  to->altCharsetIndex = from->altCharsetIndex;
  to->scaleFlag = from->scaleFlag;
  to->metricScale = from->metricScale;
  to->colorMode = from->colorMode;
  // The character-set list is the metafile's, not the picture's.
  to->given = (from->given & ~ZXK_GIVEN_CHARSET_LIST) | (to->given & ZXK_GIVEN_CHARSET_LIST);
  to->lineWidthMode = from->lineWidthMode;
  to->markerSizeMode = from->markerSizeMode;
  to->edgeWidthMode = from->edgeWidthMode;
  std::memcpy(to->vdcExtent, from->vdcExtent, sizeof to->vdcExtent);
  std::memcpy(to->clipRect, from->clipRect, sizeof to->clipRect);
  // Room is taken only for definitions to copy.
  ZXK_DashDefinition* definitions =
      from->dashDefinitionCount > 0 ? ZXK_DashDefinitionRoom(to) : to->dashDefinitions;
  // When no room could be had the count becomes 0, so that SetLineType never searches an array
  // that is not there.
  to->dashDefinitionCount = definitions ? from->dashDefinitionCount : 0;
  if (definitions && definitions != from->dashDefinitions)
    std::copy(from->dashDefinitions, from->dashDefinitions + to->dashDefinitionCount, definitions);
  to->background = from->background;
  std::memcpy(to->backgroundRGB, from->backgroundRGB, sizeof to->backgroundRGB);
  to->auxElement = from->auxElement;
  to->auxColor = from->auxColor;
  to->transparency = from->transparency;
  to->patternIndex = from->patternIndex;
  to->transparentCellIndicator = from->transparentCellIndicator;
  std::memcpy(to->transparentCell, from->transparentCell, sizeof to->transparentCell);
  to->transparentCellColor = from->transparentCellColor;
  // The target keeps its table size; the entries are taken as far as both
  // tables reach, and cached entries of the old table are forgotten.
  ZXK_TakeColorEntries(to, from);
  ZXK_ForgetColorCache();
  return 0;
}

int ZXK_CopyMetafileState(OB_Sheet* sheet, ZXK_MetafileState* target,
                          const ZXK_MetafileState* source, int withDescriptor) {
  // Returns 1 on success. Null states and a copy onto itself give 0 here, as a failure does, where
  // ZXK_CopyAttributeState reports them as done.
  if (!target || !source || target == source) return 0;
  if (withDescriptor) {
    // Both copies are made before anything in the target is released, so a failed allocation
    // leaves its fonts and character sets as they were.
    char** fonts = ZXK_CopyStringArray(source->fontList);
    ZXK_CharsetList charsets{};
    // A null copy is an error only when the source has a font list; a source without one clears
    // the target's list.
    if ((source->fontList && !fonts) || ZXK_CopyCharsetList(&source->charsets, &charsets) != 0) {
      ZXK_FreeStringArray(fonts);
      return 0;
    }
    ZXK_FreeStringArray(target->fontList);
    target->fontList = fonts;
    target->fontCount = fonts ? source->fontCount : 0;
    ZXK_FreeCharsetList(&target->charsets);
    // The target takes over what the local list holds, so the local one must not be freed after
    // this.
    target->charsets = charsets;
    target->vdcType = source->vdcType;
    target->colorScale = source->colorScale;
    target->colorOffset = source->colorOffset;
    std::memcpy(target->colorExtent, source->colorExtent, sizeof target->colorExtent);
    target->descriptor = source->descriptor;
    // The size must be settled before ZXK_CopyAttributeState runs, since that takes colours only
    // as far as both tables reach; a smaller target would lose the rest.
    if (target->maxColorIndex != source->maxColorIndex &&
        ZXK_SizeColorTable(target, source->maxColorIndex) != 0)
      return 0;
  }
  if (ZXK_CopyAttributeState(target, source) != 0) return 0;
  // Takes the source's flags whole, including the character-set one, for which
  // ZXK_CopyAttributeState had kept the target's value.
  target->given = source->given;
  if (sheet) ZXK_ResetColorCache(sheet, target->colorCount);
  return 1;
}

void ZXK_RegisterStateCallbacks(int file) {
  // The cast hides the callback's real parameters. Each element has to be paired with a function
  // taking what the reader passes for it, be it a record, an int, a real or nothing further.
  auto reg = [file](int code, RTI_Callback fn) { RTI_RegisterCallback(file, code, fn); };
  for (int code : {CGM_E_LINECOLR, CGM_E_EDGECOLR, CGM_E_FILLCOLR, CGM_E_MARKERCOLR, CGM_E_TEXTCOLR,
                   CGM_E_SYMBOLCOLR})
    reg(code, RTI_AsCallback(ZXK_ColorAttributeCallback));
  // An element added to this list needs its own case in IntCallback, or its value is accepted and
  // ignored.
  for (int code :
       {CGM_E_LINETYPE, CGM_E_EDGETYPE, CGM_E_INTSTYLE, CGM_E_EDGEVIS, CGM_E_HATCHINDEX,
        CGM_E_MARKERTYPE, CGM_E_TEXTPATH, CGM_E_TEXTPREC, CGM_E_CHARSETINDEX, CGM_E_ALTCHARSETINDEX,
        CGM_E_RESTRTEXTTYPE, CGM_E_SYMBOLLIBINDEX, CGM_E_TEXTFONTINDEX})
    reg(code, RTI_AsCallback(IntCallback));
  for (int code : {CGM_E_LINEWIDTH, CGM_E_EDGEWIDTH, CGM_E_MARKERSIZE})
    reg(code, RTI_AsCallback(SizeCallback));
  reg(CGM_E_CHARHEIGHT, RTI_AsCallback(CharHeightCallback));
  reg(CGM_E_CHAREXPAN, RTI_AsCallback(RealCallback));
  reg(CGM_E_CHARSPACE, RTI_AsCallback(RealCallback));
  reg(CGM_E_CHARORI, RTI_AsCallback(VectorPairCallback));
  reg(CGM_E_SYMBOLORI, RTI_AsCallback(VectorPairCallback));
  reg(CGM_E_TEXTALIGN, RTI_AsCallback(TextAlignCallback));
  reg(CGM_E_COLRTABLE, RTI_AsCallback(ZXK_ColorTable));
  reg(CGM_E_BEGFIGURE, RTI_AsCallback(FigureCallback));
  reg(CGM_E_ENDFIGURE, RTI_AsCallback(FigureCallback));
  reg(CGM_E_BEGMFDEFAULTS, RTI_AsCallback(DefaultsCallback));
  reg(CGM_E_ENDMFDEFAULTS, RTI_AsCallback(DefaultsCallback));
  reg(CGM_E_SCALEMODE, RTI_AsCallback(ScaleModeCallback));
  reg(CGM_E_SYMBOLSIZE, RTI_AsCallback(SymbolSizeCallback));
  reg(CGM_E_LINEEDGETYPEDEF, RTI_AsCallback(LineEdgeTypeDefCallback));
  reg(CGM_E_APPLDATA, RTI_AsCallback(ApplicationDataCallback));
  // The picture and descriptor callbacks are registered for the same file from here, so a single
  // call covers all three groups.
  ZXK_RegisterPictureCallbacks(file);
  ZXK_RegisterDescriptorCallbacks(file);
  // METAFILE VERSION brings an int that AcceptCallback does not take. The small wrapper drops it,
  // so every version number is accepted here.
  reg(CGM_E_MFVERSION,
      RTI_AsCallback(+[](RTI_ElementInfo* info, int) { return AcceptCallback(info); }));
}
