// Fixed-block pools and reference records. Blocks and records are carved from
// large chunks so that records made and freed by the thousand cost no heap
// call each; the owning chunk is found in constant time from a block (a
// chunk is mapped at a multiple of its own span) or a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct UT_Pool;

// A chunk's span starts with the pointer to its record; the blocks follow at
// the next multiple of alignof(std::max_align_t), so blocks suit any type.
// A freed block holds the link to the next free block of its chunk in its
// own first bytes: blocks carry no header.
struct UT_PoolChunk {
  unsigned char* memory;  // the chunk's span, mapped at a multiple of it
  void* firstFree;        // blocks handed out before and freed since, last freed first
  int freeCount;          // the free list and the blocks not carved yet
  int carved;             // blocks [carved, blocksPerChunk) were never handed out
  int zeroed;             // 1: the blocks never handed out are all zero bytes
  long spareSince;        // a spare chunk: when it was emptied (ms, monotonic); -1 once
                          // its pages were offered back
  UT_PoolChunk* next;
  UT_PoolChunk* prev;
};

struct UT_Pool {
  int blocksPerChunk;
  int blockSize;     // requested size rounded up to alignof(std::max_align_t), at least that
  size_t chunkSpan;  // bytes mapped for a chunk: a power of two
  UT_PoolChunk* firstChunk;
  UT_PoolChunk* lastChunk;
  int chunkCount;             // chunks in use
  int openChunks;             // chunks in use with a block to hand out
  UT_PoolChunk* spareChunks;  // emptied chunks kept for reuse, linked by next, last emptied first
  int spareCount;
  long nextSweep;  // when the spares are next looked at for pages to offer back (ms)
};

// Bytes before a chunk's first block: its record pointer, rounded up to the
// block alignment.
inline constexpr size_t UT_POOL_CHUNK_HEAD =
    (sizeof(UT_PoolChunk*) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

// Asks for the block carved some blocks after the one at `block` (of
// `stride` bytes), to be written: a load fills block after block of memory
// that has left the processor's caches since it was last used, and each
// block would otherwise stall on its first writes. A prefetch beyond the
// chunk's end is harmless; its address is worked out as a number, as it
// may lie past the chunk.
inline void UT_PoolCarveAhead(unsigned char* block, size_t stride) {
  constexpr size_t kAhead = 4;
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(block) + kAhead * stride;
  for (size_t line = 0; line < stride; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + line), 1);
}

int UT_PoolCreate(UT_Pool** pool, int blocksPerChunk, int blockSize);
// Blocks per chunk, at least `atLeast`, that fill the span a chunk of that
// many blocks of `blockSize` bytes takes: memory a span leaves over would be
// mapped with it and never used. `atLeast` itself when the sizes cannot be
// made.
int UT_PoolBlocksFillingSpan(int atLeast, int blockSize);
int UT_PoolAlloc(UT_Pool* pool, void** block);
// UT_PoolAlloc for callers that make blocks by the thousand: the block it
// would give, taken here when the last chunk has one (so always while a
// drawing loads), without a call; otherwise through UT_PoolAlloc.
inline int UT_PoolTake(UT_Pool* pool, void** block) {
  UT_PoolChunk* chunk = pool && pool->openChunks > 0 ? pool->lastChunk : nullptr;
  if (!block || !chunk || chunk->freeCount <= 0) return UT_PoolAlloc(pool, block);
  // A freed block first, then the lowest block never handed out.
  if (void* freed = chunk->firstFree) {
    std::memcpy(&chunk->firstFree, freed, sizeof chunk->firstFree);
    *block = freed;
  } else {
    const size_t stride = static_cast<size_t>(pool->blockSize);
    unsigned char* at =
        chunk->memory + UT_POOL_CHUNK_HEAD + stride * static_cast<size_t>(chunk->carved++);
    *block = at;
    UT_PoolCarveAhead(at, stride);
  }
  if (--chunk->freeCount == 0) --pool->openChunks;
  return 0;
}
int UT_PoolAllocZero(UT_Pool* pool, void** block);
// Gives a block back to the pool it came from.
void UT_PoolFree(UT_Pool* pool, void* block);
void UT_PoolFreeChunk(UT_Pool* pool, UT_PoolChunk* chunk, int force);
UT_PoolChunk* UT_PoolGetChunk(UT_Pool* pool);
UT_PoolChunk* UT_PoolNewChunk(UT_Pool* pool);
void UT_PoolDestroy(UT_Pool* pool);

// Large blocks of memory filled once and kept a while (a box index over
// thousands of objects): from 64 KB up a block is cut from the huge pages
// the pools' chunks come from, or mapped on huge pages of its own, so that
// filling it costs a fault per huge page, or none where the pools' current
// huge page has room, rather than one per page; smaller blocks come from the
// heap. The bytes of a new block, and those a block grows by, are
// undefined, except that a new block of 2 MB or more is fresh zero pages
// mapped on its own at a multiple of 2 MB. A block goes back through
// UT_FreeBulk, or UT_ReallocBulk, with the size it was last given; null when
// memory runs out.
void* UT_AllocBulk(size_t bytes);
void* UT_ReallocBulk(void* block, size_t oldBytes, size_t newBytes);
void UT_FreeBulk(void* block, size_t bytes);

struct UT_RefPool;
struct UT_RefChunk;

using UT_RefReleaseFn = void (*)(void* user, void* value);

struct UT_Ref {
  UT_RefChunk* chunk;
  UT_Ref* nextFree;
  UT_Ref* prevFree;
  int count;
  void* user;
  void* value;
  UT_RefReleaseFn release;
};

struct UT_RefChunk {
  UT_RefPool* pool;
  UT_RefChunk* next;
  UT_RefChunk* prev;
  UT_Ref* records;
  int nextUnused;
  UT_Ref* firstFree;  // records given back, never handed out again
  UT_Ref* lastFree;
  int freeCount;  // records not handed out and records given back
  int capacity;   // records in this chunk
};

struct UT_RefPool {
  int recordsPerChunk;
  UT_RefChunk* firstChunk;
  UT_RefChunk* lastChunk;
  int chunkCount;
};

int UT_RefPoolCreate(UT_RefPool** pool, int recordsPerChunk);
int UT_RefCreate(UT_RefPool* pool, UT_RefReleaseFn release, void* user, void* value, UT_Ref** ref);
UT_Ref* UT_RefAddRef(UT_Ref* ref);
void UT_RefRelease(UT_Ref* ref);
int UT_RefGetCount(const UT_Ref* ref);
void UT_RefFree(UT_Ref* ref);
int UT_RefPoolGrow(UT_RefPool* pool);
UT_RefChunk* UT_RefPoolNewChunk(int count);
void UT_RefPoolFreeChunk(UT_RefChunk* chunk);
void UT_RefPoolDestroy(UT_RefPool* pool);

// Redline file naming state of a window.
struct UT_NamingState {
  int nextNumber;
  int initial;
  int reserved1;
  int reserved2;
};

int UT_NewNamingState(int initial, UT_NamingState** state);
void UT_FreeBlock(void* block);
