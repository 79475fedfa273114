// Conversions between device pixels, window coordinates, sheet coordinates
// and the user units that command options take and replies give.
//
// Coordinate mode 0: world coordinates are those of the window's target
// sheet (window coordinates when it has none); mode 1: window coordinates.
// Any other mode converts nothing.
#pragma once

#include "geom/ut_geom.h"

struct OB_Window;

int AP_DeviceToWorldLength(OB_Window* window, int mode, float* out, float deviceLength);
int AP_WorldToDeviceLength(OB_Window* window, int mode, float* out, float worldLength);
int AP_SheetToWorldLength(OB_Window* window, int mode, float* out, float sheetLength);
// 0 success, 1 when the object model could not convert; 0 for an unknown
// mode (the result stays (0, 0)).
int AP_DeviceToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* device);
int AP_WorldToDevicePoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* world);
int AP_WindowToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point);
int AP_SheetToWorldPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point);
int AP_WorldToSheetPoint(OB_Window* window, int mode, UT_Point* out, const UT_Point* point);
// The world point becomes its device point, each coordinate clamped to
// -8000..8000 (not a number gives -8000).
void AP_WorldToDeviceClamped(UT_Point* point, int mode, OB_Window* window);

// What the user-unit scale reads of a window's page set-up.
struct AP_PageGeometry {
  int Defined;             // a page is defined
  float PaperWidth;        // millimetres
  UT_Point PageLowerLeft;  // world coordinates
  UT_Point PageUpperRight;
  UT_Point MarginLowerLeft;
};
// The page set-up of a window; without an active one no page is defined,
// so user units are world units.
void AP_GetPageGeometry(OB_Window* window, AP_PageGeometry* out);
// Scale (world units per user unit) and origin for a coordinate system (0
// world, 1 inches, 2 millimetres) and origin kind (0 page, 1 margin, 2
// world). A page of paper width 0 (or not a number) keeps scale 1.
void AP_UserUnitScaleFromPage(const AP_PageGeometry* page, int system, int originKind, float* scale,
                              UT_Point* origin);
// From the window's page set-up and the coordinate-system preferences; 1.
int AP_GetUserUnitScale(OB_Window* window, float* scale, UT_Point* origin);
// Direction 0: user units to world; 1: world to user units; other: unchanged.
int AP_ConvertUserPoint(OB_Window* window, UT_Point* point, int direction);
int AP_ConvertUserLength(OB_Window* window, float* length, int direction);

// 1 when there are at least two points and the last two differ by less than
// 2.5 pixels in both x and y.
int AP_LastPointsCoincide(OB_Window* window, const UT_Point* points, int count);
// Thins the points as device pixels within the tolerance; 1.
int AP_ThinDevicePolyline(OB_Window* window, UT_Point* points, int* count, int tolerance);
