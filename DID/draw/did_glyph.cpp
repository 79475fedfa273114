// Glyph output of the outline-font kit. A text whose characters the kit
// keeps drawn goes to a device that takes glyphs (slot 65) in one request of
// each glyph's own runs at its place; otherwise spans are collected per
// character and drawn through slot 64 or 10 at the character's device
// origin. Outlines are collected as device points and filled through slot
// 52. The pen of a text starts at its origin and moves by each character's
// escapement.
#include "DID/draw/did_glyph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DID/draw/did_internal.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "geom/view_transform.h"
#include "platform/fontkit/tdis.h"

namespace {

// A runaway outline (a hostile font) stops collecting here.
constexpr size_t kMaxOutlinePoints = size_t(1) << 20;

struct GlyphModule {
  DID_GlyphState state{};
  bool haveState = false;
  bool first = true;
  int drawing = 0;
  DID_GlyphScales scales{};
  double current[2] = {0, 0};  // escapement when no pointer is given

  // Outline pen (device pixels).
  int accX = 0, accY = 0;
  int lastEscX = 0, lastEscY = 0;
  std::vector<UT_IPoint> points;
  std::vector<double> realPoints;

  // Span pen.
  double penX = 0, penY = 0;          // device origin of the text
  double spanAccX = 0, spanAccY = 0;  // 16.16
  double spanLastX = 0, spanLastY = 0;
  int xOffset = 0, yOffset1 = 0, yOffset2 = 0;
  int16_t spans[DID_GLYPH_BUFFER * 4];
  int spanCount = 0;
  // The spans of a text's characters so far, moved to the first one's
  // origin, drawn together: one device request per text rather than one
  // per character.
  int16_t textSpans[DID_GLYPH_BUFFER * 4];
  int textCount = 0;
  int textX = 0, textY = 0;
  DID_Context* textCtx = nullptr;
  // The line the text's rows go to the device with in one call (slot 64),
  // null when the device's pen was set for them.
  const OB_LineAttributes* rowLine = nullptr;
  int rowRasterOp = 0;
  // A text's kept glyphs at their places, for slot 65.
  static constexpr int kGlyphBatch = 1024;
  DID_GlyphRows glyphs[kGlyphBatch];
};

GlyphModule& G() {
  static GlyphModule m;
  return m;
}

const double* Escapement() {
  GlyphModule& g = G();
  return g.state.escapement ? g.state.escapement : g.current;
}

// --- spans -----------------------------------------------------------------

// Draws the text's spans kept so far.
void DrawTextSpans() {
  GlyphModule& g = G();
  const int count = g.textCount;
  g.textCount = 0;
  DID_Context* ctx = g.textCtx;
  if (count <= 0 || !ctx) return;
  const int16_t x = static_cast<int16_t>(g.textX), y = static_cast<int16_t>(g.textY);
  if (g.rowLine && ctx->slots.DrawTextRows &&
      ctx->slots.DrawTextRows(ctx, g.rowLine, g.rowRasterOp, count, g.textSpans, x, y) >= 0)
    return;
  if (ctx->slots.DrawSpans) ctx->slots.DrawSpans(ctx, count, g.textSpans, x, y);
}

bool Fits16(int v) {
  return v >= INT16_MIN && v <= INT16_MAX;
}

// Keeps the character's spans with the text's, moved from the character's
// origin (x, y) to the text's; they start the text's anew where they would
// not fit its buffer or its 16-bit coordinates.
void KeepSpans(DID_Context* ctx, int x, int y, const int16_t* spans, int count) {
  GlyphModule& g = G();
  if (g.textCount > 0 && (ctx != g.textCtx || g.textCount + count > DID_GLYPH_BUFFER))
    DrawTextSpans();
  int dx = x - g.textX, dy = y - g.textY;
  if (g.textCount > 0) {
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
      const int16_t* s = spans + 4 * i;
      fits = Fits16(s[0] + dx) && Fits16(s[1] + dy) && Fits16(s[2] + dx) && Fits16(s[3] + dy);
    }
    if (!fits) DrawTextSpans();
  }
  if (g.textCount == 0) {
    g.textX = x, g.textY = y, g.textCtx = ctx;
    dx = dy = 0;
  }
  int16_t* out = g.textSpans + 4 * g.textCount;
  for (int i = 0; i < 4 * count; i += 2) {
    out[i] = static_cast<int16_t>(spans[i] + dx);
    out[i + 1] = static_cast<int16_t>(spans[i + 1] + dy);
  }
  g.textCount += count;
}

