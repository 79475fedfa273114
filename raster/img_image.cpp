// The image record: creation from attribute lists, views over shared storage,
// deep copies, destruction, attributes, accessors and the dispatch through the
// per-format operation tables.
#include "raster/img_image.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_pool.h"
#include "raster/img_colormap.h"
#include "raster/img_convert.h"
#include "raster/img_copy.h"
#include "raster/img_scale.h"
#include "raster/img_tile.h"
#include "raster/ras_raster.h"

namespace {

// Internal flag: a tiled source destroyed by its creator while views still
// page through its grid; the record stays until the last view lets go.
constexpr uint32_t kDefunct = 0x80000000u;

// Largest pixel storage of one image or tile. Sizes from files are checked
// against it in 64-bit arithmetic before anything is allocated.
constexpr int64_t kMaxStorageBytes = int64_t{1} << 34;

}  // namespace

// Entry i must describe format id i, because IMG_CreateImage uses the index of the matching entry
// to pick the row of kFormatOps. Only the first ComponentCount entries of the bit and gap arrays
// take part in a match; the zeros after them are filler.
const IMG_PixelFormat IMG_StandardFormats[6] = {
    {IMG_FMT_BITONAL, 0, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}, 1},
    {IMG_FMT_INDEXED8, 3, 0, 8, {8, 0, 0, 0}, {0, 0, 0, 0}, 1},
    {IMG_FMT_RGB16, 0, 1, 16, {1, 5, 5, 5}, {1, 5, 5, 0}, 4},
    {IMG_FMT_RGB24, 0, 1, 24, {8, 8, 8, 0}, {8, 8, 0, 0}, 3},
    {IMG_FMT_RGB32, 0, 1, 32, {8, 8, 8, 8}, {8, 8, 8, 0}, 4},
    {IMG_FMT_GREY8, 1, 1, 8, {8, 0, 0, 0}, {0, 0, 0, 0}, 1},
};

