// CGM writer element functions: descriptors, control elements, attributes,
// primitives and application structures. Cell arrays, pattern tables and
// tiles are in cgmw_raster.cpp.
#include "cgmgen/cgmw_elements.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cgmgen/cgmw_private.h"
#include "foundation/ut_error.h"

using cgmw::Fail;
using cgmw::Length;

namespace {

// An element whose only parameter is one enumeration.
int WriteEnumElement(int code, const int* set, int count, int value) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // Checked before the element is begun, so a refused value leaves no half-written element in the
  // output.
  if (value < 0 || value >= count) return Fail(CGMW_ERR_RANGE);
  CGMW_ElementState st;
  // The full parameter length is handed over at the start, because a binary element carries its
  // length in the header, ahead of the parameters. What is announced here must match what is
  // written after it.
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Enum()));
  PW_TRY(CGMW_PutEnum(&st, set, count, value));
  return CGMW_EndElement(&st);
}

// An element made of points, then optionally a radius and a close type.
int WriteGeometry(int code, const CGM_Point* points, int count, const CGM_VdcValue* radius,
                  int closeType) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // A closeType of -1 means that the element has no such parameter, so nothing is announced or
  // written for it; 0 and 1 are the values that can be written.
  const bool closed = closeType != -1;
  if (closed && (closeType < 0 || closeType > 1)) return Fail(CGMW_ERR_RANGE);
  Length length(ctx);
  // Two coordinates per point and one more for the radius: a centre arc with three points and a
  // radius announces 2 * 3 + 1 = 7 VDCs, and its closed form adds one enumeration.
  length.Vdc(2 * count + (radius != nullptr ? 1 : 0));
  if (closed) length.Enum();
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, length));
  // The fixed order of points, radius and close type is what lets one function serve circles, arcs
  // and ellipses; the callers arrange their fields in the points array to suit it.
  for (int i = 0; i < count; ++i) PW_TRY(CGMW_PutPoint(&st, &points[i]));
  if (radius != nullptr) PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, radius));
  if (closed) {
    PW_TRY(CGMW_PutEnum(&st, CGMW_SetCloseType, CGMW_SetSize(CGMW_SetCloseType), closeType));
  }
  return CGMW_EndElement(&st);
}

// A list of points after an optional leading index (symbols, polybeziers).
int WritePointList(int code, const int* leadingIndex, int count, const CGM_Point* points) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // A count of 0 is accepted, even with a null pointer, and gives an element without points.
  if (count < 0 || (count > 0 && points == nullptr)) return Fail(CGMW_ERR_RANGE);
  Length length(ctx);
  if (leadingIndex != nullptr) length.Int(CGMW_T_INDEX);
  // Widened before doubling, so a very large count does not overflow int.
  length.Vdc(2 * static_cast<int64_t>(count));
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, length));
  // The index comes before the points, as it was announced; a null pointer leaves it out of both
  // the length and the output.
  if (leadingIndex != nullptr) PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INDEX, *leadingIndex));
  for (int i = 0; i < count; ++i) PW_TRY(CGMW_PutPoint(&st, &points[i]));
  return CGMW_EndElement(&st);
}

// Tells which codes the callers refuse with 3015 in binary; the same codes pass in clear text.
bool IsIncremental(int code) {
  return code == CGM_E_INCRLINE || code == CGM_E_INCRDISJTLINE || code == CGM_E_INCRMARKER ||
         code == CGM_E_INCRPOLYGON || code == CGM_E_INCRPOLYGONSET || code == CGM_E_INCRSYMBOL;
}

// A double that must be carried as a 32-bit integer.
bool ToInt(double value, int* out) {
  // NaN would slip through the two comparisons, which are both false for it, so finiteness is
  // tested first. Converting a value outside the int range is undefined in C++, hence the limits.
  // A fraction is cut off: 16.7 gives 16.
  if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

// Begins and ends an element with an empty length. The defaults functions below also use it for
// their clear-text begin and end elements.
int CGMW_WriteNoParam(int code) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, Length(ctx)));
  PW_TRY(CGMW_EndElement(&st));
  // The end of the metafile empties the buffer at once, so a write error shows in this call's
  // result rather than first at the close. The context itself stays open.
  if (code == CGM_E_ENDMF) return CGMW_Flush(CGMW_CurrentIndex());
  return 0;
}

// The span is read twice, once for its length and once for its bytes, so text must not be null.
int CGMW_WriteString(int code, const CGM_Span* text) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).String(*text)));
  PW_TRY(CGMW_PutString(&st, text));
  return CGMW_EndElement(&st);
}

