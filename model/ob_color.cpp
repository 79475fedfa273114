// Colour tables: named colours in insertion order, the eight default
// colours, merging, the colour-name order, and the object-model colour
// operations that find, define, list and resolve colours.
#include "model/ob_color.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/ut_dict.h"
#include "foundation/ut_error.h"
#include "foundation/ut_list.h"
#include "foundation/ut_string.h"
#include "model/ob_app.h"
#include "model/ob_group.h"
#include "model/ob_metafile.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_table_walk.h"
#include "model/ob_window.h"

namespace {

struct BasicColor {
  const char* name;
  int red, green, blue;
};

// The eight basic colours in the order of a new colour table.
constexpr BasicColor kBasicColors[8] = {
    {"white", 255, 255, 255}, {"black", 0, 0, 0},    {"yellow", 255, 255, 0},
    {"magenta", 255, 0, 255}, {"cyan", 0, 255, 255}, {"blue", 0, 0, 255},
    {"green", 0, 255, 0},     {"red", 255, 0, 0},
};

// The static select colour entry with its own name buffer.
char gSelectName[OB_COLOR_NAME_MAX + 1];
OB_ColorEntry gSelectEntry = {gSelectName, 0, 0, 0};

// How many recoloured entries may hold one generated name before a colour
// of that name is refused.
constexpr int kMaxNameSuffix = 1000;

// The table of the basic colours that sheets share (OB_SharedDefaultColorTable),
// once made.
UT_Dict* gSharedTable = nullptr;

// Refuses a write to the shared table: every sheet reads it.
bool RefuseShared(const UT_Dict* table, const char* operation) {
  if (table == nullptr || table != gSharedTable) return false;
  UT_Diagnostic("[%s] ***the shared table of the basic colours is not written***\n", operation);
  return true;
}

OB_ColorEntry* AsColor(UT_DictEntry* e) {
  return static_cast<OB_ColorEntry*>(e->value);
}

bool SameRGB(const OB_ColorEntry* e, int r, int g, int b) {
  return e->red == r && e->green == g && e->blue == b;
}

// The colour in the value of the table's entry just added; null for none.
OB_ColorEntry* PutColor(const UT_Dict* table, UT_DictEntry* e, int r, int g, int b) {
  if (!e) return nullptr;
  auto* entry = static_cast<OB_ColorEntry*>(e->value);
  return new (entry) OB_ColorEntry{e->name, r, g, b, table, entry};
}

// Adds a colour under `name` (never null here); null when the name is
// taken, too long or memory runs out; nothing is half-added. The colour
// lives in the table entry's own block (a load adds some hundreds).
OB_ColorEntry* AddColor(UT_Dict* table, const char* name, int r, int g, int b) {
  if (std::strlen(name) > OB_COLOR_NAME_MAX || RefuseShared(table, "OB_ColorTableAdd"))
    return nullptr;
  return PutColor(table, UT_DictAddSized(table, name, sizeof(OB_ColorEntry)), r, g, b);
}

// Writes the letter and the value in decimal as std::to_chars does; the
// end. Components of 0..255 take the short way.
[[gnu::noinline]] char* PutDecimal(char* out, char* end, int value) {
  return std::to_chars(out, end, value).ptr;
}
inline char* PutComponent(char* out, char* end, char letter, int value) {
  *out++ = letter;
  if (static_cast<unsigned>(value) >= 1000) return PutDecimal(out, end, value);
  auto v = static_cast<unsigned>(value);
  if (v >= 100) {
    const unsigned hundreds = v / 100;
    *out++ = static_cast<char>('0' + hundreds);
    v -= 100 * hundreds;
    *out++ = static_cast<char>('0' + v / 10);
  } else if (v >= 10) {
    *out++ = static_cast<char>('0' + v / 10);
  }
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

// "R%dG%dB%d" with its zero, written without the format parser: a load
// names every colour of its drawing this way; the end of the name.
char* WriteGeneratedName(char* out, char* end, int red, int green, int blue) {
  out = PutComponent(out, end, 'R', red);
  out = PutComponent(out, end, 'G', green);
  out = PutComponent(out, end, 'B', blue);
  *out = 0;
  return out;
}

// The record's colour table and the operation's error code when it has none.
UT_Dict* TableOf(void* record, int* error) {
  *error = 0;
  if (record == nullptr && OB_GetDefaultSheet() == nullptr) {
    *error = OB_ERR_BAD_OBJECT;
    return nullptr;
  }
  UT_Dict* table = OB_GetColorTable(record);
  if (!table) *error = OB_ERR_BAD_OBJECT;
  return table;
}

// TableOf for a write: a sheet's own table (see OB_SheetColorsToWrite).
UT_Dict* TableToWrite(void* record, int* error) {
  UT_Dict* table = TableOf(record, error);
  if (!table || table != gSharedTable) return table;
  OB_Sheet* sheet = record ? static_cast<OB_Sheet*>(record) : OB_GetDefaultSheet();
  table = OB_RecordKind(sheet) == OB_KIND_SHEET ? OB_SheetColorsToWrite(sheet) : nullptr;
  if (!table) *error = OB_ERR_NO_MEMORY;
  return table;
}

}  // namespace

UT_Dict* OB_ColorTableCreate(void) {
  return UT_DictCreate();
}

void OB_ColorTableDestroy(UT_Dict* table) {
  if (table == gSharedTable) return;
  UT_DictDestroy(table, nullptr, nullptr);
}

int OB_ColorTableAdd(UT_Dict* table, int red, int green, int blue, const char* name,
                     OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table) return 0;
  char generated[64];
  if (!name) {
    name = generated;
    WriteGeneratedName(generated, generated + sizeof generated - 1, red, green, blue);
  }
  OB_ColorEntry* made = AddColor(table, name, red, green, blue);
  if (!made && name == generated && UT_DictLookupName(table, generated)) {
    // An entry made under this name was recoloured since and kept it: the
    // colour asked for gets the first free "_2", "_3", ... after the name,
    // so that it is drawn in its own colour rather than refused.
    const size_t base = std::strlen(generated);
    for (int n = 2; !made && n <= kMaxNameSuffix; ++n) {
      char* out = generated + base;
      *out++ = '_';
      *std::to_chars(out, generated + sizeof generated - 1, n).ptr = 0;
      if (!UT_DictLookupName(table, generated)) made = AddColor(table, generated, red, green, blue);
    }
  }
  if (!made) return 0;
  if (entry) *entry = made;
  return 1;
}

