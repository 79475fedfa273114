/*
 * Checks three pixel operations, rectangle copy, upside-down crop and solid fill, by reading
 * results back through Get and comparing them with values worked out here. Reading by coordinates
 * lets one comparison serve tiled and untiled images and both bit orders; raw bytes are inspected
 * where padding or bit order matters. The table-driven copy test keeps a twin of the destination,
 * filled from the same seed, because the copy overwrites the destination and pixels outside the
 * clipped rectangle must keep their old value.
 */
#include "raster/img_copy.h"

#include <gtest/gtest.h>

#include "raster/img_colormap.h"
#include "raster/img_fill.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

// IMG_FMT_GREY8 is left out on purpose: IMG_CopyRect refuses it with IMG_ERR_NO_OPERATION, so it
// has no copied pixels to compare.
const int kCopyFormats[] = {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16, IMG_FMT_RGB24,
                            IMG_FMT_RGB32};

// The value a copy stores for a source pixel value.
uint32_t Copied(int id, uint32_t source, uint32_t destBefore) {
  if (id == IMG_FMT_RGB16) return source & 0xFFFE;
  // The low byte belongs to the destination: source 0x11223344 over a pixel ending in 99 stores
  // 0x11223399.
  if (id == IMG_FMT_RGB32) return (source & 0xFFFFFF00u) | (destBefore & 0xFF);
  return source;
}

// Reference copy with sound clipping, pixel by pixel.
void ExpectCopy(int id, IMG_Image* src, IMG_Image* before, IMG_Image* after, int sx, int sy, int dx,
                int dy, int w, int h, bool up) {
  for (int y = 0; y < after->Height; ++y)
    for (int x = 0; x < after->Width; ++x) {
      int i = x - dx, j = y - dy;
      // Bottom-up reading counts rows from the end, with sy = 1 naming the last row. With height
      // 20 and sy = 0 the first row asked for is 20, which lies outside, so destination row dy
      // stays as it was and row dy + 1 receives source row 19.
      int srcX = sx + i, srcY = up ? src->Height - sy - j : sy + j;
      // A negative source position skips pixels without shifting the rest. For sx = -4, sy = -1 at
      // destination (2, 3), the first pixel written is (6, 4), and it takes source (0, 0).
      bool inside = i >= 0 && i < w && j >= 0 && j < h && srcX >= 0 && srcX < src->Width &&
                    srcY >= 0 && srcY < src->Height;
      uint32_t want =
          inside ? Copied(id, Get(src, srcX, srcY), Get(before, x, y)) : Get(before, x, y);
      ASSERT_EQ(Get(after, x, y), want) << "format " << id << " pixel " << x << "," << y;
    }
}

}  // namespace

// Every member, tiled or not on either side, with clipping on every edge,
// negative positions on both sides and bottom-up reading.
TEST(CopyRect, MatchesAReferenceCopyForEveryFormatAndTiling) {
  struct Case {
    int sx, sy, dx, dy, w, h;
    bool up;
  } cases[] = {
      {0, 0, 0, 0, 30, 20, false},   {25, 15, 0, 0, 10, 10, false}, {2, 3, 5, 4, 40, 40, false},
      {0, 0, -3, 0, 10, 5, false},   {4, 2, -3, -2, 10, 9, false},  {-4, -1, 2, 3, 12, 8, false},
      {3, 1, 1, 1, 9, 12, true},     {1, 0, 0, 0, 9, 6, true},      {0, 20, 2, 0, 8, 30, true},
      {5, 5, 18, 12, 20, 20, false}, {3, 3, 0, 0, 0, 5, false},
  };
  for (int id : kCopyFormats) {
    // Bit 0 of tiling tiles the source and bit 1 the destination, so the four values cover all
    // pairings. The tile sizes 7 x 6 and 5 x 9 differ, which makes tile borders fall at different
    // places on the two sides.
    for (int tiling = 0; tiling < 4; ++tiling) {
      for (const Case& c : cases) {
        ImagePtr src((tiling & 1) ? MakeTiled(id, 30, 20, 7, 6) : Make(id, 30, 20));
        ImagePtr dst((tiling & 2) ? MakeTiled(id, 22, 16, 5, 9) : Make(id, 22, 16));
        ImagePtr before(Make(id, 22, 16));
        FillRandom(src.get(), 1);
        FillRandom(dst.get(), 2);
        // Must use the same seed as dst. The twin is untiled even when dst is tiled, so this
        // relies on FillRandom giving equal pixels for equal seeds whatever the tiling.
        FillRandom(before.get(), 2);
        IMG_Options opt{};
        // For IMG_CopyRect this flag selects bottom-up reading.
        if (c.up) opt.Flags = IMG_OPT_TRANSPARENT;
        ASSERT_EQ(IMG_CopyRect(dst.get(), c.dx, c.dy, c.w, c.h, src.get(), c.sx, c.sy, &opt), 0);
        ExpectCopy(id, src.get(), before.get(), dst.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h, c.up);
        // A failed ASSERT inside ExpectCopy leaves just that helper, so the test has to ask for
        // the failure itself to name the case and stop.
        if (HasFatalFailure()) {
          ADD_FAILURE() << "case " << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy << " "
                        << c.w << "x" << c.h << (c.up ? " up" : "") << " tiling " << tiling;
          return;
        }
      }
    }
  }
}

