/*
 * Pins down what the image filters produce by comparing their output with windows computed here,
 * with a second filtering of an equivalent image, or with fixed values. Sources are filled through
 * Put or FillRandom, handed by Filtered to IMG_FilterImage, and read back through Get or
 * SamePixels. Two window helpers model the two border rules: ClampedWindow repeats the nearest
 * pixel, as the means do, and ZeroWindow counts missing neighbours as black, as the rank filters
 * do. The tests at the end go past that entry point and call the scale kernel and the filter
 * factory directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "raster/img_colormap.h"
#include "raster/img_filter.h"
#include "raster/img_kernel.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

// The types that IMG_FilterImage is expected to run with status 0. The gaps matter: 10 and 19, for
// example, come back as their own status.
const int kAllTypes[] = {8, 9, 16, 17, 18, 24, 25, 26, 27, 28};

using Rgb = std::array<int, 3>;

// Splits a packed pixel with the first component in the high byte, so 0x3C80C8 becomes {60, 128,
// 200}. The first component is not masked, so the value must fit in 24 bits.
Rgb Pixel24(IMG_Image* img, int x, int y) {
  uint32_t v = Get(img, x, y);
  return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

// The inverse of Pixel24: {10, 100, 200} is stored as 0x0A64C8. Each component must lie in 0..255,
// since a larger one would spill into its neighbour's bits.
void Put24(IMG_Image* img, int x, int y, Rgb c) {
  Put(img, x, y, static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]));
}

// The value is a raw pixel in the image's own format: a packed colour for RGB, a map index for
// indexed images, a level for grey.
void FillAll(IMG_Image* img, uint32_t v) {
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x) Put(img, x, y, v);
}

// The last two numbers are a width and a height, not a far corner. They are floats so that a test
// can pass fractional or huge rectangles; the other options stay zero.
IMG_Options RectOptions(float x, float y, float w, float h) {
  IMG_Options o{};
  o.Flags = IMG_OPT_RECT;
  o.Rect[0] = x, o.Rect[1] = y, o.Rect[2] = w, o.Rect[3] = h;
  return o;
}

// Filters the whole image; fails the test on a non-zero status.
IMG_Image* Filtered(IMG_Image* src, int type, const IMG_Options* options = nullptr) {
  // Stands in when the caller gives no options, so the filter gets a zeroed record rather than a
  // null pointer. The caller owns the returned image, and because a failed EXPECT does not stop
  // the test, the result can still be null.
  IMG_Options none{};
  IMG_Image* out = nullptr;
  EXPECT_EQ(IMG_FilterImage(src, options ? options : &none, type, &out), 0) << "type " << type;
  return out;
}

// The 3 x 3 window values of a grey image at (x, y), neighbours clamped into
// the image.
std::vector<int> ClampedWindow(IMG_Image* img, int x, int y) {
  // Values go in row by row, so the pixel itself is v[4]. At (0, 0) clamping pushes the corner
  // four times and each of its two edge neighbours twice.
  std::vector<int> v;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      v.push_back(static_cast<int>(
          Get(img, std::clamp(x + dx, 0, img->Width - 1), std::clamp(y + dy, 0, img->Height - 1))));
  return v;
}

}  // namespace

TEST(FilterImage, TypesOutsideTheTableWriteNothingAndNeverReportSuccess) {
  ImagePtr src(Make(IMG_FMT_RGB24, 4, 4));
  IMG_Options none{};
  // A non-null starting value for the output pointer, so that even a write of null would be
  // noticed.
  IMG_Image sentinel{};
  // An unknown type is returned as the status itself. Type 0 needs an error code of its own,
  // because returning it unchanged would read as success.
  const struct {
    int type, status;
  } cases[] = {{0, IMG_ERR_BAD_ARGUMENT}, {7, 7}, {19, 19}, {29, 29}, {-1, -1}, {10, 10}};
  for (auto c : cases) {
    IMG_Image* out = &sentinel;
    EXPECT_EQ(IMG_FilterImage(src.get(), &none, c.type, &out), c.status) << c.type;
    EXPECT_EQ(out, &sentinel) << c.type;
  }
}

TEST(FilterImage, RefusesANullSourceAndRectanglesOutsideTheSource) {
  ImagePtr src(Make(IMG_FMT_GREY8, 6, 5));
  IMG_Image* out = nullptr;
  EXPECT_EQ(IMG_FilterImage(nullptr, nullptr, 27, &out), IMG_ERR_NULL_IMAGE);
  // Against a 6 x 5 source: a negative left edge, a right edge at 7, a bottom edge at 6, a zero
  // width, and a width too large for a 32-bit int.
  const IMG_Options bad[] = {RectOptions(-1, 0, 2, 2), RectOptions(5, 0, 2, 2),
                             RectOptions(0, 4, 2, 2), RectOptions(0, 0, 0, 3),
                             RectOptions(0, 0, 1e12f, 3)};
  for (const IMG_Options& o : bad) {
    EXPECT_EQ(IMG_FilterImage(src.get(), &o, 27, &out), IMG_ERR_BAD_ARGUMENT);
    // The pointer is shared by the whole loop, so this also shows that no earlier refusal left an
    // image behind.
    EXPECT_EQ(out, nullptr);
  }
}

// Every type on every readable format: the rectangle's output equals the
// filtering of a copy of just that rectangle, so pixels outside it take no
// part and its corner is the output's first pixel.
TEST(FilterImage, RectangleActsAsIfItWereTheWholeImage) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB24, IMG_FMT_GREY8}) {
    ImagePtr src(Make(id, 9, 8));
    FillRandom(src.get(), 7 + id);
    ImagePtr crop(Make(id, 4, 3));
    // The crop takes its pixels from (3, 2) on, which is where the fractional rectangle below has
    // to land.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) Put(crop.get(), x, y, Get(src.get(), 3 + x, 2 + y));
    // Each number is truncated by itself, giving 3, 2, 4, 3. Truncating the right edge instead,
    // 3.9 + 4.7 = 8.6 to 8, would make the output 5 wide rather than 4.
    IMG_Options rect = RectOptions(3.9f, 2.2f, 4.7f, 3.5f);
    for (int type : kAllTypes) {
      ImagePtr part(Filtered(src.get(), type, &rect));
      ImagePtr whole(Filtered(crop.get(), type));
      // Filtered only records a failure, so the test has to stop here before the images are
      // dereferenced.
      ASSERT_TRUE(part.get() && whole.get());
      EXPECT_EQ(part->Width, 4);
      EXPECT_EQ(part->Height, 3);
      EXPECT_EQ(part->Format.Id, id);
      EXPECT_TRUE(SamePixels(part.get(), whole.get())) << "format " << id << " type " << type;
    }
  }
}

namespace {

// A read-only paged source: each tile's pixels are made from their position
// when it is paged in and dropped when it is paged out.
uint8_t PatternByte(int x, int y, int k) {
  // Depends on nothing but its arguments, so a tile paged in again gets the same bytes as before.
  // The sum wraps at 256: x = 5, y = 3, k = 1 gives 185 + 273 + 53 + 1 = 512, stored as 0.
  return static_cast<uint8_t>(x * 37 + y * 91 + k * 53 + (x * y) % 7);
}

// Works out the tile's place in the grid by counting its neighbours to the left and above, then
// fills it from image coordinates. Tiles at the right and bottom are filled to their full size,
// past the image's edge. A non-zero return reports that the buffer could not be allocated.
int PatternPageIn(IMG_Image* image, IMG_Tile* tile) {
  int across = 0, down = 0;
  for (IMG_Tile* t = tile; t->Left; t = t->Left) ++across;
  for (IMG_Tile* t = tile; t->Up; t = t->Up) ++down;
  // RowBytes serves as the distance between rows inside one tile, both for this size and for the
  // offsets in the fill loop.
  size_t size = static_cast<size_t>(image->TileHeight) * image->RowBytes;
  tile->Buffer = static_cast<uint8_t*>(calloc(size, 1));
  if (!tile->Buffer) return 1;
  tile->BufferSize = static_cast<int64_t>(size);
  for (int row = 0; row < image->TileHeight; ++row)
    for (int col = 0; col < image->TileWidth; ++col)
      for (int k = 0; k < 3; ++k)
        tile->Buffer[row * image->RowBytes + 3 * col + k] =
            PatternByte(across * image->TileWidth + col, down * image->TileHeight + row, k);
  return 0;
}

// Writes nothing back, because PatternPageIn can make the same pixels again; a change made to a
// resident tile would be lost. The buffer came from calloc, hence free.
int DropPageOut(IMG_Image*, IMG_Tile* tile) {
  free(tile->Buffer);
  return 0;
}

const IMG_TilePager kPatternPager = {nullptr, PatternPageIn, DropPageOut};

}  // namespace

TEST(FilterImage, TiledSourcesGiveTheSameResultAsUntiledOnes) {
  // Neither 11 nor 9 is a multiple of 4, so the last tile column holds 3 image columns and the
  // last tile row a single image row.
  ImagePtr tiled(MakeTiled(IMG_FMT_RGB24, 11, 9, 4, 4));
  ImagePtr flat(Make(IMG_FMT_RGB24, 11, 9));
  FillRandom(flat.get(), 3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) Put(tiled.get(), x, y, Get(flat.get(), x, y));
  // Two resident tiles at most: the window's rows page each other's tiles out.
  ImagePtr paged(
      MakeTiled(IMG_FMT_RGB24, 11, 9, 4, 4,
                {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrInt(IMG_TAG_MAX_RESIDENT, 2)}));
  // No pixels are put into this image: its content comes from the pager, which therefore has to be
  // set before the first filtering.
  IMG_SetTilePager(paged.get(), &kPatternPager);
  // The untiled reference for the paged source, built from the same PatternByte values. Component
  // 0 is the first byte in a tile and the high byte of the packed value.
  ImagePtr pattern(Make(IMG_FMT_RGB24, 11, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x)
      Put24(pattern.get(), x, y,
            {PatternByte(x, y, 0), PatternByte(x, y, 1), PatternByte(x, y, 2)});
  for (int type : kAllTypes) {
    ImagePtr a(Filtered(tiled.get(), type));
    ImagePtr b(Filtered(flat.get(), type));
    EXPECT_TRUE(SamePixels(a.get(), b.get())) << "type " << type;
    ImagePtr c(Filtered(paged.get(), type));
    ImagePtr d(Filtered(pattern.get(), type));
    EXPECT_TRUE(SamePixels(c.get(), d.get())) << "paged, type " << type;
  }
}

TEST(FilterImage, FormatsThatAreNotReadGiveAZeroImageOfTheRectangle) {
  for (int id : {IMG_FMT_RGB16, IMG_FMT_RGB32}) {
    ImagePtr src(Make(id, 5, 5));
    // With every source bit set, output pixels copied from the source could not pass for the
    // expected zeros.
    FillAll(src.get(), 0xFFFFFFFFu);
    IMG_Options rect = RectOptions(1, 1, 3, 2);
    ImagePtr out(Filtered(src.get(), 27, &rect));
    ASSERT_TRUE(out.get());
    EXPECT_EQ(out->Width, 3);
    EXPECT_EQ(out->Height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(out.get(), x, y), 0u);
  }
}

TEST(FilterImage, AverageEqualsSmoothAndIsTheMeanWithRepeatedBorders) {
  ImagePtr src(Make(IMG_FMT_GREY8, 7, 5));
  FillRandom(src.get(), 11);
  ImagePtr avg(Filtered(src.get(), IMG_FILTER_AVERAGE));
  ImagePtr smooth(Filtered(src.get(), IMG_FILTER_SMOOTH));
  EXPECT_TRUE(SamePixels(avg.get(), smooth.get()));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      std::vector<int> v = ClampedWindow(src.get(), x, y);
      int sum = 0;
      for (int k : v) sum += k;
      // The mean is rounded down: a window sum of 26 gives 2, not 3.
      EXPECT_EQ(Get(smooth.get(), x, y), static_cast<uint32_t>(sum / 9)) << x << "," << y;
    }
}

// The corner counts four times, its edge neighbours twice, its diagonal once.
TEST(FilterImage, MeanAtACornerWeighsTheRepeatedPixels) {
  ImagePtr src(Make(IMG_FMT_GREY8, 3, 3));
  Put(src.get(), 0, 0, 90);
  Put(src.get(), 1, 0, 18);
  Put(src.get(), 0, 1, 36);
  Put(src.get(), 1, 1, 81);
  ImagePtr out(Filtered(src.get(), IMG_FILTER_SMOOTH));
  // The weights add up to nine: 360 + 36 + 72 + 81 = 549, which gives 61. Averaging just the four
  // pixels that exist would give 225 / 4 = 56.
  EXPECT_EQ(Get(out.get(), 0, 0), static_cast<uint32_t>((4 * 90 + 2 * 18 + 2 * 36 + 81) / 9));
}

TEST(FilterImage, BitonalMeanSetsAPixelWhereTwoWindowPixelsAreSet) {
  for (int type : {IMG_FILTER_AVERAGE, IMG_FILTER_SMOOTH}) {
    ImagePtr src(Make(IMG_FMT_BITONAL, 13, 6));
    FillRandom(src.get(), 5);
    for (int y = 0; y < 6; ++y)  // sparse, so that counts of 1 and 2 both occur
      for (int x = 0; x < 13; ++x)
        if ((x * 7 + y * 3) % 4) Put(src.get(), x, y, 0);
    ImagePtr out(Filtered(src.get(), type));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        std::vector<int> v = ClampedWindow(src.get(), x, y);
        // Repeated pixels count once for each repeat. A lone set pixel in the interior counts 1
        // and vanishes, while on an edge it counts 2 in its own window, and in a corner 4, so it
        // stays set.
        int set = static_cast<int>(std::count(v.begin(), v.end(), 1));
        EXPECT_EQ(Get(out.get(), x, y), set >= 2 ? 1u : 0u) << x << "," << y;
      }
  }
}

// The 3 x 3 window values of a grey image at (x, y), neighbours outside the
// image counted as 0.
std::vector<int> ZeroWindow(IMG_Image* img, int x, int y) {
  // Holds nine values even at a corner, so the sorted positions 0, 4 and 8 remain minimum, median
  // and maximum everywhere.
  std::vector<int> v;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      // Tested before Get, so that no pixel outside the image is read.
      const bool inside = nx >= 0 && ny >= 0 && nx < img->Width && ny < img->Height;
      v.push_back(inside ? static_cast<int>(Get(img, nx, ny)) : 0);
    }
  return v;
}

// Order statistics count missing neighbours as black: the minimum of every
// border pixel is 0, and so is the median of each corner (five of its nine
// values are 0).
TEST(FilterImage, RankFiltersCountMissingNeighboursAsBlack) {
  ImagePtr src(Make(IMG_FMT_GREY8, 6, 5));
  FillRandom(src.get(), 21);
  for (int type : {IMG_FILTER_MAXIMUM, IMG_FILTER_MINIMUM, IMG_FILTER_MEDIAN}) {
    ImagePtr out(Filtered(src.get(), type));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        std::vector<int> v = ZeroWindow(src.get(), x, y);
        std::sort(v.begin(), v.end());
        // Picks from the nine sorted values: the last for the maximum, the first for the minimum,
        // the fifth for the median.
        int want = type == IMG_FILTER_MAXIMUM ? v[8] : type == IMG_FILTER_MINIMUM ? v[0] : v[4];
        EXPECT_EQ(Get(out.get(), x, y), static_cast<uint32_t>(want))
            << "type " << type << " at " << x << "," << y;
      }
  }
  // A uniform image: unchanged by the means and the maximum; the minimum
  // keeps the interior and blackens the border; the median blackens only
  // the four corners.
  ImagePtr uniform(Make(IMG_FMT_RGB24, 5, 4));
  FillAll(uniform.get(), 0x3C80C8);
  for (int type : {24, 25, 27}) {
    ImagePtr out(Filtered(uniform.get(), type));
    EXPECT_TRUE(SamePixels(out.get(), uniform.get())) << "type " << type;
  }
  ImagePtr minimum(Filtered(uniform.get(), IMG_FILTER_MINIMUM));
  ImagePtr median(Filtered(uniform.get(), IMG_FILTER_MEDIAN));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool border = x == 0 || y == 0 || x == 4 || y == 3;
      const bool corner = (x == 0 || x == 4) && (y == 0 || y == 3);
      EXPECT_EQ(Get(minimum.get(), x, y), border ? 0u : 0x3C80C8u) << x << "," << y;
      // On an edge away from the corners three neighbours are missing, so the sorted window is
      // three zeros and six equal pixels, and its fifth value is still the pixel. A corner has
      // five zeros, which makes the fifth value 0.
      EXPECT_EQ(Get(median.get(), x, y), corner ? 0u : 0x3C80C8u) << x << "," << y;
    }
}

// Each kernel's border pixels against the rule it follows: the image filtered
// alone gives at its border what its interior gives when the image is framed
// by one pixel that the rule makes (copies of the nearest pixel for
// replicate, black for zero), so no border rule of another kernel passes.
TEST(FilterImage, EachKernelFollowsItsBorderRule) {
  enum Rule { kReplicate, kZero };
  const struct {
    int type;
    Rule rule;
  } kernels[] = {
      {IMG_FILTER_AVERAGE, kReplicate},       {IMG_FILTER_SMOOTH, kReplicate},
      {IMG_FILTER_SHARPEN, kReplicate},       {IMG_FILTER_DETAIL, kReplicate},
      {IMG_FILTER_MAXIMUM, kZero},            {IMG_FILTER_MINIMUM, kZero},
      {IMG_FILTER_MEDIAN, kZero},             {IMG_FILTER_EDGES_LEFT_RIGHT, kZero},
      {IMG_FILTER_EDGES_TOP_BOTTOM, kZero},   {IMG_FILTER_EDGES_DIAGONAL, kZero},
  };
  const int w = 6, h = 5;
  ImagePtr src(Make(IMG_FMT_RGB24, w, h));
  FillRandom(src.get(), 37);
  for (const auto& k : kernels) {
    ImagePtr framed(Make(IMG_FMT_RGB24, w + 2, h + 2));
    for (int y = 0; y < h + 2; ++y)
      for (int x = 0; x < w + 2; ++x) {
        const bool inside = x >= 1 && y >= 1 && x <= w && y <= h;
        if (k.rule == kZero && !inside) continue;  // stays black
        // The source's (0, 0) lands on (1, 1). Clamping changes the coordinates only for frame
        // positions, where it repeats the nearest source pixel.
        Put(framed.get(), x, y, Get(src.get(), std::clamp(x - 1, 0, w - 1), std::clamp(y - 1, 0, h - 1)));
      }
    ImagePtr alone(Filtered(src.get(), k.type));
    ImagePtr inner(Filtered(framed.get(), k.type));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Interior pixels are skipped because their windows never reach outside the source, so
        // they say nothing about the border rule.
        if (x != 0 && y != 0 && x != w - 1 && y != h - 1) continue;
        // The matching pixel in the framed image is at least one step from that image's own
        // border, so its 3 x 3 window is complete and no border rule takes part in the expected
        // value.
        EXPECT_EQ(Get(alone.get(), x, y), Get(inner.get(), x + 1, y + 1))
            << "type " << k.type << " at " << x << "," << y;
      }
  }
}

TEST(FilterImage, MedianRemovesDotsAndThinLinesAndKeepsARamp) {
  ImagePtr dot(Make(IMG_FMT_GREY8, 7, 7));
  Put(dot.get(), 3, 3, 255);
  for (int y = 0; y < 7; ++y) Put(dot.get(), 5, y, 200);  // a vertical line one pixel wide
  // The closest case is column 4 beside the dot: its window holds three line pixels and the dot,
  // four values out of nine, so the fifth sorted value is still 0.
  ImagePtr cleaned(Filtered(dot.get(), IMG_FILTER_MEDIAN));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Get(cleaned.get(), x, y), 0u) << x << "," << y;

  ImagePtr ramp(Make(IMG_FMT_GREY8, 8, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) Put(ramp.get(), x, y, static_cast<uint32_t>(x * 10));
  // In the interior a window holds each of three neighbouring levels three times. At x = 3 these
  // are 20, 30 and 40, and the fifth sorted value is 30, the pixel's own.
  ImagePtr out(Filtered(ramp.get(), IMG_FILTER_MEDIAN));
  for (int y = 1; y < 3; ++y)  // away from the borders, where black neighbours count
    for (int x = 1; x < 7; ++x) EXPECT_EQ(Get(out.get(), x, y), Get(ramp.get(), x, y)) << x;
}

TEST(FilterImage, EdgesOfAVerticalStep) {
  ImagePtr src(Make(IMG_FMT_RGB24, 8, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 4; x < 8; ++x) Put(src.get(), x, y, 0xFFFFFF);
  ImagePtr out(Filtered(src.get(), IMG_FILTER_EDGES_LEFT_RIGHT));
  // The outermost rows and columns are left out, because the white half meets the black outside
  // there and would show edges that do not come from the step.
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 7; ++x) {
      // The step lies between columns 3 and 4, and the pixels on both sides of it are marked,
      // which makes the line two pixels wide.
      Rgb want = (x == 3 || x == 4) ? Rgb({255, 255, 255}) : Rgb({0, 0, 0});
      EXPECT_EQ(Pixel24(out.get(), x, y), want) << x << "," << y;
    }
}

// A grey value reads as 0 up to 199 and as 255 from 200 on; the borders count
// as black, so the top and bottom rows of a uniform 200 show an edge.
TEST(FilterImage, EdgesOfGreyImagesAndTheirBlackBorders) {
  const struct {
    uint32_t grey, interior, border;
  } cases[] = {{199, 0, 0}, {200, 0, 255}, {255, 0, 255}};
  for (auto c : cases) {
    ImagePtr src(Make(IMG_FMT_GREY8, 5, 5));
    FillAll(src.get(), c.grey);
    ImagePtr out(Filtered(src.get(), IMG_FILTER_EDGES_TOP_BOTTOM));
    // Column 2 is clear of the left and right borders, so row 2 shows the interior and row 0 only
    // the effect of the missing row above.
    EXPECT_EQ(Get(out.get(), 2, 2), c.interior) << c.grey;
    EXPECT_EQ(Get(out.get(), 2, 0), c.border) << c.grey;
  }
}

TEST(FilterImage, SharpenScalesLightnessAndKeepsHueAndSaturation) {
  const struct {
    Rgb in, out;
  } cases[] = {
      {{200, 200, 200}, {140, 140, 140}},  // grey stays grey at 28/40
      {{200, 100, 50}, {139, 69, 35}},     // L 125 -> 87, S 153, H 20
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (auto c : cases) {
    ImagePtr src(Make(IMG_FMT_RGB24, 4, 3));
    // The image is uniform and borders repeat, so each window holds a single colour and the result
    // is the same at every pixel. For {200, 100, 50}, lightness 125 * 28 / 40 is cut to 87; at an
    // unchanged saturation of 0.6 the largest component is about 87 * 1.6 = 139 and the smallest
    // about 87 * 0.4 = 35.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) Put24(src.get(), x, y, c.in);
    ImagePtr out(Filtered(src.get(), IMG_FILTER_SHARPEN));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel24(out.get(), x, y), c.out);
  }
}

TEST(FilterImage, DetailIsTheSourceMinusItsMean) {
  ImagePtr uniform(Make(IMG_FMT_RGB24, 4, 4));
  FillAll(uniform.get(), 0x808080);
  ImagePtr flat(Filtered(uniform.get(), IMG_FILTER_DETAIL));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(flat.get(), x, y), 0u);

  ImagePtr dot(Make(IMG_FMT_RGB24, 5, 5));
  Put(dot.get(), 2, 2, 0xFFFFFF);
  // At the dot the mean is 255 / 9, cut to 28, which leaves 255 - 28 = 227. Its neighbours have
  // the same mean but a source of 0, so the negative difference is held at 0.
  ImagePtr out(Filtered(dot.get(), IMG_FILTER_DETAIL));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(Pixel24(out.get(), x, y),
                (x == 2 && y == 2) ? Rgb({227, 227, 227}) : Rgb({0, 0, 0}));
}

TEST(FilterImage, IndexedImagesKeepTheirMapAndRemapOnlyWhenAsked) {
  ImagePtr src(Make(IMG_FMT_INDEXED8, 4, 4));
  ASSERT_TRUE(src->ColorMap);
  const int index = IMG_NearestColor(src->ColorMap, 255, 0, 0);
  // With one index everywhere the mean is that same colour, so any change in the output index must
  // come from remapping.
  FillAll(src.get(), static_cast<uint32_t>(index));

  IMG_Options none{};
  ImagePtr plain(Filtered(src.get(), IMG_FILTER_SMOOTH, &none));
  ASSERT_TRUE(plain->ColorMap);
  // The output carries a map of its own with the same number of entries, rather than pointing at
  // the source's.
  EXPECT_NE(plain->ColorMap, src->ColorMap);
  EXPECT_EQ(plain->ColorMap->Size, src->ColorMap->Size);
  EXPECT_EQ(Get(plain.get(), 1, 1), static_cast<uint32_t>(index));

  std::vector<uint8_t> table(static_cast<size_t>(src->ColorMap->Size));
  // Shifts each index up by one, so a remapped pixel can be told from an untouched one.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i + 1);
  IMG_Attr attr = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, table.data());
  ASSERT_EQ(IMG_SetColorMapAttributes(src->ColorMap, &attr, 1), 0);

  // Remapping needs both the flag and a non-zero Remap word; either of them alone leaves the index
  // as it was.
  const struct {
    uint32_t flags;
    int word;
    uint32_t want;
  } cases[] = {{0, 1, static_cast<uint32_t>(index)},
               {IMG_OPT_REMAP, 0, static_cast<uint32_t>(index)},
               {IMG_OPT_REMAP, 1, static_cast<uint32_t>(index + 1)}};
  for (auto c : cases) {
    IMG_Options o{};
    o.Flags = c.flags;
    o.Remap = c.word;
    ImagePtr out(Filtered(src.get(), IMG_FILTER_SMOOTH, &o));
    EXPECT_EQ(Get(out.get(), 2, 2), c.want) << c.flags << " " << c.word;
  }
}

TEST(FilterKernels, ScaleMultipliesEachComponentByTheFactor) {
  ImagePtr src(Make(IMG_FMT_RGB24, 2, 1));
  Put24(src.get(), 0, 0, {10, 100, 200});
  Put24(src.get(), 1, 0, {255, 0, 128});
  ImagePtr out(Make(IMG_FMT_RGB24, 2, 1));
  // Called directly, because IMG_FilterImage does not run type 10 and returns it as a status. With
  // a divisor of 1, the final 510 makes the factor two.
  IMG_Filter doubling{10, nullptr, 0, 0, 1, 510};
  IMG_Options none{};
  EXPECT_EQ(IMG_FilterScale(src.get(), &none, &doubling, out.get()), 0);
  // Products above the range are held at 255: 200 doubles to 400 and, in the second pixel, 128 to
  // 256.
  EXPECT_EQ(Pixel24(out.get(), 0, 0), (Rgb{20, 200, 255}));
  EXPECT_EQ(Pixel24(out.get(), 1, 0), (Rgb{255, 0, 255}));
}

TEST(FilterFactory, BuiltInRecordsAreSharedAndPerCallRecordsAreNew) {
  const IMG_Filter* a = nullptr;
  const IMG_Filter* b = nullptr;
  for (int type : {8, 16, 17, 18, 25, 26, 27, 28}) {
    ASSERT_EQ(IMG_CreateFilter(&a, type, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(IMG_CreateFilter(&b, type, 0, 0, nullptr, 0), 0);
    // Two requests give the same record, so it must outlive the release below, which the next
    // request for b in the loop could not rely on otherwise.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Kind, type);
    IMG_ReleaseFilter(a);  // ignored for built-in records
  }
  const int weights[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(IMG_CreateFilter(&a, 24, 3, 3, weights, 45), 0);
  // The record keeps the caller's pointer rather than a copy, so the weights must live as long as
  // the record. The divisor 45 is the sum 1 + 2 + ... + 9.
  EXPECT_EQ(a->Weights, weights);
  EXPECT_EQ(a->Divisor, 45);
  ASSERT_EQ(IMG_CreateFilter(&b, 9, 3, 3, weights, 45), 0);
  // Type 9 ignores the window, weights and divisor it is given and gets an empty window with a
  // divisor of 1.
  EXPECT_EQ(b->Weights, nullptr);
  EXPECT_EQ(b->WindowWidth, 0);
  EXPECT_EQ(b->Divisor, 1);
  IMG_ReleaseFilter(a);
  IMG_ReleaseFilter(b);
}
