// The object-model drawing traversal: entry points, preparation of the
// context for a window and sheet, and the walkers over windows, sheets,
// groups and graphic objects.
#include "DID/draw/ob_draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_draw_kind.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_text.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw_internal.h"
#include "geom/hitrgn.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Whether two boxes {x1, y1, x2, y2} have the same bits.
bool SameBox(const float* a, const float* b) {
  return std::memcmp(a, b, 4 * sizeof(float)) == 0;
}

// Stands in for a window without a select colour.
char g_redName[] = "red";
OB_ColorEntry g_localRed{g_redName, 255, 0, 0};

OB_ColorEntry* SelectColourOf(OB_Window* window) {
  OB_ColorEntry* entry = nullptr;
  if (window != nullptr) OB_GetSelectColor(window, &entry);
  return entry;
}

// A window's select colour, looked up when a sheet first draws: a walk over
// the window's sheets asks for it once, and not for sheets that draw
// nothing.
class SelectColour {
 public:
  explicit SelectColour(OB_Window* window) : window_(window) {}
  OB_ColorEntry* Get() {
    if (!found_) {
      entry_ = SelectColourOf(window_);
      found_ = true;
    }
    return entry_;
  }

 private:
  OB_Window* window_;
  OB_ColorEntry* entry_ = nullptr;
  bool found_ = false;
};

int DrawSheet(const OB_DrawArgs& args, OB_Sheet* sheet, SelectColour& select);

int DrawModeOfApplication() {
  const uint32_t mode = OB_GetApplicationMode();
  if (mode & OB_SELECT_HIGHLIGHT_STYLE) return 2;
  if (mode & OB_SELECT_HIGHLIGHT_COLOR) return 1;
  return 0;
}

// The window an object is drawn in: a window is its own, a view's owner,
// otherwise the window of the object's sheet.
OB_Window* WindowOf(void* object) {
  OB_Window* window = nullptr;
  OB_GetObjectWindow(object, &window);
  return window;
}

OB_DrawArgs MakeArgs(DID_Context* ctx, OB_Window* window, int mode, int prepared,
                     const UT_Point* c1, const UT_Point* c2, int kindMask, OB_DrawHookFn hook) {
  OB_DrawArgs a{};
  a.context = ctx;
  a.mode = mode;
  a.modeFlag = mode == 1 ? 0 : 1;
  a.prepared = prepared;
  a.corner1 = c1;
  a.corner2 = c2;
  a.window = window;
  a.kindMask = kindMask;
  a.hook = hook;
  return a;
}

bool IsSelected(const OB_Object* object) {
  return (object->state & OB_OBJECT_SELECTED) != 0;
}

// Draws one member of a sheet or group list: symbol instances through their
// library, everything else as a graphic object. Selection marks of a
// selected instance when `marks` is set.
int DrawGraphicObject(const OB_DrawArgs& args, OB_Object* object, OB_ColorEntry* selectColour,
                      bool boxMet, const float* metBox = nullptr);

// `boxMet`: the caller has just found the member's box meeting the current
// clip, and nothing has run since that could change the clip. `metBox`: a
// box the caller has just found meeting it so: a member with the same box
// meets it too.
int DrawMember(const OB_DrawArgs& args, void* member, OB_ColorEntry* selectColour, bool marks,
               bool boxMet = false, const float* metBox = nullptr) {
  if (OB_RecordKind(member) == OB_KIND_SYMBOL_INSTANCE) {
    auto* instance = static_cast<OB_Object*>(member);
    auto* record = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(instance));
    const int r = OB_DrawSymbolInstance(args, record->symbol, 0, record, instance);
    if (marks && r == 0 && IsSelected(instance) && args.drawMode == 0)
      OB_DrawSelectionMarks(args.context, instance, selectColour);
    return r;
  }
  return DrawGraphicObject(args, static_cast<OB_Object*>(member), selectColour, boxMet, metBox);
}

// What a walk drawing plain texts without the general set-up reads of the
// draw and the context, taken at its start and again after each member
// drawn the general way (which may run anything): whether such texts are
// drawn so (a draw with no hook or filter that draws texts, outside a
// symbol, without text halos), what gathering their bars reads of the
// context, and whether the application's line style variant is set.
struct PlainTexts {
  bool drawn = false;
  bool variantSet = false;
  DID_TextBarView view;

  void Take(const OB_DrawArgs& args) {
    const OB_DrawingState* state = OB_GetDrawingState();
    drawn = args.hook == nullptr && args.filter == nullptr &&
            (args.kindMask & OB_DrawKindBit(OB_KIND_TEXT)) != 0 && !state->inSymbol &&
            state->textHalos != 1;
    variantSet = false;
    DID_TakeTextBarView(args.context, &view);
  }
};

// A text whose box was just found meeting the clip and that the sheet's
// box index shows plain (one line, not hidden, selected or grouped), drawn
// without the set-up the general way takes for every object, when `plain`
// shows such texts drawn so: from what the index keeps of it (`facts`, and
// `box`, its entry's box) without looking at its state, group or
// characters, its bar gathered into `run` when it is too small to read,
// reading nothing of the object. As DID_DrawOneLineText answers: 2
// gathered, 1 drawn, 0 failed, -1 when the text is to be drawn the general
// way. Drawing a text changes neither the clip nor the sheet.
int DrawPlainText(const OB_DrawArgs& args, OB_Object* object, const OB_BoxIndexText& facts,
                  const OB_BoxIndexGlyphs& glyphs, const float* box, PlainTexts* plain,
                  DID_TextBarRun* run) {
  if (!plain->drawn) return -1;
  if (!plain->variantSet) {
    if (OB_Application* app = OB_GetApplication())
      DID_SetLineStyleVariant(args.context, app->caterpillarLineStyles);
    plain->variantSet = true;
  }
  const int gathered = DID_GatherTextBar(&plain->view, box, facts, &object->record.text, run);
  if (gathered >= 0) return gathered;
  return DID_DrawPlainText(args.context, &object->record.text, facts, &glyphs, run, args.modeFlag);
}

// Walks a sheet's members through its box index: a boxed member whose box
// misses the current clip is passed over as OB_DrawGraphicObject would pass
// it (its result, 1, becomes `last`), every other member is drawn in list
// order. A run of entries whose block box misses the clip is passed over
// with one test; on a large sheet under a clip covering few of its grid's
// cells only the entries listed under those cells are visited. The clip is
// taken again after each member drawn, as drawing may change it.
// When something run during the walk (an interrupt callback, a member's own
// drawing) changed the list or an extent, the entries no longer hold: `next`
// receives the link after the member just drawn, and the caller goes on
// along the list. 2 when the interrupt callback stopped the walk, else 0
// with `next` null or the link to go on from.
bool SameCullRects(const DID_CullRects& a, const DID_CullRects& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.left[i] != b.left[i] || a.right[i] != b.right[i] || a.bottom[i] != b.bottom[i] ||
        a.top[i] != b.top[i])
      return false;
  return true;
}

