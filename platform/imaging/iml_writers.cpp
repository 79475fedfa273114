// Writers of our own: TIFF in every compression the save commands offer
// (through libtiff) and BMP with RLE8 compression.
#include <tiffio.h>

#include <cstdio>
#include <cstring>

#include "platform/imaging/iml_internal.h"

namespace iml {
namespace {

// libtiff as a table of the functions this unit calls, the library opened
// when a TIFF is first written: a run that writes none neither maps it nor
// the codec libraries it brings.
struct TiffApi {
  // Each pointer takes its type from the declaration in tiffio.h, so the compiler checks a call
  // through the table just as it checks a direct one.
  decltype(&::TIFFClose) Close;
  decltype(&::TIFFDefaultStripSize) DefaultStripSize;
  decltype(&::TIFFOpenExt) OpenExt;
  decltype(&::TIFFOpenOptionsAlloc) OpenOptionsAlloc;
  decltype(&::TIFFOpenOptionsFree) OpenOptionsFree;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) OpenOptionsSetErrorHandlerExtR;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) OpenOptionsSetWarningHandlerExtR;
  decltype(&::TIFFSetField) SetField;
  decltype(&::TIFFWriteScanline) WriteScanline;
};

bool LoadTiff(TiffApi* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_TIFF_LIBRARY, "WriteTiff", "libtiff");
  if (!lib) return false;
  // The chain stops at the first name that does not resolve, so a failed load can leave the table
  // half filled. Tiff() hands the table out only when this function returned true.
  const bool ok =
      Resolve(lib, "TIFFClose", &api->Close) &&
      Resolve(lib, "TIFFDefaultStripSize", &api->DefaultStripSize) &&
      Resolve(lib, "TIFFOpenExt", &api->OpenExt) &&
      Resolve(lib, "TIFFOpenOptionsAlloc", &api->OpenOptionsAlloc) &&
      Resolve(lib, "TIFFOpenOptionsFree", &api->OpenOptionsFree) &&
      Resolve(lib, "TIFFOpenOptionsSetErrorHandlerExtR", &api->OpenOptionsSetErrorHandlerExtR) &&
      Resolve(lib, "TIFFOpenOptionsSetWarningHandlerExtR",
              &api->OpenOptionsSetWarningHandlerExtR) &&
      Resolve(lib, "TIFFSetField", &api->SetField) &&
      Resolve(lib, "TIFFWriteScanline", &api->WriteScanline);
  return pwdl::Filled(ok, "WriteTiff", "libtiff");
}

// The loaded table, or null when libtiff cannot be had.
const TiffApi* Tiff() {
  static TiffApi api{};
  // Both statics are set up once, on the first call, and a failure is remembered too: a later TIFF
  // in the same run gets null without another try.
  static const bool loaded = LoadTiff(&api);
  return loaded ? &api : nullptr;
}

// Errors and warnings of our own TIFF handles stop here: the process-wide
// handlers may belong to the decoder, which only expects its own files.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) {
  // A non-zero result tells libtiff that the message was handled, so it does not go on to the
  // process-wide handler.
  return 1;
}

TIFF* OpenForWriting(const TiffApi& t, const char* path) {
  TIFFOpenOptions* opts = t.OpenOptionsAlloc();
  if (!opts) return nullptr;
  t.OpenOptionsSetErrorHandlerExtR(opts, QuietTiff, nullptr);
  t.OpenOptionsSetWarningHandlerExtR(opts, QuietTiff, nullptr);
  TIFF* tif = t.OpenExt(path, "w", opts);
  // The options are needed only for the open call and are freed whether or not it succeeded; the
  // caller gets null on failure.
  t.OpenOptionsFree(opts);
  return tif;
}

// True only when entry i is exactly (i, i, i), so that a pixel's index is also its grey level. A
// reversed ramp, with 255 at entry 0, fails. The fourth byte of an entry is not looked at.
bool IsGreyRamp(const Pic& p) {
  if (p.Bpp() != 8) return false;
  const uint8_t* pal = p.Palette();
  for (int i = 0; i < 256; ++i)
    if (pal[4 * i] != i || pal[4 * i + 1] != i || pal[4 * i + 2] != i) return false;
  return true;
}

// An 8-bit copy of a 1- or 4-bit picture.
int To8(Pic& p) {
  Pic out;
  int rc = MakePic(p.Width(), p.Height(), 8, out, &p);
  if (rc) return rc;
  // Pixels keep their index values when widened, so the old entries are copied to the same places
  // and still match.
  std::memcpy(out.Palette(), p.Palette(), 4 * static_cast<size_t>(IML_PaletteEntries(p.Bpp())));
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      out.Row(y)[x] = static_cast<uint8_t>(GetValue(p, p.Row(y), x));
  p = std::move(out);
  return 0;
}

