// Contours of the flat areas of an 8-bit grey image inside a mask: for each
// 8-connected area of equal grey value, the closed path of positions just
// outside it, moving along rows and columns with the area on its left.
#pragma once

#include "raster/img_image.h"

struct HITRGN_Mask;

struct IMG_ContourPoint {
  int x, y;
};

struct IMG_Contour {
  IMG_Contour* Next;
  int Count;
  int Capacity;
  IMG_ContourPoint* Points;
};

// 0 with an empty contour of capacity 50; 1 out of memory (out null).
int IMG_NewContour(IMG_Contour** out);
// Appends a point, growing the array by 50 points when full; 1 out of memory.
int IMG_AddContourPoint(IMG_Contour* contour, int x, int y);
// Frees a whole list of contours and their points.
void IMG_FreeContours(IMG_Contour* head);

// Traces every area of the image (or of the options' rectangle) whose mask
// byte is 255; the mask is (w + 2) x (h + 2) with a zero border. *head must
// be null on entry and receives the list; on an error the contours made so
// far stay linked from it. 0, 1 out of memory, 3 for a mask or rectangle
// that does not fit the image, or the error of the working image.
int IMG_TraceRegionContours(IMG_Image* grey, const IMG_Options* options, const HITRGN_Mask* mask,
                            int unused, IMG_Contour** head);
