// Attribute bundles: masked copy and free, the default bundles of a new
// sheet, and the get and put operations of line, fill and marker bundles.
#include "model/ob_attr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "fonts/font_list.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// Copies one field when its bit is in the mask.
template <typename T>
void Take(T& dst, const T& src, uint32_t mask, uint32_t bit) {
  if (mask & bit) dst = src;
}

// Duplicates a string field into its slot (the old one freed) under the bit.
bool TakeString(char*& dst, const char* src, uint32_t mask, uint32_t bit) {
  if (!(mask & bit)) return true;
  if (dst == src) return true;
  return UT_StrReplace(&dst, src) != 0 || src == nullptr;
}

OB_ColorEntry* Named(UT_Dict* colors, const char* name) {
  OB_ColorEntry* e = nullptr;
  OB_ColorTableFind(colors, name, &e);
  return e;
}

// The black and white of a colour table, which the default bundles name.
struct BlackAndWhite {
  OB_ColorEntry* black;
  OB_ColorEntry* white;
};
BlackAndWhite BlackAndWhiteOf(UT_Dict* colors) {
  // The shared table is one table, never written: its two entries are
  // looked up once, not for every new sheet.
  if (OB_IsSharedColorTable(colors)) {
    static const BlackAndWhite shared{Named(colors, "black"), Named(colors, "white")};
    return shared;
  }
  return BlackAndWhite{Named(colors, "black"), Named(colors, "white")};
}

constexpr double kPi = 3.14159265358979323846;

// The shared dash patterns, keyed by their bytes with the elements past the
// count cleared. A pattern is never freed: bundles are copied as bytes
// everywhere, and the patterns a process meets are few and small. A
// metafile that defines ever new ones cannot make the table grow past
// kMaxDashPatterns: further patterns are refused (their lines draw solid).
constexpr size_t kMaxDashPatterns = size_t{1} << 16;

struct DashPatterns {
  std::mutex lock;
  std::unordered_map<std::string, std::unique_ptr<OB_DashPattern>> byBytes;
};

DashPatterns& SharedDashPatterns() {
  static DashPatterns* patterns = new DashPatterns;
  return *patterns;
}

// The shared font names, never freed (bundles copy them as pointers). The
// table holds at most kMaxFontNames names of kMaxFontNameBytes in all:
// further names are refused. The elements of a node-based set stay where
// they are as it grows.
constexpr size_t kMaxFontNames = size_t{1} << 16;
constexpr size_t kMaxFontNameBytes = size_t{1} << 22;

struct FontNames {
  std::mutex lock;
  std::unordered_set<std::string> names;
  size_t bytes = 0;
};

FontNames& SharedFontNames() {
  static FontNames* names = new FontNames;
  return *names;
}

// Turns a text bundle's up vector: mode 0 gives it `other`'s base vector and
// turns the up vector by the same angle; mode 1 sets the up vector from its
// base vector and `other`'s rotation in degrees.
void RotateTextVectors(OB_TextAttributes* text, const OB_TextAttributes* other, int mode) {
  const double oldBase = std::atan2(text->baseVector[1], text->baseVector[0]);
  double up = std::atan2(text->upVector[1], text->upVector[0]);
  if (mode == 0) {
    text->baseVector[0] = other->baseVector[0];
    text->baseVector[1] = other->baseVector[1];
    const double newBase = std::atan2(text->baseVector[1], text->baseVector[0]);
    up = up - oldBase + newBase;
  } else {
    up = oldBase + kPi / 2.0 - other->rotation * 6.2831855 / 360.0;
  }
  text->upVector[0] = static_cast<float>(std::cos(up));
  text->upVector[1] = static_cast<float>(std::sin(up));
}

// Where a bundle operation works: the sheet (its default bundle) or the
// graphic object; `error` set when the record does not qualify.
struct Target {
  OB_Sheet* sheet = nullptr;    // a sheet record, or the object's sheet
  OB_Object* object = nullptr;  // null for a sheet's default bundle
  int error = 0;
};

