// Opening and closing the Windows device, its slot table, binding device
// contexts and choosing the drawing target.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DID/DIDW/didw_internal.h"
#include "DID/DIDW/didw_palette.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_internal.h"
#include "foundation/ut_error.h"

namespace {

// Ties a drawing context to the Windows device: opening builds a device record on ctx->deviceState
// and installs the slot table through which the context reaches the DIDW functions. DIDW_GetDevice
// hands that record to the other entries and sets the error when it is missing. Output goes to
// drawDC, and DIDW_SelectTarget points it at the window, print, secondary or an offscreen DC while
// setting the context's device size to suit. DIDW_AttachDC and DIDW_SetWindow must have stored a
// DC in its role before that role is selected. Closing gives back GDI objects, palette references
// and DCs first and frees the record last, because all of them are found through it.
int AnswerZero(DID_Context*) {
  return 0;
}
int AnswerOne(DID_Context*) {
  return 1;
}

// Slot 20 and 21 each take only the context; slot 29 likewise.
DID_DeviceSlots Slots() {
  // Value-initialised, so a slot without an assignment below stays null.
  DID_DeviceSlots s{};
  s.CreateOffscreen = DIDW_CreateOffscreen;
  s.ComposeFrame = DIDW_ComposeFrame;
  s.DrawConic = DIDW_DrawConic;
  s.DrawPolybezier = DIDW_DrawPolybezier;
  s.ReservedAnswerZero = AnswerZero;
  s.DrawHighlightBox = DIDW_DrawHighlightBox;
  s.DrawPointMarks = DIDW_DrawPointMarks;
  s.FreeCellData = DIDW_FreeCellData;
  s.CopyCellData = DIDW_CopyCellData;
  // Slots 8 and 9 (tile device data) and the image slots 30, 35, 57, 58 and
  // 59 come with the device's image transfers.
  s.DrawSpans = DIDW_DrawSpans;
  s.EraseBackground = DIDW_EraseBackground;
  s.ReleaseGdiObjects = DIDW_ReleaseGdiObjects;
  s.BlitBackBuffer = DIDW_BlitBackBuffer;
  s.UseWindowDC = DIDW_UseWindowDC;
  s.ReleaseGdiObjects2 = DIDW_ReleaseGdiObjects;
  s.CreateBackBuffer = DIDW_CreateBackBuffer;
  s.CloneOffscreen = DIDW_CloneOffscreen;
  s.DestroyOffscreen = DIDW_DestroyOffscreen;
  s.Close = DIDW_Close;
  s.ReleaseCachedOffscreen = DIDW_ReleaseCachedOffscreen;
  s.ReleaseDCs = DIDW_ReleaseDCs;
  s.FillRect = DIDW_FillRect;
  // Flushing has no work on this device; the slot only reports success.
  s.Flush = AnswerOne;
  s.HasDC = DIDW_HasDC;
  s.GetPalette = DIDW_GetPalette;
  s.GetOverhang = DIDW_GetOverhang;
  s.RealizePalette = DIDW_RealizePalette;
  s.DrawPolygonSet = DIDW_DrawPolygonSet;
  s.DrawPolygon = DIDW_DrawPolygon;
  s.DrawImageInQuad = DIDW_DrawImageInQuad;
  s.DrawTileArray = DIDW_DrawTileArray;
  s.DrawRaster = DIDW_DrawRaster;
  s.DrawImage = DIDW_DrawImage;
  s.CaptureImage = DIDW_CaptureImage;
  s.DrawMarkers = DIDW_DrawMarkers;
  s.ReservedAnswerOne = AnswerOne;
  s.ClearToColor = DIDW_ClearToColor;
  s.SetOrigin = DIDW_SetOrigin;
  s.SetClipRect = DIDW_SetClipRect;
  s.SetClipRects = DIDW_SetClipRects;
  s.AttachDC = DIDW_AttachDC;
  s.SelectTarget = DIDW_SelectTarget;
  s.SetWindow = DIDW_SetWindow;
  s.SetButtCapMode = DIDW_SetButtCapMode;
  s.SetLinePen = DIDW_SetLinePen;
  s.SetClearOffscreenFlag = DIDW_SetClearOffscreenFlag;
  s.SetEdgePen = DIDW_SetEdgePen;
  s.SetFillBrush = DIDW_SetFillBrush;
  s.CreateMemoryDC = DIDW_CreateMemoryDC;
  s.SaveWindowToOffscreen = DIDW_SaveWindowToOffscreen;
  s.CreateMemoryDC2 = DIDW_CreateMemoryDC;
  s.DrawGlyphPolygon = DIDW_DrawGlyphPolygon;
  s.DeletePalette = DIDW_DeletePalette;
  s.BlitOffscreenAt = DIDW_BlitOffscreenAt;
  s.PrepareColorMap = DIDW_PrepareColorMap;
  s.GetTransform = DIDW_GetTransform;
  s.SetBackgroundColor = DIDW_SetBackgroundColor;
  s.ScrollPicture = DIDW_ScrollPicture;
  s.DrawTextBars = DIDW_DrawTextBars;
  s.DrawTextRows = DIDW_DrawTextRows;
  s.DrawTextGlyphs = DIDW_DrawTextGlyphs;
  return s;
}

// Display depth and palette colour count of a bits-per-pixel value; 0 for a
// depth the device does not know.
int PaletteColors(int bits, int* colours) {
  // An unknown depth leaves *colours untouched, so the caller presets it.
  switch (bits) {
    case 1:
      *colours = 2;
      return 1;
    case 4:
      *colours = 16;
      return 1;
    case 8:
      *colours = 256;
      return 1;
    // Known depths without a palette: the answer is 1 although the colour count is 0, so callers
    // must test the return value and not the count.
    case 16:
    case 24:
    case 32:
      *colours = 0;
      return 1;
    default:
      return 0;
  }
}

// Gives up a device that could not open: nothing of it stays in the context.
int Abandon(DID_Context* ctx, DIDW_Device* device, int code) {
  // Two callers come here before DIDW_BuildHatchTable has run, so DIDW_FreeHatchTable has to cope
  // with a record that has no table. Table and point buffer go before the record that points to
  // them.
  DIDW_FreeHatchTable(device);
  std::free(device->points);
  DID_Free(device, "DIDW_Open", __LINE__);
  ctx->deviceState = nullptr;
  // Code 0 means the failing step has no error of its own to report, and UT_LastError keeps what
  // it held.
  if (code != 0) UT_LastError = code;
  return 0;
}

}  // namespace

