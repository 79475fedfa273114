// Cost of hostile drawings on the user's whole path (load, draw into a
// 1024 x 768 headless window, pick, save in three forms and reload), each
// beside the corpus drawing nearest to it in size, measured in the same run.
// Every walk runs in a child process so that its peak resident size is its
// own. One line per hostile kind: the phases in milliseconds, the peak, and
// the ratio of its total time to the ordinary drawing's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/DID/draw/hostile_drawings.h"
#include "tests/DID/draw/whole_path.h"
#include "tests/support/startup_tables.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

struct Walked {
  bool ok = false;
  double seconds[wholepath::kPhases] = {};
  double total = 0;
  long peakMb = 0;
  int objects = 0;
};

// The whole path over `path` in a child; its phases come back through a pipe.
Walked WalkInChild(const std::string& path) {
  Walked w;
  int fds[2];
  if (pipe(fds) != 0) return w;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Diagnostics of the loader are not part of the measurement.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
    const wholepath::Result r = wholepath::Walk(path.c_str(), path + ".saved", 1024, 768);
    Walked out;
    out.ok = r.loaded;
    out.objects = r.objects;
    for (int p = 0; p < wholepath::kPhases; ++p) out.seconds[p] = r.seconds[p];
    if (write(fds[1], &out, sizeof out) != sizeof out) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  const bool got = read(fds[0], &w, sizeof w) == sizeof w;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!got) w = Walked{};
  w.peakMb = usage.ru_maxrss / 1024;
  for (double s : w.seconds) w.total += s;
  return w;
}

// The fastest of three walks (peak of the largest).
Walked Best(const std::string& path) {
  Walked best;
  for (int run = 0; run < 3; ++run) {
    Walked w = WalkInChild(path);
    if (run == 0 || w.total < best.total) {
      const long peak = std::max(best.peakMb, w.peakMb);
      best = w;
      best.peakMb = peak;
    } else {
      best.peakMb = std::max(best.peakMb, w.peakMb);
    }
  }
  return best;
}

std::string Phases(const Walked& w) {
  char line[160];
  std::snprintf(line, sizeof line, "load %7.1f draw %7.1f pick %7.1f save %7.1f ms, %4ld MB",
                w.seconds[0] * 1e3, w.seconds[1] * 1e3, w.seconds[2] * 1e3, w.seconds[3] * 1e3,
                w.peakMb);
  return line;
}

}  // namespace

int main() {
  pwtest::InstallStartupTables();
  std::vector<std::pair<uintmax_t, std::string>> corpus;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(PW_CORPUS_DIR "/cgm", ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == ".cgm") corpus.push_back({e.file_size(), e.path().string()});
  }
  if (corpus.empty()) {
    std::printf("no corpus in %s\n", PW_CORPUS_DIR);
    return 1;
  }
  for (const hostile::Kind& kind : hostile::Kinds()) {
    const hostile::Bytes bytes = kind.make();
    pwtest::TempFile file("/tmp/pw_bench_hostile_XXXXXX", bytes.data(), bytes.size());
    // The ordinary drawing nearest in size, at least 1 KB so that it draws
    // something.
    const uintmax_t size = std::max<uintmax_t>(bytes.size(), 1024);
    const auto peer = std::min_element(corpus.begin(), corpus.end(), [&](auto& a, auto& b) {
      auto d = [&](uintmax_t s) { return s > size ? s - size : size - s; };
      return d(a.first) < d(b.first);
    });
    const Walked h = Best(file.path());
    const Walked o = Best(peer->second);
    std::printf("%-22s %6zu B: %s | %-28s %6ju B: %s | ratio %5.2f%s\n", kind.name, bytes.size(),
                Phases(h).c_str(), fs::path(peer->second).filename().string().substr(0, 28).c_str(),
                peer->first, Phases(o).c_str(), o.total > 0 ? h.total / o.total : 0.0,
                h.ok ? "" : " (did not load)");
  }
  return 0;
}
