// Memory taken in batches: one call has the kernel map a whole range that a
// run is about to use, instead of one fault per page as each page is first
// touched (a fault costs several times a page's share of one batched call).
// Each call is only advice: where the kernel lacks it, or the range is not
// mapped as asked, nothing changes and false comes back.
#pragma once

#include <cstddef>

// The pages of [start, start + bytes) made present and writable; what they
// hold is unchanged (fresh anonymous pages stay zero).
bool UT_PopulateWrite(void* start, size_t bytes);

// The heap grown by about `bytes` through the allocator, its pages made
// present, and the room given back to the allocator: later allocations up
// to that much take memory without a fault a page. The room stays with the
// heap (a small block after it keeps it from being trimmed), so `bytes`
// should be what the run will use anyway. Nothing is done under
// AddressSanitizer, whose heap is its own.
void UT_PrefillHeap(size_t bytes);

// The `bytes` of stack below the caller's frame made present (the stack
// grows down to them in one fault): calls that go that deep later do not
// fault a page at a time. At most 1 MiB.
void UT_PrefillStack(size_t bytes);
