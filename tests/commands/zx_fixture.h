// A graphics window with its application record as the target of every
// mode, replies collected line by line, and question and message boxes
// answered from a script, for the tests of the commands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/wsys.h"
#include "interact/ap_prompt.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace zxtest {

namespace fs = std::filesystem;

using Handler = int (*)(BshContext*, int, char**);

// What the fake window system saw and will answer.
struct Desk {
  // Filled by CollectReply, one entry per call. A test empties it through Replies or clears it
  // directly.
  std::vector<std::string> replies;
  std::vector<std::string> boxes;      // "title: text" of message boxes
  std::vector<std::string> questions;  // texts of questions
  std::deque<int> answers;             // answers to questions, 3 yes, 2 no, 6 cancel
};

// The hooks are plain function pointers with no room for user data, so they reach their record
// through this one shared object. SetUp replaces it with an empty one for each test.
inline Desk& TheDesk() {
  static Desk desk;
  return desk;
}

inline int CollectReply(const char* text) {
  TheDesk().replies.emplace_back(text);
  return 1;
}
inline int AcceptWindowData(AP_WindowData*, void*) {
  return 1;
}
inline int Box(OB_Window*, const char* text, const char* title, int) {
  // A null title or text counts as empty, so a box without a title is recorded as ": text".
  TheDesk().boxes.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
  return 1;
}
inline int Ask(OB_Window*, const char* text, const char*, int) {
  TheDesk().questions.emplace_back(text ? text : "");
  // With no scripted answer left, a question is cancelled; a test that expects yes or no must
  // queue the answer before it runs the command.
  if (TheDesk().answers.empty()) return 6;
  const int answer = TheDesk().answers.front();
  TheDesk().answers.pop_front();
  return answer;
}
inline int Open(OB_Window*) {
  return 1;
}

// Calls a handler directly, with no interpreter context, so neither parsing nor trust plays a
// part. The words are taken by value: the handler gets writable strings that live until it
// returns, and a closing null that is not counted.
inline int Cmd(Handler handler, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handler(nullptr, static_cast<int>(words.size()), argv.data());
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheDesk() = Desk{};
    char pattern[] = "/tmp/pw-zx-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. Each
    // test gets a directory of its own.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(OB_CreateApplication(15), 0);
    // The hooks are in place before NewWindow runs, so that creating the window data already meets
    // them.
    WSYS_HookTable* hooks = WSYS_GetHookTable();
    hooks->InitWindowData = AcceptWindowData;
    hooks->MessageBox = Box;
    hooks->AskYesNo = Ask;
    hooks->IsWindowOpen = Open;
    window_ = NewWindow("drawing");
    AP_SetHostType(AP_HOST_PLUGIN);
    AP_SetHostReplyCallback(CollectReply);
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
  }
  // Works from the inside out: sheet data, then window data, then the application. The sheets are
  // found through the window's list, so this loop must come before OB_DestroyApplication.
  void TearDown() override {
    AP_SetHostReplyCallback(nullptr);
    AP_SetScriptCapture(0);
    for (OB_Window* w : windows_) {
      AP_FreePromptContext(w);
      for (OB_ListLink* l = w->sheets.head; l; l = l->next)
        AP_FreeSheetData(OB_ListRecord<OB_Sheet>(l));
      AP_DestroyWindowData(w);
    }
    AP_TermApp();
    WSYS_ClearHookTable();
    OB_DestroyApplication();
    fs::remove_all(dir_);
  }

  // Tests may make further windows; each is entered in windows_, through which TearDown finds it.
  // EXPECT is used because ASSERT cannot return from a function with a value.
  OB_Window* NewWindow(const char* name, int mode = 3) {
    OB_Window* w = nullptr;
    EXPECT_EQ(OB_CreateWindow(&w), 0);
    OB_WindowProperties p{};
    p.name = const_cast<char*>(name);
    OB_PutWindowProperties(w, &p, OB_WP_NAME);
    EXPECT_EQ(AP_CreateWindowData(w, nullptr), 1);
    AP_GetWindowData(w)->WindowMode = mode;
    OB_PutWindowSize(w, 400, 300);
    AP_InitPromptContext(w);
    windows_.push_back(w);
    return w;
  }

  // Opens a drawing into the window; 1 ok.
  int OpenFile(OB_Window* window, const std::string& path, float depth = 0) {
    int type = 1;
    // Zero-filled first, so each field not set below is zero or null.
    AP_OpenCgmRequest r{};
    r.window = window;
    r.path = const_cast<char*>(path.c_str());
    r.sheetName = "";
    r.sheetType = &type;
    r.scale = 1;
    r.zDepth = depth;
    return AP_OpenCgmSheet(&r);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Returns the path even if the file could not be written; the failure then shows when the test
  // opens it.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // The replies since the last call, emptied.
  std::vector<std::string> Replies() {
    std::vector<std::string> r;
    // The swap hands the replies over and leaves the record empty in one step.
    r.swap(TheDesk().replies);
    return r;
  }

  fs::path dir_;
  OB_Window* window_ = nullptr;
  std::vector<OB_Window*> windows_;
};

// A clear-text drawing of the given pictures, each one line in a 100 x 100
// extent.
inline std::string Drawing(const std::vector<std::string>& pictures,
                           const std::string& body = "LINE (0,0) (10,10);\n") {
  // Drawing({"a", "b"}) gives one metafile with two pictures of the same body; an empty list gives
  // a metafile without pictures.
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\n";
  for (const std::string& p : pictures)
    text += "BEGPIC \"" + p + "\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n" + body + "ENDPIC;\n";
  return text + "ENDMF;\n";
}

}  // namespace zxtest
