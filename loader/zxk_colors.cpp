// Metafile colours and patterns as entries of the sheet's named tables: the
// colour-index cache with its wrap rule, the pattern index table of PATTERN
// TABLE, the shading table of the pattern escape, and the attribute bundles
// that primitives take from the sheet's metafile state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_colour.h"
#include "foundation/ut_dict.h"
#include "foundation/ut_error.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_points.h"
#include "loader/zxk_bundles.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_color_slots.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_table_walk.h"
#include "raster/img_colormap.h"

namespace {

// One slot per entry of the state colour table; filled on first use.
struct ColorCache {
  OB_ColorEntry** slots;
  int size;
  OB_Sheet* sheet;       // the sheet whose table the entries belong to
  const UT_Dict* table;  // that table (a sheet leaves the shared one when it adds a colour)
} gCache{};

// PATTERN TABLE indices to pattern entries; a later definition of an index
// replaces the earlier one.
struct PatternIndexRecord {
  OB_PatternEntry* entry;
  OB_Sheet* sheet;  // whose table holds the entry
};
std::unordered_map<int, PatternIndexRecord> gPatterns;
// Per index, the next number to try for a generated name, so that many
// definitions of one index do not search their names over and over.
std::unordered_map<int, int> gPatternSuffix;

// ESCAPE 500 shadings by pattern index; the first definition holds.
std::unordered_map<int, float> gShading;

// The entries FindOrAdd gave, by colour, for the one table of the load
// (each colour index of each picture asks again), and beside them the first
// entry of each colour in table order, so that a colour not asked before
// is looked up without walking the table. The second follows the entries
// appended since it last looked and is built again when a value of the
// table changed in place. Emptied with the load's attribute tables.
struct RgbKey {
  int32_t red, green, blue;
  // The colour's bits mixed, which place it in a map: made once with the
  // key (MakeKey), however many maps the key is looked up in.
  uint32_t mixed;
  bool operator==(const RgbKey&) const = default;
};
RgbKey MakeKey(int32_t red, int32_t green, int32_t blue) {
  const uint64_t packed =
      (uint64_t(uint32_t(red)) << 42) ^ (uint64_t(uint32_t(green)) << 21) ^ uint32_t(blue);
  return RgbKey{red, green, blue, static_cast<uint32_t>((packed * 0x9E3779B97F4A7C15ull) >> 32)};
}
// Pointers by colour in one array, open addressing with linear probing at
// most half full: a new colour costs no allocation of its own (a load adds
// some hundreds). A null pointer marks an empty slot; the array is kept from
// load to load unless it grew large.
template <typename V>
class RgbMap {
 public:
  V* find(const RgbKey& key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.value) return nullptr;
      if (s.key == key) return s.value;
    }
  }
  // Sets the colour's pointer (never null); may throw std::bad_alloc.
  void set(const RgbKey& key, V* value) { *Place(key) = value; }
  // Sets the colour's pointer unless it has one.
  void add(const RgbKey& key, V* value) {
    V** place = Place(key);
    if (!*place) *place = value;
  }
  void clear() {
    if (count_ == 0) return;
    if (slots_.size() > kKeptSlots) {
      std::vector<Slot>().swap(slots_);
      mask_ = 0;
    } else {
      // Every slot back to Slot{}, in one pass over the bytes: a load of a
      // sheet a picture empties the maps for every sheet's table.
      static_assert(std::is_trivially_copyable_v<Slot>);
      std::memset(static_cast<void*>(slots_.data()), 0, slots_.size() * sizeof(Slot));
    }
    count_ = 0;
  }

 private:
  struct Slot {
    RgbKey key;
    V* value;
  };
  static constexpr size_t kKeptSlots = 1024;
  size_t Home(const RgbKey& k) const { return k.mixed & mask_; }
  // The slot of the colour, taken for it (pointer still null) when new.
  V** Place(const RgbKey& key) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.value) {
        s.key = key;
        ++count_;
        return &s.value;
      }
      if (s.key == key) return &s.value;
    }
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.value) {
        size_t i = Home(s.key);
        while (slots_[i].value) i = (i + 1) & mask_;
        slots_[i] = s;
      }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};
