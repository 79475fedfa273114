/*
 * Checks the scales that activating a glyph spec leaves behind and which output modes are
 * accepted. With no font loaded the activation's own result is of no use in the table, so the
 * scales are read back separately. A refused output mode must leave the mode on spans.
 */
#include "DID/draw/did_glyph.h"

#include <gtest/gtest.h>

namespace {

TEST(GlyphActivation, MatrixEntriesAndScales) {
  struct Case {
    DID_GlyphSpec spec;
    DID_GlyphScales want;
  } cases[] = {
      // Sizes are device-rounded (halves toward zero); outlines flip y.
      {{10.4, 2, 0, 1, 1, 0, 0, DID_GLYPH_SPANS}, {21, 0, 0, 10, 20.8, 10}},
      {{12.5, 1, 0, 1, 1, 0, 1, DID_GLYPH_OUTLINES}, {12, 0, -0, -12, 12.5, -12}},
      {{20, 1, -1, 0, 0, 1, 0, DID_GLYPH_SPANS}, {0, -20, 20, 0, 20, 20}},
  };
  for (const Case& c : cases) {
    DID_ActivateGlyphFont(&c.spec);  // no font loaded: the kit refuses, scales stay
    DID_GlyphScales s;
    DID_GetGlyphScales(&s);
    // A size of 10.4 stretched by 2 is 20.8, which rounds to 21 for glyphScale but stays 20.8 in
    // widthSize.
    EXPECT_DOUBLE_EQ(s.glyphScale, c.want.glyphScale);
    EXPECT_DOUBLE_EQ(s.upXScale, c.want.upXScale);
    EXPECT_DOUBLE_EQ(s.verticalShare, c.want.verticalShare);
    EXPECT_DOUBLE_EQ(s.upYScale, c.want.upYScale);
    EXPECT_DOUBLE_EQ(s.widthSize, c.want.widthSize);
    EXPECT_DOUBLE_EQ(s.heightSize, c.want.heightSize);
  }
  // Too large for a 16.16 matrix: refused.
  DID_GlyphSpec huge{70000, 1, 0, 1, 1, 0, 0, DID_GLYPH_SPANS};
  EXPECT_EQ(DID_ActivateGlyphFont(&huge), 0);
  EXPECT_EQ(DID_ActivateGlyphFont(nullptr), 0);
}

TEST(GlyphOutput, OnlySpansAndOutlinesInstallCallbacks) {
  EXPECT_EQ(DID_SetGlyphOutput(7), 0);
  EXPECT_EQ(DID_GetTextOutputMode(), DID_GLYPH_SPANS);
}

}  // namespace
