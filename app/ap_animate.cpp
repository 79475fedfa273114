// Group animation. The drawing is split once into off-screen pictures of
// what lies below the moving objects, the moving objects with their mask
// and what lies above with its mask; every frame is then one composition of
// those pictures with the moving one displaced. Frames are paced by the
// clock, so a run takes its duration on any machine.
#include "app/ap_animate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/ob_draw.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Seconds on the steady clock, which does not jump when the system time is changed. The origin is
// arbitrary, so only differences between two readings mean something.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Returns at once when the due time has already passed, so a late frame is followed by the next
// without a pause.
void WaitUntil(double due) {
  const double left = due - Now();
  if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

// One thing drawn in display order: a graphic object, or a placeholder
// sheet drawn as a whole.
struct Item {
  // A sheet or an object. DrawLayer tells them apart by the record's kind.
  void* record;
  bool moving;
};

// Owns the pictures of one run: 0 what lies below, 1 the moving objects, 2 their mask, 3 what lies
// above, 4 its mask. A picture with nothing to show stays null. `ctx` must be set before a buffer
// is made, because the destructor hands both to DID_DestroyOffscreen.
struct Layers {
  DID_Context* ctx = nullptr;
  DID_Buffer buffer[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  int made = 0;  // AP_LAYER_* bits
  ~Layers() {
    for (int i = 0; i < 5; ++i)
      if (buffer[i] != nullptr) DID_DestroyOffscreen(ctx, buffer[i]);
  }
};

// Makes a device-sized picture filled by `fill` (2 black, 3 background,
// 4 white) and draws the items into it; `target` 4 draws them all black.
bool DrawLayer(Layers& layers, int index, int fill, int target, const std::vector<Item>& items,
               size_t from, size_t to, bool moving) {
  DID_Context* ctx = layers.ctx;
  const double w = DID_GetDeviceWidth(ctx), h = DID_GetDeviceHeight(ctx);
  if (!DID_CreateOffscreen(ctx, nullptr, nullptr, &w, &h, fill, &layers.buffer[index]) ||
      layers.buffer[index] == nullptr) {
    layers.buffer[index] = nullptr;
    return false;
  }
  layers.made |= 1 << index;
  if (DID_SelectTarget(ctx, layers.buffer[index], target) != 1) return false;
  // The sheet the context is currently prepared for. Consecutive objects of one sheet share a
  // single preparation.
  OB_Sheet* prepared = nullptr;
  to = std::min(to, items.size());
  for (size_t i = from; i < to; ++i) {
    // The range may hold both sorts of items. Skipping the other sort keeps stationary objects
    // between moving ones out of the moving picture.
    if (items[i].moving != moving) continue;
    if (OB_RecordKind(items[i].record) == OB_KIND_SHEET) {
      OB_DrawObject(ctx, items[i].record, 0, 0, 0, nullptr, 0);
      // Drawing a whole sheet may change the context's preparation, so the next object has to
      // prepare its own sheet again.
      prepared = nullptr;
      continue;
    }
    OB_Sheet* sheet = nullptr;
    OB_GetObjectSheet(items[i].record, &sheet);
    if (sheet != prepared) {
      OB_PrepareRequest request{ctx, sheet, 0, nullptr, nullptr, -1};
      // An object whose sheet cannot be prepared is left out, and the layer still counts as drawn.
      if (OB_PrepareSheetDrawing(&request) != 0) continue;
      prepared = sheet;
    }
    OB_DrawObject(ctx, items[i].record, 0, 1, 0, nullptr, 0);
  }
  DID_SelectTarget(ctx, nullptr, DID_TARGET_WINDOW);
  return true;
}

// Back to the window's own view, in which frame displacements are given.
void PrepareWindow(DID_Context* ctx, OB_Window* window) {
  OB_PrepareRequest request{ctx, window, 0, nullptr, nullptr, -1};
  OB_PrepareSheetDrawing(&request);
}

void Compose(const Layers& l, double dx, double dy) {
  DID_ComposeFrame(l.ctx, l.buffer[0], l.buffer[1], l.buffer[2], l.buffer[3], l.buffer[4], 0, dx,
                   dy);
}

}  // namespace

// Seconds per frame: the measured cost of a frame, or 0.05 when the clock showed none, but long
// enough for the run to fit the position array. With limits of 1000 positions and 100 moves, for
// example, a run of 9 seconds would get steps of at least 0.01.
double AP_AnimationStepTime(double measured, double duration) {
  const double step = measured > 0 ? measured : 0.05;
  // Every move may take one frame beyond its share, so the shares keep
  // that many positions free.
  const double least = duration / (AP_ANIMATE_MAX_POSITIONS - AP_ANIMATE_MAX_MOVES);
  return std::max(step, least);
}

// Splits a distance into per-frame parts that speed up evenly to the middle and slow down as a
// mirror image. Distance 8 in time 4 with 4 steps of 1 gives k = 2, positions 1 and 4, and so the
// parts 1, 3, 3, 1.
void AP_EaseSteps(double distance, double time, double step, int steps, double* out) {
  if (steps <= 0 || out == nullptr) return;
  if (steps == 1) {
    out[0] = distance;
    return;
  }
  const int n = steps / 2;
  const double half = time / 2;
  // Follows from 0.5 * k * half * half = distance / 2: half the distance is covered in half the
  // time.
  const double k = half > 0 ? distance / (half * half) : 0;
  double previous = 0, sum = 0;
  for (int i = 1; i <= n; ++i) {
    const double t = i * step;
    const double position = 0.5 * k * t * t;
    out[i - 1] = position - previous;
    previous = position;
    sum += out[i - 1];
  }
  if (steps % 2 == 0) {
    // The first half covers exactly half the distance.
    out[n - 1] += distance / 2 - sum;
    sum = distance / 2;
  } else {
    // With an odd count the middle frame takes what the two mirrored halves leave. Distance 12.5
    // in 5 steps of 1 gives 1, 3, 4.5, 3, 1.
    out[n] = distance - 2 * sum;
  }
  for (int i = 0; i < n; ++i) out[steps - 1 - i] = out[i];
}

// Turns per-frame distances into points on the ray from (x, y) at `angle` radians. The running
// total is kept in double and rounded only on output, so rounding does not build up. Parts 1, 3,
// 3, 1 from (10, 5) at angle 0 give x = 11, 14, 17, 18.
void AP_PlaceSteps(double angle, const double* distances, int count, double x, double y,
                   UT_Point* out) {
  const double c = std::cos(angle), s = std::sin(angle);
  double travelled = 0;
  for (int i = 0; i < count; ++i) {
    travelled += distances[i];
    out[i] = UT_Point{static_cast<float>(x + travelled * c), static_cast<float>(y + travelled * s)};
  }
}

// Shares the frames among the moves by length and writes each frame's displacement from the start.
// Moves (3,0) and (0,1) with duration 4 and step 0.5 make 8 frames: 6 for the first move, the
// remaining 2 for the second. On failure the result is 0 and the count stays 0, though `out` may
// be partly written.
int AP_PlanMotion(const UT_Point* moves, int count, double duration, double step, int capacity,
                  UT_Point* out, int* outCount) {
  if (outCount) *outCount = 0;
  if (moves == nullptr || out == nullptr || outCount == nullptr || count <= 0 || !(step > 0))
    return 0;
  count = std::min(count, static_cast<int>(AP_ANIMATE_MAX_MOVES));
  double total = 0;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    const double length = std::hypot(moves[i].x, moves[i].y);
    if (!std::isfinite(length)) return 0;
    total += length;
    // The last move that has a length gets the leftover frames, so trailing empty moves must not
    // count as last.
    if (length > 0) last = i;
  }
  // The negated comparisons also reject NaN. A duration of 0 is accepted and gives one frame per
  // non-empty move.
  if (!(total > 0) || !(duration >= 0)) return 0;
  // Frames of a time; a time of exactly n steps is n frames, whatever the
  // rounding of the division.
  auto framesOf = [step](double time) {
    // In doubles 0.3 / 0.1 is just below 3 and would be cut to 2 without the small factor. The cap
    // keeps the conversion to long in range.
    return static_cast<long>(std::min(time / step * (1 + 1e-12), 1e9));
  };
  const long frames = std::max(1L, framesOf(duration));
  long used = 0;
  double x = 0, y = 0;
  std::vector<double> distances;
  for (int i = 0; i <= last; ++i) {
    const double length = std::hypot(moves[i].x, moves[i].y);
    if (!(length > 0)) continue;
    const double time = duration * length / total;
    // Shares are rounded down, so the last move takes the remainder. That can be zero or less when
    // short moves were raised to one frame, hence the minimum below.
    long own = i == last ? frames - used : framesOf(time);
    own = std::max(1L, own);
    // Raising short moves to one frame can push the total past the planned frames;
    // AP_AnimationStepTime reserves positions for this.
    if (used + own > capacity) return 0;
    distances.assign(static_cast<size_t>(own), 0.0);
    // Easing runs over the frames actually given, not over `time`, so that the speed curve's
    // midpoint falls in the middle of the frames.
    AP_EaseSteps(length, own * step, step, static_cast<int>(own), distances.data());
    AP_PlaceSteps(std::atan2(moves[i].y, moves[i].x), distances.data(), static_cast<int>(own), x,
                  y, out + used);
    x += moves[i].x;
    y += moves[i].y;
    // The move ends exactly at its end point.
    out[used + own - 1] = UT_Point{static_cast<float>(x), static_cast<float>(y)};
    used += own;
  }
  *outCount = static_cast<int>(used);
  return 1;
}

