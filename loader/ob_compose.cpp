// Sheet composition for saving a window or a set of its sheets as one
// metafile.
#include "loader/ob_compose.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DID/draw/did_device.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_string.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

bool TakesPart(const OB_Sheet* s, const OB_ComposeOptions& o) {
  return o.allSheets != 0 || (s->properties.visibility == 1 && OB_SheetPlaceholder(s) != 1);
}

const char* Or(const char* text, const char* missing) {
  return text ? text : missing;
}

uint16_t* Widen(const char* text) {
  const size_t n = std::strlen(text);
  auto* wide = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
  if (!wide) return nullptr;
  for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

// Appends a copy of the kind record to the composed sheet; the object or null.
OB_Object* Append(OB_Sheet* composed, int kind, void* record) {
  OB_Object* object = nullptr;
  if (OB_CreateObject(&object, 0, composed, kind, composed->objects.tail, 0, record, 1, 1, 0) != 0)
    return nullptr;
  return object;
}

// The text record of an annotation or a frame name; its attributes are a
// copy of `defaults` that the record owns.
bool MakeText(HV_TextObject* text, const OB_TextAttributes* defaults, const char* string,
              OB_ColorEntry* color, float height, float x, float y) {
  *text = HV_TextObject{};
  if (!OB_CopyTextAttributes(&text->attributes, defaults, OB_TEXT_ALL)) return false;
  text->content.text = Widen(string);
  if (!text->content.text) return false;
  text->content.location = {x, y, 0};
  OB_TextAttributes& a = text->attributes;
  a.height = height;
  a.anchor = 4;
  OB_AnchorToAlignment(4, &a.hAlign, &a.vAlign);
  a.path = 0;
  a.color = color;
  OB_UpdateTextExtent(text);
  return true;
}

void FreeText(HV_TextObject* text) {
  OB_FreeTextRecord(text, OB_REC_ALL, 0);
}

// Source objects are left as they were: the copy peers set while copying
// are cleared again.
void ClearPeers(OB_ListHead& list) {
  for (OB_ListLink* l = list.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    OB_Object* peer = OB_ObjectPeer(o);
    if (peer && OB_ObjectPeer(peer) == o) OB_SetObjectPeer(peer, nullptr);
    OB_SetObjectPeer(o, nullptr);
  }
}

// A copied polymarker of scaled size and the reference length its source
// sheet drew it with, in window units.
struct ScaledMarker {
  OB_Object* copy;
  double reference;
};

// The larger side of the sheet's extent, the length scaled marker sizes
// are measured against (as the drawing traversal measures them).
double ReferenceLength(OB_Sheet* sheet) {
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  const float* e = sheet->extent;
  return std::max(std::fabs(double(e[2]) - e[0]), std::fabs(double(e[3]) - e[1]));
}

// Copies the source sheet's objects and groups into the composed sheet;
// copies of scaled markers are noted with the source's reference length.
bool CopySheetObjects(OB_Sheet* composed, OB_Sheet* source, OB_ColorEntry* override,
                      std::vector<ScaledMarker>* scaled) {
  bool ok = true;
  const double reference = ReferenceLength(source) * std::fabs(double(source->properties.scale));
  for (OB_ListLink* l = source->objects.head; l && ok; l = l->next) {
    OB_Object* from = OB_ObjectOfLink(l);
    if (!OB_IsGraphicKind(from->kind)) continue;
    OB_Object* copy = OB_CopyObject(from, composed);
    if (!copy) {
      ok = false;
      break;
    }
    if (override) OB_SetObjectColor(copy, override);
    if (OB_InsertObject(composed, copy, composed->objects.tail, 0, 1, 1) != 0) {
      OB_DisposeObject(copy);
      ok = false;
      break;
    }
    ok = OB_BakeSheetPlacement(source, copy) == 0;
    const OB_MarkerAttributes* marker = OB_ObjectMarkerBundle(copy);
    if (marker && marker->sizeMode == 1) scaled->push_back({copy, reference});
  }
  // Copying groups goes over every object composed so far, to point the
  // copies at the copied groups: a sheet without groups has nothing to copy
  // or point at, and skipping it keeps composing many sheets linear.
  if (ok && OB_SheetMoreOf(source)->groups.head) ok = OB_CopySheetGroups(composed, source) == 0;
  ClearPeers(source->objects);
  for (OB_ListLink* g = OB_SheetMoreOf(source)->groups.head; g; g = g->next)
    ClearPeers(OB_ListRecord<OB_Group>(g)->objects);
  return ok;
}

// Copies the base sheet's line and edge width modes when the base sheet's
// metafile gave them.
void CopyWidthModes(ZXK_MetafileState* to, const ZXK_MetafileState* from) {
  if (!to || !from) return;
  if (from->given & ZXK_GIVEN_LINE_WIDTH_MODE) {
    to->line.widthMode = from->line.widthMode;
    to->lineWidthMode = from->lineWidthMode;
    to->given |= ZXK_GIVEN_LINE_WIDTH_MODE;
  }
  if (from->given & ZXK_GIVEN_EDGE_WIDTH_MODE) {
    to->edge.widthMode = from->edge.widthMode;
    to->edgeWidthMode = from->edgeWidthMode;
    to->given |= ZXK_GIVEN_EDGE_WIDTH_MODE;
  }
}

bool TakeCharsets(ZXK_MetafileState* to, const ZXK_MetafileState* from) {
  if (!to || !from || from->charsets.count <= 0) return true;
  ZXK_CharsetList copy{};
  if (ZXK_CopyCharsetList(&from->charsets, &copy) != 0) return false;
  ZXK_FreeCharsetList(&to->charsets);
  to->charsets = copy;
  return true;
}

// The size that draws a scaled marker against the composed sheet's
// reference length `composed` as its own sheet drew it against `own`, with
// `pixels` device pixels to a window unit (0 when the view is not known:
// then in proportion). The drawing rounds a circle's reference unit to whole
// pixels and truncates arm lengths, so with a known view the size aims at
// the middle of the pixel count its own sheet gave.
double ComposedMarkerSize(const OB_MarkerAttributes& m, double own, double composed,
                          double pixels) {
  const double size = m.markerSize, proportional = size * own / composed;
  if (!(pixels > 0) || !std::isfinite(pixels)) return proportional;
  if (m.markerType == 4) {
    const int ownUnit = DID_RoundToDevice(own / 100 * pixels);
    const int composedUnit = DID_RoundToDevice(composed / 100 * pixels);
    if (composedUnit <= 0) return proportional;
    return (DID_TruncateToDevice(size * ownUnit) + 0.5) / composedUnit;
  }
  if (m.markerType == 2 || m.markerType == 3 || m.markerType == 5) {
    // Arms below the drawing's floor of 2 pixels are drawn at the floor.
    const int arm = DID_TruncateToDevice(size * 0.5 * own / 100 * pixels);
    if (arm < 2) return proportional;
    return 2 * (arm + 0.5) * 100 / (composed * pixels);
  }
  return proportional;
}

// Scaled markers are measured against their sheet's extent. Sheets merged
// into one picture are read back as one sheet, whose extent holds them all
// (a callout beside the drawing widens it): each copy's size becomes what
// keeps its drawn size against the composed sheet's extent. (Annotated
// sheets are read back as sheets of their own, and keep their sizes.)
void KeepScaledMarkerSizes(DID_Context* context, OB_Sheet* composed,
                           const std::vector<ScaledMarker>& scaled) {
  const double reference = ReferenceLength(composed);
  if (scaled.empty() || !(reference > 0) || !std::isfinite(reference)) return;
  // The view's pixels to a window unit, when the window's context is known.
  float pixel = 1;
  const bool viewed = context != nullptr && DID_DeviceToWorldLength(context, &pixel) && pixel > 0;
  const double pixels = viewed ? 1.0 / pixel : 0.0;
  bool changed = false;
  for (const ScaledMarker& m : scaled) {
    if (!(m.reference > 0) || !std::isfinite(m.reference) ||
        std::fabs(m.reference / reference - 1) < 1e-6)
      continue;
    OB_MarkerAttributes* marker = OB_ObjectMarkerBundle(m.copy);
    const double size = ComposedMarkerSize(*marker, m.reference, reference, pixels);
    if (!std::isfinite(size)) continue;
    marker->markerSize = static_cast<float>(size);
    OB_RecomputeObjectExtent(m.copy);
    changed = true;
  }
  if (changed) OB_RecomputeSheetExtent(composed);
}

}  // namespace

