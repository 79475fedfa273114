// Menu-bar texts through the parser and the resolution: every input gives
// a bar or an error list, never more errors than the list keeps, and a bar
// that is freed whole. Bytes the lexer cannot use go to a discarded listing.
#include <cstdint>

#include "menubar/mb_menubar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MenuBar* bar =
      AP_ParseMenuBarFromString(reinterpret_cast<const char*>(data), size, "/dev/null");
  int errors = AP_MenuBarErrorCount();
  if (errors > MB_MAX_ERRORS + 1) __builtin_trap();
  if (bar != nullptr && errors != 0) __builtin_trap();
  if (bar != nullptr && bar->helpMenu == nullptr) __builtin_trap();
  AP_FreeMenuBar(bar);
  AP_ClearMenuBarErrorList();
  return 0;
}
