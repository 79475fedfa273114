#include "foundation/ut_dict.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ut_mem.h"
#include "foundation/ut_string.h"

UT_Dict* UT_DictCreate() {
  UT_Dict* dict = static_cast<UT_Dict*>(UT_Malloc(sizeof(UT_Dict)));
  if (!dict) return nullptr;
  dict->lastHit = nullptr;
  dict->list = UT_ListNew();
  if (!dict->list) {
    UT_Free(dict);
    return nullptr;
  }
  return dict;
}

// Walks the entries from the head; stops where pred holds. Cursor A is left
// on the entry found, or on the head when none was. The nodes are followed
// directly: every new colour of a load walks its table twice.
template <typename Pred>
static UT_DictEntry* Walk(UT_Dict* dict, Pred pred) {
  UT_List* list = dict->list;
  if (!list || !list->head) return nullptr;
  UT_ListNode* node = list->head;
  do {
    auto* e = static_cast<UT_DictEntry*>(node->element);
    if (pred(e)) {
      list->cursorA = node;
      return e;
    }
    node = node->next;
  } while (node != list->head);
  list->cursorA = list->head;
  return nullptr;
}

int UT_DictFindName(UT_Dict* dict, const char* name, UT_DictEntry** entry) {
  if (!dict || !name) return 0;
  UT_DictEntry* e = Walk(dict, [name](UT_DictEntry* x) { return std::strcmp(x->name, name) == 0; });
  if (!e) return 0;
  if (entry) *entry = e;
  return 1;
}

UT_DictEntry* UT_DictLookupName(UT_Dict* dict, const char* name) {
  UT_DictEntry* e = nullptr;
  return UT_DictFindName(dict, name, &e) ? e : nullptr;
}

// Appends an entry at the end of the list.
static UT_DictEntry* Append(UT_Dict* dict, const char* name, void* value) {
  auto* e = static_cast<UT_DictEntry*>(UT_Malloc(sizeof(UT_DictEntry)));
  if (!e) return nullptr;
  e->name = UT_StrDup(name);
  e->value = value;
  if (!e->name) {
    UT_Free(e);
    return nullptr;
  }
  UT_ListSetCursor(dict->list, UT_MOVE_LAST, UT_CURSOR_A);
  if (UT_ListInsert(dict->list, UT_MOVE_NEXT, UT_CURSOR_A, e) != UT_LIST_OK) {
    UT_DictFreeEntry(e);
    return nullptr;
  }
  return e;
}

UT_DictEntry* UT_DictAdd(UT_Dict* dict, const char* name, void* value) {
  if (!dict || !dict->list || !name) return nullptr;
  if (UT_DictFindName(dict, name, nullptr)) return nullptr;
  UT_DictEntry* e = Append(dict, name, value);
  if (e) dict->lastHit = e;
  return e;
}

static bool Matches(UT_DictEntry* e, void* key, UT_DictMatchFn match) {
  return match ? match(e->value, key) != 0 : e->value == key;
}

int UT_DictFindValue(UT_Dict* dict, void* key, UT_DictMatchFn match, UT_DictEntry** entry) {
  if (!dict) return 0;
  UT_DictEntry* e = nullptr;
  if (dict->lastHit && Matches(dict->lastHit, key, match))
    e = dict->lastHit;
  else
    e = Walk(dict, [key, match](UT_DictEntry* x) { return Matches(x, key, match); });
  if (!e) return 0;
  if (entry) {
    *entry = e;
    dict->lastHit = e;
  }
  return 1;
}

UT_DictEntry* UT_DictLookupValue(UT_Dict* dict, void* key, UT_DictMatchFn match) {
  UT_DictEntry* e = nullptr;
  return UT_DictFindValue(dict, key, match, &e) ? e : nullptr;
}

UT_Dict* UT_DictCopy(UT_Dict* dict, UT_DictCopyFn copy, UT_DictReleaseFn release, void* user) {
  if (!dict || !dict->list) return nullptr;
  UT_Dict* out = UT_DictCreate();
  if (!out) return nullptr;
  UT_List* list = dict->list;
  if (UT_ListSetCursor(list, UT_MOVE_HEAD, UT_CURSOR_A) != 0 || !list->cursorA) return out;
  do {
    auto* e = static_cast<UT_DictEntry*>(list->cursorA->element);
    UT_DictEntry* made = Append(out, e->name, nullptr);
    bool ok = made != nullptr;
    if (ok && copy) {
      made->value = copy(made->name, e->value, user);
      // A copy function that gives nothing for a value means it ran out.
      ok = made->value || !e->value;
    } else if (ok) {
      made->value = e->value;
    }
    if (!ok) {
      // The entry that failed holds no value of ours: drop it, then release
      // the values copied so far.
      if (made)
        UT_DictFreeEntry(
            static_cast<UT_DictEntry*>(UT_ListRemove(out->list, UT_MOVE_PREV, UT_CURSOR_A)));
      UT_DictDestroy(out, copy ? release : nullptr, user);
      return nullptr;
    }
  } while (UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A) != 0);
  return out;
}

void UT_DictDestroy(UT_Dict* dict, UT_DictReleaseFn release, void* user) {
  if (!dict) return;
  if (UT_List* list = dict->list) {
    while (list->head) {
      list->cursorA = list->head;
      auto* e = static_cast<UT_DictEntry*>(UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_A));
      if (release && e) release(e->value, user);
      UT_DictFreeEntry(e);
    }
    UT_ListFree(&dict->list);
  }
  UT_Free(dict);
}

void UT_DictFreeEntry(UT_DictEntry* entry) {
  if (!entry) return;
  std::free(entry->name);
  UT_Free(entry);
}
