// The box index of a sheet: built from the object list on demand, reused
// while neither the list nor any listed object's extent changed.
#include "model/ob_boxindex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_pool.h"
#include "foundation/ut_populate.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// Blocks of at least this many bytes are mapped by the heap of their own,
// their pages not yet present.
constexpr size_t kPresentMin = size_t{128} << 10;

// The entry of one list member; *boxed when culling tests it by its stored
// extent, as graphic objects other than symbol instances are.
OB_BoxIndexEntry Describe(void* member, bool* boxed) {
  OB_BoxIndexEntry e{};
  e.member = member;
  *boxed = false;
  const int32_t kind = OB_RecordKind(member);
  if (!OB_IsGraphicKind(kind) || kind == OB_KIND_SYMBOL_INSTANCE) return e;
  auto* object = static_cast<OB_Object*>(member);
  const float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
  if (extent == nullptr) return e;
  std::memcpy(e.box, extent, sizeof e.box);
  *boxed = true;
  return e;
}

// What drawing the member as a text's placeholder bar reads of it.
OB_BoxIndexText DescribeText(void* member) {
  OB_BoxIndexText t{};
  if (OB_RecordKind(member) != OB_KIND_TEXT) return t;
  const auto* object = static_cast<const OB_Object*>(member);
  const HV_TextObject& text = object->record.text;
  constexpr uint32_t kDrawnOtherwise =
      OB_OBJECT_HIDDEN | OB_OBJECT_SELECTED | OB_OBJECT_PARTLY_SELECTED;
  const uint16_t* s = text.content.text;
  if ((object->state & kDrawnOtherwise) != 0 || text.group != nullptr || s == nullptr || *s == 0)
    return t;
  const uint16_t* c = s;
  while (*c == ' ') ++c;
  const bool blank = *c == 0;
  while (*c != 0 && *c != 10) ++c;
  if (*c != 0) return t;
  const OB_TextAttributes& a = text.attributes;
  t.colour = a.color;
  t.height = a.height;
  uint32_t facts = OB_TEXT_FACT_PLAIN;
  if (blank) facts |= OB_TEXT_FACT_BLANK;
  if (a.transparency == 0) facts |= OB_TEXT_FACT_OPAQUE;
  if (a.baseVector[1] != 0) facts |= OB_TEXT_FACT_TURNED;
  if ((a.baseVector[0] < 0) != (a.baseVector[1] < 0)) facts |= OB_TEXT_FACT_OPPOSITE;
  t.facts = facts;
  return t;
}

// The last style given out, by every index of the process.
uint64_t g_lastStyle = 0;

// Text attributes equal bit for bit in all but their colours and
// transparency.
bool SameStyle(const OB_TextAttributes& a, const OB_TextAttributes& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return same(a.fontName, b.fontName) && same(a.height, b.height) && same(a.upVector, b.upVector) &&
         same(a.baseVector, b.baseVector) && same(a.hAlign, b.hAlign) && same(a.vAlign, b.vAlign) &&
         same(a.path, b.path) && same(a.precision, b.precision) && same(a.expansion, b.expansion) &&
         same(a.spacing, b.spacing) && same(a.contVAlign, b.contVAlign) &&
         same(a.contHAlign, b.contHAlign) && same(a.font, b.font) && same(a.hAdvance, b.hAdvance) &&
         same(a.vAdvance, b.vAdvance) && same(a.anchor, b.anchor) && same(a.word1, b.word1) &&
         same(a.word2, b.word2) && same(a.word3, b.word3) && same(a.rotation, b.rotation);
}

// Styles for texts taken in list order: a text of the same style as the
// text before it (`last`) takes its style, any other a new one. A text
// taken alone gets a new one.
struct Styles {
  const OB_TextAttributes* last = nullptr;
  uint64_t style = 0;
};

