// Hotspot and Link structures and the WebCGM attributes of grobjects and
// paras, turned into groups with event and action properties.
#include "loader/zxk_hotspot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_error.h"
#include "loader/cvt_conic.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_shape.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"

namespace {

// ZXK_EndHotspot leaves this counter alone, so unnamed hotspots of later pictures and files go on
// with empty.2, empty.3 and so on instead of starting again at empty.1.
unsigned gUnnamedHotspots = 1;  // for the whole process

// The hotspot's state lives in the structure reader, not in the load context, so every callback
// below works on the same one and several of them ignore their context argument.
ZXK_HotspotState& Hotspot() {
  return ZXK_GetStructureReader()->hotspot;
}

// Most pictures hold none of the texts: an empty slot is left as it is.
void FreeText(char** slot) {
  if (!*slot) return;
  std::free(*slot);
  *slot = nullptr;
}

// Group properties are made by handing the group (on top of the stack) an
// attribute: {name, SF value, I kind}.
int SendProperty(ZXK_LoadContext* context, const char* name, const std::string& value, int kind) {
  // The span borrows the string's bytes without a terminator, so `value` has to outlive the send.
  // The cast is there because CGM_Span holds a non-const pointer.
  CGM_Span span{static_cast<int32_t>(value.size()), const_cast<char*>(value.data())};
  int32_t k = kind;
  CGM_SdrMember members[2] = {{14, 1, CGM_SDR_STRING, &span}, {6, 1, CGM_SDR_INT, &k}};
  return ZXK_SendAttribute(context, name, 2, members);
}
int SendInt(ZXK_LoadContext* context, const char* name, int value) {
  int32_t v = value;
  CGM_SdrMember member{6, 1, CGM_SDR_INT, &v};
  return ZXK_SendAttribute(context, name, 1, &member);
}
// An event's value is the name of the action it triggers, not a command: "cursorenter" carries
// "enteraction", and Action then defines "enteraction" under that same name. The two spellings
// must agree.
int Event(ZXK_LoadContext* c, const char* name, const std::string& action) {
  return SendProperty(c, name, action, 5);
}
int Action(ZXK_LoadContext* c, const char* name, const std::string& command) {
  return SendProperty(c, name, command, 4);
}

// The first string of the first member, converted; false without one.
bool FirstString(const RTI_ApsAttribute* a, std::string* out) {
  // `out` is written only on success. A string that is present but converts to null counts as
  // found and gives an empty value, which callers can tell from an attribute without a string.
  if (a->count < 1 || a->members[0].kind != CGM_SDR_STRING || a->members[0].count < 1 ||
      !a->members[0].values)
    return false;
  char* text = nullptr;
  if (CVT_CgmString2CString(&text, &static_cast<const CGM_Span*>(a->members[0].values)[0]) != 0)
    return false;
  *out = text ? text : "";
  std::free(text);
  return true;
}

// The copy is made before the old text is freed, so a failed allocation keeps the earlier value.
// An attribute given twice ends with its last value.
bool Store(char** slot, const std::string& value) {
  char* copy = strdup(value.c_str());
  if (!copy) return false;
  std::free(*slot);
  *slot = copy;
  return true;
}

// The surrounding quotes are written here, so the text is escaped without its own pair and the
// suffix lands inside them: Door gives appendbuffer -string "Door%\\".
std::string AppendBufferCommand(const std::string& text) {
  return "appendbuffer -string \"" + ZXK_QuoteCommandArgument(text.c_str(), false) + "%\\\\\"";
}

ZXK_MetafileState* State(ZXK_LoadContext* context) {
  return ZXK_CurrentState(context);
}

}  // namespace

std::string ZXK_QuoteCommandArgument(const char* text, bool enclose) {
  std::string in = text ? text : "";
  while (!in.empty() && in.back() == '\\') in.pop_back();
  std::string out = enclose ? "\"" : "";
  for (char c : in) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  if (enclose) out += '"';
  return out;
}

int ZXK_IsHotspotOpen(ZXK_LoadContext*) {
  return Hotspot().open;
}

// The flag is read before it is cleared, so the caller still gets the old value. It is cleared
// when `clear` is exactly 1; other values only look.
int ZXK_HotspotSeenFlag(ZXK_LoadContext* context, int clear) {
  if (!context) return 0;
  int seen = context->hotspotSeen;
  if (clear == 1) context->hotspotSeen = 0;
  return seen;
}

