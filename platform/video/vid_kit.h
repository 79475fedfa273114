// The MPEG-1 video decoder kit of our platform layer, on libmpeg2: opens a
// clip (an MPEG-1 video elementary stream) from a file, checks and parses
// its sequence header, plays it to the end or in a loop, and hands every
// decoded picture to the caller's display step dithered into the stream's
// pixel table. MPEG-2 streams are refused, and so are pictures beyond
// kMaxPictureArea pixels and sequences that would decode more than
// kMaxPixelRate pixels per second of playing time. The file is read in
// blocks and never past its end.
#pragma once

#include <cstdint>

// Results of the kit's calls.
constexpr int VID_OK = 0;
constexpr int VID_NO_MEMORY = 1;
constexpr int VID_CANNOT_OPEN = 10000;   // the file cannot be opened
constexpr int VID_NOT_MPEG = 10001;      // no MPEG-1 video: no sequence header first, or MPEG-2
constexpr int VID_BAD_COLORMAP = 10002;  // level counts that do not fit the pixel table
constexpr int VID_TRUNCATED = 10003;     // the stream ends inside a header or picture, or has none
constexpr int VID_CORRUPT = 10004;       // invalid values, oversized pictures or rates, bad data

// Largest picture accepted, in pixels (before the doubling of the double
// dither mode), and the largest side.
constexpr long kMaxPictureArea = 1L << 22;
constexpr int kMaxPictureSide = 4095;
// Largest picture area times pictures per second of playing time (the
// sequence's picture rate) accepted: a clip then costs decoding time in
// proportion to its playing time, however few bytes its pictures take
// (pictures of skipped macroblocks take a few hundred bytes at any size).
// 1920 x 1088 at 30 pictures a second plays; 2048 x 2048 at any rate does
// not.
constexpr long long kMaxPixelRate = 1920LL * 1088 * 30;

// Dither modes. Every mode not named here dithers colour through the
// pixel table at the picture's size.
constexpr int VID_DITHER_DOUBLE = 5;  // colour, every picture at twice its size
constexpr int VID_DITHER_NONE = 8;    // decode only: the display step gets no pixels
constexpr int VID_DITHER_GRAY = 9;    // grey: pixel table entry of luminance / 2 (128 entries)
constexpr int VID_DITHER_MONO = 10;   // black 0 and white 1, no table
constexpr int VID_DITHER_DEFAULT = 12;

struct VID_Stream;

// What the sequence header says.
struct VID_SequenceInfo {
  int width;  // picture size in pixels
  int height;
  int mb_width;  // picture size in macroblocks (16 x 16 pixels)
  int mb_height;
  int aspect_code;
  int rate_code;  // picture rate code 1..8
  long bit_rate;  // in units of 400 bits per second
};

// One picture for the display step: `pixels` holds `height` rows of `width`
// bytes (`stride` apart), 16 x the macroblock size (twice that in the double
// mode); each byte is a pixel table entry (0 and 1 in the mono mode). In the
// decode-only mode `pixels` is null. `frame` counts pictures from 1.
struct VID_Picture {
  const uint8_t* pixels;
  int width;
  int height;
  int stride;
  const uint8_t* pixel_table;
  long frame;
};

// The display step; a result other than 0 stops playing.
typedef int (*VID_DisplayFn)(void* user, const VID_Picture* picture);

// Opens the clip: the file must begin with the sequence header code
// 0x000001B3, whose header is parsed and checked. VID_OK with a new stream,
// else an error code and a null stream.
int VID_OpenStream(const char* path, VID_Stream** stream);

void VID_GetSequenceInfo(const VID_Stream* stream, VID_SequenceInfo* info);

// Sets the dither mode (a negative mode becomes VID_DITHER_DEFAULT) and the
// level counts of luminance, red difference and blue difference (defaults
// 8, 4, 4). Colour modes need each count between 1 and 256 and their
// product at most 256, else VID_BAD_COLORMAP.
int VID_SetDither(VID_Stream* stream, int mode, int luminance_levels, int cr_levels, int cb_levels);

// The stream's 256-entry pixel table (initially entry i = i), for the caller
// to fill: colour pictures use the entry of VID_TableIndex for the levels
// each pixel is dithered to, grey pictures entry luminance / 2.
uint8_t* VID_PixelTable(VID_Stream* stream);
inline int VID_TableIndex(int luminance, int cr, int cb, int cr_levels, int cb_levels) {
  return (luminance * cr_levels + cr) * cb_levels + cb;
}

// Plays the clip from its start to its end, again and again when `loop` is
// set, calling `display` once per decoded picture. VID_OK when it ended or
// the display step stopped it; VID_NOT_MPEG for an MPEG-2 sequence met on
// the way; VID_TRUNCATED when the data stops inside a picture or a pass
// shows no picture at all (a loop then ends instead of spinning);
// VID_CORRUPT when the decoder finds invalid data or a later sequence header
// asks for an oversized picture or rate. Pictures shown before an error stay
// shown; a picture cut short by the end of the data is not shown.
int VID_Play(VID_Stream* stream, int loop, VID_DisplayFn display, void* user);

// Closes the file and frees the stream (null is allowed).
void VID_FreeStream(VID_Stream* stream);
