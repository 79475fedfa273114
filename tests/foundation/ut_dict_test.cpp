#include "foundation/ut_dict.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

int SameRgb(void* value, void* key) {
  auto* a = static_cast<Rgb*>(value);
  auto* b = static_cast<Rgb*>(key);
  return a->r == b->r && a->g == b->g && a->b == b->b;
}

std::vector<std::string> Names(UT_Dict* d) {
  std::vector<std::string> out;
  UT_ListForEach(
      &d->list,
      [](void* e, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(static_cast<UT_DictEntry*>(e)->name);
        return 1;
      },
      &out);
  return out;
}

TEST(UtDict, AddRefusesDuplicatesAndNamesAreCaseSensitive) {
  UT_Dict* d = UT_DictCreate();
  Rgb red{255, 0, 0};
  UT_DictEntry* e = UT_DictAdd(d, "red", &red);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(UT_DictAdd(d, "red", &red), nullptr);
  EXPECT_NE(UT_DictAdd(d, "Red", &red), nullptr);
  EXPECT_NE(UT_DictAdd(d, "blue", nullptr), nullptr);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"red", "Red", "blue"}));
  EXPECT_EQ(UT_DictLookupName(d, "red"), e);
  EXPECT_EQ(UT_DictLookupName(d, "RED"), nullptr);
  EXPECT_EQ(UT_DictLookupName(nullptr, "red"), nullptr);
  EXPECT_EQ(UT_DictLookupName(d, nullptr), nullptr);
  EXPECT_EQ(UT_DictAdd(nullptr, "x", nullptr), nullptr);
  UT_DictDestroy(d, nullptr, nullptr);
}

TEST(UtDict, ValueLookupUsesCacheThenWalks) {
  UT_Dict* d = UT_DictCreate();
  Rgb red{255, 0, 0}, green{0, 255, 0};
  UT_DictEntry* r = UT_DictAdd(d, "red", &red);
  UT_DictEntry* g = UT_DictAdd(d, "green", &green);
  // The cache holds the last add: a hit there does not walk (cursor A stays).
  UT_ListSetCursor(d->list, UT_MOVE_HEAD, UT_CURSOR_A);
  EXPECT_EQ(UT_DictLookupValue(d, &green, nullptr), g);
  EXPECT_EQ(d->list->cursorA->element, r);
  // By content through the match function, found by walking.
  Rgb key{255, 0, 0};
  EXPECT_EQ(UT_DictLookupValue(d, &key, nullptr), nullptr);
  EXPECT_EQ(UT_DictLookupValue(d, &key, SameRgb), r);
  EXPECT_EQ(d->lastHit, r);
  // Without an out entry the cache is not changed.
  EXPECT_EQ(UT_DictFindValue(d, &green, nullptr, nullptr), 1);
  EXPECT_EQ(d->lastHit, r);
  UT_DictDestroy(d, nullptr, nullptr);
}

void* CopyRgb(const char*, void* value, void* user) {
  int* budget = static_cast<int*>(user);
  if ((*budget)-- <= 0) return nullptr;
  auto* c = static_cast<Rgb*>(std::malloc(sizeof(Rgb)));
  *c = *static_cast<Rgb*>(value);
  return c;
}

void FreeValue(void* value, void*) {
  std::free(value);
}

TEST(UtDict, CopyKeepsOrderAndCleansUpOnFailure) {
  UT_Dict* d = UT_DictCreate();
  Rgb colours[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  UT_DictAdd(d, "a", &colours[0]);
  UT_DictAdd(d, "b", &colours[1]);
  UT_DictAdd(d, "c", &colours[2]);

  int budget = 10;
  UT_Dict* c = UT_DictCopy(d, CopyRgb, FreeValue, &budget);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Names(c), Names(d));
  EXPECT_EQ(c->lastHit, nullptr);
  UT_DictEntry* b = UT_DictLookupName(c, "b");
  EXPECT_NE(b->value, &colours[1]);
  EXPECT_EQ(static_cast<Rgb*>(b->value)->g, 5);
  UT_DictDestroy(c, FreeValue, nullptr);

  // The third copy fails: the two made are released (the leak checker
  // notices otherwise) and nothing comes back.
  budget = 2;
  EXPECT_EQ(UT_DictCopy(d, CopyRgb, FreeValue, &budget), nullptr);

  // Without a copy function values are shared.
  c = UT_DictCopy(d, nullptr, nullptr, nullptr);
  EXPECT_EQ(UT_DictLookupName(c, "c")->value, &colours[2]);
  UT_DictDestroy(c, nullptr, nullptr);
  UT_DictDestroy(d, nullptr, nullptr);
}