// Starts a hotspot by sending the reader's body, end and attribute callbacks to the hotspot
// versions, then begins an ordinary group for it. Attributes and links are collected until the
// body begins, when ZXK_HotspotBegStructBody turns them into properties. A hotspot begun inside an
// open one is refused and leaves the open one's state as it was.
void ZXK_HandleHotspot(ZXK_LoadContext* context, const RTI_BeginAps* element,
                       const char* identifier) {
  ZXK_HotspotState& h = Hotspot();
  if (h.open) {
    UT_Diagnostic("[ZXK_HandleHotspot] Hotspot already open!\n");
    return;
  }
  if (h.linkOpen) {
    UT_Diagnostic("[ZXK_HandleHotspot] Link already open!\n");
    return;
  }
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  h.open = 1;
  context->hotspotSeen = 1;
  h.isActive = 1;
  reader->counting = 0;
  reader->body = ZXK_HotspotBegStructBody;
  reader->end = ZXK_HotspotEndStruct;
  reader->attribute = ZXK_HotspotStructAttrib;
  std::string name = identifier ? identifier : "";
  if (name.empty()) {
    char generated[64];
    std::snprintf(generated, sizeof generated, "%s.%u", "empty", gUnnamedHotspots++);
    name = generated;
  }
  Store(&h.name, name);
  // The group's identifier carries a prefix while h.name keeps the bare name: Door begins the
  // group "Converted:grp:Door", but commands and the later group selection use Door. The spans
  // below point into groupId, which must live until ZXK_BeginStructure returns.
  std::string groupId = "Converted:grp:" + name;
  RTI_BeginAps group{{static_cast<int32_t>(groupId.size()), groupId.data()},
                     {6, const_cast<char*>("Browse")},
                     element ? element->inheritance : 0};
  ZXK_BeginStructure(context, &group);
}

// A link makes no group of its own. Its name is stored in order of arrival, and that index later
// pairs it with the Actions entry of the same index. linkOpen tells the body and end callbacks
// that the next event belongs to the link.
void ZXK_HandleLink(ZXK_LoadContext*, const char* identifier) {
  ZXK_HotspotState& h = Hotspot();
  if (!h.open) {
    UT_Diagnostic("[ZXK_HandleLink] No Hotspot open!\n");
    return;
  }
  if (h.linkOpen) {
    UT_Diagnostic("[ZXK_HandleLink] Link already open!\n");
    return;
  }
  if (h.linkCount >= ZXK_MAX_HOTSPOT_LINKS) {
    UT_Diagnostic("[ZXK_HandleLink] Too many links\n");
    return;
  }
  char* copy = strdup(identifier ? identifier : "");
  if (!copy) return;
  h.links[h.linkCount++] = copy;
  h.linkOpen = 1;
  // A link begun while structures are counted raised the depth; its end
  // must lower it again.
  h.linkCounted = ZXK_GetStructureReader()->counting;
}

// Serves the hotspot until its body begins. Values are stored rather than sent, since the commands
// built from them need the whole set. Returns 1 for an attribute dealt with or passed over, 0 when
// it is unknown or cannot be read or stored.
int ZXK_HotspotStructAttrib(ZXK_LoadContext*, const RTI_ApsAttribute* attribute) {
  ZXK_HotspotState& h = Hotspot();
  if (!h.open) {
    UT_Diagnostic("[ZXK_HotspotStructAttrib] No Hotspot open!\n");
    return 0;
  }
  char* raw = nullptr;
  if (CVT_CgmString2CString(&raw, &attribute->type) != 0) return 0;
  std::string name = raw ? raw : "";
  std::free(raw);
  std::string value;
  bool hasString = FirstString(attribute, &value);
  if (name == "Description" || name == "ButtonTitle" || name == "HotspotColor") {
    char** slot = name == "Description"   ? &h.description
                  : name == "ButtonTitle" ? &h.title
                                          : &h.color;
    // Without a string the attribute is accepted and the slot keeps what it had.
    if (!hasString) return 1;
    return Store(slot, value) ? 1 : 0;
  }
  if (name == "IsActive") {
    const CGM_SdrMember* m = attribute->count >= 1 ? &attribute->members[0] : nullptr;
    // Any nonzero integer counts as active. A member of another type or without values leaves the
    // 1 set when the hotspot began.
    if (m && (m->kind == CGM_SDR_INT || m->kind == CGM_SDR_UNSIGNED) && m->count >= 1 && m->values)
      h.isActive = static_cast<const int32_t*>(m->values)[0] != 0 ? 1 : 0;
    return 1;
  }
  // Known names without effect here, accepted so that they do not reach the diagnostic for unknown
  // ones.
  if (name == "DisplayMode" || name == "ButtonXY" || name == "ButtonLoc") return 1;
  if (name == "Actions") {
    // Each attribute adds at most one action, its first string. An empty string still takes a
    // place, which keeps later actions lined up with their links; entries past the limit are
    // dropped while the attribute still counts as handled.
    if (hasString && h.actionCount < ZXK_MAX_HOTSPOT_LINKS) {
      char* copy = strdup(value.c_str());
      if (!copy) return 0;
      h.actions[h.actionCount++] = copy;
    }
    return 1;
  }
  UT_Diagnostic("[ZXK_HotspotStructAttrib] Houstin, we have a problem: Unknown id >%s<\n",
                name.c_str());
  return 0;
}

