// Groups and name lists at scale, on generated drawings.
//
// Loading: N sibling application structures of one line each (N = 10,000,
// 40,000 and 100,000) beside the same N lines without structures, each
// loaded into a sheet of a window with every group pickable, so that the
// load also makes each group's active entry and its extent. Fastest of
// several loads in processor time of this thread; the ratio is groups to
// lines (target: at most 3).
//
// Pointer moves: over each grouped drawing fitted into a 1024 x 768
// window, the group under the pointer (OB_FindGroupAtPoint, as each
// pointer move asks) at 2,000 points spread over the drawing, on lines and
// beside them (at that zoom a 2-pixel box beside a line still reaches
// one); mean and worst processor ms a move (target: under 16 ms).
// Peer, at the same points: a pick of the topmost object under the same
// 2-pixel box of the plain lines' sheet (OB_PickInSheet, type 2).
//
// Opening: the same two files opened by `plotwing --headless`, whole runs
// as a user opens a drawing, fastest of three wall times each (target: at
// most 3).
//
// Name lists: a file of 100,000 pictures of one rectangle each, opened by
// `plotwing --headless` alone (the load) and with `querysheets` run after
// it; the name list's cost is the difference. Fastest of three whole runs
// each.
//
// Saving and the structure view: each grouped drawing and its plain lines
// saved by `plotwing --headless` as one clear-text file (`savesinglecgm`),
// and opened with the structure view shown (`--structure-view`); fastest
// of three whole runs each, load included, the ratio groups to lines.
//
// Arguments: the group counts to measure (default 10000 40000 100000).
// PW_BENCH_GROUPS_MOVES sets another number of pointer moves and
// PW_BENCH_GROUPS_ROUNDS another number of loads a row (for a quick look at
// a slow build).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader/ob_load.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_boxindex.h"
#include "model/ob_group.h"
#include "model/ob_pick.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"
#include "tests/support/startup_tables.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Lines of 6 x 6 units on a square grid of 10-unit places.
struct Grid {
  explicit Grid(int n) : side(static_cast<int>(std::ceil(std::sqrt(double(n))))) {}
  int side;
  std::string Line(int i) const {
    const int x = (i % side) * 10, y = (i / side) * 10;
    return "LINE (" + std::to_string(x) + "," + std::to_string(y) + ") (" + std::to_string(x + 6) +
           "," + std::to_string(y + 6) + ");\n";
  }
};

void WriteLines(const fs::path& file, int n, bool grouped) {
  std::ofstream out(file);
  const Grid grid(n);
  out << "BEGMF 'bench';\nMFVERSION 4;\nBEGPIC 'p';\nVDCEXT (0,0) (" << grid.side * 10 << ","
      << grid.side * 10 << ");\nBEGPICBODY;\n";
  for (int i = 0; i < n; ++i) {
    if (grouped) out << "BEGAPS 'g" << i << "' 'grobject' STLIST;\nBEGAPSBODY;\n";
    out << grid.Line(i);
    if (grouped) out << "ENDAPS;\n";
  }
  out << "ENDPIC;\nENDMF;\n";
}

// A window of 1024 x 768 pixels holding one sheet.
struct Loaded {
  OB_Window* window = nullptr;
  OB_Sheet* sheet = nullptr;
  bool ok = false;
  ~Loaded() {
    if (window) OB_DestroyWindow(window);
  }
};

