// Rasterization of the GDI primitives. Fills come from our own scan
// converter (pixel centres, exact integer arithmetic), which also builds
// polygon regions, so a region holds exactly the pixels its polygon fills.
// Wide pens are stroked by cairo (antialiasing off, gdi_cairo.h) into an A8
// coverage mask, thin pens by our own Bresenham that leaves out the end
// pixel. Every primitive's pixels are combined with the pen or brush by our
// own bitwise mix-mode loop under the DC's clip region.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <type_traits>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/win32/gdi_cairo.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/win_error.h"

namespace gdi {

namespace {

using i128 = __int128;

// Four pixels at once (the compiler's portable vector extension).
using Pixels4 = uint32_t __attribute__((vector_size(16)));

template <int R, class T = uint32_t>
inline T Rop2T(T p, T d) {
  constexpr unsigned t = static_cast<unsigned>(R - 1);
  T r{};
  if constexpr ((t & 1) != 0) r |= ~p & ~d;
  if constexpr ((t & 2) != 0) r |= ~p & d;
  if constexpr ((t & 4) != 0) r |= p & ~d;
  if constexpr ((t & 8) != 0) r |= p & d;
  return r & 0xFFFFFFu;
}

template <class F>
void WithRop(int rop, F&& f) {
  switch (rop) {
#define PW_ROP_CASE(n)                   \
  case n:                                \
    f(std::integral_constant<int, n>{}); \
    break;
    PW_ROP_CASE(1)
    PW_ROP_CASE(2)
    PW_ROP_CASE(3)
    PW_ROP_CASE(4)
    PW_ROP_CASE(5)
    PW_ROP_CASE(6)
    PW_ROP_CASE(7)
    PW_ROP_CASE(8)
    PW_ROP_CASE(9)
    PW_ROP_CASE(10)
    PW_ROP_CASE(11)
    PW_ROP_CASE(12)
    PW_ROP_CASE(13)
    PW_ROP_CASE(14)
    PW_ROP_CASE(15) PW_ROP_CASE(16)
#undef PW_ROP_CASE
        default : break;
  }
}

[[gnu::noinline]] int64_t FloorDiv128(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return static_cast<int64_t>(q);
}

inline int64_t FloorDiv64(int64_t a, int64_t b) {  // b > 0, a > INT64_MIN
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

inline int64_t FloorDiv(i128 a, i128 b) {  // b > 0
  // Most quotients of a drawing's coordinates fit 64 bits, where the
  // division is one instruction instead of a library call.
  if (a >= INT64_MIN + 1 && a <= INT64_MAX && b <= INT64_MAX)
    return FloorDiv64(static_cast<int64_t>(a), static_cast<int64_t>(b));
  return FloorDiv128(a, b);
}

inline int64_t CeilDiv(i128 a, i128 b) {  // b > 0
  return -FloorDiv(-a, b);
}

struct Box {
  int64_t x0, y0, x1, y1;  // exclusive right and bottom
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// ---- Paint sources ----------------------------------------------------------

const uint8_t kHatchRows[6][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                        // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},   // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},   // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // backward diagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},   // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};  // diagonal cross

}  // namespace

Paint BrushPaint(const DC& dc, const Brush* b) {
  Paint p;
  if (b == nullptr || b->style == BS_NULL) return p;
  p.none = false;
  p.ox = dc.brush_origin.x;
  p.oy = dc.brush_origin.y;
  if (b->style == BS_SOLID) {
    p.colour = DevColour(dc, b->colour);
    return p;
  }
  p.solid = false;
  uint32_t bk = dc.bk_mode == OPAQUE ? DevColour(dc, dc.bk_colour) : kLeave;
  if (b->style == BS_HATCHED) {
    p.pw = p.ph = 8;
    uint32_t fg = DevColour(dc, b->colour);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        p.pattern.push_back(((kHatchRows[b->hatch][y] >> (7 - x)) & 1) ? fg : bk);
      }
    }
    return p;
  }
  // Pattern brush: mono patterns paint 0 bits in the text colour and 1 bits
  // in the background colour.
  p.pw = b->pattern_width;
  p.ph = b->pattern_height;
  p.pattern.resize(b->pattern.size());
  uint32_t fg = DevColour(dc, dc.text_colour), bg = DevColour(dc, dc.bk_colour);
  for (size_t i = 0; i < b->pattern.size(); ++i) {
    uint32_t v = b->pattern[i];
    if (b->pattern_mono) v = v ? bg : fg;
    if (dc.surface && dc.surface->mono) v = ToMono(v);
    p.pattern[i] = v;
  }
  return p;
}

namespace {

Paint SolidPaint(uint32_t colour) {
  Paint p;
  p.none = false;
  p.colour = colour;
  return p;
}

// ---- Coverage mask ----------------------------------------------------------

// Mask byte classes: pen pixels, background-coloured gaps of styled pens in
// opaque mode, and fill pixels.
constexpr uint8_t kPen = 255;
constexpr uint8_t kGap = 153;
constexpr uint8_t kFill = 64;
inline int ClassOf(uint8_t v) {
  return v >= 200 ? 2 : v >= 110 ? 1 : v > 0 ? 0 : -1;
}

// One reusable zeroed byte buffer for all masks, wrapped once in an A8 cairo
// surface and context when a wide pen first draws into it (making them per
// primitive costs more than stroking a short polyline). Each job draws at
// the buffer's top left and leaves the buffer zeroed.
struct Scratch {
  StorageVector<uint8_t> bytes;
  std::vector<int64_t> lo, hi;
  int width = 0, height = 0, stride = 0;
  // The library's calls, kept here: the mask is closed when the process
  // ends, after the loader's record of the library may be gone.
  const CairoCalls* calls = nullptr;
  CairoMask* cairo = nullptr;
  ~Scratch() { Drop(); }
  void Drop() {
    if (cairo) calls->close_mask(cairo);
    cairo = nullptr;
  }
  // Makes the buffer hold at least w x h.
  void Fit(int w, int h) {
    if (stride > 0 && w <= width && h <= height) return;
    // Grown in steps of 256 pixels a side, so that it settles after a few
    // primitives. Growing both sides from different DCs must not multiply
    // into more than the largest bitmap; then the buffer is made just for
    // this job.
    auto step = [](int v) { return std::min((v + 255) / 256 * 256, kMaxSide); };
    int nw = step(std::max(w, width)), nh = step(std::max(h, height));
    if (int64_t{nw} * nh > kMaxPixels) nw = w, nh = h;
    // Rows of whole 32-bit words, as cairo's A8 surfaces have them.
    const int st = (nw + 3) / 4 * 4;
    Drop();
    // Fresh storage is zero already: writing the zeros again would touch
    // every page of a buffer whose jobs mark only their own corner of it.
    bytes = StorageVector<uint8_t>(static_cast<size_t>(st) * static_cast<size_t>(nh));
    width = nw;
    height = nh;
    stride = st;
  }
  // The cairo mask over the buffer; false when the library cannot be opened
  // or cairo refuses the buffer.
  bool OpenCairo() {
    if (cairo) return true;
    if (!calls) calls = Cairo();
    if (calls) cairo = calls->open_mask(bytes.data(), width, height, stride);
    return cairo != nullptr;
  }
};

Scratch& TheScratch() {
  static Scratch s;
  return s;
}

// The mask of one primitive over its area, with the columns of each row that
// may hold marks and the rows that may hold any, so that applying and
// clearing skip the empty rest (a stroke crossing a tall strip marks a few
// of its rows).
struct Mask {
  uint8_t* data = nullptr;
  int stride = 0;
  Box area{};
  int64_t* lo = nullptr;   // per row: first column that may be marked
  int64_t* hi = nullptr;   // per row: past the last one
  int64_t r0 = 0, r1 = 0;  // rows [r0, r1) of the area may be marked
  uint8_t* Row(int64_t y) { return data + (y - area.y0) * stride; }
  // Widens the marked rows to hold rows [a, b) of the area.
  void TouchRows(int64_t a, int64_t b) {
    r0 = std::min(r0, a);
    r1 = std::max(r1, b);
  }
  // Widens row y's marked range to [a, b) (clamped to the area).
  void Touch(int64_t y, int64_t a, int64_t b) {
    if (y < area.y0 || y >= area.y1) return;
    size_t r = static_cast<size_t>(y - area.y0);
    lo[r] = std::min(lo[r], std::max(a, area.x0));
    hi[r] = std::max(hi[r], std::min(b, area.x1));
    TouchRows(static_cast<int64_t>(r), static_cast<int64_t>(r) + 1);
  }
};

Box ClipExtents(const DC& dc) {
  const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&dc.effective));
  return {e->x1, e->y1, e->x2, e->y2};
}

// Little-endian mask bytes: the top bit of each of the four bytes of a
// 32-bit load.
constexpr Pixels4 kByteTops = std::endian::native == std::endian::little
                                  ? Pixels4{0x80u, 0x8000u, 0x800000u, 0x80000000u}
                                  : Pixels4{0x80000000u, 0x800000u, 0x8000u, 0x80u};

// Applies a mask under the DC's clip: each class of mask byte takes its
// paint. With solid paints under a single clip box it also clears every mark
// it reads and returns true, which saves the caller a pass over the mask.
bool ApplyMask(DC& dc, Mask& m, const Paint& fill, const Paint& gap, const Paint& pen,
               bool fill_only) {
  Bitmap& s = *dc.surface;
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  // With solid paints every mask byte maps to one colour (or to nothing).
  bool solid = fill.solid && gap.solid && pen.solid;
  // Masks of one paint hold only 0 and kPen bytes: pixels are selected by
  // the top bits of their mask bytes, four at once where they can be.
  bool binary = solid && (fill_only || (fill.none && gap.none));
  const Paint& one = fill_only ? fill : pen;
  if (binary && one.none) return false;
  // The byte tables serve the other masks; building them costs more than
  // applying a narrow strip of a stroke, so binary masks go without.
  uint32_t colour_of[256];
  uint32_t keep[256];  // all ones where a byte value paints nothing
  bool paints[256];
  if (!binary) {
    for (int v = 0; v < 256; ++v) {
      int cls = v == 0 ? -1 : fill_only ? 0 : ClassOf(static_cast<uint8_t>(v));
      const Paint* p = cls == 2 ? &pen : cls == 1 ? &gap : cls == 0 ? &fill : nullptr;
      paints[v] = p != nullptr && !p->none;
      colour_of[v] = paints[v] ? p->colour : 0;
      keep[v] = paints[v] ? 0u : 0xFFFFFFFFu;
    }
  }
  bool clears = solid && n == 1;
  const uint32_t c = binary ? one.colour : 0;
  const Pixels4 c4 = {c, c, c, c};
  WithRop(dc.rop2, [&](auto r) {
    constexpr int R = decltype(r)::value;
    auto mix = [&](uint8_t v, uint32_t& d) {
      if (binary) {
        if (v & 0x80) d = Rop2T<R>(c, d);
        return;
      }
      d = (Rop2T<R>(colour_of[v], d) & ~keep[v]) | (d & keep[v]);
    };
    // Four pixels of a binary mask at once, selected by the top bits of
    // their mask bytes.
    auto four = [&](const uint8_t* mask, uint32_t* d) {
      uint32_t bytes;
      std::memcpy(&bytes, mask, 4);
      if (bytes == 0) return;
      Pixels4 sel =
          reinterpret_cast<Pixels4>((Pixels4{bytes, bytes, bytes, bytes} & kByteTops) != 0);
      Pixels4 old;
      std::memcpy(&old, d, 16);
      Pixels4 out = (Rop2T<R>(c4, old) & sel) | (old & ~sel);
      std::memcpy(d, &out, 16);
    };
    for (int bi = 0; bi < n; ++bi) {
      Box b = Intersect(m.area, {boxes[bi].x1, boxes[bi].y1, boxes[bi].x2, boxes[bi].y2});
      if (b.Empty()) continue;
      const int64_t ylo = std::max(b.y0, m.area.y0 + m.r0), yhi = std::min(b.y1, m.area.y0 + m.r1);
      for (int64_t y = ylo; y < yhi; ++y) {
        size_t row = static_cast<size_t>(y - m.area.y0);
        int64_t x0 = std::max(b.x0, m.lo[row]), x1 = std::min(b.x1, m.hi[row]);
        if (x0 >= x1) continue;
        uint8_t* mr = m.Row(y) + (x0 - m.area.x0);
        uint32_t* d = s.Row(static_cast<int>(y)) + x0;
        int64_t len = x1 - x0;
        if (solid) {
          // Most of a stroke's marked range is empty: words of 8 empty mask
          // bytes are skipped, the rest combined without branches (unmarked
          // pixels keep their value).
          int64_t i = 0;
          for (; i + 8 <= len; i += 8) {
            uint64_t w;
            std::memcpy(&w, mr + i, 8);
            if (w == 0) continue;
            if (binary) {
              four(mr + i, d + i);
              four(mr + i + 4, d + i + 4);
            } else {
              for (int k = 0; k < 8; ++k) mix(mr[i + k], d[i + k]);
            }
            if (clears) std::memset(mr + i, 0, 8);
          }
          // Narrow rows (a vertical strip's) end in a few pixels more.
          if (binary && i + 4 <= len) {
            four(mr + i, d + i);
            if (clears) std::memset(mr + i, 0, 4);
            i += 4;
          }
          for (; i < len; ++i) {
            mix(mr[i], d[i]);
            if (clears) mr[i] = 0;
          }
          continue;
        }
        for (int64_t i = 0; i < len; ++i) {
          uint8_t v = mr[i];
          if (!paints[v]) continue;
          int cls = fill_only ? 0 : ClassOf(v);
          const Paint& p = cls == 2 ? pen : cls == 1 ? gap : fill;
          uint32_t pc = p.At(x0 + i, y);
          if (pc & kLeave) continue;
          d[i] = Rop2T<R>(pc, d[i]);
        }
      }
    }
  });
  return clears;
}

// ---- Scan conversion ----------------------------------------------------------

// Ring vertices in 1/256 pixel.
struct FixedEdge {
  int64_t x0, y0, x1, y1;  // y0 < y1
  int dir;
  bool left;  // every crossing at or left of the columns asked for
};

constexpr double kFix = 256.0;
constexpr int64_t kMaxFixed = int64_t{1} << 50;

[[gnu::always_inline]] inline int64_t ToFixed(double v) {
  double f = v * kFix;
  // Within the fixed range: rounded to the nearest integer, ties to even,
  // as nearbyint does in the default rounding mode, without a library call
  // for every vertex of a drawing (the conversion instruction rounds so;
  // elsewhere adding and taking away 2^52 leaves exactly that).
  if (std::fabs(f) < static_cast<double>(kMaxFixed)) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(f));
#else
    constexpr double kShift = 4503599627370496.0;  // 2^52
    f = f >= 0 ? (f + kShift) - kShift : (f - kShift) + kShift;
    return static_cast<int64_t>(f);
#endif
  }
  f = std::nearbyint(f);
  if (!(f > -static_cast<double>(kMaxFixed))) return -kMaxFixed;
  if (!(f < static_cast<double>(kMaxFixed))) return kMaxFixed;
  return static_cast<int64_t>(f);
}

