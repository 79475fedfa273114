// The host's end-to-end cost: per corpus file, stream-in to picture ready
// in one host process (the plug-in library loaded once, each drawing
// streamed through openfile into a new instance of a new page and painted), printed per folder
// beside LibreOffice's headless conversion of the same files in one soffice process per folder; the
// ratio compares the files both read. Then whole `plotwing --headless --png` runs per file,
// start-up included, and for the Dia drawings beside rsvg-convert of their SVG pictures.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/soffice_peer.h"
#include "tools/host/host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main() {
  const fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) {
    std::printf("corpus not found at %s\n", root.c_str());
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
  const fs::path svgs = fs::path(PW_CORPUS_DIR) / "reference" / "dia";
  const bool rsvg = benchpeer::HaveProgram("rsvg-convert");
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
  std::error_code ignored;
  fs::remove_all(pictora, ignored);
  if (!profile.empty()) fs::remove_all(profile, ignored);
  return 0;
}
