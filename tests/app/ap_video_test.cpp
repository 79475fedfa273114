// Video playback on a hosted window of the headless backend, with clips
// made by ffmpeg at test time: every picture the player shows in the
// group's box is compared with ffmpeg's own decoding of the same clip
// (luminance written as PNG), in grey with the tolerance of the colour cube
// the pictures are shown through.
#include "app/ap_video.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "cgmrt/rti/rti.h"
#include "commands/zx_commands.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_transform.h"
#include "platform/imaging/iml_image.h"
#include "platform/win32/win_window.h"
#include "raster/img_colormap.h"
#include "tests/winui/gui_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program by its argument vector; its exit status (-1 when it could
// not start).
int RunProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  // The tools' own chatter goes to /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveFfmpeg() {
  static const bool have = RunProgram({"ffmpeg", "-v", "quiet", "-version"}) == 0;
  return have;
}

// One grey picture.
struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> value;
  int At(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
};

// A PNG through the imaging layer, as grey values.
bool ReadGreyPng(const std::string& path, Grey& out) {
  const int handle = IML_DecodeFile(path.c_str());
  if (handle < 0) return false;
  int w = 0, h = 0, bits = 0;
  IML_BitmapInfoHeader* header = IML_GetHeader(handle, &w, &h, &bits);
  if (header == nullptr || (bits != 8 && bits != 24 && bits != 32)) {
    IML_Free(handle);
    return false;
  }
  const uint8_t* palette = reinterpret_cast<const uint8_t*>(header) + 40;
  out.width = w;
  out.height = h;
  out.value.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = IML_RowAddress(header, y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* bgr = bits == 8 ? palette + 4 * row[x] : row + x * (bits / 8);
      out.value[static_cast<size_t>(y) * w + x] = bgr[1];
    }
  }
  IML_Free(handle);
  return true;
}

int Luminance(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return (299 * r + 587 * g + 114 * b) / 1000;
}

// The drawing: a picture of 400 x 300 units shown one unit a pixel, with the
// group "screen" whose box is 322 x 238 pixels (the rectangle's edge, one
// unit wide, reaches half a unit past its corners).
const char kDrawing[] =
    "BEGMF 'v';\nMFVERSION 4;\nMFDESC 'ProfileId:WebCGM ProfileEd:2.0';\n"
    "BEGPIC 'p';\nEDGEWIDTHMODE ABS;\nVDCEXT (0,0) (400,300);\nBEGPICBODY;\nEDGEWIDTH 1;\n"
    "INTSTYLE SOLID;\n"
    "BEGAPS 'screen' 'grobject' STLIST;\nBEGAPSBODY;\nRECT (40,31) (360,267);\nENDAPS;\n"
    "ENDPIC;\nENDMF;\n";

// What the display-step hook saw: the window's luminance in the drawn part
// of the target for each picture, and when.
struct Seen {
  HWND native = nullptr;
  std::vector<AP_VideoFrameInfo> info;
  std::vector<Grey> shown;
  std::vector<double> at;
  // Posted to `poster` once this picture is shown (0: never).
  long postAfter = 0;
  HWND poster = nullptr;
};

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Capture(OB_Window*, const AP_VideoFrameInfo* info, void* data) {
  Seen* seen = static_cast<Seen*>(data);
  seen->info.push_back(*info);
  seen->at.push_back(Now());
  GdiPixels p{};
  Grey g;
  if (WinGetWindowPixels(seen->native, &p)) {
    g.width = info->DrawnWidth;
    g.height = info->DrawnHeight;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int px = info->X + x, py = info->Y + y;
        const bool inside = px >= 0 && py >= 0 && px < p.width && py < p.height;
        g.value.push_back(static_cast<uint8_t>(
            inside ? Luminance(p.pixels[static_cast<size_t>(py) * p.stride + px]) : 0));
      }
  }
  seen->shown.push_back(std::move(g));
  if (seen->postAfter != 0 && info->Frame == seen->postAfter)
    PostMessageA(seen->poster, WM_USER + 1, 0, 0);
}

