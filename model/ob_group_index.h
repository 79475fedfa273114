// Indexes kept beside a sheet's lists so that finding a group's objects and
// a group's active entry costs the group's own size, not the sheet's.
//
// The member index maps each group named by objects of the sheet's object
// list to those objects in list order. It is built in one pass over the
// list when asked for and reused while the list (its `changes`, head, tail
// and count), the sheet's `extentChanges` (every edit that rewrites a kind
// record marks the sheet) and every group reference of a listed object
// (OB_SetObjectGroupRef marks it) are as they were.
//
// Each group's entry of the sheet's active-group list is held by the group
// itself, kept in step with the list by the group unit, which makes and
// frees every entry.
#pragma once

#include <cstdint>
#include <vector>

struct OB_ActiveGroupEntry;
struct OB_Group;
struct OB_Object;
struct OB_Sheet;

// The objects of the group's sheet list whose group reference is the
// group, in list order, appended to *out. 0 ok; 1 when memory runs out
// (*out may then hold part of them). A group without a sheet has none.
int OB_CollectGroupSheetMembers(OB_Group* group, std::vector<OB_Object*>* out);
// Calls visit with each of those objects in list order, without making a
// list of them. Returns 0.
int OB_VisitGroupSheetMembers(OB_Group* group, void (*visit)(OB_Object* member, void* data),
                              void* data);
// 1 when an object of the group's sheet list names the group, else 0.
int OB_GroupHasSheetMembers(OB_Group* group);
// Marks the member index of the sheet holding `record` (a graphic object)
// for a rebuild: its group reference is about to change.
void OB_MarkGroupMembersChanged(void* record);
// Frees the sheet's member index.
void OB_ForgetGroupIndexes(OB_Sheet* sheet);

// The sheet's active-group entry of the group (a group record, or null),
// or null.
OB_ActiveGroupEntry* OB_FindActiveEntry(OB_Sheet* sheet, const OB_Group* group);
// Records an entry just appended to the sheet's active list.
void OB_NoteActiveEntry(OB_Sheet* sheet, OB_ActiveGroupEntry* entry);
// Forgets the entry, about to be unlinked from the list.
void OB_DropActiveEntry(OB_Sheet* sheet, const OB_ActiveGroupEntry* entry);
// Forgets every entry: the sheet's active list is about to be emptied.
void OB_DropActiveEntries(OB_Sheet* sheet);