Target TargetOf(void* record) {
  Target t;
  if (!record) {
    t.sheet = OB_GetDefaultSheet();
    if (!t.sheet) t.error = OB_ERR_NO_DEFAULT_SHEET;
    return t;
  }
  const int32_t kind = OB_RecordKind(record);
  if (kind == OB_KIND_SHEET) {
    t.sheet = static_cast<OB_Sheet*>(record);
  } else if (OB_IsGraphicKind(kind)) {
    t.object = static_cast<OB_Object*>(record);
    t.sheet = OB_OwnerSheetOfRecord(record);
  } else {
    t.error = OB_ERR_BAD_OBJECT;
  }
  return t;
}

// Replaces a colour field that holds a spec by the entry of that name in the
// sheet's table (added when absent). 0 done, 1 with the code set.
int ResolveColor(OB_Sheet* sheet, OB_ColorEntry** slot, uint32_t mask, uint32_t bit) {
  if (!(mask & bit) || !sheet) return 0;
  const OB_ColorEntry* spec = *slot;
  if (!spec) return 0;
  OB_ColorRefRequest request{sheet->colorTable, slot, spec, sheet};
  return OB_ResolveColorRef(&request);
}

// A new copy of a bundle with every field, or null with code 1.
template <typename T, typename Copy>
int NewCopy(const T* source, T** out, Copy copy, uint32_t all) {
  T* block = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (!block || !copy(block, source, all)) {
    std::free(block);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *out = block;
  return 0;
}

// Finds the bundle an operation reads or writes: the sheet's default (null
// standing for the default sheet) or the one the graphic object embeds.
// Null with the code set when the record has none.
// `sheetBundle` gives a sheet's default bundle (null when memory ran out),
// which may be for reading only.
template <typename Bundle, typename SheetBundle>
auto Locate(void* record, Bundle* (*objectBundle)(OB_Object*), SheetBundle sheetBundle, Target* t)
    -> std::invoke_result_t<SheetBundle, OB_Sheet*> {
  *t = TargetOf(record);
  if (t->error) {
    OB_SetLastError(t->error);
    return nullptr;
  }
  decltype(Locate(record, objectBundle, sheetBundle, t)) bundle = nullptr;
  if (t->object) {
    bundle = objectBundle(t->object);
    if (!bundle) OB_SetLastError(OB_ERR_BAD_OBJECT);
  } else {
    bundle = sheetBundle(t->sheet);
    if (!bundle) OB_SetLastError(OB_ERR_NO_MEMORY);
  }
  return bundle;
}

// A new full copy of the bundle of a sheet or object.
template <typename Bundle, typename SheetBundle, typename Copy>
int GetBundle(void* record, Bundle** out, Bundle* (*objectBundle)(OB_Object*),
              SheetBundle sheetBundle, Copy copy, uint32_t all) {
  OB_SetLastError(0);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  Target t;
  const Bundle* source = Locate(record, objectBundle, sheetBundle, &t);
  if (!source) return 1;
  return NewCopy(source, out, copy, all);
}

// A sheet's default line, fill or marker bundle, read from the block it
// may share with other sheets, and made its own to be written.
template <auto Bundle>
const auto* ReadSheetDefault(OB_Sheet* sheet) {
  return &(OB_SheetDefaultsOf(sheet)->*Bundle);
}

template <auto Bundle>
auto* WriteSheetDefault(OB_Sheet* sheet) {
  OB_SheetDefaults* own = OB_OwnSheetDefaults(sheet);
  return own ? &(own->*Bundle) : nullptr;
}

// A sheet's default symbol bundle, read from the shared copy while the
// sheet has none of its own, and made its own to be written.
const OB_SymbolAttributes* ReadSheetSymbol(OB_Sheet* sheet) {
  return &OB_SheetExtrasOf(sheet)->defaultSymbol;
}

OB_SymbolAttributes* WriteSheetSymbol(OB_Sheet* sheet) {
  OB_SheetExtras* extras = OB_OwnSheetExtras(sheet);
  return extras ? &extras->defaultSymbol : nullptr;
}

// The display record of a symbol instance.
OB_SymbolAttributes* ObjectSymbolBundle(OB_Object* object) {
  void* r = OB_KindRecord(object);
  if (!r || object->kind != OB_KIND_SYMBOL_INSTANCE) return nullptr;
  return &static_cast<HV_SymbolInstanceObject*>(r)->display;
}

}  // namespace

