// Decoders whose elements are not decoded yet: each moves past its element
// without calling back. Each function here is replaced by its real decoder
// in a unit of its own.
#include "cgmrt/rti/rti_decoders.h"

int RTIP_DecodePoints(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeText(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeRestrictedText(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeAppendText(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
// Skips both CGM_E_ELLIPSE and CGM_E_ARC3PT, since the table points the two codes at this one
// function.
int RTIP_DecodeThreePoints(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeEllipticalArc(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeEllipticalArcClose(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeArc3PointClose(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeArcCentre(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeArcCentreClose(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeCircle(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodePolygonSet(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeGdp(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodePolybezier(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeSymbol(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeSize(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
// The table gives this code RTI_SHAPE_INT, so a decoder that calls back from here has to pass its
// value in i1, not a record in p1.
int RTIP_DecodeInteriorStyle(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeTextPrecision(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
// Registered with RTI_SHAPE_REAL: the callback for these codes takes d1 directly, without a
// record.
int RTIP_DecodeReal(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeCharHeight(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeVectorPair(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeTextPath(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeTextAlignment(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeFillRefPoint(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodePatternTable(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeColourTable(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeAsf(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeSymbolSize(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
// Cell arrays and both tile elements use RTI_SHAPE_DATA, whose callback takes two pointers, p1 and
// p2, where the record shape passes p1 alone.
int RTIP_DecodeCellArray(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeBeginTileArray(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeTile(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeBitonalTile(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeTransparentCellColour(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeBeginAps(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeApsAttribute(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
// Also takes CGM_E_APPLDATA, so application data is skipped along with escapes.
int RTIP_DecodeEscape(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
int RTIP_DecodeMessage(RTIP_ElementState* st) {
  return RTIP_DecodeBySkipping(st);
}
