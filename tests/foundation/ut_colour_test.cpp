/*
 * Checks HSV and RGB conversion against tables of known colours. One test feeds accepted and
 * refused HSV triples to UT_HsvToRgb; the other converts RGB to HSV, then passes that computed
 * result back and expects the starting colour. Hue is in degrees, and value shares the scale of
 * the RGB channels.
 */
#include "foundation/ut_colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Colour {
  float a, b, c;
};

TEST(UtColour, HsvToRgb) {
  struct Case {
    const char* name;
    Colour hsv;
    // Expected return value; rows with 0 also expect -1 in all three outputs.
    int ok;
    Colour rgb;
  };
  // Pale orange: the largest channel is 200, the smallest 200 * (1 - 0.5) = 100, and hue 30 puts
  // green halfway, at 150.
  const Case cases[] = {
      {"red", {0, 1, 1}, 1, {1, 0, 0}},
      {"yellow", {60, 1, 1}, 1, {1, 1, 0}},
      {"green", {120, 1, 1}, 1, {0, 1, 0}},
      {"cyan", {180, 1, 1}, 1, {0, 1, 1}},
      {"blue", {240, 1, 1}, 1, {0, 0, 1}},
      {"magenta", {300, 1, 1}, 1, {1, 0, 1}},
      {"360 is red", {360, 1, 1}, 1, {1, 0, 0}},
      {"pale orange", {30, 0.5f, 200}, 1, {200, 150, 100}},
      {"grey needs an undefined hue", {-1, 0, 0.5f}, 1, {0.5f, 0.5f, 0.5f}},
      {"no saturation with a hue", {0, 0, 0.5f}, 0, {-1, -1, -1}},
      {"negative hue", {-10, 1, 1}, 0, {-1, -1, -1}},
      {"hue above 360", {400, 1, 1}, 0, {-1, -1, -1}},
      {"hue not a number", {std::nanf(""), 1, 1}, 0, {-1, -1, -1}},
      {"huge hue", {3e38f, 1, 1}, 0, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects 9, so an output left unwritten fails.
    Colour rgb{9, 9, 9};
    EXPECT_EQ(UT_HsvToRgb(&rgb.a, &rgb.b, &rgb.c, c.hsv.a, c.hsv.b, c.hsv.c), c.ok);
    EXPECT_NEAR(rgb.a, c.rgb.a, 1e-4);
    EXPECT_NEAR(rgb.b, c.rgb.b, 1e-4);
    EXPECT_NEAR(rgb.c, c.rgb.c, 1e-4);
  }
}

TEST(UtColour, RgbToHsvAndBack) {
  struct Case {
    const char* name;
    Colour rgb, hsv;
  };
  // Magenta's raw hue is 60 * (0 - 1) / 1 = -60, which wraps to 300.
  const Case cases[] = {
      {"red", {1, 0, 0}, {0, 1, 1}},
      {"green", {0, 1, 0}, {120, 1, 1}},
      {"blue", {0, 0, 1}, {240, 1, 1}},
      {"magenta wraps", {1, 0, 1}, {300, 1, 1}},
      {"pale orange", {200, 150, 100}, {30, 0.5f, 200}},
      {"grey", {0.5f, 0.5f, 0.5f}, {-1, 0, 0.5f}},
      {"black", {0, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Colour hsv{};
    EXPECT_EQ(UT_RgbToHsv(&hsv.a, &hsv.b, &hsv.c, c.rgb.a, c.rgb.b, c.rgb.c), 1);
    EXPECT_NEAR(hsv.a, c.hsv.a, 1e-4);
    EXPECT_NEAR(hsv.b, c.hsv.b, 1e-4);
    EXPECT_NEAR(hsv.c, c.hsv.c, 1e-4);

    Colour back{};
    // Greys pass hue -1 here, which is accepted only with zero saturation.
    ASSERT_EQ(UT_HsvToRgb(&back.a, &back.b, &back.c, hsv.a, hsv.b, hsv.c), 1);
    EXPECT_NEAR(back.a, c.rgb.a, 1e-3);
    EXPECT_NEAR(back.b, c.rgb.b, 1e-3);
    EXPECT_NEAR(back.c, c.rgb.c, 1e-3);
  }
}

}  // namespace
