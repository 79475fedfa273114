// Region contour tracing. A row scan finds the first pixel of an area that no
// earlier trace has enclosed; the trace then walks the positions around the
// area with the area on its left hand, marking the positions it leaves so
// that the scan treats the span between an area's left and right sides as
// done. Labels are read once into a bordered grid where a position outside
// the mask or the area is -1: it belongs to no area, not even one of grey 0.
#include "raster/img_contour.h"

#include <cstdlib>
#include <cstring>

#include "raster/img_filter.h"
#include "raster/img_tile.h"

namespace {

constexpr int kOutside = -1;

// Marks written on the visited cell of a position left in direction d after
// it was entered in direction p, both as index d / 2 - 1 (up, right, down,
// left): 1 a left side of an area, 2 a right side.
constexpr int kMarks[4][4] = {
    {2, 2, 1, 2},
    {2, 2, 1, 1},
    {1, 2, 1, 1},
    {2, 1, 2, 2},
};

int StepX(int d) {
  return d == 4 ? 1 : d == 8 ? -1 : 0;
}
int StepY(int d) {
  return d == 2 ? -1 : d == 6 ? 1 : 0;
}

struct Tracer {
  int w, h;
  int64_t stride;    // of the bordered grids: w + 2
  int16_t* labels;   // (w + 2) x (h + 2), border kOutside
  uint8_t* visited;  // the visited map's pixels
  int64_t visitedRowBytes;

  int64_t Cell(int x, int y) const { return (y + 1) * stride + (x + 1); }
  bool InGrid(int x, int y) const { return x >= -1 && x <= w && y >= -1 && y <= h; }
  int Label(int x, int y) const { return InGrid(x, y) ? labels[Cell(x, y)] : kOutside; }
  uint8_t& Visited(int x, int y) const { return visited[(y + 1) * visitedRowBytes + (x + 1)]; }

  // Walks around the area of label `label` whose leftmost pixel in its first
  // row is (i, j). 0, 1 out of memory, or 3 when the walk would not close.
  int Trace(int i, int j, int label, IMG_Contour* c) {
    auto belongs = [&](int x, int y) { return Label(x, y) == label; };
    const int x0 = i - 1, y0 = j;
    if (IMG_AddContourPoint(c, x0, y0)) return IMG_ERR_NOMEM;
    int d;
    if (!belongs(x0, y0 + 1))
      d = 6;
    else if (!belongs(x0 - 1, y0))
      d = 8;
    else
      return 0;
    // The walk visits each position at most once per direction; a longer
    // walk is one that never closes.
    const int64_t limit = 4 * static_cast<int64_t>(w + 2) * (h + 2);
    int x = x0, y = y0, p = 0;
    for (int64_t steps = 0; steps < limit; ++steps) {
      int turns = 0;
      while (belongs(x + StepX(d), y + StepY(d))) {
        d = d == 8 ? 2 : d + 2;
        if (++turns == 4) return IMG_ERR_BAD_ARGUMENT;
      }
      if (InGrid(x, y)) {
        uint8_t& cell = Visited(x, y);
        int mark = p == 0 ? 1 : kMarks[p / 2 - 1][d / 2 - 1];
        if (mark == 1)
          cell = 1;
        else if (cell == 0)
          cell = 2;
      }
      x += StepX(d);
      y += StepY(d);
      p = d;
      if (x == x0 && y == y0) return 0;
      if (IMG_AddContourPoint(c, x, y)) return IMG_ERR_NOMEM;
      d = d == 2 ? 8 : d - 2;
    }
    return IMG_ERR_BAD_ARGUMENT;
  }
};

}  // namespace

int IMG_NewContour(IMG_Contour** out) {
  if (!out) return IMG_ERR_NOMEM;
  *out = nullptr;
  auto* c = static_cast<IMG_Contour*>(std::calloc(1, sizeof(IMG_Contour)));
  if (!c) return IMG_ERR_NOMEM;
  c->Points =
      static_cast<IMG_ContourPoint*>(std::malloc(IMG_CONTOUR_GROWTH * sizeof(IMG_ContourPoint)));
  if (!c->Points) {
    std::free(c);
    return IMG_ERR_NOMEM;
  }
  c->Capacity = IMG_CONTOUR_GROWTH;
  *out = c;
  return 0;
}

