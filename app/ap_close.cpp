/*
 * Closes sheets, changes their visibility, boundary, colour, write state and placement, and builds
 * the tables that list a window's sheets and views. Closing asks its questions first and then goes
 * through AP_CloseSheet, which measures the sheet's box before the record is deleted, because the
 * repaint needs it afterwards. Property changes are written through masked calls to the model, and
 * most then repaint the sheet's box or the whole window. Each table is a single allocation kept in
 * the window's data and replaced as a whole. Model calls report success as 0, while the functions
 * here return 1 for it.
 */
#include "app/ap_close.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_netstore.h"
#include "app/ap_pagesetup.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/wsys.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_list.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"

namespace {

// Answers of AP_AskSaveRedlines that AskRedlines treats specially; any other answer lets the
// closing go on with its questions.
constexpr int kNo = 2, kCancel = 6;
constexpr unsigned kSheetListEmptied = 0x8000000;

// Returns a copy of the list as pointers, so a caller can delete sheets while looping over it. A
// null window gives an empty result.
std::vector<OB_Sheet*> Sheets(OB_Window* window) {
  std::vector<OB_Sheet*> out;
  if (window)
    for (OB_ListLink* l = window->sheets.head; l; l = l->next)
      out.push_back(OB_ListRecord<OB_Sheet>(l));
  return out;
}

OB_Sheet* Find(OB_Window* window, const char* name) {
  OB_Sheet* sheet = nullptr;
  return AP_FindSheet(window, name, &sheet) ? sheet : nullptr;
}

bool RedlineMode(OB_Window* window) {
  AP_WindowData* d = AP_GetWindowData(window);
  return d && (d->WindowMode == AP_MODE_RUNTIME_REDLINE || d->WindowMode == AP_MODE_AUTHOR_REDLINE);
}

bool RedliningActive(OB_Window* window) {
  AP_WindowData* d = AP_GetWindowData(window);
  // RedlineMode is false without window data, so `d` is not read when it is null.
  return RedlineMode(window) && d->RedlineEditable && !AP_IsMagnifierOpen();
}

// The sheet's box in window coordinates.
void SheetBox(OB_Sheet* sheet, UT_Point* min, UT_Point* max) {
  // The stored extent may be out of date after edits, so it is recomputed before it is used.
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  const OB_SheetMainProperties& p = sheet->properties;
  // An extent of 0 to 100 with scale 2 and offset 10 gives 10 to 210. With a negative scale the
  // two ends swap, so the smaller and larger are sorted out below.
  const float x0 = sheet->extent[0] * p.scale + p.xOffset,
              x1 = sheet->extent[2] * p.scale + p.xOffset;
  const float y0 = sheet->extent[1] * p.scale + p.yOffset,
              y1 = sheet->extent[3] * p.scale + p.yOffset;
  *min = UT_Point{std::fmin(x0, x1), std::fmin(y0, y1)};
  *max = UT_Point{std::fmax(x0, x1), std::fmax(y0, y1)};
}

void Unite(UT_Point* min, UT_Point* max, const UT_Point& a, const UT_Point& b, bool first) {
  // The first box replaces the zeroed start values. Merging it instead would stretch a box from 50
  // to 80 into one from 0 to 80.
  if (first) {
    *min = a, *max = b;
    return;
  }
  min->x = std::fmin(min->x, a.x), min->y = std::fmin(min->y, a.y);
  max->x = std::fmax(max->x, b.x), max->y = std::fmax(max->y, b.y);
}

void Repaint(OB_Window* window, const UT_Point& min, const UT_Point& max, int immediate) {
  AP_RedrawWindow(window, immediate, &min, &max, 0);
}

int PutVisibility(OB_Sheet* sheet, int visible) {
  // The mask names the one property to write, so the zeros in the rest of the structure do not
  // reach the sheet. PutBoundary and PutColour work the same way.
  OB_SheetProperties p{};
  p.visibility = visible;
  return OB_PutSheetProperties(sheet, &p, OB_SP_VISIBILITY) == 0;
}

int PutBoundary(OB_Sheet* sheet, int boundary) {
  OB_SheetProperties p{};
  p.placeholder = boundary;
  return OB_PutSheetProperties(sheet, &p, OB_SP_PLACEHOLDER) == 0;
}

// True only for an exact, case-sensitive match with a colour name of the window; a null name or a
// failed listing counts as unknown.
bool KnownColour(OB_Window* window, const char* colour) {
  if (!colour) return false;
  char** names = nullptr;
  int count = 0;
  if (OB_ListColorNames(window, &names, &count) != 0) return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = names[i] && std::strcmp(names[i], colour) == 0;
  OB_FreeStringList(names);
  return found;
}

int PutColour(OB_Sheet* sheet, const char* colour) {
  OB_SheetProperties p{};
  // The cast only fits the text to the field's non-const type.
  p.colorName = const_cast<char*>(colour);
  return OB_PutSheetProperties(sheet, &p, OB_SP_COLOR_NAME) == 0;
}

// The hovered group, its member and the hover object are kept across
// pointer moves; those of a sheet about to go are cleared so that no later
// move reads them.
void ForgetHover(OB_Sheet* sheet) {
  // With `group` the pointer is taken as a group and its link is looked up in the sheet's group
  // list; otherwise the sheet's objects are walked and only addresses are compared.
  auto inSheet = [sheet](void* p, bool group) {
    if (p == nullptr) return false;
    if (group)
      return OB_ListContains(&OB_SheetMoreOf(sheet)->groups, &static_cast<OB_Group*>(p)->link) != 0;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
      if (OB_ObjectOfLink(l) == p) return true;
    return false;
  };
  // The group comes first, because the next test also drops the member when no hovered group is
  // left.
  if (inSheet(AP_GetHoverGroup(), true)) AP_SetHoverGroup(nullptr);
  if (inSheet(AP_GetHoverGroupMember(), false) || AP_GetHoverGroup() == nullptr)
    AP_SetHoverGroupMember(nullptr);
  if (inSheet(AP_GetHoverObject(), true)) AP_SetHoverObject(nullptr);
}

// Frees the sheet's application records and deletes it; the window's undo
// history goes with it.
void DeleteSheetRecord(OB_Window* window, OB_Sheet* sheet) {
  // The pick list, hover pointers and application data are dealt with while the sheet still
  // exists; ForgetHover, for one, walks the sheet's own lists and could not run after the
  // deletion.
  AP_ClearPickList(sheet);
  ForgetHover(sheet);
  ::AP_FreeSheetData(sheet);
  OB_DeleteObject(sheet);
  OB_ClearUndoHistory(window);
  WSYS_NotifyUndoChanged(window);
}

// Closes one sheet after the questions; the loaded-file count and the
// redline lock change only once the sheet is gone, so a cancelled question
// leaves both as they were.
int CloseOne(OB_Window* window, OB_Sheet* sheet, bool ask) {
  // A sheet name that was not found arrives here as null and gives 0.
  if (!sheet) return 0;
  if (ask) {
    int asked = 0;
    if (!_AP_SheetClosable(sheet, &asked)) return 0;
  }
  // The sheet count and the redline state are both read before closing, since they describe the
  // window as it was with this sheet.
  const size_t before = Sheets(window).size();
  const bool redlining = RedliningActive(window);
  AP_CloseSheet(window, sheet, 1);
  WSYS_NotifySheetListChanged(window, 0);
  // A count of 1 before closing means that the window is now empty, so its loaded-file count and
  // page setup are reset.
  if (before == 1) {
    AP_SetLoadedFileCount(window, 0);
    AP_ClearPageSetup(window, 0);
  }
  // A count of 2 means that one sheet remains; if redlining was active, the lock is released at
  // that point already.
  if (before == 2 && redlining) {
    AP_ReleaseRedlineLock(window);
    AP_SetLoadedFileCount(window, 0);
  }
  return 1;
}

// The "save redlines?" question before closing; 0 cancelled, else whether
// the per-sheet questions stay on.
int AskRedlines(OB_Window* window, bool* ask) {
  // Nothing is asked when questions are off or no redlining is active, and closing goes on.
  if (!*ask || !RedliningActive(window)) return 1;
  int asked = 0;
  const int answer = AP_AskSaveRedlines(window, &asked);
  if (answer == kCancel) return 0;
  // Declining to save also switches off the questions for the single sheets that would follow.
  if (answer == kNo) *ask = false;
  return 1;
}

// A table block: `rows` rows followed by the texts they point at.
template <class Row>
Row* NewTable(size_t rows, size_t textBytes, char** texts) {
  // One row more than needed is reserved and stays zeroed, which ends the table. For 3 rows the
  // texts start after 4 row sizes, and a single free releases rows and texts together.
  const size_t head = (rows + 1) * sizeof(Row);
  auto* block = static_cast<char*>(std::calloc(1, head + textBytes));
  if (!block) return nullptr;
  *texts = block + head;
  return reinterpret_cast<Row*>(block);
}

// Copies the text with its terminator and moves the cursor past it. There is no bounds check, so
// the caller must have counted size + 1 bytes for each text beforehand.
char* Place(char** cursor, const std::string& text) {
  char* at = *cursor;
  std::memcpy(at, text.c_str(), text.size() + 1);
  *cursor += text.size() + 1;
  return at;
}

}  // namespace

