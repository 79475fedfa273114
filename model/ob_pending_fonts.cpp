// Least form of the installed-font list: no font is listed yet; the default
// font name that every new text bundle copies is "Arial", as the font list
// sets it when that font is installed. The font unit replaces this file.
#include <cstring>

#include "model/ob_app.h"
#include "model/ob_pending.h"

FONT_Entry* FONT_BuildFontList(void) {
  OB_DrawingDefaults* defaults = OB_GetDrawingDefaults();
  std::strcpy(defaults->defaultFontName, "Arial");
  defaults->defaultFontEntry = nullptr;
  return nullptr;
}

int FONT_FreeFontList(void) {
  return 0;
}