int CGMW_WriteInteger(int code, int value) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // The code decides the integer type, and with it the binary width. Codes not named below are
  // written as indexes.
  int type = CGMW_T_INDEX;
  if (code == CGM_E_MFVERSION || code == CGM_E_COLRPREC || code == CGM_E_COLRINDEXPREC) {
    type = CGMW_T_INTEGER;
  } else if (code == CGM_E_MAXCOLRINDEX) {
    type = CGMW_T_COLOUR_INDEX;
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Int(type)));
  PW_TRY(CGMW_PutIntValue(&st, type, value));
  PW_TRY(CGMW_EndElement(&st));
  // The value is a bit count in binary but the largest value in clear text, so each encoding has
  // its own conversion. It is computed for every code, yet only the two colour precisions store
  // it. The store follows CGMW_EndElement, so a failed write leaves the context's precision
  // unchanged.
  const int width = cgmw::IsBinary(ctx) ? CGMW_WidthFromBits(value) : CGMW_WidthFromLargest(value);
  if (width >= 0 && code == CGM_E_COLRPREC) ctx->colourPrecision = width;
  if (width >= 0 && code == CGM_E_COLRINDEXPREC) ctx->colourIndexPrecision = width;
  return 0;
}

// The integer-like precisions: binary writes the bit count, clear text the
// smallest and largest value; the bit count (binary) or the largest value
// (clear text) then sets the precision word.
static int WritePrecisionPair(int code, int first, int second, int* precision) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  // Only one integer is announced although clear text writes two: the announced length counts in
  // binary alone, where the second value is not written.
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Int(CGMW_T_INTEGER)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, first));
  if (!cgmw::IsBinary(ctx)) PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, second));
  PW_TRY(CGMW_EndElement(&st));
  // For 16-bit integers a binary caller passes 16 as first, while a clear-text caller passes
  // -32768 and 32767, and the width comes from the 32767.
  const int width = cgmw::IsBinary(ctx) ? CGMW_WidthFromBits(first) : CGMW_WidthFromLargest(second);
  // Stored only now because the element itself must still be written in the old precision: INTEGER
  // PRECISION is coded with the very integer type that it changes.
  if (width >= 0) *precision = width;
  return 0;
}

int CGMW_WriteIntegerPrecision(int code, int first, int second) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (code != CGM_E_INTEGERPREC && code != CGM_E_VDCINTEGERPREC) return Fail(CGMW_ERR_RANGE);
  // The pointer selects which precision word of the current context is updated once the element is
  // out.
  return WritePrecisionPair(
      code, first, second,
      code == CGM_E_INTEGERPREC ? &ctx->integerPrecision : &ctx->vdcIntegerPrecision);
}

int CGMW_WriteIndexPrecision(int first, int second) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  return WritePrecisionPair(CGM_E_INDEXPREC, first, second, &ctx->indexPrecision);
}

// The arguments change meaning with the encoding. In binary they are the form, a width and a
// second width, all whole numbers; in clear text they are the smallest value, the largest value
// and the number of digits.
int CGMW_WriteRealPrecision(int code, double first, double second, int third) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (code != CGM_E_REALPREC && code != CGM_E_VDCREALPREC) return Fail(CGMW_ERR_RANGE);
  const bool real = code == CGM_E_REALPREC;
  CGMW_ElementState st;
  if (cgmw::IsBinary(ctx)) {
    int form = 0;
    int width = 0;
    // The first two arrive as doubles for the sake of clear text and must fit an integer here.
    // This is settled before the element is begun.
    if (!ToInt(first, &form) || !ToInt(second, &width)) return Fail(CGMW_ERR_RANGE);
    PW_TRY(cgmw::Begin(&st, code, Length(ctx).Enum().Int(CGMW_T_INTEGER, 2)));
    PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_ENUM, form));
    PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_INTEGER, width));
    PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_INTEGER, third));
    PW_TRY(CGMW_EndElement(&st));
    // Starts as no match. Four combinations select a real type: form 1 with 16 and 16 or with 32
    // and 32 is fixed point, form 0 with 9 and 23 or with 12 and 52 is floating point. So 0, 9, 23
    // gives CGMW_R_FLOAT32.
    int precision = -1;
    if (form == 1 && width == 16 && third == 16) precision = CGMW_R_FIXED32;
    if (form == 1 && width == 32 && third == 32) precision = CGMW_R_FIXED64;
    if (form == 0 && width == 9 && third == 23) precision = CGMW_R_FLOAT32;
    if (form == 0 && width == 12 && third == 52) precision = CGMW_R_FLOAT64;
    // The conditional yields the variable itself, not a copy, so the assignment lands in either
    // the real or the VDC real precision.
    if (precision >= 0) (real ? ctx->realPrecision : ctx->vdcRealPrecision) = precision;
    return 0;
  }
  PW_TRY(cgmw::Begin(&st, code, Length(ctx)));
  // Both limits go out while the old digit count still holds; the new count in third is stored
  // only after the element has ended.
  PW_TRY(CGMW_PutTextReal(&st, CGMW_R_REAL, first));
  PW_TRY(CGMW_PutTextReal(&st, CGMW_R_REAL, second));
  PW_TRY(CGMW_PutTextInt(&st, CGMW_T_INTEGER, third));
  PW_TRY(CGMW_EndElement(&st));
  (real ? ctx->realDigits : ctx->vdcRealDigits) = third;
  return 0;
}

