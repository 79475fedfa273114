// Cell arrays and tiles for export: row packing and run-length lists, and
// tiles of every compression encoded and decoded again to the same colours.
#include "loader/cvt_cells_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "loader/cvt_cells.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/img_jpeg.h"

namespace {

using Rgb = std::array<int, 3>;

// One row per component, one column per index: entry 2 is red 10, green 200, blue 30. The same
// values feed the images' maps and the table handed to the reader, which is why indexed tiles can
// be compared by colour after the round trip.
const uint8_t kPlanes[3][4] = {{0, 255, 10, 200}, {0, 0, 200, 100}, {0, 0, 30, 50}};

IMG_ColorMap* FourColours() {
  const uint8_t* planes[3] = {kPlanes[0], kPlanes[1], kPlanes[2]};
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_SIZE2, 4),
                            IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* map = nullptr;
  EXPECT_EQ(IMG_CreateColorMap(&map, attrs, 3), 0);
  return map;
}

// An image whose cells the function gives (byte per component; 0 or 1 for
// bitonal images).
IMG_Image* MakeImage(int format, int w, int h, int padBits, const std::function<Rgb(int, int)>& f) {
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ROW_PADDING, padBits), {}};
  int n = 1;
  IMG_ColorMap* map = nullptr;
  if (format == IMG_FMT_INDEXED8) {
    map = FourColours();
    attrs[n++] = IMG_AttrPtr(IMG_TAG_COLORMAP, map);
  }
  IMG_Image* image = nullptr;
  EXPECT_EQ(IMG_CreateImage(&image, &IMG_StandardFormats[format], w, h, attrs, n), 0);
  // The local handle ends here while CellRgb reads image->ColorMap much later, so the tests count
  // on the image keeping its map alive by itself. For the other formats map is still null.
  IMG_DestroyColorMap(map);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb v = f(x, y);
      uint8_t* row = image->Pixels + static_cast<int64_t>(image->RowBytes) * y;
      if (format == IMG_FMT_BITONAL) {
        // The highest bit of a byte is its leftmost cell: x = 9 sets 0x40 in row[1]. Bits are set
        // but not cleared, so a 0 cell keeps what the new image holds there.
        if (v[0]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (format == IMG_FMT_RGB24) {
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<uint8_t>(v[k]);
      } else {
        row[x] = static_cast<uint8_t>(v[0]);
      }
    }
  return image;
}

// The colour of a cell: bitonal cells 0 or 1, indexed ones through the map.
Rgb CellRgb(const IMG_Image* image, int x, int y) {
  const uint8_t* row = image->Pixels + static_cast<int64_t>(image->RowBytes) * y;
  switch (IMG_GetFormatId(image)) {
    case IMG_FMT_BITONAL: {
      int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      return {bit, bit, bit};
    }
    case IMG_FMT_RGB24:
      return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    default: {
      const IMG_ColorMap* map = image->ColorMap;
      int i = row[x];
      // -1 is no component value, so a decoded image without a map, or with an index past its end,
      // can't match a source colour at the tolerance of 0 that indexed tiles have.
      if (!map || i >= map->Size) return {-1, -1, -1};
      return {map->Planes[0][i], map->Planes[1][i], map->Planes[2][i]};
    }
  }
}

// Gives indices 0 to 3. As 37 % 4 is 1, the index changes at each step along a row: row 0 runs 0,
// 1, 2, 3, 0 and row 1 starts at 3, since 11 % 4 is 3. Cells shifted by one therefore show up.
Rgb Pattern(int x, int y) {
  return {(x * 37 + y * 11) % 4, 0, 0};
}

// Changes by 3 a column and 2 a row, gentle enough for JPEG to stay close to: a 13 x 7 tile has
// red 100 to 136 and green 80 to 92.
Rgb Smooth(int x, int y) {
  return {100 + 3 * x, 80 + 2 * y, 60};
}

TEST(CellExport, OneBitRowsArePackedAndInverted) {
  // A row of width 10: the first byte and the first two bits of the second.
  uint8_t rows[4] = {0x0F, 0x00, 0xAA, 0xC0};  // 16-bit padded pitch
  uint8_t* packed = nullptr;
  int64_t length = 0;
  ASSERT_EQ(CVT_PackTileRows(rows, 10, 2, 0, 0, 1, &packed, &length), 0);
  ASSERT_EQ(length, 4);
  // In the second byte just two bits belong to the row, so 0x00 becomes 0xC0 and not 0xFF: the six
  // spare bits are 0 after the inversion. Likewise 0xC0 in the second row becomes 0x00.
  EXPECT_EQ(packed[0], 0xF0);
  EXPECT_EQ(packed[1], 0xC0);
  EXPECT_EQ(packed[2], 0x55);
  EXPECT_EQ(packed[3], 0x00);
  std::free(packed);
}

