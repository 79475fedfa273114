// The MPEG-1 decoder kit on two small clips made once with ffmpeg (64 x 48,
// six pictures with B-pictures, left half red and right half blue): one
// MPEG-1 video stream and the same pictures as MPEG-2.
#include "platform/video/vid_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/temp_file.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(PW_TEST_SOURCE_DIR) + "/" + name;
}

std::vector<unsigned char> Bytes(const char* name) {
  std::vector<unsigned char> data;
  EXPECT_TRUE(pwtest::ReadWholeFile(Fixture(name), data));
  return data;
}

// What the display step saw.
struct Seen {
  std::vector<VID_Picture> pictures;
  std::vector<std::vector<uint8_t>> pixels;
  long stop_after = 0;
};

int Record(void* user, const VID_Picture* picture) {
  Seen* seen = static_cast<Seen*>(user);
  seen->pictures.push_back(*picture);
  seen->pixels.emplace_back();
  if (picture->pixels) {
    for (int y = 0; y < picture->height; ++y) {
      const uint8_t* row = picture->pixels + static_cast<size_t>(y) * picture->stride;
      seen->pixels.back().insert(seen->pixels.back().end(), row, row + picture->width);
    }
  }
  return seen->stop_after && picture->frame >= seen->stop_after ? 1 : 0;
}

// Plays a clip in one dither mode with the default levels.
int Play(const std::string& path, int mode, Seen& seen, int loop = 0) {
  VID_Stream* stream = nullptr;
  int rc = VID_OpenStream(path.c_str(), &stream);
  if (rc != VID_OK) return rc;
  rc = VID_SetDither(stream, mode, 8, 4, 4);
  if (rc == VID_OK) rc = VID_Play(stream, loop, Record, &seen);
  VID_FreeStream(stream);
  return rc;
}

TEST(VideoKitTest, DecodesEveryPictureIntoThePixelTable) {
  VID_Stream* stream = nullptr;
  ASSERT_EQ(VID_OpenStream(Fixture("clip_mpeg1.m1v").c_str(), &stream), VID_OK);
  VID_SequenceInfo info;
  VID_GetSequenceInfo(stream, &info);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_EQ(info.mb_width, 4);
  EXPECT_EQ(info.mb_height, 3);
  EXPECT_EQ(info.rate_code, 3);  // 25 pictures a second
  ASSERT_EQ(VID_SetDither(stream, 0, 8, 4, 4), VID_OK);
  Seen seen;
  ASSERT_EQ(VID_Play(stream, 0, Record, &seen), VID_OK);
  ASSERT_EQ(seen.pictures.size(), 6u);
  for (size_t i = 0; i < seen.pictures.size(); ++i) {
    const VID_Picture& p = seen.pictures[i];
    EXPECT_EQ(p.frame, static_cast<long>(i + 1));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    EXPECT_EQ(p.pixel_table, VID_PixelTable(stream));
    // The table is the identity, so each byte tells its level triple.
    // Red (Cr about 240) dithers to the top red-difference level, blue (Cb
    // about 240) to the top blue-difference level; the seam is left out.
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        int v = seen.pixels[i][static_cast<size_t>(y) * 64 + x];
        int cb = v % 4, cr = (v / 4) % 4, lum = v / 16;
        ASSERT_LT(lum, 8);
        if (x < 28) {
          ASSERT_EQ(cr, 3) << x << "," << y;
          ASSERT_LE(cb, 1) << x << "," << y;
        } else if (x >= 36) {
          ASSERT_EQ(cb, 3) << x << "," << y;
          ASSERT_LE(cr, 2) << x << "," << y;
        }
      }
    }
  }
  VID_FreeStream(stream);
}

