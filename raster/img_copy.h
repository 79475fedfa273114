// Rectangle copies between images of one pixel format, the flipped copy of
// the metafile exporter's patterns, and the pixel-run copy that serves deep
// image copies and tiled paths.
#pragma once

#include "raster/img_image.h"

int IMG_CopyRect1(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                  IMG_Image* destination, int destX, int destY, int width, int height);
int IMG_CopyRect8(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                  IMG_Image* destination, int destX, int destY, int width, int height);
int IMG_CopyRect16(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height);
int IMG_CopyRect24(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height);
int IMG_CopyRect32(IMG_Image* source, const IMG_Options* options, int sourceX, int sourceY,
                   IMG_Image* destination, int destX, int destY, int width, int height);

// Copy of a rectangle turned upside down: copy pixel (i, j) is source pixel
// (x + i, H - 1 - y - j); bitonal pixels are inverted on the way.
int IMG_CropFlipped(IMG_Image* source, int x, int y, int width, int height, IMG_Image** out);

// Copies a width x height block of pixel values between two images of the
// same bits per pixel, both walked with tile-crossing cursors. The block must
// lie inside both images. False when a tile could not be paged in.
bool IMG_CopyPixelBlock(IMG_Image* source, int sourceX, int sourceY, IMG_Image* destination,
                        int destX, int destY, int width, int height);
