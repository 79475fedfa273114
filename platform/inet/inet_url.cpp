// Splitting URLs by service, and the fixed texts of the layer's errors.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/inet/inet_api.h"
#include "platform/inet/inet_curl.h"

namespace {

// The loaded libcurl; InetParseUrl asks for it before anything else.
const InetCurl& Curl() {
  // Dereferences without a check, so it may run only once InetCurlApi() has returned non-null.
  return *InetCurlApi();
}

// Owns a text that libcurl allocated.
struct CurlText {
  char* text = nullptr;
  // Runs on every return path, also for a part that was never fetched; libcurl's free ignores
  // null.
  ~CurlText() { Curl().free(text); }
};

// Copies a text into a caller's buffer with its NUL; a null buffer of size 0
// asks for nothing.
bool CopyOut(const std::string& s, char* out, DWORD size) {
  if (!out) return size == 0;
  // A text that does not fit is refused rather than cut: "host" needs a size of at least 5.
  if (s.size() + 1 > size) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

struct ErrorText {
  DWORD code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {ERROR_INTERNET_TIMEOUT, "The transfer took longer than allowed."},
    {ERROR_INTERNET_EXTENDED_ERROR, "The server refused the operation."},
    {ERROR_INTERNET_INTERNAL_ERROR, "The transfer failed."},
    {ERROR_INTERNET_INVALID_URL, "The address is not valid."},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The address uses a protocol that is not allowed."},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name could not be resolved."},
    {ERROR_INTERNET_LOGIN_FAILURE, "The server refused the login."},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The handle is of the wrong kind."},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE, "The request has not been sent."},
    {ERROR_INTERNET_CANNOT_CONNECT, "The server could not be reached."},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection ended before the reply was complete."},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection was reset."},
    {ERROR_INTERNET_INVALID_CA, "The server's certificate is not trusted."},
    {ERROR_HTTP_REDIRECT_FAILED, "Too many redirects."},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "The secure connection could not be made."},
    {ERROR_INTERNET_REPLY_TOO_LARGE, "The data is larger than allowed."},
    {ERROR_INTERNET_HTTP_STATUS, "The server answered with an error status."},
    {ERROR_INTERNET_STALLED, "The transfer made no progress for too long."},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The transfer was cancelled."},
    {ERROR_INTERNET_REDIRECT_REFUSED, "The server redirected to an address that is not allowed."},
};

}  // namespace

// Returns TRUE only when the URL parsed and both texts fit. A null service or port is skipped, and
// both are written last, so a FALSE return leaves them untouched.
BOOL InetParseUrl(const char* url, DWORD* service, char* server, DWORD server_size, char* object,
                  DWORD object_size, INTERNET_PORT* port) {
  // This test must stay ahead of the first CurlText, whose destructor already needs the library.
  if (!url || !InetCurlApi()) return FALSE;
  CURLU* u = Curl().url();
  if (!u) return FALSE;
  CurlText scheme, host, path, query, port_text;
  // The flag lets schemes libcurl cannot transfer parse too, so they end as INET_SERVICE_UNKNOWN
  // instead of failing. Scheme and path must be present, since both are read below without a null
  // check.
  bool ok = Curl().url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            Curl().url_get(u, CURLUPART_SCHEME, &scheme.text, 0) == CURLUE_OK &&
            Curl().url_get(u, CURLUPART_PATH, &path.text, 0) == CURLUE_OK;
  if (ok) {
    // Absent parts are not errors: a file URL has no host, most URLs no
    // query, and unknown schemes no default port.
    Curl().url_get(u, CURLUPART_HOST, &host.text, 0);
    Curl().url_get(u, CURLUPART_QUERY, &query.text, 0);
    // With this flag an https URL that names no port yields "443".
    Curl().url_get(u, CURLUPART_PORT, &port_text.text, CURLU_DEFAULT_PORT);
  }
  // The fetched texts are separate allocations, so they outlive the handle.
  Curl().url_cleanup(u);
  if (!ok) return FALSE;
  DWORD kind = INET_SERVICE_UNKNOWN;
  // Whole names are compared, ignoring case: "HTTP" matches, while "ftps" stays unknown.
  if (strcasecmp(scheme.text, "http") == 0) {
    kind = INET_SERVICE_HTTP;
  } else if (strcasecmp(scheme.text, "https") == 0) {
    kind = INET_SERVICE_HTTPS;
  } else if (strcasecmp(scheme.text, "ftp") == 0) {
    kind = INET_SERVICE_FTP;
  } else if (strcasecmp(scheme.text, "file") == 0) {
    kind = INET_SERVICE_FILE;
  }
  std::string whole = path.text;
  // libcurl returns the query without its question mark, so "/a" and "b=1" are rejoined as
  // "/a?b=1". A fragment is never fetched and so is dropped.
  if (query.text) whole += std::string("?") + query.text;
  // A missing host is copied as an empty string, which still needs one byte in a non-null server
  // buffer.
  if (!CopyOut(host.text ? host.text : "", server, server_size) ||
      !CopyOut(whole, object, object_size)) {
    return FALSE;
  }
  if (service) *service = kind;
  if (port) *port = port_text.text ? static_cast<INTERNET_PORT>(std::atoi(port_text.text)) : 0;
  return TRUE;
}

// Returns a string literal the caller must not free, or null for a code the table does not list.
const char* InetErrorText(DWORD code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}
