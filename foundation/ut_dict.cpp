#include "foundation/ut_dict.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_mem.h"
#include "foundation/ut_string.h"

namespace {

std::atomic<unsigned long> gSerials{0};

constexpr size_t kAlign = alignof(std::max_align_t);

size_t RoundUp(size_t bytes) {
  return (bytes + kAlign - 1) & ~(kAlign - 1);
}

// What an entry's block holds in front of the entry: its node in the
// dict's list and the hash of its name, so that the index grows and
// forgets names without hashing them again.
struct Lead {
  UT_ListNode node;
  size_t hash;
};
static_assert(sizeof(Lead) % kAlign == 0);

Lead* LeadOf(UT_DictEntry* e) {
  return reinterpret_cast<Lead*>(reinterpret_cast<char*>(e) - sizeof(Lead));
}

// Where an entry's name is written at first, right after it.
char* InlineName(UT_DictEntry* e) {
  return reinterpret_cast<char*>(e + 1);
}

// A block entries are carved from; the first of a dict holds some ten
// entries, each later one twice the last up to kLargestBlock.
struct Block {
  Block* next;
  size_t size;
};
static_assert(sizeof(Block) % kAlign == 0);
constexpr size_t kFirstBlock = 1024, kLargestBlock = 16384;

// The parts of UT_Dict::inlineParts.
// kInlineRecord: the dict's record is in memory its caller owns.
constexpr unsigned kInlineSlots = 1, kInlineBlock = 2, kInlineRecord = 4;

// The index slots that hold `entries` entries at most half full.
size_t CapacityFor(size_t entries, size_t capacity = 0) {
  if (capacity == 0) capacity = 16;
  while (2 * entries > capacity) capacity *= 2;
  return capacity;
}

// `bytes` (a multiple of kAlign) carved from the dict's newest block, or
// from a new one when it has no room; null when memory runs out.
void* Carve(UT_Dict* dict, size_t bytes) {
  if (bytes <= dict->room) {
    void* at = dict->carve;
    dict->carve += bytes;
    dict->room -= bytes;
    return at;
  }
  auto* newest = static_cast<Block*>(dict->blocks);
  const size_t grown = newest ? std::min(2 * newest->size, kLargestBlock) : kFirstBlock;
  const size_t size = std::max(grown, sizeof(Block) + bytes);
  auto* block = static_cast<Block*>(UT_Malloc(size));
  if (!block) return nullptr;
  block->next = newest;
  block->size = size;
  dict->blocks = block;
  dict->carve = reinterpret_cast<char*>(block + 1) + bytes;
  dict->room = size - sizeof(Block) - bytes;
  return block + 1;
}

size_t HashName(const char* name, size_t* length = nullptr) {
  uint64_t h = 1469598103934665603ull;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(name);
  for (; *c; ++c) h = (h ^ *c) * 1099511628211ull;
  if (length) *length = static_cast<size_t>(c - reinterpret_cast<const unsigned char*>(name));
  return static_cast<size_t>(h ^ (h >> 29));
}

// The index slot that holds `name` (of hash `hash`), or the empty slot
// where it would go.
UT_DictEntry** Slot(UT_Dict* dict, const char* name, size_t hash) {
  const size_t mask = dict->capacity - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    UT_DictEntry* e = dict->slots[i];
    if (!e || (LeadOf(e)->hash == hash && std::strcmp(e->name, name) == 0)) return &dict->slots[i];
  }
}

// The empty slot where an entry of hash `hash` goes (its name is known to
// be in no other slot).
UT_DictEntry** FreeSlot(UT_Dict* dict, size_t hash) {
  const size_t mask = dict->capacity - 1;
  size_t i = hash & mask;
  while (dict->slots[i]) i = (i + 1) & mask;
  return &dict->slots[i];
}

// Builds the index again with `capacity` slots from the entries; without
// memory for it the dict has no index.
void Reindex(UT_Dict* dict, size_t capacity) {
  if (!(dict->inlineParts & kInlineSlots)) UT_Free(dict->slots);
  dict->inlineParts &= ~kInlineSlots;
  dict->slots = static_cast<UT_DictEntry**>(std::calloc(capacity, sizeof(UT_DictEntry*)));
  dict->capacity = dict->slots ? capacity : 0;
  UT_List* list = dict->list;
  if (!dict->slots || !list->head) return;
  UT_ListNode* node = list->head;
  do {
    auto* e = static_cast<UT_DictEntry*>(node->element);
    *FreeSlot(dict, LeadOf(e)->hash) = e;
    node = node->next;
  } while (node != list->head);
}