int AP_EraseSheetArea(OB_Sheet* sheet, float* min, float* max) {
  if (!sheet || !sheet->window) return 0;
  UT_Point a{}, b{};
  SheetBox(sheet, &a, &b);
  // Both outputs are optional; they receive the corners of the erased box, which AP_SetSheetHidden
  // uses for its repaint.
  if (min) min[0] = a.x, min[1] = a.y;
  if (max) max[0] = b.x, max[1] = b.y;
  WSYS_EraseArea(sheet->window, &a, &b);
  return 1;
}

int AP_CloseSheet(OB_Window* window, OB_Sheet* sheet, int erase) {
  if (!window || !sheet || AP_RefuseWhileFetching(window)) return 0;
  UT_Point min{}, max{};
  // Measured now because the sheet no longer exists when the repaint at the end needs its box.
  SheetBox(sheet, &min, &max);
  if (erase) AP_EraseSheetArea(sheet, nullptr, nullptr);
  bool repaintAll = false;
  int type = -1;
  OB_GetSheetType(sheet, &type);
  // Closing a base sheet in the author host puts the background back to white. Only a background
  // that is missing or not 255, 255, 255 changes the window system's colour and calls for a full
  // redraw.
  if (AP_GetHostType() == AP_HOST_AUTHOR && type == OB_SHEET_BASE) {
    OB_ColorEntry* current = nullptr;
    OB_ColorEntry* white = nullptr;
    AP_GetWindowBackground(window, &current);
    if (!current || current->red != 255 || current->green != 255 || current->blue != 255) {
      WSYS_SetBackgroundColor(window, WSYS_Rgb{255, 255, 255});
      repaintAll = true;
    }
    // The model's background is set apart from the window system's, and only when the window knows
    // a colour named "white".
    if (OB_FindColor(window, "white", &white) == 0 && white) AP_SetWindowBackground(window, white);
  }
  DeleteSheetRecord(window, sheet);
  // A changed background affects the whole window, so it outranks the sheet's own box. With
  // `erase` 0 and no such change nothing is painted, which leaves the redraw to the caller.
  if (repaintAll)
    AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  else if (erase)
    Repaint(window, min, max, 0);
  return 1;
}

