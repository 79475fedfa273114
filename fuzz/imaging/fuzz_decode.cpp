// Sniff-and-decode over arbitrary bytes: the file is sniffed, its type mapped
// to an output flag and decoded by that flag, as opening a raster file does.
// Limits are lowered so that each input stays small and fast.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/imaging/iml_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/pw_fuzz_imaging_" + std::to_string(getpid());
  static bool ready = false;
  if (!ready) {
    IML_SetLimits(2048, 2048, 1 << 20, 1 << 20);
    ready = true;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  int type = RAS_SniffFileFormat(path.c_str());
  int flag = 0;
  RAS_FileTypeToOutputFlag(&type, &flag);
  // Also force the paths that the sniffing would not pick for these bytes.
  const int flags[] = {flag, RAS_OF_EPS, RAS_OF_WRAPPED_EPS, RAS_OF_XBITMAP, RAS_OF_SUNICON};
  for (int fl : flags) {
    IMG_Image* own = nullptr;
    int compression = 0, bpp = 0;
    const int handle = RAS_DecodeFile(path.c_str(), fl, &own, &compression, &bpp);
    IMG_DestroyImage(own);
    if (handle >= 0) {
      RAS_Raster* r = RAS_FromHandle(handle, 0);
      if (!r) {
        IML_Free(handle);  // not taken over
        continue;
      }
      if (IMG_Image* img = RAS_ToImage(r)) IMG_DestroyImage(img);
      RAS_Release(r);
    }
    if (fl != flag && size > 0 && data[0] != 0xC5 && data[0] != 0xAA && data[0] != '#' &&
        data[0] != '/')
      break;  // the forced paths only matter for inputs that look like them
  }
  std::remove(path.c_str());
  return 0;
}