struct ActiveEdge {
  int64_t q;  // first covered pixel column right of the crossing
  int64_t r;  // remainder: num = q * den - r, 0 <= r < den
  int64_t den, sq, sr;
  int64_t last_row;  // exclusive
  int dir;
};

// Calls span(y, x0, x1) for every covered run of pixels of rows [ylo, yhi),
// in row order, runs left to right. A pixel is covered when its centre lies
// inside the rings under the fill rule; centres on a left edge are inside,
// on a right edge outside.
//
// Only the columns [xlo, xhi) are asked for: runs may reach beyond them and
// are the caller's to cut. Edges whose every crossing lies at or right of
// xhi are left out, and those whose every crossing lies at or left of xlo
// only add their winding to the row, so that edges outside the columns
// cost nothing per row.
// The lists of one scan, kept from call to call: a large drawing fills its
// many small polygons one after another, and allocations each cost more
// than the scan. The scan uses them as arrays of the size it needs, with
// counts of its own (no per-element checks of room). A scan started from
// within another's span callback takes lists of its own.
struct ScanLists {
  std::vector<FixedEdge> edges;
  std::vector<ActiveEdge> active;
  std::vector<std::pair<int64_t, int>> left;
  std::vector<int64_t> xs;     // one row's crossings (Crossing)
  std::vector<int64_t> cells;  // the crossings of a small shape, row by row
  bool busy = false;
};

class ScanListsLease {
 public:
  ScanListsLease() : shared_(Shared()), lists_(shared_.busy ? own_ : shared_) {
    if (&lists_ == &shared_) shared_.busy = true;
    lists_.left.clear();
  }
  ~ScanListsLease() {
    if (&lists_ != &shared_) return;
    // Lists grown by a huge polygon are not kept.
    constexpr size_t kKept = 4096;
    if (shared_.edges.size() > kKept) std::vector<FixedEdge>().swap(shared_.edges);
    if (shared_.active.size() > kKept) std::vector<ActiveEdge>().swap(shared_.active);
    if (shared_.left.capacity() > kKept) std::vector<std::pair<int64_t, int>>().swap(shared_.left);
    if (shared_.xs.size() > kKept) std::vector<int64_t>().swap(shared_.xs);
    shared_.busy = false;
  }
  ScanListsLease(const ScanListsLease&) = delete;
  ScanListsLease& operator=(const ScanListsLease&) = delete;
  ScanLists& operator*() { return lists_; }
  // Room for `edges` edges in every array.
  void Reserve(size_t edges) {
    if (lists_.edges.size() >= edges) return;
    lists_.edges.resize(edges);
    lists_.active.resize(edges);
    lists_.xs.resize(edges);
  }

 private:
  static ScanLists& Shared() {
    static ScanLists lists;  // the GDI runs on one thread
    return lists;
  }
  ScanLists& shared_;
  ScanLists own_;
  ScanLists& lists_;
};

// A crossing of an edge with a row's centre line as one value: 2 q plus 1
// for an edge going down the rows, q the first covered pixel column right
// of the crossing. Crossings so order by column and then direction.
inline int64_t Crossing(int64_t q, int dir) {
  return 2 * q + (dir > 0 ? 1 : 0);
}

void InsertionSort(int64_t* xs, size_t n);

// Sorts the crossings of one row: a row of a small polygon has two or
// four, where an insertion sort beats the library's set-up.
[[gnu::always_inline]] inline void SortCrossings(int64_t* xs, size_t n) {
  if (n == 2) {
    if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
    return;
  }
  if (n > 16) {
    std::sort(xs, xs + n);
    return;
  }
  InsertionSort(xs, n);
}

// Split from SortCrossings so that its common case stays small in line.
[[gnu::noinline]] void InsertionSort(int64_t* xs, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const int64_t v = xs[i];
    size_t j = i;
    for (; j > 0 && v < xs[j - 1]; --j) xs[j] = xs[j - 1];
    xs[j] = v;
  }
}

// Gives the runs of row y between its n crossings xs (put in order here),
// from xlo on with the winding `base` of the edges left of it, and on to
// xhi after the last crossing, where the winding is inside under the fill
// rule.
template <class F>
[[gnu::always_inline]] inline void RowRuns(int64_t y, int64_t* xs, size_t n, int rule, int base,
                                           int64_t xlo, int64_t xhi, F& span) {
  auto inside = [&](int wind) { return rule == WINDING ? wind != 0 : (wind & 1) != 0; };
  SortCrossings(xs, n);
  int wind = base;
  int64_t from = xlo;
  for (size_t k = 0; k < n; ++k) {
    const int64_t q = xs[k] >> 1;
    if (from < q && inside(wind)) span(y, from, q);
    wind += rule == WINDING ? ((xs[k] & 1) != 0 ? 1 : -1) : 1;
    from = std::max(from, q);
  }
  if (from < xhi && inside(wind)) span(y, from, xhi);
}

// Steps an edge's crossing (column q, remainder r of den) on to the next
// row by its step sq, sr.
[[gnu::always_inline]] inline void StepCrossing(int64_t& q, int64_t& r, int64_t sq, int64_t sr,
                                                int64_t den) {
  r -= sr;
  q += sq;
  if (r < 0) {
    r += den;
    q += 1;
  }
}

// Set-up in 64 bits holds for an edge whose every difference of fixed
// values below stays under this, and a rise under it too.
constexpr int64_t kSmallFixed = int64_t{1} << 30;

// An edge's first crossing at or right of the pixel centres of a row (rise:
// the row's centre less the edge's top, in fixed units) and its step to the
// next row, as exact fractions: the column q with remainder r (num = q den
// - r, 0 <= r < den) and the step sq, sr likewise, for an edge and rise
// within kSmallFixed (every product below then stays within 2^62, so
// 64-bit arithmetic gives the same values as 128 bits).
[[gnu::always_inline]] inline void SetUpEdgeIn64(const FixedEdge& e, int64_t rise, int64_t* q,
                                                 int64_t* r, int64_t* den, int64_t* sq,
                                                 int64_t* sr) {
  const int64_t dy = e.y1 - e.y0, dx = e.x1 - e.x0;
  *den = 256 * dy;
  const int64_t num = (e.x0 - 128) * dy + static_cast<int64_t>(rise) * dx;
  *q = -FloorDiv64(-num, *den);
  *r = *q * *den - num;
  const int64_t step = 256 * dx;
  *sq = FloorDiv64(step, *den);
  *sr = step - *sq * *den;
}

// The same for any edge, checked: false, with nothing set, where the
// products could leave 64 bits (the caller takes 128 then).
[[gnu::always_inline]] inline bool SetUpEdge64(const FixedEdge& e, i128 rise, int64_t* q,
                                               int64_t* r, int64_t* den, int64_t* sq, int64_t* sr) {
  if (!(rise > -kSmallFixed && rise < kSmallFixed &&
        std::max({std::abs(e.x0 - 128), e.y1 - e.y0, std::abs(e.x1 - e.x0)}) < kSmallFixed))
    return false;
  SetUpEdgeIn64(e, static_cast<int64_t>(rise), q, r, den, sq, sr);
  return true;
}

// The first row an edge end at fixed y crosses the centre of: the rows
// whose centre (256 y + 128) lies in [y0, y1) of an edge are [FirstRow(y0),
// FirstRow(y1)). (ceil((fy - 128) / 256) as a shift: fixed values lie
// within +-2^50.)
inline int64_t FirstRow(int64_t fy) {
  return -((128 - fy) >> 8);
}

// Most edges and rows of a shape scanned by ScanSmall.
constexpr size_t kSmallEdges = 16;
constexpr int64_t kSmallRows = 64;
constexpr size_t kSmallCells = kSmallEdges * kSmallRows;

// ScanRings for a shape of a few edges over a few rows (the many small
// polygons of a large drawing fitted to the window), with the same runs:
// each edge's crossings are stepped once and dropped into their rows, then
// each row's few crossings are ordered and run through. For such a shape
// this saves ordering the edges, setting each up against the current row
// and keeping the active list, which cost more than its rows. False, with
// no run given, for a shape too tall, of more than kSmallEdges edges or
// with an edge that needs 128-bit set-up. `cell`: room for kSmallCells
// crossings. Out of line: the convex shapes ScanMonotone takes first, most
// of a large drawing's, keep their caller's registers.
template <class F>
[[gnu::noinline]] bool ScanSmall(int64_t* const cell, const FixedEdge* edges, size_t count,
                                 int rule, int64_t ylo, int64_t yhi, F& span, int64_t xlo,
                                 int64_t xhi) {
  if (count > kSmallEdges) return false;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (size_t k = 0; k < count; ++k) {
    top = std::min(top, FirstRow(edges[k].y0));
    bottom = std::max(bottom, FirstRow(edges[k].y1));
  }
  top = std::max(top, ylo);
  bottom = std::min(bottom, yhi);
  if (top >= bottom) return true;
  if (bottom - top > kSmallRows) return false;
  const size_t rows = static_cast<size_t>(bottom - top);
  // Row k's crossings are cell[k * count ...]: no row has more crossings
  // than the shape has edges.
  uint8_t filled[kSmallRows];
  std::memset(filled, 0, rows);
  for (size_t k = 0; k < count; ++k) {
    const FixedEdge& e = edges[k];
    const int64_t from = std::max(FirstRow(e.y0), top), to = std::min(FirstRow(e.y1), bottom);
    if (from >= to) continue;
    // Rows lie within +-2^43 here (those of fixed values): 64 bits hold the
    // rise.
    int64_t q, r, den, sq, sr;
    if (!SetUpEdge64(e, 256 * from + 128 - e.y0, &q, &r, &den, &sq, &sr)) return false;
    for (int64_t y = from; y < to; ++y) {
      const size_t row = static_cast<size_t>(y - top);
      cell[row * count + filled[row]++] = Crossing(q, e.dir);
      StepCrossing(q, r, sq, sr, den);
    }
  }
  for (size_t row = 0; row < rows; ++row) {
    if (filled[row] == 0) continue;
    RowRuns(top + static_cast<int64_t>(row), cell + row * count, filled[row], rule, 0, xlo, xhi,
            span);
  }
  return true;
}