// What drawing the glyphs of a text with facts `t` reads of it.
OB_BoxIndexGlyphs DescribeGlyphs(void* member, const OB_BoxIndexText& t, Styles* styles) {
  OB_BoxIndexGlyphs g{};
  if ((t.facts & (OB_TEXT_FACT_PLAIN | OB_TEXT_FACT_BLANK)) != OB_TEXT_FACT_PLAIN) return g;
  const HV_TextObject& text = static_cast<const OB_Object*>(member)->record.text;
  const OB_TextAttributes& a = text.attributes;
  // The first character starts at the location: anchored at the start of
  // the base line, running right (not bottom aligned: the bottom shares
  // the base's anchor but not its line) or down.
  if (a.anchor != 2 || (a.path != 3 && (a.path != 0 || a.vAlign == 5))) return g;
  g.chars = text.content.text;
  g.x = text.content.location.x;
  g.y = text.content.location.y;
  if (styles->last == nullptr || !SameStyle(*styles->last, a)) styles->style = ++g_lastStyle;
  styles->last = &a;
  g.style = styles->style;
  return g;
}

// Takes the text facts of the members marked since they were taken afresh,
// or of every member when too many were marked to look for them.
void DescribeTexts(OB_BoxIndex* index) {
  const int32_t n = index->changedCount;
  Styles styles;
  // Only texts have facts; the others keep none.
  if (n > OB_BOX_INDEX_MARKED) {
    for (int32_t i = 0; i < index->count; ++i) {
      const int32_t t = OB_BoxIndexTextPlace(index, i);
      if (t < 0) continue;
      index->texts[t] = DescribeText(index->entries[i].member);
      index->glyphs[t] = DescribeGlyphs(index->entries[i].member, index->texts[t], &styles);
    }
  } else {
    for (int32_t i = 0; i < index->count; ++i) {
      const int32_t t = OB_BoxIndexTextPlace(index, i);
      if (t < 0) continue;
      const void* member = index->entries[i].member;
      if (std::find(index->changed, index->changed + n, member) != index->changed + n) {
        index->texts[t] = DescribeText(index->entries[i].member);
        Styles alone;
        index->glyphs[t] = DescribeGlyphs(index->entries[i].member, index->texts[t], &alone);
      }
    }
  }
  index->textsStale = 0;
  index->changedCount = 0;
}

void Stamp(OB_BoxIndex* index, const OB_Sheet* sheet) {
  index->listChanges = sheet->objects.changes;
  index->extentChanges = sheet->extentChanges;
  index->head = sheet->objects.head;
  index->tail = sheet->objects.tail;
  index->listCount = sheet->objects.count;
}

// The union of each run's boxes; the runs' bits were set as the entries
// were taken.
void BuildBlocks(OB_BoxIndex* index) {
  const int32_t n = (index->count + OB_BOX_INDEX_BLOCK - 1) / OB_BOX_INDEX_BLOCK;
  for (int32_t b = 0; b < n; ++b) {
    OB_BoxIndexBlock& block = index->blocks[b];
    block.box[0] = block.box[1] = INFINITY;
    block.box[2] = block.box[3] = -INFINITY;
    block.always = 0;
    const int32_t end = std::min(index->count, (b + 1) * OB_BOX_INDEX_BLOCK);
    for (int32_t i = b * OB_BOX_INDEX_BLOCK; i < end; ++i) {
      const OB_BoxIndexEntry& e = index->entries[i];
      if (!OB_BoxIndexIsBoxed(index, i) || std::isnan(e.box[0]) || std::isnan(e.box[1]) || std::isnan(e.box[2]) ||
          std::isnan(e.box[3])) {
        block.always = 1;
        continue;
      }
      block.box[0] = std::min(block.box[0], e.box[0]);
      block.box[1] = std::min(block.box[1], e.box[1]);
      block.box[2] = std::max(block.box[2], e.box[2]);
      block.box[3] = std::max(block.box[3], e.box[3]);
    }
  }
}

// The indexes whose grid waits for its lists, oldest first.
struct PendingGrids {
  OB_BoxIndex* head = nullptr;
  OB_BoxIndex* tail = nullptr;
};
PendingGrids g_pending;