int CGMW_WriteVdcType(int value) {
  PW_TRY(WriteEnumElement(CGM_E_VDCTYPE, CGMW_SetVdcType, CGMW_SetSize(CGMW_SetVdcType), value));
  // CGMW_Current cannot be null here, because WriteEnumElement has already failed when no context
  // is selected. The stored type decides how every later VDC value of this context is read and
  // written, so it changes only after the element is written.
  CGMW_Current()->vdcType = value;
  return 0;
}

int CGMW_WriteCharCoding(int value) {
  return WriteEnumElement(CGM_E_CHARCODING, CGMW_SetCharCoding, CGMW_SetSize(CGMW_SetCharCoding),
                          value);
}

int CGMW_WriteMode(int code, int value) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // The switch picks the context word to update and, for the colour mode, a different keyword set;
  // the three width modes share the default set.
  int* mode = nullptr;
  const int* set = CGMW_SetWidthMode;
  switch (code) {
    case CGM_E_COLRMODE:
      mode = &ctx->colourMode;
      set = CGMW_SetColourMode;
      break;
    case CGM_E_LINEWIDTHMODE:
      mode = &ctx->lineWidthMode;
      break;
    case CGM_E_MARKERSIZEMODE:
      mode = &ctx->markerSizeMode;
      break;
    case CGM_E_EDGEWIDTHMODE:
      mode = &ctx->edgeWidthMode;
      break;
    default:
      return Fail(CGMW_ERR_RANGE);
  }
  // Both sets are used with two values, so only 0 and 1 pass. The context's mode is changed after
  // the write succeeds, which keeps it in step with the file.
  PW_TRY(WriteEnumElement(code, set, 2, value));
  *mode = value;
  return 0;
}

int CGMW_WriteScaleMode(int mode, double factor) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (mode < 0 || mode > 1) return Fail(CGMW_ERR_RANGE);
  // The metric scaling factor is always floating point in binary, as wide
  // as the current real precision.
  const bool wide = ctx->realPrecision == CGMW_R_FIXED64 || ctx->realPrecision == CGMW_R_FLOAT64;
  // After a reset the real precision is CGMW_R_FIXED32, so a binary factor goes out as
  // CGMW_R_FLOAT32. Clear text uses the ordinary real type. The same type must serve both the
  // length and the value.
  const int type = cgmw::IsBinary(ctx) ? (wide ? CGMW_R_FLOAT64 : CGMW_R_FLOAT32) : CGMW_R_REAL;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_SCALEMODE, Length(ctx).Enum().Real(type)));
  // The factor follows for either mode, so the element has the same layout whether or not the
  // scaling is metric.
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetScaleMode, CGMW_SetSize(CGMW_SetScaleMode), mode));
  PW_TRY(CGMW_PutRealValue(&st, type, factor));
  return CGMW_EndElement(&st);
}

int CGMW_WriteOnOff(int code, int value) {
  return WriteEnumElement(code, CGMW_SetOnOff, CGMW_SetSize(CGMW_SetOnOff), value);
}

int CGMW_WriteInteriorStyle(int value) {
  return WriteEnumElement(CGM_E_INTSTYLE, CGMW_SetInteriorStyle,
                          CGMW_SetSize(CGMW_SetInteriorStyle), value);
}

int CGMW_WriteTextPrecision(int value) {
  return WriteEnumElement(CGM_E_TEXTPREC, CGMW_SetTextPrecision,
                          CGMW_SetSize(CGMW_SetTextPrecision), value);
}

int CGMW_WriteTextPath(int value) {
  return WriteEnumElement(CGM_E_TEXTPATH, CGMW_SetTextPath, CGMW_SetSize(CGMW_SetTextPath), value);
}

