// JPEG decoder on arbitrary data. Input: requested components (1 byte: 0, 1
// or 3) and output capacity (2 bytes, in units of 16 bytes), then the data.
#include <cstdint>
#include <vector>

#include "raster/img_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int kinds[] = {0, 1, 3};
  const int components = kinds[data[0] % 3];
  const size_t capacity = (size_t(data[1] << 8 | data[2]) + 1) * 16;
  data += 3;
  size -= 3;
  std::vector<uint8_t> out(capacity);
  JPG_DecodeMemory(size ? data : nullptr, size, out.data(), capacity, components);
  return 0;
}
