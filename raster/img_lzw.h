// LZW codec for tile data: variable-width Lempel-Ziv-Welch codes of at most
// 12 bits, in the TIFF variant (most significant bit first, width grows one
// code early) and the GIF variant (least significant bit first). Streams live
// in three process-wide slots and may be coded in one call or over several.
#pragma once

#include <cstddef>

// Open flags.
constexpr int LZW_ENCODE = 1;        // else decode
constexpr int LZW_WHOLE_STREAM = 2;  // every call is a whole stream, else the slot carries it on
constexpr int LZW_GIF = 4;           // GIF variant, else TIFF

// Opens an encoder or decoder. Returns the slot 0..2, or -1 when the flags lie
// outside 0..7, the maximum code width is not 12, the minimum is above 8, no
// slot is free or memory runs out. A minimum below 2 is taken as 2.
int LZW_Open(int flags, int minCodeBits, int maxCodeBits);

// Codes `count` bytes of `in` into `out` and returns the bytes written. In a
// carried-on stream, the call with `last` non-zero ends it; until then a
// partial last byte stays in the slot and is written again at the start of
// the next call's out. Every byte costs at most one 12-bit code, so twice
// `count` plus 8 bytes is always room enough. Returns -1 for an unopened
// slot, a decoder slot, or a byte at or above the clear code.
long LZW_Encode(int slot, unsigned char* out, const unsigned char* in, size_t count, int last);

// Decodes from `data`, of which `length` bytes are present, until `count`
// bytes are written to `out` or the end code is read. Returns the bytes of
// data consumed, or -1 for a corrupt stream, data that ends before both the
// end code and `count` bytes, or an unopened slot. In a carried-on stream the
// slot keeps the bytes decoded but not yet delivered and the bit position
// inside the next data byte: the caller continues with data advanced by the
// returned count.
long LZW_Decode(int slot, unsigned char* out, const unsigned char* data, size_t count,
                size_t length);

// Frees the slot; unopened slots and slots outside 0..2 are ignored.
void LZW_Close(int slot);
