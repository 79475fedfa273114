// Video playback in a group's box: the glue between the decoder kit and the
// window's drawing device. Pictures are drawn through a raster object at the
// clip's picture rate; between pictures the message queue is served, so the
// window keeps painting, and a window closed meanwhile ends the playing
// without being touched again.
#include "app/ap_video.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/ap_dialogs.h"
#include "app/ap_records.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_device.h"
#include "cgmrt/rti/rti.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "platform/win32/user_api.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

constexpr const char* kTitle = "Display Video";
// The error list names this module and a fixed line for each step.
constexpr const char* kSource = "AP_Video";
// These numbers go into the error list as the line of the failing step; they are labels and need
// not follow the source. kLineGroup serves both a failed lookup and a failed extent.
constexpr int kLineSheet = 96;
constexpr int kLineWindow = 111;
constexpr int kLineOpen = 123;
constexpr int kLineGroup = 137;
constexpr int kLineAttach = 177;

struct HookSlot {
  AP_VideoFrameHook hook = nullptr;
  void* data = nullptr;
};

// One slot for the process: a hook set here sees the pictures of whichever stream is playing.
HookSlot& Hook() {
  static HookSlot slot;
  return slot;
}

// Seconds on the steady clock, so a change of the system's time does not disturb the pacing. Only
// differences between two readings mean anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Pictures per second of an MPEG-1 picture rate code.
double PictureRate(int code) {
  static const double rates[9] = {25.0,          24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001,
                                  30.0,          50.0,           60000.0 / 1001, 60.0};
  // Entry 0 of the table is a filler that is not read; codes outside 1 to 8 play at 25 pictures a
  // second. Code 4, for example, gives 30000 / 1001, about 29.97.
  return code >= 1 && code <= 8 ? rates[code] : 25.0;
}

void AddError(const char* text, int line) {
  RTI_AddError(text, 2, kSource, line);
}

// Serves every waiting message. False when a quit request was met (it is
// put back for the loop that owns it).
bool DispatchPending() {
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Removing the message used up the quit request, so it is posted again with its exit code;
      // otherwise the outer loop would keep running.
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return true;
}

// Whether the stream's window still exists with the device it was bound to;
// the stream forgets a window that is gone.
bool WindowAlive(AP_VideoStream* s) {
  if (s->Window == nullptr) return false;
  // The pointer is checked against the model before its data is asked for, since the window may
  // have been destroyed by a message served meanwhile. Comparing the context also rejects a window
  // that now has another device. Once cleared, the pointer stays null, so later calls answer false
  // at once.
  if (OB_IsWindow(s->Window)) {
    AP_WindowData* data = AP_GetWindowData(s->Window);
    if (data != nullptr && data->DrawingContext == s->Context) return true;
  }
  s->Window = nullptr;
  return false;
}

// Waits, serving messages, until the next picture is due. 1 when playing
// must stop.
int Pace(AP_VideoStream* s) {
  // The due time is counted from the first picture, not from the previous one, so small oversleeps
  // do not add up. At 25 pictures a second the third picture is held until 0.12 seconds after
  // StartTime. A picture already late returns after one round of messages.
  const double due = s->StartTime + s->FrameCount / PictureRate(s->Info.rate_code);
  for (;;) {
    // Messages come first because serving them can close the window; the window is then checked
    // before anything else uses it.
    if (!DispatchPending() || !WindowAlive(s)) return 1;
    const double left = due - Now();
    if (left <= 0) return 0;
    // Sleeping at most 5 milliseconds at a time keeps the window responding during a long wait.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.005)));
  }
}

// A colour map of `count` entries with the given components.
IMG_ColorMap* MakeMap(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int count) {
  const uint8_t* planes[3] = {red, green, blue};
  IMG_Attr attrs[5] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
                       IMG_AttrInt(IMG_CMTAG_SIZE, count), IMG_AttrPtr(IMG_CMTAG_PLANES, planes),
                       IMG_AttrInt(IMG_CMTAG_LOOKUP, 0)};
  IMG_ColorMap* map = nullptr;
  // The map returned belongs to the caller; null means it could not be made.
  return IMG_CreateColorMap(&map, attrs, 5) == 0 ? map : nullptr;
}

// The device colour index of an RGB triple in the stream's colour map; a
// map with a translation table gives the device index through it.
uint8_t DeviceColor(const AP_VideoStream* s, int r, int g, int b) {
  const IMG_ColorMap* map = s->ColorMap;
  if (map == nullptr) return 0;
  // The clamp keeps a lookup result outside the byte range from wrapping in the cast at the end.
  int index = std::clamp(IMG_MapLookup(map, r, g, b), 0, 255);
  if ((map->Flags & IMG_CM_INDEX_TABLE) && map->IndexTable != nullptr && index < map->Size)
    index = map->IndexTable[index];
  return static_cast<uint8_t>(index);
}

