#include "raster/img_contour.h"

#include <cstdlib>
#include <cstring>

#include "foundation/hitrgn.h"
#include "raster/img_tile.h"

int IMG_NewContour(IMG_Contour** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  auto* c = static_cast<IMG_Contour*>(std::calloc(1, sizeof(IMG_Contour)));
  if (!c) return IMG_ERR_NOMEM;
  c->Points = static_cast<IMG_ContourPoint*>(std::malloc(50 * sizeof(IMG_ContourPoint)));
  if (!c->Points) {
    std::free(c);
    return IMG_ERR_NOMEM;
  }
  c->Capacity = 50;
  *out = c;
  return 0;
}

int IMG_AddContourPoint(IMG_Contour* c, int x, int y) {
  if (!c) return IMG_ERR_BAD_ARGUMENT;
  if (c->Count >= c->Capacity) {
    if (c->Capacity > (1 << 28)) return IMG_ERR_NOMEM;
    auto* grown =
        static_cast<IMG_ContourPoint*>(std::malloc((c->Capacity + 50) * sizeof(IMG_ContourPoint)));
    if (!grown) return IMG_ERR_NOMEM;
    std::memcpy(grown, c->Points, c->Count * sizeof(IMG_ContourPoint));
    std::free(c->Points);
    c->Points = grown;
    c->Capacity += 50;
  }
  c->Points[c->Count++] = {x, y};
  return 0;
}

void IMG_FreeContours(IMG_Contour* head) {
  while (head) {
    IMG_Contour* next = head->Next;
    std::free(head->Points);
    std::free(head);
    head = next;
  }
}

namespace {

// Step of each direction code: 2 up, 4 right, 6 down, 8 left.
int StepX(int d) {
  return d == 4 ? 1 : d == 8 ? -1 : 0;
}
int StepY(int d) {
  return d == 6 ? 1 : d == 2 ? -1 : 0;
}
int Opposite(int d) {
  return d + 4 > 8 ? d - 4 : d + 4;
}

// Marks by entering direction (row) and leaving direction (column).
const uint8_t kMarks[4][4] = {{2, 2, 1, 2}, {2, 2, 1, 1}, {1, 2, 1, 1}, {2, 1, 2, 2}};

struct Tracer {
  IMG_Image* Grey;
  const HITRGN_Mask* Mask;
  int x0, y0, w, h;
  uint8_t* Visited;  // (w + 2) x (h + 2)
  int VisitedRow;

  uint8_t MaskAt(int i, int j) const {
    return Mask->bytes[static_cast<int64_t>(j + 1) * Mask->width + (i + 1)];
  }
  // Label of an area position: the grey value plus 1 inside the mask, so
  // that black areas are areas too; 0 outside the mask or the area.
  int Label(int i, int j) const {
    if (i < 0 || j < 0 || i >= w || j >= h || MaskAt(i, j) != 255) return 0;
    return 1 + *IMG_PixelAddress(Grey, x0 + i, y0 + j, nullptr, nullptr, nullptr);
  }
  uint8_t& Cell(int i, int j) {
    return Visited[static_cast<int64_t>(j + 1) * VisitedRow + (i + 1)];
  }

  int Trace(IMG_Contour* c, int i0, int j0, int label) {
    int px = i0, py = j0;
    auto belongs = [&](int x, int y) { return label != 0 && Label(x, y) == label; };
    int d;
    if (!belongs(px, py + 1))
      d = 6;
    else if (!belongs(px - 1, py))
      d = 8;
    else
      return 0;
    int p = 0;
    // A ring visits each position at most once per direction; more steps
    // than that would mean a broken walk.
    const int64_t maxSteps = 4 * static_cast<int64_t>(w + 2) * (h + 2) + 4;
    for (int64_t steps = 0; steps < maxSteps; ++steps) {
      for (int turns = 0; turns < 4 && belongs(px + StepX(d), py + StepY(d)); ++turns)
        d = d + 2 > 8 ? 2 : d + 2;
      uint8_t& cell = Cell(px, py);
      if (p != 0 && d == Opposite(p)) cell = 1;
      if (p == 0) {
        cell = 1;
      } else {
        uint8_t mark = kMarks[p / 2 - 1][d / 2 - 1];
        if (mark == 1 || cell == 0) cell = mark;
      }
      px += StepX(d);
      py += StepY(d);
      p = d;
      if (px == i0 && py == j0) return 0;
      if (IMG_AddContourPoint(c, px, py)) return IMG_ERR_NOMEM;
      d = d - 2 < 2 ? 8 : d - 2;
    }
    return IMG_ERR_BAD_ARGUMENT;
  }
};

}  // namespace

int IMG_TraceRegionContours(IMG_Image* grey, const IMG_Options* options, const HITRGN_Mask* mask,
                            int, IMG_Contour** head) {
  if (!head) return IMG_ERR_BAD_ARGUMENT;
  if (!grey) return IMG_ERR_NULL_IMAGE;
  if (grey->Format.BitsPerPixel != 8 || !mask || !mask->bytes) return IMG_ERR_BAD_ARGUMENT;
  Tracer t{grey, mask, 0, 0, grey->Width, grey->Height, nullptr, 0};
  if (options && (options->Flags & IMG_OPT_RECT)) {
    const float* q = options->Rect;
    for (int i = 0; i < 4; ++i)
      if (!(q[i] >= 0) || q[i] > 2147483520.0f) return IMG_ERR_BAD_ARGUMENT;
    t.x0 = static_cast<int>(q[0]), t.y0 = static_cast<int>(q[1]);
    t.w = static_cast<int>(q[2]), t.h = static_cast<int>(q[3]);
    if (static_cast<int64_t>(t.x0) + t.w > grey->Width ||
        static_cast<int64_t>(t.y0) + t.h > grey->Height)
      return IMG_ERR_BAD_ARGUMENT;
  }
  // The mask covers the area and its border.
  if (mask->width < static_cast<int64_t>(t.w) + 2 || mask->height < static_cast<int64_t>(t.h) + 2)
    return IMG_ERR_BAD_ARGUMENT;
  if (t.w <= 0 || t.h <= 0) return 0;

  IMG_Image* visited = nullptr;
  IMG_Attr attr = IMG_AttrInt(IMG_TAG_ALLOCATE, 1);
  int err =
      IMG_CreateImage(&visited, &IMG_StandardFormats[IMG_FMT_GREY8], t.w + 2, t.h + 2, &attr, 1);
  if (err) return err;
  t.Visited = visited->Pixels;
  t.VisitedRow = visited->RowBytes;

  IMG_Contour* last = *head;
  while (last && last->Next) last = last->Next;
  for (int j = 0; j < t.h && !err; ++j) {
    bool inside = false;
    int previous = 0;
    for (int i = 0; i < t.w && !err; ++i) {
      int label = t.Label(i, j);
      uint8_t cell = t.Cell(i, j);
      if (cell == 1) inside = true;
      if (cell == 2) inside = false;
      if (label != previous && t.Cell(i - 1, j) != 1 && cell == 0 && !inside &&
          t.MaskAt(i, j) == 255) {
        inside = true;
        IMG_Contour* c = nullptr;
        if ((err = IMG_NewContour(&c)) != 0) break;
        if (last)
          last->Next = c;
        else
          *head = c;
        last = c;
        if ((err = IMG_AddContourPoint(c, i - 1, j)) != 0) break;
        err = t.Trace(c, i - 1, j, label);
      }
      previous = label;
    }
  }
  IMG_DestroyImage(visited);
  return err;
}
