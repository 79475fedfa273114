// Views of a window: named placements that sheets share. A sheet placed by
// a view keeps the view's scale and offset combined into its own placement.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

bool IsView(const void* record) {
  return OB_RecordKind(record) == OB_KIND_VIEW;
}

// Calls fn on every listed sheet of the view's window placed by the view.
template <typename Fn>
void ForSheetsOfView(OB_View* view, Fn fn) {
  if (!view->window) return;
  for (OB_ListLink* l = view->window->sheets.head; l; l = l->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    if (sheet->view == view) fn(sheet);
  }
}

bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// A placement the sheet already has, bit for bit, is not put again: a new
// sheet joining the default view (every picture of a drawing) keeps its
// identity placement.
void PutPlacement(OB_Sheet* sheet, float scale, float x, float y) {
  const OB_SheetMainProperties& s = sheet->properties;
  if (scale == s.scale && x == s.xOffset && y == s.yOffset && SameBits(scale, s.scale) &&
      SameBits(x, s.xOffset) && SameBits(y, s.yOffset))
    return;
  OB_SheetProperties p{};
  p.scale = scale;
  p.xOffset = x;
  p.yOffset = y;
  OB_PutSheetProperties(sheet, &p, OB_SP_PLACEMENT);
}

// Whether a float's bits are those of a normal number or an infinity:
// multiplying by 1 and adding 0 keep them, whatever the rounding of
// numbers too small to be normal.
bool NormalOrInfinite(uint32_t bits) {
  return (bits & 0x7f800000u) != 0 && (bits & 0x7fffffffu) <= 0x7f800000u;
}

// Whether the view is the identity (a window's default one, which every
// picture of a drawing joins) and so gives the sheet the placement it has,
// bit for bit: its scale times 1 and its offsets plus 0 are themselves. An
// offset of -0 (which becomes +0) or of no number, or a scale of 0 or no
// number, takes the view's sum.
bool IdentityKeeps(const OB_View& v, const OB_SheetMainProperties& s) {
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  if (bits(v.scale) != 0x3f800000u || bits(v.xOffset) != 0 || bits(v.yOffset) != 0) return false;
  const uint32_t x = bits(s.xOffset), y = bits(s.yOffset);
  return NormalOrInfinite(bits(s.scale)) && (x == 0 || NormalOrInfinite(x)) &&
         (y == 0 || NormalOrInfinite(y));
}

// The view's scale and offsets combined into the sheet's placement (apart,
// so that the identity view's test above stays short).
[[gnu::noinline]] void ApplyPlacement(OB_Sheet* sheet, const OB_View& v) {
  const OB_SheetMainProperties& s = sheet->properties;
  PutPlacement(sheet, v.scale * s.scale, v.scale * s.xOffset + v.xOffset,
               v.scale * s.yOffset + v.yOffset);
}

}  // namespace