int AP_CloseNamedSheet(const AP_CloseNamedRequest* request) {
  if (!request || !request->window || AP_RefuseWhileFetching(request->window)) return 0;
  bool ask = !request->noAsk;
  // The redline question comes before the sheet's own, and a cancelled one ends the call with
  // nothing closed.
  if (!AskRedlines(request->window, &ask)) return 0;
  return CloseOne(request->window, Find(request->window, request->sheetName), ask);
}

int AP_CloseSheets(const AP_CloseSheetsRequest* request) {
  if (!request || !request->window || AP_RefuseWhileFetching(request->window)) return 0;
  OB_Window* window = request->window;
  bool ask = !request->noAsk;
  if (!AskRedlines(window, &ask)) return 0;
  if (!request->all) return CloseOne(window, AP_GetTargetSheet(window), ask);
  const std::vector<OB_Sheet*> sheets = Sheets(window);
  // Every sheet is asked about before the first is closed, so a cancelled question leaves them all
  // open.
  if (ask) {
    for (OB_Sheet* sheet : sheets) {
      int asked = 0;
      if (!_AP_SheetClosable(sheet, &asked)) return 0;
    }
  }
  // Closed without erasing one by one; once the list is empty a single redraw covers the whole
  // window.
  for (OB_Sheet* sheet : sheets) AP_CloseSheet(window, sheet, 0);
  AP_SetLoadedFileCount(window, 0);
  WSYS_NotifySheetListChanged(window, 1);
  if (RedlineMode(window)) AP_ReleaseRedlineLock(window);
  WSYS_EraseUsertip(window);
  // The list is checked rather than assumed empty, as AP_CloseSheet can refuse a sheet.
  if (!window->sheets.head) {
    AP_ClearPageSetup(window, 0);
    AP_StructureViewNotify(window, nullptr, kSheetListEmptied);
    AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
    AP_UpdateMenus(window);
  }
  return 1;
}

