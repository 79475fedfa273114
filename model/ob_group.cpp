// Groups: records, names, membership, property references in texts, and
// the per-sheet active-group lists that pointer tracking searches.
#include "model/ob_group.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/ut_pool.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_extent.h"
#include "model/ob_group_index.h"
#include "model/ob_group_property.h"
#include "model/ob_object.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Cut of names copied into the window's 257-character target fields and of
// property names found in texts.
constexpr size_t kNameCut = 256;

bool IsGroup(const void* record) {
  return OB_RecordKind(record) == OB_KIND_GROUP;
}

bool IsSheet(const void* record) {
  return OB_RecordKind(record) == OB_KIND_SHEET;
}

OB_Group* GroupOfLink(OB_ListLink* link) {
  return OB_ListRecord<OB_Group>(link);
}

OB_ActiveGroupEntry* EntryOfLink(OB_ListLink* link) {
  return OB_ListRecord<OB_ActiveGroupEntry>(link);
}

// A new null-ended array of the pointers, 0 with null for none.
template <typename T>
int HandOut(const std::vector<T*>& all, T*** out, int* count) {
  if (all.empty()) return 0;
  T** array = static_cast<T**>(std::calloc(all.size() + 1, sizeof(T*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  std::memcpy(array, all.data(), all.size() * sizeof(T*));
  *out = array;
  *count = static_cast<int>(all.size());
  return 0;
}

// The words a group made from a metafile holds so often that its fields
// point at these rather than at copies: the default flash colour and the
// usual group types. A field of a group's record may point here; copies
// handed out never do.
constexpr char kGroupWords[][10] = {"red", "grobject", "para", "subpara", "layer"};
// A group made from a metafile flashes in the first word, without a look-up.
static_assert(std::string_view(kGroupWords[0]) == "red");

bool IsGroupWord(const char* text) {
  const auto at = reinterpret_cast<uintptr_t>(text);
  const auto first = reinterpret_cast<uintptr_t>(&kGroupWords[0][0]);
  return at >= first && at < first + sizeof kGroupWords;
}

// The constant word equal to the text, else a copy of it (null when out of
// memory).
char* GroupWordOrCopy(const char* text) {
  for (const char* word : kGroupWords)
    if (std::strcmp(word, text) == 0) return const_cast<char*>(word);
  return UT_StrDup(text);
}

bool Dup(char** slot, const char* text) {
  char* copy = nullptr;
  if (text && !(copy = UT_StrDup(text))) return false;
  OB_FreeGroupText(*slot);
  *slot = copy;
  return true;
}

UT_Pool* MakeRecordPool(size_t size) {
  UT_Pool* made = nullptr;
  const int block = static_cast<int>(size);
  return UT_PoolCreate(&made, UT_PoolBlocksFillingSpan(1024, block), block) == 0 ? made : nullptr;
}

// A load makes an active entry for each group that takes pointer events,
// by the thousand, and the next load frees them all: blocks carved in turn
// keep them together without a heap call each.
UT_Pool* EntryPool() {
  static UT_Pool* const entries = MakeRecordPool(sizeof(OB_ActiveGroupEntry));
  return entries;
}

// Empties the sheet's active list.
void FreeEntries(OB_Sheet* sheet) {
  OB_ListHead* list = &sheet->more->activeGroups;
  OB_DropActiveEntries(sheet);
  for (OB_ListLink* l = list->head; l;) {
    OB_ListLink* next = l->next;
    UT_PoolFree(EntryPool(), EntryOfLink(l));
    l = next;
  }
  *list = OB_ListHead{};
}

// The group's entry in its sheet's active list, found through the entry
// index: pointer tracking and every update ask for it.
OB_ActiveGroupEntry* FindEntry(OB_Sheet* sheet, OB_Group* group) {
  return OB_FindActiveEntry(sheet, group);
}

// Unlinks and frees an entry of the sheet's active list.
void UnlinkEntry(OB_Sheet* sheet, OB_ActiveGroupEntry* e) {
  OB_DropActiveEntry(sheet, e);
  OB_ListUnlink(&sheet->more->activeGroups, &e->link);
  UT_PoolFree(EntryPool(), e);
}

// Takes a group's entry out of its sheet's active list, so that pointer
// tracking never reaches a group that is gone.
void DropEntry(OB_Group* group) {
  if (!IsSheet(group->sheet)) return;
  if (OB_ActiveGroupEntry* e = FindEntry(group->sheet, group)) UnlinkEntry(group->sheet, e);
}

bool Qualifies(int hasEvent, int pickMode) {
  return (hasEvent || (pickMode & OB_PICK_ALL_GROUPS)) &&
         (pickMode & (OB_PICK_ALL_GROUPS | OB_PICK_EVENT_GROUPS));
}

// The entry's extent: the group's own objects, else its sheet members.
int EntryExtent(OB_ActiveGroupEntry* e) {
  UT_Point min{}, max{};
  int result = e->group->objects.count > 0 ? OB_GetGroupMemberExtent(e->group, &min, &max)
                                           : OB_GetObjectExtent(e->group, &min, &max);
  if (result != 0) return 1;
  e->extent[0] = min.x;
  e->extent[1] = min.y;
  e->extent[2] = max.x;
  e->extent[3] = max.y;
  return 0;
}

OB_ActiveGroupEntry* AppendEntry(OB_Sheet* sheet, OB_Group* group) {
  OB_SheetMore* more = OB_OwnSheetMore(sheet);
  if (!more) return nullptr;
  void* block = nullptr;
  if (!EntryPool() || UT_PoolAllocZero(EntryPool(), &block) != 0 || !block) return nullptr;
  auto* e = static_cast<OB_ActiveGroupEntry*>(block);
  e->group = group;
  OB_ListAppend(&more->activeGroups, &e->link);
  OB_NoteActiveEntry(sheet, e);
  return e;
}

// The group's text property of that name, when it has a value.
OB_GroupProperty* TextProperty(OB_Group* group, const char* name) {
  if (!IsGroup(group) || !name) return nullptr;
  OB_GroupProperty* p = nullptr;
  OB_FindGroupProperty(group, name, &p);
  if (!p || p->definition.kind != TA_KIND_TEXT || !p->definition.hasValue ||
      !p->definition.text.value)
    return nullptr;
  return p;
}

// The 16-bit text of a text or callout object, or null.
const uint16_t* ObjectText(OB_Object* o) {
  if (o->kind == OB_KIND_TEXT) return o->record.text.content.text;
  if (o->kind == OB_KIND_CALLOUT && o->record.heap)
    return static_cast<HV_CalloutObject*>(o->record.heap)->content.text;
  return nullptr;
}

// 1 when the text refers to the property and the group resolves it.
bool RefersTo(const uint16_t* text, OB_Group* group, const char* name) {
  if (!text) return false;
  OB_PropertyReference r{text, group, name, nullptr};
  return OB_ReplacePropertyReference(&r) == 0;
}

}  // namespace

// ---- records and lists -----------------------------------------------------

namespace {
// Each name of a sheet's groups list to the first group of the list that
// carries it, which is the group a walk of the list finds. A metafile with
// thousands of named structures looks a name up for each, and a walk per
// lookup made loading quadratic in the number of groups. The table is
// flat: slots probed in turn, each holding a name's 64-bit hash and its
// group, so a look-up reads one run of slots and growing moves slots
// without hashing or allocating per name. The hash stands for the name it
// was entered under: the group found is checked against the name asked
// for, and one that does not carry it (renamed behind the index's back, or
// a name of the same hash) sends the look-up to the walk.
//
// A load makes groups of new names one after another: each look-up of such
// a name would read a slot at a random place of a table far larger than
// the processor's nearest caches, and stall on that read. A small filter
// beside the table (two bits a hash, in some eight bits a slot's worth of
// names) answers most of those look-ups with "not entered" from memory
// that stays cached, and names entered are set aside and put into the
// table a batch at a time, their slots fetched together, before any
// look-up the filter lets through reads the table.
class GroupNames {
 public:
  // The group entered under a name of the name's hash, or null; *hash
  // (may be null) takes the name's hash, for an Add of the same name.
  OB_Group* Find(const char* name, uint64_t* hash = nullptr) {
    const uint64_t h = Hash(name);
    if (hash) *hash = h;
    return Find(h);
  }
  // Enters the group under its name unless a name of that hash has an
  // entry already (the earlier group of the list keeps it). Throws when
  // out of memory, leaving the entries as they were.
  void Add(const char* name, OB_Group* group) { Add(Hash(name), group); }
  // The same for a name of the hash given.
  void Add(uint64_t hash, OB_Group* group) {
    if (Find(hash)) return;
    if ((count_ + 1) * 2 > size_) {
      Settle();
      Grow();
    }
    if (pending_.size() >= kBatch) Settle();
    pending_.push_back({hash, group});
    Mark(hash);
    ++count_;
  }
  void Reserve(size_t names) {
    Settle();
    pending_.reserve(kBatch);
    while (names * 2 > size_) Grow();
  }
  GroupNames() = default;
  GroupNames(const GroupNames&) = delete;
  GroupNames& operator=(const GroupNames&) = delete;
  ~GroupNames() { UT_FreeBulk(slots_, size_ * sizeof(Slot)); }

 private:
  struct Slot {
    uint64_t hash;
    OB_Group* group;  // null: a free slot
  };
  static constexpr size_t kBatch = 64;

  OB_Group* Find(uint64_t hash) {
    if (!MayHold(hash)) return nullptr;
    Settle();
    const size_t mask = size_ - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.group) return nullptr;
      if (slot.hash == hash) return slot.group;
    }
  }

  // The filter's two bits of a hash, from bits of it the slot index does
  // not use (a table of 2^32 slots is never reached).
  std::pair<uint64_t, uint64_t> FilterBits(uint64_t hash) const {
    const uint64_t mask = filter_.size() * 64 - 1;
    return {(hash >> 32) & mask, (hash >> 48 | hash << 16) & mask};
  }
  bool MayHold(uint64_t hash) const {
    if (filter_.empty()) return false;
    const auto [a, b] = FilterBits(hash);
    return (filter_[a >> 6] >> (a & 63) & 1) && (filter_[b >> 6] >> (b & 63) & 1);
  }
  void Mark(uint64_t hash) {
    const auto [a, b] = FilterBits(hash);
    filter_[a >> 6] |= uint64_t{1} << (a & 63);
    filter_[b >> 6] |= uint64_t{1} << (b & 63);
  }

  // Puts the names set aside into their slots: the table has room for
  // them (Add grows it first), so nothing is allocated. Their first slots
  // are asked for all at once, so that their reads from memory overlap.
  void Settle() {
    if (pending_.empty()) return;
    const size_t mask = size_ - 1;
    for (const Slot& p : pending_) __builtin_prefetch(&slots_[p.hash & mask], 1);
    for (const Slot& p : pending_) {
      size_t i = p.hash & mask;
      while (slots_[i].group) i = (i + 1) & mask;
      slots_[i] = p;
    }
    pending_.clear();
  }

  // Every byte of the name reaches every bit of the hash, the low bits
  // that pick the slot included.
  static uint64_t Hash(const char* name) {
    size_t n = std::strlen(name);
    const char* s = name;
    uint64_t h = n;
    for (; n >= 8; s += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, s, 8);
      h = (h ^ w) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    uint64_t w = 0;
    std::memcpy(&w, s, n);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

  // Doubles the table (nothing is set aside when it is called) and makes
  // the filter anew for it, four filter bits a slot. The slots are a large
  // block (UT_AllocBulk): a table of thousands of names is filled a huge
  // page at a time, not with a fault per page. Throws when out of memory,
  // leaving the table as it was.
  void Grow() {
    const size_t size = size_ == 0 ? 16 : size_ * 2;
    std::vector<uint64_t> filter(size * 4 / 64, 0);
    auto* grown = static_cast<Slot*>(UT_AllocBulk(size * sizeof(Slot)));
    if (!grown) throw std::bad_alloc();
    std::fill(grown, grown + size, Slot{0, nullptr});
    const size_t mask = size - 1;
    for (size_t s = 0; s < size_; ++s) {
      const Slot& slot = slots_[s];
      if (!slot.group) continue;
      size_t i = slot.hash & mask;
      while (grown[i].group) i = (i + 1) & mask;
      grown[i] = slot;
    }
    UT_FreeBulk(slots_, size_ * sizeof(Slot));
    slots_ = grown;
    size_ = size;
    filter_.swap(filter);
    for (size_t s = 0; s < size_; ++s)
      if (slots_[s].group) Mark(slots_[s].hash);
  }

  Slot* slots_ = nullptr;  // size_ of them, a power of two (none at first)
  size_t size_ = 0;
  std::vector<uint64_t> filter_;
  std::vector<Slot> pending_;  // entered, not yet in the table
  size_t count_ = 0;           // names entered, those set aside included
};

GroupNames* NamesOf(OB_Sheet* sheet) {
  // A sheet without groups has no index to build.
  if (!sheet->more) return nullptr;
  OB_SheetMore* more = sheet->more;
  if (more->groupNames) return static_cast<GroupNames*>(more->groupNames);
  auto* names = new (std::nothrow) GroupNames;
  if (!names) return nullptr;
  try {
    names->Reserve(static_cast<size_t>(std::max(more->groups.count, 0)));
    for (OB_ListLink* l = more->groups.head; l; l = l->next) {
      OB_Group* g = GroupOfLink(l);
      if (g->properties.name) names->Add(g->properties.name, g);
    }
  } catch (...) {
    delete names;
    return nullptr;
  }
  more->groupNames = names;
  return names;
}

// A walk of the list: the answer when the index cannot be built.
OB_Group* WalkForGroup(OB_Sheet* sheet, const char* name) {
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
    OB_Group* g = GroupOfLink(l);
    if (g->properties.name && std::strcmp(g->properties.name, name) == 0) return g;
  }
  return nullptr;
}
}  // namespace

