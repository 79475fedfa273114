// Curves as values, with no drawing context: elliptic arcs as point lists in
// whole-degree steps, the parametric angles of an arc's end vectors, arc
// bounds, cubic Bezier flattening by recursive subdivision, and the small
// angle functions that the object model, the drawing layer and the object
// queries share.
//
// The flattening result lives in a process-wide buffer that stays valid
// until the next call; nothing here is re-entrant.
#pragma once

#include <cstdint>

#include "geom/ut_geom.h"

enum : int {
  DID_FLATTEN_POINTS_MAX = 1024,  // flattening buffer
  DID_ARC_POINTS_MAX = 364,       // points DID_TessellateArc may write
};

// 2 pi as the drawing layer writes it.
constexpr float DID_TWO_PI = 6.2831855f;

// One cubic Bezier: start, two control points, end.
struct DID_Cubic {
  UT_Point p[4];
};

// {cos, sin} of one degree step.
struct DID_DegreeEntry {
  float cos;
  float sin;
};
struct DID_WholeDegreeEntry {
  double cos;
  double sin;
};

// The one-degree table: entry i from the angle i x 0.017453293005625408
// radians accumulated by repeated addition, stored in single precision.
// Built on first use; DID_Start builds it eagerly.
const DID_DegreeEntry* DID_OneDegreeTable(void);
// Exact {cos, sin} of i whole degrees, 0 <= i < 360, in double precision.
const DID_WholeDegreeEntry* DID_WholeDegreeTable(void);

// The map of the unit circle onto the ellipse of semi-axes `radiusX` (along
// `rotation`, radians) and `radiusY` about `centre`, followed by `outer`
// when given.
UT_Transform DID_EllipseTransform(UT_Point centre, float radiusX, float radiusY, float rotation,
                                  const UT_Transform* outer);

// Parametric angles t0, t1 (radians) of the ellipse points with the polar
// directions of `start` and `end` (relative to the centre). 0 and 2 pi when
// the vectors coincide within 0.00001 or a radius is below 0.00001.
void DID_EllipseArcAngles(UT_Point start, UT_Point end, float rotation, float radiusX,
                          float radiusY, float* t0, float* t1);
// The direction of an end vector as the end angles take it: its polar
// angle (UT_VectorRadians), zero within 0.0001 of zero. Worked out ahead of
// what the arc's rotation waits on, it overlaps that work.
inline float DID_EndDirection(UT_Point v) {
  const float angle = UT_VectorRadians(v.y, v.x);
  return std::fabs(angle) < 0.0001f ? 0.0f : angle;
}
// DID_EndDirection of an arc's two end vectors, out of line: the
// conversion of an arc's ends and its bounds run this one copy.
void DID_EndDirections(UT_Point start, UT_Point end, float* startDirection, float* endDirection);
// An end direction less the rotation, taken into the first turn when it
// falls below it: the polar angle the end angles start from.
inline float DID_AlphaOfDirection(float direction, float rotation) {
  const float alpha = direction - rotation;
  return alpha < 0.0f ? alpha + DID_TWO_PI : alpha;
}
// DID_EllipseArcAngles of end vectors that differ, from their ends' polar
// angles less the rotation (DID_AlphaOfDirection).
void DID_EllipseArcAnglesOfAlphas(float alphaA, float alphaB, float radiusX, float radiusY,
                                  float* t0, float* t1);
// DID_EllipseArcAngles of end vectors that differ, from their directions.
// Inline for the common case, a circle with both alphas within the first
// turn, where the parametric angles are the alphas themselves (a negative
// zero made positive); the floats below two pi are those below its float.
inline void DID_EllipseArcAnglesOfDirections(float startDirection, float endDirection,
                                             float rotation, float radiusX, float radiusY,
                                             float* t0, float* t1) {
  const float a = DID_AlphaOfDirection(startDirection, rotation);
  const float b = DID_AlphaOfDirection(endDirection, rotation);
  if (radiusX == radiusY && radiusX >= 0.00001f && a >= 0.0f && a < DID_TWO_PI && b >= 0.0f &&
      b < DID_TWO_PI) {
    if (t0) *t0 = a + 0.0f;
    if (t1) *t1 = b + 0.0f;
    return;
  }
  DID_EllipseArcAnglesOfAlphas(a, b, radiusX, radiusY, t0, t1);
}
// The same for one vector; 0 when a radius is not above 0.00001.
void DID_EllipseAngle(UT_Point vector, float rotation, float radiusX, float radiusY, float* t);
// The parametric angles an arc of closure `closure` is drawn between: those
// of its end vectors, except that a closed conic runs a whole turn from its
// start, and so does a pie whose ends meet, whose radius then goes to its
// start point.
void DID_ArcDrawAngles(UT_Point start, UT_Point end, float rotation, float radiusX, float radiusY,
                       int closure, float* t0, float* t1);

// Points of the arc in steps of whole degrees (15 unless the tolerance asks
// for finer), the ends computed exactly, closed through the centre (pie) or
// by its first point (chord). Null vectors stand for (1, 0); `transform`, when
// given, is applied after the ellipse. `points` must hold DID_ARC_POINTS_MAX
// entries. 1 done; 0 for a null out argument or values that are not finite
// (count 0).
int DID_TessellateArc(UT_Point centre, float radiusX, float radiusY, const UT_Point* start,
                      const UT_Point* end, float rotation, int closure, float tolerance,
                      UT_Point* points, int* count, const UT_Transform* transform);

// Degrees between conic points for an ellipse transform: coarser for curves
// that are small on the device (90 below 3 pixels across).
int DID_ConicAngleStep(const UT_Transform* transform);

// Bounds {min x, min y, max x, max y} of the open arc tessellated with the
// tolerance, taking in the centre when `includeCentre` is set. 1 done, 0 for
// a null box or values that are not finite.
int DID_ArcBounds(UT_Point centre, float radiusX, float radiusY, UT_Point start, UT_Point end,
                  float rotation, int includeCentre, float tolerance, float box[4]);

// 0.008 of the larger side of the cubic's bounding box, at least 0.0001.
float DID_CubicTolerance(const DID_Cubic* cubic);

// Flattens one cubic (through `transform` when given) into the flattening
// buffer; a tolerance not above 0 takes DID_CubicTolerance. A curve that
// would need more points than the buffer holds is flattened again with a
// coarser tolerance until it fits, so the list always follows the whole
// curve. `lineFlag` is set when the result is the two ends. 1 done; 0 for a
// null argument or coordinates that are not finite.
int DID_FlattenBeziers(const DID_Cubic* cubic, float tolerance, const UT_Transform* transform,
                       const UT_Point** points, int* count, int* lineFlag);
// Widens `box` {min x, min y, max x, max y} by the points DID_FlattenBeziers
// gives for the cubic (no transform), taken in their order, without
// keeping them. 1 done; 0 for a null argument or coordinates that are not
// finite (the box unchanged).
int DID_FlattenedBezierBounds(const DID_Cubic* cubic, float tolerance, float box[4]);
// Rotation in degrees that the object queries report for an up vector
// (x1, y1) and a base vector (x2, y2), rounded to 0.01.
void DID_VectorAngleDegrees(float x1, float y1, float x2, float y2, float* degrees);

// The foot of the perpendicular from (px, py) onto the line of the segment,
// start + t (end - start), with its parameter t; t is 0 when the segment's
// squared length lies within +-0.000001. Always 1.
int DID_SegmentFoot(float px, float py, float x0, float y0, float x1, float y1, UT_Point* foot,
                    float* parameter);
