// The box index of a sheet: the members of its object list in list order,
// each with a copy of the stored extent that culling tests, packed in one
// array. A walk that only wants the members meeting a clip reads this array
// instead of following the links through every object and kind record.
//
// The index is built when asked for and kept with the sheet. It stays in use
// while neither the list (its `changes` count) nor the sheet's
// `extentChanges` count has moved since it was built; every edit that
// changes a listed object's stored extent marks the sheet
// (OB_MarkSheetExtentDirty), which moves the count.
//
// Beside each entry the index keeps what drawing a text as its placeholder
// bar reads of it (OB_BoxIndexText), so that a walk drawing a whole sheet
// of small texts reads neither their objects nor their characters. A change
// that leaves the extent as it is but changes one of those (selection and
// hiding, the group reference, a colour reference) marks them for a fresh
// look (OB_MarkSheetTextFactsChanged).
#pragma once

#include <bit>
#include <cstdint>

struct OB_ColorEntry;
struct OB_ListLink;
struct OB_Sheet;

// Whether an entry is boxed (a graphic object other than a symbol instance,
// with an extent) and whether it is a text are bits of its run's block, so
// that an entry holds no more than its box and member.
struct OB_BoxIndexEntry {
  float box[4];  // the stored extent {min x, min y, max x, max y}; unset when not boxed
  void* member;  // the listed record (graphic object, symbol instance, hotspot)
};

// What a text's placeholder bar is drawn from, for the entry at the same
// place; all zero for every other member.
enum : uint32_t {
  // A text that the walk may draw without the general set-up: neither
  // hidden, selected nor partly selected, without a group, its characters
  // one line (at least one character and no line feed).
  OB_TEXT_FACT_PLAIN = 0x1,
  OB_TEXT_FACT_BLANK = 0x2,      // nothing but spaces
  OB_TEXT_FACT_OPAQUE = 0x4,     // transparency 0: drawn on its background box
  OB_TEXT_FACT_TURNED = 0x8,     // a base vector with a y part
  OB_TEXT_FACT_OPPOSITE = 0x10,  // base vector parts of opposite signs
};

struct OB_BoxIndexText {
  OB_ColorEntry* colour;  // the text's colour reference
  float height;           // the text's height
  uint32_t facts;         // OB_TEXT_FACT_*; 0: not a plain text
};

// What drawing a plain text's glyphs on the set-up of a text drawn before
// reads of it, for the entry at the same place: its characters, its
// location and its style. Texts of one style (not 0) have attributes equal
// bit for bit in all but their colours and transparency: each run of such
// neighbours in list order takes a style of its own when the facts are
// taken, and so does a text whose facts are taken again alone; no two runs
// share one, in any index. The style is 0 for every other member, for a
// blank text and for a text whose first character does not start at its
// location (anchored elsewhere than at the start of its base line, or
// running left or up).
struct OB_BoxIndexGlyphs {
  const uint16_t* chars;  // the text's characters
  float x, y;             // its location
  uint64_t style;
};

// Runs of this many entries in a row share a block: the union of their
// boxes, so a walk passes over a run that lies wholly off its clip with one
// test. List order tends to keep neighbours near each other.
constexpr int32_t OB_BOX_INDEX_BLOCK = 32;

struct OB_BoxIndexBlock {
  float box[4];       // the union of the run's boxes
  int32_t always;     // 1: the run holds an entry that is not boxed, or a box
                      // that cannot be bounded (NaN): the run is always walked
  uint32_t boxed;     // bit j: the run's entry j is boxed
  uint32_t texts;     // bit j: the run's entry j is a text
  int32_t firstText;  // the place in texts and glyphs of the run's first text
};
static_assert(OB_BOX_INDEX_BLOCK == 32, "a block's bits hold its run");

// A grid of cells over the boxes of a large sheet, for walks whose clip
// covers a small part of it (the strips of a scroll): the entries whose
// boxes meet a cell are listed under it in list order. Entries that are not
// boxed, have a box that is not finite or meet many cells are loose: every
// walk through the grid visits them. A box and a rectangle that meet share
// a cell, since both are mapped to cells by the same monotonic function.
// The cells' lists are not made with the index: a sheet only drawn whole
// (a picture saved) never wants them. The viewer makes them when it is
// idle after showing the sheet (OB_ListPendingBoxIndexGrids), and a walk
// that wants them before that asks for them (OB_ListBoxIndexGrid): until
// they are made cellStart, cellItems, loose and marks are null.
struct OB_BoxIndexGrid {
  float x0, y0;          // the lower corner of the cells' area
  float cellW, cellH;    // the size of a cell
  int32_t cols, rows;    // cells across and up
  int32_t* cellStart;    // cols * rows + 1 offsets into cellItems (malloc)
  int32_t* cellItems;    // entry positions, ascending within each cell (malloc)
  int32_t* loose;        // looseCount entry positions, ascending (malloc)
  int32_t looseCount;
  uint64_t* marks;       // a bit per entry, for a walk to gather the entries of
                         // its cells in list order; all clear between walks
                         // (calloc)
};

// Sheets with fewer entries than this are walked without a grid.
constexpr int32_t OB_BOX_INDEX_GRID_MIN = 256;
constexpr int32_t OB_BOX_INDEX_GRID_SIDE = 32;
// An entry meeting more cells than this is loose.
constexpr int32_t OB_BOX_INDEX_GRID_SPREAD = 8;