// The frame image of the picture's size, made on first display (and again
// should a later sequence change the size).
bool EnsureFrameImage(AP_VideoStream* s, const VID_Picture* p) {
  // The image is tied to the stream's colour map when it is made, so AP_VideoAttach must have
  // chosen the map before the first picture arrives.
  IMG_Image* image = s->FrameImage;
  if (image != nullptr && image->Width == p->width && image->Height == p->height) return true;
  if (image != nullptr) IMG_DestroyImage(image);
  // Cleared before the new image is made, so that a failure does not leave AP_VideoFree a pointer
  // to the destroyed one.
  s->FrameImage = nullptr;
  IMG_Attr attrs[2] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1),
                       IMG_AttrPtr(IMG_TAG_COLORMAP, s->ColorMap)};
  if (IMG_CreateImage(&s->FrameImage, &IMG_StandardFormats[IMG_FMT_INDEXED8], p->width, p->height,
                      attrs, 2) != 0) {
    s->FrameImage = nullptr;
    return false;
  }
  return s->FrameImage != nullptr;
}

// Adapts the kit's untyped callback to AP_VideoDisplayFrame; the user pointer is the stream given
// to VID_Play.
int KitDisplay(void* user, const VID_Picture* picture) {
  return AP_VideoDisplayFrame(static_cast<AP_VideoStream*>(user), picture);
}

// Replaces the first "%s" by plain text search instead of printf formatting, so percent signs in
// the name stay literal and its length is not limited. A null name becomes an empty one.
std::string Named(const char* format, const char* name) {
  std::string text(format);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name ? name : "");
  return text;
}

}  // namespace

void AP_SetVideoFrameHook(AP_VideoFrameHook hook, void* data) {
  Hook().hook = hook;
  Hook().data = data;
}

const char* AP_VideoErrorText(int code) {
  switch (code) {
    case AP_VIDEO_ERR_OPEN:
      return "Unable to open MPEG file";
    case AP_VIDEO_ERR_NOT_MPEG:
      return "File is NOT an MPEG stream";
    case AP_VIDEO_ERR_COLORMAP:
      return "Invalid colormap!";
    case AP_VIDEO_ERR_TRUNCATED:
    case AP_VIDEO_ERR_CORRUPT:
      return "MPEG stream is corrupted";
    default:
      return nullptr;
  }
}

int AP_VideoOpen(const char* path, AP_VideoStream** out) {
  if (out == nullptr) return VID_NO_MEMORY;
  *out = nullptr;
  if (path == nullptr) return AP_VIDEO_ERR_OPEN;
  // Zeroed memory leaves the image and map pointers null, so AP_VideoFree can also take a stream
  // that was only partly built.
  auto* s = static_cast<AP_VideoStream*>(std::calloc(1, sizeof(AP_VideoStream)));
  if (s == nullptr) return VID_NO_MEMORY;
  s->FileName = strdup(path);
  if (s->FileName == nullptr) {
    std::free(s);
    return VID_NO_MEMORY;
  }
  const int rc = VID_OpenStream(path, &s->Kit);
  if (rc != VID_OK) {
    AP_VideoFree(s);
    return rc;
  }
  VID_GetSequenceInfo(s->Kit, &s->Info);
  // 8 x 4 x 4 levels make 128 combinations, which fit the 256 entries of the kit's table.
  s->LevelCount[0] = 8;
  s->LevelCount[1] = 4;
  s->LevelCount[2] = 4;
  *out = s;
  return 0;
}

void AP_VideoSetOptions(AP_VideoStream* stream, int bits) {
  // Bits are added to those already set; there is no way to clear one here.
  if (stream != nullptr) stream->Options |= bits;
}

void AP_VideoFree(AP_VideoStream* stream) {
  if (stream == nullptr) return;
  VID_FreeStream(stream->Kit);
  if (stream->FrameImage != nullptr) IMG_DestroyImage(stream->FrameImage);
  // ColorMap itself is not freed: it is either OwnedMap, released here, or the map belonging to
  // the device.
  if (stream->OwnedMap != nullptr) IMG_DestroyColorMap(stream->OwnedMap);
  std::free(stream->FileName);
  std::free(stream);
}

