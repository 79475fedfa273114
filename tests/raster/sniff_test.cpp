// Raster file sniffing, the type, flag and keyword tables, and decoding by
// output flag (EPS previews included).
#include <gtest/gtest.h>

#include "platform/imaging/iml_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"
#include "tests/platform/imaging/iml_testkit.h"
#include "tests/raster/img_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the characters without a final zero, so the "ten bytes" case below is a file of exactly
// ten bytes.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::string Lines(int n, const std::string& last) {
  std::string s;
  for (int i = 1; i < n; ++i) s += "line " + std::to_string(i) + " of some text\n";
  return s + last + "\n";
}

TEST(RasterSniff, TypesByContent) {
  imltest::Scratch dir;
  imltest::WritePnm(dir.Path("in.pnm"), imltest::ColourFixture(), 24);
  ASSERT_EQ(imltest::Run("pnmtopng " + dir.Path("in.pnm") + " > " + dir.Path("png")), 0);
  ASSERT_EQ(imltest::Run("pnmtotiff -lzw " + dir.Path("in.pnm") + " > " + dir.Path("tif")), 0);
  Bytes eps(40, 0), wrapped(40, 0);
  std::memcpy(eps.data(), "\xC5\xD0\xD3\xC6", 4);
  // The third byte of this signature is zero, so the length is given explicitly; a string copy
  // would stop there and lose 0x12.
  std::memcpy(wrapped.data(), "\xAA\xBB\x00\x12", 4);
  Bytes wrapped11 = wrapped;
  wrapped11[3] = 0x11;
  const struct {
    const char* name;
    Bytes content;
    int type;
  } kCases[] = {
      {"eps binary header", eps, RAS_FT_EPS_BINARY},
      {"wrapped eps 12", wrapped, RAS_FT_WRAPPED_EPS},
      {"wrapped eps 11", wrapped11, RAS_FT_WRAPPED_EPS},
      {"sun icon first", Text("/* Format_version=1, Width=16, Height=16 */\n0x0000\n"),
       RAS_FT_SUNICON},
      {"sun icon line 19", Text(Lines(19, "/* Format_version=1 */")), RAS_FT_SUNICON},
      {"comment start", Text("/* any C comment at the start */\n"), RAS_FT_XBITMAP},
      {"define on line 3", Text(Lines(3, "#define x_width 8")), RAS_FT_XBITMAP},
      {"define on line 39", Text(Lines(39, "#define x_width 8")), RAS_FT_XBITMAP},
      {"define on line 40", Text(Lines(40, "#define x_width 8")), -1},
      {"sun icon line 20 is only a comment", Text(Lines(20, "/* Format_version=1 */")), -1},
      {"ten bytes", Text("#define x\n"), -1},
      {"plain text", Text(Lines(5, "nothing here")), -1},
      {"png", imltest::ReadBytes(dir.Path("png")), IML_TYPE_PNG},
      {"tiff lzw", imltest::ReadBytes(dir.Path("tif")), IML_TYPE_TIFF_LZW},
  };
  // Every case is written to the same name, "f", which has no extension, so the content alone can
  // decide the type.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    imltest::WriteBytes(dir.Path("f"), c.content);
    EXPECT_EQ(RAS_SniffFileFormat(dir.Path("f").c_str()), c.type);
  }
  EXPECT_EQ(RAS_SniffFileFormat(dir.Path("missing").c_str()), -1);
}

TEST(RasterSniff, FileTypesToOutputFlags) {
  const std::pair<int, int> kCases[] = {
      {0, 4},          {7, 4},        {51, 4},        {1, 64},         {12, 64},
      {2, 2048},       {3, 128},      {32, 128},      {4, 8},          {44, 8},
      {6, 0x40000000}, {13, 4096},    {14, 256},      {68, 256},       {15, 0x4000},
      {20, 0x400000},  {31, 8192},    {37, 512},      {43, 0x1000000}, {66, 0x800000},
      {67, 0x2000000}, {5, 0x100000}, {-1, 0x100000}, {99, 0x100000}};
  for (auto [type, flag] : kCases) {
    SCOPED_TRACE(type);
    int got = 0;
    // 0x100000 is the answer for a type without an output flag. It is still stored when the
    // function returns 0, as types 5, -1 and 99 show, so callers must check the return value and
    // not look for an untouched output.
    EXPECT_EQ(RAS_FileTypeToOutputFlag(&type, &got), flag == 0x100000 ? 0 : 1);
    EXPECT_EQ(got, flag);
  }
}

