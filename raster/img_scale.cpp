// Image scaling: the generic nearest-pixel scaler of every format, driven by
// integer error terms (enlarging and shrinking paths, mirroring by negative
// factors, an optional source rectangle), and the bitonal shrink that keeps
// thin lines by testing a small window of source pixels per sample.
#include "raster/img_scale.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "raster/img_copy.h"
#include "raster/img_tile.h"

namespace {

// Largest side of a scaled image.
constexpr long double kMaxSide = 1 << 24;

// |n x f| rounded to the nearest integer, halves up; -1 when out of range.
int64_t ScaledSize(double n, float f) {
  long double v = std::fabs(static_cast<long double>(n) * static_cast<long double>(f));
  if (!(v < kMaxSide)) return -1;
  return static_cast<int64_t>(std::floor(v + 0.5L));
}

// Nearest integer of a / b, an exact half rounding down (a, b > 0).
int64_t RoundHalfDown(long double a, long double b) {
  long double q = a / b;
  long double f = std::floor(q);
  return static_cast<int64_t>(q - f > 0.5L ? f + 1 : f);
}

struct Geometry {
  int W, H;        // source
  int dw, dh;      // destination
  int64_t fw, fh;  // the full scaled size
  int sx, sy;      // first sampled source pixel
  bool rect = false;
  float rx = 0, ry = 0;  // the rectangle's position as given
};

// Sizes of the destination from the factors and the optional rectangle,
// which must lie inside the source.
int ComputeGeometry(const IMG_Image* source, float xf, float yf, const IMG_Options* options,
                    Geometry* g) {
  if (!std::isfinite(xf) || !std::isfinite(yf)) return IMG_ERR_BAD_ARGUMENT;
  g->W = source->Width;
  g->H = source->Height;
  int64_t dw, dh;
  if (options && (options->Flags & IMG_OPT_RECT)) {
    const float* r = options->Rect;
    for (int i = 0; i < 4; ++i)
      if (!std::isfinite(r[i])) return IMG_ERR_BAD_ARGUMENT;
    if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || static_cast<double>(r[0]) + r[2] > g->W ||
        static_cast<double>(r[1]) + r[3] > g->H)
      return IMG_ERR_BAD_ARGUMENT;
    g->rect = true;
    g->rx = r[0];
    g->ry = r[1];
    g->sx = static_cast<int>(r[0]);
    g->sy = static_cast<int>(r[1]);
    if (g->sx >= g->W || g->sy >= g->H) return IMG_ERR_BAD_ARGUMENT;
    dw = ScaledSize(r[2], xf);
    dh = ScaledSize(r[3], yf);
    g->fw = ScaledSize(g->W, xf);
    g->fh = ScaledSize(g->H, yf);
  } else {
    g->sx = g->sy = 0;
    dw = g->fw = ScaledSize(g->W, xf);
    dh = g->fh = ScaledSize(g->H, yf);
  }
  if (dw < 0 || dh < 0 || g->fw < 0 || g->fh < 0) return IMG_ERR_BAD_ARGUMENT;
  g->dw = static_cast<int>(dw < 1 ? 1 : dw);
  g->dh = static_cast<int>(dh < 1 ? 1 : dh);
  if (g->fw < 1) g->fw = 1;
  if (g->fh < 1) g->fh = 1;
  return 0;
}

int CreateDestination(IMG_Image* source, const Geometry& g, bool bitonalOrder, IMG_Image** out) {
  IMG_Attr attrs[3];
  int n = 0;
  attrs[n++] = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  if (source->ColorMap) attrs[n++] = IMG_AttrPtr(IMG_TAG_COLORMAP, source->ColorMap);
  if (bitonalOrder) attrs[n++] = IMG_AttrInt(IMG_TAG_BIT_ORDER, source->BitOrder == IMG_MSB_FIRST);
  return IMG_CreateImage(out, &source->Format, g.dw, g.dh, attrs, n);
}

// A cursor over the source that never steps past the image's last column or
// row, so rounding at the far edge cannot read outside it.
struct SourceCursor {
  IMG_PixelCursor c;
  int x, y, W, H;
  bool Start(IMG_Image* img, int x0, int y0) {
    x = x0, y = y0, W = img->Width, H = img->Height;
    return IMG_CursorStart(&c, img, x0, y0);
  }
  void Right() {
    if (x + 1 < W) ++x, IMG_CursorRight(&c);
  }
  void Down() {
    if (y + 1 < H) ++y, IMG_CursorDown(&c);
  }
};

