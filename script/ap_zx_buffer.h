// What the script routine ZX_Buffer answers: the target window's text
// buffer, filled by the appendbuffer command.
#pragma once

// The buffer's text, or "" without a window or buffer; the window keeps it.
const char* AP_ScriptBufferText(void);