void OB_ForgetGroupNames(OB_Sheet* sheet) {
  if (!IsSheet(sheet) || !sheet->more || !sheet->more->groupNames) return;
  delete static_cast<GroupNames*>(sheet->more->groupNames);
  sheet->more->groupNames = nullptr;
}

// A load makes a group for each named structure and a property record for
// each that carries one, by the thousand: blocks carved in turn keep them
// next to each other, without a heap call each.
UT_Pool* OB_GroupRecordPool(int kind) {
  static UT_Pool* const groups = MakeRecordPool(sizeof(OB_Group));
  static UT_Pool* const properties = MakeRecordPool(sizeof(OB_GroupProperty));
  return kind == OB_KIND_GROUP ? groups : kind == OB_KIND_GROUP_PROPERTY ? properties : nullptr;
}

OB_Group* OB_NewGroupCopy(OB_Sheet* sheet, OB_Group* source) {
  UT_Pool* pool = OB_GroupRecordPool(OB_KIND_GROUP);
  void* block = nullptr;
  if (!pool || UT_PoolAllocZero(pool, &block) != 0 || !block) return nullptr;
  auto* g = static_cast<OB_Group*>(block);
  g->kind = OB_KIND_GROUP;
  g->sheet = sheet;
  g->source = source ? source : g;
  return g;
}

