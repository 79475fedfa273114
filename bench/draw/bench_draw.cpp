// Loading and drawing cost: every corpus file loaded into a sheet and drawn
// through the traversal into a headless 1024 x 768 window fitted to its
// extent, each picture written as PNG under the build folder. Per folder the
// time per file is printed beside LibreOffice's headless conversion of the
// same files to PNG, run in the same process for all files of the folder,
// when `soffice` is installed; the ratio compares the files both converted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/soffice_peer.h"
#include "loader/zxk_driver.h"
#include "model/ob_object.h"
#include "platform/imaging/iml_image.h"
#include "tests/DID/draw/ob_draw_fixture.h"
#include "tests/support/startup_tables.h"

extern char** environ;

namespace {

using benchpeer::Convert;
using benchpeer::HaveSoffice;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRuns = 3;

bool Load(const std::string& path, OB_Sheet* sheet) {
  char* description = nullptr;
  int wide = 0;
  bool ok = ZXK_OpenCgm(path.c_str(), sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  for (int kind = 0, n = 0; ok && kind != 5 && n < 64; ++n) {
    kind = 5;
    char name[256];
    ok = ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, name) == 0;
  }
  ZXK_CloseCgm();
  return ok;
}

// Writes the window's pixels as a 24-bit PNG.
bool WritePng(const drawtest::ModelWindow& win, const std::string& path) {
  const std::vector<uint32_t> pixels = win.Pixels();
  const int64_t row = IML_RowBytes(kWidth, 24);
  std::vector<uint8_t> dib(sizeof(IML_BitmapInfoHeader) + size_t(row) * kHeight);
  auto* h = reinterpret_cast<IML_BitmapInfoHeader*>(dib.data());
  h->Size = 40;
  h->Width = kWidth;
  h->Height = kHeight;
  h->Planes = 1;
  h->BitCount = 24;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* out = dib.data() + sizeof(IML_BitmapInfoHeader) + size_t(kHeight - 1 - y) * row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = pixels[size_t(y) * kWidth + x];
      out[3 * x] = uint8_t(p);
      out[3 * x + 1] = uint8_t(p >> 8);
      out[3 * x + 2] = uint8_t(p >> 16);
    }
  }
  const int handle = IML_CreateFromDIB(dib.data());
  if (handle < 0) return false;
  const bool ok = IML_SaveFile(handle, path.c_str(), IML_TYPE_PNG) >= 0;
  IML_Free(handle);
  return ok;
}

struct FileResult {
  std::string path;
  double seconds = 0;  // fastest load and draw
  bool loaded = false;
  bool inked = false;
};

// Load and draw of one file, fastest of a few runs; the picture of the
// first run is written as PNG.
FileResult DrawFile(const std::string& path, const std::string& png) {
  FileResult r;
  r.path = path;
  for (int run = 0; run < kRuns; ++run) {
    drawtest::ModelWindow win(kWidth, kHeight);
    if (!win.ok()) return r;
    win.Clear();
    const auto before = Clock::now();
    OB_Sheet* sheet = win.AddSheet("bench");
    r.loaded = sheet != nullptr && Load(path, sheet);
    if (sheet != nullptr) {
      OB_RecomputeSheetExtent(sheet);
      win.Fit(sheet->extent);
      OB_DrawObject(win.ctx(), win.window(), 0, 0, 1, nullptr, 0);
    }
    const double spent = std::chrono::duration<double>(Clock::now() - before).count();
    if (run == 0 || spent < r.seconds) r.seconds = spent;
    if (run == 0) {
      r.inked = win.Ink()[0] >= 0;
      WritePng(win, png);
    }
  }
  return r;
}

}  // namespace

