// Windows and views of the object model. A window lists the sheets shown in
// one drawing area, the named views that place them, its colour table and
// display properties (pixel size, visible world area and the transforms
// between world and device), its undo histories and the application core's
// record of the same window.
#pragma once

#include <cstdint>

#include "geom/ut_geom.h"
#include "model/ob_list.h"
#include "model/ob_undo.h"

struct OB_ColorEntry;
struct OB_Sheet;
struct OB_SheetSummary;
struct UT_Dict;

// OB_WindowProperties flag bits.
enum : uint32_t {
  OB_WP_NAME = 0x1,
  OB_WP_SPARE_REAL = 0x2,
  OB_WP_VIEW_WIDTH = 0x4,
  OB_WP_VIEW_CENTER = 0x8,
  OB_WP_MAGNIFIER = 0x10,
  OB_WP_SPARE_WORD = 0x20,
  OB_WP_PIXEL_HEIGHT = 0x40,
  OB_WP_PIXEL_WIDTH = 0x80,
  OB_WP_COLOR_NAME = 0x100,
  OB_WP_CALLOUT_HALOS = 0x200,
  OB_WP_CALLOUT_ARROWS = 0x400,
  OB_WP_BACKGROUND = 0x800,
  OB_WP_CENTER_TEXT = 0x2000,
  OB_WP_DISPLAY_MODE = 0x4000,
  OB_WP_ALL = 0x6fff,
};

// Window state bits.
enum : uint32_t {
  OB_WINDOW_VIEW_CHANGED = 0x10,
  OB_WINDOW_NO_DRAW = 0x20,
};

// Sheet rule bits of a window.
enum : int32_t { OB_SHEET_RULE_ONE_HOTSPOT = 0x8, OB_SHEET_RULES_DEFAULT = 31 };

struct OB_WindowProperties {
  char* name;       // owned
  char* colorName;  // owned: colour override of the target sheet
  float spareReal;
  float viewWidth;      // world units across the window
  float viewCenter[2];  // world coordinates
  int32_t pixelWidth;
  int32_t pixelHeight;
  UT_Transform transform;  // world to device pixels
  UT_Transform inverse;    // device pixels to world
  intptr_t magnifier;      // non-zero while a magnifier is open
  int32_t spareWord;
  OB_ColorEntry* background;  // entry of the window's colour table (a spec on put)
  int32_t calloutHalos;
  int32_t calloutArrows;
  int32_t centerText;
  int32_t displayMode;
};

using OB_InterruptFn = int (*)(void* data);

struct OB_Window {
  int32_t kind;  // OB_KIND_WINDOW
  OB_ListLink link;
  OB_Sheet* targetSheet;
  char activeTargetSheetName[257];
  char activeTargetGroupName[257];
  OB_ListHead sheets;  // OB_Sheet in drawing order
  OB_ListHead views;   // OB_View; the first is "default"
  UT_Dict* colorTable;
  OB_WindowProperties properties;
  int32_t sheetRules;
  OB_UndoHistory undo;
  OB_UndoHistory redo;
  OB_InterruptFn interruptCallback;
  void* interruptData;
  int32_t interruptInterval;
  uint32_t state;  // OB_WINDOW_* bits
  char zoomBoxName[260];
  float zoomBox[4];  // min x, min y, max x, max y
  void* userData;    // the application core's AP_WindowData
  // Goes up by one whenever a sheet of the window may have changed its
  // extent, placement, visibility, type or count of objects
  // (OB_NoteSheetChange). With the sheet list's own count of changes it
  // tells whether `summary` still holds.
  uint32_t sheetChanges;
  // What the last walk over the sheets found (the extent of the visible
  // sheets and the redline sheets), or null before the first; kept until
  // either count of changes moves, so that the many askers between two
  // changes (zoom to fit, scroll bars, menus, close) walk a window of many
  // sheets once.
  OB_SheetSummary* summary;
};

struct OB_View {
  int32_t kind;  // OB_KIND_VIEW
  OB_Window* window;
  char* name;  // owned
  float scale;
  float xOffset;
  float yOffset;
  OB_ListLink link;
};

