// Cell arrays and tiles to images.
#include "loader/cvt_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/ut_dict.h"
#include "foundation/ut_error.h"
#include "loader/cvt_text.h"
#include "loader/cvt_zlib.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_ccitt.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_jpeg.h"
#include "raster/img_lzw.h"
#include "raster/ras_raster.h"

namespace {

// Largest block of pixels or normalised cells made for one element: a
// hostile count cannot ask for more.
constexpr int64_t kMaxPixelBytes = int64_t{1} << 28;

// Codes outside 1 to 3 mean rows padded to whole bytes only.
int PaddingBits(int code) {
  switch (code) {
    case 1:
      return 16;
    case 2:
      return 24;
    case 3:
      return 32;
    default:
      return 8;
  }
}

// Rounds up to whole padding units: 5 bytes become 6 at 16 bits and 8 at 32 bits.
int64_t PadTo(int64_t bytes, int padBits) {
  int64_t unit = padBits / 8;
  return (bytes + unit - 1) / unit * unit;
}

// Bits of a stream, most significant first.
class BitReader {
 public:
  // Keeps the pointer and copies nothing, so the data must outlive the reader.
  BitReader(const unsigned char* data, int64_t length) : data_(data), bits_(length * 8) {}
  bool Read(int count, uint32_t* value) {
    // A read that would pass the end is refused as a whole: neither the value nor the position
    // changes.
    if (count < 0 || count > 32 || pos_ + count > bits_) return false;
    uint32_t v = 0;
    // The first bit read ends up highest: three bits from the byte 0xA0 give binary 101, which is
    // 5.
    for (int i = 0; i < count; ++i, ++pos_)
      v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
    *value = v;
    return true;
  }
  // Moves to the next multiple, so position 17 goes to 32 for 16 bits, while 32 stays where it is.
  // The result may lie beyond the data, in which case the next cell read fails.
  void Align(int bits) { pos_ = (pos_ + bits - 1) / bits * bits; }