struct RgbIndex {
  unsigned long serial = 0;  // of the table
  RgbMap<OB_ColorEntry> entries;
  // The first entry of each colour: the table's edits when built, the
  // entries taken in and the last of them.
  unsigned long edits = 0;
  int taken = 0;
  UT_ListNode* last = nullptr;
  RgbMap<UT_DictEntry> first;
  // The colour answered last and its entry, which `entries` holds for it
  // (drawings set one colour before many primitives).
  RgbKey lastKey{};
  OB_ColorEntry* lastEntry = nullptr;

  // Empties the index for the table of `tableSerial`, keeping its arrays.
  void Reset(unsigned long tableSerial) {
    serial = tableSerial;
    entries.clear();
    edits = 0;
    taken = 0;
    last = nullptr;
    first.clear();
    lastKey = RgbKey{};
    lastEntry = nullptr;
  }
} gByRgb;

// The names generated for colours the load added, by colour, kept from
// table to table: a drawing opened a sheet a picture adds its colours to
// each sheet's new table under the same names. Emptied with the load's
// attribute tables; past kKeptNames colours the rest are named each time.
struct GeneratedNames {
  static constexpr size_t kKeptNames = 4096;
  RgbMap<OB_GeneratedColorName> byRgb;
  std::deque<OB_GeneratedColorName> names;

  void Clear() {
    byRgb.clear();
    names.clear();
  }
} gNames;

