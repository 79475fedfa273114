#include "foundation/ut_populate.h"

#include <alloca.h>
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "geom/ut_sanitizer.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Set once the kernel has answered that it does not know the advice: it is
// not asked again.
std::atomic<bool> g_noWrite{false};

// The block that keeps the prefilled heap's room from being trimmed.
void* volatile g_heapKeeper = nullptr;

uintptr_t PageSize() {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

bool UT_PopulateWrite(void* start, size_t bytes) {
  if (start == nullptr || bytes == 0 || g_noWrite.load(std::memory_order_relaxed)) return false;
  const uintptr_t page = PageSize();
  const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
  if (end < from) return false;
  const uintptr_t to = (end + page - 1) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return true;
  if (errno == EINVAL) g_noWrite.store(true, std::memory_order_relaxed);
  return false;
}

void UT_PrefillHeap([[maybe_unused]] size_t bytes) {
#if !PW_ADDRESS_SANITIZER
  // Pieces just below the size from which the allocator maps a block of its
  // own (128 KiB unless the environment says otherwise; a piece from a
  // mapping is seen below and nothing is populated).
  constexpr size_t kPiece = (size_t{128} << 10) - 64;
  constexpr int kMaxPieces = 256;  // 32 MiB
  int count = static_cast<int>((bytes + kPiece - 1) / kPiece);
  if (count <= 0 || g_noWrite.load(std::memory_order_relaxed)) return;
  if (count > kMaxPieces) count = kMaxPieces;
  void* pieces[kMaxPieces];
  int made = 0;
  while (made < count && (pieces[made] = std::malloc(kPiece)) != nullptr) ++made;
  if (made == 0) return;
  // The small block that stays after the pieces, so that the room they
  // leave is not the heap's top, which the allocator gives back to the
  // system once it grows past its trim threshold. It is kept for the run.
  void* after = std::malloc(16);
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < made; ++i) {
    low = std::min(low, reinterpret_cast<uintptr_t>(pieces[i]));
    high = std::max(high, reinterpret_cast<uintptr_t>(pieces[i]) + kPiece);
  }
  if (after != nullptr && reinterpret_cast<uintptr_t>(after) > high) {
    g_heapKeeper = after;
  } else {
    // Not placed after the pieces: the last piece keeps the room instead.
    std::free(after);
    g_heapKeeper = pieces[--made];
  }
  const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
  // Only pieces of the heap itself, in one run of addresses below its end,
  // are populated (pieces the allocator mapped elsewhere lie far above
  // it), with the heap's pages past them, its next room.
  if (heapEnd != UINTPTR_MAX && high <= heapEnd &&
      heapEnd - low <= static_cast<size_t>(count + 2) * kPiece * 2)
    UT_PopulateWrite(reinterpret_cast<void*>(low), heapEnd - low);
  for (int i = 0; i < made; ++i) std::free(pieces[i]);
#endif
}

[[gnu::noinline]] void UT_PrefillStack(size_t bytes) {
  if (bytes == 0 || g_noWrite.load(std::memory_order_relaxed)) return;
  bytes = std::min(bytes, size_t{1} << 20);
  auto* room = static_cast<volatile unsigned char*>(alloca(bytes));
  room[0] = 0;  // its lowest byte: the stack grows down to it
  UT_PopulateWrite(const_cast<unsigned char*>(room), bytes);
}