// Loads the file into a new sheet of a new window, every group pickable;
// *seconds takes the processor time of the load alone.
bool Load(const std::string& path, Loaded* into, double* seconds) {
  if (OB_CreateWindow(&into->window) != 0 || OB_PutWindowSize(into->window, 1024, 768) != 0)
    return false;
  OB_SheetProperties props{};
  props.scale = 1;
  props.visibility = 1;
  props.type = OB_SHEET_BASE;
  props.name = const_cast<char*>("bench");
  if (OB_AddSheet(into->window, nullptr, &props, &into->sheet) != 0) return false;
  const ZXK_PictureSettings settings{1.0f, 1.0f, 1.0f, 0, OB_PICK_ALL_GROUPS | OB_PICK_EVENT_GROUPS,
                                     0};
  const double start = CpuNow();
  char* description = nullptr;
  int wide = 0;
  bool ok = OB_OpenCgmFile(path.c_str(), into->sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  int kind = 0;
  char name[256];
  ok = ok &&
       OB_ReadCgmPicture(path.c_str(), into->sheet, &settings, nullptr, nullptr, &kind, name) == 0;
  OB_CloseCgmFile();
  *seconds = CpuNow() - start;
  into->ok = ok;
  return ok;
}

// Fits the window's view to the drawing of n lines.
void Fit(OB_Window* window, int n) {
  const float size = Grid(n).side * 10.0f;
  OB_WindowProperties view{};
  view.viewWidth = size * 1024.0f / 768.0f;
  view.viewCenter[0] = view.viewCenter[1] = size / 2;
  OB_PutWindowProperties(window, &view, OB_WP_VIEW_WIDTH | OB_WP_VIEW_CENTER);
}

// The fastest of `rounds` loads of each file, taken in turn.
void LoadRow(int n, const std::string& grouped, const std::string& plain, int rounds) {
  double bestGroups = 1e9, bestLines = 1e9;
  bool ok = true;
  for (int r = 0; r < rounds; ++r) {
    for (int which = 0; which < 2; ++which) {
      Loaded loaded;
      double s = 0;
      ok = Load(which == 0 ? grouped : plain, &loaded, &s) && ok;
      double& best = which == 0 ? bestGroups : bestLines;
      best = std::min(best, s);
    }
  }
  std::printf("%-10s %7d %12.1f %12.1f %8.2fx%s\n", "load", n, bestGroups * 1e3, bestLines * 1e3,
              bestGroups / bestLines, ok ? "" : "  (errors)");
}

// The points of the pointer moves: on lines and beside them, over the
// whole drawing, in window units.
std::vector<UT_Point> MovePoints(int n, int moves) {
  const Grid grid(n);
  std::vector<UT_Point> points;
  for (int i = 0; i < moves; ++i) {
    const int place = static_cast<int>((static_cast<long long>(i) * 7919) % n);
    const float x = (place % grid.side) * 10.0f, y = (place / grid.side) * 10.0f;
    // Even moves on a line's middle, odd ones beside it.
    points.push_back(i % 2 == 0 ? UT_Point{x + 3, y + 3} : UT_Point{x + 1, y + 6});
  }
  return points;
}

void PointerRow(int n, const std::string& grouped, const std::string& plain, int moves) {
  Loaded groups, lines;
  double ignored = 0;
  if (!Load(grouped, &groups, &ignored) || !Load(plain, &lines, &ignored)) {
    std::printf("%-10s %7d (load failed)\n", "pointer", n);
    return;
  }
  Fit(groups.window, n);
  Fit(lines.window, n);
  // The viewer has drawn both sheets (which builds their box indexes) and
  // listed their grids in its idle time before the pointer moves.
  OB_GetSheetBoxIndex(groups.sheet);
  OB_GetSheetBoxIndex(lines.sheet);
  OB_ListPendingBoxIndexGrids();
  const std::vector<UT_Point> points = MovePoints(n, moves);
  double total = 0, worst = 0;
  int hits = 0;
  for (const UT_Point& p : points) {
    OB_Object* hit = nullptr;
    const double before = CpuNow();
    OB_FindGroupAtPoint(groups.window, &p, &hit, 2);
    const double spent = CpuNow() - before;
    total += spent;
    worst = std::max(worst, spent);
    hits += hit != nullptr;
  }
  // The peer: the topmost object under the same box of the plain sheet.
  double peerTotal = 0, peerWorst = 0;
  int peerHits = 0;
  for (const UT_Point& p : points) {
    UT_Point at{};
    float t = 0;
    OB_WindowToSheetPoint(&at, lines.sheet, &p);
    OB_DeviceLengthToSheet(lines.sheet, &t, 2);
    t = std::fabs(t);
    const float box[4] = {at.x - t, at.y - t, at.x + t, at.y + t};
    int count = 0;
    const double before = CpuNow();
    OB_PickInSheet(lines.sheet, nullptr, 0, box, &count, 2, 3, 0x6ff, nullptr);
    const double spent = CpuNow() - before;
    peerTotal += spent;
    peerWorst = std::max(peerWorst, spent);
    peerHits += count > 0;
  }
  const double taken = static_cast<double>(points.size());
  std::printf("%-10s %7d %12.4f %12.4f %8.2fx  worst %.3f / %.3f ms, hits %d / %d\n", "pointer", n,
              total / taken * 1e3, peerTotal / taken * 1e3, peerTotal > 0 ? total / peerTotal : 0.0,
              worst * 1e3, peerWorst * 1e3, hits, peerHits);
}

// One whole run of the host on `file`, with `options` before it (actions
// run after the opening); its wall seconds, or a negative value on failure.
double HostRun(const std::string& file, const std::vector<std::string>& options) {
  std::vector<std::string> args = {PW_HOST_PROGRAM, "--headless", "--plugin", PW_PLUGIN_LIBRARY};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const double before = WallNow();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double spent = WallNow() - before;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? spent : -1;
}

void NameListRow(const fs::path& root, int pictures) {
  const fs::path file = root / "pictures.cgm";
  {
    std::ofstream out(file);
    out << "BEGMF 'bench';\nMFVERSION 1;\n";
    for (int i = 0; i < pictures; ++i)
      out << "BEGPIC 'p';\nVDCEXT (0,0) (10,10);\nBEGPICBODY;\nRECT (1,1) (7,7);\nENDPIC;\n";
    out << "ENDMF;\n";
  }
  double load = 1e9, listed = 1e9;
  bool ok = true;
  for (int r = 0; r < 3; ++r) {
    const double a = HostRun(file.string(), {});
    const double b = HostRun(file.string(), {"--run", "querysheets"});
    ok = ok && a >= 0 && b >= 0;
    load = std::min(load, a);
    listed = std::min(listed, b);
  }
  std::printf("%-10s %7d %12.1f %12.1f %8.2fx  querysheets %.1f ms%s\n", "names", pictures,
              listed * 1e3, load * 1e3, listed / load, (listed - load) * 1e3,
              ok ? "" : "  (errors)");
}

// The fastest of three host runs with `options` on each file, taken in turn.
void HostRow(const char* row, int n, const std::string& grouped, const std::string& plain,
             const std::vector<std::string>& options) {
  double bestGroups = 1e9, bestLines = 1e9;
  bool ok = true;
  for (int r = 0; r < 3; ++r) {
    const double g = HostRun(grouped, options), l = HostRun(plain, options);
    ok = ok && g >= 0 && l >= 0;
    bestGroups = std::min(bestGroups, g);
    bestLines = std::min(bestLines, l);
  }
  std::printf("%-10s %7d %12.1f %12.1f %8.2fx%s\n", row, n, bestGroups * 1e3, bestLines * 1e3,
              bestGroups / bestLines, ok ? "" : "  (errors)");
}

}  // namespace

