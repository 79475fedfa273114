// Texts of the host: URL masking, file URLs, download names and key names.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/user_api.h"
#include "tools/host/host.h"

std::string HOST_MaskUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t host_start = scheme + 3;
  size_t host_end = url.find_first_of("/?#", host_start);
  if (host_end == std::string_view::npos) host_end = url.size();
  // The search runs back from the end of the host part, so an '@' in the path or query is left
  // alone, and a password that itself holds an '@' is masked whole.
  size_t at = url.rfind('@', host_end - 1);
  if (at == std::string_view::npos || at < host_start) return std::string(url);
  return std::string(url.substr(0, host_start)) + "***" + std::string(url.substr(at));
}

std::string HOST_FileUrl(std::string_view path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Takes what follows the last slash, without query or fragment, and drops characters other than
// letters, digits, dot, dash and underscore; "download" stands in when nothing is left.
std::string HOST_DownloadName(std::string_view url) {
  size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  size_t slash = url.rfind('/');
  std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  std::string name;
  for (unsigned char c : last) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') name += static_cast<char>(c);
  }
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  // The cut keeps the last 100 characters, and with them the file's extension. It can bring a dot
  // to the front, so leading dots are removed once more after it.
  if (name.size() > 100) name.erase(0, name.size() - 100);
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  return name.empty() ? "download" : name;
}

// A single letter or digit is its own key code in upper case ("a" gives 0x41); longer names are
// looked up without regard to case. 0 means no such key.
unsigned HOST_KeyCode(std::string_view name) {
  struct Named {
    const char* name;
    unsigned code;
  };
  static const Named kNames[] = {
      {"plus", VK_ADD},       {"add", VK_ADD},         {"minus", VK_SUBTRACT},
      {"subtract", VK_SUBTRACT}, {"insert", VK_INSERT}, {"delete", VK_DELETE},
      {"escape", VK_ESCAPE},  {"return", VK_RETURN},   {"enter", VK_RETURN},
      {"space", VK_SPACE},    {"tab", VK_TAB},         {"backspace", VK_BACK},
      {"left", VK_LEFT},      {"right", VK_RIGHT},     {"up", VK_UP},
      {"down", VK_DOWN},      {"home", VK_HOME},       {"end", VK_END},
      {"pageup", VK_PRIOR},   {"pagedown", VK_NEXT},   {"shift", VK_SHIFT},
      {"control", VK_CONTROL},
  };
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (std::isalnum(c)) return static_cast<unsigned>(std::toupper(c));
    return 0;
  }
  std::string lower;
  for (unsigned char c : name) lower += static_cast<char>(std::tolower(c));
  for (const Named& n : kNames) {
    if (lower == n.name) return n.code;
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = std::atoi(lower.c_str() + 1);
    // The digit check refuses names such as "f1x", which atoi alone would read as 1.
    if (number >= 1 && number <= 12 && lower.find_first_not_of("0123456789", 1) == std::string::npos)
      return static_cast<unsigned>(VK_F1 + number - 1);
  }
  return 0;
}
