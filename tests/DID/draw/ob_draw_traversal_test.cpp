// The object-model traversal seen through the recording device: list order,
// kind masks, colour overrides, draw modes and selection marks, group
// visibility and blink phases, the interrupt callback, closed figures and
// symbol instances. Every polyline is a two-point line whose first point
// names it in the recorded lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/ob_draw.h"
#include "geom/hitrgn.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_boxindex.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_drawstate.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "tests/DID/draw/recording_device.h"

namespace {

class TraversalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window), 0);
    OB_PutWindowSize(window, 200, 100);
    OB_WindowProperties p{};
    p.viewWidth = 200;
    p.viewCenter[0] = 100;
    p.viewCenter[1] = 50;
    OB_PutWindowProperties(window, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
    window->state |= OB_WINDOW_VIEW_CHANGED;
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
    device.detail = true;
    sheet = AddSheet("one");
    OB_SetApplicationMode(0);
    OB_SetBlinkPending(0);
  }
  void TearDown() override {
    DID_Term(ctx);
    OB_DestroyApplication();
    OB_SetApplicationMode(0);
  }

  OB_Sheet* AddSheet(const char* name) {
    OB_SheetProperties props{};
    props.name = const_cast<char*>(name);
    props.scale = 1.0f;
    OB_Sheet* s = nullptr;
    EXPECT_EQ(OB_AddSheet(window, nullptr, &props, &s), 0);
    if (s) s->properties.visibility = 1;
    return s;
  }

  // A line from (x, y) to (x + length, y).
  OB_Object* Line(OB_Sheet* into, float x, float y, int figurePart = OB_FIGURE_NONE,
                  float length = 10) {
    OB_Point points[2] = {{x, y, 0}, {x + length, y, 0}};
    HV_PolylineObject r{};
    r.geometry = {OB_POLYLINE, 2, points, nullptr};
    r.line = OB_SheetDefaultsOf(into)->line;
    r.line.lineType = 1;
    r.fill = OB_SheetDefaultsOf(into)->fill;
    r.fill.edgeVisibility = 1;
    OB_Object* o = nullptr;
    EXPECT_EQ(OB_NewPolyline(into, &r, &o), 0);
    if (o) o->figurePart = figurePart;
    return o;
  }

  int Draw(void* object = nullptr) {
    device.Take();
    return OB_DrawObject(ctx, object ? object : window, 0, 0, 0, nullptr, 0);
  }

  // The recorded lines that start with `slot`.
  std::vector<std::string> Lines(const char* slot) {
    std::vector<std::string> out;
    for (const std::string& l : device.Take())
      if (l.rfind(slot, 0) == 0) out.push_back(l);
    return out;
  }

  // A symbol library attached to the window holding one line at (0, 0).
  OB_Sheet* Library() {
    OB_SheetProperties props{};
    props.type = OB_SHEET_LIBRARY;
    props.scale = 1.0f;
    OB_Sheet* library = OB_NewSheet(&props);
    EXPECT_NE(library, nullptr);
    if (library == nullptr) return nullptr;
    library->properties.visibility = 1;
    EXPECT_EQ(OB_AttachLibrarySheet(window, library, "lib.cgm", "sym"), 0);
    Line(library, 0, 0);
    OB_RecomputeSheetExtent(library);
    return library;
  }

  // An instance of the library at (x, y), twice its size, in `colour`.
  OB_Object* Instance(OB_Sheet* library, float x, float y, OB_ColorEntry* colour = nullptr) {
    HV_SymbolInstanceObject data{};
    data.symbol = library;
    data.insertX = x;
    data.insertY = y;
    data.xScale = data.yScale = 2;
    data.baseVector[0] = 1;
    data.upVector[1] = 1;
    data.display.color = colour;
    OB_Object* instance = nullptr;
    EXPECT_EQ(OB_NewSymbolInstance(sheet, &data, &instance), 0);
    return instance;
  }

  // Draws the window clipped to the window-coordinate box; the polygons drawn.
  std::vector<std::string> DrawClipped(float x1, float y1, float x2, float y2,
                                       OB_DrawHookFn hook = nullptr) {
    device.Take();
    const UT_Point c1{x1, y1}, c2{x2, y2};
    OB_DrawObjectClipped(ctx, window, 0, 0, &c1, &c2, -1, hook);
    return Lines("DrawPolygon");
  }

  OB_Group* Group(OB_Sheet* in, const char* name, int visibility, const char* colour,
                  const char* flash) {
    OB_GroupProperties props{};
    props.name = const_cast<char*>(name);
    props.visibility = visibility;
    props.color = const_cast<char*>(colour);
    props.flashColor = const_cast<char*>(flash);
    OB_Group* g = nullptr;
    EXPECT_EQ(OB_AddGroup(in, &props, &g), 0);
    return g;
  }

  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
  DID_Context* ctx = nullptr;
  RecordingDevice device;
};

