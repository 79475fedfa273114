#include "geom/ut_geom.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geom/ob_geometry.h"

namespace {

// Single-precision constants of the angle arithmetic, kept as the drawing
// code has always used them so that angles agree across the system.
constexpr float kDegPerRad = 57.295776f;
constexpr float kRadPerDeg = 0.017453292f;

constexpr float kCollinearTol = 0.00001f;
constexpr float kSamePointTol = 0.0001f;
constexpr float kDegenerateTol = 0.0000001f;

int Outcode(UT_Point p, UT_Point c1, UT_Point c2) {
  int code = 0;
  if (p.x < c1.x) code |= 1;
  if (p.x > c2.x) code |= 2;
  if (p.y < c1.y) code |= 4;
  if (p.y > c2.y) code |= 8;
  return code;
}

// floor(sqrt(n)) for the full range of squared 32-bit coordinate differences.
int64_t ISqrtWide(__int128 n) {
  if (n <= 0) return 0;
  auto r = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
  while (static_cast<__int128>(r) * r > n) --r;
  while (static_cast<__int128>(r + 1) * (r + 1) <= n) ++r;
  return r;
}

__int128 Abs128(__int128 v) {
  return v < 0 ? -v : v;
}

// Fills one step series of UT_SplitParallelogram: `cells` integer steps whose
// sum is the truncated edge component, the remainder spread evenly.
void SplitSeries(float step, float edgeComponent, int cells, float* out) {
  const float base = std::trunc(step);
  const float rem =
      std::fabs(std::trunc(edgeComponent)) - static_cast<float>(cells) * std::fabs(base);
  const float s = rem / static_cast<float>(cells);
  const float sign = (step - kCollinearTol >= 0.0f) ? 1.0f : -1.0f;
  if (std::fabs(s) < kCollinearTol) {
    for (int i = 0; i < cells; ++i) out[i] = base;
    return;
  }
  for (int i = 0; i < cells; ++i) {
    const float prev = (i == 0) ? -32000.0f : std::trunc(s * static_cast<float>(i - 1));
    const float cur = std::trunc(s * static_cast<float>(i));
    out[i] = base + (cur != prev ? sign : 0.0f);
  }
}

// UT_SinCosDegrees, inline for the principal axes that take two per
// ellipse.
[[gnu::always_inline]] inline void SinCosOfDegrees(float degrees, float* sine, float* cosine) {
  // Works on the magnitude and picks the quadrant first, so that multiples
  // of 90 come out exactly 0 and +-1 instead of rounding noise.
  float x = std::fabs(degrees);
  if (x > 405.0f) x = std::fmod(x, 360.0f);
  float s, c;
  if (x < 45.0f) {
    s = std::sin(x * kRadPerDeg);
    c = std::sqrt(1.0f - s * s);
  } else if (x < 135.0f) {
    const float e = std::sin((x - 90.0f) * kRadPerDeg);
    c = -e;
    s = std::sqrt(1.0f - e * e);
  } else if (x < 225.0f) {
    const float e = std::sin((x - 180.0f) * kRadPerDeg);
    s = -e;
    c = -std::sqrt(1.0f - e * e);
  } else if (x < 315.0f) {
    const float e = std::sin((x - 270.0f) * kRadPerDeg);
    c = e;
    s = -std::sqrt(1.0f - e * e);
  } else {
    const float e = std::sin((x - 360.0f) * kRadPerDeg);
    s = e;
    c = std::sqrt(1.0f - e * e);
  }
  if (degrees < 0.0f) s = -s;
  *sine = s + 0.0f;  // + 0 turns a negative zero into zero
  *cosine = c + 0.0f;
}

// UT_MapAtAngle, inline for the principal axes.
[[gnu::always_inline]] inline UT_Point MapAtAngle(UT_Point c1, UT_Point c2, float degrees) {
  float s, c;
  SinCosOfDegrees(degrees, &s, &c);
  return {c * c1.x + s * c2.x, c * c1.y + s * c2.y};
}

}  // namespace

float UT_VectorAngle(float dy, float dx, int radians) {
  const float angle = UT_VectorRadians(dy, dx);
  return radians ? angle : angle * kDegPerRad;
}

