// Text drawing: one line of text glyph by glyph from the kit's kept glyphs
// or through its span output, its placeholder when it is too small to read,
// and the glyph outlines of a text as world polylines.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_glyph.h"
#include "DID/draw/did_internal.h"
#include "DID/draw/did_text.h"
#include "DID/draw/did_text_internal.h"
#include "DID/draw/did_view.h"
#include "fonts/font_list.h"
#include "model/ob_boxindex.h"
#include "model/ob_kinds.h"
#include "platform/fontkit/tdis.h"

namespace {

// Texts less than this many pixels high are drawn as placeholders.
constexpr double kReadablePixels = 3.0;

bool MatrixIsIdentity() {
  const double* m = DID_Text().matrix;
  return m[0] == 0 && m[1] == 1 && m[2] == 1 && m[3] == 0;
}

void ApplyMatrix(double* v) {
  const double* m = DID_Text().matrix;
  double x = m[1] * v[0] + m[3] * v[1];
  double y = m[0] * v[0] + m[2] * v[1];
  v[0] = x, v[1] = y;
}

// Device height of the text: the current transform applied to (h, 0).
double DeviceHeight(DID_Context* ctx, double h) {
  const UT_Transform* t = ctx->current;
  if (!t) return h;
  // hypot(x, 0) is |x| exactly: an unturned view skips it.
  const double x = t->a * h, y = t->b * h;
  return y == 0 ? std::fabs(x) : std::hypot(x, y);
}

struct GlyphRun;

// What the last text set up for its glyphs, and what that set-up rested on:
// the font entry it activated and the kit's state serial it left (the kit
// holds the same face and specs while that answers the same, and the font
// layer loads another entry only through the kit), the
// attributes its size, turn and pen advance follow from, the text matrix
// and the output mode. A text resting on the same takes it as it stands.
struct Setup {
  uint64_t serial = 0;  // 0: nothing kept
  FONT_Entry* entry = nullptr;
  double entryScale = 0, height = 0;
  float baseVector[2] = {}, upVector[2] = {};
  float expansion = 0, hAdvance = 0, vAdvance = 0;
  double matrix[4] = {};
  bool withMatrix = false;
  int mode = 0;
  // The box index style of texts it holds for: texts of that style have
  // the attributes it rests on (0: none known).
  uint64_t style = 0;
  // What it made.
  double orientation[6] = {};
  uint16_t codeOffset = 0;
  double base[2] = {}, up[2] = {};
  double size = 0;
  DID_GlyphAdvance advance;
  DID_GlyphSpec spec{};

  bool Holds(const OB_TextAttributes* a, double h, bool m, int outputMode) const {
    FONT_Entry* e = a->font;
    return serial != 0 && serial == TDIS_GetStateSerial() && e == entry && e != nullptr &&
           e->active && e->scale == entryScale && h == height && m == withMatrix &&
           outputMode == mode && a->baseVector[0] == baseVector[0] &&
           a->baseVector[1] == baseVector[1] && a->upVector[0] == upVector[0] &&
           a->upVector[1] == upVector[1] && a->expansion == expansion && a->hAdvance == hAdvance &&
           a->vAdvance == vAdvance &&
           (!m || std::memcmp(matrix, DID_Text().matrix, sizeof matrix) == 0);
  }
  // Holds for a text of its style `hd` device pixels high drawn as spans
  // without the text matrix: what Holds answers for the attributes the
  // style stands for.
  bool HoldsStyle(uint64_t textStyle, double hd) const {
    return textStyle != 0 && textStyle == style && serial != 0 && serial == TDIS_GetStateSerial() &&
           entry != nullptr && entry->active && entry->scale == entryScale && hd == height &&
           !withMatrix && mode == DID_GLYPH_SPANS;
  }
  // Takes `textStyle` as its style when it holds for `a`, the attributes of
  // a text of that style, and keeps them bit for bit.
  void TakeStyle(const OB_TextAttributes* a, uint64_t textStyle, double hd) {
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (textStyle != 0 && Holds(a, hd, false, DID_GLYPH_SPANS) && same(a->baseVector, baseVector) &&
        same(a->upVector, upVector) && same(a->expansion, expansion) &&
        same(a->hAdvance, hAdvance) && same(a->vAdvance, vAdvance))
      style = textStyle;
  }
  inline void Keep(const OB_TextAttributes* a, FONT_Entry* e, double h, bool m, int outputMode,
                   const double* o, const GlyphRun& run, const DID_GlyphSpec& made);
};

Setup& Kept() {
  static Setup s;
  return s;
}

// What drawing and outline extraction share: the glyph state set from the
// text's origin, the kit activated at the text's size and orientation, and
// per character the pen advance written before the kit makes it.
struct GlyphRun {
  GlyphRun() = default;
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;
  // The glyph state must not keep pointing at this run's escapement.
  ~GlyphRun() { DID_ForgetGlyphEscapement(escapement); }

