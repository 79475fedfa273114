/*
 * Checks how images are created, viewed, copied and freed. Creation is driven by attribute lists
 * applied in order, so the tests vary row padding, buffers, bit order and tiling tags and look at
 * the resulting geometry. Views share pixel storage with their source, and several tests change or
 * destroy one side and then read through the other to prove that the storage stays alive as long
 * as a holder needs it. Deep copies must match pixel by pixel yet share nothing.
 */
#include "raster/img_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "raster/img_colormap.h"
#include "raster/img_copy.h"
#include "raster/img_tile.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

TEST(ImageCreate, RowBytesByPaddingAndExplicitValue) {
  // Padding is in bits and rounds each row up to a multiple of it. Ten 24-bit pixels take 30
  // bytes, which already suits 8, 16 and 24 but grows to 32 for padding 32. Seventeen bitonal
  // pixels need 3 bytes, or 4 with padding 16. Padding 0 still rounds up to whole bytes.
  struct Case {
    int id, width, padding, rowBytes;
  } cases[] = {
      {IMG_FMT_RGB24, 10, 16, 30},  {IMG_FMT_RGB24, 10, 24, 30},  {IMG_FMT_RGB24, 10, 32, 32},
      {IMG_FMT_RGB24, 10, 8, 30},   {IMG_FMT_BITONAL, 17, 8, 3},  {IMG_FMT_BITONAL, 17, 16, 4},
      {IMG_FMT_BITONAL, 17, 32, 4}, {IMG_FMT_INDEXED8, 5, 16, 6}, {IMG_FMT_RGB16, 3, 32, 8},
      {IMG_FMT_INDEXED8, 7, 24, 9}, {IMG_FMT_BITONAL, 17, 0, 3},
  };
  for (const Case& c : cases) {
    ImagePtr img(Make(c.id, c.width, 3, {IMG_AttrInt(IMG_TAG_ROW_PADDING, c.padding)}));
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(IMG_GetRowBytes(img.get()), c.rowBytes)
        << "format " << c.id << " width " << c.width << " pad " << c.padding;
    EXPECT_EQ(IMG_GetRowPadding(img.get()), c.padding);
  }
  ImagePtr given(Make(IMG_FMT_RGB24, 10, 3, {IMG_AttrInt(IMG_TAG_ROW_BYTES, 40)}));
  EXPECT_EQ(IMG_GetRowBytes(given.get()), 40);
  // A row size given directly replaces the padding rule, so the padding reads back as 0.
  EXPECT_EQ(IMG_GetRowPadding(given.get()), 0);
  // Row bytes too short for the width would let every loop run past rows.
  IMG_Image* bad = nullptr;
  // One byte less than the 30 that ten 24-bit pixels need.
  IMG_Attr shortRows = IMG_AttrInt(IMG_TAG_ROW_BYTES, 29);
  EXPECT_EQ(IMG_CreateImage(&bad, Fmt(IMG_FMT_RGB24), 10, 3, &shortRows, 1), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(bad, nullptr);
}

TEST(ImageCreate, TagsApplyInListOrder) {
  // This array is on the stack, so an image that uses it must not own it, or destroying the image
  // would free memory that never came from the heap.
  uint8_t buffer[64] = {};
  // A later tag 3 = 1 overrides the borrowed buffer of tag 1 and allocates.
  ImagePtr a(Make(IMG_FMT_INDEXED8, 4, 4,
                  {IMG_AttrPtr(IMG_TAG_BUFFER, buffer), IMG_AttrInt(IMG_TAG_ALLOCATE, 1)}));
  int owns = -1;
  // In a query the attribute's pointer says where to store the answer, while in creation it
  // carries the value itself.
  IMG_Attr q = IMG_AttrPtr(IMG_TAG_ALLOCATE, &owns);
  IMG_GetImageAttributes(a.get(), &q, 1);
  EXPECT_EQ(owns, 1);
  EXPECT_NE(IMG_GetPixels(a.get()), buffer);
  // The other way round: the buffer is borrowed.
  ImagePtr b(Make(IMG_FMT_INDEXED8, 4, 4,
                  {IMG_AttrInt(IMG_TAG_ALLOCATE, 1), IMG_AttrPtr(IMG_TAG_BUFFER, buffer)}));
  IMG_GetImageAttributes(b.get(), &q, 1);
  EXPECT_EQ(owns, 0);
  EXPECT_EQ(IMG_GetPixels(b.get()), buffer);
  // Bit order: the last tag 9 wins.
  ImagePtr c(Make(IMG_FMT_BITONAL, 8, 1,
                  {IMG_AttrInt(IMG_TAG_BIT_ORDER, 0), IMG_AttrInt(IMG_TAG_BIT_ORDER, 5)}));
  // A non-zero value such as 5 selects the most significant bit first; 0 selects the least
  // significant.
  EXPECT_EQ(IMG_GetBitOrder(c.get()), IMG_MSB_FIRST);
  ImagePtr d(Make(IMG_FMT_BITONAL, 8, 1, {IMG_AttrInt(IMG_TAG_BIT_ORDER, 0)}));
  EXPECT_EQ(IMG_GetBitOrder(d.get()), IMG_LSB_FIRST);
  // A tile count given after a tile size replaces it.
  ImagePtr e(Make(IMG_FMT_INDEXED8, 600, 300,
                  {IMG_AttrInt(IMG_TAG_TILE_WIDTH, 100), IMG_AttrInt(IMG_TAG_TILES_ACROSS, 3),
                   IMG_AttrInt(IMG_TAG_TILES_DOWN, 2)}));
  ASSERT_NE(e.get(), nullptr);
  // 600 pixels over 3 tiles gives 200 and 300 over 2 gives 150. The tile width of 100 given
  // earlier no longer counts.
  EXPECT_EQ(IMG_GetTileWidth(e.get()), 200);
  EXPECT_EQ(IMG_GetTileHeight(e.get()), 150);
  EXPECT_EQ(e->TilesAcross, 3);
  EXPECT_EQ(e->TilesDown, 2);
}

TEST(ImageCreate, TileGridAndAddressing) {
  ImagePtr img(MakeTiled(IMG_FMT_INDEXED8, 600, 300, 256, 256));
  ASSERT_NE(img.get(), nullptr);
  // 600 / 256 rounds up to 3 tiles and 300 / 256 to 2.
  EXPECT_EQ(img->TilesAcross, 3);
  EXPECT_EQ(img->TilesDown, 2);
  EXPECT_EQ(img->TileCount, 6);
  EXPECT_EQ(IMG_GetRowBytes(img.get()), 256);
  // Whole tiles count here, so the row is 3 * 256 = 768 bytes although the image is 600 pixels
  // wide.
  EXPECT_EQ(IMG_GetImageRowBytes(img.get()), 768);
  IMG_Tile* tile = nullptr;
  int col = -1, row = -1;
  // Column 600 is one past the last and is treated as 599. The third tile starts at 512, so the
  // column inside it is 599 - 512 = 87.
  uint8_t* p = IMG_PixelAddress(img.get(), 600, 0, &tile, &col, &row);
  IMG_Tile* third = IMG_TileRight(IMG_TileRight(img->FirstTile));
  EXPECT_EQ(tile, third);
  EXPECT_EQ(col, 87);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(p, IMG_TileData(img.get(), third) + 87);
  // Only a tiling tag makes a default grid of 256 x 256.
  ImagePtr lazy(Make(IMG_FMT_INDEXED8, 300, 10, {IMG_AttrInt(IMG_TAG_LAZY_TILES, 1)}));
  EXPECT_EQ(IMG_GetTileWidth(lazy.get()), 256);
  EXPECT_EQ(lazy->TilesAcross, 2);
}

TEST(ImageCreate, ZeroOrNegativeTilingValuesAreRefused) {
  for (int tag :
       {IMG_TAG_TILE_WIDTH, IMG_TAG_TILE_HEIGHT, IMG_TAG_TILES_ACROSS, IMG_TAG_TILES_DOWN}) {
    for (int value : {0, -4}) {
      // Starts as a marker address, so the null checked below proves that a refused creation
      // clears the pointer.
      IMG_Image* img = reinterpret_cast<IMG_Image*>(1);
      IMG_Attr attr = IMG_AttrInt(tag, value);
      EXPECT_EQ(IMG_CreateImage(&img, Fmt(IMG_FMT_RGB24), 50, 40, &attr, 1), IMG_ERR_BAD_ARGUMENT)
          << tag;
      EXPECT_EQ(img, nullptr);
    }
  }
  // More tiles than pixels leaves tiles of no size.
  IMG_Image* img = nullptr;
  // 50 pixels over 60 tiles gives a tile width of 0.
  IMG_Attr many = IMG_AttrInt(IMG_TAG_TILES_ACROSS, 60);
  EXPECT_EQ(IMG_CreateImage(&img, Fmt(IMG_FMT_RGB24), 50, 40, &many, 1), IMG_ERR_BAD_ARGUMENT);
}

TEST(ImageCreate, FormatsColourMapsAndAccessors) {
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 4, 4));
  ASSERT_NE(IMG_GetColorMap(indexed.get()), nullptr);
  EXPECT_EQ(IMG_GetColorMapSize(IMG_GetColorMap(indexed.get())), 252);
  // The image has its own map with the default's 252 entries, so changing it leaves the shared
  // default alone.
  EXPECT_NE(IMG_GetColorMap(indexed.get()), IMG_DefaultColorMap());
  ImagePtr rgb(Make(IMG_FMT_RGB24, 4, 4));
  EXPECT_EQ(IMG_GetColorMap(rgb.get()), nullptr);

  IMG_PixelFormat renamed = IMG_StandardFormats[IMG_FMT_RGB24];
  // The new id is reported back, but the operations follow the pixel layout: the image gets the
  // same Ops as a plain 24-bit one.
  renamed.Id = 42;
  IMG_Image* raw = nullptr;
  ASSERT_EQ(IMG_CreateImage(&raw, &renamed, 4, 4, nullptr, 0), 0);
  ImagePtr r(raw);
  EXPECT_EQ(IMG_GetFormatId(r.get()), 42);
  ImagePtr plain(Make(IMG_FMT_RGB24, 4, 4));
  EXPECT_EQ(r->Ops, plain->Ops);

  // A null image reads as 1 x 1 with no pixels and no depth, so these getters can be called
  // without a check.
  EXPECT_EQ(IMG_GetWidth(nullptr), 1);
  EXPECT_EQ(IMG_GetHeight(nullptr), 1);
  EXPECT_EQ(IMG_GetFormatId(nullptr), IMG_FMT_OTHER);
  EXPECT_EQ(IMG_GetBitsPerPixel(nullptr), 0);
  EXPECT_EQ(IMG_GetPixels(nullptr), nullptr);
  EXPECT_EQ(IMG_BitOffset(plain.get(), 3), 0);
  ImagePtr bits(Make(IMG_FMT_BITONAL, 20, 1));
  // Pixel 11 is in the second byte, at bit 11 - 8 = 3. Pixels of 24 bits start on a byte, so their
  // offset is 0.
  EXPECT_EQ(IMG_BitOffset(bits.get(), 11), 3);
  IMG_Image* none = nullptr;
  EXPECT_EQ(IMG_CopyImage(nullptr, &none), IMG_ERR_NULL_IMAGE);
}

