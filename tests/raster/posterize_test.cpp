#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "raster/img_posterize.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

// Distinct values of channel c (0 red .. 2 blue) over a 24-bit image.
size_t Levels(IMG_Image* img, int c) {
  std::set<uint32_t> seen;
  for (int y = 0; y < img->Height; ++y)
    for (int x = 0; x < img->Width; ++x) seen.insert((Get(img, x, y) >> (16 - 8 * c)) & 255);
  return seen.size();
}

IMG_Image* Posterized(IMG_Image* src, int levels, const IMG_Options* options = nullptr) {
  IMG_Image* out = nullptr;
  EXPECT_EQ(IMG_PosterizeByEdges(src, options, levels, &out), 0);
  return out;
}

// A grey plane rising by `step` per column and twice that per row: its
// changes run mostly down the rows, so every pixel compares with a side
// neighbour and the ranges cover many grey levels.
IMG_Image* Plane(int step) {
  IMG_Image* img = Make(IMG_FMT_RGB24, 6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t v = static_cast<uint32_t>(std::min(255, step * x + 2 * step * y));
      Put(img, x, y, v * 0x010101u);
    }
  return img;
}

}  // namespace

TEST(Posterize, OneColourBecomesMidGreyInEveryFormat) {
  for (int id : {IMG_FMT_RGB24, IMG_FMT_GREY8, IMG_FMT_BITONAL}) {
    ImagePtr src(Make(id, 7, 5));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) Put(src.get(), x, y, id == IMG_FMT_RGB24 ? 0x2080F0u : 1u);
    ImagePtr out(Posterized(src.get(), 3));
    ASSERT_TRUE(out.get()) << id;
    EXPECT_EQ(out->Format.Id, IMG_FMT_RGB24);
    EXPECT_EQ(out->ColorMap, nullptr);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(Get(out.get(), x, y), 0x808080u) << id;
  }
}

TEST(Posterize, RectangleGivesTheResultItsSizeAndBadRectanglesAreRefused) {
  ImagePtr src(Plane(16));
  IMG_Options o{};
  o.Flags = IMG_OPT_RECT;
  o.Rect[0] = 1, o.Rect[1] = 2, o.Rect[2] = 4, o.Rect[3] = 3;
  ImagePtr out(Posterized(src.get(), 3, &o));
  ASSERT_TRUE(out.get());
  EXPECT_EQ(out->Width, 4);
  EXPECT_EQ(out->Height, 3);

  IMG_Image* none = reinterpret_cast<IMG_Image*>(&o);
  o.Rect[2] = 6;
  EXPECT_EQ(IMG_PosterizeByEdges(src.get(), &o, 3, &none), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<IMG_Image*>(&o);
  EXPECT_EQ(IMG_PosterizeByEdges(nullptr, nullptr, 3, &none), IMG_ERR_NULL_IMAGE);
  EXPECT_EQ(none, nullptr);
}

// The plane keeps choosing thresholds until the count is reached, so counts
// above the list's 30 places must be held to 30 (under the sanitizers a
// longer list would write past its end).
TEST(Posterize, LevelCounts) {
  ImagePtr src(Plane(16));
  ImagePtr one(Posterized(src.get(), 1));
  ImagePtr two(Posterized(src.get(), 2));
  ImagePtr ten(Posterized(src.get(), 10));
  ImagePtr dflt(Posterized(src.get(), 0));
  ImagePtr thirty(Posterized(src.get(), 30));
  ImagePtr many(Posterized(src.get(), 31));
  ImagePtr lots(Posterized(src.get(), 1000));
  for (int c = 0; c < 3; ++c) EXPECT_LE(Levels(one.get(), c), 2u);
  EXPECT_FALSE(SamePixels(one.get(), two.get()));
  EXPECT_TRUE(SamePixels(dflt.get(), ten.get()));
  EXPECT_FALSE(SamePixels(ten.get(), thirty.get()));
  EXPECT_TRUE(SamePixels(many.get(), thirty.get()));
  EXPECT_TRUE(SamePixels(lots.get(), thirty.get()));
}

TEST(Posterize, EdgeDirectionsOfSmallFixtures) {
  const struct {
    std::vector<std::string> rows;
    int centre;
  } cases[] = {
      {{"000", "000", "111"}, 4},  // change down the rows: V = 500, compare right
      {{"111", "000", "000"}, 8},  // V = -500
      {{"001", "001", "001"}, 6},  // change along the row: H = 500, compare below
      {{"100", "100", "100"}, 2},  // H = -500
      {{"000", "000", "001"}, 0},  // |V| = |H|
      {{"000", "000", "000"}, 0},
  };
  for (const auto& c : cases) {
    ImagePtr src(Grey(c.rows, 100));
    ImagePtr dirs;
    ASSERT_EQ(IMG_EdgeDirections(src.get(), dirs.out()), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Get(dirs.get(), x, y), (x == 1 && y == 1) ? static_cast<uint32_t>(c.centre) : 0u)
            << c.rows[0] << "/" << c.rows[1] << "/" << c.rows[2] << " at " << x << "," << y;
  }
}

TEST(Posterize, ExtractChannelTakesOneByteOfEachPixel) {
  ImagePtr src(Make(IMG_FMT_RGB24, 3, 2));
  FillRandom(src.get(), 4);
  for (int c = 0; c < 3; ++c) {
    ImagePtr g;
    ASSERT_EQ(IMG_ExtractChannel(src.get(), c, g.out()), 0);
    EXPECT_EQ(g->Format.Id, IMG_FMT_GREY8);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Get(g.get(), x, y), (Get(src.get(), x, y) >> (16 - 8 * c)) & 255);
  }
  ImagePtr g;
  EXPECT_EQ(IMG_ExtractChannel(src.get(), 3, g.out()), IMG_ERR_BAD_ARGUMENT);
}

// Pixels as letters: each letter is one colour. Rows are cleaned first, then
// columns, each pass seeing its own changes.
TEST(Posterize, RemoveIsolatedPixels) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"aabaa"}, {"aaaaa"}},  // differs from both sides: takes the right colour
      {{"aabca"}, {"aaccc"}},  // b takes c, so c stays, and the last takes c from its left
      {{"baa"}, {"aaa"}},      // the first pixel takes the second's colour
      {{"aab"}, {"aaa"}},      // the last takes its left neighbour's
      {{"aba"}, {"bbb"}},      // the first change spreads along the row
      {{"a", "a", "b", "a", "a"}, {"a", "a", "a", "a", "a"}},  // one pixel wide: columns only
      {{"ab"}, {"bb"}},                                        // one pixel high: rows only
      {{"aaaaa", "aaaaa", "aabaa", "aaaaa", "aaaaa"},
       {"aaaaa", "aaaaa", "aaaaa", "aaaaa", "aaaaa"}},
      {{"aa", "ba", "aa"}, {"aa", "aa", "aa"}},  // row pass first, then the column pass
  };
  for (const auto& c : cases) {
    int w = static_cast<int>(c.in[0].size()), h = static_cast<int>(c.in.size());
    ImagePtr img(Make(IMG_FMT_RGB24, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(img.get(), x, y, static_cast<uint32_t>(c.in[y][x]) * 0x10101);
    IMG_RemoveIsolatedPixels(img.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(Get(img.get(), x, y), static_cast<uint32_t>(c.out[y][x]) * 0x10101)
            << c.in[0] << " at " << x << "," << y;
  }
}
