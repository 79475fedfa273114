// Sheets: one picture of a window (base drawing, overlay, redline layer,
// symbol library or hotspot layer) with its own colour and pattern tables,
// default attribute bundles, placement in the window, extent and the
// loader's metafile state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_hotspot.h"
#include "model/ob_list.h"

struct OB_BoxIndex;
struct OB_Group;
struct OB_Object;
struct OB_View;
struct OB_Window;
struct UT_Dict;
struct ZXK_MetafileState;

// Sheet types.
enum : int32_t {
  OB_SHEET_BASE = 0,
  OB_SHEET_OVERLAY = 1,
  OB_SHEET_REDLINE = 2,
  OB_SHEET_LIBRARY = 3,
  OB_SHEET_HOTSPOT = 4,
};

// OB_SheetProperties flag bits.
enum : uint32_t {
  OB_SP_TYPE = 0x1,
  OB_SP_NAME = 0x2,
  OB_SP_FILE_NAME = 0x4,
  OB_SP_COLOR_NAME = 0x8,
  OB_SP_VISIBILITY = 0x10,
  OB_SP_STRING5 = 0x20,
  OB_SP_PLACEMENT = 0x40,
  OB_SP_CREATOR = 0x80,
  OB_SP_DATE = 0x100,
  OB_SP_DESCRIPTION = 0x200,
  OB_SP_PLACEHOLDER = 0x400,
  OB_SP_OVERLAY = 0x1000,
  OB_SP_SHEET_REAL = 0x2000,
  OB_SP_ALL = 0x37ff,
};

// OB_SheetFlags.
enum : uint32_t {
  OB_SHEET_MODIFIED = 0x1,
  OB_SHEET_SELECTED = 0x2,
  OB_SHEET_EXTENT_DIRTY = 0x8,
  OB_SHEET_NO_DRAW = 0x20,
  OB_SHEET_PARTLY_SELECTED = 0x40,
  OB_SHEET_LOADED = 0x100,
  OB_SHEET_LOAD_FLAG = 0x200,
  OB_SHEET_TEMPORARY = 0x400,
};

struct OB_SheetProperties {
  int32_t type;
  char* name;
  // A sheet's own is set through OB_SetSheetFileName, and may be shared with
  // other sheets; a block handed out or taken in holds a string of its own.
  char* fileName;
  char* colorName;
  int32_t visibility;
  int32_t placeholder;
  char* string5;
  float xOffset;
  float yOffset;
  float scale;
  char* creator;
  char* date;
  char* description;
  int32_t overlay;
  double sheetReal;
};

// The defaults of a sheet that few sheets ever change: the hotspot, callout
// and symbol bundles, the override colour, and the default sheet's default
// object name and text-encoding font. Every sheet reads one shared,
// unchanging copy until something is written to its own; a drawing of many
// pictures so carries none of it per picture.
struct OB_SheetExtras {
  OB_HotspotProperties defaultHotspot;
  OB_CalloutAttributes defaultCallout;
  OB_SymbolAttributes defaultSymbol;
  int32_t colorOverride;  // 1: the colour below replaces object colours
  int32_t overrideRed;    // -1 until resolved
  int32_t overrideGreen;
  int32_t overrideBlue;
  char defaultObjectName[256];
  char encodingFontName[512];
};

// The default attribute bundles of a sheet, which objects made in the
// viewer take. Sheets whose bundles are equal and name no entry of a
// sheet's own tables hold one block: new sheets the one of the initial
// bundles, and pictures read in a row that end in the same bundles the
// block of the picture before. A block is read only while anything else
// holds it too: writers take the sheet's own through OB_OwnSheetDefaults.
struct OB_SheetDefaults {
  OB_TextAttributes text;
  OB_LineAttributes line;
  OB_FillAttributes fill;
  OB_MarkerAttributes marker;
  int32_t holders;  // the sheets and keepers holding the block
};

// The colour slots of default bundles (a OB_SheetDefaults, const or not):
// the colour and auxiliary colour of the line, fill, marker and text
// bundles, in that order.
template <typename Defaults>
auto OB_DefaultColorSlots(Defaults& d) {
  return std::array{&d.line.color,   &d.line.auxColor,   &d.fill.color, &d.fill.auxColor,
                    &d.marker.color, &d.marker.auxColor, &d.text.color, &d.text.auxColor};
}

