/*
 * Changes which objects of a window are selected and decides whether an object meets a criterion.
 * The entry points get a container or an object list, read each object's state with State and
 * change it through Apply, which hands altered objects to a Repaint that redraws their joint box
 * when it goes out of scope. Criteria pass through Decide, AP_MatchCriterion and MatchAttribute,
 * which compares fields of the object's kind record. The selected state lives in the objects, so
 * nothing is kept here between calls. Other group members follow when the touched groups are
 * recorded and given to AP_PropagateGroupSelection, as AP_ClearSelection does.
 */
#include "interact/ap_select.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_dialogs.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/ut_url.h"
#include "geom/curve.h"
#include "app/ap_markup.h"
#include "interact/ap_pick.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// The union of the boxes of the objects whose look changed, repainted once
// when the DisplayModifications preference asks for it.
struct Repaint {
  OB_Window* window;
  bool any = false;
  // Filled in by AP_AccumulateObjectBox; while it is 0 the destructor draws nothing, even with a
  // box collected.
  int wanted = 0;
  UT_Point low{}, high{};
  explicit Repaint(OB_Window* w) : window(w) {}
  void Add(OB_Object* object) {
    // The second argument is 0 until a box has been collected, so the first object starts the
    // union and later ones widen it. An object that yields no box leaves `any` as it was.
    if (AP_AccumulateObjectBox(object, any ? 1 : 0, &low, &high, 0, &wanted)) any = true;
  }
  ~Repaint() {
    // Runs at the end of the scope, so all changes made through one Repaint cost at most one
    // redraw. Code that needs the redraw done before its next step has to close the scope first.
    if (any && wanted && window) AP_RedrawWindow(window, 1, &low, &high, 1);
  }
};

// The distinct groups met during a pass. The two vectors run in parallel: flags[i] is the state
// wanted for groups[i]. A group met again keeps its first flag, and an object without a group adds
// nothing.
struct GroupRecord {
  std::vector<OB_Group*> groups;
  std::vector<int> flags;
  void Add(OB_Object* object, int flag) {
    OB_Group* g = OB_GetObjectGroupRef(object);
    if (!g) return;
    for (OB_Group* known : groups)
      if (known == g) return;
    groups.push_back(g);
    flags.push_back(flag);
  }
};

// A failed query gives -1. The loops that check for a known state report it and skip the object,
// while Apply sees it as differing from both wanted states and attempts the change.
int State(OB_Object* object) {
  int s = -1;
  if (OB_GetSelectState(object, &s) != 0) return -1;
  return s;  // 0 not, 1 fully, 2 partly
}

// Selects or unselects; true when the state changed.
bool Apply(OB_Object* object, int select, Repaint& repaint) {
  // An object already in the wanted state is left alone and not repainted. State 2 differs from
  // both 0 and 1, so a partly selected object goes on to the model whether it is being selected or
  // unselected.
  const int s = State(object);
  if (select) {
    if (s == 1) return false;
    OB_SelectObject(object);
  } else {
    if (s == 0) return false;
    OB_UnselectObject(object);
  }
  repaint.Add(object);
  return true;
}

// Owns a list that must come from malloc or its relatives, and releases it on each return path. It
// must not be copied, since two holders of one pointer would both free it. The objects in the list
// are not owned.
struct Objects {
  OB_Object** list = nullptr;
  int count = 0;
  ~Objects() { std::free(list); }
};

void* TargetContainer(OB_Window* window) {
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  return container;
}

// Null stands for no target group; InContainer then accepts objects of the sheet whatever their
// group.
OB_Group* TargetGroupOf(OB_Window* window) {
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  OB_Group* group = nullptr;
  if (sheet) OB_GetTargetGroup(sheet, &group);
  return group;
}

// The owner test of the "last" and list selections: the object lies in the
// target container (and, with a target group, in that group).
bool InContainer(OB_Object* object, OB_Sheet* sheet, OB_Group* group) {
  // The link check comes first, so sheet and group are read only from an object whose links hold.
  // A failed sheet lookup counts as lying elsewhere.
  if (!object || OB_CheckObjectLinks(object) != 0) return false;
  OB_Sheet* own = nullptr;
  if (OB_GetObjectSheet(object, &own) != 0 || own != sheet) return false;
  return !group || OB_GetObjectGroupRef(object) == group;
}

