// The plug-in's cursor pictures (see wui_cursor_pictures.h). Each is drawn
// here as 16 rows of 16 cells: 'X' black, '.' white, anything else
// clear, with its hot spot; start-up turns each into the bytes of a ".cur"
// file (one 32-bit image with its mask) and adds it to the module's
// resources, where the cursor loader finds it before any cursor folder.
#include "winui/wui_cursor_pictures.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/win_window.h"

namespace {

constexpr int kSide = 16;

struct Picture {
  int id;  // the resource id the cursor loader asks for
  int hotX, hotY;
  const char* rows[kSide];
};

// clang-format off
const Picture kPictures[] = {
    // "hot.cur": a pointing hand, the tip of its finger the hot spot.
    {816, 5, 0, {
        "     XX         ",
        "    X..X        ",
        "    X..X        ",
        "    X..X        ",
        "    X..XXX      ",
        "    X..X..XXX   ",
        " XX X..X..X..XX ",
        "X..XX........X.X",
        "X...X..........X",
        " X.............X",
        "  X............X",
        "  X...........X ",
        "   X..........X ",
        "   X.........X  ",
        "    X........X  ",
        "    XXXXXXXXXX  "}},
    // "pan.cur": a hand that holds the view, its palm the hot spot.
    {848, 8, 8, {
        "      XX        ",
        "   XX X..XX     ",
        "  X..XX..X..X   ",
        "  X..X..X...X   ",
        "   X..X..X..X X ",
        "   X..X..X..XX.X",
        " XX X........X.X",
        "X..XX..........X",
        "X...X.........X ",
        " X............X ",
        "  X...........X ",
        "  X..........X  ",
        "   X.........X  ",
        "    X.......X   ",
        "     X......X   ",
        "     XXXXXXXX   "}},
    // "pencil.cur": a pencil, its point at the lower left the hot spot.
    {113, 0, 15, {
        "            XX  ",
        "           X..X ",
        "          X....X",
        "         X.X..X ",
        "        X...XX  ",
        "       X...X    ",
        "      X...X     ",
        "     X...X      ",
        "    X...X       ",
        "   X...X        ",
        "  X...X         ",
        " XX..X          ",
        " X.XX           ",
        "X.X             ",
        "XX              ",
        "X               "}},
    // "null.cur": the text cursor of typed text, an I-beam.
    {114, 4, 8, {
        " XXX XXX        ",
        "X...X...X       ",
        " XXX.XXX        ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        "    X.X         ",
        " XXX.XXX        ",
        "X...X...X       ",
        " XXX XXX        "}},
    // "eraser.cur": an eraser block, its lower left corner the hot spot.
    {825, 1, 14, {
        "                ",
        "         XXXXXX ",
        "        X.....XX",
        "       X.....X.X",
        "      X.....X..X",
        "     X.....X..X ",
        "    XXXXXXX..X  ",
        "   X..X...X.X   ",
        "  X..X...X.X    ",
        " X..X...X.X     ",
        " X.X...X.X      ",
        " XX...X.X       ",
        " X...XXX        ",
        " X..X.X         ",
        " XXXXX          ",
        "                "}},
    // "filter.cur": a funnel, its spout the hot spot.
    {826, 7, 15, {
        "XXXXXXXXXXXXXXX ",
        "X.............X ",
        " X...........X  ",
        "  X.........X   ",
        "   X.......X    ",
        "    X.....X     ",
        "     X...X      ",
        "     X...X      ",
        "     X...X      ",
        "     X...X      ",
        "     X...X      ",
        "     X...X      ",
        "      X.X       ",
        "      X.X       ",
        "      X.X       ",
        "       X        "}},
    // "paint.cur": a brush, the tip of its bristles the hot spot.
    {827, 1, 14, {
        "            XXX ",
        "           X...X",
        "          X...X ",
        "         X...X  ",
        "        X...X   ",
        "       X...X    ",
        "      X...X     ",
        "     XX..X      ",
        "    X.XXX       ",
        "   X...X        ",
        "  X....X        ",
        "  X...X         ",
        " X...X          ",
        " X..X           ",
        " XXX            ",
        "                "}},
};
// clang-format on

// Writes little-endian values one after another into a buffer sized for
// them in advance.
struct Writer {
  uint8_t* at;
  void Put8(uint32_t v) { *at++ = static_cast<uint8_t>(v); }
  void Put16(uint32_t v) {
    Put8(v);
    Put8(v >> 8);
  }
  void Put32(uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
};

// The bytes of a ".cur" file holding the picture: one 32-bit image with an
// alpha channel and its 1-bit mask, rows bottom up.
std::vector<uint8_t> CurFile(const Picture& p) {
  const uint32_t colourBytes = kSide * kSide * 4, maskBytes = kSide * 4;
  const uint32_t dibBytes = 40 + colourBytes + maskBytes;
  std::vector<uint8_t> out(6 + 16 + dibBytes);
  Writer w{out.data()};
  w.Put16(0);  // reserved
  w.Put16(2);  // a cursor
  w.Put16(1);  // one image
  w.Put8(kSide);
  w.Put8(kSide);
  w.Put8(0);  // no palette
  w.Put8(0);
  w.Put16(static_cast<uint32_t>(p.hotX));
  w.Put16(static_cast<uint32_t>(p.hotY));
  w.Put32(dibBytes);
  w.Put32(6 + 16);  // the image follows the one entry
  w.Put32(40);
  w.Put32(kSide);
  w.Put32(kSide * 2);  // colour rows and mask rows
  w.Put16(1);
  w.Put16(32);
  for (int i = 0; i < 6; ++i) w.Put32(0);
  // The cells of each row; a row that ends early is clear past its end.
  char cells[kSide][kSide];
  for (int y = 0; y < kSide; ++y) {
    const size_t drawn = strnlen(p.rows[y], kSide);
    for (int x = 0; x < kSide; ++x)
      cells[y][x] = static_cast<size_t>(x) < drawn ? p.rows[y][x] : ' ';
  }
  for (int y = kSide - 1; y >= 0; --y) {
    for (int x = 0; x < kSide; ++x) {
      const char c = cells[y][x];
      w.Put32(c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u);
    }
  }
  for (int y = kSide - 1; y >= 0; --y) {
    uint32_t bits = 0;
    for (int x = 0; x < kSide; ++x) {
      const char c = cells[y][x];
      if (c != 'X' && c != '.') bits |= 1u << (7 - x % 8) << (x / 8 * 8);
    }
    w.Put32(bits);
  }
  return out;
}

}  // namespace

int WUI_AddCursorResources(HINSTANCE instance) {
  int all = 1;
  for (const Picture& p : kPictures) {
    const std::vector<uint8_t> bytes = CurFile(p);
    if (!WinAddCursorResource(instance, p.id, bytes.data(), bytes.size())) all = 0;
  }
  return all;
}