// ScanRings for a shape whose edges make one chain going down the rows and
// one going up, each crossing every row of the shape once (a convex
// polygon, or any polygon monotone in y, once level edges and those that
// change no run asked for are left out): every row then has two crossings
// and one run between them under either fill rule, the runs ScanSmall and
// ScanRings give. The two crossings are stepped down their chains, edge
// after edge, without being dropped into rows and ordered there. False,
// with no run given, for any other shape, or one with an edge too long for
// 64-bit set-up.
template <class F>
bool ScanMonotone(const FixedEdge* edges, size_t count, int64_t ylo, int64_t yhi, F& span,
                  int64_t xlo) {
  if (count > kSmallEdges) return false;
  // The edges that cross a row centre, each chain's by first row.
  struct Piece {
    int64_t from, to;  // rows crossed, [from, to)
    const FixedEdge* edge;
  };
  Piece down[kSmallEdges], up[kSmallEdges];
  size_t downs = 0, ups = 0;
  for (size_t k = 0; k < count; ++k) {
    const FixedEdge& e = edges[k];
    const int64_t from = FirstRow(e.y0), to = FirstRow(e.y1);
    if (from >= to) continue;
    // Every rise from the edge's top to a row it crosses stays below dy +
    // 256: set-up in 64 bits is then sure for each of its rows.
    // (Values at or past the power of two show in their bitwise or.)
    if ((std::abs(e.x0 - 128) | (e.y1 - e.y0 + 256) | std::abs(e.x1 - e.x0)) >= kSmallFixed)
      return false;
    Piece* chain = e.dir > 0 ? down : up;
    size_t& n = e.dir > 0 ? downs : ups;
    size_t j = n++;
    for (; j > 0 && chain[j - 1].from > from; --j) chain[j] = chain[j - 1];
    chain[j] = {from, to, &e};
  }
  if (downs == 0 && ups == 0) return true;
  if (downs == 0 || ups == 0) return false;
  // Each chain's edges follow one another row for row, over the same rows.
  for (size_t k = 1; k < downs; ++k)
    if (down[k].from != down[k - 1].to) return false;
  for (size_t k = 1; k < ups; ++k)
    if (up[k].from != up[k - 1].to) return false;
  if (down[0].from != up[0].from || down[downs - 1].to != up[ups - 1].to) return false;
  const int64_t top = std::max(down[0].from, ylo), bottom = std::min(down[downs - 1].to, yhi);
  if (top >= bottom) return true;
  struct Crossing {
    const Piece* piece;
    int64_t q, r, den, sq, sr;
    // Onto the chain's edge that crosses row y (the current one or a later).
    [[gnu::always_inline]] void Start(const Piece* p, int64_t y) {
      while (p->to <= y) ++p;
      piece = p;
      const FixedEdge& e = *p->edge;
      SetUpEdgeIn64(e, 256 * y + 128 - e.y0, &q, &r, &den, &sq, &sr);
    }
    [[gnu::always_inline]] void Step() { StepCrossing(q, r, sq, sr, den); }
  };
  Crossing a, c;
  a.Start(down, top);
  c.Start(up, top);
  for (int64_t y = top; y < bottom; ++y) {
    if (a.piece->to == y) a.Start(a.piece + 1, y);
    if (c.piece->to == y) c.Start(c.piece + 1, y);
    const int64_t from = std::max(xlo, std::min(a.q, c.q)), to = std::max(a.q, c.q);
    if (from < to) span(y, from, to);
    a.Step();
    c.Step();
  }
  return true;
}

// The bounds an edge is kept by, in fixed units. An edge from fixed y0 to
// y1 crosses the centres of rows [ceil((y0 - 128) / 256), ceil((y1 - 128) /
// 256)), so it crosses one of rows [ylo, yhi) when y1 > 256 ylo + 128 and
// y0 <= 256 yhi - 128. Its crossings' columns (first pixel right of the
// crossing) lie between ceil((x - 128) / 256) of its end points: all at or
// right of xhi when its left end has x > 256 xhi - 128, all at or left of
// xlo when its right end has x <= 256 xlo + 128.
struct EdgeBounds {
  int64_t row_top, row_bottom, right_of, left_of;
  // Bounds of rows and columns within +-2^40, where 64 bits hold them.
  static EdgeBounds Near(int64_t ylo, int64_t yhi, int64_t xlo, int64_t xhi) {
    return {256 * ylo + 128, 256 * yhi - 128, 256 * xhi - 128, 256 * xlo + 128};
  }
  // Bounds of any rows and columns, taken to 64 bits within +-2^62, which
  // orders them against every fixed value (+-2^50) as the exact bounds do,
  // for compares of one instruction.
  static EdgeBounds Of(int64_t ylo, int64_t yhi, int64_t xlo, int64_t xhi) {
    auto bound = [](i128 v) {
      constexpr i128 kLimit = i128{1} << 62;
      return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
    };
    return {bound(i128{256} * ylo + 128), bound(i128{256} * yhi - 128),
            bound(i128{256} * xhi - 128), bound(i128{256} * xlo + 128)};
  }
  // Adds the edge from (x0, y0) to (x1, y1) to edges[count++] unless it is
  // level or changes no run asked for.
  [[gnu::always_inline]] void Add(int64_t x0, int64_t y0, int64_t x1, int64_t y1, FixedEdge* edges,
                                  size_t& count) const {
    if (y0 == y1) return;
    if (std::max(y0, y1) <= row_top || std::min(y0, y1) > row_bottom) return;
    if (std::min(x0, x1) > right_of) return;
    const bool left = std::max(x0, x1) <= left_of;
    if (y0 < y1)
      edges[count++] = {x0, y0, x1, y1, 1, left};
    else
      edges[count++] = {x1, y1, x0, y0, -1, left};
  }
};

template <class F>
void ScanRings(const std::vector<Ring>& rings, int rule, int64_t ylo, int64_t yhi, F&& span,
               int64_t xlo = INT64_MIN, int64_t xhi = INT64_MAX) {
  ScanListsLease lease;
  size_t most = 0;
  for (const Ring& ring : rings) most += ring.size();
  lease.Reserve(most);
  FixedEdge* const edges = (*lease).edges.data();
  size_t count = 0;
  const EdgeBounds bounds = EdgeBounds::Of(ylo, yhi, xlo, xhi);
  for (const Ring& ring : rings) {
    const size_t n = ring.size();
    if (n == 0) continue;
    // Each vertex converted once: it ends one edge and starts the next.
    int64_t ax = ToFixed(ring[0].x), ay = ToFixed(ring[0].y);
    const int64_t first_x = ax, first_y = ay;
    for (size_t i = 0; i < n; ++i) {
      int64_t bx = first_x, by = first_y;
      if (i + 1 < n) bx = ToFixed(ring[i + 1].x), by = ToFixed(ring[i + 1].y);
      bounds.Add(ax, ay, bx, by, edges, count);
      ax = bx, ay = by;
    }
  }
  if (count == 0) return;
  if (count <= kSmallEdges) {
    if (ScanMonotone(edges, count, ylo, yhi, span, xlo)) return;
    std::vector<int64_t>& cells = (*lease).cells;
    if (cells.size() < kSmallCells) cells.resize(kSmallCells);
    if (ScanSmall(cells.data(), edges, count, rule, ylo, yhi, span, xlo, xhi)) return;
  }
  std::sort(edges, edges + count,
            [](const FixedEdge& a, const FixedEdge& b) { return a.y0 < b.y0; });
  ActiveEdge* const active = (*lease).active.data();
  size_t live = 0;
  int64_t first_end = INT64_MAX;  // the least last row of the active edges
  // Edges left of the columns: (last row, winding) by last row, and the
  // winding they add together.
  std::vector<std::pair<int64_t, int>>& left = (*lease).left;
  int base = 0;
  int64_t* const xs = (*lease).xs.data();
  size_t next = 0;
  int64_t y = std::max(ylo, FirstRow(edges[0].y0));
  while (y < yhi) {
    while (next < count && FirstRow(edges[next].y0) <= y) {
      const FixedEdge& e = edges[next++];
      int64_t end = FirstRow(e.y1);
      if (end <= y) continue;
      if (e.left) {
        int w = rule == WINDING ? e.dir : 1;
        left.emplace_back(end, w);
        std::push_heap(left.begin(), left.end(), std::greater<>());
        base += w;
        continue;
      }
      int64_t dy = e.y1 - e.y0, dx = e.x1 - e.x0;
      ActiveEdge& a = active[live++];
      a.den = 256 * dy;
      a.dir = e.dir;
      a.last_row = end;
      first_end = std::min(first_end, end);
      const i128 rise = i128{256} * y + 128 - e.y0;
      if (!SetUpEdge64(e, rise, &a.q, &a.r, &a.den, &a.sq, &a.sr)) {
        i128 num = i128{e.x0 - 128} * dy + rise * dx;
        a.q = CeilDiv(num, a.den);
        a.r = static_cast<int64_t>(i128{a.q} * a.den - num);
        i128 step = i128{256} * dx;
        a.sq = FloorDiv(step, a.den);
        a.sr = static_cast<int64_t>(step - i128{a.sq} * a.den);
      }
    }
    // Edges that end above this row leave (none before the first end).
    if (first_end <= y) {
      size_t kept = 0;
      first_end = INT64_MAX;
      for (size_t k = 0; k < live; ++k) {
        if (active[k].last_row <= y) continue;
        first_end = std::min(first_end, active[k].last_row);
        active[kept++] = active[k];
      }
      live = kept;
    }
    while (!left.empty() && left.front().first <= y) {
      base -= left.front().second;
      std::pop_heap(left.begin(), left.end(), std::greater<>());
      left.pop_back();
    }
    if (live == 0 && left.empty()) {
      if (next >= count) break;
      y = std::max(y + 1, FirstRow(edges[next].y0));
      continue;
    }
    for (size_t k = 0; k < live; ++k) xs[k] = Crossing(active[k].q, active[k].dir);
    RowRuns(y, xs, live, rule, base, xlo, xhi, span);
    for (size_t k = 0; k < live; ++k) {
      ActiveEdge& a = active[k];
      StepCrossing(a.q, a.r, a.sq, a.sr, a.den);
    }
    ++y;
  }
}

void RingsBounds(const std::vector<Ring>& rings, double& x0, double& y0, double& x1, double& y1) {
  x0 = y0 = INFINITY;
  x1 = y1 = -INFINITY;
  for (const Ring& r : rings) {
    for (const PointD& p : r) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  }
}

// ---- Thin pens ----------------------------------------------------------------

// The pixels [*lo, *hi) of [x0, x1) that a segment along a row from x = a
// to x = b visits, b left out, as Bresenham visits them (the same along a
// column, with y for x).
inline void RowPixels(int64_t a, int64_t b, int64_t x0, int64_t x1, int64_t* lo, int64_t* hi) {
  *lo = std::max(a < b ? a : b + 1, x0);
  *hi = std::min(a < b ? b : a + 1, x1);
}

