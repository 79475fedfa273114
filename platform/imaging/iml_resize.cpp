// Smooth resizing of colour pictures without a round trip through
// GraphicsMagick. Pictures drawn shrunk on screen are smoothed one by one,
// most of them small cell arrays, and for those the library's per-call work
// (image records, pixel cache, its timers) costs far more than the
// arithmetic. This unit does the same arithmetic in the same order: a
// triangle filter with blur 1 applied as two one-dimensional passes,
// 16-bit quantum samples in between, the pass order the library picks, and
// the library's rounding at each step, so that every result is the same to
// the byte (tests/platform/imaging holds it to the library).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/imaging/iml_internal.h"

namespace iml {
namespace {

using Quantum = uint16_t;
constexpr double kMaxQuantum = 65535.0;
// Lengths up to this many samples have the weights of their passes kept.
constexpr long kKeptLength = 32;
// Samples of a scratch plane kept between calls (64 K samples, 128 KB).
constexpr size_t kKeptSamples = size_t{1} << 16;

Quantum RoundToQuantum(double v) {
  if (v < 0.0) return 0;
  if (v > kMaxQuantum) return 65535;
  return static_cast<Quantum>(v + 0.5);
}

double Triangle(double x) {
  if (x < -1.0) return 0.0;
  if (x < 0.0) return 1.0 + x;
  if (x < 1.0) return 1.0 - x;
  return 0.0;
}

// The source samples that make each destination sample along one axis and
// their normalised weights: sample d takes count[d] weights from
// weight[first[d]] on, applied to the source samples from start[d] on.
struct Contributions {
  long len = 0, src_len = 0;
  std::vector<long> start, count;
  std::vector<size_t> first;
  std::vector<double> weight;
};

void Contribute(long len, long src_len, double factor, Contributions& c) {
  c.len = len;
  c.src_len = src_len;
  c.start.resize(static_cast<size_t>(len));
  c.count.resize(static_cast<size_t>(len));
  c.first.resize(static_cast<size_t>(len));
  c.weight.clear();
  double scale = std::max(1.0 / factor, 1.0);  // blur 1
  const double support = scale;                // the triangle's support is 1
  scale = 1.0 / scale;
  for (long d = 0; d < len; ++d) {
    const double center = (d + 0.5) / factor;
    const long start = static_cast<long>(std::max(center - support + 0.5, 0.0));
    const long stop =
        static_cast<long>(std::min(center + support + 0.5, static_cast<double>(src_len)));
    const size_t first = c.weight.size();
    double density = 0.0;
    for (long n = 0; n < stop - start; ++n) {
      c.weight.push_back(Triangle(scale * (static_cast<double>(start) + n - center + 0.5)));
      density += c.weight.back();
    }
    if (density != 0.0 && density != 1.0) {
      density = 1.0 / density;
      for (size_t i = first; i < c.weight.size(); ++i) c.weight[i] *= density;
    }
    c.start[d] = start;
    c.count[d] = std::max(stop - start, 0L);
    c.first[d] = first;
  }
}

// Top-down samples of blue, green and red.
struct Plane {
  std::vector<Quantum> q;
  long w = 0, h = 0;
  const Quantum* At(long x, long y) const { return &q[3 * (static_cast<size_t>(y) * w + x)]; }
  Quantum* At(long x, long y) { return &q[3 * (static_cast<size_t>(y) * w + x)]; }
};

// Storage reused from call to call: pictures drawn shrunk come one after
// another by the thousand, most of them a few pixels across, so that the
// weights of the few short lengths they go between are kept as well.
struct Scratch {
  Plane src, between, done;
  std::vector<double> wide;  // a small pass's source samples as doubles
  Contributions c;
  // By source length and length, each made when first needed.
  std::vector<Contributions> kept =
      std::vector<Contributions>((kKeptLength + 1) * (kKeptLength + 1));
};

// The weights of a pass from `src_len` to `len` samples.
const Contributions& Weights(long len, long src_len, Scratch& scratch) {
  const double factor = static_cast<double>(len) / static_cast<double>(src_len);
  if (len > kKeptLength || src_len > kKeptLength) {
    Contribute(len, src_len, factor, scratch.c);
    return scratch.c;
  }
  Contributions& k = scratch.kept[static_cast<size_t>(src_len * (kKeptLength + 1) + len)];
  if (k.len != len) Contribute(len, src_len, factor, k);
  return k;
}

// The weighted sums of one pass over source samples of type S (quanta, or
// the same values as doubles, which spares a conversion at every tap).
template <class S>
void PassSums(const S* src_q, const Plane& src, long len, bool across, Plane& dst,
              const Contributions& c) {
  const long lines = across ? src.h : src.w;
  // Steps between neighbouring samples of one line, and between lines.
  const size_t along = across ? 3 : 3 * static_cast<size_t>(src.w);
  const size_t next_src = across ? 3 * static_cast<size_t>(src.w) : 3;
  const size_t next_dst = across ? 3 * static_cast<size_t>(dst.w) : 3;
  Quantum* dst_q = dst.q.data();
  for (long d = 0; d < len; ++d) {
    const long n = c.count[d];
    const double* weight = c.weight.data() + c.first[d];
    const S* s0 = src_q + (across ? 3 * static_cast<size_t>(c.start[d])
                                  : static_cast<size_t>(c.start[d]) * along);
    Quantum* q = dst_q + (across ? 3 * static_cast<size_t>(d) : static_cast<size_t>(d) * 3 * dst.w);
    for (long line = 0; line < lines; ++line, s0 += next_src, q += next_dst) {
      double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0;
      const S* s = s0;
      for (long i = 0; i < n; ++i, s += along) {
        const double w = weight[i];
        sum0 += w * s[0];
        sum1 += w * s[1];
        sum2 += w * s[2];
      }
      q[0] = RoundToQuantum(sum0);
      q[1] = RoundToQuantum(sum1);
      q[2] = RoundToQuantum(sum2);
    }
  }
}

// One pass to `len` samples along the lines (across) or the columns (down),
// into `dst`. A small source (every cell array) is read as doubles once, as
// each of its samples is weighed at several taps.
void Pass(const Plane& src, long len, bool across, Plane& dst, Scratch& scratch) {
  dst.w = across ? len : src.w;
  dst.h = across ? src.h : len;
  dst.q.resize(3 * static_cast<size_t>(dst.w) * dst.h);
  const long src_len = across ? src.w : src.h;
  const Contributions& c = Weights(len, src_len, scratch);
  if (src.q.size() <= kKeptSamples) {
    std::vector<double>& wide = scratch.wide;
    wide.resize(src.q.size());
    std::copy(src.q.begin(), src.q.end(), wide.begin());
    PassSums(wide.data(), src, len, across, dst, c);
  } else {
    PassSums(src.q.data(), src, len, across, dst, c);
  }
}

// The library filters first along the axis that leaves less to do in the
// second pass.
bool AcrossFirst(int64_t w, int64_t h, int64_t width, int64_t height) {
  return static_cast<double>(width) * static_cast<double>(h + height) >
         static_cast<double>(height) * static_cast<double>(w + width);
}

}  // namespace

bool SmoothResizeFits(int64_t w, int64_t h, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // The picture between the passes must stay within the pixel limit, as the
  // library's own would.
  const bool across_first = AcrossFirst(w, h, width, height);
  const int64_t between = across_first ? width * h : w * height;
  return between <= CurrentLimits().max_pixels;
}

bool SmoothResizeIsOurs(const Pic& p, int width, int height) {
  return p.Bpp() != 1 && SmoothResizeFits(p.Width(), p.Height(), width, height);
}

int SmoothResizeInto(const Pic& p, int width, int height, Pic& out) {
  if (!SmoothResizeFits(p.Width(), p.Height(), width, height)) return IML_ERR_ARGUMENT;
  int rc = CheckSize(width, height);
  if (rc) return rc;
  try {
    thread_local Scratch scratch;
    Plane& src = scratch.src;
    Plane& between = scratch.between;
    Plane& done = scratch.done;
    // Large planes are not kept past the call that needed them.
    struct Trim {
      Scratch& scratch;
      ~Trim() {
        for (Plane* plane : {&scratch.src, &scratch.between, &scratch.done})
          if (plane->q.capacity() > kKeptSamples) std::vector<Quantum>().swap(plane->q);
        if (scratch.c.weight.capacity() > kKeptSamples) scratch.c = Contributions();
      }
    } trim{scratch};
    src.w = p.Width();
    src.h = p.Height();
    src.q.resize(3 * static_cast<size_t>(src.w) * src.h);
    const int bpp = p.Bpp();
    const uint32_t held = bpp <= 8 ? static_cast<uint32_t>(p.PaletteHeld()) : 0;
    for (long y = 0; y < src.h; ++y) {
      const uint8_t* row = p.Row(static_cast<int>(y));
      Quantum* q = src.At(0, y);
      if (bpp == 8) {
        // An index past the palette held is black, as GetBGR gives it.
        static const uint8_t black[4] = {0, 0, 0, 0};
        const uint8_t* palette = p.Palette();
        for (long x = 0; x < src.w; ++x, q += 3) {
          const uint8_t* c = row[x] < held ? palette + 4 * row[x] : black;
          q[0] = static_cast<Quantum>(257u * c[0]);
          q[1] = static_cast<Quantum>(257u * c[1]);
          q[2] = static_cast<Quantum>(257u * c[2]);
        }
        continue;
      }
      uint8_t bgr[3];
      for (long x = 0; x < src.w; ++x, q += 3) {
        if (bpp == 24) {
          std::memcpy(bgr, row + 3 * x, 3);
        } else {
          GetBGR(p, row, static_cast<int>(x), bgr);
        }
        for (int k = 0; k < 3; ++k) q[k] = static_cast<Quantum>(257u * bgr[k]);
      }
    }
    const Plane* result = &src;
    if (width != src.w || height != src.h) {
      const bool across_first = AcrossFirst(src.w, src.h, width, height);
      if (across_first) {
        Pass(src, width, true, between, scratch);
        Pass(between, height, false, done, scratch);
      } else {
        Pass(src, height, false, between, scratch);
        Pass(between, width, true, done, scratch);
      }
      result = &done;
    }
    rc = MakePic(width, height, 24, out);
    if (rc) return rc;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = out.Row(y);
      const Quantum* q = result->At(0, y);
      for (int i = 0; i < 3 * width; ++i) row[i] = static_cast<uint8_t>(q[i] / 257u);
    }
    out.Header()->XPelsPerMeter = p.Header()->XPelsPerMeter;
    out.Header()->YPelsPerMeter = p.Header()->YPelsPerMeter;
    out.transparent = p.transparent;
    return 0;
  } catch (const std::bad_alloc&) {
    return IML_ERR_MEMORY;
  }
}

int SmoothResize(Pic& p, int width, int height) {
  if (!SmoothResizeIsOurs(p, width, height)) return IML_ERR_ARGUMENT;
  Pic pic;
  const int rc = SmoothResizeInto(p, width, height, pic);
  if (rc == 0) p = std::move(pic);
  return rc;
}

}  // namespace iml
