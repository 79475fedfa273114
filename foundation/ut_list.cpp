/*
 * Keeps nodes in a ring where the last links back to the head, so the last element is head->prev
 * and no tail is stored. Insertion, removal and cursor moves reach the chosen cursor through
 * CursorSlot. Removal shifts the head and both cursors off a node before freeing it, so none
 * points at freed memory. Destroying and for-each walks use cursor A themselves, so a position
 * kept there is lost.
 */
#include "foundation/ut_list.h"

#include "foundation/ut_mem.h"

int UT_ListError = UT_LIST_OK;

static UT_ListNode** CursorSlot(UT_List* list, int cursor) {
  if (cursor == UT_CURSOR_A) return &list->cursorA;
  if (cursor == UT_CURSOR_B) return &list->cursorB;
  return nullptr;
}

UT_List* UT_ListNew() {
  UT_ListError = UT_LIST_OK;
  UT_List* list = static_cast<UT_List*>(UT_Malloc(sizeof(UT_List)));
  if (!list) {
    UT_ListError = UT_LIST_NO_MEMORY;
    return nullptr;
  }
  *list = UT_List{};
  return list;
}

// UT_MOVE_PREV inserts before the cursor, any other direction after it; the cursor ends on the new
// node.
int UT_ListInsert(UT_List* list, int direction, int cursor, void* element) {
  UT_ListError = UT_LIST_OK;
  if (!list) return UT_ListError = UT_LIST_NULL_LIST;
  UT_ListNode** cur = CursorSlot(list, cursor);
  // A cursor that stands nowhere in a non-empty list has no neighbour to
  // insert next to.
  if (!cur || (list->head && !*cur)) return UT_ListError = UT_LIST_BAD_CURSOR;
  UT_ListNode* node = static_cast<UT_ListNode*>(UT_Malloc(sizeof(UT_ListNode)));
  if (!node) return UT_ListError = UT_LIST_NO_MEMORY;
  node->element = element;
  if (!list->head) {
    // A lone node is its own neighbour on both sides, so linking and unlinking need no null
    // checks.
    node->next = node->prev = node;
    list->head = node;
    list->cursorB = node;
  } else {
    UT_ListNode* at = *cur;
    if (direction == UT_MOVE_PREV) {
      node->next = at;
      node->prev = at->prev;
      if (at == list->head) list->head = node;
    } else {
      node->prev = at;
      node->next = at->next;
    }
    node->prev->next = node;
    node->next->prev = node;
  }
  *cur = node;
  ++list->count;
  return UT_LIST_OK;
}

// With elements a b c, removing a with UT_MOVE_NEXT makes b the head; any other direction makes c
// the head. A null result can also be a stored null element, which UT_ListError tells apart from
// failure.
void* UT_ListRemove(UT_List* list, int direction, int cursor) {
  UT_ListError = UT_LIST_OK;
  if (!list) {
    UT_ListError = UT_LIST_NULL_LIST;
    return nullptr;
  }
  if (!list->head) {
    UT_ListError = UT_LIST_EMPTY;
    return nullptr;
  }
  UT_ListNode** cur = CursorSlot(list, cursor);
  if (!cur || !*cur) {
    UT_ListError = UT_LIST_BAD_CURSOR;
    return nullptr;
  }
  UT_ListNode* node = *cur;
  void* element = node->element;
  UT_ListNode* to = nullptr;
  if (node->next != node) {
    to = direction == UT_MOVE_NEXT ? node->next : node->prev;
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  if (list->head == node) list->head = to;
  if (list->cursorA == node) list->cursorA = to;
  if (list->cursorB == node) list->cursorB = to;
  UT_Free(node);
  --list->count;
  return element;
}

// The result steers loops: 0 means the head was reached, 1 the last element, otherwise it is the
// move number. Forward loops stop on 0, backward loops on 1.
int UT_ListSetCursor(UT_List* list, int move, int cursor) {
  UT_ListError = UT_LIST_OK;
  if (!list) {
    UT_ListError = UT_LIST_NULL_LIST;
    return 0;
  }
  UT_ListNode** cur = CursorSlot(list, cursor);
  if (!cur) UT_ListError = UT_LIST_BAD_CURSOR;
  if (!cur || !list->head) return move == UT_MOVE_PREV ? 1 : 0;
  if (move < 0 || move > UT_MOVE_PREV) {
    UT_ListError = UT_LIST_BAD_MOVE;
    return 0;
  }
  UT_ListNode* head = list->head;
  UT_ListNode* last = head->prev;
  UT_ListNode* to = nullptr;
  switch (move) {
    case UT_MOVE_HEAD:
      *cur = head;
      return 0;
    case UT_MOVE_LAST:
      *cur = last;
      return 1;
    case UT_MOVE_TO_A:
      to = list->cursorA;
      break;
    case UT_MOVE_TO_B:
      to = list->cursorB;
      break;
    case UT_MOVE_NEXT:
      to = *cur ? (*cur)->next : nullptr;
      break;
    case UT_MOVE_PREV:
      to = *cur ? (*cur)->prev : nullptr;
      break;
  }
  if (!to) {
    // Moving from, or onto, a cursor that stands nowhere.
    UT_ListError = UT_LIST_BAD_CURSOR;
    return move == UT_MOVE_PREV ? 1 : 0;
  }
  *cur = to;
  // With one element the head is also the last; testing this first gives a backward step 1 there,
  // while a forward step gives 0.
  if (move == UT_MOVE_PREV && to == last) return 1;
  if (to == head) return 0;
  if (to == last) return 1;
  return move;
}

int UT_ListDestroy(UT_List** slot, UT_ListElementFn fn, void* user) {
  UT_ListError = UT_LIST_OK;
  if (!slot || !*slot) return UT_LIST_NULL_LIST;
  UT_List* list = *slot;
  if (!list->head) UT_ListError = UT_LIST_EMPTY;
  // From the last element to the first.
  while (list->head) {
    // Elements a b c reach fn as c, b, a, each already unlinked; null elements are skipped.
    list->cursorA = list->head->prev;
    void* element = UT_ListRemove(list, UT_MOVE_PREV, UT_CURSOR_A);
    if (fn && element) fn(element, user);
  }
  UT_Free(list);
  *slot = nullptr;
  return 0;
}

static int FreeElement(void* element, void*) {
  UT_Free(element);
  return 1;
}

// Fits only lists whose elements are blocks from the C heap.
int UT_ListFree(UT_List** slot) {
  return UT_ListDestroy(slot, FreeElement, nullptr);
}

// The walk advances from cursor A, so fn must leave that cursor and its node in place. A zero from
// fn stops the walk with A on that element, and the result is still 0.
int UT_ListForEach(UT_List** slot, UT_ListElementFn fn, void* user) {
  if (!slot || !*slot || !fn) return 1;
  UT_List* list = *slot;
  if (!list->head) return 0;
  list->cursorA = list->head;
  do {
    if (!fn(list->cursorA->element, user)) break;
    list->cursorA = list->cursorA->next;
  } while (list->cursorA != list->head);
  return 0;
}

int UT_ListCount(UT_List** slot) {
  if (!slot || !*slot) return -1;
  return (*slot)->count;
}