int UT_IntersectLines(UT_Point* out, UT_Point s1, UT_Point e1, UT_Point s2, UT_Point e2) {
  const float d1x = e1.x - s1.x, d1y = e1.y - s1.y;
  const float d2x = e2.x - s2.x, d2y = e2.y - s2.y;
  const float g = d2y * d1x - d1y * d2x;
  if (g == 0.0f) return 0;
  const float t = ((s2.x - s1.x) * d2y - (s2.y - s1.y) * d2x) / g;
  if (out) *out = {s1.x + t * d1x, s1.y + t * d1y};
  return 1;
}

int UT_IntersectSegments(UT_Point* out, UT_Point p0, UT_Point p1, UT_Point q0, UT_Point q1) {
  const float d1x = p1.x - p0.x, d1y = p1.y - p0.y;
  const float dqx = q1.x - q0.x, dqy = q1.y - q0.y;
  const float den = dqy * d1x - dqx * d1y;
  if (den != 0.0f) {
    const float t = ((q0.x - p0.x) * dqy - (q0.y - p0.y) * dqx) / den;
    if (!(t >= 0.0f && t <= 1.0f)) return 0;
    float s = 0.0f;
    if (dqy != 0.0f) {
      s = (t * d1y + p0.y - q0.y) / dqy;
    } else if (dqx != 0.0f) {
      s = (t * d1x + p0.x - q0.x) / dqx;
    }
    if (!(s >= 0.0f && s <= 1.0f)) return 0;
    if (out) *out = {p0.x + t * d1x, p0.y + t * d1y};
    return 1;
  }
  if (std::fabs((q0.y - p0.y) * d1x - (q0.x - p0.x) * d1y) < kCollinearTol && d1x != 0.0f) {
    const float a = (q0.x - p0.x) / d1x;
    const float b = (q1.x - p0.x) / d1x;
    if ((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f)) return 2;
  }
  return 0;
}

int UT_SegmentCrossesRectangle(UT_Point* out, UT_Point start, UT_Point end, UT_Point c1,
                               UT_Point c2) {
  const UT_Point edges[4][2] = {
      {{c1.x, c1.y}, {c1.x, c2.y}},
      {{c1.x, c2.y}, {c2.x, c2.y}},
      {{c1.x, c1.y}, {c2.x, c1.y}},
      {{c2.x, c1.y}, {c2.x, c2.y}},
  };
  for (const auto& edge : edges) {
    const int hit = UT_IntersectSegments(out, start, end, edge[0], edge[1]);
    if (hit) return hit;
  }
  return 0;
}

int UT_ClassifySegment(UT_Point start, UT_Point end, UT_Point c1, UT_Point c2) {
  const int a = Outcode(start, c1, c2);
  const int b = Outcode(end, c1, c2);
  if (a == 0 && b == 0) return 2;
  if (a & b) return 0;
  return 1;
}

void UT_PrincipalAngles(UT_Point c1, UT_Point c2, float* anglePlus90, float* angle) {
  const float dy = 2.0f * (c1.x * c2.x + c1.y * c2.y);
  const float dx = c1.x * c1.x + c1.y * c1.y - c2.x * c2.x - c2.y * c2.y;
  const float theta = 0.5f * UT_VectorAngle(dy, dx, 0);
  if (anglePlus90) *anglePlus90 = theta + 90.0f;
  if (angle) *angle = theta;
}

void UT_MapAtAngle(UT_Point c1, UT_Point c2, float degrees, UT_Point* out) {
  const UT_Point p = MapAtAngle(c1, c2, degrees);
  if (out) *out = p;
}

void UT_PrincipalAxes(UT_Point c1, UT_Point c2, UT_Point* axis1, UT_Point* axis2) {
  float plus90, theta;
  UT_PrincipalAngles(c1, c2, &plus90, &theta);
  const UT_Point a1 = MapAtAngle(c1, c2, plus90), a2 = MapAtAngle(c1, c2, theta);
  if (axis1) *axis1 = a1;
  if (axis2) *axis2 = a2;
}

void UT_SinCosDegrees(float degrees, float* sine, float* cosine) {
  float s, c;
  SinCosOfDegrees(degrees, &s, &c);
  if (sine) *sine = s;
  if (cosine) *cosine = c;
}

