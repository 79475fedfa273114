// Every text, conic, point list and pattern of every corpus file converts
// with 0 or the degenerate 2; integer geometry survives import, export and
// import again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "loader/cvt_conic.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"
#include "tests/loader/cvt_fixture.h"

namespace {

// What one file's elements converted to.
struct Tally {
  // Counts keyed by element code, sorted by the status a conversion returned: 0 is made, 2 is
  // degenerate and the rest is failed. PointList also files a failed export under 1000 plus the
  // code, which keeps it apart from a failed import.
  std::map<int, int> made, degenerate, failed;
  // Counts the comparisons carried out, whether or not they matched. Mismatches are recorded
  // separately, so the test can tell a clean result from one where nothing was compared.
  int roundTrips = 0;
  std::vector<std::string> mismatches;
};

// The state a loader keeps that the conversions read.
struct FileState {
  // Backing store for list: it points into kinds and spans, and each span points at the characters
  // of a string in designations. These three must stay unchanged for as long as list is in use.
  std::vector<int> kinds;
  std::vector<std::string> designations;
  std::vector<CGM_Span> spans;
  // A count of 0 means that the file has given no character set list yet; Text then passes a null
  // list to the conversions.
  ZXK_CharsetList list{};
  int gl = 1, gr = 1;
  // Three integers per colour, so colour i starts at 3 * i. It grows as tables arrive and is not
  // cleared within a file, so a later table overwrites just the entries it names.
  std::vector<int32_t> colours;
};

// Compares the integer members alone, so it suits points read with integer VDC. Both arrays need
// at least count points; a count of 0 compares equal.
bool SamePoints(const CGM_Point* a, const CGM_Point* b, int count) {
  for (int i = 0; i < count; ++i)
    if (a[i].x.i != b[i].x.i || a[i].y.i != b[i].y.i) return false;
  return true;
}

// Import, export and (for integer VDC) compare the integers written with
// those read.
void PointList(Tally& t, int code, const RTI_PointList* e, int realVdc) {
  OB_PolylineGeometry g{};
  int r;
  switch (code) {
    case CGM_E_POLYGON:
    case CGM_E_INCRPOLYGON:
      r = CVT_CgmPolygon2Polyline(&g, e->incremental, e, realVdc, 0, 1, nullptr);
      break;
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
      r = CVT_CgmDisjointPolyline2Polyline(&g, e->incremental, e, realVdc, 0, 1, nullptr);
      break;
    // Lines and markers, plain or incremental, share this conversion.
    default:
      r = CVT_CgmPolyline2Polyline(&g, e->incremental, e, realVdc, 0, 1, nullptr);
      break;
  }
  (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
  if (r) return;
  RTI_PointList out{};
  if (CVT_Polyline2CgmPoints(&out, realVdc, 0, 1, &g) == 0) {
    // The comparison reads e->count points from the export, so the polyline must have at least
    // that many; points beyond them are not compared. With 3 points read and 4 made, the first 3
    // are checked. Incremental lists are left out because the export call takes no flag to write
    // increments back.
    if (!realVdc && !e->incremental && g.npoints >= e->count) {
      ++t.roundTrips;
      if (!SamePoints(out.points, e->points, e->count))
        t.mismatches.push_back("points of element " + std::to_string(code));
    }
    // The exported array belongs to the caller and is released here, separately from the polyline
    // it was made from.
    std::free(out.points);
  } else {
    t.failed[1000 + code]++;
  }
  OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
}

// Exports the conic, imports what was written, exports again: the two
// exports carry the same integers.
void ConicRoundTrip(Tally& t, const OB_ArcGeometry& a) {
  // Receives a pointer to a record that is not freed here. Its integers are copied into a vector
  // before the second export, so the comparison does not depend on the first record outlasting
  // that call.
  const void* record = nullptr;
  int code = 0;
  if (CVT_Conic2CgmElement(&record, &code, 0, 0, 1, &a, 0)) return;
  OB_ArcGeometry b{};
  std::vector<int32_t> first, second;
  // Reads a record as a plain run of VDC values and appends the integer of each. It holds only for
  // the part of a record made of nothing but such values.
  auto ints = [](const void* rec, size_t bytes, std::vector<int32_t>& out) {
    const auto* v = static_cast<const CGM_VdcValue*>(rec);
    for (size_t i = 0; i < bytes / sizeof(CGM_VdcValue); ++i) out.push_back(v[i].i);
  };
  int r = 2;
  switch (code) {
    case CGM_E_CIRCLE:
      ints(record, sizeof(RTI_Circle), first);
      r = CVT_CgmCircle2Conic(&b, static_cast<const RTI_Circle*>(record), 0, 0, 1, nullptr);
      break;
    case CGM_E_ARCCTR:
      ints(record, sizeof(RTI_ArcCentre), first);
      r = CVT_CgmArcCentre2Conic(&b, static_cast<const RTI_ArcCentre*>(record), 0, 0, 1, nullptr);
      break;
    case CGM_E_ARCCTRCLOSE:
      // closeType is the record's last member and not a VDC value, so the final 8 bytes stay out
      // of the comparison.
      ints(record, sizeof(RTI_ArcCentreClose) - 8, first);
      r = CVT_CgmArcCentreClose2Conic(&b, static_cast<const RTI_ArcCentreClose*>(record), 0, 0, 1,
                                      nullptr);
      break;
    default:
      return;  // elliptic forms are recomputed from their axes
  }
  if (r) return;
  if (CVT_Conic2CgmElement(&record, &code, 0, 0, 1, &b, 0)) return;
  // code now names the element of the second export. Had an arc come back as a circle, the shorter
  // record would give fewer integers, and the vectors would differ by length alone.
  size_t size = code == CGM_E_CIRCLE   ? sizeof(RTI_Circle)
                : code == CGM_E_ARCCTR ? sizeof(RTI_ArcCentre)
                                       : sizeof(RTI_ArcCentreClose) - 8;
  ints(record, size, second);
  ++t.roundTrips;
  if (first != second) t.mismatches.push_back("conic " + std::to_string(code));
}

// Record is the element's struct and convert its import function, so one body serves all conic
// elements. No scaling and no transform are passed, which leaves the integers fit for an exact
// comparison.
template <typename Record, typename Fn>
void Conic(Tally& t, int code, void* record, int realVdc, Fn convert) {
  OB_ArcGeometry a{};
  int r = convert(&a, static_cast<const Record*>(record), realVdc, 0, 1.0, nullptr);
  (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
  if (r == 0 && !realVdc) ConicRoundTrip(t, a);
}

void Text(Tally& t, int code, void* record, int realVdc, FileState& s) {
  OB_TextContent content{};
  int r;
  float w = 0, h = 0;
  const ZXK_CharsetList* list = s.list.count ? &s.list : nullptr;
  if (code == CGM_E_TEXT) {
    r = CVT_CgmText2Text(&content, static_cast<RTI_Text*>(record), realVdc, 0, 1, nullptr, list,
                         s.gl, s.gr);
  } else if (code == CGM_E_RESTRTEXT) {
    r = CVT_CgmRestrictedText2Text(&content, static_cast<RTI_RestrictedText*>(record), realVdc, 0,
                                   1, nullptr, &w, &h, list, s.gl, s.gr);
  } else {
    // Appended text is converted without VDC type, scaling or transform, unlike the other two
    // forms.
    r = CVT_CgmAppendText2Text(&content, static_cast<RTI_AppendText*>(record), list, s.gl, s.gr);
  }
  (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
  if (r) return;
  // Each record type has its own final flag, so the cast must follow the element code, as the
  // conversion above did.
  bool final = code == CGM_E_TEXT        ? static_cast<RTI_Text*>(record)->final
               : code == CGM_E_RESTRTEXT ? static_cast<RTI_RestrictedText*>(record)->final
                                         : static_cast<RTI_AppendText*>(record)->final;
  OB_TextAttributes a{};
  if (!final) CVT_MarkTextContinuation(&content, &a);
  // Text written back decodes to the same text.
  CGM_Span bytes{0, nullptr};
  // Uses the same list, gl and gr as the import, since the bytes mean the same text only under the
  // same character sets.
  if (CVT_Text2CgmString(&bytes, content.text, list, s.gl, s.gr) == 0) {
    uint16_t* again = nullptr;
    if (CVT_CgmString2Text(&again, &bytes, list, s.gl, s.gr) == 0) {
      ++t.roundTrips;
      size_t i = 0;
      while (content.text[i] && content.text[i] == again[i]) ++i;
      // The loop stops at the first difference or at the terminating zero. If one text is a prefix
      // of the other, such as "ab" and "abc", it stops at index 2, where zero and "c" differ, so
      // unequal lengths are caught too.
      if (content.text[i] != again[i]) t.mismatches.push_back("text");
      std::free(again);
    }
    std::free(bytes.data);
  }
  OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
}

Tally ConvertFile(const std::string& path, bool* readToEnd) {
  Tally t;
  FileState s;
  // Clears the continuation that Text may have marked for a text that was not final, so one left
  // open at the end of a file does not carry over into the next.
  CVT_ResetTextContinuation();
  *readToEnd = cvttest::ReadMetafile(path, [&](int code, void* record, int*) {
    // Asked again for each element, so every record is read with the VDC type in force at that
    // point of the file.
    int realVdc = cvttest::CurrentVdcType();
    switch (code) {
      case CGM_E_CHARSETLIST: {
        auto* l = static_cast<RTI_CharSetList*>(record);
        s.kinds.assign(l->types, l->types + l->count);
        // The strings are copied so that the list can outlive this record. All are added before
        // any span is taken: a growing vector moves its strings, and a short string keeps its
        // characters inside itself, so earlier pointers would dangle.
        s.designations.clear();
        for (int i = 0; i < l->count; ++i)
          s.designations.emplace_back(l->designations[i].data, l->designations[i].length);
        s.spans.clear();
        for (std::string& d : s.designations)
          s.spans.push_back(CGM_Span{static_cast<int32_t>(d.size()), d.data()});
        s.list = ZXK_CharsetList{l->count, s.kinds.data(), s.spans.data()};
        break;
      }
      case CGM_E_CHARSETINDEX:
        s.gl = *static_cast<int*>(record);
        break;
      case CGM_E_ALTCHARSETINDEX:
        s.gr = *static_cast<int*>(record);
        break;
      case CGM_E_COLRTABLE: {
        auto* c = static_cast<RTI_ColourTable*>(record);
        if (c->start < 0 || c->count < 0 || c->start > 4096) break;
        // Sized for the highest entry named. A start of 2 and a count of 3 need 15 integers, and
        // the loop fills 6 to 14; entries never set stay zero.
        if (s.colours.size() < static_cast<size_t>(3 * (c->start + c->count)))
          s.colours.resize(static_cast<size_t>(3 * (c->start + c->count)));
        for (int i = 0; i < 3 * c->count; ++i) s.colours[3 * c->start + i] = c->colours[i];
        break;
      }
      case CGM_E_TEXT:
      case CGM_E_RESTRTEXT:
      case CGM_E_APNDTEXT:
        Text(t, code, record, realVdc, s);
        break;
      case CGM_E_LINE:
      case CGM_E_INCRLINE:
      case CGM_E_DISJTLINE:
      case CGM_E_INCRDISJTLINE:
      case CGM_E_POLYGON:
      case CGM_E_INCRPOLYGON:
      case CGM_E_MARKER:
      case CGM_E_INCRMARKER:
        PointList(t, code, static_cast<RTI_PointList*>(record), realVdc);
        break;
      case CGM_E_POLYGONSET:
      case CGM_E_INCRPOLYGONSET: {
        auto* e = static_cast<RTI_PolygonSet*>(record);
        OB_PolylineGeometry g{};
        int r = CVT_CgmPolygonSet2Polyline(&g, e->incremental, e, realVdc, 0, 1, nullptr);
        (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
        OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
        break;
      }
      case CGM_E_POLYBEZIER: {
        auto* e = static_cast<RTI_Polybezier*>(record);
        HV_BezierObject b{};
        int r;
        // This form returns anchors that the caller must free. The other writes into segments
        // supplied by the caller.
        if (e->continuity == 2) {
          r = CVT_CgmContinuousBezier2Bezier(&b, 0, e, realVdc, 0, 1, nullptr);
          std::free(b.anchors);
        } else {
          // Room for two segments per four points, plus one: a count of 8 gives 5. The extra one
          // keeps data() pointing at real storage when the count is below 4.
          std::vector<OB_BezierSegment> segments(2 * static_cast<size_t>(e->count / 4) + 1);
          r = CVT_CgmDiscontinuousBezier2Segments(segments.data(), 0, e, realVdc, 0, 1, nullptr);
        }
        (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
        break;
      }
      case CGM_E_CIRCLE:
        Conic<RTI_Circle>(t, code, record, realVdc, CVT_CgmCircle2Conic);
        break;
      case CGM_E_ARC3PT:
        Conic<RTI_ThreePoints>(t, code, record, realVdc, CVT_CgmArc3Point2Conic);
        break;
      case CGM_E_ARC3PTCLOSE:
        Conic<RTI_Arc3PointClose>(t, code, record, realVdc, CVT_CgmArc3PointClose2Conic);
        break;
      case CGM_E_ARCCTR:
        Conic<RTI_ArcCentre>(t, code, record, realVdc, CVT_CgmArcCentre2Conic);
        break;
      case CGM_E_ARCCTRCLOSE:
        Conic<RTI_ArcCentreClose>(t, code, record, realVdc, CVT_CgmArcCentreClose2Conic);
        break;
      case CGM_E_ELLIPSE:
        Conic<RTI_ThreePoints>(t, code, record, realVdc, CVT_CgmEllipse2Conic);
        break;
      case CGM_E_ELLIPARC:
        Conic<RTI_EllipticalArc>(t, code, record, realVdc, CVT_CgmEllipticalArc2Conic);
        break;
      case CGM_E_ELLIPARCCLOSE:
        Conic<RTI_EllipticalArcClose>(t, code, record, realVdc, CVT_CgmEllipticalArcClose2Conic);
        break;
      case CGM_E_PATTABLE: {
        // Borrows the colours gathered so far, so a pattern sees the colour tables that came
        // before it in the file. Nine integers make a table of 3 entries.
        ZXK_CgmColorTable table{static_cast<int>(s.colours.size() / 3), s.colours.data()};
        OB_PatternEntry p{};
        int r =
            CVT_CgmPatternTable2Pattern(&p, static_cast<RTI_PatternTable*>(record), &table, 1, 0);
        (r == 0 ? t.made : r == 2 ? t.degenerate : t.failed)[code]++;
        IMG_DestroyImage(p.image);
        break;
      }
      default:
        break;
    }
  });
  return t;
}

TEST(CorpusConversions, EveryElementConvertsOrIsDegenerate) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  // With no files the loop below would check nothing.
  ASSERT_FALSE(files.empty());
  std::map<int, int> made, degenerate;
  int roundTrips = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    bool end = false;
    Tally t = ConvertFile(file, &end);
    // ADD_FAILURE does not stop the test, so the remaining files are still converted. The number
    // is printed as it stands, because a key above 1000 marks a failed export and is no index into
    // the element table.
    for (auto& [code, n] : t.failed) ADD_FAILURE() << "element " << code << " failed " << n << "x";
    for (const std::string& m : t.mismatches) ADD_FAILURE() << "round trip changed " << m;
    for (auto& [code, n] : t.made) made[code] += n;
    for (auto& [code, n] : t.degenerate) degenerate[code] += n;
    roundTrips += t.roundTrips;
    if (!t.degenerate.empty()) {
      std::printf("[corpus] %s:", file.c_str());
      for (auto& [code, n] : t.degenerate)
        std::printf(" %s x%d", CGMW_ElementTable[code].keyword, n);
      std::printf(" dropped as degenerate\n");
    }
  }
  std::printf("[corpus] made:");
  for (auto& [code, n] : made) std::printf(" %s %d", CGMW_ElementTable[code].keyword, n);
  std::printf("\n[corpus] degenerate (status 2):");
  for (auto& [code, n] : degenerate) std::printf(" %s %d", CGMW_ElementTable[code].keyword, n);
  std::printf("\n[corpus] round trips checked: %d\n", roundTrips);
  // Fails if no file had anything to compare, as an empty mismatch list would then prove nothing.
  EXPECT_GT(roundTrips, 0);
}

}  // namespace
