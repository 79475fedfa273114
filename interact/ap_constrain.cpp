/*
 * Moves the cursor point of a prompt onto a constraint: a line at an angle, a square, a
 * height-to-width ratio, a scale line or a wrap path. AP_PointRoutineOfType picks the routine for
 * a prompt type, and AP_ApplyPointRoutine runs the one stored in the prompt. Most routines hand a
 * small move to OnCopies, which applies it to the device copy, the world copy or both, with y
 * downwards in either case. The angle that AP_ConstrainToAngle uses must be in the prompt
 * beforehand; AP_ComputeConstraintAngle puts it there.
 */
#include "interact/ap_constrain.h"

#include <cmath>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_state.h"
#include "geom/curve.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"

namespace {

constexpr double kDegrees = 57.295776;

// Width-to-height ratio of the size reset, kept while the height is above 0.
float g_sizeRatio = 0;

// The cursor entry sits at index PointCount, just past the points already entered, so the array
// needs room for one more than the count.
bool HasCursorEntry(const PromptContext* p) {
  return p != nullptr && p->PointCount >= 0 && p->DevicePoints != nullptr;
}

// Not-a-number gives 0 and large values stop at two thousand million, because converting a double
// beyond the range of int is undefined.
int TruncateToInt(double v) {
  if (!(v == v)) return 0;
  if (v > 2.0e9) return 2000000000;
  if (v < -2.0e9) return -2000000000;
  return static_cast<int>(v);
}

// Runs `move` on each copy chosen: the device copy with the device anchor,
// the world copy (y flipped to downwards, as on the screen) with the world
// anchor.
template <typename Move>
void OnCopies(PromptContext* p, int which, Move move) {
  if (which == 0 || which == 1) {
    if (HasCursorEntry(p)) {
      UT_IPoint& c = p->DevicePoints[p->PointCount];
      double x = c.x, y = c.y;
      move(x, y, static_cast<double>(p->DeviceAnchor.x), static_cast<double>(p->DeviceAnchor.y),
           true);
      c = UT_IPoint{TruncateToInt(x), TruncateToInt(y)};
    }
  }
  if ((which == 1 || which == 2) && p->WorldPoints != nullptr && p->PointCount >= 0) {
    UT_Point& w = p->WorldPoints[p->PointCount];
    // With y flipped here and flipped back on storing, one move serves both copies and an angle
    // turns the same way in each.
    double x = w.x, y = -static_cast<double>(w.y);
    move(x, y, static_cast<double>(p->WorldAnchor.x), -static_cast<double>(p->WorldAnchor.y),
         false);
    w = UT_Point{static_cast<float>(x), static_cast<float>(-y)};
  }
}

// Zero counts as positive, so a cursor level with its anchor is still pushed out to one side
// instead of collapsing onto it.
double Sign(double v) {
  return v < 0 ? -1.0 : 1.0;
}

// (cs, sn) is the unit direction of the line and t the signed distance along it. With the anchor
// at (0, 0) and 45 degrees, the point (10, 0) gives t = 7.07 and lands on (5, -5), up and to the
// right on the screen.
void ProjectOnLine(double& x, double& y, double ax, double ay, double degrees) {
  const double a = degrees / kDegrees;
  const double cs = std::cos(a), sn = -std::sin(a);  // y downwards
  if (std::fabs(cs) < 0.00001) {
    x = ax;
    return;
  }
  // Near-horizontal lines, within about a quarter of a degree, keep x as it is and take the
  // anchor's y exactly.
  if (std::fabs(cs) > 0.99999) {
    y = ay;
    return;
  }
  const double t = (x - ax) * cs + (y - ay) * sn;
  x = ax + t * cs;
  y = ay + t * sn;
}

}  // namespace

// The result tells only that a routine ran, not whether it moved the point.
int AP_ApplyPointRoutine(PromptContext* p, int which) {
  if (p == nullptr || p->PointRoutine == nullptr) return 0;
  if (p->Modifiers != p->PreviousModifiers && p->CursorKind == 7) AP_SetWindowCursor(p->Window, 0);
  p->PointRoutine(p, which);
  return 1;
}

