// The plug-in's own cursor pictures: the hand over hotspots, the pan hand,
// the pencil, the text cursor, the eraser, the filter and the paint brush,
// kept as the module's cursor resources under the ids the cursor loader
// asks for.
#pragma once

#include "platform/win32/user_api.h"

// Adds every cursor picture to the module's cursor resources; 1 when all
// were taken.
int WUI_AddCursorResources(HINSTANCE instance);
