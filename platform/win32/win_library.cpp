#include "platform/win32/win_library.h"

#include "platform/dl_kept.h"

void* WinOpenLibraryBeside(const char* file, std::string* why) {
  // The library lies beside this one, whichever folder that is. Kept
  // loaded for the rest of the process: the toolkit cannot be unloaded, and
  // the drawing's objects live until exit.
  std::string path;
  void* library =
      pwdl::OpenBeside(file, reinterpret_cast<const void*>(&WinOpenLibraryBeside), &path, why);
  if (path.empty()) *why = "cannot find the window-system library";
  return library;
}
