// What the GDI draws with cairo: wide pens stroked into the A8 coverage mask
// and printed pages written as PDF. It is a library of its own
// (libplotwing_win32_cairo.so) beside the window-system library, which opens
// it the first time a wide line is drawn or a document is printed, so that a
// process doing neither loads neither cairo nor the X libraries cairo
// brings. Its one exported name, GdiCairoGetCalls, answers the table below.
// Not for callers outside platform/win32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win_types.h"

namespace gdi {

// A point of a path in pixels.
struct PointD {
  double x;
  double y;
};

// Guard band of the wide-pen geometry handed to cairo: +-2^21 keeps both the
// coordinates and every segment's length (up to 2^22 * sqrt 2) inside the
// 24.8 fixed-point range of cairo's stroker.
constexpr double kGuard = 2097152.0;

// An A8 cairo surface and context over the caller's mask bytes.
struct CairoMask;
// A PDF document being written.
struct CairoPdf;

// One wide-pen stroke into a mask job.
struct WideStroke {
  const PointD* path = nullptr;  // pen positions (pixel centres)
  size_t count = 0;
  bool closed = false;
  int width = 1;                   // pixels
  DWORD endcap = 0;                // PS_ENDCAP_* of the pen
  DWORD join = 0;                  // PS_JOIN_* of the pen
  const double* dashes = nullptr;  // on/off lengths; none: solid
  size_t dash_count = 0;
  double alpha = 1.0;                      // mask value written, over 255
  bool replace = false;                    // the stroke replaces the mask's bytes
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the job's area in device pixels
  double reach = 0;                        // how far the stroke's pixels lie from the path at most
  bool inside = true;                      // every point of the path lies within the guard band
};

struct CairoCalls {
  // A mask over bytes of the given size (antialiasing off); null when cairo
  // refuses it. The bytes stay the caller's.
  CairoMask* (*open_mask)(uint8_t* bytes, int width, int height, int stride);
  void (*close_mask)(CairoMask* mask);
  // Starts a job over the area whose top left is (x0, y0), w x h pixels;
  // `clip` keeps cairo within those pixels. The mask's bytes may have been
  // written by others since the last job.
  void (*begin_job)(CairoMask* mask, int w, int h, bool clip, int64_t x0, int64_t y0);
  void (*stroke)(CairoMask* mask, const WideStroke& stroke);
  // Ends a job: the bytes hold every stroke. False when the mask is in error
  // and must be made anew.
  bool (*end_job)(CairoMask* mask);

  // A PDF document of pages width_pt x height_pt written to path; null when
  // it cannot be made (errno tells why, where the system said).
  CairoPdf* (*open_pdf)(const char* path, double width_pt, double height_pt);
  // Adds a page showing 32-bit pixels (stride in pixels) scaled by sx, sy;
  // false when cairo failed.
  bool (*add_page)(CairoPdf* pdf, const uint32_t* pixels, int width, int height, size_t stride,
                   double sx, double sy);
  // Finishes and closes the document: null when it was written whole,
  // otherwise why not.
  const char* (*close_pdf)(CairoPdf* pdf);
};

// The table, opening the library the first time; null when it cannot be
// opened (CairoFailure tells why, and a diagnostic line said so once).
const CairoCalls* Cairo();
const char* CairoFailure();

}  // namespace gdi

extern "C" const gdi::CairoCalls* GdiCairoGetCalls();
