// LZW decoder on arbitrary data, whole and in pieces. Input: flags (1 byte:
// bit 0 GIF variant, bit 1 streaming), minimum code bits (1 byte), output
// count (2 bytes), then the stream. The same bytes taken as plain data must
// encode and decode back to themselves.
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/img_lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int variant = (data[0] & 1) ? LZW_GIF : 0;
  const bool pieces = data[0] & 2;
  const int minBits = (data[1] % 7) + 2;  // 2..8
  const size_t count = size_t(data[2] << 8 | data[3]) + 1;
  data += 4;
  size -= 4;
  std::vector<uint8_t> out(count);
  if (!pieces) {
    const int slot = LZW_Open(variant | LZW_WHOLE_STREAM, minBits, 12);
    const long used = LZW_Decode(slot, out.data(), size ? data : nullptr, count, size);
    LZW_Close(slot);
    if (used > long(size)) __builtin_trap();
  } else {
    const int slot = LZW_Open(variant, minBits, 12);
    size_t in = 0;
    for (size_t at = 0; at < count; at += 7) {
      const size_t n = count - at < 7 ? count - at : 7;
      const long used =
          LZW_Decode(slot, out.data() + at, size - in ? data + in : nullptr, n, size - in);
      if (used < 0) break;
      in += size_t(used);
      if (in > size) __builtin_trap();
    }
    LZW_Close(slot);
  }

  // Round trip of the input bytes, cut to the code range.
  std::vector<uint8_t> plain(data, data + size);
  for (auto& c : plain) c = uint8_t(c & ((1 << minBits) - 1));
  std::vector<uint8_t> coded(plain.size() * 2 + 16);
  const int enc = LZW_Open(variant | LZW_WHOLE_STREAM | LZW_ENCODE, minBits, 12);
  const long n = LZW_Encode(enc, coded.data(), plain.data(), plain.size(), 1);
  LZW_Close(enc);
  if (n <= 0 || size_t(n) > coded.size()) __builtin_trap();
  std::vector<uint8_t> back(plain.size() + 1);
  const int dec = LZW_Open(variant | LZW_WHOLE_STREAM, minBits, 12);
  const long used = LZW_Decode(dec, back.data(), coded.data(), plain.size(), size_t(n));
  LZW_Close(dec);
  back.resize(plain.size());
  if (used != n || back != plain) __builtin_trap();
  return 0;
}