// The bytes of a defaults block's bundles, without the count of holders:
// compared and copied byte for byte, so that bytes left unused inside them
// may make equal bundles unequal, never the other way round.
constexpr size_t OB_SHEET_BUNDLE_BYTES = offsetof(OB_SheetDefaults, holders);

// The properties every sheet has set, kept in its record; the rest of an
// OB_SheetProperties block lies in the sheet's OB_SheetMore. The fields are
// ordered so that the block has no gap.
struct OB_SheetMainProperties {
  int32_t type;
  int32_t visibility;
  int32_t overlay;
  float xOffset;
  float yOffset;
  float scale;
  char* name;
  // Set through OB_SetSheetFileName, and may be shared with other sheets.
  char* fileName;
  // Set through OB_PutSheetProperties; sheets given the same colour name one
  // after another (every picture of a drawing is "native") share one copy.
  char* colorName;
  double sheetReal;
};

// What few sheets have: the property strings a new sheet or a property
// change gives, the placeholder mark, the groups with their name index and
// target group, the active groups, the first image object, the extension
// sheet and the box index.
// Every sheet reads one shared empty block until something is written to
// its own (OB_SheetMoreOf, OB_OwnSheetMore), so that a drawing of many
// pictures carries none of it per picture.
struct OB_SheetMore {
  char* string5;
  char* creator;
  char* date;
  char* description;
  OB_ListHead activeGroups;  // OB_ActiveGroupEntry
  OB_ListHead groups;        // OB_Group
  OB_Group* targetGroup;     // the group new objects go to, or null
  void* groupNames;          // name index of the groups list, built on demand (ob_group.cpp)
  void* groupMembers;        // each group's listed objects, built on demand (ob_group_index.cpp)
  OB_Object* firstImageObject;
  OB_Sheet* extensionSheet;
  OB_BoxIndex* boxIndex;  // the objects' boxes in list order, built on demand (ob_boxindex.cpp)
  // Not 0: the sheet is drawn as a frame of its extent (OB_SP_PLACEHOLDER).
  // Read through OB_SheetPlaceholder, or OB_IsPlaceholderSheet for whether
  // it is set; written only with OB_Sheet::isPlaceholder beside it.
  int32_t placeholder;
};

struct OB_Sheet {
  int32_t kind;    // OB_KIND_SHEET
  uint32_t flags;  // OB_SHEET_* flags
  OB_ListLink link;
  OB_Window* window;
  OB_SheetMainProperties properties;
  OB_ListHead objects;  // OB_Object in drawing order, hotspots included
  OB_View* view;
  float extent[4];  // min x, min y, max x, max y in sheet coordinates
  UT_Dict* colorTable;
  UT_Dict* patternTable;  // null until the sheet holds a pattern (OB_SheetPatternsToWrite)
  // Read through OB_SheetDefaultsOf, written through OB_OwnSheetDefaults or
  // OB_SetSheetDefaults; null only before the sheet's defaults are set.
  OB_SheetDefaults* defaults;
  // The sheet's own rarely set defaults, or null while it has the shared
  // ones (OB_SheetExtrasOf, OB_OwnSheetExtras).
  OB_SheetExtras* extras;
  // The sheet's own rarely used parts, or null while it has the shared empty
  // ones (OB_SheetMoreOf, OB_OwnSheetMore).
  OB_SheetMore* more;
  // Read only while other sheets hold it too: writers take it through
  // ZXK_OwnMetafileState.
  ZXK_MetafileState* metafileState;
  void* userData;  // the application core's AP_SheetData
  // Goes up by one whenever an object's stored extent may have changed
  // (OB_MarkSheetExtentDirty, OB_RecomputeSheetExtent, OB_ExtendSheetExtent).
  uint32_t extentChanges;
  // 0 a plain record, 1 one with its tables from the heap, 2 from a slab.
  uint8_t pooledBlock;
  // 1: the metafile's strings are read as 16-bit text, else 0 (a byte: no
  // other value is ever stored).
  int8_t textEncoding;
  // 1 when OB_SheetMore::placeholder is not 0: asked of every sheet drawn,
  // so kept here, in bytes the record has spare.
  uint8_t isPlaceholder;
  // A name this short is kept here, properties.name pointing at it, so that
  // a sheet named after its picture ("name.N") takes no block of its own.
  // Set through OB_SetSheetName only.
  char nameInPlace[8];
};