const OB_DashPattern* OB_SharedDashPattern(const OB_DashPattern& pattern) {
  if (pattern.count <= 0) return nullptr;
  OB_DashPattern key{};
  key.count = pattern.count < OB_DASH_ELEMENTS ? pattern.count : OB_DASH_ELEMENTS;
  key.mode = pattern.mode;
  key.repeat = pattern.repeat;
  std::memcpy(key.elements, pattern.elements, sizeof key.elements[0] * key.count);
  std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
  DashPatterns& shared = SharedDashPatterns();
  std::lock_guard<std::mutex> hold(shared.lock);
  try {
    auto found = shared.byBytes.find(bytes);
    if (found != shared.byBytes.end()) return found->second.get();
    if (shared.byBytes.size() >= kMaxDashPatterns) return nullptr;
    auto& slot = shared.byBytes[bytes];
    slot = std::make_unique<OB_DashPattern>(key);
    return slot.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const char* OB_SharedFontName(const char* name) {
  if (!name) return nullptr;
  // The default face not named yet stays so in every copy.
  if (name == FONT_DefaultFaceMark()) return name;
  // Most calls pass a copy one of the last few gave (a bundle copied from
  // another; a drawing whose texts take turns between a few fonts). A name
  // equal to one of those copies gets that copy too: shared names are never
  // freed. The copies themselves are compared first, then their texts.
  constexpr int kRecent = 4;
  thread_local const char* recent[kRecent] = {};
  thread_local int next = 0;
  for (const char* r : recent)
    if (r == name) return r;
  for (const char* r : recent)
    if (r && std::strcmp(name, r) == 0) return r;
  FontNames& shared = SharedFontNames();
  std::lock_guard<std::mutex> hold(shared.lock);
  try {
    std::string key(name);
    auto found = shared.names.find(key);
    if (found == shared.names.end()) {
      if (shared.names.size() >= kMaxFontNames || key.size() + 1 > kMaxFontNameBytes - shared.bytes)
        return nullptr;
      found = shared.names.insert(std::move(key)).first;
      shared.bytes += found->size() + 1;
    }
    recent[next] = found->c_str();
    next = (next + 1) % kRecent;
    return found->c_str();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int OB_CopyLineAttributes(OB_LineAttributes* dst, const OB_LineAttributes* src, uint32_t mask) {
  if (!dst || !src) return 0;
  Take(dst->lineType, src->lineType, mask, OB_LINE_TYPE);
  Take(dst->dashes, src->dashes, mask, OB_LINE_TYPE);
  Take(dst->lineWidth, src->lineWidth, mask, OB_LINE_WIDTH);
  Take(dst->widthMode, src->widthMode, mask, OB_LINE_WIDTH_MODE);
  Take(dst->capCode, src->capCode, mask, OB_LINE_CAP);
  Take(dst->joinCode, src->joinCode, mask, OB_LINE_JOIN);
  Take(dst->color, src->color, mask, OB_LINE_COLOR);
  Take(dst->transparency, src->transparency, mask, OB_LINE_TRANSPARENCY);
  Take(dst->auxColor, src->auxColor, mask, OB_LINE_AUX_COLOR);
  Take(dst->endSymbol, src->endSymbol, mask, OB_LINE_END_SYMBOL);
  Take(dst->endSymbolSize, src->endSymbolSize, mask, OB_LINE_END_SYMBOL_SIZE);
  Take(dst->endSymbolEnds, src->endSymbolEnds, mask, OB_LINE_END_SYMBOL_ENDS);
  return 1;
}

int OB_CopyFillAttributes(OB_FillAttributes* dst, const OB_FillAttributes* src, uint32_t mask) {
  if (!dst || !src) return 0;
  Take(dst->interiorStyle, src->interiorStyle, mask, OB_FILL_STYLE);
  Take(dst->edgeWidthMode, src->edgeWidthMode, mask, OB_FILL_EDGE_WIDTH_MODE);
  Take(dst->color, src->color, mask, OB_FILL_COLOR);
  Take(dst->edgeVisibility, src->edgeVisibility, mask, OB_FILL_EDGE_VISIBILITY);
  Take(dst->pattern, src->pattern, mask, OB_FILL_PATTERN);
  Take(dst->hatchIndex, src->hatchIndex, mask, OB_FILL_HATCH);
  if (mask & OB_FILL_REFERENCE) {
    for (int i = 0; i < 2; ++i) {
      dst->referencePoint[i] = src->referencePoint[i];
      dst->patternSize1[i] = src->patternSize1[i];
      dst->patternSize2[i] = src->patternSize2[i];
    }
  }
  Take(dst->transparency, src->transparency, mask, OB_FILL_TRANSPARENCY);
  Take(dst->auxColor, src->auxColor, mask, OB_FILL_AUX_COLOR);
  return 1;
}

int OB_CopyMarkerAttributes(OB_MarkerAttributes* dst, const OB_MarkerAttributes* src,
                            uint32_t mask) {
  if (!dst || !src) return 0;
  Take(dst->markerType, src->markerType, mask, OB_MARKER_TYPE);
  Take(dst->markerSize, src->markerSize, mask, OB_MARKER_SIZE);
  Take(dst->color, src->color, mask, OB_MARKER_COLOR);
  Take(dst->sizeMode, src->sizeMode, mask, OB_MARKER_SIZE_MODE);
  Take(dst->transparency, src->transparency, mask, OB_MARKER_TRANSPARENCY);
  Take(dst->auxColor, src->auxColor, mask, OB_MARKER_AUX_COLOR);
  return 1;
}

namespace {

// The anchor 0-8 a horizontal (1-3) and vertical (1-5) alignment place a
// text by; -1 for any other alignment.
int AnchorOfAlignment(int hAlign, int vAlign) {
  if (hAlign < 1 || hAlign > 3) return -1;
  const int row = vAlign == 1 || vAlign == 2   ? 0
                  : vAlign == 3                ? 1
                  : vAlign == 4 || vAlign == 5 ? 2
                                               : -1;
  return row < 0 ? -1 : 3 * (hAlign - 1) + row;
}

}  // namespace

int OB_CopyTextAttributes(OB_TextAttributes* dst, const OB_TextAttributes* src, uint32_t mask) {
  if (!dst || !src) return 0;
  if (mask & OB_TEXT_FONT_NAME) {
    const char* name = OB_SharedFontName(src->fontName);
    if (src->fontName && !name) return 0;
    dst->fontName = name;
  }
  Take(dst->height, src->height, mask, OB_TEXT_HEIGHT);
  if (mask & OB_TEXT_VECTORS) {
    for (int i = 0; i < 2; ++i) {
      dst->upVector[i] = src->upVector[i];
      dst->baseVector[i] = src->baseVector[i];
    }
  }
  Take(dst->hAlign, src->hAlign, mask, OB_TEXT_HALIGN);
  Take(dst->vAlign, src->vAlign, mask, OB_TEXT_VALIGN);
  Take(dst->path, src->path, mask, OB_TEXT_PATH);
  Take(dst->precision, src->precision, mask, OB_TEXT_PRECISION);
  Take(dst->expansion, src->expansion, mask, OB_TEXT_EXPANSION);
  Take(dst->spacing, src->spacing, mask, OB_TEXT_SPACING);
  Take(dst->contVAlign, src->contVAlign, mask, OB_TEXT_CONT_VALIGN);
  Take(dst->contHAlign, src->contHAlign, mask, OB_TEXT_CONT_HALIGN);
  Take(dst->font, src->font, mask, OB_TEXT_FONT);
  Take(dst->hAdvance, src->hAdvance, mask, OB_TEXT_HADVANCE);
  Take(dst->vAdvance, src->vAdvance, mask, OB_TEXT_VADVANCE);
  if (mask & OB_TEXT_ANCHOR) {
    dst->anchor = src->anchor;
    // An alignment that places the text by that anchor is kept as it is:
    // the anchor's row does not tell top from cap nor bottom from base.
    if (AnchorOfAlignment(src->hAlign, src->vAlign) == src->anchor) {
      dst->hAlign = src->hAlign;
      dst->vAlign = src->vAlign;
    } else {
      OB_AnchorToAlignment(dst->anchor, &dst->hAlign, &dst->vAlign);
    }
  }
  Take(dst->word1, src->word1, mask, OB_TEXT_WORD1);
  Take(dst->word2, src->word2, mask, OB_TEXT_WORD2);
  Take(dst->color, src->color, mask, OB_TEXT_COLOR);
  Take(dst->transparency, src->transparency, mask, OB_TEXT_TRANSPARENCY);
  Take(dst->auxColor, src->auxColor, mask, OB_TEXT_AUX_COLOR);
  Take(dst->word3, src->word3, mask, OB_TEXT_WORD3);
  if (!(mask & OB_TEXT_VECTORS)) {
    if (mask & OB_TEXT_ORIENT_TO_BASE) RotateTextVectors(dst, src, 0);
    if (mask & OB_TEXT_ROTATION) RotateTextVectors(dst, src, 1);
  }
  return 1;
}

int OB_CopyCalloutAttributes(OB_CalloutAttributes* dst, const OB_CalloutAttributes* src,
                             uint32_t mask) {
  if (!dst || !src) return 0;
  Take(dst->arrowType, src->arrowType, mask, OB_CALLOUT_ARROW_TYPE);
  Take(dst->arrowSize, src->arrowSize, mask, OB_CALLOUT_ARROW_SIZE);
  Take(dst->bubbleType, src->bubbleType, mask, OB_CALLOUT_BUBBLE_TYPE);
  return 1;
}

int OB_CopySymbolAttributes(OB_SymbolAttributes* dst, const OB_SymbolAttributes* src,
                            uint32_t mask) {
  if (!dst || !src) return 0;
  Take(dst->color, src->color, mask, OB_SYMBOL_COLOR);
  Take(dst->display, src->display, mask, OB_SYMBOL_DISPLAY);
  Take(dst->display2, src->display2, mask, OB_SYMBOL_DISPLAY2);
  return TakeString(dst->propertyName, src->propertyName, mask, OB_SYMBOL_PROPERTY) ? 1 : 0;
}

void OB_FreeLineAttributes(OB_LineAttributes* block, uint32_t, int freeBlock) {
  if (block && freeBlock) std::free(block);
}

void OB_FreeFillAttributes(OB_FillAttributes* block, uint32_t, int freeBlock) {
  if (block && freeBlock) std::free(block);
}

void OB_FreeMarkerAttributes(OB_MarkerAttributes* block, uint32_t, int freeBlock) {
  if (block && freeBlock) std::free(block);
}

void OB_FreeTextAttributes(OB_TextAttributes* block, uint32_t mask, int freeBlock) {
  if (!block) return;
  if (mask & OB_TEXT_FONT_NAME) block->fontName = nullptr;  // shared, not freed
  if (freeBlock) std::free(block);
}

void OB_FreeCalloutAttributes(OB_CalloutAttributes* block, uint32_t, int freeBlock) {
  if (block && freeBlock) std::free(block);
}

void OB_FreeSymbolAttributes(OB_SymbolAttributes* block, uint32_t mask, int freeBlock) {
  if (!block) return;
  if (mask & OB_SYMBOL_PROPERTY) {
    std::free(block->propertyName);
    block->propertyName = nullptr;
  }
  if (freeBlock) std::free(block);
}

namespace {

// The default bundles, given the colour table's "black" and "white".
void LineDefaults(OB_LineAttributes* line, OB_ColorEntry* black, OB_ColorEntry* white) {
  *line = OB_LineAttributes{1, 0.00667f, 0, 1, 3, 1, black, white, nullptr, 10.0f, 0, {}};
}

void FillDefaults(OB_FillAttributes* fill, OB_ColorEntry* black, OB_ColorEntry* white) {
  *fill = OB_FillAttributes{};
  fill->color = black;
  fill->edgeVisibility = 1;
  fill->patternSize1[1] = 1.0f;
  fill->patternSize2[0] = 1.0f;
  fill->transparency = 1;
  fill->auxColor = white;
}

void MarkerDefaults(OB_MarkerAttributes* marker, OB_ColorEntry* black, OB_ColorEntry* white) {
  *marker = OB_MarkerAttributes{1, 1.0f, black, 0, 0, white};
}

int TextDefaults(OB_TextAttributes* text, OB_ColorEntry* black, OB_ColorEntry* white) {
  *text = OB_TextAttributes{};
  // Before the font list is built the bundle takes the default face by a
  // mark, so that making the application does not start the platform's
  // fonts: the face is named when a text first needs it.
  const bool named = FONT_FontListBuilt() != 0;
  text->fontName = named ? OB_SharedFontName(FONT_DefaultFontName()) : FONT_DefaultFaceMark();
  text->height = 10.0f;
  text->upVector[1] = 1.0f;
  text->baseVector[0] = 1.0f;
  text->hAlign = 1;
  text->vAlign = 4;
  text->precision = 3;
  text->expansion = 1.0f;
  text->font = named ? FONT_GetDefaultEntry() : nullptr;
  text->hAdvance = 1.0f;
  text->anchor = 2;
  text->word1 = 1;
  text->color = black;
  text->transparency = 1;
  text->auxColor = white;
  return text->fontName ? 1 : 0;
}

}  // namespace

const char* OB_TextFontName(const OB_TextAttributes* text) {
  if (!text) return nullptr;
  if (text->fontName != FONT_DefaultFaceMark()) return text->fontName;
  // The shared copy of the default name, looked for again only when the
  // list was built anew (the default is chosen as it is built).
  thread_local long builds = -1;
  thread_local const char* shared = nullptr;
  const char* name = FONT_DefaultFontName();
  if (builds != FONT_FontListBuildCount() || !shared) {
    shared = OB_SharedFontName(name);
    builds = FONT_FontListBuildCount();
  }
  return shared;
}

FONT_Entry* OB_TextFontEntry(const OB_TextAttributes* text) {
  if (!text) return nullptr;
  if (text->font == FONT_EntryByName()) {
    FONT_Entry* entry = nullptr;
    FONT_FindFontEntry(OB_TextFontName(text), &entry);
    return entry;
  }
  if (text->font || text->fontName != FONT_DefaultFaceMark()) return text->font;
  return FONT_GetDefaultEntry();
}

void OB_DefaultLineAttributes(OB_LineAttributes* line, UT_Dict* colors) {
  const BlackAndWhite bw = BlackAndWhiteOf(colors);
  LineDefaults(line, bw.black, bw.white);
}

void OB_DefaultFillAttributes(OB_FillAttributes* fill, UT_Dict* colors) {
  const BlackAndWhite bw = BlackAndWhiteOf(colors);
  FillDefaults(fill, bw.black, bw.white);
}

void OB_DefaultMarkerAttributes(OB_MarkerAttributes* marker, UT_Dict* colors) {
  const BlackAndWhite bw = BlackAndWhiteOf(colors);
  MarkerDefaults(marker, bw.black, bw.white);
}

int OB_DefaultTextAttributes(OB_TextAttributes* text, UT_Dict* colors) {
  const BlackAndWhite bw = BlackAndWhiteOf(colors);
  return TextDefaults(text, bw.black, bw.white);
}

int OB_DefaultSheetAttributes(OB_LineAttributes* line, OB_FillAttributes* fill,
                              OB_MarkerAttributes* marker, OB_TextAttributes* text,
                              UT_Dict* colors) {
  const BlackAndWhite bw = BlackAndWhiteOf(colors);
  OB_ColorEntry* black = bw.black;
  OB_ColorEntry* white = bw.white;
  const int ok = TextDefaults(text, black, white);
  LineDefaults(line, black, white);
  FillDefaults(fill, black, white);
  MarkerDefaults(marker, black, white);
  return ok;
}

int OB_DefaultFaceUnchanged(const OB_TextAttributes* text) {
  if (!text) return 0;
  // As TextDefaults names the face: by the mark before the list is built,
  // else by the shared copy of the default name (equal names share one
  // copy) with the default entry.
  if (!FONT_FontListBuilt()) return text->fontName == FONT_DefaultFaceMark() && !text->font;
  const char* name = FONT_DefaultFontName();
  if (!name || !text->fontName || text->fontName == FONT_DefaultFaceMark()) return 0;
  return text->font == FONT_GetDefaultEntry() &&
         (text->fontName == name || std::strcmp(text->fontName, name) == 0);
}

void OB_DefaultCalloutAttributes(OB_CalloutAttributes* callout) {
  *callout = OB_CalloutAttributes{2, 1.0f, 1};
}

void OB_DefaultSymbolAttributes(OB_SymbolAttributes* symbol) {
  *symbol = OB_SymbolAttributes{nullptr, 1, 0, nullptr};
}

void OB_AnchorToAlignment(int anchor, int32_t* hAlign, int32_t* vAlign) {
  int h = 1;
  if (anchor >= 3 && anchor <= 5) h = 2;
  if (anchor >= 6 && anchor <= 8) h = 3;
  // An anchor's top and bottom rows are the capitals' top and the baseline;
  // the face's own top and bottom lines are for texts aligned so.
  int v = 4;
  if (anchor == 0 || anchor == 3 || anchor == 6) v = 2;
  if (anchor == 1 || anchor == 4 || anchor == 7) v = 3;
  if (hAlign) *hAlign = h;
  if (vAlign) *vAlign = v;
}

int OB_NewDefaultAttributes(OB_LineAttributes** line, OB_FillAttributes** fill,
                            OB_TextAttributes** text) {
  OB_SetLastError(0);
  if (line) *line = nullptr;
  if (fill) *fill = nullptr;
  if (text) *text = nullptr;
  OB_Sheet* sheet = OB_GetDefaultSheet();
  if (!sheet) return OB_Fail(OB_ERR_NO_MEMORY);
  UT_Dict* colors = sheet->colorTable;
  auto* l =
      line ? static_cast<OB_LineAttributes*>(std::calloc(1, sizeof(OB_LineAttributes))) : nullptr;
  auto* f =
      fill ? static_cast<OB_FillAttributes*>(std::calloc(1, sizeof(OB_FillAttributes))) : nullptr;
  auto* t =
      text ? static_cast<OB_TextAttributes*>(std::calloc(1, sizeof(OB_TextAttributes))) : nullptr;
  bool ok = (!line || l) && (!fill || f) && (!text || t);
  if (ok && t) ok = OB_DefaultTextAttributes(t, colors) != 0;
  if (!ok) {
    std::free(l);
    std::free(f);
    OB_FreeTextAttributes(t, OB_TEXT_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  if (l) OB_DefaultLineAttributes(l, colors), *line = l;
  if (f) OB_DefaultFillAttributes(f, colors), *fill = f;
  if (t) *text = t;
  return 0;
}

int OB_GetLineAttributes(void* object, OB_LineAttributes** out) {
  return GetBundle(object, out, OB_ObjectLineBundle, ReadSheetDefault<&OB_SheetDefaults::line>,
                   OB_CopyLineAttributes, OB_LINE_ALL);
}

int OB_PutLineAttributes(void* object, const OB_LineAttributes* bundle, uint32_t mask) {
  OB_SetLastError(0);
  if (!bundle) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  Target t;
  OB_LineAttributes* target =
      Locate(object, OB_ObjectLineBundle, WriteSheetDefault<&OB_SheetDefaults::line>, &t);
  if (!target) return 1;
  OB_CopyLineAttributes(target, bundle, mask);
  if (ResolveColor(t.sheet, &target->color, mask, OB_LINE_COLOR) ||
      ResolveColor(t.sheet, &target->auxColor, mask, OB_LINE_AUX_COLOR))
    return 1;
  // Width and line-end symbols change how far the drawn object reaches.
  if (t.object && (mask & 0x712)) {
    OB_RecomputeObjectExtent(t.object);
    OB_MarkSheetExtentDirty(t.sheet);
  }
  return 0;
}

int OB_GetFillAttributes(void* object, OB_FillAttributes** out) {
  return GetBundle(object, out, OB_ObjectFillBundle, ReadSheetDefault<&OB_SheetDefaults::fill>,
                   OB_CopyFillAttributes, OB_FILL_ALL);
}

int OB_PutFillAttributes(void* object, const OB_FillAttributes* bundle, uint32_t mask) {
  OB_SetLastError(0);
  if (!bundle) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  Target t;
  OB_FillAttributes* target =
      Locate(object, OB_ObjectFillBundle, WriteSheetDefault<&OB_SheetDefaults::fill>, &t);
  if (!target) return 1;
  OB_CopyFillAttributes(target, bundle, mask);
  if (ResolveColor(t.sheet, &target->color, mask, OB_FILL_COLOR) ||
      ResolveColor(t.sheet, &target->auxColor, mask, OB_FILL_AUX_COLOR))
    return 1;
  if ((mask & OB_FILL_PATTERN) && t.sheet && target->pattern) {
    UT_Dict* patterns = OB_SheetPatternsToWrite(t.sheet);
    if (!patterns) return 1;
    OB_PatternRefRequest request{patterns, &target->pattern, target->pattern};
    if (OB_ResolvePatternRef(&request)) return 1;
  }
  return 0;
}

int OB_PutMarkerAttributes(void* object, const OB_MarkerAttributes* bundle, uint32_t mask) {
  OB_SetLastError(0);
  if (!bundle) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  Target t;
  OB_MarkerAttributes* target =
      Locate(object, OB_ObjectMarkerBundle, WriteSheetDefault<&OB_SheetDefaults::marker>, &t);
  if (!target) return 1;
  OB_CopyMarkerAttributes(target, bundle, mask);
  if (ResolveColor(t.sheet, &target->color, mask, OB_MARKER_COLOR) ||
      ResolveColor(t.sheet, &target->auxColor, mask, OB_MARKER_AUX_COLOR))
    return 1;
  return 0;
}

int OB_GetSymbolAttributes(void* instance, OB_SymbolAttributes** out) {
  return GetBundle(instance, out, ObjectSymbolBundle, ReadSheetSymbol, OB_CopySymbolAttributes,
                   OB_SYMBOL_ALL);
}

int OB_PutSymbolAttributes(void* instance, const OB_SymbolAttributes* bundle, uint32_t mask) {
  OB_SetLastError(0);
  if (!bundle) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  Target t;
  OB_SymbolAttributes* target = Locate(instance, ObjectSymbolBundle, WriteSheetSymbol, &t);
  if (!target) return 1;
  if (!OB_CopySymbolAttributes(target, bundle, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
  // The colour given is a spec: the record keeps the sheet's entry of that
  // name (the default sheet's for the default record), never the caller's.
  return ResolveColor(t.sheet, &target->color, mask, OB_SYMBOL_COLOR);
}

int OB_ResolvedHorizontalAlign(int hAlign, int path) {
  return hAlign == 0 || hAlign == 4 ? (path == 0 ? 1 : path == 1 ? 3 : 2) : hAlign;
}
int OB_ResolvedVerticalAlign(int vAlign, int path) {
  return vAlign == 0 || vAlign == 6 ? (path == 2 ? 1 : 4) : vAlign;
}

int OB_TextAnchor(int hAlign, int vAlign, int path) {
  const int h = OB_ResolvedHorizontalAlign(hAlign, path),
            v = OB_ResolvedVerticalAlign(vAlign, path);
  if (h < 1 || h > 3) return 2;
  return 3 * (h - 1) + (v == 3 ? 1 : (v == 4 || v == 5) ? 2 : 0);
}