TEST(RasterSniff, KeywordsLibraryTypesAndDepths) {
  int flag = 0;
  EXPECT_EQ(RAS_OutputFlagFromKeyword("TIF", &flag), 0);
  EXPECT_EQ(flag, 0x100000);
  EXPECT_EQ(RAS_OutputFlagFromKeyword("cmp", &flag), 1);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(RAS_OutputFlagFromKeyword("png", &flag), 1);
  EXPECT_EQ(flag, 0x1000000);
  EXPECT_EQ(RAS_OutputFlagFromKeyword(nullptr, &flag), 0);

  // The sub value picks among the library types of one flag: flag 4 gives type 9 for sub 2 and
  // type 0 for sub 0. Type 0 is a valid answer, so failure is told by -1 and a return of 0, as for
  // flags 128 and 2.
  const struct {
    int flag, sub, type;
  } kTypes[] = {{4, 2, 9},          {4, 7, 10},         {4, 8, 16},   {4, 9, 40}, {4, 10, 7},
                {4, 0, 0},          {8, 0, 4},          {64, 8, 12},  {64, 0, 1}, {4096, 0, 13},
                {0x1000000, 0, 43}, {0x40000000, 0, 6}, {128, 0, -1}, {2, 0, -1}};
  for (const auto& c : kTypes) {
    SCOPED_TRACE(testing::Message() << c.flag << "/" << c.sub);
    // Starts at a value that no case expects, so a -1 afterwards shows that a failed lookup writes
    // its output too.
    int type = 99;
    EXPECT_EQ(RAS_LibraryFileType(c.flag, c.sub, &type), c.type >= 0 ? 1 : 0);
    EXPECT_EQ(type, c.type);
  }
  EXPECT_EQ(RAS_FormatSupportsDepth(13, 1), 0);
  EXPECT_EQ(RAS_FormatSupportsDepth(13, 24), 1);
  EXPECT_EQ(RAS_FormatSupportsDepth(4, 8), 1);
  EXPECT_EQ(RAS_FormatSupportsDepth(12, 24), 0);
  EXPECT_EQ(RAS_FormatSupportsDepth(34, 1), 1);
  EXPECT_EQ(RAS_FormatSupportsDepth(34, 8), 0);
  EXPECT_EQ(RAS_FormatSupportsDepth(0, 24), 1);
}

TEST(RasterDecode, ByOutputFlagWithCompressionCodes) {
  imltest::Scratch dir;
  const imltest::Rgb pic = imltest::ColourFixture();
  imltest::WritePnm(dir.Path("in.ppm"), pic, 24);
  imltest::WritePnm(dir.Path("in.pbm"), imltest::BitonalFixture(), 1);
  const struct {
    const char* cmd;
    int compression;
  } kCases[] = {{"pnmtopng in.ppm", 11},      {"pnmtotiff -g4 in.pbm", 4},
                {"pnmtotiff -lzw in.ppm", 9}, {"ppmtogif in.ppm", 9},
                {"cjpeg in.ppm", 10},         {"pnmtotiff -packbits in.ppm", 0},
                {"ppmtobmp in.ppm", 1},       {"ppmtopcx in.ppm", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cmd);
    // The tools use relative names, so the shell first changes to the scratch folder; && keeps the
    // converter from running elsewhere if that fails.
    std::string cmd = std::string("cd ") + dir.Path("") + " && " + c.cmd + " > out";
    ASSERT_EQ(imltest::Run(cmd), 0);
    const std::string path = dir.Path("out");
    // The path callers take: content gives the type, the type gives the flag, and the flag tells
    // RAS_DecodeFile how to read the file.
    int type = RAS_SniffFileFormat(path.c_str()), flag = 0;
    ASSERT_EQ(RAS_FileTypeToOutputFlag(&type, &flag), 1);
    // A non-null marker that must not be dereferenced. Finding nullptr afterwards proves that the
    // decoder cleared it, since the picture came back as a library handle instead.
    IMG_Image* own = reinterpret_cast<IMG_Image*>(1);
    int compression = -5, bpp = 0;
    const int handle = RAS_DecodeFile(path.c_str(), flag, &own, &compression, &bpp);
    // Handle 0 is valid; a negative value means that there is no handle.
    ASSERT_GE(handle, 0);
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(bpp, IML_GetBitsPerPixel(handle));
    RAS_Raster* r = RAS_FromHandle(handle, 0);
    ASSERT_NE(r, nullptr);
    // Only the raster is released here, whereas EpsPreviews, which makes no raster, frees its
    // handle directly.
    RAS_Release(r);
  }
  IMG_Image* own = nullptr;
  int compression = 0;
  EXPECT_EQ(RAS_DecodeFile(dir.Path("in.ppm").c_str(), 4, nullptr, &compression, nullptr), -1);
  EXPECT_EQ(RAS_DecodeFile(dir.Path("in.ppm").c_str(), 4, &own, nullptr, nullptr), -1);
  EXPECT_EQ(RAS_DecodeFile(dir.Path("missing").c_str(), 4, &own, &compression, nullptr), -1);
  // The variable began at 0, so failed calls write the compression too, and 1 alone does not show
  // that a decode worked.
  EXPECT_EQ(compression, 1);
}