// Visits the pixels of the segment (x0, y0)-(x1, y1) without its end pixel
// that lie inside box, as f(x, y, step).
template <class F>
void Bresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Box& box, F&& f) {
  // The pixels lie within the end points' box: a segment beside the box
  // costs no division.
  if (std::max(x0, x1) < box.x0 || std::min(x0, x1) >= box.x1 || std::max(y0, y1) < box.y0 ||
      std::min(y0, y1) >= box.y1)
    return;
  int64_t dx = x1 - x0, dy = y1 - y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool xmajor = adx >= ady;
  int64_t dmaj = xmajor ? adx : ady, dmin = xmajor ? ady : adx;
  if (dmaj == 0) return;
  int64_t m0 = xmajor ? x0 : y0, n0 = xmajor ? y0 : x0;
  int sm = (xmajor ? dx : dy) < 0 ? -1 : 1, sn = (xmajor ? dy : dx) < 0 ? -1 : 1;
  int64_t a0 = xmajor ? box.x0 : box.y0, a1 = xmajor ? box.x1 : box.y1;
  int64_t b0 = xmajor ? box.y0 : box.x0, b1 = xmajor ? box.y1 : box.x1;
  // Steps whose major coordinate is inside the box.
  int64_t ilo = 0, ihi = dmaj;
  if (sm > 0) {
    ilo = std::max(ilo, a0 - m0);
    ihi = std::min(ihi, a1 - m0);
  } else {
    ilo = std::max(ilo, m0 - a1 + 1);
    ihi = std::min(ihi, m0 - a0 + 1);
  }
  // Minor offset q(i) = floor((2 i dmin + dmaj) / (2 dmaj)) must lie in
  // [qlo, qhi).
  int64_t qlo = sn > 0 ? b0 - n0 : n0 - b1 + 1;
  int64_t qhi = sn > 0 ? b1 - n0 : n0 - b0 + 1;
  auto first_step_with_q_at_least = [&](int64_t q) -> int64_t {
    if (dmin == 0) return q <= 0 ? 0 : dmaj;
    return std::max<int64_t>(0, CeilDiv(i128{2} * dmaj * q - dmaj, i128{2} * dmin));
  };
  ilo = std::max(ilo, first_step_with_q_at_least(qlo));
  ihi = std::min(ihi, first_step_with_q_at_least(qhi));
  if (ilo >= ihi) return;
  i128 num = i128{2} * ilo * dmin + dmaj;
  int64_t den = 2 * dmaj;
  int64_t q = FloorDiv(num, den);
  int64_t r = static_cast<int64_t>(num - i128{q} * den);
  for (int64_t i = ilo; i < ihi; ++i) {
    int64_t m = m0 + sm * i, n = n0 + sn * q;
    if (xmajor)
      f(m, n, i);
    else
      f(n, m, i);
    r += 2 * dmin;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

// Dash state of a styled thin pen: which pixels along the line are "on".
struct DashWalker {
  const std::vector<DWORD>* dashes = nullptr;
  uint64_t total = 0;
  int64_t phase = 0;
  explicit DashWalker(const Pen& pen) {
    if (!pen.dashes.empty()) {
      dashes = &pen.dashes;
      for (DWORD d : pen.dashes) total += d;
      if (total == 0) dashes = nullptr;
    }
  }
  // True for "on" (pen) pixels at step i of the current segment.
  bool On(int64_t i) const {
    if (dashes == nullptr) return true;
    uint64_t pos = static_cast<uint64_t>(phase + i) % total;
    for (size_t k = 0; k < dashes->size(); ++k) {
      if (pos < (*dashes)[k]) return (k % 2) == 0;
      pos -= (*dashes)[k];
    }
    return false;
  }
};

template <class Put>
void PolylineSegments(std::span<const POINT> pts, bool closed, int64_t ox, int64_t oy,
                      const Pen& pen, const Box& box, Put&& put) {
  DashWalker dash(pen);
  size_t n = pts.size();
  size_t segs = closed ? n : (n > 0 ? n - 1 : 0);
  for (size_t k = 0; k < segs; ++k) {
    const POINT& a = pts[k];
    const POINT& b = pts[(k + 1) % n];
    int64_t ax = int64_t{a.x} + ox, ay = int64_t{a.y} + oy, bx = int64_t{b.x} + ox,
            by = int64_t{b.y} + oy;
    if (ay == by) {
      // A row (glyph spans are made of them): the pixels Bresenham visits,
      // from a up to b leaving b out, without its set-up.
      if (ay >= box.y0 && ay < box.y1) {
        int64_t lo, hi;
        RowPixels(ax, bx, box.x0, box.x1, &lo, &hi);
        for (int64_t x = lo; x < hi; ++x) put(x, ay, dash.On(ax < bx ? x - ax : ax - x));
      }
    } else {
      Bresenham(ax, ay, bx, by, box,
                [&](int64_t x, int64_t y, int64_t i) { put(x, y, dash.On(i)); });
    }
    dash.phase += std::max(std::abs(bx - ax), std::abs(by - ay));
  }
}

// ---- Wide pens ---------------------------------------------------------------

// Whether every point of the path lies within the guard band.
bool InGuard(const std::vector<PointD>& path) {
  bool inside = true;
  for (const PointD& p : path)
    inside = inside && std::fabs(p.x) < kGuard && std::fabs(p.y) < kGuard;
  return inside;
}

// The wide pens of one mask job: cairo is set up over the job's area when
// the first of them is drawn, so a job of fills and thin pens never needs it.
struct JobStrokes {
  Scratch& s;
  int w, h;
  bool clip;
  int64_t x0, y0;
  bool begun = false, failed = false;
  void Stroke(const WideStroke& stroke) {
    if (!begun) {
      begun = true;
      failed = !s.OpenCairo();
      if (failed) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return;
      }
      s.calls->begin_job(s.cairo, w, h, clip, x0, y0);
    }
    if (!failed) s.calls->stroke(s.cairo, stroke);
  }
  // Ends the job's strokes; false when the mask must be made anew.
  bool End() { return !begun || failed || s.calls->end_job(s.cairo); }
};

// Runs a mask job over area: draw(mask, strokes) fills the mask, then the
// mask is applied and cleared.
//
// Where the clip cuts the primitive, cairo must not mark the buffer beyond
// the part drawn, so it gets a clip too. cairo's clipping can add pixels
// along the edges of its clip that the uncut stroke does not have; so its
// clip lies a pixel outside the part applied (within the primitive's area),
// and a part of a stroke shows exactly what the whole stroke shows there.
template <class F>
void MaskJob(DC& dc, Box area, F&& draw, const Paint& fill, const Paint& gap, const Paint& pen,
             bool fill_only) {
  Box whole = area;
  Box apply = Intersect(area, ClipExtents(dc));
  if (apply.Empty()) return;
  area = Intersect(whole, {apply.x0 - 1, apply.y0 - 1, apply.x1 + 1, apply.y1 + 1});
  Scratch& s = TheScratch();
  int w = static_cast<int>(area.x1 - area.x0), h = static_cast<int>(area.y1 - area.y0);
  s.Fit(w, h);
  Mask m;
  m.data = s.bytes.data();
  m.stride = s.stride;
  m.area = area;
  // Rows' marked ranges are kept empty between jobs; a job resets those of
  // the rows it marked.
  if (s.lo.size() < static_cast<size_t>(h)) {
    s.lo.resize(static_cast<size_t>(h), INT64_MAX);
    s.hi.resize(static_cast<size_t>(h), INT64_MIN);
  }
  m.lo = s.lo.data();
  m.hi = s.hi.data();
  m.r0 = h;
  m.r1 = 0;
  const bool clip =
      area.x0 != whole.x0 || area.y0 != whole.y0 || area.x1 != whole.x1 || area.y1 != whole.y1;
  JobStrokes strokes{s, w, h, clip, area.x0, area.y0};
  draw(m, strokes);
  const bool cairo_ok = strokes.End();
  // Applying reads only the clip's boxes, all within apply; when it clears
  // what it reads, the rest of the marked ranges is cleared here.
  bool cleared = ApplyMask(dc, m, fill, gap, pen, fill_only);
  for (int64_t y = m.r0; y < m.r1; ++y) {
    int64_t lo = s.lo[y], hi = s.hi[y], row = area.y0 + y;
    s.lo[y] = INT64_MAX;
    s.hi[y] = INT64_MIN;
    if (lo >= hi) continue;
    auto clear = [&](int64_t a, int64_t b) {
      if (a < b) std::memset(m.Row(row) + (a - area.x0), 0, static_cast<size_t>(b - a));
    };
    if (!cleared || row < apply.y0 || row >= apply.y1) {
      clear(lo, hi);
      continue;
    }
    clear(lo, std::min(hi, apply.x0));
    clear(std::max(lo, apply.x1), hi);
  }
  // A cairo context in error stays in error: the next job gets a new one.
  if (!cairo_ok) s.Drop();
#ifndef NDEBUG
  // The marked ranges must hold every mark, and an unclipped job must mark
  // nothing beyond its area: a mark left behind would show up in a later
  // primitive.
  static const uint8_t kZeros[4096] = {};
  for (size_t i = 0; i < s.bytes.size(); i += sizeof kZeros) {
    size_t k = std::min(sizeof kZeros, s.bytes.size() - i);
    assert(std::memcmp(s.bytes.data() + i, kZeros, k) == 0 && "mark outside the marked ranges");
  }
  for (size_t i = 0; i < s.lo.size(); ++i)
    assert(s.lo[i] == INT64_MAX && s.hi[i] == INT64_MIN && "marked range outside the marked rows");
#endif
}

struct PenPaints {
  Paint pen, gap;
  bool dashed = false;
};

PenPaints MakePenPaints(const DC& dc) {
  PenPaints pp;
  const Pen& p = *dc.pen;
  if (p.IsNull()) return pp;
  pp.pen = SolidPaint(DevColour(dc, p.colour));
  pp.dashed = !p.dashes.empty();
  if (pp.dashed && dc.bk_mode == OPAQUE) pp.gap = SolidPaint(DevColour(dc, dc.bk_colour));
  return pp;
}

Box PathBox(const std::vector<Ring>& rings, double margin) {
  double x0, y0, x1, y1;
  RingsBounds(rings, x0, y0, x1, y1);
  if (!(x0 <= x1)) return {0, 0, 0, 0};
  // Within +-1e15 a value truncated to an integer and stepped once towards
  // its side is its floor or ceiling, without a library call per shape.
  auto lo = [](double v) {
    if (!(std::fabs(v) < 1e15)) return static_cast<int64_t>(std::max(std::floor(v), -1e15));
    const int64_t t = static_cast<int64_t>(v);
    return static_cast<double>(t) > v ? t - 1 : t;
  };
  auto hi = [](double v) {
    if (!(std::fabs(v) < 1e15)) return static_cast<int64_t>(std::min(std::ceil(v), 1e15));
    const int64_t t = static_cast<int64_t>(v);
    return static_cast<double>(t) < v ? t + 1 : t;
  };
  return {lo(x0 - margin), lo(y0 - margin), hi(x1 + margin) + 1, hi(y1 + margin) + 1};
}

// One ring of four corners joined by level and upright sides: every row it
// covers has one span, the same, so spans cost a row's worth of work.
bool IsUprightRectangle(const std::vector<Ring>& rings) {
  if (rings.size() != 1 || rings[0].size() != 4) return false;
  const Ring& r = rings[0];
  for (size_t k = 0; k < 4; ++k) {
    const PointD& a = r[k];
    const PointD& b = r[(k + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  return true;
}

// Calls scan(span) with a span function that paints the pixels [x0, x1)
// of row y, cut to the box b, in one colour under the DC's mix mode.
template <class S>
void PaintSolidSpans(DC& dc, uint32_t colour, const Box& b, S&& scan) {
  Bitmap& surface = *dc.surface;
  // Rows addressed directly once the first span has written a pending
  // picture (Row), which a fill of no pixel leaves pending.
  uint32_t* top = nullptr;
  const size_t stride = surface.stride;
  WithRop(dc.rop2, [&](auto r) {
    constexpr int R = decltype(r)::value;
    scan([&](int64_t y, int64_t x0, int64_t x1) __attribute__((always_inline)) {
      x0 = std::max(x0, b.x0);
      x1 = std::min(x1, b.x1);
      if (top == nullptr) top = surface.Row(0);
      uint32_t* d = top + static_cast<size_t>(y) * stride;
      if constexpr (R == R2_COPYPEN) {
        // The mix that keeps nothing of the picture: the pixels are not read.
        if (x0 < x1) std::fill(d + x0, d + x1, Rop2T<R>(colour, 0u));
      } else {
        for (int64_t x = x0; x < x1; ++x) d[x] = Rop2T<R>(colour, d[x]);
      }
    });
  });
}

// The clip's one box cut to a shape's area, when filling the shape span by
// span is the way: under a clip of one small box (the strips of a scroll),
// where the part of the shape under the clip is small (the many small
// polygons of a large drawing fitted to the window), or for an upright
// rectangle (the erase of a whole window). 1 with *b set then, 0 when the
// clip shows nothing of the area, -1 when the shape takes the mask, 2 with
// *b set when only an upright rectangle is filled span by span.
int DirectBox(const DC& dc, const Box& area, Box* b) {
  // A region of one box keeps it as its extents, without a box list.
  const pixman_region32_t& clip = dc.effective;
  int n = 1;
  if (clip.data != nullptr) pixman_region32_rectangles(const_cast<pixman_region32_t*>(&clip), &n);
  if (n != 1) return n == 0 ? 0 : -1;
  const pixman_box32_t& c = clip.extents;
  *b = Intersect(area, {c.x1, c.y1, c.x2, c.y2});
  if (b->Empty()) return 0;
  if (int64_t{c.x2 - c.x1} * (c.y2 - c.y1) > kSmallClip &&
      (b->x1 - b->x0) * (b->y1 - b->y0) > kSmallClip)
    return 2;
  return 1;
}

// Fills rings in one colour straight into the surface, span by span, where
// DirectBox finds that the way: the pixels a mask job would paint, without
// the mask and its set-up. False otherwise; larger fills of other shapes go
// through the mask, which measured cheaper there.
bool FillSpansDirect(DC& dc, const std::vector<Ring>& rings, int rule, uint32_t colour,
                     const Box& area) {
  Box b;
  // (Whether the shape is an upright rectangle is asked only where that
  // decides.)
  int way = DirectBox(dc, area, &b);
  if (way == 2) way = IsUprightRectangle(rings) ? 1 : -1;
  if (way <= 0) return way == 0;
  PaintSolidSpans(dc, colour, b,
                  [&](auto&& span) { ScanRings(rings, rule, b.y0, b.y1, span, b.x0, b.x1); });
  return true;
}

}  // namespace

bool FillPolygonDirect(DC& dc, const POINT* points, int count, int rule, uint32_t colour,
                       const RECT* box) {
  if (dc.surface == nullptr || count <= 0 || static_cast<size_t>(count) > kSmallEdges) return false;
  // The pixel box of the polygon's fill ring (its points moved by half a
  // pixel) with a pixel of margin, as PathBox gives it.
  const RECT found = box != nullptr ? *box : PointsBox(points, count);
  const int64_t x0 = found.left, y0 = found.top, x1 = found.right, y1 = found.bottom;
  Box b;
  const int way = DirectBox(dc, {x0 - 1, y0 - 1, x1 + 3, y1 + 3}, &b);
  if (way != 1) return way == 0;
  // The ring's vertices in fixed units: a point's pixel centre, x + 0.5,
  // is 256 x + 128 exactly.
  FixedEdge edges[kSmallEdges];
  size_t n = 0;
  // (The box lies within the 32-bit pixel coordinates, give or take three.)
  const EdgeBounds bounds = EdgeBounds::Near(b.y0, b.y1, b.x0, b.x1);
  for (int i = 0; i < count; ++i) {
    const POINT& p = points[i];
    const POINT& q = points[i + 1 < count ? i + 1 : 0];
    bounds.Add(int64_t{256} * p.x + 128, int64_t{256} * p.y + 128, int64_t{256} * q.x + 128,
               int64_t{256} * q.y + 128, edges, n);
  }
  if (n == 0) return true;
  // Painting a span starts no other scan: the cells can be this call's own.
  int64_t cells[kSmallCells];
  bool done = true;
  PaintSolidSpans(dc, colour, b, [&](auto&& span) {
    done = ScanMonotone(edges, n, b.y0, b.y1, span, b.x0) ||
           ScanSmall(cells, edges, n, rule, b.y0, b.y1, span, b.x0, b.x1);
  });
  return done;
}

namespace {

void FillSpansIntoMask(Mask& m, const std::vector<Ring>& rings, int rule, uint8_t value) {
  ScanRings(
      rings, rule, m.area.y0, m.area.y1,
      [&](int64_t y, int64_t a, int64_t b) {
        a = std::max(a, m.area.x0);
        b = std::min(b, m.area.x1);
        if (a < b) {
          std::memset(m.Row(y) + (a - m.area.x0), value, static_cast<size_t>(b - a));
          m.Touch(y, a, b);
        }
      },
      m.area.x0, m.area.x1);
}

// Floor and ceiling of values within +-1e15, without a library call.
inline int64_t FloorI(double v) {
  int64_t t = static_cast<int64_t>(v);
  return t - (v < static_cast<double>(t));
}
inline int64_t CeilI(double v) {
  int64_t t = static_cast<int64_t>(v);
  return t + (v > static_cast<double>(t));
}

// Marks, row by row, the columns a stroke of the path can reach (reach: how
// far from the path the stroke's pixels can lie). Only the part of each
// segment's reach inside the area costs anything: segments whose reach box
// misses the area are skipped, and a slanted segment visits only the rows
// where its reach can meet the area's columns.
void TouchStroke(Mask& m, const Ring& path, bool closed, double reach) {
  size_t n = path.size();
  size_t segs = n < 2 ? n : (closed ? n : n - 1);
  const double ax0 = double(m.area.x0), ax1 = double(m.area.x1);
  // Segments whose reach box misses the area by more than a pixel, found
  // before any rounding: most of a long path under a strip.
  const double cx0 = ax0 - reach - 1.5, cx1 = ax1 + reach + 0.5;
  const double cy0 = double(m.area.y0) - reach - 1.5, cy1 = double(m.area.y1) + reach + 0.5;
  for (size_t k = 0; k < segs; ++k) {
    PointD a = path[k], b = path[k + 1 < n ? k + 1 : 0];
    if ((a.x < cx0 && b.x < cx0) || (a.x > cx1 && b.x > cx1) || (a.y < cy0 && b.y < cy0) ||
        (a.y > cy1 && b.y > cy1))
      continue;
    a.x += 0.5, a.y += 0.5, b.x += 0.5, b.y += 0.5;
    double ylo = std::max(std::floor(std::min(a.y, b.y) - reach), double(m.area.y0));
    double yhi = std::min(std::ceil(std::max(a.y, b.y) + reach), double(m.area.y1));
    if (!(ylo < yhi)) continue;
    double seg_lo = std::max(std::min(a.x, b.x) - reach, -1e15);
    double seg_hi = std::min(std::max(a.x, b.x) + reach, 1e15);
    // Columns this segment marks are within [seg_lo - 1, seg_hi + 1].
    if (seg_hi + 1 < ax0 || seg_lo - 1 > ax1) continue;
    int64_t y0 = static_cast<int64_t>(ylo), y1 = static_cast<int64_t>(yhi);
    // Rows of a segment that spans few columns (the short steps of curves
    // above all) take its whole reach box: a chord would not be much
    // narrower.
    double dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dy) < 1e-9 || std::fabs(dx) <= 2 * reach) {
      int64_t lo = std::max(FloorI(seg_lo), m.area.x0), hi = std::min(CeilI(seg_hi) + 1, m.area.x1);
      m.TouchRows(y0 - m.area.y0, y1 - m.area.y0);
      for (int64_t y = y0; y < y1; ++y) {
        size_t r = static_cast<size_t>(y - m.area.y0);
        m.lo[r] = std::min(m.lo[r], lo);
        m.hi[r] = std::max(m.hi[r], hi);
      }
      continue;
    }
    // A pixel is marked when its centre lies within reach of the segment,
    // so within reach of its line: on row y, within half a chord of where
    // the line crosses the row's centre. Pixel x's centre is x + 0.5.
    double dxdy = dx / dy;
    double chord = reach * std::sqrt(dx * dx + dy * dy) / std::fabs(dy);
    double lo0 = seg_lo - 0.5, hi0 = seg_hi - 0.5;
    if (std::fabs(dxdy) > 1e-9) {
      // Rows where [cx - chord, cx + chord] can meet the area's columns
      // (with two columns and two rows to spare), cx moving by dxdy a row.
      double t0 = (ax0 - 2 - chord - (a.x - 0.5)) / dxdy;
      double t1 = (ax1 + 2 + chord - (a.x - 0.5)) / dxdy;
      if (t0 > t1) std::swap(t0, t1);
      double r0 = std::floor(t0 + a.y - 0.5) - 2, r1 = std::ceil(t1 + a.y - 0.5) + 3;
      if (r0 > double(y0)) y0 = r0 < double(y1) ? static_cast<int64_t>(r0) : y1;
      if (r1 < double(y1)) y1 = r1 > double(y0) ? static_cast<int64_t>(r1) : y0;
    }
    if (y0 < y1) m.TouchRows(y0 - m.area.y0, y1 - m.area.y0);
    for (int64_t y = y0; y < y1; ++y) {
      double cx = a.x - 0.5 + (double(y) + 0.5 - a.y) * dxdy;
      double xlo = std::max(lo0, cx - chord), xhi = std::min(hi0, cx + chord);
      if (xlo > xhi) continue;
      size_t r = static_cast<size_t>(y - m.area.y0);
      m.lo[r] = std::min(m.lo[r], std::max(FloorI(xlo), m.area.x0));
      m.hi[r] = std::max(m.hi[r], std::min(CeilI(xhi) + 1, m.area.x1));
    }
  }
}

std::vector<POINT> ToPoints(const Ring& r) {
  std::vector<POINT> out;
  out.reserve(r.size());
  for (const PointD& p : r) {
    out.push_back(
        {static_cast<LONG>(std::clamp(std::nearbyint(p.x), -2147483648.0, 2147483647.0)),
         static_cast<LONG>(std::clamp(std::nearbyint(p.y), -2147483648.0, 2147483647.0))});
  }
  return out;
}

// How far a stroke reaches from its path: half the width, square caps half
// the diagonal, mitre joins up to the mitre limit (10) times half the width;
// plus a pixel for rounding.
double StrokeReach(const Pen& pen) {
  double half = pen.width / 2.0;
  return pen.IsThin()                     ? 1
         : pen.join == PS_JOIN_MITER      ? 10 * half + 1
         : pen.endcap == PS_ENDCAP_SQUARE ? 1.5 * half + 1
                                          : half + 1;
}

// The points [*first, *last] of an open solid wide polyline that can show
// under a clip of few boxes: segments at either end whose reach meets no
// box are left out (a strip of a scroll crosses a long curve in a few
// places). What the rest shows is what the whole path shows: a left-out
// segment marks nothing in a box, and the strokes of the rest resolve
// overlaps as before. cairo strokes a path of only horizontal and vertical
// segments by a method of its own, so the ends stay when only they hold a
// slanted segment. False when nothing can show.
bool TrimToClip(const DC& dc, std::span<const POINT> points, const Pen& pen, size_t* first,
                size_t* last) {
  *first = 0;
  *last = points.size() - 1;
  int n = 0;
  const pixman_box32_t* boxes =
      pixman_region32_rectangles(const_cast<pixman_region32_t*>(&dc.effective), &n);
  if (!pen.dashes.empty() || points.size() < 16 || n > 8) return true;
  // A segment is kept in a box's mask job when its reach box, with a pixel
  // to spare, meets the job's area, which lies within a pixel of the box;
  // a few pixels more keep this test on the safe side.
  const double reach = StrokeReach(pen) + 4;
  const double ox = double(dc.viewport.x), oy = double(dc.viewport.y);
  auto shows = [&](const POINT& a, const POINT& b) {
    const double x0 = std::min(a.x, b.x) + ox, x1 = std::max(a.x, b.x) + ox;
    const double y0 = std::min(a.y, b.y) + oy, y1 = std::max(a.y, b.y) + oy;
    for (int i = 0; i < n; ++i) {
      if (x1 + reach >= boxes[i].x1 && x0 - reach <= boxes[i].x2 && y1 + reach >= boxes[i].y1 &&
          y0 - reach <= boxes[i].y2)
        return true;
    }
    return false;
  };
  size_t f = 0, l = points.size() - 1;
  while (f < l && !shows(points[f], points[f + 1])) ++f;
  if (f == l) return false;
  while (!shows(points[l - 1], points[l])) --l;
  if (f == 0 && l == points.size() - 1) return true;
  auto slanted = [&](size_t a, size_t b) {
    for (size_t k = a; k < b; ++k)
      if (points[k].x != points[k + 1].x && points[k].y != points[k + 1].y) return true;
    return false;
  };
  if (!slanted(f, l) && (slanted(0, f) || slanted(l, points.size() - 1))) return true;
  *first = f;
  *last = l;
  return true;
}

// DrawShape's work under the clip in place: rings already on the device.
// Whether the segment a-b has a point in the box [x0, x1] x [y0, y1] (the
// part of it left after cutting it to each side in turn); a NaN coordinate
// counts as meeting it.
bool SegmentMeetsBox(const PointD& a, const PointD& b, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Keeps the part where p * t <= q.
  auto cut = [&](double p, double q) {
    if (p == 0) return !(q < 0);
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
    return true;
  };
  if (!std::isfinite(dx) || !std::isfinite(dy)) return true;
  return cut(-dx, a.x - x0) && cut(dx, x1 - a.x) && cut(-dy, a.y - y0) && cut(dy, y1 - a.y);
}

// Whether a stroke of the paths can mark a pixel of `area`: some segment
// comes within the reach and two pixels of it (more than the marking of the
// mask job allows for).
bool StrokeNear(const std::vector<Ring>& lines, bool closed, double reach, const Box& area) {
  const double grow = reach + 2;
  const double ax0 = double(area.x0), ay0 = double(area.y0);
  const double ax1 = double(area.x1), ay1 = double(area.y1);
  for (const Ring& path : lines) {
    const size_t n = path.size();
    const size_t segs = n < 2 ? n : (closed ? n : n - 1);
    for (size_t k = 0; k < segs; ++k) {
      const PointD& a = path[k];
      const PointD& b = path[(k + 1) % n];
      if (SegmentMeetsBox(a, b, ax0 - grow, ay0 - grow, ax1 + grow, ay1 + grow)) return true;
    }
  }
  return false;
}

// Whether filling the rings under `rule` can mark a pixel of `area`. When
// no edge comes near the area, every pixel of it lies on the same side of
// every edge, so the winding at its first pixel's centre tells for all.
bool FillNear(const std::vector<Ring>& rings, int rule, const Box& area) {
  const double ax0 = double(area.x0), ay0 = double(area.y0);
  const double ax1 = double(area.x1), ay1 = double(area.y1);
  const double px = ax0 + 0.5, py = ay0 + 0.5;
  int wind = 0;
  for (const Ring& ring : rings) {
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
      const PointD& a = ring[k];
      const PointD& b = ring[(k + 1) % n];
      // Written so that a NaN coordinate counts as near.
      if (!(std::max(a.x, b.x) + 2 < ax0) && !(std::min(a.x, b.x) - 2 > ax1) &&
          !(std::max(a.y, b.y) + 2 < ay0) && !(std::min(a.y, b.y) - 2 > ay1))
        return true;
      if ((a.y <= py) == (b.y <= py)) continue;
      const double x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > px) wind += rule == WINDING ? (b.y > a.y ? 1 : -1) : 1;
    }
  }
  return rule == WINDING ? wind != 0 : (wind & 1) != 0;
}

