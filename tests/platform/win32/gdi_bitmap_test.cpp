// Bitmaps and blits: ternary raster operations per pixel, colour and mono
// conversions, the transparent-colour blit sequence the device uses, and
// DIB transfers at every depth in both row orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

namespace {

// A memory DC holding a new bitmap; both freed at the end.
struct MemDC {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  MemDC(HDC ref, int w, int h, int bits = 32) : dc(CreateCompatibleDC(ref)) {
    bm = bits == 32 ? CreateCompatibleBitmap(ref, w, h) : CreateBitmap(w, h, 1, 1, nullptr);
    old = SelectObject(dc, G(bm));
  }
  ~MemDC() {
    SelectObject(dc, old);
    DeleteObject(G(bm));
    DeleteDC(dc);
  }
};

}  // namespace

TEST(GdiBlit, RasterOperationsFollowTheirTruthTables) {
  struct {
    DWORD rop;
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f;  // pattern, source, dest
  } cases[] = {
      {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  const uint32_t vals[] = {0x000000, 0xFFFFFF, 0x5A3CC3, 0x0F81F0};
  Canvas c(2, 1);
  MemDC src(c.dc(), 2, 1);
  for (auto& t : cases) {
    for (uint32_t p : vals) {
      for (uint32_t s : vals) {
        for (uint32_t d : vals) {
          SetPixel(src.dc, 0, 0, RGB(s >> 16, (s >> 8) & 0xFF, s & 0xFF));
          c.Fill(d);
          HBRUSH b = CreateSolidBrush(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF));
          HGDIOBJ old = SelectObject(c.dc(), G(b));
          ASSERT_TRUE(BitBlt(c.dc(), 0, 0, 1, 1, src.dc, 0, 0, t.rop));
          SelectObject(c.dc(), old);
          DeleteObject(G(b));
          ASSERT_EQ(c.At(0, 0), t.f(p, s, d) & 0xFFFFFF)
              << std::hex << "rop " << t.rop << " p " << p << " s " << s << " d " << d;
          ASSERT_EQ(c.At(1, 0), d);
        }
      }
    }
  }
  EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(GdiBlit, MonoAndColourConvertThroughTextAndBackgroundColours) {
  Canvas c(4, 1);
  MemDC mono(c.dc(), 4, 1, 1);
  // Mono pixels: 0 (black) and 1 (white).
  SetPixel(mono.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(mono.dc, 1, 0, RGB(255, 255, 255));
  SetPixel(mono.dc, 2, 0, RGB(200, 200, 200));  // drawn as white on a mono bitmap
  SetPixel(mono.dc, 3, 0, RGB(20, 20, 20));     // drawn as black
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  BitBlt(c.dc(), 0, 0, 4, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  EXPECT_EQ(c.At(1, 0), 0x0000FFu);
  EXPECT_EQ(c.At(2, 0), 0x0000FFu);
  EXPECT_EQ(c.At(3, 0), 0xFF0000u);
  // Colour to mono: the source's background colour becomes 1, all else 0.
  c.Fill(0x123456);
  SetPixel(c.dc(), 1, 0, RGB(9, 9, 9));
  SetBkColor(c.dc(), RGB(9, 9, 9));
  BitBlt(mono.dc, 0, 0, 4, 1, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), RGB(255, 255, 255));
  // A new memory DC holds a 1 x 1 mono bitmap, so its compatible bitmaps
  // are mono too; zero sizes make no bitmap.
  HDC mem = CreateCompatibleDC(c.dc());
  HBITMAP b = CreateCompatibleBitmap(mem, 5, 5);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(G(b), sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(CreateCompatibleBitmap(c.dc(), 0, 5), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(c.dc(), 5, -1), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(c.dc(), 1 << 20, 1 << 20), nullptr);
  DeleteObject(G(b));
  DeleteDC(mem);
}

TEST(GdiBlit, TransparentColourBlitLeavesThoseTargetPixelsAlone) {
  // The device's masked blit: an object mask from the source with the
  // transparent colour as background, its inverse, and the SRCAND /
  // SRCPAINT composition.
  const int w = 6, h = 4;
  const COLORREF key = RGB(0, 255, 0);
  Canvas target(w, h);
  target.Noise(3);
  auto before = target.Pixels();
  MemDC src(target.dc(), w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixel(src.dc, x, y, (x + y) % 3 == 0 ? key : RGB(x * 40, y * 60, 7));
  MemDC mask(target.dc(), w, h, 1), inverse(target.dc(), w, h, 1), comp(target.dc(), w, h);
  COLORREF bk = SetBkColor(src.dc, key);
  BitBlt(mask.dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY);
  SetBkColor(src.dc, bk);
  BitBlt(inverse.dc, 0, 0, w, h, mask.dc, 0, 0, NOTSRCCOPY);
  BitBlt(comp.dc, 0, 0, w, h, target.dc(), 0, 0, SRCCOPY);
  BitBlt(comp.dc, 0, 0, w, h, mask.dc, 0, 0, SRCAND);
  BitBlt(src.dc, 0, 0, w, h, inverse.dc, 0, 0, SRCAND);
  BitBlt(comp.dc, 0, 0, w, h, src.dc, 0, 0, SRCPAINT);
  BitBlt(target.dc(), 0, 0, w, h, comp.dc, 0, 0, SRCCOPY);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t want =
          (x + y) % 3 == 0 ? before[y * w + x] : ((x * 40u) << 16 | (y * 60u) << 8 | 7u);
      ASSERT_EQ(target.At(x, y), want) << x << "," << y;
    }
  }
}

TEST(GdiBlit, StretchScalesByNearestPixelAndMirrors) {
  Canvas c(8, 2);
  MemDC src(c.dc(), 4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, 0, RGB(x * 10, 0, 0));
  StretchBlt(c.dc(), 0, 0, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  StretchBlt(c.dc(), 4, 1, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);  // mirrored
  for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, 0), uint32_t(x / 2 * 10) << 16) << x;
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 1), uint32_t((3 - x) * 10) << 16) << x;
  // An overlapping blit within one DC reads the source before writing.
  Canvas o(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(o.dc(), x, 0, RGB(x, 0, 0));
  BitBlt(o.dc(), 1, 0, 5, 1, o.dc(), 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(o.At(x, 0), uint32_t(x - 1) << 16);
}

// Each destination pixel shows the source pixel nearest its centre, for
// shrinking and growing ratios, mirrored or not, with the clip starting
// inside the destination.
TEST(GdiBlit, StretchedColumnsFollowTheNearestCentre) {
  Canvas c(320, 1);
  MemDC src(c.dc(), 97, 1);
  for (int x = 0; x < 97; ++x) SetPixel(src.dc, x, 0, RGB(x, 7, 0));
  // Even source widths meet destination centres that fall exactly between
  // two source pixels.
  for (auto [sw, w] : {std::pair{97, 1}, {97, 13}, {97, 48}, {97, 96}, {97, 97}, {97, 98},
                       {97, 200}, {97, 311}, {64, 96}, {64, 40}, {30, 250}}) {
    for (bool mirror : {false, true}) {
      for (int clip_left : {0, 5}) {
        c.Fill(0xFFFFFF);
        HRGN r = CreateRectRgn(clip_left, 0, 320, 1);
        SelectClipRgn(c.dc(), r);
        DeleteObject(G(r));
        StretchBlt(c.dc(), mirror ? w + 3 : 3, 0, mirror ? -w : w, 1, src.dc, 0, 0, sw, 1,
                   SRCCOPY);
        for (int x = 3; x < 3 + w; ++x) {
          const int u = static_cast<int>((2 * int64_t{x - 3} + 1) * sw / (2 * w));
          const uint32_t want =
              x < clip_left ? 0xFFFFFFu : (uint32_t(mirror ? sw - 1 - u : u) << 16) | 0x0700;
          ASSERT_EQ(c.At(x, 0), want) << sw << " to " << w << (mirror ? " mirrored" : "") << ", x " << x;
        }
      }
    }
  }
}

// Copies at the same size move whole rows: within one DC (a scroll, in
// place under one clip box, from a snapshot under several) and between DCs
// with the source partly outside its bitmap, every pixel lands where the
// model puts it and the rest stays.
TEST(GdiBlit, SameSizeCopiesLandEveryPixelWhereItBelongs) {
  const int w = 23, h = 17;
  for (bool within : {true, false}) {
    for (bool boxes : {false, true}) {
      for (int dx : {-5, 0, 7}) {
        for (int dy : {-4, 0, 3}) {
          SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy) + (within ? " within" : "") +
                       (boxes ? " two boxes" : ""));
          Canvas c(w, h);
          c.Noise(11);
          Canvas other(w - 4, h - 2);
          other.Noise(12);
          const std::vector<uint32_t> dest = c.Pixels();
          const std::vector<uint32_t> from = within ? dest : other.Pixels();
          const int sw = within ? w : w - 4, sh = within ? h : h - 2;
          auto inClip = [&](int x, int y) {
            if (!boxes) return true;
            return (x >= 1 && x < 9 && y >= 2 && y < 15) || (x >= 12 && x < 22 && y >= 0 && y < 9);
          };
          if (boxes) {
            HRGN region = CreateRectRgn(1, 2, 9, 15);
            HRGN second = CreateRectRgn(12, 0, 22, 9);
            CombineRgn(region, region, second, RGN_OR);
            SelectClipRgn(c.dc(), region);
            DeleteObject(G(region));
            DeleteObject(G(second));
          }
          // The source rectangle starts at (2, 1) and reaches past the
          // source's right and bottom edges.
          ASSERT_TRUE(BitBlt(c.dc(), 2 + dx, 1 + dy, w - 1, h, within ? c.dc() : other.dc(), 2, 1,
                             SRCCOPY));
          const std::vector<uint32_t> got = c.Pixels();
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              const int sx = x - dx, sy = y - dy;
              const bool copied = inClip(x, y) && x >= 2 + dx && y >= 1 + dy && sx < sw &&
                                  sy < sh && sx < 2 + w - 1 && sy < 1 + h;
              const uint32_t want = copied ? from[sy * sw + sx] : dest[y * w + x];
              ASSERT_EQ(got[y * w + x], want) << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST(GdiDib, RoundTripsAtEveryDepthAndRowOrder) {
  Canvas c(1, 1);
  const int w = 13, h = 5;  // odd width: rows need padding
  std::mt19937 rng(5);
  struct {
    int bpp;
    DWORD compression;
    std::vector<uint32_t> masks;
  } formats[] = {{1, BI_RGB, {}},
                 {4, BI_RGB, {}},
                 {8, BI_RGB, {}},
                 {16, BI_RGB, {}},
                 {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
                 {24, BI_RGB, {}},
                 {32, BI_RGB, {}}};
  for (auto& f : formats) {
    for (bool top_down : {false, true}) {
      // The table GetDIBits writes for this depth, read with a null buffer.
      Dib d = MakeDib(w, h, f.bpp, top_down, f.compression, f.masks);
      HBITMAP bm = CreateCompatibleBitmap(c.dc(), w, h);
      ASSERT_GT(GetDIBits(c.dc(), bm, 0, h, nullptr, d.bmi(), DIB_RGB_COLORS), 0);
      if (f.compression == BI_BITFIELDS) {
        std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER), f.masks.data(), 12);
      }
      size_t row = (w * f.bpp + 31) / 32 * 4;
      size_t used = (w * f.bpp + 7) / 8;
      for (size_t y = 0; y < static_cast<size_t>(h); ++y)
        for (size_t i = 0; i < used; ++i) d.bits[y * row + i] = static_cast<uint8_t>(rng());
      // Clear bits past the last pixel of a row; 16-bit 5-5-5 has a spare bit.
      for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
        int tail = (w * f.bpp) % 8;
        if (tail) d.bits[y * row + used - 1] &= static_cast<uint8_t>(0xFF << (8 - tail));
        if (f.bpp == 16 && f.compression == BI_RGB)
          for (int x = 0; x < w; ++x) d.bits[y * row + 2 * x + 1] &= 0x7F;
        if (f.bpp == 32)
          for (int x = 0; x < w; ++x) d.bits[y * row + 4 * x + 3] = 0;
      }
      ASSERT_EQ(SetDIBits(c.dc(), bm, 0, h, d.bits.data(), d.bmi(), DIB_RGB_COLORS), h);
      Dib back = MakeDib(w, h, f.bpp, top_down, f.compression, f.masks);
      ASSERT_EQ(GetDIBits(c.dc(), bm, 0, h, back.bits.data(), back.bmi(), DIB_RGB_COLORS), h);
      EXPECT_EQ(back.bits, d.bits) << f.bpp << " bits, top-down " << top_down;
      // Row order: the first row in memory is the bitmap's bottom row
      // unless the DIB is top-down; read it back as 32-bit pixels.
      Dib px = MakeDib(w, h, 32, true);
      GetDIBits(c.dc(), bm, 0, h, px.bits.data(), px.bmi(), DIB_RGB_COLORS);
      Dib one = MakeDib(w, 1, f.bpp, false, f.compression, f.masks);
      std::memcpy(one.info.data() + sizeof(BITMAPINFOHEADER),
                  d.info.data() + sizeof(BITMAPINFOHEADER), 1024);
      std::memcpy(one.bits.data(), d.bits.data(), row);
      HBITMAP line = CreateCompatibleBitmap(c.dc(), w, 1);
      SetDIBits(c.dc(), line, 0, 1, one.bits.data(), one.bmi(), DIB_RGB_COLORS);
      Dib linepx = MakeDib(w, 1, 32, true);
      GetDIBits(c.dc(), line, 0, 1, linepx.bits.data(), linepx.bmi(), DIB_RGB_COLORS);
      size_t first_row = top_down ? 0 : h - 1;
      EXPECT_EQ(0, std::memcmp(linepx.bits.data(), px.bits.data() + first_row * w * 4, w * 4))
          << f.bpp << " bits, top-down " << top_down;
      DeleteObject(G(line));
      DeleteObject(G(bm));
    }
  }
}

TEST(GdiDib, StretchDibitsDrawsSameSizeAndScaled) {
  Canvas c(10, 10);
  c.Fill(0xFFFFFF);
  // A 2 x 2 bottom-up 24-bit DIB: bottom row red, green; top row blue, black.
  Dib d = MakeDib(2, 2, 24, false);
  const uint8_t rows[2][6] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 0, 0, 0}};
  std::memcpy(d.bits.data(), rows[0], 6);
  std::memcpy(d.bits.data() + 8, rows[1], 6);
  EXPECT_EQ(StretchDIBits(c.dc(), 1, 1, 2, 2, 0, 0, 2, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS,
                          SRCCOPY),
            2);
  EXPECT_EQ(c.At(1, 1), 0x0000FFu);
  EXPECT_EQ(c.At(2, 1), 0x000000u);
  EXPECT_EQ(c.At(1, 2), 0xFF0000u);
  EXPECT_EQ(c.At(2, 2), 0x00FF00u);
  // Scaled by 2; the source origin of a bottom-up DIB counts from the
  // bottom, so (0, 1, 1, 1) is the top-left pixel.
  StretchDIBits(c.dc(), 4, 4, 4, 4, 0, 0, 2, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.At(5, 5), 0x0000FFu);
  EXPECT_EQ(c.At(6, 7), 0x00FF00u);
  StretchDIBits(c.dc(), 0, 8, 2, 2, 0, 1, 1, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.At(0, 8), 0x0000FFu);
  EXPECT_EQ(c.At(1, 9), 0x0000FFu);
}

TEST(GdiDib, PaletteColoursAndBadHeaders) {
  Canvas c(4, 1);
  // DIB_PAL_COLORS indexes the DC's selected palette.
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {10, 20, 30, 0};
  lp->palPalEntry[1] = {200, 0, 0, 0};
  lp->palPalEntry[2] = {0, 0, 200, 0};
  HPALETTE pal = CreatePalette(lp);
  HPALETTE old = SelectPalette(c.dc(), pal, TRUE);
  EXPECT_EQ(old, reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  Dib d = MakeDib(4, 1, 8, true);
  const WORD idx[4] = {2, 1, 0, 2};
  std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER), idx, sizeof idx);
  reinterpret_cast<BITMAPINFOHEADER*>(d.info.data())->biClrUsed = 4;
  const uint8_t px[4] = {0, 1, 2, 3};
  std::memcpy(d.bits.data(), px, 4);
  StretchDIBits(c.dc(), 0, 0, 4, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_PAL_COLORS, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), 0x0000C8u);
  EXPECT_EQ(c.At(1, 0), 0xC80000u);
  EXPECT_EQ(c.At(2, 0), 0x0A141Eu);
  // PALETTEINDEX colours resolve through the selected palette too.
  SetPixel(c.dc(), 3, 0, PALETTEINDEX(1));
  EXPECT_EQ(c.At(3, 0), 0xC80000u);
  SelectPalette(c.dc(), old, TRUE);
  DeleteObject(G(pal));
  // Headers that cannot be read are refused before any pixel is touched.
  HBITMAP bm = CreateCompatibleBitmap(c.dc(), 4, 1);
  struct {
    LONG w, h;
    WORD bpp;
    DWORD compression;
  } bad[] = {{0, 1, 24, BI_RGB},        {4, 0, 24, BI_RGB}, {4, 1, 3, BI_RGB},
             {4, 1, 24, BI_BITFIELDS},  {4, 1, 24, 2},      {1 << 20, 1 << 20, 24, BI_RGB},
             {4, INT32_MIN, 24, BI_RGB}};
  for (auto& b : bad) {
    Dib x = MakeDib(4, 1, 24, false);
    auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(x.info.data());
    hdr->biWidth = b.w;
    hdr->biHeight = b.h;
    hdr->biBitCount = b.bpp;
    hdr->biCompression = b.compression;
    EXPECT_EQ(SetDIBits(c.dc(), bm, 0, 1, x.bits.data(), x.bmi(), DIB_RGB_COLORS), 0) << b.w;
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 1, 0, 0, 4, 1, x.bits.data(), x.bmi(), DIB_RGB_COLORS,
                            SRCCOPY),
              0)
        << b.w;
  }
  DeleteObject(G(bm));
}

