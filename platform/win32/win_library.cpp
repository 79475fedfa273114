#include "platform/win32/win_library.h"

#include <dlfcn.h>

void* WinOpenLibraryBeside(const char* file, std::string* why) {
  // The library lies beside this one, whichever folder that is.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&WinOpenLibraryBeside), &self) == 0 || !self.dli_fname) {
    *why = "cannot find the window-system library";
    return nullptr;
  }
  std::string path = self.dli_fname;
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + file;
  // Kept loaded for the rest of the process: the toolkit cannot be unloaded,
  // and the drawing's objects live until exit.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* error = dlerror();
    *why = "cannot load " + path + ": " + (error ? error : "");
  }
  return library;
}
