// The GraphicsMagick side of the imaging layer: decoding with an explicit
// format and checked limits, GIF/PNG/JPEG/BMP encoding, resizing, arbitrary
// rotation and colour reduction. Pictures pass between our packed bitmaps and
// GraphicsMagick images here and nowhere else. Files are read and written by
// us and handed over as memory blobs, so that no path is ever interpreted by
// the library (no format prefixes, pipes or frame ranges).
#include <magick/api.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/imaging/iml_internal.h"

namespace iml {
namespace {

// GraphicsMagick as a table of the functions this unit calls, the library
// opened on first use: a drawing without raster pictures never loads it nor
// the many codec libraries it brings.
struct MagickApi {
  decltype(&::AccessImmutableIndexes) AccessImmutableIndexes;
  decltype(&::AccessMutableIndexes) AccessMutableIndexes;
  decltype(&::AcquireImagePixels) AcquireImagePixels;
  decltype(&::AllocateImage) AllocateImage;
  decltype(&::AllocateImageColormap) AllocateImageColormap;
  decltype(&::AutoOrientImage) AutoOrientImage;
  decltype(&::BlobToImage) BlobToImage;
  decltype(&::CloneImageInfo) CloneImageInfo;
  decltype(&::ConstituteImage) ConstituteImage;
  decltype(&::DestroyExceptionInfo) DestroyExceptionInfo;
  decltype(&::DestroyImage) DestroyImage;
  decltype(&::DestroyImageInfo) DestroyImageInfo;
  decltype(&::DestroyImageList) DestroyImageList;
  decltype(&::GetExceptionInfo) GetExceptionInfo;
  decltype(&::GetQuantizeInfo) GetQuantizeInfo;
  decltype(&::ImageToBlob) ImageToBlob;
  decltype(&::InitializeMagick) InitializeMagick;
  decltype(&::IsGrayImage) IsGrayImage;
  decltype(&::IsMonochromeImage) IsMonochromeImage;
  decltype(&::MagickFree) MagickFree;
  decltype(&::MapImage) MapImage;
  decltype(&::PingBlob) PingBlob;
  decltype(&::QuantizeImage) QuantizeImage;
  decltype(&::ResizeImage) ResizeImage;
  decltype(&::RotateImage) RotateImage;
  decltype(&::SampleImage) SampleImage;
  decltype(&::SetErrorHandler) SetErrorHandler;
  decltype(&::SetImagePixels) SetImagePixels;
  decltype(&::SetImageType) SetImageType;
  decltype(&::SetMagickResourceLimit) SetMagickResourceLimit;
  decltype(&::SetWarningHandler) SetWarningHandler;
  decltype(&::SyncImagePixels) SyncImagePixels;
  decltype(&::TransformColorspace) TransformColorspace;
};

bool LoadMagick(MagickApi* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_GRAPHICSMAGICK_LIBRARY, "EnsureMagick", "GraphicsMagick");
  if (!lib) return false;
  const bool ok = Resolve(lib, "AccessImmutableIndexes", &api->AccessImmutableIndexes) &&
                  Resolve(lib, "AccessMutableIndexes", &api->AccessMutableIndexes) &&
                  Resolve(lib, "AcquireImagePixels", &api->AcquireImagePixels) &&
                  Resolve(lib, "AllocateImage", &api->AllocateImage) &&
                  Resolve(lib, "AllocateImageColormap", &api->AllocateImageColormap) &&
                  Resolve(lib, "AutoOrientImage", &api->AutoOrientImage) &&
                  Resolve(lib, "BlobToImage", &api->BlobToImage) &&
                  Resolve(lib, "CloneImageInfo", &api->CloneImageInfo) &&
                  Resolve(lib, "ConstituteImage", &api->ConstituteImage) &&
                  Resolve(lib, "DestroyExceptionInfo", &api->DestroyExceptionInfo) &&
                  Resolve(lib, "DestroyImage", &api->DestroyImage) &&
                  Resolve(lib, "DestroyImageInfo", &api->DestroyImageInfo) &&
                  Resolve(lib, "DestroyImageList", &api->DestroyImageList) &&
                  Resolve(lib, "GetExceptionInfo", &api->GetExceptionInfo) &&
                  Resolve(lib, "GetQuantizeInfo", &api->GetQuantizeInfo) &&
                  Resolve(lib, "ImageToBlob", &api->ImageToBlob) &&
                  Resolve(lib, "InitializeMagick", &api->InitializeMagick) &&
                  Resolve(lib, "IsGrayImage", &api->IsGrayImage) &&
                  Resolve(lib, "IsMonochromeImage", &api->IsMonochromeImage) &&
                  Resolve(lib, "MagickFree", &api->MagickFree) &&
                  Resolve(lib, "MapImage", &api->MapImage) &&
                  Resolve(lib, "PingBlob", &api->PingBlob) &&
                  Resolve(lib, "QuantizeImage", &api->QuantizeImage) &&
                  Resolve(lib, "ResizeImage", &api->ResizeImage) &&
                  Resolve(lib, "RotateImage", &api->RotateImage) &&
                  Resolve(lib, "SampleImage", &api->SampleImage) &&
                  Resolve(lib, "SetErrorHandler", &api->SetErrorHandler) &&
                  Resolve(lib, "SetImagePixels", &api->SetImagePixels) &&
                  Resolve(lib, "SetImageType", &api->SetImageType) &&
                  Resolve(lib, "SetMagickResourceLimit", &api->SetMagickResourceLimit) &&
                  Resolve(lib, "SetWarningHandler", &api->SetWarningHandler) &&
                  Resolve(lib, "SyncImagePixels", &api->SyncImagePixels) &&
                  Resolve(lib, "TransformColorspace", &api->TransformColorspace);
  return pwdl::Filled(ok, "EnsureMagick", "GraphicsMagick");
}

MagickApi gMagick{};

// The loaded table; every entry point has made sure of it through
// EnsureMagick before anything here runs.
const MagickApi& Gm() {
  return gMagick;
}

}  // namespace
}  // namespace iml

