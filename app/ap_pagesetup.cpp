/*
 * Holds each window's page setup and relates paper measures in millimetres to the drawing's world
 * coordinates. A layout is either computed by fitting a box into the paper's printable area or
 * taken over from a metafile's page; both fill the page box, the drawing box and the scale. Boxes
 * are stored as min x, min y, max x, max y, and margins as left, right, top, bottom. Placing a
 * rectangle and drawing the outline work only while the record is Active, which the metafile path
 * sets and AP_ComputePageLayout leaves alone.
 */
#include "app/ap_pagesetup.h"

#include <cmath>
#include <cstring>

#include "app/ap_dialogs.h"
#include "app/ap_execute.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_clip.h"
#include "DID/draw/did_draw_kind.h"
#include "foundation/wsys.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Sizes are upright, in millimetres, with the shorter side as width.
struct Paper {
  const char* name;
  float width, height;
};

// The position in this table is the paper code stored in records, so entries can't be reordered
// alone: AP_InitPageSetup writes 5 for "A" directly.
constexpr Paper kPapers[] = {
    {"A4", 210.0f, 297.0f},  {"A3", 297.0f, 420.0f}, {"A2", 420.0f, 594.0f}, {"A1", 594.0f, 841.0f},
    {"A0", 841.0f, 1189.0f}, {"A", 215.9f, 279.4f},  {"B", 279.4f, 431.8f},  {"C", 431.8f, 558.8f},
    {"D", 558.8f, 863.6f},   {"E", 863.6f, 1117.6f},
};