TEST(GdiDib, ReadsNoByteBeyondWhatTheHeaderDescribes) {
  // Random headers, each with buffers holding exactly the table and rows it
  // describes: the sanitizer catches any read or write past them.
  Canvas c(16, 16);
  HBITMAP bm = CreateCompatibleBitmap(c.dc(), 16, 16);
  std::mt19937 rng(99);
  const WORD depths[] = {1, 4, 8, 16, 24, 32};
  for (int i = 0; i < 400; ++i) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 1 + static_cast<LONG>(rng() % 40);
    LONG rows = 1 + static_cast<LONG>(rng() % 20);
    h.biHeight = (rng() % 2) ? rows : -rows;
    h.biPlanes = 1;
    h.biBitCount = depths[rng() % 6];
    bool fields = (h.biBitCount == 16 || h.biBitCount == 32) && rng() % 2;
    h.biCompression = fields ? BI_BITFIELDS : BI_RGB;
    h.biClrUsed = rng() % 3 == 0 ? 0 : static_cast<DWORD>(rng() % 300);
    UINT usage = rng() % 2 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    size_t entries = 0;
    if (h.biBitCount <= 8) {
      size_t max = size_t{1} << h.biBitCount;
      entries = h.biClrUsed == 0 ? max : std::min<size_t>(h.biClrUsed, max);
    }
    size_t table = fields ? 12 : entries * (usage == DIB_PAL_COLORS ? 2 : 4);
    std::vector<uint8_t> info(sizeof h + table);
    std::memcpy(info.data(), &h, sizeof h);
    for (size_t k = sizeof h; k < info.size(); ++k) info[k] = static_cast<uint8_t>(rng());
    if (fields) {
      const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(info.data() + sizeof h, masks, sizeof masks);
    }
    size_t row = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    std::vector<uint8_t> bits(row * rows);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    // The buffer holds the scan lines from `start` on.
    UINT start = static_cast<UINT>(rng() % rows);
    EXPECT_EQ(SetDIBits(c.dc(), bm, start, rows - start, bits.data() + row * start, bmi, usage),
              rows - static_cast<LONG>(start));
    StretchDIBits(c.dc(), static_cast<int>(rng() % 20) - 4, static_cast<int>(rng() % 20) - 4,
                  static_cast<int>(rng() % 40) - 10, static_cast<int>(rng() % 40) - 10,
                  static_cast<int>(rng() % 50) - 5, static_cast<int>(rng() % 50) - 5,
                  static_cast<int>(rng() % 50) - 10, static_cast<int>(rng() % 50) - 10, bits.data(),
                  bmi, usage, SRCCOPY);
  }
  DeleteObject(G(bm));
}