// "DrawPolygon 2 0 <style> 1 0 [x,y x+10,y] <ov>" without the style field.
bool DrewLine(const std::string& line, float x, float y, const std::string& ov = "ov=0") {
  std::ostringstream points;
  points << '[' << x << ',' << y << ' ' << x + 10 << ',' << y << "] " << ov;
  return line.rfind("DrawPolygon 2 0 ", 0) == 0 && line.size() >= points.str().size() &&
         line.compare(line.size() - points.str().size(), std::string::npos, points.str()) == 0;
}

TEST_F(TraversalTest, WindowsDrawSheetsAndObjectsInListOrder) {
  Line(sheet, 10, 10);
  Line(sheet, 10, 20);
  OB_Object* hidden = Line(sheet, 10, 30);
  hidden->state |= OB_OBJECT_HIDDEN;
  OB_Sheet* second = AddSheet("two");
  Line(second, 50, 40);
  OB_Sheet* invisible = AddSheet("three");
  Line(invisible, 60, 40);
  invisible->properties.visibility = 0;

  Draw();
  const std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 10)) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 20)) << lines[1];
  EXPECT_TRUE(DrewLine(lines[2], 50, 40)) << lines[2];

  // A window without sheets draws nothing and succeeds; a kind mask without
  // the polyline bit draws nothing.
  OB_Window* empty = nullptr;
  ASSERT_EQ(OB_CreateWindow(&empty), 0);
  EXPECT_EQ(Draw(empty), 0);
  EXPECT_TRUE(Lines("DrawPolygon").empty());
  device.Take();
  OB_DrawObjectClipped(ctx, sheet, 0, 0, nullptr, nullptr, ~0x40, nullptr);
  EXPECT_TRUE(Lines("DrawPolygon").empty());
  OB_DrawObjectClipped(ctx, sheet, 0, 0, nullptr, nullptr, 0x40, nullptr);
  EXPECT_EQ(Lines("DrawPolygon").size(), 2u);

  // Errors of the entry point.
  EXPECT_EQ(OB_DrawObject(nullptr, window, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(OB_DrawObject(ctx, nullptr, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  OB_Sheet* loose = OB_NewSheet(nullptr);
  EXPECT_EQ(OB_DrawObject(ctx, loose, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_DestroySheet(loose);
}

TEST_F(TraversalTest, ColourOverridesOfSheetsGroupsAndSelection) {
  // The sheet's colour name overrides every object; the override ends with
  // the sheet.
  OB_Object* a = Line(sheet, 10, 10);
  OB_SheetProperties colour{};
  colour.colorName = const_cast<char*>("blue");
  OB_PutSheetProperties(sheet, &colour, OB_SP_COLOR_NAME);
  Draw();
  std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 10, "ov=16:0,0,255")) << lines[0];
  OB_SheetProperties none{};
  OB_PutSheetProperties(sheet, &none, OB_SP_COLOR_NAME);

  struct Case {
    const char* name;
    uint32_t mode;   // application mode
    uint32_t state;  // object state bits
    bool pointsOn;   // its points selected
    const char* ov;  // override while drawn
    size_t marks;    // selection-mark calls
  } cases[] = {
      {"plain", 0, 0, false, "ov=0", 0},
      {"selected, mode 0: own colours and marks", 0, OB_OBJECT_SELECTED, true, "ov=0", 1},
      {"selected, mode 1: select colour, no marks", OB_SELECT_HIGHLIGHT_COLOR, OB_OBJECT_SELECTED,
       true, "ov=4:255,0,0", 0},
      {"partly selected, mode 1: marks", OB_SELECT_HIGHLIGHT_COLOR, OB_OBJECT_PARTLY_SELECTED, true,
       "ov=0", 1},
      {"selected, mode 2: marks not drawn", OB_SELECT_HIGHLIGHT_STYLE, OB_OBJECT_SELECTED, true,
       "ov=0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OB_SetApplicationMode(c.mode);
    a->state = c.state;
    OB_SetPointsSelected(a, c.pointsOn ? 1 : 0);
    a->state = c.state;
    Draw();
    const std::vector<std::string> all = device.Take();
    std::vector<std::string> polys, marks;
    for (const std::string& l : all) {
      if (l.rfind("DrawPolygon", 0) == 0) polys.push_back(l);
      if (l.rfind("DrawPointMarks", 0) == 0) marks.push_back(l);
    }
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_TRUE(DrewLine(polys[0], 10, 10, c.ov)) << polys[0];
    ASSERT_EQ(marks.size(), c.marks);
    if (c.marks) {
      EXPECT_EQ(marks[0], "DrawPointMarks 2 [10,10 20,10]");
    }
  }
  OB_SetApplicationMode(0);
  a->state = 0;

  // A group's highlight colour; the override is put back after the object.
  OB_Group* g = Group(sheet, "hi", 1, "green", nullptr);
  OB_SetObjectGroup(a, g);
  Line(sheet, 10, 20);
  Draw();
  lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 10, "ov=8:0,255,0")) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 20)) << lines[1];
}

