// Test helpers for the imaging tests: a scratch folder, portable-anymap files
// that the independent command-line tools turn into other formats and back,
// and the pixels of an imaging-layer picture as top-down RGB.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/iml_image.h"

namespace imltest {

// Pixels as top-down rows of red, green, blue.
struct Rgb {
  int w = 0, h = 0;
  // Three bytes a pixel with no padding between rows, w * h * 3 in all; At and the comparisons
  // rely on this.
  std::vector<unsigned char> px;
  // The coordinates are not checked and must lie inside the picture. Widening y first keeps the
  // product out of int range limits.
  const unsigned char* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
};

// A folder in /tmp removed with the object.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pwimgXXXXXX";
    char* d = mkdtemp(tmpl);
    // On failure dir_ stays empty, which the destructor takes as nothing to remove.
    if (d) dir_ = d;
  }
  ~Scratch() {
    // With an error code passed in, a failed removal is reported there and not thrown out of the
    // destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The command goes through the shell, so it may hold redirections of its own. The result is the
// raw status from system(), which callers compare with 0.
inline int Run(const std::string& cmd) {
  return std::system((cmd + " 2>/dev/null").c_str());
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector; ReadPnm then finds no magic and returns
// false.
inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// Writes P4 (kind 1: black where red < 128), P5 (kind 8: grey from red) or
// P6 (kind 24).
inline void WritePnm(const std::string& path, const Rgb& img, int kind) {
  std::string head = (kind == 1   ? "P4\n"
                      : kind == 8 ? "P5\n"
                                  : "P6\n") +
                     std::to_string(img.w) + " " + std::to_string(img.h) + "\n" +
                     (kind == 1 ? "" : "255\n");
  std::vector<unsigned char> out(head.begin(), head.end());
  for (int y = 0; y < img.h; ++y) {
    if (kind == 1) {
      // P4 rows start on a byte boundary: 19 pixels take 3 bytes, with the spare low bits left 0.
      // The leftmost pixel is the high bit, and a set bit means black.
      std::vector<unsigned char> row((img.w + 7) / 8, 0);
      for (int x = 0; x < img.w; ++x)
        if (img.At(x, y)[0] < 128) row[x / 8] |= 0x80 >> (x % 8);
      out.insert(out.end(), row.begin(), row.end());
    } else {
      for (int x = 0; x < img.w; ++x) {
        if (kind == 8)
          out.push_back(img.At(x, y)[0]);
        else
          out.insert(out.end(), img.At(x, y), img.At(x, y) + 3);
      }
    }
  }
  WriteBytes(path, out);
}

// Reads binary P4, P5 or P6 with maxval 255 (or 1 for P4).
inline bool ReadPnm(const std::string& path, Rgb& img) {
  std::vector<unsigned char> b = ReadBytes(path);
  size_t pos = 0;
  // Gives the next header word, skipping blanks and '#' comments before it. It stops on the blank
  // after the word without consuming it, which the step past the header below depends on. At the
  // end of the data the word may be empty.
  auto token = [&]() {
    std::string t;
    while (pos < b.size()) {
      if (b[pos] == '#') {
        while (pos < b.size() && b[pos] != '\n') ++pos;
      } else if (isspace(b[pos])) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += static_cast<char>(b[pos++]);
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P4" && magic != "P5" && magic != "P6") return false;
  // atoi turns a missing or non-numeric word into 0, which the size check below refuses.
  img.w = std::atoi(token().c_str());
  img.h = std::atoi(token().c_str());
  const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
  // Exactly one blank parts the header from the samples. Skipping more would eat pixels whose
  // value happens to be a blank, such as 10 or 32.
  ++pos;
  if (img.w <= 0 || img.h <= 0 || (magic != "P4" && maxval != 255)) return false;
  img.px.assign(static_cast<size_t>(img.w) * img.h * 3, 0);
  // For a width of 19 this is 3 bytes in P4, 19 in P5 and 57 in P6.
  const size_t row_bytes = magic == "P4" ? (img.w + 7) / 8 : magic == "P5" ? img.w : 3 * img.w;
  // Cut-off files are refused before any row is addressed; bytes after the last row are ignored.
  if (b.size() < pos + row_bytes * img.h) return false;
  for (int y = 0; y < img.h; ++y) {
    const unsigned char* r = &b[pos + row_bytes * y];
    for (int x = 0; x < img.w; ++x) {
      unsigned char* o = &img.px[(static_cast<size_t>(y) * img.w + x) * 3];
      if (magic == "P4") {
        std::memset(o, (r[x / 8] & (0x80 >> (x % 8))) ? 0 : 255, 3);
      } else if (magic == "P5") {
        std::memset(o, r[x], 3);
      } else {
        std::memcpy(o, r + 3 * x, 3);
      }
    }
  }
  return true;
}

// The picture behind an imaging-layer handle as top-down RGB.
inline Rgb FromHandle(int handle) {
  Rgb img;
  int bpp = 0;
  IML_BitmapInfoHeader* h = IML_GetHeader(handle, &img.w, &img.h, &bpp);
  // The pixels stay empty here, so MaxDiff against a real picture gives -1.
  if (!h) return img;
  // The palette the picture holds; indices past it are black.
  const int entries = IML_PaletteHeld(h);
  static const unsigned char kBlack[4] = {};
  // The palette follows the 40-byte header at four bytes an entry, and the pixels follow the
  // entries held. Counting the depth's full palette instead would misplace every row of a picture
  // with a shorter one.
  const unsigned char* pal = reinterpret_cast<unsigned char*>(h) + 40;
  const unsigned char* bits = pal + 4 * entries;
  const int64_t stride = IML_RowBytes(img.w, bpp);
  img.px.assign(static_cast<size_t>(img.w) * img.h * 3, 0);
  for (int y = 0; y < img.h; ++y) {
    // Rows are stored bottom-up: in a picture 13 high, y = 0 reads stored row 12.
    const unsigned char* row = bits + (img.h - 1 - y) * stride;
    for (int x = 0; x < img.w; ++x) {
      unsigned char* o = &img.px[(static_cast<size_t>(y) * img.w + x) * 3];
      int v = 0;
      const unsigned char* c = nullptr;
      // The leftmost pixel sits in the highest bit: x = 10 is byte 1 shifted right by 5. At 4 bits
      // the even x takes the high half.
      if (bpp == 1) v = (row[x / 8] >> (7 - x % 8)) & 1;
      if (bpp == 4) v = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
      if (bpp == 8) v = row[x];
      c = bpp > 8 ? row + (bpp / 8) * x : v < entries ? pal + 4 * v : kBlack;
      // Palette entries and direct pixels are both stored blue first, hence the swap.
      o[0] = c[2];
      o[1] = c[1];
      o[2] = c[0];
    }
  }
  return img;
}

// The weights add up to 1000, so the result stays within 0 to 255 and white gives exactly 255. Of
// the colours in ColourFixture, the near-white (250) and the orange (134) reach 128; the others
// turn black.
inline int Luminance(const unsigned char* rgb) {
  return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000;
}

// A packed bottom-up bitmap of `img` at 1 bit (black where the luminance is
// under 128),
// 8 bits (palette of the picture's colours, at most 256) or 24 bits.
inline std::vector<unsigned char> MakeDib(const Rgb& img, int bpp) {
  // At 8 bits all 256 entries are laid out even if few are used, so the pixels start at 40 + 1024
  // = 1064.
  const int entries = bpp == 1 ? 2 : bpp == 8 ? 256 : 0;
  const int64_t stride = IML_RowBytes(img.w, bpp);
  std::vector<unsigned char> dib(40 + 4 * entries + stride * img.h, 0);
  IML_BitmapInfoHeader h{};
  h.Size = 40;
  h.Width = img.w;
  h.Height = img.h;
  h.Planes = 1;
  h.BitCount = static_cast<uint16_t>(bpp);
  h.SizeImage = static_cast<uint32_t>(stride * img.h);
  std::memcpy(dib.data(), &h, 40);
  unsigned char* pal = dib.data() + 40;
  // Entry 0 becomes white while entry 1 keeps the zero fill and is black, so a set bit below means
  // a dark pixel.
  if (bpp == 1) std::memset(pal, 255, 3);
  int used = 0;
  for (int y = 0; y < img.h; ++y) {
    unsigned char* row = pal + 4 * entries + (img.h - 1 - y) * stride;
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* c = img.At(x, y);
      if (bpp == 1) {
        if (Luminance(c) < 128) row[x / 8] |= 0x80 >> (x % 8);
      } else if (bpp == 24) {
        row[3 * x] = c[2];
        row[3 * x + 1] = c[1];
        row[3 * x + 2] = c[0];
      } else {
        // Colours get their index in order of first appearance; i ends equal to used when the
        // colour is new.
        int i = 0;
        while (i < used &&
               !(pal[4 * i] == c[2] && pal[4 * i + 1] == c[1] && pal[4 * i + 2] == c[0]))
          ++i;
        if (i == used && used < 256) {
          pal[4 * i] = c[2];
          pal[4 * i + 1] = c[1];
          pal[4 * i + 2] = c[0];
          ++used;
        }
        row[x] = static_cast<unsigned char>(i);
      }
    }
  }
  return dib;
}

// The handle belongs to the caller, who gives it back with IML_Free.
inline int MakeHandle(const Rgb& img, int bpp) {
  std::vector<unsigned char> dib = MakeDib(img, bpp);
  return IML_CreateFromDIB(dib.data());
}

// Black-and-white version of a picture: black where the luminance is
// under 128.
inline Rgb Thresholded(Rgb img) {
  // The parameter is a copy, so the caller's picture is untouched. The luminance is worked out
  // before memset overwrites the pixel it came from.
  for (size_t i = 0; i < img.px.size(); i += 3)
    std::memset(&img.px[i], Luminance(&img.px[i]) < 128 ? 0 : 255, 3);
  return img;
}

inline double MeanDiff(const Rgb& a, const Rgb& b) {
  // Far above any tolerance, so pictures of different sizes fail the comparison.
  if (a.px.size() != b.px.size()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) sum += std::abs(a.px[i] - b.px[i]);
  return sum / static_cast<double>(a.px.size());
}

// Largest difference of any component; -1 when the sizes differ.
inline int MaxDiff(const Rgb& a, const Rgb& b) {
  if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size()) return -1;
  int m = 0;
  for (size_t i = 0; i < a.px.size(); ++i) m = std::max(m, std::abs(a.px[i] - b.px[i]));
  return m;
}

// Test pictures: a few flat colours in blocks with odd sizes; a grey ramp;
// black-and-white stripes and dots.
inline Rgb ColourFixture(int w = 21, int h = 13, int bw = 4, int bh = 3) {
  static const unsigned char kColours[6][3] = {{255, 0, 0},     {0, 160, 0},  {0, 0, 255},
                                               {250, 250, 250}, {20, 20, 20}, {200, 120, 40}};
  // The colour advances by one with each block across and each block down. At the default size
  // there are six blocks across, so the first row already shows all six colours.
  Rgb img{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memcpy(&img.px[(static_cast<size_t>(y) * w + x) * 3], kColours[(x / bw + y / bh) % 6],
                  3);
  return img;
}

inline Rgb GreyFixture(int w = 19, int h = 11) {
  // The steps of 13 and 7 differ, so swapped axes would show. Values wrap at 256: x = 18, y = 10
  // gives 304, stored as 48.
  Rgb img{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memset(&img.px[(static_cast<size_t>(y) * w + x) * 3], (x * 13 + y * 7) % 256, 3);
  return img;
}

inline Rgb BitonalFixture(int w = 19, int h = 9) {
  // A black left column and bottom row, with dots every fifth pixel shifting from row to row, make
  // a mirrored or flipped result differ from the source.
  Rgb img{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memset(&img.px[(static_cast<size_t>(y) * w + x) * 3],
                  ((x + 2 * y) % 5 == 0 || x == 0 || y == h - 1) ? 0 : 255, 3);
  return img;
}

}  // namespace imltest
