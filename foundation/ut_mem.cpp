/*
 * Forwards to malloc and free unchanged, so callers must check for null.
 */
#include "foundation/ut_mem.h"

#include <cstdlib>

void* UT_Malloc(size_t size) { return std::malloc(size); }

void UT_Free(void* block) { std::free(block); }
