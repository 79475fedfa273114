// Solid colour fill of a whole image.
#pragma once

#include <cstdint>

#include "raster/img_image.h"

// Sets every pixel to the colour rgb (red, green, blue): bitonal images get an
// ordered dither of the colour's grey level (a set bit is dark), indexed
// images the colour map's index, grey images the grey level, direct-colour
// images the colour itself (the fourth byte of 32-bit pixels is kept).
// 6008 for an indexed image without a colour map, 6006 for the unknown format.
int IMG_FillColor(IMG_Image* image, const uint8_t* rgb);