OB_Group* OB_NewGroup(OB_Sheet* sheet) {
  return OB_NewGroupCopy(sheet, nullptr);
}

namespace {
// A group name's hash for the index, once it has been worked out.
struct NameHash {
  uint64_t value = 0;
  bool known = false;
};

// OB_AppendGroup of a checked sheet and group, with the hash of the
// group's name when the caller has it.
int AppendGroup(OB_Sheet* sheet, OB_Group* group, const NameHash& hash) {
  OB_SheetMore* more = OB_OwnSheetMore(sheet);
  if (!more) return 1;
  OB_ListAppend(&more->groups, &group->link);
  // The last of the list: an earlier group of the same name keeps its entry.
  if (auto* names = static_cast<GroupNames*>(more->groupNames); names && group->properties.name) {
    try {
      hash.known ? names->Add(hash.value, group) : names->Add(group->properties.name, group);
    } catch (...) {
      OB_ForgetGroupNames(sheet);
    }
  }
  return 0;
}
}  // namespace

int OB_AppendGroup(OB_Sheet* sheet, OB_Group* group) {
  if (!IsSheet(sheet) || !IsGroup(group)) return 1;
  return AppendGroup(sheet, group, NameHash{});
}

namespace {
int AddGroup(OB_Sheet* sheet, const OB_GroupProperties* properties, OB_Group** out,
             OB_Group* source, bool checkName) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  if (!properties || !properties->name) return OB_Fail(OB_ERR_GROUP_WITHOUT_NAME);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (checkName && OB_FindGroup(sheet, properties->name)) return OB_Fail(OB_ERR_GROUP_NAME_USED);
  OB_Group* g = OB_NewGroupCopy(sheet, source);
  if (!g) return OB_Fail(OB_ERR_NO_MEMORY);
  if (OB_CopyGroupProperties(&g->properties, properties, OB_GP_ALL) != 0) {
    OB_FreeGroup(g);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  if (OB_AppendGroup(sheet, g) != 0) {
    OB_FreeGroup(g);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *out = g;
  return 0;
}
}  // namespace

int OB_AddGroup(OB_Sheet* sheet, const OB_GroupProperties* properties, OB_Group** group) {
  return AddGroup(sheet, properties, group, nullptr, true);
}

int OB_AddGroupCopy(OB_Sheet* sheet, const OB_GroupProperties* properties, OB_Group** group,
                    OB_Group* source) {
  return AddGroup(sheet, properties, group, source, false);
}

namespace {
// OB_FindGroup of a checked sheet and name; *hash (may be null) takes the
// name's hash when the index was asked.
OB_Group* FindGroup(OB_Sheet* sheet, const char* name, NameHash* hash) {
  GroupNames* names = NamesOf(sheet);
  if (!names) return WalkForGroup(sheet, name);
  uint64_t h = 0;
  OB_Group* g = names->Find(name, &h);
  if (hash) *hash = NameHash{h, true};
  if (!g) return nullptr;
  // A name changed behind the index's back, or another name of the same
  // hash: build it again.
  if (g->sheet == sheet && g->properties.name && std::strcmp(g->properties.name, name) == 0)
    return g;
  OB_ForgetGroupNames(sheet);
  return WalkForGroup(sheet, name);
}
}  // namespace

OB_Group* OB_FindGroup(OB_Sheet* sheet, const char* name) {
  if (!IsSheet(sheet) || !name) return nullptr;
  return FindGroup(sheet, name, nullptr);
}

OB_Group* OB_ListGroupUnderItsName(OB_Sheet* sheet, OB_Group* group) {
  if (!IsSheet(sheet) || !IsGroup(group) || !group->properties.name) return nullptr;
  // The name is hashed once, for the look-up and the entry both.
  NameHash hash;
  if (OB_Group* listed = FindGroup(sheet, group->properties.name, &hash)) return listed;
  return AppendGroup(sheet, group, hash) == 0 ? group : nullptr;
}

OB_Group* OB_FindGroupBySource(OB_Sheet* sheet, OB_Group* source) {
  if (!IsSheet(sheet)) return nullptr;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    if (GroupOfLink(l)->source == source) return GroupOfLink(l);
  return nullptr;
}

int OB_IsGroupNameFree(OB_Group* group) {
  if (!IsGroup(group) || !IsSheet(group->sheet) || !group->properties.name) return 0;
  return OB_FindGroup(group->sheet, group->properties.name) ? 0 : 1;
}

OB_Group* OB_FindOrAddGroupFromMetafile(OB_Sheet* sheet, const OB_MetafileGroupNames* names) {
  return OB_FindOrMakeGroupFromMetafile(sheet, names, nullptr);
}

OB_Group* OB_FindOrMakeGroupFromMetafile(OB_Sheet* sheet, const OB_MetafileGroupNames* names,
                                         int* listed) {
  if (listed) *listed = 0;
  // The metafile strings come here already in the system's character set;
  // the loader's character-set conversion runs before.
  if (!names || !names->name || !names->name[0]) return nullptr;
  if (OB_Group* g = OB_FindGroup(sheet, names->name)) {
    if (listed) *listed = 1;
    return g;
  }
  // The part after the first ":grp:" tag. Names are short: a scan in place
  // runs fewer instructions than the library's search for the tag, and no
  // code of its own for each group of a load.
  const char* name = names->name;
  for (const char* s = name; *s; ++s) {
    if (s[0] == ':' && s[1] == 'g' && s[2] == 'r' && s[3] == 'p' && s[4] == ':') {
      name = s + 5;
      break;
    }
  }
  OB_Group* g = OB_NewGroup(sheet);
  if (!g) return nullptr;
  OB_GroupProperties& p = g->properties;
  p.sensitivity = 1;
  p.visibility = 1;
  p.name = UT_StrDup(name);
  p.flashColor = const_cast<char*>(kGroupWords[0]);
  if (names->description && names->description[0])
    p.description = GroupWordOrCopy(names->description);
  if (!p.name || !p.flashColor || (names->description && names->description[0] && !p.description)) {
    OB_FreeGroup(g);
    return nullptr;
  }
  return g;
}

void OB_FreeGroup(OB_Group* group) {
  if (!IsGroup(group)) return;
  DropEntry(group);
  OB_FreeGroupPropertyFields(&group->properties, OB_GP_ALL, 0);
  for (OB_ListLink* l = group->propertyList.head; l;) {
    OB_ListLink* next = l->next;
    OB_FreeGroupProperty(OB_ListRecord<OB_GroupProperty>(l));
    l = next;
  }
  OB_RemoveAllGroupObjects(group);
  group->kind = -1;  // a stale pointer no longer reads as a group
  UT_PoolFree(OB_GroupRecordPool(OB_KIND_GROUP), group);
}

void OB_DeleteGroup(OB_Group* group) {
  if (!IsGroup(group) || !IsSheet(group->sheet)) return;
  OB_Sheet* sheet = group->sheet;
  // A group that objects of the sheet still name stays.
  if (OB_GroupHasSheetMembers(group)) return;
  // A sheet that never listed a group has no block of its rarely used parts.
  if (sheet->more) {
    OB_ListUnlink(&sheet->more->groups, &group->link);
    OB_ForgetGroupNames(sheet);
    if (sheet->more->targetGroup == group) sheet->more->targetGroup = nullptr;
  }
  OB_FreeGroup(group);
}

namespace {
void FreeGroupList(OB_ListHead* list) {
  for (OB_ListLink* l = list->head; l;) {
    OB_ListLink* next = l->next;
    OB_FreeGroup(GroupOfLink(l));
    l = next;
  }
  *list = OB_ListHead{};
}
}  // namespace

void OB_FreeSheetGroups(OB_Sheet* sheet) {
  if (!IsSheet(sheet) || !sheet->more) return;
  // The entries go first, so that no group freed looks for its own.
  FreeEntries(sheet);
  FreeGroupList(&sheet->more->groups);
  OB_ForgetGroupNames(sheet);
  sheet->more->targetGroup = nullptr;
  OB_ForgetGroupIndexes(sheet);
}

void OB_FreePasteBufferGroups(void) {
  if (OB_Application* app = OB_GetApplication()) FreeGroupList(&app->pasteGroups);
}

int OB_ListGroups(OB_Sheet* sheet, OB_Group*** groups, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (groups) *groups = nullptr;
  if (count) *count = 0;
  if (!groups || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  std::vector<OB_Group*> all;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    all.push_back(GroupOfLink(l));
  return HandOut(all, groups, count);
}

int OB_ListGroupObjects(OB_Group* group, OB_Object*** objects, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group) || !IsSheet(group->sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Counted, then copied straight into the array handed out: the member
  // index answers both walks in the group's own size.
  int n = 0;
  OB_VisitGroupSheetMembers(
      group, [](OB_Object*, void* seen) { ++*static_cast<int*>(seen); }, &n);
  if (n == 0) return 0;
  auto** array =
      static_cast<OB_Object**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(OB_Object*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_Object** at = array;
  OB_VisitGroupSheetMembers(
      group, [](OB_Object* member, void* next) { *(*static_cast<OB_Object***>(next))++ = member; },
      &at);
  *objects = array;
  *count = n;
  return 0;
}

int OB_IsGroupInModel(OB_Group* group) {
  // The group may be a stale pointer: it is compared with the listed links
  // before anything is read through it.
  OB_Application* app = OB_GetApplication();
  if (!app || !group) return 0;
  for (OB_ListLink* w = app->windows.head; w; w = w->next) {
    auto* window = OB_ListRecord<OB_Window>(w);
    for (OB_ListLink* s = window->sheets.head; s; s = s->next) {
      auto* sheet = OB_ListRecord<OB_Sheet>(s);
      if (OB_ListContains(&OB_SheetMoreOf(sheet)->groups, &group->link))
        return IsGroup(group) ? 1 : 0;
    }
  }
  return 0;
}

// ---- properties and membership ---------------------------------------------

int OB_CopyGroupProperties(OB_GroupProperties* dst, const OB_GroupProperties* src, unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!dst || !src) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (dst == src) return 0;
  struct Field {
    unsigned bit;
    char* OB_GroupProperties::*member;
  };
  static const Field strings[] = {{OB_GP_NAME, &OB_GroupProperties::name},
                                  {OB_GP_DESCRIPTION, &OB_GroupProperties::description},
                                  {OB_GP_COMMENT, &OB_GroupProperties::comment},
                                  {OB_GP_COLOR, &OB_GroupProperties::color},
                                  {OB_GP_FLASH_COLOR, &OB_GroupProperties::flashColor},
                                  {OB_GP_FURTHER, &OB_GroupProperties::further}};
  bool ok = true;
  for (const Field& f : strings)
    if ((mask & f.bit) && !Dup(&(dst->*f.member), src->*f.member)) ok = false;
  if (mask & OB_GP_COMMENT_WORD) dst->commentWord = src->commentWord;
  if (mask & OB_GP_SENSITIVITY) dst->sensitivity = src->sensitivity;
  if (mask & OB_GP_VISIBILITY) dst->visibility = src->visibility;
  return ok ? 0 : OB_Fail(OB_ERR_NO_MEMORY);
}

void OB_FreeGroupPropertyFields(OB_GroupProperties* p, unsigned mask, int freeBlock) {
  if (!p) return;
  for (auto [bit, member] : {std::pair{OB_GP_NAME, &OB_GroupProperties::name},
                             std::pair{OB_GP_DESCRIPTION, &OB_GroupProperties::description},
                             std::pair{OB_GP_COMMENT, &OB_GroupProperties::comment},
                             std::pair{OB_GP_COLOR, &OB_GroupProperties::color},
                             std::pair{OB_GP_FLASH_COLOR, &OB_GroupProperties::flashColor},
                             std::pair{OB_GP_FURTHER, &OB_GroupProperties::further}}) {
    if (mask & bit) {
      OB_FreeGroupText(p->*member);
      p->*member = nullptr;
    }
  }
  if (freeBlock) std::free(p);
}

void OB_FreeGroupText(char* text) {
  if (!IsGroupWord(text)) std::free(text);
}

int OB_GetGroupProperties(OB_Group* group, OB_GroupProperties** copy, unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (copy) *copy = nullptr;
  if (!copy) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (group && !IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* out = static_cast<OB_GroupProperties*>(std::calloc(1, sizeof(OB_GroupProperties)));
  if (!out) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_GroupProperties defaults{};
  defaults.sensitivity = 1;
  defaults.visibility = 1;
  defaults.flashColor = const_cast<char*>("red");
  if (OB_CopyGroupProperties(out, group ? &group->properties : &defaults, mask) != 0) {
    OB_FreeGroupPropertyFields(out, OB_GP_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *copy = out;
  return 0;
}

int OB_FreeGroupProperties(OB_GroupProperties* properties, unsigned mask) {
  OB_FreeGroupPropertyFields(properties, mask, 1);
  return 0;
}

int OB_PutGroupProperties(OB_Group* group, const OB_GroupProperties* properties, unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!properties) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (mask & OB_GP_NAME) OB_ForgetGroupNames(group->sheet);
  return OB_CopyGroupProperties(&group->properties, properties, mask);
}

OB_Group* OB_GetObjectGroupRef(void* object) {
  if (!object || !OB_IsGraphicKind(OB_RecordKind(object))) return nullptr;
  return OB_ObjectGroup(static_cast<OB_Object*>(object));
}

int OB_GetObjectGroup(void* object, OB_Group** group) {
  OB_SetLastError(OB_ERR_NONE);
  if (group) *group = nullptr;
  if (!object || !group) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!OB_IsGraphicKind(OB_RecordKind(object))) return OB_Fail(OB_ERR_BAD_OBJECT);
  *group = OB_GetObjectGroupRef(object);
  return 0;
}

void OB_SetObjectGroupRef(OB_Object* object, OB_Group* group) {
  void* r = OB_KindRecord(object);
  if (!r) return;
  if (OB_ObjectGroup(object) != group) {
    OB_MarkGroupMembersChanged(object);
    // A text's group decides how it is drawn.
    if (object->kind == OB_KIND_TEXT) OB_MarkSheetTextFactsChanged(object);
  }
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      static_cast<HV_CalloutObject*>(r)->group = group;
      break;
    case OB_KIND_CELL_ARRAY:
      static_cast<HV_CellArrayObject*>(r)->group = group;
      break;
    case OB_KIND_ARC:
      static_cast<HV_ArcObject*>(r)->group = group;
      break;
    case OB_KIND_POLYLINE:
      static_cast<HV_PolylineObject*>(r)->group = group;
      break;
    case OB_KIND_POLYMARKER:
      static_cast<HV_PolymarkerObject*>(r)->group = group;
      break;
    case OB_KIND_TEXT:
      static_cast<HV_TextObject*>(r)->group = group;
      break;
    case OB_KIND_TILE_ARRAY:
      static_cast<HV_TileArrayObject*>(r)->group = group;
      break;
    case OB_KIND_REGULAR_POLYGON:
      static_cast<HV_PolygonObject*>(r)->group = group;
      break;
    case OB_KIND_SYMBOL_INSTANCE:
      static_cast<HV_SymbolInstanceObject*>(r)->group = group;
      break;
    case OB_KIND_BEZIER:
      static_cast<HV_BezierObject*>(r)->group = group;
      break;
    default:
      break;
  }
}

int OB_SetObjectGroup(void* object, void* group) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !OB_IsGraphicKind(OB_RecordKind(object)) || (group && !IsGroup(group)))
    return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_SetObjectGroupRef(static_cast<OB_Object*>(object), static_cast<OB_Group*>(group));
  return 0;
}

