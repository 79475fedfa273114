// Raster pictures opened as sheets: placement at true size, in a box, and
// files that are no picture.
#include "app/ap_image.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "foundation/ut_error.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "tests/app/open_fixture.h"

namespace {

// A grey TIFF of the given size and resolution.
bool WriteTiff(const std::string& path, int width, int height, float dpi) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  // The size and sample tags have to be set before the first scanline goes out, because libtiff
  // lays out its strips from them.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The resolution is stored in dots per inch, so 600 columns at 300 dpi stand for 2 inches, or
  // 50.8 mm.
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // One mid-grey row serves for every scanline; these tests look only at where the picture lands,
  // not at its pixels.
  std::vector<unsigned char> row(static_cast<size_t>(width), 128);
  for (int y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
  TIFFClose(tif);
  return true;
}

class ImageSheetTest : public aptest::OpenTest {
 protected:
  // Returns null when the picture is refused. The placement is taken by value, so whatever the
  // call does to it stays in this copy.
  OB_Sheet* Open(const std::string& path, AP_ImagePlacement placement) {
    int type = 0;
    OB_Sheet* sheet = nullptr;
    if (!AP_OpenImageSheet(window_, path.c_str(), "", &type, 0, 0, 0, 0, 1, 0, &sheet,
                           &placement, 2)) {
      return nullptr;
    }
    return sheet;
  }
  // The corners of the sheet's one image object: left, top, right, bottom.
  std::vector<float> Box(OB_Sheet* sheet) {
    // An empty vector stands for a missing sheet or object, so a test checks the size before it
    // indexes the corners.
    if (!sheet || !sheet->objects.head) return {};
    HV_CellArrayObject* cells = nullptr;
    if (OB_GetCellArrayData(OB_ObjectOfLink(sheet->objects.head), &cells) != 0 || !cells) return {};
    const OB_CellArrayGeometry& g = cells->geometry;
    return {g.corner1.x, g.corner1.y, g.corner2.x, g.corner2.y};
  }
};

TEST_F(ImageSheetTest, TrueSizeAtTheImagesResolution) {
  std::string tif = (root_ / "page.tif").string();
  ASSERT_TRUE(WriteTiff(tif, 600, 300, 300));
  // The zero second corner leaves the size to the picture: 600 x 300 pixels at 300 dpi make 2 x 1
  // inches, or 50.8 x 25.4 mm, going right and down from (10, 100).
  OB_Sheet* sheet = Open(tif, {10, 100, 0, 0, 2, 1});
  ASSERT_NE(sheet, nullptr) << UT_LastError;
  std::vector<float> box = Box(sheet);
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[0], 10, 1e-3);
  EXPECT_NEAR(box[1], 100, 1e-3);
  EXPECT_NEAR(box[2] - box[0], 50.8, 1e-3);
  EXPECT_NEAR(box[1] - box[3], 25.4, 1e-3);
  // Named after its file, which it no longer names: saved only anew.
  EXPECT_STREQ(sheet->properties.name, "page.tif");
  EXPECT_EQ(sheet->properties.fileName, nullptr);
  EXPECT_EQ(window_->sheets.count, 1);
  EXPECT_EQ(record_.LoadedFileCount, 1);
}

TEST_F(ImageSheetTest, FittedIntoABox) {
  // A 100 x 50 picture in a 40 x 40 box is limited by its width: 40 wide gives 20 high, centred
  // between y 10 and y 30.
  AP_ImagePlacement p{0, 0, 40, 40, 4, 2};
  AP_FitBoxToAspect(&p, 100, 50);
  EXPECT_FLOAT_EQ(p.x0, 0);
  EXPECT_FLOAT_EQ(p.x1, 40);
  EXPECT_FLOAT_EQ(p.y0, 10);
  EXPECT_FLOAT_EQ(p.y1, 30);
  // With the corners given in reverse the fit keeps their order: the width shrinks to 20 around
  // the middle, so x0 is 30 and x1 is 10.
  AP_ImagePlacement tall{40, 40, 0, 0, 4, 2};
  AP_FitBoxToAspect(&tall, 50, 100);
  EXPECT_FLOAT_EQ(tall.x1, 10);
  EXPECT_FLOAT_EQ(tall.x0, 30);
  std::string tif = (root_ / "wide.tif").string();
  ASSERT_TRUE(WriteTiff(tif, 100, 50, 72));
  OB_Sheet* sheet = Open(tif, {0, 0, 40, 40, 4, 2});
  ASSERT_NE(sheet, nullptr) << UT_LastError;
  // The same fit as above, now through the opening call. Top comes before bottom in the result, so
  // the picture's upper edge is 30 although the box was given from y 0 upwards.
  EXPECT_EQ(Box(sheet), (std::vector<float>{0, 30, 40, 10}));
}

TEST_F(ImageSheetTest, NoPictureNoSheet) {
  std::string junk = Write("junk.tif", "this is no picture at all");
  EXPECT_EQ(Open(junk, {0, 0, 0, 0, 2, 1}), nullptr);
  EXPECT_EQ(UT_LastError, AP_IMAGE_READ_ERROR);
  EXPECT_EQ(Open((root_ / "missing.tif").string(), {0, 0, 0, 0, 2, 1}), nullptr);
  // Asking the user for a box needs the prompt: refused without a sheet.
  std::string tif = (root_ / "ok.tif").string();
  ASSERT_TRUE(WriteTiff(tif, 10, 10, 72));
  // The file is a good picture, so the refusal comes from the all-zero placement and not from
  // reading it.
  EXPECT_EQ(Open(tif, {0, 0, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(window_->sheets.count, 0);
}

}  // namespace
