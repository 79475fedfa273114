// Drawing points interactively on a hosted headless window: relative point
// lists, rubber-band feedback, the read-out, constraints, point entry with
// keys and gestures, and snapping on a small drawing.
//
// The view shows 40 world units across 400 pixels: 10 pixels a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/ap_event.h"
#include "app/ap_geometry.h"
#include "app/ap_hotspot.h"
#include "app/ap_pagesetup.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "geom/ob_geometry.h"
#include "interact/ap_constrain.h"
#include "app/ap_coords.h"
#include "interact/ap_keys.h"
#include "interact/ap_prompt.h"
#include "interact/ap_prompt_loop.h"
#include "interact/ap_rubber.h"
#include "interact/ap_snap.h"
#include "model/ob_attr.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"
#include "tests/winui/gui_fixture.h"

namespace {

using guitest::HostWindows;

std::string g_status, g_prompt;
void KeepStatus(OB_Window*, const char* text) {
  g_status = text ? text : "";
}
void KeepPrompt(OB_Window*, const char* text) {
  g_prompt = text ? text : "";
}

OB_Window* g_window = nullptr;

// The device pixel of a world point of the target sheet.
UT_IPoint Dev(float x, float y) {
  UT_Point d{x, y};
  AP_WorldToDeviceClamped(&d, 0, g_window);
  return UT_IPoint{static_cast<int>(d.x), static_cast<int>(d.y)};
}

class PointEntry : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new HostWindows(400, 300);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    g_window = window_;
    AP_InitPromptContext(window_);
    p_ = AP_GetPromptContext(window_);
    std::string name = "fixture";
    OB_SheetProperties props{};
    props.name = name.data();
    props.scale = 1;
    props.visibility = 1;
    ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet_), 0);
    ASSERT_EQ(OB_SetTargetSheet(sheet_), 0);
    OB_WindowProperties view{};
    view.viewWidth = 40;
    view.viewCenter[0] = 20;
    view.viewCenter[1] = 15;
    ASSERT_EQ(OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
    WSYS_GetHookTable()->SetReportAreaText = KeepStatus;
    WSYS_GetHookTable()->SetPromptAreaText = KeepPrompt;
    AP_SetGravityOn(1);
    AP_SetGravityRadius(40);
    for (int k = 1; k <= 10; ++k) AP_SetSnapOn(k, 0);
    AP_SetNoClick(0);
    AP_SetConstraintAngle(0);
    g_status.clear();
    g_prompt.clear();
  }
  void TearDown() override {
    WinEndScript();
    if (p_ && p_->DevicePoints) AP_EndPromptSession(window_);
    AP_FreePromptContext(window_);
    WSYS_CloseWindow(window_);
    OB_DestroyWindow(window_);
    delete host_;
    guitest::Exit();
  }
  // Starts a prompt of the type with its feedback installed.
  void Start(int type, void* userData = nullptr) {
    ASSERT_EQ(AP_SetupPrompt(p_, type, points_, userData), 1);
    p_->PointCount = 0;
    ASSERT_EQ(AP_PromptInit(window_), 1);
    AP_InstallPromptFeedback(p_);
    AP_ResetArrowStep();
    p_->DevicePoints[0] = UT_IPoint{-1, -1};
  }
  // A press of the left button at a device point, entered as the loop does.
  void Press(UT_IPoint at, int time, int action = 1) {
    Move(at);
    p_->EventTime = time;
    p_->PressAction = action;
    AP_EnterPoint(p_);
  }
  void Release(UT_IPoint at, int time) {
    Move(at);
    p_->EventTime = time;
    AP_OnPromptRelease(p_);
  }
  void Move(UT_IPoint at) {
    EVT_Event ev{};
    ev.type = EVT_MOTION;
    ev.x = at.x;
    ev.y = at.y;
    AP_OnPromptMotion(&ev, p_, 0, AP_GetSelectClickPending());
  }
  OB_Object* Line(std::vector<UT_Point> pts, int kind = OB_POLYLINE) {
    HV_PolylineObject rec{};
    std::vector<float> xy;
    for (const UT_Point& q : pts) {
      xy.push_back(q.x);
      xy.push_back(q.y);
    }
    rec.geometry.kind = kind;
    rec.geometry.npoints = static_cast<int32_t>(pts.size());
    OB_MakePointList(&rec.geometry.points, rec.geometry.npoints, xy.data());
    OB_Object* out = nullptr;
    EXPECT_EQ(OB_NewPolyline(sheet_, &rec, &out), 0);
    std::free(rec.geometry.points);
    return out;
  }
  std::vector<uint32_t> Picture() {
    GdiPixels px{};
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &px));
    return std::vector<uint32_t>(px.pixels, px.pixels + static_cast<size_t>(px.stride) * px.height);
  }
  OB_Object* Circle(float cx, float cy, float r) {
    HV_ArcObject rec{};
    rec.geometry.closure = OB_ARC_CLOSED;
    rec.geometry.centre = OB_Point{cx, cy, 0};
    rec.geometry.radius1 = rec.geometry.radius2 = r;
    rec.geometry.start = rec.geometry.end = OB_Point{cx + r, cy, 0};
    OB_Object* out = nullptr;
    EXPECT_EQ(OB_NewArc(sheet_, &rec, &out), 0);
    return out;
  }
  HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  OB_Sheet* sheet_ = nullptr;
  PromptContext* p_ = nullptr;
  UT_Point points_[64] = {};
};

}  // namespace

TEST(RelativeLists, RoundHalvesTowardZeroClampAndDropStills) {
  const UT_Point pts[] = {{2.5f, -2.5f}, {2.4f, -2.6f}, {5.5f, 1.0f}, {1e9f, NAN}, {-1e9f, 0}};
  UT_IPoint out[5];
  ASSERT_EQ(AP_RelativePointList(pts, 5, out), 5);
  EXPECT_EQ(out[0].x, 2);
  EXPECT_EQ(out[0].y, -2);  // (2, -2) again is dropped: (2.4, -2.6) rounds to (2, -3)
  EXPECT_EQ(out[1].x, 0);
  EXPECT_EQ(out[1].y, -1);
  EXPECT_EQ(out[2].x, 3);     // 5.5 -> 5
  EXPECT_EQ(out[2].y, 4);     // 1.0 - (-3)
  EXPECT_EQ(out[3].x, 7995);  // clamped to 8000, NaN to -8000
  EXPECT_EQ(out[3].y, -8001);
  EXPECT_EQ(out[4].x, -16000);
  EXPECT_EQ(AP_RoundHalfTowardZero(2.5), 2);
  EXPECT_EQ(AP_RoundHalfTowardZero(-2.5), -2);
  EXPECT_EQ(AP_RoundHalfTowardZero(2.51), 3);
}