// The entries a walk under the clip must visit, from the sheet's grid:
// those listed under the cells the clip's rectangles meet, and the loose
// ones, marked in the grid's marks; the marked words lie in [*first, *last).
// False when the grid would not save work (no grid, a clip that is not
// finite or covers a large part of the cells) or its lists cannot be made:
// the walk then goes through every entry, and nothing is marked. The
// grid's lists are made here, the first time a walk can use them.
bool MarkGridCandidates(OB_BoxIndex* index, const DID_CullRects& clip, int32_t* first,
                        int32_t* last) {
  const OB_BoxIndexGrid* g = index->grid;
  if (g == nullptr || clip.count == 0) return false;
  struct Cells {
    int32_t x0, y0, x1, y1;
  } cells[DID_MAX_CLIP_RECTS];
  int64_t covered = 0;
  for (int r = 0; r < clip.count; ++r) {
    if (!std::isfinite(clip.left[r]) || !std::isfinite(clip.right[r]) ||
        !std::isfinite(clip.bottom[r]) || !std::isfinite(clip.top[r]))
      return false;
    cells[r] = {OB_GridCell(clip.left[r], g->x0, g->cellW, g->cols),
                OB_GridCell(clip.bottom[r], g->y0, g->cellH, g->rows),
                OB_GridCell(clip.right[r], g->x0, g->cellW, g->cols),
                OB_GridCell(clip.top[r], g->y0, g->cellH, g->rows)};
    covered += int64_t{cells[r].x1 - cells[r].x0 + 1} * (cells[r].y1 - cells[r].y0 + 1);
  }
  if (covered * 4 > int64_t{g->cols} * g->rows || OB_ListBoxIndexGrid(index) == 0) return false;
  int32_t lo = INT32_MAX, hi = -1;
  auto mark = [&](const int32_t* from, const int32_t* to) {
    if (from == to) return;
    for (const int32_t* k = from; k != to; ++k) g->marks[*k >> 6] |= uint64_t{1} << (*k & 63);
    lo = std::min(lo, from[0]);  // each list ascends
    hi = std::max(hi, to[-1]);
  };
  mark(g->loose, g->loose + g->looseCount);
  for (int r = 0; r < clip.count; ++r)
    for (int32_t y = cells[r].y0; y <= cells[r].y1; ++y)
      for (int32_t x = cells[r].x0; x <= cells[r].x1; ++x) {
        const int32_t c = y * g->cols + x;
        mark(g->cellItems + g->cellStart[c], g->cellItems + g->cellStart[c + 1]);
      }
  *first = hi < 0 ? 0 : lo >> 6;
  *last = hi < 0 ? 0 : (hi >> 6) + 1;
  return true;
}

// Asks for the memory of members drawn soon while entry i is drawn, as a
// walk through a whole sheet reads each member's block, and a text's
// characters, once: the block of the member `kAhead` entries on, and the
// characters of the text half as far on, whose block was asked for
// before. Nothing is asked for a member whose box misses the clip, which
// is passed over, nor for a plain text too small to read, whose bar is
// drawn from the index alone. Of a plain text, which the walk draws from
// its text record without the object's common fields, only that record,
// and of one with a style in the index, which is most often drawn from the
// index and its characters, only the characters; of a plain text drawn,
// its colour entry too.
void PrefetchAhead(DID_TextBarView* view, const DID_CullRects& clip, const OB_BoxIndex* index,
                   int i) {
  constexpr int kAhead = 16;
  static constexpr OB_BoxIndexText kNoFacts{};
  static constexpr OB_BoxIndexGlyphs kNoGlyphs{};
  const OB_BoxIndexEntry* entries = index->entries;
  const int count = index->count;
  // Each entry's place among the texts is found once: its facts and
  // glyphs are read from it.
  auto wanted = [&](int k, const OB_BoxIndexText& t) {
    if ((t.facts & (OB_TEXT_FACT_PLAIN | OB_TEXT_FACT_OPAQUE)) == OB_TEXT_FACT_PLAIN &&
        DID_TextBarJoinsRun(view, t.height) == 1)
      return false;
    return !OB_BoxIndexIsBoxed(index, k) || clip.Meets(entries[k].box);
  };
  if (const int ahead = i + kAhead; ahead < count) {
    const int32_t t = OB_BoxIndexTextPlace(index, ahead);
    const OB_BoxIndexText& facts = t < 0 ? kNoFacts : index->texts[t];
    if (wanted(ahead, facts) && (t < 0 ? kNoGlyphs : index->glyphs[t]).style == 0) {
      const char* block = static_cast<const char*>(entries[ahead].member);
      size_t from = 0, to = sizeof(OB_Object);
      if ((facts.facts & OB_TEXT_FACT_PLAIN) != 0)
        from = offsetof(OB_Object, record), to = from + sizeof(HV_TextObject);
      for (size_t at = from; at < to; at += 64) __builtin_prefetch(block + at);
      __builtin_prefetch(block + to - 1);
    }
  }
  if (const int half = i + kAhead / 2; half < count && OB_BoxIndexIsBoxed(index, half)) {
    const int32_t t = OB_BoxIndexTextPlace(index, half);
    const OB_BoxIndexText& facts = t < 0 ? kNoFacts : index->texts[t];
    if (!wanted(half, facts)) return;
    // A plain text's colour entry, which the device looks up.
    if (OB_ColorEntry* colour = facts.colour) __builtin_prefetch(colour);
    if (const uint16_t* chars = (t < 0 ? kNoGlyphs : index->glyphs[t]).chars) {
      // The characters of a usual label, which may reach into the next line.
      __builtin_prefetch(chars);
      __builtin_prefetch(chars + 24);
      return;
    }
    const auto* object = static_cast<const OB_Object*>(entries[half].member);
    // Only texts have facts: a plain one's kind is not looked at.
    if ((facts.facts & OB_TEXT_FACT_PLAIN) != 0 || object->kind == OB_KIND_TEXT)
      __builtin_prefetch(object->record.text.content.text);
  }
}

