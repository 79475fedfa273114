/*
 * Checks the image filters on small pictures whose results can be worked out by hand: uniform
 * areas, single dots, steps and ramps. The cases go through the Filter helper, apart from one that
 * calls IMG_FilterImage directly to watch its output pointer. They pin down how windows behave at
 * the border, how a rectangle limits both the output and the pixels read, and how indexed images
 * go through their colour map. The last test compares tiled with untiled sources.
 */
#include "raster/img_filter.h"

#include <gtest/gtest.h>

#include "raster/img_colormap.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

// Returns the filtered image, which the callers hand to an ImagePtr. The error code is dropped
// unless err is given, so a test that expects a refusal has to pass it.
IMG_Image* Filter(IMG_Image* src, int type, const IMG_Options* opt = nullptr, int* err = nullptr) {
  IMG_Image* out = nullptr;
  int e = IMG_FilterImage(src, opt, type, &out);
  if (err) *err = e;
  return out;
}

IMG_Image* Uniform(int id, int w, int h, uint32_t v) {
  IMG_Image* img = Make(id, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(img, x, y, v);
  return img;
}

}  // namespace

TEST(Filters, UnknownTypesAndUnreadFormats) {
  ImagePtr img(Make(IMG_FMT_RGB24, 4, 4));
  for (int type : {0, 7, 19, 29, -3}) {
    // A marker address that is compared and never followed. It shows that an unknown type leaves
    // the output pointer alone.
    IMG_Image* out = reinterpret_cast<IMG_Image*>(1);
    EXPECT_EQ(IMG_FilterImage(img.get(), nullptr, type, &out), IMG_ERR_NO_OPERATION) << type;
    EXPECT_EQ(out, reinterpret_cast<IMG_Image*>(1));
  }
  for (int id : {IMG_FMT_RGB16, IMG_FMT_RGB32}) {
    ImagePtr src(Uniform(id, 5, 4, 0x7FFF));
    // Starts at a value other than success, so the 0 checked below has to come from the call.
    int err = -1;
    ImagePtr out(Filter(src.get(), IMG_FILTER_SMOOTH, nullptr, &err));
    EXPECT_EQ(err, 0);
    // These formats are accepted, but the filter stores 0 for them although each source pixel is
    // 0x7FFF.
    EXPECT_EQ(Get(out.get(), 2, 2), 0u);
  }
  // A rectangle outside the source is refused.
  IMG_Options rect{};
  rect.Flags = IMG_OPT_RECT;
  // Rect holds x, y, width and height. Columns 2 to 4 are asked for and the image ends at column
  // 3.
  rect.Rect[0] = 2, rect.Rect[2] = 3, rect.Rect[3] = 1;
  int err = 0;
  ImagePtr none(Filter(img.get(), IMG_FILTER_SMOOTH, &rect, &err));
  EXPECT_EQ(err, IMG_ERR_BAD_ARGUMENT);
}

// A uniform 24-bit image through every type.
TEST(Filters, UniformImageByType) {
  // The channels are 80, 128 and 192, all different, so swapped channels would show.
  const uint32_t v = 0x5080C0;
  struct Case {
    int type;
    uint32_t inside, corner;
  } cases[] = {
      {IMG_FILTER_AVERAGE, v, v},
      {IMG_FILTER_SMOOTH, v, v},
      {IMG_FILTER_MAXIMUM, v, v},
      {IMG_FILTER_MINIMUM, v, v},
      {IMG_FILTER_MEDIAN, v, v},
      {IMG_FILTER_DETAIL, 0, 0},
      {IMG_FILTER_EDGES_LEFT_RIGHT, 0, 0xFFFFFF},
      {IMG_FILTER_EDGES_TOP_BOTTOM, 0, 0xFFFFFF},
      {IMG_FILTER_EDGES_DIAGONAL, 0, 0xFFFFFF},
  };
  ImagePtr src(Uniform(IMG_FMT_RGB24, 7, 6, v));
  for (const Case& c : cases) {
    ImagePtr out(Filter(src.get(), c.type));
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(Get(out.get(), 3, 3), c.inside) << c.type;
    // Rank filters repeat the border pixels instead of making them black.
    if (c.type != IMG_FILTER_EDGES_LEFT_RIGHT && c.type != IMG_FILTER_EDGES_TOP_BOTTOM &&
        c.type != IMG_FILTER_EDGES_DIAGONAL) {
      EXPECT_EQ(Get(out.get(), 0, 0), c.corner) << c.type;
      // Column 6 is the last of 7, so this checks a side border in addition to the corner.
      EXPECT_EQ(Get(out.get(), 6, 2), c.corner) << c.type;
    }
  }
  // Sharpening keeps hue and saturation at 28/40 of the lightness.
  ImagePtr sharp(Filter(src.get(), IMG_FILTER_SHARPEN));
  uint32_t s = Get(sharp.get(), 3, 3);
  // Lightness is the mean of the largest and smallest channel. The expected value is 136 * 28 / 40
  // = 95 after integer division.
  int r = s >> 16, g = (s >> 8) & 255, b = s & 255;
  // The source's lightness is (192 + 80) / 2 = 136.
  EXPECT_EQ((std::max({r, g, b}) + std::min({r, g, b})) / 2, (136 * 28) / 40);
  EXPECT_LT(r, g);
  EXPECT_LT(g, b);
  // A grey pixel stays grey.
  ImagePtr grey(Uniform(IMG_FMT_RGB24, 3, 3, 0x646464));
  ImagePtr sg(Filter(grey.get(), IMG_FILTER_SHARPEN));
  // 0x64 is 100, and 100 * 28 / 40 = 70, which is 0x46.
  EXPECT_EQ(Get(sg.get(), 1, 1), 0x464646u);
}