TEST_F(PointEntry, ConstraintsMoveTheCursorPoint) {
  struct Case {
    const char* name;
    AP_PointRoutine routine;
    float constraintAngle;
    float ratio;
    UT_IPoint cursor;  // relative to the anchor, device (y downwards)
    UT_IPoint want;
  };
  const Case cases[] = {
      {"angle 45", AP_ConstrainToAngle, 45, 0, {30, -30}, {30, -30}},
      {"angle 90 keeps y", AP_ConstrainToAngle, 90, 0, {7, -40}, {0, -40}},
      {"angle 0 keeps x", AP_ConstrainToAngle, 0, 0, {25, 9}, {25, 0}},
      {"square", AP_ConstrainSquare, 0, 0, {30, -10}, {30, -30}},
      {"square, taller", AP_ConstrainSquare, 0, 0, {-5, 20}, {-20, 20}},
      {"ratio 0.5", AP_ConstrainRatio, 0, 0.5f, {40, 10}, {40, 20}},
      {"ratio 0 leaves it", AP_ConstrainRatio, 0, 0, {40, 10}, {40, 10}},
      {"ratio NaN leaves it", AP_ConstrainRatio, 0, NAN, {40, 10}, {40, 10}},
  };
  Start(9);
  const UT_IPoint anchor{100, 150};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float ratio = c.ratio;
    p_->UserData = &ratio;
    p_->PointRoutine = c.routine;
    p_->ConstraintAngle = c.constraintAngle;
    p_->DeviceAnchor = anchor;
    p_->PointCount = 0;
    p_->DevicePoints[0] = UT_IPoint{anchor.x + c.cursor.x, anchor.y + c.cursor.y};
    EXPECT_EQ(AP_ApplyPointRoutine(p_, 0), 1);
    // Device results are truncated: within a pixel of the exact point.
    EXPECT_NEAR(p_->DevicePoints[0].x - anchor.x, c.want.x, 1);
    EXPECT_NEAR(p_->DevicePoints[0].y - anchor.y, c.want.y, 1);
  }
  // A scale prompt whose last point is the anchor slides with factor 0.0001.
  p_->PointRoutine = AP_ConstrainScale;
  p_->PointCount = 1;
  p_->DevicePoints[0] = anchor;
  p_->DevicePoints[1] = UT_IPoint{anchor.x + 5000, anchor.y};
  AP_ApplyPointRoutine(p_, 0);
  EXPECT_EQ(p_->DevicePoints[1].x, anchor.x);
  // The size reset of a rectangle without width keeps the point.
  AP_SizePrompt size{0, 10};
  p_->UserData = &size;
  p_->PointRoutine = AP_ConstrainSizeRatio;
  p_->PointCount = 0;
  p_->RectangleCentre = anchor;
  p_->DevicePoints[0] = UT_IPoint{anchor.x + 20, anchor.y};
  AP_ApplyPointRoutine(p_, 0);
  EXPECT_EQ(size.Width, 0);
  EXPECT_TRUE(std::isfinite(size.Height));
}

TEST_F(PointEntry, ConstraintAngleRoundsToThePreference) {
  Start(9);
  p_->DeviceAnchor = UT_IPoint{100, 200};
  struct Case {
    float step;
    double degrees;
    float want;
  };
  const Case cases[] = {{45, 50, 45}, {45, 70, 90}, {0, 70, 70}, {0.05f, 33, 33}};
  for (const Case& c : cases) {
    const double a = c.degrees * M_PI / 180;
    p_->DevicePoints[0] = UT_IPoint{100 + static_cast<int>(std::lround(1000 * std::cos(a))),
                                    200 - static_cast<int>(std::lround(1000 * std::sin(a)))};
    AP_SetConstraintAngle(c.step);
    AP_ComputeConstraintAngle(p_, p_->Record);
    EXPECT_NEAR(p_->ConstraintAngle, c.want, 0.1) << c.step << " " << c.degrees;
  }
  // Shift over a midpoint snap: the anchor moves to the snapped point and
  // the constraint follows the snapped segment.
  p_->SnapKindShown = AP_SNAP_MIDPOINT;
  p_->SnapDirection = 30;
  p_->SnapLength = 4;
  p_->SnappedPoint = UT_Point{5, 5};
  AP_ComputeConstraintAngle(p_, p_->Record);
  EXPECT_EQ(p_->ConstraintAngle, 30);
  EXPECT_EQ(p_->DeviceAnchor.x, Dev(5, 5).x);
  EXPECT_EQ(p_->DeviceAnchor.y, Dev(5, 5).y);
  EXPECT_EQ(p_->SavedDeviceAnchor.x, 100);
  EXPECT_EQ(p_->SegmentLength, 4);
}

TEST_F(PointEntry, ReadOutTexts) {
  Start(9);
  p_->ReadOut = 1;
  p_->PointCount = 1;
  p_->WorldPoints[0] = UT_Point{10, 3};
  p_->WorldAnchor = UT_Point{10, 3};
  p_->SnapKindShown = AP_SNAP_POINT;
  p_->SnappedPoint = UT_Point{12.5f, 7.25f};
  char text[256];
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "point: X  12.5       Y  7.25       L  4.931      A  60  ");
  p_->FeedbackKind = 18;
  p_->SnapKindShown = 0;
  p_->DevicePoints[1] = Dev(13, 7);
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  13         Y  7          Radius  5       ");
  p_->FeedbackKind = 10;
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  13         Y  7         W  3          H  4       ");
  // On the window's face (use plane 1) the projected rectangle and the
  // polygon measure in the face's axes: (3, 4) from the previous point is
  // (2 / sqrt 3 x 3, sqrt 3 / 3 x 3 + 4) there.
  p_->Record->UsePlane = 1;
  p_->FeedbackKind = 14;
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  13         Y  7         W  3.464      H  5.732   ");
  p_->FeedbackKind = 9;
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  13         Y  7          Radius  6.697   ");
  p_->FeedbackKind = 10;  // plain rectangles stay plain
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  13         Y  7         W  3          H  4       ");
  p_->Record->UsePlane = 0;
  // In millimetres from the page corner: a page of 200 mm paper over 400
  // world units from (-10, -20): 2 units a millimetre.
  AP_PageSetup* page = AP_GetPageSetup(window_);
  ASSERT_NE(page, nullptr);
  const AP_PageSetup kept = *page;
  page->Active = 1;
  page->PaperWidth = 200;
  const float box[4] = {-10, -20, 390, 260};
  std::copy(box, box + 4, page->PageBox);
  std::copy(box, box + 4, page->DrawingBox);
  AP_SetCoordinateSystem(2);
  AP_SetCoordinateSystemOrigin(0);
  p_->FeedbackKind = 3;
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "       X  11.5       Y  13.5       L  2.5        A  53  ");
  AP_SetCoordinateSystem(0);
  *page = kept;
  p_->FeedbackKind = 2;
  AP_FormatCoords(p_, text, sizeof text);
  EXPECT_STREQ(text, "");
  // Labels with the read-out off name the kind.
  p_->ReadOut = 0;
  p_->SnapKindShown = AP_SNAP_EQUAL_LENGTH;
  AP_SnapLabel(p_, text, sizeof text);
  EXPECT_STREQ(text, "equal length");
}

