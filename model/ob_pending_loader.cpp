// Least forms of the metafile loader, profile and symbol-library operations
// that sheets and the application record call. Sheets carry no metafile
// state until the loader attaches one, no start-up file is read, and no
// profile sheet or symbol library is ever open; the loader and symbol units
// replace this file.
#include "model/ob_pending.h"

void ZXK_AttachMetafileState(OB_Sheet*) {}

void ZXK_ClearMetafileState(ZXK_MetafileState*, int, int) {}

IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState*) {
  return nullptr;
}

int OB_LoadStartupFile(void) {
  return 1;
}

void OB_CloseLibraries(OB_Window*) {}

void OB_UnloadProfileSheet(void) {}

void OB_FreeLoaderSymbolList(void) {}
