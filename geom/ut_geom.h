// Small numeric helpers shared by the object model, the metafile loader, the
// drawing layer, the hit-region backend and the interactive tools: vector
// angles, intersections, rectangle tests, principal axes of a 2x2 map, exact
// sines and cosines in degrees, affine transforms, polyline thinning and
// straightness, point bounds, cell-raster step tables, rectangles as closed
// polygons, an integer square root and a not-a-number test.
//
// Coordinates are single-precision floats unless said otherwise; angles are
// in degrees unless a radians flag says otherwise.
#pragma once

#include <cmath>

struct OB_PolylineGeometry;

struct UT_Point {
  float x;
  float y;
};

struct UT_IPoint {
  int x;
  int y;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct UT_Transform {
  float a, b, c, d, e, f;
};

// Direction of (dx, dy) in [0, 2 pi), 0 for the null vector; degrees unless
// `radians` is non-zero. Note the argument order: dy first.
float UT_VectorAngle(float dy, float dx, int radians);

// UT_VectorAngle in radians, inline for the loops that take it per arc end.
// The constants are two pi, pi, a half and three halves of pi as floats.
inline float UT_VectorRadians(float dy, float dx) {
  // Along an axis the answer is known without the arc tangent, whose
  // argument is then a zero: that zero along the positive x axis, the
  // constant alone along the others.
  if (dy == 0.0f) {
    if (dx > 0.0f) return dy;
    if (dx < 0.0f) return 3.1415927f;
  } else if (dx == 0.0f) {
    if (dy > 0.0f) return 1.5707964f;
    if (dy < 0.0f) return 4.712389f;
  }
  if (std::fabs(dx) >= std::fabs(dy)) {
    if (dx > 0.0f) {
      const float angle = std::atan(dy / dx);
      return dy < 0.0f ? angle + 6.2831855f : angle;
    }
    if (dx < 0.0f) return std::atan(dy / dx) + 3.1415927f;
    return 0.0f;
  }
  if (dy >= 0.0f) return 1.5707964f - std::atan(dx / dy);
  return 4.712389f - std::atan(dx / dy);
}

// 1 with the crossing point of the two infinite lines, 0 when parallel.
int UT_IntersectLines(UT_Point* out, UT_Point start1, UT_Point end1, UT_Point start2,
                      UT_Point end2);

// 1 with the point when the segments cross, 2 when they are collinear and
// segment 2's ends lie on both sides of segment 1's start, else 0.
int UT_IntersectSegments(UT_Point* out, UT_Point p0, UT_Point p1, UT_Point q0, UT_Point q1);

// Non-zero when the segment crosses one of the rectangle's edges; `out` gets
// the point of the first edge hit (edges x = c1.x, y = c2.y, y = c1.y, x = c2.x).
int UT_SegmentCrossesRectangle(UT_Point* out, UT_Point start, UT_Point end, UT_Point corner1,
                               UT_Point corner2);

// 2 both ends inside, 0 both outside on one side, 1 otherwise.
int UT_ClassifySegment(UT_Point start, UT_Point end, UT_Point corner1, UT_Point corner2);

// Angles of the principal axes of the map with the given columns.
void UT_PrincipalAngles(UT_Point column1, UT_Point column2, float* anglePlus90, float* angle);
// cos(angle) column 1 + sin(angle) column 2.
void UT_MapAtAngle(UT_Point column1, UT_Point column2, float degrees, UT_Point* out);
void UT_PrincipalAxes(UT_Point column1, UT_Point column2, UT_Point* axis1, UT_Point* axis2);

// Sine and cosine of an angle in degrees, exact at multiples of 90.
void UT_SinCosDegrees(float degrees, float* sine, float* cosine);

// UT_TurnCosSin of a turn that is not zero: the last one asked for on the
// thread is kept, as a conic's points and then its box ask for the same one.
void UT_TurnCosSinKept(float radians, float* cosine, float* sine);

// The library's single-precision cosine and sine of a turn in radians; one
// and the signed zero that sin gives back for zero (most arcs), without a
// call.
inline void UT_TurnCosSin(float radians, float* cosine, float* sine) {
  if (radians == 0.0f) {
    *cosine = 1.0f;
    *sine = radians;
  } else {
    UT_TurnCosSinKept(radians, cosine, sine);
  }
}

// The map of the unit square scaled by (scaleX, scaleY), turned by `radians`
// and moved to `origin`; inline for the arc routines that make one per arc.
inline void UT_MakeTransform(UT_Point origin, float scaleX, float scaleY, float radians,
                             UT_Transform* out) {
  if (!out) return;
  float c, s;
  UT_TurnCosSin(radians, &c, &s);
  *out = {scaleX * c, scaleX * s, -scaleY * s, scaleY * c, origin.x, origin.y};
}

// The transform that applies `inner` first, then `outer`.
UT_Transform UT_ComposeTransforms(const UT_Transform& outer, const UT_Transform& inner);

// Drops points of an integer polyline that lie within `tolerance` pixels of
// the line kept so far; rewrites the points in place and returns the new count.
int UT_ThinPolyline(UT_IPoint* points, int count, int tolerance);

// 1 when every inner point lies within `tolerance` of the chord (1 for two
// points or fewer), else 0.
int UT_IsNearlyStraight(const UT_Point* points, int count, float tolerance);

// Bounds of the points; with none the minima stay at FLT_MAX and the maxima at -FLT_MAX.
void UT_PointsBounds(const UT_Point* points, int count, float* minX, float* minY, float* maxX,
                     float* maxY);

// Integer-valued steps (stored as floats) whose sums walk the edge P to Q over
// `columns` cells and Q to R over `rows` cells. 1 done; 0 for a degenerate
// parallelogram or a count below 1.
int UT_SplitParallelogram(UT_Point p, UT_Point q, UT_Point r, int columns, int rows, float* columnX,
                          float* columnY, float* rowX, float* rowY);

// Fills `out` with a new closed five-point polygon (kind 2) of the rectangle
// spanned by two corners, mapped through `transform` (null: identity) and then
// multiplied by `scale` when `scaleFlag` is 1. Corners are float pairs in mode
// 0 and double pairs in mode 1. 0 done; 1 for another mode or no memory; 2
// when the mapped corners share an x or a y.
int UT_RectangleToPolygon(OB_PolylineGeometry* out, const void* corner1, const void* corner2,
                          int mode, int scaleFlag, double scale, const UT_Transform* transform);

// floor(sqrt(n)); -1 for negative n.
int UT_ISqrt(int n);

// 1 when the value is not a number.
int UT_IsNaN(double value);
