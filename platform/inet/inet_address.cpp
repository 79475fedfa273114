// Addresses judged as the server will read them, on libcurl's URL parser.
#include "platform/inet/inet_address.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/inet/inet_curl.h"

namespace {

// A URL handle freed when it goes.
struct UrlHandle {
  CURLU* u;
  // The handle may be null when libcurl cannot allocate it; users of this type check `u` before
  // the first call.
  explicit UrlHandle(const InetCurl& api) : u(api.url()) {}
  ~UrlHandle() {
    if (u) InetCurlApi()->url_cleanup(u);
  }
};

// One part of the parsed address; false when it is absent.
bool Part(const InetCurl& api, CURLU* u, CURLUPart part, unsigned flags, std::string* out) {
  char* text = nullptr;
  if (api.url_get(u, part, &text, flags) != CURLUE_OK || text == nullptr) return false;
  *out = text;
  // The text belongs to libcurl and goes back through its own free function once it has been
  // copied.
  api.free(text);
  return true;
}

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which bytes from 0x80 would
  // be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A path the server may read otherwise than the parser did.
bool AmbiguousPath(const std::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') return true;
    if (path[i] != '%') continue;
    // The length test catches an escape cut short at the end of the path, as in "/50%". "/a%20b"
    // passes, while "/a%2Fb" is refused below.
    if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(path[i + 2])))
      return true;
    const std::string code = Lower(path.substr(i + 1, 2));
    if (code == "2e" || code == "2f" || code == "5c" || code == "25" || code == "00") return true;
  }
  return false;
}

}  // namespace

bool InetHasControl(const char* text) {
  for (; text && *text; ++text)
    if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F) return true;
  return false;
}

