// Object writers of the export: names, figures and the primitives of every
// graphic object kind but the images (loader/cgmx_images.cpp).
#include "loader/cgmx_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DID/draw/did_text.h"
#include "cgmgen/cgmw_elements.h"
#include "foundation/ut_error.h"
#include "loader/cgmx_attributes.h"
#include "loader/cgmx_descriptors.h"
#include "loader/cgmx_state.h"
#include "loader/cgmx_structs.h"
#include "loader/cvt_conic.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_outline.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"

namespace {

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

bool V4() {
  return S()->options.version == 4;
}

double Inv() {
  return S()->inverseScale;
}

// Attributes are written before a primitive when no figure is open, for
// the first object of a new figure, which begins one of its own, and for an
// object that ends the open figure: only later objects of one figure share
// its attributes.
bool AttributesDue(const OB_Object* object) {
  return !S()->figureOpen || !object || object->figurePart != OB_FIGURE_MORE;
}

// A version-1 metafile carries no group properties: while a text that
// refers to one of its group's is written, the text holds the property's
// value in place of the reference, as the drawing shows it, and gets its
// own text back afterwards.
struct ResolvedReference {
  HV_TextObject* text;
  uint16_t* own = nullptr;
  explicit ResolvedReference(HV_TextObject* t) : text(t) {
    if (V4() || !text->group) return;
    uint16_t* replaced = nullptr;
    OB_PropertyReference request{text->content.text, text->group, nullptr, &replaced};
    if (OB_ReplacePropertyReference(&request) != 0 || !replaced) return;
    own = text->content.text;
    text->content.text = replaced;
  }
  ~ResolvedReference() {
    if (!own) return;
    std::free(text->content.text);
    text->content.text = own;
  }
  ResolvedReference(const ResolvedReference&) = delete;
  ResolvedReference& operator=(const ResolvedReference&) = delete;
};

// A graphic object on the stack around a kind record, for temporary
// objects written through CGMX_WriteObject.
struct TempObject {
  OB_Object object{};
  TempObject(int kind, const char* name) {
    object.kind = kind;
    object.name = const_cast<char*>(name ? name : "");
  }
};

bool PointsDegenerate(const RTI_PointList& list, bool pairs) {
  int step = pairs ? 2 : 1;
  for (int i = 0; i + 1 < list.count; i += step) {
    const CGM_Point& a = list.points[i];
    const CGM_Point& b = list.points[i + 1];
    if (a.x.i != b.x.i || a.y.i != b.y.i) return false;
  }
  return true;
}

// Whether the model's points differ somewhere (within a pair for pairs).
bool ModelPointsDistinct(const OB_PolylineGeometry& g, bool pairs) {
  const int step = pairs ? 2 : 1;
  for (int i = 0; i + 1 < g.npoints; i += step) {
    if (g.points[i].x != g.points[i + 1].x || g.points[i].y != g.points[i + 1].y) return true;
  }
  return false;
}

// A line that is one point in VDC is left out, unless the model's own points
// (`source`) differ: then the precision merged them, and the line goes out
// as it is rather than being lost from the saved file.
int WritePointList(int code, RTI_PointList* list, bool checkDegenerate, bool pairs,
                   const OB_PolylineGeometry* source = nullptr) {
  int r = 0;
  const bool skip = checkDegenerate && PointsDegenerate(*list, pairs) &&
                    !(source && ModelPointsDistinct(*source, pairs));
  if (!skip) r = CGMW_WritePoints(code, list);
  std::free(list->points);
  list->points = nullptr;
  return r;
}

// POLYGON SET of an open outline: every edge visible but the closing one.
int WriteOpenPolygonSet(const OB_PolylineGeometry& g) {
  RTI_PolygonSet set{};
  set.count = g.npoints;
  set.vertices = static_cast<RTI_PolygonSetVertex*>(
      std::calloc(static_cast<size_t>(g.npoints), sizeof(RTI_PolygonSetVertex)));
  if (!set.vertices) return 1;
  for (int i = 0; i < g.npoints; ++i) {
    CVT_ExportPoint(&set.vertices[i].point, g.points[i].x, g.points[i].y, 0, 1, Inv());
    set.vertices[i].edgeFlag = i + 1 < g.npoints ? 1 : 2;
  }
  int r = CGMW_WritePolygonSet(CGM_E_POLYGONSET, &set);
  std::free(set.vertices);
  return r;
}

// A polyline goes out as a fill area (POLYGON, POLYGON SET) when it is a
// polygon set, or has an interior: a style other than 0, and for a hollow
// one (1) outside a figure, whose parts are lines around the figure's fill.
// An outline (0) that is a closed polygon outside a figure goes out as a
// fill area too (empty, its edge visible), so that it reads back closed.
bool WrittenAsArea(const OB_Object* object, const HV_PolylineObject* p) {
  const OB_PolylineGeometry& g = p->geometry;
  const int style = p->fill.interiorStyle;
  if (g.kind == OB_POLYGON_SET) return true;
  if (g.npoints == 2 || (style == 0 && g.kind != OB_CLOSED_POLYGON)) return false;
  return (style != 0 && style != 1) || !object || object->figurePart == OB_FIGURE_NONE;
}

int WritePolyline(OB_Sheet* sheet, OB_Object* object, HV_PolylineObject* p) {
  const OB_PolylineGeometry& g = p->geometry;
  bool filled = WrittenAsArea(object, p);
  if (g.npoints <= 0 || !g.points) return 0;
  if (filled) {
    if (AttributesDue(object) && !CGMX_WriteAreaAttributes(sheet, &p->line, &p->fill, 1, Inv()))
      return 1;
    if (CGMX_UpdateFigure(object->figurePart)) return 1;
    if (g.kind == OB_POLYGON_SET) {
      RTI_PolygonSet set{};
      if (CVT_PolygonSet2CgmPolygonSet(&set, 0, 1, Inv(), &g)) return 1;
      int r = CGMW_WritePolygonSet(CGM_E_POLYGONSET, &set);
      std::free(set.vertices);
      return r;
    }
    const OB_Point& a = g.points[0];
    const OB_Point& b = g.points[g.npoints - 1];
    if (std::fabs(a.x - b.x) >= 0.0001f || std::fabs(a.y - b.y) >= 0.0001f)
      return WriteOpenPolygonSet(g);
    RTI_PointList list{};
    if (CVT_Polyline2CgmPoints(&list, 0, 1, Inv(), &g)) return 1;
    return WritePointList(CGM_E_POLYGON, &list, false, false);
  }
  if (AttributesDue(object)) {
    if (!CGMX_WriteLineAttributes(sheet, &p->line, 1, Inv())) return 1;
    if (V4() && !S()->inCallout && object->figurePart == OB_FIGURE_FIRST &&
        !CGMX_WriteFillEdgeAttributes(sheet, &p->line, &p->fill, 1, Inv()))
      return 1;
  }
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  RTI_PointList list{};
  OB_Application* app = OB_GetApplication();
  if (g.kind == OB_DISJOINT_PAIRS) {
    if (CVT_Polyline2CgmPoints(&list, 0, 1, Inv(), &g)) return 1;
    list.count &= ~1;
    return WritePointList(CGM_E_DISJTLINE, &list, true, true, &g);
  }
  if (app && app->caterpillarLineStyles && p->line.lineType > 1 && !V4()) {
    if (CVT_StyledPolyline2CgmPoints(&list, 0, 1, Inv(), &g, p->line.lineType)) return 1;
    return WritePointList(CGM_E_DISJTLINE, &list, true, true);
  }
  if (CVT_Polyline2CgmPoints(&list, 0, 1, Inv(), &g)) return 1;
  return WritePointList(CGM_E_LINE, &list, true, false, &g);
}

int WriteArcElement(const void* record, int code) {
  switch (code) {
    case CGM_E_CIRCLE:
      return CGMW_WriteCircle(static_cast<const RTI_Circle*>(record));
    case CGM_E_ELLIPSE:
      return CGMW_WriteEllipse(static_cast<const RTI_ThreePoints*>(record));
    case CGM_E_ELLIPARC:
      return CGMW_WriteEllipticalArc(static_cast<const RTI_EllipticalArc*>(record));
    case CGM_E_ELLIPARCCLOSE:
      return CGMW_WriteEllipticalArcClose(static_cast<const RTI_EllipticalArcClose*>(record));
    case CGM_E_ARC3PT:
      return CGMW_WriteArc3Point(static_cast<const RTI_ThreePoints*>(record));
    case CGM_E_ARC3PTCLOSE:
      return CGMW_WriteArc3PointClose(static_cast<const RTI_Arc3PointClose*>(record));
    case CGM_E_ARCCTR:
      return CGMW_WriteArcCentre(static_cast<const RTI_ArcCentre*>(record));
    case CGM_E_ARCCTRCLOSE:
      return CGMW_WriteArcCentreClose(static_cast<const RTI_ArcCentreClose*>(record));
    default:
      return 1;
  }
}

bool SamePoint(const CGM_Point& a, const CGM_Point& b) {
  return a.x.i == b.x.i && a.y.i == b.y.i;
}

// Whether the conic as exported has no size left, which the reader passes
// over: a zero radius, a conjugate diameter on the centre, or three arc
// points of which two coincide.
bool ConicCollapsed(const void* record, int code) {
  switch (code) {
    case CGM_E_CIRCLE:
      return static_cast<const RTI_Circle*>(record)->radius.i == 0;
    case CGM_E_ARCCTR:
      return static_cast<const RTI_ArcCentre*>(record)->radius.i == 0;
    case CGM_E_ARCCTRCLOSE:
      return static_cast<const RTI_ArcCentreClose*>(record)->radius.i == 0;
    case CGM_E_ELLIPSE: {
      const auto* e = static_cast<const RTI_ThreePoints*>(record);
      return SamePoint(e->p1, e->p2) || SamePoint(e->p1, e->p3);
    }
    case CGM_E_ELLIPARC: {
      const auto* e = static_cast<const RTI_EllipticalArc*>(record);
      return SamePoint(e->centre, e->diameter1) || SamePoint(e->centre, e->diameter2);
    }
    case CGM_E_ELLIPARCCLOSE: {
      const auto* e = static_cast<const RTI_EllipticalArcClose*>(record);
      return SamePoint(e->centre, e->diameter1) || SamePoint(e->centre, e->diameter2);
    }
    case CGM_E_ARC3PT: {
      const auto* a = static_cast<const RTI_ThreePoints*>(record);
      return SamePoint(a->p1, a->p2) || SamePoint(a->p2, a->p3) || SamePoint(a->p1, a->p3);
    }
    case CGM_E_ARC3PTCLOSE: {
      const auto* a = static_cast<const RTI_Arc3PointClose*>(record);
      return SamePoint(a->start, a->intermediate) || SamePoint(a->intermediate, a->end) ||
             SamePoint(a->start, a->end);
    }
    default:
      return false;
  }
}

int WriteArc(OB_Sheet* sheet, OB_Object* object, HV_ArcObject* arc) {
  const OB_Point& c = arc->geometry.centre;
  bool outside = c.x < sheet->extent[0] || c.x > sheet->extent[2] || c.y < sheet->extent[1] ||
                 c.y > sheet->extent[3];
  const void* record = nullptr;
  int code = 0;
  if (CVT_Conic2CgmElement(&record, &code, 0, 1, Inv(), &arc->geometry, outside ? 1 : 0)) return 1;
  // A conic of the model's own size that the VDC precision shrinks to
  // nothing would be lost on reading: the save fails instead.
  if (arc->geometry.radius1 != 0 && arc->geometry.radius2 != 0 && ConicCollapsed(record, code)) {
    UT_Diagnostic(
        "[CGMX_WriteObject] ***A conic of radii %g and %g is below one VDC unit (%g): "
        "save with 32-bit VDC***\n",
        arc->geometry.radius1, arc->geometry.radius2, S()->vdcScale);
    return 1;
  }
  bool closedShape = code == CGM_E_ELLIPSE || code == CGM_E_CIRCLE;
  bool due = AttributesDue(object);
  if (closedShape) {
    if (CGMX_UpdateFigure(object->figurePart)) return 1;
    if (!CGMX_WriteAreaAttributes(sheet, &arc->line, &arc->fill, 1, Inv())) return 1;
  } else {
    bool line = code == CGM_E_ELLIPARC || code == CGM_E_ELLIPARCCLOSE || code == CGM_E_ARC3PT ||
                code == CGM_E_ARCCTR;
    bool fill = code == CGM_E_ELLIPARC || code == CGM_E_ELLIPARCCLOSE ||
                code == CGM_E_ARC3PTCLOSE || code == CGM_E_ARCCTRCLOSE;
    if (due && line && !CGMX_WriteLineAttributes(sheet, &arc->line, 1, Inv())) return 1;
    // A closed arc is a fill area; the open elliptical arc takes the fill
    // bundle as it stands.
    if (due && fill &&
        !(code == CGM_E_ELLIPARC
              ? CGMX_WriteFillEdgeAttributes(sheet, &arc->line, &arc->fill, 1, Inv())
              : CGMX_WriteAreaAttributes(sheet, &arc->line, &arc->fill, 1, Inv())))
      return 1;
    if (CGMX_UpdateFigure(object->figurePart)) return 1;
  }
  return WriteArcElement(record, code);
}

int WriteMarkers(OB_Sheet* sheet, OB_Object* object, HV_PolymarkerObject* m) {
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  if (!CGMX_WriteMarkerAttributes(sheet, &m->marker, 1, Inv())) return 1;
  if (m->npoints <= 0) return 0;
  RTI_PointList list{};
  if (CVT_Polymarker2CgmPoints(&list, 0, 1, Inv(), m)) return 1;
  return WritePointList(CGM_E_MARKER, &list, false, false);
}

bool BlankText(const uint16_t* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  return true;
}

// The background box of a version-1 opaque text: a closed rectangle grown by
// 0.15 x the character height, filled solid in the text's auxiliary colour.
int WriteTextBox(OB_Sheet* sheet, OB_Object* owner, const HV_TextObject* text) {
  float g = 0.15f * text->attributes.height;
  float box[4] = {text->extent[0] - g, text->extent[1] - g, text->extent[2] + g,
                  text->extent[3] + g};
  OB_Point points[5] = {{box[0], box[1], 0},
                        {box[2], box[1], 0},
                        {box[2], box[3], 0},
                        {box[0], box[3], 0},
                        {box[0], box[1], 0}};
  TempObject temp(OB_KIND_POLYLINE, owner ? owner->name : nullptr);
  HV_PolylineObject& p = temp.object.record.polyline;
  p.geometry.kind = OB_CLOSED_POLYGON;
  p.geometry.npoints = 5;
  p.geometry.points = points;
  p.line.lineType = 1;
  p.line.lineWidth = 0;
  p.line.color = text->attributes.auxColor;
  p.fill.interiorStyle = 2;
  p.fill.color = text->attributes.auxColor;
  p.fill.edgeVisibility = 0;
  p.fill.transparency = text->attributes.transparency;
  p.fill.auxColor = text->attributes.auxColor;
  p.line.transparency = text->attributes.transparency;
  p.line.auxColor = text->attributes.auxColor;
  p.group = text->group;
  return CGMX_WriteObject(sheet, &temp.object, 1, Inv());
}

int WriteRestricted(const HV_TextObject* line, const ZXK_CharsetList* sets) {
  // The box is measured so that reading it back gives the text's height:
  // boxed-all boxes stand 1.28 character heights tall, boxed-cap ones one.
  int lineSpacing = V4() && S()->options.restrictedTextType != 0 ? 0 : 1;
  RTI_RestrictedText element{};
  if (CVT_Text2CgmRestrictedText(&element, 0, 1, Inv(), line, lineSpacing, sets,
                                 line->content.firstSetIndex, line->content.secondSetIndex)) {
    std::free(element.text.data);
    return 1;
  }
  if (CGMX_IsMilVersion1() && element.text.data) {
    for (int i = 0; i < element.text.length; ++i) {
      unsigned char ch = static_cast<unsigned char>(element.text.data[i]);
      if (ch < 32 || ch == 127 || (ch >= 128 && ch <= 159)) element.text.data[i] = ' ';
    }
    if (element.text.length > 254) element.text.length = 254;
  }
  int r = CGMW_WriteRestrictedText(&element);
  std::free(element.text.data);
  return r;
}

// A polyline record written as a temporary object of the owner's name.
int WriteTempPolyline(OB_Sheet* sheet, const OB_Object* owner, const HV_PolylineObject& record) {
  TempObject temp(OB_KIND_POLYLINE, owner ? owner->name : nullptr);
  temp.object.record.polyline = record;
  return CGMX_WriteObject(sheet, &temp.object, 1, Inv());
}

// The window whose decorations a save of what is on screen writes: the
// sheet's, in such a save only.
OB_Window* AreaWindow(const OB_Sheet* sheet) {
  return S()->options.visibleArea && sheet ? sheet->window : nullptr;
}

// The leader of a callout as the window shows it in a save of what is on
// screen: its halo, the arrow head's halo, the leader from the head's base,
// the arrow head. Elsewhere the leader alone.
int WriteLeader(OB_Sheet* sheet, OB_Object* object, HV_CalloutObject* c, HV_PolylineObject& p,
                const HV_TextObject& text) {
  OB_Window* window = AreaWindow(sheet);
  if (!window) return WriteTempPolyline(sheet, object, p);
  const bool arrow =
      window->properties.calloutArrows != 0 && !OB_GetLineEndSymbolSheet(object, nullptr);
  const OB_Point savedFirst = c->leader.points[0];
  OB_Point head[4]{};
  if (arrow) {
    OB_Point start{};
    OB_MakeCalloutArrowHead(&p, &text, head, &start);
    c->leader.points[0].x = start.x;
    c->leader.points[0].y = start.y;
  }
  int r = 0;
  OB_ColorEntry* background = S()->background;
  if (window->properties.calloutHalos != 0 && background) {
    HV_PolylineObject halo{};
    OB_HaloRequest request{sheet, background, &c->line, &p, &halo};
    if (OB_MakeHaloPolyline(&request) == 0) {
      r = WriteTempPolyline(sheet, object, halo);
      if (r == 0 && arrow) {
        const OB_Point barb1 = head[1], barb2 = head[2];
        OB_MakeArrowHeadHalo(sheet, head, &halo);
        r = WriteTempPolyline(sheet, object, halo);
        halo.geometry.points = nullptr;  // the head's points, borrowed
        head[1] = barb1;
        head[2] = barb2;
      }
      OB_FreePolylineGeometry(&halo.geometry, OB_POLYLINE_ALL_MASK, 0);
    }
  }
  if (r == 0) r = WriteTempPolyline(sheet, object, p);
  if (r == 0 && arrow) {
    HV_PolylineObject polygon{};
    OB_MakeArrowHeadPolygon(head, c->line.color, &polygon);
    polygon.group = c->group;
    r = WriteTempPolyline(sheet, object, polygon);
  }
  c->leader.points[0] = savedFirst;
  return r;
}

int WriteCallout(OB_Sheet* sheet, OB_Object* object, HV_CalloutObject* c) {
  bool hasText = c->content.text && c->content.text[0];
  if (!hasText && c->leader.npoints <= 0) return 0;
  // A save of what is on screen places the text as the window does.
  if (OB_Window* window = AreaWindow(sheet))
    OB_SetCalloutAnchorMode(c, window->properties.centerText);
  int begun = 0;
  if (CGMX_BeginCalloutStructure(c, &begun)) return 1;
  S()->inCallout = 1;
  HV_TextObject t{};
  t.content = c->content;
  t.attributes = c->text;
  t.group = c->group;
  if (hasText) OB_ComputeTextExtent(&t, t.extent);
  int r = 0;
  if (c->leader.npoints > 0) {
    HV_PolylineObject p{};
    p.geometry = c->leader;
    p.line = c->line;
    p.fill.interiorStyle = 0;
    p.fill.color = c->line.color;
    p.fill.edgeVisibility = 1;
    p.group = c->group;
    r = WriteLeader(sheet, object, c, p, t);
  }
  if (r == 0 && hasText) {
    TempObject text(OB_KIND_TEXT, object->name);
    text.object.record.text = t;
    r = CGMX_WriteObject(sheet, &text.object, 1, Inv());
  }
  S()->inCallout = 0;
  if (r) return 1;
  return CGMX_EndObjectStructure(begun);
}

int WritePolygon(OB_Sheet* sheet, OB_Object* object, HV_PolygonObject* p) {
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  if (!p->geometry.vertices || p->geometry.sides <= 0) return 0;
  int begun = 0;
  if (CGMX_BeginPolygonStructure(p, &begun)) return 1;
  if (!CGMX_WriteAreaAttributes(sheet, &p->line, &p->fill, 1, Inv())) return 1;
  RTI_PointList list{};
  if (CVT_RegularPolygon2CgmPoints(&list, 0, 1, Inv(), &p->geometry)) return 1;
  if (WritePointList(CGM_E_POLYGON, &list, false, false)) return 1;
  return CGMX_EndObjectStructure(begun);
}

int WriteBezier(OB_Sheet* sheet, OB_Object* object, HV_BezierObject* b) {
  if (AttributesDue(object) && !CGMX_WriteLineAttributes(sheet, &b->line, 1, Inv())) return 1;
  if (CGMX_UpdateFigure(object->figurePart)) return 1;
  if (V4()) {
    RTI_Polybezier curve{};
    if (CVT_Bezier2CgmPolybezier(&curve, 0, 1, Inv(), b)) return 1;
    int r = curve.count >= 4 ? CGMW_WritePolybezier(&curve) : 0;
    std::free(curve.points);
    return r;
  }
  OB_PolylineGeometry* flat = nullptr;
  if (!OB_BezierToPolyline(b, &flat, static_cast<float>(S()->vdcScale)) || !flat) return 0;
  RTI_PointList list{};
  int r = CVT_Polyline2CgmPoints(&list, 0, 1, Inv(), flat);
  OB_FreePolylineGeometry(flat, OB_POLYLINE_ALL_MASK, 1);
  if (r) return 1;
  return WritePointList(CGM_E_LINE, &list, true, false);
}

// Arcs, polylines and Beziers with line-end symbols: the object without
// them, then its begin and end symbols, in a Decoration structure.
int WriteDecorated(OB_Sheet* sheet, OB_Object* object) {
  int begun = 0;
  if (CGMX_BeginDecorationStructure(&begun)) return 1;
  TempObject copy(object->kind, object->name);
  copy.object.figurePart = object->figurePart;
  if (OB_CopyKindRecord(&copy.object.record, &object->record, object->kind) != 0) return 1;
  OB_LineAttributes* line = OB_ObjectLineBundle(&copy.object);
  OB_FillAttributes* fill = OB_ObjectFillBundle(&copy.object);
  if (line) line->endSymbol = nullptr, line->endSymbolEnds = 0;
  if (fill) fill->interiorStyle = 0, fill->edgeVisibility = 1;
  OB_UpdateKindRecordExtent(copy.object.kind, OB_KindRecord(&copy.object));
  int r = 0;
  bool empty = object->kind == OB_KIND_POLYLINE && object->record.polyline.geometry.npoints <= 0;
  if (!empty) r = CGMX_WriteObject(sheet, &copy.object, 1, Inv());
  OB_FreeKindRecord(&copy.object);
  if (r) return 1;
  HV_SymbolInstanceObject *begin = nullptr, *end = nullptr;
  if (OB_MakeLineEndSymbols(object, &begin, &end)) return 1;
  if (begin) r = CGMX_WriteSymbolInstance(sheet, begin, object->name);
  if (r == 0 && end) r = CGMX_WriteSymbolInstance(sheet, end, object->name);
  std::free(begin);
  std::free(end);
  if (r) return 1;
  return CGMX_EndObjectStructure(begun);
}

bool Decorated(OB_Object* object) {
  OB_Sheet* library = nullptr;
  return OB_GetLineEndSymbolSheet(object, &library) == 1 && library;
}

int WriteInstanceVersion1(OB_Sheet* sheet, const HV_SymbolInstanceObject* instance) {
  OB_Sheet* library = instance->symbol;
  if (!library) return 0;
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet* scratch = OB_NewSheet(&props);
  if (!scratch) return 1;
  int r = 0;
  for (OB_ListLink* l = library->objects.head; l && r == 0; l = l->next) {
    OB_Object* member = OB_ObjectOfLink(l);
    if (!OB_IsGraphicKind(member->kind)) continue;
    OB_Object* made = nullptr;
    // Texts and callouts join the instance's group, whose properties they
    // show as the drawing shows them.
    OB_InstantiateRequest request{scratch, member, &made, instance, instance->group};
    if (OB_InstantiateSymbolMember(&request) != 0 || !made) {
      r = 1;
      break;
    }
    r = CGMX_WriteObject(sheet, made, 1, Inv());
  }
  OB_DestroySheet(scratch);
  return r;
}

}  // namespace

