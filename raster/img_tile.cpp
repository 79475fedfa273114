// Tile grids, tile paging through the resident list, pixel addressing of tiled
// images and the tile-crossing pixel cursor.
#include "raster/img_tile.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/ut_list.h"

namespace {

// The image whose resident list and storage a tile belongs to: views of a
// tiled image page through their source's list.
IMG_Image* GridOwner(IMG_Image* image) {
  return image->GridOwner ? image->GridOwner : image;
}

// The resident list runs from the most recently used tile to the least.
using ResidentLinks = UT_InPlaceList<IMG_Tile, &IMG_Tile::Next, &IMG_Tile::Prev>;

// Leaves ResidentTiles alone: eviction lowers the count itself, while a move to the front keeps it
// as it is.
void Unlink(IMG_Image* owner, IMG_Tile* tile) {
  ResidentLinks::Unlink(owner->MostRecentTile, owner->LeastRecentTile, tile);
}

// The head of the list has no Prev, hence the second test. A tile off the list must have a null
// Prev, or it would pass for a listed one.
bool OnList(const IMG_Image* owner, const IMG_Tile* tile) {
  return tile->Prev || owner->MostRecentTile == tile;
}

}  // namespace

// Builds row by row and links each tile to its left and upper neighbours as soon as it exists, so
// even a grid cut short by lack of memory can be reached from FirstTile. FirstTile must be null on
// entry, or the new tiles would not be anchored to the image.
int IMG_BuildTileGrid(IMG_Image* image) {
  IMG_Tile* rowAbove = nullptr;
  for (int r = 0; r < image->TilesDown; ++r) {
    IMG_Tile* left = nullptr;
    IMG_Tile* above = rowAbove;
    IMG_Tile* rowFirst = nullptr;
    for (int c = 0; c < image->TilesAcross; ++c) {
      auto* tile = static_cast<IMG_Tile*>(std::calloc(1, sizeof(IMG_Tile)));
      if (!tile) return IMG_ERR_NOMEM;  // the image's destruction frees the linked ones
      if (image->Flags & IMG_LAZY_TILES) tile->Flags = IMG_TILE_LAZY;
      if (!image->FirstTile) image->FirstTile = tile;
      if (!rowFirst) rowFirst = tile;
      if (left) {
        left->Right = tile;
        tile->Left = left;
      }
      // `above` moves right in step with the column; in the top row it stays null and no vertical
      // links are made.
      if (above) {
        above->Down = tile;
        tile->Up = above;
        above = above->Right;
      }
      left = tile;
    }
    rowAbove = rowFirst;
  }
  return 0;
}

// Goes down the first column and right along each row. Both successors are read before the tile
// holding them is freed.
void IMG_FreeTileGrid(IMG_Tile* first) {
  for (IMG_Tile* row = first; row;) {
    IMG_Tile* nextRow = row->Down;
    for (IMG_Tile* t = row; t;) {
      IMG_Tile* next = t->Right;
      std::free(t->Buffer);
      std::free(t);
      t = next;
    }
    row = nextRow;
  }
}

int IMG_AllocPixels(IMG_Image* image) {
  if (!(image->Flags & IMG_TILED)) {
    size_t size = static_cast<size_t>(image->RowBytes) * static_cast<size_t>(image->Height);
    // A zero-byte calloc may return null, which would pass for lack of memory, so at least one
    // byte is requested.
    image->Pixels = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    return image->Pixels ? 0 : IMG_ERR_NOMEM;
  }
  // Creation bounds the storage, not the int range: sizes stay 64-bit.
  const int64_t size = static_cast<int64_t>(image->TileHeight) * image->RowBytes;
  for (IMG_Tile* row = image->FirstTile; row; row = row->Down) {
    for (IMG_Tile* t = row; t; t = t->Right) {
      if (!(t->Flags & IMG_TILE_LAZY)) {
        t->Buffer = static_cast<uint8_t*>(std::calloc(size ? static_cast<size_t>(size) : 1, 1));
        if (!t->Buffer) return IMG_ERR_NOMEM;
        t->Data = t->Buffer;
      }
      t->BufferSize = size;
      // Resident, but not yet on the list: the first IMG_TileData call skips paging in, then links
      // and counts the tile. Lazy tiles only get their BufferSize here.
      t->Flags |= IMG_TILE_RESIDENT;
    }
  }
  return 0;
}

