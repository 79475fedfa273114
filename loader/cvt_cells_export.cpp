// Cell arrays and tiles for export: row packing, the tile encoders and the
// element data of TILE, BITONAL TILE and CELL ARRAY.
#include "loader/cvt_cells_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_error.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_text.h"
#include "loader/cvt_zlib.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_ccitt.h"
#include "raster/img_image.h"
#include "raster/img_jpeg.h"
#include "raster/img_lzw.h"
#include "raster/ras_raster.h"

namespace {

// Largest block an encoder makes for one element.
constexpr int64_t kMaxBytes = int64_t{1} << 28;
// Step by which the bit writer and the T.6 buffer grow. It has to stay a multiple of two bytes:
// BitWriter::Align moves to a 16-bit boundary without a size check, and only an even buffer length
// keeps that boundary inside the data.
constexpr int64_t kGrow = 32000;

// Parameters: JPEG {IX 1}; LZW one value per member: IX 1, I bits, CD
// (zero), IX 1, IX 8, IX 12; every other compression the empty record.
void SetParameters(CVT_TileParameters* p, int compression, int bits) {
  *p = CVT_TileParameters{};
  p->member.type = 11;
  p->member.kind = CGM_SDR_INT;
  // The record points into itself, so a filled CVT_TileParameters, and the export record around
  // it, must not be copied or moved: the copy's pointer would still lead to the first one's
  // values.
  p->member.values = p->values;
  if (compression == 7) {
    p->values[0] = 1;
    p->member.count = 1;
  } else if (compression == 8) {
    const int32_t v[6] = {1, bits, 0, 1, 8, 12};
    std::memcpy(p->values, v, sizeof v);
    p->member.count = 6;
  } else {
    // The reset above has already set the count to 0; dropping the pointer as well leaves no trace
    // of a value list.
    p->member.type = 0;
    p->member.values = nullptr;
  }
}

// The image of a tile.
IMG_Image* TileImage(HV_TileEntry* tile) {
  return tile ? tile->image : nullptr;
}

// A new zeroed block, null beyond the bound.
uint8_t* Block(int64_t size) {
  // Zeroing matters beyond tidiness: the pad bytes of cell array rows are never written and go out
  // as calloc left them. Blocks come from calloc so that std::free releases them, here and in the
  // CVT_Free functions.
  if (size <= 0 || size > kMaxBytes) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
}

// Appends bits, most significant first.
class BitWriter {
 public:
  // Writes the low `bits` bits of the value and returns false once another growth step would pass
  // kMaxBytes. The buffer is zero from the start and after each resize, so only one bits need
  // storing.
  bool Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if ((pos_ >> 3) >= static_cast<int64_t>(data_.size())) {
        if (static_cast<int64_t>(data_.size()) + kGrow > kMaxBytes) return false;
        data_.resize(data_.size() + kGrow, 0);
      }
      if ((value >> i) & 1u) data_[static_cast<size_t>(pos_ >> 3)] |= uint8_t(0x80 >> (pos_ & 7));
      ++pos_;
    }
    return true;
  }
  // Skips to the next multiple of `bits` without writing, leaving zeros in between: position 34
  // aligned to 16 gives (34 + 15) / 16 * 16 = 48, and a position already on a boundary stays.
  void Align(int bits) { pos_ = (pos_ + bits - 1) / bits * bits; }
  int64_t Bytes() const { return (pos_ + 7) / 8; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_ = std::vector<uint8_t>(kGrow, 0);
  int64_t pos_ = 0;
};

uint8_t* CopyOut(const std::vector<uint8_t>& data, int64_t length) {
  // An empty result still gets a one-byte block, so that null means only that no block could be
  // had.
  uint8_t* block = Block(length > 0 ? length : 1);
  if (block && length > 0) std::memcpy(block, data.data(), static_cast<size_t>(length));
  return block;
}

}  // namespace

int CVT_PaddingCodeOfBits(int bits) {
  switch (bits) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 24:
      return 2;
    case 32:
      return 3;
    default:
      return 1;
  }
}

// Borrowed data is merely forgotten, owned data freed. Clearing both the pointer and the flag
// makes a second call on the same record do nothing. The other two free functions follow the same
// pattern.
void CVT_FreeExportTile(CVT_ExportTile* tile) {
  if (tile && tile->ownsData) std::free(tile->tile.data);
  if (tile) tile->tile.data = nullptr, tile->ownsData = 0;
}