int CGMX_WidthRoles(const OB_Object* object) {
  if (!object) return 0;
  switch (object->kind) {
    case OB_KIND_POLYLINE:
      return WrittenAsArea(object, &object->record.polyline) ? 2 : 1;
    case OB_KIND_ARC: {
      int code = 0;
      CVT_ConicElementCode(&object->record.arc.geometry, &code);
      if (code == CGM_E_ELLIPARC) return 3;
      return code == CGM_E_ARC3PT || code == CGM_E_ARCCTR ? 1 : 2;
    }
    case OB_KIND_REGULAR_POLYGON:
      return 2;
    case OB_KIND_BEZIER:
    case OB_KIND_CALLOUT:
      return 1;
    default:
      return 0;
  }
}

int CGMX_UpdateFigure(int figurePart) {
  CGMX_ExportState* s = S();
  if (!V4()) return 0;
  if (figurePart == OB_FIGURE_FIRST) {
    // A new figure closes the one still open.
    if (s->figureOpen && CGMW_WriteNoParam(CGM_E_ENDFIGURE)) return 1;
    if (CGMW_WriteNoParam(CGM_E_BEGFIGURE)) return 1;
    s->figureOpen = 1;
  } else if (figurePart == OB_FIGURE_NONE && s->figureOpen) {
    if (CGMW_WriteNoParam(CGM_E_ENDFIGURE)) return 1;
    s->figureOpen = 0;
  }
  return 0;
}

