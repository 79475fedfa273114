// The 20 built-in fill patterns: their names, sizes and cell pictures.
#include <cstdint>

#include "model/ob_color.h"

namespace {

// Cell pictures of the built-in fill patterns, one word per row with the
// leftmost cell in the highest bit of the row width.
constexpr uint32_t kZip100Rows[16] = {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                      0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                      0xffff, 0xffff, 0xffff, 0xffff};
// A full row alternates with a row of every second cell, so 48 of each 64 cells are black, 75 per
// cent. The picture repeats every two cells both ways and so tiles without a seam.
constexpr uint32_t kZip75Rows[32] = {
    0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555,
    0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555,
    0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555,
    0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555, 0xffffffff, 0x55555555};
// Rows of 12, 8, 12 and 8 black cells out of 16 give 40 of 64, or 62.5 per cent. The white cells
// of 0xeeee and 0xbbbb lie two columns apart, so they do not line up into stripes.
constexpr uint32_t kZip63Rows[16] = {0xeeee, 0x5555, 0xbbbb, 0x5555, 0xeeee, 0x5555,
                                     0xbbbb, 0x5555, 0xeeee, 0x5555, 0xbbbb, 0x5555,
                                     0xeeee, 0x5555, 0xbbbb, 0x5555};
// A checkerboard: 0xaaaa starts with a black cell and 0x5555 with a white one, so the number of
// rows must stay even for the tiles to join.
constexpr uint32_t kZip50Rows[16] = {0xaaaa, 0x5555, 0xaaaa, 0x5555, 0xaaaa, 0x5555,
                                     0xaaaa, 0x5555, 0xaaaa, 0x5555, 0xaaaa, 0x5555,
                                     0xaaaa, 0x5555, 0xaaaa, 0x5555};
// Rows of 8, 4, 8 and 4 black cells give 24 of 64, or 37.5 per cent.
constexpr uint32_t kZip38Rows[16] = {0xaaaa, 0x4444, 0xaaaa, 0x1111, 0xaaaa, 0x4444,
                                     0xaaaa, 0x1111, 0xaaaa, 0x4444, 0xaaaa, 0x1111,
                                     0xaaaa, 0x4444, 0xaaaa, 0x1111};
constexpr uint32_t kZip25Rows[16] = {0xaaaa, 0x0, 0xaaaa, 0x0, 0xaaaa, 0x0, 0xaaaa, 0x0,
                                     0xaaaa, 0x0, 0xaaaa, 0x0, 0xaaaa, 0x0, 0xaaaa, 0x0};
// Four black cells in every second row make 8 of 64, or 12.5 per cent; 0x2222 sets its cells
// midway between those of 0x8888.
constexpr uint32_t kZip12Rows[16] = {0x8888, 0x0, 0x2222, 0x0, 0x8888, 0x0, 0x2222, 0x0,
                                     0x8888, 0x0, 0x2222, 0x0, 0x8888, 0x0, 0x2222, 0x0};
// Each row down to row 8 is the one above turned right by one cell, with wrap; the rows after it
// turn back left. Row 15 turned left once more gives row 0, which closes the tile.
constexpr uint32_t kZigzagRows[16] = {0xc183, 0xe0c1, 0xf060, 0x7830, 0x3c18, 0x1e0c,
                                      0xf06,  0x783,  0x83c1, 0x783,  0xf06,  0x1e0c,
                                      0x3c18, 0x7830, 0xf060, 0xe0c1};
// Leading zeros are dropped, so 0x1ff8 is a bar in the right half and 0x1ff80000 the same bar in
// the left. Rows 16 to 31 are rows 0 to 15 with their 16-bit halves swapped: an edit to one half
// needs its counterpart in the other.
constexpr uint32_t kZerosAndCrossesRows[32] = {
    0x0,        0x0,        0x1ff80000, 0x10081008, 0x10080810, 0x10080420, 0x10080240, 0x10080180,
    0x10080180, 0x10080240, 0x10080420, 0x10080810, 0x1ff81008, 0x0,        0x0,        0x0,
    0x0,        0x0,        0x1ff8,     0x10081008, 0x8101008,  0x4201008,  0x2401008,  0x1801008,
    0x1801008,  0x2401008,  0x4201008,  0x8101008,  0x10081ff8, 0x0,        0x0,        0x0};
// Bands two cells wide move left by one cell a row, with wrap, and come round after eight rows:
// 0x6060 turned left is 0xc0c0 again.
constexpr uint32_t kSteelRows[16] = {0xc0c0, 0x8181, 0x303, 0x606, 0xc0c, 0x1818, 0x3030, 0x6060,
                                     0xc0c0, 0x8181, 0x303, 0x606, 0xc0c, 0x1818, 0x3030, 0x6060};
constexpr uint32_t kFlexibleRows[16] = {0x0, 0x0, 0x0, 0xe0e0, 0x7373, 0xc0c, 0x0, 0x0,
                                        0x0, 0x0, 0x0, 0xe0e0, 0x7373, 0xc0c, 0x0, 0x0};
// Apart from row 14, the lower eight rows are the upper eight shifted by eight cells with wrap:
// 0xf007 in row 0 becomes 0x07f0 in row 8.
constexpr uint32_t kFishScaleRows[16] = {0xf007, 0x4001, 0x4001, 0x4001, 0x6003, 0x3006,
                                         0x380e, 0xff8,  0x7f0,  0x140,  0x140,  0x140,
                                         0x360,  0x630,  0x1c1c, 0xf80f};
// Each dash is five rows long and shares its end row with the start of the next, four cells to the
// right. The dash at cell 12 runs from row 12 over the tile's edge into row 0, hence 0x8008 there.
constexpr uint32_t kDashedVerticalRows[16] = {0x8008, 0x8000, 0x8000, 0x8000, 0x8800, 0x800,
                                              0x800,  0x800,  0x880,  0x80,   0x80,   0x80,
                                              0x88,   0x8,    0x8,    0x8};
// Two dashes of five cells step left going down, from cell 4 to cell 0 and from cell 12 to cell 8,
// with three empty rows after each.
constexpr uint32_t kDashedRightDiagonalRows[16] = {0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x0,
                                                   0x0,   0x0,    0x8,    0x10,   0x20,   0x40,
                                                   0x80,  0x0,    0x0,    0x0};
constexpr uint32_t kDashedLeftDiagonalRows[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x0,
                                                  0x0,    0x0,    0x80,   0x40,   0x20,  0x10,
                                                  0x8,    0x0,    0x0,    0x0};
// The exact complement of kBricksVerticalRows, word for word: 0x00001fff here is 0xffffe000 there.
// A change to one has to be made to both to keep them a pair.
constexpr uint32_t kBricksVerticalFilledRows[32] = {
    0x1fff,     0x1fff,     0x1fff,     0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff,
    0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff,
    0x1fff0000, 0x1fff0000, 0x1fff0000, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff,
    0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff, 0x1fff1fff};
// kBricksRows with rows and columns exchanged: bricks 13 cells wide and 29 high, the two columns
// offset by half a tile.
constexpr uint32_t kBricksVerticalRows[32] = {
    0xffffe000, 0xffffe000, 0xffffe000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000,
    0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000,
    0xe000ffff, 0xe000ffff, 0xe000ffff, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000,
    0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000, 0xe000e000};
// The complement of kBricksRows, so the bricks are black and the joints white.
constexpr uint32_t kBricksFilledRows[32] = {
    0x0,        0x0,        0x0,        0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff,
    0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff, 0x1fffffff,
    0x0,        0x0,        0x0,        0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff,
    0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff, 0xffff1fff};
// Joints are three cells thick. The upright joint is at cells 0 to 2 in the upper course and, as
// 0xe000 of a 32-cell row, at cells 16 to 18 in the lower one.
constexpr uint32_t kBricksRows[32] = {
    0xffffffff, 0xffffffff, 0xffffffff, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000,
    0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000, 0xe0000000,
    0xffffffff, 0xffffffff, 0xffffffff, 0xe000,     0xe000,     0xe000,     0xe000,     0xe000,
    0xe000,     0xe000,     0xe000,     0xe000,     0xe000,     0xe000,     0xe000,     0xe000};
// Quarters of eight by eight cells alternate between lines across (0xff on even rows) and upright
// lines (0x55); rows 8 to 15 swap the two halves of rows 0 to 7.
constexpr uint32_t kBasketWeaveRows[16] = {0xff55, 0x55,   0xff55, 0x55,   0xff55, 0x55,
                                           0xff55, 0x0,    0x55ff, 0x5500, 0x55ff, 0x5500,
                                           0x55ff, 0x5500, 0x55ff, 0x0};

// One word per cell, row by row from the top, 1 black and 0 white.
template <int W, int H>
struct CellPicture {
  // An array cannot be returned from a function by itself, so the struct carries it out of Cells.
  uint32_t cells[W * H];
};

// Unpacks one bit per cell into one word per cell. H must equal the length of the row array or the
// call does not compile, and W may not exceed the 32 bits of a row.
template <int W, int H>
constexpr CellPicture<W, H> Cells(const uint32_t (&rows)[H]) {
  CellPicture<W, H> p{};
  // Cell x comes from bit W - 1 - x: with W 16, row 0x8008 gives black at x 0 (shift 15) and x 12
  // (shift 3). Bits above W are never read.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.cells[y * W + x] = (rows[y] >> (W - 1 - x)) & 1u;
  return p;
}

// Worked out at compile time and kept for the whole run, so the pattern table can point straight
// into these arrays.
constexpr auto kZip100Cells = Cells<16, 16>(kZip100Rows);
constexpr auto kZip75Cells = Cells<32, 32>(kZip75Rows);
constexpr auto kZip63Cells = Cells<16, 16>(kZip63Rows);
constexpr auto kZip50Cells = Cells<16, 16>(kZip50Rows);
constexpr auto kZip38Cells = Cells<16, 16>(kZip38Rows);
constexpr auto kZip25Cells = Cells<16, 16>(kZip25Rows);
constexpr auto kZip12Cells = Cells<16, 16>(kZip12Rows);
constexpr auto kZigzagCells = Cells<16, 16>(kZigzagRows);
constexpr auto kZerosAndCrossesCells = Cells<32, 32>(kZerosAndCrossesRows);
constexpr auto kSteelCells = Cells<16, 16>(kSteelRows);
constexpr auto kFlexibleCells = Cells<16, 16>(kFlexibleRows);
constexpr auto kFishScaleCells = Cells<16, 16>(kFishScaleRows);
constexpr auto kDashedVerticalCells = Cells<16, 16>(kDashedVerticalRows);
constexpr auto kDashedRightDiagonalCells = Cells<16, 16>(kDashedRightDiagonalRows);
constexpr auto kDashedLeftDiagonalCells = Cells<16, 16>(kDashedLeftDiagonalRows);
constexpr auto kBricksVerticalFilledCells = Cells<32, 32>(kBricksVerticalFilledRows);
constexpr auto kBricksVerticalCells = Cells<32, 32>(kBricksVerticalRows);
constexpr auto kBricksFilledCells = Cells<32, 32>(kBricksFilledRows);
constexpr auto kBricksCells = Cells<32, 32>(kBricksRows);
constexpr auto kBasketWeaveCells = Cells<16, 16>(kBasketWeaveRows);

}  // namespace

