// The metafile loader's driver: opens a metafile for a sheet, registers the
// element callbacks, reads the descriptor, then one picture per call into a
// sheet, and closes the file. One load at a time: the context is static.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geom/ut_geom.h"
#include "loader/zxk_struct.h"
#include "model/ob_metafile.h"
#include "model/ob_sheet.h"

struct OB_Group;
struct RTI_ElementInfo;
struct RTI_StringList;
struct OB_Object;
struct OB_Sheet;
struct ZXK_MetafileState;

typedef void (*ZXK_ProgressFn)(void);
typedef int (*ZXK_UserDataFn)(OB_Object* last, const char* event, void* data);

struct ZXK_PictureSettings {
  float expansionFactor;
  float spacingFactor;
  float heightFactor;
  int32_t boxType;  // 0 boxed-all, 1 boxed-cap
  int32_t activeGroupFlags;
  int32_t profileKind;
};

// What opening a metafile met before its first picture: the first
// picture's kind (5 when none came) and name, as the first-picture inquiry
// gives them, and the first SYMBOL LIBRARY LIST (listSeen 1 when there was
// one; symbols is its names as ZXK_ReadSymbolList gives them, null when
// they could not be read).
struct ZXK_OpenHead {
  int32_t kind;
  char name[256];
  int32_t listSeen;
  char** symbols;  // NULL-ended, owned until taken
};

struct ZXK_LoadContext {
  OB_Sheet* sheet;
  ZXK_ProgressFn progress;
  ZXK_UserDataFn userData;
  OB_Object* lastObject;
  OB_Group* currentGroup;
  // The polymarkers this picture appended to the sheet, in the order they
  // were made: their extents are measured again when the picture ends.
  std::vector<OB_Object*> polymarkers;
  char* description;
  int32_t wideVdc;
  int32_t binary;
  int32_t hotspotSeen;
  int32_t fileIndex;   // -1 when no metafile is open
  int32_t inDefaults;  // 1 between BEGIN and END METAFILE DEFAULTS REPLACEMENT
  const ZXK_PictureSettings* settings;
  char pendingName[256];
  char* nextName;
  int* nextKind;
  int32_t firstPicture;
  UT_Transform pictureTransform;
  char** fontList;           // kept across pictures, NULL-ended
  char** symbolLibraryList;  // kept across loads, NULL-ended
  ZXK_StructureStack* stack;
  int32_t dropped[256];  // elements passed over, per element code
  int64_t imageBytes;    // cells, tiles and tile tables expanded in this picture
  int64_t imageBudget;   // what they may take in each picture of this file; 0 until asked
  std::string openPath;  // the open file, whose size sets imageBudget when first asked
  int32_t refusedTiles;  // 1 while the tiles of a refused tile array pass by
  ZXK_OpenHead head;     // what the open's run met before the first picture
};

// What one picture's cells, tiles and tile tables may expand to in memory,
// where a few hundred bytes of run-length cells or tile tables read as
// gigabytes: ZXK_IMAGE_EXPANSION times the file's size, at least the
// floor and at most the cap. An element that would pass it is left out (a
// tile array kept in tiles) with a diagnostic and counted in `dropped`.
constexpr int64_t ZXK_PICTURE_IMAGE_BUDGET = int64_t{64} << 20;
constexpr int64_t ZXK_IMAGE_BUDGET_FLOOR = int64_t{4} << 20;
constexpr int64_t ZXK_IMAGE_EXPANSION = 256;

// The context's image budget: its file's size (measured on the first ask,
// since most files hold no image) times ZXK_IMAGE_EXPANSION within the
// floor and the cap; the cap for a context with no file.
int64_t ZXK_ImageBudget(ZXK_LoadContext* context);

// The one load context.
ZXK_LoadContext* ZXK_GetLoadContext(void);
// The defaults' state once made, else null; the caller may write it.
ZXK_MetafileState* ZXK_DefaultsState(void);
// The state elements of the current picture change: the defaults while a
// defaults replacement is open, else the target sheet's. Inline: every
// primitive asks.
inline ZXK_MetafileState* ZXK_CurrentState(ZXK_LoadContext* context) {
  if (context->inDefaults) {
    if (ZXK_MetafileState* defaults = ZXK_DefaultsState()) return defaults;
  }
  return context->sheet ? context->sheet->metafileState : nullptr;
}
// 1 while a defaults replacement is open.
int ZXK_InDefaults(void);
// Frees the defaults' lists and colour table and closes any replacement.
void ZXK_FreeMetafileDefaults(void);
// BEGIN PICTURE while reading: the first picture starts from the defaults,
// a later one reports its name and kind; the run stops either way (-2).
int ZXK_BeginPictureStop(RTI_ElementInfo* info, void* record);