int OB_CopySheetGroups(OB_Sheet* destination, OB_Sheet* source) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsSheet(destination) || !IsSheet(source)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Each source group's copy, kept as it is made: the objects that name a
  // source group find its copy at once, not by a walk of the groups.
  std::unordered_map<const OB_Group*, OB_Group*> copies;
  for (OB_ListLink* l = OB_SheetMoreOf(source)->groups.head; l; l = l->next) {
    OB_Group* from = GroupOfLink(l);
    OB_Group* copy = nullptr;
    if (OB_AddGroupCopy(destination, &from->properties, &copy, from) != 0) return 1;
    try {
      copies.emplace(from, copy);
    } catch (const std::bad_alloc&) {
      return OB_Fail(OB_ERR_NO_MEMORY);
    }
    for (OB_ListLink* p = from->propertyList.head; p; p = p->next) {
      OB_GroupProperty* added = nullptr;
      if (OB_AddGroupProperty(copy, &OB_ListRecord<OB_GroupProperty>(p)->definition, &added) != 0)
        return 1;
    }
    for (OB_ListLink* o = from->objects.head; o; o = o->next) {
      OB_GroupObjectCopy request{copy, OB_ObjectOfLink(o), nullptr};
      if (OB_CopyObjectToGroup(&request) != 0) return 1;
    }
  }
  // Objects of the destination that name a copied group name its copy.
  for (OB_ListLink* l = destination->objects.head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    OB_Group* g = OB_GetObjectGroupRef(o);
    if (g && g->sheet == source) {
      const auto copy = copies.find(g);
      if (copy != copies.end()) OB_SetObjectGroupRef(o, copy->second);
    }
  }
  return 0;
}

