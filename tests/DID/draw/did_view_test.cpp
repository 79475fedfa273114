#include "DID/draw/did_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ViewCase {
  double width, cx, cy, dw, dh;
};

TEST(ComputeViewTransform, CentreLandsOnDeviceCentreWithOneScale) {
  const ViewCase cases[] = {
      {420, 0, 0, 400, 400},  {420, 0, 0, 800, 400},      {100, 50, -20, 640, 480},
      {0.01, 3, 4, 1000, 10}, {5e4, -1e4, 2e4, 300, 900},
  };
  for (const ViewCase& c : cases) {
    UT_Transform t{};
    ASSERT_EQ(DID_ComputeViewTransform(c.width, c.cx, c.cy, c.dw, c.dh, &t), 1);
    EXPECT_FLOAT_EQ(t.a, c.dw / c.width);
    EXPECT_FLOAT_EQ(t.d, -t.a);
    EXPECT_EQ(t.b, 0.0f);
    EXPECT_EQ(t.c, 0.0f);
    const double x = t.a * c.cx + t.e, y = t.d * c.cy + t.f;
    EXPECT_NEAR(x, c.dw / 2, 1e-3 * c.dw);
    EXPECT_NEAR(y, c.dh / 2, 1e-3 * c.dw);
    // The left edge of the view is the device's left edge.
    EXPECT_NEAR(t.a * (c.cx - c.width / 2) + t.e, 0.0, 1e-3 * c.dw);
  }
}

TEST(ComputeViewTransform, FailsAndLeavesOutputWhenNoScaleExists) {
  const ViewCase cases[] = {
      {0, 0, 0, 400, 400},   {-1, 0, 0, 400, 400},         {100, 0, 0, 0, 400},
      {NAN, 0, 0, 400, 400}, {100, INFINITY, 0, 400, 400}, {1e-300, 0, 0, 400, 400},
  };
  for (const ViewCase& c : cases) {
    UT_Transform t{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(DID_ComputeViewTransform(c.width, c.cx, c.cy, c.dw, c.dh, &t), 0) << c.width;
    EXPECT_EQ(t.a, 7.0f);
    EXPECT_EQ(t.f, 7.0f);
  }
  EXPECT_EQ(DID_ComputeViewTransform(1, 0, 0, 1, 1, nullptr), 0);
}

}  // namespace
