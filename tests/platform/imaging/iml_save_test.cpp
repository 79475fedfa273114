// Saving under every file type, read back by an independent decoder.
#include <gtest/gtest.h>

#include "tests/platform/imaging/iml_testkit.h"

namespace {

using imltest::Rgb;

// Takes pictures through a full round trip: a fixture becomes an imaging-layer handle, is saved
// into a scratch folder, then is read back both by a command-line tool and by the imaging layer
// itself. Both readings are compared with the source pixels. The table of cases drives that loop,
// while the later tests look at GIF size, the stored resolution and the error codes of refused
// saves.
struct SaveCase {
  const char* name;
  int type;
  const char* reader;  // IN is the saved file; prints a portable anymap
  // Zero asks for equal pixels through MaxDiff; a positive value is the bound that the mean
  // difference per component must stay under.
  double mean_tolerance;
  bool bilevel;  // the type stores one bit: compare with the thresholded picture
};

const SaveCase kCases[] = {
    {"tiff_none", IML_TYPE_TIFF, "tifftopnm IN", 0, false},
    {"tiff_lzw", IML_TYPE_TIFF_LZW, "tifftopnm IN", 0, false},
    {"tiff_packbits", IML_TYPE_TIFF_PACKBITS, "tifftopnm IN", 0, false},
    {"tiff_g4", IML_TYPE_TIFF_G4, "tifftopnm IN", 0, true},
    {"tiff_huffman", IML_TYPE_TIFF_HUFFMAN, "tifftopnm IN", 0, true},
    {"tiff_jpeg", IML_TYPE_TIFF_JPEG, "tifftopnm IN", 12, false},
    {"gif", IML_TYPE_GIF, "giftopnm IN", 0, false},
    {"png", IML_TYPE_PNG, "pngtopnm IN", 0, false},
    {"jpeg", IML_TYPE_JPEG, "djpeg -pnm IN", 12, false},
    {"bmp", IML_TYPE_BMP, "bmptopnm IN", 0, false},
    {"bmp_rle8", IML_TYPE_BMP_RLE8, "bmptopnm IN", 0, false},
};

TEST(ImagingSave, EveryTypeReadsBackWithAnIndependentDecoder) {
  for (int bpp : {1, 8, 24}) {
    // Each source already fits its depth, so a loss can be put down to saving. The widths are odd
    // as well: 37 grey pixels take 37 bytes and 53 colour pixels take 159, so rows do not end on a
    // multiple of four bytes.
    const Rgb src = bpp == 1   ? imltest::Thresholded(imltest::BitonalFixture())
                    : bpp == 8 ? imltest::GreyFixture(37, 11)
                               : imltest::ColourFixture(53, 40, 16, 16);
    for (const SaveCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(bpp) + " bits");
      imltest::Scratch dir;
      const int h = imltest::MakeHandle(src, bpp);
      ASSERT_GT(h, 0);
      const std::string file = dir.Path("saved");
      // EXPECT, unlike ASSERT, lets a failed save go on to the line that frees the handle.
      EXPECT_EQ(IML_SaveFile(h, file.c_str(), c.type), 0);
      IML_Free(h);
      std::string cmd = c.reader;
      cmd.replace(cmd.find("IN"), 2, file);
      ASSERT_EQ(imltest::Run(cmd + " > " + dir.Path("back.pnm")), 0);
      Rgb back;
      ASSERT_TRUE(imltest::ReadPnm(dir.Path("back.pnm"), back));
      // Colours are reduced by luminance before comparing: pure red has 76, under 128, and is
      // expected black. Thresholding the 1-bit source a second time changes nothing.
      const Rgb want = c.bilevel ? imltest::Thresholded(src) : src;
      // Our own decoding of the saved file agrees, and names its type.
      const int again = IML_DecodeFile(file.c_str());
      ASSERT_GT(again, 0);
      EXPECT_EQ(IML_DetectFileType(file.c_str()), c.type);
      const Rgb ours = imltest::FromHandle(again);
      IML_Free(again);
      if (c.mean_tolerance == 0) {
        // MaxDiff gives -1 for differing sizes, so comparing with 0 catches wrong dimensions too.
        EXPECT_EQ(imltest::MaxDiff(back, want), 0);
        EXPECT_EQ(imltest::MaxDiff(ours, want), 0);
      } else {
        EXPECT_LT(imltest::MeanDiff(back, want), c.mean_tolerance);
        EXPECT_LT(imltest::MeanDiff(ours, want), c.mean_tolerance);
      }
    }
  }
}

