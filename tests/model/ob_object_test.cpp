/*
 * Follows model objects through their life: allocation by kind, filling, listing on a sheet,
 * copying, removal and disposal. The rule that ties the tests together is reference counting. A
 * sheet's list holds one reference and an undo entry may hold another, and the object is disposed
 * when the last one is dropped; copies start with none and are disposed directly. Listing and
 * removing also keep the sheet's count, change counter, extent and first image object in step, so
 * these are checked along with the links.
 */
#include "model/ob_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_pool.h"
#include "model/ob_app.h"
#include "model/ob_append.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using obtest::Append;
using obtest::kAllKinds;

// File-wide because the free callback gets a handle and no context pointer. SetUp empties it, so
// one test does not see the handles of another.
std::vector<int32_t> g_freedHandles;
// Notes disposals in the order they happen. It takes effect only in tests that install it as the
// application's objectFreeCallback.
void RecordFree(int32_t handle) {
  g_freedHandles.push_back(handle);
}

// Gives each test an application and one sheet without a window, and releases both afterwards.
class ObjectTest : public ::testing::Test {
 protected:
  // The application is created before the sheet because it holds the pools that objects are
  // allocated from.
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(0), 0);
    OB_SheetProperties props{};
    props.scale = 1;
    sheet = OB_NewSheet(&props);
    ASSERT_NE(sheet, nullptr);
    g_freedHandles.clear();
  }
  // The reverse order of SetUp: the sheet goes while the application and its object pools still
  // exist.
  void TearDown() override {
    OB_DestroySheet(sheet);
    OB_DestroyApplication();
  }
  // Walks the forward links from the head and returns a snapshot in list order. Tests can
  // therefore index it or change the list while looping over it, but a vector taken before a
  // change does not follow that change.
  std::vector<OB_Object*> Listed() {
    std::vector<OB_Object*> out;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) out.push_back(OB_ObjectOfLink(l));
    return out;
  }
  OB_Sheet* sheet = nullptr;
};

TEST_F(ObjectTest, SheetOfAllTenKindsCountsAndListsThem) {
  for (int kind : kAllKinds) ASSERT_NE(Append(sheet, kind, 1, 2), nullptr) << kind;
  ASSERT_EQ(sheet->objects.count, 10);
  // Gathers the mask bits of the kinds met in the list; the ten objects must together cover
  // OB_ALL_KINDS.
  int mask = 0;
  for (OB_Object* o : Listed()) {
    EXPECT_EQ(OB_CheckObjectLinks(o), 0);
    EXPECT_EQ(o->parent, sheet);
    EXPECT_EQ(o->references, 1);
    mask |= OB_KindMaskTable[o->kind];
  }
  EXPECT_EQ(mask, OB_ALL_KINDS);

  // One selected polyline, counted as such.
  Listed()[3]->state |= OB_OBJECT_SELECTED;
  OB_ObjectCounts counts{};
  OB_GroupCountRow* rows = nullptr;
  int nrows = -1;
  // Without groups on the sheet the call returns 1, sets rows to null and nrows to 0, and still
  // fills counts.
  EXPECT_EQ(OB_CountObjectsByKind(sheet, &counts, &rows, &nrows), 1);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(nrows, 0);
  for (const OB_KindCount* c : {&counts.arc, &counts.callout, &counts.bezier, &counts.polymarker,
                                &counts.polygon, &counts.instance, &counts.text})
    EXPECT_EQ(c->total, 1);
  // Two kinds share this counter, so the sum is still ten: seven single kinds, two images and one
  // polyline.
  EXPECT_EQ(counts.image.total, 2);  // the cell array and the tile array
  EXPECT_EQ(counts.polyline.total, 1);
  EXPECT_EQ(counts.polyline.selected, 1);

  void** array = nullptr;
  int n = 0;
  // The array belongs to the caller, who frees it; its entries are the listed objects themselves,
  // in list order.
  ASSERT_EQ(OB_ListObjects(sheet, &array, &n), 0);
  ASSERT_EQ(n, 10);
  for (int i = 0; i < n; ++i) EXPECT_EQ(static_cast<OB_Object*>(array[i])->kind, kAllKinds[i]);
  std::free(array);
  int count = 0;
  EXPECT_EQ(OB_GetCount(sheet, &count), 0);
  EXPECT_EQ(count, 10);

  // Inserting at null makes the head: it is drawn first.
  OB_Object* first = obtest::Add(sheet, sheet, OB_KIND_TEXT, 0, 0, nullptr);
  EXPECT_EQ(Listed().front(), first);
  // The former head is now second, so its back link had to be changed as well.
  EXPECT_EQ(OB_CheckObjectLinks(Listed()[1]), 0);
  EXPECT_EQ(sheet->objects.count, 11);
}

