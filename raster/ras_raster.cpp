// The raster object over the imaging layer (see ras_raster.h).
#include "raster/ras_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/ut_pool.h"
#include "platform/imaging/iml_image.h"
#include "platform/win32/gdi_api.h"

namespace {

struct RasterState {
  int alias_mode = 0;
};

RasterState& State() {
  static RasterState state;
  return state;
}

uint8_t* LayerPalette(IML_BitmapInfoHeader* h) {
  return reinterpret_cast<uint8_t*>(h) + h->Size;
}

// The full palette of a layer picture's depth: the entries it holds, the
// rest black.
void FullPalette(IML_BitmapInfoHeader* h, uint8_t pal[4 * 256]) {
  std::memset(pal, 0, 4 * 256);
  std::memcpy(pal, LayerPalette(h), 4 * static_cast<size_t>(IML_PaletteHeld(h)));
}

// The palette of a raster's cells as they came: its table, else the
// picture's own.
void CellPalette(const RAS_Raster* raster, IML_BitmapInfoHeader* h, uint8_t pal[4 * 256]) {
  if (raster->Table && h->BitCount == 8)
    std::memcpy(pal, raster->Table->bgr0, 4 * 256);
  else
    FullPalette(h, pal);
}

// A change of the picture ends what the table and numbering said of it.
void DropTable(RAS_Raster* raster) {
  raster->Table.reset();
  raster->TableIndex.Clear();
}

// The shared copy of a palette: rasters made one after another from an
// equal palette (cell arrays of one colour table) share one.
std::shared_ptr<const RAS_TablePalette> SharedTable(const RAS_TablePalette& table) {
  static std::shared_ptr<const RAS_TablePalette> last;
  if (last && std::memcmp(last->bgr0, table.bgr0, sizeof table.bgr0) == 0) return last;
  try {
    last = std::make_shared<const RAS_TablePalette>(table);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return last;
}

int DpiToPelsPerMetre(int dpi) {
  return static_cast<int>(std::lround(dpi * 10000.0 / 254.0));
}
int PelsPerMetreToDpi(int ppm) {
  return static_cast<int>(std::lround(ppm * 0.0254));
}

// Depth-dependent preparation of every picture taken over from outside.
int PrepareByDepth(int handle) {
  switch (IML_GetBitsPerPixel(handle)) {
    case 1:
      return IML_PrepareBitonal(handle);
    case 4:
      return IML_PromoteTo8(handle);
    case 32:
      return IML_Prepare32(handle);
    default:
      return 0;
  }
}

// Rows up to this size are kept in the raster's own block until their picture
// is made.
constexpr int64_t kRowsInBlock = 512;
// Rasters with no more rows in their block than this come from a pool that
// keeps its memory: the cell arrays of a few cells that a drawing holds by
// the thousand take no heap call each, and no fresh pages when a drawing is
// opened again. A chunk holds as many blocks as fill its span: the span is
// mapped whole, so blocks it has no room for would be memory paid for and
// never used.
constexpr size_t kPooledRows = 64;

UT_Pool* SmallRasters() {
  static UT_Pool* const pool = [] {
    UT_Pool* made = nullptr;
    const int size = static_cast<int>(sizeof(RAS_Raster) + kPooledRows);
    return UT_PoolCreate(&made, UT_PoolBlocksFillingSpan(1024, size), size) == 0 ? made : nullptr;
  }();
  return pool;
}

// A new raster in a block of its own with `extra` bytes after it; null for
// no memory. Every raster is made here and freed by Destroy.
RAS_Raster* Allocate(size_t extra = 0) {
  void* block = nullptr;
  UT_Pool* pool = extra <= kPooledRows ? SmallRasters() : nullptr;
  if (pool ? UT_PoolAlloc(pool, &block) != 0 : !(block = std::malloc(sizeof(RAS_Raster) + extra)))
    return nullptr;
  auto* raster = new (block) RAS_Raster;
  raster->Pooled = pool != nullptr;
  return raster;
}

// Drops the rows that waited for the picture.
void DropPendingRows(RAS_Raster* raster) {
  if (raster->PendingRows != reinterpret_cast<uint8_t*>(raster + 1)) std::free(raster->PendingRows);
  raster->PendingRows = nullptr;
}

RAS_Raster* NewRaster(int handle, int creation) {
  if (handle < 0) return nullptr;
  RAS_Raster* r = Allocate();
  if (!r) {
    IML_Free(handle);
    return nullptr;
  }
  r->Status = handle;
  r->Handle = handle;
  r->Creation = creation;
  return r;
}

void Destroy(RAS_Raster* raster) {
  if (raster->Handle >= 0) IML_Free(raster->Handle);
  DropPendingRows(raster);
  const bool pooled = raster->Pooled;
  raster->~RAS_Raster();
  if (pooled)
    UT_PoolFree(SmallRasters(), raster);
  else
    std::free(raster);
}

// The layer picture of top-down rows (8-bit indices into the raster's
// table, or 24-bit colours), given to the raster. The cells of 8 bits keep
// only the colours they use, numbered anew when that is smaller, and the
// raster the numbering to give them back. False when it cannot be made.
bool MakeFromRows(RAS_Raster* raster, int width, int height, int bpp, const uint8_t* rows,
                  int64_t rowBytes) {
  if (bpp == 24) {
    const int handle = IML_CreateFromRows(width, height, 24, rows, rowBytes, nullptr, 0);
    if (handle < 0) return false;
    raster->Handle = raster->Status = handle;
    return true;
  }
  const RAS_TablePalette& table = *raster->Table;
  // The colours the cells use, numbered in the order first met.
  int number[256];
  std::fill(number, number + 256, -1);
  uint8_t used[256];
  int count = 0, highest = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + y * rowBytes;
    for (int x = 0; x < width; ++x) {
      if (number[row[x]] >= 0) continue;
      number[row[x]] = count;
      used[count++] = row[x];
      highest = std::max<int>(highest, row[x]);
    }
  }
  // Numbered anew when the entries and their table indices take less room
  // than the palette up to the highest index.
  const bool renumber = 5 * count < 4 * (highest + 1);
  int handle;
  if (renumber) {
    uint8_t held[4 * 256];
    for (int i = 0; i < count; ++i) std::memcpy(held + 4 * i, table.bgr0 + 4 * used[i], 4);
    handle = IML_CreateFromRows(width, height, 8, rows, rowBytes, held, count);
    // The picture's rows take the new numbers in place.
    IML_BitmapInfoHeader* hdr =
        handle < 0 ? nullptr : IML_GetHeader(handle, nullptr, nullptr, nullptr);
    if (hdr) {
      const int64_t stride = IML_RowBytes(width, 8);
      uint8_t* row = IML_RowAddress(hdr, height - 1);  // the bottom row comes first
      for (int y = 0; y < height; ++y, row += stride)
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(number[row[x]]);
    }
  } else {
    handle = IML_CreateFromRows(width, height, 8, rows, rowBytes, table.bgr0, 256);
  }
  if (handle < 0) return false;
  if (renumber && !raster->TableIndex.Assign(used, static_cast<size_t>(count))) {
    IML_Free(handle);
    return false;
  }
  raster->Handle = raster->Status = handle;
  return true;
}

// Makes the picture of rows kept for later; false when the raster has no
// picture (none was given, or it cannot be made now).
bool Made(RAS_Raster* raster) {
  if (raster->PendingRows && raster->Handle < 0 &&
      MakeFromRows(raster, raster->PendingWidth, raster->PendingHeight, raster->PendingBits,
                   raster->PendingRows, raster->PendingRowBytes))
    DropPendingRows(raster);
  return raster->Handle >= 0;
}

// Value of pixel x of row y of an image: palette index, grey level or
// packed bytes (most significant first); handles views and tiles.
uint32_t ImagePixel(IMG_Image* image, int x, int y) {
  const int bpp = image->Format.BitsPerPixel;
  int col = 0;
  uint8_t* p = IMG_PixelAddress(image, x, y, nullptr, &col, nullptr);
  if (!p) return 0;
  if (bpp == 1) {
    const int bit = (image->Flags & IMG_TILED) ? col % 8 : IMG_BitOffset(image, x);
    const uint8_t mask =
        image->BitOrder == IMG_LSB_FIRST ? static_cast<uint8_t>(1 << bit) : (0x80 >> bit);
    return (*p & mask) ? 1 : 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < bpp / 8; ++i) v = (v << 8) | p[i];
  return v;
}

// Colour of a 16-bit pixel of the image format (red 5, green 5, blue 5,
// one extra bit) as blue, green, red.
void Rgb16ToBgr(uint32_t v, uint8_t* bgr) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 6) & 31, b = (v >> 1) & 31;
  bgr[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
  bgr[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
  bgr[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
}

// A colour map of `entries` colours from a layer palette.
IMG_ColorMap* MapFromPalette(const uint8_t* pal, int entries) {
  std::vector<uint8_t> planes[3];
  for (auto& p : planes) p.resize(entries);
  for (int i = 0; i < entries; ++i) {
    planes[0][i] = pal[4 * i + 2];
    planes[1][i] = pal[4 * i + 1];
    planes[2][i] = pal[4 * i];
  }
  const uint8_t* ptrs[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_LOOKUP, 0), IMG_AttrInt(IMG_CMTAG_SIZE, entries),
                      IMG_AttrPtr(IMG_CMTAG_PLANES, ptrs)};
  IMG_ColorMap* map = nullptr;
  if (IMG_CreateColorMap(&map, attrs, 3) != 0) return nullptr;
  return map;
}

// Palette entries (blue, green, red, 0) of a colour map: at most 256, the
// rest zero; a missing map or missing planes leave the palette grey.
void PaletteFromMap(const IMG_ColorMap* map, uint8_t* pal) {
  for (int i = 0; i < 256; ++i) std::memset(pal + 4 * i, i, 3), pal[4 * i + 3] = 0;
  if (!map || map->EntryBits != 8 || map->Size <= 0 || map->ComponentCount < 1) return;
  // A one-plane map is grey: its plane gives all three components.
  const bool grey = map->ComponentCount < 3;
  const uint8_t* r = map->Planes[0];
  const uint8_t* g = grey ? r : map->Planes[1];
  const uint8_t* b = grey ? r : map->Planes[2];
  if (!r || !g || !b) return;
  std::memset(pal, 0, 1024);
  const int n = map->Size < 256 ? map->Size : 256;
  for (int i = 0; i < n; ++i) {
    pal[4 * i] = b[i];
    pal[4 * i + 1] = g[i];
    pal[4 * i + 2] = r[i];
  }
}

// A zeroed packed bitmap of the size (a negative height: rows top-down)
// with its header filled in; false when too large or out of memory.
bool NewDib(int width, int height, int bpp, std::vector<uint8_t>* dib) {
  const int64_t stride = IML_RowBytes(width, bpp);
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  const int64_t total = 40 + 4 * IML_PaletteEntries(bpp) + stride * rows;
  if (stride < 0 || total > INT64_C(0x7FFFFFFF)) return false;
  try {
    dib->assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  IML_BitmapInfoHeader hdr{};
  hdr.Size = 40;
  hdr.Width = width;
  hdr.Height = height;
  hdr.Planes = 1;
  hdr.BitCount = static_cast<uint16_t>(bpp);
  hdr.SizeImage = static_cast<uint32_t>(stride * rows);
  std::memcpy(dib->data(), &hdr, 40);
  return true;
}

}  // namespace

bool RAS_TableIndex::Assign(const uint8_t* entries, size_t count) {
  if (count > 256) return false;
  if (count == 0) {
    block_.reset();
    return true;
  }
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[count + 1]);
  if (!block) return false;
  block[0] = static_cast<uint8_t>(count - 1);
  std::memcpy(block.get() + 1, entries, count);
  block_ = std::move(block);
  return true;
}

