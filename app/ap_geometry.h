// Plane geometry for interactive drawing and snapping: angles, distances,
// circles and arcs through points, ellipses on isometric faces, intersections
// of lines, circles, ellipses and arcs, centres and scale ratios. Angles are
// degrees unless said otherwise; coordinates are world coordinates.
// Everything here is stateless. Functions return 1 on success, 0 for
// degenerate input, unless said otherwise.
#pragma once

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"

struct HV_ArcObject;
struct OB_Window;

// Isometric face of a window: {active flag, face code 1..5}.
struct AP_FaceRecord {
  int Active;
  int Face;
};

// One intersection point as the snapping records hold it: flag 1, the point,
// the centres of both curves, the other fields 0.
struct AP_SnapRecord {
  int Flag;
  UT_Point Point;
  UT_Point Centre1;
  UT_Point Centre2;
  float Direction;
  float Length;
  int Kind;
};

float AP_Distance(float x1, float y1, float x2, float y2);
// Direction of the point from the origin, 0 <= a < 360; equal points 180.
float AP_PointAngle(const UT_Point* point, const UT_Point* origin);
// Direction in (-180, 180]; sense 1 measures clockwise (atan2(-dy, dx)).
float AP_DirectionAngle(const UT_Point* from, const UT_Point* to, int sense);
void AP_ExtendBox(UT_Point* min, UT_Point* max, const UT_Point* otherMin, const UT_Point* otherMax);
float AP_PointLineDistance(const UT_Point* point, const UT_Point* start, const UT_Point* end,
                           int segment);
void AP_PointAtDistance(const UT_Point* point, const UT_Point* origin, float distance,
                        UT_Point* out);
int AP_CircleThroughPoints(const UT_Point* p1, const UT_Point* p2, const UT_Point* p3,
                           float* radius, UT_Point* centre);
int AP_RadiusFromPoints(const UT_Point* centre, const UT_Point* point, float* radius);
int AP_ArcThroughPoints(const UT_Point* start, const UT_Point* middle, const UT_Point* end,
                        float* radius, UT_Point* centre, float* startAngle, float* endAngle);
int AP_ArcFromCentre(const UT_Point* centre, const UT_Point* start, const UT_Point* end,
                     float* radius, float* startAngle, float* endAngle);
int AP_ArcAngles(const UT_Point* centre, const UT_Point* start, const UT_Point* end,
                 float* startAngle, float* endAngle);
int AP_RadiiNearlyEqual(float r1, float r2);
int AP_ArcIsClosed(const OB_ArcGeometry* arc);
int AP_UsePlaneToFace(int plane);

// Ellipse from the points of an ellipse prompt (types 25..31, 32..38). May
// rewrite points (the centre replaces the first point for some types); axis
// 1 is also an in-value (the radius) for types 30/37.
int AP_EllipseFromPromptPoints(UT_Point* points, int type, const AP_FaceRecord* face, int mirror,
                               float* axis1, float* axis2, float* rotation);
// Rotation and tilt (radians) of the face's projection.
int _AP_GetEllipseProjection(const AP_FaceRecord* face, float* rotation, float* tilt);
void AP_ParallelogramCorner(UT_Point* points);
int AP_ProjectRectangle(const UT_Point* corner1, const UT_Point* corner2, int face,
                        UT_Point* out);
void AP_ScaleRatios(const UT_Point* origin, const UT_Point* newPoint, const UT_Point* oldPoint,
                    float* sx, float* sy);
int AP_PolygonCentre(const UT_Point* points, int count, UT_Point* out);
float AP_TriangleArea(const UT_Point* a, const UT_Point* b, const UT_Point* c);
int AP_TriangleCentroid(const UT_Point* a, const UT_Point* b, const UT_Point* c, UT_Point* out);
// Line A[i]-B[i] with line A[j]-B[j]; asLines 1 for infinite lines, else
// segments (the point is written either way when the lines are not parallel).
int AP_IntersectLines(const UT_Point* a, const UT_Point* b, int i, int j, int asLines,
                      UT_Point* out);
int AP_IntersectArcs(const OB_ArcGeometry* a, const OB_ArcGeometry* b, AP_SnapRecord* out,
                     int capacity, int* count);
// Points where the segment meets the circle; the count (0..2).
int AP_IntersectSegmentCircle(const UT_Point* centre, float radius, const UT_Point* start,
                              const UT_Point* end, UT_Point* out);
int AP_IntersectSegmentEllipse(const OB_ArcGeometry* arc, const UT_Point* start,
                               const UT_Point* end, UT_Point* out);
int AP_AngleWithinArc(const OB_ArcGeometry* arc, const UT_Point* point);
int AP_ArcPointTowards(HV_ArcObject* arc, const UT_Point* point, UT_Point* out);
// Points of the conic; a new block in *points (freed by the caller).
int AP_FlattenArc(const UT_Point* centre, float radius1, float radius2, float rotation,
                  const UT_Point* start, const UT_Point* end, UT_Point** points, int* count);
int AP_GetTransformCentre(void* object, UT_Point* out);
int AP_GetObjectsCentre(void** objects, int count, UT_Point* out);
