// Contour tracing of the flat areas of an 8-bit grey image inside a mask:
// for each area (pixels of one grey value inside the mask that touch along an
// edge or at a corner) the closed path of positions that runs around it just
// outside its pixels, moving only along rows and columns. The region capture
// of the interactive tools turns these paths into polylines. Nothing here
// prints.
#pragma once

#include "geom/hitrgn.h"
#include "raster/img_image.h"

struct IMG_ContourPoint {
  int x, y;
};

// One traced path. Points are area positions (relative to the area's corner)
// and may lie one step outside the area. The caller frees Points, then the
// record.
struct IMG_Contour {
  IMG_Contour* Next;
  int Count;
  int Capacity;
  IMG_ContourPoint* Points;
};

enum { IMG_CONTOUR_GROWTH = 50 };

// A new empty record with room for 50 points: 0, or 1 (out set to null).
int IMG_NewContour(IMG_Contour** out);
// Appends a point, growing the array by 50 points when it is full: 0, or 1
// when the larger array cannot be made (the record keeps its points).
int IMG_AddContourPoint(IMG_Contour* contour, int x, int y);

// Traces the areas of the image's area (with flag 0x80 only the options'
// rectangle; options may be null) inside the mask, whose byte (i + 1, j + 1)
// is 255 for area position (i, j) inside and 0 outside. The row scan reads
// positions outside the mask as grey 0 and starts each row at 0, so a ground
// of grey 0 starts no contour (areas of 0 enclosed by another level do). The
// records are linked from *head, which must be
// null on entry, in the order the row scan starts them; each contour is
// traced whole. Returns 0; 1 out of memory; 2 for a null image; 3 for a bad
// argument (an image not of 8 bits per pixel, a rectangle not inside it, a
// mask smaller than the area and its border, *head not null); or the error
// of making the working map. On an error the records made so far stay linked
// from *head. The flag is not used.
int IMG_TraceRegionContours(IMG_Image* image, const IMG_Options* options, const HITRGN_Mask* mask,
                            int flag, IMG_Contour** head);
