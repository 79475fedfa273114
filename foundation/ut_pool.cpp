#include "foundation/ut_pool.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/ut_list.h"
#include "geom/ut_sanitizer.h"

#if PW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

constexpr size_t RoundUp(size_t n) {
  return (n + kAlign - 1) / kAlign * kAlign;
}

// The chunk's record pointer at the start of its span, before the blocks.
constexpr size_t kChunkHead = UT_POOL_CHUNK_HEAD;
static_assert(kChunkHead == RoundUp(sizeof(UT_PoolChunk*)));

// Emptied chunks a pool keeps for reuse: a sheet destroyed and the next one
// loaded reuse memory that is already mapped, instead of unmapping it and
// the next chunk faulting fresh pages in again. The last emptied is reused
// first. Up to kSpareChunks keep their pages; the pages of the spares beyond
// them are offered back to the kernel once they have stayed unused for
// kIdleMs (it takes them only when it needs memory), so a large drawing
// that has closed holds no memory the kernel wants, while a drawing closed
// and the next one opened at once reuse warm memory: writing to pages
// offered back costs a fault each on some machines, and offering them
// costs a system call's walk of every page. Under AddressSanitizer a spare
// chunk's memory is poisoned, so that a stale block pointer into it is
// still caught.
constexpr int kSpareChunks = 64;
constexpr long kIdleMs = 10000;
constexpr long kSweepEveryMs = 1000;

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

size_t Stride(const UT_Pool* pool) {
  return static_cast<size_t>(pool->blockSize);
}

unsigned char* BlocksOf(const UT_PoolChunk* chunk) {
  return chunk->memory + kChunkHead;
}

// Chunks are mapped outside the heap: the leak checker is told to look
// through them for the heap blocks their blocks point at.
#if PW_ADDRESS_SANITIZER
void Poison(UT_PoolChunk* chunk, size_t bytes) {
  ASAN_POISON_MEMORY_REGION(BlocksOf(chunk), bytes);
}
void Unpoison(UT_PoolChunk* chunk, size_t bytes) {
  ASAN_UNPOISON_MEMORY_REGION(BlocksOf(chunk), bytes);
}
void Watch(const void* span, size_t bytes) {
  __lsan_register_root_region(span, bytes);
}
void Unwatch(const void* span, size_t bytes) {
  __lsan_unregister_root_region(span, bytes);
}
#else
void Poison(UT_PoolChunk*, size_t) {}
void Unpoison(UT_PoolChunk*, size_t) {}
void Watch(const void*, size_t) {}
void Unwatch(const void*, size_t) {}
#endif

UT_PoolChunk* ChunkOf(const UT_Pool* pool, void* block) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{pool->chunkSpan} - 1);
  UT_PoolChunk* chunk;
  std::memcpy(&chunk, reinterpret_cast<void*>(base), sizeof chunk);
  return chunk;
}

// `bytes` of fresh zero pages at a multiple of `align` (a power of two at
// least a page): more is mapped and the ends beyond it given back.
unsigned char* MapAligned(size_t bytes, size_t align) {
  if (bytes > SIZE_MAX - align) return nullptr;
  const size_t mapped = bytes + align;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t base = (start + align - 1) & ~(uintptr_t{align} - 1);
  if (base > start) munmap(raw, base - start);
  if (base + bytes < start + mapped)
    munmap(reinterpret_cast<void*>(base + bytes), start + mapped - (base + bytes));
  return reinterpret_cast<unsigned char*>(base);
}

unsigned char* MapAligned(size_t span) {
  return MapAligned(span, span);
}

// The same, asked to be backed by huge pages: only a request, without them
// the pages are used as they are.
unsigned char* MapHuge(size_t bytes, size_t align) {
  unsigned char* base = MapAligned(bytes, align);
  if (base != nullptr) madvise(base, bytes, MADV_HUGEPAGE);
  return base;
}

// Spans smaller than a huge page are cut one after the other from slabs of
// one huge page each, shared by all pools, which the kernel is asked to back
// with huge pages: a load that fills thousands of chunks then takes a fault
// per slab instead of one per page. A slab's pages are the spans' own: a
// span is given back alone (which splits the huge page).
constexpr size_t kSlab = size_t{2} << 20;

