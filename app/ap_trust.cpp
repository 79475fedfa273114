#include "app/ap_trust.h"

#include <strings.h>

#include <cctype>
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

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  if (path == nullptr || realpath(path, resolved) == nullptr) return {};
  return resolved;
}

bool IsWebAddress(const std::string& text) {
  return strncasecmp(text.c_str(), "http://", 7) == 0 ||
         strncasecmp(text.c_str(), "https://", 8) == 0;
}

// A web address as compared with the trusted list: scheme and authority in
// lower case, and the path with its escapes decoded, backslashes read as
// slashes and its dot segments resolved (query and fragment left out).
struct WebAddress {
  std::string origin;
  std::string path;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False for an address that cannot be read safely: a broken escape, an
// escaped NUL, an escape that decodes to another escape (read twice by some
// servers), or dot segments that climb above the root.
bool Normalise(const std::string& url, WebAddress* out) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const size_t pathStart = url.find_first_of("/?#", scheme + 3);
  const std::string origin = url.substr(0, pathStart);
  out->origin.clear();
  for (char c : origin)
    out->origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string raw = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  raw = raw.substr(0, raw.find_first_of("?#"));
  if (raw.empty()) raw.push_back('/');
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return false;
      const int high = HexValue(raw[i + 1]), low = HexValue(raw[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      if (c == '\0' || c == '%') return false;
      i += 2;
    }
    decoded += c == '\\' ? '/' : c;
  }
  // Dot segments resolved on the decoded path.
  std::vector<std::string> segments;
  std::string last;
  for (size_t start = 1;;) {
    const size_t end = decoded.find('/', start);
    last = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (last == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
    } else if (last != ".") {
      segments.push_back(last);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out->path.clear();
  for (const std::string& segment : segments) out->path += "/" + segment;
  if (out->path.empty() || ((last == "." || last == "..") && out->path.back() != '/'))
    out->path += '/';
  return true;
}

// 1 when the normalised address lies in the folder named by `prefix` (a web
// address whose path ends at a "/" of the address's path).
bool Inside(const WebAddress& address, const std::string& prefixText) {
  WebAddress prefix;
  if (!Normalise(prefixText, &prefix) || prefix.origin != address.origin) return false;
  const std::string& folder = prefix.path;
  const std::string& path = address.path;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return folder.back() == '/' || path.size() == folder.size() || path[folder.size()] == '/';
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
      if (!real.empty()) t.folders.push_back(real == "/" ? "" : real);
    }
    start = end + 1;
  }
}

int AP_IsTrustedPath(const char* path) {
  std::string real = RealPath(path);
  if (real.empty()) return 0;
  for (const std::string& folder : List().folders) {
    if (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
        real[folder.size()] == '/')
      return 1;
  }
  return 0;
}

int AP_IsTrustedUrl(const char* url) {
  if (url == nullptr || !IsWebAddress(url)) return 0;
  // Compared as the server will read it: escapes decoded and dot segments
  // resolved, so that no spelling of ".." climbs out of a trusted folder.
  WebAddress address;
  if (!Normalise(url, &address)) return 0;
  for (const std::string& entry : List().urls)
    if (Inside(address, entry)) return 1;
  return 0;
}

int AP_IsUrlInsideFolder(const char* url, const char* folder) {
  if (url == nullptr || folder == nullptr || !IsWebAddress(url) || !IsWebAddress(folder)) return 0;
  WebAddress address;
  return Normalise(url, &address) && Inside(address, folder) ? 1 : 0;
}
