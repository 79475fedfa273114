// The metafile record of a sheet: built-in defaults, the bounded colour
// table, attaching and clearing, and the character-set and text lists it owns.
#include "model/ob_metafile.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "foundation/ut_dict.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"

namespace {

void FreeBundles(ZXK_MetafileState* state) {
  OB_FreeLineAttributes(&state->line, OB_LINE_ALL, 0);
  OB_FreeLineAttributes(&state->edge, OB_LINE_ALL, 0);
  OB_FreeFillAttributes(&state->fill, OB_FILL_ALL, 0);
  OB_FreeMarkerAttributes(&state->marker, OB_MARKER_ALL, 0);
  OB_FreeTextAttributes(&state->text, OB_TEXT_ALL, 0);
}

// The entry "white" of the shared table of the basic colours when `table`
// is that table, else null: the table never changes, and every new sheet's
// state starts with it.
OB_ColorEntry* SharedWhite(UT_Dict* table) {
  if (!OB_IsSharedColorTable(table)) return nullptr;
  static unsigned long serial = 0;  // of the table the entry was found in
  static OB_ColorEntry* white = nullptr;
  if (serial != table->serial) {
    white = nullptr;
    if (!OB_ColorTableFind(table, "white", &white)) white = nullptr;
    serial = table->serial;
  }
  return white;
}

}  // namespace

int ZXK_InitMetafileState(ZXK_MetafileState* state, OB_Sheet* sheet) {
  static_assert(std::is_trivially_copyable_v<ZXK_MetafileState>);
  std::memset(state, 0, sizeof *state);
  state->colorScale = 1.0f;
  state->metricScale = 1.0;
  state->text.height = 0.25f;
  state->text.upVector[1] = 1.0f;
  state->text.baseVector[0] = 1.0f;
  state->text.expansion = 1.0f;
  state->line.lineType = 1;
  state->line.lineWidth = 1.0f;
  state->line.widthMode = 1;
  state->edge = state->line;
  state->marker.markerSize = 5.0f;
  state->marker.sizeMode = 1;
  state->symbolUp[1] = 1.0f;
  state->symbolBase[0] = 1.0f;
  state->charsetIndex = 1;
  state->altCharsetIndex = 1;
  state->restrictedTextType = 1;
  state->lineWidthMode = state->markerSizeMode = state->edgeWidthMode = 1;
  const float extent[4] = {0, 0, 32767, 32767};
  std::memcpy(state->vdcExtent, extent, sizeof extent);
  std::memcpy(state->clipRect, extent, sizeof extent);
  state->backgroundRGB[0] = state->backgroundRGB[1] = state->backgroundRGB[2] = 255;
  state->transparentCell[0] = state->transparentCell[1] = state->transparentCell[2] = 255;
  state->transparency = 1;
  state->patternIndex = 1;
  state->descriptor = ZXK_DescriptorValues{{-32767, 32767}, {0.0f, 1.0f}, 4, {0, 127}, 255, 127, 1};
  state->fill.patternSize1[1] = 1.0f;
  state->fill.patternSize2[0] = 1.0f;
  if (ZXK_SizeColorTable(state, 255) != 0) return 1;
  if (sheet) {
    const OB_SheetDefaults* d = OB_SheetDefaultsOf(sheet);
    if (!OB_CopyLineAttributes(&state->line, &d->line, OB_LINE_ALL) ||
        !OB_CopyLineAttributes(&state->edge, &d->line, OB_LINE_ALL) ||
        !OB_CopyFillAttributes(&state->fill, &d->fill, OB_FILL_ALL) ||
        !OB_CopyMarkerAttributes(&state->marker, &d->marker, OB_MARKER_ALL) ||
        !OB_CopyTextAttributes(&state->text, &d->text, OB_TEXT_ALL))
      return 1;
    if (sheet->colorTable) {
      OB_ColorEntry* white = SharedWhite(sheet->colorTable);
      if (!white && !OB_ColorTableFind(sheet->colorTable, "white", &white))
        OB_ColorTableAdd(OB_SheetColorsToWrite(sheet), 255, 255, 255, "white", &white);
      state->background = state->transparentCellColor = white;
    }
  }
  // Metafile content starts from the metafile defaults, whatever the sheet's
  // default bundles hold for objects made in the viewer: markers of type 3
  // (asterisk) of the scaled size, texts of the normal alignment, filled
  // areas without edge.
  state->marker.markerType = 3;
  state->marker.sizeMode = state->markerSizeMode;
  state->fill.edgeVisibility = 0;
  state->text.hAlign = state->text.vAlign = 0;
  state->text.anchor = OB_TextAnchor(0, 0, state->text.path);
  return 0;
}

