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

// Single passes of window side 2, 3, 4 and 5 into an existing untiled
// destination of the source's size and depth (the source untiled too);
// 0, or 3 when the images do not fit.
int IMG_DilateGrey2(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_DilateGrey3(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_DilateGrey4(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_DilateGrey5(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_ErodeGrey2(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_ErodeGrey3(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_ErodeGrey4(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
int IMG_ErodeGrey5(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
