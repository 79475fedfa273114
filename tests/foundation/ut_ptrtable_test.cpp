#include "foundation/ut_ptrtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

const void* Key(uintptr_t n) {
  return reinterpret_cast<const void*>(n);
}

// Entries, look-ups and removals in a random order, through growth, answer
// as an ordered map of the same keys does; removals in the middle of runs
// of colliding keys leave every other key findable.
TEST(PointerTable, AnswersAsAMapThroughGrowthAndRemovals) {
  UT_PointerTable<int> table;
  std::map<uintptr_t, int> reference;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Keys spaced as records of one pool are, and a few close together.
    const uintptr_t key = 0x10000 + (random() % 3000) * (step % 3 == 0 ? 16 : 112);
    if (random() % 3 == 0) {
      table.Erase(Key(key));
      reference.erase(key);
    } else {
      table.Insert(Key(key), step);
      reference.try_emplace(key, step);
    }
    if (step % 1000 == 999) {
      ASSERT_EQ(table.Count(), reference.size());
      for (const auto& [k, v] : reference) {
        const int* found = table.Find(Key(k));
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(*found, v);
      }
    }
  }
  EXPECT_EQ(table.Find(nullptr), nullptr);
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Find(Key(reference.begin()->first)), nullptr);
}

}  // namespace