TEST_F(TraversalTest, BlinkingAndFlashingGroupsFollowTheWindowPhase) {
  OB_Object* blink = Line(sheet, 10, 10);
  OB_Object* flash = Line(sheet, 10, 20);
  OB_Object* flashLit = Line(sheet, 10, 30);
  OB_SetObjectGroup(blink, Group(sheet, "blink", 2, nullptr, nullptr));
  OB_SetObjectGroup(flash, Group(sheet, "flash", 3, nullptr, "blue"));
  OB_SetObjectGroup(flashLit, Group(sheet, "lit", 3, "yellow", "blue"));
  OB_Group* hiddenGroup = Group(sheet, "hidden", 0, nullptr, nullptr);
  OB_SetObjectGroup(Line(sheet, 10, 40), hiddenGroup);

  // Phase 1 (on): all but the hidden group drawn in their own or highlight
  // colours, and the blink timer is asked for.
  window->properties.displayMode = 1;
  OB_SetBlinkPending(0);
  Draw();
  std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 10)) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 20)) << lines[1];
  EXPECT_TRUE(DrewLine(lines[2], 10, 30, "ov=8:255,255,0")) << lines[2];
  EXPECT_EQ(OB_GetBlinkPending(), 1);

  // Phase 2 (off): the blinking group is not drawn, the flashing one takes
  // its second colour unless it has a highlight colour.
  window->properties.displayMode = 2;
  OB_SetBlinkPending(0);
  Draw();
  lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 20, "ov=32:0,0,255")) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 30, "ov=8:255,255,0")) << lines[1];
  EXPECT_EQ(OB_GetBlinkPending(), 1);
}

int g_calls = 0;
int g_stopAt = 0;
int Interrupt(void* data) {
  ++g_calls;
  *static_cast<int*>(data) += 1;
  return g_calls == g_stopAt ? 1 : 0;
}

TEST_F(TraversalTest, InterruptCallbackEveryIntervalThObjectStopsTheWalk) {
  for (int i = 0; i < 7; ++i) Line(sheet, 10, 5 + 10 * i);
  OB_Sheet* second = AddSheet("two");
  Line(second, 100, 50);
  int data = 0;
  struct Case {
    int interval, stopAt;
    size_t drawn;
    int calls;
  } cases[] = {
      {3, 0, 8, 4},  // before objects 0, 3, 6 of the first sheet, 0 of the second
      {3, 3, 6, 3},  // the third call stops before object 6; no further sheet
      {0, 0, 8, 8},  // an interval below 1 counts as 1
      {1, 1, 0, 1},  // stopped before the first object
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval * 10 + c.stopAt);
    g_calls = 0;
    g_stopAt = c.stopAt;
    OB_SetWindowInterruptCallback(window, Interrupt, &data, c.interval);
    window->interruptInterval = c.interval;
    Draw();
    EXPECT_EQ(Lines("DrawPolygon").size(), c.drawn);
    EXPECT_EQ(g_calls, c.calls);
  }
  OB_SetWindowInterruptCallback(window, nullptr, nullptr, 1);
}

TEST_F(TraversalTest, AClosedFigureIsDrawnOnceAsOneOutline) {
  // Three lines forming a figure, then a plain line.
  Line(sheet, 10, 10, OB_FIGURE_FIRST);
  Line(sheet, 20, 20, OB_FIGURE_MORE);
  Line(sheet, 30, 30, OB_FIGURE_MORE);
  Line(sheet, 50, 50);
  Draw();
  const std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 2u);
  // All six points joined and closed back to the first.
  EXPECT_EQ(lines[0].rfind("DrawPolygon 7 0 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("[10,10 20,10 20,20 30,20 30,30 40,30 10,10]"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 50, 50)) << lines[1];
  // Drawing a later part alone draws the figure again.
  OB_ListLink* third = sheet->objects.head->next->next;
  Draw(OB_RecordOfLink(third));
  EXPECT_EQ(Lines("DrawPolygon").size(), 1u);
}

TEST_F(TraversalTest, SymbolInstancesDrawTheirLibraryInPlaceAndColour) {
  OB_Sheet* library = Library();
  ASSERT_NE(library, nullptr);
  OB_ColorEntry* blue = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "blue", &blue));
  OB_Object* instance = Instance(library, 50, 40, blue);
  ASSERT_NE(instance, nullptr);

  // The library's line lands at the insertion point in the symbol colour;
  // the library sheet itself is not drawn at its own place. The device sees
  // library coordinates: the placement is the context's transform.
  Draw();
  std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(DrewLine(lines[0], 0, 0, "ov=64:0,0,255")) << lines[0];
  EXPECT_FLOAT_EQ(ctx->windowView.a, 1.0f);  // the sheet placement is back

  // The instance's group colour wins over the symbol colour.
  OB_SetObjectGroup(instance, Group(sheet, "g", 1, "green", nullptr));
  Draw();
  lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(DrewLine(lines[0], 0, 0, "ov=8:0,255,0")) << lines[0];

  // Display word 1 hides the instance.
  static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(instance))->display.display = 1;
  Draw();
  EXPECT_TRUE(Lines("DrawPolygon").empty());
}

