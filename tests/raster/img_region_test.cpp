#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/hitrgn.h"
#include "raster/img_contour.h"
#include "raster/img_convert.h"
#include "raster/img_morph.h"
#include "raster/img_posterize.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

using Path = std::vector<std::pair<int, int>>;

// A grey image from rows of values.
IMG_Image* GreyOf(const std::vector<std::vector<int>>& rows) {
  IMG_Image* img =
      Make(IMG_FMT_GREY8, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      Put(img, static_cast<int>(x), static_cast<int>(y), static_cast<uint32_t>(rows[y][x]));
  return img;
}

// A mask record as the hit-region table's rasterizer lays it out: a zero
// border around one byte per pixel, 255 inside.
struct Mask {
  std::vector<unsigned char> bytes;
  HITRGN_Mask rec;
  Mask(int w, int h, bool (*inside)(int, int) = nullptr) : bytes((w + 2) * (h + 2), 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        bytes[(y + 1) * (w + 2) + x + 1] = (!inside || inside(x, y)) ? 255 : 0;
    rec = {w + 2, h + 2, bytes.data()};
  }
};

std::vector<Path> Trace(IMG_Image* img, const HITRGN_Mask* mask, int* err = nullptr) {
  IMG_Contour* head = nullptr;
  int e = IMG_TraceRegionContours(img, nullptr, mask, 1, &head);
  if (err) *err = e;
  std::vector<Path> paths;
  for (IMG_Contour* c = head; c; c = c->Next) {
    Path p;
    for (int i = 0; i < c->Count; ++i) p.emplace_back(c->Points[i].x, c->Points[i].y);
    paths.push_back(p);
  }
  IMG_FreeContours(head);
  return paths;
}

// The ring of positions around a rectangle of area pixels, starting left of
// its top-left pixel and going down first.
Path Ring(int x0, int y0, int x1, int y1) {
  Path p;
  for (int y = y0; y <= y1 + 1; ++y) p.emplace_back(x0 - 1, y);
  for (int x = x0; x <= x1 + 1; ++x) p.emplace_back(x, y1 + 1);
  for (int y = y1; y >= y0 - 1; --y) p.emplace_back(x1 + 1, y);
  for (int x = x1; x >= x0 - 1; --x) p.emplace_back(x, y0 - 1);
  return p;
}

}  // namespace

TEST(ContourTracing, AreasAndTheirRings) {
  struct Case {
    std::vector<std::vector<int>> rows;
    std::vector<Path> expect;
  } cases[] = {
      // A 9 in a field of 0: the field (black is an area too) and the ring
      // around the 9.
      {{{0, 0, 0}, {0, 9, 0}, {0, 0, 0}},
       {Ring(0, 0, 2, 2), {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}}},
      // A column of 4 beside 0s: the 0s start on a column that the first
      // ring marked, so only the 4s are traced.
      {{{4, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 0, 0, 0, 0}},
       {{{-1, 0},
         {-1, 1},
         {-1, 2},
         {-1, 3},
         {0, 3},
         {1, 3},
         {1, 2},
         {1, 1},
         {1, 0},
         {1, -1},
         {0, -1},
         {-1, -1}}}},
      // Two diagonal pixels form one area (8-connected).
      {{{0, 0, 0, 0, 0}, {0, 5, 0, 0, 0}, {0, 0, 5, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
       {Ring(0, 0, 4, 4),
        {{0, 1},
         {0, 2},
         {1, 2},
         {1, 3},
         {2, 3},
         {3, 3},
         {3, 2},
         {3, 1},
         {2, 1},
         {2, 0},
         {1, 0},
         {0, 0}}}},
      // A one-pixel area gets its whole ring, not a cut one.
      {{{6}}, {Ring(0, 0, 0, 0)}},
  };
  for (const auto& c : cases) {
    ImagePtr img(GreyOf(c.rows));
    Mask mask(img->Width, img->Height);
    EXPECT_EQ(Trace(img.get(), &mask.rec), c.expect)
        << "image " << img->Width << "x" << img->Height;
  }
  // A square ring of 3 inside 0: the outer field and the ring of 3 (20
  // points); the 0s it encloses start nothing, the scan being inside it.
  ImagePtr ring(GreyOf({{0, 0, 0, 0, 0, 0},
                        {0, 3, 3, 3, 3, 0},
                        {0, 3, 0, 0, 3, 0},
                        {0, 3, 0, 0, 3, 0},
                        {0, 3, 3, 3, 3, 0},
                        {0, 0, 0, 0, 0, 0}}));
  Mask m6(6, 6);
  auto paths = Trace(ring.get(), &m6.rec);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], Ring(0, 0, 5, 5));
  EXPECT_EQ(paths[1].size(), 20u);
  EXPECT_EQ(paths[1].front(), std::make_pair(0, 1));
  EXPECT_EQ(paths[1][4], std::make_pair(0, 5));
  // Two halves side by side: the right half starts on the column that the
  // left half's ring marked and is not traced again.
  ImagePtr halves(GreyOf({{1, 1, 1, 1, 2, 2, 2, 2},
                          {1, 1, 1, 1, 2, 2, 2, 2},
                          {1, 1, 1, 1, 2, 2, 2, 2},
                          {1, 1, 1, 1, 2, 2, 2, 2}}));
  Mask m8(8, 4);
  EXPECT_EQ(Trace(halves.get(), &m8.rec), (std::vector<Path>{Ring(0, 0, 3, 3)}));
}