void OB_GenerateColorName(int red, int green, int blue, OB_GeneratedColorName* name) {
  char* text = name->text;
  WriteGeneratedName(text, text + sizeof name->text - 1, red, green, blue);
  name->hash = UT_DictHashName(text, &name->length);
}

int OB_ColorTableAddGenerated(UT_Dict* table, int red, int green, int blue,
                              const OB_GeneratedColorName* name, OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !name || RefuseShared(table, "OB_ColorTableAddGenerated")) return 0;
  OB_ColorEntry* made = PutColor(
      table,
      UT_DictAddSizedHashed(table, name->text, name->length, name->hash, sizeof(OB_ColorEntry)),
      red, green, blue);
  // A name taken takes the general way, which finds the colour a free one.
  if (!made) return OB_ColorTableAdd(table, red, green, blue, nullptr, entry);
  if (entry) *entry = made;
  return 1;
}

int OB_ColorTableFind(UT_Dict* table, const char* name, OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !name || !entry) return 0;
  UT_DictEntry* e = UT_DictLookupName(table, name);
  if (!e) return 0;
  *entry = AsColor(e);
  return 1;
}

namespace {
int MatchRGB(void* value, void* key) {
  const auto* k = static_cast<const int32_t*>(key);
  return SameRGB(static_cast<OB_ColorEntry*>(value), k[0], k[1], k[2]);
}
}  // namespace

int OB_ColorTableFindRGB(UT_Dict* table, int red, int green, int blue, OB_ColorEntry** entry) {
  if (entry) *entry = nullptr;
  if (!table || !entry) return 0;
  int32_t key[3] = {red, green, blue};
  UT_DictEntry* e = UT_DictLookupValue(table, key, MatchRGB);
  if (!e) return 0;
  *entry = AsColor(e);
  return 1;
}

int OB_ColorTableNameOfRGB(UT_Dict* table, const int32_t* rgb, char** name) {
  if (name) *name = nullptr;
  OB_ColorEntry* e = nullptr;
  if (!rgb || !name || !OB_ColorTableFindRGB(table, rgb[0], rgb[1], rgb[2], &e)) return 0;
  *name = UT_StrDup(e->name);
  return *name != nullptr;
}

