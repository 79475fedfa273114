// Opening the libraries of the window-system layer that are loaded only when
// first needed (the GTK backend, the cairo drawing), which lie beside the
// window-system library itself.
#pragma once

#include <string>

// Loads the library `file` from the folder of the window-system library and
// keeps it loaded for the rest of the process. Null when it cannot be
// loaded; *why then tells why in words.
void* WinOpenLibraryBeside(const char* file, std::string* why);
