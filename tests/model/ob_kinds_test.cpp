/*
 * Checks how kind records are copied, converted into one another and freed, with the stress on who
 * owns each buffer. NewCells and NewTiles build heap records, which the tests pass to a copy or
 * conversion before freeing both sides separately. CountRelease stands in for a device's release
 * routine and logs into g_released, so a test can tell that a buffer went exactly once and from
 * which side. Records on the heap are freed with a last argument of 1, those on the stack with 0.
 * The polygon and callout tests compare computed positions with values worked out by hand.
 */
#include "model/ob_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

// Shared by the whole file and never emptied by itself, so a test that checks it clears it first.
// The entries are addresses of blocks already freed: compare them, but do not follow them.
std::vector<void*> g_released;
// A release routine frees the block it is given, as the device's does.
void CountRelease(void* buffer) {
  g_released.push_back(buffer);
  std::free(buffer);
}

// Spans (0, 0) to (width, height). Zero sizes and counts are accepted, so that degenerate arrays
// can be built. The image is 4 by 2 pixels of value 7 whatever nx and ny are.
HV_CellArrayObject* NewCells(float width, float height, int nx, int ny) {
  auto* r = static_cast<HV_CellArrayObject*>(std::calloc(1, sizeof(HV_CellArrayObject)));
  OB_CellArrayGeometry& g = r->geometry;
  g.corner1 = {0, height, 0};
  g.corner2 = {width, 0, 0};
  g.corner3 = {width, height, 0};
  g.corner4 = {0, 0, 0};
  g.nx = nx;
  g.ny = ny;
  g.compression = 3;
  g.image = obtest::Image(4, 2, 7);
  return r;
}

TEST(CellArrayRecord, PixelBufferSharedWithTheOwnedBufferIsFreedOnce) {
  g_released.clear();
  HV_CellArrayObject* original = NewCells(8, 4, 4, 2);
  OB_CellArrayGeometry& g = original->geometry;
  // The device handed its buffer over as the image's pixels.
  g.ownedBuffer = g.image->Pixels;
  // The image and ownedBuffer now point at the same pixels. Taking the ownership flag off the
  // image leaves the release routine as the one way they are freed; otherwise they could go twice.
  g.image->Flags &= ~IMG_OWNS_PIXELS;
  g.flags = OB_CELL_OWNS_PIXELS;
  g.release = CountRelease;
  void* buffer = g.ownedBuffer;

  auto* copy = static_cast<HV_CellArrayObject*>(std::calloc(1, sizeof(HV_CellArrayObject)));
  ASSERT_EQ(OB_CopyCellArrayRecord(copy, original, OB_REC_ALL), 1);
  // The copy has pixels of its own but no claim on the device's buffer. The release routine is
  // carried over, yet with ownedBuffer null it has nothing to release.
  EXPECT_EQ(copy->geometry.flags & OB_CELL_OWNS_PIXELS, 0u);
  EXPECT_EQ(copy->geometry.ownedBuffer, nullptr);
  EXPECT_EQ(copy->geometry.release, CountRelease);
  ASSERT_NE(copy->geometry.image, nullptr);
  EXPECT_NE(copy->geometry.image->Pixels, buffer);
  EXPECT_EQ(copy->geometry.image->Pixels[0], 7);

  // Freeing the copy first shows that it leaves the original's buffer alone: the log is still
  // empty here and gets its single entry when the original goes.
  OB_FreeCellArrayRecord(copy, OB_REC_ALL, 1);
  EXPECT_TRUE(g_released.empty());
  OB_FreeCellArrayRecord(original, OB_REC_ALL, 1);
  EXPECT_EQ(g_released, std::vector<void*>{buffer});
}

TEST(CellArrayRecord, OwnedPixelsOfAnImageThatOwnsThemToo) {
  // Flag bit 0 and an image that owns its pixels as well: one free.
  HV_CellArrayObject* r = NewCells(8, 4, 4, 2);
  r->geometry.flags = OB_CELL_OWNS_PIXELS;
  ASSERT_NE(r->geometry.image->Flags & IMG_OWNS_PIXELS, 0u);
  // Nothing is compared afterwards. A second free of the pixels would show as a crash or as a
  // report from a memory checker.
  OB_FreeCellArrayRecord(r, OB_REC_ALL, 1);
}