 private:
  const unsigned char* data_;
  int64_t bits_;
  int64_t pos_ = 0;
};

// One cell component as a byte.
uint8_t CellByte(uint32_t value, int precision, int direct, float scale, float offset) {
  // Values of up to eight bits already fit the output and are not scaled.
  if (precision <= 8) return static_cast<uint8_t>(value);
  // An index is not a colour value, so the scale and offset are not applied to it.
  if (!direct) return static_cast<uint8_t>(value & 0xFF);
  // Scale 1 with offset 0 stands for no mapping; the shift below then keeps the top eight bits, as
  // in 0xABCD giving 0xAB for 16 bits.
  if (scale != 1.0f || offset != 0.0f)
    return static_cast<uint8_t>(CVT_MapComponent(static_cast<int32_t>(value), scale, offset));
  return static_cast<uint8_t>(value >> (precision - 8));
}

// Component k (red, green, blue) of entry i of the table as a byte.
uint8_t TableByte(const ZXK_CgmColorTable* table, int i, int k, float scale, float offset) {
  // Three values per entry, so green of entry 2 is at position 7.
  const int32_t v = table->rgb[3 * i + k];
  return static_cast<uint8_t>(scale != 1.0f || offset != 0.0f ? CVT_MapComponent(v, scale, offset)
                                                              : (v & 0xFF));
}

// The raster of cells of eight bits a component, which keeps a copy of the
// element's rows and makes its picture of them when first read: indices
// take the table's first 256 entries as their palette (a grey ramp without
// a table), direct colours are taken as they are. Null when the rows fall
// short of the element's data or the picture could not be made.
RAS_Raster* ByteCellRaster(const RTI_CellArray* cells, int paddingCode,
                           const ZXK_CgmColorTable* table, float scale, float offset) {
  const bool direct = cells->colourMode == 1;
  // Five direct cells take 15 bytes, which 16-bit padding makes 16.
  const int64_t rowBytes =
      PadTo(static_cast<int64_t>(cells->nx) * (direct ? 3 : 1), PaddingBits(paddingCode));
  // Dividing the length instead of multiplying the row size keeps the test free of overflow. A
  // negative length fails it too, as the quotient is then never positive.
  if (!cells->data || cells->ny <= 0 || rowBytes > cells->length / cells->ny) return nullptr;
  if (direct) return RAS_FromRowsLater(cells->nx, cells->ny, 24, cells->data, rowBytes, nullptr);
  // Cell arrays of a picture share its colour table: the palette of the
  // last one serves again while the table's entries are the same.
  // A metafile state's table that has not changed since is not compared.
  struct Palette {
    // A copy of the table's values from which the palette was made, kept for comparison because
    // the table itself may change or go away.
    std::vector<int32_t> rgb;
    int entries = -1;
    float scale = 1.0f, offset = 0.0f;
    std::shared_ptr<const RAS_TablePalette> shared;
    // The source pointer and the edit count together tell whether the table is the very one seen
    // last, unchanged.
    const int32_t* source = nullptr;
    unsigned long edits = 0;
  };
  // Shared by all calls without a lock, so calls must not overlap.
  static Palette last;
  // Cells of one byte cannot address more than 256 entries. Zero entries leads to the grey ramp.
  const int entries = table && table->count > 0 ? (table->count < 256 ? table->count : 256) : 0;
  const int32_t* rgb = entries > 0 ? table->rgb : nullptr;
  // A table that has a count but no values gives zero components, and its palette stays black.
  const size_t components = rgb ? 3 * static_cast<size_t>(entries) : 0;
  const unsigned long edits = table ? table->edits : 0;
  // An edit count of 0 marks a table whose changes are not counted, so its values are compared
  // each time.
  const bool unchanged = edits != 0 && last.edits == edits && last.source == rgb;
  // The number of components is tested before the comparison, so both sides hold that many values
  // when memcmp runs.
  if (!last.shared || last.entries != entries || last.rgb.size() != components ||
      last.scale != scale || last.offset != offset ||
      (components && !unchanged &&
       std::memcmp(last.rgb.data(), rgb, components * sizeof(int32_t)))) {
    // Four bytes an entry in the order blue, green, red, zero: for entry 1, red goes to byte 6 and
    // blue to byte 4.
    uint8_t bgr0[4 * 256] = {};
    for (int i = 0; i < entries && components; ++i)
      for (int k = 0; k < 3; ++k) bgr0[4 * i + 2 - k] = TableByte(table, i, k, scale, offset);
    // Dropped before the copy is replaced. If a step below fails, the next call finds no palette
    // and builds one, instead of pairing the old palette with new values.
    last.shared.reset();
    try {
      last.rgb.assign(rgb, rgb + components);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    last.shared = RAS_SharedPalette(entries > 0 ? bgr0 : nullptr, entries);
    if (!last.shared) return nullptr;
    // The keys are stored only once the palette exists.
    last.entries = entries;
    last.scale = scale;
    last.offset = offset;
  }
  // Recorded on reuse as well: equal values may have come from another table, and the next call
  // with that one can then skip the comparison.
  last.source = rgb;
  last.edits = edits;
  return RAS_FromRowsLater(cells->nx, cells->ny, 8, cells->data, rowBytes, last.shared);
}

// Precisions that the bit reader and the byte conversion are used with; others are refused before
// anything is allocated.
bool PrecisionTaken(int p) {
  return p == 1 || p == 2 || p == 4 || p == 8 || p == 16 || p == 24 || p == 32;
}

// Output rows of the normalised cells.
bool OutputRows(const RTI_CellArray* c, int precisionOut, int64_t* rowBytes, int64_t* total) {
  int64_t perRow = static_cast<int64_t>(c->nx) * (c->colourMode == 1 ? 3 : 1);
  // One-bit rows are packed into 16-bit units: 17 cells take 2 * ((17 + 15) / 16) = 4 bytes. Byte
  // rows get one more byte when their length is odd.
  if (precisionOut == 1)
    *rowBytes = 2 * ((static_cast<int64_t>(c->nx) + 15) / 16);
  else
    *rowBytes = perRow + (perRow & 1);
  *total = *rowBytes * c->ny;
  // The limit of 2^28 bytes also lets callers store the total in an int.
  return *total > 0 && *total <= kMaxPixelBytes;
}

// Clears the target first, so source and target must be different records. Precision, row
// alignment, length and data stay zero for the caller to fill in once the cells are converted.
void CopyHeader(const RTI_CellArray* in, RTI_CellArray* out) {
  *out = RTI_CellArray{};
  out->colourMode = in->colourMode;
  out->p = in->p;
  out->q = in->q;
  out->r = in->r;
  out->nx = in->nx;
  out->ny = in->ny;
  out->representation = in->representation;
  out->integerPrecision = in->integerPrecision;
}

bool CellsUsable(const RTI_CellArray* c) {
  // Null data is accepted only with a length of 0.
  return c && c->nx > 0 && c->ny > 0 && c->length >= 0 && (c->length == 0 || c->data) &&
         PrecisionTaken(c->precision) && (c->colourMode == 0 || c->colourMode == 1);
}

// The bytes of a row of packed cells as read, or -1 when the cells are not
// usable or their data does not hold every row.
int64_t PackedRowBytes(const RTI_CellArray* c) {
  if (!CellsUsable(c)) return -1;
  const int64_t perRow = static_cast<int64_t>(c->nx) * (c->colourMode == 1 ? 3 : 1);
  // Seventeen one-bit cells need 3 bytes and occupy 4; only alignment code 3 asks for 32 bits, and
  // any other code means 16.
  const int64_t srcRow = PadTo((perRow * c->precision + 7) / 8, c->rowAlignment == 3 ? 32 : 16);
  // The division avoids an overflow, and after it the row size times the row count is within both
  // the data and the pixel limit.
  return srcRow > std::min<int64_t>(c->length, kMaxPixelBytes) / c->ny ? -1 : srcRow;
}

}  // namespace

int CVT_MapScaledComponent(int32_t value, float scale, float offset) {
  // The scale is a float quotient: a hair's breadth keeps the top of the
  // extent from truncating to 254.
  double v = (static_cast<double>(value) - offset) * scale + 1e-3;
  // Written as a negation so that NaN also ends at 0 and never reaches the conversion.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<int>(v);
}

// Gives the bytes of a tile row with and without its padding. Depth code 0 is one bit a cell and 3
// is one byte a component; the two results are left untouched when an argument is refused.
int CVT_TileRowBytes(int width, int height, int direct, int depthCode, int paddingCode,
                     int64_t* padded, int64_t* unpadded) {
  if (width <= 0 || height <= 0 || (depthCode != 0 && depthCode != 3) ||
      (direct != 0 && direct != 1) || paddingCode < 0 || paddingCode > 3)
    return 1;
  int bits = PaddingBits(paddingCode);
  // For a width of 20 and padding code 1, the unpadded row is 3 bytes and the padded one 2 * ((20
  // + 15) / 16) = 4.
  if (depthCode == 0) {
    *unpadded = (static_cast<int64_t>(width) + 7) / 8;
    *padded = static_cast<int64_t>(bits / 8) * ((static_cast<int64_t>(width) + bits - 1) / bits);
  } else {
    *unpadded = static_cast<int64_t>(width) * (direct ? 3 : 1);
    *padded = PadTo(*unpadded, bits);
  }
  return 0;
}

// Lays the colours out as all reds, then all greens, then all blues, each plane being as long as
// the entry count. The caller frees the block.
int CVT_BuildColorMapPlanes(const ZXK_CgmColorTable* table, int entries, float scale, float offset,
                            uint8_t** planes) {
  *planes = static_cast<uint8_t*>(std::calloc(3, static_cast<size_t>(entries > 0 ? entries : 1)));
  if (!*planes) return 1;
  // Entries beyond the table's own count keep the zero of the allocation, which is black.
  for (int i = 0; table && table->rgb && i < entries && i < table->count; ++i)
    for (int k = 0; k < 3; ++k) (*planes)[k * entries + i] = TableByte(table, i, k, scale, offset);
  return 0;
}

// Wraps finished rows in an image: bitonal for precision 1, otherwise RGB or indexed by colour
// mode. On failure the pixels are still the caller's to free, which the tile functions below rely
// on.
int _CVT_CgmImageData2Image(IMG_Image** out, int width, int height, uint8_t* pixels, int64_t length,
                            int paddingCode, int precision, int colourMode,
                            const ZXK_CgmColorTable* table, float scale, float offset) {
  if (!out) return 1;
  *out = nullptr;
  // Padding to 24 bits is refused here, although other functions in this unit compute row sizes
  // for it.
  if (paddingCode == 2 || width <= 0 || height <= 0 || !pixels) return 1;
  int padBits = PaddingBits(paddingCode);
  int direct = colourMode == 1;
  if (precision == 1 && direct) {
    UT_Diagnostic("*** [_CVT_CgmImageData2Image] ignores direct 1 bit color ***\n");
    return 1;
  }
  if (precision != 1 && precision != 8) return 1;
  int64_t rowBits = precision == 1 ? width : static_cast<int64_t>(width) * 8 * (direct ? 3 : 1);
  int64_t rowBytes = PadTo((rowBits + 7) / 8, padBits);
  // Every row must be present with its padding, including the last.
  if (rowBytes * height > length) return 1;
  // The third attribute is passed on only for an indexed image with a colour map, by giving a
  // count of 3 instead of 2.
  IMG_Attr attrs[3] = {IMG_AttrPtr(IMG_TAG_BUFFER, pixels),
                       IMG_AttrInt(IMG_TAG_ROW_PADDING, padBits),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, nullptr)};
  if (precision == 1)
    return IMG_CreateImage(out, &IMG_StandardFormats[IMG_FMT_BITONAL], width, height, attrs, 2) ? 1
                                                                                                : 0;
  if (direct)
    return IMG_CreateImage(out, &IMG_StandardFormats[IMG_FMT_RGB24], width, height, attrs, 2) ? 1
                                                                                              : 0;
  // An 8-bit image addresses at most 256 entries of the table.
  int entries = table && table->count > 0 ? (table->count < 256 ? table->count : 256) : 0;
  IMG_ColorMap* map = nullptr;
  // Without a usable table the indexed image is created with no map at all.
  if (entries > 0) {
    uint8_t* planes = nullptr;
    if (CVT_BuildColorMapPlanes(table, entries, scale, offset, &planes)) return 1;
    const uint8_t* planeList[3] = {planes, planes + entries, planes + 2 * entries};
    IMG_Attr mapAttrs[5] = {
        IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
        IMG_AttrInt(IMG_CMTAG_SIZE, entries), IMG_AttrPtr(IMG_CMTAG_PLANES, planeList),
        IMG_AttrInt(IMG_CMTAG_LOOKUP, 0)};
    int err = IMG_CreateColorMap(&map, mapAttrs, 5);
    // Freed before the result is looked at, so both outcomes release the planes.
    std::free(planes);
    if (err) return 1;
  }
  attrs[2] = IMG_AttrPtr(IMG_TAG_COLORMAP, map);
  int err = IMG_CreateImage(out, &IMG_StandardFormats[IMG_FMT_INDEXED8], width, height, attrs,
                            map ? 3 : 2);
  // Given up whether or not the image was created, so this function leaves no map behind.
  if (map) IMG_DestroyColorMap(map);
  return err ? 1 : 0;
}

