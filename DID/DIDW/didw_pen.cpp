// Pens, brushes, colours and mix modes of the Windows device.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "DID/DIDW/didw_internal.h"
#include "DID/DIDW/didw_palette.h"
#include "foundation/ut_error.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"

namespace {

// Dash tables by line type: variant flag off; on with dash scale 0; on with
// a dash scale. Lengths end at the first 0.
struct DashRow {
  int lineType;
  int off[6], variant[6], scaled[6];
  DWORD fallback;
};

const DashRow kDashes[] = {
    {2, {5, 2}, {1, 1}, {1, 1}, PS_DASH},
    {3, {1, 2}, {1, 2}, {1, 2}, PS_DOT},
    {4, {30, 2, 5, 2}, {13, 1, 2, 1}, {13, 1, 2, 1}, PS_DASHDOT},
    {5, {30, 2, 5, 2, 5, 2}, {11, 1, 2, 1, 2, 1}, {12, 1, 2, 1, 2, 1}, PS_DASHDOTDOT},
    {9, {8, 8}, {12, 3}, {13, 3}, PS_DASH},
    {12, {5, 4}, {6, 2}, {7, 1}, PS_DASH},
};

const DashRow* DashesOf(int lineType) {
  for (const DashRow& row : kDashes) {
    if (row.lineType == lineType) return &row;
  }
  return nullptr;
}

bool ValidComponent(int v) {
  return v >= 0 && v <= 255;
}

DIDW_Device* DeviceOf(DID_Context* ctx) {
  return ctx != nullptr ? static_cast<DIDW_Device*>(ctx->deviceState) : nullptr;
}

// The resolved colour of an entry (black on a sprite mask, the override
// colour while an override is on) as the current colour.
int Resolve(DID_Context* ctx, const OB_ColorEntry* colour, bool overrideOn, COLORREF* out) {
  if (ctx == nullptr || colour == nullptr || out == nullptr) return 0;
  if (ctx->targetKind == DID_TARGET_SPRITE_MASK) {
    const OB_ColorEntry black{nullptr, 0, 0, 0};
    return DIDW_ColorRef(ctx, &black, out);
  }
  if (overrideOn && ctx->overrideFlags != 0) {
    const OB_ColorEntry o{nullptr, ctx->overrideColor[0], ctx->overrideColor[1],
                          ctx->overrideColor[2]};
    return DIDW_ColorRef(ctx, &o, out);
  }
  return DIDW_ColorRef(ctx, colour, out);
}

// A defined pattern's dashes and gaps in pixels for a pen `width` pixels
// wide; 0 when the line has none. A cycle of an odd count is closed by a
// gap of nothing, so that every cycle starts with a dash.
int DefinedDashes(DID_Context* ctx, const OB_LineAttributes* line, int width,
                  DWORD dashes[OB_DASH_ELEMENTS]) {
  if (line->lineType >= 0 || !line->dashes) return 0;
  const OB_DashPattern& p = *line->dashes;
  if (p.count <= 0 || p.count > OB_DASH_ELEMENTS) return 0;
  double sum = 0;
  for (int i = 0; i < p.count; ++i) sum += std::max(p.elements[i], 0);
  float cycle = p.repeat;
  if (p.mode == 0) {
    DID_WorldToDeviceLength(ctx, &cycle);
  } else {
    cycle *= static_cast<float>(std::max(width, 1));
  }
  if (!(sum > 0) || !(cycle > 0)) return 0;
  double total = 0;
  for (int i = 0; i < p.count; ++i) {
    const double length = std::max(p.elements[i], 0) / sum * cycle;
    dashes[i] = length > 0 ? static_cast<DWORD>(std::clamp(std::round(length), 1.0, 65535.0)) : 0;
    total += dashes[i];
  }
  if (total == 0) return 0;
  int count = p.count;
  if (count % 2 == 1 && count < OB_DASH_ELEMENTS) dashes[count++] = 0;
  return count;
}

// The pixel width of an edge pen for `line` (0 for the thin pen).
int EdgePixels(DID_Context* ctx, const OB_LineAttributes* line, bool highlight) {
  double width = 0.0;
  if (ctx->thinLine == 0) {
    width = line->lineWidth;
    // A width of 0 is no pixels in any view.
    if (line->widthMode == 0 && line->lineWidth != 0) {
      float length = line->lineWidth;
      DID_WorldToDeviceLength(ctx, &length);
      width = length;
    }
    // Not-a-number falls to the thin pen with the widths below 2 pixels.
    if (!(width >= 2.0)) width = 0.0;
    if (highlight) width = std::max(width, 4.0);
    width = std::min(width, 200.0);
  }
  return static_cast<int>(width);
}

// The pen of an edge: width, cap, join, dashes and background of the line
// bundle, in the current colour (`colour` when given, else the line's).
HPEN EdgePen(DID_Context* ctx, DIDW_Device* device, const OB_LineAttributes* line, bool highlight,
             const OB_ColorEntry* colour) {
  const int cap = line->capCode >= 0 && line->capCode <= 2 ? line->capCode : 0;
  const int join = line->joinCode >= 0 && line->joinCode <= 4 ? line->joinCode : 0;
  const int type = line->lineType >= 0 && line->lineType <= 12 ? line->lineType : 0;
  const int pixels = EdgePixels(ctx, line, highlight);
  COLORREF current = 0;
  Resolve(ctx, colour != nullptr ? colour : line->color, true, &current);
  HDC dc = device->drawDC;
  if (line->transparency != 0) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, device->background);
  } else {
    SetBkMode(dc, OPAQUE);
    const OB_ColorEntry* aux = line->auxColor;
    if (aux != nullptr) SetBkColor(dc, RGB(aux->red & 0xFF, aux->green & 0xFF, aux->blue & 0xFF));
  }
  DWORD dashes[OB_DASH_ELEMENTS];
  int count = DefinedDashes(ctx, line, pixels, dashes);
  if (count == 0) count = DIDW_DashPattern(ctx, type, pixels, dashes);
  const DWORD style =
      PS_GEOMETRIC | device->endCaps[cap] | device->joins[join] | (count ? PS_USERSTYLE : 0);
  const LOGBRUSH brush{BS_SOLID, device->current, 0};
  // The edge pen made last, while the DC still holds it, takes the new
  // colour when the rest of it would be the same: texts and shapes drawn
  // one after another differ mostly by colour.
  // So does the one the device kept when a fill took the DC's pen.
  HPEN last = device->edgePen;
  if (last != nullptr && (device->edgePenKept || GetCurrentObject(dc, OBJ_PEN) == DIDW_Obj(last)) &&
      GdiRecolourPen(last, style, static_cast<DWORD>(pixels), &brush, static_cast<DWORD>(count),
                     count ? dashes : nullptr)) {
    device->current = current;
    return last;
  }
  if (device->edgePenKept) DeleteObject(DIDW_Obj(last));
  device->edgePenKept = false;
  HPEN pen = ExtCreatePen(style, static_cast<DWORD>(pixels), &brush, static_cast<DWORD>(count),
                          count ? dashes : nullptr);
  device->edgePen = pen;
  if (pen == nullptr) {
    const DashRow* row = DashesOf(type);
    pen = CreatePen(static_cast<int>(row != nullptr ? row->fallback : PS_SOLID),
                    row != nullptr ? 0 : pixels, device->current);
  }
  device->current = current;
  return pen;
}

