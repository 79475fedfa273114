// The host's end-to-end cost: per corpus file, stream-in to picture ready
// in one host process (the plug-in library loaded once, each drawing
// streamed through openfile into a new instance of a new page and painted), printed per folder
// beside LibreOffice's headless conversion of the same files in one soffice process per folder; the
// ratio compares the files both read. Then whole `plotwing --headless --png` runs per file,
// start-up included, and for the Dia drawings beside rsvg-convert of their SVG pictures, with
// the machine's fonts and again with made faces added up to 1,000 (an
// argument "faces" runs only these).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/soffice_peer.h"
#include "tests/support/font_files.h"
#include "tools/host/host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}


// The median of the values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A folder of made faces (the outlines of an installed face under names of
// their own) and a fontconfig configuration that shows them beside the
// machine's own; the folder is removed with the object.
class ExtraFaces {
 public:
  explicit ExtraFaces(int count) {
    char dir[] = "/tmp/pw-bench-host-faces-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    const std::vector<unsigned char> sans = pwtest::ReadBytes(pwtest::kLiberationSans);
    if (sans.empty()) return;
    char name[64];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "Bench Face %04d", i);
      std::snprintf(file_, sizeof file_, "/face_%04d.ttf", i);
      if (!pwtest::WriteBytes(dir_ + file_, pwtest::NamedFont(sans, {name}))) return;
    }
    conf_ = dir_ + "/fonts.conf";
    // The folder's own cache comes first, so that fontconfig writes the
    // made faces' cache there and nowhere on the machine.
    std::FILE* f = std::fopen(conf_.c_str(), "w");
    if (f == nullptr) return;
    std::fprintf(f,
                 "<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>%s/cache</cachedir>\n"
                 "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                 "<dir>%s</dir>\n</fontconfig>\n",
                 dir_.c_str(), dir_.c_str());
    ok_ = std::fclose(f) == 0;
  }
  ~ExtraFaces() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ok() const { return ok_; }
  const std::string& conf() const { return conf_; }

 private:
  std::string dir_, conf_;
  char file_[32] = {};
  bool ok_ = false;
};

// The faces fontconfig lists (any format), under the current configuration.
int InstalledFaces() {
  FILE* p = popen("fc-list 2>/dev/null | wc -l", "r");
  if (p == nullptr) return 0;
  int n = 0;
  if (std::fscanf(p, "%d", &n) != 1) n = 0;
  pclose(p);
  return n;
}

