// plotwing: the browser stand-in's command. Descriptor 1 becomes standard
// error before the plug-in loads, so that only host lines reach standard
// output (with --console it stays: the console program prints there).
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/win_gtk.h"
#include "tools/host/host.h"

// The toolkit keeps allocations until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return kWinGtkLeakSuppressions;
}

namespace {

// The run's heap on huge pages where the kernel has them: the heap grows by
// kHeapPad at a time, its next blocks start on a huge page's boundary, and
// what it holds after the first growth is asked for huge pages, so that a
// drawing's records fault in a huge page at a time instead of a page at a
// time (a small drawing's run touches about a megabyte of heap). Blocks up
// to kHeapPad come from the heap, as they would once the first of them was
// freed. Only a request: without huge pages the heap is used as it is.
// Past the first kHeapPad the heap grows as it would. Under
// AddressSanitizer, whose heap this is not, nothing is done.
//
// The block that fills the heap up to the boundary: never touched, and
// kept here (not as a leak) to the end. It is kept only where it does end
// at the boundary (the probe came from the top of the heap, and a block's
// usable room ends a header's word before the next block's); else it is
// given back and the heap is only asked for huge pages.
void* volatile g_heapGap = nullptr;

void HeapOnHugePages() {
  constexpr size_t kHeapPad = size_t{32} << 20;
  constexpr uintptr_t kHuge = uintptr_t{2} << 20, kPage = 4096;
#if defined(__SANITIZE_ADDRESS__)
  return;
#endif
  if (mallopt(M_MMAP_THRESHOLD, kHeapPad) == 0 || mallopt(M_TOP_PAD, kHeapPad) == 0) return;
  void* probe = std::malloc(64);
  if (probe == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
  const uintptr_t boundary = (at + kHuge - 1) & ~(kHuge - 1);
  // The gap's block ends where the top of the heap then starts: past the
  // probe's block and the gap's own header.
  constexpr uintptr_t kHeaders = 64 + 16 + 16;
  if (boundary - at > kHeaders + 64) {
    void* gap = std::malloc(boundary - at - kHeaders);
    if (gap != nullptr &&
        reinterpret_cast<uintptr_t>(gap) + malloc_usable_size(gap) + sizeof(size_t) != boundary) {
      std::free(gap);
      gap = nullptr;
    }
    g_heapGap = gap;
  }
  std::free(probe);
  void* end = sbrk(0);
  if (end == reinterpret_cast<void*>(-1)) return;
  const uintptr_t from = at & ~(kPage - 1), to = reinterpret_cast<uintptr_t>(end);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
  HeapOnHugePages();
  HostOptions options;
  std::string error;
  int parsed = HOST_ParseOptions(argc - 1, argv + 1, &options, &error, stderr);
  if (parsed == 1) return 0;
  if (parsed != 0) {
    std::fprintf(stderr, "plotwing: %s (--help for usage)\n", error.c_str());
    return 2;
  }
  // With a console, standard output is the console's: termlet, which the
  // plug-in starts, prints the replies there.
  const bool console = options.console;
  int host_fd = dup(1);
  FILE* out = host_fd >= 0 ? fdopen(host_fd, "w") : nullptr;
  if (out == nullptr || (!console && dup2(2, 1) < 0)) {
    std::perror("plotwing");
    return 1;
  }
  int status = HOST_Run(options, out);
  std::fclose(out);
  return status;
}