TEST(CopyRect, SpecialPixelRules) {
  // Clipping at the far edges: 10 x 10 from (95, 95) copies 5 x 5.
  ImagePtr big(Make(IMG_FMT_INDEXED8, 100, 100)), dst(Make(IMG_FMT_INDEXED8, 20, 20));
  FillRandom(big.get(), 4);
  IMG_Options none{};
  ASSERT_EQ(IMG_CopyRect(dst.get(), 0, 0, 10, 10, big.get(), 95, 95, &none), 0);
  EXPECT_EQ(Get(dst.get(), 4, 4), Get(big.get(), 99, 99));
  // Column 5 would come from source column 100, one past the end, so it keeps the zero of a fresh
  // image.
  EXPECT_EQ(Get(dst.get(), 5, 4), 0u);
  EXPECT_EQ(Get(dst.get(), 4, 5), 0u);
  // The 8-bit member refuses a copy mode it does not know.
  IMG_Options mode{};
  mode.Flags = IMG_OPT_COPY8_MODE;
  mode.Copy8Mode = 1;
  EXPECT_EQ(IMG_CopyRect(dst.get(), 0, 0, 4, 4, big.get(), 0, 0, &mode), IMG_ERR_NO_OPERATION);
  // 16-bit FF FF arrives as FF FE.
  ImagePtr s16(Make(IMG_FMT_RGB16, 2, 1)), d16(Make(IMG_FMT_RGB16, 2, 1));
  Put(s16.get(), 0, 0, 0xFFFF);
  ASSERT_EQ(IMG_CopyRect(d16.get(), 0, 0, 2, 1, s16.get(), 0, 0, &none), 0);
  EXPECT_EQ(Get(d16.get(), 0, 0), 0xFFFEu);
  // Bitonal copies between bit orders keep every pixel's value.
  ImagePtr msb(Make(IMG_FMT_BITONAL, 21, 3)),
      lsb(Make(IMG_FMT_BITONAL, 21, 3, {IMG_AttrInt(IMG_TAG_BIT_ORDER, 0)}));
  FillRandom(msb.get(), 9);
  ASSERT_EQ(IMG_CopyRect(lsb.get(), 0, 0, 21, 3, msb.get(), 0, 0, &none), 0);
  EXPECT_TRUE(SamePixels(msb.get(), lsb.get()));
  // The 21 pixels of a row take 3 bytes, so this compares the first rows. Equal bytes would mean
  // that the bit order had been ignored on one side.
  EXPECT_NE(memcmp(IMG_GetPixels(msb.get()), IMG_GetPixels(lsb.get()), 3), 0);
  // Mismatched formats are refused instead of misread.
  ImagePtr rgb(Make(IMG_FMT_RGB24, 4, 4));
  EXPECT_EQ(IMG_CopyRect(rgb.get(), 0, 0, 4, 4, dst.get(), 0, 0, &none), IMG_ERR_NO_OPERATION);
}

