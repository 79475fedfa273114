// Line-end decorations read from Decoration structures.
#include "loader/zxk_decoration.h"

#include "loader/zxk_driver.h"
#include "loader/zxk_shape.h"
#include "loader/zxk_struct.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"

namespace {

// The callout a Decoration structure stands in, when it stands in one.
OB_Object* CalloutBeneath(ZXK_StructureStack* stack) {
  // The entry under the top is at index depth - 2, so a stack of depth 1 would index -1 without
  // this check.
  if (!stack || stack->depth < 2) return nullptr;
  ZXK_StructureEntry* below = &stack->entries[stack->depth - 2];
  if (!ZXK_IsShapeEntry(below)) return nullptr;
  auto* object = static_cast<OB_Object*>(below->record);
  return object->kind == OB_KIND_CALLOUT ? object : nullptr;
}

}  // namespace

int ZXK_PointsNear(float ax, float ay, float bx, float by) {
  return OB_PointsCoincide(ax, ay, bx, by);
}

// Returns 1 once both ends and the line attributes are set, and 0 for a null object, an unhandled
// kind or missing points. Use the outputs only after a 1, since a callout or polyline without
// points has already set *line when 0 is returned. *line points into the object's own record, so
// writing through it changes the object.
int ZXK_GetObjectEnds(OB_Object* object, OB_Point* first, OB_Point* last,
                      OB_LineAttributes** line) {
  void* r = object ? OB_KindRecord(object) : nullptr;
  if (!r) return 0;
  const OB_Point* points = nullptr;
  int count = 0;
  switch (object->kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      *line = &c->line;
      points = c->leader.points, count = c->leader.npoints;
      break;
    }
    case OB_KIND_POLYLINE: {
      auto* p = static_cast<HV_PolylineObject*>(r);
      *line = &p->line;
      points = p->geometry.points, count = p->geometry.npoints;
      break;
    }
    case OB_KIND_ARC: {
      auto* a = static_cast<HV_ArcObject*>(r);
      *line = &a->line;
      *first = a->geometry.start;
      *last = a->geometry.end;
      return 1;
    }
    case OB_KIND_BEZIER: {
      auto* b = static_cast<HV_BezierObject*>(r);
      if (!b->anchors || b->nanchors < 1) return 0;
      *line = &b->line;
      *first = b->anchors[0].anchor;
      *last = b->anchors[b->nanchors - 1].anchor;
      return 1;
    }
    default:
      return 0;
  }
  // A single point passes and becomes both first and last.
  if (!points || count < 1) return 0;
  *first = points[0];
  *last = points[count - 1];
  return 1;
}

// Looks at the top entry only, so a structure opened inside a Decoration gives 0 until it is
// popped.
int ZXK_InDecoration(ZXK_LoadContext* context) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  return top && top->kind == ZXK_ENTRY_MARKER && top->markerId == ZXK_MARKER_DECORATION;
}

int ZXK_Decorate(ZXK_LoadContext* context, OB_Sheet* library, float size, float x, float y) {
  OB_Object* callout = CalloutBeneath(context->stack);
  // An enclosing callout takes precedence over the last object, which may be null;
  // ZXK_GetObjectEnds then returns 0.
  OB_Object* object = callout ? callout : context->lastObject;
  OB_Point first{}, last{};
  OB_LineAttributes* line = nullptr;
  if (!ZXK_GetObjectEnds(object, &first, &last, &line)) return 0;
  // A symbol on one end adds that end to the ends already decorated.
  int end = ZXK_PointsNear(x, y, first.x, first.y) ? 1
            : ZXK_PointsNear(x, y, last.x, last.y) ? 2
                                                   : 0;
  // A position near neither end leaves the line unchanged but still returns 1. When both ends
  // coincide, the first one wins.
  if (!end) return 1;
  // The ends are bits: 1 for the first, then 2 for the last, gives 3. Symbol and size are single
  // fields, so the later decoration sets them for both ends.
  line->endSymbolEnds |= end;
  line->endSymbol = library;
  line->endSymbolSize = size;
  // A listed line grows by its symbols now; a callout gets its extent when
  // its structure ends.
  if (!callout) {
    OB_RecomputeObjectExtent(object);
    OB_MarkSheetExtentDirty(context->sheet);
  }
  return 1;
}