// Only the given text is folded, so table names must be in capitals. "a4" matches "A4"; "A40"
// fails on the final end test, and "A" stops at its terminator without reading past it.
bool SameName(const char* given, const char* name) {
  // Upper or lower case letter, the digit as it is.
  size_t i = 0;
  for (; name[i]; ++i) {
    char c = given[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  return given[i] == '\0';
}

// Half away from zero to 0.001.
float RoundMilli(double v) {
  // Removes float noise from derived margins, so that 25.400002 becomes 25.4.
  return static_cast<float>(std::round(v * 1000.0) / 1000.0);
}

}  // namespace

AP_PageSetup* AP_GetPageSetup(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  return data ? &data->PageSetup : nullptr;
}

// Zeroing leaves the record inactive with empty boxes and scale 0, so it holds paper and margins
// but no layout yet.
void AP_InitPageSetup(AP_PageSetup* record) {
  if (!record) return;
  std::memset(record, 0, sizeof *record);
  if (AP_GetCoordinateSystem() == 2) {
    record->PaperWidth = 210.0f;
    record->PaperHeight = 297.0f;
    record->PaperCode = AP_PAPER_A4;
    record->OutputUnits = 1;
  } else {
    record->PaperWidth = 215.9f;
    record->PaperHeight = 279.4f;
    record->PaperCode = 5;
    record->OutputUnits = 0;
  }
  // One inch on every side, whichever paper was chosen.
  for (float& m : record->Margins) m = 25.4f;
}

// An unknown or null name is not a failure: the record gets a zero size and AP_PAPER_UNNAMED, and
// 1 is returned. AP_ComputePageLayout then refuses it, as no printable area is left.
int AP_SetPaperByName(const char* name, AP_PageSetup* record) {
  if (!record) return 0;
  for (int code = 0; code <= AP_PAPER_E; ++code) {
    if (name && SameName(name, kPapers[code].name)) {
      record->PaperWidth = kPapers[code].width;
      record->PaperHeight = kPapers[code].height;
      record->PaperCode = code;
      return 1;
    }
  }
  record->PaperWidth = 0;
  record->PaperHeight = 0;
  record->PaperCode = AP_PAPER_UNNAMED;
  return 1;
}

// Orientation 0 compares the size as given, and other values swap the sides first: 297 by 210 is
// A4 with orientation 1 but AP_PAPER_OTHER with 0. The comparison is exact, so 210.01 matches
// nothing.
int AP_PaperCodeForSize(float width, float height, int orientation, int* code) {
  const float shorter = orientation == 0 ? width : height;
  const float longer = orientation == 0 ? height : width;
  int found = AP_PAPER_OTHER;
  for (int i = 0; i <= AP_PAPER_E; ++i) {
    if (kPapers[i].width == shorter && kPapers[i].height == longer) {
      found = i;
      break;
    }
  }
  if (code) *code = found;
  return found;
}

int AP_MarginsValid(const AP_PageSetup* r) {
  if (!r) return 0;
  // Written as a negated test so that NaN is refused along with negative margins.
  for (float m : r->Margins)
    if (!(m >= 0)) return 0;
  // Strictly less, so some printable area remains: 105 and 105 on paper 210 wide is invalid.
  return r->Margins[0] + r->Margins[1] < r->PaperWidth &&
         r->Margins[2] + r->Margins[3] < r->PaperHeight;
}

// Fits the box, centred, into the paper less its margins. The record is written only after all
// checks pass, so a return of 0 leaves it unchanged. Asking for the given box with a null pointer
// falls back to the window's extent.
int AP_ComputePageLayout(OB_Window* window, AP_PageSetup* r, int useGivenBox, const float* given) {
  if (!r) return 0;
  float box[4];
  if (useGivenBox && given) {
    std::memcpy(box, given, sizeof box);
  } else {
    float min[2], max[2];
    if (!window || OB_GetWindowExtent(window, min, max) != 0) return 0;
    box[0] = min[0], box[1] = min[1], box[2] = max[0], box[3] = max[1];
  }
  const double a = double(r->PaperWidth) - (double(r->Margins[0]) + r->Margins[1]);
  const double b = double(r->PaperHeight) - (double(r->Margins[2]) + r->Margins[3]);
  if (!(a > 0) || !(b > 0)) return 0;
  // The factor leaves 1.25% of the drawing's size free on each side.
  const double g = (double(box[2]) - box[0]) * 1.025;
  const double l = (double(box[3]) - box[1]) * 1.025;
  if (!std::isfinite(g) || !std::isfinite(l)) return 0;
  bool widthLimited;
  if (g > 0) {
    // The side that fills its space first sets the scale. On A4 with 25.4 margins the area is
    // 159.2 by 246.2; a 100 by 100 box grows to 102.5 each way, and 0.647 is not above 1, so width
    // limits. A box with no height is limited by width too.
    widthLimited = !(l > 0 && a / b > g / l);
  } else if (l > 0) {
    widthLimited = false;
  } else {
    return 0;
  }
  const double cx = (double(box[0]) + box[2]) / 2, cy = (double(box[1]) + box[3]) / 2;
  double o, d[4];
  if (widthLimited) {
    // World units per millimetre of paper; in that example 102.5 / 159.2, about 0.644.
    o = g / a;
    d[0] = cx - g / 2, d[2] = cx + g / 2;
    d[1] = cy - b * o / 2, d[3] = cy + b * o / 2;
  } else {
    o = l / b;
    d[0] = cx - a * o / 2, d[2] = cx + a * o / 2;
    d[1] = cy - l / 2, d[3] = cy + l / 2;
  }
  for (int i = 0; i < 4; ++i) r->DrawingBox[i] = static_cast<float>(d[i]);
  // World y runs upwards, so the bottom margin (3) goes with the lower edge and the top margin (2)
  // with the upper one.
  r->PageBox[0] = static_cast<float>(d[0] - o * r->Margins[0]);
  r->PageBox[1] = static_cast<float>(d[1] - o * r->Margins[3]);
  r->PageBox[2] = static_cast<float>(d[2] + o * r->Margins[1]);
  r->PageBox[3] = static_cast<float>(d[3] + o * r->Margins[2]);
  // The stored scale is the inverse, output units per world unit, turned into inches when
  // OutputUnits is 0.
  double scale = 1.0 / o;
  if (r->OutputUnits == 0) scale *= AP_MM_TO_INCH;
  r->Scale = static_cast<float>(scale);
  return 1;
}

// Refits the drawing box after a margin change while the page box stays put. The ratio comes from
// the widths alone and serves both axes.
void AP_RecomputeDrawingBox(AP_PageSetup* r) {
  if (!r || !(r->PaperWidth > 0)) return;
  const double a = (double(r->PageBox[2]) - r->PageBox[0]) / r->PaperWidth;
  r->DrawingBox[0] = static_cast<float>(r->PageBox[0] + a * r->Margins[0]);
  r->DrawingBox[1] = static_cast<float>(r->PageBox[1] + a * r->Margins[3]);
  r->DrawingBox[2] = static_cast<float>(r->PageBox[2] - a * r->Margins[1]);
  r->DrawingBox[3] = static_cast<float>(r->PageBox[3] - a * r->Margins[2]);
}

int AP_SetPageSetupFromMetafile(OB_Window* window, const AP_MetafilePage* page) {
  AP_PageSetup* r = AP_GetPageSetup(window);
  if (!r || !page) return 0;
  const double width = double(page->PageBox[2]) - page->PageBox[0];
  // The page width is the divisor for the scale, so zero, NaN and infinity are turned away before
  // the record is touched.
  if (!(width != 0) || !std::isfinite(width)) return 0;
  r->PaperWidth = page->PaperWidth;
  r->PaperHeight = page->PaperHeight;
  std::memcpy(r->PageBox, page->PageBox, sizeof r->PageBox);
  std::memcpy(r->DrawingBox, page->DrawingBox, sizeof r->DrawingBox);
  r->Orientation = page->Orientation;
  r->OutputUnits = page->OutputUnits;
  const double s = page->PaperWidth / width;
  r->Scale = static_cast<float>(r->OutputUnits == 0 ? s * AP_MM_TO_INCH : s);
  // Margins are worked back from the gaps between the two boxes: with paper 210 and a page box 420
  // wide, s is 0.5 and a gap of 50.8 gives 25.4. They use s because r->Scale may already be in
  // inches.
  r->Margins[0] = RoundMilli(s * (double(page->DrawingBox[0]) - page->PageBox[0]));
  r->Margins[1] = RoundMilli(s * (double(page->PageBox[2]) - page->DrawingBox[2]));
  r->Margins[2] = RoundMilli(s * (double(page->PageBox[3]) - page->DrawingBox[3]));
  r->Margins[3] = RoundMilli(s * (double(page->DrawingBox[1]) - page->PageBox[1]));
  AP_PaperCodeForSize(r->PaperWidth, r->PaperHeight, r->Orientation, &r->PaperCode);
  r->LayoutMode = 1;
  r->Active = 1;
  return 1;
}

// Takes a rectangle in millimetres from the paper's upper left corner, y downwards, and gives
// world corners with y upwards. With millimetre units, scale 0.5, A4 and a page box from 0,0 to
// 420,594, the rectangle at 10,20 sized 50 by 30 becomes 20,494 to 120,554.
int AP_PageRectToWorld(OB_Window* window, float x, float y, float width, float height,
                       UT_Point* lowerLeft, UT_Point* upperRight) {
  const AP_PageSetup* r = AP_GetPageSetup(window);
  if (!r || !r->Active || !(r->Scale > 0) || !lowerLeft || !upperRight) return 0;
  double g = 1.0 / r->Scale;
  // The scale already contains the inch factor here, so multiplying by it again cancels it and
  // leaves world units per millimetre.
  if (r->OutputUnits == 0) g *= AP_MM_TO_INCH;
  lowerLeft->x = static_cast<float>(x * g + r->PageBox[0]);
  lowerLeft->y = static_cast<float>((double(r->PaperHeight) - (y + height)) * g + r->PageBox[1]);
  upperRight->x = static_cast<float>(r->PageBox[2] - (double(r->PaperWidth) - (x + width)) * g);
  upperRight->y = static_cast<float>(r->PageBox[3] - y * g);
  return 1;
}

// Direction 1 copies the window's record out; other values overwrite it whole, Active included.
int AP_CopyPageSetup(OB_Window* window, AP_PageSetup* record, int direction) {
  AP_PageSetup* own = AP_GetPageSetup(window);
  if (!own || !record) return 0;
  if (direction == 1)
    *record = *own;
  else
    *own = *record;
  return 1;
}

void AP_ClearPageSetup(OB_Window* window, int redraw) {
  AP_PageSetup* r = AP_GetPageSetup(window);
  if (!r) return;
  // Cleared before the redraw, because AP_DrawPageOutline draws nothing once this is 0. Paper,
  // margins and boxes keep their values.
  r->Active = 0;
  OB_Sheet* sheet = nullptr;
  if (OB_GetTargetSheet(window, &sheet) == 0 && sheet) AP_SheetChanged(sheet, 0x8000000);
  if (redraw == 1) AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  AP_UpdateMenus(window);
}

int AP_RunPageWizard(OB_Window* window) {
  // The wizard is the subroutine "PageWizard" of a script catalogue; it runs
  // as the application's own command while its dialogs are named for it.
  if (AP_IsScriptCommand("PageWizard")) {
    AP_SetModalDialogName("Page Wizard");
    const int result = AP_ExecuteCommand(AP_GetCommandContext(), "PageWizard");
    // Reset whatever the result, so that later dialogs don't keep the wizard's name.
    AP_SetModalDialogName(nullptr);
    return result == 1 ? 1 : 0;
  }
  AP_ShowMessage(window,
                 "Unable to find the PageWizard subroutine.  Please make \n"
                 "sure the PageWizard.bas file is in the appropriate location.",
                 "Warning", 1);
  return 0;
}

int AP_WindowHasSheet(OB_Window* window) {
  int count = 0;
  return window && OB_GetSheetCount(window, &count) == 0 && count > 0;
}

// Builds a temporary polyline on the stack that borrows the caller's points for the call. It
// doesn't close the figure: the caller repeats the first point for that.
void AP_DrawOverlayLine(DID_Context* ctx, OB_ColorEntry* color, OB_Point* points, int count,
                        int lineType) {
  if (!ctx || !points || count < 2) return;
  HV_PolylineObject line{};
  line.geometry.kind = OB_POLYLINE;
  line.geometry.npoints = count;
  line.geometry.points = points;
  line.extent[0] = line.extent[2] = points[0].x;
  line.extent[1] = line.extent[3] = points[0].y;
  for (int i = 1; i < count; ++i) {
    line.extent[0] = std::fmin(line.extent[0], points[i].x);
    line.extent[1] = std::fmin(line.extent[1], points[i].y);
    line.extent[2] = std::fmax(line.extent[2], points[i].x);
    line.extent[3] = std::fmax(line.extent[3], points[i].y);
  }
  line.line.lineType = lineType;
  line.line.lineWidth = 1.0f;
  line.line.widthMode = 1;
  line.line.color = color;
  // An outline only: no interior, the edge drawn with the line.
  line.fill.interiorStyle = 5;
  line.fill.edgeVisibility = 1;
  line.fill.color = color;
  DID_DrawPolyline(ctx, &line, 1, 3, 0, 0);
}

void AP_DrawPageOutline(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->DrawingContext || !data->PageSetup.Active || !AP_WindowHasSheet(window) ||
      !AP_GetPageVisible())
    return;
  const AP_PageSetup& r = data->PageSetup;
  int pw = 0, ph = 0;
  AP_GetWindowPixelSize(window, &pw, &ph);
  float vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
  // Device y runs downwards, so 0,ph is the lower left corner of the view and pw,0 the upper
  // right.
  if (!AP_ViewDeviceToWorld(window, 0, static_cast<float>(ph), &vx0, &vy0) ||
      !AP_ViewDeviceToWorld(window, static_cast<float>(pw), 0, &vx1, &vy1))
    return;
  // A page wholly outside the view is skipped before any clipping state is changed.
  if (r.PageBox[2] < std::fmin(vx0, vx1) || r.PageBox[0] > std::fmax(vx0, vx1) ||
      r.PageBox[3] < std::fmin(vy0, vy1) || r.PageBox[1] > std::fmax(vy0, vy1))
    return;
  DID_Context* ctx = data->DrawingContext;
  float limit[4];
  // The clip settings are read first because both are replaced for the outline, which may reach
  // beyond the drawing's clip box; those found are put back at the end.
  const bool hadLimit = DID_GetClipBox(ctx, limit) != 0;
  UT_Point c1{}, c2{};
  const bool hadRect = DID_GetClipRect(ctx, &c1, &c2) != 0;
  DID_SetClipBox(ctx, nullptr);
  DID_SetClipRect(ctx, std::fmin(vx0, vx1), std::fmin(vy0, vy1), std::fmax(vx0, vx1),
                  std::fmax(vy0, vy1));

  OB_ColorEntry* color = nullptr;
  OB_GetSelectColor(window, &color);
  const float* boxes[2] = {r.PageBox, r.DrawingBox};
  for (int i = 0; i < 2; ++i) {
    const float* b = boxes[i];
    OB_Point points[5] = {
        {b[0], b[1], 0}, {b[2], b[1], 0}, {b[2], b[3], 0}, {b[0], b[3], 0}, {b[0], b[1], 0}};
    AP_DrawOverlayLine(ctx, color, points, 5, i == 0 ? 1 : 2);
  }

  if (hadLimit) DID_SetClipBox(ctx, limit);
  if (hadRect) DID_SetClipRect(ctx, c1.x, c1.y, c2.x, c2.y);
}

int AP_PrintWindow(OB_Window* window, int withDialog) {
  return WSYS_PrintWindow(window, withDialog);
}

int AP_PrinterSetup(OB_Window* window, int showDialog) {
  return WSYS_PrinterSetup(window, showDialog);
}
