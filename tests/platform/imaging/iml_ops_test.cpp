// Bitmap operations of the imaging layer: crop, flips, quarter turns against
// an independent tool, depth changes, resizing, rotation, colour reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/platform/imaging/iml_testkit.h"

namespace {

using imltest::Rgb;

// Checks bitmap operations by turning a fixture into a handle, changing it through IML calls and
// reading it back as RGB. The expected pixels come from pamflip, from index arithmetic on the
// source, or from a packed bitmap built by hand. The depth picks the fixture: 1 gives the bitonal
// one, 8 the grey one and other values the colour one. Operations change the picture behind the
// handle in place, so a test that needs the untouched source makes a new handle.
Rgb SourceOfDepth(int bpp) {
  return bpp == 1   ? imltest::BitonalFixture()
         : bpp == 8 ? imltest::GreyFixture()
                    : imltest::ColourFixture();
}

TEST(ImagingOps, QuarterTurnsAndFlipMatchPamflip) {
  // 27000 and -9000 name the same turn, 270 degrees clockwise being 90 counterclockwise, so both
  // are held against -ccw.
  const struct {
    int angle;  // hundredths of a degree, clockwise
    const char* pamflip;
  } kTurns[] = {{9000, "-cw"}, {18000, "-r180"}, {27000, "-ccw"}, {-9000, "-ccw"}};
  // The three depths pack pixels differently: eight to a byte, one to a byte, and three bytes to a
  // pixel.
  for (int bpp : {1, 8, 24}) {
    const Rgb src = SourceOfDepth(bpp);
    imltest::Scratch dir;
    imltest::WritePnm(dir.Path("in.pnm"), src, bpp);
    for (const auto& t : kTurns) {
      SCOPED_TRACE(std::to_string(bpp) + " bits " + t.pamflip);
      ASSERT_EQ(imltest::Run(std::string("pamflip ") + t.pamflip + " " + dir.Path("in.pnm") +
                             " > " + dir.Path("want.pnm")),
                0);
      Rgb want;
      ASSERT_TRUE(imltest::ReadPnm(dir.Path("want.pnm"), want));
      const int h = imltest::MakeHandle(src, bpp);
      ASSERT_EQ(IML_Rotate(h, t.angle), 0);
      EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), want), 0);
      IML_Free(h);
    }
    const int h = imltest::MakeHandle(src, bpp);
    ASSERT_EQ(IML_FlipRows(h), 0);
    ASSERT_EQ(imltest::Run("pamflip -tb " + dir.Path("in.pnm") + " > " + dir.Path("tb.pnm")), 0);
    Rgb want;
    ASSERT_TRUE(imltest::ReadPnm(dir.Path("tb.pnm"), want));
    EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), want), 0);
    IML_Free(h);
  }
}

TEST(ImagingOps, CropTakesThePartFromTheTopAndClipsToThePicture) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    const Rgb src = SourceOfDepth(bpp);
    const int h = imltest::MakeHandle(src, bpp);
    // The arguments are column, row, width and height, with row 0 at the top: cropped pixel (8, 3)
    // must be source pixel (11, 5).
    ASSERT_EQ(IML_Crop(h, 3, 2, 9, 4), 0);
    Rgb got = imltest::FromHandle(h);
    ASSERT_EQ(got.w, 9);
    ASSERT_EQ(got.h, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(std::memcmp(got.At(x, y), src.At(x + 3, y + 2), 3), 0) << x << "," << y;
    // Partly outside: clipped; wholly outside or empty: refused, picture kept.
    ASSERT_EQ(IML_Crop(h, 5, 1, 100, 100), 0);
    // The picture was already 9 x 4, so a crop from (5, 1) leaves 9 - 5 = 4 columns and 4 - 1 = 3
    // rows.
    got = imltest::FromHandle(h);
    EXPECT_EQ(got.w, 4);
    EXPECT_EQ(got.h, 3);
    EXPECT_EQ(IML_Crop(h, 50, 0, 2, 2), IML_ERR_ARGUMENT);
    EXPECT_EQ(IML_Crop(h, 0, 0, 0, 2), IML_ERR_ARGUMENT);
    EXPECT_EQ(imltest::FromHandle(h).w, 4);
    IML_Free(h);
  }
}