TEST(ContourTracing, MaskDecidesWhatIsTraced) {
  // Only the left half is inside the mask: one area, cut at the mask's edge.
  ImagePtr flat(GreyOf({{8, 8, 8, 8}, {8, 8, 8, 8}}));
  Mask half(4, 2, [](int x, int) { return x < 2; });
  EXPECT_EQ(Trace(flat.get(), &half.rec), (std::vector<Path>{Ring(0, 0, 1, 1)}));
  Mask none(4, 2, [](int, int) { return false; });
  EXPECT_TRUE(Trace(flat.get(), &none.rec).empty());
  // A mask smaller than the area and its border is refused.
  HITRGN_Mask small = {4, 3, half.bytes.data()};
  int err = 0;
  Trace(flat.get(), &small, &err);
  EXPECT_EQ(err, IMG_ERR_BAD_ARGUMENT);
  // Point arrays grow by 50 at a time.
  IMG_Contour* c = nullptr;
  ASSERT_EQ(IMG_NewContour(&c), 0);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(IMG_AddContourPoint(c, i, -i), 0);
  EXPECT_EQ(c->Capacity, 150);
  EXPECT_EQ(c->Points[119].y, -119);
  IMG_FreeContours(c);
}

TEST(Posterizing, DirectionsBandsAndCleanUp) {
  ImagePtr g(GreyOf({{0, 0, 0}, {0, 0, 0}, {100, 100, 100}}));
  ImagePtr d;
  ASSERT_EQ(IMG_EdgeDirections(g.get(), d.out()), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(d.get(), x, y), (x == 1 && y == 1) ? 4u : 0u);
  ImagePtr diag(GreyOf({{0, 0, 0}, {0, 0, 0}, {0, 0, 100}}));
  ASSERT_EQ(IMG_EdgeDirections(diag.get(), d.out()), 0);
  EXPECT_EQ(Get(d.get(), 1, 1), 0u);  // |V| = |H|

  // One colour: a single threshold 256 and grey 128 everywhere.
  ImagePtr flat(Make(IMG_FMT_RGB24, 6, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) Put(flat.get(), x, y, 0x336699);
  ImagePtr out;
  ASSERT_EQ(IMG_PosterizeByEdges(flat.get(), nullptr, 3, out.out()), 0);
  EXPECT_EQ(Get(out.get(), 2, 2), 0x808080u);

  // Clean-up: a lone pixel takes its right neighbour's colour; a first pixel
  // that differs takes the second's.
  ImagePtr row(Make(IMG_FMT_RGB24, 5, 1));
  const uint32_t px[5] = {1, 2, 2, 3, 2};
  for (int x = 0; x < 5; ++x) Put(row.get(), x, 0, px[x]);
  IMG_RemoveIsolatedPixels(row.get());
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Get(row.get(), x, 0), 2u) << x;
  ImagePtr column(Make(IMG_FMT_RGB24, 1, 5));
  Put(column.get(), 0, 2, 9);
  IMG_RemoveIsolatedPixels(column.get());
  EXPECT_EQ(Get(column.get(), 0, 2), 0u);
}

// Level counts from 0 to far above the threshold list's size all work; more
// levels never give fewer grey values.
TEST(Posterizing, LevelCounts) {
  ImagePtr img(Make(IMG_FMT_RGB24, 64, 48));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      Put(img.get(), x, y, static_cast<uint32_t>(((x * 4) << 16) | ((y * 5) << 8) | ((x + y) * 2)));
  size_t previous = 0;
  for (int levels : {1, 3, 10, 0, 31, 100, 1000}) {
    ImagePtr out;
    ASSERT_EQ(IMG_PosterizeByEdges(img.get(), nullptr, levels, out.out()), 0) << levels;
    std::vector<bool> seen(256);
    size_t distinct = 0;
    for (int x = 0; x < 64; ++x) {
      uint32_t red = Get(out.get(), x, 20) >> 16;
      if (!seen[red]) seen[red] = true, ++distinct;
    }
    EXPECT_LE(distinct, static_cast<size_t>(levels == 0 ? 11 : std::min(levels, 30) + 1));
    if (levels != 0) {
      EXPECT_GE(distinct, previous);
      previous = distinct;
    }
  }
  // A rectangle gives a result of its size.
  IMG_Options rect{};
  rect.Flags = IMG_OPT_RECT;
  rect.Rect[0] = 10, rect.Rect[1] = 5, rect.Rect[2] = 20, rect.Rect[3] = 7;
  ImagePtr part;
  ASSERT_EQ(IMG_PosterizeByEdges(img.get(), &rect, 3, part.out()), 0);
  EXPECT_EQ(IMG_GetWidth(part.get()), 20);
  EXPECT_EQ(IMG_GetHeight(part.get()), 7);
}

