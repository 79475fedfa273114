// The element and keyword tables shared by the metafile reader and writer.
// Element codes (indices into CGMW_ElementTable) and keyword indices cross
// subsystems: callbacks are registered by code and the writer is asked for
// elements by code, so neither table may be renumbered.
#pragma once

#include <cstdint>

// The precision state of a metafile being read or written: VDC type, colour
// mode, width and size modes, and the precisions its descriptor sets (codes
// those of CGM_ValueType and CGM_RealType; the digits are clear text's). The
// reader's file context and the writer's output context are both one.
struct CGM_PrecisionState {
  int vdcType;
  int colourMode;
  int lineWidthMode;
  int markerSizeMode;
  int edgeWidthMode;
  int colourPrecision;
  int colourIndexPrecision;
  int indexPrecision;
  int integerPrecision;
  int vdcIntegerPrecision;
  int realPrecision;
  int realDigits;
  int vdcRealPrecision;
  int vdcRealDigits;
};

// One element: its clear-text name (upper case, no blanks), the name's length,
// and the class and id of its binary header. Class -1 marks the element-set
// names that only appear inside METAFILE ELEMENT LIST; there the id is the
// set's number.
struct CGMW_ElementEntry {
  const char* keyword;
  int length;
  int elementClass;
  int id;
};

// One clear-text enumeration keyword.
struct CGMW_KeywordEntry {
  const char* keyword;
  int length;
};

inline constexpr int CGMW_ELEMENT_COUNT = 189;
inline constexpr int CGMW_KEYWORD_COUNT = 71;
// Callbacks and decoders exist for codes 0 to 187; 188 is delivered as 102.
inline constexpr int CGMW_CALLBACK_CODES = 188;

extern const CGMW_ElementEntry CGMW_ElementTable[CGMW_ELEMENT_COUNT];
extern const CGMW_KeywordEntry CGMW_KeywordTable[CGMW_KEYWORD_COUNT];

// Stores the addresses of the two constant tables; always returns 0.
int CGMW_GetTables(const CGMW_ElementEntry** elements, const CGMW_KeywordEntry** keywords);

