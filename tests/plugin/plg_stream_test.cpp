// Streams, the Java bridge and host events through a recording browser:
// what a stream's file and URL run (by words, with their trust), command
// streams written back exactly, replies in order, events to the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/host_event.h"
#include "plugin/plg_globals.h"
#include "plugin/plg_run.h"
#include "tests/plugin/recording_browser.h"
#include "winui/wui_messages.h"

namespace {

using plgtest::RecordingBrowser;

// Runs noted by Recording, in the order they happened. SetUp empties the list for each test, and a
// test that loops over cases clears it again before each one.
std::vector<std::string> g_runs;

// Stands in for a command's handler and notes one line per call, such as "restricted|zoom|-in" for
// the words zoom and -in. The trust is read during the call, since it is that of the command now
// running.
int Recording(BshContext*, int argc, char** argv) {
  std::string line = BSH_GetTrust() == BSH_TRUST_FULL ? "full" : "restricted";
  for (int i = 0; i < argc; ++i) line += std::string("|") + argv[i];
  g_runs.push_back(line);
  return 1;
}

// Swaps the handler of a word for the recording one while it lives.
class RecordWord {
 public:
  // Changes the command table's own entry, so every caller of the word is recorded, not only the
  // test. An unknown word leaves entry_ null and both constructor and destructor then do nothing.
  // Create it in a test body, after SetUp has started the plug-in.
  explicit RecordWord(const char* word)
      : entry_(const_cast<ZXCommandEntry*>(BSH_FindBuiltin(AP_GetCommandContext(), word))) {
    if (entry_ != nullptr) {
      saved_ = entry_->handler;
      entry_->handler = Recording;
    }
  }
  // Puts the real handler back. As a local of the test body the object ends before TearDown, so
  // the plug-in is stopped with its own table restored.
  ~RecordWord() {
    if (entry_ != nullptr) entry_->handler = saved_;
  }

 private:
  ZXCommandEntry* entry_;
  BshHandler saved_ = nullptr;
};

// Gives each test a started plug-in and one instance that already has its window. Tests needing a
// command stream make a second instance under another user agent and destroy it themselves before
// TearDown.
class PluginStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runs.clear();
    ASSERT_EQ(browser_.Start(), 0);
    instance_ = browser_.NewInstance();
    window_ = browser_.MakeWindow();
    ASSERT_EQ(browser_.SetWindow(instance_, window_), 0);
  }
  // The instance goes before the plug-in stops, and the reference count is read only after both,
  // when nothing may still hold a Java reference.
  void TearDown() override {
    browser_.Destroy(instance_);
    browser_.Stop();
    EXPECT_EQ(browser_.globalRefs, 0);
  }
  // Plays a whole file stream in the browser's order: newstream, asfile, destroystream. The type
  // starts at 0, so NP_ASFILEONLY must come from newstream. The stream only borrows the characters
  // of url, which live until the call returns.
  void AsFile(const std::string& url, const char* file) {
    NPStream stream{};
    stream.url = url.c_str();
    uint16_t type = 0;
    char mime[] = "image/cgm";
    ASSERT_EQ(browser_.plugin.newstream(instance_, mime, &stream, 0, &type), 0);
    EXPECT_EQ(type, NP_ASFILEONLY);
    browser_.plugin.asfile(instance_, &stream, file);
    browser_.plugin.destroystream(instance_, &stream, NPRES_DONE);
  }
  // Looked up anew at each call. It needs an instance whose pdata is set, so it must not be used
  // after the instance has been torn down.
  OB_Window* Window() { return static_cast<PluginInstance*>(instance_->pdata)->window; }

  RecordingBrowser browser_;
  NPP_t* instance_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(PluginStreams, StreamUrlsOpenByWords) {
  // With openfile recorded no drawing is really opened. Recording savewindow shows that the
  // fragment naming it does not run: the third case expects openfile alone.
  RecordWord openfile("openfile"), zoom("zoom"), save("savewindow");
  std::string long_url = "http://h/" + std::string(300, 'x') + ".cgm";
  struct Case {
    std::string url;
    std::string runs;       // recorded runs joined by newlines
    std::string directory;  // the window's current directory afterwards ("" unchanged)
  } cases[] = {
      {"file:///tmp/a b.cgm", "full|openfile|-file|/tmp/a b;1.cgm", ""},
      {"file:////srv/a.cgm#zoom -page", "full|openfile|-file|/tmp/a b;1.cgm\nrestricted|zoom|-page",
       ""},
      {"http://h/d/a%20b;c.cgm?q=1#savewindow -file x",
       "full|openfile|-file|/tmp/a b;1.cgm|-url|http://h/d/a%20b;c.cgm", "http://h/d"},
      {"http://u:p@h/a.cgm#u@x", "full|openfile|-file|/tmp/a b;1.cgm|-url|http://u:p@h/a.cgm",
       "http://u:p@h"},
      {long_url, "full|openfile|-file|/tmp/a b;1.cgm|-url|" + long_url, "http://h"},
  };
  for (const Case& c : cases) {
    g_runs.clear();
    AP_WindowData* data = AP_GetWindowData(Window());
    ASSERT_NE(data, nullptr);
    // Cleared for each case, so that an expected "" means untouched and not left over from the
    // case before.
    data->CurrentDirectory[0] = '\0';
    AsFile(c.url, "/tmp/a b;1.cgm");
    std::string runs;
    for (const std::string& r : g_runs) runs += (runs.empty() ? "" : "\n") + r;
    EXPECT_EQ(runs, c.runs) << c.url;
    EXPECT_STREQ(data->CurrentDirectory, c.directory.c_str()) << c.url;
  }
}

