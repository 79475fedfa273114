// The element decoders that the decoder table holds. Each reads one element
// of the current file in its encoding, calls the registered callback with its
// record, moves past the element and applies the element's state change.
// Each returns 0 when the element was decoded, 1 on failure or a stop request
// (reason in UT_LastError).
#pragma once

#include "cgmrt/rti/rti_private.h"

// Descriptor and control elements.
int RTIP_DecodeString(RTIP_ElementState* st);
int RTIP_DecodeNoParameters(RTIP_ElementState* st);
int RTIP_DecodeNoOp(RTIP_ElementState* st);
int RTIP_DecodeInteger(RTIP_ElementState* st);
int RTIP_DecodeVdcType(RTIP_ElementState* st);
int RTIP_DecodeIntegerPrecision(RTIP_ElementState* st);
int RTIP_DecodeIndexPrecision(RTIP_ElementState* st);
int RTIP_DecodeRealPrecision(RTIP_ElementState* st);
int RTIP_DecodeColourValueExtent(RTIP_ElementState* st);
int RTIP_DecodeElementList(RTIP_ElementState* st);
int RTIP_DecodeBeginDefaults(RTIP_ElementState* st);
int RTIP_DecodeStringList(RTIP_ElementState* st);
int RTIP_DecodeCharSetList(RTIP_ElementState* st);
int RTIP_DecodeCharCoding(RTIP_ElementState* st);
int RTIP_DecodeScaleMode(RTIP_ElementState* st);
int RTIP_DecodeMode(RTIP_ElementState* st);
int RTIP_DecodeRectangle(RTIP_ElementState* st);
int RTIP_DecodeOnOff(RTIP_ElementState* st);
int RTIP_DecodeColour(RTIP_ElementState* st);

// Graphical primitives.
int RTIP_DecodePoints(RTIP_ElementState* st);
int RTIP_DecodeText(RTIP_ElementState* st);
int RTIP_DecodeRestrictedText(RTIP_ElementState* st);
int RTIP_DecodeAppendText(RTIP_ElementState* st);
int RTIP_DecodeThreePoints(RTIP_ElementState* st);
int RTIP_DecodeEllipticalArc(RTIP_ElementState* st);
int RTIP_DecodeEllipticalArcClose(RTIP_ElementState* st);
int RTIP_DecodeArc3PointClose(RTIP_ElementState* st);
int RTIP_DecodeArcCentre(RTIP_ElementState* st);
int RTIP_DecodeArcCentreClose(RTIP_ElementState* st);
int RTIP_DecodeCircle(RTIP_ElementState* st);
int RTIP_DecodePolygonSet(RTIP_ElementState* st);
int RTIP_DecodeGdp(RTIP_ElementState* st);
int RTIP_DecodePolybezier(RTIP_ElementState* st);
int RTIP_DecodeSymbol(RTIP_ElementState* st);

// Attributes.
int RTIP_DecodeSize(RTIP_ElementState* st);
int RTIP_DecodeInteriorStyle(RTIP_ElementState* st);
int RTIP_DecodeTextPrecision(RTIP_ElementState* st);
int RTIP_DecodeReal(RTIP_ElementState* st);
int RTIP_DecodeCharHeight(RTIP_ElementState* st);
int RTIP_DecodeVectorPair(RTIP_ElementState* st);
int RTIP_DecodeTextPath(RTIP_ElementState* st);
int RTIP_DecodeTextAlignment(RTIP_ElementState* st);
int RTIP_DecodeFillRefPoint(RTIP_ElementState* st);
int RTIP_DecodePatternTable(RTIP_ElementState* st);
int RTIP_DecodeColourTable(RTIP_ElementState* st);
int RTIP_DecodeAsf(RTIP_ElementState* st);
int RTIP_DecodeSymbolSize(RTIP_ElementState* st);
int RTIP_DecodeLineEdgeTypeDef(RTIP_ElementState* st);

// Cell arrays and tiles.
int RTIP_DecodeCellArray(RTIP_ElementState* st);
int RTIP_DecodeBeginTileArray(RTIP_ElementState* st);
int RTIP_DecodeTile(RTIP_ElementState* st);
int RTIP_DecodeBitonalTile(RTIP_ElementState* st);
int RTIP_DecodeTransparentCellColour(RTIP_ElementState* st);

// Application structures, escapes, messages, application data.
int RTIP_DecodeBeginAps(RTIP_ElementState* st);
int RTIP_DecodeApsAttribute(RTIP_ElementState* st);
int RTIP_DecodeEscape(RTIP_ElementState* st);
int RTIP_DecodeMessage(RTIP_ElementState* st);

// Clear text: the element's text from the read position, past the separators
// that must follow the keyword; false when there are none. Separators without
// a comment are walked without the call.
inline bool RTIP_BeginText(RTIP_Scan* s) {
  *s = RTIP_ScanHere();
  int64_t pos = 0;
  while (pos < s->len && RTIP_SEPARATORS.separator[s->text[pos]]) pos++;
  if (pos < s->len && s->text[pos] == '%') return RTIP_SkipBlanks(s);
  s->pos = pos;
  s->end = pos >= s->len;
  return pos > 0;
}

// The end of the decoding frame: calls back (RTIP_Complete; RTIP_Conclude
// takes the callback's answer from a decoder that called back itself), moves
// past the element, then applies the element's state change, which also
// follows a stop request but never a failed callback. s is the clear-text
// scan (or null).
template <typename Apply>
int RTIP_Conclude(RTIP_ElementState* st, RTIP_Scan* s, int called, Apply apply) {
  if (called == 1) return 1;
  if (RTIP_EndElement(st, s)) return 1;
  apply();
  return called == 2 ? 1 : 0;
}

inline int RTIP_Conclude(RTIP_ElementState* st, RTIP_Scan* s, int called) {
  return RTIP_Conclude(st, s, called, [] {});
}

template <typename Apply>
int RTIP_Complete(RTIP_ElementState* st, RTIP_Scan* s, const RTIP_CallArgs& args, Apply apply) {
  return RTIP_Conclude(st, s, RTIP_CallBack(st, args), apply);
}

inline int RTIP_Complete(RTIP_ElementState* st, RTIP_Scan* s, const RTIP_CallArgs& args) {
  return RTIP_Conclude(st, s, RTIP_CallBack(st, args));
}

// Blocks a decoder allocates for data that does not fit the scratch area,
// freed when the decoder is done.
struct RTIP_OwnedBlocks {
  static constexpr int kMax = 1024;
  void* blocks[kMax];
  int count = 0;
  void Add(void* block) {
    if (block && count < kMax) blocks[count++] = block;
  }
  ~RTIP_OwnedBlocks() {
    while (count > 0) RTIP_Free(blocks[--count]);
  }
};