int OB_ColorTableFindRGBRef(UT_Dict* table, const char* name, int32_t** rgb) {
  if (rgb) *rgb = nullptr;
  OB_ColorEntry* e = nullptr;
  if (!rgb || RefuseShared(table, "OB_ColorTableFindRGBRef") || !OB_ColorTableFind(table, name, &e))
    return 0;
  *rgb = &e->red;
  return 1;
}

int OB_ColorTableSetRGB(UT_Dict* table, const char* name, int red, int green, int blue) {
  OB_ColorEntry* e = nullptr;
  if (RefuseShared(table, "OB_ColorTableSetRGB") || !OB_ColorTableFind(table, name, &e)) return 0;
  e->red = red, e->green = green, e->blue = blue;
  UT_DictTouch(table);
  return 1;
}

int OB_ColorTableRename(UT_Dict* table, const char** nameSlot, const char* newName) {
  if (RefuseShared(table, "OB_ColorTableRename")) return 0;
  return OB_TableRenameEntry<OB_ColorEntry>(table, nameSlot, newName, OB_COLOR_NAME_MAX);
}

int OB_ColorEntryName(const OB_ColorEntry* entry, const char** name) {
  if (!entry || !name) return 0;
  *name = entry->name;
  return 1;
}

int OB_ColorEntryValue(OB_ColorEntry* entry, int32_t** rgb) {
  if (!entry || !rgb) return 0;
  *rgb = &entry->red;
  return 1;
}

UT_Dict* OB_ColorTableCopy(UT_Dict* table) {
  if (!table) return nullptr;
  UT_Dict* copy = OB_ColorTableCreate();
  if (!copy) return nullptr;
  bool ok = OB_TableForEach(table, [&](UT_DictEntry* e) {
    const OB_ColorEntry* c = AsColor(e);
    return AddColor(copy, e->name, c->red, c->green, c->blue) != nullptr;
  });
  if (!ok) {
    OB_ColorTableDestroy(copy);
    return nullptr;
  }
  return copy;
}

namespace {

// The destination of the last merge of the shared table that found every
// basic colour there under its name: its serial, entry count and edits
// then. The shared table never changes, and a table's entries stay until it
// is destroyed and change their colour or name only with an edit counted,
// so while all three hold the merge would find them all again and add
// nothing. Each picture of a drawing merges the shared table into the
// default sheet's.
struct SharedMergeMemo {
  unsigned long serial = 0;
  int count = -1;
  unsigned long edits = 0;
} gSharedMerge;

int EntryCount(const UT_Dict* table) {
  return table->list ? table->list->count : 0;
}

// The merge itself, apart from the check that answers most calls (every
// picture of a drawing merges the shared table into the default sheet's
// again) without its set-up.
[[gnu::noinline]] int MergeColors(UT_Dict* destination, UT_Dict* source) {
  const bool fromShared = source == gSharedTable;
  bool failed = false, added = false;
  OB_TableForEach(source, [&](UT_DictEntry* e) {
    const OB_ColorEntry* c = AsColor(e);
    auto equal = [&](UT_DictEntry* d) { return SameRGB(AsColor(d), c->red, c->green, c->blue); };
    auto add = [&](const char* name) {
      added = true;
      return AddColor(destination, name, c->red, c->green, c->blue) != nullptr;
    };
    if (!OB_TableMergeEntry(destination, e, equal, add)) failed = true;
    return true;
  });
  if (fromShared && !failed && !added)
    gSharedMerge = {destination->serial, EntryCount(destination), destination->edits};
  return failed ? 0 : 1;
}

}  // namespace

int OB_ColorTableMerge(UT_Dict* destination, UT_Dict* source) {
  if (!destination || !source || RefuseShared(destination, "OB_ColorTableMerge")) return 0;
  if (source == gSharedTable && gSharedMerge.serial == destination->serial &&
      gSharedMerge.count == EntryCount(destination) && gSharedMerge.edits == destination->edits)
    return 1;
  return MergeColors(destination, source);
}

OB_ColorEntry** OB_ColorTableList(UT_Dict* table, int* count) {
  if (count) *count = 0;
  if (!table) return nullptr;
  std::vector<OB_ColorEntry*> entries;
  OB_TableForEach(table, [&](UT_DictEntry* e) {
    entries.push_back(AsColor(e));
    return true;
  });
  if (entries.empty()) return nullptr;
  auto** list =
      static_cast<OB_ColorEntry**>(std::calloc(entries.size() + 1, sizeof(OB_ColorEntry*)));
  if (!list) {
    if (count) *count = -1;
    return nullptr;
  }
  std::memcpy(list, entries.data(), entries.size() * sizeof(OB_ColorEntry*));
  if (count) *count = static_cast<int>(entries.size());
  return list;
}

