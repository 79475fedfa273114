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
#include "loader/cgmx_state.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

bool Version4() {
  return S()->options.version == 4;
}

CGM_Span Span(const char* text) {
  return CGM_Span{static_cast<int32_t>(std::strlen(text)), const_cast<char*>(text)};
}

// Members are built in these holders, which keep the values alive while
// the attribute is written.
struct Attribute {
  std::string name;
  std::vector<CGM_SdrMember> members;
  std::vector<std::vector<int32_t>> ints;
  std::vector<std::vector<double>> reals;
  std::vector<std::vector<CGM_VdcValue>> vdcs;
  std::vector<std::vector<CGM_Span>> spans;
  std::unique_ptr<std::vector<std::string>> owned;

  // The members point into the value vectors' own blocks, which stay put
  // when the vectors themselves move.
  explicit Attribute(const char* n) : name(n) {}
  void Ints(int type, std::vector<int32_t> v) {
    ints.push_back(std::move(v));
    members.push_back(
        {type, static_cast<int32_t>(ints.back().size()), CGM_SDR_INT, ints.back().data()});
  }
  void Reals(std::vector<double> v) {
    reals.push_back(std::move(v));
    members.push_back(
        {12, static_cast<int32_t>(reals.back().size()), CGM_SDR_REAL, reals.back().data()});
  }
  void Vdcs(const std::vector<double>& world) {
    std::vector<CGM_VdcValue> v;
    for (double w : world) {
      CGM_VdcValue value{};
      value.i = CGMX_Vdc(w);
      v.push_back(value);
    }
    vdcs.push_back(std::move(v));
    members.push_back(
        {16, static_cast<int32_t>(vdcs.back().size()), CGM_SDR_VDC, vdcs.back().data()});
  }
  void Strings(const std::vector<std::string>& texts) {
    std::vector<CGM_Span> v;
    owned = std::make_unique<std::vector<std::string>>(texts);
    for (std::string& t : *owned) v.push_back({static_cast<int32_t>(t.size()), t.data()});
    spans.push_back(std::move(v));
    members.push_back(
        {14, static_cast<int32_t>(spans.back().size()), CGM_SDR_STRING, spans.back().data()});
  }
  int Write() {
    RTI_ApsAttribute a{Span(name.c_str()), static_cast<int>(members.size()), members.data()};
    return CGMW_WriteApsAttribute(&a);
  }
};

int Begin(const char* identifier, const char* type) {
  RTI_BeginAps aps{Span(identifier), Span(type), 0};
  return CGMW_WriteBeginAps(&aps);
}

int Body() {
  return CGMW_WriteNoParam(CGM_E_BEGAPSBODY);
}

// Identifier with the running number of the kind.
std::string Numbered(const char* name, int counter) {
  char id[300];
  std::snprintf(id, sizeof id, "%s.%d", name, S()->counters[counter]++);
  return id;
}

int WriteStructure(const std::string& id, const char* type, std::vector<Attribute>& attributes,
                   int* begun) {
  *begun = 0;
  if (!OB_IsExportedApsType(S(), type)) return 0;
  if (Begin(id.c_str(), type)) return 1;
  for (Attribute& a : attributes)
    if (a.Write()) return 1;
  if (Body()) return 1;
  *begun = 1;
  return 0;
}

}  // namespace

int OB_IsExportedApsType(const CGMX_ExportState* state, const char* type) {
  if (!state || state->options.version != 4) return 0;
  int kind = state->options.profileKind;
  if (kind != CGMX_PROFILE_GREXCHANGE && kind != CGMX_PROFILE_WEBCGM) return 1;
  if (!type) return 0;
  for (const char* t : {"grobject", "para", "subpara", "layer"})
    if (strcasecmp(type, t) == 0) return 1;
  return 0;
}

int OB_IsExportedApsAttribute(const CGMX_ExportState* state, const char*, const char* name) {
  if (!state || state->options.version != 4) return 0;
  int kind = state->options.profileKind;
  if (kind != CGMX_PROFILE_GREXCHANGE && kind != CGMX_PROFILE_WEBCGM) return 1;
  if (!name) return 0;
  const char* link = kind == CGMX_PROFILE_WEBCGM ? "linkuri" : "refloc";
  for (const char* n : {"region", "viewcontext", link, "screentip", "name", "content", "layername",
                        "layerdescription"})
    if (strcasecmp(name, n) == 0) return 1;
  return 0;
}

int CGMX_SwitchObjectGroup(OB_Object*) {
  return 0;
}

int CGMX_EndGroupStructure(void) {
  S()->openGroup = nullptr;
  S()->openGroupFiltered = 0;
  return 0;
}

int CGMX_WriteColorNameTable(void) {
  CGMX_ExportState* s = S();
  if (!Version4() || s->colourMode == 1 || !s->colourIndex) return 0;
  std::vector<std::string> names;
  for (const CGMX_ColourIndexEntry* e = s->colourIndex; e->index >= 0 && names.size() < 512; ++e)
    names.emplace_back(e->entry && e->entry->name ? e->entry->name : "");
  std::vector<Attribute> attributes;
  attributes.emplace_back("HV_ColorNames");
  attributes.back().Strings(names);
  int begun = 0;
  if (WriteStructure("HV_ColorNameTable", "HV_ColorNameTable", attributes, &begun)) return 1;
  return CGMX_EndObjectStructure(begun);
}

int CGMX_WriteViewportTable(void) {
  CGMX_ExportState* s = S();
  OB_Window* window = s->sheet ? s->sheet->window : nullptr;
  if (!Version4() || !window || !window->zoomBoxName[0]) return 0;
  std::vector<Attribute> attributes;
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
  std::string id = callout->name && *callout->name ? std::string(callout->name)
                                                   : Numbered("Callout", CGMX_COUNTER_CALLOUT);
  std::vector<Attribute> attributes;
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
  std::vector<Attribute> attributes;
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
  std::vector<Attribute> attributes;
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
  std::vector<Attribute> none;
  return WriteStructure(Numbered("Decoration", CGMX_COUNTER_DECORATION), "Decoration", none, begun);
}

int CGMX_BeginSymbolStringStructure(const HV_SymbolInstanceObject* instance, int* begun) {
  *begun = 0;
  if (!Version4()) return 0;
  std::vector<Attribute> attributes;
  attributes.emplace_back("PropertyName");
  attributes.back().Strings({instance->display.propertyName ? instance->display.propertyName : ""});
  // Written in every version-4 export, whatever the profile.
  std::string id = Numbered("HV_ValueIndirect", CGMX_COUNTER_VALUE_INDIRECT);
  if (Begin(id.c_str(), "HV_SymbolStringIndirect")) return 1;
  for (Attribute& a : attributes)
    if (a.Write()) return 1;
  if (Body()) return 1;
  *begun = 1;
  return 0;
}

int CGMX_EndObjectStructure(int begun) {
  return begun ? CGMW_WriteNoParam(CGM_E_ENDAPS) : 0;
}