namespace {

// The built-in colours of a table of `entries`: white, then black, red,
// green, blue, cyan, magenta and yellow in turn. The turn is copied over in
// runs that double (every table of another size is filled so).
void FillBuiltinColors(int32_t* table, int64_t entries) {
  static const int32_t turn[7][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},  {0, 0, 255},
                                     {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
  if (entries <= 0) return;
  table[0] = table[1] = table[2] = 255;
  int32_t* rest = table + 3;
  const int64_t count = entries - 1;
  int64_t done = std::min<int64_t>(count, 7);
  std::memcpy(rest, turn, sizeof turn[0] * static_cast<size_t>(done));
  while (done < count) {
    const int64_t run = std::min(done, count - done);
    std::memcpy(rest + done * 3, rest, sizeof turn[0] * static_cast<size_t>(run));
    done += run;
  }
}

unsigned long gColorTablesEdits = 1;

// A state's colour table is a block that starts with the number of states
// (and keepers) holding it. States whose tables hold the same entries hold
// one block: a new state takes the built-in colours, a picture's state the
// table of the metafile defaults, and a COLOUR TABLE element that gives the
// entries another table holds already takes that table. A block is copied
// before it is written while anything else holds it. A drawing of many
// pictures opened a sheet each so keeps one table, not one for every sheet.
struct TableHead {
  int32_t holders;
  int32_t entries;
};

TableHead* HeadOf(const int32_t* table) {
  return reinterpret_cast<TableHead*>(const_cast<int32_t*>(table)) - 1;
}

int32_t* NewTable(int64_t entries) {
  void* block = std::malloc(sizeof(TableHead) + static_cast<size_t>(entries) * 3 * sizeof(int32_t));
  if (!block) return nullptr;
  auto* head = static_cast<TableHead*>(block);
  *head = TableHead{1, static_cast<int32_t>(entries)};
  return reinterpret_cast<int32_t*>(head + 1);
}

int32_t* Hold(const int32_t* table) {
  ++HeadOf(table)->holders;
  return const_cast<int32_t*>(table);
}

void Drop(int32_t* table) {
  if (table && --HeadOf(table)->holders == 0) std::free(HeadOf(table));
}

bool Shared(const int32_t* table) {
  return HeadOf(table)->holders > 1;
}

size_t TableBytes(int64_t entries) {
  return static_cast<size_t>(entries) * 3 * sizeof(int32_t);
}

// The table of the built-in colours at the size every state starts with,
// held here for good; null when it cannot be made.
constexpr int64_t kStartEntries = 256;
const int32_t* BuiltinTable() {
  static int32_t* const table = [] {
    int32_t* made = NewTable(kStartEntries);
    if (made) FillBuiltinColors(made, kStartEntries);
    return made;
  }();
  return table;
}

// The table a COLOUR TABLE element last had to make, held here: the next
// state given the same entries takes it.
int32_t* gLastStored = nullptr;

// The state's table, copied first when anything else holds it; null when
// it has none or the copy cannot be made.
int32_t* Writable(ZXK_MetafileState* state) {
  int32_t* table = state->colorTable;
  if (!table || !Shared(table)) return table;
  int32_t* copy = NewTable(state->colorCount);
  if (!copy) return nullptr;
  std::memcpy(copy, table, TableBytes(state->colorCount));
  Drop(table);
  state->colorTable = copy;
  return copy;
}

}  // namespace

unsigned long ZXK_ColorTablesEdits() {
  return gColorTablesEdits;
}

void ZXK_ColorTablesChanged() {
  if (++gColorTablesEdits == 0) gColorTablesEdits = 1;
}

int ZXK_SizeColorTable(ZXK_MetafileState* state, int maxIndex) {
  if (maxIndex < 0) return 1;
  int64_t entries = static_cast<int64_t>(maxIndex) + 1;
  if (entries > ZXK_MAX_COLOR_ENTRIES) entries = ZXK_MAX_COLOR_ENTRIES;
  // A table of that size already holds what the new one would: its own
  // entries, as far as they reach, over the built-in colours.
  const bool same = state->colorTable && state->colorCount == entries;
  if (!same) {
    int32_t* table = nullptr;
    const int32_t* builtin = entries == kStartEntries ? BuiltinTable() : nullptr;
    if (!state->colorTable && builtin) {
      table = Hold(builtin);
    } else {
      // Every entry is written below: the block needs no clearing.
      table = NewTable(entries);
      if (!table) return 1;
      FillBuiltinColors(table, entries);
      if (state->colorTable) {
        int keep = state->colorCount < entries ? state->colorCount : static_cast<int>(entries);
        std::memcpy(table, state->colorTable, TableBytes(keep));
      }
    }
    Drop(state->colorTable);
    state->colorTable = table;
  }
  ZXK_ColorTablesChanged();
  state->colorCount = static_cast<int32_t>(entries);
  state->maxColorIndex = static_cast<int32_t>(entries - 1);
  return 0;
}

// Entries are kept as read; the colour value extent maps them when they
// are resolved.
int ZXK_StoreColorTable(ZXK_MetafileState* state, const RTI_ColourTable* element) {
  if (!state || !element || element->start < 0 || element->count < 0) return -1;
  int64_t end = static_cast<int64_t>(element->start) + element->count;
  if (end > state->colorCount) return -1;
  const size_t at = static_cast<size_t>(element->start) * 3;
  const size_t given = TableBytes(element->count), after = TableBytes(state->colorCount - end);
  int32_t* table = state->colorTable;
  if (element->count > 0 && Shared(table)) {
    const int32_t* colours = element->colours;
    const int32_t* last = gLastStored;
    if (std::memcmp(table + at, colours, given) == 0) {
      // The table holds these entries already.
    } else if (last && last != table && HeadOf(last)->entries == state->colorCount &&
               std::memcmp(last, table, at * sizeof(int32_t)) == 0 &&
               std::memcmp(last + at, colours, given) == 0 &&
               std::memcmp(last + 3 * end, table + 3 * end, after) == 0) {
      Drop(table);
      state->colorTable = Hold(last);
    } else {
      int32_t* made = NewTable(state->colorCount);
      if (!made) return -1;
      std::memcpy(made, table, TableBytes(state->colorCount));
      std::memcpy(made + at, colours, given);
      Drop(table);
      state->colorTable = made;
      Drop(gLastStored);
      gLastStored = Hold(made);
    }
  } else if (element->count > 0) {
    std::memcpy(table + at, element->colours, given);
  }
  ZXK_ColorTablesChanged();
  return element->count;
}

void ZXK_TakeColorEntries(ZXK_MetafileState* to, const ZXK_MetafileState* from) {
  if (!to || !from || to == from || !to->colorTable || !from->colorTable) return;
  if (to->colorCount == from->colorCount) {
    if (to->colorTable != from->colorTable) {
      Drop(to->colorTable);
      to->colorTable = Hold(from->colorTable);
    }
  } else if (int32_t* table = Writable(to)) {
    int keep = std::min(to->colorCount, from->colorCount);
    std::memcpy(table, from->colorTable, TableBytes(keep));
  }
  ZXK_ColorTablesChanged();
}

int ZXK_SetColorEntry(ZXK_MetafileState* state, int index, const int32_t* rgb) {
  if (!state || index < 0 || index >= state->colorCount) return 0;
  int32_t* table = Writable(state);
  if (!table) return 0;
  std::memcpy(&table[static_cast<size_t>(index) * 3], rgb, 3 * sizeof(int32_t));
  ZXK_ColorTablesChanged();
  return 1;
}

void ZXK_IndexColor(const ZXK_MetafileState* state, int index, int32_t* rgb) {
  if (!state || index < 0 || index >= state->colorCount || !state->colorTable) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  std::memcpy(rgb, &state->colorTable[index * 3], sizeof(int32_t) * 3);
}

ZXK_DashDefinition* ZXK_DashDefinitionRoom(ZXK_MetafileState* state) {
  if (!state->dashDefinitions)
    state->dashDefinitions = static_cast<ZXK_DashDefinition*>(
        std::calloc(ZXK_MAX_DASH_DEFINITIONS, sizeof(ZXK_DashDefinition)));
  return state->dashDefinitions;
}

void ZXK_StateColorSlots(ZXK_MetafileState* state, OB_ColorEntry** slots[ZXK_STATE_COLOR_SLOTS]) {
  OB_ColorEntry** all[ZXK_STATE_COLOR_SLOTS] = {
      &state->line.color,           &state->line.auxColor,   &state->edge.color,
      &state->edge.auxColor,        &state->fill.color,      &state->fill.auxColor,
      &state->marker.color,         &state->marker.auxColor, &state->text.color,
      &state->text.auxColor,        &state->background,      &state->auxColor,
      &state->transparentCellColor, &state->symbolColorEntry};
  std::memcpy(slots, all, sizeof all);
}

namespace {

// A sheet's metafile state lies in a block of its own with the count of
// the sheets holding it: pictures that end in the same state hold one
// block, read only while more than one holds it (ZXK_OwnMetafileState).
struct StateBlock {
  ZXK_MetafileState state;
  int32_t holders;
};
static_assert(offsetof(StateBlock, state) == 0);

StateBlock* BlockOf(ZXK_MetafileState* state) {
  return reinterpret_cast<StateBlock*>(state);
}

// Whether a state holds any list of its own.
bool HoldsLists(const ZXK_MetafileState& state) {
  const ZXK_CharsetList& sets = state.charsets;
  return sets.count != 0 || sets.kinds || sets.designations || state.fontList ||
         state.symbolLibraryList || state.dashDefinitions;
}

// The block let go of last, kept for the next state as it was let go of: a
// file's pictures each copy the start state and then let go of the copy for
// the one they share, so the next copy finds the spare holding the colour
// table it takes and no lists, and is written over it without clearing it
// and holding the table again. The bundles a state holds in place own
// nothing to free.
StateBlock* gSpareBlock = nullptr;

// A block for a new state. Where the spare holds `table` and no lists it is
// given as it is and `*tableHeld` set; any other spare is cleared first.
StateBlock* NewStateBlock(const int32_t* table = nullptr, bool* tableHeld = nullptr) {
  StateBlock* block = gSpareBlock;
  gSpareBlock = nullptr;
  if (block && tableHeld && table && block->state.colorTable == table && !HoldsLists(block->state))
    *tableHeld = true;
  else if (block)
    ZXK_ClearMetafileState(&block->state, 1, 0);
  else
    block = static_cast<StateBlock*>(std::malloc(sizeof(StateBlock)));
  if (block) block->holders = 1;
  return block;
}

void LetGo(ZXK_MetafileState* state) {
  if (--BlockOf(state)->holders != 0) return;
  if (gSpareBlock) ZXK_ClearMetafileState(&gSpareBlock->state, 1, 1);
  gSpareBlock = BlockOf(state);
}

bool SameStrings(char* const* a, char* const* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (std::strcmp(*a, *b) != 0) return false;
  return !*a && !*b;
}

bool SameCharsets(const ZXK_CharsetList& a, const ZXK_CharsetList& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    const CGM_Span& x = a.designations[i];
    const CGM_Span& y = b.designations[i];
    if (a.kinds[i] != b.kinds[i] || x.length != y.length ||
        (x.length > 0 && std::memcmp(x.data, y.data, static_cast<size_t>(x.length)) != 0))
      return false;
  }
  return true;
}

// Copies the state into `to` with the lists and tables it owns left out,
// in place: the record is large.
void CopyPlain(ZXK_MetafileState* to, const ZXK_MetafileState& state) {
  std::memcpy(static_cast<void*>(to), &state, sizeof *to);
  to->colorTable = nullptr;
  to->charsets = ZXK_CharsetList{0, nullptr, nullptr};
  to->fontList = to->symbolLibraryList = nullptr;
  to->dashDefinitions = nullptr;
}

// Whether the bytes of two states are the same outside the lists and tables
// they own, compared in place between those fields.
bool SamePlainBytes(const ZXK_MetafileState& a, const ZXK_MetafileState& b) {
  static_assert(std::is_standard_layout_v<ZXK_MetafileState>);
  using S = ZXK_MetafileState;
  struct Skip {
    size_t at, size;
  };
  static constexpr Skip kSkips[] = {
      {offsetof(S, colorTable), sizeof(S::colorTable)},
      {offsetof(S, charsets), sizeof(S::charsets)},
      {offsetof(S, fontList), sizeof(S::fontList)},
      {offsetof(S, symbolLibraryList), sizeof(S::symbolLibraryList)},
      {offsetof(S, dashDefinitions), sizeof(S::dashDefinitions)},
  };
  // The walk below compares the bytes between the fields skipped, so they
  // must lie in the order of the record and apart.
  static_assert([] {
    for (size_t i = 1; i < std::size(kSkips); ++i)
      if (kSkips[i].at < kSkips[i - 1].at + kSkips[i - 1].size) return false;
    return true;
  }());
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  size_t from = 0;
  for (const Skip& skip : kSkips) {
    if (std::memcmp(pa + from, pb + from, skip.at - from) != 0) return false;
    from = skip.at + skip.size;
  }
  return std::memcmp(pa + from, pb + from, sizeof(S) - from) == 0;
}

// Records alike in every byte hold their lists and tables at the same
// addresses, so hold the same values: the usual answer for a picture that
// ends as the one before, found by one comparison.
bool SameBytes(const ZXK_MetafileState& a, const ZXK_MetafileState& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether two states that differ in some byte hold the same values (below);
// apart, so that the usual answer of SameState costs no set-up of this one.
[[gnu::noinline]] bool SameValuesApart(const ZXK_MetafileState& a, const ZXK_MetafileState& b) {
  if (!SamePlainBytes(a, b)) return false;
  if (a.colorTable != b.colorTable &&
      (!a.colorTable || !b.colorTable ||
       std::memcmp(a.colorTable, b.colorTable, TableBytes(a.colorCount)) != 0))
    return false;
  if (!SameCharsets(a.charsets, b.charsets) || !SameStrings(a.fontList, b.fontList) ||
      !SameStrings(a.symbolLibraryList, b.symbolLibraryList))
    return false;
  const size_t dashes = static_cast<size_t>(std::max(a.dashDefinitionCount, 0));
  if (dashes && (!a.dashDefinitions || !b.dashDefinitions))
    return a.dashDefinitions == b.dashDefinitions;
  return !dashes ||
         std::memcmp(a.dashDefinitions, b.dashDefinitions, dashes * sizeof(ZXK_DashDefinition)) == 0;
}

// Whether two states hold the same values, their lists and tables included.
// Colour references compare as the entries they point at, so that states of
// sheets of one colour table only can be equal. Bytes left unused inside the
// bundles may make equal states unequal, never the other way round.
inline bool SameState(const ZXK_MetafileState& a, const ZXK_MetafileState& b) {
  return SameBytes(a, b) || SameValuesApart(a, b);
}

// A copy of `from` in a block of its own, its lists and tables copied (the
// colour table held); null when memory runs out.
ZXK_MetafileState* CopyState(const ZXK_MetafileState& from) {
  // The usual copy, a picture's start state into the block the picture
  // before let go of: neither holds a list and the spare holds the table
  // already, so the record is taken over byte for byte.
  if (StateBlock* spare = gSpareBlock; spare && from.colorTable &&
                                       spare->state.colorTable == from.colorTable &&
                                       !HoldsLists(from) && !HoldsLists(spare->state)) {
    gSpareBlock = nullptr;
    std::memcpy(static_cast<void*>(&spare->state), &from, sizeof from);
    spare->holders = 1;
    return &spare->state;
  }
  bool tableHeld = false;
  StateBlock* block = NewStateBlock(from.colorTable, &tableHeld);
  if (!block) return nullptr;
  ZXK_MetafileState* state = &block->state;
  CopyPlain(state, from);
  state->colorTable = from.colorTable && !tableHeld ? Hold(from.colorTable) : from.colorTable;
  // Most states hold none of the lists: those are not asked for.
  bool ok = from.charsets.count <= 0 || ZXK_CopyCharsetList(&from.charsets, &state->charsets) == 0;
  if (from.fontList) {
    state->fontList = ZXK_CopyStringArray(from.fontList);
    ok = ok && state->fontList;
  }
  if (from.symbolLibraryList) {
    state->symbolLibraryList = ZXK_CopyStringArray(from.symbolLibraryList);
    ok = ok && state->symbolLibraryList;
  }
  if (ok && from.dashDefinitions) {
    ok = ZXK_DashDefinitionRoom(state) != nullptr;
    if (ok)
      std::memcpy(state->dashDefinitions, from.dashDefinitions,
                  ZXK_MAX_DASH_DEFINITIONS * sizeof(ZXK_DashDefinition));
  }
  if (!ok) {
    ZXK_ClearMetafileState(state, 1, 1);
    return nullptr;
  }
  return state;
}

}  // namespace

void ZXK_AttachMetafileState(OB_Sheet* sheet) {
  if (!sheet || sheet->metafileState) return;
  StateBlock* block = NewStateBlock();
  if (!block) return;
  if (ZXK_InitMetafileState(&block->state, sheet) != 0) {
    ZXK_ClearMetafileState(&block->state, 1, 1);
    return;
  }
  sheet->metafileState = &block->state;
}

void ZXK_DropMetafileState(OB_Sheet* sheet) {
  if (!sheet || !sheet->metafileState) return;
  LetGo(sheet->metafileState);
  sheet->metafileState = nullptr;
}

ZXK_MetafileState* ZXK_OwnMetafileState(OB_Sheet* sheet) {
  if (!sheet || !sheet->metafileState) return nullptr;
  ZXK_MetafileState* state = sheet->metafileState;
  if (BlockOf(state)->holders == 1) return state;
  ZXK_MetafileState* own = CopyState(*state);
  if (!own) return nullptr;
  LetGo(state);
  sheet->metafileState = own;
  return own;
}

int ZXK_MetafileStateShared(const OB_Sheet* sheet) {
  return sheet && sheet->metafileState && BlockOf(sheet->metafileState)->holders > 1;
}

namespace {

// Whether a sheet's state may be compared with a kept one at all: colour
// references compare as pointers, so only states of sheets on the one
// shared table of the basic colours are compared; a pattern entry is one of
// the sheet's own table.
bool Comparable(const OB_Sheet* sheet, const ZXK_MetafileState* mine) {
  UT_Dict* shared = OB_SharedDefaultColorTable();
  return shared && sheet->colorTable == shared && !mine->fill.pattern;
}

}  // namespace

int ZXK_SameAsKeptState(const OB_Sheet* sheet, const ZXK_MetafileState* kept) {
  const ZXK_MetafileState* mine = sheet ? sheet->metafileState : nullptr;
  if (!mine || !kept || mine == kept || !Comparable(sheet, mine)) return 0;
  return SameState(*mine, *kept);
}

void ZXK_ShareMetafileState(OB_Sheet* sheet, ZXK_MetafileState** kept, int same) {
  ZXK_MetafileState* mine = sheet ? sheet->metafileState : nullptr;
  if (!mine || !kept || mine == *kept) return;
  // A sheet found the same as a kept state was comparable then.
  if (!(same == 1 && *kept) && !Comparable(sheet, mine)) return;
  if (*kept && (same == 1 || SameState(*mine, **kept))) {
    ++BlockOf(*kept)->holders;
    LetGo(mine);
    sheet->metafileState = *kept;
    return;
  }
  ZXK_LetGoMetafileState(kept);
  ++BlockOf(mine)->holders;
  *kept = mine;
}

ZXK_MetafileState* ZXK_CopyMetafileStateBlock(const ZXK_MetafileState* state) {
  return state ? CopyState(*state) : nullptr;
}

int ZXK_SameMetafileValues(const ZXK_MetafileState* a, const ZXK_MetafileState* b) {
  return a && b && (a == b || SameState(*a, *b));
}

void ZXK_LetGoMetafileState(ZXK_MetafileState** kept) {
  if (!kept || !*kept) return;
  LetGo(*kept);
  *kept = nullptr;
}

void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord) {
  if (!state) return;
  FreeBundles(state);
  Drop(state->colorTable);
  state->colorTable = nullptr;
  ZXK_ColorTablesChanged();
  state->colorCount = 0;
  if (withDescriptor) {
    // Most states hold none of the lists: only those held are freed.
    if (state->dashDefinitions) std::free(state->dashDefinitions);
    state->dashDefinitions = nullptr;
    state->dashDefinitionCount = 0;
    const ZXK_CharsetList& sets = state->charsets;
    if (sets.count != 0 || sets.kinds || sets.designations) ZXK_FreeCharsetList(&state->charsets);
    if (state->fontList) ZXK_FreeStringArray(state->fontList);
    state->fontList = nullptr;
    state->fontCount = 0;
    if (state->symbolLibraryList) ZXK_FreeStringArray(state->symbolLibraryList);
    state->symbolLibraryList = nullptr;
    state->symbolLibraryCount = 0;
  }
  if (freeRecord) std::free(state);
}