void FlushSpans() {
  GlyphModule& g = G();
  if (g.spanCount == 0) return;
  int count = g.spanCount;
  g.spanCount = 0;
  int x = DID_RoundToDevice(g.spanAccX / 65536.0 + g.penX + g.xOffset);
  int y = DID_RoundToDevice(g.penY - g.spanAccY / 65536.0 - g.yOffset1 - g.yOffset2);
  // A character whose origin does not fit the device's 16-bit span origin
  // lies far off any window: it is left out rather than wrapped onto it.
  if (!Fits16(x) || !Fits16(y)) return;
  KeepSpans(g.state.ctx, x, y, g.spans, count);
}

void DID_SpanStartChar(TDIS_Fixed, TDIS_Fixed, int xOrigin, int yOrigin, int, int height) {
  GlyphModule& g = G();
  g.spanCount = 0;
  if (g.first) {
    double x = 0, y = 0;
    DID_ApplyTransform(&g.state.transform, g.state.originX, g.state.originY, &x, &y);
    g.penX = x;
    g.penY = y;
    g.spanAccX = g.spanAccY = 0;
    g.first = false;
  } else {
    g.spanAccX += g.spanLastX;
    g.spanAccY += g.spanLastY;
  }
  const double* escapement = Escapement();
  g.spanLastX = escapement[0];
  g.spanLastY = escapement[1];
  g.xOffset = static_cast<int16_t>(xOrigin);
  g.yOffset1 = static_cast<int16_t>(yOrigin);
  g.yOffset2 = static_cast<int16_t>(height);
}

// x end is exclusive: the stored span ends on its last covered pixel. A full
// buffer is drawn first, so a large character is never cut.
void DID_SpanRun(int y, int xStart, int xEnd) {
  GlyphModule& g = G();
  if (xStart >= xEnd) return;
  if (g.spanCount == DID_GLYPH_BUFFER) FlushSpans();
  int16_t* s = g.spans + 4 * g.spanCount++;
  s[0] = static_cast<int16_t>(xStart);
  s[1] = static_cast<int16_t>(y);
  s[2] = static_cast<int16_t>(xEnd - 1);
  s[3] = static_cast<int16_t>(y);
}

void DID_SpanEndChar() {
  FlushSpans();
}

// Keeps a whole character's runs with the text's in one pass, as
// KeepSpans would keep them: false, keeping nothing, when one would be cut
// into pieces or a coordinate would leave 16 bits (the caller then takes
// the runs one by one).
bool KeepCharacter(int x, int y, const int* runs, int count) {
  GlyphModule& g = G();
  if (count <= 0 || count > DID_GLYPH_BUFFER) return false;
  // The runs' extremes, so that 16 bits are checked once for the whole
  // character.
  int xMin = INT_MAX, xMax = INT_MIN, rowMin = INT_MAX, rowMax = INT_MIN;
  bool empty = false;
  for (const int* r = runs; r != runs + 3 * count; r += 3) {
    empty |= r[1] >= r[2];
    xMin = std::min(xMin, r[1]);
    xMax = std::max(xMax, r[2] - 1);
    rowMin = std::min(rowMin, r[0]);
    rowMax = std::max(rowMax, r[0]);
  }
  if (empty || !Fits16(xMin) || !Fits16(xMax) || !Fits16(rowMin) || !Fits16(rowMax)) return false;
  DID_Context* ctx = g.state.ctx;
  if (g.textCount > 0 && (ctx != g.textCtx || g.textCount + count > DID_GLYPH_BUFFER))
    DrawTextSpans();
  const bool first = g.textCount == 0;
  const int dx = first ? 0 : x - g.textX, dy = first ? 0 : y - g.textY;
  if (!Fits16(xMin + dx) || !Fits16(xMax + dx) || !Fits16(rowMin + dy) || !Fits16(rowMax + dy))
    return false;
  int16_t* out = g.textSpans + 4 * g.textCount;
  for (const int* r = runs; r != runs + 3 * count; r += 3, out += 4) {
    out[0] = static_cast<int16_t>(r[1] + dx);
    out[1] = out[3] = static_cast<int16_t>(r[0] + dy);
    out[2] = static_cast<int16_t>(r[2] - 1 + dx);
  }
  if (first) g.textX = x, g.textY = y, g.textCtx = ctx;
  g.textCount += count;
  return true;
}