// The generated name of the colour, made and kept when new; null when none
// is kept for it.
const OB_GeneratedColorName* GeneratedName(const RgbKey& key) {
  if (const OB_GeneratedColorName* known = gNames.byRgb.find(key)) return known;
  if (gNames.names.size() >= GeneratedNames::kKeptNames) return nullptr;
  try {
    OB_GeneratedColorName& made = gNames.names.emplace_back();
    OB_GenerateColorName(key.red, key.green, key.blue, &made);
    try {
      gNames.byRgb.set(key, &made);
    } catch (const std::bad_alloc&) {
      gNames.names.pop_back();
      return nullptr;
    }
    return &made;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

RgbKey KeyOf(const OB_ColorEntry* e) {
  return MakeKey(e->red, e->green, e->blue);
}

// The table's entry of the colour as OB_ColorTableFindRGB finds it: the
// table's last value hit when it has the colour, else the first in order,
// which becomes the last value hit.
OB_ColorEntry* FindRGB(UT_Dict* colors, const RgbKey& key) {
  if (colors->lastHit) {
    auto* hit = static_cast<OB_ColorEntry*>(colors->lastHit->value);
    if (hit->red == key.red && hit->green == key.green && hit->blue == key.blue) return hit;
  }
  RgbIndex& index = gByRgb;
  UT_List* list = colors->list;
  if (index.edits != colors->edits || !list) {
    index.first.clear();
    index.edits = colors->edits;
    index.taken = 0;
    index.last = nullptr;
  }
  if (list && list->head && index.taken != list->count) {
    UT_ListNode* node = index.last ? index.last->next : list->head;
    if (node == list->head && index.last) node = nullptr;
    for (; node; node = node->next == list->head ? nullptr : node->next) {
      auto* e = static_cast<UT_DictEntry*>(node->element);
      index.first.add(KeyOf(static_cast<OB_ColorEntry*>(e->value)), e);
      index.last = node;
      ++index.taken;
    }
  }
  UT_DictEntry* found = index.first.find(key);
  if (!found) return nullptr;
  colors->lastHit = found;
  return static_cast<OB_ColorEntry*>(found->value);
}

// The table's entry of a colour FindOrAdd has not given before (or whose
// entry was recoloured since): found in the table or added to it.
[[gnu::noinline]] OB_ColorEntry* FindOrAddNew(OB_Sheet* sheet, UT_Dict* colors, const RgbKey& key) {
  const int red = key.red, green = key.green, blue = key.blue;
  OB_ColorEntry* entry = nullptr;
  try {
    entry = FindRGB(colors, key);
  } catch (const std::bad_alloc&) {
    gByRgb.first.clear();
    gByRgb.taken = 0;
    gByRgb.last = nullptr;
    OB_ColorTableFindRGB(colors, red, green, blue, &entry);
  }
  if (!entry) {
    // A sheet on the shared table of the basic colours takes its own first.
    if (OB_IsSharedColorTable(colors) && sheet && sheet->colorTable == colors)
      colors = OB_SheetColorsToWrite(sheet);
    if (!colors) return nullptr;
    const OB_GeneratedColorName* name = GeneratedName(key);
    if (name ? !OB_ColorTableAddGenerated(colors, red, green, blue, name, &entry)
             : !OB_ColorTableAdd(colors, red, green, blue, nullptr, &entry))
      return nullptr;
  }
  try {
    gByRgb.entries.set(key, entry);
    gByRgb.lastKey = key;
    gByRgb.lastEntry = entry;
  } catch (const std::bad_alloc&) {
    // Only the next search is not saved.
  }
  return entry;
}

// `colors` is the sheet's table, which a colour it lacks takes it off the
// shared one.
OB_ColorEntry* FindOrAdd(OB_Sheet* sheet, UT_Dict* colors, int red, int green, int blue) {
  if (!colors) return nullptr;
  if (gByRgb.serial != colors->serial) gByRgb.Reset(colors->serial);
  const RgbKey key = MakeKey(red, green, blue);
  // Still the table's entry of that colour (entries can be recoloured).
  auto current = [&](const OB_ColorEntry* known) {
    return known->table == colors && known->self == known && known->red == red &&
           known->green == green && known->blue == blue;
  };
  if (gByRgb.lastEntry && gByRgb.lastKey == key && current(gByRgb.lastEntry))
    return gByRgb.lastEntry;
  if (OB_ColorEntry* known = gByRgb.entries.find(key)) {
    if (current(known)) {
      gByRgb.lastKey = key;
      gByRgb.lastEntry = known;
      return known;
    }
  }
  return FindOrAddNew(sheet, colors, key);
}

// A metafile colour component in 0..255 through the sheet's colour value
// extent.
void MapRGB(const ZXK_MetafileState* sheetState, const int32_t* raw, int32_t* rgb) {
  float scale = sheetState ? sheetState->colorScale : 1.0f;
  float offset = sheetState ? sheetState->colorOffset : 0.0f;
  for (int i = 0; i < 3; ++i) rgb[i] = CVT_MapComponent(raw[i], scale, offset);
}

ZXK_MetafileState* TargetState(OB_Sheet* sheet) {
  ZXK_LoadContext* context = ZXK_GetLoadContext();
  if (context->inDefaults && ZXK_DefaultsState()) return ZXK_DefaultsState();
  return sheet ? sheet->metafileState : nullptr;
}

// The cache slot of a colour index: index 0 is slot 0, 1..n-1 themselves,
// higher indices wrap into 1..n-1. -1 for a negative index or no cache.
int CacheSlot(int index) {
  int n = gCache.size;
  if (index < 0 || n <= 0) return -1;
  if (index < n) return index;  // what the wrapping below gives an index in range
  if (n == 1) return 0;
  int slot = index % (n - 1);
  if (slot == 0 && index != 0) slot = n - 1;
  return slot;
}

}  // namespace

int ZXK_ResetColorCache(OB_Sheet* sheet, int slots) {
  if (slots < 1) slots = 1;
  if (slots > ZXK_MAX_COLOR_ENTRIES) slots = ZXK_MAX_COLOR_ENTRIES;
  gCache.sheet = sheet;
  gCache.table = sheet ? sheet->colorTable : nullptr;
  if (!gCache.slots || gCache.size < slots) {
    std::free(gCache.slots);
    gCache.slots =
        static_cast<OB_ColorEntry**>(std::calloc(static_cast<size_t>(slots), sizeof(void*)));
    gCache.size = gCache.slots ? slots : 0;
    return gCache.slots ? 1 : 0;
  }
  std::memset(gCache.slots, 0, sizeof(void*) * static_cast<size_t>(slots));
  gCache.size = slots;
  return 1;
}

void ZXK_FreeColorCache(void) {
  std::free(gCache.slots);
  gCache = ColorCache{};
}

void ZXK_ForgetColorCache(void) {
  gCache.sheet = nullptr;
}

namespace {

// A direct colour through the sheet's colour value extent.
[[gnu::noinline]] int ResolveDirect(OB_Sheet* sheet, OB_ColorEntry** entry,
                                    const CGM_Colour* colour) {
  const int32_t raw[3] = {colour->red, colour->green, colour->blue};
  int32_t rgb[3];
  MapRGB(sheet->metafileState, raw, rgb);
  *entry = FindOrAdd(sheet, sheet->colorTable, rgb[0], rgb[1], rgb[2]);
  return *entry ? 1 : 0;
}

// An index not cached yet: its colour in the target's table, kept in the
// cache slot.
[[gnu::noinline]] int ResolveSlot(OB_Sheet* sheet, const ZXK_MetafileState* target, int slot,
                                  OB_ColorEntry** entry) {
  int32_t raw[3] = {0, 0, 0};
  int32_t rgb[3];
  ZXK_IndexColor(target, slot, raw);
  MapRGB(sheet->metafileState, raw, rgb);
  *entry = FindOrAdd(sheet, sheet->colorTable, rgb[0], rgb[1], rgb[2]);
  gCache.slots[slot] = *entry;
  return *entry ? 1 : 0;
}

[[gnu::noinline]] int RefuseIndex(int index) {
  UT_Diagnostic("[ZXK_ResolveColor] ***colour index %d refused***\n", index);
  return 0;
}

// Kept lean for an index already cached, which is most colour elements.
inline int Resolve(OB_Sheet* sheet, OB_ColorEntry** entry, const CGM_Colour* colour) {
  if (entry) *entry = nullptr;
  if (!sheet || !entry || !colour || !sheet->colorTable) return 0;
  if (colour->mode == 1) return ResolveDirect(sheet, entry, colour);
  ZXK_MetafileState* target = TargetState(sheet);
  if (!target || !target->colorTable) return 0;
  if (gCache.sheet != sheet || gCache.table != sheet->colorTable || !gCache.slots)
    ZXK_ResetColorCache(sheet, target->colorCount);
  const int slot = CacheSlot(colour->index);
  if (slot < 0) return RefuseIndex(colour->index);
  if (OB_ColorEntry* known = gCache.slots[slot]) {
    *entry = known;
    return 1;
  }
  return ResolveSlot(sheet, target, slot, entry);
}

}  // namespace

int ZXK_ResolveColor(OB_Sheet* sheet, OB_ColorEntry** entry, const CGM_Colour* colour) {
  return Resolve(sheet, entry, colour);
}

namespace {

// ZXK_ElementColor past the cached index it answers itself.
[[gnu::noinline]] int ElementColorOtherwise(OB_Sheet* sheet, const CGM_Colour* colour,
                                            OB_ColorEntry** entry, bool named) {
  if (named && ZXK_SheetColorOverride(sheet, entry)) return 1;
  return Resolve(sheet, entry, colour);
}

}  // namespace

int ZXK_ElementColor(OB_Sheet* sheet, const CGM_Colour* colour, OB_ColorEntry** entry) {
  // A sheet without a colour name has no override to look up.
  const char* name = sheet ? sheet->properties.colorName : nullptr;
  const bool named = name && *name;
  // Most colour elements name an index that the cache already holds for the
  // sheet: answered here without saving registers or calling Resolve, as
  // Resolve answers it (an index below the cache's size is its own slot,
  // and a cache of some size has its slots).
  if (!named && entry && colour && colour->mode != 1 && sheet && gCache.sheet == sheet &&
      sheet->colorTable && gCache.table == sheet->colorTable &&
      static_cast<unsigned>(colour->index) < static_cast<unsigned>(gCache.size)) {
    if (OB_ColorEntry* known = gCache.slots[colour->index]) {
      const ZXK_MetafileState* target = TargetState(sheet);
      if (target && target->colorTable) {
        *entry = known;
        return 1;
      }
    }
  }
  return ElementColorOtherwise(sheet, colour, entry, named);
}

int ZXK_SheetColorOverride(OB_Sheet* sheet, OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!sheet || !entry) return 0;
  const char* name = sheet->properties.colorName;
  if (!name || !*name || std::strcmp(name, "native") == 0) return 0;
  OB_Sheet* defaults = OB_GetDefaultSheet();
  if (!defaults || !OB_ColorTableFind(defaults->colorTable, name, entry) || !*entry) return 0;
  return 1;
}

