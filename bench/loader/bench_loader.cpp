// Loading cost: each corpus folder loaded into a sheet, printed beside the
// reader's bare walk of the same files (empty callbacks for every element)
// measured in the same run, with their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cgmrt/rti/rti.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "tests/support/rti_callbacks.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Walk(const std::string& path) {
  int encoding = 0, flag = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &flag);
  if (file < 0) return false;
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  return RTI_Interpret(file, 1, nullptr) == 0;
}

bool Load(const std::string& path) {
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
  OB_DestroySheet(sheet);
  return ok;
}

// Seconds of the fastest of repeated runs over the files.
template <typename F>
double Fastest(const std::vector<std::string>& files, F fn) {
  double best = 0, spent = 0;
  do {
    auto before = Clock::now();
    for (const auto& f : files) fn(f);
    double run = std::chrono::duration<double>(Clock::now() - before).count();
    if (best == 0 || run < best) best = run;
    spent += run;
  } while (spent < 0.5);
  return best;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) {
    std::printf("corpus not found at %s\n", root.c_str());
    return 0;
  }
  if (OB_CreateApplication(15, 0) != 0) return 1;
  std::printf("%-12s %8s %12s %12s %7s\n", "folder", "files", "walk ms", "load ms", "ratio");
  for (const auto& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory()) continue;
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    if (files.empty()) continue;
    RTI_Init(nullptr, nullptr);
    double walk = Fastest(files, Walk);
    RTI_Term();
    double load = Fastest(files, Load);
    std::printf("%-12s %8zu %12.2f %12.2f %7.2f\n", folder.path().filename().c_str(), files.size(),
                walk * 1e3, load * 1e3, load / walk);
  }
  OB_DestroyApplication();
  return 0;
}