  double escapement[2] = {0, 0};
  double base[2], up[2];
  double size = 0, expansion = 1, deviceHeight = 0;
  double hAdvance = 1, vAdvance = 0;
  int outline = 0;
  // What every character's pen advance shares.
  DID_GlyphAdvance advance;
  // What the kit's code adds to a text character for the readied font.
  uint16_t codeOffset = 0;

  // 1 ready, 0 failure, -1 nothing to draw (size not above 0). `height` is
  // the text's device height.
  int Start(DID_Context* ctx, const HV_TextObject* text, double height, bool withMatrix, int mode) {
    const OB_TextAttributes* a = &text->attributes;
    double origin[2];
    Setup& kept = Kept();
    if (kept.Holds(a, height, withMatrix, mode)) {
      // The text before set up the same font, size, turn and view: only
      // its origin is its own.
      if (!DID_AlignTextOrigin(text, a, kept.orientation, origin)) return 0;
      codeOffset = kept.codeOffset;
      base[0] = kept.base[0], base[1] = kept.base[1], up[0] = kept.up[0], up[1] = kept.up[1];
      deviceHeight = height;
      hAdvance = a->hAdvance;
      vAdvance = a->vAdvance;
      expansion = a->expansion;
      outline = mode == DID_GLYPH_OUTLINES;
      DID_GlyphState state{ctx,        origin[0], origin[1], *ctx->current,
                           escapement, hAdvance,  vAdvance};
      DID_SetGlyphState(&state);
      DID_SetGlyphOutput(mode);
      size = kept.size;
      advance = kept.advance;
      const int started = DID_ActivateGlyphFont(&kept.spec);
      kept.serial = started == 1 ? TDIS_GetStateSerial() : 0;
      return started;
    }
    kept.serial = 0;
    FONT_Entry* entry = DID_ReadyTextFont(a);
    if (!entry) return 0;
    codeOffset = DID_KitCode(0);
    double o[6];
    DID_GetTextOrientation(a, o);
    if (!DID_AlignTextOrigin(text, a, o, origin)) return 0;
    base[0] = o[0], base[1] = o[1], up[0] = o[2], up[1] = o[3];
    if (withMatrix) {
      ApplyMatrix(base);
      ApplyMatrix(up);
    }
    deviceHeight = height;
    hAdvance = a->hAdvance;
    vAdvance = a->vAdvance;
    expansion = a->expansion;
    outline = mode == DID_GLYPH_OUTLINES;
    DID_GlyphState state{ctx, origin[0], origin[1], *ctx->current, escapement, hAdvance, vAdvance};
    DID_SetGlyphState(&state);
    DID_SetGlyphOutput(mode);
    size = deviceHeight * entry->scale;
    if (!(size > 0)) return -1;
    const double rise = deviceHeight * DID_TEXT_LINE_FACTOR * vAdvance * 65536.0;
    advance =
        DID_GlyphAdvance{size * expansion, hAdvance, base[0], base[1], rise * up[0], rise * up[1]};
    DID_GlyphSpec spec{size, expansion, up[0], up[1], base[0], base[1], outline, mode};
    const int started = DID_ActivateGlyphFont(&spec);
    if (started == 1) kept.Keep(a, entry, height, withMatrix, mode, o, *this, spec);
    return started;
  }

  // Makes a character through the kit, its pen advance written first.
  int Make(uint16_t c) {
    return TDIS_MakeEscapedChar(uint16_t(c + codeOffset), &GlyphRun::Escaped, this);
  }