// An operation that a format lacks is refused, never a silent success.
TEST(ImageFormats, MissingOperationsFailWith6006) {
  IMG_PixelFormat twelve = {0, 0, 1, 12, {4, 4, 4, 0}, {4, 4, 0, 0}, 3};
  IMG_Image* raw = nullptr;
  ASSERT_EQ(IMG_CreateImage(&raw, &twelve, 8, 8, nullptr, 0), 0);
  ImagePtr other(raw);
  EXPECT_EQ(IMG_GetFormatId(other.get()), IMG_FMT_OTHER);
  // Both sides share the 12-bit format, so the refusal below comes from the lacking operation and
  // not from a format mismatch.
  ImagePtr other2;
  ASSERT_EQ(IMG_CreateImage(other2.out(), &twelve, 8, 8, nullptr, 0), 0);
  IMG_Options opt{};
  IMG_Image* out = nullptr;
  EXPECT_EQ(IMG_CopyRect(other.get(), 0, 0, 4, 4, other2.get(), 0, 0, &opt), IMG_ERR_NO_OPERATION);
  EXPECT_EQ(IMG_ScaleImage(other.get(), 2.0f, 2.0f, &opt, &out), IMG_ERR_NO_OPERATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(IMG_ConvertImage(other.get(), &opt, Fmt(IMG_FMT_RGB24), &out), IMG_ERR_NO_OPERATION);
  IMG_DestroyImage(out);

  ImagePtr grey(Make(IMG_FMT_GREY8, 4, 4)), grey2(Make(IMG_FMT_GREY8, 4, 4));
  // Grey images can be filled, filtered and deep-copied, but they have no rectangle copy.
  EXPECT_EQ(IMG_CopyRect(grey.get(), 0, 0, 4, 4, grey2.get(), 0, 0, &opt), IMG_ERR_NO_OPERATION);
}

TEST(ImageViews, ViewTable) {
  // sx and sy place the view in a 20 x 12 source. The bitonal cases start once inside a byte, at
  // bit 3, and once on a byte boundary, at pixel 8, because a view must carry a bit offset as well
  // as an address.
  struct Case {
    int id, sx, sy, w, h;
  } cases[] = {
      {IMG_FMT_INDEXED8, 3, 2, 5, 4},
      {IMG_FMT_RGB24, 0, 0, 10, 8},
      {IMG_FMT_RGB24, 9, 7, 1, 1},
      {IMG_FMT_BITONAL, 3, 1, 13, 5},
      {IMG_FMT_BITONAL, 8, 0, 2, 8},
      {IMG_FMT_RGB32, 4, 5, 6, 3},
      // A view in the last rows: a deep copy must read only its own rows.
      {IMG_FMT_INDEXED8, 10, 10, 10, 2},
  };
  for (bool tiled : {false, true}) {
    for (const Case& c : cases) {
      // Tiles of 6 x 5 do not line up with most view corners, so views begin inside a tile and run
      // across several.
      ImagePtr src(tiled ? MakeTiled(c.id, 20, 12, 6, 5) : Make(c.id, 20, 12));
      FillRandom(src.get(), 7);
      ImagePtr view(
          Make(c.id, c.w, c.h,
               {IMG_AttrPtr(IMG_TAG_VIEW_OF, src.get()), IMG_AttrInt(IMG_TAG_SOURCE_X, c.sx),
                IMG_AttrInt(IMG_TAG_SOURCE_Y, c.sy)}));
      ASSERT_NE(view.get(), nullptr);
      // The view walks the source's memory, so it must step by the source's row size, whatever its
      // own width.
      EXPECT_EQ(IMG_GetRowBytes(view.get()), IMG_GetRowBytes(src.get()));
      bool same = true;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          same = same && Get(view.get(), x, y) == Get(src.get(), c.sx + x, c.sy + y);
      EXPECT_TRUE(same) << "format " << c.id << " at " << c.sx << "," << c.sy
                        << (tiled ? " tiled" : "");
      // Writing through the view shows in the source.
      Put(view.get(), c.w - 1, c.h - 1, 0);
      // This second write enters through the source, so the comparison below also shows that the
      // view sees changes made on the other side.
      Put(src.get(), c.sx + c.w - 1, c.sy + c.h - 1, 0xFFFFFF);
      EXPECT_EQ(Get(view.get(), c.w - 1, c.h - 1), Get(src.get(), c.sx + c.w - 1, c.sy + c.h - 1));
      // A deep copy of the view holds exactly the view's pixels.
      ImagePtr copy;
      ASSERT_EQ(IMG_CopyImage(view.get(), copy.out()), 0);
      EXPECT_TRUE(SamePixels(copy.get(), view.get()));
      // Without a Source link the copy does not depend on the view or on the image behind it.
      EXPECT_EQ(copy->Source, nullptr);
    }
  }
}

TEST(ImageViews, ViewMustLieInsideItsSource) {
  ImagePtr src(Make(IMG_FMT_RGB24, 10, 10));
  struct Case {
    // Each case breaks one edge: left, top, right and bottom. In the last two, 6 + 5 = 11 passes
    // the size of 10.
    int sx, sy, w, h;
  } bad[] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {6, 0, 5, 5}, {0, 6, 5, 5}};
  for (const Case& c : bad) {
    IMG_Image* view = nullptr;
    IMG_Attr attrs[] = {IMG_AttrPtr(IMG_TAG_VIEW_OF, src.get()),
                        IMG_AttrInt(IMG_TAG_SOURCE_X, c.sx), IMG_AttrInt(IMG_TAG_SOURCE_Y, c.sy)};
    EXPECT_EQ(IMG_CreateImage(&view, Fmt(IMG_FMT_RGB24), c.w, c.h, attrs, 3), IMG_ERR_BAD_ARGUMENT);
    EXPECT_EQ(view, nullptr);
  }
}