// The window the test posts to while a clip plays; handling the message
// records the number of pictures shown so far and, when asked, closes the
// drawing's window.
struct Poster {
  static inline long handledAt = -1;
  static inline Seen* seen = nullptr;
  static inline OB_Window* closeThis = nullptr;
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1) {
      handledAt = seen ? static_cast<long>(seen->info.size()) : 0;
      if (closeThis != nullptr) AP_CloseWindow(closeThis);
      return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
  }
  static HWND Make() {
    static const char* name = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "video test poster";
      RegisterClassA(&wc);
      return "video test poster";
    }();
    return CreateWindowExA(0, name, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
};

class VideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveFfmpeg()) return;
    dir_ = fs::temp_directory_path() / ("pw_video_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Test pictures with B-pictures: colour patterns and a counter scrolling
    // sideways by a twentieth of the width a picture, so that neighbouring
    // pictures differ.
    auto make = [](const std::string& size, int frames, const char* codec, const char* format,
                   const std::string& out) {
      return RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=" + size + ":rate=25,scroll=horizontal=0.05", "-frames:v",
                         std::to_string(frames), "-c:v", codec, "-bf", "2", "-q:v", "3", "-f",
                         format, out}) == 0;
    };
    ok_ = make("320x240", 8, "mpeg1video", "mpeg1video", Clip("clip320.m1v")) &&
          make("160x120", 6, "mpeg1video", "mpeg1video", Clip("clip160.m1v")) &&
          make("320x240", 8, "mpeg2video", "mpeg2video", Clip("clip320.m2v")) &&
          make("320x240", 8, "mpeg1video", "mpeg", Clip("clip320.mpg"));
    if (!ok_) return;
    // The first 85 % of the clip: it ends inside a picture, after four.
    std::ifstream in(Clip("clip320.m1v"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Clip("cut.m1v"), std::ios::binary) << bytes.substr(0, bytes.size() * 85 / 100);
    std::ofstream(Clip("text.m1v")) << "This is no video clip at all.\n";
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  static std::string Clip(const std::string& name) { return (dir_ / name).string(); }
  // ffmpeg's decoding of a clip, luminance only, one PNG a picture.
  static std::vector<Grey> Reference(const std::string& clip) {
    const fs::path out = dir_ / (fs::path(clip).filename().string() + ".ref");
    fs::create_directories(out);
    std::vector<Grey> pictures;
    if (RunProgram({"ffmpeg", "-v", "error", "-y", "-i", clip, "-vf", "extractplanes=y",
                    "-fps_mode", "passthrough", (out / "f%03d.png").string()}) != 0)
      return pictures;
    for (int i = 1;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.png", i);
      Grey g;
      if (!fs::exists(out / name) || !ReadGreyPng((out / name).string(), g)) break;
      pictures.push_back(std::move(g));
    }
    return pictures;
  }

  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: video clips cannot be made";
    ASSERT_TRUE(ok_) << "ffmpeg could not make the test clips";
    ASSERT_NE(guitest::StartUp(), nullptr);
    host_ = new guitest::HostWindows(400, 300);
    window_ = guitest::CreateHosted(host_->child);
    ASSERT_NE(window_, nullptr);
    OB_PutWindowSize(window_, 400, 300);
    const std::string drawing = (dir_ / "screen.cgm").string();
    std::ofstream(drawing) << kDrawing;
    OB_Sheet* sheet = guitest::OpenDrawing(window_, drawing.c_str());
    ASSERT_NE(sheet, nullptr);
    sheet_ = sheet->properties.name;
    AP_SetAllTargetSlots(window_);
    AP_SetTargetMode(4);
    // One unit a pixel.
    float width = 400, cx = 200, cy = 150;
    AP_SetView(window_, &width, &cx, &cy);
    seen_.native = host_->child;
    AP_SetVideoFrameHook(Capture, &seen_);
    WinClearAnswers();
  }
  void TearDown() override {
    AP_SetVideoFrameHook(nullptr, nullptr);
    Poster::seen = nullptr;
    Poster::closeThis = nullptr;
    Poster::handledAt = -1;
    if (window_ != nullptr && OB_IsWindow(window_)) AP_CloseWindow(window_);
    delete host_;
    if (HaveFfmpeg() && ok_) guitest::Exit();
  }
  // The group's box in device pixels, as the player computes it.
  void GroupBox(int* x, int* y, int* w, int* h) {
    OB_Sheet* sheet = nullptr;
    ASSERT_EQ(OB_FindSheet(window_, sheet_.c_str(), &sheet), 0);
    OB_Group* group = OB_FindGroup(sheet, "screen");
    ASSERT_NE(group, nullptr);
    UT_Point min{}, max{}, a{}, b{};
    ASSERT_EQ(OB_GetObjectExtentInWindow(group, &min, &max), 0);
    OB_WindowToDevicePoint(window_, &a, &min);
    OB_WindowToDevicePoint(window_, &b, &max);
    *x = static_cast<int>(std::lround(a.x));
    *y = static_cast<int>(std::lround(b.y));
    *w = static_cast<int>(std::lround(b.x)) - *x + 1;
    *h = static_cast<int>(std::lround(a.y)) - *y + 1;
  }
  int Play(const std::string& clip, bool fit) {
    std::vector<std::string> words = {"displayvideo", "-sheet", sheet_, "-group",
                                      "screen",       "-file",  clip};
    if (fit) words.push_back("-fit");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ZXCMD_DisplayVideo(nullptr, static_cast<int>(words.size()), argv.data());
  }
  std::string LastMessage() {
    WinShownDialog d{};
    if (!WinLastDialog(&d)) return "";
    return std::string(d.caption ? d.caption : "") + ": " + (d.text ? d.text : "");
  }

  static inline fs::path dir_;
  static inline bool ok_ = false;
  guitest::HostWindows* host_ = nullptr;
  OB_Window* window_ = nullptr;
  std::string sheet_;
  Seen seen_;
};

