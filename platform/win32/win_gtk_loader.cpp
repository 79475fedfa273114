/*
 * Opens the GTK library and looks up its installer by the unmangled name; a failure of either step
 * prints a line and returns FALSE, otherwise the installer's result decides.
 */
#include "platform/win32/win_gtk_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/win32/win_library.h"

BOOL WinLoadGtkBackend() {
  std::string why;
  void* library = WinOpenLibraryBeside(PW_GTK_BACKEND_LIBRARY, &why);
  if (!library) {
    std::printf("[WinLoadGtkBackend] ***%s***\n", why.c_str());
    return FALSE;
  }
  auto use = reinterpret_cast<BOOL (*)()>(dlsym(library, "WinUseGtkBackend"));
  if (!use) {
    std::printf("[WinLoadGtkBackend] ***%s has no GTK backend***\n", PW_GTK_BACKEND_LIBRARY);
    return FALSE;
  }
  return use();
}
