/*
 * Tests a circular doubly linked list that is edited through two cursors, A and B. Inserts,
 * removals and moves go through the list calls, after which Ring verifies links and count, and the
 * tests read head and cursors straight from the structure. Return values alone can be ambiguous,
 * so UT_ListError is compared right after the call that set it, before another list call replaces
 * it.
 */
#include "foundation/ut_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Only the four distinct addresses matter; the elements are told apart by pointer and their values
// are not read.
char kA, kB, kC, kD;

// The elements from the head round the ring, checked both ways.
std::vector<void*> Ring(const UT_List* list) {
  std::vector<void*> fwd, back;
  if (!list->head) return fwd;
  const UT_ListNode* n = list->head;
  // The ring has no null end, so each walk tests after its step; testing first would stop at the
  // head before taking anything.
  do {
    fwd.push_back(n->element);
    n = n->next;
  } while (n != list->head);
  // The head's prev is the last node. Going back from there and inserting at the front must
  // rebuild the forward order: C, B, A becomes A, B, C.
  n = list->head->prev;
  do {
    back.insert(back.begin(), n->element);
    n = n->prev;
  } while (n != list->head->prev);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(static_cast<int>(fwd.size()), list->count);
  return fwd;
}

struct ListFixture : ::testing::Test {
  UT_List* list = UT_ListNew();
  // No callback is passed because the elements are static and must not be freed.
  void TearDown() override { UT_ListDestroy(&list, nullptr, nullptr); }
};

// The first insert into an empty list places both cursors on the new node; the second moves only
// A, the cursor it was made through.
TEST_F(ListFixture, InsertAfterCursorAOnEmptyThenAgain) {
  ASSERT_EQ(UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kA), 0);
  ASSERT_EQ(UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kB), 0);
  EXPECT_EQ(Ring(list), (std::vector<void*>{&kA, &kB}));
  EXPECT_EQ(list->cursorA->element, &kB);
  EXPECT_EQ(list->cursorB->element, &kA);
}

TEST_F(ListFixture, InsertWithCursorBOnEmptyLeavesCursorA) {
  ASSERT_EQ(UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_B, &kA), 0);
  EXPECT_EQ(list->cursorA, nullptr);
  // Cursor A stands nowhere: it cannot be inserted next to.
  EXPECT_EQ(UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kB), UT_LIST_BAD_CURSOR);
  // 0 is also a valid success result, so only UT_ListError tells this refusal apart.
  EXPECT_EQ(UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A), 0);
  EXPECT_EQ(UT_ListError, UT_LIST_BAD_CURSOR);
  EXPECT_EQ(UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_A), nullptr);
  EXPECT_EQ(UT_ListError, UT_LIST_BAD_CURSOR);
  EXPECT_EQ(Ring(list), (std::vector<void*>{&kA}));
}

// The ring grows as B, then A B, then A B C, then A B D C; each insert also moves cursor A to the
// new node.
TEST_F(ListFixture, InsertBeforeHeadMakesNewHeadAndAfterLastAppends) {
  UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kB);
  UT_ListInsert(list, UT_MOVE_PREV, UT_CURSOR_A, &kA);
  EXPECT_EQ(list->head->element, &kA);
  UT_ListSetCursor(list, UT_MOVE_LAST, UT_CURSOR_A);
  UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kC);
  // Before a node that is not the head leaves the head alone.
  UT_ListInsert(list, UT_MOVE_PREV, UT_CURSOR_A, &kD);
  EXPECT_EQ(Ring(list), (std::vector<void*>{&kA, &kB, &kD, &kC}));
}

TEST_F(ListFixture, RemoveMovesHeadAndCursors) {
  for (void* e : {&kA, &kB, &kC}) UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, e);
  UT_ListSetCursor(list, UT_MOVE_HEAD, UT_CURSOR_A);
  // Both cursors now stand on the node about to be removed, so neither may be left pointing at
  // freed memory.
  UT_ListSetCursor(list, UT_MOVE_TO_A, UT_CURSOR_B);
  // Removing the head backwards rotates the ring: the last node is the head.
  EXPECT_EQ(UT_ListRemove(list, UT_MOVE_PREV, UT_CURSOR_A), &kA);
  EXPECT_EQ(Ring(list), (std::vector<void*>{&kC, &kB}));
  EXPECT_EQ(list->cursorA->element, &kC);
  EXPECT_EQ(list->cursorB->element, &kC);  // followed the removed node's cursor
  EXPECT_EQ(UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_A), &kC);
  EXPECT_EQ(list->head->element, &kB);
  // Taking out the only node through B must clear the head and cursor A as well.
  EXPECT_EQ(UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_B), &kB);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->cursorA, nullptr);
  EXPECT_EQ(list->cursorB, nullptr);
  EXPECT_EQ(UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_A), nullptr);
  EXPECT_EQ(UT_ListError, UT_LIST_EMPTY);
}

