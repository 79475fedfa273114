// Geometry records of the object model: stored points, polyline geometries
// and Bezier segments, with the point-list helpers that build them.
#pragma once

#include <cstddef>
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

// Closure kinds of an arc; any other value draws as an open arc.
enum : int32_t {
  OB_ARC_OPEN = 0,
  OB_ARC_PIE = 1,    // closed through the centre
  OB_ARC_CHORD = 2,  // closed by the line between the ends
  // The whole ellipse as a closed curve (CIRCLE, ELLIPSE, a closed arc of a
  // full turn): filled by its interior style, whatever its end points say.
  OB_ARC_CLOSED = 3,
};

// Field masks of OB_ArcGeometry for copy.
enum : unsigned {
  OB_ARC_CENTRE_MASK = 1,
  OB_ARC_RADIUS1_MASK = 2,
  OB_ARC_RADIUS2_MASK = 4,
  OB_ARC_ROTATION_MASK = 8,
  OB_ARC_START_MASK = 0x10,
  OB_ARC_END_MASK = 0x20,
  OB_ARC_CLOSURE_MASK = 0x40,
  OB_ARC_ALL_MASK = 127,
};

// An elliptic arc: the ellipse of semi-axes `radius1` (along `rotation`,
// radians) and `radius2` about `centre`, from `start` to `end`
// counter-clockwise; equal start and end make the full ellipse, which is a
// closed curve only with the closure OB_ARC_CLOSED.
struct OB_ArcGeometry {
  int32_t closure;  // OB_ARC_OPEN, OB_ARC_PIE, OB_ARC_CHORD or OB_ARC_CLOSED
  OB_Point centre;
  float radius1;
  float radius2;
  float rotation;
  OB_Point start;
  OB_Point end;
};

// New heap list of `count` points from (x, y) float pairs, flags cleared.
// 1 done; 0 with *out null for a null out or array, a count below 1 or no memory.
int OB_MakePointList(OB_Point** out, int count, const float* xy);

// A block of `bytes` for data made by the thousand (a drawing's load):
// carved from shared chunks of memory instead of a heap block each (a large
// one is a heap block). It goes back only through OB_FreeCarvedBlock, which
// also frees any other heap block; null is ignored. Null for 0 bytes or no
// memory.
void* OB_NewCarvedBlock(size_t bytes);
void OB_FreeCarvedBlock(void* block);

// A point list for a polyline geometry made by the thousand (a drawing's
// load): a carved block (OB_NewCarvedBlock).
// Such a list goes back only through OB_FreePointList, which
// OB_FreePolylineGeometry and OB_CopyPolylineGeometry use, so the geometry
// that holds it must be freed and replaced only through those. Null for a
// count below 1 or above INT32_MAX, or no memory.
OB_Point* OB_NewPointList(int64_t count);
// Gives back a list from OB_NewPointList, or frees any other heap list of
// points; null is ignored.
void OB_FreePointList(OB_Point* points);

// Copies the field groups selected by `mask` (deep-copying points and edge
// flags); 1 done, 0 when memory runs out (the destination is then partly filled).
int OB_CopyPolylineGeometry(OB_PolylineGeometry* dst, const OB_PolylineGeometry* src,
                            unsigned mask);

// Frees the owned lists selected by `mask` and, when `freeBlock` is non-zero, the record itself.
void OB_FreePolylineGeometry(OB_PolylineGeometry* geometry, unsigned mask, int freeBlock);