void DrawShapeIn(DC& dc, const Shape& shape, const std::vector<Ring>& fill_rings,
                 const std::vector<Ring>& lines, const std::vector<uint8_t>& lines_in_guard,
                 const Box& area, const Paint& fp, const PenPaints& pp, double margin) {
  const Pen& pen = *dc.pen;
  bool has_fill = !fp.none && !shape.fill.empty();
  bool has_pen = !pp.pen.none && !shape.outline.empty();
  bool fill_only = has_fill && !has_pen;
  if (fill_only && fp.solid && FillSpansDirect(dc, fill_rings, shape.fill_rule, fp.colour, area))
    return;
  // A shape whose box meets the clip while neither its outline nor its
  // interior comes near it (a long wire or a panel beside a scroll's strip)
  // marks nothing: the mask job is not set up for it.
  const Box apply = Intersect(area, ClipExtents(dc));
  if (apply.Empty()) return;
  if (!(has_pen && StrokeNear(lines, shape.outline_closed, margin, apply)) &&
      !(has_fill && FillNear(fill_rings, shape.fill_rule, apply)))
    return;
  MaskJob(
      dc, area,
      [&](Mask& m, JobStrokes& strokes) {
        if (has_fill) FillSpansIntoMask(m, fill_rings, shape.fill_rule, fill_only ? kPen : kFill);
        if (!has_pen) return;
        if (pen.IsThin()) {
          for (const Ring& r : lines) {
            std::vector<POINT> pts = ToPoints(r);
            PolylineSegments(pts, shape.outline_closed, 0, 0, pen, m.area,
                             [&](int64_t x, int64_t y, bool on) {
                               if (on || !pp.gap.none) {
                                 m.Row(y)[x - m.area.x0] = on ? kPen : kGap;
                                 m.Touch(y, x, x + 1);
                               }
                             });
          }
        } else {
          std::vector<double> dashes;
          if (pp.dashed) dashes.assign(pen.dashes.begin(), pen.dashes.end());
          // What every line of the shape shares: its pen and the mask.
          WideStroke pen_stroke;
          pen_stroke.closed = shape.outline_closed;
          pen_stroke.width = pen.width;
          pen_stroke.endcap = pen.endcap;
          pen_stroke.join = pen.join;
          pen_stroke.x0 = m.area.x0;
          pen_stroke.y0 = m.area.y0;
          pen_stroke.x1 = m.area.x1;
          pen_stroke.y1 = m.area.y1;
          pen_stroke.reach = margin;
          for (size_t k = 0; k < lines.size(); ++k) {
            const Ring& r = lines[k];
            TouchStroke(m, r, shape.outline_closed, margin);
            WideStroke ws = pen_stroke;
            ws.path = r.data();
            ws.count = r.size();
            ws.inside = lines_in_guard[k] != 0;
            // Gaps of an opaque styled pen first, under the pen's dashes.
            if (pp.dashed && !pp.gap.none) {
              ws.alpha = kGap / 255.0;
              strokes.Stroke(ws);
            }
            ws.alpha = 1.0;
            ws.replace = true;
            ws.dashes = dashes.data();
            ws.dash_count = dashes.size();
            strokes.Stroke(ws);
          }
        }
      },
      has_fill ? fp : Paint{}, pp.gap, pp.pen, fill_only);
}

}  // namespace

