// Least forms of the group operations that sheets and the paste buffer
// call. Until groups exist no sheet or paste entry holds one, so each form
// answers as for an empty container; the group unit replaces this file.
#include "model/ob_pending.h"

void OB_FreeSheetGroups(OB_Sheet*) {}

void OB_FreePasteBufferGroups(void) {}
