// The drawing context: one record per window (or magnifier) through which the
// device-independent drawing layer reaches a device. Its first part is the
// table of 62 device slots that a device fills when it opens; the rest holds
// the transforms, clip lists, drawing target, colours and pattern cache that
// the drawing routines work with.
//
// Results: 1 for success, 0 for failure with a code of DID_Error in
// UT_LastError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/ob_geometry.h"
#include "geom/ut_geom.h"

struct DID_Context;
struct DID_Cubic;
struct DID_PatternTable;
struct DID_RasterTransparency;
struct HV_ArcObject;
struct HV_PolylineObject;
struct HV_PolymarkerObject;
struct IMG_ColorMap;
struct IMG_Image;
struct IMG_Options;
struct OB_ColorEntry;
struct OB_FillAttributes;
struct OB_LineAttributes;
struct OB_Point;
struct RAS_Raster;

// Error codes of the drawing layer and its devices.
enum DID_Error : int {
  DID_ERR_MEMORY = 4000,         // out of memory, or a drawing slot that failed
  DID_ERR_MISSING_SLOT = 4001,   // a device left empty a slot it must provide
  DID_ERR_NO_CONTEXT = 4002,     // no drawing context given
  DID_ERR_NO_DEVICE = 4006,      // the context has no device state
  DID_ERR_DEGENERATE = 4007,     // degenerate back-buffer rectangle or buffer transfer
  DID_ERR_SCALE = 4008,          // back-buffer scale not above 0
  DID_ERR_NO_TARGET = 4010,      // no off-screen target to leave, or no memory DC
  DID_ERR_SIZE_LIMIT = 4019,     // pattern image or device point limit exceeded
  DID_ERR_PATTERN_CELL = 4020,   // pattern cell degenerate in device space
  DID_ERR_PATTERN_COUNT = 4021,  // pattern table size not above 0
  DID_ERR_NO_PATTERN_TABLE = 4022,
  DID_ERR_PATTERN_IMAGE = 4023,  // pattern image of zero width or height
  DID_ERR_NO_PATTERN = 4024,
};

// What a context draws into.
enum DID_TargetKind : int {
  DID_TARGET_WINDOW = 0,
  DID_TARGET_BITMAP = 1,       // the device bitmap (back buffer)
  DID_TARGET_OFFSCREEN = 3,    // an off-screen buffer drawn at its own size (pattern buffers)
  DID_TARGET_SPRITE_MASK = 4,  // an off-screen buffer used as sprite mask: every colour black
  DID_TARGET_PRINT = 5,        // the print device context
  DID_TARGET_DEVICE_SIZED = 6  // an off-screen buffer drawn at device size
};

enum : int {
  DID_SLOT_COUNT = 65,
  DID_MAX_CLIP_RECTS = 10,
  DID_PATTERN_TABLE_SIZE = 50,
};

// An opaque handle of the device's window system: a window, a device context
// or a palette. The drawing layer only hands it on.
typedef void* DID_Handle;
// An off-screen buffer made by slot 1; opaque to the drawing layer.
typedef void* DID_Buffer;

// A rectangle of two corners (x1, y1) and (x2, y2), world or device units.
struct DID_Rect {
  float x1, y1, x2, y2;
};

// The placeholder bar of a text too small to read, for slot 63: two or
// five world points, drawn in the line DID_DrawText gives it (thin, solid,
// in the text's colour, its device height as the width).
struct DID_TextBar {
  OB_ColorEntry* colour;
  float width;
  int32_t count;
  OB_Point points[5];
};

// One glyph of a text for slot 65: `count` runs of three ints {row, first
// column, column after the last}, counted from device pixel (x, y) and lying
// within `width` columns and `height` rows from it. A glyph of at most 8
// columns and 8 rows may also give its pixels as `bits` (bit 8 * row +
// column set for each pixel of its runs), which the device may paint
// instead of the runs; 0 when it does not.
struct DID_GlyphRows {
  const int* runs;
  int count;
  int x, y;
  int width, height;
  uint64_t bits;
};