int main(int argc, char** argv) {
  pwtest::InstallStartupTables();
  char dir[] = "/tmp/pw-bench-groups-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const fs::path root = dir;
  setenv("PICTORA", dir, 1);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 40000, 100000};
  const char* movesSet = std::getenv("PW_BENCH_GROUPS_MOVES");
  const char* roundsSet = std::getenv("PW_BENCH_GROUPS_ROUNDS");
  const int moves = movesSet ? std::max(1, std::atoi(movesSet)) : 2000;
  const int rounds = roundsSet ? std::max(1, std::atoi(roundsSet)) : 0;
  if (OB_CreateApplication(15) != 0) return 1;
  std::printf("%-10s %7s %12s %12s %9s\n", "row", "N", "groups ms", "peer ms", "ratio");
  for (int n : sizes) {
    const fs::path grouped = root / ("groups_" + std::to_string(n) + ".cgm");
    const fs::path plain = root / ("lines_" + std::to_string(n) + ".cgm");
    WriteLines(grouped, n, true);
    WriteLines(plain, n, false);
    LoadRow(n, grouped.string(), plain.string(), rounds > 0 ? rounds : n >= 100000 ? 3 : 5);
    PointerRow(n, grouped.string(), plain.string(), moves);
    HostRow("open", n, grouped.string(), plain.string(), {});
    const std::string saved = (root / "saved.cgm").string();
    HostRow("save", n, grouped.string(), plain.string(),
            {"--run", "changepreference -cleartext", "--run", "savesinglecgm -as " + saved});
    HostRow("structure", n, grouped.string(), plain.string(), {"--structure-view"});
  }
  OB_DestroyApplication();
  NameListRow(root, 100000);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
