// Operations that the application record, windows and sheets call but that
// belong to units still to come (picking, the metafile loader, profiles and
// symbol libraries). Each is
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

// Picking. The sheet-to-device transform {s a, s b, s c, s d, ox a + oy c +
// e, ox b + oy d + f} of a sheet placed in a window with view transform
// [a b c d e f]; 0 done, 1 with error 5 for a record that is not a window or
// sheet.
int OB_GetSheetDeviceTransform(OB_Window* window, OB_Sheet* sheet, float* transform);
// Hit test of one graphic object against a pick box given in device pixels
// and in sheet units: 1 hit, 0 none (error 5 for a kind that is not graphic).
// Least form: the object's stored extent meeting the sheet box counts as a
// hit; the exact tests against outlines and hit regions come with picking.
int OB_HitTestObject(OB_Object* object, const float* transform, const float* deviceBox,
                     const float* sheetBox, int insideCounts, int boxOnly, void* hook);

// Metafile loading, profiles and symbol libraries.
void ZXK_AttachMetafileState(OB_Sheet* sheet);
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);
// A new colour map of the colour table read with the metafile, components
// scaled by its colour value extent; null when there is none.
IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState* state);
int OB_CloseLibraries(OB_Window* window);
void OB_FreeLoaderSymbolList(void);
