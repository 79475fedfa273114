// The application's command context: the interpreter context whose
// built-ins are the rows of the host's command table.
#pragma once

struct BshContext;
struct ZXCommandEntry;

void AP_FreeCommandContext(BshContext* context);
