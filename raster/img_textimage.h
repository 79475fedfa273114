// Readers of the two text picture formats: X bitmaps (C source with
// "#define" lines and hexadecimal bytes) and Sun icons (a "Format_version"
// comment, then 16-bit hexadecimal words). Each makes a bitonal image whose
// set bits are the file's set bits, or leaves the out image untouched.
#pragma once

#include "raster/img_image.h"

int RAS_ReadXBitmap(const char* path, IMG_Image** out);
int RAS_ReadSunIcon(const char* path, IMG_Image** out);
