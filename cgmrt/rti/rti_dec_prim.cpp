// Decoders of the graphical primitives: point lists, text, arcs and conics,
// polygon sets, generalized drawing primitives, polybeziers and symbols.
// Coordinates are delivered as they stand in the file, in its VDC type;
// arrays and strings lie in the scratch area.
#include "cgmrt/rti/rti_dec_shared.h"
#include "cgmrt/rti/rti_packed.h"
#include "foundation/ut_error.h"

using namespace rtidec;

namespace {

// Points that fit the scratch area; a list that reaches it is refused.
constexpr int kMaxPoints = static_cast<int>(RTI_SCRATCH_SIZE / sizeof(CGM_Point));
// Polygon-set vertices that fit the scratch area.
constexpr int kMaxVertices = static_cast<int>(RTI_SCRATCH_SIZE / sizeof(RTI_PolygonSetVertex));

// A point list that reached kMaxPoints with `count` points read: the rest
// is read as the list would be (binary to the element's end, clear text from
// after the last point read to the terminator) and counted, so that the
// refusal tells how long the list is. Fails with 2017, or with the read's
// own code when the rest cannot be read.
int PointsPastLimit(RTIP_ElementState* st, RTIP_Scan* s, int64_t count) {
  CGM_Point point;
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      if (RTIP_ReadPoint(st, &point)) return 1;
      ++count;
    }
    if (has < 0) return 1;
  } else {
    while (RTIP_SkipValueSeparator(s)) {
      if (RTIP_CommitAndRefill(s, RTIP_ITEM_TEXT)) return 1;
      if (!RTIP_ScanPointValue(s, &point)) break;
      ++count;
    }
    if (!RTIP_AtTerminator(s)) return RTIP_TextFail();
  }
  return RTIP_PastLimit(st->code, "", count, "points", kMaxPoints - 1);
}

// Reads points to the end of the element (binary) or up to the terminator
// (clear text, the scan standing where the first point may begin) into the
// scratch area. Fails with 2017 when the list reaches kMaxPoints.
int ReadPointList(RTIP_ElementState* st, RTIP_Scan* s, CGM_Point** points, int* count) {
  auto* out = reinterpret_cast<CGM_Point*>(Scratch());
  int n = 0;
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      if (n + 1 >= kMaxPoints) return PointsPastLimit(st, s, n);
      // Whole points in the partition and the window in one go; one that
      // straddles a boundary on its own.
      int64_t run = RTIP_ReadPointRun(st, &out[n], kMaxPoints - 1 - n);
      if (run > 0) {
        n += static_cast<int>(run);
        continue;
      }
      if (RTIP_ReadPoint(st, &out[n])) return 1;
      n++;
    }
    if (has < 0) return 1;
  } else {
    for (;;) {
      if (RTIP_CommitAndRefill(s, RTIP_ITEM_TEXT)) return 1;
      CGM_Point point;
      if (!RTIP_ScanPointValue(s, &point)) break;
      if (n + 1 >= kMaxPoints) return PointsPastLimit(st, s, n + 1);
      out[n++] = point;
      if (!RTIP_SkipValueSeparator(s)) break;
    }
    if (!RTIP_AtTerminator(s)) return RTIP_TextFail();
  }
  *points = out;
  *count = n;
  return 0;
}

// Clear text: the separators after the keyword, or the terminator at once
// for an empty list (then *empty is set).
bool BeginList(RTIP_Scan* s, bool* empty) {
  *s = RTIP_ScanHere();
  *empty = false;
  RTIP_Scan probe = *s;
  if (RTIP_AtTerminator(&probe)) {
    *s = probe;
    *empty = true;
    return true;
  }
  return RTIP_SkipBlanks(s);
}

