// Group animation: moves sheets of a window, or groups of one sheet, along
// a path of up to ten moves, drawn frame by frame from layered off-screen
// pictures (what lies below, what moves, what lies above), each move
// speeding up and slowing down evenly, and then leaves them at their new
// place in the model.
#pragma once

#include "geom/ut_geom.h"

struct OB_Sheet;
struct OB_Window;

enum : int {
  AP_ANIMATE_MAX_MOVES = 10,
  AP_ANIMATE_MAX_POSITIONS = 2048,
};

// Layer bits: which off-screen pictures were made.
enum : int {
  AP_LAYER_BELOW = 1,
  AP_LAYER_MOVING = 2,
  AP_LAYER_MOVING_MASK = 4,
  AP_LAYER_ABOVE = 8,
  AP_LAYER_ABOVE_MASK = 16,
};

// Runs the animation. Sheets: the named ones (null-ended; unknown names are
// skipped) or, with `allSheets` or no names, all of the window's. Groups
// (only with exactly one sheet): the named ones or, with `allGroups`, all of
// the sheet's; without either the sheets move. Moves beyond ten are
// ignored; `relative` 1: displacements, 0: absolute targets of the sheets'
// origin. 1 when it ran and the model was updated, else 0 with the model
// unchanged.
int AP_AnimateGroups(OB_Window* window, const char* const* sheetNames, int allSheets,
                     const char* const* groupNames, int allGroups, float duration,
                     const UT_Point* moves, int count, int relative);

// Relative moves copied; absolute targets become the first target minus the
// sheets' common origin, then the differences of consecutive targets. 0
// when the sheets do not share one origin.
int AP_RelativeMoves(const UT_Point* moves, int count, int relative, OB_Sheet* const* sheets,
                     int sheetCount, UT_Point* out);
// Each sheet's origin moved by (dx, dy), or set to it when not relative; its
// groups' stored extents refreshed. 1.
int AP_MoveSheets(OB_Sheet* const* sheets, int count, float dx, float dy, int relative);
// The step time the frames are planned with: the measured time of one
// frame, never below what keeps the path within the position capacity.
double AP_AnimationStepTime(double measured, double duration);
// Displacements from the start of every frame of the path (at most
// `capacity`). Each move of non-zero length gets a share of the duration
// proportional to its length and at least one frame; the last takes what
// remains. 0 when the path has no length or the capacity is exceeded.
int AP_PlanMotion(const UT_Point* moves, int count, double duration, double step, int capacity,
                  UT_Point* out, int* outCount);
// Per-frame distances of one move of `steps` frames that starts and ends
// slowly; they add up to the distance.
void AP_EaseSteps(double distance, double time, double step, int steps, double* out);
// Cumulative positions along the direction `angle` from (x, y).
void AP_PlaceSteps(double angle, const double* distances, int count, double x, double y,
                   UT_Point* out);
