// The walkers of the object-model drawing traversal and its composite
// drawing routines (callouts, texts, figures, line-end symbols, symbol
// instances, placeholder sheets, the region filter). They share the drawing
// arguments that the entry points compute once.
#pragma once

#include "DID/draw/ob_draw.h"
#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"

struct HV_SymbolInstanceObject;
struct HV_TextObject;
struct OB_ColorEntry;
struct OB_Group;
struct OB_PolylineGeometry;
struct OB_Window;

// Override codes of the drawing context, by what set them.
enum : int {
  OB_OVERRIDE_BACKGROUND = 2,  // callout halo, placeholder name box
  OB_OVERRIDE_SELECT = 4,      // selected object in draw mode 1
  OB_OVERRIDE_GROUP = 8,       // group highlight colour
  OB_OVERRIDE_SHEET = 16,      // colour name of the sheet or its window
  OB_OVERRIDE_FLASH = 32,      // flashing group in the off phase
  OB_OVERRIDE_SYMBOL = 64,     // colour of the symbol record being drawn
};

// Selected points collected for one object's selection marks.
enum : int { OB_SELECTION_MARK_POINTS = 1000 };

struct OB_DrawArgs {
  DID_Context* context;
  int mode;      // 2: a changed window view is not applied again
  int modeFlag;  // 0 in mode 1, else 1; the primitives' draw-state argument
  int prepared;  // 1: the context is prepared for the object's sheet
  const UT_Point* corner1;
  const UT_Point* corner2;
  OB_Window* window;  // whose interrupt callback and interval are read
  int kindMask;
  OB_DrawFilterFn filter;
  void* filterData;
  OB_DrawHookFn hook;
  int drawMode;  // 0 marks, 1 select colour, 2 select style
};

// The interrupt check before each object of a walk.
struct OB_InterruptCounter {
  int counter = 0;
  // True when the window's callback asked to stop.
  bool Stop(const OB_DrawArgs& args);
};

int OB_DrawObjectByKind(const OB_DrawArgs& args, void* object);
int OB_DrawWindow(const OB_DrawArgs& args, OB_Window* window);
int OB_DrawSheet(const OB_DrawArgs& args, OB_Sheet* sheet);
int OB_DrawGroup(const OB_DrawArgs& args, OB_Group* group);
int OB_DrawGraphicObject(const OB_DrawArgs& args, OB_Object* object, OB_ColorEntry* selectColour);
int OB_ApplyWindowView(DID_Context* context, OB_Window* window, int mode, int kindMask);
int OB_SetSheetTransform(DID_Context* context, OB_Sheet* sheet);
// The context's background colour in the window's table, else its "white";
// may be null.
OB_ColorEntry* OB_GetBackgroundColorEntry(DID_Context* context, OB_Window* window);
// x, y pairs of the object's selected control points into `xy` (2 x max
// floats); the number of points.
int OB_CollectSelectedPoints(OB_Object* object, float* xy, int max);
// Selection marks of the object's selected points in the colour.
void OB_DrawSelectionMarks(DID_Context* context, OB_Object* object, OB_ColorEntry* colour);
// Saves the context's override on construction, puts it back on destruction.
struct OB_OverrideSaver {
  DID_Context* context;
  int flags = 0;
  int rgb[3] = {0, 0, 0};
  explicit OB_OverrideSaver(DID_Context* ctx);
  ~OB_OverrideSaver();
  OB_OverrideSaver(const OB_OverrideSaver&) = delete;
  OB_OverrideSaver& operator=(const OB_OverrideSaver&) = delete;
};
// Sets an override code with the entry's colour.
void OB_SetOverride(DID_Context* context, int code, const OB_ColorEntry* entry);

// Composite routines.
int OB_DrawSymbolInstance(const OB_DrawArgs& args, OB_Sheet* library, int nested,
                          HV_SymbolInstanceObject* record, OB_Object* instance);
int OB_DrawCallout(const OB_DrawArgs& args, OB_Object* callout);
// 0 drawn (or empty), 1 when the text could not be laid out. `boxMet` when
// the caller has found the text's extent meeting the current clip.
int OB_DrawText(const OB_DrawArgs& args, HV_TextObject* text, OB_Window* window, int haloSwitch,
                bool boxMet = false);
int OB_DrawFigure(const OB_DrawArgs& args, OB_Object* object, int selectColourFlag);
// 1 without line-end symbols or when they were drawn; 0 for a kind without
// line ends.
int OB_DrawLineEndSymbols(const OB_DrawArgs& args, OB_Object* object);
int OB_DrawSheetFrame(const OB_DrawArgs& args, OB_Sheet* sheet, OB_ColorEntry* background);
// Filter data of OB_DrawObjectIntoRegion.
struct OB_RegionFilterData {
  UT_Transform device;  // window to device pixels
  HITRGN_Region* region;
};
int OB_InsideRegionFilter(OB_Object* object, void* data);

// Closed figures: the first object of the figure an object belongs to (null
// outside figures); the parts of a figure in list order (a new array).
OB_Object* OB_FindFigureStart(OB_Object* object);
int OB_ListFigureParts(OB_Object* start, OB_Object*** parts, int* count);
// All points of the records in order, the first repeated at the end when
// the last differs; 1 with a new array, 0 (none) below 2 points.
int OB_JoinOutlines(const OB_PolylineGeometry* records, int count, OB_Point** points, int* total);
