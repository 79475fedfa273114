// Intrusive doubly linked lists of the object model. Every listed record
// (window, view, sheet, graphic object, group) carries one OB_ListLink right
// after its kind code; a list head and the links point at those link fields,
// and OB_ListRecord turns a link back into its record.
#pragma once

#include <cstddef>
#include <cstdint>

struct OB_ListLink {
  OB_ListLink* next;
  OB_ListLink* prev;
};

// head is drawn (or visited) first; the list is not circular: the head's
// prev and the tail's next are null. `changes` goes up by one with every
// link and unlink, so that a reader holding something derived from the
// list (an index of its members) can tell that the list changed since.
struct OB_ListHead {
  OB_ListLink* head;
  OB_ListLink* tail;
  int32_t count;
  uint32_t changes;
};

// Appends `link` at the tail.
void OB_ListAppend(OB_ListHead* list, OB_ListLink* link);
// Inserts `link` after `where` (null: at the head).
void OB_ListInsertAfter(OB_ListHead* list, OB_ListLink* where, OB_ListLink* link);
// Unlinks `link` when it is in `list` (count minus one) and clears its links;
// 1 when it was listed, 0 otherwise.
int OB_ListUnlink(OB_ListHead* list, OB_ListLink* link);
// 1 when `link` is one of the list's links.
int OB_ListContains(const OB_ListHead* list, const OB_ListLink* link);

// The record whose member `link` is the given link (null for null).
template <typename T>
T* OB_ListRecord(OB_ListLink* link) {
  if (link == nullptr) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offsetof(T, link));
}

// The common head of every listed record whose link follows its kind code
// (windows, sheets, graphic objects, groups).
struct OB_RecordHead {
  int32_t kind;
  OB_ListLink link;
};

// The record of such a link (null for null).
inline void* OB_RecordOfLink(OB_ListLink* link) {
  return OB_ListRecord<OB_RecordHead>(link);
}