bool RAS_TableIndex::Assign(const RAS_TableIndex& other) {
  return this == &other || Assign(other.block_.get() + (other.block_ ? 1 : 0), other.Count());
}

bool RAS_TableIndex::operator==(const RAS_TableIndex& other) const {
  return Count() == other.Count() &&
         (Empty() || std::memcmp(block_.get(), other.block_.get(), Count() + 1) == 0);
}

RAS_Raster* RAS_FromImage(IMG_Image* image, int rowsBottomUp) {
  if (!image) return nullptr;
  if (RAS_Raster* linked = IMG_GetRaster(image)) {
    ++linked->ShareCount;
    return linked;
  }
  const int id = IMG_GetFormatId(image);
  const int w = image->Width, h = image->Height;
  // 1 and 8 bits keep their depth; every direct-colour format becomes 24 bits.
  int bpp;
  switch (id) {
    case IMG_FMT_BITONAL:
      bpp = 1;
      break;
    case IMG_FMT_INDEXED8:
    case IMG_FMT_GREY8:
      bpp = 8;
      break;
    case IMG_FMT_RGB16:
    case IMG_FMT_RGB24:
    case IMG_FMT_RGB32:
      bpp = 24;
      break;
    default:
      return nullptr;
  }
  const int64_t stride = IML_RowBytes(w, bpp);
  if (stride < 0 || h <= 0) return nullptr;
  const int entries = IML_PaletteEntries(bpp);
  std::vector<uint8_t> dib;
  // Bitonal rows always go bottom-up and are flipped afterwards when the
  // image is top-down.
  if (!NewDib(w, (rowsBottomUp == 1 || bpp == 1) ? h : -h, bpp, &dib)) return nullptr;
  uint8_t* pal = dib.data() + 40;
  if (bpp == 1) {
    std::memset(pal, 255, 3);  // index 0 white, index 1 black
  } else if (id == IMG_FMT_INDEXED8) {
    PaletteFromMap(IMG_GetColorMap(image), pal);
  } else if (id == IMG_FMT_GREY8) {
    PaletteFromMap(nullptr, pal);
  }
  // Rows in image order; the caller's image is only read.
  uint8_t* rows = pal + 4 * entries;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = rows + y * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = ImagePixel(image, x, y);
      switch (id) {
        case IMG_FMT_BITONAL:
          if (v) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case IMG_FMT_INDEXED8:
        case IMG_FMT_GREY8:
          out[x] = static_cast<uint8_t>(v);
          break;
        case IMG_FMT_RGB16:
          Rgb16ToBgr(v, out + 3 * x);
          break;
        case IMG_FMT_RGB24:
          out[3 * x] = static_cast<uint8_t>(v);
          out[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          out[3 * x + 2] = static_cast<uint8_t>(v >> 16);
          break;
        default:  // 32 bits: red, green, blue, unused
          out[3 * x] = static_cast<uint8_t>(v >> 8);
          out[3 * x + 1] = static_cast<uint8_t>(v >> 16);
          out[3 * x + 2] = static_cast<uint8_t>(v >> 24);
          break;
      }
    }
  }
  const int handle = IML_CreateFromDIB(dib.data());
  if (handle < 0) return nullptr;
  if (bpp == 1) {
    IML_PrepareBitonal(handle);
    if (rowsBottomUp == 0) IML_FlipRows(handle);
  }
  return NewRaster(handle, 0);
}