namespace {

// A new table holds the basic colours and no more: a drawing opened a sheet
// a picture makes one such table per picture, most of which never gain a
// colour, so room kept for more would be most of each sheet's memory. A
// picture that adds colours carves them from a block of twice the table's
// size, then larger ones.
constexpr size_t kDefaultTableEntries = 0, kDefaultTableRoom = 0;

// The basic colours in their table order, added one by one.
UT_Dict* BuildDefaultColorTable() {
  UT_Dict* table = OB_ColorTableCreate();
  if (!table) return nullptr;
  UT_DictReserve(table, kDefaultTableEntries);
  for (const BasicColor& c : kBasicColors) {
    if (!AddColor(table, c.name, c.red, c.green, c.blue)) {
      OB_ColorTableDestroy(table);
      return nullptr;
    }
  }
  return table;
}

// The table new tables are copied from, made on first use and kept (nothing
// is ever added to it); null while memory for it could not be had.
const UT_Dict* PreparedDefaultTable() {
  static UT_Dict* prepared = nullptr;
  if (!prepared) prepared = BuildDefaultColorTable();
  return prepared;
}

// The copy of the prepared table made in the bytes: each entry then names
// its own key and table.
UT_Dict* OwnEntries(UT_Dict* table) {
  if (!table) return nullptr;
  OB_TableForEach(table, [table](UT_DictEntry* e) {
    OB_ColorEntry* c = AsColor(e);
    c->name = e->name;
    c->table = table;
    c->self = c;
    return true;
  });
  return table;
}

}  // namespace

UT_Dict* OB_NewDefaultColorTable(void) {
  const UT_Dict* prepared = PreparedDefaultTable();
  if (!prepared) return BuildDefaultColorTable();
  // One allocation holds the copy with its index and room for more entries.
  return OwnEntries(UT_DictClone(prepared, kDefaultTableEntries, kDefaultTableRoom));
}

UT_Dict* OB_SharedDefaultColorTable(void) {
  // The prepared table itself: nothing is added to it, and its entries name
  // it as their table.
  if (!gSharedTable) gSharedTable = const_cast<UT_Dict*>(PreparedDefaultTable());
  return gSharedTable;
}

int OB_IsSharedColorTable(const UT_Dict* table) {
  return table != nullptr && table == gSharedTable ? 1 : 0;
}

namespace {

// Moves a colour slot holding an entry of the shared table to the entry of
// the same name in `own`, a copy of it.
void MoveToOwn(UT_Dict* own, OB_ColorEntry** slot) {
  if (*slot && (*slot)->table == gSharedTable) {
    OB_ColorEntry* mine = nullptr;
    if (OB_ColorTableFind(own, (*slot)->name, &mine) && mine) *slot = mine;
  }
}

void MoveStateToOwn(UT_Dict* own, ZXK_MetafileState* state) {
  OB_ColorEntry** fields[ZXK_STATE_COLOR_SLOTS];
  ZXK_StateColorSlots(state, fields);
  for (OB_ColorEntry** field : fields) MoveToOwn(own, field);
}

// Moves every colour of the sheet that is an entry of the shared table to
// the entry of the same name in the sheet's own table.
void MoveSheetToOwn(OB_Sheet* sheet) {
  UT_Dict* own = sheet->colorTable;
  // Default bundles naming an entry of the shared table are made the
  // sheet's own first: other sheets may hold the same block.
  const OB_SheetDefaults* held = OB_SheetDefaultsOf(sheet);
  bool shared = false;
  for (const OB_ColorEntry* const* c : OB_DefaultColorSlots(*held))
    shared = shared || (*c && (*c)->table == gSharedTable);
  if (OB_SheetDefaults* d = shared ? OB_OwnSheetDefaults(sheet) : nullptr) {
    for (OB_ColorEntry** slot : OB_DefaultColorSlots(*d)) MoveToOwn(own, slot);
  }
  // The symbol defaults are the sheet's own only once written; the shared
  // ones hold no entry of any table.
  if (sheet->extras) MoveToOwn(own, &sheet->extras->defaultSymbol.color);
  if (ZXK_MetafileState* state = ZXK_OwnMetafileState(sheet)) MoveStateToOwn(own, state);
  // The objects find their colours by name in the copy, as a move between
  // sheets does.
  const int error = OB_GetLastError();
  OB_RebindColorRefs(sheet, own, sheet->patternTable);
  OB_SetLastError(error);
}

}  // namespace

