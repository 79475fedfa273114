// Heap wrappers: every block the foundation hands out comes from the C heap
// through these, so callers free with UT_Free (or free()).
#pragma once

#include <cstddef>

void* UT_Malloc(size_t size);
void UT_Free(void* block);