int AP_SetSheetHidden(OB_Window* window, const char* sheetName, int hide, int redraw) {
  OB_Sheet* sheet = Find(window, sheetName);
  if (!sheet) return 0;
  const int host = AP_GetHostType();
  // The target sheet cannot be hidden unless the host is the runtime, the plug-in or the ActiveX
  // control. Showing it is always allowed by this test.
  if (hide && sheet == AP_GetTargetSheet(window) && host != AP_HOST_RUNTIME &&
      host != AP_HOST_PLUGIN && host != AP_HOST_ACTIVEX)
    return 0;
  if (!PutVisibility(sheet, hide ? 0 : 1)) return 0;
  float min[2], max[2];
  if (redraw && AP_EraseSheetArea(sheet, min, max))
    Repaint(window, UT_Point{min[0], min[1]}, UT_Point{max[0], max[1]}, 0);
  return 1;
}

int AP_SetSheetsHidden(OB_Window* window, int hide, int mode, const char* const* names,
                       int redraw) {
  if (!window) return 0;
  std::vector<OB_Sheet*> sheets;
  if (names) {
    // All names are resolved before any sheet is changed, so one unknown name gives 0 with the
    // window untouched.
    for (int i = 0; names[i]; ++i) {
      OB_Sheet* sheet = Find(window, names[i]);
      if (!sheet) return 0;
      sheets.push_back(sheet);
    }
  } else {
    sheets = Sheets(window);
  }
  UT_Point min{}, max{};
  bool first = true;
  for (OB_Sheet* sheet : sheets) {
    if (!PutVisibility(sheet, hide ? 0 : 1)) return 0;
    // Mode 2 turns the boundary on and mode 1 turns it off; any other mode leaves it as it was.
    if (mode == 2) PutBoundary(sheet, 1);
    if (mode == 1) PutBoundary(sheet, 0);
    UT_Point a{}, b{};
    SheetBox(sheet, &a, &b);
    // Sheets given by name are erased even without `redraw`; for the whole window erasing depends
    // on `redraw`.
    if (names || redraw) AP_EraseSheetArea(sheet, nullptr, nullptr);
    Unite(&min, &max, a, b, first);
    first = false;
  }
  // One repaint covers the united box of all the sheets; `first` is still true when there were
  // none, and then there is no box to paint.
  if (redraw && !first) Repaint(window, min, max, 0);
  return 1;
}

int AP_SetSheetBoundaryDisplay(const AP_BoundaryRequest* request) {
  if (!request) return 0;
  // Mode 0 asks for no change and succeeds before the sheet is even looked up.
  if (request->mode == 0) return 1;
  OB_Sheet* sheet = Find(request->window, request->sheetName);
  return sheet ? PutBoundary(sheet, request->mode == 2 ? 1 : 0) : 0;
}

int AP_SetSheetColor(OB_Window* window, const char* sheetName, const char* colour) {
  OB_Sheet* sheet = Find(window, sheetName);
  // The colour is checked before it is written, so an unknown name leaves the sheet as it was.
  if (!sheet || !KnownColour(window, colour) || !PutColour(sheet, colour)) return 0;
  UT_Point min{}, max{};
  SheetBox(sheet, &min, &max);
  Repaint(window, min, max, 0);
  return 1;
}

int AP_SetSheetsColor(OB_Window* window, const char* colour, const char* const* names) {
  if (!window || !KnownColour(window, colour)) return 0;
  if (names) {
    for (int i = 0; names[i]; ++i) {
      OB_Sheet* sheet = Find(window, names[i]);
      if (!sheet || !PutColour(sheet, colour)) return 0;
    }
  } else {
    for (OB_Sheet* sheet : Sheets(window))
      if (!PutColour(sheet, colour)) return 0;
  }
  // Redrawn once after all the sheets have their colour, rather than box by box.
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return 1;
}

int AP_SetSheetWritable(OB_Window* window, const char* sheetName, int writable) {
  // A null name means the target sheet.
  OB_Sheet* sheet = sheetName ? Find(window, sheetName) : AP_GetTargetSheet(window);
  if (!sheet) return 0;
  OB_SheetProperties p{};
  p.overlay = writable ? 1 : 0;
  if (OB_PutSheetProperties(sheet, &p, OB_SP_OVERLAY) != 0) return 0;
  // A sheet made read-only also loses its modified mark.
  if (!writable) AP_ClearSheetModified(sheet);
  WSYS_NotifySheetListChanged(window, 0);
  return 1;
}