// Windows.
int OB_CreateWindow(OB_Window** window);
OB_Window* OB_NewWindowRecord(int withColors);
void OB_InitWindowView(OB_Window* window);
void OB_DestroyWindow(OB_Window* window);
// OB_DestroyWindow, handing each listed sheet to `beforeFree` (may be null)
// just before the sheet is freed: the owner of the sheets' user data lets go
// of it in the same walk over the sheets as their freeing.
void OB_DestroyWindowWith(OB_Window* window, void (*beforeFree)(OB_Sheet* sheet));
void OB_FreeWindowRecord(OB_Window* window, void (*beforeFree)(OB_Sheet* sheet) = nullptr);
int OB_GetWindowCount(int* count);
int OB_ListWindows(OB_Window*** windows, int* count);
int OB_IsWindow(const void* window);
int OB_FindWindowByName(const char* name, OB_Window** window);
int OB_GetObjectWindow(void* record, OB_Window** window);
int OB_GetWindowProperties(OB_Window* window, OB_WindowProperties** block, uint32_t flags);
int OB_FreeWindowProperties(OB_WindowProperties* block, uint32_t flags);
void OB_FreeWindowPropertyStrings(OB_WindowProperties* block, uint32_t flags, int freeBlock);
int OB_CopyWindowProperties(int* changed, OB_WindowProperties* dst, const OB_WindowProperties* src,
                            uint32_t flags);
int OB_PutWindowProperties(OB_Window* window, const OB_WindowProperties* block, uint32_t flags);
int OB_PutWindowSize(OB_Window* window, int width, int height);
int OB_GetWindowInverseTransform(OB_Window* window, float* out);
int OB_GetWindowSize(OB_Window* window, int* width, int* height);
int OB_GetWindowExtent(OB_Window* window, float* min, float* max);
// The window's listed sheets of the redline type, in list order, into
// *sheets (the window's own array, valid until its sheets change) and
// *count; 1 for a record that is not a window or when memory ran out.
int OB_GetRedlineSheets(OB_Window* window, OB_Sheet* const** sheets, int* count);
int OB_GetWindowUserData(OB_Window* window, void** data);
int OB_SetWindowUserData(OB_Window* window, void* data);
int OB_PutWindowNamedBox(OB_Window* window, const char* name, const float* min, const float* max);
int OB_GetWindowNamedBox(OB_Window* window, const char* name, float* min, float* max);
int OB_SetWindowInterruptCallback(OB_Window* window, OB_InterruptFn callback, void* data,
                                  int interval);
// The inverse of an affine transform; 0 (out untouched) when it has none:
// its columns (a, b) and (c, d) are zero or nearly parallel (|det| below
// 1e-6 of the product of their lengths), or the inverse is not finite.
int OB_InvertTransform(const UT_Transform* t, UT_Transform* out);

// Views.
OB_View* OB_NewView(OB_Window* window, const char* name);
int OB_AddView(OB_Window* window, const char* name, OB_View** view);
void OB_AppendView(OB_View* view);
int OB_GetView(OB_View* view, float* scale, float* xOffset, float* yOffset);
int OB_ListViews(OB_Window* window, OB_View*** views, int* count);
int OB_GetSheetView(OB_Sheet* sheet, OB_View** view);
int OB_PutView(OB_View* view, float scale, float xOffset, float yOffset);
void OB_DeleteView(OB_View* view);
void OB_FreeView(OB_View* view);
void OB_FreeViews(OB_Window* window);
OB_View* OB_GetFirstView(OB_Window* window);
int OB_IsViewOfWindow(OB_Window* window, OB_View* view);
void OB_SetSheetView(OB_View* view, OB_Sheet* sheet);
void OB_AttachSheetToView(OB_Window* window, OB_Sheet* sheet, OB_View* view);
void OB_ApplyViewPlacement(OB_Sheet* sheet);
void OB_RemoveViewPlacement(OB_Sheet* sheet);
void OB_ApplyViewToSheets(OB_View* view);
void OB_RemoveViewFromSheets(OB_View* view);
