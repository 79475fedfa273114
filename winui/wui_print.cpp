/*
 * Prints the drawing of a model window on one page and keeps the window's paper settings. A
 * printer is opened, by name or through the default printer's dialog, and its device mode is
 * recorded in the window's print settings. The page layout is built from those settings or taken
 * from the window's own page set-up, then turned into a world rectangle that matches the printable
 * part of the paper. The window's own drawing context is pointed at the printer for the drawing
 * and detached afterwards. View, page set-up and frame are borrowed state, put back by the
 * destructors of small guard objects, so their order of declaration matters.
 */
#include "winui/wui_print.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "app/ap_pagesetup.h"
#include "app/ap_records.h"
#include "app/ap_window.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_registry.h"
#include "winui/wui_host.h"

namespace {

// Up to three paper codes share one size; unused slots hold 0, which the lookup skips.
struct PaperRow {
  int codes[3];
  float width, height;
  int unit;  // 1 inches, 2 millimetres
};

constexpr PaperRow kPaperRows[] = {
    {{1, 2, 18}, 8.5f, 11, 1},     {{3, 17, 0}, 11, 17, 1},        {{4, 0, 0}, 17, 11, 1},
    {{5, 0, 0}, 8.5f, 14, 1},      {{6, 0, 0}, 5.5f, 8.5f, 1},     {{7, 0, 0}, 7.25f, 10.5f, 1},
    {{8, 0, 0}, 297, 420, 2},      {{9, 10, 0}, 210, 297, 2},      {{11, 0, 0}, 148, 210, 2},
    {{12, 0, 0}, 250, 354, 2},     {{13, 0, 0}, 182, 257, 2},      {{14, 41, 0}, 8.5f, 13, 1},
    {{15, 0, 0}, 215, 275, 2},     {{16, 0, 0}, 10, 14, 1},        {{19, 0, 0}, 3.875f, 8.875f, 1},
    {{20, 0, 0}, 4.125f, 9.5f, 1}, {{21, 0, 0}, 4.5f, 10.375f, 1}, {{22, 0, 0}, 4.75f, 11, 1},
    {{23, 0, 0}, 5, 11.5f, 1},     {{24, 0, 0}, 17, 22, 1},        {{25, 0, 0}, 22, 34, 1},
    {{26, 0, 0}, 34, 44, 1},       {{27, 0, 0}, 110, 220, 2},      {{28, 0, 0}, 162, 229, 2},
    {{29, 0, 0}, 324, 458, 2},     {{30, 0, 0}, 229, 324, 2},      {{31, 0, 0}, 114, 162, 2},
    {{32, 0, 0}, 114, 229, 2},     {{33, 0, 0}, 250, 353, 2},      {{34, 0, 0}, 176, 250, 2},
    {{35, 0, 0}, 176, 125, 2},     {{36, 0, 0}, 110, 230, 2},      {{37, 0, 0}, 3.875f, 7.5f, 1},
    {{38, 0, 0}, 3.625f, 6.5f, 1}, {{39, 0, 0}, 14.875f, 11, 1},   {{40, 0, 0}, 8.5f, 12, 1},
};

// Printers are named in the registry file (its Printers key), and the
// browser stand-in chooses the default one: the message names both.
std::string NoDefaultPrinter() {
  // A null or empty file name is replaced by a hint on how to set one.
  const char* file = WinRegistryFile();
  return std::string("No default printer.  Name printers in the registry file ") +
         (file && *file ? file : "(none: set PLOTWING_REGISTRY or HOME)") +
         " under [HKEY_CURRENT_USER\\Printers] as NAME=/file.pdf or NAME=queue, and choose the "
         "default one with plotwing's --printer NAME.";
}

// Null without window data or a host window; message boxes then have no owner and nothing is
// disabled.
HWND FrameOf(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  return data && data->HostWindow ? data->HostWindow->frame : nullptr;
}

void PrinterError(OB_Window* window, const char* text) {
  MessageBoxA(FrameOf(window), text, "Printer error", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

// The frame window is disabled while printing and enabled again on every road.
struct FrameDisabled {
  // Kept from construction, so the handle that was disabled is the one enabled again.
  HWND frame;
  explicit FrameDisabled(OB_Window* window) : frame(FrameOf(window)) {
    if (frame) EnableWindow(frame, FALSE);
  }
  ~FrameDisabled() {
    if (frame) EnableWindow(frame, TRUE);
  }
};

// The view of the model window: width, centre and pixel size, put back as
// they were however printing ends.
constexpr uint32_t kViewFlags =
    OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER | OB_WP_PIXEL_WIDTH | OB_WP_PIXEL_HEIGHT;

// The constructor reads the state and the destructor writes it back, so an object must exist
// before the view is changed.
struct SavedView {
  OB_Window* window;
  DID_Context* ctx;
  OB_WindowProperties view{};
  bool saved = false;
  UT_Point clip1{}, clip2{};
  bool clipSaved = false;

  SavedView(OB_Window* w, DID_Context* c) : window(w), ctx(c) {
    OB_WindowProperties* p = nullptr;
    // The properties come in an allocated block: the wanted fields are copied out before it is
    // freed. If the read fails, saved stays false and the destructor leaves the view alone.
    if (OB_GetWindowProperties(window, &p, kViewFlags) == 0 && p) {
      view.viewWidth = p->viewWidth;
      view.viewCenter[0] = p->viewCenter[0];
      view.viewCenter[1] = p->viewCenter[1];
      view.pixelWidth = p->pixelWidth;
      view.pixelHeight = p->pixelHeight;
      saved = true;
      OB_FreeWindowProperties(p, 0);
    }
    clipSaved = ctx && DID_GetClipRect(ctx, &clip1, &clip2) == 1;
  }
  ~SavedView() {
    if (!saved) return;
    // The model's properties and the drawing context hold the view separately, so both are
    // restored. A clip rectangle is set again only if one was read.
    OB_PutWindowProperties(window, &view, kViewFlags);
    if (ctx) {
      DID_SetView(ctx, view.viewWidth, view.viewCenter[0], view.viewCenter[1], view.pixelWidth,
                  view.pixelHeight, nullptr, 1);
      if (clipSaved) DID_SetClipRect(ctx, clip1.x, clip1.y, clip2.x, clip2.y);
    }
  }
};

// The page set-up as it was, put back when printing replaced it.
struct SavedPageSetup {
  OB_Window* window;
  AP_PageSetup page{};
  bool active = false;
  explicit SavedPageSetup(OB_Window* w) : window(w) {}
  // The last argument gives the direction: 1 copies the window's set-up out, 0 copies it back in.
  // Until this succeeds the destructor does nothing.
  void Save() { active = AP_CopyPageSetup(window, &page, 1) == 1; }
  ~SavedPageSetup() {
    if (active) AP_CopyPageSetup(window, &page, 0);
  }
};

// The device mode of a printer and its handle, freed and closed at the end.
struct Printer {
  HPRINTER handle = nullptr;
  DEVMODEA mode{};
  PRINTDLGA dialog{};
  HDC dc = nullptr;
  // Both ways of opening a printer end here: the dialog fills the two memory handles, a named
  // printer fills the printer handle, and what was not used is still null.
  ~Printer() {
    if (dc) DeleteDC(dc);
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    if (handle) ClosePrinter(handle);
  }
};

// The default printer's device mode without a dialog; false without one.
bool DefaultDeviceMode(OB_Window* window, Printer* printer) {
  printer->dialog.lStructSize = sizeof(PRINTDLGA);
  printer->dialog.hwndOwner = FrameOf(window);
  // With this flag PrintDlgA shows nothing and allocates hDevMode and hDevNames for the default
  // printer; the Printer object frees them.
  printer->dialog.Flags = PD_RETURNDEFAULT;
  if (!PrintDlgA(&printer->dialog) || !printer->dialog.hDevMode) {
    PrinterError(window, NoDefaultPrinter().c_str());
    return false;
  }
  return true;
}

// The pointer is into memory the Printer owns. Fetch it again after each PrintDlgA call, which may
// change hDevMode.
DEVMODEA* DialogMode(Printer* printer) {
  return static_cast<DEVMODEA*>(GlobalLock(printer->dialog.hDevMode));
}

// Runs after WUI_ApplyPageSetup so that an active page set-up wins over the recorded orientation.
// Any value but 1 means portrait.
void ForceOrientation(OB_Window* window, DEVMODEA* mode) {
  const AP_PageSetup* page = AP_GetPageSetup(window);
  if (!page || !page->Active || !mode) return;
  mode->dmFields |= DM_ORIENTATION;
  mode->dmOrientation = page->Orientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

// Chooses the printer and makes its device context; false when nothing is to
// be printed (the user was told why).
bool OpenPrinterContext(OB_Window* window, Printer* printer) {
  AP_WindowData* data = AP_GetWindowData(window);
  const char* preferred = data->Print.Printer;
  // An empty name means no printer was chosen for this window, so the default one is offered in
  // its dialog.
  if (!preferred[0]) {
    if (!DefaultDeviceMode(window, printer)) return false;
    DEVMODEA* mode = DialogMode(printer);
    WUI_ApplyPageSetup(window, mode);
    ForceOrientation(window, mode);
    // The second call does show the dialog, starting from the mode just adjusted. Cancelling
    // returns 0 and ends the printing.
    printer->dialog.Flags = PD_RETURNDC;
    if (!PrintDlgA(&printer->dialog) || !printer->dialog.hDC) return false;
    printer->dc = printer->dialog.hDC;
    // The device context now belongs to printer->dc, whose destructor step deletes it.
    printer->dialog.hDC = nullptr;
    // Copied after the dialog closes, so that the paper and orientation the user picked there are
    // the ones recorded.
    printer->mode = *DialogMode(printer);
    return true;
  }
  char text[512];
  if (!OpenPrinterA(preferred, &printer->handle, nullptr)) {
    std::snprintf(text, sizeof text, "%s %s.", "Unable to find printer ", preferred);
    PrinterError(window, text);
    return false;
  }
  // Mode 0 only asks how many bytes the driver needs. The next call writes that many into
  // printer->mode, which has no room past a plain DEVMODEA, so a larger answer is refused.
  const LONG size = DocumentPropertiesA(nullptr, printer->handle, preferred, nullptr, nullptr, 0);
  if (size <= 0 || size >= 2048 || size_t(size) > sizeof(DEVMODEA)) {
    std::snprintf(text, sizeof text, "%s %s.", "Unable to find driver for printer ", preferred);
    PrinterError(window, text);
    return false;
  }
  if (DocumentPropertiesA(nullptr, printer->handle, preferred, &printer->mode, nullptr,
                          DM_OUT_BUFFER) < 0)
    return false;
  WUI_ApplyPageSetup(window, &printer->mode);
  ForceOrientation(window, &printer->mode);
  printer->dc = CreateDCA("WINSPOOL", preferred, nullptr, &printer->mode);
  return printer->dc != nullptr;
}

}  // namespace

// The first matching row wins and its unit is returned. Code 18 matches the third slot of the
// first row: 8.5 by 11, unit 1. An unlisted code, or 0, gives unit 0 and a size of 0 by 0.
int WUI_PaperOfCode(int code, float* width, float* height) {
  for (const PaperRow& row : kPaperRows) {
    for (int c : row.codes) {
      if (c != 0 && c == code) {
        *width = row.width;
        *height = row.height;
        return row.unit;
      }
    }
  }
  *width = 0;
  *height = 0;
  return 0;
}

// Records the mode in the window's print settings, where WUI_ApplyPageSetup finds it for the next
// printer and WUI_PrintWindow reads the paper size.
int WUI_PaperSize(OB_Window* window, const DEVMODEA* mode) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !mode) return 0;
  AP_PrintSettings& p = data->Print;
  p.OrientationCode = mode->dmOrientation;
  p.PaperCode = mode->dmPaperSize;
  // The precision bounds the read, since a name that fills its array has no terminating null.
  std::snprintf(p.FormName, sizeof p.FormName, "%.*s", int(sizeof mode->dmFormName),
                mode->dmFormName);
  std::snprintf(p.DeviceName, sizeof p.DeviceName, "%.*s", int(sizeof mode->dmDeviceName),
                mode->dmDeviceName);
  p.PaperUnit = WUI_PaperOfCode(mode->dmPaperSize, &p.PaperWidth, &p.PaperHeight);
  return 1;
}

// Orientation code 0 means nothing has been recorded yet, and the driver's own defaults stand. The
// dmFields bits tell the driver which members to heed.
void WUI_ApplyPageSetup(OB_Window* window, DEVMODEA* mode) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !mode || data->Print.OrientationCode == 0) return;
  mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
  mode->dmOrientation = static_cast<short>(data->Print.OrientationCode);
  mode->dmPaperSize = static_cast<short>(data->Print.PaperCode);
}