// The capture chain: posterize, convert to grey, rasterized mask, contours.
// Two dark rectangles with clean edges on a light ground posterize into two
// dark areas (their corners rounded by the smoothing); the ground's ring runs
// around the whole picture and each dark area gets a closed ring of axis
// steps just outside it, touching it all the way round.
TEST(CaptureChain, TwoFlatAreasGiveTheirContours) {
  const int w = 26, h = 16;
  ImagePtr picture(Make(IMG_FMT_RGB24, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool a = x >= 3 && x <= 8 && y >= 3 && y <= 10, b = x >= 15 && x <= 21 && y >= 4 && y <= 12;
      Put(picture.get(), x, y, (a || b) ? 0x202020u : 0xE0E0E0u);
    }
  ImagePtr poster;
  ASSERT_EQ(IMG_PosterizeByEdges(picture.get(), nullptr, 3, poster.out()), 0);
  IMG_Options none{};
  ImagePtr grey;
  ASSERT_EQ(IMG_ConvertImage(poster.get(), &none, &IMG_StandardFormats[IMG_FMT_GREY8], grey.out()),
            0);
  const uint32_t light = Get(grey.get(), 0, 0), dark = Get(grey.get(), 5, 6);
  ASSERT_LT(dark, light);
  Mask mask(w, h);
  auto paths = Trace(grey.get(), &mask.rec);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], Ring(0, 0, w - 1, h - 1));
  auto isDark = [&](int x, int y, bool left) {
    return x >= 0 && y >= 0 && x < w && y < h && (x < 12) == left && Get(grey.get(), x, y) == dark;
  };
  for (int k = 1; k <= 2; ++k) {
    const bool left = k == 1;
    int bx0 = w, by0 = h, bx1 = -1, by1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (isDark(x, y, left))
          bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x),
          by1 = std::max(by1, y);
    const Path& p = paths[k];
    int px0 = w, py0 = h, px1 = -2, py1 = -2;
    for (size_t i = 0; i < p.size(); ++i) {
      auto [x, y] = p[i];
      auto [nx, ny] = p[(i + 1) % p.size()];
      EXPECT_EQ(std::abs(nx - x) + std::abs(ny - y), 1) << "step " << i << " of contour " << k;
      EXPECT_FALSE(isDark(x, y, left));
      bool touches = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) touches = touches || isDark(x + dx, y + dy, left);
      EXPECT_TRUE(touches) << x << "," << y << " of contour " << k;
      px0 = std::min(px0, x), py0 = std::min(py0, y), px1 = std::max(px1, x),
      py1 = std::max(py1, y);
    }
    EXPECT_EQ((std::vector<int>{px0, py0, px1, py1}),
              (std::vector<int>{bx0 - 1, by0 - 1, bx1 + 1, by1 + 1}));
  }
}

