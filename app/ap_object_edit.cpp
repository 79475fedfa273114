/*
 * Changes symbol instances, deletes objects with undo, and describes a single object for a query.
 * Both edits follow one pattern: per object, the old extent goes into a shared box and the old
 * state is recorded for undo before the model is altered; after the loop the box is repainted
 * once. Sheets are told of a change so that their dependents can follow. The query alters nothing
 * and hands out pointers into the object's own record, so its result must not outlive the object.
 */
#include "app/ap_object_edit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_sheet.h"
#include "app/ap_symbol.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"

namespace {

// Both constants are rounded, so 360 degrees gives 6.28318512, just under kTwoPi: fmod keeps it as
// almost a full turn instead of reducing it to 0.
constexpr double kRadiansPerDegree = 0.017453292;
constexpr double kTwoPi = 6.2831855;

// A box in window coordinates collected over several objects.
struct Box {
  // Until the first extent arrives the zeros below are no real corner; without this flag every box
  // would be stretched to the origin.
  bool set = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void Add(OB_Object* object, float margin) {
    UT_Point a{}, b{};
    // An object whose extent cannot be had adds nothing, and the box keeps what it has.
    if (OB_GetObjectExtentInWindow(object, &a, &b) != 0) return;
    const float ax = a.x - margin, ay = a.y - margin, bx = b.x + margin, by = b.y + margin;
    if (!set) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by, set = true;
      return;
    }
    x0 = std::fmin(x0, ax), y0 = std::fmin(y0, ay);
    x1 = std::fmax(x1, bx), y1 = std::fmax(y1, by);
  }
};

// The world length of `pixels` device pixels of the window's view.
float PixelsToWorld(OB_Window* window, float pixels) {
  // Converting two points and subtracting cancels the view's offset, leaving only its scale. A
  // failed conversion gives 0, so the caller then works without a margin.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!AP_ViewDeviceToWorld(window, 0, 0, &x0, &y0) ||
      !AP_ViewDeviceToWorld(window, pixels, 0, &x1, &y1))
    return 0;
  return std::fabs(x1 - x0);
}

// Repaints the box at once when it is visible, else only the scroll bars
// follow the drawing.
void Repaint(OB_Window* window, const Box& box, int erase) {
  if (!box.set) return;
  float min[2], max[2];
  // An overlap test on both axes where touching edges count: a box from x 2 to 5 meets a view from
  // 5 to 9. If the visible box cannot be had, the drawing is treated as out of view.
  const bool visible = AP_GetVisibleDrawingBox(window, min, max) && box.x1 >= min[0] &&
                       box.x0 <= max[0] && box.y1 >= min[1] && box.y0 <= max[1];
  if (visible) {
    UT_Point a{box.x0, box.y0}, b{box.x1, box.y1};
    AP_RedrawWindow(window, 1, &a, &b, erase);
  } else {
    AP_UpdateScrollBars(window, 1, 1);
  }
}

bool Given(const AP_ChangeValue& v) {
  return (v.flags & AP_CHANGE_GIVEN) != 0;
}

// Only stores the range. AP_ApplySymbolChange does not clamp to it, so values have to be checked
// before they reach it.
void Limits(AP_ChangeValue* v, float minimum, float maximum) {
  v->minimum = minimum;
  v->maximum = maximum;
}

}  // namespace

void AP_InitChangeObjectRecord(AP_ChangeObjectRecord* record) {
  if (!record) return;
  // Zero means "not given" for the flags and masks and "unchanged" for the names, so the clearing
  // must come before the limits are set.
  std::memset(record, 0, sizeof *record);
  Limits(&record->x, -1000.0f, 1000.0f);
  Limits(&record->y, -1000.0f, 1000.0f);
  Limits(&record->xScale, 0.0001f, 1000.0f);
  Limits(&record->yScale, 0.0001f, 1000.0f);
  Limits(&record->rotation, -360.0f, 360.0f);
  record->line.endSymbolSize = 1.0f;
}