namespace iml {
namespace {

void QuietError(const ExceptionType, const char*, const char*) {}

// Sets the library's own size limits: ours, or none while only the header is
// read (so that an oversized picture is reported as such, by our check).
void ApplyLimits(bool header_only) {
  const Limits& lim = CurrentLimits();
  const int64_t none = INT64_MAX / 4;
  Gm().SetMagickResourceLimit(WidthResource, header_only ? none : lim.max_width);
  Gm().SetMagickResourceLimit(HeightResource, header_only ? none : lim.max_height);
  Gm().SetMagickResourceLimit(PixelsResource, header_only ? none : lim.max_pixels);
}

// Loads and starts the library on first use; false when it cannot be
// loaded (every later call answers the same).
bool EnsureMagick() {
  static const bool loaded = LoadMagick(&gMagick);
  if (!loaded) return false;
  static bool ready = false;
  if (!ready) {
    Gm().InitializeMagick(nullptr);
    Gm().SetErrorHandler(QuietError);
    Gm().SetWarningHandler(QuietError);
    Gm().SetMagickResourceLimit(ThreadsResource, 1);
    ready = true;
  }
  ApplyLimits(false);
  return true;
}

// Owners of the library's records, so that every path frees them.
struct ExceptionGuard {
  ExceptionInfo ex;
  ExceptionGuard() { Gm().GetExceptionInfo(&ex); }
  ~ExceptionGuard() { Gm().DestroyExceptionInfo(&ex); }
};
struct InfoGuard {
  ImageInfo* info = Gm().CloneImageInfo(nullptr);
  ~InfoGuard() {
    if (info) Gm().DestroyImageInfo(info);
  }
};
struct ImageGuard {
  Image* img = nullptr;
  explicit ImageGuard(Image* i = nullptr) : img(i) {}
  ~ImageGuard() {
    if (img) Gm().DestroyImageList(img);
  }
  void Reset(Image* i) {
    if (img) Gm().DestroyImageList(img);
    img = i;
  }
};

const char* MagickName(int type) {
  switch (type) {
    case IML_TYPE_TIFF:
    case IML_TYPE_TIFF_HUFFMAN:
    case IML_TYPE_TIFF_LZW:
    case IML_TYPE_TIFF_G4:
    case IML_TYPE_TIFF_PACKBITS:
    case IML_TYPE_TIFF_JPEG:
    case IML_TYPE_TIFF_G3:
      return "TIFF";
    case IML_TYPE_BMP:
    case IML_TYPE_BMP_RLE8:
      return "BMP";
    case IML_TYPE_PCX:
      return "PCX";
    case IML_TYPE_TGA:
      return "TGA";
    case IML_TYPE_GIF:
      return "GIF";
    case IML_TYPE_JPEG:
      return "JPEG";
    case IML_TYPE_PICT:
      return "PICT";
    case IML_TYPE_SUN_RASTER:
      return "SUN";
    case IML_TYPE_PNG:
      return "PNG";
    default:
      return nullptr;
  }
}

void SetMagick(ImageInfo* info, const char* name) {
  std::strncpy(info->magick, name, MaxTextExtent - 1);
  // The file name only names the format; the data come from memory.
  std::snprintf(info->filename, MaxTextExtent, "%s:-", name);
  info->affirm = MagickTrue;
}

enum class Depth { kAuto, k1, k8, k24 };

int32_t ToPelsPerMeter(const Image* img, double res) {
  if (!(res > 0) || res > 1e6) return 0;
  if (img->units == PixelsPerCentimeterResolution)
    return static_cast<int32_t>(std::lround(res * 100));
  return static_cast<int32_t>(std::lround(res * 10000.0 / 254.0));
}

// Copies a library image into a packed bitmap of the chosen depth.
int FromMagick(Image* img, Depth depth, Pic& out) {
  int rc = CheckSize(img->columns, img->rows);
  if (rc) return rc;
  ExceptionGuard eg;
  const int w = static_cast<int>(img->columns), h = static_cast<int>(img->rows);
  // Printing separations (CMYK TIFF and JPEG) hold cyan, magenta, yellow and
  // black in the pixel's colour fields: they are turned into red, green and
  // blue before anything reads them as such.
  if (img->colorspace == CMYKColorspace && !Gm().TransformColorspace(img, RGBColorspace))
    return IML_ERR_DECODE;
  // Pictures with transparency (PNG alpha, a GIF's transparent colour) are
  // laid on white paper: a transparent pixel's own colour is arbitrary, and
  // mostly black. Their palette, which does not carry that, is not taken.
  // A channel that leaves every pixel transparent is no transparency but an
  // unused fourth byte (32-bit BMP files write 0 there).
  bool matte = img->matte != MagickFalse;
  if (matte) {
    bool covered = false;
    for (int y = 0; y < h && !covered; ++y) {
      const PixelPacket* px = Gm().AcquireImagePixels(img, 0, y, w, 1, &eg.ex);
      if (!px) return IML_ERR_DECODE;
      for (int x = 0; x < w && !covered; ++x) covered = px[x].opacity != TransparentOpacity;
    }
    matte = covered;
  }
  const bool palette =
      img->storage_class == PseudoClass && img->colors <= 256 && img->colormap && !matte;
  if (depth == Depth::kAuto) {
    if (Gm().IsMonochromeImage(img, &eg.ex))
      depth = Depth::k1;
    else if (palette || Gm().IsGrayImage(img, &eg.ex))
      depth = Depth::k8;
    else
      depth = Depth::k24;
  }
  if (depth == Depth::k8 &&
      !(img->storage_class == PseudoClass && img->colors <= 256 && img->colormap) &&
      !Gm().IsGrayImage(img, &eg.ex)) {
    QuantizeInfo qi;
    Gm().GetQuantizeInfo(&qi);
    qi.number_colors = 256;
    qi.dither = MagickFalse;
    if (!Gm().QuantizeImage(&qi, img)) return IML_ERR_MEMORY;
  }
  const int bpp = depth == Depth::k1 ? 1 : depth == Depth::k8 ? 8 : 24;
  rc = MakePic(w, h, bpp, out);
  if (rc) return rc;
  // A colour map of more than 256 entries (16-bit grey levels) cannot be a
  // palette: such pictures take the luminance of each pixel instead.
  const bool mapped = bpp == 8 && img->storage_class == PseudoClass && img->colors <= 256 &&
                      img->colormap && !matte;
  uint8_t* pal = out.Palette();
  if (bpp == 1) {
    std::memset(pal, 255, 3);
  } else if (mapped) {
    for (unsigned long i = 0; i < img->colors && i < 256; ++i) {
      pal[4 * i] = ScaleQuantumToChar(img->colormap[i].blue);
      pal[4 * i + 1] = ScaleQuantumToChar(img->colormap[i].green);
      pal[4 * i + 2] = ScaleQuantumToChar(img->colormap[i].red);
    }
  } else if (bpp == 8) {
    for (int i = 0; i < 256; ++i) std::memset(pal + 4 * i, i, 3);
  }
  for (int y = 0; y < h; ++y) {
    const PixelPacket* px = Gm().AcquireImagePixels(img, 0, y, w, 1, &eg.ex);
    if (!px) return IML_ERR_DECODE;
    const IndexPacket* idx = mapped ? Gm().AccessImmutableIndexes(img) : nullptr;
    if (mapped && !idx) return IML_ERR_DECODE;
    uint8_t* row = out.Row(y);
    for (int x = 0; x < w; ++x) {
      uint8_t bgr[3] = {ScaleQuantumToChar(px[x].blue), ScaleQuantumToChar(px[x].green),
                        ScaleQuantumToChar(px[x].red)};
      if (matte) {
        const int cover = 255 - ScaleQuantumToChar(px[x].opacity);
        for (uint8_t& c : bgr)
          c = static_cast<uint8_t>((c * cover + 255 * (255 - cover) + 127) / 255);
      }
      if (bpp == 1) {
        if (Luminance(bgr) < 128) SetValue(out, row, x, 1);
      } else if (mapped) {
        row[x] = static_cast<uint8_t>(idx[x] < 256 ? idx[x] : 0);
      } else if (bpp == 8) {
        row[x] = static_cast<uint8_t>(Luminance(bgr));
      } else {
        std::memcpy(row + 3 * x, bgr, 3);
      }
    }
  }
  out.Header()->XPelsPerMeter = ToPelsPerMeter(img, img->x_resolution);
  out.Header()->YPelsPerMeter = ToPelsPerMeter(img, img->y_resolution);
  return 0;
}

// Makes a library image of a packed bitmap; palette pictures become
// palette images with the same indices.
Image* ToMagick(const Pic& p, ExceptionInfo* ex) {
  const int w = p.Width(), h = p.Height();
  const int entries = IML_PaletteEntries(p.Bpp());
  Image* img = nullptr;
  if (entries == 0 || p.Bpp() == 1) {
    // Two-colour palettes are not always written with their index order
    // kept; bitonal pictures go over as colour and are declared bilevel.
    std::vector<uint8_t> bgr = ToBGR(p);
    img = Gm().ConstituteImage(w, h, "BGR", CharPixel, bgr.data(), ex);
    if (img && p.Bpp() == 1) Gm().SetImageType(img, BilevelType);
  } else {
    InfoGuard ig;
    img = Gm().AllocateImage(ig.info);
    if (!img) return nullptr;
    img->columns = w;
    img->rows = h;
    if (!Gm().AllocateImageColormap(img, entries)) {
      Gm().DestroyImage(img);
      return nullptr;
    }
    const uint8_t* pal = p.Palette();
    for (int i = 0; i < entries; ++i) {
      img->colormap[i].blue = ScaleCharToQuantum(pal[4 * i]);
      img->colormap[i].green = ScaleCharToQuantum(pal[4 * i + 1]);
      img->colormap[i].red = ScaleCharToQuantum(pal[4 * i + 2]);
      img->colormap[i].opacity = OpaqueOpacity;
    }
    for (int y = 0; y < h; ++y) {
      PixelPacket* px = Gm().SetImagePixels(img, 0, y, w, 1);
      IndexPacket* idx = px ? Gm().AccessMutableIndexes(img) : nullptr;
      if (!idx) {
        Gm().DestroyImage(img);
        return nullptr;
      }
      const uint8_t* row = p.Row(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t v = GetValue(p, row, x);
        idx[x] = static_cast<IndexPacket>(v);
        px[x] = img->colormap[v];
      }
      if (!Gm().SyncImagePixels(img)) {
        Gm().DestroyImage(img);
        return nullptr;
      }
    }
  }
  if (img) {
    img->units = PixelsPerInchResolution;
    img->x_resolution = DotsPerInch(p.Header()->XPelsPerMeter);
    img->y_resolution = DotsPerInch(p.Header()->YPelsPerMeter);
  }
  return img;
}

Depth SameDepth(const Pic& p) {
  return p.Bpp() == 1 ? Depth::k1 : p.Bpp() <= 8 ? Depth::k8 : Depth::k24;
}

// Replaces `p` by the library image `img` converted to `depth`, keeping the
// resolution and transparent colour of `p`.
int TakeResult(Pic& p, Image* img, Depth depth) {
  Pic out;
  int rc = FromMagick(img, depth, out);
  if (rc) return rc;
  out.Header()->XPelsPerMeter = p.Header()->XPelsPerMeter;
  out.Header()->YPelsPerMeter = p.Header()->YPelsPerMeter;
  out.transparent = p.transparent;
  p = std::move(out);
  return 0;
}

// A one-row image holding the given colours, as the map of a colour reduction.
Image* PaletteImage(const uint8_t* bgr0, int entries, ExceptionInfo* ex) {
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) std::memcpy(&bgr[3 * i], bgr0 + 4 * i, 3);
  return Gm().ConstituteImage(entries, 1, "BGR", CharPixel, bgr.data(), ex);
}

}  // namespace