// A stretched SRCCOPY of an image takes a row-copy path; NOTSRCCOPY of the
// inverted image goes through the per-pixel operation. Both must give the
// same pixels for every scale, mirror, offset and clip, on a packed bitmap
// and on a window's back buffer whose picture has been scrolled.
struct StretchCase {
  int x, y, w, h, sx, sy, sw, sh;
};
const StretchCase kStretchCases[] = {
      {0, 0, 29, 23, 0, 0, 7, 5},          // up-scaling
      {3, 1, 11, 9, 1, 2, 17, 13},         // down-scaling, odd offsets
      {5, 4, 1, 1, 2, 3, 1, 1},            // one pixel
      {2, 2, 1, 1, 0, 0, 17, 13},          // one pixel from the whole image
      {28, 2, -25, 19, 0, 0, 9, 13},       // mirrored across
      {1, 22, 26, -21, 3, 1, 11, 12},      // mirrored down
      {30, 25, -31, -27, 0, 0, 17, 13},    // both, past the target's edges
      {-4, -3, 40, 33, -2, -1, 20, 16},    // source reaching outside the image
      {2, 1, 28, 24, -5, -3, 14, 12},      // the same, left and top columns left alone
      {29, 25, -27, -22, -4, -3, 26, 20},  // mirrored, past every edge of the image
      {7, 5, 9, 13, 4, 0, 5, -13},         // negative source height
      {2, 3, 30, 7, 16, 12, 1, 1},         // one source pixel spread
};