// A solid fill brush of `colour`: the one made last, recoloured, while the
// DC still holds it (shapes filled one after another differ mostly by
// colour; *held is then set), else a new one.
HGDIOBJ FillBrush(DIDW_Device* device, COLORREF colour, bool* held) {
  HBRUSH last = device->fillBrush;
  if (last != nullptr && device->fillBrushKept && GdiRecolourBrush(last, colour))
    return DIDW_Obj(last);
  if (last != nullptr && GetCurrentObject(device->drawDC, OBJ_BRUSH) == DIDW_Obj(last) &&
      GdiRecolourBrush(last, colour)) {
    *held = true;
    return DIDW_Obj(last);
  }
  if (device->fillBrushKept) DeleteObject(DIDW_Obj(last));
  device->fillBrushKept = false;
  HBRUSH brush = CreateSolidBrush(colour);
  device->fillBrush = brush;
  return DIDW_Obj(brush);
}

// Selects `object` into the drawing DC in place of what it holds and
// deletes that, as DIDW_Replace does, except the device's own edge pen and
// fill brush: those are kept for the next edge or fill (a large drawing's
// outlines and fills alternate, and making and freeing them for every shape
// costs more than drawing a small one).
void ReplaceKeeping(DIDW_Device* device, HGDIOBJ object) {
  HGDIOBJ old = SelectObject(device->drawDC, object);
  if (object == DIDW_Obj(device->edgePen)) device->edgePenKept = false;
  if (object == DIDW_Obj(device->fillBrush)) device->fillBrushKept = false;
  if (old == nullptr || old == object) return;
  if (old == DIDW_Obj(device->edgePen)) {
    device->edgePenKept = true;
  } else if (old == DIDW_Obj(device->fillBrush)) {
    device->fillBrushKept = true;
  } else {
    DeleteObject(old);
  }
}

