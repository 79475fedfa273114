#include "foundation/ut_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "geom/ut_sanitizer.h"

#if PW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Present when the address sanitizer's runtime is linked in, whichever
// compiler built the program.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// The checks the code keeps for sanitized builds are on exactly when the
// sanitizer is: a stale pointer into an emptied chunk kept for reuse is
// caught.
TEST(UtPool, SanitizerChecksAreOnInSanitizedBuilds) {
  EXPECT_EQ(PW_ADDRESS_SANITIZER != 0, &__asan_init != nullptr);
#if PW_ADDRESS_SANITIZER
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 2, 10), 0);
  void* b[3];
  for (auto& p : b) ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
  EXPECT_FALSE(__asan_address_is_poisoned(b[2]));
  UT_PoolFree(pool, b[2]);  // its chunk is emptied and kept as a spare
  EXPECT_TRUE(__asan_address_is_poisoned(b[2]));
  UT_PoolFree(pool, b[0]);
  UT_PoolFree(pool, b[1]);
  UT_PoolDestroy(pool);
#endif
}

TEST(UtPool, ChunksComeAndGoAsBlocksAreFreed) {
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 2, 10), 0);
  EXPECT_EQ(pool->chunkCount, 0);
  void* b[3];
  for (auto& p : b) ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
  EXPECT_EQ(pool->chunkCount, 2);
  UT_PoolFree(pool, b[2]);  // its chunk is all free and not the only one
  EXPECT_EQ(pool->chunkCount, 1);
  UT_PoolFree(pool, b[0]);
  UT_PoolFree(pool, b[1]);  // the last chunk stays
  EXPECT_EQ(pool->chunkCount, 1);
  EXPECT_EQ(pool->firstChunk->freeCount, 2);
  UT_PoolDestroy(pool);
}

// An emptied chunk is kept and taken up again by the next chunk the pool
// needs; its blocks are carved afresh, lowest first.
TEST(UtPool, EmptiedChunksAreReused) {
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 2, 24), 0);
  void* b[3];
  for (auto& p : b) ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
  UT_PoolFree(pool, b[2]);
  EXPECT_EQ(pool->chunkCount, 1);
  EXPECT_EQ(pool->spareCount, 1);
  void* again[2];
  ASSERT_EQ(UT_PoolAllocZero(pool, &again[0]), 0);
  ASSERT_EQ(UT_PoolAllocZero(pool, &again[1]), 0);
  EXPECT_EQ(again[0], b[2]);
  EXPECT_LT(again[0], again[1]);
  EXPECT_EQ(pool->chunkCount, 2);
  EXPECT_EQ(pool->spareCount, 0);
  std::memset(again[1], 0x5a, 24);
  UT_PoolFree(pool, again[0]);
  UT_PoolFree(pool, again[1]);
  EXPECT_EQ(pool->spareCount, 1);
  UT_PoolDestroy(pool);  // spares go with the pool
}

// However many chunks a large drawing needed, emptying them keeps them all
// (past the first ones their pages are only offered back to the system once
// they stay unused), and the next load takes them up again without new
// chunks, the last emptied (the warmest) first; blocks asked for zeroed come
// zeroed from each, whatever was written there before.
TEST(UtPool, EveryEmptiedChunkIsKeptAndComesBackZeroed) {
  constexpr int kChunks = 100, kPerChunk = 4, kSize = 4096;
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, kPerChunk, kSize), 0);
  std::vector<void*> blocks(kChunks * kPerChunk);
  for (void*& p : blocks) {
    ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
    std::memset(p, 0xab, kSize);
  }
  for (void* p : blocks) UT_PoolFree(pool, p);
  EXPECT_EQ(pool->chunkCount, 1);
  EXPECT_EQ(pool->spareCount, kChunks - 1);
  // The chunk that stays is the last; the one emptied last is before it.
  const void* lastEmptied = blocks[(kChunks - 2) * kPerChunk];
  const void* firstEmptied = blocks[0];
  for (void*& p : blocks) {
    ASSERT_EQ(UT_PoolAllocZero(pool, &p), 0);
    const auto* bytes = static_cast<const unsigned char*>(p);
    ASSERT_EQ(std::count(bytes, bytes + kSize, 0), kSize);
  }
  EXPECT_EQ(blocks[kPerChunk], lastEmptied);
  EXPECT_EQ(blocks[(kChunks - 1) * kPerChunk], firstEmptied);
  EXPECT_EQ(pool->chunkCount, kChunks);
  EXPECT_EQ(pool->spareCount, 0);
  UT_PoolDestroy(pool);
}

