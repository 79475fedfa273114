/*
 * Runs the reader over a CGM file and turns each callback into one line of text, so that tests can
 * compare what was delivered with plain strings. RegisterTrace connects the On... callbacks, which
 * format their arguments and pass them to Record; Record appends the line to the RecordTrace
 * handed over as user data and returns the answer chosen for that element. TraceFile opens the
 * file, registers the callbacks and then interprets, in that order, because the callbacks use the
 * file number and encoding stored in the trace. DecodeClear and DecodeBinary put their input into
 * a temporary file first, and LinesOf picks one element's lines out of the result.
 */
#include "tests/cgmrt/rti/dec_trace.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/cgmrt/rti/rti_test_util.h"
#include "tests/support/rti_callbacks.h"
#include "tests/support/temp_file.h"

namespace dectest {
namespace {

std::string Num(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  snprintf(text, sizeof text, "%.5g", v);
  return text;
}

// Records do not say whether their coordinates are integers or reals, so the reader is asked while
// the element is being delivered. Asking after the run could give the type set by a later VDCTYPE.
int VdcType(const RecordTrace* t) {
  int type = 0;
  RTI_GetVdcType(t->file, &type);
  return type;
}

// Type 0 selects the integer member and any other type the real one; with the wrong type the
// printed number means nothing.
std::string Vdc(const CGM_VdcValue& v, int type) {
  return type == 0 ? std::to_string(v.i) : Num(v.r);
}

std::string Pt(const CGM_Point& p, int type) {
  return "(" + Vdc(p.x, type) + "," + Vdc(p.y, type) + ")";
}

// With n of 0 nothing is read from p and the result is empty, though callers still add their
// blanks around it. Callers also pass the address of the first of several point members of a
// record, which works as long as those points lie directly one after another.
std::string Pts(const CGM_Point* p, int n, int type) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? " " : "") + Pt(p[i], type);
  return s;
}

// The length decides how much is taken, so zero bytes inside the string are kept. A null pointer
// must come with length 0. Quotes inside the string are not doubled: it's prints as 'it's'.
std::string Text(const CGM_Span& s) {
  return "'" + std::string(s.data ? s.data : "", s.length) + "'";
}

using rtitest::Colour;

// Length and bytes of a short data block, length and FNV-1a hash of a long
// one.
std::string Data(const unsigned char* p, int length) {
  // Up to 32 bytes are shown in full, as in "3:0aff10"; from 33 on the hash keeps the line short
  // and still changes with the content.
  if (length <= 32) {
    std::string s = std::to_string(length) + ":";
    char hex[4];
    for (int i = 0; i < length; i++) {
      snprintf(hex, sizeof hex, "%02x", p[i]);
      s += hex;
    }
    return s;
  }
  // The arithmetic is meant to wrap at 32 bits, and the bytes are unsigned so that values from 128
  // up are not sign-extended before the xor.
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; i++) h = (h ^ p[i]) * 16777619u;
  char text[64];
  snprintf(text, sizeof text, "%d:%08x", length, h);
  return text;
}

// Prints a structured data member as type, count and kind followed by its values, such as "[5 2
// k1: 10 20]" for type 5 with two integers if their kind is 1. A nested member is printed by a
// recursive call, so the brackets show the depth. The type argument is the VDC type and matters
// for coordinate values alone.
std::string Member(const CGM_SdrMember& m, int type) {
  std::string s = "[" + std::to_string(m.type) + " " + std::to_string(m.count) + " k" +
                  std::to_string(m.kind) + ":";
  // Without a values array the header is still printed with its count.
  for (int i = 0; i < m.count && m.values; i++) {
    s += " ";
    // The kind decides what the untyped values array holds; a cast that does not match it would
    // step through memory with the wrong element size.
    switch (m.kind) {
      case CGM_SDR_NESTED:
        s += Member(static_cast<CGM_SdrMember*>(m.values)[i], type);
        break;
      case CGM_SDR_INT:
      case CGM_SDR_UNSIGNED:
        s += std::to_string(static_cast<int32_t*>(m.values)[i]);
        break;
      // Here count means colours, each made of three consecutive integers, so colour 1 starts at
      // integer 3.
      case CGM_SDR_RGB: {
        auto* v = static_cast<int32_t*>(m.values) + 3 * i;
        s += std::to_string(v[0]) + "/" + std::to_string(v[1]) + "/" + std::to_string(v[2]);
        break;
      }
      case CGM_SDR_REAL:
        s += Num(static_cast<double*>(m.values)[i]);
        break;
      case CGM_SDR_STRING:
        s += Text(static_cast<CGM_Span*>(m.values)[i]);
        break;
      case CGM_SDR_VDC:
        s += Vdc(static_cast<CGM_VdcValue*>(m.values)[i], type);
        break;
      default:
        // The element size of an unknown kind is not known either, so each value is marked without
        // being read.
        s += "?";
    }
  }
  return s + "]";
}

