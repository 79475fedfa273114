// Copy and free routines of the image kind records (cell array and tile
// array) and the conversions between the two.
//
// Every pixel buffer, colour map and device buffer has exactly one owner:
// where two fields could name the same block (an image's pixels and the
// record's owned buffer, the image's colour map and the record's), the
// record's free detaches it from the image first so it is freed once.
#include <cstdlib>
#include <cstring>

#include "foundation/ut_pool.h"
#include "model/ob_kinds.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// Floats in a block of the cache-record pool.
constexpr int kCacheReals = 8;

// Created on the first call and kept in a local static, which the language initialises once even
// when threads race. A failed creation is remembered too: the null stays, and OB_NewCellCache then
// returns null. With 4-byte floats a block is 8 * 4 = 32 bytes.
UT_Pool* CacheRecords() {
  static UT_Pool* const pool = [] {
    UT_Pool* made = nullptr;
    const int size = static_cast<int>(kCacheReals * sizeof(float));
    return UT_PoolCreate(&made, UT_PoolBlocksFillingSpan(4096, size), size) == 0 ? made : nullptr;
  }();
  return pool;
}

// The old map is destroyed before the copy is made, so `src` must not be the map *dst names, and
// *dst must be null or owned. A null source succeeds and leaves *dst null; CopyImage follows the
// same contract.
bool CopyColorMap(IMG_ColorMap** dst, const IMG_ColorMap* src) {
  IMG_DestroyColorMap(*dst);
  *dst = nullptr;
  return !src || IMG_CopyColorMap(src, dst) == IMG_OK;
}

bool CopyImage(IMG_Image** dst, IMG_Image* src) {
  IMG_DestroyImage(*dst);
  *dst = nullptr;
  return !src || IMG_CopyImage(src, dst) == IMG_OK;
}

// No source or a count below one gives null and true, so a caller must derive its stored count
// from the pointer, as OB_CopyCellArrayGeometry does for noutline.
bool CopyPoints(OB_Point** dst, const OB_Point* src, int64_t count) {
  std::free(*dst);
  *dst = nullptr;
  if (!src || count <= 0) return true;
  // Tested before multiplying: a wrapped product would allocate less than the memcpy writes.
  if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(OB_Point)) return false;
  *dst = static_cast<OB_Point*>(std::malloc(static_cast<size_t>(count) * sizeof(OB_Point)));
  if (!*dst) return false;
  std::memcpy(*dst, src, static_cast<size_t>(count) * sizeof(OB_Point));
  return true;
}

// Gives a buffer to its release routine, then frees it.
// A buffer under a release routine is the routine's to free (the device's
// cell-data routine frees the whole block); a plain one is freed here.
void ReleaseBuffer(OB_CellReleaseFn release, void** buffer) {
  if (*buffer) {
    if (release)
      release(*buffer);
    else
      std::free(*buffer);
  }
  *buffer = nullptr;
}

// Takes a plain (unshared, untiled) image's pixel buffer away from it, so
// that destroying the image leaves the buffer alone; the buffer or null.
uint8_t* DetachPixels(IMG_Image* image) {
  // Shared, view and tiled pixels are not this image's to give away, so such an image stays
  // unchanged. The null result can go straight to std::free, which ignores it.
  if (!image || !image->Pixels || image->SharedPixels || (image->Flags & (IMG_VIEW | IMG_TILED)))
    return nullptr;
  uint8_t* pixels = image->Pixels;
  image->Pixels = nullptr;
  image->Flags &= ~IMG_OWNS_PIXELS;
  return pixels;
}

void FreeTile(HV_TileEntry* tile) {
  IMG_DestroyImage(tile->image);
  tile->image = nullptr;
  std::free(tile->data);
  tile->data = nullptr;
  tile->dataSize = 0;
  ReleaseBuffer(tile->freeData, &tile->deviceData);
}

// Overwrites *dst without freeing it, so dst must own nothing yet, like the zeroed entries
// CopyTileTable passes. Device data and its release routine are not copied; they keep their one
// owner, the source. After a failure FreeTile can still release what was copied.
bool CopyTile(HV_TileEntry* dst, HV_TileEntry* src) {
  *dst = HV_TileEntry{};
  dst->compression = src->compression;
  dst->color1 = src->color1;
  dst->color2 = src->color2;
  dst->flags = src->flags & ~OB_TILE_BITONAL;
  if (!CopyImage(&dst->image, src->image)) return false;
  if (src->data && src->dataSize > 0) {
    dst->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(src->dataSize)));
    if (!dst->data) return false;
    std::memcpy(dst->data, src->data, static_cast<size_t>(src->dataSize));
    dst->dataSize = src->dataSize;
  }
  return true;
}

