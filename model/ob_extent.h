// Extents: the axis-parallel box {min x, min y, max x, max y} that each
// graphic object covers in sheet coordinates, computed per kind (line-width
// widening, marker sizes, laid-out text boxes, tile layouts, symbol
// placement, line-end symbols), and the extent of any object-model record in
// sheet or window coordinates. The generic entry points (OB_UpdateObjectExtent,
// OB_KindRecordExtent, OB_MarkSheetExtentDirty) are declared with the object
// record in model/ob_object.h.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct OB_Object;

// A box being gathered from points; empty until the first point. The
// extents below take their points' boxes this way, so a box gathered
// elsewhere over the same points in the same order is theirs to the bit.
struct OB_PointsBox {
  float b[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool Empty() const { return b[0] > b[2]; }
  void Add(float x, float y) {
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
  }
  void Add(const OB_Point* points, int64_t n) {
    for (int64_t i = 0; points && i < n; ++i) Add(points[i].x, points[i].y);
  }
  // Both corners of a box given as {x1, y1, x2, y2}, inverted or not.
  void AddBox(const float* box) {
    Add(box[0], box[1]);
    Add(box[2], box[3]);
  }
  // An empty box stores as (0, 0, 0, 0).
  void Store(float* extent) const {
    if (Empty()) {
      std::fill(extent, extent + 4, 0.0f);
    } else {
      std::copy(b, b + 4, extent);
    }
  }
};

// Per-kind updates of the stored extent; 0 done. The symbol instance routine
// returns 1 with error 6 for a null record or one without a symbol.
int OB_UpdateCalloutExtent(HV_CalloutObject* callout);
int OB_UpdateCellArrayExtent(HV_CellArrayObject* cells);
// With `centreSquare` the stored extent becomes the centre +- the larger
// radius; `box` (may be null) receives the result too.
int OB_UpdateArcExtent(HV_ArcObject* arc, float* box, int centreSquare);
int OB_UpdatePolylineExtent(HV_PolylineObject* polyline);
// OB_UpdatePolylineExtent for a polyline whose points' box the caller
// gathered already (as it converted them), so they are not walked again.
int OB_SetPolylineExtent(HV_PolylineObject* polyline, const OB_PointsBox& points);
// `sizeReference` scales markers of size mode 1 (0 from OB_UpdateObjectExtent).
int OB_UpdatePolymarkerExtent(HV_PolymarkerObject* markers, float sizeReference);
int OB_UpdateTextExtent(HV_TextObject* text);
int OB_UpdateTileArrayExtent(HV_TileArrayObject* tiles);
int OB_UpdatePolygonExtent(HV_PolygonObject* polygon);
int OB_UpdateSymbolInstanceExtent(HV_SymbolInstanceObject* instance);
int OB_UpdateBezierExtent(HV_BezierObject* curve);

// The geometric parts, without line-end symbols or property references.
// Each writes `box` and returns 1, or 0 (box unchanged) when nothing could
// be computed.
int OB_ComputeTextExtent(const HV_TextObject* text, float* box);
int OB_ComputeCalloutExtent(const HV_CalloutObject* callout, float* box);
int OB_ComputeTileArrayExtent(const HV_TileArrayObject* tiles, float* box);
int OB_ComputePolygonExtent(const HV_PolygonObject* polygon, float* box);
int OB_ComputePolymarkerExtent(const HV_PolymarkerObject* markers, float sizeReference, float* box);
int OB_ComputeCellArrayExtent(const HV_CellArrayObject* cells, float* box);
int OB_ComputeArcExtent(const HV_ArcObject* arc, float* box, int centreSquare);
int OB_ComputePolylineExtent(const HV_PolylineObject* polyline, float* box);
int OB_ComputeBezierExtent(const HV_BezierObject* curve, float* box);
// Min and max of the points; (0, 0) for both without points.
void OB_PointsBoundingBox(int count, const OB_Point* points, UT_Point* min, UT_Point* max);

// Unites the extents of the object's line-end symbols into its stored extent.
void OB_UpdateLineEndExtent(OB_Object* object);

// Extent of a view, group, sheet or graphic object, in sheet coordinates or
// (window flag 1) in window coordinates. 0 done (both points (0, 0) for a
// record without an extent); 1 for missing arguments, a view without a
// window, or window mode without a sheet.
int OB_GetAnyExtent(void* record, UT_Point* min, UT_Point* max, int window);
int OB_GetObjectExtent(void* record, UT_Point* min, UT_Point* max);
int OB_GetObjectExtentInWindow(void* record, UT_Point* min, UT_Point* max);
