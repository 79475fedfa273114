/*
 * Works out where and at what angle a library symbol sits at the ends of a line, and builds the
 * temporary instance records for it. ReadLine reduces four object kinds to one LineEnds, holding
 * either a point list or ready-made angles; the sheet query and the record maker both start from
 * it. MakeRecord turns an end point and an angle into a scaled, rotated instance. The closed-line
 * test sits in OB_GetLineEndSymbolSheet alone, so a caller that wants closed lines skipped has to
 * ask that query first.
 */
#include "model/ob_lineend.h"

#include <cmath>
#include <cstdlib>

#include "geom/curve.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"

namespace {

// What the line-end code reads of a line: its bundle, its points and group.
struct LineEnds {
  // Borrowed from the object's record, like `points` and `group`, so a LineEnds must not outlive
  // the object.
  const OB_LineAttributes* line = nullptr;
  const OB_Point* points = nullptr;  // callouts and polylines
  int count = 0;
  OB_Point first{}, last{};
  OB_Group* group = nullptr;
  // When set, the two angles below are final and the search through `points` is skipped.
  bool fixedDirections = false;  // arcs and Beziers
  float beginAngle = 0, endAngle = 0;
};

// On false the result may be partly filled and must not be used.
bool ReadLine(OB_Object* o, LineEnds* l) {
  void* r = OB_KindRecord(o);
  if (!r) return false;
  switch (o->kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      l->line = &c->line;
      l->points = c->leader.points;
      l->count = c->leader.points ? c->leader.npoints : 0;
      l->group = c->group;
      break;
    }
    case OB_KIND_POLYLINE: {
      auto* p = static_cast<HV_PolylineObject*>(r);
      l->line = &p->line;
      l->points = p->geometry.points;
      l->count = p->geometry.points ? p->geometry.npoints : 0;
      l->group = p->group;
      break;
    }
    case OB_KIND_ARC: {
      auto* a = static_cast<HV_ArcObject*>(r);
      const OB_ArcGeometry& g = a->geometry;
      l->line = &a->line;
      l->first = g.start;
      l->last = g.end;
      l->group = a->group;
      l->fixedDirections = true;
      float t1 = 0, t2 = 0;
      DID_EllipseArcAngles({g.start.x - g.centre.x, g.start.y - g.centre.y},
                           {g.end.x - g.centre.x, g.end.y - g.centre.y}, g.rotation, g.radius1,
                           g.radius2, &t1, &t2);
      // A quarter turn back at the start and forward at the end makes both angles point out of an
      // arc that runs counter-clockwise: a start at angle 0 gives -90 degrees.
      l->beginAngle = t1 - 1.570795f + g.rotation;
      l->endAngle = t2 + 1.570795f + g.rotation;
      return true;
    }
    case OB_KIND_BEZIER: {
      auto* b = static_cast<HV_BezierObject*>(r);
      l->line = &b->line;
      l->group = b->group;
      if (!b->anchors || b->nanchors < 1) return false;
      const OB_BezierSegment& s0 = b->anchors[0];
      const OB_BezierSegment& sn = b->anchors[b->nanchors - 1];
      l->first = s0.anchor;
      l->last = sn.anchor;
      l->fixedDirections = true;
      l->beginAngle = OB_DirectionAngle(s0.out.x, s0.out.y, s0.anchor.x, s0.anchor.y);
      l->endAngle = OB_DirectionAngle(sn.in.x, sn.in.y, sn.anchor.x, sn.anchor.y);
      return true;
    }
    default:
      return false;
  }
  // Only callouts and polylines get here; a null list was counted as 0, so the indexing below
  // stays in bounds.
  if (l->count < 1) return false;
  l->first = l->points[0];
  l->last = l->points[l->count - 1];
  return true;
}

// The record borrows symbol, colour and group from the line, so a plain free() releases it. The
// symbol's x axis follows the angle and its y axis lies a quarter turn counter-clockwise from it.
HV_SymbolInstanceObject* MakeRecord(const LineEnds& l, const OB_Point& at, float angle) {
  auto* r = static_cast<HV_SymbolInstanceObject*>(std::calloc(1, sizeof(HV_SymbolInstanceObject)));
  if (!r) return nullptr;
  r->symbol = l.line->endSymbol;
  r->insertX = at.x;
  r->insertY = at.y;
  r->insertFlags = static_cast<uint8_t>(at.flags);
  r->xScale = r->yScale = l.line->endSymbolSize;
  r->baseVector[0] = std::cos(angle);
  r->baseVector[1] = std::sin(angle);
  r->upVector[0] = -std::sin(angle);
  r->upVector[1] = std::cos(angle);
  r->display.color = l.line->color;
  r->group = l.group;
  OB_UpdateSymbolInstanceExtent(r);
  return r;
}

}  // namespace

