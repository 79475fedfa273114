// Operations that the application record, windows and sheets call but that
// belong to units still to come (the metafile loader, profiles and symbol
// libraries). Each is
// given here in its least form, which the unit that owns it replaces.
#pragma once

#include <cstdint>

#include "model/ob_group.h"
#include "model/ob_object.h"

struct FONT_Entry;
struct IMG_ColorMap;
struct OB_ColorEntry;
struct OB_FillAttributes;
struct OB_LineAttributes;
struct OB_MarkerAttributes;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct ZXK_MetafileState;

// Graphic objects: model/ob_object.h; groups: model/ob_group.h.

// Metafile loading, profiles and symbol libraries.
void ZXK_AttachMetafileState(OB_Sheet* sheet);
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);
// A new colour map of the colour table read with the metafile, components
// scaled by its colour value extent; null when there is none.
IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState* state);
int OB_CloseLibraries(OB_Window* window);
void OB_FreeLoaderSymbolList(void);
