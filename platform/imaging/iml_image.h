// Our imaging layer: raster pictures behind integer image handles, each held
// as a packed device-independent bitmap (40-byte information header, palette
// of blue-green-red-0 entries, rows bottom-up padded to 4 bytes). Decoding,
// GIF/PNG/JPEG/BMP writing, resizing, arbitrary rotation and colour
// reduction go through GraphicsMagick; TIFF writing goes through libtiff;
// the bitmap operations and the RLE8 BMP writer are our own.
//
// Every operation returns a negative IML_ERR_* value on failure; nothing
// prints. Process-wide state lives in one record inside iml_image.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// The information header at the start of every packed bitmap.
struct IML_BitmapInfoHeader {
  uint32_t Size;  // 40
  int32_t Width;
  int32_t Height;  // positive: rows bottom-up; negative: rows top-down
  uint16_t Planes;
  uint16_t BitCount;
  uint32_t Compression;
  uint32_t SizeImage;
  int32_t XPelsPerMeter;
  int32_t YPelsPerMeter;
  uint32_t ClrUsed;
  uint32_t ClrImportant;
};
static_assert(sizeof(IML_BitmapInfoHeader) == 40);

enum {
  IML_ERR_ARGUMENT = -1,     // null pointer, bad handle or value out of range
  IML_ERR_MEMORY = -2,       // an allocation failed
  IML_ERR_UNSUPPORTED = -3,  // depth, type or operation not available
  IML_ERR_DECODE = -4,       // the file is not a picture we can read
  IML_ERR_LIMIT = -5,        // the picture exceeds the width, height or pixel limits
  IML_ERR_IO = -6,           // a file could not be opened, read or written
  IML_ERR_ENCODE = -7,       // the encoder refused the picture
};

// File-type codes of detection and saving. TIFF detection names the
// compression found in the file.
enum {
  IML_TYPE_TIFF = 0,
  IML_TYPE_BMP = 1,
  IML_TYPE_PCX = 2,
  IML_TYPE_TGA = 3,
  IML_TYPE_GIF = 4,
  IML_TYPE_TIFF_HUFFMAN = 7,  // CCITT modified Huffman
  IML_TYPE_TIFF_LZW = 9,
  IML_TYPE_TIFF_G4 = 10,
  IML_TYPE_BMP_RLE8 = 12,
  IML_TYPE_JPEG = 13,
  IML_TYPE_EPS = 14,
  IML_TYPE_PICT = 15,
  IML_TYPE_TIFF_PACKBITS = 16,
  IML_TYPE_SUN_RASTER = 37,
  IML_TYPE_TIFF_JPEG = 40,
  IML_TYPE_PNG = 43,
  IML_TYPE_TIFF_G3 = 51,
};

// Limits applied to every picture made, decoded or resized. Defaults:
// 50000 x 50000, 64 Mi pixels, files up to 512 MiB.
void IML_SetLimits(int32_t max_width, int32_t max_height, int64_t max_pixels,
                   int64_t max_file_bytes);

// Bytes of one padded row, and of all rows; -1 for a depth other than
// 1, 4, 8, 16, 24, 32 or a non-positive size.
int64_t IML_RowBytes(int32_t width, int bits_per_pixel);
int64_t IML_ImageBytes(int32_t width, int32_t height, int bits_per_pixel);
// Palette entries of a full palette of the depth: 2, 16 or 256 for 1, 4 and
// 8 bits, none for the others.
int IML_PaletteEntries(int bits_per_pixel);
// Palette entries a packed bitmap holds: ClrUsed when it is between 1 and
// the full count, else the full palette of its depth. A picture may hold
// fewer entries than its depth indexes; its pixels past them are black.
int IML_PaletteHeld(const IML_BitmapInfoHeader* header);
// Row y, counted from the top, of a packed bitmap with the palette it holds
// and rows bottom-up (positive height), as every picture of the layer is kept.
uint8_t* IML_RowAddress(IML_BitmapInfoHeader* header, int y);
// Swaps the first and the third byte of `count` 3-byte pixels: blue, green,
// red becomes red, green, blue and back.
void IML_SwapRedBlue(uint8_t* pixels, int64_t count);

