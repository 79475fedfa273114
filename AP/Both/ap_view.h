// The view of a window: fitting the drawing, zooming at a point. These are
// the least forms the plug-in window's keys and the host's runs need; the
// view-control unit replaces them with the whole of its zoom, pan and fit
// (its issue: view control and the view commands).
#pragma once

struct OB_Window;
struct UT_Point;

// The whole drawing in the window, a margin of 5 % around it, then a
// repaint; 1 when the window has something to fit, else 0.
int AP_ZoomToFit(OB_Window* window, int flag);
// Zooms in (1) or out (0) by a factor of 2 keeping the world point `at`
// where it is on the screen, then repaints; 0 for a window without view.
int AP_ZoomAtPoint(OB_Window* window, const UT_Point* at, int in);
// The view width multiplied by `factor` (above 0) about the view centre,
// then a repaint.
int AP_ZoomWindow(OB_Window* window, float factor);
