// JPEG coding of raster tiles entirely in memory, through libjpeg with our
// own memory source and destination and an error exit that jumps back to the
// calling function. Nothing here prints: failures come back as results.
#pragma once

#include <cstddef>

struct jpeg_common_struct;

// Compresses `height` packed rows of width x components bytes (3: red, green,
// blue; any other value: grey, which takes one component) as baseline JPEG at
// the process-wide quality into `out`, of which `outSize` bytes are free.
// Returns the bytes written, or -1 on any failure, including an out buffer
// too small for the result.
long JPG_EncodeMemory(const unsigned char* pixels, int width, int height, int components,
                      unsigned char* out, size_t outSize);

// Decompresses `length` bytes of JPEG data into packed rows in `out`, which
// holds `capacity` bytes. `components` is what the caller expects per pixel:
// 3 (red, green, blue), 1 (grey) or 0 (whichever of the two the data holds).
// Returns 1 on success; 0 for bad or truncated data, CMYK data, or a picture
// that needs more than `capacity` bytes (nothing is written then).
int JPG_DecodeMemory(const unsigned char* data, size_t length, unsigned char* out, size_t capacity,
                     int components);

// Sets the quality of every later compression, clamped to 0..100; returns 100.
int JPG_SetQuality(int quality);

// The error exit installed in every codec object: jumps back to the function
// that made the object and never returns into the library.
void JPG_ErrorExit(jpeg_common_struct* cinfo);