// 0 when a picture of the size and depth may be made; else the IML_ERR_*
// that making it would give (other than for memory).
int IML_CheckSize(int32_t width, int32_t height, int bpp);

// Handles.
int IML_CreateFromDIB(const void* packed_bitmap);  // the bitmap is copied
// A picture from top-down rows of `row_bytes` bytes each: 8-bit palette
// indices with `palette` (`palette_entries` entries of blue, green, red,
// unused, 1 to 256; indices past them are black), or 24-bit colours in red,
// green, blue order. The same picture as a packed bitmap of those rows would
// give, without one being made; an 8-bit picture holds its palette only up
// to the highest index its rows use. A handle, or IML_ERR_*.
int IML_CreateFromRows(int32_t width, int32_t height, int bpp, const uint8_t* rows,
                       int64_t row_bytes, const uint8_t* palette, int palette_entries);
int IML_Free(int handle);
int IML_Clone(int handle);
// The picture's packed bitmap as it is held (its palette perhaps shorter
// than its depth's: see IML_PaletteHeld).
IML_BitmapInfoHeader* IML_GetHeader(int handle, int* width, int* height, int* bits_per_pixel);
int IML_GetExtent(int handle, int* x, int* y, int* width, int* height);
int IML_GetBitsPerPixel(int handle);

// Files. Detection returns a file-type code (negative when unknown).
int IML_DetectFileType(const char* path);
int IML_DetectMemoryType(const uint8_t* data, size_t size);
// The next decode of `path` starts at `offset` and reads at most `length`
// bytes (0: to the end).
int IML_SetDecodeOffset(const char* path, int64_t offset, int64_t length);
int IML_DecodeFile(const char* path);
int IML_DecodeMemory(const uint8_t* data, size_t size, int file_type);
int IML_SaveFile(int handle, const char* path, int file_type);

// Bitmap operations (ours).
int IML_Crop(int handle, int x, int y, int width, int height);  // y from the top row
int IML_FlipRows(int handle);
int IML_InvertBitonal(int handle);
int IML_PrepareBitonal(int handle);
int IML_UnprepareBitonal(int handle);
int IML_PromoteTo8(int handle);
int IML_PromoteTo24(int handle);
int IML_Prepare32(int handle);
int IML_ReduceTo1(int handle, int method);  // 0 threshold, 1 ordered dither, else diffusion

// Operations through GraphicsMagick (quarter turns are ours).
int IML_Rotate(int handle, int angle_hundredths);  // clockwise
int IML_Resize(int handle, int width, int height);
int IML_ResizeSmooth(int handle, int width, int height);
int IML_ReduceTo8(int handle, int method);  // -1 no dither, 1 adaptive with dither, 2 fixed cube
int IML_ReduceTo8Palette(int handle, int bits, const uint8_t* palette_bgr0, int entries);

// Drawing into a device context (an HDC of platform/win32). Preparing
// dithers a picture deeper than the display down to 8 bits while display
// dithering is on; display drawing stretches the picture into the rectangle,
// smoothing it first when it shrinks and anti-aliasing is on; printer
// drawing stretches it as it is. Transparent drawing leaves the DC's pixels
// where the picture has the transparent colour: a palette index for
// pictures of up to 8 bits, 0x00RRGGBB above. 0, or IML_ERR_*.
int IML_PrepareForDevice(int handle, void* device_context);
int IML_DrawDisplay(int handle, void* device_context, int x, int y, int width, int height);
int IML_DrawPrinter(int handle, void* device_context, int x, int y, int width, int height);
int IML_SetTransparentColor(int handle, uint32_t colour);
int IML_DrawTransparent(int handle, void* device_context, int x, int y, int width, int height,
                        int bits_per_pixel);

// Preferences.
int IML_SetDisplayDither(int on);
int IML_SetDitherMode(int mode);     // 0 none, 1 Bayer, 2 diffusion
int IML_SetAntiAliasMode(int mode);  // 0 none, 1 black, 2 grey
int IML_SetAntiAliasQuality(int q);  // 0..100
