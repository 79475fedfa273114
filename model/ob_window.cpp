// Windows of the object model: creation with the "default" view and the
// fitted view transform, destruction, window properties and their put with
// the transform recomputation, the window extent and the named zoom box.
#include "model/ob_window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_string.h"
#include "geom/view_transform.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// Builds, looks up, changes and frees window records, and keeps each window's world-to-device
// transform and its inverse in step with the view width, centre and pixel size. A record is
// completed before it joins the application's list, and is unlinked from that list before it is
// freed. Property changes are prepared in a separate block that replaces the window's own only
// after the strings, transforms and background have succeeded. Questions about extent and redline
// sheets share one cached summary of the sheets, which is rebuilt when either change counter
// differs from the value stored with it.
constexpr UT_Transform kIdentity = {1, 0, 0, 1, 0, 0};
// Min x, min y, max x, max y of a 420-unit square around the origin. It matches the view width of
// 420 that OB_InitWindowView uses when there is no default sheet.
constexpr float kEmptyWorld[4] = {-210.0f, -210.0f, 210.0f, 210.0f};

// Tests the record's kind and not its membership of the application's list, so a window still
// being built passes. OB_InitWindowView and OB_FreeWindowRecord depend on this, since both run on
// records that were never listed.
bool IsWindowRecord(const void* record) {
  return OB_RecordKind(record) == OB_KIND_WINDOW;
}

// A window of the application's list (the checks that need the list).
bool IsListedWindow(const OB_Window* window) {
  // Goes through the whole window list on each call, unlike the kind test above.
  return OB_IsWindow(window) != 0;
}

// The transform of a view and its inverse; false when either cannot be had.
bool ComputeTransforms(const OB_WindowProperties& p, UT_Transform* transform, UT_Transform* inverse,
                       bool* notInvertible) {
  *notInvertible = false;
  // A window without pixels across has no view to map (a negative width
  // would mirror the drawing).
  if (p.pixelWidth <= 0) return false;
  // Both results are worked out in locals and stored together at the end, so a failure leaves the
  // caller's pair untouched and never leaves a transform beside an inverse that belongs to
  // another.
  UT_Transform t{};
  if (!DID_ComputeViewTransform(p.viewWidth, p.viewCenter[0], p.viewCenter[1], p.pixelWidth,
                                p.pixelHeight, &t))
    return false;
  UT_Transform inv{};
  // Sets the flag only for this failure, which lets OB_PutWindowProperties report a failed
  // inversion apart from a failed calculation.
  if (!OB_InvertTransform(&t, &inv)) {
    *notInvertible = true;
    return false;
  }
  *transform = t;
  *inverse = inv;
  return true;
}

// The limit is absolute, in world units, and NaN does not count as zero because the comparison is
// then false.
bool NearlyZero(float v) {
  return std::fabs(v) < 1e-7f;
}

// Declared early because OB_FreeWindowRecord needs it, while the summary type it frees is defined
// further down.
void FreeSummary(OB_Window* window);

}  // namespace

int OB_InvertTransform(const UT_Transform* t, UT_Transform* out) {
  if (!t || !out) return 0;
  // Widened to double to limit cancellation in the determinant. The copies also mean that out may
  // be the same object as t.
  const double a = t->a, b = t->b, c = t->c, d = t->d, e = t->e, f = t->f;
  const double det = a * d - b * c;
  // Invertible when the columns are far from parallel, whatever the scale:
  // |det| over the product of the column lengths is the sine of the angle
  // between them. A view of a drawing millions of units wide has a scale
  // far below 1 and is as invertible as any other.
  const double lengths = std::hypot(a, b) * std::hypot(c, d);
  // The comparisons are written so that NaN is refused too. A uniform scale of 0.0001 gives det
  // 1e-8 and lengths 1e-8, a ratio of 1, and passes although det itself is tiny.
  if (!(lengths > 0) || !std::isfinite(lengths) || !(std::fabs(det) >= 1e-6 * lengths)) return 0;
  // For a scale of 2 with offsets 10 and 20, det is 4, so the inverse has scale 0.5 and offsets -5
  // and -10: x = 3 maps to 16, and 16 * 0.5 - 5 is 3 again.
  const UT_Transform inverse{static_cast<float>(d / det),
                             static_cast<float>(-b / det),
                             static_cast<float>(-c / det),
                             static_cast<float>(a / det),
                             static_cast<float>((c * f - d * e) / det),
                             static_cast<float>((b * e - a * f) / det)};
  // An inverse beyond the range of the stored reals is no inverse.
  for (float v : {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f})
    if (!std::isfinite(v)) return 0;
  *out = inverse;
  return 1;
}