// Converts absolute targets to successive displacements. With sheets at offset (2,1), targets
// (5,1) and (5,4) become (3,0) and (0,3). `out` must be a separate array, since the earlier target
// is read again after its slot is written.
int AP_RelativeMoves(const UT_Point* moves, int count, int relative, OB_Sheet* const* sheets,
                     int sheetCount, UT_Point* out) {
  if (moves == nullptr || out == nullptr || count <= 0) return 0;
  if (relative) {
    std::copy(moves, moves + count, out);
    return 1;
  }
  if (sheets == nullptr || sheetCount <= 0) return 0;
  // Absolute targets need one common origin, so sheets with differing offsets are refused.
  const float ox = sheets[0]->properties.xOffset, oy = sheets[0]->properties.yOffset;
  for (int i = 1; i < sheetCount; ++i)
    if (sheets[i]->properties.xOffset != ox || sheets[i]->properties.yOffset != oy) return 0;
  out[0] = UT_Point{moves[0].x - ox, moves[0].y - oy};
  for (int i = 1; i < count; ++i)
    out[i] = UT_Point{moves[i].x - moves[i - 1].x, moves[i].y - moves[i - 1].y};
  return 1;
}

// Moves the sheets by (dx, dy) when relative, else places them there. Active groups are updated
// after their sheet has its new placement.
int AP_MoveSheets(OB_Sheet* const* sheets, int count, float dx, float dy, int relative) {
  for (int i = 0; i < count; ++i) {
    OB_Sheet* sheet = sheets[i];
    if (relative) AP_SetSheetPlacement(sheet, nullptr, nullptr, nullptr, &dx, &dy);
    else AP_SetSheetPlacement(sheet, nullptr, &dx, &dy, nullptr, nullptr);
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l != nullptr; l = l->next)
      AP_UpdateActiveGroup(nullptr, OB_ListRecord<OB_Group>(l), 4);
  }
  return 1;
}

