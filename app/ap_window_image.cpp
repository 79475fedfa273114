/*
 * Turns the visible sheets of a window into a raster of a chosen size and depth, and that raster
 * into a file. AP_CollectVisibleSheets comes first and yields the sheet list, world box, pixel
 * size and single-image flag that a caller passes on in a request. AP_SaveWindowImage checks the
 * file type, hands the request to AP_RenderToRaster and writes what comes back. Rendering either
 * copies the raster of a lone image or draws off screen through the window's own drawing context,
 * whose state is shared with normal painting and so is put back on each exit.
 */
#include "app/ap_window_image.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"

namespace {

// Stores the code and returns 0, so a caller can set the error and leave in one statement.
int Fail(int code) {
  UT_LastError = code;
  return 0;
}

bool IsImageKind(int kind) {
  return kind == OB_KIND_CELL_ARRAY || kind == OB_KIND_TILE_ARRAY;
}

// The drawable objects of a sheet (its object list).
std::vector<OB_Object*> SheetObjects(OB_Sheet* sheet) {
  std::vector<OB_Object*> out;
  void** array = nullptr;
  int count = 0;
  // The model's calls answer 0 for success. A failed listing gives an empty vector, which callers
  // cannot tell from an empty sheet.
  if (OB_ListObjects(sheet, &array, &count) == 0 && array) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<OB_Object*>(array[i]));
  }
  std::free(array);
  return out;
}

// Selected objects lose their marks while drawn: unselected here and
// selected again by Restore.
struct Unselected {
  std::vector<OB_Object*> objects;
  // A sheet is expanded into its objects by recursion; a record whose kind cannot be read is
  // passed over.
  void Take(void* record) {
    int kind = 0;
    if (OB_GetObjectKind(record, &kind) != 0) return;
    if (kind == OB_KIND_SHEET) {
      for (OB_Object* o : SheetObjects(static_cast<OB_Sheet*>(record))) Take(o);
      return;
    }
    auto* object = static_cast<OB_Object*>(record);
    int state = 0;
    // Only objects found selected are remembered, so Restore never selects one that was not
    // selected before.
    if (OB_GetSelectState(object, &state) == 0 && state == 1) {
      OB_UnselectObject(object);
      objects.push_back(object);
    }
  }
  void Restore() {
    for (OB_Object* o : objects) OB_SelectObject(o);
    // Clearing the list makes a second Restore do nothing, which matters because the closing step
    // of a render calls it again after the loop has.
    objects.clear();
  }
};

}  // namespace

int AP_GetImageObjectSize(OB_Object* object, int* width, int* height) {
  if (!object || !width || !height) return 0;
  void* record = OB_KindRecord(object);
  if (!record) return 0;
  if (object->kind == OB_KIND_CELL_ARRAY) {
    const OB_CellArrayGeometry& g = static_cast<HV_CellArrayObject*>(record)->geometry;
    int h = 0, w = 0, bits = 0, format = 0, xr = 0, yr = 0;
    // RAS_GetInfo fills height before width. Without a raster, or when its information cannot be
    // read, the array's cell counts serve as the size.
    if (g.raster && RAS_GetInfo(g.raster, &h, &w, &bits, &format, &xr, &yr)) {
      *width = w;
      *height = h;
    } else {
      *width = g.nx;
      *height = g.ny;
    }
  } else if (object->kind == OB_KIND_TILE_ARRAY) {
    const OB_TileArrayGeometry& g = static_cast<HV_TileArrayObject*>(record)->geometry;
    *width = g.pathCells;
    *height = g.lineCells;
  } else {
    return 0;
  }
  // The outputs are already written here, so they may hold a zero or negative size when the answer
  // is 0.
  return *width > 0 && *height > 0 ? 1 : 0;
}

