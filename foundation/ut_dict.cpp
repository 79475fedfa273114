#include "foundation/ut_dict.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_mem.h"
#include "foundation/ut_string.h"

namespace {

std::atomic<unsigned long> gSerials{0};

size_t HashName(const char* name) {
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
    h = (h ^ *c) * 1099511628211ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// The index slot that holds `name`, or the empty slot where it would go.
UT_DictEntry** Slot(UT_Dict* dict, const char* name) {
  const size_t mask = dict->capacity - 1;
  for (size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
    UT_DictEntry* e = dict->slots[i];
    if (!e || std::strcmp(e->name, name) == 0) return &dict->slots[i];
  }
}

// Builds the index again with `capacity` slots from the entries; without
// memory for it the dict has no index.
void Reindex(UT_Dict* dict, size_t capacity) {
  UT_Free(dict->slots);
  dict->slots = static_cast<UT_DictEntry**>(std::calloc(capacity, sizeof(UT_DictEntry*)));
  dict->capacity = dict->slots ? capacity : 0;
  UT_List* list = dict->list;
  if (!dict->slots || !list->head) return;
  UT_ListNode* node = list->head;
  do {
    auto* e = static_cast<UT_DictEntry*>(node->element);
    *Slot(dict, e->name) = e;
    node = node->next;
  } while (node != list->head);
}

// Takes the entry out of the index; the slots after it that probed past
// its slot move back, so that no search stops short of them.
void Unindex(UT_Dict* dict, UT_DictEntry* entry) {
  if (!dict->slots) return;
  const size_t mask = dict->capacity - 1;
  size_t hole = HashName(entry->name) & mask;
  while (dict->slots[hole] != entry) {
    if (!dict->slots[hole]) return;
    hole = (hole + 1) & mask;
  }
  for (size_t next = (hole + 1) & mask; dict->slots[next]; next = (next + 1) & mask) {
    const size_t home = HashName(dict->slots[next]->name) & mask;
    const bool between = hole <= next ? hole < home && home <= next : hole < home || home <= next;
    if (between) continue;
    dict->slots[hole] = dict->slots[next];
    hole = next;
  }
  dict->slots[hole] = nullptr;
}

}  // namespace

UT_Dict* UT_DictCreate() {
  UT_Dict* dict = static_cast<UT_Dict*>(UT_Malloc(sizeof(UT_Dict)));
  if (!dict) return nullptr;
  dict->lastHit = nullptr;
  dict->slots = nullptr;
  dict->capacity = 0;
  dict->serial = ++gSerials;
  dict->edits = 0;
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
  UT_DictEntry* e =
      dict->slots ? *Slot(dict, name)
                  : Walk(dict, [name](UT_DictEntry* x) { return std::strcmp(x->name, name) == 0; });
  if (!e) return 0;
  if (entry) *entry = e;
  return 1;
}

UT_DictEntry* UT_DictLookupName(UT_Dict* dict, const char* name) {
  UT_DictEntry* e = nullptr;
  return UT_DictFindName(dict, name, &e) ? e : nullptr;
}

// Where an entry's name is written in its own block, right after it.
static char* InlineName(UT_DictEntry* e) {
  return reinterpret_cast<char*>(e + 1);
}

// Appends an entry at the end of the list and to the index, which grows
// first to stay at most half full. The entry, its name and `valueSize`
// zeroed bytes for its value (then the entry's value) are one block.
// `free`, when given, is the empty index slot of the name.
static UT_DictEntry* Append(UT_Dict* dict, const char* name, void* value, size_t valueSize,
                            UT_DictEntry** free = nullptr) {
  const size_t length = std::strlen(name) + 1;
  const size_t valueAt = (sizeof(UT_DictEntry) + length + alignof(std::max_align_t) - 1) &
                         ~(alignof(std::max_align_t) - 1);
  auto* e = static_cast<UT_DictEntry*>(
      UT_Malloc(valueSize ? valueAt + valueSize : sizeof(UT_DictEntry) + length));
  if (!e) return nullptr;
  e->name = static_cast<char*>(std::memcpy(InlineName(e), name, length));
  e->value = value;
  if (valueSize) e->value = std::memset(reinterpret_cast<char*>(e) + valueAt, 0, valueSize);
  UT_ListSetCursor(dict->list, UT_MOVE_LAST, UT_CURSOR_A);
  if (UT_ListInsert(dict->list, UT_MOVE_NEXT, UT_CURSOR_A, e) != UT_LIST_OK) {
    UT_DictFreeEntry(e);
    return nullptr;
  }
  const size_t count = static_cast<size_t>(dict->list->count);
  if (!dict->slots || 2 * count > dict->capacity) {
    size_t capacity = dict->capacity ? dict->capacity : 16;
    while (2 * count > capacity) capacity *= 2;
    Reindex(dict, capacity);
  } else {
    *(free ? free : Slot(dict, e->name)) = e;
  }
  return e;
}

// Adds under a free name; the slot of the index it takes is searched once.
static UT_DictEntry* Add(UT_Dict* dict, const char* name, void* value, size_t valueSize) {
  if (!dict || !dict->list || !name) return nullptr;
  UT_DictEntry** free = nullptr;
  if (dict->slots) {
    free = Slot(dict, name);
    if (*free) return nullptr;
  } else if (UT_DictFindName(dict, name, nullptr)) {
    return nullptr;
  }
  UT_DictEntry* e = Append(dict, name, value, valueSize, free);
  if (e) dict->lastHit = e;
  return e;
}

void UT_DictReserve(UT_Dict* dict, size_t entries) {
  if (!dict || !dict->list || entries > (SIZE_MAX >> 2)) return;
  size_t capacity = dict->capacity ? dict->capacity : 16;
  while (2 * entries > capacity) capacity *= 2;
  if (dict->slots && capacity == dict->capacity) return;
  Reindex(dict, capacity);
}

UT_DictEntry* UT_DictAdd(UT_Dict* dict, const char* name, void* value) {
  return Add(dict, name, value, 0);
}

UT_DictEntry* UT_DictAddSized(UT_Dict* dict, const char* name, size_t valueSize) {
  return Add(dict, name, nullptr, valueSize);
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
    UT_DictEntry* made = Append(out, e->name, nullptr, 0);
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
      if (made) {
        Unindex(out, made);
        UT_DictFreeEntry(
            static_cast<UT_DictEntry*>(UT_ListRemove(out->list, UT_MOVE_PREV, UT_CURSOR_A)));
      }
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
  UT_Free(dict->slots);
  UT_Free(dict);
}

void UT_DictFreeEntry(UT_DictEntry* entry) {
  if (!entry) return;
  if (entry->name != InlineName(entry)) std::free(entry->name);
  UT_Free(entry);
}

int UT_DictRename(UT_Dict* dict, UT_DictEntry* entry, const char* name) {
  if (!dict || !entry || !name) return 0;
  UT_DictEntry* holder = UT_DictLookupName(dict, name);
  if (holder) return holder == entry;
  char* copy = UT_StrDup(name);
  if (!copy) return 0;
  Unindex(dict, entry);
  if (entry->name != InlineName(entry)) std::free(entry->name);
  entry->name = copy;
  if (dict->slots) *Slot(dict, copy) = entry;
  return 1;
}

void UT_DictTouch(UT_Dict* dict) {
  if (dict) ++dict->edits;
}