uint32_t Rop2(int code, uint32_t p, uint32_t d) {
  uint32_t out = d;
  WithRop(code, [&](auto r) { out = Rop2T<decltype(r)::value>(p, d); });
  return out;
}

uint32_t Rop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (((index >> bit) & 1) == 0) continue;
    uint32_t pm = (bit & 4) ? p : ~p, sm = (bit & 2) ? s : ~s, dm = (bit & 1) ? d : ~d;
    r |= pm & sm & dm;
  }
  return r & 0xFFFFFFu;
}

void DrawShape(DC& dc, const Shape& shape, bool fill, bool stroke) {
  if (dc.surface == nullptr) return;
  int64_t ox = dc.viewport.x, oy = dc.viewport.y;
  // A fill in one colour without an outline (the many small polygons of a
  // large drawing) goes straight to the span filler when that takes it,
  // without the paints, the outline's set-up and the clip's parts that the
  // way below makes first to come to the same call.
  if (fill && dc.brush != nullptr && dc.brush->style == BS_SOLID && !shape.fill.empty() &&
      (!stroke || shape.outline.empty() || dc.pen->IsNull()) && ox == 0 && oy == 0 &&
      FillSpansDirect(dc, shape.fill, shape.fill_rule, DevColour(dc, dc.brush->colour),
                      PathBox(shape.fill, 1)))
    return;
  Paint fp = fill ? BrushPaint(dc, dc.brush) : Paint{};
  PenPaints pp = stroke ? MakePenPaints(dc) : PenPaints{};
  bool has_fill = !fp.none && !shape.fill.empty();
  bool has_pen = !pp.pen.none && !shape.outline.empty();
  if (!has_fill && !has_pen) return;
  const Pen& pen = *dc.pen;
  // Shapes arrive in logical coordinates; under a moved viewport origin they
  // are moved to the device.
  std::vector<Ring> moved_fill, moved_lines;
  auto moved = [&](const std::vector<Ring>& rings, std::vector<Ring>& out) {
    out = rings;
    for (Ring& r : out) {
      for (PointD& p : r) {
        p.x += ox;
        p.y += oy;
      }
    }
    return &out;
  };
  const std::vector<Ring>& fill_rings =
      ox == 0 && oy == 0 ? shape.fill : *moved(shape.fill, moved_fill);
  const std::vector<Ring>& lines =
      ox == 0 && oy == 0 ? shape.outline : *moved(shape.outline, moved_lines);
  Box area{0, 0, 0, 0};
  if (has_fill) area = PathBox(fill_rings, 1);
  const double margin = StrokeReach(pen);
  if (has_pen) {
    Box pb = PathBox(lines, margin);
    area = has_fill ? Box{std::min(area.x0, pb.x0), std::min(area.y0, pb.y0),
                          std::max(area.x1, pb.x1), std::max(area.y1, pb.y1)}
                    : pb;
  }
  // Wide pens: whether each path lies within the guard band, taken once for
  // all the clip's boxes (one buffer for every call: the GDI runs on one
  // thread, and DrawShape does not come back here).
  static std::vector<uint8_t> in_guard;
  in_guard.clear();
  if (has_pen && !pen.IsThin())
    for (const Ring& r : lines) in_guard.push_back(InGuard(r));
  ForEachClipPart(
      dc, [&] { DrawShapeIn(dc, shape, fill_rings, lines, in_guard, area, fp, pp, margin); });
}

namespace {

// Strokes open polylines of integer points (`counts` splits `points` into
// them) with a thin pen straight into the surface, clip box by clip box.
// A pixel lies in one box, so it sees the polylines in their order.
void StrokeThin(DC& dc, const Pen& pen, const PenPaints& pp, std::span<const POINT> points,
                std::span<const size_t> counts) {
  Bitmap& surf = *dc.surface;
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  uint32_t pc = pp.pen.colour, gc = pp.gap.colour;
  bool gap = !pp.gap.none;
  int rop = dc.rop2;
  for (int bi = 0; bi < n; ++bi) {
    Box b{boxes[bi].x1, boxes[bi].y1, boxes[bi].x2, boxes[bi].y2};
    WithRop(rop, [&](auto r) {
      constexpr int R = decltype(r)::value;
      std::span<const POINT> rest = points;
      for (size_t k : counts) {
        if (pen.dashes.empty()) {
          // A solid pen: rows (glyph spans, placeholder bars) and columns
          // are walked without Bresenham's set-up, other segments through
          // it.
          const std::span<const POINT> line = rest.first(k);
          for (size_t i = 0; i + 1 < line.size(); ++i) {
            const int64_t ax = int64_t{line[i].x} + dc.viewport.x,
                          ay = int64_t{line[i].y} + dc.viewport.y,
                          bx = int64_t{line[i + 1].x} + dc.viewport.x,
                          by = int64_t{line[i + 1].y} + dc.viewport.y;
            if (ax == bx && ay != by) {
              // A column (the ends of placeholder bars): as a row turned.
              if (ax < b.x0 || ax >= b.x1) continue;
              int64_t lo, hi;
              RowPixels(ay, by, b.y0, b.y1, &lo, &hi);
              for (int64_t y = lo; y < hi; ++y) {
                uint32_t& d = surf.Row(static_cast<int>(y))[ax];
                d = Rop2T<R>(pc, d);
              }
              continue;
            }
            if (ay != by) {
              Bresenham(ax, ay, bx, by, b, [&](int64_t x, int64_t y, int64_t) {
                uint32_t& d = surf.Row(static_cast<int>(y))[x];
                d = Rop2T<R>(pc, d);
              });
              continue;
            }
            if (ay < b.y0 || ay >= b.y1) continue;
            int64_t lo, hi;
            RowPixels(ax, bx, b.x0, b.x1, &lo, &hi);
            uint32_t* d = surf.Row(static_cast<int>(ay));
            for (int64_t x = lo; x < hi; ++x) d[x] = Rop2T<R>(pc, d[x]);
          }
          rest = rest.subspan(k);
          continue;
        }
        PolylineSegments(rest.first(k), false, dc.viewport.x, dc.viewport.y, pen, b,
                         [&](int64_t x, int64_t y, bool on) {
                           if (!on && !gap) return;
                           uint32_t& d = surf.Row(static_cast<int>(y))[x];
                           d = Rop2T<R>(on ? pc : gc, d);
                         });
        rest = rest.subspan(k);
      }
    });
  }
}

}  // namespace