void StopPending(OB_BoxIndex* index) {
  if (index->pendingPrev == nullptr && g_pending.head != index) return;
  (index->pendingPrev != nullptr ? index->pendingPrev->pendingNext : g_pending.head) =
      index->pendingNext;
  (index->pendingNext != nullptr ? index->pendingNext->pendingPrev : g_pending.tail) =
      index->pendingPrev;
  index->pendingPrev = index->pendingNext = nullptr;
}

void StartPending(OB_BoxIndex* index) {
  if (index->pendingPrev != nullptr || g_pending.head == index) return;
  index->pendingPrev = g_pending.tail;
  (g_pending.tail != nullptr ? g_pending.tail->pendingNext : g_pending.head) = index;
  g_pending.tail = index;
}

void FreeGrid(OB_BoxIndex* index) {
  StopPending(index);
  if (index->grid == nullptr) return;
  std::free(index->grid->cellStart);
  std::free(index->grid->cellItems);
  std::free(index->grid->loose);
  std::free(index->grid->marks);
  std::free(index->grid);
  index->grid = nullptr;
}

bool FiniteBox(const OB_BoxIndex* index, int32_t i) {
  const OB_BoxIndexEntry& e = index->entries[i];
  return OB_BoxIndexIsBoxed(index, i) && std::isfinite(e.box[0]) && std::isfinite(e.box[1]) &&
         std::isfinite(e.box[2]) && std::isfinite(e.box[3]) && e.box[0] <= e.box[2] &&
         e.box[1] <= e.box[3];
}

// The cells over the finite boxes of a large sheet, without their lists
// (ListGrid). False only when memory runs out; a sheet that needs no grid
// gets none.
bool BuildGrid(OB_BoxIndex* index) {
  FreeGrid(index);
  if (index->count < OB_BOX_INDEX_GRID_MIN) return true;
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (int32_t i = 0; i < index->count; ++i) {
    const OB_BoxIndexEntry& e = index->entries[i];
    if (!FiniteBox(index, i)) continue;
    lo[0] = std::min(lo[0], e.box[0]), lo[1] = std::min(lo[1], e.box[1]);
    hi[0] = std::max(hi[0], e.box[2]), hi[1] = std::max(hi[1], e.box[3]);
  }
  if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) return true;
  auto* g = static_cast<OB_BoxIndexGrid*>(std::calloc(1, sizeof(OB_BoxIndexGrid)));
  if (g == nullptr) return false;
  index->grid = g;
  const float w = hi[0] - lo[0], h = hi[1] - lo[1];
  g->cols = w > 0 && std::isfinite(w) ? OB_BOX_INDEX_GRID_SIDE : 1;
  g->rows = h > 0 && std::isfinite(h) ? OB_BOX_INDEX_GRID_SIDE : 1;
  g->x0 = lo[0], g->y0 = lo[1];
  g->cellW = g->cols > 1 ? w / g->cols : 1.0f;
  g->cellH = g->rows > 1 ? h / g->rows : 1.0f;
  if (!(g->cellW > 0) || !(g->cellH > 0)) {
    FreeGrid(index);
    return true;
  }
  return true;
}

// A block of `bytes` from the heap with its whole pages present, for
// arrays filled as soon as they are made: a block this large is mapped
// afresh, and asking the kernel for all its pages in one call costs a
// fraction of taking a fault on each of them as the block is filled. A
// kernel that cannot do so leaves the pages to be faulted in as before.
void* AllocPresent(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr && bytes >= kPresentMin) UT_PopulateWrite(block, bytes);
  return block;
}

