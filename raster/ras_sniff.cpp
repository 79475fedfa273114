// Raster file sniffing, decoding and output flags (see ras_sniff.h).
#include "raster/ras_sniff.h"

#include <cstdio>
#include <cstring>

#include "platform/imaging/iml_image.h"
#include "raster/img_file.h"
#include "raster/img_textimage.h"

namespace {

constexpr unsigned char kEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};

// Byte 3 is widened to uint32_t before its shift, since a value of 0x80 or more shifted by 24
// would not fit an int. The bytes 10 02 00 00 give 0x210, that is 528.
uint32_t Le32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
}

// True when one of the first `lines` lines (of up to 255 characters) starts
// with `prefix`.
bool LineStartsWith(const char* path, const char* prefix, int lines) {
  IMG_ReadFile file(path, "r");
  if (!file.f) return false;
  char line[256];
  const size_t n = std::strlen(prefix);
  // fgets hands over at most 255 characters, so a longer line uses up several of the `lines`
  // turns, and each piece is tested as if it began a line.
  for (int i = 0; i < lines && std::fgets(line, sizeof line, file.f); ++i)
    if (std::strncmp(line, prefix, n) == 0) return true;
  return false;
}

// The TIFF preview of an EPS binary header at `base` in the file: its start
// and length, checked against the file's size.
bool EpsPreview(FILE* f, int64_t base, int64_t file_size, int64_t* start, int64_t* length) {
  unsigned char h[32];
  if (fseeko(f, base, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, f) != sizeof h) return false;
  if (std::memcmp(h, kEpsMagic, 4) != 0) return false;
  // The offset counts from the header, not from the start of the file, so `base` is added to it.
  // With base 528, offset 32 and size 1000 the preview starts at 560 and the file must hold at
  // least 1560 bytes. The sums are 64-bit because two 32-bit fields can add up to more than 32
  // bits.
  const int64_t offset = Le32(h + 20), size = Le32(h + 24);
  if (offset == 0 || size == 0) return false;
  *start = base + offset;
  *length = size;
  // Both outputs are already written when this check runs, so they mean something only after a
  // true result.
  return *start + *length <= file_size;
}

// Leaves the position at the end of the file; whoever reads next has to seek first, as DecodeEps
// and EpsPreview do.
int64_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return ftello(f);
}

// Decodes the TIFF preview of a plain or wrapped EPS file.
int DecodeEps(const char* path, bool wrapped) {
  IMG_ReadFile file(path, "rb");
  if (!file.f) return -1;
  const int64_t size = FileSize(file.f);
  int64_t base = 0;
  // A wrapped file names the place of its inner EPS header in the four bytes at offset 8. A plain
  // one has that header at 0.
  if (wrapped) {
    unsigned char h[12];
    if (fseeko(file.f, 0, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, file.f) != sizeof h)
      return -1;
    base = Le32(h + 8);
  }
  int64_t start = 0, length = 0;
  if (size < 0 || !EpsPreview(file.f, base, size, &start, &length)) return -1;
  // The preview's range is set for the path before the decode, which is given nothing but the
  // path.
  if (IML_SetDecodeOffset(path, start, length) != 0) return -1;
  return IML_DecodeFile(path);
}

// The argument is an imaging layer type, not an output flag. Unlisted types, and the -1 of a
// failed detection, give 1, the same value RAS_DecodeFile presets.
int CompressionOfType(int type) {
  switch (type) {
    case 4:
    case 9:
    case 44:
      return 9;
    case 10:
    case 51:
    case 52:
      return 4;
    case 12:
    case 16:
      return 0;
    case 13:
    case 40:
      return 10;
    case 43:
      return 11;
    default:
      return 1;
  }
}

struct KeywordFlag {
  const char* keyword;
  int flag;
};

// Matched exactly and with case, so "TIF" or "tiff" finds nothing. An output flag without a row
// here cannot be chosen by keyword.
const KeywordFlag kKeywords[] = {
    {"singlecgm", RAS_OF_SINGLECGM},
    {"cmp", RAS_OF_CMP},
    {"tif", RAS_OF_TIFF},
    {"gif", RAS_OF_GIF},
    {"bmp", RAS_OF_BMP},
    {"tga", RAS_OF_TGA},
    {"eps", RAS_OF_EPS},
    {"ras", RAS_OF_SUNRASTER},
    {"pcx", RAS_OF_PCX},
    {"jpg", RAS_OF_JPEG},
    {"pict", RAS_OF_PICT},
    {"img", RAS_OF_IMG},
    {"png", RAS_OF_PNG},
};

}  // namespace

// The order of the tests decides the type: the signatures known here come first, and the imaging
// layer is asked last. A file shorter than 20 bytes gives -1 even if its first bytes would match.
int RAS_SniffFileFormat(const char* path) {
  unsigned char head[20];
  {
    IMG_ReadFile file(path, "rb");
    if (!file.f || std::fread(head, 1, sizeof head, file.f) != sizeof head) return -1;
  }
  if (std::memcmp(head, kEpsMagic, 4) == 0) return RAS_FT_EPS_BINARY;
  if (head[0] == 0xAA && head[1] == 0xBB && head[2] == 0x00 && (head[3] == 0x12 || head[3] == 0x11))
    return RAS_FT_WRAPPED_EPS;
  if (std::memcmp(head, "/* Form", 7) == 0 || LineStartsWith(path, "/* Form", 19))
    return RAS_FT_SUNICON;
  if (std::memcmp(head, "/*", 2) == 0 || LineStartsWith(path, "#define", 39)) return RAS_FT_XBITMAP;
  const int type = IML_DetectFileType(path);
  return type < 0 ? -1 : type;
}

