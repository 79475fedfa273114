/*
 * Checks the image scaler by making sampled source positions visible in its results. Grey ramps
 * store each pixel's own column as its value, so a scaled row reads back as the list of columns it
 * was taken from, while bitonal images with one set pixel show which result columns that pixel
 * reaches. Random fills then compare whole results across formats, mirroring, tiling, rectangles
 * and bit orders. Bitonal sources shrunk on both axes go through a window reduction unless the
 * options choose method 0, so several tests set that flag or pick factors to steer the path.
 */
#include "raster/img_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "raster/img_copy.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

// A grey image whose pixel at column x holds x, and at row y... the row
// number in a second image, so sampled source positions can be read back.
IMG_Image* Ramp(int w, int h, bool byColumn) {
  // Put keeps only the low 8 bits of a grey pixel, so positions read back exactly only up to 255;
  // the widest ramp used here is 100.
  IMG_Image* img = Make(IMG_FMT_GREY8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(img, x, y, static_cast<uint32_t>(byColumn ? x : y));
  return img;
}

std::vector<int> SampledColumns(int w, float f, const IMG_Options* opt = nullptr) {
  ImagePtr src(Ramp(w, 1, true));
  ImagePtr out;
  // EXPECT rather than ASSERT, because a fatal gtest assertion can only return from a void
  // function.
  EXPECT_EQ(IMG_ScaleImage(src.get(), f, 1.0f, opt, out.out()), 0);
  std::vector<int> cols;
  for (int x = 0; x < IMG_GetWidth(out.get()); ++x)
    cols.push_back(static_cast<int>(Get(out.get(), x, 0)));
  return cols;
}

}  // namespace

TEST(Scaling, SamplingTables) {
  // Enlarging takes source column x / f, cut to a whole number: for 3 to 4 columns, 0, 0.75, 1.5
  // and 2.25 give 0, 0, 1, 2.
  EXPECT_EQ(SampledColumns(3, 4.0f / 3.0f), (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(SampledColumns(2, 2.0f), (std::vector<int>{0, 0, 1, 1}));
  // Shrinking spreads the samples from the first to the last column and rounds: the step is 9 / 4
  // = 2.25, so 0, 2.25, 4.5, 6.75 and 9 give 0, 2, 5, 7, 9.
  EXPECT_EQ(SampledColumns(10, 0.5f), (std::vector<int>{0, 2, 5, 7, 9}));
  EXPECT_EQ(SampledColumns(4, 0.5f), (std::vector<int>{0, 3}));
  EXPECT_EQ(SampledColumns(100, 0.03f), (std::vector<int>{0, 50, 99}));
  EXPECT_EQ(SampledColumns(5, 1.0f), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(SampledColumns(4, -1.0f), (std::vector<int>{3, 2, 1, 0}));
  // One-pixel results are sampled, not left blank.
  ImagePtr src(Ramp(9, 9, true));
  // One value everywhere makes the checks below independent of which pixel is sampled; 200 also
  // differs from a blank 0.
  for (int x = 0; x < 9; ++x)
    for (int y = 0; y < 9; ++y) Put(src.get(), x, y, 200);
  ImagePtr tiny;
  ASSERT_EQ(IMG_ScaleImage(src.get(), 0.05f, 0.05f, nullptr, tiny.out()), 0);
  // 9 * 0.05 = 0.45 would round to no columns at all, so the width has a floor of 1.
  EXPECT_EQ(IMG_GetWidth(tiny.get()), 1);
  EXPECT_EQ(Get(tiny.get(), 0, 0), 200u);
  ImagePtr thin;
  ASSERT_EQ(IMG_ScaleImage(src.get(), 0.05f, 0.5f, nullptr, thin.out()), 0);
  // Row 4 exists only because 9 * 0.5 = 4.5 rounds up to 5 rows.
  EXPECT_EQ(Get(thin.get(), 0, 4), 200u);
}

TEST(Scaling, EveryFormatCopiesMirrorsAndEnlarges) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16, IMG_FMT_RGB24, IMG_FMT_RGB32,
                 IMG_FMT_GREY8}) {
    // A width of 13 makes bitonal rows end in the middle of a byte.
    ImagePtr src(Make(id, 13, 7));
    FillRandom(src.get(), 5);
    IMG_Options generic{};
    generic.Flags = IMG_OPT_SHRINK_METHOD;  // method 0: the bitonal format samples too
    // The result is compared unmasked, so for 16-bit pixels the scaler must clear the lowest bit,
    // which the random fill sets in some source pixels.
    auto value = [&](int x, int y) {
      uint32_t v = Get(src.get(), x, y);
      return id == IMG_FMT_RGB16 ? (v & 0xFFFE) : v;
    };
    ImagePtr same, doubled, mirror, turned;
    ASSERT_EQ(IMG_ScaleImage(src.get(), 1, 1, &generic, same.out()), 0);
    ASSERT_EQ(IMG_ScaleImage(src.get(), 2, 2, &generic, doubled.out()), 0);
    ASSERT_EQ(IMG_ScaleImage(src.get(), -1, 1, &generic, mirror.out()), 0);
    ASSERT_EQ(IMG_ScaleImage(src.get(), -1, -1, &generic, turned.out()), 0);
    ASSERT_EQ(IMG_GetWidth(doubled.get()), 26);
    bool ok = true;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        ok = ok && Get(same.get(), x, y) == value(x, y);
        ok = ok && Get(mirror.get(), 12 - x, y) == value(x, y);
        ok = ok && Get(turned.get(), 12 - x, 6 - y) == value(x, y);
        // k walks the 2 x 2 block that one source pixel becomes: k = 3 is the pixel at (2x + 1, 2y
        // + 1).
        for (int k = 0; k < 4; ++k)
          ok = ok && Get(doubled.get(), 2 * x + k % 2, 2 * y + k / 2) == value(x, y);
      }
    EXPECT_TRUE(ok) << "format " << id;
    EXPECT_EQ(IMG_GetColorMap(same.get()) != nullptr, IMG_GetColorMap(src.get()) != nullptr);
  }
}