TEST(RasterDecode, XBitmapGoesToTheOwnReader) {
  imltest::Scratch dir;
  imltest::WritePnm(dir.Path("in.pbm"), imltest::BitonalFixture(), 1);
  ASSERT_EQ(imltest::Run("pbmtoxbm " + dir.Path("in.pbm") + " > " + dir.Path("x.xbm")), 0);
  const std::string path = dir.Path("x.xbm");
  int type = RAS_SniffFileFormat(path.c_str()), flag = 0;
  EXPECT_EQ(type, RAS_FT_XBITMAP);
  RAS_FileTypeToOutputFlag(&type, &flag);
  IMG_Image* own = nullptr;
  int compression = 0;
  // A negative result is not a failure by itself: this reader delivers its picture through own, so
  // callers must look at both. The last argument may be null when the depth is not wanted.
  EXPECT_LT(RAS_DecodeFile(path.c_str(), flag, &own, &compression, nullptr), 0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(IMG_GetWidth(own), 19);
  IMG_DestroyImage(own);
}

// An EPS file with a binary header: PostScript text, then a TIFF preview.
Bytes EpsWithPreview(const Bytes& tiff, bool good_magic) {
  // These three lines are 58 bytes long, so after the 30-byte header the preview starts at byte
  // 88.
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 21 13\nshowpage\n";
  Bytes eps(30, 0);
  std::memcpy(eps.data(), good_magic ? "\xC5\xD0\xD3\xC6" : "\xC5\xD0\xD3\xC7", 4);
  // Stores a 32-bit value low byte first, as this header format requires: 88 becomes 58 00 00 00
  // in hex.
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) eps[at + k] = static_cast<unsigned char>(v >> (8 * k));
  };
  // Offset and length of the PostScript, then of the TIFF. Bytes 12 to 19 between them stay zero,
  // which says that there is no metafile preview.
  put(4, 30);
  put(8, static_cast<uint32_t>(ps.size()));
  put(20, static_cast<uint32_t>(30 + ps.size()));
  put(24, static_cast<uint32_t>(tiff.size()));
  // In this header 0xFFFF stands for "no checksum", so none has to be computed.
  eps[28] = eps[29] = 0xFF;
  eps.insert(eps.end(), ps.begin(), ps.end());
  eps.insert(eps.end(), tiff.begin(), tiff.end());
  return eps;
}

TEST(RasterDecode, EpsPreviews) {
  imltest::Scratch dir;
  const imltest::Rgb pic = imltest::ColourFixture();
  imltest::WritePnm(dir.Path("in.ppm"), pic, 24);
  ASSERT_EQ(imltest::Run("pnmtotiff -truecolor " + dir.Path("in.ppm") + " > " + dir.Path("t")), 0);
  const Bytes tiff = imltest::ReadBytes(dir.Path("t"));
  const Bytes eps = EpsWithPreview(tiff, true);
  // A wrapped EPS: 12 bytes of its own header, the EPS at the offset in
  // bytes 8 to 11.
  Bytes wrapped = {0xAA, 0xBB, 0x00, 0x12, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  // The EPS lands at byte 16, the number already stored in bytes 8 to 11; both must change
  // together. Its own offsets still count from its own start.
  wrapped.insert(wrapped.end(), eps.begin(), eps.end());
  Bytes wrapped_bad = wrapped;
  // The outer signature in bytes 0 to 3 stays intact, so a refusal must come from checking the
  // embedded header.
  wrapped_bad[16 + 3] = 0;  // the embedded EPS lacks its magic
  Bytes cut = eps;
  // The header keeps the full preview size, so offset plus size now exceeds the file length by
  // ten.
  cut.resize(eps.size() - 10);  // the preview runs past the end
  // The "short" file ends at byte 20, just where the preview's offset would begin.
  const struct {
    const char* name;
    Bytes content;
    int flag;
    bool decodes;
  } kCases[] = {
      {"eps", eps, RAS_OF_EPS, true},
      {"eps second flag", eps, RAS_OF_EPS2, true},
      {"wrapped", wrapped, RAS_OF_WRAPPED_EPS, true},
      {"bad magic", EpsWithPreview(tiff, false), RAS_OF_EPS, false},
      {"wrapped without magic", wrapped_bad, RAS_OF_WRAPPED_EPS, false},
      {"preview past the end", cut, RAS_OF_EPS, false},
      {"short", Bytes(eps.begin(), eps.begin() + 20), RAS_OF_EPS, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    imltest::WriteBytes(dir.Path("e"), c.content);
    IMG_Image* own = nullptr;
    int compression = 0;
    const int handle = RAS_DecodeFile(dir.Path("e").c_str(), c.flag, &own, &compression, nullptr);
    EXPECT_EQ(own, nullptr);
    if (!c.decodes) {
      EXPECT_EQ(handle, -1);
      continue;
    }
    ASSERT_GE(handle, 0);
    // The TIFF is lossless, so the preview must match the source exactly.
    EXPECT_EQ(imltest::MaxDiff(imltest::FromHandle(handle), pic), 0);
    IML_Free(handle);
  }
  // The offset applies to that decode only: the same file read plainly
  // afterwards is not a picture.
  imltest::WriteBytes(dir.Path("e"), eps);
  // An offset of 88 left behind would make the library find the TIFF and succeed. The EPS is
  // written again first because the last case left a 20-byte file.
  EXPECT_LT(IML_DecodeFile(dir.Path("e").c_str()), 0);
}

}  // namespace