// A thin pen of the current colour with the null brush, replacing and
// deleting the DC's pen and brush.
void SelectThinPen(DIDW_Device* device, bool extended) {
  HDC dc = device->drawDC;
  HPEN pen = nullptr;
  if (extended) pen = DIDW_SolidPen(device, PS_GEOMETRIC | PS_JOIN_BEVEL | PS_ENDCAP_FLAT, 0);
  if (pen == nullptr) pen = CreatePen(PS_SOLID, 0, device->current);
  DIDW_Replace(dc, GetStockObject(NULL_BRUSH));
  if (pen != nullptr) DIDW_Replace(dc, DIDW_Obj(pen));
}

}  // namespace

COLORREF DIDW_MakeColor(DIDW_Device* device, int r, int g, int b) {
  const COLORREF c =
      DIDW_GetSharedPalette()->handle != nullptr
          ? PALETTERGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b))
          : RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
  if (device != nullptr) device->current = c;
  return c;
}

HPEN DIDW_SolidPen(DIDW_Device* device, DWORD style, int width) {
  const LOGBRUSH brush{BS_SOLID, device->current, 0};
  HPEN pen = ExtCreatePen(style, static_cast<DWORD>(width), &brush, 0, nullptr);
  if (pen == nullptr) pen = CreatePen(PS_SOLID, width, device->current);
  return pen;
}

int DIDW_ColorRef(DID_Context* ctx, const OB_ColorEntry* colour, COLORREF* out) {
  if (ctx == nullptr || colour == nullptr || out == nullptr) return 0;
  if (!ValidComponent(colour->red) || !ValidComponent(colour->green) ||
      !ValidComponent(colour->blue)) {
    return 0;
  }
  *out = DIDW_MakeColor(DeviceOf(ctx), colour->red, colour->green, colour->blue);
  return 1;
}

int DIDW_ResolveColor(DID_Context* ctx, const OB_ColorEntry* colour, COLORREF* out) {
  return Resolve(ctx, colour, true, out);
}

namespace {

// The mix mode of a logical operation 0..15; any other value as it is.
int MixOf(int operation) {
  static const int kModes[16] = {
      R2_BLACK, R2_MASKPEN,     R2_MASKPENNOT, R2_COPYPEN,     R2_MASKNOTPEN,
      R2_NOP,   R2_XORPEN,      R2_MERGEPEN,   R2_NOTMASKPEN,  R2_NOTXORPEN,
      R2_NOT,   R2_MERGEPENNOT, R2_NOTCOPYPEN, R2_MERGENOTPEN, 14,
      R2_WHITE,
  };
  return operation >= 0 && operation < 16 ? kModes[operation] : operation;
}

}  // namespace

void DIDW_SetRasterOp(DIDW_Device* device, int operation) {
  SetROP2(device->drawDC, MixOf(operation));
}