// The luminance a deep device shows for a grey level: the pictures go
// through the 6 x 7 x 6 colour cube of the raster layer, one table entry
// standing for two luminances.
int ShownLevel(int luminance) {
  static const std::vector<int> table = [] {
    std::vector<int> t(256, 0);
    IMG_ColorMap* cube = IMG_DefaultColorMap();
    for (int v = 0; v < 256; ++v) {
      const int g = v & ~1;
      const int i = cube ? IMG_MapLookup(cube, g, g, g) : 0;
      t[v] =
          cube ? (299 * cube->Planes[0][i] + 587 * cube->Planes[1][i] + 114 * cube->Planes[2][i]) /
                     1000
               : g;
    }
    return t;
  }();
  return table[luminance & 0xFF];
}

// Mean luminance difference between a shown picture and a reference scaled
// by `factor` (nearest pixel), and the share of pixels within the
// tolerance: decoders may differ by a level or two, which can move a pixel
// across a step of the cube.
void Compare(const Grey& shown, const Grey& reference, double factor, double* mean,
             double* within) {
  long total = 0, count = 0, good = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const int rx = std::min(reference.width - 1, static_cast<int>(x / factor));
      const int ry = std::min(reference.height - 1, static_cast<int>(y / factor));
      const int d = std::abs(shown.At(x, y) - ShownLevel(reference.At(rx, ry)));
      total += d;
      ++count;
      if (d <= 6) ++good;
    }
  *mean = count ? static_cast<double>(total) / count : 255;
  *within = count ? static_cast<double>(good) / count : 0;
}

