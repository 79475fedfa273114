// Drawing per object kind through a real device on a headless window:
// culling, box display, pens and fills, the pattern-brush cache, cell
// arrays (cell by cell and as rasters) and tile arrays, probed at pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "DID/draw/did_draw_kind.h"
#include "DID/draw/did_pattern.h"
#include "foundation/ut_error.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"
#include "raster/img_tile.h"
#include "raster/ras_raster.h"
#include "tests/DID/DIDW/didw_fixture.h"

using namespace didwtest;

namespace {

constexpr uint32_t kGreen = 0x00FF00;

IMG_Image* MakeImage(int format, int w, int h, const std::vector<uint32_t>& values) {
  IMG_Image* p = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&p, &IMG_StandardFormats[format], w, h, attrs, 1) != 0) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      IMG_PixelCursor c;
      IMG_CursorStart(&c, p, x, y);
      uint8_t* b = IMG_CursorByte(&c);
      uint32_t v = values[static_cast<size_t>(y * w + x)];
      if (format == IMG_FMT_BITONAL) {
        if (v) *b |= IMG_CursorMask(&c);
        continue;
      }
      for (int k = p->Format.BitsPerPixel / 8 - 1; k >= 0; --k, v >>= 8) b[k] = uint8_t(v);
    }
  return p;
}

// A closed square polyline record with its bundles.
struct Square {
  OB_Point points[5];
  OB_ColorEntry edge = Colour(kBlue), inside = Colour(kRed);
  HV_PolylineObject record{};
  Square(float x0, float y0, float x1, float y1, int style, int edgeVisible) {
    const OB_Point p[5] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
    std::copy(p, p + 5, points);
    record.geometry = OB_PolylineGeometry{OB_CLOSED_POLYGON, 5, points, nullptr};
    record.extent[0] = x0, record.extent[1] = y0, record.extent[2] = x1, record.extent[3] = y1;
    record.line.lineType = 1;
    record.line.widthMode = 1;
    record.line.color = &edge;
    record.line.transparency = 1;
    record.fill.interiorStyle = style;
    record.fill.color = &inside;
    record.fill.edgeVisibility = edgeVisible;
  }
};

int g_penCalls = 0;
int CountingPen(DID_Context* ctx, const OB_LineAttributes* line, const OB_FillAttributes* fill,
                int rop, DID_Buffer pattern) {
  ++g_penCalls;
  return DIDW_SetFillBrush(ctx, line, fill, rop, pattern);
}

// A cell array record over an image; corners P (first), Q (far), R
// (end of the first row) and the fourth.
struct Cells {
  HV_CellArrayObject record{};
  RAS_Raster* raster = nullptr;
  Cells(IMG_Image* image, OB_Point p, OB_Point r, OB_Point q, int nx, int ny) {
    OB_CellArrayGeometry& g = record.geometry;
    g.corner1 = p, g.corner2 = q, g.corner3 = r;
    g.corner4 = OB_Point{p.x + q.x - r.x, p.y + q.y - r.y, 0};
    g.nx = nx, g.ny = ny;
    g.image = image;
    IMG_Image* copy = nullptr;
    IMG_CopyImage(image, &copy);
    raster = RAS_FromImage(copy, 0);
    IMG_DestroyImage(copy);
    g.raster = raster;
    const float xs[4] = {p.x, q.x, r.x, g.corner4.x}, ys[4] = {p.y, q.y, r.y, g.corner4.y};
    record.extent[0] = *std::min_element(xs, xs + 4);
    record.extent[1] = *std::min_element(ys, ys + 4);
    record.extent[2] = *std::max_element(xs, xs + 4);
    record.extent[3] = *std::max_element(ys, ys + 4);
  }
  ~Cells() {
    RAS_Release(raster);
    IMG_DestroyImage(record.geometry.image);
    if (record.geometry.flags & OB_CELL_TRANSFORM_CACHE)
      OB_FreeCellCache(record.geometry.ownedBuffer);
  }
};

}  // namespace

