// Internals shared by the units of the imaging layer: the picture record
// behind a handle, row addressing of packed bitmaps and the layer's state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dl_kept.h"
#include "platform/imaging/iml_image.h"

namespace iml {

// One picture: a packed bitmap kept bottom-up with a positive height and the
// palette of its depth (2, 16 or 256 entries; none above 8 bits), or fewer
// entries when ClrUsed says so (pictures made from rows): see
// IML_PaletteHeld. Lookup widens such a palette before any operation but
// drawing, copying and freeing.
struct Pic {
  std::vector<uint8_t> block;
  uint32_t transparent = 0;

  IML_BitmapInfoHeader* Header() { return reinterpret_cast<IML_BitmapInfoHeader*>(block.data()); }
  const IML_BitmapInfoHeader* Header() const {
    return reinterpret_cast<const IML_BitmapInfoHeader*>(block.data());
  }
  int Width() const { return Header()->Width; }
  int Height() const { return Header()->Height; }
  int Bpp() const { return Header()->BitCount; }
  uint8_t* Palette() { return block.data() + sizeof(IML_BitmapInfoHeader); }
  const uint8_t* Palette() const { return block.data() + sizeof(IML_BitmapInfoHeader); }
  int PaletteHeld() const { return IML_PaletteHeld(Header()); }
  int64_t Stride() const;
  // Row y counted from the top of the picture.
  uint8_t* Row(int y);
  const uint8_t* Row(int y) const;
};

// Makes an empty picture after checking the depth and the limits; the
// resolutions are copied from `like` when given. `held` palette entries
// (1 up to the full count) make a shorter palette; 0 the full one.
int MakePic(int width, int height, int bpp, Pic& out, const Pic* like = nullptr, int held = 0);

// Pixel access for every depth: palette index (1, 4, 8 bits) or packed value.
// GetBGR gives black for an index past the palette the picture holds.
uint32_t GetValue(const Pic& p, const uint8_t* row, int x);
void SetValue(const Pic& p, uint8_t* row, int x, uint32_t v);
// Colour of pixel x as blue, green, red.
void GetBGR(const Pic& p, const uint8_t* row, int x, uint8_t bgr[3]);
int Luminance(const uint8_t bgr[3]);
// Whole picture as top-down rows of blue, green, red.
std::vector<uint8_t> ToBGR(const Pic& p);

// Pixels per metre as dots per inch, snapped to the whole number that a
// dots-per-inch value stored in pixels per metre came from.
double DotsPerInch(int32_t pels_per_metre);

// Handle table. Lookup gives the picture with the full palette of its depth,
// widening a shorter one first (its pixels and colours stay): null for a bad
// handle or when memory runs out. LookupHeld gives it as it is held.
Pic* Lookup(int handle);
Pic* LookupHeld(int handle);
int AddPic(Pic&& pic);
// Replaces the picture behind a handle, keeping its transparent colour.
void ReplacePic(int handle, Pic&& pic);

struct Limits {
  int32_t max_width = 50000;
  int32_t max_height = 50000;
  int64_t max_pixels = int64_t{64} << 20;
  int64_t max_file_bytes = int64_t{512} << 20;
};
const Limits& CurrentLimits();

// The display preferences that drawing into a device context applies.
struct DrawPrefs {
  int display_dither;  // 1: pictures deeper than the display are dithered down
  int dither_mode;     // 0 none, 1 Bayer, 2 diffusion
  int alias_mode;      // 0 none, 1 black, 2 grey: smoothing of shrunk pictures
  int alias_quality;   // 0..100; 0 turns smoothing off
};
DrawPrefs CurrentDrawPrefs();

// Reads a file (or the pending slice of it) within the file-size limit.
int ReadFileBytes(const char* path, std::vector<uint8_t>& out, bool use_pending_offset);

// GraphicsMagick bridge.
int GmDecode(const uint8_t* data, size_t size, int file_type, Pic& out);
int GmEncode(const Pic& p, int file_type, std::vector<uint8_t>& out);
int GmResize(Pic& p, int width, int height, bool smooth);
int GmRotate(Pic& p, double degrees_clockwise);
int GmQuantize(Pic& p, int method);
int GmMapToPalette(Pic& p, const uint8_t* palette_bgr0, int entries);
// Checks a picture size against the limits (IML_ERR_LIMIT; IML_ERR_DECODE
// for an empty one).
int CheckSize(unsigned long width, unsigned long height);

// Smooth resizing done here with the library's arithmetic, for every
// picture deeper than 1 bit whose in-between picture fits the pixel limit
// (SmoothResizeIsOurs); the result is 24-bit, byte for byte what GmResize
// gives.
bool SmoothResizeIsOurs(const Pic& p, int width, int height);
int SmoothResize(Pic& p, int width, int height);
// The same for a picture of any depth read through its colours (as a copy
// promoted to 8 or 24 bits would be), left in `out`; false from
// SmoothResizeFits when the in-between picture would pass the limit.
bool SmoothResizeFits(int64_t width, int64_t height, int to_width, int to_height);
int SmoothResizeInto(const Pic& p, int width, int height, Pic& out);

// Writers of our own.
int WriteTiff(const Pic& p, const char* path, int file_type);
int EncodeBmpRle8(const Pic& p, std::vector<uint8_t>& out);

// Own depth change used before saving: a 1-bit copy (threshold).
int ReduceTo1(Pic& p, int method);
int PromoteTo24(Pic& p);

}  // namespace iml