TEST(GdiDib, StretchedCopiesEqualThePerPixelOperation) {
  const auto& cases = kStretchCases;
  using Case = StretchCase;
  const int iw = 17, ih = 13, cw = 31, ch = 27;
  std::mt19937 rng(42);
  for (int bpp : {32, 24}) {
    for (bool top_down : {false, true}) {
      Dib img = MakeDib(iw, ih, bpp, top_down);
      for (size_t i = 0; i < img.bits.size(); ++i) {
        img.bits[i] = (bpp == 32 && i % 4 == 3) ? 0 : static_cast<uint8_t>(rng());
      }
      Dib inv = img;
      for (size_t i = 0; i < inv.bits.size(); ++i) {
        if (bpp == 24 || i % 4 != 3) inv.bits[i] = static_cast<uint8_t>(~inv.bits[i]);
      }
      for (bool window : {false, true}) {
        for (bool clipped : {false, true}) {
          for (const Case& k : cases) {
            auto draw = [&](DWORD rop, Dib& d) {
              Canvas c(cw, ch);
              MemDC mem(c.dc(), cw, ch);
              HDC dc = window ? c.dc() : mem.dc;
              if (window) {
                EXPECT_TRUE(WinScrollWindowPicture(c.window(), 3, -5));
                EXPECT_TRUE(WinScrollWindowPicture(c.window(), -1, 40));
              }
              std::mt19937 noise(7);
              for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) SetPixel(dc, x, y, noise() & 0xFFFFFF);
              if (clipped) {
                HRGN region = CreateRectRgn(1, 2, 12, 15);
                HRGN second = CreateRectRgn(14, 0, 29, 9);
                HRGN third = CreateRectRgn(4, 18, 25, 26);
                CombineRgn(region, region, second, RGN_OR);
                CombineRgn(region, region, third, RGN_OR);
                SelectClipRgn(dc, region);
                DeleteObject(G(region));
                DeleteObject(G(second));
                DeleteObject(G(third));
              }
              StretchDIBits(dc, k.x, k.y, k.w, k.h, k.sx, k.sy, k.sw, k.sh, d.bits.data(), d.bmi(),
                            DIB_RGB_COLORS, rop);
              std::vector<uint32_t> out;
              for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) out.push_back(GetPixel(dc, x, y));
              return out;
            };
            const std::vector<uint32_t> fast = draw(SRCCOPY, img);
            const std::vector<uint32_t> general = draw(NOTSRCCOPY, inv);
            EXPECT_EQ(fast, general)
                << bpp << " bits, top-down " << top_down << ", window " << window << ", clipped "
                << clipped << ", case " << k.x << "," << k.y << " " << k.w << "x" << k.h;
          }
        }
      }
    }
  }
}