// The loop runs to tableCount, the number of entries allocated, not to pathTiles * lineTiles,
// which is stored separately and may differ.
void FreeTileTable(OB_TileArrayGeometry* g) {
  if (g->tiles) {
    for (int32_t i = 0; i < g->tableCount; ++i) FreeTile(&g->tiles[i]);
  }
  std::free(g->tiles);
  g->tiles = nullptr;
  g->tableCount = 0;
}

bool CopyTileTable(OB_TileArrayGeometry* dst, const OB_TileArrayGeometry* src) {
  FreeTileTable(dst);
  if (!src->tiles || src->tableCount <= 0) return true;
  dst->tiles = static_cast<HV_TileEntry*>(
      std::calloc(static_cast<size_t>(src->tableCount), sizeof(HV_TileEntry)));
  if (!dst->tiles) return false;
  // Stored before the entries are filled, for cleanup after a failure. If entry 3 of 10 fails,
  // entries 4 to 9 are still zeroed by calloc, and FreeTileTable can walk all ten.
  dst->tableCount = src->tableCount;
  for (int32_t i = 0; i < src->tableCount; ++i) {
    if (!CopyTile(&dst->tiles[i], &src->tiles[i])) return false;
  }
  return true;
}

}  // namespace

// ---- cell array ------------------------------------------------------------

int OB_CopyCellArrayGeometry(OB_CellArrayGeometry* dst, const OB_CellArrayGeometry* src,
                             unsigned mask) {
  // Returns 0 for a null argument or a failed copy; fields copied before the failure stay changed.
  // dst must be zeroed or valid on entry, because the image branch destroys what it held.
  if (!dst || !src) return 0;
  if (mask & OB_CELL_COMPRESSION) dst->compression = src->compression;
  if (mask & OB_CELL_CORNER1) dst->corner1 = src->corner1;
  if (mask & OB_CELL_CORNER2) dst->corner2 = src->corner2;
  if (mask & OB_CELL_CORNER3) dst->corner3 = src->corner3;
  if (mask & OB_CELL_CORNER4) dst->corner4 = src->corner4;
  if (mask & OB_CELL_NX) dst->nx = src->nx;
  if (mask & OB_CELL_NY) dst->ny = src->ny;
  if (mask & OB_CELL_COLOR2) dst->color2 = src->color2;
  if (mask & OB_CELL_COLOR1) dst->color1 = src->color1;
  // The device's release routine goes with every copy; the buffer it acts on
  // stays with the source, and so does ownership of the source's pixels.
  dst->release = src->release;
  dst->releaseWord = src->releaseWord;
  dst->flags &= ~OB_CELL_OWNS_PIXELS;
  // One bit covers the image, colour map, raster and outline together, here and in
  // OB_FreeCellArrayGeometry.
  if (mask & OB_CELL_IMAGE) {
    if (!CopyImage(&dst->image, src->image)) return 0;
    if (!CopyColorMap(&dst->colorMap, src->colorMap)) return 0;
    RAS_Release(dst->raster);
    dst->raster = nullptr;
    if (src->raster) {
      dst->raster = RAS_Clone(src->raster);
      if (!dst->raster) return 0;
    }
    if (!CopyPoints(&dst->outline, src->outline, src->noutline)) return 0;
    dst->noutline = dst->outline ? src->noutline : 0;
  }
  return 1;
}

