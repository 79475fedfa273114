// Video playback: plays an MPEG-1 video clip inside the box of a named group
// of a window's sheet. The decoder kit (platform/video) decodes; this unit
// opens the stream, binds it to the window's drawing device and colour map,
// builds the tables the kit dithers into, shows each decoded picture at the
// clip's picture rate and reports failures through the error list.
#pragma once

#include "platform/video/vid_kit.h"

struct DID_Context;
struct IMG_ColorMap;
struct IMG_Image;
struct OB_Window;

// Option bits of a stream.
enum : int {
  AP_VIDEO_LOOP = 0x40,
  AP_VIDEO_SCALE = 0x80,
};

// Error codes of the player (those of the kit, one for one).
enum : int {
  AP_VIDEO_ERR_OPEN = VID_CANNOT_OPEN,
  AP_VIDEO_ERR_NOT_MPEG = VID_NOT_MPEG,
  AP_VIDEO_ERR_COLORMAP = VID_BAD_COLORMAP,
  AP_VIDEO_ERR_TRUNCATED = VID_TRUNCATED,
  AP_VIDEO_ERR_CORRUPT = VID_CORRUPT,
};

// One playing clip.
struct AP_VideoStream {
  int Options;     // AP_VIDEO_* bits
  char* FileName;  // owned copy
  VID_Stream* Kit;
  int DitherMode;
  int LevelCount[3];    // luminance, red difference, blue difference
  int Levels[3][256];   // level values of each component
  uint8_t* PixelTable;  // the kit's 256 entries: level triple -> device colour index
  long FrameCount;
  VID_SequenceInfo Info;
  DID_Context* Context;
  IMG_ColorMap* ColorMap;  // the device's, or OwnedMap
  IMG_ColorMap* OwnedMap;  // made here when the device has none (freed with the stream)
  int TargetX, TargetY, TargetWidth, TargetHeight;  // device pixels
  IMG_Image* FrameImage;                            // made on first display
  OB_Window* Window;  // the window played in; null once it is gone
  double StartTime;   // clock of the first picture
};

// Plays the clip in the group's box; 1 when it played to the end.
int AP_DisplayVideo(OB_Window* window, const char* sheetName, const char* groupName,
                    const char* path, int ditherMode, int scale);

// 0 with a new stream, else the error code (no stream).
int AP_VideoOpen(const char* path, AP_VideoStream** out);
void AP_VideoSetOptions(AP_VideoStream* stream, int bits);
// 0, or the kit's error code for levels that do not fit.
int AP_VideoAttach(AP_VideoStream* stream, DID_Context* context, int x, int y, int width,
                   int height, int ditherMode);
// Null for codes without a message.
const char* AP_VideoErrorText(int code);
void AP_VideoLevels(AP_VideoStream* stream);
void AP_VideoColorMap(AP_VideoStream* stream);
void AP_YCrCbToRgb(int luminance, int cr, int cb, int* red, int* green, int* blue);
void AP_VideoGrayMap(AP_VideoStream* stream);
void AP_VideoMonoMap(AP_VideoStream* stream);
// Shows one decoded picture in the target rectangle; 0 to go on, 1 to stop
// (the window is gone).
int AP_VideoDisplayFrame(AP_VideoStream* stream, const VID_Picture* picture);
void AP_VideoFree(AP_VideoStream* stream);

// Called after each picture is drawn, with the target rectangle in device
// pixels (tests compare what the window shows).
struct AP_VideoFrameInfo {
  long Frame;
  int X, Y, Width, Height;  // target rectangle
  int DrawnWidth, DrawnHeight;  // the picture as drawn (scaled or clipped)
};
typedef void (*AP_VideoFrameHook)(OB_Window* window, const AP_VideoFrameInfo* info, void* data);
void AP_SetVideoFrameHook(AP_VideoFrameHook hook, void* data);
