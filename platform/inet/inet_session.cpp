// Internet sessions, connections and requests on libcurl.
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/inet_address.h"
#include "platform/inet/inet_api.h"
#include "platform/inet/inet_curl.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_slots.h"

namespace {

// The loaded libcurl: sessions, and the transfers on them, exist only once
// CurlReady has loaded it.
const InetCurl& Curl() {
  return *InetCurlApi();
}

enum class Kind { kSession, kConnection, kRequest, kUrl };

// Closes a stdio stream when it goes.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One record type serves all four kinds of handle; kind tells which group of fields below has
// meaning. The parent word links a request to its connection and a connection or opened URL to its
// session, and is 0 for a session.
struct InetRecord {
  Kind kind;
  uintptr_t parent = 0;
  // Session.
  std::string agent;
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  INET_HOP_CHECK hop_check = nullptr;
  void* hop_data = nullptr;
  // Connection.
  std::string server;
  // Zero stays here until a transfer starts, because the HTTP default depends on whether the
  // request is secure, which the connection does not know.
  INTERNET_PORT port = 0;
  std::string user, password;
  bool has_user = false;
  DWORD service = 0;
  // Request.
  bool post = false;
  std::string object;
  long http_version = CURL_HTTP_VERSION_1_1;
  bool secure = false;
  // Reply of a sent request or opened URL: the bytes wait in an unnamed
  // temporary file, read from the start.
  FilePtr reply;

