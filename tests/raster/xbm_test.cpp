// X bitmap and Sun icon readers: files from independent tools, and the edge
// cases of hand-made ones.
#include <gtest/gtest.h>

#include "raster/img_textimage.h"
#include "tests/platform/imaging/iml_testkit.h"
#include "tests/raster/img_test_util.h"

namespace {

using imgtest::ImagePtr;

// A black sample, 0, in the reference picture corresponds to a set bit, 1, in the image. A failed
// ASSERT here leaves only this helper, and the caller's loop goes on.
void ExpectPixels(IMG_Image* img, const imltest::Rgb& pic) {
  ASSERT_EQ(IMG_GetWidth(img), pic.w);
  ASSERT_EQ(IMG_GetHeight(img), pic.h);
  EXPECT_EQ(IMG_GetFormatId(img), IMG_FMT_BITONAL);
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x)
      ASSERT_EQ(imgtest::Get(img, x, y), pic.At(x, y)[0] == 0 ? 1u : 0u) << x << "," << y;
}

TEST(TextImages, FilesFromIndependentTools) {
  imltest::Scratch dir;
  // The widths cover rows that end inside a byte and on a word boundary: 19 pixels need three X
  // bitmap bytes, 10 need two, 16 fill two exactly, and 33 use one bit of a fifth.
  for (int w : {19, 10, 16, 33}) {
    SCOPED_TRACE(w);
    const imltest::Rgb pic = imltest::BitonalFixture(w, 7);
    imltest::WritePnm(dir.Path("in.pbm"), pic, 1);
    ASSERT_EQ(imltest::Run("pbmtoxbm " + dir.Path("in.pbm") + " > " + dir.Path("x")), 0);
    ImagePtr xbm;
    EXPECT_EQ(RAS_ReadXBitmap(dir.Path("x").c_str(), xbm.out()), 0);
    ASSERT_NE(xbm.get(), nullptr);
    ExpectPixels(xbm.get(), pic);
    ASSERT_EQ(imltest::Run("pbmtosunicon " + dir.Path("in.pbm") + " > " + dir.Path("s")), 0);
    ImagePtr icon;
    EXPECT_EQ(RAS_ReadSunIcon(dir.Path("s").c_str(), icon.out()), 0);
    ASSERT_NE(icon.get(), nullptr);
    // The tool centres the picture in a width of whole 16-bit words.
    const int width = IMG_GetWidth(icon.get()), pad = (width - pic.w) / 2;
    // Rounds up to a multiple of 16: 19 gives 34 / 16 = 2 words, so 32 pixels with a pad of (32 -
    // 19) / 2 = 6 on the left.
    ASSERT_EQ(width, (pic.w + 15) / 16 * 16);
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < width; ++x) {
        // The range tests come first so that At is not called outside the picture; everything in
        // the padding must read as 0.
        const bool ink = x >= pad && x < pad + pic.w && pic.At(x - pad, y)[0] == 0;
        ASSERT_EQ(imgtest::Get(icon.get(), x, y), ink ? 1u : 0u) << x << "," << y;
      }
  }
}

// A case with a width needs exactly that many entries in row0, because the loop indexes it by x.
// Width 0 stands for a refused file.
struct TextCase {
  const char* name;
  const char* text;
  bool sun;               // Sun icon reader, else X bitmap reader
  int width;              // 0: no image expected
  std::vector<int> row0;  // expected first-row pixels
};

TEST(TextImages, HandMadeFiles) {
  const std::string longName(1000, 'n');
  // The table keeps a bare pointer into this string, so it must outlive kCases.
  const std::string longDefine = "#define " + longName + "_width 8\n#define " + longName +
                                 "_height 1\nstatic char b[] = {0x01};\n";
  // X bitmaps put the lowest bit first: in the ten-wide case 0x01 sets pixel 0, and 0xFE has bit 0
  // clear and bit 1 set, which gives pixels 8 and 9 as 0 and 1. Sun icons put the highest bit
  // first, so 0x8001 sets pixels 0 and 15.
  const TextCase kCases[] = {
      {"ten wide: second byte's bits 2-7 ignored",
       "#define a_width 10\n#define a_height 1\nstatic char a[] = {0x01, 0xFE};\n",
       false,
       10,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"one digit after 0x",
       "#define a_width 8\n#define a_height 1\n{ 0x5, };\n",
       false,
       8,
       {1, 0, 1, 0, 0, 0, 0, 0}},
      {"other defines first",
       "#define a_x_hot 1\n#define a_width 4\n#define a_y_hot 1\n#define a_height 1\n{0x0f}\n",
       false,
       4,
       {1, 1, 1, 1}},
      {"names longer than a line are bounded", longDefine.c_str(), false, 0, {}},
      {"no height", "#define a_width 4\n{0x0f}\n", false, 0, {}},
      {"too wide", "#define a_width 10001\n#define a_height 1\n{0x00}\n", false, 0, {}},
      {"zero height", "#define a_width 8\n#define a_height 0\n{0x00}\n", false, 0, {}},
      {"ends early", "#define a_width 8\n#define a_height 3\n{0x01, 0x02,\n", false, 0, {}},
      {"sun icon bit 15 first",
       "/* Format_version=1, Width=16, Height=1, Depth=1, Valid_bits_per_item=16\n */\n"
       "\t0x8001\n",
       true,
       16,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"sun icon without Valid_bits_per_item",
       "/* Format_version=1, Width=16, Height=1, Depth=1\n */\n0x8001\n",
       true,
       0,
       {}},
      {"sun icon too wide",
       "/* Format_version=1, Width=10001, Height=1, Depth=1, Valid_bits_per_item=16 */\n0x0\n",
       true,
       0,
       {}},
      {"sun icon ends early",
       "/* Format_version=1, Width=16, Height=2, Depth=1, Valid_bits_per_item=16 */\n0xFFFF,\n",
       true,
       0,
       {}},
  };
  imltest::Scratch dir;
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path("f");
    imltest::WriteBytes(path, std::vector<unsigned char>(c.text, c.text + std::strlen(c.text)));
    // A marker that must not be dereferenced. Unlike a null start value, it shows that a failed
    // read leaves the output pointer untouched.
    IMG_Image* sentinel = reinterpret_cast<IMG_Image*>(8);
    IMG_Image* out = sentinel;
    const int rc =
        c.sun ? RAS_ReadSunIcon(path.c_str(), &out) : RAS_ReadXBitmap(path.c_str(), &out);
    // Leaves before ImagePtr is built, since out still holds the marker and is not an image to
    // own.
    if (c.width == 0) {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(out, sentinel);
      continue;
    }
    // Must stop the test on failure, or ImagePtr below would take over the marker.
    ASSERT_EQ(rc, 0);
    ImagePtr img(out);
    ASSERT_EQ(IMG_GetWidth(img.get()), c.width);
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(imgtest::Get(img.get(), x, 0), static_cast<uint32_t>(c.row0[x])) << x;
  }
  IMG_Image* out = nullptr;
  EXPECT_NE(RAS_ReadXBitmap(dir.Path("missing").c_str(), &out), 0);
  EXPECT_NE(RAS_ReadSunIcon(nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