// ---- group-property references in texts ------------------------------------

int OB_FindPropertyReference(const uint16_t* text, char* name, int* start, int* end) {
  if (name) name[0] = '\0';
  if (!text) return 1;
  // Characters are read by their low byte, in place: every text measured
  // passes here, and most hold no reference.
  const auto low = [](uint16_t c) { return static_cast<char>(c & 0xff); };
  size_t open = 0;
  while (text[open] && low(text[open]) != '<') ++open;
  // A reference needs at least two characters after its '<'.
  if (!text[open] || !text[open + 1] || !text[open + 2]) return 1;
  size_t close = open + 1;
  while (text[close] && low(text[close]) != '>') ++close;
  if (!text[close]) return 1;
  if (name) {
    const size_t n = std::min(close - open - 1, kNameCut);
    for (size_t i = 0; i < n; ++i) name[i] = low(text[open + 1 + i]);
    name[n] = '\0';
  }
  if (start) *start = static_cast<int>(open);
  if (end) *end = static_cast<int>(close);
  return 0;
}

int OB_GetGroupPropertyText(OB_PropertyText* request) {
  if (!request) return 0;
  request->text = nullptr;
  OB_GroupProperty* p = TextProperty(request->group, request->name);
  if (!p) return 0;
  request->text = UT_StrDup(p->definition.text.value);
  return request->text ? 1 : 0;
}

