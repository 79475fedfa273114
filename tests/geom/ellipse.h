// An ellipse by centre, radii and rotation (radians), with its points by
// parametric angle and a point's distance from it: shared by the tests of
// the value curves and of the conics on a drawing context.
#pragma once

#include <algorithm>
#include <cmath>

#include "geom/ut_geom.h"

namespace pwtest {

struct Ellipse {
  float cx, cy, rx, ry, rot;
  UT_Point At(double t) const {
    const double x = rx * std::cos(t), y = ry * std::sin(t);
    return {static_cast<float>(cx + x * std::cos(rot) - y * std::sin(rot)),
            static_cast<float>(cy + x * std::sin(rot) + y * std::cos(rot))};
  }
  // Distance of p from the curve, measured along the radius of the unit
  // circle the point maps back to, in the units of the larger radius.
  double Off(UT_Point p) const {
    const double dx = p.x - cx, dy = p.y - cy;
    const double u = (dx * std::cos(rot) + dy * std::sin(rot)) / rx;
    const double v = (-dx * std::sin(rot) + dy * std::cos(rot)) / ry;
    return std::fabs(std::hypot(u, v) - 1.0) * std::max(rx, ry);
  }
};

}  // namespace pwtest