void AP_VideoLevels(AP_VideoStream* stream) {
  if (stream == nullptr) return;
  for (int c = 0; c < 3; ++c) {
    const int n = std::clamp(stream->LevelCount[c], 1, 256);
    // Each level is the middle of its share of 0 to 255. Eight levels give 16, 48, 80 up to 240;
    // four give 32, 96, 160 and 224.
    for (int i = 0; i < n; ++i) stream->Levels[c][i] = 256 / (2 * n) + (256 * i) / n;
  }
}

void AP_YCrCbToRgb(int luminance, int cr, int cb, int* red, int* green, int* blue) {
  auto clamp = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
  // Both colour differences are centred on 128, where the result is a grey of the given luminance.
  // For luminance 240, cr 224 and cb 128, r is 96: red would be 374.6 and is held at 255, green is
  // 171 after truncation and blue stays 240. Null outputs are skipped.
  const double l = luminance, r = cr - 128.0, b = cb - 128.0;
  if (red) *red = clamp(l + 1.402 * r);
  if (green) *green = clamp(l - 0.71414 * r - 0.34414 * b);
  if (blue) *blue = clamp(l + 1.772 * b);
}

void AP_VideoColorMap(AP_VideoStream* stream) {
  // Needs Levels and ColorMap filled in first, and PixelTable fetched from the kit; without a
  // table it does nothing.
  if (stream == nullptr || stream->PixelTable == nullptr) return;
  if (stream->DitherMode == VID_DITHER_NONE) return;
  const int nl = stream->LevelCount[0], ncr = stream->LevelCount[1], ncb = stream->LevelCount[2];
  for (int l = 0; l < nl; ++l)
    for (int cr = 0; cr < ncr; ++cr)
      for (int cb = 0; cb < ncb; ++cb) {
        const int index = VID_TableIndex(l, cr, cb, ncr, ncb);
        // PixelTable has 256 entries, so level counts whose product is larger must not write past
        // its end.
        if (index < 0 || index > 255) continue;
        int r = 0, g = 0, b = 0;
        AP_YCrCbToRgb(stream->Levels[0][l], stream->Levels[1][cr], stream->Levels[2][cb], &r, &g,
                      &b);
        stream->PixelTable[index] = DeviceColor(stream, r, g, b);
      }
}

void AP_VideoGrayMap(AP_VideoStream* stream) {
  if (stream == nullptr || stream->PixelTable == nullptr) return;
  // Entry i stands for the luminances 2i and 2i + 1.
  for (int i = 0; i < 128; ++i) {
    // The even luminance of the pair is used, so entry 127 asks for grey 254. Entries from 128 up
    // are left as they are.
    const int v = 2 * i;
    stream->PixelTable[i] = DeviceColor(stream, v, v, v);
  }
}

void AP_VideoMonoMap(AP_VideoStream*) {
  // Monochrome pictures carry 0 and 1 themselves; their map is black and
  // white (made when the stream is attached).
}

// Binds the stream to a device in a fixed order: colour map, target rectangle, kit dithering, then
// the tables that depend on them. After an error the stream is only partly bound, and the caller
// still has to free it.
int AP_VideoAttach(AP_VideoStream* stream, DID_Context* context, int x, int y, int width,
                   int height, int ditherMode) {
  if (stream == nullptr) return VID_NO_MEMORY;
  stream->Context = context;
  // A negative mode asks for the default dithering.
  const int mode = ditherMode < 0 ? VID_DITHER_DEFAULT : ditherMode;
  stream->DitherMode = mode;
  if (mode == VID_DITHER_MONO) {
    // Pixel value 0 shows as black and 1 as white, whatever map the device has.
    const uint8_t levels[2] = {0, 255};
    stream->OwnedMap = MakeMap(levels, levels, levels, 2);
    if (stream->OwnedMap == nullptr) return VID_NO_MEMORY;
    stream->ColorMap = stream->OwnedMap;
  } else {
    IMG_ColorMap* device = context != nullptr ? DID_GetColorMap(context) : nullptr;
    // Up to 8 bits deep, the device's own map is used, so pixel values are indices the device
    // already knows.
    if (device != nullptr && context != nullptr && DID_GetDeviceDepth(context) <= 8) {
      stream->ColorMap = device;
    } else {
      // Deep devices show the pictures through a 6 x 7 x 6 colour cube.
      static const int sizes[3] = {6, 7, 6};
      // 6 x 7 x 6 makes 252 colours, which still fit one byte for each pixel.
      IMG_Attr attr = IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, sizes);
      if (IMG_CreateColorMap(&stream->OwnedMap, &attr, 1) != 0 || stream->OwnedMap == nullptr) {
        stream->OwnedMap = nullptr;
        return VID_NO_MEMORY;
      }
      stream->ColorMap = stream->OwnedMap;
    }
  }
  stream->TargetX = x;
  stream->TargetY = y;
  stream->TargetWidth = width;
  stream->TargetHeight = height;
  const int rc = VID_SetDither(stream->Kit, mode, stream->LevelCount[0], stream->LevelCount[1],
                               stream->LevelCount[2]);
  if (rc != VID_OK) return rc;
  // The table is asked for after the dithering is set up, and the levels are computed before
  // AP_VideoColorMap reads them.
  stream->PixelTable = VID_PixelTable(stream->Kit);
  AP_VideoLevels(stream);
  if (mode == VID_DITHER_GRAY) {
    AP_VideoGrayMap(stream);
  } else if (mode == VID_DITHER_MONO) {
    AP_VideoMonoMap(stream);
  } else if (mode != VID_DITHER_NONE) {
    AP_VideoColorMap(stream);
  }
  return 0;
}

