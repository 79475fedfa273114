/*
 * Draws each printer page into the DC's bitmap and writes it as an image page of a PDF, which
 * stays at a file path or is handed to a print queue. CreateDCA settles paper, resolution and
 * destination and attaches a PrintJob to the DC. Calls then run StartDocA, StartPage and EndPage
 * for each page, and EndDoc or AbortDoc. The job's `pdf` and `in_page` enforce that order: a call
 * that does not fit them returns SP_ERROR. The failure text and the spooler path are shared by the
 * whole process.
 */
#include "platform/win32/gdi_print.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win_printer.h"
#include "platform/win32/win_process.h"

using namespace gdi;

namespace {

constexpr int SP_ERROR = -1;
// Also where CreateDCA stops halving the resolution, whether or not the page fits by then.
constexpr int kMinDpi = 36;

struct PaperMm {
  double width, height;
};

// Later fields win: a named size replaces the A4 default, an explicit width or length (in tenths
// of a millimetre) replaces its side, and landscape swaps the sides last. A4 with dmPaperWidth
// 1000 in landscape thus gives 297 x 100 mm.
PaperMm PaperOf(const DEVMODEA* mode) {
  PaperMm p{210, 297};
  if (mode == nullptr) return p;
  if ((mode->dmFields & DM_PAPERSIZE) != 0) {
    switch (mode->dmPaperSize) {
      case DMPAPER_LETTER:
        p = {215.9, 279.4};
        break;
      case DMPAPER_LEGAL:
        p = {215.9, 355.6};
        break;
      case DMPAPER_A3:
        p = {297, 420};
        break;
      case DMPAPER_A5:
        p = {148, 210};
        break;
      default:
        break;
    }
  }
  if ((mode->dmFields & DM_PAPERWIDTH) != 0 && mode->dmPaperWidth > 0) {
    p.width = mode->dmPaperWidth / 10.0;
  }
  if ((mode->dmFields & DM_PAPERLENGTH) != 0 && mode->dmPaperLength > 0) {
    p.height = mode->dmPaperLength / 10.0;
  }
  if ((mode->dmFields & DM_ORIENTATION) != 0 && mode->dmOrientation == DMORIENT_LANDSCAPE) {
    std::swap(p.width, p.height);
  }
  return p;
}

// The vertical resolution wins over the print quality. Windows uses negative qualities for grades
// such as draft or high, not for dots per inch, so those leave the default of 300.
int DpiOf(const DEVMODEA* mode) {
  int dpi = 300;
  if (mode != nullptr) {
    if ((mode->dmFields & DM_YRESOLUTION) != 0 && mode->dmYResolution > 0) {
      dpi = mode->dmYResolution;
    } else if ((mode->dmFields & DM_PRINTQUALITY) != 0 && mode->dmPrintQuality > 0) {
      dpi = mode->dmPrintQuality;
    }
  }
  return std::clamp(dpi, kMinDpi, 1200);
}

// Why the last document was not printed, in words for the user.
std::string& Failure() {
  static std::string failure;
  return failure;
}

std::string& SpoolerPath() {
  static std::string path = "/usr/bin/lp";
  return path;
}

// A new empty temporary file for a document bound for a queue.
std::string NewSpoolFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && dir[0] == '/' ? dir : "/tmp") + "/pw-print-XXXXXX";
  // Creates the file as well as naming it, which reserves the name; the PDF is later opened by
  // path, so the descriptor is not kept.
  int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  close(fd);
  return name;
}

// Hands the finished document to the spooler and waits for it to take the
// file; true when it succeeded.
bool Spool(const PrintJob& job) {
  // The array only borrows its strings, so the job and the spooler path must not change before the
  // spawn. A titled job runs as: lp -d queue -t title file.
  std::vector<const char*> argv = {SpoolerPath().c_str(), "-d", job.queue.c_str()};
  if (!job.title.empty()) {
    argv.push_back("-t");
    argv.push_back(job.title.c_str());
  }
  argv.push_back(job.output.c_str());
  argv.push_back(nullptr);
  long pid = WinSpawnProcess(argv[0], argv.data());
  if (pid <= 0) {
    Failure() = "The print program " + SpoolerPath() + " cannot be run: install it (package cups-client).";
    return false;
  }
  // EndDoc deletes the file as soon as this function returns, so the wait must come first.
  const int status = WinWaitProcess(pid);
  if (status != 0) {
    Failure() = "The print queue '" + job.queue + "' refused the document (" + SpoolerPath() +
                " ended with status " + std::to_string(status) +
                "): check the queue's name with lpstat -p.";
    return false;
  }
  return true;
}