TEST_F(PointEntry, FeedbackFollowsTheCursorAndErasesToTheBase) {
  GdiPixels px{};
  auto snapshot = [&] {
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &px));
    return std::vector<uint32_t>(px.pixels, px.pixels + static_cast<size_t>(px.stride) * px.height);
  };
  const std::vector<uint32_t> base = snapshot();
  struct Case {
    int type;
    int points;
  };
  // Line, polyline, circle, three-point circle, arc, ellipse, rectangle,
  // parallelogram, projected circle.
  const Case cases[] = {{9, 1},  {12, 3}, {6, 1},  {7, 2},  {3, 2},
                        {25, 1}, {18, 1}, {21, 2}, {29, 1}, {4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Start(c.type);
    // As the loop does: feedback shown while waiting, erased by the entry.
    Move(Dev(3, 3));
    for (int i = 0; i < c.points; ++i) {
      Press(Dev(5.0f + 7 * i, 5.0f + 3 * i), 1000 + 500 * i);
      p_->PressPending = 0;
      AP_RedrawFeedback(p_);
    }
    Move(Dev(22, 17));
    Move(Dev(25, 12));
    EXPECT_FALSE(snapshot() == base);
    AP_EraseFeedback(p_);
    EXPECT_TRUE(snapshot() == base);
    AP_EndPromptSession(window_);
  }
}

TEST_F(PointEntry, ArcPromptsShowTheirArcAndFacesProjectBandsGuidesAndGrid) {
  const std::vector<uint32_t> base = Picture();
  // Any pixel changed within 2 pixels of a world point.
  auto inkNear = [&](UT_Point w) {
    const std::vector<uint32_t> now = Picture();
    GdiPixels px{};
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &px));
    const UT_IPoint d = Dev(w.x, w.y);
    for (int y = d.y - 2; y <= d.y + 2; ++y)
      for (int x = d.x - 2; x <= d.x + 2; ++x)
        if (x >= 0 && y >= 0 && x < px.width && y < px.height &&
            now[size_t(y) * px.stride + x] != base[size_t(y) * px.stride + x])
          return true;
    return false;
  };
  auto enter = [&](std::vector<UT_Point> pts, UT_Point cursor) {
    Move(Dev(3, 3));
    int t = 1000;
    for (const UT_Point& q : pts) {
      Press(Dev(q.x, q.y), t += 500);
      p_->PressPending = 0;
      AP_RedrawFeedback(p_);
    }
    Move(Dev(cursor.x, cursor.y));
  };
  // Ellipse arcs by centre and diameters (type 34) and by two diameter
  // points (35): centre (20, 15), half-axes 10 and 5, the arc from 0 to 90
  // degrees once the start point is in; the far side stays untouched.
  struct Arc {
    int type;
    std::vector<UT_Point> pts;
  };
  const Arc arcs[] = {{34, {{20, 15}, {30, 15}, {20, 20}, {30, 15}}},
                      {35, {{10, 15}, {30, 15}, {20, 20}, {30, 15}}}};
  const double c45 = std::cos(M_PI / 4);
  for (const Arc& a : arcs) {
    SCOPED_TRACE(a.type);
    Start(a.type);
    enter(a.pts, UT_Point{20, 20});
    EXPECT_TRUE(inkNear(UT_Point{float(20 + 10 * c45), float(15 + 5 * c45)}));
    EXPECT_FALSE(inkNear(UT_Point{float(20 - 10 * c45), float(15 - 5 * c45)}));
    AP_EraseFeedback(p_);
    EXPECT_TRUE(Picture() == base);
    AP_EndPromptSession(window_);
  }
  // The circle arc (type 36, centre and start point) shows the whole
  // projected circle, its arc and the line from the centre to the cursor;
  // the arc through three points (type 38) only its arc, in the plain plane.
  Start(36);
  enter({{20, 15}}, UT_Point{25, 15});
  EXPECT_TRUE(inkNear(UT_Point{15, 15}));
  EXPECT_TRUE(inkNear(UT_Point{20, 20}));
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  AP_EndPromptSession(window_);
  Start(36);
  enter({{20, 15}, {25, 15}}, UT_Point{20, 20});
  EXPECT_TRUE(inkNear(UT_Point{15, 15}));
  EXPECT_TRUE(inkNear(UT_Point{20, 10}));
  EXPECT_TRUE(inkNear(UT_Point{20, 17.5f}));
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  AP_EndPromptSession(window_);
  Start(38);
  enter({{25, 15}, {20, 20}}, UT_Point{15, 15});
  EXPECT_TRUE(inkNear(UT_Point{float(20 + 5 * c45), float(15 + 5 * c45)}));
  EXPECT_FALSE(inkNear(UT_Point{20, 10}));
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  AP_EndPromptSession(window_);

  // On a projection face (use plane 1): the guides are the two 30-degree
  // lines and the vertical; the zoom box keeps the crosshair.
  AP_SetCrosshair(1);
  p_->Record->UsePlane = 1;
  Start(9);
  Move(Dev(20, 15));
  const UT_IPoint c = Dev(20, 15);
  auto changed = [&](int x, int y) {
    GdiPixels px{};
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &px));
    const std::vector<uint32_t> now = Picture();
    for (int dy = -1; dy <= 1; ++dy)
      if (now[size_t(y + dy) * px.stride + x] != base[size_t(y + dy) * px.stride + x]) return true;
    return false;
  };
  EXPECT_TRUE(changed(c.x + 40, c.y - 23));
  EXPECT_TRUE(changed(c.x + 40, c.y + 23));
  EXPECT_TRUE(changed(c.x, c.y - 60));
  EXPECT_FALSE(changed(c.x + 60, c.y));
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  p_->CursorKind = 12;
  AP_RedrawFeedback(p_);
  EXPECT_TRUE(changed(c.x + 60, c.y));
  EXPECT_FALSE(changed(c.x + 40, c.y - 23));
  AP_EraseFeedback(p_);
  AP_EndPromptSession(window_);
  // The projected rectangle (type 20, kind 14) runs along the face's axes:
  // its corners are those of the face's projection, not the plain box.
  AP_SetCrosshair(0);
  Start(20);
  enter({{15, 12}}, UT_Point{22, 16});
  UT_Point corners[4];
  const UT_Point a{15, 12}, b = [&] {
    UT_Point w{};
    const UT_IPoint d = Dev(22, 16);
    const UT_Point f{float(d.x), float(d.y)};
    AP_DeviceToWorldPoint(window_, 0, &w, &f);
    return w;
  }();
  ASSERT_EQ(AP_ProjectRectangle(&a, &b, 1, corners), 1);
  EXPECT_TRUE(inkNear(corners[1]));
  EXPECT_TRUE(inkNear(corners[3]));
  EXPECT_FALSE(inkNear(UT_Point{18.5f, 16}));  // the middle of the plain box's top
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  AP_EndPromptSession(window_);
  // A polygon at the cursor (type 13) goes through the face's projection:
  // the vertex 5 units right of the centre comes down the face's slope.
  AP_PolygonPrompt square{4, 5, 0, 0};
  Start(13, &square);
  Move(Dev(20, 15));
  EXPECT_TRUE(inkNear(UT_Point{20 + 4.330f, 15 - 2.5f}));
  EXPECT_FALSE(inkNear(UT_Point{25, 15}));
  AP_EraseFeedback(p_);
  EXPECT_TRUE(Picture() == base);
  AP_EndPromptSession(window_);
  // The grid is isometric: rows 10 apart, columns 2 cos 30 x 10 apart, and
  // every other row shifted by half a column.
  AP_SetGridXSpace(10);
  AP_SetGridYSpace(10);
  AP_SetGridXOrigin(0);
  AP_SetGridYOrigin(0);
  Start(9);
  const float step = float(20 * std::cos(M_PI / 6));
  struct Grid {
    UT_Point at, want;
  };
  const Grid grid[] = {{{step + 1, 1}, {step, 0}},
                       {{step / 2 + 0.5f, 5.5f}, {step / 2, 5}},
                       {{step * 1.5f - 1, 14}, {step * 1.5f, 15}}};
  for (const Grid& g : grid) {
    ASSERT_EQ(AP_SnapGrid(p_, &g.at), 1);
    EXPECT_NEAR(p_->SnappedPoint.x, g.want.x, 1e-3);
    EXPECT_NEAR(p_->SnappedPoint.y, g.want.y, 1e-3);
  }
  p_->Record->UsePlane = 0;
  AP_SetGridXSpace(0);
}

