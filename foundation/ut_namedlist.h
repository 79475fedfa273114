// Named string lists of the command language: one process-wide root list of
// named lists, each an ordered set of strings without duplicates. Names and
// elements are compared exactly; empty names are refused. Every operation
// returns 0 for success and 1 for failure.
#pragma once

#include "foundation/ut_list.h"

struct UT_NamedList {
  char* name;        // owned copy
  UT_List* strings;  // elements are owned strings
};

int UT_DefineNamedList(const char* name);
UT_List* UT_FindNamedList(const char* name);
int UT_DeleteNamedList(const char* name);
int UT_ChangeNamedList(const char* listName, const char* element, int remove);
// Takes ownership of element in every case: it is kept when appended and
// freed when it is a duplicate or the append fails.
int UT_NamedListAddElement(UT_List* list, char* element);
int UT_NamedListRemoveElement(UT_List* list, const char* element);

// Query arrays are null-ended and new; their strings still belong to the
// lists. Free the array alone with UT_FreeNameArray, before the lists change.
int UT_GetNamedListNames(const char*** names);
int UT_GetNamedListElements(const char* listName, const char*** elements);
int UT_GetNamedListCount(const char* listName, int* count);
int UT_FreeNameArray(const char*** names);