std::shared_ptr<const RAS_TablePalette> RAS_SharedPalette(const uint8_t* palette,
                                                          int paletteEntries) {
  if (paletteEntries < 0 || paletteEntries > 256) return nullptr;
  RAS_TablePalette full{};
  if (palette)
    std::memcpy(full.bgr0, palette, 4 * static_cast<size_t>(paletteEntries));
  else
    PaletteFromMap(nullptr, full.bgr0);
  return SharedTable(full);
}

namespace {

// Rows the layer takes: 8 bits with a palette or 24 bits without, of a size
// it may make.
bool RowsTaken(int width, int height, int bpp, const uint8_t* rows, int64_t rowBytes,
               bool palette) {
  return rows && (bpp == 8 ? palette : bpp == 24) && width > 0 && height > 0 &&
         rowBytes >= int64_t{width} * (bpp / 8) && IML_CheckSize(width, height, bpp) == 0;
}

}  // namespace

RAS_Raster* RAS_FromRows(int width, int height, int bpp, const uint8_t* rows, int64_t rowBytes,
                         const uint8_t* palette, int paletteEntries) {
  if (paletteEntries < 0 || paletteEntries > 256) return nullptr;
  std::shared_ptr<const RAS_TablePalette> table;
  if (bpp == 8 && !(table = RAS_SharedPalette(palette, paletteEntries))) return nullptr;
  if (!RowsTaken(width, height, bpp, rows, rowBytes, table != nullptr)) return nullptr;
  RAS_Raster* raster = Allocate();
  if (!raster) return nullptr;
  raster->Table = std::move(table);
  if (!MakeFromRows(raster, width, height, bpp, rows, rowBytes)) {
    Destroy(raster);
    return nullptr;
  }
  return raster;
}