// Closes the handle on every way out of WriteTiff, including an exception from one of its vectors.
// Code that closes the handle itself must set `tif` to null, or it would be closed twice.
struct TiffGuard {
  const TiffApi& t;
  TIFF* tif;
  ~TiffGuard() {
    if (tif) t.Close(tif);
  }
};

}  // namespace

int WriteTiff(const Pic& src, const char* path, int file_type) {
  // A file type not named in the switch is written uncompressed.
  uint16_t compression = COMPRESSION_NONE;
  switch (file_type) {
    case IML_TYPE_TIFF_HUFFMAN:
      compression = COMPRESSION_CCITTRLE;
      break;
    case IML_TYPE_TIFF_G4:
      compression = COMPRESSION_CCITTFAX4;
      break;
    case IML_TYPE_TIFF_LZW:
      compression = COMPRESSION_LZW;
      break;
    case IML_TYPE_TIFF_PACKBITS:
      compression = COMPRESSION_PACKBITS;
      break;
    case IML_TYPE_TIFF_JPEG:
      compression = COMPRESSION_JPEG;
      break;
    default:
      break;
  }
  // Bring the picture to a depth the compression can store.
  Pic p;
  try {
    // The conversions below replace the picture in place, so they work on a copy and leave the
    // caller's picture as it was.
    p = src;
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
  int rc = 0;
  const bool bilevel_only =
      compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX4;
  // The two CCITT schemes code only black and white. JPEG is lossy, so it may hold grey levels but
  // not palette indices: a 1-bit black and white picture becomes indices 0 and 1 through To8, its
  // entry 1 is 255 rather than 1, and it goes on to 24 bits. Depths of 16 and 32 have no branch in
  // the tag code below, hence the last case.
  if (bilevel_only && p.Bpp() != 1) {
    rc = ReduceTo1(p, 0);
  } else if (compression == COMPRESSION_JPEG && p.Bpp() <= 8) {
    if (p.Bpp() < 8) rc = To8(p);
    if (!rc && !IsGreyRamp(p)) rc = PromoteTo24(p);
  } else if (p.Bpp() == 16 || p.Bpp() == 32) {
    rc = PromoteTo24(p);
  }
  if (rc) return rc;

  const TiffApi* t = Tiff();
  if (t == nullptr) return IML_ERR_IO;
  // The file is opened only after the conversions have succeeded, so a picture that cannot be
  // converted leaves an existing file at `path` untouched.
  TiffGuard g{*t, OpenForWriting(*t, path)};
  if (!g.tif) return IML_ERR_IO;
  TIFF* tif = g.tif;
  const int w = p.Width(), h = p.Height(), bpp = p.Bpp();
  const uint8_t* pal = p.Palette();
  t->SetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  t->SetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  t->SetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The compression has to be set before TIFFTAG_JPEGQUALITY, a tag that libtiff knows only once
  // the JPEG codec is chosen.
  t->SetField(tif, TIFFTAG_COMPRESSION, compression);
  if (bpp == 1) {
    // A set bit is the darker colour: min-is-white when index 0 is the lighter.
    const bool lighter0 = Luminance(pal) >= Luminance(pal + 4);
    t->SetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    t->SetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    t->SetField(tif, TIFFTAG_PHOTOMETRIC,
                lighter0 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  } else if (bpp == 24) {
    t->SetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    t->SetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    t->SetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  } else if (IsGreyRamp(p)) {
    t->SetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    t->SetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    t->SetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else {
    const int n = IML_PaletteEntries(bpp);
    std::vector<uint16_t> r(n), gr(n), b(n);
    for (int i = 0; i < n; ++i) {
      // Palette entries are stored blue, green, red, while the TIFF colour map takes three
      // separate 16-bit tables. The factor 257 spreads a byte over the full range: 255 becomes
      // 65535 and 128 becomes 32896.
      b[i] = static_cast<uint16_t>(pal[4 * i] * 257);
      gr[i] = static_cast<uint16_t>(pal[4 * i + 1] * 257);
      r[i] = static_cast<uint16_t>(pal[4 * i + 2] * 257);
    }
    t->SetField(tif, TIFFTAG_BITSPERSAMPLE, bpp);
    t->SetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    t->SetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    t->SetField(tif, TIFFTAG_COLORMAP, r.data(), gr.data(), b.data());
  }
  if (compression == COMPRESSION_JPEG) {
    t->SetField(tif, TIFFTAG_JPEGQUALITY, 75);
    // JPEG strips must be a multiple of 8 rows high, except the last; 16 meets that.
    t->SetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  } else {
    // The default strip size is worked out from the bytes in a row, so width, bit depth and
    // samples must be set by now.
    t->SetField(tif, TIFFTAG_ROWSPERSTRIP, t->DefaultStripSize(tif, 0));
  }
  // A zero or negative value in either direction means no known resolution, and all three tags are
  // left out. 2835 pixels per metre is about 72 dots per inch.
  if (p.Header()->XPelsPerMeter > 0 && p.Header()->YPelsPerMeter > 0) {
    t->SetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    t->SetField(tif, TIFFTAG_XRESOLUTION,
                static_cast<float>(DotsPerInch(p.Header()->XPelsPerMeter)));
    t->SetField(tif, TIFFTAG_YRESOLUTION,
                static_cast<float>(DotsPerInch(p.Header()->YPelsPerMeter)));
  }
  // One buffer serves all the rows, so the swap to red, green, blue order never touches the
  // picture itself.
  std::vector<uint8_t> line(static_cast<size_t>(p.Stride()));
  for (int y = 0; y < h; ++y) {
    std::memcpy(line.data(), p.Row(y), line.size());
    if (bpp == 24) IML_SwapRedBlue(line.data(), w);
    if (t->WriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) {
      // The file is closed before it is removed, since Windows refuses to delete an open file;
      // nulling the guard's handle prevents a second close.
      t->Close(tif);
      g.tif = nullptr;
      std::remove(path);
      return IML_ERR_ENCODE;
    }
  }
  g.tif = nullptr;
  t->Close(tif);
  return 0;
}

int EncodeBmpRle8(const Pic& src, std::vector<uint8_t>& out) {
  Pic p;
  try {
    p = src;
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
  // RLE8 codes 8-bit palette indices, so shallower pictures are widened and deeper ones quantized.
  int rc = p.Bpp() < 8 ? To8(p) : p.Bpp() > 8 ? GmQuantize(p, 1) : 0;
  if (rc) return rc;
  const int w = p.Width(), h = p.Height();
  std::vector<uint8_t> data;
  try {
    // Rows bottom-up; a run of equal bytes is coded as (count, value), other
    // bytes as absolute blocks (0, count, bytes, padding to even length).
    for (int y = h - 1; y >= 0; --y) {
      const uint8_t* row = p.Row(y);
      int i = 0;
      while (i < w) {
        // A count is one byte, so a run ends at 255: 300 equal bytes become (255, v) and (45, v).
        int run = 1;
        while (i + run < w && run < 255 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
          data.push_back(static_cast<uint8_t>(run));
          data.push_back(row[i]);
          i += run;
          continue;
        }
        // Literals stop where the next pair of equal bytes begins. For 1 2 3 3 3 the count stops
        // at 2, and the three 3s are then coded as a run.
        int lit = 1;
        while (i + lit < w && lit < 255 && !(i + lit + 1 < w && row[i + lit] == row[i + lit + 1]))
          ++lit;
        // After a zero byte, the values 0, 1 and 2 are escape codes, so an absolute block needs at
        // least three bytes. One or two literals are written as runs of length 1 instead.
        if (lit < 3) {
          for (int k = 0; k < lit; ++k) data.insert(data.end(), {1, row[i + k]});
        } else {
          data.push_back(0);
          data.push_back(static_cast<uint8_t>(lit));
          data.insert(data.end(), row + i, row + i + lit);
          if (lit & 1) data.push_back(0);
        }
        i += lit;
      }
      // Each row ends with (0, 0); row 0, stored last, ends with (0, 1), the end of the bitmap.
      data.push_back(0);
      data.push_back(y == 0 ? 1 : 0);
    }
    // File header, info header and 256 palette entries of 4 bytes: the pixel data starts at 1078.
    const uint32_t offset = 14 + 40 + 1024;
    const uint64_t file_size = uint64_t{offset} + data.size();
    // The size field in the header has 32 bits; the check comes before `out` is changed.
    if (file_size > 0xFFFFFFFFu) return IML_ERR_LIMIT;
    out.assign(offset, 0);
    // Writes the low byte first, as BMP requires: 1078 is stored as 36 04 00 00 in hex.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(file_size));
    put32(10, offset);
    IML_BitmapInfoHeader ih{};
    ih.Size = 40;
    ih.Width = w;
    ih.Height = h;
    ih.Planes = 1;
    ih.BitCount = 8;
    ih.Compression = 1;
    // The compressed length cannot be worked out from width and height, so a reader needs it here.
    ih.SizeImage = static_cast<uint32_t>(data.size());
    ih.XPelsPerMeter = p.Header()->XPelsPerMeter;
    ih.YPelsPerMeter = p.Header()->YPelsPerMeter;
    ih.ClrUsed = 256;
    std::memcpy(out.data() + 14, &ih, sizeof ih);
    std::memcpy(out.data() + 54, p.Palette(), 1024);
    out.insert(out.end(), data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    // `out` may already hold the headers at this point, so callers must go by the return code.
    return IML_ERR_MEMORY;
  }
  return 0;
}

}  // namespace iml