TEST(Scaling, RectanglesAndTiles) {
  for (int id : {IMG_FMT_INDEXED8, IMG_FMT_RGB24, IMG_FMT_BITONAL}) {
    // 600 is 2 * 256 + 88, so the last tile on each axis is only partly used. The same seed fills
    // both images alike, since FillRandom goes by pixel position and not by tile.
    ImagePtr plain(Make(id, 600, 600)), tiled(MakeTiled(id, 600, 600, 256, 256));
    FillRandom(plain.get(), 8);
    FillRandom(tiled.get(), 8);
    for (float f : {0.5f, 0.37f, 2.5f}) {
      ImagePtr a, b;
      ASSERT_EQ(IMG_ScaleImage(plain.get(), f, f, nullptr, a.out()), 0);
      ASSERT_EQ(IMG_ScaleImage(tiled.get(), f, f, nullptr, b.out()), 0);
      EXPECT_TRUE(SamePixels(a.get(), b.get())) << id << " by " << f;
      // A rectangle covering the whole source gives the same image.
      IMG_Options whole{};
      // The rectangle is left, top, width, height; left and top stay 0 from the initializer.
      whole.Flags = IMG_OPT_RECT;
      whole.Rect[2] = 600;
      whole.Rect[3] = 600;
      ImagePtr c;
      ASSERT_EQ(IMG_ScaleImage(plain.get(), f, f, &whole, c.out()), 0);
      EXPECT_TRUE(SamePixels(a.get(), c.get())) << id << " by " << f;
    }
  }
  // A part of the image scales on the full image's sampling grid.
  ImagePtr ramp(Ramp(100, 1, true));
  IMG_Options part{};
  part.Flags = IMG_OPT_RECT;
  part.Rect[0] = 40;
  part.Rect[2] = 20;
  part.Rect[3] = 1;
  ImagePtr half;
  ASSERT_EQ(IMG_ScaleImage(ramp.get(), 0.5f, 1, &part, half.out()), 0);
  ImagePtr full;
  ASSERT_EQ(IMG_ScaleImage(ramp.get(), 0.5f, 1, nullptr, full.out()), 0);
  ASSERT_EQ(IMG_GetWidth(half.get()), 10);
  // Source column 40 lands at 40 * 0.5 = 20 in the full result, hence the offset.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Get(half.get(), x, 0), Get(full.get(), 20 + x, 0)) << x;
  // Rectangles outside the source are refused.
  const float bad[][4] = {
      {-1, 0, 5, 1}, {96, 0, 5, 1}, {0, 0, 101, 1}, {0, 0, 5, 2}, {0, 0, -5, 1}};
  // The cases start left of the image, end at column 101 of 100, are too wide, are two rows high
  // on a one-row image, and have a negative width.
  for (const auto& r : bad) {
    IMG_Options o{};
    o.Flags = IMG_OPT_RECT;
    for (int i = 0; i < 4; ++i) o.Rect[i] = r[i];
    ImagePtr out;
    EXPECT_EQ(IMG_ScaleImage(ramp.get(), 0.5f, 1, &o, out.out()), IMG_ERR_BAD_ARGUMENT);
    EXPECT_EQ(out.get(), nullptr);
  }
  ImagePtr out;
  // 100 * 1e30 columns fit in no int, so the size must be refused before anything is created.
  EXPECT_EQ(IMG_ScaleImage(ramp.get(), 1e30f, 1, nullptr, out.out()), IMG_ERR_BAD_ARGUMENT);
}