TEST(DidKinds, CullingBoxDisplayAndEmptyObjects) {
  Device d;
  DID_Context* ctx = d.ctx();
  ctx->slots.SetFillBrush = CountingPen;
  // Clip to world (0, 0)-(50, 80): a square touching x = 50 is drawn.
  DID_SetClipRect(ctx, 0, 0, 50, 80);
  Square touching(50, 10, 70, 30, 2, 0);
  ASSERT_EQ(DID_DrawPolyline(ctx, &touching.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(50, 60), kRed);
  d.Clear();
  Square outside(60, 10, 80, 30, 2, 0);
  g_penCalls = 0;
  ASSERT_EQ(DID_DrawPolyline(ctx, &outside.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(g_penCalls, 0);
  // Unclipped and without box display even with box display on.
  DID_SetBoxDisplay(ctx, 1);
  DID_SetClipRect(ctx, 0, 0, 120, 80);
  ASSERT_EQ(DID_DrawPolyline(ctx, &outside.record, 1, 3, 0, 0), 1);
  EXPECT_EQ(d.At(70, 60), kRed);
  EXPECT_EQ(d.Count(kBlue), 0);
  // Culled normally: its box is outlined afterwards in the current colour.
  d.Clear();
  Square framed(10, 10, 30, 30, 2, 0);
  const float extent[4] = {5, 5, 35, 35};  // wider than the square
  std::copy(extent, extent + 4, framed.record.extent);
  ASSERT_EQ(DID_DrawPolyline(ctx, &framed.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(20, 60), kRed);
  EXPECT_EQ(d.At(5, 60), kRed);  // the outline of the extent
  EXPECT_EQ(d.Box(), (std::vector<int>{5, 45, 34, 74}));
  // A box the caller has found meeting the clip is not tested again (the
  // square beyond the clip's edge takes its pen), and is outlined as above.
  d.Clear();
  ASSERT_EQ(DID_DrawPolyline(ctx, &framed.record, DID_BOX_MET, 3, 0, 0), 1);
  EXPECT_EQ(d.Box(), (std::vector<int>{5, 45, 34, 74}));
  DID_SetClipRect(ctx, 0, 0, 50, 80);
  g_penCalls = 0;
  ASSERT_EQ(DID_DrawPolyline(ctx, &outside.record, DID_BOX_MET, 3, 0, 0), 1);
  EXPECT_EQ(g_penCalls, 1);
  DID_SetClipRect(ctx, 0, 0, 120, 80);
  DID_SetBoxDisplay(ctx, 0);
  // No interior and no edge: no device call at all.
  d.Clear();
  g_penCalls = 0;
  Square empty(10, 10, 30, 30, 5, 0);
  ASSERT_EQ(DID_DrawPolyline(ctx, &empty.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(g_penCalls, 0);
  EXPECT_EQ(d.Count(kWhite), 120 * 80);
  EXPECT_EQ(DID_DrawPolyline(nullptr, &empty.record, 0, 3, 0, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
  EXPECT_EQ(DID_DrawRegularPolygon(ctx, nullptr, 0, 3, 0, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_CONTEXT);
}

TEST(DidKinds, ConicsCurvesMarkersAndRegularPolygons) {
  Device d;
  DID_Context* ctx = d.ctx();
  OB_ColorEntry red = Colour(kRed), blue = Colour(kBlue);
  HV_ArcObject arc{};
  arc.geometry = OB_ArcGeometry{OB_ARC_CHORD, {30, 40, 0}, 10, 10, 0, {40, 40, 0}, {20, 40, 0}};
  arc.extent[0] = 20, arc.extent[1] = 40, arc.extent[2] = 40, arc.extent[3] = 50;
  arc.line = OB_LineAttributes{};
  arc.line.lineType = 1, arc.line.widthMode = 1, arc.line.color = &blue;
  arc.fill.interiorStyle = 2, arc.fill.color = &red, arc.fill.edgeVisibility = 0;
  ASSERT_EQ(DID_DrawConic(ctx, &arc, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(30, 35), kRed);  // upper half disc
  EXPECT_EQ(d.At(30, 45), kWhite);

  HV_PolygonObject hex{};
  std::vector<OB_Point> v = {{80, 30, 0}, {100, 30, 0}, {100, 50, 0}, {80, 50, 0}, {80, 30, 0}};
  hex.geometry.sides = 4;
  hex.geometry.vertices = v.data();
  hex.extent[0] = 80, hex.extent[1] = 30, hex.extent[2] = 100, hex.extent[3] = 50;
  hex.line = arc.line;
  hex.fill = arc.fill;
  ASSERT_EQ(DID_DrawRegularPolygon(ctx, &hex, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(90, 40), kRed);

  d.Clear();
  OB_BezierSegment anchors[2] = {{{10, 10, 0}, {10, 10, 0}, {10, 70, 0}},
                                 {{90, 70, 0}, {90, 10, 0}, {90, 10, 0}}};
  HV_BezierObject curve{};
  curve.continuity = OB_BEZIER_CONTINUOUS;
  curve.nanchors = 2;
  curve.anchors = anchors;
  curve.extent[0] = 10, curve.extent[1] = 10, curve.extent[2] = 90, curve.extent[3] = 55;
  curve.line = arc.line;
  curve.fill.interiorStyle = 1;
  curve.fill.edgeVisibility = 1;
  ASSERT_EQ(DID_DrawPolybezier(ctx, &curve, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(50, 25), kBlue);

  d.Clear();
  OB_Point at{60, 40, 0};
  HV_PolymarkerObject markers{};
  markers.npoints = 1;
  markers.points = &at;
  markers.marker = OB_MarkerAttributes{2, 10, &red, 0, 0, nullptr};
  markers.extent[0] = markers.extent[2] = 60;
  markers.extent[1] = markers.extent[3] = 40;
  ASSERT_EQ(DID_DrawPolymarker(ctx, &markers, 100, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(60, 36), kRed);
  EXPECT_EQ(d.At(56, 40), kRed);
}

TEST(DidKinds, CellArraysCellByCellAndAsRastersAtSeveralZooms) {
  // 2 x 2 cells: their values by depth.
  struct Depth {
    int format;
    std::vector<uint32_t> values;
    uint32_t quad[4];    // colours drawn cell by cell
    uint32_t raster[4];  // colours drawn as a raster: the same picture
  } depths[] = {
      {IMG_FMT_BITONAL,
       {1, 0, 0, 1},
       {kBlack, kWhite, kWhite, kBlack},
       {kBlack, kWhite, kWhite, kBlack}},
      {IMG_FMT_GREY8,
       {0, 80, 160, 255},
       {0x000000, 0x505050, 0xA0A0A0, 0xFFFFFF},
       {0x000000, 0x505050, 0xA0A0A0, 0xFFFFFF}},
      {IMG_FMT_RGB24,
       {kRed, kGreen, kBlue, 0x123456},
       {kRed, kGreen, kBlue, 0x123456},
       {kRed, kGreen, kBlue, 0x123456}},
  };
  for (const Depth& depth : depths) {
    for (double zoom : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "format " << depth.format << " zoom " << zoom);
      Device d(240, 160, 32, zoom);
      DID_Context* ctx = d.ctx();
      auto pixel = [&](double wx, double wy) {
        double x, y;
        DID_ApplyTransform(ctx->current, wx, wy, &x, &y);
        return d.At(static_cast<int>(x), static_cast<int>(y));
      };
      // Rotated by 45 degrees the cells are drawn one by one; axis-aligned
      // with the first row at the top, as a raster.
      struct Layout {
        OB_Point p, r, q;
        float probes[4][2];  // world centres of cells (0, 0), (1, 0), (0, 1), (1, 1)
        const uint32_t* colours;
      } layouts[] = {
          {{60, 10, 0},
           {80, 30, 0},
           {60, 50, 0},
           {{60, 20}, {70, 30}, {50, 30}, {60, 40}},
           depth.quad},
          {{10, 70, 0},
           {50, 70, 0},
           {50, 50, 0},
           {{15, 67}, {45, 67}, {15, 53}, {45, 53}},
           depth.raster},
      };
      for (const Layout& l : layouts) {
        Cells c(MakeImage(depth.format, 2, 2, depth.values), l.p, l.r, l.q, 2, 2);
        ASSERT_EQ(DID_DrawCellArray(ctx, &c.record, 0, 3, 0, 0), 1);
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(pixel(l.probes[k][0], l.probes[k][1]), l.colours[k]) << "cell " << k;
        }
      }
    }
  }
}

// A 1-bit cell array of 4 x 2 cells, each 10 x 10 pixels, with its first
// row at the top: 1-bits are the foreground (colour 2).
TEST(DidKinds, BitonalCellArraysGiveOnePictureCellByCellAndAsRasters) {
  const std::vector<uint32_t> bits = {1, 0, 0, 1, 0, 1, 1, 1};
  auto draw = [&](Device& d, bool raster, Cells& c) {
    if (!raster) d.ctx()->slots.DrawTileArray = nullptr;  // no raster path
    ASSERT_EQ(DID_DrawCellArray(d.ctx(), &c.record, 0, 3, 0, 0), 1);
  };
  const OB_Point p{10, 70, 0}, r{50, 70, 0}, q{50, 50, 0};
  Device quad, raster;
  Cells a(MakeImage(IMG_FMT_BITONAL, 4, 2, bits), p, r, q, 4, 2);
  Cells b(MakeImage(IMG_FMT_BITONAL, 4, 2, bits), p, r, q, 4, 2);
  draw(quad, false, a);
  draw(raster, true, b);
  for (int k = 0; k < 8; ++k) {
    const int x = 15 + 10 * (k % 4), y = 15 + 10 * (k / 4);
    SCOPED_TRACE(testing::Message() << "cell " << k);
    EXPECT_EQ(raster.At(x, y), bits[k] ? kBlack : kWhite);
    EXPECT_EQ(quad.At(x, y), raster.At(x, y));
  }
}

// Under the transparency flag a 1-bit raster takes the record's colours, or
// the override colour for its foreground, and leaves the cells of the
// transparent colour untouched.
TEST(DidKinds, BitonalRastersDrawInTheRecordsColours) {
  const std::vector<uint32_t> bits = {1, 0, 0, 1};
  OB_ColorEntry fg = Colour(kRed), bg = Colour(kBlue), other = Colour(kGreen);
  struct Case {
    OB_ColorEntry* transparent;
    bool override;
    uint32_t set, clear;  // expected colours of the 1- and 0-cells
  } cases[] = {
      {&other, false, kRed, kBlue},  // nothing transparent
      {&bg, false, kRed, kWhite},    // the background cells keep the device
      {&fg, false, kWhite, kBlue},   // the foreground cells keep the device
      {&other, true, kGreen, kBlue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
    Device d;
    DID_Context* ctx = d.ctx();
    if (k.override) {
      ctx->overrideFlags = 1;
      ctx->overrideColor[0] = 0, ctx->overrideColor[1] = 255, ctx->overrideColor[2] = 0;
    }
    Cells c(MakeImage(IMG_FMT_BITONAL, 2, 2, bits), {10, 70, 0}, {50, 70, 0}, {50, 50, 0}, 2, 2);
    c.record.geometry.color2 = &fg;
    c.record.geometry.color1 = &bg;
    c.record.transparencyFlag = 1;
    c.record.transparentColor = k.transparent;
    ASSERT_EQ(DID_DrawCellArrayRaster(ctx, &c.record), 1);
    EXPECT_EQ(d.At(15, 15), k.set);
    EXPECT_EQ(d.At(45, 15), k.clear);
    EXPECT_EQ(d.At(15, 25), k.clear);
    EXPECT_EQ(d.At(45, 25), k.set);
  }
}

// The raster path keeps the transform of its last draw in the record's own
// cache record; a buffer of other contents is never written.
TEST(DidKinds, CellArrayRastersCacheTheirTransform) {
  Device d(120, 80, 32, 2.0);
  DID_Context* ctx = d.ctx();
  Cells c(MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kGreen, kBlue, kBlack}), {10, 35, 0}, {30, 35, 0},
          {30, 25, 0}, 2, 2);
  OB_CellArrayGeometry& g = c.record.geometry;
  ASSERT_EQ(DID_DrawCellArrayRaster(ctx, &c.record), 1);
  ASSERT_NE(g.ownedBuffer, nullptr);
  EXPECT_TRUE(g.flags & OB_CELL_TRANSFORM_CACHE);
  const UT_Transform& t = *ctx->current;
  const float expected[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  const float* cache = static_cast<const float*>(g.ownedBuffer);
  for (int i = 0; i < DID_CELL_CACHE_REALS; ++i) EXPECT_EQ(cache[i], expected[i]) << i;
  // A copy keeps no cache of its own until it is drawn; freeing the record
  // frees the cache without the release routine.
  HV_CellArrayObject* copy = static_cast<HV_CellArrayObject*>(calloc(1, sizeof *copy));
  ASSERT_EQ(OB_CopyCellArrayRecord(copy, &c.record, 0xffff), 1);
  EXPECT_EQ(copy->geometry.ownedBuffer, nullptr);
  static int released = 0;
  copy->geometry.release = [](void*) { ++released; };
  ASSERT_EQ(DID_DrawCellArrayRaster(ctx, copy), 1);
  EXPECT_NE(copy->geometry.ownedBuffer, nullptr);
  OB_FreeCellArrayRecord(copy, 0xffff, 1);
  EXPECT_EQ(released, 0);
  // Pixels held in the owned buffer stay as they are.
  Cells pixels(MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kRed, kRed, kRed}), {40, 35, 0}, {55, 35, 0},
               {55, 25, 0}, 2, 2);
  uint8_t held[24] = {7};
  pixels.record.geometry.ownedBuffer = held;
  ASSERT_EQ(DID_DrawCellArrayRaster(ctx, &pixels.record), 1);
  EXPECT_EQ(held[0], 7);
  EXPECT_FALSE(pixels.record.geometry.flags & OB_CELL_TRANSFORM_CACHE);
  pixels.record.geometry.ownedBuffer = nullptr;
}

TEST(DidKinds, CellArraysOfARasterAloneKeepTheirRowOrder) {
  Device d;
  Cells c(MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kGreen, kBlue, kBlack}), {60, 10, 0}, {80, 30, 0},
          {60, 50, 0}, 2, 2);
  IMG_DestroyImage(c.record.geometry.image);
  c.record.geometry.image = nullptr;
  ASSERT_EQ(DID_DrawCellArray(d.ctx(), &c.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(60, 60), kRed);  // world (60, 20): the first cell
  EXPECT_EQ(d.At(50, 50), kBlue);
}

TEST(DidKinds, CellArraysThatCannotBeDrawn) {
  Device d;
  DID_Context* ctx = d.ctx();
  // Collinear corners.
  Cells flat(MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kRed, kRed, kRed}), {10, 10, 0}, {20, 20, 0},
             {30, 30, 0}, 2, 2);
  EXPECT_EQ(DID_DrawCellArray(ctx, &flat.record, 0, 3, 0, 0), 0);
  // 2049 columns, not axis-aligned: refused with a code before drawing.
  Cells wide(MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kRed, kRed, kRed}), {10, 10, 0}, {30, 20, 0},
             {10, 30, 0}, 2049, 2);
  UT_LastError = 0;
  EXPECT_EQ(DID_DrawCellArray(ctx, &wide.record, 0, 3, 0, 0), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_SIZE_LIMIT);
  EXPECT_EQ(d.Count(kRed), 0);
  // One row, axis-aligned: cell by cell, each of 20 x 20 pixels.
  Cells row(MakeImage(IMG_FMT_RGB24, 2, 1, {kRed, kBlue}), {10, 70, 0}, {50, 70, 0}, {50, 50, 0}, 2,
            1);
  ASSERT_EQ(DID_DrawCellArray(ctx, &row.record, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(12, 12), kRed);
  EXPECT_EQ(d.At(48, 28), kBlue);
  // A raster of one pixel across is not drawn by the raster path.
  Cells thin(MakeImage(IMG_FMT_RGB24, 1, 3, {kRed, kRed, kRed}), {60, 70, 0}, {61, 70, 0},
             {61, 50, 0}, 2, 3);
  EXPECT_EQ(DID_DrawCellArrayRaster(ctx, &thin.record), 0);
}

TEST(DidKinds, PatternBrushCacheEvictsTheEntryAfterTheLastFilled) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_PatternTable* table = ctx->patterns;
  ASSERT_EQ(table->count, DID_PATTERN_TABLE_SIZE);
  std::vector<OB_PatternEntry> keys(DID_PATTERN_TABLE_SIZE + 1);
  const float cell[4] = {8, 0, 8, 8};
  std::vector<DID_Buffer> buffers;
  for (size_t i = 0; i < keys.size(); ++i) {
    DID_Buffer b = nullptr;
    ASSERT_EQ(ctx->slots.CreateOffscreen(ctx, 0, 8, 8, 0, 0, &b), 1);
    buffers.push_back(b);
    int index = -1;
    ASSERT_EQ(DID_StorePattern(ctx, table, &keys[i], cell, b, 0, 0, 0, 0, 0, &index), 1);
    EXPECT_EQ(index, i < DID_PATTERN_TABLE_SIZE ? static_cast<int>(i) : 0);
  }
  int found = 0, index = -1;
  DID_FindPattern(table, &keys[0], cell, 0, 0, 0, 0, &found, &index);
  EXPECT_EQ(found, 0);  // evicted, its buffer released
  DID_FindPattern(table, &keys[DID_PATTERN_TABLE_SIZE], cell, 0, 0, 0, 0, &found, &index);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(index, 0);
  // A colour key that differs misses.
  DID_FindPattern(table, &keys[1], cell, 255, 0, 0, 1, &found, &index);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(DID_FindPattern(nullptr, &keys[1], cell, 0, 0, 0, 0, &found, &index), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_PATTERN_TABLE);
}

TEST(DidKinds, PatternFillsFromTheCacheDrawLikeFreshOnes) {
  // A 4 x 4 two-colour 24-bit pattern (red left half, blue right half).
  std::vector<uint32_t> values;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) values.push_back(x < 2 ? kRed : kBlue);
  OB_PatternEntry entry{nullptr, 4, 4, MakeImage(IMG_FMT_RGB24, 4, 4, values)};
  auto fill = [&](Device& d) {
    Square s(10, 10, 50, 50, 3, 0);
    s.record.fill.pattern = &entry;
    s.record.fill.patternSize1[0] = 0, s.record.fill.patternSize1[1] = 8;
    s.record.fill.patternSize2[0] = 8, s.record.fill.patternSize2[1] = 0;
    return DID_DrawPolyline(d.ctx(), &s.record, 0, 3, 0, 0);
  };
  Device fresh;
  ASSERT_EQ(fill(fresh), 1);
  EXPECT_GT(fresh.Count(kRed), 0);
  EXPECT_GT(fresh.Count(kBlue), 0);
  Device cached;
  ASSERT_EQ(fill(cached), 1);
  int found = 0;
  DID_FindPatternByKey(cached.ctx()->patterns, &entry, &found, nullptr);
  EXPECT_EQ(found, 1);
  cached.Clear();
  ASSERT_EQ(fill(cached), 1);
  for (int y = 25; y < 75; y += 3)
    for (int x = 5; x < 55; x += 3) ASSERT_EQ(cached.At(x, y), fresh.At(x, y)) << x << "," << y;
  // Under an override colour a many-coloured pattern is painted solid.
  Device overridden;
  const int green[3] = {0, 255, 0};
  DID_SetOverrideColor(overridden.ctx(), 1, green);
  ASSERT_EQ(fill(overridden), 1);
  EXPECT_EQ(overridden.At(30, 50), kGreen);
  EXPECT_EQ(overridden.Count(kRed), 0);
  IMG_DestroyImage(entry.image);
}

TEST(DidKinds, PatternBrushErrors) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_Buffer out = nullptr;
  OB_PatternEntry wide{nullptr, 2049, 10,
                       MakeImage(IMG_FMT_GREY8, 2049, 10, std::vector<uint32_t>(2049 * 10, 0))};
  EXPECT_EQ(DID_GetPatternBrush(ctx, &wide, 8, 0, 0, 8, nullptr, 0, &out), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_SIZE_LIMIT);
  EXPECT_EQ(DID_GetPatternBrush(ctx, nullptr, 8, 0, 0, 8, nullptr, 0, &out), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_NO_PATTERN);
  int two = -1;
  EXPECT_EQ(DID_IsTwoValuedPattern(&wide, &two), 1);
  EXPECT_EQ(two, 1);  // only zeros
  IMG_DestroyImage(wide.image);
  // A cell of 1000 x 1000 pixels keeps its aspect ratio at 512 x 512.
  UT_Point a{1000, 0}, b{0, 1000};
  float box[4];
  DID_FitCellArea(262144, UT_Point{0, 0}, &a, &b, box);
  EXPECT_FLOAT_EQ(box[2], 512);
  EXPECT_FLOAT_EQ(box[3], 512);
}

TEST(DidKinds, TileArraysDrawTheirTilesLeftToRightFromTheTop) {
  Device d;
  DID_Context* ctx = d.ctx();
  auto* tiles = static_cast<HV_TileEntry*>(std::calloc(2, sizeof(HV_TileEntry)));
  ASSERT_NE(tiles, nullptr);
  tiles[0].image = MakeImage(IMG_FMT_RGB24, 2, 2, {kRed, kRed, kRed, kRed});
  tiles[1].image = MakeImage(IMG_FMT_RGB24, 2, 2, {kBlue, kBlue, kBlue, kBlue});
  HV_TileArrayObject record{};
  OB_TileArrayGeometry& g = record.geometry;
  g.position[0] = 20, g.position[1] = 60;
  g.pathTiles = 2, g.lineTiles = 1;
  g.pathCellsPerTile = 2, g.lineCellsPerTile = 2;
  g.pathDensity = 0.1f, g.lineDensity = 0.1f;  // tiles of 20 x 20 units
  g.tiles = tiles;
  g.tableCount = 2;
  record.extent[0] = 20, record.extent[1] = 40, record.extent[2] = 60, record.extent[3] = 60;
  ASSERT_EQ(DID_DrawTileArray(ctx, &record, 0, 3, 0, 0), 1);
  EXPECT_EQ(d.At(25, 25), kRed);
  EXPECT_EQ(d.At(55, 35), kBlue);
  EXPECT_EQ(tiles[0].freeData, ctx->slots.FreeCellData);
  ASSERT_NE(tiles[0].deviceData, nullptr);
  // Freeing the table hands each tile's device data to the device's routine
  // once, which frees it.
  OB_FreeTileArrayGeometry(&g, OB_TILES_ALL, 0);
}

TEST(DidKinds, PatternBrushCellSizes) {
  Device d;
  DID_Context* ctx = d.ctx();
  DID_Buffer out = nullptr, again = nullptr;
  auto cellOf = [&](const OB_PatternEntry* key) {
    const DID_PatternSlot* e = nullptr;
    int count = 0;
    for (int i = 0; i < ctx->patterns->count; ++i) {
      const DID_PatternSlot& s = ctx->patterns->entries[i];
      if (s.inUse == DID_PATTERN_IN_USE && s.key == key) e = &s, ++count;
    }
    EXPECT_EQ(count, 1);
    return e ? std::vector<float>(e->cell, e->cell + 4) : std::vector<float>{};
  };
  // A two-valued pattern is built at its own pixel size whatever the cell,
  // so a second zoom finds the first buffer.
  OB_PatternEntry two{
      nullptr, 4, 4,
      MakeImage(IMG_FMT_GREY8, 4, 4, {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0})};
  ASSERT_EQ(DID_GetPatternBrush(ctx, &two, 8, 0, 0, 8, nullptr, 1, &out), 1);
  ASSERT_EQ(DID_GetPatternBrush(ctx, &two, 80, 0, 0, 80, nullptr, 1, &again), 1);
  EXPECT_EQ(again, out);
  EXPECT_EQ(cellOf(&two), (std::vector<float>{4, 0, 4, 4}));
  // A many-valued pattern: too big a cell comes down to 512 x 512, too small
  // a one grows to the image's size.
  std::vector<uint32_t> values(16, kRed);
  OB_PatternEntry big{nullptr, 4, 4, MakeImage(IMG_FMT_RGB24, 4, 4, values)};
  ASSERT_EQ(DID_GetPatternBrush(ctx, &big, 1000, 0, 0, 1000, nullptr, 0, &out), 1);
  const std::vector<float> bigCell = cellOf(&big);
  ASSERT_EQ(bigCell.size(), 4u);
  EXPECT_FLOAT_EQ(bigCell[0], 512);
  OB_PatternEntry small{nullptr, 4, 4, MakeImage(IMG_FMT_RGB24, 4, 4, values)};
  ASSERT_EQ(DID_GetPatternBrush(ctx, &small, 2, 0, 0, 2, nullptr, 0, &out), 1);
  const std::vector<float> smallCell = cellOf(&small);
  ASSERT_EQ(smallCell.size(), 4u);
  EXPECT_FLOAT_EQ(smallCell[0], 4);
  // Degenerate cells and empty images are refused.
  EXPECT_EQ(DID_GetPatternBrush(ctx, &big, 8, 0, 16, 0, nullptr, 0, &out), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_PATTERN_CELL);
  small.image->Width = 0;
  EXPECT_EQ(DID_GetPatternBrush(ctx, &small, 8, 0, 0, 8, nullptr, 0, &out), 0);
  EXPECT_EQ(UT_LastError, DID_ERR_PATTERN_IMAGE);
  small.image->Width = 4;
  for (OB_PatternEntry* e : {&two, &big, &small}) IMG_DestroyImage(e->image);
}

TEST(DidKinds, CellArrayRastersHalfOutsideTheDeviceKeepTheirCellsInPlace) {
  // 4 x 2 cells of 10 x 10 world units hanging over the right edge: only the
  // cells on the device are drawn, each where it lies.
  const std::vector<uint32_t> values = {kRed, kGreen, kBlue, 0x123456,
                                        kRed, kGreen, kBlue, 0x123456};
  Device d;
  DID_Context* ctx = d.ctx();
  Cells c(MakeImage(IMG_FMT_RGB24, 4, 2, values), {100, 70, 0}, {140, 70, 0}, {140, 50, 0}, 4, 2);
  ASSERT_EQ(DID_DrawCellArrayRaster(ctx, &c.record), 1);
  int seen = 0;
  for (int k = 0; k < 4; ++k) {
    double x, y;
    DID_ApplyTransform(ctx->current, 100 + 10 * k + 5, 65, &x, &y);
    if (x < 0 || x >= ctx->deviceWidth) continue;
    ++seen;
    EXPECT_EQ(d.At(static_cast<int>(x), static_cast<int>(y)), values[k]) << "cell " << k;
  }
  EXPECT_EQ(seen, 2);
}

TEST(DidKinds, CellArrayRastersCutAtTheLeftEdgeKeepTheirCellsInPlace) {
  // 4 x 2 cells of 10 x 10 world units starting 20 units left of the
  // device, and the same hanging over the top: the cells on the device are
  // drawn where they lie, the parts of cells next to the cut included.
  const std::vector<uint32_t> values = {kRed, kGreen, kBlue, 0x123456,
                                        kRed, kGreen, kBlue, 0x123456};
  struct Case {
    OB_Point c1, c3, c2;
  } cases[] = {{{-20, 70, 0}, {20, 70, 0}, {20, 50, 0}}, {{-25, 70, 0}, {15, 70, 0}, {15, 50, 0}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c1.x);
    Device d;
    DID_Context* ctx = d.ctx();
    Cells c(MakeImage(IMG_FMT_RGB24, 4, 2, values), k.c1, k.c3, k.c2, 4, 2);
    ASSERT_EQ(DID_DrawCellArrayRaster(ctx, &c.record), 1);
    int seen = 0;
    for (int cell = 0; cell < 4; ++cell) {
      // Each cell's middle and the points a quarter of a cell either side.
      for (double f : {2.5, 5.0, 7.5}) {
        double x, y;
        DID_ApplyTransform(ctx->current, k.c1.x + 10 * cell + f, 65, &x, &y);
        if (x < 0 || x >= ctx->deviceWidth) continue;
        ++seen;
        EXPECT_EQ(d.At(static_cast<int>(x), static_cast<int>(y)), values[cell])
            << "cell " << cell << " at " << f;
      }
    }
    EXPECT_GE(seen, 5);
  }
}