// The record is appended only once it is complete, so a failed creation leaves the application's
// list as it was. The list then holds the window until OB_DestroyWindow.
int OB_CreateWindow(OB_Window** window) {
  if (!window) return 1;
  *window = nullptr;
  OB_Application* app = OB_GetApplication();
  if (!app) return 1;
  OB_Window* made = OB_NewWindowRecord(1);
  if (!made) return 1;
  OB_ListAppend(&app->windows, &made->link);
  *window = made;
  return 0;
}

// Returns a window that belongs to no list. The caller must either link it or release it with
// OB_FreeWindowRecord; without withColors its colour table stays null.
OB_Window* OB_NewWindowRecord(int withColors) {
  auto* window = static_cast<OB_Window*>(std::calloc(1, sizeof(OB_Window)));
  if (!window) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  // Set before anything else because the cleanup below and OB_InitWindowView ignore a record
  // without this kind. The zeroed allocation lets cleanup run on a window that is only partly
  // built.
  window->kind = OB_KIND_WINDOW;
  bool ok = true;
  // The first view appended becomes the one OB_GetFirstView returns, which takes over the sheets
  // of deleted views and cannot itself be deleted while listed.
  if (OB_View* view = OB_NewView(window, "default"))
    OB_AppendView(view);
  else
    ok = false;
  ok = ok && OB_ResetHistory(&window->undo, 10) == 0 && OB_ResetHistory(&window->redo, 1) == 0;
  if (ok && withColors) ok = (window->colorTable = OB_NewDefaultColorTable()) != nullptr;
  if (!ok) {
    OB_FreeWindowRecord(window);
    // Set after the cleanup so that this is the error the caller finds, whatever the freeing did
    // to it.
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  OB_InitWindowView(window);
  window->sheetRules = OB_SHEET_RULES_DEFAULT;
  window->state = OB_WINDOW_VIEW_CHANGED;
  return window;
}

// Puts all properties back to their starting values and fits the view to the default sheet's
// extent. Sheets, views, histories and the colour table are not touched.
void OB_InitWindowView(OB_Window* window) {
  if (!IsWindowRecord(window)) return;
  OB_WindowProperties& p = window->properties;
  // The name strings are owned by the block, so they must go before the assignment below
  // overwrites their pointers.
  OB_FreeWindowPropertyStrings(&p, OB_WP_ALL, 0);
  p = OB_WindowProperties{};
  p.pixelWidth = 400;
  p.pixelHeight = 400;
  p.spareReal = 2.0f;
  p.calloutArrows = 1;
  OB_Sheet* sheet = OB_GetDefaultSheet();
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) {
    p.viewWidth = 420.0f;
  } else {
    // A dirty flag means the stored extent is out of date, and the fit would be made to old
    // bounds.
    if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
    const float* e = sheet->extent;
    const float dx = std::fabs(e[2] - e[0]);
    const float dy = std::fabs(e[3] - e[1]);
    const float pw = static_cast<float>(p.pixelWidth);
    const float ph = static_cast<float>(p.pixelHeight);
    // Picks the width that shows the whole extent. In a 400 by 400 window an extent 100 wide and
    // 200 high is limited by its height and gives 1 * 200 = 200; one 300 wide and 100 high gives
    // 300.
    p.viewWidth = dx / pw <= dy / ph ? pw / ph * dy : dx;
    p.viewCenter[0] = (e[0] + e[2]) / 2.0f;
    p.viewCenter[1] = (e[1] + e[3]) / 2.0f;
  }
  bool notInvertible = false;
  // With no usable view, as when the extent has no size, both become the identity so that they
  // still undo each other.
  if (!ComputeTransforms(p, &p.transform, &p.inverse, &notInvertible))
    p.transform = p.inverse = kIdentity;
}

