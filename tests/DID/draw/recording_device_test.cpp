// The recording device's shapes: what a frame needs to be drawn again
// (device points, pens, brushes, conics, images).
#include "tests/DID/draw/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DID/draw/did_context.h"
#include "DID/draw/did_view.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"

namespace {

// Opens the recording device on a fresh context with a known world-to-device transform, then lets
// each test call the context's slots directly and read back the shapes they leave. No drawing
// layer runs in between, so a test sets the pen and brush itself before it draws.
class RecordingShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DID_Init(&ctx), 1);
    ASSERT_EQ(REC_Open(ctx, &device), 1);
    // Detail has to be on before the first slot call, because the pen, the brush and the shapes
    // are kept only while it is.
    device.detail = true;
    // World unit = 2 pixels, y up, origin at (100, 100).
    *ctx->current = UT_Transform{2, 0, 0, -2, 100, 100};
  }
  void TearDown() override { DID_Term(ctx); }

  // Sets the pen and the brush in one slot call and returns the slot's answer, which is 1 by
  // default. The device remembers both, and the next polygon is recorded with them.
  int Brush(const OB_LineAttributes& line, const OB_FillAttributes& fill) {
    return ctx->slots.SetFillBrush(ctx, &line, &fill, 3, nullptr);
  }

  DID_Context* ctx = nullptr;
  RecordingDevice device;
  OB_ColorEntry red{nullptr, 200, 10, 20}, blue{nullptr, 5, 6, 250};
};

TEST_F(RecordingShapes, PolygonsCarryTheirPenAndBrush) {
  struct Case {
    const char* what;
    int style, edge, kind;
    float width;
    // Width mode 0 counts in world units, so 3 becomes 2 * 3 = 6 pixels; mode 1 is already in
    // pixels, so 4 stays 4. Widths 1.5 and 1 fall below 2 and are recorded as 0, while exactly 2
    // stays 2.
    int widthMode, override;
    double penWidth;  // -1: no pen
    int fills, strokes;
    int fillRgb[3], penRgb[3];
  } cases[] = {
      {"solid, wide world edge", 2, 1, OB_CLOSED_POLYGON, 3, 0, 0, 6, 1, 1, {5, 6, 250}, {200, 10, 20}},
      {"pixel width below two is thin", 2, 1, OB_CLOSED_POLYGON, 1.5f, 1, 0, 0, 1, 1, {5, 6, 250}, {200, 10, 20}},
      {"hollow without edge: outline in fill colour", 1, 0, OB_CLOSED_POLYGON, 4, 1, 0, 4, 0, 1, {0, 0, 0}, {5, 6, 250}},
      {"empty interior, visible edge, pairs", 5, 1, OB_DISJOINT_PAIRS, 1, 1, 0, 0, 0, 2, {0, 0, 0}, {200, 10, 20}},
      {"solid without edge", 2, 0, OB_CLOSED_POLYGON, 9, 1, 0, -1, 1, 0, {5, 6, 250}, {0, 0, 0}},
      {"override colours both", 2, 1, OB_CLOSED_POLYGON, 2, 1, 1, 2, 1, 1, {1, 2, 3}, {1, 2, 3}},
  };
  const OB_Point square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  for (const Case& c : cases) {
    // Shapes pile up over slot calls, so each case starts from an empty list to find its own at
    // index 0.
    device.shapes.clear();
    // The override colour is set in every case but counts only with the flag at 1; the other cases
    // must still come out red and blue.
    ctx->overrideFlags = c.override;
    ctx->overrideColor[0] = 1, ctx->overrideColor[1] = 2, ctx->overrideColor[2] = 3;
    OB_LineAttributes line{};
    line.lineType = 1;
    line.lineWidth = c.width;
    line.widthMode = c.widthMode;
    line.capCode = 1;
    line.joinCode = 3;
    line.color = &red;
    OB_FillAttributes fill{};
    fill.interiorStyle = c.style;
    fill.edgeVisibility = c.edge;
    fill.color = &blue;
    ASSERT_EQ(Brush(line, fill), 1) << c.what;
    ctx->slots.DrawPolygon(ctx, square, 4, c.kind, c.style, c.edge, 0);
    ASSERT_EQ(device.shapes.size(), 1u) << c.what;
    const REC_Shape& s = device.shapes[0];
    EXPECT_EQ(s.kind, REC_Shape::kPath);
    EXPECT_EQ(int(s.fills.size()), c.fills) << c.what;
    EXPECT_EQ(int(s.strokes.size()), c.strokes) << c.what;
    if (c.fills) {
      // The transform gives x = 2 * 10 + 100 = 120 and y = -2 * 10 + 100 = 80.
      EXPECT_EQ(s.fills[0][2].x, 120) << c.what;  // (10, 10) on the device
      EXPECT_EQ(s.fills[0][2].y, 80) << c.what;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.fillRgb[k], c.fillRgb[k]) << c.what;
    }
    if (c.strokes) {
      EXPECT_EQ(s.pen.width, c.penWidth) << c.what;
      EXPECT_EQ(s.pen.cap, 1);
      EXPECT_EQ(s.pen.join, 3);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.pen.rgb[k], c.penRgb[k]) << c.what;
    }
    // Four vertices taken as pairs give two separate segments, 0-1 and 2-3, instead of one
    // outline.
    if (c.kind == OB_DISJOINT_PAIRS) {
      EXPECT_EQ(s.strokes[1].size(), 2u);
    }
  }
}