// Both calls use the same stream, and the whole call list is compared, so a second request would
// show. Without that limit a browser that keeps delivering no file could be asked for the same
// address endlessly.
TEST_F(PluginStreams, StreamWithoutFileAsksForCurrentOnce) {
  NPStream stream{};
  stream.url = "http://h/a.cgm";
  browser_.plugin.asfile(instance_, &stream, nullptr);
  browser_.plugin.asfile(instance_, &stream, nullptr);
  EXPECT_EQ(browser_.calls, (std::vector<std::string>{"geturl _current http://h/a.cgm"}));
}

TEST_F(PluginStreams, CommandStreamRunsExactlyItsBytesAndIsForgottenWhenEnded) {
  RecordWord zoom("zoom");
  // Set before NewInstance, which makes this instance's stream a command stream: newstream answers
  // NP_NORMAL, where the fixture's instance gets NP_ASFILEONLY.
  browser_.userAgent = "Other/1.0";
  NPP_t* commands = browser_.NewInstance();
  NPStream stream{};
  stream.url = "http://h/commands";
  uint16_t type = 0;
  char mime[] = "text/plain";
  ASSERT_EQ(browser_.plugin.newstream(commands, mime, &stream, 0, &type), 0);
  EXPECT_EQ(type, NP_NORMAL);
  char data[] = "zoom -inXXXX";  // no NUL after the 8 bytes given
  // Only "zoom -in" is handed over. Reading past the 8 bytes would record "-inXXXX" as the last
  // word.
  EXPECT_EQ(browser_.plugin.write(commands, &stream, 0, 8, data), 8);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"restricted|zoom|-in"}));
  // A failing command still consumes its bytes.
  char bad[] = "nosuchword";
  EXPECT_EQ(browser_.plugin.write(commands, &stream, 8, 10, bad), 10);
  browser_.plugin.destroystream(commands, &stream, NPRES_DONE);
  EXPECT_EQ(PLG_GetGlobals()->writeBackStream, nullptr);
  // Once the stream has ended, a late write must answer 0 and not reach for the stream object the
  // browser has taken back.
  EXPECT_EQ(PLG_WriteToStream("late"), 0);
  browser_.Destroy(commands);
}

TEST_F(PluginStreams, BridgeReturnsEveryReplyLineInOrder) {
  // Calls the Java stub the way the page's applet would: the applet first, then the command as a
  // Java string. The reply is copied into a std::string before it is returned.
  auto call = [&](const char* text) {
    JRIValue args[2];
    args[0].l = browser_.applet;
    args[1].l =
        browser_.table.NewStringUTF(&browser_.env, text, static_cast<uint32_t>(strlen(text)));
    JRIValue result{};
    Java_Zidado_ZXCommand_stub(&browser_.env, args, &result);
    return std::string(browser_.table.GetStringUTFChars(&browser_.env, result.l));
  };
  // Replies reach the target window's frame: the instance's window, as
  // after its document arrived.
  PLG_SetTargetWindow(Window());
  // Every reply line of the command, in order.
  std::string one = call("querytargetwindow");
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.back(), '\n');
  EXPECT_EQ(one, "default\n");
  EXPECT_EQ(call("querytargetwindow; querytargetwindow"), one + one);
  EXPECT_EQ(call("zerix_test"), "");
  // The instance itself is still there, so the empty reply comes from the applet's peer alone. The
  // peer is set back so that teardown finds the applet as it was.
  browser_.applet->peer = 0;  // an applet not yet tied to an instance
  EXPECT_EQ(call("querytargetwindow"), "");
  browser_.applet->peer = 1;
}