int CheckSize(unsigned long w, unsigned long h) {
  const Limits& lim = CurrentLimits();
  if (w == 0 || h == 0) return IML_ERR_DECODE;
  if (w > static_cast<unsigned long>(lim.max_width) ||
      h > static_cast<unsigned long>(lim.max_height) ||
      static_cast<int64_t>(w) * static_cast<int64_t>(h) > lim.max_pixels)
    return IML_ERR_LIMIT;
  return 0;
}

int GmDecode(const uint8_t* data, size_t size, int file_type, Pic& out) {
  const char* name = MagickName(file_type);
  if (!name) return IML_ERR_UNSUPPORTED;
  if (!data || size == 0) return IML_ERR_DECODE;
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  InfoGuard ig;
  if (!ig.info) return IML_ERR_MEMORY;
  SetMagick(ig.info, name);
  ig.info->subimage = 0;
  ig.info->subrange = 1;
  {
    // Look at the size first, so that a lying header costs no pixel memory.
    ApplyLimits(true);
    ImageGuard ping(Gm().PingBlob(ig.info, data, size, &eg.ex));
    ApplyLimits(false);
    if (!ping.img) return eg.ex.severity == ResourceLimitError ? IML_ERR_LIMIT : IML_ERR_DECODE;
    int rc = CheckSize(ping.img->columns, ping.img->rows);
    if (rc) return rc;
  }
  ImageGuard img(Gm().BlobToImage(ig.info, data, size, &eg.ex));
  if (!img.img) return eg.ex.severity == ResourceLimitError ? IML_ERR_LIMIT : IML_ERR_DECODE;
  // A file may store its rows turned or mirrored and say so (the TIFF
  // orientation tag, a photograph's EXIF orientation): the picture is shown
  // the way the file says it stands.
  if (img.img->orientation > TopLeftOrientation && img.img->orientation <= LeftBottomOrientation) {
    Image* upright = Gm().AutoOrientImage(img.img, img.img->orientation, &eg.ex);
    if (!upright) return IML_ERR_MEMORY;
    img.Reset(upright);
  }
  return FromMagick(img.img, Depth::kAuto, out);
}