// Counts are two bytes, high byte first: 300 is 0x012C. 70000 does not fit, so a run of 65535 is
// followed by one of 70000 - 65535 = 4465, which is 0x1171. Those six bytes already end on 16 bits
// and get no padding.
TEST(CellExport, RunLengthRowsSplitAtTheLargestCount) {
  struct Case {
    int width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {300, {0x01, 0x2C, 7, 0}},                // one run, row padded to 16 bits
      {70000, {0xFF, 0xFF, 7, 0x11, 0x71, 7}},  // 65535, then the rest
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row(static_cast<size_t>(c.width), 7);
    uint8_t* out = nullptr;
    int64_t length = 0;
    ASSERT_EQ(CVT_EncodeRunLengthRows(row.data(), c.width, 1, c.width, 8, 1, 2, &out, &length), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.expected) << c.width;
    std::free(out);
  }
}

// Every compression of colour and bitonal tiles decodes again to the
// colours it was made from.
TEST(CellExport, TilesOfEveryCompressionDecodeToTheSameColours) {
  // JPEG (7) is the one lossy case below and may differ by 6 in a component; the high quality
  // keeps it inside that limit. The other cases must match exactly.
  JPG_SetQuality(100);
  struct Case {
    int format;
    int compression;
    int padBits;
    int tolerance;
  } cases[] = {
      {IMG_FMT_INDEXED8, 5, 16, 0}, {IMG_FMT_INDEXED8, 8, 32, 0}, {IMG_FMT_INDEXED8, 9, 16, 0},
      {IMG_FMT_INDEXED8, 9, 32, 0}, {IMG_FMT_RGB24, 5, 16, 0},    {IMG_FMT_RGB24, 8, 8, 0},
      {IMG_FMT_RGB24, 9, 32, 0},    {IMG_FMT_RGB24, 7, 16, 6},    {IMG_FMT_BITONAL, 2, 16, 0},
      {IMG_FMT_BITONAL, 5, 16, 0},  {IMG_FMT_BITONAL, 8, 32, 0},
  };
  UT_Dict* colours = OB_ColorTableCreate();
  OB_ColorEntry *black = nullptr, *white = nullptr;
  OB_ColorTableAdd(colours, 0, 0, 0, "black", &black);
  OB_ColorTableAdd(colours, 255, 255, 255, "white", &white);
  int32_t rgb[12];
  // Turns the planes into triples, one entry after another: entry 2 fills rgb[6] to rgb[8] with
  // 10, 200, 30.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = kPlanes[k][i];
  ZXK_CgmColorTable table{4, rgb};
  // 13 cells leave spare bits in bitonal rows and need padding in indexed ones (14 bytes at 16
  // bits, 16 at 32), so a wrong pitch shows.
  const int w = 13, h = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " compression " << c.compression
                                    << " padding " << c.padBits);
    bool bitonal = c.format == IMG_FMT_BITONAL;
    auto cells = c.format == IMG_FMT_RGB24 ? Smooth : Pattern;
    HV_TileEntry tile{};
    tile.compression = c.compression;
    tile.image = MakeImage(c.format, w, h, c.padBits, [&](int x, int y) {
      Rgb v = cells(x, y);
      if (bitonal) v[0] &= 1;
      return v;
    });
    tile.color1 = white;
    tile.color2 = black;
    tile.flags = bitonal ? uint32_t{OB_TILE_BITONAL} : 0u;
    HV_TileEntry back{};
    if (bitonal) {
      CVT_ExportBitonalTile out;
      CVT_ExportColorList list{2, nullptr};
      ASSERT_EQ(CVT_BitonalTile2TileGeometry(&out, &tile, 1.0f, 0.0f, &list, 1), 0);
      ASSERT_EQ(
          CVT_CgmBitonalTile2TileGeometry(&back, &out.tile, w, h, 0, colours, 1.0f, 0.0f, &table),
          0);
      // Freed before the comparison, so the decoded image must not lean on the exported tile's
      // buffers. The colour branch does the same.
      CVT_FreeExportBitonalTile(&out);
    } else {
      CVT_ExportTile out;
      ASSERT_EQ(CVT_TileGeometry2CGMTile(&out, &tile, c.format == IMG_FMT_RGB24), 0);
      // Deflate compresses exactly the packed rows it declares.
      if (c.compression == 9) {
        EXPECT_EQ(out.tile.rowPadding, 0);
      }
      if (c.compression == 8) {
        EXPECT_EQ(out.parameters.member.count, 6);
        EXPECT_EQ(out.parameters.values[1], 8);
      }
      ASSERT_EQ(CVT_CgmTile2TileGeometry(&back, &out.tile, w, h, 0, colours, 1.0f, 0.0f, &table),
                0);
      CVT_FreeExportTile(&out);
    }
    ASSERT_NE(back.image, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Bitonal cells are compared as bits, so color1 and color2 have no part in this check.
        Rgb a = CellRgb(tile.image, x, y), b = CellRgb(back.image, x, y);
        for (int k = 0; k < 3; ++k)
          ASSERT_LE(std::abs(a[k] - b[k]), c.tolerance) << x << "," << y << " component " << k;
      }
    // Export leaves tile.image with the test, which destroys it along with the decoded image.
    IMG_DestroyImage(tile.image);
    IMG_DestroyImage(back.image);
    std::free(back.data);
  }
  OB_ColorTableDestroy(colours);
}

