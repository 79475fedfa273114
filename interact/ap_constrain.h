// Constraints on the next point of a prompt: the point routines that move
// the cursor point onto a direction, a square, a ratio, a scale line, a
// size or a wrap path, and the constraint angle taken when shift goes down.
//
// Which copies a routine moves: 0 the device cursor point (pointer motion),
// 1 the device cursor point and the world point at the point count (point
// entry), 2 that world point only (read-out and snapping under shift).
#pragma once

#include "geom/ut_geom.h"
#include "interact/ap_prompt.h"

struct AP_WindowData;

// User data of the wrap prompt (type 66).
struct AP_WrapPrompt {
  float Angle;         // radians: direction of the shift constraint
  void* Path;          // the polyline object the point slides along
  UT_Point PathPoint;  // world: the point of the path found last
  int Mode;            // 3: the path is moved by the transform
  int Segment;         // segment of the path nearest to the cursor
  UT_Transform Transform;
  UT_Point Origin;  // world: the wrap origin, taken while shift is held
};

// User data of the regular-polygon prompts (feedback kinds 6 to 9).
struct AP_PolygonPrompt {
  int Sides;
  float Radius;    // world
  float Fillet;    // world
  float Rotation;  // degrees
};

// User data of the sized rectangles (feedback kinds 12, 47, 48): world.
struct AP_SizePrompt {
  float Width, Height;
};

// Runs the prompt's point routine on the copies; the routine's result, 0
// without a routine.
int AP_ApplyPointRoutine(PromptContext* p, int which);
void AP_ComputeConstraintAngle(PromptContext* p, AP_WindowData* record);
// The point routine of a prompt type; null for none.
AP_PointRoutine AP_PointRoutineOfType(int type);

void AP_ConstrainToAngle(PromptContext* p, int which);
void AP_ConstrainSquare(PromptContext* p, int which);
// The user data is the float height/width ratio; 0 or a ratio that is not
// a number leaves the point where it is.
void AP_ConstrainRatio(PromptContext* p, int which);
void AP_ConstrainScale(PromptContext* p, int which);
// A rectangle without a usable width-to-height ratio stays unconstrained.
void AP_ConstrainSizeRatio(PromptContext* p, int which);
void AP_ConstrainToPath(PromptContext* p, int which);
void AP_ResetPolygonRotation(PromptContext* p, int which);
// Orthogonal projection of (x, y) onto the line through the anchor at the
// prompt's constraint angle (counter-clockwise on the screen: y downwards).
void AP_ProjectOnAngleLine(float* x, float* y, float ax, float ay, PromptContext* p);
