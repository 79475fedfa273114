// Page set-up of a window: the paper record with its defaults and named
// sizes, fitting the drawing onto the paper, conversions between the paper
// and the world, and the page outline drawn on paint. The record lives in
// the window record (AP_WindowData::PageSetup); the setpage command builds
// one of the same layout to work on.
#pragma once

#include "app/ap_records.h"

struct DID_Context;
struct OB_ColorEntry;
struct OB_Point;
struct OB_Window;

// Paper codes of the named sizes.
enum {
  AP_PAPER_A4 = 0,
  AP_PAPER_E = 9,
  AP_PAPER_OTHER = 10,
  AP_PAPER_UNNAMED = 11,
};

// Millimetres to inches.
constexpr float AP_MM_TO_INCH = 0.03937008f;

// The window's page set-up record, or null without window data.
AP_PageSetup* AP_GetPageSetup(OB_Window* window);
// Defaults: A4 millimetres when the coordinate system is millimetres, else
// letter ("A") in inches; portrait, scale 0, inactive, margins 25.4 mm.
void AP_InitPageSetup(AP_PageSetup* record);
// Paper by name ("A4".."A0", "A".."E", either case); other names give code
// 11 and a 0 x 0 paper. 1.
int AP_SetPaperByName(const char* name, AP_PageSetup* record);
// The named size whose sides equal (width, height) in the orientation's
// order; 10 when none does.
int AP_PaperCodeForSize(float width, float height, int orientation, int* code);
// 1 when every margin is >= 0 and they leave paper on both axes.
int AP_MarginsValid(const AP_PageSetup* record);
// Fits a drawing box (the given one, or the window extent) onto the paper:
// fills the drawing box, page box and scale of the record. 0, the record
// unchanged, when the printable size is not positive or the box is empty.
int AP_ComputePageLayout(OB_Window* window, AP_PageSetup* record, int useGivenBox,
                         const float* box);
// The drawing box from the page box and the margins.
void AP_RecomputeDrawingBox(AP_PageSetup* record);

// What a metafile's page properties carry.
struct AP_MetafilePage {
  float PaperWidth, PaperHeight;
  float PageBox[4];
  float DrawingBox[4];
  int Orientation;
  int OutputUnits;
};
int AP_SetPageSetupFromMetafile(OB_Window* window, const AP_MetafilePage* page);
// A rectangle on the paper (paper units from its top-left corner) as a world
// box; 0 without an active page set-up.
int AP_PageRectToWorld(OB_Window* window, float x, float y, float width, float height,
                       UT_Point* lowerLeft, UT_Point* upperRight);
// Direction 1: window to record; otherwise record to window. 1; 0 without
// window data.
int AP_CopyPageSetup(OB_Window* window, AP_PageSetup* record, int direction);
// Deactivates the page set-up, tells the target sheet, repaints on redraw 1.
void AP_ClearPageSetup(OB_Window* window, int redraw);
int AP_RunPageWizard(OB_Window* window);
// The page outline over the drawing (paint calls it): the page box solid and
// the drawing box dashed in the select colour, only with an active page
// set-up, a loaded sheet and the PageVisible preference on.
void AP_DrawPageOutline(OB_Window* window);
// A thin world polyline over the drawing in the colour, solid (line type 1)
// or dashed (2), as the overlays draw them.
void AP_DrawOverlayLine(DID_Context* ctx, OB_ColorEntry* color, OB_Point* points, int count,
                        int lineType);
// 1 when the window has at least one sheet.
int AP_WindowHasSheet(OB_Window* window);

// Printing through the window system's hooks.
int AP_PrintWindow(OB_Window* window, int withDialog);
int AP_PrinterSetup(OB_Window* window, int showDialog);
