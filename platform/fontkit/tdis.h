// The outline-font kit: one font at a time, rendered character by character
// through output callbacks. Numbers follow the kit's conventions: matrices,
// positions, boxes and escapements are 16.16 fixed point. Built on FreeType;
// the font data stays owned by the caller and must outlive the loaded font.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t TDIS_Fixed;  // 16.16

// Output modes of TDIS_Specs.
enum {
  TDIS_MODE_SPANS = 0,    // glyphs as pixel runs (5 is accepted as the same)
  TDIS_MODE_OUTLINE = 2,  // glyphs as contours of line segments
  TDIS_MODE_SPANS_ALT = 5,
};

// Character-map platform the system uses (Windows) and its encodings.
enum {
  TDIS_PLATFORM_WINDOWS = 3,
  TDIS_ENCODING_SYMBOL = 0,
  TDIS_ENCODING_UNICODE = 1,
  TDIS_ENCODING_SHIFTJIS = 2,
};

// A whole font file (or collection) in memory; collectionIndex picks the
// face of a collection (-1 or 0 for a single-font file).
struct TDIS_FontBuffer {
  const unsigned char* data;
  size_t size;
  int collectionIndex;
};

// The specification of the current rendering: the 2 x 2 matrix maps the
// glyph's em square (1.0 = one em) to output pixels as
//   x' = xx * x + xy * y,  y' = yx * x + yy * y;
// the translation entries are kept but the kit renders at the origin.
struct TDIS_Specs {
  TDIS_Fixed xx, xy, yx, yy;
  TDIS_Fixed tx, ty;
  int outputMode;
};

// Span output, in table order. startChar gets the character's transformed
// advance (16.16 pixels), the bitmap's left column and bottom row (y up,
// whole pixels, relative to the character origin) and its width and height.
// Rows of span are counted from the top row of that bitmap downwards, x from
// its left column; xEnd is exclusive. reserved is never called. When
// character is set, it takes each character in one call instead of the
// other three: the arguments of startChar, then `count` runs of three ints
// {y, xStart, xEnd} as span would get them, in the same order.
struct TDIS_SpanOutput {
  void (*startChar)(TDIS_Fixed escX, TDIS_Fixed escY, int xOrigin, int yOrigin, int width,
                    int height);
  void (*span)(int y, int xStart, int xEnd);
  void (*reserved)(void);
  void (*endChar)(void);
  void (*character)(TDIS_Fixed escX, TDIS_Fixed escY, int xOrigin, int yOrigin, int width,
                    int height, const int* runs, int count);
};

// Outline output, in table order: contours of straight segments (curves are
// flattened by the kit) in 16.16 output units as the matrix gives them.
// startNewChar, curveTo and endContour are never called; any entry may be
// null.
struct TDIS_OutlineOutput {
  void (*startChar)(void);
  void (*startNewChar)(void);
  void (*moveTo)(TDIS_Fixed x, TDIS_Fixed y);
  void (*curveTo)(void);
  void (*lineTo)(TDIS_Fixed x, TDIS_Fixed y);
  void (*endContour)(void);
  void (*endChar)(void);
};

// Character box in 16.16 output units at the current specification.
struct TDIS_CharBox {
  TDIS_Fixed xMin, yMin, xMax, yMax;
};

