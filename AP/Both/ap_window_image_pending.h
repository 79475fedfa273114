// The window image that savewindow writes for raster kinds: which sheets
// and box it shows, and the rendering and writing of the file. The
// collection is complete; rendering and writing belong to the window-image
// unit (raster pictures as sheets and window images), which replaces the
// least form of AP_SaveWindowImage here.
#pragma once

struct OB_Sheet;
struct OB_Window;

struct AP_WindowImageExtent {
  OB_Sheet** sheets;  // owned (free), the visible sheets in drawing order
  int count;
  float box[4];     // world box: given, or the visible objects' boxes grown
  int pixelWidth;   // the box in device pixels
  int pixelHeight;
  int singleImage;  // the only drawable object is one cell or tile array
  int imageWidth;   // its own pixel size then
  int imageHeight;
};

// 1 ok; 0 with UT_LastError 12035 (no sheets), 12036 (no visible sheet) or
// 12039 (nothing to draw). With boxGiven the box of `extent` is kept.
int AP_CollectVisibleSheets(OB_Window* window, AP_WindowImageExtent* extent, int boxGiven);
void AP_FreeWindowImageExtent(AP_WindowImageExtent* extent);

struct AP_WindowImageRequest {
  OB_Window* window;
  OB_Sheet** sheets;
  int count;
  const float* box;
  const char* path;
  int outputFlag;  // file kind bit
  int width;
  int height;
  int subType;  // compression code
  int resolution;
  int bits;
};
// Renders and writes the file; 1 ok. A failure leaves no file and the old
// file untouched.
int AP_SaveWindowImage(const AP_WindowImageRequest* request);