TEST_F(PointEntry, FarZoomCurvesStayOnTheCanvas) {
  // At a zoom of 10^5 the device points are far outside 16 bits: they are
  // clamped before the relative list is built.
  OB_WindowProperties view{};
  view.viewWidth = 40e-5f;
  ASSERT_EQ(OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH), 0);
  float radius = 3;
  Start(30, &radius);
  Move(UT_IPoint{200, 150});
  AP_EraseFeedback(p_);
  const UT_Point centre{0, 0};
  AP_DrawProjectedCurve(p_, &centre, 1e6f, 1e6f, 0, nullptr, nullptr);
  AP_DrawProjectedCurve(p_, &centre, 1e6f, 1e6f, 0, nullptr, nullptr);
}

TEST_F(PointEntry, ZoomDuringADragKeepsOutlinesOnTheirWorldPoints) {
  // One polyline from world (5, 5) to (15, 5), dragged from its start.
  UT_IPoint list[2] = {Dev(5, 5), UT_IPoint{100, 0}};
  AP_DragPolyline line{2, 1, list, nullptr, 0};
  AP_DragOutlines drag{1, &line, 0, nullptr, 0, nullptr, 0, 0, {0, 0}};
  Start(39, &drag);
  float inverse[6];
  ASSERT_EQ(OB_GetWindowInverseTransform(window_, inverse), 0);
  OB_WindowProperties view{};
  view.viewWidth = 20;  // twice the zoom
  view.viewCenter[0] = 10;
  view.viewCenter[1] = 10;
  ASSERT_EQ(OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
  const UT_Transform t{inverse[0], inverse[1], inverse[2], inverse[3], inverse[4], inverse[5]};
  AP_TransformFeedback(p_, &t, 0);
  // The outline is on world (5, 5) to (15, 5) again, at twice the length.
  EXPECT_NEAR(list[0].x, Dev(5, 5).x, 1);
  EXPECT_NEAR(list[0].y, Dev(5, 5).y, 1);
  EXPECT_NEAR(list[1].x, Dev(15, 5).x - Dev(5, 5).x, 1);
  EXPECT_EQ(list[1].y, 0);
}

TEST_F(PointEntry, BackspaceEAndTheMiddleButton) {
  Start(12);
  int moved = 0;
  AP_PromptKey(p_, "d", &moved);  // nothing to withdraw
  EXPECT_EQ(p_->PointCount, 0);
  Press(Dev(5, 5), 1000);
  Press(Dev(10, 5), 2000);
  ASSERT_EQ(p_->PointCount, 2);
  EVT_Event key{};
  key.type = EVT_KEY_PRESS;
  key.key = VK_BACK;
  key.time = 3000;
  AP_OnPromptKey(&key, p_);
  EXPECT_EQ(p_->PointCount, 1);
  EXPECT_EQ(g_prompt, "Enter next point");
  EXPECT_EQ(p_->DeviceAnchor.x, Dev(5, 5).x);
  // The middle button withdraws; 'e' finishes.
  Press(Dev(10, 5), 4000, 2);
  EXPECT_EQ(p_->PointCount, 0);
  EXPECT_EQ(g_prompt, "Enter first point");
  p_->StepStatus = 0;
  AP_PromptKey(p_, "e", &moved);
  EXPECT_EQ(p_->StepStatus, 2);
  p_->StepStatus = 0;
  Press(Dev(10, 5), 5000, 3);  // any other button finishes too
  EXPECT_EQ(p_->StepStatus, 2);
}

TEST_F(PointEntry, ArrowKeysSpeedUpResetAndStayInside) {
  Start(9);
  p_->Pointer = UT_IPoint{200, 150};
  int moved = 0;
  const float want[] = {1, 1.1f, 1.21f, 1.331f};
  for (int i = 0; i < 4; ++i) {
    p_->EventTime = 1000 + 100 * i;
    AP_PromptKey(p_, AP_KEY_RIGHT, &moved);
    EXPECT_EQ(moved, 1);
    EXPECT_NEAR(AP_GetArrowStep(), want[i], 1e-4);
  }
  p_->EventTime = 1300 + 201;
  AP_PromptKey(p_, AP_KEY_RIGHT, &moved);
  EXPECT_EQ(AP_GetArrowStep(), 1);
  // A thousand quick repeats: the step stops at the canvas size and the
  // cursor stays inside.
  for (int i = 0; i < 1000; ++i) {
    p_->EventTime = 2000 + 10 * i;
    AP_PromptKey(p_, i % 2 ? AP_KEY_LEFT : AP_KEY_DOWN, &moved);
    UT_Point world{};
    UT_IPoint at{};
    WSYS_GetCursorPosition(window_, 1, &world, &at);
    p_->Pointer = at;
    ASSERT_GE(at.x, 1);
    ASSERT_LE(at.x, 399);
    ASSERT_GE(at.y, 1);
    ASSERT_LE(at.y, 299);
  }
  EXPECT_LE(AP_GetArrowStep(), 400);
}

TEST_F(PointEntry, ReleasesClicksAndNoClick) {
  // A quick click in a box prompt gives one point and ends it.
  Start(57);
  Press(Dev(5, 5), 1000);
  Release(Dev(5, 5), 1100);
  EXPECT_EQ(p_->StepStatus, 2);
  EXPECT_EQ(p_->PointCount, 1);
  AP_EndPromptSession(window_);
  // A slow drag in a box prompt gives two points.
  Start(57);
  p_->MaximumPoints = 2;
  ASSERT_EQ(AP_PreparePromptPoints(p_), 1);
  Press(Dev(5, 5), 1000);
  Release(Dev(9, 8), 1500);
  EXPECT_EQ(p_->PointCount, 2);
  EXPECT_NEAR(p_->WorldPoints[1].x, 9, 0.1);
  AP_EndPromptSession(window_);
  // NoClick: a quick click cancels a line; a slow drag of 10 pixels gives
  // two points.
  AP_SetNoClick(1);
  Start(9);
  Press(Dev(5, 5), 1000);
  Release(Dev(5, 5), 1150);
  EXPECT_EQ(p_->StepStatus, 3);
  AP_EndPromptSession(window_);
  Start(9);
  Press(UT_IPoint{50, 50}, 1000);
  Release(UT_IPoint{60, 50}, 1600);
  EXPECT_EQ(p_->PointCount, 2);
  EXPECT_EQ(p_->StepStatus, 1);
}

TEST_F(PointEntry, SelectAndDragStartsAfter202Milliseconds) {
  OB_Object* line = Line({{5, 5}, {15, 5}});
  ASSERT_EQ(OB_SelectObject(line), 0);
  AP_SetSelectionMask(0xFFFF);
  p_->Record->SelectionSubmode = 0;
  for (const int gap : {201, 202}) {
    SCOPED_TRACE(gap);
    Start(46);
    Press(Dev(5, 5), 1000);  // the press before
    p_->PointCount = 0;
    p_->DevicePoints[0] = UT_IPoint{-1, -1};
    Press(Dev(5, 5), 1000 + gap);
    const std::vector<uint32_t> clean = Picture();
    AP_RedrawFeedback(p_);  // as the loop does after an entry
    ASSERT_EQ(AP_GetSelectClickPending(), 1);
    Move(UT_IPoint{Dev(5, 5).x + 1, Dev(5, 5).y + 2});  // still on the point
    EXPECT_EQ(AP_GetSelectClickPending(), 1);
    Move(UT_IPoint{Dev(5, 5).x + 20, Dev(5, 5).y});
    EXPECT_EQ(AP_GetSelectClickPending(), 0);
    EXPECT_EQ(p_->FeedbackKind, gap >= 202 ? 39 : 37);
    if (gap >= 202) {
      // The outlines of the selected line follow the pointer and erase to
      // the picture before.
      const auto* drag = static_cast<const AP_DragOutlines*>(p_->UserData);
      ASSERT_NE(drag, nullptr);
      EXPECT_EQ(drag->PolylineCount, 1);
      Move(Dev(12, 14));
      EXPECT_FALSE(Picture() == clean);
      AP_EraseFeedback(p_);
      EXPECT_TRUE(Picture() == clean);
    }
    AP_EndPromptSession(window_);
  }
}

TEST_F(PointEntry, SelectionKeysRecordShortcutsAndEnd) {
  Start(46);
  p_->Pointer = Dev(5, 5);
  EVT_Event key{};
  key.type = EVT_KEY_PRESS;
  key.character = ' ';
  key.time = 1000;
  AP_OnPromptKey(&key, p_);
  int argc = 0;
  char** argv = nullptr;
  const char* name = nullptr;
  AP_GetPendingShortcut(&argc, &argv, &name);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "Select");
  EXPECT_STREQ(argv[1], "-toggle");
  EXPECT_EQ(p_->PointCount, 1);
  EXPECT_EQ(p_->StepStatus, 2);  // ended as a key point
  EXPECT_EQ(p_->WorldPoints[0].x, 5);
}

