// UT_Dict: names mapped to caller values in insertion order, over a UT_List,
// with a one-entry cache of the last hit (no hashing). Names are unique and
// compared exactly.
#pragma once

#include "foundation/ut_list.h"

struct UT_DictEntry {
  char* name;  // owned copy, never null
  void* value;
};

struct UT_Dict {
  UT_List* list;
  UT_DictEntry* lastHit;
};

using UT_DictMatchFn = int (*)(void* value, void* key);
using UT_DictCopyFn = void* (*)(const char* name, void* value, void* user);
using UT_DictReleaseFn = void (*)(void* value, void* user);

UT_Dict* UT_DictCreate();
UT_DictEntry* UT_DictAdd(UT_Dict* dict, const char* name, void* value);
int UT_DictFindName(UT_Dict* dict, const char* name, UT_DictEntry** entry);
UT_DictEntry* UT_DictLookupName(UT_Dict* dict, const char* name);
int UT_DictFindValue(UT_Dict* dict, void* key, UT_DictMatchFn match, UT_DictEntry** entry);
UT_DictEntry* UT_DictLookupValue(UT_Dict* dict, void* key, UT_DictMatchFn match);
UT_Dict* UT_DictCopy(UT_Dict* dict, UT_DictCopyFn copy, UT_DictReleaseFn release, void* user);
void UT_DictDestroy(UT_Dict* dict, UT_DictReleaseFn release, void* user);
void UT_DictFreeEntry(UT_DictEntry* entry);