// Chunks filled in order leave none open behind the last, so that a new
// chunk is taken without a search; a block freed in an early chunk is
// still found and handed out before a new chunk is made.
TEST(UtPool, BlocksFreedInEarlyChunksAreFoundBeforeANewChunk) {
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 2, 8), 0);
  void* b[6];
  for (auto& p : b) ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
  EXPECT_EQ(pool->chunkCount, 3);
  EXPECT_EQ(pool->openChunks, 0);
  UT_PoolFree(pool, b[0]);
  UT_PoolFree(pool, b[3]);
  EXPECT_EQ(pool->openChunks, 2);
  void* again[3];
  for (auto& p : again) ASSERT_EQ(UT_PoolAlloc(pool, &p), 0);
  EXPECT_EQ(again[0], b[3]);  // the search runs from the last chunk back
  EXPECT_EQ(again[1], b[0]);
  EXPECT_EQ(pool->chunkCount, 4);  // only then a new chunk
  EXPECT_EQ(pool->openChunks, 1);
  UT_PoolFree(pool, again[2]);  // its chunk is emptied and kept as a spare
  EXPECT_EQ(pool->chunkCount, 3);
  EXPECT_EQ(pool->openChunks, 0);
  UT_PoolDestroy(pool);
}

// Zeroed blocks stay zeroed whichever way they come: carved from a fresh
// chunk, handed out again after use, or carved from an emptied chunk that
// was written all over before it was taken up again.
TEST(UtPool, ZeroedBlocksAreZeroFromFreshUsedAndReusedChunks) {
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 3, 40), 0);
  auto zero = [](void* p) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 40; ++i)
      if (bytes[i] != 0) return false;
    return true;
  };
  void* b[6];
  for (auto& p : b) {
    ASSERT_EQ(UT_PoolAllocZero(pool, &p), 0);
    EXPECT_TRUE(zero(p));
    std::memset(p, 0xA5, 40);
  }
  UT_PoolFree(pool, b[1]);
  void* again = nullptr;
  ASSERT_EQ(UT_PoolAllocZero(pool, &again), 0);
  EXPECT_EQ(again, b[1]);
  EXPECT_TRUE(zero(again));
  for (int i = 3; i < 6; ++i) UT_PoolFree(pool, b[i]);  // the second chunk becomes a spare
  EXPECT_EQ(pool->spareCount, 1);
  for (int i = 3; i < 6; ++i) {
    ASSERT_EQ(UT_PoolAllocZero(pool, &b[i]), 0);
    EXPECT_TRUE(zero(b[i])) << i;
  }
  UT_PoolDestroy(pool);
}

TEST(UtPool, FreedBlockIsHandedOutNextAndLowestFirst) {
  UT_Pool* pool = nullptr;
  ASSERT_EQ(UT_PoolCreate(&pool, 4, 8), 0);
  void *a, *b, *c;
  UT_PoolAlloc(pool, &a);
  UT_PoolAlloc(pool, &b);
  UT_PoolAlloc(pool, &c);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  UT_PoolFree(pool, a);
  void* again = nullptr;
  UT_PoolAlloc(pool, &again);
  EXPECT_EQ(again, a);
  UT_PoolDestroy(pool);  // blocks in use die with the pool
}