struct SpanSlab {
  std::mutex lock;
  unsigned char* slab = nullptr;
  size_t used = kSlab;
};

SpanSlab& Slabs() {
  static SpanSlab s;
  return s;
}

unsigned char* CutSpan(size_t span) {
  SpanSlab& s = Slabs();
  std::lock_guard<std::mutex> guard(s.lock);
  size_t at = (s.used + span - 1) & ~(span - 1);
  if (s.slab == nullptr || at + span > kSlab) {
    unsigned char* slab = MapHuge(kSlab, kSlab);
    if (slab == nullptr) return nullptr;
    // The rest of the slab before is given back.
    if (s.slab != nullptr && s.used < kSlab) munmap(s.slab + s.used, kSlab - s.used);
    s.slab = slab;
    at = 0;
  } else if (at > s.used) {
    munmap(s.slab + s.used, at - s.used);
  }
  s.used = at + span;
  return s.slab + at;
}

// A span of fresh zero pages at a multiple of its size (a power of two at
// least a page).
unsigned char* MapSpan(size_t span) {
  unsigned char* base = span < kSlab ? CutSpan(span) : MapAligned(span);
  if (base != nullptr) Watch(base, span);
  return base;
}

// Large blocks (UT_AllocBulk). From kBulkMin bytes up a block is cut from
// the slabs as a span of its own, or mapped on huge pages of its own when
// it is as large as a slab; smaller blocks come from the heap. Under
// AddressSanitizer the rest of a block's span past its size is poisoned, so
// that a write past the block is caught as on the heap.
constexpr size_t kBulkMin = size_t{64} << 10;

// The span a block of `bytes` (at least kBulkMin) takes: a power of two
// below a slab, else whole slabs; 0 when too large to map.
size_t BulkSpan(size_t bytes) {
  if (bytes > SIZE_MAX / 4) return 0;
  if (bytes >= kSlab) return (bytes + kSlab - 1) & ~(kSlab - 1);
  size_t span = kBulkMin;
  while (span < bytes) span *= 2;
  return span;
}

// Marks the bytes of a block's span past its first `bytes` as out of bounds.
void FenceBulk([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes,
               [[maybe_unused]] size_t span) {
#if PW_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(block, span);
  const size_t used = (bytes + 7) & ~size_t{7};
  if (used < span) ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + used, span - used);
#endif
}

// The whole pages of a chunk's span after its head go back to the kernel
// lazily: they read as zero or as before until written again. The blocks of
// a spare chunk are cleared as they go out, so either is fine.
void OfferPagesBack(const UT_Pool* pool, const UT_PoolChunk* chunk) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (pool->chunkSpan <= page) return;
  madvise(chunk->memory + page, pool->chunkSpan - page, MADV_FREE);
}

// Offers back the pages of the spares beyond the kept number that have
// stayed unused long enough; looked at most once a kSweepEveryMs. Spares
// are listed last emptied first, so those offered back are the oldest and
// are reused last.
void SweepSpares(UT_Pool* pool, long now) {
  if (pool->spareCount <= kSpareChunks || now < pool->nextSweep) return;
  pool->nextSweep = now + kSweepEveryMs;
  int i = 0;
  for (UT_PoolChunk* c = pool->spareChunks; c; c = c->next, ++i) {
    if (i < kSpareChunks || c->spareSince < 0 || now - c->spareSince < kIdleMs) continue;
    OfferPagesBack(pool, c);
    c->spareSince = -1;
  }
}

void FreeChunkMemory(UT_Pool* pool, UT_PoolChunk* chunk) {
  Unwatch(chunk->memory, pool->chunkSpan);
  munmap(chunk->memory, pool->chunkSpan);
  std::free(chunk);
}

// Chunks and free reference records sit on doubly linked lists with
// first and last pointers.
using ChunkLinks = UT_InPlaceList<UT_PoolChunk, &UT_PoolChunk::next, &UT_PoolChunk::prev>;
using RefChunkLinks = UT_InPlaceList<UT_RefChunk, &UT_RefChunk::next, &UT_RefChunk::prev>;
using FreeRefLinks = UT_InPlaceList<UT_Ref, &UT_Ref::nextFree, &UT_Ref::prevFree>;

}  // namespace

