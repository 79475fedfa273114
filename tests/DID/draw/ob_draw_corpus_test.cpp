// Every real metafile of the corpus loads and draws into a headless window
// of 1024 x 768 through the traversal, fitted to the window. Without
// reference pictures the tests check what must hold for any file: ink is
// drawn, it stays within the fitted extent, the two encodings of one
// drawing give the same pixels, a redraw gives the same pixels, and views
// zoomed far in or panned far away neither crash nor draw anything wrong.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/zxk_driver.h"
#include "model/ob_object.h"
#include "tests/DID/draw/ob_draw_fixture.h"
#include "tests/support/corpus.h"

namespace {

using drawtest::ModelWindow;

constexpr int kWidth = 1024, kHeight = 768;

// One corpus file loaded into a fitted window.
struct Drawing {
  ModelWindow win{kWidth, kHeight};
  OB_Sheet* sheet = nullptr;
  float extent[4] = {0, 0, 0, 0};
  bool loaded = false;

  explicit Drawing(const std::string& path) {
    if (!win.ok()) return;
    sheet = win.AddSheet("corpus");
    if (sheet == nullptr) return;
    loaded = drawtest::LoadMetafile(path, sheet);
    OB_RecomputeSheetExtent(sheet);
    std::copy(sheet->extent, sheet->extent + 4, extent);
    win.Fit(extent);
  }
};

std::vector<std::string> AllFiles() {
  std::vector<std::string> files;
  for (const char* suffix : {".cgm"}) {
    std::vector<std::string> found = pwtest::CorpusFiles("cgm", suffix);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::string Short(const std::string& path) {
  const size_t cut = path.find("/cgm/");
  return cut == std::string::npos ? path : path.substr(cut + 5);
}

// One test per file, so that files draw in parallel and fail one by one.
class DrawCorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(DrawCorpusFile, DrawsInkWithinItsFittedExtent) {
  PW_REQUIRE_CORPUS();
  const std::string& path = GetParam();
  Drawing d(path);
  ASSERT_TRUE(d.win.ok());
  ASSERT_NE(d.sheet, nullptr);
  EXPECT_TRUE(d.loaded);
  EXPECT_GT(OB_SheetHasObjects(d.sheet), 0);
  d.win.Draw();
  const std::vector<int> ink = d.win.Ink();
  ASSERT_GE(ink[0], 0) << "nothing drawn";
  // Everything drawn lies within the extent on the device, give or take a
  // pixel of rounding.
  const std::vector<int> box = d.win.DeviceBox(d.extent);
  EXPECT_GE(ink[0], box[0] - 1);
  EXPECT_GE(ink[1], box[1] - 1);
  EXPECT_LE(ink[2], box[2] + 1);
  EXPECT_LE(ink[3], box[3] + 1);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = Short(info.param);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, DrawCorpusFile, ::testing::ValuesIn(AllFiles()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DrawCorpusFile);

TEST(DrawCorpus, EveryFolderHasFiles) {
  PW_REQUIRE_CORPUS();
  EXPECT_GE(AllFiles().size(), 60u);
}

TEST(DrawCorpus, BinaryAndClearTextFilesOfOneDrawingGiveTheSamePixels) {
  PW_REQUIRE_CORPUS();
  int pairs = 0;
  for (const std::string& binary : pwtest::CorpusFiles("cgm/plotutils", ".cgm")) {
    const size_t at = binary.rfind("_binary.cgm");
    if (at == std::string::npos) continue;
    const std::string clear = binary.substr(0, at) + "_clear.cgm";
    SCOPED_TRACE(Short(binary));
    std::vector<uint32_t> pixels[2];
    float extents[2][4];
    int i = 0;
    for (const std::string& path : {binary, clear}) {
      Drawing d(path);
      ASSERT_TRUE(d.loaded);
      d.win.Draw();
      pixels[i] = d.win.Pixels();
      std::copy(d.extent, d.extent + 4, extents[i]);
      ++i;
    }
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(extents[0][k], extents[1][k]);
    EXPECT_TRUE(pixels[0] == pixels[1]);
    ++pairs;
  }
  EXPECT_EQ(pairs, 4);
}

// One file of each folder: redraws, extreme zoom and a far pan.
std::vector<std::string> FewFiles() {
  std::vector<std::string> out;
  for (const char* folder : {"cgm/ata", "cgm/clipart", "cgm/dia", "cgm/plotutils", "cgm/s1000d"}) {
    std::vector<std::string> files = pwtest::CorpusFiles(folder, ".cgm");
    if (!files.empty()) out.push_back(files.back());
  }
  return out;
}

TEST(DrawCorpus, RedrawZoomAndPanStayInsideTheWindow) {
  PW_REQUIRE_CORPUS();
  for (const std::string& path : FewFiles()) {
    SCOPED_TRACE(Short(path));
    Drawing d(path);
    ASSERT_TRUE(d.loaded);
    d.win.Draw();
    const std::vector<uint32_t> first = d.win.Pixels();
    d.win.Draw();
    EXPECT_TRUE(first == d.win.Pixels()) << "a redraw changed pixels";

    // Zoom 100 about the centre: drawing stays within the window buffer
    // (the sanitizers watch the writes); something is still drawn or the
    // centre lies in a gap, but nothing crashes.
    const float cx = (d.extent[0] + d.extent[2]) / 2, cy = (d.extent[1] + d.extent[3]) / 2;
    const float fitted = d.win.window()->properties.viewWidth;
    d.win.View(fitted / 100, cx, cy);
    d.win.Draw();
    EXPECT_EQ(d.win.Pixels().size(), size_t(kWidth) * kHeight);

    // Panned a thousand views away: nothing of the drawing is visible.
    d.win.View(fitted, cx + 1000 * fitted, cy - 1000 * fitted);
    d.win.Draw();
    EXPECT_EQ(d.win.Ink()[0], -1) << "ink drawn far away from the drawing";
  }
}

}  // namespace
