// The application-structure reader: nesting, callback switching, group
// structures and their attributes, group-property definitions, and the
// marker structures (colour and viewport tables, sheet properties, user
// data, indirect strings, decorations, line styles).
#include "loader/zxk_aps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "foundation/ut_string.h"
#include "loader/cvt_text.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_hotspot.h"
#include "loader/zxk_prefs.h"
#include "loader/zxk_shape.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Turns the application structures of a metafile into groups, group properties, named colours,
// viewport boxes and sheet properties. Four registered callbacks receive the begin, attribute,
// body and end elements; a begin usually pushes an entry on the load context's stack, and the
// other three go through function pointers in this one shared reader, which the handlers switch as
// structures open and close. The reader's depth and skipping flag decide whether an element is
// acted on, and the top stack entry decides what it means. The reader outlives a picture, so it
// has to be reset before the next one.
ZXK_StructureReader gReader;
// Whether the reader (its hotspot and callbacks included) may hold other
// values than ZXK_ResetStructureReader leaves: set by every function here
// that writes the reader, by the element callbacks that lead to them and
// by every hand-out of the reader (ZXK_GetStructureReader), cleared by the
// reset. A picture without structures leaves it clear, so the next one
// finds nothing to reset.
bool gReaderTouched = true;

void Touch() {
  gReaderTouched = true;
}

// ---- member access ---------------------------------------------------------

std::string Text(const CGM_Span& span, bool* ok) {
  // Most names and values hold neither a zero byte (dropped) nor a line
  // feed (made a CR LF pair): they are their bytes as they stand.
  if (span.length > 0 && span.data) {
    const size_t n = static_cast<size_t>(span.length);
    if (!std::memchr(span.data, 0, n) && !std::memchr(span.data, '\n', n))
      return std::string(span.data, n);
  }
  char* text = nullptr;
  // The flag is cleared on failure and never set here, so a caller can pass one flag through
  // several conversions and test it once, as ZXK_BeginStructure does for identifier and type.
  if (CVT_CgmString2CString(&text, &span) != 0) {
    *ok = false;
    return {};
  }
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// Signed and unsigned members are treated alike, and Ints reads both as 32-bit signed values.
bool IsInteger(const CGM_SdrMember& m) {
  return m.kind == CGM_SDR_INT || m.kind == CGM_SDR_UNSIGNED;
}
// The casts here and in Reals and Strings check nothing. The caller must have tested the member's
// kind or type and its values pointer first.
const int32_t* Ints(const CGM_SdrMember& m) {
  return static_cast<const int32_t*>(m.values);
}
const double* Reals(const CGM_SdrMember& m) {
  return static_cast<const double*>(m.values);
}
const CGM_Span* Strings(const CGM_SdrMember& m) {
  return static_cast<const CGM_Span*>(m.values);
}
// A member of type t holding exactly one value.
bool Single(const RTI_ApsAttribute* a, int index, int type) {
  return a->count > index && a->members[index].type == type && a->members[index].count == 1 &&
         a->members[index].values;
}
bool HasValues(const RTI_ApsAttribute* a, int index, int kind, int count) {
  // The count is a minimum, not an exact number: a viewport asking for 4 values also accepts a
  // member with 6 and uses the first four. Asking for CGM_SDR_INT accepts unsigned members too.
  if (a->count <= index || !a->members[index].values) return false;
  const CGM_SdrMember& m = a->members[index];
  bool kindOk = kind == CGM_SDR_INT ? IsInteger(m) : m.kind == kind;
  return kindOk && m.count >= count;
}

// VDC value i of a member as a double.
double Vdc(const CGM_SdrMember& m, int i, int realVdc) {
  // A value has a real and an integer field. Which one to read follows from the metafile's VDC
  // type, not from the member itself.
  const auto* v = static_cast<const CGM_VdcValue*>(m.values);
  return realVdc ? v[i].r : v[i].i;
}

int RealVdc(ZXK_LoadContext* context) {
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  // Without a metafile state the coordinates are taken as integers.
  return state ? state->vdcType : 0;
}
double MetricFactor(ZXK_LoadContext* context) {
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  // The factor is 1.0 unless the metafile uses metric scaling, so callers can multiply every
  // coordinate without testing.
  return state && state->scaleFlag == 1 ? state->metricScale : 1.0;
}

// ---- the four element callbacks ------------------------------------------------

ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}
int BeginCallback(RTI_ElementInfo* info, void* record) {
  // Begin elements go straight to ZXK_BeginStructure; only attribute, body and end are switched
  // through the reader.
  Touch();
  return ZXK_BeginStructure(Ctx(info), static_cast<const RTI_BeginAps*>(record));
}
int AttributeCallback(RTI_ElementInfo* info, void* record) {
  Touch();
  // With no handler set the element is passed over, and 1 lets the reading go on. The body handler
  // is null except while a structure is waiting for its body.
  if (!gReader.attribute) return 1;
  return gReader.attribute(Ctx(info), static_cast<const RTI_ApsAttribute*>(record));
}
int BodyCallback(RTI_ElementInfo* info) {
  Touch();
  return gReader.body ? gReader.body(Ctx(info)) : 1;
}
int EndCallback(RTI_ElementInfo* info) {
  Touch();
  return gReader.end ? gReader.end(Ctx(info)) : 1;
}

