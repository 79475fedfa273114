// plotwing on a real X display: the host shows its window on an X server
// the test starts and is driven with real X input (xdotool). A right
// click opens the window's pop-up menu, whose item zooms and whose Escape
// leaves the window answering; the keyboard's plus and minus zoom; a
// pop-up answered from the command line ends a saved run; the about box,
// the magnifier and the print dialog do what they should, and the window
// shrinks. Every run,
// every tool and every wait here has a time limit and fails on it.
// The screen is read from the X server's frame buffer (the root window's
// image), which is what a user sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/gtk_display.h"
#include "tests/support/pdf_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers
// above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (auto& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// Waits for a child at most `limit_ms`, then kills it: its exit status, or
// -1 when it had to be killed.
int Reap(pid_t pid, int limit_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program run to its end (PATH lookup, output dropped); one still going
// after a minute has hung and is killed.
int Tool(std::vector<std::string> words, const std::vector<std::string>& env) {
  std::vector<std::string> envs = HostEnvironment(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, words[0].c_str(), &actions, nullptr,
                                   Pointers(words).data(), Pointers(envs).data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? Reap(pid, 60000) : -1;
}

// plotwing running with a window: command lines go to its standard input,
// host lines are read from its standard output as they come.
class LiveHost {
 public:
  LiveHost(std::vector<std::string> args, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), PW_HOST_PROGRAM);
    std::vector<std::string> envs = HostEnvironment(env);
    if (posix_spawn(&pid_, PW_HOST_PROGRAM, &actions, nullptr, Pointers(args).data(),
                    Pointers(envs).data()) != 0)
      pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~LiveHost() {
    if (in_ >= 0) close(in_);
    if (pid_ != 0) {
      kill(pid_, SIGTERM);
      Reap(pid_, 5000);
    }
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ != 0; }

  // Sends a command line and gives its reply line ("" after a minute: the
  // host has hung).
  std::string Command(const std::string& text) { return Send(text) ? Next("reply ") : ""; }
  // Sends a command line without waiting for its reply.
  bool Send(const std::string& text) {
    std::string line = text + "\n";
    return write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The next host line that starts with `prefix`, "" after `limit_ms` (a
  // limit that only ends a hung run: a loaded machine may be slow).
  std::string Next(const std::string& prefix, int limit_ms = 60000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      size_t end;
      while ((end = text_.find('\n', at_)) != std::string::npos) {
        std::string line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got <= 0) return "";
      text_.append(buffer, static_cast<size_t>(got));
    }
  }
  const std::string& Output() const { return text_; }

 private:
  pid_t pid_ = 0;
  int in_ = -1, out_ = -1;
  std::string text_;
  size_t at_ = 0;
};

class HostGtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new pwtest::VirtualDisplay; }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    char pattern[] = "/tmp/pw-host-gtk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "../../examples/plotwing-example.cgm",
                  dir_ / "example.cgm");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Env() const {
    return {"DISPLAY=" + display_->name(), "PICTORA=" + (dir_ / "pictora").string(),
            "PLOTWING_REGISTRY=" + (dir_ / "registry.ini").string()};
  }
  // The host with a window of 400 x 300 at the screen's corner, once it
  // answers commands and its picture is on the screen.
  std::unique_ptr<LiveHost> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size", "400x300"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir_ / "example.cgm").string());
    auto host = std::make_unique<LiveHost>(args, Env());
    EXPECT_TRUE(host->Started());
    // The first reply waits for the whole start (GTK, the display, the
    // drawing).
    EXPECT_TRUE(host->Send("querydisplaywidth"));
    EXPECT_NE(host->Next("reply "), "");
    EXPECT_TRUE(Until([](const Picture& p) { return p.at(200, 150) != 0; }))
        << "the window did not show";
    return host;
  }
  // The screen as the X server shows it (its frame buffer, read through
  // the root window).
  Picture Screen() {
    Picture p;
    Display* x = XOpenDisplay(display_->name().c_str());
    if (x == nullptr) return p;
    XWindowAttributes root{};
    XGetWindowAttributes(x, DefaultRootWindow(x), &root);
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), 0, 0, root.width, root.height, AllPlanes, ZPixmap);
    if (image != nullptr) {
      p.width = root.width;
      p.height = root.height;
      for (int y = 0; y < p.height; ++y)
        for (int col = 0; col < p.width; ++col)
          p.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, y)) & 0xFFFFFF);
      XDestroyImage(image);
    }
    XCloseDisplay(x);
    return p;
  }
  // Takes screens until one meets the condition; false after a minute (a
  // limit that only ends a hung run).
  bool Until(const std::function<bool(const Picture&)>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      const Picture p = Screen();
      if (p.width > 0 && condition(p)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  int Xdo(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    return Tool(words, Env());
  }
  // The view's width in drawing units.
  static double Width(LiveHost& host) {
    double width = 0;
    std::sscanf(host.Command("querydisplaywidth").c_str(), "reply \"%lf", &width);
    return width;
  }
  // The width once it is `expected` (X input may still be on its way), or
  // the last one asked after a minute.
  static double WidthBecomes(LiveHost& host, double expected) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    double width = Width(host);
    while (std::abs(width - expected) > expected * 0.01 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      width = Width(host);
    }
    return width;
  }

  static pwtest::VirtualDisplay* display_;
  fs::path dir_;
  int shots_ = 0;
};