TEST(UtDict, CopyOfEmptyIsEmptyAndDestroyReleasesInOrder) {
  UT_Dict* d = UT_DictCreate();
  UT_Dict* c = UT_DictCopy(d, nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(UT_ListCount(&c->list), 0);
  UT_DictDestroy(c, nullptr, nullptr);
  EXPECT_EQ(UT_DictCopy(nullptr, nullptr, nullptr, nullptr), nullptr);

  static char one, two;
  UT_DictAdd(d, "one", &one);
  UT_DictAdd(d, "two", &two);
  std::vector<void*> released;
  UT_DictDestroy(
      d, [](void* v, void* u) { static_cast<std::vector<void*>*>(u)->push_back(v); }, &released);
  EXPECT_EQ(released, (std::vector<void*>{&one, &two}));
}

// Names found through the index after many adds (the index grows several
// times) and renames (each takes a name out of the index, which moves later
// names of the same probe run back): every entry answers to its current
// name only, against a plain map kept beside it.
TEST(UtDict, NamesAreFoundAfterGrowingAndRenaming) {
  UT_Dict* d = UT_DictCreate();
  std::vector<int> values(600);
  std::map<std::string, UT_DictEntry*> expected;
  for (int i = 0; i != 600; ++i) {
    const std::string name = "R" + std::to_string(i) + "G0B" + std::to_string(i % 7);
    expected[name] = UT_DictAdd(d, name.c_str(), &values[i]);
    ASSERT_NE(expected[name], nullptr);
  }
  std::vector<std::string> gone;
  for (int i = 0; i < 600; i += 3) {
    const std::string from = "R" + std::to_string(i) + "G0B" + std::to_string(i % 7);
    const std::string to = "renamed" + std::to_string(i);
    UT_DictEntry* e = expected[from];
    ASSERT_EQ(UT_DictRename(d, e, to.c_str()), 1);
    EXPECT_STREQ(e->name, to.c_str());
    expected.erase(from);
    expected[to] = e;
    gone.push_back(from);
  }
  // A name another entry holds is refused and the entry keeps its own;
  // renaming back to a freed name works.
  UT_DictEntry* first = expected["renamed0"];
  EXPECT_EQ(UT_DictRename(d, first, "R1G0B1"), 0);
  EXPECT_STREQ(first->name, "renamed0");
  ASSERT_EQ(UT_DictRename(d, first, "R0G0B0"), 1);
  expected.erase("renamed0");
  expected["R0G0B0"] = first;
  gone.erase(gone.begin());
  gone.push_back("renamed0");
  for (const auto& [name, entry] : expected)
    EXPECT_EQ(UT_DictLookupName(d, name.c_str()), entry) << name;
  for (const auto& name : gone) EXPECT_EQ(UT_DictLookupName(d, name.c_str()), nullptr) << name;
  EXPECT_EQ(UT_DictAdd(d, "R4G0B4", nullptr), nullptr);
  EXPECT_NE(UT_DictAdd(d, "R6G0B6", nullptr), nullptr);  // renamed away
  EXPECT_EQ(UT_ListCount(&d->list), 601);
  UT_DictDestroy(d, nullptr, nullptr);
}

// Reserving room, before the first entry or between entries, keeps every
// name found and the index at most half full as entries go past the room.
TEST(UtDict, ReservedRoomKeepsNamesFoundBeforeAndAfter) {
  UT_Dict* d = UT_DictCreate();
  UT_DictReserve(d, 32);
  EXPECT_EQ(d->capacity, 64u);
  std::vector<std::string> names;
  for (int i = 0; i != 100; ++i) {
    if (i == 10) UT_DictReserve(d, 5);  // less than it holds: nothing changes
    if (i == 40) UT_DictReserve(d, 70);
    names.push_back("n" + std::to_string(i));
    ASSERT_NE(UT_DictAdd(d, names.back().c_str(), nullptr), nullptr);
    EXPECT_LE(2 * static_cast<size_t>(i + 1), d->capacity);
  }
  for (const std::string& name : names) EXPECT_NE(UT_DictLookupName(d, name.c_str()), nullptr);
  EXPECT_EQ(UT_DictLookupName(d, "n100"), nullptr);
  EXPECT_EQ(UT_DictAdd(d, "n7", nullptr), nullptr);
  UT_DictDestroy(d, nullptr, nullptr);
}

// A sized entry holds its value and name beside it: each value is zeroed,
// aligned and its own, renames leave it in place, and destroying the dict
// frees all of it (the sanitizers see any overrun, double free or leak).
TEST(UtDict, SizedEntriesHoldTheirValueAndNameInTheirOwnBlock) {
  UT_Dict* d = UT_DictCreate();
  std::vector<UT_DictEntry*> made;
  for (const char* name : {"a", "long-enough-to-pass-the-value", "R255G255B255"}) {
    UT_DictEntry* e = UT_DictAddSized(d, name, sizeof(Rgb) + 1);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->name, name);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e->value) % alignof(std::max_align_t), 0u);
    const auto* bytes = static_cast<const unsigned char*>(e->value);
    for (size_t i = 0; i < sizeof(Rgb) + 1; ++i) EXPECT_EQ(bytes[i], 0) << name;
    std::memset(e->value, 0xAB, sizeof(Rgb) + 1);
    made.push_back(e);
  }
  EXPECT_EQ(UT_DictAddSized(d, "a", sizeof(Rgb)), nullptr);
  void* value = made[0]->value;
  ASSERT_EQ(UT_DictRename(d, made[0], "renamed-once"), 1);
  ASSERT_EQ(UT_DictRename(d, made[0], "twice"), 1);
  EXPECT_EQ(UT_DictLookupName(d, "twice"), made[0]);
  EXPECT_EQ(made[0]->value, value);
  EXPECT_EQ(UT_DictLookupName(d, "long-enough-to-pass-the-value"), made[1]);
  EXPECT_EQ(static_cast<const unsigned char*>(made[2]->value)[sizeof(Rgb)], 0xAB);
  UT_DictDestroy(d, nullptr, nullptr);
}