// Null entries and objects of other kinds are skipped. Values in the record are absolute, while
// the model calls take offsets, factors and turns, so each step first works out the difference
// from the instance's present state.
int AP_ApplySymbolChange(OB_Window* window, AP_ChangeObjectRecord* record, OB_Object** instances,
                         int count, int undo) {
  if (!window || !record || (count > 0 && !instances)) return 0;
  Box box;
  bool extentDirty = false;
  for (int i = 0; i < count; ++i) {
    OB_Object* object = instances[i];
    if (!object || object->kind != OB_KIND_SYMBOL_INSTANCE) continue;
    if (undo) {
      // Must precede the first change: the old place has to be repainted too, and the undo record
      // has to hold the old state.
      box.Add(object, 0.15f);
      OB_RecordModification(object, OB_UNDO_MODIFIED,
                            i == 0 ? OB_UNDO_NEW_STEP : OB_UNDO_SAME_STEP);
    }
    OB_Point at{};
    OB_GetSymbolInstancePosition(object, &at);
    // The position.
    if (Given(record->x) || Given(record->y)) {
      // The target becomes an offset: x 5 for an instance at 2 moves it by 3, and an axis not
      // given moves by 0.
      OB_MoveRequest move{object, Given(record->x) ? record->x.value - at.x : 0.0f,
                          Given(record->y) ? record->y.value - at.y : 0.0f};
      if (OB_MoveObject(&move) != 0) return 0;
      // Read again because the insertion point is the pivot of the scaling and rotation below.
      OB_GetSymbolInstancePosition(object, &at);
    }
    HV_SymbolInstanceObject* data = &object->record.instance;
    // The scale, about the insertion point.
    if (Given(record->xScale) || Given(record->yScale)) {
      // The factor is wanted over present scale: 3 asked for at a scale of 2 gives 1.5. A present
      // scale of 0 would divide by zero, so that axis gets factor 1.
      const float sx =
          Given(record->xScale) && data->xScale != 0 ? record->xScale.value / data->xScale : 1.0f;
      const float sy =
          Given(record->yScale) && data->yScale != 0 ? record->yScale.value / data->yScale : 1.0f;
      OB_ScaleObject(object, at.x, at.y, sx, sy);
    }
    // The rotation about the insertion point, to the absolute angle asked for.
    if (Given(record->rotation)) {
      // Brings the angle into one positive turn: -90 degrees is -1.5708, which becomes 4.7124. The
      // instance is then turned by the difference from its present direction.
      double angle = std::fmod(record->rotation.value * kRadiansPerDegree, kTwoPi);
      if (angle < 0) angle += kTwoPi;
      const double current = std::atan2(data->baseVector[1], data->baseVector[0]);
      const UT_Point centre{at.x, at.y};
      OB_RotateObject(object, &centre, static_cast<float>(angle - current));
    }
    // The colour by red, green and blue.
    if (record->rgbFlags & AP_CHANGE_GIVEN) {
      const int32_t rgb[3] = {record->rgb[0], record->rgb[1], record->rgb[2]};
      // The colour is an entry of the instance's sheet's table.
      OB_Sheet* sheet = nullptr;
      OB_ColorEntry* entry = nullptr;
      // When no table entry comes back, the instance keeps its colour.
      if (OB_GetObjectSheet(object, &sheet) == 0 && sheet &&
          OB_FindColorByRGB(sheet, rgb, &entry) == 0 && entry) {
        OB_SymbolAttributes colour{};
        colour.color = entry;
        OB_PutSymbolAttributes(object, &colour, OB_SYMBOL_COLOR);
      }
    }
    // The box after the geometric changes is repainted too.
    if (undo) box.Add(object, 0.15f);
    // The binding to a group property.
    if (record->propertyFlags & AP_CHANGE_GIVEN) {
      OB_SymbolAttributes binding{};
      // An empty name clears the binding and switches display2 off; any other name sets both.
      binding.propertyName = record->propertyName[0] ? record->propertyName : nullptr;
      binding.display2 = record->propertyName[0] ? 1 : 0;
      OB_PutSymbolAttributes(object, &binding, OB_SYMBOL_PROPERTY | OB_SYMBOL_DISPLAY2);
      if (binding.display2 && AP_RebindSymbolInstance(object)) {
        // Rebinding can alter the extent after the box above was taken, so it is added again, here
        // regardless of `undo`.
        box.Add(object, 0.15f);
        extentDirty = true;
      }
    }
    // The colour by name.
    if ((record->colorFlags & AP_CHANGE_GIVEN) && record->colorName[0]) {
      // Runs after the change by red, green and blue, so the name is applied last when both are
      // given.
      OB_SymbolColorRequest colour{object, record->colorName};
      OB_SetSymbolInstanceColor(&colour);
    }
    // The sheet and the structure view learn of the change.
    AP_SheetChanged(object, 64);
  }
  // Done once after the loop, on the sheet of the first instance only; the instances are expected
  // to share a sheet.
  if (extentDirty) {
    OB_Sheet* sheet = nullptr;
    if (count > 0 && OB_GetObjectSheet(instances[0], &sheet) == 0 && sheet)
      OB_RecomputeSheetExtent(sheet);
  }
  Repaint(window, box, 1);
  // The geometry and property requests are used up, so passing the record again does not repeat
  // them. The two colour flags stay set.
  record->propertyFlags &= ~AP_CHANGE_GIVEN;
  record->x.flags &= ~AP_CHANGE_GIVEN;
  record->y.flags &= ~AP_CHANGE_GIVEN;
  record->xScale.flags &= ~AP_CHANGE_GIVEN;
  record->yScale.flags &= ~AP_CHANGE_GIVEN;
  record->rotation.flags &= ~AP_CHANGE_GIVEN;
  return 1;
}