// A text value in the unicode text mode: the 16-bit units of the UTF-8
// text, low byte first, ended by a zero unit. A zero high byte is written
// as 8, as the readers of such texts expect, so that Latin texts hold no
// zero byte before their end and stay whole when copied as C strings (a
// character whose low byte is zero still ends such a copy).
char* UnicodeValue(const CGM_Span& span) {
  uint16_t* units = nullptr;
  if (CVT_Utf8String2Units(&units, &span) != 0 || !units) return nullptr;
  size_t n = 0;
  while (units[n]) ++n;
  // Two bytes for each unit and two more, zero-filled, which form the closing zero unit.
  auto* bytes = static_cast<char*>(std::calloc(2 * n + 2, 1));
  if (bytes) {
    for (size_t i = 0; i < n; ++i) {
      // The letter A, 0x0041, becomes 0x0841 and is stored as the bytes 41 08. A unit such as
      // 0x0416 has a high byte of its own and is stored unchanged as 16 04.
      uint16_t u = units[i] >> 8 ? units[i] : static_cast<uint16_t>(0x0800 | units[i]);
      bytes[2 * i] = static_cast<char>(u & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
  }
  std::free(units);
  return bytes;
}

// ---- groups ----------------------------------------------------------------------

// Entries whose structures are read whatever the depth: decorations, and
// group-property definitions, which only a group's header can hold.
bool TopIsShaping(ZXK_StructureEntry* top) {
  return top && ((top->kind == ZXK_ENTRY_MARKER && top->markerId == ZXK_MARKER_DECORATION) ||
                 top->kind == ZXK_ENTRY_GROUP_PROPERTY || ZXK_IsShapeEntry(top));
}

bool IsShapingType(std::string_view type) {
  // ZXK_BeginStructure acts on these types at any depth and inside a hotspot's body, where most
  // others are passed over. Only the skipping flag still holds them back.
  return type == "Callout" || type == "Decoration" || type == "TextBlock" ||
         type == "HV_TextBlock" || type == "Polygon";
}

// Adds the definition to the group, or replaces the property of that name.
// The definition's value may be taken over: the caller frees what is left.
int PutProperty(OB_Group* group, TA_Definition* definition) {
  OB_GroupProperty* existing = nullptr;
  // The model functions answer 0 for success; this one answers 1, as the reader's handlers do.
  if (OB_FindGroupProperty(group, definition->name, &existing) == 0 && existing)
    return OB_PutGroupPropertyDefinition(existing, definition, TA_MASK_ALL) == 0 ? 1 : 0;
  OB_GroupProperty* made = nullptr;
  return OB_TakeGroupProperty(group, definition, &made) == 0 ? 1 : 0;
}

int GroupColor(ZXK_LoadContext* context, OB_Group* group, const RTI_ApsAttribute* a, char** slot) {
  // The old colour goes first, so an attribute without a usable value leaves the group with no
  // colour instead of the former one.
  OB_FreeGroupText(*slot);
  *slot = nullptr;
  if (a->count < 1) return 1;
  const CGM_SdrMember& m = a->members[0];
  if (IsInteger(m) && m.count >= 1 && m.values) {
    ZXK_MetafileState* state = ZXK_CurrentState(context);
    int index = Ints(m)[0];
    // An index outside the state's colour table names no colour.
    if (!state || index < 0 || index >= state->colorCount || !group->sheet) return 0;
    // The group keeps a colour name, not an index: the index gives an RGB value from the
    // metafile's table, and that value is looked up in the sheet's colour table for its name. If
    // no name is found the slot stays null and 0 is returned.
    int32_t rgb[3];
    ZXK_IndexColor(state, index, rgb);
    char* name = nullptr;
    if (OB_ColorTableNameOfRGB(group->sheet->colorTable, rgb, &name) != 1 || !name) return 0;
    *slot = name;
    return 1;
  }
  if (m.kind == CGM_SDR_STRING && m.count >= 1 && m.values) {
    bool ok = true;
    std::string text = Text(Strings(m)[0], &ok);
    if (!ok) return 0;
    *slot = strdup(text.c_str());
    return *slot ? 1 : 0;
  }
  return 1;
}

// ---- marker structures -----------------------------------------------------------

int PictureProperty(ZXK_LoadContext* context, const std::string& name, const RTI_ApsAttribute* a) {
  OB_Sheet* sheet = context->sheet;
  if (!sheet || !Single(a, 0, 14)) return 1;
  bool ok = true;
  std::string value = Text(Strings(a->members[0])[0], &ok);
  if (!ok) return 1;
  // Only the field named by the flag is put on the sheet; the other fields stay zero and are not
  // meant to be applied. The text pointers lead into the local string, so they are valid only
  // until this function returns.
  OB_SheetProperties p{};
  char* text = const_cast<char*>(value.c_str());
  uint32_t flag = 0;
  if (name == "Name" || name == "SheetName") {
    p.name = text, flag = OB_SP_NAME;
  } else if (name == "Type" || name == "SheetType") {
    // Redline is the only type taken over. Any other value leaves the sheet's type as it is.
    if (value != "Redline") return 1;
    p.type = OB_SHEET_REDLINE, flag = OB_SP_TYPE;
  } else if (name == "Creator" || name == "SheetCreator") {
    p.creator = text, flag = OB_SP_CREATOR;
  } else if (name == "Date" || name == "SheetDate") {
    p.date = text, flag = OB_SP_DATE;
  } else if (name == "Description" || name == "SheetDescription") {
    p.description = text, flag = OB_SP_DESCRIPTION;
  } else if (name == "Color") {
    p.colorName = text, flag = OB_SP_COLOR_NAME;
  } else if (name == "Visibility") {
    // Every value except the exact word Invisible makes the sheet visible.
    p.visibility = value == "Invisible" ? 0 : 1, flag = OB_SP_VISIBILITY;
  } else if (name == "FileName") {
    // Unknown is passed as a null name with the flag set, which differs from leaving the file name
    // alone.
    p.fileName = value == "Unknown" ? nullptr : text, flag = OB_SP_FILE_NAME;
  } else {
    return 1;
  }
  OB_PutSheetProperties(sheet, &p, flag);
  return 1;
}

bool ColorsEditable(OB_Sheet* sheet) {
  // The default sheet can always be changed. Any other sheet can be changed only while colours are
  // not shared, and the callers otherwise skip the attribute and return 1.
  return sheet == OB_GetDefaultSheet() || OB_GetSharedColorsFlag() != 1;
}

int NamedColor(OB_Sheet* sheet, const std::string& name, const RTI_ApsAttribute* a) {
  if (name != "HV_NamedColor") return 0;
  if (!ColorsEditable(sheet)) return 1;
  if (!Single(a, 0, 14)) return 1;
  const CGM_Span& span = Strings(a->members[0])[0];
  // The limit matches the buffer below: at most 128 characters and the closing zero fit its 129
  // bytes.
  if (span.length > 128) return 1;
  bool ok = true;
  std::string value = Text(span, &ok);
  if (!ok) return 1;
  char colour[129] = "";
  long r = 0, g = 0, b = 0;
  // The value is a name and three numbers, as in "red 255 0 0". The name ends at the first blank,
  // so "dark red 139 0 0" matches only one field and is ignored.
  if (std::sscanf(value.c_str(), "%128s %ld %ld %ld", colour, &r, &g, &b) != 4) return 1;
  UT_Dict* own = OB_SheetColorsToWrite(sheet);
  // The RGB of an existing entry is changed first; an entry is added only when that does not
  // succeed.
  if (own && OB_ColorTableSetRGB(own, colour, static_cast<int>(r), static_cast<int>(g),
                                 static_cast<int>(b)) != 1)
    OB_ColorTableAdd(own, static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), colour,
                     nullptr);
  return 1;
}

int ColorNames(OB_Sheet* sheet, const std::string& name, const RTI_ApsAttribute* a) {
  if (name != "HV_ColorNames") return 0;
  if (!ColorsEditable(sheet)) return 1;
  if (a->count < 1 || a->members[0].type != 14 || !a->members[0].values) return 1;
  const CGM_SdrMember& m = a->members[0];
  // The position in the list is the colour index, so the second string renames the colour of index
  // 1. A string over 256 bytes stops the loop with 0, and the names before it stay changed.
  for (int i = 0; i < m.count; ++i) {
    if (Strings(m)[i].length > 256) return 0;
    bool ok = true;
    std::string value = Text(Strings(m)[i], &ok);
    if (!ok) return 0;
    // The sheet's entry of colour index i takes the name.
    CGM_Colour colour{};
    colour.mode = 0;
    colour.index = i;
    OB_ColorEntry* entry = nullptr;
    const char* old = nullptr;
    if (!OB_SheetColorsToWrite(sheet)) return 1;
    if (ZXK_ResolveColor(sheet, &entry, &colour) == 1 && entry &&
        OB_ColorEntryName(entry, &old) == 1 && old)
      OB_ColorTableRename(sheet->colorTable, &old, value.c_str());
  }
  return 1;
}

int Viewport(ZXK_LoadContext* context, OB_Sheet* sheet, const std::string& name,
             const RTI_ApsAttribute* a) {
  // The attribute's name becomes the name of the box, and its four coordinates are the two of the
  // minimum corner followed by the two of the maximum. With a metric scale of 0.5, the integers 0
  // 0 200 100 give the box from 0,0 to 100,50. A sheet without a window drops the box and still
  // returns 1.
  if (!HasValues(a, 0, CGM_SDR_VDC, 4)) return 0;
  int realVdc = RealVdc(context);
  double f = MetricFactor(context);
  const CGM_SdrMember& m = a->members[0];
  float min[2] = {static_cast<float>(Vdc(m, 0, realVdc) * f),
                  static_cast<float>(Vdc(m, 1, realVdc) * f)};
  float max[2] = {static_cast<float>(Vdc(m, 2, realVdc) * f),
                  static_cast<float>(Vdc(m, 3, realVdc) * f)};
  if (sheet->window) OB_PutWindowNamedBox(sheet->window, name.c_str(), min, max);
  return 1;
}

// The user-data callback with the attribute's first member.
int UserData(ZXK_LoadContext* context, const std::string& name, const RTI_ApsAttribute* a) {
  if (!context->userData) return 1;
  // The payload's kind is 0 for integers, 1 for reals and 2 for strings. An attribute without
  // values still reaches the callback, with count 0 and null values.
  ZXK_UserDataValues payload{0, 0, nullptr};
  std::vector<char*> strings;
  std::vector<double> reals;
  std::vector<int32_t> ints;
  if (a->count >= 1 && a->members[0].values) {
    const CGM_SdrMember& m = a->members[0];
    payload.count = m.count;
    if (IsInteger(m)) {
      payload.values = m.values;
    } else if (m.kind == CGM_SDR_REAL) {
      payload.kind = 1, payload.values = m.values;
    } else if (m.kind == CGM_SDR_STRING) {
      payload.kind = 2;
      for (int i = 0; i < m.count; ++i) {
        char* text = nullptr;
        // A string that cannot be converted stays in the list as null, so the count and the
        // positions of the others still agree with the attribute.
        if (CVT_CgmString2CString(&text, &Strings(m)[i]) != 0) text = nullptr;
        strings.push_back(text);
      }
      payload.values = strings.data();
    } else if (m.kind == CGM_SDR_VDC) {
      int realVdc = RealVdc(context);
      double f = MetricFactor(context);
      for (int i = 0; i < m.count; ++i) {
        if (realVdc)
          reals.push_back(Vdc(m, i, 1) * f);
        else
          ints.push_back(static_cast<int32_t>(Vdc(m, i, 0) * f));
      }
      payload.kind = realVdc ? 1 : 0;
      payload.values = realVdc ? static_cast<void*>(reals.data()) : ints.data();
    } else {
      payload.count = 0;
    }
  }
  int r = context->userData(context->lastObject, name.c_str(), &payload);
  // The strings and the vectors live only for the callback, which must copy whatever it wants to
  // keep.
  for (char* s : strings) std::free(s);
  return r;
}

int MarkerAttribute(ZXK_LoadContext* context, ZXK_StructureEntry* top, const std::string& name,
                    const RTI_ApsAttribute* a) {
  // The record is a sheet only for the three table markers, and only their cases use this pointer.
  // The two indirect-string markers keep a property name in the same field.
  OB_Sheet* sheet = static_cast<OB_Sheet*>(top->record);
  switch (top->markerId) {
    case ZXK_MARKER_COLOR_TABLE:
      return NamedColor(sheet, name, a);
    case ZXK_MARKER_USER_DATA:
      return UserData(context, name, a);
    case ZXK_MARKER_PICTURE_PROPERTIES:
      return PictureProperty(context, name, a);
    case ZXK_MARKER_TEXT_STRING_INDIRECT:
    case ZXK_MARKER_SYMBOL_STRING_INDIRECT:
      if (name == "PropertyName" && Single(a, 0, 14)) {
        bool ok = true;
        std::string value = Text(Strings(a->members[0])[0], &ok);
        if (!ok) return 1;
        char* copy = strdup(value.c_str());
        if (!copy) return 0;
        // A second PropertyName replaces the first. The flag set below marks the new copy as the
        // entry's own, so that it is released together with the entry.
        if (top->owned) std::free(top->record);
        top->record = copy;
        top->owned = 1;
      }
      return 1;
    case ZXK_MARKER_COLOR_NAME_TABLE:
      return ColorNames(sheet, name, a);
    case ZXK_MARKER_VIEWPORT_TABLE:
      return Viewport(context, sheet, name, a);
    case ZXK_MARKER_DECORATION:
      return 0;
  }
  UT_Diagnostic("[ZXK_StructureAttribute] Illegal markerdata->id (%d)\n", top->markerId);
  return 0;
}

int PushMarker(ZXK_LoadContext* context, int id, void* record) {
  return ZXK_PushStructure(context->stack, ZXK_ENTRY_MARKER, id, record) == 0 ? 1 : 0;
}

}  // namespace