// Entries are carved from blocks the dict owns, a new block when one is
// full and one of its own for an entry larger than any block: across many
// blocks every entry keeps its name and its own zeroed value (each filled
// with its number, none overwrites another), the list holds them in the
// order added with cursor A on the newest and cursor B on the first, and
// names are found before and after renames.
TEST(UtDict, EntriesCarvedFromBlocksKeepTheirNamesValuesAndOrder) {
  UT_Dict* d = UT_DictCreate();
  std::vector<std::string> names;
  std::vector<UT_DictEntry*> made;
  std::vector<size_t> sizes;
  for (int i = 0; i != 3000; ++i) {
    std::string name = "R" + std::to_string(i) + std::string(static_cast<size_t>(i % 23), 'x');
    if (i == 1500) name = std::string(40000, 'n');  // past the largest block
    const size_t size = 1 + static_cast<size_t>(i % 61);
    UT_DictEntry* e =
        i % 3 == 0 ? UT_DictAdd(d, name.c_str(), &made) : UT_DictAddSized(d, name.c_str(), size);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(d->list->cursorA->element, e);
    EXPECT_EQ(d->list->cursorB->element, made.empty() ? e : made.front());
    if (i % 3 != 0) {
      const auto* bytes = static_cast<const unsigned char*>(e->value);
      for (size_t k = 0; k != size; ++k) ASSERT_EQ(bytes[k], 0) << i;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(e->value) % alignof(std::max_align_t), 0u);
      std::memset(e->value, i & 0xFF, size);
    }
    names.push_back(name);
    made.push_back(e);
    sizes.push_back(size);
  }
  for (int i = 0; i < 3000; i += 7) {
    names[static_cast<size_t>(i)] = "renamed" + std::to_string(i);
    ASSERT_EQ(UT_DictRename(d, made[static_cast<size_t>(i)], names[static_cast<size_t>(i)].c_str()),
              1);
  }
  EXPECT_EQ(Names(d), names);
  EXPECT_EQ(UT_ListCount(&d->list), 3000);
  for (size_t i = 0; i != made.size(); ++i) {
    EXPECT_EQ(UT_DictLookupName(d, names[i].c_str()), made[i]) << i;
    EXPECT_STREQ(made[i]->name, names[i].c_str());
    if (i % 3 == 0) {
      EXPECT_EQ(made[i]->value, &made);
      continue;
    }
    const auto* bytes = static_cast<const unsigned char*>(made[i]->value);
    for (size_t k = 0; k != sizes[i]; ++k) ASSERT_EQ(bytes[k], i & 0xFF) << i;
  }
  UT_Dict* c = UT_DictCopy(d, nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Names(c), names);
  EXPECT_EQ(UT_DictLookupName(c, names[1500].c_str())->value, made[1500]->value);
  UT_DictDestroy(c, nullptr, nullptr);
  UT_DictDestroy(d, nullptr, nullptr);
}