// Returns the context's device record, or null with UT_LastError telling a missing context from a
// missing device. Callers can therefore just return 0 on null.
DIDW_Device* DIDW_GetDevice(DID_Context* ctx) {
  if (ctx == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return nullptr;
  }
  auto* device = static_cast<DIDW_Device*>(ctx->deviceState);
  if (device == nullptr) UT_LastError = DID_ERR_NO_DEVICE;
  return device;
}

// Builds the record in stages and returns 1 on success. Up to the installing of the slots a
// failure goes through Abandon, which removes every trace of the record from the context.
int DIDW_Open(DID_Context* ctx, HWND window, HDC dc, COLORREF background, int, int maxColors) {
  if (ctx == nullptr) {
    UT_LastError = DID_ERR_NO_CONTEXT;
    return 0;
  }
  // A device record whose slots were never installed would never be closed
  // (the context closes its device through slot 19): without a DC nothing
  // is kept.
  if (dc == nullptr) return 0;
  auto* device = static_cast<DIDW_Device*>(DID_Alloc(sizeof(DIDW_Device), "DIDW_Open", __LINE__));
  if (device == nullptr) return 0;
  ctx->deviceState = device;
  // One block holds two arrays of DIDW_POINT_BUFFER elements, the points first and one type byte
  // per point behind them. Only device->points may be freed; device->types points into the same
  // block.
  device->points =
      static_cast<POINT*>(std::malloc(size_t{DIDW_POINT_BUFFER} * (sizeof(POINT) + sizeof(BYTE))));
  if (device->points == nullptr) return Abandon(ctx, device, DID_ERR_MEMORY);
  device->types = reinterpret_cast<BYTE*>(device->points + DIDW_POINT_BUFFER);

  device->window = window;
  device->drawDC = dc;
  // Depth is planes times bits per plane: 4 planes of 1 bit give 4, which PaletteColors answers
  // with 16 colours.
  const int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  int colours = 0;
  if (!PaletteColors(bits, &colours)) return Abandon(ctx, device, 0);
  DID_NoteViewChange(ctx);
  ctx->targetKind = DID_TARGET_WINDOW;
  ctx->deviceFlag = 1;
  // Remembers the real size, because DIDW_SelectTarget overwrites deviceWidth and deviceHeight
  // with those of a bitmap or offscreen and later restores them from here.
  ctx->realDeviceWidth = ctx->deviceWidth;
  ctx->realDeviceHeight = ctx->deviceHeight;
  ctx->dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  ctx->dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  // Only 1 and 8 bit displays use the shared palette; a 4 bit display has a colour count of 16 but
  // no palette handling.
  device->paletteMode = bits == 1 || bits == 8;
  // The context sees at least 8 bits, so a 1 bit display is reported as 8 and a 32 bit one as 32.
  // displayDepth keeps the true value.
  ctx->deviceDepth = std::max(bits, 8);
  device->displayDepth = device->displayDepth2 = bits;
  device->paletteColors = colours;

  device->background = background;
  if (!DIDW_BuildHatchTable(device)) return Abandon(ctx, device, DID_ERR_MEMORY);
  // Every pen style starts with flat caps and mitred joins; styles 1, 3 and 4 then get their
  // exceptions.
  for (int i = 0; i < DIDW_PEN_STYLES; ++i) {
    device->endCaps[i] = PS_ENDCAP_FLAT;
    device->joins[i] = PS_JOIN_MITER;
  }
  device->endCaps[1] = DID_GetButtCapMode() ? PS_ENDCAP_FLAT : PS_ENDCAP_ROUND;
  device->joins[3] = PS_JOIN_ROUND;
  device->joins[4] = PS_JOIN_BEVEL;

  const DID_DeviceSlots slots = Slots();
  // The last step that may abandon the record. With the slots installed the context can close the
  // device through DIDW_Close, so the failures below return 0 and leave the record in place.
  if (!DID_SetDeviceSlots(ctx, &slots)) return Abandon(ctx, device, 0);

  if (device->paletteMode) {
    device->paletteSlotCapacity = colours;
    device->paletteSlots = static_cast<DIDW_PaletteSlotRef*>(
        DID_Alloc(sizeof(DIDW_PaletteSlotRef) * colours, "DIDW_Open", __LINE__));
    if (device->paletteSlots == nullptr) return 0;
    // Counted before the palette is filled, since DIDW_FreePalette refuses to free the shared
    // palette while a device is counted.
    DIDW_AddPaletteDevice();
    // The window DC is the reference DC of the palette's first filling.
    device->windowDC = dc;
    int filled = DIDW_InitPalette(ctx, maxColors);
    // The DC was only lent for the filling. drawDC still holds it, while windowDC waits for
    // DIDW_AttachDC or DIDW_SetWindow.
    device->windowDC = nullptr;
    if (!filled) {
      UT_LastError = DID_ERR_MEMORY;
      return 0;
    }
  }
  return 1;
}

