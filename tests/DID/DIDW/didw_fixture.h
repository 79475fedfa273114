// A Windows device opened on a headless window, with helpers that set pens
// and brushes from bundles built in code and read the window's pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DID/DIDW/didw_device.h"
#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "platform/win32/win_window.h"

namespace didwtest {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kBlue = 0x0000FF;

inline OB_ColorEntry Colour(uint32_t rgb) {
  return OB_ColorEntry{nullptr, static_cast<int32_t>(rgb >> 16),
                       static_cast<int32_t>((rgb >> 8) & 0xFF), static_cast<int32_t>(rgb & 0xFF)};
}

// A window with a procedure that counts WM_ERASEBKGND and lets the default
// handling fill the class background (white).
LRESULT CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
int ErasesSeen();
const char* WindowClass();

class Device {
 public:
  // Opens a device on a new width x height window whose DCs report `depth`
  // bits per pixel; the view maps world units 1:1 with y up (world (x, y) is
  // pixel (x, height - y)) unless `scale` says otherwise.
  explicit Device(int width = 120, int height = 80, int depth = 32, double scale = 1.0);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  DID_Context* ctx() const { return ctx_; }
  DIDW_Device* dev() const { return static_cast<DIDW_Device*>(ctx_->deviceState); }
  HWND window() const { return window_; }
  HDC dc() const { return dc_; }
  int opened() const { return opened_; }

  uint32_t At(int x, int y) const;
  // Pixels of the window equal to rgb.
  int Count(uint32_t rgb) const;
  void Clear(uint32_t rgb = kWhite);
  // Bounding box {left, top, right, bottom} (inclusive) of pixels unlike
  // `background`; all -1 when there are none.
  std::vector<int> Box(uint32_t background = kWhite) const;

  // Pen and brush through slot 48: a line bundle (width in pixels) and a
  // fill bundle of the given interior style.
  int Pen(int lineType, float width, uint32_t rgb, int cap = 0, int join = 0, int rop = 3);
  int Brush(int style, uint32_t rgb, int edgeVisible, uint32_t edge = kBlack, int hatch = 0,
            int rop = 3, DID_Buffer pattern = nullptr);
  // Draws world points through slot 32.
  int Poly(std::vector<float> xy, int kind = OB_POLYLINE, int edgeVisible = 1);

  OB_LineAttributes line{};
  OB_FillAttributes fill{};
  OB_ColorEntry lineColour{}, fillColour{};

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  DID_Context* ctx_ = nullptr;
  int opened_ = 0;
  int height_;
};

}  // namespace didwtest
