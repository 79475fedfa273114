// Text layout: splitting into lines, placing lines and first characters,
// and measuring widths and boxes. Measurements run the kit unrotated at a
// fixed glyph size (the text height becomes kMeasurePixels pixels) and map
// the result back to world units.
#include "DID/draw/did_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_glyph.h"
#include "DID/draw/did_text_internal.h"
#include "fonts/font_list.h"
#include "model/ob_kinds.h"
#include "platform/fontkit/tdis.h"

namespace {

constexpr double kMeasurePixels = 1000.0;
constexpr double kTwoPi = 6.2831855;

bool IsEmpty(const HV_TextObject* t) {
  return !t->content.text || t->content.text[0] == 0;
}

bool Left(int hAlign) {
  return hAlign != 2 && hAlign != 3;
}

// Whether a text's origin is its reference point: anchored at the start of
// its base line (a bottom alignment shares the base's anchor but not its
// line).
bool AtReferencePoint(const OB_TextAttributes* a) {
  return a->anchor == 2 && (a->path == 3 || (a->path == 0 && a->vAlign != 5));
}

// std::fmin and std::fmax without a library call each, for the loop over a
// text's characters: the same answers (a NaN gives the other operand, equal
// operands the first).
double Min(double a, double b) {
  return b < a || a != a ? b : a;
}
double Max(double a, double b) {
  return b > a || a != a ? b : a;
}

// std::hypot of the two, without the library call for a vector along an
// axis, where hypot is exactly the other's magnitude.
double Length(double x, double y) {
  if (y == 0) return std::fabs(x);
  if (x == 0) return std::fabs(y);
  return std::hypot(x, y);
}

void Orientation(const OB_TextAttributes* a, double* base, double* up) {
  double o[6];
  DID_GetTextOrientation(a, o);
  base[0] = o[0], base[1] = o[1], up[0] = o[2], up[1] = o[3];
}

// The face's top and bottom lines in world units: the ascent and descent
// of the text's font at its character height (the height of a capital).
bool FaceLines(const OB_TextAttributes* a, double* ascent, double* descent) {
  if (!(a->height > 0)) return false;
  FONT_Entry* e = DID_ReadyTextFont(a);
  TDIS_Fixed up = 0, down = 0;
  // A face without an ascent gives no lines to place by.
  if (!e || !(e->scale > 0) || !TDIS_GetFontLines(&up, &down) || up <= 0) return false;
  const double em = a->height * e->scale;
  *ascent = up / 65536.0 * em;
  *descent = std::max(down, 0) / 65536.0 * em;
  return true;
}

// TDIS_GetCharMetrics, read from the kit's known answers when it has the
// character's.
int CharMetrics(const TDIS_KnownMetrics& known, uint16_t code, TDIS_CharBox* box,
                TDIS_Fixed* escapement) {
  if (code < 256 && known.state) {
    if (const uint8_t state = known.state[code]) {
      *escapement = known.escapement[code];
      if (state != 1) return 0;
      *box = known.box[code];
      return 1;
    }
  }
  return TDIS_GetCharMetrics(code, box, escapement);
}

// Two doubles handled as one: a box's low or high corner in text space, or
// a pen position. Each lane is computed as the same double alone would be.
using Double2 = double __attribute__((vector_size(16)));

// What a run of characters needs of one character at one font state, as
// pairs for the measuring loop: the low and high corners of its box in
// glyph pixels (for a character without ink from +inf to -inf), and its pen
// step: along the base with the text's advance factor, and down, after the
// text's line step (the pen's y takes it away). Beside them, in the rest of
// its cache line, the kit's escapement and right edge, from which a width
// is measured.
struct alignas(64) RunStep {
  Double2 low, high;  // x1, y1 and x2, y2
  Double2 step;       // stepX and -(lineStep + stepY)
  TDIS_Fixed escapement, xMax;
};
static_assert(sizeof(RunStep) == 64, "a step fills one cache line");

// The steps of the kit's first 256 codes at one font state (the kit's
// answers at one face, named by its face serial, and one matrix, for
// characters moved by one code offset) and one advance factor along the
// base and line step (each the same bits), made as characters are first
// met. Loading a drawing measures every text of a font at the same state,
// so its characters are looked up once. The line feed's code is never
// kept, so that a character the loop finds in the table is never a line
// feed.
struct RunTable {
  uint64_t face = 0;                  // 0: holds nothing
  uint64_t made = 0;                  // which making of a table this is: a new number each time
  uint64_t used = 0;                  // when it was last asked for
  bool reused = false;                // asked for again since made
  double upXScale = 0, upYScale = 0;  // the matrix's other entries
  double glyphScale = 0, verticalShare = 0, hAdvance = 0, lineStep = 0;
  uint16_t offset = 0, lineFeed = 0;  // the code of character 10
  // Which steps are made, a bit per code. A step's x1 is a NaN while it is
  // not made or its character has no box (a made step with a box never
  // is), so that the measuring loop tells a usable step by the value it
  // reads anyway; making the table anew puts the NaN back into the steps
  // made before alone.
  uint64_t madeBits[4] = {};
  RunStep steps[256];

