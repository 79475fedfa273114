// An object-model window drawn through the Windows device into a headless
// window: a fresh application record, one model window of the headless
// window's pixel size, its drawing context, and helpers that fit the view to
// a box, draw the window through the traversal and read pixels.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DID/DIDW/didw_device.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/win32/win_window.h"

namespace drawtest {

constexpr uint32_t kWhite = 0xFFFFFF;

// Loads every picture of the metafile into the sheet; true when the loader
// read the file to its end.
inline bool LoadMetafile(const std::string& path, OB_Sheet* sheet) {
  char* description = nullptr;
  int wide = 0;
  if (ZXK_OpenCgm(path.c_str(), sheet, nullptr, nullptr, &description, &wide) != 0) {
    ZXK_CloseCgm();
    return false;
  }
  std::free(description);
  for (int pictures = 0; pictures < 64; ++pictures) {
    int kind = 5;
    char name[256] = "";
    if (ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, name) != 0) {
      ZXK_CloseCgm();
      return false;
    }
    if (kind == 5) return true;
  }
  ZXK_CloseCgm();
  return true;
}

class ModelWindow {
 public:
  ModelWindow(int width, int height) : width_(width), height_(height) {
    ok_ = OB_CreateApplication(15) == 0 && OB_CreateWindow(&window_) == 0;
    if (!ok_) return;
    OB_PutWindowSize(window_, width, height);
    static const char* cls = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "model draw test";
      RegisterClassA(&wc);
      return "model draw test";
    }();
    hwnd_ = CreateWindowExA(0, cls, "", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    dc_ = GetDC(hwnd_);
    DID_Init(&ctx_);
    ok_ = ctx_ != nullptr && DIDW_Open(ctx_, hwnd_, dc_, GetBkColor(dc_), 0, 256) == 1 &&
          DID_AttachDC(ctx_, dc_, DID_TARGET_WINDOW) == 1;
    // The window's background, as the painting code gives it.
    if (ok_) DID_SetBackgroundColor(ctx_, 255, 255, 255);
  }
  ~ModelWindow() {
    if (ctx_) DID_Term(ctx_);
    if (hwnd_) {
      ReleaseDC(hwnd_, dc_);
      DestroyWindow(hwnd_);
    }
    OB_DestroyApplication();
  }
  ModelWindow(const ModelWindow&) = delete;
  ModelWindow& operator=(const ModelWindow&) = delete;

  bool ok() const { return ok_; }
  OB_Window* window() const { return window_; }
  DID_Context* ctx() const { return ctx_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // A new visible base sheet of scale 1 in the window.
  OB_Sheet* AddSheet(const char* name = "sheet") {
    OB_SheetProperties props{};
    props.name = const_cast<char*>(name);
    props.scale = 1.0f;
    props.visibility = 1;
    OB_Sheet* sheet = nullptr;
    OB_AddSheet(window_, nullptr, &props, &sheet);
    if (sheet) sheet->properties.visibility = 1;
    return sheet;
  }

  // The view of width `viewWidth` centred on (cx, cy), applied at the next draw.
  void View(float viewWidth, float cx, float cy) {
    OB_WindowProperties p{};
    p.viewWidth = viewWidth;
    p.viewCenter[0] = cx;
    p.viewCenter[1] = cy;
    OB_PutWindowProperties(window_, &p, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
    window_->state |= OB_WINDOW_VIEW_CHANGED;
  }
  // The smallest view that shows the box whole, with a margin of 5 %.
  void Fit(const float* box) {
    const float w = box[2] - box[0], h = box[3] - box[1];
    float view = std::max(w, h * float(width_) / float(height_)) * 1.05f;
    if (!(view > 0)) view = 1.0f;
    View(view, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
  }
  // Device pixel box {left, top, right, bottom} of a world box.
  std::vector<int> DeviceBox(const float* box) const {
    const UT_Transform& t = window_->properties.transform;
    const float xs[2] = {box[0], box[2]}, ys[2] = {box[1], box[3]};
    std::vector<int> out{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (float x : xs)
      for (float y : ys) {
        const int dx = DID_RoundToDevice(t.a * x + t.c * y + t.e);
        const int dy = DID_RoundToDevice(t.b * x + t.d * y + t.f);
        out[0] = std::min(out[0], dx);
        out[1] = std::min(out[1], dy);
        out[2] = std::max(out[2], dx);
        out[3] = std::max(out[3], dy);
      }
    return out;
  }

  // Clears the window to white and draws the window object.
  int Draw() {
    Clear();
    return OB_DrawObject(ctx_, window_, 0, 0, 1, nullptr, 0);
  }

  std::vector<uint32_t> Pixels() const {
    GdiPixels p{};
    WinGetWindowPixels(hwnd_, &p);
    std::vector<uint32_t> out;
    out.reserve(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) out.push_back(p.pixels[y * p.stride + x] & 0xFFFFFF);
    return out;
  }
  uint32_t At(int x, int y) const {
    GdiPixels p{};
    WinGetWindowPixels(hwnd_, &p);
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFF000000u;
    return p.pixels[y * p.stride + x] & 0xFFFFFF;
  }
  int Count(uint32_t rgb) const {
    const std::vector<uint32_t> all = Pixels();
    return static_cast<int>(std::count(all.begin(), all.end(), rgb));
  }
  // Bounding box {left, top, right, bottom} of pixels unlike `background`;
  // all -1 when there are none.
  std::vector<int> Ink(uint32_t background = kWhite) const {
    GdiPixels p{};
    WinGetWindowPixels(hwnd_, &p);
    std::vector<int> box{-1, -1, -1, -1};
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        if ((p.pixels[y * p.stride + x] & 0xFFFFFF) == background) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0 || y < box[1]) box[1] = y;
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
    return box;
  }
  void Clear(uint32_t rgb = kWhite) {
    GdiPixels p{};
    WinGetWindowPixels(hwnd_, &p);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels[y * p.stride + x] = rgb;
  }

 private:
  bool ok_ = false;
  int width_, height_;
  OB_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
  DID_Context* ctx_ = nullptr;
};

}  // namespace drawtest
