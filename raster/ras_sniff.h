// Raster file sniffing, decoding, and the output flags of the save commands:
// which kind of raster file a path holds, how it is decoded (through the
// imaging layer, or the X bitmap and Sun icon readers), and which file type a
// save-type keyword writes.
#pragma once

#include "raster/img_image.h"

// File types of this system beside the imaging layer's codes.
enum {
  RAS_FT_XBITMAP = 20,
  RAS_FT_SUNICON = 66,
  RAS_FT_WRAPPED_EPS = 67,
  RAS_FT_EPS_BINARY = 68,
};

// Output flags.
enum {
  RAS_OF_SINGLECGM = 1,
  RAS_OF_CMP = 2,
  RAS_OF_TIFF = 4,
  RAS_OF_GIF = 8,
  RAS_OF_BMP = 64,
  RAS_OF_TGA = 128,
  RAS_OF_EPS = 256,
  RAS_OF_SUNRASTER = 512,
  RAS_OF_PCX = 2048,
  RAS_OF_JPEG = 4096,
  RAS_OF_LIBRARY_8192 = 8192,
  RAS_OF_PICT = 0x4000,
  RAS_OF_IMG = 0x20000,
  RAS_OF_UNKNOWN = 0x100000,
  RAS_OF_XBITMAP = 0x400000,
  RAS_OF_SUNICON = 0x800000,
  RAS_OF_PNG = 0x1000000,
  RAS_OF_WRAPPED_EPS = 0x2000000,
  RAS_OF_EPS2 = 0x8000000,
  RAS_OF_LIBRARY_40000000 = 0x40000000,
};

int RAS_SniffFileFormat(const char* path);
int RAS_FileTypeToOutputFlag(const int* fileType, int* flag);
int RAS_OutputFlagFromKeyword(const char* keyword, int* flag);
// 1 with the library file type; 0, with the type set to -1, for a flag that
// cannot be saved.
int RAS_LibraryFileType(int flag, int subType, int* libraryType);
int RAS_FormatSupportsDepth(int libraryType, int bitsPerPixel);

int RAS_DecodeFile(const char* path, int flag, IMG_Image** ownImage, int* compression,
                   int* bitsPerPixel);
