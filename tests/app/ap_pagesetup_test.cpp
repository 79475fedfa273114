// Page set-up arithmetic: defaults, paper names and codes, margins, fitting
// a drawing box onto the paper, set-ups from metafiles and paper rectangles.
#include "app/ap_pagesetup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_window.h"

namespace {

// The coordinate system is shared application state, so it is set before each AP_InitPageSetup: 2
// gives A4 in millimetres, 0 gives paper code 5 in inches. The test leaves it at 0.
TEST(PageSetup, DefaultsFollowTheCoordinateSystem) {
  AP_SetCoordinateSystem(2);
  AP_PageSetup page{};
  AP_InitPageSetup(&page);
  EXPECT_EQ(page.PaperCode, 0);
  EXPECT_FLOAT_EQ(page.PaperWidth, 210);
  EXPECT_FLOAT_EQ(page.PaperHeight, 297);
  EXPECT_EQ(page.OutputUnits, 1);
  EXPECT_EQ(page.Active, 0);
  for (float m : page.Margins) EXPECT_FLOAT_EQ(m, 25.4f);
  // Printable 159.2 x 246.2.
  EXPECT_NEAR(page.PaperWidth - page.Margins[0] - page.Margins[1], 159.2, 1e-4);
  EXPECT_NEAR(page.PaperHeight - page.Margins[2] - page.Margins[3], 246.2, 1e-4);
  AP_SetCoordinateSystem(0);
  // The same struct is filled twice, so this call has to overwrite the A4 values left by the
  // first.
  AP_InitPageSetup(&page);
  EXPECT_EQ(page.PaperCode, 5);
  EXPECT_FLOAT_EQ(page.PaperWidth, 215.9f);
  EXPECT_EQ(page.OutputUnits, 0);
}

TEST(PageSetup, PaperNamesAndCodes) {
  // Letter case does not matter. A name without a match, the empty one included, still returns 1
  // but gives code 11 and a size of 0 x 0, so the return value alone does not tell whether the
  // paper is known.
  struct Case {
    const char* name;
    int code;
    float width, height;
  } cases[] = {{"A4", 0, 210, 297},
               {"a4", 0, 210, 297},
               {"a0", 4, 841, 1189},
               {"C", 7, 431.8f, 558.8f},
               {"e", 9, 863.6f, 1117.6f},
               {"A5", 11, 0, 0},
               {"", 11, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AP_PageSetup page{};
    EXPECT_EQ(AP_SetPaperByName(c.name, &page), 1);
    EXPECT_EQ(page.PaperCode, c.code);
    EXPECT_FLOAT_EQ(page.PaperWidth, c.width);
    EXPECT_FLOAT_EQ(page.PaperHeight, c.height);
  }
  // A size without a match gives code 10, not the 11 of an unknown name. The third argument lets
  // the sides be swapped: 297 x 210 is A4 with 1 and unmatched with 0.
  int code = -1;
  EXPECT_EQ(AP_PaperCodeForSize(297, 210, 1, &code), 0);  // A4 landscape
  EXPECT_EQ(AP_PaperCodeForSize(297, 210, 0, &code), 10);
  EXPECT_EQ(AP_PaperCodeForSize(300, 200, 1, &code), 10);
  EXPECT_EQ(AP_PaperCodeForSize(279.4f, 431.8f, 0, &code), 6);
}

TEST(PageSetup, MarginsMustLeavePaper) {
  AP_PageSetup page{};
  AP_SetPaperByName("A4", &page);
  for (float& m : page.Margins) m = 25.4f;
  EXPECT_EQ(AP_MarginsValid(&page), 1);
  page.Margins[0] = 190;  // 190 + 25.4 >= 210
  EXPECT_EQ(AP_MarginsValid(&page), 0);
  page.Margins[0] = -1;
  EXPECT_EQ(AP_MarginsValid(&page), 0);
  // Puts the width back in range (0 + 25.4 < 210), so the refusal below comes from the height
  // alone. A sum equal to the paper size is already too much.
  page.Margins[0] = 0;
  page.Margins[2] = 271.6f;  // 271.6 + 25.4 = 297
  EXPECT_EQ(AP_MarginsValid(&page), 0);
}

TEST(PageSetup, FittingAWidthLimitedBox) {
  AP_PageSetup page{};
  AP_SetPaperByName("A4", &page);
  page.OutputUnits = 1;
  for (float& m : page.Margins) m = 25.4f;
  const float box[4] = {0, 0, 100, 100};
  ASSERT_EQ(AP_ComputePageLayout(nullptr, &page, 1, box), 1);
  // World units per millimetre of paper, about 0.644. The box needs more of the 159.2 mm width
  // than of the 246.2 mm height, so the width decides, and 100 units grow by 2.5 percent to 102.5.
  // The result stays centred on 50, from -1.25 to 101.25.
  const double o = 102.5 / 159.2;
  EXPECT_NEAR(page.DrawingBox[0], 50 - 51.25, 1e-4);
  EXPECT_NEAR(page.DrawingBox[2], 50 + 51.25, 1e-4);
  EXPECT_NEAR(page.DrawingBox[3] - page.DrawingBox[1], 246.2 * o, 1e-3);
  // The page box lies outside the drawing box by the margins in world units: 25.4 mm is about
  // 16.35 units, which puts the left paper edge near -17.6.
  EXPECT_NEAR(page.DrawingBox[0] - page.PageBox[0], 25.4 * o, 1e-4);
  EXPECT_NEAR(page.PageBox[3] - page.DrawingBox[3], 25.4 * o, 1e-4);
  EXPECT_NEAR(page.Scale, 1 / o, 1e-4);
  // A tall box is height-limited; inches scale the scale.
  const float tall[4] = {0, 0, 10, 100};
  page.OutputUnits = 0;
  ASSERT_EQ(AP_ComputePageLayout(nullptr, &page, 1, tall), 1);
  EXPECT_NEAR(page.DrawingBox[3] - page.DrawingBox[1], 102.5, 1e-3);
  // About 2.402 mm per unit, times the inches in a millimetre, gives roughly 0.0946.
  EXPECT_NEAR(page.Scale, 246.2 / 102.5 * 0.03937008, 1e-5);
  // No printable size or an empty box: nothing changes.
  const AP_PageSetup kept = page;
  const float empty[4] = {5, 5, 5, 5};
  EXPECT_EQ(AP_ComputePageLayout(nullptr, &page, 1, empty), 0);
  page.Margins[0] = 300;
  EXPECT_EQ(AP_ComputePageLayout(nullptr, &page, 1, box), 0);
  // Undoes the test's own change, so the comparison shows only what the two refused calls might
  // have altered.
  page.Margins[0] = kept.Margins[0];
  EXPECT_EQ(std::memcmp(&page, &kept, sizeof page), 0);
}

// Gives each test an application and a window with its page data. The hook is in place before
// AP_CreateWindowData runs, and TearDown goes in the reverse order of creation. OB_ calls here
// report success as 0, AP_ calls as 1.
class PageSetupWindow : public ::testing::Test {
 protected:
  static int Accept(AP_WindowData*, void*) { return 1; }
  void SetUp() override {
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    WSYS_GetHookTable()->InitWindowData = Accept;
    ASSERT_EQ(AP_CreateWindowData(window_, nullptr), 1);
  }
  void TearDown() override {
    AP_DestroyWindowData(window_);
    OB_DestroyWindow(window_);
    OB_DestroyApplication();
  }
  OB_Window* window_ = nullptr;
};

TEST_F(PageSetupWindow, MetafilePageAndPaperRectangles) {
  // A4 portrait over the world box (0, 0)-(105, 148.5): 2 mm per unit.
  AP_MetafilePage mf{210, 297, {0, 0, 105, 148.5f}, {12.7f, 10, 92.3f, 138.5f}, 0, 1};
  ASSERT_EQ(AP_SetPageSetupFromMetafile(window_, &mf), 1);
  const AP_PageSetup* page = AP_GetPageSetup(window_);
  EXPECT_EQ(page->Active, 1);
  EXPECT_EQ(page->LayoutMode, 1);
  EXPECT_EQ(page->PaperCode, 0);
  EXPECT_FLOAT_EQ(page->Scale, 2);
  // Margins are the gaps between the two boxes times the scale of 210 / 105 = 2: 12.7 * 2 on the
  // left, (105 - 92.3) * 2 on the right and 10 * 2 at both bottom and top.
  EXPECT_FLOAT_EQ(page->Margins[0], 25.4f);
  EXPECT_FLOAT_EQ(page->Margins[1], 25.4f);
  EXPECT_FLOAT_EQ(page->Margins[2], 20);
  EXPECT_FLOAT_EQ(page->Margins[3], 20);
  // The paper's top-left 10 x 10 mm.
  UT_Point ll{}, ur{};
  ASSERT_EQ(AP_PageRectToWorld(window_, 0, 0, 10, 10, &ll, &ur), 1);
  EXPECT_FLOAT_EQ(ll.x, 0);
  // Paper coordinates run down from the top edge while world y runs up: 10 mm is 5 units, so the
  // lower side is 148.5 - 5.
  EXPECT_FLOAT_EQ(ll.y, 143.5f);
  EXPECT_FLOAT_EQ(ur.x, 5);
  EXPECT_FLOAT_EQ(ur.y, 148.5f);
  // The page rectangle widens the zoom limits only while active.
  float box[4] = {10, 10, 20, 20};
  AP_ExtendBoxByPage(window_, box);
  EXPECT_FLOAT_EQ(box[0], 0);
  EXPECT_FLOAT_EQ(box[3], 148.5f);
  AP_ClearPageSetup(window_, 0);
  float same[4] = {10, 10, 20, 20};
  AP_ExtendBoxByPage(window_, same);
  EXPECT_FLOAT_EQ(same[0], 10);
  EXPECT_EQ(AP_PageRectToWorld(window_, 0, 0, 10, 10, &ll, &ur), 0);
  // A page box without width is refused.
  AP_MetafilePage flat{210, 297, {5, 0, 5, 10}, {5, 0, 5, 10}, 0, 1};
  // x runs from 5 to 5, so 210 mm over a width of 0 would give no scale.
  EXPECT_EQ(AP_SetPageSetupFromMetafile(window_, &flat), 0);
}

}  // namespace
