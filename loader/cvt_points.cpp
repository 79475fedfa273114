// Point lists, dashes, patterns, tile-array parameters and sizes.
#include "loader/cvt_points.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cgmrt/rti/rti_packed.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_pairmap.h"
#include "loader/cvt_text.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"

namespace {

// Moves point lists, polygon sets, Béziers, dashes, pattern tables, tile-array parameters and
// sizes between element records and object geometry, in both directions. Most imports check the
// count, the VDC flag and the pointers, take a heap array and pass through ConvertPoints, which
// picks one compiled ImportRun loop for the list. Exports go the other way, point by point through
// CVT_ExportPoint into a new array. Arrays stored in a result belong to the caller from then on,
// and failure paths free whatever was taken before. Return codes are 0 for done, 1 for a bad
// argument or no memory, and 2 for an element that cannot be used, such as one with a negative
// count.
template <typename T>
T* NewArray(int64_t count) {
  // Counts end up in 32-bit fields, so a longer list is refused here rather than cut short later.
  if (count < 0 || count > INT32_MAX) return nullptr;
  // An empty list still gets one cleared element, so a null result means failure and never an
  // empty list.
  return static_cast<T*>(std::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

// The flag chooses which member of a VDC value is read, 1 the real and 0 the integer, so importers
// refuse other values before touching a coordinate.
bool FlagOk(int realVdc) {
  return realVdc == 0 || realVdc == 1;
}

// Points converted only to be rearranged: a short run is held in place,
// a longer one comes from the heap. Every point is written by the
// conversion before it is read, so the place needs no clearing.
class PointScratch {
 public:
  // Up to 64 points use the array inside the object and leave heap_ null, which free() accepts.
  // For a longer run points_ is whatever the heap gave, so a failed allocation shows as null from
  // points().
  explicit PointScratch(int64_t count)
      : heap_(count > kInPlace ? NewArray<OB_Point>(count) : nullptr),
        points_(count > kInPlace ? heap_ : inPlace_) {}
  ~PointScratch() { std::free(heap_); }
  // A copy's points_ would still point into the first object's inPlace_, or both destructors would
  // free the same heap block.
  PointScratch(const PointScratch&) = delete;
  PointScratch& operator=(const PointScratch&) = delete;
  // Null when a longer run found no memory.
  OB_Point* points() { return points_; }

 private:
  static constexpr int64_t kInPlace = 64;
  OB_Point inPlace_[kInPlace];
  // Has to stay declared before points_: members are initialised in declaration order, and points_
  // is set from this one.
  OB_Point* heap_;
  OB_Point* points_;
};

// Declared ahead because ImportList calls it, while its definition needs the run templates that
// follow.
void ConvertPoints(OB_Point* out, const CGM_Point* points, const RTI_PackedPoints* packed,
                   int count, int relative, int realVdc, int scaleFlag, double scale,
                   const UT_Transform* t, OB_PointsBox* box);

// `carved`: the points come from OB_NewPointList. `box` (may be null)
// gathers the points stored.
int ImportList(OB_PolylineGeometry* out, int kind, int relative, const RTI_PointList* e,
               int realVdc, int scaleFlag, double scale, const UT_Transform* t, bool carved = false,
               OB_PointsBox* box = nullptr) {
  if (!out || !e) return 1;
  *out = OB_PolylineGeometry{};
  // Tested after the result is cleared and before the point pointers, so a negative count gives 2
  // with an empty geometry even when the list has no points.
  if (e->count < 0) return 2;
  if (!FlagOk(realVdc) || (e->count > 0 && !e->points && !e->packed)) return 1;
  const RTI_PackedPoints* packed = e->packed;
  if (packed && (packed->real != realVdc || !t)) {
    // Read as another VDC type than the list's, or without a transform: as
    // the points decoded.
    std::vector<CGM_Point> decoded(static_cast<size_t>(e->count));
    RTI_UnpackPointsTo(*packed, e->count, decoded.data());
    // This list names no packed points, so the nested call takes the decoded path and cannot come
    // back here. The decoded vector need only outlive that call, since the geometry receives its
    // own array.
    const RTI_PointList list{e->count, e->incremental, decoded.data()};
    return ImportList(out, kind, relative, &list, realVdc, scaleFlag, scale, t, carved, box);
  }
  int64_t count = e->count;
  bool close = false;
  // A polygon of three or more points whose last point differs from its first gets the first one
  // repeated at its end. The square (0,0) (10,0) (10,10) (0,10) has dy = -10 and is stored with
  // five points; given with (0,0) already repeated, it keeps its five.
  if (kind == OB_CLOSED_POLYGON && count > 2) {
    // CVT_VdcValue, taken here for the list's first and last points.
    auto value = [realVdc, packed, e](int64_t index) {
      // Packed coordinates are numbered x0, y0, x1, y1 and so on, so the last point of four has
      // coordinates 6 and 7. Decoded points are read by the same numbering, odd numbers being y.
      if (packed) return RTI_PackedCoordinate(*packed, index);
      const CGM_VdcValue& v = index % 2 ? e->points[index / 2].y : e->points[index / 2].x;
      return realVdc ? v.r : static_cast<double>(v.i);
    };
    const int64_t last = 2 * (count - 1);
    double dx = value(0) - value(last);
    double dy = value(1) - value(last + 1);
    close = std::fabs(dx) >= 0.0001 || std::fabs(dy) >= 0.0001;
  }
  // Every point of a list that has any is written below: only an empty
  // list's placeholder needs clearing.
  const int64_t size = count + (close ? 1 : 0);
  // A list with points skips clearing, whichever allocator serves it. A size of 0 goes to NewArray
  // for its placeholder, and so does one past INT32_MAX (that many points plus the closing one),
  // which NewArray refuses, so the import returns 1.
  OB_Point* points = size > 0 && size <= INT32_MAX
                         ? (carved ? OB_NewPointList(size)
                                   : static_cast<OB_Point*>(
                                         std::malloc(static_cast<size_t>(size) * sizeof(OB_Point))))
                         : NewArray<OB_Point>(size);
  if (!points) return 1;
  // Takes the element's own count, not the size: the slot kept for a closing point is not written
  // here and must not be read before it is filled below.
  ConvertPoints(points, e->points, packed, e->count, relative, realVdc, scaleFlag, scale, t, box);
  // Increments (5,5) (10,0) (0,10) (-10,-10), untransformed, differ at first and last, so a slot
  // was kept; they add up to (5,5) (15,5) (15,15) (5,5), which is closed already. The slot then
  // stays unused and outside npoints, which is 4.
  if (close && relative) {
    // Incremental points: compare the positions they add up to.
    close = std::fabs(points[0].x - points[count - 1].x) >= 0.0001f ||
            std::fabs(points[0].y - points[count - 1].y) >= 0.0001f;
  }
  // The box does not get this point and does not need it, since it repeats one already gathered.
  if (close) points[count++] = points[0];
  out->kind = kind;
  out->npoints = static_cast<int32_t>(count);
  out->points = points;
  return 0;
}

}  // namespace

namespace {

// Where a run's coordinates come from: points the reader decoded, of
// either VDC type, or the bytes of a packed list in one of its codings.
struct DecodedReals {
  const CGM_Point* p;
  double X(int i) const { return p[i].x.r; }
  double Y(int i) const { return p[i].y.r; }
};
struct DecodedIntegers {
  const CGM_Point* p;
  double X(int i) const { return static_cast<double>(p[i].x.i); }
  double Y(int i) const { return static_cast<double>(p[i].y.i); }
};
template <int Size, bool Real>
struct PackedValues {
  const unsigned char* bytes;
  // Point i has its x at value 2i and its y at 2i + 1. The doubling is done in 64 bits because it
  // would overflow an int from 2^30 points on.
  double X(int i) const { return RTI_PackedValue<Size, Real>(bytes, 2 * int64_t{i}); }
  double Y(int i) const { return RTI_PackedValue<Size, Real>(bytes, 2 * int64_t{i} + 1); }
};

// The points of a list through a transform, each the same value to the bit
// as CVT_ImportPoint gives it: the coordinates' source, the scaling and the
// incremental sums are decided once for the list instead of at every point.
// Boxed: each point is also added to the box as it is stored, in order.
#if defined(__SSE2__)
// With SSE2 a point's two coordinates go through the transform together
// (CVT_PairMap), and the incremental sums are taken lane by lane.
// The box takes the pair at once as OB_PointsBox::Add takes a point: the
// packed minimum of (x, y) and the box answers (x < min) ? x : min in each
// lane, as std::min(min, x) does, NaN included (either one NaN gives the
// box's own value), and the maximum likewise.
template <typename Source, bool Scaled, bool Relative, bool Boxed>
void ImportRun(OB_Point* out, Source source, int count, double scale, const UT_Transform& t,
               OB_PointsBox* box) {
  const CVT_PairMap map(t, scale);
  __m128 sum = _mm_setzero_ps();
  __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
  // Callers pass a null box when Boxed is false, so the box may be touched only behind this test.
  if (Boxed) {
    // The box's array holds the two lows first and the two highs after them. Both pairs are loaded
    // once here, kept in registers through the loop and written back after it, so the box is out
    // of date until the run ends.
    low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(box->b)));
    high = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(box->b + 2)));
  }
  for (int i = 0; i < count; ++i) {
    __m128 p = map.Map(_mm_set1_pd(source.X(i)), _mm_set1_pd(source.Y(i)));
    // The mapped point is already narrowed to floats here and is narrowed again after scaling.
    // Scaling in doubles before the first narrowing could change the last bit.
    if (Scaled) p = map.Scale(p);
    // The sum takes in the scaled increments: steps of 10 and 5 along x with a scale of 2 give
    // positions 20 and 30.
    if (Relative) p = sum = _mm_add_ps(sum, p);
    // One store writes x and y together, which relies on y lying directly after x in OB_Point.
    _mm_storel_pi(reinterpret_cast<__m64*>(&out[i].x), p);
    // The pair store leaves the flags alone and the list may come from plain malloc, so they have
    // to be cleared here.
    out[i].flags = 0;
    if (Boxed) {
      // The box's value must stay the second operand: the instruction answers that one when either
      // is NaN, so swapping them would let a NaN point spoil the box.
      low = _mm_min_ps(p, low);
      high = _mm_max_ps(p, high);
    }
  }
  if (Boxed) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(box->b), _mm_castps_si128(low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(box->b + 2), _mm_castps_si128(high));
  }
}
#else
template <typename Source, bool Scaled, bool Relative, bool Boxed>
void ImportRun(OB_Point* out, Source source, int count, double scale, const UT_Transform& t,
               OB_PointsBox* box) {
  const double a = t.a, b = t.b, c = t.c, d = t.d, e = t.e, f = t.f;
  float sx = 0, sy = 0;
  // Without Boxed the pointer is null, so an empty box stands in and is never used.
  OB_PointsBox gathered = Boxed ? *box : OB_PointsBox{};
  for (int i = 0; i < count; ++i) {
    const double x = source.X(i);
    const double y = source.Y(i);
    // The sum is taken in doubles, narrowed to float, and only then scaled and narrowed again.
    // This order is what keeps the result equal to the packed version's.
    float px = static_cast<float>(a * x + c * y + e);
    float py = static_cast<float>(b * x + d * y + f);
    if (Scaled) {
      px = static_cast<float>(px * scale);
      py = static_cast<float>(py * scale);
    }
    if (Relative) {
      sx += px, sy += py;
      px = sx, py = sy;
    }
    out[i] = OB_Point{px, py, 0};
    if (Boxed) gathered.Add(px, py);
  }
  if (Boxed) *box = gathered;
}
#endif