// Indexes of at least this many texts have their glyph records read ahead
// of a walk that draws glyphs (WarmGlyphs).
constexpr int32_t kWarmTexts = 4096;

// Reads the glyph records of the runs meeting the clip in one pass, before
// a walk through every entry that draws the texts' glyphs. Read one at a
// time between drawing texts, records not read since the index was built
// (the first view of a sheet's texts large enough to read, after views
// that drew them as bars from their facts alone) each stall on a memory read,
// which the requests ahead do not hide; read in a row they stream in
// together. Only when the index's first text is drawn as glyphs in this
// view: a sheet's texts mostly share a height.
void WarmGlyphs(DID_TextBarView* view, const DID_CullRects& clip, const OB_BoxIndex* index) {
  if (index->glyphs == nullptr || index->textCount < kWarmTexts) return;
  const OB_BoxIndexText& first = index->texts[0];
  if ((first.facts & OB_TEXT_FACT_PLAIN) == 0 || DID_TextBarJoinsRun(view, first.height) == 1)
    return;
  const int32_t runs = (index->count + OB_BOX_INDEX_BLOCK - 1) / OB_BOX_INDEX_BLOCK;
  uint64_t read = 0;
  for (int32_t b = 0; b < runs; ++b) {
    const OB_BoxIndexBlock& block = index->blocks[b];
    if (block.always == 0 && !clip.Meets(block.box)) continue;
    const OB_BoxIndexGlyphs* g = index->glyphs + block.firstText;
    for (int32_t t = 0, n = OB_BoxIndexCountBits(block.texts); t < n; ++t) read += g[t].style;
  }
  // What was read is of no further use: the empty statement keeps the
  // compiler from leaving the reads out.
  __asm__ volatile("" : : "r"(read));
}

int WalkBoxIndex(const OB_DrawArgs& args, OB_Sheet* sheet, OB_BoxIndex* index,
                 OB_ColorEntry* selectColour, OB_InterruptCounter& interrupt, int* last,
                 OB_ListLink** next) {
  struct Walking {
    OB_BoxIndex* index;
    explicit Walking(OB_BoxIndex* i) : index(i) { ++index->walking; }
    ~Walking() { --index->walking; }
  } walking(index);
  DID_Context* ctx = args.context;
  const OB_BoxIndexEntry* entries = index->entries;
  const int count = index->count;
  *next = nullptr;
  // Bars of small texts wait in a run until another member is drawn or the
  // walk ends; `pending` while the last result in *last is the run's last
  // bar's, which the device gives when the run is drawn.
  struct Bars {
    Bars(DID_Context* c, int* l) : ctx(c), last(l) {}
    DID_Context* ctx;
    int* last;
    bool pending = false;
    DID_TextBarRun run;
    void Draw() {
      if (run.count == 0) return;
      const int r = DID_FlushTextBars(ctx, &run);
      if (pending) *last = r == 1 ? 0 : 1;
      pending = false;
    }
    ~Bars() { Draw(); }
  } bars{ctx, last};
  // A member passed over.
  auto passOver = [&] {
    *last = 1;
    bars.pending = false;
  };
  DID_CullRects clip;
  DID_TakeCullRects(ctx, &clip);
  PlainTexts plain;
  plain.Take(args);
  // Draws entry k and takes the clip again; false when the walk ends there
  // (`result` then holds what it returns): the interrupt callback stopped
  // it, or the entries no longer describe the sheet.
  int result = 0;
  auto draw = [&](int k) {
    const OB_BoxIndexEntry& e = entries[k];
    const bool boxed = OB_BoxIndexIsBoxed(index, k);
    // A boxed entry was tested against the clip just now (its box is the
    // member's extent); the answer holds unless a callback runs first.
    const OB_Window* w = args.window;
    const bool calls = args.hook != nullptr ||
                       (w != nullptr && w->interruptCallback != nullptr && interrupt.counter == 0);
    // What the bars gathered show is on the device before a callback runs.
    if (calls) bars.Draw();
    if (interrupt.Stop(args)) {
      result = 2;
      return false;
    }
    // A member the index shows to be anything but a plain text is drawn
    // the general way.
    const int32_t place = OB_BoxIndexTextPlace(index, k);
    if (place >= 0 && boxed && !calls && (index->texts[place].facts & OB_TEXT_FACT_PLAIN) != 0) {
      const int drawn = DrawPlainText(args, static_cast<OB_Object*>(e.member), index->texts[place],
                                      index->glyphs[place], e.box, &plain, &bars.run);
      if (drawn >= 0) {
        // As DrawGraphicObject answers for a text drawn, or not.
        *last = drawn == 0 ? 1 : 0;
        bars.pending = drawn == 2;
        return true;
      }
    }
    bars.Draw();
    bars.pending = false;
    *last = DrawMember(args, e.member, selectColour, true, boxed && !calls);
    DID_TakeCullRects(ctx, &clip);
    plain.Take(args);
    if (!OB_BoxIndexIsCurrent(index, sheet)) {
      *next = static_cast<OB_RecordHead*>(e.member)->link.next;
      return false;
    }
    return true;
  };
  int i = 0;
  int32_t word = 0, words = 0;
  if (MarkGridCandidates(index, clip, &word, &words)) {
    // The members the grid marked, in list order, each word's marks cleared
    // as it is read (and every word left when the walk ends early). Drawing
    // one may change the clip; the rest of the walk then goes on through
    // every entry after it.
    uint64_t* marks = index->grid->marks;
    struct Unmark {
      uint64_t* marks;
      int32_t& word;
      int32_t words;
      ~Unmark() { std::fill(marks + word, marks + words, uint64_t{0}); }
    } unmark{marks, word, words};
    const DID_CullRects taken = clip;
    i = count;
    int drawnLast = -1;
    bool changed = false;
    for (; word < words && !changed; ++word) {
      uint64_t bits = marks[word];
      marks[word] = 0;
      for (; bits != 0; bits &= bits - 1) {
        const int k = word * 64 + std::countr_zero(bits);
        const OB_BoxIndexEntry& e = entries[k];
        if (OB_BoxIndexIsBoxed(index, k) && !clip.Meets(e.box)) continue;
        if (!draw(k)) return result;
        drawnLast = k;
        if (!SameCullRects(clip, taken)) {
          i = k + 1;
          changed = true;
          break;
        }
      }
    }
    // As in the walk through every entry: the result is the last member's
    // when it was drawn, else 1 for a member passed over.
    if (i == count && drawnLast != count - 1) passOver();
  }
  if (i == 0 && plain.drawn) WarmGlyphs(&plain.view, clip, index);
  for (; i < count; ++i) {
    if (i % OB_BOX_INDEX_BLOCK == 0) {
      const OB_BoxIndexBlock& block = index->blocks[i / OB_BOX_INDEX_BLOCK];
      if (block.always == 0 && !clip.Meets(block.box)) {
        passOver();
        i += OB_BOX_INDEX_BLOCK - 1;
        continue;
      }
    }
    const OB_BoxIndexEntry& e = entries[i];
    if (OB_BoxIndexIsBoxed(index, i) && !clip.Meets(e.box)) {
      passOver();
      continue;
    }
    PrefetchAhead(&plain.view, clip, index, i);
    if (!draw(i)) return result;
  }
  return 0;
}

