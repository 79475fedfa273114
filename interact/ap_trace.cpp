// Traced outlines: what a window shows inside a region, drawn off-screen,
// reduced to grey levels and traced around each flat area into polylines
// that become mark-up.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_reply.h"
#include "app/ap_view.h"
#include "app/ap_window_image.h"
#include "geom/hitrgn.h"
#include "geom/ut_geom.h"
#include "app/ap_coords.h"
#include "app/ap_markup.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_kinds.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "raster/img_contour.h"
#include "raster/img_image.h"
#include "raster/img_posterize.h"
#include "raster/ras_raster.h"

namespace {

// Largest side of the off-screen picture, in pixels.
constexpr int kMaxSide = 8192;

// True for a sheet with a colour name of its own; a null or empty name and the name "native" count
// as not one-colour. The name "white" passes too, so a sheet still qualifies in PhotoInBox after
// Whitened has recoloured it.
bool OneColour(const OB_Sheet* sheet) {
  const char* name = sheet->properties.colorName;
  return name && *name && std::strcmp(name, "native") != 0;
}

// Sheets drawn in one colour are drawn white while the trace looks at them
// (a black sheet would vanish into the black ground); they get their own
// colour back however the trace ends.
struct Whitened {
  struct Saved {
    OB_Sheet* sheet;
    std::string colour;
  };
  // Holds just the sheets that were changed, each with a string copy of its old name, because the
  // sheet's own pointer need not stay valid once Put has set another colour.
  std::vector<Saved> saved;
  explicit Whitened(OB_Window* window) {
    for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
      OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
      if (!OneColour(s)) continue;
      saved.push_back({s, s->properties.colorName});
      Put(s, "white");
    }
  }
  // Runs on every return path of the trace, so an early exit cannot leave a sheet white. The
  // sheets must still exist at that point.
  ~Whitened() {
    for (const Saved& s : saved) Put(s.sheet, s.colour.c_str());
  }
  // The mask limits the update to the colour name, so the zeroed rest of the properties structure
  // is not applied to the sheet.
  static void Put(OB_Sheet* sheet, const char* colour) {
    OB_SheetProperties p{};
    p.colorName = const_cast<char*>(colour);
    OB_PutSheetProperties(sheet, &p, OB_SP_COLOR_NAME);
  }
  // A copy would put the saved colours back a second time, and possibly while the trace still
  // needs the sheets white.
  Whitened(const Whitened&) = delete;
  Whitened& operator=(const Whitened&) = delete;
};

// Owns each intermediate result of one trace, so AP_TraceOutlines can return at any stage. Members
// not reached yet are still null.
struct Owned {
  RAS_Raster* raster = nullptr;
  IMG_Image* picture = nullptr;
  IMG_Image* posterized = nullptr;
  IMG_Image* grey = nullptr;
  IMG_Contour* contours = nullptr;
  ~Owned() {
    while (contours) {
      // The link is read before its node is freed; each node owns its point array as well.
      IMG_Contour* next = contours->Next;
      std::free(contours->Points);
      std::free(contours);
      contours = next;
    }
    IMG_DestroyImage(grey);
    IMG_DestroyImage(posterized);
    IMG_DestroyImage(picture);
    if (raster) RAS_Release(raster);
  }
};

// Whether the first raster object of the one-colour sheets inside the box
// is a cell array of more than one bit per pixel (a photograph, whose
// shades are posterized into a few levels before tracing); a tile array
// found first rules that out.
bool PhotoInBox(OB_Window* window, const float* box) {
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (!OneColour(s)) continue;
    OB_Object* current = nullptr;
    const int mask = OB_KindMaskTable[OB_KIND_CELL_ARRAY] | OB_KindMaskTable[OB_KIND_TILE_ARRAY];
    // The search resumes from the object last found. A cell array whose data cannot be read is
    // skipped, but the first readable one decides the answer, even when it has a single bit per
    // pixel.
    while (OB_PickNext(s, nullptr, &current, box, mask, 0) == 0 && current) {
      if (current->kind == OB_KIND_TILE_ARRAY) return false;
      HV_CellArrayObject* cells = nullptr;
      if (OB_GetCellArrayData(current, &cells) != 0 || !cells) continue;
      const IMG_Image* image = cells->geometry.image;
      // The depth comes from the image when there is one, otherwise from the raster. With neither
      // it stays 0 and the object does not count as a photograph.
      int bits = image ? image->Format.BitsPerPixel : 0;
      int h = 0, w = 0;
      if (!image && cells->geometry.raster)
        RAS_GetInfo(cells->geometry.raster, &h, &w, &bits, nullptr, nullptr, nullptr);
      return bits > 1;
    }
  }
  return false;
}

