// Smooth resizing done by the imaging layer itself must give what
// GraphicsMagick gives, byte for byte: random pictures of every depth the
// drawing path resizes, shrunk, enlarged and stretched to random sizes, lines
// and columns of one pixel among them, go through both. Pictures drawn
// shrunk are smoothed straight from the picture, as its resized copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/imaging/iml_internal.h"
#include "platform/win32/gdi_api.h"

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

// A 32-bit memory device context of w x h pixels.
struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  Canvas(int w, int h) : bitmap(CreateBitmap(w, h, 1, 32, nullptr)) {
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
  }
  std::vector<COLORREF> Pixels(int w, int h) const {
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
  }
};

// A picture drawn shrunk with smoothing on shows what its copy promoted to
// the smoothing mode's depth and resized shows: every depth, palettes
// shorter than the depth's with pixels past them (drawn black), both modes,
// one after another so that what one draw keeps cannot leak into the next.
TEST(ImagingResize, ShrunkPictureIsDrawnAsItsResizedCopy) {
  std::mt19937 rng(1217);
  std::uniform_int_distribution<int> small(1, 12);
  for (int mode : {1, 2}) {
    ASSERT_EQ(IML_SetAntiAliasMode(mode), 0);
    ASSERT_EQ(IML_SetAntiAliasQuality(100), 0);
    for (int bpp : {1, 4, 8, 24}) {
      for (int round = 0; round < 12; ++round) {
        const int w = 2 + small(rng), h = 2 + small(rng);
        const int dw = std::max(1, w - small(rng) % w), dh = std::max(1, h - small(rng) % h);
        const int full = IML_PaletteEntries(bpp);
        const int held = full > 0 && round % 2 ? 1 + static_cast<int>(rng() % full) : 0;
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << bpp << " bits, " << held
                                        << " held, " << w << "x" << h << " -> " << dw << "x" << dh);
        iml::Pic pic = RandomPic(rng, w, h, bpp);
        if (held > 0) {
          iml::Pic shorter;
          ASSERT_EQ(iml::MakePic(w, h, bpp, shorter, &pic, held), 0);
          std::copy(pic.Palette(), pic.Palette() + 4 * held, shorter.Palette());
          for (int y = 0; y < h; ++y)
            std::copy(pic.Row(y), pic.Row(y) + pic.Stride(), shorter.Row(y));
          pic = std::move(shorter);
        }
        const int handle = iml::AddPic(std::move(pic));
        ASSERT_GT(handle, 0);
        // The copy's way, spelled out.
        const int copy = IML_Clone(handle);
        ASSERT_GT(copy, 0);
        if (bpp < 8) {
          ASSERT_EQ(mode == 2 ? IML_PromoteTo8(copy) : IML_PromoteTo24(copy), 0);
        }
        ASSERT_EQ(IML_ResizeSmooth(copy, dw, dh), 0);
        Canvas ours(dw, dh), theirs(dw, dh);
        ASSERT_EQ(IML_DrawDisplay(handle, ours.dc, 0, 0, dw, dh), 0);
        ASSERT_EQ(IML_DrawDisplay(copy, theirs.dc, 0, 0, dw, dh), 0);
        EXPECT_EQ(ours.Pixels(dw, dh), theirs.Pixels(dw, dh));
        IML_Free(copy);
        IML_Free(handle);
      }
    }
  }
  IML_SetAntiAliasMode(0);
}
