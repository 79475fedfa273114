// CCITT decoder on arbitrary data. Input: coding (1 byte), width (2 bytes),
// rows (1 byte), then the coded data. Rows that decode are encoded again as
// T.6 and must decode back to themselves.
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/img_ccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int coding = data[0] & 3;
  const int width = 1 + ((data[1] << 8 | data[2]) & 0x1FFF);
  const int rows = 1 + (data[3] & 0x3F);
  data += 4;
  size -= 4;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  std::vector<uint8_t> out(rowBytes * size_t(rows));
  const int slot = CCITT_Open(coding, width);
  if (slot < 0) __builtin_trap();
  const long used = CCITT_DecodeRows(slot, rows, out.data(), size ? data : nullptr, size);
  CCITT_Close(slot);
  if (used < 0) return 0;
  if (size_t(used) > size) __builtin_trap();

  // Round trip through our encoder. Bits past the width are not pixels.
  if (width % 8)
    for (size_t i = rowBytes - 1; i < out.size(); i += rowBytes)
      out[i] &= uint8_t(0xFF << (8 - width % 8));
  // A row codes to at most 12 bits per pair of pixels, plus its tail.
  std::vector<uint8_t> coded(out.size() * 8 + size_t(rows) * 16 + 64);
  const int enc = CCITT_Open(2, width);
  size_t pos = 0;
  for (int y = 0; y <= rows; ++y) {
    const uint8_t* row = y < rows ? out.data() + size_t(y) * rowBytes : nullptr;
    const long n = CCITT_EncodeRow(enc, coded.data() + pos, coded.size() - pos, row);
    if (n < 0) __builtin_trap();
    pos += size_t(n);
  }
  CCITT_Close(enc);
  std::vector<uint8_t> back(out.size());
  const int dec = CCITT_Open(2, width);
  const long again = CCITT_DecodeRows(dec, rows, back.data(), coded.data(), pos);
  CCITT_Close(dec);
  if (width % 8)
    for (size_t i = rowBytes - 1; i < back.size(); i += rowBytes)
      back[i] &= uint8_t(0xFF << (8 - width % 8));
  if (again < 0 || back != out) __builtin_trap();
  return 0;
}