// Expands runs of a count followed by one cell value into plain rows. The target's header is
// filled before decoding, but its data stays null unless the function succeeds; the caller then
// owns the block and frees it.
int CVT_CgmRunLengthCells2Packed(const RTI_CellArray* c, RTI_CellArray* out, float colourScale,
                                 float colourOffset) {
  if (!out || !CellsUsable(c)) return 1;
  CopyHeader(c, out);
  // One-bit cells stay packed, and every other precision becomes one byte a component.
  int precisionOut = c->precision == 1 ? 1 : 8;
  int64_t rowBytes, total;
  if (!OutputRows(c, precisionOut, &rowBytes, &total)) return 1;
  int components = c->colourMode == 1 ? 3 : 1;
  // Codes 0 to 3 stand for counts of 8, 16, 24 and 32 bits; any other code is read as 16 bits.
  int countBits =
      8 * ((c->integerPrecision >= 0 && c->integerPrecision <= 3) ? c->integerPrecision + 1 : 2);
  // Zeroed memory lets the loop set only the one bits and leaves the padding defined.
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (!buffer) return 1;
  BitReader in(c->data, c->length);
  for (int y = 0; y < c->ny; ++y) {
    uint8_t* row = buffer + rowBytes * y;
    int64_t x = 0;
    // A run of zero cells adds nothing, but every pass consumes bits, so the loop ends at the
    // latest when the data runs out.
    while (x < c->nx) {
      uint32_t count, value[3] = {0, 0, 0};
      bool ok = in.Read(countBits, &count);
      // The components of a direct colour follow the count one after another; after a failed read
      // the rest are not attempted.
      for (int k = 0; ok && k < components; ++k) ok = in.Read(c->precision, &value[k]);
      if (!ok) {
        std::free(buffer);
        return 1;
      }
      // Added in 64 bits, since a 32-bit count could overflow an int.
      int64_t end = x + count;
      // A run is cut at the row end: with 5 cells in a row, runs of 3 and 4 fill cells 0 to 2 and
      // 3 to 4, and the excess is dropped.
      if (end > c->nx) end = c->nx;
      for (; x < end; ++x) {
        if (precisionOut == 1) {
          // The leftmost cell is the top bit: cell 10 is bit 0x20 of byte 1.
          if (value[0] & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          for (int k = 0; k < components; ++k)
            row[x * components + k] =
                CellByte(value[k], c->precision, components == 3, colourScale, colourOffset);
        }
      }
    }
    // Each row's runs start on a 16-bit boundary, so the remaining bits are skipped.
    in.Align(16);
  }
  out->precision = precisionOut;
  // Alignment code 1 states the 16-bit rows that OutputRows laid out.
  out->rowAlignment = 1;
  out->data = buffer;
  out->length = static_cast<int>(total);
  return 0;
}

// Runs the same test that opens CVT_CgmPackedCells2Bytes, without allocating anything.
int CVT_PackedCellsFit(const RTI_CellArray* cells) {
  return PackedRowBytes(cells) >= 0;
}

// Brings packed cells to precision 1 or 8, the two that the image functions accept. The source is
// left alone, and the new block belongs to the caller.
int CVT_CgmPackedCells2Bytes(const RTI_CellArray* c, RTI_CellArray* out, float colourScale,
                             float colourOffset) {
  // A missing target is treated like unusable cells.
  const int64_t srcRow = out ? PackedRowBytes(c) : -1;
  if (srcRow < 0) return 1;
  CopyHeader(c, out);
  int components = c->colourMode == 1 ? 3 : 1;
  int64_t perRow = static_cast<int64_t>(c->nx) * components;
  // The source padding is kept in the copy, so the row alignment has to be carried over with it.
  if (c->precision == 1 || c->precision == 8) {
    // Kept as they are, in a block of their own.
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(srcRow * c->ny)));
    if (!copy) return 1;
    std::memcpy(copy, c->data, static_cast<size_t>(srcRow * c->ny));
    out->precision = c->precision;
    out->rowAlignment = c->rowAlignment == 3 ? 3 : 1;
    out->data = copy;
    out->length = static_cast<int>(srcRow * c->ny);
    return 0;
  }
  int64_t rowBytes, total;
  if (!OutputRows(c, 8, &rowBytes, &total)) return 1;
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (!buffer) return 1;
  for (int y = 0; y < c->ny; ++y) {
    // A new reader for each row starts at the row's first byte, which skips the padding of the row
    // before.
    BitReader in(c->data + srcRow * y, srcRow);
    for (int64_t i = 0; i < perRow; ++i) {
      uint32_t v = 0;
      // The result needs no test: PackedRowBytes made the row large enough for all its cells.
      in.Read(c->precision, &v);
      buffer[rowBytes * y + i] =
          CellByte(v, c->precision, components == 3, colourScale, colourOffset);
    }
  }
  out->precision = 8;
  out->rowAlignment = 1;
  out->data = buffer;
  out->length = static_cast<int>(total);
  return 0;
}