// Puts the stock null pen and brush into the DC and deletes the ones they replace. GDI does not
// delete a pen or brush that is still selected, so the exchange has to come first.
void DIDW_StripDC(HDC dc) {
  if (dc == nullptr) return;
  DIDW_Replace(dc, GetStockObject(NULL_PEN));
  DIDW_Replace(dc, GetStockObject(NULL_BRUSH));
}

// Takes the device apart and returns 0 when there is none. Since deviceState is cleared at the
// end, a second call finds no device and frees nothing twice.
int DIDW_Close(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  DIDW_FreeHatchTable(device);
  DIDW_FreeCachedOffscreens(ctx);
  if (device->eraseBrush != nullptr) DeleteObject(DIDW_Obj(device->eraseBrush));
  device->eraseBrush = nullptr;
  for (HRGN* region : {&device->clipRegion, &device->clipPart}) {
    if (*region != nullptr) DeleteObject(DIDW_Obj(*region));
    *region = nullptr;
  }
  DIDW_ReleaseColorMap(ctx);
  // Gives back one reference for each recorded slot. This must precede DIDW_FreePalette, which may
  // free the pool the slots live in.
  for (int i = 0; i < device->paletteSlotCount; ++i) {
    DIDW_ReleasePaletteColor(device->paletteSlots[i].slot);
  }
  DID_Free(device->paletteSlots, "DIDW_Close", __LINE__);
  if (device->paletteMode) {
    // The count has to drop first: DIDW_FreePalette does nothing while it is above 0, so only the
    // last palette device really frees the palette.
    DIDW_RemovePaletteDevice();
    DIDW_FreePalette(ctx, 1);
  }
  if (device->edgePenKept) DeleteObject(DIDW_Obj(device->edgePen));
  if (device->fillBrushKept) DeleteObject(DIDW_Obj(device->fillBrush));
  if (device->drawDC != nullptr) {
    DIDW_StripDC(device->drawDC);
    ReleaseDC(device->window, device->drawDC);
  }
  // The print and secondary DCs the device fetched itself go back too.
  if (device->printDC != nullptr && device->printDC != device->drawDC) {
    ReleaseDC(device->window, device->printDC);
  }
  // A secondary DC is released only when the device fetched it; one handed in by a caller stays
  // the caller's. If it is also drawDC it has already gone back above.
  if (device->secondaryFetched && device->secondaryDC != device->drawDC) {
    ReleaseDC(device->secondaryWindow, device->secondaryDC);
  }
  std::free(device->points);
  DID_Free(device, "DIDW_Close", __LINE__);
  ctx->deviceState = nullptr;
  return 1;
}