int GmEncode(const Pic& p, int file_type, std::vector<uint8_t>& out) {
  const char* name = nullptr;
  switch (file_type) {
    case IML_TYPE_GIF:
      name = "GIF";
      break;
    case IML_TYPE_PNG:
      name = "PNG";
      break;
    case IML_TYPE_JPEG:
      name = "JPEG";
      break;
    case IML_TYPE_BMP:
      name = "BMP3";
      break;
    default:
      return IML_ERR_UNSUPPORTED;
  }
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  InfoGuard ig;
  ImageGuard img(ToMagick(p, &eg.ex));
  if (!ig.info || !img.img) return IML_ERR_MEMORY;
  SetMagick(ig.info, name);
  std::strncpy(img.img->magick, name, MaxTextExtent - 1);
  std::snprintf(img.img->filename, MaxTextExtent, "%s:-", name);
  if (file_type == IML_TYPE_JPEG) ig.info->quality = 75;
  // Plain BMP means uncompressed; RLE8 has its own writer. GIF data are
  // always LZW-coded: without coding the library writes a GIF larger than
  // its pixels.
  if (file_type == IML_TYPE_BMP) {
    ig.info->compression = NoCompression;
    img.img->compression = NoCompression;
  }
  size_t length = 0;
  void* blob = Gm().ImageToBlob(ig.info, img.img, &length, &eg.ex);
  if (!blob || length == 0) {
    if (blob) Gm().MagickFree(blob);
    return IML_ERR_ENCODE;
  }
  int rc = 0;
  try {
    out.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + length);
  } catch (const std::bad_alloc&) {
    rc = IML_ERR_MEMORY;
  }
  Gm().MagickFree(blob);
  return rc;
}