// With scale 2, base (0, 1), up (-1, 0) and insertion (10, 5), the symbol point (3, 1) lands at
// (8, 11). A null argument leaves the matrix untouched.
void OB_SymbolInstanceMatrix(const HV_SymbolInstanceObject* s, UT_Transform* m) {
  if (!s || !m) return;
  *m = {s->xScale * s->baseVector[0],
        s->xScale * s->baseVector[1],
        s->yScale * s->upVector[0],
        s->yScale * s->upVector[1],
        s->insertX,
        s->insertY};
}

int OB_PointsCoincide(float x1, float y1, float x2, float y2) {
  // The tolerance grows with the distance from the origin: 100 and 102 match (2 against 2.02), 100
  // and 103 do not. The 0.001 floor serves values near zero.
  auto near = [](float a, float b) {
    return std::fabs(a - b) <= std::fmax(0.01f * (std::fabs(a) + std::fabs(b)), 0.001f);
  };
  return near(x1, x2) && near(y1, y2) ? 1 : 0;
}

float OB_DirectionAngle(float fromX, float fromY, float toX, float toY) {
  if (fromX == toX && fromY == toY) return 0.0f;
  return std::atan2(toY - fromY, toX - fromX);
}

int OB_GetLineEndSymbolSheet(OB_Object* object, OB_Sheet** sheet) {
  if (sheet) *sheet = nullptr;
  LineEnds l;
  if (!object || !ReadLine(object, &l)) return 0;
  if (!l.line->endSymbol || l.line->endSymbolEnds == 0) return 0;
  if ((object->kind == OB_KIND_ARC || object->kind == OB_KIND_POLYLINE) &&
      OB_PointsCoincide(l.first.x, l.first.y, l.last.x, l.last.y))
    return 0;
  if (sheet) *sheet = l.line->endSymbol;
  return 1;
}

int OB_MakeLineEndSymbols(OB_Object* object, HV_SymbolInstanceObject** begin,
                          HV_SymbolInstanceObject** end) {
  if (begin) *begin = nullptr;
  if (end) *end = nullptr;
  LineEnds l;
  if (!object || !begin || !end || !ReadLine(object, &l) || !l.line->endSymbol) return 0;
  // 1 means begin, 2 end and 3 both; other values make no record.
  const int ends = l.line->endSymbolEnds;
  if (ends == 1 || ends == 3) {
    float angle = l.beginAngle;
    bool found = l.fixedDirections;
    // Skips points equal to the first, which give no direction: (0,0), (0,0), (3,0) takes the
    // third point and yields pi, pointing away from the line.
    for (int i = 1; !found && i < l.count; ++i) {
      const OB_Point& p = l.points[i];
      if (p.x != l.first.x || p.y != l.first.y) {
        angle = OB_DirectionAngle(p.x, p.y, l.first.x, l.first.y);
        found = true;
      }
    }
    if (found && !(*begin = MakeRecord(l, l.first, angle))) return 1;
  }
  if (ends == 2 || ends == 3) {
    float angle = l.endAngle;
    bool found = l.fixedDirections;
    for (int i = l.count - 2; !found && i >= 0; --i) {
      const OB_Point& p = l.points[i];
      if (p.x != l.last.x || p.y != l.last.y) {
        angle = OB_DirectionAngle(p.x, p.y, l.last.x, l.last.y);
        found = true;
      }
    }
    // All points coincide, so no begin record was made either, and success is returned with both
    // null.
    if (!found) return 0;
    if (!(*end = MakeRecord(l, l.last, angle))) {
      // Drops the begin record so that failure leaves both results null.
      std::free(*begin);
      *begin = nullptr;
      return 1;
    }
  }
  return 0;
}

int OB_ListLineEndSymbolSheets(OB_Sheet* sheet, OB_Sheet*** array, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (array) *array = nullptr;
  if (count) *count = 0;
  if (!sheet || !array || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  void** objects = nullptr;
  int n = 0;
  if (OB_ListObjects(sheet, &objects, &n) != 0) return 1;
  // One entry per line that shows line-end symbols, repeats included; the
  // object array is reused for the answer.
  int found = 0;
  // `found` never exceeds `i`, so a write cannot overtake an object still to be read.
  for (int i = 0; i < n; ++i) {
    OB_Sheet* symbol = nullptr;
    if (OB_GetLineEndSymbolSheet(static_cast<OB_Object*>(objects[i]), &symbol) == 1)
      objects[found++] = symbol;
  }
  if (found == 0) {
    std::free(objects);
    return 0;
  }
  *array = reinterpret_cast<OB_Sheet**>(objects);
  *count = found;
  return 0;
}