TEST_F(PointEntry, SnapKeysFindPointsOfTheDrawing) {
  Line({{2, 20}, {12, 20}});
  Line({{20, 2}, {20, 12}});
  Line({{16, 8}, {26, 8}});
  Circle(30, 20, 4);
  Start(12);
  struct Case {
    const char* key;
    UT_Point at;
    UT_Point want;
  };
  const Case cases[] = {
      {"p", {11.5f, 19.6f}, {12, 20}},  // end point
      {"m", {6, 20.5f}, {7, 20}},       // midpoint
      {"i", {20.3f, 8.4f}, {20, 8}},    // two lines meet
      {"c", {34.2f, 20}, {30, 20}},     // circle centre
      {"t", {30, 24.5f}, {30, 24}},     // touching the circle towards the pointer
      {"a", {3, 3}, {3, 3}},            // the cursor itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const int before = p_->PointCount;
    p_->Pointer = Dev(c.at.x, c.at.y);
    EVT_Event key{};
    key.type = EVT_KEY_PRESS;
    key.character = static_cast<unsigned char>(c.key[0]);
    key.time = 1000;
    AP_OnPromptKey(&key, p_);
    ASSERT_EQ(p_->PointCount, before + 1);
    EXPECT_NEAR(p_->WorldPoints[before].x, c.want.x, 1e-3);
    EXPECT_NEAR(p_->WorldPoints[before].y, c.want.y, 1e-3);
  }
  // Nothing near: the count stays.
  const int before = p_->PointCount;
  p_->Pointer = Dev(38, 2);
  int moved = 0;
  AP_PromptKey(p_, "p", &moved);
  EXPECT_EQ(p_->SnappedPointSet, 0);
  EXPECT_EQ(p_->PointCount, before);
}