int DIDW_BuildHatchTable(DIDW_Device* device) {
  static const int kStyles[DIDW_HATCH_COUNT] = {
      HS_HORIZONTAL, HS_VERTICAL, HS_BDIAGONAL, HS_FDIAGONAL, HS_CROSS, HS_DIAGCROSS, 7};
  // Rows of the grey pattern, padded to 16 bits.
  static const BYTE kGrey[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                                 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  auto* table = static_cast<DIDW_HatchEntry*>(
      DID_Alloc(sizeof(DIDW_HatchEntry) * DIDW_HATCH_COUNT, "DIDW_BuildHatchTable", __LINE__));
  if (table == nullptr) return 0;
  for (int i = 0; i < DIDW_HATCH_COUNT; ++i) table[i].style = kStyles[i];
  table[6].bitmap = CreateBitmap(8, 8, 1, 1, kGrey);
  device->hatches = table;
  if (table[6].bitmap == nullptr) {
    DIDW_FreeHatchTable(device);
    return 0;
  }
  return 1;
}

void DIDW_FreeHatchTable(DIDW_Device* device) {
  if (device->hatches == nullptr) return;
  for (int i = 0; i < DIDW_HATCH_COUNT; ++i) {
    if (device->hatches[i].bitmap != nullptr) DeleteObject(DIDW_Obj(device->hatches[i].bitmap));
  }
  DID_Free(device->hatches, "DIDW_FreeHatchTable", __LINE__);
  device->hatches = nullptr;
}

int DIDW_DashPattern(const DID_Context* ctx, int lineType, int width, DWORD dashes[6]) {
  const DashRow* row = DashesOf(lineType);
  if (row == nullptr) return 0;
  const int* lengths =
      ctx->lineStyleVariant == 0 ? row->off : (ctx->dashScale == 0.0 ? row->variant : row->scaled);
  int count = 0;
  for (; count < 6 && lengths[count] != 0; ++count) {
    const double length = ctx->dashScale > 0.0
                              ? lengths[count] * ctx->dashScale
                              : static_cast<double>(lengths[count]) * (width <= 2 ? 3 : width);
    dashes[count] = static_cast<DWORD>(std::max(1.0, std::trunc(length)));
  }
  return count;
}

namespace {

HGDIOBJ NullPen() {
  static const HGDIOBJ none = GetStockObject(NULL_PEN);  // lives as long as the process
  return none;
}

// A solid fill without an edge while the DC holds the device's fill brush
// and the null pen, as the fill before left them (a large drawing's many
// filled shapes one after another): the brush recoloured and the modes set
// in one call, to the state DIDW_SetFillBrush's general way reaches. False,
// with the DC unchanged, otherwise.
bool KeepSolidFill(DID_Context* ctx, DIDW_Device* device, const OB_FillAttributes* fill,
                   int rasterOp) {
  HBRUSH brush = device->fillBrush;
  if (brush == nullptr || device->fillBrushKept) return false;
  COLORREF colour = 0;
  if (!Resolve(ctx, fill->color, true, &colour) ||
      !GdiKeepSolidFill(device->drawDC, brush, colour, NullPen(), MixOf(rasterOp), ALTERNATE))
    return false;
  device->edgeFlag = 0;
  device->fillFlag = 1;
  device->fillColour = colour;
  return true;
}

}  // namespace

int DIDW_SetFillBrush(DID_Context* ctx, const OB_LineAttributes* line,
                      const OB_FillAttributes* fill, int rasterOp, DID_Buffer pattern) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  HDC dc = device->drawDC;
  const int style = fill != nullptr ? fill->interiorStyle : 0;
  const bool edgeVisible = fill != nullptr && fill->edgeVisibility != 0;
  if (style == 2 && !edgeVisible && KeepSolidFill(ctx, device, fill, rasterOp)) return 1;
  device->edgeFlag = device->fillFlag = 0;
  SetPolyFillMode(dc, ALTERNATE);
  DIDW_SetRasterOp(device, rasterOp);
  const bool highlight = style == 2 && ctx->overrideFlags == 8 && edgeVisible;
  const OB_ColorEntry* edgeColour = nullptr;
  HGDIOBJ brush = nullptr;
  bool brushHeld = false;  // the DC holds the brush already
  bool made = true;        // false: the brush asked for could not be made
  COLORREF colour = 0;
  switch (style) {
    case 1:
      device->edgeFlag = 1;
      // A hollow interior without a visible edge is outlined in its fill
      // colour.
      if (!edgeVisible) edgeColour = fill->color;
      brush = GetStockObject(NULL_BRUSH);
      break;
    case 2:
      device->fillFlag = 1;
      // A bundle without a usable colour fails rather than filling with
      // the brush of the object before.
      made = Resolve(ctx, fill->color, !highlight, &colour) &&
             (brush = FillBrush(device, colour, &brushHeld)) != nullptr;
      break;
    case 3:
      device->fillFlag = 1;
      if (pattern == nullptr) {
        device->current = device->background;
        brush = FillBrush(device, device->background, &brushHeld);
      } else {
        // The pattern tile becomes a pattern brush on every kind of device;
        // a tile that cannot become one fails the call rather than filling
        // with whatever brush was selected before.
        auto* tile = static_cast<DIDW_Offscreen*>(pattern);
        brush =
            tile->holder != nullptr ? DIDW_Obj(CreatePatternBrush(tile->holder->bitmap)) : nullptr;
        made = brush != nullptr;
      }
      break;
    case 4: {
      device->fillFlag = 1;
      const int index = fill->hatchIndex;
      // Indexes outside the table leave the interior unpainted.
      if (!Resolve(ctx, fill->color, true, &colour)) {
        made = false;
      } else if (index >= 1 && index <= DIDW_HATCH_COUNT) {
        const DIDW_HatchEntry& hatch = device->hatches[index - 1];
        brush = hatch.style == 7 ? DIDW_Obj(CreatePatternBrush(hatch.bitmap))
                                 : DIDW_Obj(CreateHatchBrush(hatch.style, colour));
        made = brush != nullptr;
      } else {
        brush = GetStockObject(NULL_BRUSH);
      }
      break;
    }
    case 7:
      device->fillFlag = 1;
      device->current = device->background;
      brush = FillBrush(device, device->background, &brushHeld);
      break;
    default:
      brush = GetStockObject(NULL_BRUSH);
      break;
  }
  if (!made) {
    UT_LastError = DID_ERR_MEMORY;
    return 0;
  }
  // Each interior style above leaves its colour as the current one.
  device->fillColour = device->current;
  HGDIOBJ pen = nullptr;
  bool penHeld = false;
  if (line != nullptr && (edgeVisible || highlight || edgeColour != nullptr)) {
    device->edgeFlag = 1;
    pen = DIDW_Obj(EdgePen(ctx, device, line, highlight, edgeColour));
  } else {
    pen = NullPen();
    penHeld = GetCurrentObject(dc, OBJ_PEN) == pen;
  }
  // Selecting what the DC holds changes nothing: each of a large drawing's
  // many filled shapes keeps the recoloured brush and the null pen.
  if (brush != nullptr && !brushHeld) ReplaceKeeping(device, brush);
  if (pen != nullptr && !penHeld) ReplaceKeeping(device, pen);
  return 1;
}