int CGMX_WriteObjectName(void) {
  RTI_Escape data{3286, {static_cast<int32_t>(std::strlen(S()->currentName)), S()->currentName}};
  return CGMW_WriteData(CGM_E_APPLDATA, &data);
}

int CGMX_WriteText(OB_Sheet* sheet, OB_Object* object, HV_TextObject* text) {
  bool blank = BlankText(text->content.text);
  HV_TextObject written = *text;
  // A save of what is on screen writes the halo box the window draws behind
  // a text: a callout's by the window's callout halos, any other by the
  // text-halo switch.
  OB_Window* window = AreaWindow(sheet);
  const bool halo =
      window && (S()->inCallout ? window->properties.calloutHalos != 0 : OB_GetTextHalos() != 0);
  if (!blank && halo && S()->background) {
    int mode = 0;
    float width = 0;
    OB_GetHaloWidth(&mode, &width);
    HV_PolylineObject box{};
    OB_MakeTextBoxPolygon(S()->background, mode, width, text, &box);
    box.fill.interiorStyle = 7;
    box.group = text->group;
    if (WriteTempPolyline(sheet, object, box)) return 1;
  }
  // A version-1 opaque text gets its box, and the text itself then goes out
  // transparent: read back and saved again it gets no second box.
  if (!blank && !V4() && text->attributes.transparency == 0 && !halo) {
    if (WriteTextBox(sheet, object, text)) return 1;
    written.attributes.transparency = 1;
  }
  if (!CGMX_WriteTextAttributes(sheet, &written.attributes, 1, Inv())) return 1;
  if (!CGMX_WriteCharacterSetIndices(text, sheet)) return 1;
  written.content = text->content;
  const ZXK_CharsetList* sets = sheet->metafileState ? &sheet->metafileState->charsets : nullptr;
  HV_TextObject* lines = nullptr;
  int count = 0;
  if (!DID_SplitTextLines(nullptr, &written, &lines, &count) || count <= 0) return 1;
  if (!lines) return WriteRestricted(&written, sets);
  int begun = 0;
  int r = CGMX_BeginTextBlockStructure(text, &begun);
  for (int i = 0; r == 0 && i < count; ++i) {
    if (i == count - 1 && (!lines[i].content.text || !lines[i].content.text[0])) break;
    lines[i].content.firstSetIndex = text->content.firstSetIndex;
    lines[i].content.secondSetIndex = text->content.secondSetIndex;
    r = WriteRestricted(&lines[i], sets);
  }
  DID_FreeTextLines(lines, count);
  if (r) return 1;
  return CGMX_EndObjectStructure(begun);
}