int UT_PoolCreate(UT_Pool** pool, int blocksPerChunk, int blockSize) {
  if (!pool) return 1;
  *pool = nullptr;
  if (blocksPerChunk <= 0 || blockSize < 0) return 1;
  // One chunk must stay addressable: its head and blocks in 40 bits. A
  // block is wide enough for the free-list link it holds once freed.
  uint64_t rounded = RoundUp(static_cast<uint64_t>(blockSize < 1 ? 1 : blockSize));
  uint64_t chunkBytes = kChunkHead + rounded * static_cast<uint64_t>(blocksPerChunk);
  if (rounded > INT32_MAX || chunkBytes > (uint64_t{1} << 40)) return 1;
  uint64_t span = 4096;
  while (span < chunkBytes) span *= 2;
  auto* p = static_cast<UT_Pool*>(std::calloc(1, sizeof(UT_Pool)));
  if (!p) return 1;
  p->blocksPerChunk = blocksPerChunk;
  p->blockSize = static_cast<int>(rounded);
  p->chunkSpan = static_cast<size_t>(span);
  *pool = p;
  return 0;
}

int UT_PoolBlocksFillingSpan(int atLeast, int blockSize) {
  UT_Pool* probe = nullptr;
  if (UT_PoolCreate(&probe, atLeast, blockSize) != 0) return atLeast;
  const uint64_t fit = (probe->chunkSpan - kChunkHead) / Stride(probe);
  UT_PoolDestroy(probe);
  return fit > static_cast<uint64_t>(atLeast) && fit <= INT32_MAX ? static_cast<int>(fit) : atLeast;
}

UT_PoolChunk* UT_PoolNewChunk(UT_Pool* pool) {
  if (!pool) return nullptr;
  if (UT_PoolChunk* spare = pool->spareChunks) {
    pool->spareChunks = spare->next;
    --pool->spareCount;
    Unpoison(spare, Stride(pool) * pool->blocksPerChunk);
    // Its blocks are not known to be zero: each is cleared as it goes out,
    // when its bytes are about to be written anyway. Clearing the whole chunk
    // here would read all of its cold memory in, and then again for use.
    *spare = UT_PoolChunk{spare->memory, nullptr, pool->blocksPerChunk, 0, 0, 0, nullptr, nullptr};
    SweepSpares(pool, NowMs());
    ChunkLinks::Append(pool->firstChunk, pool->lastChunk, spare);
    ++pool->chunkCount;
    ++pool->openChunks;
    return spare;
  }
  auto* chunk = static_cast<UT_PoolChunk*>(std::calloc(1, sizeof(UT_PoolChunk)));
  if (!chunk) return nullptr;
  // The span is page aligned, and so every block is aligned to
  // max_align_t. The memory comes zeroed (fresh pages need no clearing), so
  // that blocks carved from it need no clear of their own.
  chunk->memory = MapSpan(pool->chunkSpan);
  if (!chunk->memory) {
    std::free(chunk);
    return nullptr;
  }
  std::memcpy(chunk->memory, &chunk, sizeof chunk);
  // Blocks are carved in address order as they are first needed: a chunk's
  // memory is not walked (and its pages not touched) before it is used.
  chunk->freeCount = pool->blocksPerChunk;
  chunk->zeroed = 1;
  ChunkLinks::Append(pool->firstChunk, pool->lastChunk, chunk);
  ++pool->chunkCount;
  ++pool->openChunks;
  return chunk;
}

UT_PoolChunk* UT_PoolGetChunk(UT_Pool* pool) {
  if (!pool) return nullptr;
  // While the chunks fill in order (a load), none before the last has a
  // free block: the search is not made, which would walk every chunk each
  // time one fills and grow with the square of the drawing.
  if (pool->openChunks > 0)
    for (UT_PoolChunk* c = pool->lastChunk; c; c = c->prev)
      if (c->freeCount > 0) return c;
  return UT_PoolNewChunk(pool);
}