TEST(VideoKitTest, GreyMonoDoubleAndDecodeOnlyModes) {
  Seen grey, mono, twice, none;
  ASSERT_EQ(Play(Fixture("clip_mpeg1.m1v"), VID_DITHER_GRAY, grey), VID_OK);
  ASSERT_EQ(grey.pictures.size(), 6u);
  // Luminance of red is about 81 and of blue about 41: entries 40 and 20.
  EXPECT_NEAR(grey.pixels[0][10 * 64 + 5], 40, 3);
  EXPECT_NEAR(grey.pixels[0][10 * 64 + 60], 20, 3);

  ASSERT_EQ(Play(Fixture("clip_mpeg1.m1v"), VID_DITHER_MONO, mono), VID_OK);
  int white_left = 0, white_right = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 28; ++x) {
      ASSERT_LE(mono.pixels[0][static_cast<size_t>(y) * 64 + x], 1);
      white_left += mono.pixels[0][static_cast<size_t>(y) * 64 + x];
      white_right += mono.pixels[0][static_cast<size_t>(y) * 64 + 63 - x];
    }
  }
  EXPECT_GT(white_left, white_right);  // red is lighter than blue

  ASSERT_EQ(Play(Fixture("clip_mpeg1.m1v"), VID_DITHER_DOUBLE, twice), VID_OK);
  ASSERT_EQ(twice.pictures.size(), 6u);
  EXPECT_EQ(twice.pictures[0].width, 128);
  EXPECT_EQ(twice.pictures[0].height, 96);
  EXPECT_EQ(twice.pixels[0].size(), 128u * 96u);

  ASSERT_EQ(Play(Fixture("clip_mpeg1.m1v"), VID_DITHER_NONE, none), VID_OK);
  ASSERT_EQ(none.pictures.size(), 6u);  // the step still runs once per picture
  EXPECT_EQ(none.pictures[0].pixels, nullptr);
}

TEST(VideoKitTest, LoopsUntilTheDisplayStepStops) {
  Seen seen;
  seen.stop_after = 15;
  EXPECT_EQ(Play(Fixture("clip_mpeg1.m1v"), -1, seen, 1), VID_OK);
  EXPECT_EQ(seen.pictures.size(), 15u);
  // A clip without pictures cannot loop: it ends instead of spinning.
  std::vector<unsigned char> clip = Bytes("clip_mpeg1.m1v");
  pwtest::TempFile header_only("/tmp/pw_vidXXXXXX", clip.data(), 12);
  Seen none;
  EXPECT_EQ(Play(header_only.path(), 0, none, 1), VID_TRUNCATED);
  EXPECT_TRUE(none.pictures.empty());
}

// A sequence header with the clip's tail and the given size, aspect and
// rate codes.
std::vector<unsigned char> Header(int width, int height, int aspect, int rate) {
  std::vector<unsigned char> clip = Bytes("clip_mpeg1.m1v");
  std::vector<unsigned char> h(clip.begin(), clip.begin() + 12);
  h[4] = static_cast<unsigned char>(width >> 4);
  h[5] = static_cast<unsigned char>(((width & 15) << 4) | (height >> 8));
  h[6] = static_cast<unsigned char>(height & 255);
  h[7] = static_cast<unsigned char>((aspect << 4) | rate);
  return h;
}

TEST(VideoKitTest, RefusesWhatIsNoPlayableMpeg1Stream) {
  std::vector<unsigned char> clip = Bytes("clip_mpeg1.m1v");
  std::vector<unsigned char> random(3000);
  unsigned seed = 12345;
  for (unsigned char& b : random)
    b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int code;
  };
  std::vector<Case> cases = {
      {"random bytes", random, VID_NOT_MPEG},
      {"empty file", {}, VID_NOT_MPEG},
      {"MPEG-2", Bytes("clip_mpeg2.m2v"), VID_NOT_MPEG},
      {"cut in the sequence header", std::vector<unsigned char>(clip.begin(), clip.begin() + 9),
       VID_TRUNCATED},
      {"cut in the start code", std::vector<unsigned char>(clip.begin(), clip.begin() + 3),
       VID_TRUNCATED},
      {"no width", Header(0, 48, 1, 3), VID_CORRUPT},
      {"forbidden aspect code", Header(64, 48, 0, 3), VID_CORRUPT},
      {"forbidden rate code", Header(64, 48, 1, 0), VID_CORRUPT},
      {"beyond the size limit", Header(4095, 4095, 1, 3), VID_CORRUPT},
      {"2048 x 2048 at 23.976 pictures a second", Header(2048, 2048, 1, 1), VID_CORRUPT},
      {"1920 x 1088 at 60 pictures a second", Header(1920, 1088, 1, 8), VID_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", c.bytes.data(), c.bytes.size());
    VID_Stream* stream = reinterpret_cast<VID_Stream*>(1);
    EXPECT_EQ(VID_OpenStream(file.path(), &stream), c.code);
    EXPECT_EQ(stream, nullptr);
  }
  VID_Stream* stream = nullptr;
  {  // the largest rate accepted
    std::vector<unsigned char> hd = Header(1920, 1088, 1, 5);
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", hd.data(), hd.size());
    EXPECT_EQ(VID_OpenStream(file.path(), &stream), VID_OK);
    VID_FreeStream(stream);
  }
  EXPECT_EQ(VID_OpenStream("/nonexistent/clip.mpg", &stream), VID_CANNOT_OPEN);
  ASSERT_EQ(VID_OpenStream(Fixture("clip_mpeg1.m1v").c_str(), &stream), VID_OK);
  EXPECT_EQ(VID_SetDither(stream, 0, 8, 8, 8), VID_BAD_COLORMAP);  // 512 triples
  EXPECT_EQ(VID_SetDither(stream, 0, 0, 4, 4), VID_BAD_COLORMAP);
  EXPECT_EQ(VID_SetDither(stream, VID_DITHER_GRAY, 0, 0, 0), VID_OK);  // no levels needed
  VID_FreeStream(stream);
}

