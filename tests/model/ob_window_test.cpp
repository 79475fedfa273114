/*
 * Checks how a window fits its view to a drawing, places its sheets and reports the area they
 * cover. Changes enter through the put, add and delete calls or by direct writes to the records,
 * and the tests read them back through getters, raw fields or a DumpWindow string. One recurring
 * pattern dumps the window, makes a call that must be refused, and compares the dumps. The extent
 * tests compare what the window remembers, read by KeptExtent, with a sum built from the sheets by
 * WalkedExtent. Code that writes sheet fields directly has to call OB_NoteSheetChange before it
 * asks for the extent.
 */
#include "model/ob_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

// Gives a test one fresh window and no sheets of its own. A test that needs sheets adds them with
// OB_AddSheet, while the tests on WindowSheetsTest start with a window and a sheet ready made.
class WindowTest : public ModelTest {
 protected:
  // The base set-up has to run first, since creating a window needs the application and its
  // default sheet to be there.
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
  }
  OB_Window* window_ = nullptr;
};

// Maps a point through the six transform terms: (a, b) is where the x axis goes, (c, d) where the
// y axis goes, and (e, f) is the shift. The arrays from OB_GetWindowInverseTransform hold the
// terms in the same order, so index 4 is the x shift.
void Apply(const UT_Transform& t, float x, float y, float* ox, float* oy) {
  *ox = t.a * x + t.c * y + t.e;
  *oy = t.b * x + t.d * y + t.f;
}

TEST_F(WindowTest, NewWindowIsFittedToTheDefaultSheet) {
  const OB_WindowProperties& p = window_->properties;
  EXPECT_EQ(p.pixelWidth, 400);
  EXPECT_EQ(p.pixelHeight, 400);
  // The default sheet spans -210 to 210 both ways, which makes 420 units across a square device.
  EXPECT_FLOAT_EQ(p.viewWidth, 420.0f);
  EXPECT_FLOAT_EQ(p.viewCenter[0], 0.0f);
  EXPECT_FLOAT_EQ(p.viewCenter[1], 0.0f);
  EXPECT_FLOAT_EQ(p.spareReal, 2.0f);
  EXPECT_EQ(p.calloutArrows, 1);
  float x = 0, y = 0;
  Apply(p.transform, 0, 0, &x, &y);
  // The view centre (0,0) must land in the middle of the 400 by 400 device, hence 200 and 200.
  EXPECT_FLOAT_EQ(x, 200.0f);
  EXPECT_FLOAT_EQ(y, 200.0f);
  EXPECT_EQ(window_->sheetRules, 31);
  EXPECT_EQ(window_->state, OB_WINDOW_VIEW_CHANGED);
  EXPECT_EQ(window_->undo.stepLimit, 10);
  EXPECT_EQ(window_->redo.stepLimit, 1);
  ASSERT_EQ(window_->views.count, 1);
  EXPECT_STREQ(OB_GetFirstView(window_)->name, "default");
  EXPECT_EQ(OB_IsWindow(window_), 1);
  int count = -1;
  ASSERT_EQ(OB_GetWindowCount(&count), 0);
  EXPECT_EQ(count, 0);  // the first window counts as the main window
}

