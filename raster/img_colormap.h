// Colour maps: the palette of an indexed image and the colour cubes that the
// system maps and dithers colours into, with lookup structures that make the
// nearest-colour search fast (separable tables for regular cubes, an inverse
// colour cube for any other RGB map). Every image holds a private copy.
#pragma once

#include <cstdint>

#include "raster/img_image.h"

enum : uint32_t {
  IMG_CM_INDEX_TABLE = 2,
  IMG_CM_CUBE = 8,
  IMG_CM_LOOKUP = 0x10,
};

enum { IMG_CM_MODEL_GREY = 1, IMG_CM_MODEL_RGB = 3 };

// Attribute tags of colour maps.
enum {
  IMG_CMTAG_COMPONENTS = 0,
  IMG_CMTAG_ENTRY_BITS = 1,
  IMG_CMTAG_SIZE = 2,
  IMG_CMTAG_CUBE = 3,
  IMG_CMTAG_CUBE_SIZES = 4,
  IMG_CMTAG_PLANES = 5,
  IMG_CMTAG_SIZE2 = 6,
  IMG_CMTAG_INDEX_TABLE = 7,
  IMG_CMTAG_LOOKUP = 8,
  IMG_CMTAG_PRECISION = 9,
  IMG_CMTAG_MODEL = 10,
  IMG_CMTAG_DEVICE_PLANES = 11,
};

struct IMG_ColorMap {
  uint32_t Flags;
  int Model;
  int ComponentCount;
  uint8_t* Planes[4];
  uint8_t* DevicePlanes[4];
  int EntryBits;
  int Size;
  uint8_t* IndexTable;
  int CubeSizes[4];
  uint8_t* CubeTables[4];
  uint8_t* GreyTable;
  uint8_t GreyBase;
  int Precision;
  int CubeDim;
  int CubeShift;
  uint8_t* InverseCube;
};

int IMG_CreateColorMap(IMG_ColorMap** out, const IMG_Attr* attrs, int count);
void IMG_DestroyColorMap(IMG_ColorMap* map);
int IMG_CopyColorMap(const IMG_ColorMap* map, IMG_ColorMap** out);
int IMG_SetColorMapAttributes(IMG_ColorMap* map, const IMG_Attr* attrs, int count);
int IMG_GetColorMapAttributes(const IMG_ColorMap* map, const IMG_Attr* attrs, int count);
int IMG_GetColorMapSize(const IMG_ColorMap* map);
int IMG_NearestColor(const IMG_ColorMap* map, int red, int green, int blue);

// Building blocks, also used by the conversions and the fill.
int IMG_AllocColorPlanes(IMG_ColorMap* map, int components, int entries, int bits);
void IMG_FillColorCube(IMG_ColorMap* map);
int IMG_BuildCubeTables(IMG_ColorMap* map);
int IMG_BuildInverseCube(IMG_ColorMap* map, int precision);

// Index of a colour in a map by its built lookup (the conversions' lookup;
// grey cubes answer by luminance).
int IMG_MapLookup(const IMG_ColorMap* map, int red, int green, int blue);

// The process-wide 6 x 7 x 6 colour cube given to indexed images without a
// map; made on first use, never freed. Null when it cannot be made.
IMG_ColorMap* IMG_DefaultColorMap(int* error = nullptr);

// Luminance of 0..255 components, truncated.
inline int IMG_Luminance(int r, int g, int b) {
  return (299 * r + 587 * g + 114 * b) / 1000;
}