// Works in a fixed order: allocate a lazy buffer, page in and evict, set Data, then move the tile
// to the front of the owner's list. The pointer holds only until the tile is paged out, which a
// call for another tile can cause.
uint8_t* IMG_TileData(IMG_Image* image, IMG_Tile* tile) {
  if (!image || !tile) return nullptr;
  IMG_Image* owner = GridOwner(image);
  if ((tile->Flags & IMG_TILE_LAZY) && !tile->Buffer && (owner->Flags & IMG_OWNS_PIXELS)) {
    // Cleared, like every other buffer of an image: stale heap bytes must not
    // show as pixels.
    tile->Buffer = static_cast<uint8_t*>(
        std::calloc(tile->BufferSize ? static_cast<size_t>(tile->BufferSize) : 1, 1));
    if (!tile->Buffer) return nullptr;
    tile->Flags |= IMG_TILE_RESIDENT;
  }
  if (!(tile->Flags & IMG_TILE_RESIDENT)) {
    const IMG_TilePager* pager = owner->TilePager;
    if (!pager || !pager->PageIn || pager->PageIn(owner, tile) != 0) return nullptr;
    tile->Flags |= IMG_TILE_RESIDENT;
    // The new tile is not listed yet, so it cannot be the one evicted. With a limit of 2 and two
    // tiles listed, the count drops to 1 here and returns to 2 below.
    if (owner->MaxResidentTiles > 0 && owner->ResidentTiles >= owner->MaxResidentTiles &&
        owner->LeastRecentTile) {
      IMG_Tile* out = owner->LeastRecentTile;
      Unlink(owner, out);
      --owner->ResidentTiles;
      out->Flags &= ~IMG_TILE_RESIDENT;
      if (out->Buffer) {
        if (pager->PageOut && pager->PageOut(owner, out) != 0) return nullptr;
        out->Buffer = nullptr;
      }
      // A null Data no longer equals a cursor's TileBase, which is how IMG_CursorByte notices that
      // the tile has gone.
      out->Data = nullptr;
    }
  }
  if (tile->Flags & IMG_TILE_NEEDS_LOAD) {
    if (owner->TilePager && owner->TilePager->Load) owner->TilePager->Load(owner, tile);
  } else {
    tile->Data = tile->Buffer;
  }
  // A listed tile is taken out to be prepended again, with the count unchanged; only a newly
  // listed one raises it.
  if (OnList(owner, tile)) {
    if (owner->MostRecentTile != tile) Unlink(owner, tile);
  } else {
    ++owner->ResidentTiles;
  }
  if (owner->MostRecentTile != tile)
    ResidentLinks::Prepend(owner->MostRecentTile, owner->LeastRecentTile, tile);
  return tile->Data;
}

IMG_Tile* IMG_TileLeft(const IMG_Tile* tile) {
  return tile ? tile->Left : nullptr;
}
IMG_Tile* IMG_TileRight(const IMG_Tile* tile) {
  return tile ? tile->Right : nullptr;
}
IMG_Tile* IMG_TileUp(const IMG_Tile* tile) {
  return tile ? tile->Up : nullptr;
}
IMG_Tile* IMG_TileDown(const IMG_Tile* tile) {
  return tile ? tile->Down : nullptr;
}

// Keeps the pointer, not a copy, so the pager must outlive its use. IMG_TileData asks the grid
// owner's pager, not one set on a view.
const IMG_TilePager* IMG_SetTilePager(IMG_Image* image, const IMG_TilePager* pager) {
  if (!image) return nullptr;
  const IMG_TilePager* old = image->TilePager;
  image->TilePager = pager;
  return old;
}