// A whole character: what DID_SpanStartChar, DID_SpanRun for each run and
// DID_SpanEndChar do, without a call per run.
void SpanCharacter(TDIS_Fixed escX, TDIS_Fixed escY, int xOrigin, int yOrigin, int width,
                   int height, const int* runs, int count) {
  DID_SpanStartChar(escX, escY, xOrigin, yOrigin, width, height);
  GlyphModule& g = G();
  if (count <= 0) return;
  const int x = DID_RoundToDevice(g.spanAccX / 65536.0 + g.penX + g.xOffset);
  const int y = DID_RoundToDevice(g.penY - g.spanAccY / 65536.0 - g.yOffset1 - g.yOffset2);
  // A character whose origin does not fit lies far off any window, as in
  // FlushSpans.
  if (!Fits16(x) || !Fits16(y)) return;
  if (KeepCharacter(x, y, runs, count)) return;
  for (const int* r = runs; r != runs + 3 * count; r += 3) {
    if (r[1] >= r[2]) continue;
    if (g.spanCount == DID_GLYPH_BUFFER) FlushSpans();
    int16_t* s = g.spans + 4 * g.spanCount++;
    s[0] = static_cast<int16_t>(r[1]);
    s[1] = static_cast<int16_t>(r[0]);
    s[2] = static_cast<int16_t>(r[2] - 1);
    s[3] = static_cast<int16_t>(r[0]);
  }
  FlushSpans();
}

// --- outlines --------------------------------------------------------------

void DID_GlyphStartChar() {
  GlyphModule& g = G();
  g.points.clear();
  if (g.first) {
    g.accX = g.accY = 0;
    g.first = false;
  } else {
    g.accX += g.lastEscX;
    g.accY += g.lastEscY;
  }
  g.lastEscX = DID_RoundToDevice(Escapement()[0] / 65536.0);
  g.lastEscY = DID_RoundToDevice(Escapement()[1] / 65536.0);
}

void DID_GlyphLineTo(TDIS_Fixed x, TDIS_Fixed y) {
  GlyphModule& g = G();
  if (g.points.size() >= kMaxOutlinePoints) return;
  g.points.push_back({DID_RoundToDevice(x / 65536.0), DID_RoundToDevice(y / 65536.0)});
}

// A contour's first point is kept as a line point is: the character's
// points are filled as one polygon.
void DID_GlyphMoveTo(TDIS_Fixed x, TDIS_Fixed y) {
  DID_GlyphLineTo(x, y);
}

void DID_GlyphEndChar() {
  GlyphModule& g = G();
  double ox = 0, oy = 0;
  DID_ApplyTransform(&g.state.transform, g.state.originX, g.state.originY, &ox, &oy);
  int x = DID_RoundToDevice(ox) + g.accX;
  int y = DID_RoundToDevice(oy) + g.accY;
  for (UT_IPoint& p : g.points) {
    p.x += x;
    p.y += y;
  }
  DID_Context* ctx = g.state.ctx;
  if (g.drawing && ctx && ctx->slots.DrawGlyphPolygon && !g.points.empty())
    ctx->slots.DrawGlyphPolygon(ctx, g.points.data(), static_cast<int>(g.points.size()));
}

void Nothing() {}

TDIS_Fixed Fixed(double v, bool* ok) {
  double f = std::trunc(v * 65536.0);
  if (!(f > INT32_MIN && f < INT32_MAX)) {
    *ok = false;
    return 0;
  }
  return static_cast<TDIS_Fixed>(f);
}

}  // namespace

int DID_InstallSpanOutput(void) {
  static const TDIS_SpanOutput table{DID_SpanStartChar, DID_SpanRun, Nothing, DID_SpanEndChar,
                                     SpanCharacter};
  return TDIS_SetSpanOutput(&table, sizeof table);
}