void CVT_FreeExportBitonalTile(CVT_ExportBitonalTile* tile) {
  if (tile && tile->ownsData) std::free(tile->tile.data);
  if (tile) tile->tile.data = nullptr, tile->ownsData = 0;
}

// A successful cell array conversion always owns its block, so here the flag is 0 only after a
// failed conversion or an earlier free.
void CVT_FreeExportCells(CVT_ExportCells* cells) {
  if (cells && cells->ownsData) std::free(cells->cells.data);
  if (cells) cells->cells.data = nullptr, cells->ownsData = 0;
}

// The common first step of the T.6, JPEG, LZW and deflate encoders, which then free the block
// themselves. The source is read at the padded pitch and written at the packed one; the outputs
// stay null and 0 on failure.
int CVT_PackTileRows(const uint8_t* pixels, int width, int height, int direct, int depthCode,
                     int paddingCode, uint8_t** out, int64_t* length) {
  *out = nullptr;
  *length = 0;
  int64_t padded, packed;
  if (!pixels || CVT_TileRowBytes(width, height, direct, depthCode, paddingCode, &padded, &packed))
    return 1;
  uint8_t* block = Block(packed * height);
  if (!block) return 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = block + packed * y;
    std::memcpy(row, pixels + padded * y, static_cast<size_t>(packed));
    if (depthCode == 0) {
      int64_t whole = width / 8;
      for (int64_t i = 0; i < whole; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      int rest = width % 8;
      // Flips only the pixels of a partly used last byte. For width 10, whole is 1 and rest is 2,
      // so the mask is 0xC0 and the six unused bits keep the values they had in the image.
      if (rest) row[whole] ^= static_cast<uint8_t>(0xFF << (8 - rest));
    }
  }
  *out = block;
  *length = packed * height;
  return 0;
}

// Packs the rows, then codes them one by one into a growing buffer, and copies the used part to a
// block of its own. The padding code comes back as 0 because the coded rows were byte-packed.
int CVT_EncodeT6Tile(const uint8_t* pixels, int width, int height, int paddingCode, int* outPadding,
                     uint8_t** out, int64_t* length) {
  *out = nullptr;
  *length = 0;
  if (width <= 0 || height <= 0 || width > CCITT_MAX_WIDTH) return 1;
  uint8_t* rows = nullptr;
  int64_t size = 0;
  if (CVT_PackTileRows(pixels, width, height, 0, 0, paddingCode, &rows, &size)) return 1;
  // Must equal the packed row length CVT_PackTileRows used for 1-bit pixels, since it steps
  // through that block: 10 pixels take 2 bytes.
  int64_t rowBytes = (static_cast<int64_t>(width) + 7) / 8;
  int slot = CCITT_Open(CCITT_CODING_T6, width);
  if (slot < 0) {
    std::free(rows);
    return 1;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(kGrow), 0);
  int64_t pos = 0;
  bool ok = true;
  // Runs once more than there are rows. The last pass gives the encoder a null row, and whatever
  // it writes then is appended like the output of a row.
  for (int y = 0; ok && y <= height; ++y) {
    const uint8_t* row = y < height ? rows + rowBytes * y : nullptr;
    for (;;) {
      // A row can code to several times its raw size.
      int64_t room = static_cast<int64_t>(buffer.size()) - pos;
      // Makes sure of room before each call. One growth step adds at least what both tests ask
      // for, so the `continue` comes round here at most once in a row.
      if (room < kGrow / 2 || room < rowBytes * 4 + 16) {
        if (static_cast<int64_t>(buffer.size()) + kGrow + rowBytes * 4 > kMaxBytes) {
          ok = false;
          break;
        }
        buffer.resize(buffer.size() + static_cast<size_t>(kGrow + rowBytes * 4), 0);
        continue;
      }
      long n = CCITT_EncodeRow(slot, buffer.data() + pos, static_cast<size_t>(room), row);
      if (n >= 0) {
        pos += n;
        break;
      }
      // A negative result is taken as lack of room: the position has not moved, so the same row is
      // tried again in a buffer twice the size, until the size bound ends the attempts.
      if (static_cast<int64_t>(buffer.size()) * 2 > kMaxBytes) {
        ok = false;
        break;
      }
      buffer.resize(buffer.size() * 2, 0);
    }
  }
  CCITT_Close(slot);
  std::free(rows);
  if (!ok || pos <= 0) return 1;
  *out = CopyOut(buffer, pos);
  if (!*out) return 1;
  *length = pos;
  *outPadding = 0;
  return 0;
}