namespace {

// The device and the colour a text's thin solid line paints in without a
// pen: a solid line of the thin pen on a raster display DC, in a colour
// that resolves (then the current colour). Null when the line is left to
// the pen's way. In line, as it is asked before every text a view draws.
[[gnu::always_inline]] inline DIDW_Device* TextPen(DID_Context* ctx, const OB_LineAttributes* line,
                                                   COLORREF* colour) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr || line == nullptr || line->lineType != 1)
    return nullptr;
  if (!DIDW_DrawsOnRasterDisplay(device)) return nullptr;
  if (EdgePixels(ctx, line, false) != 0 || !Resolve(ctx, line->color, true, colour)) return nullptr;
  return device;
}

// The device and colour of rows of `line` that follow the question about it
// (slot 64 with no rows) with the line and the DC unchanged: those found
// then. Null otherwise.
DIDW_Device* AskedTextPen(DID_Context* ctx, const OB_LineAttributes* line, COLORREF* colour) {
  DIDW_Device* device = static_cast<DIDW_Device*>(ctx != nullptr ? ctx->deviceState : nullptr);
  if (device == nullptr || line == nullptr || line != device->rowsLine ||
      line->color != device->rowsLineColour || device->drawDC != device->rowsDC)
    return nullptr;
  *colour = device->rowsColour;
  device->current = *colour;
  return device;
}

