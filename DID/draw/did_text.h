// Text layout and text drawing: multi-line texts split into one record per
// line, the origin of the first character from anchor, path and alignment,
// widths and boxes measured through the outline-font kit, and a line of text
// drawn glyph by glyph (or as a placeholder when too small to read).
//
// Orientation arrays hold {base x, base y, up x, up y, 0, 0}; boxes
// {x1, y1, x2, y2} in world units.
#pragma once

#include <cstdint>

#include "DID/draw/did_context.h"

struct HV_TextObject;
struct OB_BoxIndexGlyphs;
struct OB_BoxIndexText;
struct OB_PolylineGeometry;
struct OB_TextAttributes;

// Line spacing and advance factor of the text layout (per unit of height).
constexpr double DID_TEXT_LINE_FACTOR = 1.55;
// Width of one character column of vertical text, per unit of height.
constexpr double DID_TEXT_COLUMN_WIDTH = 0.7;

int DID_SplitTextLines(DID_Context* ctx, const HV_TextObject* text, HV_TextObject** lines,
                       int* count);
// Frees line records made by DID_SplitTextLines.
void DID_FreeTextLines(HV_TextObject* lines, int count);
int DID_LayoutTextLines(HV_TextObject* lines, int count, const double* orientation,
                        const double* anchor);
int DID_AlignTextOrigin(const HV_TextObject* text, const OB_TextAttributes* attributes,
                        const double* orientation, double* position);
int DID_GetTextContinuation(const HV_TextObject* text, const OB_TextAttributes* attributes,
                            double* position);
int DID_GetTextBoxSize(const HV_TextObject* text, int lineSpacing, double* height, double* width);
int DID_GetTextExtent(const HV_TextObject* text, float* box);
// DID_GetTextExtent of a text without a line feed: 1 done, 2 when the text
// holds a line feed (the box is not its extent then), 0 failure.
int DID_GetOneLineTextExtent(const HV_TextObject* text, float* box);
int DID_GetTextWidth(const HV_TextObject* text, const OB_TextAttributes* attributes, double* width);
int DID_MeasureTextBox(const HV_TextObject* text, const double* orientation, const double* origin,
                       float* box);
int DID_GetTextOrientation(const OB_TextAttributes* attributes, double* orientation);

// `noCull` 1 inside a symbol (no culling, the text matrix applies),
// DID_TEXT_BOX_MET when the caller has found the text's extent meeting the
// current clip, 0 to test it here.
constexpr int DID_TEXT_BOX_MET = 2;
int DID_DrawText(DID_Context* ctx, const HV_TextObject* text, int noCull, int rasterOp,
                 int drawState, int extra);
int DID_DrawTextPlaceholder(DID_Context* ctx, const HV_TextObject* text, int extra);
// Placeholder bars of texts too small to read, gathered in drawing order
// and drawn a run at a time (the device takes a run in one call); nothing
// else may reach the device between gathering a bar and drawing it.
struct DID_TextBarRun {
  static constexpr int kMost = 64;
  DID_TextBar bars[kMost];
  const HV_TextObject* texts[kMost];
  int count = 0;
  int rasterOp = 3;
};
// A one-line text whose box met the current clip, drawn as DID_DrawText
// draws it under the run's raster op. The bar of a text too small to read
// is gathered into the run (which is drawn first when full) when nothing
// else is drawn with it: 2, the bar's result coming when the run is drawn.
// Any other text is drawn at once after the run: 1 when DID_DrawText
// answers 1 (also for a text of nothing but spaces), else 0. -1, doing
// nothing, for a text without characters or with a line feed, and while a
// text drawing is under way: the caller then draws it its own way.
int DID_DrawOneLineText(DID_Context* ctx, const HV_TextObject* text, DID_TextBarRun* run,
                        int drawState);
// What gathering the bars of texts from what a sheet's box index keeps of
// them reads of the context: whether bars may join a run now (no text
// drawing under way, no box display, butt caps or text matrix), and the
// device height of the last text height looked at. Taken by
// DID_TakeTextBarView, and taken again whenever anything but drawing texts
// and their bars has reached the context since (drawing a text leaves all
// of these as they were).
struct DID_TextBarView {
  DID_Context* ctx = nullptr;
  bool open = false;
  bool known = false;  // `height` was looked at under this view
  float height = 0;
  double deviceHeight = 0;
  bool joinsRun = false;  // bars may join a run and a text `height` high is too small to read
};
void DID_TakeTextBarView(DID_Context* ctx, DID_TextBarView* view);
// DID_TextBarJoinsRun for a height other than the last one looked at.
int DID_LookAtTextBarHeight(DID_TextBarView* view, float height);
// 1 when the bar of a plain text `height` high, not opaque, joins a run
// under the view. Asked for every text of a walk, most often of the same
// height as the one before.
inline int DID_TextBarJoinsRun(DID_TextBarView* view, float height) {
  if (view->known && height == view->height) return view->joinsRun ? 1 : 0;
  return DID_LookAtTextBarHeight(view, height);
}
// DID_DrawOneLineText of a text from what a sheet's box index keeps of it
// and `extent`, its entry's box, reading neither the text's record nor its
// characters: 2 when its bar is gathered, 1 for a text of nothing but
// spaces that would be, -1 doing nothing when the text is not a plain one
// or is not drawn as a gathered bar (DID_DrawPlainText then draws it).
int DID_GatherTextBar(DID_TextBarView* view, const float* extent, const OB_BoxIndexText& facts,
                      const HV_TextObject* text, DID_TextBarRun* run);
// DID_DrawOneLineText of a text that its facts show plain (one line, at
// least one character), without looking at its characters again. With
// `glyphs` (what the index keeps of it beside its facts, or null), a text
// of the style of a text drawn before on the glyph set-up still kept is
// drawn on that set-up without reading its record.
int DID_DrawPlainText(DID_Context* ctx, const HV_TextObject* text, const OB_BoxIndexText& facts,
                      const OB_BoxIndexGlyphs* glyphs, DID_TextBarRun* run, int drawState);
// Draws the bars gathered and empties the run; the result of its last bar
// as DID_DrawText gives it, 1 for an empty run.
int DID_FlushTextBars(DID_Context* ctx, DID_TextBarRun* run);
// One open polyline of world points per character that has an outline, in
// a new array; the caller frees each geometry's points and the array.
int DID_GetTextOutlines(DID_Context* ctx, const HV_TextObject* text, const UT_Transform* transform,
                        OB_PolylineGeometry** geometries, int* count);
int DID_RotateTextVectors(OB_TextAttributes* attributes, const OB_TextAttributes* other, int mode);

int DID_SetInterline(double factor);
double DID_GetInterline(void);
// The extra text matrix (m0, m1, m2, m3) turns the up and base vectors of
// texts drawn without culling as x' = m1 x + m3 y, y' = m0 x + m2 y, so a
// turn by t is (sin t, cos t, cos t, -sin t); off stores the identity
// (0, 1, 1, 0).
int DID_SetTextMatrix(double m0, double m1, double m2, double m3, int on);
int DID_TextLength(const uint16_t* text);
