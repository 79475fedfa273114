/*
 * Decides whether a file path or web address falls under a configured list of folders and URL
 * prefixes. AP_SetTrustedSources rebuilds both lists from one text, and the two queries read them;
 * until it has run, both answer 0. Folders and queried paths both pass through realpath, so links
 * and dots are resolved before the comparison, while addresses are compared as text.
 */
#include "AP/Both/ap_trust.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Trusted {
  std::vector<std::string> folders;  // real paths, no trailing "/"
  std::vector<std::string> urls;
};

Trusted& List() {
  static Trusted list;
  return list;
}

// An empty result means null or a path that realpath cannot resolve, such as a missing file.
std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  if (path == nullptr || realpath(path, resolved) == nullptr) return {};
  return resolved;
}

bool IsWebAddress(const std::string& text) {
  return strncasecmp(text.c_str(), "http://", 7) == 0 ||
         strncasecmp(text.c_str(), "https://", 8) == 0;
}

}  // namespace

void AP_SetTrustedSources(const char* list) {
  Trusted& t = List();
  t.folders.clear();
  t.urls.clear();
  if (list == nullptr) return;
  std::string text = list;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.erase(0, 1);
    if (IsWebAddress(entry)) {
      // A bare host stands for its root.
      if (entry.find('/', entry.find("://") + 3) == std::string::npos) entry += '/';
      t.urls.push_back(entry);
    } else if (!entry.empty() && entry[0] == '/') {
      std::string real = RealPath(entry.c_str());
      // Root is stored as "" because the query expects a "/" right after the folder text.
      if (!real.empty()) t.folders.push_back(real == "/" ? "" : real);
    }
    start = end + 1;
  }
}

int AP_IsTrustedPath(const char* path) {
  std::string real = RealPath(path);
  if (real.empty()) return 0;
  for (const std::string& folder : List().folders) {
    // The "/" test stops partial names: "/data/a" accepts "/data/a/x" but not "/data/ab", nor the
    // folder itself.
    if (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
        real[folder.size()] == '/')
      return 1;
  }
  return 0;
}

int AP_IsTrustedUrl(const char* url) {
  if (url == nullptr || !IsWebAddress(url)) return 0;
  std::string text = url;
  // No way out of a trusted folder of the server.
  if (text.find("/../") != std::string::npos || text.find("/..\\") != std::string::npos ||
      (text.size() >= 3 && text.compare(text.size() - 3, 3, "/..") == 0) ||
      text.find("%2e%2e") != std::string::npos || text.find("%2E%2E") != std::string::npos)
    return 0;
  for (const std::string& prefix : List().urls) {
    if (text.size() < prefix.size() || strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) != 0)
      continue;
    // A prefix without a final "/" must end at a path boundary: ".../docs" accepts ".../docs/x",
    // not ".../docs2".
    if (prefix.back() == '/' || text.size() == prefix.size() || text[prefix.size()] == '/')
      return 1;
  }
  return 0;
}
