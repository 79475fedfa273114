// Operations that the application record, windows and sheets call but that
// belong to units still to come (picking, the metafile loader, profiles and
// symbol libraries). Each is
// given here in its least form, which the unit that owns it replaces.
#pragma once

#include <cstdint>

#include "model/ob_group.h"
#include "model/ob_object.h"

struct AP_Preferences;
struct DID_Context;
struct FONT_Entry;
struct OB_ComposeOptions;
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

// Metafile export. The options record the caller fills for one export.
struct CGMX_ExportOptions {
  int32_t profileKind;  // 0 none, 1 GREXCHANGE/IGEXCHANGE, 2 MIL-D-28003, 3 WebCGM, 4 own
  int32_t version;      // metafile version 1 or 4
  int32_t binary;       // non-zero: binary encoding, else clear text
  char* description;    // METAFILE DESCRIPTION text
  int32_t vdcSize;      // 1: 32-bit integer VDC, else 16-bit
  int32_t fileNameFlag;
  AP_Preferences* preferences;  // or null
  float* visibleArea;           // x1, y1, x2, y2 or null
  float* extentBox;             // x1, y1, x2, y2 or null
  float devicePixelSize;
  int32_t restrictedTextType;  // 1 boxed-cap, 0 boxed-all
  char** names;                // NULL-ended, owned by the caller
  void* page;                  // page record or null
};
// Asked once per export whether groups that no object carried are written.
typedef int (*CGMX_EmptyGroupsFn)(OB_Sheet* sheet, int* answer);
// Least forms until the export exists: nothing is written and each returns
// 1 (failure); 0 will mean written.
int CGMX_SaveSheet(OB_Sheet* sheet, const char* path, const CGMX_ExportOptions* options,
                   FONT_Entry* fonts, void (*progress)(void), CGMX_EmptyGroupsFn emptyGroups);
int CGMX_SaveSheetObjects(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                          const CGMX_ExportOptions* options, FONT_Entry* fonts,
                          void (*progress)(void));
int CGMX_WriteSheet(OB_Sheet* sheet, const char* path, OB_Object** objects, int count,
                    const CGMX_ExportOptions* options, FONT_Entry* fonts, int typeNames,
                    void (*progress)(void), CGMX_EmptyGroupsFn emptyGroups);
// Sheet composition: a new temporary sheet holding copies of the sheets'
// objects, or null. Least form: null (nothing composed) until it exists.
OB_Sheet* OB_ComposeSheets(DID_Context* context, OB_Sheet** sheets, int count,
                           const OB_ComposeOptions* options);