// The final flag and string of the text elements; clear text allows a comma
// between them.
int ReadFinalAndString(RTIP_ElementState* st, RTIP_Scan* s, int* final, CGM_Span* text,
                       RTIP_OwnedBlocks* owned) {
  void* block = nullptr;
  text->data = reinterpret_cast<char*>(Scratch());
  text->length = 0;
  if (IsBinary()) {
    int32_t flag;
    if (RTIP_ReadInt(st, 11, &flag) || RTIP_ReadString(st, text, RTI_SCRATCH_SIZE, &block))
      return 1;
    *final = flag;
  } else {
    if (!RTIP_ScanEnum(s, CGMW_SetFinalFlag, CGMW_SetSize(CGMW_SetFinalFlag), final))
      return RTIP_TextFail();
    if (!RTIP_SkipComma(s)) RTIP_SkipSeparators(s);
    if (!RTIP_ScanLastString(s, text, RTI_SCRATCH_SIZE, &block)) return RTIP_TextFail();
  }
  owned->Add(block);
  return 0;
}

// Reads count points in either encoding, with value separators between them
// in clear text; a value separator before the first one when sepFirst.
int ReadPoints(RTIP_ElementState* st, RTIP_Scan* s, CGM_Point* points, int count, bool sepFirst) {
  for (int i = 0; i < count; i++) {
    if (IsBinary()) {
      if (RTIP_ReadPoint(st, &points[i])) return 1;
    } else if (((i > 0 || sepFirst) && !RTIP_SkipValueSeparator(s)) ||
               !RTIP_ScanPointValue(s, &points[i])) {
      return RTIP_TextFail();
    }
  }
  return 0;
}

int ReadVdcValue(RTIP_ElementState* st, RTIP_Scan* s, CGM_VdcValue* value, bool sepFirst) {
  int vdcType = Ctx()->vdcType;
  if (IsBinary()) return RTIP_ReadVdc(st, vdcType, value);
  if ((sepFirst && !RTIP_SkipValueSeparator(s)) || !RTIP_ScanVdc(s, vdcType, value))
    return RTIP_TextFail();
  return 0;
}

int ReadCloseType(RTIP_ElementState* st, RTIP_Scan* s, int* type) {
  if (IsBinary()) {
    int32_t v;
    if (RTIP_ReadInt(st, 11, &v)) return 1;
    *type = v;
    return 0;
  }
  return RTIP_ScanCloseType(s, type) ? 0 : RTIP_TextFail();
}

int Terminate(RTIP_Scan* s) {
  if (IsBinary() || RTIP_AtTerminator(s)) return 0;
  return RTIP_TextFail();
}

// A clear-text index or integer that starts a list element.
int ReadLeadingIndex(RTIP_ElementState* st, RTIP_Scan* s, int type, int* value) {
  if (IsBinary()) {
    int32_t v;
    if (RTIP_ReadInt(st, type, &v)) return 1;
    *value = v;
    return 0;
  }
  int32_t v;
  if (!RTIP_BeginText(s) || !RTIP_ScanInt32(s, &v)) return RTIP_TextFail();
  *value = v;
  return 0;
}

// Points after a leading index: clear text wants a value separator first
// unless the list is empty.
int ReadPointsAfterIndex(RTIP_ElementState* st, RTIP_Scan* s, CGM_Point** points, int* count) {
  if (!IsBinary()) {
    RTIP_Scan probe = *s;
    if (RTIP_AtTerminator(&probe)) {
      *s = probe;
      *points = reinterpret_cast<CGM_Point*>(Scratch());
      *count = 0;
      return 0;
    }
    if (!RTIP_SkipValueSeparator(s)) return RTIP_TextFail();
  }
  return ReadPointList(st, s, points, count);
}

}  // namespace

int RTIP_DecodePoints(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_PointList list{0, 0, nullptr};
  switch (st->code) {
    case CGM_E_INCRLINE:
    case CGM_E_INCRDISJTLINE:
    case CGM_E_INCRMARKER:
    case CGM_E_INCRPOLYGON:
      list.incremental = 1;
      break;
  }
  if (!IsBinary()) {
    bool empty;
    if (!BeginList(&s, &empty)) return RTIP_TextFail();
    if (empty) {
      list.points = reinterpret_cast<CGM_Point*>(Scratch());
      return CompleteRecord(st, &s, &list);
    }
  }
  // A consumer that takes lists packed gets a whole list lying in the
  // window as it stands, without its points being decoded here first. The
  // same list too long for the scratch area is refused below as for others.
  RTI_PackedPoints packed;
  if (IsBinary() && RTIP_Current()->packedPoints[st->code] &&
      RTIP_TakePackedPoints(st, kMaxPoints - 1, &packed, &list.count)) {
    list.packed = &packed;
    return CompleteRecord(st, &s, &list);
  }
  if (ReadPointList(st, &s, &list.points, &list.count)) return 1;
  return CompleteRecord(st, &s, &list);
}

