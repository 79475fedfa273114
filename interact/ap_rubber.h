// What a waiting prompt shows: the rubber band of its feedback kind, guides
// through the cursor, the cross while shift constrains, the snap marker,
// and the coordinate read-out in the status line.
//
// Everything is drawn in inverting mode on the prompt's canvas, so the same
// call with the same state both draws and erases.
#pragma once

#include <cstdint>

#include "geom/ut_geom.h"
#include "interact/ap_prompt.h"

// Drag outlines (user data of feedback kinds 4, 39, 40, 41), in device
// pixels. Point lists are relative lists (see AP_RelativePointList).
struct AP_DragPolyline {
  int Count;
  int WholeMove;  // 1: all points move together
  UT_IPoint* Points;
  unsigned char* Fixed;  // a set byte keeps that point in place; may be null
  int SegmentPairs;      // 1: the points are independent two-point segments
};
struct AP_DragArc {
  int Radius;
  int16_t CentreX, CentreY, StartX, StartY, EndX, EndY;
  int MoveStart, MoveEnd;
};
struct AP_DragEllipse {
  UT_IPoint Axis1, Axis2;
  int16_t CentreX, CentreY, StartX, StartY, EndX, EndY;
  int Rotation;
  int MoveStart, MoveEnd;
};
struct AP_DragOutlines {
  int PolylineCount;
  AP_DragPolyline* Polylines;
  int ArcCount;
  AP_DragArc* Arcs;
  int EllipseCount;
  AP_DragEllipse* Ellipses;
  int16_t CentreX, CentreY;  // device
  UT_Point WorldCentre;
};

// User data of the page rectangle (feedback kind 13): world.
struct AP_PagePrompt {
  float Width, Height;
  float Left, Bottom, Right, Top;  // margins
};

// Builds a relative list from device points: each coordinate clamped to
// -8000..8000 (not a number gives -8000) and rounded to the nearest
// integer with halves toward zero; the first pair is absolute, each further
// pair the difference to the previous point, and pairs that do not move are
// dropped. `out` holds `count` entries; the number written.
int AP_RelativePointList(const UT_Point* points, int count, UT_IPoint* out);
// Rounds to the nearest integer, halves toward zero (2.5 gives 2).
int AP_RoundHalfTowardZero(double value);

// Installs the guide and feedback routines of the prompt's feedback kind;
// called when a prompt starts.
void AP_InstallPromptFeedback(PromptContext* p);
// A pan prompt's drag ends at its release: the view stays where the drag
// left it, and a press resumes dragging from there (1; 0 when no drag was
// let go), so that the drags of one pan add up.
void AP_ReleasePanDrag(PromptContext* p);
int AP_ResumePanDrag(PromptContext* p);
void AP_DrawFeedback(PromptContext* p);
// The rubber band of the feedback kind (the feedback routine).
void AP_DrawKindFeedback(PromptContext* p);
void AP_DrawPointPolyline(PromptContext* p);
void AP_DrawCursorCross(PromptContext* p, int fromCursor);
void AP_InstallPromptGuides(PromptContext* p);
// Guides of the projected circles and ellipses: the angle guides only,
// while the Crosshair preference is on.
void AP_InstallIsoGuides(PromptContext* p);
void AP_DrawRulerMarkers(PromptContext* p);
// A curve given in world coordinates, drawn through the view as one
// relative polyline of at most 365 points.
void AP_DrawProjectedCurve(PromptContext* p, const UT_Point* centre, float radius1, float radius2,
                           float rotation, const UT_Point* start, const UT_Point* end);
// After a view change: device copies of the points and the anchor again
// from their world coordinates, the canvas reset to the client area.
void AP_RefreshPromptPoints(PromptContext* p);
void AP_RefreshPromptAnchor(OB_Window* window);
// Re-projects the feedback after a view change: `inverse` is the inverse
// view transform that was valid before it (device pixels to window
// coordinates). With redraw 1 the feedback is drawn again.
void AP_TransformFeedback(PromptContext* p, const UT_Transform* inverse, int redraw);
// The coordinate read-out of the status line; the text shown is also left
// in `text` when given (`size` bytes).
void AP_DisplayCoords(PromptContext* p);
void AP_FormatCoords(PromptContext* p, char* text, int size);
