// The member index and the active-entry index of a sheet's groups.
#include "model/ob_group_index.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "foundation/ut_error.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

bool IsSheet(const void* record) {
  return OB_RecordKind(record) == OB_KIND_SHEET;
}

// The objects of the sheet's list that name a group of the sheet, each
// group's members in one run, the runs in the order their groups are first
// named, each in list order. Each group holds where its run lies, stamped
// with the number of the build that placed it: a group the latest build
// did not stamp has no listed members.
struct GroupMembers {
  uint32_t listChanges = 0;
  uint32_t extentChanges = 0;
  const OB_ListLink* head = nullptr;
  const OB_ListLink* tail = nullptr;
  int32_t listCount = 0;
  bool stale = true;
  uint32_t build = 0;  // never 0 once built
  std::vector<OB_Object*> objects;
  std::vector<OB_Group*> named;  // the groups of the latest build, in order

  bool Holds(const OB_Sheet* sheet) const {
    return !stale && listChanges == sheet->objects.changes &&
           extentChanges == sheet->extentChanges && head == sheet->objects.head &&
           tail == sheet->objects.tail && listCount == sheet->objects.count;
  }

  // A number no build of any sheet's index has had, so that a group of
  // another sheet, or one stamped before, never reads as placed.
  static uint32_t NextBuild() {
    static uint32_t last = 0;
    if (++last == 0) ++last;
    return last;
  }

  // The group the listed object names, when it is a group of this sheet
  // (the walk looks for a group's members in its own sheet only).
  static OB_Group* GroupOf(const OB_Sheet* sheet, OB_Object* o) {
    OB_Group* g = OB_GetObjectGroupRef(o);
    return g && g->sheet == sheet ? g : nullptr;
  }

  // Two passes over the list: the size of each group's run, then its
  // members in order. Throws when out of memory (the index is then
  // dropped, and the next one built has a number of its own).
  void Rebuild(OB_Sheet* sheet) {
    stale = true;
    build = NextBuild();
    objects.clear();
    named.clear();
    // Room for every group of the sheet, so that the list is made once.
    named.reserve(static_cast<size_t>(std::max(OB_SheetMoreOf(sheet)->groups.count, 0)));
    int32_t total = 0;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
      if (OB_Group* g = GroupOf(sheet, OB_ObjectOfLink(l))) {
        if (g->memberBuild != build) {
          named.push_back(g);
          g->memberBuild = build;
          g->memberCount = 0;
        }
        ++g->memberCount;
        ++total;
      }
    int32_t at = 0;
    for (OB_Group* g : named) {
      g->memberFirst = at;
      at += g->memberCount;
      g->memberCount = 0;
    }
    objects.resize(static_cast<size_t>(total));
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (OB_Group* g = GroupOf(sheet, o))
        objects[static_cast<size_t>(g->memberFirst + g->memberCount++)] = o;
    }
    listChanges = sheet->objects.changes;
    extentChanges = sheet->extentChanges;
    head = sheet->objects.head;
    tail = sheet->objects.tail;
    listCount = sheet->objects.count;
    stale = false;
  }
};

// The walk the index stands for, and the answer when it cannot be built:
// `take` sees each listed member in list order and returns false to stop.
template <class Take>
void WalkMembers(OB_Group* group, Take take) {
  for (OB_ListLink* l = group->sheet->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (OB_GetObjectGroupRef(o) == group && !take(o)) return;
  }
}

int ScanMembers(OB_Group* group, std::vector<OB_Object*>* out) {
  try {
    WalkMembers(group, [out](OB_Object* o) {
      out->push_back(o);
      return true;
    });
  } catch (...) {
    return 1;
  }
  return 0;
}

// The sheet's member index, up to date, or null when memory runs out.
GroupMembers* MembersOf(OB_Sheet* sheet) {
  // A sheet that never listed a group keeps the shared empty parts; the
  // walk answers for the group it does not list.
  OB_SheetMore* more = sheet->more;
  if (!more) return nullptr;
  auto* index = static_cast<GroupMembers*>(more->groupMembers);
  if (index && index->Holds(sheet)) return index;
  if (!index) {
    index = new (std::nothrow) GroupMembers;
    if (!index) return nullptr;
    more->groupMembers = index;
  }
  try {
    index->Rebuild(sheet);
  } catch (...) {
    delete index;
    more->groupMembers = nullptr;
    return nullptr;
  }
  return index;
}

