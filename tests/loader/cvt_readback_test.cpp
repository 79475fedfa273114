// Conversions driven by the reader's records of files our writer made, in
// both encodings: a Latin-2 restricted text, a polygon and a centre arc of
// integer VDC come back as they were written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader/cvt_conic.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "model/ob_kinds.h"
#include "tests/loader/cvt_fixture.h"

namespace {

// Writes a small metafile in each encoding, reads it back and converts the records inside the
// reader's handler, then exports the results and compares them with what was written. Character
// sets and their indices arrive before the text that needs them, so the handler keeps them in
// variables outside the lambda until the text comes. The conversions run while the reader still
// holds the record.
TEST(ReadBack, ElementsOfBothEncodings) {
  for (int encoding : {cvttest::BINARY, cvttest::CLEAR_TEXT}) {
    SCOPED_TRACE(encoding);
    std::string path = cvttest::TempPath("cvt_readback");
    char latin2[] = "\xA3\xF3\x64\xBC";
    char designations[2][2] = {{'B', 0}, {'B', 0}};
    ASSERT_TRUE(cvttest::WriteMetafile(
        path, encoding, 0,
        [&] {
          RTI_RestrictedText text{};
          text.width.i = 40;
          text.height.i = 10;
          text.position.x.i = 5;
          text.position.y.i = 7;
          text.final = 1;
          text.text = CGM_Span{4, latin2};
          CGM_Point polygon[3];
          int xy[6] = {0, 0, 30, 0, 30, -20};
          for (int i = 0; i < 3; ++i) {
            polygon[i] = CGM_Point{};
            polygon[i].x.i = xy[2 * i];
            polygon[i].y.i = xy[2 * i + 1];
          }
          RTI_PointList list{3, 0, polygon};
          RTI_ArcCentre arc{};
          arc.centre.x.i = 100;
          arc.centre.y.i = 50;
          arc.startVector.x.i = 10;
          arc.endVector.y.i = -10;
          arc.radius.i = 25;
          // The two indices go out before the text because the handler converts the text with the
          // values it has seen so far. They count from 1: the first set serves the lower half of
          // the codes, the second the upper half.
          return CGMW_WriteInteger(CGM_E_CHARSETINDEX, 1) == 0 &&
                 CGMW_WriteInteger(CGM_E_ALTCHARSETINDEX, 2) == 0 &&
                 CGMW_WriteRestrictedText(&text) == 0 &&
                 CGMW_WritePoints(CGM_E_POLYGON, &list) == 0 && CGMW_WriteArcCentre(&arc) == 0;
        },
        [&] {
          // This second callback runs first: the fixture calls it before the picture begins, which
          // puts the character-set list ahead of the elements that use it.
          int types[2] = {0, 1};
          CGM_Span spans[2] = {{1, designations[0]}, {1, designations[1]}};
          RTI_CharSetList sets{2, types, spans};
          return CGMW_WriteCharSetList(&sets) == 0;
        }));
    // The record's arrays are copied here, since later handler calls need them. The list points
    // into kinds and spans, and the spans into names, so these have to live as long as the reading
    // does.
    std::vector<int> kinds;
    std::vector<std::string> names;
    std::vector<CGM_Span> spans;
    ZXK_CharsetList list{};
    int gl = 0, gr = 0, seen = 0;
    ASSERT_TRUE(cvttest::ReadMetafile(path, [&](int code, void* record, int*) {
      if (code == CGM_E_CHARSETLIST) {
        auto* l = static_cast<RTI_CharSetList*>(record);
        kinds.assign(l->types, l->types + l->count);
        for (int i = 0; i < l->count; ++i)
          names.emplace_back(l->designations[i].data, l->designations[i].length);
        // Spans are taken only once names is complete; a vector that grows moves its strings, and
        // pointers to short ones would dangle.
        for (std::string& n : names) spans.push_back(CGM_Span{int32_t(n.size()), n.data()});
        list = ZXK_CharsetList{l->count, kinds.data(), spans.data()};
      } else if (code == CGM_E_CHARSETINDEX) {
        gl = *static_cast<int*>(record);
      } else if (code == CGM_E_ALTCHARSETINDEX) {
        gr = *static_cast<int*>(record);
      } else if (code == CGM_E_RESTRTEXT) {
        ++seen;
        OB_TextContent content{};
        float w, h;
        ASSERT_EQ(CVT_CgmRestrictedText2Text(&content, static_cast<RTI_RestrictedText*>(record), 0,
                                             0, 1, nullptr, &w, &h, &list, gl, gr),
                  0);
        // Byte 0xA3 becomes U+0141 and 0xBC becomes U+017A through the upper set. Without that
        // mapping they would stay 0xA3 and 0xBC.
        EXPECT_EQ(content.text[0], 0x141);
        EXPECT_EQ(content.text[3], 0x17A);
        EXPECT_FLOAT_EQ(w, 40);
        CGM_Span back{0, nullptr};
        ASSERT_EQ(CVT_Text2CgmString(&back, content.text, &list, gl, gr), 0);
        EXPECT_EQ(std::string(back.data, back.length), std::string(latin2, 4));
        std::free(back.data);
        OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
      } else if (code == CGM_E_POLYGON) {
        ++seen;
        auto* e = static_cast<RTI_PointList*>(record);
        OB_PolylineGeometry g;
        ASSERT_EQ(CVT_CgmPolygon2Polyline(&g, 0, e, cvttest::CurrentVdcType(), 0, 1, nullptr), 0);
        // Three corners written, four stored: the converter repeats the first to close the
        // outline. The loop below compares the three that were written.
        EXPECT_EQ(g.npoints, 4);
        RTI_PointList out;
        ASSERT_EQ(CVT_Polyline2CgmPoints(&out, 0, 0, 1, &g), 0);
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(out.points[i].x.i, e->points[i].x.i);
          EXPECT_EQ(out.points[i].y.i, e->points[i].y.i);
        }
        std::free(out.points);
        OB_FreePolylineGeometry(&g, OB_POLYLINE_ALL_MASK, 0);
      } else if (code == CGM_E_ARCCTR) {
        ++seen;
        OB_ArcGeometry a{};
        ASSERT_EQ(CVT_CgmArcCentre2Conic(&a, static_cast<RTI_ArcCentre*>(record), 0, 0, 1, nullptr),
                  0);
        const void* out = nullptr;
        int element = 0;
        ASSERT_EQ(CVT_Conic2CgmElement(&out, &element, 0, 0, 1, &a, 0), 0);
        // The cast below relies on this check, because the export picks the element itself and
        // returns an untyped pointer.
        ASSERT_EQ(element, CGM_E_ARCCTR);
        auto* arc = static_cast<const RTI_ArcCentre*>(out);
        EXPECT_EQ(arc->centre.x.i, 100);
        EXPECT_EQ(arc->radius.i, 25);
        // The vectors were written with length 10, (10, 0) and (0, -10). The model keeps points on
        // the circle of radius 25, so they return as (25, 0) and (0, -25), in the same directions.
        EXPECT_EQ(arc->startVector.x.i, 25);  // the start point, on the circle
        EXPECT_EQ(arc->endVector.y.i, -25);
      }
    }));
    std::remove(path.c_str());
    // The checks sit inside the handler, so they would pass unnoticed if an element never arrived;
    // the count shows that text, polygon and arc were each delivered.
    EXPECT_EQ(seen, 3);
  }
}

}  // namespace
