// File-type detection by signature, decoding of files and memory, and saving
// under a file-type code. Detection looks at the bytes only; decoding then
// names that type to the decoder explicitly.
#include <cstdio>
#include <cstring>

#include "platform/imaging/iml_internal.h"

namespace {

// Bytes at an offset of a file or a memory block.
struct ByteSource {
  // Neither pointer is owned. A non-null mem is what selects memory over file, and size bounds
  // reads from both.
  FILE* file = nullptr;
  const uint8_t* mem = nullptr;
  int64_t size = 0;

  bool ReadAt(int64_t offset, size_t n, uint8_t* out) const {
    // Offsets can come from the file's own data. Subtracting from size, once offset is known to
    // lie within it, avoids the overflow that offset + n could cause.
    if (offset < 0 || offset > size || static_cast<int64_t>(n) > size - offset) return false;
    if (mem) {
      std::memcpy(out, mem + offset, n);
      return true;
    }
    return fseeko(file, offset, SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
  }
};

uint32_t Get16(const uint8_t* b, bool big) {
  return big ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8);
}
uint32_t Get32(const uint8_t* b, bool big) {
  // The top byte is widened first because a value of 128 or more shifted by 24 would not fit a
  // signed int.
  return big ? (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
             : b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
}

// TIFF: the compression tag of the first directory names the type.
int TiffType(const ByteSource& src, bool big) {
  uint8_t b[12];
  // The signature has already matched, so a truncated or unreadable directory still answers plain
  // TIFF, not an error.
  if (!src.ReadAt(4, 4, b)) return IML_TYPE_TIFF;
  const int64_t ifd = Get32(b, big);
  if (!src.ReadAt(ifd, 2, b)) return IML_TYPE_TIFF;
  const uint32_t count = Get16(b, big);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries take 12 bytes each after the 2-byte count: with ifd at 8, entry 1 starts at 8 + 2 +
    // 12 = 22.
    if (!src.ReadAt(ifd + 2 + 12 * int64_t{i}, 12, b)) break;
    if (Get16(b, big) != 259) continue;
    // The value starts at byte 8 of the entry. A 16-bit value is stored at the front of that field
    // in either byte order.
    switch (Get16(b + 8, big)) {
      case 2:
        return IML_TYPE_TIFF_HUFFMAN;
      case 3:
        return IML_TYPE_TIFF_G3;
      case 4:
        return IML_TYPE_TIFF_G4;
      case 5:
        return IML_TYPE_TIFF_LZW;
      case 6:
      case 7:
        return IML_TYPE_TIFF_JPEG;
      case 32773:
        return IML_TYPE_TIFF_PACKBITS;
      default:
        return IML_TYPE_TIFF;
    }
  }
  return IML_TYPE_TIFF;
}

// Tests run from firm signatures to loose ones. TGA must stay last, since its plausibility check
// could claim files of other types.
int Detect(const ByteSource& src) {
  uint8_t h[64] = {};
  const size_t n = static_cast<size_t>(src.size < 64 ? src.size : 64);
  if (n < 2 || !src.ReadAt(0, n, h)) return IML_ERR_DECODE;
  if (n >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                 (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)))
    return TiffType(src, h[0] == 'M');
  if (n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) return IML_TYPE_PNG;
  if (n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0))
    return IML_TYPE_GIF;
  if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return IML_TYPE_JPEG;
  if (n >= 4 && Get32(h, true) == 0x59A66A95) return IML_TYPE_SUN_RASTER;
  if (n >= 4 && std::memcmp(h, "%!PS", 4) == 0) return IML_TYPE_EPS;
  // The compression field occupies bytes 30 to 33, hence the minimum of 34.
  if (n >= 34 && h[0] == 'B' && h[1] == 'M')
    return Get32(h + 30, false) == 1 ? IML_TYPE_BMP_RLE8 : IML_TYPE_BMP;
  if (n >= 4 && h[0] == 0x0A && h[1] <= 5 && h[2] <= 1 &&
      (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8))
    return IML_TYPE_PCX;
  // PICT: a 512-byte preamble, size, frame, then the version opcode.
  uint8_t v[4];
  // 512 + 2 bytes of size + 8 bytes of frame = 522. The opcode is accepted in its two-byte or
  // one-byte form.
  if (src.ReadAt(522, 4, v) && ((v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF) ||
                                (v[0] == 0x11 && v[1] == 0x01)))
    return IML_TYPE_PICT;
  // TGA has no signature: accept a plausible header (colour-map type 0 or 1,
  // a known image type, a known depth, a non-empty size).
  if (n >= 18 && h[1] <= 1) {
    const int type = h[2], depth = h[16];
    const bool type_ok =
        type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool depth_ok = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // The colour-map flag must agree with the image type: types 1 and 9 need a map, the others
    // must have none, so type 2 with flag 1 is rejected.
    if (type_ok && depth_ok && Get16(h + 12, false) > 0 && Get16(h + 14, false) > 0 &&
        (h[1] == 1) == (type == 1 || type == 9))
      return IML_TYPE_TGA;
  }
  return IML_ERR_DECODE;
}

int WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return IML_ERR_IO;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the test so that it happens even after a short write. It can also fail
  // itself, when buffered bytes are flushed; either way the partial file is removed.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(path);
    return IML_ERR_IO;
  }
  return 0;
}

}  // namespace

int IML_DetectFileType(const char* path) {
  if (!path) return IML_ERR_ARGUMENT;
  FILE* f = std::fopen(path, "rb");
  if (!f) return IML_ERR_IO;
  ByteSource src;
  src.file = f;
  if (std::fseek(f, 0, SEEK_END) == 0) src.size = ftello(f);
  // An empty file, or the -1 of a failed ftello, stops here before Detect converts the size to
  // unsigned.
  const int type = src.size > 0 ? Detect(src) : IML_ERR_DECODE;
  std::fclose(f);
  return type;
}

int IML_DetectMemoryType(const uint8_t* data, size_t size) {
  if (!data) return IML_ERR_ARGUMENT;
  ByteSource src;
  src.mem = data;
  src.size = static_cast<int64_t>(size);
  return Detect(src);
}

int IML_DecodeMemory(const uint8_t* data, size_t size, int file_type) {
  if (!data) return IML_ERR_ARGUMENT;
  // A negative type asks for detection, and a negative answer from it is returned as the error.
  if (file_type < 0) file_type = IML_DetectMemoryType(data, size);
  if (file_type < 0) return file_type;
  iml::Pic p;
  int rc = iml::GmDecode(data, size, file_type, p);
  if (rc) return rc;
  rc = iml::AddPic(std::move(p));
  // The result is ignored: the picture is already registered, so the caller gets its handle
  // regardless.
  if (rc > 0) IML_PrepareBitonal(rc);
  return rc;
}

int IML_DecodeFile(const char* path) {
  if (!path) return IML_ERR_ARGUMENT;
  std::vector<uint8_t> bytes;
  int rc = iml::ReadFileBytes(path, bytes, true);
  if (rc) return rc;
  // Detection runs on the bytes just loaded, so the file is not opened again for it.
  return IML_DecodeMemory(bytes.data(), bytes.size(), -1);
}

int IML_SaveFile(int handle, const char* path, int file_type) {
  iml::Pic* p = iml::Lookup(handle);
  if (!p || !path) return IML_ERR_ARGUMENT;
  switch (file_type) {
    case IML_TYPE_TIFF:
    case IML_TYPE_TIFF_HUFFMAN:
    case IML_TYPE_TIFF_LZW:
    case IML_TYPE_TIFF_G4:
    case IML_TYPE_TIFF_PACKBITS:
    case IML_TYPE_TIFF_JPEG:
      return iml::WriteTiff(*p, path, file_type);
    case IML_TYPE_BMP_RLE8: {
      std::vector<uint8_t> bytes;
      // Encoding finishes in memory before the path is opened, so a failed encode leaves an
      // existing file there untouched.
      int rc = iml::EncodeBmpRle8(*p, bytes);
      return rc ? rc : WriteBytes(path, bytes);
    }
    default: {
      std::vector<uint8_t> bytes;
      int rc = iml::GmEncode(*p, file_type, bytes);
      return rc ? rc : WriteBytes(path, bytes);
    }
  }
}