// The cells' lists of a grid that has none yet. False when memory runs out,
// leaving the grid without lists.
bool ListGrid(const OB_BoxIndex* index, OB_BoxIndexGrid* g) {
  auto drop = [&] {
    std::free(g->cellStart);
    std::free(g->cellItems);
    std::free(g->loose);
    std::free(g->marks);
    g->cellStart = g->cellItems = g->loose = nullptr;
    g->marks = nullptr;
    g->looseCount = 0;
    return false;
  };
  const int32_t cells = g->cols * g->rows;
  g->cellStart =
      static_cast<int32_t*>(std::calloc(static_cast<size_t>(cells) + 1, sizeof(int32_t)));
  g->marks = static_cast<uint64_t*>(
      std::calloc((static_cast<size_t>(index->count) + 63) / 64, sizeof(uint64_t)));
  if (g->cellStart == nullptr || g->marks == nullptr) return drop();
  // Where each entry goes, worked out once for both passes: its first cell
  // and how many columns and rows past it its range reaches, packed in one
  // word (a range meets at most OB_BOX_INDEX_GRID_SPREAD cells, so neither
  // reach passes 7), or kLoose.
  static_assert(OB_BOX_INDEX_GRID_SPREAD <= 8 &&
                    int64_t{OB_BOX_INDEX_GRID_SIDE} * OB_BOX_INDEX_GRID_SIDE < (int64_t{1} << 24),
                "a cell range is packed in 24 bits of cell and 4 of each reach");
  constexpr uint32_t kLoose = ~0u;
  auto rangeOf = [&](int32_t i) {
    if (!FiniteBox(index, i)) return kLoose;
    const OB_BoxIndexEntry& e = index->entries[i];
    const int32_t x0 = OB_GridCell(e.box[0], g->x0, g->cellW, g->cols),
                  y0 = OB_GridCell(e.box[1], g->y0, g->cellH, g->rows),
                  x1 = OB_GridCell(e.box[2], g->x0, g->cellW, g->cols),
                  y1 = OB_GridCell(e.box[3], g->y0, g->cellH, g->rows);
    if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) > OB_BOX_INDEX_GRID_SPREAD) return kLoose;
    return static_cast<uint32_t>(y0 * g->cols + x0) | static_cast<uint32_t>(x1 - x0) << 24 |
           static_cast<uint32_t>(y1 - y0) << 28;
  };
  // Calls f with each cell of a packed range; returns their count.
  auto forCells = [&](uint32_t r, auto&& f) {
    const int32_t first = static_cast<int32_t>(r & 0xFFFFFF), across = (r >> 24 & 15) + 1,
                  down = (r >> 28) + 1;
    for (int32_t y = 0; y < down; ++y)
      for (int32_t x = 0; x < across; ++x) f(first + y * g->cols + x);
    return int64_t{across} * down;
  };
  struct Freed {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Freed> ranges(
      static_cast<uint32_t*>(AllocPresent(static_cast<size_t>(index->count) * sizeof(uint32_t))));
  if (ranges == nullptr) return drop();
  int64_t items = 0;
  int32_t loose = 0;
  for (int32_t i = 0; i < index->count; ++i) {
    const uint32_t r = ranges[i] = rangeOf(i);
    if (r == kLoose) {
      ++loose;
      continue;
    }
    items += forCells(r, [&](int32_t c) { ++g->cellStart[c + 1]; });
  }
  for (int32_t c = 0; c < cells; ++c) g->cellStart[c + 1] += g->cellStart[c];
  g->loose = static_cast<int32_t*>(AllocPresent(static_cast<size_t>(loose) * sizeof(int32_t)));
  g->cellItems = static_cast<int32_t*>(
      AllocPresent(static_cast<size_t>(std::max<int64_t>(items, 1)) * sizeof(int32_t)));
  if (g->loose == nullptr || g->cellItems == nullptr) return drop();
  // Filled in entry order, so each cell's positions ascend.
  std::vector<int32_t> next(g->cellStart, g->cellStart + cells);
  for (int32_t i = 0; i < index->count; ++i) {
    const uint32_t r = ranges[i];
    if (r == kLoose)
      g->loose[g->looseCount++] = i;
    else
      forCells(r, [&](int32_t c) { g->cellItems[next[c]++] = i; });
  }
  return true;
}