// Looking up another dict's entry by its name answers as looking up the
// name itself, also after the entry was renamed, and in a dict with no
// entries (and no index) yet.
TEST(UtDict, AnotherDictsEntryIsFoundByItsName) {
  UT_Dict* from = UT_DictCreate();
  UT_Dict* into = UT_DictCreate();
  UT_Dict* empty = UT_DictCreate();
  std::vector<UT_DictEntry*> entries;
  for (int i = 0; i != 200; ++i) {
    const std::string name = "c" + std::to_string(i);
    entries.push_back(UT_DictAdd(from, name.c_str(), nullptr));
    if (i % 2 == 0) {
      ASSERT_NE(UT_DictAdd(into, name.c_str(), nullptr), nullptr);
    }
  }
  ASSERT_EQ(UT_DictRename(from, entries[3], "c4"), 0);
  ASSERT_EQ(UT_DictRename(from, entries[5], "c250"), 1);
  ASSERT_EQ(UT_DictRename(from, entries[7], "c0x"), 1);
  ASSERT_NE(UT_DictAdd(into, "c250", nullptr), nullptr);
  for (UT_DictEntry* e : entries) {
    UT_DictEntry* found = UT_DictLookupNameOf(into, e);
    EXPECT_EQ(found, UT_DictLookupName(into, e->name)) << e->name;
    if (found) {
      EXPECT_STREQ(found->name, e->name);
    }
    EXPECT_EQ(UT_DictLookupNameOf(empty, e), nullptr);
  }
  EXPECT_NE(UT_DictLookupNameOf(into, entries[5]), nullptr);
  EXPECT_EQ(UT_DictLookupNameOf(into, entries[7]), nullptr);
  EXPECT_EQ(UT_DictLookupNameOf(into, nullptr), nullptr);
  UT_DictDestroy(empty, nullptr, nullptr);
  UT_DictDestroy(into, nullptr, nullptr);
  UT_DictDestroy(from, nullptr, nullptr);
}

