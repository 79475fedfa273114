// Sheets: creation with their tables and default bundles, destruction,
// attachment to a window by sheet type, the extent, and the sheet accessors.
#include "model/ob_sheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/ut_dict.h"
#include "foundation/ut_pool.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_metafile.h"
#include "model/ob_object.h"
#include "model/ob_window.h"

namespace {

constexpr float kEmptyExtent[4] = {-210.0f, -210.0f, 210.0f, 210.0f};

void SetExtent(OB_Sheet* sheet, const float* box) {
  std::memcpy(sheet->extent, box, sizeof kEmptyExtent);
  OB_NoteSheetChange(sheet);
}

bool IsSheet(const void* record) {
  return OB_RecordKind(record) == OB_KIND_SHEET;
}

// The sheet an operation works on: the given sheet, or the default sheet for
// null; `error` 7 or 5 when there is none.
OB_Sheet* SheetOrDefault(OB_Sheet* sheet, int* error) {
  *error = 0;
  if (!sheet) {
    sheet = OB_GetDefaultSheet();
    if (!sheet) *error = OB_ERR_NO_DEFAULT_SHEET;
    return sheet;
  }
  if (!IsSheet(sheet)) {
    *error = OB_ERR_BAD_OBJECT;
    return nullptr;
  }
  return sheet;
}

struct StringField {
  char* OB_SheetProperties::*field;
  uint32_t bit;
};
constexpr StringField kStrings[] = {
    {&OB_SheetProperties::name, OB_SP_NAME},
    {&OB_SheetProperties::fileName, OB_SP_FILE_NAME},
    {&OB_SheetProperties::colorName, OB_SP_COLOR_NAME},
    {&OB_SheetProperties::string5, OB_SP_STRING5},
    {&OB_SheetProperties::creator, OB_SP_CREATOR},
    {&OB_SheetProperties::date, OB_SP_DATE},
    {&OB_SheetProperties::description, OB_SP_DESCRIPTION},
};

bool CopyString(OB_SheetProperties* dst, const OB_SheetProperties* src, const StringField& s,
                uint32_t flags) {
  if (!(flags & s.bit) || dst->*s.field == src->*s.field) return true;
  return UT_StrReplace(&(dst->*s.field), src->*s.field) != 0 || src->*s.field == nullptr;
}

// A sheet's file name and colour name lie in blocks with the count of their
// holders. The name given last is held once more, so that the next sheet
// given the same name (the next picture of the drawing) holds the same
// block.
struct HeldText {
  int32_t holders;
  char text[1];
};
char* gLastFileName = nullptr;
char* gLastColorName = nullptr;

HeldText* HeldTextOf(char* text) {
  return reinterpret_cast<HeldText*>(text - offsetof(HeldText, text));
}

void LetGoText(char* text) {
  if (text && --HeldTextOf(text)->holders == 0) std::free(HeldTextOf(text));
}

// The text held once more for a sheet: the one given last (`*last`) when
// equal, else a new block; null when memory ran out.
char* HoldText(char** last, const char* text) {
  if (*last && std::strcmp(*last, text) == 0) {
    ++HeldTextOf(*last)->holders;
    return *last;
  }
  const size_t length = std::strlen(text);
  auto* block = static_cast<HeldText*>(std::malloc(offsetof(HeldText, text) + length + 1));
  if (!block) return nullptr;
  block->holders = 2;  // the sheet's and the last text's
  std::memcpy(block->text, text, length + 1);
  LetGoText(*last);
  *last = block->text;
  return block->text;
}

// SetHeldText where the text is neither the field's block nor, for an
// empty field, the block given last.
[[gnu::noinline]] bool SetOtherHeldText(char** field, char** last, const char* text) {
  char* old = *field;
  if (old && text && std::strcmp(old, text) == 0) return true;
  char* held = text ? HoldText(last, text) : nullptr;
  if (text && !held) return false;
  *field = held;
  LetGoText(old);
  return true;
}

// Puts `text` (null: none) in a sheet's held field; false when memory ran
// out (the field is unchanged). The block given last, handed in itself to a
// new sheet (a file's later pictures are given the names held for the
// first of them), is held once more without comparing texts: a held block
// never changes.
inline bool SetHeldText(char** field, char** last, const char* text) {
  if (*field == text) return true;
  if (!*field && text && text == *last) {
    ++HeldTextOf(*last)->holders;
    *field = *last;
    return true;
  }
  return SetOtherHeldText(field, last, text);
}

// OB_SetSheetName on a record known to be a sheet.
int SetName(OB_Sheet* sheet, const char* name) {
  char* old = sheet->properties.name;
  if (old == name) return 0;
  char* next = nullptr;
  if (name) {
    const size_t length = std::strlen(name);
    if (length < sizeof sheet->nameInPlace) {
      std::memmove(sheet->nameInPlace, name, length + 1);
      next = sheet->nameInPlace;
    } else if (!(next = UT_StrDup(name))) {
      return 1;
    }
  }
  if (old && old != sheet->nameInPlace) std::free(old);
  sheet->properties.name = next;
  return 0;
}

// The shared empty block of the rarely used parts.
const OB_SheetMore& SharedMore() {
  static const OB_SheetMore none{};
  return none;
}

// The string fields kept in a sheet's OB_SheetMore, by their bits.
struct MoreString {
  char* OB_SheetProperties::*block;
  char* OB_SheetMore::*more;
  uint32_t bit;
};
constexpr MoreString kMoreStrings[] = {
    {&OB_SheetProperties::string5, &OB_SheetMore::string5, OB_SP_STRING5},
    {&OB_SheetProperties::creator, &OB_SheetMore::creator, OB_SP_CREATOR},
    {&OB_SheetProperties::date, &OB_SheetMore::date, OB_SP_DATE},
    {&OB_SheetProperties::description, &OB_SheetMore::description, OB_SP_DESCRIPTION},
};

// Whether a block gives any of the rarely set strings.
bool GivesMoreString(const OB_SheetProperties* src) {
  for (const MoreString& m : kMoreStrings)
    if (src->*m.block) return true;
  return false;
}

// Copies the placement and type a property block asks for, into either a
// whole block or a sheet's own; false, with nothing changed, for a zero
// scale, which would collapse the sheet.
template <typename Properties>
bool CopyPlacementAndType(Properties* dst, const OB_SheetProperties* src, uint32_t flags) {
  if (flags & OB_SP_PLACEMENT) {
    if (src->scale == 0.0f) return false;
    dst->xOffset = src->xOffset;
    dst->yOffset = src->yOffset;
    dst->scale = src->scale;
  }
  if (flags & OB_SP_TYPE) dst->type = src->type;
  return true;
}

// Copies properties from one block into another.
int CopyProperties(OB_SheetProperties* dst, const OB_SheetProperties* src, uint32_t flags) {
  if (!dst || !src) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!CopyPlacementAndType(dst, src, flags)) return 1;
  if (!CopyString(dst, src, kStrings[0], flags)) return OB_Fail(OB_ERR_NO_MEMORY);
  if (flags & OB_SP_PLACEHOLDER) dst->placeholder = src->placeholder;
  if (!CopyString(dst, src, kStrings[1], flags)) return OB_Fail(OB_ERR_NO_MEMORY);
  if (!CopyString(dst, src, kStrings[2], flags)) return OB_Fail(OB_ERR_NO_MEMORY);
  if (flags & OB_SP_VISIBILITY) dst->visibility = src->visibility;
  for (int i = 3; i < 7; ++i)
    if (!CopyString(dst, src, kStrings[i], flags)) return OB_Fail(OB_ERR_NO_MEMORY);
  if (flags & OB_SP_OVERLAY) dst->overlay = src->overlay;
  if (flags & OB_SP_SHEET_REAL) dst->sheetReal = src->sheetReal;
  return 0;
}