void OB_DestroyWindow(OB_Window* window) {
  OB_DestroyWindowWith(window, nullptr);
}

// Does nothing when there is no application or the record is not a window. The list link lies
// inside the record, so unlinking has to come before the free.
void OB_DestroyWindowWith(OB_Window* window, void (*beforeFree)(OB_Sheet* sheet)) {
  OB_Application* app = OB_GetApplication();
  if (!app || !IsWindowRecord(window)) return;
  OB_ListUnlink(&app->windows, &window->link);
  OB_FreeWindowRecord(window, beforeFree);
}

// Frees the record and what it owns without unlinking it, so a listed window must be unlinked
// first. The userData pointer is not freed here; whoever set it keeps that duty.
void OB_FreeWindowRecord(OB_Window* window, void (*beforeFree)(OB_Sheet* sheet)) {
  if (!IsWindowRecord(window)) return;
  OB_ColorTableDestroy(window->colorTable);
  window->colorTable = nullptr;
  OB_FreeWindowPropertyStrings(&window->properties, OB_WP_ALL, 0);
  OB_ClearHistory(&window->undo, 1);
  OB_ClearHistory(&window->redo, 1);
  // While beforeFree runs, the window record and its views still exist, so a sheet's window and
  // view pointers can be followed. The colour table and the property strings are already gone.
  OB_FreeSheetList(&window->sheets, beforeFree);
  window->sheets = OB_ListHead{};
  // The summary's array points at sheets that have just been freed; only the array is released and
  // its entries are not followed.
  FreeSummary(window);
  OB_FreeViews(window);
  std::free(window);
}

int OB_GetWindowCount(int* count) {
  OB_SetLastError(0);
  if (count) *count = 0;
  OB_Application* app = OB_GetApplication();
  if (!count || !app) return 1;
  // The main application window is not counted.
  *count = app->windows.count > 0 ? app->windows.count - 1 : 0;
  return 0;
}