TEST(ImageViews, SharedStorageOutlivesEitherHolder) {
  for (bool tiled : {false, true}) {
    for (bool sourceFirst : {true, false}) {
      // Plain pointers are used instead of ImagePtr because the order of destruction is what is
      // being tested.
      IMG_Image* src =
          tiled ? MakeTiled(IMG_FMT_INDEXED8, 40, 30, 16, 16) : Make(IMG_FMT_INDEXED8, 40, 30);
      FillRandom(src, 3);
      // The view starts at (10, 10), so this pixel is (15, 10) inside it.
      uint32_t expect = Get(src, 25, 20);
      IMG_Image* view = Make(IMG_FMT_INDEXED8, 20, 20,
                             {IMG_AttrPtr(IMG_TAG_VIEW_OF, src), IMG_AttrInt(IMG_TAG_SOURCE_X, 10),
                              IMG_AttrInt(IMG_TAG_SOURCE_Y, 10)});
      ASSERT_NE(view, nullptr);
      // A view of a view needs the same storage, so it must survive the end of both images above
      // it.
      IMG_Image* view2 = Make(IMG_FMT_INDEXED8, 5, 5, {IMG_AttrPtr(IMG_TAG_VIEW_OF, view)});
      ASSERT_NE(view2, nullptr);
      if (sourceFirst) {
        IMG_DestroyImage(src);
        EXPECT_EQ(Get(view, 15, 10), expect);
        IMG_DestroyImage(view);
        // The value does not matter: the read has to land in live memory after the source and the
        // first view are gone.
        Get(view2, 4, 4);
        IMG_DestroyImage(view2);
      } else {
        IMG_DestroyImage(view2);
        IMG_DestroyImage(view);
        EXPECT_EQ(Get(src, 25, 20), expect);
        IMG_DestroyImage(src);
      }
    }
  }
}

