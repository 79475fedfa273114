// Axis-aligned cell arrays drawn as one raster clipped to the device, and
// the outline drawn around a cell array under an override colour.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DID/draw/did_device.h"
#include "DID/draw/did_internal.h"
#include "DID/draw/did_pattern.h"
#include "DID/draw/did_view.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/ras_raster.h"

namespace {

bool SameColour(const OB_ColorEntry* a, const OB_ColorEntry* b) {
  return a != nullptr && b != nullptr && a->red == b->red && a->green == b->green &&
         a->blue == b->blue;
}

void Rgb(const OB_ColorEntry* c, int out[3]) {
  out[0] = c ? c->red : 0;
  out[1] = c ? c->green : 0;
  out[2] = c ? c->blue : 0;
}

}  // namespace

int DID_CacheCellTransform(HV_CellArrayObject* record, const UT_Transform* t) {
  OB_CellArrayGeometry& g = record->geometry;
  if (g.ownedBuffer == nullptr) {
    g.ownedBuffer = OB_NewCellCache(DID_CELL_CACHE_REALS);
    if (g.ownedBuffer == nullptr) return 0;
    g.flags |= OB_CELL_TRANSFORM_CACHE;
  }
  // A buffer of other contents (pixels, device data) is never written.
  if (!(g.flags & OB_CELL_TRANSFORM_CACHE)) return 1;
  float* cache = static_cast<float*>(g.ownedBuffer);
  const float now[DID_CELL_CACHE_REALS] = {t->a, t->b, t->c, t->d, t->e, t->f};
  std::copy(now, now + DID_CELL_CACHE_REALS, cache);
  return 1;
}

int DID_DrawCellArrayRaster(DID_Context* ctx, HV_CellArrayObject* record) {
  if (!DID_HaveContext(ctx) || record == nullptr) return 0;
  OB_CellArrayGeometry& g = record->geometry;
  RAS_Raster* raster = g.raster;
  RAS_Raster* own = nullptr;
  int height = 0, width = 0, bits = 0;
  RAS_GetInfo(raster, &height, &width, &bits, nullptr, nullptr, nullptr);
  if (g.image != nullptr && (raster == nullptr || bits == 24)) {
    // A record that holds its cells as an image (mark-up images have no
    // raster object), and any 24-bit record, draws from a raster of its own
    // image's copy.
    IMG_Image* copy = nullptr;
    if (IMG_CopyImage(g.image, &copy) != 0 || copy == nullptr) return 0;
    own = RAS_FromImage(copy, 0);
    IMG_DestroyImage(copy);
    raster = own;
    RAS_GetInfo(raster, &height, &width, &bits, nullptr, nullptr, nullptr);
  }
  auto done = [&](int result) {
    if (own != nullptr) RAS_Release(own);
    return result;
  };
  if (raster == nullptr || width <= 1 || height <= 1) return done(0);
  DID_GetColorMap(ctx);
  const UT_Transform& t = *ctx->current;
  if (!DID_CacheCellTransform(record, &t)) return done(0);
  const OB_Point P = g.corner1, Q = g.corner2;
  double px, py, qx, qy;
  DID_ApplyTransform(&t, P.x, P.y, &px, &py);
  DID_ApplyTransform(&t, Q.x, Q.y, &qx, &qy);
  auto limit = [](double v, double hi) { return std::clamp(v, 0.0, hi); };
  const double W = ctx->deviceWidth, H = ctx->deviceHeight;
  const double lpx = limit(px, W), lpy = limit(py, H), lqx = limit(qx, W), lqy = limit(qy, H);
  // One raster pixel step in world units, then on the device.
  const double sx = (Q.x - P.x) / (width - 1.0), sy = (Q.y - P.y) / (height - 1.0);
  const double a = t.a * sx, b = t.b * sx;  // device step of one column
  const double c = t.c * sy, d = t.d * sy;  // device step of one row
  const double det = a * d - b * c;
  if (std::fabs(det) < 1e-7) return done(0);
  auto toRaster = [&](double x, double y, double* i, double* j) {
    const double dx = x - px, dy = y - py;
    *i = DID_RoundToDevice((d * dx - c * dy) / det);
    *j = DID_RoundToDevice((a * dy - b * dx) / det);
  };
  double i1, j1, i2, j2;
  toRaster(lpx, lpy, &i1, &j1);
  toRaster(lqx, lqy, &i2, &j2);
  DID_RasterTransparency transparency{};
  const DID_RasterTransparency* used = nullptr;
  if (record->transparencyFlag == 1 && bits == 1) {
    // 1-bits are the foreground (the record's colour 2), 0-bits the
    // background (its colour 1).
    if (ctx->overrideFlags != 0) {
      std::copy(ctx->overrideColor, ctx->overrideColor + 3, transparency.foreground);
    } else {
      Rgb(g.color2, transparency.foreground);
    }
    Rgb(g.color1, transparency.background);
    // A transparent colour that is neither of the two leaves every cell
    // drawn.
    transparency.transparentValue = SameColour(g.color2, record->transparentColor)   ? 1
                                    : SameColour(g.color1, record->transparentColor) ? 0
                                                                                     : -1;
    used = &transparency;
  }
  int x = DID_RoundToDevice(lpx), y = DID_RoundToDevice(lpy);
  int w = DID_RoundToDevice(lqx) - x + 1, h = DID_RoundToDevice(lqy) - y + 1;
  if (b == 0 && c == 0 && a > 0 && d > 0) {
    // Upright on the device: the raster's columns share the span from the
    // first corner's pixel to the second's evenly. A cut by the device's
    // edge inside a column starts (or ends) the source at that whole
    // column and the drawing at the column's own edge beyond the device,
    // which clips it; rounding the cut's raster position instead moved
    // the cells next to a cut left or top edge by up to half a cell.
    auto span = [](double from, double to, double low, double high, int count, double* first,
                   double* last, int* at, int* size) {
      const int start = DID_RoundToDevice(from);
      const double cell = (DID_RoundToDevice(to) - start + 1.0) / count;
      const int k0 = std::clamp(static_cast<int>(std::floor((low - start) / cell)), 0, count - 1);
      const int k1 =
          std::clamp(static_cast<int>(std::ceil((high + 1 - start) / cell)) - 1, k0, count - 1);
      *first = k0;
      *last = k1;
      *at = start + static_cast<int>(std::lround(k0 * cell));
      *size = start + static_cast<int>(std::lround((k1 + 1) * cell)) - *at;
    };
    span(px, qx, DID_RoundToDevice(lpx), DID_RoundToDevice(lqx), width, &i1, &i2, &x, &w);
    span(py, qy, DID_RoundToDevice(lpy), DID_RoundToDevice(lqy), height, &j1, &j2, &y, &h);
  }
  g.rasterX = static_cast<int32_t>(i1);
  g.rasterY = static_cast<int32_t>(j1);
  if (DID_DrawRaster(ctx, raster, i1, j1, i2, j2, x, y, w, h, used) != 1) return done(0);
  DID_DrawCellArrayOutline(ctx, record, 1);
  return done(1);
}