// Construction and destruction.
OB_Sheet* OB_NewSheet(const OB_SheetProperties* properties);
OB_Sheet* OB_AllocSheet(const OB_SheetProperties* properties, int withTables);
int OB_InitSheetDefaults(OB_Sheet* sheet, const OB_SheetProperties* properties);
void OB_DestroySheet(OB_Sheet* sheet);
void OB_FreeSheetRecord(OB_Sheet* sheet);
// Frees every sheet of the list, each handed to `beforeFree` (may be null)
// first.
void OB_FreeSheetList(OB_ListHead* sheets, void (*beforeFree)(OB_Sheet* sheet) = nullptr);

// Attachment.
int OB_AttachSheet(OB_Window* window, OB_Sheet* sheet, OB_View* view);
int OB_AddSheet(OB_Window* window, OB_View* view, const OB_SheetProperties* properties,
                OB_Sheet** sheet);
// OB_AddSheet with the new sheet left without a metafile state: a picture
// read into it gives it the state it starts from.
int OB_AddBareSheet(OB_Window* window, OB_View* view, const OB_SheetProperties* properties,
                    OB_Sheet** sheet);
// A sheet made apart (its properties given) joins the window as OB_AddSheet's
// new sheet does; 0, else 1 with the sheet not attached.
int OB_JoinSheet(OB_Window* window, OB_Sheet* sheet, OB_View* view);
int OB_FindSheetOfType(const OB_ListHead* sheets, int type, OB_Sheet** sheet);

// Extent.
int OB_RecomputeSheetExtent(OB_Sheet* sheet);
void OB_ExtendSheetExtent(OB_Sheet* sheet, const float* box);
int OB_SheetHasObjects(const OB_Sheet* sheet);
// Tells the sheet's window that the sheet's extent, placement, visibility,
// type or count of objects may have changed, so that what it keeps of a walk
// over its sheets is found again (OB_Window::sheetChanges).
void OB_NoteSheetChange(OB_Sheet* sheet);
// The sheet's type as saved pictures and annotations name it: "base",
// "overlay" (an overlay shown as such), "redline" or "hotspot".
const char* OB_SheetTypeWord(const OB_SheetProperties* properties);
const char* OB_SheetTypeWord(const OB_SheetMainProperties* properties);

