// Filter records, the rectangle of the options and the filter entry point.
#include "raster/img_filter.h"

#include <cmath>
#include <cstdlib>

#include "raster/img_kernel.h"

namespace {

const int kMeanWeights[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const int kSharpenWeights[9] = {-1, -2, -1, -2, 40, -2, -1, -2, -1};
// The weights of this and the next two tables sum to zero, so equal pixels cancel out.
const int kDiagonalWeights[9] = {-4, -1, 0, -1, 0, 1, 0, 1, 4};
const int kTopBottomWeights[9] = {-2, -1, -2, 0, 0, 0, 2, 1, 2};
const int kLeftRightWeights[9] = {-2, 0, 2, -1, 0, 1, -2, 0, 2};

// Shared records that callers receive by pointer and that are never freed. Average and detail are
// not among them, because IMG_CreateFilter allocates those.
const IMG_Filter kBuiltIn[] = {
    {IMG_FILTER_SHARPEN, kSharpenWeights, 3, 3, 40, 0},
    {IMG_FILTER_EDGES_DIAGONAL, kDiagonalWeights, 3, 3, 1, 0},
    {IMG_FILTER_EDGES_TOP_BOTTOM, kTopBottomWeights, 3, 3, 1, 0},
    {IMG_FILTER_EDGES_LEFT_RIGHT, kLeftRightWeights, 3, 3, 1, 0},
    {IMG_FILTER_MAXIMUM, nullptr, 3, 3, 1, 0},
    {IMG_FILTER_MINIMUM, nullptr, 3, 3, 1, 0},
    {IMG_FILTER_SMOOTH, kMeanWeights, 3, 3, 9, 0},
    {IMG_FILTER_MEDIAN, nullptr, 3, 3, 1, 0},
};

const IMG_Filter* BuiltIn(int type) {
  for (const IMG_Filter& f : kBuiltIn)
    if (f.Kind == type) return &f;
  return nullptr;
}

// Tells by address whether a record belongs to the static table, which decides if
// IMG_ReleaseFilter may free it.
bool IsBuiltIn(const IMG_Filter* filter) {
  return filter >= kBuiltIn && filter < kBuiltIn + sizeof(kBuiltIn) / sizeof(kBuiltIn[0]);
}

bool IsFilterType(int type) {
  return type == IMG_FILTER_DETAIL || type == IMG_FILTER_AVERAGE || BuiltIn(type);
}

// A float of the options as an int truncated toward zero; false when it does
// not fit (NaN included).
bool Truncate(float value, int* out) {
  // Written as a negated range test because every ordered comparison with NaN is false. The upper
  // bound is 2 to the 31st, exclusive, as a float cannot hold 2147483647 exactly.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
  *out = static_cast<int>(value);
  return true;
}

int RunKernel(IMG_Image* source, const IMG_Options* options, const IMG_Filter* filter,
              IMG_Image* output) {
  switch (filter->Kind) {
    case 8:
    case 11:
      return IMG_FilterLightness(source, options, filter, output);
    case IMG_FILTER_DETAIL:
      return IMG_FilterDetail(source, options, filter, output);
    case 10:
      return IMG_FilterScale(source, options, filter, output);
    case 16:
    case 17:
    case 18:
      return IMG_FilterEdges(source, options, filter, output);
    case 25:
    case 26:
    case 28:
      return IMG_FilterRank(source, options, filter, output);
    default:
      return IMG_FilterWeighted(source, options, filter, output);
  }
}

}  // namespace

// Without the rectangle flag the whole image is taken, and it passes the same bounds test, so an
// image with no pixels is refused. On an error the outputs may already hold some values.
int IMG_OptionsRectangle(const IMG_Image* image, const IMG_Options* options, int* x0, int* y0,
                         int* width, int* height) {
  if (!options || !(options->Flags & IMG_OPT_RECT)) {
    *x0 = *y0 = 0;
    *width = image->Width;
    *height = image->Height;
  } else if (!Truncate(options->Rect[0], x0) || !Truncate(options->Rect[1], y0) ||
             !Truncate(options->Rect[2], width) || !Truncate(options->Rect[3], height)) {
    return IMG_ERR_BAD_ARGUMENT;
  }
  // The sums are made in 64 bits, since x0 = 2147483647 plus a width of 1 would overflow an int.
  if (*x0 < 0 || *y0 < 0 || *width < 1 || *height < 1 ||
      static_cast<int64_t>(*x0) + *width > image->Width ||
      static_cast<int64_t>(*y0) + *height > image->Height)
    return IMG_ERR_BAD_ARGUMENT;
  return 0;
}

// The window, weights and divisor arguments count only for the average type; built-in types return
// the shared record and ignore them. Either kind of result may be passed to IMG_ReleaseFilter.
int IMG_CreateFilter(const IMG_Filter** out, int type, int windowWidth, int windowHeight,
                     const int* weights, int divisor) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (const IMG_Filter* f = BuiltIn(type)) {
    *out = f;
    return 0;
  }
  if (type != IMG_FILTER_AVERAGE && type != IMG_FILTER_DETAIL) return IMG_ERR_BAD_ARGUMENT;
  auto* f = static_cast<IMG_Filter*>(std::calloc(1, sizeof(IMG_Filter)));
  if (!f) return IMG_ERR_NOMEM;
  f->Kind = type;
  if (type == IMG_FILTER_AVERAGE) {
    // Only the pointer is kept, so the caller's array must outlive the filter.
    f->Weights = weights;
    f->WindowWidth = windowWidth;
    f->WindowHeight = windowHeight;
    f->Divisor = divisor;
  } else {
    f->Divisor = 1;
  }
  *out = f;
  return 0;
}

void IMG_ReleaseFilter(const IMG_Filter* filter) {
  if (filter && !IsBuiltIn(filter)) std::free(const_cast<IMG_Filter*>(filter));
}

int IMG_FilterImage(IMG_Image* source, const IMG_Options* options, int type, IMG_Image** out) {
  // Type 0 is no filter either, but its own number would read as success.
  if (!IsFilterType(type)) return type == 0 ? IMG_ERR_BAD_ARGUMENT : type;
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  if (!source) return IMG_ERR_NULL_IMAGE;
  // Zero flags select the whole image, and the kernels then get a non-null options pointer.
  const IMG_Options none{};
  if (!options) options = &none;
  int x0, y0, w, h;
  if (int err = IMG_OptionsRectangle(source, options, &x0, &y0, &w, &h)) return err;

  const IMG_Filter* filter = nullptr;
  if (type == IMG_FILTER_AVERAGE) {
    // The type has already been checked, so a failure here can only be the allocation.
    if (IMG_CreateFilter(&filter, type, 3, 3, kMeanWeights, 9)) return IMG_ERR_NOMEM;
  } else if (IMG_CreateFilter(&filter, type, 0, 0, nullptr, 0)) {
    return IMG_ERR_NOMEM;
  }

  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, source->ColorMap)};
  // The result has the rectangle's size, not the source's; an attribute count of 1 leaves out a
  // null colour map.
  int err = IMG_CreateImage(out, &source->Format, w, h, attrs, source->ColorMap ? 2 : 1);
  if (err) {
    *out = nullptr;
    IMG_ReleaseFilter(filter);
    return err;
  }
  err = RunKernel(source, options, filter, *out);
  // Released before the error test so that both outcomes free it.
  IMG_ReleaseFilter(filter);
  if (err) {
    IMG_DestroyImage(*out);
    *out = nullptr;
  }
  return err;
}