// Without the dialog this records the default printer's mode, adjusted by earlier choices. A
// cancelled dialog returns 0 and leaves the settings as they were.
int WUI_PrintSetup(OB_Window* window, int showDialog) {
  if (!window || !AP_GetWindowData(window)) return 0;
  FrameDisabled frame(window);
  Printer printer;
  if (!DefaultDeviceMode(window, &printer)) return 0;
  WUI_ApplyPageSetup(window, DialogMode(&printer));
  if (showDialog == 1) {
    printer.dialog.Flags = PD_PRINTSETUP;
    if (!PrintDlgA(&printer.dialog)) return 0;
  }
  return WUI_PaperSize(window, DialogMode(&printer));
}

int WUI_PrintWindow(OB_Window* window, int withDialog) {
  (void)withDialog;  // the default printer's dialog is shown either way
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->DrawingContext) return 0;
  DID_Context* ctx = data->DrawingContext;
  AP_PrintSettings& settings = data->Print;
  const AP_PageSetup* own = AP_GetPageSetup(window);
  const bool pageDefined = own->Active == 1;
  // With no page set-up, no area and no visible-area request, the layout is computed without a
  // given box.
  const bool fit = !pageDefined && !settings.AreaSet && !settings.VisibleArea;

  // Destructors run in reverse order: the view is restored first, then the printer is closed, the
  // page set-up put back, and the frame enabled last.
  FrameDisabled frame(window);
  SavedPageSetup savedPage(window);
  Printer printer;
  if (!OpenPrinterContext(window, &printer)) return 0;
  // Must come before the layout below, which reads the paper size, unit and orientation recorded
  // here.
  WUI_PaperSize(window, &printer.mode);

  const HDC dc = printer.dc;
  const int resX = GetDeviceCaps(dc, HORZRES), resY = GetDeviceCaps(dc, VERTRES);
  const int physW = GetDeviceCaps(dc, PHYSICALWIDTH), physH = GetDeviceCaps(dc, PHYSICALHEIGHT);
  const int offX = GetDeviceCaps(dc, PHYSICALOFFSETX), offY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  const int sizeX = GetDeviceCaps(dc, HORZSIZE), sizeY = GetDeviceCaps(dc, VERTSIZE);
  // These values are divisors, directly or through the millimetres per pixel. For example, 200 mm
  // over 4000 pixels gives 0.05 mm per pixel.
  if (resX <= 0 || resY <= 0 || sizeX <= 0 || sizeY <= 0) return 0;
  const double mmPerPixelX = double(sizeX) / resX, mmPerPixelY = double(sizeY) / resY;
  (void)physW;
  (void)physH;

  float clipBox[4] = {0, 0, 0, 0};  // world box the page is clipped to
  if (fit || settings.AreaSet || settings.VisibleArea) {
    savedPage.Save();
    AP_PageSetup page = *own;
    page.Active = 1;
    float w = settings.PaperWidth, h = settings.PaperHeight;
    // Sizes are looked up without regard to orientation, so anything but code 1 (portrait) swaps
    // them. Landscape 8.5 by 11 inches becomes 11 by 8.5, then 279.4 by 215.9 mm.
    if (settings.OrientationCode != 1) std::swap(w, h);
    if (settings.PaperUnit == 1) w *= 25.4f, h *= 25.4f;
    page.PaperWidth = w;
    page.PaperHeight = h;
    page.OutputUnits = 1;
    // A negative margin selects 25.4 mm, one inch; 0 is kept as a real margin.
    for (float& m : page.Margins) m = settings.Margin >= 0 ? settings.Margin : 25.4f;
    float box[4];
    const float* given = nullptr;
    if (settings.AreaSet) {
      // The corners may come in any order: 5, 8, 1, 2 becomes the box 1, 2, 5, 8.
      box[0] = std::fmin(settings.Area[0], settings.Area[2]);
      box[1] = std::fmin(settings.Area[1], settings.Area[3]);
      box[2] = std::fmax(settings.Area[0], settings.Area[2]);
      box[3] = std::fmax(settings.Area[1], settings.Area[3]);
      given = box;
    } else if (settings.VisibleArea) {
      int pw = 0, ph = 0;
      AP_GetWindowPixelSize(window, &pw, &ph);
      // Device y grows downward, so the lower left corner is at y = ph. An 800 by 600 window gives
      // (0, 600) and (800, 0).
      UT_Point a{0, static_cast<float>(ph)}, b{static_cast<float>(pw), 0}, wa{}, wb{};
      OB_DeviceToWindowPoint(window, &wa, &a);
      OB_DeviceToWindowPoint(window, &wb, &b);
      box[0] = wa.x, box[1] = wa.y, box[2] = wb.x, box[3] = wb.y;
      given = box;
    }
    if (!AP_ComputePageLayout(window, &page, given != nullptr, given)) return 0;
    // AP_PageRectToWorld is given only the window, so the computed layout has to be installed
    // there first; savedPage removes it again.
    AP_CopyPageSetup(window, &page, 0);
    std::memcpy(clipBox, given ? given : page.DrawingBox, sizeof clipBox);
  } else {
    std::memcpy(clipBox, own->DrawingBox, sizeof clipBox);
  }

  // The printable part of the paper in the world.
  UT_Point ll{}, ur{};
  // Offset and size are passed in millimetres. The negated comparisons refuse an empty or reversed
  // rectangle and also NaN.
  if (!AP_PageRectToWorld(window, static_cast<float>(offX * mmPerPixelX),
                          static_cast<float>(offY * mmPerPixelY),
                          static_cast<float>(resX * mmPerPixelX),
                          static_cast<float>(resY * mmPerPixelY), &ll, &ur) ||
      !(ur.x > ll.x) || !(ur.y > ll.y))
    return 0;

  SavedView savedView(window, ctx);
  OB_WindowProperties view{};
  // Corners (2, 1) and (10, 7) give a width of 8 about the centre (6, 4).
  view.viewWidth = ur.x - ll.x;
  view.viewCenter[0] = (ll.x + ur.x) / 2;
  view.viewCenter[1] = (ll.y + ur.y) / 2;
  view.pixelWidth = resX;
  view.pixelHeight = resY;
  if (OB_PutWindowProperties(window, &view, kViewFlags) != 0) return 0;

  // From here until the detach at the end there must be no early return: the context would keep a
  // device context that the Printer destructor deletes.
  DID_AttachDC(ctx, dc, DID_TARGET_WINDOW);
  DID_SetView(ctx, view.viewWidth, view.viewCenter[0], view.viewCenter[1], resX, resY, nullptr, 1);
  // Only the box the page shows is drawn: the drawing box, or the area asked for.
  const UT_Point c1{std::fmin(clipBox[0], clipBox[2]), std::fmin(clipBox[1], clipBox[3])};
  const UT_Point c2{std::fmax(clipBox[0], clipBox[2]), std::fmax(clipBox[1], clipBox[3])};
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  bool printed = StartDocA(dc, &doc) > 0;
  // A job whose page cannot start is aborted, so that no open document is left behind.
  if (printed && StartPage(dc) <= 0) {
    AbortDoc(dc);
    printed = false;
  }
  if (printed) {
    DID_EraseRect(ctx, &ll, &ur, 1);
    // Pixels per millimetre across the page: at 0.05 mm per pixel the scale is 20. It is set to 0
    // after drawing because the window goes on using this context.
    DID_SetDashScale(ctx, 1.0 / mmPerPixelX);
    OB_DrawObjectInRect(ctx, window, 0, 0, &c1, &c2, nullptr, 0);
    DID_SetDashScale(ctx, 0);
    // EndDoc is reached only if EndPage succeeded; a failure of either aborts the job and leads to
    // the message below.
    printed = EndPage(dc) > 0 && EndDoc(dc) > 0;
    if (!printed) AbortDoc(dc);
  }
  // A document the printer could not take (its file not written, no
  // spooler to hand it to) is said to have failed, not passed over.
  if (!printed) {
    const std::string reason = GdiPrintFailure();
    const std::string text = "The printer did not take the drawing: nothing was printed." +
                             (reason.empty() ? std::string() : " " + reason);
    PrinterError(window, text.c_str());
  }
  // Detached before the destructors run, so savedView sets the view without the printer attached
  // and the device context is no longer in use when deleted.
  DID_AttachDC(ctx, nullptr, DID_TARGET_WINDOW);
  return printed ? 1 : 0;
}
