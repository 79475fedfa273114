// The 16 x 16 ordered-dither tables of the conversions and the colour fill.
#pragma once

#include <cstdint>

// The standard Bayer index matrix 0..255 with its one 255 lowered to 254.
extern const uint8_t IMG_BayerMatrix[16][16];
// [row][col] = IMG_BayerMatrix[(row + col + 1) mod 16][row].
extern const uint8_t IMG_ShearedBayer[16][16];