namespace {

// The turn last asked for on the thread, by its bits, with its cosine and
// sine. The library is opened by its host at run time, so the variable keeps
// the general thread-local model: the initial-exec one would take its bytes
// from the loader's small static reserve, which can run out and then fail
// the host's open of the library.
struct KeptTurn {
  uint32_t bits;
  float cosine, sine;
};
thread_local KeptTurn g_keptTurn{0, 1.0f, 0.0f};  // the bits of +0, never kept here

// A turn not kept yet: kept, and answered. Out of line (a tail call), so
// that a turn already kept is answered without the registers the library
// calls need saved.
[[gnu::noinline]] void KeepTurn(uint32_t bits, float radians, float* cosine, float* sine) {
  const KeptTurn kept{bits, std::cos(radians), std::sin(radians)};
  g_keptTurn = kept;
  *cosine = kept.cosine;
  *sine = kept.sine;
}

}  // namespace

void UT_TurnCosSinKept(float radians, float* cosine, float* sine) {
  uint32_t bits;
  std::memcpy(&bits, &radians, sizeof bits);
  const KeptTurn& kept = g_keptTurn;
  if (bits != kept.bits) [[unlikely]]
    return KeepTurn(bits, radians, cosine, sine);
  *cosine = kept.cosine;
  *sine = kept.sine;
}

int UT_ThinPolyline(UT_IPoint* points, int count, int tolerance) {
  if (!points || count < 2) return count < 0 ? 0 : count;
  // Squares and cross products of 32-bit coordinate differences need more
  // than 64 bits in the worst case; 128-bit intermediates keep them exact.
  const __int128 tol = tolerance;
  const __int128 tol2 = tol * tol;
  int out = 1;
  int anchor = 0;
  UT_IPoint a = points[0];
  for (;;) {
    int f = anchor + 1;
    while (f < count) {
      const __int128 dx = static_cast<__int128>(points[f].x) - a.x;
      const __int128 dy = static_cast<__int128>(points[f].y) - a.y;
      if (dx * dx + dy * dy > tol2) break;
      ++f;
    }
    if (f >= count) {
      points[out++] = points[count - 1];
      return out;
    }
    const __int128 dx = static_cast<__int128>(points[f].x) - a.x;
    const __int128 dy = static_cast<__int128>(points[f].y) - a.y;
    const __int128 len = ISqrtWide(dx * dx + dy * dy);
    int farthest = f;
    __int128 h = len;
    int next = -1;  // index of the point written out as the new anchor
    for (int p = f + 1; p < count; ++p) {
      const __int128 px = static_cast<__int128>(points[p].x) - a.x;
      const __int128 py = static_cast<__int128>(points[p].y) - a.y;
      __int128 perp, along;
      if (dx == 0) {
        perp = px;
        along = dy < 0 ? -py : py;
      } else {
        perp = (py * dx - px * dy) / len;
        along = (perp * dy + px * len) / dx;
      }
      if (Abs128(perp) > tol) {
        next = p - 1;
        break;
      }
      if (along < h - tol) {
        next = farthest;
        break;
      }
      if (along > h) {
        farthest = p;
        h = along;
      }
    }
    if (next < 0) {
      points[out++] = points[count - 1];
      return out;
    }
    a = points[next];
    points[out++] = a;
    anchor = next;
  }
}

int UT_IsNearlyStraight(const UT_Point* points, int count, float tolerance) {
  if (!points || count <= 2) return 1;
  const UT_Point last = points[count - 1];
  int first = 0;
  while (first < count - 1 && std::fabs(points[first].x - last.x) < kSamePointTol &&
         std::fabs(points[first].y - last.y) < kSamePointTol) {
    ++first;
  }
  if (first >= count - 1) return 1;
  const UT_Point start = points[first];
  const double cx = static_cast<double>(last.x) - start.x;
  const double cy = static_cast<double>(last.y) - start.y;
  const double clen = std::sqrt(cx * cx + cy * cy);
  for (int i = 1; i <= count - 2; ++i) {
    const double vx = static_cast<double>(start.x) - points[i].x;
    const double vy = static_cast<double>(start.y) - points[i].y;
    const double proj = (vx * cx + vy * cy) / clen;
    const double rx = vx - proj * cx / clen;
    const double ry = vy - proj * cy / clen;
    if (std::sqrt(rx * rx + ry * ry) > tolerance) return 0;
  }
  return 1;
}

void UT_PointsBounds(const UT_Point* points, int count, float* minX, float* minY, float* maxX,
                     float* maxY) {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (int i = 0; points && i < count; ++i) {
    x0 = std::fmin(x0, points[i].x);
    y0 = std::fmin(y0, points[i].y);
    x1 = std::fmax(x1, points[i].x);
    y1 = std::fmax(y1, points[i].y);
  }
  if (minX) *minX = x0;
  if (minY) *minY = y0;
  if (maxX) *maxX = x1;
  if (maxY) *maxY = y1;
}

