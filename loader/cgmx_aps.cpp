// Group structures of the export: the structure each object is written in,
// the group's attributes (its own fields, its properties and its region
// objects) and the groups that no written object carried.
#include "loader/cgmx_aps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "loader/cgmx_aps_attribute.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_state.h"
#include "loader/cgmx_structs.h"
#include "loader/cvt_points.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_template.h"

using cgmx::ApsAttribute;

namespace {

// The groups written in this export: asked once for every object written
// and every group of the sheet, so a set rather than a list.
std::unordered_set<const OB_Group*> gWritten;

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

bool Version4() {
  return S()->options.version == 4;
}

const char* Text(const char* text) {
  return text ? text : "";
}

const char* GroupType(const OB_Group* group) {
  return Text(group->properties.description);
}

bool IsBoundSymbol(const OB_Object* object) {
  return object->kind == OB_KIND_SYMBOL_INSTANCE && object->record.instance.display.display2 == 1;
}

// "Color" and "FlashColor": the colour's index in the exported colour table
// of an indexed picture, its name in a direct one. A name the sheet's table
// does not hold gives no attribute; an entry without an index fails.
int ColourAttribute(OB_Sheet* sheet, const char* attribute, const char* name,
                    std::vector<ApsAttribute>* out) {
  CGMX_ExportState* s = S();
  if (s->colourMode == 1) {
    out->emplace_back(attribute).String(name);
    return 0;
  }
  OB_ColorEntry* entry = nullptr;
  if (!sheet || OB_ColorTableFind(sheet->colorTable, name, &entry) != 1 || !entry) return 0;
  int index = CGMX_ColourIndex(entry);
  if (index < 0) return 1;
  out->emplace_back(attribute).Ints(cgmx::kTypeI, {index});
  return 0;
}

// The number of members a property attribute carries, taken from the front
// of (value, kind, constraint kind, constraint values). The kind member
// goes with every value whose type alone does not name its kind (actions,
// events, pairs, plain integers) and whenever a constraint follows, since
// members are read by position; under the own profile it always goes.
int PropertyMemberCount(const TA_Definition* d, int constraintKind, bool constraintValues,
                        bool webLink) {
  if (webLink) return 1;
  int count = 1;
  bool typedByValue = d->kind == TA_KIND_TEXT || d->kind == TA_KIND_NUMBER;
  bool constrained = constraintKind != 0 || constraintValues;
  if (!typedByValue || constrained || S()->options.profileKind == CGMX_PROFILE_OWN) count = 2;
  if (constrained) count = 3;
  if (constraintValues) count = 4;
  return count;
}

std::vector<std::string> TextList(char* const* list, int limit = -1) {
  std::vector<std::string> texts;
  for (int i = 0; list && list[i] && (limit < 0 || i < limit); ++i) texts.emplace_back(list[i]);
  return texts;
}

// The centre and the ends of two conjugate semi-diameters of an arc's
// ellipse, as the reader's ellipse region expects them. A circle is its
// centre and radius whatever rotation it carries: it goes out unrotated, so
// that saving it again writes the same values.
std::vector<double> EllipsePoints(const OB_ArcGeometry& g) {
  double rotation = g.radius1 == g.radius2 ? 0.0 : g.rotation;
  double c = std::cos(rotation), s = std::sin(rotation);
  double x = g.centre.x, y = g.centre.y;
  return {x, y, x + g.radius1 * c, y + g.radius1 * s, x - g.radius2 * s, y + g.radius2 * c};
}

bool IsAxisRectangle(const OB_PolylineGeometry& g) {
  if (g.npoints != 5 || !g.points) return false;
  const OB_Point* p = g.points;
  auto same = [](float a, float b) { return std::fabs(a - b) <= 0.0001f; };
  return same(p[0].x, p[3].x) && same(p[0].y, p[1].y) && same(p[1].x, p[2].x) &&
         same(p[2].y, p[3].y);
}

// Begins the group's structure and its body; it becomes the open one.
int OpenGroup(OB_Sheet* sheet, OB_Group* group) {
  if (CGMX_WriteGroupStructure(sheet, group)) return 1;
  if (CGMX_StructureBoundary(group, 0)) return 1;
  S()->openGroup = group;
  return 0;
}

bool CarriesExportedContent(const OB_Group* group) {
  if (!OB_IsExportedApsType(S(), GroupType(group))) return false;
  if (group->objects.count > 0) return true;
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next) {
    const auto* p = OB_ListRecord<OB_GroupProperty>(const_cast<OB_ListLink*>(l));
    if (OB_IsExportedApsAttribute(S(), GroupType(group), p->definition.name)) return true;
  }
  return false;
}

int WriteAsEmptyStructure(OB_Sheet* sheet, OB_Group* group) {
  return OpenGroup(sheet, group) || CGMX_StructureBoundary(nullptr, 1);
}

}  // namespace

