// Conversions between the HSV and RGB colour models. Components keep the
// scale they are given in (0..1 or 0..255); hues are degrees in [0, 360).
#pragma once

// 1 with the colour; 0 on bad input (a hue outside [0, 360] with saturation,
// or a defined hue without saturation), the outputs then -1.
int UT_HsvToRgb(float* red, float* green, float* blue, float hue, float saturation, float value);

// Always 1; hue -1 when undefined (no saturation).
int UT_RgbToHsv(float* hue, float* saturation, float* value, float red, float green, float blue);
