#include "raster/img_tile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "raster/img_image.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

TEST(Tiles, LazyBuffersAreAllocatedOnFirstTouchAndCleared) {
  ImagePtr img(
      MakeTiled(IMG_FMT_INDEXED8, 300, 300, 128, 128, {IMG_AttrInt(IMG_TAG_LAZY_TILES, 1)}));
  ASSERT_NE(img.get(), nullptr);
  IMG_Tile* t = IMG_TileDown(IMG_TileRight(img->FirstTile));
  EXPECT_EQ(t->Buffer, nullptr);
  uint8_t* first = IMG_TileData(img.get(), t);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(IMG_TileData(img.get(), t), first);
  // Stale heap bytes must never show as pixels.
  for (int i = 0; i < t->BufferSize; ++i) ASSERT_EQ(first[i], 0) << i;
  EXPECT_EQ(Get(img.get(), 299, 299), 0u);
}

// A tile of 4 GiB and 64 KiB is within the storage limit of creation; its
// size is kept whole, so the buffer made on first touch holds every pixel.
TEST(Tiles, TilesOfMoreThanTwoGibibytesKeepTheirWholeSize) {
  const int w = 65536, h = 65537;
  ImagePtr img(MakeTiled(IMG_FMT_INDEXED8, w, h, w, h, {IMG_AttrInt(IMG_TAG_LAZY_TILES, 1)}));
  ASSERT_NE(img.get(), nullptr);
  EXPECT_EQ(img->FirstTile->BufferSize, int64_t{w} * h);
  ASSERT_NE(IMG_TileData(img.get(), img->FirstTile), nullptr);
  Put(img.get(), w - 1, h - 1, 7);
  EXPECT_EQ(Get(img.get(), w - 1, h - 1), 7u);
  // A row across all tiles must fit the int that reports it.
  EXPECT_EQ(MakeTiled(IMG_FMT_INDEXED8, INT_MAX, 1, w, 1, {IMG_AttrInt(IMG_TAG_LAZY_TILES, 1)}),
            nullptr);
}

namespace {

// A pager that keeps evicted tiles' pixels in a side store, so paging loses
// nothing, and counts its calls.
struct StorePager {
  static std::map<IMG_Tile*, std::vector<uint8_t>> store;
  static int pageIns, pageOuts;
  static int PageIn(IMG_Image* image, IMG_Tile* tile) {
    ++pageIns;
    size_t size = static_cast<size_t>(image->TileHeight) * image->RowBytes;
    tile->Buffer = static_cast<uint8_t*>(calloc(size, 1));
    tile->BufferSize = static_cast<int64_t>(size);
    auto it = store.find(tile);
    if (it != store.end()) std::copy(it->second.begin(), it->second.end(), tile->Buffer);
    return tile->Buffer ? 0 : 1;
  }
  static int PageOut(IMG_Image*, IMG_Tile* tile) {
    ++pageOuts;
    store[tile].assign(tile->Buffer, tile->Buffer + tile->BufferSize);
    free(tile->Buffer);
    return 0;
  }
};
std::map<IMG_Tile*, std::vector<uint8_t>> StorePager::store;
int StorePager::pageIns, StorePager::pageOuts;
const IMG_TilePager kStorePager = {nullptr, StorePager::PageIn, StorePager::PageOut};

}  // namespace

TEST(Tiles, ResidentListStaysWithinItsLimitWhileACursorWalks) {
  StorePager::store.clear();
  StorePager::pageIns = StorePager::pageOuts = 0;
  // No storage of its own: every tile comes from the pager.
  ImagePtr img(MakeTiled(IMG_FMT_INDEXED8, 1000, 700, 64, 64,
                         {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrInt(IMG_TAG_MAX_RESIDENT, 5)}));
  ASSERT_NE(img.get(), nullptr);
  IMG_SetTilePager(img.get(), &kStorePager);
  ASSERT_EQ(img->TileCount, 16 * 11);

  // Write a pattern with a cursor walking every row across all tile edges.
  IMG_PixelCursor row;
  ASSERT_TRUE(IMG_CursorStart(&row, img.get(), 0, 0));
  int maxResident = 0;
  for (int y = 0; y < 700; ++y) {
    IMG_CursorRefresh(&row);
    IMG_PixelCursor c = row;
    for (int x = 0; x < 1000; ++x) {
      ASSERT_TRUE(c.Ok);
      *IMG_CursorByte(&c) = static_cast<uint8_t>(x * 7 + y * 3);
      IMG_CursorRight(&c);
      maxResident = std::max(maxResident, img->ResidentTiles);
    }
    IMG_CursorDown(&row);
  }
  EXPECT_LE(maxResident, 5);
  EXPECT_EQ(maxResident, 5);
  // The list is consistent: its length is the count, and it ends where it says.
  int n = 0;
  IMG_Tile* last = nullptr;
  for (IMG_Tile* t = img->MostRecentTile; t; t = t->Next) ++n, last = t;
  EXPECT_EQ(n, img->ResidentTiles);
  EXPECT_EQ(last, img->LeastRecentTile);
  // Walking down columns pages the tiles back in with their pixels.
  bool same = true;
  for (int x = 0; x < 1000; x += 37)
    for (int y = 0; y < 700; y += 5)
      same = same && Get(img.get(), x, y) == static_cast<uint8_t>(x * 7 + y * 3);
  EXPECT_TRUE(same);
  EXPECT_LE(img->ResidentTiles, 5);
  EXPECT_GT(StorePager::pageOuts, 100);
  // The pager's buffers of the tiles still resident are freed with the image.
}

