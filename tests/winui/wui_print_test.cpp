// Printing a hosted window to PDF pages, read back with poppler: the page
// size, where the ink lies, agreement with the window's own picture, print
// areas, printer failures that leave the window as it was, the spooler road,
// the embedded print into a rectangle, and the page outline on paint.
#include "winui/wui_print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_pagesetup.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "commands/zx_commands.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_window.h"
#include "tests/support/pdf_probe.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace {

namespace fs = std::filesystem;

// PDF rendering may shade white by a step or two.
bool Ink(uint32_t p) {
  return ((p >> 16) & 0xFF) < 240 || ((p >> 8) & 0xFF) < 240 || (p & 0xFF) < 240;
}

// A blue rectangle from (20, 20) to (80, 60) in a drawing 100 x 100.
const char kDrawing[] =
    "BEGMF \"print\";\nMFVERSION 1;\nBEGPIC \"p\";\nCOLRMODE direct;\nVDCEXT 0 0 100 100;\n"
    "BEGPICBODY;\n"
    "INTSTYLE solid;\nEDGEVIS off;\nFILLCOLR 0 0 255;\nPOLYGON (20,20) (80,20) (80,60) (20,60);\n"
    "ENDPIC;\nENDMF;\n";

int Command(int (*handler)(BshContext*, int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(nullptr, static_cast<int>(words.size()), argv.data());
}

bool Blue(uint32_t p) {
  return (p & 0xFF) > 160 && ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100;
}

struct PixelBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  bool Empty() const { return x1 < 0; }
};

class WuiPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pw_print_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    const std::string drawing = (dir_ / "box.cgm").string();
    std::ofstream(drawing) << kDrawing;
    ASSERT_NE(guitest::OpenDrawing(window_, drawing.c_str()), nullptr);
    AP_ZoomToFit(window_, 0);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    registry_ = (dir_ / "registry.ini").string();
    std::ofstream(registry_) << "[HKEY_CURRENT_USER\\Printers]\nnamed="
                             << (dir_ / "named.pdf").string() << "\noffice=officequeue\n";
    setenv("PLOTWING_REGISTRY", registry_.c_str(), 1);
    WinSetDefaultPrinter("default", (dir_ / "default.pdf").c_str());
    WinSetPrintDialogDefault(TRUE);
    WinClearAnswers();
  }
  void TearDown() override {
    WinSetPrintDialogDefault(FALSE);
    WinSetDefaultPrinter(nullptr, nullptr);
    GdiSetPrintSpooler(nullptr);
    unsetenv("PLOTWING_REGISTRY");
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    if (!getenv("PW_KEEP_PRINTS")) fs::remove_all(dir_);
  }

  // The layout printing computes for a fitted page of A4 with 25.4 mm margins.
  AP_PageSetup FitLayout(const float* box = nullptr) {
    AP_PageSetup page{};
    AP_InitPageSetup(&page);
    page.PaperWidth = 210, page.PaperHeight = 297, page.OutputUnits = 1;
    EXPECT_EQ(AP_ComputePageLayout(window_, &page, box != nullptr, box), 1);
    return page;
  }

  // World to pixels of a page rendered w x h.
  static void ToPixels(const AP_PageSetup& page, int w, int h, float x, float y, double* px,
                       double* py) {
    *px = (x - page.PageBox[0]) / (page.PageBox[2] - page.PageBox[0]) * w;
    *py = (page.PageBox[3] - y) / (page.PageBox[3] - page.PageBox[1]) * h;
  }

  void ExpectA4(const std::string& pdf, bool landscape = false) {
    const pdftest::Info info = pdftest::PdfInfo(pdf);
    EXPECT_EQ(info.pages, 1) << pdf;
    EXPECT_NEAR(info.width, landscape ? 842 : 595, 1.5);
    EXPECT_NEAR(info.height, landscape ? 595 : 842, 1.5);
  }

  // Ink (non-white pixels) of the page lies inside the box; the blue ones
  // make up the rectangle where the layout puts it.
  void ExpectInkWithin(const pdftest::Image& image, const AP_PageSetup& page, const float* box) {
    double bx0, by0, bx1, by1;
    ToPixels(page, image.width, image.height, box[0], box[3], &bx0, &by0);
    ToPixels(page, image.width, image.height, box[2], box[1], &bx1, &by1);
    PixelBox ink;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (Ink(image.At(x, y))) ink.Add(x, y);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.x0, bx0 - 1.5);
    EXPECT_GE(ink.y0, by0 - 1.5);
    EXPECT_LE(ink.x1, bx1 + 1.5);
    EXPECT_LE(ink.y1, by1 + 1.5);
  }

  fs::path dir_;
  std::string registry_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

