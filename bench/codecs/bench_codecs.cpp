// Decoding speed of our CCITT T.6 and LZW decoders against libtiff's on the
// same strips, measured in the same run. Each line prints both times and
// their ratio (ours / libtiff; below 1.0 is faster).

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "raster/img_ccitt.h"
#include "raster/img_lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Pseudo-random numbers from a fixed seed, so each run of the benchmark decodes the same pictures.
// The arithmetic wraps at 32 bits by design. The low bits of such a generator repeat in short
// cycles, which is why the noise below is taken from the top bits.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
};

// An A4 page at 300 dpi in the look of a technical drawing: frames, a grid
// of parts with circles and diagonals, hatched areas and rows of glyph-like
// marks. A set bit is black.
Bytes DrawingPage(int w, int h) {
  // Rows are padded to whole bytes, as TIFF stores them: 2480 pixels take 310 bytes.
  const size_t rowBytes = (size_t(w) + 7) / 8;
  Bytes b(rowBytes * size_t(h), 0);
  // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row. Pixels outside
  // the page are dropped, and the drawing relies on it: the layout is fixed, so on a 2000 by 2000
  // page the right and lower parts run over the edge.
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h)
      b[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  };
  auto hline = [&](int x0, int x1, int y, int t) {
    for (int k = 0; k < t; ++k)
      for (int x = x0; x < x1; ++x) set(x, y + k);
  };
  auto vline = [&](int x, int y0, int y1, int t) {
    for (int k = 0; k < t; ++k)
      for (int y = y0; y < y1; ++y) set(x + k, y);
  };
  hline(40, w - 40, 40, 6), hline(40, w - 40, h - 46, 6), vline(40, 40, h - 40, 6),
      vline(w - 46, 40, h - 40, 6);
  Lcg rng{12345};
  for (int gy = 0; gy < 5; ++gy)
    for (int gx = 0; gx < 3; ++gx) {
      // The last part ends at x = 2320 and y = 3140, which fits the 2480 by 3508 page.
      const int x0 = 120 + gx * 760, y0 = 120 + gy * 620, x1 = x0 + 680, y1 = y0 + 540;
      // The right line runs 3 rows further down to fill the corner, because the horizontal lines
      // stop just before x1.
      hline(x0, x1, y0, 3), hline(x0, x1, y1, 3), vline(x0, y0, y1, 3), vline(x1, y0, y1 + 3, 3);
      const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = 150 + gx * 30;
      // The largest circle has a radius of 212 pixels and a circumference of about 1332, so 4000
      // steps move about a third of a pixel each and leave no gaps.
      for (int t = 0; t < 4000; ++t) {
        const double a = t * 2 * M_PI / 4000;
        for (int k = 0; k < 3; ++k)
          set(int(cx + std::cos(a) * (r + k)), int(cy + std::sin(a) * (r + k)));
      }
      for (int k = 0; k < 500; ++k)
        set(x0 + k, y0 + k * 540 / 500), set(x1 - k, y0 + k * 540 / 500);
      // Slanted strokes, 2 pixels wide in each row and repeating every 12.
      for (int y = y0 + 20; y < y0 + 120; ++y)
        for (int x = x0 + 20; x < x0 + 200; ++x)
          if ((x + y) % 12 < 2) set(x, y);
      for (int line = 0; line < 3; ++line)
        for (int c = 0; c < 40; ++c) {
          // The low 15 bits fill a mark of 3 by 5 cells, each 4 by 4 pixels. Row 9 and column 5 of
          // a mark, for example, lie in cell 2 * 3 + 1 = 7 and show bit 7.
          const uint32_t glyph = rng.Next();
          for (int gyy = 0; gyy < 20; ++gyy)
            for (int gxx = 0; gxx < 12; ++gxx)
              if ((glyph >> ((gyy / 4) * 3 + gxx / 4)) & 1)
                set(x0 + 20 + c * 16 + gxx, y1 - 90 + line * 26 + gyy);
        }
    }
  return b;
}

// A grey page: smooth shading, flat areas and a band of noise.
Bytes GreyPage(int w, int h) {
  Bytes b(size_t(w) * size_t(h));
  Lcg rng{99};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = uint8_t((x / 4 + y / 8) & 0xFF);
      // Squares of 200 pixels whose column and row numbers add up to a multiple of 3 are flat.
      if ((x / 200 + y / 200) % 3 == 0) v = 240;
      // The top two bits add 0 to 3 in the lowest quarter, which breaks up the repeats that LZW
      // lives on.
      if (y > h * 3 / 4) v = uint8_t(v + (rng.Next() >> 30));
      b[size_t(y) * w + x] = v;
    }
  return b;
}

