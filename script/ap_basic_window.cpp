// The ZX_ routines of the target window (see ap_basic_window.h). Each
// returns ZX_ERROR unless it succeeds; "graphics window" below is a target
// window of mode 2..8. Values go to the script in the user units that
// command replies use.

#include "script/ap_basic_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_group_ext.h"
#include "app/ap_markup.h"
#include "app/ap_picklist.h"
#include "app/ap_query.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "interact/ap_constrain.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/basic/bas_engine.h"
#include "script/ap_basic_routine.h"

namespace {

// Each number appears in a row of kRoutines and in a case of AP_CallWindowRoutine, which returns 0
// for a number it has no case for. The graphics window queries need a second case in
// GraphicsQuery, which does their work.
enum {
  ZX_PROMPT_VECTOR = 1008,
  ZX_PROMPT_STATEMENT_LINES = 1011,
  ZX_ACTIVE_OBJECT_NAME = 1014,
  ZX_QUERY_ACTION = 1016,
  ZX_QUERY_ACTIVE_HOTSPOT = 1017,
  ZX_QUERY_ACTIVE_SHEET = 1018,
  ZX_QUERY_DISPLAY_CENTER = 1019,
  ZX_QUERY_DISPLAY_WIDTH = 1020,
  ZX_QUERY_HOTSPOTS = 1021,
  ZX_QUERY_LINKS = 1022,
  ZX_QUERY_PIXEL_HEIGHT = 1024,
  ZX_QUERY_PIXEL_WIDTH = 1025,
  ZX_QUERY_SHEETS = 1026,
  ZX_QUERY_WINDOW_ID = 1028,
  ZX_QUERY_ZOOM_BOX = 1030,
  ZX_QUERY_ZOOM_FACTOR = 1031,
  ZX_QUERY_ZOOM_INCREMENT = 1032,
  ZX_QUERY_COUNT = 1033,
  ZX_ADD_MULTILINE = 1048,
};
// Status values for the script, stored in argument slot 0; they are separate from the 1 or 0 that
// AP_CallWindowRoutine returns to its own caller. Only PromptVector gives kCancel.
enum { kOk = 0, kCancel = 1, kError = 5 };

// Short names that keep the rows of kRoutines readable. They combine as flags: I | REF is an
// Integer passed by reference, S | ARR an array of strings. PT already includes the array flag,
// and the record type behind it is named by the row's typeName.
constexpr int S = BAS_TYPE_STRING, I = BAS_TYPE_INTEGER, F = BAS_TYPE_SINGLE, L = BAS_TYPE_LONG,
              REF = BAS_TYPE_BYREF, ARR = BAS_TYPE_ARRAY, PT = BAS_TYPE_USER | BAS_TYPE_ARRAY;

// Each row follows the field order of AP_ScriptRoutine. ZX_QueryZoomBox, for example, has 4 and 5
// as its argument limits, so its last Integer is optional and GraphicsQuery tests argc before
// reading it. The two rows that take points also say which argument has the user type: the first
// for ZX_PromptVector, the second for ZX_AddMultiline.
const AP_ScriptRoutine kRoutines[] = {
    {"ZX_PromptVector",
     ZX_PROMPT_VECTOR,
     1,
     3,
     6,
     I,
     {PT, I | REF, I, S | ARR, I, I},
     "FPoint2d",
     1},
    {"ZX_PromptStatement", ZX_PROMPT_STATEMENT_LINES, 0, 1, 3, 0, {S | ARR, S, I}},
    {"ZX_ActiveObjectName", ZX_ACTIVE_OBJECT_NAME, 1, 0, 0, S, {}},
    {"ZX_QueryAction", ZX_QUERY_ACTION, 1, 4, 4, I, {S, S, S, S}},
    {"ZX_QueryActiveHotspot", ZX_QUERY_ACTIVE_HOTSPOT, 1, 2, 2, I, {S, S}},
    {"ZX_QueryActiveSheet", ZX_QUERY_ACTIVE_SHEET, 1, 1, 1, I, {S}},
    {"ZX_QueryDisplayCenter", ZX_QUERY_DISPLAY_CENTER, 1, 2, 2, I, {F, F}},
    {"ZX_QueryDisplayWidth", ZX_QUERY_DISPLAY_WIDTH, 1, 1, 1, I, {F}},
    {"ZX_QueryHotspots", ZX_QUERY_HOTSPOTS, 1, 3, 3, I, {S, S, I}},
    {"ZX_QueryLinks", ZX_QUERY_LINKS, 1, 3, 3, I, {S, S, S}},
    {"ZX_QueryPixelHeight", ZX_QUERY_PIXEL_HEIGHT, 1, 1, 1, I, {I}},
    {"ZX_QueryPixelWidth", ZX_QUERY_PIXEL_WIDTH, 1, 1, 1, I, {I}},
    {"ZX_QuerySheets", ZX_QUERY_SHEETS, 1, 2, 2, I, {S, I}},
    {"ZX_QueryWindowID", ZX_QUERY_WINDOW_ID, 1, 1, 1, I, {L}},
    {"ZX_QueryZoomBox", ZX_QUERY_ZOOM_BOX, 1, 4, 5, I, {F, F, F, F, I}},
    {"ZX_QueryZoomFactor", ZX_QUERY_ZOOM_FACTOR, 1, 1, 1, I, {F}},
    {"ZX_QueryZoomIncrement", ZX_QUERY_ZOOM_INCREMENT, 1, 1, 1, I, {F}},
    {"ZX_QueryCount", ZX_QUERY_COUNT, 1, 1, 1, I, {I}},
    {"ZX_AddMultiline", ZX_ADD_MULTILINE, 1, 2, 2, I, {I, PT}, "FPoint2d", 2},
};

// Copies the argument using the length the engine reports, and turns a null pointer into an empty
// string. Because it is a copy, the text does not depend on the engine's buffer while a query
// stores its results.
std::string Text(BAS_Args* args, int index) {
  size_t length = 0;
  const char* text = BAS_GetString(args, index, &length);
  return text ? std::string(text, length) : std::string();
}

// A null text is stored as an empty string and does not count as a failure. Index 0 is the
// function's own return value, which is how ZX_ActiveObjectName hands back its name.
bool SetText(BAS_Args* args, int index, const char* text) {
  return BAS_SetString(args, index, text ? text : "", text ? std::strlen(text) : 0) != 0;
}

// Texts handed out by the queries are the caller's blocks.
struct Freed {
  // Starts null so that the destructor has nothing to release when a query fails before filling
  // it. Do not copy a Freed: both copies would free the same block.
  char* text = nullptr;
  ~Freed() { std::free(text); }
};

// The target window and its mode.
OB_Window* Target(int* mode) {
  // Starts null, so callers can test the returned pointer even if the call leaves it unset.
  // Callers that don't care about the mode pass null for it.
  OB_Window* window = nullptr;
  const int m = AP_GetTargetWindow(&window, nullptr);
  if (mode) *mode = m;
  return window;
}

OB_Window* GraphicsTarget() {
  int mode = 0;
  OB_Window* window = Target(&mode);
  return window && mode >= 2 && mode <= 8 ? window : nullptr;
}

// Works on its own copy of the coordinates. The flag 1 selects conversion to user units;
// AddMultiline passes 0 for the opposite direction.
UT_Point ToUser(OB_Window* window, float x, float y) {
  UT_Point p{x, y};
  AP_ConvertUserPoint(window, &p, 1);
  return p;
}

// The strings of a one-dimensional String array argument; false for any
// other array.
bool StringArray(BAS_Args* args, int index, std::vector<std::string>* out) {
  // From here to the unlock there must be no early return, or the array would stay locked. That is
  // why the checks are gathered in `ok` and the loop tests it.
  BAS_ArrayLock* array = BAS_LockArray(args, index);
  if (!array) return false;
  long lower = 0, upper = -1;
  size_t size = 0;
  const auto* data = static_cast<const char* const*>(BAS_ArrayData(array, &size));
  // The element size must be that of a string pointer, since the data is read as an array of such
  // pointers. Missing data is accepted only for an empty array (upper below lower), which gives
  // true and adds nothing.
  const bool ok = BAS_ArrayDims(array) == 1 && BAS_ArrayBounds(array, 1, &lower, &upper) &&
                  size == sizeof(const char*) && (data || upper < lower);
  // The data starts at the lower bound, so the index is an offset: bounds 1 to 3 are read as
  // data[0] to data[2]. A null element becomes an empty string, which keeps the later prompts in
  // their positions.
  for (long i = 0; ok && i <= upper - lower; ++i) out->push_back(data[i] ? data[i] : "");
  BAS_UnlockArray(array);
  return ok;
}

// An FPoint2d element as the engine packs it: x and y, both Single.
struct PackedPoint {
  // Script arrays are read and written directly through this layout, and their element size is
  // compared with its size. Adding or reordering members would break both.
  float x, y;
};

// Reads at most `limit` points of a one-dimensional FPoint2d array; false
// for any other array.
bool PointArray(BAS_Args* args, int index, size_t limit, std::vector<UT_Point>* out) {
  // Locked and checked as in StringArray, with the same rule that every path after this must reach
  // the unlock.
  BAS_ArrayLock* array = BAS_LockArray(args, index);
  if (!array) return false;
  long lower = 0, upper = -1;
  size_t size = 0;
  const auto* data = static_cast<const PackedPoint*>(BAS_ArrayData(array, &size));
  const bool ok = BAS_ArrayDims(array) == 1 && BAS_ArrayBounds(array, 1, &lower, &upper) &&
                  size == sizeof(PackedPoint) && (data || upper < lower);
  // Stops at the limit or at the end of the array, whichever comes first. With a limit of 5 and an
  // array of 3 it yields 3 points and still returns true, so callers must check how many they
  // received.
  for (long i = 0; ok && i <= upper - lower && out->size() < limit; ++i)
    out->push_back(UT_Point{data[i].x, data[i].y});
  BAS_UnlockArray(array);
  return ok;
}

// Writes the points from the array's first element on, enlarging it when it
// holds fewer; false when it cannot.
bool StorePoints(BAS_Args* args, int index, const std::vector<UT_Point>& points) {
  BAS_ArrayLock* array = BAS_LockArray(args, index);
  if (!array) return false;
  long lower = 0, upper = -1;
  size_t size = 0;
  // Unlike PointArray, this refuses an array without data, even an empty one, before any attempt
  // to enlarge it.
  bool ok = BAS_ArrayDims(array) == 1 && BAS_ArrayBounds(array, 1, &lower, &upper) &&
            BAS_ArrayData(array, &size) != nullptr && size == sizeof(PackedPoint);
  const long wanted = static_cast<long>(points.size());
  // The lower bound is kept and only the upper one moves. For bounds 1 to 2 and 5 points, 2 is
  // less than 5, so the new upper bound is 1 + 5 - 1 = 5. An array that is already large enough
  // keeps its bounds, and elements past the last point are left as they were.
  if (ok && upper - lower + 1 < wanted) {
    const long newUpper = lower + wanted - 1;
    ok = BAS_RedimArray(array, 1, &lower, &newUpper) != 0;
  }
  // The pointer is fetched again because enlarging the array may have moved its storage; one
  // obtained earlier must not be used here.
  auto* data = ok ? static_cast<PackedPoint*>(BAS_ArrayData(array, &size)) : nullptr;
  ok = ok && data && size == sizeof(PackedPoint);
  for (long i = 0; ok && i < wanted; ++i) data[i] = PackedPoint{points[i].x, points[i].y};
  BAS_UnlockArray(array);
  return ok;
}

// The feedback of each point vector type: kind, fixed point count (0: the
// script's minimum and maximum) and the constraint routine.
struct VectorType {
  int type, feedback, points;
  AP_PointRoutine routine;
};
// Types without a row, such as 2 and 8, are still accepted: they use the script's minimum and
// maximum and have no constraint routine. Type 10 has the same settings as type 3, but
// PromptVector also passes it a starting point taken from the script's array.
const VectorType kVectorTypes[] = {
    {1, 0, 1, nullptr},
    {3, 3, 2, &AP_ConstrainToAngle},
    {4, 5, 0, &AP_ConstrainToAngle},
    {5, 10, 2, &AP_ConstrainSquare},
    {6, 16, 0, &AP_ConstrainToAngle},
    {7, 18, 2, nullptr},
    {9, 23, 2, &AP_ConstrainSquare},
    {10, 3, 2, &AP_ConstrainToAngle},
};

// ZX_PromptVector (points, count, type, [prompts], [min], [max]).
int PromptVector(int argc, BAS_Args* args) {
  // The prompt runs in the target window whatever its mode, unlike the queries that go through
  // GraphicsTarget.
  OB_Window* window = Target(nullptr);
  PromptContext* context = window ? AP_GetPromptContext(window) : nullptr;
  if (!context) return kError;
  const int type = BAS_GetInteger(args, 3);
  const int limit = AP_PromptVectorLimit();
  // Omitted limits default to 1 and to the profile's largest count.
  const int min = argc >= 5 ? BAS_GetInteger(args, 5) : 1;
  const int max = argc >= 6 ? BAS_GetInteger(args, 6) : limit;
  // The buffer is sized from max: a script's count outside 1..limit, or a
  // minimum above it, never reaches the allocation.
  if (min < 1 || max < min || max > limit) return kError;
  std::vector<std::string> prompts;
  if (argc >= 4 && !StringArray(args, 4, &prompts)) return kError;
  const VectorType* row = nullptr;
  for (const VectorType& t : kVectorTypes)
    if (t.type == type) row = &t;
  // A fixed count in the row overrides the script's limits after those have been checked. With 1
  // and 50 from the script, type 3 asks for exactly 2 points, while type 4 keeps 1 to 50.
  const int minimum = row && row->points ? row->points : min;
  const int maximum = row && row->points ? row->points : max;
  std::vector<UT_Point> first;
  // Type 10 needs one point already in the script's array, so an empty or unsuitable array is an
  // error. Reading stops after that first element.
  if (type == 10 && (!PointArray(args, 1, 1, &first) || first.empty())) return kError;

  // The prompt is given a raw pointer to this buffer and the entered points are read back from it
  // afterwards, so it must not be resized or go out of scope in between.
  std::vector<UT_Point> points(static_cast<size_t>(maximum) + 1);
  // Saved before AP_SetupPrompt starts a fresh prompt, for the types that have no row of their
  // own.
  const int lastFeedback = context->FeedbackKind;
  // A fresh point prompt, then its own texts, counts and feedback.
  if (!AP_SetupPrompt(context, 64, points.data(), const_cast<char*>("Enter point"))) return kError;
  // Holds pointers into the strings of `prompts`, and the context in turn points at this vector.
  // Neither may change until the prompt has ended.
  std::vector<const char*> texts;
  for (const std::string& p : prompts) texts.push_back(p.c_str());
  if (texts.empty()) {
    if (maximum > 1)
      texts = {"Enter first point", "Enter next point"};
    else
      texts = {"Enter point"};
  }
  context->TextTable = texts.data();
  context->LastTextIndex = static_cast<int>(texts.size()) - 1;
  if (row) {
    context->FeedbackKind = row->feedback;
    context->PointRoutine = row->routine;
  } else {
    // Another type keeps the feedback kind the window's prompt last had.
    context->FeedbackKind = lastFeedback;
    context->PointRoutine = nullptr;
  }
  context->CursorKind = 1;
  context->CoordinateMode = 0;
  context->SnappingAllowed = 1;
  context->MinimumPoints = minimum;
  context->MaximumPoints = maximum;

  // The words form an argv-style list for AP_GetPointArgs. Most types pass the first word alone;
  // type 10 passes four, for example foo -xy 1.500000 2.000000 for a first point of (1.5, 2).
  std::vector<std::string> words = {"foo"};
  if (type == 10) {
    char x[64], y[64];
    std::snprintf(x, sizeof x, "%f", first[0].x);
    std::snprintf(y, sizeof y, "%f", first[0].y);
    words = {"foo", "-xy", x, y};
  }
  // These pointers refer to the characters inside `words`, which therefore must stay unchanged
  // during the call. The closing null is not counted: n is 1, or 4 for type 10.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int n = static_cast<int>(words.size());
  AP_SetInteractiveCommand(window, 1);
  const int ok = AP_GetPointArgs(window, &n, argv.data());
  // The window may have closed while the prompt ran.
  if (!OB_IsWindow(window)) return kCancel;
  AP_SetInteractiveCommand(window, 0);
  // Fetched again, since the pointer obtained before the prompt may no longer be valid once it has
  // run.
  context = AP_GetPromptContext(window);
  // `texts` is destroyed when this function returns, so the context must not keep pointing at it.
  // The comparison leaves alone a table that something else has installed meanwhile.
  if (context && context->TextTable == texts.data()) context->TextTable = nullptr;
  if (!ok || !context) return kCancel;
  // Caps the count at the maximum asked for, which keeps the copying loop inside the buffer.
  const int count = std::min(context->PointCount, maximum);
  std::vector<UT_Point> entered;
  for (int i = 0; i < count; ++i) entered.push_back(ToUser(window, points[i].x, points[i].y));
  // The points are stored before the count, so an array that cannot take them gives an error with
  // the script's count untouched.
  if (!StorePoints(args, 1, entered)) return kError;
  return BAS_SetInteger(args, 2, static_cast<int16_t>(count)) ? kOk : kError;
}

// ZX_AddMultiline (count, points): a polyline mark-up object.
int AddMultiline(BAS_Args* args) {
  // Takes points in user units, converts them to sheet coordinates and adds them to the window's
  // mark-up group as one line.
  OB_Window* window = Target(nullptr);
  const int count = BAS_GetInteger(args, 1);
  if (!window || count < 2) return kError;
  std::vector<UT_Point> points;
  // The array may hold fewer points than the count claims: a count of 5 with 3 elements draws a
  // line of 3 points. Fewer than 2 points is an error.
  if (!PointArray(args, 2, static_cast<size_t>(count), &points) || points.size() < 2) return kError;
  std::vector<float> pairs;
  for (UT_Point p : points) {
    // The order matters: the point first leaves user units, and only then is it mapped from world
    // to sheet coordinates. `p` is a copy, so converting it in place leaves `points` as read.
    AP_ConvertUserPoint(window, &p, 0);
    UT_Point sheet{};
    AP_WorldToSheetPoint(window, 0, &sheet, &p);
    // Coordinates are laid out flat as x, y, x, y, which is why the call below passes the number
    // of points and not the number of floats.
    pairs.push_back(sheet.x);
    pairs.push_back(sheet.y);
  }
  OB_Group* group = nullptr;
  if (!AP_GetMarkupGroup(window, &group)) return kError;
  OB_Object* object = nullptr;
  return AP_AddMarkupLine(window, pairs.data(), static_cast<int>(points.size()), 1, group, &object,
                          nullptr, 0)
             ? kOk
             : kError;
}

// The name of the sheet's target group, else of the sheet itself.
std::string ActiveObjectName(OB_Window* window) {
  // Gives an empty string when there is no window, no target sheet or no name, so its caller can
  // pass Target's result without a check.
  OB_Sheet* sheet = window ? AP_GetTargetSheet(window) : nullptr;
  if (!sheet) return std::string();
  Freed group;
  // The returned string is built from the group's text before `group` is destroyed and frees it.
  // An empty group name counts as none and falls through to the sheet's name.
  if (AP_GetTargetGroupName(sheet, &group.text) && group.text && *group.text) return group.text;
  return sheet->properties.name ? sheet->properties.name : "";
}

int QueryLinks(OB_Window* window, BAS_Args* args) {
  OB_Sheet* sheet = nullptr;
  const std::string sheetName = Text(args, 1), group = Text(args, 2);
  if (!AP_FindSheet(window, sheetName.c_str(), &sheet)) return kError;
  AP_ExtensionQuery query;
  AP_InitExtensionQuery(&query);
  Freed text;
  // Each step runs only if the one before it succeeded. The query is freed below on both outcomes,
  // which the formatted text outlives because it has its own block.
  const bool ok = AP_SetExtensionQuery(nullptr, group.c_str(), AP_EXT_ONE_GROUP, &query) &&
                  AP_QueryGroupExtensions(sheet, &query) &&
                  AP_FormatExtensionQuery(1, &query, &text.text);
  AP_FreeExtensionQuery(&query);
  return ok && SetText(args, 3, text.text ? text.text : "") ? kOk : kError;
}

// The graphics window queries: ZX_OK once the values are stored.
int GraphicsQuery(int routine, int argc, BAS_Args* args) {
  // The window is checked once here, so every case below can rely on a target window in a graphics
  // mode.
  OB_Window* window = GraphicsTarget();
  if (!window) return kError;
  switch (routine) {
    case ZX_QUERY_ACTION: {
      Freed text;
      const std::string sheet = Text(args, 1), hotspot = Text(args, 2), link = Text(args, 3);
      // The result is stored only when the query succeeds. `text` lives until the return value has
      // been worked out, so its block is still valid while SetText reads it.
      return AP_QueryAction(window, sheet.c_str(), hotspot.c_str(), link.c_str(), &text.text) &&
                     SetText(args, 4, text.text)
                 ? kOk
                 : kError;
    }
    case ZX_QUERY_DISPLAY_CENTER: {
      float x = 0, y = 0;
      if (!AP_QueryDisplayCenter(window, &x, &y)) return kError;
      const UT_Point p = ToUser(window, x, y);
      return BAS_SetSingle(args, 1, p.x) && BAS_SetSingle(args, 2, p.y) ? kOk : kError;
    }
    case ZX_QUERY_DISPLAY_WIDTH: {
      float width = 0;
      if (!AP_QueryDisplayWidth(window, &width)) return kError;
      // A width is converted as a length and not as a point, in place and before it is stored.
      AP_ConvertUserLength(window, &width, 1);
      return BAS_SetSingle(args, 1, width) ? kOk : kError;
    }
    case ZX_QUERY_HOTSPOTS: {
      Freed text;
      int count = 0;
      const std::string sheet = Text(args, 1);
      return AP_QueryHotspots(window, sheet.c_str(), &text.text, &count) &&
                     SetText(args, 2, text.text) &&
                     BAS_SetInteger(args, 3, static_cast<int16_t>(count))
                 ? kOk
                 : kError;
    }
    case ZX_QUERY_LINKS:
      return QueryLinks(window, args);
    case ZX_QUERY_PIXEL_HEIGHT:
    case ZX_QUERY_PIXEL_WIDTH: {
      int value = 0;
      // Both sizes share one case because they differ only in the function called; the result
      // stays in pixels, with no unit conversion.
      const int ok = routine == ZX_QUERY_PIXEL_HEIGHT ? AP_QueryPixelHeight(window, &value)
                                                      : AP_QueryPixelWidth(window, &value);
      return ok && BAS_SetInteger(args, 1, static_cast<int16_t>(value)) ? kOk : kError;
    }
    case ZX_QUERY_SHEETS: {
      Freed text;
      int count = 0;
      return AP_QuerySheets(window, &text.text, &count) && SetText(args, 1, text.text) &&
                     BAS_SetInteger(args, 2, static_cast<int16_t>(count))
                 ? kOk
                 : kError;
    }
    case ZX_QUERY_WINDOW_ID: {
      unsigned long id = 0;
      return AP_QueryWindowId(window, &id) && BAS_SetLong(args, 1, static_cast<int32_t>(id))
                 ? kOk
                 : kError;
    }
    case ZX_QUERY_ZOOM_BOX: {
      float x1, y1, x2, y2;
      if (!AP_QueryZoomBox(window, &x1, &y1, &x2, &y2)) return kError;
      float min[2], max[2];
      // A fifth argument of 1 clips the box to the drawing's extent. A box spanning x 0 to 10 over
      // a drawing spanning 2 to 8 becomes 2 to 8, while one from 3 to 5 stays as it is. Clipping
      // comes before the conversion to user units, and if the extent can't be had the box is
      // returned unclipped.
      if (argc >= 5 && BAS_GetInteger(args, 5) == 1 && AP_GetDrawingExtent(window, min, max)) {
        x1 = std::fmax(x1, min[0]), y1 = std::fmax(y1, min[1]);
        x2 = std::fmin(x2, max[0]), y2 = std::fmin(y2, max[1]);
      }
      const UT_Point a = ToUser(window, x1, y1), b = ToUser(window, x2, y2);
      return BAS_SetSingle(args, 1, a.x) && BAS_SetSingle(args, 2, a.y) &&
                     BAS_SetSingle(args, 3, b.x) && BAS_SetSingle(args, 4, b.y)
                 ? kOk
                 : kError;
    }
    case ZX_QUERY_ZOOM_FACTOR:
    case ZX_QUERY_ZOOM_INCREMENT: {
      float value = 0;
      // Unlike centre, width and box, these two values are stored exactly as the query gives them.
      const int ok = routine == ZX_QUERY_ZOOM_FACTOR ? AP_QueryZoomFactor(window, &value)
                                                     : AP_QueryZoomIncrement(window, &value);
      return ok && BAS_SetSingle(args, 1, value) ? kOk : kError;
    }
    default:
      return kError;
  }
}

}  // namespace

