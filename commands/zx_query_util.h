// What the query, window, sheet and save commands share: finding the target
// window a command acts on (with the handler's diagnostic when there is
// none), and a named list's elements as a null-ended array.
#pragma once

#include <string>
#include <vector>

struct OB_Window;

// The target window of the current mode when it is a graphics window (modes
// 2 to 8); otherwise "[handler] ***Can't get current target window***" is
// printed (unless handler is null) and null returned. `mode` gets the mode.
OB_Window* ZX_GraphicsTarget(const char* handler, int* mode = nullptr);
// Any target window, the main window included.
OB_Window* ZX_AnyTarget(const char* handler, int* mode = nullptr);
// Prints "[handler] text" on standard output.
void ZX_Diagnostic(const char* handler, const char* text);

// The elements of an existing named list with at least one element; false
// otherwise. `pointers` is null-ended and points into `elements`.
bool ZX_NamedListElements(const char* name, std::vector<std::string>* elements,
                          std::vector<const char*>* pointers);
// The -list option's named list: 0 when the option is absent, -1 when it
// names no list with elements, 1 with the elements.
int ZX_ListOption(int* argc, char** argv, std::vector<std::string>* elements,
                  std::vector<const char*>* pointers);
