// Attribute bundles: the line, fill, marker, text, callout and symbol
// display attributes that sheets keep as defaults and kind records embed.
// Copy and free work field group by field group under a bit mask; colour and
// pattern fields refer to entries of the owning sheet's tables.
#pragma once

#include <cstdint>

struct FONT_Entry;
struct OB_ColorEntry;
struct OB_PatternEntry;
struct OB_Sheet;
struct UT_Dict;

// OB_LineAttributes masks.
enum : uint32_t {
  OB_LINE_TYPE = 0x1,
  OB_LINE_WIDTH = 0x2,
  OB_LINE_CAP = 0x4,
  OB_LINE_JOIN = 0x8,
  OB_LINE_WIDTH_MODE = 0x10,
  OB_LINE_COLOR = 0x20,
  OB_LINE_TRANSPARENCY = 0x40,
  OB_LINE_AUX_COLOR = 0x80,
  OB_LINE_END_SYMBOL = 0x100,
  OB_LINE_END_SYMBOL_ENDS = 0x200,
  OB_LINE_END_SYMBOL_SIZE = 0x400,
  OB_LINE_ALL = 2047,
};

// The dash pattern a metafile defines for a line type below 0: one cycle
// of the given length split into dash, gap, dash, ... in proportion to the
// elements, repeated along the line. Line bundles point at a shared,
// unchanging copy (OB_SharedDashPattern), so that a solid line carries no
// pattern and a bundle copies as plain bytes.
enum : int { OB_DASH_ELEMENTS = 16 };
struct OB_DashPattern {
  int32_t count;                       // elements in use; 0: no pattern (drawn solid)
  int32_t mode;                        // repeat in 0 world units, 1 multiples of the line's width
  float repeat;                        // length of one cycle
  int32_t elements[OB_DASH_ELEMENTS];  // relative lengths, dash first
};

// Enumerated fields are 16 bits wide (as the metafile's enumerations are),
// so that a bundle packs without padding.
struct OB_LineAttributes {
  int32_t lineType;
  float lineWidth;
  int16_t widthMode;  // 0 world units, 1 device pixels
  int16_t capCode;
  int16_t joinCode;
  int16_t transparency;
  OB_ColorEntry* color;
  OB_ColorEntry* auxColor;
  OB_Sheet* endSymbol;  // library sheet or null
  float endSymbolSize;
  int32_t endSymbolEnds;         // 0 none, 1 beginning, 2 end, 3 both
  const OB_DashPattern* dashes;  // of a line type below 0, or null; copied with the type
};

// The shared copy of a dash pattern: equal patterns give the same record,
// kept for the rest of the process; null for a pattern without elements,
// and when the process keeps too many patterns already or memory runs out.
const OB_DashPattern* OB_SharedDashPattern(const OB_DashPattern& pattern);

// OB_FillAttributes masks.
enum : uint32_t {
  OB_FILL_STYLE = 0x1,
  OB_FILL_EDGE_VISIBILITY = 0x2,
  OB_FILL_HATCH = 0x4,
  OB_FILL_PATTERN = 0x8,
  OB_FILL_REFERENCE = 0x10,  // reference point and both pattern size vectors
  OB_FILL_COLOR = 0x20,
  OB_FILL_EDGE_WIDTH_MODE = 0x40,
  OB_FILL_TRANSPARENCY = 0x80,
  OB_FILL_AUX_COLOR = 0x100,
  OB_FILL_ALL = 511,
};

struct OB_FillAttributes {
  int16_t interiorStyle;  // 0 hollow, 2 solid, 3 pattern, 4 hatch, 5 empty, 7 background
  int16_t edgeWidthMode;
  int16_t edgeVisibility;
  int16_t transparency;
  OB_ColorEntry* color;
  OB_PatternEntry* pattern;
  OB_ColorEntry* auxColor;
  int32_t hatchIndex;
  float referencePoint[2];
  float patternSize1[2];
  float patternSize2[2];
};

// OB_MarkerAttributes masks.
enum : uint32_t {
  OB_MARKER_TYPE = 0x1,
  OB_MARKER_SIZE = 0x2,
  OB_MARKER_COLOR = 0x4,
  OB_MARKER_SIZE_MODE = 0x8,
  OB_MARKER_TRANSPARENCY = 0x10,
  OB_MARKER_AUX_COLOR = 0x20,
  OB_MARKER_ALL = 63,
};