RAS_Raster* RAS_FromRowsLater(int width, int height, int bpp, const uint8_t* rows, int64_t rowBytes,
                              const std::shared_ptr<const RAS_TablePalette>& palette) {
  if (!RowsTaken(width, height, bpp, rows, rowBytes, palette != nullptr)) return nullptr;
  const int64_t bytes = rowBytes * height;
  const bool inBlock = bytes <= kRowsInBlock;
  RAS_Raster* raster = Allocate(inBlock ? static_cast<size_t>(bytes) : 0);
  if (!raster) return nullptr;
  raster->PendingRows = inBlock ? reinterpret_cast<uint8_t*>(raster + 1)
                                : static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!raster->PendingRows) {
    Destroy(raster);
    return nullptr;
  }
  std::memcpy(raster->PendingRows, rows, static_cast<size_t>(bytes));
  if (bpp == 8) raster->Table = palette;
  raster->PendingRowBytes = rowBytes;
  raster->PendingWidth = width;
  raster->PendingHeight = height;
  raster->PendingBits = static_cast<uint8_t>(bpp);
  return raster;
}

int RAS_Handle(RAS_Raster* raster) {
  return raster && Made(raster) ? raster->Handle : -1;
}

bool RAS_BeginDrawPicture(RAS_Raster* raster) {
  if (raster == nullptr || raster->PendingRows == nullptr || raster->Handle >= 0) return false;
  if (raster->PendingBits != 8)
    return MakeFromRows(raster, raster->PendingWidth, raster->PendingHeight, raster->PendingBits,
                        raster->PendingRows, raster->PendingRowBytes);
  // Drawn, the cells show the same colours through the whole palette they
  // were given: a picture that lives for one draw is not worth numbering
  // its colours anew.
  const int handle =
      IML_CreateFromRows(raster->PendingWidth, raster->PendingHeight, 8, raster->PendingRows,
                         raster->PendingRowBytes, raster->Table->bgr0, 256);
  if (handle < 0) return false;
  raster->Handle = raster->Status = handle;
  return true;
}

