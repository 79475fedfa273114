/*
 * Defines, edits and queries sets of strings, each set a UT_List reached through an entry on one
 * shared root list. Lookups walk with cursor A and leave it on the match, and the removals depend
 * on finding it there. Any lookup therefore disturbs cursor A of the list it searches. Nothing
 * here locks the shared root, so use from several threads needs outside ordering.
 */
#include "foundation/ut_namedlist.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ut_mem.h"
#include "foundation/ut_string.h"

namespace {

// The process-wide root of named lists, made on the first definition.
struct NamedListState {
  UT_List* root = nullptr;
};
NamedListState g_state;

bool Empty(const char* s) {
  return !s || !*s;
}

// Walks a list from its head with cursor A; leaves the cursor on the element
// for which pred holds and returns it, or null.
template <typename Pred>
void* FindWithCursorA(UT_List* list, Pred pred) {
  // A null root, as before the first definition, simply counts as no match.
  if (!list || !list->head) return nullptr;
  UT_ListSetCursor(list, UT_MOVE_HEAD, UT_CURSOR_A);
  // UT_ListSetCursor gives 0 when a forward step wraps to the head, so each element is tested
  // once, even in a one-element list.
  do {
    if (pred(list->cursorA->element)) return list->cursorA->element;
  } while (UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A) != 0);
  return nullptr;
}

// The name must not be null; the callers reject null and empty names first.
UT_NamedList* FindEntry(const char* name) {
  return static_cast<UT_NamedList*>(FindWithCursorA(g_state.root, [name](void* e) {
    return std::strcmp(static_cast<UT_NamedList*>(e)->name, name) == 0;
  }));
}

// On an empty list the cursor move does nothing and the insert makes the element the head. On
// failure the element still belongs to the caller.
int AppendElement(UT_List* list, void* element) {
  UT_ListSetCursor(list, UT_MOVE_LAST, UT_CURSOR_A);
  return UT_ListInsert(list, UT_MOVE_NEXT, UT_CURSOR_A, element) == UT_LIST_OK ? 0 : 1;
}

// Frees the strings from the last to the first.
void EmptyStrings(UT_List* list) {
  // The list itself stays allocated, so redefining a name keeps its UT_List pointer valid.
  while (list->head) {
    list->cursorA = list->head->prev;
    std::free(UT_ListRemove(list, UT_MOVE_PREV, UT_CURSOR_A));
  }
}

// A new null-ended array of the texts that name gives for the elements of
// list, in list order.
template <typename Name>
int ToArray(UT_List* list, const char*** out, Name name) {
  int n = list->count;
  // The extra zeroed slot is the ending null: three elements take four slots, an empty list one.
  auto** array = static_cast<const char**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
  if (!array) return 1;
  int i = 0;
  if (list->head) {
    const UT_ListNode* node = list->head;
    do {
      array[i++] = name(node->element);
      node = node->next;
    } while (node != list->head && i < n);
  }
  *out = array;
  return 0;
}

}  // namespace

int UT_DefineNamedList(const char* name) {
  if (Empty(name)) return 1;
  if (!g_state.root && !(g_state.root = UT_ListNew())) return 1;
  if (UT_NamedList* entry = FindEntry(name)) {
    EmptyStrings(entry->strings);
    return 0;
  }
  auto* entry = static_cast<UT_NamedList*>(UT_Malloc(sizeof(UT_NamedList)));
  if (!entry) return 1;
  entry->name = UT_StrDup(name);
  entry->strings = UT_ListNew();
  // One cleanup serves all three failures: free accepts null, UT_ListDestroy returns early on a
  // null list, and a failed append leaves the entry off the root.
  if (!entry->name || !entry->strings || AppendElement(g_state.root, entry) != 0) {
    std::free(entry->name);
    UT_ListDestroy(&entry->strings, nullptr, nullptr);
    UT_Free(entry);
    return 1;
  }
  return 0;
}

// The result still belongs to the root and stays valid until the name is deleted.
UT_List* UT_FindNamedList(const char* name) {
  if (Empty(name)) return nullptr;
  UT_NamedList* entry = FindEntry(name);
  return entry ? entry->strings : nullptr;
}

int UT_DeleteNamedList(const char* name) {
  if (Empty(name)) return 1;
  UT_NamedList* entry = FindEntry(name);
  if (!entry) return 1;
  // The lookup left cursor A on the entry.
  UT_ListRemove(g_state.root, UT_MOVE_NEXT, UT_CURSOR_A);
  EmptyStrings(entry->strings);
  UT_ListDestroy(&entry->strings, nullptr, nullptr);
  std::free(entry->name);
  UT_Free(entry);
  return 0;
}

int UT_NamedListAddElement(UT_List* list, char* element) {
  if (!list || !element) {
    std::free(element);
    return 1;
  }
  if (FindWithCursorA(
          list, [element](void* e) { return std::strcmp(static_cast<char*>(e), element) == 0; })) {
    // A duplicate counts as success, but the passed string is gone afterwards, so callers must not
    // touch it again.
    std::free(element);
    return 0;
  }
  if (AppendElement(list, element) != 0) {
    std::free(element);
    return 1;
  }
  return 0;
}

int UT_NamedListRemoveElement(UT_List* list, const char* element) {
  if (!list || !element) return 1;
  if (!FindWithCursorA(
          list, [element](void* e) { return std::strcmp(static_cast<char*>(e), element) == 0; }))
    return 0;
  // Cursor B joins A on the match; the removal then moves both off the node. UT_MOVE_NEXT keeps
  // the order when the first string goes: a b c becomes b c.
  UT_ListSetCursor(list, UT_MOVE_TO_A, UT_CURSOR_B);
  void* removed = UT_ListRemove(list, UT_MOVE_NEXT, UT_CURSOR_B);
  if (!removed) return 1;
  std::free(removed);
  return 0;
}

int UT_ChangeNamedList(const char* listName, const char* element, int remove) {
  if (Empty(listName) || Empty(element)) return 1;
  UT_List* list = UT_FindNamedList(listName);
  if (!list) return 1;
  if (remove) return UT_NamedListRemoveElement(list, element);
  // The list needs a heap string of its own. No free follows here, since UT_NamedListAddElement
  // disposes of the copy even when it fails.
  char* copy = UT_StrDup(element);
  if (!copy) return 1;
  return UT_NamedListAddElement(list, copy);
}

// Fails before the first definition; once every name has been deleted it succeeds with an array
// holding just the null.
int UT_GetNamedListNames(const char*** names) {
  if (!names || !g_state.root) return 1;
  return ToArray(g_state.root, names,
                 [](void* e) -> const char* { return static_cast<UT_NamedList*>(e)->name; });
}

int UT_GetNamedListElements(const char* listName, const char*** elements) {
  if (!listName || !elements) return 1;
  *elements = nullptr;
  UT_List* list = UT_FindNamedList(listName);
  if (!list) return 1;
  return ToArray(list, elements, [](void* e) { return static_cast<const char*>(e); });
}

// The count is zeroed before the checks, so a failed call leaves 0 rather than an old value.
int UT_GetNamedListCount(const char* listName, int* count) {
  if (count) *count = 0;
  if (Empty(listName) || !count) return 1;
  UT_List* list = UT_FindNamedList(listName);
  if (!list) return 1;
  *count = list->count;
  return 0;
}

// Clearing the caller's pointer makes a second call harmless, as free ignores null.
int UT_FreeNameArray(const char*** names) {
  if (!names) return 1;
  std::free(const_cast<char**>(*names));
  *names = nullptr;
  return 0;
}
