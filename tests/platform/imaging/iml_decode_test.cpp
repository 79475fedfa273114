// Decoding files made by independent tools: every format and TIFF
// compression gives the pixels that went in.
#include <gtest/gtest.h>

#include "tests/platform/imaging/iml_testkit.h"

namespace {

using imltest::Rgb;

struct DecodeCase {
  const char* name;
  int kind;         // fixture: 1 bitonal, 8 grey, 24 colour
  const char* cmd;  // IN is the portable anymap, OUT the file to decode, TMP a scratch file
  int type;         // detected file type
  int bpp;          // expected depth, 0 when the tool may choose
  double mean_tolerance;
};

const DecodeCase kCases[] = {
    {"tiff_none_1bit", 1, "pnmtotiff -none IN > OUT", IML_TYPE_TIFF, 1, 0},
    {"tiff_g4", 1, "pnmtotiff -g4 IN > OUT", IML_TYPE_TIFF_G4, 1, 0},
    {"tiff_g3", 1, "pnmtotiff -g3 IN > OUT", IML_TYPE_TIFF_G3, 1, 0},
    {"tiff_packbits", 24, "pnmtotiff -truecolor -packbits IN > OUT", IML_TYPE_TIFF_PACKBITS, 24, 0},
    {"tiff_lzw", 24, "pnmtotiff -truecolor -lzw IN > OUT", IML_TYPE_TIFF_LZW, 24, 0},
    {"tiff_lzw_grey", 8, "pnmtotiff -lzw IN > OUT", IML_TYPE_TIFF_LZW, 8, 0},
    {"tiff_jpeg", 8, "pnmtotiff IN > TMP && tiffcp -c jpeg:95 TMP OUT", IML_TYPE_TIFF_JPEG, 8, 3},
    {"gif", 24, "ppmtogif IN > OUT", IML_TYPE_GIF, 8, 0},
    {"bmp_24", 24, "ppmtobmp IN > OUT", IML_TYPE_BMP, 0, 0},
    {"bmp_1bit", 1, "ppmtobmp IN > OUT", IML_TYPE_BMP, 1, 0},
    {"png_colour", 24, "pnmtopng IN > OUT", IML_TYPE_PNG, 0, 0},
    {"png_grey", 8, "pnmtopng IN > OUT", IML_TYPE_PNG, 8, 0},
    {"png_1bit", 1, "pnmtopng IN > OUT", IML_TYPE_PNG, 1, 0},
    // 16 bits a sample: every value v becomes 257 v + 1, which a tool cannot
    // write back in 8 bits and which reads back as v.
    {"png_grey_16bit", 8, "pamdepth 65535 IN | pamfunc -adder=1 > TMP && pnmtopng TMP > OUT",
     IML_TYPE_PNG, 8, 0},
    {"png_colour_16bit", 24, "pamdepth 65535 IN | pamfunc -adder=1 > TMP && pnmtopng TMP > OUT",
     IML_TYPE_PNG, 24, 0},
    {"tiff_grey_16bit", 8, "pamdepth 65535 IN | pamfunc -adder=1 > TMP && pnmtotiff TMP > OUT",
     IML_TYPE_TIFF, 8, 0},
    {"jpeg_grey", 8, "cjpeg -quality 95 IN > OUT", IML_TYPE_JPEG, 8, 3},
    // Printing separations: cyan, magenta, yellow and black. The tools'
    // separations do not give back every colour exactly (their black
    // generation, JPEG's loss): the pictures come back close to the source,
    // where cyan, magenta and yellow taken for red, green and blue are far.
    {"tiff_cmyk", 24, "pnmtotiffcmyk IN > OUT", IML_TYPE_TIFF_LZW, 24, 16},
    {"jpeg_cmyk", 24, "gm convert IN -colorspace CMYK -quality 95 JPEG:OUT", IML_TYPE_JPEG, 24, 16},
    {"pcx", 24, "ppmtopcx IN > OUT", IML_TYPE_PCX, 0, 0},
    {"tga", 24, "pamtotga IN > OUT", IML_TYPE_TGA, 0, 0},
    {"sun_raster", 24, "pnmtorast IN > OUT", IML_TYPE_SUN_RASTER, 0, 0},
    {"pict", 24, "ppmtopict IN > OUT", IML_TYPE_PICT, 0, 0},
};

std::string Fill(std::string cmd, const imltest::Scratch& dir) {
  for (auto [key, file] : {std::pair{"IN", "in.pnm"}, {"OUT", "out.bin"}, {"TMP", "tmp.bin"}}) {
    // Search on from behind each insertion: the scratch path may itself hold
    // a placeholder's letters.
    const std::string path = dir.Path(file);
    for (size_t at = 0; (at = cmd.find(key, at)) != std::string::npos; at += path.size())
      cmd.replace(at, std::strlen(key), path);
  }
  return cmd;
}

TEST(ImagingDecode, FormatsFromIndependentToolsGiveTheirPixels) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    imltest::Scratch dir;
    const Rgb src = c.kind == 1   ? imltest::BitonalFixture()
                    : c.kind == 8 ? imltest::GreyFixture()
                                  : imltest::ColourFixture();
    imltest::WritePnm(dir.Path("in.pnm"), src, c.kind);
    ASSERT_EQ(imltest::Run(Fill(c.cmd, dir)), 0);
    const std::string out = dir.Path("out.bin");
    EXPECT_EQ(IML_DetectFileType(out.c_str()), c.type);
    const int h = IML_DecodeFile(out.c_str());
    EXPECT_GT(h, 0);
    if (h <= 0) continue;
    if (c.bpp) {
      EXPECT_EQ(IML_GetBitsPerPixel(h), c.bpp);
    }
    const Rgb got = imltest::FromHandle(h);
    if (c.mean_tolerance == 0)
      EXPECT_EQ(imltest::MaxDiff(got, src), 0);
    else
      EXPECT_LT(imltest::MeanDiff(got, src), c.mean_tolerance);
    EXPECT_EQ(IML_Free(h), 0);
  }
}

