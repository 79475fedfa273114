// The values of binary metafiles as they stand in the file: the big-endian
// loads the binary reader decodes with, and the points of a list handed
// over packed (RTI_PackedPoints), so that a consumer that takes a list that
// way reads each coordinate as the reader would have decoded it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "cgmgen/cgm_records.h"

namespace rti_bytes {

inline uint32_t Load16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  return v;
}
inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}
inline uint64_t Load64(const unsigned char* p) {
  return (uint64_t{Load32(p)} << 32) | Load32(p + 4);
}

// A real of form 0..3 (fixed 32, fixed 64, IEEE 32, IEEE 64) from its bytes.
inline double RealFrom(const unsigned char* p, int form) {
  switch (form) {
    case 0:
      return static_cast<int16_t>(Load16(p)) + Load16(p + 2) / 65536.0;
    case 1:
      return static_cast<int32_t>(Load32(p)) + Load32(p + 4) / 4294967296.0;
    case 2: {
      uint32_t bits = Load32(p);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    default: {
      uint64_t bits = Load64(p);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
  }
}

}  // namespace rti_bytes

// One coordinate of a packed list, value `index` (x of point k at 2k, y at
// 2k + 1), widened to double as the reader's decoded value is: an integer
// of Size bytes, or an IEEE real of Size bytes when Real.
template <int Size, bool Real>
inline double RTI_PackedValue(const unsigned char* bytes, int64_t index) {
  static_assert(Size == 2 || Size == 4 || Size == 8, "packed values are 2, 4 or 8 bytes");
  const unsigned char* p = bytes + index * Size;
  if constexpr (Real) {
    return rti_bytes::RealFrom(p, Size == 4 ? 2 : 3);
  } else if constexpr (Size == 2) {
    return static_cast<int16_t>(rti_bytes::Load16(p));
  } else {
    return static_cast<int32_t>(rti_bytes::Load32(p));
  }
}

// RTI_PackedValue of a list whose coding is known only as it runs.
inline double RTI_PackedCoordinate(const RTI_PackedPoints& packed, int64_t index) {
  if (packed.real)
    return packed.size == 4 ? RTI_PackedValue<4, true>(packed.bytes, index)
                            : RTI_PackedValue<8, true>(packed.bytes, index);
  return packed.size == 2 ? RTI_PackedValue<2, false>(packed.bytes, index)
                          : RTI_PackedValue<4, false>(packed.bytes, index);
}

// The first `count` points of a packed list as the reader decodes points
// (an integer in the value's first four bytes, the rest zero).
inline void RTI_UnpackPointsTo(const RTI_PackedPoints& packed, int64_t count, CGM_Point* out) {
  const unsigned char* p = packed.bytes;
  auto value = [&packed](const unsigned char* q, CGM_VdcValue* v) {
    v->r = 0;
    if (packed.real)
      v->r = rti_bytes::RealFrom(q, packed.size == 4 ? 2 : 3);
    else
      v->i = packed.size == 2 ? static_cast<int16_t>(rti_bytes::Load16(q))
                              : static_cast<int32_t>(rti_bytes::Load32(q));
  };
  for (int64_t k = 0; k < count; ++k, p += 2 * packed.size) {
    value(p, &out[k].x);
    value(p + packed.size, &out[k].y);
  }
}
