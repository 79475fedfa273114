// The member index and the active-entry index of a sheet's groups.
#include "model/ob_group_index.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "foundation/ut_error.h"
#include "foundation/ut_ptrtable.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

bool IsSheet(const void* record) {
  return OB_RecordKind(record) == OB_KIND_SHEET;
}

// Each group named by the sheet's listed objects, with the run of its
// members in `objects`; the runs lie in the order their groups are first
// named, each in list order.
struct GroupMembers {
  uint32_t listChanges = 0;
  uint32_t extentChanges = 0;
  const OB_ListLink* head = nullptr;
  const OB_ListLink* tail = nullptr;
  int32_t listCount = 0;
  bool stale = true;
  struct Run {
    int32_t first;
    int32_t count;
  };
  UT_PointerTable<Run> runs;
  std::vector<OB_Object*> objects;

  bool Holds(const OB_Sheet* sheet) const {
    return !stale && listChanges == sheet->objects.changes &&
           extentChanges == sheet->extentChanges && head == sheet->objects.head &&
           tail == sheet->objects.tail && listCount == sheet->objects.count;
  }

  // Two passes over the list: the size of each group's run, then its
  // members in order. Throws when out of memory.
  void Rebuild(OB_Sheet* sheet) {
    stale = true;
    runs.Clear();
    // Room for a group per object at most, so that the table is made once
    // rather than doubled again and again through a large load.
    runs.Reserve(static_cast<size_t>(std::max(sheet->objects.count, 0)));
    objects.clear();
    int32_t named = 0;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
      if (OB_Group* g = OB_GetObjectGroupRef(OB_ObjectOfLink(l))) {
        ++runs.Insert(g, Run{0, 0}).count;
        ++named;
      }
    int32_t at = 0;
    runs.ForEach([&](const void*, Run& run) {
      run.first = at;
      at += run.count;
      run.count = 0;
    });
    objects.resize(static_cast<size_t>(named));
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (OB_Group* g = OB_GetObjectGroupRef(o)) {
        Run* run = runs.Find(g);
        objects[static_cast<size_t>(run->first + run->count++)] = o;
      }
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
// otherwise show only as a group that misses a member.
void CheckMembers(OB_Group* group, OB_Object* const* members, int32_t count) {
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
  const GroupMembers::Run* run = index->runs.Find(group);
  *members = run ? index->objects.data() + run->first : nullptr;
  *count = run ? run->count : 0;
#ifndef NDEBUG
  CheckMembers(group, *members, *count);
#endif
  return true;
}

bool HasGroupSheet(const OB_Group* group) {
  return group && OB_RecordKind(group) == OB_KIND_GROUP && IsSheet(group->sheet);
}

using ActiveEntries = UT_PointerTable<OB_ActiveGroupEntry*>;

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
  delete static_cast<ActiveEntries*>(sheet->more->activeEntries);
  sheet->more->activeEntries = nullptr;
}

OB_ActiveGroupEntry* OB_FindActiveEntry(OB_Sheet* sheet, const OB_Group* group) {
  if (!IsSheet(sheet) || !sheet->more) return nullptr;
  OB_SheetMore* more = sheet->more;
  auto* entries = static_cast<ActiveEntries*>(more->activeEntries);
  if (!entries) {
    // Made from the list the first time it is asked, then kept in step.
    entries = new (std::nothrow) ActiveEntries;
    try {
      if (!entries) throw std::bad_alloc();
      // Room for an entry for every group of the sheet.
      entries->Reserve(
          static_cast<size_t>(std::max(std::max(more->activeGroups.count, more->groups.count), 0)));
      for (OB_ListLink* l = more->activeGroups.head; l; l = l->next) {
        auto* e = OB_ListRecord<OB_ActiveGroupEntry>(l);
        entries->Insert(e->group, e);
      }
    } catch (...) {
      delete entries;
      // Without memory for the index the list is walked.
      for (OB_ListLink* l = more->activeGroups.head; l; l = l->next)
        if (OB_ListRecord<OB_ActiveGroupEntry>(l)->group == group)
          return OB_ListRecord<OB_ActiveGroupEntry>(l);
      return nullptr;
    }
    more->activeEntries = entries;
  }
  OB_ActiveGroupEntry** found = entries->Find(group);
  return found ? *found : nullptr;
}

void OB_NoteActiveEntry(OB_Sheet* sheet, OB_ActiveGroupEntry* entry) {
  if (!IsSheet(sheet) || !sheet->more || !sheet->more->activeEntries || !entry) return;
  auto* entries = static_cast<ActiveEntries*>(sheet->more->activeEntries);
  try {
    // An earlier entry of the same group is the one a walk finds first.
    entries->Insert(entry->group, entry);
  } catch (...) {
    delete entries;
    sheet->more->activeEntries = nullptr;
  }
}

void OB_DropActiveEntry(OB_Sheet* sheet, const OB_Group* group) {
  if (!IsSheet(sheet) || !sheet->more || !sheet->more->activeEntries) return;
  static_cast<ActiveEntries*>(sheet->more->activeEntries)->Erase(group);
}

void OB_DropActiveEntries(OB_Sheet* sheet) {
  if (!IsSheet(sheet) || !sheet->more || !sheet->more->activeEntries) return;
  static_cast<ActiveEntries*>(sheet->more->activeEntries)->Clear();
}
