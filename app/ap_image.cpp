#include "app/ap_image.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/ap_floors.h"
#include "app/ap_markup.h"
#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "model/ob_access.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"
#include "raster/ras_sniff.h"

namespace {

int Fail(int code) {
  UT_LastError = code;
  return 0;
}

// The image's box from the placement: a box it fills, or a corner with the
// image's size (true size at its resolution, else one pixel per screen
// pixel).
bool ImageBox(OB_Window* window, AP_ImagePlacement* p, int width, int height, int xDpi, int yDpi,
              float box[4]) {
  if (p->mode == 0 && p->boxState != 2) return false;  // the user's box comes from a prompt
  if (p->boxState == 2) {
    if (p->mode == 4) AP_FitBoxToAspect(p, width, height);
    if (p->x0 == p->x1 || p->y0 == p->y1) return false;
    box[0] = std::fmin(p->x0, p->x1);
    box[1] = std::fmax(p->y0, p->y1);
    box[2] = std::fmax(p->x0, p->x1);
    box[3] = std::fmin(p->y0, p->y1);
    return true;
  }
  float left, top;
  if (p->boxState == 1) {
    left = p->x0;
    top = p->y0;
  } else {
    const OB_WindowProperties& w = window->properties;
    float aspect = w.pixelWidth > 0 ? static_cast<float>(w.pixelHeight) / w.pixelWidth : 1.0f;
    left = w.viewCenter[0] - w.viewWidth / 2;
    top = w.viewCenter[1] + w.viewWidth * aspect / 2;
  }
  float w = 0, h = 0;
  if (p->mode == 2 && xDpi > 0 && yDpi > 0) {
    w = width * 25.4f / xDpi;
    h = height * 25.4f / yDpi;
  } else {
    OB_LengthFromDevice(window, &w, static_cast<float>(width));
    OB_LengthFromDevice(window, &h, static_cast<float>(height));
  }
  if (!(w > 0) || !(h > 0)) return false;
  box[0] = left;
  box[1] = top;
  box[2] = left + w;
  box[3] = top - h;
  return true;
}

// The sheet's image object over the box, made as image mark-up is (one undo
// step). The handle is taken over; the caller keeps its own image.
bool PlaceImage(OB_Sheet* sheet, int handle, IMG_Image* own, int width, int height, int bits,
                int compression, const float box[4]) {
  const UT_Point rectangle[5] = {
      {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}, {box[0], box[1]}};
  return AP_AddImageObject(sheet, rectangle, 5, 1, 0, height, width, bits, compression, nullptr,
                           own, handle, 0, nullptr, nullptr) == 1;
}

// Frees what a decode gave that is not placed.
void DropDecoded(IMG_Image* own, int handle) {
  if (own) IMG_DestroyImage(own);
  if (handle >= 0) RAS_Release(RAS_FromHandle(handle, 0));
}

}  // namespace

void AP_FitBoxToAspect(AP_ImagePlacement* p, int width, int height) {
  if (!p || width <= 0 || height <= 0) return;
  float w = std::fabs(p->x1 - p->x0), h = std::fabs(p->y1 - p->y0);
  if (!(w > 0) || !(h > 0)) return;
  float r = static_cast<float>(height) / static_cast<float>(width);
  float* lowX = p->x0 <= p->x1 ? &p->x0 : &p->x1;
  float* highX = p->x0 <= p->x1 ? &p->x1 : &p->x0;
  float* lowY = p->y0 <= p->y1 ? &p->y0 : &p->y1;
  float* highY = p->y0 <= p->y1 ? &p->y1 : &p->y0;
  if (r > h / w) {
    float in = (w - h / r) / 2;
    *lowX += in;
    *highX -= in;
  } else {
    float in = (h - r * w) / 2;
    *lowY += in;
    *highY -= in;
  }
}

int AP_PromptImageBox(OB_Window* window, int width, int height, AP_ImagePlacement* placement) {
  if (!window || !placement || width <= 0 || height <= 0) return 0;
  UT_Point a{}, b{};
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  if (!AP_FloorPromptBox(window, ratio, &a, &b) || a.x == b.x || a.y == b.y) return 0;
  placement->x0 = a.x;
  placement->y0 = a.y;
  placement->x1 = b.x;
  placement->y1 = b.y;
  placement->boxState = 2;
  return 1;
}