// Every picture equals ffmpeg's picture of the same number, and none of its
// neighbours fits as well; as many pictures as ffmpeg decodes; at the
// clip's rate. 320 x 240 in a box of 322 x 238 stays unscaled with -fit.
TEST_F(VideoTest, ShowsEveryPictureAsFfmpegDecodesIt) {
  int x = 0, y = 0, w = 0, h = 0;
  GroupBox(&x, &y, &w, &h);
  ASSERT_EQ(w, 322) << x << "," << y << " " << w << "x" << h;
  ASSERT_EQ(h, 238) << x << "," << y << " " << w << "x" << h;
  const std::vector<Grey> reference = Reference(Clip("clip320.m1v"));
  ASSERT_EQ(reference.size(), 8u);
  const double start = Now();
  EXPECT_EQ(Play(Clip("clip320.m1v"), true), 1);
  const double took = Now() - start;
  ASSERT_EQ(seen_.shown.size(), reference.size());
  // Eight pictures at 25 a second: the last is due 7/25 s after the first,
  // and the play ends one picture time after it.
  EXPECT_GE(seen_.at.back() - seen_.at.front(), 0.2);
  EXPECT_GE(took, 0.32);
  for (size_t i = 0; i < seen_.shown.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    EXPECT_EQ(seen_.info[i].Frame, static_cast<long>(i + 1));
    EXPECT_EQ(seen_.info[i].X, x);
    EXPECT_EQ(seen_.info[i].Y, y);
    EXPECT_EQ(seen_.info[i].DrawnWidth, 320);   // unscaled,
    EXPECT_EQ(seen_.info[i].DrawnHeight, 238);  // clipped to the box
    double mean = 0, within = 0;
    Compare(seen_.shown[i], reference[i], 1.0, &mean, &within);
    EXPECT_LT(mean, 2.0);
    EXPECT_GT(within, 0.98);
    for (size_t j : {i - 1, i + 1}) {
      if (j >= reference.size()) continue;
      double other = 0, ignored = 0;
      Compare(seen_.shown[i], reference[j], 1.0, &other, &ignored);
      EXPECT_GT(other, 2 * mean + 1.0) << "picture " << j + 1 << " fits as well";
    }
  }
  EXPECT_EQ(LastMessage(), "");
}

// A smaller clip is drawn at its own size, or with -fit scaled by the
// smaller ratio of box to picture.
TEST_F(VideoTest, FitScalesBySmallerRatio) {
  const std::vector<Grey> reference = Reference(Clip("clip160.m1v"));
  ASSERT_EQ(reference.size(), 6u);
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit ? "-fit" : "own size");
    seen_ = Seen{};
    seen_.native = host_->child;
    EXPECT_EQ(Play(Clip("clip160.m1v"), fit), 1);
    ASSERT_EQ(seen_.shown.size(), reference.size());
    // 322 / 160 and 238 / 120: the second ratio, 1.983.
    const double factor = fit ? 238.0 / 120.0 : 1.0;
    EXPECT_EQ(seen_.info[0].DrawnWidth, fit ? 317 : 160);
    EXPECT_EQ(seen_.info[0].DrawnHeight, fit ? 238 : 120);
    for (size_t i = 0; i < seen_.shown.size(); ++i) {
      double mean = 0, within = 0;
      Compare(seen_.shown[i], reference[i], factor, &mean, &within);
      // Scaled pictures differ at the edges of the pattern, where the
      // stretch and the test's nearest pixel may pick neighbours.
      EXPECT_LT(mean, fit ? 8.0 : 2.0) << "picture " << i + 1;
      if (!fit) {
        EXPECT_GT(within, 0.98) << "picture " << i + 1;
      }
    }
  }
}

// A negative dither mode plays in the default colour mode: every picture,
// in colour (most of the pattern is not grey).
void CountColoured(OB_Window*, const AP_VideoFrameInfo* info, void* data) {
  auto* seen = static_cast<Seen*>(data);
  seen->info.push_back(*info);
  GdiPixels p{};
  long coloured = 0;
  if (WinGetWindowPixels(seen->native, &p)) {
    for (int y = info->Y; y < info->Y + info->DrawnHeight; ++y)
      for (int x = info->X; x < info->X + info->DrawnWidth; ++x) {
        const uint32_t c = p.pixels[static_cast<size_t>(y) * p.stride + x];
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (std::abs(r - g) > 40 || std::abs(g - b) > 40) ++coloured;
      }
  }
  seen->at.push_back(static_cast<double>(coloured) / (info->DrawnWidth * info->DrawnHeight));
}

