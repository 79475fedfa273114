// The DC of a headless window with helpers to read and compare its pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/win32/gdi_api.h"
#include "platform/win32/win_window.h"

namespace gditest {

// Gives GDI tests a headless surface to draw on and read back. A canvas makes its window and DC
// under a chosen display depth. Tests draw through the DC, while Fill and Noise write the pixels
// directly and so ignore any clip or mix mode set on it. Reading goes through Pixels, which copies
// the whole surface. Use holds a pen or brush in the DC for a scope, and MakeDib builds source
// bitmaps for the stretch calls.
class Canvas {
 public:
  Canvas(int w, int h, int bits = 32) : w_(w), h_(h) {
    int depth = WinDisplayDepth();
    WinSetDisplayDepth(bits);
    window_ =
        CreateWindowExA(0, ClassName(), "", 0, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    dc_ = GetDC(window_);
    // The depth outlives this canvas, so the old value is put back once window and DC exist.
    WinSetDisplayDepth(depth);
  }
  ~Canvas() {
    ReleaseDC(window_, dc_);
    DestroyWindow(window_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HWND window() const { return window_; }
  int w() const { return w_; }
  int h() const { return h_; }

  // 0x00RRGGBB pixels, row by row.
  std::vector<uint32_t> Pixels() const {
    GdiPixels p{};
    GdiGetPixels(dc_, &p);
    std::vector<uint32_t> out;
    // The stride counts pixels, not bytes. Copying only the width of each row drops padding, so
    // pixel (x, y) lands at y * width + x.
    for (int y = 0; y < p.height; ++y) {
      out.insert(out.end(), p.pixels + y * p.stride, p.pixels + y * p.stride + p.width);
    }
    return out;
  }
  // Copies the whole canvas for one pixel; loops over many pixels do better to call Pixels once.
  // On a 40-wide canvas, At(3, 2) reads index 83.
  uint32_t At(int x, int y) const { return Pixels()[static_cast<size_t>(y) * w_ + x]; }
  void Fill(uint32_t rgb) {
    GdiPixels p{};
    GdiGetPixels(dc_, &p);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels[y * p.stride + x] = rgb;
  }
  void Noise(unsigned seed) {
    GdiPixels p{};
    GdiGetPixels(dc_, &p);
    // The same seed on canvases of the same size gives identical noise, which lets tests compare
    // two drawings pixel by pixel.
    std::mt19937 rng(seed);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels[y * p.stride + x] = rng() & 0xFFFFFF;
  }
  // Pixels equal to rgb, as a 0/1 map.
  std::vector<uint8_t> Where(uint32_t rgb) const {
    std::vector<uint8_t> m;
    for (uint32_t p : Pixels()) m.push_back(p == rgb);
    return m;
  }
  int Count(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : Pixels()) n += p == rgb;
    return n;
  }

 private:
  static const char* ClassName() {
    static const char* name = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "gditest canvas";
      RegisterClassA(&wc);
      return "gditest canvas";
    }();
    return name;
  }
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  int w_, h_;
};

// Selects an object for the life of the guard, then puts the old one back
// and deletes the new one.
class Use {
 public:
  Use(HDC dc, HGDIOBJ o) : dc_(dc), o_(o), old_(SelectObject(dc, o)) {}
  ~Use() {
    // The object must leave the DC before it is deleted, because GDI does not delete a selected
    // object.
    SelectObject(dc_, old_);
    DeleteObject(o_);
  }

 private:
  HDC dc_;
  HGDIOBJ o_, old_;
};

inline HGDIOBJ G(HPEN p) {
  return reinterpret_cast<HGDIOBJ>(p);
}
inline HGDIOBJ G(HBRUSH b) {
  return reinterpret_cast<HGDIOBJ>(b);
}
inline HGDIOBJ G(HBITMAP b) {
  return reinterpret_cast<HGDIOBJ>(b);
}
inline HGDIOBJ G(HRGN r) {
  return reinterpret_cast<HGDIOBJ>(r);
}
inline HGDIOBJ G(HPALETTE p) {
  return reinterpret_cast<HGDIOBJ>(p);
}

// Dashes alternate ink and gap, starting with ink: {15, 6} draws 15 pixels, then skips 6.
inline HPEN UserPen(DWORD width, std::vector<DWORD> dashes, COLORREF c,
                    DWORD cap = PS_ENDCAP_FLAT) {
  LOGBRUSH lb{BS_SOLID, c, 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | cap | PS_JOIN_MITER, width, &lb,
                      static_cast<DWORD>(dashes.size()), dashes.data());
}

// A device-independent bitmap: header (with room for a colour table or
// masks) and rows.
struct Dib {
  std::vector<uint8_t> info;  // header and table or masks
  std::vector<uint8_t> bits;
  // Points into info, so resizing that vector invalidates it.
  BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};

inline Dib MakeDib(int w, int h, int bpp, bool top_down, DWORD compression = BI_RGB,
            std::vector<uint32_t> extra = {}) {
  Dib d;
  // 1024 bytes hold 256 four-byte entries, a full 8-bit colour table and the most that extra may
  // supply.
  d.info.resize(sizeof(BITMAPINFOHEADER) + 1024);
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof hdr;
  hdr.biWidth = w;
  // A negative height marks rows stored top first; h itself stays positive for the size below.
  hdr.biHeight = top_down ? -h : h;
  hdr.biPlanes = 1;
  hdr.biBitCount = static_cast<WORD>(bpp);
  hdr.biCompression = compression;
  std::memcpy(d.info.data(), &hdr, sizeof hdr);
  if (!extra.empty()) std::memcpy(d.info.data() + sizeof hdr, extra.data(), extra.size() * 4);
  // Rows are padded to four bytes: 23 pixels at 8 bits take 24 bytes, so 17 rows need 408.
  d.bits.resize(static_cast<size_t>((w * bpp + 31) / 32 * 4) * h);
  return d;
}

}  // namespace gditest