// The cell column (or row) of a coordinate, clamped to the grid.
inline int32_t OB_GridCell(float v, float origin, float size, int32_t n) {
  const float c = (v - origin) / size;
  if (!(c >= 0)) return 0;  // below the grid (or NaN)
  if (c >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int32_t>(c);
}

// Members whose text facts a sheet's index takes again one by one.
constexpr int32_t OB_BOX_INDEX_MARKED = 8;

// Only texts have facts and glyphs: they are kept for the texts alone, in
// list order, each entry naming its text's place, so that a sheet of few
// texts does not hold empty records for all of its other members.
struct OB_BoxIndex {
  OB_BoxIndexEntry* entries;  // `count` entries in list order (malloc)
  OB_BoxIndexText* texts;     // `textCount` text facts, one per text entry (malloc)
  OB_BoxIndexGlyphs* glyphs;  // `textCount`, one per text entry, taken with the facts (malloc)
  OB_BoxIndexBlock* blocks;   // one per run of OB_BOX_INDEX_BLOCK entries, made with the
                              // entries' room (malloc)
  OB_BoxIndexGrid* grid;      // null for small sheets (malloc)
  int32_t count;
  int32_t capacity;
  int32_t textCount;
  int32_t textCapacity;
  uint32_t listChanges;     // the list's `changes` when built
  uint32_t extentChanges;   // the sheet's `extentChanges` when built
  const OB_ListLink* head;  // the list's head, tail and count when built
  const OB_ListLink* tail;
  int32_t listCount;
  int32_t walking;     // walks using the entries now; no rebuild meanwhile
  int32_t textsStale;  // 1: a text fact may have changed since they were taken
  // The members marked since, when no more than OB_BOX_INDEX_MARKED: only
  // their facts are taken again. More marks than that (or the sheet
  // marked) leave changedCount above it, and every member's facts are.
  int32_t changedCount;
  const void* changed[OB_BOX_INDEX_MARKED];
  // Neighbours among the indexes whose grid waits for its lists, in the
  // order they were made; both null when this one is not waiting.
  OB_BoxIndex* pendingPrev;
  OB_BoxIndex* pendingNext;
};

// Whether entry k is boxed: culling tests it by its box.
inline bool OB_BoxIndexIsBoxed(const OB_BoxIndex* index, int32_t k) {
  return ((index->blocks[k / OB_BOX_INDEX_BLOCK].boxed >> (k % OB_BOX_INDEX_BLOCK)) & 1u) != 0;
}
// The number of bits set in a run's bits. A walk counts them for every
// member it draws: without the processor's own count instruction in the
// build, std::popcount is a library call, and this is a few operations in
// line.
inline int32_t OB_BoxIndexCountBits(uint32_t v) {
#if defined(__POPCNT__)
  return std::popcount(v);
#else
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return static_cast<int32_t>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
#endif
}
// The place of entry k's text facts and glyphs, or -1 for a member that is
// not a text: the run's first text's place and the texts before it in the
// run.
inline int32_t OB_BoxIndexTextPlace(const OB_BoxIndex* index, int32_t k) {
  const OB_BoxIndexBlock& b = index->blocks[k / OB_BOX_INDEX_BLOCK];
  const uint32_t bit = uint32_t{1} << (k % OB_BOX_INDEX_BLOCK);
  if ((b.texts & bit) == 0) return -1;
  return b.firstText + OB_BoxIndexCountBits(b.texts & (bit - 1));
}
// The text facts and glyphs of entry k: all zero for a member that is not a
// text.
inline const OB_BoxIndexText& OB_BoxIndexTextOf(const OB_BoxIndex* index, int32_t k) {
  static constexpr OB_BoxIndexText kNone{};
  const int32_t t = OB_BoxIndexTextPlace(index, k);
  return t < 0 ? kNone : index->texts[t];
}
inline const OB_BoxIndexGlyphs& OB_BoxIndexGlyphsOf(const OB_BoxIndex* index, int32_t k) {
  static constexpr OB_BoxIndexGlyphs kNone{};
  const int32_t t = OB_BoxIndexTextPlace(index, k);
  return t < 0 ? kNone : index->glyphs[t];
}

// The sheet's index, rebuilt first when the sheet changed since it was
// built. Null for a non-sheet, when memory runs out, and while a walk uses
// the index (a walk nested in another on the same sheet reads the list).
OB_BoxIndex* OB_GetSheetBoxIndex(OB_Sheet* sheet);
// 1 while the index still describes the sheet (nothing changed since it was
// built, and no text fact was marked changed).
int OB_BoxIndexIsCurrent(const OB_BoxIndex* index, const OB_Sheet* sheet);
// Marks the text facts of the index of the sheet holding `record` (a
// graphic object, or the sheet itself) for a fresh look before the next
// walk. Every change of an object's selection or hidden state, group
// reference or colour reference that does not go through
// OB_MarkSheetExtentDirty must end here.
void OB_MarkSheetTextFactsChanged(void* record);
// Makes the lists of the index's grid when it has none yet: 1 when the grid
// has its lists, 0 without a grid or when memory runs out (a walk then goes
// through every entry).
int OB_ListBoxIndexGrid(OB_BoxIndex* index);
// 1 while the grid of some index waits for its lists (built, and not yet
// listed or freed).
int OB_BoxIndexGridsPending(void);
// Makes the lists of every grid that waits for them, for the viewer's idle
// time, so that the first view change that zooms in does not take them in
// its own time. A grid whose lists cannot be made for want of memory stays
// without them (a walk that wants them asks again).
void OB_ListPendingBoxIndexGrids(void);
// Frees the sheet's index; the next OB_GetSheetBoxIndex builds a new one.
void OB_ForgetSheetBoxIndex(OB_Sheet* sheet);