void StrokePolyline(DC& dc, std::span<const POINT> points) {
  if (dc.surface == nullptr || points.size() < 2) return;
  const Pen& pen = *dc.pen;
  PenPaints pp = MakePenPaints(dc);
  if (pp.pen.none) return;
  if (!pen.IsThin()) {
    // One shape kept for every call (the GDI runs on one thread, and
    // DrawShape does not come back here), so that a polyline allocates
    // nothing once the shape has grown; a very long one is not kept.
    size_t first = 0, last = 0;
    if (!TrimToClip(dc, points, pen, &first, &last)) return;
    static Shape s;
    s.outline.resize(1);
    Ring& r = s.outline[0];
    r.clear();
    for (size_t k = first; k <= last; ++k) r.push_back({double(points[k].x), double(points[k].y)});
    DrawShape(dc, s, false, true);
    if (r.capacity() > 65536) Ring().swap(r);
    return;
  }
  const size_t count = points.size();
  StrokeThin(dc, pen, pp, points, std::span<const size_t>(&count, 1));
}

namespace {

// Paints a short thin solid polyline of rows and columns only (placeholder
// bars) under the copy mix: each row's segments merged into one run, each
// column's pixels walked. A pixel painted twice in the copy mix looks as
// painted once, so these are the polyline's pixels. False, painting
// nothing, for a polyline of another kind.
bool PaintFlatCopy(DC& dc, uint32_t pc, std::span<const POINT> points) {
  constexpr size_t kMost = 8;
  struct Run {
    int64_t at, lo, hi;  // the row's y (or column's x) and its pixels [lo, hi)
  };
  Run rows[kMost], columns[kMost];
  size_t nr = 0, nc = 0;
  if (points.size() > kMost + 1) return false;
  const int64_t vx = dc.viewport.x, vy = dc.viewport.y;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const int64_t ax = points[i].x + vx, ay = points[i].y + vy, bx = points[i + 1].x + vx,
                  by = points[i + 1].y + vy;
    // A segment leaves out its end pixel.
    if (ay == by) {
      if (ax == bx) continue;
      const int64_t lo = ax < bx ? ax : bx + 1, hi = ax < bx ? bx : ax + 1;
      size_t k = 0;
      while (k < nr && (rows[k].at != ay || lo > rows[k].hi || hi < rows[k].lo)) ++k;
      if (k < nr)
        rows[k].lo = std::min(rows[k].lo, lo), rows[k].hi = std::max(rows[k].hi, hi);
      else
        rows[nr++] = {ay, lo, hi};
    } else if (ax == bx) {
      columns[nc++] = {ax, ay < by ? ay : by + 1, ay < by ? by : ay + 1};
    } else {
      return false;
    }
  }
  Bitmap& surf = *dc.surface;
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  for (int bi = 0; bi < n; ++bi) {
    const pixman_box32_t& b = boxes[bi];
    for (size_t k = 0; k < nr; ++k) {
      const Run& r = rows[k];
      if (r.at < b.y1 || r.at >= b.y2) continue;
      const int64_t lo = std::max<int64_t>(r.lo, b.x1), hi = std::min<int64_t>(r.hi, b.x2);
      if (lo < hi)
        std::fill(surf.Row(static_cast<int>(r.at)) + lo, surf.Row(static_cast<int>(r.at)) + hi, pc);
    }
    for (size_t k = 0; k < nc; ++k) {
      const Run& c = columns[k];
      if (c.at < b.x1 || c.at >= b.x2) continue;
      const int64_t lo = std::max<int64_t>(c.lo, b.y1), hi = std::min<int64_t>(c.hi, b.y2);
      for (int64_t y = lo; y < hi; ++y) surf.Row(static_cast<int>(y))[c.at] = pc;
    }
  }
  return true;
}

// PaintFlatCopy for the outline of an unturned box as placeholder bars
// come: five points, the last the first, the sides along a row, a column,
// a row and a column. Its pixels are the box's two rows and the columns
// between them; a box of one pixel has sides of no length and paints
// nothing. False, painting nothing, for any other polyline. `boxes` are
// the rectangles of the DC's effective clip.
bool PaintBoxCopy(DC& dc, uint32_t pc, std::span<const POINT> p,
                  std::span<const pixman_box32_t> boxes) {
  if (p.size() != 5 || p[4].x != p[0].x || p[4].y != p[0].y || p[0].y != p[1].y ||
      p[1].x != p[2].x || p[2].y != p[3].y || p[3].x != p[0].x)
    return false;
  const int64_t vx = dc.viewport.x, vy = dc.viewport.y;
  // Columns x0 and x1 - 1, rows y0 and y1.
  const int64_t x0 = std::min(p[0].x, p[1].x) + vx, x1 = std::max(p[0].x, p[1].x) + vx + 1;
  const int64_t y0 = std::min(p[0].y, p[2].y) + vy, y1 = std::max(p[0].y, p[2].y) + vy;
  if (x1 - x0 == 1 && y0 == y1) return true;
  Bitmap& surf = *dc.surface;
  for (const pixman_box32_t& b : boxes) {
    const int64_t lo = std::max<int64_t>(x0, b.x1), hi = std::min<int64_t>(x1, b.x2);
    if (lo >= hi) continue;
    auto row = [&](int64_t y) {
      if (y < b.y1 || y >= b.y2) return;
      uint32_t* d = surf.Row(static_cast<int>(y));
      std::fill(d + lo, d + hi, pc);
    };
    row(y0);
    if (y1 == y0) continue;
    row(y1);
    if (y1 - y0 == 1) continue;
    // The columns between the rows.
    const int64_t top = std::max<int64_t>(y0 + 1, b.y1), bottom = std::min<int64_t>(y1, b.y2);
    for (const int64_t x : {x0, x1 - 1}) {
      if (x >= b.x1 && x < b.x2)
        for (int64_t y = top; y < bottom; ++y) surf.Row(static_cast<int>(y))[x] = pc;
      if (x1 - 1 == x0) break;
    }
  }
  return true;
}

std::span<const pixman_box32_t> ClipBoxes(DC& dc) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  return {boxes, static_cast<size_t>(std::max(n, 0))};
}

}  // namespace

void StrokeThinSolid(DC& dc, COLORREF colour, std::span<const POINT> points) {
  if (dc.surface == nullptr || points.size() < 2) return;
  if (dc.rop2 == R2_COPYPEN) {
    const uint32_t pc = DevColour(dc, colour);
    if (PaintBoxCopy(dc, pc, points, ClipBoxes(dc)) || PaintFlatCopy(dc, pc, points)) return;
  }
  static const Pen solid;  // thin, solid, no dashes
  PenPaints pp;
  pp.pen = SolidPaint(DevColour(dc, colour));
  const size_t count = points.size();
  StrokeThin(dc, solid, pp, points, std::span<const size_t>(&count, 1));
}

void StrokeThinSolidRun(DC& dc, const POINT* points, const int* counts, const COLORREF* colours,
                        int polylines) {
  if (dc.surface == nullptr) return;
  // Under the copy mix the clip's rectangles are taken once for the run's
  // boxes; any other polyline takes StrokeThinSolid's way.
  const bool copy = dc.rop2 == R2_COPYPEN;
  std::span<const pixman_box32_t> boxes;
  if (copy) boxes = ClipBoxes(dc);
  for (int i = 0; i < polylines; ++i) {
    const std::span<const POINT> line(points, static_cast<size_t>(counts[i]));
    points += counts[i];
    if (copy && PaintBoxCopy(dc, DevColour(dc, colours[i]), line, boxes)) continue;
    StrokeThinSolid(dc, colours[i], line);
    if (copy) boxes = ClipBoxes(dc);
  }
}

void StrokePolylines(DC& dc, std::span<const POINT> points, std::span<const size_t> counts) {
  if (dc.surface == nullptr || counts.empty()) return;
  if (!dc.pen->IsThin()) {
    for (size_t n : counts) {
      StrokePolyline(dc, points.first(n));
      points = points.subspan(n);
    }
    return;
  }
  PenPaints pp = MakePenPaints(dc);
  if (!pp.pen.none) StrokeThin(dc, *dc.pen, pp, points, counts);
}

namespace {

// A thin solid pen of device colour `pc`: each row's pixels take the
// colour under the mix mode, clip box by clip box.
void PaintRows(DC& dc, uint32_t pc, const int16_t* rows, int count, int dx, int dy) {
  Bitmap& surf = *dc.surface;
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  const int64_t ox = int64_t{dc.viewport.x} + dx, oy = int64_t{dc.viewport.y} + dy;
  for (int bi = 0; bi < n; ++bi) {
    const pixman_box32_t& b = boxes[bi];
    WithRop(dc.rop2, [&](auto rop) {
      constexpr int R = decltype(rop)::value;
      for (int i = 0; i < count; ++i) {
        const int16_t* r = rows + 4 * i;
        const int64_t y = r[1] + oy;
        if (y < b.y1 || y >= b.y2) continue;
        int64_t lo, hi;
        RowPixels(r[0] + ox, r[2] + ox + 1, b.x1, b.x2, &lo, &hi);
        if (lo >= hi) continue;
        uint32_t* d = surf.Row(static_cast<int>(y));
        if constexpr (R == R2_COPYPEN) {
          std::fill(d + lo, d + hi, pc);
        } else {
          for (int64_t x = lo; x < hi; ++x) d[x] = Rop2T<R>(pc, d[x]);
        }
      }
    });
  }
}

}  // namespace

void StrokeRows(DC& dc, const int16_t* rows, int count, int dx, int dy) {
  if (dc.surface == nullptr || count <= 0) return;
  const Pen& pen = *dc.pen;
  if (!pen.IsThin() || !pen.dashes.empty()) {
    // Wide and dashed pens take the polylines' own way; a row of no length
    // is no polyline.
    std::vector<POINT> points;
    std::vector<size_t> counts;
    for (int i = 0; i < count; ++i) {
      const int16_t* r = rows + 4 * i;
      const POINT a{r[0] + dx, r[1] + dy}, b{r[2] + dx + 1, r[3] + dy};
      if (a.x == b.x) continue;
      points.push_back(a);
      points.push_back(b);
      counts.push_back(2);
    }
    StrokePolylines(dc, points, counts);
    return;
  }
  PenPaints pp = MakePenPaints(dc);
  if (pp.pen.none) return;
  PaintRows(dc, pp.pen.colour, rows, count, dx, dy);
}

void StrokeRowsSolid(DC& dc, COLORREF colour, const int16_t* rows, int count, int dx, int dy) {
  if (dc.surface == nullptr || count <= 0) return;
  PaintRows(dc, DevColour(dc, colour), rows, count, dx, dy);
}