// Element codes.
enum CGM_ElementCode : int {
  CGM_E_LINE = 0,
  CGM_E_POLYGON = 1,
  CGM_E_TEXT = 2,
  CGM_E_RESTRTEXT = 3,
  CGM_E_ELLIPSE = 4,
  CGM_E_ELLIPARC = 5,
  CGM_E_LINETYPE = 6,
  CGM_E_LINEWIDTH = 7,
  CGM_E_LINECOLR = 8,
  CGM_E_INTSTYLE = 9,
  CGM_E_FILLCOLR = 10,
  CGM_E_EDGECOLR = 11,
  CGM_E_BEGMF = 12,
  CGM_E_ENDMF = 13,
  CGM_E_BEGPIC = 14,
  CGM_E_BEGPICBODY = 15,
  CGM_E_ENDPIC = 16,
  CGM_E_MFVERSION = 17,
  CGM_E_MFDESC = 18,
  CGM_E_VDCTYPE = 19,
  CGM_E_INTEGERPREC = 20,
  CGM_E_REALPREC = 21,
  CGM_E_INDEXPREC = 22,
  CGM_E_COLRPREC = 23,
  CGM_E_COLRINDEXPREC = 24,
  CGM_E_MAXCOLRINDEX = 25,
  CGM_E_COLRVALUEEXT = 26,
  CGM_E_MFELEMLIST = 27,
  CGM_E_BEGMFDEFAULTS = 28,
  CGM_E_ENDMFDEFAULTS = 29,
  CGM_E_FONTLIST = 30,
  CGM_E_CHARSETLIST = 31,
  CGM_E_CHARCODING = 32,
  CGM_E_SCALEMODE = 33,
  CGM_E_COLRMODE = 34,
  CGM_E_LINEWIDTHMODE = 35,
  CGM_E_MARKERSIZEMODE = 36,
  CGM_E_EDGEWIDTHMODE = 37,
  CGM_E_VDCEXT = 38,
  CGM_E_BACKCOLR = 39,
  CGM_E_VDCINTEGERPREC = 40,
  CGM_E_VDCREALPREC = 41,
  CGM_E_AUXCOLR = 42,
  CGM_E_TRANSPARENCY = 43,
  CGM_E_CLIPRECT = 44,
  CGM_E_CLIP = 45,
  CGM_E_INCRLINE = 46,
  CGM_E_DISJTLINE = 47,
  CGM_E_INCRDISJTLINE = 48,
  CGM_E_MARKER = 49,
  CGM_E_INCRMARKER = 50,
  CGM_E_APNDTEXT = 51,
  CGM_E_INCRPOLYGON = 52,
  CGM_E_POLYGONSET = 53,
  CGM_E_INCRPOLYGONSET = 54,
  CGM_E_CELLARRAY = 55,
  CGM_E_GDP = 56,
  CGM_E_RECT = 57,
  CGM_E_CIRCLE = 58,
  CGM_E_ARC3PT = 59,
  CGM_E_ARC3PTCLOSE = 60,
  CGM_E_ARCCTR = 61,
  CGM_E_ARCCTRCLOSE = 62,
  CGM_E_ELLIPARCCLOSE = 63,
  CGM_E_LINEINDEX = 64,
  CGM_E_MARKERINDEX = 65,
  CGM_E_MARKERTYPE = 66,
  CGM_E_MARKERSIZE = 67,
  CGM_E_MARKERCOLR = 68,
  CGM_E_TEXTINDEX = 69,
  CGM_E_TEXTFONTINDEX = 70,
  CGM_E_TEXTPREC = 71,
  CGM_E_CHAREXPAN = 72,
  CGM_E_CHARSPACE = 73,
  CGM_E_TEXTCOLR = 74,
  CGM_E_CHARHEIGHT = 75,
  CGM_E_CHARORI = 76,
  CGM_E_TEXTPATH = 77,
  CGM_E_TEXTALIGN = 78,
  CGM_E_CHARSETINDEX = 79,
  CGM_E_ALTCHARSETINDEX = 80,
  CGM_E_FILLINDEX = 81,
  CGM_E_HATCHINDEX = 82,
  CGM_E_PATINDEX = 83,
  CGM_E_EDGEINDEX = 84,
  CGM_E_EDGETYPE = 85,
  CGM_E_EDGEWIDTH = 86,
  CGM_E_EDGEVIS = 87,
  CGM_E_FILLREFPT = 88,
  CGM_E_PATTABLE = 89,
  CGM_E_PATSIZE = 90,
  CGM_E_COLRTABLE = 91,
  CGM_E_ASF = 92,
  CGM_E_ESCAPE = 93,
  CGM_E_MESSAGE = 94,
  CGM_E_APPLDATA = 95,
  CGM_E_DRAWINGSET = 96,
  CGM_E_DRAWINGPLUS = 97,
  CGM_E_NOOP = 98,
  CGM_E_BEGAPS = 99,
  CGM_E_BEGAPSBODY = 100,
  CGM_E_ENDAPS = 101,
  CGM_E_APSATTR = 102,
  CGM_E_BEGTILEARRAY = 103,
  CGM_E_ENDTILEARRAY = 104,
  CGM_E_BITONALTILE = 105,
  CGM_E_TILE = 106,
  CGM_E_TRANSPCELLCOLR = 107,
  CGM_E_ARCCTRREV = 108,
  CGM_E_CONNEDGE = 109,
  CGM_E_HYPERBARC = 110,
  CGM_E_PARABARC = 111,
  CGM_E_NUB = 112,
  CGM_E_NURB = 113,
  CGM_E_POLYBEZIER = 114,
  CGM_E_SYMBOL = 115,
  CGM_E_INCRSYMBOL = 116,
  CGM_E_BEGSEG = 117,
  CGM_E_ENDSEG = 118,
  CGM_E_BEGFIGURE = 119,
  CGM_E_ENDFIGURE = 120,
  CGM_E_BEGPROTREGION = 121,
  CGM_E_ENDPROTREGION = 122,
  CGM_E_BEGCOMPOLINE = 123,
  CGM_E_ENDCOMPOLINE = 124,
  CGM_E_BEGCOMPOTEXTPATH = 125,
  CGM_E_ENDCOMPOTEXTPATH = 126,
  CGM_E_NAMEPREC = 127,
  CGM_E_MAXVDCEXT = 128,
  CGM_E_SEGPRIEXT = 129,
  CGM_E_COLRMODEL = 130,
  CGM_E_COLRCALIB = 131,
  CGM_E_FONTPROP = 132,
  CGM_E_GLYPHMAP = 133,
  CGM_E_SYMBOLLIBLIST = 134,
  CGM_E_DEVVP = 135,
  CGM_E_DEVVPMODE = 136,
  CGM_E_DEVVPMAP = 137,
  CGM_E_LINEREP = 138,
  CGM_E_MARKERREP = 139,
  CGM_E_TEXTREP = 140,
  CGM_E_FILLREP = 141,
  CGM_E_EDGEREP = 142,
  CGM_E_INTSTYLEMODE = 143,
  CGM_E_LINEEDGETYPEDEF = 144,
  CGM_E_HATCHSTYLEDEF = 145,
  CGM_E_GEOPATDEF = 146,
  CGM_E_LINECLIPMODE = 147,
  CGM_E_MARKERCLIPMODE = 148,
  CGM_E_EDGECLIPMODE = 149,
  CGM_E_NEWREGION = 150,
  CGM_E_SAVEPRIMCONT = 151,
  CGM_E_RESPRIMCONT = 152,
  CGM_E_PROTREGION = 153,
  CGM_E_GENTEXTPATHMODE = 154,
  CGM_E_MITRELIMIT = 155,
  CGM_E_PICKID = 156,
  CGM_E_LINECAP = 157,
  CGM_E_LINEJOIN = 158,
  CGM_E_LINETYPECONT = 159,
  CGM_E_LINETYPEINITOFFSET = 160,
  CGM_E_TEXTSCORETYPE = 161,
  CGM_E_RESTRTEXTTYPE = 162,
  CGM_E_INTERPINT = 163,
  CGM_E_EDGECAP = 164,
  CGM_E_EDGEJOIN = 165,
  CGM_E_EDGETYPECONT = 166,
  CGM_E_EDGETYPEINITOFFSET = 167,
  CGM_E_SYMBOLLIBINDEX = 168,
  CGM_E_SYMBOLCOLR = 169,
  CGM_E_SYMBOLSIZE = 170,
  CGM_E_SYMBOLORI = 171,
  CGM_E_COPYSEG = 172,
  CGM_E_INHFILTER = 173,
  CGM_E_CLIPINH = 174,
  CGM_E_SEGTRAN = 175,
  CGM_E_SEGHIGHL = 176,
  CGM_E_SEGDISPPRI = 177,
  CGM_E_SEGPICKPRI = 178,
  CGM_E_PICDIR = 179,
  CGM_E_APSDIR = 180,
  CGM_E_VERSION2 = 181,
  CGM_E_EXTDPRIM = 182,
  CGM_E_VERSION2GKSM = 183,
  CGM_E_VERSION3 = 184,
  CGM_E_VERSION4 = 185,
  CGM_E_SYMBOLLIST = 186,
  CGM_E_SYMBOLINDEX = 187,
  CGM_E_OBSAPSATTR = 188,
};