void AP_ComputeConstraintAngle(PromptContext* p, AP_WindowData*) {
  if (p == nullptr) return;
  // This feedback kind takes its angle from the user data, in radians; without user data the
  // earlier angle stays.
  if (p->FeedbackKind == 46) {
    if (p->UserData != nullptr)
      p->ConstraintAngle = static_cast<float>(*static_cast<float*>(p->UserData) * kDegrees);
    return;
  }
  const int kind = p->SnapKindShown;
  if (kind == 2 || kind == 6 || kind == 8) {
    p->ConstraintAngle = p->SnapDirection;
    p->SegmentDirection = p->SnapDirection;
    // The old anchors must be saved before the snapped point replaces them below.
    p->SavedDeviceAnchor = p->DeviceAnchor;
    p->SavedWorldAnchor = p->WorldAnchor;
    p->WorldAnchor = p->SnappedPoint;
    UT_Point d = p->SnappedPoint;
    AP_WorldToDeviceClamped(&d, p->CoordinateMode, p->Window);
    p->DeviceAnchor = UT_IPoint{static_cast<int>(d.x), static_cast<int>(d.y)};
    if (p->SnapLength > 0) p->SegmentLength = p->SnapLength;
    return;
  }
  if (kind == 4) {
    p->ConstraintAngle = p->SegmentDirection + 90;
    return;
  }
  if (kind == 5) {
    p->ConstraintAngle = p->SegmentDirection;
    return;
  }
  if (!HasCursorEntry(p)) return;
  const UT_IPoint c = p->DevicePoints[p->PointCount];
  // Device y grows downwards, so its difference is negated to measure the angle counter-clockwise;
  // negative results are then brought into 0 to 360.
  double a = std::atan2(-(static_cast<double>(c.y) - p->DeviceAnchor.y),
                        static_cast<double>(c.x) - p->DeviceAnchor.x) *
             kDegrees;
  if (a < 0) a += 360;
  const double s = AP_GetConstraintAngle();
  // Rounds to the nearest multiple of the step: with a step of 45, 100 degrees gives floor(2.72) =
  // 2 and so 90. A step near 0 leaves the angle free and avoids dividing by zero.
  p->ConstraintAngle = static_cast<float>(s >= -0.1 && s <= 0.1 ? a : std::floor(a / s + 0.5) * s);
}

void AP_ProjectOnAngleLine(float* x, float* y, float ax, float ay, PromptContext* p) {
  if (x == nullptr || y == nullptr || p == nullptr) return;
  double dx = *x, dy = *y;
  ProjectOnLine(dx, dy, ax, ay, p->ConstraintAngle);
  *x = static_cast<float>(dx);
  *y = static_cast<float>(dy);
}

void AP_ConstrainToAngle(PromptContext* p, int which) {
  if (p == nullptr) return;
  const double angle = p->ConstraintAngle;
  OnCopies(p, which, [angle](double& x, double& y, double ax, double ay, bool) {
    ProjectOnLine(x, y, ax, ay, angle);
  });
}

void AP_ConstrainSquare(PromptContext* p, int which) {
  if (p == nullptr) return;
  OnCopies(p, which, [](double& x, double& y, double ax, double ay, bool) {
    // The larger offset sets the side and the cursor keeps its quadrant: (3, -8) from the anchor
    // becomes (8, -8).
    const double dx = std::fabs(x - ax), dy = std::fabs(y - ay);
    if (dy >= dx)
      x = ax + Sign(x - ax) * dy;
    else
      y = ay + Sign(y - ay) * dx;
  });
}