TEST(UtPool, BlocksAreAlignedForAnyTypeAndZeroed) {
  for (int size : {1, 3, 4, 12, 17, 40}) {
    UT_Pool* pool = nullptr;
    ASSERT_EQ(UT_PoolCreate(&pool, 3, size), 0);
    for (int i = 0; i < 7; ++i) {
      void* p = nullptr;
      ASSERT_EQ(UT_PoolAllocZero(pool, &p), 0);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
      auto* bytes = static_cast<unsigned char*>(p);
      for (int k = 0; k < pool->blockSize; ++k) ASSERT_EQ(bytes[k], 0);
      std::memset(p, 0xAB, static_cast<size_t>(pool->blockSize));  // the sanitizer checks bounds
      // A long double needs the strictest alignment there is.
      if (size >= static_cast<int>(sizeof(long double))) *static_cast<long double*>(p) = 1.5L;
    }
    UT_PoolDestroy(pool);
  }
}

// UT_PoolTake hands out the very block UT_PoolAlloc would, through chunks
// filling, blocks freed in earlier chunks and emptied chunks taken up
// again: two pools driven alike, one through each, give the same block
// (chunk in order of first use, place in it) at every step.
TEST(UtPool, TakeGivesTheBlockAllocWould) {
  struct Driven {
    UT_Pool* pool = nullptr;
    std::vector<void*> live;
    std::vector<uintptr_t> spans;  // chunk spans in order of first use
    std::vector<std::pair<size_t, uintptr_t>> handed;
  } byAlloc, byTake;
  ASSERT_EQ(UT_PoolCreate(&byAlloc.pool, 3, 40), 0);
  ASSERT_EQ(UT_PoolCreate(&byTake.pool, 3, 40), 0);
  uint32_t seed = 12345;
  for (int step = 0; step < 600; ++step) {
    seed = seed * 1103515245u + 12345u;
    const bool take = byAlloc.live.empty() || (seed >> 16) % 5 < 3;
    const size_t victim = byAlloc.live.empty() ? 0 : (seed >> 8) % byAlloc.live.size();
    for (Driven* d : {&byAlloc, &byTake}) {
      if (!take) {
        UT_PoolFree(d->pool, d->live[victim]);
        d->live.erase(d->live.begin() + static_cast<std::ptrdiff_t>(victim));
        continue;
      }
      void* block = nullptr;
      ASSERT_EQ(d == &byAlloc ? UT_PoolAlloc(d->pool, &block) : UT_PoolTake(d->pool, &block), 0);
      const uintptr_t at = reinterpret_cast<uintptr_t>(block);
      const uintptr_t span = at & ~(uintptr_t{d->pool->chunkSpan} - 1);
      auto known = std::find(d->spans.begin(), d->spans.end(), span);
      if (known == d->spans.end()) known = d->spans.insert(d->spans.end(), span);
      d->handed.emplace_back(static_cast<size_t>(known - d->spans.begin()), at - span);
      d->live.push_back(block);
    }
    ASSERT_EQ(byTake.handed, byAlloc.handed) << "step " << step;
  }
  UT_PoolDestroy(byAlloc.pool);
  UT_PoolDestroy(byTake.pool);
}