TEST(ImagingOps, DepthChangesKeepTheColours) {
  for (int from : {1, 8}) {
    for (int to : {8, 24}) {
      if (from == to) continue;
      SCOPED_TRACE(std::to_string(from) + "->" + std::to_string(to));
      const Rgb src = SourceOfDepth(from);
      const int h = imltest::MakeHandle(src, from);
      ASSERT_EQ(to == 8 ? IML_PromoteTo8(h) : IML_PromoteTo24(h), 0);
      EXPECT_EQ(IML_GetBitsPerPixel(h), to);
      // Widening has room for every source colour, so no difference is allowed.
      EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), src), 0);
      IML_Free(h);
    }
  }
  // A 32-bit picture becomes 24 bits with the same colours.
  const Rgb src = imltest::ColourFixture();
  std::vector<unsigned char> dib24 = imltest::MakeDib(src, 24);
  // Rows are padded to four bytes, so each depth needs its own stride: 21 pixels take 84 bytes at
  // 32 bits, but 63 padded to 64 at 24 bits.
  const int64_t stride32 = IML_RowBytes(src.w, 32), stride24 = IML_RowBytes(src.w, 24);
  // The buffer starts as zeros and the loop below copies three bytes a pixel, so every fourth byte
  // stays 0.
  std::vector<unsigned char> dib32(40 + stride32 * src.h);
  // Taking over the 24-bit header keeps width, height and row order, so the rows can be copied in
  // stored order without a flip.
  std::memcpy(dib32.data(), dib24.data(), 40);
  reinterpret_cast<IML_BitmapInfoHeader*>(dib32.data())->BitCount = 32;
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x)
      std::memcpy(&dib32[40 + y * stride32 + 4 * x], &dib24[40 + y * stride24 + 3 * x], 3);
  const int h = IML_CreateFromDIB(dib32.data());
  ASSERT_GT(h, 0);
  ASSERT_EQ(IML_Prepare32(h), 0);
  EXPECT_EQ(IML_GetBitsPerPixel(h), 24);
  EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), src), 0);
  IML_Free(h);
}

TEST(ImagingOps, ReduceToOneBit) {
  const Rgb grey = imltest::GreyFixture(64, 64);
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    const int h = imltest::MakeHandle(grey, 24);
    ASSERT_EQ(IML_ReduceTo1(h, method), 0);
    ASSERT_EQ(IML_GetBitsPerPixel(h), 1);
    const Rgb got = imltest::FromHandle(h);
    // Method 0 is a plain threshold, so each pixel can be foretold; the other two are held only to
    // the overall brightness.
    if (method == 0) {
      EXPECT_EQ(imltest::MaxDiff(got, imltest::Thresholded(grey)), 0);
    }
    // Dithering keeps the mean brightness.
    double sum_got = 0, sum_src = 0;
    // The sums run over all colour bytes, 0 to 255 each: a result with half its pixels white
    // averages 127.5 and passes if the source's mean is within 12 of that.
    for (size_t i = 0; i < got.px.size(); ++i) sum_got += got.px[i], sum_src += grey.px[i];
    if (method != 0) {
      EXPECT_NEAR(sum_got / got.px.size(), sum_src / grey.px.size(), 12);
    }
    IML_Free(h);
  }
}