namespace {

// Tile and position inside it of pixel (x, y) of a tiled image.
IMG_Tile* LocateTile(IMG_Image* image, int x, int y, int* col, int* row) {
  // The upper bound comes first, so that a zero width gives -1 and then 0.
  if (x >= image->Width) x = image->Width - 1;
  if (y >= image->Height) y = image->Height - 1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // A view's origin shifts the pixel into the owner's grid: x 50 with OriginX 100 and tiles 64
  // wide gives 150, so tile column 2, column 22 inside it.
  int64_t xs = static_cast<int64_t>(x) + image->OriginX;
  int64_t ys = static_cast<int64_t>(y) + image->OriginY;
  int64_t tc = xs / image->TileWidth, tr = ys / image->TileHeight;
  IMG_Tile* t = image->FirstTile;
  for (int64_t i = 0; t && i < tc; ++i) t = t->Right;
  for (int64_t i = 0; t && i < tr; ++i) t = t->Down;
  *col = static_cast<int>(xs % image->TileWidth);
  *row = static_cast<int>(ys % image->TileHeight);
  return t;
}

}  // namespace

// Gives the byte holding the pixel; the bit inside it is left to the caller. Coordinates are
// clamped for tiled images only.
uint8_t* IMG_PixelAddress(IMG_Image* image, int x, int y, IMG_Tile** tile, int* xInTile,
                          int* yInTile) {
  if (!image) return nullptr;
  if (!(image->Flags & IMG_TILED)) {
    if (tile) *tile = image->FirstTile;
    if (xInTile) *xInTile = 0;
    if (yInTile) *yInTile = 0;
    if (!image->Pixels) return nullptr;
    // With a bit base of 3 and 1 bit per pixel, x 13 is bit 16, so byte 2 of the row.
    int64_t bit = static_cast<int64_t>(x) * image->Format.BitsPerPixel + IMG_ViewBitBase(image);
    return image->Pixels + bit / 8 + static_cast<int64_t>(y) * image->RowBytes;
  }
  int col = 0, row = 0;
  IMG_Tile* t = LocateTile(image, x, y, &col, &row);
  if (tile) *tile = t;
  if (xInTile) *xInTile = col;
  if (yInTile) *yInTile = row;
  if (!t) return nullptr;
  uint8_t* data = IMG_TileData(image, t);
  if (!data) return nullptr;
  return data + static_cast<int64_t>(col) * image->Format.BitsPerPixel / 8 +
         static_cast<int64_t>(row) * image->RowBytes;
}

bool IMG_CursorStart(IMG_PixelCursor* c, IMG_Image* image, int x, int y) {
  c->Image = image;
  c->Bpp = image->Format.BitsPerPixel;
  c->BitBase = 0;
  c->Ok = true;
  if (!(image->Flags & IMG_TILED)) {
    c->Tile = nullptr;
    c->TileBase = image->Pixels;
    c->Col = x;
    c->Row = y;
    c->BitBase = IMG_ViewBitBase(image);
    c->Ok = image->Pixels != nullptr;
    return c->Ok;
  }
  // BitBase stays 0 here because LocateTile has already added the view's origin.
  c->Tile = LocateTile(image, x, y, &c->Col, &c->Row);
  c->TileBase = IMG_TileData(image, c->Tile);
  c->Ok = c->TileBase != nullptr;
  return c->Ok;
}

// Col and Row are left to the caller. A failure clears Ok, and a later success does not set it
// again; only IMG_CursorStart does.
void IMG_CursorEnter(IMG_PixelCursor* c, IMG_Tile* next) {
  c->Tile = next;
  c->TileBase = IMG_TileData(c->Image, next);
  if (!c->TileBase) c->Ok = false;
}

void IMG_CursorRefresh(IMG_PixelCursor* c) {
  if (c->Tile) IMG_CursorEnter(c, c->Tile);
}

// The cursor is const, so TileBase stays stale and IMG_CursorByte comes back here until a refresh
// or a step into another tile updates it.
uint8_t* IMG_CursorReenter(const IMG_PixelCursor* c) {
  uint8_t* data = IMG_TileData(c->Image, c->Tile);
  if (data) return data;
  static std::vector<uint8_t> scratch;
  size_t need = static_cast<size_t>(c->Image->TileHeight) * c->Image->RowBytes + 8;
  try {
    if (scratch.size() < need) scratch.assign(need, 0);
  } catch (const std::bad_alloc&) {
    return c->TileBase;
  }
  // The block is shared by all cursors, so whatever was written through it earlier is wiped before
  // it stands in again.
  std::fill(scratch.begin(), scratch.end(), 0);
  return scratch.data();
}