// Only the part of an image that the clip shows is decoded: under each
// small clip a stretched copy shows what the unclipped copy shows there,
// and leaves the rest alone.
TEST(GdiDib, AStretchUnderASmallClipShowsWhatTheWholeStretchShowsThere) {
  const RECT clips[] = {{0, 0, 2, 27},   {29, 0, 31, 27}, {0, 0, 31, 1},
                        {0, 25, 31, 27}, {13, 11, 14, 12}, {5, 3, 19, 8}};
  const int iw = 17, ih = 13, cw = 31, ch = 27;
  std::mt19937 rng(9);
  for (int bpp : {32, 24, 8}) {
    for (bool top_down : {false, true}) {
      Dib img = MakeDib(iw, ih, bpp, top_down);
      for (uint8_t& b : img.bits) b = static_cast<uint8_t>(rng());
      for (size_t i = sizeof(BITMAPINFOHEADER); i < img.info.size(); ++i)
        img.info[i] = static_cast<uint8_t>(rng());  // the 8-bit colour table
      if (bpp == 32)
        for (size_t i = 3; i < img.bits.size(); i += 4) img.bits[i] = 0;
      for (const StretchCase& k : kStretchCases) {
        auto draw = [&](const RECT* clip) {
          Canvas c(cw, ch);
          std::mt19937 noise(7);
          for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) SetPixel(c.dc(), x, y, noise() & 0xFFFFFF);
          if (clip != nullptr) {
            HRGN region = CreateRectRgnIndirect(clip);
            SelectClipRgn(c.dc(), region);
            DeleteObject(G(region));
          }
          StretchDIBits(c.dc(), k.x, k.y, k.w, k.h, k.sx, k.sy, k.sw, k.sh, img.bits.data(),
                        img.bmi(), DIB_RGB_COLORS, SRCCOPY);
          std::vector<uint32_t> out;
          for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) out.push_back(GetPixel(c.dc(), x, y));
          return out;
        };
        // A clip off the canvas shows the background as it reads back.
        const RECT off{40, 40, 50, 50};
        const std::vector<uint32_t> whole = draw(nullptr), before = draw(&off);
        for (const RECT& r : clips) {
          const std::vector<uint32_t> cut = draw(&r);
          size_t wrong = 0;
          for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
              const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
              const size_t i = static_cast<size_t>(y) * cw + x;
              wrong += cut[i] != (in ? whole[i] : before[i]) ? 1 : 0;
            }
          }
          EXPECT_EQ(wrong, 0u) << bpp << " bits, top-down " << top_down << ", case " << k.x
                               << "," << k.y << " " << k.w << "x" << k.h << ", clip "
                               << r.left << "," << r.top;
        }
      }
    }
  }
}