int OB_ReplacePropertyReference(OB_PropertyReference* request) {
  if (!request) return 1;
  if (request->result) *request->result = nullptr;
  char name[kNameCut + 1];
  int start = 0, end = 0;
  if (OB_FindPropertyReference(request->text, name, &start, &end) != 0) return 1;
  if (request->name && std::strcmp(request->name, name) != 0) return 1;
  OB_PropertyText value{request->group, name, nullptr};
  if (!OB_GetGroupPropertyText(&value)) return 1;
  if (request->result) {
    std::vector<uint16_t> out(request->text, request->text + start);
    for (const char* c = value.text; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
    for (const uint16_t* c = request->text + end + 1; *c; ++c) out.push_back(*c);
    out.push_back(0);
    auto* copy = static_cast<uint16_t*>(std::malloc(out.size() * sizeof(uint16_t)));
    if (!copy) {
      std::free(value.text);
      return 1;
    }
    std::memcpy(copy, out.data(), out.size() * sizeof(uint16_t));
    *request->result = copy;
  }
  std::free(value.text);
  return 0;
}

int OB_GetGroupPropertyPoints(OB_Group* group, const char* name, UT_Point* first,
                              UT_Point* second) {
  if (!IsGroup(group) || !name || !first || !second) return 0;
  OB_GroupProperty* p = nullptr;
  OB_FindGroupProperty(group, name, &p);
  if (!p || p->definition.kind != TA_KIND_NUMBER || !p->definition.hasValue ||
      p->definition.number.count <= 3)
    return 0;
  const double* v = p->definition.number.values;
  *first = {float(v[0]), float(v[1])};
  *second = {float(v[2]), float(v[3])};
  return 1;
}

int OB_LibraryTextsReferenceProperty(const HV_SymbolInstanceObject* instance, OB_Group* group,
                                     const char* name) {
  if (!instance || !IsSheet(instance->symbol)) return OB_Fail(OB_ERR_BAD_OBJECT);
  for (OB_ListLink* l = instance->symbol->objects.head; l; l = l->next)
    if (RefersTo(ObjectText(OB_ObjectOfLink(l)), group, name)) return 0;
  return 1;
}

int OB_ListObjectsReferencingProperty(OB_Group* group, const char* name, OB_Object*** objects,
                                      int* count) {
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  OB_Object** members = nullptr;
  int n = 0;
  if (!objects || !count || OB_ListGroupObjects(group, &members, &n) != 0 || n == 0) return 1;
  std::vector<OB_Object*> found;
  for (int i = 0; i < n; ++i) {
    OB_Object* o = members[i];
    const bool refers =
        o->kind == OB_KIND_SYMBOL_INSTANCE
            ? OB_LibraryTextsReferenceProperty(&o->record.instance, group, name) == 0
            : RefersTo(ObjectText(o), group, name);
    if (refers) found.push_back(o);
  }
  std::free(members);
  OB_SetLastError(OB_ERR_NONE);
  return HandOut(found, objects, count);
}

int OB_ListGroupSymbolsForProperty(OB_Group* group, const char* name, OB_Object*** objects,
                                   int* count) {
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count || !name) return 1;
  OB_Object** members = nullptr;
  int n = 0;
  if (OB_ListGroupObjects(group, &members, &n) != 0) return 1;
  std::vector<OB_Object*> found;
  for (int i = 0; i < n; ++i) {
    OB_Object* o = members[i];
    if (o->kind != OB_KIND_SYMBOL_INSTANCE) continue;
    const OB_SymbolAttributes& d = o->record.instance.display;
    // The second display word 1 binds the instance to the named property.
    if (d.display2 == 1 && d.propertyName && std::strcmp(d.propertyName, name) == 0)
      found.push_back(o);
  }
  std::free(members);
  return HandOut(found, objects, count);
}