template <bool Boxed, typename Source>
void ImportRun(OB_Point* out, Source source, int count, bool relative, bool scaled, double scale,
               const UT_Transform& t, OB_PointsBox* box) {
  // Turns the two runtime choices into template arguments, so one of four loops runs with no test
  // of either inside it.
  if (relative) {
    scaled ? ImportRun<Source, true, true, Boxed>(out, source, count, scale, t, box)
           : ImportRun<Source, false, true, Boxed>(out, source, count, scale, t, box);
  } else {
    scaled ? ImportRun<Source, true, false, Boxed>(out, source, count, scale, t, box)
           : ImportRun<Source, false, false, Boxed>(out, source, count, scale, t, box);
  }
}

template <bool Boxed>
void ImportRun(OB_Point* out, const CGM_Point* points, const RTI_PackedPoints* packed, int count,
               bool relative, int realVdc, bool scaled, double scale, const UT_Transform& t,
               OB_PointsBox* box) {
  // The source is a generic argument, so each kind of source below gets its own compiled loops and
  // its X and Y can be inlined.
  const auto run = [&](auto source) {
    ImportRun<Boxed>(out, source, count, relative, scaled, scale, t, box);
  };
  if (!packed) {
    realVdc ? run(DecodedReals{points}) : run(DecodedIntegers{points});
  } else if (packed->real) {
    // The reader must pack reals in 4 or 8 bytes and integers in 2 or 4: no other size is tested
    // for, and whatever is not the first is read as the second.
    packed->size == 4 ? run(PackedValues<4, true>{packed->bytes})
                      : run(PackedValues<8, true>{packed->bytes});
  } else {
    packed->size == 2 ? run(PackedValues<2, false>{packed->bytes})
                      : run(PackedValues<4, false>{packed->bytes});
  }
}

