// Stored extents of kind records.
//
// The extents here are the plain bounding boxes of each kind's points: the
// line-width rule, line-end symbols, marker sizes and laid-out text boxes
// are added by the extents unit, which replaces these bodies.
#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "DID/draw/did_curve.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

struct Box {
  float b[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  void Add(float x, float y) {
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
  }
  void Add(const OB_Point* points, int64_t n) {
    for (int64_t i = 0; points && i < n; ++i) Add(points[i].x, points[i].y);
  }
  // An empty box stores as (0, 0, 0, 0).
  void Store(float* extent) const {
    if (b[0] > b[2]) {
      std::fill(extent, extent + 4, 0.0f);
    } else {
      std::copy(b, b + 4, extent);
    }
  }
};

void ArcBox(const OB_ArcGeometry& g, Box& box) {
  float b[4];
  const UT_Point centre{g.centre.x, g.centre.y};
  if (DID_ArcBounds(centre, g.radius1, g.radius2, {g.start.x - centre.x, g.start.y - centre.y},
                    {g.end.x - centre.x, g.end.y - centre.y}, g.rotation, g.closure == OB_ARC_PIE,
                    -1.0f, b)) {
    box.Add(b[0], b[1]);
    box.Add(b[2], b[3]);
  }
}

void BezierBox(const HV_BezierObject& curve, Box& box) {
  float* xy = nullptr;
  int n = 0;
  if (!OB_FlattenBezier(&curve, nullptr, 0.0f, &xy, &n)) return;
  for (int i = 0; i < n; ++i) box.Add(xy[2 * i], xy[2 * i + 1]);
  std::free(xy);
}

}  // namespace

float* OB_KindRecordExtent(int kind, void* r) {
  if (!r) return nullptr;
  switch (kind) {
    case OB_KIND_CALLOUT:
      return static_cast<HV_CalloutObject*>(r)->extent;
    case OB_KIND_CELL_ARRAY:
      return static_cast<HV_CellArrayObject*>(r)->extent;
    case OB_KIND_ARC:
      return static_cast<HV_ArcObject*>(r)->extent;
    case OB_KIND_POLYLINE:
      return static_cast<HV_PolylineObject*>(r)->extent;
    case OB_KIND_POLYMARKER:
      return static_cast<HV_PolymarkerObject*>(r)->extent;
    case OB_KIND_TEXT:
      return static_cast<HV_TextObject*>(r)->extent;
    case OB_KIND_TILE_ARRAY:
      return static_cast<HV_TileArrayObject*>(r)->extent;
    case OB_KIND_REGULAR_POLYGON:
      return static_cast<HV_PolygonObject*>(r)->extent;
    case OB_KIND_SYMBOL_INSTANCE:
      return static_cast<HV_SymbolInstanceObject*>(r)->extent;
    case OB_KIND_BEZIER:
      return static_cast<HV_BezierObject*>(r)->extent;
    default:
      return nullptr;
  }
}

void OB_UpdateKindRecordExtent(int kind, void* r) {
  float* extent = OB_KindRecordExtent(kind, r);
  if (!extent) return;
  Box box;
  switch (kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      box.Add(c->leader.points, c->leader.npoints);
      box.Add(&c->content.location, 1);
      break;
    }
    case OB_KIND_CELL_ARRAY: {
      const OB_CellArrayGeometry& g = static_cast<HV_CellArrayObject*>(r)->geometry;
      for (const OB_Point* p : {&g.corner1, &g.corner2, &g.corner3, &g.corner4}) box.Add(p, 1);
      break;
    }
    case OB_KIND_ARC:
      ArcBox(static_cast<HV_ArcObject*>(r)->geometry, box);
      break;
    case OB_KIND_POLYLINE: {
      const OB_PolylineGeometry& g = static_cast<HV_PolylineObject*>(r)->geometry;
      box.Add(g.points, g.npoints);
      break;
    }
    case OB_KIND_POLYMARKER: {
      auto* m = static_cast<HV_PolymarkerObject*>(r);
      box.Add(m->points, m->npoints);
      break;
    }
    case OB_KIND_TEXT:
      box.Add(&static_cast<HV_TextObject*>(r)->content.location, 1);
      break;
    case OB_KIND_TILE_ARRAY:
      box.Add(static_cast<HV_TileArrayObject*>(r)->geometry.corners, 4);
      break;
    case OB_KIND_REGULAR_POLYGON: {
      const OB_PolygonGeometry& g = static_cast<HV_PolygonObject*>(r)->geometry;
      if (g.vertices && g.sides >= 1) box.Add(g.vertices, static_cast<int64_t>(g.sides) + 1);
      break;
    }
    case OB_KIND_SYMBOL_INSTANCE: {
      auto* s = static_cast<HV_SymbolInstanceObject*>(r);
      box.Add(s->insertX, s->insertY);
      break;
    }
    case OB_KIND_BEZIER:
      BezierBox(*static_cast<HV_BezierObject*>(r), box);
      break;
    default:
      break;
  }
  box.Store(extent);
}

int OB_UpdateObjectExtent(OB_Object* object) {
  OB_SetLastError(OB_ERR_NONE);
  void* record = OB_KindRecord(object);
  if (!record) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 1;
  }
  OB_UpdateKindRecordExtent(object->kind, record);
  return 0;
}

void OB_RecomputeObjectExtent(OB_Object* object) {
  if (OB_KindRecord(object)) OB_UpdateKindRecordExtent(object->kind, OB_KindRecord(object));
}

int OB_MarkSheetExtentDirty(void* sheet) {
  if (OB_RecordKind(sheet) == OB_KIND_SHEET)
    static_cast<OB_Sheet*>(sheet)->flags |= OB_SHEET_EXTENT_DIRTY;
  return 0;
}