int RAS_FileTypeToOutputFlag(const int* fileType, int* flag) {
  int f = RAS_OF_UNKNOWN;
  // A null `fileType` becomes -1, which no case lists, so it ends as RAS_OF_UNKNOWN with result 0.
  switch (fileType ? *fileType : -1) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 16:
    case 17:
    case 40:
    case 46:
    case 47:
    case 51:
      f = RAS_OF_TIFF;
      break;
    case 1:
    case 12:
      f = RAS_OF_BMP;
      break;
    case 2:
      f = RAS_OF_PCX;
      break;
    case 3:
    case 32:
      f = RAS_OF_TGA;
      break;
    case 4:
    case 44:
      f = RAS_OF_GIF;
      break;
    case 6:
      f = RAS_OF_LIBRARY_40000000;
      break;
    case 13:
      f = RAS_OF_JPEG;
      break;
    case 14:
    case 45:
    case 63:
    case 68:
      f = RAS_OF_EPS;
      break;
    case 15:
      f = RAS_OF_PICT;
      break;
    case 20:
      f = RAS_OF_XBITMAP;
      break;
    case 31:
      f = RAS_OF_LIBRARY_8192;
      break;
    case 37:
      f = RAS_OF_SUNRASTER;
      break;
    case 43:
      f = RAS_OF_PNG;
      break;
    case 66:
      f = RAS_OF_SUNICON;
      break;
    case 67:
      f = RAS_OF_WRAPPED_EPS;
      break;
    default:
      break;
  }
  if (flag) *flag = f;
  return f == RAS_OF_UNKNOWN ? 0 : 1;
}

int RAS_OutputFlagFromKeyword(const char* keyword, int* flag) {
  int f = RAS_OF_UNKNOWN;
  for (const KeywordFlag& k : kKeywords)
    if (keyword && std::strcmp(keyword, k.keyword) == 0) f = k.flag;
  if (flag) *flag = f;
  return f == RAS_OF_UNKNOWN ? 0 : 1;
}

// The subtype counts for TIFF and BMP alone, and the same number differs between them: 8 is
// PackBits in a TIFF but RLE8 in a BMP. The flag is compared as a whole value, so two flags joined
// by "or" match no case.
int RAS_LibraryFileType(int flag, int subType, int* libraryType) {
  int t = -1;
  switch (flag) {
    case RAS_OF_TIFF:
      t = subType == 2    ? IML_TYPE_TIFF_LZW
          : subType == 7  ? IML_TYPE_TIFF_G4
          : subType == 8  ? IML_TYPE_TIFF_PACKBITS
          : subType == 9  ? IML_TYPE_TIFF_JPEG
          : subType == 10 ? IML_TYPE_TIFF_HUFFMAN
                          : IML_TYPE_TIFF;
      break;
    case RAS_OF_GIF:
      t = IML_TYPE_GIF;
      break;
    case RAS_OF_BMP:
      t = subType == 8 ? IML_TYPE_BMP_RLE8 : IML_TYPE_BMP;
      break;
    case RAS_OF_JPEG:
      t = IML_TYPE_JPEG;
      break;
    case RAS_OF_PNG:
      t = IML_TYPE_PNG;
      break;
    case RAS_OF_LIBRARY_40000000:
      t = 6;
      break;
    default:
      break;
  }
  if (libraryType) *libraryType = t;
  return t < 0 ? 0 : 1;
}

// Only the listed types are limited; any other type gets 1 whatever the depth.
int RAS_FormatSupportsDepth(int type, int bpp) {
  switch (type) {
    case 4:
    case 12:
      return bpp == 4 || bpp == 8;
    case 13:
    case 40:
      return bpp == 8 || bpp == 24;
    case 34:
      return bpp <= 1;
    default:
      return 1;
  }
}

int RAS_DecodeFile(const char* path, int flag, IMG_Image** ownImage, int* compression,
                   int* bitsPerPixel) {
  // Nothing is written when either required pointer is null. Past this point both outputs hold
  // defaults, so a failed decode still leaves them defined.
  if (!ownImage || !compression) return -1;
  *ownImage = nullptr;
  *compression = 1;
  int handle;
  if (flag == RAS_OF_EPS || flag == RAS_OF_EPS2) {
    handle = DecodeEps(path, false);
  } else if (flag == RAS_OF_WRAPPED_EPS) {
    handle = DecodeEps(path, true);
  } else if (flag == RAS_OF_XBITMAP || flag == RAS_OF_SUNICON) {
    // The reader's picture goes out through `ownImage` and its result is not looked at here. The
    // returned handle tells only how the imaging layer fared with the same path.
    if (flag == RAS_OF_XBITMAP)
      RAS_ReadXBitmap(path, ownImage);
    else
      RAS_ReadSunIcon(path, ownImage);
    handle = path ? IML_DecodeFile(path) : -1;
  } else {
    // The type is detected from the file rather than taken from `flag`, because the compression
    // code follows from it.
    const int type = path ? IML_DetectFileType(path) : -1;
    *compression = CompressionOfType(type);
    handle = type < 0 ? -1 : IML_DecodeFile(path);
  }
  if (bitsPerPixel) *bitsPerPixel = handle >= 0 ? IML_GetBitsPerPixel(handle) : 0;
  return handle < 0 ? -1 : handle;
}