char* OB_ComposeAnnotation(const OB_Sheet* sheet) {
  OB_SheetProperties p;
  OB_ViewSheetProperties(sheet, &p);
  std::string s = Or(p.name, "NO NAME");
  s += ":type:";
  s += OB_SheetTypeWord(&p);
  s += ":crea:";
  s += Or(p.creator, "NO CREATOR");
  s += ":date:";
  s += Or(p.date, "NO DATE");
  s += ":desc:";
  s += Or(p.description, "NO DESCRIPTION");
  s += ":colr:";
  s += Or(p.colorName, "NO COLOR");
  s += ":visi:";
  s += p.visibility != 0 ? "Visible" : "Invisible";
  s += ":file:";
  s += Or(p.fileName, "NO NAME");
  return UT_StrDup(s.c_str());
}

OB_ColorEntry* OB_ComposeBackgroundColor(DID_Context* context, OB_Sheet* sheet) {
  int rgb[3] = {255, 255, 255};
  if (!DID_GetBackgroundColor(context, &rgb[0], &rgb[1], &rgb[2])) rgb[0] = rgb[1] = rgb[2] = 255;
  OB_ColorEntry* entry = nullptr;
  if (OB_ColorTableFindRGB(sheet->colorTable, rgb[0], rgb[1], rgb[2], &entry)) return entry;
  const int32_t value[3] = {rgb[0], rgb[1], rgb[2]};
  if (OB_DefineColor(sheet, "BACKGROUND", value) == 0 &&
      OB_ColorTableFindRGB(sheet->colorTable, rgb[0], rgb[1], rgb[2], &entry))
    return entry;
  OB_ColorTableFind(sheet->colorTable, "white", &entry);
  return entry;
}

