// The Windows drawing device: fills the device slots of a drawing context
// with GDI calls. One device record per context, bound to a window and its
// device context; targets switch between the window, the device bitmap (back
// buffer), off-screen buffers and the print DC.
//
// Results: 1 for success, 0 for failure with a DID_Error code in
// UT_LastError where a step says so.
#pragma once

#include <cstdint>

#include "DID/draw/did_context.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

struct DIDW_PaletteSlotRef;
struct OB_MarkerAttributes;
struct OB_PolylineGeometry;

enum : int {
  DIDW_POINT_BUFFER = 14336,  // points of the shared point buffer
  DIDW_HATCH_COUNT = 7,
  DIDW_PEN_STYLES = 10,
};

// A hatch of the fill bundles: GDI hatch style, or style 7 with the 8 x 8
// one-bit grey pattern.
struct DIDW_HatchEntry {
  int style;
  HBITMAP bitmap;
};

// The bitmap of an off-screen buffer and what its DC held before.
struct DIDW_BitmapHolder {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

// An off-screen buffer (slot 1); opaque to the drawing layer.
struct DIDW_Offscreen {
  HDC dc;
  double left, top;
  double width, height;
  DIDW_BitmapHolder* holder;
};

// Device data a tile keeps between draws: the device rectangle and visible
// part of the last draw and the image scaled for it (owned).
struct DIDW_CellData {
  double rect[4];  // left, top, right, bottom after ordering
  int visible[4];  // the rectangle clamped to the device
  int valid;       // 1 once a draw filled the fields
  IMG_Image* scaled;
};

struct DIDW_Device {
  int displayDepth;
  int displayDepth2;  // the same value; images read this one
  HDC drawDC;         // every primitive draws here
  HDC animationDC;    // slots 49 and 51
  HWND secondaryWindow;
  HDC secondaryDC;       // target kind 1 draws here; the back buffer is compatible with it
  int secondaryFetched;  // 1 when the device fetched the secondary DC itself
  HBITMAP backBitmap;
  HDC backDC;
  DIDW_Offscreen* cached;  // whole-device buffer of slot 50
  DIDW_Offscreen* spare;   // a released whole-device buffer kept for the next one
  HBRUSH eraseBrush;       // of eraseColour, kept between erases (freed on close)
  COLORREF eraseColour;
  int backWidth, backHeight;
  int edgeFlag, fillFlag;
  COLORREF background;
  COLORREF current;  // last colour converted for a pen or brush
  // The interior colour the last fill set up (slot 48): a fill whose
  // outline lies on one line is stroked in it.
  COLORREF fillColour;
  IMG_ColorMap* colorMap;
  int colorMapPrepared;
  int paletteMode;
  DIDW_PaletteSlotRef* paletteSlots;
  int paletteSlotCount, paletteSlotCapacity;
  DIDW_HatchEntry* hatches;  // DIDW_HATCH_COUNT entries
  int paletteColors;         // 2, 16 or 256 on palette displays, else 0
  DWORD endCaps[DIDW_PEN_STYLES];
  DWORD joins[DIDW_PEN_STYLES];
  HDC windowDC;
  // The shared point buffer, DIDW_POINT_BUFFER points and their types
  // (PT_MOVETO or PT_LINETO), in one block of its own: each drawing writes
  // the points it reads, so the block is never cleared, and only the pages
  // that drawings reach are ever touched.
  POINT* points;
  BYTE* types;
  HWND window;
  HDC printDC;
  int clipLeft, clipTop, clipRight, clipBottom;
  // The clip last selected into drawDC: its pixel rectangles and the DC's
  // clip number right after, so that selecting the same clip again, while
  // nothing else changed the DC's clip, costs nothing.
  HDC clipDC;
  uint64_t clipSerial;
  int clipCount;
  RECT clipRects[DID_MAX_CLIP_RECTS];
  // The device rectangles, origin and rounding that made the clip selected
  // last, with the clip box they gave: the sheets of a window mostly ask for
  // the same clip one after another, and the same request into the DC that
  // still holds its clip is answered without working out its pixels again.
  struct {
    int count;  // 0: none
    double coords[4 * DID_MAX_CLIP_RECTS];
    int originX, originY;
    bool rounded;
    int left, top, right, bottom;
  } clipAsked;
  // Regions the clips are built in before they are selected, kept between
  // clips (freed on close).
  HRGN clipRegion, clipPart;
  int originX, originY;
  HBITMAP lastOffscreen;  // bitmap of the buffer slot 1 made last; captures read it
  HPEN edgePen;           // the edge pen made last, recoloured while drawDC holds it
  HBRUSH fillBrush;       // the solid fill brush made last, recoloured while drawDC holds it
  // Set while that pen or brush is selected nowhere, kept by the device for
  // the next edge or fill (freed on close).
  bool edgePenKept, fillBrushKept;
  // What slot 64 answered when last asked about a text's line: the line,
  // its colour entry and the DC, and the colour the line's rows paint in
  // (null line when it left them to the pen).
  const OB_LineAttributes* rowsLine;
  const OB_ColorEntry* rowsLineColour;
  HDC rowsDC;
  COLORREF rowsColour;
  // The last DC found to be a raster display for a text's rows: a DC keeps
  // the kind it was made as, and a handle is never given to another DC.
  HDC rasterDisplayDC;
};

// ---- Opening, closing, targets (didw_open.cpp) ------------------------------

// Creates the device of `ctx` on `window` and its `dc` (the window's
// background colour given), fills the slots. The maximum colour count is
// accepted and not used.
int DIDW_Open(DID_Context* ctx, HWND window, HDC dc, COLORREF background, int reserved,
              int maxColors);
int DIDW_Close(DID_Context* ctx);
// ReleaseDC for DCs the user interface fetched itself: 0 for a null DC.
int DIDW_ReleaseDC(HWND window, HDC dc);
// The device record of a context, or null with 4002 / 4006.
DIDW_Device* DIDW_GetDevice(DID_Context* ctx);

int DIDW_SelectTarget(DID_Context* ctx, DID_Buffer buffer, int kind);
int DIDW_AttachDC(DID_Context* ctx, DID_Handle dc, int kind);
int DIDW_SetWindow(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent);
int DIDW_UseWindowDC(DID_Context* ctx);
int DIDW_HasDC(DID_Context* ctx);
int DIDW_GetOverhang(DID_Context* ctx, int* left, int* right, int* top, int* bottom);
int DIDW_GetTransform(DID_Context* ctx, UT_Transform* out);

// ---- Surfaces (didw_surface.cpp) --------------------------------------------

int DIDW_CreateOffscreen(DID_Context* ctx, double x1, double y1, double x2, double y2, int kind,
                         DID_Buffer* out);
void DIDW_DestroyOffscreen(DID_Context* ctx, DID_Buffer buffer);
int DIDW_CloneOffscreen(DID_Context* ctx, DID_Buffer base, DID_Buffer sprite, DID_Buffer mask,
                        int width, int height, IMG_Image** out);
int DIDW_CreateBackBuffer(DID_Context* ctx, const UT_Point* p, const UT_Point* q, double scale,
                          double width, double height);
int DIDW_ReleaseDCs(DID_Context* ctx);
int DIDW_BlitBackBuffer(DID_Context* ctx, int x, int y);
int DIDW_ScrollPicture(DID_Context* ctx, int dx, int dy);
int DIDW_SaveWindowToOffscreen(DID_Context* ctx, int flag);
// Drops the whole-device buffer; its storage is kept as the spare that the
// next one of the same size reuses.
int DIDW_ReleaseCachedOffscreen(DID_Context* ctx);
// Releases the whole-device buffer and frees the one kept as spare.
void DIDW_FreeCachedOffscreens(DID_Context* ctx);
int DIDW_SetClearOffscreenFlag(DID_Context* ctx, int flag);
int DIDW_BlitOffscreenAt(DID_Context* ctx, DID_Context* destination, const UT_Point* world,
                         double width, double height);
int DIDW_ComposeFrame(DID_Context* ctx, DID_Buffer background, DID_Buffer sprite,
                      DID_Buffer spriteMask, DID_Buffer overlay, DID_Buffer overlayMask, int mode,
                      int dx, int dy);
int DIDW_CreateMemoryDC(DID_Context* ctx);
int DIDW_ReleaseGdiObjects(DID_Context* ctx);
int DIDW_EraseBackground(DID_Context* ctx);
int DIDW_ClearToColor(DID_Context* ctx, int r, int g, int b);
int DIDW_SetBackgroundColor(DID_Context* ctx, int r, int g, int b);
int DIDW_FillRect(DID_Context* ctx, const UT_Point* corner1, const UT_Point* corner2);
int DIDW_SetOrigin(DID_Context* ctx, int x, int y);
int DIDW_SetClipRect(DID_Context* ctx, double x1, double y1, double x2, double y2);
int DIDW_SetClipRects(DID_Context* ctx, const DID_Rect* rects, int count);

// Selects the null pen and null brush into a DC and deletes what they
// replace.
void DIDW_StripDC(HDC dc);

// ---- Pens and brushes (didw_pen.cpp) ----------------------------------------

int DIDW_ColorRef(DID_Context* ctx, const OB_ColorEntry* colour, COLORREF* out);
int DIDW_ResolveColor(DID_Context* ctx, const OB_ColorEntry* colour, COLORREF* out);
// Mix mode of a logical operation 0..15 on the drawing DC.
void DIDW_SetRasterOp(DIDW_Device* device, int operation);
int DIDW_BuildHatchTable(DIDW_Device* device);
void DIDW_FreeHatchTable(DIDW_Device* device);
int DIDW_SetFillBrush(DID_Context* ctx, const OB_LineAttributes* line,
                      const OB_FillAttributes* fill, int rasterOp, DID_Buffer pattern);
int DIDW_SetLinePen(DID_Context* ctx, const OB_ColorEntry* colour, int unused);
int DIDW_SetEdgePen(DID_Context* ctx, const OB_ColorEntry* colour);
int DIDW_SetButtCapMode(DID_Context* ctx, int on);
// Dash lengths in pixels of a line type for a pen `width` pixels wide;
// the count, 0 for solid types.
int DIDW_DashPattern(const DID_Context* ctx, int lineType, int width, DWORD dashes[6]);

// ---- Primitives (didw_draw.cpp) ---------------------------------------------

int DIDW_DrawSegments(DIDW_Device* device, int count);
int DIDW_DrawPolygon(DID_Context* ctx, const OB_Point* points, int count, int polylineKind,
                     int interiorStyle, int edgeVisible, int extra);
// Slot 31 on the geometry of a polyline record.
int DIDW_DrawPolygonSetGeometry(DID_Context* ctx, const OB_PolylineGeometry* geometry);
int DIDW_DrawPolygonSet(DID_Context* ctx, const HV_PolylineObject* polyline, int extra);
int DIDW_DrawPointMarks(DID_Context* ctx, const float* xy, int count);
// Slot 33 on the points and marker bundle of a polymarker record.
int DIDW_DrawMarkerPoints(DID_Context* ctx, const OB_Point* points, int count,
                          const OB_MarkerAttributes* marker, double referenceLength);
int DIDW_DrawMarkers(DID_Context* ctx, const HV_PolymarkerObject* markers, double referenceLength,
                     int extra);
int DIDW_DrawSpans(DID_Context* ctx, int count, const int16_t* spans, int16_t dx, int16_t dy);
int DIDW_DrawTextBars(DID_Context* ctx, const DID_TextBar* bars, int count, int rasterOp);
int DIDW_DrawTextRows(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp, int count,
                      const int16_t* rows, int16_t x, int16_t y);
int DIDW_DrawTextGlyphs(DID_Context* ctx, const OB_LineAttributes* line, int rasterOp,
                        const DID_GlyphRows* glyphs, int count);
int DIDW_DrawGlyphPolygon(DID_Context* ctx, const UT_IPoint* points, int count);
// Slots 3 and 4 on points the curve routines made (device pixels): outline
// only when `strokeOnly`, else filled and outlined as the flags say.
int DIDW_DrawCurvePoints(DID_Context* ctx, const UT_Point* points, int count, int strokeOnly);
int DIDW_DrawConic(DID_Context* ctx, const HV_ArcObject* arc, int extra);
int DIDW_DrawPolybezier(DID_Context* ctx, const DID_Cubic* cubic, int extra);
int DIDW_DrawHighlightBox(DID_Context* ctx, const float* box);

// ---- Images, rasters, captures and tiles (didw_image.cpp) ------------------

int DIDW_DrawImage(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sourceX,
                   int sourceY, int width, int height, int destinationX, int destinationY,
                   int transparent, const uint8_t* colour1, const uint8_t* colour2,
                   const uint8_t* colour3);
int DIDW_DrawImageTransparent(DID_Context* ctx, IMG_Image* image, const uint8_t* colour1,
                              const uint8_t* colour2, const uint8_t* colour3,
                              const IMG_Options* options, int sourceX, int sourceY, int width,
                              int height, int destinationX, int destinationY);
// Copies a device bitmap to (x, y) of the DC, leaving the DC's pixels where
// the bitmap has the transparent colour.
int DIDW_MaskBlit(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent);
void DIDW_CopyPaddedRows(const uint8_t* source, uint8_t* destination, int rowBytes, int rows,
                         int pad);
// Source corners (raster pixels), destination rectangle (device pixels).
int DIDW_DrawRaster(DID_Context* ctx, RAS_Raster* raster, double sourceX, double sourceY,
                    double sourceX2, double sourceY2, int x, int y, int width, int height,
                    const DID_RasterTransparency* transparency);
int DIDW_CaptureImage(DID_Context* ctx, const float* worldBox, int passed, int height, int width,
                      int depth, RAS_Raster** out, int* errorFlag);
int DIDW_CaptureDCToImage(DID_Context* ctx, int width, int height, HDC dc, int unused,
                          IMG_Image** out);
int DIDW_DrawImageInQuad(DID_Context* ctx, IMG_Image* image, double originX, double originY,
                         const float* columnX, const float* columnY, const float* rowX,
                         const float* rowY, int r, int g, int b, int overrideFlag);
int DIDW_DrawTileArray(DID_Context* ctx, IMG_Image* image, double left, double top, double right,
                       double bottom, void** deviceData, IMG_Image** imageField,
                       const OB_ColorEntry* colour2, int rasterOp, int drawState, int extra);
void DIDW_FreeCellData(void* record);
void* DIDW_CopyCellData(const void* record);

// ---- Palette (didw_palette.cpp) ---------------------------------------------

int DIDW_GetPalette(DID_Context* ctx, DID_Handle* palette);
int DIDW_RealizePalette(DID_Context* ctx);
int DIDW_DeletePalette(DID_Context* ctx);
int DIDW_PrepareColorMap(DID_Context* ctx);