// The points of a checked list, as CVT_CgmPoints2Points converts them, also
// gathered into `box` when it is given. Packed points come with a transform
// and in the VDC type asked for.
void ConvertPoints(OB_Point* out, const CGM_Point* points, const RTI_PackedPoints* packed,
                   int count, int relative, int realVdc, int scaleFlag, double scale,
                   const UT_Transform* t, OB_PointsBox* box) {
  if (t) {
    // Only the value 1 turns scaling on; any other flag leaves the transformed coordinates as they
    // are.
    const bool scaled = scaleFlag == 1;
    if (box) {
      ImportRun<true>(out, points, packed, count, relative, realVdc, scaled, scale, *t, box);
    } else {
      ImportRun<false>(out, points, packed, count, relative, realVdc, scaled, scale, *t, nullptr);
    }
    return;
  }
  // Reached only without a transform, and then the points are decoded ones: ImportList unpacks a
  // packed list in that case, and CVT_CgmPoints2Points has none to pass.
  float sx = 0, sy = 0;
  for (int i = 0; i < count; ++i) {
    OB_Point p = CVT_ImportPoint(&points[i], realVdc, scaleFlag, scale, t);
    if (relative) {
      sx += p.x, sy += p.y;
      p.x = sx, p.y = sy;
    }
    out[i] = p;
  }
  // Takes the stored points in one go, so for incremental lists the box covers the summed
  // positions, not the increments.
  if (box) box->Add(out, count);
}

}  // namespace

// The caller supplies room for `count` points and must have checked realVdc, which is not tested
// here. With a count of 0 the source may be null, but `out` may not.
int CVT_CgmPoints2Points(OB_Point* out, const CGM_Point* points, int count, int relative,
                         int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  if (count < 0) return 2;
  if (!out || (count > 0 && !points)) return 1;
  ConvertPoints(out, points, nullptr, count, relative, realVdc, scaleFlag, scale, t, nullptr);
  return 0;
}

int CVT_CgmPolyline2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PointList* e,
                             int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  return ImportList(out, OB_POLYLINE, relative, e, realVdc, scaleFlag, scale, t);
}

// The points are stored just as for a polyline, in the same order and number; only the kind says
// that they are read as separate pairs.
int CVT_CgmDisjointPolyline2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PointList* e,
                                     int realVdc, int scaleFlag, double scale,
                                     const UT_Transform* t) {
  return ImportList(out, OB_DISJOINT_PAIRS, relative, e, realVdc, scaleFlag, scale, t);
}

// May store one point more than the element has, since an open outline is closed, so users must go
// by npoints and not by the element's count.
int CVT_CgmPolygon2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PointList* e,
                            int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  return ImportList(out, OB_CLOSED_POLYGON, relative, e, realVdc, scaleFlag, scale, t);
}

int CVT_CgmPointList2CarvedGeometry(OB_PolylineGeometry* out, int kind, int relative,
                                    const RTI_PointList* e, int realVdc, int scaleFlag,
                                    double scale, const UT_Transform* t, OB_PointsBox* box) {
  // A polygon set also needs edge words, which a plain point list does not carry, so it is refused
  // along with other kinds, before the result is touched.
  if (kind != OB_POLYLINE && kind != OB_DISJOINT_PAIRS && kind != OB_CLOSED_POLYGON) return 1;
  return ImportList(out, kind, relative, e, realVdc, scaleFlag, scale, t, true, box);
}

