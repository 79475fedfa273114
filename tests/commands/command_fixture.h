// A hosted graphics window with a clear-text drawing opened into it, its
// target slots set, and the replies of the commands collected.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "commands/zx_commands.h"
#include "model/ob_sheet.h"
#include "tests/winui/gui_fixture.h"

namespace cmdtest {

namespace fs = std::filesystem;

inline std::vector<std::string>& Replies() {
  static std::vector<std::string> replies;
  return replies;
}

inline int Collect(const char* text) {
  Replies().push_back(text);
  return 1;
}

class CommandTest : public ::testing::Test {
 protected:
  // The drawing's picture body (clear text).
  virtual std::string Body() const { return "LINE (0,0) (100,100);\n"; }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pw_cmd_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(200, 150);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    const std::string drawing = (dir_ / "fixture.cgm").string();
    std::ofstream(drawing) << "BEGMF \"fixture\";\nMFVERSION 1;\nBEGPIC \"p\";\n"
                              "COLRMODE direct;\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
                           << Body() << "ENDPIC;\nENDMF;\n";
    // The drawing's sheet is where edits and queries look.
    ASSERT_NE(guitest::OpenDrawing(window_, drawing.c_str()), nullptr);
    AP_ZoomToFit(window_, 0);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    AP_SetHostReplyCallback(Collect);
    Replies().clear();
  }
  void TearDown() override {
    AP_SetHostReplyCallback(nullptr);
    AP_SetScriptCapture(0);
    AP_CloseWindow(window_);
    delete host_;
    guitest::Exit();
    fs::remove_all(dir_);
  }

  // Runs a handler on the words; the replies it gave replace the last ones.
  int Run(int (*handler)(BshContext*, int, char**), std::vector<std::string> words) {
    Replies().clear();
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return handler(nullptr, static_cast<int>(words.size()), argv.data());
  }
  // The replies joined by "|".
  static std::string Answer() {
    std::string text;
    for (const std::string& r : Replies()) text += (text.empty() ? "" : "|") + r;
    return text;
  }

  fs::path dir_;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
};

}  // namespace cmdtest