int AP_SetSheetPlacement(OB_Sheet* sheet, const float* scale, const float* x, const float* y,
                         const float* dx, const float* dy) {
  if (!sheet) return 0;
  OB_SheetProperties p;
  // Starts from the present values, so whatever is passed as null stays unchanged.
  OB_ViewSheetProperties(sheet, &p);
  if (scale) p.scale = *scale;
  if (x) p.xOffset = *x;
  if (y) p.yOffset = *y;
  // Displacements are added after the absolute values: `x` 10 with `dx` 5 gives 15, while `dx` 5
  // alone moves a sheet at 3 to 8.
  if (dx) p.xOffset += *dx;
  if (dy) p.yOffset += *dy;
  return OB_PutSheetProperties(sheet, &p, OB_SP_PLACEMENT) == 0 ? 1 : 0;
}

int AP_TransformSheet(OB_Window* window, const char* sheetName, int mode, const float* scale,
                      const float* xOffset, const float* yOffset, const float* dx, const float* dy,
                      int redraw) {
  if (!window) return 0;
  // In the author host mode 1 moves nothing and only rebuilds the tables.
  if (mode == 1 && AP_GetHostType() == AP_HOST_AUTHOR) return AP_RefreshViewTables(window);
  if (sheetName && *sheetName) {
    OB_Sheet* sheet = Find(window, sheetName);
    if (!sheet) return 0;
    UT_Point oldMin{}, oldMax{};
    // The old box must be taken before the placement changes and the new one after it, since both
    // the area left and the area entered need painting.
    SheetBox(sheet, &oldMin, &oldMax);
    if (redraw) AP_EraseSheetArea(sheet, nullptr, nullptr);
    const int ok = AP_SetSheetPlacement(sheet, scale, xOffset, yOffset, dx, dy);
    UT_Point newMin{}, newMax{};
    SheetBox(sheet, &newMin, &newMax);
    if (redraw) {
      Repaint(window, oldMin, oldMax, 0);
      Repaint(window, newMin, newMax, 0);
    } else {
      // Without `redraw` nothing is erased, and only the new box is painted, with the immediate
      // flag set.
      Repaint(window, newMin, newMax, 1);
    }
    return ok;
  }
  int ok = 1;
  // A sheet that fails does not stop the others; it only turns the result into 0.
  for (OB_Sheet* sheet : Sheets(window))
    if (!AP_SetSheetPlacement(sheet, scale, xOffset, yOffset, dx, dy)) ok = 0;
  if (redraw) AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return ok;
}

int AP_TransformView(OB_Window* window, const char* viewName, const AP_ViewTransform* request) {
  if (!window || !request) return 0;
  if (request->mode == 1 && AP_GetHostType() == AP_HOST_AUTHOR) return AP_RefreshViewTables(window);
  OB_View* view = nullptr;
  if (!viewName || OB_FindView(window, viewName, &view) != 0 || !view) return 0;
  float scale = 1, x = 0, y = 0;
  // The view's present values serve as defaults for those that the request leaves null.
  OB_GetView(view, &scale, &x, &y);
  if (request->scale) scale = *request->scale;
  if (request->xOffset) x = *request->xOffset;
  if (request->yOffset) y = *request->yOffset;
  if (OB_PutView(view, scale, x, y) != 0) return 0;
  // The sheet table shows placements relative to their view, so a changed view makes both tables
  // outdated.
  AP_RefreshViewTables(window);
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return 1;
}

void AP_RoundSignificant(float* value, int digits) {
  if (!value || !std::isfinite(*value)) return;
  char format[16], text[64];
  // With 6 digits this builds "%-8.6g", so 1.23456789 becomes 1.23457. Left alignment puts any
  // padding behind the number, where strtof stops reading.
  std::snprintf(format, sizeof format, "%%-8.%dg", digits);
  std::snprintf(text, sizeof text, format, static_cast<double>(*value));
  *value = std::strtof(text, nullptr);
}