int CVT_CgmPolygonSetPoints2Points(OB_Point* out, int32_t* words, const RTI_PolygonSet* e,
                                   int relative, int realVdc, int scaleFlag, double scale,
                                   const UT_Transform* t) {
  // A null element counts as unusable here and gives 2, whereas CVT_CgmPolygonSet2Polyline has
  // already answered 1 for it.
  if (!e || e->count < 0) return 2;
  if (!out || !words || (e->count > 0 && !e->vertices)) return 1;
  float sx = 0, sy = 0;
  for (int i = 0; i < e->count; ++i) {
    OB_Point p = CVT_ImportPoint(&e->vertices[i].point, realVdc, scaleFlag, scale, t);
    if (relative) {
      sx += p.x, sy += p.y;
      p.x = sx, p.y = sy;
    }
    out[i] = p;
    int flag = e->vertices[i].edgeFlag;
    // Edge flags 0 to 3 are stored as words 1 to 4, and a flag out of range is stored as 2. So 3
    // becomes 4 and 7 becomes 2, which CVT_PolygonSetPoints2CgmPoints writes back as flag 1.
    words[i] = flag >= 0 && flag <= 3 ? flag + 1 : 2;
  }
  return 0;
}

int CVT_CgmPolygonSet2Polyline(OB_PolylineGeometry* out, int relative, const RTI_PolygonSet* e,
                               int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  if (!out || !e) return 1;
  *out = OB_PolylineGeometry{};
  if (e->count < 0) return 2;
  if (!FlagOk(realVdc)) return 1;
  OB_Point* points = NewArray<OB_Point>(e->count);
  int32_t* words = NewArray<int32_t>(e->count);
  // One path cleans up for either allocation failing and for a refused conversion. The pointer
  // tests must come first, so that the conversion never runs without both arrays.
  if (!points || !words ||
      CVT_CgmPolygonSetPoints2Points(points, words, e, relative, realVdc, scaleFlag, scale, t)) {
    std::free(points);
    std::free(words);
    return 1;
  }
  out->kind = OB_POLYGON_SET;
  out->npoints = e->count;
  out->points = points;
  out->edgeFlags = words;
  return 0;
}

int CVT_CgmPolymarker2Polymarker(HV_PolymarkerObject* out, int relative, const RTI_PointList* e,
                                 int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  OB_PolylineGeometry g;
  if (!out) return 1;
  // The list is built in a local geometry, so a failure leaves the marker object as it was and
  // with nothing to free. On success the object takes over the array.
  int r = ImportList(&g, OB_POLYLINE, relative, e, realVdc, scaleFlag, scale, t);
  if (r) return r;
  out->npoints = g.npoints;
  out->points = g.points;
  return 0;
}

int CVT_CgmPolygon2RegularPolygon(OB_PolygonGeometry* out, int relative, const RTI_PointList* e,
                                  int realVdc, int scaleFlag, double scale, const UT_Transform* t) {
  if (!out || !e) return 1;
  if (e->count < 0) return 2;
  // Works from decoded points alone: a list that brings only packed ones is refused with 1.
  if (!FlagOk(realVdc) || (e->count > 0 && !e->points)) return 1;
  // The extra place is for the repeated first vertex; the addition is done in 64 bits so that the
  // largest count cannot overflow.
  OB_Point* vertices = NewArray<OB_Point>(static_cast<int64_t>(e->count) + 1);
  if (!vertices) return 1;
  CVT_CgmPoints2Points(vertices, e->points, e->count, relative, realVdc, scaleFlag, scale, t);
  // The vertex list ends where it began, but `sides` does not count the repeat: a triangle has
  // sides 3 and four stored vertices. With no points there is only the cleared placeholder.
  if (e->count > 0) vertices[e->count] = vertices[0];
  out->sides = e->count;
  out->vertices = vertices;
  return 0;
}

// Writes into the caller's own array, which must have room for all the symbol's points; nothing is
// allocated.
int CVT_CgmPointsInto(OB_Point* out, int relative, const RTI_Symbol* e, int realVdc, int scaleFlag,
                      double scale, const UT_Transform* t) {
  if (!e) return 1;
  if (!FlagOk(realVdc)) return 1;
  return CVT_CgmPoints2Points(out, e->points, e->count, relative, realVdc, scaleFlag, scale, t);
}

int CVT_CgmContinuousBezier2Bezier(HV_BezierObject* out, int relative, const RTI_Polybezier* e,
                                   int realVdc, int scaleFlag, double scale,
                                   const UT_Transform* t) {
  if (!out || !e) return 1;
  if (e->count < 0) return 2;
  if (!FlagOk(realVdc) || e->count < 1 || !e->points) return 1;
  // Each curve after the first anchor takes three points, and points that do not complete one are
  // dropped. Seven points give d = 2 and used = 7, so three anchors; nine points give the same. A
  // single point gives one anchor and no curve.
  int d = (e->count - 1) / 3;
  int used = 3 * d + 1;
  // Every point of the block is written below, so it is not cleared first
  // (and a load's heap calls stay with malloc, whose code is then the only
  // allocator code that runs for each part of a drawing).
  auto* segments = static_cast<OB_BezierSegment*>(
      std::malloc((static_cast<size_t>(d) + 1) * sizeof(OB_BezierSegment)));
  if (!segments) return 1;
  // The segments hold their points in, anchor, out: from the first anchor
  // on they are the element's points in order (anchor, out, in, anchor,
  // ...), converted straight into place. The first segment's in and the
  // last one's out are cleared.
  static_assert(sizeof(OB_BezierSegment) == 3 * sizeof(OB_Point) &&
                    offsetof(OB_BezierSegment, anchor) == sizeof(OB_Point),
                "a segment is its three points, one after the other");
  // Steps over the first segment's `in`, so that p[0] is the first anchor. The block has 3(d + 1)
  // = used + 2 points, hence p[-1] and p[used] are its two ends: for d = 2, nine points with
  // indices -1 to 7.
  OB_Point* p = reinterpret_cast<OB_Point*>(segments) + 1;
  p[-1] = OB_Point{};
  p[used] = OB_Point{};
  CVT_CgmPoints2Points(p, e->points, used, relative, realVdc, scaleFlag, scale, t);
  out->continuity = 2;
  out->nanchors = d + 1;
  out->anchors = segments;
  return 0;
}