// Takes the entry out of the index; the slots after it that probed past
// its slot move back, so that no search stops short of them.
void Unindex(UT_Dict* dict, UT_DictEntry* entry) {
  if (!dict->slots) return;
  const size_t mask = dict->capacity - 1;
  size_t hole = LeadOf(entry)->hash & mask;
  while (dict->slots[hole] != entry) {
    if (!dict->slots[hole]) return;
    hole = (hole + 1) & mask;
  }
  for (size_t next = (hole + 1) & mask; dict->slots[next]; next = (next + 1) & mask) {
    const size_t home = LeadOf(dict->slots[next])->hash & mask;
    const bool between = hole <= next ? hole < home && home <= next : hole < home || home <= next;
    if (between) continue;
    dict->slots[hole] = dict->slots[next];
    hole = next;
  }
  dict->slots[hole] = nullptr;
}

// Links the node at the end of the list as UT_ListInsert after the last
// entry with cursor A does: cursor A then stands on it, and cursor B too
// when it is the first.
void Link(UT_List* list, UT_ListNode* node, void* element) {
  node->element = element;
  if (UT_ListNode* head = list->head) {
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
  } else {
    node->next = node->prev = node;
    list->head = list->cursorB = node;
  }
  list->cursorA = node;
  ++list->count;
}

// Takes the last entry's node out of the list again, as UT_ListRemove
// towards the previous entry with cursor A on it does.
void UnlinkLast(UT_List* list) {
  UT_ListNode* node = list->head->prev;
  UT_ListNode* to = nullptr;
  if (node->next != node) {
    to = node->prev;
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  if (list->head == node) list->head = to;
  if (list->cursorA == node) list->cursorA = to;
  if (list->cursorB == node) list->cursorB = to;
  --list->count;
}

}  // namespace

// An empty dict in the record, with no index and no blocks.
static UT_Dict* InitDict(UT_Dict* dict) {
  dict->lastHit = nullptr;
  dict->blocks = nullptr;
  dict->carve = nullptr;
  dict->room = 0;
  dict->ownList = UT_List{};
  dict->list = &dict->ownList;
  dict->slots = nullptr;
  dict->capacity = 0;
  dict->serial = ++gSerials;
  dict->edits = 0;
  dict->inlineParts = 0;
  return dict;
}

UT_Dict* UT_DictCreate() {
  UT_Dict* dict = static_cast<UT_Dict*>(UT_Malloc(sizeof(UT_Dict)));
  return dict ? InitDict(dict) : nullptr;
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
      dict->slots ? *Slot(dict, name, HashName(name))
                  : Walk(dict, [name](UT_DictEntry* x) { return std::strcmp(x->name, name) == 0; });
  if (!e) return 0;
  if (entry) *entry = e;
  return 1;
}

UT_DictEntry* UT_DictLookupName(UT_Dict* dict, const char* name) {
  UT_DictEntry* e = nullptr;
  return UT_DictFindName(dict, name, &e) ? e : nullptr;
}

UT_DictEntry* UT_DictLookupNameOf(UT_Dict* dict, UT_DictEntry* entry) {
  if (!dict || !entry) return nullptr;
  if (!dict->slots) return UT_DictLookupName(dict, entry->name);
  return *Slot(dict, entry->name, LeadOf(entry)->hash);
}

// Carves an entry under `name` (`length` bytes with its zero, of hash
// `hash`) and appends it to the list; the caller puts it in the index. The
// entry, its name and `valueSize` zeroed bytes for its value (then the
// entry's value) are one piece.
static UT_DictEntry* Append(UT_Dict* dict, const char* name, size_t length, size_t hash,
                            void* value, size_t valueSize) {
  const size_t named = sizeof(Lead) + sizeof(UT_DictEntry) + length;
  const size_t valueAt = RoundUp(named);
  char* at =
      static_cast<char*>(Carve(dict, valueSize ? valueAt + RoundUp(valueSize) : RoundUp(named)));
  if (!at) return nullptr;
  auto* lead = reinterpret_cast<Lead*>(at);
  auto* e = reinterpret_cast<UT_DictEntry*>(lead + 1);
  e->name = static_cast<char*>(std::memcpy(InlineName(e), name, length));
  e->value = valueSize ? std::memset(at + valueAt, 0, valueSize) : value;
  lead->hash = hash;
  Link(dict->list, &lead->node, e);
  return e;
}

