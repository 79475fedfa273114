// The layer's last-error word.
#include "platform/win32/win_error.h"

namespace {
DWORD g_last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() {
  return g_last_error;
}

void SetLastError(DWORD code) {
  g_last_error = code;
}
