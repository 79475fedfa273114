// Symbol libraries: CGM files whose pictures symbol instances draw, loaded
// once into the main window as library sheets from the symbol directory, a
// path or a URL; the unresolved symbol names of a file; and rebinding an
// instance whose library a group property names.
#pragma once

#include <cstddef>

struct OB_Object;
struct OB_Sheet;

// Finds or loads a library: by `name` in the symbol directory (the path
// written into `path`, of `size` bytes), or, without a name, from `path`
// (a file or URL) whose name AP_MakeSymbolName gives. A library whose load
// is still under way (a library naming itself, or a cycle of libraries) is
// not loaded again: the request gives 0 and the symbol stays unresolved.
// 1 with the sheet.
int AP_LoadSymbolLibrary(char* path, size_t size, const char* name, OB_Sheet** sheet);
int AP_LoadLibraryByName(const char* name, OB_Sheet** sheet);
// The path relative to the symbol directory ("/"-separated, real paths
// compared exactly): 1 when the path lies inside it; otherwise the name is
// the path's file name and the result 0.
int AP_MakeSymbolName(const char* path, char* name, size_t size);
// The file's symbol library names; without `all` only those neither loaded
// in the main window nor found in the symbol directory. The names joined
// with the query separator in a new text (free()); 1 when a text was made.
int AP_QuerySymbolNames(const char* path, int all, char** text, int* count);
// 1 when the instance's symbol attributes bind it to a group property whose
// text names a library that was loaded and set as its symbol.
int AP_RebindSymbolInstance(OB_Object* instance);
