// Opens the cairo drawing library (gdi_cairo.h) the first time a wide pen or
// a printed page needs it.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/win32/gdi_cairo.h"
#include "platform/win32/win_library.h"

namespace gdi {

namespace {

struct CairoLibrary {
  bool tried = false;
  const CairoCalls* calls = nullptr;
  std::string failure;
};

CairoLibrary& TheLibrary() {
  static CairoLibrary library;
  return library;
}

}  // namespace

const CairoCalls* Cairo() {
  CairoLibrary& l = TheLibrary();
  if (l.tried) return l.calls;
  l.tried = true;
  std::string why;
  if (void* library = WinOpenLibraryBeside(PW_CAIRO_LIBRARY, &why)) {
    auto get = reinterpret_cast<const CairoCalls* (*)()>(dlsym(library, "GdiCairoGetCalls"));
    l.calls = get ? get() : nullptr;
    if (!l.calls) why = std::string(PW_CAIRO_LIBRARY) + " has no drawing calls";
  }
  if (!l.calls) {
    l.failure = "Wide lines and printing are not available: " + why + ".";
    std::fprintf(stderr, "[GdiCairo] ***%s***\n", l.failure.c_str());
  }
  return l.calls;
}

const char* CairoFailure() {
  return TheLibrary().failure.c_str();
}

}  // namespace gdi