int DID_InstallOutlineOutput(void) {
  static const TDIS_OutlineOutput table{
      DID_GlyphStartChar, _DID_TDISStartNewChar, DID_GlyphMoveTo, Nothing, DID_GlyphLineTo, Nothing,
      DID_GlyphEndChar};
  return TDIS_SetOutlineOutput(&table, sizeof table);
}

int DID_SetGlyphOutput(int mode) {
  if (mode == 0 || mode == 5) return DID_InstallSpanOutput();
  if (mode == 2) return DID_InstallOutlineOutput();
  return 0;
}

int DID_GetTextOutputMode(void) {
  return DID_GLYPH_SPANS;
}

int DID_ActivateGlyphFont(const DID_GlyphSpec* spec) {
  if (!spec) return 0;
  // The kit's matrix and the scales follow from these glyph settings alone:
  // settings equal to those of one of the last two activations (as every
  // text of a font measured in a row gives, and a squeezed text's box
  // measured after its width) take what that one made.
  struct Made {
    bool held = false;
    DID_GlyphSpec spec;
    TDIS_Specs specs;
    DID_GlyphScales scales;
  };
  static Made made[2];
  static int last = 0;  // which of them was set last
  // The kit's serial after the last one's were set: while it answers the
  // same, the kit still holds them and its face.
  static uint64_t lastSerial = 0;
  for (int i : {last, 1 - last}) {
    if (!made[i].held || std::memcmp(&made[i].spec, spec, sizeof *spec) != 0) continue;
    if (i != last) last = i, lastSerial = 0;
    G().scales = made[i].scales;
    if (lastSerial != 0 && lastSerial == TDIS_GetStateSerial()) return 1;
    const int ok = TDIS_SetSpecs(&made[i].specs) ? 1 : 0;
    lastSerial = ok ? TDIS_GetStateSerial() : 0;
    return ok;
  }
  double h = DID_RoundToDevice(spec->size);
  double w = DID_RoundToDevice(spec->size * spec->expansion);
  double sigma = spec->outline ? -1.0 : 1.0;
  bool ok = true;
  TDIS_Specs specs{};
  specs.xx = Fixed(w * spec->baseX, &ok);
  specs.xy = Fixed(h * spec->upX, &ok);
  specs.yx = Fixed(sigma * w * spec->baseY, &ok);
  specs.yy = Fixed(sigma * h * spec->upY, &ok);
  specs.outputMode = spec->mode;
  // Larger than the kit's 16.16 matrix can hold: nothing to render.
  if (!ok) return 0;
  DID_GlyphScales& s = G().scales;
  s.glyphScale = specs.xx / 65536.0;
  s.upXScale = specs.xy / 65536.0;
  s.verticalShare = specs.yx / 65536.0;
  s.upYScale = specs.yy / 65536.0;
  s.widthSize = spec->size * spec->expansion;
  s.heightSize = sigma * h;
  last = 1 - last;
  made[last] = Made{true, *spec, specs, s};
  const int set = TDIS_SetSpecs(&specs) ? 1 : 0;
  lastSerial = set ? TDIS_GetStateSerial() : 0;
  return set;
}

void DID_GetGlyphScales(DID_GlyphScales* out) {
  if (out) *out = G().scales;
}

void DID_FlushGlyphSpans(void) {
  DrawTextSpans();
}

int DID_SetGlyphState(const DID_GlyphState* state) {
  if (!state) return 0;
  DrawTextSpans();
  GlyphModule& g = G();
  g.state = *state;
  g.haveState = true;
  g.first = true;
  g.spanCount = 0;
  g.points.clear();
  return 1;
}

void DID_ForgetGlyphEscapement(const double* escapement) {
  GlyphModule& g = G();
  if (!g.haveState || g.state.escapement != escapement) return;
  DrawTextSpans();
  g.state.escapement = nullptr;
  g.first = true;
  g.spanCount = 0;
  g.points.clear();
}

int DID_GetGlyphState(DID_GlyphState* out) {
  if (!out || !G().haveState) return 0;
  *out = G().state;
  return 1;
}