int OB_ComposeOverrideColor(OB_Sheet* composed, OB_Sheet* source, OB_Window* window,
                            OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!composed || !source || !entry) return 1;
  const char* name = window && window->targetSheet == source ? window->properties.colorName
                                                             : source->properties.colorName;
  if (!name || std::strcmp(name, "native") == 0) return 0;
  if (OB_ColorTableFind(composed->colorTable, name, entry)) return 0;
  OB_ColorEntry* known = nullptr;
  if (!window || !OB_ColorTableFind(window->colorTable, name, &known)) return 0;
  OB_ColorTableAdd(OB_SheetColorsToWrite(composed), known->red, known->green, known->blue, name,
                   entry);
  return 0;
}

int OB_ComposePlaceholderFrame(DID_Context*, OB_Sheet* composed, OB_Sheet* source,
                               OB_ColorEntry* frameColor, OB_ColorEntry* background) {
  if (!composed || !source) return 0;
  if (!frameColor) OB_ColorTableFind(composed->colorTable, "black", &frameColor);
  if (source->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(source);
  const float x0 = source->extent[0], y0 = source->extent[1];
  const float x1 = source->extent[2], y1 = source->extent[3];

  // The rectangle with both diagonals.
  OB_Point frame[8] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0},
                       {x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x1, y0, 0}};
  HV_PolylineObject lines{};
  lines.geometry = {OB_POLYLINE, 8, frame, nullptr};
  lines.line = {1, 4.0f, 1, 2, 4, 0, frameColor, nullptr, nullptr, 0, 0, {}};
  lines.fill.interiorStyle = 0;
  lines.fill.edgeWidthMode = 1;
  lines.fill.color = frameColor;
  lines.fill.edgeVisibility = 1;
  OB_UpdatePolylineExtent(&lines);

  // The name, 10 device pixels high, centred on the extent.
  OB_TextAttributes* defaults = nullptr;
  if (OB_GetTextAttributes(nullptr, &defaults, OB_TEXT_ALL) != 0) return 0;
  float height = 0;
  if (OB_DeviceLengthToSheet(source, &height, 10) != 0) height = (y1 - y0) / 50;
  HV_TextObject name{};
  const bool named = MakeText(&name, defaults, Or(source->properties.name, "NO NAME"), frameColor,
                              std::abs(height), (x0 + x1) / 2, (y0 + y1) / 2);
  OB_FreeTextAttributes(defaults, OB_TEXT_ALL, 1);
  if (!named) {
    FreeText(&name);
    return 0;
  }

  // A solid box in the background colour under the name.
  float width = 0;
  if (OB_DeviceLengthToSheet(source, &width, 10) != 0) width = 0;
  const float* e = name.extent;
  OB_Point box[5] = {
      {e[0], e[1], 0}, {e[0], e[3], 0}, {e[2], e[3], 0}, {e[2], e[1], 0}, {e[0], e[1], 0}};
  HV_PolylineObject under{};
  under.geometry = {OB_CLOSED_POLYGON, 5, box, nullptr};
  under.line = {1, std::abs(width), 0, 0, 0, 0, background, nullptr, nullptr, 0, 0, {}};
  under.fill.interiorStyle = 2;
  under.fill.color = background;
  OB_UpdatePolylineExtent(&under);

  int added = 0;
  for (auto [kind, record] : {std::pair<int, void*>{OB_KIND_POLYLINE, &lines},
                              {OB_KIND_POLYLINE, &under},
                              {OB_KIND_TEXT, &name}}) {
    OB_Object* o = Append(composed, kind, record);
    if (!o) break;
    OB_BakeSheetPlacement(source, o);
    ++added;
  }
  FreeText(&name);
  return added == 3 ? 1 : 0;
}

