// Application structures that the export's element writers wrap objects in,
// the profile filters and the picture begin's colour-name and viewport
// tables.
#include "loader/cgmx_structs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cgmgen/cgmw_elements.h"
#include "loader/cgmx_aps_attribute.h"
#include "loader/cgmx_state.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

using cgmx::ApsAttribute;
using cgmx::ApsBody;
using cgmx::BeginAps;
using cgmx::EndAps;
using cgmx::WriteAttributes;

namespace {

// Wraps objects in version-4 application structures and writes the colour-name and viewport
// tables, all from the shared export state. A begin function collects its attributes and hands
// them to WriteStructure, which asks the profile filter first and reports through begun whether a
// structure was opened. The caller then writes the object's elements and passes begun to
// CGMX_EndObjectStructure, so a filtered structure needs no special handling. The state has to be
// reset for the export before any of this runs.
CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

bool Version4() {
  return S()->options.version == 4;
}

// Identifier with the running number of the kind.
std::string Numbered(const char* name, int counter) {
  char id[300];
  // The counter moves on with each call, giving Polygon.1 and then Polygon.2. Callers build the
  // identifier before the filter is asked, so a structure the profile drops still uses up its
  // number.
  std::snprintf(id, sizeof id, "%s.%d", name, S()->counters[counter]++);
  return id;
}

int WriteStructure(const std::string& id, const char* type,
                   const std::vector<ApsAttribute>& attributes, int* begun) {
  *begun = 0;
  // A filtered type is a success with begun left at 0, so the object's elements are written
  // without a wrapper.
  if (!OB_IsExportedApsType(S(), type)) return 0;
  // The order is fixed: open the structure, write its attributes, then open the body that receives
  // the object's elements. The first failure stops the chain.
  if (BeginAps(id.c_str(), type) || WriteAttributes(attributes) || ApsBody()) return 1;
  *begun = 1;
  return 0;
}

}  // namespace

int OB_IsExportedApsType(const CGMX_ExportState* state, const char* type) {
  if (!state || state->options.version != 4) return 0;
  int kind = state->options.profileKind;
  // Only these two profiles restrict the types; the others take every type in version 4, even a
  // null one.
  if (kind != CGMX_PROFILE_GREXCHANGE && kind != CGMX_PROFILE_WEBCGM) return 1;
  if (!type) return 0;
  // Case does not matter. Callout, Polygon, HV_TextBlock and the two tables are not in this list,
  // so the restricted profiles get none of them.
  for (const char* t : {"grobject", "para", "subpara", "layer"})
    if (strcasecmp(type, t) == 0) return 1;
  return 0;
}

// The structure type plays no part in the answer: an attribute name is accepted or refused alike
// in each structure.
int OB_IsExportedApsAttribute(const CGMX_ExportState* state, const char*, const char* name) {
  if (!state || state->options.version != 4) return 0;
  int kind = state->options.profileKind;
  if (kind != CGMX_PROFILE_GREXCHANGE && kind != CGMX_PROFILE_WEBCGM) return 1;
  if (!name) return 0;
  // The link attribute is the one name that depends on the profile; the rest of the list is
  // shared.
  const char* link = kind == CGMX_PROFILE_WEBCGM ? "linkuri" : "refloc";
  for (const char* n : {"region", "viewcontext", link, "screentip", "name", "content", "layername",
                        "layerdescription"})
    if (strcasecmp(name, n) == 0) return 1;
  return 0;
}

int CGMX_WriteColorNameTable(void) {
  CGMX_ExportState* s = S();
  // Direct colour pictures have no indices to name, so there is nothing to write.
  if (!Version4() || s->colourMode == 1 || !s->colourIndex) return 0;
  std::vector<std::string> names;
  // The table ends at its first negative index, and at most 512 names are taken. An entry without
  // a name gives an empty string, which keeps later names at their positions.
  for (const CGMX_ColourIndexEntry* e = s->colourIndex; e->index >= 0 && names.size() < 512; ++e)
    names.emplace_back(e->entry && e->entry->name ? e->entry->name : "");
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("HV_ColorNames");
  attributes.back().Strings(names);
  int begun = 0;
  if (WriteStructure("HV_ColorNameTable", "HV_ColorNameTable", attributes, &begun)) return 1;
  return CGMX_EndObjectStructure(begun);
}