int GmResize(Pic& p, int width, int height, bool smooth) {
  if (width <= 0 || height <= 0) return IML_ERR_ARGUMENT;
  int rc = CheckSize(width, height);
  if (rc) return rc;
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  ImageGuard src(ToMagick(p, &eg.ex));
  if (!src.img) return IML_ERR_MEMORY;
  ImageGuard dst(smooth ? Gm().ResizeImage(src.img, width, height, TriangleFilter, 1.0, &eg.ex)
                        : Gm().SampleImage(src.img, width, height, &eg.ex));
  if (!dst.img) return IML_ERR_MEMORY;
  // A smooth bitonal result has grey edges: it becomes an 8-bit picture.
  Depth depth = SameDepth(p);
  if (smooth && p.Bpp() == 1) depth = Depth::k8;
  if (smooth && p.Bpp() > 1 && p.Bpp() <= 8) depth = Depth::k24;
  return TakeResult(p, dst.img, depth);
}

int GmRotate(Pic& p, double degrees) {
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  ImageGuard src(ToMagick(p, &eg.ex));
  if (!src.img) return IML_ERR_MEMORY;
  src.img->background_color.red = src.img->background_color.green = src.img->background_color.blue =
      MaxRGB;
  src.img->background_color.opacity = OpaqueOpacity;
  ImageGuard dst(Gm().RotateImage(src.img, degrees, &eg.ex));
  if (!dst.img) return IML_ERR_MEMORY;
  return TakeResult(p, dst.img, SameDepth(p));
}