// The error terms of a shrink: the source and destination spans along each
// axis (at least 1), and the starting terms, moved on to the first pixel of
// the region when only a rectangle of the source is scaled.
struct ShrinkTerms {
  int64_t dxs, dys, dxd, dyd, ex, ey;
};

ShrinkTerms StartShrink(const Geometry& g) {
  ShrinkTerms t;
  t.dxs = g.W - 1 > 1 ? g.W - 1 : 1;
  t.dys = g.H - 1 > 1 ? g.H - 1 : 1;
  t.dxd = g.fw - 1 > 1 ? g.fw - 1 : 1;
  t.dyd = g.fh - 1 > 1 ? g.fh - 1 : 1;
  t.ex = 2 * t.dxs - t.dxd;
  t.ey = 2 * t.dys - t.dyd;
  if (g.rect) {
    int64_t ox =
        RoundHalfDown(static_cast<long double>(t.dxd) * g.rx, static_cast<long double>(t.dxs));
    int64_t oy =
        RoundHalfDown(static_cast<long double>(t.dyd) * g.ry, static_cast<long double>(t.dys));
    t.ex += 2 * (ox * t.dxs - static_cast<int64_t>(g.sx) * t.dxd);
    t.ey += 2 * (oy * t.dys - static_cast<int64_t>(g.sy) * t.dyd);
  }
  return t;
}

// Advances a source cursor along one axis (across a row, or down) for one
// destination pixel of a shrink while the error term is not negative; at the
// last source pixel the term drops below zero at once. Returns the term for
// the next destination pixel.
int64_t ShrinkStep(SourceCursor* s, bool across, int limit, int64_t e, int64_t dd, int64_t ds) {
  while (e >= 0) {
    if ((across ? s->x : s->y) + 1 >= limit) {
      e -= 2 * dd * ((e / (2 * dd)) + 1);
      break;
    }
    if (across)
      s->Right();
    else
      s->Down();
    e -= 2 * dd;
  }
  return e + 2 * ds;
}

void CopyOnePixel(int id, const IMG_PixelCursor& s, const IMG_PixelCursor& d) {
  const uint8_t* sp = IMG_CursorByte(&s);
  uint8_t* dp = IMG_CursorByte(&d);
  switch (id) {
    case IMG_FMT_BITONAL:
      if (*sp & IMG_CursorMask(&s))
        *dp |= IMG_CursorMask(&d);
      else
        *dp &= static_cast<uint8_t>(~IMG_CursorMask(&d));
      break;
    case IMG_FMT_INDEXED8:
    case IMG_FMT_GREY8:
      dp[0] = sp[0];
      break;
    case IMG_FMT_RGB16:
      dp[0] = sp[0];
      dp[1] = sp[1] & 0xFE;
      break;
    case IMG_FMT_RGB24:
      dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2];
      break;
    case IMG_FMT_RGB32:
      std::memcpy(dp, sp, 4);
      break;
    default:
      break;
  }
}

struct DestCursor {
  IMG_PixelCursor c;
  int colDir, rowDir;
  void StepCol() {
    if (colDir > 0)
      IMG_CursorRight(&c);
    else
      IMG_CursorLeft(&c);
  }
  void StepRow() {
    if (rowDir > 0)
      IMG_CursorDown(&c);
    else
      IMG_CursorUp(&c);
  }
};

}  // namespace

