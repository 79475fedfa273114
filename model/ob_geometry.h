// Geometry records of the object model: stored points, polyline geometries
// and Bezier segments, with the point-list helpers that build them.
#pragma once

#include <cstdint>

// A stored coordinate in sheet units; flag bit 0 = the point is selected.
struct OB_Point {
  float x;
  float y;
  int32_t flags;
};

enum : int32_t {
  OB_POLYLINE = 0,
  OB_DISJOINT_PAIRS = 1,
  OB_CLOSED_POLYGON = 2,
  OB_POLYGON_SET = 3,
};

// Field masks of OB_PolylineGeometry for copy and free.
enum : unsigned {
  OB_POLYLINE_KIND_MASK = 1,
  OB_POLYLINE_COUNT_MASK = 2,
  OB_POLYLINE_POINTS_MASK = 4,
  OB_POLYLINE_EDGES_MASK = 8,
  OB_POLYLINE_ALL_MASK = 15,
};

struct OB_PolylineGeometry {
  int32_t kind;        // OB_POLYLINE ... OB_POLYGON_SET
  int32_t npoints;     // number of points
  OB_Point* points;    // npoints points, owned
  int32_t* edgeFlags;  // polygon sets: edge flag of the edge leaving each point, owned; else null
};

// One entry of a Bezier curve: incoming control point, anchor, outgoing control point.
struct OB_BezierSegment {
  OB_Point in;
  OB_Point anchor;
  OB_Point out;
};

// New heap list of `count` points from (x, y) float pairs, flags cleared.
// 1 done; 0 with *out null for a null out or array, a count below 1 or no memory.
int OB_MakePointList(OB_Point** out, int count, const float* xy);

// Copies the field groups selected by `mask` (deep-copying points and edge
// flags); 1 done, 0 when memory runs out (the destination is then partly filled).
int OB_CopyPolylineGeometry(OB_PolylineGeometry* dst, const OB_PolylineGeometry* src,
                            unsigned mask);

// Frees the owned lists selected by `mask` and, when `freeBlock` is non-zero, the record itself.
void OB_FreePolylineGeometry(OB_PolylineGeometry* geometry, unsigned mask, int freeBlock);