int DID_DrawCellArrayOutline(DID_Context* ctx, const HV_CellArrayObject* record, int flag) {
  if (!DID_HaveContext(ctx) || record == nullptr) return 0;
  if (ctx->slots.SetFillBrush == nullptr) return 1;
  OB_LineAttributes line{};
  line.lineType = 1;
  line.lineWidth = 0.5f;
  OB_FillAttributes fill{};
  fill.interiorStyle = 0;
  fill.edgeVisibility = 1;
  if (!ctx->slots.SetFillBrush(ctx, &line, &fill, 3, nullptr)) return 0;
  if (ctx->overrideFlags == 0 || ctx->slots.DrawPolygon == nullptr) return 1;
  const OB_CellArrayGeometry& g = record->geometry;
  if (flag == 1 && g.outline != nullptr && g.noutline > 0 && g.nx > 0 && g.ny > 0) {
    // Outline points are in cell units from the first corner.
    const double ux = (g.corner3.x - g.corner1.x) / g.nx, uy = (g.corner3.y - g.corner1.y) / g.nx;
    const double vx = (g.corner2.x - g.corner3.x) / g.ny, vy = (g.corner2.y - g.corner3.y) / g.ny;
    std::vector<OB_Point> world(static_cast<size_t>(g.noutline));
    for (int i = 0; i < g.noutline; ++i) {
      const OB_Point& c = g.outline[i];
      world[i] = OB_Point{static_cast<float>(g.corner1.x + c.x * ux + c.y * vx),
                          static_cast<float>(g.corner1.y + c.x * uy + c.y * vy), 0};
    }
    ctx->slots.DrawPolygon(ctx, world.data(), g.noutline, OB_POLYLINE, 0, 1, 0);
  }
  const OB_Point box[5] = {g.corner1, g.corner3, g.corner2, g.corner4, g.corner1};
  ctx->slots.DrawPolygon(ctx, box, 5, OB_POLYLINE, 0, 1, 0);
  return 1;
}
