#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/ut_populate.h"
#include "geom/ut_sanitizer.h"

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// How many of the pages of [start, start + bytes) this process has mapped
// (the present bit of each page's entry in /proc/self/pagemap): a file's
// pages in the page cache are not mapped until touched or populated.
size_t Present(const void* start, size_t bytes) {
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return 0;
  const size_t first = reinterpret_cast<uintptr_t>(start) / kPage;
  std::vector<uint64_t> entries((bytes + kPage - 1) / kPage);
  const ssize_t want = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
  const ssize_t got = pread(fd, entries.data(), want, static_cast<off_t>(first * sizeof(uint64_t)));
  close(fd);
  size_t n = 0;
  if (got == want)
    for (uint64_t e : entries) n += e >> 63;
  return n;
}

// True when the kernel knows the populate advice (then the helpers must
// have populated).
bool KernelPopulates() {
  void* probe = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool known = madvise(probe, kPage, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(probe, kPage);
  return known;
}

}  // namespace

// Anonymous memory is made present whole, from a start inside a page and
// an end inside another, and what it holds stays as it was; a range not
// mapped, an empty one or none at all is refused without harm.
TEST(UtPopulate, WriteMakesAnonymousPagesPresentAndKeepsTheirBytes) {
  if (!KernelPopulates()) GTEST_SKIP() << "the kernel does not populate";
  const size_t bytes = 64 * kPage;
  auto* block = static_cast<unsigned char*>(
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  block[5 * kPage + 7] = 0x5a;
  EXPECT_TRUE(UT_PopulateWrite(block + 100, bytes - 200));
  EXPECT_EQ(Present(block, bytes), 64u);
  for (size_t i = 0; i < bytes; ++i)
    ASSERT_EQ(block[i], i == 5 * kPage + 7 ? 0x5a : 0) << "byte " << i;
  munmap(block + 32 * kPage, 32 * kPage);
  EXPECT_FALSE(UT_PopulateWrite(block + 32 * kPage, 4 * kPage));
  EXPECT_FALSE(UT_PopulateWrite(block, 0));
  EXPECT_FALSE(UT_PopulateWrite(nullptr, kPage));
  munmap(block, 32 * kPage);
}

// The prefilled room serves later allocations (the heap does not grow for
// them) and is not given back when they are freed.
TEST(UtPopulate, PrefilledHeapServesLaterBlocksAndStays) {
#if PW_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's heap is not prefilled";
#else
  if (!KernelPopulates()) GTEST_SKIP() << "the kernel does not populate";
  const size_t room = size_t{2} << 20;
  UT_PrefillHeap(room);
  void* const end = sbrk(0);
  std::vector<void*> blocks;
  for (size_t taken = 0; taken < room / 2; taken += 1000) blocks.push_back(std::malloc(1000));
  EXPECT_EQ(sbrk(0), end);
  for (void* b : blocks) std::free(b);
  EXPECT_EQ(sbrk(0), end);
#endif
}

// The stack below the caller's frame is present down to the size asked,
// before any call has gone that deep.
TEST(UtPopulate, PrefilledStackIsPresentBelowTheCaller) {
  if (!KernelPopulates()) GTEST_SKIP() << "the kernel does not populate";
  const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~(kPage - 1);
  const size_t below = size_t{192} << 10;
  UT_PrefillStack(size_t{256} << 10);
  EXPECT_EQ(Present(reinterpret_cast<const void*>(frame - below), below), below / kPage);
}