TEST(ImagingOps, ColourReductionToEightBits) {
  // At most 256 colours: adaptive reduction without dithering is exact.
  const Rgb src = imltest::ColourFixture();
  int h = imltest::MakeHandle(src, 24);
  ASSERT_EQ(IML_ReduceTo8(h, -1), 0);
  EXPECT_EQ(IML_GetBitsPerPixel(h), 8);
  EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), src), 0);
  EXPECT_EQ(IML_ReduceTo8(h, 1), IML_ERR_UNSUPPORTED);  // already 8 bits
  IML_Free(h);
  for (int method : {1, 2}) {
    h = imltest::MakeHandle(src, 24);
    ASSERT_EQ(IML_ReduceTo8(h, method), 0);
    EXPECT_EQ(IML_GetBitsPerPixel(h), 8);
    // These methods may shift single pixels, so only the mean difference is bounded.
    EXPECT_LT(imltest::MeanDiff(imltest::FromHandle(h), src), 40);
    IML_Free(h);
  }
  // To a given palette: every pixel takes the index of its nearest entry.
  const unsigned char palette[3 * 4] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};
  h = imltest::MakeHandle(src, 24);
  // Entries are blue, green, red and a fourth byte, which makes these three black, white and red.
  ASSERT_EQ(IML_ReduceTo8Palette(h, 8, palette, 3), 0);
  IML_BitmapInfoHeader* hdr = IML_GetHeader(h, nullptr, nullptr, nullptr);
  const unsigned char* pal = reinterpret_cast<unsigned char*>(hdr) + 40;
  EXPECT_EQ(std::memcmp(pal, palette, sizeof palette), 0);
  const Rgb got = imltest::FromHandle(h);
  EXPECT_EQ(std::memcmp(got.At(0, 0), "\xff\x00\x00", 3), 0);  // red stays red
  // For a green of 0, 160, 0 the squared distances are 25600 to black, 90625 to red and 139075 to
  // white, so black is nearest.
  EXPECT_EQ(std::memcmp(got.At(4, 0), "\x00\x00\x00", 3), 0);  // dark green to black
  IML_Free(h);
  EXPECT_EQ(IML_ReduceTo8Palette(h, 8, palette, 0), IML_ERR_ARGUMENT);
}

TEST(ImagingOps, ResizeAndRotateThroughTheLibrary) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    const Rgb src = SourceOfDepth(bpp);
    int h = imltest::MakeHandle(src, bpp);
    // Whole factors turn each source pixel into a block 2 wide and 3 high, so the result is exact:
    // pixel (5, 7) must equal source pixel (2, 2).
    ASSERT_EQ(IML_Resize(h, src.w * 2, src.h * 3), 0);
    EXPECT_EQ(IML_GetBitsPerPixel(h), bpp);
    const Rgb got = imltest::FromHandle(h);
    ASSERT_EQ(got.w, src.w * 2);
    ASSERT_EQ(got.h, src.h * 3);
    for (int y = 0; y < got.h; ++y)
      for (int x = 0; x < got.w; ++x)
        ASSERT_EQ(std::memcmp(got.At(x, y), src.At(x / 2, y / 3), 3), 0) << x << "," << y;
    // This starts from the enlarged picture, and only the new size is checked because smoothing
    // blends pixels.
    ASSERT_EQ(IML_ResizeSmooth(h, 10, 7), 0);
    int w = 0, hh = 0;
    IML_GetExtent(h, nullptr, nullptr, &w, &hh);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(hh, 7);
    // A zero width is a bad argument, while 100000 is well formed but too large, hence the two
    // different errors.
    EXPECT_EQ(IML_Resize(h, 0, 5), IML_ERR_ARGUMENT);
    EXPECT_EQ(IML_Resize(h, 100000, 5), IML_ERR_LIMIT);
    IML_Free(h);

    h = imltest::MakeHandle(src, bpp);
    // 45 degrees needs a larger canvas to hold the corners: a 21 x 13 picture spans about (21 +
    // 13) x 0.707 = 24 pixels each way.
    ASSERT_EQ(IML_Rotate(h, 4500), 0);
    EXPECT_EQ(IML_GetBitsPerPixel(h), bpp);
    IML_GetExtent(h, nullptr, nullptr, &w, &hh);
    EXPECT_GT(w, src.w);
    EXPECT_GT(hh, src.h);
    IML_Free(h);
  }
}

