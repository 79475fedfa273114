// Window images: the visible sheets of a window drawn into a raster of a
// chosen size and bit depth, and written as a raster file. The window's
// drawing context is borrowed for the drawing and handed back as it was,
// whether the drawing succeeds or not.
#pragma once

struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct RAS_Raster;

// Codes left in UT_LastError.
enum {
  AP_IMAGE_NO_SHEETS = 12035,      // the window has no sheets
  AP_IMAGE_NO_VISIBLE = 12036,     // no sheet is visible
  AP_IMAGE_NOTHING_DRAWN = 12039,  // the visible sheets hold nothing to draw
};

// Collects the visible sheets in drawing order (*sheets new, freed by the
// caller). Without a given box, `box` {x0, y0, x1, y1} receives the union
// of the boxes of the sheets that hold objects, grown by 4 device pixels on
// every side, and the pixel size that box has in the window's view. When the
// only drawable object is one cell or tile array, *single is 1 and the size
// is the image's own. 1, or 0 with UT_LastError.
int AP_CollectVisibleSheets(OB_Window* window, OB_Sheet*** sheets, int* count, float* box,
                            int boxGiven, int* single, int* width, int* height);
// The pixel size of a cell or tile array's raster; 1 ok.
int AP_GetImageObjectSize(OB_Object* object, int* width, int* height);

struct AP_RenderRequest {
  OB_Window* window;  // whose drawing context draws; null: the target window
  void** objects;     // sheets or graphic objects, drawn in order
  int count;
  int single;             // 1: one image object, copied rather than drawn
  const float* box;       // world box {x0, y0, x1, y1}; null: the objects' union
  int width, height;      // pixels
  int bits;               // bit depth of the result
  RAS_Raster** out;       // receives the new raster
  const int* background;  // r, g, b; null: white
  int* error;             // set to 1 when the device failed (may be null)
};
// Draws the objects into a new raster; selected objects are drawn without
// their selection marks. The drawing context's target, background and view
// come back as they were on every return. 1 ok.
int AP_RenderToRaster(const AP_RenderRequest* request);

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
// Renders the sheets and writes the file; 1 ok. A failure leaves no file.
int AP_SaveWindowImage(const AP_WindowImageRequest* request);