// One picture as both decoders get it: the file for libtiff, the compressed strips in memory for
// ours. stripBytes is the decoded size of a full strip; the last strip may hold fewer rows, as
// rows tells.
struct Strips {
  std::string path;
  std::vector<Bytes> raw;
  std::vector<uint32_t> rows;
  size_t stripBytes = 0;
};

// Writes the picture through libtiff in the given compression and reads back
// each strip as stored.
bool MakeTiff(const std::string& path, const Bytes& pixels, int w, int h, int bits,
              uint16_t compression, int rowsPerStrip, Strips& s) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // DrawingPage sets a bit for black, so 0 is white in one-bit pictures; in the 8-bit ones 0 is
  // black.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
  const size_t rowBytes = (size_t(w) * size_t(bits) + 7) / 8;
  for (int y = 0, strip = 0; y < h; y += rowsPerStrip, ++strip) {
    // The last strip takes what is left: 3508 rows in strips of 256 make 14 strips, the last with
    // 180 rows.
    const int n = std::min(rowsPerStrip, h - y);
    TIFFWriteEncodedStrip(tif, uint32_t(strip),
                          const_cast<unsigned char*>(pixels.data() + size_t(y) * rowBytes),
                          tmsize_t(size_t(n) * rowBytes));
  }
  // Closing writes out the directory; the file is then opened again to read the strips as stored.
  TIFFClose(tif);
  tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  s.path = path;
  // The array belongs to the TIFF handle: it must not be freed and is gone after TIFFClose.
  uint64_t* sizes = nullptr;
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
  for (tstrip_t i = 0; i < TIFFNumberOfStrips(tif); ++i) {
    Bytes raw(size_t(sizes[i]));
    TIFFReadRawStrip(tif, i, raw.data(), tmsize_t(raw.size()));
    s.raw.push_back(std::move(raw));
    s.rows.push_back(uint32_t(std::min(rowsPerStrip, h - int(i) * rowsPerStrip)));
  }
  s.stripBytes = size_t(rowsPerStrip) * rowBytes;
  TIFFClose(tif);
  return true;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `reps` runs of each, taken in turns so that both see the same load
// on the machine.
void Compare(const char* what, const std::function<void()>& ours,
             const std::function<void()>& theirs, int reps) {
  double best[2] = {1e9, 1e9};
  for (int r = 0; r < reps; ++r) {
    best[0] = std::min(best[0], Seconds(ours));
    best[1] = std::min(best[1], Seconds(theirs));
  }
  std::printf("%-38s ours %8.3f ms  libtiff %8.3f ms  ratio %.2f\n", what, best[0] * 1e3,
              best[1] * 1e3, best[0] / best[1]);
}

// libtiff decoding every strip of the file, opened once.
struct LibtiffDecoder {
  // Owns the handle and closes it in the destructor, so a copy would close it twice; pass it by
  // reference. Opening happens in the constructor and stays out of the measured time.
  TIFF* tif;
  size_t strips;
  Bytes out;
  LibtiffDecoder(const Strips& s)
      : tif(TIFFOpen(s.path.c_str(), "r")), strips(s.raw.size()), out(s.stripBytes) {}
  ~LibtiffDecoder() { TIFFClose(tif); }
  void operator()() {
    for (tstrip_t i = 0; i < strips; ++i)
      TIFFReadEncodedStrip(tif, i, out.data(), tmsize_t(out.size()));
  }
};

// Writes the picture as a TIFF file of the given compression, then times
// `decode`(strip data, length, rows, out) on every strip against libtiff.
using StripDecoder = bool (*)(const Bytes& raw, uint32_t rows, int width, Bytes& out);

