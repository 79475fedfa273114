/*
 * Backs the device tests with a real window whose pixels can be read back. Construction creates
 * the window and its DC, sets up a view, then opens the device and attaches the DC if opening
 * succeeded. Tests then set a pen or brush, draw through the context's slots, and inspect the
 * result with the pixel helpers, which fetch the window's pixels anew on each call. The erase
 * counter is shared by all windows of the class and is never reset, so compare readings taken
 * before and after.
 */
#include "tests/DID/DIDW/didw_fixture.h"

namespace didwtest {

namespace {
int g_erases = 0;
}

LRESULT CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) ++g_erases;
  return DefWindowProcA(window, message, wparam, lparam);
}

int ErasesSeen() {
  return g_erases;
}

const char* WindowClass() {
  // The static initialiser runs once, so the class is registered on first use and later windows
  // reuse it.
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "didw test";
    RegisterClassA(&wc);
    return "didw test";
  }();
  return name;
}

Device::Device(int width, int height, int depth, double scale) : height_(height) {
  const int previous = WinDisplayDepth();
  // The depth setting is global, so it is changed only while the window and DC are made, then put
  // back for whatever follows.
  WinSetDisplayDepth(depth);
  window_ = CreateWindowExA(0, WindowClass(), "", 0, 10, 10, width, height, nullptr, nullptr,
                            nullptr, nullptr);
  dc_ = GetDC(window_);
  WinSetDisplayDepth(previous);
  DID_Init(&ctx_);
  // At scale 2, a 120 x 80 window shows 60 world units across, centred on (30, 20).
  DID_SetView(ctx_, width / scale, width / scale / 2, height / scale / 2, width, height, nullptr,
              1);
  opened_ = DIDW_Open(ctx_, window_, dc_, GetBkColor(dc_), 0, 256);
  if (opened_) DID_AttachDC(ctx_, dc_, DID_TARGET_WINDOW);
}

Device::~Device() {
  // The context goes first because it was opened on this window and DC.
  DID_Term(ctx_);
  ReleaseDC(window_, dc_);  // unless the device released it
  DestroyWindow(window_);
}

uint32_t Device::At(int x, int y) const {
  GdiPixels p{};
  WinGetWindowPixels(window_, &p);
  // The non-zero top byte keeps an outside read distinct from 0xRRGGBB colours, black included.
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFF000000u;
  return p.pixels[y * p.stride + x];
}

int Device::Count(uint32_t rgb) const {
  GdiPixels p{};
  WinGetWindowPixels(window_, &p);
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += p.pixels[y * p.stride + x] == rgb;
  return n;
}

void Device::Clear(uint32_t rgb) {
  GdiPixels p{};
  WinGetWindowPixels(window_, &p);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels[y * p.stride + x] = rgb;
}

std::vector<int> Device::Box(uint32_t background) const {
  GdiPixels p{};
  WinGetWindowPixels(window_, &p);
  std::vector<int> box{-1, -1, -1, -1};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (p.pixels[y * p.stride + x] == background) continue;
      // -1 means nothing found yet; a lone differing pixel at (3, 4) gives {3, 4, 3, 4}.
      if (box[0] < 0 || x < box[0]) box[0] = x;
      if (box[1] < 0 || y < box[1]) box[1] = y;
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  return box;
}

int Device::Pen(int lineType, float width, uint32_t rgb, int cap, int join, int rop) {
  // The bundle stores a pointer to this member, so the colour outlives the call. A later Pen or
  // Brush overwrites it.
  lineColour = Colour(rgb);
  line = OB_LineAttributes{};
  line.lineType = lineType;
  line.lineWidth = width;
  line.widthMode = 1;
  line.capCode = cap;
  line.joinCode = join;
  line.color = &lineColour;
  line.transparency = 1;
  fill = OB_FillAttributes{};
  fill.interiorStyle = 5;
  fill.edgeVisibility = 1;
  return ctx_->slots.SetFillBrush(ctx_, &line, &fill, rop, nullptr);
}

int Device::Brush(int style, uint32_t rgb, int edgeVisible, uint32_t edge, int hatch, int rop,
                  DID_Buffer pattern) {
  lineColour = Colour(edge);
  fillColour = Colour(rgb);
  line = OB_LineAttributes{};
  line.lineType = 1;
  line.widthMode = 1;
  line.color = &lineColour;
  line.transparency = 1;
  fill = OB_FillAttributes{};
  fill.interiorStyle = style;
  fill.color = &fillColour;
  fill.edgeVisibility = edgeVisible;
  fill.hatchIndex = hatch;
  return ctx_->slots.SetFillBrush(ctx_, &line, &fill, rop, pattern);
}

int Device::Poly(std::vector<float> xy, int kind, int edgeVisible) {
  std::vector<OB_Point> points;
  // An odd trailing value is dropped: {1, 2, 3} yields just the point (1, 2).
  for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1], 0});
  return ctx_->slots.DrawPolygon(ctx_, points.data(), static_cast<int>(points.size()), kind, 0,
                                 edgeVisible, 0);
}

}  // namespace didwtest
