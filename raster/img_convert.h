// Pixel-format conversion members, one per source format, reached through
// IMG_ConvertImage, and the colour reduction and dithering they use for
// indexed and bitonal targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/img_image.h"

// Reduction methods of IMG_Options.ConvertMode.
enum {
  IMG_MODE_NEAREST = 0,
  IMG_MODE_FLOYD_STEINBERG = 2,
  IMG_MODE_RANDOMIZED = 3,
  IMG_MODE_THREE_ROW = 4,
  IMG_MODE_ORDERED = 7,
};

int IMG_ConvertFromBitonal(IMG_Image* source, const IMG_Options* options,
                           const IMG_PixelFormat* target, IMG_Image** out);
int IMG_ConvertFromIndexed(IMG_Image* source, const IMG_Options* options,
                           const IMG_PixelFormat* target, IMG_Image** out);
int IMG_ConvertFromRGB16(IMG_Image* source, const IMG_Options* options,
                         const IMG_PixelFormat* target, IMG_Image** out);
int IMG_ConvertFromRGB24(IMG_Image* source, const IMG_Options* options,
                         const IMG_PixelFormat* target, IMG_Image** out);
int IMG_ConvertFromRGB32(IMG_Image* source, const IMG_Options* options,
                         const IMG_PixelFormat* target, IMG_Image** out);
int IMG_ConvertFromGrey(IMG_Image* source, const IMG_Options* options,
                        const IMG_PixelFormat* target, IMG_Image** out);

// One draw of the process-wide noise generator of the randomized diffusion
// (0 or 1); every conversion continues the sequence of the one before.
int IMG_DitherNoiseDraw();
// The generator's state word (its start value is 0x5620AF23).
uint32_t* IMG_DitherNoiseState();

// Allocation of the diffusions' error rows: zero-filled blocks as calloc gives
// them, freed with free. Replaceable, so that a conversion that runs out of
// memory can be exercised; null restores calloc. Returns the previous one.
using IMG_ScratchAlloc = void* (*)(size_t count, size_t size);
IMG_ScratchAlloc IMG_SetScratchAlloc(IMG_ScratchAlloc alloc);