int AP_CollectVisibleSheets(OB_Window* window, OB_Sheet*** sheets, int* count, float* box,
                            int boxGiven, int* single, int* width, int* height) {
  // Outputs are cleared before the checks, so a caller may free *sheets after any failure.
  if (sheets) *sheets = nullptr;
  if (count) *count = 0;
  if (single) *single = 0;
  if (!window || !sheets || !count || !box || !width || !height) return Fail(AP_IMAGE_NO_SHEETS);
  int all = 0;
  if (OB_GetSheetCount(window, &all) != 0 || all == 0) return Fail(AP_IMAGE_NO_SHEETS);
  OB_Sheet** visible = nullptr;
  int n = 0;
  if (OB_ListVisibleSheets(window, &visible, &n) != 0 || n == 0 || !visible) {
    std::free(visible);
    return Fail(AP_IMAGE_NO_VISIBLE);
  }
  int drawable = 0;
  OB_Object* only = nullptr;
  bool haveBox = false;
  float union_[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    std::vector<OB_Object*> objects = SheetObjects(visible[i]);
    drawable += static_cast<int>(objects.size());
    // Ends up as the first object of the last sheet that holds any; it means "the only object"
    // just when drawable is 1, which is tested below.
    if (!objects.empty()) only = objects.front();
    if (objects.empty()) continue;
    UT_Point lo{}, hi{};
    // A sheet without a readable extent still counts as drawable but adds nothing to the box.
    if (OB_GetObjectExtentInWindow(visible[i], &lo, &hi) != 0) continue;
    if (!haveBox) {
      union_[0] = lo.x, union_[1] = lo.y, union_[2] = hi.x, union_[3] = hi.y;
      haveBox = true;
    } else {
      union_[0] = std::min(union_[0], lo.x);
      union_[1] = std::min(union_[1], lo.y);
      union_[2] = std::max(union_[2], hi.x);
      union_[3] = std::max(union_[3], hi.y);
    }
  }
  if (drawable == 0) {
    std::free(visible);
    return Fail(AP_IMAGE_NOTHING_DRAWN);
  }
  if (!boxGiven) {
    // There are objects but none gave an extent, so no box can be made from them.
    if (!haveBox) {
      std::free(visible);
      return Fail(AP_IMAGE_NOTHING_DRAWN);
    }
    float margin = 0;
    OB_LengthFromDevice(window, &margin, 4.0f);
    box[0] = union_[0] - margin;
    box[1] = union_[1] - margin;
    box[2] = union_[2] + margin;
    box[3] = union_[3] + margin;
  }
  // Pixels of the box at the window's current zoom.
  float perPixel = 0;
  // Length of one device pixel in window units. With 0.02 per pixel, a box 8 wide gives 8 / 0.02 =
  // 400 pixels. A very thin box still gets 1 pixel, and without a positive scale the caller's
  // width and height stay.
  OB_LengthFromDevice(window, &perPixel, 1.0f);
  if (perPixel > 0) {
    *width = std::max(1, static_cast<int>(std::lround(std::fabs(box[2] - box[0]) / perPixel)));
    *height = std::max(1, static_cast<int>(std::lround(std::fabs(box[3] - box[1]) / perPixel)));
  }
  // The image's own size replaces the zoom-dependent one, so a lone image can be copied pixel for
  // pixel; the box is left as computed.
  if (drawable == 1 && only && IsImageKind(only->kind)) {
    int w = 0, h = 0;
    if (AP_GetImageObjectSize(only, &w, &h)) {
      *width = w;
      *height = h;
      if (single) *single = 1;
    }
  }
  *sheets = visible;
  *count = n;
  UT_LastError = 0;
  return 1;
}