namespace {

// Columns of a 1-row bitonal reduction: which source pixels, set alone,
// set destination column j.
std::vector<int> BitonalHits(int w, float f, int column) {
  ImagePtr src(Make(IMG_FMT_BITONAL, w, 1));
  // The hits mean something only if a new image starts with all its other pixels 0.
  Put(src.get(), column, 0, 1);
  ImagePtr out;
  // 0.99 still leaves one row but keeps the vertical factor below 1; a factor of 1 would send the
  // call to the generic scaler.
  EXPECT_EQ(IMG_ScaleImage(src.get(), f, 0.99f, nullptr, out.out()), 0);
  std::vector<int> hits;
  for (int x = 0; x < IMG_GetWidth(out.get()); ++x)
    if (Get(out.get(), x, 0)) hits.push_back(x);
  return hits;
}

}  // namespace

TEST(BitonalReduction, WindowsKeepThinLines) {
  // 100 to 50 samples single pixels 0, 2, 4, ..., 95, 97, 99.
  EXPECT_EQ(BitonalHits(100, 0.5f, 2), (std::vector<int>{1}));
  // Column 3 lies between the samples at 2 and 4, so it is dropped.
  EXPECT_EQ(BitonalHits(100, 0.5f, 3), (std::vector<int>{}));
  EXPECT_EQ(BitonalHits(100, 0.5f, 97), (std::vector<int>{48}));
  EXPECT_EQ(BitonalHits(100, 0.5f, 99), (std::vector<int>{49}));
  // 1000 to 100: windows of 5 pixels around 0, 10, 20, ...
  EXPECT_EQ(BitonalHits(1000, 0.1f, 12), (std::vector<int>{1}));
  // The window around 10 ends at 12 and the one around 20 starts at 18, so 15 falls between them.
  EXPECT_EQ(BitonalHits(1000, 0.1f, 15), (std::vector<int>{}));
  EXPECT_EQ(BitonalHits(1000, 0.1f, 999), (std::vector<int>{99}));
  // A one-pixel-wide result is sampled.
  EXPECT_EQ(BitonalHits(40, 0.01f, 0), (std::vector<int>{0}));
}

