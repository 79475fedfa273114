// Fixed-block pools and reference records. Blocks and records are carved from
// large chunks so that records made and freed by the thousand cost no heap
// call each; the owning chunk is found in constant time from a block or a
// record.
#pragma once

#include <cstddef>

struct UT_PoolChunk;

// Header in front of every pool block; the block's bytes start at the next
// multiple of alignof(std::max_align_t), so blocks suit any type.
struct UT_PoolBlockHeader {
  UT_PoolBlockHeader* nextFree;
  UT_PoolBlockHeader* prevFree;
  UT_PoolChunk* chunk;
};

struct UT_PoolChunk {
  unsigned char* memory;
  UT_PoolBlockHeader* firstFree;  // blocks handed out before and freed since
  UT_PoolBlockHeader* lastFree;
  int freeCount;  // the free list and the blocks not carved yet
  int carved;     // blocks [carved, blocksPerChunk) were never handed out
  int zeroed;     // 1: the blocks never handed out are all zero bytes
  UT_PoolChunk* next;
  UT_PoolChunk* prev;
};

struct UT_Pool {
  int blocksPerChunk;
  int blockSize;  // requested size rounded up to alignof(std::max_align_t)
  UT_PoolChunk* firstChunk;
  UT_PoolChunk* lastChunk;
  int chunkCount;             // chunks in use
  UT_PoolChunk* spareChunks;  // emptied chunks kept for reuse, linked by next
  int spareCount;
};

int UT_PoolCreate(UT_Pool** pool, int blocksPerChunk, int blockSize);
int UT_PoolAlloc(UT_Pool* pool, void** block);
int UT_PoolAllocZero(UT_Pool* pool, void** block);
void UT_PoolFree(UT_Pool* pool, void* block);
void UT_PoolFreeChunk(UT_Pool* pool, UT_PoolChunk* chunk, int force);
UT_PoolChunk* UT_PoolGetChunk(UT_Pool* pool);
UT_PoolChunk* UT_PoolNewChunk(UT_Pool* pool);
void UT_PoolDestroy(UT_Pool* pool);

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
