// Helpers that colour and pattern tables share: walking a table's entries
// in order, renaming a key, and the merge step of one source entry.
#pragma once

#include <cstring>
#include <string>

#include "foundation/ut_dict.h"
#include "foundation/ut_list.h"

// Calls fn(entry) for every entry in table order until it returns false;
// true when every call returned true. The table's cursors are not moved.
template <typename Fn>
bool OB_TableForEach(UT_Dict* table, Fn fn) {
  if (!table || !table->list || !table->list->head) return true;
  UT_ListNode* node = table->list->head;
  do {
    UT_ListNode* next = node->next;
    if (!fn(static_cast<UT_DictEntry*>(node->element))) return false;
    node = next;
  } while (node != table->list->head);
  return true;
}

// Renames the key `oldName` to `newName` (which must be free); 1 with
// *renamed the table's new key string.
int OB_TableRenameKey(UT_Dict* table, const char* oldName, const char* newName, char** renamed);

// Renames the entry named by the slot (colour and pattern entries begin with
// their name pointer); the slot and the entry then point at the new key.
template <typename Entry>
int OB_TableRenameEntry(UT_Dict* table, const char** nameSlot, const char* newName,
                        size_t maxLength) {
  if (!nameSlot || !newName || std::strlen(newName) > maxLength) return 0;
  char* renamed = nullptr;
  if (!OB_TableRenameKey(table, *nameSlot, newName, &renamed)) return 0;
  static_cast<Entry*>(UT_DictLookupName(table, renamed)->value)->name = renamed;
  *nameSlot = renamed;
  return 1;
}

// One step of a merge of the entry `source` of another table: when the
// destination has no entry of its name, add(name); when it has one that
// `equal` accepts, nothing; otherwise add under the first free name
// "name.N". false when the add failed.
template <typename Equal, typename Add>
bool OB_TableMergeEntry(UT_Dict* destination, UT_DictEntry* source, Equal equal, Add add) {
  const char* name = source->name;
  UT_DictEntry* existing = UT_DictLookupNameOf(destination, source);
  if (!existing) return add(name);
  if (equal(existing)) return true;
  for (long n = 0;; ++n) {
    std::string candidate = std::string(name) + "." + std::to_string(n);
    if (!UT_DictLookupName(destination, candidate.c_str())) return add(candidate.c_str());
  }
}