int AP_RenderToRaster(const AP_RenderRequest* r) {
  if (!r || !r->out || !r->objects || r->count <= 0 || r->width <= 0 || r->height <= 0) return 0;
  *r->out = nullptr;
  if (r->error) *r->error = 0;

  // One image: its raster is copied, brought to the depth and the size.
  if (r->single && r->count == 1) {
    void* record = r->objects[0];
    int kind = 0;
    // The request may name the image itself or the sheet holding it. A sheet is unwrapped only if
    // it has exactly one object; otherwise record becomes null and the normal drawing below takes
    // over.
    if (OB_GetObjectKind(record, &kind) == 0 && kind == OB_KIND_SHEET) {
      std::vector<OB_Object*> objects = SheetObjects(static_cast<OB_Sheet*>(record));
      record = objects.size() == 1 ? objects.front() : nullptr;
    }
    auto* object = static_cast<OB_Object*>(record);
    if (object && object->kind == OB_KIND_CELL_ARRAY) {
      auto* cells = static_cast<HV_CellArrayObject*>(OB_KindRecord(object));
      // A tile array, or a cell array without a raster, also falls through to drawing.
      if (cells && cells->geometry.raster) {
        RAS_Raster* copy = RAS_Clone(cells->geometry.raster);
        if (!copy) return 0;
        // Depth and size are changed on the clone, so the object's own raster is untouched. This
        // path returns before any drawing context is looked up.
        if (!RAS_ConvertDepth(copy, r->bits, 3, nullptr) ||
            !RAS_Resize(copy, r->width, r->height, 0)) {
          RAS_Release(copy);
          return 0;
        }
        *r->out = copy;
        return 1;
      }
    }
  }

  OB_Window* window = r->window;
  if (!window) AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = AP_GetWindowData(window);
  DID_Context* ctx = data ? data->DrawingContext : nullptr;
  if (!ctx) return 0;

  // The box: the given one or the objects' union in window coordinates.
  float box[4];
  if (r->box) {
    std::copy(r->box, r->box + 4, box);
  } else {
    // Objects without an extent are skipped; if none has one, the render stops before anything is
    // borrowed.
    bool have = false;
    for (int i = 0; i < r->count; ++i) {
      UT_Point lo{}, hi{};
      if (OB_GetObjectExtentInWindow(r->objects[i], &lo, &hi) != 0) continue;
      if (!have) {
        box[0] = lo.x, box[1] = lo.y, box[2] = hi.x, box[3] = hi.y;
        have = true;
      } else {
        box[0] = std::min(box[0], lo.x), box[1] = std::min(box[1], lo.y);
        box[2] = std::max(box[2], hi.x), box[3] = std::max(box[3], hi.y);
      }
    }
    if (!have) return 0;
  }
  const float boxWidth = std::fabs(box[2] - box[0]);
  // Written as a negated comparison so that a NaN size is refused along with zero.
  if (!(boxWidth > 0) || !(std::fabs(box[3] - box[1]) > 0)) return 0;

  // What is borrowed and given back on every return: the window's
  // properties, the context's view, background and target.
  const OB_WindowProperties keptWindow = window->properties;
  const double keptView[5] = {ctx->viewWidth, ctx->viewCentreX, ctx->viewCentreY,
                              ctx->realDeviceWidth, ctx->realDeviceHeight};
  int keptBackground[3] = {255, 255, 255};
  DID_GetBackgroundColor(ctx, &keptBackground[0], &keptBackground[1], &keptBackground[2]);
  DID_Buffer keptTarget = nullptr;
  int keptKind = 0;
  DID_GetTarget(ctx, &keptTarget, &keptKind);
  DID_Buffer buffer = nullptr;
  // These flags and the buffer pointer tell finish how far the setup got, so it undoes only the
  // steps that happened.
  bool drawing = false;
  bool targetChanged = false;
  Unselected unselected;
  // Every return from here on must go through finish. The old target is selected before the
  // off-screen buffer is destroyed, so the context is not left pointing at a destroyed buffer, and
  // the view is set once that target is back.
  auto finish = [&](int result) {
    unselected.Restore();
    if (targetChanged) DID_SelectTarget(ctx, keptTarget, keptKind);
    DID_SetBackgroundColor(ctx, keptBackground[0], keptBackground[1], keptBackground[2]);
    DID_SetView(ctx, keptView[0], keptView[1], keptView[2], keptView[3], keptView[4], nullptr, 1);
    if (drawing) WSYS_EndDraw(window, 0);
    if (buffer) DID_DestroyOffscreen(ctx, buffer);
    window->properties.viewWidth = keptWindow.viewWidth;
    window->properties.viewCenter[0] = keptWindow.viewCenter[0];
    window->properties.viewCenter[1] = keptWindow.viewCenter[1];
    // The next paint applies the window's own view again.
    window->state |= OB_WINDOW_VIEW_CHANGED;
    if (!result && *r->out) {
      RAS_Release(*r->out);
      *r->out = nullptr;
    }
    return result;
  };

  // The view is given as a width and a centre. Box {2, 1, 10, 5} gives width 8 and centre (6, 3);
  // at 800 pixels wide that is 100 pixels per unit. The box's height affects only the centre.
  const double cx = (box[0] + box[2]) / 2.0, cy = (box[1] + box[3]) / 2.0;
  if (!DID_SetView(ctx, boxWidth, cx, cy, r->width, r->height, nullptr, 1)) return finish(0);
  WSYS_BeginDraw(window, 0);
  drawing = true;
  const double w = r->width, h = r->height;
  if (!DID_CreateOffscreen(ctx, nullptr, nullptr, &w, &h, DID_TARGET_OFFSCREEN, &buffer) ||
      !buffer) {
    if (r->error) *r->error = 1;
    return finish(0);
  }
  if (DID_SelectTarget(ctx, buffer, DID_TARGET_OFFSCREEN) != 1) return finish(0);
  targetChanged = true;
  // The same view is stated again with the off-screen buffer as target, so the drawing does not
  // depend on what the switch did to it.
  if (!DID_SetView(ctx, boxWidth, cx, cy, r->width, r->height, nullptr, 1)) return finish(0);
  const int* bg = r->background;
  const int white[3] = {255, 255, 255};
  if (!bg) bg = white;
  DID_EraseBackground(ctx);
  DID_SetBackgroundColor(ctx, bg[0], bg[1], bg[2]);
  // The rectangle spans the full requested pixel size, so the whole picture starts in the
  // background colour.
  UT_Point a{0, 0}, b{static_cast<float>(r->width), static_cast<float>(r->height)};
  DID_EraseRect(ctx, &a, &b, 0);

  // Marks are removed and given back one object at a time. If a draw fails in between, finish
  // restores the ones still taken.
  for (int i = 0; i < r->count; ++i) {
    unselected.Take(r->objects[i]);
    // Mode 2: the view set here stays; the window's own is not applied.
    if (OB_DrawObject(ctx, r->objects[i], 2, 0, 1, nullptr, 0) != 0) return finish(0);
    unselected.Restore();
  }
  int errorFlag = 0;
  RAS_Raster* raster = nullptr;
  // Height is passed before width. The capture must run while the off-screen buffer is still the
  // target, hence before finish.
  if (DID_CaptureImage(ctx, nullptr, 0, r->height, r->width, r->bits, &raster, &errorFlag) != 1 ||
      !raster) {
    if (r->error && errorFlag) *r->error = 1;
    // A raster delivered along with a failure is released here, since *r->out does not hold it yet
    // and finish would not see it.
    if (raster) RAS_Release(raster);
    return finish(0);
  }
  *r->out = raster;
  return finish(1);
}