TEST(BitonalReduction, MethodChoiceAndBitOrder) {
  ImagePtr src(Make(IMG_FMT_BITONAL, 64, 48));
  FillRandom(src.get(), 2);
  ImagePtr lsb(Make(IMG_FMT_BITONAL, 64, 48, {IMG_AttrInt(IMG_TAG_BIT_ORDER, 0)}));
  ASSERT_TRUE(IMG_CopyPixelBlock(src.get(), 0, 0, lsb.get(), 0, 0, 64, 48));
  ImagePtr a, b;
  ASSERT_EQ(IMG_ScaleImage(src.get(), 0.3f, 0.4f, nullptr, a.out()), 0);
  ASSERT_EQ(IMG_ScaleImage(lsb.get(), 0.3f, 0.4f, nullptr, b.out()), 0);
  // Get goes through the cursor's bit mask, so this compares pixels and not raw bytes, which
  // differ between the two bit orders.
  EXPECT_TRUE(SamePixels(a.get(), b.get()));
  EXPECT_EQ(IMG_GetBitOrder(b.get()), IMG_LSB_FIRST);
  // Method 0 and factors of 1 or more go to the generic scaler.
  IMG_Options method0{};
  method0.Flags = IMG_OPT_SHRINK_METHOD;
  ImagePtr g1, g2, h1, h2;
  ASSERT_EQ(IMG_ScaleImage(src.get(), 0.3f, 0.4f, &method0, g1.out()), 0);
  ASSERT_EQ(IMG_ScaleGeneric(src.get(), 0.3f, 0.4f, &method0, g2.out()), 0);
  EXPECT_TRUE(SamePixels(g1.get(), g2.get()));
  // One factor of 1 or more is enough to leave the reduction, even though the other one shrinks.
  ASSERT_EQ(IMG_ScaleImage(src.get(), 1.5f, 0.5f, nullptr, h1.out()), 0);
  ASSERT_EQ(IMG_ScaleGeneric(src.get(), 1.5f, 0.5f, nullptr, h2.out()), 0);
  EXPECT_TRUE(SamePixels(h1.get(), h2.get()));
  // -2, -2 stays here: a mirrored enlargement.
  ImagePtr m;
  ASSERT_EQ(IMG_ScaleImage(src.get(), -2, -2, nullptr, m.out()), 0);
  ASSERT_EQ(IMG_GetWidth(m.get()), 128);
  // Source column x fills result columns 126 - 2x and 127 - 2x, and the loop checks the latter: x
  // = 63 is found at column 1.
  bool ok = true;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ok = ok && Get(m.get(), 127 - 2 * x, 95 - 2 * y) == Get(src.get(), x, y);
  EXPECT_TRUE(ok);
  // Tiled sources reduce as untiled ones.
  ImagePtr tiled(MakeTiled(IMG_FMT_BITONAL, 64, 48, 24, 16));
  ASSERT_TRUE(IMG_CopyPixelBlock(src.get(), 0, 0, tiled.get(), 0, 0, 64, 48));
  ImagePtr t;
  ASSERT_EQ(IMG_ScaleImage(tiled.get(), 0.3f, 0.4f, nullptr, t.out()), 0);
  EXPECT_TRUE(SamePixels(a.get(), t.get()));
}

// The windows read only bytes of the source row, even at its ends: the
// source here is a borrowed buffer of exactly its rows.
TEST(BitonalReduction, ReadsNothingOutsideTheRows) {
  const int w = 80, h = 30, rowBytes = 10;
  // The block ends exactly with the last row, so a read past it leaves the allocation, where a
  // memory checker can catch it.
  auto* buffer = static_cast<uint8_t*>(malloc(rowBytes * h));
  for (int i = 0; i < rowBytes * h; ++i) buffer[i] = static_cast<uint8_t>(i * 37);
  ImagePtr src(Make(IMG_FMT_BITONAL, w, h,
                    {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrInt(IMG_TAG_ROW_PADDING, 8),
                     IMG_AttrPtr(IMG_TAG_BUFFER, buffer)}));
  for (float f : {0.1f, 0.25f, 0.06f}) {
    ImagePtr out;
    EXPECT_EQ(IMG_ScaleImage(src.get(), f, f, nullptr, out.out()), 0);
    IMG_Options rect{};
    rect.Flags = IMG_OPT_RECT;
    // The rectangle starts inside a byte and reaches the right and bottom ends exactly: 9 + 71 =
    // 80 and 3 + 27 = 30.
    rect.Rect[0] = 9;
    rect.Rect[1] = 3;
    rect.Rect[2] = 71;
    rect.Rect[3] = 27;
    EXPECT_EQ(IMG_ScaleImage(src.get(), f, f, &rect, out.out()), 0);
  }
  // Destroys the image before its borrowed buffer is freed and leaves the holder null; otherwise
  // the image would outlive its pixels until the end of the test.
  src.out();
  free(buffer);
}
