// The view transform of a window's view on a device.
#include "geom/view_transform.h"

#include <cmath>

int DID_ComputeViewTransform(double viewWidth, double cx, double cy, double deviceWidth,
                             double deviceHeight, UT_Transform* out) {
  if (out == nullptr || !(viewWidth > 0.0)) return 0;
  const double scale = deviceWidth / viewWidth;
  const double e = -(cx - viewWidth / 2.0) * scale;
  const double f = deviceHeight / 2.0 + cy * scale;
  // The transform is stored in floats: a scale that is zero there, or any
  // value that is not finite there, gives no usable transform.
  const float a = static_cast<float>(scale);
  if (a == 0.0f || !std::isfinite(a) || !std::isfinite(static_cast<float>(e)) ||
      !std::isfinite(static_cast<float>(f)))
    return 0;
  *out = UT_Transform{a, 0.0f, 0.0f, -a, static_cast<float>(e), static_cast<float>(f)};
  return 1;
}
