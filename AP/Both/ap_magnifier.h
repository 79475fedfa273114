// The application core's side of the magnifier: the factor and its limit,
// the memory checks that choose between the raster and the vector kind, and
// the settings the magnify command applies.
#pragma once

struct OB_Window;

// The settings record: five leading words, then width, height, x and y
// (-1: not given).
struct AP_MagnifierSettings {
  int words[5];
  int width, height, x, y;
};

// -1 becomes the Magnification preference; the factor is then limited so
// that the magnified view is at least 2% of the drawing extent wide.
int AP_ClampMagnification(OB_Window* window, float* factor);
// ok = 1 when a picture of width x height pixels at the device's depth
// fits in MagnifierMaxMeg megabytes; 0 without a drawing context.
int AP_CheckRasterMemory(OB_Window* window, int width, int height, int* ok);
// The same for the padded visible box enlarged by the factor.
int AP_CheckMagnifierMemory(OB_Window* window, float factor, int* ok);
// The visible drawing box grown on every side by 1% of its larger side.
int AP_GetPaddedVisibleBox(OB_Window* window, float* min, float* max);
// Flags: 4 x, 8 y, 1 width (> 0), 2 height (> 0), 0x10 max megabytes
// (1..32), 0x20 magnification (> 0), 0x40 type. 1.
int AP_SetMagnifierSettings(const AP_MagnifierSettings* settings, int maxMeg, float magnification,
                            int type, int flags);
// Megabytes a picture of that size and depth needs, counted without
// overflow: 64-bit products throughout.
long long AP_RasterMegabytes(long long width, long long height, int bitsPerPixel);
