// The user's whole path over arbitrary bytes: the input is loaded as a
// metafile into a sheet of a small headless window, fitted and drawn,
// picked, saved in three forms and each saved file loaded again (see
// tests/DID/draw/whole_path.h). Start it from the metafiles of the corpus:
//   bash scripts/fuzz whole_path 1200 ../shared/corpus/cgm
// A save that reports success must keep what it saved: a saved file that
// reads back with fewer than half the objects of its sheet is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/DID/draw/whole_path.h"
#include "tests/support/startup_tables.h"

namespace {

// A temporary folder of one input (in TMPDIR, else /tmp), removed with all
// it holds when the input is done, so that a long run leaves nothing behind.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::error_code failed;
    std::string name = std::filesystem::temp_directory_path(failed).string();
    if (failed) name = "/tmp";
    name += "/pw_fuzz_path_XXXXXX";
    if (mkdtemp(name.data())) path = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pwtest::InstallStartupTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TempFolder folder;
  if (folder.path.empty()) return 0;
  const std::string input = folder.path + "/in.cgm";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const wholepath::Result r = wholepath::Walk(input.c_str(), folder.path + "/saved", 96, 72);
  for (int form = 0; form < 3; ++form)
    if (r.saved[form] == 0 && r.objects >= 8 && r.reloaded[form] * 2 < r.objects) __builtin_trap();
  return 0;
}
