// plotwing on a real X display: the host shows its window on an X server
// the test starts and is driven with real X input (xdotool). A right
// click opens the window's pop-up menu, whose item zooms and whose Escape
// leaves the window answering; the keyboard's plus and minus zoom; a
// pop-up answered from the command line ends a saved run; the about box,
// the magnifier and the print dialog do what they should, and the window
// shrinks. Under the pointer: the drags of one pan add up, the pointer's
// shape (read back through XFixes) is the hand over a hotspot and the pan
// hand while a pan waits, a screen tip stays while the pointer moves in its
// group, arrow keys move the display's pointer, Return presses a dialog's
// default button, every way out of a window run is free of toolkit
// warnings, and once the plug-in's window is gone the browser's window
// shows its own page; the host's own boxes, the save dialog and the
// magnifier print their box lines as without a window. Every run,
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
#include <X11/extensions/Xfixes.h>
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
  // Standard error goes to `err_path`.
  LiveHost(std::vector<std::string> args, const std::vector<std::string>& env,
           const std::string& err_path = "/dev/null") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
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
  // Ends standard input.
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // The exit status once the host has ended, -2 while it runs.
  int Poll() {
    int status = 0;
    if (pid_ == 0 || waitpid(pid_, &status, WNOHANG) == 0) return pid_ == 0 ? -1 : -2;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The exit status once the host ended by itself (-1: killed after
  // `limit_ms`).
  int Wait(int limit_ms) {
    const int status = pid_ != 0 ? Reap(pid_, limit_ms) : -1;
    pid_ = 0;
    return status;
  }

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
  static void SetUpTestSuite() {
    display_ = new pwtest::VirtualDisplay;
    // The test's own looks at the screen race the program's windows: a
    // window listed a moment ago may be gone when its name is asked. Xlib's
    // default answer to that error ends this process (and leaves the run
    // hanging), so an error here only means "no such window".
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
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
    return StartOn("example.cgm", "400x300", extra);
  }
  // The same for a drawing of the test's folder in a window of `size`
  // (its pixel at `probe`, the middle unless given, must not be black once
  // shown); standard error goes to `err_path`.
  std::unique_ptr<LiveHost> StartOn(const std::string& drawing, const std::string& size,
                                    std::vector<std::string> extra = {},
                                    const std::string& err_path = "/dev/null",
                                    POINT probe = {-1, -1}) {
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size", size};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir_ / drawing).string());
    auto host = std::make_unique<LiveHost>(args, Env(), err_path);
    EXPECT_TRUE(host->Started());
    // The first reply waits for the whole start (GTK, the display, the
    // drawing).
    EXPECT_TRUE(host->Send("querydisplaywidth"));
    EXPECT_NE(host->Next("reply ", 60000), "");
    if (probe.x < 0) {
      int width = 0, height = 0;
      std::sscanf(size.c_str(), "%dx%d", &width, &height);
      probe = {width / 2, height / 2};
    }
    EXPECT_TRUE(Until([&](const Picture& p) { return p.at(probe.x, probe.y) != 0; }))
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

  // The pointer's shape as the X server shows it: its size, hot spot and
  // how many of its pixels are not clear.
  struct Shape {
    int width = 0, height = 0, hot_x = -1, hot_y = -1, inked = 0;
    bool operator==(const Shape& o) const {
      return width == o.width && height == o.height && hot_x == o.hot_x && hot_y == o.hot_y &&
             inked == o.inked;
    }
  };
  Shape PointerShape() {
    Shape shape;
    Display* x = XOpenDisplay(display_->name().c_str());
    if (x == nullptr) return shape;
    if (XFixesCursorImage* image = XFixesGetCursorImage(x)) {
      shape = {image->width, image->height, image->xhot, image->yhot, 0};
      for (int i = 0; i < image->width * image->height; ++i)
        shape.inked += (image->pixels[i] >> 24 & 0xFF) != 0;
      XFree(image);
    }
    XCloseDisplay(x);
    return shape;
  }
  // Waits for the pointer's shape to meet the condition (five seconds at
  // most); the last shape seen.
  Shape ShapeUntil(const std::function<bool(const Shape&)>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    Shape shape = PointerShape();
    while (!condition(shape) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shape = PointerShape();
    }
    return shape;
  }
  // Where the display's pointer is on the screen.
  POINT PointerAt() {
    POINT at{-1, -1};
    Display* x = XOpenDisplay(display_->name().c_str());
    if (x == nullptr) return at;
    ::Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask))
      at = {rx, ry};
    XCloseDisplay(x);
    return at;
  }
  // Asks the top-level windows whose titles start with `title` to close,
  // as a window manager's close button does (each of them: the toolkit's
  // hidden leader window may carry the program's name too).
  bool CloseButton(const std::string& title) {
    Display* x = XOpenDisplay(display_->name().c_str());
    if (x == nullptr) return false;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool sent = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (!XFetchName(x, children[i], &name) || name == nullptr) continue;
        if (std::string(name).rfind(title, 0) == 0) {
          XEvent e{};
          e.xclient.type = ClientMessage;
          e.xclient.window = children[i];
          e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
          e.xclient.format = 32;
          e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
          e.xclient.data.l[1] = CurrentTime;
          sent = XSendEvent(x, children[i], False, NoEventMask, &e) != 0 || sent;
        }
        XFree(name);
      }
      if (children != nullptr) XFree(children);
    }
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
  }
  static void Center(LiveHost& host, double* x, double* y) {
    *x = *y = 0;
    std::sscanf(host.Command("querydisplaycenter").c_str(), "reply \"%lf %lf", x, y);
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

// A pan step of a zoomed view moves the picture on the screen by that part
// of the scroll bar's range, which stands for the fitted drawing: after two
// zooms in, a tenth of the drawing is four tenths of the window, not one.
TEST_F(HostGtk, APanStepOfAZoomedViewMovesThePictureWithTheScrollBar) {
  std::ofstream(dir_ / "bar.cgm")
      << "BEGMF \"bar\";\nMFVERSION 1;\nVDCTYPE real;\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\n"
         "BEGPICBODY;\nLINECOLR 1;\nLINE (50, 0) (50, 100);\nENDPIC;\nENDMF;\n";
  auto host = StartOn("bar.cgm", "400x400", {}, "/dev/null", {100, 300});
  // The mean column of the line's ink on the window's middle row, -1
  // without ink there.
  auto column = [](const Picture& p) {
    double sum = 0;
    int count = 0;
    for (int x = 0; x < 400; ++x)
      if (p.at(x, 200) != 0xFFFFFF) sum += x, ++count;
    return count > 0 && count < 20 ? sum / count : -1.0;
  };
  const double fitted = Width(*host);
  ASSERT_GT(fitted, 0);
  EXPECT_NE(host->Command("zoom -in"), "");
  EXPECT_NE(host->Command("zoom -in"), "");
  const double zoomed = Width(*host);
  ASSERT_NEAR(zoomed, fitted / 4, fitted * 0.01);
  double before = -1;
  ASSERT_TRUE(Until([&](const Picture& p) { return (before = column(p)) >= 0; }));
  EXPECT_NE(host->Command("pan -left -increment 0.1"), "");
  double after = -1;
  ASSERT_TRUE(Until([&](const Picture& p) {
    after = column(p);
    return after >= 0 && std::abs(after - before) > 20;
  })) << "the picture did not move: the line stays at "
      << before;
  // The fitted drawing is a little narrower than the fitted view, which
  // keeps a margin around it.
  const double step = 0.1 * fitted / zoomed * 400;
  EXPECT_NEAR(std::abs(after - before), step, 0.1 * step) << before << " -> " << after;
}

// A pan dragged off the window and back: the pan's hand shows over the
// window again, and the key that ends the pan still ends it, though the
// display took the keyboard from the window while the pointer was away.
TEST_F(HostGtk, APanDraggedOffTheWindowAndBackStillEndsWithItsKey) {
  auto host = Start();
  ASSERT_EQ(Xdo({"mousemove", "100", "100"}), 0);
  ASSERT_TRUE(host->Send("pan"));
  const Shape hand = ShapeUntil([](const Shape& s) { return s.hot_x == 8 && s.hot_y == 8; });
  ASSERT_EQ(hand.hot_x, 8);
  // The button stays held from the first call to the last.
  ASSERT_EQ(Xdo({"mousedown", "1", "sleep", "0.1", "mousemove", "200", "150"}), 0);
  ASSERT_EQ(Xdo({"mousemove", "500", "350", "sleep", "0.1", "mousemove", "560", "420"}), 0);
  ASSERT_EQ(Xdo({"sleep", "0.2", "mousemove", "150", "120", "sleep", "0.2", "mouseup", "1"}), 0);
  EXPECT_TRUE(ShapeUntil([&](const Shape& s) { return s == hand; }) == hand);
  ASSERT_EQ(Xdo({"key", "e"}), 0);
  EXPECT_NE(host->Next("reply ", 20000), "") << "the pan did not end";
  EXPECT_NE(host->Command("querydisplaywidth"), "");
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
  // Nothing queued: the menu is dismissed and the run still ends. (Off the
  // valve, whose hover would light it up.)
  EXPECT_TRUE(run(false, {"--right-click", "320,100", "--run", "zoom"}) == fitted);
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

// Pan waits for drags: each one moves the picture by its own pixels from
// where the last one left it, and the e key or the right button ends the
// pan. While it waits the pointer is the pan hand, not the arrow and never
// nothing. The right press that ends it is the pan's: no pop-up menu
// opens, and a command line queued behind the pan is answered at once
// instead of waiting for a menu to be dismissed.
TEST_F(HostGtk, TheDragsOfOnePanAddUpUnderThePanHand) {
  for (bool right_button : {false, true}) {
    SCOPED_TRACE(right_button);
    auto host = Start();
    double x0 = 0, y0 = 0;
    Center(*host, &x0, &y0);
    const double unit = Width(*host) / 400;
    ASSERT_GT(unit, 0);
    ASSERT_EQ(Xdo({"mousemove", "100", "100"}), 0);
    const Shape arrow = ShapeUntil([](const Shape& s) { return s.inked > 0; });
    EXPECT_GT(arrow.inked, 0);
    ASSERT_TRUE(host->Send("pan"));
    const Shape pan =
        ShapeUntil([&](const Shape& s) { return s.hot_x == 8 && s.hot_y == 8 && s.inked > 0; });
    EXPECT_EQ(pan.hot_x, 8);
    EXPECT_EQ(pan.hot_y, 8);
    EXPECT_GT(pan.inked, 0);
    EXPECT_FALSE(pan == arrow);
    // Two drags to the right, 60 and then 40 pixels, each held long enough
    // to be a drag rather than a click.
    for (const char* to : {"160", "140"}) {
      ASSERT_EQ(
          Xdo({"mousemove", "100", "150", "mousedown", "1", "sleep", "0.1", "mousemove", "120",
               "150", "sleep", "0.1", "mousemove", to, "150", "sleep", "0.3", "mouseup", "1"}),
          0);
    }
    if (right_button) {
      ASSERT_TRUE(host->Send("querydisplaycenter"));
      ASSERT_EQ(Xdo({"click", "3"}), 0);
    } else {
      ASSERT_EQ(Xdo({"key", "e"}), 0);
    }
    EXPECT_NE(host->Next("reply "), "");
    double x1 = 0, y1 = 0;
    if (right_button)
      EXPECT_EQ(std::sscanf(host->Next("reply ").c_str(), "reply \"%lf %lf", &x1, &y1), 2);
    else
      Center(*host, &x1, &y1);
    EXPECT_NEAR(x1, x0 - 100 * unit, 2 * unit);
    EXPECT_NEAR(y1, y0, 2 * unit);
    EXPECT_EQ(host->Output().find("popup "), std::string::npos) << host->Output();
  }
}

// A light yellow box (a screen tip) somewhere in the screen's top left
// width x height pixels.
namespace {
bool TipShown(const Picture& p, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (p.at(x, y) == 0xFFFFDF) return true;
  return false;
}
}  // namespace

// Over a hotspot the pointer is the hand, elsewhere the arrow; the screen
// tip of the "tip" group shows on entering and stays while the pointer
// moves inside the group.
TEST_F(HostGtk, TheHandOverHotspotsAndTipsThatStay) {
  fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "links.cgm", dir_ / "links.cgm");
  // The drawing leaves the window's lower part white.
  auto host = StartOn("links.cgm", "200x200", {}, "/dev/null", {100, 180});
  // The fragment link's square (10..90, 10..90): the hand, its finger
  // tip the hot spot.
  ASSERT_EQ(Xdo({"mousemove", "50", "50"}), 0);
  const Shape hand =
      ShapeUntil([](const Shape& s) { return s.hot_x == 5 && s.hot_y == 0 && s.inked > 0; });
  EXPECT_EQ(hand.hot_x, 5);
  EXPECT_EQ(hand.hot_y, 0);
  EXPECT_EQ(hand.width, 16);
  // Nothing there (the window's white lower part): the arrow, shown.
  ASSERT_EQ(Xdo({"mousemove", "100", "180"}), 0);
  const Shape arrow = ShapeUntil([&](const Shape& s) { return !(s == hand); });
  EXPECT_FALSE(arrow == hand);
  EXPECT_GT(arrow.inked, 0);

  // The tip's group (110..190, 100..140): its tip is a light yellow box
  // just above the pointer.
  const Picture before = Screen();
  auto tip_shown = [](const Picture& p) { return TipShown(p, 200, 200); };
  ASSERT_FALSE(tip_shown(before));
  ASSERT_EQ(Xdo({"mousemove", "150", "120"}), 0);
  ASSERT_TRUE(Until(tip_shown)) << "no tip";
  for (const char* x : {"154", "158", "162"}) {
    ASSERT_EQ(Xdo({"mousemove", x, "121"}), 0);
    EXPECT_NE(host->Command("querydisplaywidth"), "");  // the moves were handled
    EXPECT_TRUE(tip_shown(Screen())) << "the tip went at x " << x;
  }
  // Leaving the group erases it.
  ASSERT_EQ(Xdo({"mousemove", "100", "180"}), 0);
  EXPECT_TRUE(Until([&](const Picture& p) { return !tip_shown(p); }));
}

// The README's example: over its valve the pointer is the hand and the
// valve's tip shows; a click hands its link to the browser.
TEST_F(HostGtk, TheExamplesValveShowsTheHandItsTipAndItsLink) {
  auto host = Start();
  ASSERT_EQ(Xdo({"mousemove", "100", "60"}), 0);
  const Shape arrow = ShapeUntil([](const Shape& s) { return s.inked > 0; });
  ASSERT_FALSE(TipShown(Screen(), 400, 300));
  ASSERT_EQ(Xdo({"mousemove", "200", "190"}), 0);
  const Shape hand = ShapeUntil([](const Shape& s) { return s.hot_x == 5 && s.hot_y == 0; });
  EXPECT_EQ(hand.hot_x, 5);
  EXPECT_EQ(hand.hot_y, 0);
  EXPECT_FALSE(hand == arrow);
  EXPECT_TRUE(Until([](const Picture& p) { return TipShown(p, 400, 300); })) << "no tip";
  ASSERT_EQ(Xdo({"click", "1"}), 0);
  EXPECT_EQ(host->Next("geturl "),
            "geturl _blank \"https://en.wikipedia.org/wiki/Computer_Graphics_Metafile\"");
}

// A screen tip goes with its drawing's window: the exit command closes the
// window and the tip with it (the browser's white page stays, tipless),
// and a run closed while a tip shows ends cleanly, nothing of the tip left
// behind for the leak checker.
TEST_F(HostGtk, ATipGoesWithItsWindow) {
  fs::copy_file(fs::path(PW_TEST_SOURCE_DIR) / "links.cgm", dir_ / "links.cgm");
  for (bool exit_first : {true, false}) {
    SCOPED_TRACE(exit_first);
    const std::string err = (dir_ / ("tip-err" + std::to_string(exit_first))).string();
    auto host = StartOn("links.cgm", "200x200", {}, err, {100, 180});
    ASSERT_EQ(Xdo({"mousemove", "150", "120"}), 0);
    ASSERT_TRUE(Until([](const Picture& p) { return TipShown(p, 200, 200); })) << "no tip";
    if (exit_first) {
      EXPECT_NE(host->Command("exitpictora -force"), "");
      EXPECT_TRUE(Until([](const Picture& p) { return p.at(50, 50) == 0xFFFFFF; }));
      EXPECT_TRUE(Until([](const Picture& p) { return !TipShown(p, 200, 200); }))
          << "the tip stayed";
      ASSERT_EQ(Xdo({"mousemove", "100", "180"}), 0);
      EXPECT_NE(host->Command("querydisplaywidth"), "");
      EXPECT_FALSE(TipShown(Screen(), 200, 200));
    }
    ASSERT_TRUE(CloseButton("plotwing - "));
    EXPECT_EQ(host->Wait(30000), 0);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("LeakSanitizer"), std::string::npos) << text;
  }
}

