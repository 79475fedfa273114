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
#include <set>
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
  // The drawing itself stays writable only where its folder is.
  if (readOnly && (chmod(copy.c_str(), 0444) != 0 || chmod(folder_.c_str(), 0555) != 0)) return;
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

struct GuardState {
  CorpusState before, last;
  std::set<std::string> culprits;
};

GuardState& Guard() {
  static GuardState state;
  return state;
}

// Notes the tests after which the corpus changed.
class CorpusWatch : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { Guard().last = ReadCorpusState(); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (ReadCorpusState() != Guard().last)
      Guard().culprits.insert(std::string(test.test_suite_name()) + "." + test.name());
  }
};

// Fails the run of any test program whose tests changed the corpus (a new
// file, a changed or a removed one), naming the files and the tests after
// which they changed: tests work on copies of the corpus, never on it.
class CorpusGuard : public ::testing::Environment {
 public:
  void SetUp() override { Guard().before = ReadCorpusState(); }
  void TearDown() override {
    const CorpusState after = ReadCorpusState();
    const CorpusState& before = Guard().before;
    if (after == before) return;
    std::string changed;
    for (const auto& [path, stamp] : after) {
      auto it = before.find(path);
      if (it == before.end() || it->second != stamp) changed += "\n  " + path;
    }
    for (const auto& [path, stamp] : before)
      if (!after.count(path)) changed += "\n  " + path + " (removed)";
    std::string tests;
    for (const std::string& t : Guard().culprits) tests += "\n  " + t;
    ADD_FAILURE() << "tests changed the corpus:" << changed << "\nafter the tests:" << tests;
  }
};

const bool kGuardInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CorpusWatch);
  ::testing::AddGlobalTestEnvironment(new CorpusGuard);
  return true;
}();

}  // namespace