int CVT_CgmDiscontinuousBezier2Segments(OB_BezierSegment* out, int relative,
                                        const RTI_Polybezier* e, int realVdc, int scaleFlag,
                                        double scale, const UT_Transform* t) {
  if (!out || !e) return 1;
  if (e->count < 0) return 2;
  if (!FlagOk(realVdc) || (e->count > 0 && !e->points)) return 1;
  // Four points make one curve of its own: anchor, out, in, anchor. Ten points give two curves,
  // the last two points being dropped. The caller must supply two segments for each curve.
  int groups = e->count / 4;
  // Up to 16 curves fit the scratch without a heap call.
  PointScratch scratch(static_cast<int64_t>(groups) * 4);
  OB_Point* p = scratch.points();
  if (!p) return 1;
  // All groups are converted in one run, so incremental points keep adding up from one curve to
  // the next.
  CVT_CgmPoints2Points(p, e->points, groups * 4, relative, realVdc, scaleFlag, scale, t);
  for (int g = 0; g < groups; ++g) {
    // Cleared first because only the handles that face each other get a value: the first segment's
    // `in` and the second one's `out` stay zero.
    out[2 * g] = OB_BezierSegment{};
    out[2 * g + 1] = OB_BezierSegment{};
    out[2 * g].anchor = p[4 * g];
    out[2 * g].out = p[4 * g + 1];
    out[2 * g + 1].in = p[4 * g + 2];
    out[2 * g + 1].anchor = p[4 * g + 3];
  }
  return 0;
}

// ---- export -------------------------------------------------------------

int CVT_Points2CgmPoints(CGM_Point** out, int realVdc, int scaleFlag, double scale, int count,
                         const OB_Point* points) {
  if (!out) return 1;
  *out = nullptr;
  if (count < 0) return 2;
  if (!FlagOk(realVdc) || (count > 0 && !points)) return 1;
  // A count of 0 still yields an array, which the caller has to free like any other.
  CGM_Point* list = NewArray<CGM_Point>(count);
  if (!list) return 1;
  for (int i = 0; i < count; ++i)
    CVT_ExportPoint(&list[i], points[i].x, points[i].y, realVdc, scaleFlag, scale);
  *out = list;
  return 0;
}

int CVT_PointList2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale, int count,
                            const OB_Point* points) {
  // Refuses a null point array even for a count of 0, which CVT_Points2CgmPoints on its own would
  // accept.
  if (!out || !points) return 1;
  *out = RTI_PointList{};
  // Every failure becomes 1 here, a negative count included. The count is set only afterwards, so
  // a failed record stays empty.
  if (CVT_Points2CgmPoints(&out->points, realVdc, scaleFlag, scale, count, points)) return 1;
  out->count = count;
  return 0;
}

int CVT_Polyline2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                           const OB_PolylineGeometry* g) {
  if (!g) return 1;
  return CVT_PointList2CgmPoints(out, realVdc, scaleFlag, scale, g->npoints, g->points);
}

int CVT_Polymarker2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                             const HV_PolymarkerObject* m) {
  if (!m) return 1;
  return CVT_PointList2CgmPoints(out, realVdc, scaleFlag, scale, m->npoints, m->points);
}

int CVT_RegularPolygon2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolygonGeometry* polygon) {
  if (!polygon || polygon->sides < 1) return 1;
  // Stored vertices are preferred to computed ones. Passing `sides` as the count leaves out the
  // closing repeat that an imported polygon holds.
  if (polygon->vertices)
    return CVT_PointList2CgmPoints(out, realVdc, scaleFlag, scale, polygon->sides,
                                   polygon->vertices);
  // Used only until the export has made its own copy, then freed whatever the export returned. It
  // has one place more than the sides, as imported vertex lists do.
  OB_Point* v = NewArray<OB_Point>(static_cast<int64_t>(polygon->sides) + 1);
  if (!v) return 1;
  OB_ComputePolygonVertices(v, polygon);
  int r = CVT_PointList2CgmPoints(out, realVdc, scaleFlag, scale, polygon->sides, v);
  std::free(v);
  return r;
}

int CVT_PolygonSetPoints2CgmPoints(RTI_PolygonSetVertex* out, int realVdc, int scaleFlag,
                                   double scale, const OB_PolylineGeometry* g) {
  if (!out || !g || (g->npoints > 0 && !g->points)) return 1;
  for (int i = 0; i < g->npoints; ++i) {
    CVT_ExportPoint(&out[i].point, g->points[i].x, g->points[i].y, realVdc, scaleFlag, scale);
    // A geometry without edge words is written as if each word were 1, which becomes flag 0.
    int w = g->edgeFlags ? g->edgeFlags[i] : 1;
    // The inverse of the import: words 2 to 4 become flags 1 to 3, and anything else becomes 0.
    out[i].edgeFlag = w >= 2 && w <= 4 ? w - 1 : 0;
  }
  return 0;
}

int CVT_PolygonSet2CgmPolygonSet(RTI_PolygonSet* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolylineGeometry* g) {
  if (!out || !g) return 1;
  *out = RTI_PolygonSet{};
  if (g->npoints < 0) return 2;
  if (!FlagOk(realVdc)) return 1;
  RTI_PolygonSetVertex* v = NewArray<RTI_PolygonSetVertex>(g->npoints);
  // The null test has to come first, so the conversion never sees a missing array. The record was
  // cleared above and is filled only after success.
  if (!v || CVT_PolygonSetPoints2CgmPoints(v, realVdc, scaleFlag, scale, g)) {
    std::free(v);
    return 1;
  }
  out->count = g->npoints;
  out->vertices = v;
  return 0;
}

