// Drawing a window into a device context that someone else owns (the
// browser's embedded print): the window's view over the given rectangle.
#pragma once

#include "platform/win32/gdi_api.h"

struct OB_Window;

// Draws the window's current view (width and centre) into `rect` of `dc`,
// filled with the window's background first; the window's own view and
// device size are back afterwards. The result of setting the view (1), 0
// for a window without drawing context, a null context or an empty
// rectangle.
int WUI_DrawWindowToDC(OB_Window* window, HDC dc, const RECT* rect);