namespace {

// Finds the entry of the colour in the sheet's table, the one that
// OB_ColorTableFindRGB finds, or adds it. Cell arrays ask for the same two
// colours over and over, each time a walk of the table: the entry a walk
// found for each of the last two colours serves again while the table (its
// serial) and its count of edits stay. A table's entries are only ever
// appended and change colour only through a counted edit, so the first
// entry of a colour, which the walk finds, stays the first.
int SheetColor(UT_Dict* sheet, int r, int g, int b, OB_ColorEntry** entry) {
  // A remembered search result, valid only for the table, serial and edit count stored with it.
  struct Found {
    const UT_Dict* table = nullptr;
    unsigned long serial = 0, edits = 0;
    int rgb[3] = {};
    UT_DictEntry* at = nullptr;
  };
  // Two places, so that a foreground and a background asked for in turn do not push each other
  // out.
  static Found found[2];
  static int next = 0;
  auto colourOf = [](const UT_DictEntry* e) { return static_cast<OB_ColorEntry*>(e->value); };
  if (sheet) {
    // The search answers the entry it found last when that has the colour.
    if (sheet->lastHit) {
      OB_ColorEntry* e = colourOf(sheet->lastHit);
      if (e->red == r && e->green == g && e->blue == b) {
        *entry = e;
        return 0;
      }
    }
    for (const Found& f : found) {
      // The serial guards against another table that now lies at the same address.
      if (f.at && f.table == sheet && f.serial == sheet->serial && f.edits == sheet->edits &&
          f.rgb[0] == r && f.rgb[1] == g && f.rgb[2] == b) {
        // Leaves the table as a search would have, because the next search starts from the last
        // entry found.
        sheet->lastHit = f.at;
        *entry = colourOf(f.at);
        return 0;
      }
    }
  }
  if (OB_ColorTableFindRGB(sheet, r, g, b, entry)) {
    // Found by a walk (the last entry found did not have the colour), which
    // left the entry as the last found.
    if (sheet->lastHit && colourOf(sheet->lastHit) == *entry) {
      // Stored only when the table's last found entry is the answer, since that is the position a
      // later hit puts back.
      found[next] = Found{sheet, sheet->serial, sheet->edits, {r, g, b}, sheet->lastHit};
      // Switches between places 0 and 1, so the next result found goes to the other one.
      next ^= 1;
    }
    return 0;
  }
  // The table's add answers non-zero for success, the reverse of this function's result.
  return OB_ColorTableAdd(sheet, r, g, b, nullptr, entry) ? 0 : 1;
}

// The lookup uses mapped components, so the sheet's table holds colours from 0 to 255 whatever
// range the metafile used.
int MappedSheetColor(UT_Dict* sheet, const int32_t* rgb, float scale, float offset,
                     OB_ColorEntry** entry) {
  return SheetColor(sheet, CVT_MapComponent(rgb[0], scale, offset),
                    CVT_MapComponent(rgb[1], scale, offset),
                    CVT_MapComponent(rgb[2], scale, offset), entry);
}

}  // namespace