// GIF data are LZW-coded: a plain picture takes a small part of its pixel
// count. Written without coding, 256 x 256 pixels take more than 64 KiB.
TEST(ImagingSave, GifFilesAreLzwCoded) {
  // Blocks as large as the picture leave one flat colour, red, which thresholds to black. The
  // limit of 4096 bytes is a sixteenth of the 65536 pixels.
  const Rgb plain = imltest::ColourFixture(256, 256, 256, 256);
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(std::to_string(bpp) + " bits");
    imltest::Scratch dir;
    const int h = imltest::MakeHandle(bpp == 1 ? imltest::Thresholded(plain) : plain, bpp);
    ASSERT_GT(h, 0);
    const std::string file = dir.Path("plain.gif");
    ASSERT_EQ(IML_SaveFile(h, file.c_str(), IML_TYPE_GIF), 0);
    IML_Free(h);
    EXPECT_LT(imltest::ReadBytes(file).size(), 4096u);
  }
}

TEST(ImagingSave, ResolutionIsWrittenInDotsPerInch) {
  imltest::Scratch dir;
  std::vector<unsigned char> dib = imltest::MakeDib(imltest::ColourFixture(), 24);
  // The header opens the bitmap, so the resolution can be set in place before the handle is made.
  // 11811 per metre times 0.0254 is 299.9994 per inch, which must come out as 300.
  reinterpret_cast<IML_BitmapInfoHeader*>(dib.data())->XPelsPerMeter = 11811;  // 300 dpi
  reinterpret_cast<IML_BitmapInfoHeader*>(dib.data())->YPelsPerMeter = 11811;
  const int h = IML_CreateFromDIB(dib.data());
  ASSERT_EQ(IML_SaveFile(h, dir.Path("r.tif").c_str(), IML_TYPE_TIFF), 0);
  IML_Free(h);
  ASSERT_EQ(imltest::Run("tiffinfo " + dir.Path("r.tif") + " > " + dir.Path("info.txt")), 0);
  std::vector<unsigned char> info = imltest::ReadBytes(dir.Path("info.txt"));
  const std::string text(info.begin(), info.end());
  EXPECT_NE(text.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << text;
}

TEST(ImagingSave, UnknownTypeOrBadHandleFails) {
  imltest::Scratch dir;
  const int h = imltest::MakeHandle(imltest::ColourFixture(), 24);
  EXPECT_EQ(IML_SaveFile(h, dir.Path("x").c_str(), IML_TYPE_PCX), IML_ERR_UNSUPPORTED);
  EXPECT_EQ(IML_SaveFile(h, dir.Path("x").c_str(), 999), IML_ERR_UNSUPPORTED);
  // A TIFF decoded first leaves the decoder's error handling in place; our
  // writer's errors must not reach it.
  ASSERT_EQ(IML_SaveFile(h, dir.Path("ok.tif").c_str(), IML_TYPE_TIFF), 0);
  const int decoded = IML_DecodeFile(dir.Path("ok.tif").c_str());
  ASSERT_GT(decoded, 0);
  IML_Free(decoded);
  EXPECT_EQ(IML_SaveFile(h, dir.Path("no/such/dir/x.png").c_str(), IML_TYPE_PNG), IML_ERR_IO);
  EXPECT_EQ(IML_SaveFile(h, dir.Path("no/such/dir/x.tif").c_str(), IML_TYPE_TIFF), IML_ERR_IO);
  IML_Free(h);
  // The folder exists this time, so the freed handle is what gets refused.
  EXPECT_EQ(IML_SaveFile(h, dir.Path("x.png").c_str(), IML_TYPE_PNG), IML_ERR_ARGUMENT);
}

}  // namespace
