// Printer DCs: a raster page at printer resolution per StartPage/EndPage,
// written as an image page of a PDF document.
#pragma once

#include <string>

#include "platform/win32/gdi_cairo.h"
#include "platform/win32/gdi_internal.h"

namespace gdi {

struct PrintJob {
  std::string output;  // PDF file of the document
  // The printer queue a document without output file goes to: the PDF is
  // written to a temporary file and handed to the spooler at EndDoc.
  std::string queue;
  std::string title;
  bool spooled = false;     // `output` is our temporary file
  CairoPdf* pdf = nullptr;  // the document being written (gdi_cairo.h)
  bool in_page = false;
  double width_pt = 0;
  double height_pt = 0;
  ~PrintJob();
};

// A printer DC of the given capabilities (page size in pixels, resolution).
DC* NewPrinterDC(const Caps& caps);

}  // namespace gdi