int CGMW_WriteTextAlignment(const RTI_TextAlignment* alignment) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const int horizontalCount = CGMW_SetSize(CGMW_SetHorizontalAlignment);
  const int verticalCount = CGMW_SetSize(CGMW_SetVerticalAlignment);
  // Each alignment is checked against the size of its own keyword set before anything is written.
  if (alignment->horizontal < 0 || alignment->horizontal >= horizontalCount ||
      alignment->vertical < 0 || alignment->vertical >= verticalCount) {
    return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  // Both continuous values are announced and written whatever the two enumerations say, so the
  // element's layout does not vary.
  PW_TRY(cgmw::Begin(&st, CGM_E_TEXTALIGN, Length(ctx).Enum(2).Real(CGMW_R_REAL, 2)));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetHorizontalAlignment, horizontalCount, alignment->horizontal));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetVerticalAlignment, verticalCount, alignment->vertical));
  PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, alignment->continuousHorizontal));
  PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, alignment->continuousVertical));
  return CGMW_EndElement(&st);
}

int CGMW_WriteColour(int code, const CGM_Colour* colour) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // The background colour has no indexed form, so the mode in the structure is ignored for it;
  // other codes follow colour->mode.
  const int direct = code == CGM_E_BACKCOLR ? 1 : colour->mode;
  if (direct != 0 && direct != 1) return Fail(CGMW_ERR_RANGE);
  CGMW_ElementState st;
  // The same flag goes to the length and to CGMW_PutColour, since an index and a set of three
  // components differ in size.
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Colour(direct)));
  PW_TRY(CGMW_PutColour(&st, direct, colour->index, colour->red, colour->green, colour->blue));
  return CGMW_EndElement(&st);
}

// Each array must hold three components in the order red, green, blue. The fixed 1 asks for direct
// colour, so the index argument is just 0.
int CGMW_WriteColourValueExtent(const int* minimum, const int* maximum) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_COLRVALUEEXT, Length(ctx).Colour(1, 2)));
  PW_TRY(CGMW_PutColour(&st, 1, 0, minimum[0], minimum[1], minimum[2]));
  PW_TRY(CGMW_PutColour(&st, 1, 0, maximum[0], maximum[1], maximum[2]));
  return CGMW_EndElement(&st);
}

int CGMW_WriteColourTable(const RTI_ColourTable* table) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // An empty table is accepted and writes the start index alone; a null array is refused only when
  // the count says there are entries.
  if (table->count < 0 || (table->count > 0 && table->colours == nullptr)) {
    return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_COLRTABLE,
                     Length(ctx).Int(CGMW_T_COLOUR_INDEX).Colour(1, table->count)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_COLOUR_INDEX, table->start));
  for (int i = 0; i < table->count; ++i) {
    // The components lie in one flat array, three to a colour: colour 2 starts at entry 6. The
    // offset is computed in 64 bits so that a large table does not overflow int.
    const int* rgb = table->colours + 3 * static_cast<int64_t>(i);
    PW_TRY(CGMW_PutColour(&st, 1, 0, rgb[0], rgb[1], rgb[2]));
  }
  return CGMW_EndElement(&st);
}

// The value is either a scale factor or a VDC size, and nothing in the structure says which. The
// context's mode for the matching element decides, so the mode element has to be written before
// sizes that depend on it.
int CGMW_WriteSize(int code, const RTI_Size* size) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  int mode = 0;
  switch (code) {
    case CGM_E_LINEWIDTH:
      mode = ctx->lineWidthMode;
      break;
    case CGM_E_MARKERSIZE:
      mode = ctx->markerSizeMode;
      break;
    case CGM_E_EDGEWIDTH:
      mode = ctx->edgeWidthMode;
      break;
    default:
      return Fail(CGMW_ERR_RANGE);
  }
  // Mode 1 is also what CGMW_ResetContext sets, so sizes count as scaled until a mode element says
  // otherwise.
  const bool scaled = mode == 1;
  Length length(ctx);
  if (scaled) {
    length.Real(CGMW_R_REAL);
  } else {
    length.Vdc();
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, length));
  if (scaled) {
    double value = 0;
    // In scaled mode the storage of the VDC value holds a plain double, which is copied out byte
    // for byte.
    std::memcpy(&value, &size->value, sizeof value);
    PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, value));
  } else {
    PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &size->value));
  }
  return CGMW_EndElement(&st);
}