// Selects the listed objects of the target container that are not fully
// selected; one in no known selection state is skipped with the caller's
// diagnostic. Only the objects themselves: their groups' other members
// follow a cleared selection alone.
int SelectObjects(OB_Window* window, OB_Object** list, int count, int* selected,
                  const char* diagnostic) {
  // Cleared before the tests, so a refused call reports 0.
  if (selected) *selected = 0;
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!AP_GetWindowData(window) || !sheet) return 0;
  OB_Group* group = TargetGroupOf(window);
  Repaint repaint(window);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    OB_Object* o = list[i];
    if (!InContainer(o, sheet, group)) continue;
    const int s = State(o);
    if (s < 0 || s > 2) {
      UT_Diagnostic("%s", diagnostic);
      continue;
    }
    // Counts newly selected objects only: listed objects in states 0, 1 and 2 give 2. AP_SelectAll
    // would report 3 for the same states.
    if (s != 1 && Apply(o, 1, repaint)) ++n;
  }
  if (selected) *selected = n;
  return 1;
}

// ---- criterion matching ----------------------------------------------------

struct Parts {
  // Borrowed pointers into the object's kind record, null where the kind has no such part. They
  // are good only as long as that record is.
  OB_LineAttributes* line = nullptr;
  OB_FillAttributes* fill = nullptr;
  OB_TextAttributes* text = nullptr;
  OB_TextContent* content = nullptr;
};

Parts PartsOf(OB_Object* o) {
  Parts p;
  void* r = OB_KindRecord(o);
  if (!r) return p;
  // Kinds with an edge and a fill keep them under the same names.
  auto edged = [&](auto* record) {
    p.line = &record->line;
    p.fill = &record->fill;
  };
  // Callouts get a line but no fill, text objects no line, and symbol instances nothing at all,
  // which is why MatchAttribute takes an instance's colour from its record.
  switch (o->kind) {
    case OB_KIND_ARC:
      edged(static_cast<HV_ArcObject*>(r));
      break;
    case OB_KIND_POLYLINE:
      edged(static_cast<HV_PolylineObject*>(r));
      break;
    case OB_KIND_REGULAR_POLYGON:
      edged(static_cast<HV_PolygonObject*>(r));
      break;
    case OB_KIND_BEZIER:
      edged(static_cast<HV_BezierObject*>(r));
      break;
    case OB_KIND_CALLOUT:
      p.line = &static_cast<HV_CalloutObject*>(r)->line;
      p.text = &static_cast<HV_CalloutObject*>(r)->text;
      p.content = &static_cast<HV_CalloutObject*>(r)->content;
      break;
    case OB_KIND_TEXT:
      p.text = &static_cast<HV_TextObject*>(r)->attributes;
      p.content = &static_cast<HV_TextObject*>(r)->content;
      break;
    default:
      break;
  }
  return p;
}

// Line criteria apply to callouts always and to the other edged kinds when
// their edge is visible.
bool Edged(OB_Object* o, const Parts& p) {
  // A callout has no fill attributes to hold an edge visibility, so it is let through before that
  // test. For kinds without a line the answer is false, which keeps MatchAttribute from reading
  // p.line there.
  if (o->kind == OB_KIND_CALLOUT) return true;
  return p.line && p.fill && p.fill->edgeVisibility == 1;
}

// Distinct entries are compared by name. Two null entries are equal, while a null or nameless
// entry equals no other entry.
bool SameColor(const OB_ColorEntry* a, const OB_ColorEntry* b) {
  if (a == b) return true;
  return a && b && a->name && b->name && std::strcmp(a->name, b->name) == 0;
}

// AP_ValuesMatch does the comparison and is told whether it deals with a length, a ratio or an
// angle. If it stores nothing, m stays 0 and the values count as different.
bool Values(float a, float b, int kind) {
  int m = 0;
  AP_ValuesMatch(a, b, kind, &m);
  return m == 1;
}