namespace {

// The dash pattern of one line type, in units along the line. A whole period puts out the points
// at the first `perPeriod` offsets, two for each dash, and offsets[perPeriod] is how far the start
// then moves on. For what remains of a segment, `tails` gives the number of points, looked up at
// the first offset not less than the remainder.
struct DashTable {
  int lineType;
  int period;
  int perPeriod;
  int offsetCount;
  int offsets[7];
  int tails[7];
};

constexpr DashTable kDashes[] = {
    {2, 2, 2, 3, {0, 1, 2}, {2, 2, 4}},
    {4, 17, 4, 5, {0, 13, 14, 16, 17}, {2, 2, 4, 4, 6}},
    {5, 20, 6, 7, {0, 12, 13, 15, 16, 18, 19}, {2, 2, 4, 4, 6, 6, 8}},
    {9, 16, 2, 3, {0, 13, 16}, {2, 2, 4}},
    {12, 8, 2, 3, {0, 7, 8}, {2, 2, 4}},
};

// Null means that the line type is not drawn from dashes here; CVT_StyledPolyline2CgmPoints then
// writes the line whole.
const DashTable* DashesOf(int lineType) {
  for (const DashTable& d : kDashes)
    if (d.lineType == lineType) return &d;
  return nullptr;
}

// Most dash points one export makes.
constexpr int64_t kMaxDashPoints = int64_t{1} << 24;

// Limits a value only on the side of `to`, whichever way the segment runs: going from 0 to 40, 47
// becomes 40; going from 30 to 0, -5 becomes 0. The side of `from` is not limited.
float Clamp(float v, float from, float to) {
  if (from <= to) return v > to ? to : v;
  return v < to ? to : v;
}

}  // namespace

// Cuts each segment into dashes in two passes, the first counting the points and the second
// writing them. Both must compute length, remainder and tail alike, or the writes would not fit
// the array. The pattern starts afresh at each vertex. Fewer than two points give a count of 0 and
// a placeholder array that still has to be freed.
int CVT_ExpandLineStyle(const OB_PolylineGeometry* g, int lineType, OB_Point** points, int* count) {
  if (!points || !count) return 1;
  *points = nullptr;
  *count = 0;
  const DashTable* d = DashesOf(lineType);
  if (!g || !d || g->npoints < 0 || (g->npoints > 0 && !g->points)) return 1;
  // A tail never uses more offsets than the table holds (type 5's last tail
  // would reach past its offsets; that dash would lie on the segment's end).
  int maxTail = (d->offsetCount - 1) & ~1;
  // For type 4 a remainder of 6 stops at offset 13 and gives 2 points, one dash; a remainder of 15
  // stops at 16 and gives 4.
  auto tailOf = [&](int64_t r) {
    for (int j = 0; j < d->offsetCount; ++j)
      if (r <= d->offsets[j]) return d->tails[j] < maxTail ? d->tails[j] : maxTail;
    return maxTail;
  };
  int64_t total = 0;
  for (int i = 0; i + 1 < g->npoints; ++i) {
    double len =
        std::hypot(g->points[i + 1].x - g->points[i].x, g->points[i + 1].y - g->points[i].y);
    // Written as a negated comparison so that NaN is refused along with huge and infinite lengths,
    // before the cast to an integer, which would be undefined for them.
    if (!(len < 1e15)) return 1;
    int64_t L = static_cast<int64_t>(len);
    // Type 4 over a length of 40 has two whole periods of 17 with 4 points each, and a remainder
    // of 6 with 2 points: 10 in all.
    total += L / d->period * d->perPeriod + tailOf(L % d->period);
    // Checked after every segment, so the running total cannot overflow however many segments
    // there are, and the final count fits an int.
    if (total > kMaxDashPoints) return 1;
  }
  OB_Point* out = NewArray<OB_Point>(total);
  if (!out) return 1;
  int64_t n = 0;
  for (int i = 0; i + 1 < g->npoints; ++i) {
    OB_Point P = g->points[i], Q = g->points[i + 1];
    double len = std::hypot(Q.x - P.x, Q.y - P.y);
    int64_t L = static_cast<int64_t>(len);
    // For a segment of no length the angle is 0, and the clamping below brings both points of its
    // one dash onto the vertex.
    double theta = std::atan2(Q.y - P.y, Q.x - P.x);
    double c = std::cos(theta), s = std::sin(theta);
    int64_t q = L / d->period;
    // The running start is kept in doubles, so that rounding does not build up over many periods.
    double bx = P.x, by = P.y;
    for (int64_t k = 0; k < q; ++k) {
      for (int t = 0; t < d->perPeriod; ++t)
        out[n++] = OB_Point{static_cast<float>(bx + d->offsets[t] * c),
                            static_cast<float>(by + d->offsets[t] * s), 0};
      bx += d->offsets[d->perPeriod] * c;
      by += d->offsets[d->perPeriod] * s;
    }
    int tail = tailOf(L % d->period);
    // The last dashes may reach past the segment, so they are cut at its end. In the example of
    // length 40 the start has come to 34, and the dash from 34 to 47 becomes 34 to 40.
    for (int t = 0; t < tail; ++t)
      out[n++] = OB_Point{Clamp(static_cast<float>(bx + d->offsets[t] * c), P.x, Q.x),
                          Clamp(static_cast<float>(by + d->offsets[t] * s), P.y, Q.y), 0};
  }
  *points = out;
  *count = static_cast<int>(n);
  return 0;
}

int CVT_StyledPolyline2CgmPoints(RTI_PointList* out, int realVdc, int scaleFlag, double scale,
                                 const OB_PolylineGeometry* g, int lineType) {
  if (!out || !g) return 1;
  // Any type without a table entry goes out as the connected line. Otherwise the list holds
  // separate dashes of two points each, measured in object units before export scaling.
  if (!DashesOf(lineType)) return CVT_Polyline2CgmPoints(out, realVdc, scaleFlag, scale, g);
  OB_Point* dashes = nullptr;
  int count = 0;
  if (CVT_ExpandLineStyle(g, lineType, &dashes, &count)) return 1;
  int r = CVT_PointList2CgmPoints(out, realVdc, scaleFlag, scale, count, dashes);
  std::free(dashes);
  return r;
}