TEST_F(VideoTest, NegativeDitherModePlaysInColour) {
  AP_SetVideoFrameHook(CountColoured, &seen_);
  EXPECT_EQ(AP_DisplayVideo(window_, sheet_.c_str(), "screen", Clip("clip160.m1v").c_str(), -1, 0),
            1);
  ASSERT_EQ(seen_.info.size(), 6u);
  for (double share : seen_.at) EXPECT_GT(share, 0.25);
  // The window's device is deep: the stream shows through a 6 x 7 x 6 cube
  // of its own.
  AP_VideoStream* stream = nullptr;
  ASSERT_EQ(AP_VideoOpen(Clip("clip160.m1v").c_str(), &stream), 0);
  EXPECT_EQ(AP_VideoAttach(stream, AP_GetWindowData(window_)->DrawingContext, 0, 0, 10, 10, -1), 0);
  EXPECT_EQ(stream->DitherMode, 12);
  ASSERT_NE(stream->OwnedMap, nullptr);
  EXPECT_EQ(stream->ColorMap, stream->OwnedMap);
  EXPECT_EQ(stream->ColorMap->Size, 6 * 7 * 6);
  EXPECT_NE(stream->ColorMap->Flags & IMG_CM_CUBE, 0u);
  AP_VideoFree(stream);
}

