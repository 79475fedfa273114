// Glyphs through the outline-font kit: what the drawing layer hands to the
// kit for one text, and the output callbacks that turn the kit's spans
// (slot 10) and outlines (slot 52) into device requests. One text at a time,
// process-wide.
#pragma once

#include <cmath>
#include <cstdint>

#include "DID/draw/did_context.h"
#include "geom/ut_geom.h"
#include "platform/fontkit/tdis.h"

// Kit output modes the drawing layer asks for.
enum { DID_GLYPH_SPANS = 5, DID_GLYPH_OUTLINES = 2 };

// What a text hands to the glyph callbacks before its first character.
struct DID_GlyphState {
  DID_Context* ctx;
  double originX, originY;  // world position of the first character
  UT_Transform transform;   // world to device when the text starts
  // The pen advance of the character about to be made, 16.16 device units
  // (x right, y up), written by the text loop before each character.
  const double* escapement;
  double hAdvance, vAdvance;
};

// The kit's rendering of the next characters: size s (device pixels per
// em), expansion k, orientation (up x, up y, base x, base y), outline flag
// (flips y for device outlines) and output mode.
struct DID_GlyphSpec {
  double size;
  double expansion;
  double upX, upY, baseX, baseY;
  int outline;
  int mode;
};

// Scales kept at activation for escapements.
struct DID_GlyphScales {
  double glyphScale;     // first matrix entry / 65536 (width size x base x)
  double upXScale;       // second entry / 65536
  double verticalShare;  // third entry / 65536
  double upYScale;       // fourth entry / 65536
  double widthSize;      // s x k, unrounded
  double heightSize;     // signed, rounded height size
};

// What the pen advances of a text's characters share: the size across, the
// text's advance factor, its base vector and the rise along its up vector.
struct DID_GlyphAdvance {
  double sizeAcross = 0, hAdvance = 1;
  double baseX = 0, baseY = 0;
  double riseX = 0, riseY = 0;
  // The pen advance of a character of the kit's escapement `e`, in 16.16
  // device units, y up.
  void Of(TDIS_Fixed e, double* x, double* y) const {
    const double across = sizeAcross * std::fabs(double(e)) * hAdvance;
    *x = across * baseX + riseX;
    *y = across * baseY + riseY;
  }
};

int DID_SetGlyphOutput(int mode);
int DID_InstallSpanOutput(void);
int DID_InstallOutlineOutput(void);
// Always DID_GLYPH_SPANS: glyphs are drawn as spans.
int DID_GetTextOutputMode(void);
int DID_ActivateGlyphFont(const DID_GlyphSpec* spec);
void DID_GetGlyphScales(DID_GlyphScales* out);

// Sets the state and marks the next character as the text's first; the
// spans of the text before are drawn first.
int DID_SetGlyphState(const DID_GlyphState* state);
// Draws the spans of the text's characters made so far: characters' spans
// are kept and drawn together when the text ends (or the buffer is full).
void DID_FlushGlyphSpans(void);
int DID_GetGlyphState(DID_GlyphState* out);
// The line whose colour the text's spans are drawn in through slot 64,
// which sets no pen for them; null: through slot 10 with the pen set.
// Kept until set again.
void DID_SetGlyphRowLine(const OB_LineAttributes* line, int rasterOp);
// What setting the state again with no escapement does, when the state's
// escapement is `escapement`: a text's run that ends leaves no pointer to
// its own escapement behind. Nothing otherwise.
void DID_ForgetGlyphEscapement(const double* escapement);
// Draws a text's characters from the kit's drawn characters at their pen
// places, all in one request of slot 65, with the pixels the span output
// gives them through the line set by DID_SetGlyphRowLine: for the text
// whose state was just set, with the kit activated for it in span mode.
// Returns where the text's characters go on one by one (TDIS_MakeChar with
// the pen where these left it): its end when all are drawn, its start when
// the device or the kit offers no such way.
const uint16_t* DID_DrawKeptGlyphs(const uint16_t* text, uint16_t codeOffset,
                                   const DID_GlyphAdvance& advance);
// Draws a whole text from the kit's drawn characters in one request of
// slot 65 in `line`'s colour, when every character is kept drawn: what
// setting `state`, DID_DrawKeptGlyphs and ending the text's run draw, for a
// text whose font, size and turn the kit is activated for in span mode, the
// module left as they leave it. 1 drawn; 0 when the text cannot be drawn
// so, with nothing drawn and the module as it was.
int DID_DrawKeptText(const DID_GlyphState& state, const OB_LineAttributes* line, int rasterOp,
                     const uint16_t* text, uint16_t codeOffset, const DID_GlyphAdvance& advance);
int DID_SetGlyphDrawing(int on);
// 1 while glyphs are drawn, 0 while their outlines are only collected.
int DID_IsGlyphDrawing(void);
// The last character's outline points: device pixels without a transform;
// with one, the points mapped by it as reals (x, y pairs). The arrays stay
// owned by the glyph state until the next character.
int DID_GetGlyphPoints(const UT_Transform* transform, const void** points, int* count);

// The outline table's new-character entry: a trace line.
void _DID_TDISStartNewChar(void);

// Span and outline buffers' per-character capacity; a character with more
// is sent in several requests (spans) or kept whole (outlines).
enum { DID_GLYPH_BUFFER = 2047 };