TEST_F(ListFixture, SetCursorResults) {
  EXPECT_EQ(UT_ListSetCursor(list, UT_MOVE_PREV, UT_CURSOR_A), 1);  // empty
  EXPECT_EQ(UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A), 0);
  UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kA);
  EXPECT_EQ(UT_ListSetCursor(list, UT_MOVE_PREV, UT_CURSOR_A), 1);  // one node
  EXPECT_EQ(UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A), 0);
  UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kB);
  UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, &kC);
  // The rows run in order, each from where the last left the cursors. Landing on the head gives 0
  // and on the last node 1; the middle node gives 4 after NEXT, 5 after PREV and 2 after TO_A.
  // Both directions wrap round the ring.
  struct {
    int move, cursor, result, error;
  } cases[] = {
      {UT_MOVE_HEAD, UT_CURSOR_A, 0, 0},        {UT_MOVE_NEXT, UT_CURSOR_A, 4, 0},
      {UT_MOVE_NEXT, UT_CURSOR_A, 1, 0},        {UT_MOVE_NEXT, UT_CURSOR_A, 0, 0},
      {UT_MOVE_PREV, UT_CURSOR_A, 1, 0},        {UT_MOVE_PREV, UT_CURSOR_A, 5, 0},
      {UT_MOVE_TO_A, UT_CURSOR_B, 2, 0},        {UT_MOVE_LAST, UT_CURSOR_B, 1, 0},
      {6, UT_CURSOR_A, 0, UT_LIST_BAD_MOVE},    {UT_MOVE_HEAD, 2, 0, UT_LIST_BAD_CURSOR},
      {UT_MOVE_PREV, 2, 1, UT_LIST_BAD_CURSOR},
  };
  for (auto& c : cases) {
    EXPECT_EQ(UT_ListSetCursor(list, c.move, c.cursor), c.result) << c.move << "/" << c.cursor;
    EXPECT_EQ(UT_ListError, c.error) << c.move << "/" << c.cursor;
  }
  // LAST put cursor B on kC, and the three refused calls after it moved nothing.
  EXPECT_EQ(list->cursorB->element, &kC);
}

TEST(UtList, NullListsAndCounts) {
  EXPECT_EQ(UT_ListInsert(nullptr, 4, 0, &kA), UT_LIST_NULL_LIST);
  EXPECT_EQ(UT_ListRemove(nullptr, 4, 0), nullptr);
  EXPECT_EQ(UT_ListError, UT_LIST_NULL_LIST);
  UT_List* list = nullptr;
  // A missing list counts as -1, which keeps it apart from the 0 of an empty one.
  EXPECT_EQ(UT_ListCount(&list), -1);
  EXPECT_EQ(UT_ListCount(nullptr), -1);
  EXPECT_EQ(UT_ListDestroy(&list, nullptr, nullptr), UT_LIST_NULL_LIST);
  EXPECT_EQ(UT_ListForEach(
                &list, [](void*, void*) { return 1; }, nullptr),
            1);
  list = UT_ListNew();
  EXPECT_EQ(UT_ListCount(&list), 0);
  EXPECT_EQ(UT_ListForEach(&list, nullptr, nullptr), 1);
  // Destroying an empty list frees it but leaves the empty-list error.
  EXPECT_EQ(UT_ListDestroy(&list, nullptr, nullptr), 0);
  EXPECT_EQ(UT_ListError, UT_LIST_EMPTY);
  EXPECT_EQ(list, nullptr);
}

TEST(UtList, DestroyVisitsLastToFirstAndForEachStopsOnZero) {
  UT_List* list = UT_ListNew();
  for (void* e : {&kA, &kB, &kC}) UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, e);
  std::vector<void*> seen;
  // Returns 1 after the first element and 0 from the second on, which stops UT_ListForEach at kB.
  auto collect = [](void* e, void* u) {
    auto* v = static_cast<std::vector<void*>*>(u);
    v->push_back(e);
    return v->size() < 2 ? 1 : 0;
  };
  EXPECT_EQ(UT_ListForEach(&list, collect, &seen), 0);
  EXPECT_EQ(seen, (std::vector<void*>{&kA, &kB}));
  // UT_ListForEach walks with cursor A and leaves it where the callback stopped.
  EXPECT_EQ(list->cursorA->element, &kB);
  seen.clear();
  // The same callback returns 0 at the second element here too, but destroying goes on through all
  // three.
  EXPECT_EQ(UT_ListDestroy(&list, collect, &seen), 0);
  EXPECT_EQ(seen, (std::vector<void*>{&kC, &kB, &kA}));
  EXPECT_EQ(list, nullptr);
}

// UT_ListFree releases the elements too, so each must be a heap block of its own.
TEST(UtList, FreeReleasesHeapElements) {
  UT_List* list = UT_ListNew();
  for (int i = 0; i < 3; ++i) UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, std::malloc(8));
  EXPECT_EQ(UT_ListFree(&list), 0);  // the leak checker sees anything left
  EXPECT_EQ(list, nullptr);
}

}  // namespace
