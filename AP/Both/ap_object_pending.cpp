/*
 * Gathers the objects a command works on and applies one change record to them.
 * AP_GetSelectedObjects turns the selection or the pick target into a list that AP_ChangeObjects
 * can take. That method walks the list, saves each object for undo before its first change, and
 * writes only the attributes whose mask bits are set and that suit the object's kind. Symbol
 * instances are collected on the way and changed together after the walk, then the window is
 * redrawn and the count shown. The name converters translate line types and compression codes in
 * both directions.
 */
#include "AP/Both/ap_object_pending.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AP/Both/ap_object_edit.h"
#include "AP/Both/ap_reply.h"
#include "AP/Both/ap_sheet.h"
#include "AP/Both/ap_target.h"
#include "AP/Both/ap_view.h"
#include "AP/Both/ap_window.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_undo.h"

namespace {

// The position is the line type less one: "Solid" is type 1 and "Triple Dot" type 15. Reordering
// the names would change what stored types mean.
const char* const kLineStyles[] = {"Solid",         "Dash",        "Dot",        "Dash-Dot",
                                   "Dash-Dot-Dot",  "Long Dash",   "Center",     "Phantom",
                                   "Hidden",        "Short Dash",  "Dash-Space", "Dot-Space",
                                   "Long Dash-Dot", "Double Dash", "Triple Dot"};

bool Edged(int kind) {
  return kind == OB_KIND_ARC || kind == OB_KIND_BEZIER || kind == OB_KIND_CALLOUT ||
         kind == OB_KIND_REGULAR_POLYGON || kind == OB_KIND_POLYLINE;
}

// Each of these kinds must also be in Edged, because AP_ChangeObjects tests the fill inside its
// Edged branch. Bezier curves and callouts take line changes only.
bool HasFill(int kind) {
  return kind == OB_KIND_ARC || kind == OB_KIND_REGULAR_POLYGON || kind == OB_KIND_POLYLINE;
}

// AP_ChangeObjects passes over objects of other kinds without counting them.
bool Graphic(int kind) {
  return kind == OB_KIND_CALLOUT || kind == OB_KIND_CELL_ARRAY || kind == OB_KIND_ARC ||
         kind == OB_KIND_POLYLINE || kind == OB_KIND_POLYMARKER || kind == OB_KIND_TEXT ||
         kind == OB_KIND_TILE_ARRAY || kind == OB_KIND_REGULAR_POLYGON ||
         kind == OB_KIND_SYMBOL_INSTANCE || kind == OB_KIND_BEZIER;
}

// The text as 16-bit characters.
std::vector<uint16_t> Wide(const char* text) {
  std::vector<uint16_t> wide;
  // Reading the bytes as unsigned keeps those above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
  // Each byte gives one character, so multi-byte sequences are not joined.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    wide.push_back(*p);
  wide.push_back(0);
  return wide;
}

}  // namespace

const char* const AP_ImageCompressionNames[] = {
    "rle",  "none", "not used", "not used", "g4",  "not used", "not used",
    "none", "rle",  "lzw",      "jpeg",     "png", nullptr};

int AP_GetSelectedObjects(OB_Window* window, int kind, OB_Object*** objects) {
  if (objects) *objects = nullptr;
  if (!window || !objects || !AP_GetWindowData(window)) return 0;
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  if (!container) return 0;
  if (kind >= 0 && kind <= 2) {
    int count = 0;
    if (OB_ListSelectedObjects(container, 1791, kind, objects, &count) != 0) return 0;
    // An empty selection must give a null list, so that a caller seeing 0 has nothing to free.
    if (count == 0) {
      std::free(*objects);
      *objects = nullptr;
    }
    return count;
  }
  if (kind == 4) {
    OB_Sheet* sheet = AP_GetTargetSheet(window);
    AP_SheetData* data = sheet ? AP_GetSheetData(sheet) : nullptr;
    // The pick index must lie inside the pick list and name an entry that is not null; otherwise
    // there is no target.
    if (!data || data->pickIndex < 0 || data->pickIndex >= data->pickCount || !data->pickList ||
        !data->pickList[data->pickIndex])
      return 0;
    // The single target gets a list of its own, so the caller frees it the same way as a
    // selection.
    auto** list = static_cast<OB_Object**>(std::calloc(1, sizeof(OB_Object*)));
    if (!list) return 0;
    list[0] = static_cast<OB_Object*>(data->pickList[data->pickIndex]);
    *objects = list;
    return 1;
  }
  return 0;
}

