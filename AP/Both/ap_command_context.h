// The application's command context: the interpreter context whose
// built-ins are the rows of the host's command table.
#pragma once

struct BshContext;
struct ZXCommandEntry;

// The host's command table (ended by a row without word).
const ZXCommandEntry* AP_GetHostCommandTable(void);
void AP_FreeCommandContext(BshContext* context);