// Appends the line before looking up the answer, so an element whose callback fails or stops the
// run is still in the trace.
int Record(RTI_ElementInfo* info, const std::string& text) {
  auto* t = static_cast<RecordTrace*>(info->user);
  // An element without parameters gets no trailing blank; LinesOf depends on this to tell a bare
  // keyword from one with text.
  t->lines.push_back(std::string(CGMW_ElementTable[info->code].keyword) +
                     (text.empty() ? "" : " " + text));
  auto it = t->results.find(info->code);
  // Answer 1 lets the run go on. A test overrides it for one element by an entry in results, as
  // with 0 for a failure or -2 for a stop.
  return it == t->results.end() ? 1 : it->second;
}

int OnNone(RTI_ElementInfo* info) {
  return Record(info, "");
}

int OnInt(RTI_ElementInfo* info, int v) {
  auto* t = static_cast<RecordTrace*>(info->user);
  // With normalize set, the two colour precisions go through WidthLine together with the encoding,
  // since the encodings state widths differently. The one value stands for both of its number
  // arguments. Other integers are printed as they are.
  if (t->normalize && (info->code == CGM_E_COLRPREC || info->code == CGM_E_COLRINDEXPREC)) {
    return Record(info, rtitest::WidthLine(t->encoding, v, v));
  }
  return Record(info, std::to_string(v));
}

int OnIntPair(RTI_ElementInfo* info, int a, int b) {
  auto* t = static_cast<RecordTrace*>(info->user);
  // Unlike in OnInt, every pair is normalized here, whatever its element.
  if (t->normalize) {
    return Record(info, rtitest::WidthLine(t->encoding, a, b));
  }
  return Record(info, std::to_string(a) + " " + std::to_string(b));
}

int OnIntReal(RTI_ElementInfo* info, int mode, double factor) {
  return Record(info, std::to_string(mode) + " " + Num(factor));
}

int OnReal(RTI_ElementInfo* info, double v) {
  return Record(info, Num(v));
}

int OnRealPrec(RTI_ElementInfo* info, double a, double b, int c) {
  auto* t = static_cast<RecordTrace*>(info->user);
  // A normalized trace records that the element came but leaves out its values.
  if (t->normalize) return Record(info, "");
  return Record(info, Num(a) + " " + Num(b) + " " + std::to_string(c));
}

// Both arrays hold three numbers, separated by a slash in the line: "0 0 0 / 255 255 255".
int OnTriples(RTI_ElementInfo* info, int* lo, int* hi) {
  return Record(info, std::to_string(lo[0]) + " " + std::to_string(lo[1]) + " " +
                          std::to_string(lo[2]) + " / " + std::to_string(hi[0]) + " " +
                          std::to_string(hi[1]) + " " + std::to_string(hi[2]));
}