int ZXK_OpenCgm(const char* path, OB_Sheet* sheet, ZXK_ProgressFn progress, ZXK_UserDataFn userData,
                char** description, int* wideVdc);
int ZXK_ReadPicture(OB_Sheet* sheet, const ZXK_PictureSettings* settings, ZXK_ProgressFn progress,
                    ZXK_UserDataFn userData, int* nextKind, char* nextName);
int ZXK_CloseCgm(void);
// A batch of loads, such as the entries of one composite: from
// ZXK_BeginLoadBatch to the matching ZXK_EndLoadBatch the metafile state and
// default bundles a picture ends in are kept from one file to the next, so
// that the pictures of many files that end alike share them as the pictures
// of one file do, and a file opened again unchanged is not read again
// (RTI_KeepFileBytes). Batches nest; the end of the outermost lets go of
// them.
void ZXK_BeginLoadBatch(void);
void ZXK_EndLoadBatch(void);
// Hands over what the last ZXK_OpenCgm met before the first picture (also
// when it failed): the kind, the name cut to `nameSize`, and the symbol
// library list with its count (the caller frees it with
// ZXK_FreeStringArray). 1 for null outs.
int ZXK_TakeOpenHead(int* kind, char* name, int nameSize, char*** symbols, int* count,
                     int* listSeen);
// The first picture's kind and name from its BEGIN PICTURE name, as the
// first-picture inquiry reads them: an unnamed picture is of kind 1 with an
// empty name; `name` holds 256 bytes. Both stay as they are when the name
// cannot be read.
void ZXK_ReadFirstPictureName(const void* record, int* kind, char* name);
// A short picture name without a line feed (every picture's, mostly) read
// from the element's bytes in place into `text`, as the general string
// conversion reads it but without a copy of its own; false for any other
// name, which takes the general conversion.
bool ZXK_ShortPictureName(const CGM_Span* span, char (&text)[1024]);
int ZXK_SplitPictureName(const char* name, int* kind, char* out);
int ZXK_ComputePictureTransform(const void* extent, int realVdc, float* box);
// The picture transform of the load: the flips of its VDC extent, nothing
// else. ZXK_PictureTransformOf gives it from the context in hand (inline:
// every primitive asks).
void ZXK_GetPictureTransform(UT_Transform* out);
inline void ZXK_PictureTransformOf(const ZXK_LoadContext* context, UT_Transform* out) {
  *out = {context->pictureTransform.a, 0, 0, context->pictureTransform.d, 0, 0};
}
void ZXK_RegisterCallbacks(int fileIndex);
// 1 while a metafile is open for reading (the reader is in use).
int ZXK_IsMetafileOpen(void);

// Most names a FONT LIST or SYMBOL LIBRARY LIST may give.
enum { ZXK_MAX_LIST_NAMES = 65535 };
// A new NULL-ended array of the list's names converted to C strings; with
// `nameEmpty` an empty name becomes "EmptyName<position>" (1-based). Null
// for a list with more than ZXK_MAX_LIST_NAMES names or when memory runs out.
char** ZXK_StringListToArray(const RTI_StringList* list, int nameEmpty);
// Replace the list kept across pictures (fonts) or loads (symbol
// libraries) by a copy of `list`; 0 done, 1 when the copy fails.
int ZXK_KeepFontList(char* const* list);
int ZXK_KeepSymbolLibraryList(char* const* list);

// One-shot inquiries (loader/zxk_inquire.cpp). Each opens the metafile with
// a reader of its own and ends the reader afterwards, so each refuses (1)
// while a metafile is open for reading.
int ZXK_InquireFirstPicture(const char* path, int* kind, char* name, int nameSize);
// The SYMBOL LIBRARY LIST before the first picture as a new NULL-ended array
// (caller frees with ZXK_FreeStringArray); both outs untouched when the
// metafile has none.
int ZXK_ReadSymbolList(const char* path, char*** names, int* count);
// The METAFILE DESCRIPTION as a new string (null when absent or on failure);
// error 6 of the object model for a null path.
int ZXK_ReadMetafileDescription(const char* path, char** text);
// Last probe of the file-kind classifier: no further kind is known here, so
// the kind is 0x100000 (not recognised) and the result 1.
int ZXK_InquireOtherFileKind(const char* path, int* kind);
// The callbacks of the symbol-list inquiry: keep the list and end the run;
// end the run at the first picture.
int ZXK_SymbolLibraryListCallback(RTI_ElementInfo* info, void* record);
int ZXK_StopAtPicture(RTI_ElementInfo* info, void* record);

// Primitive callbacks: loader/zxk_prim.cpp.
void ZXK_RegisterPrimitiveCallbacks(int fileIndex);
// Frees the symbol library list kept across loads.
void ZXK_FreeSymbolLibraryList(void);