TEST_F(WindowTest, ViewFittingAndTransformRoundTrip) {
  struct Case {
    float extent[4];
    int width, height;
    float viewWidth;
  };
  // Expected widths follow the tighter side. For the extent 100 by 400 on 400 by 200 pixels,
  // 100/400 = 0.25 units per pixel is less than 400/200 = 2, so the height rules and the width is
  // 400/200 * 400 = 800. For 400 by 100 on the same device, 1 exceeds 0.5 and the width stays 400.
  const Case cases[] = {
      {{-210, -210, 210, 210}, 400, 400, 420}, {{0, 0, 100, 400}, 400, 200, 800},
      {{0, 0, 400, 100}, 400, 200, 400},       {{-5, 10, 5, 30}, 300, 900, 10},
      {{100, 100, 1100, 600}, 640, 480, 1000}, {{0, 0, 1, 1000}, 1, 1000, 1},
      {{-1e4f, -1, 1e4f, 1}, 1024, 16, 2e4f},
  };
  OB_Sheet* def = OB_GetDefaultSheet();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::copy(c.extent, c.extent + 4, def->extent);
    OB_Window* w = OB_NewWindowRecord(1);
    ASSERT_NE(w, nullptr);
    // Refit at this size through the put path, with the fitted width.
    const float dx = c.extent[2] - c.extent[0], dy = c.extent[3] - c.extent[1];
    OB_WindowProperties block{};
    // The side needing more units per pixel decides. On a tie both branches give the same width,
    // as with 1 by 1000 units on 1 by 1000 pixels, where either gives 1.
    block.viewWidth = dx / c.width <= dy / c.height ? float(c.width) / c.height * dy : dx;
    block.viewCenter[0] = (c.extent[0] + c.extent[2]) / 2;
    block.viewCenter[1] = (c.extent[1] + c.extent[3]) / 2;
    block.pixelWidth = c.width;
    block.pixelHeight = c.height;
    // The four flags go in one call so that the transform is worked out from the new size and the
    // new view together, not from a mix of old and new.
    ASSERT_EQ(OB_PutWindowProperties(
                  w, &block,
                  OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER | OB_WP_PIXEL_WIDTH | OB_WP_PIXEL_HEIGHT),
              0);
    EXPECT_FLOAT_EQ(w->properties.viewWidth, c.viewWidth);
    const UT_Transform& t = w->properties.transform;
    const UT_Transform& inv = w->properties.inverse;
    // The centre lands in the middle of the device; the corners round trip.
    float x = 0, y = 0;
    Apply(t, block.viewCenter[0], block.viewCenter[1], &x, &y);
    EXPECT_NEAR(x, c.width / 2.0, 1e-3 * c.width);
    EXPECT_NEAR(y, c.height / 2.0, 1e-3 * c.height);
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of the corner number picks the right side and bit 1 the upper y, so 0 to 3 visit
      // (min,min), (max,min), (min,max) and (max,max).
      const float wx = c.extent[(corner & 1) ? 2 : 0], wy = c.extent[(corner & 2) ? 3 : 1];
      float dxp = 0, dyp = 0, bx = 0, by = 0;
      Apply(t, wx, wy, &dxp, &dyp);
      Apply(inv, dxp, dyp, &bx, &by);
      // The tolerance grows with the drawing, because float error does: 0.084 for the 420 by 420
      // extent, about 2 for the one 20000 wide.
      const float tol = 1e-4f * (std::fabs(dx) + std::fabs(dy));
      EXPECT_NEAR(bx, wx, tol);
      EXPECT_NEAR(by, wy, tol);
    }
    OB_FreeWindowRecord(w);
  }
}

TEST_F(WindowTest, InitialFitUsesTheDefaultSheetExtent) {
  OB_Sheet* def = OB_GetDefaultSheet();
  const float extent[4] = {0, 0, 100, 400};
  // The extent must be written before the record is made, as the fit is taken from it at creation.
  // Here 100/400 is less than 400/400, so the width becomes 400/400 * 400 = 400.
  std::copy(extent, extent + 4, def->extent);
  OB_Window* w = OB_NewWindowRecord(1);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->properties.viewWidth, 400.0f);  // square device: the height rules
  EXPECT_FLOAT_EQ(w->properties.viewCenter[0], 50.0f);
  EXPECT_FLOAT_EQ(w->properties.viewCenter[1], 200.0f);
  OB_FreeWindowRecord(w);
}