TEST_F(ObjectTest, GroupedObjectsCountInTheirGroupRowOnly) {
  OB_Group group{};
  group.kind = OB_KIND_GROUP;
  group.sheet = sheet;
  // The group is a local linked in by hand, which is enough for the count to give it a row.
  OB_ListAppend(&OB_OwnSheetMore(sheet)->groups, &group.link);
  OB_Object* arc = Append(sheet, OB_KIND_ARC);
  Append(sheet, OB_KIND_ARC);
  arc->record.arc.group = &group;
  OB_ObjectCounts counts{};
  OB_GroupCountRow* rows = nullptr;
  int nrows = 0;
  OB_CountObjectsByKind(sheet, &counts, &rows, &nrows);
  ASSERT_EQ(nrows, 1);
  EXPECT_EQ(rows[0].group, &group);
  // Of the two arcs one is in the group: it counts in the row and the other in the sheet's totals,
  // 1 and 1 and not 1 and 2.
  EXPECT_EQ(rows[0].counts.arc.total, 1);
  EXPECT_EQ(counts.arc.total, 1);
  std::free(rows);
  // The local group must leave the sheet's list before this function returns, or the list would
  // still point to dead stack memory when TearDown destroys the sheet.
  OB_ListUnlink(&OB_OwnSheetMore(sheet)->groups, &group.link);
  int kind = 0;
  EXPECT_EQ(OB_CountObjectsByKind(reinterpret_cast<OB_Sheet*>(arc), &counts, nullptr, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetObjectKind(arc, &kind), 0);
  EXPECT_EQ(kind, OB_KIND_ARC);
}

TEST_F(ObjectTest, CopiesUnderTheFullMaskAreIndependent) {
  for (int kind : kAllKinds) Append(sheet, kind, 3, 4);
  std::vector<OB_Object*> copies;
  for (OB_Object* o : Listed()) {
    // A heap name, so that source and copy can each free their own string.
    o->name = strdup("named");
    OB_Object* c = OB_CopyObject(o, sheet);
    ASSERT_NE(c, nullptr) << o->kind;
    // Copying links both ways: source and copy name each other as peers.
    EXPECT_EQ(OB_ObjectPeer(c), o);
    EXPECT_EQ(OB_ObjectPeer(o), c);
    // A copy is in no list and so holds no list reference, unlike the appended source, which has
    // 1.
    EXPECT_EQ(c->references, 0);
    EXPECT_STREQ(c->name, "named");
    EXPECT_NE(c->name, o->name);
    EXPECT_NE(OB_KindRecord(c), OB_KindRecord(o));
    EXPECT_EQ(std::memcmp(OB_KindRecordExtent(c->kind, OB_KindRecord(c)),
                          OB_KindRecordExtent(o->kind, OB_KindRecord(o)), 4 * sizeof(float)),
              0);
    copies.push_back(c);
  }
  // Owned lists are the copy's own: changing them leaves the source alone.
  HV_PolylineObject& line = copies[3]->record.polyline;
  // Copies follow the order of kAllKinds, where index 3 is the polyline and index 1 the cell
  // array.
  EXPECT_NE(line.geometry.points, Listed()[3]->record.polyline.geometry.points);
  line.geometry.points[0].x = 99;
  EXPECT_EQ(Listed()[3]->record.polyline.geometry.points[0].x, 3);
  HV_CellArrayObject* cells = &copies[1]->record.cells;
  // The copy has an image of its own, but no flag or buffer marks it as owner of pixels.
  EXPECT_EQ(cells->geometry.flags & OB_CELL_OWNS_PIXELS, 0u);
  EXPECT_EQ(cells->geometry.ownedBuffer, nullptr);
  EXPECT_NE(cells->geometry.image, Listed()[1]->record.cells.geometry.image);
  // Disposing a copy clears the source's peer; ASan checks nothing is shared.
  for (OB_Object* c : copies) {
    // The source is read out first, since c cannot be used once it is disposed.
    OB_Object* source = OB_ObjectPeer(c);
    EXPECT_EQ(OB_DisposeObject(c), 0);
    EXPECT_EQ(OB_ObjectPeer(source), nullptr);
  }
}

TEST_F(ObjectTest, PeerLinksStayMutual) {
  OB_Object* source = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* first = OB_CopyObject(source, sheet);
  // An object has one peer link, so the second copy takes the source over from the first.
  OB_Object* second = OB_CopyObject(source, sheet);
  EXPECT_EQ(OB_ObjectPeer(source), second);
  EXPECT_EQ(OB_ObjectPeer(second), source);
  // The first copy no longer names a source that no longer names it.
  EXPECT_EQ(OB_ObjectPeer(first), nullptr);
  // The first copy has lost its peer, so disposing it must leave the link between the source and
  // the second copy alone.
  OB_DisposeObject(first);
  EXPECT_EQ(OB_ObjectPeer(source), second);
  OB_RemoveObject(source);  // the last reference: the source goes
  EXPECT_EQ(OB_ObjectPeer(second), nullptr);
  // The copies were not put in a list, so no removal disposes them and the test has to.
  OB_DisposeObject(second);
}

TEST_F(ObjectTest, RemovedObjectHeldByAReferenceKeepsItsPlace) {
  OB_GetApplication()->objectFreeCallback = RecordFree;
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = Append(sheet, OB_KIND_TEXT);
  OB_Object* c = Append(sheet, OB_KIND_ARC);
  // This setter reports success as 1. The handle 77 identifies b in the freed list.
  ASSERT_EQ(OB_SetObjectExternalHandle(b, 77), 1);
  b->name = const_cast<char*>("");  // a shared empty name is never freed
  // With 0 the call adds a reference and with 1 it drops one. Here b goes from 1, held by the
  // list, to 2, and the removal below brings it back to 1.
  OB_RetainObject(b, 0);            // an undo entry's reference
  // Cleared so that the later check shows the removal itself setting the flag.
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  ASSERT_EQ(OB_RemoveObject(b), 0);
  EXPECT_EQ(sheet->objects.count, 2);
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_EQ(Listed(), (std::vector<OB_Object*>{a, c}));
  EXPECT_EQ(b->parent, sheet);
  // a and c now point to each other, but b keeps its old neighbours. Undo depends on this to find
  // the place again.
  EXPECT_EQ(b->link.prev, &a->link);
  EXPECT_EQ(b->link.next, &c->link);
  EXPECT_EQ(b->record.text.content.text[0], 'l');
  EXPECT_EQ(b->references, 1);
  // Reports 1 because the neighbours no longer point back to b.
  EXPECT_EQ(OB_CheckObjectLinks(b), 1);

  // A second removal is refused and leaves the list as it was.
  EXPECT_EQ(OB_RemoveObject(b), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(sheet->objects.count, 2);
  EXPECT_EQ(Listed(), (std::vector<OB_Object*>{a, c}));

  // Undo puts it back where it was.
  ASSERT_EQ(OB_InsertObject(b->parent, b, b->link.prev, 0, 0, 0), 0);
  EXPECT_EQ(Listed(), (std::vector<OB_Object*>{a, b, c}));
  EXPECT_EQ(OB_InsertObject(sheet, b, nullptr, 0, 0, 0), 1);  // already listed
  EXPECT_EQ(Listed(), (std::vector<OB_Object*>{a, b, c}));

  ASSERT_EQ(OB_RemoveObject(b), 0);
  EXPECT_TRUE(g_freedHandles.empty());
  // The removal left one reference, so nothing was freed until this drop. A single 77 in the list
  // shows that disposal ran once.
  OB_RetainObject(b, 1);  // the undo entry goes: the object is disposed once
  EXPECT_EQ(g_freedHandles, std::vector<int32_t>{77});
}

TEST_F(ObjectTest, RemovingAllObjectsEmptiesTheListAndKeepsOnlyHeldOnes) {
  OB_GetApplication()->objectFreeCallback = RecordFree;
  OB_Object* objects[3] = {Append(sheet, OB_KIND_POLYLINE), Append(sheet, OB_KIND_CELL_ARRAY),
                           Append(sheet, OB_KIND_TEXT)};
  for (int i = 0; i < 3; ++i) OB_SetObjectExternalHandle(objects[i], 10 + i);
  OB_Object* held = objects[1];
  OB_RetainObject(held, 0);  // an undo entry's reference
  // The held object is also the sheet's first image object, so the sheet must forget it although
  // it survives.
  OB_OwnSheetMore(sheet)->firstImageObject = held;
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  const uint32_t changes = sheet->objects.changes;
  const auto extentChanges = sheet->extentChanges;
  // Seeds an error so that its clearing can be seen.
  OB_SetLastError(OB_ERR_BAD_OBJECT);

  OB_RemoveAllObjects(sheet);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NONE);  // as freeing a kind record leaves it
  EXPECT_EQ(sheet->objects.count, 0);
  EXPECT_EQ(sheet->objects.head, nullptr);
  EXPECT_EQ(sheet->objects.tail, nullptr);
  // The counter moves by one for each removed object, as separate removals would move it.
  EXPECT_EQ(sheet->objects.changes, changes + 3);
  EXPECT_NE(sheet->extentChanges, extentChanges);
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->firstImageObject, nullptr);
  // The others are gone; the held one stays, unlisted, as if removed from the
  // head of the list: no previous link, its former next one.
  EXPECT_EQ(g_freedHandles, (std::vector<int32_t>{10, 12}));
  EXPECT_EQ(held->listed, 0);
  EXPECT_EQ(held->parent, sheet);
  EXPECT_EQ(held->link.prev, nullptr);
  EXPECT_EQ(held->references, 1);
  EXPECT_EQ(OB_RemoveObject(held), 1);  // no longer listed
  OB_RetainObject(held, 1);
  EXPECT_EQ(g_freedHandles, (std::vector<int32_t>{10, 12, 11}));
}

