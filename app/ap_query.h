// Window queries and the small operations several commands share. Every
// query returns 1 with its result in out-arguments, or 0 (AP_QueryCount: -1)
// with the outputs untouched; replying is the caller's unless stated.
// Texts handed out are new blocks the caller frees.
#pragma once

#include "geom/ut_geom.h"

struct AP_WindowData;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct WSYS_MagnifierSpec;

// Graphic object kinds (callout .. Bezier) that queries count.
enum { AP_GRAPHIC_KINDS = 1791 };

int AP_QueryTargetSheet(OB_Window* window, char** name);
// Kind 0 windows but the main one, 1 sheets, 2 selected objects of the
// target sheet, 3 objects of the target sheet; -1 otherwise.
int AP_QueryCount(OB_Window* window, int kind);
int AP_QueryDisplayCenter(OB_Window* window, float* x, float* y);
int AP_QueryDisplayWidth(OB_Window* window, float* width);
int AP_QueryPixelWidth(OB_Window* window, int* width);
int AP_QueryPixelHeight(OB_Window* window, int* height);
int AP_QuerySheets(OB_Window* window, char** text, int* count);
int AP_QueryHotspots(OB_Window* window, const char* sheetName, char** text, int* count);
// No link record can be found in this system: 0 once the sheet is found.
int AP_QueryLinks(OB_Window* window, const char* sheetName, const char* hotspot, char** text,
                  int* count);
int AP_QueryAction(OB_Window* window, const char* sheetName, const char* hotspot, const char* link,
                   char** text);
int AP_QueryTargetWindow(char** name);
int AP_QueryWindowId(OB_Window* window, unsigned long* id);
int AP_QueryWindows(char** text, int* count);
int AP_QueryZoomBox(OB_Window* window, float* x1, float* y1, float* x2, float* y2);
int AP_QueryZoomFactor(OB_Window* window, float* factor);
int AP_QueryZoomIncrement(OB_Window* window, float* increment);
// The names of the sheet's graphic objects in drawing order, joined. 0 for
// none.
int AP_QuerySheetObjectNames(OB_Sheet* sheet, char** text, int* count);

// The window's last located point (world coordinates), kept by the point
// prompts; (0, 0) until one was located. AP_QueryLocation replies it in
// user units through the conversion given (the command layer's), 0 without
// a window record.
typedef int (*AP_PointConverter)(OB_Window* window, UT_Point* point, int direction);
void AP_SetLocatedPoint(OB_Window* window, float x, float y);
int AP_GetLocatedPoint(OB_Window* window, UT_Point* point);
int AP_QueryLocation(OB_Window* window, AP_PointConverter convert);
// The names of every named list, or the elements of one, each its own
// reply line. 0 for an unknown list.
int AP_ReplyNamedList(OB_Window* window, const char* listName);

// Rotates every graphic object of the window's sheets about the middle of
// the drawing; 1 done.
int AP_RotateWindow(OB_Window* window, float degrees);
int AP_RotateCellArrayRaster(OB_Object* cellArray, float degrees);
// (x, y) pairs with flags, as the object model's points.
int AP_RotatePointList(void* points, int count, float cx, float cy, float radians);
void AP_RotationVectors(float degrees, float* first, float* second);

// Writes the point into the export file (or posts it to the page in the
// plug-in hosts). The file takes a plain base name in the install
// directory and is replaced by a rename, never written through a link.
int AP_ExportCursorPosition(float x, float y);
// The result of removing the export file; 0 without export name or
// install directory.
int AP_RemoveExportFile(void);
int AP_SetBackgroundColor(OB_Window* window, const char* name);
void AP_ShowMenuBarErrors(OB_Window* window);
void AP_UpdateClipFromSheets(OB_Window* window);
void AP_UpdateTextExtents(void);
int AP_LookupTextFont(const char* name, void** font);
AP_WindowData* AP_MapCircleMode(OB_Window* window);
// Keeps the value in the window's recorded key word; 1.
int AP_SetWindowKeyFlag(OB_Window* window, int value);
int AP_NewMagnifierSpec(OB_Window* window, int width, int height, WSYS_MagnifierSpec** out);
int AP_GetObjectCount(void* object);
int AP_CountTokens(const char* text, const char* delimiters);
int AP_TrimLineEnd(char* text);

struct AP_PointArray {
  UT_Point* items;
  int count;
  int capacity;
};
// 0 ok, 1 no memory.
int AP_NewPointArray(int capacity, AP_PointArray* array);
int AP_AppendPoint(AP_PointArray* array, float x, float y);
void AP_FreePointArray(AP_PointArray* array);