// A size or view that gives no usable transform is refused as a whole: the
// window keeps every property and both transforms, and the caller is told.
TEST_F(WindowTest, UncomputableTransformLeavesTheWindowAsItWas) {
  // The dump stands for the whole window, so one string comparison after a refusal shows that no
  // part of a put was applied.
  const std::string before = DumpWindow(window_);
  struct Case {
    uint32_t flags;
    int width, height;
    float viewWidth;
  };
  // Only the flagged fields count, so the zeros in the other columns are never the reason for a
  // refusal. The last case also flags the name: a good name sent along with a bad width must not
  // be taken either.
  const Case cases[] = {
      {OB_WP_PIXEL_WIDTH | OB_WP_PIXEL_HEIGHT, 0, 300, 0},
      {OB_WP_PIXEL_WIDTH | OB_WP_PIXEL_HEIGHT, -5, 300, 0},
      {OB_WP_VIEW_WIDTH, 0, 0, 0.0f},
      {OB_WP_VIEW_WIDTH, 0, 0, -3.0f},
      {OB_WP_VIEW_WIDTH | OB_WP_NAME, 0, 0, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    OB_WindowProperties block{};
    // The name is filled in for every case but flagged only in the last one.
    block.name = const_cast<char*>("renamed");
    block.pixelWidth = c.width;
    block.pixelHeight = c.height;
    block.viewWidth = c.viewWidth;
    EXPECT_EQ(OB_PutWindowProperties(window_, &block, c.flags), 1) << c.flags;
    EXPECT_EQ(OB_GetLastError(), OB_ERR_VIEW_TRANSFORM);
    EXPECT_EQ(DumpWindow(window_), before);
  }
  EXPECT_EQ(OB_PutWindowSize(window_, 0, 400), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_VIEW_TRANSFORM);
  EXPECT_EQ(DumpWindow(window_), before);
  // The same call with a usable size goes through after the refusals. The view centre is still
  // (0,0), so the origin moves to the middle of the new device, (400, 200).
  ASSERT_EQ(OB_PutWindowSize(window_, 800, 400), 0);
  int width = 0, height = 0;
  ASSERT_EQ(OB_GetWindowSize(window_, &width, &height), 0);
  EXPECT_EQ(width, 800);
  float x = 0, y = 0;
  Apply(window_->properties.transform, 0, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 400.0f);
  EXPECT_FLOAT_EQ(y, 200.0f);
  float inverse[6];
  ASSERT_EQ(OB_GetWindowInverseTransform(window_, inverse), 0);
  // Device x 400 maps back to drawing x 0. The y term, inverse[2] * 200, is left out, so this
  // holds only for a view that is not turned or skewed.
  EXPECT_NEAR(inverse[0] * 400 + inverse[4], 0.0f, 1e-3);
}

// Invertibility is judged against the transform's own scale: a view of a
// drawing millions of units wide fits like any other, and only transforms
// whose columns are (nearly) parallel or zero have no inverse.
TEST_F(WindowTest, WideViewsFitAndInvert) {
  // At 3e6 units over 400 pixels the scale is about 1.3e-4 and the determinant about 1.8e-8. A
  // fixed smallest determinant would refuse such views, though they invert without trouble.
  for (float width : {3e6f, 1e9f, 1e20f}) {
    OB_WindowProperties block{};
    block.viewWidth = width;
    block.viewCenter[0] = width / 2;
    block.viewCenter[1] = width / 4;
    ASSERT_EQ(OB_PutWindowProperties(window_, &block, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0)
        << width;
    float inverse[6];
    ASSERT_EQ(OB_GetWindowInverseTransform(window_, inverse), 0);
    // The device centre maps back onto the view centre.
    const float cx = inverse[0] * 200 + inverse[2] * 200 + inverse[4];
    const float cy = inverse[1] * 200 + inverse[3] * 200 + inverse[5];
    // Dividing by the width turns the error into a relative one, so one tolerance serves 3e6 and
    // 1e20 alike.
    EXPECT_NEAR(cx / width, 0.5, 1e-5) << width;
    EXPECT_NEAR(cy / width, 0.25, 1e-5) << width;
  }
  // The nearly parallel case has a determinant of about 1e-6, far larger than the 1e-40 of the
  // tiny square one, yet only the first is refused: its products are about 4 and almost cancel. In
  // the last case the inverse scale of 1e30 is still a float, but the shift would be 1e30 * 1e30,
  // which is not.
  struct Case {
    UT_Transform t;
    int invertible;
  } cases[] = {
      {{1e-4f, 0, 0, -1e-4f, 5, 5}, 1},       // the view of a 4-million-unit drawing
      {{1e-20f, 0, 0, 1e-20f, 0, 0}, 1},      // tiny, still square
      {{1, 2, 2, 4.000001f, 0, 0}, 0},        // nearly parallel columns
      {{0, 0, 0, 0, 0, 0}, 0},                // no scale at all
      {{1e-30f, 0, 0, 1e-30f, 1e30f, 0}, 0},  // an inverse beyond the reals
  };
  for (const Case& c : cases) {
    // The sevens are a marker: when there is no inverse, the output must keep what the caller had
    // in it.
    UT_Transform out{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(OB_InvertTransform(&c.t, &out), c.invertible) << c.t.a << " " << c.t.b;
    if (!c.invertible) {
      EXPECT_EQ(out.a, 7.0f);
    }
  }
}

TEST_F(WindowTest, NameOnlyChangesNoTransform) {
  // A new window starts with OB_WINDOW_VIEW_CHANGED set, so the state is cleared here. Otherwise a
  // flag raised by the put could not be told from the old one.
  window_->state = 0;
  const UT_Transform t = window_->properties.transform;
  OB_WindowProperties block{};
  block.name = const_cast<char*>("plan");
  block.pixelWidth = 1;  // not flagged: ignored
  ASSERT_EQ(OB_PutWindowProperties(window_, &block, OB_WP_NAME), 0);
  EXPECT_EQ(window_->state, 0u);
  EXPECT_EQ(std::memcmp(&t, &window_->properties.transform, sizeof t), 0);
  OB_Window* found = nullptr;
  ASSERT_EQ(OB_FindWindowByName("plan", &found), 0);
  EXPECT_EQ(found, window_);
  // The lookup is case sensitive, so "Plan" does not find "plan".
  EXPECT_EQ(OB_FindWindowByName("Plan", &found), 1);

  OB_WindowProperties* copy = nullptr;
  ASSERT_EQ(OB_GetWindowProperties(window_, &copy, OB_WP_ALL), 0);
  EXPECT_STREQ(copy->name, "plan");
  // The copy owns its own name string, which is why it goes back through OB_FreeWindowProperties
  // with the same flags it was fetched with.
  EXPECT_NE(copy->name, window_->properties.name);
  EXPECT_EQ(copy->pixelWidth, 400);
  EXPECT_EQ(OB_FreeWindowProperties(copy, OB_WP_ALL), 0);

  // A background given as a colour spec becomes the window table's entry.
  char teal[] = "teal";
  OB_ColorEntry spec{teal, 0, 128, 128};
  block.background = &spec;
  ASSERT_EQ(OB_PutWindowProperties(window_, &block, OB_WP_BACKGROUND), 0);
  OB_ColorEntry* entry = nullptr;
  ASSERT_TRUE(OB_ColorTableFind(window_->colorTable, "teal", &entry));
  // The window must point at the table's entry and not at the caller's spec, which lives on this
  // test's stack.
  EXPECT_EQ(window_->properties.background, entry);
}

TEST_F(WindowTest, ViewsPlaceTheirSheets) {
  OB_View* view = nullptr;
  ASSERT_EQ(OB_AddView(window_, "detail", &view), 0);
  OB_SheetProperties props{};
  props.scale = 1.0f;
  props.xOffset = 10.0f;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(OB_AddSheet(window_, view, &props, &sheet), 0);
  const std::string before = DumpWindow(window_);
  // A view scale of zero is refused by the return value alone: unlike a refused window size, it
  // sets no error code.
  EXPECT_EQ(OB_PutView(view, 0.0f, 1, 1), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  EXPECT_EQ(DumpWindow(window_), before);
  // The view's placement is applied on top of the sheet's own: scale 2 * 1 = 2, x offset 2 * 10 +
  // 3 = 23, y offset 2 * 0 + 4 = 4.
  ASSERT_EQ(OB_PutView(view, 2.0f, 3.0f, 4.0f), 0);
  EXPECT_FLOAT_EQ(sheet->properties.scale, 2.0f);
  EXPECT_FLOAT_EQ(sheet->properties.xOffset, 23.0f);
  EXPECT_FLOAT_EQ(sheet->properties.yOffset, 4.0f);
  float scale = 0, x = 0, y = 0;
  ASSERT_EQ(OB_GetView(view, &scale, &x, &y), 0);
  EXPECT_FLOAT_EQ(scale, 2.0f);
  OB_View* sheetView = nullptr;
  ASSERT_EQ(OB_GetSheetView(sheet, &sheetView), 0);
  EXPECT_EQ(sheetView, view);

  // The default view is never deleted.
  const std::string placed = DumpWindow(window_);
  OB_DeleteView(OB_GetFirstView(window_));
  EXPECT_EQ(DumpWindow(window_), placed);
  // A view in no window's list is simply freed.
  OB_DeleteView(OB_NewView(window_, "loose"));
  EXPECT_EQ(window_->views.count, 2);
  // Deleting "detail" moves its sheet to the default view with its plain
  // placement.
  OB_DeleteView(view);
  EXPECT_EQ(window_->views.count, 1);
  EXPECT_EQ(sheet->view, OB_GetFirstView(window_));
  // The sheet's own scale 1 and offset 10 come back exactly, so they must be kept apart from the
  // combined values 2 and 23.
  EXPECT_FLOAT_EQ(sheet->properties.scale, 1.0f);
  EXPECT_FLOAT_EQ(sheet->properties.xOffset, 10.0f);
  OB_View** views = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListViews(window_, &views, &count), 0);
  EXPECT_EQ(count, 1);
  // The array belongs to the caller and is released with free; the views in it stay with the
  // window.
  std::free(views);
}

// The default view (scale 1, no offset) places a sheet joining it as the
// view's sum places it: bit for bit, with -0 offsets made +0 and no number
// kept as such.
TEST_F(WindowTest, TheDefaultViewPlacesAJoiningSheetAsItsSumWould) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const struct {
    float scale, x, y;
  } cases[] = {{1.0f, 0.0f, 0.0f}, {2.5f, -3.0f, 7.0f}, {1.0f, -0.0f, 4.0f}, {1.0f, 2.0f, -0.0f},
               {nan, 1.0f, 1.0f},  {1.0f, nan, 1.0f},   {inf, 1.0f, 1.0f},   {tiny, tiny, -tiny}};
  // Compared as bits because == would call -0 and +0 equal and would find a NaN different from
  // itself.
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  // Kept from being folded, as the view's own values are not.
  volatile float one = 1.0f, zero = 0.0f;
  for (const auto& c : cases) {
    OB_SheetProperties props{};
    props.scale = c.scale;
    props.xOffset = c.x;
    props.yOffset = c.y;
    OB_Sheet* sheet = nullptr;
    // A null view puts the sheet in the window's first view, the default one.
    ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0);
    ASSERT_EQ(sheet->view, OB_GetFirstView(window_));
    const OB_SheetMainProperties& p = sheet->properties;
    EXPECT_EQ(bits(p.scale), bits(one * c.scale)) << c.scale;
    // Adding the zero is what turns -0 into +0. The scale above has no such sum, so it is only
    // multiplied.
    EXPECT_EQ(bits(p.xOffset), bits(one * c.x + zero)) << c.x;
    EXPECT_EQ(bits(p.yOffset), bits(one * c.y + zero)) << c.y;
  }
}

TEST_F(WindowTest, ExtentOfVisibleSheetsOrTheDefaultSheet) {
  float min[2], max[2];
  ASSERT_EQ(OB_GetWindowExtent(window_, min, max), 0);
  // With no sheet to count, the extent falls back to that of the default sheet, -210 to 210.
  EXPECT_FLOAT_EQ(min[0], -210.0f);
  EXPECT_FLOAT_EQ(max[1], 210.0f);
  OB_Sheet* sheet = nullptr;
  OB_SheetProperties props{};
  props.scale = 1.0f;
  props.visibility = 1;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0);
  // An empty visible sheet adds nothing.
  ASSERT_EQ(OB_GetWindowExtent(window_, min, max), 0);
  EXPECT_FLOAT_EQ(max[0], 210.0f);
  // A sheet holding objects counts with its placement.
  const float extent[4] = {0, 0, 10, 10};
  std::copy(extent, extent + 4, sheet->extent);
  sheet->properties.scale = 2.0f;
  sheet->properties.xOffset = 5.0f;
  sheet->objects.count = 1;   // as if one object were listed
  OB_NoteSheetChange(sheet);  // fields written directly tell the window
  ASSERT_EQ(OB_GetWindowExtent(window_, min, max), 0);
  // The box 0 to 10 at scale 2 and x offset 5 becomes 0 * 2 + 5 = 5 to 10 * 2 + 5 = 25 in x, and 0
  // to 20 in y.
  EXPECT_FLOAT_EQ(min[0], 5.0f);
  EXPECT_FLOAT_EQ(min[1], 0.0f);
  EXPECT_FLOAT_EQ(max[0], 25.0f);
  EXPECT_FLOAT_EQ(max[1], 20.0f);
  sheet->properties.visibility = 0;
  OB_NoteSheetChange(sheet);
  ASSERT_EQ(OB_GetWindowExtent(window_, min, max), 0);
  EXPECT_FLOAT_EQ(max[0], 210.0f);
  // The count is put back to match the list, which holds no object.
  sheet->objects.count = 0;
  EXPECT_EQ(OB_GetWindowExtent(nullptr, min, max), 1);
}