int CGMX_StructureBoundary(OB_Group* group, int end) {
  CGMX_ExportState* s = S();
  if (!Version4()) return 0;
  if (end) {
    if (!s->openGroup) return 0;
    bool filtered = s->openGroupFiltered != 0;
    s->openGroup = nullptr;
    s->openGroupFiltered = 0;
    return filtered ? 0 : cgmx::EndAps();
  }
  if (!group || s->openGroupFiltered) return 0;
  return cgmx::ApsBody();
}

int CGMX_EndGroupStructure(void) {
  return CGMX_StructureBoundary(nullptr, 1);
}

int CGMX_SwitchObjectGroup(OB_Object* object) {
  CGMX_ExportState* s = S();
  if (!Version4() || !object) return 0;
  OB_Group* group = OB_ObjectGroup(object);
  bool bound = IsBoundSymbol(object);
  if (group == s->openGroup && !bound) return 0;
  if (CGMX_StructureBoundary(nullptr, 1)) return 1;
  if (!group) return 0;
  // The reader takes a symbol's property binding only from a structure at
  // the top level: a bound symbol stands outside its group's structure,
  // whose header is written first when the group has none yet.
  if (bound) return CGMX_IsGroupWritten(group) ? 0 : WriteAsEmptyStructure(s->sheet, group);
  return OpenGroup(s->sheet, group);
}