OB_View* OB_NewView(OB_Window* window, const char* name) {
  if (!name) return nullptr;
  auto* view = static_cast<OB_View*>(std::calloc(1, sizeof(OB_View)));
  char* copy = view ? UT_StrDup(name) : nullptr;
  if (!copy) {
    std::free(view);
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  view->kind = OB_KIND_VIEW;
  view->window = window;
  view->name = copy;
  view->scale = 1.0f;
  return view;
}

int OB_AddView(OB_Window* window, const char* name, OB_View** view) {
  OB_SetLastError(0);
  if (view) *view = nullptr;
  if (!window || !name || !view) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_View* made = OB_NewView(window, name);
  if (!made) return 1;
  OB_AppendView(made);
  *view = made;
  return 0;
}

void OB_AppendView(OB_View* view) {
  if (!IsView(view) || !view->window) return;
  OB_ListAppend(&view->window->views, &view->link);
}

int OB_GetView(OB_View* view, float* scale, float* xOffset, float* yOffset) {
  OB_SetLastError(0);
  if (!IsView(view)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (scale) *scale = view->scale;
  if (xOffset) *xOffset = view->xOffset;
  if (yOffset) *yOffset = view->yOffset;
  return 0;
}

int OB_ListViews(OB_Window* window, OB_View*** views, int* count) {
  OB_SetLastError(0);
  if (views) *views = nullptr;
  if (count) *count = 0;
  if (!window || !views || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (window->views.count == 0) return 0;
  auto** array = static_cast<OB_View**>(std::calloc(window->views.count, sizeof(OB_View*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  int n = 0;
  for (OB_ListLink* l = window->views.head; l; l = l->next) array[n++] = OB_ListRecord<OB_View>(l);
  *views = array;
  *count = n;
  return 0;
}

int OB_GetSheetView(OB_Sheet* sheet, OB_View** view) {
  OB_SetLastError(0);
  if (view) *view = nullptr;
  if (!sheet || !view) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || !sheet->view) return OB_Fail(OB_ERR_BAD_OBJECT);
  *view = sheet->view;
  return 0;
}

int OB_PutView(OB_View* view, float scale, float xOffset, float yOffset) {
  OB_SetLastError(0);
  if (scale == 0.0f) return 1;
  if (!IsView(view)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_RemoveViewFromSheets(view);
  view->scale = scale;
  view->xOffset = xOffset;
  view->yOffset = yOffset;
  OB_ApplyViewToSheets(view);
  return 0;
}

void OB_DeleteView(OB_View* view) {
  if (!IsView(view)) return;
  OB_Window* window = view->window;
  if (window && OB_IsViewOfWindow(window, view)) {
    OB_View* first = OB_GetFirstView(window);
    if (view == first) return;  // the "default" view stays
    ForSheetsOfView(view, [&](OB_Sheet* sheet) {
      OB_RemoveViewPlacement(sheet);
      OB_SetSheetView(first, sheet);
      OB_ApplyViewPlacement(sheet);
    });
    OB_ListUnlink(&window->views, &view->link);
  }
  OB_FreeView(view);
}

void OB_FreeView(OB_View* view) {
  if (!view) return;
  std::free(view->name);
  std::free(view);
}

void OB_FreeViews(OB_Window* window) {
  if (!window) return;
  for (OB_ListLink* l = window->views.head; l;) {
    OB_ListLink* next = l->next;
    OB_FreeView(OB_ListRecord<OB_View>(l));
    l = next;
  }
  window->views = OB_ListHead{};
}

OB_View* OB_GetFirstView(OB_Window* window) {
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return nullptr;
  return OB_ListRecord<OB_View>(window->views.head);
}

int OB_IsViewOfWindow(OB_Window* window, OB_View* view) {
  if (OB_RecordKind(window) != OB_KIND_WINDOW || !IsView(view)) return 0;
  return OB_ListContains(&window->views, &view->link);
}

void OB_SetSheetView(OB_View* view, OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) == OB_KIND_SHEET) sheet->view = view;
}

void OB_AttachSheetToView(OB_Window* window, OB_Sheet* sheet, OB_View* view) {
  if (!view) view = OB_GetFirstView(window);
  if (!view) return;
  OB_SetSheetView(view, sheet);
  OB_ApplyViewPlacement(sheet);
}

void OB_ApplyViewPlacement(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || !sheet->view) return;
  if (!IdentityKeeps(*sheet->view, sheet->properties)) ApplyPlacement(sheet, *sheet->view);
}

void OB_RemoveViewPlacement(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || !sheet->view || sheet->view->scale == 0.0f) return;
  const OB_View* v = sheet->view;
  const OB_SheetMainProperties& s = sheet->properties;
  PutPlacement(sheet, s.scale / v->scale, (s.xOffset - v->xOffset) / v->scale,
               (s.yOffset - v->yOffset) / v->scale);
}

void OB_ApplyViewToSheets(OB_View* view) {
  if (IsView(view)) ForSheetsOfView(view, OB_ApplyViewPlacement);
}

void OB_RemoveViewFromSheets(OB_View* view) {
  if (IsView(view)) ForSheetsOfView(view, OB_RemoveViewPlacement);
}