// Radians between -pi and pi: the vector (0, 1) gives about 1.571.
float VectorAngle(const float* v) {
  return static_cast<float>(std::atan2(v[1], v[0]));
}

// Code units of 256 and above become '?': 0x20AC is replaced, while 0xE9 is kept as one byte. A
// null text gives an empty string.
std::string Narrow(const uint16_t* text) {
  std::string s;
  for (const uint16_t* p = text; p && *p; ++p) s += *p < 256 ? static_cast<char>(*p) : '?';
  return s;
}

// Sizes on the sheet are measured between corners and compared with Value; pixel sizes come from
// nx and ny and are compared with Code. An image of 100 by 50 pixels drawn 4 units wide has width
// 4 and pixel width 100.
bool MatchImage(OB_Object* o, const AP_ObjectAttributes& c) {
  if (o->kind != OB_KIND_CELL_ARRAY) return false;
  auto* r = static_cast<HV_CellArrayObject*>(OB_KindRecord(o));
  if (!r) return false;
  const OB_CellArrayGeometry& g = r->geometry;
  // The distance between two corners, rather than a difference in x or y alone, gives the right
  // size for a turned image too.
  auto side = [](const OB_Point& a, const OB_Point& b) {
    return static_cast<float>(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
  };
  switch (c.Criterion) {
    case AP_CRIT_IMAGE_COMPRESSION:
      return g.compression == c.Code;
    case AP_CRIT_IMAGE_TYPE: {
      // The image is asked first and the raster only when there is no image; with neither, the bit
      // count is 0.
      int bits = g.image ? g.image->Format.BitsPerPixel : 0;
      int h = 0, w = 0;
      if (!g.image && g.raster) RAS_GetInfo(g.raster, &h, &w, &bits, nullptr, nullptr, nullptr);
      return bits == c.Code;
    }
    // Corner 1 is the top left, 3 the top right and 4 the bottom left.
    case AP_CRIT_IMAGE_WIDTH:
      return Values(side(g.corner1, g.corner3), c.Value[0], AP_VALUE_LENGTH);
    case AP_CRIT_IMAGE_HEIGHT:
      return Values(side(g.corner1, g.corner4), c.Value[0], AP_VALUE_LENGTH);
    case AP_CRIT_PIXEL_WIDTH:
      return g.nx == c.Code;
    case AP_CRIT_PIXEL_HEIGHT:
      return g.ny == c.Code;
    case AP_CRIT_IMAGE_TRANSPARENCY:
      return (r->transparencyFlag ? 1 : 0) == c.Code;
    default:
      return false;
  }
}

// Criteria shared by several kinds are settled in the first switch. The rest go on to a block for
// the object's kind and last to the text attributes. The polygon, symbol and arc blocks return in
// each case, so a criterion added to the text switch alone does not reach those kinds.
bool MatchAttribute(OB_Object* o, const AP_ObjectAttributes& c) {
  const Parts p = PartsOf(o);
  const bool edged = Edged(o, p);
  void* record = OB_KindRecord(o);
  switch (c.Criterion) {
    case AP_CRIT_DECORATION_POSITION:
      return edged && p.line->endSymbolEnds == c.Code;
    case AP_CRIT_DECORATION_SCALE:
      return edged && p.line->endSymbol && Values(p.line->endSymbolSize, c.Value[0], AP_VALUE_RATIO);
    case AP_CRIT_DECORATION_NAME: {
      if (!edged || p.line->endSymbolEnds == 0 || !p.line->endSymbol) return false;
      const char* name = p.line->endSymbol->properties.name;
      if (!name) return false;
      // The prefix may be left out of the criterion: the word "arrow" matches a symbol named arrow
      // as well as decoration\arrow.
      return std::strcmp(name, c.Word) == 0 ||
             std::string(name) == std::string("decoration\\") + c.Word;
    }
    case AP_CRIT_EDGE_COLOR:
      // Three places can hold this colour: the line of edged kinds, the text attributes and the
      // display of a symbol instance. A polyline whose edge is hidden passes all three tests by
      // and does not match.
      if (edged) return SameColor(p.line->color, c.Color);
      if (o->kind == OB_KIND_TEXT && p.text) return SameColor(p.text->color, c.Color);
      if (o->kind == OB_KIND_SYMBOL_INSTANCE)
        return SameColor(static_cast<HV_SymbolInstanceObject*>(record)->display.color, c.Color);
      return false;
    case AP_CRIT_GAP_COLOR:
      return edged && p.line->lineType != 0 && p.line->lineType != 1 &&
             SameColor(p.line->auxColor, c.Color);
    case AP_CRIT_EDGE_STYLE:
      return edged && p.line->lineType == c.Code;
    case AP_CRIT_EDGE_WIDTH:
      return edged && Values(p.line->lineWidth, c.Value[0], AP_VALUE_LENGTH);
    case AP_CRIT_EDGE_VISIBILITY:
      // Reads the visibility itself, so it asks for the records instead of `edged`, which is false
      // for a hidden edge and would make such edges impossible to find.
      return p.fill && p.line && p.fill->edgeVisibility == c.Code;
    case AP_CRIT_FILL_COLOR:
      return p.fill && p.line && p.fill->interiorStyle != 0 && p.fill->interiorStyle != 5 &&
             SameColor(p.fill->color, c.Color);
    case AP_CRIT_FILL_PATTERN:
      if (!p.fill || !p.line || p.fill->interiorStyle != c.Code) return false;
      // Style 3 also needs a pattern with the given name; for other codes the style alone decides
      // and Word is ignored.
      return c.Code != 3 ||
             (p.fill->pattern && p.fill->pattern->name && std::strcmp(p.fill->pattern->name, c.Word) == 0);
    case AP_CRIT_IMAGE_COMPRESSION:
    case AP_CRIT_IMAGE_TYPE:
    case AP_CRIT_IMAGE_WIDTH:
    case AP_CRIT_IMAGE_HEIGHT:
    case AP_CRIT_IMAGE_TRANSPARENCY:
    case AP_CRIT_PIXEL_WIDTH:
    case AP_CRIT_PIXEL_HEIGHT:
      return MatchImage(o, c);
    default:
      break;
  }
  if (o->kind == OB_KIND_REGULAR_POLYGON) {
    const OB_PolygonGeometry& g = static_cast<HV_PolygonObject*>(record)->geometry;
    switch (c.Criterion) {
      case AP_CRIT_POLYGON_RADIUS:
        return Values(g.radius, c.Value[0], AP_VALUE_LENGTH);
      case AP_CRIT_POLYGON_ROTATION:
        return Values(g.rotation, c.Value[0], AP_VALUE_ANGLE);
      case AP_CRIT_POLYGON_SIDES:
        return g.sides == c.Code;
      case AP_CRIT_POLYGON_LOCATION:
        return Values(g.centre.x, c.Value[0], AP_VALUE_LENGTH) &&
               Values(g.centre.y, c.Value[1], AP_VALUE_LENGTH);
      default:
        return false;
    }
  }
  if (o->kind == OB_KIND_SYMBOL_INSTANCE) {
    auto* s = static_cast<HV_SymbolInstanceObject*>(record);
    switch (c.Criterion) {
      case AP_CRIT_SYMBOL_XSCALE:
        return Values(s->xScale, c.Value[0], AP_VALUE_RATIO);
      case AP_CRIT_SYMBOL_YSCALE:
        return Values(s->yScale, c.Value[0], AP_VALUE_RATIO);
      case AP_CRIT_INDIRECTION:
        return s->display.propertyName && std::strcmp(s->display.propertyName, c.Word) == 0;
      case AP_CRIT_DEFINITION:
        return s->symbol && s->symbol->properties.name &&
               std::strcmp(s->symbol->properties.name, c.Word) == 0;
      case AP_CRIT_SYMBOL_LOCATION:
        return Values(s->insertX, c.Value[0], AP_VALUE_LENGTH) &&
               Values(s->insertY, c.Value[1], AP_VALUE_LENGTH);
      case AP_CRIT_SYMBOL_ROTATION:
        return Values(VectorAngle(s->baseVector), c.Value[0], AP_VALUE_ANGLE);
      default:
        return false;
    }
  }
  if (o->kind == OB_KIND_ARC) {
    const OB_ArcGeometry& g = static_cast<HV_ArcObject*>(record)->geometry;
    switch (c.Criterion) {
      case AP_CRIT_ARC_LOCATION:
        return Values(g.centre.x, c.Value[0], AP_VALUE_LENGTH) &&
               Values(g.centre.y, c.Value[1], AP_VALUE_LENGTH);
      case AP_CRIT_ARC_ROTATION:
        return Values(g.rotation, c.Value[0], AP_VALUE_ANGLE);
      case AP_CRIT_START_ANGLE:
      case AP_CRIT_END_ANGLE: {
        float t0 = 0, t1 = 0;
        // The stored ends are absolute positions, while the angle routine is given vectors from
        // the centre: centre (10, 10) and start (15, 10) give s = (5, 0).
        const UT_Point s{g.start.x - g.centre.x, g.start.y - g.centre.y};
        const UT_Point e{g.end.x - g.centre.x, g.end.y - g.centre.y};
        DID_EllipseArcAngles(s, e, g.rotation, g.radius1, g.radius2, &t0, &t1);
        return Values(c.Criterion == AP_CRIT_START_ANGLE ? t0 : t1, c.Value[0], AP_VALUE_ANGLE);
      }
      case AP_CRIT_MAJOR_RADIUS:
        // Either radius may be the larger one, so size decides: radii 3 and 8 give 8 here and 3
        // for the minor criterion.
        return Values(std::fmax(g.radius1, g.radius2), c.Value[0], AP_VALUE_LENGTH);
      case AP_CRIT_MINOR_RADIUS:
        return Values(std::fmin(g.radius1, g.radius2), c.Value[0], AP_VALUE_LENGTH);
      default:
        return false;
    }
  }
  if (!p.text) return false;
  const OB_TextAttributes& t = *p.text;
  switch (c.Criterion) {
    case AP_CRIT_TEXT_FONT:
      // Fonts are compared by table entry, not by name, and a criterion without a font matches
      // nothing.
      return c.Font && static_cast<void*>(OB_TextFontEntry(&t)) == c.Font;
    case AP_CRIT_TEXT_HEIGHT:
      return Values(t.height, c.Value[0], AP_VALUE_LENGTH);
    case AP_CRIT_TEXT_ASPECT:
      return Values(t.expansion, c.Value[0], AP_VALUE_RATIO);
    case AP_CRIT_TEXT_OPAQUE:
      return t.transparency == c.Code;
    case AP_CRIT_TEXT_ROTATION:
      return Values(VectorAngle(t.baseVector), c.Value[0], AP_VALUE_ANGLE);
    case AP_CRIT_TEXT_SLANT: {
      float degrees = 0;
      // This angle, between the up and base vectors, is in degrees, unlike the rotation above,
      // which VectorAngle gives in radians.
      DID_VectorAngleDegrees(t.upVector[0], t.upVector[1], t.baseVector[0], t.baseVector[1],
                             &degrees);
      return Values(degrees, c.Value[0], AP_VALUE_ANGLE);
    }
    case AP_CRIT_TEXT_XSPACING:
      return Values(t.hAdvance, c.Value[0], AP_VALUE_RATIO);
    case AP_CRIT_TEXT_YSPACING:
      return Values(t.vAdvance, c.Value[0], AP_VALUE_RATIO);
    case AP_CRIT_TEXT_PATH:
      return t.path == c.Code;
    case AP_CRIT_TEXT_JUSTIFICATION:
      return t.anchor == c.Code;
    case AP_CRIT_TEXT_STRING: {
      if (!p.content || !p.content->text) return false;
      int matched = 0;
      const std::string text = Narrow(p.content->text);
      UT_WildcardMatch(c.Word, text.c_str(), AP_GetRegexMode() == 1, &matched);
      return matched != 0;
    }
    case AP_CRIT_TEXT_LOCATION:
      // Callouts have content as well, but only text objects are compared by location.
      return o->kind == OB_KIND_TEXT && p.content &&
             Values(p.content->location.x, c.Value[0], AP_VALUE_LENGTH) &&
             Values(p.content->location.y, c.Value[1], AP_VALUE_LENGTH);
    case AP_CRIT_TEXT_BACKGROUND_COLOR:
      return SameColor(t.auxColor, c.Color);
    default:
      return false;
  }
}

// Whether an object meets a criterion: its group first (a restriction to
// the group skips every object outside it), then the attributes. -1 skip
// the object, else the match.
int Decide(OB_Object* o, const AP_ObjectAttributes* c, int restriction) {
  // With restriction 1 the group is a filter: outsiders are skipped and members still face the
  // tests below. Otherwise membership alone is a match and outsiders go on to those tests. With
  // group G and a red edge, restriction 1 asks for the red members of G, and 0 for members of G or
  // anything red.
  if (c->GroupName && *c->GroupName) {
    OB_Group* g = OB_GetObjectGroupRef(o);
    const bool inside = g && g->properties.name && std::strcmp(g->properties.name, c->GroupName) == 0;
    if (restriction == 1) {
      if (!inside) return -1;
    } else if (inside) {
      return 1;
    }
  }
  // A sheet name without further criteria takes each object that was not skipped above.
  if (c->SheetName[0] && !c->HasCriteria) return 1;
  int match = 0;
  AP_MatchCriterion(o, c, &match);
  return match;
}

}  // namespace