// Fills in the object's corners, colours and raster from cells in metafile form. It answers 2 for
// an array without cells and 1 for other failures, and after a failure the geometry may be partly
// filled.
int CVT_CgmCellArray2CellArray(HV_CellArrayObject* out, const int32_t* foreground,
                               const int32_t* background, UT_Dict* sheetColors,
                               RTI_CellArray* cells, int realVdc, const ZXK_CgmColorTable* table,
                               int scaleFlag, double scale, const UT_Transform* transform,
                               float colourScale, float colourOffset) {
  if (!out || !cells) return 1;
  if (cells->nx <= 0 || cells->ny <= 0) return 2;
  if (realVdc != 0 && realVdc != 1) return 1;
  OB_CellArrayGeometry* g = &out->geometry;
  g->corner1 = CVT_ImportPoint(&cells->p, realVdc, scaleFlag, scale, transform);
  g->corner2 = CVT_ImportPoint(&cells->q, realVdc, scaleFlag, scale, transform);
  g->corner3 = CVT_ImportPoint(&cells->r, realVdc, scaleFlag, scale, transform);
  // Completes the parallelogram: corners (0,0), (10,5) and (10,0) give (0,5) as the fourth.
  g->corner4 = OB_Point{g->corner1.x - (g->corner3.x - g->corner2.x),
                        g->corner1.y - (g->corner3.y - g->corner2.y), 0};
  g->nx = cells->nx;
  g->ny = cells->ny;
  g->image = nullptr;
  g->outline = nullptr;
  g->noutline = 0;
  static const int32_t kBlack[3] = {0, 0, 0}, kWhite[3] = {255, 255, 255};
  // A missing foreground is black and a missing background white.
  const int32_t* fgIn = foreground ? foreground : kBlack;
  const int32_t* bgIn = background ? background : kWhite;
  // The cell arrays of a picture ask for the same two colours one after
  // another. The two searches depend only on the table (its serial and
  // count of edits: entries are only appended, and recoloured through a
  // counted edit), the entry it found last and the colours: while all of
  // these are as the last cell array left them, the answers and the entry
  // found last are the same again.
  struct Pair {
    const UT_Dict* table = nullptr;
    unsigned long serial = 0, edits = 0;
    // Kept because the entry found last decides which of several equal colours a search answers.
    const UT_DictEntry* hitBefore = nullptr;
    UT_DictEntry* hitAfter = nullptr;
    int32_t fg[3] = {}, bg[3] = {};
    float scale = 0, offset = 0;
    OB_ColorEntry *fgEntry = nullptr, *bgEntry = nullptr;
  };
  static Pair last;
  OB_ColorEntry *fg = nullptr, *bg = nullptr;
  // A null foreground entry means that nothing is remembered.
  if (sheetColors && last.fgEntry && last.table == sheetColors &&
      last.serial == sheetColors->serial && last.edits == sheetColors->edits &&
      last.hitBefore == sheetColors->lastHit && last.scale == colourScale &&
      last.offset == colourOffset && std::memcmp(last.fg, fgIn, sizeof last.fg) == 0 &&
      std::memcmp(last.bg, bgIn, sizeof last.bg) == 0) {
    fg = last.fgEntry;
    bg = last.bgEntry;
    // The skipped searches would have moved this, so it is moved here.
    sheetColors->lastHit = last.hitAfter;
  } else {
    // Has to be read before the searches, which change it.
    const UT_DictEntry* hitBefore = sheetColors ? sheetColors->lastHit : nullptr;
    // Forgotten first, so a failure halfway leaves no remembered pair.
    last.fgEntry = nullptr;
    if (MappedSheetColor(sheetColors, fgIn, colourScale, colourOffset, &fg) ||
        MappedSheetColor(sheetColors, bgIn, colourScale, colourOffset, &bg))
      return 1;
    if (sheetColors && fg && bg) {
      // The serial and edit count are read after both searches, which may have added entries to
      // the table.
      last = Pair{sheetColors,
                  sheetColors->serial,
                  sheetColors->edits,
                  hitBefore,
                  sheetColors->lastHit,
                  {fgIn[0], fgIn[1], fgIn[2]},
                  {bgIn[0], bgIn[1], bgIn[2]},
                  colourScale,
                  colourOffset,
                  fg,
                  bg};
    }
  }
  // The second colour is the foreground and the first the background, the same pairing that
  // bitonal tiles use.
  g->color2 = fg;
  g->color1 = bg;
  int padCode = cells->rowAlignment == 3 ? 3 : 1;
  // Byte cells go to the raster that makes its picture later; the rest are turned into an image at
  // once. That path takes only one-bit cells, so other precisions must have been converted to
  // bytes before this call.
  if (cells->precision == 8) {
    g->raster = ByteCellRaster(cells, padCode, table, colourScale, colourOffset);
  } else {
    IMG_Image* image = nullptr;
    if (_CVT_CgmImageData2Image(&image, cells->nx, cells->ny, cells->data, cells->length, padCode,
                                cells->precision, cells->colourMode, table, colourScale,
                                colourOffset))
      return 1;
    g->raster = RAS_FromImage(image, 0);
    // The image only serves to make the raster and is released before the raster is tested.
    IMG_DestroyImage(image);
  }
  if (!g->raster) return 1;
  g->compression = cells->representation;
  RAS_SetCompression(g->raster, cells->representation);
  return 0;
}

// ---- tiles --------------------------------------------------------------

