/*
 * Holds one process-wide function table and forwards region creation, queries and edits to its
 * slots, giving a fixed neutral result where a slot is empty. Slots are looked up at each call, so
 * installing or clearing them takes effect from the next one. Curves have no slot of their own:
 * they are flattened through the model services and then go through the polyline slot. Region
 * records are allocated and freed here, while the backend's slots manage what is attached to them.
 */
#include "geom/hitrgn.h"

#include <cstddef>
#include <cstdlib>

#include "geom/ob_geometry.h"

namespace {

// Process-wide, filled once at start-up; value-initialised to all empty slots.
HITRGN_OpTable g_table{};
HITRGN_ModelServices g_model{};
// While this is false, the contents of g_interest are meaningless.
bool g_hasInterest = false;
float g_interest[4];

// The slots are numbered: the table is exactly its slots, and the slots
// without a dispatch function stay at their numbers.
constexpr size_t kSlot = sizeof(void (*)(void));
// Adding or removing a slot changes the size or shifts the later offsets and stops the build. With
// 8-byte pointers the table is 200 bytes and Equal sits at byte 24.
static_assert(sizeof(HITRGN_OpTable) == 25 * kSlot);
static_assert(offsetof(HITRGN_OpTable, Equal) == 3 * kSlot);
static_assert(offsetof(HITRGN_OpTable, ContainsPoint) == 7 * kSlot);
static_assert(offsetof(HITRGN_OpTable, ReleaseCache) == 9 * kSlot);
static_assert(offsetof(HITRGN_OpTable, FromPolymarker) == 14 * kSlot);
static_assert(offsetof(HITRGN_OpTable, New) == 15 * kSlot);
static_assert(offsetof(HITRGN_OpTable, Destroy) == 16 * kSlot);
static_assert(offsetof(HITRGN_OpTable, TrimRightBottom) == 18 * kSlot);
static_assert(offsetof(HITRGN_OpTable, Subtract) == 19 * kSlot);
static_assert(offsetof(HITRGN_OpTable, Union) == 22 * kSlot);
static_assert(offsetof(HITRGN_OpTable, UnionRect) == 23 * kSlot);
static_assert(offsetof(HITRGN_OpTable, Xor) == 24 * kSlot);

}  // namespace

HITRGN_OpTable* HITRGN_GetOpTable(void) {
  return &g_table;
}

void HITRGN_ClearOpTable(void) {
  // Assigned in place, so pointers already obtained from HITRGN_GetOpTable stay valid and see the
  // emptied slots.
  g_table = HITRGN_OpTable{};
}

void HITRGN_SetModelServices(const HITRGN_ModelServices* services) {
  g_model = services ? *services : HITRGN_ModelServices{};
}

void HITRGN_SetInterest(const float* box) {
  g_hasInterest = box != nullptr;
  // A null box skips the copy; the old numbers stay behind but the cleared flag hides them.
  for (int i = 0; box && i < 4; ++i) g_interest[i] = box[i];
}

int HITRGN_GetInterest(float box[4]) {
  // With no interest set, the caller's box is left untouched, so the result must be checked before
  // reading it.
  for (int i = 0; g_hasInterest && i < 4; ++i) box[i] = g_interest[i];
  return g_hasInterest ? 1 : 0;
}

HITRGN_Region* HITRGN_FromConic(const HV_ArcObject* arc, const UT_Transform* t) {
  return g_table.FromConic ? g_table.FromConic(arc, t) : nullptr;
}

HITRGN_Region* HITRGN_FromCalloutText(const HV_CalloutObject* callout, const UT_Transform* t) {
  return g_table.FromCalloutText ? g_table.FromCalloutText(callout, t) : nullptr;
}

HITRGN_Region* HITRGN_FromCellArray(const HV_CellArrayObject* cells, const UT_Transform* t) {
  return g_table.FromCellArray ? g_table.FromCellArray(cells, t) : nullptr;
}

HITRGN_Region* HITRGN_FromPolygon(const float* xy, int count, int winding) {
  return g_table.FromPolygon ? g_table.FromPolygon(xy, count, winding) : nullptr;
}

