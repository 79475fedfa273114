// Raster pictures as sheets: a raster file opened into a window becomes a
// sheet holding one image object, placed at true size, fitted into a box or
// at a point.
#pragma once

struct OB_Sheet;
struct OB_Window;

// Codes left in UT_LastError.
enum {
  AP_IMAGE_UNSUPPORTED = 12037,  // the class of the image read is not supported
  AP_IMAGE_READ_ERROR = 12038,   // the raster file cannot be decoded
};

struct AP_ImagePlacement {
  float x0, y0, x1, y1;  // box corners (world)
  int mode;      // 0 ask for a box, 2 true size at the image's resolution, 4 fit into the box
  int boxState;  // 0 no box (top left of the view), 1 a point, 2 a box
};

// Shrinks the box to the image's proportions, keeping its centre.
void AP_FitBoxToAspect(AP_ImagePlacement* placement, int width, int height);
// Placement by dragging: the user's box, kept to the image's proportions,
// becomes the placement's box (box state 2). 0 when the prompt was
// cancelled or the box has no width or no height.
int AP_PromptImageBox(OB_Window* window, int width, int height, AP_ImagePlacement* placement);

// The redline option for a picture whose path is a temporary copy of a
// fetched file: no redline sheet is made and no file beside the copy is
// offered, as mark-up saved there would be lost with the copy.
enum { AP_IMAGE_NO_REDLINING = -1 };

// Opens a raster file as a new sheet; 1, or 0 with UT_LastError. In a
// redline window redlining is set up as for drawings, with the redline
// option of the opener (2: existing redline files are not offered;
// AP_IMAGE_NO_REDLINING: none set up).
int AP_OpenImageSheet(OB_Window* window, const char* path, const char* sheetName, int* sheetType,
                      int show, int readOnly, float xOffset, float yOffset, float scale,
                      float zDepth, OB_Sheet** outSheet, AP_ImagePlacement* placement,
                      int redlineOption);