void ZXK_SetBackgroundEntry(OB_Sheet* sheet, OB_ColorEntry* entry, const int32_t* rgb) {
  ZXK_MetafileState* state = sheet ? sheet->metafileState : nullptr;
  if (!state || !state->colorTable || !ZXK_SetColorEntry(state, 0, rgb)) return;
  if (gCache.sheet == sheet && gCache.slots && gCache.size > 0) gCache.slots[0] = entry;
}

namespace {

// Whether no two entries of the shared table of the basic colours hold the
// same colour: each of its entries is then the one its colour finds in it.
bool SharedColorsDistinct(UT_Dict* shared) {
  static unsigned long checked = 0;  // the serial of the table checked
  static bool distinct = false;
  if (checked != shared->serial) {
    std::vector<RgbKey> seen;
    distinct = OB_TableForEach(shared, [&](UT_DictEntry* e) {
      const RgbKey key = KeyOf(static_cast<OB_ColorEntry*>(e->value));
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
      seen.push_back(key);
      return true;
    });
    checked = shared->serial;
  }
  return distinct;
}

}  // namespace

void ZXK_RehomeStateColors(OB_Sheet* sheet, ZXK_MetafileState* state) {
  if (!sheet || !state || !sheet->colorTable) return;
  OB_ColorEntry** fields[ZXK_STATE_COLOR_SLOTS];
  ZXK_StateColorSlots(state, fields);
  // On the shared table an entry of it stays where it is: its colour would
  // find it again, and nothing is added to that table.
  UT_Dict* shared = OB_IsSharedColorTable(sheet->colorTable) ? sheet->colorTable : nullptr;
  if (shared && !SharedColorsDistinct(shared)) shared = nullptr;
  // Most fields hold one of a few entries: each is looked up once.
  constexpr size_t kFields = sizeof fields / sizeof fields[0];
  OB_ColorEntry* from[kFields];
  OB_ColorEntry* to[kFields];
  size_t known = 0;
  for (OB_ColorEntry** field : fields) {
    if (!*field) continue;
    if (shared && (*field)->table == shared && (*field)->self == *field) continue;
    size_t i = 0;
    while (i < known && from[i] != *field) ++i;
    if (i == known) {
      OB_ColorEntry* own =
          FindOrAdd(sheet, sheet->colorTable, (*field)->red, (*field)->green, (*field)->blue);
      if (!own) continue;
      from[known] = *field;
      to[known++] = own;
    }
    *field = to[i];
  }
  ZXK_ForgetColorCache();
}