  // Writes the pen advance of the character the kit is about to make, in
  // 16.16 device units, y up; outlines run with y down.
  static void Escaped(TDIS_Fixed advance, void* data) {
    GlyphRun& run = *static_cast<GlyphRun*>(data);
    run.advance.Of(advance, &run.escapement[0], &run.escapement[1]);
    if (run.outline) run.escapement[1] = -run.escapement[1];
  }
};

void Setup::Keep(const OB_TextAttributes* a, FONT_Entry* e, double h, bool m, int outputMode,
                 const double* o, const GlyphRun& run, const DID_GlyphSpec& made) {
  // A text found by name rather than by its entry is set up afresh.
  if (a->font != e) return;
  entry = e;
  entryScale = e->scale;
  height = h;
  std::memcpy(baseVector, a->baseVector, sizeof baseVector);
  std::memcpy(upVector, a->upVector, sizeof upVector);
  expansion = a->expansion, hAdvance = a->hAdvance, vAdvance = a->vAdvance;
  std::memcpy(matrix, DID_Text().matrix, sizeof matrix);
  withMatrix = m;
  mode = outputMode;
  std::memcpy(orientation, o, sizeof orientation);
  codeOffset = run.codeOffset;
  base[0] = run.base[0], base[1] = run.base[1], up[0] = run.up[0], up[1] = run.up[1];
  size = run.size;
  advance = run.advance;
  spec = made;
  serial = TDIS_GetStateSerial();
  style = 0;
}

// The characters `chars` of a text from `origin` on the kept set-up, which
// holds for the text, whole from the kit's kept glyphs to the device.
bool DrawKeptChars(DID_Context* ctx, const uint16_t* chars, const double* origin, float hAdvance,
                   float vAdvance, const OB_LineAttributes* line, int rasterOp) {
  const Setup& kept = Kept();
  const DID_GlyphState state{ctx, origin[0], origin[1], *ctx->current, nullptr, hAdvance, vAdvance};
  // The glyphs go to the device without the question about the line that
  // the general way asks first: the device then finds the line's pen
  // itself, and declines (nothing drawn) where it would have answered no.
  // The line is one of its own, which no question was asked about, so that
  // the device cannot take it for a line it answered for before.
  static OB_LineAttributes unasked;
  unasked = *line;
  return DID_DrawKeptText(state, &unasked, rasterOp, chars, kept.codeOffset, kept.advance) == 1;
}

// A text resting on the glyph set-up of the text before, drawn whole from
// the kit's kept glyphs straight to a device that takes them in the line's
// colour: what the general way below draws (the run started on the kept
// set-up, the kept glyphs drawn), without the per-text steps that give the
// same as for the text before. False, nothing drawn, when the text cannot
// be drawn so.
bool DrawKeptText(DID_Context* ctx, const HV_TextObject* text, double height, bool withMatrix,
                  const OB_LineAttributes* line, int rasterOp) {
  const OB_TextAttributes* a = &text->attributes;
  Setup& kept = Kept();
  if (!kept.Holds(a, height, withMatrix, DID_GLYPH_SPANS) || !ctx->slots.DrawTextRows ||
      !ctx->slots.DrawTextGlyphs)
    return false;
  double origin[2];
  if (!DID_AlignTextOrigin(text, a, kept.orientation, origin)) return false;
  // Aligning may have measured the text, setting the kit up for measuring:
  // it is set up again for drawing, as the general way does.
  if (TDIS_GetStateSerial() != kept.serial) {
    const bool activated = DID_ActivateGlyphFont(&kept.spec) == 1;
    kept.serial = activated ? TDIS_GetStateSerial() : 0;
    if (!activated) return false;
  }
  return DrawKeptChars(ctx, text->content.text, origin, a->hAdvance, a->vAdvance, line, rasterOp);
}

bool OnlySpaces(const uint16_t* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

void SetFill(DID_Context* ctx, OB_LineAttributes* line, int style, OB_ColorEntry* colour, int edge,
             int rasterOp) {
  OB_FillAttributes fill{};
  fill.interiorStyle = style;
  fill.color = colour;
  fill.edgeVisibility = edge;
  fill.transparency = 1;
  DID_Forward(ctx, &DID_DeviceSlots::SetFillBrush, 1, line, &fill, rasterOp, nullptr);
}

}  // namespace

namespace {

// The world points of a placeholder over extent `e` of a text `h` high: a
// bar along the middle of the extent, or its diagonal for a turned text
// (rising, or falling for base vector parts of opposite signs). Returns
// their count.
int BarPoints(const float* e, double h, bool turned, bool opposite, OB_Point p[5]) {
  if (turned) {
    p[0] = {e[0], opposite ? e[3] : e[1], 0};
    p[1] = {e[2], opposite ? e[1] : e[3], 0};
    return 2;
  }
  float y1 = float(e[1] + h / 2), y2 = float(e[3] - h / 2);
  p[0] = {e[0], y1, 0};
  p[1] = {e[2], y1, 0};
  p[2] = {e[2], y2, 0};
  p[3] = {e[0], y2, 0};
  p[4] = p[0];
  return 5;
}

// The placeholder of a text.
int PlaceholderPoints(const HV_TextObject* text, OB_Point p[5]) {
  const float* v = text->attributes.baseVector;
  return BarPoints(text->extent, text->attributes.height, !MatrixIsIdentity() || v[1] != 0,
                   (v[0] < 0) != (v[1] < 0), p);
}

// A bar with nothing to do before or after it (the butt-cap mode off, the
// text not boxed for display, without a background box or a matrix turning
// it), which may join a run: a text `hd` device pixels high, not
// opaque.
bool BarJoinsRun(DID_Context* ctx, double hd, bool opaque) {
  return !(hd >= kReadablePixels) && !opaque && !ctx->boxDisplay && DID_GetButtCapMode() != 1 &&
         MatrixIsIdentity();
}

// Gathers a bar into the run, which is drawn first when full.
void Gather(DID_TextBarRun* run, DID_Context* ctx, const HV_TextObject* text, OB_ColorEntry* colour,
            double hd) {
  if (run->count == DID_TextBarRun::kMost) DID_FlushTextBars(ctx, run);
  DID_TextBar& bar = run->bars[run->count];
  bar.colour = colour;
  bar.width = float(hd);
  run->texts[run->count++] = text;
}

// DrawGlyphs below of a text the kept set-up did not draw.
int DrawGlyphsAfresh(DID_Context* ctx, const HV_TextObject* text, double hd, bool withMatrix,
                     OB_LineAttributes* line, int rasterOp) {
  // The device may take the text's rows in the line's colour without a
  // pen made for them.
  const bool direct = ctx->slots.DrawTextRows != nullptr &&
                      ctx->slots.DrawTextRows(ctx, line, rasterOp, 0, nullptr, 0, 0) == 1;
  if (!direct) SetFill(ctx, line, 0, text->attributes.color, 1, rasterOp);
  DID_SetGlyphDrawing(1);
  int result = 1;
  {
    GlyphRun run;
    DID_SetGlyphRowLine(direct ? line : nullptr, rasterOp);
    int started = run.Start(ctx, text, hd, withMatrix, DID_GLYPH_SPANS);
    if (started == 0) result = 0;
    if (started == 1) {
      // Characters the kit keeps drawn go to the device in one request;
      // those left go one by one.
      const uint16_t* c = text->content.text;
      if (direct) c = DID_DrawKeptGlyphs(c, run.codeOffset, run.advance);
      for (; *c; ++c) run.Make(*c);
    }
    DID_FlushGlyphSpans();
  }
  DID_SetGlyphRowLine(nullptr, 0);
  return result;
}

}  // namespace

int DID_DrawTextPlaceholder(DID_Context* ctx, const HV_TextObject* text, int extra) {
  if (!DID_HaveContext(ctx)) return 0;
  if (!text) return 1;
  OB_Point p[5] = {};
  const int count = PlaceholderPoints(text, p);
  return DID_Forward(ctx, &DID_DeviceSlots::DrawPolygon, 1, p, count, 0, 0, 1, extra);
}

namespace {

// The line a placeholder bar is drawn in: thin and solid, in the text's
// colour, the text's device height as its width.
OB_LineAttributes BarLine(OB_ColorEntry* colour, double deviceHeight) {
  OB_LineAttributes line{};
  line.lineType = 1;
  line.lineWidth = float(deviceHeight);
  line.color = colour;
  line.transparency = 1;
  return line;
}

// A text's placeholder bar as a hollow polygon under the pen of its line.
int PenBar(DID_Context* ctx, const HV_TextObject* text, OB_LineAttributes* line, int rasterOp,
           int extra) {
  SetFill(ctx, line, 0, text->attributes.color, 1, rasterOp);
  return DID_DrawTextPlaceholder(ctx, text, extra);
}

// The placeholder bar of a text too small to read, in the thin solid line
// `line` of the text's colour: by the device in one call when it can,
// else as a hollow polygon under a pen.
int DrawBar(DID_Context* ctx, const HV_TextObject* text, OB_LineAttributes* line, int rasterOp,
            int extra) {
  // The device may draw the bar in one call, without making a pen for it.
  if (ctx->slots.DrawTextBars != nullptr) {
    DID_TextBar bar{line->color, line->lineWidth, 0, {}};
    bar.count = PlaceholderPoints(text, bar.points);
    if (ctx->slots.DrawTextBars(ctx, &bar, 1, rasterOp) == 1) return 1;
  }
  return PenBar(ctx, text, line, rasterOp, extra);
}

}  // namespace

int DID_FlushTextBars(DID_Context* ctx, DID_TextBarRun* run) {
  int result = 1;
  const int count = run->count;
  run->count = 0;
  for (int from = 0; from < count;) {
    // The device draws what it can from the first bar on, in one call;
    // the bar it leaves takes the pen's way, and the rest go back to it.
    int drawn = 0;
    if (ctx->slots.DrawTextBars != nullptr)
      drawn =
          std::clamp(ctx->slots.DrawTextBars(ctx, run->bars + from, count - from, run->rasterOp), 0,
                     count - from);
    from += drawn;
    if (drawn > 0) result = 1;
    if (from < count) {
      const DID_TextBar& bar = run->bars[from];
      OB_LineAttributes line = BarLine(bar.colour, bar.width);
      result = PenBar(ctx, run->texts[from], &line, run->rasterOp, 0);
      ++from;
    }
  }
  return result;
}

namespace {

// The glyphs of a text of at least one character other than a space,
// `hd` (at least kReadablePixels) device pixels high, in the thin solid
// line `line` of its colour: whole from the kit's kept glyphs on the
// set-up of the text before when it rests on it, else set up afresh.
// As DID_DrawText answers.
int DrawGlyphs(DID_Context* ctx, const HV_TextObject* text, double hd, bool withMatrix,
               OB_LineAttributes* line, int rasterOp) {
  // Drawn whole from the kit's kept glyphs on the set-up of the text before.
  if (DrawKeptText(ctx, text, hd, withMatrix, line, rasterOp)) return 1;
  return DrawGlyphsAfresh(ctx, text, hd, withMatrix, line, rasterOp);
}

// What drawing a one-line text reads of its attributes at first: its
// height, colour reference and whether it is opaque.
struct LineFacts {
  float height;
  OB_ColorEntry* colour;
  bool opaque;
};

// DID_DrawOneLineText of a text of one line with at least one character;
// `blank` when they are all spaces.
int DrawOneLine(DID_Context* ctx, const HV_TextObject* text, const LineFacts& f, bool blank,
                const OB_BoxIndexGlyphs* glyphs, DID_TextBarRun* run, int drawState) {
  const double hd = DeviceHeight(ctx, f.height);
  if (BarJoinsRun(ctx, hd, f.opaque)) {
    if (blank) return 1;
    Gather(run, ctx, text, f.colour, hd);
    DID_TextBar& bar = run->bars[run->count - 1];
    bar.count = PlaceholderPoints(text, bar.points);
    return 2;
  }
  if (run->count != 0) DID_FlushTextBars(ctx, run);
  if (!blank && !f.opaque && hd >= kReadablePixels && !ctx->boxDisplay &&
      DID_GetButtCapMode() != 1) {
    // Its glyphs, as DID_DrawText draws them for a text found meeting the
    // clip that is neither blank nor opaque, with no box display or butt
    // caps to set around it.
    DID_TextBusy busy;
    if (!busy.ok) return 0;
    OB_LineAttributes line = BarLine(f.colour, 0);
    Setup& kept = Kept();
    const uint64_t style = glyphs != nullptr ? glyphs->style : 0;
    if (kept.HoldsStyle(style, hd) && ctx->slots.DrawTextRows && ctx->slots.DrawTextGlyphs) {
      // Its attributes are those the set-up holds for, its first character
      // starts at its location: what DrawKeptText finds, from the index.
      assert(kept.Holds(&text->attributes, hd, false, DID_GLYPH_SPANS) &&
             glyphs->chars == text->content.text && glyphs->x == text->content.location.x &&
             glyphs->y == text->content.location.y);
      const double origin[2] = {glyphs->x, glyphs->y};
      if (DrawKeptChars(ctx, glyphs->chars, origin, kept.hAdvance, kept.vAdvance, &line,
                        run->rasterOp))
        return 1;
      return DrawGlyphsAfresh(ctx, text, hd, false, &line, run->rasterOp) == 1 ? 1 : 0;
    }
    const int drawn = DrawGlyphs(ctx, text, hd, false, &line, run->rasterOp);
    kept.TakeStyle(&text->attributes, style, hd);
    return drawn == 1 ? 1 : 0;
  }
  return DID_DrawText(ctx, text, DID_TEXT_BOX_MET, run->rasterOp, drawState, 0) == 1 ? 1 : 0;
}

}  // namespace

int DID_DrawOneLineText(DID_Context* ctx, const HV_TextObject* text, DID_TextBarRun* run,
                        int drawState) {
  if (ctx == nullptr || text == nullptr || run == nullptr || DID_Text().busy) return -1;
  const uint16_t* s = text->content.text;
  if (s == nullptr || *s == 0) return -1;
  // Leading spaces, then one comparison for each character past the line
  // feed, the usual ones: a text of lines is drawn line by line.
  const uint16_t* c = s;
  while (*c == ' ') ++c;
  const bool blank = *c == 0;
  while (*c > 10 || (*c != 0 && *c != 10)) ++c;
  if (*c != 0) return -1;
  const OB_TextAttributes* a = &text->attributes;
  return DrawOneLine(ctx, text, {a->height, a->color, a->transparency == 0}, blank, nullptr, run,
                     drawState);
}

int DID_DrawPlainText(DID_Context* ctx, const HV_TextObject* text, const OB_BoxIndexText& facts,
                      const OB_BoxIndexGlyphs* glyphs, DID_TextBarRun* run, int drawState) {
  if (ctx == nullptr || text == nullptr || run == nullptr || DID_Text().busy ||
      (facts.facts & OB_TEXT_FACT_PLAIN) == 0)
    return -1;
  // The index keeps the text's height, colour and opacity as it holds them.
  return DrawOneLine(ctx, text,
                     {facts.height, facts.colour, (facts.facts & OB_TEXT_FACT_OPAQUE) != 0},
                     (facts.facts & OB_TEXT_FACT_BLANK) != 0, glyphs, run, drawState);
}

void DID_TakeTextBarView(DID_Context* ctx, DID_TextBarView* view) {
  *view = DID_TextBarView{};
  view->ctx = ctx;
  // Whether a bar that is not opaque joins a run at a height too small to
  // read; the height decides the rest.
  view->open = ctx != nullptr && !DID_Text().busy && BarJoinsRun(ctx, 0, false);
}

int DID_LookAtTextBarHeight(DID_TextBarView* view, float height) {
  if (!view->open) return 0;
  view->deviceHeight = DeviceHeight(view->ctx, height);
  view->joinsRun = !(view->deviceHeight >= kReadablePixels);
  view->height = height;
  view->known = true;
  return view->joinsRun ? 1 : 0;
}

int DID_GatherTextBar(DID_TextBarView* view, const float* extent, const OB_BoxIndexText& facts,
                      const HV_TextObject* text, DID_TextBarRun* run) {
  if (run == nullptr ||
      (facts.facts & (OB_TEXT_FACT_PLAIN | OB_TEXT_FACT_OPAQUE)) != OB_TEXT_FACT_PLAIN)
    return -1;
  if (DID_TextBarJoinsRun(view, facts.height) == 0) return -1;
  if ((facts.facts & OB_TEXT_FACT_BLANK) != 0) return 1;
  // Equal heights (0 and -0 among them) have the same device height.
  const double hd = view->deviceHeight;
  Gather(run, view->ctx, text, facts.colour, hd);
  DID_TextBar& bar = run->bars[run->count - 1];
  // The matrix is the identity here: only the base vector turns the bar.
  bar.count = BarPoints(extent, facts.height, (facts.facts & OB_TEXT_FACT_TURNED) != 0,
                        (facts.facts & OB_TEXT_FACT_OPPOSITE) != 0, bar.points);
  return 2;
}

int DID_DrawText(DID_Context* ctx, const HV_TextObject* text, int noCull, int rasterOp,
                 int /*drawState*/, int extra) {
  DID_TextBusy busy;
  if (!busy.ok) return 0;
  if (!DID_HaveContext(ctx)) return 0;
  if (!text || !text->content.text || !text->content.text[0]) return 1;
  if (noCull == 0 && !DID_IsBoxVisible(ctx, text->extent)) return 1;
  if (OnlySpaces(text->content.text)) return 1;
  const OB_TextAttributes* a = &text->attributes;
  const bool withMatrix = noCull == 1 && !MatrixIsIdentity();
  const double hd = DeviceHeight(ctx, a->height);

  const bool buttCaps = DID_GetButtCapMode() == 1;
  if (buttCaps) DID_Forward(ctx, &DID_DeviceSlots::SetButtCapMode, 1, 0);

  OB_LineAttributes line = BarLine(a->color, hd < kReadablePixels ? hd : 0);
  if (a->transparency == 0) {
    SetFill(ctx, &line, 2, a->auxColor, 0, rasterOp);
    const float g = float(0.15 * a->height);
    const float* e = text->extent;
    OB_Point box[5] = {{e[0] - g, e[1] - g, 0},
                       {e[2] + g, e[1] - g, 0},
                       {e[2] + g, e[3] + g, 0},
                       {e[0] - g, e[3] + g, 0},
                       {e[0] - g, e[1] - g, 0}};
    DID_Forward(ctx, &DID_DeviceSlots::DrawPolygon, 1, box, 5, 2, 7, 0, extra);
  }
  const int result = hd >= kReadablePixels ? DrawGlyphs(ctx, text, hd, withMatrix, &line, rasterOp)
                                           : DrawBar(ctx, text, &line, rasterOp, extra);
  if (buttCaps) DID_Forward(ctx, &DID_DeviceSlots::SetButtCapMode, 1, 1);
  if (result == 1 && ctx->boxDisplay)
    DID_Forward(ctx, &DID_DeviceSlots::DrawHighlightBox, 1, text->extent);
  return result;
}

int DID_GetTextOutlines(DID_Context* ctx, const HV_TextObject* text, const UT_Transform* transform,
                        OB_PolylineGeometry** geometries, int* count) {
  if (geometries) *geometries = nullptr;
  if (count) *count = 0;
  if (!DID_HaveContext(ctx)) return 0;
  if (!text || !geometries || !count) return 0;
  if (!text->content.text || !text->content.text[0]) return 1;
  DID_SetGlyphDrawing(0);
  GlyphRun run;
  int started =
      run.Start(ctx, text, DeviceHeight(ctx, text->attributes.height), false, DID_GLYPH_OUTLINES);
  if (started != 1) {
    DID_SetGlyphOutput(DID_GetTextOutputMode());
    return started < 0 ? 1 : 0;
  }
  std::vector<OB_PolylineGeometry> out;
  bool ok = true;
  for (const uint16_t* c = text->content.text; *c && ok; ++c) {
    run.Make(*c);
    const void* raw = nullptr;
    int n = 0;
    DID_GetGlyphPoints(nullptr, &raw, &n);
    if (n <= 0) continue;
    const auto* pts = static_cast<const UT_IPoint*>(raw);
    auto* points = static_cast<OB_Point*>(calloc(size_t(n), sizeof(OB_Point)));
    if (!points) {
      ok = false;
      break;
    }
    for (int i = 0; i < n; ++i) {
      double x = 0, y = 0;
      DID_ApplyTransform(&ctx->inverseView, pts[i].x, pts[i].y, &x, &y);
      if (transform) DID_ApplyTransform(transform, x, y, &x, &y);
      points[i] = {float(x), float(y), 0};
    }
    out.push_back({0, n, points, nullptr});
  }
  DID_SetGlyphOutput(DID_GetTextOutputMode());
  if (ok && !out.empty()) {
    *geometries =
        static_cast<OB_PolylineGeometry*>(calloc(out.size(), sizeof(OB_PolylineGeometry)));
    ok = *geometries != nullptr;
    for (size_t i = 0; ok && i < out.size(); ++i) (*geometries)[i] = out[i];
  }
  if (!ok) {
    for (OB_PolylineGeometry& g : out) free(g.points);
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  *count = int(out.size());
  return 1;
}
