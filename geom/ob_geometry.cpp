#include "geom/ob_geometry.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "geom/ut_sanitizer.h"

#if PW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define PW_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PW_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PW_POISON(p, n) ((void)(p), (void)(n))
#define PW_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Point lists and other blocks carved from chunks mapped at a multiple of
// their span. Each chunk counts the blocks it has handed out and not had
// back; blocks are carved one after the other from the current chunk only,
// and a chunk whose count falls to zero is used again from its start. A
// block is known as carved by the chunk its address falls in being one of
// the chunks mapped. Emptied chunks other than the current one are kept for
// the next load, the last emptied reused first; the pages of those beyond
// a number of them are offered back to the kernel (which takes them only
// when it needs memory) once they have stayed unused for a while, so that
// a drawing closed and the next one opened at once reuse warm memory:
// writing to pages offered back costs a fault each on some machines.
// Under AddressSanitizer the memory no block holds is poisoned. A chunk is
// one huge page, and the kernel is asked to back it with one: a load that
// carves thousands of point lists then takes a fault per chunk instead of
// one per page.
constexpr int kSpanBits = 21;
constexpr size_t kSpan = size_t{1} << kSpanBits;
constexpr size_t kHead = 16;             // the chunk's count of blocks out
constexpr size_t kLargest = size_t{1} << 16;  // larger blocks are heap blocks
constexpr size_t kSpareChunks = 64;
constexpr long kIdleMs = 10000;
constexpr long kSweepEveryMs = 1000;

// The chunks mapped, one bit a span of the address space below 2^47 (where
// the kernel maps unless asked otherwise), in leaves of 32,768 spans.
constexpr int kLeafBits = 15;
constexpr uintptr_t kLeaves = uintptr_t{1} << (47 - kSpanBits - kLeafBits);

struct CarvedArena {
  unsigned char* current = nullptr;
  size_t used = 0;  // bytes of the current chunk carved, its head included
  uint64_t* mapped[kLeaves] = {};
  uintptr_t low = UINTPTR_MAX, high = 0;  // the addresses of all chunks mapped
  struct Spare {
    unsigned char* chunk;
    long since;  // when it was emptied (ms, monotonic); -1 once its pages were offered back
  };
  std::vector<Spare> spare;  // the last emptied last
  long nextSweep = 0;
};

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Made once and never destroyed: blocks may be freed as the process ends.
CarvedArena* gArena = nullptr;

bool IsChunk(const CarvedArena& a, uintptr_t base) {
  const uintptr_t span = base >> kSpanBits;
  const uint64_t* leaf = a.mapped[span >> kLeafBits];
  const uintptr_t bit = span & ((uintptr_t{1} << kLeafBits) - 1);
  return leaf && ((leaf[bit >> 6] >> (bit & 63)) & 1);
}

// Marks or clears the chunk's bit; false when its leaf cannot be made.
bool MarkChunk(CarvedArena& a, uintptr_t base, bool on) {
  const uintptr_t span = base >> kSpanBits;
  uint64_t*& leaf = a.mapped[span >> kLeafBits];
  if (!leaf) leaf = static_cast<uint64_t*>(std::calloc(size_t{1} << (kLeafBits - 6), 8));
  if (!leaf) return false;
  const uintptr_t bit = span & ((uintptr_t{1} << kLeafBits) - 1);
  if (on) {
    leaf[bit >> 6] |= uint64_t{1} << (bit & 63);
  } else {
    leaf[bit >> 6] &= ~(uint64_t{1} << (bit & 63));
  }
  return true;
}

int64_t& BlocksOut(unsigned char* chunk) {
  return *reinterpret_cast<int64_t*>(chunk);
}

unsigned char* MapChunk(CarvedArena& a) {
  void* raw = mmap(nullptr, 2 * kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t base = (start + kSpan - 1) & ~(uintptr_t{kSpan} - 1);
  if (base > start) munmap(raw, base - start);
  if (base + kSpan < start + 2 * kSpan)
    munmap(reinterpret_cast<void*>(base + kSpan), start + 2 * kSpan - (base + kSpan));
  if ((base >> 47) != 0 || !MarkChunk(a, base, true)) {
    munmap(reinterpret_cast<void*>(base), kSpan);
    return nullptr;
  }
  // Only a request: without huge pages the chunk is used as it is.
  madvise(reinterpret_cast<void*>(base), kSpan, MADV_HUGEPAGE);
  if (base < a.low) a.low = base;
  if (base + kSpan > a.high) a.high = base + kSpan;
  return reinterpret_cast<unsigned char*>(base);
}

// A chunk to carve from once the current one is full: a spare one or a new one.
bool NextChunk(CarvedArena& a) {
  unsigned char* chunk = nullptr;
  if (!a.spare.empty()) {
    chunk = a.spare.back().chunk;
    a.spare.pop_back();
  } else {
    chunk = MapChunk(a);
    if (!chunk) return false;
    PW_POISON(chunk + kHead, kSpan - kHead);
  }
  BlocksOut(chunk) = 0;
  a.current = chunk;
  a.used = kHead;
  return true;
}

void ReleaseChunk(CarvedArena& a, unsigned char* chunk) {
  if (chunk == a.current) {
    a.used = kHead;
    return;
  }
  const long now = NowMs();
  try {
    a.spare.push_back({chunk, now});
  } catch (const std::bad_alloc&) {
    MarkChunk(a, reinterpret_cast<uintptr_t>(chunk), false);
    munmap(chunk, kSpan);
    return;
  }
  // The pages of the oldest spares beyond the kept number, unused long
  // enough, are offered back; looked at most once a kSweepEveryMs.
  if (a.spare.size() <= kSpareChunks || now < a.nextSweep) return;
  a.nextSweep = now + kSweepEveryMs;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t i = 0; i + kSpareChunks < a.spare.size(); ++i) {
    CarvedArena::Spare& s = a.spare[i];
    if (s.since < 0 || now - s.since < kIdleMs) continue;
    madvise(s.chunk + page, kSpan - page, MADV_FREE);
    s.since = -1;
  }
}

