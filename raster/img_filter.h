// Image filters: 3 x 3 weighted sums, order statistics, lightness sharpening,
// directional edge magnitudes and a detail image, made from a source image or
// a rectangle of it into a new image of the source's format.
#pragma once

#include "raster/img_image.h"

enum {
  IMG_FILTER_SHARPEN = 8,
  IMG_FILTER_DETAIL = 9,
  IMG_FILTER_SCALE = 10,
  IMG_FILTER_EDGES_DIAGONAL = 16,
  IMG_FILTER_EDGES_TOP_BOTTOM = 17,
  IMG_FILTER_EDGES_LEFT_RIGHT = 18,
  IMG_FILTER_AVERAGE = 24,
  IMG_FILTER_MAXIMUM = 25,
  IMG_FILTER_MINIMUM = 26,
  IMG_FILTER_SMOOTH = 27,
  IMG_FILTER_MEDIAN = 28,
};

// What a kernel reads of a filter type.
struct IMG_Filter {
  int Kind;
  const int* Weights;  // nine, row by row, or null
  int WindowWidth, WindowHeight;
  int Divisor;  // 1: no division
  int Factor;   // the scale kernel's factor
};

// 0 with the record (a shared constant one for the built-in types, a new one
// for types 9 and 24 that IMG_FreeFilter releases); 1 out of memory; 6006 for
// a type that has no record.
int IMG_CreateFilter(IMG_Filter** out, int type, int windowWidth, int windowHeight,
                     const int* weights, int divisor);
void IMG_FreeFilter(IMG_Filter* filter);

// Filters the source (or the options' rectangle of it) by type into a new
// image of the source's format and the rectangle's size. 0, 6006 for a type
// that is not offered, 3 for a rectangle outside the source, or the error of
// creating the output.
int IMG_FilterImage(IMG_Image* source, const IMG_Options* options, int type, IMG_Image** out);

// The kernels, also callable with a record of one's own.
void IMG_FilterWeighted(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                        IMG_Image* out);
void IMG_FilterRank(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                    IMG_Image* out);
void IMG_FilterLightness(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                         IMG_Image* out);
void IMG_FilterEdges(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                     IMG_Image* out);
void IMG_FilterDetail(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                      IMG_Image* out);
void IMG_FilterScale(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
                     IMG_Image* out);