  RunTable() {
    for (RunStep& step : steps) step.low[0] = std::nan("");
  }
  bool Made(uint16_t code) const { return madeBits[code >> 6] >> (code & 63) & 1; }
  void Empty() {
    for (int word = 0; word < 4; ++word) {
      for (uint64_t bits = madeBits[word]; bits; bits &= bits - 1)
        steps[word * 64 + __builtin_ctzll(bits)].low[0] = std::nan("");
      madeBits[word] = 0;
    }
  }
};

// The character's step, from the kit, its escapement set either way; false
// when it has no box.
bool MakeStep(const TDIS_KnownMetrics& known, uint16_t code, const RunTable& table, RunStep* out) {
  TDIS_CharBox b;
  TDIS_Fixed escapement = 0;
  const int boxed = CharMetrics(known, code, &b, &escapement);
  out->escapement = escapement;
  if (!boxed) return false;
  out->xMax = b.xMax;
  if (b.xMax > b.xMin || b.yMax > b.yMin) {
    out->low = Double2{b.xMin / 65536.0, b.yMin / 65536.0};
    out->high = Double2{b.xMax / 65536.0, b.yMax / 65536.0};
  } else {
    out->low = Double2{HUGE_VAL, HUGE_VAL};
    out->high = Double2{-HUGE_VAL, -HUGE_VAL};
  }
  const double esc = escapement;
  const double stepY = table.verticalShare * esc / 65536.0;
  out->step = Double2{esc * table.glyphScale / 65536.0 * table.hAdvance, -(table.lineStep + stepY)};
  return true;
}

// The table's step of a code among the first 256 other than the line
// feed's, made now when it is not made for the table yet.
const RunStep& KeptStep(RunTable* table, const TDIS_KnownMetrics& known, uint16_t code) {
  RunStep& s = table->steps[code];
  if (!table->Made(code)) {
    // A character without a box leaves the NaN in place.
    MakeStep(known, code, *table, &s);
    table->madeBits[code >> 6] |= uint64_t{1} << (code & 63);
  }
  return s;
}

// The step of a character the table does not hold yet (made and kept when
// its code is one of the first 256); false when the character has no box.
bool StepOf(RunTable* table, const TDIS_KnownMetrics& known, uint16_t code, RunStep* out) {
  if (code >= 256 || code == table->lineFeed) return MakeStep(known, code, *table, out);
  const RunStep& s = KeptStep(table, known, code);
  if (std::isnan(s.low[0])) return false;
  *out = s;
  return true;
}

// Whether two doubles have the same bits.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Which of the kept records (each with `used`, when it was last asked for,
// and `reused`) to make anew: the least recently asked for of those not
// asked for again since made, else of all, but never the one asked for
// last. The states texts come back to stay while those of texts met once
// (each squeezed text's own) take turns in the others; a state just made
// stays for the next text, which may come back to it (a squeezed text's
// width is measured at the state its font gives before the box at its
// own, so that these two would otherwise put each other out in turn).
// The records may be kept in place or through pointers (each one made).
template <typename T>
T& Record(T& k) {
  return k;
}
template <typename T>
T& Record(T* k) {
  return *k;
}
template <typename K, size_t N>
auto* Replaced(K (&kept)[N]) {
  static_assert(N > 1, "one record is kept apart");
  using T = std::remove_reference_t<decltype(Record(kept[0]))>;
  const T* last = &Record(kept[0]);
  for (K& k : kept)
    if (Record(k).used > last->used) last = &Record(k);
  T* pick = nullptr;
  for (K& k : kept) {
    T& r = Record(k);
    if (&r != last && !r.reused && (!pick || r.used < pick->used)) pick = &r;
  }
  if (pick) return pick;
  for (K& k : kept) {
    T& r = Record(k);
    if (&r != last && (!pick || r.used < pick->used)) pick = &r;
  }
  return pick;
}

// Font states (face, size and expansion) whose step tables, kit set-ups
// and measures are kept. The texts of a drawing take turns among their
// states, and a state put out by the others before it comes back is set up
// and measured anew each time: a technical illustration's labels in two
// fonts, each beside restricted notes squeezed to a few widths, take turns
// among some seven.
constexpr int kKeptFontStates = 8;

// How many step tables have been made, and how many times one was asked
// for.
struct TableCounts {
  uint64_t made = 0, asked = 0;
};
constinit TableCounts g_tableCounts;

// Marks a kept table as asked for again.
void AskedAgain(RunTable* t) {
  t->used = ++g_tableCounts.asked, t->reused = true;
}

// The kept tables, each made in storage of its own the first time it is
// needed: a load at one font state writes the pages of one table (16 KB of
// steps), not those of all of them.
struct KeptTables {
  int count = 0;  // the first `count` are made
  RunTable* made[kKeptFontStates] = {};
  alignas(RunTable) unsigned char storage[kKeptFontStates][sizeof(RunTable)] = {};
};

// The table of the current font state: a kept one, or (with `make`) one
// made anew, in place of another once all are made.
RunTable* RunTableFor(uint64_t face, const DID_GlyphScales& scales, double glyphScale,
                      double hAdvance, double lineStep, uint16_t offset, bool make) {
  const double verticalShare = scales.verticalShare;
  static constinit KeptTables kept;
  for (int i = 0; i < kept.count; ++i) {
    RunTable& t = *kept.made[i];
    if (t.face == face && t.glyphScale == glyphScale && t.verticalShare == verticalShare &&
        t.upXScale == scales.upXScale && t.upYScale == scales.upYScale &&
        SameBits(t.hAdvance, hAdvance) && SameBits(t.lineStep, lineStep) && t.offset == offset) {
      AskedAgain(&t);
      return &t;
    }
  }
  if (!make) return nullptr;
  RunTable* fresh = nullptr;
  if (kept.count < kKeptFontStates) {
    fresh = new (kept.storage[kept.count]) RunTable;
    kept.made[kept.count++] = fresh;
  }
  RunTable& t = fresh ? *fresh : *Replaced(kept.made);
  t.Empty();
  t.made = ++g_tableCounts.made, t.used = ++g_tableCounts.asked, t.reused = false;
  t.face = face, t.glyphScale = glyphScale, t.verticalShare = verticalShare;
  t.upXScale = scales.upXScale, t.upYScale = scales.upYScale;
  t.hAdvance = hAdvance, t.lineStep = lineStep;
  t.offset = offset, t.lineFeed = static_cast<uint16_t>(10 + offset);
  return &t;
}

// What measuring a text's characters came to: a box, a failure, or (when
// line feeds are watched for) a line feed, which leaves the box unmeasured.
// Measured only from a table: a character the table does not hold (kUnknown)
// leaves the box to be measured with the kit.
enum Measured { kFailed = 0, kMeasured = 1, kLineFeed = 2, kUnknown = 3 };

// The box of a run of characters in text space (glyph pixels, x along the
// base, y along the up vector) and its pen steps in one pass over the
// font state's table; the same arithmetic as the general loop of
// DID_MeasureTextBox, for per-text factors that are all finite: then no
// value is a NaN, and plain comparisons order the boxes as Min and Max
// would. A run without ink has the box 0, 0, 0, 0.
// With tableOnly the kit is not asked (it may hold another face or size):
// a character without a usable step in the table gives kUnknown.
Measured MeasureRun(RunTable* table, const TDIS_KnownMetrics& known, const uint16_t* text,
                    uint16_t offset, bool watchLines, double* box, bool tableOnly = false) {
  // The pen steps along x by adding stepX and along y by taking away
  // lineStep + stepY: adding its negation, which is the same. A step
  // without ink has the box +inf, +inf, -inf, -inf, which the finite pen
  // leaves out of the union. No value here is a NaN or a -0 (the pen
  // starts at +0, a step of zero leaves it there, the steps' edges are whole
  // numbers over 65536), so the running corner may come first in each
  // choice, where the processor's min and max keep it in place. A level run
  // (no line step, no vertical share) keeps the pen's y at +0, and +0 + y is
  // y.
  Double2 pen = {0, 0}, low = {HUGE_VAL, HUGE_VAL}, high = {-HUGE_VAL, -HUGE_VAL};
  auto take = [&](const Double2& stepLow, const RunStep& s) {
    const Double2 boxLow = pen + stepLow, boxHigh = pen + s.high;
    low = low < boxLow ? low : boxLow;
    high = high > boxHigh ? high : boxHigh;
    pen += s.step;
  };
  const RunStep* steps = table->steps;
  for (const uint16_t* c = text; text && *c; ++c) {
    const uint16_t code = static_cast<uint16_t>(*c + offset);
    if (code < 256) {
      const RunStep& kept = steps[code];
      const Double2 stepLow = kept.low;
      if (!std::isnan(stepLow[0])) {
        take(stepLow, kept);
        continue;
      }
    }
    if (watchLines && *c == 10) return kLineFeed;  // never in the table: seen here
    if (tableOnly) return kUnknown;
    RunStep made;
    if (!StepOf(table, known, code, &made)) return kFailed;
    take(made.low, made);
  }
  if (low[0] == HUGE_VAL) low = high = Double2{0, 0};
  box[0] = low[0], box[1] = low[1], box[2] = high[0], box[3] = high[1];
  return kMeasured;
}

// What measuring a text takes from the kit at its font state: the glyph
// scales, the kit's code offset and its known answers. While the kit's
// state serial is the one the last made had after activating (the kit
// holds the same face at the same specs), a text of the same font entry at
// the same scale and expansion activates to the same specs (they follow
// from those alone) and would get the same answers. The kit's answers at
// one matrix of one face (its face serial) are the same whatever the kit
// did between, so step tables are kept by face and matrix, and a set-up
// made before, at the face the kit holds, still names its state's table.
struct MeasureSetUp {
  FONT_Entry* font = nullptr;
  double scale = 0;
  float expansion = 0;
  uint64_t kit = 0;   // the kit's state serial after activating; 0: none kept
  uint64_t face = 0;  // the kit's face serial
  uint64_t used = 0;  // when it was last asked for
  bool reused = false;
  DID_GlyphScales scales{};
  uint16_t offset = 0;
  TDIS_KnownMetrics known{};
};

// The set-ups kept: those made before the last stay, for a squeezed text's
// width after the box of the text before it, at the state of its font.
struct MeasureSetUps {
  MeasureSetUp made[kKeptFontStates];
  MeasureSetUp* last = nullptr;  // the one made last
  uint64_t asked = 0;
};

MeasureSetUps& SetUps() {
  static MeasureSetUps setUps;
  return setUps;
}

bool SameState(const MeasureSetUp& s, const OB_TextAttributes* a, const FONT_Entry* e) {
  return s.font == e && std::memcmp(&s.scale, &e->scale, sizeof s.scale) == 0 &&
         std::memcmp(&s.expansion, &a->expansion, sizeof s.expansion) == 0;
}

// Activates the kit for measuring a text of the readied font entry, or
// finds it activated so by the last set-up; null when it cannot be. With
// `fresh`, whether the set-up was made for a state none kept.
const MeasureSetUp* SetUpMeasuring(const OB_TextAttributes* a, FONT_Entry* e,
                                   bool* fresh = nullptr) {
  MeasureSetUps& m = SetUps();
  const uint64_t serial = TDIS_GetStateSerial();
  if (fresh) *fresh = false;
  if (m.last && m.last->kit == serial && SameState(*m.last, a, e)) return m.last;
  // The state's own set-up made again when kept, else one made in place of
  // another.
  MeasureSetUp* kept = nullptr;
  for (MeasureSetUp& k : m.made)
    if (k.kit && SameState(k, a, e)) kept = &k;
  MeasureSetUp& s = kept ? *kept : *Replaced(m.made);
  if (fresh) *fresh = !kept;
  s.kit = 0, s.used = ++m.asked, s.reused = kept != nullptr;
  m.last = &s;
  DID_GlyphSpec spec{kMeasurePixels * e->scale, a->expansion, 0, 1, 1, 0, 0, DID_GLYPH_SPANS};
  if (!DID_ActivateGlyphFont(&spec)) return nullptr;
  DID_GetGlyphScales(&s.scales);
  s.offset = DID_KitCode(0);
  TDIS_GetKnownMetrics(&s.known);
  s.font = e, s.scale = e->scale, s.expansion = a->expansion;
  s.kit = TDIS_GetStateSerial();
  s.face = TDIS_GetFaceSerial();
  return &s;
}

// A set-up made at the face the kit holds for the text's font state, which
// the kit may have left since: the step tables of that state hold the
// kit's answers at it. Null when there is none. Its known answers are the
// kit's only while the kit's state serial is its own.
MeasureSetUp* KeptSetUp(const OB_TextAttributes* a, const FONT_Entry* e, uint64_t face) {
  MeasureSetUps& m = SetUps();
  for (MeasureSetUp& s : m.made) {
    if (s.kit && face && s.face == face && SameState(s, a, e)) {
      s.used = ++m.asked, s.reused = true;
      return &s;
    }
  }
  return nullptr;
}

// What each step of a text's pen reads at a set-up, and the step table of
// the set-up for them: null when the kit keeps no answers or a factor is
// not finite (the general loops measure then).
struct RunFactors {
  double hAdvance, glyphScale, lineStep, verticalShare;
  RunTable* table;
};
// With `make` false, a table not kept is not made (the result has none).
RunFactors FactorsOf(const OB_TextAttributes* a, const MeasureSetUp& setUp, bool make = true) {
  const DID_GlyphScales& s = setUp.scales;
  RunFactors f{a->hAdvance, s.glyphScale + 1, a->vAdvance * DID_TEXT_LINE_FACTOR * kMeasurePixels,
               s.verticalShare, nullptr};
  if (setUp.known.serial && std::isfinite(f.hAdvance) && std::isfinite(f.glyphScale) &&
      std::isfinite(f.lineStep) && std::isfinite(f.verticalShare))
    f.table = RunTableFor(setUp.face, s, f.glyphScale, f.hAdvance, f.lineStep, setUp.offset, make);
  return f;
}

// The kept set-up and step table the last width was measured from without
// setting the kit up, for the next width at the same font state (entry,
// entry scale and expansion) and advances: the squeezed texts of a drawing
// measure their widths one after another at one state, each between boxes
// at states of their own. They are still KeptSetUp's and the table of its
// factors while the kit holds the same face, the set-up is not made again
// (its kit serial stays) and the table not made anew.
struct KeptWidth {
  MeasureSetUp* setUp = nullptr;
  uint64_t kit = 0;  // the set-up's kit serial
  RunTable* table = nullptr;
  uint64_t made = 0;  // the table's making
  uint64_t face = 0;
  float hAdvance = 0, vAdvance = 0;
};

KeptWidth& KeptWidthOf() {
  static KeptWidth kept;
  return kept;
}

// KeptSetUp and the step table of its factors, FactorsOf(a, *set-up,
// false).table (null when that is null or there is no set-up): the kept
// width's when it holds, asked for again as the searches would.
const MeasureSetUp* KeptWidthSetUp(const OB_TextAttributes* a, const FONT_Entry* e,
                                   RunTable** table) {
  KeptWidth& k = KeptWidthOf();
  const uint64_t face = TDIS_GetFaceSerial();
  if (k.setUp && face && k.face == face && k.setUp->kit == k.kit && k.table->made == k.made &&
      SameState(*k.setUp, a, e) &&
      std::memcmp(&k.hAdvance, &a->hAdvance, sizeof k.hAdvance) == 0 &&
      std::memcmp(&k.vAdvance, &a->vAdvance, sizeof k.vAdvance) == 0) {
    k.setUp->used = ++SetUps().asked, k.setUp->reused = true;
    AskedAgain(k.table);
    *table = k.table;
    return k.setUp;
  }
  MeasureSetUp* kept = KeptSetUp(a, e, face);
  *table = kept ? FactorsOf(a, *kept, false).table : nullptr;
  if (*table) k = KeptWidth{kept, kept->kit, *table, (*table)->made, face, a->hAdvance, a->vAdvance};
  return kept;
}

// The width in glyph pixels of the first n characters at a set-up, each
// escapement times the glyph scale, the last one's replaced by its right
// edge. The escapements and the last character's right edge come from the
// set-up's step table where it keeps them (the kit's answers a box is
// measured from), as the kit gives them. Without `known`, from the table
// alone: false, summing nothing, when it does not hold every character.
bool SumWidth(const MeasureSetUp& setUp, RunTable* table, const TDIS_KnownMetrics* known,
              const uint16_t* text, size_t n, double* sum) {
  const double glyphScale = setUp.scales.glyphScale;
  const uint16_t offset = setUp.offset;  // as in DID_MeasureTextBox
  if (!known) {
    for (size_t i = 0; i < n; ++i) {
      const uint16_t code = static_cast<uint16_t>(text[i] + offset);
      if (code >= 256 || code == table->lineFeed || !table->Made(code)) return false;
    }
  }
  double w = 0, last = 0;
  uint16_t code = 0;
  const RunStep* lastStep = nullptr;  // the last character's, when kept
  for (size_t i = 0; i < n; ++i) {
    code = static_cast<uint16_t>(text[i] + offset);
    TDIS_Fixed escapement = 0;
    if (table && code < 256 && code != table->lineFeed) {
      lastStep = known ? &KeptStep(table, *known, code) : &table->steps[code];
      escapement = lastStep->escapement;
    } else {
      lastStep = nullptr;
      TDIS_CharBox box;
      CharMetrics(*known, code, &box, &escapement);
    }
    last = escapement * glyphScale / 65536.0;
    w += last;
  }
  TDIS_CharBox box;
  if (n > 0 && lastStep) {
    if (!std::isnan(lastStep->low[0])) w -= last - lastStep->xMax / 65536.0;
  } else if (n > 0 && TDIS_GetCharBox(code, &box)) {
    w -= last - box.xMax / 65536.0;
  }
  *sum = w;
  return true;
}

// Width in world units of the first n characters, measured with the kit set
// up as for a text's box (SetUpMeasuring): unrotated, the glyph transform
// the uniform scale kMeasurePixels / height. A text whose characters the
// step table of a set-up kept at the kit's face holds is measured from it
// without setting the kit up again.
bool MeasureWidth(const OB_TextAttributes* a, const uint16_t* text, size_t n, double* width) {
  if (!(a->height > 0)) return false;
  FONT_Entry* e = DID_ReadyTextFont(a);
  if (!e) return false;
  double w = 0;
  RunTable* table = nullptr;
  const MeasureSetUp* kept = KeptWidthSetUp(a, e, &table);
  if (!table || !SumWidth(*kept, table, nullptr, text, n, &w)) {
    const MeasureSetUp* setUp = SetUpMeasuring(a, e);
    if (!setUp) return false;
    SumWidth(*setUp, FactorsOf(a, *setUp).table, &setUp->known, text, n, &w);
  }
  if (w == 0) return false;
  *width = w / (kMeasurePixels / a->height) * std::fabs(a->hAdvance);
  return true;
}

// Stores the box, widened by *grow on every side when grow is given, in one
// store: callers read it in one piece, and a read of four single stores
// just written stalls until they reach memory. Subtracting is adding the negated value.
void StoreBox(const float* b, const float* grow, float* box) {
  using Float4 = float __attribute__((vector_size(16)));
  Float4 v = {b[0], b[1], b[2], b[3]};
  if (grow) v += Float4{-*grow, -*grow, *grow, *grow};
  std::memcpy(box, &v, sizeof v);
}

// Whether the float is finite and not zero of either sign: its bits but the
// sign's lie from the smallest subnormal to the largest finite float.
bool FiniteNonZero(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x7FFFFFFFu) - 1u < 0x7F7FFFFFu;
}