void AP_InitAttributeRecord(AP_ObjectAttributes* record) {
  // A zeroed record has Criterion AP_CRIT_NONE, empty names and null pointers, so it matches
  // nothing until a field is set.
  if (record) std::memset(record, 0, sizeof *record);
}

void AP_FreeAttributeRecord(AP_ObjectAttributes* record) {
  // Nothing is owned: colours and fonts belong to their tables.
  if (!record) return;
  record->Color = nullptr;
  record->Font = nullptr;
}

int AP_SetCriterionText(char* field, size_t size, const char* text) {
  if (!field || size == 0) return 0;
  field[0] = '\0';
  if (!text) return 0;
  const size_t n = std::strlen(text);
  // The terminator needs a byte as well: a field of 4 takes "abc" and refuses "abcd" instead of
  // cutting it short.
  if (n >= size) return 0;
  std::memcpy(field, text, n + 1);
  return 1;
}

void AP_SetObjectSelected(OB_Window* window, OB_Object* object, int select, OB_Group*** groups,
                          int** flags, int* groupCount) {
  if (!object) return;
  Repaint repaint(window);
  const bool changed = Apply(object, select, repaint);
  // A select that changed nothing records no group, while an unselect records it in either case.
  // If one of the three pointers is missing, only the object itself is changed.
  if (!groups || !flags || !groupCount || (select && !changed)) return;
  OB_Group* g = OB_GetObjectGroupRef(object);
  if (!g) return;
  for (int i = 0; i < *groupCount; ++i)
    if ((*groups)[i] == g) return;
  // Each array is written back as soon as its realloc succeeds, because the old block is gone by
  // then. The count goes up last, so a failure in between leaves both arrays valid for the old
  // count. The caller owns them and must start from null or malloc memory.
  auto* ng = static_cast<OB_Group**>(std::realloc(*groups, sizeof(OB_Group*) * (*groupCount + 1)));
  if (!ng) return;
  *groups = ng;
  auto* nf = static_cast<int*>(std::realloc(*flags, sizeof(int) * (*groupCount + 1)));
  if (!nf) return;
  *flags = nf;
  (*groups)[*groupCount] = g;
  (*flags)[*groupCount] = select;
  ++*groupCount;
}

