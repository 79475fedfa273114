// Closing, showing, colouring and placing the sheets open in a window, and
// the two tables (sheets, views) that the host's sheet and view dialogs read
// from the window's record.
#pragma once

struct OB_Sheet;
struct OB_View;
struct OB_Window;

enum { AP_TABLE_NAME_SIZE = 257 };

// One row of the sheet table; the table ends with a row whose sheet is
// null. The texts live in the table's own block (one free releases all).
struct AP_SheetTableRow {
  OB_Sheet* sheet;
  char name[AP_TABLE_NAME_SIZE];
  char* colour;
  char* type;
  int visible;
  int boundary;
  char* text;
  float xOffset;  // relative to the sheet's view
  float yOffset;
  float scale;
};

struct AP_ViewTableRow {
  OB_View* view;
  char name[AP_TABLE_NAME_SIZE];
  float xOffset;
  float yOffset;
  float scale;
};

int AP_CloseSheet(OB_Window* window, OB_Sheet* sheet, int erase);

struct AP_CloseNamedRequest {
  OB_Window* window;
  const char* sheetName;
  int noAsk;
};
struct AP_CloseSheetsRequest {
  OB_Window* window;
  int all;  // 0: the target sheet
  int noAsk;
};
// 1 closed; 0 when cancelled, refused or the sheet is missing.
int AP_CloseNamedSheet(const AP_CloseNamedRequest* request);
int AP_CloseSheets(const AP_CloseSheetsRequest* request);

// The sheet's box in window coordinates, erased to the background. 1 ok.
int AP_EraseSheetArea(OB_Sheet* sheet, float* min, float* max);

int AP_SetSheetHidden(OB_Window* window, const char* sheetName, int hide, int redraw);
// Mode 2 also shows the sheets as boundaries, 1 as geometry. Names: a
// null-ended list, or null for every sheet.
int AP_SetSheetsHidden(OB_Window* window, int hide, int mode, const char* const* names, int redraw);
struct AP_BoundaryRequest {
  OB_Window* window;
  const char* sheetName;
  int mode;  // 0 nothing, 2 boundary, other geometry
};
int AP_SetSheetBoundaryDisplay(const AP_BoundaryRequest* request);

// The colour must be one of the window's colour names ("native" first).
int AP_SetSheetColor(OB_Window* window, const char* sheetName, const char* colour);
int AP_SetSheetsColor(OB_Window* window, const char* colour, const char* const* names);

// Null name: the window's target sheet.
int AP_SetSheetWritable(OB_Window* window, const char* sheetName, int writable);

// Absolute scale and offsets, relative dx and dy; the pointers given are
// applied. An empty name changes every sheet.
int AP_TransformSheet(OB_Window* window, const char* sheetName, int mode, const float* scale,
                      const float* xOffset, const float* yOffset, const float* dx, const float* dy,
                      int redraw);
int AP_SetSheetPlacement(OB_Sheet* sheet, const float* scale, const float* x, const float* y,
                         const float* dx, const float* dy);
struct AP_ViewTransform {
  int mode;
  const float* scale;
  const float* xOffset;
  const float* yOffset;
};
int AP_TransformView(OB_Window* window, const char* viewName, const AP_ViewTransform* request);

int AP_BuildSheetTable(OB_Window* window);
int AP_BuildViewTable(OB_Window* window);
int AP_RefreshViewTables(OB_Window* window);
int AP_RefreshSheetTable(OB_Window* window);
struct AP_PlacementInView {
  OB_Sheet* sheet;
  float scale;
  float x;
  float y;
};
int AP_GetSheetPlacementInView(AP_PlacementInView* placement);
// Rounds to `digits` significant digits as "%-8.<digits>g" prints it.
void AP_RoundSignificant(float* value, int digits);