int AP_ChangeObjects(OB_Window* window, int count, OB_Object** objects, int skip,
                     AP_ChangeObjectRecord* r) {
  if (!window || !r) return 0;
  const int none = 0;
  if (count == 0) {
    AP_ShowStatusCount(window, "# object& changed", &none);
    return 0;
  }
  if (!objects || skip) return 0;
  int changed = 0;
  bool first = true;
  std::vector<OB_Object*> symbols;
  for (int i = 0; i < count; ++i) {
    OB_Object* object = objects[i];
    if (!object || !Graphic(object->kind)) continue;
    bool touched = false;
    // Must run before a change, so that undo keeps the earlier state. The first object touched
    // opens the undo step and later ones join it; `touched` stops a second record for an object
    // with several changes.
    auto record = [&] {
      if (touched) return;
      OB_RecordModification(object, OB_UNDO_MODIFIED, first ? OB_UNDO_NEW_STEP : OB_UNDO_SAME_STEP);
      first = false;
      touched = true;
    };
    if (r->name[0]) {
      record();
      char name[sizeof r->name];
      std::memcpy(name, r->name, sizeof name);
      OB_SetObjectName(object, name);
    }
    if (Edged(object->kind) && (r->lineMask || r->fillMask)) {
      record();
      // The bundles are copies whose colour and pattern pointers aim at these locals, so the
      // caller's record stays unchanged and can serve the next object.
      OB_ColorEntry lineColour{r->lineColor, 0, 0, 0};
      OB_LineAttributes line = r->line;
      if (r->lineMask & OB_LINE_COLOR) line.color = &lineColour;
      // Line-end symbols are not applied here, so their bit is taken out; a mask holding nothing
      // else makes no call.
      const uint32_t lineMask = r->lineMask & ~uint32_t(OB_LINE_END_SYMBOL);
      if (lineMask) OB_PutLineAttributes(object, &line, lineMask);
      if (r->fillMask && HasFill(object->kind)) {
        OB_ColorEntry fillColour{r->fillColor, 0, 0, 0};
        OB_FillAttributes fill = r->fill;
        if (r->fillMask & OB_FILL_COLOR) fill.color = &fillColour;
        OB_PatternEntry pattern{r->patternName, 0, 0, nullptr};
        if (r->fillMask & OB_FILL_PATTERN) fill.pattern = &pattern;
        OB_PutFillAttributes(object, &fill, r->fillMask);
      }
    }
    if ((object->kind == OB_KIND_TEXT || object->kind == OB_KIND_CALLOUT) &&
        (r->textMask || r->newText[0])) {
      record();
      OB_ColorEntry textColour{r->textColor, 0, 0, 0};
      OB_TextAttributes text = r->text;
      text.fontName = r->fontName;
      if (r->textMask & OB_TEXT_COLOR) text.color = &textColour;
      if (r->textMask) OB_PutTextAttributes(object, &text, r->textMask);
      if (r->newText[0]) {
        // The wide text must outlive the OB_PutText call, as `content` only points into it.
        std::vector<uint16_t> wide = Wide(r->newText);
        OB_TextContent content{};
        content.text = wide.data();
        OB_PutText(object, &content, OB_CONTENT_TEXT);
      }
    }
    if (object->kind == OB_KIND_SYMBOL_INSTANCE && r->symbolGiven) symbols.push_back(object);
    if (touched) {
      ++changed;
      AP_SheetChanged(object, 0x40);
    }
  }
  if (!symbols.empty() &&
      AP_ApplySymbolChange(window, r, symbols.data(), static_cast<int>(symbols.size()), 1))
    changed += static_cast<int>(symbols.size());
  // A symbol instance given both a new name and a new symbol is counted in the loop and again with
  // the symbols. For a single such object the sum is 2, cut back to 1.
  if (changed > count) changed = count;
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  if (changed > 0)
    AP_ShowStatusCount(window, "# object& changed", &changed);
  else
    AP_ShowStatusCount(window, "no objects changed", nullptr);
  return changed;
}

// Names are compared exactly, case included: "Dash-Dot" gives type 4. When writing, `name` must
// hold at least 14 bytes, for "Long Dash-Dot" and its NUL.
int AP_LineStyleName(OB_LineAttributes* line, char* name, int direction) {
  if (!line || !name) return 0;
  if (direction == 1) {
    line->lineType = 0;
    for (int i = 0; i < 15; ++i)
      if (std::strcmp(name, kLineStyles[i]) == 0) line->lineType = i + 1;
    return 1;
  }
  if (line->lineType < 1 || line->lineType > 15) {
    std::strcpy(name, "Unknown");
    return 0;
  }
  std::strcpy(name, kLineStyles[line->lineType - 1]);
  return 1;
}

// These names are matched exactly and in capitals, unlike AP_ImageCompressionNames: "rle" gives 1,
// while "RLE" gives 0. "None" has no row and reads back as 1, which in turn is written as "None".
int AP_CompressionName(int* code, char* name, int direction) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"RLE", 0}, {"CCITT-4", 4}, {"LZW", 9}, {"JPEG", 10}, {"PNG", 11}};
  if (!code || !name) return 0;
  if (direction == 1) {
    *code = 1;
    for (const auto& n : kNames)
      if (std::strcmp(name, n.name) == 0) *code = n.code;
    return 1;
  }
  const char* found = "None";
  for (const auto& n : kNames)
    if (*code == n.code) found = n.name;
  std::snprintf(name, 64, "%s", found);
  return 1;
}

// A result of 1 with a null group is valid, so callers must test the result and not the pointer.
int AP_GetMarkupGroup(OB_Window* window, OB_Group** group) {
  OB_Sheet* sheet = window ? AP_GetTargetSheet(window) : nullptr;
  if (!sheet || !group) return 0;
  *group = AP_GetTargetGroup(sheet);
  return 1;
}

int AP_AddMarkupLine(OB_Window*, const float*, int, int, OB_Group*, OB_Object**, const float*,
                     int) {
  std::printf("[AP_AddMarkupLine] ***Mark-up not available yet***\n");
  std::fflush(stdout);
  return 0;
}