int AP_DeleteObject(OB_Object* object) {
  if (!object) return 0;
  OB_Sheet* sheet = nullptr;
  // The sheet's entries for the object are cleared while it still exists. An object without a
  // sheet is deleted all the same.
  if (OB_GetObjectSheet(object, &sheet) == 0 && sheet) AP_ForgetSheetObject(sheet, object);
  return OB_DeleteObject(object) == 0 ? 1 : 0;
}

int AP_DeleteObjects(OB_Window* window, int count, OB_Object** objects, int undoMode) {
  if (!window || !objects || count == 0) return 1;
  // The sign only selects whether to unselect: -3 deletes three objects and leaves the selection
  // alone.
  const int n = count < 0 ? -count : count;
  // Six device pixels in world units, so the margin looks the same at any zoom.
  const float margin = PixelsToWorld(window, 6);
  OB_Sheet* first = nullptr;
  // Fetched now because the object will be gone when the sheet is notified at the end.
  OB_GetObjectSheet(objects[0], &first);
  Box box;
  for (int i = 0; i < n; ++i) {
    OB_Object* object = objects[i];
    if (!object) continue;
    // Unselecting, measuring and recording all need the live object, so the deletion comes last.
    if (count > 0) OB_UnselectObject(object);
    box.Add(object, margin);
    OB_RecordModification(object, OB_UNDO_DELETED, i == 0 ? undoMode : OB_UNDO_SAME_STEP);
    AP_DeleteObject(object);
  }
  Repaint(window, box, 1);
  if (first) AP_SheetChanged(first, 0x4000);
  return 1;
}

int AP_HasTargetContainer(OB_Window* window) {
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  return container != nullptr;
}