// Giving a shared source a new buffer must not free the one its views read.
TEST(ImageViews, NewBufferOnSharedSourceKeepsViewsBuffer) {
  ImagePtr src(Make(IMG_FMT_INDEXED8, 8, 8));
  FillRandom(src.get(), 11);
  uint32_t before = Get(src.get(), 3, 3);
  ImagePtr view(Make(IMG_FMT_INDEXED8, 8, 8, {IMG_AttrPtr(IMG_TAG_VIEW_OF, src.get())}));
  // The source takes ownership of this block, so it comes from the heap. Its 64 bytes fit 8 rows
  // of 8, and the zeros tell it apart from the random old buffer.
  auto* fresh = static_cast<uint8_t*>(calloc(64, 1));
  IMG_Attr set = IMG_AttrPtr(IMG_TAG_BUFFER, fresh);
  ASSERT_EQ(IMG_SetImageAttributes(src.get(), &set, 1), 0);
  EXPECT_EQ(IMG_GetPixels(src.get()), fresh);
  EXPECT_EQ(Get(view.get(), 3, 3), before);  // the old buffer lives on for the view
  EXPECT_EQ(Get(src.get(), 3, 3), 0u);
  // The source owns its new buffer (ownership stays as it was); the view
  // frees the old one when destroyed. The sanitizer checks both.
}

