/*
 * Decides whether a file path or web address lies under a trusted source. AP_SetTrustedSources
 * splits its text into two lists shared by the whole process, and the path and address tests walk
 * them until an entry matches, so with nothing set both refuse. Paths are compared in resolved
 * form; addresses and web folders pass the inet parser under one common rule. A web folder can
 * also be given directly, bypassing the lists.
 */
#include "app/ap_trust.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/inet/inet_address.h"

namespace {

struct Trusted {
  std::vector<std::string> folders;  // real paths, no trailing "/"
  std::vector<std::string> urls;
};

Trusted& List() {
  static Trusted list;
  return list;
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  if (path == nullptr || realpath(path, resolved) == nullptr) return {};
  return resolved;
}

bool IsWebAddress(const std::string& text) {
  return strncasecmp(text.c_str(), "http://", 7) == 0 ||
         strncasecmp(text.c_str(), "https://", 8) == 0;
}

// The rule of a folder of web addresses: an http or https address without a
// user part whose path the server reads as the parser does.
constexpr unsigned kFolderRule = INET_ADDR_WEB | INET_ADDR_NO_USER | INET_ADDR_PATH_RULE;

}  // namespace

void AP_SetTrustedSources(const char* list) {
  Trusted& t = List();
  t.folders.clear();
  t.urls.clear();
  if (list == nullptr) return;
  std::string text = list;
  size_t start = 0;
  // With "<=" the text after the last separator is an entry too, even when empty. Empty entries
  // match neither branch below, so back() and [0] are not applied to an empty string.
  while (start <= text.size()) {
    size_t end = text.find_first_of(";\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.erase(0, 1);
    if (IsWebAddress(entry)) {
      // A bare host stands for its root.
      // A prefix names a folder: it ends at a "/".
      if (entry.back() != '/') entry += '/';
      t.urls.push_back(entry);
    } else if (!entry.empty() && entry[0] == '/') {
      std::string real = RealPath(entry.c_str());
      // The root is kept as "" so that the separator test in AP_IsTrustedPath fits it: for "/etc"
      // the folder size is 0 and real[0] is "/". A folder that cannot be resolved now is dropped.
      if (!real.empty()) t.folders.push_back(real == "/" ? "" : real);
    }
    start = end + 1;
  }
}

int AP_IsTrustedPath(const char* path) {
  std::string real = RealPath(path);
  if (real.empty()) return 0;
  for (const std::string& folder : List().folders) {
    // The "/" after the prefix keeps siblings out: "/data/lib" accepts "/data/lib/a" but not
    // "/data/library/a". The folder itself is not inside itself.
    if (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
        real[folder.size()] == '/')
      return 1;
  }
  return 0;
}

int AP_JudgeTrustedUrl(const char* url, std::string* why) {
  InetAddress address;
  const int verdict = InetJudgeAddress(url, nullptr, kFolderRule, &address);
  if (verdict != INET_ADDR_OK) {
    if (why != nullptr) *why = InetAddressVerdictText(verdict);
    return 0;
  }
  for (const std::string& entry : List().urls) {
    InetAddress folder;
    // An entry that breaks the rule matches nothing, and the search goes on with the next one.
    if (InetJudgeAddress(entry.c_str(), nullptr, kFolderRule, &folder) == INET_ADDR_OK &&
        InetAddressInside(address, folder))
      return 1;
  }
  if (why != nullptr) *why = "it is not on the trusted list";
  return 0;
}

int AP_IsTrustedUrl(const char* url) {
  return AP_JudgeTrustedUrl(url, nullptr);
}

int AP_JudgeUrlInFolder(const char* url, const char* folder, std::string* why) {
  InetAddress address, inside;
  int verdict = InetJudgeAddress(url, nullptr, kFolderRule, &address);
  // The address's own verdict comes first; a folder that breaks the rule is reported as unreadable
  // whatever its verdict was.
  if (verdict == INET_ADDR_OK &&
      InetJudgeAddress(folder, nullptr, kFolderRule, &inside) != INET_ADDR_OK)
    verdict = INET_ADDR_UNREADABLE;
  if (verdict != INET_ADDR_OK) {
    if (why != nullptr) *why = InetAddressVerdictText(verdict);
    return 0;
  }
  if (InetAddressInside(address, inside)) return 1;
  if (why != nullptr) *why = "it is outside the folder " + InetShownAddress(folder);
  return 0;
}

int AP_IsUrlInsideFolder(const char* url, const char* folder) {
  return AP_JudgeUrlInFolder(url, folder, nullptr);
}