struct OB_MarkerAttributes {
  int32_t markerType;  // 1 dot, 2 plus, 3 asterisk, 4 circle, 5 cross
  float markerSize;
  OB_ColorEntry* color;
  int32_t sizeMode;  // 1 scaled, else absolute
  int32_t transparency;
  OB_ColorEntry* auxColor;
};

// OB_TextAttributes masks.
enum : uint32_t {
  OB_TEXT_FONT_NAME = 0x1,
  OB_TEXT_HEIGHT = 0x2,
  OB_TEXT_VECTORS = 0x4,
  OB_TEXT_HALIGN = 0x8,
  OB_TEXT_VALIGN = 0x10,
  OB_TEXT_PATH = 0x20,
  OB_TEXT_PRECISION = 0x40,
  OB_TEXT_EXPANSION = 0x80,
  OB_TEXT_SPACING = 0x100,
  OB_TEXT_CONT_VALIGN = 0x200,
  OB_TEXT_CONT_HALIGN = 0x400,
  OB_TEXT_FONT = 0x800,
  OB_TEXT_HADVANCE = 0x1000,
  OB_TEXT_VADVANCE = 0x2000,
  OB_TEXT_ANCHOR = 0x4000,
  OB_TEXT_WORD1 = 0x8000,
  OB_TEXT_WORD2 = 0x10000,
  OB_TEXT_COLOR = 0x40000,
  OB_TEXT_TRANSPARENCY = 0x80000,
  OB_TEXT_AUX_COLOR = 0x100000,
  OB_TEXT_WORD3 = 0x200000,
  OB_TEXT_ALL = 0x3FFFFF,
  OB_TEXT_ORIENT_TO_BASE = 0x400000,
  OB_TEXT_ROTATION = 0x800000,
};

// Text bundles point at the shared, unchanging copy of their font name
// (OB_SharedFontName), so that a text's bundle copies its name as a pointer
// and another name is another pointer: copies stay independent.
struct OB_TextAttributes {
  const char* fontName;  // shared (OB_SharedFontName), or null
  float height;
  float upVector[2];
  float baseVector[2];
  int32_t hAlign;
  int32_t vAlign;
  int32_t path;
  int32_t precision;
  float expansion;
  float spacing;
  float contVAlign;
  float contHAlign;
  FONT_Entry* font;
  float hAdvance;
  float vAdvance;
  int32_t anchor;  // 0-8, column by column from left top
  int32_t word1;
  int32_t word2;
  OB_ColorEntry* color;
  int32_t transparency;
  OB_ColorEntry* auxColor;
  int32_t word3;
  float rotation;  // degrees
};

// The shared copy of a font name: equal names (byte for byte) give the same
// pointer, kept for the rest of the process; the name a caller passes may
// be its own buffer. Null for a null name, and when the process keeps too
// many names already (a metafile that names ever new fonts cannot make the
// table grow without end) or memory runs out.
const char* OB_SharedFontName(const char* name);

// A bundle's font name and font entry as texts use them. A bundle made
// before the font list was built takes the default face by a mark
// (FONT_DefaultFaceMark) without an entry, and a bundle completed then
// holds the entry to be found by its name (FONT_EntryByName); these name
// the face and find the entry, building the list if need be. Everything
// that prints, saves or draws a bundle's name or entry reads it here.
const char* OB_TextFontName(const OB_TextAttributes* text);
FONT_Entry* OB_TextFontEntry(const OB_TextAttributes* text);

// OB_CalloutAttributes masks.
enum : uint32_t {
  OB_CALLOUT_ARROW_TYPE = 0x1,
  OB_CALLOUT_ARROW_SIZE = 0x2,
  OB_CALLOUT_BUBBLE_TYPE = 0x4,
  OB_CALLOUT_ALL = 7,
};

struct OB_CalloutAttributes {
  int32_t arrowType;
  float arrowSize;
  int32_t bubbleType;
};

// OB_SymbolAttributes masks.
enum : uint32_t {
  OB_SYMBOL_COLOR = 0x1,
  OB_SYMBOL_DISPLAY = 0x2,
  OB_SYMBOL_DISPLAY2 = 0x4,
  OB_SYMBOL_PROPERTY = 0x8,
  OB_SYMBOL_ALL = 15,
};

struct OB_SymbolAttributes {
  OB_ColorEntry* color;  // override, or null for the symbol's own colours
  int32_t display;
  int32_t display2;
  char* propertyName;  // owned
};

