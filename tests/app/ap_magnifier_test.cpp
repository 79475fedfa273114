// Memory checks of the magnifier and its settings.
#include "app/ap_magnifier.h"

#include <gtest/gtest.h>

#include "app/ap_state.h"

namespace {

TEST(Magnifier, RasterSizesCountWithoutOverflow) {
  struct Case {
    long long w, h;
    int bits;
    long long megabytes;
  } cases[] = {
      {1024, 1024, 32, 4},
      {2048, 2048, 32, 16},
      {2049, 2048, 32, 16},
      // 40000 x 40000 x 32 bits overflows 32-bit products into a small or
      // negative count; it needs about 6103 megabytes.
      {40000, 40000, 32, 6103},
      {-100, 100, 8, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AP_RasterMegabytes(c.w, c.h, c.bits), c.megabytes);
}

TEST(Magnifier, SettingsKeepTheirRanges) {
  AP_MagnifierSettings s{{0, 0, 0, 0, 0}, 500, -1, 12, -1};
  AP_SetMagnifierWidth(360);
  AP_SetMagnifierHeight(300);
  AP_SetMagnifierMaxMeg(16);
  AP_SetMagnifierSettings(&s, 64, 3.0f, 1, 0x7F);
  EXPECT_EQ(AP_GetMagnifierWidth(), 500);
  EXPECT_EQ(AP_GetMagnifierHeight(), 300);  // not given
  EXPECT_EQ(AP_GetMagnifierX(), 12);
  EXPECT_EQ(AP_GetMagnifierMaxMeg(), 16);  // only 1..32
  EXPECT_FLOAT_EQ(AP_GetMagnification(), 3.0f);
  EXPECT_EQ(AP_GetMagnifierType(), 1);
  AP_SetMagnifierType(0);
  AP_SetMagnification(6.0f);
}

}  // namespace