namespace {

// Hands out a block; *zero tells whether its bytes are known to be zero
// (never handed out, from a chunk cleared whole).
int Take(UT_Pool* pool, void** block, bool* zero) {
  if (!block) return 1;
  *block = nullptr;
  UT_PoolChunk* chunk = UT_PoolGetChunk(pool);
  if (!chunk) return 1;
  // A freed block goes out first, then the lowest block never handed out.
  if (void* freed = chunk->firstFree) {
    std::memcpy(&chunk->firstFree, freed, sizeof chunk->firstFree);
    *block = freed;
    *zero = false;
  } else {
    unsigned char* at = BlocksOf(chunk) + Stride(pool) * chunk->carved++;
    *block = at;
    *zero = chunk->zeroed != 0;
    UT_PoolCarveAhead(at, Stride(pool));
  }
  if (--chunk->freeCount == 0) --pool->openChunks;
  return 0;
}

}  // namespace

int UT_PoolAlloc(UT_Pool* pool, void** block) {
  bool zero = false;
  return Take(pool, block, &zero);
}

int UT_PoolAllocZero(UT_Pool* pool, void** block) {
  bool zero = false;
  int rc = Take(pool, block, &zero);
  if (rc == 0 && !zero) std::memset(*block, 0, static_cast<size_t>(pool->blockSize));
  return rc;
}

void UT_PoolFree(UT_Pool* pool, void* block) {
  if (!pool || !block) return;
  UT_PoolChunk* chunk = ChunkOf(pool, block);
  std::memcpy(block, &chunk->firstFree, sizeof chunk->firstFree);
  chunk->firstFree = block;
  if (++chunk->freeCount == 1) ++pool->openChunks;
  if (chunk->freeCount == pool->blocksPerChunk) UT_PoolFreeChunk(pool, chunk, 0);
}

void UT_PoolFreeChunk(UT_Pool* pool, UT_PoolChunk* chunk, int force) {
  if (!pool || !chunk) return;
  if (!force && pool->chunkCount <= 1) return;
  ChunkLinks::Unlink(pool->firstChunk, pool->lastChunk, chunk);
  --pool->chunkCount;
  if (chunk->freeCount > 0) --pool->openChunks;
  if (!force) {
    Poison(chunk, Stride(pool) * pool->blocksPerChunk);
    const long now = NowMs();
    chunk->spareSince = now;
    chunk->next = pool->spareChunks;
    pool->spareChunks = chunk;
    ++pool->spareCount;
    SweepSpares(pool, now);
    return;
  }
  FreeChunkMemory(pool, chunk);
}

void UT_PoolDestroy(UT_Pool* pool) {
  if (!pool) return;
  while (pool->firstChunk) UT_PoolFreeChunk(pool, pool->firstChunk, 1);
  while (UT_PoolChunk* spare = pool->spareChunks) {
    pool->spareChunks = spare->next;
    Unpoison(spare, Stride(pool) * pool->blocksPerChunk);
    FreeChunkMemory(pool, spare);
  }
  std::free(pool);
}

// Reference records.

UT_RefChunk* UT_RefPoolNewChunk(int count) {
  if (count <= 0) return nullptr;
  auto* chunk = static_cast<UT_RefChunk*>(std::calloc(1, sizeof(UT_RefChunk)));
  if (!chunk) return nullptr;
  chunk->records = static_cast<UT_Ref*>(std::calloc(static_cast<size_t>(count), sizeof(UT_Ref)));
  if (!chunk->records) {
    std::free(chunk);
    return nullptr;
  }
  // Records are handed out in order from nextUnused and learn their chunk
  // then; the free list holds only records given back.
  chunk->freeCount = count;
  chunk->capacity = count;
  return chunk;
}

void UT_RefPoolFreeChunk(UT_RefChunk* chunk) {
  if (!chunk) return;
  std::free(chunk->records);
  std::free(chunk);
}

int UT_RefPoolGrow(UT_RefPool* pool) {
  if (!pool) return 1;
  UT_RefChunk* chunk = UT_RefPoolNewChunk(pool->recordsPerChunk);
  if (!chunk) return 1;
  chunk->pool = pool;
  RefChunkLinks::Append(pool->firstChunk, pool->lastChunk, chunk);
  ++pool->chunkCount;
  return 0;
}

int UT_RefPoolCreate(UT_RefPool** pool, int recordsPerChunk) {
  if (!pool) return 1;
  *pool = nullptr;
  if (recordsPerChunk < 0) return 1;
  auto* p = static_cast<UT_RefPool*>(std::calloc(1, sizeof(UT_RefPool)));
  if (!p) return 1;
  p->recordsPerChunk = recordsPerChunk == 0 ? 50 : recordsPerChunk;
  if (UT_RefPoolGrow(p) != 0) {
    std::free(p);
    return 1;
  }
  *pool = p;
  return 0;
}

