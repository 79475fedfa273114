#include "geom/ob_geometry.h"

#include <cstdlib>
#include <cstring>

namespace {

// New copy of `count` elements of `size` bytes, or null for a null source.
// Sets *failed when memory runs out.
void* CopyList(const void* src, int32_t count, size_t size, bool* failed) {
  if (!src || count <= 0) return nullptr;
  void* copy = std::calloc(static_cast<size_t>(count), size);
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, src, static_cast<size_t>(count) * size);
  return copy;
}

}  // namespace

int OB_MakePointList(OB_Point** out, int count, const float* xy) {
  if (!out) return 0;
  *out = nullptr;
  if (!xy || count < 1) return 0;
  auto* points = static_cast<OB_Point*>(std::calloc(static_cast<size_t>(count), sizeof(OB_Point)));
  if (!points) return 0;
  for (int i = 0; i < count; ++i) {
    points[i].x = xy[2 * i];
    points[i].y = xy[2 * i + 1];
  }
  *out = points;
  return 1;
}

int OB_CopyPolylineGeometry(OB_PolylineGeometry* dst, const OB_PolylineGeometry* src,
                            unsigned mask) {
  if (!dst || !src) return 0;
  // The new lists are made before the old ones go: the source may be the
  // destination itself.
  const int32_t count = src->npoints;
  if (mask & OB_POLYLINE_KIND_MASK) dst->kind = src->kind;
  if (mask & OB_POLYLINE_COUNT_MASK) dst->npoints = count;
  bool failed = false;
  if (mask & OB_POLYLINE_POINTS_MASK) {
    void* points = CopyList(src->points, count, sizeof(OB_Point), &failed);
    std::free(dst->points);
    dst->points = static_cast<OB_Point*>(points);
    if (failed) return 0;
  }
  if (mask & OB_POLYLINE_EDGES_MASK) {
    void* edges = CopyList(src->edgeFlags, count, sizeof(int32_t), &failed);
    std::free(dst->edgeFlags);
    dst->edgeFlags = static_cast<int32_t*>(edges);
    if (failed) return 0;
  }
  return 1;
}

void OB_FreePolylineGeometry(OB_PolylineGeometry* geometry, unsigned mask, int freeBlock) {
  if (!geometry) return;
  if (mask & OB_POLYLINE_POINTS_MASK) {
    std::free(geometry->points);
    geometry->points = nullptr;
  }
  if (mask & OB_POLYLINE_EDGES_MASK) {
    std::free(geometry->edgeFlags);
    geometry->edgeFlags = nullptr;
  }
  if (freeBlock) std::free(geometry);
}
