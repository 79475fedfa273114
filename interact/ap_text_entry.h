// Text typed straight into the drawing at a world location.
#pragma once

#include "geom/ut_geom.h"

struct OB_Window;

// Takes keys into `buffer` (room for `maximum` characters and the end) with
// the text shown at the location in the default text attributes, aligned
// by the anchor (-1: as they are) and turned by the transform (may be
// null): Enter ends, a click outside the drawing cancels and empties the
// text, Backspace removes the last character, a click inside is ignored;
// the entry ends when the text reaches the maximum. 1 when text is left,
// 0 when it is empty or the window has no target sheet.
int AP_EnterText(OB_Window* window, char* buffer, int maximum, const UT_Point* location, int anchor,
                 const UT_Transform* transform);