// The index's arrays are large blocks (UT_AllocBulk): an index over
// thousands of members is filled once, a huge page at a time.
template <typename T>
bool Regrow(T** block, int64_t from, int64_t to) {
  void* grown = UT_ReallocBulk(*block, static_cast<size_t>(from) * sizeof(T),
                               static_cast<size_t>(to) * sizeof(T));
  if (grown == nullptr) return false;
  *block = static_cast<T*>(grown);
  return true;
}

// Regrows two arrays kept side by side, `a` from aFrom to aTo elements and
// `b` from bFrom to bTo. If `a` cannot grow both stay as they were; if `b`
// cannot, both are freed at the sizes they then have and left null, and the
// caller forgets the index.
template <typename A, typename B>
bool RegrowBoth(A** a, int64_t aFrom, int64_t aTo, B** b, int64_t bFrom, int64_t bTo) {
  if (!Regrow(a, aFrom, aTo)) return false;
  if (Regrow(b, bFrom, bTo)) return true;
  UT_FreeBulk(*a, static_cast<size_t>(aTo) * sizeof(A));
  UT_FreeBulk(*b, static_cast<size_t>(bFrom) * sizeof(B));
  *a = nullptr;
  *b = nullptr;
  return false;
}

int64_t Runs(int64_t entries) {
  return (entries + OB_BOX_INDEX_BLOCK - 1) / OB_BOX_INDEX_BLOCK;
}

// Makes room for one more text's facts and glyphs, the member at entry
// `at` of a list of `members`. The first text makes room for every member
// still to come, so a load's index takes its texts in one block that is
// never copied; the room not used is never touched. Past that (the list
// grew since) they grow by doubling.
bool RoomForText(OB_BoxIndex* index, int32_t at, int32_t members) {
  if (index->textCount < index->textCapacity) return true;
  const int64_t grown = index->textCapacity == 0 ? std::max<int64_t>(int64_t{members} - at, 1)
                                                 : int64_t{index->textCapacity} * 2;
  if (grown > INT32_MAX / static_cast<int64_t>(sizeof(OB_BoxIndexGlyphs))) return false;
  if (!RegrowBoth(&index->texts, index->textCapacity, grown, &index->glyphs, index->textCapacity,
                  grown)) {
    if (index->texts == nullptr) index->textCapacity = index->textCount = 0;
    return false;
  }
  index->textCapacity = static_cast<int32_t>(grown);
  return true;
}

bool Rebuild(OB_BoxIndex* index, OB_Sheet* sheet) {
  index->count = 0;
  index->textCount = 0;
  Styles styles;
  for (OB_ListLink* l = sheet->objects.head; l != nullptr; l = l->next) {
    if (index->count == index->capacity) {
      // First the list's own count, so that a load's index is made in one
      // block of the right size: a sheet of one picture of a drawing opened
      // a sheet a picture holds a few members, and an index of room for
      // many would be most of its memory.
      const int64_t grown = index->capacity == 0 ? std::max<int64_t>(sheet->objects.count, 1)
                                                 : int64_t{index->capacity} * 2;
      if (grown > INT32_MAX / static_cast<int64_t>(sizeof(OB_BoxIndexEntry))) return false;
      if (!RegrowBoth(&index->entries, index->capacity, grown, &index->blocks,
                      Runs(index->capacity), Runs(grown))) {
        if (index->entries == nullptr) index->capacity = index->count = 0;
        return false;
      }
      index->capacity = static_cast<int32_t>(grown);
    }
    void* member = OB_RecordOfLink(l);
    const int32_t i = index->count;
    OB_BoxIndexBlock& run = index->blocks[i / OB_BOX_INDEX_BLOCK];
    const uint32_t bit = uint32_t{1} << (i % OB_BOX_INDEX_BLOCK);
    if (bit == 1) run.boxed = run.texts = 0, run.firstText = index->textCount;
    bool boxed = false;
    index->entries[i] = Describe(member, &boxed);
    if (boxed) run.boxed |= bit;
    if (OB_RecordKind(member) == OB_KIND_TEXT) {
      if (!RoomForText(index, i, sheet->objects.count)) return false;
      const int32_t t = index->textCount++;
      run.texts |= bit;
      index->texts[t] = DescribeText(member);
      index->glyphs[t] = DescribeGlyphs(member, index->texts[t], &styles);
    }
    ++index->count;
  }
  index->textsStale = 0;
  index->changedCount = 0;
  BuildBlocks(index);
  if (!BuildGrid(index)) return false;
  // The grid's lists wait for the viewer's idle time or the first walk
  // under a small clip, whichever comes first.
  if (index->grid != nullptr) StartPending(index);
  Stamp(index, sheet);
  return true;
}