int GmQuantize(Pic& p, int method) {
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  ImageGuard img(ToMagick(p, &eg.ex));
  if (!img.img) return IML_ERR_MEMORY;
  if (method == 2) {
    // A fixed 6 x 7 x 6 colour cube, dithered.
    std::vector<uint8_t> cube;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          cube.insert(cube.end(), {static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 255 / 6),
                                   static_cast<uint8_t>(r * 51), 0});
    ImageGuard map(PaletteImage(cube.data(), 252, &eg.ex));
    if (!map.img || !Gm().MapImage(img.img, map.img, MagickTrue)) return IML_ERR_MEMORY;
  } else {
    QuantizeInfo qi;
    Gm().GetQuantizeInfo(&qi);
    qi.number_colors = 256;
    qi.dither = method == -1 ? MagickFalse : MagickTrue;
    if (!Gm().QuantizeImage(&qi, img.img)) return IML_ERR_MEMORY;
  }
  return TakeResult(p, img.img, Depth::k8);
}

int GmMapToPalette(Pic& p, const uint8_t* palette, int entries) {
  if (!EnsureMagick()) return IML_ERR_UNSUPPORTED;
  ExceptionGuard eg;
  ImageGuard img(ToMagick(p, &eg.ex));
  ImageGuard map(PaletteImage(palette, entries, &eg.ex));
  if (!img.img || !map.img) return IML_ERR_MEMORY;
  if (!Gm().MapImage(img.img, map.img, MagickFalse)) return IML_ERR_MEMORY;
  // The library orders its colours its own way: give every pixel the index
  // of its colour in the caller's palette.
  Pic out;
  int rc = MakePic(p.Width(), p.Height(), 8, out, &p);
  if (rc) return rc;
  std::memcpy(out.Palette(), palette, 4 * static_cast<size_t>(entries));
  std::unordered_map<uint32_t, uint8_t> index;
  for (int i = entries - 1; i >= 0; --i)
    index[palette[4 * i] | (palette[4 * i + 1] << 8) | (palette[4 * i + 2] << 16)] =
        static_cast<uint8_t>(i);
  for (int y = 0; y < p.Height(); ++y) {
    const PixelPacket* px = Gm().AcquireImagePixels(img.img, 0, y, p.Width(), 1, &eg.ex);
    if (!px) return IML_ERR_MEMORY;
    uint8_t* row = out.Row(y);
    for (int x = 0; x < p.Width(); ++x) {
      const uint32_t key = ScaleQuantumToChar(px[x].blue) | (ScaleQuantumToChar(px[x].green) << 8) |
                           (ScaleQuantumToChar(px[x].red) << 16);
      auto it = index.find(key);
      if (it != index.end()) {
        row[x] = it->second;
        continue;
      }
      int best = 0;
      long best_d = -1;
      for (int i = 0; i < entries; ++i) {
        const long db = long{palette[4 * i]} - (key & 255);
        const long dg = long{palette[4 * i + 1]} - ((key >> 8) & 255);
        const long dr = long{palette[4 * i + 2]} - ((key >> 16) & 255);
        const long d = db * db + dg * dg + dr * dr;
        if (best_d < 0 || d < best_d) best_d = d, best = i;
      }
      row[x] = static_cast<uint8_t>(best);
      index[key] = static_cast<uint8_t>(best);
    }
  }
  p = std::move(out);
  return 0;
}

}  // namespace iml