TEST_F(WuiPrint, FittedPageMatchesTheLayoutAndTheWindowsPicture) {
  const float viewBefore = [&] {
    OB_WindowProperties* p = nullptr;
    OB_GetWindowProperties(window_, &p, OB_WP_VIEW_WIDTH);
    const float w = p->viewWidth;
    OB_FreeWindowProperties(p, 0);
    return w;
  }();
  ASSERT_EQ(Command(ZXCMD_Print, {"print"}), 1);
  const std::string pdf = (dir_ / "default.pdf").string();
  ExpectA4(pdf);
  const pdftest::Image page = pdftest::Render(pdf, 72);
  ASSERT_GT(page.width, 0);
  const AP_PageSetup layout = FitLayout();
  ExpectInkWithin(page, layout, layout.DrawingBox);
  // The blue rectangle lands where the layout maps it.
  PixelBox blue;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (Blue(page.At(x, y))) blue.Add(x, y);
  double x0, y0, x1, y1;
  ToPixels(layout, page.width, page.height, 20, 60, &x0, &y0);
  ToPixels(layout, page.width, page.height, 80, 20, &x1, &y1);
  // Tolerance: a pixel and a half of the page render, or 1% of the
  // rectangle's width (the printer raster is four times finer than the render).
  const double tolerance = std::max(1.5, 0.01 * (x1 - x0));
  EXPECT_NEAR(blue.x0, x0, tolerance);
  EXPECT_NEAR(blue.y0, y0, tolerance);
  EXPECT_NEAR(blue.x1 + 1, x1, tolerance);
  EXPECT_NEAR(blue.y1 + 1, y1, tolerance);

  // The window draws the same world box at the same pixel size: the two
  // pictures agree on all but a thin seam of edge pixels (at most 2%).
  double dx0, dy0, dx1, dy1;
  ToPixels(layout, page.width, page.height, layout.DrawingBox[0], layout.DrawingBox[3], &dx0, &dy0);
  ToPixels(layout, page.width, page.height, layout.DrawingBox[2], layout.DrawingBox[1], &dx1, &dy1);
  const int w = static_cast<int>(std::lround(dx1 - dx0)),
            h = static_cast<int>(std::lround(dy1 - dy0));
  ASSERT_GT(w, 50);
  float width = layout.DrawingBox[2] - layout.DrawingBox[0];
  float cx = (layout.DrawingBox[0] + layout.DrawingBox[2]) / 2;
  float cy = (layout.DrawingBox[1] + layout.DrawingBox[3]) / 2;
  OB_WindowProperties view{};
  view.viewWidth = width, view.viewCenter[0] = cx, view.viewCenter[1] = cy;
  ASSERT_EQ(OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER), 0);
  HDC screen = GetDC(host_->child);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  RECT rect{0, 0, w, h};
  ASSERT_EQ(WUI_DrawWindowToDC(window_, memory, &rect), 1);
  GdiPixels pixels{};
  ASSERT_TRUE(GdiGetPixels(memory, &pixels));
  int differing = 0;
  const int left = static_cast<int>(std::lround(dx0)), top = static_cast<int>(std::lround(dy0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Blue(pixels.pixels[y * pixels.stride + x]) != Blue(page.At(left + x, top + y)))
        ++differing;
  EXPECT_LE(differing, w * h / 50) << differing << " of " << w * h;
  SelectObject(memory, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(memory);
  ReleaseDC(host_->child, screen);
  view.viewWidth = viewBefore;
  OB_PutWindowProperties(window_, &view, OB_WP_VIEW_WIDTH);
}

TEST_F(WuiPrint, AreaAndVisiblePartPrintOnlyThemselves) {
  // The area (30, 30)-(50, 50) lies inside the rectangle: the page is blue
  // in that area's place and white elsewhere.
  ASSERT_EQ(Command(ZXCMD_Print, {"print", "-llx", "30", "-lly", "30", "-urx", "50", "-ury", "50",
                                  "-printer", "named"}),
            1);
  const std::string pdf = (dir_ / "named.pdf").string();
  ExpectA4(pdf);
  const float area[4] = {30, 30, 50, 50};
  const AP_PageSetup layout = FitLayout(area);
  const pdftest::Image page = pdftest::Render(pdf, 36);
  ExpectInkWithin(page, layout, area);
  double cx, cy;
  ToPixels(layout, page.width, page.height, 40, 40, &cx, &cy);
  EXPECT_TRUE(Blue(page.At(int(cx), int(cy))));

  // An area without -ury is no area: the whole drawing prints fitted.
  fs::remove(pdf);
  ASSERT_EQ(
      Command(ZXCMD_Print, {"print", "-llx", "0", "-lly", "0", "-urx", "10", "-printer", "named"}),
      1);
  ExpectInkWithin(pdftest::Render(pdf, 36), FitLayout(), FitLayout().DrawingBox);

  // -window prints what the window shows.
  fs::remove(pdf);
  ASSERT_EQ(Command(ZXCMD_Print, {"print", "-window", "-printer", "named"}), 1);
  ExpectA4(pdf);
}

TEST_F(WuiPrint, LandscapePageSetUpPrintsALandscapePage) {
  ASSERT_EQ(Command(ZXCMD_SetPage, {"setpage", "-size", "A4", "-landscape", "-fit"}), 1);
  ASSERT_EQ(Command(ZXCMD_Print, {"print"}), 1);
  const std::string pdf = (dir_ / "default.pdf").string();
  ExpectA4(pdf, true);
  const AP_PageSetup* own = AP_GetPageSetup(window_);
  const pdftest::Image page = pdftest::Render(pdf, 36);
  ExpectInkWithin(page, *own, own->DrawingBox);
}

// Each failure prints nothing, shows its message, and leaves the frame
// enabled with view and page set-up as they were.
TEST_F(WuiPrint, PrinterFailuresLeaveTheWindowAsItWas) {
  ASSERT_EQ(Command(ZXCMD_SetPage, {"setpage", "-size", "A3", "-fit"}), 1);
  AP_PageSetup before{};
  AP_CopyPageSetup(window_, &before, 1);
  OB_WindowProperties* view = nullptr;
  OB_GetWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
  const float width = view->viewWidth, cx = view->viewCenter[0], cy = view->viewCenter[1];
  OB_FreeWindowProperties(view, 0);
  const std::string spooler = (dir_ / "lp").string();
  std::ofstream(spooler) << "#!/bin/sh\nexit 1\n";
  chmod(spooler.c_str(), 0755);
  GdiSetPrintSpooler(spooler.c_str());

  struct Case {
    const char* printer;  // null: the default printer
    bool defaultPrinter;
    const char* message;
    const char* spooler = "lp";  // in the test's folder
  };
  const std::string pathName = (dir_ / "elsewhere.pdf").string();
  // A document not taken says why: the queue's refusal, or no spooler.
  const std::string notTaken = "The printer did not take the drawing: nothing was printed. ";
  const std::string refused = notTaken + "The print queue 'officequeue' refused the document (" +
                              (dir_ / "lp").string() +
                              " ended with status 1): check the queue's name with lpstat -p.";
  const std::string noSpooler = notTaken + "The print program " + (dir_ / "no-such-spooler").string() +
                                " cannot be run: install it (package cups-client).";
  // No default: the message names the registry file and how to choose one.
  const std::string registry =
      *WinRegistryFile() ? WinRegistryFile() : "(none: set PLOTWING_REGISTRY or HOME)";
  const std::string noDefault = "No default printer.  Name printers in the registry file " +
                                registry +
                                " under [HKEY_CURRENT_USER\\Printers] as NAME=/file.pdf or "
                                "NAME=queue, and choose the default one with plotwing's --printer "
                                "NAME.";
  const Case cases[] = {
      {"nosuch", true, "Unable to find printer  nosuch."},
      {pathName.c_str(), true, nullptr},  // a file path is no printer name
      {nullptr, false, noDefault.c_str()},
      {"office", true, refused.c_str()},                       // the spooler fails
      {"office", true, noSpooler.c_str(), "no-such-spooler"},  // there is no spooler
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer ? c.printer : "(default)");
    GdiSetPrintSpooler((dir_ / c.spooler).c_str());
    if (c.defaultPrinter)
      WinSetDefaultPrinter("default", (dir_ / "default.pdf").c_str());
    else
      WinSetDefaultPrinter(nullptr, nullptr);
    WinClearAnswers();
    std::vector<std::string> words{"print"};
    if (c.printer) words.insert(words.end(), {"-printer", c.printer});
    EXPECT_EQ(Command(ZXCMD_Print, words), 0);
    WinShownDialog shown{};
    if (c.message || c.printer == pathName.c_str()) {
      ASSERT_TRUE(WinLastDialog(&shown));
      EXPECT_STREQ(shown.kind, "message");  // never the print dialog
      if (c.message) {
        EXPECT_STREQ(shown.text, c.message);
      }
      EXPECT_STREQ(shown.caption, "Printer error");
    }
    EXPECT_FALSE(fs::exists(pathName));
    EXPECT_TRUE(IsWindowEnabled(AP_GetWindowData(window_)->HostWindow->frame));
    AP_PageSetup after{};
    AP_CopyPageSetup(window_, &after, 1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    OB_GetWindowProperties(window_, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
    EXPECT_EQ(view->viewWidth, width);
    EXPECT_EQ(view->viewCenter[0], cx);
    EXPECT_EQ(view->viewCenter[1], cy);
    OB_FreeWindowProperties(view, 0);
  }
  EXPECT_FALSE(fs::exists(dir_ / "default.pdf"));
}

TEST_F(WuiPrint, QueuePrinterHandsThePdfToTheSpooler) {
  const std::string spooler = (dir_ / "lp").string();
  const std::string copy = (dir_ / "spooled.pdf").string();
  std::ofstream(spooler) << "#!/bin/sh\nfor a; do last=$a; done\ncp \"$last\" '" << copy
                         << "'\necho \"$2\" > '" << (dir_ / "queue").string() << "'\n";
  chmod(spooler.c_str(), 0755);
  GdiSetPrintSpooler(spooler.c_str());
  ASSERT_EQ(Command(ZXCMD_Print, {"print", "-printer", "office"}), 1);
  std::ifstream queue(dir_ / "queue");
  std::string name;
  std::getline(queue, name);
  EXPECT_EQ(name, "officequeue");
  ExpectA4(copy);
  const AP_PageSetup layout = FitLayout();
  ExpectInkWithin(pdftest::Render(copy, 36), layout, layout.DrawingBox);
}

TEST_F(WuiPrint, EmbeddedPrintDrawsAtTheRectanglesOffsetAndKeepsTheView) {
  OB_WindowProperties* before = nullptr;
  OB_GetWindowProperties(window_, &before, OB_WP_ALL);
  HDC screen = GetDC(host_->child);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 220);
  HGDIOBJ old = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  RECT all{0, 0, 300, 220};
  FillRect(memory, &all, green);
  RECT rect{60, 50, 260, 200};
  ASSERT_EQ(WUI_DrawWindowToDC(window_, memory, &rect), 1);
  GdiPixels pixels{};
  ASSERT_TRUE(GdiGetPixels(memory, &pixels));
  PixelBox touched, blue;
  for (int y = 0; y < 220; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = pixels.pixels[y * pixels.stride + x];
      if (p != 0x00FF00) touched.Add(x, y);
      if (Blue(p)) blue.Add(x, y);
    }
  }
  EXPECT_EQ(touched.x0, 60);
  EXPECT_EQ(touched.y0, 50);
  EXPECT_EQ(touched.x1, 259);
  EXPECT_EQ(touched.y1, 199);
  ASSERT_FALSE(blue.Empty());
  EXPECT_GE(blue.x0, 60);
  EXPECT_GE(blue.y0, 50);
  OB_WindowProperties* after = nullptr;
  OB_GetWindowProperties(window_, &after, OB_WP_ALL);
  EXPECT_EQ(after->viewWidth, before->viewWidth);
  EXPECT_EQ(after->viewCenter[0], before->viewCenter[0]);
  EXPECT_EQ(after->pixelWidth, before->pixelWidth);
  EXPECT_EQ(after->pixelHeight, before->pixelHeight);
  OB_FreeWindowProperties(before, OB_WP_ALL);
  OB_FreeWindowProperties(after, OB_WP_ALL);

  // A context whose origin is moved: the plug-in host's rectangle is in
  // logical units, so its corner moves with the origin; other hosts give
  // device units, which stay where they are.
  const int host = AP_GetHostType();
  for (const int type : {AP_HOST_PLUGIN, AP_HOST_AUTHOR}) {
    AP_SetHostType(type);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    FillRect(memory, &all, green);
    SetViewportOrgEx(memory, 30, 10, nullptr);
    RECT small{10, 20, 110, 120};
    ASSERT_EQ(WUI_DrawWindowToDC(window_, memory, &small), 1);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    ASSERT_TRUE(GdiGetPixels(memory, &pixels));
    PixelBox drawn;
    for (int y = 0; y < 220; ++y)
      for (int x = 0; x < 300; ++x)
        if (pixels.pixels[y * pixels.stride + x] != 0x00FF00) drawn.Add(x, y);
    const int dx = type == AP_HOST_PLUGIN ? 30 : 0, dy = type == AP_HOST_PLUGIN ? 10 : 0;
    EXPECT_EQ(drawn.x0, 10 + dx) << type;
    EXPECT_EQ(drawn.y0, 20 + dy) << type;
    EXPECT_EQ(drawn.x1, 109 + dx) << type;
    EXPECT_EQ(drawn.y1, 119 + dy) << type;
  }
  AP_SetHostType(host);

  SelectObject(memory, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(green));
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  DeleteDC(memory);
  ReleaseDC(host_->child, screen);
}

