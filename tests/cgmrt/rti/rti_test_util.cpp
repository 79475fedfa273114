/*
 * Turns what the reader delivers into text lines that a test can compare. Walk opens a file,
 * registers the callbacks and interprets with the Trace as the user pointer. Each callback formats
 * its arguments and ends in Record, which adds one line to that Trace and hands its answer back to
 * the reader.
 */
#include "tests/cgmrt/rti/rti_test_util.h"

#include <cstdio>

#include "tests/support/rti_callbacks.h"

namespace rtitest {
namespace {

std::string Name(int code) {
  return CGMW_ElementTable[code].keyword;
}

// Copies by length, so the bytes need no terminator and embedded zeros survive.
std::string Span(const CGM_Span& s) {
  return std::string(s.data, s.length);
}

// Needs t.file, which Walk sets before interpreting. If the call leaves type alone it stays 0,
// which Vdc takes as integer.
int VdcTypeOf(const Trace& t) {
  int type = 0;
  RTI_GetVdcType(t.file, &type);
  return type;
}

// Stores the line before Answer runs, so an action hook finds its own element already recorded.
int Record(RTI_ElementInfo* info, const std::string& text) {
  auto* t = static_cast<Trace*>(info->user);
  t->lines.push_back(Name(info->code) + (text.empty() ? "" : " " + text));
  return t->Answer(info->code);
}

int OnNone(RTI_ElementInfo* info) {
  return Record(info, "");
}

int OnInt(RTI_ElementInfo* info, int v) {
  auto* t = static_cast<Trace*>(info->user);
  // One value serves as both bit count and largest value; WidthLine uses whichever fits the
  // encoding.
  if (t->normalize && (info->code == CGM_E_COLRPREC || info->code == CGM_E_COLRINDEXPREC)) {
    return Record(info, WidthLine(t->encoding, v, v));
  }
  return Record(info, std::to_string(v));
}

int OnIntPair(RTI_ElementInfo* info, int a, int b) {
  auto* t = static_cast<Trace*>(info->user);
  // In a normalizing trace a counts as the bits of a binary file and b as the largest value of a
  // clear-text one.
  if (t->normalize) {
    return Record(info, WidthLine(t->encoding, a, b));
  }
  return Record(info, std::to_string(a) + " " + std::to_string(b));
}

int OnIntReal(RTI_ElementInfo* info, int mode, double factor) {
  char text[64];
  snprintf(text, sizeof text, "%d %.5g", mode, factor);
  return Record(info, text);
}

int OnReal(RTI_ElementInfo* info, double v) {
  char text[64];
  snprintf(text, sizeof text, "%.6g", v);
  return Record(info, text);
}

int OnRealPrec(RTI_ElementInfo* info, double a, double b, int c) {
  auto* t = static_cast<Trace*>(info->user);
  if (t->normalize) return Record(info, "");
  char text[96];
  snprintf(text, sizeof text, "%.6g %.6g %d", a, b, c);
  return Record(info, text);
}

int OnTriples(RTI_ElementInfo* info, int* lo, int* hi) {
  char text[128];
  snprintf(text, sizeof text, "%d %d %d / %d %d %d", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return Record(info, text);
}

// The element code alone decides what record points to, so each cast must match what the reader
// passes for that code. Unlisted codes leave record untouched and give the bare keyword.
int OnRecord(RTI_ElementInfo* info, void* record) {
  auto* t = static_cast<Trace*>(info->user);
  std::string text;
  switch (info->code) {
    case CGM_E_BEGMF:
    case CGM_E_BEGPIC:
    case CGM_E_MFDESC:
      // The quotes keep an empty string visible as '', where Record would otherwise write only the
      // keyword.
      text = "'" + Span(*static_cast<CGM_Span*>(record)) + "'";
      break;
    case CGM_E_FONTLIST:
    case CGM_E_SYMBOLLIBLIST: {
      auto* l = static_cast<RTI_StringList*>(record);
      // The separator precedes every string but the first: A and B give "A|B".
      for (int i = 0; i < l->count; i++) text += (i ? "|" : "") + Span(l->strings[i]);
      break;
    }
    case CGM_E_CHARSETLIST: {
      auto* l = static_cast<RTI_CharSetList*>(record);
      for (int i = 0; i < l->count; i++)
        text += (i ? " " : "") + std::to_string(l->types[i]) + ":" + Span(l->designations[i]);
      break;
    }
    case CGM_E_MFELEMLIST: {
      auto* l = static_cast<RTI_ElementList*>(record);
      for (int i = 0; i < l->count; i++) text += (i ? " " : "") + Name(l->codes[i]);
      break;
    }
    case CGM_E_VDCEXT:
    case CGM_E_CLIPRECT:
    case CGM_E_RECT: {
      auto* r = static_cast<RTI_Rectangle*>(record);
      int vt = VdcTypeOf(*t);
      text = Point(r->first, vt) + " " + Point(r->second, vt);
      break;
    }
    case CGM_E_LINECOLR:
    case CGM_E_FILLCOLR:
    case CGM_E_EDGECOLR:
    case CGM_E_BACKCOLR:
    case CGM_E_AUXCOLR:
    case CGM_E_MARKERCOLR:
    case CGM_E_TEXTCOLR:
    case CGM_E_SYMBOLCOLR:
      text = Colour(*static_cast<CGM_Colour*>(record));
      break;
    default:
      break;
  }
  return Record(info, text);
}

int OnData(RTI_ElementInfo* info, void*, int*) {
  return Record(info, "");
}

}  // namespace

std::string Vdc(const CGM_VdcValue& v, int vdcType) {
  if (vdcType == 0) return std::to_string(v.i);
  char text[64];
  snprintf(text, sizeof text, "%.6g", v.r);
  return text;
}

std::string Point(const CGM_Point& p, int vdcType) {
  return "(" + Vdc(p.x, vdcType) + "," + Vdc(p.y, vdcType) + ")";
}

void RegisterAll(int file) {
  pwtest::RegisterEveryCode(
      file, {OnNone, OnInt, OnIntPair, OnIntReal, OnReal, OnRealPrec, OnTriples, OnRecord, OnData});
}

int Walk(const char* path, Trace& trace, int mode) {
  int encoding = 0, flag = 0;
  trace.file = RTI_OpenCgmFile(path, &encoding, &flag);
  // Set before interpreting because the normalizing callbacks read it.
  trace.encoding = encoding;
  if (trace.file < 0) return 1;
  RegisterAll(trace.file);
  return RTI_Interpret(trace.file, mode, &trace);
}

Trace RunData(const std::string& data, int* result, int* error, int mode) {
  // Lives until the return, so the file exists throughout Walk.
  TempFile file(data);
  Trace trace;
  *result = Walk(file.path(), trace, mode);
  *error = RTI_GetLastError();
  return trace;
}

}  // namespace rtitest
