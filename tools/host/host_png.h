// The picture --png saves, as a PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Saves the pixels (0x00RRGGBB, rows `stride` pixels apart) as an 8-bit RGB
// PNG file; false when the file cannot be written or memory runs out.
bool HOST_SavePng(const uint32_t* pixels, int width, int height, size_t stride,
                  const std::string& path);

// A zlib stream of the bytes given to Add, in as many pieces as come, whose
// one block holds only literals and copies of the byte before (and, for a
// picture's rows, of the pixel before): quick to make, and small for data
// of long runs. A long run is written as it grows, so that the packer holds
// little however long it is. Take hands over the stream's bytes made so far
// (Pending counts them), Finish ends it and hands over the rest.
class HOST_RunDeflater {
 public:
  HOST_RunDeflater();
  ~HOST_RunDeflater();
  void Add(const unsigned char* data, size_t size);
  // As Add of `count` zero bytes, without reading them.
  void AddZeros(size_t count);
  // A picture's row of `width` pixels (0x00RRGGBB) as its filtered bytes:
  // the "up" filter's byte, then each pixel's difference from the one in
  // `above`, red, green and blue. Runs of pixels with one difference are
  // copies of the pixel before (of the byte before where its three bytes
  // are one).
  void AddRow(const uint32_t* pixels, const uint32_t* above, size_t width);
  size_t Pending() const;
  std::string Take();
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