int ZXK_BeginGroupProperty(ZXK_LoadContext* context) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  // Outside a group's header nothing is pushed and the structure is passed over, with 1 as the
  // result.
  if (!top || top->kind != ZXK_ENTRY_GROUP) return 1;
  auto* definition = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
  if (!definition) return 0;
  // The zeroed definition belongs to the stack entry once the push succeeds; until then it has to
  // be freed here.
  if (ZXK_PushOwnedStructure(context->stack, ZXK_ENTRY_GROUP_PROPERTY, 0, definition) != 0) {
    std::free(definition);
    return 0;
  }
  return 1;
}

int ZXK_EndGroupProperty(ZXK_LoadContext* context) {
  ZXK_StructureEntry entry{};
  ZXK_PopStructure(context->stack, &entry);
  // The entry just popped must be a group property, as its record is used without a check.
  // ZXK_EndStructure calls this only after testing the top entry's kind.
  auto* definition = static_cast<TA_Definition*>(entry.record);
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  int ok = 0;
  if (top && top->kind == ZXK_ENTRY_GROUP) {
    auto* group = static_cast<OB_Group*>(top->record);
    // Properties join a group only while its structure is being read.
    if (OB_FindGroup(group->sheet, group->properties.name) != group)
      ok = definition->name[0] && definition->kind != TA_KIND_UNUSED
               ? PutProperty(group, definition)
               : 1;
  }
  // PutProperty may have taken the value over; this releases whatever the definition still holds,
  // and the definition itself.
  ZXK_FreeStructureEntry(&entry);
  return ok;
}

