// Conics and Bezier curves on a drawing context: arc records as point lists
// in the context's device pixels, and cubics flattened through its current
// transform.
#include "DID/draw/did_conic.h"

#include <algorithm>
#include <cmath>

#include "DID/draw/did_context.h"
#include "foundation/ut_error.h"
#include "geom/ob_geometry.h"
#include "geom/view_transform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 360.0 / DID_TWO_PI;

// The conic result buffer handed to callers.
UT_Point* ConicBuffer() {
  // A whole turn in one-degree steps gives 361 points, and a pie adds its centre and a closing
  // point, so at most 363 entries are filled.
  static UT_Point conic[DID_CONIC_POINTS_MAX];
  return conic;
}

UT_Point Map(const UT_Transform& t, double x, double y) {
  double px, py;
  DID_ApplyTransform(&t, x, y, &px, &py);
  return {static_cast<float>(px), static_cast<float>(py)};
}

// The world-to-device transform every drawing routine of the context uses.
const UT_Transform* ContextTransform(DID_Context* context) {
  // Read afresh on each call because the context can switch its current view; null tells the
  // callers to report 4002.
  return context ? context->current : nullptr;
}

}  // namespace

namespace {

// Parametric angles an arc record is drawn between.
void ArcAngles(const OB_ArcGeometry& arc, float* t0, float* t1) {
  const UT_Point sv{arc.start.x - arc.centre.x, arc.start.y - arc.centre.y};
  const UT_Point ev{arc.end.x - arc.centre.x, arc.end.y - arc.centre.y};
  DID_ArcDrawAngles(sv, ev, arc.rotation, arc.radius1, arc.radius2, arc.closure, t0, t1);
}

// Whether the arc is drawn as a whole turn: a closed conic, or a pie whose
// ends meet.
bool WholeTurn(const OB_ArcGeometry& arc) {
  return arc.closure == OB_ARC_CLOSED ||
         (arc.closure == OB_ARC_PIE && std::fabs(arc.start.x - arc.end.x) < 0.00001f &&
          std::fabs(arc.start.y - arc.end.y) < 0.00001f);
}

}  // namespace

int DID_ConicOnDevice(DID_Context* context, const OB_ArcGeometry* arc, UT_Transform* ellipse,
                      double* from, double* sweep) {
  if (arc == nullptr || ellipse == nullptr || from == nullptr || sweep == nullptr) return 0;
  const UT_Transform* device = ContextTransform(context);
  if (device == nullptr) {
    UT_LastError = 4002;
    return 0;
  }
  float t0, t1;
  ArcAngles(*arc, &t0, &t1);
  // Tested before anything is stored, so a failed call leaves the four outputs as they were.
  if (!std::isfinite(t0) || !std::isfinite(t1)) return 0;
  *ellipse = DID_EllipseTransform(UT_Point{arc->centre.x, arc->centre.y}, arc->radius1,
                                  arc->radius2, arc->rotation, device);
  *from = t0;
  double s = static_cast<double>(t1) - t0;
  // Angles that coincide or run backwards go on through the turn: from 3 to 1 gives -2, hence
  // about 4.28. The cap below then removes rounding excess, since the float nearest 2 pi lies
  // slightly above it.
  if (s <= 0) s += 2 * kPi;
  *sweep = std::min(s, 2 * kPi);
  return 1;
}

int DID_ConicToPoints(DID_Context* context, const OB_ArcGeometry* arc, const UT_Point** points,
                      int* count, int* endsOnly, int deviceFlag, int step) {
  // Cleared first, so that each failure below leaves the caller with null and 0 rather than old
  // values.
  if (points) *points = nullptr;
  if (count) *count = 0;
  if (endsOnly) *endsOnly = 0;
  if (!arc) return 0;
  const UT_Point centre{arc->centre.x, arc->centre.y};
  float t0, t1;
  ArcAngles(*arc, &t0, &t1);
  const bool closed = WholeTurn(*arc);
  UT_Transform t = DID_EllipseTransform(centre, arc->radius1, arc->radius2, arc->rotation, nullptr);
  const UT_Transform* device = nullptr;
  if (deviceFlag == 1) {
    if (!context) {
      UT_LastError = 4002;
      return 0;
    }
    device = ContextTransform(context);
    if (!device) {
      UT_LastError = 4002;
      return 0;
    }
    t = DID_EllipseTransform(centre, arc->radius1, arc->radius2, arc->rotation, device);
    // The step passed in is ignored here: the ellipse as it lies on the device decides it.
    step = DID_ConicAngleStep(&t);
  } else if (step < 1) {
    step = 1;
  }
  const double from = t0 * kDegPerRad, to = t1 * kDegPerRad;
  // This has to come before the conversions to int, which are undefined for NaN and infinity.
  if (!std::isfinite(from) || !std::isfinite(to)) return 0;
  double sweep = closed ? 360.0 : to - from;
  // An arc across 0 degrees, say from 350 to 10, gives -340 and so sweeps 20.
  if (sweep < 0) sweep += 360.0;
  // Dropping the fraction of a degree affects only the number of points; the last one is still
  // computed at the exact end angle.
  int m = static_cast<int>(std::min(sweep, 360.0));
  bool ends = false;
  if (m < step) {
    ends = true;
    m = 1;
  } else if (step < 2) {
    step = 1;
  } else {
    // Stretches the step so that the remainder is spread out instead of leaving a short last
    // piece: 100 degrees at step 30 make 3 pieces, so the step becomes 33, with points at 0, 33
    // and 66 degrees from the start and then the end.
    step = m / (m / step);
    m = m / step;
  }

  const DID_DegreeEntry* table = DID_OneDegreeTable();
  UT_Point* out = ConicBuffer();
  int k = 0;
  out[k++] = Map(t, std::cos(t0), std::sin(t0));
  if (!ends) {
    const int base = static_cast<int>(from);
    for (int i = 1; i < m; ++i) {
      // Inner points sit on whole degrees and wrap past 359: base 350 with step 20 reads entry 10.
      const DID_DegreeEntry& e = table[(base + i * step) % 360];
      out[k++] = Map(t, e.cos, e.sin);
    }
  }
  out[k++] = Map(t, std::cos(t1), std::sin(t1));
  if (!ends) {
    // The centre is in stored coordinates, so it takes the device transform alone, not the
    // ellipse's. Placed before the closing point, it makes both radii of the pie.
    if (arc->closure == OB_ARC_PIE) out[k++] = device ? Map(*device, centre.x, centre.y) : centre;
    if (arc->closure == OB_ARC_PIE || arc->closure == OB_ARC_CHORD ||
        arc->closure == OB_ARC_CLOSED) {
      const UT_Point first = out[0];
      out[k++] = first;
    }
  }
  if (points) *points = out;
  if (count) *count = k;
  if (endsOnly) *endsOnly = ends ? 1 : 0;
  return 1;
}

int DID_FlattenPolybezier(DID_Context* context, const DID_Cubic* cubic, float tolerance,
                          const UT_Point** points, int* count, int* lineFlag) {
  if (!context) {
    if (points) *points = nullptr;
    if (count) *count = 0;
    UT_LastError = 4002;
    return 0;
  }
  // Unlike a missing context, a missing cubic sets no error code and leaves the outputs untouched.
  if (!cubic) return 0;
  const UT_Transform* current = ContextTransform(context);
  if (!current) {
    UT_LastError = 4002;
    return 0;
  }
  return DID_FlattenBeziers(cubic, tolerance, current, points, count, lineFlag);
}
