// Picking: the tolerances with which selection compares geometry and
// values, and the indication of objects by a click or a box drag.
#pragma once

#include "geom/ut_geom.h"

struct OB_Object;
struct OB_Window;

// Kinds of AP_ValuesMatch.
enum { AP_VALUE_LENGTH = 0, AP_VALUE_ANGLE = 1, AP_VALUE_RATIO = 2 };

// 0.001 of the smaller side of the target window's extent, world units.
// 1, or 0 with 0 when there is no target window.
int AP_GetLinearTolerance(float* tolerance);
// match = 1 when the object's value a and the wanted value b agree within
// the tolerance of the kind under the SelectionTolerance preference:
// lengths by the larger of the linear tolerance and 5 % of a, ratios by 5 %
// of a (both halved at 0, doubled at 2), angles (radians, any turn) by
// pi/200 (pi/400 at 0, pi/100 at 2). A value that is not finite never
// matches, nor does an unknown kind. 1.
int AP_ValuesMatch(float a, float b, int kind, int* match);
// Prompt text of an indication purpose.
const char* AP_IndicationPrompt(int purpose);
// Lets the user click (one point) or drag a box (two points) over the
// target container, from -xy options or interactively, and selects what it
// hits: a click the topmost object under a 4-pixel box, a box by the
// SelectionMode preference (0 enclosed, 1 touched, 2 enclosed when dragged
// leftwards, else touched). `box` (3 points) receives the points. The
// container's fully selected objects after the pick in a new list (free());
// their count, 0 for none or no container, -1 when no point was entered.
int AP_IndicateObjects(OB_Window* window, OB_Object*** objects, int purpose, UT_Point* box,
                       int* argc, char** argv);