namespace {

// The pen step and glyph of one kept character at the advance of a set-up:
// what placing it takes from the kit's character and the advance, worked
// out once for all texts of the set-up rather than once per character.
struct PenStep {
  // The code it is the step of: in the table, no code for an entry not
  // worked out yet, so that one comparison finds a code past the first 256
  // and an entry not worked out.
  unsigned code;
  double x, y;  // the pen advance after it (16.16, y up)
  // Its bitmap's place from the pen as two pairs added in turn to the pen
  // (device x, device y): left and -bottom, then 0 and -height.
  double place[4];
  // Its glyph as the device takes it (at no place yet).
  DID_GlyphRows glyph;
};

// The steps of the first 256 codes for the advance they were worked out
// at, while the kit's drawn serial stays the one they were taken at (the
// kit's drawn characters and their table then stay where they are).
struct PenSteps {
  uint64_t drawnSerial = 0;  // 0: none
  const TDIS_DrawnChar* const* low = nullptr;
  DID_GlyphAdvance advance;
  PenStep step[256];
};

// No code of the kit's: what a step not worked out yet holds.
constexpr unsigned kNoCode = ~0u;

PenSteps& Steps() {
  static PenSteps s;
  return s;
}

// The steps at `advance`, taken anew when the kit's characters or the
// advance are other than those they were worked out for; null when the kit
// keeps no drawn characters.
PenSteps* StepsAt(const DID_GlyphAdvance& advance) {
  PenSteps& s = Steps();
  if (s.drawnSerial != 0 && s.drawnSerial == TDIS_GetDrawnSerial() &&
      std::memcmp(&s.advance, &advance, sizeof advance) == 0)
    return &s;
  s.drawnSerial = 0;
  const TDIS_DrawnChar* const* low = nullptr;
  if (!TDIS_GetDrawnChars(&low)) return nullptr;
  for (PenStep& p : s.step) p.code = kNoCode;
  s.low = low;
  s.advance = advance;
  // Read after the table: asking for it may drop what was kept.
  s.drawnSerial = TDIS_GetDrawnSerial();
  return &s;
}

// The pixels of a glyph's runs as bits (8 * row + column), for a glyph of
// at most 8 columns and 8 rows whose runs all lie within its own width and
// height (the device paints bits where it found the glyph's box inside the
// clip); 0 otherwise, and for a glyph of none.
uint64_t GlyphBits(const int* runs, int count, int width, int height) {
  if (runs == nullptr || count <= 0 || width <= 0 || width > 8 || height <= 0 || height > 8)
    return 0;
  uint64_t bits = 0;
  for (const int* r = runs; r != runs + 3 * int64_t{count}; r += 3) {
    if (r[0] < 0 || r[0] >= height || r[1] < 0 || r[2] > width) return 0;
    for (int x = r[1]; x < r[2]; ++x) bits |= uint64_t{1} << (8 * r[0] + x);
  }
  return bits;
}

PenStep StepOf(unsigned code, const TDIS_DrawnChar* d, const DID_GlyphAdvance& advance) {
  PenStep p{code,
            0,
            0,
            {double(static_cast<int16_t>(d->left)), -double(static_cast<int16_t>(d->bottom)), 0,
             -double(static_cast<int16_t>(d->height))},
            DID_GlyphRows{d->runs, d->count, 0, 0, d->width, d->height,
                          GlyphBits(d->runs, d->count, d->width, d->height)}};
  advance.Of(d->escapement, &p.x, &p.y);
  return p;
}

// The step of a code not worked out yet, kept in the steps when the code
// has a place there and in `other` when not; null when the kit cannot keep
// the character drawn.
[[gnu::noinline]] const PenStep* NewStep(PenSteps& steps, unsigned code, PenStep* other) {
  const TDIS_DrawnChar* d = code < 256 ? steps.low[code] : nullptr;
  if (!d) {
    // Drawing another character leaves those kept before where they are;
    // the next text asks for the table again, so that the kit keeps to its
    // bound on what it holds.
    steps.drawnSerial = 0;
    if (!(d = TDIS_DrawChar(code))) return nullptr;
  }
  PenStep* s = code < 256 ? &steps.step[code] : other;
  *s = StepOf(code, d, steps.advance);
  return s;
}

// Where a text's pen stands: its device origin, the sum of the advances of
// the characters placed so far but the last, and the last one's advance.
struct Pen {
  double x = 0, y = 0;
  double accX = 0, accY = 0, lastX = 0, lastY = 0;
};

// Places the text's characters from `c` on at their pen places in
// g.glyphs from `*n` on, as DID_SpanStartChar moves the pen: up to the text's
// end, a character the kit cannot keep drawn or a full batch. Returns
// where it stopped.
//
// A glyph's device origin is (accX / 65536 + penX + left, penY - accY /
// 65536 - bottom - height), rounded as DID_RoundToDevice16 rounds. With
// SSE2 both coordinates go through one pass of packed operations: the same
// sums in the same order (a subtraction as the addition of the negated
// value, which IEEE arithmetic makes the same) and the same truncation and
// comparisons of what it leaves off, so the same pixels; values beyond the
// 16-bit range take the scalar rounding.
const uint16_t* PlaceKept(PenSteps& steps, const uint16_t* c, uint16_t codeOffset, Pen& at,
                          int* n) {
  DID_GlyphRows* const glyphs = G().glyphs;
  int k = *n;
#if defined(__SSE2__)
  const __m128d pen = _mm_set_pd(at.y, at.x);
  const __m128d scale = _mm_set_pd(-1.0 / 65536.0, 1.0 / 65536.0);
  const __m128d lo = _mm_set1_pd(-32768.5), hi = _mm_set1_pd(32767.5);
  __m128d acc = _mm_set_pd(at.accY, at.accX), last = _mm_set_pd(at.lastY, at.lastX);
#else
  const double penX = at.x, penY = at.y;
  double accX = at.accX, accY = at.accY, lastX = at.lastX, lastY = at.lastY;
#endif
  // Places one character by its step: false when the batch is full and the
  // character is left for the next one.
  auto place = [&](const PenStep* s) {
    const int count = s->glyph.count;
    if (count > 0 && k == GlyphModule::kGlyphBatch) return false;
    // A character whose origin does not fit 16 bits lies far off any
    // window, and is left out as FlushSpans leaves it out.
    int x, y;
#if defined(__SSE2__)
    acc = _mm_add_pd(acc, last);
    last = _mm_loadu_pd(&s->x);
    if (count <= 0) return true;
    const __m128d v =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(pen, _mm_mul_pd(acc, scale)), _mm_loadu_pd(s->place)),
                   _mm_loadu_pd(s->place + 2));
    if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(v, lo), _mm_cmple_pd(v, hi))) == 3) {
      const __m128i r = DID_RoundPairToDevice(v);
      x = _mm_cvtsi128_si32(r);
      y = _mm_cvtsi128_si32(_mm_srli_si128(r, 4));
    } else if (!DID_RoundToDevice16(_mm_cvtsd_f64(v), &x) ||
               !DID_RoundToDevice16(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v)), &y)) {
      return true;
    }