int main() {
  pwtest::InstallStartupTables();
  const fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) {
    std::printf("corpus not found at %s\n", root.c_str());
    return 0;
  }
  const fs::path out = fs::path(PW_BENCH_OUT) / "png";
  const bool peer = HaveSoffice();
  std::string profile;
  if (peer) {
    char dir[] = "/tmp/pw-bench-soffice-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    profile = dir;
  }
  std::vector<fs::path> folders;
  for (const auto& f : fs::directory_iterator(root))
    if (f.is_directory()) folders.push_back(f.path());
  std::sort(folders.begin(), folders.end());

  // The peer's profile is made once before anything is timed.
  if (peer && !folders.empty()) {
    std::vector<std::string> warm;
    for (const auto& f : fs::directory_iterator(folders.front()))
      if (f.is_regular_file()) {
        warm.push_back(f.path().string());
        break;
      }
    std::vector<std::string> ignored;
    Convert(profile, warm, fs::path(profile) / "warm", &ignored);
  }

  std::printf("pictures: %s\n", out.c_str());
  std::printf("%-10s %-48s %10s %6s\n", "folder", "file", "ms", "ink");
  struct Row {
    std::string folder;
    size_t files, drawn, converted;
    double ours, theirs, oursOnShared;
  };
  std::vector<Row> rows;
  for (const fs::path& folder : folders) {
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) continue;
    const std::string name = folder.filename().string();
    fs::create_directories(out / name);
    std::map<std::string, double> ours;
    Row row{name, files.size(), 0, 0, 0, 0, 0};
    for (const std::string& file : files) {
      const std::string stem = fs::path(file).stem().string();
      const FileResult r = DrawFile(file, (out / name / (stem + ".png")).string());
      std::printf("%-10s %-48s %10.2f %6s\n", name.c_str(), stem.c_str(), r.seconds * 1e3,
                  r.inked ? "yes" : "NO");
      ours[stem] = r.seconds;
      row.ours += r.seconds;
      if (r.loaded && r.inked) ++row.drawn;
    }
    if (peer) {
      std::vector<std::string> made;
      row.theirs = Convert(profile, files, fs::path(profile) / "out" / name, &made);
      row.converted = made.size();
      for (const std::string& stem : made)
        if (ours.count(stem)) row.oursOnShared += ours[stem];
    }
    rows.push_back(row);
  }

  // Per folder: our load and draw per file; LibreOffice's time per file it
  // was given and per file it converted (one process per folder, start-up
  // included); the ratio compares its time per converted file with ours on
  // the same files.
  std::printf("\n%-10s %5s %5s %10s %9s %10s %10s %10s %8s\n", "folder", "files", "drawn",
              "ours ms/f", "soffice", "ms/given", "ms/conv", "ours/conv", "ratio");
  size_t allFiles = 0, allDrawn = 0, allConverted = 0;
  double allOurs = 0, allTheirs = 0, allShared = 0;
  for (const Row& r : rows) {
    allFiles += r.files;
    allDrawn += r.drawn;
    allConverted += r.converted;
    allOurs += r.ours;
    allTheirs += r.theirs;
    allShared += r.oursOnShared;
    const double oursPer = r.ours / double(r.files) * 1e3;
    std::printf("%-10s %5zu %5zu %10.2f ", r.folder.c_str(), r.files, r.drawn, oursPer);
    if (!peer) {
      std::printf("%9s\n", "absent");
      continue;
    }
    std::printf("%9zu %10.1f ", r.converted, r.theirs / double(r.files) * 1e3);
    if (r.converted == 0) {
      std::printf("%10s %10s %8s\n", "-", "-", "-");
      continue;
    }
    const double theirsPer = r.theirs / double(r.converted) * 1e3;
    const double oursShared = r.oursOnShared / double(r.converted) * 1e3;
    std::printf("%10.1f %10.2f %7.0fx\n", theirsPer, oursShared,
                oursShared > 0 ? theirsPer / oursShared : 0.0);
  }
  std::printf("%-10s %5zu %5zu %10.2f ", "all", allFiles, allDrawn,
              allOurs / double(std::max<size_t>(allFiles, 1)) * 1e3);
  if (peer && allConverted > 0) {
    const double theirsPer = allTheirs / double(allConverted) * 1e3;
    const double oursShared = allShared / double(allConverted) * 1e3;
    std::printf("%9zu %10.1f %10.1f %10.2f %7.0fx\n", allConverted,
                allTheirs / double(allFiles) * 1e3, theirsPer, oursShared,
                oursShared > 0 ? theirsPer / oursShared : 0.0);
  } else {
    std::printf("\n");
  }
  if (peer) fs::remove_all(profile);
  return 0;
}
