// UT_Dict: names mapped to caller values in insertion order, over a UT_List,
// with a one-entry cache of the last value hit and an index of the names
// (open addressing), so that adding and finding by name do not walk the
// entries. Names are unique and compared exactly; an entry's name changes
// only through UT_DictRename, which keeps the index. Entries stay until the
// dict is destroyed: each is carved, with its list node, from blocks the
// dict owns (a table of some hundreds costs a few allocations).
#pragma once

#include <cstddef>

#include "foundation/ut_list.h"

struct UT_DictEntry {
  char* name;  // owned copy, never null; at first right after the entry
  void* value;
};

struct UT_Dict {
  UT_List* list;
  UT_DictEntry* lastHit;
  // The entries' blocks, newest first, and the room left in the newest,
  // where the next entry is carved.
  void* blocks;
  char* carve;
  size_t room;
  // What `list` points at: the list lives in the dict.
  UT_List ownList;
  // The entries by name, a power-of-two count of slots at most half full;
  // null when it could not be allocated, and names are then walked.
  UT_DictEntry** slots;
  size_t capacity;
  // Tells this dict from any other made in the process, also from one made
  // later at the same address.
  unsigned long serial;
  // Bumped by UT_DictTouch (owners that change a value in place call it) and
  // by UT_DictRename, so that indexes kept over the values know to build
  // again.
  unsigned long edits;
  // Which of the index and the oldest block live in the dict's own
  // allocation (UT_DictClone) and so are not freed on their own, and
  // whether the dict's record is in its caller's memory (UT_DictCloneIn,
  // UT_DictCreateIn) and so not freed with it.
  unsigned inlineParts;
};

using UT_DictMatchFn = int (*)(void* value, void* key);
using UT_DictCopyFn = void* (*)(const char* name, void* value, void* user);
using UT_DictReleaseFn = void (*)(void* value, void* user);

UT_Dict* UT_DictCreate();
UT_DictEntry* UT_DictAdd(UT_Dict* dict, const char* name, void* value);
// Adds an entry whose value is `valueSize` zeroed bytes (aligned for any
// type) carved with the entry: freed with the dict, so the owner's release
// function must not free it, and a copy made without a copy function points
// at the source's values.
UT_DictEntry* UT_DictAddSized(UT_Dict* dict, const char* name, size_t valueSize);
// UT_DictAddSized under a name whose length (without its zero) and hash
// (UT_DictHashName's) are known, as for a name added to table after table.
UT_DictEntry* UT_DictAddSizedHashed(UT_Dict* dict, const char* name, size_t length, size_t hash,
                                    size_t valueSize);
// The hash the index keeps of a name; *length its length without the zero.
size_t UT_DictHashName(const char* name, size_t* length);
// Makes the index hold `entries` without growing again on the way (a dict
// known to fill up builds its index once rather than at each doubling).
void UT_DictReserve(UT_Dict* dict, size_t entries);
int UT_DictFindName(UT_Dict* dict, const char* name, UT_DictEntry** entry);
UT_DictEntry* UT_DictLookupName(UT_Dict* dict, const char* name);
// The entry of `dict` under the name `entry` (an entry of any dict) has,
// found without hashing the name again (merging one table into another
// looks up each of its names).
UT_DictEntry* UT_DictLookupNameOf(UT_Dict* dict, UT_DictEntry* entry);
int UT_DictFindValue(UT_Dict* dict, void* key, UT_DictMatchFn match, UT_DictEntry** entry);
UT_DictEntry* UT_DictLookupValue(UT_Dict* dict, void* key, UT_DictMatchFn match);
UT_Dict* UT_DictCopy(UT_Dict* dict, UT_DictCopyFn copy, UT_DictReleaseFn release, void* user);
// A copy of `source` made in one allocation with an index for `entries`
// entries and `room` bytes to carve entries from (at least what the source's
// take), for a table made over and over from a prepared one. The source's
// entries must be carved in one block under their first names (no entry
// renamed); their bytes are copied as they are (the last hit too), so a
// sized value is the copy's own and any other value is shared with the
// source. Null when memory runs out or the source is not such a dict.
UT_Dict* UT_DictClone(const UT_Dict* source, size_t entries, size_t room);
// The bytes UT_DictCloneIn takes for such a copy; 0 for a source that
// cannot be copied so.
size_t UT_DictCloneBytes(const UT_Dict* source, size_t entries, size_t room);
// UT_DictClone made in `memory` (UT_DictCloneBytes of it, aligned for any
// type), which stays its caller's: UT_DictDestroy frees only what the dict
// took later, so that a record holding a dict needs no block of its own
// for it.
UT_Dict* UT_DictCloneIn(void* memory, const UT_Dict* source, size_t entries, size_t room);
// An empty dict made in `memory` (sizeof(UT_Dict), aligned for a UT_Dict),
// which stays its caller's as for UT_DictCloneIn.
UT_Dict* UT_DictCreateIn(void* memory);
void UT_DictDestroy(UT_Dict* dict, UT_DictReleaseFn release, void* user);
// Gives the entry the name (copied); 0 when the name is another entry's or
// memory runs out, and the entry keeps its name.
int UT_DictRename(UT_Dict* dict, UT_DictEntry* entry, const char* name);
void UT_DictTouch(UT_Dict* dict);