// Ends the temporary file of a spooled document.
void DropSpoolFile(PrintJob& job) {
  if (!job.spooled) return;
  std::remove(job.output.c_str());
  // With the path empty, the next StartDocA without a file of its own makes a new temporary one.
  job.output.clear();
  job.spooled = false;
}

// Null for a DC without a print job too, which is how the document calls refuse a display DC.
PrintJob* JobOf(DC* dc) {
  return (dc != nullptr) ? dc->print.get() : nullptr;
}

void ClearPage(DC& dc) {
  dc.surface->Fill(0xFFFFFFu);
}

}  // namespace

namespace gdi {

PrintJob::~PrintJob() {
  if (pdf != nullptr) {
    // A document never ended leaves no partial file behind.
    Cairo()->close_pdf(pdf);
    std::remove(output.c_str());
  }
}

}  // namespace gdi

// The pointer holds only until the text next changes; StartDocA clears it.
const char* GdiPrintFailure() {
  return Failure().c_str();
}

// Null or a path that is not absolute restores the default.
void GdiSetPrintSpooler(const char* path) {
  SpoolerPath() = path != nullptr && path[0] == '/' ? path : "/usr/bin/lp";
}

namespace gdi {}  // namespace gdi

HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* mode) {
  if (device != nullptr && std::strcmp(device, "DISPLAY") == 0) {
    return gdi::NewDisplayDC(GdiScreenWidth(), GdiScreenHeight(), 32);
  }
  if (driver != nullptr && driver[0] != '\0' && std::strcmp(driver, "WINSPOOL") != 0) {
    return nullptr;
  }
  PaperMm paper = PaperOf(mode);
  int dpi = DpiOf(mode);
  // Holds dpi by reference, so each pass of the loop below measures at the lowered resolution. A4
  // at 300 dpi gives 2480 x 3508 pixels.
  auto pixels = [&](double mm) { return std::lround(mm / 25.4 * dpi); };
  // A page bitmap larger than the largest bitmap (A4 at 1200 dpi) is made at
  // half the resolution, and so on; callers read the resolution from the DC.
  while (dpi > kMinDpi && (pixels(paper.width) > kMaxSide || pixels(paper.height) > kMaxSide ||
                           pixels(paper.width) * pixels(paper.height) > kMaxPixels)) {
    dpi = std::max(dpi / 2, kMinDpi);
  }
  Caps caps;
  caps.technology = DT_RASPRINTER;
  caps.bits_per_pixel = 24;
  caps.dpi_x = caps.dpi_y = dpi;
  caps.horz_res = caps.phys_width = static_cast<int>(pixels(paper.width));
  caps.vert_res = caps.phys_height = static_cast<int>(pixels(paper.height));
  DC* dc = NewPrinterDC(caps);
  if (dc == nullptr) return nullptr;
  dc->print = std::make_unique<PrintJob>();
  dc->print->output = output != nullptr ? output : "";
  dc->print->queue = device != nullptr ? device : "";
  // Without a file of its own the document goes where a known printer of
  // that name sends it: its PDF file or its queue.
  std::string pdf, queue;
  if (dc->print->output.empty() && user::ResolvePrinter(device, &pdf, &queue)) {
    dc->print->output = pdf;
    dc->print->queue = queue;
  }
  // Taken from the paper and not the pixels, so a lowered resolution keeps the page's printed
  // size: A4 is about 595 x 842 points.
  dc->print->width_pt = paper.width / 25.4 * 72.0;
  dc->print->height_pt = paper.height / 25.4 * 72.0;
  return reinterpret_cast<HDC>(dc->handle);
}

