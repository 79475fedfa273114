// Font files for the tests: an installed TrueType face re-issued under full
// names of the test's choosing, as a single font or as a collection whose
// faces share the outlines, so that tests control which names exist.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pwtest {

// Faces the test command installs.
inline const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

namespace fontfiles {

inline uint32_t Get32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline uint16_t Get16(const std::vector<unsigned char>& b, size_t at) {
  return uint16_t(b[at] << 8 | b[at + 1]);
}
inline void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
inline void Put16(std::vector<unsigned char>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void Pad4(std::vector<unsigned char>& b) {
  while (b.size() % 4) b.push_back(0);
}

// A name table holding only the full name (Windows, US English, ID 4).
inline std::vector<unsigned char> NameTable(const std::string& fullName) {
  std::vector<unsigned char> t(6 + 12);
  Put16(t, 0, 0);
  Put16(t, 2, 1);
  Put16(t, 4, 18);
  Put16(t, 6, 3);
  Put16(t, 8, 1);
  Put16(t, 10, 0x409);
  Put16(t, 12, 4);
  Put16(t, 14, uint16_t(fullName.size() * 2));
  Put16(t, 16, 0);
  for (char c : fullName) {
    t.push_back(0);
    t.push_back(uint8_t(c));
  }
  return t;
}

}  // namespace fontfiles

// The source TrueType file's outlines under the given full names: one name
// gives a single-font file, several a collection with one face per name.
inline std::vector<unsigned char> NamedFont(const std::vector<unsigned char>& source,
                                            const std::vector<std::string>& names) {
  using namespace fontfiles;
  const uint16_t tables = Get16(source, 4);
  const size_t n = names.size();
  const bool collection = n > 1;
  const size_t header = collection ? 12 + 4 * n : 0;
  const size_t directory = 12 + 16 * size_t(tables);
  std::vector<unsigned char> out(header + n * directory, 0);
  if (collection) {
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    Put32(out, 4, 0x00010000);
    Put32(out, 8, uint32_t(n));
  }
  // Shared tables once, then one name table per face.
  std::vector<uint32_t> sharedOffset(tables, 0);
  for (uint16_t t = 0; t < tables; ++t) {
    size_t rec = 12 + 16 * size_t(t);
    if (Get32(source, rec) == 0x6E616D65) continue;  // 'name'
    uint32_t off = Get32(source, rec + 8), len = Get32(source, rec + 12);
    sharedOffset[t] = uint32_t(out.size());
    out.insert(out.end(), source.begin() + off, source.begin() + off + len);
    Pad4(out);
  }
  for (size_t f = 0; f < n; ++f) {
    size_t dir = header + f * directory;
    if (collection) Put32(out, 12 + 4 * f, uint32_t(dir));
    std::copy(source.begin(), source.begin() + 12, out.begin() + dir);
    std::vector<unsigned char> name = fontfiles::NameTable(names[f]);
    uint32_t nameOffset = uint32_t(out.size());
    out.insert(out.end(), name.begin(), name.end());
    Pad4(out);
    for (uint16_t t = 0; t < tables; ++t) {
      size_t rec = 12 + 16 * size_t(t);
      size_t to = dir + 12 + 16 * size_t(t);
      std::copy(source.begin() + rec, source.begin() + rec + 16, out.begin() + to);
      if (Get32(source, rec) == 0x6E616D65) {
        Put32(out, to + 8, nameOffset);
        Put32(out, to + 12, uint32_t(name.size()));
      } else {
        Put32(out, to + 8, sharedOffset[t]);
      }
    }
  }
  return out;
}

// Offset of a table of a single-font file, 0 when absent.
inline size_t TableOffset(const std::vector<unsigned char>& font, const char* tag) {
  using namespace fontfiles;
  uint16_t tables = Get16(font, 4);
  for (uint16_t t = 0; t < tables; ++t) {
    size_t rec = 12 + 16 * size_t(t);
    if (std::equal(tag, tag + 4, font.begin() + rec)) return Get32(font, rec + 8);
  }
  return 0;
}

// Makes a glyph of a single-font file empty (no contours).
inline void EmptyGlyph(std::vector<unsigned char>& font, unsigned glyph) {
  using namespace fontfiles;
  size_t head = TableOffset(font, "head"), loca = TableOffset(font, "loca");
  if (Get16(font, head + 50) == 0) {
    Put16(font, loca + 2 * glyph, Get16(font, loca + 2 * (glyph + 1)));
  } else {
    Put32(font, loca + 4 * glyph, Get32(font, loca + 4 * (glyph + 1)));
  }
}

// Turns the Windows Unicode character map into a symbol one (encoding 0).
inline void MakeSymbolEncoded(std::vector<unsigned char>& font) {
  using namespace fontfiles;
  size_t cmap = TableOffset(font, "cmap");
  uint16_t maps = Get16(font, cmap + 2);
  for (uint16_t i = 0; i < maps; ++i) {
    size_t rec = cmap + 4 + 8 * size_t(i);
    if (Get16(font, rec) == 3 && Get16(font, rec + 2) == 1) Put16(font, rec + 2, 0);
  }
}

}  // namespace pwtest