// Copies properties from a block into a sheet's own, in the order a block
// copy takes them. The rarely set strings go to the sheet's OB_SheetMore,
// made only for a string to keep.
int PutProperties(OB_Sheet* sheet, const OB_SheetProperties* src, uint32_t flags) {
  if (!src) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_SheetMainProperties* dst = &sheet->properties;
  // The window learns of a new placement, type or visibility; the same
  // values put again (a sheet attached to the default view) change nothing,
  // and a sheet of no window yet (a new one) has none to tell.
  if (sheet->window &&
      (((flags & OB_SP_PLACEMENT) && (src->scale != dst->scale || src->xOffset != dst->xOffset ||
                                      src->yOffset != dst->yOffset)) ||
       ((flags & OB_SP_TYPE) && src->type != dst->type) ||
       ((flags & OB_SP_VISIBILITY) && src->visibility != dst->visibility)))
    OB_NoteSheetChange(sheet);
  if (!CopyPlacementAndType(dst, src, flags)) return 1;
  if ((flags & OB_SP_NAME) && SetName(sheet, src->name) != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  // Most sheets are no placeholders: a 0 needs no block of their own.
  if ((flags & OB_SP_PLACEHOLDER) && (src->placeholder != 0 || sheet->more)) {
    OB_SheetMore* more = OB_OwnSheetMore(sheet);
    if (!more) return 1;
    more->placeholder = src->placeholder;
    sheet->isPlaceholder = src->placeholder != 0;
  }
  if ((flags & OB_SP_FILE_NAME) && !SetHeldText(&dst->fileName, &gLastFileName, src->fileName))
    return OB_Fail(OB_ERR_NO_MEMORY);
  if ((flags & OB_SP_COLOR_NAME) && !SetHeldText(&dst->colorName, &gLastColorName, src->colorName))
    return OB_Fail(OB_ERR_NO_MEMORY);
  if (flags & OB_SP_VISIBILITY) dst->visibility = src->visibility;
  // Most blocks give none of the rarely set strings, and most sheets hold
  // none of them: nothing to put then.
  if (sheet->more || GivesMoreString(src)) {
    for (const MoreString& m : kMoreStrings) {
      if (!(flags & m.bit)) continue;
      const char* value = src->*m.block;
      if (!value && !sheet->more) continue;
      OB_SheetMore* more = OB_OwnSheetMore(sheet);
      if (!more) return 1;
      if (more->*m.more == value) continue;
      if (UT_StrReplace(&(more->*m.more), value) == 0 && value) return OB_Fail(OB_ERR_NO_MEMORY);
    }
  }
  if (flags & OB_SP_OVERLAY) dst->overlay = src->overlay;
  if (flags & OB_SP_SHEET_REAL) dst->sheetReal = src->sheetReal;
  return 0;
}

// Frees the sheet's own property strings, letting go of its file name and
// colour name.
void FreeSheetStrings(OB_Sheet* sheet) {
  OB_SheetMainProperties& p = sheet->properties;
  LetGoText(p.fileName);
  p.fileName = nullptr;
  LetGoText(p.colorName);
  p.colorName = nullptr;
  if (p.name && p.name != sheet->nameInPlace) std::free(p.name);
  p.name = nullptr;
  if (OB_SheetMore* more = sheet->more) {
    for (const MoreString& m : kMoreStrings) {
      std::free(more->*m.more);
      more->*m.more = nullptr;
    }
  }
}

// A new array of the window's listed sheets that `keep` accepts.
template <typename Keep>
int ListSheets(OB_Window* window, OB_Sheet*** sheets, int* count, Keep keep) {
  OB_SetLastError(0);
  if (sheets) *sheets = nullptr;
  if (count) *count = 0;
  if (!sheets || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  std::vector<OB_Sheet*> found;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (keep(s)) found.push_back(s);
  }
  if (found.empty()) return 0;
  auto** array = static_cast<OB_Sheet**>(std::calloc(found.size(), sizeof(OB_Sheet*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  std::memcpy(array, found.data(), found.size() * sizeof(OB_Sheet*));
  *sheets = array;
  *count = static_cast<int>(found.size());
  return 0;
}

// The defaults every sheet has until it is given its own.
const OB_SheetExtras& SharedExtras() {
  static const OB_SheetExtras shared = [] {
    OB_SheetExtras e{};
    e.defaultHotspot.word5 = 1;
    OB_DefaultCalloutAttributes(&e.defaultCallout);
    OB_DefaultSymbolAttributes(&e.defaultSymbol);
    e.colorOverride = 0;
    e.overrideRed = -1;
    return e;
  }();
  return shared;
}

// Frees the sheet's own extras (the hotspot strings and the symbol's
// property name with them): the sheet has the shared ones again.
void FreeExtras(OB_Sheet* sheet) {
  OB_SheetExtras* extras = sheet->extras;
  if (!extras) return;
  sheet->extras = nullptr;
  OB_FreeHotspotPropertyFields(&extras->defaultHotspot, OB_HOTSPOT_ALL, 0);
  OB_FreeSymbolAttributes(&extras->defaultSymbol, OB_SYMBOL_ALL, 0);
  std::free(extras);
}

bool SameBundles(const OB_SheetDefaults& a, const OB_SheetDefaults& b) {
  return &a == &b || std::memcmp(&a, &b, OB_SHEET_BUNDLE_BYTES) == 0;
}

// Whether bundles may be held by sheets other than the one they were made
// for: every colour they name is an entry of the shared table of the basic
// colours, and they name no pattern and no line-end symbol, which are some
// sheet's own.
bool CanShare(const OB_SheetDefaults& d) {
  for (const OB_ColorEntry* const* slot : OB_DefaultColorSlots(d)) {
    const OB_ColorEntry* c = *slot;
    if (c && (c->self != c || !OB_IsSharedColorTable(c->table))) return false;
  }
  return !d.fill.pattern && !d.line.endSymbol;
}

// A block of its own holding the bundles of `from`; null when memory ran out.
OB_SheetDefaults* NewDefaults(const OB_SheetDefaults& from) {
  static_assert(std::is_trivially_copyable_v<OB_SheetDefaults>);
  auto* block = static_cast<OB_SheetDefaults*>(std::malloc(sizeof(OB_SheetDefaults)));
  if (!block) return nullptr;
  std::memcpy(static_cast<void*>(block), &from, sizeof(OB_SheetDefaults));
  block->holders = 1;
  return block;
}

void LetGoDefaults(OB_SheetDefaults* block) {
  if (block && --block->holders == 0) std::free(block);
}

// Puts `block` (already held for the sheet) in the sheet's place for its
// defaults, letting go of the block it had.
void HoldDefaults(OB_Sheet* sheet, OB_SheetDefaults* block) {
  OB_SheetDefaults* old = sheet->defaults;
  sheet->defaults = block;
  LetGoDefaults(old);
}

// The block of the initial bundles that new sheets of the shared colour
// table hold; made again when those come out otherwise (another default
// font).
OB_SheetDefaults* gInitialDefaults = nullptr;
// The colour table that block was made for.
const UT_Dict* gInitialTable = nullptr;

// Sets the sheet's bundles to the initial ones of its colour table. 1 when
// memory ran out.
int InitDefaults(OB_Sheet* sheet) {
  // The initial block was made for the shared table, whose black and white
  // never change: while the default face is as it was, the bundles would
  // come out the same, and are not made again.
  if (gInitialDefaults && sheet->colorTable == gInitialTable &&
      OB_IsSharedColorTable(sheet->colorTable) &&
      OB_DefaultFaceUnchanged(&gInitialDefaults->text)) {
    ++gInitialDefaults->holders;
    HoldDefaults(sheet, gInitialDefaults);
    return 0;
  }
  OB_SheetDefaults initial;
  std::memset(static_cast<void*>(&initial), 0, sizeof initial);
  int ok = OB_DefaultSheetAttributes(&initial.line, &initial.fill, &initial.marker, &initial.text,
                                     sheet->colorTable);
  if (gInitialDefaults && SameBundles(initial, *gInitialDefaults)) {
    ++gInitialDefaults->holders;
    HoldDefaults(sheet, gInitialDefaults);
    return ok ? 0 : 1;
  }
  OB_SheetDefaults* block = NewDefaults(initial);
  if (!block) return 1;
  HoldDefaults(sheet, block);
  if (ok && CanShare(initial)) {
    LetGoDefaults(gInitialDefaults);
    ++block->holders;
    gInitialDefaults = block;
    gInitialTable = sheet->colorTable;
  }
  return ok ? 0 : 1;
}

}  // namespace

const OB_SheetDefaults* OB_SheetDefaultsOf(const OB_Sheet* sheet) {
  static const OB_SheetDefaults none{};
  return sheet && sheet->defaults ? sheet->defaults : &none;
}

OB_SheetDefaults* OB_OwnSheetDefaults(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return nullptr;
  if (sheet->defaults && sheet->defaults->holders == 1) return sheet->defaults;
  OB_SheetDefaults* own = NewDefaults(*OB_SheetDefaultsOf(sheet));
  if (!own) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  HoldDefaults(sheet, own);
  return own;
}

int OB_SetSheetDefaults(OB_Sheet* sheet, const OB_SheetDefaults* values, OB_SheetDefaults** kept) {
  if (!IsSheet(sheet) || !values) return 1;
  // Only sheets of the shared colour table take colours of it as their own.
  const bool sharedTable = kept && sheet->colorTable && OB_IsSharedColorTable(sheet->colorTable);
  // A kept block could be shared when it was kept, and its bytes have not
  // changed since: the same bundles can be shared too.
  if (sharedTable && *kept && *kept != sheet->defaults && SameBundles(*values, **kept)) {
    ++(*kept)->holders;
    HoldDefaults(sheet, *kept);
    return 0;
  }
  const bool shareable = sharedTable && CanShare(*values);
  if (!sheet->defaults || !SameBundles(*values, *sheet->defaults)) {
    OB_SheetDefaults* own = OB_OwnSheetDefaults(sheet);
    if (!own) return 1;
    std::memcpy(static_cast<void*>(own), values, OB_SHEET_BUNDLE_BYTES);
  }
  if (shareable && *kept != sheet->defaults) {
    OB_LetGoSheetDefaults(kept);
    ++sheet->defaults->holders;
    *kept = sheet->defaults;
  }
  return 0;
}

void OB_LetGoSheetDefaults(OB_SheetDefaults** kept) {
  if (!kept) return;
  LetGoDefaults(*kept);
  *kept = nullptr;
}

const OB_SheetExtras* OB_SheetExtrasOf(const OB_Sheet* sheet) {
  return sheet && sheet->extras ? sheet->extras : &SharedExtras();
}

OB_SheetExtras* OB_OwnSheetExtras(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return nullptr;
  if (sheet->extras) return sheet->extras;
  // The shared copy owns no strings, so a plain copy is the sheet's own.
  static_assert(std::is_trivially_copyable_v<OB_SheetExtras>);
  auto* extras = static_cast<OB_SheetExtras*>(std::malloc(sizeof(OB_SheetExtras)));
  if (!extras) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  std::memcpy(static_cast<void*>(extras), &SharedExtras(), sizeof(OB_SheetExtras));
  sheet->extras = extras;
  return extras;
}

int OB_SetSheetEncodingFont(OB_Sheet* sheet, const char* name) {
  if (!IsSheet(sheet)) return 1;
  if (!name) name = "";
  // No font is what the shared copy says: nothing to make.
  if (name[0] == '\0' && !sheet->extras) return 0;
  OB_SheetExtras* extras = OB_OwnSheetExtras(sheet);
  if (!extras) return 1;
  std::snprintf(extras->encodingFontName, sizeof extras->encodingFontName, "%s", name);
  return 0;
}

const OB_SheetMore* OB_SheetMoreOf(const OB_Sheet* sheet) {
  return sheet && sheet->more ? sheet->more : &SharedMore();
}

OB_SheetMore* OB_OwnSheetMore(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return nullptr;
  if (sheet->more) return sheet->more;
  auto* more = static_cast<OB_SheetMore*>(std::calloc(1, sizeof(OB_SheetMore)));
  if (!more) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  sheet->more = more;
  return more;
}

int OB_SetSheetName(OB_Sheet* sheet, const char* name) {
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  return SetName(sheet, name);
}

OB_Sheet* OB_NewSheet(const OB_SheetProperties* properties) {
  OB_Sheet* sheet = OB_AllocSheet(properties, 1);
  if (sheet) ZXK_AttachMetafileState(sheet);
  return sheet;
}

namespace {

constexpr size_t RoundUp(size_t bytes) {
  constexpr size_t align = alignof(std::max_align_t);
  return (bytes + align - 1) & ~(align - 1);
}

// Records of sheets with their tables, carved from slabs of 2 MB asked for
// on huge pages once a window holds many sheets: a drawing opened a sheet a
// picture makes a record for every picture, and each record taken from the
// heap would cost a page fault of its own. The first sheets come from the
// heap, so that a drawing of a few pictures takes no slab. A slab goes back
// to the system when its last record is freed. Each record says where it
// came from (OB_Sheet::pooledBlock), so giving one back finds its slab from
// its address alone. Like the rest of the model's process-wide state, the
// pool is used from one thread.
constexpr size_t kSlabBytes = size_t{2} << 20;
constexpr int64_t kHeapBlocksFirst = 256;
constexpr size_t kSheetBytes = RoundUp(sizeof(OB_Sheet));

// OB_Sheet::pooledBlock: a plain record, one with its tables from the heap,
// one with its tables from a slab.
enum : uint8_t { kPlainRecord = 0, kHeapRecord = 1, kSlabRecord = 2 };

struct SheetSlab {
  SheetSlab* next;  // in the pool's list of slabs with a record to give
  SheetSlab* prev;
  void* freed;    // records given back, linked through their first word
  size_t carved;  // bytes given out from the slab's start, header included
  int64_t live;   // records given out and not back
  bool listed;
};

struct SheetPool {
  SheetSlab* open = nullptr;  // slabs with a record to give
  int64_t heapBlocks = 0;     // live records with tables taken from the heap
};

SheetPool gPool;

void ListSlab(SheetSlab* slab) {
  if (slab->listed) return;
  slab->prev = nullptr;
  slab->next = gPool.open;
  if (gPool.open) gPool.open->prev = slab;
  gPool.open = slab;
  slab->listed = true;
}

void UnlistSlab(SheetSlab* slab) {
  if (!slab->listed) return;
  if (slab->prev)
    slab->prev->next = slab->next;
  else
    gPool.open = slab->next;
  if (slab->next) slab->next->prev = slab->prev;
  slab->next = slab->prev = nullptr;
  slab->listed = false;
}

bool SlabHasRoom(const SheetSlab* slab) {
  return slab->freed != nullptr || slab->carved + kSheetBytes <= kSlabBytes;
}

// A fresh slab from the system, aligned to its size, its bytes zero; null
// when none could be had. A bulk block of a huge page is mapped on its own
// (the leak checker looks through it for the heap blocks sheets point at).
SheetSlab* MapSlab() {
  return static_cast<SheetSlab*>(UT_AllocBulk(kSlabBytes));
}

// A record from the pool's slabs; null when the heap is still to be used or
// no slab could be had. `*zero` tells whether its bytes are zero already: a
// record carved for the first time lies in memory the system gave zeroed.
void* TakeSlabRecord(bool* zero) {
  if (gPool.heapBlocks < kHeapBlocksFirst) return nullptr;
  SheetSlab* slab = gPool.open;
  if (!slab) {
    slab = MapSlab();
    if (!slab) return nullptr;
    *slab = SheetSlab{nullptr, nullptr, nullptr, RoundUp(sizeof(SheetSlab)), 0, false};
    ListSlab(slab);
  }
  void* block;
  if (slab->freed) {
    block = slab->freed;
    slab->freed = *static_cast<void**>(block);
    *zero = false;
  } else {
    block = reinterpret_cast<char*>(slab) + slab->carved;
    slab->carved += kSheetBytes;
    *zero = true;
  }
  ++slab->live;
  if (!SlabHasRoom(slab)) UnlistSlab(slab);
  return block;
}

// Gives back a record of kind kHeapRecord or kSlabRecord.
void GiveSheetBlock(OB_Sheet* sheet) {
  if (sheet->pooledBlock != kSlabRecord) {
    --gPool.heapBlocks;
    std::free(sheet);
    return;
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(sheet) & ~(uintptr_t{kSlabBytes} - 1);
  auto* slab = reinterpret_cast<SheetSlab*>(base);
  void* block = sheet;
  *static_cast<void**>(block) = slab->freed;
  slab->freed = block;
  if (--slab->live == 0) {
    UnlistSlab(slab);
    UT_FreeBulk(slab, kSlabBytes);
    return;
  }
  ListSlab(slab);
}

// A sheet record with every field zero: one with its tables (`pooled`) from
// a slab or the heap, as the pool has it, else a plain one from the heap.
OB_Sheet* NewSheetRecord(bool pooled = false) {
  static_assert(std::is_standard_layout_v<OB_Sheet> &&
                std::is_trivially_default_constructible_v<OB_Sheet>);
  uint8_t kind = kPlainRecord;
  bool zero = false;
  void* block = pooled ? TakeSlabRecord(&zero) : nullptr;
  if (block) {
    kind = kSlabRecord;
  } else {
    block = std::malloc(kSheetBytes);
    if (!block) return nullptr;
    if (pooled) {
      kind = kHeapRecord;
      ++gPool.heapBlocks;
    }
  }
  auto* sheet = static_cast<OB_Sheet*>(block);
  if (!zero) std::memset(static_cast<void*>(sheet), 0, sizeof(OB_Sheet));
  sheet->pooledBlock = kind;
  return sheet;
}

// A sheet record with its tables, from the pool (a drawing opened a sheet a
// picture makes a sheet for every picture). Its metafile state is a block
// of its own, which pictures ending in the same state share. The colour
// table is the shared one of the basic colours until the sheet adds or
// changes a colour (OB_SheetColorsToWrite), or a block of its own when the
// shared one could not be made (null when memory ran out). The pattern
// table is made when the sheet takes its first pattern
// (OB_SheetPatternsToWrite).
OB_Sheet* NewSheetWithTables() {
  OB_Sheet* sheet = NewSheetRecord(true);
  if (!sheet) return nullptr;
  sheet->colorTable = OB_SharedDefaultColorTable();
  if (!sheet->colorTable) sheet->colorTable = OB_NewDefaultColorTable();
  return sheet;
}

// OB_InitSheetDefaults on a sheet whose extras, strings and properties are
// cleared (a new record has none set).
int InitClearedSheet(OB_Sheet* sheet, const OB_SheetProperties* properties) {
  bool ok = InitDefaults(sheet) == 0;
  OB_NoteSheetChange(sheet);
  if (properties) {
    // A block whose scale is 0 cannot place the sheet: its other fields are
    // taken and the placement stays the identity.
    sheet->properties.scale = 1.0f;
    uint32_t flags = properties->scale == 0.0f ? OB_SP_ALL & ~OB_SP_PLACEMENT : OB_SP_ALL;
    if (PutProperties(sheet, properties, flags) != 0) ok = false;
  } else {
    if (OB_SetSheetName(sheet, "default properties sheet") != 0) ok = false;
    sheet->properties.scale = 1.0f;
    sheet->properties.overlay = 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

OB_Sheet* OB_AllocSheet(const OB_SheetProperties* properties, int withTables) {
  OB_Sheet* sheet = withTables ? NewSheetWithTables() : NewSheetRecord();
  if (!sheet) {
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  sheet->kind = OB_KIND_SHEET;
  SetExtent(sheet, kEmptyExtent);
  if (withTables) {
    if (!sheet->colorTable) {
      OB_FreeSheetRecord(sheet);
      OB_SetLastError(OB_ERR_NO_MEMORY);
      return nullptr;
    }
  }
  if (InitClearedSheet(sheet, properties) != 0) {
    OB_FreeSheetRecord(sheet);
    OB_SetLastError(OB_ERR_NO_MEMORY);
    return nullptr;
  }
  return sheet;
}

int OB_InitSheetDefaults(OB_Sheet* sheet, const OB_SheetProperties* properties) {
  if (!IsSheet(sheet)) return 1;
  // Back to the shared hotspot, callout and symbol defaults, override
  // colour and names.
  FreeExtras(sheet);
  FreeSheetStrings(sheet);
  sheet->properties = OB_SheetMainProperties{};
  if (sheet->more) sheet->more->placeholder = 0;
  sheet->isPlaceholder = 0;
  return InitClearedSheet(sheet, properties);
}

void OB_DestroySheet(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return;
  if (sheet->window) {
    OB_ListUnlink(&sheet->window->sheets, &sheet->link);
    sheet->view = nullptr;
  }
  OB_FreeSheetRecord(sheet);
}

void OB_FreeSheetRecord(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return;
  FreeExtras(sheet);
  LetGoDefaults(sheet->defaults);
  sheet->defaults = nullptr;
  FreeSheetStrings(sheet);
  if (OB_Window* window = sheet->window) {
    if (window->targetSheet == sheet) window->targetSheet = nullptr;
    window->state |= OB_WINDOW_VIEW_CHANGED;
  }
  OB_ColorTableDestroy(sheet->colorTable);
  if (sheet->patternTable) OB_PatternTableDestroy(sheet->patternTable);
  sheet->colorTable = sheet->patternTable = nullptr;
  OB_ReleaseSheetObjects(sheet);
  // The box index and the groups lie in the rarely used parts.
  if (sheet->more) OB_ForgetSheetBoxIndex(sheet);
  ZXK_DropMetafileState(sheet);
  if (sheet->more) {
    OB_FreeSheetGroups(sheet);
    std::free(sheet->more);
    sheet->more = nullptr;
  }
  if (sheet->pooledBlock != kPlainRecord)
    GiveSheetBlock(sheet);
  else
    std::free(sheet);
}

void OB_FreeSheetList(OB_ListHead* sheets, void (*beforeFree)(OB_Sheet* sheet)) {
  if (!sheets) return;
  for (OB_ListLink* l = sheets->head; l;) {
    OB_ListLink* next = l->next;
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    if (beforeFree) beforeFree(sheet);
    sheet->window = nullptr;  // the window goes with its list
    OB_FreeSheetRecord(sheet);
    l = next;
  }
}

namespace {

// OB_AttachSheet once the window and the sheet are known to be what they
// claim.
int AttachChecked(OB_Window* window, OB_Sheet* sheet, OB_View* view) {
  const int type = sheet->properties.type;
  if (type < OB_SHEET_BASE || type > OB_SHEET_HOTSPOT) return 1;
  if (type == OB_SHEET_HOTSPOT && (window->sheetRules & OB_SHEET_RULE_ONE_HOTSPOT)) {
    OB_Sheet* existing = nullptr;
    if (OB_FindSheetOfType(&window->sheets, OB_SHEET_HOTSPOT, &existing))
      return OB_Fail(OB_ERR_SECOND_HOTSPOT_SHEET);
  }
  if (type != OB_SHEET_LIBRARY) OB_ListAppend(&window->sheets, &sheet->link);
  sheet->window = window;
  OB_AttachSheetToView(window, sheet, view);
  return 0;
}

// OB_JoinSheet once the window, the view and the sheet are known to be what
// they claim.
int JoinChecked(OB_Window* window, OB_Sheet* sheet, OB_View* view) {
  // A base sheet is never written over.
  if (sheet->properties.type == OB_SHEET_BASE) sheet->properties.overlay = 0;
  return AttachChecked(window, sheet, view);
}

bool WindowAndView(const OB_Window* window, const OB_View* view) {
  return OB_RecordKind(window) == OB_KIND_WINDOW && (!view || OB_RecordKind(view) == OB_KIND_VIEW);
}

}  // namespace

int OB_AttachSheet(OB_Window* window, OB_Sheet* sheet, OB_View* view) {
  if (OB_RecordKind(window) != OB_KIND_WINDOW || !IsSheet(sheet)) return 1;
  return AttachChecked(window, sheet, view);
}

namespace {

// OB_AddSheet, the new sheet given its metafile state or left without.
int AddSheet(OB_Window* window, OB_View* view, const OB_SheetProperties* properties,
             OB_Sheet** sheet, bool withState) {
  OB_SetLastError(0);
  if (sheet) *sheet = nullptr;
  if (!WindowAndView(window, view)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Sheet* made = withState ? OB_NewSheet(properties) : OB_AllocSheet(properties, 1);
  if (!made) return 1;
  if (JoinChecked(window, made, view) != 0) {
    OB_DestroySheet(made);
    return 1;
  }
  if (sheet) *sheet = made;
  return 0;
}

}  // namespace

int OB_AddSheet(OB_Window* window, OB_View* view, const OB_SheetProperties* properties,
                OB_Sheet** sheet) {
  return AddSheet(window, view, properties, sheet, true);
}

int OB_AddBareSheet(OB_Window* window, OB_View* view, const OB_SheetProperties* properties,
                    OB_Sheet** sheet) {
  return AddSheet(window, view, properties, sheet, false);
}

int OB_JoinSheet(OB_Window* window, OB_Sheet* sheet, OB_View* view) {
  if (!WindowAndView(window, view)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (!IsSheet(sheet)) return 1;
  return JoinChecked(window, sheet, view);
}

int OB_FindSheetOfType(const OB_ListHead* sheets, int type, OB_Sheet** sheet) {
  if (sheet) *sheet = nullptr;
  if (!sheets) return 0;
  for (OB_ListLink* l = sheets->head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (s->properties.type == type) {
      if (sheet) *sheet = s;
      return 1;
    }
  }
  return 0;
}

int OB_RecomputeSheetExtent(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return 0;
  sheet->flags &= ~OB_SHEET_EXTENT_DIRTY;
  // Callers recompute because object extents changed (the window learns
  // of it as the extent is set).
  ++sheet->extentChanges;
  bool any = false;
  float extent[4];
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
    float box[4];
    if (OB_GetObjectBox(static_cast<OB_Object*>(OB_RecordOfLink(l)), box, 0) != 0) continue;
    if (!any) {
      std::memcpy(extent, box, sizeof box);
      any = true;
      continue;
    }
    extent[0] = std::min(extent[0], box[0]);
    extent[1] = std::min(extent[1], box[1]);
    extent[2] = std::max(extent[2], box[2]);
    extent[3] = std::max(extent[3], box[3]);
  }
  SetExtent(sheet, any ? extent : kEmptyExtent);
  return 0;
}

void OB_ExtendSheetExtent(OB_Sheet* sheet, const float* box) {
  if (!IsSheet(sheet) || !box || sheet->objects.count <= 0) return;
  // The sheet grows by an object's extent that was just set.
  ++sheet->extentChanges;
  if (sheet->objects.count == 1) {
    SetExtent(sheet, box);
    return;
  }
  OB_NoteSheetChange(sheet);
  float* e = sheet->extent;
  const float xs[4] = {e[0], e[2], box[0], box[2]};
  const float ys[4] = {e[1], e[3], box[1], box[3]};
  e[0] = *std::min_element(xs, xs + 4);
  e[2] = *std::max_element(xs, xs + 4);
  e[1] = *std::min_element(ys, ys + 4);
  e[3] = *std::max_element(ys, ys + 4);
}

void OB_NoteSheetChange(OB_Sheet* sheet) {
  if (OB_Window* window = sheet ? sheet->window : nullptr) ++window->sheetChanges;
}

int OB_SheetHasObjects(const OB_Sheet* sheet) {
  return IsSheet(sheet) && sheet->objects.count > 0 ? 1 : 0;
}

int OB_GetSheetProperties(OB_Sheet* sheet, OB_SheetProperties** copy, uint32_t flags) {
  OB_SetLastError(0);
  if (copy) *copy = nullptr;
  if (!copy) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  int error = 0;
  sheet = SheetOrDefault(sheet, &error);
  if (!sheet) return OB_Fail(error);
  auto* block = static_cast<OB_SheetProperties*>(std::calloc(1, sizeof(OB_SheetProperties)));
  if (!block) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_SheetProperties view;
  OB_ViewSheetProperties(sheet, &view);
  if (OB_CopySheetProperties(block, &view, flags) != 0) {
    OB_FreeSheetPropertyStrings(block, OB_SP_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *copy = block;
  return 0;
}

int OB_PutSheetProperties(OB_Sheet* sheet, const OB_SheetProperties* properties, uint32_t flags) {
  OB_SetLastError(0);
  if (!properties) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  int error = 0;
  sheet = SheetOrDefault(sheet, &error);
  if (!sheet) return OB_Fail(error);
  if (PutProperties(sheet, properties, flags) != 0) return 1;
  if (flags & OB_SP_NAME) sheet->flags &= ~OB_SHEET_TEMPORARY;
  return 0;
}

int OB_CopySheetProperties(OB_SheetProperties* dst, const OB_SheetProperties* src, uint32_t flags) {
  return CopyProperties(dst, src, flags);
}

void OB_ViewSheetProperties(const OB_Sheet* sheet, OB_SheetProperties* view) {
  *view = OB_SheetProperties{};
  if (!sheet) return;
  const OB_SheetMainProperties& p = sheet->properties;
  view->type = p.type;
  view->name = p.name;
  view->fileName = p.fileName;
  view->colorName = p.colorName;
  view->visibility = p.visibility;
  view->xOffset = p.xOffset;
  view->yOffset = p.yOffset;
  view->scale = p.scale;
  view->overlay = p.overlay;
  view->sheetReal = p.sheetReal;
  const OB_SheetMore* more = OB_SheetMoreOf(sheet);
  view->placeholder = more->placeholder;
  for (const MoreString& m : kMoreStrings) view->*m.block = more->*m.more;
}

int OB_FreeSheetProperties(OB_SheetProperties* block, uint32_t flags) {
  OB_SetLastError(0);
  if (!block) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_FreeSheetPropertyStrings(block, flags, 1);
  return 0;
}

void OB_FreeSheetPropertyStrings(OB_SheetProperties* block, uint32_t flags, int freeBlock) {
  if (!block) return;
  for (const StringField& s : kStrings) {
    if (!(flags & s.bit)) continue;
    std::free(block->*s.field);
    block->*s.field = nullptr;
  }
  if (freeBlock) std::free(block);
}

int OB_GetSheetType(OB_Sheet* sheet, int* type) {
  OB_SetLastError(0);
  if (!type) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) {
    *type = 5;
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  *type = sheet->properties.type;
  return 0;
}

int OB_IsSheetModified(OB_Sheet* sheet, int* modified) {
  OB_SetLastError(0);
  if (modified) *modified = 0;
  if (!modified) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  *modified = (sheet->flags & OB_SHEET_MODIFIED) ? 1 : 0;
  return 0;
}

int OB_SetSheetModified(void* record, int on) {
  OB_Sheet* sheet = nullptr;
  if (OB_GetObjectSheet(record, &sheet) != 0) return 1;
  if (on)
    sheet->flags |= OB_SHEET_MODIFIED;
  else
    sheet->flags &= ~OB_SHEET_MODIFIED;
  return 0;
}

int OB_GetSheetLoadFlag(OB_Sheet* sheet) {
  OB_SetLastError(0);
  if (!IsSheet(sheet)) {
    OB_SetLastError(OB_ERR_BAD_OBJECT);
    return 0;
  }
  return (sheet->flags & OB_SHEET_LOAD_FLAG) ? 1 : 0;
}

int OB_SetSheetTempFlag(OB_Sheet* sheet, int on) {
  OB_SetLastError(0);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (on)
    sheet->flags |= OB_SHEET_TEMPORARY;
  else
    sheet->flags &= ~OB_SHEET_TEMPORARY;
  return 0;
}

int OB_GetObjectSheet(void* record, OB_Sheet** sheet) {
  OB_SetLastError(0);
  if (sheet) *sheet = nullptr;
  if (!sheet) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  switch (OB_RecordKind(record)) {
    case OB_KIND_SHEET:
      *sheet = static_cast<OB_Sheet*>(record);
      return 0;
    case -1:
    case OB_KIND_WINDOW:
    case OB_KIND_VIEW:
    case OB_KIND_GROUP_PROPERTY:
      return OB_Fail(OB_ERR_BAD_OBJECT);
    default:
      *sheet = OB_OwnerSheetOfRecord(record);
      return *sheet ? 0 : OB_Fail(OB_ERR_BAD_OBJECT);
  }
}

int OB_GetExtensionSheet(OB_Sheet* sheet, OB_Sheet** extension) {
  OB_SetLastError(0);
  if (extension) *extension = nullptr;
  if (!IsSheet(sheet) || !extension) return 1;
  *extension = OB_SheetMoreOf(sheet)->extensionSheet;
  return 0;
}

int OB_SetExtensionSheet(OB_Sheet* sheet, OB_Sheet* extension) {
  OB_SetLastError(0);
  if (!IsSheet(sheet)) return 1;
  if (!extension && !sheet->more) return 0;
  OB_SheetMore* more = OB_OwnSheetMore(sheet);
  if (!more) return 1;
  more->extensionSheet = extension;
  return 0;
}

int OB_GetSheetUserData(OB_Sheet* sheet, void** data) {
  OB_SetLastError(0);
  if (data) *data = nullptr;
  if (!data) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  *data = sheet->userData;
  return 0;
}

UT_Dict* OB_SheetPatternsToWrite(OB_Sheet* sheet) {
  if (!IsSheet(sheet)) return nullptr;
  if (!sheet->patternTable) sheet->patternTable = OB_PatternTableCreate();
  if (!sheet->patternTable) OB_SetLastError(OB_ERR_NO_MEMORY);
  return sheet->patternTable;
}

const UT_Dict* OB_SheetPatternsToBind(const OB_Sheet* sheet) {
  static const UT_Dict none{};
  return sheet && sheet->patternTable ? sheet->patternTable : &none;
}

int OB_SetSheetFileName(OB_Sheet* sheet, const char* fileName) {
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  if (!SetHeldText(&sheet->properties.fileName, &gLastFileName, fileName))
    return OB_Fail(OB_ERR_NO_MEMORY);
  return 0;
}

char* OB_HoldSheetText(char* text) {
  if (text) ++HeldTextOf(text)->holders;
  return text;
}

void OB_LetGoSheetText(char* text) {
  LetGoText(text);
}

int OB_SetSheetUserData(OB_Sheet* sheet, void* data) {
  OB_SetLastError(0);
  if (!IsSheet(sheet)) return OB_Fail(OB_ERR_BAD_OBJECT);
  sheet->userData = data;
  return 0;
}

int OB_GetTargetSheet(OB_Window* window, OB_Sheet** sheet) {
  OB_SetLastError(0);
  if (sheet) *sheet = nullptr;
  if (!sheet) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  *sheet = window->targetSheet;
  return 0;
}

int OB_SetTargetSheet(OB_Sheet* sheet) {
  OB_SetLastError(0);
  if (!IsSheet(sheet) || !sheet->window) return OB_Fail(OB_ERR_BAD_OBJECT);
  sheet->window->targetSheet = sheet;
  return 0;
}

int OB_ClearTargetSheet(OB_Window* window) {
  OB_SetLastError(0);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  window->targetSheet = nullptr;
  return 0;
}

int OB_GetSheetCount(OB_Window* window, int* count) {
  OB_SetLastError(0);
  if (count) *count = 0;
  if (!count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  *count = window->sheets.count;
  return 0;
}

int OB_ListWindowSheets(OB_Window* window, OB_Sheet*** sheets, int* count) {
  return ListSheets(window, sheets, count, [](OB_Sheet*) { return true; });
}

int OB_ListVisibleSheets(OB_Window* window, OB_Sheet*** sheets, int* count) {
  return ListSheets(window, sheets, count,
                    [](OB_Sheet* s) { return s->properties.visibility != 0; });
}

namespace {

const char* TypeWord(int32_t type, int32_t overlay) {
  switch (type) {
    case OB_SHEET_BASE:
      return "base";
    case OB_SHEET_OVERLAY:
      return overlay == 1 ? "overlay" : "base";
    case OB_SHEET_REDLINE:
      return "redline";
    default:
      return "hotspot";
  }
}

}  // namespace

const char* OB_SheetTypeWord(const OB_SheetProperties* p) {
  return TypeWord(p->type, p->overlay);
}

const char* OB_SheetTypeWord(const OB_SheetMainProperties* p) {
  return TypeWord(p->type, p->overlay);
}
