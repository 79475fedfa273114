#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "raster/img_contour.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

using Path = std::vector<std::pair<int, int>>;

// A mask in the rasterized layout: a zero border around w x h bytes, 255 where
// `inside` has '#' (all inside when it is empty).
struct Mask {
  std::vector<unsigned char> bytes;
  HITRGN_Mask m{};
  Mask(int w, int h, const std::vector<std::string>& inside = {}) {
    bytes.assign(static_cast<size_t>((w + 2) * (h + 2)), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (inside.empty() || inside[y][x] == '#') bytes[(y + 1) * (w + 2) + x + 1] = 255;
    m = HITRGN_Mask{w + 2, h + 2, bytes.data()};
  }
};

void FreeContours(IMG_Contour* c) {
  while (c) {
    IMG_Contour* next = c->Next;
    std::free(c->Points);
    std::free(c);
    c = next;
  }
}

std::vector<Path> Paths(IMG_Contour* head) {
  std::vector<Path> out;
  for (IMG_Contour* c = head; c; c = c->Next) {
    Path p;
    for (int i = 0; i < c->Count; ++i) p.emplace_back(c->Points[i].x, c->Points[i].y);
    out.push_back(p);
  }
  return out;
}

// Traces the whole image inside the mask (all of it by default).
std::vector<Path> Trace(IMG_Image* img, const Mask* mask = nullptr,
                        const IMG_Options* options = nullptr) {
  Mask full(img->Width, img->Height);
  IMG_Contour* head = nullptr;
  EXPECT_EQ(IMG_TraceRegionContours(img, options, mask ? &mask->m : &full.m, 1, &head), 0);
  std::vector<Path> paths = Paths(head);
  FreeContours(head);
  return paths;
}

// The ring around the rectangle of pixels (x0, y0, w, h): down its left side
// from the row of its corner, along below it, up its right side and back
// along above it.
Path Ring(int x0, int y0, int w, int h) {
  Path p;
  for (int y = y0; y <= y0 + h; ++y) p.emplace_back(x0 - 1, y);
  for (int x = x0; x <= x0 + w; ++x) p.emplace_back(x, y0 + h);
  for (int y = y0 + h - 1; y >= y0 - 1; --y) p.emplace_back(x0 + w, y);
  for (int x = x0 + w - 1; x >= x0 - 1; --x) p.emplace_back(x, y0 - 1);
  return p;
}

}  // namespace