void AP_ConstrainRatio(PromptContext* p, int which) {
  if (p == nullptr || p->UserData == nullptr) return;
  const double r = *static_cast<const float*>(p->UserData);
  // A ratio of 0 (or one that is no number) has no rectangle to keep.
  if (!std::isfinite(r) || r == 0) return;
  OnCopies(p, which, [r](double& x, double& y, double ax, double ay, bool) {
    // The raw offsets decide which side leads. With r = 0.5, offsets of 10 and 4 give a height of
    // 5, while 4 and 10 give a width of 20.
    const double dx = std::fabs(x - ax), dy = std::fabs(y - ay);
    if (dy >= dx)
      x = ax + Sign(x - ax) * dy / std::fabs(r);
    else
      y = ay + Sign(y - ay) * std::fabs(r) * dx;
  });
}

void AP_ConstrainScale(PromptContext* p, int which) {
  if (p == nullptr || p->PointCount < 1) return;
  const int last = p->PointCount - 1;
  // The last entered point fixes the direction and the unit length; the cursor adds only its
  // distance from the anchor. With that point at (3, 4) from the anchor and the cursor 10 away, m
  // is 2 and the result (6, 8).
  OnCopies(p, which, [p, last](double& x, double& y, double ax, double ay, bool device) {
    double px, py;
    if (device) {
      px = p->DevicePoints[last].x;
      py = p->DevicePoints[last].y;
    } else {
      px = p->WorldPoints[last].x;
      py = -static_cast<double>(p->WorldPoints[last].y);
    }
    const double known = std::hypot(px - ax, py - ay);
    const double m = known == 0 ? 0.0001 : std::hypot(x - ax, y - ay) / known;
    x = ax + m * (px - ax);
    y = ay + m * (py - ay);
  });
}

void AP_ConstrainSizeRatio(PromptContext* p, int which) {
  if (p == nullptr || which == 2 || !HasCursorEntry(p) || p->UserData == nullptr) return;
  // Changes the size in the user data, not the cursor point. The ratio is kept outside the prompt
  // because dragging to the centre makes both sides 0, and the next call could not recover it from
  // them.
  auto* size = static_cast<AP_SizePrompt*>(p->UserData);
  if (size->Height > 0 && std::isfinite(size->Width / size->Height))
    g_sizeRatio = size->Width / size->Height;
  // Without a width-to-height ratio (a width of 0) there is nothing to keep.
  if (!(g_sizeRatio > 0) || !std::isfinite(g_sizeRatio)) return;
  const UT_IPoint c = p->DevicePoints[p->PointCount];
  // The cursor marks half the width, measured from the centre: 30 pixels away means a width of 60
  // pixels, converted to world units.
  float width = 0;
  AP_DeviceToWorldLength(p->Window, p->CoordinateMode, &width,
                         2.0f * std::fabs(static_cast<float>(c.x - p->RectangleCentre.x)));
  size->Width = width;
  size->Height = width / g_sizeRatio;
}

