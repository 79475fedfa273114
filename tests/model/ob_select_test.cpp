/*
 * Checks selection, drawing order, iteration and insertion by calling the model's functions on
 * small sheets and comparing return values, the last error and the records themselves. Tests fill
 * the fixture's sheet with Append, act on it, then walk the linked lists to see what moved or
 * stayed. The calls that select, count, list and move return 0 for success and 1 for refusal,
 * while the colour and pattern table functions return 1 when they add or find an entry. A refusal
 * may leave the last error at 0, so tests check the two separately. The insertion tests near the
 * end share one table of colour and pattern slots per kind, which they use both to plant entries
 * and to read them back.
 */
#include "model/ob_select.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_color_slots.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using obtest::Append;

class SelectTest : public SheetModelTest {
 protected:
  // Follows the links from head to tail, so the first element is the first in drawing order. The
  // sheet is a parameter because some tests compare the lists of two sheets.
  std::vector<OB_Object*> Order(OB_Sheet* s) {
    std::vector<OB_Object*> out;
    for (OB_ListLink* l = s->objects.head; l; l = l->next) out.push_back(OB_ObjectOfLink(l));
    return out;
  }
  // Gives a polyline of exactly n points in place of those Append made: (0,0), (1,1), (2,2) and so
  // on. The old array is freed before its pointer is overwritten, and npoints is set with the new
  // one so that count and array agree.
  OB_Object* Polyline(int n) {
    OB_Object* o = Append(sheet, OB_KIND_POLYLINE);
    OB_PolylineGeometry& g = o->record.polyline.geometry;
    std::free(g.points);
    g.points = obtest::Points(n, 0, 0, 1, 1);
    g.npoints = n;
    return o;
  }
};

// The stored points each index names, per kind; null where the table gives
// no point.
struct PointCase {
  // A row gives the kind to create, the count OB_GetPointCount must report, and pairs of index and
  // expected address. The addresses are functions because the object does not exist until the test
  // loop appends it.
  int kind;
  int count;
  std::vector<std::pair<int, OB_Point* (*)(void*)>> points;
};

// Casts the record to T unchecked, so T must be the record type of the object's kind. The void
// pointer parameter lets the table's lambdas pass their argument straight on.
template <typename T>
T* Rec(void* o) {
  return static_cast<T*>(OB_KindRecord(static_cast<OB_Object*>(o)));
}
// Stands for an index without a point, so that valid and invalid indices run through the same
// comparison.
OB_Point* None(void*) {
  return nullptr;
}