int CVT_TileGeometry2CgmTileJpeg(const uint8_t* pixels, int width, int height, int components,
                                 int paddingCode, int* outPadding, uint8_t** out, int64_t* length) {
  *out = nullptr;
  *length = 0;
  if (components != 1 && components != 3) return 1;
  uint8_t* rows = nullptr;
  int64_t size = 0;
  // The direct flag is set for three components, and depth code 3 keeps 8 bits for each, so grey
  // rows are packed at one byte a pixel and colour rows at three.
  if (CVT_PackTileRows(pixels, width, height, components == 3, 3, paddingCode, &rows, &size))
    return 1;
  // A tiny picture can code to more than its raw size: room for the headers.
  int64_t capacity = size + 4096;
  uint8_t* buffer = Block(capacity);
  // A missing buffer is turned into a failed encode, so that the rows are freed on one path
  // whatever happened.
  long n = buffer ? JPG_EncodeMemory(rows, width, height, components, buffer,
                                     static_cast<size_t>(capacity))
                  : -1;
  std::free(rows);
  if (n <= 0) {
    std::free(buffer);
    return 1;
  }
  *out = buffer;
  *length = n;
  *outPadding = 0;
  return 0;
}

int CVT_EncodeLzwTile(const uint8_t* pixels, int width, int height, int direct, int depthCode,
                      int paddingCode, int* outPadding, uint8_t** out, int64_t* length) {
  *out = nullptr;
  *length = 0;
  uint8_t* rows = nullptr;
  int64_t size = 0;
  if (CVT_PackTileRows(pixels, width, height, direct, depthCode, paddingCode, &rows, &size))
    return 1;
  int slot = LZW_Open(LZW_ENCODE | LZW_WHOLE_STREAM, 8, 12);
  // Since the buffer is twice the packed size plus 8 bytes and Block refuses more than kMaxBytes,
  // tiles whose packed rows exceed about half that bound are refused.
  uint8_t* buffer = slot >= 0 ? Block(2 * size + 8) : nullptr;
  long n = buffer ? LZW_Encode(slot, buffer, rows, static_cast<size_t>(size), 1) : -1;
  LZW_Close(slot);
  std::free(rows);
  if (n <= 0) {
    std::free(buffer);
    return 1;
  }
  *out = buffer;
  *length = n;
  *outPadding = 0;
  return 0;
}

int CVT_DeflateTile(const uint8_t* pixels, int width, int height, int direct, int paddingCode,
                    int* outPadding, uint8_t** out, int64_t* length) {
  *out = nullptr;
  *length = 0;
  uint8_t* rows = nullptr;
  int64_t size = 0;
  const CVT_ZlibCalls* zlib = CVT_Zlib();
  // Tested before the rows are packed, so there is nothing to free when zlib cannot be had.
  if (!zlib) return 1;
  if (CVT_PackTileRows(pixels, width, height, direct, 3, paddingCode, &rows, &size)) return 1;
  uLongf capacity = zlib->compressBound(static_cast<uLong>(size));
  uint8_t* buffer = Block(static_cast<int64_t>(capacity));
  // zlib reads `capacity` as the size of the buffer and replaces it with the compressed length,
  // which is why the length is taken from it afterwards.
  int z = buffer ? zlib->compress(buffer, &capacity, rows, static_cast<uLong>(size)) : Z_MEM_ERROR;
  std::free(rows);
  if (z != Z_OK || capacity == 0) {
    std::free(buffer);
    return 1;
  }
  *out = buffer;
  *length = static_cast<int64_t>(capacity);
  *outPadding = 0;
  return 0;
}

