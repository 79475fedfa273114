// Colour reduction and scaling of a 4000 x 3000 24-bit image, in megapixels
// per second, each beside GraphicsMagick's nearest peer on the same pixels in
// the same run: quantizing to 256 colours (without and with dithering) and
// resizing (point sampling, and its default filtered resize).
#include <magick/api.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "raster/img_convert.h"
#include "raster/img_image.h"

namespace {

// The source has 12 million pixels, 36,000,000 bytes at three bytes each. Both libraries work from
// these same pixels.
constexpr int kW = 4000, kH = 3000;

// Wall time on a clock that is never set back. Whatever the callable does is counted, so the runs
// below also pay for making and freeing their results.
double Seconds(const std::function<void()>& run) {
  auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of three runs.
double Best(const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    double s = Seconds(run);
    if (s < best) best = s;
  }
  return best;
}

// Both rates use the same pixel count, so the ratio is peerSec / oursSec and above 1 means ours is
// faster: 12 million pixels in 0.1 s against 0.2 s gives 120 and 60 MP/s, ratio 2.00.
void Line(const char* what, double oursSec, const char* peer, double peerSec, double pixels) {
  double ours = pixels / oursSec / 1e6, theirs = pixels / peerSec / 1e6;
  std::printf("%-34s ours %8.1f MP/s   %-38s %8.1f MP/s   ratio %.2f\n", what, ours, peer, theirs,
              ours / theirs);
}

}  // namespace

int main(int, char** argv) {
  // One thread on both sides.
  setenv("OMP_NUM_THREADS", "1", 1);
  InitializeMagick(argv[0]);

  // A smooth picture with noise, so that reductions have work to do.
  std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
  // The fixed seed gives the same picture in each run of the program, so results can be compared
  // between runs.
  std::mt19937 rng(7);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
      // One noise value of 0 to 23 serves all three channels. The mask wraps instead of clamping:
      // at x = 3999 the ramp is 254, and noise of 23 makes 277, stored as 21.
      int n = static_cast<int>(rng() % 24);
      p[0] = static_cast<uint8_t>((x * 255 / kW + n) & 255);
      p[1] = static_cast<uint8_t>((y * 255 / kH + n) & 255);
      p[2] = static_cast<uint8_t>(((x + y) * 255 / (kW + kH) + n) & 255);
    }

  IMG_Image* image = nullptr;
  IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 0), IMG_AttrInt(IMG_TAG_ROW_PADDING, 8),
                      IMG_AttrPtr(IMG_TAG_BUFFER, rgb.data())};
  if (IMG_CreateImage(&image, &IMG_StandardFormats[IMG_FMT_RGB24], kW, kH, attrs, 3) != 0) return 1;

  ExceptionInfo ex;
  GetExceptionInfo(&ex);
  Image* gm = ConstituteImage(kW, kH, "RGB", CharPixel, rgb.data(), &ex);
  if (!gm) return 1;

  const double pixels = static_cast<double>(kW) * kH;
  auto quantize = [&](bool dither) {
    return Best([&] {
      // QuantizeImage changes its image in place, so each run needs a fresh clone; reusing one
      // would quantize an image already reduced.
      Image* copy = CloneImage(gm, 0, 0, 1, &ex);
      QuantizeInfo q;
      GetQuantizeInfo(&q);
      q.number_colors = 256;
      q.dither = dither;
      QuantizeImage(&q, copy);
      DestroyImage(copy);
    });
  };
  // Measured once, before our own modes, and reused as the peer of each row below.
  const double gmPlain = quantize(false), gmDither = quantize(true);

  struct Method {
    int mode;
    const char* name;
    // Only picks which GraphicsMagick time the row is set against; the conversion itself sees just
    // the mode.
    bool dither;
  } methods[] = {{0, "to 8-bit, nearest colour", false},
                 {2, "to 8-bit, Floyd-Steinberg", true},
                 {3, "to 8-bit, mode 3 (nearest here)", false},
                 {4, "to 8-bit, mode 4 (nearest here)", false},
                 {7, "to 8-bit, ordered dither", true}};
  for (const Method& m : methods) {
    double s = Best([&] {
      IMG_Options opt{};
      opt.Flags = IMG_OPT_CONVERT_MODE;
      opt.ConvertMode = m.mode;
      IMG_Image* out = nullptr;
      IMG_ConvertImage(image, &opt, &IMG_StandardFormats[IMG_FMT_INDEXED8], &out);
      IMG_DestroyImage(out);
    });
    Line(m.name, s, m.dither ? "GM QuantizeImage 256, dither" : "GM QuantizeImage 256, no dither",
         m.dither ? gmDither : gmPlain, pixels);
  }

  for (double f : {0.37, 2.5}) {
    // Adding 0.5 rounds to the nearest pixel: 0.37 gives 1480 x 1110 and 2.5 gives 10000 x 7500.
    const unsigned long w = static_cast<unsigned long>(kW * f + 0.5),
                        h = static_cast<unsigned long>(kH * f + 0.5);
    double ours = Best([&] {
      IMG_Image* out = nullptr;
      IMG_ScaleImage(image, static_cast<float>(f), static_cast<float>(f), nullptr, &out);
      IMG_DestroyImage(out);
    });
    double sample = Best([&] {
      Image* out = SampleImage(gm, w, h, &ex);
      if (out) DestroyImage(out);
    });
    double resize = Best([&] {
      Image* out = ResizeImage(gm, w, h, TriangleFilter, 1.0, &ex);
      if (out) DestroyImage(out);
    });
    char what[64];
    std::snprintf(what, sizeof what, "scale by %.2f (source MP)", f);
    // Rates count source pixels, so the 2.5 row is credited with 12 million although it writes 75
    // million. One time of ours is set against both peers.
    Line(what, ours, "GM SampleImage (point)", sample, pixels);
    Line(what, ours, "GM ResizeImage (triangle)", resize, pixels);
  }

  DestroyImage(gm);
  DestroyExceptionInfo(&ex);
  IMG_DestroyImage(image);
  DestroyMagick();
  return 0;
}