// Three overloads share this name so that a table row can repeat it: the type of the slot being
// initialised picks the overload with the right parameters.
int IMG_FormatOpNone(IMG_Image*, float, float, const IMG_Options*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_FormatOpNone(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_FormatOpNone(IMG_Image*, const IMG_Options*, int, int, IMG_Image*, int, int, int, int) {
  return IMG_ERR_NO_OPERATION;
}

namespace {

// One row per format id, in id order, with the row of IMG_FMT_OTHER last. A null slot and a
// refusing one differ: a null Scale sends IMG_ScaleImage to IMG_ScaleGeneric, while
// IMG_FormatOpNone in the last row stops an unknown format there with IMG_ERR_NO_OPERATION. A null
// Convert or CopyRect is refused by the caller with the same error.
const IMG_FormatOps kFormatOps[7] = {
    {IMG_ScaleBitonal, IMG_ConvertFromBitonal, IMG_CopyRect1},
    {nullptr, IMG_ConvertFromIndexed, IMG_CopyRect8},
    {nullptr, IMG_ConvertFromRGB16, IMG_CopyRect16},
    {nullptr, IMG_ConvertFromRGB24, IMG_CopyRect24},
    {nullptr, IMG_ConvertFromRGB32, IMG_CopyRect32},
    {nullptr, IMG_ConvertFromGrey, nullptr},
    {IMG_FormatOpNone, IMG_FormatOpNone, IMG_FormatOpNone},
};

UT_RefPool* g_sharedPool = nullptr;

// Release function of a tiled source's shared grid: frees the tiles, and the
// source record when its creator has already destroyed it.
void FreeSharedTiles(void* userData, void*) {
  // The user data is the image record and not the tiles, since the grid is reached through
  // FirstTile. That is why the creator's record has to outlive the last view. The grid goes first
  // because its pointer lives in the record freed after it.
  auto* source = static_cast<IMG_Image*>(userData);
  IMG_FreeTileGrid(source->FirstTile);
  source->FirstTile = nullptr;
  if (source->Flags & kDefunct) std::free(source);
}

// Rounds a row of bits up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2 bytes, 5 pixels
// of 24 bits give 127 / 8 = 15.
int64_t RowBytesFor(int64_t bitsPerPixel, int64_t width) {
  return (bitsPerPixel * width + 7) / 8;
}

// Padding is a row alignment in bits. A row of 5 bytes becomes 6 with padding 16, 6 with 24 and 8
// with 32; with any other value it stays 5.
int64_t PadRowBytes(int64_t rowBytes, int padding) {
  switch (padding) {
    case 16:
      return (rowBytes + 1) / 2 * 2;
    case 24:
      return (rowBytes + 2) / 3 * 3;
    case 32:
      return (rowBytes + 3) / 4 * 4;
    default:
      return rowBytes;
  }
}

// Takes (or starts) the shared-storage reference of an owning source for a
// new view.
int ShareSourceStorage(IMG_Image* source) {
  // The record is made once, at the first view; later views find it here and only add their own
  // reference. A view of an owning source already carries the shared record, so a view made of
  // that view joins the same one.
  if (source->SharedPixels) return 0;
  UT_RefPool* pool = IMG_SharedBufferPool();
  if (!pool) return IMG_ERR_NO_POOL;
  UT_Ref* ref = nullptr;
  // A tiled source hands over its own record as user data, an untiled one only its buffer. So an
  // untiled source record can be freed while views live on, but a tiled one must stay until the
  // last release.
  int err = (source->Flags & IMG_TILED)
                ? UT_RefCreate(pool, FreeSharedTiles, source, source->FirstTile, &ref)
                : UT_RefCreate(pool, IMG_FreeSharedBuffer, source->Pixels, nullptr, &ref);
  if (err) return err;
  // The source holds a reference of its own, next to those of its views, so destroying the source
  // does not take the pixels away from them.
  source->SharedPixels = UT_RefAddRef(ref);
  return 0;
}

}  // namespace

void IMG_FreePixels(IMG_Image* image) {
  // The order of the cases matters. Shared storage comes first because both a source with views
  // and its views carry IMG_OWNS_PIXELS, and freeing the buffer directly would pull it from under
  // the other holders. Here only this image's reference is given up, and the storage goes with the
  // last one.
  if (image->SharedPixels) {
    UT_Ref* ref = image->SharedPixels;
    UT_RefRelease(ref);
    if (UT_RefGetCount(ref) <= 0) UT_RefFree(ref);
    image->SharedPixels = nullptr;
    image->Pixels = nullptr;
    return;
  }
  // The pixels of a linked image belong to the raster object, so nothing is freed and the pointer
  // stays.
  if (image->Raster) return;
  if ((image->Flags & IMG_TILED) && !(image->Flags & IMG_VIEW)) {
    IMG_FreeTileGrid(image->FirstTile);
    image->FirstTile = nullptr;
    return;
  }
  // A borrowed buffer is only forgotten, an owned one is freed. Clearing the pointer and the flag
  // makes a second call harmless.
  if ((image->Flags & IMG_OWNS_PIXELS) && !(image->Flags & IMG_VIEW)) std::free(image->Pixels);
  image->Pixels = nullptr;
  image->Flags &= ~IMG_OWNS_PIXELS;
}

UT_RefPool* IMG_SharedBufferPool() {
  // A failed creation leaves the pointer null, so the next call tries again; ShareSourceStorage
  // reports the null as IMG_ERR_NO_POOL.
  if (!g_sharedPool && UT_RefPoolCreate(&g_sharedPool, 30) != 0) g_sharedPool = nullptr;
  return g_sharedPool;
}

void IMG_FreeSharedBuffer(void* userData, void*) {
  std::free(userData);
}

// Compares layouts and leaves Id out, so a descriptor with a different id but the same fields
// counts as the same format.
int IMG_SameFormat(const IMG_PixelFormat* a, const IMG_PixelFormat* b) {
  if (a->Model != b->Model || a->Direct != b->Direct || a->BitsPerPixel != b->BitsPerPixel ||
      a->ComponentCount != b->ComponentCount)
    return 0;
  // Keeps the loop inside the four-element arrays. A descriptor with a count outside 0 to 4
  // matches nothing, not even itself.
  if (a->ComponentCount < 0 || a->ComponentCount > 4) return 0;
  for (int i = 0; i < a->ComponentCount; ++i)
    if (a->ComponentBits[i] != b->ComponentBits[i] || a->ComponentGap[i] != b->ComponentGap[i])
      return 0;
  return 1;
}

// Works in phases: the attribute list is read into locals, then the tile grid, view bounds, colour
// map, geometry and row bytes are settled and checked, and only then is storage built or
// allocated. Tags apply in list order, so a later one can override an earlier one: IMG_TAG_VIEW_OF
// turns allocation off, and a IMG_TAG_ALLOCATE of 1 after it turns it on again. The caller's
// pointer stays null until everything has succeeded.
int IMG_CreateImage(IMG_Image** out, const IMG_PixelFormat* format, int width, int height,
                    const IMG_Attr* attrs, int count) {
  if (out) *out = nullptr;
  if (!out || !format || width < 0 || height < 0 || count < 0 || (count > 0 && !attrs))
    return IMG_ERR_BAD_ARGUMENT;
  // With at most 64 bits per pixel and an int width, the bits of a row stay below 2^37, well
  // within the 64-bit arithmetic of RowBytesFor.
  if (format->BitsPerPixel < 1 || format->BitsPerPixel > 64) return IMG_ERR_BAD_ARGUMENT;
  // The zeroed record matters for failures: IMG_DestroyImage must find null pointers and clear
  // flags for whatever has not been set up yet.
  auto* img = static_cast<IMG_Image*>(std::calloc(1, sizeof(IMG_Image)));
  if (!img) return IMG_ERR_NOMEM;
  img->Width = width;
  img->Height = height;
  img->BitOrder = IMG_MSB_FIRST;
  img->MaxResidentTiles = 20;
  img->Format = *format;

  int allocate = 1;
  int padding = 16;
  int tileW = 256, tileH = 256;
  bool tileWGiven = false, tileHGiven = false, acrossGiven = false, downGiven = false;
  int across = 0, down = 0;
  bool tiled = false;
  const IMG_ColorMap* map = nullptr;
  int64_t explicitRowBytes = -1;
  IMG_Image* source = nullptr;
  int err = 0;

  // Undoes a half-built image through the normal destruction, which gives back the colour map copy
  // and the view's reference as well as the record.
  auto fail = [&](int code) {
    IMG_DestroyImage(img);
    return code;
  };

  for (int i = 0; i < count; ++i) {
    intptr_t v = attrs[i].Value;
    switch (attrs[i].Tag) {
      case IMG_TAG_BUFFER:
        img->Pixels = reinterpret_cast<uint8_t*>(v);
        allocate = 0;
        break;
      case IMG_TAG_ALLOCATE:
        allocate = static_cast<int>(v);
        break;
      case IMG_TAG_VIEW_OF: {
        auto* src = reinterpret_cast<IMG_Image*>(v);
        // An image can view one source only; a second view tag is refused, because the reference
        // taken for the first would be lost.
        if (!src || source) return fail(IMG_ERR_BAD_ARGUMENT);
        source = src;
        allocate = 0;
        img->Flags |= IMG_VIEW;
        img->Source = src;
        // The source's map replaces one given earlier in the list, while a colour map tag after
        // this one wins over it.
        if (src->ColorMap) map = src->ColorMap;
        // A view of an owning source shares in the ownership through the reference record. A view
        // of a borrowed buffer takes no reference, so that buffer must outlive the view.
        if (src->Flags & IMG_OWNS_PIXELS) {
          if ((err = ShareSourceStorage(src)) != 0) return fail(err);
          img->SharedPixels = UT_RefAddRef(src->SharedPixels);
          img->Flags |= IMG_OWNS_PIXELS;
        } else {
          img->Flags &= ~IMG_OWNS_PIXELS;
        }
        break;
      }
      case IMG_TAG_SOURCE_X:
        img->SourceX = static_cast<int>(v);
        break;
      case IMG_TAG_SOURCE_Y:
        img->SourceY = static_cast<int>(v);
        break;
      case IMG_TAG_ROW_PADDING:
        padding = static_cast<int>(v);
        break;
      case IMG_TAG_COLORMAP:
        map = reinterpret_cast<const IMG_ColorMap*>(v);
        break;
      case IMG_TAG_BIT_ORDER:
        img->BitOrder = v ? IMG_MSB_FIRST : IMG_LSB_FIRST;
        break;
      case IMG_TAG_TILE_WIDTH:
      case IMG_TAG_TILE_HEIGHT:
      case IMG_TAG_TILES_ACROSS:
      case IMG_TAG_TILES_DOWN:
        // A zero or negative tile size or count has no meaningful grid.
        if (v <= 0 || v > INT_MAX) return fail(IMG_ERR_BAD_ARGUMENT);
        tiled = true;
        if (attrs[i].Tag == IMG_TAG_TILE_WIDTH)
          tileW = static_cast<int>(v), tileWGiven = true, acrossGiven = false;
        if (attrs[i].Tag == IMG_TAG_TILE_HEIGHT)
          tileH = static_cast<int>(v), tileHGiven = true, downGiven = false;
        if (attrs[i].Tag == IMG_TAG_TILES_ACROSS)
          across = static_cast<int>(v), acrossGiven = true, tileWGiven = false;
        if (attrs[i].Tag == IMG_TAG_TILES_DOWN)
          down = static_cast<int>(v), downGiven = true, tileHGiven = false;
        break;
      case IMG_TAG_MAX_RESIDENT:
        img->MaxResidentTiles = static_cast<int>(v);
        break;
      case IMG_TAG_LAZY_TILES:
        tiled = true;
        if (v)
          img->Flags |= IMG_LAZY_TILES;
        else
          img->Flags &= ~IMG_LAZY_TILES;
        break;
      case IMG_TAG_ROW_BYTES:
        explicitRowBytes = v;
        break;
      default:
        break;
    }
  }

  // Tile grid from the tiling tags: a size given wins over a count given
  // earlier and the other way round; what is not given defaults to 256.
  if (acrossGiven) {
    tileW = width / across;
    if (tileW < 1) return fail(IMG_ERR_BAD_ARGUMENT);
  } else {
    // Rounds up so that a partly filled last column gets a tile: a width of 1000 with tiles of 256
    // gives 1255 / 256 = 4. The sum is made in 64 bits because a width near INT_MAX would overflow
    // an int. For an untiled image the result is replaced by 1 below.
    across = static_cast<int>((static_cast<int64_t>(width) + tileW - 1) / tileW);
  }
  if (downGiven) {
    tileH = height / down;
    if (tileH < 1) return fail(IMG_ERR_BAD_ARGUMENT);
  } else {
    down = static_cast<int>((static_cast<int64_t>(height) + tileH - 1) / tileH);
  }
  (void)tileWGiven;
  (void)tileHGiven;

  if (source) {
    // A view must lie inside its source: every pixel loop trusts the size.
    if (img->SourceX < 0 || img->SourceY < 0 ||
        static_cast<int64_t>(img->SourceX) + width > source->Width ||
        static_cast<int64_t>(img->SourceY) + height > source->Height)
      return fail(IMG_ERR_BAD_ARGUMENT);
    // Only the pixel size has to agree, so the same bytes can be viewed in another format, for
    // example an 8-bit indexed source as 8-bit grey.
    if (source->Format.BitsPerPixel != format->BitsPerPixel) return fail(IMG_ERR_BAD_ARGUMENT);
  }

  // Colour map: indexed formats without one get a copy of the default cube.
  if (format->Direct == 0 && !map) {
    map = IMG_DefaultColorMap(&err);
    if (!map) return fail(err ? err : IMG_ERR_NOMEM);
  }
  // The image keeps a copy of its own, which IMG_DestroyImage frees; the map passed in stays with
  // its owner.
  if (map && (err = IMG_CopyColorMap(map, &img->ColorMap)) != 0) return fail(err);

  // Geometry.
  if (source && (source->Flags & IMG_TILED)) {
    // A view of a view points straight at the image that holds the grid, not at the view in
    // between, which may be destroyed earlier.
    img->GridOwner = source->GridOwner ? source->GridOwner : source;
    img->TilePager = source->TilePager;
    img->TileWidth = source->TileWidth;
    img->TileHeight = source->TileHeight;
    img->MaxResidentTiles = source->MaxResidentTiles;
    img->TilesAcross = across;
    img->TilesDown = down;
    img->TileCount = across * down;
    img->Flags |= IMG_TILED;
  } else if (tiled && !source) {
    // Tested in 64 bits before the int product below: 65536 by 65536 tiles would be 2^32 and wrap.
    if (static_cast<int64_t>(across) * down > INT_MAX) return fail(IMG_ERR_BAD_ARGUMENT);
    img->TileWidth = tileW;
    img->TileHeight = tileH;
    img->TilesAcross = across;
    img->TilesDown = down;
    img->TileCount = across * down;
    img->Flags |= IMG_TILED;
  } else {
    // An untiled image is described as a single tile of its own size, so the row byte code below
    // and IMG_GetImageRowBytes need no special case. Tiling tags given for a view of an untiled
    // source end here and have no effect.
    img->Flags &= ~IMG_LAZY_TILES;
    img->TileWidth = width;
    img->TileHeight = height;
    img->TilesAcross = img->TilesDown = img->TileCount = 1;
  }

  // Row bytes.
  int64_t rowBytes;
  // An explicit size wins, then the source's, then the padded size. A view steps through its
  // source's rows and so needs the source's row bytes, not those of its own width. For a tiled
  // image this is the row of one tile. A negative explicit value counts as not given.
  if (explicitRowBytes >= 0) {
    int64_t need = RowBytesFor(format->BitsPerPixel, img->TileWidth);
    if (explicitRowBytes < need || explicitRowBytes > INT_MAX) return fail(IMG_ERR_BAD_ARGUMENT);
    rowBytes = explicitRowBytes;
    img->RowPadding = 0;
  } else if (source) {
    rowBytes = source->RowBytes;
    img->RowPadding = source->RowPadding;
  } else {
    rowBytes = PadRowBytes(RowBytesFor(format->BitsPerPixel, img->TileWidth), padding);
    img->RowPadding = padding;
  }
  // The whole storage, all tiles together, is bounded before anything is made.
  const int64_t storageRows =
      (img->Flags & IMG_TILED) ? static_cast<int64_t>(img->TileHeight) * img->TileCount : height;
  // A row across all tiles is reported as an int too.
  if (rowBytes > INT_MAX || rowBytes * img->TilesAcross > INT_MAX ||
      rowBytes * storageRows > kMaxStorageBytes)
    return fail(IMG_ERR_BAD_ARGUMENT);
  img->RowBytes = static_cast<int>(rowBytes);

  if ((img->Flags & IMG_TILED) && !source && (err = IMG_BuildTileGrid(img)) != 0) return fail(err);

  if (source) {
    // For a tiled source this also yields the tile holding the view's first pixel and the position
    // inside it. An untiled source has no tile to page, so those fields are reset below.
    img->Pixels = IMG_PixelAddress(source, img->SourceX, img->SourceY, &img->FirstTile,
                                   &img->OriginX, &img->OriginY);
    if (!(source->Flags & IMG_TILED)) {
      img->FirstTile = nullptr;
      img->OriginX = img->OriginY = 0;
      // Packed pixels may start in the middle of a byte. A 1-bit view at x = 13 starts at bit 5 of
      // its byte; a view of that view at x = 6 starts at (6 + 5) % 8 = 3, which agrees with bit 19
      // of the root image.
      img->FirstBit = IMG_BitOffset(source, img->SourceX);
    }
  }

  // Format and its operations.
  img->Ops = &kFormatOps[IMG_FMT_OTHER];
  for (int id = 0; id < 6; ++id) {
    if (IMG_SameFormat(format, &IMG_StandardFormats[id])) {
      img->Ops = &kFormatOps[id];
      break;
    }
  }
  if (img->Ops == &kFormatOps[IMG_FMT_OTHER]) img->Format.Id = IMG_FMT_OTHER;

  // Only the value 1 allocates. Otherwise an image without a source is marked as not owning, so a
  // caller's buffer is not freed with it, while a view keeps the flag it got with its reference.
  if (allocate == 1) {
    img->Flags |= IMG_OWNS_PIXELS;
    if ((err = IMG_AllocPixels(img)) != 0) return fail(err);
  } else if (!source) {
    img->Flags &= ~IMG_OWNS_PIXELS;
  }
  *out = img;
  return 0;
}

void IMG_DestroyImage(IMG_Image* image) {
  if (!image) return;
  IMG_DestroyColorMap(image->ColorMap);
  image->ColorMap = nullptr;
  UT_Ref* ref = image->SharedPixels;
  if (ref && (image->Flags & IMG_TILED) && !(image->Flags & IMG_VIEW)) {
    // Views still page through this grid: the record stays as its holder and
    // the last release frees both.
    image->Flags |= kDefunct;
    // Flag and pointer are settled before the release, because the last release runs
    // FreeSharedTiles, which frees this very record. Nothing may touch the image after that.
    image->SharedPixels = nullptr;
    UT_RefRelease(ref);
    if (UT_RefGetCount(ref) <= 0) UT_RefFree(ref);
    return;
  }
  IMG_FreePixels(image);
  // Read before the record is freed, since the raster's view count is lowered only afterwards.
  RAS_Raster* viewed = image->Raster;
  std::free(image);
  RASP_DropView(viewed);
}

// Copies in one of three ways: a tiled image into a grid of the same tile size, a plain image with
// one memcpy of whole rows, and a view, tiled or not, pixel by pixel into a plain image.
int IMG_CopyImage(IMG_Image* image, IMG_Image** out) {
  if (out) *out = nullptr;
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  // A fresh image of the same geometry; views and tiled images are copied
  // pixel by pixel so that only their own pixels are read.
  std::vector<IMG_Attr> attrs;
  attrs.push_back(IMG_AttrInt(IMG_TAG_ALLOCATE, 1));
  // Must stay the second entry: the view case below replaces attrs[1] by position. For a plain
  // image equal row bytes are what lets a single memcpy carry over the rows with their padding.
  attrs.push_back(IMG_AttrInt(IMG_TAG_ROW_BYTES, image->RowBytes));
  attrs.push_back(IMG_AttrInt(IMG_TAG_BIT_ORDER, image->BitOrder == IMG_MSB_FIRST));
  if (image->ColorMap) attrs.push_back(IMG_AttrPtr(IMG_TAG_COLORMAP, image->ColorMap));
  bool tiled = (image->Flags & IMG_TILED) && !(image->Flags & IMG_VIEW);
  if (tiled) {
    attrs.push_back(IMG_AttrInt(IMG_TAG_TILE_WIDTH, image->TileWidth));
    attrs.push_back(IMG_AttrInt(IMG_TAG_TILE_HEIGHT, image->TileHeight));
    attrs.push_back(IMG_AttrInt(IMG_TAG_MAX_RESIDENT, image->MaxResidentTiles));
    attrs.push_back(IMG_AttrInt(IMG_TAG_LAZY_TILES, (image->Flags & IMG_LAZY_TILES) != 0));
  } else if (image->Flags & IMG_VIEW) {
    // A view's copy is a plain image with the row bytes of its own width.
    attrs[1] = IMG_AttrInt(IMG_TAG_ROW_PADDING, image->RowPadding);
  }
  IMG_Image* copy = nullptr;
  int err = IMG_CreateImage(&copy, &image->Format, image->Width, image->Height, attrs.data(),
                            static_cast<int>(attrs.size()));
  if (err) return err;
  // Creation with explicit row bytes records a padding of 0, so the original value is put back.
  copy->RowPadding = image->RowPadding;
  copy->Format = image->Format;
  if (tiled) {
    // The pager is shared by pointer with the original, not duplicated.
    copy->TilePager = image->TilePager;
    if (!IMG_CopyPixelBlock(image, 0, 0, copy, 0, 0, image->Width, image->Height)) {
      IMG_DestroyImage(copy);
      return IMG_ERR_NOMEM;
    }
  } else if (!(image->Flags & IMG_VIEW)) {
    if (image->Pixels && copy->Pixels)
      std::memcpy(copy->Pixels, image->Pixels,
                  static_cast<size_t>(image->RowBytes) * image->Height);
  } else if (!IMG_CopyPixelBlock(image, 0, 0, copy, 0, 0, image->Width, image->Height)) {
    IMG_DestroyImage(copy);
    return IMG_ERR_NOMEM;
  }
  *out = copy;
  return 0;
}

// Chooses where the result goes (the image itself, a view over its pixels, or a new image of the
// same size) and then leaves the pixel work to the converter of the source's format.
int IMG_ConvertImage(IMG_Image* image, const IMG_Options* options, const IMG_PixelFormat* target,
                     IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  if (!image) {
    *out = nullptr;
    return IMG_ERR_NULL_IMAGE;
  }
  if (!image->Ops || !image->Ops->Convert) return IMG_ERR_NO_OPERATION;
  uint32_t flags = options ? options->Flags : 0;
  if (flags & IMG_OPT_BGR) {
    // In place, only a conversion into the image's own format is defined.
    if (!target || !IMG_SameFormat(target, &image->Format)) return IMG_ERR_BAD_ARGUMENT;
    *out = image;
  } else {
    IMG_Attr attrs[4];
    int n;
    // TargetIsView counts only under its flag. The result then lies over the source's own pixels,
    // and IMG_CreateImage refuses the view unless both formats have the same bits per pixel.
    if ((flags & IMG_OPT_VIEW) && options->TargetIsView == 1) {
      attrs[0] = IMG_AttrPtr(IMG_TAG_VIEW_OF, image);
      attrs[1] = IMG_AttrInt(IMG_TAG_SOURCE_X, 0);
      attrs[2] = IMG_AttrInt(IMG_TAG_SOURCE_Y, 0);
      attrs[3] = IMG_AttrInt(IMG_TAG_ROW_PADDING, image->RowPadding);
      n = 4;
    } else {
      attrs[0] = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
      attrs[1] = IMG_AttrInt(IMG_TAG_ROW_PADDING, image->RowPadding);
      n = 2;
    }
    // A null target is refused here, as IMG_CreateImage rejects a null format.
    int err = IMG_CreateImage(out, target, image->Width, image->Height, attrs, n);
    if (err) return err;
  }
  return image->Ops->Convert(image, options, target, out);
}

int IMG_CopyRect(IMG_Image* destination, int destX, int destY, int width, int height,
                 IMG_Image* source, int sourceX, int sourceY, const IMG_Options* options) {
  if (!destination || !source) return IMG_ERR_NULL_IMAGE;
  // The destination's table decides. An 8-bit grey destination has an empty slot and is refused
  // even for a grey source.
  if (!destination->Ops || !destination->Ops->CopyRect) return IMG_ERR_NO_OPERATION;
  // The member reads the source in the destination's layout.
  if (!IMG_SameFormat(&source->Format, &destination->Format)) return IMG_ERR_NO_OPERATION;
  return destination->Ops->CopyRect(source, options, sourceX, sourceY, destination, destX, destY,
                                    width, height);
}

int IMG_ScaleImage(IMG_Image* image, float xFactor, float yFactor, const IMG_Options* options,
                   IMG_Image** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (image->Ops && image->Ops->Scale)
    return image->Ops->Scale(image, xFactor, yFactor, options, out);
  return IMG_ScaleGeneric(image, xFactor, yFactor, options, out);
}

// Each value is the address of a variable to fill: a pointer for the buffer and colour map tags,
// an int for the allocate tag. The pointers handed out are the image's own, not copies. A null
// image also returns 0 and leaves the variables unset.
int IMG_GetImageAttributes(IMG_Image* image, const IMG_Attr* pairs, int count) {
  if (!image || !pairs) return 0;
  for (int i = 0; i < count; ++i) {
    void* at = reinterpret_cast<void*>(pairs[i].Value);
    if (!at) continue;
    switch (pairs[i].Tag) {
      case IMG_TAG_BUFFER:
        *static_cast<uint8_t**>(at) = image->Pixels;
        break;
      case IMG_TAG_ALLOCATE:
        *static_cast<int*>(at) = (image->Flags & IMG_OWNS_PIXELS) ? 1 : 0;
        break;
      case IMG_TAG_COLORMAP:
        *static_cast<IMG_ColorMap**>(at) = image->ColorMap;
        break;
      default:
        break;
    }
  }
  return 0;
}

// Pairs take effect one by one, so those before a failing pair stay applied.
int IMG_SetImageAttributes(IMG_Image* image, const IMG_Attr* pairs, int count) {
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (!pairs) return 0;
  for (int i = 0; i < count; ++i) {
    intptr_t v = pairs[i].Value;
    switch (pairs[i].Tag) {
      case IMG_TAG_BUFFER: {
        // The pixels of a tiled image lie in its tiles, so a single buffer cannot replace them.
        if (image->Flags & IMG_TILED) return IMG_ERR_BAD_ARGUMENT;
        uint8_t* buffer = reinterpret_cast<uint8_t*>(v);
        if (image->SharedPixels) {
          // Views still share the old buffer: drop this image's share only.
          UT_Ref* ref = image->SharedPixels;
          image->SharedPixels = nullptr;
          UT_RefRelease(ref);
          if (UT_RefGetCount(ref) <= 0) UT_RefFree(ref);
        } else if ((image->Flags & IMG_OWNS_PIXELS) && !image->Raster && image->Pixels != buffer) {
          std::free(image->Pixels);
        }
        // The ownership flag is left as it was: a plain image that owned its old buffer now owns
        // this one and will release it with std::free, so it must come from malloc or its
        // relatives.
        image->Pixels = buffer;
        break;
      }
      case 2:
      // The value is not looked at: even 0 marks the present buffer as owned. An image without
      // pixels is left unmarked.
      case IMG_TAG_ALLOCATE:
        if (image->Pixels) image->Flags |= IMG_OWNS_PIXELS;
        break;
      case IMG_TAG_COLORMAP:
        if (v) {
          IMG_ColorMap* copy = nullptr;
          // The copy is made before the old map is destroyed, so a failure leaves the image with
          // its old map, and passing the image's own map works too. A null value changes nothing.
          int err = IMG_CopyColorMap(reinterpret_cast<const IMG_ColorMap*>(v), &copy);
          if (err) return err;
          IMG_DestroyColorMap(image->ColorMap);
          image->ColorMap = copy;
        }
        break;
      default:
        break;
    }
  }
  return 0;
}

int IMG_GetWidth(const IMG_Image* image) {
  return image ? image->Width : 1;
}
int IMG_GetHeight(const IMG_Image* image) {
  return image ? image->Height : 1;
}
int IMG_GetBitsPerPixel(const IMG_Image* image) {
  return image ? image->Format.BitsPerPixel : 0;
}
uint8_t* IMG_GetPixels(const IMG_Image* image) {
  return image ? image->Pixels : nullptr;
}
int IMG_GetRowPadding(const IMG_Image* image) {
  return image ? image->RowPadding : 0;
}
const IMG_PixelFormat* IMG_GetPixelFormat(const IMG_Image* image) {
  return image ? &image->Format : nullptr;
}
int IMG_GetBitOrder(const IMG_Image* image) {
  return image ? image->BitOrder : 0;
}
int IMG_BitOffset(const IMG_Image* image, int x) {
  if (!image) return 0;
  // The product is formed in 64 bits because x times the pixel size can exceed an int. With 4 bits
  // per pixel and no base offset, x = 3 gives 12 % 8 = 4.
  return static_cast<int>((static_cast<int64_t>(x) * image->Format.BitsPerPixel + image->FirstBit) %
                          8);
}
int IMG_GetImageRowBytes(const IMG_Image* image) {
  // Counts full tiles, so it can exceed the bytes of the visible row: 1000 pixels of 24 bits in
  // tiles of 256 give 4 * 768 = 3072, not 3000. IMG_CreateImage has checked that the product fits
  // an int.
  return image ? image->TilesAcross * image->RowBytes : 0;
}
// Unlike the getters that give a default for null, this one and those for tile size, colour map
// and bit base need a valid image.
int IMG_GetRowBytes(const IMG_Image* image) {
  return image->RowBytes;
}
int IMG_GetFormatId(const IMG_Image* image) {
  return image ? image->Format.Id : IMG_FMT_OTHER;
}
int IMG_GetTileWidth(const IMG_Image* image) {
  return image->TileWidth;
}
int IMG_GetTileHeight(const IMG_Image* image) {
  return image->TileHeight;
}
IMG_ColorMap* IMG_GetColorMap(const IMG_Image* image) {
  return image->ColorMap;
}
RAS_Raster* IMG_GetRaster(const IMG_Image* image) {
  return image ? image->Raster : nullptr;
}
IMG_Image* IMG_SetRaster(IMG_Image* image, RAS_Raster* raster) {
  // Linking the same raster again changes nothing, so it does not count the image twice. The link
  // also turns off freeing in IMG_FreePixels, and IMG_DestroyImage drops the view at the end.
  if (image && image->Raster != raster) {
    // A linked image views the raster's rows: the raster counts it.
    RASP_DropView(image->Raster);
    RASP_AddView(raster);
    image->Raster = raster;
  }
  return image;
}

int IMG_ViewBitBase(const IMG_Image* image) {
  return image->FirstBit;
}