int AP_VideoDisplayFrame(AP_VideoStream* stream, const VID_Picture* picture) {
  if (stream == nullptr || picture == nullptr) return 1;
  // Pictures are counted even when they are not drawn, because Pace derives the due time from the
  // count. The clock starts at the first picture, which is therefore held for one whole period.
  if (++stream->FrameCount == 1) stream->StartTime = Now();
  if (!WindowAlive(stream)) return 1;
  // Without dithered pixels there is nothing to draw, but the clip still runs at its own rate. The
  // frame hook is not called on this path.
  if (stream->DitherMode == VID_DITHER_NONE || picture->pixels == nullptr) return Pace(stream);
  if (!EnsureFrameImage(stream, picture)) return 1;
  IMG_Image* image = stream->FrameImage;
  for (int row = 0; row < picture->height; ++row) {
    // Copied row by row because the distance between rows may differ between the kit's picture and
    // the image.
    std::memcpy(image->Pixels + static_cast<size_t>(row) * image->RowBytes,
                picture->pixels + static_cast<size_t>(row) * picture->stride,
                static_cast<size_t>(picture->width));
  }
  // The picture proper, without the padding to whole macroblocks.
  const int factor = stream->DitherMode == VID_DITHER_DOUBLE ? 2 : 1;
  // A clip 350 pixels wide is decoded as 352, the next multiple of 16, and 350 are shown; with
  // doubling it is 700 of 704.
  const int pw = std::min(picture->width, stream->Info.width * factor);
  const int ph = std::min(picture->height, stream->Info.height * factor);
  const int tw = stream->TargetWidth, th = stream->TargetHeight;
  int sw = pw, sh = ph, dw = 0, dh = 0;
  // A difference of up to 3 pixels in both directions counts as the same size: such a picture is
  // drawn one to one, which avoids resampling it for a barely visible gain.
  const bool nearSize = std::abs(pw - tw) <= 3 && std::abs(ph - th) <= 3;
  if (tw <= 0 || th <= 0 || pw <= 0 || ph <= 0) {
    // A box without pixels shows nothing.
  } else if ((stream->Options & AP_VIDEO_SCALE) == 0 || nearSize) {
    // Source and drawn size are equal here, so a picture larger than the box is cut at its right
    // and bottom edges rather than shrunk.
    sw = dw = std::min(pw, tw);
    sh = dh = std::min(ph, th);
  } else {
    // The smaller ratio keeps the proportions and fits the whole picture in the box. A 352 x 240
    // picture in a 704 x 400 box has ratios 2 and 1.667, so it is drawn 587 x 400. The lower limit
    // of 1 keeps a very thin picture from rounding to nothing.
    const double f = std::min(static_cast<double>(tw) / pw, static_cast<double>(th) / ph);
    dw = std::max(1, static_cast<int>(std::lround(pw * f)));
    dh = std::max(1, static_cast<int>(std::lround(ph * f)));
  }
  if (dw > 0 && dh > 0) {
    WSYS_BeginDraw(stream->Window, 0);
    if (RAS_Raster* raster = RAS_FromImage(image, 0)) {
      // The source corners are inclusive pixel positions, hence the - 1, while the target is given
      // as a size.
      DID_DrawRaster(stream->Context, raster, 0, 0, sw - 1, sh - 1, stream->TargetX,
                     stream->TargetY, dw, dh, nullptr);
      RAS_Release(raster);
    }
    WSYS_EndDraw(stream->Window, 0);
  }
  // Also called when nothing was drawn; the drawn size is then 0 x 0.
  if (Hook().hook != nullptr) {
    const AP_VideoFrameInfo info{stream->FrameCount, stream->TargetX, stream->TargetY, tw, th,
                                 dw, dh};
    Hook().hook(stream->Window, &info, Hook().data);
  }
  // Waiting after the drawing leaves the picture on screen for its period. A 1 from here asks the
  // kit to stop.
  return Pace(stream);
}

