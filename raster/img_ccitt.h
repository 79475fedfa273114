// CCITT facsimile codec for bitonal tiles: decodes modified Huffman, T.4 one-
// and two-dimensional and T.6 data into rows of bits, and encodes rows as T.6.
//
// In this codec a set bit is white and a clear bit black; rows run from the
// most significant bit of each byte and take (width + 7) / 8 bytes. Streams
// live in three process-wide slots: open one, feed rows, close it.
#pragma once

#include <cstddef>

enum {
  CCITT_CODING_MH = 0,     // modified Huffman, rows byte-aligned, no end-of-line codes
  CCITT_CODING_T4_1D = 1,  // T.4 one-dimensional with end-of-line codes
  CCITT_CODING_T6 = 2,     // T.6, every row coded against the previous one
  CCITT_CODING_T4_2D = 3,  // T.4 two-dimensional, a tag bit after each end-of-line code
};

// Largest row width a slot accepts, in pixels.
constexpr int CCITT_MAX_WIDTH = 1 << 24;

// Opens a stream of the given coding for rows of `width` pixels.
// Returns the slot 0..2, or -1 for a bad coding or width, no free slot or no
// memory. Two-dimensional codings start against an all-white reference row.
int CCITT_Open(int coding, int width);

// Decodes `rows` rows into `out` ((width + 7) / 8 bytes a row, one after the
// other) from `data`, of which `length` bytes are present. Returns the number
// of whole bytes of data consumed (the bit position inside the next byte stays
// in the slot, so a caller continuing later passes data advanced by that
// count), or -1 for an unopened slot, data that is no valid code, or data that
// ends before the rows are complete. Rows written before an error stay written.
long CCITT_DecodeRows(int slot, int rows, unsigned char* out, const unsigned char* data,
                      size_t length);

// Encodes one row of width pixels as T.6 into `out`, which holds `capacity`
// bytes, after the partial byte kept from the previous call. Returns the
// number of whole bytes completed; the partial last byte stays in the slot
// (and is written after them, so it needs room too). A null row ends the
// block (two end-of-line codes, then the partial byte padded with zero bits,
// which the count includes). Returns -1 for an unopened slot, a
// one-dimensional coding or output that would not fit `capacity` (a row can
// code to several times its raw size); the slot is then unchanged, so the
// call may be repeated with more room.
long CCITT_EncodeRow(int slot, unsigned char* out, size_t capacity, const unsigned char* row);

// Frees the slot; unopened slots and slots outside 0..2 are ignored.
void CCITT_Close(int slot);
