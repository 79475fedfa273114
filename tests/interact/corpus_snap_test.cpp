// Snapping keys on real drawings fitted in a headless window: the expected
// points come from the objects the files hold (their metafile coordinates),
// and the clear-text and binary twins give the same results.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_event.h"
#include "app/ap_geometry.h"
#include "app/ap_opencgm.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/support/corpus.h"
#include "tests/winui/gui_fixture.h"

namespace {

using guitest::HostWindows;

struct Drawing {
  HostWindows host{400, 300};
  OB_Window* window = nullptr;
  PromptContext* p = nullptr;
  UT_Point points[16] = {};
  OB_Sheet* sheet = nullptr;
  ~Drawing() { Close(); }

  // The loaded objects of a kind, in drawing order.
  std::vector<OB_Object*> Objects(int kind) {
    std::vector<OB_Object*> out;
    OB_ListHead* list = OB_GetObjectList(sheet);
    for (OB_ListLink* l = list ? list->head : nullptr; l != nullptr; l = l->next)
      if (OB_ObjectOfLink(l)->kind == kind) out.push_back(OB_ObjectOfLink(l));
    return out;
  }
  // The control point of any object nearest to a sheet point.
  UT_Point NearestControlPoint(UT_Point at) {
    UT_Point best{};
    double d = 1e30;
    OB_ListHead* list = OB_GetObjectList(sheet);
    for (OB_ListLink* l = list ? list->head : nullptr; l != nullptr; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      const int n = OB_GetPointCount(o);
      for (int i = 0; i < n; ++i) {
        const OB_Point* q = OB_GetPointAddress(o, i);
        if (q != nullptr && std::hypot(q->x - at.x, q->y - at.y) < d) {
          d = std::hypot(q->x - at.x, q->y - at.y);
          best = UT_Point{q->x, q->y};
        }
      }
    }
    return best;
  }

  bool Open(const std::string& path) {
    window = guitest::CreateHosted(host.child);
    if (window == nullptr) return false;
    AP_InitPromptContext(window);
    p = AP_GetPromptContext(window);
    std::string file = path;
    int type = 1;
    OB_Sheet* sheet = nullptr;
    AP_OpenCgmRequest r{};
    r.window = window;
    r.path = file.data();
    r.sheetName = "";
    r.sheetType = &type;
    r.show = 0;
    r.scale = 1;
    r.outSheet = &sheet;
    if (AP_OpenCgmSheet(&r) != 1 || sheet == nullptr) {
      ADD_FAILURE() << "open: error " << UT_LastError;
      return false;
    }
    OB_SetTargetSheet(sheet);
    AP_ZoomToFit(window, 0);
    this->sheet = sheet;
    return true;
  }
  void Close() {
    if (window == nullptr) return;
    OB_Window* w = window;
    window = nullptr;
    if (p != nullptr && p->DevicePoints != nullptr) AP_EndPromptSession(w);
    AP_FreePromptContext(w);
    AP_CloseWindow(w);
  }
  // A fresh polyline prompt, optionally after one entered point.
  void Start(const UT_Point* first = nullptr) {
    if (p->DevicePoints != nullptr) AP_EndPromptSession(window);
    AP_SetupPrompt(p, 12, points, nullptr);
    p->PointCount = 0;
    AP_PromptInit(window);
    AP_InstallPromptFeedback(p);
    if (first != nullptr) {
      p->SnappedPoint = *first;
      p->SnappedPointSet = 1;
      p->PressAction = 1;
      AP_EnterPoint(p);
      p->SnappedPointSet = 0;
    }
  }
  UT_IPoint Device(UT_Point world) {
    AP_WorldToDeviceClamped(&world, 0, window);
    return UT_IPoint{static_cast<int>(world.x), static_cast<int>(world.y)};
  }
  UT_Point WorldOf(UT_IPoint d) {
    const UT_Point device{static_cast<float>(d.x), static_cast<float>(d.y)};
    UT_Point w{};
    AP_DeviceToWorldPoint(window, 0, &w, &device);
    return w;
  }
  // The key at a pointer `dx`, `dy` pixels from the world point; the point
  // entered by it.
  bool Key(char key, UT_Point near, int dx, int dy, UT_Point* out) {
    const UT_IPoint d = Device(near);
    p->Pointer = UT_IPoint{d.x + dx, d.y + dy};
    p->DevicePoints[p->PointCount] = p->Pointer;
    const int before = p->PointCount;
    EVT_Event ev{};
    ev.type = EVT_KEY_PRESS;
    ev.character = static_cast<unsigned char>(key);
    ev.time = 1000;
    AP_OnPromptKey(&ev, p);
    if (p->PointCount != before + 1) return false;
    *out = p->WorldPoints[before];
    return true;
  }
};

class CorpusSnap : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_NE(guitest::StartUp(), nullptr); }
  void TearDown() override { guitest::Exit(); }
};

}  // namespace

