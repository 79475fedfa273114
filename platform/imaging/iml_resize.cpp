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

// The source samples that make destination sample `d` along one axis and
// their normalised weights.
struct Contribution {
  long start = 0;
  std::vector<double> weight;
};

void Contribute(long d, long src_len, double factor, Contribution& c) {
  double scale = std::max(1.0 / factor, 1.0);  // blur 1
  const double support = scale;                // the triangle's support is 1
  scale = 1.0 / scale;
  const double center = (d + 0.5) / factor;
  c.start = static_cast<long>(std::max(center - support + 0.5, 0.0));
  const long stop =
      static_cast<long>(std::min(center + support + 0.5, static_cast<double>(src_len)));
  c.weight.clear();
  double density = 0.0;
  for (long n = 0; n < stop - c.start; ++n) {
    c.weight.push_back(Triangle(scale * (static_cast<double>(c.start) + n - center + 0.5)));
    density += c.weight.back();
  }
  if (density != 0.0 && density != 1.0) {
    density = 1.0 / density;
    for (double& w : c.weight) w *= density;
  }
}

// Top-down samples of blue, green and red.
struct Plane {
  std::vector<Quantum> q;
  long w = 0, h = 0;
  const Quantum* At(long x, long y) const { return &q[3 * (static_cast<size_t>(y) * w + x)]; }
  Quantum* At(long x, long y) { return &q[3 * (static_cast<size_t>(y) * w + x)]; }
};

// One pass to `len` samples along the lines (across) or the columns (down),
// into `dst` (its storage reused from call to call).
void Pass(const Plane& src, long len, bool across, Plane& dst) {
  dst.w = across ? len : src.w;
  dst.h = across ? src.h : len;
  dst.q.resize(3 * static_cast<size_t>(dst.w) * dst.h);
  const long src_len = across ? src.w : src.h;
  const long lines = across ? src.h : src.w;
  const double factor = static_cast<double>(len) / static_cast<double>(src_len);
  thread_local Contribution c;
  for (long d = 0; d < len; ++d) {
    Contribute(d, src_len, factor, c);
    const long n = static_cast<long>(c.weight.size());
    for (long line = 0; line < lines; ++line) {
      double sum[3] = {0.0, 0.0, 0.0};
      for (long i = 0; i < n; ++i) {
        const Quantum* s = across ? src.At(c.start + i, line) : src.At(line, c.start + i);
        const double w = c.weight[i];
        for (int k = 0; k < 3; ++k) sum[k] += w * s[k];
      }
      Quantum* q = across ? dst.At(d, line) : dst.At(line, d);
      for (int k = 0; k < 3; ++k) q[k] = RoundToQuantum(sum[k]);
    }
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
    // Scratch planes kept from call to call: pictures drawn shrunk come one
    // after another by the thousand, most of them a few pixels across.
    thread_local Plane src, between, done;
    // Large planes are not kept past the call that needed them.
    struct Trim {
      ~Trim() {
        for (Plane* plane : {&src, &between, &done})
          if (plane->q.capacity() > kKeptSamples) std::vector<Quantum>().swap(plane->q);
      }
    } trim;
    src.w = p.Width();
    src.h = p.Height();
    src.q.resize(3 * static_cast<size_t>(src.w) * src.h);
    for (long y = 0; y < src.h; ++y) {
      const uint8_t* row = p.Row(static_cast<int>(y));
      Quantum* q = src.At(0, y);
      uint8_t bgr[3];
      for (long x = 0; x < src.w; ++x, q += 3) {
        GetBGR(p, row, static_cast<int>(x), bgr);
        for (int k = 0; k < 3; ++k) q[k] = static_cast<Quantum>(257u * bgr[k]);
      }
    }
    const Plane* result = &src;
    if (width != src.w || height != src.h) {
      const bool across_first = AcrossFirst(src.w, src.h, width, height);
      if (across_first) {
        Pass(src, width, true, between);
        Pass(between, height, false, done);
      } else {
        Pass(src, height, false, between);
        Pass(between, width, true, done);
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