// The colour rules of one object. False when the object is not to be drawn.
bool ApplyColourRules(const OB_DrawArgs& args, OB_Object* object, OB_ColorEntry* selectColour,
                      bool* selectFlag) {
  OB_DrawingState* state = OB_GetDrawingState();
  DID_Context* ctx = args.context;
  *selectFlag = false;
  if (args.drawMode == 1 && IsSelected(object)) {
    OB_SetOverride(ctx, OB_OVERRIDE_SELECT, selectColour);
    *selectFlag = true;
    return true;
  }
  bool groupColour = false;
  if (OB_Group* group = OB_GetObjectGroupRef(object)) {
    OB_GroupProperties* props = nullptr;
    if (OB_GetGroupProperties(group, &props, OB_GP_VISIBILITY | OB_GP_COLOR | OB_GP_FLASH_COLOR) !=
        0)
      return false;
    struct Free {
      OB_GroupProperties* p;
      ~Free() { OB_FreeGroupProperties(p, OB_GP_VISIBILITY | OB_GP_COLOR | OB_GP_FLASH_COLOR); }
    } release{props};
    if (OB_RecordKind(group->sheet) != OB_KIND_SHEET) return false;
    OB_Window* window = group->sheet->window != nullptr ? group->sheet->window : args.window;
    const int phase = window != nullptr ? window->properties.displayMode : 0;
    const int visibility = props->visibility;
    if (visibility == 0) return false;
    if (visibility == 2 || visibility == 3) state->blinkPending = 1;
    if (visibility == 2 && phase == 2) return false;
    OB_ColorEntry* entry = nullptr;
    if (props->color != nullptr &&
        OB_ColorTableFind(group->sheet->colorTable, props->color, &entry)) {
      OB_SetOverride(ctx, OB_OVERRIDE_GROUP, entry);
      groupColour = true;
    } else if (visibility == 3 && phase == 2 && props->flashColor != nullptr &&
               OB_ColorTableFind(group->sheet->colorTable, props->flashColor, &entry)) {
      OB_SetOverride(ctx, OB_OVERRIDE_FLASH, entry);
      groupColour = true;
    }
  }
  if (!state->sheetOverride && !groupColour && state->inSymbol && state->symbolColor != nullptr)
    OB_SetOverride(ctx, OB_OVERRIDE_SYMBOL, state->symbolColor);
  return true;
}

// Draws a line with a dash pattern first solid in its auxiliary colour, so
// that the gaps between dashes show that colour. 0 when that pass failed.
template <typename Record, typename Draw>
int DrawWithGapColour(const OB_DrawArgs& args, Record* record, Draw draw) {
  OB_LineAttributes& line = record->line;
  const bool dashed = line.lineType > 1 || (line.lineType < 0 && line.dashes);
  if (dashed && line.transparency == 0 && line.auxColor != nullptr && line.auxColor != line.color) {
    const int32_t type = line.lineType;
    OB_ColorEntry* colour = line.color;
    line.lineType = 1;
    line.color = line.auxColor;
    const int r = draw(args, record);
    line.lineType = type;
    line.color = colour;
    if (r != 1) return r;
  }
  return draw(args, record);
}

int NoCull() {
  return OB_GetDrawingState()->inSymbol;
}

// The primitive of a stand-alone arc, polyline, regular polygon or Bezier.
int DrawPlainShape(const OB_DrawArgs& args, OB_Object* object, bool selectFlag, bool boxMet) {
  void* record = OB_KindRecord(object);
  // An extent found meeting the clip is not tested again.
  const int cull = boxMet ? DID_BOX_MET : NoCull();
  OB_FillAttributes* fill = OB_ObjectFillBundle(object);
  const int32_t style = fill != nullptr ? fill->interiorStyle : 0;
  if (selectFlag && fill != nullptr && style == 7) fill->interiorStyle = 2;
  int r = 0;
  switch (object->kind) {
    case OB_KIND_ARC:
      r = DrawWithGapColour(args, static_cast<HV_ArcObject*>(record),
                            [cull](const OB_DrawArgs& a, HV_ArcObject* rec) {
                              return DID_DrawConic(a.context, rec, cull, 3, a.modeFlag, 0);
                            });
      break;
    case OB_KIND_POLYLINE:
      r = DrawWithGapColour(args, static_cast<HV_PolylineObject*>(record),
                            [cull](const OB_DrawArgs& a, HV_PolylineObject* rec) {
                              return DID_DrawPolyline(a.context, rec, cull, 3, a.modeFlag, 0);
                            });
      break;
    case OB_KIND_REGULAR_POLYGON:
      r = DrawWithGapColour(args, static_cast<HV_PolygonObject*>(record),
                            [cull](const OB_DrawArgs& a, HV_PolygonObject* rec) {
                              return DID_DrawRegularPolygon(a.context, rec, cull, 3, a.modeFlag, 0);
                            });
      break;
    case OB_KIND_BEZIER:
      r = DID_DrawPolybezier(args.context, static_cast<HV_BezierObject*>(record), cull, 3,
                             args.modeFlag, 0);
      break;
    default:
      break;
  }
  if (fill != nullptr) fill->interiorStyle = style;
  if (r == 1 && object->kind != OB_KIND_REGULAR_POLYGON) r = OB_DrawLineEndSymbols(args, object);
  return r;
}