void ZXK_FreeCharsetList(ZXK_CharsetList* list) {
  if (!list) return;
  if (list->designations)
    for (int i = 0; i < list->count; ++i) std::free(list->designations[i].data);
  std::free(list->designations);
  std::free(list->kinds);
  *list = ZXK_CharsetList{0, nullptr, nullptr};
}

int ZXK_CopyCharsetList(const ZXK_CharsetList* list, ZXK_CharsetList* copy) {
  *copy = ZXK_CharsetList{0, nullptr, nullptr};
  if (!list || list->count <= 0) return 0;
  size_t n = static_cast<size_t>(list->count);
  copy->kinds = static_cast<int*>(std::calloc(n, sizeof(int)));
  copy->designations = static_cast<CGM_Span*>(std::calloc(n, sizeof(CGM_Span)));
  if (!copy->kinds || !copy->designations) {
    ZXK_FreeCharsetList(copy);
    return 1;
  }
  copy->count = list->count;
  for (size_t i = 0; i < n; ++i) {
    copy->kinds[i] = list->kinds[i];
    int32_t length = list->designations[i].length > 0 ? list->designations[i].length : 0;
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!data) {
      ZXK_FreeCharsetList(copy);
      return 1;
    }
    if (length) std::memcpy(data, list->designations[i].data, static_cast<size_t>(length));
    data[length] = 0;
    copy->designations[i] = CGM_Span{length, data};
  }
  return 0;
}

char** ZXK_CopyStringArray(char* const* array) {
  if (!array) return nullptr;
  size_t count = 0;
  while (array[count]) ++count;
  auto** copy = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    copy[i] = strdup(array[i]);
    if (!copy[i]) {
      ZXK_FreeStringArray(copy);
      return nullptr;
    }
  }
  return copy;
}

void ZXK_FreeStringArray(char** array) {
  if (!array) return;
  for (char** p = array; *p; ++p) std::free(*p);
  std::free(array);
}
