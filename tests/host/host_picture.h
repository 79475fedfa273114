// Pictures of plotwing runs: the plug-in window saved as PNG after a run
// of the host program with the plug-in library, read back as pixels.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace pwhost {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
  bool operator==(const Picture& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};

inline Picture ReadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return p;
}

class HostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directory(dir_ / "pictora");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 public:
  // The plug-in window's picture after the run; fails the test when the
  // run does.
  Picture Shot(const std::string& document, std::vector<std::string> extra = {},
               bool headless = true, std::string* out = nullptr,
               std::vector<std::string> env = {}) {
    std::string png = (dir_ / ("shot" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size", size_, "--png", png};
    if (headless) args.insert(args.begin(), "--headless");
    args.insert(args.end(), extra.begin(), extra.end());
    if (!document.empty()) args.push_back(document);
    env.push_back("PICTORA=" + (dir_ / "pictora").string());
    HostResult r = RunHost(args, env);
    EXPECT_EQ(r.status, 0) << document << "\n" << r.err;
    if (out != nullptr) *out = r.out;
    return ReadPng(png);
  }

 protected:
  std::filesystem::path dir_;
  int shots_ = 0;
  std::string size_ = "320x240";  // the plug-in window's size, "WxH"
};

// Ink: pixels that are not the white background, and their bounding box.
struct Ink {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
inline Ink InkOf(const Picture& p) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != 0xFFFFFF) {
        ++ink.count;
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x);
        ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

}  // namespace pwhost
