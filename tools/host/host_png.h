// The picture --png saves, as a PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Saves the pixels (0x00RRGGBB, rows `stride` pixels apart) as an 8-bit RGB
// PNG file; false when the file cannot be written or memory runs out.
bool HOST_SavePng(const uint32_t* pixels, int width, int height, size_t stride,
                  const std::string& path);

// The bytes as a zlib stream whose one block holds only literals and copies
// of the byte before: quick to make, and small for data of long runs.
std::string HOST_DeflateRuns(const unsigned char* data, size_t size);
