// Cell arrays and tiles: elements written with our writer, read back and
// converted to images; tiles of every compression against the pixels the
// independent tools wrote; hostile elements fail cleanly.
#include "loader/cvt_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/ut_dict.h"
#include "loader/cvt_points.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "model/ob_metafile.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "tests/loader/cvt_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Triples of red, green and blue: entry 0 is white, 1 black, 2 red and 3 blue. The decoding test's
// bitonal tiles name entries 0 and 1 for background and foreground.
const int32_t kTable[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255};
const ZXK_CgmColorTable kColours{4, kTable};

// Rows of the image, each cut to `rowBytes` bytes.
Bytes Rows(const IMG_Image* image, int rowBytes) {
  // Dropping the bytes between rowBytes and RowBytes lets images of different pitch be compared
  // with the same expected bytes. Spare bits in the last kept byte stay in.
  Bytes out;
  for (int y = 0; y < image->Height; ++y)
    out.insert(out.end(), image->Pixels + static_cast<int64_t>(image->RowBytes) * y,
               image->Pixels + static_cast<int64_t>(image->RowBytes) * y + rowBytes);
  return out;
}

// Keeps each tile that Convert makes in tiles_ and frees its image and data after the test, so a
// test may look at Last() without cleaning up. Tests that call the conversion directly hold their
// own HV_TileEntry and free its image themselves.
class TileTest : public ::testing::Test {
 protected:
  void SetUp() override { colours_ = OB_ColorTableCreate(); }
  void TearDown() override {
    for (HV_TileEntry& t : tiles_) {
      IMG_DestroyImage(t.image);
      std::free(t.data);
    }
    OB_ColorTableDestroy(colours_);
  }

  // Writes a tile array of one tile in binary, reads it back and converts
  // the tile; the conversion's result.
  int Convert(int colourMode, const RTI_Tile* tile, const RTI_BitonalTile* bitonal, int width,
              int height, int cellPath = 0) {
    // The element goes through a real file, so writer and reader take part as well as the
    // conversion. Callers set one of tile and bitonal; the null one is not written.
    std::string path = cvttest::TempPath("cvt_tile");
    bool written = cvttest::WriteMetafile(path, cvttest::BINARY, 0, [&] {
      RTI_TileArray array{};
      array.colourMode = colourMode;
      array.cellPath = cellPath;
      array.tilesInPath = array.tilesInLine = 1;
      array.cellsPerTileInPath = width;
      array.cellsPerTileInLine = height;
      array.cellSizeInPath = array.cellSizeInLine = 1;
      array.imageCellsInPath = width;
      array.imageCellsInLine = height;
      if (CGMW_WriteMode(CGM_E_COLRMODE, colourMode)) return false;
      if (CGMW_WriteBeginTileArray(&array)) return false;
      if (tile && CGMW_WriteTile(tile)) return false;
      if (bitonal && CGMW_WriteBitonalTile(bitonal)) return false;
      return CGMW_WriteNoParam(CGM_E_ENDTILEARRAY) == 0;
    });
    EXPECT_TRUE(written);
    int result = -1;
    // The conversion needs size and rotation along with the tile, but they come with the begin
    // element, so they are kept here until the tile follows. Cell path 1 gives 90 degrees.
    int w = 0, h = 0, rotation = 0;
    EXPECT_TRUE(cvttest::ReadMetafile(path, [&](int code, void* record, int*) {
      if (code == CGM_E_BEGTILEARRAY) {
        auto* a = static_cast<RTI_TileArray*>(record);
        w = a->cellsPerTileInPath;
        h = a->cellsPerTileInLine;
        rotation = a->cellPath * 90;
      }
      // Added before the element's kind is known, since the conversion fills the entry in place,
      // and taken off again for elements that are not tiles. A tile whose conversion fails stays
      // in the list. The entry's address is good just for this call, as the vector may move its
      // entries when it grows.
      tiles_.emplace_back();
      if (code == CGM_E_TILE)
        result = CVT_CgmTile2TileGeometry(&tiles_.back(), static_cast<RTI_Tile*>(record), w, h,
                                          rotation, colours_, 1, 0, &kColours);
      else if (code == CGM_E_BITONALTILE)
        result =
            CVT_CgmBitonalTile2TileGeometry(&tiles_.back(), static_cast<RTI_BitonalTile*>(record),
                                            w, h, rotation, colours_, 1, 0, &kColours);
      else
        tiles_.pop_back();
    }));
    std::remove(path.c_str());
    return result;
  }