TEST_F(PointEntry, TangentFromAnEnteredPoint) {
  Circle(20, 15, 5);
  Start(9);
  Press(Dev(5, 15), 1000);
  // The touch near the upper tangent point, refined to the tangent.
  const UT_Point at{18.5f, 19.9f};
  ASSERT_EQ(AP_SnapTouch(p_, &at), 1);
  ASSERT_EQ(AP_SnapTangent(p_, &at), 1);
  // From (5, 15) at distance 15 from the centre: the tangent point lies at
  // angle acos(5 / 15) from the direction back to the point.
  const double beta = std::acos(5.0 / 15.0);
  EXPECT_NEAR(p_->SnappedPoint.x, 20 + 5 * std::cos(M_PI - beta), 1e-3);
  EXPECT_NEAR(p_->SnappedPoint.y, 15 + 5 * std::sin(M_PI - beta), 1e-3);
}

TEST_F(PointEntry, ATangentAfterATouchBecomesTheLineTouchingBothCircles) {
  Circle(10, 15, 3);
  Circle(30, 15, 5);
  AP_SetSnapOn(AP_SNAP_TOUCH, 1);
  Start(9);
  // Each point as the loop takes it: motion, gravity search, press, end of step.
  auto enter = [&](UT_Point at, int time) {
    Move(Dev(at.x, at.y));
    AP_SnapAtPointer(p_);
    const int shown = p_->SnapKindShown;
    p_->EventTime = time;
    p_->PressAction = 1;
    AP_EnterPoint(p_);
    EXPECT_EQ(AP_FinishPromptStep(window_, p_), 1);
    return shown;
  };
  EXPECT_EQ(enter({10, 18.3f}, 1000), AP_SNAP_TOUCH);
  EXPECT_EQ(p_->SavedCurveValid, 1);
  EXPECT_EQ(enter({30, 20.3f}, 2000), AP_SNAP_TANGENT);
  EXPECT_EQ(p_->SavedCurveValid, 0);
  ASSERT_EQ(p_->PointCount, 2);
  // The outer tangent above both centres: its normal n has
  // n . (c2 - c1) = -(r2 - r1), so n = (-0.1, sqrt(0.99)).
  const double nx = -0.1, ny = std::sqrt(0.99);
  EXPECT_NEAR(p_->WorldPoints[0].x, 10 + 3 * nx, 1e-3);
  EXPECT_NEAR(p_->WorldPoints[0].y, 15 + 3 * ny, 1e-3);
  EXPECT_NEAR(p_->WorldPoints[1].x, 30 + 5 * nx, 1e-3);
  EXPECT_NEAR(p_->WorldPoints[1].y, 15 + 5 * ny, 1e-3);
  // The device copies and the anchor follow; scripts see the last click.
  EXPECT_EQ(p_->DevicePoints[1].x, Dev(p_->WorldPoints[1].x, p_->WorldPoints[1].y).x);
  EXPECT_FLOAT_EQ(p_->WorldAnchor.y, p_->WorldPoints[1].y);
  EXPECT_NEAR(AP_GetScriptPoint().x, 29.5, 0.05);
  EXPECT_NEAR(AP_GetScriptPoint().y, 20, 0.05);
}