TEST(Morphology, WindowsChainsAndInversion) {
  auto dot = [](int w, int h, int x, int y) {
    IMG_Image* img = Make(IMG_FMT_GREY8, w, h);
    Put(img, x, y, 200);
    return img;
  };
  auto brightBox = [](IMG_Image* img) {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < img->Height; ++y)
      for (int x = 0; x < img->Width; ++x)
        if (Get(img, x, y))
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    return std::vector<int>{x0, y0, x1, y1};
  };
  ImagePtr src(dot(20, 20, 10, 10));
  struct Case {
    int side;
    std::vector<int> box;
  } dilations[] = {{1, {9, 9, 10, 10}}, {2, {9, 9, 10, 10}}, {3, {9, 9, 11, 11}},
                   {4, {8, 8, 11, 11}}, {5, {8, 8, 12, 12}}, {7, {7, 7, 12, 12}}};
  for (const Case& c : dilations) {
    ImagePtr out;
    ASSERT_EQ(IMG_DilateGrey(src.get(), c.side, nullptr, out.out()), 0);
    EXPECT_EQ(brightBox(out.get()), c.box) << "side " << c.side;
  }
  // Opening: a bright pixel goes, one in the bottom-right corner comes back
  // as a 2 x 2 block; a 4 x 4 square survives side 3, moves with side 2.
  ImagePtr opened;
  ASSERT_EQ(IMG_OpenGrey(src.get(), 2, nullptr, opened.out()), 0);
  EXPECT_EQ(brightBox(opened.get())[2], -1);
  ImagePtr corner(dot(20, 20, 19, 19));
  ASSERT_EQ(IMG_OpenGrey(corner.get(), 2, nullptr, opened.out()), 0);
  EXPECT_EQ(brightBox(opened.get()), (std::vector<int>{18, 18, 19, 19}));
  ImagePtr square(Make(IMG_FMT_GREY8, 20, 20));
  for (int y = 8; y < 12; ++y)
    for (int x = 8; x < 12; ++x) Put(square.get(), x, y, 150);
  ASSERT_EQ(IMG_OpenGrey(square.get(), 3, nullptr, opened.out()), 0);
  EXPECT_EQ(brightBox(opened.get()), (std::vector<int>{8, 8, 11, 11}));
  ASSERT_EQ(IMG_OpenGrey(square.get(), 2, nullptr, opened.out()), 0);
  EXPECT_EQ(brightBox(opened.get()), (std::vector<int>{7, 7, 10, 10}));
  ASSERT_EQ(IMG_OpenGrey(square.get(), 5, nullptr, opened.out()), 0);
  EXPECT_EQ(brightBox(opened.get())[2], -1);

  // Inversion applies to the stored result once, also for chained sides:
  // opening all-0 with side 5 or 7 and flag 0x800 gives all 255.
  IMG_Options invert{};
  invert.Flags = IMG_OPT_INVERT;
  ImagePtr black(Make(IMG_FMT_GREY8, 9, 9));
  for (int side : {5, 7, 11}) {
    ASSERT_EQ(IMG_OpenGrey(black.get(), side, &invert, opened.out()), 0);
    EXPECT_EQ(Get(opened.get(), 4, 4), 255u) << side;
    ImagePtr d;
    ASSERT_EQ(IMG_DilateGrey(src.get(), side, &invert, d.out()), 0);
    EXPECT_EQ(Get(d.get(), 10, 10), 55u) << side;
    EXPECT_EQ(Get(d.get(), 0, 0), 255u) << side;
  }
  // Side 7 is a side-5 pass followed by a side-2 pass.
  ImagePtr noise(Make(IMG_FMT_GREY8, 23, 17));
  FillRandom(noise.get(), 12);
  ImagePtr seven, five(Make(IMG_FMT_GREY8, 23, 17)), twice(Make(IMG_FMT_GREY8, 23, 17));
  ASSERT_EQ(IMG_DilateGrey(noise.get(), 7, nullptr, seven.out()), 0);
  ASSERT_EQ(IMG_DilateGrey5(noise.get(), nullptr, five.get()), 0);
  ASSERT_EQ(IMG_DilateGrey2(five.get(), nullptr, twice.get()), 0);
  EXPECT_TRUE(SamePixels(seven.get(), twice.get()));
  EXPECT_EQ(IMG_ErodeGrey3(noise.get(), nullptr, src.get()), IMG_ERR_BAD_ARGUMENT);
  // Sides below 1 are refused; the source is never touched or freed.
  ImagePtr out;
  EXPECT_EQ(IMG_DilateGrey(src.get(), 0, nullptr, out.out()), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(IMG_ErodeGrey(src.get(), -3, nullptr, out.out()), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(out.get(), nullptr);
  for (int side : {6, 12, 17}) {
    ASSERT_EQ(IMG_ErodeGrey(src.get(), side, nullptr, out.out()), 0);
    ASSERT_EQ(IMG_DilateGrey(src.get(), side, nullptr, out.out()), 0);
  }
  EXPECT_EQ(Get(src.get(), 10, 10), 200u);
  EXPECT_EQ(brightBox(src.get()), (std::vector<int>{10, 10, 10, 10}));
  // A 1 x 1 image gives its own pixel; an indexed image keeps its map.
  ImagePtr one(dot(1, 1, 0, 0));
  ASSERT_EQ(IMG_OpenGrey(one.get(), 4, &invert, out.out()), 0);
  EXPECT_EQ(Get(out.get(), 0, 0), 55u);
  ImagePtr indexed(Make(IMG_FMT_INDEXED8, 4, 4));
  ASSERT_EQ(IMG_DilateGrey(indexed.get(), 3, nullptr, out.out()), 0);
  EXPECT_EQ(IMG_GetFormatId(out.get()), IMG_FMT_INDEXED8);
  EXPECT_NE(IMG_GetColorMap(out.get()), nullptr);
}