// Without a window nothing is released, yet the answer is 1; only a null DC gives 0. The result of
// ReleaseDC itself is not passed on.
int DIDW_ReleaseDC(HWND window, HDC dc) {
  if (dc == nullptr) return 0;
  if (window != nullptr) ReleaseDC(window, dc);
  return 1;
}

// Makes the DC of the chosen role current and adjusts the context's size to it. A missing device
// or offscreen returns 0 before drawDC or the size is changed.
int DIDW_SelectTarget(DID_Context* ctx, DID_Buffer buffer, int kind) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  auto* offscreen = static_cast<DIDW_Offscreen*>(buffer);
  // Brings back the size kept at opening, undoing the smaller or larger size an earlier bitmap or
  // offscreen target may have set.
  auto deviceSize = [&] {
    ctx->deviceWidth = DID_TruncateToDevice(ctx->realDeviceWidth);
    ctx->deviceHeight = DID_TruncateToDevice(ctx->realDeviceHeight);
  };
  switch (kind) {
    case DID_TARGET_WINDOW:
      device->drawDC = device->windowDC;
      deviceSize();
      return 1;
    case DID_TARGET_PRINT:
      device->drawDC = device->printDC;
      deviceSize();
      return 1;
    case DID_TARGET_DEVICE_SIZED:
      if (offscreen == nullptr) return 0;
      device->drawDC = offscreen->dc;
      deviceSize();
      return 1;
    // The one target that also changes device->window. Its size is that of the back buffer, not
    // the real device size.
    case DID_TARGET_BITMAP:
      device->drawDC = device->secondaryDC;
      device->window = device->secondaryWindow;
      ctx->deviceWidth = device->backWidth;
      ctx->deviceHeight = device->backHeight;
      return 1;
    // Any other kind is an offscreen that is drawn through its holder's DC but keeps its own width
    // and height.
    default:
      if (offscreen == nullptr || offscreen->holder == nullptr) return 0;
      device->drawDC = offscreen->holder->dc;
      ctx->deviceWidth = DID_TruncateToDevice(offscreen->width);
      ctx->deviceHeight = DID_TruncateToDevice(offscreen->height);
      return 1;
  }
}

int DIDW_AttachDC(DID_Context* ctx, DID_Handle handle, int kind) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  HDC dc = static_cast<HDC>(handle);
  // Takes pen and brush out of the outgoing window DC before its handle is lost. Attaching the
  // same DC again leaves its selection alone.
  if (device->windowDC != nullptr && device->windowDC != dc) DIDW_StripDC(device->windowDC);
  HDC bound = dc;
  switch (kind) {
    case DID_TARGET_WINDOW:
      device->windowDC = dc;
      break;
    case DID_TARGET_BITMAP:
      // All three roles are set before DIDW_SelectTarget runs, because for a bitmap it takes
      // drawDC from secondaryDC.
      device->windowDC = device->secondaryDC = device->backDC = dc;
      break;
    case DID_TARGET_PRINT:
      // The print DC is fetched on first use and then reused until DIDW_Close releases it. The
      // caller's handle is not what gets bound here.
      if (device->printDC == nullptr) device->printDC = GetDC(device->window);
      bound = device->printDC;
      break;
    default:
      break;
  }
  if (kind == DID_TARGET_WINDOW || kind == DID_TARGET_BITMAP || kind == DID_TARGET_PRINT) {
    DIDW_SelectTarget(ctx, nullptr, kind);
    // Background mode belongs to the DC, so it is set again at each binding.
    SetBkMode(bound, TRANSPARENT);
  }
  // Palette selection is also held per DC and must be repeated for the DC just bound.
  if (dc != nullptr || device->printDC != nullptr || kind == DID_TARGET_PRINT) {
    DIDW_RealizePalette(ctx);
  }
  return 1;
}