// An 8-bit grey copy of a 24-bit picture (luminance).
IMG_Image* Grey(IMG_Image* picture) {
  if (!picture || picture->Format.BitsPerPixel != 24 || !picture->Pixels) return nullptr;
  IMG_Image* grey = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1)};
  if (IMG_CreateImage(&grey, &IMG_StandardFormats[IMG_FMT_GREY8], picture->Width,
                      picture->Height, attrs, 1) != 0 ||
      !grey)
    return nullptr;
  // Rows are located through RowBytes in both images, since a row may be padded beyond its pixels
  // and the two formats differ in row size.
  for (int y = 0; y < picture->Height; ++y) {
    const uint8_t* in = picture->Pixels + static_cast<size_t>(y) * picture->RowBytes;
    uint8_t* out = grey->Pixels + static_cast<size_t>(y) * grey->RowBytes;
    // The weights 77, 150 and 29 add up to 256, so shifting by 8 keeps the range: 255 in all three
    // channels gives 255, and 255 in the first channel alone gives 19635 >> 8 = 76.
    for (int x = 0; x < picture->Width; ++x, in += 3)
      out[x] = static_cast<uint8_t>((in[0] * 77 + in[1] * 150 + in[2] * 29) >> 8);
  }
  return grey;
}

// The region as a mask of the tracer's layout: byte (x + 1, y + 1) is 255
// for a pixel centre inside the polygon (even-odd rule).
std::vector<unsigned char> RegionMask(const std::vector<UT_Point>& polygon, int width, int height) {
  // One spare byte on each side of a row, and one spare row above and below, form a border that
  // stays 0 even when the polygon fills the whole picture.
  const int stride = width + 2;
  std::vector<unsigned char> mask(static_cast<size_t>(stride) * (height + 2), 0);
  const size_t n = polygon.size();
  std::vector<double> crossings;
  for (int y = 0; y < height; ++y) {
    const double cy = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < n; ++i) {
      const UT_Point& a = polygon[i];
      const UT_Point& b = polygon[(i + 1) % n];
      // An edge counts when exactly one end lies at or above the scan line. A vertex on the line
      // is therefore not counted twice by a boundary passing through it, and horizontal edges drop
      // out, which keeps the division below from having a zero divisor.
      if ((a.y <= cy) == (b.y <= cy)) continue;
      crossings.push_back(a.x + (cy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
    }
    // Sorted crossings pair up as entry and exit, which is what gives the even-odd rule.
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Pixel x has its centre at x + 0.5. Crossings at 2.3 and 5.7 give ceil(1.8) = 2 and
      // floor(5.2) = 5, so pixels 2 to 5 are set. The clamps keep the run inside the picture.
      const int from = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5)));
      const int to = std::min(width - 1, static_cast<int>(std::floor(crossings[k + 1] - 0.5)));
      for (int x = from; x <= to; ++x) mask[static_cast<size_t>(y + 1) * stride + x + 1] = 255;
    }
  }
  return mask;
}

}  // namespace

