// The region capture's chain of raster operations on a captured window area:
// posterizing (in one of its modes), conversion to 8-bit grey, the polygon's
// rasterized mask from the hit-region table, and contour tracing. A small
// stand-in region backend rasterizes polygons by pixel centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "geom/hitrgn.h"
#include "raster/img_contour.h"
#include "raster/img_posterize.h"
#include "tests/raster/img_test_util.h"

using namespace imgtest;

namespace {

using Path = std::vector<std::pair<int, int>>;

HITRGN_Region* PolygonRegion(const float* xy, int count, int) {
  HITRGN_Region* r = HITRGN_New();
  if (!r) return nullptr;
  r->points = static_cast<float*>(std::malloc(sizeof(float) * 2 * static_cast<size_t>(count)));
  std::memcpy(r->points, xy, sizeof(float) * 2 * static_cast<size_t>(count));
  r->npoints = count;
  return r;
}

// Even-odd test of a point against the region's polygon.
bool Covers(const HITRGN_Region* r, float x, float y) {
  bool in = false;
  for (int i = 0, j = r->npoints - 1; i < r->npoints; j = i++) {
    float xi = r->points[2 * i], yi = r->points[2 * i + 1];
    float xj = r->points[2 * j], yj = r->points[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The mask of the polygon's pixel box (vertices on pixel edges), with its
// zero border: 255 for a pixel whose centre the polygon covers.
int RasterizeRegion(HITRGN_Region* r, HITRGN_Mask** out) {
  float x0 = r->points[0], y0 = r->points[1], x1 = x0, y1 = y0;
  for (int i = 1; i < r->npoints; ++i) {
    x0 = std::min(x0, r->points[2 * i]), x1 = std::max(x1, r->points[2 * i]);
    y0 = std::min(y0, r->points[2 * i + 1]), y1 = std::max(y1, r->points[2 * i + 1]);
  }
  int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
  auto* m = static_cast<HITRGN_Mask*>(std::malloc(sizeof(HITRGN_Mask)));
  m->width = w + 2;
  m->height = h + 2;
  m->bytes = static_cast<unsigned char*>(std::calloc(static_cast<size_t>((w + 2) * (h + 2)), 1));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (Covers(r, x0 + i + 0.5f, y0 + j + 0.5f)) m->bytes[(j + 1) * (w + 2) + i + 1] = 255;
  *out = m;
  return 0;
}

int FreeMask(HITRGN_Mask* m) {
  if (m) std::free(m->bytes);
  std::free(m);
  return 0;
}

class CaptureChain : public ::testing::Test {
 protected:
  void SetUp() override {
    HITRGN_ClearOpTable();
    HITRGN_OpTable* t = HITRGN_GetOpTable();
    t->FromPolygon = PolygonRegion;
    t->Rasterize = RasterizeRegion;
    t->FreeMask = FreeMask;
  }
  void TearDown() override { HITRGN_ClearOpTable(); }

  // Runs the chain over a captured picture under the polygon (pixel-edge
  // vertices x, y, ...) and returns the traced paths.
  std::vector<Path> Capture(IMG_Image* picture, const std::vector<float>& polygon, bool posterize) {
    ImagePtr posterized;
    IMG_Image* capture = picture;
    if (posterize) {
      EXPECT_EQ(IMG_PosterizeByEdges(picture, nullptr, 3, posterized.out()), 0);
      capture = posterized.get();
    }
    IMG_Options none{};
    ImagePtr grey;
    EXPECT_EQ(IMG_ConvertImage(capture, &none, &IMG_StandardFormats[IMG_FMT_GREY8], grey.out()), 0);
    HITRGN_Region* region =
        HITRGN_FromPolygon(polygon.data(), static_cast<int>(polygon.size() / 2), 1);
    HITRGN_Mask* mask = nullptr;
    EXPECT_EQ(HITRGN_Rasterize(region, &mask), 0);
    IMG_Contour* head = nullptr;
    EXPECT_EQ(IMG_TraceRegionContours(grey.get(), nullptr, mask, 1, &head), 0);
    std::vector<Path> paths;
    while (head) {
      Path p;
      for (int i = 0; i < head->Count; ++i) p.emplace_back(head->Points[i].x, head->Points[i].y);
      paths.push_back(p);
      IMG_Contour* next = head->Next;
      std::free(head->Points);
      std::free(head);
      head = next;
    }
    HITRGN_FreeMask(mask);
    HITRGN_Destroy(region);
    return paths;
  }
};

// A dark area left of column `edge(y)` and a light one right of it.
template <class Edge>
IMG_Image* TwoAreas(int w, int h, Edge edge) {
  IMG_Image* img = Make(IMG_FMT_RGB24, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(img, x, y, x < edge(y) ? 0x282828u : 0xC8C8C8u);
  return img;
}

void Append(Path& p, int x, int y0, int y1) {  // a column from y0 to y1
  for (int y = y0; y0 <= y1 ? y <= y1 : y >= y1; y0 <= y1 ? ++y : --y) p.emplace_back(x, y);
}
void AppendRow(Path& p, int y, int x0, int x1) {
  for (int x = x0; x0 <= x1 ? x <= x1 : x >= x1; x0 <= x1 ? ++x : --x) p.emplace_back(x, y);
}

}  // namespace

// Grey picture of two areas with a straight edge at column 6 under an
// L-shaped polygon that leaves out the lower-left 4 x 3 pixels: the contour
// runs around the dark area as the mask cuts it; the light area beside it is
// marked by that contour and starts none of its own.
TEST_F(CaptureChain, TwoFlatAreasUnderAPolygon) {
  ImagePtr picture(TwoAreas(12, 8, [](int) { return 6; }));
  std::vector<Path> paths = Capture(picture.get(), {0, 0, 12, 0, 12, 8, 4, 8, 4, 5, 0, 5}, false);
  Path want;
  Append(want, -1, 0, 5);
  AppendRow(want, 5, 0, 3);
  Append(want, 3, 6, 8);
  AppendRow(want, 8, 4, 6);
  Append(want, 6, 7, -1);
  AppendRow(want, -1, 5, -1);
  EXPECT_EQ(paths, std::vector<Path>{want});
}

// Posterized to 3 levels the diagonal edge keeps its two flat areas (the
// first two rows move one pixel left in the clean-up), and the contour steps
// down the edge.
TEST_F(CaptureChain, PosterizedPictureWithADiagonalEdge) {
  ImagePtr picture(TwoAreas(16, 10, [](int y) { return 6 + y; }));
  std::vector<Path> paths = Capture(picture.get(), {0, 0, 16, 0, 16, 10, 0, 10}, true);
  Path want;
  Append(want, -1, 0, 10);
  AppendRow(want, 10, 0, 13);
  Append(want, 13, 9, 7);
  const int right[] = {6, 6, 7, 8, 9, 10, 11, 12};  // the edge's column in rows 0 .. 7
  for (int y = 7; y >= 1; --y) {
    want.emplace_back(right[y], y);
    want.emplace_back(right[y], y - 1);
  }
  want.pop_back();
  want.pop_back();
  Append(want, 6, 1, -1);
  AppendRow(want, -1, 5, -1);
  EXPECT_EQ(paths, std::vector<Path>{want});
}