TEST_F(PluginStreams, HostEventsReachThePageAndTheStream) {
  float xy[2] = {1.5f, -2.0f};
  // In the first case both quotes become blanks and the carriage return and line feed become one
  // semicolon each, so the text cannot end the quoted Java argument early. Event 3 reads its
  // pointer as two floats, written with six decimals. Event 11 has no Java method, yet the stream
  // still gets "None".
  struct Case {
    HostEvent event;
    std::string java;   // "" when no method is called
    std::string write;  // the stream text
  } cases[] = {
      {{0, (void*)"a\"b'c\r\n", nullptr, nullptr, nullptr},
       "java cursorenter 0 'a b c;;'",
       "MouseClick"},
      {{3, xy, nullptr, nullptr, nullptr},
       "java MouseMove 3 '1.500000' '-2.000000'",
       "MouseMove 1.500000 -2.000000"},
      {{7, (void*)"g", "n", nullptr, nullptr},
       "java button1pressgroup 7 'g' 'n' null",
       "MousePressGroup"},
      {{10, nullptr, nullptr, nullptr, nullptr},
       "java button2releasegroup 10 null null null",
       "Mouse2ReleaseGroup"},
      {{11, (void*)"x", nullptr, nullptr, nullptr}, "", "None"},
  };
  // A command stream to write into.
  browser_.userAgent = "Other/1.0";
  // The stream belongs to this second instance, while the events below go to the first instance's
  // window. The text must reach the stream all the same.
  NPP_t* commands = browser_.NewInstance();
  NPStream stream{};
  char mime[] = "text/plain";
  uint16_t type = 0;
  browser_.plugin.newstream(commands, mime, &stream, 0, &type);
  browser_.plugin.write(commands, &stream, 0, 10, const_cast<char*>("zerix_test"));
  for (Case& c : cases) {
    browser_.calls.clear();
    // The table leaves the window null, so it is filled in here, which is why the loop takes each
    // case by a reference it can change.
    c.event.window = Window();
    SendMessageA(window_, WUI_MSG_HOST_EVENT, 0, reinterpret_cast<LPARAM>(&c.event));
    std::vector<std::string> want;
    // The order counts: the page is called before the text is written to the stream.
    if (!c.java.empty()) want.push_back(c.java);
    want.push_back("write " + c.write);
    EXPECT_EQ(browser_.calls, want) << c.event.id;
  }
  // Without Java the stream still hears of the event.
  browser_.javaOn = false;
  browser_.calls.clear();
  HostEvent e{2, (void*)"t", nullptr, nullptr, Window()};
  SendMessageA(window_, WUI_MSG_HOST_EVENT, 0, reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(browser_.calls, (std::vector<std::string>{"write MouseDown"}));
  browser_.javaOn = true;
  browser_.plugin.destroystream(commands, &stream, NPRES_DONE);
  browser_.Destroy(commands);
}

TEST_F(PluginStreams, OpenUrlSendsOnlyPageAddressesAndKeepsTheAnchorPerInstance) {
  RecordWord zoom("zoom");
  PLG_SetTargetWindow(Window());
  // Turns the words into the argc and argv of a command, with the command's own name first.
  auto open = [](std::vector<const char*> words) {
    return PLG_OpenUrl(static_cast<int>(words.size()), const_cast<char**>(words.data()));
  };
  EXPECT_EQ(open({"openurl", "javascript:alert(1)"}), 0);
  EXPECT_EQ(open({"openurl", "file:///etc/passwd"}), 0);
  EXPECT_EQ(open({"openurl"}), 0);
  // The address judgement decides here too: no user part, no other server
  // behind a relative link.
  EXPECT_EQ(open({"openurl", "http://u:p@h/x"}), 0);
  EXPECT_EQ(open({"openurl", "/\\evil/x"}), 0);
  EXPECT_TRUE(browser_.calls.empty());
  EXPECT_EQ(open({"openurl", "-frame", "main", "page.html"}), 1);
  EXPECT_EQ(open({"openurl", "-frame", "main", "HTTP://h/c/./d.html"}), 1);
  EXPECT_EQ(open({"openurl", "http://h/b.cgm#zoom", "-in"}), 1);
  EXPECT_EQ(browser_.calls,
            (std::vector<std::string>{"geturl main page.html", "geturl main http://h/c/d.html",
                                      "geturl null http://h/b.cgm"}));
  // The environment is shared by the whole process, so an anchor left there would not be tied to
  // one instance.
  EXPECT_EQ(std::getenv("VOD_OPENURL_CMD_ARG"), nullptr);
  // The anchor runs once, with restricted trust, when the document arrives
  // (a drawing that opens: one that fails goes back to the browser).
  AsFile("http://h/b.cgm", PW_EXAMPLE_DRAWING);
  // The same address arrives again, but the anchor was used up the first time, so g_runs must
  // still hold a single run. The word openfile is not recorded here, so both calls really open the
  // drawing.
  AsFile("http://h/b.cgm", PW_EXAMPLE_DRAWING);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"restricted|zoom|-in"}));
}

}  // namespace
