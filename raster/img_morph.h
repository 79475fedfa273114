// Grey-level morphology on images of one byte per pixel: dilation (maximum
// over a square window), erosion (minimum) and opening (erosion, then
// dilation), each into a new image; the source is never changed. With
// options flag 0x800 the result is stored inverted (255 minus the value).
#pragma once

#include "raster/img_image.h"

// side: at least 1; a smaller side is refused (3). Sides above 5 run as chained
// passes of side 5 and one of the remainder.
int IMG_DilateGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);
int IMG_ErodeGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);
int IMG_OpenGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);