// The element code alone tells what record points to, so each cast must name the structure the
// reader delivers for that code. When an element is added or its record changes, its case has to
// change with it; a code without a case prints "?" and its record is not touched. vt is the VDC
// type in force at delivery.
std::string DescribeRecord(int code, void* record, int vt) {
  switch (code) {
    case CGM_E_BEGMF:
    case CGM_E_BEGPIC:
    case CGM_E_MFDESC:
      return Text(*static_cast<CGM_Span*>(record));
    case CGM_E_FONTLIST:
    case CGM_E_SYMBOLLIBLIST:
    case CGM_E_SYMBOLLIST: {
      auto* l = static_cast<RTI_StringList*>(record);
      std::string s;
      for (int i = 0; i < l->count; i++) s += (i ? " " : "") + Text(l->strings[i]);
      return s;
    }
    case CGM_E_CHARSETLIST: {
      auto* l = static_cast<RTI_CharSetList*>(record);
      std::string s;
      // types and designations are parallel arrays: entry i of one belongs to entry i of the
      // other.
      for (int i = 0; i < l->count; i++)
        s += (i ? " " : "") + std::to_string(l->types[i]) + ":" + Text(l->designations[i]);
      return s;
    }
    case CGM_E_MFELEMLIST: {
      auto* l = static_cast<RTI_ElementList*>(record);
      std::string s;
      for (int i = 0; i < l->count; i++) s += (i ? " " : "") + std::to_string(l->codes[i]);
      return s;
    }
    // These records are bare arrays of two points with no count, so the number is fixed here by
    // the code. The same goes for the one, three and five points of the cases further down.
    case CGM_E_VDCEXT:
    case CGM_E_CLIPRECT:
    case CGM_E_RECT:
    case CGM_E_CHARORI:
    case CGM_E_PATSIZE:
    case CGM_E_SYMBOLORI:
      return Pts(static_cast<CGM_Point*>(record), 2, vt);
    case CGM_E_FILLREFPT:
      return Pts(static_cast<CGM_Point*>(record), 1, vt);
    case CGM_E_LINECOLR:
    case CGM_E_FILLCOLR:
    case CGM_E_EDGECOLR:
    case CGM_E_BACKCOLR:
    case CGM_E_AUXCOLR:
    case CGM_E_MARKERCOLR:
    case CGM_E_TEXTCOLR:
    case CGM_E_SYMBOLCOLR:
      return Colour(*static_cast<CGM_Colour*>(record));
    case CGM_E_LINE:
    case CGM_E_POLYGON:
    case CGM_E_INCRLINE:
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
    case CGM_E_MARKER:
    case CGM_E_INCRMARKER:
    case CGM_E_INCRPOLYGON: {
      auto* r = static_cast<RTI_PointList*>(record);
      return std::to_string(r->count) + " inc" + std::to_string(r->incremental) + " " +
             Pts(r->points, r->count, vt);
    }
    case CGM_E_TEXT: {
      auto* r = static_cast<RTI_Text*>(record);
      return Pt(r->position, vt) + " " + std::to_string(r->final) + " " + Text(r->text);
    }
    case CGM_E_RESTRTEXT: {
      auto* r = static_cast<RTI_RestrictedText*>(record);
      return Vdc(r->width, vt) + " " + Vdc(r->height, vt) + " " + Pt(r->position, vt) + " " +
             std::to_string(r->final) + " " + Text(r->text);
    }
    case CGM_E_APNDTEXT: {
      auto* r = static_cast<RTI_AppendText*>(record);
      return std::to_string(r->final) + " " + Text(r->text);
    }
    case CGM_E_ELLIPSE:
    case CGM_E_ARC3PT:
      return Pts(static_cast<CGM_Point*>(record), 3, vt);
    case CGM_E_ARC3PTCLOSE: {
      auto* r = static_cast<RTI_Arc3PointClose*>(record);
      // Reads three points beginning at start, which relies on the record holding them side by
      // side ahead of closeType. The other arc cases do the same from centre.
      return Pts(&r->start, 3, vt) + " close" + std::to_string(r->closeType);
    }
    case CGM_E_ELLIPARC:
      return Pts(static_cast<CGM_Point*>(record), 5, vt);
    case CGM_E_ELLIPARCCLOSE: {
      auto* r = static_cast<RTI_EllipticalArcClose*>(record);
      return Pts(&r->centre, 5, vt) + " close" + std::to_string(r->closeType);
    }
    case CGM_E_ARCCTR: {
      auto* r = static_cast<RTI_ArcCentre*>(record);
      return Pts(&r->centre, 3, vt) + " r" + Vdc(r->radius, vt);
    }
    case CGM_E_ARCCTRCLOSE: {
      auto* r = static_cast<RTI_ArcCentreClose*>(record);
      return Pts(&r->centre, 3, vt) + " r" + Vdc(r->radius, vt) + " close" +
             std::to_string(r->closeType);
    }
    case CGM_E_CIRCLE: {
      auto* r = static_cast<RTI_Circle*>(record);
      return Pt(r->centre, vt) + " r" + Vdc(r->radius, vt);
    }
    case CGM_E_POLYGONSET:
    case CGM_E_INCRPOLYGONSET: {
      auto* r = static_cast<RTI_PolygonSet*>(record);
      std::string s = std::to_string(r->count) + " inc" + std::to_string(r->incremental);
      for (int i = 0; i < r->count; i++)
        s += " " + Pt(r->vertices[i].point, vt) + "/" + std::to_string(r->vertices[i].edgeFlag);
      return s;
    }
    case CGM_E_GDP: {
      auto* r = static_cast<RTI_Gdp*>(record);
      return std::to_string(r->identifier) + " " + std::to_string(r->count) + " " +
             Pts(r->points, r->count, vt) + " " + Text(r->data);
    }
    case CGM_E_POLYBEZIER: {
      auto* r = static_cast<RTI_Polybezier*>(record);
      return std::to_string(r->continuity) + " " + std::to_string(r->count) + " " +
             Pts(r->points, r->count, vt);
    }
    case CGM_E_SYMBOL:
    case CGM_E_INCRSYMBOL: {
      auto* r = static_cast<RTI_Symbol*>(record);
      return std::to_string(r->index) + " " + std::to_string(r->count) + " inc" +
             std::to_string(r->incremental) + " " + Pts(r->points, r->count, vt);
    }
    // A size carries its own value type, which is used here in place of vt: the value need not be
    // of the type that coordinates have.
    case CGM_E_LINEWIDTH:
    case CGM_E_MARKERSIZE:
    case CGM_E_EDGEWIDTH: {
      auto* r = static_cast<RTI_Size*>(record);
      return std::to_string(r->mode) + " " + std::to_string(r->valueType) + " " +
             Vdc(r->value, r->valueType);
    }
    case CGM_E_TEXTALIGN: {
      auto* r = static_cast<RTI_TextAlignment*>(record);
      return std::to_string(r->horizontal) + " " + std::to_string(r->vertical) + " " +
             Num(r->continuousHorizontal) + " " + Num(r->continuousVertical);
    }
    case CGM_E_CHARHEIGHT:
      return Vdc(*static_cast<CGM_VdcValue*>(record), vt);
    case CGM_E_PATTABLE: {
      auto* r = static_cast<RTI_PatternTable*>(record);
      return "m" + std::to_string(r->colourMode) + " " + std::to_string(r->index) + " " +
             std::to_string(r->nx) + "x" + std::to_string(r->ny) + " p" +
             std::to_string(r->precision) + " " + Data(r->data, r->length);
    }
    case CGM_E_COLRTABLE: {
      auto* r = static_cast<RTI_ColourTable*>(record);
      std::string s = std::to_string(r->start) + " " + std::to_string(r->count);
      // count is in colours, so three times as many numbers are printed. A blank starts each
      // colour and slashes join its parts: "0 2 1/2/3 4/5/6" is two colours from index 0.
      for (int i = 0; i < 3 * r->count; i++)
        s += (i % 3 ? "/" : " ") + std::to_string(r->colours[i]);
      return s;
    }
    case CGM_E_ASF: {
      auto* r = static_cast<RTI_Asf*>(record);
      std::string s = std::to_string(r->count);
      for (int i = 0; i < r->count; i++)
        s += " " + std::to_string(r->types[i]) + "=" + std::to_string(r->values[i]);
      return s;
    }
    case CGM_E_SYMBOLSIZE: {
      auto* r = static_cast<RTI_SymbolSize*>(record);
      return std::to_string(r->scale) + " " + Vdc(r->first, vt) + " " + Vdc(r->second, vt);
    }
    case CGM_E_BEGTILEARRAY: {
      auto* r = static_cast<RTI_TileArray*>(record);
      return "m" + std::to_string(r->colourMode) + " " + Pt(r->position, vt) + " " +
             std::to_string(r->cellPath) + " " + std::to_string(r->lineProgression) + " " +
             std::to_string(r->tilesInPath) + "x" + std::to_string(r->tilesInLine) + " " +
             std::to_string(r->cellsPerTileInPath) + "x" + std::to_string(r->cellsPerTileInLine) +
             " " + Num(r->cellSizeInPath) + " " + Num(r->cellSizeInLine) + " " +
             std::to_string(r->imageOffsetInPath) + " " + std::to_string(r->imageOffsetInLine) +
             " " + std::to_string(r->imageCellsInPath) + "x" + std::to_string(r->imageCellsInLine);
    }
    case CGM_E_TRANSPCELLCOLR: {
      auto* r = static_cast<RTI_TransparentCellColour*>(record);
      return std::to_string(r->indicator) + " " + Colour(r->colour);
    }
    case CGM_E_BEGAPS: {
      auto* r = static_cast<RTI_BeginAps*>(record);
      return Text(r->identifier) + " " + Text(r->type) + " " + std::to_string(r->inheritance);
    }
    case CGM_E_APSATTR: {
      auto* r = static_cast<RTI_ApsAttribute*>(record);
      std::string s = Text(r->type) + " " + std::to_string(r->count);
      for (int i = 0; i < r->count; i++) s += " " + Member(r->members[i], vt);
      return s;
    }
    case CGM_E_ESCAPE:
    case CGM_E_APPLDATA: {
      auto* r = static_cast<RTI_Escape*>(record);
      return std::to_string(r->identifier) + " " + Text(r->data);
    }
    case CGM_E_MESSAGE: {
      auto* r = static_cast<RTI_Message*>(record);
      return std::to_string(r->action) + " " + Text(r->text);
    }
    default:
      return "?";
  }
}