// A 1-bit picture keeps the ink in set bits whatever the file's palette
// order: black is index 1 after decoding both polarities.
TEST(ImagingDecode, BitonalPolarityIsNormalised) {
  imltest::Scratch dir;
  const Rgb src = imltest::BitonalFixture();
  imltest::WritePnm(dir.Path("in.pnm"), src, 1);
  for (const char* opt : {"-miniswhite", "-minisblack"}) {
    SCOPED_TRACE(opt);
    ASSERT_EQ(imltest::Run(std::string("pnmtotiff ") + opt + " " + dir.Path("in.pnm") + " > " +
                           dir.Path("o.tif")),
              0);
    const int h = IML_DecodeFile(dir.Path("o.tif").c_str());
    ASSERT_GT(h, 0);
    int bpp = 0;
    IML_BitmapInfoHeader* hdr = IML_GetHeader(h, nullptr, nullptr, &bpp);
    ASSERT_EQ(bpp, 1);
    const unsigned char* pal = reinterpret_cast<unsigned char*>(hdr) + 40;
    EXPECT_EQ(pal[0], 255);
    EXPECT_EQ(pal[4], 0);
    EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), src), 0);
    IML_Free(h);
  }
}

// Transparent pixels show the white paper, not the colour they happen to
// hold: here the fixture's green blocks are made transparent by an alpha
// channel, by a PNG's transparent colour and by a GIF's.
TEST(ImagingDecode, TransparentPixelsLieOnWhitePaper) {
  const Rgb src = imltest::ColourFixture();
  Rgb alpha = src, want = src;
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) {
      const bool green = src.At(x, y)[1] == 160;
      std::memset(&alpha.px[(static_cast<size_t>(y) * src.w + x) * 3], green ? 0 : 255, 3);
      if (green) std::memset(&want.px[(static_cast<size_t>(y) * src.w + x) * 3], 255, 3);
    }
  for (const char* cmd :
       {"pnmtopng -alpha=TMP IN > OUT", "pnmtopng -transparent=rgb:00/a0/00 IN > OUT",
        "ppmtogif -transparent=rgb:00/a0/00 IN > OUT"}) {
    SCOPED_TRACE(cmd);
    imltest::Scratch dir;
    imltest::WritePnm(dir.Path("in.pnm"), src, 24);
    imltest::WritePnm(dir.Path("tmp.bin"), alpha, 8);
    ASSERT_EQ(imltest::Run(Fill(cmd, dir)), 0);
    const int h = IML_DecodeFile(dir.Path("out.bin").c_str());
    ASSERT_GT(h, 0);
    EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), want), 0);
    IML_Free(h);
  }
}