int AP_SaveWindowImage(const AP_WindowImageRequest* q) {
  if (!q || !q->window || !q->path || !q->sheets || q->count <= 0) return 0;
  int libraryType = -1;
  // Type and depth are checked before rendering, so an impossible combination is refused without
  // drawing or touching the path.
  if (!RAS_LibraryFileType(q->outputFlag, q->subType, &libraryType) || libraryType < 0) return 0;
  if (!RAS_FormatSupportsDepth(libraryType, q->bits)) return 0;
  RAS_Raster* raster = nullptr;
  // Zero initialisation leaves background and error null: the picture gets a white ground and
  // device failures show only as a 0 result.
  AP_RenderRequest render{};
  render.window = q->window;
  // The renderer takes untyped records and reads the kind of each, so the sheet array can be
  // passed as it is.
  render.objects = reinterpret_cast<void**>(q->sheets);
  render.count = q->count;
  render.single = q->single;
  render.box = q->box;
  render.width = q->width;
  render.height = q->height;
  render.bits = q->bits;
  render.out = &raster;
  if (!AP_RenderToRaster(&render) || !raster) return 0;
  const int saved = RAS_SaveFile(raster, q->path, libraryType, q->resolution, q->bits);
  // The raster belongs to this function and is released whether or not the write succeeded.
  RAS_Release(raster);
  // A failed write leaves no file behind.
  if (!saved) unlink(q->path);
  return saved ? 1 : 0;
}