int IMG_ScaleGeneric(IMG_Image* source, float xFactor, float yFactor, const IMG_Options* options,
                     IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!source) return IMG_ERR_NULL_IMAGE;
  const int id = source->Format.Id;
  if (id < IMG_FMT_BITONAL || id > IMG_FMT_GREY8) return IMG_ERR_NO_OPERATION;
  const uint32_t flags = options ? options->Flags : 0;
  const int value = (flags & IMG_OPT_SCALE_VALUE) ? options->ScaleValue : 0;
  const int method = (flags & IMG_OPT_SHRINK_METHOD) ? options->ShrinkMethod : 0;
  Geometry g;
  int err = ComputeGeometry(source, xFactor, yFactor, options, &g);
  if (err) return err;
  IMG_Image* dest = nullptr;
  if ((err = CreateDestination(source, g, false, &dest)) != 0) return err;
  *out = dest;
  if (g.W <= 0 || g.H <= 0) return 0;

  DestCursor d;
  d.colDir = xFactor >= 0 ? 1 : -1;
  d.rowDir = yFactor >= 0 ? 1 : -1;
  const int col0 = d.colDir > 0 ? 0 : g.dw - 1, row0 = d.rowDir > 0 ? 0 : g.dh - 1;
  IMG_PixelCursor destRow;
  SourceCursor srcRow;
  if (!IMG_CursorStart(&destRow, dest, col0, row0) || !srcRow.Start(source, g.sx, g.sy))
    return IMG_ERR_NOMEM;

  const bool shrinkX = xFactor > -1 && xFactor<1, shrinkY = yFactor> - 1 && yFactor < 1;
  if (!shrinkX && !shrinkY) {
    if (value != 0) return 0;
    // Enlarge: error terms over the full scaled size.
    const int64_t Ws = g.W, Hs = g.H, Wd = g.fw, Hd = g.fh;
    int64_t ex = -Wd, ey = -Hd;
    if (g.rect) {
      for (int64_t n = 0; n < g.sx;) {
        if (ex >= 0) ++n, ex -= Wd;
        ex += Ws;
      }
      ex += static_cast<int64_t>(
          std::fabs(std::trunc(static_cast<double>(ex + Ws - 1) * (g.rx - g.sx))));
      for (int64_t n = 0; n < g.sy;) {
        if (ey >= 0) ++n, ey -= Hd;
        ey += Hs;
      }
      ey += static_cast<int64_t>(
          std::fabs(std::trunc(static_cast<double>(ey + Hs - 1) * (g.ry - g.sy))));
    }
    const int rowBytes = dest->RowBytes;
    int prevRow = -1;
    for (int j = 0, row = row0; j < g.dh; ++j, row += d.rowDir) {
      bool sample = true;
      if (ey >= 0) {
        srcRow.Down();
        ey -= Hd;
      } else if (j > 0) {
        sample = false;
      }
      if (sample) {
        SourceCursor s = srcRow;
        IMG_CursorRefresh(&s.c);
        d.c = destRow;
        int64_t e = ex;
        for (int i = 0; i < g.dw; ++i) {
          if (e >= 0) s.Right(), e -= Wd;
          e += Ws;
          if (!s.c.Ok) return IMG_ERR_NOMEM;
          CopyOnePixel(id, s.c, d.c);
          d.StepCol();
        }
      } else {
        std::memcpy(dest->Pixels + static_cast<int64_t>(row) * rowBytes,
                    dest->Pixels + static_cast<int64_t>(prevRow) * rowBytes, rowBytes);
      }
      prevRow = row;
      ey += Hs;
      d.c = destRow;
      d.StepRow();
      destRow = d.c;
    }
    return 0;
  }
  // Shrinking samples with method 0, and with the bitonal method that the
  // bitonal shrink hands on for the cases it does not take.
  if (value != 0 || (method != 0 && method != 1)) return 0;
  auto [dxs, dys, dxd, dyd, ex, ey] = StartShrink(g);
  for (int j = 0; j < g.dh; ++j) {
    SourceCursor s = srcRow;
    IMG_CursorRefresh(&s.c);
    d.c = destRow;
    int64_t e = ex;
    for (int i = 0; i < g.dw; ++i) {
      if (!s.c.Ok) return IMG_ERR_NOMEM;
      CopyOnePixel(id, s.c, d.c);
      e = ShrinkStep(&s, true, g.W, e, dxd, dxs);
      d.StepCol();
    }
    ey = ShrinkStep(&srcRow, false, g.H, ey, dyd, dys);
    d.c = destRow;
    d.StepRow();
    destRow = d.c;
  }
  return 0;
}

namespace {

uint8_t Reverse(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct ColumnWindow {
  int64_t Byte;     // index of the byte holding the sampling point, from the row's start byte
  uint8_t Mask[3];  // on the byte before, that byte, and the byte after
};

}  // namespace

int IMG_ScaleBitonal(IMG_Image* source, float xFactor, float yFactor, const IMG_Options* options,
                     IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!source) return IMG_ERR_NULL_IMAGE;
  const uint32_t flags = options ? options->Flags : 0;
  const int method = (flags & IMG_OPT_SHRINK_METHOD) ? options->ShrinkMethod : 1;
  if (!(xFactor < 1 && yFactor < 1 && method == 1) || source->Format.BitsPerPixel != 1)
    return IMG_ScaleGeneric(source, xFactor, yFactor, options, out);
  Geometry g;
  int err = ComputeGeometry(source, xFactor, yFactor, options, &g);
  if (err) return err;