// The caller frees the array with std::free, but not the windows in it. Unlike OB_GetWindowCount
// this includes the main window, so three listed windows give 3 here and 2 there.
int OB_ListWindows(OB_Window*** windows, int* count) {
  OB_SetLastError(0);
  if (windows) *windows = nullptr;
  if (count) *count = 0;
  OB_Application* app = OB_GetApplication();
  if (!windows || !count || !app) return 1;
  // An empty list is a success with a null array and a count of 0.
  if (app->windows.count == 0) return 0;
  auto** array = static_cast<OB_Window**>(std::calloc(app->windows.count, sizeof(OB_Window*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  int n = 0;
  for (OB_ListLink* l = app->windows.head; l; l = l->next) array[n++] = OB_ListRecord<OB_Window>(l);
  *windows = array;
  *count = n;
  return 0;
}

// Compares addresses and never reads through the argument, so it can be asked about a pointer
// whose window may already be freed. A new window at the same address would still match.
int OB_IsWindow(const void* window) {
  OB_Application* app = OB_GetApplication();
  if (!app || !window) return 0;
  for (OB_ListLink* l = app->windows.head; l; l = l->next)
    if (OB_ListRecord<OB_Window>(l) == window) return 1;
  return 0;
}

// The first match in list order wins when names repeat, and windows without a name are passed
// over. The comparison is case-sensitive.
int OB_FindWindowByName(const char* name, OB_Window** window) {
  if (window) *window = nullptr;
  OB_Application* app = OB_GetApplication();
  if (!name || !window || !app) return 1;
  for (OB_ListLink* l = app->windows.head; l; l = l->next) {
    OB_Window* w = OB_ListRecord<OB_Window>(l);
    if (w->properties.name && std::strcmp(w->properties.name, name) == 0) {
      *window = w;
      return 0;
    }
  }
  return 1;
}

// A return of 0 does not promise a window: a group property, or a record with no owner sheet,
// succeeds with *window null, so callers must test the pointer as well.
int OB_GetObjectWindow(void* record, OB_Window** window) {
  OB_SetLastError(0);
  if (window) *window = nullptr;
  if (!record || !window) return 1;
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      *window = static_cast<OB_Window*>(record);
      return 0;
    case OB_KIND_SHEET:
      *window = static_cast<OB_Sheet*>(record)->window;
      return 0;
    case OB_KIND_VIEW:
      *window = static_cast<OB_View*>(record)->window;
      return 0;
    case OB_KIND_GROUP_PROPERTY:
      return 0;
    default:
      if (OB_Sheet* sheet = OB_OwnerSheetOfRecord(record)) *window = sheet->window;
      return 0;
  }
}

// Hands out a separate copy that the caller releases with OB_FreeWindowProperties. Fields not
// asked for in flags stay zero, except the two transforms, which no flag selects and which are
// always filled in.
int OB_GetWindowProperties(OB_Window* window, OB_WindowProperties** block, uint32_t flags) {
  OB_SetLastError(0);
  if (block) *block = nullptr;
  if (!block || !window) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsWindowRecord(window)) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* copy = static_cast<OB_WindowProperties*>(std::calloc(1, sizeof(OB_WindowProperties)));
  if (!copy) return OB_Fail(OB_ERR_NO_MEMORY);
  if (OB_CopyWindowProperties(nullptr, copy, &window->properties, flags) != 0) {
    // All strings may be named here, since the block began zeroed and those not yet copied are
    // null.
    OB_FreeWindowPropertyStrings(copy, OB_WP_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  copy->transform = window->properties.transform;
  copy->inverse = window->properties.inverse;
  *block = copy;
  return 0;
}

int OB_FreeWindowProperties(OB_WindowProperties* block, uint32_t flags) {
  OB_SetLastError(0);
  if (!block) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // Both string flags are forced on because the block itself is freed too, and a string left out
  // by the caller's flags would be leaked.
  OB_FreeWindowPropertyStrings(block, flags | OB_WP_NAME | OB_WP_COLOR_NAME, 1);
  return 0;
}

// Pass freeBlock only for a block from the heap; the one inside a window and those on the stack
// need 0. Freed pointers are set to null, so a repeated call on a surviving block does no harm.
void OB_FreeWindowPropertyStrings(OB_WindowProperties* block, uint32_t flags, int freeBlock) {
  if (!block) return;
  if (flags & OB_WP_NAME) {
    std::free(block->name);
    block->name = nullptr;
  }
  if (flags & OB_WP_COLOR_NAME) {
    std::free(block->colorName);
    block->colorName = nullptr;
  }
  if (freeBlock) std::free(block);
}

// Copies the flagged fields and reports through changed whether a value that shapes the view
// transform differed. It neither recomputes the transforms nor resolves the background, which is
// OB_PutWindowProperties's work. A failure leaves dst partly copied, so callers work on a block
// they can discard.
int OB_CopyWindowProperties(int* changed, OB_WindowProperties* dst, const OB_WindowProperties* src,
                            uint32_t flags) {
  if (changed) *changed = 0;
  if (!dst || !src) return 1;
  bool moved = false;
  if (flags & OB_WP_SPARE_REAL) dst->spareReal = src->spareReal;
  if (flags & OB_WP_VIEW_WIDTH) {
    moved |= dst->viewWidth != src->viewWidth;
    dst->viewWidth = src->viewWidth;
  }
  if (flags & OB_WP_VIEW_CENTER) {
    moved |= dst->viewCenter[0] != src->viewCenter[0] || dst->viewCenter[1] != src->viewCenter[1];
    dst->viewCenter[0] = src->viewCenter[0];
    dst->viewCenter[1] = src->viewCenter[1];
  }
  if (flags & OB_WP_MAGNIFIER) dst->magnifier = src->magnifier;
  if (flags & OB_WP_SPARE_WORD) dst->spareWord = src->spareWord;
  if (flags & OB_WP_PIXEL_WIDTH) {
    moved |= dst->pixelWidth != src->pixelWidth;
    dst->pixelWidth = src->pixelWidth;
  }
  if (flags & OB_WP_PIXEL_HEIGHT) {
    moved |= dst->pixelHeight != src->pixelHeight;
    dst->pixelHeight = src->pixelHeight;
  }
  // Reported before the strings are copied, since either of those steps can return early.
  if (changed) *changed = moved ? 1 : 0;
  // An equal pointer needs no copy. A null result counts as a failure only when there was a string
  // to duplicate, because a null source just clears the name.
  if ((flags & OB_WP_NAME) && dst->name != src->name && !UT_StrReplace(&dst->name, src->name) &&
      src->name)
    return 1;
  if ((flags & OB_WP_COLOR_NAME) && dst->colorName != src->colorName &&
      !UT_StrReplace(&dst->colorName, src->colorName) && src->colorName)
    return 1;
  if (flags & OB_WP_CALLOUT_HALOS) dst->calloutHalos = src->calloutHalos;
  if (flags & OB_WP_CALLOUT_ARROWS) dst->calloutArrows = src->calloutArrows;
  if (flags & OB_WP_CENTER_TEXT) dst->centerText = src->centerText;
  if (flags & OB_WP_BACKGROUND) dst->background = src->background;
  if (flags & OB_WP_DISPLAY_MODE) dst->displayMode = src->displayMode;
  return 0;
}

int OB_PutWindowProperties(OB_Window* window, const OB_WindowProperties* block, uint32_t flags) {
  OB_SetLastError(0);
  if (!block) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsWindowRecord(window)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // The new properties are built apart and take the window's place only when
  // everything succeeded, so that a failure leaves the window as it was.
  OB_WindowProperties next = window->properties;
  // The struct copy above shares the window's strings. Without clearing these, discarding next on
  // a failure would free strings the window still uses.
  next.name = nullptr;
  next.colorName = nullptr;
  int changed = 0;
  if (OB_CopyWindowProperties(nullptr, &next, &window->properties, OB_WP_NAME | OB_WP_COLOR_NAME) !=
          0 ||
      OB_CopyWindowProperties(&changed, &next, block, flags) != 0) {
    OB_FreeWindowPropertyStrings(&next, OB_WP_ALL, 0);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  const bool viewFlags =
      (flags & (OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER | OB_WP_PIXEL_HEIGHT | OB_WP_PIXEL_WIDTH)) !=
      0;
  // Putting the same size or view again leaves changed at 0, so the transforms are kept and no
  // view change is flagged.
  const bool recompute = changed && viewFlags;
  if (recompute) {
    bool notInvertible = false;
    if (!ComputeTransforms(next, &next.transform, &next.inverse, &notInvertible)) {
      UT_Diagnostic(notInvertible ? "[OB_PutWindowProperties] Can't invert transform!\n"
                                  : "[OB_PutWindowProperties] Can't calculate transform!\n");
      OB_FreeWindowPropertyStrings(&next, OB_WP_ALL, 0);
      return OB_Fail(OB_ERR_VIEW_TRANSFORM);
    }
  }
  // The copy has put the caller's colour spec into next.background; here it is resolved against
  // this window's colour table. A null background needs no lookup and is stored as null.
  if ((flags & OB_WP_BACKGROUND) && block->background) {
    OB_ColorRefRequest request{window->colorTable, &next.background, block->background};
    if (OB_ResolveColorRef(&request) != 0) {
      OB_FreeWindowPropertyStrings(&next, OB_WP_ALL, 0);
      return 1;
    }
  }
  // Nothing can fail from here on. The old strings are freed first, then the assignment hands
  // those of next over to the window, so next must not be freed afterwards.
  OB_FreeWindowPropertyStrings(&window->properties, OB_WP_ALL, 0);
  window->properties = next;
  if (recompute) window->state |= OB_WINDOW_VIEW_CHANGED;
  return 0;
}

// Width and height go through one put, so the transform is computed once and for the final pair.
// Changing to a width of 0 or less fails and leaves the old size in place.
int OB_PutWindowSize(OB_Window* window, int width, int height) {
  OB_WindowProperties block{};
  block.pixelWidth = width;
  block.pixelHeight = height;
  return OB_PutWindowProperties(window, &block, OB_WP_PIXEL_WIDTH | OB_WP_PIXEL_HEIGHT);
}

// The caller's array must hold six floats, filled in the order a, b, c, d, e, f.
int OB_GetWindowInverseTransform(OB_Window* window, float* out) {
  OB_SetLastError(0);
  if (!out || !window) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsWindowRecord(window)) return OB_Fail(OB_ERR_BAD_OBJECT);
  const UT_Transform& t = window->properties.inverse;
  const float values[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  std::memcpy(out, values, sizeof values);
  return 0;
}

int OB_GetWindowSize(OB_Window* window, int* width, int* height) {
  OB_SetLastError(0);
  if (width) *width = 0;
  if (height) *height = 0;
  if (!IsWindowRecord(window) || !width || !height) return 1;
  *width = window->properties.pixelWidth;
  *height = window->properties.pixelHeight;
  return 0;
}

namespace {

// std::fmin and std::fmax as the library answers them, without a call for
// two numbers: a window's extent takes them for each of its sheets.
inline float MinOf(float a, float b) {
  // With one NaN the other number is the answer, as std::fmin gives it. The plain comparison would
  // return NaN for (3, NaN).
  if (std::isnan(a) || std::isnan(b)) return std::fmin(a, b);
  return a < b ? a : b;
}
inline float MaxOf(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::fmax(a, b);
  return a > b ? a : b;
}

}  // namespace

// What one walk over a window's sheets found, with the counts of changes it
// was found at.
struct OB_SheetSummary {
  uint32_t listChanges;   // the window's sheets.changes
  uint32_t sheetChanges;  // the window's sheetChanges
  int32_t count;          // the window's sheets.count
  OB_ListLink* tail;      // the window's sheets.tail
  bool any;               // a visible sheet with objects was seen
  float box[4];           // their placed extents united (when `any`)
  int32_t redlineCount;
  int32_t redlineCapacity;
  OB_Sheet** redlines;  // the redline sheets, in list order
};

namespace {

// Both counters are needed: one follows sheets being added to or taken from the list, the other
// changes within the sheets.
bool SummaryHolds(const OB_Window* window) {
  const OB_SheetSummary* s = window->summary;
  return s && s->listChanges == window->sheets.changes && s->sheetChanges == window->sheetChanges;
}

void FreeSummary(OB_Window* window) {
  if (!window->summary) return;
  std::free(window->summary->redlines);
  std::free(window->summary);
  window->summary = nullptr;
}

// Takes one sheet into the summary; false when memory ran out.
bool TakeIn(OB_SheetSummary& s, OB_Sheet* sheet) {
  // Tested before visibility and contents, so hidden and empty redline sheets are listed too,
  // though they add nothing to the extent.
  if (sheet->properties.type == OB_SHEET_REDLINE) {
    if (s.redlineCount == s.redlineCapacity) {
      const int32_t capacity = s.redlineCapacity ? 2 * s.redlineCapacity : 4;
      // The result goes into a separate pointer because a failed realloc leaves the old array
      // allocated, and FreeSummary must still find it. Capacity runs 4, 8, 16 and so on.
      void* grown = std::realloc(s.redlines, sizeof(OB_Sheet*) * capacity);
      if (!grown) return false;
      s.redlines = static_cast<OB_Sheet**>(grown);
      s.redlineCapacity = capacity;
    }
    s.redlines[s.redlineCount++] = sheet;
  }
  if (!sheet->properties.visibility || !OB_SheetHasObjects(sheet)) return true;
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  const OB_SheetMainProperties& p = sheet->properties;
  // Brings the sheet's own extent into window coordinates: with scale 2 and x offset 5, an x range
  // of 0 to 10 becomes 5 to 25.
  const float box[4] = {
      sheet->extent[0] * p.scale + p.xOffset, sheet->extent[1] * p.scale + p.yOffset,
      sheet->extent[2] * p.scale + p.xOffset, sheet->extent[3] * p.scale + p.yOffset};
  float* e = s.box;
  // The first box is copied, not united, because s.box may still hold zeros or the result of an
  // earlier walk.
  if (!s.any) {
    std::memcpy(e, box, sizeof box);
    s.any = true;
    return true;
  }
  e[0] = MinOf(e[0], box[0]);
  e[1] = MinOf(e[1], box[1]);
  e[2] = MaxOf(e[2], box[2]);
  e[3] = MaxOf(e[3], box[3]);
  return true;
}

// Whether the window's sheets changed since the summary only by one sheet
// appended at the tail (a redline sheet made beside a drawing): then that
// sheet alone is taken in.
bool OnlyAppended(const OB_Window* window, const OB_SheetSummary& s) {
  const OB_ListHead& list = window->sheets;
  // One list change and one more sheet rule out removals and longer series of edits, and the link
  // back to the old tail rules out an insertion elsewhere. A new, zeroed summary also fits when
  // the list has had just its first sheet: changes 1, count 1 and no previous link.
  return s.sheetChanges == window->sheetChanges && list.changes == s.listChanges + 1 &&
         list.count == s.count + 1 && list.tail && list.tail->prev == s.tail;
}

// The window's summary, walked again when a sheet or the list changed since
// the last; null when memory ran out.
const OB_SheetSummary* Summary(OB_Window* window) {
  if (SummaryHolds(window)) return window->summary;
  if (!window->summary) {
    window->summary = static_cast<OB_SheetSummary*>(std::calloc(1, sizeof(OB_SheetSummary)));
    if (!window->summary) return nullptr;
  }
  OB_SheetSummary& s = *window->summary;
  bool ok = true;
  if (OnlyAppended(window, s)) {
    ok = TakeIn(s, OB_ListRecord<OB_Sheet>(window->sheets.tail));
  } else {
    // Starts over but keeps the redline array and its capacity for reuse. The box needs no
    // clearing while any is false.
    s.any = false;
    s.redlineCount = 0;
    for (OB_ListLink* l = window->sheets.head; l && ok; l = l->next)
      ok = TakeIn(s, OB_ListRecord<OB_Sheet>(l));
  }
  if (!ok) {
    // A half-filled summary must not be kept, or a later call could take its partial results for
    // complete ones.
    FreeSummary(window);
    return nullptr;
  }
  // Taken after the walk: recomputing a dirty sheet's extent counts as a
  // change of its own.
  s.listChanges = window->sheets.changes;
  s.sheetChanges = window->sheetChanges;
  s.count = window->sheets.count;
  s.tail = window->sheets.tail;
  return &s;
}

}  // namespace

// Takes the united box of visible sheets with objects, or else the default sheet's extent, or else
// kEmptyWorld. May recompute dirty sheet extents on the way.
int OB_GetWindowExtent(OB_Window* window, float* min, float* max) {
  OB_SetLastError(0);
  if (!min || !max || !IsWindowRecord(window)) return 1;
  float e[4];
  const OB_SheetSummary* summary = Summary(window);
  if (!summary) return OB_Fail(OB_ERR_NO_MEMORY);
  if (summary->any) {
    std::memcpy(e, summary->box, sizeof e);
  } else if (OB_Sheet* def = OB_GetDefaultSheet()) {
    // Read as it stands now: the default sheet is no sheet of the window.
    std::memcpy(e, def->extent, sizeof e);
  } else {
    std::memcpy(e, kEmptyWorld, sizeof e);
  }
  // Replaced only when all four values are near zero: 0, 0, 0, 0 becomes -210 to 210 on both axes,
  // while 0, 0, 0, 5 is kept.
  if (NearlyZero(e[0]) && NearlyZero(e[1]) && NearlyZero(e[2]) && NearlyZero(e[3]))
    std::memcpy(e, kEmptyWorld, sizeof e);
  min[0] = e[0], min[1] = e[1], max[0] = e[2], max[1] = e[3];
  return 0;
}

// Callers must go by the count: when it is 0 the array pointer may be null or may be a buffer kept
// from an earlier walk.
int OB_GetRedlineSheets(OB_Window* window, OB_Sheet* const** sheets, int* count) {
  if (sheets) *sheets = nullptr;
  if (count) *count = 0;
  if (!sheets || !count || !IsWindowRecord(window)) return 1;
  const OB_SheetSummary* summary = Summary(window);
  if (!summary) return OB_Fail(OB_ERR_NO_MEMORY);
  *sheets = summary->redlines;
  *count = summary->redlineCount;
  return 0;
}

int OB_GetWindowUserData(OB_Window* window, void** data) {
  if (data) *data = nullptr;
  if (!data || !IsWindowRecord(window) || !IsListedWindow(window)) return 1;
  *data = window->userData;
  return 0;
}

// Asks only for a window record, so the data can be set before the window is listed, whereas
// OB_GetWindowUserData answers only for listed windows.
int OB_SetWindowUserData(OB_Window* window, void* data) {
  if (!IsWindowRecord(window)) return 1;
  window->userData = data;
  return 0;
}

// A window has room for one named box, so a new name replaces the former box. The checks come
// before any write, and a refused call leaves the stored box as it was. The longest name accepted
// is 259 characters, plus the terminator.
int OB_PutWindowNamedBox(OB_Window* window, const char* name, const float* min, const float* max) {
  if (!name || !min || !max || !IsListedWindow(window)) return 1;
  // A name that does not fit the field is refused rather than cut, so that
  // a later lookup by the full name cannot match a different box.
  if (std::strlen(name) >= sizeof window->zoomBoxName) return 1;
  std::strcpy(window->zoomBoxName, name);
  window->zoomBox[0] = min[0], window->zoomBox[1] = min[1];
  window->zoomBox[2] = max[0], window->zoomBox[3] = max[1];
  return 0;
}

// On an unknown name min and max are left untouched, so the caller must look at the result before
// using them.
int OB_GetWindowNamedBox(OB_Window* window, const char* name, float* min, float* max) {
  if (!name || !min || !max || !IsListedWindow(window)) return 1;
  if (std::strcmp(window->zoomBoxName, name) != 0) return 1;
  min[0] = window->zoomBox[0], min[1] = window->zoomBox[1];
  max[0] = window->zoomBox[2], max[1] = window->zoomBox[3];
  return 0;
}

// Replaces all three values together, so the callback is never paired with the data of an earlier
// one. The window does not take ownership of data.
int OB_SetWindowInterruptCallback(OB_Window* window, OB_InterruptFn callback, void* data,
                                  int interval) {
  if (!IsWindowRecord(window)) return 1;
  window->interruptCallback = callback;
  window->interruptData = data;
  window->interruptInterval = interval;
  return 0;
}