#ifndef NDEBUG
// Debug builds check every reuse against the list: an edit that changes a
// listed object's extent or the list without moving the counts would
// otherwise show only as a piece of picture missing after a pan.
void CheckReuse(const OB_BoxIndex* index, OB_Sheet* sheet) {
  int32_t i = 0;
  OB_ListLink* l = sheet->objects.head;
  uint64_t lastStyle = 0;
  const OB_TextAttributes* lastAttributes = nullptr;
  for (; l != nullptr && i < index->count; l = l->next, ++i) {
    bool boxed = false;
    const OB_BoxIndexEntry now = Describe(OB_RecordOfLink(l), &boxed);
    const OB_BoxIndexEntry& kept = index->entries[i];
    if (kept.member != now.member || OB_BoxIndexIsBoxed(index, i) != boxed ||
        (boxed && std::memcmp(kept.box, now.box, sizeof now.box) != 0))
      break;
    if ((OB_BoxIndexTextPlace(index, i) >= 0) != (OB_RecordKind(now.member) == OB_KIND_TEXT))
      break;
    const OB_BoxIndexText text = DescribeText(now.member);
    const OB_BoxIndexText& keptText = OB_BoxIndexTextOf(index, i);
    if (keptText.facts != text.facts || keptText.colour != text.colour ||
        std::memcmp(&keptText.height, &text.height, sizeof text.height) != 0)
      break;
    // Texts of one style have the same attributes but for their colours.
    Styles styles;
    const OB_BoxIndexGlyphs glyphs = DescribeGlyphs(now.member, text, &styles);
    const OB_BoxIndexGlyphs& keptGlyphs = OB_BoxIndexGlyphsOf(index, i);
    if ((keptGlyphs.style == 0) != (glyphs.style == 0) || keptGlyphs.chars != glyphs.chars ||
        std::memcmp(&keptGlyphs.x, &glyphs.x, sizeof glyphs.x) != 0 ||
        std::memcmp(&keptGlyphs.y, &glyphs.y, sizeof glyphs.y) != 0)
      break;
    if (keptGlyphs.style == 0) continue;
    const auto* a = &static_cast<const OB_Object*>(now.member)->record.text.attributes;
    if (lastStyle == keptGlyphs.style && !SameStyle(*a, *lastAttributes)) break;
    lastStyle = keptGlyphs.style, lastAttributes = a;
  }
  if (l == nullptr && i == index->count) return;
  UT_Diagnostic("[OB_GetSheetBoxIndex] ***box index of sheet %p out of date at member %d***\n",
                static_cast<void*>(sheet), static_cast<int>(i));
  std::abort();
}
#endif

}  // namespace

namespace {

// Members a sheet may hold and still be drawn from its list alone.
constexpr int32_t kListWalkMembers = 8;

// The entries still describe the sheet's list and extents.
bool EntriesHold(const OB_BoxIndex* index, const OB_Sheet* sheet) {
  return index->listChanges == sheet->objects.changes &&
         index->extentChanges == sheet->extentChanges && index->head == sheet->objects.head &&
         index->tail == sheet->objects.tail && index->listCount == sheet->objects.count;
}

}  // namespace

