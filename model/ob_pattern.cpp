// Pattern tables: named fill patterns that own their images, pattern
// equality, merging, and the building of the built-in patterns.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ut_dict.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_table_walk.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"

namespace {

// Keeps fill patterns in a dictionary keyed by name, where each value is a heap entry that owns
// its image. Adding hands the caller's image to the entry; a failed add leaves it with the caller,
// so the code here that makes an image destroys it when the add fails. Lookups by name or by value
// hand out pointers to the stored entry or into it, good only while that entry lives. Copying,
// merging and resolving work on deep copies, so the tables do not share images. Built-in patterns
// start as blank 8-bit images, are filled from cell tables and then added the same way.
OB_PatternEntry* AsPattern(UT_DictEntry* e) {
  return static_cast<OB_PatternEntry*>(e->value);
}

OB_PatternValue ValueOf(const OB_PatternEntry* e) {
  return OB_PatternValue{e->width, e->height, e->image};
}

void ReleasePattern(void* value, void*) {
  OB_PatternEntryRelease(static_cast<OB_PatternEntry*>(value));
}

// Adds an entry that takes over `value`'s image; null (the image not taken)
// when the name is taken, too long or memory runs out.
OB_PatternEntry* AddPattern(UT_Dict* table, const char* name, const OB_PatternValue& value) {
  // The limit counts characters without the terminating zero, and a name of exactly the maximum
  // length is still accepted.
  if (std::strlen(name) > OB_PATTERN_NAME_MAX) return nullptr;
  auto* entry = static_cast<OB_PatternEntry*>(std::calloc(1, sizeof(OB_PatternEntry)));
  if (!entry) return nullptr;
  // The entry goes into the dictionary before it is filled, because its name field borrows the
  // name pointer of the dictionary entry, which exists only after the add.
  UT_DictEntry* e = UT_DictAdd(table, name, entry);
  if (!e) {
    std::free(entry);
    return nullptr;
  }
  *entry = OB_PatternEntry{e->name, value.width, value.height, value.image, table, entry};
  return entry;
}

// Adds a deep copy of `value` under `name`; false when anything fails.
bool AddPatternCopy(UT_Dict* table, const char* name, const OB_PatternValue& value) {
  OB_PatternValue copy{};
  if (!OB_CopyPatternValue(&copy, &value)) return false;
  if (AddPattern(table, name, copy)) return true;
  // A failed add has not taken the image, so the copy made above would leak without this.
  IMG_DestroyImage(copy.image);
  return false;
}

// Pixel `x` of row `y` of a 1-bit image, read in the image's bit order.
bool BitAt(IMG_Image* image, int x, int y) {
  const uint8_t* row = IMG_GetPixels(image) + static_cast<size_t>(y) * IMG_GetImageRowBytes(image);
  // Column 10 lies in byte 1 (10 >> 3) at position 2 (10 & 7): the shift is 5 when the high bit
  // comes first and 2 when the low bit does.
  const int bit = IMG_GetBitOrder(image) == IMG_MSB_FIRST ? 7 - (x & 7) : (x & 7);
  return (row[x >> 3] >> bit) & 1;
}

// The general rule: same sizes and formats, identical pixel bytes.
bool SameImages(const OB_PatternValue* a, const OB_PatternValue* b) {
  if (a->width != b->width || a->height != b->height) return false;
  IMG_Image* ia = a->image;
  IMG_Image* ib = b->image;
  // Two patterns without images are equal once their sizes agree; one with an image never equals
  // one without.
  if (!ia || !ib) return ia == ib;
  if (!IMG_SameFormat(IMG_GetPixelFormat(ia), IMG_GetPixelFormat(ib)) ||
      IMG_GetWidth(ia) != IMG_GetWidth(ib) || IMG_GetHeight(ia) != IMG_GetHeight(ib) ||
      IMG_GetBitsPerPixel(ia) != IMG_GetBitsPerPixel(ib) ||
      IMG_GetImageRowBytes(ia) != IMG_GetImageRowBytes(ib) ||
      IMG_GetRowPadding(ia) != IMG_GetRowPadding(ib))
    return false;
  const uint8_t* pa = IMG_GetPixels(ia);
  const uint8_t* pb = IMG_GetPixels(ib);
  if (!pa || !pb) return pa == pb;
  // Row bytes and heights were found equal above, so one length serves both buffers. Bytes that
  // pad the rows take part in the comparison.
  const size_t bytes = static_cast<size_t>(IMG_GetImageRowBytes(ia)) * IMG_GetHeight(ia);
  return std::memcmp(pa, pb, bytes) == 0;
}

// The quarter rule: a 16 x 16 key against the top-left quarter of a stored
// 32 x 32 pattern.
bool SameQuarter(const OB_PatternValue* stored, const OB_PatternValue* key) {
  IMG_Image* e = stored->image;
  IMG_Image* k = key->image;
  if (!e || !k || !IMG_GetPixels(e) || !IMG_GetPixels(k)) return false;
  if (!IMG_SameFormat(IMG_GetPixelFormat(e), IMG_GetPixelFormat(k)) ||
      IMG_GetBitsPerPixel(e) != IMG_GetBitsPerPixel(k) ||
      IMG_GetRowPadding(e) != IMG_GetRowPadding(k))
    return false;
  // The sizes in the pattern values need not be those of the images, so the images are checked
  // before 16 rows and columns are read from each.
  if (IMG_GetWidth(e) < 16 || IMG_GetHeight(e) < 16 || IMG_GetWidth(k) < 16 ||
      IMG_GetHeight(k) < 16)
    return false;
  const int bpp = IMG_GetBitsPerPixel(e);
  for (int y = 0; y < 16; ++y) {
    // Bits are compared one by one because the two images may differ in bit order, which a
    // comparison of bytes would take for a difference.
    if (bpp == 1) {
      for (int x = 0; x < 16; ++x)
        if (BitAt(e, x, y) != BitAt(k, x, y)) return false;
    } else if (bpp == 8) {
      // Each image steps by its own row length, since a 32 wide and a 16 wide image need not have
      // rows of the same size.
      const uint8_t* re = IMG_GetPixels(e) + static_cast<size_t>(y) * IMG_GetImageRowBytes(e);
      const uint8_t* rk = IMG_GetPixels(k) + static_cast<size_t>(y) * IMG_GetImageRowBytes(k);
      if (std::memcmp(re, rk, 16) != 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The stored value must go first and the key second, because the quarter rule works in that
// direction only.
int MatchPattern(void* value, void* key) {
  OB_PatternValue stored = ValueOf(static_cast<OB_PatternEntry*>(value));
  return OB_PatternValuesEqual(&stored, static_cast<const OB_PatternValue*>(key));
}

}  // namespace

UT_Dict* OB_PatternTableCreate(void) {
  return UT_DictCreate();
}

// Releases every entry together with its image, so pointers got from earlier lookups are dead
// afterwards.
void OB_PatternTableDestroy(UT_Dict* table) {
  UT_DictDestroy(table, ReleasePattern, nullptr);
}

// Frees the image and the entry but does not take the entry out of its table. The name is left
// alone because it is borrowed from the dictionary.
void OB_PatternEntryRelease(OB_PatternEntry* entry) {
  if (!entry) return;
  IMG_DestroyImage(entry->image);
  std::free(entry);
}

// On success the new entry owns the image of `pattern`, and the caller must not destroy it; on 0
// the caller still owns it. The struct itself is only read, so it may be a local variable.
int OB_PatternTableAdd(UT_Dict* table, const OB_PatternValue* pattern, const char* name,
                       OB_PatternEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !pattern) return 0;
  char generated[64];
  if (!name) {
    // The name comes from the address of the value struct, not of its image. With a 64-bit address
    // it takes at most 11 + 16 characters and the terminator, 28 bytes of the 64.
    std::snprintf(generated, sizeof generated, "Pattern--0x%jx",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(pattern)));
    name = generated;
  }
  OB_PatternEntry* made = AddPattern(table, name, *pattern);
  if (!made) return 0;
  if (entry) *entry = made;
  return 1;
}

int OB_PatternTableFind(UT_Dict* table, const char* name, OB_PatternEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !name || !entry) return 0;
  UT_DictEntry* e = UT_DictLookupName(table, name);
  if (!e) return 0;
  *entry = AsPattern(e);
  return 1;
}

int OB_PatternTableFindValue(UT_Dict* table, const OB_PatternValue* pattern,
                             OB_PatternEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !pattern || !entry) return 0;
  // The cast only fits the key to the dictionary's untyped parameter; MatchPattern reads it as
  // const again.
  UT_DictEntry* e = UT_DictLookupValue(table, const_cast<OB_PatternValue*>(pattern), MatchPattern);
  if (!e) return 0;
  *entry = AsPattern(e);
  return 1;
}