int DIDW_SetWindow(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  if (device == nullptr) return 0;
  // Releases the old secondary DC only if the device fetched it and it is really being replaced.
  // Passing the same DC keeps the flag, so DIDW_Close still releases it.
  if (device->secondaryFetched && device->secondaryDC != dc) {
    ReleaseDC(device->secondaryWindow, device->secondaryDC);
    device->secondaryFetched = 0;
  }
  device->secondaryWindow = static_cast<HWND>(window);
  device->secondaryDC = static_cast<HDC>(dc);
  // Exactly 1 makes the pair current; other values only store it. The context's size is not
  // touched here, unlike in DIDW_SelectTarget.
  if (makeCurrent == 1) {
    device->window = device->secondaryWindow;
    device->windowDC = device->drawDC = device->secondaryDC;
  }
  return 1;
}

int DIDW_UseWindowDC(DID_Context* ctx) {
  return DIDW_SelectTarget(ctx, nullptr, DID_TARGET_WINDOW);
}

// Asks for windowDC, not drawDC: a device just opened on a palette display answers 0 although it
// has a DC to draw on.
int DIDW_HasDC(DID_Context* ctx) {
  DIDW_Device* device = DIDW_GetDevice(ctx);
  return device != nullptr && device->windowDC != nullptr ? 1 : 0;
}

// Copies the transform, so later changes to the context do not reach the caller's copy. It needs
// no open device.
int DIDW_GetTransform(DID_Context* ctx, UT_Transform* out) {
  if (ctx == nullptr || out == nullptr || ctx->current == nullptr) return 0;
  *out = *ctx->current;
  return 1;
}

// Works out, for each side, how many pixels of the window are hidden or cut off, by adding up the
// screen, client area and parent.
int DIDW_GetOverhang(DID_Context* ctx, int* left, int* right, int* top, int* bottom) {
  int side[4] = {0, 0, 0, 0};  // left, right, top, bottom
  DIDW_Device* device = DIDW_GetDevice(ctx);
  RECT w{}, client{};
  if (device != nullptr && device->window != nullptr && GetWindowRect(device->window, &w)) {
    HDC dc = device->windowDC != nullptr ? device->windowDC : device->drawDC;
    const int screenW = GetDeviceCaps(dc, HORZRES), screenH = GetDeviceCaps(dc, VERTRES);
    side[0] = std::max(0, -w.left);
    side[2] = std::max(0, -w.top);
    side[1] = std::max(0, w.right - screenW);
    side[3] = std::max(0, w.bottom - screenH);
    if (GetClientRect(device->window, &client)) {
      // Adds what the client area cannot show. With w.right 2000 on a 1920 screen, and a real
      // width of 900 in a client area of 800, the right side is 80 + 100 = 180.
      side[1] += std::max(0, DID_TruncateToDevice(ctx->realDeviceWidth) - client.right);
      side[3] += std::max(0, DID_TruncateToDevice(ctx->realDeviceHeight) - client.bottom);
    }
    RECT p{};
    HWND parent = GetParent(device->window);
    if (parent != nullptr && GetWindowRect(parent, &p)) {
      side[0] += std::max(0, p.left - w.left);
      side[2] += std::max(0, p.top - w.top);
      side[1] += std::max(0, w.right - p.right);
      side[3] += std::max(0, w.bottom - p.bottom);
    }
    for (int& s : side) {
      // A margin of 20 goes only to sides that overhang, so 180 becomes 200 and 0 stays 0.
      if (s > 0) s += 20;
    }
    RECT s{};
    if (device->secondaryWindow != nullptr && device->secondaryWindow != device->window &&
        GetWindowRect(device->secondaryWindow, &s) && s.left < w.right && s.right > w.left &&
        s.top < w.bottom && s.bottom > w.top) {
      // An overlapping secondary window replaces the sum for the side it covers. With the window
      // at 100..500 and the other at 50..200, the left side is 200 - 100 + 20 = 120. One that
      // spans the full width changes neither left nor right.
      if (s.left <= w.left && s.right < w.right) side[0] = s.right - w.left + 20;
      if (s.right >= w.right && s.left > w.left) side[1] = w.right - s.left + 20;
      if (s.top <= w.top && s.bottom < w.bottom) side[2] = s.bottom - w.top + 20;
      if (s.bottom >= w.bottom && s.top > w.top) side[3] = w.bottom - s.top + 20;
    }
  }
  int* outs[4] = {left, right, top, bottom};
  // Each output pointer may be null. Without a device the others still receive 0.
  for (int i = 0; i < 4; ++i) {
    if (outs[i] != nullptr) *outs[i] = side[i];
  }
  return device != nullptr ? 1 : 0;
}