TEST_F(SelectTest, ControlPointTablePerKind) {
  // Negative indices are no plain count from the end. On the three-point polyline -1 is the last
  // point but -2 is the first, and -3 gives none. On an arc -1 is the end and -2 the start. A
  // callout answers -2 with its first leader point and -1 with nothing, while a text or a regular
  // polygon has no point at -1.
  const std::vector<PointCase> cases = {
      {OB_KIND_CALLOUT,
       3,
       {{0, [](void* o) { return &Rec<HV_CalloutObject>(o)->content.location; }},
        {1, [](void* o) { return &Rec<HV_CalloutObject>(o)->leader.points[0]; }},
        {2, [](void* o) { return &Rec<HV_CalloutObject>(o)->leader.points[1]; }},
        {-2, [](void* o) { return &Rec<HV_CalloutObject>(o)->leader.points[0]; }},
        {-1, None},
        {3, None}}},
      {OB_KIND_CELL_ARRAY,
       4,
       {{0, [](void* o) { return &Rec<HV_CellArrayObject>(o)->geometry.corner1; }},
        {3, [](void* o) { return &Rec<HV_CellArrayObject>(o)->geometry.corner4; }},
        {-1, None},
        {4, None}}},
      {OB_KIND_TILE_ARRAY,
       4,
       {{2, [](void* o) { return &Rec<HV_TileArrayObject>(o)->geometry.corners[2]; }},
        {-2, None},
        {4, None}}},
      {OB_KIND_ARC,
       3,
       {{0, [](void* o) { return &Rec<HV_ArcObject>(o)->geometry.centre; }},
        {1, [](void* o) { return &Rec<HV_ArcObject>(o)->geometry.start; }},
        {2, [](void* o) { return &Rec<HV_ArcObject>(o)->geometry.end; }},
        {-2, [](void* o) { return &Rec<HV_ArcObject>(o)->geometry.start; }},
        {-1, [](void* o) { return &Rec<HV_ArcObject>(o)->geometry.end; }},
        {3, None}}},
      {OB_KIND_POLYLINE,
       3,
       {{1, [](void* o) { return &Rec<HV_PolylineObject>(o)->geometry.points[1]; }},
        {-2, [](void* o) { return &Rec<HV_PolylineObject>(o)->geometry.points[0]; }},
        {-1, [](void* o) { return &Rec<HV_PolylineObject>(o)->geometry.points[2]; }},
        {3, None},
        {-3, None}}},
      {OB_KIND_POLYMARKER,
       2,
       {{-1, [](void* o) { return &Rec<HV_PolymarkerObject>(o)->points[1]; }}, {2, None}}},
      {OB_KIND_BEZIER,
       2,
       {{0, [](void* o) { return &Rec<HV_BezierObject>(o)->anchors[0].anchor; }},
        {-1, [](void* o) { return &Rec<HV_BezierObject>(o)->anchors[1].anchor; }},
        {2, None}}},
      {OB_KIND_TEXT,
       1,
       {{0, [](void* o) { return &Rec<HV_TextObject>(o)->content.location; }},
        {-1, None},
        {1, None}}},
      {OB_KIND_SYMBOL_INSTANCE,
       1,
       {{0,
         [](void* o) {
           // The instance's insertion point is not declared as an OB_Point; its address is taken
           // at insertX and viewed as one. The fields from insertX on must therefore keep the
           // layout of OB_Point, or moving the point would write elsewhere in the record.
           return reinterpret_cast<OB_Point*>(&Rec<HV_SymbolInstanceObject>(o)->insertX);
         }},
        {-2, None}}},
      {OB_KIND_REGULAR_POLYGON,
       7,
       {{6, [](void* o) { return &Rec<HV_PolygonObject>(o)->geometry.vertices[6]; }},
        {7, None},
        {-1, None}}},
  };
  for (const PointCase& c : cases) {
    OB_Object* o = Append(sheet, c.kind, 1, 2);
    ASSERT_NE(o, nullptr);
    // The count must agree with the indices: for a regular polygon it is 7, so 6 is the last valid
    // index and 7 already gives null.
    EXPECT_EQ(OB_GetPointCount(o), c.count) << c.kind;
    for (const auto& [index, expected] : c.points)
      EXPECT_EQ(OB_GetPointAddress(o, index), expected(o)) << c.kind << " index " << index;
    // Moving a point through its address moves the record's own point.
    OB_Point* p = OB_GetPointAddress(o, 0);
    // Index 2 is the one for which the tile array's row expects a point, so the move goes through
    // it, and the read below has to name the same index.
    if (c.kind == OB_KIND_TILE_ARRAY) p = OB_GetPointAddress(o, 2);
    p->x = 77;
    float x = 0, y = 0;
    ASSERT_EQ(OB_GetPoint(o, c.kind == OB_KIND_TILE_ARRAY ? 2 : 0, &x, &y), 0);
    EXPECT_EQ(x, 77) << c.kind;
  }
  // A sheet is a model record but has no points. The count is -1 rather than 0, which keeps a
  // wrong record apart from an object that merely has none.
  EXPECT_EQ(OB_GetPointCount(sheet), -1);
  EXPECT_EQ(OB_GetPointAddress(sheet, 0), nullptr);
  float x, y;
  EXPECT_EQ(OB_GetPoint(sheet, 0, &x, &y), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

// Bit 0 of insertFlags carries the selection of the insertion point. The scale is saved beforehand
// and compared along with the coordinates, so a write that spills out of the flag byte into a
// neighbouring field shows up.
TEST_F(SelectTest, SymbolInsertionPointSelectionStaysInItsFlagByte) {
  OB_Object* o = Append(sheet, OB_KIND_SYMBOL_INSTANCE, 3, 4);
  HV_SymbolInstanceObject& r = o->record.instance;
  const float scale = r.xScale;
  ASSERT_EQ(OB_SelectObject(o), 0);
  EXPECT_EQ(r.insertFlags & 1, 1);
  EXPECT_EQ(r.xScale, scale);
  EXPECT_EQ(r.insertX, 3);
  EXPECT_EQ(r.insertY, 4);
  ASSERT_EQ(OB_UnselectObject(o), 0);
  EXPECT_EQ(r.insertFlags & 1, 0);
}

TEST_F(SelectTest, SelectToggleAndCountPointsOfAPolyline) {
  OB_Object* o = Polyline(5);
  // Set beforehand so that the check below can prove that selecting the whole object clears the
  // partly selected mark.
  o->state |= OB_OBJECT_PARTLY_SELECTED;
  ASSERT_EQ(OB_SelectObject(o), 0);
  int count = 0, state = -1, on = 0;
  // Given a polyline, the function counts selected points, hence 5; given a sheet, as in later
  // tests, it counts selected objects.
  ASSERT_EQ(OB_CountSelected(o, OB_ALL_KINDS, OB_STATE_SELECTED, &count), 0);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(OB_GetSelectState(o, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(o->state & OB_OBJECT_PARTLY_SELECTED, 0u);
  // Index -1 means the last point here too, as in the address table.
  ASSERT_EQ(OB_IsPointSelected(o, -1, &on), 0);
  EXPECT_EQ(on, 1);

  // Toggle: the object and all its points go off.
  EXPECT_EQ(OB_ApplySelectMode(o, 2), 0);
  ASSERT_EQ(OB_CountSelected(o, OB_ALL_KINDS, OB_STATE_SELECTED, &count), 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(OB_GetSelectState(o, &state), 0);
  EXPECT_EQ(state, 0);
  // The same call gave 0 a moment ago, when it turned the object off, so the result of a toggle
  // depends on the state it starts from.
  EXPECT_EQ(OB_ApplySelectMode(o, 2), 1);
  EXPECT_EQ(OB_ApplySelectMode(o, 1), 0);

  // Partly selected: state 2 until the object is selected as a whole.
  o->state |= OB_OBJECT_PARTLY_SELECTED;
  ASSERT_EQ(OB_GetSelectState(o, &state), 0);
  EXPECT_EQ(state, 2);
  // Index 9 lies past the five points. The call fails without recording an error, so a caller has
  // to look at the return value.
  EXPECT_EQ(OB_IsPointSelected(o, 9, &on), 1);
  EXPECT_EQ(OB_GetLastError(), 0);

  // Any other record is noted, not refused.
  EXPECT_EQ(OB_SelectObject(sheet), 0);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(SelectTest, SelectedPointListingWritesAtMostMaxAndTheTerminator) {
  OB_Object* o = Polyline(5);
  OB_SelectObject(o);
  // The nines mark entries that were not written. With five points selected and a maximum of 3,
  // the call writes 0, 1, 2 and then -1, and the last two nines remain. The buffer must therefore
  // hold one more entry than the maximum.
  int indices[6] = {9, 9, 9, 9, 9, 9}, count = 0;
  ASSERT_EQ(OB_ListSelectedPoints(o, indices, &count, 3), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ((std::vector<int>(indices, indices + 6)), (std::vector<int>{0, 1, 2, -1, 9, 9}));

  // Only some points selected: their indices in order.
  OB_UnselectObject(o);
  // Bit 0 of a point's flags is its selection mark. It is set directly here while the object
  // itself is unselected, which shows that the listing goes by the points and not by the object's
  // state.
  OB_GetPointAddress(o, 1)->flags |= 1;
  OB_GetPointAddress(o, 4)->flags |= 1;
  ASSERT_EQ(OB_ListSelectedPoints(o, indices, &count, 5), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ((std::vector<int>(indices, indices + 3)), (std::vector<int>{1, 4, -1}));

  // Max below 1 and records without points: error 5, nothing written past
  // the first entry.
  indices[0] = 9;
  EXPECT_EQ(OB_ListSelectedPoints(o, indices, &count, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(indices[0], 9);
  // Unlike a maximum of 0, which leaves the buffer alone, a wrong record with room in the buffer
  // still gets the terminator and a count of 0. A caller that ignores the failure then reads an
  // empty list.
  EXPECT_EQ(OB_ListSelectedPoints(sheet, indices, &count, 2), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(indices[0], -1);
  EXPECT_EQ(count, 0);
}

TEST_F(SelectTest, CountAndListSelectedObjectsByKindAndState) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = Append(sheet, OB_KIND_TEXT);
  OB_Object* c = Append(sheet, OB_KIND_POLYLINE);
  Append(sheet, OB_KIND_ARC);
  OB_SelectObject(a);
  OB_SelectObject(b);
  // Only the object's flag is set, without touching its points, because the counts and lists of a
  // sheet's objects go by the state of the objects.
  c->state |= OB_OBJECT_PARTLY_SELECTED;
  struct Row {
    int mask, state, count;
    std::vector<OB_Object*> listed;
  };
  // Kind and state must both match. The polyline mask with the selected state finds a but not c,
  // which is partly selected; either state with all kinds gives a, b and c in list order; the arc
  // is in neither state and is not found.
  const Row rows[] = {
      {OB_ALL_KINDS, OB_STATE_SELECTED, 2, {a, b}},
      {OB_KindMaskTable[OB_KIND_POLYLINE], OB_STATE_SELECTED, 1, {a}},
      {OB_ALL_KINDS, OB_STATE_PARTLY_SELECTED, 1, {c}},
      {OB_ALL_KINDS, OB_STATE_EITHER, 3, {a, b, c}},
      {OB_KindMaskTable[OB_KIND_ARC], OB_STATE_EITHER, 0, {}},
  };
  for (const Row& r : rows) {
    int count = -1;
    ASSERT_EQ(OB_CountSelected(sheet, r.mask, r.state, &count), 0);
    EXPECT_EQ(count, r.count);
    OB_Object** list = nullptr;
    ASSERT_EQ(OB_ListSelectedObjects(sheet, r.mask, r.state, &list, &count), 0);
    EXPECT_EQ(std::vector<OB_Object*>(list, list + count), r.listed);
    // An empty result is a null pointer with count 0, not an empty block. The array belongs to the
    // caller, and freeing the null one is harmless.
    EXPECT_EQ(list == nullptr, r.count == 0);
    std::free(list);
  }
  int any = 0;
  ASSERT_EQ(OB_HasSelectedObjects(sheet, &any), 0);
  EXPECT_EQ(any, 1);
  ASSERT_EQ(OB_HasPartlySelectedObjects(sheet, &any), 0);
  EXPECT_EQ(any, 1);
  OB_UnselectObject(a);
  OB_UnselectObject(b);
  // The polyline c is still partly selected, yet the answer is 0: a partly selected object does
  // not count as selected here.
  ASSERT_EQ(OB_HasSelectedObjects(sheet, &any), 0);
  EXPECT_EQ(any, 0);
  EXPECT_EQ(OB_HasSelectedObjects(a, &any), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(SelectTest, HotspotSelectsItsObjectsAndIsPassedByIteration) {
  // Nothing in the system makes hotspots; one is linked in by hand.
  auto* hotspot = static_cast<OB_Hotspot*>(std::calloc(1, sizeof(OB_Hotspot)));
  // Calloc leaves the state clear and the inner list empty. Since no insertion function runs,
  // kind, listed and parent have to be filled in by hand, and the link appended, before the model
  // can treat the record as part of the sheet.
  hotspot->head.kind = OB_KIND_HOTSPOT;
  OB_Object* before = Append(sheet, OB_KIND_TEXT);
  // Linked between the text and the arc, so that iteration has an object to reach on either side
  // of it.
  OB_ListAppend(&sheet->objects, &hotspot->head.link);
  hotspot->head.listed = 1;
  hotspot->head.parent = sheet;
  OB_Object* after = Append(sheet, OB_KIND_ARC);
  void* record = obtest::NewRecord(sheet, OB_KIND_POLYMARKER, 0, 0);
  OB_Object* inner = nullptr;
  ASSERT_EQ(OB_AllocObjectWithData(hotspot, OB_KIND_POLYMARKER, record, 0, &inner), 0);
  // The marker goes into the hotspot's own list with the hotspot as parent. It is not in the
  // sheet's list, so the iteration below does not meet it.
  OB_ListAppend(&hotspot->objects, &inner->link);
  inner->listed = 1;
  inner->parent = hotspot;

  ASSERT_EQ(OB_SelectObject(hotspot), 0);
  EXPECT_TRUE(hotspot->head.state & OB_OBJECT_SELECTED);
  EXPECT_TRUE(inner->state & OB_OBJECT_SELECTED);
  int count = 0;
  // The hotspot is selected as well, but the count covers the objects it holds and not the hotspot
  // itself, hence 1 and not 2.
  ASSERT_EQ(OB_CountSelected(hotspot, OB_ALL_KINDS, OB_STATE_SELECTED, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(OB_GetObjectList(hotspot), &hotspot->objects);
  ASSERT_EQ(OB_UnselectObject(hotspot), 0);
  EXPECT_FALSE(inner->state & OB_OBJECT_SELECTED);
  EXPECT_FALSE(hotspot->head.state & OB_OBJECT_SELECTED);

  // Iteration passes over the hotspot to the next object of the mask.
  OB_Object* current = nullptr;
  // A null current starts at the head of the list; after that the object returned last is the
  // place to go on from.
  ASSERT_EQ(OB_NextObjectOfKind(sheet, &current, OB_ALL_KINDS), 0);
  EXPECT_EQ(current, before);
  ASSERT_EQ(OB_NextObjectOfKind(sheet, &current, OB_ALL_KINDS), 0);
  EXPECT_EQ(current, after);
  // The hotspot is passed over as a result but works as a starting place.
  current = &hotspot->head;
  ASSERT_EQ(OB_NextObjectOfKind(sheet, &current, OB_ALL_KINDS), 0);
  EXPECT_EQ(current, after);

  // The marker is unlinked and disposed of first because its list head lies inside the hotspot's
  // record. The hotspot then leaves the sheet's list before it is freed, or the sheet would keep a
  // link to freed memory.
  OB_ListUnlink(&hotspot->objects, &inner->link);
  OB_DisposeObject(inner);
  OB_ListUnlink(&sheet->objects, &hotspot->head.link);
  std::free(hotspot);
}

TEST_F(SelectTest, DrawingOrderOfSheetsInAWindow) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  OB_Sheet* s[3] = {};
  for (int i = 0; i < 3; ++i) {
    OB_SheetProperties props{};
    props.scale = 1;
    props.type = OB_SHEET_OVERLAY;
    ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &s[i]), 0);
  }
  // Reads the window's list anew at each call, so one lambda serves before and after every move.
  auto order = [&] {
    std::vector<OB_Sheet*> out;
    for (OB_ListLink* l = window->sheets.head; l; l = l->next)
      out.push_back(OB_ListRecord<OB_Sheet>(l));
    return out;
  };
  ASSERT_EQ(order(), (std::vector<OB_Sheet*>{s[0], s[1], s[2]}));
  // With a null second argument the sheet goes to the end: s0, s1, s2 becomes s1, s2, s0.
  ASSERT_EQ(OB_MoveSheet(s[0], nullptr), 0);
  EXPECT_EQ(order(), (std::vector<OB_Sheet*>{s[1], s[2], s[0]}));
  // A second sheet is the one to be placed in front of, so s0 before s1 restores the first order.
  // Objects work the other way round: OB_MoveObjectAfter takes the neighbour first and the moved
  // object second.
  ASSERT_EQ(OB_MoveSheet(s[0], s[1]), 0);
  EXPECT_EQ(order(), (std::vector<OB_Sheet*>{s[0], s[1], s[2]}));
  // Moving a sheet before itself is refused, but without an error being recorded.
  EXPECT_EQ(OB_MoveSheet(s[1], s[1]), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  OB_Sheet* loose = NewSheet();
  EXPECT_EQ(OB_MoveSheet(loose, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);

  // The array is passed without a length, so it holds one entry for each of the window's three
  // sheets.
  OB_Sheet* wanted[3] = {s[2], s[0], s[1]};
  ASSERT_EQ(OB_SetSheetOrder(wanted), 0);
  EXPECT_EQ(order(), (std::vector<OB_Sheet*>{s[2], s[0], s[1]}));
  EXPECT_EQ(window->sheets.count, 3);
  void* next = nullptr;
  // The order is also followed through the public call. After the last sheet it succeeds and gives
  // null, so the end of the list is not a failure.
  ASSERT_EQ(OB_GetNextObject(s[0], &next), 0);
  EXPECT_EQ(next, s[1]);
  ASSERT_EQ(OB_GetNextObject(s[1], &next), 0);
  EXPECT_EQ(next, nullptr);

  // A repeated or foreign entry changes nothing.
  OB_Sheet* twice[3] = {s[0], s[0], s[1]};
  EXPECT_EQ(OB_SetSheetOrder(twice), 1);
  OB_Sheet* foreign[3] = {s[0], loose, s[1]};
  EXPECT_EQ(OB_SetSheetOrder(foreign), 1);
  EXPECT_EQ(order(), (std::vector<OB_Sheet*>{s[2], s[0], s[1]}));
  // The array has a single entry, so the call has to give up at a first sheet that belongs to no
  // window, before it reads any further.
  OB_Sheet* first[1] = {loose};
  EXPECT_EQ(OB_SetSheetOrder(first), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_SetSheetOrder(nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  OB_DestroyWindow(window);
}

TEST_F(SelectTest, ObjectOrderAndIterationBothWays) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = Append(sheet, OB_KIND_TEXT);
  OB_Object* c = Append(sheet, OB_KIND_ARC);
  // A null neighbour means the front. The moves run a b c, then c a b, then a b c with c after b,
  // and finally a c b with c after a.
  ASSERT_EQ(OB_MoveObjectAfter(nullptr, c), 0);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{c, a, b}));
  ASSERT_EQ(OB_MoveObjectAfter(b, c), 0);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{a, b, c}));
  ASSERT_EQ(OB_MoveObjectAfter(a, c), 0);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{a, c, b}));
  // Moving an object after itself succeeds and changes nothing, whereas OB_MoveSheet refuses the
  // same request.
  EXPECT_EQ(OB_MoveObjectAfter(a, a), 0);
  // Order follows the next links alone, so the links of all three objects are checked separately
  // after the moves.
  for (OB_Object* o : {a, b, c}) EXPECT_EQ(OB_CheckObjectLinks(o), 0);

  // Objects of two sheets are never relinked into each other's list.
  OB_Sheet* other = NewSheet();
  OB_Object* d = Append(other, OB_KIND_POLYLINE);
  EXPECT_EQ(OB_MoveObjectAfter(d, a), 1);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{a, c, b}));
  EXPECT_EQ(Order(other), (std::vector<OB_Object*>{d}));

  // Forwards with a kind mask, backwards object by object.
  std::vector<OB_Object*> seen;
  // The loop below needs both of its tests: the call still returns 0 at the end of the list and
  // sets current to null there. The list is a, c, b at this point, and the mask leaves out the arc
  // c.
  OB_Object* current = nullptr;
  const int mask = OB_KindMaskTable[OB_KIND_POLYLINE] | OB_KindMaskTable[OB_KIND_TEXT];
  while (OB_NextObjectOfKind(sheet, &current, mask) == 0 && current) seen.push_back(current);
  EXPECT_EQ(seen, (std::vector<OB_Object*>{a, b}));
  seen.clear();
  // One variable is both argument and result. The walk starts at the tail b and ends when the
  // object before a is null; it takes no mask, so the arc c appears.
  void* back = b;
  while (back) {
    seen.push_back(static_cast<OB_Object*>(back));
    ASSERT_EQ(OB_GetPreviousObject(back, &back), 0);
  }
  EXPECT_EQ(seen, (std::vector<OB_Object*>{b, c, a}));
  void* next = nullptr;
  ASSERT_EQ(OB_GetNextObject(a, &next), 0);
  EXPECT_EQ(next, c);
  // A sheet is no object to go on from. The call fails and also clears current, so a loop that
  // tests only the pointer stops as well.
  current = reinterpret_cast<OB_Object*>(sheet);
  EXPECT_EQ(OB_NextObjectOfKind(sheet, &current, mask), 1);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(SelectTest, GroupedObjectsKeepTheSheetsDrawingOrder) {
  OB_GroupProperties props{};
  props.name = const_cast<char*>("valves");
  OB_Group* group = nullptr;
  ASSERT_EQ(OB_AddGroup(sheet, &props, &group), 0);
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = Append(sheet, OB_KIND_TEXT);
  OB_Object* c = Append(sheet, OB_KIND_ARC);
  // Joining a group this way leaves the object in the sheet's list, which is why b and c can still
  // be moved, iterated and counted there.
  ASSERT_EQ(OB_SetObjectGroup(b, group), 0);
  ASSERT_EQ(OB_SetObjectGroup(c, group), 0);
  // Members of a group are drawn where they lie in the sheet's list.
  ASSERT_EQ(OB_MoveObjectAfter(nullptr, c), 0);
  // The object a already follows c after the move to the front, so this asks for the place it has
  // and the order stays c, a, b.
  ASSERT_EQ(OB_MoveObjectAfter(c, a), 0);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{c, a, b}));
  std::vector<OB_Object*> seen;
  OB_Object* current = nullptr;
  while (OB_NextObjectOfKind(sheet, &current, OB_ALL_KINDS) == 0 && current)
    seen.push_back(current);
  EXPECT_EQ(seen, (std::vector<OB_Object*>{c, a, b}));
  int count = 0;
  OB_SelectObject(b);
  ASSERT_EQ(OB_CountSelected(sheet, OB_ALL_KINDS, OB_STATE_SELECTED, &count), 0);
  EXPECT_EQ(count, 1);

  // An object of the group's own list is not in a sheet's drawing order.
  void* record = obtest::NewRecord(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_Object* own = nullptr;
  // The new object goes into the group's own list, unlike b and c, which joined the group while
  // staying in the sheet's.
  ASSERT_EQ(OB_NewObjectInGroup(group, record, OB_KIND_POLYLINE, &own), 0);
  // The record passed in remains the test's to free once the object has been made from it.
  OB_FreePolylineRecord(static_cast<HV_PolylineObject*>(record), OB_REC_ALL, 1);
  EXPECT_EQ(OB_MoveObjectAfter(nullptr, own), 1);
  EXPECT_EQ(OB_MoveObjectAfter(a, own), 1);
  EXPECT_EQ(Order(sheet), (std::vector<OB_Object*>{c, a, b}));
}

TEST_F(SelectTest, GetPointsNeedsASheet) {
  OB_Object* o = Polyline(4);
  // Room for three coordinate pairs, though the polyline has four points: the maximum of 3 keeps
  // the call within the array, and count reports the pairs written.
  float xy[6];
  int count = 0;
  ASSERT_EQ(OB_GetPoints(o, xy, &count, 3), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ((std::vector<float>(xy, xy + 6)), (std::vector<float>{0, 0, 1, 1, 2, 2}));
  // The object is read and disposed of after its removal, so it is retained before the sheet lets
  // it go.
  OB_RetainObject(o, 0);
  ASSERT_EQ(OB_RemoveObject(o), 0);
  // Without a parent no sheet can be found from the object. Its points are still there, yet the
  // call fails, and it records no error.
  o->parent = nullptr;
  EXPECT_EQ(OB_GetPoints(o, xy, &count, 3), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  OB_DisposeObject(o);
}

TEST_F(SelectTest, InsertWithRebindTakesTheTargetSheetsEntries) {
  OB_Object* source = Append(sheet, OB_KIND_POLYLINE);
  OB_LineAttributes& line = source->record.polyline.line;
  // New sheets can share one table of basic colours that refuses additions, so the table is asked
  // for with OB_SheetColorsToWrite. The new entry is stored straight into the polyline's line
  // colour.
  ASSERT_EQ(OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), 1, 2, 3, "teal-ish", &line.color), 1);
  OB_Sheet* target = NewSheet();
  OB_Object* copy = OB_CopyObject(source, target);
  ASSERT_NE(copy, nullptr);
  // Insertion matches entries by name. The target lacks "teal-ish" and gains it, while white and
  // black lead to the entries it already has.
  ASSERT_EQ(OB_InsertObject(target, copy, nullptr, 0, 1, 1), 0);
  const HV_PolylineObject& r = copy->record.polyline;
  OB_ColorEntry* entry = nullptr;
  ASSERT_EQ(OB_ColorTableFind(target->colorTable, "teal-ish", &entry), 1);
  EXPECT_EQ(r.line.color, entry);
  ASSERT_EQ(OB_ColorTableFind(target->colorTable, "white", &entry), 1);
  EXPECT_EQ(r.line.auxColor, entry);
  // Both entries are named white, but they lie in the tables of two sheets. An equal pointer would
  // tie the copy to a table that can go away with the source sheet.
  EXPECT_NE(r.line.auxColor, line.auxColor);
  ASSERT_EQ(OB_ColorTableFind(target->colorTable, "black", &entry), 1);
  EXPECT_EQ(r.fill.color, entry);
}

// The colour slots (and fill pattern slot) of the kinds whose insertion
// proves slot by slot that a rebind would change nothing, as each kind
// keeps them.
struct KindSlots {
  // The functions return the addresses of the slots rather than their contents, so a test can
  // plant an entry in a slot as well as read it. The addresses belong to the object passed in and
  // have to be fetched again for another one.
  int kind;
  std::vector<OB_ColorEntry**> (*colors)(OB_Object*);
  // Null for kinds without a fill bundle; callers test it before use.
  OB_PatternEntry** (*pattern)(OB_Object*);
};
const KindSlots kLoadKindSlots[] = {
    {OB_KIND_POLYLINE,
     [](OB_Object* o) {
       HV_PolylineObject& r = o->record.polyline;
       return std::vector<OB_ColorEntry**>{&r.line.color, &r.line.auxColor, &r.fill.color,
                                           &r.fill.auxColor};
     },
     [](OB_Object* o) { return &o->record.polyline.fill.pattern; }},
    {OB_KIND_ARC,
     [](OB_Object* o) {
       HV_ArcObject& r = o->record.arc;
       return std::vector<OB_ColorEntry**>{&r.line.color, &r.line.auxColor, &r.fill.color,
                                           &r.fill.auxColor};
     },
     [](OB_Object* o) { return &o->record.arc.fill.pattern; }},
    {OB_KIND_BEZIER,
     [](OB_Object* o) {
       HV_BezierObject& r = o->record.bezier;
       return std::vector<OB_ColorEntry**>{&r.line.color, &r.line.auxColor, &r.fill.color,
                                           &r.fill.auxColor};
     },
     [](OB_Object* o) { return &o->record.bezier.fill.pattern; }},
    {OB_KIND_REGULAR_POLYGON,
     [](OB_Object* o) {
       HV_PolygonObject& r = o->record.polygon;
       return std::vector<OB_ColorEntry**>{&r.line.color, &r.line.auxColor, &r.fill.color,
                                           &r.fill.auxColor};
     },
     [](OB_Object* o) { return &o->record.polygon.fill.pattern; }},
    {OB_KIND_POLYMARKER,
     [](OB_Object* o) {
       // The marker bundle is reached through the record's heap pointer, while the other kinds in
       // this table have their record inside the object.
       OB_MarkerAttributes& m = static_cast<HV_PolymarkerObject*>(o->record.heap)->marker;
       return std::vector<OB_ColorEntry**>{&m.color, &m.auxColor};
     },
     nullptr},
    {OB_KIND_TEXT,
     [](OB_Object* o) {
       OB_TextAttributes& a = o->record.text.attributes;
       return std::vector<OB_ColorEntry**>{&a.color, &a.auxColor};
     },
     nullptr},
    {OB_KIND_CELL_ARRAY,
     [](OB_Object* o) {
       // A cell array has no line or fill bundle; its colours are two in the geometry and the
       // transparent one beside it.
       HV_CellArrayObject& r = o->record.cells;
       return std::vector<OB_ColorEntry**>{&r.geometry.color1, &r.geometry.color2,
                                           &r.transparentColor};
     },
     nullptr},
};

TEST_F(SelectTest, InsertWithRebindTakesTheTargetSheetsEntriesForEveryBundleOfTheKind) {
  for (const KindSlots& c : kLoadKindSlots) {
    SCOPED_TRACE(c.kind);
    OB_Object* source = Append(sheet, c.kind);
    const std::vector<OB_ColorEntry**> from = c.colors(source);
    for (size_t i = 0; i < from.size(); ++i) {
      // A name of its own for each kind and slot means that a skipped slot, or two exchanged ones,
      // leads to the wrong entry. Slot 2 of a kind, for example, gets a name ending in "-2" and
      // blue 2.
      const std::string name = "own-" + std::to_string(c.kind) + "-" + std::to_string(i);
      ASSERT_EQ(
          OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), 10, 20, int(i), name.c_str(), from[i]), 1);
    }
    // A new target for each kind, so that names brought over by an earlier kind cannot already be
    // there.
    OB_Sheet* target = NewSheet();
    OB_Object* copy = OB_CopyObject(source, target);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(OB_InsertObject(target, copy, nullptr, 0, 1, 1), 0);
    const std::vector<OB_ColorEntry**> to = c.colors(copy);
    for (size_t i = 0; i < to.size(); ++i) {
      const std::string name = "own-" + std::to_string(c.kind) + "-" + std::to_string(i);
      OB_ColorEntry* entry = nullptr;
      ASSERT_EQ(OB_ColorTableFind(target->colorTable, name.c_str(), &entry), 1) << name;
      EXPECT_EQ(*to[i], entry) << name;
    }
  }
}

TEST_F(SelectTest, InsertWithRebindKeepsTheTargetsOwnEntriesAndReplacesEveryOther) {
  // Every slot but one holds an entry of the target's own tables, the one
  // left what a rebind must replace: an entry of another sheet's
  // table, an entry of a name the target lacks, or a copy of the target's
  // own entry record (its table, another address).
  OB_Sheet* target = NewSheet();
  OB_ColorEntry* own = nullptr;
  OB_ColorEntry* other = nullptr;
  OB_ColorEntry* elsewhere = nullptr;
  // The two "slot-colour" entries differ in colour, so a rebind has to settle on the target's own
  // 1, 2, 3 and not on the 9, 9, 9 of the other sheet.
  ASSERT_EQ(OB_ColorTableAdd(OB_SheetColorsToWrite(target), 1, 2, 3, "slot-colour", &own), 1);
  ASSERT_EQ(OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), 9, 9, 9, "slot-colour", &other), 1);
  ASSERT_EQ(OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), 4, 5, 6, "only-elsewhere", &elsewhere),
            1);
  // Its table field names the target's table, so comparing that field alone would accept it. Only
  // the address shows that it is not the entry the table holds.
  OB_ColorEntry copied = *own;
  const OB_PatternValue value{8, 8, nullptr};
  OB_PatternEntry* ownPattern = nullptr;
  OB_PatternEntry* otherPattern = nullptr;
  ASSERT_EQ(
      OB_PatternTableAdd(OB_SheetPatternsToWrite(target), &value, "slot-pattern", &ownPattern), 1);
  ASSERT_EQ(
      OB_PatternTableAdd(OB_SheetPatternsToWrite(sheet), &value, "slot-pattern", &otherPattern), 1);
  OB_PatternEntry copiedPattern = *ownPattern;

  // An object of the kind whose slots all hold the target's own entries.
  auto bound = [&](const KindSlots& c) {
    // Makes a new source on the fixture's sheet each time and overwrites all slots of the copy, so
    // one round cannot affect the next.
    OB_Object* o = OB_CopyObject(Append(sheet, c.kind), target);
    for (OB_ColorEntry** slot : c.colors(o)) *slot = own;
    if (c.pattern) *c.pattern(o) = ownPattern;
    return o;
  };
  auto insert = [&](OB_Object* o) {
    // What a loader asks of the bundles it made answers as the object's
    // slots do, for every kind whose slots are a line and a fill bundle.
    const OB_LineAttributes* line = nullptr;
    // Both stay null for markers, texts and cell arrays, which skips the comparison. It has to run
    // before the insertion, which may replace the very entries being judged.
    const OB_FillAttributes* fill = nullptr;
    if (o->kind == OB_KIND_POLYLINE)
      line = &o->record.polyline.line, fill = &o->record.polyline.fill;
    if (o->kind == OB_KIND_ARC) line = &o->record.arc.line, fill = &o->record.arc.fill;
    if (o->kind == OB_KIND_BEZIER) line = &o->record.bezier.line, fill = &o->record.bezier.fill;
    if (o->kind == OB_KIND_REGULAR_POLYGON)
      line = &o->record.polygon.line, fill = &o->record.polygon.fill;
    if (line) {
      EXPECT_EQ(OB_BundlesBound(*line, *fill, target->colorTable, target->patternTable),
                OB_ObjectSlotsBound(o, target->colorTable, target->patternTable));
    }
    // Inserting after the current tail appends. A failed assertion here leaves only the lambda,
    // and the test itself goes on.
    ASSERT_EQ(OB_InsertObject(target, o, target->objects.tail, 0, 1, 1), 0);
    EXPECT_EQ(OB_GetLastError(), OB_ERR_NONE);
  };
  for (const KindSlots& c : kLoadKindSlots) {
    SCOPED_TRACE(c.kind);
    // The plain case first: with nothing to replace, all slots must keep the very pointers they
    // held.
    OB_Object* kept = bound(c);
    insert(kept);
    for (OB_ColorEntry** slot : c.colors(kept)) EXPECT_EQ(*slot, own);
    if (c.pattern) {
      EXPECT_EQ(*c.pattern(kept), ownPattern);
    }
    const size_t slots = c.colors(kept).size();
    // One slot at a time is spoilt, with each of the three entries in turn, so a slot that the
    // insertion overlooks is named by the trace.
    for (size_t i = 0; i < slots; ++i) {
      for (OB_ColorEntry* foreign : {other, elsewhere, &copied}) {
        SCOPED_TRACE(testing::Message() << "slot " << i << " holding " << foreign->name);
        OB_Object* o = bound(c);
        *c.colors(o)[i] = foreign;
        insert(o);
        OB_ColorEntry* expected = nullptr;
        // Looked up after the insertion because the target has "only-elsewhere" only once the
        // first such object has brought it in. For the other two entries the name leads back to
        // own.
        ASSERT_EQ(OB_ColorTableFind(target->colorTable, foreign->name, &expected), 1);
        const std::vector<OB_ColorEntry**> after = c.colors(o);
        for (size_t j = 0; j < slots; ++j) EXPECT_EQ(*after[j], j == i ? expected : own);
        EXPECT_EQ(expected->table, target->colorTable);
        // The entry was made as 4, 5, 6, so blue 6 shows that the colour came across with the
        // name.
        if (foreign == elsewhere) {
          EXPECT_EQ(expected->blue, 6);
        }
        if (c.pattern) {
          EXPECT_EQ(*c.pattern(o), ownPattern);
        }
      }
    }
    if (!c.pattern) continue;
    // Both patterns carry the name "slot-pattern", so each must give way to the target's own, and
    // the colour slots must stay as they were.
    for (OB_PatternEntry* foreign : {otherPattern, &copiedPattern}) {
      OB_Object* o = bound(c);
      *c.pattern(o) = foreign;
      insert(o);
      EXPECT_EQ(*c.pattern(o), ownPattern);
      for (OB_ColorEntry** slot : c.colors(o)) EXPECT_EQ(*slot, own);
    }
  }
}

TEST_F(SelectTest, SelectColorNameAndModeWord) {
  ASSERT_EQ(OB_SetSelectColorName("green"), 0);
  EXPECT_EQ(OB_SetSelectColorName("native"), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_SetSelectColorName(nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  const char* name = nullptr;
  // Read after the two refusals, so it also shows that a refused name leaves the earlier one in
  // place.
  ASSERT_EQ(OB_GetSelectColorName(&name), 0);
  EXPECT_STREQ(name, "green");
  OB_SetApplicationMode(OB_SELECT_HIGHLIGHT_COLOR);
  EXPECT_EQ(OB_GetApplicationMode(), OB_SELECT_HIGHLIGHT_COLOR);
}

}  // namespace