// The extent a walk over the window's sheets gives now, without what the
// window kept of an earlier walk.
std::array<float, 4> WalkedExtent(OB_Window* window) {
  bool any = false;
  std::array<float, 4> e{};
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (!s->properties.visibility || s->objects.count == 0) continue;
    // Brings the sheet's own extent up to date first, so the result does not rest on an older
    // value. This writes to the sheet, so the walk is not a pure read.
    OB_RecomputeSheetExtent(s);
    const OB_SheetMainProperties& p = s->properties;
    const std::array<float, 4> box = {
        s->extent[0] * p.scale + p.xOffset, s->extent[1] * p.scale + p.yOffset,
        s->extent[2] * p.scale + p.xOffset, s->extent[3] * p.scale + p.yOffset};
    // The first box replaces the zeros in e. Merging with them would pull the origin in, so a box
    // from 100 to 108 would come out as 0 to 108.
    if (!any) e = box;
    e = {std::min(e[0], box[0]), std::min(e[1], box[1]), std::max(e[2], box[2]),
         std::max(e[3], box[3])};
    any = true;
  }
  if (!any) std::copy(OB_GetDefaultSheet()->extent, OB_GetDefaultSheet()->extent + 4, e.begin());
  return e;
}

// Asks the window itself, which may answer from what it remembers. It uses EXPECT because the
// ASSERT macros return without a value and cannot be used in a function that returns one.
std::array<float, 4> KeptExtent(OB_Window* window) {
  float min[2] = {}, max[2] = {};
  EXPECT_EQ(OB_GetWindowExtent(window, min, max), 0);
  return {min[0], min[1], max[0], max[1]};
}