TEST_F(ObjectTest, RemovingTheFirstImageObjectChoosesTheNextOne) {
  OB_Object* cells = Append(sheet, OB_KIND_CELL_ARRAY);
  Append(sheet, OB_KIND_POLYLINE);
  OB_Object* tiles = Append(sheet, OB_KIND_TILE_ARRAY);
  OB_OwnSheetMore(sheet)->firstImageObject = cells;
  OB_RemoveObject(cells);
  // The search passes over the polyline between the two and stops at the next image kind.
  EXPECT_EQ(OB_SheetMoreOf(sheet)->firstImageObject, tiles);
  OB_RemoveObject(tiles);
  EXPECT_EQ(OB_SheetMoreOf(sheet)->firstImageObject, nullptr);
}

TEST_F(ObjectTest, ListsAndParentsOfOtherRecords) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  Append(sheet, OB_KIND_POLYLINE);
  // A copy of the head with its count lowered to 1, while the links still reach both objects.
  // OB_LIST_OBJECTS stops at the count and returns 1; OB_LIST_UNBOUNDED follows the links and
  // returns 2.
  OB_ListHead bounded = sheet->objects;
  bounded.count = 1;
  void** array = nullptr;
  EXPECT_EQ(OB_ListToArray(&bounded, &array, OB_LIST_OBJECTS), 1);
  EXPECT_EQ(array[0], a);
  std::free(array);
  EXPECT_EQ(OB_ListToArray(&bounded, &array, OB_LIST_UNBOUNDED), 2);
  std::free(array);
  // The unknown mode 7 gives -1 and also clears array, which still held the pointer just freed.
  EXPECT_EQ(OB_ListToArray(&bounded, &array, 7), -1);
  EXPECT_EQ(array, nullptr);

  OB_SheetProperties props{};
  props.scale = 1;
  OB_Sheet* empty = OB_NewSheet(&props);
  int n = -1;
  // An empty list is a success with a null array, so there is nothing to free.
  EXPECT_EQ(OB_ListObjects(empty, &array, &n), 0);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(n, 0);
  void* parent = nullptr;
  EXPECT_EQ(OB_GetParent(empty, &parent), 1);  // a sheet without a window
  EXPECT_EQ(OB_GetParent(a, &parent), 0);
  EXPECT_EQ(parent, sheet);
  EXPECT_EQ(OB_GetParent(nullptr, &parent), 1);
  OB_DestroySheet(empty);

  int on = -1;
  EXPECT_EQ(OB_SetStateBit(a, OB_OBJECT_HIDDEN, 1), 0);
  EXPECT_EQ(OB_TestStateBit(a, OB_OBJECT_HIDDEN, &on), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(OB_GetSheetTempFlag(sheet, &on), 0);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(OB_GetSheetTempFlag(nullptr, &on), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(ObjectTest, DeleteObjectRemovesAndMarksTheSheet) {
  OB_Object* a = Append(sheet, OB_KIND_BEZIER);
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  EXPECT_EQ(OB_DeleteObject(a), 0);
  EXPECT_EQ(sheet->objects.count, 0);
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_EQ(OB_DeleteObject(nullptr), 1);
}

TEST_F(ObjectTest, FillRefusesKindsWithoutARecord) {
  OB_Object* o = nullptr;
  HV_ArcObject arc{};
  EXPECT_EQ(OB_AllocObjectWithData(sheet, OB_KIND_GROUP, &arc, 1, &o), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
  EXPECT_EQ(o, nullptr);
  // Pools are indexed by kind, so a negative kind has to be refused before it is used as an index.
  EXPECT_EQ(OB_AllocObject(&o, -1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
  // A block holds the record of its own kind, a heap kind's pointer only.
  EXPECT_EQ(OB_ObjectBlockSize(OB_KIND_GROUP), 0);
  // A block ends with its own kind's record, so it can be smaller than sizeof(OB_Object). Copying
  // or clearing a whole OB_Object in place could run past its end.
  EXPECT_EQ(OB_ObjectBlockSize(OB_KIND_ARC),
            int(offsetof(OB_Object, record) + sizeof(HV_ArcObject)));
  EXPECT_EQ(OB_ObjectBlockSize(OB_KIND_CELL_ARRAY),
            int(offsetof(OB_Object, record) + sizeof(HV_CellArrayObject)));
  EXPECT_EQ(OB_ObjectBlockSize(OB_KIND_TILE_ARRAY),
            int(offsetof(OB_Object, record) + sizeof(void*)));
}

TEST_F(ObjectTest, CreationNamesFiguresAndBoxes) {
  ASSERT_EQ(OB_SetDefaultObjectName("part-7"), 0);
  // An arc centred at (10, 20) with radius 5, so its square runs from (5, 15) to (15, 25).
  void* record = obtest::NewRecord(sheet, OB_KIND_ARC, 10, 20);
  OB_Object* arc = nullptr;
  ASSERT_EQ(OB_CreateObject(&arc, 0, sheet, OB_KIND_ARC, nullptr, 0, record, 1, 1, 2), 0);
  // Copy flag 1: the caller's record stays the caller's.
  OB_FreeArcRecord(static_cast<HV_ArcObject*>(record), OB_REC_ALL, 1);
  EXPECT_STREQ(arc->name, "part-7");
  EXPECT_EQ(arc->figurePart, OB_FIGURE_MORE);
  // The sheet of one object takes its extent.
  EXPECT_EQ(std::memcmp(sheet->extent, arc->record.arc.extent, sizeof sheet->extent), 0);
  float box[4];
  ASSERT_EQ(OB_GetObjectBox(arc, box, 0), 0);
  // Extents take in half the line width.
  const float w = 0.5f * arc->record.arc.line.lineWidth;
  EXPECT_NEAR(box[2], 15 + w, 1e-5);
  EXPECT_NEAR(box[1], 20 - w, 1e-5);
  // With 1 as the last argument the line width is left out, so the values are exact: 10 - 5 = 5,
  // 20 - 5 = 15 and 20 + 5 = 25.
  ASSERT_EQ(OB_GetObjectBox(arc, box, 1), 0);  // the centre square
  EXPECT_EQ(box[0], 5);
  EXPECT_EQ(box[1], 15);
  EXPECT_EQ(box[3], 25);
  OB_Object* other = Append(sheet, OB_KIND_POLYLINE, -4, 0);
  EXPECT_EQ(other->figurePart, OB_FIGURE_NONE);
  EXPECT_FLOAT_EQ(sheet->extent[0], -4 - 0.5f * other->record.polyline.line.lineWidth);
  EXPECT_NEAR(sheet->extent[3], 25 + w, 1e-5);  // grown by the second object
}

// An object to fill comes from a block a freed object may have left
// anything in: every field before its kind record reads as a cleared
// object's do, so that a field added there and not set fails here.
TEST_F(ObjectTest, AnObjectToFillHasEveryCommonFieldOfAClearedOne) {
  UT_Pool* pool = OB_GetApplication()->objectPools[OB_KIND_POLYLINE];
  void* block = nullptr;
  ASSERT_EQ(UT_PoolAlloc(pool, &block), 0);
  // Fills just the block's own size, since a polyline's block may be shorter than the whole object
  // type.
  std::memset(block, 0xAB, static_cast<size_t>(OB_ObjectBlockSize(OB_KIND_POLYLINE)));
  UT_PoolFree(pool, block);
  OB_Object* made = nullptr;
  ASSERT_EQ(OB_AllocObjectToFill(&made, OB_KIND_POLYLINE), 0);
  // Unless the pool returns the very block that was filled, the comparison below would not show
  // that old bytes are cleared.
  ASSERT_EQ(static_cast<void*>(made), block);  // the freed block, handed out again
  OB_Object cleared;
  // memset also zeroes padding, which the memcmp below compares along with the fields.
  std::memset(static_cast<void*>(&cleared), 0, sizeof cleared);
  cleared.kind = OB_KIND_POLYLINE;
  EXPECT_EQ(std::memcmp(made, &cleared, offsetof(OB_Object, record)), 0);
  // Allocation to fill leaves the kind record uncleared. The geometry is reset so that disposal
  // does not try to free pointers made of leftover bytes.
  made->record.polyline.geometry = OB_PolylineGeometry{};
  EXPECT_EQ(OB_DisposeObject(made), 0);
  EXPECT_EQ(OB_AllocObjectToFill(nullptr, OB_KIND_POLYLINE), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  EXPECT_EQ(OB_AllocObjectToFill(&made, -1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_WRONG_CONTAINER);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(OB_AllocObjectToFill(&made, OB_KIND_POLYLINE), 0);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NONE);
  made->record.polyline.geometry = OB_PolylineGeometry{};
  EXPECT_EQ(OB_DisposeObject(made), 0);
}

TEST_F(ObjectTest, ARecordFilledInItsObjectIsListedAsOneCopiedIn) {
  ASSERT_EQ(OB_SetDefaultObjectName("part-8"), 0);
  auto* record = static_cast<HV_PolylineObject*>(obtest::NewRecord(sheet, OB_KIND_POLYLINE, 3, 4));
  OB_Object* copied = nullptr;
  ASSERT_EQ(OB_CreateObject(&copied, 1, sheet, OB_KIND_POLYLINE, nullptr, 0, record, 1, 1, 1), 0);
  OB_Object* filled = nullptr;
  ASSERT_EQ(OB_AllocObject(&filled, OB_KIND_POLYLINE), 0);
  ASSERT_TRUE(OB_CopyPolylineRecord(&filled->record.polyline, record, OB_REC_ALL));
  // Both objects have taken their copies by now, so the source record can go.
  OB_FreePolylineRecord(record, OB_REC_ALL, 1);
  OB_Object* listed = nullptr;
  ASSERT_EQ(OB_AddFilledObject(&listed, filled, 1, sheet, sheet->objects.tail, 1, 1), 0);
  // The caller's object itself is listed, not a copy of it.
  EXPECT_EQ(listed, filled);
  EXPECT_EQ(sheet->objects.count, 2);
  EXPECT_EQ(OB_ObjectOfLink(sheet->objects.tail), filled);
  EXPECT_EQ(filled->parent, sheet);
  EXPECT_STREQ(filled->name, "part-8");
  EXPECT_EQ(filled->figurePart, copied->figurePart);
  // The extent is the record's, as a record copied in gets it.
  EXPECT_EQ(std::memcmp(filled->record.polyline.extent, copied->record.polyline.extent,
                        sizeof copied->record.polyline.extent),
            0);
  EXPECT_EQ(OB_AddFilledObject(&listed, nullptr, 1, sheet, nullptr, 1, 0), 1);
  EXPECT_EQ(listed, nullptr);
}

// A load lists each polyline by appending it to its sheet with the extent
// it holds: the sheet ends as adding after its tail leaves it (order,
// extent to the bit, figure parts, default names, references, and the
// entries of another sheet's table rebound to the sheet's own).
TEST_F(ObjectTest, AnObjectAppendedToItsSheetIsListedAsOneAddedAfterItsTail) {
  ASSERT_EQ(OB_SetDefaultObjectName("part-9"), 0);
  OB_SheetProperties props{};
  props.scale = 1;
  OB_Sheet* added = OB_NewSheet(&props);
  OB_Sheet* other = OB_NewSheet(&props);
  ASSERT_NE(added, nullptr);
  ASSERT_NE(other, nullptr);
  // The positions reach out in different directions so that the extent grows on different sides,
  // and the cases mix figure parts 0 to 2 with colours from the sheet's own table and from
  // another's.
  struct Case {
    float x, y;
    int figurePart;
    bool otherTable;
  } cases[] = {{3, 4, 0, false},   {-7, 2, 1, false},    {12, -5, 2, true},
               {0.5f, 9, 0, true}, {-20, -30, 2, false}, {40, 1, 1, true}};
  for (const Case& c : cases) {
    for (OB_Sheet* s : {sheet, added}) {
      OB_Object* made = nullptr;
      ASSERT_EQ(OB_AllocObjectToFill(&made, OB_KIND_POLYLINE), 0);
      auto* record = static_cast<HV_PolylineObject*>(
          obtest::NewRecord(c.otherTable ? other : s, OB_KIND_POLYLINE, c.x, c.y));
      // A plain assignment hands the record's owned pointers to the object. Only the emptied shell
      // is then freed with std::free; OB_FreePolylineRecord would free the lists the object now
      // uses.
      made->record.polyline = *record;
      std::free(record);
      // The calls below take the extent as already measured, so it must be current before the
      // object is listed.
      OB_UpdateKindRecordExtent(OB_KIND_POLYLINE, &made->record.polyline);
      OB_Object* listed = nullptr;
      if (s == sheet) {
        ASSERT_EQ(OB_AppendMeasuredObject(&listed, made, 1, s, made->record.polyline.extent,
                                          c.figurePart),
                  0);
      } else {
        ASSERT_EQ(OB_AddMeasuredObject(&listed, made, 1, s, s->objects.tail, 1, c.figurePart), 0);
      }
      EXPECT_EQ(listed, made);
    }
  }
  ASSERT_EQ(sheet->objects.count, added->objects.count);
  EXPECT_EQ(sheet->objects.changes, added->objects.changes);
  EXPECT_EQ(std::memcmp(sheet->extent, added->extent, sizeof sheet->extent), 0);
  OB_ListLink* b = added->objects.head;
  // Walks both lists in step. The null check on b catches a shorter second list, and the one after
  // the loop a longer one.
  for (OB_ListLink* a = sheet->objects.head; a; a = a->next, b = b->next) {
    ASSERT_NE(b, nullptr);
    const OB_Object* x = OB_ObjectOfLink(a);
    const OB_Object* y = OB_ObjectOfLink(b);
    EXPECT_EQ(OB_CheckObjectLinks(const_cast<OB_Object*>(x)), 0);
    EXPECT_EQ(x->parent, sheet);
    EXPECT_EQ(x->listed, y->listed);
    EXPECT_EQ(x->references, y->references);
    EXPECT_EQ(x->figurePart, y->figurePart);
    EXPECT_STREQ(x->name, y->name);
    const HV_PolylineObject& p = x->record.polyline;
    const HV_PolylineObject& q = y->record.polyline;
    EXPECT_EQ(std::memcmp(p.extent, q.extent, sizeof p.extent), 0);
    ASSERT_NE(p.line.color, nullptr);
    // The tables differ although the names match: each sheet's objects must end up with entries of
    // that sheet's own table, even where the record was made on a third sheet.
    EXPECT_EQ(p.line.color->table, sheet->colorTable);
    EXPECT_EQ(q.line.color->table, added->colorTable);
    EXPECT_STREQ(p.line.color->name, q.line.color->name);
    ASSERT_NE(p.fill.color, nullptr);
    EXPECT_EQ(p.fill.color->table, sheet->colorTable);
    EXPECT_STREQ(p.fill.color->name, q.fill.color->name);
  }
  EXPECT_EQ(b, nullptr);
  // No object, sheet or extent: nothing listed, and the error says so.
  OB_Object* first = OB_ObjectOfLink(sheet->objects.head);
  const float* extent = first->record.polyline.extent;
  const int count = sheet->objects.count;
  // Each case has one null argument and two good ones, so each check is tested alone.
  struct Refused {
    OB_Object* object;
    OB_Sheet* sheet;
    const float* extent;
  } refused[] = {{nullptr, sheet, extent}, {first, nullptr, extent}, {first, sheet, nullptr}};
  for (const Refused& r : refused) {
    OB_Object* out = first;
    EXPECT_EQ(OB_AppendMeasuredObject(&out, r.object, 0, r.sheet, r.extent, 0), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  }
  EXPECT_EQ(sheet->objects.count, count);
  // A refused call takes no reference: the list's is still the only one.
  EXPECT_EQ(first->references, 1);
  // These two sheets are the test's own and go before TearDown destroys the application.
  OB_DestroySheet(added);
  OB_DestroySheet(other);
}

}  // namespace