// New copy of `count` elements of `size` bytes, or null for a null source.
// Sets *failed when memory runs out.
void* CopyList(const void* src, int32_t count, size_t size, bool* failed) {
  if (!src || count <= 0) return nullptr;
  void* copy = std::calloc(static_cast<size_t>(count), size);
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, src, static_cast<size_t>(count) * size);
  return copy;
}

}  // namespace

void* OB_NewCarvedBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t carved = (bytes + 7) & ~size_t{7};
  if (carved > kLargest) return std::malloc(bytes);
  if (!gArena) gArena = new (std::nothrow) CarvedArena;
  CarvedArena* a = gArena;
  if (!a || ((!a->current || a->used + carved > kSpan) && !NextChunk(*a)))
    return std::malloc(bytes);
  unsigned char* block = a->current + a->used;
  a->used += carved;
  ++BlocksOut(a->current);
  PW_UNPOISON(block, bytes);
  return block;
}

namespace {

// Gives back a carved block, poisoning its first `poison` bytes (at most
// its carved size), or frees any other heap block.
void FreeCarved(void* block, size_t poison) {
  if (!block) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  CarvedArena* a = gArena;
  if (a && at >= a->low && at < a->high) {
    const uintptr_t base = at & ~(uintptr_t{kSpan} - 1);
    if (IsChunk(*a, base)) {
      auto* chunk = reinterpret_cast<unsigned char*>(base);
      PW_POISON(block, poison);
      if (--BlocksOut(chunk) == 0) {
        PW_POISON(chunk + kHead, kSpan - kHead);
        ReleaseChunk(*a, chunk);
      }
      return;
    }
  }
  std::free(block);
}

}  // namespace

void OB_FreeCarvedBlock(void* block) {
  FreeCarved(block, 8);  // every carved block holds 8 bytes at least
}

OB_Point* OB_NewPointList(int64_t count) {
  if (count < 1 || count > INT32_MAX) return nullptr;
  return static_cast<OB_Point*>(OB_NewCarvedBlock(static_cast<size_t>(count) * sizeof(OB_Point)));
}

void OB_FreePointList(OB_Point* points) {
  FreeCarved(points, sizeof(OB_Point));
}

int OB_MakePointList(OB_Point** out, int count, const float* xy) {
  if (!out) return 0;
  *out = nullptr;
  if (!xy || count < 1) return 0;
  auto* points = static_cast<OB_Point*>(std::calloc(static_cast<size_t>(count), sizeof(OB_Point)));
  if (!points) return 0;
  for (int i = 0; i < count; ++i) {
    points[i].x = xy[2 * i];
    points[i].y = xy[2 * i + 1];
  }
  *out = points;
  return 1;
}

int OB_CopyPolylineGeometry(OB_PolylineGeometry* dst, const OB_PolylineGeometry* src,
                            unsigned mask) {
  if (!dst || !src) return 0;
  // The new lists are made before the old ones go: the source may be the
  // destination itself.
  const int32_t count = src->npoints;
  if (mask & OB_POLYLINE_KIND_MASK) dst->kind = src->kind;
  if (mask & OB_POLYLINE_COUNT_MASK) dst->npoints = count;
  bool failed = false;
  if (mask & OB_POLYLINE_POINTS_MASK) {
    void* points = CopyList(src->points, count, sizeof(OB_Point), &failed);
    OB_FreePointList(dst->points);
    dst->points = static_cast<OB_Point*>(points);
    if (failed) return 0;
  }
  if (mask & OB_POLYLINE_EDGES_MASK) {
    void* edges = CopyList(src->edgeFlags, count, sizeof(int32_t), &failed);
    std::free(dst->edgeFlags);
    dst->edgeFlags = static_cast<int32_t*>(edges);
    if (failed) return 0;
  }
  return 1;
}

void OB_FreePolylineGeometry(OB_PolylineGeometry* geometry, unsigned mask, int freeBlock) {
  if (!geometry) return;
  if (mask & OB_POLYLINE_POINTS_MASK) {
    OB_FreePointList(geometry->points);
    geometry->points = nullptr;
  }
  if (mask & OB_POLYLINE_EDGES_MASK) {
    std::free(geometry->edgeFlags);
    geometry->edgeFlags = nullptr;
  }
  if (freeBlock) std::free(geometry);
}