int CGMW_WriteLineEdgeTypeDef(const RTI_LineEdgeTypeDef* definition) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (definition->count < 0 || (definition->count > 0 && definition->elements == nullptr)) {
    return Fail(CGMW_ERR_RANGE);
  }
  // The repeat length follows the line width mode, even though the definition serves edges too;
  // the edge width mode is not consulted.
  const bool scaled = ctx->lineWidthMode == 1;
  Length length(ctx);
  length.Int(CGMW_T_INDEX);
  if (scaled) {
    length.Real(CGMW_R_REAL);
  } else {
    length.Vdc();
  }
  // The announced order is type, repeat length, then the dash elements, the same order in which
  // they are written below.
  length.Int(CGMW_T_INTEGER, definition->count);
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_LINEEDGETYPEDEF, length));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INDEX, definition->lineType));
  if (scaled) {
    // Reads the member r directly, while the VDC branch passes the whole value and lets the
    // context's VDC type choose how to read it.
    PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, definition->repeat.value.r));
  } else {
    PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &definition->repeat.value));
  }
  for (int i = 0; i < definition->count; ++i) {
    PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, definition->elements[i]));
  }
  return CGMW_EndElement(&st);
}

int CGMW_WriteReal(int code, double value) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Real(CGMW_R_REAL)));
  PW_TRY(CGMW_PutRealValue(&st, CGMW_R_REAL, value));
  return CGMW_EndElement(&st);
}

int CGMW_WriteCharHeight(const CGM_VdcValue* height) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_CHARHEIGHT, Length(ctx).Vdc()));
  // The height is read according to the context's VDC type, so the caller must have filled the
  // form that matches the last CGMW_WriteVdcType, or type 0 after a reset.
  PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, height));
  return CGMW_EndElement(&st);
}

int CGMW_WriteFillRefPoint(const CGM_Point* point) {
  return WriteGeometry(CGM_E_FILLREFPT, point, 1, nullptr, -1);
}

// points must hold two entries; they are written as four VDCs with no count in front.
int CGMW_WritePointPair(int code, const CGM_Point* points) {
  return WriteGeometry(code, points, 2, nullptr, -1);
}

int CGMW_WritePoints(int code, const RTI_PointList* list) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // The refusal depends on the encoding as well as the code: the same incremental list is written
  // normally in clear text.
  if (cgmw::IsBinary(ctx) && IsIncremental(code)) return Fail(CGMW_ERR_INCREMENTAL);
  return WritePointList(code, nullptr, list->count, list->points);
}

int CGMW_WritePolygonSet(int code, const RTI_PolygonSet* set) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (cgmw::IsBinary(ctx) && IsIncremental(code)) return Fail(CGMW_ERR_INCREMENTAL);
  if (set->count < 0 || (set->count > 0 && set->vertices == nullptr)) {
    return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  // The length adds up by kind, but the loop below writes point and flag in turn for each vertex.
  // Three vertices announce 6 VDCs and 3 enumerations either way.
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Vdc(2 * int64_t{set->count}).Enum(set->count)));
  const int flags = CGMW_SetSize(CGMW_SetEdgeFlag);
  for (int i = 0; i < set->count; ++i) {
    PW_TRY(CGMW_PutPoint(&st, &set->vertices[i].point));
    PW_TRY(CGMW_PutEnum(&st, CGMW_SetEdgeFlag, flags, set->vertices[i].edgeFlag));
  }
  return CGMW_EndElement(&st);
}

// The continuity indicator travels as the leading index, so it is written even when it is 0.
int CGMW_WritePolybezier(const RTI_Polybezier* curve) {
  return WritePointList(CGM_E_POLYBEZIER, &curve->continuity, curve->count, curve->points);
}

// The centre is the one point and the radius follows it: 3 VDCs in all.
int CGMW_WriteCircle(const RTI_Circle* circle) {
  return WriteGeometry(CGM_E_CIRCLE, &circle->centre, 1, &circle->radius, -1);
}

int CGMW_WriteArc3Point(const RTI_ThreePoints* arc) {
  // The three fields are gathered into an array because WriteGeometry reads its points one after
  // another from memory.
  const CGM_Point points[3] = {arc->p1, arc->p2, arc->p3};
  return WriteGeometry(CGM_E_ARC3PT, points, 3, nullptr, -1);
}

int CGMW_WriteArc3PointClose(const RTI_Arc3PointClose* arc) {
  const CGM_Point points[3] = {arc->start, arc->intermediate, arc->end};
  return WriteGeometry(CGM_E_ARC3PTCLOSE, points, 3, nullptr, arc->closeType);
}

