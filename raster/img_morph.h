// Grey-level morphology on untiled images of one byte per pixel: dilation
// (the maximum over a square window), erosion (the minimum) and the opening
// (erosion, then dilation). Each makes a new image of the source's format,
// size and colour map and leaves the source untouched. With flag 0x800 in the
// options the stored values are 255 minus the result. Nothing here prints.
//
// Windows by side n: 1 and 2 reach one pixel right and down; 3 is centred;
// 4 reaches one left and up and two right and down; 5 is centred; a side
// above 5 is worked as passes of side 5 followed by one of the remainder.
#pragma once

#include "raster/img_image.h"

// 0 with the new image in *out; else *out is null and the result is 2 for a
// null source, 3 for a side below 1 or a source that is tiled or not of 8 bits
// per pixel, or the error of IMG_CreateImage. Options may be null.
int IMG_DilateGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);
int IMG_ErodeGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);
// Erosion then dilation with the same side; only the dilation reads the
// options, so flag 0x800 inverts the final values only.
int IMG_OpenGrey(IMG_Image* source, int side, const IMG_Options* options, IMG_Image** out);

// Single passes into an existing destination of the source's size.
void IMG_DilateGrey2(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_DilateGrey3(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_DilateGrey4(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_DilateGrey5(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_ErodeGrey2(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_ErodeGrey3(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_ErodeGrey4(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
void IMG_ErodeGrey5(IMG_Image* source, const IMG_Options* options, IMG_Image* destination);
