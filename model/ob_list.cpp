// Intrusive lists of the object model.
#include "model/ob_list.h"

void OB_ListAppend(OB_ListHead* list, OB_ListLink* link) {
  OB_ListInsertAfter(list, list->tail, link);
}

void OB_ListInsertAfter(OB_ListHead* list, OB_ListLink* where, OB_ListLink* link) {
  OB_ListLink* next = where ? where->next : list->head;
  link->prev = where;
  link->next = next;
  if (where)
    where->next = link;
  else
    list->head = link;
  if (next)
    next->prev = link;
  else
    list->tail = link;
  list->count++;
  list->changes++;
}

int OB_ListContains(const OB_ListHead* list, const OB_ListLink* link) {
  if (list == nullptr || link == nullptr) return 0;
  for (const OB_ListLink* l = list->head; l; l = l->next)
    if (l == link) return 1;
  return 0;
}

int OB_ListUnlink(OB_ListHead* list, OB_ListLink* link) {
  // Only a listed link is taken out, so a second unlink cannot corrupt the list.
  if (!OB_ListContains(list, link)) return 0;
  if (link->prev)
    link->prev->next = link->next;
  else
    list->head = link->next;
  if (link->next)
    link->next->prev = link->prev;
  else
    list->tail = link->prev;
  link->next = link->prev = nullptr;
  list->count--;
  list->changes++;
  return 1;
}