int CVT_Bezier2CgmPolybezier(RTI_Polybezier* out, int realVdc, int scaleFlag, double scale,
                             const HV_BezierObject* curve) {
  if (!out || !curve || curve->nanchors < 2 || !curve->anchors) return 1;
  *out = RTI_Polybezier{};
  int c = curve->nanchors;
  // The first anchor's `in` and the last one's `out` belong to no curve and are left out: three
  // anchors give 7 points, anchor, out, in, anchor, out, in, anchor. NewArray refuses totals
  // beyond 32 bits, so the casts to int below hold.
  int64_t n = 3 * static_cast<int64_t>(c) - 2;
  OB_Point* p = NewArray<OB_Point>(n);
  if (!p) return 1;
  int64_t k = 0;
  for (int i = 0; i < c; ++i) {
    const OB_BezierSegment& s = curve->anchors[i];
    if (i > 0) p[k++] = s.in;
    p[k++] = s.anchor;
    if (i < c - 1) p[k++] = s.out;
  }
  int r = CVT_Points2CgmPoints(&out->points, realVdc, scaleFlag, scale, static_cast<int>(n), p);
  std::free(p);
  if (r) return 1;
  out->count = static_cast<int>(n);
  out->continuity = curve->continuity;
  return 0;
}

// ---- patterns -----------------------------------------------------------

int CVT_CgmPatternTable2Pattern(OB_PatternEntry* out, const RTI_PatternTable* e,
                                const ZXK_CgmColorTable* table, float colourScale,
                                float colourOffset) {
  if (!out || !e) return 1;
  if (e->nx < 1 || e->ny < 1 || e->length < 0 || (e->length > 0 && !e->data)) return 2;
  int p = e->precision;
  if (p != 1 && p != 2 && p != 4 && p != 8 && p != 16 && p != 24 && p != 32) return 2;
  int components = e->colourMode == 1 ? 3 : 1;
  // Each component's bits are rounded up to whole bytes: 9 cells of 4 bits are 36 bits, so 5
  // bytes, or 15 with three components. The bits read below, nx times components times p,
  // therefore never run past the row.
  int64_t rowBytes = (static_cast<int64_t>(e->nx) * p + 7) / 8 * components;
  if (rowBytes * e->ny > e->length) return 2;
  // Cells of other precisions become one byte a value in rows of whole bytes.
  int64_t pitch = p == 1 || p == 8 ? rowBytes : static_cast<int64_t>(e->nx) * components;
  // Keeps the buffer to 2^28 bytes, whatever sizes the element claims.
  if (pitch * e->ny > (int64_t{1} << 28)) return 2;
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch * e->ny), 1));
  if (!pixels) return 1;
  // At 1 and 8 bits the rows already have the layout wanted, so they are copied with their
  // padding.
  if (p == 1 || p == 8) {
    std::memcpy(pixels, e->data, static_cast<size_t>(pitch * e->ny));
  } else {
    for (int y = 0; y < e->ny; ++y) {
      const uint8_t* row = e->data + rowBytes * y;
      for (int64_t i = 0; i < pitch; ++i) {
        int64_t bit = i * p;
        uint32_t v = 0;
        // Bits are taken from the highest down, across byte borders where needed: at 4 bits the
        // byte 0xA7 gives 10 and then 7.
        for (int b = 0; b < p; ++b, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
        // Values under 8 bits are kept unscaled. Wider single values keep their low byte, while
        // wider colour components go through the colour mapping or, with scale 1 and offset 0,
        // keep their high byte: 0xABCD at 16 bits becomes 0xAB.
        if (p < 8)
          pixels[pitch * y + i] = static_cast<uint8_t>(v);
        else if (components == 1)
          pixels[pitch * y + i] = static_cast<uint8_t>(v & 0xFF);
        else if (colourScale != 1.0f || colourOffset != 0.0f)
          pixels[pitch * y + i] = static_cast<uint8_t>(
              CVT_MapComponent(static_cast<int32_t>(v), colourScale, colourOffset));
        else
          pixels[pitch * y + i] = static_cast<uint8_t>(v >> (p - 8));
      }
    }
  }
  IMG_Image* image = nullptr;
  if (_CVT_CgmImageData2Image(&image, e->nx, e->ny, pixels, pitch * e->ny, 0, p == 1 ? 1 : 8,
                              e->colourMode, table, colourScale, colourOffset)) {
    std::free(pixels);
    return 1;
  }
  // Until the image exists the pixels are freed here on failure; from now on they stay with the
  // image and must not be freed separately.
  IMG_Attr own = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  IMG_SetImageAttributes(image, &own, 1);
  out->width = e->nx;
  out->height = e->ny;
  out->image = image;
  return 0;
}