int CGMW_WriteArcCentre(const RTI_ArcCentre* arc) {
  // The two direction vectors are passed as points, since each is also a pair of VDCs. The radius
  // is written after them, not next to the centre.
  const CGM_Point points[3] = {arc->centre, arc->startVector, arc->endVector};
  return WriteGeometry(CGM_E_ARCCTR, points, 3, &arc->radius, -1);
}

int CGMW_WriteArcCentreClose(const RTI_ArcCentreClose* arc) {
  const CGM_Point points[3] = {arc->centre, arc->startVector, arc->endVector};
  return WriteGeometry(CGM_E_ARCCTRCLOSE, points, 3, &arc->radius, arc->closeType);
}

int CGMW_WriteEllipse(const RTI_ThreePoints* ellipse) {
  const CGM_Point points[3] = {ellipse->p1, ellipse->p2, ellipse->p3};
  return WriteGeometry(CGM_E_ELLIPSE, points, 3, nullptr, -1);
}

int CGMW_WriteEllipticalArc(const RTI_EllipticalArc* arc) {
  // The centre, the two diameter ends and the two vectors make 10 VDCs; there is no separate
  // radius.
  const CGM_Point points[5] = {arc->centre, arc->diameter1, arc->diameter2, arc->startVector,
                               arc->endVector};
  return WriteGeometry(CGM_E_ELLIPARC, points, 5, nullptr, -1);
}

int CGMW_WriteEllipticalArcClose(const RTI_EllipticalArcClose* arc) {
  const CGM_Point points[5] = {arc->centre, arc->diameter1, arc->diameter2, arc->startVector,
                               arc->endVector};
  return WriteGeometry(CGM_E_ELLIPARCCLOSE, points, 5, nullptr, arc->closeType);
}

int CGMW_WriteRestrictedText(const RTI_RestrictedText* text) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (text->final < 0 || text->final > 1) return Fail(CGMW_ERR_RANGE);
  CGMW_ElementState st;
  // The four VDCs are the width, the height and the two coordinates of the position. The flag and
  // the string follow, in the order used below.
  PW_TRY(cgmw::Begin(&st, CGM_E_RESTRTEXT, Length(ctx).Vdc(4).Enum().String(text->text)));
  PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &text->width));
  PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &text->height));
  PW_TRY(CGMW_PutPoint(&st, &text->position));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetFinalFlag, CGMW_SetSize(CGMW_SetFinalFlag), text->final));
  PW_TRY(CGMW_PutString(&st, &text->text));
  return CGMW_EndElement(&st);
}

int CGMW_WriteSymbol(int code, const RTI_Symbol* symbol) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (cgmw::IsBinary(ctx) && IsIncremental(code)) return Fail(CGMW_ERR_INCREMENTAL);
  // The symbol index is written in front of the points, in clear text for the incremental form
  // too.
  return WritePointList(code, &symbol->index, symbol->count, symbol->points);
}

int CGMW_WriteSymbolSize(const RTI_SymbolSize* size) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const int scales = CGMW_SetSize(CGMW_SetSymbolScale);
  // The scale indicator is checked first; both sizes are then written whichever indicator is
  // chosen.
  if (size->scale < 0 || size->scale >= scales) return Fail(CGMW_ERR_RANGE);
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_SYMBOLSIZE, Length(ctx).Enum().Vdc(2)));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetSymbolScale, scales, size->scale));
  PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &size->first));
  PW_TRY(CGMW_PutVdc(&st, ctx->vdcType, &size->second));
  return CGMW_EndElement(&st);
}

int CGMW_WriteTransparentCellColour(const RTI_TransparentCellColour* colour) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const CGM_Colour& c = colour->colour;
  // The colour's mode is checked along with the indicator because it also decides the announced
  // length, as an index or as direct components.
  if (colour->indicator < 0 || colour->indicator > 1 || c.mode < 0 || c.mode > 1) {
    return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_TRANSPCELLCOLR, Length(ctx).Enum().Colour(c.mode)));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetOnOff, CGMW_SetSize(CGMW_SetOnOff), colour->indicator));
  PW_TRY(CGMW_PutColour(&st, c.mode, c.index, c.red, c.green, c.blue));
  return CGMW_EndElement(&st);
}

int CGMW_WriteStringList(int code, const RTI_StringList* list) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (list->count <= 0 || list->strings == nullptr) return Fail(CGMW_ERR_EMPTY_LIST);
  Length length(ctx);
  // The first pass only adds up the lengths; the second pass writes. The list must stay unchanged
  // between them, or the announced length would no longer match.
  for (int i = 0; i < list->count; ++i) length.String(list->strings[i]);
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, code, length));
  for (int i = 0; i < list->count; ++i) PW_TRY(CGMW_PutString(&st, &list->strings[i]));
  return CGMW_EndElement(&st);
}