// The cell pointer carries no dimensions, so the two sizes in a row must match the arguments its
// picture was unpacked with: 16 by 16 is 256 words, 32 by 32 is 1024.
const OB_BuiltinPattern OB_BuiltinPatternTable[OB_BUILTIN_PATTERN_COUNT] = {
    {"Zip 100", 16, 16, kZip100Cells.cells},
    {"Zip 75", 32, 32, kZip75Cells.cells},
    {"Zip 63", 16, 16, kZip63Cells.cells},
    {"Zip 50", 16, 16, kZip50Cells.cells},
    {"Zip 38", 16, 16, kZip38Cells.cells},
    {"Zip 25", 16, 16, kZip25Cells.cells},
    {"Zip 12", 16, 16, kZip12Cells.cells},
    {"Zigzag", 16, 16, kZigzagCells.cells},
    {"Zeros and Crosses", 32, 32, kZerosAndCrossesCells.cells},
    {"Steel", 16, 16, kSteelCells.cells},
    {"Flexible", 16, 16, kFlexibleCells.cells},
    {"Fish Scale", 16, 16, kFishScaleCells.cells},
    {"Dashed Vertical", 16, 16, kDashedVerticalCells.cells},
    {"Dashed Right Diagonal", 16, 16, kDashedRightDiagonalCells.cells},
    {"Dashed Left Diagonal", 16, 16, kDashedLeftDiagonalCells.cells},
    {"Bricks Vertical Filled", 32, 32, kBricksVerticalFilledCells.cells},
    {"Bricks Vertical", 32, 32, kBricksVerticalCells.cells},
    {"Bricks Filled", 32, 32, kBricksFilledCells.cells},
    {"Bricks", 32, 32, kBricksCells.cells},
    {"Basket Weave", 16, 16, kBasketWeaveCells.cells},
};