// In a point prompt the arrow keys move the display's pointer, and the
// point entered follows it: a zoom box from "a", 10 presses of Right and
// of Down (slow enough to move a pixel each), then "a" again.
TEST_F(HostGtk, ArrowKeysMoveThePointerInAPrompt) {
  auto host = Start();
  const double fitted = Width(*host);
  ASSERT_GT(fitted, 0);
  ASSERT_EQ(Xdo({"mousemove", "100", "80"}), 0);
  EXPECT_TRUE(host->Send("zoom"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Xdo({"key", "a"}), 0);
  std::vector<std::string> keys = {"key", "--delay", "220"};
  for (int i = 0; i < 10; ++i) keys.insert(keys.end(), {"Right", "Down"});
  ASSERT_EQ(Xdo(keys), 0);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  POINT at = PointerAt();
  while ((at.x < 110 || at.y < 90) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    at = PointerAt();
  }
  EXPECT_EQ(at.x, 110);
  EXPECT_EQ(at.y, 90);
  ASSERT_EQ(Xdo({"key", "a"}), 0);
  EXPECT_NE(host->Next("reply ", 10000), "");
  const double zoomed = Width(*host);
  EXPECT_GT(zoomed, 0);
  EXPECT_LT(zoomed, fitted / 4);
}

// Return presses the about box's default button, "Go to Kelsyn": the box
// closes and the guide page is asked of the browser. The window run prints
// the box line as a headless run does.
TEST_F(HostGtk, ReturnPressesTheAboutBoxDefault) {
  for (const char* key : {"Return", "KP_Enter"}) {
    SCOPED_TRACE(key);
    auto host = Start();
    const Picture before = Screen();
    ASSERT_TRUE(host->Send("about"));
    EXPECT_NE(host->Next("box \"About Pictora\" "), "");
    ASSERT_TRUE(Until([&](const Picture& p) { return !SameArea(p, before, 0, 0, 400, 300); }));
    ASSERT_EQ(Xdo({"mousemove", "100", "30", "key", key}), 0);
    EXPECT_NE(host->Next("reply "), "");
    EXPECT_NE(host->Output().find("geturl "), std::string::npos) << host->Output();
    EXPECT_TRUE(Until([&](const Picture& p) { return SameArea(p, before, 0, 0, 400, 300); }));
  }
}

// Every way out of a window run ends it without a warning of the toolkit:
// the close button with standard input open or at its end, and after the
// exit command, which closes the plug-in's window: the browser's window
// then shows its own white page, also once resized, and answers on until
// it is closed.
TEST_F(HostGtk, EveryWayOutIsQuiet) {
  enum Way { kCloseButton, kInputEndedThenClose, kExitCommandThenClose };
  for (Way way : {kCloseButton, kInputEndedThenClose, kExitCommandThenClose}) {
    SCOPED_TRACE(way);
    const std::string err = (dir_ / ("err" + std::to_string(way))).string();
    auto host = StartOn("example.cgm", "400x300", {}, err);
    if (way == kExitCommandThenClose) {
      EXPECT_NE(host->Command("exitpictora -force"), "");
      auto blank = [](int width, int height) {
        return [=](const Picture& p) {
          for (int y = 0; y < height; y += 7)
            for (int x = 0; x < width; x += 7)
              if (p.at(x, y) != 0xFFFFFF) return false;
          return p.at(width + 5, height + 5) == 0;  // the screen beyond
        };
      };
      EXPECT_TRUE(Until(blank(400, 300))) << "the last picture stayed";
      ASSERT_EQ(Xdo({"search", "--name", "^plotwing - ", "windowsize", "%1", "300", "200"}), 0);
      EXPECT_TRUE(Until(blank(300, 200)));
      EXPECT_NE(host->Command("querydisplaywidth"), "");
    }
    if (way == kInputEndedThenClose) host->CloseInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(CloseButton("plotwing - "));
    EXPECT_EQ(host->Wait(30000), 0);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("CRITICAL"), std::string::npos) << text;
    EXPECT_EQ(text.find("-WARNING"), std::string::npos) << text;
  }
}

