// Access to the folder of real metafiles that no one on this project wrote.
#pragma once

#include <string>
#include <vector>

namespace pwtest {

// Absolute path of the corpus folder, or "" when it is not there.
std::string CorpusDir();

// True when PLOTWING_REQUIRE_CORPUS=1: a missing corpus is then a failure.
bool CorpusRequired();

// Every regular file below <corpus>/<sub>, sorted, with the given suffix
// (e.g. ".cgm", compared without case); empty when the corpus is absent.
std::vector<std::string> CorpusFiles(const std::string& sub, const std::string& suffix);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out);

// A corpus file copied under its own name into a temporary folder of its
// own, for a test whose window may save beside its drawing (redline files,
// save commands, scripts): the corpus is never written, and what the test
// sees does not depend on whether the corpus can be. With readOnly the
// folder has no write permission, so that the plug-in treats it as one it
// may not save to, whoever runs the test. The folder goes with the copy.
class CorpusCopy {
 public:
  // `file`: a path below the corpus, absolute or relative to it.
  explicit CorpusCopy(const std::string& file, bool readOnly = false);
  ~CorpusCopy();
  CorpusCopy(const CorpusCopy&) = delete;
  CorpusCopy& operator=(const CorpusCopy&) = delete;
  // The copy's path, "" when it could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

}  // namespace pwtest

// Use at the top of a test that needs the corpus: skips when it is absent,
// or fails when CI demands it.
#define PW_REQUIRE_CORPUS()                                             \
  do {                                                                  \
    if (pwtest::CorpusDir().empty()) {                                  \
      if (pwtest::CorpusRequired()) FAIL() << "test corpus is missing"; \
      GTEST_SKIP() << "test corpus not found beside the project";       \
    }                                                                   \
  } while (0)