#ifndef NDEBUG
// Debug builds check every answer against the walk: an edit that changes a
// listed object's group reference without marking the sheet would
// otherwise show only as a group that misses a member. Sheets of up to a
// few thousand objects are checked: on larger ones (loads of tens of
// thousands of groups) the check would make each look-up a walk again.
void CheckMembers(OB_Group* group, OB_Object* const* members, int32_t count) {
  if (group->sheet->objects.count > 4096) return;
  std::vector<OB_Object*> walked;
  if (ScanMembers(group, &walked) != 0) return;
  bool same = walked.size() == static_cast<size_t>(count);
  for (int32_t i = 0; same && i < count; ++i) same = walked[static_cast<size_t>(i)] == members[i];
  if (same) return;
  UT_Diagnostic("[OB_CollectGroupSheetMembers] ***member index of group %p out of date***\n",
                static_cast<void*>(group));
  std::abort();
}
#endif

// The members of a listed group in the index, or false without an index.
bool IndexedMembers(OB_Group* group, OB_Object* const** members, int32_t* count) {
  GroupMembers* index = MembersOf(group->sheet);
  if (!index) return false;
  const bool placed = group->memberBuild == index->build;
  *members = placed ? index->objects.data() + group->memberFirst : nullptr;
  *count = placed ? group->memberCount : 0;
#ifndef NDEBUG
  CheckMembers(group, *members, *count);
#endif
  return true;
}

bool HasGroupSheet(const OB_Group* group) {
  return group && OB_RecordKind(group) == OB_KIND_GROUP && IsSheet(group->sheet);
}

}  // namespace

int OB_CollectGroupSheetMembers(OB_Group* group, std::vector<OB_Object*>* out) {
  if (!out) return 1;
  if (!HasGroupSheet(group)) return 0;
  OB_Object* const* members = nullptr;
  int32_t count = 0;
  if (!IndexedMembers(group, &members, &count)) return ScanMembers(group, out);
  try {
    out->insert(out->end(), members, members + count);
  } catch (...) {
    return 1;
  }
  return 0;
}

int OB_VisitGroupSheetMembers(OB_Group* group, void (*visit)(OB_Object* member, void* data),
                              void* data) {
  if (!HasGroupSheet(group) || !visit) return 0;
  OB_Object* const* members = nullptr;
  int32_t count = 0;
  if (IndexedMembers(group, &members, &count)) {
    for (int32_t i = 0; i < count; ++i) visit(members[i], data);
    return 0;
  }
  WalkMembers(group, [&](OB_Object* o) {
    visit(o, data);
    return true;
  });
  return 0;
}

int OB_GroupHasSheetMembers(OB_Group* group) {
  if (!HasGroupSheet(group)) return 0;
  OB_Object* const* members = nullptr;
  int32_t count = 0;
  if (IndexedMembers(group, &members, &count)) return count > 0 ? 1 : 0;
  int found = 0;
  WalkMembers(group, [&](OB_Object*) {
    found = 1;
    return false;
  });
  return found;
}

void OB_MarkGroupMembersChanged(void* record) {
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(record);
  if (!sheet || !IsSheet(sheet) || !sheet->more || !sheet->more->groupMembers) return;
  static_cast<GroupMembers*>(sheet->more->groupMembers)->stale = true;
}

void OB_ForgetGroupIndexes(OB_Sheet* sheet) {
  if (!IsSheet(sheet) || !sheet->more) return;
  delete static_cast<GroupMembers*>(sheet->more->groupMembers);
  sheet->more->groupMembers = nullptr;
}

OB_ActiveGroupEntry* OB_FindActiveEntry(OB_Sheet* sheet, const OB_Group* group) {
  if (!IsSheet(sheet) || !group || OB_RecordKind(group) != OB_KIND_GROUP || group->sheet != sheet)
    return nullptr;
  return group->activeEntry;
}

void OB_NoteActiveEntry(OB_Sheet* sheet, OB_ActiveGroupEntry* entry) {
  if (!IsSheet(sheet) || !entry || !entry->group || entry->group->sheet != sheet) return;
  // An earlier entry of the same group is the one a walk finds first.
  if (!entry->group->activeEntry) entry->group->activeEntry = entry;
}

void OB_DropActiveEntry(OB_Sheet* sheet, const OB_ActiveGroupEntry* entry) {
  if (!IsSheet(sheet) || !entry || !entry->group) return;
  if (entry->group->activeEntry == entry) entry->group->activeEntry = nullptr;
}

void OB_DropActiveEntries(OB_Sheet* sheet) {
  if (!IsSheet(sheet) || !sheet->more) return;
  for (OB_ListLink* l = sheet->more->activeGroups.head; l; l = l->next)
    OB_DropActiveEntry(sheet, OB_ListRecord<OB_ActiveGroupEntry>(l));
}