// A 32-bit BMP whose fourth bytes are all 0 has no transparency: its
// pixels show as stored.
TEST(ImagingDecode, ZeroFourthBytesOfABitmapAreNoTransparency) {
  const Rgb src = imltest::ColourFixture();
  const uint32_t rows = static_cast<uint32_t>(4 * src.w * src.h);
  std::vector<unsigned char> bmp(54, 0);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put(2, 54 + rows, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(src.w), 4);
  put(22, static_cast<uint32_t>(src.h), 4);
  put(26, 1, 2);
  put(28, 32, 2);
  put(34, rows, 4);
  for (int y = src.h - 1; y >= 0; --y)
    for (int x = 0; x < src.w; ++x)
      bmp.insert(bmp.end(), {src.At(x, y)[2], src.At(x, y)[1], src.At(x, y)[0], 0});
  imltest::Scratch dir;
  imltest::WriteBytes(dir.Path("b.bmp"), bmp);
  const int h = IML_DecodeFile(dir.Path("b.bmp").c_str());
  ASSERT_GT(h, 0);
  EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(h), src), 0);
  IML_Free(h);
}

// A TIFF that says its rows are stored turned or mirrored (orientation tag
// values 1 to 8) stands as the tag says: stored row 0 is the picture's top
// (1 to 4) or its left or right side (5 to 8), stored column 0 its left or
// right side (1 to 4) or its top or bottom (5 to 8). Values 1 to 4 are also
// what libtiff's own reader shows.
TEST(ImagingDecode, TurnedAndMirroredFilesStandAsTheySay) {
  imltest::Scratch dir;
  const Rgb src = imltest::ColourFixture();
  imltest::WritePnm(dir.Path("in.pnm"), src, 24);
  ASSERT_EQ(imltest::Run("pnmtotiff -truecolor " + dir.Path("in.pnm") + " > " + dir.Path("o.tif")),
            0);
  const int w = src.w, h = src.h;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const bool turned = orientation >= 5;
    Rgb want{turned ? h : w, turned ? w : h, {}};
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x) {
        // The stored pixel that shows at (x, y).
        const int sx[9] = {0, x, w - 1 - x, w - 1 - x, x, y, y, w - 1 - y, w - 1 - y};
        const int sy[9] = {0, y, y, h - 1 - y, h - 1 - y, x, h - 1 - x, h - 1 - x, x};
        const unsigned char* c = src.At(sx[orientation], sy[orientation]);
        want.px.insert(want.px.end(), c, c + 3);
      }
    const std::string tif = dir.Path("o.tif");
    ASSERT_EQ(imltest::Run("tiffset -s 274 " + std::to_string(orientation) + " " + tif), 0);
    if (!turned) {
      ASSERT_EQ(imltest::Run("tifftopnm " + tif + " > " + dir.Path("tool.pnm") + " 2>/dev/null"),
                0);
      Rgb tool;
      ASSERT_TRUE(imltest::ReadPnm(dir.Path("tool.pnm"), tool));
      ASSERT_EQ(imltest::MaxDiff(tool, want), 0);
    }
    const int handle = IML_DecodeFile(tif.c_str());
    ASSERT_GT(handle, 0);
    EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(handle), want), 0);
    IML_Free(handle);
  }
}

TEST(ImagingDecode, ResolutionIsKeptInPixelsPerMetre) {
  imltest::Scratch dir;
  imltest::WritePnm(dir.Path("in.pnm"), imltest::ColourFixture(), 24);
  ASSERT_EQ(imltest::Run("pnmtotiff -xresolution 300 -yresolution 150 " + dir.Path("in.pnm") +
                         " > " + dir.Path("o.tif")),
            0);
  const int h = IML_DecodeFile(dir.Path("o.tif").c_str());
  ASSERT_GT(h, 0);
  IML_BitmapInfoHeader* hdr = IML_GetHeader(h, nullptr, nullptr, nullptr);
  EXPECT_EQ(hdr->XPelsPerMeter, 11811);
  EXPECT_EQ(hdr->YPelsPerMeter, 5906);
  IML_Free(h);
}

}  // namespace