int RTI_UnpackPoints(RTI_PointList* list) {
  if (!list || !list->packed) return 0;
  auto* out = reinterpret_cast<CGM_Point*>(Scratch());
  RTI_UnpackPointsTo(*list->packed, list->count, out);
  list->points = out;
  list->packed = nullptr;
  return 0;
}

int RTIP_DecodeText(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_Text text{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &text.position, 1, false)) return 1;
  if (!IsBinary() && !RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
  if (ReadFinalAndString(st, &s, &text.final, &text.text, &owned)) return 1;
  return CompleteRecord(st, &s, &text);
}

int RTIP_DecodeRestrictedText(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_RestrictedText text{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadVdcValue(st, &s, &text.width, false) || ReadVdcValue(st, &s, &text.height, true) ||
      ReadPoints(st, &s, &text.position, 1, true))
    return 1;
  if (!IsBinary() && !RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
  if (ReadFinalAndString(st, &s, &text.final, &text.text, &owned)) return 1;
  return CompleteRecord(st, &s, &text);
}

int RTIP_DecodeAppendText(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  RTI_AppendText text{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadFinalAndString(st, &s, &text.final, &text.text, &owned)) return 1;
  return CompleteRecord(st, &s, &text);
}

int RTIP_DecodeThreePoints(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_ThreePoints r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.p1, 3, false) || Terminate(&s)) return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeEllipticalArc(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_EllipticalArc r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.centre, 5, false) || Terminate(&s)) return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeEllipticalArcClose(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_EllipticalArcClose r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.centre, 5, false) || ReadCloseType(st, &s, &r.closeType) ||
      Terminate(&s))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeArc3PointClose(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_Arc3PointClose r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.start, 3, false) || ReadCloseType(st, &s, &r.closeType) ||
      Terminate(&s))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeArcCentre(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_ArcCentre r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.centre, 3, false) || ReadVdcValue(st, &s, &r.radius, true) ||
      Terminate(&s))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeArcCentreClose(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_ArcCentreClose r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.centre, 3, false) || ReadVdcValue(st, &s, &r.radius, true) ||
      ReadCloseType(st, &s, &r.closeType) || Terminate(&s))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeCircle(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_Circle r{};
  if (!IsBinary() && !RTIP_BeginText(&s)) return RTIP_TextFail();
  if (ReadPoints(st, &s, &r.centre, 1, false) || ReadVdcValue(st, &s, &r.radius, true) ||
      Terminate(&s))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodePolygonSet(RTIP_ElementState* st) {
  RTIP_Scan s{};
  auto* out = reinterpret_cast<RTI_PolygonSetVertex*>(Scratch());
  RTI_PolygonSet set{0, st->code == CGM_E_INCRPOLYGONSET ? 1 : 0, out};
  int n = 0;
  // Past the limit the vertices are read into `spare` and counted only, so
  // that the refusal tells how many there are.
  int64_t total = 0;
  RTI_PolygonSetVertex spare;
  auto slot = [&]() -> RTI_PolygonSetVertex& { return n + 1 < kMaxVertices ? out[n] : spare; };
  if (IsBinary()) {
    int has;
    while ((has = RTIP_HasData(st)) > 0) {
      RTI_PolygonSetVertex& v = slot();
      int32_t flag;
      if (RTIP_ReadPoint(st, &v.point) || RTIP_ReadInt(st, 11, &flag)) return 1;
      v.edgeFlag = flag;
      ++total;
      if (&v != &spare) n++;
    }
    if (has < 0) return 1;
  } else {
    if (!RTIP_BeginText(&s)) return RTIP_TextFail();
    for (;;) {
      if (RTIP_CommitAndRefill(&s, RTIP_ITEM_TEXT)) return 1;
      RTI_PolygonSetVertex& v = slot();
      if (!RTIP_ScanPolygonVertex(&s, &v.point, &v.edgeFlag)) return RTIP_TextFail();
      ++total;
      if (&v != &spare) n++;
      if (RTIP_AtTerminator(&s)) break;
      if (!RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
    }
  }
  if (total > n) return RTIP_PastLimit(st->code, "", total, "vertices", kMaxVertices - 1);
  set.count = n;
  return CompleteRecord(st, &s, &set);
}

int RTIP_DecodeGdp(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTIP_OwnedBlocks owned;
  auto* points = reinterpret_cast<CGM_Point*>(Scratch());
  RTI_Gdp gdp{0, 0, points, {0, nullptr}};
  int n = 0;
  if (IsBinary()) {
    int32_t id, count;
    if (RTIP_ReadInt(st, 12, &id) || RTIP_ReadInt(st, 12, &count)) return 1;
    // A negative count is as wrong as one beyond the scratch area; a count
    // beyond it is refused as it stands, before its points are read.
    if (count < 0) return RTIP_SetError(2017);
    if (count > kMaxPoints) return RTIP_PastLimit(st->code, "", count, "points", kMaxPoints - 1);
    for (; n < count; n++)
      if (RTIP_ReadPoint(st, &points[n])) return 1;
    if (count == kMaxPoints) return RTIP_PastLimit(st->code, "", count, "points", kMaxPoints - 1);
    gdp.identifier = id;
  } else {
    int32_t id;
    if (!RTIP_BeginText(&s) || !RTIP_ScanInt32(&s, &id) || !RTIP_SkipValueSeparator(&s))
      return RTIP_TextFail();
    gdp.identifier = id;
    int64_t total = 0;
    CGM_Point spare;
    for (;;) {
      if (RTIP_CommitAndRefill(&s, RTIP_ITEM_TEXT)) return 1;
      if (!RTIP_ScanPointValue(&s, n < kMaxPoints ? &points[n] : &spare)) break;
      ++total;
      if (n < kMaxPoints) n++;
      if (!RTIP_SkipValueSeparator(&s)) return RTIP_TextFail();
    }
    if (total >= kMaxPoints) {
      // Only a data record and the terminator may follow a list so long.
      CGM_Span data{0, nullptr};
      void* block = nullptr;
      if (!RTIP_ScanLastString(&s, &data, 0, &block)) return RTIP_TextFail();
      RTIP_Free(block);
      return RTIP_PastLimit(st->code, "", total, "points", kMaxPoints - 1);
    }
  }
  // The data record follows the points in the scratch area.
  void* block = nullptr;
  gdp.data.data = reinterpret_cast<char*>(points + n);
  int64_t room = static_cast<int64_t>(kMaxPoints - n) * static_cast<int64_t>(sizeof(CGM_Point));
  if (IsBinary()) {
    if (RTIP_ReadString(st, &gdp.data, room, &block)) return 1;
  } else if (!RTIP_ScanLastString(&s, &gdp.data, room, &block)) {
    return RTIP_TextFail();
  }
  owned.Add(block);
  gdp.count = n;
  return CompleteRecord(st, &s, &gdp);
}

int RTIP_DecodePolybezier(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_Polybezier r{};
  if (ReadLeadingIndex(st, &s, 10, &r.continuity) ||
      ReadPointsAfterIndex(st, &s, &r.points, &r.count))
    return 1;
  return CompleteRecord(st, &s, &r);
}

int RTIP_DecodeSymbol(RTIP_ElementState* st) {
  RTIP_Scan s{};
  RTI_Symbol r{};
  r.incremental = st->code == CGM_E_INCRSYMBOL ? 1 : 0;
  if (ReadLeadingIndex(st, &s, 10, &r.index) || ReadPointsAfterIndex(st, &s, &r.points, &r.count))
    return 1;
  return CompleteRecord(st, &s, &r);
}
