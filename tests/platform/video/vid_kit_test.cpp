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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", c.bytes.data(), c.bytes.size());
    VID_Stream* stream = reinterpret_cast<VID_Stream*>(1);
    EXPECT_EQ(VID_OpenStream(file.path(), &stream), c.code);
    EXPECT_EQ(stream, nullptr);
  }
  VID_Stream* stream = nullptr;
  EXPECT_EQ(VID_OpenStream("/nonexistent/clip.mpg", &stream), VID_CANNOT_OPEN);
  ASSERT_EQ(VID_OpenStream(Fixture("clip_mpeg1.m1v").c_str(), &stream), VID_OK);
  EXPECT_EQ(VID_SetDither(stream, 0, 8, 8, 8), VID_BAD_COLORMAP);  // 512 triples
  EXPECT_EQ(VID_SetDither(stream, 0, 0, 4, 4), VID_BAD_COLORMAP);
  EXPECT_EQ(VID_SetDither(stream, VID_DITHER_GRAY, 0, 0, 0), VID_OK);  // no levels needed
  VID_FreeStream(stream);
}

TEST(VideoKitTest, DamagedClipsEndWithoutHarm) {
  std::vector<unsigned char> clip = Bytes("clip_mpeg1.m1v");
  for (size_t cut = 12; cut < clip.size(); cut += 23) {
    SCOPED_TRACE(cut);
    pwtest::TempFile file("/tmp/pw_vidXXXXXX", clip.data(), cut);
    Seen seen;
    int rc = Play(file.path(), 0, seen);
    EXPECT_TRUE(rc == VID_OK || rc == VID_TRUNCATED || rc == VID_CORRUPT) << rc;
    EXPECT_LE(seen.pictures.size(), 6u);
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

}  // namespace
