/*
 * Converts single colours between HSV and RGB, with hue in degrees and a negative hue standing for
 * grey. The RGB to HSV direction gives grey a hue of -1, which the other direction accepts, so
 * greys survive a round trip. Null output pointers are skipped both ways.
 */
#include "foundation/ut_colour.h"

#include <cmath>

namespace {

void Put(float* red, float* green, float* blue, float r, float g, float b) {
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

}  // namespace

int UT_HsvToRgb(float* red, float* green, float* blue, float hue, float s, float v) {
  if (s == 0.0f) {
    // Grey needs an undefined (negative) hue; a defined one is a contradiction.
    if (!(hue < 0.0f)) {
      Put(red, green, blue, -1.0f, -1.0f, -1.0f);
      return 0;
    }
    Put(red, green, blue, v, v, v);
    return 1;
  }
  // A full turn is red again; left at 360 it would give sector 6 and be rejected below.
  if (hue == 360.0f) hue = 0.0f;
  const float f = hue / 60.0f;
  const float sectorF = std::floor(f);
  // Checked on the float so that a NaN or huge hue never reaches the integer conversion.
  if (!(sectorF >= 0.0f && sectorF <= 5.0f)) {
    Put(red, green, blue, -1.0f, -1.0f, -1.0f);
    return 0;
  }
  const int sector = static_cast<int>(sectorF);
  const float frac = f - sectorF;
  // Hue 90 with s and v 1 gives sector 1 and frac 0.5, so q is 0.5, p is 0 and the result is (0.5,
  // 1, 0).
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * frac);
  const float t = v * (1.0f - s * (1.0f - frac));
  switch (sector) {
    case 0:
      Put(red, green, blue, v, t, p);
      break;
    case 1:
      Put(red, green, blue, q, v, p);
      break;
    case 2:
      Put(red, green, blue, p, v, t);
      break;
    case 3:
      Put(red, green, blue, p, q, v);
      break;
    case 4:
      Put(red, green, blue, t, p, v);
      break;
    default:
      Put(red, green, blue, v, p, q);
      break;
  }
  return 1;
}

int UT_RgbToHsv(float* hue, float* saturation, float* value, float r, float g, float b) {
  const float mx = std::fmax(r, std::fmax(g, b));
  const float mn = std::fmin(r, std::fmin(g, b));
  const float delta = mx - mn;
  // Black has a maximum of 0; taking saturation 0 avoids 0/0 and leaves the hue at -1.
  const float s = (mx != 0.0f) ? delta / mx : 0.0f;
  float h = -1.0f;
  if (s != 0.0f) {
    if (r == mx) {
      h = (g - b) / delta;
    } else if (g == mx) {
      h = 2.0f + (b - r) / delta;
    } else {
      h = 4.0f + (r - g) / delta;
    }
    h *= 60.0f;
    // Red largest with blue above green falls below zero: (1, 0, 0.5) gives -30, stored as 330.
    if (h < 0.0f) h += 360.0f;
  }
  if (hue) *hue = h;
  if (saturation) *saturation = s;
  if (value) *value = mx;
  return 1;
}