int CVT_EncodeRunLengthRows(const uint8_t* pixels, int width, int height, int64_t rowBytes,
                            int bitsPerCell, int components, int countBytes, uint8_t** out,
                            int64_t* length) {
  *out = nullptr;
  *length = 0;
  if (!pixels || width <= 0 || height <= 0 || countBytes < 1 || countBytes > 4 ||
      (bitsPerCell != 1 && bitsPerCell != 8) || components < 1 || components > 3)
    return 1;
  // The longest run one count can hold. With 2-byte counts it is 65535, so a row of 70000 equal
  // cells becomes two runs, 65535 and 4465.
  const uint64_t largest = countBytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * countBytes)) - 1;
  auto cell = [&](const uint8_t* row, int x, int k) -> uint32_t {
    if (bitsPerCell == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    return row[static_cast<int64_t>(x) * components + k];
  };
  BitWriter w;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + rowBytes * y;
    int x = 0;
    while (x < width) {
      int end = x + 1;
      // A run never crosses a row, and for colour cells all components must match the run's first
      // cell.
      while (end < width && static_cast<uint64_t>(end - x) < largest) {
        bool same = true;
        for (int k = 0; k < (bitsPerCell == 1 ? 1 : components) && same; ++k)
          same = cell(row, end, k) == cell(row, x, k);
        if (!same) break;
        ++end;
      }
      // Each run is its count followed by one cell value, with no alignment between runs. The
      // 1-bit row 1 1 1 0 with 2-byte counts takes 17 + 17 = 34 bits, padded to 48 at the end of
      // the row.
      if (!w.Put(static_cast<uint32_t>(end - x), 8 * countBytes)) return 1;
      for (int k = 0; k < (bitsPerCell == 1 ? 1 : components); ++k)
        if (!w.Put(cell(row, x, k), bitsPerCell)) return 1;
      x = end;
    }
    w.Align(16);
  }
  int64_t bytes = w.Bytes();
  *out = CopyOut(w.Data(), bytes);
  if (!*out) return 1;
  *length = bytes;
  return 0;
}

// A result of 0 can also be a match with the first entry, so callers cannot tell a missing colour
// from that one.
int CVT_ColorTableIndexOf(const CVT_ExportColorList* colours, const OB_ColorEntry* entry) {
  if (!colours || !colours->rgb || !entry) return 0;
  for (int i = 0; i < colours->count; ++i)
    if (colours->rgb[3 * i] == entry->red && colours->rgb[3 * i + 1] == entry->green &&
        colours->rgb[3 * i + 2] == entry->blue)
      return i;
  return 0;
}

// Fills a TILE from an 8- or 24-bit image. Data is either lent by the tile or its image, which
// must then outlive the record, or encoded into a block the record owns. After a failure the
// record owns nothing.
int CVT_TileGeometry2CGMTile(CVT_ExportTile* out, HV_TileEntry* tile, int colourMode) {
  *out = CVT_ExportTile{};
  IMG_Image* image = TileImage(tile);
  if (!image) return 1;
  RTI_Tile& t = out->tile;
  t.colourMode = colourMode;
  t.compression = tile->compression;
  t.rowPadding = CVT_PaddingCodeOfBits(IMG_GetRowPadding(image));
  t.precision = 8;
  int bpp = IMG_GetBitsPerPixel(image);
  if (bpp != 8 && bpp != 24) return 1;
  int w = IMG_GetWidth(image), h = IMG_GetHeight(image);
  int direct = bpp == 24 ? 1 : 0;
  uint8_t* data = nullptr;
  int64_t length = 0;
  int padding = t.rowPadding;
  // Starts from the empty parameter record, which stays for every compression that sets no other.
  SetParameters(&out->parameters, 0, 0);
  switch (tile->compression) {
    // These two carry no cell data: the record succeeds with null data and length 0.
    case 0:
    case 1:
      break;
    case 2:
      t.data = tile->data;
      t.length = tile->dataSize;
      break;
    case 3:
    case 4:
      UT_Diagnostic("[CVT_TileGeometry2CGMTile] compression 3 and 4 (group 3 fax) not supported\n");
      return 1;
    case 5:
      t.data = IMG_GetPixels(image);
      length = static_cast<int64_t>(IMG_GetImageRowBytes(image)) * h;
      if (length > INT32_MAX) return 1;
      t.length = static_cast<int>(length);
      break;
    case 6:
      UT_Diagnostic("[CVT_TileGeometry2CGMTile] compression 6 (run length) not supported\n");
      return 1;
    case 7:
    case 8:
    case 9: {
      int failed;
      const uint8_t* pixels = IMG_GetPixels(image);
      // JPEG takes red, green, blue rows or grey ones, never indices.
      if (tile->compression == 7 && !direct && IMG_GetFormatId(image) != IMG_FMT_GREY8) return 1;
      if (tile->compression == 7)
        failed = CVT_TileGeometry2CgmTileJpeg(pixels, w, h, direct ? 3 : 1, t.rowPadding, &padding,
                                              &data, &length);
      else if (tile->compression == 8)
        failed = CVT_EncodeLzwTile(pixels, w, h, direct, 3, t.rowPadding, &padding, &data, &length);
      else
        failed = CVT_DeflateTile(pixels, w, h, direct, t.rowPadding, &padding, &data, &length);
      if (failed || length > INT32_MAX) {
        // The block is not yet attached to the record, so CVT_FreeExportTile would not reach it.
        std::free(data);
        return 1;
      }
      t.data = data;
      t.length = static_cast<int>(length);
      t.rowPadding = padding;
      out->ownsData = 1;
      // The encoders get 8 bits a component even for 24-bit tiles, so the parameters say 8 too.
      SetParameters(&out->parameters, tile->compression, 8);
      break;
    }
    default:
      return 1;
  }
  t.parameters = &out->parameters.member;
  return 0;
}