int OnRecord(RTI_ElementInfo* info, void* record) {
  auto* t = static_cast<RecordTrace*>(info->user);
  return Record(info, DescribeRecord(info->code, record, VdcType(t)));
}

// Handles the elements that come with a data block whose ownership can pass to the callback. On
// entry *freeAfter tells whether the block will be freed after the call; setting it to 0 takes the
// block over.
int OnData(RTI_ElementInfo* info, void* record, int* freeAfter) {
  auto* t = static_cast<RecordTrace*>(info->user);
  int vt = VdcType(t);
  std::string s;
  unsigned char* data = nullptr;
  switch (info->code) {
    case CGM_E_CELLARRAY: {
      auto* r = static_cast<RTI_CellArray*>(record);
      s = "m" + std::to_string(r->colourMode) + " " + Pts(&r->p, 3, vt) + " " +
          std::to_string(r->nx) + "x" + std::to_string(r->ny) + " p" +
          std::to_string(r->precision) + " rep" + std::to_string(r->representation) + " a" +
          std::to_string(r->rowAlignment) + " ip" + std::to_string(r->integerPrecision) + " " +
          Data(r->data, r->length);
      data = r->data;
      break;
    }
    case CGM_E_TILE: {
      auto* r = static_cast<RTI_Tile*>(record);
      // parameters is dereferenced without a test, so a tile must always come with a member, even
      // one without values.
      s = "m" + std::to_string(r->colourMode) + " c" + std::to_string(r->compression) + " pad" +
          std::to_string(r->rowPadding) + " p" + std::to_string(r->precision) + " " +
          Member(*r->parameters, vt) + " " + Data(r->data, r->length);
      data = r->data;
      break;
    }
    case CGM_E_BITONALTILE: {
      auto* r = static_cast<RTI_BitonalTile*>(record);
      s = "m" + std::to_string(r->colourMode) + " c" + std::to_string(r->compression) + " pad" +
          std::to_string(r->rowPadding) + " " + Colour(r->background) + " " +
          Colour(r->foreground) + " " + Member(*r->parameters, vt) + " " + Data(r->data, r->length);
      data = r->data;
      break;
    }
  }
  // The flag is written down before it can be cleared below, so the line shows what the reader
  // passed in.
  s += " own" + std::to_string(*freeAfter);
  // A block without the flag is not the callback's to keep and is left alone, even with keepData
  // set.
  if (t->keepData && *freeAfter) {
    *freeAfter = 0;
    // From here on the trace owns the block and its destructor frees it.
    t->kept.push_back(data);
  }
  return Record(info, s);
}

}  // namespace