using WindowSheetsTest = WindowModelTest;

// The extent a window keeps between walks follows every change that can
// move it: each step below changes the extent, and the kept one must be
// what a fresh walk gives.
TEST_F(WindowSheetsTest, KeptExtentFollowsEveryChangeOfItsSheets) {
  using obtest::Append;
  OB_Object* first = Append(sheet, OB_KIND_POLYLINE, 10, 10);
  // Stays null until the second step creates the sheet. The steps capture it by reference, so the
  // later ones see the pointer set then.
  OB_Sheet* far = nullptr;
  // Fills in every field it is given but applies only those the flags name. The hide and show
  // steps therefore leave the scale 2 and offset 7 alone, though they pass 1 and 0.
  auto place = [](OB_Sheet* s, float scale, float x, float y, uint32_t flags, int visibility) {
    OB_SheetProperties p{};
    p.scale = scale, p.xOffset = x, p.yOffset = y, p.visibility = visibility;
    ASSERT_EQ(OB_PutSheetProperties(s, &p, flags), 0);
  };
  // The steps build on each other and must run in this order. Each one moves an outer edge:
  // placing the far sheet, for instance, takes its corner at x -300 to about -300 * 2 + 7 = -593,
  // and removing the last objects falls back to the default sheet.
  const struct {
    const char* change;
    std::function<void()> make;
  } steps[] = {
      {"an object added", [&] { Append(sheet, OB_KIND_POLYLINE, 100, 100); }},
      {"a sheet added",
       [&] {
         far = AddSheet("far", OB_SHEET_OVERLAY);
         Append(far, OB_KIND_POLYLINE, -300, -300);
       }},
      {"an object moved",
       [&] {
         const OB_MoveRequest move{first, 0, 500};
         ASSERT_EQ(OB_MoveObject(&move), 0);
       }},
      {"a sheet placed", [&] { place(far, 2, 7, 0, OB_SP_PLACEMENT, 1); }},
      {"a sheet hidden", [&] { place(far, 1, 0, 0, OB_SP_VISIBILITY, 0); }},
      {"a sheet shown", [&] { place(far, 1, 0, 0, OB_SP_VISIBILITY, 1); }},
      {"an object removed", [&] { ASSERT_EQ(OB_RemoveObject(first), 0); }},
      {"a sheet removed", [&] { OB_DestroySheet(far); }},
      {"every object removed", [&] { OB_RemoveAllObjects(sheet); }},
  };
  std::array<float, 4> before = KeptExtent(window);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    KeptExtent(window);  // asked again and again between changes
    step.make();
    // Read before WalkedExtent, which recomputes the sheets' extents and could hide a stale one.
    const std::array<float, 4> after = KeptExtent(window);
    // Shows that the step really moved the extent. Without this, a step with no effect would pass
    // even if the window never updated what it keeps.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, WalkedExtent(window));
    before = after;
  }
}