TEST(ImagingOps, HandlesAndPreferences) {
  const int h = imltest::MakeHandle(imltest::ColourFixture(), 24);
  const int c = IML_Clone(h);
  ASSERT_GT(c, 0);
  EXPECT_NE(c, h);
  IML_Free(h);
  // The source is already freed here, so the clone must hold pixels of its own.
  EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(c), imltest::ColourFixture()), 0);
  // No picture was made since the first free, so the number is still unused; a new picture could
  // take it and make these calls succeed.
  EXPECT_EQ(IML_Free(h), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_GetHeader(h, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(IML_GetBitsPerPixel(0), IML_ERR_ARGUMENT);
  // Drawing needs a device context.
  EXPECT_EQ(IML_DrawDisplay(c, nullptr, 0, 0, 10, 10), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_DrawTransparent(c, nullptr, 0, 0, 10, 10, 24), IML_ERR_ARGUMENT);
  IML_Free(c);
  EXPECT_EQ(IML_SetDitherMode(2), 0);
  EXPECT_EQ(IML_SetDitherMode(3), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_SetAntiAliasMode(-1), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_SetAntiAliasQuality(101), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_SetAntiAliasQuality(50), 0);
}

// Rows handed over make the picture their packed bitmap makes, byte for
// byte: palette indices with their palette, colours swapped to blue first.
// An 8-bit picture holds its palette up to the highest index used; widened
// by any operation, it is the packed bitmap's picture with the entries past
// that index black.
TEST(ImagingOps, RowsMakeThePictureOfTheirPackedBitmap) {
  for (int bpp : {8, 24}) {
    SCOPED_TRACE(bpp);
    // A row needs 5 bytes at 8 bits and 15 at 24, so 12 or 2 bytes at the end of each given row
    // must be skipped.
    const int w = 5, h = 3, given = 17;  // rows of the caller's longer than needed
    std::vector<uint8_t> rows(given * h), palette(4 * 256);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 13 + 5);
    const int64_t stride = IML_RowBytes(w, bpp);
    // The zero fill also sets the row padding, which the byte comparison at the end includes.
    std::vector<uint8_t> dib(40 + (bpp == 8 ? 1024 : 0) + stride * h, 0);
    IML_BitmapInfoHeader hdr{};
    // The negative height says that the top row is stored first, the order in which the caller's
    // rows come.
    hdr.Size = 40, hdr.Width = w, hdr.Height = -h, hdr.Planes = 1;
    hdr.BitCount = static_cast<uint16_t>(bpp);
    hdr.SizeImage = static_cast<uint32_t>(stride * h);
    std::memcpy(dib.data(), &hdr, 40);
    if (bpp == 8) std::memcpy(dib.data() + 40, palette.data(), 1024);
    uint8_t* px = dib.data() + 40 + (bpp == 8 ? 1024 : 0);
    int highest = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * (bpp / 8); ++x) {
        // Colours go blue, green, red in the packed bitmap.
        const int from = bpp == 8 ? x : 3 * (x / 3) + 2 - x % 3;
        // At 24 bits, x = 0, 1, 2 reads source bytes 2, 1, 0 and x = 3, 4, 5 reads 5, 4, 3.
        px[y * stride + x] = rows[y * given + from];
        highest = std::max<int>(highest, rows[y * given + from]);
      }
    // At 8 bits the highest index used is 245, so entries 246 to 255 are cleared: 10 entries, 40
    // bytes.
    if (bpp == 8) std::memset(dib.data() + 40 + 4 * (highest + 1), 0, 4 * (255 - highest));
    const int a = IML_CreateFromRows(w, h, bpp, rows.data(), given, palette.data(), 256);
    const int b = IML_CreateFromDIB(dib.data());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    if (bpp == 8) {
      IML_BitmapInfoHeader* held = IML_GetHeader(a, nullptr, nullptr, nullptr);
      EXPECT_EQ(IML_PaletteHeld(held), highest + 1);
      EXPECT_EQ(imltest::FromHandle(a).px, imltest::FromHandle(b).px);
      // Two flips restore the row order but widen the palette from 246 to 256 entries; without
      // them the 1024-byte palette assumed below would not be there.
      ASSERT_EQ(IML_FlipRows(a), 0);
      ASSERT_EQ(IML_FlipRows(a), 0);
    }
    const auto* ha = reinterpret_cast<const uint8_t*>(IML_GetHeader(a, nullptr, nullptr, nullptr));
    const auto* hb = reinterpret_cast<const uint8_t*>(IML_GetHeader(b, nullptr, nullptr, nullptr));
    // This comes to 40 + 1024 + 8 x 3 = 1088 bytes at 8 bits and 40 + 16 x 3 = 88 at 24.
    const size_t bytes = 40 + (bpp == 8 ? 1024 : 0) + stride * h;
    EXPECT_EQ(std::vector<uint8_t>(ha, ha + bytes), std::vector<uint8_t>(hb, hb + bytes));
    IML_Free(a);
    IML_Free(b);
  }
  uint8_t row[4] = {};
  // Refused in turn: 8 bits without a palette, palette counts outside 1 to 256, a 4-byte row where
  // four 24-bit pixels need 12, and a depth of 16.
  EXPECT_EQ(IML_CreateFromRows(4, 1, 8, row, 4, nullptr, 256), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_CreateFromRows(4, 1, 8, row, 4, row, 0), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_CreateFromRows(4, 1, 8, row, 4, row, 257), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_CreateFromRows(4, 1, 24, row, 4, nullptr, 0), IML_ERR_ARGUMENT);
  EXPECT_EQ(IML_CreateFromRows(4, 1, 16, row, 8, nullptr, 0), IML_ERR_ARGUMENT);
}