// Frees the blocks OnData took over, so pointers in kept are valid no longer than the trace
// itself. They are released with free and so must have been allocated to match.
RecordTrace::~RecordTrace() {
  for (void* p : kept) free(p);
}

void RegisterTrace(int file) {
  // The callbacks are listed by position, one for each parameter shape, and must stay in the order
  // RegisterEveryCode expects.
  pwtest::RegisterEveryCode(
      file, {OnNone, OnInt, OnIntPair, OnIntReal, OnReal, OnRealPrec, OnTriples, OnRecord, OnData});
}

// Returns 0 when the file was read to its end and 1 otherwise, with the reader's last error in
// *error, or 0 after success. A file that cannot be opened leaves the trace without lines.
int TraceFile(const char* path, RecordTrace* trace, int* error) {
  int flag;
  // The number and the encoding go straight into the trace, where VdcType and the normalizing
  // callbacks look for them during the run.
  trace->file = RTI_OpenCgmFile(path, &trace->encoding, &flag);
  if (trace->file < 0) {
    *error = RTI_GetLastError();
    return 1;
  }
  RegisterTrace(trace->file);
  int result = RTI_Interpret(trace->file, 0, trace);
  *error = result ? RTI_GetLastError() : 0;
  // After a stop request the file stays open so that a later run could go on; nobody resumes it
  // here, so it is closed.
  if (result && *error == 2026) RTI_CloseCgmFile(trace->file);
  return result;
}