  // The windows read whole bytes of one buffer: a tiled source is read from
  // an untiled copy.
  IMG_Image* plain = source;
  if (source->Flags & IMG_TILED) {
    IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                        IMG_AttrInt(IMG_TAG_BIT_ORDER, source->BitOrder == IMG_MSB_FIRST)};
    if ((err = IMG_CreateImage(&plain, &source->Format, g.W, g.H, attrs, 2)) != 0) return err;
    if (!IMG_CopyPixelBlock(source, 0, 0, plain, 0, 0, g.W, g.H)) {
      IMG_DestroyImage(plain);
      return IMG_ERR_NOMEM;
    }
  }
  struct PlainGuard {
    IMG_Image* p;
    IMG_Image* s;
    ~PlainGuard() {
      if (p != s) IMG_DestroyImage(p);
    }
  } guard{plain, source};

  IMG_Image* dest = nullptr;
  if ((err = CreateDestination(plain, g, true, &dest)) != 0) return err;
  *out = dest;
  if (g.W <= 0 || g.H <= 0 || !plain->Pixels) return 0;

  auto [dxs, dys, dxd, dyd, ex, ey] = StartShrink(g);

  // Column windows, once per call. Pixel p (counted from the first sampled
  // column) lies at bit firstBit + p, most significant first, from the start
  // byte; windows never reach outside the source row.
  std::vector<ColumnWindow> cols;
  try {
    cols.resize(static_cast<size_t>(g.dw));
  } catch (const std::bad_alloc&) {
    return IMG_ERR_NOMEM;
  }
  const int firstBit = IMG_BitOffset(plain, g.sx);
  const int64_t pMin = -static_cast<int64_t>(g.sx), pMax = g.W - 1 - static_cast<int64_t>(g.sx);
  const int64_t firstByte = (firstBit + pMin) >> 3, lastByte = (firstBit + pMax) >> 3;
  int64_t p = 0, prev = 0;
  for (int j = 0; j < g.dw; ++j) {
    int64_t s = j == 0 ? 0 : p - prev;
    int64_t half = (s / 2 < 16 ? s / 2 : 16) / 2;
    int64_t lo = p, hi = p;
    if (half > 1) {
      lo = j == 0 ? p : p - half;
      hi = j == g.dw - 1 ? p : p + half;
    }
    if (lo < pMin) lo = pMin;
    if (hi > pMax) hi = pMax;
    const int64_t at = firstBit + p;
    ColumnWindow& w = cols[static_cast<size_t>(j)];
    w.Byte = at >> 3;
    w.Mask[0] = w.Mask[1] = w.Mask[2] = 0;
    for (int64_t q = lo; q <= hi; ++q) {
      int64_t bit = firstBit + q;
      int64_t k = (bit >> 3) - w.Byte + 1;
      if (k < 0 || k > 2) continue;
      w.Mask[k] |= static_cast<uint8_t>(0x80 >> (bit & 7));
    }
    if (plain->BitOrder != IMG_MSB_FIRST)
      for (uint8_t& m : w.Mask) m = Reverse(m);
    prev = p;
    while (ex >= 0) {
      if (p < pMax) ++p;
      ex -= 2 * dxd;
    }
    ex += 2 * dxs;
  }

  DestCursor d;
  d.colDir = xFactor >= 0 ? 1 : -1;
  d.rowDir = yFactor >= 0 ? 1 : -1;
  IMG_PixelCursor destRow;
  if (!IMG_CursorStart(&destRow, dest, d.colDir > 0 ? 0 : g.dw - 1, d.rowDir > 0 ? 0 : g.dh - 1))
    return IMG_ERR_NOMEM;
  int64_t srcY = g.sy;
  const uint8_t* start = IMG_PixelAddress(plain, g.sx, g.sy, nullptr, nullptr, nullptr);
  for (int j = 0; j < g.dh; ++j) {
    const uint8_t* row = start + (srcY - g.sy) * plain->RowBytes;
    d.c = destRow;
    for (int i = 0; i < g.dw; ++i) {
      const ColumnWindow& w = cols[static_cast<size_t>(i)];
      bool set = false;
      for (int k = 0; k < 3 && !set; ++k) {
        int64_t b = w.Byte + k - 1;
        // Only bytes that hold window pixels are read.
        if (w.Mask[k] && b >= firstByte && b <= lastByte) set = (row[b] & w.Mask[k]) != 0;
      }
      uint8_t* dp = IMG_CursorByte(&d.c);
      if (set)
        *dp |= IMG_CursorMask(&d.c);
      else
        *dp &= static_cast<uint8_t>(~IMG_CursorMask(&d.c));
      d.StepCol();
    }
    while (ey >= 0) {
      if (srcY + 1 < g.H) ++srcY;
      ey -= 2 * dyd;
    }
    ey += 2 * dys;
    d.c = destRow;
    d.StepRow();
    destRow = d.c;
  }
  return 0;
}
