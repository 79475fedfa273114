// Decoders of the primitive attributes: widths and sizes, interior style,
// text attributes, orientation and size vectors, fill reference point,
// pattern and colour tables, aspect source flags and symbol size.
#include <cstring>

#include "cgmrt/rti/rti_dec_shared.h"
#include "foundation/ut_error.h"

using namespace rtidec;

namespace rtidec {

// In the binary form the number is handed on as read, without consulting set or count. In the text
// form the keyword must be in the set and the terminator must follow it. The scan state s is
// touched by the text branch only, so callers pass it zeroed and hand it on to completion in both
// cases.
int ReadEnumElement(RTIP_ElementState* st, RTIP_Scan* s, const int* set, int count, int* value) {
  if (IsBinary()) {
    int32_t v;
    if (RTIP_ReadInt(st, 11, &v)) return 1;
    *value = v;
    return 0;
  }
  if (!RTIP_BeginText(s) || !RTIP_ScanEnum(s, set, count, value) || !RTIP_AtTerminator(s))
    return RTIP_TextFail();
  return 0;
}

// Turns the scanner's result into a bool, so that it chains with the other scans in the conditions
// below.
bool ScanInt(RTIP_Scan* s, int32_t* value) {
  return RTIP_ScanInt32(s, value) != 0;
}

}  // namespace rtidec

namespace {

// Colours that fit the scratch area at three ints each; a table that
// reaches it is refused.
constexpr int kMaxColours = static_cast<int>(RTI_SCRATCH_SIZE / (3 * sizeof(int)));
// Aspect source flag pairs.
constexpr int kMaxAsf = 256;
// Dash and gap elements of one line and edge type definition.
constexpr int kMaxDashElements = 256;

// The value travels in i1 of the call arguments; no record is built for these elements.
int DecodeEnum(RTIP_ElementState* st, const int* set, int count) {
  RTIP_Scan s{};
  RTIP_CallArgs a{};
  if (ReadEnumElement(st, &s, set, count, &a.i1)) return 1;
  return RTIP_Complete(st, &s, a);
}

// The decoders of elements made of points only.
int DecodePointRecord(RTIP_ElementState* st, CGM_Point* points, int count) {
  RTIP_Scan s{};
  if (IsBinary()) {
    for (int i = 0; i < count; i++)
      if (RTIP_ReadPoint(st, &points[i])) return 1;
  } else {
    if (!RTIP_BeginText(&s)) return RTIP_TextFail();
    // The separator is asked for before the second and later points only, so an element of one
    // point is just the point and its terminator.
    for (int i = 0; i < count; i++)
      if ((i > 0 && !RTIP_SkipValueSeparator(&s)) || !RTIP_ScanPointValue(&s, &points[i]))
        return RTIP_TextFail();
    if (!RTIP_AtTerminator(&s)) return RTIP_TextFail();
  }
  // The points themselves are the record, so a caller must pass storage laid out exactly as its
  // receiver expects.
  return CompleteRecord(st, &s, points);
}

}  // namespace

// Shared by several size elements. The mode comes from the file's current state and not from the
// element, so it decides both how the value is read and how it is labelled. Codes other than line
// width and marker size take the edge width mode.
int RTIP_DecodeSize(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  RTI_Size size{};
  switch (st->code) {
    case CGM_E_LINEWIDTH:
      size.mode = ctx->lineWidthMode;
      break;
    case CGM_E_MARKERSIZE:
      size.mode = ctx->markerSizeMode;
      break;
    default:
      size.mode = ctx->edgeWidthMode;
      break;
  }
  // Mode 1 means a plain real, so the label is 1 whatever vdcType says; in other modes the value
  // has the file's VDC type. With mode 1 and vdcType 0, for instance, valueType is 1 and value.r
  // holds the number.
  size.valueType = size.mode == 1 ? 1 : ctx->vdcType;
  size.value.r = 0;
  if (IsBinary()) {
    int failed = size.mode == 1 ? RTIP_ReadReal(st, 4, &size.value.r)
                                : RTIP_ReadVdc(st, ctx->vdcType, &size.value);
    if (failed) return 1;
  } else {
    bool ok = RTIP_BeginText(&s) && (size.mode == 1 ? RTIP_ScanReal(&s, &size.value.r)
                                                    : RTIP_ScanVdc(&s, ctx->vdcType, &size.value));
    if (!ok || !RTIP_AtTerminator(&s)) return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &size);
}