int TraceData(const std::string& data, RecordTrace* trace, int* error) {
  // The size is passed along because binary files contain zero bytes. The object has to live until
  // TraceFile returns, since the path is its own.
  pwtest::TempFile file("/tmp/pw_dec_XXXXXX", data.data(), data.size());
  if (!file.ok()) return 1;
  return TraceFile(file.path(), trace, error);
}

// Returns the text after the keyword for each line of the element, in order of delivery, with an
// empty string for a bare keyword.
std::vector<std::string> LinesOf(const RecordTrace& trace, int code) {
  std::string name = CGMW_ElementTable[code].keyword;
  std::vector<std::string> out;
  for (const auto& l : trace.lines) {
    if (l == name) out.push_back("");
    // The blank belongs to the comparison because some keywords begin with others: without it,
    // asking for TEXT would also return the lines of TEXTALIGN.
    if (l.size() > name.size() && l.compare(0, name.size() + 1, name + " ") == 0)
      out.push_back(l.substr(name.size() + 1));
  }
  return out;
}

std::vector<std::string> Decoded::Of(int code) const {
  return LinesOf(trace, code);
}

void DecodeClear(const std::string& body, Decoded* d) {
  // The body is put between BEGMF and ENDMF, so callers give just the elements, and a trace read
  // to the end has one line more at either side.
  d->result = TraceData("BEGMF 't';\n" + body + "\nENDMF;\n", &d->trace, &d->error);
}

void DecodeBinary(const std::vector<unsigned char>& file, Decoded* d) {
  // Binary input is taken as it stands: the caller supplies the whole file, with its own begin and
  // end elements.
  d->result = TraceData(std::string(file.begin(), file.end()), &d->trace, &d->error);
}

}  // namespace dectest