int UT_SplitParallelogram(UT_Point p, UT_Point q, UT_Point r, int columns, int rows, float* columnX,
                          float* columnY, float* rowX, float* rowY) {
  if (columns < 1 || rows < 1 || !columnX || !columnY || !rowX || !rowY) return 0;
  for (int i = 0; i < columns; ++i) columnX[i] = columnY[i] = 0.0f;
  for (int i = 0; i < rows; ++i) rowX[i] = rowY[i] = 0.0f;
  const float ex = q.x - p.x, ey = q.y - p.y;  // columns run along P to Q
  const float fx = r.x - q.x, fy = r.y - q.y;  // rows run along Q to R
  const float cross = ex * (r.y - p.y) - ey * (r.x - p.x);
  if (!(std::fabs(cross) >= kDegenerateTol)) return 0;

  const float elen = std::sqrt(ex * ex + ey * ey) / static_cast<float>(columns);
  const float eang = UT_VectorAngle(ey, ex, 1);
  SplitSeries(elen * std::cos(eang), ex, columns, columnX);
  SplitSeries(elen * std::sin(eang), ey, columns, columnY);

  const float flen = std::sqrt(fx * fx + fy * fy) / static_cast<float>(rows);
  const float fang = UT_VectorAngle(fy, fx, 1);
  SplitSeries(flen * std::cos(fang), fx, rows, rowX);
  SplitSeries(flen * std::sin(fang), fy, rows, rowY);
  return 1;
}

int UT_RectangleToPolygon(OB_PolylineGeometry* out, const void* corner1, const void* corner2,
                          int mode, int scaleFlag, double scale, const UT_Transform* t) {
  if (!out || !corner1 || !corner2) return 1;
  double x1, y1, x2, y2;
  if (mode == 0) {
    const float* a = static_cast<const float*>(corner1);
    const float* b = static_cast<const float*>(corner2);
    x1 = a[0], y1 = a[1], x2 = b[0], y2 = b[1];
  } else if (mode == 1) {
    const double* a = static_cast<const double*>(corner1);
    const double* b = static_cast<const double*>(corner2);
    x1 = a[0], y1 = a[1], x2 = b[0], y2 = b[1];
  } else {
    return 1;
  }
  if (t) {
    const double tx1 = t->a * x1 + t->c * y1 + t->e, ty1 = t->b * x1 + t->d * y1 + t->f;
    const double tx2 = t->a * x2 + t->c * y2 + t->e, ty2 = t->b * x2 + t->d * y2 + t->f;
    x1 = tx1, y1 = ty1, x2 = tx2, y2 = ty2;
  }
  if (scaleFlag == 1) {
    x1 *= scale, y1 *= scale, x2 *= scale, y2 *= scale;
  }
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
  if (fx1 == fx2 || fy1 == fy2) return 2;
  auto* pts = static_cast<OB_Point*>(std::calloc(5, sizeof(OB_Point)));
  if (!pts) return 1;
  pts[0] = {fx1, fy1, 0};
  pts[1] = {fx2, fy1, 0};
  pts[2] = {fx2, fy2, 0};
  pts[3] = {fx1, fy2, 0};
  pts[4] = {fx1, fy1, 0};
  out->kind = OB_CLOSED_POLYGON;
  out->npoints = 5;
  out->points = pts;
  out->edgeFlags = nullptr;
  return 0;
}

int UT_ISqrt(int n) {
  if (n < 0) return -1;
  if (n < 2) return n;
  // Newton's iteration converges to the floor only when it starts at or
  // above the root: n / 2 is for n >= 2, and 46341 exceeds sqrt(INT_MAX).
  int r = n / 2 < 46341 ? n / 2 : 46341;
  for (;;) {
    const int next = (r + n / r) / 2;
    if (next >= r) return r;
    r = next;
  }
}

int UT_IsNaN(double value) {
  return std::isnan(value) ? 1 : 0;
}

UT_Transform UT_ComposeTransforms(const UT_Transform& outer, const UT_Transform& inner) {
  return {outer.a * inner.a + outer.c * inner.b,
          outer.b * inner.a + outer.d * inner.b,
          outer.a * inner.c + outer.c * inner.d,
          outer.b * inner.c + outer.d * inner.d,
          outer.a * inner.e + outer.c * inner.f + outer.e,
          outer.b * inner.e + outer.d * inner.f + outer.f};
}