// Of the mask, only OB_CELL_IMAGE has an effect. The image goes first because its pixels are
// compared with ownedBuffer, which must still hold its address; the buffer itself is released
// last. Pass freeBlock only for a geometry that is a malloc block of its own, not for one inside a
// record.
void OB_FreeCellArrayGeometry(OB_CellArrayGeometry* g, unsigned mask, int freeBlock) {
  if (!g) return;
  if (mask & OB_CELL_IMAGE) {
    IMG_Image* image = g->image;
    if (image) {
      // The record's owned buffer and its own pixel buffer are freed below
      // and here; the image must not free either again.
      if (image->Pixels && image->Pixels == g->ownedBuffer) {
        // The returned pointer can be dropped: ownedBuffer still names the block.
        DetachPixels(image);
      } else if ((g->flags & OB_CELL_OWNS_PIXELS) && !g->raster) {
        std::free(DetachPixels(image));
      }
      if (image->ColorMap && image->ColorMap == g->colorMap) image->ColorMap = nullptr;
      IMG_DestroyImage(image);
      g->image = nullptr;
    }
    RAS_Release(g->raster);
    g->raster = nullptr;
    std::free(g->outline);
    g->outline = nullptr;
    g->noutline = 0;
    IMG_DestroyColorMap(g->colorMap);
    g->colorMap = nullptr;
    // The drawing layer's cache record is not device data: it goes back to
    // its pool.
    if (g->flags & OB_CELL_TRANSFORM_CACHE) {
      OB_FreeCellCache(g->ownedBuffer);
      g->ownedBuffer = nullptr;
    } else {
      ReleaseBuffer(g->release, &g->ownedBuffer);
    }
    // Cleared only now, because the steps above read both flags to choose how the pixels and
    // ownedBuffer are freed.
    g->flags &= ~(OB_CELL_OWNS_PIXELS | OB_CELL_TRANSFORM_CACHE);
  }
  if (freeBlock) std::free(g);
}

namespace {

// The fields cell and tile array records share beside their geometry.
// Transparency goes with whole-record copies too, so that an undo copy draws
// like its original.
template <typename Record>
void CopySharedImageFields(Record* dst, const Record* src, unsigned mask) {
  if (mask & OB_REC_EXTENT) std::memcpy(dst->extent, src->extent, sizeof dst->extent);
  if (mask & OB_REC_GROUP) dst->group = src->group;
  if (mask & OB_REC_TRANSPARENCY) {
    dst->transparencyFlag = src->transparencyFlag;
    dst->transparentColor = src->transparentColor;
  }
}

}  // namespace

// The geometry bit copies the geometry whole; for single fields call OB_CopyCellArrayGeometry,
// whose mask has its own bits. If the geometry fails, the extent, group and transparency of dst
// are not touched.
int OB_CopyCellArrayRecord(HV_CellArrayObject* dst, const HV_CellArrayObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) &&
      !OB_CopyCellArrayGeometry(&dst->geometry, &src->geometry, OB_CELL_ALL))
    return 0;
  CopySharedImageFields(dst, src, mask);
  return 1;
}