int CVT_DecodeT6Tile(const uint8_t* data, int64_t length, int width, int height, int rotation,
                     IMG_Image** out) {
  if (!out) return 1;
  *out = nullptr;
  // The width is held to what the CCITT decoder can take, before anything is allocated.
  if (!data || length <= 0 || width <= 0 || height <= 0 || width > CCITT_MAX_WIDTH) return 1;
  if (static_cast<int64_t>(width) * height / 8 > kMaxPixelBytes) return 1;
  // A negative angle gets one full turn, so -90 becomes 270. Whatever is not a quarter, half or
  // three-quarter turn then counts as no rotation.
  if (rotation < 0) rotation += 360;
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
  // A quarter turn exchanges width and height, so the image is created with them swapped.
  bool swap = rotation == 90 || rotation == 270;
  IMG_Image* image = nullptr;
  int err = IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_BITONAL], swap ? height : width,
                            swap ? width : height, nullptr, 0);
  if (err) return err;
  // From here on every path has to reach the close below, so the loop records a failure and breaks
  // instead of returning.
  int slot = CCITT_Open(CCITT_CODING_T6, width);
  if (slot < 0) {
    IMG_DestroyImage(image);
    return IMG_ERR_NO_POOL;
  }
  const int64_t srcRow = (static_cast<int64_t>(width) + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(srcRow));
  int64_t pos = 0;
  bool ok = true;
  for (int y = 0; ok && y < height; ++y) {
    // An unrotated row is decoded straight into the image; a rotated one needs a row of its own,
    // as its pixels are spread over many image rows.
    uint8_t* target =
        rotation == 0 ? image->Pixels + static_cast<int64_t>(image->RowBytes) * y : row.data();
    // One row at a time, because the bytes used tell where the next call continues.
    long used = CCITT_DecodeRows(slot, 1, target, data + pos, static_cast<size_t>(length - pos));
    // Keeps the position within the data, so the remaining length passed to the decoder cannot
    // wrap to a huge value.
    if (used < 0 || used > length - pos) {
      ok = false;
      break;
    }
    pos += used;
    if (rotation == 0) {
      // The decoder sets bits for white while the image sets them for black.
      for (int64_t i = 0; i < srcRow; ++i) target[i] = static_cast<uint8_t>(~target[i]);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      if (row[x >> 3] & (0x80 >> (x & 7))) continue;  // white in the code: a clear pixel
      int tx, ty;
      // For a tile 8 wide and 4 high, a quarter turn sends pixel (7,0) to (0,0) and (0,0) to
      // (0,7), which is counterclockwise.
      if (rotation == 90)
        tx = y, ty = width - 1 - x;
      else if (rotation == 180)
        tx = width - 1 - x, ty = height - 1 - y;
      else
        tx = height - 1 - y, ty = x;
      // Only black pixels are written, so this depends on the new image starting out clear.
      image->Pixels[static_cast<int64_t>(image->RowBytes) * ty + (tx >> 3)] |=
          static_cast<uint8_t>(0x80 >> (tx & 7));
    }
  }
  // Closed before the outcome is tested, so a failed decode gives its slot back too.
  CCITT_Close(slot);
  if (!ok) {
    IMG_DestroyImage(image);
    return 1;
  }
  *out = image;
  return 0;
}

namespace {

// Size and components of a JPEG stream from its frame header.
bool JpegFrame(const uint8_t* d, int64_t n, int* width, int* height, int* components) {
  // A JPEG stream starts with the marker FF D8, which has no length field.
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  int64_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return false;
    uint8_t m = d[i + 1];
    // Extra FF bytes may stand before a marker and are passed over one by one.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    // The length counts its own two bytes but not the marker, hence the step of 2 + len below and
    // the refusal of less than 2.
    int64_t len = (d[i + 2] << 8) | d[i + 3];
    if (len < 2) return false;
    // C0 to CF are frame headers except for C4, C8 and CC, which are the Huffman tables, a
    // reserved code and the arithmetic conditioning.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // Ten bytes reach the component count: marker 2, length 2, sample precision 1, height 2,
      // width 2 and the count itself 1.
      if (i + 10 > n) return false;
      *height = (d[i + 5] << 8) | d[i + 6];
      *width = (d[i + 7] << 8) | d[i + 8];
      *components = d[i + 9];
      return true;
    }
    i += 2 + len;
  }
  return false;
}

}  // namespace

// Decodes into a packed buffer and copies row by row to the padded pitch. The padding bytes of the
// target are not touched.
int CVT_DecodeJpegTile(const uint8_t* data, int64_t length, int width, int height, int components,
                       int64_t rowBytes, uint8_t* out, int64_t capacity) {
  if (!data || length <= 0 || !out || width <= 0 || height <= 0) return 1;
  int64_t packedRow = static_cast<int64_t>(width) * components;
  // The target must hold every padded row, and a padded row cannot be shorter than a packed one.
  if (rowBytes < packedRow || rowBytes * height > capacity) return 1;
  int w, h, k;
  // The buffers are sized from the tile, so a stream that declares another size or component count
  // is refused before decoding.
  if (!JpegFrame(data, length, &w, &h, &k) || w != width || h != height || k != components)
    return 1;
  std::vector<uint8_t> packed(static_cast<size_t>(packedRow * height));
  if (!JPG_DecodeMemory(data, static_cast<size_t>(length), packed.data(), packed.size(),
                        components))
    return 1;
  // Decoded rows are packed; the image's rows lie at the padded pitch.
  for (int y = 0; y < height; ++y)
    std::memcpy(out + rowBytes * y, packed.data() + packedRow * y, static_cast<size_t>(packedRow));
  return 0;
}