int CGMW_WriteCharSetList(const RTI_CharSetList* list) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (list->count <= 0 || list->types == nullptr || list->designations == nullptr) {
    return Fail(CGMW_ERR_EMPTY_LIST);
  }
  const int types = CGMW_SetSize(CGMW_SetCharSetType);
  Length length(ctx);
  for (int i = 0; i < list->count; ++i) {
    // The types are checked while the length is being added up, so a bad entry late in the list is
    // refused before the first one is written.
    if (list->types[i] < 0 || list->types[i] >= types) return Fail(CGMW_ERR_RANGE);
    length.Enum().String(list->designations[i]);
  }
  CGMW_ElementState st;
  PW_TRY(cgmw::Begin(&st, CGM_E_CHARSETLIST, length));
  for (int i = 0; i < list->count; ++i) {
    PW_TRY(CGMW_PutEnum(&st, CGMW_SetCharSetType, types, list->types[i]));
    PW_TRY(CGMW_PutString(&st, &list->designations[i]));
  }
  return CGMW_EndElement(&st);
}

int CGMW_WriteElementList(const RTI_ElementList* list) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (list->count < 0 || (list->count > 0 && list->codes == nullptr)) {
    return Fail(CGMW_ERR_RANGE);
  }
  for (int i = 0; i < list->count; ++i) {
    // The codes are used below as subscripts of CGMW_ElementTable, so this test keeps those reads
    // inside the valid range for both encodings.
    if (list->codes[i] < 0 || list->codes[i] >= CGMW_CALLBACK_CODES) return Fail(CGMW_ERR_RANGE);
  }
  CGMW_ElementState st;
  if (cgmw::IsBinary(ctx)) {
    // END METAFILE DEFAULTS REPLACEMENT has no binary coding.
    int64_t kept = 0;
    // The comparison adds 1 for each code that stays. With three codes, one of them
    // CGM_E_ENDMFDEFAULTS, kept is 2, and the element announces one integer and four indexes.
    for (int i = 0; i < list->count; ++i) kept += list->codes[i] != CGM_E_ENDMFDEFAULTS;
    // A list that is empty, or holds nothing but the dropped code, cannot be written in binary.
    // Clear text still writes an empty list, as an empty quoted string.
    if (kept == 0) return Fail(CGMW_ERR_EMPTY_LIST);
    PW_TRY(cgmw::Begin(&st, CGM_E_MFELEMLIST,
                       Length(ctx).Int(CGMW_T_INTEGER).Int(CGMW_T_INDEX, 2 * kept)));
    PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_INTEGER, static_cast<int32_t>(kept)));
    for (int i = 0; i < list->count; ++i) {
      // Must skip exactly the codes that were left out of kept, or the count written above would
      // be wrong.
      if (list->codes[i] == CGM_E_ENDMFDEFAULTS) continue;
      const CGMW_ElementEntry& entry = CGMW_ElementTable[list->codes[i]];
      PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_INDEX, entry.elementClass));
      PW_TRY(CGMW_PutBinaryInt(&st, CGMW_T_INDEX, entry.id));
    }
    return CGMW_EndElement(&st);
  }
  // Clear text: one double-quoted string of element names separated by
  // blanks, each name a token of its own for line wrapping.
  PW_TRY(cgmw::Begin(&st, CGM_E_MFELEMLIST, Length(ctx)));
  // With at most one name there is nothing to separate, so the token writer adds both quotes
  // itself. An empty list takes this path too, as the loop below would write no quotes for it.
  if (list->count <= 1) {
    std::string name;
    if (list->count == 1) name = CGMW_ElementTable[list->codes[0]].keyword;
    PW_TRY(CGMW_PutToken(&st, reinterpret_cast<const unsigned char*>(name.data()),
                         static_cast<int64_t>(name.size()), 2));
    return CGMW_EndElement(&st);
  }
  for (int i = 0; i < list->count; ++i) {
    std::string token = CGMW_ElementTable[list->codes[i]].keyword;
    // The quotes are joined to the outer names and the tokens are written with quoting off. For
    // names A, B and C the tokens are "A then B then C", which together read as one string.
    if (i == 0) token.insert(token.begin(), '"');
    if (i == list->count - 1) token.push_back('"');
    PW_TRY(CGMW_PutToken(&st, reinterpret_cast<const unsigned char*>(token.data()),
                         static_cast<int64_t>(token.size()), 0));
  }
  return CGMW_EndElement(&st);
}

