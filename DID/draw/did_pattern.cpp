// Pattern-brush cache: the table of off-screen buffers per context, and
// the building of one buffer from a pattern image at a device cell size.
#include "DID/draw/did_pattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_internal.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "foundation/ut_error.h"
#include "model/ob_color.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"

// Makes the table in two allocations and hands it out only when both succeed, so the caller gets a
// complete table or null. A null out returns 0 with no error code set.
int DID_CreatePatternTable(DID_PatternTable** out, int count) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (count <= 0) {
    UT_LastError = DID_ERR_PATTERN_COUNT;
    return 0;
  }
  auto* table =
      static_cast<DID_PatternTable*>(DID_Alloc(sizeof(DID_PatternTable), "DID_Pattern", __LINE__));
  if (table == nullptr) return 0;
  table->entries = static_cast<DID_PatternSlot*>(
      DID_Alloc(sizeof(DID_PatternSlot) * static_cast<size_t>(count), "DID_Pattern", __LINE__));
  if (table->entries == nullptr) {
    // The table itself is already allocated here and would leak if it were not given back.
    DID_Free(table, "DID_Pattern", __LINE__);
    return 0;
  }
  table->count = count;
  // The free mark is all that is filled in per entry. DID_FindPattern and the release below test
  // it before they read an entry's other fields.
  for (int i = 0; i < count; ++i) table->entries[i].inUse = DID_PATTERN_FREE;
  *out = table;
  return 1;
}

void DID_DestroyPatternTable(DID_Context* ctx, DID_PatternTable* table) {
  if (table == nullptr) return;
  if (ctx != nullptr && ctx->slots.DestroyOffscreen != nullptr && table->entries != nullptr) {
    for (int i = 0; i < table->count; ++i) {
      DID_PatternSlot& e = table->entries[i];
      // The mark is tested before the buffer, since a free entry's buffer field was not filled at
      // creation.
      if (e.inUse == DID_PATTERN_IN_USE && e.buffer != nullptr) {
        ctx->slots.DestroyOffscreen(ctx, e.buffer);
        e.buffer = nullptr;
      }
    }
  }
  // The buffers have to go first: their handles are kept in the entries freed here.
  DID_Free(table->entries, "DID_Pattern", __LINE__);
  DID_Free(table, "DID_Pattern", __LINE__);
}

namespace {

bool NoTable(const DID_PatternTable* table) {
  if (table != nullptr && table->entries != nullptr) return false;
  UT_LastError = DID_ERR_NO_PATTERN_TABLE;
  return true;
}

// (x, y) through the linear part of the current transform.
UT_Point Linear(const DID_Context* ctx, double x, double y) {
  const UT_Transform& t = *ctx->current;
  return UT_Point{static_cast<float>(t.a * x + t.c * y), static_cast<float>(t.b * x + t.d * y)};
}

}  // namespace

int DID_FindPatternByKey(const DID_PatternTable* table, const OB_PatternEntry* key, int* found,
                         int* twoValued) {
  // The result 1 only says that the table was searched; found tells whether the key is there. On a
  // miss twoValued keeps the caller's value.
  if (found) *found = 0;
  if (NoTable(table)) return 0;
  for (int i = 0; i < table->count; ++i) {
    if (table->entries[i].key != key) continue;
    if (found) *found = 1;
    if (twoValued) *twoValued = table->entries[i].twoValued;
    break;
  }
  return 1;
}

int DID_FindPattern(const DID_PatternTable* table, const OB_PatternEntry* key, const float cell[4],
                    int r, int g, int b, int colorFlag, int* found, int* index) {
  if (found) *found = 0;
  if (NoTable(table)) return 0;
  for (int i = 0; i < table->count; ++i) {
    const DID_PatternSlot& e = table->entries[i];
    if (e.inUse != DID_PATTERN_IN_USE || e.key != key) continue;
    bool same = true;
    // The cell reals are compared exactly, without a tolerance. This works because
    // DID_GetPatternBrush derives them by the same steps each time, so equal input gives equal
    // floats.
    for (int k = 0; k < 4; ++k) same = same && e.cell[k] == cell[k];
    if (!same) continue;
    // One set flag is enough to make colour count: a buffer drawn in 255, 0, 0 does not serve a
    // request without a colour, nor one in another colour.
    if (e.colorFlag != 0 || colorFlag != 0) {
      if (e.colorFlag != colorFlag || e.r != r || e.g != g || e.b != b) continue;
    }
    if (found) *found = 1;
    if (index) *index = i;
    break;
  }
  return 1;
}