int AP_PromptVectorLimit(void) {
  // PromptVector uses this both as the default maximum and as the bound on the script's own
  // maximum, so it also limits the size of the point buffer.
  return AP_GetProfileKind() == 2 ? 1024 : 10000;
}

int AP_AddWindowRoutines(BAS_ProtoTable* table) {
  return AP_AddScriptRoutines(table, kRoutines, std::size(kRoutines));
}

// Returns 1 for a number it knows even when the routine itself failed; the failure is visible only
// in what was stored for the script.
int AP_CallWindowRoutine(BAS_Thread*, int routine, int argc, BAS_Args* args) {
  switch (routine) {
    case ZX_PROMPT_VECTOR:
      // Slot 0 holds the error value while the prompt runs, until the actual result replaces it.
      BAS_SetInteger(args, 0, kError);
      BAS_SetInteger(args, 0, static_cast<int16_t>(PromptVector(argc, args)));
      return 1;
    case ZX_PROMPT_STATEMENT_LINES: {
      OB_Window* window = Target(nullptr);
      std::vector<std::string> lines;
      // This is a statement with no result to set, so without a window or a usable string array it
      // simply shows nothing.
      if (!window || !StringArray(args, 1, &lines)) return 1;
      std::vector<const char*> list;
      for (const std::string& line : lines) list.push_back(line.c_str());
      // The null marks the end of the list, as no count is passed along with it. The pointers
      // refer to `lines`, which must outlive the call.
      list.push_back(nullptr);
      const int kind = argc >= 3 ? BAS_GetInteger(args, 3) : 0;
      const std::string title = argc >= 2 ? Text(args, 2) : "";
      AP_ShowMessageLines(window, list.data(), title.c_str(), kind == 1 || kind == 2 ? kind : 0);
      return 1;
    }
    case ZX_ACTIVE_OBJECT_NAME:
      SetText(args, 0, ActiveObjectName(Target(nullptr)).c_str());
      return 1;
    case ZX_QUERY_ACTIVE_HOTSPOT: {
      BAS_SetInteger(args, 0, kError);
      int mode = 0;
      OB_Window* window = Target(&mode);
      OB_Sheet* sheet = nullptr;
      const std::string name = Text(args, 1);
      Freed group;
      // Needs a window in mode 4 exactly. Note that OB_FindSheet reports success with 0, while the
      // AP_ calls here return nonzero for it.
      if (window && mode == 4 && OB_FindSheet(window, name.c_str(), &sheet) == 0 && sheet &&
          AP_GetTargetGroupName(sheet, &group.text) && SetText(args, 2, group.text))
        BAS_SetInteger(args, 0, kOk);
      return 1;
    }
    case ZX_QUERY_ACTIVE_SHEET: {
      BAS_SetInteger(args, 0, kError);
      Freed name;
      OB_Window* window = Target(nullptr);
      if (window && AP_QueryTargetSheet(window, &name.text) && SetText(args, 1, name.text))
        BAS_SetInteger(args, 0, kOk);
      return 1;
    }
    case ZX_QUERY_COUNT:
      // The count itself is the function's result here, not a status code.
      BAS_SetInteger(args, 0,
                     static_cast<int16_t>(AP_QueryCount(Target(nullptr), BAS_GetInteger(args, 1))));
      return 1;
    case ZX_ADD_MULTILINE:
      BAS_SetInteger(args, 0, static_cast<int16_t>(AddMultiline(args)));
      return 1;
    // A query handled in GraphicsQuery must also be listed here, or its number falls to the
    // default and is reported as unknown.
    case ZX_QUERY_ACTION:
    case ZX_QUERY_DISPLAY_CENTER:
    case ZX_QUERY_DISPLAY_WIDTH:
    case ZX_QUERY_HOTSPOTS:
    case ZX_QUERY_LINKS:
    case ZX_QUERY_PIXEL_HEIGHT:
    case ZX_QUERY_PIXEL_WIDTH:
    case ZX_QUERY_SHEETS:
    case ZX_QUERY_WINDOW_ID:
    case ZX_QUERY_ZOOM_BOX:
    case ZX_QUERY_ZOOM_FACTOR:
    case ZX_QUERY_ZOOM_INCREMENT:
      BAS_SetInteger(args, 0, static_cast<int16_t>(GraphicsQuery(routine, argc, args)));
      return 1;
    default:
      return 0;
  }
}