int ZXK_HotspotBegStructBody(ZXK_LoadContext* context) {
  ZXK_HotspotState& h = Hotspot();
  if (!h.open) {
    UT_Diagnostic("[ZXK_HotspotBegStructBody] No Hotspot open!\n");
    return 0;
  }
  // The body that begins is the link's. The group waits for the hotspot's own body, so that all
  // links before it are known.
  if (h.linkOpen) return 1;
  // The result is held back while the callbacks change: even when building fails, the body
  // callback is removed and later attributes go to the general handler. The end callback stays,
  // because ZXK_HotspotEndStruct must still recognise the hotspot's end.
  int r = ZXK_BuildHotspotGroup(context);
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  reader->body = nullptr;
  reader->attribute = ZXK_StructureAttribute;
  return r;
}

// Sends the collected values as properties while the group is still on top of the stack, then ends
// that structure and selects the group for the body's primitives. The group starts invisible and
// is shown by the enter action. The first send that returns 0 or less stops the work and its
// result is passed on.
int ZXK_BuildHotspotGroup(ZXK_LoadContext* context) {
  ZXK_HotspotState& h = Hotspot();
  int r;
  if ((r = SendInt(context, "Visibility", 0)) <= 0) return r;
  if ((r = SendInt(context, "Sensitivity", h.isActive)) <= 0) return r;
  if (h.description && (r = SendProperty(context, "Description", h.description, 0)) <= 0) return r;
  if ((r = Event(context, "cursorenter", "enteraction")) <= 0) return r;
  if ((r = Event(context, "cursorexit", "exitaction")) <= 0) return r;
  if ((r = Event(context, "button1press", "pressaction")) <= 0) return r;
  // The colour "native" is treated like no colour at all. With red, entering runs changegroup
  // -color "red" before making the group visible, and leaving hides it before setting the colour
  // back to native.
  bool colored = h.color && std::strcmp(h.color, "native") != 0;
  std::string enter = colored ? "changegroup -color " + ZXK_QuoteCommandArgument(h.color) +
                                    ";changegroup -visibility on"
                              : "changegroup -visibility on";
  if ((r = Action(context, "enteraction", enter)) <= 0) return r;
  std::string exit = colored ? "changegroup -visibility off;changegroup -color native"
                             : "changegroup -visibility off";
  if ((r = Action(context, "exitaction", exit)) <= 0) return r;
  // Without links or actions, a press appends the hotspot's own name to the buffer.
  if (h.linkCount > 0 || h.actionCount > 0) {
    if ((r = ZXK_BuildHotspotLinks(context)) <= 0) return r;
  } else if ((r = Action(context, "pressaction", AppendBufferCommand(h.name))) <= 0) {
    return r;
  }
  // All properties must be sent before this point, since they go to the group on top of the stack
  // and ZXK_EndStructure closes it. From here structures inside the body are counted by depth.
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  reader->counting = 1;
  if ((r = ZXK_EndStructure(context)) <= 0) return r;
  // The body's primitives join the hotspot's group, found by its name as
  // the group-selecting application data finds it.
  ZXK_SelectCurrentGroup(context, h.name);
  h.bodyOpen = 1;
  // The depth to which nested structures must return before an end can be the hotspot's own;
  // ZXK_HotspotEndStruct compares against it.
  h.baseDepth = reader->depth;
  return 1;
}

