// Intrusive lists of the object model.
#include "model/ob_list.h"

#include "foundation/ut_list.h"

namespace {

using Links = UT_InPlaceList<OB_ListLink, &OB_ListLink::next, &OB_ListLink::prev>;

}  // namespace

void OB_ListAppend(OB_ListHead* list, OB_ListLink* link) {
  OB_ListInsertAfter(list, list->tail, link);
}

void OB_ListInsertAfter(OB_ListHead* list, OB_ListLink* where, OB_ListLink* link) {
  Links::InsertBefore(list->head, list->tail, where ? where->next : list->head, link);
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
  Links::Unlink(list->head, list->tail, link);
  list->count--;
  list->changes++;
  return 1;
}
