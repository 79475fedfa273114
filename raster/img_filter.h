// The filter engine: a new image made from a source image (or a rectangle of
// it) by a 3 x 3 local operation chosen by a filter type number: weighted
// sums (smoothing), order statistics, a sharpening of HLS lightness,
// directional edge magnitudes and a detail (high-pass) image. The kernels
// that do the work are in img_kernel.h. Nothing here prints.
#pragma once

#include "raster/img_image.h"

// Filter types accepted by IMG_FilterImage.
enum {
  IMG_FILTER_SHARPEN = 8,
  IMG_FILTER_DETAIL = 9,
  IMG_FILTER_EDGES_DIAGONAL = 16,
  IMG_FILTER_EDGES_TOP_BOTTOM = 17,
  IMG_FILTER_EDGES_LEFT_RIGHT = 18,
  IMG_FILTER_AVERAGE = 24,
  IMG_FILTER_MAXIMUM = 25,
  IMG_FILTER_MINIMUM = 26,
  IMG_FILTER_SMOOTH = 27,
  IMG_FILTER_MEDIAN = 28,
};

// What a kernel reads of a filter. Kind selects the kernel; the built-in
// records are constant and shared, the records of types 9 and 24 are made per
// call and released with IMG_ReleaseFilter.
struct IMG_Filter {
  int Kind;
  const int* Weights;  // nine weights row by row, upper row first; null when unused
  int WindowWidth, WindowHeight;
  int Divisor;  // 1: no division
  int Factor;   // read only by the scale kernel
};

// The record of a filter type: the shared built-in record for types 8, 16,
// 17, 18, 25, 26, 27 and 28 (the other arguments unused), a new record of
// kind 24 with the given window, weights and divisor, or a new record of
// kind 9. 0, or 1 when a new record cannot be allocated (out set to null);
// 3 for a type that has no record.
int IMG_CreateFilter(const IMG_Filter** out, int type, int windowWidth, int windowHeight,
                     const int* weights, int divisor);
// Frees a per-call record; built-in records and null are ignored.
void IMG_ReleaseFilter(const IMG_Filter* filter);

// Filters the source (with flag 0x80 only the options' rectangle) into a new
// untiled image of the source's format and the rectangle's size; options may
// be null for none. Returns 0 with the image in *out; the type number itself
// for a type that is not a filter (3 for type 0, whose number would read as
// success), with *out untouched; 1 when memory runs out; 2 for a null source;
// 3 for a rectangle not inside the source; or the error of IMG_CreateImage
// with *out null.
int IMG_FilterImage(IMG_Image* source, const IMG_Options* options, int type, IMG_Image** out);

// The rectangle that an operation reads from its options: with flag 0x80 the
// four floats truncated toward zero, else the whole image. 0, or 3 when the
// rectangle is empty or not wholly inside the image.
int IMG_OptionsRectangle(const IMG_Image* image, const IMG_Options* options, int* x0, int* y0,
                         int* width, int* height);