// Properties and flags.
int OB_GetSheetProperties(OB_Sheet* sheet, OB_SheetProperties** copy, uint32_t flags);
int OB_PutSheetProperties(OB_Sheet* sheet, const OB_SheetProperties* properties, uint32_t flags);
int OB_CopySheetProperties(OB_SheetProperties* dst, const OB_SheetProperties* src, uint32_t flags);
// Fills `view` with the sheet's properties; its strings stay the sheet's,
// for reading while the sheet's properties are unchanged.
void OB_ViewSheetProperties(const OB_Sheet* sheet, OB_SheetProperties* view);
int OB_FreeSheetProperties(OB_SheetProperties* block, uint32_t flags);
void OB_FreeSheetPropertyStrings(OB_SheetProperties* block, uint32_t flags, int freeBlock);
int OB_GetSheetType(OB_Sheet* sheet, int* type);
int OB_IsSheetModified(OB_Sheet* sheet, int* modified);
int OB_SetSheetModified(void* record, int on);
int OB_GetSheetLoadFlag(OB_Sheet* sheet);
int OB_SetSheetTempFlag(OB_Sheet* sheet, int on);
int OB_GetObjectSheet(void* record, OB_Sheet** sheet);
int OB_GetExtensionSheet(OB_Sheet* sheet, OB_Sheet** extension);
int OB_SetExtensionSheet(OB_Sheet* sheet, OB_Sheet* extension);
int OB_GetSheetUserData(OB_Sheet* sheet, void** data);
// The sheet's user data without touching the last error: null for none or
// for a record that is no sheet. The application looks it up several times
// for every sheet it makes, and so reads it inline.
inline void* OB_SheetUserDataOf(const OB_Sheet* sheet) {
  return OB_RecordKind(sheet) == OB_KIND_SHEET ? sheet->userData : nullptr;
}
// The sheet's rarely set defaults: its own, or the shared copy while it has
// none of its own (never null for a sheet record).
const OB_SheetExtras* OB_SheetExtrasOf(const OB_Sheet* sheet);
// The sheet's own rarely set defaults for writing, made from the shared copy
// the first time; null when memory ran out.
OB_SheetExtras* OB_OwnSheetExtras(OB_Sheet* sheet);
// Sets the font the text-encoding escape names ("" or null: none), cut to
// the field's size like the escape's other values; 1 when memory ran out.
int OB_SetSheetEncodingFont(OB_Sheet* sheet, const char* name);
int OB_SetSheetUserData(OB_Sheet* sheet, void* data);
// The sheet's rarely used parts: its own, or the shared empty block while it
// has none of its own (never null for a sheet record).
const OB_SheetMore* OB_SheetMoreOf(const OB_Sheet* sheet);
// The sheet's own rarely used parts for writing, made empty the first time;
// null when memory ran out.
OB_SheetMore* OB_OwnSheetMore(OB_Sheet* sheet);
// The sheet's placeholder mark (OB_SheetMore::placeholder), and whether it
// is set: every sheet drawn is asked that.
inline int32_t OB_SheetPlaceholder(const OB_Sheet* sheet) {
  return sheet->isPlaceholder ? sheet->more->placeholder : 0;
}
inline bool OB_IsPlaceholderSheet(const OB_Sheet* sheet) {
  return sheet->isPlaceholder != 0;
}
// Sets the sheet's name (null: none), kept in the record when short; 1 when
// memory ran out (the sheet keeps its name). Every change of a sheet's name
// goes through here.
int OB_SetSheetName(OB_Sheet* sheet, const char* name);
// The sheet's pattern table for adding to, made the first time; null when
// memory ran out.
UT_Dict* OB_SheetPatternsToWrite(OB_Sheet* sheet);
// The table a pattern the sheet holds is an entry of, for telling whether a
// pattern slot is bound: the sheet's own, or an empty one standing for the
// table the sheet has yet to take (no pattern is bound to it).
const UT_Dict* OB_SheetPatternsToBind(const OB_Sheet* sheet);
// Sets the sheet's file name (null: none). Sheets given the same name one
// after another, as the pictures of one drawing are, share one copy of it.
// 1 when memory ran out (the sheet keeps its name).
int OB_SetSheetFileName(OB_Sheet* sheet, const char* fileName);
// A sheet's file name or colour name (`text`, null: none) held once more,
// for a caller that gives it to further sheets: the block stays and never
// changes while held, and a new sheet given the block given last takes it
// without comparing texts. Returns `text`; OB_LetGoSheetText gives it back.
char* OB_HoldSheetText(char* text);
void OB_LetGoSheetText(char* text);
// The sheet's default bundles, for reading only (never null: a record whose
// defaults are not set yet reads zeros).
const OB_SheetDefaults* OB_SheetDefaultsOf(const OB_Sheet* sheet);
// The sheet's own default bundles for writing, copied from the block it
// shares the first time; null when memory ran out.
OB_SheetDefaults* OB_OwnSheetDefaults(OB_Sheet* sheet);
// Gives the sheet the bundles of `values` (its `holders` unused). With
// `kept`, bundles equal to the block *kept holds are shared with it, and
// bundles that can be shared are kept there for the next sheet. 1 when
// memory ran out (the sheet keeps its bundles).
int OB_SetSheetDefaults(OB_Sheet* sheet, const OB_SheetDefaults* values, OB_SheetDefaults** kept);
// Lets go of the block *kept holds.
void OB_LetGoSheetDefaults(OB_SheetDefaults** kept);

// Sheets of a window.
int OB_GetTargetSheet(OB_Window* window, OB_Sheet** sheet);
int OB_SetTargetSheet(OB_Sheet* sheet);
int OB_ClearTargetSheet(OB_Window* window);
int OB_GetSheetCount(OB_Window* window, int* count);
int OB_ListWindowSheets(OB_Window* window, OB_Sheet*** sheets, int* count);
int OB_ListVisibleSheets(OB_Window* window, OB_Sheet*** sheets, int* count);