void ZXK_UpdateAuxColor(OB_Sheet* sheet, ZXK_MetafileState* state) {
  if (!state) return;
  CGM_Colour element = state->auxElement;
  if (element.mode == 1 && element.red == -1) {
    // Not given: entry 0 of the state table, the background.
    int32_t raw[3] = {255, 255, 255};
    ZXK_IndexColor(state, 0, raw);
    element.red = raw[0], element.green = raw[1], element.blue = raw[2];
  }
  OB_ColorEntry* entry = nullptr;
  if (!ZXK_ResolveColor(sheet, &entry, &element)) entry = nullptr;
  state->auxColor = entry;
  state->line.auxColor = state->edge.auxColor = state->fill.auxColor = entry;
  state->marker.auxColor = state->text.auxColor = entry;
}

// ---- patterns ------------------------------------------------------------------

OB_PatternEntry* ZXK_FindPatternIndex(int index) {
  auto found = gPatterns.find(index);
  return found == gPatterns.end() ? nullptr : found->second.entry;
}

int ZXK_AddPatternIndex(int index, OB_PatternEntry* entry) {
  try {
    gPatterns[index] = PatternIndexRecord{entry, ZXK_GetLoadContext()->sheet};
  } catch (...) {
    return 0;
  }
  return 1;
}

