// The cost of a picture beyond its elements, through whole `plotwing
// --headless --png` runs: a file of N pictures of one rectangle each beside
// one picture of the same N rectangles (N = 1,000, 20,000 and 100,000), and
// a composite of entries of one rectangle each beside the file of as many
// pictures. Each run in a process of its own, fastest of three, with its CPU
// time and peak resident size; the ratios are many to one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Cost {
  bool ok = false;
  double seconds = 0;  // wall
  double cpu = 0;      // user and system
  long peakKb = 0;
};

// One whole run of the host on `file`, its output discarded.
Cost RunOnce(const std::string& file, const std::string& png) {
  std::vector<std::string> args = {PW_HOST_PROGRAM, "--headless", "--plugin", PW_PLUGIN_LIBRARY,
                                   "--png",         png,          file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Cost cost;
  pid_t pid = 0;
  const auto before = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cost;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  cost.seconds = std::chrono::duration<double>(Clock::now() - before).count();
  cost.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
             usage.ru_stime.tv_usec * 1e-6;
  cost.peakKb = usage.ru_maxrss;
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The fastest of three runs (the largest peak).
Cost Run(const std::string& file, const std::string& png) {
  Cost best;
  for (int run = 0; run < 3; ++run) {
    const Cost c = RunOnce(file, png);
    const long peak = std::max(best.peakKb, c.peakKb);
    if (run == 0 || c.seconds < best.seconds) best = c;
    best.peakKb = peak;
    best.ok = best.ok && c.ok;
  }
  return best;
}

// Rectangles on a square grid, one per place, in a VDC extent that holds
// them all; every picture of a file has the same extent.
struct Grid {
  explicit Grid(int n) : side(static_cast<int>(std::ceil(std::sqrt(double(n))))) {}
  std::string Extent() const {
    return "VDCEXT (0,0) (" + std::to_string(side * 10) + "," + std::to_string(side * 10) + ");\n";
  }
  std::string Rect(int i, int dx = 0, int dy = 0) const {
    const int x = (i % side) * 10 + dx, y = (i / side) * 10 + dy;
    return "RECT (" + std::to_string(x) + "," + std::to_string(y) + ") (" + std::to_string(x + 6) +
           "," + std::to_string(y + 6) + ");\n";
  }
  int side;
};

void WriteOnePicture(const fs::path& file, int n) {
  std::ofstream out(file);
  const Grid grid(n);
  out << "BEGMF \"bench\";\nMFVERSION 1;\nBEGPIC \"p\";\n" << grid.Extent() << "BEGPICBODY;\n";
  for (int i = 0; i < n; ++i) out << grid.Rect(i);
  out << "ENDPIC;\nENDMF;\n";
}

// Every picture of the same name: each sheet is named after it and made
// unique among the others.
void WriteManyPictures(const fs::path& file, int n) {
  std::ofstream out(file);
  const Grid grid(n);
  out << "BEGMF \"bench\";\nMFVERSION 1;\n";
  for (int i = 0; i < n; ++i)
    out << "BEGPIC \"p\";\n" << grid.Extent() << "BEGPICBODY;\n" << grid.Rect(i) << "ENDPIC;\n";
  out << "ENDMF;\n";
}

// A composite of n entries of one small drawing, each placed at its own
// grid place, the drawing's rectangle at the origin of the same extent as
// the pictures of the file of n pictures.
void WriteComposite(const fs::path& file, const fs::path& drawing, int n) {
  const Grid grid(n);
  {
    std::ofstream out(drawing);
    out << "BEGMF \"entry\";\nMFVERSION 1;\nBEGPIC \"p\";\n"
        << grid.Extent() << "BEGPICBODY;\n"
        << grid.Rect(0) << "ENDPIC;\nENDMF;\n";
  }
  std::ofstream out(file);
  for (int i = 0; i < n; ++i)
    out << "-file " << drawing.string() << " -xoffset " << (i % grid.side) * 10 << " -yoffset "
        << (i / grid.side) * 10 << "\n";
}

std::string Describe(const Cost& c) {
  char line[96];
  std::snprintf(line, sizeof line, "%9.1f %9.1f %8.1f%s", c.seconds * 1e3, c.cpu * 1e3,
                c.peakKb / 1024.0, c.ok ? "" : " (failed)");
  return line;
}

void Row(const char* label, int n, const Cost& many, const Cost& peer) {
  const double extraUs = (many.seconds - peer.seconds) / n * 1e6;
  const double extraB = double(many.peakKb - peer.peakKb) * 1024 / n;
  std::printf("%-12s %7d %s | %s | %6.2fx %6.2fx %8.1f %8.0f\n", label, n, Describe(many).c_str(),
              Describe(peer).c_str(), peer.seconds > 0 ? many.seconds / peer.seconds : 0.0,
              peer.peakKb > 0 ? double(many.peakKb) / peer.peakKb : 0.0, extraUs, extraB);
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/pw-bench-pictures-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const fs::path root = dir;
  setenv("PICTORA", dir, 1);
  // Sizes may be given on the command line; the defaults are the issue's.
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 20000, 100000};
  const std::string png = (root / "run.png").string();

  std::printf("%-12s %7s %9s %9s %8s | %9s %9s %8s | %7s %7s %8s %8s\n", "row", "N", "ms", "cpu ms",
              "MB", "peer ms", "cpu ms", "MB", "time", "memory", "us/pic", "B/pic");
  for (int n : sizes) {
    const fs::path many = root / ("many_" + std::to_string(n) + ".cgm");
    const fs::path one = root / ("one_" + std::to_string(n) + ".cgm");
    WriteManyPictures(many, n);
    WriteOnePicture(one, n);
    // N pictures of one rectangle beside one picture of N rectangles.
    const Cost m = Run(many.string(), png);
    const Cost o = Run(one.string(), png);
    Row("pictures", n, m, o);
    std::error_code ignored;
    fs::remove(many, ignored);
    fs::remove(one, ignored);
  }
  // A composite of entries of one rectangle each beside the file of as many
  // pictures: an entry costs its file's opening on top of its picture.
  for (int n : {1000, 3000}) {
    const fs::path composite = root / ("entries_" + std::to_string(n) + ".cmp");
    const fs::path many = root / ("many_" + std::to_string(n) + ".cgm");
    WriteComposite(composite, root / "entry.cgm", n);
    WriteManyPictures(many, n);
    const Cost c = Run(composite.string(), png);
    const Cost m = Run(many.string(), png);
    Row("composite", n, c, m);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