// Enumeration sets: the keyword indices written for the values 0, 1, 2 ...
// of an enumerated parameter in clear text.
inline constexpr int CGMW_SetVdcType[] = {0, 1};
inline constexpr int CGMW_SetCharCoding[] = {2, 3, 4, 5};
inline constexpr int CGMW_SetScaleMode[] = {6, 7};
inline constexpr int CGMW_SetColourMode[] = {8, 9};
inline constexpr int CGMW_SetWidthMode[] = {10, 11};
inline constexpr int CGMW_SetOnOff[] = {12, 13};
inline constexpr int CGMW_SetEdgeFlag[] = {14, 15, 16, 17};
inline constexpr int CGMW_SetTextPrecision[] = {18, 19, 20};
inline constexpr int CGMW_SetTextPath[] = {21, 22, 23, 24};
inline constexpr int CGMW_SetHorizontalAlignment[] = {25, 22, 26, 21, 27};
inline constexpr int CGMW_SetVerticalAlignment[] = {28, 29, 30, 31, 32, 33, 34};
inline constexpr int CGMW_SetInteriorStyle[] = {35, 36, 37, 38, 39};
inline constexpr int CGMW_SetAsfValue[] = {40, 41};
inline constexpr int CGMW_SetAsfPseudo[] = {44, 45, 46, 47, 48, 49};
inline constexpr int CGMW_SetMessageAction[] = {51, 50};
inline constexpr int CGMW_SetFinalFlag[] = {53, 52};
inline constexpr int CGMW_SetCloseType[] = {54, 55};
inline constexpr int CGMW_SetCharSetType[] = {56, 57, 58, 59, 60};
inline constexpr int CGMW_SetInheritance[] = {62, 63};
inline constexpr int CGMW_SetCellPath[] = {64, 65, 66, 67};
inline constexpr int CGMW_SetLineProgression[] = {65, 67};
inline constexpr int CGMW_SetSymbolScale[] = {68, 69, 70};

// Number of entries of an enumeration set.
template <int N>
constexpr int CGMW_SetSize(const int (&)[N]) {
  return N;
}

// Data type of a structured-data-record member, shared by the reader and the
// writer: its value kind (CGM_SdrKind) and, for the integer kinds, the value
// type (CGM_ValueType) of one value in binary; -1 where the kind decides.
// False for an invalid type (7, or outside 1..22).
bool CGMW_SdrLayout(int type, int* kind, int* valueType);

// Width code (0 to 3) of a precision given by its bit count of 8, 16, 24 or
// 32; -1 for any other count.
constexpr int CGMW_WidthFromBits(int64_t bits) {
  switch (bits) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 24:
      return 2;
    case 32:
      return 3;
    default:
      return -1;
  }
}

// Width code of a clear-text precision, which is given by its largest value:
// up to 255 selects 8 bits, up to 65535 16, up to 16777215 24, and anything
// larger 32.
constexpr int CGMW_WidthFromLargest(int64_t largest) {
  if (largest <= 255) return 0;
  if (largest <= 65535) return 1;
  if (largest <= 16777215) return 2;
  return 3;
}