TEST(ImageViews, SetBufferAndColourMapAttributes) {
  uint8_t borrowed[16] = {1, 2, 3};
  // Allocation is switched off, so the image starts without a pixel buffer of its own and does not
  // own the one set next.
  ImagePtr img(Make(IMG_FMT_INDEXED8, 4, 4, {IMG_AttrInt(IMG_TAG_ALLOCATE, 0)}));
  IMG_Attr set = IMG_AttrPtr(IMG_TAG_BUFFER, borrowed);
  ASSERT_EQ(IMG_SetImageAttributes(img.get(), &set, 1), 0);
  EXPECT_EQ(Get(img.get(), 1, 0), 2u);
  int owns = -1;
  IMG_Attr q = IMG_AttrPtr(IMG_TAG_ALLOCATE, &owns);
  IMG_GetImageAttributes(img.get(), &q, 1);
  EXPECT_EQ(owns, 0);

  static const uint8_t r[2] = {0, 255}, g[2] = {0, 255}, b[2] = {0, 0};
  const uint8_t* planes[3] = {r, g, b};
  IMG_ColorMap* map = nullptr;
  // Builds a map of two entries from three separate planes: black, then yellow (255, 255, 0).
  IMG_Attr mattrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE2, 2),
                       IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  ASSERT_EQ(IMG_CreateColorMap(&map, mattrs, 3), 0);
  IMG_Attr setMap = IMG_AttrPtr(IMG_TAG_COLORMAP, map);
  ASSERT_EQ(IMG_SetImageAttributes(img.get(), &setMap, 1), 0);
  IMG_ColorMap* got = nullptr;
  IMG_Attr getMap = IMG_AttrPtr(IMG_TAG_COLORMAP, &got);
  IMG_GetImageAttributes(img.get(), &getMap, 1);
  // Setting a map stores a copy, so the caller still owns the original and destroys it at the end.
  EXPECT_NE(got, map);
  EXPECT_EQ(IMG_GetColorMapSize(got), 2);
  IMG_DestroyColorMap(map);
}

