// Tiled pixel storage: a grid of tiles linked to their neighbours, a
// most-recently-used resident list with a limit, tile buffers allocated on
// first touch, and a pager that can keep only part of a large image in memory.
// The pixel cursor steps across tile edges so that pixel loops serve tiled and
// untiled images alike.
#pragma once

#include <cstdint>

#include "raster/img_image.h"

enum : uint32_t {
  IMG_TILE_RESIDENT = 2,
  IMG_TILE_NEEDS_LOAD = 4,
  IMG_TILE_LAZY = 0x20,
};

struct IMG_Tile {
  IMG_Tile* Next;      // less recently used
  IMG_Tile* Prev;      // more recently used
  int64_t BufferSize;  // bytes of the buffer: tile height times row bytes
  uint32_t Flags;
  uint8_t* Buffer;
  uint8_t* Data;
  IMG_Tile* Left;
  IMG_Tile* Right;
  IMG_Tile* Up;
  IMG_Tile* Down;
};

// Pager operations, each 0 for success.
struct IMG_TilePager {
  int (*Load)(IMG_Image* image, IMG_Tile* tile);
  int (*PageIn)(IMG_Image* image, IMG_Tile* tile);
  int (*PageOut)(IMG_Image* image, IMG_Tile* tile);
};

int IMG_BuildTileGrid(IMG_Image* image);
int IMG_AllocPixels(IMG_Image* image);
// Frees pixel storage by the ownership rules (shared, raster-owned, tiled,
// owned buffer); the image keeps its record.
void IMG_FreePixels(IMG_Image* image);
void IMG_FreeTileGrid(IMG_Tile* first);
uint8_t* IMG_TileData(IMG_Image* image, IMG_Tile* tile);
IMG_Tile* IMG_TileLeft(const IMG_Tile* tile);
IMG_Tile* IMG_TileRight(const IMG_Tile* tile);
IMG_Tile* IMG_TileUp(const IMG_Tile* tile);
IMG_Tile* IMG_TileDown(const IMG_Tile* tile);

// Installs a pager on a tiled image (and is how tests and the raster object
// attach one); returns the image's previous pager.
const IMG_TilePager* IMG_SetTilePager(IMG_Image* image, const IMG_TilePager* pager);

// The walking state of one image: position by tile and place inside it, so
// that steps cross tile edges through the neighbour links. Untiled images are
// one tile without neighbours. Ok is false once a tile could not be paged in.
struct IMG_PixelCursor {
  IMG_Image* Image;
  IMG_Tile* Tile;
  uint8_t* TileBase;  // byte of column 0, row 0 of the tile (or buffer)
  int Col, Row;       // inside the tile; for untiled views counted from Pixels
  int BitBase;        // bit offset of column 0 in its byte (views of packed images)
  int Bpp;
  bool Ok;
};

// Bit offset of a view's first pixel inside the byte its Pixels point at.
int IMG_ViewBitBase(const IMG_Image* image);

bool IMG_CursorStart(IMG_PixelCursor* cursor, IMG_Image* image, int x, int y);
// Fetches the tile's data again (a row start after other paging).
void IMG_CursorRefresh(IMG_PixelCursor* cursor);
// Moves the cursor into a neighbour tile (paging it in).
void IMG_CursorEnter(IMG_PixelCursor* cursor, IMG_Tile* tile);

// Steps of one pixel, crossing a tile edge into the neighbour tile. Without
// a neighbour the cursor only moves on in its buffer; that position is never
// read.
inline void IMG_CursorRight(IMG_PixelCursor* c) {
  IMG_Tile* next = c->Tile && c->Col + 1 >= c->Image->TileWidth ? IMG_TileRight(c->Tile) : nullptr;
  if (next) {
    IMG_CursorEnter(c, next);
    c->Col = 0;
  } else {
    ++c->Col;
  }
}

inline void IMG_CursorLeft(IMG_PixelCursor* c) {
  IMG_Tile* next = c->Tile && c->Col <= 0 ? IMG_TileLeft(c->Tile) : nullptr;
  if (next) {
    IMG_CursorEnter(c, next);
    c->Col = c->Image->TileWidth - 1;
  } else {
    --c->Col;
  }
}

inline void IMG_CursorDown(IMG_PixelCursor* c) {
  IMG_Tile* next = c->Tile && c->Row + 1 >= c->Image->TileHeight ? IMG_TileDown(c->Tile) : nullptr;
  if (next) {
    IMG_CursorEnter(c, next);
    c->Row = 0;
  } else {
    ++c->Row;
  }
}

inline void IMG_CursorUp(IMG_PixelCursor* c) {
  IMG_Tile* next = c->Tile && c->Row <= 0 ? IMG_TileUp(c->Tile) : nullptr;
  if (next) {
    IMG_CursorEnter(c, next);
    c->Row = c->Image->TileHeight - 1;
  } else {
    --c->Row;
  }
}

// The cursor's tile data when the tile was paged out or its data moved since
// the cursor entered it (another cursor on the same image paged it out): the
// tile is paged in again. Should that fail, a zeroed scratch block stands in,
// so that no freed buffer is ever touched.
uint8_t* IMG_CursorReenter(const IMG_PixelCursor* cursor);

inline uint8_t* IMG_CursorByte(const IMG_PixelCursor* c) {
  uint8_t* base = (!c->Tile || c->Tile->Data == c->TileBase) ? c->TileBase : IMG_CursorReenter(c);
  return base + static_cast<int64_t>(c->Row) * c->Image->RowBytes +
         ((static_cast<int64_t>(c->BitBase) + static_cast<int64_t>(c->Col) * c->Bpp) >> 3);
}

// Bit position of the cursor's pixel counted from the most significant bit
// of its byte, for packed formats of any depth.
inline int IMG_CursorBit(const IMG_PixelCursor* c) {
  return static_cast<int>(
      (static_cast<int64_t>(c->BitBase) + static_cast<int64_t>(c->Col) * c->Bpp) & 7);
}

// Mask of a bitonal cursor's pixel in its byte, by the image's bit order.
inline uint8_t IMG_CursorMask(const IMG_PixelCursor* c) {
  int bit = (c->BitBase + c->Col) & 7;
  return c->Image->BitOrder == IMG_MSB_FIRST ? static_cast<uint8_t>(0x80 >> bit)
                                             : static_cast<uint8_t>(1 << bit);
}