TEST(Tiles, TwentyFirstTilePagesOutTheFirstTouched) {
  StorePager::store.clear();
  StorePager::pageIns = StorePager::pageOuts = 0;
  ImagePtr img(MakeTiled(IMG_FMT_GREY8, 25 * 8, 8, 8, 8, {IMG_AttrInt(IMG_TAG_ALLOCATE, 0)}));
  IMG_SetTilePager(img.get(), &kStorePager);
  std::vector<IMG_Tile*> tiles;
  for (IMG_Tile* t = img->FirstTile; t; t = t->Right) tiles.push_back(t);
  for (int i = 0; i < 20; ++i) ASSERT_NE(IMG_TileData(img.get(), tiles[i]), nullptr);
  EXPECT_EQ(img->ResidentTiles, 20);
  EXPECT_EQ(StorePager::pageOuts, 0);
  // Touching a resident tile again only moves it to the head.
  ASSERT_NE(IMG_TileData(img.get(), tiles[0]), nullptr);
  EXPECT_EQ(img->MostRecentTile, tiles[0]);
  EXPECT_EQ(img->LeastRecentTile, tiles[1]);
  EXPECT_EQ(StorePager::pageIns, 20);
  ASSERT_NE(IMG_TileData(img.get(), tiles[20]), nullptr);
  EXPECT_EQ(StorePager::pageOuts, 1);
  EXPECT_EQ(tiles[1]->Buffer, nullptr);
  EXPECT_EQ(tiles[1]->Flags & IMG_TILE_RESIDENT, 0u);
  EXPECT_EQ(img->ResidentTiles, 20);
}

TEST(Tiles, CursorStepsAcrossTileEdgesInEveryDirection) {
  ImagePtr tiled(MakeTiled(IMG_FMT_RGB24, 50, 40, 7, 6));
  ImagePtr plain(Make(IMG_FMT_RGB24, 50, 40));
  FillRandom(tiled.get(), 5);
  FillRandom(plain.get(), 5);
  ASSERT_TRUE(SamePixels(tiled.get(), plain.get()));
  // A zig-zag walk reads the same values from both.
  IMG_PixelCursor a, b;
  ASSERT_TRUE(IMG_CursorStart(&a, tiled.get(), 49, 39));
  ASSERT_TRUE(IMG_CursorStart(&b, plain.get(), 49, 39));
  auto same = [&] {
    return std::equal(IMG_CursorByte(&a), IMG_CursorByte(&a) + 3, IMG_CursorByte(&b));
  };
  for (int i = 0; i < 39; ++i) {
    ASSERT_TRUE(same());
    IMG_CursorLeft(&a), IMG_CursorLeft(&b);
    ASSERT_TRUE(same());
    IMG_CursorUp(&a), IMG_CursorUp(&b);
  }
  for (int i = 0; i < 9; ++i) IMG_CursorLeft(&a), IMG_CursorLeft(&b);
  for (int i = 0; i < 39; ++i) {
    ASSERT_TRUE(same());
    IMG_CursorDown(&a), IMG_CursorDown(&b);
    IMG_CursorRight(&a), IMG_CursorRight(&b);
  }
}

// Two cursors on one paged image with a single resident tile page each
// other's tiles out at every step; every access pages its tile back in.
TEST(Tiles, CopyWithinOnePagedImageWithOneResidentTile) {
  StorePager::store.clear();
  ImagePtr img(MakeTiled(IMG_FMT_INDEXED8, 40, 20, 8, 8,
                         {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrInt(IMG_TAG_MAX_RESIDENT, 1)}));
  IMG_SetTilePager(img.get(), &kStorePager);
  ImagePtr plain(Make(IMG_FMT_INDEXED8, 40, 20));
  FillRandom(img.get(), 31);
  FillRandom(plain.get(), 31);
  IMG_Options none{};
  ASSERT_EQ(IMG_CopyRect(img.get(), 21, 3, 17, 15, img.get(), 0, 2, &none), 0);
  ASSERT_EQ(IMG_CopyRect(plain.get(), 21, 3, 17, 15, plain.get(), 0, 2, &none), 0);
  EXPECT_TRUE(SamePixels(img.get(), plain.get()));
  EXPECT_LE(img->ResidentTiles, 1);
}