void RAS_EndDrawPicture(RAS_Raster* raster) {
  if (raster == nullptr || raster->PendingRows == nullptr || raster->Handle < 0) return;
  if (raster->Views > 0) {
    // Rows viewed in place keep the picture; the kept rows are not needed.
    DropPendingRows(raster);
    return;
  }
  IML_Free(raster->Handle);
  raster->Handle = raster->Status = -1;
  raster->TableIndex.Clear();
}

RAS_Raster* RAS_FromDIB(const void* packedBitmap) {
  if (!packedBitmap) return nullptr;
  const int handle = IML_CreateFromDIB(packedBitmap);
  if (handle < 0) return nullptr;
  if (PrepareByDepth(handle) != 0) {
    IML_Free(handle);
    return nullptr;
  }
  return NewRaster(handle, 0);
}

RAS_Raster* RAS_FromHandle(int handle, int creation) {
  IML_BitmapInfoHeader* h = IML_GetHeader(handle, nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  h->ClrImportant = 0;
  if (PrepareByDepth(handle) != 0) return nullptr;
  return NewRaster(handle, creation);
}

RAS_Raster* RAS_Clone(RAS_Raster* raster) {
  if (!raster || !Made(raster)) return nullptr;
  const int handle = IML_Clone(raster->Handle);
  RAS_Raster* clone = handle < 0 ? nullptr : NewRaster(handle, 1);
  if (!clone) return nullptr;
  if (!clone->TableIndex.Assign(raster->TableIndex)) {
    Destroy(clone);
    return nullptr;
  }
  clone->Table = raster->Table;
  return clone;
}

namespace {

// Changes that move the picture's rows wait until no image views them.
bool Viewed(const RAS_Raster* raster) {
  return raster->Views > 0;
}

}  // namespace

int RAS_Release(RAS_Raster* raster) {
  if (!raster) return 0;
  if (raster->ShareCount == 0) {
    if (Viewed(raster))
      raster->ReleasePending = 1;
    else
      Destroy(raster);
  }
  return 1;
}

void RASP_AddView(RAS_Raster* raster) {
  if (raster) ++raster->Views;
}

void RASP_DropView(RAS_Raster* raster) {
  if (!raster || raster->Views <= 0) return;
  if (--raster->Views == 0 && raster->ReleasePending) Destroy(raster);
}

int RAS_GetHandleInfo(int handle, int* height, int* width, int* bpp, int* xres, int* yres) {
  int w = 0, h = 0, b = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(handle, &w, &h, &b);
  if (!hdr) return -1;
  if (height) *height = h;
  if (width) *width = w;
  if (bpp) *bpp = b;
  if (xres) *xres = PelsPerMetreToDpi(hdr->XPelsPerMeter);
  if (yres) *yres = PelsPerMetreToDpi(hdr->YPelsPerMeter);
  return 0;
}

RAS_Raster* RAS_GetInfo(RAS_Raster* raster, int* height, int* width, int* bpp, int* formatId,
                        int* xres, int* yres) {
  if (!raster) return nullptr;
  int b = 0;
  if (raster->PendingRows) {
    // Rows waiting for their picture: it will have their size and depth,
    // and no resolution.
    if (height) *height = raster->PendingHeight;
    if (width) *width = raster->PendingWidth;
    b = raster->PendingBits;
    if (xres) *xres = 0;
    if (yres) *yres = 0;
  } else if (RAS_GetHandleInfo(raster->Handle, height, width, &b, xres, yres) != 0) {
    return raster;
  }
  if (bpp) *bpp = b;
  if (formatId) {
    *formatId = b == 1    ? IMG_FMT_BITONAL
                : b == 8  ? IMG_FMT_INDEXED8
                : b == 16 ? IMG_FMT_RGB16
                : b == 24 ? IMG_FMT_RGB24
                : b == 32 ? IMG_FMT_RGB32
                          : IMG_FMT_OTHER;
  }
  return raster;
}

IMG_Image* RAS_ToImage(RAS_Raster* raster) {
  if (!raster || !Made(raster)) return nullptr;
  int w = 0, h = 0, bpp = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(raster->Handle, &w, &h, &bpp);
  if (!hdr || (bpp != 1 && bpp != 8 && bpp != 24)) return nullptr;
  uint8_t pal[4 * 256];
  CellPalette(raster, hdr, pal);
  IMG_ColorMap* map = bpp == 8 ? MapFromPalette(pal, 256) : nullptr;
  if (bpp == 8 && !map) return nullptr;
  const int id = bpp == 1 ? IMG_FMT_BITONAL : bpp == 8 ? IMG_FMT_INDEXED8 : IMG_FMT_RGB24;
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1), IMG_AttrInt(IMG_TAG_ROW_PADDING, 16),
                      IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
  IMG_Image* image = nullptr;
  const int err = IMG_CreateImage(&image, &IMG_StandardFormats[id], w, h, attrs, map ? 3 : 2);
  IMG_DestroyColorMap(map);
  if (err != 0) return nullptr;
  // A set bit is the darker colour in the image; the layer keeps the lighter
  // colour at index 0, but invert when a picture came the other way round.
  const bool invert =
      bpp == 1 && IMG_Luminance(pal[2], pal[1], pal[0]) < IMG_Luminance(pal[6], pal[5], pal[4]);
  const int copy = image->RowBytes < (w * bpp + 7) / 8 ? image->RowBytes : (w * bpp + 7) / 8;
  const RAS_TableIndex& index = raster->TableIndex;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = IML_RowAddress(hdr, y);
    uint8_t* dst = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    std::memcpy(dst, src, static_cast<size_t>(copy));
    if (invert)
      for (int i = 0; i < copy; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
    if (bpp == 8 && !index.Empty())
      for (int i = 0; i < copy; ++i) dst[i] = dst[i] < index.Count() ? index[dst[i]] : 0;
    if (bpp == 24) IML_SwapRedBlue(dst, w);
  }
  return image;
}