// A pool sized to fill its chunks' span keeps the span of the size asked
// for: every block of a full chunk lies inside it and is found back from
// its address, and a chunk is taken only once the one before is full.
// Sizes that cannot be made leave the count asked for.
TEST(UtPool, BlocksFillingTheSpanStayInsideIt) {
  const struct {
    int atLeast, size;
  } cases[] = {{1024, 224}, {1024, 240}, {1024, 64}, {3, 4000}, {1, 1}, {7, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.atLeast << " of " << c.size);
    const int blocks = UT_PoolBlocksFillingSpan(c.atLeast, c.size);
    EXPECT_GE(blocks, c.atLeast);
    UT_Pool *asked = nullptr, *filled = nullptr;
    ASSERT_EQ(UT_PoolCreate(&asked, c.atLeast, c.size), 0);
    ASSERT_EQ(UT_PoolCreate(&filled, blocks, c.size), 0);
    EXPECT_EQ(filled->chunkSpan, asked->chunkSpan);
    // One more block would not fit.
    EXPECT_GT(UT_POOL_CHUNK_HEAD + size_t(filled->blockSize) * (size_t(blocks) + 1),
              filled->chunkSpan);
    std::vector<void*> taken(static_cast<size_t>(blocks));
    for (void*& b : taken) ASSERT_EQ(UT_PoolAlloc(filled, &b), 0);
    EXPECT_EQ(filled->chunkCount, 1);
    const uintptr_t span = reinterpret_cast<uintptr_t>(filled->firstChunk->memory);
    for (void* b : taken) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(b);
      ASSERT_GE(at, span + UT_POOL_CHUNK_HEAD);
      ASSERT_LE(at + size_t(filled->blockSize), span + filled->chunkSpan);
    }
    void* next = nullptr;
    ASSERT_EQ(UT_PoolAlloc(filled, &next), 0);
    EXPECT_EQ(filled->chunkCount, 2);
    // Freed in any order, each block goes back to its own chunk.
    UT_PoolFree(filled, next);
    for (void* b : taken) UT_PoolFree(filled, b);
    EXPECT_EQ(filled->chunkCount, 1);
    EXPECT_EQ(filled->firstChunk->freeCount, blocks);
    UT_PoolDestroy(asked);
    UT_PoolDestroy(filled);
  }
  EXPECT_EQ(UT_PoolBlocksFillingSpan(0, 8), 0);
  EXPECT_EQ(UT_PoolBlocksFillingSpan(8, -1), 8);
}

TEST(UtPool, RefusesSizesThatCannotBeMade) {
  UT_Pool* pool = reinterpret_cast<UT_Pool*>(1);
  EXPECT_EQ(UT_PoolCreate(&pool, 0, 8), 1);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(UT_PoolCreate(&pool, 8, -1), 1);
  EXPECT_EQ(UT_PoolCreate(&pool, INT32_MAX, INT32_MAX), 1);
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(UT_PoolAlloc(nullptr, &block), 1);
  EXPECT_EQ(block, nullptr);
  block = reinterpret_cast<void*>(1);
  EXPECT_EQ(UT_PoolTake(nullptr, &block), 1);
  EXPECT_EQ(block, nullptr);
}

TEST(UtRef, RecordsGoInArrayOrderAndChunksAreReleased) {
  UT_RefPool* pool = nullptr;
  ASSERT_EQ(UT_RefPoolCreate(&pool, 2), 0);
  EXPECT_EQ(pool->chunkCount, 1);
  UT_Ref *a, *b, *c;
  ASSERT_EQ(UT_RefCreate(pool, nullptr, nullptr, nullptr, &a), 0);
  ASSERT_EQ(UT_RefCreate(pool, nullptr, nullptr, nullptr, &b), 0);
  EXPECT_EQ(b, a + 1);
  UT_RefFree(a);
  ASSERT_EQ(UT_RefCreate(pool, nullptr, nullptr, nullptr, &c), 0);
  EXPECT_EQ(pool->chunkCount, 2);  // a's slot is not reused
  EXPECT_NE(c->chunk, b->chunk);
  UT_RefFree(b);
  EXPECT_EQ(pool->chunkCount, 1);
  EXPECT_EQ(pool->firstChunk, c->chunk);
  UT_RefFree(nullptr);
  UT_RefPoolDestroy(pool);

  ASSERT_EQ(UT_RefPoolCreate(&pool, 0), 0);
  EXPECT_EQ(pool->recordsPerChunk, 50);
  UT_RefPoolDestroy(pool);
}

