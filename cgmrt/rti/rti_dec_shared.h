// Helpers shared by the primitive, attribute, raster and application-structure
// decoders: the current file, calling back with a record, enumerations, and
// the local colour precision, sizes and data blocks of raster elements.
#pragma once

#include <cstdint>

#include "cgmrt/rti/rti_decoders.h"

namespace rtidec {

inline RTI_FileContext* Ctx() {
  return RTIP_Current();
}

inline bool IsBinary() {
  return Ctx()->encoding == RTI_ENC_BINARY;
}

inline unsigned char* Scratch() {
  return RTIP_State().scratch;
}

// The usual case: the callback takes a pointer to the record.
inline int CompleteRecord(RTIP_ElementState* st, RTIP_Scan* s, void* record) {
  RTIP_CallArgs a{};
  a.p1 = record;
  return RTIP_Complete(st, s, a);
}

// One enumeration: binary a 16-bit value, clear text a keyword of the set up
// to the terminator.
int ReadEnumElement(RTIP_ElementState* st, RTIP_Scan* s, const int* set, int count, int* value);

// Bits per value of a width code 0..3.
inline int BitsOfCode(int code) {
  return code >= 0 && code <= 3 ? 8 * (code + 1) : 8;
}

// Clear text gives a local colour precision as the largest value; 0 means the
// file's precision code. 16777215 is 24 bits, so that what the writer prints
// for 24-bit values comes back as 24 bits.
int BitsFromLargest(int64_t largest, int fileCode);

// A clear-text integer after a value separator (or none for the first).
bool ScanInt(RTIP_Scan* s, int32_t* value);

// Clear-text bytes still to come: the buffered text from the scan position
// and what the file has not delivered yet.
int64_t TextLeft(const RTIP_Scan* s);

// Clear text: whether nx by ny cells of perCell values each can be in the
// text that is left, where every value takes at least a separator and a
// digit. Counts come from the file, so this is checked, without overflow,
// before any room is made for them; *values receives the value count.
bool CellsFitText(int32_t nx, int32_t ny, int perCell, const RTIP_Scan* s, int64_t* values);

// Clear-text values of a raster element, stored most significant byte first
// at bytes per value; refills the text before each value. Rows of rowValues
// values are followed by pad zero bytes.
int ScanCellValues(RTIP_Scan* s, unsigned char* out, int64_t rows, int64_t rowValues, int bytes,
                   int pad);

// Where raster data goes: the scratch area from offset when length fits what
// is left of it, else a block of its own (length rounded up to 8 bytes).
// Returns null when the block cannot be had (2003 set by the allocator).
unsigned char* DataTarget(int64_t offset, int64_t length, int* own);

}  // namespace rtidec