int g_hookCalls = 0;
void CountHook() {
  ++g_hookCalls;
}

// Callbacks that move the clip far from every object.
DID_Context* g_clipContext = nullptr;
int MoveClipAway(void*) {
  DID_SetClipRect(g_clipContext, 1000, 1000, 1001, 1001);
  return 0;
}
void MoveClipAwayHook() {
  MoveClipAway(nullptr);
}

// A sheet's only member has the sheet's extent as its box, and the extent
// was just found meeting the clip; a callback run before the member (the
// interrupt callback or the hook) may move the clip, and the member is
// then tested against the clip it moved to.
TEST_F(TraversalTest, ACallbackBeforeASheetsOnlyMemberMayMoveTheClipAwayFromIt) {
  Line(sheet, 10, 5);
  OB_RecomputeSheetExtent(sheet);
  g_clipContext = ctx;
  Draw();
  EXPECT_EQ(Lines("DrawPolygon").size(), 1u);
  OB_SetWindowInterruptCallback(window, MoveClipAway, nullptr, 1);
  Draw();
  EXPECT_TRUE(Lines("DrawPolygon").empty());
  OB_SetWindowInterruptCallback(window, nullptr, nullptr, 1);
  window->state |= OB_WINDOW_VIEW_CHANGED;  // the view's clip again
  device.Take();
  OB_DrawObject(ctx, window, 0, 0, 0, MoveClipAwayHook, 0);
  EXPECT_TRUE(Lines("DrawPolygon").empty());
}

TEST_F(TraversalTest, AClipMeetingOneObjectVisitsOnlyThatObject) {
  // More lines than a sheet walked through its list holds.
  for (int i = 0; i < 12; ++i) Line(sheet, 10, 5 + 10 * i);
  // The clip meets only the line at y = 35 (the band 33..37); the hook runs
  // for the objects considered, so the walk passed over the other eleven.
  for (int pass = 0; pass < 2; ++pass) {  // the index is built, then reused
    SCOPED_TRACE(pass);
    g_hookCalls = 0;
    const std::vector<std::string> lines = DrawClipped(0, 33, 200, 37, CountHook);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(DrewLine(lines[0], 10, 35)) << lines[0];
    EXPECT_EQ(g_hookCalls, 1);
  }
  // Touching the clip's edge counts as meeting it.
  EXPECT_EQ(DrawClipped(20, 45, 30, 50).size(), 1u);
  EXPECT_TRUE(DrawClipped(21, 0, 30, 100).empty());
}

// A walk passes over runs of entries by their joint box; every line meeting
// the clip is still drawn, whatever the order of the list (runs of near
// neighbours, or runs spread over the whole sheet).
TEST_F(TraversalTest, RunsPassedOverTogetherLoseNoMemberMeetingTheClip) {
  struct At {
    float x, y;
  };
  std::vector<At> at;
  uint32_t seed = 12345;
  for (int i = 0; i < 150; ++i) {  // scattered: every run spans the sheet
    seed = seed * 1103515245u + 12345u;
    at.push_back({float((seed >> 8) % 190), float((seed >> 20) % 100)});
  }
  for (int i = 0; i < 150; ++i) at.push_back({float(i % 15) * 12, float(i / 15) * 10 + 0.5f});
  for (const At& a : at) Line(sheet, a.x, a.y);
  const struct {
    float x1, y1, x2, y2;
  } clips[] = {{0, 0, 200, 100}, {0, 33, 200, 37}, {20, 0, 30, 100}, {150, 80, 152, 81},
               {60, 40.5f, 60, 40.5f}, {-50, -50, -1, -1}, {190, 0, 300, 2},
               {175, 0, 176, 100}};
  for (const auto& c : clips) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    size_t meeting = 0;
    for (const At& a : at)
      meeting += a.x <= c.x2 && a.x + 10 >= c.x1 && a.y <= c.y2 && a.y >= c.y1 ? 1 : 0;
    g_hookCalls = 0;
    EXPECT_EQ(DrawClipped(c.x1, c.y1, c.x2, c.y2, CountHook).size(), meeting);
    EXPECT_EQ(g_hookCalls, static_cast<int>(meeting));
  }
}

