// Posterizing by edges: an image reduced to a few levels per colour channel,
// with the thresholds placed where the local changes of the smoothed image
// cross most deeply, then cleaned of isolated single pixels. Nothing here
// prints.
#pragma once

#include "raster/img_image.h"

// The most thresholds a channel can hold.
enum { IMG_POSTERIZE_MAX_LEVELS = 30 };

// Posterizes the image (with flag 0x80 only the options' rectangle; options
// may be null) into a new untiled 24-bit image of the rectangle's size. The
// level count is the most thresholds per channel: 0 means 10, and counts above
// 30 work as 30. Returns 0 with the result in *out; otherwise the error of the
// conversion, the smoothing or an image creation (2 for a null image, 3 for a
// rectangle not inside the image) with *out null.
int IMG_PosterizeByEdges(IMG_Image* image, const IMG_Options* options, int levels, IMG_Image** out);

// One channel (0 red, 1 green, 2 blue) of an untiled 24-bit image as a new
// 8-bit grey image of its size.
int IMG_ExtractChannel(IMG_Image* image, int channel, IMG_Image** out);

// The direction map of an untiled 8-bit grey image: per pixel the neighbour
// it is compared with (0 none, 2 upper, 4 right, 6 lower, 8 left); the outer
// rows and columns are 0.
int IMG_EdgeDirections(IMG_Image* image, IMG_Image** out);

// Replaces, in place, every pixel of an untiled 24-bit image that differs
// from both its neighbours along a row, then along a column (row and column
// ends: from their one neighbour).
void IMG_RemoveIsolatedPixels(IMG_Image* image);
