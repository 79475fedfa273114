// Libraries opened with dlopen at their first use and kept for the rest of
// the process, and the tables of functions our layers fill from them.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace pwdl {

// Opens the library `file` from the folder of the module whose code holds
// `anchor` (an address in the caller's own module: this header's code may
// be shared with another module) and keeps it loaded for the rest of the
// process. *path gets the library's full path, empty when that folder
// cannot be found. Null when the library cannot be had; *why then says
// "cannot load PATH: ERROR", or is left alone when *path is empty.
inline void* OpenBeside(const char* file, const void* anchor, std::string* path, std::string* why) {
  path->clear();
  Dl_info self{};
  if (dladdr(anchor, &self) == 0 || !self.dli_fname) return nullptr;
  const std::string module = self.dli_fname;
  const size_t slash = module.rfind('/');
  *path = (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/" + file;
  void* library = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* error = dlerror();
    *why = "cannot load " + *path + ": " + (error ? error : "");
  }
  return library;
}

// Opens `path` for good: the libraries opened so keep global state that
// cannot be unloaded safely. Null, with "[who] ***cannot load what: why***"
// on standard error, when the library cannot be had (standard output
// carries only the host's lines).
inline void* OpenKept(const char* path, const char* who, const char* what) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!lib) {
    const char* why = dlerror();
    std::fprintf(stderr, "[%s] ***cannot load %s: %s***\n", who, what, why ? why : "");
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
  if (!ok) std::fprintf(stderr, "[%s] ***%s lacks a function this program calls***\n", who, what);
  return ok;
}

}  // namespace pwdl
