// Value types and parameter records of the metafile codec. The reader's
// element decoders deliver these records to the callbacks registered per
// element code, and the writer takes the same records, so an element read can
// be written back unchanged. A record and everything it points to belong to
// the reader and are valid only during the callback.
#pragma once

#include <cstdint>

// One VDC: with VDC type integer a signed 32-bit integer in the first four
// bytes (the other four are zero), with VDC type real a double.
union CGM_VdcValue {
  int32_t i;
  double r;
};

// A point or a vector: x, then y.
struct CGM_Point {
  CGM_VdcValue x;
  CGM_VdcValue y;
};

// A string or data block: length in bytes and the bytes, not terminated.
struct CGM_Span {
  int32_t length;
  char* data;
};

// Value kinds of a structured-data-record member, derived from its data type.
enum CGM_SdrKind : int {
  CGM_SDR_NESTED = 0,    // one CGM_SdrMember per value
  CGM_SDR_INT = 1,       // int32 values
  CGM_SDR_UNSIGNED = 2,  // int32 values read unsigned
  CGM_SDR_RGB = 3,       // three int32 per value
  CGM_SDR_REAL = 4,      // double values
  CGM_SDR_STRING = 5,    // CGM_Span values
  CGM_SDR_VDC = 6,       // CGM_VdcValue values
};

// One member of a structured data record: data type 1 to 22, value count,
// value kind (CGM_SdrKind), and the values.
struct CGM_SdrMember {
  int32_t type;
  int32_t count;
  int32_t kind;
  void* values;
};

// A colour: mode 0 indexed (index set) or 1 direct (red, green, blue set).
struct CGM_Colour {
  int32_t mode;
  union {
    int32_t index;
    int32_t red;
  };
  int32_t green;
  int32_t blue;
};

// First argument of every element callback.
struct RTI_ElementInfo {
  int code;
  void* user;
};

// Element callbacks. A callback is stored under one generic type and called
// with the signature that belongs to its element (listed per record below);
// register it with RTI_AsCallback(fn). Results: 1 (or any value not listed)
// go on; 0 or -1 fail the run; -2 stops the run with the file left open.
typedef void (*RTI_Callback)(void);  // generic: never called as such
typedef int (*RTI_CallbackNone)(RTI_ElementInfo* info);
typedef int (*RTI_CallbackInt)(RTI_ElementInfo* info, int value);
typedef int (*RTI_CallbackIntPair)(RTI_ElementInfo* info, int first, int second);
typedef int (*RTI_CallbackIntReal)(RTI_ElementInfo* info, int mode, double factor);
typedef int (*RTI_CallbackReal)(RTI_ElementInfo* info, double value);
typedef int (*RTI_CallbackRealPrec)(RTI_ElementInfo* info, double first, double second, int third);
typedef int (*RTI_CallbackTriples)(RTI_ElementInfo* info, int* minimum, int* maximum);
typedef int (*RTI_CallbackRecord)(RTI_ElementInfo* info, void* record);
typedef int (*RTI_CallbackData)(RTI_ElementInfo* info, void* record, int* freeAfterCallback);

template <typename F>
inline RTI_Callback RTI_AsCallback(F* fn) {
  return reinterpret_cast<RTI_Callback>(fn);
}

// Which callback signature each element code uses.
enum RTI_CallbackShape : int {
  RTI_SHAPE_NONE = 0,   // elements without parameters, BEGMFDEFAULTS
  RTI_SHAPE_INT,        // one int
  RTI_SHAPE_INT_PAIR,   // INTEGERPREC, VDCINTEGERPREC, INDEXPREC
  RTI_SHAPE_INT_REAL,   // SCALEMODE
  RTI_SHAPE_REAL,       // CHAREXPAN, CHARSPACE
  RTI_SHAPE_REAL_PREC,  // REALPREC, VDCREALPREC
  RTI_SHAPE_TRIPLES,    // COLRVALUEEXT
  RTI_SHAPE_RECORD,     // pointer to a record
  RTI_SHAPE_DATA,       // CELLARRAY, TILE, BITONALTILE
};

// --- Descriptor and control elements -------------------------------------

// BEGMF, BEGPIC, MFDESC: RTI_CallbackRecord with a CGM_Span*.
// ENDMF, BEGPICBODY, ENDPIC, ENDMFDEFAULTS, BEGAPSBODY, ENDAPS, ENDTILEARRAY,
// BEGFIGURE, ENDFIGURE, BEGMFDEFAULTS: RTI_CallbackNone.
// NOOP: RTI_CallbackInt with the number of bytes skipped.
// MFVERSION, COLRPREC, COLRINDEXPREC, MAXCOLRINDEX and the one-index
// attributes, VDCTYPE, CHARCODING, COLRMODE, the width modes, TRANSPARENCY,
// CLIP, EDGEVIS, INTSTYLE, TEXTPREC, TEXTPATH: RTI_CallbackInt.
// INTEGERPREC, VDCINTEGERPREC, INDEXPREC: RTI_CallbackIntPair (binary: bits, 0;
// clear text: smallest, largest).
// REALPREC, VDCREALPREC: RTI_CallbackRealPrec (binary: form, first width,
// second width; clear text: smallest, largest, digits).
// COLRVALUEEXT: RTI_CallbackTriples (minimum r, g, b; maximum r, g, b).
// SCALEMODE: RTI_CallbackIntReal.

