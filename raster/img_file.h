// A file opened for reading by the raster readers and sniffers, closed when
// it goes out of scope; f is null when the path is null or will not open.
#pragma once

#include <cstdio>

struct IMG_ReadFile {
  FILE* f;
  explicit IMG_ReadFile(const char* path, const char* mode = "rb")
      : f(path ? std::fopen(path, mode) : nullptr) {}
  ~IMG_ReadFile() {
    if (f) std::fclose(f);
  }
  IMG_ReadFile(const IMG_ReadFile&) = delete;
  IMG_ReadFile& operator=(const IMG_ReadFile&) = delete;
};