int CVT_DecodeLzwTile(const uint8_t* data, int64_t length, uint8_t* out, int64_t capacity,
                      int invert) {
  if (!data || length <= 0 || !out || capacity <= 0) return 1;
  int slot = LZW_Open(LZW_WHOLE_STREAM, 8, 12);
  if (slot < 0) return 1;
  long r = LZW_Decode(slot, out, data, static_cast<size_t>(capacity), static_cast<size_t>(length));
  LZW_Close(slot);
  // A stream that yields no bytes counts as a failure, like a decoder error.
  if (r <= 0) return 1;
  // Flips the whole buffer, including row padding and whatever the stream did not fill.
  if (invert)
    for (int64_t i = 0; i < capacity; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  return 0;
}

int CVT_InflateTile(const uint8_t* data, int64_t length, uint8_t* out, int64_t capacity) {
  // Both sizes must fit 32 bits, because the long type of zlib has only that width on some
  // platforms.
  if (!data || length <= 0 || !out || capacity <= 0 || length > UINT32_MAX || capacity > UINT32_MAX)
    return 1;
  // The library may be unavailable, in which case the tile fails.
  const CVT_ZlibCalls* zlib = CVT_Zlib();
  if (!zlib) return 1;
  // Holds the room on entry and the bytes produced afterwards. Output larger than the room makes
  // uncompress fail; shorter output is accepted and leaves the rest of the buffer as it was.
  uLongf size = static_cast<uLongf>(capacity);
  return zlib->uncompress(out, &size, data, static_cast<uLong>(length)) == Z_OK ? 0 : 1;
}

namespace {

// Value `index` of the compression parameters (the values of the record's
// first member, as the reader delivers it), or -1 when absent.
int64_t Parameter(const CGM_SdrMember* m, int index) {
  if (!m || !m->values || index < 0 || index >= m->count) return -1;
  // A member of another kind counts as absent. Callers compare with 1, so the -1 makes them refuse
  // the tile.
  if (m->kind == CGM_SDR_INT || m->kind == CGM_SDR_UNSIGNED)
    return static_cast<const int32_t*>(m->values)[index];
  return -1;
}

// A bitonal tile colour as red, green, blue before mapping; false for an
// index the table cannot have.
bool TileColour(const CGM_Colour& c, const ZXK_CgmColorTable* table, int32_t* rgb) {
  // A direct colour needs no table.
  if (c.mode != 0) {
    rgb[0] = c.red, rgb[1] = c.green, rgb[2] = c.blue;
    return true;
  }
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (c.index < 0 || !table || !table->rgb || c.index >= table->count) {
    UT_Diagnostic("[CVT_CGM_2_HV_RGB] invalid index %d\n", c.index);
    // An index above the table, or one without a table, is reported and taken as black; only a
    // negative index is a failure.
    return c.index >= 0;
  }
  for (int k = 0; k < 3; ++k) rgb[k] = table->rgb[3 * c.index + k];
  return true;
}

// Null stands for empty data as well as for failed memory, so a caller that must tell them apart
// looks at the length.
uint8_t* CopyData(const CVT_TileData* t) {
  if (!t->data || t->length <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(t->length)));
  if (copy) std::memcpy(copy, t->data, static_cast<size_t>(t->length));
  return copy;
}

// Unpacks colour cells of 2, 4, 16, 24 or 32 bits in rows of `srcRow`
// bytes into byte rows padded to 16 bits. Null on failure.
uint8_t* UnpackTileCells(const CVT_TileData* t, int width, int height, int64_t srcRow, float scale,
                         float offset, int64_t* outLength) {
  int components = t->colourMode == 1 ? 3 : 1;
  int64_t perRow = static_cast<int64_t>(width) * components;
  // Five direct cells take 15 bytes and are padded to 16.
  int64_t rowBytes = perRow + (perRow & 1);
  if (rowBytes * height > kMaxPixelBytes) return nullptr;
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes * height), 1));
  if (!buffer) return nullptr;
  for (int y = 0; y < height; ++y) {
    // Starts at the row's own offset; the caller has already checked that the data holds all the
    // rows.
    BitReader in(t->data + srcRow * y, srcRow);
    for (int64_t i = 0; i < perRow; ++i) {
      uint32_t v = 0;
      in.Read(t->precision, &v);
      buffer[rowBytes * y + i] = CellByte(v, t->precision, components == 3, scale, offset);
    }
  }
  *outLength = rowBytes * height;
  return buffer;
}

// Makes the image of an uncompressed tile from a copy of its data, so the image does not depend on
// the caller's buffer.
int UncompressedTile(HV_TileEntry* out, int width, int height, float scale, float offset,
                     const ZXK_CgmColorTable* table, const CVT_TileData* t, int bitonal) {
  int padBits = PaddingBits(t->rowPadding);
  int precision = bitonal ? 1 : t->precision;
  if (!PrecisionTaken(precision)) return 1;
  int components = !bitonal && t->colourMode == 1 ? 3 : 1;
  int64_t srcRow = PadTo((static_cast<int64_t>(width) * components * precision + 7) / 8, padBits);
  // Maps unknown padding codes to 0, which agrees with the byte padding that PaddingBits gives
  // them.
  int padCode = t->rowPadding >= 1 && t->rowPadding <= 3 ? t->rowPadding : 0;
  // Tested before copying or unpacking, both of which trust the row size from here on.
  if (srcRow * height > t->length || srcRow * height > kMaxPixelBytes) return 1;
  if (bitonal) {
    uint8_t* copy = CopyData(t);
    if (!copy) return 1;
    IMG_Attr attrs[2] = {IMG_AttrPtr(IMG_TAG_BUFFER, copy),
                         IMG_AttrInt(IMG_TAG_ROW_PADDING, padBits)};
    // Ownership of the copy passes to the image only through this attribute, set after creation.
    // Until then the failure path has to free the copy itself.
    IMG_Attr own = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
    if (IMG_CreateImage(&out->image, &IMG_StandardFormats[IMG_FMT_BITONAL], width, height, attrs,
                        2)) {
      std::free(copy);
      return 1;
    }
    IMG_SetImageAttributes(out->image, &own, 1);
    return 0;
  }
  uint8_t* pixels;
  int64_t length;
  // These two precisions keep the tile's own row layout; the others are unpacked to bytes.
  if (precision == 1 || precision == 8) {
    pixels = CopyData(t);
    length = t->length;
  } else {
    pixels = UnpackTileCells(t, width, height, srcRow, scale, offset, &length);
    // Unpacked rows are padded to 16 bits whatever the tile had, so the padding code has to
    // follow.
    padCode = 1;
  }
  if (!pixels) return 1;
  IMG_Image* image = nullptr;
  if (_CVT_CgmImageData2Image(&image, width, height, pixels, length, padCode,
                              precision == 1 ? 1 : 8, t->colourMode, table, scale, offset)) {
    // The image never took the pixels, so they are freed here.
    std::free(pixels);
    return 0;  // a failed wrap leaves the tile without image
  }
  IMG_Attr own = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  IMG_SetImageAttributes(image, &own, 1);
  out->image = image;
  return 0;
}