int DID_GetPatternBrushAt(const DID_PatternTable* table, int index, DID_Buffer* buffer) {
  if (NoTable(table)) return 0;
  // An index outside the table still returns 1, with a null buffer, so the caller has to look at
  // the buffer too.
  if (buffer)
    *buffer = (index >= 0 && index < table->count) ? table->entries[index].buffer : nullptr;
  return 1;
}

// On success the table owns the buffer and destroys it on eviction or with the table. On 0 it
// stays with the caller. Eviction also means that a buffer got from DID_GetPatternBrush should not
// be held across later calls that may store another one.
int DID_StorePattern(DID_Context* ctx, DID_PatternTable* table, const OB_PatternEntry* key,
                     const float cell[4], DID_Buffer buffer, int r, int g, int b, int colorFlag,
                     int twoValued, int* index) {
  if (NoTable(table)) return 0;
  int at = -1;
  for (int i = 0; i < table->count && at < 0; ++i) {
    if (table->entries[i].inUse == DID_PATTERN_FREE) at = i;
  }
  if (at >= 0) {
    // Remembers the entry filled last, so that eviction goes round the table once it is full. With
    // 4 entries filled in order this is 3, and the next store takes (3 + 1) % 4 = 0, the oldest.
    table->replaceIndex = at;
  } else if (ctx != nullptr && ctx->slots.DestroyOffscreen != nullptr) {
    // Full: the entry after the one filled last makes room.
    at = table->replaceIndex = (table->replaceIndex + 1) % table->count;
    DID_PatternSlot& old = table->entries[at];
    if (old.buffer != nullptr) ctx->slots.DestroyOffscreen(ctx, old.buffer);
  } else {
    at = table->replaceIndex;
  }
  DID_PatternSlot& e = table->entries[at];
  e.key = key;
  for (int k = 0; k < 4; ++k) e.cell[k] = cell[k];
  e.buffer = buffer;
  // The flag is reduced to 0 or 1 and the colour cleared without it, so DID_FindPattern compares
  // normalised values.
  e.colorFlag = colorFlag == 1 ? 1 : 0;
  e.r = e.colorFlag ? r : 0;
  e.g = e.colorFlag ? g : 0;
  e.b = e.colorFlag ? b : 0;
  e.twoValued = twoValued;
  e.inUse = DID_PATTERN_IN_USE;
  if (index) *index = at;
  return 1;
}

int DID_IsTwoValuedPattern(const OB_PatternEntry* entry, int* twoValued) {
  if (entry == nullptr || entry->image == nullptr) return 0;
  IMG_Image* image = entry->image;
  int flag = 0;
  const int bits = IMG_GetBitsPerPixel(image);
  if (bits == 1) {
    flag = 1;
  } else if (bits == 8) {
    flag = 1;
    // Testing flag in the loop condition ends the scan of the rows as well, since the break below
    // leaves only the current row. One pixel of value 2 is enough to settle the answer.
    for (int y = 0; y < image->Height && flag; ++y) {
      for (int x = 0; x < image->Width; ++x) {
        const uint8_t* p = IMG_PixelAddress(image, x, y, nullptr, nullptr, nullptr);
        // A pixel without an address counts as a third value, so an unreadable image is not taken
        // for two-valued.
        if (p == nullptr || *p > 1) {
          flag = 0;
          break;
        }
      }
    }
  }
  if (twoValued) *twoValued = flag;
  return 1;
}

void DID_FitCellArea(double area, UT_Point origin, UT_Point* a, UT_Point* b, float box[4]) {
  // Solves w * h = area with h = k * w, where k is the old height over the old width. For a.x =
  // 2048, b.y = 512 and area 262144, k is 0.25, w = sqrt(1048576) = 1024 and h = 256. The root is
  // positive, so the signs are put back afterwards to keep a mirrored cell mirrored.
  const double dx = a->x - origin.x, dy = b->y - origin.y;
  const double k = dx != 0 ? std::fabs(dy / dx) : 1.0;
  double w = std::sqrt(area / k), h = k * w;
  if (dx < 0) w = -w;
  if (dy < 0) h = -h;
  // b takes a's x as well and becomes the corner opposite the origin, which the bounds below need.
  // DID_GetPatternBrush therefore reads only a.x and b.y back as edges.
  a->x = b->x = static_cast<float>(origin.x + w);
  b->y = static_cast<float>(origin.y + h);
  const UT_Point corners[3] = {origin, *a, *b};
  UT_PointsBounds(corners, 3, &box[0], &box[1], &box[2], &box[3]);
}