// ---- active groups ---------------------------------------------------------

int OB_GroupHasEventProperty(OB_Group* group) {
  if (!IsGroup(group) || group->properties.sensitivity != 1) return 0;
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next)
    if (OB_ListRecord<OB_GroupProperty>(l)->definition.kind == TA_KIND_EVENT) return 1;
  return 0;
}

int OB_SetActiveTargetNames(OB_Window* window, OB_Sheet* sheet, OB_Group* group) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto put = [](char* field, const char* name) {
    std::snprintf(field, kNameCut + 1, "%.*s", int(kNameCut), name ? name : "");
  };
  put(window->activeTargetSheetName, sheet ? sheet->properties.name : nullptr);
  put(window->activeTargetGroupName, sheet && group ? group->properties.name : nullptr);
  return 0;
}

int OB_ClearActiveGroupLists(OB_Window* window) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    if (OB_ListRecord<OB_Sheet>(l)->more) FreeEntries(OB_ListRecord<OB_Sheet>(l));
  return 0;
}

int OB_BuildActiveGroupLists(const OB_ActiveBuild* request) {
  OB_SetLastError(OB_ERR_NONE);
  if (!request || OB_RecordKind(request->window) != OB_KIND_WINDOW)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Window* window = request->window;
  OB_ClearActiveGroupLists(window);
  OB_SetActiveTargetNames(window, request->targetSheet, request->targetGroup);
  for (OB_ListLink* s = window->sheets.head; s; s = s->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(s);
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
      OB_Group* group = GroupOfLink(l);
      const int hasEvent = OB_GroupHasEventProperty(group);
      if (!Qualifies(hasEvent, request->pickMode)) continue;
      OB_ActiveGroupEntry* e = AppendEntry(sheet, group);
      if (!e) return OB_Fail(OB_ERR_NO_MEMORY);
      e->hasEvent = hasEvent;
      if (EntryExtent(e) != 0) return 1;
    }
  }
  return 0;
}

int OB_UpdateActiveGroup(DID_Context* context, OB_Group* group, int action, int pickMode) {
  (void)context;  // extents are read from the model, not measured on a device
  OB_SetLastError(OB_ERR_NONE);
  if (!IsGroup(group) || !IsSheet(group->sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* sheet = group->sheet;
  const int hasEvent = OB_GroupHasEventProperty(group);
  OB_ActiveGroupEntry* e = FindEntry(sheet, group);
  if (e) {
    if ((action & OB_ACTIVE_REMOVE) || !(hasEvent || (pickMode & OB_PICK_ALL_GROUPS))) {
      UnlinkEntry(sheet, e);
      return 0;
    }
  } else if ((action & OB_ACTIVE_ADD) && Qualifies(hasEvent, pickMode)) {
    e = AppendEntry(sheet, group);
    if (!e) return OB_Fail(OB_ERR_NO_MEMORY);
  }
  if (!(action & (OB_ACTIVE_ADD | OB_ACTIVE_REFRESH))) return 0;
  // A group that has no entry (it does not qualify) has nothing to refresh.
  if (!e) return 0;
  e->hasEvent = hasEvent;
  return EntryExtent(e);
}

int OB_RebuildSheetActiveGroups(DID_Context* context, OB_Sheet* sheet, int pickMode) {
  OB_SetLastError(OB_ERR_NONE);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  int result = 0;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    if (OB_UpdateActiveGroup(context, GroupOfLink(l), OB_ACTIVE_ADD, pickMode) != 0) result = 1;
  return result;
}

int OB_FirstInDrawingOrder(OB_Object* a, OB_Object* b, OB_Object** first) {
  OB_SetLastError(OB_ERR_NONE);
  if (first) *first = nullptr;
  if (!a || !b || !first || !OB_IsGraphicKind(a->kind) || !OB_IsGraphicKind(b->kind) ||
      a->parent != b->parent)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  const OB_ListHead* list = nullptr;
  if (IsSheet(a->parent)) list = &static_cast<OB_Sheet*>(a->parent)->objects;
  if (IsGroup(a->parent)) list = &static_cast<OB_Group*>(a->parent)->objects;
  if (!list) return OB_Fail(OB_ERR_BAD_OBJECT);
  for (OB_ListLink* l = list->head; l; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (o == a || o == b) {
      *first = o;
      return 0;
    }
  }
  return OB_Fail(OB_ERR_BAD_OBJECT);
}

namespace {

// Place of an object's list in its sheet's drawing: the sheet's own list
// first, then the groups' own lists in group order.
int ListRank(OB_Object* o, OB_Sheet* sheet) {
  if (!IsGroup(o->parent)) return -1;
  int rank = 0;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next, ++rank)
    if (GroupOfLink(l) == o->parent) return rank;
  return rank;
}

// 0 with `onTop` set when `later` is drawn over `earlier`; 1 on failure.
int DrawnOver(OB_Object* earlier, OB_Object* later, OB_Sheet* sheet, bool* onTop) {
  if (earlier->parent != later->parent) {
    // Hits in the own lists of two groups (or one and the sheet's list)
    // compare by the order in which those lists are drawn.
    *onTop = ListRank(later, sheet) > ListRank(earlier, sheet);
    return 0;
  }
  OB_Object* first = nullptr;
  if (OB_FirstInDrawingOrder(earlier, later, &first) != 0) return 1;
  *onTop = first == earlier;
  return 0;
}

bool Meets(const float* e, const float* box) {
  return e[0] <= box[2] && e[1] <= box[3] && e[2] >= box[0] && e[3] >= box[1];
}

// One sheet's search for the group under the pointer.
struct PointSearch {
  OB_Sheet* sheet;
  const float* transform;  // sheet to device
  const float* deviceBox;
  const float* sheetBox;
  int eventMode;

  // Whether the entry takes part: its event property as the mode asks,
  // and its stored extent meeting the pick box.
  bool TakesPart(const OB_ActiveGroupEntry* e) const {
    if ((eventMode == 1 && !e->hasEvent) || (eventMode == 0 && e->hasEvent)) return false;
    return Meets(e->extent, sheetBox);
  }

  // Whether the member's stored extent meets the pick box and the member
  // is hit.
  bool Hits(OB_Object* m) const {
    const float* me = OB_KindRecordExtent(m->kind, OB_KindRecord(m));
    if (!me || !Meets(me, sheetBox)) return false;
    return OB_HitTestObject(m, transform, deviceBox, sheetBox, 1, 0, nullptr) == 1;
  }

  // Whether a member of the sheet's own list counts and is hit: it names a
  // group of this sheet whose entry takes part, and whose members are the
  // sheet's objects that name it (it has no objects of its own).
  bool HitsListed(void* member) const {
    OB_Group* g = OB_GetObjectGroupRef(member);
    if (!g) return false;
    const OB_ActiveGroupEntry* e = OB_FindActiveEntry(sheet, g);
    if (!e || !TakesPart(e) || g->sheet != sheet || g->objects.count > 0) return false;
    return Hits(static_cast<OB_Object*>(member));
  }

  // The topmost hit among the sheet's own list. Every group's members lie
  // in that one list, so the last member hit is drawn over every other
  // hit of it: the members are taken from the last to the first and the
  // first hit ends the search. The candidates come from the sheet's box
  // index, so that only the members whose boxes lie near the point are
  // looked at.
  OB_Object* TopmostListed() const {
    OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
    if (!index) {
      // A sheet of a few members is searched through its list.
      for (OB_ListLink* l = sheet->objects.tail; l; l = l->prev)
        if (HitsListed(OB_RecordOfLink(l))) return OB_ObjectOfLink(l);
      return nullptr;
    }
    // No rebuild of the index while its entries are read here.
    struct Walking {
      OB_BoxIndex* index;
      explicit Walking(OB_BoxIndex* i) : index(i) { ++index->walking; }
      ~Walking() { --index->walking; }
    } walking(index);
    std::vector<int32_t> near;
    if (NearInGrid(index, &near)) {
      for (int32_t k : near)
        if (HitsListed(index->entries[k].member))
          return static_cast<OB_Object*>(index->entries[k].member);
      return nullptr;
    }
    for (int32_t b = (index->count + OB_BOX_INDEX_BLOCK - 1) / OB_BOX_INDEX_BLOCK - 1; b >= 0;
         --b) {
      const OB_BoxIndexBlock& block = index->blocks[b];
      if (!block.always && !Meets(block.box, sheetBox)) continue;
      const int32_t first = b * OB_BOX_INDEX_BLOCK;
      for (int32_t k = std::min(index->count, first + OB_BOX_INDEX_BLOCK) - 1; k >= first; --k) {
        if (OB_BoxIndexIsBoxed(index, k) && !Meets(index->entries[k].box, sheetBox)) continue;
        if (HitsListed(index->entries[k].member))
          return static_cast<OB_Object*>(index->entries[k].member);
      }
    }
    return nullptr;
  }

  // The positions of the entries listed under the grid cells that the pick
  // box meets, and of the loose entries, from the last to the first. False
  // when the index has no grid, or the box covers so much of it that the
  // runs are walked instead.
  bool NearInGrid(OB_BoxIndex* index, std::vector<int32_t>* near) const {
    const OB_BoxIndexGrid* g = index->grid;
    if (!g) return false;
    const int32_t x0 = OB_GridCell(sheetBox[0], g->x0, g->cellW, g->cols),
                  y0 = OB_GridCell(sheetBox[1], g->y0, g->cellH, g->rows),
                  x1 = OB_GridCell(sheetBox[2], g->x0, g->cellW, g->cols),
                  y1 = OB_GridCell(sheetBox[3], g->y0, g->cellH, g->rows);
    if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) * 4 > int64_t{g->cols} * g->rows) return false;
    if (OB_ListBoxIndexGrid(index) == 0) return false;
    near->assign(g->loose, g->loose + g->looseCount);
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t c = y * g->cols + x;
        near->insert(near->end(), g->cellItems + g->cellStart[c],
                     g->cellItems + g->cellStart[c + 1]);
      }
    std::sort(near->begin(), near->end(), std::greater<int32_t>());
    near->erase(std::unique(near->begin(), near->end()), near->end());
    return true;
  }
};

}  // namespace

