// The application core's side of the magnifier: the factor and its limit,
// the memory checks that choose between the raster and the vector kind, and
// the settings the magnify command applies.
#pragma once

#include "geom/ut_geom.h"

struct AP_WindowData;
struct OB_Window;

// The magnifier's settings and placement record: five leading words (the
// first holds the host size word of a placement record), then width,
// height, x and y (-1: not given, the preference is used).
struct WSYS_MagnifierSpec {
  int words[5];
  int width, height, x, y;
};
typedef WSYS_MagnifierSpec AP_MagnifierSettings;

// Flag bits of the window record's flags word that the magnifier uses.
enum {
  AP_MAGNIFIER_RETAKE = 1,     // the picture must be taken again
  AP_MAGNIFIER_REMAKE = 2,     // the off-screen picture must be made (again)
  AP_MAGNIFIER_REPAINTED = 4,  // the window was repainted since the last picture
};
// Interval (ms) of the magnifier prompt's cursor test.
constexpr int AP_MAGNIFIER_INTERVAL = 50;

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

// Opening, in one of the two kinds; the record keeps the magnifier's pixel
// size and the native magnifier window is window property 16. 1 done.
int AP_OpenRasterMagnifier(OB_Window* window, AP_MagnifierSettings* settings, float* factor);
int AP_OpenVectorMagnifier(OB_Window* window, AP_MagnifierSettings* settings, float factor);
// The raster kind's enlarged picture of the padded visible box (always 1
// for the vector kind).
int AP_RenderMagnifierSource(OB_Window* window, float factor);
// Shows the magnifier at a world point: the raster kind copies from its
// picture (made again first when stale), the vector kind draws the window
// enlarged around the point. A move below one device pixel does nothing.
int AP_ShowRasterMagnifier(OB_Window* window, const UT_Point* at);
int AP_MoveVectorMagnifier(OB_Window* window, const UT_Point* at);
// A pointer event for the open magnifier at a device point: 3 a motion
// moves it there; 4 a press answers 1 and the magnifier prompt ends its
// point input; other events nothing (0).
int AP_MagnifierMouseEvent(OB_Window* window, const UT_IPoint* device, int event);
int AP_BeginMagnifier(OB_Window* window, float factor);
// Switches the window to the vector kind (raster memory exceeded).
int AP_UseVectorMagnifier(AP_WindowData* data);
// Frees the magnifier's bitmap and window; 1.
int AP_RestoreMagnifierView(OB_Window* window);
// Closes the magnifier of the window: restores the view, the menus, the
// cursor and the magnifier kind in force before opening, and frees the
// placement record. `force` closes even when the window's magnifier is not
// active. 1.
int AP_CloseMagnifier(OB_Window* window, WSYS_MagnifierSpec* placement, int force);
// The magnify command's open sequence: the kind by the memory limits, the
// window, the state. 1 opened; otherwise the message shown (title "Magnify")
// and 0.
int AP_OpenMagnifier(OB_Window* window, AP_MagnifierSettings* geometry);
