// A window with its application record and a scratch folder of clear-text
// drawings, for the tests of opening drawings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "cgmrt/rti/rti.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace aptest {

namespace fs = std::filesystem;

// The descriptor text goes in before BEGPICBODY, so it must consist of complete picture descriptor
// elements, each with its own semicolon.
inline std::string Picture(const std::string& name, const std::string& descriptor = "") {
  return "BEGPIC \"" + name + "\";\n" + descriptor + "VDCEXT 0 0 100 100;\nBEGPICBODY;\n" +
         "LINE (0,0) (10,10);\nENDPIC;\n";
}

inline std::string Metafile(const std::vector<std::string>& pictures) {
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\n";
  for (const std::string& p : pictures) text += p;
  return text + "ENDMF;\n";
}

// A 24-bit BMP of w x h red pixels.
inline std::string Bmp(int w, int h) {
  // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
  const int row = (w * 3 + 3) & ~3;
  // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in all.
  const int size = 54 + row * h;
  std::string b(static_cast<size_t>(size), '\0');
  // Stores the value low byte first, as BMP requires, whatever the host's byte order.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  put32(34, row * h);
  // Pixels are stored blue, green, red, so offset 2 is the red byte; the other channels and the
  // padding stay zero.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[54 + y * row + 3 * x + 2] = static_cast<char>(0xFF);
  return b;
}

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    root_ = fs::temp_directory_path() / ("pw_ap_open_" + std::to_string(getpid()));
    fs::create_directories(root_);
    ASSERT_EQ(OB_CreateApplication(15), 0);
    ASSERT_EQ(OB_CreateWindow(&window_), 0);
    window_->userData = &record_;
  }
  void TearDown() override {
    // Sheet data is released while the window's list can still be walked, so this must precede
    // OB_DestroyWindow.
    for (OB_ListLink* l = window_->sheets.head; l; l = l->next) {
      AP_FreeSheetData(OB_ListRecord<OB_Sheet>(l));
    }
    // The record is a member of the fixture, not a heap block, so the window lets go of it before
    // being destroyed.
    window_->userData = nullptr;
    OB_DestroyWindow(window_);
    OB_DestroyApplication();
    RTI_ClearErrorList();
    fs::remove_all(root_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (root_ / name).string();
    // The temporary stream closes at the end of this statement, so the text is flushed before a
    // caller opens the path.
    std::ofstream(path) << text;
    return path;
  }
  int Open(const std::string& path, float depth = 0, int type = 1, const char* name = "",
           OB_Sheet** out = nullptr) {
    AP_OpenCgmRequest r{};
    r.window = window_;
    r.path = const_cast<char*>(path.c_str());
    r.sheetName = name;
    // Points at the by-value parameter, which lives only until this call returns.
    r.sheetType = &type;
    r.show = 0;
    r.scale = 1;
    r.zDepth = depth;
    r.outSheet = out;
    return AP_OpenCgmSheet(&r);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (OB_ListLink* l = window_->sheets.head; l; l = l->next) {
      OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
      // A std::string must not be built from a null pointer, so an unnamed sheet gets a visible
      // placeholder.
      names.push_back(s->properties.name ? s->properties.name : "(null)");
    }
    return names;
  }

  fs::path root_;
  OB_Window* window_ = nullptr;
  AP_WindowData record_{};
};

}  // namespace aptest