int OB_FindGroupAtPoint(OB_Window* window, const UT_Point* point, OB_Object** object,
                        int eventMode) {
  OB_SetLastError(OB_ERR_NONE);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (!point || !object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *object = nullptr;
  OB_Object* hit = nullptr;
  OB_Sheet* hitSheet = nullptr;
  for (OB_ListLink* s = window->sheets.head; s && !hit; s = s->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(s);
    if (sheet->properties.visibility != 1 || OB_SheetMoreOf(sheet)->activeGroups.count <= 0)
      continue;
    float transform[6];
    UT_Point at, device;
    float t = 0;
    if (OB_GetSheetDeviceTransform(window, sheet, transform) != 0 ||
        OB_WindowToSheetPoint(&at, sheet, point) != 0 ||
        OB_DeviceLengthToSheet(sheet, &t, 2) != 0 ||
        OB_SheetToDevicePoint(sheet, &device, &at) != 0)
      return 1;
    t = std::fabs(t);
    const float sheetBox[4] = {at.x - t, at.y - t, at.x + t, at.y + t};
    const float deviceBox[4] = {device.x - 2, device.y - 2, device.x + 2, device.y + 2};
    const PointSearch search{sheet, transform, deviceBox, sheetBox, eventMode};
    try {
      hit = search.TopmostListed();
    } catch (...) {
      return OB_Fail(OB_ERR_NO_MEMORY);
    }
    // Groups with objects of their own are searched through those, each
    // from its last member; such a hit lies over the sheet's own list, and
    // between two groups' own lists the later group's is drawn over.
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->activeGroups.head; l; l = l->next) {
      OB_ActiveGroupEntry* e = EntryOfLink(l);
      if (!search.TakesPart(e) || e->group->objects.count <= 0) continue;
      OB_Object* found = nullptr;
      for (OB_ListLink* m = e->group->objects.tail; m && !found; m = m->prev)
        if (search.Hits(OB_ObjectOfLink(m))) found = OB_ObjectOfLink(m);
      if (!found) continue;
      bool onTop = true;
      if (hit && DrawnOver(hit, found, sheet, &onTop) != 0) return 1;
      if (onTop) hit = found;
    }
    if (hit) hitSheet = sheet;
  }
  OB_SetLastError(OB_ERR_NONE);
  if (hit) {
    *object = hit;
    OB_SetTargetSheet(hitSheet);
  }
  return 0;
}
