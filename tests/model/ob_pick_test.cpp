// Picking through the GDI hit-region backend installed into the table.
#include "model/ob_pick.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DID/DIDW/didw_hitrgn.h"
#include "geom/hitrgn.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_symbol.h"
#include "model/ob_transform.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

using Box = std::array<float, 4>;

// One sheet unit is one pixel: the window shows (0, 0) .. (400, 400).
class PickTest : public WindowModelTest {
 protected:
  void SetUp() override {
    // The base class must run first: it provides the window used below. A view 400 units wide
    // centred on (200, 200) covers 0 to 400 on both axes.
    WindowModelTest::SetUp();
    HITRGN_InstallGdiBackend();
    OB_InstallHitRegionServices();
    OB_WindowProperties view{};
    view.viewWidth = 400;
    view.viewCenter[0] = view.viewCenter[1] = 200;
    ASSERT_EQ(OB_PutWindowProperties(window, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
  }
  void TearDown() override {
    // The operation table is global, so it is emptied here or the backend would stay installed for
    // later tests.
    HITRGN_ClearOpTable();
    WindowModelTest::TearDown();
  }
  // A box of +- `pixels` around a sheet point.
  Box Click(OB_Sheet* s, float x, float y, float pixels = 2) {
    // The half side is given in pixels and converted for the sheet clicked on. On a sheet at scale
    // 2, the default 2 pixels become 1 sheet unit.
    float h = 0;
    EXPECT_EQ(OB_DeviceLengthToSheet(s, &h, pixels), 0);
    // The converted length may carry a sign, which would swap the corners of the box.
    h = std::fabs(h);
    return {x - h, y - h, x + h, y + h};
  }
  OB_Object* Polyline(OB_Sheet* s, std::vector<float> xy, int kind, int style, float width = 0,
                      int widthMode = 0) {
    std::vector<OB_Point> points;
    // Takes the values in pairs. Writing i + 1 < size, not i < size - 1, keeps an empty list from
    // wrapping round; an odd last value is dropped.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
    HV_PolylineObject r{};
    // The record points into the local vector, which is gone when this helper returns, so the new
    // object has to hold points of its own.
    r.geometry = {kind, static_cast<int32_t>(points.size()), points.data(), nullptr};
    r.line = OB_SheetDefaultsOf(s)->line;
    r.line.lineWidth = width;
    r.line.widthMode = widthMode;
    r.fill = OB_SheetDefaultsOf(s)->fill;
    r.fill.interiorStyle = style;
    r.fill.edgeWidthMode = widthMode;
    OB_Object* o = nullptr;
    EXPECT_EQ(OB_NewPolyline(s, &r, &o), 0);
    return o;
  }
  OB_Object* Rect(OB_Sheet* s, float x0, float y0, float x1, float y1, int style) {
    // Five points, the last repeating the first; PointsInABox counts on the closing point being
    // there.
    return Polyline(s, {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0}, OB_CLOSED_POLYGON, style);
  }
  // Picks with select mode "select" after clearing the selection.
  std::vector<OB_Object*> Pick(OB_Sheet* s, const Box& box, int type, int mask = OB_ALL_KINDS) {
    // Picking changes the selection, so it is cleared first and successive picks in one test don't
    // affect each other.
    for (OB_ListLink* l = s->objects.head; l; l = l->next) OB_UnselectObject(OB_ObjectOfLink(l));
    OB_Object** array = nullptr;
    int count = 0;
    EXPECT_EQ(OB_PickObjects(s, nullptr, 0, box.data(), &array, &count, type, 0, mask, nullptr), 0);
    // With no hits the count is 0 and the vector is empty. The array is the caller's to free, but
    // the objects in it still belong to the sheet.
    std::vector<OB_Object*> out(array, array + count);
    std::free(array);
    return out;
  }
  using Hits = std::vector<OB_Object*>;
};

TEST_F(PickTest, FilledHollowAndEdgeClicks) {
  OB_Object* filled = Rect(sheet, 0, 0, 40, 40, 2);
  OB_Object* hollow = Rect(sheet, 100, 0, 140, 40, 0);
  struct Case {
    float x, y;
    Hits hits;
  } cases[] = {
      {20, 20, {filled}},                    // inside the filled rectangle
      {120, 20, {}},                         // inside the hollow one
      {100, 20, {hollow}},                   // on the hollow one's edge
      {140.5f, 30, {hollow}}, {70, 20, {}},  // between them
  };
  // The click boxes reach 2 units each way. At x = 140.5 the box spans 138.5 to 142.5 and so
  // crosses the edge at 140; at x = 70 it spans 68 to 72, clear of both rectangles.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Pick(sheet, Click(sheet, c.x, c.y), OB_PICK_TOPMOST), c.hits);
    EXPECT_EQ(Pick(sheet, Click(sheet, c.x, c.y), OB_PICK_TOUCH_FILL), c.hits);
  }
  // Touching alone does not count a box inside the fill.
  EXPECT_EQ(Pick(sheet, Click(sheet, 20, 20), OB_PICK_TOUCH), Hits{});
}

TEST_F(PickTest, WideLinesAreHitWithinHalfTheirWidth) {
  // Width mode 1 gives the width in device pixels, so this line covers y = 95 to 105. The thin
  // line is 1 sheet unit wide, which is also one pixel here.
  OB_Object* wide = Polyline(sheet, {0, 100, 200, 100}, OB_POLYLINE, 0, 10, 1);
  OB_Object* thin = Polyline(sheet, {0, 200, 200, 200}, OB_POLYLINE, 0, 1, 0);
  struct Case {
    float y;
    Hits hits;
  } cases[] = {{100, {wide}},   {104, {wide}}, {105.5f, {wide}}, {108, {}},
               {94.5f, {wide}}, {92, {}},      {200, {thin}},    {203, {}}};
  // The click box adds 1 unit each way. At y = 105.5 it starts at 104.5 and still meets the wide
  // line; at 108 it starts at 107 and misses. At 94.5 it reaches 95.5, at 92 only 93.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(Pick(sheet, Click(sheet, 50, c.y, 1), OB_PICK_TOPMOST), c.hits);
  }
}