// A sheet large enough for a grid, under clips covering few of its cells:
// the lines drawn, in list order, are exactly those whose boxes meet the
// clip (touching counts), long lines that the grid keeps loose among them,
// and nothing else is visited.
TEST_F(TraversalTest, AGridWalkDrawsExactlyTheMembersMeetingTheClipInListOrder) {
  struct At {
    float x, y, length;
  };
  std::vector<At> at;
  uint32_t seed = 777;
  for (int i = 0; i < 900; ++i) {
    seed = seed * 1103515245u + 12345u;
    const bool longLine = i % 25 == 0;
    at.push_back({float((seed >> 8) % 190), float((seed >> 20) % 100) + 0.25f * (i % 4),
                  longLine ? 150.0f : 10.0f});
  }
  for (const At& a : at) Line(sheet, a.x, a.y, OB_FIGURE_NONE, a.length);
  {
    // The grid's lists wait for the viewer's idle time (or the first walk
    // under a small clip): a sheet only drawn whole never has them.
    const OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(index->grid, nullptr);
    EXPECT_EQ(index->grid->cellStart, nullptr);
    EXPECT_EQ(OB_BoxIndexGridsPending(), 1);
    DrawClipped(-1000, -1000, 1000, 1000, CountHook);  // the whole sheet
    EXPECT_EQ(index->grid->cellStart, nullptr);
    // The first clipped walk (the first zoom in) then makes them itself.
  }
  const struct {
    float x1, y1, x2, y2;
  } clips[] = {{20, 30, 30, 40},       {at[7].x + 10, at[7].y, at[7].x + 12, at[7].y},
               {0, 0, 4, 3},            {185, 95, 200, 100},
               {at[25].x, 50, at[25].x, 99}, {100, 10.25f, 101, 10.25f},
               {-30, -20, -1, 100},     {96.875f, 0, 96.875f, 100}};
  auto key = [](float x, float y) {
    std::ostringstream k;
    k << '[' << x << ',' << y << ' ';
    return k.str();
  };
  for (const auto& c : clips) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    std::vector<std::string> expected;
    for (const At& a : at)
      if (a.x <= c.x2 && a.x + a.length >= c.x1 && a.y <= c.y2 && a.y >= c.y1)
        expected.push_back(key(a.x, a.y));
    g_hookCalls = 0;
    std::vector<std::string> drawn;
    for (const std::string& l : DrawClipped(c.x1, c.y1, c.x2, c.y2, CountHook)) {
      const size_t from = l.find('['), to = l.find(' ', from);
      drawn.push_back(l.substr(from, to + 1 - from));
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(g_hookCalls, static_cast<int>(expected.size()));
  }
  const OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  ASSERT_NE(index->grid, nullptr);
  EXPECT_EQ(index->grid->looseCount, 36);  // the long lines
  EXPECT_EQ(OB_BoxIndexGridsPending(), 0);
}

// The grids waiting for their lists: an index built for a large sheet
// waits until the idle time lists every waiting grid; an index forgotten
// (or rebuilt after a change) while waiting leaves nothing behind that the
// idle time would touch, and a rebuilt grid waits again.
TEST_F(TraversalTest, LargeSheetGridsWaitForTheIdleTimeToBeListed) {
  for (int i = 0; i < 300; ++i) Line(sheet, float(i % 30) * 7, float(i / 30) * 9);
  ASSERT_NE(OB_GetSheetBoxIndex(sheet), nullptr);
  EXPECT_EQ(OB_BoxIndexGridsPending(), 1);
  OB_ForgetSheetBoxIndex(sheet);
  EXPECT_EQ(OB_BoxIndexGridsPending(), 0);
  OB_ListPendingBoxIndexGrids();  // nothing waits

  const OB_BoxIndex* index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  ASSERT_NE(index->grid, nullptr);
  EXPECT_EQ(OB_BoxIndexGridsPending(), 1);
  OB_ListPendingBoxIndexGrids();
  EXPECT_EQ(OB_BoxIndexGridsPending(), 0);
  EXPECT_NE(index->grid->cellStart, nullptr);
  EXPECT_NE(index->grid->marks, nullptr);
  const std::vector<std::string> listed = DrawClipped(20, 30, 30, 40);
  EXPECT_FALSE(listed.empty());

  Line(sheet, 500, 500);  // the sheet grows: a new grid, waiting again
  index = OB_GetSheetBoxIndex(sheet);
  ASSERT_NE(index, nullptr);
  ASSERT_NE(index->grid, nullptr);
  EXPECT_EQ(index->grid->cellStart, nullptr);
  EXPECT_EQ(OB_BoxIndexGridsPending(), 1);
  // A clipped walk lists it itself and takes it off the waiting list.
  EXPECT_EQ(DrawClipped(20, 30, 30, 40), listed);
  EXPECT_NE(index->grid->cellStart, nullptr);
  EXPECT_EQ(OB_BoxIndexGridsPending(), 0);
}