TEST_F(PointEntry, GravityOrderTiesQuartersAndSwitches) {
  p_->Record->WindowMode = AP_MODE_AUTHOR;
  Line({{0, 10}, {10, 10}});
  Line({{5, 5}, {5, 15}});
  Start(9);
  auto snapAt = [&](UT_Point at) {
    p_->Pointer = Dev(at.x, at.y);
    p_->DevicePoints[p_->PointCount] = p_->Pointer;
    AP_SnapAtPointer(p_);
    return p_->SnapKindShown;
  };
  // The end point (10, 10) and the crossing (5, 10) are 2.5 away: the point wins.
  AP_SetSnapOn(AP_SNAP_POINT, 1);
  AP_SetSnapOn(AP_SNAP_INTERSECTION, 1);
  EXPECT_EQ(snapAt(UT_Point{7.5f, 10}), AP_SNAP_POINT);
  EXPECT_NEAR(p_->SnappedPoint.x, 10, 1e-4);
  EXPECT_EQ(snapAt(UT_Point{5.5f, 10}), AP_SNAP_INTERSECTION);
  // GravityOn off and fine zoom give the raw point: the marker goes.
  AP_SetGravityOn(0);
  EXPECT_EQ(snapAt(UT_Point{7.5f, 10}), AP_SNAP_INTERSECTION);  // nothing changes
  EXPECT_EQ(p_->SnappedPointSet, 0);
  AP_SetGravityOn(1);
  p_->Record->FineZoom = 1;
  EXPECT_EQ(p_->SnapSearchRunning, 0);
  p_->Record->FineZoom = 0;
  // A mouse message already waiting stops the search before the point search.
  PostMessageA(host_->child, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(snapAt(UT_Point{7.5f, 10}), AP_SNAP_NONE);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  AP_SetSnapOn(AP_SNAP_POINT, 0);
  AP_SetSnapOn(AP_SNAP_INTERSECTION, 0);
  // Grid: wins only within a quarter of the tolerance (4 world units).
  AP_SetSnapOn(AP_SNAP_GRID, 1);
  AP_SetGridXSpace(10);
  AP_SetGridYSpace(10);
  AP_SetGridXOrigin(0);
  AP_SetGridYOrigin(0);
  EXPECT_EQ(snapAt(UT_Point{20.6f, 20.5f}), AP_SNAP_GRID);
  EXPECT_NEAR(p_->SnappedPoint.x, 20, 1e-4);
  EXPECT_EQ(snapAt(UT_Point{21.5f, 20}), AP_SNAP_NONE);
  // Only author windows, and never in selection prompts.
  p_->Record->WindowMode = AP_MODE_RUNTIME_REDLINE;
  EXPECT_EQ(snapAt(UT_Point{20.5f, 20}), AP_SNAP_NONE);
  p_->Record->WindowMode = AP_MODE_AUTHOR;
  p_->FeedbackKind = 37;
  EXPECT_EQ(snapAt(UT_Point{20.5f, 20}), AP_SNAP_NONE);
  p_->FeedbackKind = 3;
  AP_SetGridXSpace(0);
  EXPECT_EQ(snapAt(UT_Point{20.5f, 20}), AP_SNAP_NONE);
}

TEST(Tangents, ContinuationEndsWithinItsRounds) {
  // Random pairs of circles and arcs: every call returns, and a success
  // gives a line that touches both curves.
  std::mt19937 rng(46);
  std::uniform_real_distribution<float> u(-50, 50), r(0.5f, 20);
  int found = 0;
  for (int i = 0; i < 300; ++i) {
    OB_ArcGeometry a{}, b{};
    a.closure = b.closure = OB_ARC_CLOSED;
    a.centre = OB_Point{u(rng), u(rng), 0};
    b.centre = OB_Point{u(rng), u(rng), 0};
    a.radius1 = a.radius2 = r(rng);
    b.radius1 = r(rng);
    b.radius2 = b.radius1 * 0.5f;
    a.start = a.end = OB_Point{a.centre.x + a.radius1, a.centre.y, 0};
    b.start = b.end = OB_Point{b.centre.x + b.radius1, b.centre.y, 0};
    UT_Point p0{a.centre.x, a.centre.y + a.radius1}, p1{b.centre.x, b.centre.y + b.radius2};
    if (AP_TangentBetweenCurves(&a, &b, &p0, &p1)) {
      ++found;
      // p0 lies on a, and the line p0-p1 is perpendicular to a's radius there.
      const double dx = p1.x - p0.x, dy = p1.y - p0.y;
      const double rx = p0.x - a.centre.x, ry = p0.y - a.centre.y;
      EXPECT_NEAR(std::hypot(rx, ry), a.radius1, 1e-2 * a.radius1);
      EXPECT_NEAR((dx * rx + dy * ry) / (std::hypot(dx, dy) * std::hypot(rx, ry) + 1e-9), 0, 1e-2);
    }
  }
  EXPECT_GT(found, 0);
  // A point inside the curve has no tangent.
  OB_ArcGeometry c{};
  c.radius1 = c.radius2 = 5;
  const UT_Point inside{1, 1};
  UT_Point out{};
  EXPECT_EQ(AP_TangentPoint(&c, &inside, nullptr, &out), 0);
}

TEST_F(PointEntry, ReturnEntersTheSnappedWorldPointAsItIs) {
  Start(9);
  Move(Dev(3, 3));
  p_->SnapKindShown = AP_SNAP_POINT;
  p_->SnappedPoint = UT_Point{12.25f, 7.5f};
  AP_OnPromptReturn(p_);
  ASSERT_EQ(p_->PointCount, 1);
  EXPECT_EQ(p_->WorldPoints[0].x, 12.25f);
  EXPECT_EQ(p_->WorldPoints[0].y, 7.5f);
  EXPECT_EQ(p_->CursorPointHidden, 1);
  // Without a snap the point under the cursor is entered.
  p_->SnapKindShown = 0;
  Move(Dev(20, 10));
  AP_OnPromptReturn(p_);
  ASSERT_EQ(p_->PointCount, 2);
  EXPECT_NEAR(p_->WorldPoints[1].x, 20, 0.1);
  EXPECT_NEAR(p_->WorldPoints[1].y, 10, 0.1);
}

TEST_F(PointEntry, DragOutlinesMoveRotateScaleAndErase) {
  GdiPixels px{};
  auto snapshot = [&] {
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &px));
    return std::vector<uint32_t>(px.pixels, px.pixels + static_cast<size_t>(px.stride) * px.height);
  };
  const std::vector<uint32_t> base = snapshot();
  UT_IPoint list[3] = {Dev(5, 5), UT_IPoint{60, 0}, UT_IPoint{0, -40}};
  unsigned char fixed[3] = {1, 0, 0};
  AP_DragPolyline line{3, 0, list, fixed, 0};
  const UT_IPoint c = Dev(20, 15);
  AP_DragArc arc{30,
                 static_cast<int16_t>(c.x),
                 static_cast<int16_t>(c.y),
                 static_cast<int16_t>(c.x + 30),
                 static_cast<int16_t>(c.y),
                 static_cast<int16_t>(c.x),
                 static_cast<int16_t>(c.y - 30),
                 1,
                 1};
  AP_DragEllipse ellipse{{40, 0},
                         {0, 20},
                         static_cast<int16_t>(c.x),
                         static_cast<int16_t>(c.y),
                         static_cast<int16_t>(c.x + 40),
                         static_cast<int16_t>(c.y),
                         static_cast<int16_t>(c.x + 40),
                         static_cast<int16_t>(c.y),
                         0,
                         1,
                         0};
  AP_DragOutlines drag{
      1,       &line, 1, &arc, 1, &ellipse, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y),
      {20, 15}};
  for (const int type : {39, 40, 44, 45}) {
    SCOPED_TRACE(type);
    Start(type, &drag);
    Move(Dev(8, 8));
    Press(Dev(10, 10), 1000);
    p_->PressPending = 0;
    AP_RedrawFeedback(p_);
    Move(Dev(14, 12));
    Move(Dev(16, 20));
    EXPECT_FALSE(snapshot() == base);
    AP_EraseFeedback(p_);
    EXPECT_TRUE(snapshot() == base);
    AP_EndPromptSession(window_);
  }
}