TEST(CellExport, RefusalsLeaveTheTileAsItWas) {
  HV_TileEntry indexed{};
  indexed.compression = 7;
  indexed.image = MakeImage(IMG_FMT_INDEXED8, 4, 4, 16, Pattern);
  CVT_ExportTile colour;
  EXPECT_EQ(CVT_TileGeometry2CGMTile(&colour, &indexed, 0), 1);
  HV_TileEntry bitonal{};
  bitonal.compression = 9;
  bitonal.flags = OB_TILE_BITONAL;
  bitonal.image = MakeImage(IMG_FMT_BITONAL, 4, 4, 16, Pattern);
  CVT_ExportBitonalTile out;
  EXPECT_EQ(CVT_BitonalTile2TileGeometry(&out, &bitonal, 1.0f, 0.0f, nullptr, 1), 1);
  // The image must outlive the refusal, as the same tile is exported again below with compression
  // 5.
  EXPECT_NE(bitonal.image, nullptr);
  // Bitonal colours with scale 1 and offset 0 are the entries' components.
  OB_ColorEntry fg{nullptr, 10, 20, 30}, bg{nullptr, 200, 210, 220};
  bitonal.compression = 5;
  bitonal.color1 = &bg;
  bitonal.color2 = &fg;
  ASSERT_EQ(CVT_BitonalTile2TileGeometry(&out, &bitonal, 1.0f, 0.0f, nullptr, 1), 0);
  // The foreground comes from color2 and the background from color1.
  EXPECT_EQ(out.tile.foreground.red, 10);
  EXPECT_EQ(out.tile.background.blue, 220);
  CVT_FreeExportBitonalTile(&out);
  IMG_DestroyImage(indexed.image);
  IMG_DestroyImage(bitonal.image);
}

// Packed and run-length cell arrays read back as the image's rows; rows
// padded to 24 bits are refused.
TEST(CellExport, CellArraysOfBothRepresentationsReadBack) {
  struct Case {
    int format;
    int representation;
    int padBits;
  } cases[] = {{IMG_FMT_INDEXED8, 1, 8}, {IMG_FMT_INDEXED8, 0, 32}, {IMG_FMT_RGB24, 1, 32},
               {IMG_FMT_RGB24, 0, 16},   {IMG_FMT_BITONAL, 1, 8},   {IMG_FMT_BITONAL, 0, 16}};
  const int w = 11, h = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << c.format << " representation " << c.representation);
    auto cells = c.format == IMG_FMT_RGB24 ? Smooth : Pattern;
    HV_CellArrayObject record{};
    record.geometry.nx = w;
    record.geometry.ny = h;
    record.geometry.compression = c.representation;
    record.geometry.image = MakeImage(c.format, w, h, c.padBits, [&](int x, int y) {
      Rgb v = cells(x, y);
      if (c.format == IMG_FMT_BITONAL) v[0] &= 1;
      return v;
    });
    bool direct = c.format == IMG_FMT_RGB24;
    CVT_ExportCells out;
    ASSERT_EQ(CVT_CellArray2CgmCellArray(&out, 0, 1, 1.0, direct, &record, 1), 0);
    RTI_CellArray normalised{};
    out.cells.integerPrecision = 1;
    if (c.representation == 0)
      ASSERT_EQ(CVT_CgmRunLengthCells2Packed(&out.cells, &normalised, 1.0f, 0.0f), 0);
    else
      ASSERT_EQ(CVT_CgmPackedCells2Bytes(&out.cells, &normalised, 1.0f, 0.0f), 0);
    const IMG_Image* image = record.geometry.image;
    // Normalised rows end on 16 bits. With w = 11 that is 2 bytes for bitonal rows, 33 + 1 = 34
    // for RGB and 11 + 1 = 12 for indexed ones; the + 1 holds for odd widths. The comparison
    // leaves out the padding, and for bitonal rows looks at the first byte, cells 0 to 7.
    int64_t rowBytes = c.format == IMG_FMT_BITONAL ? 2 : (direct ? 3 * w + 1 : w + 1);
    for (int y = 0; y < h; ++y)
      EXPECT_EQ(std::memcmp(normalised.data + rowBytes * y,
                            image->Pixels + static_cast<int64_t>(image->RowBytes) * y,
                            c.format == IMG_FMT_BITONAL ? 1 : (direct ? 3 * w : w)),
                0)
          << "row " << y;
    std::free(normalised.data);
    CVT_FreeExportCells(&out);
    IMG_DestroyImage(record.geometry.image);
  }
  HV_CellArrayObject padded{};
  padded.geometry.nx = 3;
  padded.geometry.ny = 2;
  padded.geometry.compression = 1;
  // Three one-byte cells fill 24 bits exactly, so the image itself can be made and the refusal
  // comes from the export.
  padded.geometry.image = MakeImage(IMG_FMT_INDEXED8, 3, 2, 24, Pattern);
  CVT_ExportCells out;
  EXPECT_EQ(CVT_CellArray2CgmCellArray(&out, 0, 1, 1.0, 0, &padded, 1), 1);
  IMG_DestroyImage(padded.geometry.image);
}

}  // namespace