TEST(Filters, BordersWindowsAndRectangles) {
  // Weighted mean at a corner: the corner counts four times.
  ImagePtr g(Make(IMG_FMT_GREY8, 4, 4));
  // Neighbours outside the image take no part, so the corner's weights 4, 2, 2 and 1 add up to 9:
  // (360 + 36 + 72 + 9) / 9 = 53.
  Put(g.get(), 0, 0, 90);
  Put(g.get(), 1, 0, 18);
  Put(g.get(), 0, 1, 36);
  Put(g.get(), 1, 1, 9);
  ImagePtr mean(Filter(g.get(), IMG_FILTER_SMOOTH));
  EXPECT_EQ(Get(mean.get(), 0, 0), static_cast<uint32_t>((4 * 90 + 2 * 18 + 2 * 36 + 9) / 9));
  // Median removes a bright pixel and a thin line, reproduces a ramp.
  ImagePtr dots(Make(IMG_FMT_GREY8, 9, 9));
  // A lone dot fills one of nine window places and a vertical line three, both fewer than the five
  // needed to move the median off 0. Columns 2 and 6 are far enough apart that no window sees
  // both.
  Put(dots.get(), 2, 2, 255);
  for (int y = 0; y < 9; ++y) Put(dots.get(), 6, y, 200);
  ImagePtr med(Filter(dots.get(), IMG_FILTER_MEDIAN));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(Get(med.get(), x, y), 0u) << x << "," << y;
  ImagePtr ramp(Make(IMG_FMT_GREY8, 9, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) Put(ramp.get(), x, y, static_cast<uint32_t>(10 * x));
  ImagePtr rm(Filter(ramp.get(), IMG_FILTER_MEDIAN));
  // Each window holds three values from each of three columns, so the middle column wins. At
  // column 0 the border repeats, giving 0, 0 and 10 and so a median of 0.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Get(rm.get(), x, 2), static_cast<uint32_t>(10 * x));
  EXPECT_EQ(Get(rm.get(), 0, 0), 0u);
  EXPECT_EQ(Get(rm.get(), 8, 4), 80u);
  // Minimum of a bright image keeps its border (replicated neighbours).
  ImagePtr bright(Uniform(IMG_FMT_GREY8, 5, 5, 220));
  ImagePtr mn(Filter(bright.get(), IMG_FILTER_MINIMUM));
  // Counting outside neighbours as 0 would turn this border pixel black.
  EXPECT_EQ(Get(mn.get(), 0, 4), 220u);

  // Edges of a vertical step with type 18: the two columns at the step.
  ImagePtr step(Make(IMG_FMT_RGB24, 8, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 4; x < 8; ++x) Put(step.get(), x, y, 0xFFFFFF);
  ImagePtr edges(Filter(step.get(), IMG_FILTER_EDGES_LEFT_RIGHT));
  // The step lies between columns 3 and 4, so just the windows centred there see both colours.
  // Border columns 0 and 7 are left out because edge filters treat them differently.
  for (int x = 1; x < 7; ++x)
    EXPECT_EQ(Get(edges.get(), x, 2), (x == 3 || x == 4) ? 0xFFFFFFu : 0u) << x;

  // A rectangle: its corner is the first output pixel and pixels outside it
  // take no part.
  ImagePtr big(Make(IMG_FMT_GREY8, 10, 10));
  // The rectangle holds 90 and its surroundings 250, so one stray outside pixel in a window would
  // raise the mean.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      Put(big.get(), x, y, (x >= 3 && x < 6 && y >= 2 && y < 5) ? 90 : 250);
  IMG_Options rect{};
  rect.Flags = IMG_OPT_RECT;
  // The fraction is cut off, not rounded: starting at 4 would take in column 6, which holds 250.
  rect.Rect[0] = 3.7f, rect.Rect[1] = 2, rect.Rect[2] = 3, rect.Rect[3] = 3;
  ImagePtr part(Filter(big.get(), IMG_FILTER_SMOOTH, &rect));
  ASSERT_EQ(IMG_GetWidth(part.get()), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(part.get(), x, y), 90u);

  // Bitonal mean: set where at least two of the nine are set.
  ImagePtr bits(Make(IMG_FMT_BITONAL, 7, 7));
  Put(bits.get(), 3, 3, 1);
  ImagePtr b1(Filter(bits.get(), IMG_FILTER_AVERAGE));
  EXPECT_EQ(Get(b1.get(), 3, 3), 0u);
  Put(bits.get(), 4, 3, 1);
  ImagePtr b2(Filter(bits.get(), IMG_FILTER_AVERAGE));
  EXPECT_EQ(Get(b2.get(), 3, 3), 1u);
  // The window around (4, 2) covers columns 3 to 5 and contains both set pixels; the one around
  // (5, 2) starts at column 4 and contains one.
  EXPECT_EQ(Get(b2.get(), 4, 2), 1u);
  EXPECT_EQ(Get(b2.get(), 5, 2), 0u);
  ImagePtr b3(Filter(bits.get(), IMG_FILTER_SMOOTH));
  EXPECT_TRUE(SamePixels(b2.get(), b3.get()));

  // Detail of a white pixel on black.
  ImagePtr dot(Make(IMG_FMT_RGB24, 5, 5));
  Put(dot.get(), 2, 2, 0xFFFFFF);
  ImagePtr det(Filter(dot.get(), IMG_FILTER_DETAIL));
  // This matches the pixel minus its window mean: 255 / 9 is 28, and 255 - 28 = 227 = 0xE3. For
  // the black neighbour the difference is negative and is held at 0.
  EXPECT_EQ(Get(det.get(), 2, 2), 0xE3E3E3u);
  EXPECT_EQ(Get(det.get(), 1, 2), 0u);
}

TEST(Filters, IndexedImagesKeepTheirMapAndRemap) {
  ImagePtr src(Make(IMG_FMT_INDEXED8, 6, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) Put(src.get(), x, y, 210);
  ImagePtr plain(Filter(src.get(), IMG_FILTER_SMOOTH));
  EXPECT_EQ(Get(plain.get(), 2, 2), 210u);
  EXPECT_EQ(IMG_GetColorMapSize(IMG_GetColorMap(plain.get())), 252);
  // Sends each of the 252 indices to 7, so a remapped pixel cannot be mistaken for the unchanged
  // 210.
  std::vector<uint8_t> table(252, 7);
  IMG_Attr t = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, table.data());
  IMG_SetColorMapAttributes(IMG_GetColorMap(src.get()), &t, 1);
  IMG_Options remap{};
  remap.Flags = IMG_OPT_REMAP;
  // Remap is still 0 here: the flag says that the field is given, and the field itself switches
  // the table on.
  ImagePtr off(Filter(src.get(), IMG_FILTER_SMOOTH, &remap));
  EXPECT_EQ(Get(off.get(), 2, 2), 210u);
  remap.Remap = 1;
  ImagePtr on(Filter(src.get(), IMG_FILTER_SMOOTH, &remap));
  EXPECT_EQ(Get(on.get(), 2, 2), 7u);
}

TEST(Filters, TiledSourcesFilterAsUntiled) {
  for (int id : {IMG_FMT_BITONAL, IMG_FMT_INDEXED8, IMG_FMT_RGB24, IMG_FMT_GREY8}) {
    // Tiles of 16 x 8 put many filter windows across tile borders and leave partial tiles at the
    // right and bottom edges.
    ImagePtr plain(Make(id, 40, 33)), tiled(MakeTiled(id, 40, 33, 16, 8));
    FillRandom(plain.get(), 4);
    FillRandom(tiled.get(), 4);
    for (int type : {8, 9, 16, 17, 18, 24, 25, 26, 27, 28}) {
      ImagePtr a(Filter(plain.get(), type)), b(Filter(tiled.get(), type));
      EXPECT_TRUE(SamePixels(a.get(), b.get())) << id << " type " << type;
    }
  }
}