int CGMX_WriteGroupStructure(OB_Sheet* sheet, OB_Group* group) {
  CGMX_ExportState* s = S();
  if (!Version4() || !group) return 0;
  const OB_GroupProperties& p = group->properties;
  const char* type = GroupType(group);
  if (!OB_IsExportedApsType(s, type)) {
    s->openGroupFiltered = 1;
    return 0;
  }
  s->openGroupFiltered = 0;
  bool comment = p.comment != nullptr;
  const char* writtenType = comment ? "Redline" : type;
  if (CGMX_IsGroupWritten(group)) return cgmx::BeginAps(Text(p.name), writtenType);

  std::vector<ApsAttribute> attributes;
  if (comment) {
    attributes.emplace_back("Comment").String(p.comment);
  } else {
    if (p.sensitivity == 0) attributes.emplace_back("Sensitivity").Ints(cgmx::kTypeI, {0});
    if (p.visibility != 1) attributes.emplace_back("Visibility").Ints(cgmx::kTypeI, {p.visibility});
    if (p.color && ColourAttribute(sheet, "Color", p.color, &attributes)) return 1;
    if (p.visibility == 3 && p.flashColor &&
        ColourAttribute(sheet, "FlashColor", p.flashColor, &attributes))
      return 1;
  }
  if (cgmx::BeginAps(Text(p.name), writtenType) || cgmx::WriteAttributes(attributes)) return 1;
  if (!comment) {
    for (OB_ListLink* l = group->propertyList.head; l; l = l->next) {
      const TA_Definition& d = OB_ListRecord<OB_GroupProperty>(l)->definition;
      if (OB_IsExportedApsAttribute(s, type, d.name) && CGMX_WritePropertyAttribute(&d, type))
        return 1;
    }
    for (OB_ListLink* l = group->objects.head; l; l = l->next)
      if (CGMX_WriteRegionAttribute(OB_ObjectOfLink(l))) return 1;
  }
  try {
    gWritten.insert(group);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int CGMX_WritePropertyAttribute(const TA_Definition* d, const char* groupType) {
  if (!Version4() || !d) return 0;
  ApsAttribute a(d->name);
  int constraintKind = 0;
  bool hasConstraintValues = false;
  switch (d->kind) {
    case TA_KIND_TEXT:
      a.Strings(d->hasValue && d->text.value ? std::vector<std::string>{d->text.value}
                                             : std::vector<std::string>{});
      constraintKind = d->text.constraintKind;
      hasConstraintValues = d->text.constraintTexts && d->text.constraintTexts[0];
      break;
    case TA_KIND_NUMBER: {
      std::vector<double> values;
      if (d->hasValue && d->number.values)
        values.assign(d->number.values, d->number.values + std::max(0, d->number.count));
      if (std::strcmp(d->name, "viewcontext") == 0) {
        // A view box: world coordinates as VDC, nothing further.
        a.Vdcs(values);
        return a.Write();
      }
      a.Reals(values);
      constraintKind = d->number.constraintKind;
      hasConstraintValues = d->number.constraintValues && d->number.constraintCount > 0;
      break;
    }
    case TA_KIND_PAIR:
      a.Reals(d->hasValue ? std::vector<double>{d->pair.x, d->pair.y} : std::vector<double>{});
      constraintKind = d->pair.constraintKind;
      hasConstraintValues = d->pair.constraintPairs && d->pair.constraintCount > 0;
      break;
    case TA_KIND_ACTION:
    case TA_KIND_EVENT:
      a.Strings(d->hasValue ? TextList(d->list.value) : std::vector<std::string>{});
      constraintKind = d->list.constraintKind;
      break;
    case TA_KIND_UNUSED:
      // Plain integers have no value the model keeps.
      a.Ints(cgmx::kTypeIF32, {});
      break;
    default:
      return 0;
  }
  a.Ints(cgmx::kTypeI, {d->kind});
  a.Ints(cgmx::kTypeI, {constraintKind});
  if (hasConstraintValues) {
    if (d->kind == TA_KIND_TEXT) {
      a.Strings(TextList(d->text.constraintTexts));
    } else if (d->kind == TA_KIND_NUMBER) {
      a.Reals(std::vector<double>(d->number.constraintValues,
                                  d->number.constraintValues + d->number.constraintCount));
    } else {
      std::vector<double> xy;
      for (int i = 0; i < d->pair.constraintCount; ++i) {
        xy.push_back(d->pair.constraintPairs[i].x);
        xy.push_back(d->pair.constraintPairs[i].y);
      }
      a.Reals(xy);
    }
  }
  // The link attribute of a WebCGM or exchange object keeps its standard
  // form, its strings alone: the reader of those profiles takes its kind
  // from its name.
  int profile = S()->options.profileKind;
  const char* link = profile == CGMX_PROFILE_WEBCGM ? "linkuri" : "refloc";
  bool webObject = (profile == CGMX_PROFILE_WEBCGM || profile == CGMX_PROFILE_GREXCHANGE) &&
                   groupType &&
                   (std::strcmp(groupType, "grobject") == 0 || std::strcmp(groupType, "para") == 0);
  bool webLink = webObject && d->kind == TA_KIND_ACTION && std::strcmp(d->name, link) == 0 &&
                 constraintKind == 0;
  a.Truncate(PropertyMemberCount(d, constraintKind, hasConstraintValues, webLink));
  return a.Write();
}

int CGMX_WriteRegionAttribute(const OB_Object* object) {
  if (!Version4() || !object) return 0;
  ApsAttribute a("region");
  switch (object->kind) {
    case OB_KIND_POLYLINE: {
      const OB_PolylineGeometry& g = object->record.polyline.geometry;
      if (!g.points || g.npoints < 1) return 0;
      if (IsAxisRectangle(g)) {
        a.Ints(cgmx::kTypeIX, {1});
        a.Vdcs({g.points[0].x, g.points[0].y, g.points[2].x, g.points[2].y});
      } else {
        std::vector<double> xy;
        for (int i = 0; i < g.npoints; ++i) {
          xy.push_back(g.points[i].x);
          xy.push_back(g.points[i].y);
        }
        a.Ints(cgmx::kTypeIX, {3});
        a.Vdcs(xy);
      }
      break;
    }
    case OB_KIND_ARC:
      // Circles carry a centre and a radius, ellipses a centre and two
      // conjugate diameters: both become the ellipse of the geometry.
      a.Ints(cgmx::kTypeIX, {2});
      a.Vdcs(EllipsePoints(object->record.arc.geometry));
      break;
    case OB_KIND_BEZIER: {
      RTI_Polybezier curve{};
      if (CVT_Bezier2CgmPolybezier(&curve, 0, 1, S()->inverseScale, &object->record.bezier))
        return 1;
      std::vector<CGM_VdcValue> values;
      for (int i = 0; i < curve.count; ++i) {
        values.push_back(curve.points[i].x);
        values.push_back(curve.points[i].y);
      }
      std::free(curve.points);
      a.Ints(cgmx::kTypeIX, {4});
      a.RawVdcs(std::move(values));
      break;
    }
    default:
      return 0;
  }
  return a.Write();
}

int CGMX_WriteUnwrittenGroups(OB_Sheet* sheet, CGMX_AskEmptyGroupsFn ask) {
  if (!Version4() || !sheet) return 0;
  std::vector<OB_Group*> rest;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
    auto* group = OB_ListRecord<OB_Group>(l);
    if (!CGMX_IsGroupWritten(group)) rest.push_back(group);
  }
  if (S()->options.profileKind == CGMX_PROFILE_WEBCGM) {
    std::vector<OB_Group*> later;
    for (OB_Group* group : rest) {
      if (!CarriesExportedContent(group)) {
        later.push_back(group);
      } else if (WriteAsEmptyStructure(sheet, group)) {
        return 1;
      }
    }
    rest.swap(later);
  }
  if (rest.empty() || !ask) return 0;
  int answer = 0;
  if (ask(sheet, &answer) != 1 || answer != 1) return 0;
  for (OB_Group* group : rest)
    if (WriteAsEmptyStructure(sheet, group)) return 1;
  return 0;
}

int CGMX_IsGroupWritten(const OB_Group* group) {
  return gWritten.count(group) ? 1 : 0;
}

void CGMX_ResetWrittenGroups(void) {
  std::unordered_set<const OB_Group*>().swap(gWritten);
}