// The box of the corners u1..u2 by v1..v2 of a text that is not turned
// (base along x, up along y), as the general turn of each corner and the
// fmin and fmax of their floats give it, without them: false when it cannot
// be sure to give the same bits. For finite u and v, a corner's
// origin[0] + u * 1 + v * 0 differs from origin[0] + u at most in the sign
// of a zero (likewise in y), and fmin and fmax choose among non-zero finite
// floats as plain comparisons do; a result that is zero or not finite
// takes the general turn.
bool UnturnedBox(const double* or_, const double* origin, double u1, double v1, double u2,
                 double v2, const float* grow, float* box) {
  if (or_[0] != 1 || or_[1] != 0 || or_[2] != 0 || or_[3] != 1) return false;
  if (!std::isfinite(u1) || !std::isfinite(u2) || !std::isfinite(v1) || !std::isfinite(v2))
    return false;
  const float xa = float(origin[0] + u1), xb = float(origin[0] + u2);
  const float ya = float(origin[1] + v1), yb = float(origin[1] + v2);
  if (!FiniteNonZero(xa) || !FiniteNonZero(xb) || !FiniteNonZero(ya) || !FiniteNonZero(yb))
    return false;
  float b[4] = {xa < xb ? xa : xb, ya < yb ? ya : yb, xa < xb ? xb : xa, ya < yb ? yb : ya};
  StoreBox(b, grow, box);
  return true;
}