int OB_BoxIndexIsCurrent(const OB_BoxIndex* index, const OB_Sheet* sheet) {
  return index != nullptr && sheet != nullptr && EntriesHold(index, sheet) && index->textsStale == 0
             ? 1
             : 0;
}

void OB_MarkSheetTextFactsChanged(void* record) {
  if (record == nullptr) return;
  OB_Sheet* sheet = OB_RecordKind(record) == OB_KIND_SHEET ? static_cast<OB_Sheet*>(record)
                                                           : OB_OwnerSheetOfRecord(record);
  if (sheet == nullptr || OB_RecordKind(sheet) != OB_KIND_SHEET ||
      OB_SheetMoreOf(sheet)->boxIndex == nullptr)
    return;
  OB_BoxIndex* index = sheet->more->boxIndex;
  if (index->textsStale == 0) index->changedCount = 0;
  index->textsStale = 1;
  if (record != sheet && index->changedCount < OB_BOX_INDEX_MARKED)
    index->changed[index->changedCount++] = record;
  else
    index->changedCount = OB_BOX_INDEX_MARKED + 1;
}

OB_BoxIndex* OB_GetSheetBoxIndex(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return nullptr;
  // The shared record of a sheet without its own holds no index.
  OB_BoxIndex* index = sheet->more != nullptr ? sheet->more->boxIndex : nullptr;
  if (index != nullptr && index->walking > 0) return nullptr;
  // A sheet of a few members is walked through its list: an index would
  // save nothing and cost a block per sheet (a drawing of many pictures
  // holds that many such sheets).
  if (sheet->objects.count <= kListWalkMembers) {
    if (index != nullptr) OB_ForgetSheetBoxIndex(sheet);
    return nullptr;
  }
  if (index != nullptr && EntriesHold(index, sheet)) {
    if (index->textsStale != 0) DescribeTexts(index);
#ifndef NDEBUG
    CheckReuse(index, sheet);
#endif
    return index;
  }
  if (index == nullptr) {
    OB_SheetMore* more = OB_OwnSheetMore(sheet);
    if (more == nullptr) return nullptr;
    index = static_cast<OB_BoxIndex*>(std::calloc(1, sizeof(OB_BoxIndex)));
    if (index == nullptr) return nullptr;
    more->boxIndex = index;
  }
  if (!Rebuild(index, sheet)) {
    OB_ForgetSheetBoxIndex(sheet);
    return nullptr;
  }
  return index;
}

int OB_ListBoxIndexGrid(OB_BoxIndex* index) {
  if (index == nullptr) return 0;
  // Asked for once, here or by the idle work, an index waits no longer.
  StopPending(index);
  if (index->grid == nullptr) return 0;
  if (index->grid->cellStart != nullptr) return 1;
  return ListGrid(index, index->grid) ? 1 : 0;
}

int OB_BoxIndexGridsPending(void) {
  return g_pending.head != nullptr ? 1 : 0;
}

void OB_ListPendingBoxIndexGrids(void) {
  // Each call takes the head off the list, so the loop ends.
  while (g_pending.head != nullptr) OB_ListBoxIndexGrid(g_pending.head);
}

void OB_ForgetSheetBoxIndex(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || sheet->more == nullptr ||
      sheet->more->boxIndex == nullptr)
    return;
  OB_BoxIndex*& index = sheet->more->boxIndex;
  FreeGrid(index);
  UT_FreeBulk(index->entries, static_cast<size_t>(index->capacity) * sizeof(OB_BoxIndexEntry));
  UT_FreeBulk(index->texts, static_cast<size_t>(index->textCapacity) * sizeof(OB_BoxIndexText));
  UT_FreeBulk(index->glyphs, static_cast<size_t>(index->textCapacity) * sizeof(OB_BoxIndexGlyphs));
  UT_FreeBulk(index->blocks, static_cast<size_t>(Runs(index->capacity)) * sizeof(OB_BoxIndexBlock));
  std::free(index);
  index = nullptr;
}