// Defines one action per link, named after the link, then a press action that refers to those
// names. A title or more than one link calls for a popup; a single untitled link is executed
// directly.
int ZXK_BuildHotspotLinks(ZXK_LoadContext* context) {
  ZXK_HotspotState& h = Hotspot();
  bool popup = h.title || h.linkCount > 1;
  int r;
  for (int i = 0; i < h.linkCount; ++i) {
    // The action of the same index is used when there is one and it is not empty. Otherwise link
    // Info of hotspot Pump gets appendbuffer -string "Pump:Info%\\".
    std::string command = i < h.actionCount && h.actions[i] && h.actions[i][0]
                              ? std::string(h.actions[i])
                              : AppendBufferCommand(std::string(h.name) + ":" + h.links[i]);
    if ((r = Action(context, h.links[i], command)) <= 0) return r;
  }
  std::string press;
  if (popup) {
    press = "popup";
    if (h.title) press += " -title " + ZXK_QuoteCommandArgument(h.title);
    // The quoted name is written twice for each link. Title T with links A and B gives popup
    // -title "T" -link "A" "A" -link "B" "B".
    for (int i = 0; i < h.linkCount; ++i) {
      std::string link = ZXK_QuoteCommandArgument(h.links[i]);
      press += " -link " + link + " " + link;
    }
  } else if (h.linkCount == 1) {
    press = "execute -extension " + ZXK_QuoteCommandArgument(h.links[0]);
  } else {
    return 1;
  }
  return Action(context, "pressaction", press);
}

// Ends carry no name here, so the order of the tests decides what is ending: an open link, a group
// property, a shaping structure, a counted structure of the body, and last the hotspot itself.
// Moving the last case up would close the hotspot at the first nested end.
int ZXK_HotspotEndStruct(ZXK_LoadContext* context) {
  ZXK_HotspotState& h = Hotspot();
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  if (!h.open) {
    UT_Diagnostic("[ZXK_HotspotEndStruct] No Hotspot open!\n");
    return 0;
  }
  if (h.linkOpen) {
    h.linkOpen = 0;
    // The depth is lowered just for a link that was begun while counting, as no other link raised
    // it.
    if (h.linkCounted && reader->counting && reader->depth > 0) reader->depth--;
    h.linkCounted = 0;
    return 1;
  }
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (top && top->kind == ZXK_ENTRY_GROUP_PROPERTY) return ZXK_EndStructure(context);
  // Shaping structures of the body end themselves.
  if (ZXK_IsShapeEntry(top) ||
      (top && top->kind == ZXK_ENTRY_MARKER && top->markerId == ZXK_MARKER_DECORATION))
    return ZXK_EndStructure(context);
  // A structure passed over inside the body ends here, not the hotspot.
  if (h.bodyOpen && reader->counting && reader->depth > h.baseDepth) {
    reader->depth--;
    return 1;
  }
  // The state is released first, then ends go back to the general handler for the structures that
  // follow.
  ZXK_EndHotspot(context);
  reader->end = ZXK_EndStructure;
  return 1;
}

// Frees the texts and puts the state back to its starting values. The loops need the counts, so
// these are zeroed after them. A null context skips the current group alone, and the reader's
// callbacks are left to the caller.
void ZXK_EndHotspot(ZXK_LoadContext* context) {
  ZXK_HotspotState& h = Hotspot();
  if (context) context->currentGroup = nullptr;
  FreeText(&h.name);
  FreeText(&h.description);
  FreeText(&h.title);
  FreeText(&h.color);
  for (int i = 0; i < h.linkCount; ++i) FreeText(&h.links[i]);
  for (int i = 0; i < h.actionCount; ++i) FreeText(&h.actions[i]);
  h.linkCount = h.actionCount = 0;
  h.open = h.linkOpen = h.linkCounted = h.bodyOpen = h.baseDepth = 0;
  h.isActive = 1;
}

// ---- WebCGM -----------------------------------------------------------------------

int ZXK_WebCgmAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute) {
  // Names with WebCGM meaning go to their own handlers; the rest go to the general one. The depth
  // test comes first, so a nested structure's attribute cannot change the enclosing group.
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  // Attributes of nested structures are passed over as everywhere else.
  if (reader->depth > 1 || reader->skipping) return 1;
  char* raw = nullptr;
  if (CVT_CgmString2CString(&raw, &attribute->type) != 0) return 0;
  std::string name = raw ? raw : "";
  std::free(raw);
  if (name == "region") return ZXK_WebCgmRegion(context, attribute);
  if (name == "viewcontext") return ZXK_WebCgmViewcontext(context, attribute);
  if (name == "linkuri" || name == "refloc")
    return ZXK_WebCgmLinkAttribute(context, attribute, name.c_str());
  if (name == "screentip") return ZXK_WebCgmScreentip(context, attribute, name.c_str());
  return ZXK_StructureAttribute(context, attribute);
}

