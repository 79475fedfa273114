// What part of the drawing a window shows: the view width (world units
// across the window's pixel width) and the view centre, clamped, stored in
// the object-model window and repainted.
#pragma once

#include "geom/ut_geom.h"

struct DID_Context;
struct OB_Window;

// The window extent intersected with the drawing context's limit box; 0
// when the extent cannot be read. min and max hold two floats each.
int AP_GetDrawingExtent(OB_Window* window, float* min, float* max);
// Grows the box {x0, y0, x1, y1} to hold the window's page rectangle while
// its page set-up is active.
void AP_ExtendBoxByPage(OB_Window* window, float* box);

int AP_SetViewWidth(OB_Window* window, float* width, int clamp);
int AP_SetViewCentre(OB_Window* window, const float* x, const float* y, int clamp);
int AP_SetView(OB_Window* window, const float* width, const float* x, const float* y);

// The view showing a box in the canvas of a window of pw x ph pixels whose
// canvas starts at (ox, oy): pure arithmetic behind AP_ComputeViewForBox.
// A canvas without usable size counts as the whole window.
void AP_ViewForCanvas(int pw, int ph, int ox, int oy, float x0, float y0, float x1, float y1,
                      float* width, float* cx, float* cy);
int AP_ComputeViewForBox(OB_Window* window, float x0, float y0, float x1, float y1, int clamp,
                         float* width, float* cx, float* cy);
int AP_ZoomToBox(OB_Window* window, float x0, float y0, float x1, float y1, int margin, int redraw,
                 int clamp);
int AP_ZoomToFit(OB_Window* window, int exact);
int AP_ZoomToPage(OB_Window* window);
int AP_ZoomStep(OB_Window* window, int out);
int AP_ZoomAtPoint(OB_Window* window, int mode, float x, float y);
int AP_ChangeZoomIncrement(OB_Window* window, const float* value);
int AP_ZoomToSheet(OB_Window* window, const char* sheetName);
// Fits the selected objects; 0 when nothing is selected.
int AP_ZoomToSelection(OB_Window* window);
// Fits the named groups of the sheet (null: the target sheet), each by its
// "viewcontext" box when it has one, else by its extent with the margin;
// without names the sheet's target group. 0, with the view unchanged, when
// the sheet or any group is not found.
int AP_ZoomToGroups(OB_Window* window, const char* sheetName, const char* const* groupNames,
                    int redraw);
// Flips whether every drawn object's box is outlined; 1.
int AP_ToggleBoxDisplay(OB_Window* window);
int AP_ZoomToNamedView(OB_Window* window, const char* name);
int AP_ScrollPositionToCentre(OB_Window* window, int useX, int useY, int xPosition, int yPosition,
                              float* cx, float* cy);
int AP_ScrollToPosition(OB_Window* window, int useX, int useY, int xPosition, int yPosition);
// Pans by a pointer move of (dx, dy) pixels while dragging: the saved
// picture moves with the pointer and only the uncovered strips are
// repainted. `drag` is 0 at the start of a drag and marked 1 here.
int AP_DragScroll(OB_Window* window, int dx, int dy, int* drag);
int AP_GetVisibleDrawingBox(OB_Window* window, float* min, float* max);

int AP_RedrawWindow(OB_Window* window, int immediate, const UT_Point* lowerLeft,
                    const UT_Point* upperRight, int erase);
void AP_RedrawOtherWindows(void);
void AP_UpdateScrollBars(OB_Window* window, int horizontal, int vertical);
void AP_ShowBusyCursor(OB_Window* window);
void AP_RestoreCursor(OB_Window* window);
// The busy cursor over a window (none for a null one) while the guard
// lives; the normal cursor comes back on every way out of its scope.
class AP_BusyCursorGuard {
 public:
  explicit AP_BusyCursorGuard(OB_Window* window) : window_(window) {
    if (window_) AP_ShowBusyCursor(window_);
  }
  ~AP_BusyCursorGuard() {
    if (window_) AP_RestoreCursor(window_);
  }
  AP_BusyCursorGuard(const AP_BusyCursorGuard&) = delete;
  AP_BusyCursorGuard& operator=(const AP_BusyCursorGuard&) = delete;

 private:
  OB_Window* window_;
};
void AP_DrawProgressCallback(void);
void AP_EndViewChange(OB_Window* window);
void AP_UpdateCanvasCorners(OB_Window* window);

// World point <-> device pixel of the window's current view.
int AP_ViewWorldToDevice(OB_Window* window, float x, float y, float* dx, float* dy);
int AP_ViewDeviceToWorld(OB_Window* window, float dx, float dy, float* x, float* y);