// The page outline is painted in the select colour only with PageVisible on
// and a page set-up active.
TEST_F(WuiPrint, PageOutlineShowsOnlyWhenVisibleAndActive) {
  auto redPixels = [&] {
    HDC dc = GetDC(host_->child);
    WUI_PaintWindow(host_->child, dc, 0);
    ReleaseDC(host_->child, dc);
    GdiPixels pixels{};
    EXPECT_TRUE(WinGetWindowPixels(host_->child, &pixels));
    int red = 0;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        if (pixels.pixels[y * pixels.stride + x] == 0xFF0000) ++red;
    return red;
  };
  AP_SetPageVisible(0);
  ASSERT_EQ(Command(ZXCMD_SetPage, {"setpage", "-size", "A4", "-fit"}), 1);
  ASSERT_EQ(Command(ZXCMD_Zoom, {"zoom", "-page"}), 1);
  EXPECT_EQ(redPixels(), 0);
  AP_SetPageVisible(1);
  const int shown = redPixels();
  EXPECT_GT(shown, 100);
  // The page box is solid, the drawing box dashed: along the middle third of
  // each left edge, every pixel of the page box's column is red, and some of
  // the drawing box's column are not.
  GdiPixels pixels{};
  ASSERT_TRUE(WinGetWindowPixels(host_->child, &pixels));
  const AP_PageSetup* page = AP_GetPageSetup(window_);
  auto column = [&](const float* box) {
    float x = 0, yTop = 0, yBottom = 0, ignored = 0;
    AP_ViewWorldToDevice(window_, box[0], box[3], &x, &yTop);
    AP_ViewWorldToDevice(window_, box[0], box[1], &ignored, &yBottom);
    const int third = static_cast<int>((yBottom - yTop) / 3);
    int red = 0, all = 0;
    const int from = std::max(0, static_cast<int>(yTop) + third);
    const int to = std::min(pixels.height, static_cast<int>(yBottom) - third);
    for (int y = from; y < to; ++y, ++all) {
      bool hit = false;
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = static_cast<int>(std::lround(x)) + dx;
        if (px >= 0 && px < pixels.width && pixels.pixels[y * pixels.stride + px] == 0xFF0000)
          hit = true;
      }
      red += hit;
    }
    return std::pair{red, all};
  };
  const auto [pageRed, pageAll] = column(page->PageBox);
  EXPECT_GT(pageAll, 10);
  EXPECT_EQ(pageRed, pageAll);
  const auto [drawingRed, drawingAll] = column(page->DrawingBox);
  EXPECT_GT(drawingRed, 0);
  EXPECT_LT(drawingRed, drawingAll);
  ASSERT_EQ(Command(ZXCMD_SetPage, {"setpage", "-none"}), 0);
  EXPECT_EQ(redPixels(), 0);
  AP_SetPageVisible(0);
}

}  // namespace