// The 62 device slots, in slot order (slot n is the n-th member). Every slot
// but 8 and 9 takes the context first; results are 1 for success, 0 for
// failure. An empty slot means there is nothing to do; only slots 26, 41, 44
// and 61 must be filled, and DID_SetDeviceSlots refuses a device without them.
// Real coordinates are world units unless a slot says device.
struct DID_DeviceSlots {
  // 1: makes an off-screen buffer over the device rectangle (x1, y1)-(x2, y2)
  // (whole numbers held as reals) filled according to `kind`.
  int (*CreateOffscreen)(DID_Context* ctx, double x1, double y1, double x2, double y2, int kind,
                         DID_Buffer* out);
  // 2: composes an animation frame onto the window from a background, sprite,
  // sprite mask, overlay and overlay mask buffer; (dx, dy) is the sprite's
  // displacement in device pixels.
  int (*ComposeFrame)(DID_Context* ctx, DID_Buffer background, DID_Buffer sprite,
                      DID_Buffer spriteMask, DID_Buffer overlay, DID_Buffer overlayMask, int mode,
                      int dx, int dy);
  // 3: draws an arc, circle or ellipse record.
  int (*DrawConic)(DID_Context* ctx, const HV_ArcObject* arc, int extra);
  // 4: draws one cubic group (start, control, control, end).
  int (*DrawPolybezier)(DID_Context* ctx, const DID_Cubic* cubic, int extra);
  // 5: answers 0; no caller.
  int (*ReservedAnswerZero)(DID_Context* ctx);
  // 6: outlines a world box {x1, y1, x2, y2} (box display).
  int (*DrawHighlightBox)(DID_Context* ctx, const float* box);
  // 7: a small mark around each of `count` world points given as x, y pairs.
  int (*DrawPointMarks)(DID_Context* ctx, const float* xy, int count);
  // 8: frees a tile's device data; handed to tile records, not called
  // through the context.
  void (*FreeCellData)(void* data);
  // 9: copies a tile's device data; handed to tile records like slot 8.
  void* (*CopyCellData)(const void* data);
  // 10: glyph spans {x1, y1, x2, y2} of 16-bit pixels, offset by the
  // character origin (x, y).
  int (*DrawSpans)(DID_Context* ctx, int count, const int16_t* spans, int16_t x, int16_t y);
  // 11: erases the window background.
  int (*EraseBackground)(DID_Context* ctx);
  // 12: frees the animation memory DC and what is selected in it.
  int (*ReleaseGdiObjects)(DID_Context* ctx);
  // 13: copies the cached buffer to the window, at (x, y) or over the clip box.
  int (*BlitBackBuffer)(DID_Context* ctx, int x, int y);
  // 14: the window's device context becomes the drawing surface again.
  int (*UseWindowDC)(DID_Context* ctx);
  // 15: as slot 12; no caller.
  int (*ReleaseGdiObjects2)(DID_Context* ctx);
  // 16: makes the device bitmap (back buffer) for the world rectangle p-q at
  // `scale`, `width` x `height` device pixels.
  int (*CreateBackBuffer)(DID_Context* ctx, const UT_Point* p, const UT_Point* q, double scale,
                          double width, double height);
  // 17: copies base, then mask or sprite, into a new buffer and optionally
  // an image; no caller through the context.
  int (*CloneOffscreen)(DID_Context* ctx, DID_Buffer base, DID_Buffer sprite, DID_Buffer mask,
                        int width, int height, IMG_Image** out);
  // 18: destroys an off-screen buffer.
  void (*DestroyOffscreen)(DID_Context* ctx, DID_Buffer buffer);
  // 19: closes the device and frees its state.
  int (*Close)(DID_Context* ctx);
  // 20: frees the device's cached whole-window buffer.
  int (*ReleaseCachedOffscreen)(DID_Context* ctx);
  // 21: releases the back buffer's device contexts; the window is drawn into again.
  int (*ReleaseDCs)(DID_Context* ctx);
  // 22: no caller.
  int (*ReservedEmpty)(DID_Context* ctx);
  // 23: fills the device rectangle between two corners with the background colour.
  int (*FillRect)(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2);
  // 24: end of one object's output.
  int (*Flush)(DID_Context* ctx);
  // 25: no caller.
  int (*ReservedAfterFlush)(DID_Context* ctx);
  // 26, required: 1 when a window device context is bound.
  int (*HasDC)(DID_Context* ctx);
  // 27: the device's palette.
  int (*GetPalette)(DID_Context* ctx, DID_Handle* palette);
  // 28: how far the window reaches past the screen, its parent or a covering
  // window, per side; each output may be null.
  int (*GetOverhang)(DID_Context* ctx, int* left, int* right, int* top, int* bottom);
  // 29: realizes the device palette.
  int (*RealizePalette)(DID_Context* ctx);
  // 30: draws an image over a quadrilateral: origin (device) and per column
  // and per row device steps; the override colour applies when the flag is 1.
  int (*DrawImageInQuad)(DID_Context* ctx, IMG_Image* image, double originX, double originY,
                         const float* columnX, const float* columnY, const float* rowX,
                         const float* rowY, int r, int g, int b, int overrideFlag);
  // 31: draws a polygon set with per-vertex edge flags.
  int (*DrawPolygonSet)(DID_Context* ctx, const HV_PolylineObject* polyline, int extra);
  // 32: draws `count` world points as a polyline of kind 0 open, 1 disjoint
  // pairs, 2 closed or 3 polygon set.
  int (*DrawPolygon)(DID_Context* ctx, const OB_Point* points, int count, int polylineKind,
                     int interiorStyle, int edgeFlag, int extra);
  // 33: draws a polymarker; marker sizes scale with `referenceLength`.
  int (*DrawMarkers)(DID_Context* ctx, const HV_PolymarkerObject* markers, double referenceLength,
                     int extra);
  // 34: answers 1; no caller.
  int (*ReservedAnswerOne)(DID_Context* ctx);
  // 35: draws one tile between device corners; `deviceData` and `imageField`
  // are the tile record's fields that the device caches into.
  int (*DrawTileArray)(DID_Context* ctx, IMG_Image* image, double left, double top, double right,
                       double bottom, void** deviceData, IMG_Image** imageField,
                       const OB_ColorEntry* colour2, int rasterOp, int drawState, int extra);
  // 36: no caller.
  int (*ReservedTwoValues)(DID_Context* ctx, int value1, int value2);
  // 37: clears the window to a colour, which becomes the background colour.
  int (*ClearToColor)(DID_Context* ctx, int r, int g, int b);
  // 38: the pixel origin added to every clip region.
  int (*SetOrigin)(DID_Context* ctx, int x, int y);
  // 39: clips to one device rectangle.
  int (*SetClipRect)(DID_Context* ctx, double left, double top, double right, double bottom);
  // 40: clips to the union of 1..10 device rectangles.
  int (*SetClipRects)(DID_Context* ctx, const DID_Rect* rects, int count);
  // 41, required: binds a device context of kind 0 window, 1 bitmap or 5 print.
  int (*AttachDC)(DID_Context* ctx, DID_Handle dc, int kind);
  // 42: selects the drawing target: a buffer (or null) and a DID_TargetKind.
  int (*SelectTarget)(DID_Context* ctx, DID_Buffer buffer, int kind);
  // 43: the secondary window and its device context; with makeCurrent 1 they
  // become the device's window and drawing surface.
  int (*SetWindow)(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent);
  // 44, required: butt caps on (1) or off for this device.
  int (*SetButtCapMode)(DID_Context* ctx, int mode);
  // 45: a thin pen of the colour's own value; strokes only.
  int (*SetLinePen)(DID_Context* ctx, const OB_ColorEntry* colour, int unused);
  // 46: whether the cached buffer is cleared when it becomes the target.
  int (*SetClearOffscreenFlag)(DID_Context* ctx, int flag);
  // 47: a thin pen of the resolved colour; strokes and fills.
  int (*SetEdgePen)(DID_Context* ctx, const OB_ColorEntry* colour);
  // 48: pen and brush from the bundles, a logical operation 0..15 and a
  // pattern buffer or null.
  int (*SetFillBrush)(DID_Context* ctx, const OB_LineAttributes* line,
                      const OB_FillAttributes* fill, int rasterOp, DID_Buffer pattern);
  // 49: makes the animation memory DC.
  int (*CreateMemoryDC)(DID_Context* ctx);
  // 50: copy flag 1: copies the window into the cached buffer; otherwise
  // selects the cached buffer as the target.
  int (*SaveWindowToOffscreen)(DID_Context* ctx, int flag);
  // 51: as slot 49; no caller.
  int (*CreateMemoryDC2)(DID_Context* ctx);
  // 52: fills a glyph outline of `count` device points.
  int (*DrawGlyphPolygon)(DID_Context* ctx, const UT_IPoint* points, int count);
  // 53: deletes the device palette.
  int (*DeletePalette)(DID_Context* ctx);
  // 54: copies the back buffer around a world point into another context's
  // device, `width` x `height` pixels.
  int (*BlitOffscreenAt)(DID_Context* ctx, DID_Context* destination, const UT_Point* world,
                         double width, double height);
  // 55: the device's pixel value of each entry of a colour map.
  int (*SetColorMap)(DID_Context* ctx, IMG_ColorMap* map, uint32_t* pixels);
  // 56: makes the device's colour map current in the context.
  int (*PrepareColorMap)(DID_Context* ctx);
  // 57: draws part of a raster: source corner and source size in raster
  // pixels, destination rectangle in device pixels, transparency or null.
  int (*DrawRaster)(DID_Context* ctx, RAS_Raster* raster, double sourceX, double sourceY,
                    double sourceWidth, double sourceHeight, int x, int y, int width, int height,
                    const DID_RasterTransparency* transparency);
  // 58: draws an image; the three r, g, b colours serve the transparent form.
  int (*DrawImage)(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sourceX,
                   int sourceY, int width, int height, int destinationX, int destinationY,
                   int transparent, const uint8_t* colour1, const uint8_t* colour2,
                   const uint8_t* colour3);
  // 59: captures a world box (null: the whole device) into a new raster.
  int (*CaptureImage)(DID_Context* ctx, const float* worldBox, int passed, int height, int width,
                      int depth, RAS_Raster** out, int* errorFlag);
  // 60: the device's transform.
  int (*GetTransform)(DID_Context* ctx, UT_Transform* out);
  // 61, required: sets the background colour.
  int (*SetBackgroundColor)(DID_Context* ctx, int r, int g, int b);
  // 62: moves the window's picture by (dx, dy) device pixels within the
  // window, ignoring the clip; what comes into view keeps its old pixels
  // until it is repainted.
  int (*ScrollPicture)(DID_Context* ctx, int dx, int dy);
  // 63: placeholders of texts too small to read, in order: each bar's
  // points as an open polyline in the pen of its line, drawn as setting a
  // hollow fill with a visible edge of that line under `rasterOp` and then
  // slot 32 would draw them. The number of bars drawn, from the first; the
  // device leaves the bar after them to those two calls, and the rest to
  // the caller.
  int (*DrawTextBars)(DID_Context* ctx, const DID_TextBar* bars, int count, int rasterOp);
  // 64: a text's glyph rows as slot 10 draws them once a hollow fill with
  // a visible edge of `line` is set under `rasterOp`, without that set-up.
  // With no rows it only answers whether it takes this line's rows: 1 when
  // it does, -1 when it leaves them to the set-up and slot 10.
  int (*DrawTextRows)(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp, int count,
                      const int16_t* rows, int16_t x, int16_t y);
  // 65: a text's glyphs, each glyph's runs at its own place, as slot 64
  // draws rows for a line that it answers 1 for: 1 when drawn, 0 when not
  // (nothing drawn), as for a line it would not take rows of.
  int (*DrawTextGlyphs)(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp,
                        const DID_GlyphRows* glyphs, int count);
};