// Copies return 1, or 0 when a string copy fails (a text's font name is
// taken as its shared copy, which fails as OB_SharedFontName does); frees with `freeBlock`
// also free the block (which must then come from malloc).
int OB_CopyLineAttributes(OB_LineAttributes* dst, const OB_LineAttributes* src, uint32_t mask);
int OB_CopyFillAttributes(OB_FillAttributes* dst, const OB_FillAttributes* src, uint32_t mask);
int OB_CopyMarkerAttributes(OB_MarkerAttributes* dst, const OB_MarkerAttributes* src,
                            uint32_t mask);
int OB_CopyTextAttributes(OB_TextAttributes* dst, const OB_TextAttributes* src, uint32_t mask);
int OB_CopyCalloutAttributes(OB_CalloutAttributes* dst, const OB_CalloutAttributes* src,
                             uint32_t mask);
int OB_CopySymbolAttributes(OB_SymbolAttributes* dst, const OB_SymbolAttributes* src,
                            uint32_t mask);
void OB_FreeLineAttributes(OB_LineAttributes* block, uint32_t mask, int freeBlock);
void OB_FreeFillAttributes(OB_FillAttributes* block, uint32_t mask, int freeBlock);
void OB_FreeMarkerAttributes(OB_MarkerAttributes* block, uint32_t mask, int freeBlock);
void OB_FreeTextAttributes(OB_TextAttributes* block, uint32_t mask, int freeBlock);
void OB_FreeCalloutAttributes(OB_CalloutAttributes* block, uint32_t mask, int freeBlock);
void OB_FreeSymbolAttributes(OB_SymbolAttributes* block, uint32_t mask, int freeBlock);

// Default bundles with colours "black" and "white" of `colors` (a sheet's
// colour table). 1 done, 0 when the font name cannot be copied.
void OB_DefaultLineAttributes(OB_LineAttributes* line, UT_Dict* colors);
void OB_DefaultFillAttributes(OB_FillAttributes* fill, UT_Dict* colors);
void OB_DefaultMarkerAttributes(OB_MarkerAttributes* marker, UT_Dict* colors);
int OB_DefaultTextAttributes(OB_TextAttributes* text, UT_Dict* colors);
// The four above at once (a new sheet's), each colour looked up once.
int OB_DefaultSheetAttributes(OB_LineAttributes* line, OB_FillAttributes* fill,
                              OB_MarkerAttributes* marker, OB_TextAttributes* text,
                              UT_Dict* colors);
// 1 when a text bundle made by the defaults above names the face they would
// name now: the font list built or not as it was then, and the same default
// face; 0 otherwise. The defaults of one colour table are then made again
// the same.
int OB_DefaultFaceUnchanged(const OB_TextAttributes* text);
void OB_DefaultCalloutAttributes(OB_CalloutAttributes* callout);
void OB_DefaultSymbolAttributes(OB_SymbolAttributes* symbol);

// Horizontal and vertical alignment of an anchor 0-8.
void OB_AnchorToAlignment(int anchor, int32_t* hAlign, int32_t* vAlign);

int OB_NewDefaultAttributes(OB_LineAttributes** line, OB_FillAttributes** fill,
                            OB_TextAttributes** text);
int OB_GetLineAttributes(void* object, OB_LineAttributes** out);
int OB_PutLineAttributes(void* object, const OB_LineAttributes* bundle, uint32_t mask);
int OB_GetFillAttributes(void* object, OB_FillAttributes** out);
int OB_PutFillAttributes(void* object, const OB_FillAttributes* bundle, uint32_t mask);
int OB_PutMarkerAttributes(void* object, const OB_MarkerAttributes* bundle, uint32_t mask);
// The display record of a symbol instance, or for null the default sheet's
// default one: a new copy (get), or the masked fields replaced (put).
int OB_GetSymbolAttributes(void* instance, OB_SymbolAttributes** out);
int OB_PutSymbolAttributes(void* instance, const OB_SymbolAttributes* bundle, uint32_t mask);

// A horizontal (vertical) alignment as TEXT ALIGNMENT gives it, with the
// normal and continuous ones placed as the text path places them.
int OB_ResolvedHorizontalAlign(int hAlign, int path);
int OB_ResolvedVerticalAlign(int vAlign, int path);
// The anchor (0..8) that stands for a horizontal and vertical alignment as
// TEXT ALIGNMENT gives them (normal and continuous ones placed as the text
// path places them): the anchor and the alignments it yields put the text
// where the alignments do.
int OB_TextAnchor(int hAlign, int vAlign, int path);