pwtest::VirtualDisplay* HostGtk::display_ = nullptr;

bool SameArea(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

}  // namespace

TEST_F(HostGtk, ARightClickShowsTheMenuWhoseItemZoomsAndEscapeLeavesTheWindowAnswering) {
  auto host = Start();
  const double fitted = Width(*host);
  ASSERT_GT(fitted, 0);
  const Picture before = Screen();
  // The menu opens at the pointer: the area below and right of it changes.
  ASSERT_EQ(Xdo({"mousemove", "150", "100", "click", "3"}), 0);
  EXPECT_NE(host->Next("popup "), "");
  EXPECT_TRUE(Until([&](const Picture& p) { return !SameArea(p, before, 150, 110, 250, 200); }))
      << "no menu shown";
  // Its mnemonic chooses "Zoom &In".
  ASSERT_EQ(Xdo({"key", "i"}), 0);
  EXPECT_TRUE(Until([&](const Picture& p) { return !SameArea(p, before, 0, 0, 400, 300); }));
  EXPECT_NEAR(WidthBecomes(*host, fitted / 2), fitted / 2, fitted * 0.01);

  // Escape closes a menu without a choice; the window answers and shows
  // the picture it had.
  const Picture zoomed = Screen();
  ASSERT_EQ(Xdo({"mousemove", "150", "100", "click", "3"}), 0);
  EXPECT_TRUE(Until([&](const Picture& p) { return !SameArea(p, zoomed, 150, 110, 250, 200); }));
  ASSERT_EQ(Xdo({"key", "Escape"}), 0);
  EXPECT_NEAR(Width(*host), fitted / 2, fitted * 0.01);
  EXPECT_TRUE(Until([&](const Picture& p) { return SameArea(p, zoomed, 0, 0, 400, 300); }));
}

TEST_F(HostGtk, PlusAndMinusOfBothKeyboardsZoomInsertDoesNotAndFFits) {
  auto host = Start();
  const double fitted = Width(*host);
  ASSERT_GT(fitted, 0);
  ASSERT_EQ(Xdo({"mousemove", "200", "150"}), 0);
  struct Step {
    const char* key;
    double factor;  // of the fitted width afterwards
  } steps[] = {{"plus", 0.5}, {"minus", 1},    {"KP_Add", 0.5}, {"KP_Subtract", 1},
               {"Insert", 1}, {"KP_Add", 0.5}, {"f", 1}};
  for (const Step& s : steps) {
    ASSERT_EQ(Xdo({"key", s.key}), 0);
    EXPECT_NEAR(WidthBecomes(*host, fitted * s.factor), fitted * s.factor, fitted * 0.01) << s.key;
  }
}