TEST(CropFlipped, TurnsRectanglesUpsideDown) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16, IMG_FMT_RGB24, IMG_FMT_RGB32,
                 IMG_FMT_GREY8}) {
    for (bool tiled : {false, true}) {
      ImagePtr src(tiled ? MakeTiled(id, 20, 20, 6, 7) : Make(id, 20, 20));
      FillRandom(src.get(), 21);
      ImagePtr copy;
      ASSERT_EQ(IMG_CropFlipped(src.get(), 3, 2, 16, 15, copy.out()), 0);
      ASSERT_EQ(IMG_GetWidth(copy.get()), 16);
      // The crop is untiled even when its source is tiled.
      EXPECT_EQ(copy->Flags & IMG_TILED, 0u);
      bool same = true;
      for (int j = 0; j < 15; ++j)
        for (int i = 0; i < 16; ++i) {
          // The rectangle's y counts from the bottom row: with height 20 and y = 2, output row 0
          // is source row 17 and output row 14 is source row 3.
          uint32_t want = Get(src.get(), 3 + i, 20 - 1 - 2 - j);
          // Bitonal crops are inverted as well as flipped, which is why cropping twice still
          // restores the source.
          if (id == IMG_FMT_BITONAL) want ^= 1;
          same = same && Get(copy.get(), i, j) == want;
        }
      EXPECT_TRUE(same) << id << (tiled ? " tiled" : "");
      // Twice over the whole image gives the source back.
      ImagePtr once, twice;
      ASSERT_EQ(IMG_CropFlipped(src.get(), 0, 0, 20, 20, once.out()), 0);
      ASSERT_EQ(IMG_CropFlipped(once.get(), 0, 0, 20, 20, twice.out()), 0);
      EXPECT_TRUE(SamePixels(twice.get(), src.get()));
    }
  }
  // A bitonal row 1 0 1 1 becomes 0 1 0 0.
  ImagePtr row(Make(IMG_FMT_BITONAL, 4, 1));
  IMG_GetPixels(row.get())[0] = 0xB0;
  ImagePtr flipped;
  ASSERT_EQ(IMG_CropFlipped(row.get(), 0, 0, 4, 1, flipped.out()), 0);
  // 0xB0 is 1011 in the top four bits and 0x40 is 0100. The mask drops the four bits beyond the
  // width.
  EXPECT_EQ(IMG_GetPixels(flipped.get())[0] & 0xF0, 0x40);
  // The copy's colour map is equal but its own.
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 4, 4));
  ASSERT_EQ(IMG_CropFlipped(indexed.get(), 0, 0, 2, 2, flipped.out()), 0);
  ASSERT_NE(IMG_GetColorMap(flipped.get()), nullptr);
  EXPECT_NE(IMG_GetColorMap(flipped.get()), IMG_GetColorMap(indexed.get()));
  EXPECT_EQ(IMG_GetColorMapSize(IMG_GetColorMap(flipped.get())), 252);
  ImagePtr rgb(Make(IMG_FMT_RGB24, 4, 4));
  ASSERT_EQ(IMG_CropFlipped(rgb.get(), 0, 0, 2, 2, flipped.out()), 0);
  EXPECT_EQ(IMG_GetColorMap(flipped.get()), nullptr);
  // A rectangle outside the source is refused, not read.
  EXPECT_EQ(IMG_CropFlipped(rgb.get(), 3, 0, 2, 2, flipped.out()), IMG_ERR_BAD_ARGUMENT);
  // flipped held an image from the previous call, so a refused crop must leave null and not the
  // old result.
  EXPECT_EQ(flipped.get(), nullptr);
  EXPECT_EQ(IMG_CropFlipped(rgb.get(), 0, -1, 2, 2, flipped.out()), IMG_ERR_BAD_ARGUMENT);
}