int RTIP_DecodeInteriorStyle(RTIP_ElementState* st) {
  return DecodeEnum(st, CGMW_SetInteriorStyle, CGMW_SetSize(CGMW_SetInteriorStyle));
}

int RTIP_DecodeTextPrecision(RTIP_ElementState* st) {
  return DecodeEnum(st, CGMW_SetTextPrecision, CGMW_SetSize(CGMW_SetTextPrecision));
}

int RTIP_DecodeTextPath(RTIP_ElementState* st) {
  return DecodeEnum(st, CGMW_SetTextPath, CGMW_SetSize(CGMW_SetTextPath));
}

// The number is passed in d1 of the call arguments, not in a record.
int RTIP_DecodeReal(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_CallArgs a{};
  if (IsBinary()) {
    if (RTIP_ReadReal(st, 4, &a.d1)) return 1;
  } else if (!RTIP_BeginText(&s) || !RTIP_ScanReal(&s, &a.d1) || !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return RTIP_Complete(st, &s, a);
}

// Unlike RTIP_DecodeSize this sets no value type beside the height, which is read by the file's
// vdcType.
int RTIP_DecodeCharHeight(RTIP_ElementState* st) {
  RTIP_Scan s{};
  CGM_VdcValue height{};
  int vdcType = Ctx()->vdcType;
  if (IsBinary()) {
    if (RTIP_ReadVdc(st, vdcType, &height)) return 1;
  } else if (!RTIP_BeginText(&s) || !RTIP_ScanVdc(&s, vdcType, &height) || !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &height);
}

int RTIP_DecodeVectorPair(RTIP_ElementState* st) {
  RTI_VectorPair pair{};
  // DecodePointRecord writes the second vector as points[1], starting from the address of the
  // first. Another member or padding in the pair would put that write in the wrong place, so the
  // layout is checked at compile time.
  static_assert(sizeof(RTI_VectorPair) == 2 * sizeof(CGM_Point));
  return DecodePointRecord(st, &pair.first, 2);
}

int RTIP_DecodeFillRefPoint(RTIP_ElementState* st) {
  CGM_Point point{};
  return DecodePointRecord(st, &point, 1);
}

// Both continuous values are read whatever the two alignment keywords say, so an element that
// lacks them fails.
int RTIP_DecodeTextAlignment(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_TextAlignment r{};
  if (IsBinary()) {
    int32_t h, v;
    if (RTIP_ReadInt(st, 11, &h) || RTIP_ReadInt(st, 11, &v) ||
        RTIP_ReadReal(st, 4, &r.continuousHorizontal) ||
        RTIP_ReadReal(st, 4, &r.continuousVertical))
      return 1;
    r.horizontal = h;
    r.vertical = v;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanEnum(&s, CGMW_SetHorizontalAlignment,
                            CGMW_SetSize(CGMW_SetHorizontalAlignment), &r.horizontal) ||
             !RTIP_SkipValueSeparator(&s) ||
             !RTIP_ScanEnum(&s, CGMW_SetVerticalAlignment, CGMW_SetSize(CGMW_SetVerticalAlignment),
                            &r.vertical) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanReal(&s, &r.continuousHorizontal) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanReal(&s, &r.continuousVertical) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &r);
}

// Both sizes are read whichever scale is given; they follow the file's vdcType.
int RTIP_DecodeSymbolSize(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_SymbolSize r{};
  int vdcType = Ctx()->vdcType;
  if (IsBinary()) {
    int32_t scale;
    if (RTIP_ReadInt(st, 11, &scale) || RTIP_ReadVdc(st, vdcType, &r.first) ||
        RTIP_ReadVdc(st, vdcType, &r.second))
      return 1;
    r.scale = scale;
  } else if (!RTIP_BeginText(&s) ||
             !RTIP_ScanEnum(&s, CGMW_SetSymbolScale, CGMW_SetSize(CGMW_SetSymbolScale), &r.scale) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanVdc(&s, vdcType, &r.first) ||
             !RTIP_SkipValueSeparator(&s) || !RTIP_ScanVdc(&s, vdcType, &r.second) ||
             !RTIP_AtTerminator(&s)) {
    return RTIP_TextFail();
  }
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeLineEdgeTypeDef(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  int elements[kMaxDashElements];
  RTI_LineEdgeTypeDef r{};
  // The repeat length follows the line width mode, for edges as well, as the element carries no
  // mode of its own.
  r.repeat.mode = ctx->lineWidthMode;
  r.repeat.valueType = r.repeat.mode == 1 ? 1 : ctx->vdcType;
  const bool scaled = r.repeat.mode == 1;
  int32_t type;
  int n = 0;
  if (IsBinary()) {
    if (RTIP_ReadInt(st, 10, &type) || (scaled ? RTIP_ReadReal(st, 4, &r.repeat.value.r)
                                               : RTIP_ReadVdc(st, ctx->vdcType, &r.repeat.value)))
      return 1;
    int has;
    // The element holds no count: dashes and gaps run to the end of its data. A positive result
    // means more data, 0 the end and a negative one a failure, which is told apart after the loop.
    // Exactly 256 elements are accepted; a 257th gives error 2017.
    while ((has = RTIP_HasData(st)) > 0) {
      if (n >= kMaxDashElements) return RTIP_SetError(2017);
      int32_t v;
      if (RTIP_ReadInt(st, 12, &v)) return 1;
      elements[n++] = v;
    }
    if (has < 0) return 1;
  } else {
    if (!RTIP_BeginText(&s) || !ScanInt(&s, &type) || !RTIP_SkipValueSeparator(&s) ||
        !(scaled ? RTIP_ScanReal(&s, &r.repeat.value.r)
                 : RTIP_ScanVdc(&s, ctx->vdcType, &r.repeat.value)))
      return RTIP_TextFail();
    // The terminator may come right after the repeat length, which gives a count of 0. Otherwise a
    // separator has to precede each number.
    while (!RTIP_AtTerminator(&s)) {
      if (n >= kMaxDashElements) return RTIP_SetError(2017);
      int32_t v;
      if (!RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &v)) return RTIP_TextFail();
      elements[n++] = v;
    }
  }
  r.lineType = type;
  r.count = n;
  // The record points into a local array, so the elements are gone once this function returns.
  r.elements = elements;
  return CompleteRecord(st, &s, &r);
}

// The binary branch copies the cell data as it stands, while the text branch scans numbers and
// stores each in whole bytes. Either way the data goes where DataTarget says, and the record's
// precision is in bits.
int RTIP_DecodePatternTable(RTIP_ElementState* st) {
  RTI_FileContext* ctx = Ctx();
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_PatternTable r{};
  r.colourMode = ctx->colourMode;
  int32_t index, nx, ny, precision;
  if (IsBinary()) {
    if (RTIP_ReadInt(st, 10, &index) || RTIP_ReadInt(st, 12, &nx) || RTIP_ReadInt(st, 12, &ny) ||
        RTIP_ReadInt(st, 12, &precision))
      return 1;
    // Zero stands for the colour precision in force in the file; another number is taken as the
    // bits themselves.
    r.precision = precision == 0 ? BitsOfCode(ctx->colourPrecision) : precision;
    int64_t length;
    // The length is measured first because the target must be sized before the copy. It is refused
    // above INT32_MAX since the record keeps it in an int.
    if (RTIP_MeasureRemaining(st, &length)) return 1;
    if (length > INT32_MAX) return RTIP_SetError(2017);
    int own = 0;
    r.data = DataTarget(0, length, &own);
    if (!r.data) return 1;
    // A block of our own is registered at once, before the next step that can return early.
    if (own) owned.Add(r.data);
    int64_t copied = 0;
    // With nothing left the read is skipped and copied stays 0. The record's length is what was
    // really copied, not what was measured.
    if (length > 0 && RTIP_ReadRemaining(st, r.data, length, &copied)) return 1;
    r.length = static_cast<int>(copied);
  } else {
    if (!RTIP_BeginText(&s) || !ScanInt(&s, &index) || !RTIP_SkipValueSeparator(&s) ||
        !ScanInt(&s, &nx) || !RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &ny) ||
        !RTIP_SkipValueSeparator(&s) || !ScanInt(&s, &precision))
      return RTIP_TextFail();
    r.precision = BitsFromLargest(precision, ctx->colourPrecision);
    int bytes = r.precision / 8;
    int64_t values;
    // A cell takes three values in colour mode 1 and one otherwise. The check comes before any
    // target is asked for, and it sets values: 24 values at 16 bits, 2 bytes each, give a length
    // of 48.
    if (!CellsFitText(nx, ny, r.colourMode == 1 ? 3 : 1, &s, &values)) return RTIP_TextFail();
    int64_t length = values * bytes;
    if (length > INT32_MAX) return RTIP_SetError(2017);
    int own = 0;
    r.data = DataTarget(0, length, &own);
    if (!r.data) return 1;
    if (own) owned.Add(r.data);
    if (ScanCellValues(&s, r.data, 1, values, bytes, 0)) return 1;
    if (!RTIP_AtTerminator(&s)) return RTIP_TextFail();
    r.length = static_cast<int>(length);
  }
  r.index = index;
  r.nx = nx;
  r.ny = ny;
  return CompleteRecord(st, &s, &r);
}