// A clone holds the source's entries in their order with its own sized
// values (a pointer value is shared), finds them by name and by value, and
// grows past its index and its room like any dict; the source is left as
// it was. A clone made in the caller's memory leaves that memory to the
// caller (the sanitizers catch a free of it), as does an empty dict made
// there. A source whose entry was renamed cannot be cloned.
TEST(UtDict, ClonesCopyTheEntriesAndGrowOnTheirOwn) {
  UT_Dict* source = UT_DictCreate();
  Rgb shared{1, 2, 3};
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    order.push_back("c" + std::to_string(i));
    UT_DictEntry* e = UT_DictAddSized(source, order.back().c_str(), sizeof(Rgb));
    ASSERT_NE(e, nullptr);
    *static_cast<Rgb*>(e->value) = Rgb{i, i, i};
  }
  order.push_back("pointer");
  ASSERT_NE(UT_DictAdd(source, "pointer", &shared), nullptr);

  auto check = [&](UT_Dict* clone) {
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Names(clone), order);
    EXPECT_EQ(static_cast<Rgb*>(UT_DictLookupName(clone, "pointer")->value), &shared);
    for (int i = 0; i < 6; ++i) {
      const std::string name = "c" + std::to_string(i);
      UT_DictEntry* mine = UT_DictLookupName(clone, name.c_str());
      UT_DictEntry* theirs = UT_DictLookupName(source, name.c_str());
      ASSERT_NE(mine, nullptr) << name;
      EXPECT_NE(mine, theirs);
      EXPECT_NE(mine->value, theirs->value);
      static_cast<Rgb*>(mine->value)->r = 100 + i;
      EXPECT_EQ(static_cast<Rgb*>(theirs->value)->r, i);
      Rgb key{100 + i, i, i};
      EXPECT_EQ(UT_DictLookupValue(clone, &key, SameRgb), mine) << name;
    }
    EXPECT_EQ(UT_DictAddSized(clone, "c3", 4), nullptr);
    // Past the index it was given and past its room.
    for (int i = 0; i < 200; ++i) {
      const std::string name = "more" + std::to_string(i);
      ASSERT_NE(UT_DictAddSized(clone, name.c_str(), 40), nullptr) << name;
    }
    ASSERT_EQ(UT_DictRename(clone, UT_DictLookupName(clone, "c0"), "first"), 1);
    EXPECT_NE(UT_DictLookupName(clone, "more199"), nullptr);
    EXPECT_NE(UT_DictLookupName(clone, "first"), nullptr);
    EXPECT_EQ(UT_DictLookupName(clone, "c0"), nullptr);
    EXPECT_NE(UT_DictLookupName(source, "c0"), nullptr);
    EXPECT_EQ(clone->list->count, 207);
  };

  UT_Dict* clone = UT_DictClone(source, 8, 64);
  check(clone);
  UT_DictDestroy(clone, nullptr, nullptr);

  const size_t bytes = UT_DictCloneBytes(source, 8, 512);
  ASSERT_GT(bytes, sizeof(UT_Dict));
  std::vector<std::max_align_t> memory(bytes / sizeof(std::max_align_t) + 1);
  clone = UT_DictCloneIn(memory.data(), source, 8, 512);
  EXPECT_EQ(static_cast<void*>(clone), static_cast<void*>(memory.data()));
  check(clone);
  UT_DictDestroy(clone, nullptr, nullptr);

  UT_Dict* empty = UT_DictCreate();
  clone = UT_DictCloneIn(memory.data(), empty, 0, 0);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->list->count, 0);
  ASSERT_NE(UT_DictAdd(clone, "one", nullptr), nullptr);
  UT_DictDestroy(clone, nullptr, nullptr);
  clone = UT_DictCreateIn(memory.data());
  ASSERT_NE(UT_DictAddSized(clone, "two", 8), nullptr);
  EXPECT_EQ(Names(clone), std::vector<std::string>{"two"});
  UT_DictDestroy(clone, nullptr, nullptr);
  UT_DictDestroy(empty, nullptr, nullptr);

  ASSERT_EQ(UT_DictRename(source, UT_DictLookupName(source, "c5"), "renamed"), 1);
  EXPECT_EQ(UT_DictClone(source, 8, 64), nullptr);
  EXPECT_EQ(UT_DictCloneBytes(source, 8, 64), 0u);
  EXPECT_EQ(UT_DictClone(nullptr, 8, 64), nullptr);
  UT_DictDestroy(source, nullptr, nullptr);
}

// A name added with its length and hash known is the name added plainly.
TEST(UtDict, NamesAddedWithTheirHashAreFoundByName) {
  UT_Dict* d = UT_DictCreate();
  size_t length = 0;
  const size_t hash = UT_DictHashName("R12G34B56", &length);
  EXPECT_EQ(length, 9u);
  UT_DictEntry* e = UT_DictAddSizedHashed(d, "R12G34B56", length, hash, 16);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "R12G34B56");
  EXPECT_EQ(UT_DictLookupName(d, "R12G34B56"), e);
  EXPECT_EQ(UT_DictAddSized(d, "R12G34B56", 16), nullptr);
  EXPECT_EQ(UT_DictAddSizedHashed(d, "R12G34B56", length, hash, 16), nullptr);
  UT_DictDestroy(d, nullptr, nullptr);
}

}  // namespace
