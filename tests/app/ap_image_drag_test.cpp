// A raster picture placed by dragging: the user's box, kept to the
// picture's proportions, is where it goes; a cancelled or flat box places
// nothing and leaves no sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ap_floors.h"
#include "app/ap_image.h"
#include "foundation/ut_error.h"
#include "geom/ut_geom.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "tests/app/open_fixture.h"

namespace {

// What the box prompt answers, and the ratio it was asked to keep.
struct Answer {
  int given = 0;
  UT_Point first{}, second{};
  float ratio = 0;
};
Answer g_answer;

int FakeBox(OB_Window*, float ratio, UT_Point* first, UT_Point* second) {
  g_answer.ratio = ratio;
  *first = g_answer.first;
  *second = g_answer.second;
  return g_answer.given;
}

class ImageDragTest : public aptest::OpenTest {
 protected:
  void SetUp() override {
    aptest::OpenTest::SetUp();
    installed_ = AP_GetFloorCalls()->PromptBox;
    AP_GetFloorCalls()->PromptBox = FakeBox;
    std::ofstream((root_ / "p.bmp").string(), std::ios::binary) << aptest::Bmp(100, 50);
  }
  void TearDown() override {
    AP_GetFloorCalls()->PromptBox = installed_;
    aptest::OpenTest::TearDown();
  }
  int (*installed_)(OB_Window*, float, UT_Point*, UT_Point*) = nullptr;
  OB_Sheet* Drag() {
    AP_ImagePlacement placement{0, 0, 0, 0, 0, 0};
    int type = 0;
    OB_Sheet* sheet = nullptr;
    const std::string path = (root_ / "p.bmp").string();
    if (!AP_OpenImageSheet(window_, path.c_str(), "", &type, 0, 0, 0, 0, 1, 0, &sheet, &placement,
                           2))
      return nullptr;
    return sheet;
  }
};

TEST_F(ImageDragTest, TheDraggedBoxPlacesThePicture) {
  g_answer = Answer{1, {10, 40}, {50, 20}};
  OB_Sheet* sheet = Drag();
  ASSERT_NE(sheet, nullptr) << UT_LastError;
  EXPECT_FLOAT_EQ(g_answer.ratio, 0.5f);  // 50 rows of 100 columns
  HV_CellArrayObject* cells = nullptr;
  ASSERT_EQ(OB_GetCellArrayData(OB_ObjectOfLink(sheet->objects.head), &cells), 0);
  const OB_CellArrayGeometry& g = cells->geometry;
  EXPECT_EQ((std::vector<float>{g.corner1.x, g.corner1.y, g.corner2.x, g.corner2.y}),
            (std::vector<float>{10, 40, 50, 20}));

  // A cancelled prompt, and a box without height, place nothing.
  for (const Answer& a : {Answer{0, {10, 40}, {50, 20}}, Answer{1, {10, 40}, {50, 40}}}) {
    g_answer = a;
    EXPECT_EQ(Drag(), nullptr);
    EXPECT_EQ(UT_LastError, AP_IMAGE_READ_ERROR);
    EXPECT_EQ(window_->sheets.count, 1);
  }
}

}  // namespace