// Clips that cannot be played end with their message in the box titled
// "Display Video" and the result 0; pictures before a cut are shown.
TEST_F(VideoTest, FailuresShowTheirMessages) {
  const std::vector<Grey> full = Reference(Clip("clip320.m1v"));
  struct Case {
    const char* clip;
    const char* message;
    bool somePictures;
    int line;  // of the error list entry, whose source is the player
  } cases[] = {
      {"clip320.m2v", "Display Video: File is NOT an MPEG stream", false, 123},
      {"clip320.mpg", "Display Video: File is NOT an MPEG stream", false, 123},
      {"text.m1v", "Display Video: File is NOT an MPEG stream", false, 123},
      {"missing.m1v", "Display Video: Unable to open MPEG file", false, 123},
      {"cut.m1v", "Display Video: MPEG stream is corrupted", true, 177},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    seen_ = Seen{};
    seen_.native = host_->child;
    WinClearAnswers();
    EXPECT_EQ(Play(Clip(c.clip), false), 0);
    EXPECT_EQ(LastMessage(), c.message);
    RTI_ErrorEntry* entries = nullptr;
    int count = 0;
    ASSERT_EQ(RTI_GetErrorList(&entries, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(entries[0].module, "AP_Video");
    EXPECT_EQ(entries[0].line, c.line);
    if (c.somePictures) {
      EXPECT_GT(seen_.shown.size(), 0u);
      EXPECT_LT(seen_.shown.size(), full.size());
    } else {
      EXPECT_EQ(seen_.shown.size(), 0u);
    }
  }
  // A missing sheet or group: the box names it.
  WinClearAnswers();
  std::vector<std::string> words = {"displayvideo", "-sheet",           sheet_, "-group", "nothere",
                                    "-file",        Clip("clip320.m1v")};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  EXPECT_EQ(ZXCMD_DisplayVideo(nullptr, 7, argv.data()), 0);
  EXPECT_EQ(LastMessage(), "Display Video: Can't find group named 'nothere'");
  WinClearAnswers();
  EXPECT_EQ(AP_DisplayVideo(window_, "nosheet", "screen", Clip("clip320.m1v").c_str(), 12, 0), 0);
  EXPECT_EQ(LastMessage(), "Display Video: Can't find sheet named 'nosheet'");
}

// Messages are served between pictures, and a window closed meanwhile ends
// the playing without being touched again (the sanitizer watches).
TEST_F(VideoTest, ServesMessagesAndSurvivesAClosedWindow) {
  HWND poster = Poster::Make();
  Poster::seen = &seen_;
  seen_.poster = poster;
  seen_.postAfter = 2;
  EXPECT_EQ(Play(Clip("clip320.m1v"), false), 1);
  EXPECT_EQ(Poster::handledAt, 2);  // before the third picture

  seen_ = Seen{};
  seen_.native = host_->child;
  seen_.poster = poster;
  seen_.postAfter = 3;
  Poster::seen = &seen_;
  Poster::closeThis = window_;
  Poster::handledAt = -1;
  WinClearAnswers();
  EXPECT_EQ(Play(Clip("clip320.m1v"), false), 0);
  EXPECT_EQ(Poster::handledAt, 3);
  EXPECT_EQ(seen_.shown.size(), 3u);
  EXPECT_FALSE(OB_IsWindow(window_));
  EXPECT_EQ(LastMessage(), "");
  window_ = nullptr;
  DestroyWindow(poster);
}

// The colour tables: levels, the conversion, and the 6 x 7 x 6 cube of a
// deep device.
TEST(VideoTables, LevelsConversionAndCube) {
  AP_VideoStream s{};
  s.LevelCount[0] = 8;
  s.LevelCount[1] = 4;
  s.LevelCount[2] = 4;
  AP_VideoLevels(&s);
  EXPECT_EQ(s.Levels[0][0], 16);
  EXPECT_EQ(s.Levels[0][7], 240);
  EXPECT_EQ(s.Levels[1][0], 32);
  EXPECT_EQ(s.Levels[1][3], 224);
  int r = 0, g = 0, b = 0;
  AP_YCrCbToRgb(128, 128, 128, &r, &g, &b);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 128);
  AP_YCrCbToRgb(250, 255, 0, &r, &g, &b);
  EXPECT_EQ(r, 255);  // clamped
  EXPECT_EQ(b, 23);
  EXPECT_EQ(AP_VideoErrorText(10002), std::string("Invalid colormap!"));
  EXPECT_EQ(AP_VideoErrorText(10004), std::string("MPEG stream is corrupted"));
  EXPECT_EQ(AP_VideoErrorText(5), nullptr);
}

// A device colour map with a translation table: the grey and colour tables
// hold the translated device indexes.
TEST(VideoTables, TablesPassThroughTheDeviceTranslation) {
  const uint8_t levels[4] = {0, 85, 170, 255};
  const uint8_t* planes[3] = {levels, levels, levels};
  const uint8_t translate[4] = {40, 41, 42, 43};
  IMG_Attr attrs[4] = {IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
                       IMG_AttrInt(IMG_CMTAG_SIZE, 4), IMG_AttrPtr(IMG_CMTAG_PLANES, planes)};
  IMG_ColorMap* map = nullptr;
  ASSERT_EQ(IMG_CreateColorMap(&map, attrs, 4), 0);
  IMG_Attr table = IMG_AttrPtr(IMG_CMTAG_INDEX_TABLE, translate);
  ASSERT_EQ(IMG_SetColorMapAttributes(map, &table, 1), 0);
  uint8_t pixels[256] = {};
  AP_VideoStream s{};
  s.ColorMap = map;
  s.PixelTable = pixels;
  s.DitherMode = 9;
  AP_VideoGrayMap(&s);
  EXPECT_EQ(pixels[0], 40);    // black
  EXPECT_EQ(pixels[43], 41);   // 86: the second grey
  EXPECT_EQ(pixels[127], 43);  // white
  s.DitherMode = 12;
  s.LevelCount[0] = 8;
  s.LevelCount[1] = 4;
  s.LevelCount[2] = 4;
  AP_VideoLevels(&s);
  AP_VideoColorMap(&s);
  for (int i = 0; i < 128; ++i) {
    EXPECT_GE(pixels[i], 40) << i;
    EXPECT_LE(pixels[i], 43) << i;
  }
  IMG_DestroyColorMap(map);
}

}  // namespace