namespace {

// The pattern of an index as an entry of the sheet's own table: a pattern
// read into an earlier picture's sheet is copied over once (an equal
// pattern of the sheet serves), so no sheet refers into another's table.
OB_PatternEntry* PatternForSheet(OB_Sheet* sheet, int index) {
  auto found = gPatterns.find(index);
  if (found == gPatterns.end()) return nullptr;
  PatternIndexRecord& record = found->second;
  if (!sheet || record.sheet == sheet || !record.entry) return record.entry;
  UT_Dict* patterns = OB_SheetPatternsToWrite(sheet);
  if (!patterns) return nullptr;
  const OB_PatternValue value{record.entry->width, record.entry->height, record.entry->image};
  OB_PatternEntry* own = nullptr;
  if (!OB_PatternTableFindValue(patterns, &value, &own) || !own) {
    OB_PatternValue copy{};
    if (!OB_CopyPatternValue(&copy, &value)) return nullptr;
    char name[2100];
    std::snprintf(name, sizeof name, "%s", record.entry->name);
    OB_PatternEntry* taken = nullptr;
    for (int d = 1; OB_PatternTableFind(patterns, name, &taken); ++d)
      std::snprintf(name, sizeof name, "%s.%d", record.entry->name, d);
    if (!OB_PatternTableAdd(patterns, &copy, name, &own) || !own) {
      IMG_DestroyImage(copy.image);
      return nullptr;
    }
  }
  record = PatternIndexRecord{own, sheet};
  return own;
}

}  // namespace

void ZXK_FreePatternIndexTable(void) {
  gPatterns.clear();
  gPatternSuffix.clear();
}

namespace {

// Adds the pattern to the sheet's table under its name (a default sheet's
// name for an equal pattern there, else "<index>.0.FillPattern"), with a
// numbered name when the name is taken by a different pattern. Takes the
// image over; 1 done with *made, 0 failure.
int AddSheetPattern(OB_Sheet* sheet, int index, OB_PatternValue* value, OB_PatternEntry** made) {
  *made = nullptr;
  OB_Sheet* defaults = OB_GetDefaultSheet();
  OB_PatternEntry* known = nullptr;
  char base[2048];
  bool fromDefaults = false;
  if (defaults && defaults != sheet &&
      OB_PatternTableFindValue(defaults->patternTable, value, &known) && known) {
    std::snprintf(base, sizeof base, "%s", known->name);
    fromDefaults = true;
    if (value->width == 16 && value->height == 16 && known->width == 32 && known->height == 32) {
      OB_PatternValue copy{};
      const OB_PatternValue stored{known->width, known->height, known->image};
      if (!OB_CopyPatternValue(&copy, &stored)) return 0;
      IMG_DestroyImage(value->image);
      *value = copy;
    }
  } else {
    std::snprintf(base, sizeof base, "%d.0.FillPattern", index);
  }
  char name[2100];
  std::snprintf(name, sizeof name, "%s", base);
  // The table never holds more names than entries, so the search ends;
  // generated names of an index go on from the last number given.
  int d = 1;
  if (!fromDefaults) {
    auto next = gPatternSuffix.find(index);
    if (next != gPatternSuffix.end() && next->second > 1) {
      d = next->second;
      std::snprintf(name, sizeof name, "%d.%d.FillPattern", index, d - 1);
    }
  }
  UT_Dict* patterns = OB_SheetPatternsToWrite(sheet);
  if (!patterns) return 0;
  for (;; ++d) {
    OB_PatternEntry* existing = nullptr;
    if (!OB_PatternTableFind(patterns, name, &existing)) {
      if (!OB_PatternTableAdd(patterns, value, name, made)) return 0;
      value->image = nullptr;
      if (!fromDefaults) {
        try {
          gPatternSuffix[index] = d;
        } catch (...) {
        }
      }
      return 1;
    }
    const OB_PatternValue stored{existing->width, existing->height, existing->image};
    if (fromDefaults && OB_PatternValuesEqual(&stored, value)) {
      *made = existing;
      return 1;
    }
    if (fromDefaults)
      std::snprintf(name, sizeof name, "%s.%d", base, d);
    else
      std::snprintf(name, sizeof name, "%d.%d.FillPattern", index, d);
  }
}

}  // namespace