std::string InetPercentEncode(const std::string& text, bool (*keep)(unsigned char c)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first: 0xE9 gives "%E9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A byte that may stand in an address as written.
static bool SafeInAddress(unsigned char c) {
  // '%' is not in the list, so an escape already in the text is not encoded twice: "a%20b" stays
  // as it is. The lower bound also keeps out NUL, which strchr would find at the end of its list.
  return c > 0x20 && c < 0x7F && !std::strchr("\"<>^`{|}", c);
}

std::string InetEscapeUnsafe(const std::string& text, bool escapeBackslash) {
  if (!escapeBackslash) return InetPercentEncode(text, SafeInAddress);
  return InetPercentEncode(text, [](unsigned char c) { return c != '\\' && SafeInAddress(c); });
}

// The address is built in a local and moved to `out` only at the end, so every refusal leaves
// `out` empty. The first check that fails gives the verdict: an address with both a wrong scheme
// and a user name is reported for its scheme.
int InetJudgeAddress(const char* text, const char* base, unsigned rules, InetAddress* out) {
  *out = InetAddress{};
  const InetCurl* api = InetCurlApi();
  // Control characters must be refused here, on the raw text; the escaping further down would turn
  // them into %XX and the parser would accept them.
  if (text == nullptr || *text == '\0' || api == nullptr || InetHasControl(text) ||
      InetHasControl(base))
    return INET_ADDR_UNREADABLE;
  UrlHandle handle(*api);
  if (handle.u == nullptr) return INET_ADDR_UNREADABLE;
  if (base != nullptr &&
      api->url_set(handle.u, CURLUPART_URL, InetEscapeUnsafe(base, false).c_str(), 0) != CURLUE_OK)
    return INET_ADDR_UNREADABLE;
  const CURLUcode set =
      api->url_set(handle.u, CURLUPART_URL, InetEscapeUnsafe(text, false).c_str(), 0);
  if (set == CURLUE_UNSUPPORTED_SCHEME) return INET_ADDR_BAD_SCHEME;
  if (set != CURLUE_OK) return INET_ADDR_UNREADABLE;
  InetAddress a;
  std::string port, user, password;
  if (!Part(*api, handle.u, CURLUPART_SCHEME, 0, &a.scheme) ||
      !Part(*api, handle.u, CURLUPART_PATH, 0, &a.path))
    return INET_ADDR_UNREADABLE;
  a.scheme = Lower(a.scheme);
  const bool web = a.scheme == "http" || a.scheme == "https";
  if (((rules & INET_ADDR_WEB) && !web) ||
      ((rules & INET_ADDR_WEB_OR_FTP) && !web && a.scheme != "ftp"))
    return INET_ADDR_BAD_SCHEME;
  // A file address has no server, so its host stays empty and its port 0. For the others the
  // default port is filled in, such as 443 for https.
  if (a.scheme != "file") {
    if (!Part(*api, handle.u, CURLUPART_HOST, 0, &a.host) || a.host.empty() ||
        !Part(*api, handle.u, CURLUPART_PORT, CURLU_DEFAULT_PORT, &port))
      return INET_ADDR_UNREADABLE;
    a.host = Lower(a.host);
    a.port = std::atoi(port.c_str());
  }
  // The password is asked for only when there is no user name, so either one alone sets the flag.
  a.hasUser = Part(*api, handle.u, CURLUPART_USER, 0, &user) ||
              Part(*api, handle.u, CURLUPART_PASSWORD, 0, &password);
  if (a.hasUser && (rules & INET_ADDR_NO_USER)) return INET_ADDR_HAS_USER;
  // The path was fetched without decoding, so the escapes this check looks for are still in it.
  if ((rules & INET_ADDR_PATH_RULE) && AmbiguousPath(a.path)) return INET_ADDR_AMBIGUOUS_PATH;
  // The fragment is never sent.
  api->url_set(handle.u, CURLUPART_FRAGMENT, nullptr, 0);
  // Read back only now, so that the text no longer has its fragment.
  if (!Part(*api, handle.u, CURLUPART_URL, 0, &a.url)) return INET_ADDR_UNREADABLE;
  std::string query;
  a.target = a.path;
  if (Part(*api, handle.u, CURLUPART_QUERY, 0, &query)) a.target += "?" + query;
  *out = std::move(a);
  return INET_ADDR_OK;
}

// Returns string literals, which the caller must not free. The default covers INET_ADDR_UNREADABLE
// and any value outside the enum.
const char* InetAddressVerdictText(int verdict) {
  switch (verdict) {
    case INET_ADDR_OK:
      return "it is allowed";
    case INET_ADDR_BAD_SCHEME:
      return "its scheme is not allowed here";
    case INET_ADDR_HAS_USER:
      return "it carries a user name or password";
    case INET_ADDR_AMBIGUOUS_PATH:
      return "its path holds an encoded dot, slash or backslash, which servers read otherwise";
    default:
      return "it cannot be read as an address";
  }
}

bool InetSameServer(const InetAddress& a, const InetAddress& b) {
  return !a.scheme.empty() && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool InetAddressInside(const InetAddress& address, const InetAddress& folder) {
  if (!InetSameServer(address, folder)) return false;
  const size_t slash = folder.path.rfind('/');
  if (slash == std::string::npos) return false;
  // The slash is part of the comparison: for the folder path "/docs/index.html" the prefix is
  // "/docs/", so "/docs2/x" is outside.
  return address.path.compare(0, slash + 1, folder.path, 0, slash + 1) == 0;
}

std::string InetAddressFolder(const InetAddress& address) {
  const size_t scheme = address.url.find("://");
  const size_t pathAt =
      scheme == std::string::npos ? std::string::npos : address.url.find('/', scheme + 3);
  const size_t slash = address.path.rfind('/');
  if (pathAt == std::string::npos || slash == std::string::npos) return address.url;
  return address.url.substr(0, pathAt + slash + 1);
}

std::string InetAddressWithLogin(const InetAddress& address, const char* user,
                                 const char* password) {
  const InetCurl* api = InetCurlApi();
  if (user == nullptr || *user == '\0' || api == nullptr) return address.url;
  UrlHandle handle(*api);
  std::string url;
  // Any step that fails gives back the address without the login. Encoding keeps an '@' in a
  // password from ending the user part: "p@ss" goes in as "p%40ss".
  if (handle.u == nullptr ||
      api->url_set(handle.u, CURLUPART_URL, address.url.c_str(), 0) != CURLUE_OK ||
      api->url_set(handle.u, CURLUPART_USER, user, CURLU_URLENCODE) != CURLUE_OK ||
      (password != nullptr &&
       api->url_set(handle.u, CURLUPART_PASSWORD, password, CURLU_URLENCODE) != CURLUE_OK) ||
      !Part(*api, handle.u, CURLUPART_URL, 0, &url))
    return address.url;
  return url;
}

std::string InetUnescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // Decoded text is not scanned again, so "%2541" gives "%41" and not "A". Both digits were
      // checked above, so std::stoi cannot throw here.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string InetShownAddress(const char* text) {
  if (text == nullptr) return std::string();
  std::string shown;
  const char* authority = std::strstr(text, "://");
  const char* from = text;
  if (authority != nullptr || std::strncmp(text, "//", 2) == 0) {
    // A user part is left out: the text up to the authority, then after
    // the last '@' of the authority.
    const char* start = authority != nullptr ? authority + 3 : text + 2;
    const char* end = start + std::strcspn(start, "/?#");
    const char* at = nullptr;
    for (const char* c = start; c < end; ++c)
      if (*c == '@') at = c;
    if (at != nullptr) {
      shown.assign(text, start);
      from = at + 1;
    }
  }
  for (const char* c = from; *c && shown.size() < 300; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for '%', two hex digits and the closing NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      shown += escaped;
    } else {
      shown += *c;
    }
  }
  return shown;
}
