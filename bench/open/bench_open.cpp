// Opening a drawing of many pictures the way the viewer does (one sheet per
// picture in a window, each named and placed among the window's sheets),
// printed beside the reader's bare walk of the same file measured in the
// same run, with their ratio, and the ratio of opening 10,000 pictures to
// opening 1,000: ten times the pictures should cost about ten times the
// open. Nothing is drawn; closing the window again is not counted. An
// argument restricts the rows to those whose name holds it.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ap_opencgm.h"
#include "app/ap_target.h"
#include "bench/gen/drawing_gen.h"
#include "bench/support/reader_walk.h"
#include "cgmrt/rti/rti.h"
#include "platform/win32/user_api.h"
#include "winui/wui_startup.h"

namespace {

using benchwalk::Now;

bool Walk(const std::string& path) {
  RTI_Init(nullptr, nullptr);
  const bool ok = benchwalk::Walk(path);
  RTI_Term();
  return ok;
}

// Opens the file into a new window of its own; the processor seconds of the
// open, or -1 when it fails.
double Open(HWND top, const std::string& path) {
  HWND child = CreateWindowExA(0, "bench open", "", WS_CHILD, 0, 0, 640, 480, top, nullptr, nullptr,
                               nullptr);
  OB_Window* window = AP_CreateHostedWindow(child);
  if (!window) {
    DestroyWindow(child);
    return -1;
  }
  int type = 1;
  AP_OpenCgmRequest request{};
  request.window = window;
  request.path = const_cast<char*>(path.c_str());
  request.sheetName = "";
  request.sheetType = &type;
  request.scale = 1;
  const double before = Now();
  const bool ok = AP_OpenCgmSheet(&request) == 1;
  const double spent = Now() - before;
  AP_CloseWindow(window);
  DestroyWindow(child);
  return ok ? spent : -1;
}

struct Row {
  std::string name, path;
  double walk = 0, open = 0;
  bool failed = false;
};

// A generated drawing in a temporary file, removed when done.
struct GeneratedFile {
  std::string path = "/tmp/pw_bench_open_XXXXXX";
  bool ok = false;
  explicit GeneratedFile(int pictures) {
    int fd = mkstemp(path.data());
    if (fd < 0) return;
    close(fd);
    ok = benchgen::WriteDrawing(path, benchgen::Kind::kMixed, 10L * pictures, pictures) == 0;
  }
  ~GeneratedFile() { unlink(path.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (AP_StartUp(nullptr, GetDesktopWindow(), "", 3) != 1) return 1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "bench open";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "bench open", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 660, 500, nullptr,
                             nullptr, nullptr, nullptr);
  // Many pictures of ten primitives each, the drawings of bench_loader's
  // pictures rows.
  std::vector<std::unique_ptr<GeneratedFile>> files;
  std::vector<Row> rows;
  for (int n : {1000, 5000, 10000}) {
    const std::string name = "pictures-" + std::to_string(n / 1000) + "k";
    if (name.find(only) == std::string::npos) continue;
    auto file = std::make_unique<GeneratedFile>(n);
    if (!file->ok) continue;
    rows.push_back({name, file->path});
    files.push_back(std::move(file));
  }
  // The rows take their runs in turn, round by round, the same number each;
  // the fastest run of each counts. Enough rounds that the long opens meet
  // a quiet spell of a shared machine about as often as the short ones. In
  // each round all the walks come first and then all the opens, so that no
  // open reads a file its own walk has just brought into the processor's
  // caches, which a small file would keep there and a large one would not.
  for (int round = 0; round < 20; ++round) {
    for (Row& row : rows) {
      const double before = Now();
      row.failed = !Walk(row.path) || row.failed;
      const double walk = Now() - before;
      if (round == 0 || walk < row.walk) row.walk = walk;
    }
    for (Row& row : rows) {
      const double open = Open(top, row.path);
      row.failed = open < 0 || row.failed;
      if (round == 0 || open < row.open) row.open = open;
    }
  }
  std::printf("%-14s %12s %12s %7s\n", "drawing", "walk ms", "open ms", "ratio");
  for (const Row& row : rows)
    std::printf("%-14s %12.2f %12.2f %7.2f%s\n", row.name.c_str(), row.walk * 1e3, row.open * 1e3,
                row.open / row.walk, row.failed ? "  (errors)" : "");
  if (rows.size() == 3 && rows[0].open > 0)
    std::printf("pictures       open of 10k / open of 1k: %.2f\n", rows[2].open / rows[0].open);
  DestroyWindow(top);
  return 0;
}