TEST_F(PickTest, TopmostFirstAndBoxOnly) {
  OB_Object* under = Rect(sheet, 0, 0, 40, 40, 2);
  OB_Object* over = Rect(sheet, 20, 20, 60, 60, 2);
  // Both rectangles cover (30, 30); the one added later is drawn on top.
  EXPECT_EQ(Pick(sheet, Click(sheet, 30, 30), OB_PICK_TOPMOST), Hits{over});
  // The object underneath must not be left selected as a side effect of the search.
  EXPECT_EQ(under->state & OB_OBJECT_SELECTED, 0u);
  EXPECT_EQ(Pick(sheet, Click(sheet, 30, 30), OB_PICK_FIRST), Hits{under});
  EXPECT_EQ(Pick(sheet, Click(sheet, 30, 30), OB_PICK_TOUCH_FILL), (Hits{under, over}));

  // Box only: what lies wholly inside; the corners may come in any order.
  const Box inside{-1, -1, 45, 45};
  const Box reversed{45, 45, -1, -1};
  const Box crossed{-1, 45, 45, -1};
  // The box runs from -1 to 45 on both axes. It holds the first rectangle whole, while the second
  // reaches 60 and is merely touched. All three corner orders must give the same answer.
  for (const Box& b : {inside, reversed, crossed}) {
    EXPECT_EQ(Pick(sheet, b, OB_PICK_INSIDE), Hits{under});
    EXPECT_EQ(Pick(sheet, b, OB_PICK_TOUCH), (Hits{under, over}));
  }
}

TEST_F(PickTest, AWholeExtentBoxSelectsEverythingOfTheMask) {
  OB_Object* hollow = Rect(sheet, 0, 0, 40, 40, 0);
  OB_Object* arc = obtest::Append(sheet, OB_KIND_ARC, 200, 200);
  OB_Object* line = Polyline(sheet, {300, 10, 310, 300}, OB_POLYLINE, 0);
  const Box all{-10, -10, 400, 400};
  EXPECT_EQ(Pick(sheet, all, OB_PICK_TOUCH), (Hits{hollow, arc, line}));
  EXPECT_EQ(Pick(sheet, all, OB_PICK_TOUCH, OB_KindMaskTable[OB_KIND_ARC]), Hits{arc});
  // This box covers just the corner of the first rectangle, yet the distant arc and line come back
  // too: with OB_PICK_EVERY the box does not limit the result.
  EXPECT_EQ(Pick(sheet, {0, 0, 1, 1}, OB_PICK_EVERY), (Hits{hollow, arc, line}));
  // An invisible sheet yields nothing.
  sheet->properties.visibility = 0;
  EXPECT_EQ(Pick(sheet, all, OB_PICK_TOUCH), Hits{});
}

TEST_F(PickTest, PolymarkersAreHitOnlyAtTheirPoints) {
  OB_Object* markers = obtest::Append(sheet, OB_KIND_POLYMARKER, 100, 100);  // (100,100) (103,103)
  EXPECT_EQ(Pick(sheet, Click(sheet, 103, 103, 1), OB_PICK_TOPMOST), Hits{markers});
  // This box lies within the extent of the two markers but holds neither point, so a test of the
  // extent alone would wrongly report a hit.
  EXPECT_EQ(Pick(sheet, {101, 101.5f, 102, 102.5f}, OB_PICK_TOPMOST), Hits{});
  // The x corners are swapped. The box holds the marker at (100, 100) but not the one at (103,
  // 103): one point is enough.
  EXPECT_EQ(Pick(sheet, {102.5f, 99, 99, 100.5f}, OB_PICK_TOUCH), Hits{markers});
}