// With a display, a run saved with --png answers nobody: it reads standard
// input as a headless run does (the reply comes and the picture is
// zoomed), and the print dialog takes its default answer, printing on the
// default printer.
TEST_F(HostGtk, ASavedWindowRunReadsInputAndPrintsOnTheDefault) {
  auto run = [&](bool headless, std::vector<std::string> extra, const std::string& input,
                 HostResult* out) {
    const std::string png = (dir_ / ("saved" + std::to_string(shots_++) + ".png")).string();
    std::vector<std::string> args = {"--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "400x300",  "--png",           png};
    if (headless) args.insert(args.begin(), "--headless");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((dir_ / "example.cgm").string());
    *out = RunHost(args, Env(), input, 60);
    EXPECT_FALSE(out->timed_out);
    EXPECT_EQ(out->status, 0) << out->err;
    return ReadPng(png);
  };
  HostResult r;
  const Picture fitted = run(true, {}, "", &r);
  const Picture zoomed = run(true, {"--run", "zoom -in"}, "", &r);
  ASSERT_FALSE(zoomed == fitted);
  EXPECT_TRUE(run(false, {}, "zoom -in\n", &r) == zoomed);
  EXPECT_EQ(r.out, "reply \"\"\n");

  const fs::path pdf = dir_ / "0.pdf";
  std::ofstream(dir_ / "registry.ini")
      << "[HKEY_CURRENT_USER\\Printers]\np0=" << pdf.string() << "\n";
  run(false, {"--printer", "p0", "--run", "print"}, "", &r);
  EXPECT_TRUE(fs::exists(pdf)) << r.out << r.err;
  EXPECT_NE(r.out.find("box \"Print\" \"p0\""), std::string::npos) << r.out;
}

// With a window the host's own boxes, the save dialog and the magnifier
// print their box lines as a run without one does, and still show.
TEST_F(HostGtk, BoxesAndDialogsPrintTheirBoxLines) {
  // The host's own box: its line, then the box on the screen; closing it
  // ends the run, which fails.
  for (const std::string& document :
       {(dir_ / "none.cgm").string(), dir_.string(), std::string("ftp://127.0.0.1/a.cgm")}) {
    SCOPED_TRACE(document);
    LiveHost host({"--plugin", PW_PLUGIN_LIBRARY, "--size", "400x300", document}, Env());
    ASSERT_TRUE(host.Started());
    const std::string line = host.Next("box ");
    EXPECT_EQ(line.rfind("box \"plotwing\" \"", 0), 0u) << line;
    EXPECT_NE(line.find(document), std::string::npos) << line;
    int status = -2;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while ((status = host.Poll()) == -2 && Clock::now() < deadline) {
      CloseButton("plotwing");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(status, 1);
  }
  auto host = Start();
  // The save dialog, with the file it suggests; closing it cancels.
  ASSERT_TRUE(host->Send("savewindow -dialog"));
  const std::string save = host->Next("box ");
  EXPECT_EQ(save.rfind("box \"File to Save\" \"", 0), 0u) << save;
  std::string reply;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while ((reply = host->Next("reply ", 200)).empty() && Clock::now() < deadline)
    CloseButton("File to Save");
  EXPECT_EQ(reply, "reply \"\"");
  // The magnifier beside the window.
  ASSERT_NE(host->Command("magnify -x 410 -y 0 -width 220 -height 200"), "");
  EXPECT_NE(host->Output().find("box \"Magnifier\" "), std::string::npos) << host->Output();
}