static void UnlinkRefChunk(UT_RefPool* pool, UT_RefChunk* chunk) {
  RefChunkLinks::Unlink(pool->firstChunk, pool->lastChunk, chunk);
  --pool->chunkCount;
}

int UT_RefCreate(UT_RefPool* pool, UT_RefReleaseFn release, void* user, void* value, UT_Ref** ref) {
  if (!ref) return 1;
  *ref = nullptr;
  if (!pool) return 1;
  UT_RefChunk* chunk = pool->lastChunk;
  if (!chunk || chunk->nextUnused >= chunk->capacity) {
    if (UT_RefPoolGrow(pool) != 0) return 1;
    chunk = pool->lastChunk;
  }
  UT_Ref* r = &chunk->records[chunk->nextUnused++];
  r->chunk = chunk;
  --chunk->freeCount;
  r->count = 0;
  r->user = user;
  r->value = value;
  r->release = release;
  *ref = r;
  return 0;
}

UT_Ref* UT_RefAddRef(UT_Ref* ref) {
  if (ref) ++ref->count;
  return ref;
}

void UT_RefRelease(UT_Ref* ref) {
  if (!ref) return;
  // Only the step from 1 to 0 disposes of the value.
  if (--ref->count == 0 && ref->release) ref->release(ref->user, ref->value);
}

int UT_RefGetCount(const UT_Ref* ref) {
  return ref ? ref->count : 0;
}

void UT_RefFree(UT_Ref* ref) {
  if (!ref) return;
  UT_RefChunk* chunk = ref->chunk;
  // Given-back records go to the end of the free list and are not handed
  // out again; the chunk goes when all its records are back.
  FreeRefLinks::Append(chunk->firstFree, chunk->lastFree, ref);
  if (++chunk->freeCount >= chunk->capacity) {
    if (chunk->pool) UnlinkRefChunk(chunk->pool, chunk);
    UT_RefPoolFreeChunk(chunk);
  }
}

void UT_RefPoolDestroy(UT_RefPool* pool) {
  if (!pool) return;
  while (UT_RefChunk* c = pool->firstChunk) {
    UnlinkRefChunk(pool, c);
    UT_RefPoolFreeChunk(c);
  }
  std::free(pool);
}

int UT_NewNamingState(int initial, UT_NamingState** state) {
  if (!state) return 0;
  auto* s = static_cast<UT_NamingState*>(std::calloc(1, sizeof(UT_NamingState)));
  *state = s;
  if (!s) return 0;
  s->initial = initial;
  return 1;
}

void UT_FreeBlock(void* block) {
  std::free(block);
}

void* UT_AllocBulk(size_t bytes) {
  if (bytes < kBulkMin) return std::malloc(bytes == 0 ? 1 : bytes);
  const size_t span = BulkSpan(bytes);
  if (span == 0) return nullptr;
  unsigned char* block;
  if (span < kSlab) {
    block = MapSpan(span);
  } else {
    block = MapHuge(span, kSlab);
    if (block != nullptr) Watch(block, span);
  }
  if (block != nullptr) FenceBulk(block, bytes, span);
  return block;
}

void* UT_ReallocBulk(void* block, size_t oldBytes, size_t newBytes) {
  if (block == nullptr) return UT_AllocBulk(newBytes);
  if (oldBytes < kBulkMin && newBytes < kBulkMin)
    return std::realloc(block, newBytes == 0 ? 1 : newBytes);
  // A span that already holds the new size is kept as it is.
  if (oldBytes >= kBulkMin && newBytes >= kBulkMin && BulkSpan(newBytes) == BulkSpan(oldBytes)) {
    FenceBulk(block, newBytes, BulkSpan(newBytes));
    return block;
  }
  void* grown = UT_AllocBulk(newBytes);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, oldBytes < newBytes ? oldBytes : newBytes);
  UT_FreeBulk(block, oldBytes);
  return grown;
}

void UT_FreeBulk(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kBulkMin) {
    std::free(block);
    return;
  }
  const size_t span = BulkSpan(bytes);
  FenceBulk(block, span, span);
  Unwatch(block, span);
  munmap(block, span);
}