// The drawing of a graphic object by its kind, once its attributes are set;
// `boxMet` when its extent is known to meet the current clip. 1 when drawn.
int DrawByKind(const OB_DrawArgs& args, OB_Object* object, bool selectFlag, bool boxMet) {
  DID_Context* ctx = args.context;
  void* record = OB_KindRecord(object);
  const int noCull = NoCull();
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      OB_DrawCallout(args, object);
      return OB_DrawLineEndSymbols(args, object);
    case OB_KIND_CELL_ARRAY:
      return DID_DrawCellArray(ctx, static_cast<HV_CellArrayObject*>(record), noCull, 3,
                               args.modeFlag, 0);
    case OB_KIND_TILE_ARRAY:
      return DID_DrawTileArray(ctx, static_cast<HV_TileArrayObject*>(record), noCull, 3,
                               args.modeFlag, 0);
    case OB_KIND_POLYMARKER: {
      OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
      if (sheet == nullptr) return 0;
      const double reference =
          std::max(sheet->extent[2] - sheet->extent[0], sheet->extent[3] - sheet->extent[1]);
      return DID_DrawPolymarker(ctx, static_cast<HV_PolymarkerObject*>(record), reference, noCull,
                                3, args.modeFlag, 0);
    }
    case OB_KIND_TEXT: {
      OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
      OB_Window* window =
          sheet != nullptr && sheet->window != nullptr ? sheet->window : args.window;
      return OB_DrawText(args, static_cast<HV_TextObject*>(record), window,
                         OB_GetDrawingState()->textHalos, boxMet) == 0
                 ? 1
                 : 0;
    }
    case OB_KIND_ARC:
    case OB_KIND_POLYLINE:
    case OB_KIND_BEZIER:
      if (object->figurePart != OB_FIGURE_NONE) {
        OB_DrawFigure(args, object, selectFlag ? 1 : 0);
        return OB_DrawLineEndSymbols(args, object);
      }
      return DrawPlainShape(args, object, selectFlag, boxMet);
    case OB_KIND_REGULAR_POLYGON:
      return DrawPlainShape(args, object, selectFlag, boxMet);
    default:
      return 0;
  }
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------

int OB_DrawKindBit(int kind) {
  switch (kind) {
    case OB_KIND_ARC:
      return 0x01;
    case OB_KIND_CELL_ARRAY:
      return 0x02;
    case OB_KIND_TILE_ARRAY:
      return 0x04;
    case OB_KIND_CALLOUT:
      return 0x08;
    case OB_KIND_TEXT:
      return 0x10;
    case OB_KIND_REGULAR_POLYGON:
      return 0x20;
    case OB_KIND_POLYLINE:
      return 0x40;
    case OB_KIND_POLYMARKER:
      return 0x80;
    case OB_KIND_BEZIER:
      return 0x400;
    default:
      return 0;
  }
}

OB_OverrideSaver::OB_OverrideSaver(DID_Context* ctx) : context(ctx) {
  DID_GetOverrideColor(ctx, &flags, rgb);
}

OB_OverrideSaver::~OB_OverrideSaver() {
  DID_SetOverrideColor(context, flags, rgb);
}

void OB_SetOverride(DID_Context* ctx, int code, const OB_ColorEntry* entry) {
  if (entry == nullptr) return;
  const int rgb[3] = {entry->red, entry->green, entry->blue};
  DID_SetOverrideColor(ctx, code, rgb);
}

bool OB_InterruptCounter::Stop(const OB_DrawArgs& args) {
  OB_Window* w = args.window;
  if (w == nullptr || w->interruptCallback == nullptr) return false;
  if (counter == 0 && w->interruptCallback(w->interruptData) == 1) return true;
  // The interval is read again after each call; below 1 counts as 1.
  const int interval = std::max(1, static_cast<int>(w->interruptInterval));
  if (++counter >= interval) counter = 0;
  return false;
}

OB_ColorEntry* OB_GetBackgroundColorEntry(DID_Context* ctx, OB_Window* window) {
  if (window == nullptr) return nullptr;
  int r = 0, g = 0, b = 0;
  OB_ColorEntry* entry = nullptr;
  if (DID_GetBackgroundColor(ctx, &r, &g, &b) &&
      OB_ColorTableFindRGB(window->colorTable, r, g, b, &entry))
    return entry;
  if (OB_ColorTableFind(window->colorTable, "white", &entry)) return entry;
  return nullptr;
}

int OB_CollectSelectedPoints(OB_Object* object, float* xy, int max) {
  const int count = OB_GetPointCount(object);
  int n = 0;
  for (int i = 0; i < count && n < max; ++i) {
    const OB_Point* p = OB_GetPointAddress(object, i);
    if (p == nullptr) break;
    if ((p->flags & OB_POINT_SELECTED) == 0) continue;
    xy[2 * n] = p->x;
    xy[2 * n + 1] = p->y;
    ++n;
  }
  return n;
}

void OB_DrawSelectionMarks(DID_Context* ctx, OB_Object* object, OB_ColorEntry* colour) {
  // Points past the buffer get no marks.
  static float xy[2 * OB_SELECTION_MARK_POINTS];
  const int n = OB_CollectSelectedPoints(object, xy, OB_SELECTION_MARK_POINTS);
  if (n > 0) DID_DrawPointMarks(ctx, colour != nullptr ? colour : &g_localRed, xy, n);
}

// ---- preparation ------------------------------------------------------------

int OB_ApplyWindowView(DID_Context* ctx, OB_Window* window, int mode, int kindMask) {
  if (mode == 2 || (window->state & OB_WINDOW_VIEW_CHANGED) == 0) return 0;
  const OB_WindowProperties& p = window->properties;
  if (!DID_SetView(ctx, p.viewWidth, p.viewCenter[0], p.viewCenter[1], p.pixelWidth, p.pixelHeight,
                   nullptr, (kindMask & OB_DRAW_RESET_CLIP) != 0 ? 1 : 0))
    return 1;
  window->state &= ~static_cast<uint32_t>(OB_WINDOW_VIEW_CHANGED);
  return 0;
}

