// Kind records of the graphic objects: the geometry, attributes, extent and
// group of one object of each kind.
#pragma once

#include <cstdint>

#include "model/ob_geometry.h"

struct OB_Group;
struct UT_Transform;

// Continuity values of a Bezier curve.
enum : int32_t { OB_BEZIER_CONTINUOUS = 2 };

// Bezier curve (kind 16). A cubic runs from an entry's anchor through its
// outgoing control point and the next entry's incoming control point to the
// next entry's anchor; continuous curves use every consecutive pair of
// entries, discontinuous ones take the entries two by two.
struct HV_BezierObject {
  int32_t continuity;         // OB_BEZIER_CONTINUOUS, anything else discontinuous
  int32_t nanchors;           // entries in `anchors`
  OB_BezierSegment* anchors;  // owned
  float extent[4];            // min x, min y, max x, max y
  OB_Group* group;            // group the object belongs to, or null
};

// Flattens every cubic of the curve in order (mapped through `transform`
// when given; callers pass mode 0) into one new heap array of x, y float
// pairs, consecutive equal points merged. 1 done, with a null array and
// count 0 when the curve has no cubic; 0 with null and 0 for a null argument,
// a malformed anchor list or coordinates that are not finite.
int OB_FlattenPolybezier(const HV_BezierObject* curve, const UT_Transform* transform, int mode,
                         float** xy, int* count);

// Flattens every cubic of the curve (through `transform` when given) with
// the tolerance (not above 0: relative to each cubic's size) into one new
// heap array of x, y pairs, all points in order. 1 done (count 0 and no
// array when no point results); 0 for a missing argument, a curve without a
// cubic or a failed flattening.
int OB_FlattenBezier(const HV_BezierObject* curve, const UT_Transform* transform, float tolerance,
                     float** xy, int* count);

// A new open polyline geometry of the flattened curve. 1 done; 0 with *out
// null when fewer than two points result or memory runs out.
int OB_BezierToPolyline(const HV_BezierObject* curve, OB_PolylineGeometry** out, float tolerance);

// Gives the hit-region dispatcher the object-model operations it builds
// curve regions with. Called once at start-up.
void OB_InstallHitRegionServices(void);
