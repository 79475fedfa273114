// Smooth resizing done by the imaging layer itself must give what
// GraphicsMagick gives, byte for byte: random pictures of every depth the
// drawing path resizes, shrunk, enlarged and stretched to random sizes, lines
// and columns of one pixel among them, go through both.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/imaging/iml_internal.h"

namespace {

iml::Pic RandomPic(std::mt19937& rng, int w, int h, int bpp) {
  iml::Pic p;
  EXPECT_EQ(iml::MakePic(w, h, bpp, p), 0);
  std::uniform_int_distribution<int> byte(0, 255);
  // Palettes and pixels alike; a few flat runs so that edges between equal
  // and unequal samples both occur.
  int last = byte(rng);
  for (size_t i = sizeof(IML_BitmapInfoHeader); i < p.block.size(); ++i) {
    if (byte(rng) < 160) last = byte(rng);
    p.block[i] = static_cast<uint8_t>(last);
  }
  p.Header()->XPelsPerMeter = 2835;
  p.Header()->YPelsPerMeter = 3937;
  p.transparent = 0x123456;
  return p;
}

TEST(ImagingResize, SmoothResizeMatchesTheLibraryByteForByte) {
  std::mt19937 rng(20261217);
  auto size = [&](int most) {
    const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
    if (pick == 0) return 1;
    if (pick == 1) return std::uniform_int_distribution<int>(2, 4)(rng);
    return std::uniform_int_distribution<int>(1, most)(rng);
  };
  for (int bpp : {4, 8, 16, 24, 32}) {
    for (int round = 0; round < 160; ++round) {
      const int most = round % 8 == 0 ? 90 : 20;
      const int w = size(most), h = size(most);
      const int dw = size(most), dh = size(most);
      SCOPED_TRACE(testing::Message()
                   << bpp << " bits " << w << "x" << h << " -> " << dw << "x" << dh);
      const iml::Pic src = RandomPic(rng, w, h, bpp);
      ASSERT_TRUE(iml::SmoothResizeIsOurs(src, dw, dh));
      iml::Pic ours = src, theirs = src;
      ASSERT_EQ(iml::SmoothResize(ours, dw, dh), 0);
      ASSERT_EQ(iml::GmResize(theirs, dw, dh, true), 0);
      ASSERT_EQ(ours.block, theirs.block);
      ASSERT_EQ(ours.transparent, theirs.transparent);
    }
  }
}

TEST(ImagingResize, LibraryKeepsWhatIsNotOurs) {
  iml::Pic one;
  ASSERT_EQ(iml::MakePic(8, 8, 1, one), 0);
  EXPECT_FALSE(iml::SmoothResizeIsOurs(one, 4, 4));
  iml::Pic tall;
  ASSERT_EQ(iml::MakePic(1, 40000, 24, tall), 0);
  // Filtered across first, the picture in between would be 40000 x 40000.
  EXPECT_FALSE(iml::SmoothResizeIsOurs(tall, 40000, 1));
  EXPECT_TRUE(iml::SmoothResizeIsOurs(tall, 1, 20000));
  iml::Pic p;
  ASSERT_EQ(iml::MakePic(4, 4, 24, p), 0);
  EXPECT_EQ(iml::SmoothResize(p, 0, 3), IML_ERR_ARGUMENT);
  EXPECT_EQ(iml::SmoothResize(p, 60000, 3), IML_ERR_LIMIT);
}

}  // namespace