  // Overwrites the login before the strings give their memory back. A plain memset on memory about
  // to be freed may be optimized away, explicit_bzero may not.
  ~InetRecord() {
    explicit_bzero(password.data(), password.size());
    explicit_bzero(user.data(), user.size());
  }
};

// Accepts a whole decimal number from 100 to 600000 and answers 30000 for anything else: "5000"
// gives 5000, while "5s" fails on the text left over and "50" on the range. A number too big for
// long is clamped by strtol and then fails the range as well.
long StallDefault() {
  const char* text = std::getenv("PLOTWING_STALL_MS");
  if (!text || !*text) return 30000;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  return *end == '\0' && ms >= 100 && ms <= 600000 ? ms : 30000;
}

// State shared by all sessions: the handle table, the limits, the wait hook and what the last
// failures left for InetLastRefusal and InetLastHttpStatus.
struct InetModule {
  WinSlotTable<InetRecord> handles;
  InetLimits limits{30000, 600000, 1ll << 30, 10, StallDefault()};
  INET_WAIT_HOOK waitHook = nullptr;
  void* waitData = nullptr;
  bool curl_ready = false;
  long last_http_status = 0;  // of the last reply refused for its status
  std::string refusal;        // why the last transfer was refused on its way
};

// Built on first use, which is also when StallDefault reads the environment; a later change of the
// variable has no effect.
InetModule& Module() {
  static InetModule module;
  return module;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Tells two failures apart: a word the table does not know gives ERROR_INVALID_HANDLE, a live
// handle of another kind gives ERROR_INTERNET_INCORRECT_HANDLE_TYPE. The pointer still belongs to
// the table, so it must not be used after the handle is closed.
InetRecord* Get(HINTERNET h, Kind kind) {
  InetRecord* r = Module().handles.Get(reinterpret_cast<uintptr_t>(h));
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (r->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return r;
}

// Passes ownership of the record to the table. A word of 0 means it was not taken, and the caller
// then gets a null handle with the last error set.
HINTERNET Add(std::unique_ptr<InetRecord> r) {
  uintptr_t h = Module().handles.Add(std::move(r));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HINTERNET>(h);
}

// 0 when the text is null, empty or `first`; 1 when it is `second`; else -1.
int PickWord(const char* text, const char* first, const char* second) {
  if (!text || !*text || strcmp(text, first) == 0) return 0;
  return strcmp(text, second) == 0 ? 1 : -1;
}


// The size flag is looked at first because Write stops an oversized reply by returning a short
// count, which libcurl reports as a write error; by the code alone that would end in the default
// branch as an internal error.
DWORD CurlError(CURLcode rc, bool too_large) {
  if (too_large) return ERROR_INTERNET_REPLY_TOO_LARGE;
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_LOGIN_DENIED:
      return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_FILESIZE_EXCEEDED:
      return ERROR_INTERNET_REPLY_TOO_LARGE;
    case CURLE_HTTP_RETURNED_ERROR:
      return ERROR_INTERNET_HTTP_STATUS;
    // An empty reply and a failed send or receive all mean that the link broke during the
    // exchange, so they share one code.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// One transfer on a new easy handle: the options every transfer shares
// (session proxy and agent, limits, certificate checks, protocols), then the
// caller's, then perform. The reply goes to `sink` within the size cap.
class Transfer {
 public:
  // The session is held by reference and its hop check is read at each redirect, so its record
  // must outlive the transfer. When easy_init fails nothing is set, and the caller sees a null
  // curl().
  explicit Transfer(const InetRecord& session) : session_(session), curl_(Curl().easy_init()) {
    if (!curl_) return;
    const InetLimits& lim = Module().limits;
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    Curl().easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, lim.connect_ms);
    Curl().easy_setopt(curl_, CURLOPT_TIMEOUT_MS, lim.transfer_ms);
    // Refuses a reply whose announced size is over the cap; Write counts the bytes as they come,
    // for replies that announce none.
    Curl().easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(lim.max_bytes));
    Curl().easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Turns a status of 400 or above into CURLE_HTTP_RETURNED_ERROR, so that Run fails instead of
    // handing back the error page.
    Curl().easy_setopt(curl_, CURLOPT_FAILONERROR, 1L);
    if (!session.agent.empty()) Curl().easy_setopt(curl_, CURLOPT_USERAGENT, session.agent.c_str());
    // An empty proxy text switches proxies off, even those named in the environment. With
    // INTERNET_OPEN_TYPE_PRECONFIG neither branch runs, and libcurl takes its proxy from the
    // environment variables.
    if (session.access == INTERNET_OPEN_TYPE_DIRECT) {
      Curl().easy_setopt(curl_, CURLOPT_PROXY, "");
    } else if (session.access == INTERNET_OPEN_TYPE_PROXY) {
      Curl().easy_setopt(curl_, CURLOPT_PROXY, session.proxy.c_str());
    }
    Curl().easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    Curl().easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    Curl().easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Transfer::Header);
    Curl().easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  }
  // libcurl does not copy the header list or the URL handle given to it, so both live as long as
  // the transfer and are freed here, after the last hop.
  ~Transfer() {
    if (headers_) Curl().slist_free_all(headers_);
    if (url_) Curl().url_cleanup(url_);
    if (curl_) Curl().easy_cleanup(curl_);
  }
  // libcurl holds this object's address as callback data, and the destructor frees raw handles; a
  // copy would break both.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* curl() const { return curl_; }

  // Follows redirects within the limit, hop by hop (Run): each address a
  // redirect names must be http or https (from https only https) and pass
  // the session's hop check before anything is sent there. `login` says
  // that the caller's user and password go with the first address: they go
  // to no other server.
  void FollowRedirects(const char* first_url, bool login) {
    // libcurl's own following is off by default and stays off, so a redirect reply ends Perform
    // with CURLE_OK and Run decides what comes next.
    follow_ = true;
    // Null leaves the text SetAddress recorded. One of the two must have set it, since NextHop
    // reads relative addresses and compares servers against it.
    if (first_url) url_text_ = first_url;
    login_ = login;
  }

  // A POST: its body goes along a redirect only as a POST (307, 308) and to
  // the same server.
  void SetPost() { post_ = true; }

  // Builds the address from its parts (the server checked by libcurl as a
  // host name, the object escaped) and uses it.
  bool SetAddress(const char* scheme, const std::string& server, INTERNET_PORT port,
                  const std::string& path, const std::string& query) {
    url_ = Curl().url();
    if (!url_) return false;
    std::string port_text = std::to_string(port);
    // The parts are set without libcurl's encoding flag, so path and query must arrive escaped; a
    // "%2F" made by the caller is not escaped a second time.
    if (Curl().url_set(url_, CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
        Curl().url_set(url_, CURLUPART_HOST, server.c_str(), 0) != CURLUE_OK ||
        Curl().url_set(url_, CURLUPART_PORT, port_text.c_str(), 0) != CURLUE_OK ||
        Curl().url_set(url_, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
        (!query.empty() && Curl().url_set(url_, CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK)) {
      return false;
    }
    char* text = nullptr;
    // The composed text is kept as the base for a redirect. libcurl allocates it, so it goes back
    // through libcurl's own free.
    if (Curl().url_get(url_, CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return false;
    url_text_ = text;
    Curl().free(text);
    return Curl().easy_setopt(curl_, CURLOPT_CURLU, url_) == CURLE_OK;
  }

  void SetLogin(const InetRecord& connection) {
    if (!connection.has_user) return;
    Curl().easy_setopt(curl_, CURLOPT_USERNAME, connection.user.c_str());
    Curl().easy_setopt(curl_, CURLOPT_PASSWORD, connection.password.c_str());
  }

  // Splits the text at each "\r\n" and skips empty lines. "A: 1\r\nB: 2" gives "A: 1" (end 4, next
  // start 6) and then "B: 2", after which start is 12, past the size of 10, and the loop ends.
  bool AddHeaders(const char* headers, DWORD length) {
    if (!headers) return true;
    std::string all = length == 0xFFFFFFFFu ? std::string(headers) : std::string(headers, length);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find("\r\n", start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      start = end + 2;
      if (line.empty()) continue;
      // One bad line fails the whole call. Lines already appended are not given to libcurl, and
      // the destructor frees them.
      if (InetHasControl(line.c_str()) || line.find(':') == std::string::npos) return false;
      // A failed append answers null and leaves the old list intact, so headers_ is replaced only
      // after the check and the list is not lost.
      curl_slist* more = Curl().slist_append(headers_, line.c_str());
      if (!more) return false;
      headers_ = more;
    }
    if (headers_) Curl().easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    return true;
  }

  // Runs the transfer into a new temporary file; answers it, or null with
  // the last error set.
  FilePtr Run() {
    // The file has no name to clean up: it vanishes when its stream is closed, whether here after
    // a failure or later with the record that takes it over.
    sink_.reset(std::tmpfile());
    if (!sink_) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Cleared before the first hop, so that words from an earlier transfer are not taken for this
    // one's. The last HTTP status is not cleared.
    Module().refusal.clear();
    const auto start = std::chrono::steady_clock::now();
    const long transfer_ms = Module().limits.transfer_ms;
    for (long hops = 0;; ++hops) {
      // The time limit holds for the whole chain of hops.
      const long spent = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
      // This test also keeps the value set below above 0, which libcurl would read as no limit at
      // all. With a limit of 600000 and 45000 ms spent, the next hop gets 555000.
      if (spent >= transfer_ms) return Refuse(ERROR_INTERNET_TIMEOUT);
      Curl().easy_setopt(curl_, CURLOPT_TIMEOUT_MS, transfer_ms - spent);
      // The byte counts start again with each hop, so the stall window must too: an old
      // window_moved_ set against a new, smaller count would look like a stall.
      window_start_ = std::chrono::steady_clock::now();
      window_moved_ = received_ = 0;
      CURLcode rc = Perform();
      if (rc == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        Curl().easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        Module().last_http_status = status;
      }
      // Flushing brings out a write error, such as a full disk, that is still hidden in the
      // stream's buffer, before the reply is called complete.
      if (rc != CURLE_OK || std::fflush(sink_.get()) != 0) {
        // Both ways Tick can end a transfer reach here with the same libcurl code, so the flags
        // are asked before the code. CURLE_OK at this point means that the flush failed.
        return Refuse(stalled_         ? ERROR_INTERNET_STALLED
                      : cancelled_     ? ERROR_INTERNET_OPERATION_CANCELLED
                      : rc == CURLE_OK ? ERROR_INTERNET_INTERNAL_ERROR
                                       : CurlError(rc, too_large_));
      }
      std::string next;
      if (!follow_ || !RedirectTarget(&next)) break;
      // hops counts the redirects already followed. With a limit of 10 the tenth is followed while
      // hops is 9 and the eleventh is refused at 10; a limit of 0 refuses the first.
      if (hops >= Module().limits.max_redirects) {
        Module().refusal =
            "was redirected more than " + std::to_string(Module().limits.max_redirects) + " times";
        return Refuse(ERROR_HTTP_REDIRECT_FAILED);
      }
      if (const DWORD why = NextHop(next)) return Refuse(why);
      // The redirect's own body is no part of the reply.
      std::rewind(sink_.get());
      // Without the cut, a short final reply would keep the tail of a longer redirect page: 20
      // bytes written over 500 would leave 480 stale ones.
      if (ftruncate(fileno(sink_.get()), 0) != 0) return Refuse(ERROR_INTERNET_INTERNAL_ERROR);
    }
    // Leaves the stream at its start, where InternetReadFile begins to read.
    std::rewind(sink_.get());
    return std::move(sink_);
  }

 private:
  // The wait hook's promised interval rests on this value; a larger one would call the hook less
  // often than the interface says.
  static constexpr int kWaitTickMs = 50;

  // sink_ is not handed out, so whatever part of a reply had arrived is closed and dropped with
  // the Transfer.
  FilePtr Refuse(DWORD code) {
    SetLastError(code);
    return nullptr;
  }

  // The Location a redirect reply names, as the server wrote it; false for
  // any other reply.
  bool RedirectTarget(std::string* next) {
    long status = 0;
    Curl().easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // A 304 names no new place to go. A 3xx reply without a Location is no redirect here either:
    // Run leaves its loop and the caller gets that reply's body.
    if (status < 300 || status > 399 || status == 304 || !has_location_) return false;
    *next = location_;
    status_ = status;
    return true;
  }

  // Header lines of each reply: the last reply's Location is kept as written.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    // libcurl passes one header line at a time without a closing NUL, so the comparisons below go
    // by length.
    Transfer* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n >= 5 && memcmp(data, "HTTP/", 5) == 0) {
      // A status line starts a new reply, and a Location from the one before must not be taken for
      // its own.
      t->location_.clear();
      t->has_location_ = false;
    } else if (n >= 9 && strncasecmp(data, "location:", 9) == 0) {
      // From "Location:  /new \r\n" the value is "  /new \r\n"; the loop strips the end and the
      // search below the front, leaving "/new". The name is matched in any case, as HTTP header
      // names are.
      std::string value(data + 9, n - 9);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r' ||
                                value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
      const size_t start = value.find_first_not_of(" \t");
      t->location_ = start == std::string::npos ? std::string() : value.substr(start);
      // Set even when the value is blank, so that NextHop judges the empty address and the
      // redirect's page does not pass for the reply.
      t->has_location_ = true;
    }
    // Any count other than n would make libcurl end the transfer with an error.
    return n;
  }

  // Sets the refusal's words and answers its code.
  static DWORD Refusal(DWORD code, const std::string& words) {
    Module().refusal = words;
    return code;
  }

  // Judges the next hop, named by a redirect's Location, and sets the
  // transfer up for the address judged; 0, or why it is refused (the words
  // kept for InetLastRefusal).
  DWORD NextHop(const std::string& location) {
    InetAddress from, to;
    // The current address goes along as the base for a Location that is not absolute. The rules
    // below run from readability to the session's own check, and nothing is changed on the handle
    // until all have passed.
    const int verdict =
        InetJudgeAddress(location.c_str(), url_text_.c_str(), INET_ADDR_NO_USER, &to);
    if (verdict == INET_ADDR_UNREADABLE || InetJudgeAddress(url_text_.c_str(), nullptr, 0, &from))
      return Refusal(ERROR_INTERNET_INVALID_URL,
                     "was redirected to an address that cannot be read ('" +
                         InetShownAddress(location.c_str()) + "')");
    // Shows the address as it was read when there is one, else the Location as the server wrote
    // it.
    const std::string shown =
        "'" + InetShownAddress(to.url.empty() ? location.c_str() : to.url.c_str()) + "'";
    if (verdict == INET_ADDR_HAS_USER)
      return Refusal(ERROR_INTERNET_REDIRECT_REFUSED,
                     "was redirected to " + shown + ", which carries a user name or password");
    if (verdict != INET_ADDR_OK || (to.scheme != "http" && to.scheme != "https")) {
      // Used when the judgement gave no scheme: the text before the first ':' stands in, or the
      // whole Location when it has none.
      std::string scheme = location.substr(0, location.find(':'));
      if (!to.scheme.empty()) scheme = to.scheme;
      return Refusal(ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                     "was redirected to " + shown + ", whose scheme '" +
                         InetShownAddress(scheme.c_str()) +
                         "' is not allowed (only http and https)");
    }
    // Going from http to https is allowed; going back is refused even on the same server.
    if (from.scheme == "https" && to.scheme != "https")
      return Refusal(ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                     "was redirected from https to " + shown + ", which is not encrypted");
    // An upload's body goes to the address asked for or nowhere: a 301, 302
    // or 303 would repeat it as a GET without its body, and another server
    // was never asked to take it.
    if (post_ && (status_ == 301 || status_ == 302 || status_ == 303))
      return Refusal(ERROR_INTERNET_REDIRECT_REFUSED,
                     "was answered with " + std::to_string(status_) + " to " + shown +
                         ", which would repeat the upload as a GET without its body");
    if (post_ && !InetSameServer(from, to))
      return Refusal(
          ERROR_INTERNET_REDIRECT_REFUSED,
          "was redirected to " + shown + ", which would send the upload's body to another server");
    // Asked last, with the address that will be sent, so a session's rule can narrow what the
    // layer allows but not widen it.
    if (session_.hop_check) {
      if (const char* why = session_.hop_check(to.url.c_str(), session_.hop_data))
        return Refusal(ERROR_INTERNET_REDIRECT_REFUSED,
                       "was redirected to " + shown + ", which " + why);
    }
    // A transfer built by SetAddress reads its address from the URL handle, which overrides
    // CURLOPT_URL; an opened URL has no such handle and uses the text. The new address must go to
    // the one in use, or the old one would be asked again.
    if (url_ && Curl().url_set(url_, CURLUPART_URL, to.url.c_str(), 0) != CURLUE_OK)
      return ERROR_INTERNET_INVALID_URL;
    if (!url_ && Curl().easy_setopt(curl_, CURLOPT_URL, to.url.c_str()) != CURLE_OK)
      return ERROR_INTERNET_INVALID_URL;
    if (url_) Curl().easy_setopt(curl_, CURLOPT_CURLU, url_);
    // The login belongs to the first server.
    if (login_ && !InetSameServer(from, to)) {
      // Null takes the option back.
      Curl().easy_setopt(curl_, CURLOPT_USERNAME, nullptr);
      Curl().easy_setopt(curl_, CURLOPT_PASSWORD, nullptr);
      // The login does not return later in the chain: after going from server A to B and back to
      // A, the last hop is sent without it.
      login_ = false;
    }
    // The next Location is read against this address, and the next hop's server and scheme are
    // compared with it.
    url_text_ = to.url;
    return 0;
  }

  // Runs the transfer on a multi handle, waking at least every
  // kWaitTickMs, so that the stall check and the caller's wait hook run
  // often whatever the server does.
  CURLcode Perform() {
    // Each hop gets its own multi handle, while the easy handle with its options is kept from hop
    // to hop.
    CURLM* multi = Curl().multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (Curl().multi_add_handle(multi, curl_) != CURLM_OK) {
      Curl().multi_cleanup(multi);
      return CURLE_OUT_OF_MEMORY;
    }
    CURLcode rc = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      if (Curl().multi_perform(multi, &running) != CURLM_OK) {
        // A failure of the multi handle itself brings no result for the transfer, so it is
        // reported as a broken connection.
        rc = CURLE_RECV_ERROR;
        break;
      }
      int left = 0;
      // The transfer's own result comes only through this queue; multi_perform's return value
      // tells about the multi handle alone.
      while (CURLMsg* m = Curl().multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl_) {
          rc = m->data.result;
          done = true;
        }
      }
      if (done || running == 0) break;
      if (!Tick()) {
        // The code is only a marker: Tick has set stalled_ or cancelled_, and Run answers by
        // those.
        rc = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Returns as soon as a connection has something to do, and after kWaitTickMs otherwise, so a
      // fast transfer is not slowed by the tick.
      if (Curl().multi_poll(multi, nullptr, 0, kWaitTickMs, nullptr) != CURLM_OK) {
        rc = CURLE_RECV_ERROR;
        break;
      }
    }
    // The easy handle is taken out before the multi handle goes, because the next hop uses it
    // again.
    Curl().multi_remove_handle(multi, curl_);
    Curl().multi_cleanup(multi);
    return rc;
  }

  // Between waits: ends a stalled transfer and lets the caller's wait hook
  // run (and cancel). False ends the transfer.
  bool Tick() {
    const auto now = std::chrono::steady_clock::now();
    const long stall = Module().limits.stall_ms;
    curl_off_t up = 0;
    Curl().easy_getinfo(curl_, CURLINFO_SIZE_UPLOAD_T, &up);
    // Both directions count, so a long upload that has received nothing yet is not taken for a
    // stall.
    const long long moved = received_ + static_cast<long long>(up);
    if (now - window_start_ >= std::chrono::milliseconds(stall)) {
      // With the default 30000 ms the window needs 10 * 30000 / 1000 = 300 bytes. Enough bytes
      // open a new window from now, so a transfer that was fast at first can still stall later.
      if (moved - window_moved_ < INET_STALL_BYTES_PER_SECOND * stall / 1000) {
        stalled_ = true;
        return false;
      }
      window_start_ = now;
      window_moved_ = moved;
    }
    InetModule& m = Module();
    // Runs on the thread that called the transfer, which waits until the hook returns.
    if (m.waitHook && !m.waitHook(m.waitData)) {
      cancelled_ = true;
      return false;
    }
    return true;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A reply of exactly the cap passes. With a cap of 1000 and 900 bytes received, a block of 200
    // makes 1100 and is refused whole; returning 0 then makes libcurl stop.
    if (static_cast<unsigned long long>(t->received_) + n >
        static_cast<unsigned long long>(Module().limits.max_bytes)) {
      t->too_large_ = true;
      return 0;
    }
    t->received_ += static_cast<long long>(n);
    return std::fwrite(data, 1, n, t->sink_.get());
  }

  const InetRecord& session_;
  CURL* curl_;
  // Set by SetAddress and null for an opened URL; NextHop chooses by it where the new address
  // goes.
  CURLU* url_ = nullptr;
  std::string url_text_;  // the address of the current hop
  bool follow_ = false;
  bool login_ = false;
  bool post_ = false;
  long status_ = 0;  // of the last redirect reply
  std::string location_;  // the last reply's Location header, as written
  bool has_location_ = false;
  curl_slist* headers_ = nullptr;
  FilePtr sink_;
  // Counts the current hop's body alone, so redirect pages do not use up the size cap of the final
  // reply.
  long long received_ = 0;
  bool too_large_ = false;
  // The stall window: its start and the bytes moved by then.
  std::chrono::steady_clock::time_point window_start_;
  long long window_moved_ = 0;
  bool stalled_ = false;
  bool cancelled_ = false;
};

// Global initialization must come before the first easy handle. Success is remembered; after a
// failure the next InternetOpenA tries the initialization again.
bool CurlReady() {
  InetModule& m = Module();
  if (!m.curl_ready)
    m.curl_ready = InetCurlApi() && Curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return m.curl_ready;
}

// The session record above a connection.
const InetRecord* SessionOf(const InetRecord& r) {
  // Climbs the parent words until it meets a session, and answers null when a record on the way is
  // gone.
  const InetRecord* p = &r;
  while (p && p->kind != Kind::kSession) p = Module().handles.Get(p->parent);
  return p;
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, DWORD access_type, const char* proxy, const char*,
                        DWORD) {
  if (access_type != INTERNET_OPEN_TYPE_PRECONFIG && access_type != INTERNET_OPEN_TYPE_DIRECT &&
      access_type != INTERNET_OPEN_TYPE_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A proxy session needs a proxy to name. For the other access types the proxy text is still
  // checked for control characters but not stored.
  if ((access_type == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy)) || InetHasControl(agent) ||
      InetHasControl(proxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Connections, requests and opened URLs all need a session first, so loading libcurl here lets
  // the rest of the code call it without checking the table.
  if (!CurlReady()) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  auto r = std::make_unique<InetRecord>();
  r->kind = Kind::kSession;
  r->agent = agent ? agent : "";
  r->access = access_type;
  if (access_type == INTERNET_OPEN_TYPE_PROXY) r->proxy = proxy;
  return Add(std::move(r));
}

HINTERNET InternetConnectA(HINTERNET session, const char* server, INTERNET_PORT port,
                           const char* user, const char* password, DWORD service, DWORD,
                           uintptr_t) {
  if (!Get(session, Kind::kSession)) return nullptr;
  if (!server || !*server ||
      (service != INTERNET_SERVICE_FTP && service != INTERNET_SERVICE_HTTP) || InetHasControl(server) ||
      InetHasControl(user) || InetHasControl(password)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_unique<InetRecord>();
  r->kind = Kind::kConnection;
  r->parent = reinterpret_cast<uintptr_t>(session);
  r->server = server;
  r->port = port;
  r->service = service;
  // A password without a user is dropped, and the transfers then go without a login.
  if (user && *user) {
    r->has_user = true;
    r->user = user;
    r->password = password ? password : "";
  }
  return Add(std::move(r));
}

HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* object,
                           const char* version, const char*, const char**, DWORD flags, uintptr_t) {
  InetRecord* c = Get(connect, Kind::kConnection);
  if (!c) return nullptr;
  // A connection made for FTP has the right kind but the wrong service, so Get alone does not
  // catch it.
  if (c->service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  // The first word given is the default for a null or empty text. The match is exact: "get"
  // answers -1 and is refused.
  int version_word = PickWord(version, "HTTP/1.1", "HTTP/1.0");
  int verb_word = PickWord(verb, "GET", "POST");
  if (version_word < 0 || verb_word < 0 || InetHasControl(object)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_unique<InetRecord>();
  r->kind = Kind::kRequest;
  r->parent = reinterpret_cast<uintptr_t>(connect);
  r->post = verb_word == 1;
  r->object = object ? object : "";
  r->http_version = version_word == 1 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
  r->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  return Add(std::move(r));
}

BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headers_length,
                      const void* optional, DWORD optional_length) {
  InetRecord* r = Get(request, Kind::kRequest);
  if (!r) return FALSE;
  const InetRecord* c = Module().handles.Get(r->parent);
  const InetRecord* s = c ? SessionOf(*c) : nullptr;
  if (!c || !s) return Fail(ERROR_INVALID_HANDLE);
  if (optional_length > 0 && !optional) return Fail(ERROR_INVALID_PARAMETER);
  // The body is held to the same cap as a reply, before anything is sent.
  if (static_cast<long long>(optional_length) > Module().limits.max_bytes) {
    return Fail(ERROR_INTERNET_REPLY_TOO_LARGE);
  }
  Transfer t(*s);
  if (!t.curl()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::string object = r->object;
  // The object may come without its leading '/'. "list?a=1" becomes "/list?a=1", whose '?' at 5
  // splits it into the path "/list" and the query "a=1".
  if (object.empty() || object[0] != '/') object = "/" + object;
  size_t q = object.find('?');
  std::string path = InetEscapeUnsafe(object.substr(0, q), true);
  std::string query = q == std::string::npos ? std::string() : InetEscapeUnsafe(object.substr(q + 1), true);
  INTERNET_PORT port = c->port != INTERNET_INVALID_PORT_NUMBER
                           ? c->port
                           : (r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  if (!t.SetAddress(r->secure ? "https" : "http", c->server, port, path, query)) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  if (!t.AddHeaders(headers, headers_length)) return Fail(ERROR_INVALID_PARAMETER);
  t.SetLogin(*c);
  // SetAddress has already recorded the address text, so none is passed.
  t.FollowRedirects(nullptr, c->has_user);
  Curl().easy_setopt(t.curl(), CURLOPT_HTTP_VERSION, r->http_version);
  // An HTTP/1.0 request goes without keep-alive, so its server closes the
  // connection after each reply, even when it answers in HTTP/1.1 and does
  // not say so. Each redirect hop then needs a new connection: one sent on
  // the closing connection is reset.
  if (r->http_version == CURL_HTTP_VERSION_1_0) {
    Curl().easy_setopt(t.curl(), CURLOPT_FORBID_REUSE, 1L);
  }
  if (r->post) {
    t.SetPost();
    Curl().easy_setopt(t.curl(), CURLOPT_POST, 1L);
    // With the size given, libcurl does not look for a closing NUL, and a body may hold zero
    // bytes.
    Curl().easy_setopt(t.curl(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(optional_length));
    // libcurl does not copy the body, so the caller's buffer must stay valid until Run returns. An
    // empty body passes "" because a null pointer would make libcurl ask its read callback for the
    // data.
    Curl().easy_setopt(t.curl(), CURLOPT_POSTFIELDS, optional_length ? optional : "");
  }
  // A request can be sent again. Dropping the old reply first means that after a failed send
  // InternetReadFile reports a wrong state and does not serve the earlier data.
  r->reply.reset();
  FilePtr reply = t.Run();
  if (!reply) return FALSE;
  r->reply = std::move(reply);
  return TRUE;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD to_read, DWORD* read) {
  if (!read) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  // Looked up without Get because two kinds of handle can be read.
  InetRecord* r = Module().handles.Get(reinterpret_cast<uintptr_t>(file));
  if (!r) return Fail(ERROR_INVALID_HANDLE);
  if (r->kind != Kind::kRequest && r->kind != Kind::kUrl) {
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  }
  // The request has not been sent, or its last send failed.
  if (!r->reply) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (to_read > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER);
  size_t n = std::fread(buffer, 1, to_read, r->reply.get());
  // A short count is an ordinary end unless the stream reports an error. A reply of 10 bytes read
  // 8 at a time gives 8, then 2, then 0, each with success.
  if (n < to_read && std::ferror(r->reply.get())) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL FtpPutFileA(HINTERNET connect, const char* local_file, const char* remote_file, DWORD flags,
                 uintptr_t) {
  InetRecord* c = Get(connect, Kind::kConnection);
  if (!c) return FALSE;
  if (c->service != INTERNET_SERVICE_FTP) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  const InetRecord* s = SessionOf(*c);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!local_file || !remote_file || !*remote_file || InetHasControl(remote_file)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  FilePtr in(std::fopen(local_file, "rb"));
  struct stat st;
  // Asks the open stream rather than the path, so type and size belong to the very file that is
  // sent. A directory can be opened for reading on Linux and is refused here.
  if (!in || fstat(fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  if (st.st_size > Module().limits.max_bytes) return Fail(ERROR_INTERNET_REPLY_TOO_LARGE);
  Transfer t(*s);
  if (!t.curl()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // The URL path names the file relative to the login folder; an absolute
  // name starts with an escaped '/'.
  std::string remote = remote_file;
  // In an FTP URL the first '/' only separates the server from the path, so "/pub/a.txt" needs
  // "/%2F" in front of the escaped "pub/a.txt" to start at the root.
  std::string path = remote[0] == '/' ? "/%2F" + InetEscapeUnsafe(remote.substr(1), true) : "/" + InetEscapeUnsafe(remote, true);
  INTERNET_PORT port =
      c->port != INTERNET_INVALID_PORT_NUMBER ? c->port : INTERNET_DEFAULT_FTP_PORT;
  if (!t.SetAddress("ftp", c->server, port, path, std::string())) {
    return Fail(ERROR_INTERNET_INVALID_URL);
  }
  t.SetLogin(*c);
  Curl().easy_setopt(t.curl(), CURLOPT_UPLOAD, 1L);
  // No read function is set, so libcurl reads this stream with its default fread; the stream must
  // stay open until Run returns.
  Curl().easy_setopt(t.curl(), CURLOPT_READDATA, in.get());
  Curl().easy_setopt(t.curl(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  // ASCII needs its flag alone: with both flags, or neither, the file goes in binary.
  Curl().easy_setopt(
      t.curl(), CURLOPT_TRANSFERTEXT,
      (flags & FTP_TRANSFER_TYPE_ASCII) && !(flags & FTP_TRANSFER_TYPE_BINARY) ? 1L : 0L);
  // The temporary reply file is closed at once, since only success or failure matters for an
  // upload.
  return t.Run() ? TRUE : FALSE;
}

HINTERNET InternetOpenUrlA(HINTERNET session, const char* url, const char* headers,
                           DWORD headers_length, DWORD, uintptr_t) {
  const InetRecord* s = Get(session, Kind::kSession);
  if (!s) return nullptr;
  if (!url || InetHasControl(url)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  // The address is read once; what was read is what is sent.
  InetAddress address;
  const int verdict = InetJudgeAddress(url, nullptr, INET_ADDR_WEB_OR_FTP, &address);
  if (verdict != INET_ADDR_OK) {
    // A scheme outside those allowed gets its own code; other verdicts count as an invalid URL.
    SetLastError(verdict == INET_ADDR_BAD_SCHEME ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                                 : ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  Transfer t(*s);
  if (!t.curl()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Curl().easy_setopt(t.curl(), CURLOPT_URL, address.url.c_str());
  if (!t.AddHeaders(headers, headers_length)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The login flag is set because the URL itself may hold a user and password.
  t.FollowRedirects(address.url.c_str(), true);
  FilePtr reply = t.Run();
  if (!reply) return nullptr;
  // The handle is made after the whole resource has arrived, so a failed transfer leaves nothing
  // to close.
  auto r = std::make_unique<InetRecord>();
  r->kind = Kind::kUrl;
  r->parent = reinterpret_cast<uintptr_t>(session);
  r->reply = std::move(reply);
  return Add(std::move(r));
}

BOOL InternetCloseHandle(HINTERNET handle) {
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  if (!Module().handles.Get(h)) return Fail(ERROR_INVALID_HANDLE);
  // Handles made under this one go first.
  std::vector<uintptr_t> children;
  // The children are collected first because closing them changes the table being walked. Each
  // call does the same for its own children, so closing a session reaches its connections and then
  // their requests.
  Module().handles.ForEach([&](uintptr_t child, InetRecord& r) {
    if (r.parent == h) children.push_back(child);
  });
  for (uintptr_t child : children) InternetCloseHandle(reinterpret_cast<HINTERNET>(child));
  Module().handles.Take(h);
  return TRUE;
}

BOOL InetSetLimits(const InetLimits* limits) {
  // One bad value refuses the whole set, and the limits in force stay as they were.
  if (!limits || limits->connect_ms <= 0 || limits->transfer_ms <= 0 || limits->max_bytes <= 0 ||
      limits->max_redirects < 0 || limits->stall_ms <= 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A transfer that is already running sees a new size cap, redirect limit and stall time at once,
  // but keeps the connect time and total time it started with.
  Module().limits = *limits;
  return TRUE;
}

BOOL InetSetHopCheck(HINTERNET session, INET_HOP_CHECK check, void* data) {
  InetRecord* s = Get(session, Kind::kSession);
  if (!s) return FALSE;
  s->hop_check = check;
  // Removing the check also drops its data pointer, so no stale one remains.
  s->hop_data = check ? data : nullptr;
  return TRUE;
}

InetLimits InetGetLimits() {
  return Module().limits;
}

void InetSetWaitHook(INET_WAIT_HOOK hook, void* data) {
  // The data pointer is kept as given and passed to each call, so what it points to must live
  // until the hook is replaced or removed.
  Module().waitHook = hook;
  Module().waitData = data;
}

const char* InetLastRefusal() {
  // The pointer leads into the shared text, which the next transfer clears; a caller that needs
  // the words longer must copy them.
  return Module().refusal.c_str();
}

DWORD InetLastHttpStatus() {
  // Neither a success nor another kind of failure resets this, so it has meaning only right after
  // ERROR_INTERNET_HTTP_STATUS.
  return static_cast<DWORD>(Module().last_http_status);
}