// A sheet made and filled apart and then attached last is taken in without
// a walk; a sheet put anywhere else has the sheets walked again.
TEST_F(WindowSheetsTest, SheetAttachedLastOrElsewhereCounts) {
  obtest::Append(sheet, OB_KIND_POLYLINE, 0, 0);
  // Makes the window remember an extent, so that the attach below has one to extend.
  KeptExtent(window);
  OB_SheetProperties props{};
  props.scale = 1, props.visibility = 1, props.type = OB_SHEET_OVERLAY;
  OB_Sheet* last = OB_NewSheet(&props);
  obtest::Append(last, OB_KIND_POLYLINE, 400, 400);
  ASSERT_EQ(OB_AttachSheet(window, last, nullptr), 0);
  EXPECT_EQ(KeptExtent(window), WalkedExtent(window));
  EXPECT_GT(KeptExtent(window)[2], 390);
  OB_Sheet* first = OB_NewSheet(&props);
  obtest::Append(first, OB_KIND_POLYLINE, -400, -400);
  ASSERT_EQ(OB_AttachSheet(window, first, nullptr), 0);
  // Moves the sheet from the end to the front through the list functions alone, with no
  // OB_NoteSheetChange after them. Inserting after null means at the head.
  OB_ListUnlink(&window->sheets, &first->link);
  OB_ListInsertAfter(&window->sheets, nullptr, &first->link);
  EXPECT_EQ(KeptExtent(window), WalkedExtent(window));
  // The sheet at the front holds the lowest x, so it must have been counted.
  EXPECT_LT(KeptExtent(window)[0], -390);
}