// The first member is sent again with kind 4 added, the kind Action uses, so the group gets an
// action named linkuri or refloc. The press action then runs it by that name, as in execute
// -extension "linkuri", after erasing any tip.
int ZXK_WebCgmLinkAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute,
                            const char* name) {
  if (attribute->count < 1) return 0;
  int32_t four = 4;
  CGM_SdrMember members[2] = {attribute->members[0], {6, 1, CGM_SDR_INT, &four}};
  int r;
  if ((r = ZXK_SendAttribute(context, name, 2, members)) <= 0) return r;
  if ((r = Event(context, "button1press", "WebCGM_button1press")) <= 0) return r;
  if ((r = Action(context, "WebCGM_button1press",
                  "eraseusertip;execute -extension " + ZXK_QuoteCommandArgument(name))) <= 0)
    return r;
  return Event(context, "hover", "");
}

// The general handler takes the tip's text first; the enter action then refers to it by name in
// angle brackets, as in displayusertip -tip "<screentip>", rather than repeating the text.
int ZXK_WebCgmScreentip(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute,
                        const char* name) {
  int r;
  if ((r = ZXK_StructureAttribute(context, attribute)) <= 0) return r;
  if ((r = Event(context, "cursorenter", "WebCGM_cursorenter")) <= 0) return r;
  if ((r = Event(context, "cursorexit", "WebCGM_cursorexit")) <= 0) return r;
  std::string tip = std::string("<") + name + ">";
  if ((r = Action(context, "WebCGM_cursorenter",
                  "displayusertip -tip " + ZXK_QuoteCommandArgument(tip.c_str()))) <= 0)
    return r;
  return Action(context, "WebCGM_cursorexit", "eraseusertip");
}

// Turns the first four VDC values, two x, y pairs, into picture coordinates and sends them as
// reals with kind 2. Fewer than four values give 0; further ones are ignored.
int ZXK_WebCgmViewcontext(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute) {
  ZXK_MetafileState* state = State(context);
  if (!context->sheet || !state || attribute->count < 1) return 0;
  const CGM_SdrMember& m = attribute->members[0];
  if (m.kind != CGM_SDR_VDC || m.count <= 3 || !m.values) return 0;
  const auto* v = static_cast<const CGM_VdcValue*>(m.values);
  UT_Transform t;
  ZXK_GetPictureTransform(&t);
  double f = state->scaleFlag == 1 ? state->metricScale : 1.0;
  double values[4];
  for (int i = 0; i < 4; ++i) {
    double raw = state->vdcType ? v[i].r : v[i].i;
    // Even indices are x and take t.a, odd ones are y and take t.d. With a = 1, d = -1 and f =
    // 0.5, the values 10, 20, 100, 50 become 5, -10, 50, -25.
    values[i] = raw * (i % 2 == 0 ? t.a : t.d) * f;
  }
  int32_t two = 2;
  CGM_SdrMember members[2] = {{12, 4, CGM_SDR_REAL, values}, {6, 1, CGM_SDR_INT, &two}};
  return ZXK_SendAttribute(context, "viewcontext", 2, members);
}

