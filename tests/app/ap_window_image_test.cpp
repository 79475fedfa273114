// Window images on the plug-in host's window: which sheets count, the size
// of a lone picture, drawings without selection marks, and a drawing
// context that comes back as it was when rendering fails.
#include "app/ap_window_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_image.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "foundation/ut_error.h"
#include "foundation/ut_pool.h"
#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"
#include "tests/app/open_fixture.h"
#include "tests/winui/gui_fixture.h"
#include "winui/wui_repaint.h"

namespace fs = std::filesystem;

namespace {

// The raster's pixels as bytes, rows top first.
std::vector<uint8_t> Pixels(RAS_Raster* raster) {
  std::vector<uint8_t> out;
  IMG_Image* image = RAS_ToImage(raster);
  // A failed conversion gives an empty vector, which the size check on the first drawing in the
  // selection test reports; otherwise two empty results would compare equal.
  if (!image) return out;
  for (int y = 0; y < image->Height; ++y) {
    // Rows are stepped by RowBytes but only Width * 3 bytes of each are kept, so row padding never
    // enters a comparison. The cast makes the offset a 64-bit product.
    const uint8_t* row = image->Pixels + static_cast<int64_t>(y) * image->RowBytes;
    out.insert(out.end(), row, row + image->Width * 3);
  }
  IMG_DestroyImage(image);
  return out;
}

// Gives each test a scratch folder and a window of 200 by 150 pixels created in a host's child
// window. Expected sizes in the tests are chosen to differ from 200 by 150, so a result taken from
// the window by mistake shows.
class WindowImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/pw-window-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    AP_GetWindowData(window_)->WindowMode = AP_MODE_RUNTIME_REDLINE;
    AP_SetWindowPixelSize(window_, 200, 150);
    // Borrowed from the window's record; the fixture does not release it, and it is not to be used
    // once the window is closed.
    ctx_ = AP_GetWindowData(window_)->DrawingContext;
  }
  void TearDown() override {
    // The window is closed before the host whose child it was created in is deleted, and the GUI
    // is shut down after both.
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    fs::remove_all(root_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = root_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  OB_Sheet* OpenCgm(const std::string& text) {
    std::string path = Write("d.cgm", text);
    int type = 1;
    OB_Sheet* sheet = nullptr;
    AP_OpenCgmRequest r{};
    r.window = window_;
    r.path = path.data();
    r.sheetName = "";
    r.sheetType = &type;
    r.show = 1;
    r.scale = 1;
    r.outSheet = &sheet;
    // On failure this only records the error and the sheet stays null, so callers assert on the
    // result before they use it.
    EXPECT_EQ(AP_OpenCgmSheet(&r), 1);
    return sheet;
  }
  int Collect(int* single, int* w, int* h) {
    OB_Sheet** sheets = nullptr;
    int count = 0;
    float box[4] = {0, 0, 0, 0};
    int ok = AP_CollectVisibleSheets(window_, &sheets, &count, box, 0, single, w, h);
    // The array belongs to the caller, the sheets in it do not. After a refusal it may still be
    // null, which free accepts.
    std::free(sheets);
    return ok;
  }

  std::string root_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  DID_Context* ctx_ = nullptr;
};

TEST_F(WindowImage, WhichSheetsCount) {
  int single = 0, w = 0, h = 0;
  EXPECT_EQ(Collect(&single, &w, &h), 0);
  EXPECT_EQ(UT_LastError, AP_IMAGE_NO_SHEETS);
  // An empty sheet is visible but holds nothing.
  OB_SheetProperties props{};
  props.name = const_cast<char*>("empty");
  props.visibility = 1;
  props.scale = 1;
  OB_Sheet* empty = nullptr;
  ASSERT_EQ(OB_AddSheet(window_, nullptr, &props, &empty), 0);
  EXPECT_EQ(Collect(&single, &w, &h), 0);
  EXPECT_EQ(UT_LastError, AP_IMAGE_NOTHING_DRAWN);
  OB_SheetProperties hidden{};
  hidden.visibility = 0;
  // Only visibility is named in the mask; the zeroed name and scale are not meant to reach the
  // sheet.
  OB_PutSheetProperties(empty, &hidden, OB_SP_VISIBILITY);
  EXPECT_EQ(Collect(&single, &w, &h), 0);
  // The sheet is still empty, yet the error is no longer the one for empty sheets: visibility is
  // judged before contents.
  EXPECT_EQ(UT_LastError, AP_IMAGE_NO_VISIBLE);
}

TEST_F(WindowImage, ALonePictureKeepsItsOwnSize) {
  std::string bmp = Write("p.bmp", aptest::Bmp(100, 50));
  AP_ImagePlacement placement{};
  placement.mode = 1;
  int type = 1;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(
      AP_OpenImageSheet(window_, bmp.c_str(), "", &type, 1, 0, 0, 0, 1, 0, &sheet, &placement, 2),
      1);
  OB_Sheet** sheets = nullptr;
  int count = 0, single = 0, w = 0, h = 0;
  float box[4];
  ASSERT_EQ(AP_CollectVisibleSheets(window_, &sheets, &count, box, 0, &single, &w, &h), 1);
  EXPECT_EQ(single, 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  // The collected size and the single flag go straight into the request, so the file is expected
  // at the picture's 100 by 50 and not at the window's 200 by 150.
  AP_WindowImageRequest q{window_, sheets, count, nullptr, nullptr, RAS_OF_PNG,
                          w,       h,      0,     96,      24,      single};
  std::string out = root_ + "/out.png";
  q.path = out.c_str();
  EXPECT_EQ(AP_SaveWindowImage(&q), 1);
  // The request points at this array, so it is freed only after the save.
  std::free(sheets);
  IMG_Image* own = nullptr;
  int compression = 0, bits = 0;
  // The size is read back from the written file itself, so the check does not lean on what the
  // request asked for. Handle 0 is valid; only a negative one is a failure.
  int handle =
      RAS_DecodeFile(out.c_str(), RAS_SniffFileFormat(out.c_str()), &own, &compression, &bits);
  ASSERT_GE(handle, 0);
  int ih = 0, iw = 0, ib = 0, xr = 0, yr = 0;
  RAS_GetHandleInfo(handle, &ih, &iw, &ib, &xr, &yr);
  EXPECT_EQ(iw, 100);
  EXPECT_EQ(ih, 50);
  RAS_Release(RAS_FromHandle(handle, 0));
}

// A picture opened into a redline window of the plug-in (mode 3 with a
// naming state) as openfile places it fills the window, its empty redline
// sheet above it letting it show through.
TEST_F(WindowImage, APictureFillsARedlineWindowUnderItsRedlineSheet) {
  UT_NamingState* naming = nullptr;
  ASSERT_EQ(UT_NewNamingState(1, &naming), 1);
  // In place before the picture is opened, so that the redline sheet can be named after it: p.bmp
  // gives p.001 in the same folder.
  AP_GetWindowData(window_)->RedlineNaming = naming;
  std::string bmp = Write("p.bmp", aptest::Bmp(60, 30));
  AP_ImagePlacement placement{};
  placement.mode = 1;  // at the top left of the view, one pixel per screen pixel
  int type = 1;
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(
      AP_OpenImageSheet(window_, bmp.c_str(), "", &type, 1, 0, 0, 0, 1, 0, &sheet, &placement, 2),
      1);
  OB_Sheet* target = nullptr;
  OB_GetTargetSheet(window_, &target);
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target, sheet);
  EXPECT_EQ(std::string(target->properties.fileName), root_ + "/p.001");
  HDC dc = GetDC(host_->child);
  WUI_PaintWindow(host_->child, dc, 0);
  ReleaseDC(host_->child, dc);
  GdiPixels p{};
  ASSERT_TRUE(WinGetWindowPixels(host_->child, &p));
  // At one pixel per screen pixel the 60 by 30 picture would end at column 60 and row 30, so all
  // three points would miss it; they show its colour only if it was enlarged to the window's full
  // width. The mask drops the top byte, and stride counts pixels, not bytes.
  for (auto [x, y] : {std::pair{100, 75}, std::pair{20, 75}, std::pair{180, 75}})
    EXPECT_EQ(p.pixels[static_cast<size_t>(y) * p.stride + x] & 0xFFFFFF, 0xFF0000u)
        << x << "," << y;
}

TEST_F(WindowImage, SelectedObjectsShowNoMarks) {
  OB_Sheet* sheet = OpenCgm(aptest::Metafile({aptest::Picture("L")}));
  ASSERT_NE(sheet, nullptr);
  OB_Object* line = OB_ObjectOfLink(sheet->objects.head);
  ASSERT_NE(line, nullptr);
  void* objects[] = {sheet};
  // Each call renders the same sheet into a new 80 by 80 raster and releases it, so two results
  // differ only through state changed between the calls.
  auto render = [&] {
    RAS_Raster* raster = nullptr;
    AP_RenderRequest r{window_, objects, 1, 0, nullptr, 80, 80, 24, &raster, nullptr, nullptr};
    EXPECT_EQ(AP_RenderToRaster(&r), 1);
    std::vector<uint8_t> pixels = Pixels(raster);
    RAS_Release(raster);
    return pixels;
  };
  std::vector<uint8_t> plain = render();
  ASSERT_EQ(plain.size(), 80u * 80u * 3u);
  // If every byte were 0xFF the drawing would be blank, and the comparison below would pass
  // without proving anything.
  EXPECT_NE(std::count(plain.begin(), plain.end(), 0xFF), static_cast<long>(plain.size()))
      << "the line is drawn";
  // Selected objects are drawn in the highlight colour on screen.
  OB_SetApplicationMode(OB_SELECT_HIGHLIGHT_COLOR);
  OB_SelectObject(line);
  EXPECT_EQ(render(), plain);
  int state = 0;
  OB_GetSelectState(line, &state);
  EXPECT_EQ(state, 1) << "selected again afterwards";
}

TEST_F(WindowImage, FailedRenderingHandsTheContextBack) {
  OB_Sheet* sheet = OpenCgm(aptest::Metafile({aptest::Picture("L")}));
  ASSERT_NE(sheet, nullptr);
  // An unusual colour, so that a context reset to some default is told apart from one that was
  // restored.
  DID_SetBackgroundColor(ctx_, 10, 20, 30);
  struct Case {
    const char* what;
    int size;
    void* second;
  };
  // The first case asks for 1048576 by 1048576 pixels, about 3 TiB at 24 bits, so it fails for
  // want of a buffer. The second uses a size that does render, with a null object after a good
  // sheet, so the failure comes from the object.
  const Case cases[] = {{"no buffer of that size", 1 << 20, sheet},
                        {"an object that cannot be drawn", 80, nullptr}};
  for (const Case& c : cases) {
    // Taken anew for each case, so damage done by the first failure is not counted against the
    // second.
    const double view[5] = {ctx_->viewWidth, ctx_->viewCentreX, ctx_->viewCentreY,
                            ctx_->realDeviceWidth, ctx_->realDeviceHeight};
    DID_Buffer target = nullptr;
    int kind = -1;
    DID_GetTarget(ctx_, &target, &kind);
    void* objects[] = {sheet, c.second};
    RAS_Raster* raster = nullptr;
    AP_RenderRequest r{window_, objects, 2,       0,       nullptr, c.size,
                       c.size,  24,      &raster, nullptr, nullptr};
    EXPECT_EQ(AP_RenderToRaster(&r), 0) << c.what;
    EXPECT_EQ(raster, nullptr) << c.what;
    DID_Buffer targetAfter = nullptr;
    int kindAfter = -1;
    DID_GetTarget(ctx_, &targetAfter, &kindAfter);
    EXPECT_EQ(targetAfter, target) << c.what;
    EXPECT_EQ(kindAfter, kind) << c.what;
    int rgb[3] = {0, 0, 0};
    DID_GetBackgroundColor(ctx_, &rgb[0], &rgb[1], &rgb[2]);
    // The three parts are packed into one number, 660510 for 10, 20, 30, so a single comparison
    // covers them all.
    EXPECT_EQ(rgb[0] * 65536 + rgb[1] * 256 + rgb[2], 10 * 65536 + 20 * 256 + 30) << c.what;
    const double after[5] = {ctx_->viewWidth, ctx_->viewCentreX, ctx_->viewCentreY,
                             ctx_->realDeviceWidth, ctx_->realDeviceHeight};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(after[i], view[i]) << c.what << " " << i;
  }
}

}  // namespace
