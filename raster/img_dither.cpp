/*
 * Builds both dither tables at compile time as std::array values, then spells them out element by
 * element into the plain arrays that other code links to. The second table is read out of the
 * first, so a change to the first alters both.
 */
#include "raster/img_dither.h"

#include <array>

namespace {

using Table = std::array<std::array<uint8_t, 16>, 16>;

// M1 = [0]; M2k = [[4 Mk, 4 Mk + 2], [4 Mk + 3, 4 Mk + 1]].
constexpr Table MakeBayer() {
  int m[16][16] = {};
  for (int size = 1; size < 16; size *= 2) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // The old value is read before its cell is overwritten, so the quadrants grow in place:
        // [0] becomes [0 2; 3 1], and in the next round the 1 becomes 4, 6, 7 and 5.
        int v = 4 * m[y][x];
        m[y][x] = v;
        m[y][x + size] = v + 2;
        m[y + size][x] = v + 3;
        m[y + size][x + size] = v + 1;
      }
  }
  Table t{};
  // With 254 as the largest entry, a test of grey <= entry can never hold for white, 255.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) t[y][x] = static_cast<uint8_t>(m[y][x] == 255 ? 254 : m[y][x]);
  return t;
}

constexpr Table kBayer = MakeBayer();

constexpr Table MakeSheared() {
  Table t{};
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) t[r][c] = kBayer[(r + c + 1) % 16][r];
  return t;
}

constexpr Table kSheared = MakeSheared();

}  // namespace

#define PW_ROW(t, r)                                                                          \
  {                                                                                           \
    t[r][0], t[r][1], t[r][2], t[r][3], t[r][4], t[r][5], t[r][6], t[r][7], t[r][8], t[r][9], \
        t[r][10], t[r][11], t[r][12], t[r][13], t[r][14], t[r][15]                            \
  }
#define PW_TABLE(t)                                                                           \
  {                                                                                           \
    PW_ROW(t, 0), PW_ROW(t, 1), PW_ROW(t, 2), PW_ROW(t, 3), PW_ROW(t, 4), PW_ROW(t, 5),       \
        PW_ROW(t, 6), PW_ROW(t, 7), PW_ROW(t, 8), PW_ROW(t, 9), PW_ROW(t, 10), PW_ROW(t, 11), \
        PW_ROW(t, 12), PW_ROW(t, 13), PW_ROW(t, 14), PW_ROW(t, 15)                            \
  }

const uint8_t IMG_BayerMatrix[16][16] = PW_TABLE(kBayer);
const uint8_t IMG_ShearedBayer[16][16] = PW_TABLE(kSheared);