int AP_QueryObjectProperties(const AP_QueryObjectRequest* request) {
  if (!request || !request->object || !request->description) return 0;
  OB_Object* object = request->object;
  AP_ObjectDescription* d = request->description;
  std::memset(d, 0, sizeof *d);
  UT_Point a{}, b{};
  // The box and group are filled in before the kind is checked, so they are written even when the
  // answer is 0.
  OB_GetObjectExtentInWindow(object, &a, &b);
  if (request->boxMin) request->boxMin[0] = a.x, request->boxMin[1] = a.y;
  if (request->boxMax) request->boxMax[0] = b.x, request->boxMax[1] = b.y;
  OB_GetObjectGroup(object, &d->group);
  const int kind = object->kind;
  const bool drawable = kind == OB_KIND_CALLOUT || kind == OB_KIND_CELL_ARRAY ||
                        kind == OB_KIND_ARC || kind == OB_KIND_POLYLINE ||
                        kind == OB_KIND_POLYMARKER || kind == OB_KIND_TEXT ||
                        kind == OB_KIND_TILE_ARRAY || kind == OB_KIND_REGULAR_POLYGON ||
                        kind == OB_KIND_SYMBOL_INSTANCE || kind == OB_KIND_BEZIER;
  if (!drawable) return 0;
  // A longer name is cut to fit the buffer; an unnamed object keeps the empty string from the
  // clearing above.
  if (object->name) std::snprintf(d->name, sizeof d->name, "%s", object->name);
  switch (kind) {
    case OB_KIND_CALLOUT: {
      // A callout's data lies behind the record's heap pointer, whereas the other kinds read here
      // keep theirs in the record itself.
      auto* c = static_cast<HV_CalloutObject*>(object->record.heap);
      d->objectClass = AP_CLASS_CALLOUT;
      d->callout = c->callout, d->calloutMask = OB_CALLOUT_ALL;
      d->text = c->text, d->textMask = OB_TEXT_ALL;
      d->line = c->line, d->lineMask = OB_LINE_ALL;
      d->polyline = &c->leader, d->polylineMask = OB_CALLOUT_GEOMETRY_ALL;
      d->content = &c->content, d->contentMask = OB_CONTENT_ALL;
      break;
    }
    case OB_KIND_CELL_ARRAY:
      d->objectClass = AP_CLASS_CELL_ARRAY;
      // Cells are handed over by pointer without a mask, so a reader goes by the class or a
      // non-null pointer.
      d->cells = &object->record.cells;
      break;
    case OB_KIND_ARC:
      d->objectClass = AP_CLASS_ARC;
      d->line = object->record.arc.line, d->lineMask = OB_LINE_ALL;
      d->fill = object->record.arc.fill, d->fillMask = OB_FILL_ALL;
      d->arc = &object->record.arc.geometry, d->arcMask = 127;
      break;
    case OB_KIND_POLYLINE:
      d->objectClass = AP_CLASS_POLYLINE;
      d->line = object->record.polyline.line, d->lineMask = OB_LINE_ALL;
      d->fill = object->record.polyline.fill, d->fillMask = OB_FILL_ALL;
      d->polyline = &object->record.polyline.geometry, d->polylineMask = OB_POLYLINE_ALL_MASK;
      break;
    case OB_KIND_POLYMARKER:
      // Only the class is reported for this kind; its masks stay 0.
      d->objectClass = AP_CLASS_POLYMARKER;
      break;
    case OB_KIND_TEXT:
      d->objectClass = AP_CLASS_TEXT;
      d->text = object->record.text.attributes, d->textMask = OB_TEXT_ALL;
      d->content = &object->record.text.content, d->contentMask = OB_CONTENT_ALL;
      break;
    case OB_KIND_TILE_ARRAY:
      d->objectClass = AP_CLASS_TILE_ARRAY;
      break;
    case OB_KIND_REGULAR_POLYGON:
      d->objectClass = AP_CLASS_POLYGON;
      d->line = object->record.polygon.line, d->lineMask = OB_LINE_ALL;
      d->fill = object->record.polygon.fill, d->fillMask = OB_FILL_ALL;
      break;
    case OB_KIND_BEZIER:
      d->objectClass = AP_CLASS_BEZIER;
      d->line = object->record.bezier.line, d->lineMask = OB_LINE_ALL;
      d->fill = object->record.bezier.fill, d->fillMask = OB_FILL_ALL;
      break;
    case OB_KIND_SYMBOL_INSTANCE:
      d->objectClass = AP_CLASS_SYMBOL;
      d->symbol = object->record.instance.display, d->symbolMask = OB_SYMBOL_ALL;
      d->instance = &object->record.instance, d->instanceMask = 31;
      break;
    default:
      break;
  }
  return 1;
}