// Plays the motion from pictures and changes the model only afterwards, and only if the frames
// were shown. A result of 0 means nothing was moved.
int AP_AnimateGroups(OB_Window* window, const char* const* sheetNames, int allSheets,
                     const char* const* groupNames, int allGroups, float duration,
                     const UT_Point* moves, int count, int relative) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr || moves == nullptr || count <= 0)
    return 0;
  DID_Context* ctx = data->DrawingContext;
  count = std::min(count, static_cast<int>(AP_ANIMATE_MAX_MOVES));

  // Selection.
  std::vector<OB_Sheet*> sheets;
  if (allSheets || sheetNames == nullptr) {
    for (OB_ListLink* l = window->sheets.head; l != nullptr; l = l->next)
      sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  } else {
    // The list ends with a null entry. Unknown names are skipped and repeated ones are taken once,
    // so no sheet is displaced twice.
    for (const char* const* n = sheetNames; *n != nullptr; ++n) {
      OB_Sheet* sheet = nullptr;
      if (OB_FindSheet(window, *n, &sheet) == 0 && sheet != nullptr &&
          std::find(sheets.begin(), sheets.end(), sheet) == sheets.end())
        sheets.push_back(sheet);
    }
  }
  if (sheets.empty()) return 0;
  std::vector<OB_Group*> groups;
  // Groups are selected only within a single sheet. With several sheets the group names are
  // ignored and whole sheets move.
  const bool byGroups = sheets.size() == 1 && (groupNames != nullptr || allGroups);
  if (byGroups) {
    if (allGroups) {
      for (OB_ListLink* l = OB_SheetMoreOf(sheets[0])->groups.head; l != nullptr; l = l->next)
        groups.push_back(OB_ListRecord<OB_Group>(l));
    } else {
      for (const char* const* n = groupNames; *n != nullptr; ++n) {
        OB_Group* group = nullptr;
        if (OB_LookupGroup(sheets[0], *n, &group) == 0 && group != nullptr &&
            std::find(groups.begin(), groups.end(), group) == groups.end())
          groups.push_back(group);
      }
    }
    // Without this, a request whose groups were not found would show a run in which nothing moves.
    if (groups.empty()) return 0;
  }

  UT_Point path[AP_ANIMATE_MAX_MOVES];
  if (!AP_RelativeMoves(moves, count, relative, sheets.data(), static_cast<int>(sheets.size()),
                        path))
    return 0;
  // The path length decides whether there is motion, the totals where it ends. A closed path has a
  // length but zero totals, so it still plays.
  double length = 0, totalX = 0, totalY = 0;
  for (int i = 0; i < count; ++i) {
    length += std::hypot(path[i].x, path[i].y);
    totalX += path[i].x;
    totalY += path[i].y;
  }
  if (!(length > 0) || !std::isfinite(length)) return 0;

  // The items in display order, and which of them move.
  const std::set<OB_Sheet*> movingSheets(sheets.begin(), sheets.end());
  const std::set<OB_Group*> movingGroups(groups.begin(), groups.end());
  std::vector<Item> items;
  for (OB_ListLink* l = window->sheets.head; l != nullptr; l = l->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    // Sheets that are not displayed give no items, yet if selected they still receive the final
    // displacement.
    if (sheet->properties.type == OB_SHEET_LIBRARY || sheet->properties.visibility != 1 ||
        (sheet->flags & OB_SHEET_NO_DRAW) != 0)
      continue;
    const bool sheetMoves = !byGroups && movingSheets.count(sheet) != 0;
    if (OB_IsPlaceholderSheet(sheet)) {
      items.push_back(Item{sheet, sheetMoves});
      continue;
    }
    for (OB_ListLink* o = sheet->objects.head; o != nullptr; o = o->next) {
      void* object = OB_RecordOfLink(o);
      const int kind = OB_RecordKind(object);
      if (!OB_IsGraphicKind(kind) && kind != OB_KIND_SYMBOL_INSTANCE) continue;
      const bool moving =
          byGroups ? movingGroups.count(OB_GetObjectGroupRef(object)) != 0 : sheetMoves;
      items.push_back(Item{object, moving});
    }
  }
  // The inclusive range from the first to the last moving item in display order; it separates what
  // lies below from what lies above.
  size_t first = items.size(), last = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].moving) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first == items.size()) first = last = 0;
  bool contiguous = true;
  for (size_t i = first; i < last; ++i)
    if (!items[i].moving) contiguous = false;
  if (!contiguous && AP_GetHostType() == AP_HOST_AUTHOR) {
    AP_ShowMessage(window,
                   "Display order of animated groups is not contiguous.\n"
                   "Objects will be omitted from animation.",
                   "Animation Warning", 1);
  }

  // Paired with the resume near the end. Code between the two must not return early, or the timer
  // stays paused and the draw stays open.
  AP_PauseHighlightTimer();
  WSYS_BeginDraw(window, 0);
  int result = 0;
  {
    // The block ends the pictures' life before WSYS_EndDraw and before the model is changed.
    Layers layers;
    layers.ctx = ctx;
    // The window's view gives the device its size.
    PrepareWindow(ctx, window);
    // Objects between the first and the last moving one that do not move
    // are left out of every picture while the animation runs.
    bool ok = true;
    if (first > 0) ok = DrawLayer(layers, 0, 3, DID_TARGET_DEVICE_SIZED, items, 0, first,
                                  false);
    ok = ok && DrawLayer(layers, 1, 2, DID_TARGET_DEVICE_SIZED, items, first, last + 1,
                         true);
    // Must take the same range and items as the picture before it, so that the black shapes on
    // white match the moving objects.
    ok = ok && DrawLayer(layers, 2, 4, DID_TARGET_SPRITE_MASK, items, first, last + 1,
                         true);
    if (ok && last + 1 < items.size()) {
      ok = DrawLayer(layers, 3, 2, DID_TARGET_DEVICE_SIZED, items, last + 1, items.size(),
                     false) &&
           DrawLayer(layers, 4, 4, DID_TARGET_SPRITE_MASK, items, last + 1, items.size(),
                     false);
    }
    if (ok) {
      DID_CreateMemoryDC(ctx);
      PrepareWindow(ctx, window);
      // Two frames at the start position measure the time of one.
      const double t0 = Now();
      Compose(layers, 0, 0);
      Compose(layers, 0, 0);
      const double step = AP_AnimationStepTime((Now() - t0) / 2, duration);
      std::vector<UT_Point> positions(AP_ANIMATE_MAX_POSITIONS);
      int frames = 0;
      if (AP_PlanMotion(path, count, duration, step, AP_ANIMATE_MAX_POSITIONS, positions.data(),
                        &frames)) {
        const double start = Now();
        for (int i = 0; i < frames; ++i) {
          Compose(layers, positions[i].x, positions[i].y);
          // Due times count from the start of the run, not from the previous frame, so small
          // delays do not add up.
          WaitUntil(start + (i + 1) * step);
        }
        result = 1;
      }
      DID_ReleaseGdiObjects(ctx);
    }
  }
  WSYS_EndDraw(window, 0);

  if (result) {
    // The whole displacement: the sum of the relative moves (for absolute
    // targets, the last target less the origin).
    if (byGroups) {
      // Groups move in their sheet's coordinates.
      const float scale = sheets[0]->properties.scale != 0 ? sheets[0]->properties.scale : 1.0f;
      // The path is in window units, so the sheet scale is divided out: 10 units at scale 2 move
      // the groups by 5.
      const float dx = static_cast<float>(totalX / scale), dy = static_cast<float>(totalY / scale);
      for (OB_Group* group : groups) AP_MoveGroup(group, dx, dy, 0);
    } else {
      // Relative even for absolute targets, because the totals were summed from the converted
      // path.
      AP_MoveSheets(sheets.data(), static_cast<int>(sheets.size()), static_cast<float>(totalX),
                    static_cast<float>(totalY), 1);
    }
    AP_UpdateScrollBars(window, 1, 1);
  }
  AP_ResumeHighlightTimer();
  // Also runs after a failure, and brings back the objects that were left out of the pictures.
  AP_RedrawWindow(window, 1, nullptr, nullptr, 1);
  return result;
}
