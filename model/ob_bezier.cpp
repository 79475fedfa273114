// Flattening of Bezier kind records into point lists, for hit regions and
// other users that work on polylines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/hitrgn.h"
#include "foundation/ut_geom.h"
#include "model/ob_kinds.h"

namespace {

struct Pt {
  double x, y;
};

// Points a single cubic may contribute; further points overwrite the last
// one so that the list always ends at the cubic's end point.
constexpr size_t kMaxCubicPoints = 1024;
// Subdivision depth bound: 2^16 pieces is far finer than any tolerance needs
// and keeps hostile coordinates from recursing without end.
constexpr int kMaxDepth = 16;

bool IsControlPointFlat(Pt p0, Pt p3, Pt c, double tol) {
  const double vx = p3.x - p0.x, vy = p3.y - p0.y;
  const double ux = c.x - p0.x, uy = c.y - p0.y;
  const double vv = vx * vx + vy * vy;
  const double t = vv > 1e-6 ? (ux * vx + uy * vy) / vv : 0.0;
  if (t >= 1.0001 || t <= -0.0001) return false;
  const double fx = p0.x + t * vx, fy = p0.y + t * vy;
  const double ex = c.x - fx, ey = c.y - fy;
  return std::fabs(ex) <= tol && std::fabs(ey) <= tol && std::sqrt(ex * ex + ey * ey) <= tol;
}

void Append(std::vector<Pt>& out, size_t cubicStart, Pt p) {
  if (out.size() - cubicStart >= kMaxCubicPoints) {
    out.back() = p;
  } else {
    out.push_back(p);
  }
}

void Subdivide(const Pt c[4], double tol, int depth, std::vector<Pt>& out, size_t cubicStart) {
  if (depth >= kMaxDepth ||
      (IsControlPointFlat(c[0], c[3], c[1], tol) && IsControlPointFlat(c[0], c[3], c[2], tol))) {
    Append(out, cubicStart, c[3]);
    return;
  }
  // de Casteljau halving at t = 0.5.
  const Pt ab{(c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2};
  const Pt bc{(c[1].x + c[2].x) / 2, (c[1].y + c[2].y) / 2};
  const Pt cd{(c[2].x + c[3].x) / 2, (c[2].y + c[3].y) / 2};
  const Pt abc{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  const Pt bcd{(bc.x + cd.x) / 2, (bc.y + cd.y) / 2};
  const Pt mid{(abc.x + bcd.x) / 2, (abc.y + bcd.y) / 2};
  const Pt left[4] = {c[0], ab, abc, mid};
  const Pt right[4] = {mid, bcd, cd, c[3]};
  Subdivide(left, tol, depth + 1, out, cubicStart);
  Subdivide(right, tol, depth + 1, out, cubicStart);
}

Pt Map(const OB_Point& p, const UT_Transform* t) {
  if (!t) return {p.x, p.y};
  return {static_cast<double>(t->a) * p.x + static_cast<double>(t->c) * p.y + t->e,
          static_cast<double>(t->b) * p.x + static_cast<double>(t->d) * p.y + t->f};
}

// Tolerance relative to the cubic's size: 0.008 of its larger bounding-box side.
double CubicTolerance(const Pt c[4]) {
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::fmin(x0, c[i].x), x1 = std::fmax(x1, c[i].x);
    y0 = std::fmin(y0, c[i].y), y1 = std::fmax(y1, c[i].y);
  }
  return std::fmax(0.008 * std::fmax(x1 - x0, y1 - y0), 0.0001);
}

bool FlattenAll(const HV_BezierObject* curve, const UT_Transform* t, std::vector<Pt>& out) {
  const int32_t n = curve->nanchors;
  const int32_t advance = curve->continuity == OB_BEZIER_CONTINUOUS ? 1 : 2;
  for (int32_t b = 0; b < n - 1; b += advance) {
    const OB_BezierSegment& s0 = curve->anchors[b];
    const OB_BezierSegment& s1 = curve->anchors[b + 1];
    const Pt c[4] = {Map(s0.anchor, t), Map(s0.out, t), Map(s1.in, t), Map(s1.anchor, t)};
    for (const Pt& p : c) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    const size_t start = out.size();
    out.push_back(c[0]);
    Subdivide(c, CubicTolerance(c), 0, out, start);
  }
  return true;
}

}  // namespace

int OB_FlattenPolybezier(const HV_BezierObject* curve, const UT_Transform* transform, int mode,
                         float** xy, int* count) {
  (void)mode;  // every caller flattens the same way
  if (xy) *xy = nullptr;
  if (count) *count = 0;
  if (!curve || !xy || !count) return 0;
  if (curve->nanchors < 0 || (curve->nanchors > 0 && !curve->anchors)) return 0;
  try {
    std::vector<Pt> points;
    if (!FlattenAll(curve, transform, points)) return 0;
    // Merge consecutive equal points (shared anchors of continuous curves,
    // degenerate cubics) as the stored floats see them.
    std::vector<float> flat;
    flat.reserve(points.size() * 2);
    for (const Pt& p : points) {
      const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
      const size_t k = flat.size();
      if (k >= 2 && flat[k - 2] == x && flat[k - 1] == y) continue;
      flat.push_back(x);
      flat.push_back(y);
    }
    if (flat.empty()) return 1;
    if (flat.size() / 2 > static_cast<size_t>(INT32_MAX)) return 0;
    auto* block = static_cast<float*>(std::malloc(flat.size() * sizeof(float)));
    if (!block) return 0;
    std::copy(flat.begin(), flat.end(), block);
    *xy = block;
    *count = static_cast<int>(flat.size() / 2);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void OB_InstallHitRegionServices(void) {
  const HITRGN_ModelServices services{OB_FlattenPolybezier, OB_MakePointList};
  HITRGN_SetModelServices(&services);
}