#else
    accX += lastX;
    accY += lastY;
    lastX = s->x;
    lastY = s->y;
    if (count <= 0) return true;
    if (!DID_RoundToDevice16(accX / 65536.0 + penX + s->place[0] + s->place[2], &x) ||
        !DID_RoundToDevice16(penY - accY / 65536.0 + s->place[1] + s->place[3], &y))
      return true;
#endif
    DID_GlyphRows& g = glyphs[k++];
    g = s->glyph;
    g.x = x, g.y = y;
    return true;
  };
  // The characters whose steps are worked out go through a loop that calls
  // nothing, so that what it holds stays in registers; a character whose
  // step is not is placed after working it out, outside that loop.
  while (*c) {
    unsigned code = uint16_t(*c + codeOffset);
    const PenStep* s = &steps.step[code & 255];
    while (s->code == code) {
      if (!place(s)) goto done;
      if (!*++c) goto done;
      code = uint16_t(*c + codeOffset);
      s = &steps.step[code & 255];
    }
    PenStep other;
    s = NewStep(steps, code, &other);
    if (!s || !place(s)) break;
    ++c;
  }
done:
#if defined(__SSE2__)
  _mm_storel_pd(&at.accX, acc);
  _mm_storeh_pd(&at.accY, acc);
  _mm_storel_pd(&at.lastX, last);
  _mm_storeh_pd(&at.lastY, last);