int CGMX_WriteViewportTable(void) {
  CGMX_ExportState* s = S();
  OB_Window* window = s->sheet ? s->sheet->window : nullptr;
  // An empty zoom box name means there is no viewport to write; the name itself becomes the
  // attribute's name.
  if (!Version4() || !window || !window->zoomBoxName[0]) return 0;
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back(window->zoomBoxName);
  attributes.back().Vdcs(
      {window->zoomBox[0], window->zoomBox[1], window->zoomBox[2], window->zoomBox[3]});
  int begun = 0;
  if (WriteStructure("HV_ViewportTable", "HV_ViewportTable", attributes, &begun)) return 1;
  return CGMX_EndObjectStructure(begun);
}

int CGMX_BeginCalloutStructure(const HV_CalloutObject* callout, int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  // A callout with a name of its own is identified by it and leaves the counter alone; a null or
  // empty name gets the next number.
  std::string id = callout->name && *callout->name ? std::string(callout->name)
                                                   : Numbered("Callout", CGMX_COUNTER_CALLOUT);
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("ArrowType");
  attributes.back().Ints(6, {callout->callout.arrowType});
  attributes.emplace_back("BubbleType");
  attributes.back().Ints(6, {callout->callout.bubbleType});
  attributes.emplace_back("ArrowSize");
  attributes.back().Vdcs({callout->callout.arrowSize});
  return WriteStructure(id, "Callout", attributes, begun);
}

int CGMX_BeginTextBlockStructure(const HV_TextObject* text, int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("Surrounder");
  attributes.back().Vdcs({text->extent[0], text->extent[1], text->extent[2], text->extent[3]});
  attributes.emplace_back("Location");
  attributes.back().Vdcs({text->content.location.x, text->content.location.y});
  attributes.emplace_back("InterlineSpacing");
  attributes.back().Reals({1.0});
  attributes.emplace_back("Justification");
  attributes.back().Ints(6, {text->attributes.anchor});
  return WriteStructure(Numbered("HV_TextBlock", CGMX_COUNTER_TEXTBLOCK), "HV_TextBlock",
                        attributes, begun);
}

int CGMX_BeginPolygonStructure(const HV_PolygonObject* polygon, int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  const OB_PolygonGeometry& g = polygon->geometry;
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("CenterPoint");
  attributes.back().Vdcs({g.centre.x, g.centre.y});
  attributes.emplace_back("Rotation");
  attributes.back().Reals({g.rotation});
  attributes.emplace_back("Radius");
  attributes.back().Vdcs({g.radius});
  attributes.emplace_back("FilletRadius");
  attributes.back().Vdcs({g.filletRadius});
  attributes.emplace_back("NumSides");
  attributes.back().Ints(6, {g.sides});
  return WriteStructure(Numbered("Polygon", CGMX_COUNTER_POLYGON), "Polygon", attributes, begun);
}

int CGMX_BeginDecorationStructure(int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  std::vector<ApsAttribute> none;
  return WriteStructure(Numbered("Decoration", CGMX_COUNTER_DECORATION), "Decoration", none, begun);
}

int CGMX_BeginSymbolStringStructure(const HV_SymbolInstanceObject* instance, int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("PropertyName");
  attributes.back().Strings({instance->display.propertyName ? instance->display.propertyName : ""});
  // Written in every version-4 export, whatever the profile.
  std::string id = Numbered("HV_ValueIndirect", CGMX_COUNTER_VALUE_INDIRECT);
  // The three steps are called directly because WriteStructure would drop this type under the
  // restricted profiles.
  if (BeginAps(id.c_str(), "HV_SymbolStringIndirect") || WriteAttributes(attributes) || ApsBody())
    return 1;
  *begun = 1;
  return 0;
}

int CGMX_EndObjectStructure(int begun) {
  // May be called after every successful begin, since a begun of 0 closes nothing.
  return begun ? EndAps() : 0;
}
