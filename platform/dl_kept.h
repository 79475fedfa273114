// Libraries opened with dlopen at their first use and kept for the rest of
// the process, and the tables of functions our layers fill from them.
#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace pwdl {

// Opens `path` for good: the libraries opened so keep global state that
// cannot be unloaded safely. Null, with "[who] ***cannot load what: why***"
// printed, when the library cannot be had.
inline void* OpenKept(const char* path, const char* who, const char* what) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!lib) {
    const char* why = dlerror();
    std::printf("[%s] ***cannot load %s: %s***\n", who, what, why ? why : "");
  }
  return lib;
}

// Fills one slot of a table of functions; false when the library lacks it.
template <typename F>
bool Resolve(void* library, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(dlsym(library, name));
  return *slot != nullptr;
}

// Says when a table could not be filled whole; `ok` as given.
inline bool Filled(bool ok, const char* who, const char* what) {
  if (!ok) std::printf("[%s] ***%s lacks a function this program calls***\n", who, what);
  return ok;
}

}  // namespace pwdl