#else
  at.accX = accX, at.accY = accY, at.lastX = lastX, at.lastY = lastY;
#endif
  *n = k;
  return c;
}

}  // namespace

const uint16_t* DID_DrawKeptGlyphs(const uint16_t* text, uint16_t codeOffset,
                                   const DID_GlyphAdvance& advance) {
  GlyphModule& g = G();
  DID_Context* ctx = g.state.ctx;
  if (!text || !g.haveState || !g.first || g.textCount != 0 || !g.rowLine || !ctx ||
      !ctx->slots.DrawTextGlyphs)
    return text;
  PenSteps* steps = StepsAt(advance);
  if (!steps) return text;
  // The pen as DID_SpanStartChar moves it: the text's origin, then each
  // character's advance added to the sum of those before it. The first
  // character's sum is 0 + 0: no branch for it.
  Pen pen;
  DID_ApplyTransform(&g.state.transform, g.state.originX, g.state.originY, &pen.x, &pen.y);
  const uint16_t* c = text;
  for (;;) {
    int n = 0;
    c = PlaceKept(*steps, c, codeOffset, pen, &n);
    if (n > 0) ctx->slots.DrawTextGlyphs(ctx, g.rowLine, g.rowRasterOp, g.glyphs, n);
    if (n < GlyphModule::kGlyphBatch || !*c) break;
  }
  if (*c && c != text) {
    g.first = false;
    g.penX = pen.x, g.penY = pen.y;
    g.spanAccX = pen.accX, g.spanAccY = pen.accY;
    g.spanLastX = pen.lastX, g.spanLastY = pen.lastY;
  }
  return c;
}

int DID_DrawKeptText(const DID_GlyphState& state, const OB_LineAttributes* line, int rasterOp,
                     const uint16_t* text, uint16_t codeOffset, const DID_GlyphAdvance& advance) {
  GlyphModule& g = G();
  DID_Context* ctx = state.ctx;
  // Spans still kept for the text before would be drawn first.
  if (!text || !line || !ctx || !ctx->slots.DrawTextGlyphs || g.textCount != 0) return 0;
  PenSteps* steps = StepsAt(advance);
  if (!steps) return 0;
  Pen pen;
  DID_ApplyTransform(&state.transform, state.originX, state.originY, &pen.x, &pen.y);
  int n = 0;
  const uint16_t* c = PlaceKept(*steps, text, codeOffset, pen, &n);
  // A character left for the span output, more than a batch or nothing at
  // all to draw: the text takes the general way, nothing drawn yet.
  if (*c || n == 0) return 0;
  if (ctx->slots.DrawTextGlyphs(ctx, line, rasterOp, g.glyphs, n) != 1) return 0;
  // The module as the general way leaves it after the text.
  g.state = state;
  g.state.escapement = nullptr;
  g.haveState = true;
  g.first = true;
  g.spanCount = 0;
  g.points.clear();
  g.drawing = 1;
  g.rowLine = nullptr;
  g.rowRasterOp = 0;
  return 1;
}

void DID_SetGlyphRowLine(const OB_LineAttributes* line, int rasterOp) {
  GlyphModule& g = G();
  g.rowLine = line;
  g.rowRasterOp = rasterOp;
}

int DID_SetGlyphDrawing(int on) {
  G().drawing = on ? 1 : 0;
  return 1;
}

int DID_IsGlyphDrawing(void) {
  return G().drawing;
}

int DID_GetGlyphPoints(const UT_Transform* transform, const void** points, int* count) {
  if (!points || !count) return 0;
  GlyphModule& g = G();
  *count = static_cast<int>(g.points.size());
  if (!transform) {
    *points = g.points.data();
    return 1;
  }
  g.realPoints.resize(2 * g.points.size());
  for (size_t i = 0; i < g.points.size(); ++i)
    DID_ApplyTransform(transform, g.points[i].x, g.points[i].y, &g.realPoints[2 * i],
                       &g.realPoints[2 * i + 1]);
  *points = g.realPoints.data();
  return 1;
}

void _DID_TDISStartNewChar(void) {
  UT_Diagnostic("[_DID_TDISStartNewChar]\n");
}