TEST(VideoKitTest, DamagedClipsEndWithoutHarm) {
  std::vector<unsigned char> clip = Bytes("clip_mpeg1.m1v");
  // Cut half-way into each header and slice after the sequence header: the
  // data stops inside a header or picture, and the pictures before it are
  // shown.
  std::vector<size_t> starts;
  for (size_t i = 4; i + 3 < clip.size(); ++i) {
    if (clip[i] == 0 && clip[i + 1] == 0 && clip[i + 2] == 1) starts.push_back(i);
  }
  starts.push_back(clip.size());
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const size_t cut = (starts[k] + 4 + starts[k + 1]) / 2;
    SCOPED_TRACE(cut);
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", clip.data(), cut);
    Seen seen;
    EXPECT_EQ(Play(file.path(), 0, seen), VID_TRUNCATED);
    EXPECT_LT(seen.pictures.size(), 6u);
  }
  for (size_t at = 12; at < clip.size(); at += 17) {
    SCOPED_TRACE(at);
    std::vector<unsigned char> damaged = clip;
    damaged[at] ^= 0x5A;
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", damaged.data(), damaged.size());
    Seen seen;
    int rc = Play(file.path(), 0, seen);
    EXPECT_TRUE(rc == VID_OK || rc == VID_TRUNCATED || rc == VID_CORRUPT || rc == VID_NOT_MPEG)
        << rc;
  }
}

