/*
 * Checks that a window DC can be created, then deletes it.
 */
#include <gtest/gtest.h>
#include "platform/win32/gdi_api.h"
// EXPECT_NE does not return, so DeleteDC runs even on null.
TEST(GdiSmoke, Builds) { HDC dc = GdiCreateWindowDC(10, 10, 32); EXPECT_NE(dc, nullptr); DeleteDC(dc); }