// A pop-up menu answered on the command line ends a saved run with a
// display as it ends a headless one: the item's zoom is in the picture.
TEST_F(HostGtk, APopupAnsweredOnTheCommandLineEndsTheRun) {
  auto run = [&](bool headless, std::vector<std::string> actions) {
    const std::string png = (dir_ / ("run" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "400x300",  "--png",           png};
    if (headless) args.insert(args.begin(), "--headless");
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back((dir_ / "example.cgm").string());
    HostResult r = RunHost(args, Env(), "", 20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadPng(png);
  };
  const Picture fitted = run(true, {});
  const Picture zoomed = run(false, {"--popup", "31903", "--right-click", "200,150"});
  EXPECT_GT(zoomed.width, 0);
  EXPECT_FALSE(zoomed == fitted);
  EXPECT_TRUE(zoomed == run(true, {"--popup", "31903", "--right-click", "200,150"}));
  // Nothing queued: the menu is dismissed and the run still ends.
  EXPECT_TRUE(run(false, {"--right-click", "200,150", "--run", "zoom"}) == fitted);
}

// The about box shows every line of its text whole, and Escape closes it.
TEST_F(HostGtk, TheAboutBoxShowsItsWholeText) {
  auto host = Start();
  ASSERT_TRUE(host->Send("about"));
  // The box opens at the screen's corner; its text lies on white from
  // (10, 10). Rows with ink make the lines of text.
  auto lines = [](const Picture& p, int* widest) {
    int bands = 0, right = 0;
    bool inked_before = false;
    for (int y = 10; y < 64; ++y) {
      bool inked = false;
      for (int x = 10; x < 10 + 66 * 6; ++x) {
        if (p.at(x, y) == 0) {
          inked = true;
          right = std::max(right, x);
        }
      }
      if (inked && !inked_before) ++bands;
      inked_before = inked;
    }
    *widest = right;
    return bands;
  };
  int widest = 0;
  EXPECT_TRUE(Until([&](const Picture& p) {
    return p.at(12, 12) == 0xFFFFFF && lines(p, &widest) == 3;
  })) << lines(Screen(), &widest)
      << " lines";
  // "plotwing shows Computer Graphics Metafile drawings in the browser."
  // is 66 glyphs of 6 pixels: its last one is drawn.
  EXPECT_GE(widest, 10 + 65 * 6);
  ASSERT_EQ(Xdo({"mousemove", "100", "30", "key", "Escape"}), 0);
  EXPECT_NE(host->Next("reply "), "");
  EXPECT_NE(host->Command("querydisplaywidth"), "");
}

// The magnifier beside the window shows the picture around the pointer
// enlarged: with the pointer on the red square's right edge, the middle of
// its view is that edge, red on its left and yellow on its right.
TEST_F(HostGtk, TheMagnifierShowsThePictureAroundThePointer) {
  auto host = Start();
  const Picture window = Screen();
  int edge = -1;  // the red square's last column on row 170
  for (int x = 0; x < 400; ++x)
    if (window.at(x, 170) == 0xFF0000) edge = x;
  ASSERT_GT(edge, 0);
  ASSERT_NE(host->Command("magnify -x 410 -y 0 -width 220 -height 200"), "");
  ASSERT_EQ(Xdo({"mousemove", std::to_string(edge - 20), "170"}), 0);
  ASSERT_EQ(Xdo({"mousemove", std::to_string(edge), "170"}), 0);
  // The view: 10 pixels into the dialog, 200 x 200, its middle at (520, 110).
  auto middle_is_the_edge = [](const Picture& p) {
    int red = -1, yellow = 1 << 30;
    for (int x = 420; x < 620; ++x) {
      if (p.at(x, 110) == 0xFF0000) red = std::max(red, x);
      if (p.at(x, 110) == 0xFFFF00) yellow = std::min(yellow, x);
    }
    return red > 430 && yellow < 610 && red < yellow && std::abs(red - 520) <= 8;
  };
  EXPECT_TRUE(Until(middle_is_the_edge));
}

// With a window the print dialog lists the registry's printers with the
// default chosen: its Print writes the default's PDF, with ink on the page;
// Cancel writes nothing.
TEST_F(HostGtk, ThePrintDialogPrintsOnItsPrinterOrCancels) {
  const fs::path pdf = dir_ / "0.pdf", other = dir_ / "1.pdf";
  std::ofstream(dir_ / "registry.ini")
      << "[HKEY_CURRENT_USER\\Printers]\np0=" << pdf.string() << "\np1=" << other.string() << "\n";
  auto host = Start({"--printer", "p0"});
  const Picture before = Screen();
  // The dialog stands over the middle of the window, its Print button
  // taking the keys; the command answers once it is closed.
  auto print_answering = [&](const char* key) {
    EXPECT_TRUE(Until([&](const Picture& p) { return SameArea(p, before, 0, 0, 400, 300); }));
    ASSERT_TRUE(host->Send("print"));
    ASSERT_TRUE(Until([&](const Picture& p) { return !SameArea(p, before, 0, 0, 400, 300); }))
        << "no print dialog";
    ASSERT_EQ(Xdo({"mousemove", "200", "150", "key", key}), 0);
    // The reply comes once the printing is done: only then is the PDF whole.
    ASSERT_EQ(host->Next("reply "), "reply \"\"");
  };
  print_answering("Return");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(other));
  const pdftest::Image page = pdftest::Render(pdf.string(), 36);
  int ink = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) ink += (page.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(ink, 100);
  fs::remove(pdf);
  print_answering("Escape");
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(other));
}

// The window can be made smaller than it started, and the drawing is
// fitted to it again: the red square sits at the middle of the half-size
// window, and the screen beyond it shows the root window's black.
TEST_F(HostGtk, TheWindowShrinksBelowItsStartSizeAndTheDrawingRefits) {
  auto host = Start();
  ASSERT_EQ(Xdo({"search", "--name", "^plotwing - ", "windowsize", "%1", "200", "150"}), 0);
  EXPECT_TRUE(Until([](const Picture& p) {
    return p.at(300, 200) == 0 && p.at(100, 84) == 0xFF0000 && p.at(190, 140) == 0xFFFF00;
  }));
  EXPECT_NE(host->Command("querydisplaywidth"), "");
}