// Start-up against the number of installed faces: each Dia drawing's whole
// run beside rsvg-convert of its SVG, in processor time (user and system)
// of each process, so that a busy machine's waits count in neither; median
// of seven alternating runs,
// with the machine's faces and with made faces added up to 1,000 (both
// programs see the same faces). Target: at most 1 x rsvg-convert.
void StartUpByFaceCount(const fs::path& root, const fs::path& svgs, const std::string& pictora,
                        bool rsvg) {
  if (!rsvg) {
    std::printf("\nstart-up by installed faces: rsvg-convert absent\n");
    return;
  }
  const int installed = InstalledFaces();
  ExtraFaces extra(std::max(0, 1000 - installed));
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(root / "dia"))
    if (f.path().extension() == ".cgm" &&
        fs::exists(svgs / (f.path().stem().string() + ".svg")))
      files.push_back(f.path());
  std::sort(files.begin(), files.end());
  std::printf("\n%-28s %6s %10s %14s %8s\n", "start-up by faces", "faces", "run cpu ms",
              "rsvg-convert", "ratio");
  bool met = true;
  for (int withExtra = 0; withExtra < 2; ++withExtra) {
    if (withExtra) {
      if (!extra.ok()) {
        std::printf("made faces could not be written\n");
        met = false;
        break;
      }
      setenv("FONTCONFIG_FILE", extra.conf().c_str(), 1);
    }
    const int faces = InstalledFaces();
    const std::string png = pictora + "/faces.png";
    for (const fs::path& file : files) {
      const std::string svg = (svgs / (file.stem().string() + ".svg")).string();
      const std::vector<std::string> ours = {PW_HOST_PROGRAM, "--headless", "--plugin",
                                             PW_PLUGIN_LIBRARY, "--png", png, file.string()};
      const std::vector<std::string> theirs = {"rsvg-convert", "-o", png, svg};
      // One unmeasured run of each, which also writes fontconfig's cache of
      // the made faces.
      benchpeer::Run(ours);
      benchpeer::Run(theirs);
      std::vector<double> a, b;
      for (int run = 0; run < 7; ++run) {
        struct rusage used {};
        benchpeer::Run(ours, &used);
        a.push_back(benchpeer::CpuSeconds(used));
        benchpeer::Run(theirs, &used);
        b.push_back(benchpeer::CpuSeconds(used));
      }
      const double ratio = Median(a) / Median(b);
      met = met && ratio <= 1.0;
      std::printf("%-28s %6d %10.1f %14.1f %7.2fx\n", file.stem().c_str(), faces,
                  Median(a) * 1e3, Median(b) * 1e3, ratio);
    }
  }
  unsetenv("FONTCONFIG_FILE");
  std::printf("target (whole run <= 1 x rsvg-convert with %d and with 1,000 faces): %s\n",
              installed, met ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) {
    std::printf("corpus not found at %s\n", root.c_str());
    return 0;
  }
  const fs::path svgs = fs::path(PW_CORPUS_DIR) / "reference" / "dia";
  const bool rsvg = benchpeer::HaveProgram("rsvg-convert");
  // "faces" alone runs only the start-up rows by installed faces.
  if (argc > 1 && std::string(argv[1]) == "faces") {
    char dir[] = "/tmp/pw-bench-host-pictora-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    StartUpByFaceCount(root, svgs, dir, rsvg);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
  }
  std::vector<fs::path> folders;
  for (const auto& f : fs::directory_iterator(root))
    if (f.is_directory()) folders.push_back(f.path());
  std::sort(folders.begin(), folders.end());

  const bool peer = benchpeer::HaveSoffice();
  std::string profile;
  if (peer) {
    char dir[] = "/tmp/pw-bench-host-soffice-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    profile = dir;
  }
  char pictora[] = "/tmp/pw-bench-host-pictora-XXXXXX";
  if (mkdtemp(pictora) == nullptr) return 1;
  setenv("PICTORA", pictora, 1);

  HostOptions options;
  options.headless = true;
  options.plugin = PW_PLUGIN_LIBRARY;
  options.read_stdin = false;
  FILE* lines = std::fopen("/dev/null", "w");
  HostSession* session = HOST_OpenSession(options, lines);
  if (session == nullptr) {
    std::printf("the plug-in library did not load\n");
    return 1;
  }

  if (peer && !folders.empty()) {  // the peer's profile is made before timing
    std::vector<std::string> warm, ignored;
    for (const auto& f : fs::directory_iterator(folders.front()))
      if (f.is_regular_file()) {
        warm.push_back(f.path().string());
        break;
      }
    benchpeer::Convert(profile, warm, fs::path(profile) / "warm", &ignored);
  }

  struct Row {
    std::string folder;
    size_t files = 0, shown = 0, converted = 0;
    double ours = 0, theirs = 0, oursOnShared = 0, whole = 0;
  };
  std::vector<Row> rows;
  std::printf("%-10s %-48s %10s %10s\n", "folder", "file", "stream ms", "run ms");
  for (const fs::path& folder : folders) {
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) continue;
    Row row;
    row.folder = folder.filename().string();
    row.files = files.size();
    std::map<std::string, double> ours;
    for (const std::string& file : files) {
      // Fastest of three stream-ins, each to the picture on the window.
      double best = 0;
      bool shown = false;
      for (int run = 0; run < 3; ++run) {
        // Each drawing on a page of its own, as a browser shows it.
        HOST_NewPage(session);
        const auto before = Clock::now();
        shown = HOST_StreamDocument(session, file) == 0;
        const double spent = Seconds(before);
        if (run == 0 || spent < best) best = spent;
      }
      // The whole program: start, load, stream, paint, picture, exit.
      const std::string png = std::string(pictora) + "/run.png";
      const auto before = Clock::now();
      int status = benchpeer::Run(
          {PW_HOST_PROGRAM, "--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png", png, file});
      const double whole = Seconds(before);
      const std::string stem = fs::path(file).stem().string();
      std::printf("%-10s %-48s %10.2f %10.1f%s\n", row.folder.c_str(), stem.c_str(), best * 1e3,
                  whole * 1e3, status == 0 ? "" : " (failed)");
      ours[stem] = best;
      row.ours += best;
      row.whole += whole;
      if (shown) ++row.shown;
    }
    if (peer) {
      std::vector<std::string> made;
      row.theirs =
          benchpeer::Convert(profile, files, fs::path(profile) / "out" / row.folder, &made);
      row.converted = made.size();
      for (const std::string& stem : made)
        if (ours.count(stem)) row.oursOnShared += ours[stem];
    }
    rows.push_back(row);
  }
  HOST_CloseSession(session);
  std::fclose(lines);

  std::printf("\n%-10s %5s %5s %10s %10s %9s %10s %10s %8s\n", "folder", "files", "shown",
              "stream ms", "run ms/f", "soffice", "ms/conv", "ours/conv", "ratio");
  for (const Row& r : rows) {
    std::printf("%-10s %5zu %5zu %10.2f %10.1f ", r.folder.c_str(), r.files, r.shown,
                r.ours / double(r.files) * 1e3, r.whole / double(r.files) * 1e3);
    if (!peer) {
      std::printf("%9s\n", "absent");
      continue;
    }
    if (r.converted == 0) {
      std::printf("%9zu %10s %10s %8s\n", r.converted, "-", "-", "-");
      continue;
    }
    const double theirs = r.theirs / double(r.converted) * 1e3;
    const double oursShared = r.oursOnShared / double(r.converted) * 1e3;
    std::printf("%9zu %10.1f %10.2f %7.0fx\n", r.converted, theirs, oursShared,
                oursShared > 0 ? theirs / oursShared : 0.0);
  }

  // Start-up: the whole `plotwing --headless --png` run of each Dia drawing
  // beside rsvg-convert making a PNG of the same drawing's SVG, fastest of
  // five runs each.
  std::printf("\n%-28s %10s %14s %8s\n", "start-up (dia)", "run ms", "rsvg-convert", "ratio");
  for (const auto& f : fs::directory_iterator(root / "dia")) {
    if (f.path().extension() != ".cgm") continue;
    const fs::path svg = svgs / (f.path().stem().string() + ".svg");
    const std::string png = std::string(pictora) + "/start.png";
    double ours = 0, theirs = 0;
    for (int run = 0; run < 5; ++run) {
      auto before = Clock::now();
      benchpeer::Run({PW_HOST_PROGRAM, "--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png", png,
                      f.path().string()});
      const double a = Seconds(before);
      ours = run == 0 ? a : std::min(ours, a);
      if (!rsvg || !fs::exists(svg)) continue;
      before = Clock::now();
      benchpeer::Run({"rsvg-convert", "-o", png, svg.string()});
      const double b = Seconds(before);
      theirs = run == 0 ? b : std::min(theirs, b);
    }
    if (theirs > 0)
      std::printf("%-28s %10.1f %14.1f %7.2fx\n", f.path().stem().c_str(), ours * 1e3, theirs * 1e3,
                  ours / theirs);
    else
      std::printf("%-28s %10.1f %14s\n", f.path().stem().c_str(), ours * 1e3, "absent");
  }
  StartUpByFaceCount(root, svgs, pictora, rsvg);
  std::error_code ignored;
  fs::remove_all(pictora, ignored);
  if (!profile.empty()) fs::remove_all(profile, ignored);
  return 0;
}