// FONTLIST, SYMBOLLIBLIST.
struct RTI_StringList {
  int count;
  CGM_Span* strings;
};

// CHARSETLIST. Types: 0 94-character set, 1 96-character set, 2 94-character
// multibyte, 3 96-character multibyte, 4 complete code.
struct RTI_CharSetList {
  int count;
  int* types;
  CGM_Span* designations;
};

// MFELEMLIST: element codes, set names included.
struct RTI_ElementList {
  int count;
  int* codes;
};

// VDCEXT, CLIPRECT, RECT.
struct RTI_Rectangle {
  CGM_Point first;
  CGM_Point second;
};

// --- Graphical primitives ------------------------------------------------

// The coordinates of a point list still in the binary file's coding: x and
// y of each point, each a big-endian signed integer of `size` bytes (2 or 4)
// or, when `real` is set, an IEEE real of `size` bytes (4 or 8).
struct RTI_PackedPoints {
  const unsigned char* bytes;
  int size;
  int real;
};

// LINE, POLYGON, DISJTLINE, MARKER (incremental 0); INCRLINE,
// INCRDISJTLINE, INCRMARKER, INCRPOLYGON (incremental 1, values as written).
struct RTI_PointList {
  int count;
  int incremental;
  CGM_Point* points;
  // Set instead of `points` only for a consumer that asked for lists as they
  // stand in a binary file (RTI_RegisterPackedPointCallback).
  const RTI_PackedPoints* packed = nullptr;
};

// TEXT. Final flag: 0 not final, 1 final.
struct RTI_Text {
  CGM_Point position;
  int final;
  CGM_Span text;
};

// RESTRTEXT.
struct RTI_RestrictedText {
  CGM_VdcValue width;
  CGM_VdcValue height;
  CGM_Point position;
  int final;
  CGM_Span text;
};

// APNDTEXT.
struct RTI_AppendText {
  int final;
  CGM_Span text;
};

// One vertex of a polygon set. Edge-out flag: 0 invisible, 1 visible,
// 2 close invisible, 3 close visible.
struct RTI_PolygonSetVertex {
  CGM_Point point;
  int edgeFlag;
};

// POLYGONSET (incremental 0), INCRPOLYGONSET (incremental 1).
struct RTI_PolygonSet {
  int count;
  int incremental;
  RTI_PolygonSetVertex* vertices;
};

// GDP: the data record as raw bytes (binary) or text (clear text).
struct RTI_Gdp {
  int identifier;
  int count;
  CGM_Point* points;
  CGM_Span data;
};

// POLYBEZIER.
struct RTI_Polybezier {
  int continuity;
  int count;
  CGM_Point* points;
};

// SYMBOL (incremental 0), INCRSYMBOL (incremental 1).
struct RTI_Symbol {
  int index;
  int count;
  int incremental;
  CGM_Point* points;
};

// ELLIPSE (centre, two conjugate diameter end points) and ARC3PT (start,
// intermediate, end point).
struct RTI_ThreePoints {
  CGM_Point p1;
  CGM_Point p2;
  CGM_Point p3;
};

// Close types: 0 pie, 1 chord.
struct RTI_Arc3PointClose {
  CGM_Point start;
  CGM_Point intermediate;
  CGM_Point end;
  int closeType;
};

// ELLIPARC.
struct RTI_EllipticalArc {
  CGM_Point centre;
  CGM_Point diameter1;
  CGM_Point diameter2;
  CGM_Point startVector;
  CGM_Point endVector;
};

// ELLIPARCCLOSE.
struct RTI_EllipticalArcClose {
  CGM_Point centre;
  CGM_Point diameter1;
  CGM_Point diameter2;
  CGM_Point startVector;
  CGM_Point endVector;
  int closeType;
};

// ARCCTR.
struct RTI_ArcCentre {
  CGM_Point centre;
  CGM_Point startVector;
  CGM_Point endVector;
  CGM_VdcValue radius;
};

// ARCCTRCLOSE.
struct RTI_ArcCentreClose {
  CGM_Point centre;
  CGM_Point startVector;
  CGM_Point endVector;
  CGM_VdcValue radius;
  int closeType;
};

// CIRCLE.
struct RTI_Circle {
  CGM_Point centre;
  CGM_VdcValue radius;
};

// --- Attributes ----------------------------------------------------------

// LINECOLR, FILLCOLR, EDGECOLR, AUXCOLR, MARKERCOLR, TEXTCOLR, SYMBOLCOLR,
// BACKCOLR (always direct): RTI_CallbackRecord with a CGM_Colour*.
// CHARHEIGHT: RTI_CallbackRecord with a CGM_VdcValue*.
// FILLREFPT: RTI_CallbackRecord with a CGM_Point*.
// CHAREXPAN, CHARSPACE: RTI_CallbackReal.

