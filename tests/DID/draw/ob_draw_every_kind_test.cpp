// A small generated drawing with every kind of primitive (the benchmarks'
// mix of polylines, filled hexagons, texts and cell arrays, parts of an
// illustration with arcs, curves, markers and restricted texts, cell arrays
// of other depths) draws exactly the pictures kept beside it: fitted to the
// window and zoomed in on a corner. The kept pictures fix what loading and
// drawing give, so that work on their speed cannot change a pixel. With
// PLOTWING_EVERY_KIND_OUT naming a folder, the pictures drawn are written
// there as PNG files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fontkit/fkit_system.h"
#include "tests/DID/draw/ob_draw_fixture.h"

namespace {

using drawtest::ModelWindow;

constexpr int kWidth = 480, kHeight = 360;
const std::string kDir = std::string(PW_TEST_SOURCE_DIR) + "/every_kind/";

bool ReadPng(const std::string& path, std::vector<uint32_t>* rgb) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                  cairo_image_surface_get_width(s) == kWidth &&
                  cairo_image_surface_get_height(s) == kHeight;
  if (ok) {
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    rgb->clear();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        rgb->push_back(reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  return ok;
}

void WritePng(const std::string& path, const std::vector<uint32_t>& rgb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] = rgb[size_t(y) * kWidth + x];
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Pixels unlike the kept picture `name`; with PLOTWING_EVERY_KIND_OUT set,
// the picture drawn is written there.
int Differences(const std::string& name, const std::vector<uint32_t>& drawn) {
  if (const char* out = std::getenv("PLOTWING_EVERY_KIND_OUT"))
    WritePng(std::string(out) + "/" + name, drawn);
  std::vector<uint32_t> kept;
  if (!ReadPng(kDir + name, &kept)) return -1;
  int differ = 0;
  for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != drawn[i];
  return differ;
}

// The kept pictures hold texts: their faces must not depend on which other
// font packages the machine has, so fontconfig is shown only the faces the
// project installs (its usual rules still apply).
// Answers the folder of the configuration, for the caller to remove.
std::string ShowOnlyTheProjectsFonts() {
  char dir[] = "/tmp/pw-every-kind-fonts-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  const std::string conf = std::string(dir) + "/fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                      << "<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                      << "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                      << "<cachedir>" << dir << "/cache</cachedir>\n"
                      << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                      << "</fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  FKIT_ReleaseInstalledFonts();
  return dir;
}

TEST(DrawEveryKind, DrawsTheKeptPicturesFittedAndZoomedIn) {
  const std::string fonts = ShowOnlyTheProjectsFonts();
  ASSERT_FALSE(fonts.empty());
  ModelWindow win(kWidth, kHeight);
  ASSERT_TRUE(win.ok());
  OB_Sheet* sheet = win.AddSheet("every kind");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(drawtest::LoadMetafile(kDir + "every_kind.cgm", sheet));
  OB_RecomputeSheetExtent(sheet);
  float extent[4];
  std::copy(sheet->extent, sheet->extent + 4, extent);
  win.Fit(extent);
  win.Draw();
  EXPECT_EQ(Differences("fitted.png", win.Pixels()), 0);

  // A quarter of the width, about a point left of the centre: partly
  // visible primitives are cut at the window's edges.
  const float w = extent[2] - extent[0];
  win.View(w / 4, extent[0] + w * 0.4f, (extent[1] + extent[3]) / 2);
  win.Draw();
  EXPECT_EQ(Differences("zoomed.png", win.Pixels()), 0);
  std::filesystem::remove_all(fonts);
}

}  // namespace