int AP_GetSheetPlacementInView(AP_PlacementInView* placement) {
  if (!placement || !placement->sheet) return 0;
  OB_View* view = nullptr;
  float vs = 1, vx = 0, vy = 0;
  // Without a view the neutral values 1, 0, 0 remain, and the placement is merely rounded.
  if (OB_GetSheetView(placement->sheet, &view) == 0 && view) OB_GetView(view, &vs, &vx, &vy);
  // A zero scale would divide by zero below, so it is treated as 1.
  if (vs == 0) vs = 1;
  // Converts in place from window to view terms. In a view with scale 2 and x 10, a sheet with
  // scale 4 and x 110 becomes scale 2 and x 50.
  placement->scale /= vs;
  placement->x = (placement->x - vx) / vs;
  placement->y = (placement->y - vy) / vs;
  AP_RoundSignificant(&placement->scale, 6);
  AP_RoundSignificant(&placement->x, 6);
  AP_RoundSignificant(&placement->y, 6);
  return 1;
}

int AP_BuildSheetTable(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return 0;
  const std::vector<OB_Sheet*> sheets = Sheets(window);
  std::vector<std::string> colours, types;
  size_t bytes = 0;
  for (OB_Sheet* s : sheets) {
    colours.emplace_back(s->properties.colorName ? s->properties.colorName : "");
    types.emplace_back(OB_SheetTypeWord(&s->properties));
    // The 3 counts the terminators of colour, type and the empty text. A colour of 3 letters and a
    // type of 4 need 3 + 4 + 3 = 10 bytes, matching what the Place calls write below.
    bytes += colours.back().size() + types.back().size() + 3;
  }
  char* texts = nullptr;
  auto* rows = NewTable<AP_SheetTableRow>(sheets.size(), bytes, &texts);
  if (!rows) return 0;
  for (size_t i = 0; i < sheets.size(); ++i) {
    OB_Sheet* s = sheets[i];
    AP_SheetTableRow& r = rows[i];
    r.sheet = s;
    // A name longer than the row's array is cut to fit and still terminated.
    std::snprintf(r.name, sizeof r.name, "%s", s->properties.name ? s->properties.name : "");
    r.colour = Place(&texts, colours[i]);
    r.type = Place(&texts, types[i]);
    r.text = Place(&texts, "");
    r.visible = s->properties.visibility ? 1 : 0;
    r.boundary = OB_IsPlaceholderSheet(s) ? 1 : 0;
    // The conversion works on a copy, so the sheet's own placement is not changed.
    AP_PlacementInView p{s, s->properties.scale, s->properties.xOffset, s->properties.yOffset};
    AP_GetSheetPlacementInView(&p);
    r.scale = p.scale, r.xOffset = p.x, r.yOffset = p.y;
    AP_RoundSignificant(&r.scale, 6);
    AP_RoundSignificant(&r.xOffset, 6);
    AP_RoundSignificant(&r.yOffset, 6);
  }
  // The former table is released only when the new one is complete, so a failed allocation keeps
  // it. Row and text pointers taken from it are invalid from here on.
  std::free(data->SheetTable);
  data->SheetTable = rows;
  return 1;
}

int AP_BuildViewTable(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return 0;
  std::vector<OB_View*> views;
  for (OB_ListLink* l = window->views.head; l; l = l->next) {
    OB_View* v = OB_ListRecord<OB_View>(l);
    views.push_back(v);
  }
  char* texts = nullptr;
  // No text bytes are needed, because the view names are stored inside the rows.
  auto* rows = NewTable<AP_ViewTableRow>(views.size(), 0, &texts);
  if (!rows) return 0;
  for (size_t i = 0; i < views.size(); ++i) {
    AP_ViewTableRow& r = rows[i];
    r.view = views[i];
    std::snprintf(r.name, sizeof r.name, "%s", views[i]->name ? views[i]->name : "");
    OB_GetView(views[i], &r.scale, &r.xOffset, &r.yOffset);
    AP_RoundSignificant(&r.scale, 6);
    AP_RoundSignificant(&r.xOffset, 6);
    AP_RoundSignificant(&r.yOffset, 6);
  }
  std::free(data->ViewTable);
  data->ViewTable = rows;
  return 1;
}

int AP_RefreshViewTables(OB_Window* window) {
  const int views = AP_BuildViewTable(window);
  // Built even if the view table failed, so one failure does not leave the other table outdated.
  const int sheets = AP_BuildSheetTable(window);
  return views && sheets ? 1 : 0;
}

int AP_RefreshSheetTable(OB_Window* window) {
  if (!AP_BuildSheetTable(window)) return 0;
  // Listeners are told only after the new table is in place; a failed build sends no notice.
  WSYS_NotifySheetPropertiesChanged(window);
  return 1;
}