// ---- reader state -------------------------------------------------------------

ZXK_StructureReader* ZXK_GetStructureReader(void) {
  Touch();  // the caller may write it
  return &gReader;
}

void ZXK_RestoreStructureCallbacks(void) {
  gReader.attribute = ZXK_StructureAttribute;
  // With no body handler, body elements are ignored until a group or another structure sets one.
  gReader.body = nullptr;
  gReader.end = ZXK_EndStructure;
}

void ZXK_ResetStructureReader(void) {
  ZXK_LoadContext* context = ZXK_GetLoadContext();
  // The short way needs both an unchanged reader and a stack with nothing above its bottom entry.
  // An entry left open would otherwise receive the next picture's attributes.
  if (!gReaderTouched && !(context->stack && context->stack->depth > 1)) {
    context->currentGroup = nullptr;  // as ending the hotspot does
    return;
  }
  ZXK_EndHotspot(context);
  gReader.counting = 1;
  gReader.depth = 0;
  gReader.skipping = 0;
  ZXK_RestoreStructureCallbacks();
  // Structures left open by an earlier picture go with their entries.
  ZXK_StructureStack* stack = context->stack;
  // The bottom entry is the sheet and stays; only what was pushed above it is popped and freed.
  while (stack && stack->depth > 1) {
    ZXK_StructureEntry entry{};
    ZXK_PopStructure(stack, &entry);
    ZXK_FreeStructureEntry(&entry);
  }
  // Cleared last, because a step above that touches the reader would set it again.
  gReaderTouched = false;
}

void ZXK_RegisterStructureCallbacks(int file) {
  // The reset comes before the registration, so the first structure of the picture starts at depth
  // 0 with the default handlers.
  ZXK_ResetStructureReader();
  RTI_RegisterCallback(file, CGM_E_BEGAPS, RTI_AsCallback(BeginCallback));
  RTI_RegisterCallback(file, CGM_E_APSATTR, RTI_AsCallback(AttributeCallback));
  RTI_RegisterCallback(file, CGM_E_BEGAPSBODY, RTI_AsCallback(BodyCallback));
  RTI_RegisterCallback(file, CGM_E_ENDAPS, RTI_AsCallback(EndCallback));
}

// ---- BEGIN ------------------------------------------------------------------------