IMG_Image* RAS_ToSharedImage(RAS_Raster* raster) {
  if (!raster || !Made(raster)) return nullptr;
  int w = 0, h = 0, bpp = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(raster->Handle, &w, &h, &bpp);
  if (!hdr || (bpp != 1 && bpp != 8 && bpp != 24)) return nullptr;
  // The view shows the picture's own numbering of its colours.
  uint8_t pal[4 * 256];
  FullPalette(hdr, pal);
  // The bottom row comes first in the layer's memory.
  uint8_t* rows = IML_RowAddress(hdr, h - 1);
  IMG_ColorMap* map = bpp == 8 ? MapFromPalette(pal, 256) : nullptr;
  if (bpp == 8 && !map) return nullptr;
  const int id = bpp == 1 ? IMG_FMT_BITONAL : bpp == 8 ? IMG_FMT_INDEXED8 : IMG_FMT_RGB24;
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrPtr(IMG_TAG_BUFFER, rows),
                      IMG_AttrInt(IMG_TAG_ROW_PADDING, 32), IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
  IMG_Image* image = nullptr;
  const int err = IMG_CreateImage(&image, &IMG_StandardFormats[id], w, h, attrs, map ? 4 : 3);
  IMG_DestroyColorMap(map);
  if (err != 0) return nullptr;
  // The view shows red, green, blue: the layer's rows are turned in place.
  if (bpp == 24) {
    const int64_t stride = IML_RowBytes(w, 24);
    for (int y = 0; y < h; ++y) IML_SwapRedBlue(rows + y * stride, w);
  }
  IMG_SetRaster(image, raster);
  return image;
}

