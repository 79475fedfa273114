/*
 * Turns records delivered by the metafile reader into comparable entries and, when a target
 * encoding is set, passes the same records to the matching writer functions. Run opens the input,
 * selects a writer context, registers the callbacks and starts the reader. A callback typically
 * builds its entry with Desc, stores it through Record and gives the writer's result to Done. Done
 * files the outcome under expected, omitted or failures in the Relay, the state that the callbacks
 * share through the reader's user pointer. SameTrace then compares two traces, such as expected
 * against the entries of the written file when it is read again.
 */
#include "tests/cgmgen/cgmw_relay.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "tests/support/rti_callbacks.h"

namespace cgmwrelay {
namespace {

// Decimals printed for reals in clear-text output: enough that values read
// from a binary file (fixed or floating) come back within the tolerance.
constexpr int kClearDigits = 10;

// Builds one entry.
class Desc {
 public:
  // The code indexes the element table without a range check, so it must be a valid element code.
  // The keyword starts the text, so records of elements with different keywords cannot compare
  // equal.
  explicit Desc(int code) : entry_{CGMW_ElementTable[code].keyword, {}} {}
  Desc& Int(long long v) {
    entry_.text += " " + std::to_string(v);
    return *this;
  }
  Desc& Word(const std::string& w) {
    entry_.text += " " + w;
    return *this;
  }
  // Only a "~" goes into the text; the number goes into reals, where SameTrace applies its
  // tolerance. Three reals 1.5, 2 and 3 give " ~ ~ ~" and {1.5, 2, 3}, so the text still fixes how
  // many reals there are and where they stand among the other values.
  Desc& Real(double v) {
    entry_.text += " ~";
    entry_.reals.push_back(v);
    return *this;
  }
  // VDC type 0 selects the integer member, compared exactly as text; any other type selects the
  // real member, compared with the tolerance. The caller must pass the type in force for the
  // record, or the wrong member is read.
  Desc& Vdc(const CGM_VdcValue& v, int vdcType) { return vdcType == 0 ? Int(v.i) : Real(v.r); }
  Desc& Point(const CGM_Point& p, int vdcType) { return Vdc(p.x, vdcType).Vdc(p.y, vdcType); }
  Desc& Str(const CGM_Span& s) {
    // The span carries its own length, so embedded zero bytes are kept. A length of zero or less
    // gives " []", which still marks the place of the empty string.
    entry_.text +=
        " [" + std::string(s.data != nullptr ? s.data : "", s.length > 0 ? s.length : 0) + "]";
    return *this;
  }
  // The leading word keeps the two modes apart: index 5 becomes " i 5", a direct colour " rgb 255
  // 0 0".
  Desc& Colour(const CGM_Colour& c) {
    if (c.mode == 0) return Word("i").Int(c.index);
    return Word("rgb").Int(c.red).Int(c.green).Int(c.blue);
  }
  // Data blocks by length and an FNV-1a hash of their bytes.
  Desc& Data(const unsigned char* bytes, int length) {
    unsigned long long hash = 1469598103934665603ULL;
    for (int i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    char text[40];
    // The longest result is 6 characters of label, 11 for the length, a colon, 16 hash digits and
    // the terminator, 35 in all, so 40 is enough.
    std::snprintf(text, sizeof text, " data %d:%016llx", length, hash);
    entry_.text += text;
    return *this;
  }
  // Calls itself for nested members, with braces marking where each one ends. An integer member of
  // type 6 with the values 5 and 7 becomes " { 6 2 5 7 }". When values is null the count is still
  // printed but no values follow.
  Desc& Member(const CGM_SdrMember& m, int vdcType) {
    Word("{").Int(m.type).Int(m.count);
    for (int i = 0; i < m.count && m.values != nullptr; ++i) {
      switch (m.kind) {
        case CGM_SDR_NESTED:
          Member(static_cast<const CGM_SdrMember*>(m.values)[i], vdcType);
          break;
        case CGM_SDR_INT:
        case CGM_SDR_UNSIGNED:
          Int(static_cast<const int32_t*>(m.values)[i]);
          break;
        case CGM_SDR_RGB: {
          // One RGB value takes three consecutive integers, so value i starts at offset 3 * i, and
          // count is the number of triples, not of integers.
          const int32_t* rgb = static_cast<const int32_t*>(m.values) + 3 * i;
          Int(rgb[0]).Int(rgb[1]).Int(rgb[2]);
          break;
        }
        case CGM_SDR_REAL:
          Real(static_cast<const double*>(m.values)[i]);
          break;
        case CGM_SDR_STRING:
          Str(static_cast<const CGM_Span*>(m.values)[i]);
          break;
        case CGM_SDR_VDC:
          Vdc(static_cast<const CGM_VdcValue*>(m.values)[i], vdcType);
          break;
        default:
          Word("?");
          break;
      }
    }
    return Word("}");
  }
  const Entry& entry() const { return entry_; }

 private:
  Entry entry_;
};

// With a reader file the type is asked for again at each record, because a VDC TYPE element can
// change it between records. Without one, the value kept by OnInt is used.
int VdcTypeOf(const Relay& r) {
  if (r.file < 0) return r.vdcType;
  int type = 0;
  RTI_GetVdcType(r.file, &type);
  return type;
}

// The real precisions are left out on purpose: they arrive through OnRealPrec and have no single
// width code to compare.
bool IsPrecision(int code) {
  return code == CGM_E_INTEGERPREC || code == CGM_E_VDCINTEGERPREC || code == CGM_E_INDEXPREC ||
         code == CGM_E_COLRPREC || code == CGM_E_COLRINDEXPREC;
}

// Width code a precision element selects in the encoding it was read from;
// -1 when it selects none.
int PrecisionCode(const Relay& r, int first, int second) {
  // A binary file states a bit count in the first value, a clear-text file the largest number in
  // the second. Callers that have only one value pass it twice, so either branch finds it.
  if (r.source == CGMW_BINARY) return CGMW_WidthFromBits(first);
  return CGMW_WidthFromLargest(second);
}

void Omit(Relay* r, int code, const std::string& reason) {
  r->omitted.push_back({CGMW_ElementTable[code].keyword, reason});
}

// Records the outcome of one writer call.
void Done(Relay* r, int code, int result, const Entry* entry) {
  // A null entry means the record was written but will leave no trace when read back, so it is
  // counted in forwarded and kept out of expected. Adding it there would shift the later entries
  // and break the comparison.
  if (result == 0) {
    ++r->forwarded;
    if (entry != nullptr) r->expected.push_back(*entry);
    return;
  }
  // The last error has to be read before another writer call can replace it. Two errors are
  // expected limits of the target encoding and become omissions; any other is a failure that the
  // caller has to look for in failures.
  const int error = CGMW_GetLastError();
  if (error == CGMW_ERR_NOT_CLEAR) {
    Omit(r, code, "clear text cannot carry it (tile data, run-length cells)");
  } else if (error == CGMW_ERR_INCREMENTAL) {
    Omit(r, code, "the binary encoding has no incremental form");
  } else {
    r->failures.push_back(std::string(CGMW_ElementTable[code].keyword) + " refused with " +
                          std::to_string(error));
  }
}

// Writes the real precisions that let the target carry every real of the
// source: IEEE double in binary, kClearDigits decimals in clear text.
int WriteRealPrecisions(const Relay& r) {
  for (int code : {CGM_E_REALPREC, CGM_E_VDCREALPREC}) {
    // In binary, 12 and 52 add up to the 64 bits of a double. In clear text the range is fixed and
    // the number of digits is what protects the values. The first refused element ends the loop
    // and its result is returned.
    int result = r.target == CGMW_BINARY
                     ? CGMW_WriteRealPrecision(code, 0, 12, 52)
                     : CGMW_WriteRealPrecision(code, -32767, 32767, kClearDigits);
    if (result != 0) return result;
  }
  return 0;
}

// The integer-like precisions in the target's form: bits in binary,
// smallest and largest value in clear text.
int ForwardPrecision(Relay* r, int code, int first, int second) {
  // The width must be a valid code here; OnInt and OnIntPair both turn away -1 before calling,
  // since -1 would give 0 bits below.
  const int width = PrecisionCode(*r, first, second);
  // Within one encoding the values are passed on as read, so nothing is converted. The colour
  // precisions have a single value, hence only first is used for them.
  if (r->source == r->target) {
    if (code == CGM_E_INDEXPREC) return CGMW_WriteIndexPrecision(first, second);
    if (code == CGM_E_INTEGERPREC || code == CGM_E_VDCINTEGERPREC) {
      return CGMW_WriteIntegerPrecision(code, first, second);
    }
    return CGMW_WriteInteger(code, first);
  }
  // Width codes count bytes from zero: code 0 is 8 bits, code 1 is 16 and code 3 is 32.
  const int bits = 8 * (width + 1);
  const bool colour = code == CGM_E_COLRPREC || code == CGM_E_COLRINDEXPREC;
  if (r->target == CGMW_BINARY) {
    if (colour) return CGMW_WriteInteger(code, bits);
    if (code == CGM_E_INDEXPREC) return CGMW_WriteIndexPrecision(bits, 0);
    return CGMW_WriteIntegerPrecision(code, bits, 0);
  }
  if (colour) {
    // Colour values are unsigned, so 8 bits give 255 and 16 bits give 65535. The largest 32-bit
    // unsigned value does not fit an int, so INT_MAX stands in for it.
    return CGMW_WriteInteger(code, bits == 32 ? INT_MAX : static_cast<int>((1LL << bits) - 1));
  }
  // These precisions are signed: 16 bits give 32767 as the largest and -32768 as the smallest.
  // Writing the smallest as -largest - 1 reaches INT_MIN at 32 bits without overflowing.
  const int largest = bits == 32 ? INT_MAX : static_cast<int>((1LL << (bits - 1)) - 1);
  if (code == CGM_E_INDEXPREC) return CGMW_WriteIndexPrecision(-largest - 1, largest);
  return CGMW_WriteIntegerPrecision(code, -largest - 1, largest);
}

// The cast is unchecked, so whoever starts the reader or calls a callback directly must supply a
// Relay as the user pointer.
Relay* Of(RTI_ElementInfo* info) {
  return static_cast<Relay*>(info->user);
}

// The trace flag governs entries only; Done fills expected whatever the flag says.
void Record(Relay* r, const Desc& d) {
  if (r->trace) r->entries.push_back(d.entry());
}

// Like the other callbacks, this one returns 1 even when the writer refuses the record. A refusal
// is visible only in the Relay, never in the return value.
int OnNone(RTI_ElementInfo* info) {
  Relay* r = Of(info);
  const int code = info->code;
  Desc d(code);
  Record(r, d);
  if (r->target == 0) return 1;
  int result = 0;
  if (code == CGM_E_BEGMFDEFAULTS) {
    result = CGMW_WriteBeginDefaults();
  } else if (code == CGM_E_ENDMFDEFAULTS) {
    result = CGMW_WriteEndDefaults();
  } else {
    result = CGMW_WriteNoParam(code);
  }
  Done(r, code, result, &d.entry());
  return 1;
}

int OnInt(RTI_ElementInfo* info, int value) {
  Relay* r = Of(info);
  const int code = info->code;
  // Leaves before Record and Omit, so a NOOP appears neither in the trace nor among the omissions,
  // and files that differ only in NOOPs compare equal.
  if (code == CGM_E_NOOP) return 1;  // carries nothing
  Desc d(code);
  const bool precision = IsPrecision(code);
  if (precision) {
    // The raw value cannot be compared across encodings: 16 bits in binary and 32767 in clear text
    // mean the same precision. The width code is the same for both. A value without a code is
    // listed as omitted and not traced, even when nothing is being written.
    const int width = PrecisionCode(*r, value, value);
    if (width < 0) {
      Omit(r, code, "a bit count the reader ignores");
      return 1;
    }
    d.Word("code").Int(width);
  } else {
    d.Int(value);
  }
  Record(r, d);
  // Must come before the early return below, so that records fed by hand are read with the right
  // VDC type even when there is no target.
  if (code == CGM_E_VDCTYPE && r->file < 0) r->vdcType = value;
  if (r->target == 0) return 1;
  int result = 0;
  switch (code) {
    case CGM_E_VDCTYPE:
      result = CGMW_WriteVdcType(value);
      break;
    case CGM_E_CHARCODING:
      result = CGMW_WriteCharCoding(value);
      break;
    case CGM_E_COLRMODE:
    case CGM_E_LINEWIDTHMODE:
    case CGM_E_MARKERSIZEMODE:
    case CGM_E_EDGEWIDTHMODE:
      result = CGMW_WriteMode(code, value);
      break;
    case CGM_E_TRANSPARENCY:
    case CGM_E_CLIP:
    case CGM_E_EDGEVIS:
      result = CGMW_WriteOnOff(code, value);
      break;
    case CGM_E_INTSTYLE:
      result = CGMW_WriteInteriorStyle(value);
      break;
    case CGM_E_TEXTPREC:
      result = CGMW_WriteTextPrecision(value);
      break;
    case CGM_E_TEXTPATH:
      result = CGMW_WriteTextPath(value);
      break;
    default:
      // Codes without a writer function of their own end up here. A precision needs converting to
      // the target's form; other values go out unchanged.
      result = precision ? ForwardPrecision(r, code, value, value) : CGMW_WriteInteger(code, value);
      break;
  }
  Done(r, code, result, &d.entry());
  return 1;
}

int OnIntPair(RTI_ElementInfo* info, int first, int second) {
  Relay* r = Of(info);
  const int code = info->code;
  // Every code that arrives here is treated as a precision, without an IsPrecision check, so
  // another element with two integers would need a branch of its own.
  const int width = PrecisionCode(*r, first, second);
  if (width < 0) {
    Omit(r, code, "a bit count the reader ignores");
    return 1;
  }
  Desc d(code);
  d.Word("code").Int(width);
  Record(r, d);
  if (r->target == 0) return 1;
  Done(r, code, ForwardPrecision(r, code, first, second), &d.entry());
  return 1;
}

int OnIntReal(RTI_ElementInfo* info, int mode, double factor) {
  Relay* r = Of(info);
  Desc d(info->code);
  d.Int(mode).Real(factor);
  Record(r, d);
  if (r->target != 0) Done(r, info->code, CGMW_WriteScaleMode(mode, factor), &d.entry());
  return 1;
}

int OnReal(RTI_ElementInfo* info, double value) {
  Relay* r = Of(info);
  Desc d(info->code);
  d.Real(value);
  Record(r, d);
  if (r->target != 0) Done(r, info->code, CGMW_WriteReal(info->code, value), &d.entry());
  return 1;
}

// Real precisions mean different things in the two encodings (binary: the
// form of every real; clear text: decimals printed) and are not traced. The
// target gets the form that carries the source's reals.
int OnRealPrec(RTI_ElementInfo* info, double first, double second, int third) {
  Relay* r = Of(info);
  if (r->target == 0) return 1;
  int result = 0;
  // From binary to binary the source's own form is kept, because it already describes the reals
  // being copied.
  if (r->source == r->target && r->target == CGMW_BINARY) {
    result = CGMW_WriteRealPrecision(info->code, first, second, third);
  } else if (r->target == CGMW_BINARY) {
    result = CGMW_WriteRealPrecision(info->code, 0, 12, 52);
  } else {
    // From clear text to clear text the source's range is kept, but the digits are raised to at
    // least kClearDigits: 4 becomes 10, while 12 stays 12. With fewer digits, reals could come
    // back outside the tolerance.
    result = CGMW_WriteRealPrecision(info->code, r->source == r->target ? first : -32767,
                                     r->source == r->target ? second : 32767,
                                     third > kClearDigits ? third : kClearDigits);
  }
  Done(r, info->code, result, nullptr);
  return 1;
}

int OnTriples(RTI_ElementInfo* info, int* minimum, int* maximum) {
  Relay* r = Of(info);
  Desc d(info->code);
  for (int i = 0; i < 3; ++i) d.Int(minimum[i]);
  for (int i = 0; i < 3; ++i) d.Int(maximum[i]);
  Record(r, d);
  if (r->target != 0) {
    Done(r, info->code, CGMW_WriteColourValueExtent(minimum, maximum), &d.entry());
  }
  return 1;
}

int OnRecord(RTI_ElementInfo* info, void* record) {
  Relay* r = Of(info);
  const int code = info->code;
  const int vt = VdcTypeOf(*r);
  Desc d(code);
  bool writable = true;
  // Holds the writer call until the entry has been recorded and the target checked. The lambdas
  // capture pointers into the reader's record, not copies, so write must be called before this
  // callback returns.
  std::function<int()> write;
  switch (code) {
    case CGM_E_BEGMF:
    case CGM_E_BEGPIC:
    case CGM_E_MFDESC: {
      auto* s = static_cast<CGM_Span*>(record);
      d.Str(*s);
      write = [=] {
        // The string has to go first, since it is the element that begins the metafile. The
        // precisions added after it are not in expected, which is consistent because OnRealPrec
        // does not trace them on reading back. Only binary to binary goes without them.
        if (CGMW_WriteString(code, s) != 0) return 1;
        // Right after BEGMF: the real precisions the target needs.
        if (code == CGM_E_BEGMF && (r->target == CGMW_CLEAR_TEXT || r->source != r->target)) {
          return WriteRealPrecisions(*r);
        }
        return 0;
      };
      break;
    }
    case CGM_E_FONTLIST:
    case CGM_E_SYMBOLLIBLIST:
    case CGM_E_SYMBOLLIST: {
      auto* l = static_cast<RTI_StringList*>(record);
      for (int i = 0; i < l->count; ++i) d.Str(l->strings[i]);
      write = [=] { return CGMW_WriteStringList(code, l); };
      break;
    }
    case CGM_E_CHARSETLIST: {
      auto* l = static_cast<RTI_CharSetList*>(record);
      for (int i = 0; i < l->count; ++i) d.Int(l->types[i]).Str(l->designations[i]);
      write = [=] { return CGMW_WriteCharSetList(l); };
      break;
    }
    case CGM_E_MFELEMLIST: {
      auto* l = static_cast<RTI_ElementList*>(record);
      // Element codes are traced as keywords, so an unknown code in the list would index outside
      // the table.
      for (int i = 0; i < l->count; ++i) d.Word(CGMW_ElementTable[l->codes[i]].keyword);
      write = [=] { return CGMW_WriteElementList(l); };
      break;
    }
    case CGM_E_VDCEXT:
    case CGM_E_CLIPRECT:
    case CGM_E_RECT:
    case CGM_E_CHARORI:
    case CGM_E_PATSIZE:
    case CGM_E_SYMBOLORI: {
      // The rectangle and the vector pair are both two points.
      auto* pair = static_cast<RTI_VectorPair*>(record);
      d.Point(pair->first, vt).Point(pair->second, vt);
      write = [=] {
        // The writer takes one array, so the two points are copied into adjacent places; the array
        // only has to last for the call.
        const CGM_Point points[2] = {pair->first, pair->second};
        return CGMW_WritePointPair(code, points);
      };
      break;
    }
    case CGM_E_LINECOLR:
    case CGM_E_FILLCOLR:
    case CGM_E_EDGECOLR:
    case CGM_E_BACKCOLR:
    case CGM_E_AUXCOLR:
    case CGM_E_MARKERCOLR:
    case CGM_E_TEXTCOLR:
    case CGM_E_SYMBOLCOLR: {
      auto* c = static_cast<CGM_Colour*>(record);
      d.Colour(*c);
      write = [=] { return CGMW_WriteColour(code, c); };
      break;
    }
    case CGM_E_LINE:
    case CGM_E_POLYGON:
    case CGM_E_INCRLINE:
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
    case CGM_E_MARKER:
    case CGM_E_INCRMARKER:
    case CGM_E_INCRPOLYGON: {
      auto* l = static_cast<RTI_PointList*>(record);
      // The incremental flag is part of the text, so a list that came back as absolute points
      // would not match. A refusal for a binary target ends up among the omissions through Done.
      d.Int(l->count).Int(l->incremental);
      for (int i = 0; i < l->count; ++i) d.Point(l->points[i], vt);
      write = [=] { return CGMW_WritePoints(code, l); };
      break;
    }
    case CGM_E_TEXT: {
      auto* t = static_cast<RTI_Text*>(record);
      d.Point(t->position, vt).Int(t->final).Str(t->text);
      writable = false;
      break;
    }
    case CGM_E_RESTRTEXT: {
      auto* t = static_cast<RTI_RestrictedText*>(record);
      d.Vdc(t->width, vt).Vdc(t->height, vt).Point(t->position, vt).Int(t->final).Str(t->text);
      write = [=] { return CGMW_WriteRestrictedText(t); };
      break;
    }
    case CGM_E_APNDTEXT: {
      auto* t = static_cast<RTI_AppendText*>(record);
      d.Int(t->final).Str(t->text);
      writable = false;
      break;
    }
    case CGM_E_ELLIPSE:
    case CGM_E_ARC3PT: {
      auto* g = static_cast<RTI_ThreePoints*>(record);
      d.Point(g->p1, vt).Point(g->p2, vt).Point(g->p3, vt);
      write = [=] { return code == CGM_E_ELLIPSE ? CGMW_WriteEllipse(g) : CGMW_WriteArc3Point(g); };
      break;
    }
    case CGM_E_ARC3PTCLOSE: {
      auto* g = static_cast<RTI_Arc3PointClose*>(record);
      d.Point(g->start, vt).Point(g->intermediate, vt).Point(g->end, vt).Int(g->closeType);
      write = [=] { return CGMW_WriteArc3PointClose(g); };
      break;
    }
    case CGM_E_ELLIPARC: {
      auto* g = static_cast<RTI_EllipticalArc*>(record);
      d.Point(g->centre, vt).Point(g->diameter1, vt).Point(g->diameter2, vt);
      d.Point(g->startVector, vt).Point(g->endVector, vt);
      write = [=] { return CGMW_WriteEllipticalArc(g); };
      break;
    }
    case CGM_E_ELLIPARCCLOSE: {
      auto* g = static_cast<RTI_EllipticalArcClose*>(record);
      d.Point(g->centre, vt).Point(g->diameter1, vt).Point(g->diameter2, vt);
      d.Point(g->startVector, vt).Point(g->endVector, vt).Int(g->closeType);
      write = [=] { return CGMW_WriteEllipticalArcClose(g); };
      break;
    }
    case CGM_E_ARCCTR: {
      auto* g = static_cast<RTI_ArcCentre*>(record);
      d.Point(g->centre, vt).Point(g->startVector, vt).Point(g->endVector, vt);
      d.Vdc(g->radius, vt);
      write = [=] { return CGMW_WriteArcCentre(g); };
      break;
    }
    case CGM_E_ARCCTRCLOSE: {
      auto* g = static_cast<RTI_ArcCentreClose*>(record);
      d.Point(g->centre, vt).Point(g->startVector, vt).Point(g->endVector, vt);
      d.Vdc(g->radius, vt).Int(g->closeType);
      write = [=] { return CGMW_WriteArcCentreClose(g); };
      break;
    }
    case CGM_E_CIRCLE: {
      auto* g = static_cast<RTI_Circle*>(record);
      d.Point(g->centre, vt).Vdc(g->radius, vt);
      write = [=] { return CGMW_WriteCircle(g); };
      break;
    }
    case CGM_E_POLYGONSET:
    case CGM_E_INCRPOLYGONSET: {
      auto* s = static_cast<RTI_PolygonSet*>(record);
      d.Int(s->count).Int(s->incremental);
      for (int i = 0; i < s->count; ++i)
        d.Point(s->vertices[i].point, vt).Int(s->vertices[i].edgeFlag);
      write = [=] { return CGMW_WritePolygonSet(code, s); };
      break;
    }
    case CGM_E_GDP: {
      auto* g = static_cast<RTI_Gdp*>(record);
      d.Int(g->identifier).Int(g->count);
      for (int i = 0; i < g->count; ++i) d.Point(g->points[i], vt);
      d.Str(g->data);
      writable = false;
      break;
    }
    case CGM_E_POLYBEZIER: {
      auto* b = static_cast<RTI_Polybezier*>(record);
      d.Int(b->continuity).Int(b->count);
      for (int i = 0; i < b->count; ++i) d.Point(b->points[i], vt);
      write = [=] { return CGMW_WritePolybezier(b); };
      break;
    }
    case CGM_E_SYMBOL:
    case CGM_E_INCRSYMBOL: {
      auto* s = static_cast<RTI_Symbol*>(record);
      d.Int(s->index).Int(s->count).Int(s->incremental);
      for (int i = 0; i < s->count; ++i) d.Point(s->points[i], vt);
      write = [=] { return CGMW_WriteSymbol(code, s); };
      break;
    }
    case CGM_E_LINEWIDTH:
    case CGM_E_MARKERSIZE:
    case CGM_E_EDGEWIDTH: {
      auto* s = static_cast<RTI_Size*>(record);
      // In mode 1 the value is traced as a real whatever the VDC type is; in the other modes it
      // follows the VDC type. Using vt throughout would read the integer member for mode 1 in
      // files with integer VDCs.
      d.Int(s->mode).Vdc(s->value, s->mode == 1 ? 1 : vt);
      write = [=] { return CGMW_WriteSize(code, s); };
      break;
    }
    case CGM_E_TEXTALIGN: {
      auto* a = static_cast<RTI_TextAlignment*>(record);
      d.Int(a->horizontal).Int(a->vertical).Real(a->continuousHorizontal);
      d.Real(a->continuousVertical);
      write = [=] { return CGMW_WriteTextAlignment(a); };
      break;
    }
    case CGM_E_CHARHEIGHT: {
      auto* v = static_cast<CGM_VdcValue*>(record);
      d.Vdc(*v, vt);
      write = [=] { return CGMW_WriteCharHeight(v); };
      break;
    }
    case CGM_E_FILLREFPT: {
      auto* p = static_cast<CGM_Point*>(record);
      d.Point(*p, vt);
      write = [=] { return CGMW_WriteFillRefPoint(p); };
      break;
    }
    case CGM_E_PATTABLE: {
      auto* t = static_cast<RTI_PatternTable*>(record);
      d.Int(t->colourMode).Int(t->index).Int(t->nx).Int(t->ny).Int(t->precision);
      d.Data(t->data, t->length);
      write = [=] { return CGMW_WritePatternTable(t); };
      break;
    }
    case CGM_E_COLRTABLE: {
      auto* t = static_cast<RTI_ColourTable*>(record);
      d.Int(t->start).Int(t->count);
      // Each table entry has three components, so a count of 2 adds six integers.
      for (int i = 0; i < 3 * t->count; ++i) d.Int(t->colours[i]);
      write = [=] { return CGMW_WriteColourTable(t); };
      break;
    }
    case CGM_E_ASF: {
      auto* a = static_cast<RTI_Asf*>(record);
      for (int i = 0; i < a->count; ++i) d.Int(a->types[i]).Int(a->values[i]);
      writable = false;
      break;
    }
    case CGM_E_SYMBOLSIZE: {
      auto* s = static_cast<RTI_SymbolSize*>(record);
      d.Int(s->scale).Vdc(s->first, vt).Vdc(s->second, vt);
      write = [=] { return CGMW_WriteSymbolSize(s); };
      break;
    }
    case CGM_E_BEGTILEARRAY: {
      auto* t = static_cast<RTI_TileArray*>(record);
      d.Point(t->position, vt).Int(t->cellPath).Int(t->lineProgression);
      d.Int(t->tilesInPath).Int(t->tilesInLine).Int(t->cellsPerTileInPath);
      d.Int(t->cellsPerTileInLine).Real(t->cellSizeInPath).Real(t->cellSizeInLine);
      d.Int(t->imageOffsetInPath).Int(t->imageOffsetInLine).Int(t->imageCellsInPath);
      d.Int(t->imageCellsInLine);
      write = [=] { return CGMW_WriteBeginTileArray(t); };
      break;
    }
    case CGM_E_TRANSPCELLCOLR: {
      auto* t = static_cast<RTI_TransparentCellColour*>(record);
      d.Int(t->indicator).Colour(t->colour);
      write = [=] { return CGMW_WriteTransparentCellColour(t); };
      break;
    }
    case CGM_E_BEGAPS: {
      auto* a = static_cast<RTI_BeginAps*>(record);
      d.Str(a->identifier).Str(a->type).Int(a->inheritance);
      write = [=] { return CGMW_WriteBeginAps(a); };
      break;
    }
    case CGM_E_APSATTR: {
      auto* a = static_cast<RTI_ApsAttribute*>(record);
      d.Str(a->type).Int(a->count);
      for (int i = 0; i < a->count; ++i) d.Member(a->members[i], vt);
      write = [=] { return CGMW_WriteApsAttribute(a); };
      break;
    }
    case CGM_E_ESCAPE:
    case CGM_E_APPLDATA: {
      auto* e = static_cast<RTI_Escape*>(record);
      d.Int(e->identifier).Str(e->data);
      write = [=] { return CGMW_WriteData(code, e); };
      break;
    }
    case CGM_E_MESSAGE: {
      auto* m = static_cast<RTI_Message*>(record);
      d.Int(m->action).Str(m->text);
      writable = false;
      break;
    }
    default:
      // An element without a case still leaves an entry, so its presence and position are compared
      // even though its contents are not.
      d.Word("(record not described)");
      writable = false;
      break;
  }
  Record(r, d);
  if (r->target == 0) return 1;
  // Must be tested before write is called: the cases that clear writable leave it empty, and
  // calling an empty std::function throws.
  if (!writable) {
    Omit(r, code, "the writer has no element function for it");
    return 1;
  }
  Done(r, code, write(), &d.entry());
  return 1;
}

int OnData(RTI_ElementInfo* info, void* record, int*) {
  Relay* r = Of(info);
  const int code = info->code;
  const int vt = VdcTypeOf(*r);
  Desc d(code);
  std::function<int()> write;
  if (code == CGM_E_CELLARRAY) {
    auto* c = static_cast<RTI_CellArray*>(record);
    d.Int(c->colourMode).Point(c->p, vt).Point(c->q, vt).Point(c->r, vt);
    d.Int(c->nx).Int(c->ny).Int(c->precision).Int(c->representation).Data(c->data, c->length);
    write = [=] { return CGMW_WriteCellArray(c); };
  } else if (code == CGM_E_TILE) {
    auto* t = static_cast<RTI_Tile*>(record);
    d.Int(t->compression).Int(t->rowPadding).Int(t->precision);
    if (t->parameters != nullptr) d.Member(*t->parameters, vt);
    d.Data(t->data, t->length);
    write = [=] { return CGMW_WriteTile(t); };
  } else {
    // Any code other than the two above is cast to a bitonal tile, so another element of this
    // shape needs its own branch first.
    auto* t = static_cast<RTI_BitonalTile*>(record);
    d.Int(t->colourMode).Int(t->compression).Int(t->rowPadding);
    d.Colour(t->background).Colour(t->foreground);
    if (t->parameters != nullptr) d.Member(*t->parameters, vt);
    // For compression 0 and 1 the data is neither read nor traced, so a difference in it would not
    // show in a comparison.
    if (t->compression > 1) d.Data(t->data, t->length);
    write = [=] { return CGMW_WriteBitonalTile(t); };
  }
  Record(r, d);
  if (r->target != 0) Done(r, code, write(), &d.entry());
  return 1;
}

bool Near(double a, double b) {
  // The allowed gap is 1e-9 up to a size of 1 and grows with a beyond that: for 1000 it is 1e-6.
  // Only a sets the scale. A NaN matches nothing, not even another NaN.
  const double scale = std::fabs(a) > 1 ? std::fabs(a) : 1;
  return std::fabs(a - b) <= 1e-9 * scale;
}

// The functions are matched to the callback shapes by position, so the order here has to follow
// ShapeCallbacks.
const pwtest::ShapeCallbacks kRelayCallbacks = {OnNone,     OnInt,     OnIntPair, OnIntReal, OnReal,
                                                OnRealPrec, OnTriples, OnRecord,  OnData};

}  // namespace

RTI_Callback CallbackFor(int code) {
  return pwtest::CallbackForShape(kRelayCallbacks, code);
}

void Register(int file) {
  pwtest::RegisterEveryCode(file, kRelayCallbacks);
}

// Results are added to the Relay and nothing in it is cleared, so each run needs a fresh one. A
// return of 0 does not mean that every record was written; the caller must also check failures and
// omitted.
int Run(const std::string& input, const std::string& output, int target, Relay* relay) {
  int encoding = 0;
  int flag = 0;
  relay->file = RTI_OpenCgmFile(input.c_str(), &encoding, &flag);
  if (relay->file < 0) return 1;
  // Both encodings must be set before the reader starts, because the callbacks use them to choose
  // and convert what they write.
  relay->source = encoding;
  relay->target = target;
  int context = -1;
  if (target != 0) {
    CGMW_Init(nullptr, nullptr);
    context = CGMW_Open(output.c_str(), target);
    // The element functions take no context argument and write to the selected one, so the
    // selection has to succeed before the first record arrives.
    if (context < 0 || CGMW_Select(context) != 0) {
      RTI_CloseCgmFile(relay->file);
      return 1;
    }
  }
  Register(relay->file);
  int result = RTI_Interpret(relay->file, 1, relay);
  // The output is closed even after the reader has failed, and an error on closing turns a
  // successful read into a failure. With target 0 no context was opened, so none is closed.
  if (target != 0 && CGMW_Close(context) != 0) result = 1;
  return result;
}

bool SameTrace(const std::vector<Entry>& a, const std::vector<Entry>& b, std::string* why) {
  // Walks only the part both traces have, so the first differing record is reported in preference
  // to a mere difference in length.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Comparing the number of reals first keeps the loop below from indexing past the end of b's
    // reals.
    bool same = a[i].text == b[i].text && a[i].reals.size() == b[i].reals.size();
    for (size_t k = 0; same && k < a[i].reals.size(); ++k)
      same = Near(a[i].reals[k], b[i].reals[k]);
    if (!same) {
      *why = "record " + std::to_string(i) + ": '" + a[i].text.substr(0, 200) + "' vs '" +
             b[i].text.substr(0, 200) + "'";
      // The records may differ in text or in their number of reals, so this loop is bounded by
      // both. It adds the first pair outside the tolerance, since the text shows each real only as
      // "~".
      for (size_t k = 0; k < a[i].reals.size() && k < b[i].reals.size(); ++k) {
        if (!Near(a[i].reals[k], b[i].reals[k])) {
          *why += " real " + std::to_string(k) + ": " + std::to_string(a[i].reals[k]) + " vs " +
                  std::to_string(b[i].reals[k]);
          break;
        }
      }
      return false;
    }
  }
  // Reached when the common part agrees, so one trace is the beginning of the other. Two empty
  // traces count as equal, and why is left unchanged on success.
  if (a.size() != b.size()) {
    *why = "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    return false;
  }
  return true;
}

}  // namespace cgmwrelay