namespace {

// Whether a colour name is "native", which names no override; read only as
// far as it agrees.
bool IsNative(const char* name) {
  static constexpr char kNative[] = "native";
  for (size_t i = 0; i < sizeof kNative; ++i)
    if (name[i] != kNative[i]) return false;
  return true;
}

// Puts the sheet's scale and offset on the view; with `mapClip` the clip
// list follows it to the sheet's coordinates and is applied.
void ComposeSheetTransform(DID_Context* ctx, const OB_Sheet* sheet, bool mapClip) {
  const float s = sheet->properties.scale, ox = sheet->properties.xOffset,
              oy = sheet->properties.yOffset;
  const UT_Transform t{s, 0.0f, 0.0f, s, ox, oy};
  // The inverse of the scale and offset met last: a window's sheets mostly
  // share theirs, and the same bits give the same inverse.
  struct LastInverse {
    uint32_t key[3];
    UT_Transform inverse;
    bool set = false;
  };
  static LastInverse last;
  const uint32_t key[3] = {std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(ox),
                           std::bit_cast<uint32_t>(oy)};
  if (!last.set || key[0] != last.key[0] || key[1] != last.key[1] || key[2] != last.key[2]) {
    UT_Transform inverse{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    OB_InvertTransform(&t, &inverse);
    std::copy(key, key + 3, last.key);
    last.inverse = inverse;
    last.set = true;
  }
  DID_ComposeTransform(ctx, &t, &last.inverse, mapClip ? 1 : 0);
}

}  // namespace

int OB_SetSheetTransform(DID_Context* ctx, OB_Sheet* sheet) {
  ComposeSheetTransform(ctx, sheet, true);
  return 0;
}

int OB_PrepareSheetDrawing(const OB_PrepareRequest* request) {
  if (request == nullptr || request->context == nullptr) return 1;
  DID_Context* ctx = request->context;
  void* object = request->object;
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
  switch (OB_RecordKind(object)) {
    case OB_KIND_WINDOW:
      window = static_cast<OB_Window*>(object);
      break;
    case OB_KIND_SHEET:
      // As OB_GetObjectSheet answers for a sheet.
      OB_SetLastError(0);
      sheet = static_cast<OB_Sheet*>(object);
      break;
    case OB_KIND_HOTSPOT:
    case OB_KIND_LINK:
    case OB_KIND_GROUP:
      OB_GetObjectSheet(object, &sheet);
      break;
    default:
      if (OB_IsGraphicKind(OB_RecordKind(object))) sheet = OB_OwnerSheetOfRecord(object);
      break;
  }
  if (window == nullptr && sheet != nullptr) window = sheet->window;
  if (window == nullptr) return 1;
  if (OB_RecordKind(object) != OB_KIND_WINDOW && sheet == nullptr) return 1;
  if (OB_ApplyWindowView(ctx, window, request->mode, request->kindMask) != 0) return 1;
  if (sheet == nullptr) return 0;
  // A clip to the request's corners replaces the clip list at once, so the
  // list is not first mapped to the sheet and applied for nothing.
  UT_Point a{}, b{};
  const bool clipToCorners = request->corner1 != nullptr && request->corner2 != nullptr &&
                             (request->kindMask & OB_DRAW_RESET_CLIP) != 0 &&
                             OB_WindowToSheetPoint(&a, sheet, request->corner1) == 0 &&
                             OB_WindowToSheetPoint(&b, sheet, request->corner2) == 0;
  ComposeSheetTransform(ctx, sheet, !clipToCorners);
  if (clipToCorners) DID_SetClipRect(ctx, a.x, a.y, b.x, b.y);
  // The sheet's colour override: the window's colour name for its target
  // sheet, else the sheet's own.
  const char* name = nullptr;
  const char* windowName = window->properties.colorName;
  if (window->targetSheet == sheet && windowName != nullptr && !IsNative(windowName))
    name = windowName;
  else
    name = sheet->properties.colorName;
  OB_DrawingState* state = OB_GetDrawingState();
  state->sheetOverride = 0;
  OB_ColorEntry* entry = nullptr;
  if (name != nullptr && !IsNative(name) && OB_ColorTableFind(window->colorTable, name, &entry)) {
    OB_SetOverride(ctx, OB_OVERRIDE_SHEET, entry);
    state->sheetOverride = 1;
  } else {
    DID_SetOverrideColor(ctx, 0, nullptr);
  }
  return 0;
}

int OB_PrepareObjectDrawing(DID_Context* ctx, void* object) {
  OB_SetLastError(0);
  if (ctx == nullptr) return 0;
  OB_Sheet* sheet = nullptr;
  if (OB_GetObjectSheet(object, &sheet) != 0 || sheet == nullptr || sheet->window == nullptr)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_PrepareRequest request{ctx, object, 0, nullptr, nullptr, -1};
  return OB_PrepareSheetDrawing(&request);
}

// ---- walkers ----------------------------------------------------------------

int OB_DrawObjectByKind(const OB_DrawArgs& in, void* object) {
  OB_DrawArgs args = in;
  args.drawMode = DrawModeOfApplication();
  DID_Context* ctx = args.context;
  const int kind = OB_RecordKind(object);
  int result = 1;
  switch (kind) {
    case OB_KIND_WINDOW:
      result = OB_DrawWindow(args, static_cast<OB_Window*>(object));
      OB_SetIdentityTransform(ctx);
      return result;
    case OB_KIND_SHEET:
      args.prepared = 0;
      result = OB_DrawSheet(args, static_cast<OB_Sheet*>(object));
      OB_SetIdentityTransform(ctx);
      return result;
    case OB_KIND_GROUP:
      args.prepared = 0;
      result = OB_DrawGroup(args, static_cast<OB_Group*>(object));
      OB_SetIdentityTransform(ctx);
      return result;
    case OB_KIND_SYMBOL_INSTANCE: {
      // The view must be in place before the symbol's transform goes on it.
      if (!args.prepared) {
        OB_PrepareRequest request{ctx,          object,       args.mode,
                                  args.corner1, args.corner2, args.kindMask};
        if (OB_PrepareSheetDrawing(&request) != 0) return 1;
      }
      OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
      return DrawMember(args, object, SelectColourOf(sheet != nullptr ? sheet->window : nullptr),
                        true);
    }
    default:
      break;
  }
  if (!OB_IsGraphicKind(kind)) return 1;
  if (!args.prepared) {
    OB_PrepareRequest request{ctx, object, args.mode, args.corner1, args.corner2, args.kindMask};
    if (OB_PrepareSheetDrawing(&request) != 0) return 1;
  }
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  return OB_DrawGraphicObject(args, static_cast<OB_Object*>(object),
                              SelectColourOf(sheet != nullptr ? sheet->window : nullptr));
}

int OB_DrawWindow(const OB_DrawArgs& args, OB_Window* window) {
  if (window->sheets.head == nullptr || (window->state & OB_WINDOW_NO_DRAW) != 0) return 0;
  if (!args.prepared) {
    OB_PrepareRequest request{args.context, window,       args.mode,
                              args.corner1, args.corner2, args.kindMask};
    if (OB_PrepareSheetDrawing(&request) != 0) return 1;
  }
  OB_DrawArgs sheetArgs = args;
  sheetArgs.prepared = 0;
  // The window's select colour, looked up once for all its sheets.
  SelectColour selectColour{window};
  int result = 0;
  for (OB_ListLink* l = window->sheets.head; l != nullptr; l = l->next) {
    OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(l);
    // Symbol libraries are drawn where their instances place them, never
    // at their own coordinates.
    if (sheet->properties.type == OB_SHEET_LIBRARY) continue;
    const int r = DrawSheet(sheetArgs, sheet, selectColour);
    if (r == 2) return 2;
    if (r == 1) result = 1;
  }
  return result;
}

int OB_DrawSheet(const OB_DrawArgs& args, OB_Sheet* sheet) {
  SelectColour selectColour{sheet->window};
  return DrawSheet(args, sheet, selectColour);
}

namespace {

int DrawSheet(const OB_DrawArgs& args, OB_Sheet* sheet, SelectColour& select) {
  if (sheet->properties.visibility != 1 || (sheet->flags & OB_SHEET_NO_DRAW) != 0) return 0;
  DID_Context* ctx = args.context;
  if (!args.prepared) {
    OB_PrepareRequest request{ctx, sheet, args.mode, args.corner1, args.corner2, args.kindMask};
    if (OB_PrepareSheetDrawing(&request) != 0) return 1;
  }
  const bool extentMet = (sheet->flags & OB_SHEET_EXTENT_DIRTY) == 0;
  if (extentMet && !DID_IsBoxVisible(ctx, sheet->extent)) return 0;
  OB_ColorEntry* selectColour = select.Get();
  if (OB_IsPlaceholderSheet(sheet))
    return OB_DrawSheetFrame(args, sheet, OB_GetBackgroundColorEntry(ctx, sheet->window));
  OB_InterruptCounter interrupt;
  int last = 0;
  OB_ListLink* l = sheet->objects.head;
  OB_BoxIndex* index = OB_GetDrawingState()->inSymbol ? nullptr : OB_GetSheetBoxIndex(sheet);
  // The first member drawn straight after the extent met the clip meets it
  // too when its box is the extent (a sheet of one object), unless a
  // callback runs first: the hook, or the interrupt callback, which the
  // first member of a sheet calls.
  const OB_Window* w = args.window;
  const bool calls = args.hook != nullptr || (w != nullptr && w->interruptCallback != nullptr);
  const float* metBox = extentMet && !calls ? sheet->extent : nullptr;
  if (index != nullptr) {
    const int walked = WalkBoxIndex(args, sheet, index, selectColour, interrupt, &last, &l);
    if (walked == 2) return 2;
    metBox = nullptr;
  }
  for (; l != nullptr; l = l->next) {
    if (interrupt.Stop(args)) return 2;
    last = DrawMember(args, OB_RecordOfLink(l), selectColour, true, false, metBox);
    metBox = nullptr;
  }
  return last != 0 ? 1 : 0;
}

}  // namespace

int OB_DrawGroup(const OB_DrawArgs& args, OB_Group* group) {
  OB_PrepareRequest request{args.context, group,        args.mode,
                            args.corner1, args.corner2, args.kindMask};
  if (OB_PrepareSheetDrawing(&request) != 0) return 1;
  OB_ColorEntry* selectColour =
      SelectColourOf(group->sheet != nullptr ? group->sheet->window : nullptr);
  OB_Object** objects = nullptr;
  int count = 0;
  if (OB_ListGroupObjects(group, &objects, &count) != 0) return 1;
  OB_InterruptCounter interrupt;
  int last = 0;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    if (interrupt.Stop(args)) {
      result = 2;
      break;
    }
    last = DrawMember(args, objects[i], selectColour, false);
  }
  std::free(objects);
  if (result == 2) return 2;
  return count == 0 || last == 0 ? 0 : 1;
}