int AP_ClearSelection(OB_Window* window) {
  void* container = TargetContainer(window);
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!AP_GetWindowData(window) || !container || !sheet) return 0;
  Objects selected;
  selected.count = AP_ListContainerObjects(container, 2, &selected.list);
  GroupRecord record;
  {
    // The inner scope ends this Repaint before the group pass, so these objects are redrawn before
    // AP_PropagateGroupSelection opens a Repaint of its own.
    Repaint repaint(window);
    for (int i = 0; i < selected.count; ++i) {
      Apply(selected.list[i], 0, repaint);
      // Recorded with flag 0 whether or not Apply changed the object, so that the group pass
      // unselects the remaining members too.
      record.Add(selected.list[i], 0);
    }
  }
  int n = 0;
  if (!record.groups.empty())
    AP_PropagateGroupSelection(window, sheet, record.groups.data(), record.flags.data(),
                               static_cast<int>(record.groups.size()), &n);
  return 1;
}

// Brings the members of the given groups to their group's flag. The walk covers the whole sheet,
// so members that the caller never listed are reached. `count` is added to, not reset, and grows
// only for newly selected members, so the caller has to set it to 0 first.
void AP_PropagateGroupSelection(OB_Window* window, OB_Sheet* sheet, OB_Group** groups,
                                const int* flags, int groupCount, int* count) {
  if (!sheet || !groups || !flags || groupCount <= 0) return;
  if (AP_GetGroupSelectionPolicy() == 0) return;
  OB_Group* target = nullptr;
  // A target group switches the spreading off, and a change stays with the individual objects.
  if (OB_GetTargetGroup(sheet, &target) == 0 && target) return;
  Repaint repaint(window);
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    OB_Group* g = OB_GetObjectGroupRef(o);
    if (!g) continue;
    for (int i = 0; i < groupCount; ++i) {
      if (groups[i] != g) continue;
      if (Apply(o, flags[i], repaint) && flags[i] && count) ++*count;
      break;
    }
  }
  // Hidden groups lose their selection marks with their members.
  for (int i = 0; i < groupCount; ++i) {
    // The Repaint above covers the objects' own boxes. This extra redraw is for groups that are
    // being unselected and have visibility 0, over the whole extent of the group.
    if (flags[i] || groups[i]->properties.visibility != 0 || !window) continue;
    UT_Point a{}, b{};
    if (OB_GetObjectExtentInWindow(groups[i], &a, &b) == 0) AP_RedrawWindow(window, 1, &a, &b, 0);
  }
}