// Writes MPEG-1 video bit by bit.
class ClipWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<unsigned char>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void StartCode(uint8_t code) {
    used_ = 0;  // zero bits pad the byte
    for (uint8_t b : {uint8_t{0}, uint8_t{0}, uint8_t{1}, code}) bytes_.push_back(b);
  }
  void Sequence(int width, int height, int rate_code) {
    StartCode(0xB3);
    Bits(static_cast<uint32_t>(width), 12);
    Bits(static_cast<uint32_t>(height), 12);
    Bits(1, 4);  // square pixels
    Bits(static_cast<uint32_t>(rate_code), 4);
    Bits(0x3FFFF, 18);  // variable bit rate
    Bits(1, 1);
    Bits(20, 10);     // buffer size
    Bits(0, 3);       // not constrained, default quantizer matrices
    StartCode(0xB8);  // a group of pictures at 0:00:00, closed
    Bits(0, 1 + 5 + 6);
    Bits(1, 1);
    Bits(0, 6 + 6);
    Bits(2, 2);
  }
  // An I-picture of flat grey: one slice, every macroblock intra with DC
  // differences of 0 and no other coefficient.
  void GreyPicture(int macroblocks) {
    Picture(1);
    for (int i = 0; i < macroblocks; ++i) {
      Bits(1, 1);                                 // next macroblock
      Bits(1, 1);                                 // intra
      for (int b = 0; b < 4; ++b) Bits(0x12, 5);  // DC size 0 ('100'), end of block ('10')
      for (int b = 0; b < 2; ++b) Bits(0x2, 4);   // DC size 0 ('00'), end of block
    }
  }
  // A P-picture that repeats the last one: the first and last macroblocks
  // are predicted without motion and all between are skipped, so its size
  // grows with the macroblock count / 33 only.
  void SkipPicture(int macroblocks) {
    Picture(2);
    auto predicted = [&] { Bits(0x1, 3), Bits(1, 1), Bits(1, 1); };  // no coefficients, no motion
    Bits(1, 1);
    predicted();
    int increment = macroblocks - 1;
    for (; increment > 33; increment -= 33) Bits(0x8, 11);  // escape: 33 further
    static const struct {
      uint32_t code;
      int bits;
    } kIncrement[34] = {{0, 0},   {1, 1},   {3, 3},   {2, 3},   {3, 4},   {2, 4},   {3, 5},
                        {2, 5},   {7, 7},   {6, 7},   {11, 8},  {10, 8},  {9, 8},   {8, 8},
                        {7, 8},   {6, 8},   {23, 10}, {22, 10}, {21, 10}, {20, 10}, {19, 10},
                        {18, 10}, {35, 11}, {34, 11}, {33, 11}, {32, 11}, {31, 11}, {30, 11},
                        {29, 11}, {28, 11}, {27, 11}, {26, 11}, {25, 11}, {24, 11}};
    if (increment > 0) {
      Bits(kIncrement[increment].code, kIncrement[increment].bits);
      predicted();
    }
  }
  void End() { StartCode(0xB7); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  void Picture(int type) {
    StartCode(0x00);
    Bits(static_cast<uint32_t>(pictures_++), 10);
    Bits(static_cast<uint32_t>(type), 3);
    Bits(0xFFFF, 16);             // variable delay
    if (type == 2) Bits(0x1, 4);  // whole-pixel vectors off, forward code 1
    Bits(0, 1);
    StartCode(0x01);
    Bits(8, 5);  // quantizer scale
    Bits(0, 1);
  }
  std::vector<unsigned char> bytes_;
  int used_ = 0;
  int pictures_ = 0;
};

// A grey picture and `skipped` pictures repeating it.
void SkipClip(ClipWriter& w, int width, int height, int rate_code, int skipped) {
  const int macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
  w.Sequence(width, height, rate_code);
  w.GreyPicture(macroblocks);
  for (int i = 0; i < skipped; ++i) w.SkipPicture(macroblocks);
}

TEST(VideoKitTest, PicturesOfSkippedMacroblocksCostTheirPlayingTime) {
  // The clip as made plays: every picture grey.
  ClipWriter small;
  SkipClip(small, 64, 48, 3, 20);
  small.End();
  pwtest::TempFile small_file("/tmp/pw_vidXXXXXX", small.bytes().data(), small.bytes().size());
  Seen grey;
  ASSERT_EQ(Play(small_file.path(), VID_DITHER_GRAY, grey), VID_OK);
  ASSERT_EQ(grey.pictures.size(), 21u);
  EXPECT_EQ(grey.pixels.back()[47 * 64 + 63], 64);  // luminance 128

  // At 2048 x 2048 a picture takes under 700 bytes but decodes 4 million
  // pixels: such a clip is refused before its first picture, and a
  // sequence switching to that size mid-clip stops there.
  ClipWriter big;
  SkipClip(big, 2048, 2048, 1, 300);
  big.End();
  EXPECT_LT(big.bytes().size(), 62000u + 300u * 700u);
  pwtest::TempFile big_file("/tmp/pw_vidXXXXXX", big.bytes().data(), big.bytes().size());
  Seen none;
  EXPECT_EQ(Play(big_file.path(), 0, none), VID_CORRUPT);
  EXPECT_TRUE(none.pictures.empty());

  ClipWriter growing;
  SkipClip(growing, 64, 48, 3, 3);
  SkipClip(growing, 2048, 2048, 1, 300);
  growing.End();
  pwtest::TempFile growing_file("/tmp/pw_vidXXXXXX", growing.bytes().data(),
                                growing.bytes().size());
  Seen first;
  EXPECT_EQ(Play(growing_file.path(), 0, first), VID_CORRUPT);
  EXPECT_LE(first.pictures.size(), 4u);
  for (const VID_Picture& p : first.pictures) EXPECT_EQ(p.width, 64);
}

}  // namespace