TEST(ImageCopy, DeepCopyOfPlainAndTiledImages) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB16, IMG_FMT_RGB24, IMG_FMT_RGB32,
                 IMG_FMT_GREY8}) {
    for (bool tiled : {false, true}) {
      // Tiles of 16 x 8 leave partial tiles on a 37 x 29 image, and the lazy tag adds tiles made
      // on demand to what the copy has to handle.
      ImagePtr src(tiled ? MakeTiled(id, 37, 29, 16, 8, {IMG_AttrInt(IMG_TAG_LAZY_TILES, 1)})
                         : Make(id, 37, 29));
      FillRandom(src.get(), static_cast<unsigned>(id));
      ImagePtr copy;
      ASSERT_EQ(IMG_CopyImage(src.get(), copy.out()), 0);
      EXPECT_TRUE(SamePixels(copy.get(), src.get())) << id << (tiled ? " tiled" : "");
      EXPECT_EQ(IMG_GetRowBytes(copy.get()), IMG_GetRowBytes(src.get()));
      // Unlike a flipped crop, a deep copy keeps the tiling of its source.
      EXPECT_EQ((copy->Flags & IMG_TILED) != 0, tiled);
      // Inverting the value guarantees a change in each format, even with one bit per pixel. If
      // storage were shared, the source pixel would change too and the two would still be equal.
      Put(copy.get(), 0, 0, ~Get(src.get(), 0, 0));
      EXPECT_NE(Get(copy.get(), 0, 0), Get(src.get(), 0, 0));
    }
  }
}