TEST(UtRef, ReleaseRunsOnlyOnTheStepToZero) {
  UT_RefPool* pool = nullptr;
  ASSERT_EQ(UT_RefPoolCreate(&pool, 4), 0);
  struct Seen {
    int calls = 0;
    void* value = nullptr;
  } seen;
  int value = 7;
  auto release = [](void* user, void* v) {
    auto* s = static_cast<Seen*>(user);
    ++s->calls;
    s->value = v;
  };
  UT_Ref* r = nullptr;
  ASSERT_EQ(UT_RefCreate(pool, release, &seen, &value, &r), 0);
  EXPECT_EQ(UT_RefGetCount(r), 0);
  EXPECT_EQ(UT_RefAddRef(r), r);
  UT_RefAddRef(r);
  UT_RefRelease(r);
  EXPECT_EQ(seen.calls, 0);
  UT_RefRelease(r);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.value, &value);
  UT_RefRelease(r);  // already 0: -1, nothing called
  EXPECT_EQ(UT_RefGetCount(r), -1);
  EXPECT_EQ(seen.calls, 1);
  UT_RefFree(r);
  UT_RefPoolDestroy(pool);
}

TEST(UtPool, NamingStateStartsAtZeroWithItsInitialValue) {
  UT_NamingState* s = nullptr;
  ASSERT_EQ(UT_NewNamingState(1, &s), 1);
  EXPECT_EQ(s->nextNumber, 0);
  EXPECT_EQ(s->initial, 1);
  UT_FreeBlock(s);
  UT_FreeBlock(nullptr);
  EXPECT_EQ(UT_NewNamingState(1, nullptr), 0);
}

}  // namespace

namespace {

void FillBulk(void* block, size_t bytes, unsigned seed) {
  auto* b = static_cast<unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(i * 31 + seed);
}

bool HoldsBulk(const void* block, size_t bytes, unsigned seed) {
  const auto* b = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != static_cast<unsigned char>(i * 31 + seed)) return false;
  return true;
}

}  // namespace

// A block grown and shrunk through every way a large block goes: heap to
// heap, heap to a span cut from a huge page, within its span, to huge pages
// of its own, and back to the heap. Each step keeps the bytes both sizes
// hold, and every byte of the new size can be written.
TEST(UtBulk, BlocksKeepTheirBytesThroughEveryChangeOfSize) {
  constexpr size_t kMiB = size_t{1} << 20;
  const size_t sizes[] = {0,        100,          70000, 100000, 3 * kMiB + 5,
                          3 * kMiB, 5 * kMiB / 2, 65536, 64,     1};
  size_t bytes = 0;
  void* block = nullptr;
  for (unsigned step = 0; step < std::size(sizes); ++step) {
    SCOPED_TRACE(testing::Message() << bytes << " -> " << sizes[step]);
    void* next = UT_ReallocBulk(block, bytes, sizes[step]);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(HoldsBulk(next, std::min(bytes, sizes[step]), step - 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % alignof(std::max_align_t), 0u);
    block = next;
    bytes = sizes[step];
    FillBulk(block, bytes, step);
  }
  UT_FreeBulk(block, bytes);
}

// Blocks as large as a huge page start on a huge page's boundary (so the
// kernel can back them with huge pages) and hold zero bytes; blocks given
// back one after the other leave the others whole.
TEST(UtBulk, LargeBlocksStartOnHugePagesAndStayApart) {
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t sizes[] = {kHuge, 3 * kHuge + 1, 64 << 10, 300000, 100};
  std::vector<void*> blocks;
  for (unsigned i = 0; i < std::size(sizes); ++i) {
    void* block = UT_AllocBulk(sizes[i]);
    ASSERT_NE(block, nullptr);
    if (sizes[i] >= kHuge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u);
      const auto* bytes = static_cast<const unsigned char*>(block);
      EXPECT_TRUE(std::all_of(bytes, bytes + sizes[i], [](unsigned char b) { return b == 0; }));
    }
    FillBulk(block, sizes[i], i);
    blocks.push_back(block);
  }
  for (unsigned i = 0; i < std::size(sizes); i += 2) UT_FreeBulk(blocks[i], sizes[i]);
  for (unsigned i = 1; i < std::size(sizes); i += 2) {
    EXPECT_TRUE(HoldsBulk(blocks[i], sizes[i], i)) << sizes[i];
    UT_FreeBulk(blocks[i], sizes[i]);
  }
}