int OB_PatternTableFindNameByValue(UT_Dict* table, const OB_PatternValue* pattern,
                                   const char** name) {
  if (name) *name = nullptr;
  OB_PatternEntry* e = nullptr;
  if (!name || !OB_PatternTableFindValue(table, pattern, &e)) return 0;
  *name = e->name;
  return 1;
}

// The result points into the entry itself, so writing through it changes the stored pattern. This
// works only while width, height and image lie in the entry in the same order and layout as in
// OB_PatternValue.
int OB_PatternTableFindValueRef(UT_Dict* table, const char* name, OB_PatternValue** value) {
  if (value) *value = nullptr;
  OB_PatternEntry* e = nullptr;
  if (!value || !OB_PatternTableFind(table, name, &e)) return 0;
  *value = reinterpret_cast<OB_PatternValue*>(&e->width);
  return 1;
}

int OB_PatternTableRename(UT_Dict* table, const char** nameSlot, const char* newName) {
  return OB_TableRenameEntry<OB_PatternEntry>(table, nameSlot, newName, OB_PATTERN_NAME_MAX);
}

int OB_PatternEntryName(const OB_PatternEntry* entry, const char** name) {
  if (!entry || !name) return 0;
  *name = entry->name;
  return 1;
}

int OB_PatternEntryValue(OB_PatternEntry* entry, OB_PatternValue** value) {
  if (!entry || !value) return 0;
  *value = reinterpret_cast<OB_PatternValue*>(&entry->width);
  return 1;
}