// What setting a hollow fill with the line's visible edge leaves in the
// device's own state.
void TakeEdge(DIDW_Device* device, int rasterOp) {
  device->edgeFlag = 1;
  device->fillFlag = 0;
  DIDW_SetRasterOp(device, rasterOp);
}

}  // namespace

int DIDW_DrawTextBars(DID_Context* ctx, const DID_TextBar* bars, int count, int rasterOp) {
  // Each bar's pixels are the polyline's under a thin solid pen of its
  // line's colour, as TextPen finds it; the DC keeps its pen and brush.
  // What TextPen asks holds from one bar to the next while nothing else
  // reaches the device (the DC, the view, the override colour), so it is
  // asked once, and again for a bar of another width or colour.
  constexpr int kMost = 64;
  if (bars == nullptr || count <= 0) return 0;
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr ||
      GetDeviceCaps(device->drawDC, TECHNOLOGY) != DT_RASDISPLAY)
    return 0;
  POINT points[kMost * 5];
  int counts[kMost];
  COLORREF colours[kMost];
  OB_LineAttributes line{};
  line.lineType = 1;
  line.transparency = 1;
  bool taken = false, widthKnown = false, colourKnown = false;
  const OB_ColorEntry* lastColour = nullptr;
  COLORREF colour = 0;
  float lastWidth = 0;
  const UT_Transform* t = ctx->current;
  int drawn = 0, n = 0, k = 0;
  // Paints the bars taken since the last painting.
  auto paint = [&] {
    if (n > 0) GdiThinPolylines(device->drawDC, points, counts, colours, n);
    drawn += n;
    n = k = 0;
  };
  for (int b = 0; b < count; ++b) {
    const DID_TextBar& bar = bars[b];
    const OB_Point* p = bar.points;
    const int m = bar.count;
    if (m < 2 || m > 5) break;
    if (!widthKnown || !(bar.width == lastWidth)) {
      line.lineWidth = bar.width;
      if (EdgePixels(ctx, &line, false) != 0) break;
      lastWidth = bar.width;
      widthKnown = true;
    }
    if (!colourKnown || bar.colour != lastColour) {
      if (!Resolve(ctx, bar.colour, true, &colour)) break;
      lastColour = bar.colour;
      colourKnown = true;
    }
    if (!taken) TakeEdge(device, rasterOp);
    taken = true;
    if (n == kMost) paint();
    // A closed bar's last point is its first, mapped once.
    POINT* q = points + k;
    const OB_Point& last = p[m - 1];
    const bool closed = m > 2 && last.x == p[0].x && last.y == p[0].y;
    if (closed && m == 5 && t->b == 0 && t->c == 0 && p[1].x == p[2].x && p[0].x == p[3].x &&
        p[0].y == p[1].y && p[2].y == p[3].y && std::isfinite(p[0].x) && std::isfinite(p[0].y) &&
        std::isfinite(p[2].x) && std::isfinite(p[2].y)) {
      // An unturned view maps a box's corners from two x and two y: a zero
      // factor times a finite value adds nothing to the other coordinate.
      q[0] = DIDW_MapPoint(ctx, p[0].x, p[0].y);
      q[2] = DIDW_MapPoint(ctx, p[2].x, p[2].y);
      q[1] = POINT{q[2].x, q[0].y};
      q[3] = POINT{q[0].x, q[2].y};
    } else {
      const int mapped = closed ? m - 1 : m;
      for (int i = 0; i < mapped; ++i) q[i] = DIDW_MapPoint(ctx, p[i].x, p[i].y);
    }
    if (closed) q[m - 1] = q[0];
    counts[n] = m;
    colours[n] = colour;
    ++n;
    k += m;
  }
  paint();
  return drawn;
}

