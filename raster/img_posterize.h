// Posterizing by edges: each colour channel is cut into a few bands at the
// grey values that lie deepest inside the ranges crossed by the image's
// edges, every value takes the middle of its band, and isolated pixels are
// removed. The result is a new 24-bit image.
#pragma once

#include "raster/img_image.h"

// At most this many thresholds per channel.
constexpr int IMG_POSTERIZE_MAX_LEVELS = 30;

// levels: the most thresholds per channel; 0 means 10, more than 30 means 30.
int IMG_PosterizeByEdges(IMG_Image* image, const IMG_Options* options, int levels, IMG_Image** out);
// Channel 0 red, 1 green, 2 blue of a 24-bit image as a new 8-bit grey image.
int IMG_ExtractChannel(IMG_Image* image, int channel, IMG_Image** out);
// Direction codes of a grey image: 0 none, 2 up, 4 right, 6 down, 8 left.
int IMG_EdgeDirections(IMG_Image* grey, IMG_Image** out);
// Single pixels that differ from both neighbours (rows, then columns) take
// a neighbour's colour; in place, 24-bit images.
int IMG_RemoveIsolatedPixels(IMG_Image* image);