// Adds under a free name (of `length` bytes with its zero and of hash
// `hash`) at the end of the list and to the index, which grows first to
// stay at most half full; the name's slot is searched once (again only when
// the index grows).
static UT_DictEntry* AddHashed(UT_Dict* dict, const char* name, size_t length, size_t hash,
                               void* value, size_t valueSize) {
  UT_DictEntry** free = nullptr;
  if (dict->slots) {
    free = Slot(dict, name, hash);
    if (*free) return nullptr;
  } else if (UT_DictFindName(dict, name, nullptr)) {
    return nullptr;
  }
  const size_t count = static_cast<size_t>(dict->list->count) + 1;
  if (!dict->slots || 2 * count > dict->capacity) {
    Reindex(dict, CapacityFor(count, dict->capacity));
    free = dict->slots ? FreeSlot(dict, hash) : nullptr;
  }
  UT_DictEntry* e = Append(dict, name, length, hash, value, valueSize);
  if (!e) return nullptr;
  if (free) *free = e;
  dict->lastHit = e;
  return e;
}

static UT_DictEntry* Add(UT_Dict* dict, const char* name, void* value, size_t valueSize) {
  if (!dict || !dict->list || !name || valueSize > (SIZE_MAX >> 2)) return nullptr;
  size_t length = 0;
  const size_t hash = HashName(name, &length);
  return AddHashed(dict, name, length + 1, hash, value, valueSize);
}

UT_DictEntry* UT_DictAddSizedHashed(UT_Dict* dict, const char* name, size_t length, size_t hash,
                                    size_t valueSize) {
  if (!dict || !dict->list || !name || valueSize > (SIZE_MAX >> 2) || length > (SIZE_MAX >> 2))
    return nullptr;
  return AddHashed(dict, name, length + 1, hash, nullptr, valueSize);
}

size_t UT_DictHashName(const char* name, size_t* length) {
  return HashName(name, length);
}

void UT_DictReserve(UT_Dict* dict, size_t entries) {
  if (!dict || !dict->list || entries > (SIZE_MAX >> 2)) return;
  const size_t capacity = CapacityFor(entries, dict->capacity);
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
    UT_DictEntry* made = Add(out, e->name, nullptr, 0);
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
        UnlinkLast(out->list);
      }
      UT_DictDestroy(out, copy ? release : nullptr, user);
      return nullptr;
    }
  } while (UT_ListSetCursor(list, UT_MOVE_NEXT, UT_CURSOR_A) != 0);
  out->lastHit = nullptr;  // nothing was asked of the copy yet
  return out;
}

void UT_DictDestroy(UT_Dict* dict, UT_DictReleaseFn release, void* user) {
  if (!dict) return;
  if (UT_ListNode* head = dict->list->head) {
    UT_ListNode* node = head;
    do {
      UT_ListNode* next = node->next;
      auto* e = static_cast<UT_DictEntry*>(node->element);
      if (release) release(e->value, user);
      if (e->name != InlineName(e)) std::free(e->name);
      node = next;
    } while (node != head);
  }
  // The oldest block of a clone is part of the dict's own allocation.
  for (auto* block = static_cast<Block*>(dict->blocks); block;) {
    Block* next = block->next;
    if (next || !(dict->inlineParts & kInlineBlock)) UT_Free(block);
    block = next;
  }
  if (!(dict->inlineParts & kInlineSlots)) UT_Free(dict->slots);
  if (!(dict->inlineParts & kInlineRecord)) UT_Free(dict);
}