void RAS_PrepareImage(RAS_Raster* raster, IMG_Image* image) {
  if (!raster || !image || IMG_GetFormatId(image) != IMG_FMT_RGB24 || (image->Flags & IMG_TILED) ||
      !image->Pixels)
    return;
  for (int y = 0; y < image->Height; ++y) {
    uint8_t* row = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    IML_SwapRedBlue(row, image->Width);
  }
}

int RAS_GetColorMap(RAS_Raster* raster, IMG_ColorMap** map) {
  if (!raster) return 0;
  if (!map) return 1;
  *map = nullptr;
  Made(raster);
  int bpp = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(raster->Handle, nullptr, nullptr, &bpp);
  if (hdr && (bpp == 4 || bpp == 8)) {
    uint8_t pal[4 * 256];
    CellPalette(raster, hdr, pal);
    *map = MapFromPalette(pal, IML_PaletteEntries(bpp));
  }
  return 1;
}

int RAS_SetBitonalColors(RAS_Raster* raster, const int clear[3], const int set[3]) {
  if (!raster || !clear || !set || !Made(raster)) return 0;
  int bpp = 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(raster->Handle, nullptr, nullptr, &bpp);
  if (!hdr || bpp != 1 || IML_PaletteHeld(hdr) < 2) return 0;
  uint8_t* pal = LayerPalette(hdr);
  const int* colours[2] = {clear, set};
  for (int i = 0; i < 2; ++i) {
    // Palette entries are blue, green, red and a spare byte.
    for (int k = 0; k < 3; ++k) pal[4 * i + k] = static_cast<uint8_t>(colours[i][2 - k] & 0xFF);
    pal[4 * i + 3] = 0;
  }
  return 1;
}

int RAS_ConvertDepth(RAS_Raster* raster, int target, int method, const IMG_ColorMap* map) {
  if (!raster || Viewed(raster) || !Made(raster)) return 0;
  DropTable(raster);
  const int h = raster->Handle;
  const int bpp = IML_GetBitsPerPixel(h);
  if (bpp < 0) return 0;
  int rc = 0;
  if (target == 1 && bpp != 1) {
    rc = IML_ReduceTo1(h, method == 0 ? 0 : method == 1 ? 1 : 2);
  } else if (target == 8 && (bpp == 1 || bpp == 4)) {
    rc = IML_PromoteTo8(h);
  } else if (target == 24 && bpp < 24) {
    rc = IML_PromoteTo24(h);
  } else if (target == 8 && bpp == 24) {
    const bool usable_map = map && map->ComponentCount >= 1 && map->Size > 0 &&
                            map->EntryBits == 8 && map->Planes[0] &&
                            (map->ComponentCount < 3 || (map->Planes[1] && map->Planes[2]));
    if (method == 0 && !usable_map) method = 1;
    if (method == -1 || method == 1 || method == 2) {
      rc = IML_ReduceTo8(h, method);
    } else if (!usable_map) {
      // A palette reduction without a colour map falls back to the default method.
      rc = IML_ReduceTo8(h, 1);
    } else {
      uint8_t pal[1024];
      PaletteFromMap(map, pal);
      rc = IML_ReduceTo8Palette(h, 8, pal, map->Size < 256 ? map->Size : 256);
    }
  }
  return rc == 0 ? 1 : 0;
}