// LINEWIDTH, MARKERSIZE, EDGEWIDTH. Mode 0 absolute, 1 scaled; value type
// 1 real when scaled, else the file's VDC type.
struct RTI_Size {
  int mode;
  int valueType;
  CGM_VdcValue value;
};

// LINEEDGETYPEDEF: a line and edge type (below 0), the length of one dash
// cycle (an RTI_Size by the line width specification mode) and the cycle's
// dash and gap elements in relative units, dash first.
struct RTI_LineEdgeTypeDef {
  int lineType;
  RTI_Size repeat;
  int count;
  const int* elements;
};

// TEXTALIGN. Horizontal: 0 normal, 1 left, 2 centre, 3 right, 4 continuous.
// Vertical: 0 normal, 1 top, 2 cap, 3 half, 4 base, 5 bottom, 6 continuous.
struct RTI_TextAlignment {
  int horizontal;
  int vertical;
  double continuousHorizontal;
  double continuousVertical;
};

// CHARORI (up, base), PATSIZE (height, width), SYMBOLORI (up, base).
struct RTI_VectorPair {
  CGM_Point first;
  CGM_Point second;
};

// PATTABLE. Local colour precision in bits per colour value.
struct RTI_PatternTable {
  int colourMode;
  int index;
  int nx;
  int ny;
  int precision;
  int length;
  unsigned char* data;
};

// COLRTABLE: three ints (red, green, blue) per colour, as read.
struct RTI_ColourTable {
  int start;
  int count;
  int* colours;
};

// ASF: types and values (0 individual, 1 bundled) in file order.
struct RTI_Asf {
  int count;
  int* types;
  int* values;
};

// SYMBOLSIZE. Scale indicator: 0 height, 1 width, 2 both.
struct RTI_SymbolSize {
  int scale;
  CGM_VdcValue first;
  CGM_VdcValue second;
};

// --- Cell arrays and tiles -----------------------------------------------
// CELLARRAY, TILE and BITONALTILE callbacks get a second pointer, to the
// free-after-callback word: 1 when the data lies in a block of the decoder's
// own. A callback that clears it takes the block over and frees it itself.

// CELLARRAY. Representation: 0 run-length, 1 packed. Row alignment: 1 rows
// padded to 16 bits, 3 to 32 bits. Integer precision: the file's code 0..3.
struct RTI_CellArray {
  int colourMode;
  CGM_Point p;
  CGM_Point q;
  CGM_Point r;
  int nx;
  int ny;
  int precision;
  int representation;
  int length;
  unsigned char* data;
  int rowAlignment;
  int integerPrecision;
};

// BEGTILEARRAY. Cell path: 0, 1, 2, 3 for 0, 90, 180, 270 degrees; line
// progression: 0 for 90, 1 for 270 degrees.
struct RTI_TileArray {
  int colourMode;
  CGM_Point position;
  int cellPath;
  int lineProgression;
  int tilesInPath;
  int tilesInLine;
  int cellsPerTileInPath;
  int cellsPerTileInLine;
  double cellSizeInPath;
  double cellSizeInLine;
  int imageOffsetInPath;
  int imageOffsetInLine;
  int imageCellsInPath;
  int imageCellsInLine;
};

// TILE. Precision in bits; parameters: the first member of the element's
// data record (all zero when the record is empty).
struct RTI_Tile {
  int colourMode;
  int compression;
  int rowPadding;
  int precision;
  CGM_SdrMember* parameters;
  int length;
  unsigned char* data;
};

// BITONALTILE.
struct RTI_BitonalTile {
  int colourMode;
  int compression;
  int rowPadding;
  CGM_Colour background;
  CGM_Colour foreground;
  CGM_SdrMember* parameters;
  int length;
  unsigned char* data;
};

// TRANSPCELLCOLR. Indicator: 0 off, 1 on.
struct RTI_TransparentCellColour {
  int indicator;
  CGM_Colour colour;
};

// --- Application structures, escapes, messages ---------------------------

// BEGAPS. Inheritance: 0 STLIST, 1 PIC.
struct RTI_BeginAps {
  CGM_Span identifier;
  CGM_Span type;
  int inheritance;
};

// APSATTR: at most 64 members are delivered.
struct RTI_ApsAttribute {
  CGM_Span type;
  int count;
  CGM_SdrMember* members;
};

// ESCAPE, APPLDATA: the data record as raw bytes (binary) or as the quoted
// text with doubled quotes undone (clear text).
struct RTI_Escape {
  int identifier;
  CGM_Span data;
};

// MESSAGE. Action: 0 no action, 1 action.
struct RTI_Message {
  int action;
  CGM_Span text;
};

static_assert(sizeof(CGM_VdcValue) == 8);
static_assert(sizeof(CGM_Point) == 16);
static_assert(sizeof(RTI_PolygonSetVertex) == 24);