int StartDocA(HDC h, const DOCINFOA* info) {
  DC* dc = gdi::GetDC(h);
  PrintJob* job = JobOf(dc);
  if (job == nullptr || job->pdf != nullptr) return SP_ERROR;
  Failure().clear();
  // A file named here overrides the destination chosen by CreateDCA, its queue included.
  if (info != nullptr && info->lpszOutput != nullptr) job->output = info->lpszOutput;
  job->title = info != nullptr && info->lpszDocName != nullptr ? info->lpszDocName : "";
  if (job->output.empty()) {
    if (job->queue.empty()) return SP_ERROR;
    job->output = NewSpoolFile();
    if (job->output.empty()) return SP_ERROR;
    job->spooled = true;
  }
  const CairoCalls* cairo = Cairo();
  if (cairo == nullptr) {
    Failure() = CairoFailure();
    DropSpoolFile(*job);
    return SP_ERROR;
  }
  CairoPdf* pdf = cairo->open_pdf(job->output.c_str(), job->width_pt, job->height_pt);
  if (pdf == nullptr) {
    // Read before the strings are built, since their allocations may change errno.
    const int error = errno;
    Failure() = "The file " + job->output + " cannot be written" +
                (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()) +
                ": choose a printer whose file is in a folder you may write to.";
    DropSpoolFile(*job);
    return SP_ERROR;
  }
  // Set only once everything has succeeded: a non-null `pdf` is what marks the document as open.
  job->pdf = pdf;
  return 1;
}

int StartPage(HDC h) {
  DC* dc = gdi::GetDC(h);
  PrintJob* job = JobOf(dc);
  if (job == nullptr || job->pdf == nullptr || job->in_page) return SP_ERROR;
  // The same bitmap serves every page, so the previous page's drawing must be wiped.
  ClearPage(*dc);
  job->in_page = true;
  return 1;
}

int EndPage(HDC h) {
  DC* dc = gdi::GetDC(h);
  PrintJob* job = JobOf(dc);
  if (job == nullptr || job->pdf == nullptr || !job->in_page) return SP_ERROR;
  Bitmap& page = *dc->surface;
  // The scale is points per pixel: at 300 dpi it is 0.24, so 2480 pixels span about 595 points.
  const bool added = Cairo()->add_page(job->pdf, page.Row(0), page.width, page.height, page.stride,
                                       72.0 / dc->caps.dpi_x, 72.0 / dc->caps.dpi_y);
  job->in_page = false;
  return added ? 1 : SP_ERROR;
}

int EndDoc(HDC h) {
  DC* dc = gdi::GetDC(h);
  PrintJob* job = JobOf(dc);
  if (job == nullptr || job->pdf == nullptr) return SP_ERROR;
  // A page still open is finished first. If that fails, the document stays open for AbortDoc or
  // the job's destructor to end.
  if (job->in_page && EndPage(h) == SP_ERROR) return SP_ERROR;
  const char* failed = Cairo()->close_pdf(job->pdf);
  // Cleared on failure too, so that the destructor does not close the document a second time.
  job->pdf = nullptr;
  if (failed != nullptr) {
    Failure() = "The file " + job->output + " could not be written whole (" + failed + ").";
    // Removes a named output file as well, which DropSpoolFile leaves alone.
    std::remove(job->output.c_str());
    DropSpoolFile(*job);
    return SP_ERROR;
  }
  if (!job->spooled) return 1;
  bool sent = Spool(*job);
  DropSpoolFile(*job);
  return sent ? 1 : SP_ERROR;
}

int AbortDoc(HDC h) {
  DC* dc = gdi::GetDC(h);
  PrintJob* job = JobOf(dc);
  if (job == nullptr || job->pdf == nullptr) return SP_ERROR;
  // Closed before the file is removed, and its result ignored because the document is discarded
  // anyway.
  Cairo()->close_pdf(job->pdf);
  job->pdf = nullptr;
  job->in_page = false;
  std::remove(job->output.c_str());
  DropSpoolFile(*job);
  return 1;
}
