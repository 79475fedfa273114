#include "tests/support/corpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    bool match = std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                            [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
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

}  // namespace pwtest