int RAS_Draw(RAS_Raster* raster, void* deviceContext, float lowerX, float lowerY, float upperX,
             float upperY, int x, int y, int width, int height, const unsigned* transparent) {
  if (!raster || !deviceContext || !Made(raster)) return 0;
  HDC dc = static_cast<HDC>(deviceContext);
  static const bool dithered = [dc] {
    if (GetDeviceCaps(dc, BITSPIXEL) < 24) IML_SetDisplayDither(1);
    return true;
  }();
  (void)dithered;
  int w = 0, h = 0, bpp = 0;
  IML_GetHeader(raster->Handle, &w, &h, &bpp);
  const double sw = std::trunc(static_cast<double>(upperX) - lowerX + 1);
  const double sh = std::trunc(static_cast<double>(upperY) - lowerY + 1);
  // The whole raster shown on a display that takes its colours as they are,
  // without a transparent colour, is drawn from the raster itself: a copy
  // would cost a pass over every pixel however little of it the clip shows.
  if (!transparent && sw >= w && sh >= h && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER &&
      (bpp <= 8 || GetDeviceCaps(dc, BITSPIXEL) > 8))
    return IML_DrawDisplay(raster->Handle, dc, x, y, width, height) < 0 ? 0 : 1;
  const int copy = IML_Clone(raster->Handle);
  if (copy < 0) return 0;
  if (sw < w || sh < h) {
    if (IML_Crop(copy, static_cast<int>(lowerX), static_cast<int>(lowerY),
                 static_cast<int>(std::max(sw, 1.0)), static_cast<int>(std::max(sh, 1.0))) < 0) {
      IML_Free(copy);
      return 0;
    }
  }
  IML_PrepareForDevice(copy, dc);
  int rc;
  const bool printer = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
  if (transparent && !printer) {
    IML_SetTransparentColor(copy, *transparent);
    rc = IML_DrawTransparent(copy, dc, x, y, width, height, IML_GetBitsPerPixel(copy));
  } else if (printer) {
    rc = IML_DrawPrinter(copy, dc, x, y, width, height);
  } else {
    rc = IML_DrawDisplay(copy, dc, x, y, width, height);
  }
  IML_Free(copy);
  return rc < 0 ? 0 : 1;
}

int RAS_SaveFile(RAS_Raster* raster, const char* path, int type, int dpi, int) {
  if (!raster || !path || type < 0 || !Made(raster)) return 0;
  const int copy = IML_Clone(raster->Handle);
  if (copy < 0) return 0;
  IML_BitmapInfoHeader* hdr = IML_GetHeader(copy, nullptr, nullptr, nullptr);
  const int ppm = dpi > 0 ? DpiToPelsPerMetre(dpi) : 0;
  hdr->XPelsPerMeter = ppm;
  hdr->YPelsPerMeter = ppm;
  const int rc = IML_SaveFile(copy, path, type);
  IML_Free(copy);
  return rc == 0 ? 1 : 0;
}

int RAS_Resize(RAS_Raster* raster, int width, int height, int smooth) {
  if (!raster || Viewed(raster) || !Made(raster)) return 0;
  DropTable(raster);
  const int rc = (smooth == 1 && IML_GetBitsPerPixel(raster->Handle) != 8)
                     ? IML_ResizeSmooth(raster->Handle, width, height)
                     : IML_Resize(raster->Handle, width, height);
  return rc == 0 ? 1 : 0;
}

int RAS_Rotate(void*, RAS_Raster* raster, int angle) {
  if (!raster || Viewed(raster) || !Made(raster)) return 0;
  DropTable(raster);
  const int h = raster->Handle;
  const bool bitonal = IML_GetBitsPerPixel(h) == 1;
  if (bitonal) IML_UnprepareBitonal(h);
  // The layer turns clockwise; the system's angles turn the other way.
  const int rc = IML_Rotate(h, 36000 - angle % 36000);
  if (bitonal) IML_PrepareBitonal(h);
  return rc < 0 ? 0 : 1;
}

void RAS_SetCompression(RAS_Raster* raster, int code) {
  if (raster) raster->SourceCompression = code;
}

void RAS_QueryPair(RAS_Raster*, int*, int*) {}

int RAS_SetAliasMode(int mode) {
  if (IML_SetAntiAliasMode(mode) < 0) return -1;
  State().alias_mode = mode;
  return 0;
}

int RAS_GetAliasMode() {
  return State().alias_mode;
}

int RAS_SetAliasQuality(int quality) {
  return IML_SetAntiAliasQuality(quality) < 0 ? -1 : 0;
}

int RAS_SetDitherMode(int mode) {
  return IML_SetDitherMode(mode) < 0 ? -1 : 0;
}