TEST_F(WindowSheetsTest, RedlineSheetsFollowTheListAndTypes) {
  // Copies the result into a vector at once, so that later changes to the window cannot alter what
  // is compared. The array is not freed here, unlike the one from OB_ListViews.
  auto redlines = [this] {
    OB_Sheet* const* sheets = nullptr;
    int count = -1;
    EXPECT_EQ(OB_GetRedlineSheets(window, &sheets, &count), 0);
    return std::vector<OB_Sheet*>(sheets, sheets + count);
  };
  // The fixture's own sheet is not a redline sheet, so the list starts empty.
  EXPECT_TRUE(redlines().empty());
  OB_Sheet* a = AddSheet("a.001", OB_SHEET_REDLINE);
  EXPECT_EQ(redlines(), std::vector<OB_Sheet*>{a});
  OB_Sheet* b = AddSheet("b.001", OB_SHEET_REDLINE);
  // Moved to the front, as placing by depth may.
  OB_ListUnlink(&window->sheets, &b->link);
  OB_ListInsertAfter(&window->sheets, nullptr, &b->link);
  // The result follows the order of the window's sheet list, not the order of creation.
  EXPECT_EQ(redlines(), (std::vector<OB_Sheet*>{b, a}));
  OB_SheetProperties p{};
  p.type = OB_SHEET_OVERLAY;
  // Changing the type is enough to drop the sheet from the result; it stays in the window.
  ASSERT_EQ(OB_PutSheetProperties(b, &p, OB_SP_TYPE), 0);
  EXPECT_EQ(redlines(), std::vector<OB_Sheet*>{a});
  OB_DestroySheet(a);
  EXPECT_TRUE(redlines().empty());
  OB_Sheet* const* sheets = nullptr;
  int count = 0;
  EXPECT_EQ(OB_GetRedlineSheets(nullptr, &sheets, &count), 1);
}