int DID_GetPatternBrush(DID_Context* ctx, const OB_PatternEntry* entry, float ux, float uy,
                        float vx, float vy, const OB_ColorEntry* fillColour, int twoValued,
                        DID_Buffer* out) {
  if (out) *out = nullptr;
  if (!DID_HaveContext(ctx)) return 0;
  if (entry == nullptr || entry->image == nullptr) {
    UT_LastError = DID_ERR_NO_PATTERN;
    return 0;
  }
  IMG_Image* image = entry->image;
  const int iw = image->Width, ih = image->Height;
  if (iw > DID_PATTERN_IMAGE_MAX || ih > DID_PATTERN_IMAGE_MAX) {
    UT_LastError = DID_ERR_SIZE_LIMIT;
    return 0;
  }
  if (iw <= 0 || ih <= 0) {
    UT_LastError = DID_ERR_PATTERN_IMAGE;
    return 0;
  }
  UT_Point u{ux, uy}, v{vx, vy};
  // Only cells along the axes, or turned by a quarter, are kept as they are. Others lose their
  // slant: u = (3, 1), v = (0, 2) becomes (3, 0), (0, 2).
  if (!((u.x == 0 && v.y == 0) || (u.y == 0 && v.x == 0))) {
    u.y = 0;
    v.x = 0;
  }
  // A two-valued pattern ignores the requested cell and the transform and starts at one device
  // pixel per image pixel, so its fills at different zooms share one cached buffer per colour.
  if (twoValued) {
    u = UT_Point{static_cast<float>(iw), 0};
    v = UT_Point{0, static_cast<float>(ih)};
  } else {
    // u and v are edges, not positions, so the transform's translation must stay out of them.
    u = Linear(ctx, u.x, u.y);
    v = Linear(ctx, v.x, v.y);
    u = UT_Point{static_cast<float>(DID_RoundToDevice(u.x)),
                 static_cast<float>(DID_RoundToDevice(u.y))};
    v = UT_Point{static_cast<float>(DID_RoundToDevice(v.x)),
                 static_cast<float>(DID_RoundToDevice(v.y))};
  }
  // The cross product is the cell's area. It is taken after rounding, so a cell whose edge shrinks
  // to zero pixels is refused here, before the aspect ratio divides by it.
  if (std::fabs(static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x) < 1e-7) {
    UT_LastError = DID_ERR_PATTERN_CELL;
    return 0;
  }
  const UT_Point origin{0, 0};
  UT_Point corners[4] = {origin, u, {u.x + v.x, u.y + v.y}, v};
  float box[4];
  UT_PointsBounds(corners, 4, &box[0], &box[1], &box[2], &box[3]);
  double W = std::round(box[2] - box[0]), H = std::round(box[3] - box[1]);
  const double limit = DID_PATTERN_AREA_MAX;
  if (W * H > limit || W < iw || H < ih) {
    // Too big a cell is reduced to the area limit, too small a one grows
    // to the image's own size; both keep the aspect ratio.
    const double area = W * H > limit ? limit : static_cast<double>(iw) * ih;
    UT_Point a = u, b = v;
    DID_FitCellArea(area, origin, &a, &b, box);
    u = UT_Point{a.x, 0};
    v = UT_Point{0, b.y};
    W = std::round(box[2] - box[0]);
    H = std::round(box[3] - box[1]);
  }
  int r = 0, g = 0, b = 0, colorFlag = 0;
  // An override colour wins over the fill colour. Setting colorFlag makes the colour part of the
  // cache key; without it r, g, b stay 0 and are not compared.
  if (ctx->overrideFlags != 0) {
    r = ctx->overrideColor[0], g = ctx->overrideColor[1], b = ctx->overrideColor[2];
    colorFlag = 1;
  } else if (twoValued && fillColour != nullptr) {
    r = fillColour->red, g = fillColour->green, b = fillColour->blue;
    colorFlag = 1;
  }
  // The signed edge together with the far corner keeps mirrored cells apart: edges of 8 give 8, 0,
  // 8, 8, while a u of -8 gives -8, 0, 0, 8. The same four values must go to the search and to
  // DID_StorePattern.
  const float key[4] = {u.x, u.y, box[2], box[3]};
  int found = 0, index = 0;
  DID_FindPattern(ctx->patterns, entry, key, r, g, b, colorFlag, &found, &index);
  if (found) return DID_GetPatternBrushAt(ctx->patterns, index, out);
  if (ctx->slots.CreateOffscreen == nullptr) return 0;
  DID_Buffer buffer = nullptr;
  // A slot that reports success but leaves the buffer null counts as a failure too.
  if (!ctx->slots.CreateOffscreen(ctx, box[0], box[1], box[2], box[3], DID_TARGET_OFFSCREEN,
                                  &buffer) ||
      buffer == nullptr) {
    return 0;
  }
  // Static scratch arrays, overwritten by each build, so two builds must not overlap. The image
  // size check above bounds the iw and ih used with them.
  static float columnX[DID_PATTERN_IMAGE_MAX], columnY[DID_PATTERN_IMAGE_MAX];
  static float rowX[DID_PATTERN_IMAGE_MAX], rowY[DID_PATTERN_IMAGE_MAX];
  const UT_Point uv{u.x + v.x, u.y + v.y};
  int ok = UT_SplitParallelogram(origin, u, uv, iw, ih, columnX, columnY, rowX, rowY);
  bool clipChanged = false;
  DID_Rect saved = ctx->windowClip[0];
  DID_Buffer previous = nullptr;
  int previousKind = DID_TARGET_WINDOW;
  if (ok) {
    if (ctx->slots.SetClipRect != nullptr) {
      // The clip is set through the slot to the buffer's W by H pixels. The window's first clip
      // rectangle was saved before this and goes back through DID_SetClipRect below.
      ctx->slots.SetClipRect(ctx, 0, 0, W, H);
      clipChanged = true;
    }
    DID_GetTarget(ctx, &previous, &previousKind);
    ok = DID_SelectTarget(ctx, buffer, DID_TARGET_OFFSCREEN);
    if (ok && IMG_GetBitsPerPixel(image) > 1 && ctx->slots.DrawImageInQuad != nullptr) {
      // The cell's corner nearest the negative directions is the buffer's
      // first pixel.
      ok = ctx->slots.DrawImageInQuad(ctx, image, -box[0], -box[1], columnX, columnY, rowX, rowY, r,
                                      g, b, colorFlag) != 0;
    }
    // Runs even when selecting or drawing failed, so that the caller's target is put back on each
    // path that read it.
    DID_SelectTarget(ctx, previous, previousKind);
  }
  if (clipChanged) DID_SetClipRect(ctx, saved.x1, saved.y1, saved.x2, saved.y2);
  // Until the store succeeds the buffer belongs to this call, so a failed drawing or an absent
  // table has to release it here.
  if (!ok || !DID_StorePattern(ctx, ctx->patterns, entry, key, buffer, r, g, b, colorFlag,
                               twoValued, &index)) {
    ctx->slots.DestroyOffscreen(ctx, buffer);
    return 0;
  }
  *out = buffer;
  return 1;
}

