// Image scaling (being built: refuses for now).
#include "raster/img_scale.h"

int IMG_ScaleGeneric(IMG_Image*, float, float, const IMG_Options*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ScaleBitonal(IMG_Image*, float, float, const IMG_Options*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
