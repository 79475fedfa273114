// The decoder table and the parts of the decoding frame that every decoder
// shares: calling back through the element's own signature, moving past the
// element, and skipping elements that have no decoder.
#include <initializer_list>

#include "cgmrt/rti/rti_decoders.h"
#include "foundation/ut_error.h"

// Maps element codes to their decoders and to the signature their callbacks have, and makes the
// callbacks through that signature. The table is filled by its constructor during compilation and
// is only read afterwards. A decoder gathers its values into an RTIP_CallArgs; RTIP_CallBack then
// looks up the shape for the element's code and passes on just the fields that shape uses.
// Decoder, shape and the type of the registered callback must therefore agree for each code, and a
// change to one entry here means checking all three.
constexpr void RTIP_DecoderTable::Set(RTIP_Decoder d, RTI_CallbackShape shape,
                                      std::initializer_list<int> codes) {
  // Codes are used as indexes without a check here. Because RTIP_DECODERS is constexpr, a code
  // outside the arrays stops the build instead of writing out of bounds. A code listed twice would
  // silently keep the later entry.
  for (int c : codes) {
    slots[c] = d;
    shapes[c] = shape;
  }
}

constexpr RTIP_DecoderTable::RTIP_DecoderTable() {
  // Gives codes that no Set call names the record shape. Only shapes is filled here, not slots,
  // and the loop must come first or it would overwrite the shapes set below.
  for (auto& s : shapes) s = RTI_SHAPE_RECORD;
  const auto R = RTI_SHAPE_RECORD, I = RTI_SHAPE_INT, N = RTI_SHAPE_NONE;
  // One decoder serves all these codes and reads st->code to tell them apart: CGM_E_INCRLINE gives
  // a list with incremental 1, CGM_E_LINE one with 0.
  Set(RTIP_DecodePoints, R,
      {CGM_E_LINE, CGM_E_POLYGON, CGM_E_INCRLINE, CGM_E_DISJTLINE, CGM_E_INCRDISJTLINE,
       CGM_E_MARKER, CGM_E_INCRMARKER, CGM_E_INCRPOLYGON});
  Set(RTIP_DecodeText, R, {CGM_E_TEXT});
  Set(RTIP_DecodeRestrictedText, R, {CGM_E_RESTRTEXT});
  Set(RTIP_DecodeAppendText, R, {CGM_E_APNDTEXT});
  Set(RTIP_DecodeThreePoints, R, {CGM_E_ELLIPSE, CGM_E_ARC3PT});
  Set(RTIP_DecodeEllipticalArc, R, {CGM_E_ELLIPARC});
  Set(RTIP_DecodeEllipticalArcClose, R, {CGM_E_ELLIPARCCLOSE});
  Set(RTIP_DecodeArc3PointClose, R, {CGM_E_ARC3PTCLOSE});
  // Both codes deliver the same record, so a consumer can tell a reversed arc only by the code in
  // RTI_ElementInfo.
  Set(RTIP_DecodeArcCentre, R, {CGM_E_ARCCTR, CGM_E_ARCCTRREV});
  Set(RTIP_DecodeArcCentreClose, R, {CGM_E_ARCCTRCLOSE});
  Set(RTIP_DecodeCircle, R, {CGM_E_CIRCLE});
  Set(RTIP_DecodeRectangle, R, {CGM_E_VDCEXT, CGM_E_CLIPRECT, CGM_E_RECT});
  Set(RTIP_DecodePolygonSet, R, {CGM_E_POLYGONSET, CGM_E_INCRPOLYGONSET});
  Set(RTIP_DecodeGdp, R, {CGM_E_GDP});
  Set(RTIP_DecodePolybezier, R, {CGM_E_POLYBEZIER});
  Set(RTIP_DecodeSymbol, R, {CGM_E_SYMBOL, CGM_E_INCRSYMBOL});
  Set(RTIP_DecodeInteger, I,
      {CGM_E_LINETYPE,     CGM_E_MFVERSION,     CGM_E_COLRPREC,       CGM_E_COLRINDEXPREC,
       CGM_E_MAXCOLRINDEX, CGM_E_LINEINDEX,     CGM_E_MARKERINDEX,    CGM_E_MARKERTYPE,
       CGM_E_TEXTINDEX,    CGM_E_TEXTFONTINDEX, CGM_E_CHARSETINDEX,   CGM_E_ALTCHARSETINDEX,
       CGM_E_FILLINDEX,    CGM_E_HATCHINDEX,    CGM_E_PATINDEX,       CGM_E_EDGEINDEX,
       CGM_E_EDGETYPE,     CGM_E_RESTRTEXTTYPE, CGM_E_SYMBOLLIBINDEX, CGM_E_SYMBOLINDEX});
  Set(RTIP_DecodeSize, R, {CGM_E_LINEWIDTH, CGM_E_MARKERSIZE, CGM_E_EDGEWIDTH});
  Set(RTIP_DecodeColour, R,
      {CGM_E_LINECOLR, CGM_E_FILLCOLR, CGM_E_EDGECOLR, CGM_E_BACKCOLR, CGM_E_AUXCOLR,
       CGM_E_MARKERCOLR, CGM_E_TEXTCOLR, CGM_E_SYMBOLCOLR});
  Set(RTIP_DecodeInteriorStyle, I, {CGM_E_INTSTYLE});
  Set(RTIP_DecodeTextPrecision, I, {CGM_E_TEXTPREC});
  Set(RTIP_DecodeReal, RTI_SHAPE_REAL, {CGM_E_CHAREXPAN, CGM_E_CHARSPACE});
  Set(RTIP_DecodeCharHeight, R, {CGM_E_CHARHEIGHT});
  Set(RTIP_DecodeVectorPair, R, {CGM_E_CHARORI, CGM_E_PATSIZE, CGM_E_SYMBOLORI});
  Set(RTIP_DecodeTextPath, I, {CGM_E_TEXTPATH});
  Set(RTIP_DecodeTextAlignment, R, {CGM_E_TEXTALIGN});
  Set(RTIP_DecodeOnOff, I, {CGM_E_TRANSPARENCY, CGM_E_CLIP, CGM_E_EDGEVIS});
  Set(RTIP_DecodeFillRefPoint, R, {CGM_E_FILLREFPT});
  Set(RTIP_DecodePatternTable, R, {CGM_E_PATTABLE});
  Set(RTIP_DecodeColourTable, R, {CGM_E_COLRTABLE});
  Set(RTIP_DecodeAsf, R, {CGM_E_ASF});
  Set(RTIP_DecodeSymbolSize, R, {CGM_E_SYMBOLSIZE});
  Set(RTIP_DecodeLineEdgeTypeDef, R, {CGM_E_LINEEDGETYPEDEF});
  Set(RTIP_DecodeString, R, {CGM_E_BEGMF, CGM_E_BEGPIC, CGM_E_MFDESC});
  Set(RTIP_DecodeNoParameters, N,
      {CGM_E_ENDMF, CGM_E_BEGPICBODY, CGM_E_ENDPIC, CGM_E_ENDMFDEFAULTS, CGM_E_BEGAPSBODY,
       CGM_E_ENDAPS, CGM_E_ENDTILEARRAY, CGM_E_BEGFIGURE, CGM_E_ENDFIGURE});
  Set(RTIP_DecodeVdcType, I, {CGM_E_VDCTYPE});
  // The pair shape hands i1 and i2 to the callback as two plain ints, so these decoders need no
  // record.
  Set(RTIP_DecodeIntegerPrecision, RTI_SHAPE_INT_PAIR, {CGM_E_INTEGERPREC, CGM_E_VDCINTEGERPREC});
  Set(RTIP_DecodeRealPrecision, RTI_SHAPE_REAL_PREC, {CGM_E_REALPREC, CGM_E_VDCREALPREC});
  Set(RTIP_DecodeIndexPrecision, RTI_SHAPE_INT_PAIR, {CGM_E_INDEXPREC});
  Set(RTIP_DecodeColourValueExtent, RTI_SHAPE_TRIPLES, {CGM_E_COLRVALUEEXT});
  Set(RTIP_DecodeElementList, R, {CGM_E_MFELEMLIST});
  Set(RTIP_DecodeBeginDefaults, N, {CGM_E_BEGMFDEFAULTS});
  Set(RTIP_DecodeStringList, R, {CGM_E_FONTLIST, CGM_E_SYMBOLLIBLIST, CGM_E_SYMBOLLIST});
  Set(RTIP_DecodeCharSetList, R, {CGM_E_CHARSETLIST});
  Set(RTIP_DecodeCharCoding, I, {CGM_E_CHARCODING});
  Set(RTIP_DecodeScaleMode, RTI_SHAPE_INT_REAL, {CGM_E_SCALEMODE});
  Set(RTIP_DecodeMode, I,
      {CGM_E_COLRMODE, CGM_E_LINEWIDTHMODE, CGM_E_MARKERSIZEMODE, CGM_E_EDGEWIDTHMODE});
  Set(RTIP_DecodeNoOp, I, {CGM_E_NOOP});
  Set(RTIP_DecodeCellArray, RTI_SHAPE_DATA, {CGM_E_CELLARRAY});
  Set(RTIP_DecodeBeginTileArray, R, {CGM_E_BEGTILEARRAY});
  Set(RTIP_DecodeTile, RTI_SHAPE_DATA, {CGM_E_TILE});
  Set(RTIP_DecodeBitonalTile, RTI_SHAPE_DATA, {CGM_E_BITONALTILE});
  Set(RTIP_DecodeTransparentCellColour, R, {CGM_E_TRANSPCELLCOLR});
  Set(RTIP_DecodeBeginAps, R, {CGM_E_BEGAPS});
  Set(RTIP_DecodeApsAttribute, R, {CGM_E_APSATTR});
  Set(RTIP_DecodeEscape, R, {CGM_E_ESCAPE, CGM_E_APPLDATA});
  Set(RTIP_DecodeMessage, R, {CGM_E_MESSAGE});
}