void AP_ConstrainToPath(PromptContext* p, int which) {
  if (p == nullptr || p->UserData == nullptr) return;
  auto* wrap = static_cast<AP_WrapPrompt*>(p->UserData);
  // No search is made for the world copy alone; it reuses the path point found by an earlier call.
  if (which == 2) {
    if (p->WorldPoints != nullptr && p->PointCount >= 0)
      p->WorldPoints[p->PointCount] = wrap->PathPoint;
    return;
  }
  if (!HasCursorEntry(p)) return;
  UT_IPoint& c = p->DevicePoints[p->PointCount];
  // With this modifier the cursor slides along the constraint line through the last path point,
  // which itself stays fixed.
  if (p->Modifiers & 4) {
    UT_Point d = wrap->PathPoint;
    AP_WorldToDeviceClamped(&d, p->CoordinateMode, p->Window);
    double x = c.x, y = c.y;
    ProjectOnLine(x, y, d.x, d.y, p->ConstraintAngle);
    c = UT_IPoint{TruncateToInt(x), TruncateToInt(y)};
  } else {
    HV_PolylineObject* path = nullptr;
    if (wrap->Path == nullptr ||
        OB_GetPolylineData(static_cast<OB_Object*>(wrap->Path), &path) != 0 || path == nullptr ||
        path->geometry.npoints < 1)
      return;
    const int n = path->geometry.npoints;
    // Both arrays share their indexes: distances are compared in device units, and the winner is
    // carried back to world units by index.
    std::vector<UT_Point> world(static_cast<size_t>(n)), device(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      UT_Point w{path->geometry.points[i].x, path->geometry.points[i].y};
      if (wrap->Mode == 3) {
        const UT_Transform& t = wrap->Transform;
        w = UT_Point{t.a * w.x + t.c * w.y + t.e, t.b * w.x + t.d * w.y + t.f};
      }
      world[static_cast<size_t>(i)] = w;
      UT_Point d = w;
      AP_WorldToDeviceClamped(&d, p->CoordinateMode, p->Window);
      device[static_cast<size_t>(i)] = d;
    }
    const float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);
    double best = 1e300;
    UT_Point found{}, foundWorld{};
    int segment = 0;
    // Vertices go first, covering corners, path ends and a path of one point, where no foot falls
    // inside a segment. The last vertex belongs to the segment before it: with four points, vertex
    // 3 gives segment 2.
    for (int i = 0; i < n; ++i) {
      const UT_Point v = device[static_cast<size_t>(i)];
      const double d = std::hypot(v.x - cx, v.y - cy);
      if (d < best) {
        best = d;
        found = v;
        foundWorld = world[static_cast<size_t>(i)];
        segment = i < n - 1 ? i : (i > 0 ? i - 1 : 0);
      }
    }
    for (int i = 0; i + 1 < n; ++i) {
      const UT_Point a = device[static_cast<size_t>(i)], b = device[static_cast<size_t>(i) + 1];
      UT_Point foot{};
      float t = 0;
      DID_SegmentFoot(cx, cy, a.x, a.y, b.x, b.y, &foot, &t);
      // A foot beyond either end is not on the path; the vertex pass has already covered those
      // ends.
      if (t < 0 || t > 1) continue;
      const double d = std::hypot(foot.x - cx, foot.y - cy);
      if (d < best) {
        best = d;
        found = foot;
        const UT_Point wa = world[static_cast<size_t>(i)], wb = world[static_cast<size_t>(i) + 1];
        // The same fraction t is applied in world units: from x = 2 to x = 10, t = 0.25 gives 4.
        foundWorld = UT_Point{wa.x + t * (wb.x - wa.x), wa.y + t * (wb.y - wa.y)};
        segment = i;
      }
    }
    c = UT_IPoint{TruncateToInt(found.x), TruncateToInt(found.y)};
    wrap->Segment = segment;
    p->WrapSegment = segment;
    wrap->PathPoint = foundWorld;
  }
  if (which == 1 && p->WorldPoints != nullptr) p->WorldPoints[p->PointCount] = wrap->PathPoint;
}

// Acts only once a point has been entered, and moves no point.
void AP_ResetPolygonRotation(PromptContext* p, int) {
  if (p == nullptr || p->PointCount < 1 || p->UserData == nullptr) return;
  static_cast<AP_PolygonPrompt*>(p->UserData)->Rotation = 0;
}

AP_PointRoutine AP_PointRoutineOfType(int type) {
  switch (type) {
    case 4:
    case 6:
    case 7:
    case 8:
    case 13:
    case 14:
    case 22:
    case 23:
    case 24:
    case 29:
    case 30:
    case 38:
    case 42:
    case 43:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 57:
    case 58:
    case 61:
    case 62:
    case 63:
    case 64:
    case 67:
      return nullptr;
    case 15:
    case 16:
      return AP_ResetPolygonRotation;
    case 18:
    case 25:
      return AP_ConstrainSquare;
    case 19:
      return AP_ConstrainRatio;
    case 45:
      return AP_ConstrainScale;
    case 66:
      return AP_ConstrainToPath;
    default:
      // Types up to 67 not listed above get the angle constraint; those outside 0 to 67 get none.
      return type >= 0 && type <= 67 ? AP_ConstrainToAngle : nullptr;
  }
}