UT_Dict* OB_SheetColorsToWrite(OB_Sheet* sheet) {
  if (!sheet || OB_RecordKind(sheet) != OB_KIND_SHEET) return nullptr;
  UT_Dict* shared = sheet->colorTable;
  if (!shared || shared != gSharedTable) return shared;
  UT_Dict* own = OB_NewDefaultColorTable();
  if (!own) return nullptr;
  sheet->colorTable = own;
  MoveSheetToOwn(sheet);
  return own;
}

void OB_SettleSheetColors(OB_Sheet* sheet) {
  if (sheet && OB_RecordKind(sheet) == OB_KIND_SHEET && sheet->colorTable &&
      sheet->colorTable != gSharedTable)
    MoveSheetToOwn(sheet);
}

size_t OB_DefaultColorTableBytes(void) {
  const UT_Dict* prepared = PreparedDefaultTable();
  return prepared ? UT_DictCloneBytes(prepared, kDefaultTableEntries, kDefaultTableRoom) : 0;
}

UT_Dict* OB_NewDefaultColorTableIn(void* memory) {
  const UT_Dict* prepared = PreparedDefaultTable();
  if (!prepared) return nullptr;
  return OwnEntries(UT_DictCloneIn(memory, prepared, kDefaultTableEntries, kDefaultTableRoom));
}

int OB_BasicColorByName(const char* name, OB_ColorEntry* entry) {
  if (!name || !entry || !entry->name) return 0;
  for (const BasicColor& c : kBasicColors) {
    if (std::strcmp(c.name, name) == 0) {
      std::strcpy(entry->name, c.name);
      entry->red = c.red, entry->green = c.green, entry->blue = c.blue;
      return 1;
    }
  }
  return 0;
}

int OB_CompareColorNames(const char* a, const char* b) {
  const auto ca = static_cast<unsigned char>(a[0]);
  const auto cb = static_cast<unsigned char>(b[0]);
  const bool bothUpper = std::isupper(ca) && std::isupper(cb);
  const bool bothLower = std::islower(ca) && std::islower(cb);
  // Names of the same letter case, and names of the same first character,
  // sort byte-wise; otherwise the greater first character comes first.
  if (bothUpper || bothLower || ca == cb) return std::strcmp(a, b);
  return ca > cb ? -1 : 1;
}

UT_Dict* OB_GetColorTable(void* record) {
  if (record == nullptr) {
    OB_Sheet* sheet = OB_GetDefaultSheet();
    return sheet ? sheet->colorTable : nullptr;
  }
  switch (OB_RecordKind(record)) {
    case OB_KIND_WINDOW:
      return static_cast<OB_Window*>(record)->colorTable;
    case OB_KIND_SHEET:
      return static_cast<OB_Sheet*>(record)->colorTable;
    default:
      return nullptr;
  }
}

int OB_ResolveColorRef(const OB_ColorRefRequest* request) {
  OB_SetLastError(0);
  if (!request || !request->table || !request->slot || !request->spec)
    return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *request->slot = nullptr;
  const OB_ColorEntry* spec = request->spec;
  // An entry of the table itself is its own answer: no walk of the table
  // by name.
  if (spec->table == request->table && spec->self == spec) {
    *request->slot = const_cast<OB_ColorEntry*>(spec);
    return 0;
  }
  OB_ColorEntry* entry = nullptr;
  if (spec->name && OB_ColorTableFind(request->table, spec->name, &entry)) {
    *request->slot = entry;
    return 0;
  }
  UT_Dict* table = request->table;
  if (table == gSharedTable && request->sheet && request->sheet->colorTable == table)
    table = OB_SheetColorsToWrite(request->sheet);
  if (!table || !OB_ColorTableAdd(table, spec->red, spec->green, spec->blue, spec->name, &entry))
    return OB_Fail(OB_ERR_NO_MEMORY);
  *request->slot = entry;
  return 0;
}