// Grey 0 is the ground: the scan starts each row at 0, so a ground of 0 gives
// no ring of its own (the region capture would otherwise outline every dark
// ground), while a 0 area enclosed by another level is traced.
TEST(TraceRegionContours, AreasOfSmallFixtures) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Path> want;
  } cases[] = {
      {"dot in 3x3", {"000", "090", "000"}, {Ring(1, 1, 1, 1)}},
      {"dot in 5x5", {"00000", "00000", "00700", "00000", "00000"}, {Ring(2, 2, 1, 1)}},
      {"square ring",
       {"000000", "033330", "030030", "030030", "033330", "000000"},
       {Ring(1, 1, 4, 4)}},
      {"left column", {"40000", "40000", "40000"}, {Ring(0, 0, 1, 3)}},
      {"two halves", {"11112222", "11112222", "11112222", "11112222"}, {Ring(0, 0, 4, 4)}},
      {"diagonal pair",
       {"00000", "05000", "00500", "00000", "00000"},
       {{{0, 1},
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
      // Traced whole: a trace is not cut off at as many points as the area
      // has pixels.
      {"single pixel", {"6"}, {Ring(0, 0, 1, 1)}},
      {"single pixel of 0", {"0"}, {}},
      {"black block on white",
       {"9999", "9009", "9009", "9999"},
       {Ring(0, 0, 4, 4), Ring(1, 1, 2, 2)}},
  };
  for (const auto& c : cases) {
    ImagePtr img(Grey(c.rows, 20));
    EXPECT_EQ(Trace(img.get()), c.want) << c.name;
  }
}

TEST(TraceRegionContours, PositionsOutsideTheMaskBelongToNoArea) {
  ImagePtr img(Grey({"5555", "5555", "5555"}));
  Mask rightCut(4, 3, {"###.", "###.", "###."});
  EXPECT_EQ(Trace(img.get(), &rightCut), std::vector<Path>{Ring(0, 0, 3, 3)});

  // A hole in the mask starts nothing itself; the pixel right of it starts a
  // trace that ends at once with the hole's single point, since the positions
  // below and left of the hole belong to the area.
  ImagePtr block(Grey({"555", "555", "555"}));
  Mask hole(3, 3, {"###", "#.#", "###"});
  EXPECT_EQ(Trace(block.get(), &hole), (std::vector<Path>{Ring(0, 0, 3, 3), {{1, 1}}}));

  Mask empty(3, 3, {"...", "...", "..."});
  EXPECT_TRUE(Trace(block.get(), &empty).empty());
}

TEST(TraceRegionContours, RectangleOfTheOptionsIsTheArea) {
  ImagePtr img(Grey({"777777", "770007", "770907", "770007", "777777"}));
  IMG_Options o{};
  o.Flags = IMG_OPT_RECT;
  o.Rect[0] = 2, o.Rect[1] = 1, o.Rect[2] = 3, o.Rect[3] = 3;
  Mask mask(3, 3);
  EXPECT_EQ(Trace(img.get(), &mask, &o), std::vector<Path>{Ring(1, 1, 1, 1)});
}

// A comb's ring runs up and down every gap: 64 points in a 9 x 6 area, more
// than the area has pixels and more than a record's first 50 places.
TEST(TraceRegionContours, LongContoursAreTracedWhole) {
  ImagePtr img(
      Grey({"111111111", "101010101", "101010101", "101010101", "101010101", "000000000"}));
  std::vector<Path> paths = Trace(img.get());
  ASSERT_EQ(paths.size(), 1u);
  const Path& p = paths[0];
  ASSERT_EQ(p.size(), 64u);
  EXPECT_EQ(p.front(), std::make_pair(-1, 0));
  EXPECT_EQ(p.back(), std::make_pair(-1, -1));
  for (size_t i = 0; i < p.size(); ++i) {
    auto [x, y] = p[i];
    auto [nx, ny] = p[(i + 1) % p.size()];
    EXPECT_EQ(std::abs(nx - x) + std::abs(ny - y), 1) << "step " << i;
    bool inArea = x >= 0 && x < 9 && y >= 0 && y < 6 && Get(img.get(), x, y) == 1;
    EXPECT_FALSE(inArea) << "point " << i;
  }
}

TEST(TraceRegionContours, RefusesBadArguments) {
  ImagePtr grey(Grey({"12", "34"}));
  ImagePtr rgb(Make(IMG_FMT_RGB24, 2, 2));
  Mask mask(2, 2);
  Mask small(1, 2);
  IMG_Contour* head = nullptr;
  EXPECT_EQ(IMG_TraceRegionContours(nullptr, nullptr, &mask.m, 1, &head), IMG_ERR_NULL_IMAGE);
  EXPECT_EQ(IMG_TraceRegionContours(rgb.get(), nullptr, &mask.m, 1, &head), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(IMG_TraceRegionContours(grey.get(), nullptr, &small.m, 1, &head), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(IMG_TraceRegionContours(grey.get(), nullptr, nullptr, 1, &head), IMG_ERR_BAD_ARGUMENT);
  EXPECT_EQ(head, nullptr);
  IMG_Contour* busy = reinterpret_cast<IMG_Contour*>(&mask);
  EXPECT_EQ(IMG_TraceRegionContours(grey.get(), nullptr, &mask.m, 1, &busy), IMG_ERR_BAD_ARGUMENT);
}

TEST(TraceRegionContours, ContourRecordsGrowByFiftyPoints) {
  IMG_Contour* c = nullptr;
  ASSERT_EQ(IMG_NewContour(&c), 0);
  EXPECT_EQ(c->Count, 0);
  EXPECT_EQ(c->Capacity, 50);
  for (int i = 0; i < 101; ++i) ASSERT_EQ(IMG_AddContourPoint(c, i, -i), 0);
  EXPECT_EQ(c->Count, 101);
  EXPECT_EQ(c->Capacity, 150);
  EXPECT_EQ(c->Points[100].x, 100);
  EXPECT_EQ(c->Points[100].y, -100);
  FreeContours(c);
}
