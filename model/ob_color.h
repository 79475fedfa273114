// Colour and pattern tables: named colours of every window and sheet and
// named fill patterns of every sheet, held in insertion order. Attribute
// bundles refer to entries of their sheet's tables, never to values.
#pragma once

#include <cstddef>
#include <cstdint>

struct IMG_Image;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct UT_Dict;

// A colour table: a UT_Dict whose values are OB_ColorEntry records.
// The same four words serve as a colour spec {name, red, green, blue}
// handed to the put operations, which resolve it into a table entry.
struct OB_ColorEntry {
  char* name;  // the table's key string (not owned by the entry)
  int32_t red;
  int32_t green;
  int32_t blue;
  // Set by the table that holds the entry: the table, and the entry's own
  // address, so that a copy of the record is not taken for the entry.
  const UT_Dict* table = nullptr;
  const OB_ColorEntry* self = nullptr;
};

// A pattern table: a UT_Dict whose values are OB_PatternEntry records; also
// the form of a pattern spec {name, width, height, image}.
struct OB_PatternEntry {
  char* name;  // the table's key string
  int32_t width;
  int32_t height;
  IMG_Image* image;  // owned by the entry
  // Set by the table that holds the entry, as for colour entries.
  const UT_Dict* table = nullptr;
  const OB_PatternEntry* self = nullptr;
};

// The value part of a pattern: what OB_PatternTableAdd takes over.
struct OB_PatternValue {
  int32_t width;
  int32_t height;
  IMG_Image* image;
};

// The reference arguments of OB_ResolveColorRef and OB_ResolvePatternRef.
struct OB_ColorRefRequest {
  UT_Dict* table;
  OB_ColorEntry** slot;
  const OB_ColorEntry* spec;
  // The sheet whose table `table` is, when it is one: a colour it lacks is
  // added to the sheet's own table, made first when it shares the basic one.
  OB_Sheet* sheet = nullptr;
};
struct OB_PatternRefRequest {
  UT_Dict* table;
  OB_PatternEntry** slot;
  const OB_PatternEntry* spec;
};

// One row of the built-in pattern table; cells are one word per pixel, row
// by row from the top, 1 black and 0 white.
struct OB_BuiltinPattern {
  const char* name;
  int32_t width;
  int32_t height;
  const uint32_t* cells;
};
enum { OB_BUILTIN_PATTERN_COUNT = 20 };
extern const OB_BuiltinPattern OB_BuiltinPatternTable[OB_BUILTIN_PATTERN_COUNT];

// Longest names kept; longer names are refused.
enum { OB_COLOR_NAME_MAX = 127, OB_PATTERN_NAME_MAX = 2047 };

// Table operations: 1 success, 0 failure; the error code is not touched.
UT_Dict* OB_ColorTableCreate(void);
UT_Dict* OB_PatternTableCreate(void);
void OB_ColorTableDestroy(UT_Dict* table);
void OB_PatternTableDestroy(UT_Dict* table);
int OB_ColorTableAdd(UT_Dict* table, int red, int green, int blue, const char* name,
                     OB_ColorEntry** entry);
int OB_PatternTableAdd(UT_Dict* table, const OB_PatternValue* pattern, const char* name,
                       OB_PatternEntry** entry);
// The name OB_ColorTableAdd gives a colour added without one ("R%dG%dB%d"),
// with its length and the hash a table's index keeps of it: made once for
// a colour that a load adds to table after table.
struct OB_GeneratedColorName {
  char text[40];
  size_t length;
  size_t hash;
};
void OB_GenerateColorName(int red, int green, int blue, OB_GeneratedColorName* name);
// OB_ColorTableAdd of a colour without a name, given the name generated
// for it.
int OB_ColorTableAddGenerated(UT_Dict* table, int red, int green, int blue,
                              const OB_GeneratedColorName* name, OB_ColorEntry** entry);
int OB_ColorTableFind(UT_Dict* table, const char* name, OB_ColorEntry** entry);
int OB_PatternTableFind(UT_Dict* table, const char* name, OB_PatternEntry** entry);
int OB_ColorTableFindRGB(UT_Dict* table, int red, int green, int blue, OB_ColorEntry** entry);
int OB_PatternTableFindValue(UT_Dict* table, const OB_PatternValue* pattern,
                             OB_PatternEntry** entry);
int OB_PatternTableFindNameByValue(UT_Dict* table, const OB_PatternValue* pattern,
                                   const char** name);