static_assert(sizeof(DID_DeviceSlots) == DID_SLOT_COUNT * sizeof(void (*)()),
              "one function pointer per device slot");

// What the last composition with a clip (DID_ComposeTransform) left in the
// context and handed to slot 40.
struct DID_LastCompose {
  uint32_t changes;  // the context's viewChanges once it was done
  int32_t count;     // rectangles handed to slot 40; 0 when none is kept
  int32_t targetKind;
  const UT_Transform* current;
  UT_Transform object, clip, result;  // the transforms given, the one composed
  DID_Rect device[DID_MAX_CLIP_RECTS];
};

struct DID_Context {
  DID_DeviceSlots slots;

  int targetKind;   // DID_TargetKind
  int deviceWidth;  // pixel size of the current target
  int deviceHeight;
  DID_Buffer targetBuffer;  // drawn into when the target kind is not 0

  UT_Transform* current;  // world to device, used by every drawing routine
  UT_Transform windowView;
  UT_Transform bitmapView;
  UT_Transform inverseView;  // device to world for the window target
  UT_Transform windowBase;   // the window view as set, before object transforms
  UT_Transform bitmapBase;

  DID_Rect windowClip[DID_MAX_CLIP_RECTS];
  DID_Rect windowMappedClip[DID_MAX_CLIP_RECTS];
  DID_Rect bitmapClip[DID_MAX_CLIP_RECTS];
  DID_Rect bitmapMappedClip[DID_MAX_CLIP_RECTS];
  DID_Rect* currentClip;  // the rectangles objects are culled against
  int clipCount;          // 1..10