// Makes a shape in the group on top of the stack from a region's type and coordinates: 1
// rectangle, 2 ellipse, 3 polygon, 4 Bezier curve. Malformed input or the lack of a group gives 0,
// while a type outside 1 to 4 is passed over with 1.
int ZXK_WebCgmRegion(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  ZXK_MetafileState* state = State(context);
  if (attribute->count < 2 || attribute->members[0].count != 1 ||
      (attribute->members[0].kind != CGM_SDR_INT &&
       attribute->members[0].kind != CGM_SDR_UNSIGNED) ||
      !attribute->members[0].values || !top || top->kind != ZXK_ENTRY_GROUP || !context->sheet ||
      !state)
    return 0;
  int type = static_cast<const int32_t*>(attribute->members[0].values)[0];
  if (type < 1 || type > 4) return 1;
  const CGM_SdrMember& m = attribute->members[1];
  // The least number of values a region of each type needs: two corners, a
  // centre and two diameter ends, three vertices, one Bezier segment.
  static const int kLeast[5] = {0, 4, 6, 6, 8};
  // The count is in single values, not points, so a polygon's three vertices need 6. The check
  // must stay ahead of the fixed indices points[0] to points[2] below.
  if (m.kind != CGM_SDR_VDC || !m.values || m.count < kLeast[type]) return 0;
  auto* group = static_cast<OB_Group*>(top->record);
  auto* points = static_cast<CGM_Point*>(m.values);
  int realVdc = state->vdcType;
  int scaleFlag = state->scaleFlag;
  double scale = state->metricScale;
  UT_Transform t;
  ZXK_GetPictureTransform(&t);
  OB_LineAttributes line{};
  OB_FillAttributes fill{};
  // The outline comes from the state's edge attributes, not its line attributes. Both sets are
  // copied, so the changes to the fill below do not reach the metafile state.
  if (!OB_CopyLineAttributes(&line, &state->edge, OB_LINE_ALL) ||
      !OB_CopyFillAttributes(&fill, &state->fill, OB_FILL_ALL)) {
    OB_FreeLineAttributes(&line, OB_LINE_ALL, 0);
    return 0;
  }
  fill.interiorStyle = 5;
  fill.edgeVisibility = 1;
  // The shape names its group as well as lying in the group's own list:
  // pointer tracking hits the group's own objects and asks the hit object
  // for its group, so a shape without the reference leaves the group dead.
  int made = 1;
  OB_Object* object = nullptr;
  if (type == 1 || type == 3) {
    HV_PolylineObject record{};
    int r;
    if (type == 1) {
      double c1[2] = {realVdc ? points[0].x.r : points[0].x.i,
                      realVdc ? points[0].y.r : points[0].y.i};
      double c2[2] = {realVdc ? points[1].x.r : points[1].x.i,
                      realVdc ? points[1].y.r : points[1].y.i};
      r = UT_RectangleToPolygon(&record.geometry, c1, c2, 1, scaleFlag, scale, &t);
    } else {
      // Two values make a point, and an odd last value is dropped: 7 values give 3 vertices.
      RTI_PointList list{m.count / 2, 0, points};
      r = CVT_CgmPolygon2Polyline(&record.geometry, 0, &list, realVdc, scaleFlag, scale, &t);
    }
    if (r == 0) {
      // The record borrows `line` and `fill` for the call. They are cleared from it before the
      // record is freed, because the same lists are released once at the end of the function; the
      // arc and Bezier branches do likewise.
      record.line = line, record.fill = fill, record.group = group;
      made = OB_NewObjectInGroup(group, &record, OB_KIND_POLYLINE, &object) == 0;
      record.line = {}, record.fill = {};
    }
    OB_FreePolylineRecord(&record, 0xFFFFFFFFu, 0);
  } else if (type == 2) {
    HV_ArcObject record{};
    RTI_ThreePoints ellipse{points[0], points[1], points[2]};
    if (CVT_CgmEllipse2Conic(&record.geometry, &ellipse, realVdc, scaleFlag, scale, &t) == 0) {
      record.line = line, record.fill = fill, record.group = group;
      made = OB_NewObjectInGroup(group, &record, OB_KIND_ARC, &object) == 0;
      record.line = {}, record.fill = {};
    }
    OB_FreeArcRecord(&record, 0xFFFFFFFFu, 0);
  } else {
    HV_BezierObject record{};
    // The least count of 8 values gives 4 points, one segment.
    RTI_Polybezier curve{2, m.count / 2, points};
    if (CVT_CgmContinuousBezier2Bezier(&record, 0, &curve, realVdc, scaleFlag, scale, &t) == 0) {
      record.line = line, record.fill = fill, record.group = group;
      made = OB_NewObjectInGroup(group, &record, OB_KIND_BEZIER, &object) == 0;
      record.line = {}, record.fill = {};
    }
    OB_FreeBezierRecord(&record, 0xFFFFFFFFu, 0);
  }
  // The single release of both copies, reached by all three branches whether or not an object was
  // made.
  OB_FreeLineAttributes(&line, OB_LINE_ALL, 0);
  OB_FreeFillAttributes(&fill, OB_FILL_ALL, 0);
  return made ? 1 : 0;
}
