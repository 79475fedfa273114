// Reference records of shared pixel storage. The records come from the
// foundation's reference pools; until those are part of the build this unit
// carries a minimal stand-in with the same operations and meaning.
#pragma once

#if __has_include("foundation/ut_pool.h")
#include "foundation/ut_pool.h"
#else
#include <cstdlib>

struct UT_RefPool {
  int RecordsPerChunk;
};

struct UT_Ref {
  int Count;
  void* UserData;
  void* Value;
  int (*Release)(void* userData, void* value);
};

inline int UT_RefPoolCreate(UT_RefPool** out, int perChunk) {
  *out = static_cast<UT_RefPool*>(std::calloc(1, sizeof(UT_RefPool)));
  if (!*out) return 1;
  (*out)->RecordsPerChunk = perChunk ? perChunk : 50;
  return 0;
}

inline int UT_RefCreate(UT_RefPool*, int (*release)(void*, void*), void* userData, void* value,
                        UT_Ref** out) {
  *out = static_cast<UT_Ref*>(std::calloc(1, sizeof(UT_Ref)));
  if (!*out) return 1;
  (*out)->Release = release;
  (*out)->UserData = userData;
  (*out)->Value = value;
  return 0;
}

inline UT_Ref* UT_RefAddRef(UT_Ref* ref) {
  ++ref->Count;
  return ref;
}

inline void UT_RefRelease(UT_Ref* ref) {
  if (--ref->Count == 0 && ref->Release) ref->Release(ref->UserData, ref->Value);
}

inline int UT_RefGetCount(const UT_Ref* ref) {
  return ref->Count;
}

inline void UT_RefFree(UT_Ref* ref) {
  std::free(ref);
}
#endif