int ZXK_BeginStructure(ZXK_LoadContext* context, const RTI_BeginAps* element) {
  Touch();
  if (!context || !element) return 0;
  bool ok = true;
  std::string identifier = Text(element->identifier, &ok);
  const std::string typeText = Text(element->type, &ok);
  if (!ok) return 0;
  // Compared as a view: lengths first, bytes only where they agree.
  const std::string_view type(typeText);
  // Structures that are passed over are counted too, because their END elements lower the depth in
  // the same way. Counting only those acted on would close the outer structure too early.
  if (gReader.counting) gReader.depth++;
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  // An ordinary structure is acted on only at depth 1. A group inside another group stands at
  // depth 2 and is passed over, while a Decoration or Polygon at the same depth is still read.
  bool topLevel = (gReader.depth <= 1 || IsShapingType(type)) && !gReader.skipping;
  // A group property belongs to the group whose header it stands in.
  if (type == "NGP" && top && top->kind == ZXK_ENTRY_GROUP && !gReader.skipping) topLevel = true;
  ZXK_HotspotState& hotspot = gReader.hotspot;
  // Inside a hotspot's body only links are acted on; other structures are
  // passed over and their content joins the hotspot's group.
  if (hotspot.open && hotspot.bodyOpen && type != "Link" && !IsShapingType(type)) topLevel = false;
  if (!topLevel || !top) return 1;
  bool topIsSheet = top->kind == ZXK_ENTRY_SHEET;
  void* sheet = context->sheet;
  if (type == "Hotspot") {
    ZXK_HandleHotspot(context, element, identifier.c_str());
  } else if (type == "Link" && hotspot.open) {
    // Without an open hotspot a Link does not come here; it falls to the last branch and is read
    // as an ordinary group.
    ZXK_HandleLink(context, identifier.c_str());
  } else if (type == "HV_ColorTable") {
    if (topIsSheet) PushMarker(context, ZXK_MARKER_COLOR_TABLE, sheet);
  } else if (type == "HV_ColorNameTable") {
    if (topIsSheet) PushMarker(context, ZXK_MARKER_COLOR_NAME_TABLE, sheet);
  } else if (type == "HV_ViewportTable") {
    if (topIsSheet) PushMarker(context, ZXK_MARKER_VIEWPORT_TABLE, sheet);
  } else if (type == "Decoration") {
    PushMarker(context, ZXK_MARKER_DECORATION, nullptr);
    ZXK_SetShapeEnd();
  } else if (type == "UserData") {
    PushMarker(context, ZXK_MARKER_USER_DATA, nullptr);
    if (context->userData) {
      const char* values[] = {identifier.c_str()};
      // Kind 2 with one value: the callback gets the structure's identifier as a single string,
      // valid only during the call.
      ZXK_UserDataValues payload{2, 1, const_cast<char**>(values)};
      context->userData(context->lastObject, "HV_BEGIN_STRUCTURE", &payload);
    }
  } else if (type == "PictureProperties" || type == "SheetData") {
    PushMarker(context, ZXK_MARKER_PICTURE_PROPERTIES, nullptr);
  } else if (type == "NGP") {
    ZXK_BeginGroupProperty(context);
  } else if (type == "PageProperties") {
    ZXK_BeginPageProperties(context);
  } else if (type == "Preferences") {
    ZXK_BeginPreferences(context);
  } else if (type == "HV_TextStringIndirect") {
    PushMarker(context, ZXK_MARKER_TEXT_STRING_INDIRECT, nullptr);
  } else if (type == "HV_SymbolStringIndirect") {
    PushMarker(context, ZXK_MARKER_SYMBOL_STRING_INDIRECT, nullptr);
  } else if (type == "LineStyle") {
    // Nothing is pushed for a line style. The flag makes everything up to its END be passed over,
    // and that END, bringing the depth back to 0, clears the flag.
    gReader.skipping = 1;
  } else if (type == "Callout") {
    ZXK_BeginCallout(context, identifier.c_str());
  } else if (type == "TextBlock" || type == "HV_TextBlock") {
    ZXK_BeginTextBlock(context);
  } else if (type == "Polygon") {
    ZXK_BeginPolygon(context);
  } else {
    // Any type not handled above becomes a group with the structure's identifier and type.
    ZXK_BeginGroupStructure(context, identifier.c_str(), typeText.c_str());
  }
  return 1;
}

int ZXK_BeginGroupStructure(ZXK_LoadContext* context, const char* identifier, const char* type) {
  Touch();
  OB_MetafileGroupNames names{identifier, type};
  // A group made anew is not listed yet: the structure owns it until its
  // body registers it.
  int listed = 0;
  OB_Group* group = OB_FindOrMakeGroupFromMetafile(context->sheet, &names, &listed);
  if (!group) return 0;
  // The entry owns a new group but not a listed one, so dropping an unfinished structure never
  // frees a group the sheet holds.
  int pushed = listed ? ZXK_PushStructure(context->stack, ZXK_ENTRY_GROUP, 0, group)
                      : ZXK_PushOwnedStructure(context->stack, ZXK_ENTRY_GROUP, 0, group);
  if (pushed != 0) {
    if (!listed) OB_FreeGroup(group);
    return 0;
  }
  // With a hotspot open its own body and end handlers must stay in place, or its end would not be
  // noticed.
  if (!gReader.hotspot.open) {
    gReader.body = ZXK_GroupBodyCallback;
    gReader.end = ZXK_GroupEndCallback;
  }
  int profile = context->settings ? context->settings->profileKind : 0;
  // Under profile kinds 1 and 3 the attributes of grobject and para structures have their own
  // reader. It stays set until the body begins, where ZXK_GroupBodyCallback puts the general one
  // back.
  if ((profile == 1 || profile == 3) &&
      (std::strcmp(type, "grobject") == 0 || std::strcmp(type, "para") == 0))
    gReader.attribute = ZXK_WebCgmAttribute;
  return 1;
}

int ZXK_GroupBodyCallback(ZXK_LoadContext* context) {
  Touch();
  // Only the body of the outermost structure ends the group's header; bodies of nested structures
  // are ignored.
  if (gReader.depth > 1 || gReader.skipping) return 1;
  // Cleared so that the group is registered once; a later body element finds no handler.
  gReader.body = nullptr;
  gReader.attribute = ZXK_StructureAttribute;
  return ZXK_RegisterGroup(context);
}

int ZXK_RegisterGroup(ZXK_LoadContext* context) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  // The group must be the top entry, as it is when its header ends at the body or, for a group
  // without a body, at its END.
  if (!top || top->kind != ZXK_ENTRY_GROUP) return 0;
  ZXK_StructureEntry entry{};
  ZXK_PopStructure(context->stack, &entry);
  auto* group = static_cast<OB_Group*>(entry.record);
  // The group listed under the name: the group itself when none was (it is
  // listed now), or one of the name that takes its place. A group without
  // a name or sheet is neither.
  OB_Group* current = group->sheet ? OB_ListGroupUnderItsName(group->sheet, group) : nullptr;
  // A second structure of a listed group's name reads into that group; the
  // record made for it is not kept.
  if (current != group) ZXK_FreeStructureEntry(&entry);
  if (!current) return 0;
  // The group is off the stack from here on, so this pointer alone tells that its content is being
  // read. ZXK_GroupEndCallback clears it.
  context->currentGroup = current;
  return 1;
}

