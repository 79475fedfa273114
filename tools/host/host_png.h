// The picture --png saves, as a PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Saves the pixels (0x00RRGGBB, rows `stride` pixels apart) as an 8-bit RGB
// PNG file; false when the file cannot be written or memory runs out.
bool HOST_SavePng(const uint32_t* pixels, int width, int height, size_t stride,
                  const std::string& path);

// A zlib stream of a picture's rows, each as its filtered bytes, whose one
// block holds only literals and copies of the byte before or of the pixel
// before: quick to make, and small for a drawing's picture, whose rows are
// mostly like the ones above. A long run is written as it grows, so that
// the packer holds little however long it is. Take hands over the stream's
// bytes made so far (Pending counts them), Finish ends it and hands over
// the rest; what either hands over holds until the packer is next used.
class HOST_RunDeflater {
 public:
  HOST_RunDeflater();
  ~HOST_RunDeflater();
  // A row of `width` pixels (0x00RRGGBB) as its filtered bytes: the "up"
  // filter's byte, then each pixel's difference from the one in `above`,
  // red, green and blue. Pixels like the ones above are runs of zeros,
  // found without converting them; runs of pixels with one difference are
  // copies of the pixel before (of the byte before where its three bytes
  // are one).
  void AddRow(const uint32_t* pixels, const uint32_t* above, size_t width);
  size_t Pending() const;
  std::string_view Take();
  std::string_view Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether packers made from now on scan rows with the processor's widest
// registers (the default) or with sixteen bytes at a time; both make the
// same stream, which tests check.
void HOST_PngWideScans(bool on);
