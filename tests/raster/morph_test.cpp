/*
 * Checks grey dilation, erosion and opening in two ways: against a slow reference that scans each
 * window directly, and against boxes worked out by hand for single dots and small squares. Images
 * are copied into plain grids, so results can be compared whole and the source can be shown to be
 * unchanged. The remaining tests cover the inverting flag, the format and colour map of results,
 * and refused arguments. Sides above 5 are run as a chain of passes, which is why most tests mix
 * sides on both sides of that limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "raster/img_colormap.h"
#include "raster/img_morph.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

using Grid = std::vector<std::vector<int>>;

// The grid is indexed row first, g[y][x], and is a copy, so it stays valid after the image is
// freed or changed.
Grid Pixels(IMG_Image* img) {
  Grid g(static_cast<size_t>(img->Height), std::vector<int>(static_cast<size_t>(img->Width)));
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x) g[y][x] = static_cast<int>(Get(img, x, y));
  return g;
}

// One pass over the window [x - before, x + after] x [y - before, y + after]
// clipped to the image.
Grid RefPass(const Grid& g, int before, int after, bool dilate) {
  const int h = static_cast<int>(g.size()), w = static_cast<int>(g[0].size());
  // Results go to a separate grid, because a pass that read its own output would spread values
  // beyond the window.
  Grid out = g;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = g[y][x];
      for (int yy = std::max(0, y - before); yy <= std::min(h - 1, y + after); ++yy)
        for (int xx = std::max(0, x - before); xx <= std::min(w - 1, x + after); ++xx)
          v = dilate ? std::max(v, g[yy][xx]) : std::min(v, g[yy][xx]);
      out[y][x] = v;
    }
  return out;
}

// Works off a large side in passes of 5 and leaves a last pass of 1 to 5. Side 13 runs as 5, 5 and
// 3, reaching 2 + 2 + 1 = 5 pixels each way.
Grid RefSide(Grid g, int side, bool dilate) {
  for (; side > 5; side -= 5) g = RefPass(g, 2, 2, dilate);
  // Indexed by side; entry 0 is a filler, since the loop never leaves 0 for a side of at least 1.
  // Even sides reach one pixel further right and down, and side 1 uses the same window as side 2.
  const int before[] = {0, 0, 0, 1, 1, 2}, after[] = {0, 1, 1, 1, 2, 2};
  return RefPass(g, before[side], after[side], dilate);
}

using MorphFn = int (*)(IMG_Image*, int, const IMG_Options*, IMG_Image**);

// The caller owns the returned image. After a failed call the test goes on with whatever the
// function left in out.
IMG_Image* Morphed(MorphFn fn, IMG_Image* src, int side, uint32_t flags = 0) {
  IMG_Options o{};
  o.Flags = flags;
  IMG_Image* out = nullptr;
  EXPECT_EQ(fn(src, side, &o, &out), 0) << "side " << side;
  return out;
}

// A dark image with bright pixels at the given places.
IMG_Image* Dots(int w, int h, std::vector<std::pair<int, int>> bright) {
  IMG_Image* img = Make(IMG_FMT_GREY8, w, h);
  for (auto [x, y] : bright) Put(img, x, y, 200);
  return img;
}

// The bright pixels of an image as the box they fill: x0, y0, x1, y1, or
// all -1 when there are none; also checks that the box is full.
std::vector<int> BrightBox(IMG_Image* img) {
  // These start values lose every comparison, so the first bright pixel sets all four edges.
  std::vector<int> box = {INT_MAX, INT_MAX, -1, -1};
  int count = 0;
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x)
      if (Get(img, x, y)) {
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        ++count;
      }
  if (!count) return {-1, -1, -1, -1};
  // Pixels missing inside the box make the count smaller than its area, so equality proves there
  // are no holes.
  EXPECT_EQ(count, (box[2] - box[0] + 1) * (box[3] - box[1] + 1)) << "not a full box";
  return box;
}

}  // namespace

TEST(GreyMorphology, DilationAndErosionTakeTheExtremumOfTheClippedWindow) {
  ImagePtr src(Make(IMG_FMT_GREY8, 13, 9));
  FillRandom(src.get(), 17);
  const Grid before = Pixels(src.get());
  // Sides 1 to 5 take a single pass, 6 and 7 two, and 11 and 13 three; 10 ends on a full pass of
  // 5.
  for (int side : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13}) {
    ImagePtr dil(Morphed(IMG_DilateGrey, src.get(), side));
    ImagePtr ero(Morphed(IMG_ErodeGrey, src.get(), side));
    EXPECT_EQ(Pixels(dil.get()), RefSide(before, side, true)) << "side " << side;
    EXPECT_EQ(Pixels(ero.get()), RefSide(before, side, false)) << "side " << side;
  }
  EXPECT_EQ(Pixels(src.get()), before);
}

TEST(GreyMorphology, ABrightPixelGrowsIntoTheWindowOfItsSide) {
  // Growth mirrors the window. With side 4 a pixel looks from x - 1 to x + 2, so a dot at 7 is
  // seen from columns 5 to 8, which is -2 to 1.
  const struct {
    int side, lo, hi;  // the square covers x0 + lo .. x0 + hi, likewise rows
  } cases[] = {{1, -1, 0}, {2, -1, 0}, {3, -1, 1}, {4, -2, 1}, {5, -2, 2}, {7, -3, 2}, {10, -4, 4}};
  for (auto c : cases) {
    ImagePtr src(Dots(15, 15, {{7, 7}}));
    ImagePtr out(Morphed(IMG_DilateGrey, src.get(), c.side));
    EXPECT_EQ(BrightBox(out.get()), (std::vector<int>{7 + c.lo, 7 + c.lo, 7 + c.hi, 7 + c.hi}))
        << "side " << c.side;
  }
}

TEST(GreyMorphology, OpeningOfDotsAndSquares) {
  // Erosion and dilation use the same unmirrored window, so even sides shift the result. With side
  // 2 the square 4..7 erodes to 4..6 and dilates to 3..6; with side 3 it goes to 5..6 and back to
  // 4..7. The corner dot survives side 2 because its clipped window holds nothing but itself, then
  // grows to 6..7.
  const struct {
    const char* name;
    int w, h;
    std::vector<std::pair<int, int>> bright;
    int side;
    std::vector<int> box;
  } cases[] = {
      {"dot inside, side 2", 8, 8, {{3, 3}}, 2, {-1, -1, -1, -1}},
      {"dot in the corner, side 2", 8, 8, {{7, 7}}, 2, {6, 6, 7, 7}},
      {"square, side 3", 12, 12, {}, 3, {4, 4, 7, 7}},
      {"square, side 5", 12, 12, {}, 5, {-1, -1, -1, -1}},
      {"square, side 2", 12, 12, {}, 2, {3, 3, 6, 6}},
      {"square, side 4", 12, 12, {}, 4, {3, 3, 6, 6}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int>> bright = c.bright;
    if (bright.empty())  // a 4 x 4 square at (4, 4)
      for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) bright.emplace_back(x, y);
    ImagePtr src(Dots(c.w, c.h, bright));
    ImagePtr out(Morphed(IMG_OpenGrey, src.get(), c.side));
    EXPECT_EQ(BrightBox(out.get()), c.box) << c.name;
  }
}

TEST(GreyMorphology, OnePixelImagesKeepTheirValue) {
  ImagePtr src(Make(IMG_FMT_GREY8, 1, 1));
  Put(src.get(), 0, 0, 77);
  for (MorphFn fn : {IMG_DilateGrey, IMG_ErodeGrey, IMG_OpenGrey})
    for (int side : {1, 2, 3, 4, 5, 6, 12}) {
      ImagePtr plain(Morphed(fn, src.get(), side));
      ImagePtr inverted(Morphed(fn, src.get(), side, IMG_OPT_INVERT));
      EXPECT_EQ(Get(plain.get(), 0, 0), 77u);
      // 255 - 77 is 178. Inverting in each pass would give 77 again whenever the number of passes
      // is even, as for an opening.
      EXPECT_EQ(Get(inverted.get(), 0, 0), 178u);
    }
}

// The inverting flag applies to the stored result only: no later pass of a
// chained side reads inverted values.
TEST(GreyMorphology, InvertingStoresTheComplementOfTheFinalResult) {
  ImagePtr src(Make(IMG_FMT_GREY8, 11, 10));
  FillRandom(src.get(), 29);
  for (MorphFn fn : {IMG_DilateGrey, IMG_ErodeGrey, IMG_OpenGrey})
    for (int side : {2, 5, 6, 7, 12}) {
      // The temporary ImagePtr lives until the end of the statement, long enough for Pixels to
      // copy the values.
      Grid plain = Pixels(ImagePtr(Morphed(fn, src.get(), side)).get());
      Grid inverted = Pixels(ImagePtr(Morphed(fn, src.get(), side, IMG_OPT_INVERT)).get());
      for (auto& row : plain)
        for (int& v : row) v = 255 - v;
      EXPECT_EQ(inverted, plain) << "side " << side;
    }
  // An opening leaves a flat image as it is, so both ends of the range must come out simply
  // swapped.
  for (uint32_t v : {0u, 255u}) {
    ImagePtr flat(Make(IMG_FMT_GREY8, 6, 6));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) Put(flat.get(), x, y, v);
    ImagePtr out(Morphed(IMG_OpenGrey, flat.get(), 5, IMG_OPT_INVERT));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(Get(out.get(), x, y), 255u - v);
  }
}

TEST(GreyMorphology, ResultsTakeTheSourcesFormatSizeAndColourMap) {
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 7, 4));
  FillRandom(indexed.get(), 2);
  const Grid before = Pixels(indexed.get());
  for (MorphFn fn : {IMG_DilateGrey, IMG_ErodeGrey, IMG_OpenGrey})
    for (int side : {3, 8}) {
      ImagePtr out(Morphed(fn, indexed.get(), side));
      EXPECT_EQ(out->Format.Id, IMG_FMT_INDEXED8);
      EXPECT_EQ(out->Width, 7);
      EXPECT_EQ(out->Height, 4);
      ASSERT_TRUE(out->ColorMap);
      // The result needs a map object of its own; the checks below compare its content by size and
      // by one sample colour.
      EXPECT_NE(out->ColorMap, indexed->ColorMap);
      EXPECT_EQ(out->ColorMap->Size, indexed->ColorMap->Size);
      EXPECT_EQ(IMG_NearestColor(out->ColorMap, 10, 200, 30),
                IMG_NearestColor(indexed->ColorMap, 10, 200, 30));
    }
  // Chained sides free their intermediate image and never the source, which
  // stays readable and unchanged (the sanitizers watch the frees).
  EXPECT_EQ(Pixels(indexed.get()), before);
  ImagePtr grey(Make(IMG_FMT_GREY8, 3, 3));
  // Side 16 runs as 5, 5, 5 and 1, with windows that reach past a 3 x 3 image on all sides.
  ImagePtr out(Morphed(IMG_DilateGrey, grey.get(), 16));
  EXPECT_EQ(out->ColorMap, nullptr);
}

TEST(GreyMorphology, RefusesSidesBelowOneAndImagesItCannotWalk) {
  ImagePtr grey(Make(IMG_FMT_GREY8, 4, 4));
  ImagePtr rgb(Make(IMG_FMT_RGB24, 4, 4));
  ImagePtr tiled(MakeTiled(IMG_FMT_GREY8, 8, 8, 4, 4));
  const struct {
    IMG_Image* img;
    int side, status;
  } cases[] = {{grey.get(), 0, IMG_ERR_BAD_ARGUMENT},       {grey.get(), -1, IMG_ERR_BAD_ARGUMENT},
               {grey.get(), INT_MIN, IMG_ERR_BAD_ARGUMENT}, {rgb.get(), 3, IMG_ERR_BAD_ARGUMENT},
               {tiled.get(), 3, IMG_ERR_BAD_ARGUMENT},      {nullptr, 3, IMG_ERR_NULL_IMAGE}};
  for (auto c : cases)
    for (MorphFn fn : {IMG_DilateGrey, IMG_ErodeGrey, IMG_OpenGrey}) {
      // Starts out non-null so that the check below proves a refused call clears it. The pointer
      // is only borrowed from grey and must not be freed here.
      IMG_Image* out = grey.get();
      IMG_Options none{};
      EXPECT_EQ(fn(c.img, c.side, &none, &out), c.status) << "side " << c.side;
      EXPECT_EQ(out, nullptr);
    }
}