// A picture holding fewer palette entries than its indices reach: those
// pixels are black wherever the picture goes (drawn, copied, cropped,
// deepened, saved), and nothing reads past the palette it holds.
TEST(ImagingOps, IndicesPastAShortPaletteAreBlack) {
  const uint8_t rows[2 * 3] = {0, 1, 250, 1, 255, 0};
  const uint8_t palette[4 * 2] = {10, 20, 30, 0, 40, 50, 60, 0};  // blue, green, red
  const int handle = IML_CreateFromRows(3, 2, 8, rows, 3, palette, 2);
  ASSERT_GT(handle, 0);
  // The indices reach 255, but only two entries were given, so two are held.
  EXPECT_EQ(IML_PaletteHeld(IML_GetHeader(handle, nullptr, nullptr, nullptr)), 2);
  // The palette is blue first and these pixels red first, so index 0 reads 30, 20, 10; indices 250
  // and 255 have no entry and read 0, 0, 0.
  const std::vector<uint8_t> expected = {30, 20, 10, 60, 50, 40, 0,  0,  0,
                                         60, 50, 40, 0,  0,  0,  30, 20, 10};
  const int copy = IML_Clone(handle);
  ASSERT_GT(copy, 0);
  EXPECT_EQ(IML_PaletteHeld(IML_GetHeader(copy, nullptr, nullptr, nullptr)), 2);
  EXPECT_EQ(imltest::FromHandle(copy).px, expected);
  // Keeps columns 1 and 2 of both rows, that is indices 1, 250 and 255, 0.
  ASSERT_EQ(IML_Crop(copy, 1, 0, 2, 2), 0);
  EXPECT_EQ(imltest::FromHandle(copy).px,
            (std::vector<uint8_t>{60, 50, 40, 0, 0, 0, 0, 0, 0, 30, 20, 10}));
  ASSERT_EQ(IML_PromoteTo24(handle), 0);
  // All six pixels are still there, since the crop above touched only the copy.
  EXPECT_EQ(imltest::FromHandle(handle).px, expected);
  IML_Free(copy);
  IML_Free(handle);
}

// Freed handles are taken again lowest first, and only freed ones.
TEST(ImagingOps, NewPicturesTakeTheLowestFreeHandle) {
  int h[4];
  for (int& x : h) x = imltest::MakeHandle(imltest::ColourFixture(), 24);
  // Handle h[2] is released before h[0], so reuse in order of release would give h[2] first and
  // fail the check below.
  IML_Free(h[2]);
  IML_Free(h[0]);
  const int first = IML_Clone(h[1]), second = IML_Clone(h[1]), third = IML_Clone(h[1]);
  EXPECT_EQ(first, h[0]);
  EXPECT_EQ(second, h[2]);
  // Both gaps are filled by now, so the third clone needs a number past those in use.
  EXPECT_GT(third, h[3]);
  for (int x : {first, second, third, h[1], h[3]}) EXPECT_EQ(IML_Free(x), 0);
}

TEST(ImagingOps, RowSizes) {
  // A row is rounded up to whole bytes and then to a multiple of four: 10 bits take 2 bytes,
  // stored as 4, and three 24-bit pixels take 9, stored as 12.
  EXPECT_EQ(IML_RowBytes(10, 1), 4);
  EXPECT_EQ(IML_RowBytes(3, 24), 12);
  EXPECT_EQ(IML_RowBytes(5, 8), 8);
  // An empty row or an unknown depth gives -1 rather than 0, so callers must test the result
  // before using it as a size.
  EXPECT_EQ(IML_RowBytes(0, 8), -1);
  EXPECT_EQ(IML_RowBytes(5, 12), -1);
  // Two rows of 12 bytes: the count covers the pixel rows alone, without header or palette.
  EXPECT_EQ(IML_ImageBytes(3, 2, 24), 24);
  EXPECT_EQ(IML_ImageBytes(3, 0, 24), -1);
}

}  // namespace