int AP_SelectAll(OB_Window* window, int* count) {
  if (count) *count = 0;
  void* container = TargetContainer(window);
  if (!AP_GetWindowData(window) || !container) return 0;
  Objects all;
  all.count = AP_ListContainerObjects(container, 3, &all.list);
  Repaint repaint(window);
  int taken = 0;
  for (int i = 0; i < all.count; ++i) {
    const int s = State(all.list[i]);
    if (s < 0 || s > 2) {
      UT_Diagnostic("[AP_SelectAll] Error\n");
      continue;
    }
    Apply(all.list[i], 1, repaint);
    // Objects that were selected before count as well, so the result is the number now selected,
    // not the number changed.
    ++taken;
  }
  if (count) *count = taken;
  return 1;
}

int AP_SelectLast(OB_Window* window, int* count) {
  if (count) *count = 0;
  if (!window || !AP_GetWindowData(window)) return 0;
  Objects last;
  if (OB_SelectLastChanged(window, &last.list, &last.count) != 0) return 0;
  return SelectObjects(window, last.list, last.count, count, "[AP_SelectLast] Error\n");
}

int AP_SelectList(OB_Window* window, OB_Object** list, int count) {
  // Ownership is taken before the arguments are tested, so the list is freed even when the call is
  // refused. It must come from malloc, and the caller must not use it afterwards.
  Objects owned;
  owned.list = list;
  owned.count = count;
  if (!window || !list) return 0;
  return SelectObjects(window, list, count, nullptr, "[AP_SelectList] Error\n");
}

