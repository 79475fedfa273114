// UT_List: circular doubly linked list of caller-owned element pointers with
// two independent cursors. Every operation but UT_ListForEach and
// UT_ListCount first clears UT_ListError, then sets it on failure.
#pragma once

struct UT_ListNode {
  UT_ListNode* next;
  UT_ListNode* prev;
  void* element;
};

struct UT_List {
  UT_ListNode* head;
  UT_ListNode* cursorA;
  UT_ListNode* cursorB;
  int count;
};

// Error word of the list package.
enum {
  UT_LIST_OK = 0,
  UT_LIST_NO_MEMORY = 1,
  UT_LIST_NULL_LIST = 2,
  UT_LIST_BAD_MOVE = 3,
  UT_LIST_BAD_CURSOR = 5,
  UT_LIST_EMPTY = 7,
};
extern int UT_ListError;

// Cursor numbers.
enum { UT_CURSOR_A = 0, UT_CURSOR_B = 1 };
// Moves of UT_ListSetCursor; 4 and 5 are also the directions of insert and
// remove (after/next, before/previous).
enum {
  UT_MOVE_HEAD = 0,
  UT_MOVE_LAST = 1,
  UT_MOVE_TO_A = 2,
  UT_MOVE_TO_B = 3,
  UT_MOVE_NEXT = 4,
  UT_MOVE_PREV = 5,
};

using UT_ListElementFn = int (*)(void* element, void* user);

UT_List* UT_ListNew();
int UT_ListInsert(UT_List* list, int direction, int cursor, void* element);
void* UT_ListRemove(UT_List* list, int direction, int cursor);
int UT_ListSetCursor(UT_List* list, int move, int cursor);
int UT_ListDestroy(UT_List** slot, UT_ListElementFn fn, void* user);
int UT_ListFree(UT_List** slot);
int UT_ListForEach(UT_List** slot, UT_ListElementFn fn, void* user);
int UT_ListCount(UT_List** slot);

// Records linked in place: each record carries its own next and previous
// pointers (the members Next and Prev), the owner keeps the head and the
// tail. For records that are walked directly and unlinked by address, where
// UT_List would hold element pointers in nodes of its own. Counts stay with
// the owner.
template <class T, T* T::*Next, T* T::*Prev>
struct UT_InPlaceList {
  // Links `node` before `at`, at the end when `at` is null.
  static void InsertBefore(T*& head, T*& tail, T* at, T* node) {
    T* before = at ? at->*Prev : tail;
    node->*Next = at;
    node->*Prev = before;
    if (before)
      before->*Next = node;
    else
      head = node;
    if (at)
      at->*Prev = node;
    else
      tail = node;
  }
  static void Append(T*& head, T*& tail, T* node) { InsertBefore(head, tail, nullptr, node); }
  static void Prepend(T*& head, T*& tail, T* node) { InsertBefore(head, tail, head, node); }
  // Takes a linked `node` out and clears its links.
  static void Unlink(T*& head, T*& tail, T* node) {
    T* next = node->*Next;
    T* prev = node->*Prev;
    if (prev)
      prev->*Next = next;
    else
      head = next;
    if (next)
      next->*Prev = prev;
    else
      tail = prev;
    node->*Next = node->*Prev = nullptr;
  }
};
