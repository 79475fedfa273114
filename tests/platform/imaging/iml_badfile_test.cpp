// Hostile and broken files: truncated data, headers that lie about the size,
// garbage. Each ends with an error (or, where the format allows, a picture of
// the declared size), never a crash or a large allocation.
#include <gtest/gtest.h>

#include "tests/platform/imaging/iml_testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t Crc32(const unsigned char* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void Put32be(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
}
void Put32le(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// A real file of the given tool chain, made from the colour fixture.
Bytes Made(const imltest::Scratch& dir, const std::string& tool) {
  imltest::WritePnm(dir.Path("in.pnm"), imltest::ColourFixture(), 24);
  EXPECT_EQ(imltest::Run(tool + " " + dir.Path("in.pnm") + " > " + dir.Path("made")), 0);
  return imltest::ReadBytes(dir.Path("made"));
}

int DecodeBytes(const imltest::Scratch& dir, const Bytes& b) {
  imltest::WriteBytes(dir.Path("bad"), b);
  return IML_DecodeFile(dir.Path("bad").c_str());
}

TEST(ImagingBadFiles, TruncatedFilesFailOrKeepTheirSize) {
  for (const char* tool : {"pnmtotiff -lzw", "pnmtotiff -truecolor", "pnmtopng", "ppmtogif",
                           "ppmtobmp", "cjpeg", "ppmtopcx", "pamtotga", "pnmtorast"}) {
    imltest::Scratch dir;
    const Bytes full = Made(dir, tool);
    for (size_t keep : {full.size() / 2, size_t{40}, size_t{12}}) {
      SCOPED_TRACE(std::string(tool) + " cut to " + std::to_string(keep));
      const int h = DecodeBytes(dir, Bytes(full.begin(), full.begin() + keep));
      if (h > 0) {
        int w = 0, hh = 0;
        IML_GetExtent(h, nullptr, nullptr, &w, &hh);
        EXPECT_EQ(w, 21);
        EXPECT_EQ(hh, 13);
        IML_Free(h);
      } else {
        EXPECT_LT(h, 0);
      }
    }
  }
}

TEST(ImagingBadFiles, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  imltest::Scratch dir;
  // PNG: rewrite the header chunk's size (and its check value).
  Bytes png = Made(dir, "pnmtopng");
  Put32be(png, 16, 60000);
  Put32be(png, 20, 60000);
  Put32be(png, 29, Crc32(&png[12], 17));
  EXPECT_EQ(DecodeBytes(dir, png), IML_ERR_LIMIT);
  // GIF: logical screen and image descriptor of 65535 x 65535.
  Bytes gif = Made(dir, "ppmtogif");
  for (size_t i = 6; i < 10; ++i) gif[i] = 0xFF;
  for (size_t i = 13; i + 9 < gif.size(); ++i) {
    if (gif[i] == 0x2C) {
      for (size_t k = i + 5; k < i + 9; ++k) gif[k] = 0xFF;
      break;
    }
  }
  EXPECT_LT(DecodeBytes(dir, gif), 0);
  // BMP: 40000 x 40000 pixels declared, a few bytes present.
  Bytes bmp = Made(dir, "ppmtobmp");
  Put32le(bmp, 18, 40000);
  Put32le(bmp, 22, 40000);
  EXPECT_EQ(DecodeBytes(dir, bmp), IML_ERR_LIMIT);
  // BMP within the limits but with almost no pixel data.
  Put32le(bmp, 18, 7000);
  Put32le(bmp, 22, 7000);
  EXPECT_LT(DecodeBytes(dir, bmp), 0);
  // TIFF: 7000 x 7000 grey in one strip that holds 100 bytes.
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
  const uint32_t kTags[9][3] = {{256, 4, 7000}, {257, 4, 7000}, {258, 3, 8},
                                {259, 3, 1},    {262, 3, 1},    {273, 4, 8 + 2 + 9 * 12 + 4},
                                {277, 3, 1},    {278, 4, 7000}, {279, 4, 7000 * 7000}};
  for (const auto& t : kTags) {
    Bytes entry(12, 0);
    entry[0] = static_cast<unsigned char>(t[0]);
    entry[1] = static_cast<unsigned char>(t[0] >> 8);
    entry[2] = static_cast<unsigned char>(t[1]);
    entry[4] = 1;
    Put32le(entry, 8, t[2]);
    tiff.insert(tiff.end(), entry.begin(), entry.end());
  }
  tiff.resize(tiff.size() + 4, 0);  // no further directory
  tiff.resize(tiff.size() + 100, 0x80);
  EXPECT_LT(DecodeBytes(dir, tiff), 0);
  // Sun raster: width and height words.
  Bytes ras = Made(dir, "pnmtorast");
  Put32be(ras, 4, 0x7FFFFFFF);
  Put32be(ras, 8, 0x7FFFFFFF);
  EXPECT_LT(DecodeBytes(dir, ras), 0);
}

TEST(ImagingBadFiles, LimitsCanBeLowered) {
  imltest::Scratch dir;
  const Bytes png = Made(dir, "pnmtopng");
  IML_SetLimits(0, 0, 100, 0);
  EXPECT_EQ(DecodeBytes(dir, png), IML_ERR_LIMIT);
  EXPECT_EQ(imltest::MakeHandle(imltest::ColourFixture(), 24), IML_ERR_LIMIT);
  IML_SetLimits(0, 0, int64_t{64} << 20, 100);
  EXPECT_EQ(DecodeBytes(dir, png), IML_ERR_LIMIT);  // file larger than 100 bytes
  IML_SetLimits(0, 0, 0, int64_t{512} << 20);
  const int h = DecodeBytes(dir, png);
  EXPECT_GT(h, 0);
  IML_Free(h);
}

TEST(ImagingBadFiles, GarbageEmptyAndMissingFiles) {
  imltest::Scratch dir;
  Bytes junk(300);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<unsigned char>(i * 7 + 3);
  EXPECT_LT(DecodeBytes(dir, junk), 0);
  EXPECT_LT(IML_DetectFileType(dir.Path("bad").c_str()), 0);
  EXPECT_LT(DecodeBytes(dir, Bytes{}), 0);
  EXPECT_LT(DecodeBytes(dir, Bytes{'B', 'M'}), 0);
  EXPECT_EQ(IML_DecodeFile(dir.Path("missing").c_str()), IML_ERR_IO);
  EXPECT_EQ(IML_DetectFileType(dir.Path("missing").c_str()), IML_ERR_IO);
  EXPECT_EQ(IML_DecodeFile(nullptr), IML_ERR_ARGUMENT);
  // A TIFF whose directory points past the end still detects as TIFF and
  // fails to decode.
  Bytes tiff = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  EXPECT_LT(DecodeBytes(dir, tiff), 0);
  EXPECT_EQ(IML_DetectFileType(dir.Path("bad").c_str()), IML_TYPE_TIFF);
}

// A packed bitmap with a bad header is refused without reading its rows.
TEST(ImagingBadFiles, BitmapHeadersAreChecked) {
  IML_BitmapInfoHeader h{};
  h.Size = 40;
  h.Width = 4;
  h.Height = 4;
  h.Planes = 1;
  h.BitCount = 12;
  EXPECT_EQ(IML_CreateFromDIB(&h), IML_ERR_UNSUPPORTED);
  h.BitCount = 8;
  h.Compression = 1;
  EXPECT_EQ(IML_CreateFromDIB(&h), IML_ERR_UNSUPPORTED);
  h.Compression = 0;
  h.Width = 1 << 30;
  EXPECT_EQ(IML_CreateFromDIB(&h), IML_ERR_LIMIT);
  h.Width = -4;
  EXPECT_EQ(IML_CreateFromDIB(&h), IML_ERR_ARGUMENT);
  h.Width = 4;
  h.Height = INT32_MIN;
  EXPECT_EQ(IML_CreateFromDIB(&h), IML_ERR_LIMIT);
  EXPECT_EQ(IML_CreateFromDIB(nullptr), IML_ERR_ARGUMENT);
}

}  // namespace