int AP_Select(OB_Window* window, AP_ObjectAttributes* criterion, int andMode, int* count,
              int groupRestriction) {
  if (count) *count = 0;
  if (!window || !criterion || !AP_GetWindowData(window)) return 0;
  void* container = nullptr;
  // A named sheet replaces the target container, and an unknown name ends the call before any
  // state is changed.
  if (criterion->SheetName[0]) {
    OB_Sheet* named = nullptr;
    if (OB_FindSheet(window, criterion->SheetName, &named) != 0 || !named) return 0;
    container = named;
  } else {
    container = TargetContainer(window);
  }
  if (!container) return 0;
  Objects all;
  all.count = AP_ListContainerObjects(container, 3, &all.list);
  const bool andGiven = andMode == 0;
  Repaint repaint(window);
  int n = 0;
  for (int i = 0; i < all.count; ++i) {
    OB_Object* o = all.list[i];
    const int match = Decide(o, criterion, groupRestriction);
    // A skipped object keeps its state and is not counted, even in the "and" form.
    if (match < 0) continue;
    // Take objects in state 0 (matching), 1 (matching) and 1 (not matching). The "and" form keeps
    // only the second and reports 1; without "and" all three end up selected and n is 3.
    switch (State(o)) {
      case 0:
        if (match && !andGiven) {
          Apply(o, 1, repaint);
          ++n;
        }
        break;
      case 1:
        if (match || !andGiven)
          ++n;
        else
          Apply(o, 0, repaint);
        break;
      case 2:
        // For a partly selected object the match alone decides, with or without "and".
        if (match) {
          Apply(o, 1, repaint);
          ++n;
        } else {
          Apply(o, 0, repaint);
        }
        break;
      default:
        UT_Diagnostic("[AP_Select] Error\n");
        break;
    }
  }
  if (count) *count = n;
  return 1;
}

