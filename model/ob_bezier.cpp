// Flattening of Bezier kind records into point lists, for hit regions and
// other users that work on polylines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/ut_error.h"
#include "geom/curve.h"
#include "geom/hitrgn.h"
#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

namespace {

// Every cubic of the curve flattened in order (through `transform` when
// given) and appended to `out`, consecutive equal points merged when
// `merge` is set. False for a malformed record, a curve of more cubics than
// the drawing layer takes, or coordinates that are not finite; `cubics`
// receives the number of cubics.
bool FlattenCurve(const HV_BezierObject* curve, const UT_Transform* transform, float tolerance,
                  bool merge, std::vector<float>& out, int* cubics) {
  const DID_Cubic* groups = nullptr;
  int ngroups = 0;
  *cubics = 0;
  if (!DID_BezierSegmentsToCubics(curve, &groups, &ngroups)) return false;
  *cubics = ngroups;
  for (int i = 0; i < ngroups; ++i) {
    const UT_Point* points = nullptr;
    int n = 0;
    if (!DID_FlattenBeziers(&groups[i], tolerance, transform, &points, &n, nullptr)) return false;
    for (int k = 0; k < n; ++k) {
      const size_t m = out.size();
      if (merge && m >= 2 && out[m - 2] == points[k].x && out[m - 1] == points[k].y) continue;
      out.push_back(points[k].x);
      out.push_back(points[k].y);
    }
  }
  return true;
}

// Hands the gathered pairs to the caller as one heap block; none for none.
bool ToHeap(const std::vector<float>& flat, float** xy, int* count) {
  if (flat.empty()) return true;
  if (flat.size() / 2 > static_cast<size_t>(INT32_MAX)) return false;
  auto* block = static_cast<float*>(std::malloc(flat.size() * sizeof(float)));
  if (!block) return false;
  std::copy(flat.begin(), flat.end(), block);
  *xy = block;
  *count = static_cast<int>(flat.size() / 2);
  return true;
}

// The two public flattenings: they differ in merging repeated points and in
// whether a curve without a cubic is a failure.
int FlattenToHeap(const HV_BezierObject* curve, const UT_Transform* transform, float tolerance,
                  bool merge, bool needCubic, float** xy, int* count) {
  if (xy) *xy = nullptr;
  if (count) *count = 0;
  if (!curve || !xy || !count) return 0;
  try {
    std::vector<float> flat;
    int cubics = 0;
    if (!FlattenCurve(curve, transform, tolerance, merge, flat, &cubics)) return 0;
    if (needCubic && cubics == 0) return 0;
    return ToHeap(flat, xy, count) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

int DID_BezierSegmentsToCubics(const HV_BezierObject* curve, const DID_Cubic** cubics, int* count) {
  if (cubics) *cubics = nullptr;
  if (count) *count = 0;
  if (!curve || !cubics || !count) return 0;
  const int64_t n = curve->nanchors;
  if (n < 0 || (n > 0 && !curve->anchors)) return 0;
  const int64_t advance = curve->continuity == OB_BEZIER_CONTINUOUS ? 1 : 2;
  const int64_t groups = n < 2 ? 0 : (n - 2) / advance + 1;
  if (groups > DID_CUBICS_MAX) {
    UT_LastError = 4019;
    return 0;
  }
  static DID_Cubic buffer[DID_CUBICS_MAX];
  int k = 0;
  for (int64_t b = 0; b < n - 1; b += advance) {
    const OB_BezierSegment& s0 = curve->anchors[b];
    const OB_BezierSegment& s1 = curve->anchors[b + 1];
    buffer[k++] = {{{s0.anchor.x, s0.anchor.y},
                    {s0.out.x, s0.out.y},
                    {s1.in.x, s1.in.y},
                    {s1.anchor.x, s1.anchor.y}}};
  }
  *cubics = buffer;
  *count = k;
  return 1;
}

int OB_FlattenPolybezier(const HV_BezierObject* curve, const UT_Transform* transform, int mode,
                         float** xy, int* count) {
  (void)mode;  // every caller flattens the same way
  // Shared anchors of continuous curves and degenerate cubics repeat points;
  // hit regions want each once.
  return FlattenToHeap(curve, transform, 0.0f, true, false, xy, count);
}

int OB_FlattenBezier(const HV_BezierObject* curve, const UT_Transform* transform, float tolerance,
                     float** xy, int* count) {
  return FlattenToHeap(curve, transform, tolerance, false, true, xy, count);
}

int OB_BezierToPolyline(const HV_BezierObject* curve, OB_PolylineGeometry** out, float tolerance) {
  if (!out) return 0;
  *out = nullptr;
  float* xy = nullptr;
  int n = 0;
  if (!OB_FlattenBezier(curve, nullptr, tolerance, &xy, &n) || n < 2) {
    std::free(xy);
    return 0;
  }
  auto* g = static_cast<OB_PolylineGeometry*>(std::calloc(1, sizeof(OB_PolylineGeometry)));
  if (!g || !OB_MakePointList(&g->points, n, xy)) {
    std::free(g);
    std::free(xy);
    return 0;
  }
  std::free(xy);
  g->kind = OB_POLYLINE;
  g->npoints = n;
  *out = g;
  return 1;
}

void OB_InstallHitRegionServices(void) {
  const HITRGN_ModelServices services{OB_FlattenPolybezier, OB_MakePointList};
  HITRGN_SetModelServices(&services);
}