TEST_F(TraversalTest, SymbolInstancesInTheClipAreDrawnFromAReusedIndex) {
  OB_Sheet* library = Library();
  ASSERT_NE(library, nullptr);
  OB_Object* instance = Instance(library, 50, 40);
  ASSERT_NE(instance, nullptr);
  Line(sheet, 150, 90);
  // The instance is considered on every walk and culls itself by its own
  // box, as it stands when drawn.
  struct Step {
    float dy;
    size_t drawn;
  } steps[] = {{0, 1}, {0, 1}, {30, 0}, {-30, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dy);
    OB_MoveRequest r{instance, 0, step.dy};
    ASSERT_EQ(OB_MoveObject(&r), 0);
    const std::vector<std::string> lines = DrawClipped(40, 30, 80, 50);
    ASSERT_EQ(lines.size(), step.drawn);
    if (step.drawn == 1) {
      EXPECT_TRUE(DrewLine(lines[0], 0, 0)) << lines[0];
    }
  }
}

// Between two draws clipped to the band y 35..45, one edit; the second draw
// shows the lines in the band as they now are, in list order, and equals a
// draw from a freshly built index.
TEST_F(TraversalTest, AnEditBetweenTwoClippedDrawsIsDrawnWhereItNowIs) {
  OB_Object *a = nullptr, *b = nullptr, *c = nullptr;
  auto move = [](OB_Object* o, float dx, float dy) {
    OB_MoveRequest r{o, dx, dy};
    EXPECT_EQ(OB_MoveObject(&r), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> before;  // before the first draw
    std::function<void()> edit;    // between the draws
    std::vector<std::pair<float, float>> drawn;
  };
  const Case cases[] = {
      {"moved into the band", [] {}, [&] { move(c, 0, -30); }, {{10, 40}, {50, 40}}},
      {"moved out of the band", [] {}, [&] { move(b, 0, 30); }, {}},
      {"deleted", [] {}, [&] { EXPECT_EQ(OB_DeleteObject(b), 0); }, {}},
      {"added", [] {}, [&] { Line(sheet, 70, 40); }, {{10, 40}, {70, 40}}},
      {"brought to the front",
       [&] { Line(sheet, 70, 40); },
       [&] { EXPECT_EQ(OB_MoveObjectAfter(nullptr, OB_ObjectOfLink(sheet->objects.tail)), 0); },
       {{70, 40}, {10, 40}}},
      {"a move undone",
       [&] {
         EXPECT_EQ(OB_RecordModification(c, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
         move(c, 0, -30);
       },
       [&] {
         float min[2], max[2];
         EXPECT_EQ(OB_UndoLastStep(window, min, max, nullptr), 0);
       },
       {{10, 40}}},
      {"points changed in place",
       [] {},
       [&] {
         HV_PolylineObject* line = nullptr;
         ASSERT_EQ(OB_GetPolylineData(a, &line), 0);
         line->geometry.points[0].y = line->geometry.points[1].y = 44;
         OB_RecomputeObjectExtent(a);
       },
       {{10, 44}, {10, 40}}},
      {"a wider line",
       [] {},
       [&] {
         OB_LineAttributes wide{};
         wide.lineWidth = 12;  // half of it reaches from y 30 into the band
         wide.widthMode = 0;
         EXPECT_EQ(OB_PutLineAttributes(a, &wide, OB_LINE_WIDTH | OB_LINE_WIDTH_MODE), 0);
       },
       {{10, 30}, {10, 40}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OB_RemoveAllObjects(sheet);
    a = Line(sheet, 10, 30);
    b = Line(sheet, 10, 40);
    c = Line(sheet, 50, 70);
    k.before();
    DrawClipped(0, 35, 200, 45);
    k.edit();
    const std::vector<std::string> lines = DrawClipped(0, 35, 200, 45);
    ASSERT_EQ(lines.size(), k.drawn.size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(DrewLine(lines[i], k.drawn[i].first, k.drawn[i].second)) << lines[i];
    OB_ForgetSheetBoxIndex(sheet);
    EXPECT_EQ(DrawClipped(0, 35, 200, 45), lines);
  }
}

// An interrupt callback that edits the sheet while the walk is under way:
// the walk goes on along the list as it now is.
OB_Object* g_removeOnce = nullptr;
int RemoveDuringWalk(void*) {
  if (g_removeOnce != nullptr) {
    EXPECT_EQ(OB_DeleteObject(g_removeOnce), 0);
    g_removeOnce = nullptr;
  }
  return 0;
}

TEST_F(TraversalTest, AnEditDuringTheWalkIsFollowedByTheRestOfTheWalk) {
  Line(sheet, 10, 10);
  Line(sheet, 10, 20);
  OB_Object* third = Line(sheet, 10, 30);
  Line(sheet, 10, 40);
  Draw();  // builds the index
  g_removeOnce = third;
  OB_SetWindowInterruptCallback(window, RemoveDuringWalk, nullptr, 1);
  const std::vector<std::string> lines = DrawClipped(0, 0, 200, 100);
  OB_SetWindowInterruptCallback(window, nullptr, nullptr, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 10)) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 20)) << lines[1];
  EXPECT_TRUE(DrewLine(lines[2], 10, 40)) << lines[2];
}

// The window's callout placement is applied when a callout is drawn; the
// callout's extent moves then, and the sheet must learn of it.
TEST_F(TraversalTest, ACalloutPlacedAnewWhileDrawnMarksItsSheet) {
  OB_Point leader[2] = {{20, 20, 0}, {60, 40, 0}};
  HV_CalloutObject data{};
  data.leader = {OB_POLYLINE, 2, leader, nullptr};
  data.line = OB_SheetDefaultsOf(sheet)->line;
  data.text = OB_SheetDefaultsOf(sheet)->text;
  data.text.height = 5;
  std::u16string text = u"note";
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  data.content.text = wide.data();
  data.content.location = {60, 40, 0};
  OB_Object* callout = nullptr;
  ASSERT_EQ(OB_NewCallout(sheet, &data, &callout), 0);
  Draw();
  OB_RecomputeSheetExtent(sheet);
  const uint32_t changes = sheet->extentChanges;
  window->properties.centerText = !window->properties.centerText;
  Draw();
  EXPECT_NE(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_NE(sheet->extentChanges, changes);
  // Drawn again in the same placement, nothing moves.
  OB_RecomputeSheetExtent(sheet);
  const uint32_t settled = sheet->extentChanges;
  Draw();
  EXPECT_EQ(sheet->flags & OB_SHEET_EXTENT_DIRTY, 0u);
  EXPECT_EQ(sheet->extentChanges, settled);
}

// A stand-in region backend: an object's region is its points (an arc's the
// two ends of its horizontal diameter) in device pixels, and the filter
// region holds every point left of x = 100.
HITRGN_Region* PointsRegion(std::vector<float> xy) {
  auto* r = static_cast<HITRGN_Region*>(std::calloc(1, sizeof(HITRGN_Region)));
  r->npoints = static_cast<int>(xy.size() / 2);
  r->points = static_cast<float*>(std::malloc(xy.size() * sizeof(float)));
  std::copy(xy.begin(), xy.end(), r->points);
  return r;
}
void Map(const UT_Transform* t, float x, float y, std::vector<float>* out) {
  out->push_back(t->a * x + t->c * y + t->e);
  out->push_back(t->b * x + t->d * y + t->f);
}
HITRGN_Region* FakeConic(const HV_ArcObject* arc, const UT_Transform* t) {
  std::vector<float> xy;
  const OB_ArcGeometry& g = arc->geometry;
  Map(t, g.centre.x - g.radius1, g.centre.y, &xy);
  Map(t, g.centre.x + g.radius1, g.centre.y, &xy);
  return PointsRegion(xy);
}
HITRGN_Region* FakePolyline(const OB_PolylineGeometry* g, const UT_Transform* t) {
  std::vector<float> xy;
  for (int i = 0; i < g->npoints; ++i) Map(t, g->points[i].x, g->points[i].y, &xy);
  return PointsRegion(xy);
}
int LeftHalf(HITRGN_Region*, const HITRGN_PointList* list) {
  for (int i = 0; i < list->count; ++i)
    if (list->points[i].x >= 100) return 0;
  return 1;
}
void FakeDestroy(HITRGN_Region* r) {
  std::free(r->points);
  r->points = nullptr;
}

TEST_F(TraversalTest, IntoRegionDrawsOnlyObjectsWhollyInsideTheRegion) {
  HITRGN_OpTable* table = HITRGN_GetOpTable();
  HITRGN_ClearOpTable();
  table->FromConic = FakeConic;
  table->FromPolyline = FakePolyline;
  table->ContainsAllPoints = LeftHalf;
  table->Destroy = FakeDestroy;
  auto arc = [&](float cx) {
    HV_ArcObject r{};
    r.geometry = {OB_ARC_OPEN, {cx, 50, 0}, 5, 5, 0, {cx + 5, 50, 0}, {cx + 5, 50, 0}};
    r.line = OB_SheetDefaultsOf(sheet)->line;
    r.fill = OB_SheetDefaultsOf(sheet)->fill;
    r.fill.edgeVisibility = 1;
    OB_Object* o = nullptr;
    EXPECT_EQ(OB_NewArc(sheet, &r, &o), 0);
  };
  arc(30);              // inside
  arc(97);              // reaches past x = 100
  Line(sheet, 10, 10);  // inside
  Line(sheet, 95, 20);  // crosses
  HV_PolymarkerObject m{};
  OB_Point at{150, 50, 0};
  m.npoints = 1;
  m.points = &at;
  m.marker = OB_SheetDefaultsOf(sheet)->marker;
  OB_Object* markers = nullptr;
  ASSERT_EQ(OB_NewPolymarker(sheet, &m, &markers), 0);  // no region: always drawn

  HITRGN_Region filter{};
  device.Take();
  EXPECT_EQ(OB_DrawObjectIntoRegion(ctx, sheet, 0, 0, -1, &filter, nullptr), 0);
  std::vector<std::string> drawn;
  for (const std::string& l : device.Take())
    if (l.rfind("DrawConic", 0) == 0 || l.rfind("DrawPolygon", 0) == 0 ||
        l.rfind("DrawMarkers", 0) == 0)
      drawn.push_back(l.substr(0, l.find(" ov=")));
  HITRGN_ClearOpTable();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0], "DrawConic [30,50] 0");
  EXPECT_TRUE(DrewLine(drawn[1] + " ov=0", 10, 10)) << drawn[1];
  EXPECT_EQ(drawn[2].rfind("DrawMarkers [150,50]", 0), 0u) << drawn[2];
}

TEST_F(TraversalTest, RangeDrawsFromFirstThroughLast) {
  Line(sheet, 10, 10);
  OB_Object* second = Line(sheet, 10, 20);
  OB_Object* third = Line(sheet, 10, 30);
  Line(sheet, 10, 40);
  device.Take();
  EXPECT_EQ(OB_DrawObjectRange(ctx, sheet, second, third), 0);
  std::vector<std::string> lines = Lines("DrawPolygon");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(DrewLine(lines[0], 10, 20)) << lines[0];
  EXPECT_TRUE(DrewLine(lines[1], 10, 30)) << lines[1];
  EXPECT_EQ(OB_DrawObjectRange(ctx, sheet, nullptr, nullptr), 0);
  EXPECT_EQ(Lines("DrawPolygon").size(), 4u);
  EXPECT_EQ(OB_DrawObjectRange(ctx, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  EXPECT_EQ(OB_DrawObjectRange(ctx, sheet, reinterpret_cast<OB_Object*>(sheet), nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

TEST_F(TraversalTest, DashedLinesShowTheirAuxiliaryColourInTheGaps) {
  OB_Object* dashed = Line(sheet, 10, 10);
  OB_LineAttributes* line = OB_ObjectLineBundle(dashed);
  OB_ColorEntry* blue = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(sheet->colorTable, "blue", &blue));
  line->lineType = 2;
  line->auxColor = blue;
  struct Case {
    int transparency;
    std::vector<std::string> types;  // line types of the passes, in order
  } cases[] = {{0, {"type=1", "type=2"}}, {1, {"type=2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transparency);
    line->transparency = c.transparency;
    Draw();
    std::vector<std::string> types;
    for (const std::string& l : Lines("SetFillBrush")) types.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(line->lineType, 2);  // put back
    EXPECT_NE(line->color, blue);
  }
}

TEST_F(TraversalTest, DoubleBufferingDrawsIntoTheBackBufferAndCopiesIt) {
  Line(sheet, 10, 10);
  device.Take();
  EXPECT_EQ(OB_DrawObject(ctx, window, 0, 0, 1, nullptr, 1), 0);
  std::vector<std::string> order;
  for (const std::string& l : device.Take()) {
    const std::string slot = l.substr(0, l.find(' '));
    if (slot == "SaveWindowToOffscreen" || slot == "DrawPolygon" || slot == "Flush" ||
        slot == "SelectTarget" || slot == "BlitBackBuffer")
      order.push_back(slot == "BlitBackBuffer" || slot == "SaveWindowToOffscreen" ? l : slot);
  }
  const std::vector<std::string> expected = {"SaveWindowToOffscreen 0", "DrawPolygon", "Flush",
                                             "SelectTarget", "BlitBackBuffer 0 0"};
  EXPECT_EQ(order, expected);
}

}  // namespace