int CGMX_WriteSymbolInstance(OB_Sheet* sheet, const HV_SymbolInstanceObject* instance,
                             const char*) {
  CGMX_ExportState* s = S();
  if (!V4()) return WriteInstanceVersion1(sheet, instance);
  OB_Sheet* library = instance->symbol;
  if (!library || CGMX_SymbolLibraryCount() == 0) return 0;
  int index = CGMX_SymbolLibraryIndex(library);
  if (index <= 0) return 1;
  if (index != s->lastSymbolLibrary) {
    if (CGMW_WriteInteger(CGM_E_SYMBOLLIBINDEX, index)) return 1;
    s->lastSymbolLibrary = index;
  }
  if (instance->display.color) {
    CGM_Colour colour;
    if (CGMX_ColourOf(instance->display.color, &colour) ||
        CGMW_WriteColour(CGM_E_SYMBOLCOLR, &colour))
      return 1;
  }
  float height = (library->extent[3] - library->extent[1]) * instance->yScale;
  float width = (library->extent[2] - library->extent[0]) * instance->xScale;
  if (height != s->lastSymbolSize[0] || width != s->lastSymbolSize[1]) {
    RTI_SymbolSize size{};
    size.scale = 2;
    int32_t h = CGMX_Vdc(height), w = CGMX_Vdc(width);
    size.first.i = h < 1 ? 1 : h;
    size.second.i = w < 1 ? 1 : w;
    if (CGMW_WriteSymbolSize(&size)) return 1;
    s->lastSymbolSize[0] = height, s->lastSymbolSize[1] = width;
  }
  float vectors[4] = {instance->upVector[0] * height, instance->upVector[1] * height,
                      instance->baseVector[0] * width, instance->baseVector[1] * width};
  if (std::memcmp(vectors, s->lastSymbolVectors, sizeof vectors) != 0) {
    CGM_Point pair[2];
    CGMX_VdcPoint(&pair[0], vectors[0], vectors[1]);
    CGMX_VdcPoint(&pair[1], vectors[2], vectors[3]);
    if (CGMW_WritePointPair(CGM_E_SYMBOLORI, pair)) return 1;
    std::memcpy(s->lastSymbolVectors, vectors, sizeof vectors);
  }
  int begun = 0;
  if (instance->display.display2 == 1 && CGMX_BeginSymbolStringStructure(instance, &begun))
    return 1;
  CGM_Point point;
  CGMX_VdcPoint(&point, instance->insertX, instance->insertY);
  RTI_Symbol symbol{1, 1, 0, &point};
  if (CGMW_WriteSymbol(CGM_E_SYMBOL, &symbol)) return 1;
  return CGMX_EndObjectStructure(begun);
}