OB_Sheet* OB_ComposeSheets(DID_Context* context, OB_Sheet** sheets, int count,
                           const OB_ComposeOptions* options) {
  OB_SetLastError(OB_ERR_NONE);
  if (!sheets || count < 1 || !options || !sheets[0]) return nullptr;
  const OB_ComposeOptions& o = *options;
  OB_Window* window = nullptr;
  OB_GetObjectWindow(sheets[0], &window);
  if (!window) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return nullptr;
  }
  OB_Sheet* base = nullptr;
  for (int i = 0; i < count && !base; ++i)
    if (sheets[i] && TakesPart(sheets[i], o)) base = sheets[i];
  if (!base) return nullptr;

  OB_SheetProperties baseProperties;
  OB_ViewSheetProperties(base, &baseProperties);
  OB_Sheet* composed = OB_NewSheet(&baseProperties);
  if (!composed) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  composed->window = window;
  // The composed sheet writes its own state: background and character sets
  // come from the sheets it is made of.
  ZXK_MetafileState* state = ZXK_OwnMetafileState(composed);
  CopyWidthModes(state, base->metafileState);
  OB_FreeSheetGroups(composed);

  OB_TextAttributes* defaults = nullptr;
  if (OB_GetTextAttributes(nullptr, &defaults, OB_TEXT_ALL) != 0) {
    OB_DestroySheet(composed);
    return nullptr;
  }
  OB_ColorEntry* black = nullptr;
  OB_ColorTableFind(composed->colorTable, "black", &black);

  OB_ColorEntry* background = OB_ComposeBackgroundColor(context, composed);
  if (o.setBackground == 1 && state) {
    state->background = background;
    state->given |= ZXK_GIVEN_BACKGROUND;
  }

  bool ok = true;
  std::vector<ScaledMarker> scaled;
  const ZXK_MetafileState* charsets = nullptr;
  for (int i = 0; i < count && ok; ++i) {
    OB_Sheet* s = sheets[i];
    if (!s || !TakesPart(s, o)) continue;
    if (s->metafileState &&
        (!charsets || s->metafileState->charsets.count > charsets->charsets.count))
      charsets = s->metafileState;
    if (o.annotate == 1 && s != base) {
      char* label = OB_ComposeAnnotation(s);
      HV_TextObject text{};
      ok = label && MakeText(&text, defaults, label, black, 0.0001f, 0, 0) &&
           Append(composed, OB_KIND_TEXT, &text);
      FreeText(&text);
      std::free(label);
      if (!ok) break;
    }
    OB_ColorEntry* override = nullptr;
    if (o.colorOverride == 1) OB_ComposeOverrideColor(composed, s, window, &override);
    if (o.placeholderFrames == 0 || !OB_IsPlaceholderSheet(s)) {
      ok = CopySheetObjects(composed, s, override, &scaled);
    } else {
      ok = OB_ComposePlaceholderFrame(context, composed, s, override, background) == 1;
    }
  }
  ok = ok && (!charsets || TakeCharsets(state, charsets));
  OB_FreeTextAttributes(defaults, OB_TEXT_ALL, 1);
  if (!ok) {
    if (OB_GetLastError() == OB_ERR_NONE) OB_SetLastError(OB_ERR_NO_MEMORY);
    const int code = OB_GetLastError();
    OB_DestroySheet(composed);
    OB_SetLastError(code);
    return nullptr;
  }
  // Copies grew the extent before their placement was applied.
  OB_RecomputeSheetExtent(composed);
  if (o.annotate != 1) KeepScaledMarkerSizes(context, composed, scaled);
  return composed;
}