HITRGN_Region* HITRGN_FromPolyline(const OB_PolylineGeometry* geometry, const UT_Transform* t) {
  return g_table.FromPolyline ? g_table.FromPolyline(geometry, t) : nullptr;
}

HITRGN_Region* HITRGN_FromText(const HV_TextObject* text, const UT_Transform* t) {
  return g_table.FromText ? g_table.FromText(text, t) : nullptr;
}

HITRGN_Region* HITRGN_FromTileArray(const HV_TileArrayObject* tiles, const UT_Transform* t) {
  return g_table.FromTileArray ? g_table.FromTileArray(tiles, t) : nullptr;
}

HITRGN_Region* HITRGN_FromPolybezier(const HV_BezierObject* curve, const UT_Transform* t) {
  if (!g_table.FromPolyline || !g_model.FlattenPolybezier || !g_model.MakePointList) {
    return nullptr;
  }
  // Flattened untransformed: the polyline slot applies the transform itself.
  float* xy = nullptr;
  int count = 0;
  if (!g_model.FlattenPolybezier(curve, nullptr, 0, &xy, &count)) {
    // The list may have been allocated before the failure; if not, xy is still null and free
    // ignores it.
    std::free(xy);
    return nullptr;
  }
  HITRGN_Region* region = nullptr;
  OB_Point* points = nullptr;
  // count is in points, so 3 points means 6 floats in xy. The list is released with std::free
  // below, so the service must return a plain heap block, as OB_MakePointList does with calloc; a
  // block from OB_NewPointList may lie inside a shared chunk and cannot be freed that way.
  if (count >= 2 && g_model.MakePointList(&points, count, xy)) {
    // The geometry is on the stack and only borrows points, which are freed right after the call,
    // so the slot must copy whatever the region keeps.
    const OB_PolylineGeometry geometry{OB_POLYLINE, count, points, nullptr};
    region = g_table.FromPolyline(&geometry, t);
  }
  std::free(points);
  std::free(xy);
  return region;
}

void HITRGN_GetBounds(HITRGN_Region* region, float box[4]) {
  // Without the slot the box keeps the values the caller put in it.
  if (g_table.GetBounds) g_table.GetBounds(region, box);
}

int HITRGN_Rasterize(HITRGN_Region* region, HITRGN_Mask** mask) {
  if (!g_table.Rasterize) {
    // Cleared so that the caller is not left holding an old or uninitialised mask pointer.
    if (mask) *mask = nullptr;
    return 2;
  }
  return g_table.Rasterize(region, mask);
}

int HITRGN_FreeMask(HITRGN_Mask* mask) {
  return g_table.FreeMask ? g_table.FreeMask(mask) : 0;
}

int HITRGN_ContainsAllPoints(HITRGN_Region* region, const HITRGN_PointList* points) {
  return g_table.ContainsAllPoints ? g_table.ContainsAllPoints(region, points) : 0;
}

int HITRGN_IsEmpty(HITRGN_Region* region) {
  return g_table.IsEmpty ? g_table.IsEmpty(region) : 1;
}

int HITRGN_Offset(HITRGN_Region* region, float dx, float dy) {
  return g_table.Offset ? g_table.Offset(region, dx, dy) : 0;
}

int HITRGN_TestRectangle(HITRGN_Region* region, float x, float y, float width, float height) {
  return g_table.TestRectangle ? g_table.TestRectangle(region, x, y, width, height) : 0;
}

HITRGN_Region* HITRGN_New(void) {
  // Zeroed memory gives HITRGN_Destroy a null point list to free when no backend ever fills the
  // record.
  auto* region = static_cast<HITRGN_Region*>(std::calloc(1, sizeof(HITRGN_Region)));
  if (!region) return nullptr;
  // On failure only the record is freed here, so the slot itself must release anything it had
  // attached.
  if (g_table.New && g_table.New(region) != 0) {
    std::free(region);
    return nullptr;
  }
  return region;
}

void HITRGN_Destroy(HITRGN_Region* region) {
  if (!region) return;
  // Exactly one owner frees the point copy: the backend's destroy slot when
  // there is one (it releases everything it attached), else this function.
  if (g_table.Destroy) {
    g_table.Destroy(region);
  } else {
    std::free(region->points);
  }
  // The record goes last because both branches above still read its fields.
  std::free(region);
}