TEST_P(CorpusSnap, DiagramPointsFromTheLoadedObjects) {
  PW_REQUIRE_CORPUS();
  Drawing d;
  ASSERT_TRUE(d.Open(pwtest::CorpusDir() + "/cgm/plotutils/diagram_" + GetParam() + ".cgm"));
  // The loader places the metafile's coordinates on the sheet: the circle
  // (centre (2201, 1126), radius 819 in the file) gives the placement, and
  // the ellipse is the arc whose radii differ.
  HV_ArcObject* circle = nullptr;
  HV_ArcObject* ellipse = nullptr;
  for (OB_Object* o : d.Objects(OB_KIND_ARC)) {
    HV_ArcObject* arc = nullptr;
    ASSERT_EQ(OB_GetArcData(o, &arc), 0);
    if (!AP_RadiiNearlyEqual(arc->geometry.radius1, arc->geometry.radius2))
      ellipse = arc;
    else if (circle == nullptr || arc->geometry.radius1 > circle->geometry.radius1)
      circle = arc;
  }
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(ellipse, nullptr);
  const OB_ArcGeometry& cg = circle->geometry;
  const double s = cg.radius1 / 819.0;
  auto at = [&](double x, double y) {
    return UT_Point{static_cast<float>(cg.centre.x + s * (x - 2201)),
                    static_cast<float>(cg.centre.y + s * (y - 1126))};
  };
  const double tolerance = 1e-4 * std::fabs(d.sheet->extent[2] - d.sheet->extent[0]);
  UT_Point got{};
  // A box corner: the control point itself.
  d.Start();
  const UT_Point corner = d.NearestControlPoint(at(-2201, 1638));
  ASSERT_TRUE(d.Key('p', corner, 3, -2, &got));
  EXPECT_EQ(got.x, corner.x);
  EXPECT_EQ(got.y, corner.y);
  // The midpoint of the first arrow's line.
  const UT_Point a = d.NearestControlPoint(at(-2201, 1126)),
                 b = d.NearestControlPoint(at(-1178, 1126));
  d.Start();
  ASSERT_TRUE(d.Key('m', at(-1500, 1126), 0, 2, &got));
  EXPECT_EQ(got.x, (a.x + b.x) / 2);
  EXPECT_EQ(got.y, (a.y + b.y) / 2);
  // The circle's centre, from a point of the circle.
  d.Start();
  ASSERT_TRUE(d.Key('c', at(2201 + 819, 1126), 2, 0, &got));
  EXPECT_EQ(got.x, cg.centre.x);
  EXPECT_EQ(got.y, cg.centre.y);
  // The vertical line meets the circle at its bottom.
  d.Start();
  ASSERT_TRUE(d.Key('i', at(2201, 307), 3, 3, &got));
  EXPECT_NEAR(got.x, at(2201, 307).x, tolerance);
  EXPECT_NEAR(got.y, at(2201, 307).y, tolerance);
  // The ellipse: its point in the direction of the pointer.
  const OB_ArcGeometry& eg = ellipse->geometry;
  const double ra = std::max(eg.radius1, eg.radius2), rb = std::min(eg.radius1, eg.radius2);
  const double t = M_PI / 4;
  const double r = ra * rb / std::hypot(rb * std::cos(t), ra * std::sin(t));
  const UT_Point onEllipse{static_cast<float>(eg.centre.x + r * std::cos(t)),
                           static_cast<float>(eg.centre.y + r * std::sin(t))};
  const UT_IPoint pd = d.Device(onEllipse);
  const UT_Point pointer = d.WorldOf(UT_IPoint{pd.x + 2, pd.y - 2});
  d.Start();
  ASSERT_TRUE(d.Key('t', onEllipse, 2, -2, &got));
  const double dir = std::atan2(pointer.y - eg.centre.y, pointer.x - eg.centre.x);
  const double rr = ra * rb / std::hypot(rb * std::cos(dir), ra * std::sin(dir));
  EXPECT_NEAR(got.x, eg.centre.x + rr * std::cos(dir), tolerance);
  EXPECT_NEAR(got.y, eg.centre.y + rr * std::sin(dir), tolerance);
  // A tangent from an entered point to the circle.
  const UT_Point from = at(1000, 300);
  d.Start(&from);
  const double dist = std::hypot(from.x - cg.centre.x, from.y - cg.centre.y);
  const double base = std::atan2(from.y - cg.centre.y, from.x - cg.centre.x),
               beta = std::acos(cg.radius1 / dist);
  const UT_Point tangent{static_cast<float>(cg.centre.x + cg.radius1 * std::cos(base - beta)),
                         static_cast<float>(cg.centre.y + cg.radius1 * std::sin(base - beta))};
  ASSERT_TRUE(d.Key('t', tangent, 2, 2, &got));
  EXPECT_NEAR(got.x, tangent.x, tolerance);
  EXPECT_NEAR(got.y, tangent.y, tolerance);
}

TEST_P(CorpusSnap, SquaresGiveAMarkersPoint) {
  PW_REQUIRE_CORPUS();
  Drawing d;
  ASSERT_TRUE(d.Open(pwtest::CorpusDir() + "/cgm/plotutils/graph_squares_" + GetParam() + ".cgm"));
  // The first marker of the file, (-4915, -4915) there.
  const std::vector<OB_Object*> markers = d.Objects(OB_KIND_POLYMARKER);
  ASSERT_FALSE(markers.empty());
  HV_PolymarkerObject* m = nullptr;
  ASSERT_EQ(OB_GetPolymarkerData(markers[0], &m), 0);
  const UT_Point first{m->points[0].x, m->points[0].y};
  d.Start();
  UT_Point got{};
  ASSERT_TRUE(d.Key('n', first, 2, 2, &got));
  EXPECT_EQ(got.x, first.x);
  EXPECT_EQ(got.y, first.y);
}

INSTANTIATE_TEST_SUITE_P(Twins, CorpusSnap, testing::Values("clear", "binary"));
