// Snapping: near the pointer, a better point than the raw position — a
// control point, a polymarker node, an intersection, a segment midpoint, a
// point touching or tangent to a curve, a direction perpendicular or
// parallel to the last segment, the last length again, or a grid point.
// The gravity search runs before each event and marks its winner; the key
// searches run on demand. Object searches run in sheet coordinates.
#pragma once

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"
#include "interact/ap_prompt.h"

// Snap kinds.
enum {
  AP_SNAP_NONE = 0,
  AP_SNAP_POINT = 1,
  AP_SNAP_MIDPOINT = 2,
  AP_SNAP_NODE = 3,
  AP_SNAP_PERPENDICULAR = 4,
  AP_SNAP_PARALLEL = 5,
  AP_SNAP_TOUCH = 6,
  AP_SNAP_INTERSECTION = 7,
  AP_SNAP_TANGENT = 8,
  AP_SNAP_GRID = 9,
  AP_SNAP_EQUAL_LENGTH = 10,
};

// Most rounds of the tangent continuation before it gives up.
enum { AP_TANGENT_ROUNDS_MAX = 100 };

void AP_SnapAtPointer(PromptContext* p);
// Key searches at a world position; 1 when a point was found (the snapped
// point is set and the snapped-point flag raised).
int AP_SnapPoint(PromptContext* p, const UT_Point* at, int selectedOnly);
int AP_SnapNode(PromptContext* p, const UT_Point* at, int selectedOnly);
int AP_SnapIntersection(PromptContext* p, const UT_Point* at);
int AP_SnapMidpoint(PromptContext* p, const UT_Point* at);
int AP_SnapCentre(PromptContext* p, const UT_Point* at);
int AP_SnapGrid(PromptContext* p, const UT_Point* at);
int AP_SnapTouch(PromptContext* p, const UT_Point* at);
int AP_SnapTangent(PromptContext* p, const UT_Point* at);
int AP_SnapAlongAngle(PromptContext* p, const UT_Point* at);
int AP_SnapPerpendicular(PromptContext* p, const UT_Point* at);
int AP_SnapEqualLength(PromptContext* p, const UT_Point* at);
int AP_SnapMidpointNear(PromptContext* p, const UT_Point* at, int selectedOnly);

void AP_ToggleSnapMarker(PromptContext* p);
// The label of the shown snap kind: the read-out's prefix with the read-out
// on, the status-line name with it off.
void AP_SnapLabel(PromptContext* p, char* buffer, int size);

// The tangent point of a curve seen from a point, the one nearer to `near`;
// 0 when the point lies inside the curve.
int AP_TangentPoint(const OB_ArcGeometry* curve, const UT_Point* from, const UT_Point* near,
                    UT_Point* out);
// The line touching both curves, from p0 on A and p1 on B; on success p0
// and p1 are replaced by the two touching points. 0 when a step fails or no
// convergence comes within AP_TANGENT_ROUNDS_MAX rounds.
int AP_TangentBetweenCurves(const OB_ArcGeometry* a, const OB_ArcGeometry* b, UT_Point* p0,
                            UT_Point* p1);
// At the end of a step whose point snapped as a tangent after a step that
// touched a curve: the last two points become the touching points of the
// line tangent to both curves (world, device and the anchor). 1 when they
// were replaced.
int AP_ContinueTangent(PromptContext* p);
// Keeps the curve the entered point touched for the next step's tangent
// (valid only after a touch on a curve).
void AP_SaveTouchedCurve(PromptContext* p, int status);