int OB_FindColor(void* record, const char* name, OB_ColorEntry** entry) {
  OB_SetLastError(0);
  if (entry) *entry = nullptr;
  if (!name || !entry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // The entry handed out may be set on one of the sheet's objects later:
  // a sheet on the shared table gets its own first, so that the entry is
  // the sheet's and follows its later colour changes.
  int error = 0;
  UT_Dict* table = TableToWrite(record, &error);
  if (!table) return OB_Fail(error);
  if (!OB_ColorTableFind(table, name, entry)) return OB_Fail(OB_ERR_NO_SUCH_COLOR);
  return 0;
}

int OB_FindColorByRGB(void* record, const int32_t* rgb, OB_ColorEntry** entry) {
  OB_SetLastError(0);
  if (entry) *entry = nullptr;
  if (!rgb || !entry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // As OB_FindColor: the entry is one of the sheet's own table.
  int error = 0;
  UT_Dict* table = TableToWrite(record, &error);
  if (!table) return OB_Fail(error);
  if (OB_ColorTableFindRGB(table, rgb[0], rgb[1], rgb[2], entry)) return 0;
  if (!OB_ColorTableAdd(table, rgb[0], rgb[1], rgb[2], nullptr, entry))
    return OB_Fail(OB_ERR_NO_MEMORY);
  return 0;
}

int OB_DefineColor(void* record, const char* name, const int32_t* rgb) {
  OB_SetLastError(0);
  if (!name || !rgb) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  int error = 0;
  UT_Dict* table = TableToWrite(record, &error);
  if (!table) return OB_Fail(error);
  if (OB_ColorTableSetRGB(table, name, rgb[0], rgb[1], rgb[2])) return 0;
  if (!OB_ColorTableAdd(table, rgb[0], rgb[1], rgb[2], name, nullptr))
    return OB_Fail(OB_ERR_NO_MEMORY);
  return 0;
}

int OB_ListColorNames(void* record, char*** names, int* count) {
  OB_SetLastError(0);
  if (names) *names = nullptr;
  if (count) *count = 0;
  if (!names || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  int error = 0;
  UT_Dict* table = TableOf(record, &error);
  if (!table) return OB_Fail(error);
  std::vector<const char*> sorted;
  OB_TableForEach(table, [&](UT_DictEntry* e) {
    sorted.push_back(e->name);
    return true;
  });
  if (sorted.empty()) return OB_Fail(OB_ERR_NO_MEMORY);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const char* a, const char* b) { return OB_CompareColorNames(a, b) < 0; });
  sorted.insert(sorted.begin(), "native");
  auto** list = static_cast<char**>(std::calloc(sorted.size() + 1, sizeof(char*)));
  if (!list) return OB_Fail(OB_ERR_NO_MEMORY);
  for (size_t i = 0; i < sorted.size(); ++i) {
    list[i] = UT_StrDup(sorted[i]);
    if (!list[i]) {
      OB_FreeStringList(list);
      return OB_Fail(OB_ERR_NO_MEMORY);
    }
  }
  *names = list;
  *count = static_cast<int>(sorted.size());
  return 0;
}

int OB_FreeStringList(char** names) {
  OB_SetLastError(0);
  if (!names) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  for (char** p = names; *p; ++p) std::free(*p);
  std::free(names);
  return 0;
}

int OB_SetObjectColor(OB_Object* object, OB_ColorEntry* entry) {
  OB_SetLastError(0);
  if (!object) return OB_Fail(OB_ERR_BAD_OBJECT);
  return OB_SetObjectColorReferences(object, entry) ? 0 : OB_Fail(OB_ERR_BAD_OBJECT);
}

int OB_GetSelectColor(OB_Window* window, OB_ColorEntry** entry) {
  OB_SetLastError(0);
  if (entry) *entry = nullptr;
  if (!window || !entry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(window) != OB_KIND_WINDOW) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Application* app = OB_GetApplication();
  if (app && app->selectColor) {
    *entry = app->selectColor;
    return 0;
  }
  const char* name = app ? app->selectColorName : nullptr;
  if (!name || std::strcmp(name, "native") == 0) name = "red";
  return OB_ColorTableFind(window->colorTable, name, entry) ? 0 : 1;
}

int OB_SetSelectColor(void*, const char* name) {
  OB_SetLastError(0);
  if (!name) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (std::strcmp(name, "native") == 0) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Application* app = OB_GetApplication();
  if (!app) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!UT_StrReplace(&app->selectColorName, name)) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_BasicColorByName(name, &gSelectEntry);
  app->selectColor = &gSelectEntry;
  return 0;
}

int OB_GetSelectColorName(const char** name) {
  OB_SetLastError(0);
  if (!name) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_Application* app = OB_GetApplication();
  *name = app ? app->selectColorName : nullptr;
  return 0;
}