int AP_DisplayVideo(OB_Window* window, const char* sheetName, const char* groupName,
                    const char* path, int ditherMode, int scale) {
  RTI_ClearErrorList();
  bool boxShown = false;
  int played = 0;
  // Shows the collected errors on failure, unless a message box has already told the user what was
  // wrong.
  auto finish = [&](int result) {
    if (!result && !boxShown) AP_ShowErrorList(kTitle);
    return result;
  };
  OB_Sheet* sheet = nullptr;
  if (OB_FindSheet(window, sheetName, &sheet) != 0 || sheet == nullptr) {
    // An error left in the model means the search itself failed; no error means there is simply no
    // sheet of that name, which the user is told directly. The group lookup below makes the same
    // distinction.
    if (OB_GetLastError() != 0) {
      AddError("Can't get sheet!", kLineSheet);
    } else {
      AP_ShowMessage(window, Named("Can't find sheet named '%s'", sheetName).c_str(), kTitle, 2);
      boxShown = true;
    }
    return finish(0);
  }
  AP_WindowData* data = AP_GetWindowData(window);
  if (data == nullptr || data->DrawingContext == nullptr) {
    AddError("Can't get window data!", kLineWindow);
    return finish(0);
  }
  AP_VideoStream* stream = nullptr;
  const int opened = AP_VideoOpen(path, &stream);
  if (opened != 0) {
    // A stream that failed to open is never attached.
    if (const char* text = AP_VideoErrorText(opened))
      AddError(text, kLineOpen);
    else
      AddError("Can't open video stream!", kLineOpen);
    return finish(0);
  }
  if (scale == 1) AP_VideoSetOptions(stream, AP_VIDEO_SCALE);
  OB_Group* group = nullptr;
  if (OB_LookupGroup(sheet, groupName, &group) != 0 || group == nullptr) {
    if (OB_GetLastError() != 0) {
      AddError("Can't get group!", kLineGroup);
    } else {
      AP_ShowMessage(window, Named("Can't find group named '%s'", groupName).c_str(), kTitle, 2);
      boxShown = true;
    }
    AP_VideoFree(stream);
    return finish(0);
  }
  UT_Point min{}, max{}, ll{}, ur{};
  if (OB_GetObjectExtentInWindow(group, &min, &max) != 0 ||
      OB_WindowToDevicePoint(window, &ll, &min) != 0 ||
      OB_WindowToDevicePoint(window, &ur, &max) != 0) {
    AddError("Can't get group!", kLineGroup);
    AP_VideoFree(stream);
    return finish(0);
  }
  // Device y grows downwards, so the top is the smaller value and gives the target's origin. Both
  // edges belong to the box, hence the + 1 in the sizes: left 10 and right 109 make a width of
  // 100.
  const long left = std::lround(ll.x), bottom = std::lround(ll.y);
  const long right = std::lround(ur.x), top = std::lround(ur.y);
  const int rc =
      AP_VideoAttach(stream, data->DrawingContext, static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(right - left + 1), static_cast<int>(bottom - top + 1),
                     ditherMode);
  if (rc != 0) {
    if (const char* text = AP_VideoErrorText(rc))
      AddError(text, kLineAttach);
    else
      AddError("Can't attach video stream!", kLineAttach);
    AP_VideoFree(stream);
    return finish(0);
  }
  // Must be set before playing starts: WindowAlive treats a null window as gone, and the first
  // picture would stop the clip.
  stream->Window = window;
  const int result =
      VID_Play(stream->Kit, (stream->Options & AP_VIDEO_LOOP) != 0 ? 1 : 0, KitDisplay, stream);
  // Asked before the stream is freed, because the answer is read from the stream. It also decides
  // whether the window may still be used below.
  const bool alive = WindowAlive(stream);
  AP_VideoFree(stream);
  if (result != VID_OK) {
    if (const char* text = AP_VideoErrorText(result)) AddError(text, kLineAttach);
  } else if (alive) {
    played = 1;
  }
  if (!alive) {
    // The window went while playing (closed by its user): nothing of it is
    // touched again and nothing is reported.
    RTI_ClearErrorList();
    return 0;
  }
  // Repaints the group's box so that the drawing replaces the last picture.
  AP_RedrawWindow(window, 1, &min, &max, 0);
  return finish(played);
}