  // Needs a tile read by an earlier Convert; the reference may end with the next Convert, which
  // adds to the vector.
  const HV_TileEntry& Last() { return tiles_.back(); }

  UT_Dict* colours_ = nullptr;
  std::vector<HV_TileEntry> tiles_;
};

TEST_F(TileTest, EveryCompressionDecodesToTheToolsPixels) {
  // The lossless compressions must give these pixels back. JPEG does not keep them exactly, so its
  // cases compare with raw fixtures of their own.
  Bytes bitonal = cvttest::Fixture("bitonal.raw"), grey = cvttest::Fixture("grey.raw");
  struct Case {
    const char* name;
    int compression;
    bool bitonal;
    int colourMode;
    const char* data;
    // rowBytes is what a row holds without padding: 24 bitonal cells make 3 bytes, 16 RGB cells
    // 48. The tile of 15 cells has padding 1, so its 15 bytes lie at a pitch of 16.
    int width, height, rowBytes;
    Bytes expected;
    int padding = 0;
  } cases[] = {
      {"T.6", 2, true, 0, "bitonal.t6", 24, 10, 3, bitonal},
      {"LZW bitonal", 8, true, 0, "bitonal.lzw", 24, 10, 3, bitonal},
      {"LZW grey", 8, false, 0, "grey.lzw", 16, 8, 16, grey},
      {"deflate", 9, false, 0, "grey.zlib", 16, 8, 16, grey},
      {"JPEG grey", 7, false, 0, "grey.jpg", 16, 8, 16, cvttest::Fixture("grey.jpg.raw")},
      {"JPEG colour", 7, false, 1, "rgb.jpg", 16, 8, 48, cvttest::Fixture("rgb.jpg.raw")},
      {"JPEG rows of 15 at a pitch of 16", 7, false, 0, "grey15.jpg", 15, 8, 15,
       cvttest::Fixture("grey15.jpg.raw"), 1},
      {"uncompressed bitonal", 5, true, 0, "bitonal.raw", 24, 10, 3, bitonal},
      {"uncompressed grey", 5, false, 0, "grey.raw", 16, 8, 16, grey},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = cvttest::Fixture(c.data);
    ASSERT_FALSE(data.empty());
    int32_t values[4] = {1, 0, 0, 1};
    CGM_SdrMember parameters{6, 4, CGM_SDR_INT, values};
    RTI_Tile tile{
        c.colourMode, c.compression, c.padding, 8, &parameters, static_cast<int>(data.size()),
        data.data()};
    RTI_BitonalTile bt{0,
                       c.compression,
                       0,
                       {0, {0}, 0, 0},
                       {0, {1}, 0, 0},
                       &parameters,
                       static_cast<int>(data.size()),
                       data.data()};
    ASSERT_EQ(Convert(c.colourMode, c.bitonal ? nullptr : &tile, c.bitonal ? &bt : nullptr, c.width,
                      c.height),
              0);
    const HV_TileEntry& t = Last();
    ASSERT_NE(t.image, nullptr);
    EXPECT_EQ(t.image->Width, c.width);
    EXPECT_EQ(t.image->Height, c.height);
    EXPECT_EQ(Rows(t.image, c.rowBytes), c.expected);
    if (c.padding == 1) {
      EXPECT_EQ(t.image->RowBytes, 16);
    }
    EXPECT_EQ(t.flags, c.bitonal ? 1u : 0u);
    // Compressed tiles keep their compressed bytes, unchanged, beside the decoded image; an
    // uncompressed tile has the image alone.
    if (c.compression == 5) {
      EXPECT_EQ(t.data, nullptr);
    } else {
      ASSERT_EQ(t.dataSize, static_cast<int>(data.size()));
      EXPECT_EQ(std::memcmp(t.data, data.data(), data.size()), 0);
    }
    if (c.bitonal) {
      ASSERT_NE(t.color1, nullptr);
      EXPECT_EQ(t.color1->red, 255);  // background: table entry 0, white
      EXPECT_EQ(t.color2->red, 0);
    }
  }
}