int CGMW_WriteBeginDefaults() {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // A structured data record under construction uses the deferred buffer as well, so the defaults
  // may not begin or end inside one.
  if (ctx->recordDepth > 0) return Fail(CGMW_ERR_RANGE);
  if (cgmw::IsBinary(ctx)) {
    // The default elements collect in the deferred-data buffer and become
    // the parameters of one BEGMFDEFAULTS element at the end.
    ctx->deferring = 1;
    return 0;
  }
  // Clear text has a real element for both ends of the defaults, so nothing needs to be collected.
  ctx->deferring = 0;
  return CGMW_WriteNoParam(CGM_E_BEGMFDEFAULTS);
}

int CGMW_WriteEndDefaults() {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  if (ctx->recordDepth > 0) return Fail(CGMW_ERR_RANGE);
  // Must be cleared before the element is begun; otherwise its header and parameters would go back
  // into the deferred buffer instead of the output.
  ctx->deferring = 0;
  if (!cgmw::IsBinary(ctx)) return CGMW_WriteNoParam(CGM_E_ENDMFDEFAULTS);
  // The count is taken before the position is rewound. Rewinding does not erase the bytes, so they
  // can still be copied out below, and the buffer is ready for its next user even if the write
  // fails.
  const int64_t count = ctx->deferredPosition - ctx->deferred;
  ctx->deferredPosition = ctx->deferred;
  CGMW_ElementState st;
  // The collected elements, headers included, become the parameter bytes. The buffer holds up to
  // 32767 bytes, more than the 32704 of one partition, so a full one needs a second partition.
  PW_TRY(cgmw::Begin(&st, CGM_E_BEGMFDEFAULTS, Length(ctx).Bytes(count)));
  PW_TRY(CGMW_PutRawBytes(&st, ctx->deferred, count));
  return CGMW_EndElement(&st);
}

int CGMW_WriteData(int code, const RTI_Escape* data) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  CGMW_ElementState st;
  // The identifier is an integer in the current integer precision, followed by the data record as
  // a string.
  PW_TRY(cgmw::Begin(&st, code, Length(ctx).Int(CGMW_T_INTEGER).String(data->data)));
  PW_TRY(CGMW_PutIntValue(&st, CGMW_T_INTEGER, data->identifier));
  PW_TRY(CGMW_PutString(&st, &data->data));
  return CGMW_EndElement(&st);
}

int CGMW_WriteBeginAps(const RTI_BeginAps* aps) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  const int flags = CGMW_SetSize(CGMW_SetInheritance);
  // The inheritance flag is written last but checked first, so a bad value does not leave two
  // strings behind.
  if (aps->inheritance < 0 || aps->inheritance >= flags) return Fail(CGMW_ERR_RANGE);
  CGMW_ElementState st;
  PW_TRY(
      cgmw::Begin(&st, CGM_E_BEGAPS, Length(ctx).String(aps->identifier).String(aps->type).Enum()));
  PW_TRY(CGMW_PutString(&st, &aps->identifier));
  PW_TRY(CGMW_PutString(&st, &aps->type));
  PW_TRY(CGMW_PutEnum(&st, CGMW_SetInheritance, flags, aps->inheritance));
  return CGMW_EndElement(&st);
}

int CGMW_WriteApsAttribute(const RTI_ApsAttribute* attribute) {
  CGMW_Context* ctx = cgmw::Context();
  if (ctx == nullptr) return 1;
  // An attribute needs at least one member; an empty one is refused as a bad record type (3017),
  // not as an empty list.
  if (attribute->count < 1 || attribute->members == nullptr) return Fail(CGMW_ERR_SDR_TYPE);
  // Every member is checked (not only the first): a member of an invalid
  // type has no value layout to write it by.
  const int64_t record = cgmw::RecordSize(attribute->members, attribute->count);
  // The size is also the validity check, and it comes before the element is begun, so a bad member
  // leaves nothing in the output.
  if (record < 0) return 1;
  CGMW_ElementState st;
  // The whole record is framed as a single string: a record of 300 bytes takes 303 in binary,
  // because strings of 255 bytes or more have a 3-byte length in front.
  PW_TRY(cgmw::Begin(&st, CGM_E_APSATTR, Length(ctx).String(attribute->type).StringOfSize(record)));
  PW_TRY(CGMW_PutString(&st, &attribute->type));
  // Writes the members that were measured above; they must not change in between, since the
  // announced length is already fixed.
  PW_TRY(cgmw::PutRecord(&st, attribute->members, attribute->count));
  return CGMW_EndElement(&st);
}
