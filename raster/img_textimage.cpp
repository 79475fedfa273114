// X bitmap and Sun icon readers (see img_textimage.h). Header lines are read
// at most 255 characters at a time and names are scanned into a bounded
// buffer; pixel data are read character by character, so a file of any shape
// costs at most the image it declares (1 to 10000 pixels each way).
#include "raster/img_textimage.h"

#include <cstdio>
#include <cstring>

#include "raster/img_file.h"

namespace {

constexpr int kMaxSide = 10000;

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads on to just after the next "0x"; false at the end of the file.
bool SkipToHex(FILE* f) {
  int prev = 0;
  for (int c; (c = std::fgetc(f)) != EOF; prev = c)
    if (prev == '0' && c == 'x') return true;
  return false;
}

// Reads up to `digits` hexadecimal digits; a non-digit ends the number (and
// is consumed), a first non-digit gives 0. False when the file ends first.
bool ReadHex(FILE* f, int digits, unsigned* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i) {
    const int c = std::fgetc(f);
    if (c == EOF) return false;
    const int d = HexDigit(c);
    if (d < 0) return true;
    *value = *value * 16 + static_cast<unsigned>(d);
  }
  return true;
}

IMG_Image* NewBitonal(int width, int height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return nullptr;
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  IMG_Image* image = nullptr;
  if (IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_BITONAL], width, height, attrs, 1) != 0)
    return nullptr;
  return image;
}

// Fills the image from hexadecimal units of `bits` bits (8: lowest bit first,
// 16: highest bit first); every row starts with a new unit. The first "0x"
// has been read already.
bool ReadPixels(FILE* f, IMG_Image* image, int bits) {
  bool first = true;
  for (int y = 0; y < image->Height; ++y) {
    uint8_t* row = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    unsigned unit = 0;
    for (int x = 0; x < image->Width; ++x) {
      if (x % bits == 0) {
        if (!first && !SkipToHex(f)) return false;
        first = false;
        if (!ReadHex(f, bits / 4, &unit)) return false;
      }
      bool set;
      if (bits == 8) {
        set = unit & 1;
        unit >>= 1;
      } else {
        set = unit & 0x8000;
        unit = (unit << 1) & 0xFFFF;
      }
      if (set) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return true;
}

// Reads the next "#define NAME VALUE" line whose name contains `part`.
bool FindDefine(FILE* f, const char* part, int* value) {
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "#define", 7) != 0) continue;
    char name[256];
    int v = 0;
    if (std::sscanf(line, "#define %255s %d", name, &v) == 2 && std::strstr(name, part)) {
      *value = v;
      return true;
    }
  }
  return false;
}

int Finish(FILE* f, int bits, int width, int height, IMG_Image** out) {
  if (!SkipToHex(f)) return 1;
  IMG_Image* image = NewBitonal(width, height);
  if (!image) return 1;
  if (!ReadPixels(f, image, bits)) {
    IMG_DestroyImage(image);
    return 1;
  }
  *out = image;
  return 0;
}

}  // namespace

int RAS_ReadXBitmap(const char* path, IMG_Image** out) {
  IMG_ReadFile file(path, "r");
  if (!file.f || !out) return 1;
  int width = 0, height = 0;
  if (!FindDefine(file.f, "_width", &width) || !FindDefine(file.f, "_height", &height)) return 1;
  return Finish(file.f, 8, width, height, out);
}

int RAS_ReadSunIcon(const char* path, IMG_Image** out) {
  IMG_ReadFile file(path, "r");
  if (!file.f || !out) return 1;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file.f))
    found = std::strstr(line, "Format_version");
  if (!found) return 1;
  const char* w = std::strstr(line, "Width");
  const char* h = std::strstr(line, "Height");
  if (!w || !h || !std::strstr(line, "Depth") || !std::strstr(line, "Valid_bits_per_item"))
    return 1;
  int width = 0, height = 0;
  if (std::sscanf(w, "Width=%d", &width) != 1) width = 0;
  if (std::sscanf(h, "Height=%d", &height) != 1) height = 0;
  return Finish(file.f, 16, width, height, out);
}