namespace {

// OB_DrawGraphicObject; `boxMet` when the caller has just found the
// object's extent meeting the current clip.
int DrawGraphicObject(const OB_DrawArgs& args, OB_Object* object, OB_ColorEntry* selectColour,
                      bool boxMet, const float* metBox) {
  if (args.hook != nullptr) args.hook();
  DID_Context* ctx = args.context;
  OB_OverrideSaver saved(ctx);
  if (object == nullptr || (object->state & OB_OBJECT_HIDDEN) != 0) return 1;
  const int kind = object->kind;
  if (!OB_IsGraphicKind(kind) || kind == OB_KIND_SYMBOL_INSTANCE) return 1;
  OB_DrawingState* state = OB_GetDrawingState();
  if (!state->inSymbol && !boxMet) {
    float box[4];
    if (OB_GetObjectBox(object, box, 0) != 0) return 1;
    if (!(metBox != nullptr && SameBox(box, metBox)) && !DID_IsBoxVisible(ctx, box)) return 1;
  }
  if (args.filter != nullptr && args.filter(object, args.filterData) == 0) return 1;
  // The extent met the clip; what runs from here to the drawing leaves the
  // clip as it is, so the kind's drawing need not test it again.
  const bool met = !state->inSymbol && args.filter == nullptr;
  if (selectColour == nullptr) selectColour = &g_localRed;
  bool selectFlag = false;
  if (!ApplyColourRules(args, object, selectColour, &selectFlag)) return 1;
  if (OB_Application* app = OB_GetApplication())
    DID_SetLineStyleVariant(ctx, app->caterpillarLineStyles);
  if ((args.kindMask & OB_DrawKindBit(kind)) == 0) return 1;
  const int result = DrawByKind(args, object, selectFlag, met);
  if (result == 1 && ((object->state & OB_OBJECT_PARTLY_SELECTED) != 0 ||
                      (IsSelected(object) && args.drawMode == 0)))
    OB_DrawSelectionMarks(ctx, object, selectColour);
  return result != 0 ? 0 : 1;
}

}  // namespace

int OB_DrawGraphicObject(const OB_DrawArgs& args, OB_Object* object, OB_ColorEntry* selectColour) {
  return DrawGraphicObject(args, object, selectColour, false);
}

// ---- entry points -----------------------------------------------------------