  int lowerBoundX;  // smallest device coordinates of a window-target clip rectangle
  int lowerBoundY;

  // While deviceLimitCount > 0, every clip applied to the window target is
  // cut to the union of these device rectangles (x1 < x2, y1 < y2).
  DID_Rect deviceLimit[DID_MAX_CLIP_RECTS];
  int deviceLimitCount;

  int boxDisplay;     // 1: every drawn object's box is outlined afterwards
  void* deviceState;  // the device's own record, freed by slot 19

  int overrideFlags;       // non-zero: every colour is drawn as the override colour
  int overrideColor[3];    // r, g, b
  int backgroundColor[3];  // r, g, b
  int thinLine;            // non-zero: every edge with the thinnest pen

  double viewWidth;  // the view last given to DID_SetView
  double viewCentreX;
  double viewCentreY;
  double realDeviceWidth;
  double realDeviceHeight;

  DID_PatternTable* patterns;  // pattern-brush cache, DID_PATTERN_TABLE_SIZE entries
  int deviceDepth;             // bits per pixel, never below 8
  int deviceFlag;              // 1 once a device has opened
  IMG_ColorMap* colorMap;      // colour map the device uses for images
  int colorMapShared;          // 1: the colour map is not freed with the context

  int worldClipBoxSet;
  float worldClipBox[4];  // x1 <= x2, y1 <= y2; clip rectangles are clamped into it