// rgb: three ints; *name a new copy.
int OB_ColorTableNameOfRGB(UT_Dict* table, const int32_t* rgb, char** name);
// The colour of an entry in place: whoever writes through it calls
// UT_DictTouch on the table, as OB_ColorTableSetRGB does.
int OB_ColorTableFindRGBRef(UT_Dict* table, const char* name, int32_t** rgb);
int OB_PatternTableFindValueRef(UT_Dict* table, const char* name, OB_PatternValue** value);
int OB_ColorTableSetRGB(UT_Dict* table, const char* name, int red, int green, int blue);
int OB_ColorTableRename(UT_Dict* table, const char** nameSlot, const char* newName);
int OB_PatternTableRename(UT_Dict* table, const char** nameSlot, const char* newName);
int OB_ColorEntryName(const OB_ColorEntry* entry, const char** name);
int OB_PatternEntryName(const OB_PatternEntry* entry, const char** name);
int OB_ColorEntryValue(OB_ColorEntry* entry, int32_t** rgb);
int OB_PatternEntryValue(OB_PatternEntry* entry, OB_PatternValue** value);
UT_Dict* OB_ColorTableCopy(UT_Dict* table);
UT_Dict* OB_PatternTableCopy(UT_Dict* table);
int OB_ColorTableMerge(UT_Dict* destination, UT_Dict* source);
int OB_PatternTableMerge(UT_Dict* destination, UT_Dict* source);
// New NULL-ended array of the entries in table order; *count -1 when memory
// runs out; null array for an empty table.
OB_ColorEntry** OB_ColorTableList(UT_Dict* table, int* count);

// The eight default colours in their table order.
UT_Dict* OB_NewDefaultColorTable(void);
// The one table of the eight default colours that sheets share until they
// add or change a colour; it is never written nor freed (the operations
// that would write it refuse it, OB_ColorTableDestroy leaves it). Null
// while memory for it could not be had.
UT_Dict* OB_SharedDefaultColorTable(void);
int OB_IsSharedColorTable(const UT_Dict* table);
// The sheet's colour table, ready to be written: a sheet on the shared
// table first gets a copy of its own, and every colour the sheet holds (its
// objects, default bundles and metafile state) moves to the copy's entry of
// the same name. Null when the sheet has no table or memory runs out.
UT_Dict* OB_SheetColorsToWrite(OB_Sheet* sheet);
// For a sheet that left the shared table while a caller held some of its
// entries (a picture being read): moves what still holds an entry of the
// shared table to the sheet's own. Nothing for a sheet on the shared table.
void OB_SettleSheetColors(OB_Sheet* sheet);
// The same table made in `memory` of OB_DefaultColorTableBytes() bytes
// (aligned for any type), which stays the caller's (see UT_DictCloneIn);
// the bytes are 0, and the table null, while the table cannot be made so.
size_t OB_DefaultColorTableBytes(void);
UT_Dict* OB_NewDefaultColorTableIn(void* memory);
// Fills a colour entry (its name points at a buffer of at least 128 bytes)
// with one of the eight basic colours; 1 when the name is one of them.
int OB_BasicColorByName(const char* name, OB_ColorEntry* entry);
// Order of colour names in OB_ListColorNames (qsort-style result).
int OB_CompareColorNames(const char* a, const char* b);
// Pattern equality: stored entry value against a key pattern.
int OB_PatternValuesEqual(const OB_PatternValue* stored, const OB_PatternValue* key);
// Deep copy of a pattern value (the image copied); 1 done.
int OB_CopyPatternValue(OB_PatternValue* destination, const OB_PatternValue* source);
// Frees a pattern entry and its image.
void OB_PatternEntryRelease(OB_PatternEntry* entry);
// The colour table of a window or sheet (null: the default sheet's); null
// for any other record.
UT_Dict* OB_GetColorTable(void* record);

// Object-model operations (error code cleared first, 0 success, 1 failure).
int OB_ResolveColorRef(const OB_ColorRefRequest* request);
int OB_ResolvePatternRef(const OB_PatternRefRequest* request);
// The entries these hand out for a sheet are of the sheet's own table (a
// sheet on the shared table gets its own first): set on an object, they
// follow the sheet's later colour changes.
int OB_FindColor(void* record, const char* name, OB_ColorEntry** entry);
int OB_FindColorByRGB(void* record, const int32_t* rgb, OB_ColorEntry** entry);
int OB_DefineColor(void* record, const char* name, const int32_t* rgb);
int OB_ListColorNames(void* record, char*** names, int* count);
int OB_FreeStringList(char** names);
int OB_FindPattern(OB_Sheet* sheet, const char* name, OB_PatternEntry** entry);
int OB_GetSelectColor(OB_Window* window, OB_ColorEntry** entry);
int OB_SetSelectColor(void* spare, const char* name);
int OB_GetSelectColorName(const char** name);

// Built-in patterns: a table of them, or added to `table` in their order
// (the count added, short of OB_BUILTIN_PATTERN_COUNT when memory runs out).
UT_Dict* OB_MakeBuiltinPatterns(void);
int OB_AddBuiltinPatterns(UT_Dict* table);
struct OB_PatternImageRequest {
  IMG_Image** image;
  int32_t width;
  int32_t height;
};
struct OB_PatternFillRequest {
  IMG_Image* image;
  int32_t width;
  int32_t height;
  const uint32_t* cells;
};
int OB_MakePatternImage(const OB_PatternImageRequest* request);
int OB_FillPatternImage(const OB_PatternFillRequest* request);

// Every colour reference of a graphic object becomes the entry.
int OB_SetObjectColor(OB_Object* object, OB_ColorEntry* entry);