int DID_SetColorMap(DID_Context* ctx, IMG_ColorMap* map, int shared) {
  if (!DID_HaveContext(ctx)) return 0;
  if (ctx->slots.SetColorMap == nullptr) return 1;
  const int size = map != nullptr ? std::max(map->Size, 0) : 0;
  // One element more than the map has, so that the slot gets a valid array even for a null or
  // empty map.
  std::vector<uint32_t> pixels(static_cast<size_t>(size) + 1, 0);
  const int result = ctx->slots.SetColorMap(ctx, map, pixels.data());
  // The old map is freed only after the slot has answered, and not when the same map is set again,
  // which would free the map being installed.
  if (ctx->colorMap != nullptr && ctx->colorMap != map && !ctx->colorMapShared) {
    IMG_DestroyColorMap(ctx->colorMap);
  }
  ctx->colorMap = result == 1 ? map : nullptr;
  ctx->colorMapShared = result == 1 ? shared : 0;
  if (result == 1 && size > 0) {
    std::vector<uint8_t> table(static_cast<size_t>(size));
    // Only the low byte is kept: a pixel value of 0x0203 becomes index 3.
    for (int i = 0; i < size; ++i) table[i] = static_cast<uint8_t>(pixels[i]);
    const IMG_Attr attr = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, table.data());
    IMG_SetColorMapAttributes(map, &attr, 1);
  }
  return result;
}
