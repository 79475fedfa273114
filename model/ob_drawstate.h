// The drawing traversal's process-wide state and the switches that other
// parts of the system set: text halos and their width, the blink-pending
// flag that the blink timer reads and a sheet's metafile clip rectangle.
#pragma once

#include <cstdint>

#include "geom/ob_geometry.h"

struct OB_ColorEntry;
struct OB_Object;
struct OB_Sheet;

struct OB_DrawingState {
  OB_Point textBoxPoints[5];   // the text box polygon of the last halo box made
  float haloWidth;             // margin around a text's extent in halo mode 2
  int32_t haloMode;            // 2 when a halo width was given
  int32_t textHalos;           // 1: texts are drawn over a background-coloured box
  int32_t inSymbol;            // 1 while a symbol instance's objects are drawn
  int32_t sheetOverride;       // 1 when the last prepared sheet set a colour override
  OB_ColorEntry* symbolColor;  // colour of the symbol record being drawn, or null
  OB_Object* lastFigure;       // start object of the closed figure drawn last, or null
  int32_t blinkPending;        // 1 once a blinking or flashing group was considered
};

// The one process-wide record, all zero at start.
OB_DrawingState* OB_GetDrawingState(void);

// The blink-pending flag; the setter stores the value and answers 0.
int OB_GetBlinkPending(void);
int OB_SetBlinkPending(int value);
// The text-halo switch; the setter stores 1 for any non-zero value, answers 0.
int OB_GetTextHalos(void);
int OB_SetTextHalos(int on);
// Halo mode and width; both answer 0. Either output may be null.
int OB_GetHaloWidth(int* mode, float* width);
int OB_SetHaloWidth(int mode, float width);
// 1 with the metafile clip rectangle {x1, y1, x2, y2} of the sheet when its
// metafile gave one; else 0 with the box untouched.
int OB_GetSheetClipRectangle(OB_Sheet* sheet, float* box);