TEST_F(PickTest, PickNextGivesTheHitsInDrawingOrderThenNull) {
  OB_Object* a = Rect(sheet, 0, 0, 10, 10, 2);
  Rect(sheet, 100, 100, 110, 110, 2);
  OB_Object* c = Rect(sheet, 5, 5, 20, 20, 2);
  Rect(sheet, 0, 0, 40, 40, 0);  // hollow, the box inside it
  OB_Object* d = Rect(sheet, 8, 0, 30, 9, 2);
  const Box box{9, 8, 7, 6};  // corners given the other way round
  OB_Object* current = nullptr;
  std::vector<OB_Object*> seen;
  // A box starts a new run; the calls in the loop pass null to continue it, and a null current
  // object marks the end.
  ASSERT_EQ(OB_PickNext(sheet, nullptr, &current, box.data(), OB_ALL_KINDS, 0), 0);
  while (current) {
    seen.push_back(current);
    if (seen.size() == 1) {
      // A nested pick in between leaves the running one where it was.
      OB_PickState* saved = nullptr;
      // The running pick is state kept outside the arguments, so a nested run would overwrite it.
      // It is saved before the nested run and must be restored before the outer one continues.
      ASSERT_EQ(OB_SavePickState(&saved), 0);
      OB_Object* other = nullptr;
      const Box far{100, 100, 101, 101};
      ASSERT_EQ(OB_PickNext(sheet, nullptr, &other, far.data(), OB_ALL_KINDS, 0), 0);
      EXPECT_NE(other, nullptr);
      ASSERT_EQ(OB_RestorePickState(saved), 0);
    }
    ASSERT_EQ(OB_PickNext(sheet, nullptr, &current, nullptr, OB_ALL_KINDS, 0), 0);
    // Three hits are expected. The bound ends the test if the run fails to stop.
    ASSERT_LE(seen.size(), 4u);
  }
  EXPECT_EQ(seen, (Hits{a, c, d}));
  EXPECT_EQ(OB_PickNext(sheet, nullptr, nullptr, box.data(), OB_ALL_KINDS, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(PickTest, AMemberOfARotatedSymbolInstance) {
  OB_SheetProperties props{};
  props.type = OB_SHEET_LIBRARY;
  props.scale = 1;
  OB_Sheet* library = OB_NewSheet(&props);
  ASSERT_EQ(OB_AttachLibrarySheet(window, library, "parts.cgm", "plate"), 0);
  Rect(library, 0, 0, 10, 10, 2);
  HV_SymbolInstanceObject data{};
  data.symbol = library;
  data.insertX = data.insertY = 100;
  data.xScale = data.yScale = 1;
  // With these vectors a symbol point (x, y) lands at (100 - y, 100 + x), so the plate covers x 90
  // to 100 and y 100 to 110. Without the turn it would cover (105, 105), which is why that click
  // must miss.
  data.baseVector[1] = 1;  // turned a quarter to the left
  data.upVector[0] = -1;
  OB_Object* instance = nullptr;
  ASSERT_EQ(OB_NewSymbolInstance(sheet, &data, &instance), 0);
  // Symbol (5, 5) lies at (95, 105); symbol (5, -5) at (105, 105) is empty.
  EXPECT_EQ(Pick(sheet, Click(sheet, 95, 105), OB_PICK_TOPMOST), Hits{instance});
  EXPECT_EQ(Pick(sheet, Click(sheet, 105, 105), OB_PICK_TOPMOST), Hits{});
  EXPECT_EQ(Pick(sheet, Click(sheet, 95, 95), OB_PICK_TOPMOST), Hits{});
}

TEST_F(PickTest, ABezierOnASheetAtScaleTwo) {
  OB_Sheet* placed = AddSheet("placed", OB_SHEET_OVERLAY);
  placed->properties.scale = 2;
  placed->properties.xOffset = 50;
  // From (0, 0) to (40, 0), rising to y = 30 in the middle; hollow.
  OB_Object* curve = obtest::Append(placed, OB_KIND_BEZIER, 0, 0);
  HV_BezierObject& b = curve->record.bezier;
  // Each anchor holds the incoming control point, the point itself and the outgoing control point.
  // At the middle of the curve y is (0 + 3 * 40 + 3 * 40 + 0) / 8 = 30 and x is (0 + 0 + 3 * 40 +
  // 40) / 8 = 20, the first point clicked below.
  b.anchors[0] = {{0, 0, 0}, {0, 0, 0}, {0, 40, 0}};
  b.anchors[1] = {{40, 40, 0}, {40, 0, 0}, {40, 0, 0}};
  b.fill.interiorStyle = 0;
  // The record was changed directly, so the stored extent still describes the curve that Append
  // made until it is recomputed.
  OB_RecomputeObjectExtent(curve);
  EXPECT_EQ(Pick(placed, Click(placed, 20, 30), OB_PICK_TOPMOST), Hits{curve});
  EXPECT_EQ(Pick(placed, Click(placed, 0.5f, 0.5f), OB_PICK_TOPMOST), Hits{curve});
  // This point is 15 units below the top of the curve, well away from the line, and a hollow curve
  // has nothing else to hit.
  EXPECT_EQ(Pick(placed, Click(placed, 20, 15), OB_PICK_TOPMOST), Hits{});
  // Filled, a click inside the curve counts.
  b.fill.interiorStyle = 2;
  EXPECT_EQ(Pick(placed, Click(placed, 20, 15), OB_PICK_TOPMOST), Hits{curve});
}

TEST_F(PickTest, PointsInABox) {
  Rect(sheet, 0, 0, 10, 10, 0);
  OB_Object* polygon = obtest::Append(sheet, OB_KIND_REGULAR_POLYGON, 50, 50);
  std::array<UT_Point, 16> points{};
  int count = 0;
  // The corners are reversed again; the box covers -1 to 12 and so the whole rectangle.
  const Box corner{12, 12, -1, -1};
  ASSERT_EQ(OB_CollectPointsInBox(sheet, nullptr, corner.data(), OB_ALL_KINDS, 0, points.data(),
                                  &count, 16),
            0);
  EXPECT_EQ(count, 5);  // the rectangle's five points, the closing one included
  const Box centre{49, 49, 51, 51};
  ASSERT_EQ(OB_CollectPointsInBox(sheet, nullptr, centre.data(), OB_ALL_KINDS, 0, points.data(),
                                  &count, 16),
            0);
  // Nothing but the centre of the regular polygon falls in this box, and it counts as one of its
  // points.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(points[0].x, 50);
  // Only selected objects: none are.
  ASSERT_EQ(OB_CollectPointsInBox(sheet, nullptr, centre.data(), OB_ALL_KINDS, 1, points.data(),
                                  &count, 16),
            0);
  EXPECT_EQ(count, 0);
  OB_SelectObject(polygon);
  // Five points lie in the box but there is room for two: the call still succeeds and the count
  // stops at the capacity. A capacity of 0, below, is refused instead.
  ASSERT_EQ(OB_CollectPointsInBox(sheet, nullptr, corner.data(), OB_ALL_KINDS, 0, points.data(),
                                  &count, 2),
            0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(OB_CollectPointsInBox(sheet, nullptr, corner.data(), OB_ALL_KINDS, 0, points.data(),
                                  &count, 0),
            1);
  EXPECT_EQ(OB_CollectPointsInBox(window, nullptr, corner.data(), OB_ALL_KINDS, 0, points.data(),
                                  &count, 4),
            1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(PickTest, Refusals) {
  OB_Object* o = Rect(sheet, 0, 0, 10, 10, 2);
  const Box box{0, 0, 1, 1};
  int count = 0;
  // A window passed as a sheet must be recognised at run time, since the cast silences the
  // compiler.
  EXPECT_EQ(OB_PickInSheet(reinterpret_cast<OB_Sheet*>(window), nullptr, 0, box.data(), &count, 0,
                           0, OB_ALL_KINDS, nullptr),
            1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(
      OB_PickObjects(sheet, nullptr, 0, box.data(), nullptr, &count, 0, 0, OB_ALL_KINDS, nullptr),
      1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  float t[6];
  ASSERT_EQ(OB_GetSheetDeviceTransform(window, sheet, t), 0);
  // The return value here says whether the object was hit, so a wrong object gives 0 like a miss;
  // the last error is what tells them apart.
  EXPECT_EQ(OB_HitTestObject(reinterpret_cast<OB_Object*>(sheet), t, box.data(), box.data(), 0, 0,
                             nullptr),
            0);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  // Selection follows the select mode: toggle twice, then unselect.
  OB_Object** array = nullptr;
  // Select mode 2 toggles. The first pick selects the rectangle and reports it; the second
  // unselects it, so the count is 0 although the box still hits.
  ASSERT_EQ(OB_PickObjects(sheet, nullptr, 0, Click(sheet, 5, 5).data(), &array, &count,
                           OB_PICK_TOPMOST, 2, OB_ALL_KINDS, nullptr),
            0);
  ASSERT_EQ(count, 1);
  std::free(array);
  ASSERT_EQ(OB_PickObjects(sheet, nullptr, 0, Click(sheet, 5, 5).data(), &array, &count,
                           OB_PICK_TOPMOST, 2, OB_ALL_KINDS, nullptr),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(o->state & OB_OBJECT_SELECTED, 0u);
}

}  // namespace