int CVT_BitonalTile2TileGeometry(CVT_ExportBitonalTile* out, HV_TileEntry* tile, float colourScale,
                                 float colourOffset, const CVT_ExportColorList* colours,
                                 int colourMode) {
  *out = CVT_ExportBitonalTile{};
  IMG_Image* image = TileImage(tile);
  if (!image) return 1;
  RTI_BitonalTile& t = out->tile;
  t.colourMode = colourMode != 0 ? 1 : 0;
  t.compression = tile->compression;
  // Held in bits here, whereas TILE holds the padding code. The code is worked out separately for
  // the encoders, and the T.6 and LZW cases set 8, for byte-packed rows.
  t.rowPadding = IMG_GetRowPadding(image);
  const OB_ColorEntry* entries[2] = {tile->color1, tile->color2};
  CGM_Colour* slots[2] = {&t.background, &t.foreground};
  for (int i = 0; i < 2; ++i) {
    const OB_ColorEntry* e = entries[i];
    if (t.colourMode) {
      slots[i]->mode = 1;
      int32_t rgb[3] = {e ? e->red : 0, e ? e->green : 0, e ? e->blue : 0};
      // The cast drops the fraction: component 100 with scale 2 and offset 10 goes out as 190. A
      // missing colour counts as 0 before scaling.
      slots[i]->red = static_cast<int32_t>(rgb[0] * colourScale - colourOffset);
      slots[i]->green = static_cast<int32_t>(rgb[1] * colourScale - colourOffset);
      slots[i]->blue = static_cast<int32_t>(rgb[2] * colourScale - colourOffset);
    } else {
      slots[i]->mode = 0;
      slots[i]->index = CVT_ColorTableIndexOf(colours, e);
    }
  }
  int w = IMG_GetWidth(image), h = IMG_GetHeight(image);
  int code = CVT_PaddingCodeOfBits(t.rowPadding);
  uint8_t* data = nullptr;
  int64_t length = 0;
  int padding = 0;
  SetParameters(&out->parameters, 0, 0);
  switch (tile->compression) {
    case 0:
    case 1:
      break;
    case 2:
      if (CVT_EncodeT6Tile(IMG_GetPixels(image), w, h, code, &padding, &data, &length)) return 1;
      t.rowPadding = 8;
      break;
    case 3:
    case 4:
      UT_Diagnostic(
          "[CVT_BitonalTile2TileGeometry] compression 3 and 4 (group 3 fax) not supported\n");
      return 1;
    case 6:
      UT_Diagnostic("[CVT_BitonalTile2TileGeometry] compression 6 (run length) not supported\n");
      return 1;
    case 7:
      UT_Diagnostic(
          "[CVT_BitonalTile2TileGeometry] compression 7 (JPEG) not supported for binary images\n");
      return 1;
    case 5:
      t.data = IMG_GetPixels(image);
      length = static_cast<int64_t>(IMG_GetImageRowBytes(image)) * h;
      if (length > INT32_MAX) return 1;
      t.length = static_cast<int>(length);
      break;
    case 8:
      if (CVT_EncodeLzwTile(IMG_GetPixels(image), w, h, 0, 0, code, &padding, &data, &length))
        return 1;
      t.rowPadding = 8;
      SetParameters(&out->parameters, 8, 1);
      break;
    default:
      return 1;
  }
  // Only the encoding cases set `data`, so borrowed pixels pass by this block and stay unowned.
  if (data) {
    if (length > INT32_MAX) {
      std::free(data);
      return 1;
    }
    t.data = data;
    t.length = static_cast<int>(length);
    out->ownsData = 1;
  }
  t.parameters = &out->parameters.member;
  return 0;
}

