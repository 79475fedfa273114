/*
 * Checks in-memory JPEG decoding and encoding against the cjpeg and djpeg command line tools,
 * which must be installed. A picture generated from a fixed seed is written as a PNM file, a tool
 * converts it in a scratch directory, and its result is compared byte for byte with what the JPG
 * functions give. Further tests feed in cut, corrupt, CMYK and endlessly repeated data and expect
 * a quiet refusal. The compression quality lasts from call to call, so a test that changes it must
 * set 75 again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "raster/img_jpeg.h"

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "codec_support.h"

namespace {

using codectest::Bytes;

// Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
// filled: 97 is 12 * 8 + 1 and 61 is 7 * 8 + 5.
constexpr int kW = 97, kH = 61;

// Colour test picture: gradients, a hard edge and some noise.
Bytes Rgb() {
  Bytes b(size_t(kW) * kH * 3);
  // The fixed seed makes each call return the same picture, so tests can build source and expected
  // data from separate calls.
  codectest::Lcg rng{3};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &b[(size_t(y) * kW + x) * 3];
      p[0] = uint8_t(x * 255 / kW);
      p[1] = uint8_t(y * 255 / kH);
      // kW / 2 is 48, so the edge lies between columns 48 and 49, and noise is drawn only to its
      // left.
      p[2] = x > kW / 2 ? 230 : uint8_t(rng.Next() >> 25);
    }
  return b;
}

Bytes Grey() {
  const Bytes rgb = Rgb();
  Bytes g(size_t(kW) * kH);
  // Keeps the green sample, which depends on y alone, so each grey row is flat.
  for (size_t i = 0; i < g.size(); ++i) g[i] = rgb[i * 3 + 1];
  return g;
}

Bytes Pnm(const Bytes& pixels, int components) {
  const std::string head = std::string(components == 3 ? "P6" : "P5") + "\n" + std::to_string(kW) +
                           " " + std::to_string(kH) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Pixels of a binary PGM or PPM file, with its sample count per pixel.
Bytes PnmPixels(const Bytes& file, int& components) {
  std::istringstream in(std::string(file.begin(), file.end()));
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Drops exactly one byte, the newline after the maximum value. Skipping whitespace in general
  // would also eat leading pixels whose value happens to be a whitespace code.
  in.get();
  components = magic == "P6" ? 3 : 1;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Fixture {
  codectest::ScratchDir dir;
  Bytes Jpeg(const std::string& cjpegArgs, int components) {
    codectest::WriteFile(dir / "in.pnm", Pnm(components == 3 ? Rgb() : Grey(), components));
    EXPECT_TRUE(
        codectest::Run("cjpeg " + cjpegArgs + " " + (dir / "in.pnm") + " > " + (dir / "in.jpg")));
    return codectest::ReadFile(dir / "in.jpg");
  }
  Bytes Djpeg(const Bytes& jpeg, const std::string& args, int& components) {
    codectest::WriteFile(dir / "d.jpg", jpeg);
    EXPECT_TRUE(
        codectest::Run("djpeg -pnm " + args + " " + (dir / "d.jpg") + " > " + (dir / "d.pnm")));
    return PnmPixels(codectest::ReadFile(dir / "d.pnm"), components);
  }
};

// Exact-size heap copy, so that reading past the data is caught.
int Decode(const Bytes& jpeg, Bytes& out, size_t capacity, int components) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[jpeg.size() + 1]);
  if (!jpeg.empty()) std::memcpy(copy.get(), jpeg.data(), jpeg.size());
  // The fill value lets a caller see whether a refused decode touched the buffer.
  out.assign(capacity, 0xA5);
  return JPG_DecodeMemory(jpeg.empty() ? nullptr : copy.get(), jpeg.size(), out.data(), capacity,
                          components);
}

Bytes Encode(const Bytes& pixels, int components) {
  Bytes out(pixels.size() + 4096);
  const long n = JPG_EncodeMemory(pixels.data(), kW, kH, components, out.data(), out.size());
  EXPECT_GT(n, 0);
  // A negative count converted to size_t would ask for an enormous vector, so a failed encode
  // yields an empty one.
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

// Our decoding equals djpeg's output for the same data and output colour.
TEST(JpegDecode, EqualsDjpeg) {
  Fixture f;
  // Asking for 0 components takes the count of the file itself: 3 for the colour source, 1 for the
  // grey one. Where the request differs from the source, djpeg needs a switch to make the same
  // conversion.
  struct Case {
    const char* cjpeg;
    int source;      // components of the source picture
    int components;  // what we ask for
    const char* djpeg;
  } cases[] = {
      {"", 3, 0, ""},
      {"", 3, 3, ""},
      {"", 3, 1, "-grayscale"},
      {"-quality 30 -sample 2x2", 3, 3, ""},
      {"-progressive", 3, 0, ""},
      {"-optimize -restart 1", 3, 3, ""},
      {"", 1, 0, ""},
      {"-progressive", 1, 1, ""},
      {"", 1, 3, "-rgb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cjpeg) + " / " + std::to_string(c.components));
    const Bytes jpeg = f.Jpeg(c.cjpeg, c.source);
    int components = 0;
    const Bytes expected = f.Djpeg(jpeg, c.djpeg, components);
    // Also stops here if djpeg produced no picture, since this size becomes the decoder's capacity
    // below.
    ASSERT_EQ(expected.size(), size_t(kW) * kH * size_t(components));
    Bytes out;
    ASSERT_EQ(Decode(jpeg, out, expected.size(), c.components), 1);
    EXPECT_EQ(out, expected);
  }
}

// Our compression at quality 75 writes what cjpeg writes at its defaults, and
// the quality setting is clamped to 0..100.
TEST(JpegEncode, MatchesCjpegAndClampsQuality) {
  Fixture f;
  // The bytes can match only while the quality is still 75 on entry.
  EXPECT_EQ(Encode(Rgb(), 3), f.Jpeg("", 3));
  EXPECT_EQ(Encode(Grey(), 1), f.Jpeg("", 1));
  EXPECT_EQ(JPG_SetQuality(100), 100);
  const Bytes q100 = Encode(Rgb(), 3);
  // The return value is the setting after clamping.
  EXPECT_EQ(JPG_SetQuality(150), 100);
  EXPECT_EQ(Encode(Rgb(), 3), q100);
  JPG_SetQuality(0);
  const Bytes q0 = Encode(Rgb(), 3);
  JPG_SetQuality(-5);
  EXPECT_EQ(Encode(Rgb(), 3), q0);
  EXPECT_LT(q0.size(), q100.size());
  // The setting outlives this test and would change what later encodes in the same process write.
  JPG_SetQuality(75);
  // Anything but 3 components is grey, one component a pixel.
  const Bytes grey = Grey();
  Bytes out(grey.size() * 2);
  EXPECT_EQ(JPG_EncodeMemory(grey.data(), kW / 2, kH, 2, out.data(), out.size()), -1);
}

TEST(JpegEncode, FailsWhenTheBufferIsTooSmall) {
  const Bytes pixels = Rgb();
  const long full = long(Encode(pixels, 3).size());
  for (size_t size : {size_t(1), size_t(100), size_t(600), size_t(full - 1)}) {
    Bytes out(size);
    EXPECT_EQ(JPG_EncodeMemory(pixels.data(), kW, kH, 3, out.data(), out.size()), -1) << size;
  }
  // Exactly the needed room is enough, so the failures above come from missing bytes and not from
  // a required margin.
  Bytes out(size_t(full), 0);
  EXPECT_EQ(JPG_EncodeMemory(pixels.data(), kW, kH, 3, out.data(), out.size()), full);
  EXPECT_EQ(JPG_EncodeMemory(pixels.data(), kW, kH, 4, out.data(), out.size()), -1);
  EXPECT_EQ(JPG_EncodeMemory(pixels.data(), 0, kH, 3, out.data(), out.size()), -1);
}

// A CMYK picture made through the library directly.
Bytes CmykJpeg() {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // Given a null pointer and size 0, the library allocates the output itself and enlarges it as
  // needed.
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // The defaults are derived from in_color_space, so that field has to be set first.
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(16 * 4, 0x40);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // mem and size are final only after jpeg_finish_compress, and jpeg_destroy_compress leaves the
  // buffer to the caller, hence the copy and the free.
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

// Refused data writes nothing into the caller's buffer and prints nothing.
TEST(JpegDecode, RefusesWithoutWritingOrPrinting) {
  Fixture f;
  const Bytes colour = f.Jpeg("", 3);
  const size_t need = size_t(kW) * kH * 3;
  Bytes corrupt = colour;
  // Damages every seventh byte of the second half but spares the final two, the end marker, so the
  // stream is corrupt without being cut.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; i += 7) corrupt[i] = 0xFF;
  struct Case {
    const char* name;
    Bytes data;
    size_t capacity;
    int components;
  } cases[] = {
      {"not JPEG", Bytes(500, 'x'), need, 0},
      {"empty", Bytes(), need, 0},
      {"one row short of room", colour, need - kW * 3, 3},
      {"CMYK", CmykJpeg(), 16 * 16 * 4, 3},
      {"CMYK, any output", CmykJpeg(), 16 * 16 * 4, 0},
      {"bad component request", colour, need, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Decode(c.data, out, c.capacity, c.components), 0);
    EXPECT_EQ(out, Bytes(c.capacity, 0xA5));
    // Fetching the text also ends the capture. Both streams must be fetched in each round, because
    // gtest allows one capture per stream at a time.
    EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
  }
  // Corrupt entropy data: the library's warnings do not print either.
  Bytes out;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The result is deliberately not checked; only the silence matters here.
  Decode(corrupt, out, need, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
}

// A stream cut anywhere fails, and no cut is read past.
TEST(JpegDecode, TruncatedStreamsFail) {
  Fixture f;
  for (const char* args : {"", "-progressive"}) {
    const Bytes jpeg = f.Jpeg(args, 3);
    // Tries each length below 700, where the headers and tables lie, then every 13th: 699, 700,
    // 713, 726. Length 0 reaches the decoder as a null pointer.
    for (size_t len = 0; len < jpeg.size(); len += (len < 700 ? 1 : 13)) {
      Bytes out;
      ASSERT_EQ(Decode(Bytes(jpeg.begin(), jpeg.begin() + long(len)), out, size_t(kW) * kH * 3, 3),
                0)
          << args << " cut at " << len;
    }
  }
}

// A progressive stream that repeats its last scan hundreds of times is
// refused rather than decoded pass after pass.
TEST(JpegDecode, EndlessScansAreRefused) {
  Fixture f;
  const Bytes jpeg = f.Jpeg("-progressive", 3);
  size_t lastScan = 0;
  // Inside entropy-coded data an 0xFF byte is followed by a zero or a restart marker, so FF DA
  // there can't be mistaken for a scan start. The last match wins.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
  ASSERT_GT(lastScan, 0u);
  ASSERT_GE(jpeg.size(), 2u);
  const Bytes scan(jpeg.begin() + long(lastScan), jpeg.end() - 2);  // up to EOI
  Bytes repeated(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < 600; ++i) repeated.insert(repeated.end(), scan.begin(), scan.end());
  repeated.push_back(0xFF);
  repeated.push_back(0xD9);
  const size_t need = size_t(kW) * kH * 3;
  Bytes out;
  // The unmodified stream must decode, so the refusal below is due to the added scans alone.
  EXPECT_EQ(Decode(jpeg, out, need, 3), 1);
  EXPECT_EQ(Decode(repeated, out, need, 3), 0);
}

}  // namespace