void FreeLine(HV_TextObject* line) {
  OB_FreeTextString(line->content.text);
}

}  // namespace

DID_TextModule& DID_Text() {
  static DID_TextModule m;
  return m;
}

size_t DID_TextChars(const uint16_t* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

FONT_Entry* DID_ReadyTextFont(const OB_TextAttributes* a) {
  if (!a) return nullptr;
  FONT_Entry* e = OB_TextFontEntry(a);
  if (!e && a->fontName) FONT_FindFontEntry(a->fontName, &e);
  if (!e) e = FONT_GetDefaultEntry();
  if (!e || FONT_ActivateFont(e) != 0) return nullptr;
  return e;
}

uint16_t DID_KitCode(uint16_t c) {
  FONT_AdjustCharCode(&c);
  return c;
}

int DID_TextLength(const uint16_t* text) {
  return static_cast<int>(DID_TextChars(text));
}

int DID_SetInterline(double factor) {
  DID_Text().interline = factor;
  return 1;
}

double DID_GetInterline(void) {
  return DID_Text().interline;
}

int DID_SetTextMatrix(double m0, double m1, double m2, double m3, int on) {
  double* m = DID_Text().matrix;
  if (on) {
    m[0] = m0, m[1] = m1, m[2] = m2, m[3] = m3;
  } else {
    m[0] = 0, m[1] = 1, m[2] = 1, m[3] = 0;
  }
  return 1;
}

int DID_GetTextOrientation(const OB_TextAttributes* a, double* o) {
  if (!o) return 0;
  o[0] = 1, o[1] = 0, o[2] = 0, o[3] = 1, o[4] = 0, o[5] = 0;
  if (!a) return 1;
  double bl = Length(a->baseVector[0], a->baseVector[1]);
  double ul = Length(a->upVector[0], a->upVector[1]);
  if (bl > 0) o[0] = a->baseVector[0] / bl, o[1] = a->baseVector[1] / bl;
  if (ul > 0) o[2] = a->upVector[0] / ul, o[3] = a->upVector[1] / ul;
  return 1;
}

int DID_GetTextWidth(const HV_TextObject* text, const OB_TextAttributes* a, double* width) {
  if (!text || !a || !width) return 0;
  if (IsEmpty(text)) {
    *width = 1;
    return 1;
  }
  return MeasureWidth(a, text->content.text, DID_TextChars(text->content.text), width) ? 1 : 0;
}

int DID_AlignTextOrigin(const HV_TextObject* text, const OB_TextAttributes* a,
                        const double* orientation, double* position) {
  if (!text || !a || !position) return 0;
  position[0] = text->content.location.x;
  position[1] = text->content.location.y;
  if (IsEmpty(text)) return 1;
  if (AtReferencePoint(a)) return 1;
  const int path = a->path, hAlign = a->hAlign, vAlign = a->vAlign;
  double o[6];
  if (!orientation) DID_GetTextOrientation(a, o);
  const double* or_ = orientation ? orientation : o;
  const double h = a->height;
  const size_t n = DID_TextChars(text->content.text);
  double alongBase = 0, alongUp = 0;
  if (path == 0 || path == 1) {
    alongUp = vAlign == 2 ? -h : vAlign == 3 ? -h / 2 : 0;
    // Top and bottom are the face's own lines, above the capitals and below
    // the baseline; without them they fall back to cap and base.
    double ascent = h, descent = 0;
    if ((vAlign == 1 || vAlign == 5) && !FaceLines(a, &ascent, &descent)) ascent = h, descent = 0;
    if (vAlign == 1) alongUp = -ascent;
    if (vAlign == 5) alongUp = descent;
    size_t measured = n;
    if (!Left(hAlign) && text->content.text[n - 1] == '_') --measured;
    double w = 0;
    if (measured == 0 || !MeasureWidth(a, text->content.text, measured, &w)) w = 0;
    if (hAlign == 2) w /= 2;
    if (path == 1)
      alongBase = hAlign == 3 ? -DID_TEXT_COLUMN_WIDTH * h : w - DID_TEXT_COLUMN_WIDTH * h;
    else
      alongBase = Left(hAlign) ? 0 : -w;
  } else {
    double c = DID_TEXT_COLUMN_WIDTH * h;
    alongBase = hAlign == 3 ? -c : hAlign == 2 ? -c / 2 : 0;
    double length = h + h * (std::fabs(a->vAdvance) * DID_TEXT_LINE_FACTOR * (double(n) - 1));
    if (path == 3)
      alongUp = (vAlign == 1 || vAlign == 2) ? -length : vAlign == 3 ? -length / 2 : 0;
    else
      alongUp = (vAlign == 1 || vAlign == 2) ? -h : vAlign == 3 ? length / 2 - h : length - h;
  }
  position[0] += alongBase * or_[0] + alongUp * or_[2];
  position[1] += alongBase * or_[1] + alongUp * or_[3];
  return 1;
}

int DID_GetTextContinuation(const HV_TextObject* text, const OB_TextAttributes* a,
                            double* position) {
  if (!text || !a || !position) return 0;
  position[0] = text->content.location.x;
  position[1] = text->content.location.y;
  const int path = a->path, hAlign = a->hAlign, vAlign = a->vAlign;
  if (IsEmpty(text) || (hAlign == 3 && path == 0) || (hAlign == 1 && path == 1) ||
      (vAlign == 5 && path == 2) || (vAlign == 1 && path == 3))
    return 1;
  double base[2], up[2];
  Orientation(a, base, up);
  const double h = a->height;
  double alongBase = 0, alongUp = 0;
  if (path == 2 || path == 3) {
    alongUp = double(DID_TextChars(text->content.text)) * DID_TEXT_LINE_FACTOR * a->vAdvance * h;
    if (vAlign == 3) alongUp /= 2;
  } else {
    double w = 0;
    if (!MeasureWidth(a, text->content.text, DID_TextChars(text->content.text), &w)) w = 0;
    if (hAlign == 2) w /= 2;
    alongBase = path == 1 ? -w : w;
  }
  position[0] += alongBase * base[0] + alongUp * up[0];
  position[1] += alongBase * base[1] + alongUp * up[1];
  return 1;
}

int DID_GetTextBoxSize(const HV_TextObject* text, int lineSpacing, double* height, double* width) {
  if (!text || !text->content.text || !height || !width) return 0;
  const OB_TextAttributes* a = &text->attributes;
  if (!DID_ReadyTextFont(a)) return 0;
  const double h = a->height;
  const size_t n = DID_TextChars(text->content.text);
  const bool vertical = a->path == 2 || a->path == 3;
  if (n == 0) {
    *width = 0.5 * h;
  } else if (vertical) {
    *width = DID_TEXT_COLUMN_WIDTH * h;
  } else if (!MeasureWidth(a, text->content.text, n, width)) {
    *width = 0;
  }
  *height = lineSpacing ? 1.28 * h : h;
  if (vertical && n > 0) *height = h + h * (double(n) - 1) * DID_TEXT_LINE_FACTOR;
  return 1;
}

namespace {

// Stores the box in world units of the text-space box x1, y1 to x2, y2
// (glyph pixels, g of them to a world unit) of a text turned by the
// orientation from the origin, widened by *grow when grow is given.
void StoreTextBox(double x1, double y1, double x2, double y2, double g, const double* or_,
                  const double* origin, const float* grow, float* box) {
  if (UnturnedBox(or_, origin, x1 / g, y1 / g, x2 / g, y2 / g, grow, box)) return;
  double corners[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
  float b[4];
  for (int i = 0; i < 4; ++i) {
    double u = corners[i][0] / g, v = corners[i][1] / g;
    double wx = origin[0] + u * or_[0] + v * or_[2];
    double wy = origin[1] + u * or_[1] + v * or_[3];
    if (i == 0) b[0] = b[2] = float(wx), b[1] = b[3] = float(wy);
    b[0] = std::fmin(b[0], float(wx)), b[1] = std::fmin(b[1], float(wy));
    b[2] = std::fmax(b[2], float(wx)), b[3] = std::fmax(b[3], float(wy));
  }
  StoreBox(b, grow, box);
}

// The bytes of a text's attributes that measuring it at its reference
// point reads, compared as blocks: from the font name to the anchor,
// leaving out the height (it only scales the measured run into world units,
// done for each text) and the four bytes of padding before the font entry.
// Fields measuring does not read lie among them; they only make a text of
// another state miss. The blocks start where the attributes' own 16-byte
// pieces do: a text's attributes are mostly just copied in by such pieces,
// and a read across two of them that are still on their way to memory
// stalls on both.
constexpr size_t kKeptBytes = offsetof(OB_TextAttributes, anchor) + sizeof(int32_t);
static_assert(offsetof(OB_TextAttributes, height) == 8 &&
                  offsetof(OB_TextAttributes, contHAlign) + sizeof(float) == 60 &&
                  offsetof(OB_TextAttributes, font) == 64 &&
                  offsetof(OB_TextAttributes, anchor) == 80 && kKeptBytes == 84,
              "the compared blocks cover the attributes up to the anchor");

bool SameKeptBytes(const OB_TextAttributes* a, const unsigned char* kept) {
  using Block = uint64_t __attribute__((vector_size(16)));
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  auto differ = [&](size_t at) {
    Block x, y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, kept + at, sizeof y);
    return x ^ y;
  };
  // 0 to 60 but the height (bytes 8 to 12) and the padding (the last four
  // bytes of the block at 48), 64 to 80, and the anchor read alone.
  const Block d = (differ(0) & Block{~0ull, 0xFFFFFFFF00000000ull}) | differ(16) | differ(32) |
                  (differ(48) & Block{~0ull, 0xFFFFFFFFull}) | differ(64);
  int32_t anchor;
  std::memcpy(&anchor, kept + 80, sizeof anchor);
  return (d[0] | d[1]) == 0 && a->anchor == anchor;
}

// What measuring a text at its reference point set up, for the next texts
// of the same state: the same attributes (every byte SameKeptBytes
// compares), font entry and entry scale, while the step table is still the
// one made for it (a text of another state may have made another in its
// place). The run measured from the table is the same at every height; the
// height only scales it. While the kit's state serial is the one it had
// after that measuring (the kit holds the same face at the same specs, so
// the set-up would come out the same) a character the table lacks is asked
// of the kit; otherwise (the kit was set up for another font since) a text
// whose characters are all in the table is measured from it alone, and one
// that is not is measured with the kit set up again.
struct KeptMeasure {
  bool held = false;
  unsigned char attributes[kKeptBytes];
  FONT_Entry* font = nullptr;
  double scale = 0;
  uint64_t kit = 0;
  RunTable* table = nullptr;
  uint64_t made = 0;
  TDIS_KnownMetrics known{};
  uint16_t offset = 0;
  double orientation[6];
  uint64_t used = 0;       // when it was last asked for
  uint32_t tableOnly = 0;  // texts measured from the table alone since it was set up

  bool SameState(const OB_TextAttributes* a, const FONT_Entry* e) const {
    return held && font == e && table->made == made &&
           std::memcmp(&scale, &e->scale, sizeof scale) == 0 && SameKeptBytes(a, attributes);
  }
};

// Texts of a drawing take turns among a few states (each callout's font,
// say): one kept measure for each of the last few, so that a text of
// another font in between does not set the kit up again for the next.
constexpr int kKeptStates = kKeptFontStates;
// Texts measured from a kept table alone before their font is readied
// again: readying checks the font file, so that one replaced on disk is
// still noticed while a long drawing loads.
constexpr uint32_t kTableOnlyTexts = 1024;

struct KeptMeasures {
  KeptMeasure states[kKeptStates];
  uint64_t asked = 0;

  // The measure kept for the text's state, or null.
  KeptMeasure* Find(const OB_TextAttributes* a, const FONT_Entry* e) {
    for (KeptMeasure& k : states)
      if (k.SameState(a, e)) return &k;
    return nullptr;
  }
  void Forget() {
    for (KeptMeasure& k : states) k.held = false;
  }
  // The least recently asked for, to be made anew.
  KeptMeasure* Oldest() {
    KeptMeasure* pick = &states[0];
    for (KeptMeasure& k : states)
      if (k.used < pick->used) pick = &k;
    return pick;
  }
};

KeptMeasures& Kept() {
  static KeptMeasures kept;
  return kept;
}

// DID_MeasureTextBox for a text whose font entry is readied, the box
// widened by *grow on every side when grow is given; watching for line
// feeds, a text that holds one is not measured (kLineFeed). The box is
// written only when measured. With keep, the set-up of a text measured
// through a step table is left there (its held flag set by the caller).
Measured MeasureBox(const HV_TextObject* text, FONT_Entry* e, const double* orientation,
                    const double* origin, bool watchLines, const float* grow, float* box,
                    KeptMeasure* keep = nullptr) {
  const OB_TextAttributes* a = &text->attributes;
  if (!(a->height > 0)) return kFailed;
  bool fresh = false;
  const MeasureSetUp* setUp = SetUpMeasuring(a, e, &fresh);
  if (!setUp) return kFailed;
  const double g = kMeasurePixels / a->height;
  // Text space: x along the base, y along the up vector, in glyph pixels.
  double penX = 0, penY = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  // The kit's code of a character is the character moved by one offset for
  // the whole text (wrapping around in 16 bits): the offset of code 0.
  const uint16_t offset = setUp->offset;
  // What each step of the pen reads, in locals (the kit calls between would
  // make them be read again for every character); the arithmetic below is
  // the same, step for step.
  // A state met for the first time (each squeezed text's own, mostly) is
  // measured by the general loop below unless a table is kept for it: a
  // table pays off only for a state texts come back to.
  const RunFactors f = FactorsOf(a, *setUp, !fresh);
  const double hAdvance = f.hAdvance, glyphScale = f.glyphScale;
  const double lineStep = f.lineStep, verticalShare = f.verticalShare;
  const TDIS_KnownMetrics known = setUp->known;
  if (RunTable* table = f.table) {
    if (keep) {
      keep->table = table, keep->made = table->made;
      keep->known = known, keep->offset = offset;
    }
    double run[4];
    const Measured measured = MeasureRun(table, known, text->content.text, offset, watchLines, run);
    if (measured != kMeasured) return measured;
    x1 = run[0], y1 = run[1], x2 = run[2], y2 = run[3];
  } else {
    for (const uint16_t* c = text->content.text; c && *c; ++c) {
      if (watchLines && *c == 10) return kLineFeed;
      const uint16_t code = static_cast<uint16_t>(*c + offset);
      TDIS_CharBox b;
      TDIS_Fixed escapement = 0;
      if (!CharMetrics(known, code, &b, &escapement)) return kFailed;
      if (b.xMax > b.xMin || b.yMax > b.yMin) {
        double bx1 = penX + b.xMin / 65536.0, by1 = penY + b.yMin / 65536.0;
        double bx2 = penX + b.xMax / 65536.0, by2 = penY + b.yMax / 65536.0;
        if (!any) x1 = bx1, y1 = by1, x2 = bx2, y2 = by2;
        x1 = Min(x1, bx1), y1 = Min(y1, by1);
        x2 = Max(x2, bx2), y2 = Max(y2, by2);
        any = true;
      }
      const double esc = escapement;
      penX += esc * glyphScale / 65536.0 * hAdvance;
      penY -= lineStep + verticalShare * esc / 65536.0;
    }
  }
  double o[6];
  if (!orientation) DID_GetTextOrientation(a, o);
  StoreTextBox(x1, y1, x2, y2, g, orientation ? orientation : o, origin, grow, box);
  return kMeasured;
}

// DID_GetTextOrientation of the attributes, answered again while the up
// and base vectors are those of the last call (the same bits): texts
// measured in turn mostly share them.
void KeptOrientation(const OB_TextAttributes* a, double* o) {
  static float vectors[4];
  static double kept[6];
  static bool held = false;
  static_assert(offsetof(OB_TextAttributes, baseVector) ==
                    offsetof(OB_TextAttributes, upVector) + 2 * sizeof(float),
                "the up and base vectors are compared as one block");
  if (!held || std::memcmp(vectors, a->upVector, sizeof vectors) != 0) {
    DID_GetTextOrientation(a, kept);
    std::memcpy(vectors, a->upVector, sizeof vectors);
    held = true;
  }
  std::memcpy(o, kept, sizeof kept);
}

// DID_GetTextExtent, and with watchLines DID_GetOneLineTextExtent.
Measured TextExtent(const HV_TextObject* text, bool watchLines, float* box) {
  const OB_TextAttributes* a = &text->attributes;
  const double h = a->height;
  // A small box about the reference point: the box of a text without
  // characters, and the one left by a text that is not measured.
  auto point = [text, h, box](Measured measured) {
    const float x = text->content.location.x, y = text->content.location.y;
    box[0] = float(x - 0.001 * h), box[1] = float(y - 0.001 * h);
    box[2] = float(x + 0.001 * h), box[3] = float(y + 0.001 * h);
    return measured;
  };
  if (IsEmpty(text)) return point(kMeasured);
  double origin[2] = {text->content.location.x, text->content.location.y};
  KeptMeasures& keptStates = Kept();
  // The measured run in world units, as MeasureBox stores it.
  auto store = [&](const double* run, const KeptMeasure& k) {
    const float grow = float(0.01 * h);
    StoreTextBox(run[0], run[1], run[2], run[3], kMeasurePixels / h, k.orientation, origin, &grow,
                 box);
    return kMeasured;
  };
  // A kit that holds no face has let the fonts go (their entries may be
  // freed and made anew): the kept states go with them.
  if (TDIS_GetFaceSerial() == 0) keptStates.Forget();
  // A text naming the entry of a kept state needs no readying while the
  // kit's serial is the kept one: the entry was readied then, and only
  // releasing the loaded face (which moves the serial on) unreadies it.
  // Nor does one whose characters are all in the kept table while the kit
  // holds the face of another font.
  FONT_Entry* e = a->font;
  KeptMeasure* kept = e && h > 0 ? keptStates.Find(a, e) : nullptr;
  if (kept) {
    const bool kitHeld = kept->kit == TDIS_GetStateSerial();
    if (kitHeld || kept->tableOnly < kTableOnlyTexts) {
      double run[4];
      const Measured measured = MeasureRun(kept->table, kept->known, text->content.text,
                                           kept->offset, watchLines, run, !kitHeld);
      if (measured != kUnknown) {
        kept->used = ++keptStates.asked;
        if (!kitHeld) ++kept->tableOnly;
        return measured == kMeasured ? store(run, *kept) : point(measured);
      }
    }
  }
  // Readying the named entry moves the serial on unless the entry is the
  // loaded one, which the kept state found above then holds. An entry
  // found by name is asked again.
  const bool byName = !e;
  e = DID_ReadyTextFont(a);
  if (!e) return point(kFailed);
  if (byName && h > 0) kept = keptStates.Find(a, e);
  if (kept && kept->kit == TDIS_GetStateSerial()) {
    double run[4];
    const Measured measured =
        MeasureRun(kept->table, kept->known, text->content.text, kept->offset, watchLines, run);
    kept->used = ++keptStates.asked;
    return measured == kMeasured ? store(run, *kept) : point(measured);
  }
  double o[6];
  KeptOrientation(a, o);
  const bool atReference = AtReferencePoint(a);
  if (!atReference && !DID_AlignTextOrigin(text, a, o, origin)) return point(kFailed);
  const float grow = float(0.01 * h);
  // A text at its reference point leaves its set-up for the next ones of
  // its state, in place of the state's old one or the least recently used.
  KeptMeasure* keep = nullptr;
  if (atReference) {
    keep = kept ? kept : keptStates.Oldest();
    keep->held = false;
    keep->table = nullptr;
  }
  const Measured measured = MeasureBox(text, e, o, origin, watchLines, &grow, box, keep);
  if (keep && keep->table) {
    std::memcpy(keep->attributes, a, sizeof keep->attributes);
    keep->font = e;
    keep->scale = e->scale;
    keep->kit = TDIS_GetStateSerial();
    std::memcpy(keep->orientation, o, sizeof o);
    keep->used = ++keptStates.asked;
    keep->tableOnly = 0;
    keep->held = true;
  }
  return measured == kMeasured ? measured : point(measured);
}

}  // namespace

int DID_MeasureTextBox(const HV_TextObject* text, const double* orientation, const double* origin,
                       float* box) {
  if (!text || !origin || !box || !(text->attributes.height > 0)) return 0;
  FONT_Entry* e = DID_ReadyTextFont(&text->attributes);
  return e && MeasureBox(text, e, orientation, origin, false, nullptr, box) == kMeasured ? 1 : 0;
}

int DID_GetTextExtent(const HV_TextObject* text, float* box) {
  return text && box && TextExtent(text, false, box) == kMeasured ? 1 : 0;
}

int DID_GetOneLineTextExtent(const HV_TextObject* text, float* box) {
  return text && box ? TextExtent(text, true, box) : 0;
}

int DID_LayoutTextLines(HV_TextObject* lines, int count, const double* orientation,
                        const double* anchor) {
  if (!lines || count <= 0 || !anchor) return 1;
  const OB_TextAttributes& a = lines[0].attributes;
  double o[6];
  if (!orientation) DID_GetTextOrientation(&a, o);
  const double* or_ = orientation ? orientation : o;
  const double h = a.height;
  const double d = h * DID_TEXT_LINE_FACTOR * DID_Text().interline;
  const int n = count;
  double e;
  switch (a.anchor) {
    case 0:
    case 3:
    case 6:
      e = 0;
      break;
    case 1:
    case 4:
    case 7:
      e = (n % 2) ? d * (n / 2) : d * (n / 2) - (d - h) / 2;
      break;
    default:
      e = d * (n - 1);
  }
  double x = anchor[0] + e * or_[2], y = anchor[1] + e * or_[3];
  for (int i = 0; i < count; ++i) {
    lines[i].content.location.x = float(x);
    lines[i].content.location.y = float(y);
    x -= d * or_[2];
    y -= d * or_[3];
  }
  return 1;
}

void DID_FreeTextLines(HV_TextObject* lines, int count) {
  if (!lines) return;
  for (int i = 0; i < count; ++i) FreeLine(&lines[i]);
  free(lines);
}

int DID_SplitTextLines(DID_Context* ctx, const HV_TextObject* text, HV_TextObject** lines,
                       int* count) {
  DID_TextBusy busy;
  if (!busy.ok) return 0;
  if (lines) *lines = nullptr;
  if (count) *count = 0;
  if (!text || !lines || !count) return 0;
  if (ctx && !DID_IsBoxVisible(ctx, text->extent)) return 0;
  const uint16_t* s = text->content.text;
  *count = 1;
  if (!s || !*s) return 1;
  // Most texts are one line: look for a line feed before counting lines.
  const uint16_t* feed = s;
  // One comparison for each character past the line feed, the usual ones.
  while (*feed > 10 || (*feed && *feed != 10)) ++feed;
  if (!*feed) return 1;
  size_t total = static_cast<size_t>(feed - s);
  int n = 1;
  for (; s[total]; ++total) n += s[total] == 10;
  auto* out = static_cast<HV_TextObject*>(calloc(size_t(n), sizeof(HV_TextObject)));
  if (!out) return 0;
  size_t start = 0;
  bool ok = true;
  for (int line = 0; line < n && ok; ++line) {
    size_t end = start;
    while (end < total && s[end] != 10) ++end;
    size_t visible = start;
    while (visible < end && s[visible] != 13) ++visible;
    HV_TextObject& l = out[line];
    l.content.location = text->content.location;
    l.attributes = text->attributes;  // the font name is shared
    l.group = text->group;
    l.content.text = static_cast<uint16_t*>(calloc(visible - start + 1, sizeof(uint16_t)));
    ok = ok && l.content.text;
    if (ok) std::memcpy(l.content.text, s + start, (visible - start) * sizeof(uint16_t));
    start = end + 1;
  }
  double o[6], anchor[2] = {text->content.location.x, text->content.location.y};
  DID_GetTextOrientation(&text->attributes, o);
  ok = ok && DID_LayoutTextLines(out, n, o, anchor);
  for (int i = 0; i < n && ok; ++i) ok = DID_GetTextExtent(&out[i], out[i].extent) == 1;
  if (!ok) {
    DID_FreeTextLines(out, n);
    *count = 0;
    return 0;
  }
  *lines = out;
  *count = n;
  return 1;
}

int DID_RotateTextVectors(OB_TextAttributes* a, const OB_TextAttributes* other, int mode) {
  if (!a || !other) return 0;
  double baseAngle = std::atan2(a->baseVector[1], a->baseVector[0]);
  double angle;
  if (mode == 0) {
    double upAngle = std::atan2(a->upVector[1], a->upVector[0]);
    double newBase = std::atan2(other->baseVector[1], other->baseVector[0]);
    angle = upAngle - baseAngle + newBase;
    a->baseVector[0] = other->baseVector[0];
    a->baseVector[1] = other->baseVector[1];
  } else if (mode == 1) {
    angle = baseAngle + kTwoPi / 4 - other->rotation * kTwoPi / 360;
  } else {
    return 0;
  }
  a->upVector[0] = float(std::cos(angle));
  a->upVector[1] = float(std::sin(angle));
  return 1;
}