namespace {

// A colour table that reached kMaxColours with `count` colours read: the
// rest is read as the table would be, up to its end or a colour cut short,
// and counted, so that the refusal tells how long the table is.
int ColoursPastLimit(RTIP_ElementState* st, RTIP_Scan* s, int64_t count) {
  // The colours read here are thrown away, each overwriting the last; only their number matters.
  int32_t c[4];
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0 && !RTIP_ReadColour(st, 1, &c[3], &c[0], &c[1], &c[2]))
      ++count;
    if (has < 0) return 1;
  } else {
    while (!RTIP_AtTerminator(s)) {
      if (RTIP_CommitAndRefill(s, RTIP_ITEM_TEXT)) return 1;
      if (!RTIP_SkipValueSeparator(s) || !RTIP_ScanColourTriple(s, &c[0], &c[1], &c[2])) break;
      ++count;
    }
  }
  // The limit told is one below kMaxColours because the decoder stops as soon as n + 1 reaches it,
  // leaving the last place unfilled.
  return RTIP_PastLimit(st->code, "", count, "colours", kMaxColours - 1);
}

}  // namespace

int RTIP_DecodeColourTable(RTIP_ElementState* st) {
  RTIP_Scan s{};
  auto* colours = reinterpret_cast<int32_t*>(Scratch());
  RTI_ColourTable r{0, 0, colours};
  int n = 0;
  if (IsBinary()) {
    int32_t start;
    if (RTIP_ReadInt(st, 9, &start)) return 1;
    r.start = start;
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      // Tested only when more data follows, so a table of exactly kMaxColours - 1 colours still
      // passes. It also leaves room for at least one colour in the run read next.
      if (n + 1 >= kMaxColours) return ColoursPastLimit(st, nullptr, n);
      // Reads as many colours as it can in one go. When it yields none, the single read below
      // takes one colour, and the loop then tries a run again.
      int64_t run = RTIP_ReadColourRun(st, colours + 3 * n, kMaxColours - 1 - n);
      if (run > 0) {
        n += static_cast<int>(run);
        continue;
      }
      int32_t unused;
      int32_t* c = colours + 3 * n;
      // A colour cut short ends the table; what came before it counts.
      if (RTIP_ReadColour(st, 1, &unused, &c[0], &c[1], &c[2])) break;
      n++;
    }
    if (has < 0) return 1;
    // A table without a single colour fails; a colour cut short has set the
    // reason already.
    if (n == 0) return has > 0 ? 1 : RTIP_SetError(2015);
  } else {
    int32_t start;
    if (!RTIP_BeginText(&s) || !ScanInt(&s, &start)) return RTIP_TextFail();
    r.start = start;
    for (;;) {
      if (RTIP_AtTerminator(&s)) break;
      if (n + 1 >= kMaxColours) return ColoursPastLimit(st, &s, n);
      if (RTIP_CommitAndRefill(&s, RTIP_ITEM_TEXT)) return 1;
      // Copied after the refill, so that going back never restores a scan state older than the
      // current text.
      RTIP_Scan before = s;
      int32_t* c = colours + 3 * n;
      if (!RTIP_SkipValueSeparator(&s) || !RTIP_ScanColourTriple(&s, &c[0], &c[1], &c[2])) {
        // Back to the end of the last good colour, before its separator. The skip below starts
        // from there.
        s = before;
        if (n == 0) return RTIP_TextFail();
        // Deliver what was read and move past the rest of the element, so
        // that the text after the bad colour is not taken for an element.
        RTIP_CallArgs a{};
        a.p1 = &r;
        r.count = n;
        int result = RTIP_CallBack(st, a);
        // Result 1 stops at once. Result 2 also ends in a return of 1, but only after the rest of
        // the element has been skipped.
        if (result == 1) return 1;
        // The skip works from the file's read position, which does not yet include what this scan
        // has consumed.
        Ctx()->readPos += s.pos;
        int end;
        if (RTIP_SkipElement(0, 0, &end)) return 1;
        return result == 2 ? 1 : 0;
      }
      n++;
    }
  }
  r.count = n;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeAsf(RTIP_ElementState* st) {
  RTIP_Scan s{};
  int types[kMaxAsf];
  int values[kMaxAsf];
  int n = 0;
  // Past the limit the pairs are read into the spares and counted only, so
  // that the refusal tells how many there are.
  int64_t total = 0;
  int spareType, spareValue;
  // The target is chosen at each call from the current n, so both must be called before n is
  // raised. With 255 pairs, n and total both end at 255 and the list is delivered; with 300, n
  // stays at 255 while total reaches 300, and the list is refused.
  auto type = [&]() -> int& { return n + 1 < kMaxAsf ? types[n] : spareType; };
  auto value = [&]() -> int& { return n + 1 < kMaxAsf ? values[n] : spareValue; };
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      int32_t t, v;
      // A pair cut short fails the whole element, whereas a colour table keeps what came before.
      if (RTIP_ReadInt(st, 11, &t) || RTIP_ReadInt(st, 11, &v)) return 1;
      type() = t;
      value() = v;
      ++total;
      if (n + 1 < kMaxAsf) n++;
    }
    if (has < 0) return 1;
  } else {
    if (!RTIP_BeginText(&s)) return RTIP_TextFail();
    for (;;) {
      // Scanned before the terminator is looked for, so the text form needs at least one pair.
      if (!RTIP_ScanAsfPair(&s, &type(), &value())) return RTIP_TextFail();
      ++total;
      if (n + 1 < kMaxAsf) n++;
      if (RTIP_AtTerminator(&s)) break;
      if (!RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
    }
  }
  if (total > n) return RTIP_PastLimit(st->code, "", total, "pairs", kMaxAsf - 1);
  // Both arrays are local, so the record's pointers hold only until this function returns.
  RTI_Asf r{n, types, values};
  return CompleteRecord(st, &s, &r);
}