// Technology 1 (TrueType) is the one this kit offers; option is ignored.
// Returns non-zero when the technology is available.
int TDIS_SelectTechnology(int option, int technology);
// Loads the font from memory and selects the character map of the given
// platform and encoding; non-zero when the font has that map. A refused
// font leaves no font loaded.
int TDIS_LoadFont(const TDIS_FontBuffer* font, int platform, int encoding);
// As TDIS_LoadFont, but the face stays after its release, and loading the
// same bytes, face and map again takes it up without parsing the font anew
// (the last few are kept). The caller keeps the bytes unchanged until it
// calls TDIS_ForgetFontData for them.
int TDIS_LoadKeptFont(const TDIS_FontBuffer* font, int platform, int encoding);
// Drops the kept faces made from these bytes (and the loaded font when it is
// one of them); the caller may free the bytes after.
void TDIS_ForgetFontData(const unsigned char* data);
void TDIS_ReleaseFont(void);
// Drops the font and the library state; the next use starts afresh.
void TDIS_FreeFontState(void);
// Non-zero when a font is loaded (the specs record is kept either way).
int TDIS_SetSpecs(const TDIS_Specs* specs);
// A number that moves on whenever the kit takes another face (or none) or
// other specs, and is never given again: while it stays the same, the kit
// holds the face and specs it held, and what it answered for them holds.
uint64_t TDIS_GetStateSerial(void);
// A number naming the face the kit holds, 0 for none: a kept face taken up
// again has the number it had, and no other face is given it, so that
// while it is the same the kit answers the same at the same specs (the
// caller keeps a kept face's bytes unchanged).
uint64_t TDIS_GetFaceSerial(void);
// Tables are copied; size is the table's byte size and must cover it.
int TDIS_SetSpanOutput(const TDIS_SpanOutput* table, size_t size);
int TDIS_SetOutlineOutput(const TDIS_OutlineOutput* table, size_t size);
// Renders one character through the callbacks of the current mode. A code
// the character map lacks renders the font's missing-glyph shape. Non-zero on
// success.
int TDIS_MakeChar(unsigned int code);
// TDIS_MakeChar with one look-up of the glyph: `escaped` is first called
// with what TDIS_GetEscapement answers for the code (before any output of
// the character), then the character is rendered.
typedef void (*TDIS_EscapementFn)(TDIS_Fixed escapement, void* data);
int TDIS_MakeEscapedChar(unsigned int code, TDIS_EscapementFn escaped, void* data);
// A character as span mode draws it at the current specs, kept by the kit
// so that a text draws it again without a call for each character: what
// TDIS_MakeEscapedChar hands the escapement function, what the span
// output's character entry gets, and what TDIS_MakeChar answers.
struct TDIS_DrawnChar {
  TDIS_Fixed escapement;  // what TDIS_GetEscapement answers for the code
  TDIS_Fixed escX, escY;
  int left, bottom, width, height;
  const int* runs;  // `count` runs of {row from the top, xStart, xEnd}
  int count;
  int result;
};
// The characters of the first 256 codes drawn at the current specs, by
// code: *low gets a table whose entry is null until the code is drawn
// (by TDIS_DrawChar or TDIS_MakeChar). The table and what it points to stay
// as they are while TDIS_GetStateSerial answers the same and neither this
// nor TDIS_MakeChar or TDIS_MakeEscapedChar is called (TDIS_DrawChar only
// fills entries in). 0 with *low null in outline mode, without a font or
// when the face keeps none.
int TDIS_GetDrawnChars(const TDIS_DrawnChar* const** low);
// A number that moves on with TDIS_GetStateSerial and whenever kept
// characters are dropped, and is never given again: while it answers the
// same, the table TDIS_GetDrawnChars gave last and every character it and
// TDIS_DrawChar gave stay as they are, whatever else is called, so that the
// table need not be asked for again.
uint64_t TDIS_GetDrawnSerial(void);
// The code drawn at the current specs as TDIS_GetDrawnChars keeps it,
// drawn now when it is not kept yet, without calling the span output. Valid
// as long as the table of TDIS_GetDrawnChars; null where that gives none
// or the character cannot be kept.
const TDIS_DrawnChar* TDIS_DrawChar(unsigned int code);
// The character's advance width in ems, 16.16; 0 without a font.
TDIS_Fixed TDIS_GetEscapement(unsigned int code);
// Non-zero with the box filled; 0 without a font or for a broken glyph. A
// glyph without contours (a space) has an empty box at the origin.
int TDIS_GetCharBox(unsigned int code, TDIS_CharBox* box);
// Both of the above with one look-up of the glyph, for measuring a text
// character by character: the answer of TDIS_GetCharBox, and *escapement
// set whatever it is.
int TDIS_GetCharMetrics(unsigned int code, TDIS_CharBox* box, TDIS_Fixed* escapement);
// The answers TDIS_GetCharMetrics has given for the first 256 codes at the
// loaded face and size, so that a text is measured without a call for each
// character: state[code] is 0 while not asked, 1 when answered with box and
// escapement, 2 when it failed with the escapement. The arrays stay valid
// while the face and size stay loaded and TDIS_GetCharMetrics fills them
// in. The serial names the arrays' contents: it is never given again once
// they are emptied for another size or belong to another face, so that what
// a caller made from them is known to hold while the serial is the same.
// 0 with all null and serial 0 when the face keeps none.
struct TDIS_KnownMetrics {
  const uint8_t* state;
  const TDIS_CharBox* box;
  const TDIS_Fixed* escapement;
  uint64_t serial;
};
int TDIS_GetKnownMetrics(TDIS_KnownMetrics* known);
// The loaded face's top and bottom lines: its ascent above the baseline and
// its descent below it (both positive for a face that reaches there), in
// ems, 16.16. Non-zero with both set; 0 without a font.
int TDIS_GetFontLines(TDIS_Fixed* ascent, TDIS_Fixed* descent);
