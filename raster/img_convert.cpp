// Pixel-format conversions (being built: every member refuses for now).
#include "raster/img_convert.h"

int IMG_ConvertFromBitonal(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ConvertFromIndexed(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ConvertFromRGB16(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ConvertFromRGB24(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ConvertFromRGB32(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
int IMG_ConvertFromGrey(IMG_Image*, const IMG_Options*, const IMG_PixelFormat*, IMG_Image**) {
  return IMG_ERR_NO_OPERATION;
}
