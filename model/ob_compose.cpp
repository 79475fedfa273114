// Least form of sheet composition on this branch: no sheet is composed
// (null), so composite saves fail. The composition unit replaces this file
// (same path).
#include "model/ob_compose.h"

OB_Sheet* OB_ComposeSheets(DID_Context*, OB_Sheet**, int, const OB_ComposeOptions*) {
  return nullptr;
}
