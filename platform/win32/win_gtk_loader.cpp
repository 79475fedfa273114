#include "platform/win32/win_gtk_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

BOOL WinLoadGtkBackend() {
  // The backend library lies beside this library, whichever folder that is.
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&WinLoadGtkBackend), &self) == 0 || !self.dli_fname) {
    std::printf("[WinLoadGtkBackend] ***cannot find the window-system library***\n");
    return FALSE;
  }
  std::string path = self.dli_fname;
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" +
         PW_GTK_BACKEND_LIBRARY;
  // Kept loaded for the rest of the process: the toolkit cannot be unloaded.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* why = dlerror();
    std::printf("[WinLoadGtkBackend] ***cannot load %s: %s***\n", path.c_str(), why ? why : "");
    return FALSE;
  }
  auto use = reinterpret_cast<BOOL (*)()>(dlsym(library, "WinUseGtkBackend"));
  if (!use) {
    std::printf("[WinLoadGtkBackend] ***%s has no GTK backend***\n", path.c_str());
    return FALSE;
  }
  return use();
}
