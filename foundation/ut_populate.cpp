#include "foundation/ut_populate.h"

#include <alloca.h>
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Set once the kernel has answered that it does not know an advice value:
// it is not asked again.
std::atomic<bool> g_noRead{false}, g_noWrite{false};

// The block that keeps the prefilled heap's room from being trimmed.
void* volatile g_heapKeeper = nullptr;

uintptr_t PageSize() {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The whole pages that hold [start, start + bytes), with `advice`.
bool Populate(const void* start, size_t bytes, int advice, std::atomic<bool>* unknown) {
  if (start == nullptr || bytes == 0 || unknown->load(std::memory_order_relaxed)) return false;
  const uintptr_t page = PageSize();
  const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
  if (end < from) return false;
  const uintptr_t to = (end + page - 1) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(from), to - from, advice) == 0) return true;
  if (errno == EINVAL) unknown->store(true, std::memory_order_relaxed);
  return false;
}

struct ModuleSpans {
  uintptr_t base;
  size_t limit;
  bool found = false, populated = false;
};

int PopulateReadOnlySegments(dl_phdr_info* info, size_t, void* data) {
  auto* m = static_cast<ModuleSpans*>(data);
  if (info->dlpi_addr != m->base) return 0;
  m->found = true;
  size_t total = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type == PT_LOAD && !(p.p_flags & PF_W)) total += p.p_memsz;
  }
  if (total == 0 || total > m->limit) return 1;
  m->populated = true;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || (p.p_flags & PF_W)) continue;
    if (!UT_PopulateRead(reinterpret_cast<const void*>(info->dlpi_addr + p.p_vaddr), p.p_memsz))
      m->populated = false;
  }
  return 1;
}

}  // namespace

bool UT_PopulateWrite(void* start, size_t bytes) {
  return Populate(start, bytes, MADV_POPULATE_WRITE, &g_noWrite);
}

bool UT_PopulateRead(const void* start, size_t bytes) {
  return Populate(start, bytes, MADV_POPULATE_READ, &g_noRead);
}

bool UT_PopulateModule(const void* address, size_t limit) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return false;
  // The module's load bias: its first segment's address less its own
  // virtual address, which is 0 for the programs and libraries we build.
  ModuleSpans m{0, limit};
  const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
  const auto* phdr = reinterpret_cast<const ElfW(Phdr)*>(
      static_cast<const unsigned char*>(info.dli_fbase) + header->e_phoff);
  uintptr_t firstVaddr = 0;
  for (int i = 0; i < header->e_phnum; ++i) {
    if (phdr[i].p_type == PT_LOAD) {
      firstVaddr = phdr[i].p_vaddr & ~(PageSize() - 1);
      break;
    }
  }
  m.base = reinterpret_cast<uintptr_t>(info.dli_fbase) - firstVaddr;
  dl_iterate_phdr(PopulateReadOnlySegments, &m);
  return m.found && m.populated;
}

void UT_PrefillHeap([[maybe_unused]] size_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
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