namespace {

// Where a clone's parts lie in its bytes: the dict, its index and its first
// block, one after the other.
struct CloneLayout {
  const char* base;  // the source's entries
  size_t used;       // their bytes
  size_t capacity;
  size_t room;
  size_t slotsAt;
  size_t blockAt;
  size_t bytes;
};

// The layout of a clone of `source`; false when the source cannot be cloned.
bool LayOutClone(const UT_Dict* source, size_t entries, size_t room, CloneLayout* out) {
  if (!source || !source->list || entries > (SIZE_MAX >> 4) || room > (SIZE_MAX >> 4)) return false;
  const UT_List* list = source->list;
  const auto* from = static_cast<const Block*>(source->blocks);
  if (list->head ? !from || from->next : from != nullptr) return false;
  out->base = from ? reinterpret_cast<const char*>(from + 1) : nullptr;
  out->used = from ? static_cast<size_t>(source->carve - out->base) : 0;
  if (list->head) {
    const UT_ListNode* node = list->head;
    do {
      auto* e = static_cast<UT_DictEntry*>(node->element);
      if (e->name != InlineName(e)) return false;
      node = node->next;
    } while (node != list->head);
  }
  out->capacity = CapacityFor(std::max(entries, static_cast<size_t>(list->count)));
  out->room = RoundUp(std::max(room, out->used));
  out->slotsAt = RoundUp(sizeof(UT_Dict));
  out->blockAt = out->slotsAt + RoundUp(out->capacity * sizeof(UT_DictEntry*));
  out->bytes = out->blockAt + sizeof(Block) + out->room;
  return true;
}

UT_Dict* CloneInto(char* bytes, const UT_Dict* source, const CloneLayout& at) {
  UT_Dict* dict = InitDict(reinterpret_cast<UT_Dict*>(bytes));
  dict->slots = reinterpret_cast<UT_DictEntry**>(bytes + at.slotsAt);
  std::memset(dict->slots, 0, at.capacity * sizeof(UT_DictEntry*));
  dict->capacity = at.capacity;
  auto* block = reinterpret_cast<Block*>(bytes + at.blockAt);
  block->next = nullptr;
  block->size = sizeof(Block) + at.room;
  char* to = reinterpret_cast<char*>(block + 1);
  dict->blocks = block;
  dict->carve = to + at.used;
  dict->room = at.room - at.used;
  dict->inlineParts = kInlineSlots | kInlineBlock;
  const UT_List* list = source->list;
  if (!list->head) return dict;
  // The entries' bytes as they are, then every pointer into the source's
  // block moved to the same place in the copy's. The nodes and entries are
  // all in the block (the names too, as LayOutClone saw); a value or a
  // cursor may be elsewhere or null.
  std::memcpy(to, at.base, at.used);
  const ptrdiff_t by = to - at.base;
  auto inBlock = [by](auto* p) {
    return reinterpret_cast<decltype(p)>(reinterpret_cast<char*>(p) + by);
  };
  auto moved = [base = at.base, used = at.used, inBlock](auto* p) {
    const char* c = reinterpret_cast<const char*>(p);
    return c >= base && c < base + used ? inBlock(p) : p;
  };
  UT_List* out = dict->list;
  *out = *list;
  out->head = inBlock(list->head);
  out->cursorA = moved(list->cursorA);
  out->cursorB = moved(list->cursorB);
  dict->lastHit = moved(source->lastHit);
  UT_ListNode* node = out->head;
  do {
    node->next = inBlock(node->next);
    node->prev = inBlock(node->prev);
    auto* e = static_cast<UT_DictEntry*>(node->element = inBlock(node->element));
    e->name = InlineName(e);
    e->value = moved(e->value);
    *FreeSlot(dict, LeadOf(e)->hash) = e;
    node = node->next;
  } while (node != out->head);
  return dict;
}

}  // namespace

UT_Dict* UT_DictClone(const UT_Dict* source, size_t entries, size_t room) {
  CloneLayout at;
  if (!LayOutClone(source, entries, room, &at)) return nullptr;
  auto* bytes = static_cast<char*>(UT_Malloc(at.bytes));
  return bytes ? CloneInto(bytes, source, at) : nullptr;
}

size_t UT_DictCloneBytes(const UT_Dict* source, size_t entries, size_t room) {
  CloneLayout at;
  return LayOutClone(source, entries, room, &at) ? at.bytes : 0;
}

UT_Dict* UT_DictCloneIn(void* memory, const UT_Dict* source, size_t entries, size_t room) {
  CloneLayout at;
  if (!memory || !LayOutClone(source, entries, room, &at)) return nullptr;
  UT_Dict* dict = CloneInto(static_cast<char*>(memory), source, at);
  dict->inlineParts |= kInlineRecord;
  return dict;
}

UT_Dict* UT_DictCreateIn(void* memory) {
  if (!memory) return nullptr;
  UT_Dict* dict = InitDict(static_cast<UT_Dict*>(memory));
  dict->inlineParts = kInlineRecord;
  return dict;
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
  LeadOf(entry)->hash = HashName(copy);
  if (dict->slots) *FreeSlot(dict, LeadOf(entry)->hash) = entry;
  // A new name is an edit as a new value is: what was found under the old
  // name is no longer there.
  ++dict->edits;
  return 1;
}

void UT_DictTouch(UT_Dict* dict) {
  if (dict) ++dict->edits;
}