int DIDW_DrawTextRows(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp, int count,
                      const int16_t* rows, int16_t x, int16_t y) {
  // The rows' pixels are those GdiPolyRows paints under a thin solid pen of
  // the line's colour; the DC keeps its pen and brush.
  COLORREF colour = 0;
  DIDW_Device* device = count > 0 ? AskedTextPen(ctx, line, &colour) : nullptr;
  if (device == nullptr) {
    device = TextPen(ctx, line, &colour);
    if (count <= 0) {
      DIDW_Device* d = DIDW_GetDevice(ctx);
      if (d != nullptr) {
        d->rowsLine = device != nullptr ? line : nullptr;
        d->rowsLineColour = device != nullptr ? line->color : nullptr;
        d->rowsDC = d->drawDC;
        d->rowsColour = colour;
      }
    }
    if (device == nullptr) return -1;
  }
  if (count <= 0) return 1;
  if (rows == nullptr) return 0;
  TakeEdge(device, rasterOp);
  return GdiPolyRowsIn(device->drawDC, rows, count, x, y, colour) ? 1 : 0;
}

int DIDW_DrawTextGlyphs(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp,
                        const DID_GlyphRows* glyphs, int count) {
  // The glyphs' pixels are those of their runs as rows of slot 64.
  if (glyphs == nullptr || count <= 0) return 0;
  COLORREF colour = 0;
  DIDW_Device* device = AskedTextPen(ctx, line, &colour);
  if (device == nullptr) device = TextPen(ctx, line, &colour);
  if (device == nullptr) return 0;
  // What TakeEdge leaves, the mix mode set by the glyph painting itself.
  device->edgeFlag = 1;
  device->fillFlag = 0;
  const int mix = MixOf(rasterOp);
  // The two records hold the same fields in the same places: the glyphs
  // are copied over as they lie.
  static_assert(sizeof(DID_GlyphRows) == sizeof(GdiGlyphRows) &&
                offsetof(DID_GlyphRows, runs) == offsetof(GdiGlyphRows, runs) &&
                offsetof(DID_GlyphRows, count) == offsetof(GdiGlyphRows, count) &&
                offsetof(DID_GlyphRows, x) == offsetof(GdiGlyphRows, x) &&
                offsetof(DID_GlyphRows, y) == offsetof(GdiGlyphRows, y) &&
                offsetof(DID_GlyphRows, width) == offsetof(GdiGlyphRows, width) &&
                offsetof(DID_GlyphRows, height) == offsetof(GdiGlyphRows, height) &&
                offsetof(DID_GlyphRows, bits) == offsetof(GdiGlyphRows, bits));
  static_assert(std::is_trivially_copyable_v<DID_GlyphRows> &&
                std::is_trivially_copyable_v<GdiGlyphRows>);
  GdiGlyphRows out[256];
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, int(std::size(out)));
    std::memcpy(out, glyphs + done, sizeof out[0] * size_t(n));
    if (!GdiPolyGlyphRowsIn(device->drawDC, out, n, colour, mix)) return 0;
    done += n;
  }
  return 1;
}

int DIDW_SetLinePen(DID_Context* ctx, const OB_ColorEntry* colour, int) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  COLORREF c;
  if (!DIDW_ColorRef(ctx, colour, &c)) return 0;
  device->edgeFlag = 1;
  SelectThinPen(device, true);
  return 1;
}

int DIDW_SetEdgePen(DID_Context* ctx, const OB_ColorEntry* colour) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr || device->drawDC == nullptr) return 0;
  COLORREF c;
  if (!DIDW_ResolveColor(ctx, colour, &c)) return 0;
  device->edgeFlag = device->fillFlag = 1;
  SelectThinPen(device, true);
  return 1;
}

int DIDW_SetButtCapMode(DID_Context* ctx, int on) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  device->endCaps[1] = on == 1 ? PS_ENDCAP_FLAT : PS_ENDCAP_ROUND;
  return 1;
}