int CGMX_WriteObject(OB_Sheet* sheet, OB_Object* object, int, double) {
  UT_LastError = 0;
  CGMX_ExportState* s = S();
  if (!sheet || !object) return 1;
  if (CGMX_SwitchObjectGroup(object)) return 1;
  OB_Group* group = OB_ObjectGroup(object);
  if (!V4() && group && group->properties.visibility == 0) return 0;
  if (s->options.profileKind != CGMX_PROFILE_WEBCGM) {
    const char* name = object->name && object->name[0] ? object->name : nullptr;
    if (name && std::strncmp(name, s->currentName, 255) != 0) {
      std::strncpy(s->currentName, name, 255);
      s->currentName[255] = 0;
      if (CGMX_WriteObjectName()) return 1;
    } else if (!name && std::strcmp(s->currentName, "none") != 0) {
      std::strcpy(s->currentName, "none");
      if (CGMX_WriteObjectName()) return 1;
    }
  }
  switch (object->kind) {
    case OB_KIND_POLYLINE:
      if (Decorated(object)) return WriteDecorated(sheet, object);
      return WritePolyline(sheet, object, &object->record.polyline);
    case OB_KIND_ARC:
      if (Decorated(object)) return WriteDecorated(sheet, object);
      return WriteArc(sheet, object, &object->record.arc);
    case OB_KIND_BEZIER:
      if (Decorated(object)) return WriteDecorated(sheet, object);
      return WriteBezier(sheet, object, &object->record.bezier);
    case OB_KIND_POLYMARKER:
      return WriteMarkers(sheet, object, static_cast<HV_PolymarkerObject*>(object->record.heap));
    case OB_KIND_TEXT: {
      if (CGMX_UpdateFigure(object->figurePart)) return 1;
      const ResolvedReference resolved(&object->record.text);
      return CGMX_WriteText(sheet, object, &object->record.text);
    }
    case OB_KIND_CALLOUT:
      // Its text goes out as a text object of the callout's group, which
      // puts a property's value in place of its reference as above.
      if (CGMX_UpdateFigure(object->figurePart)) return 1;
      return WriteCallout(sheet, object, static_cast<HV_CalloutObject*>(object->record.heap));
    case OB_KIND_REGULAR_POLYGON:
      return WritePolygon(sheet, object, &object->record.polygon);
    case OB_KIND_SYMBOL_INSTANCE:
      if (CGMX_UpdateFigure(object->figurePart)) return 1;
      return CGMX_WriteSymbolInstance(sheet, &object->record.instance, object->name);
    case OB_KIND_CELL_ARRAY:
      return CGMX_WriteCellArrayObject(sheet, object);
    case OB_KIND_TILE_ARRAY:
      return CGMX_WriteTileArrayObject(sheet, object);
    default:
      return 1;
  }
}