int IMG_AddContourPoint(IMG_Contour* c, int x, int y) {
  if (!c) return IMG_ERR_NOMEM;
  if (c->Count >= c->Capacity) {
    if (c->Capacity > INT32_MAX - IMG_CONTOUR_GROWTH) return IMG_ERR_NOMEM;
    int capacity = c->Capacity + IMG_CONTOUR_GROWTH;
    auto* points = static_cast<IMG_ContourPoint*>(
        std::malloc(static_cast<size_t>(capacity) * sizeof(IMG_ContourPoint)));
    if (!points) return IMG_ERR_NOMEM;
    if (c->Count > 0)
      std::memcpy(points, c->Points, static_cast<size_t>(c->Count) * sizeof(IMG_ContourPoint));
    std::free(c->Points);
    c->Points = points;
    c->Capacity = capacity;
  }
  c->Points[c->Count++] = IMG_ContourPoint{x, y};
  return 0;
}

int IMG_TraceRegionContours(IMG_Image* image, const IMG_Options* options, const HITRGN_Mask* mask,
                            int, IMG_Contour** head) {
  if (!head || *head) return IMG_ERR_BAD_ARGUMENT;
  if (!image) return IMG_ERR_NULL_IMAGE;
  if (image->Format.BitsPerPixel != 8) return IMG_ERR_BAD_ARGUMENT;
  int ax, ay, w, h;
  if (int err = IMG_OptionsRectangle(image, options, &ax, &ay, &w, &h)) return err;
  const int64_t stride = static_cast<int64_t>(w) + 2, rows = static_cast<int64_t>(h) + 2;
  if (!mask || !mask->bytes || mask->width < stride || mask->height < rows)
    return IMG_ERR_BAD_ARGUMENT;

  IMG_Image* visitedMap = nullptr;
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  if (int err =
          IMG_CreateImage(&visitedMap, &IMG_StandardFormats[IMG_FMT_GREY8], w + 2, h + 2, &attr, 1))
    return err;
  auto* labels = static_cast<int16_t*>(std::malloc(static_cast<size_t>(stride * rows) * 2));
  if (!labels) {
    IMG_DestroyImage(visitedMap);
    return IMG_ERR_NOMEM;
  }
  for (int64_t k = 0; k < stride * rows; ++k) labels[k] = kOutside;
  for (int j = 0; j < h; ++j) {
    const unsigned char* m = mask->bytes + (static_cast<int64_t>(j) + 1) * mask->width + 1;
    int16_t* l = labels + (static_cast<int64_t>(j) + 1) * stride + 1;
    IMG_PixelCursor cur;
    IMG_CursorStart(&cur, image, ax, ay + j);
    for (int i = 0; i < w; ++i) {
      if (i > 0) IMG_CursorRight(&cur);
      if (m[i] == 255 && cur.Ok) l[i] = *IMG_CursorByte(&cur);
    }
  }

  Tracer t{w, h, stride, labels, visitedMap->Pixels, visitedMap->RowBytes};
  IMG_Contour** tail = head;
  int err = 0;
  for (int j = 0; j < h && !err; ++j) {
    // The scan compares grey levels with positions outside the mask read as
    // 0, starting from 0 at each row: a ground of grey 0 starts no contour,
    // so dark ground is not outlined, while the areas on it are.
    bool inside = false;
    int previous = 0;
    for (int i = 0; i < w && !err; ++i) {
      const int label = t.Label(i, j);
      const int grey = label == kOutside ? 0 : label;
      const uint8_t cell = t.Visited(i, j);
      if (cell == 1)
        inside = true;
      else if (cell == 2)
        inside = false;
      if (grey != previous && label != kOutside && t.Visited(i - 1, j) != 1 && cell == 0 &&
          !inside) {
        inside = true;
        IMG_Contour* c = nullptr;
        if ((err = IMG_NewContour(&c)) != 0) break;
        *tail = c;
        tail = &c->Next;
        err = t.Trace(i, j, label, c);
      }
      previous = grey;
    }
  }
  std::free(labels);
  IMG_DestroyImage(visitedMap);
  return err;
}
