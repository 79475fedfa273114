// Fuzz target over the video kit: the input becomes a clip file that is
// opened and played once in a dither mode chosen from its last byte, with a
// display step that reads every pixel it is given; a second pass loops and
// stops after a few pictures.
#include <cstddef>
#include <cstdint>

#include "platform/video/vid_kit.h"
#include "tests/support/temp_file.h"

namespace {

struct Run {
  unsigned sum = 0;
  long stop_after = 0;
};

int Display(void* user, const VID_Picture* picture) {
  Run* run = static_cast<Run*>(user);
  if (picture->pixels) {
    for (int y = 0; y < picture->height; ++y) {
      const uint8_t* row = picture->pixels + static_cast<size_t>(y) * picture->stride;
      for (int x = 0; x < picture->width; ++x) run->sum += picture->pixel_table[row[x]];
    }
  }
  return run->stop_after && picture->frame >= run->stop_after;
}

void PlayOnce(const char* path, int mode, int loop) {
  VID_Stream* stream = nullptr;
  if (VID_OpenStream(path, &stream) != VID_OK) return;
  VID_SequenceInfo info;
  VID_GetSequenceInfo(stream, &info);
  if (VID_SetDither(stream, mode, 8, 4, 4) == VID_OK) {
    Run run;
    run.stop_after = loop ? 8 : 0;
    VID_Play(stream, loop, Display, &run);
  }
  VID_FreeStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pwtest::TempFile file("/tmp/pw_fuzz_videoXXXXXX", data, size);
  if (!file.ok()) return 0;
  static const int kModes[] = {
      0, VID_DITHER_DOUBLE, VID_DITHER_NONE, VID_DITHER_GRAY, VID_DITHER_MONO, -1};
  int mode = size ? kModes[data[size - 1] % 6] : 0;
  PlayOnce(file.path(), mode, 0);
  PlayOnce(file.path(), 0, 1);
  return 0;
}
