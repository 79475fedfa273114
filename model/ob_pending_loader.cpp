// Least forms of the metafile loader, profile and symbol-library operations
// that sheets and the application record call. Sheets carry no metafile
// state until the loader attaches one, no start-up file is read, and no
// profile sheet or symbol library is ever open; the loader and symbol units
// replace this file.
#include "model/ob_pending.h"

// The metafile-state operations are weak: the loader's library defines them
// for every program that links it, and programs of the object model alone
// keep these.
__attribute__((weak)) void ZXK_AttachMetafileState(OB_Sheet*) {}

__attribute__((weak)) void ZXK_ClearMetafileState(ZXK_MetafileState*, int, int) {}

__attribute__((weak)) IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState*) {
  return nullptr;
}

int OB_LoadStartupFile(void) {
  return 1;
}

void OB_CloseLibraries(OB_Window*) {}

void OB_UnloadProfileSheet(void) {}

void OB_FreeLoaderSymbolList(void) {}