int ZXK_GroupEndCallback(ZXK_LoadContext* context) {
  Touch();
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  // The end of a property definition is passed on before the depth is lowered, because
  // ZXK_EndStructure lowers it itself; otherwise one END would count twice.
  if (top && top->kind == ZXK_ENTRY_GROUP_PROPERTY) return ZXK_EndStructure(context);
  if (gReader.counting && gReader.depth > 0) gReader.depth--;
  // With one structure nested in the group, its END takes the depth from 2 to 1 and returns here.
  // The next END reaches 0 and closes the group.
  if (gReader.depth > 0) return 1;
  if (!gReader.skipping) {
    gReader.end = ZXK_EndStructure;
    context->currentGroup = nullptr;
    gReader.counting = 1;
  } else if (gReader.depth == 0) {
    gReader.skipping = 0;
  }
  return 1;
}

// ---- END --------------------------------------------------------------------------

int ZXK_EndDecoration(ZXK_LoadContext* context) {
  ZXK_StructureEntry entry{};
  ZXK_PopStructure(context->stack, &entry);
  ZXK_FreeStructureEntry(&entry);
  ZXK_StructureEntry* below = ZXK_TopStructure(context->stack);
  if (!below) return 0;
  // Inside a callout the callout's own end comes next; otherwise the
  // enclosing group structure ends with the next END.
  bool inCallout =
      ZXK_IsShapeEntry(below) && static_cast<OB_Object*>(below->record)->kind == OB_KIND_CALLOUT;
  if (!inCallout) ZXK_ResumeEnclosingEnd(context);
  return 1;
}

void ZXK_SetShapeEnd(void) {
  Touch();
  // The shape's END then goes to ZXK_EndStructure instead of the enclosing group's handler. An
  // open hotspot keeps its own end handler.
  if (!gReader.hotspot.open) gReader.end = ZXK_EndStructure;
}

void ZXK_ResumeEnclosingEnd(ZXK_LoadContext* context) {
  Touch();
  // The hotspot is asked first, since it keeps its handler even when a current group is set as
  // well. With neither of them, the end handler stays as it is.
  if (gReader.hotspot.open)
    gReader.end = ZXK_HotspotEndStruct;
  else if (context->currentGroup)
    gReader.end = ZXK_GroupEndCallback;
}

int ZXK_EndStructure(ZXK_LoadContext* context) {
  Touch();
  if (gReader.counting && gReader.depth > 0) gReader.depth--;
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (!top) return 0;
  // An END is acted on at depth 0 when nothing is skipped, or at any depth when the top entry is a
  // decoration, a group property or a shape. For a skipped line style at depth 1 the depth falls
  // to 0, the flag is cleared and the stack stays untouched.
  if (!((gReader.depth <= 0 && !gReader.skipping) || TopIsShaping(top))) {
    if (gReader.depth == 0) gReader.skipping = 0;
    return 1;
  }
  // The sheet at the bottom stays: a structure that pushed nothing must
  // not take the container of every later primitive with it.
  if (context->stack->depth == 1) return 1;
  switch (top->kind) {
    case ZXK_ENTRY_MARKER: {
      if (top->markerId == ZXK_MARKER_DECORATION) return ZXK_EndDecoration(context);
      ZXK_StructureEntry entry{};
      ZXK_PopStructure(context->stack, &entry);
      int result = 1;
      // The user-data callback is told of the end with a null payload, and its result becomes the
      // result of the END.
      if (entry.markerId == ZXK_MARKER_USER_DATA && context->userData)
        result = context->userData(context->lastObject, "HV_END_STRUCTURE", nullptr);
      ZXK_FreeStructureEntry(&entry);
      return result;
    }
    case ZXK_ENTRY_GROUP:
      // Reached by a group that ends without a body: it is still listed in the sheet, though no
      // content was read into it.
      return ZXK_RegisterGroup(context);
    case ZXK_ENTRY_GROUP_PROPERTY:
      return ZXK_EndGroupProperty(context);
    case ZXK_ENTRY_OBJECT:
      if (ZXK_IsShapeEntry(top)) return ZXK_EndShape(context);
      ZXK_PopStructure(context->stack, nullptr);
      return 1;
    default:
      ZXK_PopStructure(context->stack, nullptr);
      return 1;
  }
}

// ---- ATTRIBUTE ------------------------------------------------------------------

namespace {
// ZXK_GroupAttribute and ZXK_ReadGroupPropertyDefinition with the
// attribute's name converted once by the caller.
int GroupAttributeNamed(ZXK_LoadContext* context, OB_Group* group,
                        const RTI_ApsAttribute* attribute, const std::string& nameText);
int ReadDefinitionNamed(TA_Definition* d, const RTI_ApsAttribute* a, const std::string& name,
                        int* representable);
}  // namespace

int ZXK_StructureAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (!top || !attribute) return 1;
  // Attributes of nested or skipped structures must not change the entry on top, which belongs to
  // an outer structure. Only decorations, group properties and shapes take them at any depth.
  if ((gReader.depth > 1 || gReader.skipping) && !TopIsShaping(top)) return 1;
  bool ok = true;
  std::string name = Text(attribute->type, &ok);
  if (!ok) return 0;
  switch (top->kind) {
    case ZXK_ENTRY_MARKER:
      return MarkerAttribute(context, top, name, attribute);
    case ZXK_ENTRY_GROUP:
      return GroupAttributeNamed(context, static_cast<OB_Group*>(top->record), attribute, name);
    case ZXK_ENTRY_GROUP_PROPERTY: {
      // The answer about representability is not needed here. A definition that stays unused or
      // nameless is dropped later by ZXK_EndGroupProperty.
      int representable = 1;
      return ReadDefinitionNamed(static_cast<TA_Definition*>(top->record), attribute, name,
                                 &representable);
    }
    case ZXK_ENTRY_OBJECT:
      if (!ZXK_IsShapeEntry(top)) break;
      return ZXK_ShapeAttribute(context, static_cast<OB_Object*>(top->record), attribute);
    case ZXK_ENTRY_SHEET:
      // Attributes of a structure that pushed nothing (a group property
      // outside a group, a table outside the sheet) are passed over.
      return 1;
    default:
      break;
  }
  UT_Diagnostic("[ZXK_StructureAttribute] Illegal object class\n");
  return 0;
}

