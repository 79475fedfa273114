// Helpers shared by the codec tests: a scratch folder, running the fixture
// tools, bit strings, and TIFF files read and written through libtiff.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<unsigned char>;

// A fresh folder for one test's fixture files, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pwcodec-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool Run(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// "0011 01" -> bits most significant first, zero-padded to whole bytes.
inline Bytes BitString(const std::string& bits) {
  Bytes out;
  int n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Deterministic pseudo-random numbers for test images.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
};

struct TiffStrip {
  Bytes raw;      // the strip as stored
  Bytes decoded;  // the strip as libtiff decodes it
  uint32_t rows;
};

struct TiffInfo {
  uint32_t width = 0, height = 0;
  uint16_t compression = 0, bits = 0, samples = 0;
  uint32_t g3options = 0;
  std::vector<TiffStrip> strips;
};

inline void QuietTiff() {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

inline bool ReadTiff(const std::string& path, TiffInfo& info) {
  QuietTiff();
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t rowsPerStrip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &info.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (info.compression == COMPRESSION_CCITTFAX3)
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &info.g3options);
  const tstrip_t count = TIFFNumberOfStrips(tif);
  for (tstrip_t s = 0; s < count; ++s) {
    TiffStrip strip;
    uint64_t* sizes = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    strip.raw.resize(size_t(sizes[s]));
    if (TIFFReadRawStrip(tif, s, strip.raw.data(), tmsize_t(strip.raw.size())) < 0) {
      TIFFClose(tif);
      return false;
    }
    strip.rows = std::min<uint32_t>(rowsPerStrip, info.height - s * rowsPerStrip);
    strip.decoded.resize(size_t(TIFFVStripSize(tif, strip.rows)));
    if (TIFFReadEncodedStrip(tif, s, strip.decoded.data(), tmsize_t(strip.decoded.size())) < 0) {
      TIFFClose(tif);
      return false;
    }
    info.strips.push_back(std::move(strip));
  }
  TIFFClose(tif);
  return true;
}

// Writes a one-strip TIFF whose strip is `raw`, as given, in `compression`.
// Bitonal images are min-is-white (a set bit black), others grey.
inline bool WriteTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t bits,
                      uint16_t compression, const Bytes& raw, bool rawStrip) {
  QuietTiff();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  const tmsize_t n =
      rawStrip
          ? TIFFWriteRawStrip(tif, 0, const_cast<unsigned char*>(raw.data()), tmsize_t(raw.size()))
          : TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(raw.data()),
                                  tmsize_t(raw.size()));
  TIFFClose(tif);
  return n >= 0;
}

// Reads the single strip of `path` back through libtiff's decoder.
inline bool DecodeWithLibtiff(const std::string& path, Bytes& out) {
  TiffInfo info;
  if (!ReadTiff(path, info) || info.strips.size() != 1) return false;
  out = info.strips[0].decoded;
  return true;
}

}  // namespace codectest