int ZXK_PatternTableCallback(ZXK_LoadContext* context, const RTI_PatternTable* element) {
  OB_Sheet* sheet = context->sheet;
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  // A sheet or a Polygon structure's regular polygon may hold the table.
  bool container = top && (top->kind == ZXK_ENTRY_SHEET ||
                           (top->kind == ZXK_ENTRY_OBJECT && top->record &&
                            static_cast<OB_Object*>(top->record)->kind == OB_KIND_REGULAR_POLYGON));
  if (!sheet || !sheet->metafileState || !container || !OB_SheetPatternsToWrite(sheet)) {
    UT_Diagnostic("[ZXK_PatternTableCallback] ***pattern table outside a sheet***\n");
    return 0;
  }
  const ZXK_MetafileState* state = sheet->metafileState;
  ZXK_CgmColorTable table{state->colorCount, state->colorTable};
  OB_PatternEntry converted{};
  int r = CVT_CgmPatternTable2Pattern(&converted, element, &table, state->colorScale,
                                      state->colorOffset);
  if (r == 2) {
    context->dropped[CGM_E_PATTABLE]++;
    return 1;
  }
  if (r != 0) return 0;
  OB_PatternValue value{converted.width, converted.height, converted.image};
  OB_PatternEntry* made = nullptr;
  int ok = AddSheetPattern(sheet, element->index, &value, &made);
  if (value.image) IMG_DestroyImage(value.image);
  if (!ok || !made) return 0;
  return ZXK_AddPatternIndex(element->index, made);
}

// ---- shading -------------------------------------------------------------------

int ZXK_AddShading(const char* text) {
  int index = 0, percent = 0;
  if (!text || std::sscanf(text, "%d:%d", &index, &percent) != 2) return 1;
  if (index <= 0 || percent < 0 || percent > 100) return 1;
  try {
    gShading.emplace(index, static_cast<float>(percent * 0.01));
  } catch (...) {
    return 0;
  }
  return 1;
}

float ZXK_FindShading(int index) {
  if (gShading.empty()) return -1.0f;
  auto found = gShading.find(index);
  return found == gShading.end() ? -1.0f : found->second;
}

void ZXK_FreeShadingTable(void) {
  // Every picture starts here and few ever add a shading: clearing an empty
  // table would still wipe its buckets.
  if (!gShading.empty()) gShading.clear();
}

int ZXK_ShadeColor(int32_t* out, const int32_t* colour, float fraction) {
  if (!out || !colour || !(fraction >= 0.0f && fraction <= 1.0f)) return 0;
  float h = 0, s = 0, v = 0;
  UT_RgbToHsv(&h, &s, &v, colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f);
  if (colour[0] != colour[1] || colour[1] != colour[2]) {
    s *= fraction;
  } else {
    v += (1.0f - v) * (1.0f - fraction);
  }
  float rgb[3];
  if (!UT_HsvToRgb(&rgb[0], &rgb[1], &rgb[2], h, s, v)) return 0;
  for (int i = 0; i < 3; ++i) {
    // Nearest integer, an exact half downwards.
    double scaled = static_cast<double>(rgb[i]) * 255.0;
    out[i] = static_cast<int32_t>(std::ceil(scaled - 0.5));
  }
  return 1;
}

void ZXK_FreeAttributeTables(void) {
  ZXK_FreeColorCache();
  gByRgb.Reset(0);
  gNames.Clear();
  ZXK_FreePatternIndexTable();
  ZXK_FreeShadingTable();
  ZXK_KeepCharsetList(nullptr);
}

// ---- bundles -------------------------------------------------------------------

namespace {

void LineBundleOf(const ZXK_MetafileState* state, OB_LineAttributes* out, int mode) {
  // Every field of the bundle, as copying all of them field by field gives.
  *out = ZXK_LineSourceOf(state, mode);
  out->capCode = 1;
  out->joinCode = 3;
}

// The fill bundle, decided from the state's fill rather than read back
// from the copy just written.
int FillBundleOf(OB_Sheet* sheet, const ZXK_MetafileState* state, UT_Dict* colors,
                 OB_FillAttributes* out) {
  const OB_FillAttributes& given = state->fill;
  *out = given;
  out->pattern = nullptr;
  if (given.interiorStyle == 2) {
    if (ZXK_SolidInBackground(state)) out->interiorStyle = 7;
  } else if (given.interiorStyle == 3) {
    float fraction = ZXK_FindShading(state->patternIndex);
    if (fraction >= 0) {
      int32_t* rgb = nullptr;
      int32_t shaded[3];
      if (!given.color || !OB_ColorEntryValue(given.color, &rgb) || !rgb ||
          !ZXK_ShadeColor(shaded, rgb, fraction))
        return 0;
      OB_ColorEntry* entry = FindOrAdd(sheet, colors, shaded[0], shaded[1], shaded[2]);
      if (!entry) return 0;
      out->interiorStyle = 2;
      out->color = entry;
    } else {
      out->pattern = PatternForSheet(sheet, state->patternIndex);
      if (!out->pattern) {
        out->interiorStyle = 0;
        out->edgeVisibility = 1;
      }
    }
  }
  return 1;
}

}  // namespace