// The destination is written only after the image copy has succeeded, so a failure leaves it as it
// was. A source without an image gives a copy without one.
int OB_CopyPatternValue(OB_PatternValue* destination, const OB_PatternValue* source) {
  if (!destination || !source) return 0;
  IMG_Image* copy = nullptr;
  if (source->image && IMG_CopyImage(source->image, &copy) != 0) return 0;
  *destination = OB_PatternValue{source->width, source->height, copy};
  return 1;
}

UT_Dict* OB_PatternTableCopy(UT_Dict* table) {
  if (!table) return nullptr;
  UT_Dict* copy = OB_PatternTableCreate();
  if (!copy) return nullptr;
  bool ok = OB_TableForEach(
      table, [&](UT_DictEntry* e) { return AddPatternCopy(copy, e->name, ValueOf(AsPattern(e))); });
  // All or nothing: a partly filled copy is destroyed along with the images it already owns.
  if (!ok) {
    OB_PatternTableDestroy(copy);
    return nullptr;
  }
  return copy;
}

int OB_PatternTableMerge(UT_Dict* destination, UT_Dict* source) {
  if (!destination || !source) return 0;
  bool failed = false;
  OB_TableForEach(source, [&](UT_DictEntry* e) {
    const OB_PatternValue value = ValueOf(AsPattern(e));
    auto equal = [&](UT_DictEntry* d) {
      const OB_PatternValue existing = ValueOf(AsPattern(d));
      // Uses the general rule and not OB_PatternValuesEqual, so a 16 x 16 pattern is not taken for
      // a 32 x 32 one that merely has the same top-left quarter.
      return SameImages(&existing, &value);
    };
    auto add = [&](const char* name) { return AddPatternCopy(destination, name, value); };
    if (!OB_TableMergeEntry(destination, e, equal, add)) failed = true;
    // Going on after a failed entry lets the remaining ones still be merged; the failure shows
    // only in the final result, and what was added stays.
    return true;
  });
  return failed ? 0 : 1;
}

int OB_PatternValuesEqual(const OB_PatternValue* stored, const OB_PatternValue* key) {
  if (!stored || !key) return 0;
  // The rule has a direction: a 16 x 16 key can match a stored 32 x 32 pattern, but a 32 x 32 key
  // against a stored 16 x 16 one falls to the general rule and fails on size.
  if (key->width == 16 && key->height == 16 && stored->width == 32 && stored->height == 32)
    return SameQuarter(stored, key) ? 1 : 0;
  return SameImages(stored, key) ? 1 : 0;
}

int OB_FindPattern(OB_Sheet* sheet, const char* name, OB_PatternEntry** entry) {
  OB_SetLastError(0);
  if (entry) *entry = nullptr;
  if (!name || !entry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!sheet) sheet = OB_GetDefaultSheet();
  // A pattern or sheet that is not found gives 1 with the last error still 0, which tells it from
  // a null argument.
  if (!sheet || OB_RecordKind(sheet) != OB_KIND_SHEET) return 1;
  return OB_PatternTableFind(sheet->patternTable, name, entry) ? 0 : 1;
}

