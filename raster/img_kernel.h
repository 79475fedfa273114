// The kernels of the filter engine. Each reads the source rectangle that the
// options name (the whole source without flag 0x80) and fills the freshly
// made output of the rectangle's size and the source's format; output pixel
// (i, j) comes from source pixel (x0 + i, y0 + j). Sources of the bitonal,
// 8-bit indexed, 24-bit and 8-bit grey formats are read as three components
// (red, green, blue); other formats are left as the zero-filled output.
// Each returns 0, or 1 when its row scratch cannot be allocated.
#pragma once

#include "raster/img_filter.h"

// Weighted sum of the 3 x 3 window per component over the divisor; neighbours
// outside the rectangle repeat the nearest rectangle pixel.
int IMG_FilterWeighted(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                       IMG_Image* output);
// Maximum (kind 25), minimum (26) or median (28) of the window per component;
// neighbours outside the rectangle repeat the nearest rectangle pixel, so a
// uniform image comes out unchanged up to its borders.
int IMG_FilterRank(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                   IMG_Image* output);
// Weighted sum of the window's HLS lightness over the divisor; the centre's
// hue and saturation are kept. Border: repeat.
int IMG_FilterLightness(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                        IMG_Image* output);
// Grey edge magnitude of a directional weighting; neighbours outside the
// rectangle count as black.
int IMG_FilterEdges(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* output);
// Each component minus its 3 x 3 mean, clamped to 0..255.
int IMG_FilterDetail(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                     IMG_Image* output);
// Each component times the record's factor over 255, clamped to 0..255.
int IMG_FilterScale(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* output);