// Returns 1 when the trace ran, even if it found nothing; the outputs are then null with a count
// of 0. On success the caller owns the arrays and hands them to AP_FreeOutlines.
int AP_TraceOutlines(OB_Window* window, const UT_Point* region, int count, int posterize,
                     UT_Point*** chains, int** lengths, int* chainCount) {
  // The outputs are cleared before any check can fail, so a caller may free them after a 0 as
  // well.
  if (chains) *chains = nullptr;
  if (lengths) *lengths = nullptr;
  if (chainCount) *chainCount = 0;
  if (!window || !region || count < 3 || !chains || !lengths || !chainCount) return 0;
  AP_BusyCursorGuard busy(window);
  // Must stand before the rendering and last until the function returns, since its destructor
  // restores the colours.
  Whitened whitened(window);

  // The region in device pixels and its bounding box.
  std::vector<UT_Point> device(static_cast<size_t>(count));
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < count; ++i) {
    AP_WorldToDevicePoint(window, 0, &device[i], &region[i]);
    // Infinite or NaN coordinates have to be stopped here, because the conversions to int below
    // are undefined for them.
    if (!std::isfinite(device[i].x) || !std::isfinite(device[i].y)) return 0;
    if (i == 0 || device[i].x < x0) x0 = device[i].x;
    if (i == 0 || device[i].y < y0) y0 = device[i].y;
    if (i == 0 || device[i].x > x1) x1 = device[i].x;
    if (i == 0 || device[i].y > y1) y1 = device[i].y;
  }
  const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
  // The box covers whole pixels plus one: x from 10.2 to 20.5 gives left 10 and width 21 - 10 + 1
  // = 12. The sizes stay doubles until they have been checked against kMaxSide.
  const double w = std::ceil(x1) - left + 1, h = std::ceil(y1) - top + 1;
  if (w < 2 || h < 2 || w > kMaxSide || h > kMaxSide) return 0;
  const int width = static_cast<int>(w), height = static_cast<int>(h);

  // The box in window coordinates, drawn on black.
  UT_Point cornerA{}, cornerB{};
  const UT_Point deviceA{float(left), float(top + height)};
  const UT_Point deviceB{float(left + width), float(top)};
  AP_DeviceToWorldPoint(window, 1, &cornerA, &deviceA);
  AP_DeviceToWorldPoint(window, 1, &cornerB, &deviceB);
  // Sorting the corners makes the box minimum first, whichever way the axes run between device and
  // window coordinates.
  const float box[4] = {std::fmin(cornerA.x, cornerB.x), std::fmin(cornerA.y, cornerB.y),
                        std::fmax(cornerA.x, cornerB.x), std::fmax(cornerA.y, cornerB.y)};
  std::vector<void*> sheets;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    if (OB_ListRecord<OB_Sheet>(l)->properties.visibility) sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  if (sheets.empty()) return 0;
  Owned owned;
  const int black[3] = {0, 0, 0};
  int error = 0;
  AP_RenderRequest request{window, sheets.data(), static_cast<int>(sheets.size()), 0, box,
                           width, height, 24, &owned.raster, black, &error};
  if (!AP_RenderToRaster(&request) || !owned.raster) return 0;
  owned.picture = RAS_ToImage(owned.raster);
  if (!owned.picture) return 0;
  IMG_Image* picture = owned.picture;
  if (posterize) {
    // The sheets' own boxes for the photograph search are sheet units of
    // the target sheet: the region's own points.
    float sheetBox[4] = {region[0].x, region[0].y, region[0].x, region[0].y};
    for (int i = 1; i < count; ++i) {
      sheetBox[0] = std::fmin(sheetBox[0], region[i].x), sheetBox[1] = std::fmin(sheetBox[1], region[i].y);
      sheetBox[2] = std::fmax(sheetBox[2], region[i].x), sheetBox[3] = std::fmax(sheetBox[3], region[i].y);
    }
    // Posterizing is optional in effect: if no photograph is found or the call fails, the trace
    // goes on with the picture as rendered.
    if (PhotoInBox(window, sheetBox) &&
        IMG_PosterizeByEdges(picture, nullptr, 3, &owned.posterized) == 0 && owned.posterized)
      picture = owned.posterized;
  }
  owned.grey = Grey(picture);
  if (!owned.grey) return 0;

  // The region is moved to the picture's own origin, so that mask pixels and picture pixels
  // coincide.
  std::vector<UT_Point> shifted(device);
  for (UT_Point& p : shifted) p.x -= left, p.y -= top;
  std::vector<unsigned char> bytes = RegionMask(shifted, width, height);
  // The mask only points at the bytes, so the vector has to outlive the tracing call.
  HITRGN_Mask mask{width + 2, height + 2, bytes.data()};
  if (IMG_TraceRegionContours(owned.grey, nullptr, &mask, 0, &owned.contours) != 0) return 0;

  std::vector<UT_Point*> outChains;
  std::vector<int> outLengths;
  bool ok = true;
  for (IMG_Contour* c = owned.contours; c && ok; c = c->Next) {
    if (c->Count < 2) continue;
    std::vector<UT_IPoint> pts(static_cast<size_t>(c->Count));
    for (int i = 0; i < c->Count; ++i) pts[i] = {c->Points[i].x, c->Points[i].y};
    // Thinning works in place, and n is the number of points left at the front of pts; a contour
    // reduced to fewer than two is no line and is dropped.
    const int n = UT_ThinPolyline(pts.data(), c->Count, 1);
    if (n < 2) continue;
    auto* chain = static_cast<UT_Point*>(std::calloc(static_cast<size_t>(n), sizeof(UT_Point)));
    if (!chain) {
      ok = false;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Adding left and top undoes the shift to the picture's origin before the conversion to
      // world coordinates.
      const UT_Point d{float(pts[i].x + left), float(pts[i].y + top)};
      AP_DeviceToWorldPoint(window, 0, &chain[i], &d);
    }
    outChains.push_back(chain);
    outLengths.push_back(n);
  }
  // Two outcomes share this exit: a failed allocation gives 0, while a trace without usable
  // contours gives 1. Chains collected so far are freed either way.
  if (!ok || outChains.empty()) {
    for (UT_Point* c : outChains) std::free(c);
    return ok ? 1 : 0;
  }
  auto** chainArray = static_cast<UT_Point**>(std::calloc(outChains.size(), sizeof(UT_Point*)));
  auto* lengthArray = static_cast<int*>(std::calloc(outLengths.size(), sizeof(int)));
  if (!chainArray || !lengthArray) {
    for (UT_Point* c : outChains) std::free(c);
    std::free(chainArray);
    std::free(lengthArray);
    return 0;
  }
  // The chain pointers move into the caller's array here; the vector's own destructor frees none
  // of the chains.
  std::memcpy(chainArray, outChains.data(), outChains.size() * sizeof(UT_Point*));
  std::memcpy(lengthArray, outLengths.data(), outLengths.size() * sizeof(int));
  *chains = chainArray;
  *lengths = lengthArray;
  *chainCount = static_cast<int>(outChains.size());
  return 1;
}