int ZXK_GroupAttribute(ZXK_LoadContext* context, OB_Group* group,
                       const RTI_ApsAttribute* attribute) {
  bool ok = true;
  const std::string nameText = Text(attribute->type, &ok);
  if (!ok) return 0;
  return GroupAttributeNamed(context, group, attribute, nameText);
}

namespace {
// Five names set fields of the group itself: Sensitivity, Visibility, Color, FlashColor and
// Comment. Every other attribute is read as a definition and becomes a property of the group under
// the attribute's name.
int GroupAttributeNamed(ZXK_LoadContext* context, OB_Group* group,
                        const RTI_ApsAttribute* attribute, const std::string& nameText) {
  bool ok = true;
  const std::string_view name(nameText);
  OB_GroupProperties& p = group->properties;
  if (name == "Sensitivity" || name == "Visibility") {
    if (HasValues(attribute, 0, CGM_SDR_INT, 1))
      (name == "Sensitivity" ? p.sensitivity : p.visibility) = Ints(attribute->members[0])[0];
    return 1;
  }
  if (name == "Color") return GroupColor(context, group, attribute, &p.color);
  if (name == "FlashColor") return GroupColor(context, group, attribute, &p.flashColor);
  if (name == "Comment") {
    if (!HasValues(attribute, 0, CGM_SDR_STRING, 1)) return 1;
    std::string text = Text(Strings(attribute->members[0])[0], &ok);
    if (!ok) return 0;
    // The copy is made before the old comment is freed, so a failed allocation leaves the group's
    // comment as it was.
    char* copy = strdup(text.c_str());
    if (!copy) return 0;
    std::free(p.comment);
    p.comment = copy;
    p.commentWord = 0;
    return 1;
  }
  TA_Definition definition{};
  int representable = 1;
  int r = ReadDefinitionNamed(&definition, attribute, nameText, &representable);
  // A value the model cannot represent is left out, but the attribute still counts as read.
  if (r == 1 && representable) r = PutProperty(group, &definition);
  // Has to follow PutProperty, which may take parts of the definition over. This frees what
  // remains, also after a failed read.
  TA_FreeDefinition(&definition, TA_MASK_ALL, 0);
  return r;
}
}  // namespace

int ZXK_ReadGroupPropertyDefinition(TA_Definition* d, const RTI_ApsAttribute* a,
                                    int* representable) {
  if (!d || !a) return 0;
  *representable = 1;
  // The name's length is tested before it is converted, so an overlong name costs no allocation.
  if (a->type.length > 256) return 0;
  bool ok = true;
  const std::string name = Text(a->type, &ok);
  if (!ok) return 0;
  return ReadDefinitionNamed(d, a, name, representable);
}