TEST(FillColor, BitonalDitherByGreyLevel) {
  ImagePtr img(Make(IMG_FMT_BITONAL, 35, 33));
  const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, grey[3] = {128, 128, 128},
                one[3] = {1, 1, 1};
  // Counts set pixels in a 16 x 16 window. Set means dark here: a black fill gives 256 and a white
  // fill 0.
  auto setCount = [&](int x0, int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 16; ++x) n += static_cast<int>(Get(img.get(), x, y));
    return n;
  };
  ASSERT_EQ(IMG_FillColor(img.get(), black), 0);
  EXPECT_EQ(setCount(0, 0), 256);
  ASSERT_EQ(IMG_FillColor(img.get(), white), 0);
  EXPECT_EQ(setCount(16, 16), 0);
  ASSERT_EQ(IMG_FillColor(img.get(), grey), 0);
  EXPECT_EQ(setCount(0, 0), 128);
  // A dither pattern that repeats every 16 pixels gives the same count wherever the window starts.
  EXPECT_EQ(setCount(5, 9), 128);
  // The comparison is constant: 128 <= 112 is false, so the origin must be clear at grey level
  // 128.
  EXPECT_EQ(Get(img.get(), 0, 0), 128 <= 112 ? 1u : 0u);
  ASSERT_EQ(IMG_FillColor(img.get(), one), 0);
  EXPECT_EQ(setCount(0, 0), 255);
  // At level 1 a single pixel of the 256 turns white, and its place in the pattern is fixed.
  EXPECT_EQ(Get(img.get(), 14, 15), 0u);
  // Bits beyond the width and pad bytes are left as they were.
  ImagePtr pad(Make(IMG_FMT_BITONAL, 3, 2, {IMG_AttrInt(IMG_TAG_BIT_ORDER, 0)}));
  // With the least significant bit first, the three pixels are bits 0 to 2. 0xF8 sets the other
  // five, so a black fill must end at 0xFF; byte 1 is row padding.
  IMG_GetPixels(pad.get())[0] = 0xF8;
  IMG_GetPixels(pad.get())[1] = 0x5A;
  ASSERT_EQ(IMG_FillColor(pad.get(), black), 0);
  EXPECT_EQ(IMG_GetPixels(pad.get())[0], 0xFF);
  EXPECT_EQ(IMG_GetPixels(pad.get())[1], 0x5A);
}

TEST(FillColor, EveryFormatTiledOrNot) {
  const uint8_t colour[3] = {10, 20, 30}, red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 5, 5));
  ASSERT_EQ(IMG_FillColor(indexed.get(), red), 0);
  // Index 210 is the entry of the default map chosen for red; white gets 251, the last of its 252
  // entries.
  EXPECT_EQ(Get(indexed.get(), 4, 4), 210u);
  ASSERT_EQ(IMG_FillColor(indexed.get(), white), 0);
  EXPECT_EQ(Get(indexed.get(), 0, 3), 251u);
  ImagePtr rgb(Make(IMG_FMT_RGB24, 5, 5));
  ASSERT_EQ(IMG_FillColor(rgb.get(), colour), 0);
  EXPECT_EQ(Get(rgb.get(), 2, 2), 0x0A141Eu);
  ImagePtr rgb32(Make(IMG_FMT_RGB32, 5, 5));
  Put(rgb32.get(), 3, 3, 0x99);
  ASSERT_EQ(IMG_FillColor(rgb32.get(), colour), 0);
  // The fill writes the three colour bytes and keeps the low byte, 99 here and 00 in the untouched
  // pixel below.
  EXPECT_EQ(Get(rgb32.get(), 3, 3), 0x0A141E99u);
  EXPECT_EQ(Get(rgb32.get(), 1, 3), 0x0A141E00u);
  // A grey image takes the grey level; it has no colour map to go through.
  ImagePtr grey(Make(IMG_FMT_GREY8, 5, 5));
  ASSERT_EQ(IMG_FillColor(grey.get(), red), 0);
  // Red weighs about 0.299 in the usual grey formula, and 0.299 * 255 is 76.2.
  EXPECT_EQ(Get(grey.get(), 4, 0), 76u);
  // Tiled images fill exactly as untiled ones.
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16, IMG_FMT_RGB24, IMG_FMT_RGB32,
                 IMG_FMT_GREY8}) {
    // Tiles of 9 x 16 do not divide 40 x 37, so edge tiles are partly filled, and a bitonal dither
    // that restarted in each tile would not match the untiled image.
    ImagePtr a(Make(id, 40, 37)), b(MakeTiled(id, 40, 37, 9, 16));
    const uint8_t mid[3] = {90, 140, 200};
    ASSERT_EQ(IMG_FillColor(a.get(), mid), 0);
    ASSERT_EQ(IMG_FillColor(b.get(), mid), 0);
    EXPECT_TRUE(SamePixels(a.get(), b.get())) << id;
  }
  // A 12-bit pixel matches no standard format, so there is no fill for it.
  IMG_PixelFormat twelve = {0, 0, 1, 12, {4, 4, 4, 0}, {4, 4, 0, 0}, 3};
  ImagePtr other;
  ASSERT_EQ(IMG_CreateImage(other.out(), &twelve, 4, 4, nullptr, 0), 0);
  EXPECT_EQ(IMG_FillColor(other.get(), red), IMG_ERR_NO_OPERATION);
}
