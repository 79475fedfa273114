// Loading cost: each corpus folder and the generated drawings (an
// illustration; the mix of polylines, hexagons, texts and cell arrays at 1k
// to 1M primitives; each kind alone; many small pictures) loaded into a
// sheet, printed beside the reader's bare walk of the same files (empty
// callbacks for every element) measured in the same run, with their ratio.
// Closing the loaded sheet again (freeing its objects) is not part of what
// a user waits for when a drawing opens, but it is paid when the next one
// replaces it: it has its own column and its own ratio to the walk.
// The large mixes also give the peak memory of a load per primitive. An
// argument restricts the rows to those whose name holds it, so that one row
// can be profiled on its own; `--loads N FILE` only loads and closes the
// file N times, so that a profiler or a count of page faults sees the load
// alone (each round's share is the total over N, and the fastest load
// beside it, which leaves out the first load's cold caches), and
// `--walks N FILE` only walks it N times, likewise.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/drawing_gen.h"
#include "bench/support/reader_walk.h"
#include "cgmgen/cgmw_core.h"
#include "cgmrt/rti/rti.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "tests/support/startup_tables.h"

extern char** environ;

namespace {

using benchwalk::Now;
using benchwalk::Walk;

// Loads the file into a new sheet and destroys the sheet again. The
// processor seconds of the load are added to *loading and those of the
// destruction to *closing, each between its own two readings of the clock,
// so that the load's time holds no reading taken for the closing (a
// reading of this thread's clock is a system call).
bool Load(const std::string& path, double* loading, double* closing) {
  const double start = Now();
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  if (!sheet) return false;
  char* description = nullptr;
  int wide = 0;
  bool ok = ZXK_OpenCgm(path.c_str(), sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  for (int kind = 0; ok && kind != 5;) {
    kind = 5;
    char name[256];
    ok = ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, name) == 0;
  }
  ZXK_CloseCgm();
  const double loaded = Now();
  OB_DestroySheet(sheet);
  *closing += Now() - loaded;
  *loading += loaded - start;
  return ok;
}

// Processor seconds of one run of fn over the files, each file between its
// own two readings of the clock as each load is.
template <typename F>
double Run(const std::vector<std::string>& files, F fn, bool* ok) {
  double spent = 0;
  for (const auto& f : files) {
    const double before = Now();
    *ok = fn(f) && *ok;
    spent += Now() - before;
  }
  return spent;
}

// One row of the table: a name, its files and the fastest walk and load.
struct Row {
  std::string name;
  std::vector<std::string> files;
  double walk = 0, load = 0, close = 0;
  bool walked = true, loaded = true;
};

// Walks and loads alternate, so that both meet the same load of a shared
// machine; the fastest run of each counts (of the load without its closing,
// and of the closing). Rows measured together (those whose loads are
// divided by each other) take their runs in turn, round by round, the same
// number each: the fastest of many runs of a small drawing would otherwise
// be held against the fastest of a few of a large one. In each round all of
// their walks come first and then all of their loads, so that no load reads
// a file that its own walk has just brought into the processor's caches: a
// small file would stay there and a large one would not, which would favour
// the small drawing. Each then reads its file as the viewer's open does,
// from memory the other rows' files and models have since taken over.
// Otherwise rounds go on for two seconds at least.
void Measure(std::vector<Row>& rows, int rounds, bool fixed = false) {
  double spent = 0;
  for (int round = 0; round < rounds || (!fixed && rounds > 1 && spent < 2.0); ++round) {
    for (Row& row : rows) {
      RTI_Init(nullptr, nullptr);
      const double w = Run(row.files, Walk, &row.walked);
      RTI_Term();
      if (round == 0 || w < row.walk) row.walk = w;
      spent += w;
    }
    for (Row& row : rows) {
      double l = 0, c = 0;
      for (const auto& f : row.files) row.loaded = Load(f, &l, &c) && row.loaded;
      if (round == 0 || l < row.load) row.load = l;
      if (round == 0 || c < row.close) row.close = c;
      spent += l + c;
    }
  }
  for (const Row& row : rows)
    std::printf("%-14s %6zu %12.4f %12.4f %7.3f %10.4f %7.2f%s\n", row.name.c_str(),
                row.files.size(), row.walk * 1e3, row.load * 1e3, row.load / row.walk,
                row.close * 1e3, row.close / row.walk,
                row.walked && row.loaded ? "" : "  (errors)");
}

// The ratio of the loads of two rows named GROUP-SIZE, printed when both
// were measured.
void PrintRatio(const std::vector<Row>& rows, const std::string& group, const std::string& over,
                const std::string& under) {
  double a = 0, b = 0;
  for (const Row& row : rows) {
    if (row.name == group + "-" + over) a = row.load;
    if (row.name == group + "-" + under) b = row.load;
  }
  if (a > 0 && b > 0)
    std::printf("%-14s load of %s / load of %s: %.2f\n", group.c_str(), over.c_str(), under.c_str(),
                a / b);
}

void Report(const std::string& name, const std::vector<std::string>& files) {
  std::vector<Row> rows{{name, files}};
  Measure(rows, 3);
}

// Growth of this process's resident set from before the load of one file
// to its peak; -1 when the load fails.
long GrowthOfOneLoad(const std::string& path) {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  double loading = 0, closing = 0;
  if (!Load(path, &loading, &closing)) return -1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L - resident * sysconf(_SC_PAGESIZE);
}

// Peak memory of one load of the file, measured in a fresh run of this
// program (`--peak FILE`), so that memory freed by earlier rows is not
// reused and hidden. Bytes, or -1.
long LoadPeakBytes(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char self[] = "/proc/self/exe", flag[] = "--peak";
  char* argv[] = {self, flag, const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char text[64] = "";
  ssize_t got = spawned == 0 ? read(fds[0], text, sizeof text - 1) : -1;
  close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  text[got > 0 ? got : 0] = 0;
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atol(text) : -1;
}

// A generated drawing written to a temporary file, removed when done.
struct GeneratedFile {
  std::string path = "/tmp/pw_bench_loader_XXXXXX";
  bool ok = false;
  template <typename F>
  explicit GeneratedFile(F write) {
    int fd = mkstemp(path.data());
    if (fd < 0) return;
    close(fd);
    ok = write(path) == 0;
    if (!ok) std::printf("%s: writing failed (%d)\n", path.c_str(), CGMW_GetLastError());
  }
  ~GeneratedFile() { unlink(path.c_str()); }
};

std::string Count(long n) {
  return n >= 1000000 ? std::to_string(n / 1000000) + "M" : std::to_string(n / 1000) + "k";
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  pwtest::InstallStartupTables();
  if (argc == 3 && std::string(argv[1]) == "--peak") {
    if (OB_CreateApplication(15) != 0) return 1;
    std::printf("%ld\n", GrowthOfOneLoad(argv[2]));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--loads") {
    if (OB_CreateApplication(15) != 0) return 1;
    const int rounds = std::atoi(argv[2]);
    double loading = 0, closing = 0;
    bool ok = rounds > 0;
    double best = 1e9;
    for (int i = 0; ok && i < rounds; ++i) {
      double l = 0, c = 0;
      ok = Load(argv[3], &l, &c);
      loading += l, closing += c;
      best = std::min(best, l);
    }
    if (ok)
      std::printf("%d loads: %.4f ms a load, %.4f ms a close, fastest %.4f\n", rounds,
                  loading * 1e3 / rounds, closing * 1e3 / rounds, best * 1e3);
    OB_DestroyApplication();
    return ok ? 0 : 1;
  }
  if (argc == 4 && std::string(argv[1]) == "--walks") {
    const int rounds = std::atoi(argv[2]);
    bool ok = rounds > 0;
    double walking = 0, best = 1e9;
    for (int i = 0; ok && i < rounds; ++i) {
      RTI_Init(nullptr, nullptr);
      const double before = Now();
      ok = Walk(argv[3]);
      const double walked = Now() - before;
      walking += walked;
      best = std::min(best, walked);
      RTI_Term();
    }
    if (ok)
      std::printf("%d walks: %.4f ms a walk, fastest %.4f\n", rounds, walking * 1e3 / rounds,
                  best * 1e3);
    return ok ? 0 : 1;
  }
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  if (OB_CreateApplication(15) != 0) return 1;
  std::printf("%-14s %6s %12s %12s %7s %10s %7s\n", "folder", "files", "walk ms", "load ms",
              "ratio", "close ms", "ratio");
  fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) std::printf("corpus not found at %s\n", root.c_str());
  std::vector<fs::path> folders;
  if (fs::exists(root))
    for (const auto& folder : fs::directory_iterator(root))
      if (folder.is_directory()) folders.push_back(folder.path());
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    if (!wanted(folder.filename().string())) continue;
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    if (!files.empty()) Report(folder.filename().string(), files);
  }
  if (wanted("generated")) {
    // Four pictures of 1,500 parts: some 45,000 primitives in one file.
    GeneratedFile file(
        [](const std::string& p) { return benchgen::WriteIllustration(p, 4, 1500); });
    if (file.ok) Report("generated", {file.path});
  }
  // The generated mix at growing sizes: the load should grow as the walk.
  std::vector<std::unique_ptr<GeneratedFile>> large;
  std::vector<Row> largeRows;  // 100k and 1M, measured together
  for (long n : {1000L, 10000L, 100000L, 1000000L}) {
    const std::string name = "mixed-" + Count(n);
    if (!wanted(name)) continue;
    auto file = std::make_unique<GeneratedFile>([n](const std::string& p) {
      return benchgen::WriteDrawing(p, benchgen::Kind::kMixed, n, 1);
    });
    if (!file->ok) continue;
    if (n < 100000) {
      Report(name, {file->path});
      continue;
    }
    const long peak = LoadPeakBytes(file->path);
    std::printf("%-14s peak memory of a load: %.1f MB, %.0f bytes a primitive\n", name.c_str(),
                peak / 1e6, double(peak) / n);
    largeRows.push_back({name, {file->path}});
    large.push_back(std::move(file));
  }
  // Enough rounds that a large load meets a quiet spell of a shared
  // machine about as often as a small one does: the fastest of a few long
  // runs lies further above the floor than the fastest of as many short ones.
  Measure(largeRows, 10, true);
  PrintRatio(largeRows, "mixed", "1M", "100k");
  // One kind at a time, to tell which kind grows faster than its walk.
  for (benchgen::Kind kind : {benchgen::Kind::kPolylines, benchgen::Kind::kHexagons,
                              benchgen::Kind::kTexts, benchgen::Kind::kCells}) {
    for (long n : {10000L, 100000L}) {
      const std::string name = std::string(benchgen::KindName(kind)) + "-" + Count(n);
      if (!wanted(name)) continue;
      GeneratedFile file(
          [&](const std::string& p) { return benchgen::WriteDrawing(p, kind, n, 1); });
      if (file.ok) Report(name, {file.path});
    }
  }
  // Many pictures of ten primitives each: ten times the pictures should
  // cost about ten times the load.
  std::vector<std::unique_ptr<GeneratedFile>> pictureFiles;
  std::vector<Row> pictureRows;
  for (int n : {1000, 5000, 10000}) {
    const std::string name = "pictures-" + Count(n);
    if (!wanted(name)) continue;
    auto file = std::make_unique<GeneratedFile>([n](const std::string& p) {
      return benchgen::WriteDrawing(p, benchgen::Kind::kMixed, 10L * n, n);
    });
    if (!file->ok) continue;
    pictureRows.push_back({name, {file->path}});
    pictureFiles.push_back(std::move(file));
  }
  Measure(pictureRows, 40, true);  // as for the large mixes
  PrintRatio(pictureRows, "pictures", "10k", "1k");
  OB_DestroyApplication();
  return 0;
}
