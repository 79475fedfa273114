// Image scaling: the generic nearest-pixel scaler of every format and the
// bitonal format's own shrink.
#pragma once

#include "raster/img_image.h"

int IMG_ScaleGeneric(IMG_Image* source, float xFactor, float yFactor, const IMG_Options* options,
                     IMG_Image** out);
int IMG_ScaleBitonal(IMG_Image* source, float xFactor, float yFactor, const IMG_Options* options,
                     IMG_Image** out);
