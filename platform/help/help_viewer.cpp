// The help viewer stand-in.
#include <sys/stat.h>

#include "platform/help/help_api.h"
#include "platform/win32/win_error.h"

// Checks the command before the file, so an unknown command reports ERROR_INVALID_PARAMETER even
// when the file is missing. HH_CLOSE_ALL leaves the last error untouched.
HWND HtmlHelpA(HWND, const char* file, UINT command, uintptr_t) {
  if (command == HH_CLOSE_ALL) return nullptr;
  if (command != HH_DISPLAY_TOPIC && command != HH_HELP_CONTEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat st;
  bool present = file && *file && stat(file, &st) == 0 && S_ISREG(st.st_mode);
  SetLastError(present ? ERROR_NOT_SUPPORTED : ERROR_FILE_NOT_FOUND);
  return nullptr;
}