  int dpiX;
  int dpiY;
  int lineStyleVariant;  // selects the device's alternate dash tables
  double dashScale;      // above 0: dash lengths are multiplied by it

  // Counts the changes to what a composition reads and writes: the target,
  // the views, the clip lists, the clip box, the lower bounds, the device
  // limit and the slots. Every routine of the drawing layer that changes
  // one of them counts it (DID_NoteViewChange).
  uint32_t viewChanges;
  // While nothing was counted since, composing the same transforms again
  // would leave the context as it stands and hand slot 40 the same
  // rectangles: the window's sheets mostly share their placement, and each
  // is composed in turn.
  DID_LastCompose lastCompose;
};

// Allocation hooks that DID_Start may install.
typedef void* (*DID_AllocHook)(size_t size);
typedef void (*DID_FreeHook)(void* block);

// Installs the allocation hooks (either may be null). Called once at
// start-up before any context exists. Always 1. The degree tables of the
// curve routines are built by those routines on first use.
int DID_Start(DID_AllocHook allocate, DID_FreeHook release);
// Fills the object model's text metrics table with the drawing layer's text
// layout; DID_Start does it.
void DID_InstallTextMetrics(void);
// Nothing to do at exit; 1.
int DID_Shutdown(void);

// A zero-filled block from the allocate hook or the heap; null with 4000.
// `source` and `line` name the calling site only.
void* DID_Alloc(size_t size, const char* source, int line);
// Ignores null; the free hook or the heap.
void DID_Free(void* block, const char* source, int line);

// Creates a context in its initial state (window target, identity
// transforms, one empty clip rectangle, a pattern table, empty slots).
// 0 with *out null and 4000 when memory runs out.
int DID_Init(DID_Context** out);
// Destroys the pattern table, frees the colour map unless shared, closes the
// device (slot 19) and frees the context. Slot 19's result, or 1; 0 with 4002
// for null.
int DID_Term(DID_Context* ctx);

// A device's open routine installs its slots here. The device is refused (0
// with 4001, slots untouched) unless it provides slots 26, 41, 44 and 61,
// which their forwarders call without a fallback.
int DID_SetDeviceSlots(DID_Context* ctx, const DID_DeviceSlots* slots);
