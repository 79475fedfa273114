// Reply lines of the window layer. The console process and the API
// endpoints of this unit are still to come; the reply line reaches the
// target window's frame, which in the plug-in keeps it for the page.
#pragma once

// Slot 133: the text with a line feed at its end is sent as message 1054 to
// the target window's frame in the host types that have one (0, 3, 4); 1
// only when it was written to the console.
int WUI_WriteConsoleLine(const char* text);