// Built when compiled: asked for each element, the table needs no guard.
constexpr RTIP_DecoderTable RTIP_DECODERS;

// A code out of range, such as -1, gives RTI_SHAPE_NONE, whereas a code in range that has no entry
// gives RTI_SHAPE_RECORD.
RTI_CallbackShape RTI_CallbackShapeOf(int code) {
  return (code >= 0 && code < CGMW_CALLBACK_CODES) ? RTIP_DECODERS.shapes[code] : RTI_SHAPE_NONE;
}

int RTIP_CallBack(RTIP_ElementState* st, const RTIP_CallArgs& a) {
  RTI_FileContext* ctx = RTIP_Current();
  // st->code has to be a valid index already, as this lookup comes before the range check in
  // RTI_CallbackShapeOf.
  RTI_Callback cb = ctx->callbacks[st->code];
  // No callback registered counts as success, and RTIP_CallbackAnswer is not consulted.
  if (!cb) return 0;
  // Lives on the stack for this call only, so a callback must copy what it wants to keep.
  RTI_ElementInfo info{st->code, st->user};
  int r;
  // Callbacks are stored under one common pointer type and must be cast back to the type they were
  // defined with; calling through any other function type is undefined behaviour.
  switch (RTI_CallbackShapeOf(st->code)) {
    case RTI_SHAPE_NONE:
      r = reinterpret_cast<RTI_CallbackNone>(cb)(&info);
      break;
    case RTI_SHAPE_INT:
      r = reinterpret_cast<RTI_CallbackInt>(cb)(&info, a.i1);
      break;
    case RTI_SHAPE_INT_PAIR:
      r = reinterpret_cast<RTI_CallbackIntPair>(cb)(&info, a.i1, a.i2);
      break;
    case RTI_SHAPE_INT_REAL:
      r = reinterpret_cast<RTI_CallbackIntReal>(cb)(&info, a.i1, a.d1);
      break;
    case RTI_SHAPE_REAL:
      r = reinterpret_cast<RTI_CallbackReal>(cb)(&info, a.d1);
      break;
    // Argument order differs from the field order: both reals go first, then the int.
    case RTI_SHAPE_REAL_PREC:
      r = reinterpret_cast<RTI_CallbackRealPrec>(cb)(&info, a.d1, a.d2, a.i1);
      break;
    // p1 and p2 are untyped in RTIP_CallArgs, so the decoder must have stored pointers to int in
    // both.
    case RTI_SHAPE_TRIPLES:
      r = reinterpret_cast<RTI_CallbackTriples>(cb)(&info, static_cast<int*>(a.p1),
                                                    static_cast<int*>(a.p2));
      break;
    case RTI_SHAPE_DATA:
      r = reinterpret_cast<RTI_CallbackData>(cb)(&info, a.p1, static_cast<int*>(a.p2));
      break;
    case RTI_SHAPE_RECORD:
    default:
      r = reinterpret_cast<RTI_CallbackRecord>(cb)(&info, a.p1);
      break;
  }
  // The callback's own return value is not handed back raw; RTIP_CallbackAnswer turns it into the
  // result the decoder sees.
  return RTIP_CallbackAnswer(r);
}

// Decoders return this result directly when clear text does not scan, so one call both records
// error 2021 and ends the decoding.
int RTIP_TextFail() {
  return RTIP_SetError(2021);
}
