// The stream record shared by the kit's units.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/video/vid_kit.h"

struct VID_Stream {
  std::FILE* file = nullptr;
  VID_SequenceInfo info{};
  int mode = VID_DITHER_DEFAULT;
  int levels[3] = {8, 4, 4};  // luminance, red difference, blue difference
  uint8_t pixel_table[256];
  // Level index of each component value for each of the 16 dither
  // thresholds: [component][threshold][value].
  uint8_t level_of[3][16][256];
  std::vector<uint8_t> image;  // the dithered picture handed to the display step
  long frames = 0;
};

// The planes of one decoded 4:2:0 picture.
struct VID_Planes {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  int width;  // luminance size and row length
  int height;
  int chroma_width;  // chroma row length
};

// Fills the level tables from the level counts.
void VID_BuildLevelTables(VID_Stream* stream);

// Dithers a picture into stream->image by the stream's mode; answers the
// picture record for the display step (pixels null in decode-only mode), or
// false when the image cannot be allocated.
bool VID_DitherPicture(VID_Stream* stream, const VID_Planes& planes, VID_Picture* picture);