TEST_F(TileTest, T6TilesTurnWithTheCellPath) {
  Bytes raw = cvttest::Fixture("bitonal.raw"), t6 = cvttest::Fixture("bitonal.t6");
  // Reads the unturned cell from the raw fixture, 3 bytes a row with the leftmost cell in the
  // highest bit: cell (9, 2) is bit 6 of raw[7].
  auto pixel = [&](int x, int y) { return (raw[y * 3 + x / 8] >> (7 - x % 8)) & 1; };
  for (int rotation : {90, 180, 270, -90}) {
    SCOPED_TRACE(rotation);
    IMG_Image* image = nullptr;
    ASSERT_EQ(
        CVT_DecodeT6Tile(t6.data(), static_cast<int64_t>(t6.size()), 24, 10, rotation, &image), 0);
    // Quarter turns exchange width and height, a half turn keeps 24 x 10. -90 must give the same
    // image as 270.
    bool swap = rotation != 180;
    ASSERT_EQ(image->Width, swap ? 10 : 24);
    ASSERT_EQ(image->Height, swap ? 24 : 10);
    int r = rotation < 0 ? rotation + 360 : rotation;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 24; ++x) {
        // Where source cell (x, y) must land. Cell (0, 0) goes to (0, 23) at 90, the bottom left
        // corner, so the turn is counterclockwise; to (23, 9) at 180 and to (9, 0) at 270.
        int tx = r == 90 ? y : r == 180 ? 23 - x : 9 - y;
        int ty = r == 90 ? 23 - x : r == 180 ? 9 - y : x;
        int got = (image->Pixels[ty * image->RowBytes + tx / 8] >> (7 - tx % 8)) & 1;
        ASSERT_EQ(got, pixel(x, y)) << x << "," << y;
      }
    IMG_DestroyImage(image);
  }
}