TEST(CellArrayRecord, DegenerateArraysMakeNoTileArray) {
  struct Case {
    float width, height;
    // Each case sets one of width, height, nx and ny to zero and leaves the other three usable, so
    // every condition is tried alone.
    int nx, ny;
  } cases[] = {{0, 4, 4, 2}, {8, 0, 4, 2}, {8, 4, 0, 2}, {8, 4, 4, 0}};
  for (const Case& c : cases) {
    HV_CellArrayObject* r = NewCells(c.width, c.height, c.nx, c.ny);
    // Starts as a non-null pointer, so the check for null below proves that the refusal writes the
    // output rather than leaving it untouched.
    HV_TileArrayObject* tiles = reinterpret_cast<HV_TileArrayObject*>(r);
    EXPECT_EQ(OB_CellArrayToTileArray(&tiles, r), 0);
    EXPECT_EQ(tiles, nullptr);
    OB_FreeCellArrayRecord(r, OB_REC_ALL, 1);
  }
}

TEST(CellArrayRecord, BecomesOneTile) {
  HV_CellArrayObject* r = NewCells(8, 4, 4, 2);
  // A made-up address, good enough because the test just compares it with the tile's colour and
  // never reads through it.
  r->geometry.color1 = reinterpret_cast<OB_ColorEntry*>(0x10);
  r->transparencyFlag = 1;
  HV_TileArrayObject* t = nullptr;
  ASSERT_EQ(OB_CellArrayToTileArray(&t, r), 1);
  const OB_TileArrayGeometry& g = t->geometry;
  EXPECT_EQ(g.position[1], 4);
  EXPECT_EQ(g.lineDirection, 1);
  EXPECT_EQ(g.pathTiles * g.lineTiles, 1);
  EXPECT_EQ(g.pathCellsPerTile, 4);
  EXPECT_EQ(g.lineCells, 2);
  // Density is cells per unit of length: 4 cells over a width of 8 and 2 over a height of 4 both
  // give 0.5.
  EXPECT_FLOAT_EQ(g.pathDensity, 0.5f);
  EXPECT_FLOAT_EQ(g.lineDensity, 0.5f);
  ASSERT_EQ(g.tableCount, 1);
  EXPECT_EQ(g.tiles[0].compression, 0);  // coding 3
  EXPECT_EQ(g.tiles[0].color1, r->geometry.color1);
  // The tile has an image of its own, so the two records can be freed independently below.
  EXPECT_NE(g.tiles[0].image, r->geometry.image);
  EXPECT_EQ(t->transparencyFlag, 1);
  OB_FreeTileArrayRecord(t, OB_REC_ALL, 1);
  OB_FreeCellArrayRecord(r, OB_REC_ALL, 1);
}

// Builds across * down tiles of 3 by 2 cells, all with the given compression. NewTiles(2, 3, 1)
// gives six tiles and a total of 6 by 6 cells.
HV_TileArrayObject* NewTiles(int across, int down, int type) {
  auto* r = static_cast<HV_TileArrayObject*>(std::calloc(1, sizeof(HV_TileArrayObject)));
  OB_TileArrayGeometry& g = r->geometry;
  g.position[0] = 10;
  g.position[1] = 20;
  g.pathTiles = across;
  g.lineTiles = down;
  g.pathCellsPerTile = 3;
  g.lineCellsPerTile = 2;
  g.pathDensity = 0.5f;
  g.lineDensity = 2;
  g.pathCells = 3 * across;
  g.lineCells = 2 * down;
  g.tableCount = across * down;
  g.tiles = static_cast<HV_TileEntry*>(std::calloc(g.tableCount, sizeof(HV_TileEntry)));
  for (int i = 0; i < g.tableCount; ++i) {
    g.tiles[i].compression = type;
    // The fill differs from tile to tile: six tiles get 0, 40, 80, 120, 160 and 200, all within a
    // byte.
    g.tiles[i].image = obtest::Image(3, 2, static_cast<uint8_t>(40 * i));
  }
  // Just the first tile carries a device buffer, so its way through a conversion can be followed
  // by one address.
  g.tiles[0].deviceData = std::malloc(6 * sizeof(float));
  g.tiles[0].freeData = CountRelease;
  return r;
}

