// Pixel-format conversion members, one per source format, reached through
// IMG_ConvertImage.
#pragma once

#include "raster/img_image.h"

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