void Bench(const char* what, const Bytes& page, int w, int h, int bits, uint16_t compression,
           int rowsPerStrip, const std::string& dir, StripDecoder decode) {
  Strips s;
  if (!MakeTiff(dir + "/bench.tif", page, w, h, bits, compression, rowsPerStrip, s)) return;
  // One buffer of a full strip serves all strips and rounds, so allocating it is not timed.
  Bytes out(s.stripBytes);
  bool ok = true;
  auto ours = [&] {
    // With &= decode is still called after a failure, so every round does the work for all strips,
    // and one failed strip is remembered until the report below.
    for (size_t i = 0; i < s.raw.size(); ++i) ok &= decode(s.raw[i], s.rows[i], w, out);
  };
  LibtiffDecoder theirs(s);
  // std::function copies what it is given; std::ref makes it hold a reference, so the one open
  // handle is used.
  Compare(what, ours, std::ref(theirs), 21);
  if (!ok) std::printf("%s: our decoder failed\n", what);
}

bool DecodeT6(const Bytes& raw, uint32_t rows, int width, Bytes& out) {
  // Each strip is coded on its own, starting from a white reference line, so a new slot per strip
  // is right. Opening and closing it is part of the measured time.
  const int slot = CCITT_Open(CCITT_CODING_T6, width);
  const bool ok = CCITT_DecodeRows(slot, int(rows), out.data(), raw.data(), raw.size()) >= 0;
  CCITT_Close(slot);
  return ok;
}

bool DecodeLzw(const Bytes& raw, uint32_t rows, int width, Bytes& out) {
  const int slot = LZW_Open(LZW_WHOLE_STREAM, 8, 12);
  // The expected size is rows times width because these pictures have one byte per pixel; a
  // picture of another depth would need its row bytes here. A result of 0 counts as failure,
  // unlike in DecodeT6.
  const bool ok =
      LZW_Decode(slot, out.data(), raw.data(), size_t(rows) * size_t(width), raw.size()) > 0;
  LZW_Close(slot);
  return ok;
}

}  // namespace

int main() {
  // Keeps libtiff's warnings from mixing with the result lines.
  TIFFSetWarningHandler(nullptr);
  char tmpl[] = "/tmp/pwbench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // 210 by 297 mm at 300 dpi.
  const int w = 2480, h = 3508;
  const Bytes page = DrawingPage(w, h);
  Bench("T.6 decode, A4 drawing, 1 strip", page, w, h, 1, COMPRESSION_CCITTFAX4, h, dir, DecodeT6);
  Bench("T.6 decode, A4 drawing, 256 rows", page, w, h, 1, COMPRESSION_CCITTFAX4, 256, dir,
        DecodeT6);
  // A scanned, dithered picture: short runs everywhere.
  Bytes scan((size_t(w) + 7) / 8 * 1200);
  Lcg rng{5};
  for (size_t i = 0; i < scan.size(); ++i) {
    const int y = int(i / ((size_t(w) + 7) / 8));
    // The masks leave at most 2 or 6 set bits in a byte, on average 1 and 3, and change every 32
    // rows, so runs stay a few pixels long.
    scan[i] = uint8_t(rng.Next() >> 24) & uint8_t(y % 64 < 32 ? 0x11 : 0x77);
  }
  Bench("T.6 decode, dithered scan, 256 rows", scan, w, 1200, 1, COMPRESSION_CCITTFAX4, 256, dir,
        DecodeT6);
  const Bytes grey = GreyPage(2000, 2000);
  Bench("LZW decode, grey page, 1 strip", grey, 2000, 2000, 8, COMPRESSION_LZW, 2000, dir,
        DecodeLzw);
  Bench("LZW decode, grey page, 64 rows", grey, 2000, 2000, 8, COMPRESSION_LZW, 64, dir, DecodeLzw);
  const Bytes fine = DrawingPage(2000, 2000);
  Bytes expanded(size_t(2000) * 2000);
  // Turns each bit into a byte, black to 0 and white to 255. Treating the page as one string of
  // bits works because 2000 is a multiple of 8 and rows have no padding: i = 2003 reads byte 250,
  // bit 4, which is x = 3 in row 1.
  for (size_t i = 0; i < expanded.size(); ++i)
    expanded[i] = (fine[i / 8 % fine.size()] >> (7 - i % 8)) & 1 ? 0 : 255;
  Bench("LZW decode, drawing as grey, 1 strip", expanded, 2000, 2000, 8, COMPRESSION_LZW, 2000, dir,
        DecodeLzw);
  // Each Bench call writes the same file name, so one unlink empties the folder, which rmdir
  // requires.
  unlink((dir + "/bench.tif").c_str());
  rmdir(dir.c_str());
  return 0;
}
