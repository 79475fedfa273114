// Printer DCs: pages at printer resolution written to a PDF that a PDF
// reader renders back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;
namespace fs = std::filesystem;

namespace {

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("pw_gdi_" + std::to_string(getpid()) + "_" + name);
}

// Renders page `page` of a PDF at 10 dpi as a grey PGM and returns its
// pixels (width, height out), or an empty vector.
std::vector<uint8_t> Render(const fs::path& pdf, int page, int& w, int& h) {
  fs::path out = TempPath("page");
  std::string cmd = "pdftoppm -gray -r 10 -f " + std::to_string(page) + " -l " +
                    std::to_string(page) + " -singlefile '" + pdf.string() + "' '" + out.string() +
                    "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::path pgm = out.string() + ".pgm";
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  fs::remove(pgm);
  return magic == "P5" && in ? px : std::vector<uint8_t>{};
}

}  // namespace

TEST(GdiPrint, PagesBecomeAPdfShowingTheDrawing) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  fs::path pdf = TempPath("doc.pdf");
  DEVMODEA mode{};
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmOrientation = DMORIENT_PORTRAIT;
  mode.dmPrintQuality = 100;
  HDC dc = CreateDCA("WINSPOOL", "Office printer", pdf.c_str(), &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 827);  // 210 mm at 100 dpi
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1169);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
  DOCINFOA doc{sizeof(DOCINFOA), "drawing", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &doc), 0);
  // Page 1: the top-left quarter black. Page 2: a wide black bottom band.
  ASSERT_GT(StartPage(dc), 0);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, 414, 585);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 0, 900, 828, 1170);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  int w = 0, h = 0;
  auto p1 = Render(pdf, 1, w, h);
  ASSERT_FALSE(p1.empty()) << "pdftoppm could not read the PDF";
  EXPECT_NEAR(w, 83, 1);  // A4 at 10 dpi
  EXPECT_NEAR(h, 117, 1);
  EXPECT_LT(p1[static_cast<size_t>(h / 4) * w + w / 4], 64);
  EXPECT_GT(p1[static_cast<size_t>(3 * h / 4) * w + 3 * w / 4], 192);
  auto p2 = Render(pdf, 2, w, h);
  ASSERT_FALSE(p2.empty());
  EXPECT_GT(p2[static_cast<size_t>(h / 4) * w + w / 4], 192);  // a fresh white page
  EXPECT_LT(p2[static_cast<size_t>(h - 5) * w + w / 2], 64);
  fs::remove(pdf);
}

TEST(GdiPrint, UnfinishedOrAbortedDocumentsLeaveNoFile) {
  fs::path pdf = TempPath("abort.pdf");
  HDC dc = CreateDCA(nullptr, "p", pdf.c_str(), nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_LT(StartPage(dc), 0);  // no document yet
  ASSERT_GT(StartDocA(dc, nullptr), 0);
  EXPECT_LT(StartDocA(dc, nullptr), 0);  // one document at a time
  StartPage(dc);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(fs::exists(pdf));
  ASSERT_GT(StartDocA(dc, nullptr), 0);
  StartPage(dc);
  DeleteDC(dc);
  EXPECT_FALSE(fs::exists(pdf));
  // Neither output file nor printer queue: the document cannot start.
  HDC none = CreateDCA("WINSPOOL", nullptr, nullptr, nullptr);
  EXPECT_LT(StartDocA(none, nullptr), 0);
  DeleteDC(none);
  EXPECT_EQ(CreateDCA("OTHER", "p", nullptr, nullptr), nullptr);
}

TEST(GdiPrint, PagesTooLargeAtTheAskedResolutionPrintAtAFractionOfIt) {
  // A4 at 1200 dpi is more pixels than one page bitmap may hold: the DC
  // halves its resolution instead of failing, and reports what it uses.
  DEVMODEA mode{};
  mode.dmFields = DM_PAPERSIZE | DM_YRESOLUTION;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmYResolution = 1200;
  HDC dc = CreateDCA("WINSPOOL", "p", nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4961);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
  DeleteDC(dc);
}