TEST(TileArrayRecord, TwoByThreeTilesBecomeOneRaster) {
  g_released.clear();
  HV_TileArrayObject* t = NewTiles(2, 3, 1);
  void* device = t->geometry.tiles[0].deviceData;
  HV_CellArrayObject* c = nullptr;
  ASSERT_EQ(OB_TileArrayToCellArray(&c, t), 1);
  const OB_CellArrayGeometry& g = c->geometry;
  EXPECT_EQ(g.compression, 2);
  // W = 2 x 3 / 0.5, H = 3 x 2 / 2.
  EXPECT_EQ(g.corner1.x, 10);
  EXPECT_EQ(g.corner2.x, 22);
  // The raster extends right and down from the position (10, 20). With W = 12 and H = 3 the
  // opposite corner is (10 + 12, 20 - 3) = (22, 17).
  EXPECT_EQ(g.corner2.y, 17);
  EXPECT_EQ(g.corner3.y, 20);
  EXPECT_EQ(g.nx, 6);
  EXPECT_EQ(g.ny, 6);
  EXPECT_EQ(g.image, nullptr);
  ASSERT_NE(g.raster, nullptr);
  int h = 0, w = 0, bpp = 0;
  // The height comes before the width in this call.
  RAS_GetInfo(g.raster, &h, &w, &bpp, nullptr, nullptr, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(g.ownedBuffer, device);
  // The buffer is moved, not copied: the source's pointer is cleared as the cell array takes it
  // over. That is why freeing the tiles first releases nothing.
  EXPECT_EQ(t->geometry.tiles[0].deviceData, nullptr);
  // Each side frees what it still owns; the device buffer goes once.
  OB_FreeTileArrayRecord(t, OB_REC_ALL, 1);
  EXPECT_TRUE(g_released.empty());
  OB_FreeCellArrayRecord(c, OB_REC_ALL, 1);
  EXPECT_EQ(g_released, std::vector<void*>{device});
}

TEST(TileArrayRecord, UnconvertibleTypesAndZeroDensityAreRefused) {
  for (int type : {3, 4}) {
    HV_TileArrayObject* t = NewTiles(1, 1, type);
    HV_CellArrayObject* c = nullptr;
    // After a refusal the output is null and the tile record still belongs to the caller, which
    // frees it.
    EXPECT_EQ(OB_TileArrayToCellArray(&c, t), 0);
    EXPECT_EQ(c, nullptr);
    OB_FreeTileArrayRecord(t, OB_REC_ALL, 1);
  }
  HV_TileArrayObject* t = NewTiles(1, 1, 1);
  // The raster's size is cells divided by density, so a zero density has no usable result.
  t->geometry.lineDensity = 0;
  HV_CellArrayObject* c = nullptr;
  EXPECT_EQ(OB_TileArrayToCellArray(&c, t), 0);
  OB_FreeTileArrayRecord(t, OB_REC_ALL, 1);
}

TEST(TileArrayRecord, CopyKeepsTheTableApartFromScaledCounts) {
  HV_TileArrayObject* t = NewTiles(2, 1, 1);
  auto* copy = static_cast<HV_TileArrayObject*>(std::calloc(1, sizeof(HV_TileArrayObject)));
  t->geometry.tiles[1].flags = OB_TILE_BITONAL | 4;
  ASSERT_EQ(OB_CopyTileArrayRecord(copy, t, OB_REC_ALL), 1);
  EXPECT_EQ(copy->geometry.tableCount, 2);
  // The copy drops the OB_TILE_BITONAL bit and keeps the other one, 4.
  EXPECT_EQ(copy->geometry.tiles[1].flags, 4u);
  EXPECT_NE(copy->geometry.tiles[1].image, t->geometry.tiles[1].image);
  // The device buffer stays with the source, since it may be released just once.
  EXPECT_EQ(copy->geometry.tiles[0].deviceData, nullptr);
  // A transform may scale the counts; the table is freed by its own size.
  copy->geometry.pathTiles = 40;
  OB_FreeTileArrayRecord(copy, OB_REC_ALL, 1);
  OB_FreeTileArrayRecord(t, OB_REC_ALL, 1);
}

TEST(PolygonRecord, VerticesStandOnOneSide) {
  HV_PolygonObject p{};
  p.geometry.centre = {1, 2, 0};
  p.geometry.radius = 2;
  p.geometry.sides = 4;
  ASSERT_EQ(OB_GeneratePolygonVertices(&p), 0);
  // With 4 sides the corners are 360 / 4 = 90 degrees apart. Starting at 270 - 180 / 4 = 225 puts
  // the first two at 225 and 315, level with each other, so the bottom side is horizontal.
  const double want[] = {225, 315, 45, 135};
  for (int i = 0; i < 4; ++i) {
    const double a = want[i] * M_PI / 180;
    EXPECT_NEAR(p.geometry.vertices[i].x, 1 + 2 * std::cos(a), 1e-5) << i;
    EXPECT_NEAR(p.geometry.vertices[i].y, 2 + 2 * std::sin(a), 1e-5) << i;
  }
  // The list holds one vertex more than there are sides, repeating the first to close the ring.
  EXPECT_EQ(p.geometry.vertices[4].x, p.geometry.vertices[0].x);
  EXPECT_EQ(p.geometry.vertices[4].y, p.geometry.vertices[0].y);

  // A copy of a record without vertices computes them.
  HV_PolygonObject bare = p;
  // The plain assignment above shares p's vertex block. Clearing the pointer leaves p as its one
  // owner and makes the copy compute vertices instead of duplicating them.
  bare.geometry.vertices = nullptr;
  bare.geometry.rotation = static_cast<float>(M_PI / 4);
  HV_PolygonObject copy{};
  ASSERT_EQ(OB_CopyPolygonRecord(&copy, &bare, OB_REC_GEOMETRY), 1);
  ASSERT_NE(copy.geometry.vertices, nullptr);
  EXPECT_NEAR(copy.geometry.vertices[0].x, 1, 1e-5);  // 225 + 45 degrees: straight down
  // Radius 2 straight down from the centre (1, 2) ends at (1, 0).
  EXPECT_NEAR(copy.geometry.vertices[0].y, 0, 1e-5);
  OB_FreePolygonRecord(&copy, OB_REC_GEOMETRY, 0);
  OB_FreePolygonRecord(&p, OB_REC_GEOMETRY, 0);

  HV_PolygonObject none{};
  // Zero sides and a null record are both reported with 1, against 0 for success.
  EXPECT_EQ(OB_GeneratePolygonVertices(&none), 1);
  EXPECT_EQ(OB_GeneratePolygonVertices(nullptr), 1);
}

TEST(CalloutText, PlacedBeyondTheLeaderWithAClearAnchor) {
  struct Case {
    float dx, dy, x, y;
    int anchor;
  } cases[] = {
      {3, 4, 3.6f, 4.8f, 2}, {3, -4, 3 + 0.6f, -4 - 0.8f, 0},
      {-1, 0, -2, 0, 8},     {-3, -4, -3 - 0.6f, -4 - 0.8f, 6},
      {0, 0, 0, 0, 2},  // no direction: the text stays at the end
  };
  for (const Case& c : cases) {
    const OB_Point from{0, 0, 0}, to{c.dx, c.dy, 0};
    OB_Point at{};
    // Starts at -1, which no case expects, so an anchor left unwritten fails the test.
    int32_t anchor = -1;
    OB_PlaceCalloutText(&from, &to, 1, &at, &anchor);
    EXPECT_EQ(anchor, c.anchor) << c.dx << "," << c.dy;
    EXPECT_NEAR(at.x, c.x, 1e-6);
    EXPECT_NEAR(at.y, c.y, 1e-6);
  }
}

TEST(CalloutRecord, CopyReplacesTheDestinationStrings) {
  HV_CalloutObject src{}, dst{};
  src.name = strdup("new");
  src.content.text = obtest::Wide("text");
  src.leader = {OB_POLYLINE, 2, obtest::Points(2, 0, 0, 1, 1), nullptr};
  // The destination already owns a string, so the copy has to replace it, not merely fill an empty
  // field.
  dst.name = strdup("old");
  ASSERT_EQ(OB_CopyCalloutGeometry(&dst, &src, OB_CALLOUT_GEOMETRY_ALL), 1);
  EXPECT_STREQ(dst.name, "new");
  EXPECT_NE(dst.name, src.name);
  EXPECT_EQ(dst.content.text[3], 't');
  EXPECT_EQ(dst.leader.points[1].x, 1);
  OB_FreeCalloutGeometry(&dst, OB_CALLOUT_GEOMETRY_ALL, 0);
  OB_FreeCalloutGeometry(&src, OB_CALLOUT_GEOMETRY_ALL, 0);
  // Freeing also clears the pointer, so the stack record is not left with a dangling name.
  EXPECT_EQ(src.name, nullptr);
}

}  // namespace