// Accepts the null outputs of a trace that failed or found nothing. The count must be the one
// returned with the arrays.
void AP_FreeOutlines(UT_Point** chains, int* lengths, int chainCount) {
  for (int i = 0; chains && i < chainCount; ++i) std::free(chains[i]);
  std::free(chains);
  std::free(lengths);
}

// Traces with posterizing on and turns each chain into a mark-up line. Returns 1 whenever the
// trace succeeded, even if no line was added; the status count shows the number.
int AP_AddOutlines(OB_Window* window, const UT_Point* region, int count, int stepMode,
                   OB_Group* group) {
  UT_Point** chains = nullptr;
  int* lengths = nullptr;
  int n = 0;
  if (!AP_TraceOutlines(window, region, count, 1, &chains, &lengths, &n)) return 0;
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (lengths[i] < 2) continue;
    std::vector<float> xy;
    for (int k = 0; k < lengths[i]; ++k) {
      xy.push_back(chains[i][k].x);
      xy.push_back(chains[i][k].y);
    }
    OB_Object* object = nullptr;
    // The choice depends on lines added, not on i: if the first chain fails, the second still gets
    // stepMode, and the lines after the first success join its undo step.
    const int mode = added == 0 ? stepMode : OB_UNDO_SAME_STEP;
    if (AP_AddMarkupLine(window, xy.data(), lengths[i], mode, group, &object, nullptr, 0)) ++added;
  }
  AP_FreeOutlines(chains, lengths, n);
  AP_ShowStatusCount(window, "# outline& added", &added);
  return 1;
}