int AP_OpenImageSheet(OB_Window* window, const char* path, const char* sheetName, int* sheetType,
                      int show, int readOnly, float xOffset, float yOffset, float scale,
                      float zDepth, OB_Sheet** outSheet, AP_ImagePlacement* placement,
                      int redlineOption) {
  UT_LastError = 0;
  RTI_ClearErrorList();
  if (outSheet) *outSheet = nullptr;
  if (!window || !path || !placement || !AP_GetWindowData(window)) return Fail(AP_OPEN_NO_SHEET);
  int type = sheetType && *sheetType == OB_SHEET_LIBRARY ? OB_SHEET_LIBRARY : 1;
  if (sheetType) *sheetType = type;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(AP_OPEN_UNREADABLE);

  // Decode first: a file that is no picture makes no sheet.
  // The sniffer answers a file type; the decoder takes the kind's flag.
  const int fileType = RAS_SniffFileFormat(path);
  int flag = RAS_OF_UNKNOWN;
  if (fileType >= 0) RAS_FileTypeToOutputFlag(&fileType, &flag);
  IMG_Image* own = nullptr;
  int compression = 1, bits = 0;
  int handle = flag == RAS_OF_UNKNOWN ? -1 : RAS_DecodeFile(path, flag, &own, &compression, &bits);
  int width = 0, height = 0, xDpi = 0, yDpi = 0;
  if (own) {
    width = own->Width;
    height = own->Height;
  }
  if (handle >= 0) {
    int h = 0, w = 0, b = 0;
    RAS_GetHandleInfo(handle, &h, &w, &b, &xDpi, &yDpi);
    if (!own) {
      width = w;
      height = h;
    }
  }
  if ((!own && handle < 0) || width <= 0 || height <= 0) {
    DropDecoded(own, handle);
    return Fail(AP_IMAGE_READ_ERROR);
  }

  // In a redline window the picture is shown by the redline set-up when
  // there are redline files to offer.
  AP_WindowData* windowData = AP_GetWindowData(window);
  const bool redlineWindow = redlineOption != AP_IMAGE_NO_REDLINING &&
                             (windowData->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                              windowData->WindowMode == AP_MODE_AUTHOR_REDLINE);
  int redlineCount = 0;
  char** redlineFiles = nullptr;
  if (redlineWindow) AP_ListRedlineFiles(window, path, &redlineCount, &redlineFiles);
  struct RedlineListGuard {
    char*** files;
    int* count;
    ~RedlineListGuard() { AP_FreeRedlineFileList(*files, *count); }
  } redlineGuard{&redlineFiles, &redlineCount};
  const int zoom = show;
  if (redlineCount > 0 && redlineOption != 2) show = 0;

  char name[AP_SHEET_NAME_SIZE] = "";
  if (sheetName && *sheetName) {
    std::strncpy(name, sheetName, sizeof name - 1);
  } else {
    UT_GetFileName(path, name, sizeof name);
  }
  AP_MakeUniqueName(window, name, sizeof name, nullptr);
  char* author = UT_GetUserName();
  char* date = UT_GetDateShort();
  OB_SheetProperties properties{};
  properties.type = type;
  properties.name = name;
  properties.fileName = const_cast<char*>(path);
  properties.colorName = const_cast<char*>("native");
  properties.visibility = 1;
  properties.overlay = readOnly ? 0 : 1;
  properties.xOffset = xOffset;
  properties.yOffset = yOffset;
  properties.scale = scale != 0 ? scale : 1.0f;
  properties.creator = author;
  properties.date = date;
  properties.sheetReal = static_cast<double>(st.st_mtime);
  OB_Sheet* sheet = nullptr;
  int added = OB_AddSheet(window, nullptr, &properties, &sheet);
  std::free(author);
  std::free(date);
  float box[4];
  if (added != 0 || !sheet) {
    DropDecoded(own, handle);
    return Fail(AP_OPEN_NO_SHEET);
  }
  AP_CreateSheetData(sheet);
  AP_SetSheetDepth(sheet, zDepth);
  AP_PlaceSheetByDepth(sheet);
  // The image object takes the handle over, or copies the own image.
  bool placed = false;
  if (placement->mode == 0 && placement->boxState != 2)
    AP_PromptImageBox(window, width, height, placement);
  if (ImageBox(window, placement, width, height, xDpi, yDpi, box)) {
    placed = PlaceImage(sheet, handle, own, width, height, bits, compression, box);
    if (own) IMG_DestroyImage(own);
  } else {
    DropDecoded(own, handle);
  }
  if (!placed) {
    AP_FreeSheetData(sheet);
    OB_DestroySheet(sheet);
    return Fail(AP_IMAGE_READ_ERROR);
  }
  OB_SetSheetModified(sheet, 0);
  WSYS_NotifySheetListChanged(window, 0);
  if (show) {
    // As for drawings: a window holding only the picture is fitted to it,
    // else the window is drawn again with the new sheet in its place. This
    // comes before the redline sheet is added, which would make the picture
    // one of two sheets and leave it unfitted at the view's corner.
    int count = 0;
    OB_GetSheetCount(window, &count);
    if (count == 1)
      AP_ZoomToFit(window, 0);
    else
      AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  }
  int loaded = 0;
  AP_GetLoadedFileCount(window, &loaded);
  AP_SetLoadedFileCount(window, loaded + 1);
  AP_SetWindowFileName(window, path);
  if (redlineWindow)
    AP_SetupRedlining(window, path, redlineOption, redlineCount, redlineFiles, zoom, 1);
  // A raster sheet is saved only as a new drawing.
  OB_SetSheetTempFlag(sheet, 1);
  AP_ClearSheetFileName(sheet);
  AP_UpdateMenus(window);
  if (outSheet) *outSheet = sheet;
  return 1;
}