namespace {

// A pen pixel of device colour `pc` over `d` under mix R, as PaintRows
// paints it: the colour itself under the copy mix.
template <int R>
inline uint32_t Mix(uint32_t pc, uint32_t d) {
  if constexpr (R == R2_COPYPEN)
    return pc;
  else
    return Rop2T<R>(pc, d);
}

// Small glyphs are mostly runs of a pixel or two, painted in line; longer
// runs take a loop of their own (the compiler's wide one).
template <int R>
[[gnu::noinline]] void PaintRun(uint32_t* from, uint32_t* to, uint32_t pc) {
  for (; from != to; ++from) *from = Mix<R>(pc, *from);
}

// Paints a glyph's runs from `r` to `end` at (gx, gy) under mix R, each cut
// to the box.
template <int R>
[[gnu::noinline]] void PaintCutRuns(uint32_t* top, size_t stride, uint32_t pc, const int* r,
                                    const int* end, int64_t gx, int64_t gy, const Box& box) {
  for (; r != end; r += 3) {
    const int64_t y = gy + r[0];
    if (y < box.y0 || y >= box.y1) continue;
    const int64_t lo = std::max(gx + r[1], box.x0);
    const int64_t hi = std::min(gx + r[2], box.x1);
    uint32_t* d = top + static_cast<size_t>(y) * stride;
    for (int64_t x = lo; x < hi; ++x) d[x] = Mix<R>(pc, d[x]);
  }
}

// Asks for the pixel lines a line of small glyphs will write, all at once
// before the first is painted: a large drawing's texts lie all over a
// picture larger than the processor's nearer caches, and each glyph's
// stores would otherwise stall on its lines one after another. The glyphs
// of a text run along a row; only a band of a few rows and lines is asked
// for, cut to the box.
void PrefetchGlyphLines(uint32_t* top, size_t stride, const GdiGlyphRows* glyphs, int count,
                        int64_t vx, int64_t vy, const Box& box) {
  constexpr int64_t kRows = 16, kLinePixels = 16, kLines = 16;
  const GdiGlyphRows& first = glyphs[0];
  const GdiGlyphRows& last = glyphs[count - 1];
  int64_t gx0 = std::min<int64_t>(first.x, last.x), gx1 = std::max<int64_t>(first.x, last.x);
  int64_t gy0 = std::min<int64_t>(first.y, last.y);
  int64_t gy1 = std::max<int64_t>(first.y + int64_t{first.height}, last.y + int64_t{last.height});
  gx1 += std::max(last.width, first.width);
  const int64_t cx0 = std::max(gx0 + vx, box.x0), cx1 = std::min(gx1 + vx, box.x1);
  const int64_t cy0 = std::max(gy0 + vy, box.y0), cy1 = std::min(gy1 + vy, box.y1);
  if (cx0 >= cx1 || cy0 >= cy1 || cy1 - cy0 > kRows || (cx1 - cx0) / kLinePixels >= kLines) return;
  for (int64_t y = cy0; y < cy1; ++y) {
    uint32_t* row = top + static_cast<size_t>(y) * stride;
    for (int64_t x = cx0; x < cx1; x += kLinePixels) __builtin_prefetch(row + x, 1);
    __builtin_prefetch(row + cx1 - 1, 1);
  }
}

// Paints a small glyph's pixels from its bits in colour `pc` from `at`
// down, a row's byte at a time: a store per pixel rather than a few per
// run.
struct BitsByPixel {
  [[gnu::always_inline]] void operator()(uint32_t* at, size_t stride, uint64_t bits,
                                         uint32_t pc) const {
    for (uint32_t* row = at;; row += stride) {
      for (unsigned m = static_cast<uint8_t>(bits); m != 0; m &= m - 1)
        row[std::countr_zero(m)] = pc;
      bits >>= 8;
      if (bits == 0) break;
    }
  }
};

#if defined(__x86_64__)
// The same with one masked store of eight pixels a row, the row's byte as
// the mask: pixels outside it are neither written nor touched. For
// processors that have such stores (see PaintGlyphRunsCopy).
struct BitsByMask {
  [[gnu::target("avx512f,avx512vl")]] void operator()(uint32_t* at, size_t stride, uint64_t bits,
                                                      uint32_t pc) const {
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(pc));
    for (uint32_t* row = at;; row += stride) {
      _mm256_mask_storeu_epi32(row, static_cast<__mmask8>(bits), colour);
      bits >>= 8;
      if (bits == 0) break;
    }
  }
};
#endif

// Paints `pc` under mix R onto the glyphs' runs under one clip box, the
// glyphs' own places moved by the viewport (vx, vy), small glyphs of the
// copy mix from their bits by `small`. The copy mix, nearly every text, has
// instances of its own whose loops hold what they read in registers.
template <int R, class Small = BitsByPixel>
[[gnu::always_inline]] inline void PaintGlyphRunsWith(uint32_t* top, size_t stride, uint32_t pc,
                                                      const GdiGlyphRows* glyphs, int count,
                                                      int64_t vx, int64_t vy, const Box& box,
                                                      Small small = {}) {
  // The box where the glyphs' own places lie, before the viewport moves
  // them.
  const int64_t x0 = box.x0 - vx, x1 = box.x1 - vx, y0 = box.y0 - vy, y1 = box.y1 - vy;
  if constexpr (R == R2_COPYPEN) PrefetchGlyphLines(top, stride, glyphs, count, vx, vy, box);
  for (const GdiGlyphRows *g = glyphs, *const last = glyphs + count; g != last; ++g) {
    const int* r = g->runs;
    const int runs = g->count;
    if (runs <= 0 || r == nullptr) continue;
    const int* const end = r + 3 * int64_t{runs};
    const int64_t x = g->x, y = g->y;
    // A glyph within the box needs no run cut; one beside it costs no look
    // at its runs.
    if (x >= x0 && x + g->width <= x1 && y >= y0 && y + g->height <= y1) {
      uint32_t* const at = top + static_cast<size_t>(y + vy) * stride + (x + vx);
      if constexpr (R == R2_COPYPEN) {
        if (const uint64_t bits = g->bits) {
          small(at, stride, bits, pc);
          continue;
        }
        do {
          uint32_t* p = at + static_cast<size_t>(r[0]) * stride + r[1];
          // Copied pixels may be written twice: a run of one to four, nearly
          // every run of a small glyph, takes the same four stores whatever
          // its length, with no branch on it to mispredict (runs of one and
          // two pixels come about equally often).
          const unsigned n = static_cast<unsigned>(r[2] - r[1]);
          if (n - 1 < 4) {
            p[0] = pc;
            p[(n - 1) >> 1] = pc;
            p[n >> 1] = pc;
            p[n - 1] = pc;
          } else if (r[2] > r[1]) {
            PaintRun<R2_COPYPEN>(p, p + n, pc);
          }
          r += 3;
        } while (r != end);
      } else {
        // Any other mix reads each pixel once: each is mixed exactly once.
        for (; r != end; r += 3) {
          uint32_t* d = at + static_cast<size_t>(r[0]) * stride;
          uint32_t* p = d + r[1];
          switch (r[2] - r[1]) {
            case 4:
              p[3] = Mix<R>(pc, p[3]);
              [[fallthrough]];
            case 3:
              p[2] = Mix<R>(pc, p[2]);
              [[fallthrough]];
            case 2:
              p[1] = Mix<R>(pc, p[1]);
              [[fallthrough]];
            case 1:
              p[0] = Mix<R>(pc, p[0]);
              break;
            default:
              if (r[2] > r[1]) PaintRun<R>(p, d + r[2], pc);
              break;
          }
        }
      }
    } else if (x < x1 && x + g->width > x0 && y < y1 && y + g->height > y0) {
      PaintCutRuns<R>(top, stride, pc, r, end, x + vx, y + vy, box);
    }
  }
}

template <int R>
[[gnu::noinline]] void PaintGlyphRuns(uint32_t* top, size_t stride, uint32_t pc,
                                      const GdiGlyphRows* glyphs, int count, int64_t vx, int64_t vy,
                                      const Box& box) {
  PaintGlyphRunsWith<R>(top, stride, pc, glyphs, count, vx, vy, box);
}

#if defined(__x86_64__)
// Flattened: the row stores go in line, as they may only in code for such
// processors.
[[gnu::noinline, gnu::flatten, gnu::target("avx512f,avx512vl")]] void PaintGlyphRunsMasked(
    uint32_t* top, size_t stride, uint32_t pc, const GdiGlyphRows* glyphs, int count, int64_t vx,
    int64_t vy, const Box& box) {
  PaintGlyphRunsWith<R2_COPYPEN>(top, stride, pc, glyphs, count, vx, vy, box, BitsByMask{});
}
#endif

// The copy mix's glyphs: small ones by masked stores where the processor
// has them (a store a row in place of one a pixel), else pixel by pixel.
void PaintGlyphRunsCopy(uint32_t* top, size_t stride, uint32_t pc, const GdiGlyphRows* glyphs,
                        int count, int64_t vx, int64_t vy, const Box& box) {
#if defined(__x86_64__)
  static const bool masked =
      __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
  if (masked) return PaintGlyphRunsMasked(top, stride, pc, glyphs, count, vx, vy, box);
#endif
  PaintGlyphRuns<R2_COPYPEN>(top, stride, pc, glyphs, count, vx, vy, box);
}

}  // namespace

void StrokeGlyphRowsSolid(DC& dc, COLORREF colour, const GdiGlyphRows* glyphs, int count) {
  if (dc.surface == nullptr || count <= 0) return;
  const uint32_t pc = DevColour(dc, colour);
  Bitmap& surf = *dc.surface;
  // Everything the loops read is held apart from the pixels they write.
  uint32_t* const top = surf.Row(0);
  const size_t stride = surf.stride;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&dc.effective, &n);
  const int64_t vx = dc.viewport.x, vy = dc.viewport.y;
  for (int bi = 0; bi < n; ++bi) {
    const Box box{boxes[bi].x1, boxes[bi].y1, boxes[bi].x2, boxes[bi].y2};
    if (dc.rop2 == R2_COPYPEN) {
      PaintGlyphRunsCopy(top, stride, pc, glyphs, count, vx, vy, box);
      continue;
    }
    WithRop(dc.rop2, [&](auto rop) {
      PaintGlyphRuns<decltype(rop)::value>(top, stride, pc, glyphs, count, vx, vy, box);
    });
  }
}

void FillRegionWith(DC& dc, const pixman_region32_t* region, const Brush* brush, int rop2) {
  if (dc.surface == nullptr) return;
  Paint p = BrushPaint(dc, brush);
  if (p.none) return;
  pixman_region32_t r;
  pixman_region32_init(&r);
  pixman_region32_intersect(&r, const_cast<pixman_region32_t*>(region), &dc.effective);
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(&r, &n);
  Bitmap& s = *dc.surface;
  if (p.solid && !(p.colour & kLeave) && rop2 == R2_COPYPEN) {
    // The whole picture in one colour on a picture still pending (see
    // Bitmap): it only takes the colour, so that erasing a new window and
    // then filling its background does not write its pixels twice. A picture
    // already written is filled below, through pixman's wide stores.
    if (s.pending && n == 1 && boxes[0].x1 <= 0 && boxes[0].y1 <= 0 && boxes[0].x2 >= s.width &&
        boxes[0].y2 >= s.height) {
      s.Fill(p.colour);
      pixman_region32_fini(&r);
      return;
    }
    // One colour copied: whole boxes at once through pixman's wide stores
    // (erasing a window, the bulk of a repaint); rows by hand if it declines.
    for (int i = 0; i < n; ++i) {
      const pixman_box32_t& b = boxes[i];
      if (pixman_fill(s.Row(0), static_cast<int>(s.stride), 32, b.x1, b.y1, b.x2 - b.x1,
                      b.y2 - b.y1, p.colour))
        continue;
      for (int64_t y = b.y1; y < b.y2; ++y)
        std::fill_n(s.Row(static_cast<int>(y)) + b.x1, b.x2 - b.x1, p.colour);
    }
    pixman_region32_fini(&r);
    return;
  }
  WithRop(rop2, [&](auto rr) {
    constexpr int R = decltype(rr)::value;
    for (int i = 0; i < n; ++i) {
      for (int64_t y = boxes[i].y1; y < boxes[i].y2; ++y) {
        uint32_t* d = s.Row(static_cast<int>(y));
        for (int64_t x = boxes[i].x1; x < boxes[i].x2; ++x) {
          uint32_t c = p.At(x, y);
          if (!(c & kLeave)) d[x] = Rop2T<R>(c, d[x]);
        }
      }
    }
  });
  pixman_region32_fini(&r);
}

void RingsToRegion(const std::vector<Ring>& rings, int fill_rule, pixman_region32_t* out) {
  std::vector<pixman_box32_t> boxes;
  double x0, y0, x1, y1;
  RingsBounds(rings, x0, y0, x1, y1);
  pixman_region32_fini(out);
  if (!(x0 <= x1)) {
    pixman_region32_init(out);
    return;
  }
  // Regions serve screens and pages: rows beyond +-2^18 are left out, so that
  // a hostile polygon cannot make billions of rows.
  static constexpr double kRows = 262144.0;
  auto clampi = [](double v) { return static_cast<int64_t>(std::clamp(v, -kRows, kRows)); };
  ScanRings(rings, fill_rule, clampi(std::floor(y0)), clampi(std::ceil(y1)) + 1,
            [&](int64_t y, int64_t a, int64_t b) {
              a = std::max<int64_t>(a, INT32_MIN);
              b = std::min<int64_t>(b, INT32_MAX);
              if (a < b) {
                boxes.push_back({static_cast<int32_t>(a), static_cast<int32_t>(y),
                                 static_cast<int32_t>(b), static_cast<int32_t>(y + 1)});
              }
            });
  pixman_region32_init_rects(out, boxes.data(), static_cast<int>(boxes.size()));
}

}  // namespace gdi