int CVT_CellArray2CgmCellArray(CVT_ExportCells* out, int realVdc, int scaleFlag, double scale,
                               int colourMode, HV_CellArrayObject* cells, int countSize) {
  *out = CVT_ExportCells{};
  if (!cells || (realVdc != 0 && realVdc != 1)) return 1;
  RTI_CellArray& c = out->cells;
  OB_CellArrayGeometry* g = &cells->geometry;
  c.colourMode = colourMode;
  c.nx = g->nx;
  c.ny = g->ny;
  CVT_ExportPoint(&c.p, g->corner1.x, g->corner1.y, realVdc, scaleFlag, scale);
  CVT_ExportPoint(&c.q, g->corner2.x, g->corner2.y, realVdc, scaleFlag, scale);
  CVT_ExportPoint(&c.r, g->corner3.x, g->corner3.y, realVdc, scaleFlag, scale);
  // 0 selects the run-length list and 1 plain packed rows; the two branches below follow this
  // choice.
  c.representation = g->compression == 0 ? 0 : 1;
  // Cells kept by the raster object are read from an image made for the
  // write; the data handed out is always a new block.
  struct Made {
    IMG_Image* image = nullptr;
    ~Made() { IMG_DestroyImage(image); }
  } made;
  IMG_Image* image = g->image;
  // Only an image made here is destroyed on return; the geometry's own image is left alone.
  if (!image && g->raster) image = made.image = RAS_ToImage(g->raster);
  if (!image) return 1;
  int bpp = IMG_GetBitsPerPixel(image);
  int padBits = IMG_GetRowPadding(image);
  if (padBits != 8 && padBits != 16 && padBits != 32) return 1;
  if (bpp != 1 && bpp != 8 && bpp != 24) return 1;
  int w = IMG_GetWidth(image), h = IMG_GetHeight(image);
  // The element declares nx by ny cells while the data is built from the image's size, so the two
  // have to agree.
  if (w != c.nx || h != c.ny || w <= 0 || h <= 0) return 1;
  c.precision = bpp == 1 ? 1 : 8;
  int components = bpp == 24 ? 3 : 1;
  int64_t pitch = IMG_GetImageRowBytes(image);
  // Rows go out at the 16-bit pitch the binary encoding reads them at.
  int64_t rowBytes =
      bpp == 1 ? (static_cast<int64_t>(w) + 7) / 8 : static_cast<int64_t>(w) * components;
  // Rounds an odd row up by one byte: 5 one-byte cells give 5 and then 6, and 17 one-bit cells
  // give 3 and then 4.
  int64_t outRow = rowBytes + (rowBytes & 1);
  c.rowAlignment = 1;
  c.integerPrecision = countSize;
  const uint8_t* pixels = IMG_GetPixels(image);
  if (!pixels) return 1;
  if (c.representation == 0) {
    if (countSize != 1 && countSize != 3) return 1;
    uint8_t* list = nullptr;
    int64_t length = 0;
    // The size code is one less than the bytes of a count, so codes 1 and 3 become 2 and 4.
    if (CVT_EncodeRunLengthRows(pixels, w, h, pitch, bpp == 1 ? 1 : 8, components, countSize + 1,
                                &list, &length) ||
        length > INT32_MAX) {
      std::free(list);
      return 1;
    }
    c.data = list;
    c.length = static_cast<int>(length);
    out->ownsData = 1;
    return 0;
  }
  uint8_t* block = Block(outRow * h);
  if (!block || outRow * h > INT32_MAX) {
    std::free(block);
    return 1;
  }
  // Copies only the bytes that hold cells, so the image's own row padding never reaches the
  // output.
  for (int y = 0; y < h; ++y)
    std::memcpy(block + outRow * y, pixels + pitch * y, static_cast<size_t>(rowBytes));
  c.data = block;
  c.length = static_cast<int>(outRow * h);
  out->ownsData = 1;
  return 0;
}
