// Least forms of the start-up file, profile and symbol-library operations
// that the application record and windows call: no start-up file is read,
// and no profile sheet or symbol library is ever open; the profile and
// symbol units replace this file.
#include "model/ob_pending.h"

int OB_LoadStartupFile(void) {
  return 1;
}

void OB_UnloadProfileSheet(void) {}
