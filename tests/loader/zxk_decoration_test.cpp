// Symbols inside Decoration and HV_SymbolStringIndirect structures: a
// decoration marks an end of the line it stands on instead of placing an
// instance; an indirect structure binds its instances to a property.
#include "loader/zxk_decoration.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgmgen/cgmw_elements.h"
#include "loader/zxk_driver.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"
#include "tests/loader/zxk_aps_fixture.h"

namespace {

using apstest::Attr;
using apstest::Begin;
using apstest::Body;
using apstest::End;
using apstest::Line;
using zxktest::LoadTest;

// A library sheet "gear" 10 units square in the window the loader looks in.
class DecorationTest : public LoadTest {
 protected:
  // Extends the base set-up with a window holding one library sheet. The name "gear" has to match
  // the library list that Write puts in each metafile, because the tests expect symbols to resolve
  // to this very sheet.
  void SetUp() override {
    LoadTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    window_->properties.name = strdup("main_app_window");
    OB_SheetProperties props{};
    props.type = OB_SHEET_LIBRARY;
    props.scale = 1.0f;
    library_ = OB_NewSheet(&props);
    ASSERT_EQ(OB_AttachLibrarySheet(window_, library_, "parts.cgm", "gear"), 0);
    const float box[4] = {0, 0, 10, 10};
    // Nothing is drawn on the library sheet, so its extent is set by hand. Symbol scales in the
    // tests follow from it: size 20 over 10 units gives 2.
    std::memcpy(library_->extent, box, sizeof box);
  }
  OB_Window* window_ = nullptr;
  OB_Sheet* library_ = nullptr;
};

// Writes a binary metafile whose descriptor lists "gear" as its only symbol library, then the
// elements from body. The bodies chain their writers with &&, so the first failure stops the rest,
// and a failed write returns an empty path.
std::string Write(const char* stem, const std::function<bool()>& body) {
  std::string path = cvttest::TempPath(stem);
  auto descriptor = [] {
    char gear[] = "gear";
    CGM_Span name{4, gear};
    RTI_StringList list{1, &name};
    return CGMW_WriteStringList(CGM_E_SYMBOLLIBLIST, &list) == 0;
  };
  if (!cvttest::WriteMetafile(path, cvttest::BINARY, 0, body, descriptor)) return {};
  return path;
}

bool Symbol(int32_t x, int32_t y) {
  CGM_Point p{};
  p.x.i = x, p.y.i = y;
  RTI_Symbol s{1, 1, 0, &p};
  return CGMW_WriteSymbol(CGM_E_SYMBOL, &s) == 0;
}
// Sets the same size in both directions. It applies to the symbols written after it, so the tests
// call it before any decoration.
bool SymbolSize(int32_t size) {
  RTI_SymbolSize s{};
  s.scale = 2, s.first.i = size, s.second.i = size;
  return CGMW_WriteSymbolSize(&s) == 0;
}
// The structure holds a single symbol and no attributes. Its position alone decides which end of
// the line it marks.
bool Decoration(int32_t x, int32_t y) {
  return Begin("Decoration.1", "Decoration") && Body() && Symbol(x, y) && End();
}
// A one-point marker, used as an object that has no line ends to decorate.
bool Marker(int32_t x, int32_t y) {
  CGM_Point p{};
  p.x.i = x, p.y.i = y;
  RTI_PointList list{1, 0, &p};
  return CGMW_WritePoints(CGM_E_MARKER, &list) == 0;
}

using zxktest::Objects;

TEST_F(DecorationTest, SymbolsOnTheEndsOfALineDecorateThoseEnds) {
  // Each decoration refers to the line written just before it. The first line gets both ends, the
  // second a symbol at its midpoint, and the third one at x = 101, near its beginning at x = 100.
  std::string path = Write("decorated", [] {
    return SymbolSize(20) && Line(0, 0, 100, 0) && Decoration(100, 0) && Decoration(0, 0) &&
           Line(0, 50, 100, 50) && Decoration(50, 50) && Line(100, 80, 200, 80) &&
           Decoration(101, 80);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 3u);  // lines only: decorations make no instances
  auto line = [&](int i) {
    return &static_cast<HV_PolylineObject*>(OB_KindRecord(objects[i]))->line;
  };
  // End first, then beginning: both ends; the size is the symbol's x scale.
  EXPECT_EQ(line(0)->endSymbolEnds, 3);
  // Pointer equality shows that the loader resolved the symbol to the fixture's own library sheet.
  EXPECT_EQ(line(0)->endSymbol, library_);
  EXPECT_FLOAT_EQ(line(0)->endSymbolSize, 2.0f);
  // The line's extent takes in its end symbols.
  const float* extent = static_cast<HV_PolylineObject*>(OB_KindRecord(objects[0]))->extent;
  EXPECT_GT(extent[2], 100.0f);
  // A symbol on neither end changes nothing; one within the tolerance of an
  // end decorates it.
  EXPECT_EQ(line(1)->endSymbolEnds, 0);
  EXPECT_EQ(line(1)->endSymbol, nullptr);
  // A value of 1 stands for the beginning alone, and the 3 expected of the first line for both
  // ends.
  EXPECT_EQ(line(2)->endSymbolEnds, 1);
  std::remove(path.c_str());
}

TEST_F(DecorationTest, ADecorationInsideACalloutDecoratesItsLeader) {
  // The last line starts at the same point (0, 0) as the leader but lies outside the callout, so
  // it shows whether a decoration reaches beyond its own line.
  std::string path = Write("callout", [] {
    return SymbolSize(10) && Begin("c1", "Callout") && Body() && Line(0, 0, 50, 50) &&
           Decoration(0, 0) && apstest::RestrictedText(50, 50, "note") && End() && Line(0, 0, 9, 9);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  auto objects = Objects(sheet_);
  // Leader, decoration and text merge into one callout; the line after End is the second object.
  ASSERT_EQ(objects.size(), 2u);
  ASSERT_EQ(objects[0]->kind, OB_KIND_CALLOUT);
  auto* callout = static_cast<HV_CalloutObject*>(OB_KindRecord(objects[0]));
  EXPECT_EQ(callout->line.endSymbolEnds, 1);
  EXPECT_EQ(callout->line.endSymbol, library_);
  // Size 10 over the 10-unit library sheet gives a scale of 1.
  EXPECT_FLOAT_EQ(callout->line.endSymbolSize, 1.0f);
  EXPECT_EQ(static_cast<HV_PolylineObject*>(OB_KindRecord(objects[1]))->line.endSymbolEnds, 0);
  std::remove(path.c_str());
}

// Covers both ways a decoration can lack a line: the object before it is a marker, or there is no
// object before it at all. LoadAll reports 1 for each.
TEST_F(DecorationTest, ADecorationOfAnObjectWithoutLineEndsStopsTheLoad) {
  std::string after = Write("marker", [] { return Marker(5, 5) && Decoration(5, 5); });
  EXPECT_EQ(zxktest::LoadAll(after, sheet_), 1);
  std::remove(after.c_str());
  ZXK_CloseCgm();
  // The second case needs a sheet with no earlier object, so the used one is replaced. sheet_ must
  // point to the new sheet, because the old one is gone.
  OB_DestroySheet(sheet_);
  OB_SheetProperties props{};
  props.scale = 1.0f;
  sheet_ = OB_NewSheet(&props);
  std::string first = Write("nothing", [] { return Decoration(5, 5); });
  EXPECT_EQ(zxktest::LoadAll(first, sheet_), 1);
  std::remove(first.c_str());
}

TEST_F(DecorationTest, SymbolsInsideAnIndirectStructureAreBoundToItsProperty) {
  // One symbol stands inside the structure and one after its End. Both become instances, unlike
  // symbols in a decoration, and only the first may carry the property.
  std::string path = Write("indirect", [] {
    return Begin("HV_ValueIndirect.1", "HV_SymbolStringIndirect") &&
           Attr("PropertyName", {apstest::Sf({"partno"})}) && Body() && Symbol(3, 3) && End() &&
           Symbol(4, 4);
  });
  ASSERT_EQ(zxktest::LoadAll(path, sheet_), 0);
  auto objects = Objects(sheet_);
  ASSERT_EQ(objects.size(), 2u);
  auto* bound = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(objects[0]));
  EXPECT_EQ(bound->display.display2, 1);
  ASSERT_NE(bound->display.propertyName, nullptr);
  EXPECT_STREQ(bound->display.propertyName, "partno");
  auto* free = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(objects[1]));
  // The binding ends with the structure: the later symbol has neither the flag nor a property
  // name.
  EXPECT_EQ(free->display.display2, 0);
  EXPECT_EQ(free->display.propertyName, nullptr);
  std::remove(path.c_str());
}

// At 100 a gap of 0.9 is near and 2.1 is not. Around zero a purely relative tolerance would shrink
// to nothing, so the floor decides: 0.0009 passes and 0.002 fails.
TEST(PointsNear, ToleranceIsRelativeWithAnAbsoluteFloor) {
  EXPECT_EQ(ZXK_PointsNear(100, 0, 100.9f, 0.0005f), 1);
  EXPECT_EQ(ZXK_PointsNear(100, 0, 102.1f, 0), 0);
  EXPECT_EQ(ZXK_PointsNear(0, 0, 0.0009f, -0.0009f), 1);
  EXPECT_EQ(ZXK_PointsNear(0, 0, 0.002f, 0), 0);
}

}  // namespace