// JPEG, LZW and deflate tiles: decoded into a buffer that the image takes.
int DecodedTile(HV_TileEntry* out, int width, int height, float scale, float offset,
                const ZXK_CgmColorTable* table, const CVT_TileData* t, int bitonal) {
  int compression = t->compression;
  // An absent parameter reads as -1 and is refused along with any other value but 1.
  if (compression == 7 && Parameter(t->parameters, 0) != 1) return 1;
  if (compression == 8 && (Parameter(t->parameters, 0) != 1 || Parameter(t->parameters, 3) != 1))
    return 1;
  // Of the compressions handled here, bitonal tiles may use only LZW.
  if (bitonal && compression != 8) return 1;
  int direct = !bitonal && t->colourMode == 1;
  int padCode = t->rowPadding >= 1 && t->rowPadding <= 3 ? t->rowPadding : 0;
  int64_t padded, unpadded;
  if (CVT_TileRowBytes(width, height, direct, bitonal ? 0 : 3, padCode, &padded, &unpadded))
    return 1;
  // Sized with padding, because the image reads its rows at the padded pitch.
  int64_t size = padded * height;
  if (size > kMaxPixelBytes) return 1;
  // The buffer has one byte a component, so colour tiles of another precision are refused.
  if (!bitonal && t->precision != 8) return 1;
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
  if (!buffer) return 1;
  int failed;
  if (compression == 7)
    failed =
        CVT_DecodeJpegTile(t->data, t->length, width, height, direct ? 3 : 1, padded, buffer, size);
  else if (compression == 8)
    failed = CVT_DecodeLzwTile(t->data, t->length, buffer, size, bitonal);
  else
    failed = CVT_InflateTile(t->data, t->length, buffer, size);
  IMG_Image* image = nullptr;
  if (!failed) {
    if (bitonal) {
      IMG_Attr attrs[2] = {IMG_AttrPtr(IMG_TAG_BUFFER, buffer),
                           IMG_AttrInt(IMG_TAG_ROW_PADDING, PaddingBits(padCode))};
      failed = IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_BITONAL], width, height, attrs,
                               2) != 0;
    } else {
      // Unlike an uncompressed tile, one whose wrap fails here is reported as failed, which
      // includes padding to 24 bits.
      failed = _CVT_CgmImageData2Image(&image, width, height, buffer, size, padCode, 8,
                                       t->colourMode, table, scale, offset);
    }
  }
  // Decoding and wrapping share this exit: in both cases the buffer is not yet the image's and
  // must be freed here.
  if (failed) {
    std::free(buffer);
    return 1;
  }
  IMG_Attr own = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  IMG_SetImageAttributes(image, &own, 1);
  out->image = image;
  return 0;
}

}  // namespace

// Resolves the colours of a bitonal tile, makes the image by compression type and, for the decoded
// types, keeps a copy of the compressed data beside it. Success does not imply an image:
// compression 0 and 1, and an uncompressed tile that could not be wrapped, give an entry without
// one.
int _CVT_GenericTile2TileGeometry(HV_TileEntry* out, int width, int height, int rotation,
                                  UT_Dict* sheetColors, float scale, float offset,
                                  const ZXK_CgmColorTable* table, const CVT_TileData* t,
                                  int bitonal) {
  if (!out || !t) return 1;
  *out = HV_TileEntry{};
  out->compression = t->compression;
  // Stays in place when the function fails; success replaces it at the end.
  out->flags = 1;
  if (t->length < 0 || (t->length > 0 && !t->data)) return 1;
  // Colour tiles skip this and leave both colour entries null.
  if (bitonal) {
    int32_t bg[3], fg[3];
    if (!TileColour(t->background, table, bg) || !TileColour(t->foreground, table, fg)) return 1;
    if (MappedSheetColor(sheetColors, bg, scale, offset, &out->color1) ||
        MappedSheetColor(sheetColors, fg, scale, offset, &out->color2))
      return 1;
  }
  int result = 0;
  switch (t->compression) {
    case 0:
    case 1:
      break;
    case 2: {
      // This is the only case that applies the rotation; the others produce the image as the tile
      // stores it.
      if (CVT_DecodeT6Tile(t->data, t->length, width, height, rotation, &out->image)) return 1;
      break;
    }
    case 3:
    case 4:
      UT_Diagnostic(
          "[_CVT_GenericTile2TileGeometry] compression 3 and 4 (group 3 fax) not supported\n");
      return 1;
    case 5:
      // Tested here because UncompressedTile does not check the size itself, while the other
      // decoders do.
      if (width <= 0 || height <= 0) return 1;
      result = UncompressedTile(out, width, height, scale, offset, table, t, bitonal);
      break;
    case 6:
      UT_Diagnostic("[_CVT_GenericTile2TileGeometry] compression 6 (run length) not supported\n");
      return 1;
    case 7:
    case 8:
    case 9:
      if (DecodedTile(out, width, height, scale, offset, table, t, bitonal)) return 1;
      break;
    default:
      return 1;
  }
  if (result) return 1;
  // Other values above 7 were refused in the switch, so this means T6, JPEG, LZW and deflate.
  if (t->compression == 2 || t->compression >= 7) {
    out->data = CopyData(t);
    // The image exists already, so it is destroyed before the failure is reported and the caller
    // has nothing to release.
    if (!out->data && t->length > 0) {
      IMG_DestroyImage(out->image);
      out->image = nullptr;
      return 1;
    }
    out->dataSize = t->length;
  }
  out->flags = bitonal ? uint32_t{OB_TILE_BITONAL} : 0u;
  return 0;
}

int CVT_CgmTile2TileGeometry(HV_TileEntry* out, const RTI_Tile* tile, int width, int height,
                             int rotation, UT_Dict* sheetColors, float scale, float offset,
                             const ZXK_CgmColorTable* table) {
  if (!tile) return 1;
  // The values follow the member order of the record, with both bitonal colours left empty. The
  // data is only pointed to here; the shared function copies what it keeps.
  CVT_TileData t{tile->colourMode, tile->compression, tile->rowPadding, tile->precision, {}, {},
                 tile->parameters, tile->length,      tile->data};
  return _CVT_GenericTile2TileGeometry(out, width, height, rotation, sheetColors, scale, offset,
                                       table, &t, 0);
}

int CVT_CgmBitonalTile2TileGeometry(HV_TileEntry* out, const RTI_BitonalTile* tile, int width,
                                    int height, int rotation, UT_Dict* sheetColors, float scale,
                                    float offset, const ZXK_CgmColorTable* table) {
  if (!tile) return 1;
  // A bitonal tile has no precision of its own, so 1 is filled in.
  CVT_TileData t{tile->colourMode, tile->compression, tile->rowPadding, 1,         tile->background,
                 tile->foreground, tile->parameters,  tile->length,     tile->data};
  return _CVT_GenericTile2TileGeometry(out, width, height, rotation, sheetColors, scale, offset,
                                       table, &t, 1);
}