// The geometry is a member of the record, hence the 0: its address must not reach std::free by
// itself.
void OB_FreeCellArrayRecord(HV_CellArrayObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreeCellArrayGeometry(&record->geometry, OB_CELL_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- tile array ------------------------------------------------------------

int64_t OB_TileCount(const OB_TileArrayGeometry* g) {
  // Zero means an unusable grid, not just an empty one. The product is formed in 64 bits: 65536 by
  // 65536 tiles give 4294967296, above INT32_MAX, so the result is 0.
  if (!g || g->pathTiles <= 0 || g->lineTiles <= 0) return 0;
  const int64_t n = static_cast<int64_t>(g->pathTiles) * g->lineTiles;
  return n > INT32_MAX ? 0 : n;
}

// The table's entry count travels with OB_TILES_TABLE, the grid size with the two tile-count bits.
// Copying one without the other can leave a grid and table that disagree, which
// OB_TileArrayToCellArray rejects.
int OB_CopyTileArrayGeometry(OB_TileArrayGeometry* dst, const OB_TileArrayGeometry* src,
                             unsigned mask) {
  if (!dst || !src) return 0;
  if (mask & OB_TILES_POSITION) std::memcpy(dst->position, src->position, sizeof dst->position);
  if (mask & OB_TILES_PATH_DIRECTION) dst->pathDirection = src->pathDirection;
  if (mask & OB_TILES_LINE_DIRECTION) dst->lineDirection = src->lineDirection;
  if (mask & OB_TILES_PATH_TILES) dst->pathTiles = src->pathTiles;
  if (mask & OB_TILES_LINE_TILES) dst->lineTiles = src->lineTiles;
  if (mask & OB_TILES_PATH_CELLS_PER_TILE) dst->pathCellsPerTile = src->pathCellsPerTile;
  if (mask & OB_TILES_LINE_CELLS_PER_TILE) dst->lineCellsPerTile = src->lineCellsPerTile;
  if (mask & OB_TILES_PATH_DENSITY) dst->pathDensity = src->pathDensity;
  if (mask & OB_TILES_LINE_DENSITY) dst->lineDensity = src->lineDensity;
  if (mask & OB_TILES_PATH_OFFSET) dst->pathOffset = src->pathOffset;
  if (mask & OB_TILES_LINE_OFFSET) dst->lineOffset = src->lineOffset;
  if (mask & OB_TILES_PATH_CELLS) dst->pathCells = src->pathCells;
  if (mask & OB_TILES_LINE_CELLS) dst->lineCells = src->lineCells;
  if ((mask & OB_TILES_TABLE) && !CopyTileTable(dst, src)) return 0;
  if ((mask & OB_TILES_COLORMAP) && !CopyColorMap(&dst->colorMap, src->colorMap)) return 0;
  // Relies on the four corner bits being consecutive: i = 2 tests OB_TILES_CORNER1 << 2 and copies
  // corners[2].
  for (int i = 0; i < 4; ++i) {
    if (mask & (OB_TILES_CORNER1 << i)) dst->corners[i] = src->corners[i];
  }
  return 1;
}

void OB_FreeTileArrayGeometry(OB_TileArrayGeometry* g, unsigned mask, int freeBlock) {
  if (!g) return;
  if (mask & OB_TILES_TABLE) FreeTileTable(g);
  if (mask & OB_TILES_COLORMAP) {
    IMG_DestroyColorMap(g->colorMap);
    g->colorMap = nullptr;
  }
  if (freeBlock) std::free(g);
}

int OB_CopyTileArrayRecord(HV_TileArrayObject* dst, const HV_TileArrayObject* src, unsigned mask) {
  if (!dst || !src) return 0;
  if ((mask & OB_REC_GEOMETRY) &&
      !OB_CopyTileArrayGeometry(&dst->geometry, &src->geometry, OB_TILES_ALL))
    return 0;
  CopySharedImageFields(dst, src, mask);
  return 1;
}

void OB_FreeTileArrayRecord(HV_TileArrayObject* record, unsigned mask, int freeBlock) {
  if (!record) return;
  if (mask & OB_REC_GEOMETRY) OB_FreeTileArrayGeometry(&record->geometry, OB_TILES_ALL, 0);
  if (freeBlock) std::free(record);
}

// ---- conversions -----------------------------------------------------------

namespace {

// Cell-array coding of a tile compression type; -1 for types without one.
int CellCodingOfTile(int type) {
  switch (type) {
    case 0:
      return 3;
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
    case 4:
      return -1;
    case 6:
      return 0;
    case 7:
      return 10;
    case 8:
      return 9;
    case 9:
      return 11;
    default:
      return 1;
  }
}

// Not a full inverse of CellCodingOfTile. Type 0 and coding 3, or type 7 and coding 10, survive a
// round trip. Codings 5 and 6 give types 3 and 4, which have no way back, and type 6 becomes
// coding 0, which returns as type 5.
int TileTypeOfCellCoding(int coding) {
  switch (coding) {
    case 2:
      return 1;
    case 3:
      return 0;
    case 4:
      return 2;
    case 5:
      return 3;
    case 6:
      return 4;
    case 8:
      return 6;
    case 9:
      return 8;
    case 10:
      return 7;
    case 11:
      return 9;
    default:
      return 5;
  }
}

// One image of all tiles, row by row; the tiles keep theirs.
IMG_Image* AssembleTiles(const OB_TileArrayGeometry& g) {
  // The first tile sets the tile size and pixel format for the whole image. The caller has already
  // checked that the table holds pathTiles * lineTiles entries.
  IMG_Image* first = g.tiles[0].image;
  if (!first) return nullptr;
  const int tw = first->Width, th = first->Height;
  const int64_t w = static_cast<int64_t>(tw) * g.pathTiles;
  const int64_t h = static_cast<int64_t>(th) * g.lineTiles;
  // Checked before narrowing to int; it also keeps col * tw and row * th below in range.
  if (tw <= 0 || th <= 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
  IMG_Image* image = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&image, IMG_GetPixelFormat(first), static_cast<int>(w), static_cast<int>(h),
                      attrs, 1) != IMG_OK)
    return nullptr;
  for (int32_t row = 0; row < g.lineTiles; ++row) {
    for (int32_t col = 0; col < g.pathTiles; ++col) {
      // Row by row: with 4 tiles per row, row 2, column 1 is entry 2 * 4 + 1 = 9.
      IMG_Image* tile = g.tiles[row * g.pathTiles + col].image;
      if (!tile) continue;
      IMG_CopyRect(image, col * tw, row * th, tile->Width, tile->Height, tile, 0, 0, nullptr);
    }
  }
  return image;
}

}  // namespace

// Moves rather than copies: the colour map, the first tile's device data and, for a single tile,
// its image are taken out of `tiles`, but only after the last step that can fail. The caller still
// has to free `tiles`.
int OB_TileArrayToCellArray(HV_CellArrayObject** out, HV_TileArrayObject* tiles) {
  if (!out) return 0;
  *out = nullptr;
  if (!tiles) return 0;
  OB_TileArrayGeometry& g = tiles->geometry;
  // Since tableCount is at least 1 here, the 0 that OB_TileCount gives for an unusable grid fails
  // this test too.
  if (!g.tiles || g.tableCount < 1 || OB_TileCount(&g) != g.tableCount) return 0;
  HV_TileEntry& first = g.tiles[0];
  const int coding = CellCodingOfTile(first.compression);
  if (coding < 0) return 0;
  // A zero density would give an array without size.
  if (!(g.pathDensity != 0.0f) || !(g.lineDensity != 0.0f)) return 0;
  // Cells over density: 2 tiles of 100 cells at density 50 give 2 * 100 / 50 = 4 units.
  const float w = static_cast<float>(g.pathTiles) * g.pathCellsPerTile / g.pathDensity;
  const float h = static_cast<float>(g.lineTiles) * g.lineCellsPerTile / g.lineDensity;

  // A single tile's image is used directly, several are assembled into a new one. Comparing with
  // first.image on the error paths tells which must be destroyed here.
  IMG_Image* image = g.tableCount == 1 ? first.image : AssembleTiles(g);
  if (!image) return 0;
  RAS_Raster* raster = RAS_FromImage(image, 0);
  if (!raster) {
    if (image != first.image) IMG_DestroyImage(image);
    return 0;
  }
  auto* cells = static_cast<HV_CellArrayObject*>(std::calloc(1, sizeof(HV_CellArrayObject)));
  if (!cells) {
    RAS_Release(raster);
    if (image != first.image) IMG_DestroyImage(image);
    return 0;
  }
  // The raster object holds the pixels now; a single tile's image was moved
  // over and goes with the assembled one.
  if (image == first.image) first.image = nullptr;
  IMG_DestroyImage(image);
  RAS_SetCompression(raster, coding);

  OB_CellArrayGeometry& c = cells->geometry;
  c.compression = coding;
  // Position (10, 20) with w = 4 and h = 2 gives corner1 (10, 20), corner2 (14, 18), corner3 (14,
  // 20) and corner4 (10, 18). OB_CellArrayToTileArray depends on this numbering.
  const float x = g.position[0], y = g.position[1];
  c.corner1 = {x, y, 0};
  c.corner2 = {x + w, y - h, 0};
  c.corner3 = {x + w, y, 0};
  c.corner4 = {x, y - h, 0};
  c.nx = g.pathCells;
  c.ny = g.lineCells;
  c.color1 = first.color1;
  c.color2 = first.color2;
  // The first tile's device data moves: one owner, the cell array.
  c.release = first.freeData;
  c.ownedBuffer = first.deviceData;
  first.deviceData = nullptr;
  first.freeData = nullptr;
  c.flags = OB_CELL_OWNS_PIXELS;
  c.colorMap = g.colorMap;
  g.colorMap = nullptr;
  c.raster = raster;
  cells->group = tiles->group;
  cells->transparencyFlag = tiles->transparencyFlag;
  cells->transparentColor = tiles->transparentColor;
  *out = cells;
  return 1;
}

// Builds an array of one tile and, unlike the opposite conversion, takes nothing away from its
// source.
int OB_CellArrayToTileArray(HV_TileArrayObject** out, const HV_CellArrayObject* cells) {
  if (!out) return 0;
  *out = nullptr;
  if (!cells) return 0;
  const OB_CellArrayGeometry& c = cells->geometry;
  // With corner1 (10, 20), corner2 (14, 18) and corner3 (14, 20) this gives 14 - 10 = 4 and 20 -
  // 18 = 2. A mirrored array gives a negative size, which is accepted.
  const float width = c.corner3.x - c.corner1.x;
  const float height = c.corner3.y - c.corner2.y;
  // A cell array without width, height or cells has no density.
  if (c.nx < 1 || c.ny < 1 || !(width != 0.0f) || !(height != 0.0f)) return 0;

  IMG_Image* image = nullptr;
  // The raster takes precedence; if its conversion fails, the image is not tried instead.
  if (c.raster) {
    image = RAS_ToImage(c.raster);
  } else if (c.image && IMG_CopyImage(c.image, &image) != IMG_OK) {
    image = nullptr;
  }
  if (!image) return 0;
  int type = TileTypeOfCellCoding(c.compression);
  // Type 7 does not keep palette pixels: 8-bit indexed ones become RGB24 here, and a bitonal image
  // changes the type to 5 below.
  if (type == 7 && IMG_GetFormatId(image) == IMG_FMT_INDEXED8) {
    IMG_Image* rgb = nullptr;
    if (IMG_ConvertImage(image, nullptr, &IMG_StandardFormats[IMG_FMT_RGB24], &rgb) != IMG_OK ||
        !rgb) {
      IMG_DestroyImage(image);
      return 0;
    }
    IMG_DestroyImage(image);
    image = rgb;
  }
  const bool bitonal = IMG_GetFormatId(image) == IMG_FMT_BITONAL;
  if (type == 7 && bitonal) type = 5;

  auto* tiles = static_cast<HV_TileArrayObject*>(std::calloc(1, sizeof(HV_TileArrayObject)));
  auto* entry = static_cast<HV_TileEntry*>(std::calloc(1, sizeof(HV_TileEntry)));
  IMG_ColorMap* map = nullptr;
  // When either block is null the map copy is not attempted, so this error path has no map to
  // destroy.
  if (!tiles || !entry || (image->ColorMap && IMG_CopyColorMap(image->ColorMap, &map) != IMG_OK)) {
    std::free(tiles);
    std::free(entry);
    IMG_DestroyImage(image);
    return 0;
  }
  OB_TileArrayGeometry& g = tiles->geometry;
  g.position[0] = c.corner1.x;
  g.position[1] = c.corner1.y;
  g.pathDirection = 0;
  g.lineDirection = 1;
  g.pathTiles = g.lineTiles = 1;
  g.pathCellsPerTile = g.pathCells = c.nx;
  g.lineCellsPerTile = g.lineCells = c.ny;
  // Inverse of the size computation in OB_TileArrayToCellArray: 200 cells over a width of 4 give
  // 50. The zero tests above protect the division.
  g.pathDensity = static_cast<float>(c.nx) / width;
  g.lineDensity = static_cast<float>(c.ny) / height;
  g.corners[0] = c.corner1;
  g.corners[1] = c.corner2;
  g.corners[2] = c.corner3;
  g.corners[3] = c.corner4;
  entry->compression = type;
  entry->color1 = c.color1;
  entry->color2 = c.color2;
  // The entry owns the image from here on.
  entry->image = image;
  entry->flags = bitonal ? uint32_t{OB_TILE_BITONAL} : 0u;
  g.tiles = entry;
  g.tableCount = 1;
  g.colorMap = map;
  std::memcpy(tiles->extent, cells->extent, sizeof tiles->extent);
  tiles->group = cells->group;
  tiles->transparencyFlag = cells->transparencyFlag;
  tiles->transparentColor = cells->transparentColor;
  *out = tiles;
  return 1;
}

// A count from 0 to 8 gets the same zeroed block; a larger one gets null. Return it through
// OB_FreeCellCache, not std::free. A geometry that keeps it in ownedBuffer needs
// OB_CELL_TRANSFORM_CACHE set, or its free picks the wrong routine.
float* OB_NewCellCache(int reals) {
  UT_Pool* pool = CacheRecords();
  void* block = nullptr;
  if (reals < 0 || reals > kCacheReals || pool == nullptr || UT_PoolAllocZero(pool, &block) != 0)
    return nullptr;
  return static_cast<float*>(block);
}

void OB_FreeCellCache(void* cache) {
  if (cache != nullptr) UT_PoolFree(CacheRecords(), cache);
}