TEST_F(TileTest, HostileTilesFailCleanly) {
  Bytes grey = cvttest::Fixture("grey.jpg"), rgb = cvttest::Fixture("rgb.jpg");
  Bytes t6 = cvttest::Fixture("bitonal.t6"), raw = cvttest::Fixture("bitonal.raw");
  // 40 bytes are too few for the uncompressed cases: 16 x 8 cells of 8 bits need 128, and 4 x 4
  // direct cells of 32 bits need 4 * 4 * 3 * 4 = 192.
  Bytes junk(40, 0x5A);
  int32_t one[4] = {1, 0, 0, 1}, zero[4] = {0, 0, 0, 1};
  CGM_SdrMember p1{6, 4, CGM_SDR_INT, one}, p0{6, 4, CGM_SDR_INT, zero};
  // Colour mode 0 expects one component a cell, which is why the RGB JPEG is refused there. The
  // huge deflate tile asks for 2^60 cells, a size that does not fit in 32 bits.
  struct Case {
    const char* name;
    int compression, colourMode, precision, width, height;
    const CGM_SdrMember* parameters;
    Bytes data;
    int padding;
  } cases[] = {
      {"JPEG larger than the tile", 7, 0, 8, 8, 4, &p1, grey, 0},
      {"JPEG of 3 components where 1 is expected", 7, 0, 8, 16, 8, &p1, rgb, 0},
      {"JPEG parameter 0", 7, 0, 8, 16, 8, &p0, grey, 0},
      {"JPEG of precision 4", 7, 0, 4, 16, 8, &p1, grey, 0},
      {"truncated T.6", 2, 0, 8, 24, 10, &p1, Bytes(t6.begin(), t6.begin() + 8), 0},
      {"T.6 garbage", 2, 0, 8, 24, 10, &p1, Bytes(40, 0), 0},
      {"LZW garbage", 8, 0, 8, 16, 8, &p1, junk, 0},
      {"deflate garbage", 9, 0, 8, 16, 8, &p1, junk, 0},
      {"huge deflate tile", 9, 0, 8, 1 << 30, 1 << 30, &p1, junk, 0},
      {"uncompressed rows past the data", 5, 0, 8, 16, 8, &p1, junk, 0},
      {"uncompressed 32-bit rows past the data", 5, 1, 32, 4, 4, &p1, junk, 0},
      {"compression 6", 6, 0, 8, 16, 8, &p1, junk, 0},
      {"compression 10", 10, 0, 8, 16, 8, &p1, junk, 0},
      {"negative size", 9, 0, 8, -16, 8, &p1, junk, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    HV_TileEntry t;
    CVT_TileData d{c.colourMode, c.compression,
                   c.padding,    c.precision,
                   {},           {},
                   c.parameters, static_cast<int>(c.data.size()),
                   c.data.data()};
    EXPECT_EQ(
        _CVT_GenericTile2TileGeometry(&t, c.width, c.height, 0, colours_, 1, 0, &kColours, &d, 0),
        1);
    // A refused tile leaves neither image nor data behind, so there is nothing to free after
    // result 1.
    EXPECT_EQ(t.image, nullptr);
    EXPECT_EQ(t.data, nullptr);
  }
  // Bitonal: JPEG and deflate are not taken, negative indices are refused,
  // an index past the table takes black.
  for (int compression : {7, 9}) {
    HV_TileEntry t;
    CVT_TileData d{0,
                   compression,
                   0,
                   1,
                   {0, {0}, 0, 0},
                   {0, {1}, 0, 0},
                   &p1,
                   static_cast<int>(grey.size()),
                   grey.data()};
    EXPECT_EQ(_CVT_GenericTile2TileGeometry(&t, 16, 8, 0, colours_, 1, 0, &kColours, &d, 1), 1);
  }
  HV_TileEntry t;
  CVT_TileData negative{
      0, 5, 0, 1, {0, {-1}, 0, 0}, {0, {1}, 0, 0}, &p1, static_cast<int>(raw.size()), raw.data()};
  EXPECT_EQ(_CVT_GenericTile2TileGeometry(&t, 24, 10, 0, colours_, 1, 0, &kColours, &negative, 1),
            1);
  // The table has entries 0 to 3, so 9 lies past its end: the tile is still made, unlike the one
  // with index -1.
  CVT_TileData past{
      0, 5, 0, 1, {0, {0}, 0, 0}, {0, {9}, 0, 0}, &p1, static_cast<int>(raw.size()), raw.data()};
  ASSERT_EQ(_CVT_GenericTile2TileGeometry(&t, 24, 10, 0, colours_, 1, 0, &kColours, &past, 1), 0);
  EXPECT_EQ(t.color2->red, 0);
  EXPECT_EQ(t.color2->green, 0);
  IMG_DestroyImage(t.image);
}

TEST_F(TileTest, UncompressedTilesHonourTheirPadding) {
  // 16-bit padded bitonal rows of a 10-pixel tile: 2 bytes a row, while
  // 8-bit padding gives the same bytes; 32-bit padding gives 4.
  Bytes rows = {0xC0, 0x40, 0x80, 0x00, 0x33, 0x00, 0xF0, 0x00};
  for (int padding : {0, 1, 3}) {
    SCOPED_TRACE(padding);
    int pitch = padding == 3 ? 4 : 2;
    Bytes data;
    for (int y = 0; y < 2; ++y) {
      data.insert(data.end(), rows.begin() + 2 * y, rows.begin() + 2 * y + 2);
      // Adds nothing at a pitch of 2 and two zero bytes at a pitch of 4. The conversion has to
      // step over them, or the second row would start inside the padding.
      data.resize(data.size() + pitch - 2);
    }
    HV_TileEntry t;
    CVT_TileData d{0,
                   5,
                   padding,
                   1,
                   {0, {0}, 0, 0},
                   {0, {1}, 0, 0},
                   nullptr,
                   static_cast<int>(data.size()),
                   data.data()};
    ASSERT_EQ(_CVT_GenericTile2TileGeometry(&t, 10, 2, 0, colours_, 1, 0, &kColours, &d, 1), 0);
    ASSERT_NE(t.image, nullptr);
    EXPECT_EQ(Rows(t.image, 2), Bytes(rows.begin(), rows.begin() + 4));
    IMG_DestroyImage(t.image);
  }
  // A colour tile of precision 4 is unpacked, one byte a cell.
  Bytes packed = {0x12, 0x30, 0x45, 0x60};  // rows of 3 cells, 16-bit padded
  HV_TileEntry t;
  // Two cells share a byte, the first in the high half: 0x12 0x30 gives 1, 2, 3 and a spare 0. The
  // second row starts at the next 16 bits with 0x45.
  CVT_TileData d{0, 5, 1, 4, {}, {}, nullptr, 4, packed.data()};
  ASSERT_EQ(_CVT_GenericTile2TileGeometry(&t, 3, 2, 0, colours_, 1, 0, &kColours, &d, 0), 0);
  ASSERT_NE(t.image, nullptr);
  EXPECT_EQ(Rows(t.image, 3), (Bytes{1, 2, 3, 4, 5, 6}));
  IMG_DestroyImage(t.image);
  // Row padding indicator 2 is refused by the wrap: no image.
  Bytes six(6, 1);
  // Six bytes are more than the 2 x 2 cells need, so missing data is not the cause. The result is
  // 0 although no image is made, so a caller has to test t.image as well as the result.
  CVT_TileData d2{0, 5, 2, 8, {}, {}, nullptr, 6, six.data()};
  EXPECT_EQ(_CVT_GenericTile2TileGeometry(&t, 2, 2, 0, colours_, 1, 0, &kColours, &d2, 0), 0);
  EXPECT_EQ(t.image, nullptr);
}

// ---- cell arrays ----------------------------------------------------------

class CellTest : public ::testing::Test {
 protected:
  void SetUp() override { colours_ = OB_ColorTableCreate(); }
  void TearDown() override { OB_ColorTableDestroy(colours_); }
  UT_Dict* colours_ = nullptr;
};

// Builds a cell array that borrows data: the vector must stay alive and keep its size while the
// result is used. length comes from the vector and not from nx and ny, which lets tests describe
// rows that the data doesn't hold. P is (0, 0), Q (nx, ny) and R (nx, 0), which puts the fourth
// corner P + Q - R at (0, ny).
RTI_CellArray Cells(int mode, int nx, int ny, int precision, int representation, Bytes& data) {
  RTI_CellArray c{};
  c.colourMode = mode;
  c.p = {{0}, {0}};
  c.q = {{nx}, {ny}};
  c.r = {{nx}, {0}};
  c.nx = nx;
  c.ny = ny;
  c.precision = precision;
  c.representation = representation;
  c.length = static_cast<int>(data.size());
  c.data = data.data();
  c.rowAlignment = 1;
  c.integerPrecision = 0;
  return c;
}

TEST_F(CellTest, NormalisedCellsOfEveryPrecision) {
  // Run-length rows: {3, 0x90} is a count of 3 and the 4-bit value 9. A run of 5 in a row of 2
  // gives 2 cells, and the pair 0, 0 adds none. With 1-bit cells the second count begins in
  // mid-byte: after the 2 and the top bit of 0x81, the next eight bits are 3 and the bit after
  // them is 0, so the row is 11000, or 0xC0.
  struct Case {
    const char* name;
    int mode, nx, ny, precision, representation;
    // Packed rows: 0x1B split into 2-bit cells is 0, 1, 2, 3. A 16-bit index keeps its low byte,
    // so 0x0105 gives 5, while a direct component is a strength and keeps its high byte, so 0x1234
    // gives 0x12. 32-bit components do the same: 0x80000001 gives 0x80.
    Bytes data;
    int outPrecision;
    // Includes the padding of each row to 16 bits, so three one-byte cells give four bytes.
    Bytes expected;
  } cases[] = {
      {"run-length 4 bits", 0, 3, 1, 4, 0, {3, 0x90}, 8, {9, 9, 9, 0}},
      {"run-length cut at the row end", 0, 2, 2, 8, 0, {5, 7, 0, 0, 1, 1, 1, 2}, 8, {7, 7, 1, 2}},
      {"run-length 1 bit", 0, 5, 1, 1, 0, {2, 0x81, 0x80}, 1, {0xC0, 0}},
      {"packed 4 bits, second row on the next 16 bits",
       0,
       2,
       2,
       4,
       1,
       {0x12, 0, 0x34, 0},
       8,
       {1, 2, 3, 4}},
      {"packed 2 bits", 0, 4, 1, 2, 1, {0x1B, 0}, 8, {0, 1, 2, 3}},
      {"packed 16-bit indices keep their low byte", 0, 1, 1, 16, 1, {0x01, 0x05}, 8, {5, 0}},
      {"packed 16-bit direct keeps the high byte",
       1,
       1,
       1,
       16,
       1,
       {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF},
       8,
       {0x12, 0xAB, 0xFF, 0}},
      {"packed 32-bit direct read whole",
       1,
       1,
       1,
       32,
       1,
       {0x80, 0, 0, 1, 0x40, 0, 0, 0, 0, 0, 0, 0},
       8,
       {0x80, 0x40, 0, 0}},
      {"packed 8 bits kept", 0, 3, 1, 8, 1, {1, 2, 3, 0}, 8, {1, 2, 3, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RTI_CellArray in = Cells(c.mode, c.nx, c.ny, c.precision, c.representation, c.data), out;
    int r = c.representation == 0 ? CVT_CgmRunLengthCells2Packed(&in, &out, 1, 0)
                                  : CVT_CgmPackedCells2Bytes(&in, &out, 1, 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out.precision, c.outPrecision);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), c.expected);
    // Freed for each case, also where 8-bit cells come through unchanged, so the output has to be
    // a buffer of its own and not the input's.
    std::free(out.data);
  }
  // Direct 16-bit cells go through a colour value extent of 0..65535.
  Bytes wide = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
  RTI_CellArray in = Cells(1, 1, 1, 16, 1, wide), out;
  // The scale squeezes 0..65535 into 0..255: 0xFFFF gives 255, and 0x8000, or 32768, gives about
  // 127.5, which is cut to 127.
  ASSERT_EQ(CVT_CgmPackedCells2Bytes(&in, &out, 255.0f / 65535.0f, 0), 0);
  EXPECT_EQ(Bytes(out.data, out.data + 3), (Bytes{255, 127, 0}));
  std::free(out.data);
}

TEST_F(CellTest, HostileCellsFailCleanly) {
  // 4 x 4 packed cells need at least 16 bytes and one 32-bit direct cell 12. Read as a run-length
  // list, these two bytes are a single cell of value 2 where 10000 are wanted.
  Bytes few = {1, 2};
  struct Case {
    const char* name;
    int mode, nx, ny, precision, representation;
  } cases[] = {
      {"packed rows past the data", 0, 4, 4, 8, 1},
      {"packed 32-bit rows past the data", 1, 1, 1, 32, 1},
      {"run-length data ends before the rows", 0, 100, 100, 8, 0},
      {"precision 3", 0, 1, 1, 3, 1},
      {"negative count", 0, -1, 1, 8, 1},
      {"huge counts", 0, 1 << 30, 1 << 30, 8, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing of out is freed after a failure, so a refusal must not leave a buffer behind in it.
    RTI_CellArray in = Cells(c.mode, c.nx, c.ny, c.precision, c.representation, few), out;
    EXPECT_EQ(c.representation == 0 ? CVT_CgmRunLengthCells2Packed(&in, &out, 1, 0)
                                    : CVT_CgmPackedCells2Bytes(&in, &out, 1, 0),
              1);
  }
  HV_CellArrayObject record{};
  // Zero columns give 2 and not 1, which lets a caller tell an empty array from a broken one.
  RTI_CellArray none = Cells(0, 0, 3, 8, 1, few);
  EXPECT_EQ(CVT_CgmCellArray2CellArray(&record, nullptr, nullptr, colours_, &none, 0, &kColours, 0,
                                       1, nullptr, 1, 0),
            2);
  // Normalised cells shorter than their rows are not wrapped.
  Bytes short8 = {1, 2, 3};
  RTI_CellArray cut = Cells(0, 4, 4, 8, 1, short8);
  // The bytes are not set, because the length of 3 alone must lead to the refusal of 4 x 4 cells.
  // The buffer stays with the caller after the failure and is freed here.
  cut.data = static_cast<unsigned char*>(std::malloc(3));
  EXPECT_EQ(CVT_CgmCellArray2CellArray(&record, nullptr, nullptr, colours_, &cut, 0, &kColours, 0,
                                       1, nullptr, 1, 0),
            1);
  std::free(cut.data);
  IMG_Image* image = nullptr;
  EXPECT_EQ(_CVT_CgmImageData2Image(&image, 4, 4, few.data(), 2, 0, 1, 1, &kColours, 1, 0), 1);
}

TEST_F(CellTest, CellArraysReadInBothEncodingsBecomeRasters) {
  for (int encoding : {cvttest::BINARY, cvttest::CLEAR_TEXT}) {
    SCOPED_TRACE(encoding);
    std::string path = cvttest::TempPath("cvt_cells");
    Bytes cells = {0, 1, 2, 0, 3, 2, 1, 0};  // 3 x 2 indexed, rows padded to 16 bits
    ASSERT_TRUE(cvttest::WriteMetafile(path, encoding, 0, [&] {
      RTI_CellArray c = Cells(0, 3, 2, 8, 1, cells);
      c.p = {{10}, {20}};
      c.q = {{40}, {0}};
      c.r = {{40}, {20}};
      return CGMW_WriteCellArray(&c) == 0;
    }));
    // An ASSERT inside the lambda leaves just the lambda, so a result still at -1 is what shows
    // that the conversion did not run.
    int result = -1;
    HV_CellArrayObject record{};
    ASSERT_TRUE(cvttest::ReadMetafile(path, [&](int code, void* r, int*) {
      if (code != CGM_E_CELLARRAY) return;
      RTI_CellArray normal;
      ASSERT_EQ(CVT_CgmPackedCells2Bytes(static_cast<RTI_CellArray*>(r), &normal, 1, 0), 0);
      const int32_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
      // The colours go in as black, then white, and end up in color2 and color1 in that order. The
      // factor 2.0 scales the corners: P's x of 10 becomes 20.
      result = CVT_CgmCellArray2CellArray(&record, black, white, colours_, &normal, 0, &kColours, 1,
                                          2.0, nullptr, 1, 0);
      std::free(normal.data);  // only read: the raster keeps its own copy
    }));
    std::remove(path.c_str());
    ASSERT_EQ(result, 0);
    const OB_CellArrayGeometry& g = record.geometry;
    EXPECT_EQ(g.nx, 3);
    EXPECT_EQ(g.ny, 2);
    EXPECT_FLOAT_EQ(g.corner1.x, 20);
    EXPECT_FLOAT_EQ(g.corner2.x, 80);
    EXPECT_FLOAT_EQ(g.corner3.y, 40);
    // D = P + Q - R.
    EXPECT_FLOAT_EQ(g.corner4.x, 20);
    // For x that is 10 + 40 - 40 = 10, doubled to 20; for y it is 20 + 0 - 20 = 0.
    EXPECT_FLOAT_EQ(g.corner4.y, 0);
    ASSERT_NE(g.raster, nullptr);
    IMG_Image* image = RAS_ToImage(g.raster);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 3);
    EXPECT_EQ(image->Height, 2);
    IMG_DestroyImage(image);
    ASSERT_NE(g.color2, nullptr);
    EXPECT_EQ(g.color2->red, 0);
    EXPECT_EQ(g.color1->red, 255);
    RAS_Release(g.raster);
  }
}

// Cell arrays made one after another take the sheet's entries of their two
// colours that the table's own search gives (kept in step on a second,
// equal table), also when another entry was found last, an entry was
// recoloured or the table is a new one; and their palette follows the
// colour table's entries as they change.
TEST_F(CellTest, CellArraysFollowTheSheetsColoursAndTheirTable) {
  UT_Dict* reference = OB_ColorTableCreate();
  for (UT_Dict* t : {colours_, reference}) {
    // With two names for one colour, a search by colour could give either, so the checks further
    // down compare names: comparing red, green and blue would miss a wrong pick.
    ASSERT_TRUE(OB_ColorTableAdd(t, 9, 9, 9, "one", nullptr));
    ASSERT_TRUE(OB_ColorTableAdd(t, 9, 9, 9, "two", nullptr));  // the same colour again
  }
  int32_t rgb[] = {255, 0, 0, 0, 0, 255};
  // Cell 0 has index 1, so the colour that make gives back is entry 1 of the palette, blue at
  // first.
  Bytes cells = {1, 0};  // 2 x 1, padded to 16 bits
  const int32_t grey[3] = {9, 9, 9}, white[3] = {255, 255, 255};
  // Makes a cell array; checks its colours against the reference table's
  // search and gives the red, green, blue of its cell 0.
  auto make = [&](UT_Dict* sheet, unsigned long edits) {
    HV_CellArrayObject record{};
    RTI_CellArray c = Cells(0, 2, 1, 8, 1, cells);
    const ZXK_CgmColorTable table{2, rgb, edits};
    EXPECT_EQ(
        CVT_CgmCellArray2CellArray(&record, grey, white, sheet, &c, 0, &table, 0, 1, nullptr, 1, 0),
        0);
    OB_ColorEntry* expected[2] = {};
    for (int i = 0; i < 2; ++i) {
      const int32_t* want = i == 0 ? grey : white;
      // The conversion adds a colour that the sheet lacks. The reference table must get it too, or
      // the two tables would drift apart and later searches would differ.
      if (!OB_ColorTableFindRGB(reference, want[0], want[1], want[2], &expected[i]))
        OB_ColorTableAdd(reference, want[0], want[1], want[2], nullptr, &expected[i]);
    }
    EXPECT_STREQ(record.geometry.color2->name, expected[0]->name);
    EXPECT_STREQ(record.geometry.color1->name, expected[1]->name);
    IMG_ColorMap* map = nullptr;
    EXPECT_EQ(RAS_GetColorMap(record.geometry.raster, &map), 1);
    std::vector<int> colour;
    for (int k = 0; map && k < 3; ++k) colour.push_back(map->Planes[k][1]);
    IMG_DestroyColorMap(map);
    RAS_Release(record.geometry.raster);
    return colour;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(make(colours_, ZXK_ColorTablesEdits()), (std::vector<int>{0, 0, 255}));
  }
  // The same steps on both tables: a recoloured entry, another entry found
  // last, the entry given its colour back.
  const std::vector<std::function<void(UT_Dict*)>> steps = {
      [](UT_Dict* t) { OB_ColorTableSetRGB(t, "one", 1, 2, 3); },
      [](UT_Dict* t) {
        OB_ColorEntry* e = nullptr;
        OB_ColorTableFind(t, "two", &e);
      },
      [](UT_Dict* t) { OB_ColorTableSetRGB(t, "one", 9, 9, 9); },
  };
  // While "one" is (1, 2, 3), grey can be found as "two" alone; after the last step both names fit
  // again. Two calls follow each step, since the second one meets whatever the first left behind.
  for (const auto& step : steps) {
    for (UT_Dict* t : {colours_, reference}) step(t);
    make(colours_, ZXK_ColorTablesEdits());
    make(colours_, ZXK_ColorTablesEdits());
  }
  // A new table, its entries in the other order.
  for (UT_Dict** t : {&colours_, &reference}) {
    // colours_ itself is replaced, so TearDown destroys the new table. The new table may land at
    // the old one's address, so the address alone cannot show that earlier entries are gone.
    OB_ColorTableDestroy(*t);
    *t = OB_ColorTableCreate();
    ASSERT_TRUE(OB_ColorTableAdd(*t, 9, 9, 9, "two", nullptr));
    ASSERT_TRUE(OB_ColorTableAdd(*t, 255, 255, 255, "white", nullptr));
    ASSERT_TRUE(OB_ColorTableAdd(*t, 9, 9, 9, "one", nullptr));
  }
  make(colours_, ZXK_ColorTablesEdits());
  make(colours_, ZXK_ColorTablesEdits());
  // The colour table's entries changed in place: told by a changed count of
  // edits, or found by comparing when the count is not known.
  rgb[3] = 0, rgb[4] = 255, rgb[5] = 0;
  // Has to come after the entries change and before the count is read: the table keeps its
  // address, and with the old count nothing would tell that its entries differ.
  ZXK_ColorTablesChanged();
  EXPECT_EQ(make(colours_, ZXK_ColorTablesEdits()), (std::vector<int>{0, 255, 0}));
  rgb[3] = rgb[4] = rgb[5] = 7;
  EXPECT_EQ(make(colours_, 0), (std::vector<int>{7, 7, 7}));
  OB_ColorTableDestroy(reference);
}

TEST_F(CellTest, ColourMapsGoThroughTheColourValueExtent) {
  // The entries are (65535, 0, 10) and (10, 65535, 0), in an extent from 10 to 65535. Red of entry
  // 0 gives (65535 - 10) * 255 / 65525 = 255.
  const int32_t wide[] = {65535, 0, 10, 10, 65535, 0};
  ZXK_CgmColorTable table{2, wide};
  uint8_t* planes = nullptr;
  ASSERT_EQ(CVT_BuildColorMapPlanes(&table, 2, 255.0f / 65525.0f, 10, &planes), 0);
  EXPECT_EQ(planes[0], 255);  // red of entry 0
  EXPECT_EQ(planes[1], 0);    // red of entry 1: the minimum maps to 0
  // The planes lie one after another, each as long as the count of entries, so green of entry 1 is
  // at 1 * 2 + 1.
  EXPECT_EQ(planes[2 + 1], 255);
  std::free(planes);
  Bytes pixels = {0, 1};
  IMG_Image* image = nullptr;
  // The image's own map must go through the same scale and offset, so red of entry 0 is 255 there
  // too.
  ASSERT_EQ(_CVT_CgmImageData2Image(&image, 2, 1, pixels.data(), 2, 0, 8, 0, &table,
                                    255.0f / 65525.0f, 10),
            0);
  ASSERT_NE(image->ColorMap, nullptr);
  EXPECT_EQ(image->ColorMap->Size, 2);
  EXPECT_EQ(image->ColorMap->Planes[0][0], 255);
  IMG_DestroyImage(image);
}

}  // namespace