TEST_F(WindowTest, NamedBoxUserDataAndObjectWindow) {
  const float lo[2] = {1, 2}, hi[2] = {3, 4};
  ASSERT_EQ(OB_PutWindowNamedBox(window_, "zoom1", lo, hi), 0);
  float a[2], b[2];
  ASSERT_EQ(OB_GetWindowNamedBox(window_, "zoom1", a, b), 0);
  EXPECT_FLOAT_EQ(b[1], 4.0f);
  EXPECT_EQ(OB_GetWindowNamedBox(window_, "zoom2", a, b), 1);
  // Marks the limit: a name of 259 characters is accepted, one of 260 is refused.
  EXPECT_EQ(OB_PutWindowNamedBox(window_, std::string(260, 'n').c_str(), lo, hi), 1);
  EXPECT_EQ(OB_PutWindowNamedBox(window_, std::string(259, 'n').c_str(), lo, hi), 0);

  int data = 0;
  ASSERT_EQ(OB_SetWindowUserData(window_, &data), 0);
  void* got = nullptr;
  ASSERT_EQ(OB_GetWindowUserData(window_, &got), 0);
  // The window hands back the very pointer it was given and does not copy the data.
  EXPECT_EQ(got, &data);
  OB_Window* loose = OB_NewWindowRecord(0);
  EXPECT_EQ(OB_GetWindowUserData(loose, &got), 1);  // not in the window list

  OB_Sheet* sheet = nullptr;
  OB_SheetProperties props{};
  props.scale = 1.0f;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &sheet), 0);
  OB_Window* owner = nullptr;
  // The same call takes a sheet or a view and finds the window that holds it.
  ASSERT_EQ(OB_GetObjectWindow(sheet, &owner), 0);
  EXPECT_EQ(owner, window_);
  ASSERT_EQ(OB_GetObjectWindow(OB_GetFirstView(window_), &owner), 0);
  EXPECT_EQ(owner, window_);
  EXPECT_EQ(OB_GetObjectWindow(nullptr, &owner), 1);
  OB_FreeWindowRecord(loose);

  OB_Window** windows = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListWindows(&windows, &count), 0);
  // The main window is listed here, although OB_GetWindowCount leaves it out and gives 0 for the
  // same state.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(windows[0], window_);
  std::free(windows);
  OB_DestroyWindow(window_);
  // window_ still holds the old address, so the question is about a window that has left the
  // application's list.
  EXPECT_EQ(OB_IsWindow(window_), 0);
  EXPECT_EQ(OB_GetApplication()->windows.count, 0);
}

}  // namespace
