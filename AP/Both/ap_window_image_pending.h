// The window image that savewindow writes for raster kinds: which sheets
// and box it shows, and the rendering and writing of the file. The
// collection is complete here; rendering and writing belong to the window
// image unit (raster pictures as sheets and window images), which replaces
// this file with its own of the same interface.
#pragma once

struct OB_Sheet;
struct OB_Window;

// Collects the visible sheets in drawing order (*sheets new, freed by the
// caller). Without a given box, `box` {x0, y0, x1, y1} receives the union
// of the boxes of the sheets that hold objects, grown by 4 device pixels on
// every side, and the pixel size that box has in the window's view. When the
// only drawable object is one cell array, *single is 1 and the size is the
// image's own. 1, or 0 with UT_LastError 12035 (no sheets), 12036 (no
// visible sheet) or 12039 (nothing to draw).
int AP_CollectVisibleSheets(OB_Window* window, OB_Sheet*** sheets, int* count, float* box,
                            int boxGiven, int* single, int* width, int* height);

struct AP_WindowImageRequest {
  OB_Window* window;
  OB_Sheet** sheets;
  int count;
  const float* box;  // null: the sheets' union
  const char* path;
  int outputFlag;  // the save type's output flag
  int width, height;
  int subType;
  int resolution;  // dots per inch
  int bits;
  int single;  // from AP_CollectVisibleSheets
};
// Renders the sheets and writes the file; 1 ok.
int AP_SaveWindowImage(const AP_WindowImageRequest* request);