TEST_F(RecordingShapes, ConicsGlyphRunsAndImages) {
  // A closed circle under the thin pen of slot 45: stroked, never filled.
  ASSERT_EQ(ctx->slots.SetLinePen(ctx, &red, 0), 1);
  HV_ArcObject arc{};
  arc.geometry.closure = OB_ARC_CLOSED;
  arc.geometry.centre = {5, 5, 0};
  arc.geometry.radius1 = arc.geometry.radius2 = 3;
  // Equal start and end points stand for a full turn, not an empty arc, hence the sweep of 2 pi
  // expected below.
  arc.geometry.start = arc.geometry.end = {8, 5, 0};
  ctx->slots.DrawConic(ctx, &arc, 0);
  // A glyph's two runs in the pen's colour, end pixels included.
  const int16_t spans[8] = {0, 0, 2, 0, 1, 1, 1, 1};
  ctx->slots.DrawSpans(ctx, 2, spans, 10, 20);
  // A 2 x 1 image at pixel size, cropped to the image.
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  ASSERT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], 2, 1, attrs, 1), 0);
  uint8_t* p = IMG_PixelAddress(image, 0, 0, nullptr, nullptr, nullptr);
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  std::copy(rgb, rgb + 6, p);
  ctx->slots.DrawImage(ctx, image, nullptr, 0, 0, 5, 5, 30, 40, 0, nullptr, nullptr, nullptr);
  // The image goes before the checks, which therefore read the shape's own converted pixels.
  IMG_DestroyImage(image);

  ASSERT_EQ(device.shapes.size(), 3u);
  const REC_Shape& conic = device.shapes[0];
  EXPECT_EQ(conic.kind, REC_Shape::kConic);
  EXPECT_TRUE(conic.stroke);
  EXPECT_FALSE(conic.fill);
  EXPECT_NEAR(conic.sweep, 2 * M_PI, 1e-5);
  EXPECT_EQ(conic.pen.width, 0);
  EXPECT_EQ(conic.pen.rgb[0], 200);
  EXPECT_NEAR(conic.ellipse.e, 110, 1e-4);  // centre (5, 5) on the device
  EXPECT_NEAR(conic.ellipse.f, 90, 1e-4);
  // (a, b) is where the unit circle's x axis lands, so its length is the device radius, 3 * 2 = 6,
  // whatever its direction.
  EXPECT_NEAR(std::hypot(conic.ellipse.a, conic.ellipse.b), 6, 1e-4);

  const REC_Shape& glyph = device.shapes[1];
  ASSERT_EQ(glyph.fills.size(), 2u);
  EXPECT_EQ(glyph.fills[0][0].x, 10);
  // The first run ends at x = 10 + 2 = 12; including that pixel puts the right edge at 13 and the
  // lower edge at 20 + 1 = 21.
  EXPECT_EQ(glyph.fills[0][2].x, 13);
  EXPECT_EQ(glyph.fills[0][2].y, 21);
  EXPECT_EQ(glyph.fillRgb[2], 20);

  const REC_Shape& im = device.shapes[2];
  ASSERT_EQ(im.kind, REC_Shape::kImage);
  ASSERT_NE(im.image, nullptr);
  EXPECT_EQ(im.image->width, 2);
  EXPECT_EQ(im.image->height, 1);
  EXPECT_EQ(im.image->pixels[0], 0x010203u);
  EXPECT_EQ(im.image->pixels[1], 0x040506u);
  EXPECT_EQ(im.image->origin[0], 30);
  EXPECT_EQ(im.image->origin[1], 40);
  // One image pixel stays one device pixel, although a 5 x 5 area was asked for.
  EXPECT_EQ(im.image->column[0], 1);
  EXPECT_EQ(im.image->row[1], 1);
}

}  // namespace