int ZXK_LineBundleFromState(OB_Sheet* sheet, OB_LineAttributes* out, int mode) {
  ZXK_MetafileState* state = TargetState(sheet);
  if (!state || !out) return 0;
  LineBundleOf(state, out, mode);
  return 1;
}

int ZXK_FillBundleFromState(OB_Sheet* sheet, UT_Dict* colors, OB_FillAttributes* out) {
  ZXK_MetafileState* state = TargetState(sheet);
  if (!state || !out) return 0;
  return FillBundleOf(sheet, state, colors, out);
}

int ZXK_OutlineBundlesFromState(OB_Sheet* sheet, OB_LineAttributes* line, OB_FillAttributes* fill,
                                int mode, bool* bound) {
  return ZXK_OutlineBundlesOfState(sheet, TargetState(sheet), line, fill, mode, bound);
}

int ZXK_OutlineBundlesOfState(OB_Sheet* sheet, const ZXK_MetafileState* state,
                              OB_LineAttributes* line, OB_FillAttributes* fill, int mode,
                              bool* bound) {
  if (!state || !line || !fill) return 0;
  UT_Dict* colors = sheet ? sheet->colorTable : nullptr;
  const OB_FillAttributes& given = state->fill;
  if (given.interiorStyle == 3) {
    // Shadings and patterns take entries of their own (and the sheet its
    // pattern table with the first).
    LineBundleOf(state, line, mode);
    if (!FillBundleOf(sheet, state, colors, fill)) return 0;
    if (bound) *bound = OB_BundlesBound(*line, *fill, colors, OB_SheetPatternsToBind(sheet));
    return 1;
  }
  // Every other style, as LineBundleOf and FillBundleOf give it.
  ZXK_PlainOutlineBundles(colors, OB_SheetPatternsToBind(sheet), state, line, fill, mode, bound);
  return 1;
}

int ZXK_MarkerBundleFromState(OB_Sheet* sheet, OB_MarkerAttributes* out) {
  ZXK_MetafileState* state = TargetState(sheet);
  if (!state || !out) return 0;
  std::memset(out, 0, sizeof *out);
  return OB_CopyMarkerAttributes(out, &state->marker, OB_MARKER_ALL);
}

int ZXK_TextBundleFromState(OB_Sheet* sheet, OB_TextAttributes* out) {
  ZXK_MetafileState* state = TargetState(sheet);
  if (!state || !out) return 0;
  std::memset(out, 0, sizeof *out);
  return OB_CopyTextAttributes(out, &state->text, OB_TEXT_ALL);
}

char* ZXK_CurrentFontName(OB_Sheet* sheet) {
  ZXK_MetafileState* state = TargetState(sheet);
  const char* name = state ? OB_TextFontName(&state->text) : nullptr;
  return name ? strdup(name) : nullptr;
}

IMG_ColorMap* ZXK_ColorTableToColorMap(const ZXK_MetafileState* state) {
  if (!state || !state->colorTable || state->colorCount < 1) return nullptr;
  ZXK_CgmColorTable table{state->colorCount, state->colorTable};
  uint8_t* planes = nullptr;
  int entries = state->colorCount;
  if (CVT_BuildColorMapPlanes(&table, entries, state->colorScale, state->colorOffset, &planes))
    return nullptr;
  const uint8_t* planeList[3] = {planes, planes + entries, planes + 2 * entries};
  IMG_Attr attrs[5] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
                       IMG_AttrInt(IMG_CMTAG_SIZE, entries),
                       IMG_AttrPtr(IMG_CMTAG_PLANES, planeList), IMG_AttrInt(IMG_CMTAG_LOOKUP, 0)};
  IMG_ColorMap* map = nullptr;
  int err = IMG_CreateColorMap(&map, attrs, 5);
  std::free(planes);
  return err ? nullptr : map;
}

IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState* state) {
  return ZXK_ColorTableToColorMap(state);
}