int AP_Unselect(OB_Window* window, AP_ObjectAttributes* criterion, int* count,
                int groupRestriction) {
  if (count) *count = 0;
  void* container = TargetContainer(window);
  if (!window || !criterion || !container || !AP_GetWindowData(window)) return 0;
  Objects all;
  all.count = AP_ListContainerObjects(container, 3, &all.list);
  Repaint repaint(window);
  int n = 0;
  for (int i = 0; i < all.count; ++i) {
    OB_Object* o = all.list[i];
    const int match = Decide(o, criterion, groupRestriction);
    if (match < 0) continue;
    const int s = State(o);
    if (s < 0 || s > 2) {
      UT_Diagnostic("[AP_Unselect] Error\n");
      continue;
    }
    // n counts the objects really changed, partly selected ones included.
    if (s != 0 && match) {
      Apply(o, 0, repaint);
      ++n;
    }
  }
  if (count) *count = n;
  return 1;
}

int AP_MatchCriterion(OB_Object* object, const AP_ObjectAttributes* criterion, int* match) {
  if (match) *match = 0;
  if (!object || !criterion || !match) return 0;
  // Attribute and object name are alternatives: meeting either one sets the match. The return
  // value only says that the arguments were usable; the answer is in *match.
  if (criterion->Criterion != AP_CRIT_NONE && MatchAttribute(object, *criterion)) *match = 1;
  if (criterion->ObjectName[0]) {
    char* name = nullptr;
    if (OB_GetObjectName(object, &name) == 0 && name && std::strcmp(name, criterion->ObjectName) == 0)
      *match = 1;
    // The name is this function's to free whether it was equal or not; a null left by a failed
    // lookup does no harm to std::free.
    std::free(name);
  }
  return 1;
}

int AP_HasSelectionContainer(OB_Window* window) {
  return TargetContainer(window) ? 1 : 0;
}

int ChangePreference(const char* word) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || mode < 2 || mode > 8) {
    UT_Diagnostic("[ChangePreference] ***Can't get current target window***\n");
    return 0;
  }
  // The position in this table is the number stored, so "scale" stores 2. Reordering the words
  // would change the number behind each.
  static const char* const kSubmodes[] = {"drag", "rotate", "scale", "none"};
  // A null word skips the loop and ends in the same message as an unknown one.
  for (int i = 0; word && i < 4; ++i) {
    if (std::strcmp(word, kSubmodes[i]) != 0) continue;
    data->SelectionSubmode = i;
    return 1;
  }
  AP_ShowMessage(window, "Invalid selection submode", "Change Submode  Error", 2);
  return 0;
}
