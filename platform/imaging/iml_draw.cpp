// Drawing pictures into device contexts of platform/win32. Pictures are
// drawn with the palette they hold (the bitmap's colour count tells the
// device context how many entries there are).
#include <algorithm>
#include <cstdint>

#include "platform/imaging/iml_internal.h"
#include "platform/win32/gdi_api.h"

namespace {

using iml::Pic;

const void* Bits(const Pic& p) {
  return p.block.data() + sizeof(IML_BitmapInfoHeader) + 4 * p.PaletteHeld();
}

int Stretch(const Pic& p, HDC dc, int x, int y, int width, int height) {
  const auto* info = reinterpret_cast<const BITMAPINFO*>(p.block.data());
  return StretchDIBits(dc, x, y, width, height, 0, 0, p.Width(), p.Height(), Bits(p), info,
                       DIB_RGB_COLORS, SRCCOPY) > 0
             ? 0
             : IML_ERR_ARGUMENT;
}

}  // namespace

int IML_PrepareForDevice(int handle, void* device_context) {
  Pic* p = iml::LookupHeld(handle);
  if (p == nullptr || device_context == nullptr) return IML_ERR_ARGUMENT;
  const iml::DrawPrefs prefs = iml::CurrentDrawPrefs();
  HDC dc = static_cast<HDC>(device_context);
  if (prefs.display_dither && p->Bpp() > 8 && GetDeviceCaps(dc, BITSPIXEL) <= 8) {
    const int rc = IML_ReduceTo8(handle, prefs.dither_mode == 0 ? -1 : 1);
    if (rc < 0) return rc;
  }
  return 0;
}

int IML_DrawDisplay(int handle, void* device_context, int x, int y, int width, int height) {
  Pic* p = iml::LookupHeld(handle);
  if (p == nullptr || device_context == nullptr || width <= 0 || height <= 0) {
    return IML_ERR_ARGUMENT;
  }
  HDC dc = static_cast<HDC>(device_context);
  const iml::DrawPrefs prefs = iml::CurrentDrawPrefs();
  const bool shrinks = width < p->Width() || height < p->Height();
  if (prefs.alias_mode != 0 && prefs.alias_quality > 0 && shrinks) {
    // A shrunk picture is smoothed at its drawn size. Promoted to 8 or 24
    // bits and resized, a copy would come out as the resize of its colours
    // as they are, so these are read straight from the picture into a
    // scratch picture kept for the next one.
    if (iml::SmoothResizeFits(p->Width(), p->Height(), width, height)) {
      thread_local Pic shrunk;
      int rc = iml::SmoothResizeInto(*p, width, height, shrunk);
      if (rc >= 0) rc = Stretch(shrunk, dc, x, y, width, height);
      if (shrunk.block.capacity() > (size_t{1} << 18)) std::vector<uint8_t>().swap(shrunk.block);
      return rc < 0 ? rc : 0;
    }
    const int copy = IML_Clone(handle);
    if (copy < 0) return copy;
    int rc = 0;
    if (p->Bpp() < 8) rc = prefs.alias_mode == 2 ? IML_PromoteTo8(copy) : IML_PromoteTo24(copy);
    if (rc >= 0) rc = IML_ResizeSmooth(copy, width, height);
    if (rc >= 0) rc = Stretch(*iml::Lookup(copy), dc, x, y, width, height);
    IML_Free(copy);
    return rc < 0 ? rc : 0;
  }
  return Stretch(*p, dc, x, y, width, height);
}

int IML_DrawPrinter(int handle, void* device_context, int x, int y, int width, int height) {
  Pic* p = iml::LookupHeld(handle);
  if (p == nullptr || device_context == nullptr || width <= 0 || height <= 0) {
    return IML_ERR_ARGUMENT;
  }
  return Stretch(*p, static_cast<HDC>(device_context), x, y, width, height);
}

int IML_DrawTransparent(int handle, void* device_context, int x, int y, int width, int height,
                        int) {
  Pic* p = iml::LookupHeld(handle);
  if (p == nullptr || device_context == nullptr || width <= 0 || height <= 0) {
    return IML_ERR_ARGUMENT;
  }
  HDC dc = static_cast<HDC>(device_context);
  const int pw = p->Width(), ph = p->Height();
  const bool indexed = p->Bpp() <= 8;
  for (int dy = 0; dy < height; ++dy) {
    const int sy = static_cast<int>(int64_t{dy} * ph / height);
    const uint8_t* row = p->Row(sy);
    for (int dx = 0; dx < width; ++dx) {
      const int sx = static_cast<int>(int64_t{dx} * pw / width);
      uint8_t bgr[3];
      iml::GetBGR(*p, row, sx, bgr);
      const uint32_t key = indexed ? iml::GetValue(*p, row, sx)
                                   : (uint32_t{bgr[2]} << 16 | uint32_t{bgr[1]} << 8 | bgr[0]);
      if (key == p->transparent) continue;
      SetPixel(dc, x + dx, y + dy, RGB(bgr[2], bgr[1], bgr[0]));
    }
  }
  return 0;
}