TEST(GdiDib, BitFieldMasksWiderThan24BitsKeepTheirScale) {
  // A 32-bit mask holds values up to 2^32 - 1: scaling them to 8 bits must
  // not wrap, reading or writing.
  Canvas c(2, 1);
  HBITMAP bm = CreateCompatibleBitmap(c.dc(), 2, 1);
  Dib d = MakeDib(2, 1, 32, true, BI_BITFIELDS, {0xFFFFFFFFu, 0, 0});
  const uint32_t px[2] = {0xFFFFFFFFu, 0x80000000u};
  std::memcpy(d.bits.data(), px, sizeof px);
  ASSERT_EQ(SetDIBits(c.dc(), bm, 0, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 1);
  Dib out = MakeDib(2, 1, 32, true, BI_BITFIELDS, {0xFFFFFFFFu, 0, 0});
  ASSERT_EQ(GetDIBits(c.dc(), bm, 0, 1, out.bits.data(), out.bmi(), DIB_RGB_COLORS), 1);
  uint32_t back[2];
  std::memcpy(back, out.bits.data(), sizeof back);
  EXPECT_EQ(back[0], 0xFFFFFFFFu);
  EXPECT_EQ(back[1] >> 24, 0x80u);
  StretchDIBits(c.dc(), 0, 0, 2, 1, 0, 0, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  EXPECT_EQ(c.At(1, 0), 0x800000u);
  DeleteObject(G(bm));
}

TEST(GdiDib, GetDibitsWritesNoMoreRowsThanTheHeaderHolds) {
  // The caller's buffer is sized by the header it passes: asking for more
  // lines than that header holds must not write past it.
  Canvas c(1, 1);
  HBITMAP bm = CreateCompatibleBitmap(c.dc(), 3, 8);
  for (bool top_down : {false, true}) {
    Dib d = MakeDib(3, 2, 24, top_down);
    EXPECT_EQ(GetDIBits(c.dc(), bm, 0, 8, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(GetDIBits(c.dc(), bm, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 0);
  }
  DeleteObject(G(bm));
}

// Pictures below a megabyte, just above and of several megabytes (whose
// storage is taken in huge pages where the system gives them): a window's
// starts white and a new bitmap's black, every pixel, and each holds what
// is written to its last pixel.
TEST(GdiBitmap, PicturesOfEverySizeStartFilledAndHoldEveryPixel) {
  for (auto [w, h] : {std::pair{500, 400}, std::pair{520, 520}, std::pair{1500, 1100}}) {
    Canvas canvas(w, h);
    std::vector<uint32_t> pixels = canvas.Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu), w * h) << w << "x" << h;
    MemDC memory(canvas.dc(), w, h);
    SetPixel(memory.dc, w - 1, h - 1, RGB(0x12, 0x34, 0x56));
    ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, w, h, memory.dc, 0, 0, SRCCOPY));
    pixels = canvas.Pixels();
    EXPECT_EQ(pixels.back(), 0x123456u) << w << "x" << h;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), w * h - 1) << w << "x" << h;
  }
}