int CVT_Pattern2CgmPatternTable(RTI_PatternTable* out, int index, const OB_PatternEntry* pattern,
                                int clamp, IMG_Image** cropped) {
  if (cropped) *cropped = nullptr;
  if (!out || !pattern || !pattern->image) return 1;
  IMG_Image* image = pattern->image;
  int w = pattern->width, h = pattern->height;
  // Keeps the corner at 0, 0 and cuts each side to at most 16: a 20 by 10 pattern becomes 16 by
  // 10. The pattern's own image is not changed.
  if (clamp && (w > 16 || h > 16)) {
    w = w > 16 ? 16 : w;
    h = h > 16 ? 16 : h;
    // The cut is created with the source's row padding.
    IMG_Attr attrs[1] = {IMG_AttrInt(IMG_TAG_ROW_PADDING, IMG_GetRowPadding(image))};
    IMG_Image* cut = nullptr;
    if (IMG_CreateImage(&cut, IMG_GetPixelFormat(image), w, h, attrs, 1)) return 1;
    // Without the source's colour map the copied index values would no longer name the same
    // colours.
    if (IMG_GetColorMap(image)) {
      IMG_Attr map = IMG_AttrPtr(IMG_TAG_COLORMAP, IMG_GetColorMap(image));
      IMG_SetImageAttributes(cut, &map, 1);
    }
    if (IMG_CopyRect(cut, 0, 0, w, h, image, 0, 0, nullptr)) {
      IMG_DestroyImage(cut);
      return 1;
    }
    image = cut;
    // The caller must destroy the cut, but only after the record has been used.
    if (cropped) *cropped = cut;
  }
  out->index = index;
  out->nx = w;
  out->ny = h;
  out->precision = IMG_GetBitsPerPixel(image) < 2 ? 1 : 8;
  out->length = IMG_GetImageRowBytes(image) * h;
  // Points into the image's own pixels, so the image has to outlive the record and the record's
  // user must not free the data.
  out->data = IMG_GetPixels(image);
  if (image != pattern->image && !cropped) IMG_DestroyImage(image);
  return 0;
}

// ---- tile arrays --------------------------------------------------------

int CVT_CgmBeginTileArray2TileArray(OB_TileArrayGeometry* out, const RTI_TileArray* e, int realVdc,
                                    int scaleFlag, double scale, const UT_Transform* t) {
  if (!out || !e || !FlagOk(realVdc)) return 1;
  // Multiplied in 64 bits, so that large counts cannot wrap around below the limit.
  int64_t tiles = static_cast<int64_t>(e->tilesInPath) * e->tilesInLine;
  // Both factors are tested on their own because two negative ones would give a positive product:
  // -2 by -3 would pass as 6 tiles. Nothing has been written to the geometry yet.
  if (e->tilesInPath < 1 || e->tilesInLine < 1 || tiles > CVT_MAX_TILES) return 1;
  auto* table =
      static_cast<HV_TileEntry*>(std::calloc(static_cast<size_t>(tiles), sizeof(HV_TileEntry)));
  if (!table) return 1;
  OB_Point pos = CVT_ImportPoint(&e->position, realVdc, scaleFlag, scale, t);
  out->position[0] = pos.x;
  out->position[1] = pos.y;
  out->pathDirection = e->cellPath;
  out->lineDirection = e->lineProgression;
  out->pathTiles = e->tilesInPath;
  out->lineTiles = e->tilesInLine;
  out->pathCellsPerTile = e->cellsPerTileInPath;
  out->lineCellsPerTile = e->cellsPerTileInLine;
  out->pathDensity =
      static_cast<float>(scaleFlag == 1 ? e->cellSizeInPath / scale : e->cellSizeInPath);
  out->lineDensity =
      static_cast<float>(scaleFlag == 1 ? e->cellSizeInLine / scale : e->cellSizeInLine);
  out->pathOffset = e->imageOffsetInPath;
  out->lineOffset = e->imageOffsetInLine;
  out->pathCells = e->imageCellsInPath;
  out->lineCells = e->imageCellsInLine;
  // One cleared entry for each tile; the geometry owns the table from here on.
  out->tiles = table;
  out->tableCount = static_cast<int32_t>(tiles);
  OB_Point c0{pos.x - static_cast<float>(e->imageOffsetInPath),
              pos.y - static_cast<float>(e->imageOffsetInLine), 0};
  out->corners[0] = c0;
  out->corners[1] = OB_Point{c0.x + static_cast<float>(e->tilesInPath), c0.y, 0};
  out->corners[2] = OB_Point{c0.x, c0.y + static_cast<float>(e->tilesInLine), 0};
  out->corners[3] = c0;
  return 0;
}

// Carries the layout numbers only: the tile table and the corners have no place in this record.
int CVT_TileArray2CgmBeginTileArray(RTI_TileArray* out, const OB_TileArrayGeometry* g,
                                    int firstWord, int realVdc, int scaleFlag, double scale) {
  if (!out || !g || !FlagOk(realVdc)) return 1;
  *out = RTI_TileArray{};
  out->colourMode = firstWord;
  CVT_ExportPoint(&out->position, g->position[0], g->position[1], realVdc, scaleFlag, scale);
  out->cellPath = g->pathDirection;
  out->lineProgression = g->lineDirection;
  out->tilesInPath = g->pathTiles;
  out->tilesInLine = g->lineTiles;
  out->cellsPerTileInPath = g->pathCellsPerTile;
  out->cellsPerTileInLine = g->lineCellsPerTile;
  out->cellSizeInPath = scaleFlag == 1 ? g->pathDensity / scale : g->pathDensity;
  out->cellSizeInLine = scaleFlag == 1 ? g->lineDensity / scale : g->lineDensity;
  out->imageOffsetInPath = g->pathOffset;
  out->imageOffsetInLine = g->lineOffset;
  out->imageCellsInPath = g->pathCells;
  out->imageCellsInLine = g->lineCells;
  return 0;
}

int CVT_Size2CgmValue(RTI_Size* out, double value, int vdcType, int scaledMode, int scaleFlag,
                      double scale) {
  if (!out) return 1;
  *out = RTI_Size{};
  // A scaled size is a plain factor, so it is written as a real whatever the VDC type and without
  // the export scale: 2.5 stays 2.5 even with integer VDC.
  if (scaledMode == 1) {
    out->mode = 1;
    out->valueType = 1;
    out->value.r = value;
    return 0;
  }
  out->mode = 0;
  // The type written must match the member that CVT_ExportValue fills, so both follow the same
  // test; any vdcType other than 1 counts as integer.
  out->valueType = vdcType == 1 ? 1 : 0;
  CVT_ExportValue(&out->value, value, vdcType == 1, scaleFlag, scale);
  return 0;
}