int OB_DrawObject(DID_Context* ctx, void* object, int mode, int prepared, int flush,
                  OB_DrawHookFn hook, int doubleBuffer) {
  OB_SetLastError(0);
  if (ctx == nullptr) return 0;
  OB_GetDrawingState()->lastFigure = nullptr;
  if (object == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_Window* window = WindowOf(object);
  if (window == nullptr) return OB_Fail(OB_ERR_BAD_OBJECT);
  DID_Buffer previous = nullptr;
  int previousKind = 0;
  if (doubleBuffer == 1) {
    if (!prepared) {
      OB_PrepareRequest request{ctx, object, mode, nullptr, nullptr, -1};
      if (OB_PrepareSheetDrawing(&request) != 0) return 1;
      prepared = 1;
    }
    if (DID_GetTarget(ctx, &previous, &previousKind) != 1) return 1;
    DID_SaveWindowToOffscreen(ctx, 0);
    hook = nullptr;
  }
  const OB_DrawArgs args = MakeArgs(ctx, window, mode, prepared, nullptr, nullptr, -1, hook);
  const int result = OB_DrawObjectByKind(args, object);
  if (flush) DID_Flush(ctx);
  if (doubleBuffer == 1) {
    DID_SelectTarget(ctx, previous, previousKind);
    DID_BlitBackBuffer(ctx, 0, 0);
  }
  return result == 1 ? 1 : 0;
}

int OB_DrawObjectInRect(DID_Context* ctx, void* object, int mode, int prepared,
                        const UT_Point* corner1, const UT_Point* corner2, OB_DrawHookFn hook,
                        int doubleBuffer) {
  OB_SetLastError(0);
  if (ctx == nullptr || corner1 == nullptr || corner2 == nullptr) return 0;
  OB_GetDrawingState()->lastFigure = nullptr;
  if (object == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_Window* window = WindowOf(object);
  if (window == nullptr) return OB_Fail(OB_ERR_BAD_OBJECT);
  UT_Point clip1{}, clip2{};
  const bool haveClip = DID_GetClipRect(ctx, &clip1, &clip2) == 1;
  DID_Buffer previous = nullptr;
  int previousKind = 0;
  if (doubleBuffer == 1) {
    if (!prepared) {
      OB_PrepareRequest request{ctx, object, mode, corner1, corner2, -1};
      if (OB_PrepareSheetDrawing(&request) != 0) return 1;
      prepared = 1;
    }
    if (DID_GetTarget(ctx, &previous, &previousKind) != 1) return 1;
    DID_SaveWindowToOffscreen(ctx, 0);
    hook = nullptr;
  }
  const OB_DrawArgs args = MakeArgs(ctx, window, mode, prepared, corner1, corner2, -1, hook);
  const int result = OB_DrawObjectByKind(args, object);
  DID_Flush(ctx);
  if (doubleBuffer == 1) {
    DID_SelectTarget(ctx, previous, previousKind);
    DID_SetClipRect(ctx, corner1->x, corner1->y, corner2->x, corner2->y);
    DID_BlitBackBuffer(ctx, 0, 0);
  }
  if (haveClip) DID_SetClipRect(ctx, clip1.x, clip1.y, clip2.x, clip2.y);
  return result == 1 ? 1 : 0;
}

namespace {

// A clipped or region draw: the clip rectangle saved and restored under the
// reset-clip bit, the device flushed after drawing.
int DrawMasked(DID_Context* ctx, void* object, int mode, int prepared, const UT_Point* c1,
               const UT_Point* c2, int kindMask, OB_DrawHookFn hook, OB_DrawFilterFn filter,
               void* filterData) {
  OB_GetDrawingState()->lastFigure = nullptr;
  if (object == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_Window* window = WindowOf(object);
  if (window == nullptr) return OB_Fail(OB_ERR_BAD_OBJECT);
  UT_Point clip1{}, clip2{};
  const bool restore =
      (kindMask & OB_DRAW_RESET_CLIP) != 0 && DID_GetClipRect(ctx, &clip1, &clip2) == 1;
  OB_DrawArgs args = MakeArgs(ctx, window, mode, prepared, c1, c2, kindMask, hook);
  args.filter = filter;
  args.filterData = filterData;
  const int result = OB_DrawObjectByKind(args, object);
  if (restore) DID_SetClipRect(ctx, clip1.x, clip1.y, clip2.x, clip2.y);
  DID_Flush(ctx);
  return result == 1 ? 1 : 0;
}

}  // namespace

int OB_DrawObjectClipped(DID_Context* ctx, void* object, int mode, int prepared,
                         const UT_Point* corner1, const UT_Point* corner2, int kindMask,
                         OB_DrawHookFn hook) {
  OB_SetLastError(0);
  if (ctx == nullptr) return 0;
  return DrawMasked(ctx, object, mode, prepared, corner1, corner2, kindMask, hook, nullptr,
                    nullptr);
}

int OB_DrawObjectIntoRegion(DID_Context* ctx, void* object, int mode, int prepared, int kindMask,
                            HITRGN_Region* region, OB_DrawHookFn hook) {
  OB_SetLastError(0);
  if (ctx == nullptr) return 0;
  if (region == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_RegionFilterData data{};
  DID_GetTransform(ctx, &data.device);
  data.region = region;
  return DrawMasked(ctx, object, mode, prepared, nullptr, nullptr, kindMask, hook,
                    OB_InsideRegionFilter, &data);
}

int OB_DrawObjectRange(DID_Context* ctx, OB_Sheet* sheet, OB_Object* first, OB_Object* last) {
  OB_SetLastError(0);
  if (ctx == nullptr) return 0;
  OB_GetDrawingState()->lastFigure = nullptr;
  if (sheet == nullptr) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || sheet->window == nullptr)
    return OB_Fail(OB_ERR_BAD_OBJECT);
  if ((first != nullptr && !OB_IsGraphicKind(OB_RecordKind(first))) ||
      (last != nullptr && !OB_IsGraphicKind(OB_RecordKind(last))))
    return OB_Fail(OB_ERR_BAD_OBJECT);
  const OB_DrawArgs args = MakeArgs(ctx, sheet->window, 0, 0, nullptr, nullptr, -1, nullptr);
  bool started = first == nullptr;
  int result = 0;
  for (OB_ListLink* l = sheet->objects.head; l != nullptr; l = l->next) {
    void* object = OB_RecordOfLink(l);
    if (!started && object == first) started = true;
    if (!started) continue;
    if (OB_DrawObjectByKind(args, object) == 1 && OB_IsGraphicKind(OB_RecordKind(object)))
      result = 1;
    DID_Flush(ctx);
    if (object == last) break;
  }
  return result;
}

int OB_SetIdentityTransform(DID_Context* ctx) {
  static const UT_Transform identity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  if (ctx == nullptr) return 1;
  DID_ComposeTransform(ctx, &identity, &identity, 1);
  return 0;
}

int OB_ResetDrawingTransform(DID_Context* ctx) {
  OB_SetLastError(0);
  if (ctx == nullptr) {
    OB_SetLastError(OB_ERR_NULL_ARGUMENT);
    return 1;
  }
  OB_SetIdentityTransform(ctx);
  return 0;
}
