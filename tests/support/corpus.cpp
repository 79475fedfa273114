#include "tests/support/corpus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace fs = std::filesystem;

namespace pwtest {

std::string CorpusDir() {
  std::error_code ec;
  fs::path p(PW_CORPUS_DIR);
  if (!fs::is_directory(p, ec)) return "";
  return fs::weakly_canonical(p, ec).string();
}

bool CorpusRequired() {
  const char* v = std::getenv("PLOTWING_REQUIRE_CORPUS");
  return v != nullptr && std::string(v) == "1";
}

std::vector<std::string> CorpusFiles(const std::string& sub, const std::string& suffix) {
  std::vector<std::string> files;
  std::string root = CorpusDir();
  if (root.empty()) return files;
  std::error_code ec;
  fs::path dir = fs::path(root) / sub;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().string();
    if (suffix.size() > name.size()) continue;
    // Suffixes compare without case: real files say ".CGM" as often as ".cgm".
    bool match =
        std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
          return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
        });
    if (match) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

CorpusCopy::CorpusCopy(const std::string& file, bool readOnly) {
  std::string source = file;
  if (source.empty() || source[0] != '/') source = CorpusDir() + "/" + source;
  char pattern[] = "/tmp/pw-corpus-copy-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  const fs::path copy = fs::path(folder_) / fs::path(source).filename();
  std::error_code ec;
  if (!fs::copy_file(source, copy, ec)) return;
  // The copy is the test's own: writable unless the test wants the
  // drawing and its folder read-only (a corpus file may be read-only).
  if (chmod(copy.c_str(), readOnly ? 0444 : 0644) != 0) return;
  if (readOnly && chmod(folder_.c_str(), 0555) != 0) return;
  path_ = copy.string();
}

CorpusCopy::~CorpusCopy() {
  if (folder_.empty()) return;
  chmod(folder_.c_str(), 0700);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace pwtest

namespace {

// Every file below the corpus with its size and modification time.
using CorpusState = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

CorpusState ReadCorpusState() {
  CorpusState state;
  const std::string root = pwtest::CorpusDir();
  std::error_code ec;
  if (root.empty()) return state;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    std::error_code fe;
    if (!e.is_regular_file(fe)) continue;
    state[e.path().string()] = {e.file_size(fe), e.last_write_time(fe)};
  }
  return state;
}

// Fails the run of any test program whose tests changed the corpus (a new
// file, a changed or a removed one), naming the files: tests work on copies
// of the corpus, never on it. The corpus is read once before the tests and
// once after them.
class CorpusGuard : public ::testing::Environment {
 public:
  void SetUp() override { before_ = ReadCorpusState(); }
  void TearDown() override {
    const CorpusState after = ReadCorpusState();
    if (after == before_) return;
    std::string changed;
    for (const auto& [path, stamp] : after) {
      auto it = before_.find(path);
      if (it == before_.end() || it->second != stamp) changed += "\n  " + path;
    }
    for (const auto& [path, stamp] : before_)
      if (!after.count(path)) changed += "\n  " + path + " (removed)";
    ADD_FAILURE() << "the tests changed the corpus:" << changed;
  }

 private:
  CorpusState before_;
};

const auto* const kCorpusGuard = ::testing::AddGlobalTestEnvironment(new CorpusGuard);

}  // namespace