int OB_ResolvePatternRef(const OB_PatternRefRequest* request) {
  OB_SetLastError(0);
  if (!request || !request->table || !request->slot || !request->spec)
    return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *request->slot = nullptr;
  const OB_PatternEntry* spec = request->spec;
  OB_PatternEntry* entry = nullptr;
  // A name already in the table wins at once, without comparing the stored pattern with the one in
  // the spec.
  if (spec->name && OB_PatternTableFind(request->table, spec->name, &entry)) {
    *request->slot = entry;
    return 0;
  }
  OB_PatternValue copy{};
  const OB_PatternValue value = ValueOf(spec);
  // The table gets its own copy, so the image in the spec stays with whoever owns the spec.
  if (!OB_CopyPatternValue(&copy, &value)) return OB_Fail(OB_ERR_NO_MEMORY);
  if (!OB_PatternTableAdd(request->table, &copy, spec->name, &entry)) {
    IMG_DestroyImage(copy.image);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *request->slot = entry;
  return 0;
}

int OB_MakePatternImage(const OB_PatternImageRequest* request) {
  if (!request || !request->image) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *request->image = nullptr;
  // Index 0 white, index 1 black.
  const uint8_t red[2] = {255, 0}, green[2] = {255, 0}, blue[2] = {255, 0};
  const uint8_t* planes[3] = {red, green, blue};
  IMG_Attr mapAttrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE, 2),
                         IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* map = nullptr;
  if (IMG_CreateColorMap(&map, mapAttrs, 3) != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  // The image owns its zeroed pixel buffer, so that destroying the image
  // with its entry frees the buffer exactly once.
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1), IMG_AttrInt(IMG_TAG_ROW_PADDING, 8),
                      IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
  IMG_Image* image = nullptr;
  const int err = IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_INDEXED8], request->width,
                                  request->height, attrs, 3);
  // Destroyed before the error check, so that the map is freed on both the success and the failure
  // path.
  IMG_DestroyColorMap(map);
  if (err != 0 || !image || !IMG_GetPixels(image)) {
    IMG_DestroyImage(image);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  // Index 0 is white, so cells that are not filled later stay white.
  std::memset(IMG_GetPixels(image), 0,
              static_cast<size_t>(IMG_GetImageRowBytes(image)) * IMG_GetHeight(image));
  *request->image = image;
  return 0;
}

int OB_FillPatternImage(const OB_PatternFillRequest* request) {
  if (!request || !request->image || !request->cells) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  IMG_Image* image = request->image;
  // A fill smaller than the image is allowed and leaves the other pixels as they were. Eight bits
  // per pixel are required because each cell is written as one byte.
  if (request->width > IMG_GetWidth(image) || request->height > IMG_GetHeight(image) ||
      IMG_GetBitsPerPixel(image) != 8)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  for (int y = 0; y < request->height; ++y) {
    uint8_t* row = IMG_GetPixels(image) + static_cast<size_t>(y) * IMG_GetImageRowBytes(image);
    // Cells are packed by the request's width, while image rows step by their own byte length:
    // with width 8, x 3 of row 2 is cell 19.
    for (int x = 0; x < request->width; ++x)
      row[x] = static_cast<uint8_t>(request->cells[static_cast<size_t>(y) * request->width + x]);
  }
  return 0;
}

int OB_AddBuiltinPatterns(UT_Dict* table) {
  int added = 0;
  for (const OB_BuiltinPattern& row : OB_BuiltinPatternTable) {
    IMG_Image* image = nullptr;
    OB_PatternImageRequest make{&image, row.width, row.height};
    // Stops at the first failure; the patterns added before it stay in the table and are counted
    // in the result.
    if (OB_MakePatternImage(&make) != 0) return added;
    OB_PatternFillRequest fill{image, row.width, row.height, row.cells};
    OB_FillPatternImage(&fill);
    OB_PatternValue value{row.width, row.height, image};
    if (!OB_PatternTableAdd(table, &value, row.name, nullptr)) {
      IMG_DestroyImage(image);
      OB_SetLastError(OB_ERR_NO_MEMORY);
      return added;
    }
    ++added;
  }
  return added;
}

// Gives null only when the dictionary cannot be created. If a pattern fails, the table comes back
// with those added so far.
UT_Dict* OB_MakeBuiltinPatterns(void) {
  UT_Dict* table = OB_PatternTableCreate();
  if (table) OB_AddBuiltinPatterns(table);
  return table;
}