namespace {
int ReadDefinitionNamed(TA_Definition* d, const RTI_ApsAttribute* a, const std::string& name,
                        int* representable) {
  if (!d || !a) return 0;
  *representable = 1;
  if (a->type.length > 256) return 0;
  bool ok = true;
  // An empty record defines nothing.
  if (a->count < 1) {
    *representable = 0;
    return 1;
  }
  // The members have fixed places: 0 holds the value, 1 the kind, 2 the constraint's kind and 3
  // the constraint's values. Members after the first are optional.
  const CGM_SdrMember& first = a->members[0];
  int kind = d->kind;
  // A kind given as a single value in member 1 wins over the guess from the first member's type.
  // In the guess, the types that only break keep the kind the definition already had, and types
  // not listed make it unused.
  if (a->count >= 2 && Single(a, 1, 6)) {
    kind = Ints(a->members[1])[0];
  } else {
    switch (first.type) {
      case 12:
        kind = TA_KIND_NUMBER;
        break;
      case 13:
      case 14:
        kind = TA_KIND_TEXT;
        break;
      case 1:
      case 3:
      case 5:
      case 7:
      case 20:
      case 21:
        break;
      default:
        kind = TA_KIND_UNUSED;
    }
  }
  // The old variant goes before the new kind's is filled.
  TA_FreeDefinition(d, TA_MASK_VALUE | TA_MASK_CONSTRAINT_VALUES, 0);
  // Clears everything from the text field to the end of the record, so no pointer of the old kind
  // is read as part of the new one. The release above must come first, or those pointers would be
  // lost.
  std::memset(&d->text, 0, sizeof(TA_Definition) - offsetof(TA_Definition, text));
  // At most as many characters as the field holds, cut off like snprintf.
  const size_t kept = std::min(name.size(), sizeof d->name - 1);
  std::memcpy(d->name, name.data(), kept);
  d->name[kept] = '\0';
  d->kind = kind;
  // Only a first guess: the cases below set it back to 0 when the first member does not have the
  // form their kind needs.
  d->hasValue = first.count > 0 && first.values ? 1 : 0;
  int constraintKind = Single(a, 2, 6) ? Ints(a->members[2])[0] : 0;
  auto stringList = [&](const CGM_SdrMember& m, char*** out) -> bool {
    // The extra zeroed element ends the list with null. The list is handed to the definition
    // before it is filled, so after a failure the strings copied so far are still reachable from
    // there.
    auto** list = static_cast<char**>(std::calloc(static_cast<size_t>(m.count) + 1, sizeof(char*)));
    if (!list) return false;
    *out = list;
    for (int i = 0; i < m.count; ++i) {
      bool good = true;
      std::string s = Text(Strings(m)[i], &good);
      if (!good || !(list[i] = strdup(s.c_str()))) return false;
    }
    return true;
  };
  auto reals = [&](const CGM_SdrMember& m, double** out) -> bool {
    *out = static_cast<double*>(std::calloc(static_cast<size_t>(m.count) + 1, sizeof(double)));
    if (!*out) return false;
    // The numbers pass through float, so the stored doubles have single precision: 0.1 is kept as
    // about 0.10000000149. The pair values further down keep full precision.
    for (int i = 0; i < m.count; ++i) (*out)[i] = static_cast<float>(Reals(m)[i]);
    return true;
  };
  switch (kind) {
    case TA_KIND_TEXT:
      if (first.type == 14 && first.count >= 1 && first.values) {
        // In the unicode mode the value is kept as 16-bit units, not as an ordinary C string. The
        // constraint texts below are converted the ordinary way in both modes.
        if (OB_GetUnicodeTextMode() == 1) {
          if (!(d->text.value = UnicodeValue(Strings(first)[0]))) return 0;
        } else {
          std::string value = Text(Strings(first)[0], &ok);
          if (!ok || !(d->text.value = strdup(value.c_str()))) return 0;
        }
      } else {
        d->hasValue = 0;
      }
      if (a->count >= 3) d->text.constraintKind = constraintKind;
      if (a->count >= 4 && a->members[3].type == 14 && a->members[3].values) {
        if (!stringList(a->members[3], &d->text.constraintTexts)) return 0;
        d->text.constraintCount = a->members[3].count;
      }
      return 1;
    case TA_KIND_UNUSED:
      // Plain integer values have no kind of their own in the model.
      *representable = 0;
      return 1;
    case TA_KIND_NUMBER:
      if (first.kind == CGM_SDR_REAL && first.values) {
        if (!reals(first, &d->number.values)) return 0;
        d->number.count = first.count;
      } else {
        d->hasValue = 0;
      }
      d->number.constraintKind = constraintKind;
      if (a->count >= 4 && a->members[3].kind == CGM_SDR_REAL && a->members[3].values) {
        if (!reals(a->members[3], &d->number.constraintValues)) return 0;
        d->number.constraintCount = a->members[3].count;
      }
      return 1;
    case TA_KIND_PAIR:
      if (first.kind == CGM_SDR_REAL && first.count >= 2 && first.values) {
        d->pair.x = Reals(first)[0];
        d->pair.y = Reals(first)[1];
      } else {
        d->hasValue = 0;
      }
      d->pair.constraintKind = constraintKind;
      if (a->count >= 4 && a->members[3].kind == CGM_SDR_REAL && a->members[3].values) {
        const CGM_SdrMember& m = a->members[3];
        // The constraint is a flat list read two by two, and a last odd number is dropped: 5
        // values give 2 pairs.
        int pairs = m.count / 2;
        d->pair.constraintPairs =
            static_cast<TA_Pair*>(std::calloc(static_cast<size_t>(pairs) + 1, sizeof(TA_Pair)));
        if (!d->pair.constraintPairs) return 0;
        for (int i = 0; i < pairs; ++i)
          d->pair.constraintPairs[i] = {Reals(m)[2 * i], Reals(m)[2 * i + 1]};
        d->pair.constraintCount = pairs;
      }
      return 1;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      if (first.type == 14 && first.values) {
        // No count is stored for the value, so its end is known only by the closing null.
        if (!stringList(first, &d->list.value)) return 0;
      } else {
        d->hasValue = 0;
      }
      if (a->count >= 3 && Single(a, 2, 6)) d->list.constraintKind = constraintKind;
      return 1;
    default:
      d->kind = TA_KIND_TEXT;  // nothing of the unknown kind is held
      return 0;
  }
}
}  // namespace

int ZXK_SendAttribute(ZXK_LoadContext* context, const char* name, int memberCount,
                      const CGM_SdrMember* members) {
  // Lets the loader's own code feed an attribute as if it came from the file. The record only
  // points at the caller's name and members, and it goes straight to ZXK_StructureAttribute,
  // whatever handler the reader has set.
  RTI_ApsAttribute attribute{};
  attribute.type = {static_cast<int32_t>(std::strlen(name)), const_cast<char*>(name)};
  attribute.count = memberCount;
  attribute.members = const_cast<CGM_SdrMember*>(members);
  return ZXK_StructureAttribute(context, &attribute);
}

// ---- primitives inside marker structures --------------------------------------------

int ZXK_BuildPrimitive(ZXK_LoadContext* context, int code, void* element);

int ZXK_BuildInStructure(ZXK_LoadContext* context, int code, void* element) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (ZXK_IsShapeEntry(top)) return ZXK_BuildInShape(context, code, element);
  if (!top || top->kind != ZXK_ENTRY_MARKER) return 0;
  int id = top->markerId;
  // Only markers that may hold primitives go on; the others, such as the colour and viewport
  // tables, answer 0 and build nothing.
  if (id != ZXK_MARKER_TEXT_STRING_INDIRECT && id != ZXK_MARKER_SYMBOL_STRING_INDIRECT &&
      id != ZXK_MARKER_DECORATION)
    return 0;
  // The entry beneath is the container; the marker goes back afterwards.
  ZXK_StructureEntry marker{};
  ZXK_PopStructure(context->stack, &marker);
  ZXK_StructureEntry* below = ZXK_TopStructure(context->stack);
  // The primitive is built with the container on top, as it would be outside the marker. When
  // another marker lies beneath there is no container, so nothing is built and the result is 0.
  int r = below && below->kind != ZXK_ENTRY_MARKER ? ZXK_BuildPrimitive(context, code, element) : 0;
  ZXK_StructureEntry* slot = nullptr;
  // The push restores only the kind, the id and the record. The whole saved entry is then copied
  // over the new slot, so its ownership flag returns as well and the record is still released with
  // it.
  if (ZXK_PushStructure(context->stack, marker.kind, marker.markerId, marker.record) == 0)
    slot = ZXK_TopStructure(context->stack);
  if (slot) {
    *slot = marker;
  } else {
    // The stack no longer holds the marker, so it has to be freed here. The result is 0 even when
    // the primitive itself was built.
    ZXK_FreeStructureEntry(&marker);
    return 0;
  }
  return r;
}