TEST_F(PointEntry, IntersectionWithTheArcBeingDrawn) {
  Line({{0, 18}, {40, 18}});
  Start(3);  // arc by centre, start and end
  Press(Dev(20, 15), 1000);
  Press(Dev(25, 15), 2000);
  ASSERT_EQ(p_->PointCount, 2);
  p_->Pointer = Dev(24.3f, 18.3f);
  int moved = 0;
  AP_PromptKey(p_, "i", &moved);
  ASSERT_EQ(p_->SnappedPointSet, 1);
  // The circle of radius 5 about (20, 15) meets y = 18 at x = 20 +- 4.
  EXPECT_NEAR(p_->SnappedPoint.x, 24, 1e-3);
  EXPECT_NEAR(p_->SnappedPoint.y, 18, 1e-3);
  EXPECT_EQ(p_->SnapDirection, 180);  // the segment's direction, first end seen from the second
  AP_EndPromptSession(window_);

  // The ellipse of an arc by diameters (type 34) once its three points are
  // in: centre (20, 15), half-axes 10 and 5; y = 18 meets it at
  // x = 20 + 10 sqrt(1 - (3/5)^2) = 28.
  Start(34);
  Press(Dev(20, 15), 1000);
  Press(Dev(30, 15), 2000);
  Press(Dev(20, 20), 3000);
  ASSERT_EQ(p_->PointCount, 3);
  p_->Pointer = Dev(27.6f, 18.4f);
  AP_PromptKey(p_, "i", &moved);
  ASSERT_EQ(p_->SnappedPointSet, 1);
  EXPECT_NEAR(p_->SnappedPoint.x, 28, 1e-3);
  EXPECT_NEAR(p_->SnappedPoint.y, 18, 1e-3);
  AP_EndPromptSession(window_);

  // A drag of one polyline and one arc (radius 50 pixels, 5 units): the
  // circle where the cursor has moved it, here 5 units right.
  const UT_IPoint c = Dev(20, 15);
  UT_IPoint list[2] = {c, UT_IPoint{30, 0}};
  AP_DragPolyline line{2, 1, list, nullptr, 0};
  AP_DragArc arc{50, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y),
                 static_cast<int16_t>(c.x + 50), static_cast<int16_t>(c.y),
                 static_cast<int16_t>(c.x + 50), static_cast<int16_t>(c.y), 1, 1};
  AP_DragOutlines drag{1, &line, 1, &arc, 0, nullptr, 0, 0, {0, 0}};
  Start(39, &drag);  // drag of objects (kind 4)
  ASSERT_EQ(p_->FeedbackKind, 4);
  Press(Dev(20, 15), 1000);
  Move(Dev(25, 15));
  // The moved circle about (25, 15) meets y = 18 at x = 25 + 4.
  const UT_Point near{28.7f, 18.3f};
  p_->Pointer = Dev(near.x, near.y);
  ASSERT_EQ(AP_SnapIntersection(p_, &near), 1);
  EXPECT_NEAR(p_->SnappedPoint.x, 29, 2e-2);
  EXPECT_NEAR(p_->SnappedPoint.y, 18, 2e-2);
}

TEST_F(PointEntry, PerpendicularAndEqualLengthAfterASegment) {
  p_->Record->WindowMode = AP_MODE_AUTHOR;
  Start(12);
  Press(Dev(0, 10), 1000);
  Press(Dev(10, 10), 2000);
  ASSERT_EQ(p_->SegmentDirection, 0);
  ASSERT_NEAR(p_->SegmentLength, 10, 1e-4);
  auto snapAt = [&](UT_IPoint at) {
    p_->Pointer = at;
    p_->DevicePoints[p_->PointCount] = at;
    AP_SnapAtPointer(p_);
    return p_->SnapKindShown;
  };
  // One pixel off the vertical through the anchor, 16 units up (0.36
  // degree): perpendicular to the last segment.
  AP_SetSnapOn(AP_SNAP_PERPENDICULAR, 1);
  EXPECT_EQ(snapAt(UT_IPoint{Dev(10, 26).x + 1, Dev(10, 26).y}), AP_SNAP_PERPENDICULAR);
  EXPECT_NEAR(p_->SnappedPoint.x, 10, 1e-3);
  EXPECT_EQ(snapAt(UT_IPoint{Dev(13, 16).x, Dev(13, 16).y}), AP_SNAP_NONE);  // 26 degrees off
  AP_SetSnapOn(AP_SNAP_PERPENDICULAR, 0);
  // A point about as far from the last point as the last segment is long.
  AP_SetSnapOn(AP_SNAP_EQUAL_LENGTH, 1);
  EXPECT_EQ(snapAt(Dev(16, 18.2f)), AP_SNAP_EQUAL_LENGTH);
  EXPECT_NEAR(AP_Distance(p_->SnappedPoint.x, p_->SnappedPoint.y, 10, 10), 10, 1e-3);
  EXPECT_EQ(snapAt(Dev(18, 18)), AP_SNAP_NONE);  // 11.3 away: more than 5 pixels off
}

TEST_F(PointEntry, PickingAModelObjectGivesItsSegmentAndAttributes) {
  OB_Object* line = Line({{5, 5}, {15, 5}, {15, 12}});
  HV_PolylineObject* data = nullptr;
  ASSERT_EQ(OB_GetPolylineData(line, &data), 0);
  data->line.lineWidth = 2.5f;
  OB_LineAttributes copy{};
  std::string text = "Pick the pipe";
  AP_PickRequest request{};
  request.KindMask = 0xFFFF;
  request.FirstHit = 1;
  request.Line = &copy;
  request.PromptText = text.c_str();
  Start(50, &request);
  EXPECT_STREQ(AP_PromptTextFor(p_, 0), "Pick the pipe");
  Press(Dev(7, 5), 1000);
  EXPECT_EQ(p_->StepStatus, 2);
  EXPECT_EQ(request.Object, line);
  EXPECT_EQ(request.Angle, 0);  // from the nearer end (5, 5)
  EXPECT_NEAR(request.Length, 10, 1e-4);
  EXPECT_EQ(copy.lineWidth, 2.5f);
  OB_FreeLineAttributes(&copy, OB_LINE_ALL, 0);
  AP_EndPromptSession(window_);
  // Nothing under the point: ended without result.
  AP_PickRequest none{};
  none.KindMask = 0xFFFF;
  Start(50, &none);
  Press(Dev(30, 25), 1000);
  EXPECT_EQ(p_->StepStatus, 4);
  EXPECT_EQ(none.Object, nullptr);
}
