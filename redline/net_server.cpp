// The store's transfers over the platform's internet sessions: GET of the
// server scripts, downloads, uploads and notices, and the state of remote
// redlines (the document's URL and the server's redline directory).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/ut_file.h"
#include "foundation/wsys.h"
#include "platform/inet/inet_address.h"
#include "platform/inet/inet_api.h"
#include "platform/win32/win_error.h"
#include "redline/net_store.h"

namespace {

// Remote redline state: the request that opened the current document and
// the redline directory the server reported.
struct RedlineModule {
  // Owned here: NET_SetDocumentUrl fills it with a copy and NET_FreeDocumentUrl releases it.
  NetRequest* document = nullptr;
  std::string redlineDirectory;
  // Tells a server that reported an empty directory from one that has reported none.
  bool haveDirectory = false;
};

// One instance for the whole process, built at the first call.
RedlineModule& Redlines() {
  static RedlineModule module;
  return module;
}

// Why the store's last transfer failed: the layer's error code and the
// words of a refused redirect.
struct Failure {
  // Zero stands for no recorded error, and NET_LastFailure then adds no error text.
  DWORD code = 0;
  std::string refusal;
};

Failure& LastFailure() {
  static Failure failure;
  return failure;
}

// Kept right after a transfer failed, before closing handles changes the
// last error.
void KeepFailure() {
  LastFailure().code = GetLastError();
  // A failure without a code gets a general one, so that it is not mistaken for "no error".
  if (LastFailure().code == 0) LastFailure().code = ERROR_INTERNET_INTERNAL_ERROR;
  LastFailure().refusal = InetLastRefusal();
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters for bytes above 127: tolower is undefined for negative
  // values other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Percent-encodes all but the unreserved characters (and '/' when asked).
std::string Encode(const std::string& text, bool keepSlash) {
  // With "a b/c", keeping the slash gives "a%20b/c" and the other form gives "a%20b%2Fc". The
  // first suits a folder path, the second a value that must stay one piece of a query.
  if (keepSlash)
    return InetPercentEncode(text, [](unsigned char c) {
      return std::isalnum(c) || std::strchr("-._~/", c) != nullptr;
    });
  return InetPercentEncode(
      text, [](unsigned char c) { return std::isalnum(c) || std::strchr("-._~", c) != nullptr; });
}

// The host program's file name, at most 128 characters: the agent name.
std::string AgentName() {
  char exe[UT_MAX_PATH];
  // readlink does not terminate its result, so one byte of the buffer is held back for the zero
  // added below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  exe[n] = '\0';
  const char* base = std::strrchr(exe, '/');
  return std::string(base ? base + 1 : exe).substr(0, 128);
}

// Where a request goes: the service, host, port and login of a parsed URL.
struct Target {
  DWORD service = 0;
  bool secure = false;
  std::string host;
  INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
  // The login pointers are borrowed from the NetUrlParts, so those parts must stay alive while a
  // connection is made from this target. The host and origin are copies and outlast them.
  const char* user = nullptr;
  const char* password = nullptr;
  std::string origin;  // "scheme://host:port/": the server, for the hop check
};

// Fills the target only for a scheme it can serve. Missing parts, an empty host or a negative port
// are turned down first, so callers may pass the parts of a failed parse when these are null.
bool MakeTarget(const NetUrlParts* p, Target* t) {
  if (!p || !p->scheme || !p->host || !*p->host || p->port < 0) return false;
  std::string scheme = Lower(p->scheme);
  if (Contains(scheme, "ftp")) {
    t->service = INTERNET_SERVICE_FTP;
  } else if (Contains(scheme, "http")) {
    t->service = INTERNET_SERVICE_HTTP;
    t->secure = scheme == "https";
  } else {
    return false;
  }
  t->host = p->host;
  t->port = static_cast<INTERNET_PORT>(p->port);
  t->origin = scheme + "://" + t->host + (p->port > 0 ? ":" + std::to_string(p->port) : "") + "/";
  t->user = p->user;
  t->password = p->password;
  return true;
}

// Handles closed in the right order when the scope ends.
struct Session {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  std::string origin;
  // The connection was opened from the session, so it is closed first.
  ~Session() {
    if (connection) InternetCloseHandle(connection);
    if (session) InternetCloseHandle(session);
  }
  // The store's requests to a server stay on its host, redirects included.
  bool Connect(const Target& t) {
    // Clears the previous failure, so what NET_LastFailure says belongs to the latest attempt.
    LastFailure() = Failure{};
    session = InternetOpenA(AgentName().c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) return false;
    origin = t.origin;
    // The hop check is given a bare pointer into the member string. The origin is therefore copied
    // into this object, and must neither change nor move while the session is open. The check is
    // set before connecting so that it covers the requests that follow.
    InetSetHopCheck(session, &NET_HopOnHost, origin.data());
    connection =
        InternetConnectA(session, t.host.c_str(), t.port, t.user, t.password, t.service, 0, 0);
    return connection != nullptr;
  }
};

// GET of `object` on the target's server; the whole reply, at most
// NET_REPLY_CAP bytes. Replies with an error status or holding an error page
// fail.
bool HttpGet(const Target& target, const std::string& object, std::string* reply) {
  // A target with the FTP service cannot run the server scripts, so it fails before a session is
  // opened.
  if (target.service != INTERNET_SERVICE_HTTP) return false;
  Session s;
  if (!s.Connect(target)) return false;
  DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | (target.secure ? INTERNET_FLAG_SECURE : 0);
  HINTERNET request =
      HttpOpenRequestA(s.connection, "GET", object.c_str(), "HTTP/1.0", nullptr, nullptr, flags, 0);
  if (!request) return false;
  bool ok = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
  if (!ok) KeepFailure();
  std::string text;
  char buffer[4096];
  // A successful read of zero bytes marks the end of the reply. A reply that would pass the cap
  // fails as a whole and is not cut short, since a shortened list or value could look complete.
  while (ok) {
    DWORD read = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &read))
      ok = false;
    else if (read == 0)
      break;
    else if (text.size() + read > NET_REPLY_CAP)
      ok = false;
    else
      text.append(buffer, read);
  }
  // Closed by hand because Session knows only its own two handles, and its destructor closes the
  // connection when this function returns.
  InternetCloseHandle(request);
  // A transfer can succeed and still deliver a server's error page, so the text itself is
  // searched. `*reply` is left as it was on failure.
  if (!ok || Contains(text, "CGI Error") || Contains(text, "!DOCTYPE HTML PUBLIC")) return false;
  *reply = std::move(text);
  return true;
}

// The value of `variable` in a reply: after the next "=", blanks skipped, up
// to the next ";".
bool ReplyValue(const std::string& reply, const char* variable, char** value) {
  size_t at = reply.find(variable);
  if (at == std::string::npos) return false;
  size_t equals = reply.find('=', at + std::strlen(variable));
  if (equals == std::string::npos) return false;
  size_t start = equals + 1;
  while (start < reply.size() && reply[start] == ' ') ++start;
  // Without a ";" the value runs to the end of the reply. It may be empty, and the caller frees
  // the copy.
  size_t end = reply.find(';', start);
  std::string text =
      reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
  *value = strdup(text.c_str());
  return *value != nullptr;
}

// The redline directory a server names must be on the document's server
// (scheme, host and port), or an FTP folder on the document's host at the
// FTP port: the server's value selects FTP or HTTP for the upload.
bool DirectoryOnDocumentServer(const char* directory, const std::string& document) {
  if (NET_OnDocumentServer(directory, document.c_str())) return true;
  InetAddress folder, server;
  return InetJudgeAddress(directory, nullptr, INET_ADDR_WEB_OR_FTP | INET_ADDR_NO_USER, &folder) ==
             INET_ADDR_OK &&
         InetJudgeAddress(document.c_str(), nullptr, 0, &server) == INET_ADDR_OK &&
         folder.scheme == "ftp" && folder.port == INTERNET_DEFAULT_FTP_PORT &&
         folder.host == server.host;
}

bool ReadFile(const char* path, std::string* data) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, n);
  // fread returns 0 at the end of the file as well as on an error; ferror tells the two apart.
  // After an error `data` may hold the part read so far.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

// Fetches `query` from the current request's server and turns the reply into a list of URLs. On
// success the caller owns the array and each string in it; on failure the outputs are not touched.
int NET_ListOp(NetStore* store, const char* query, char*** names, int* count) {
  NetRequest* request = store ? store->current : nullptr;
  if (!request || !query || !names || !count) return 0;
  if (!request->parts) NET_ParseUrl(request);
  Target target;
  std::string reply;
  bool ok = MakeTarget(request->parts, &target) && HttpGet(target, query, &reply);
  // From here on the target's login pointers are not to be used, as the parts they point into are
  // freed next. Only the origin is still needed, to filter the words.
  const std::string origin = target.origin;
  NET_FreeUrlParts(request);
  if (!ok) return 0;
  std::vector<char*> words;
  size_t at = 0;
  while ((at = reply.find_first_not_of(" ;\n\t\r", at)) != std::string::npos) {
    size_t end = reply.find_first_of(" ;\n\t\r", at);
    std::string word = reply.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // For the last word `end` is npos, and a search starting there finds nothing, which ends the
    // loop.
    at = end;
    // Only URLs on the document's own server are followed.
    if (!NET_OnDocumentServer(word.c_str(), origin.c_str())) continue;
    if (char* copy = strdup(word.c_str())) words.push_back(copy);
  }
  // The extra zeroed entry ends the list with a null pointer. It also keeps the array non-null
  // when no word passed the filter, which counts as success with a count of 0.
  char** list = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
  if (!list) {
    for (char* w : words) std::free(w);
    return 0;
  }
  for (size_t i = 0; i < words.size(); ++i) list[i] = words[i];
  *names = list;
  *count = static_cast<int>(words.size());
  return 1;
}

// Asks one of two server scripts, chosen by the variable's name; a name that belongs to neither
// gives 0. The request must already be parsed, and the value returned is freed by the caller.
int NET_LookupOp(NetStore* store, NetRequest* request, const char* variable, char** value) {
  (void)store;
  if (!request || !request->parts || !variable || !value) return 0;
  Target target;
  if (!MakeTarget(request->parts, &target)) return 0;
  std::string reply;
  if (std::strcmp(variable, "PICTORA_REDLINE") == 0) {
    std::string object = "/cgi-bin/redldir.pl";
    if (const char* path = request->parts->path) {
      std::string directory = path;
      // Cuts the file name off and keeps the folder. For "docs/a%20b/x.cgm" the folder becomes
      // "docs/a b" and is sent as "docs/a%20b". Without the unescaping, the "%" would be encoded a
      // second time, as "a%2520b".
      size_t slash = directory.rfind('/');
      // The folder as named, not as escaped in the address.
      directory =
          slash == std::string::npos ? std::string() : InetUnescape(directory.substr(0, slash));
      object.append("?").append(Encode(directory, true));
    }
    if (HttpGet(target, object, &reply) && ReplyValue(reply, variable, value)) return 1;
  }
  bool decoration = std::strcmp(variable, "PICTORA_DECORATION") == 0;
  // A redline lookup that failed above also ends here with 0, since its name is neither of these
  // two.
  if (!decoration && std::strcmp(variable, "PICTORA_SYMBOL") != 0) return 0;
  if (!HttpGet(target, "/cgi-bin/symdir.pl", &reply)) return 0;
  if (ReplyValue(reply, variable, value)) return 1;
  // A server that names no decoration directory has its symbol directory used instead, taken from
  // the same reply without a second request.
  return decoration && ReplyValue(reply, "PICTORA_SYMBOL", value) ? 1 : 0;
}

int NET_NotifyOp(NetStore* store) {
  NetRequest* request = store ? store->current : nullptr;
  if (!request || !request->url) return 0;
  // The notice goes to the document's web server when the document came
  // from one; otherwise to the upload's host over HTTP.
  NetRequest* server = nullptr;
  const NetRequest* document = Redlines().document;
  InetAddress docAddress;
  // The address is judged without its login, and the copy is freed as soon as the verdict is in.
  char* docText = document && document->url ? NET_UrlWithoutCredentials(document->url) : nullptr;
  const bool webDocument =
      docText && InetJudgeAddress(docText, nullptr, INET_ADDR_WEB, &docAddress) == INET_ADDR_OK;
  std::free(docText);
  if (webDocument) {
    // Built from the full URL, so a login in the document's address is still there for the request
    // to the script.
    server = NET_NewRequest(document->url);
  } else {
    server = NET_NewRequest(request->url);
  }
  if (!server || !NET_ParseUrl(server)) {
    NET_FreeRequest(server);
    return 0;
  }
  NetUrlParts* p = server->parts;
  if (p->scheme && Lower(p->scheme) != "https" && Lower(p->scheme) != "http") {
    std::free(p->scheme);
    p->scheme = strdup("http");
    p->port = 0;
  }
  Target target;
  char* clean = NET_UrlWithoutCredentials(request->url);
  std::string reply;
  // The uploaded file's address goes into the query without its login, so the script and its logs
  // do not receive the password.
  bool ok = clean && MakeTarget(p, &target) &&
            HttpGet(target, std::string("/cgi-bin/redlnotify.pl?") + Encode(clean, false), &reply);
  std::free(clean);
  // Freed only after the GET, because the target borrows the user and password from this request's
  // parts.
  NET_FreeRequest(server);
  return ok ? 1 : 0;
}

// Sends the current request's local file to its URL, by FTP or by an HTTP POST as the scheme
// decides. The parts are freed before returning on every path that parsed them.
int NET_UploadOp(NetStore* store) {
  NetRequest* request = store ? store->current : nullptr;
  if (!request || !request->localPath) return 0;
  NET_ParseUrl(request);
  Target target;
  bool ok = MakeTarget(request->parts, &target) && request->parts->path;
  if (ok) {
    struct stat st;
    // An empty file or anything but a regular one is turned down before a connection is opened.
    if (stat(request->localPath, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) ok = false;
  }
  if (ok) {
    // The block ends the session's life here, so its handles are closed before the parts are
    // freed.
    Session s;
    ok = s.Connect(target);
    if (ok && target.service == INTERNET_SERVICE_FTP) {
      ok = FtpPutFileA(s.connection, request->localPath, request->parts->path,
                       FTP_TRANSFER_TYPE_BINARY, 0);
      if (!ok) KeepFailure();
    } else if (ok) {
      // HTTP: the file's bytes are the body of a POST to the target.
      std::string body;
      // The whole file is held in memory, because the body is handed over in a single call.
      ok = ReadFile(request->localPath, &body);
      DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | (target.secure ? INTERNET_FLAG_SECURE : 0);
      HINTERNET post = ok ? HttpOpenRequestA(s.connection, "POST",
                                             (std::string("/") + request->parts->path).c_str(),
                                             "HTTP/1.0", nullptr, nullptr, flags, 0)
                          : nullptr;
      // The header length 0xFFFFFFFF is the API's -1: the header text is zero-terminated and its
      // length is to be measured.
      ok = post && HttpSendRequestA(post, "Content-Type: application/octet-stream", 0xFFFFFFFF,
                                    body.data(), static_cast<DWORD>(body.size()));
      // The error has to be kept before the next line closes the handle. Without a handle there
      // was no send to report.
      if (post && !ok) KeepFailure();
      if (post) InternetCloseHandle(post);
    }
  }
  NET_FreeUrlParts(request);
  return ok ? 1 : 0;
}

namespace {
// Describes the latest NET_DownloadUrl call alone: cleared at its start and set when the transfer
// stalled or was cancelled.
bool g_downloadStopped = false;
}

int NET_LastDownloadStopped(void) {
  return g_downloadStopped ? 1 : 0;
}

// Two addresses match when InetSameServer accepts both. `url` is held to the stricter rule, web or
// FTP and without a user, while `document` is judged without flags. A null on either side gives 0,
// never a match.
int NET_OnDocumentServer(const char* url, const char* document) {
  InetAddress address, server;
  return url && document &&
                 InetJudgeAddress(url, nullptr, INET_ADDR_WEB_OR_FTP | INET_ADDR_NO_USER,
                                  &address) == INET_ADDR_OK &&
                 InetJudgeAddress(document, nullptr, 0, &server) == INET_ADDR_OK &&
                 InetSameServer(address, server)
             ? 1
             : 0;
}

// Has the shape of a hop check: null lets the redirect pass, and a text refuses it and becomes the
// reason. `document` must point to a zero-terminated address, as Session::Connect supplies.
const char* NET_HopOnHost(const char* url, void* document) {
  return NET_OnDocumentServer(url, static_cast<const char*>(document))
             ? nullptr
             : "is not on the document's server (its scheme, host and port)";
}

// Gives the end of a sentence, and the caller puts the subject in front. A refusal takes
// precedence over the error code, being more exact. With the verb "uploaded" and no code the words
// are "could not be uploaded."
std::string NET_LastFailure(const char* verb) {
  const Failure& f = LastFailure();
  if (!f.refusal.empty()) return f.refusal + ".";
  std::string words = std::string("could not be ") + (verb ? verb : "fetched") + ".";
  if (const char* text = f.code ? InetErrorText(f.code) : nullptr) words.append(" ").append(text);
  return words;
}

// Writes a file, web or FTP address to `localPath`. The single `ok` runs through all steps, so the
// first failure turns the later ones into no-ops while the clean-up still happens.
int NET_DownloadUrl(const char* localPath, const char* url, NetHopCheck hopCheck, void* hopData) {
  g_downloadStopped = false;
  LastFailure() = Failure{};
  if (!localPath || !url) return 0;
  NetRequest* request = NET_NewRequest(url);
  if (!request || !NET_ParseUrl(request) || !request->parts->scheme) {
    NET_FreeRequest(request);
    return 0;
  }
  NetUrlParts* p = request->parts;
  std::string scheme = Lower(p->scheme);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and 0600
  // keeps a new file to its owner. An existing file is emptied here, before the transfer, so a
  // failed call can leave it empty or partly written.
  int out = open(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  // write may take fewer bytes than offered, so the loop goes on with the rest. A failure clears
  // `ok`, which also stops the loop that reads from the network.
  auto write_all = [&](const char* data, size_t size) {
    while (ok && size > 0) {
      ssize_t n = write(out, data, size);
      if (n <= 0)
        ok = false;
      else
        data += n, size -= static_cast<size_t>(n);
    }
  };
  if (ok && scheme == "file") {
    // file:///path names a local file, taken without unescaping.
    std::string text = url;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::string path = text.substr(std::strlen("file://"));
    if (path.rfind("localhost/", 0) == 0) path.erase(0, std::strlen("localhost"));
    struct stat st;
    std::string data;
    // The file type is checked before reading, so a directory, device or pipe is not opened. If a
    // test fails, `ok` is false and write_all writes nothing.
    ok = text.rfind("file://", 0) == 0 && !path.empty() && path[0] == '/' &&
         stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadFile(path.c_str(), &data);
    write_all(data.data(), data.size());
  } else if (ok) {
    // The address as judged, which is what is sent, with the login put in
    // its authority.
    std::string text = url;
    // The fragment is for the reader of a document and is not sent. The "#" is searched from the
    // "://" on, or from the start if there is none.
    const size_t authority = text.find("://");
    text.erase(
        std::min(text.size(), text.find('#', authority == std::string::npos ? 0 : authority)));
    InetAddress address;
    const int verdict =
        InetJudgeAddress(text.c_str(), nullptr, INET_ADDR_WEB_OR_FTP | INET_ADDR_NO_USER, &address);
    ok = verdict == INET_ADDR_OK;
    if (!ok) {
      LastFailure().code = ERROR_INTERNET_INVALID_URL;
      LastFailure().refusal = std::string("is refused: ") + InetAddressVerdictText(verdict);
    }
    std::string full = ok ? InetAddressWithLogin(address, p->user, p->password) : std::string();
    HINTERNET session =
        ok ? InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0) : nullptr;
    if (session && hopCheck) InetSetHopCheck(session, hopCheck, hopData);
    HINTERNET file = session ? InternetOpenUrlA(session, full.c_str(), nullptr, 0,
                                                INTERNET_FLAG_TRANSFER_BINARY, 1)
                             : nullptr;
    // This string can contain the password, so its bytes are overwritten once the open call is
    // done with it.
    explicit_bzero(full.data(), full.size());
    ok = file != nullptr;
    // A refused address opens no session, so the reason stored above is not replaced by an
    // unrelated last error.
    if (session && !ok) KeepFailure();
    char buffer[4096];
    while (ok) {
      DWORD read = 0;
      if (!InternetReadFile(file, buffer, sizeof buffer, &read))
        ok = false;
      else if (read == 0)
        break;
      else
        write_all(buffer, read);
    }
    // Read before the handles are closed, since closing can change the last error.
    const DWORD why = ok ? 0 : GetLastError();
    if (file) InternetCloseHandle(file);
    if (session) InternetCloseHandle(session);
    // A transfer that stalled or was cancelled is reported here, once.
    if (why == ERROR_INTERNET_STALLED || why == ERROR_INTERNET_OPERATION_CANCELLED) {
      g_downloadStopped = true;
      WSYS_MessageBox(nullptr, InetErrorText(why), "Fetching File", 0);
    }
  }
  // close can report a write error that was held back until now, so its result counts too.
  if (out >= 0 && close(out) != 0) ok = false;
  NET_FreeRequest(request);
  return ok ? 1 : 0;
}

char* NET_BuildListQuery(const char* user, const char* documentUrl) {
  char* clean = NET_UrlWithoutCredentials(documentUrl ? documentUrl : "");
  if (!clean) return nullptr;
  std::string query = std::string("?").append(Encode(user ? user : "", false));
  query.append("&").append(Encode(clean, false));
  std::free(clean);
  return strdup(query.c_str());
}

int NET_InitRedlineState(void) {
  NET_ResetRedlineState();
  return 1;
}

// Forgets document and directory together, because the directory was reported for that document's
// server.
void NET_ResetRedlineState(void) {
  NET_FreeDocumentUrl();
  Redlines().redlineDirectory.clear();
  Redlines().haveDirectory = false;
}

// The stored request is freed before the copy is made, so `request` must not be the pointer that
// NET_GetDocumentUrl returned. A null simply clears the document.
void NET_SetDocumentUrl(const NetRequest* request) {
  NET_FreeDocumentUrl();
  if (request) NET_CopyRequest(&Redlines().document, request, 0);
}

// Borrowed: valid until the document is next set, freed or reset.
const NetRequest* NET_GetDocumentUrl(void) {
  return Redlines().document;
}

void NET_FreeDocumentUrl(void) {
  NET_FreeRequest(Redlines().document);
  // Cleared so that later callers see "no document" and not a freed request.
  Redlines().document = nullptr;
}

// Null until a server has named a directory. The pointer leads into the stored string and does not
// survive a reset or the next lookup.
const char* NET_GetRedlineDirectory(void) {
  return Redlines().haveDirectory ? Redlines().redlineDirectory.c_str() : nullptr;
}

int NET_BuildRedlineUploadUrl(NetStore* store) {
  RedlineModule& m = Redlines();
  if (!store || !m.document || !m.document->url) return 0;
  NetRequest* request = nullptr;
  if (!NET_CopyRequest(&request, m.document, 0)) return 0;
  // The store holds the request from here on, so the failure paths below drop it by clearing the
  // current request and do not free it themselves.
  NET_SetCurrentRequest(store, request);
  if (!NET_ParseUrl(request) || !request->parts->host || !request->parts->path) {
    NET_SetCurrentRequest(store, nullptr);
    return 0;
  }
  // Taken now, while the request still has the document's URL; that URL is replaced below by the
  // upload's.
  char* document = NET_UrlWithoutCredentials(request->url);
  const std::string documentUrl = document ? document : "";
  std::free(document);
  std::string user;
  // The name comes from the login in the URL, else from the system's user, else it is "unknown",
  // so the file name always has a first part.
  if (request->parts->user && *request->parts->user) {
    user = request->parts->user;
  } else if (char* login = UT_GetUserName()) {
    user = login;
    std::free(login);
  }
  if (user.empty()) user = "unknown";
  char* base = nullptr;
  UT_SplitPath(request->parts->path, nullptr, &base, nullptr);
  std::string name = base ? base : "";
  std::free(base);
  // The name parts become one file name in the server's folder.
  for (std::string* part : {&user, &name}) {
    for (char& c : *part) {
      if (c == '/' || c == '\\' || c == '#' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
  }
  // The lookup's query carries the document's folder.
  char* value = nullptr;
  int found = NET_LookupVariable(store, "PICTORA_REDLINE", &value);
  bool ok = found && value && DirectoryOnDocumentServer(value, documentUrl);
  if (found && value && !ok)
    LastFailure().refusal = "is refused: the server named the redline folder '" +
                            InetShownAddress(value) + "', which is not on the document's server";
  // Kept even when the folder was refused, so NET_GetRedlineDirectory tells what the server named
  // and not that it was accepted.
  if (found && value) {
    m.redlineDirectory = value;
    m.haveDirectory = true;
  }
  if (ok) {
    std::string target = value;
    if (target.empty() || target.back() != '/') target += '/';
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%ld", static_cast<long>(std::time(nullptr)));
    target += user + "_" + seconds + "_" + name + ".cgm";
    char* copy = strdup(target.c_str());
    // The old URL is freed only once its replacement exists, so the request is never left pointing
    // at freed memory.
    if (copy) {
      std::free(request->url);
      request->url = copy;
    }
    ok = copy != nullptr;
  }
  std::free(value);
  // These parts still describe the document. Dropping them makes the upload parse the new URL.
  NET_FreeUrlParts(request);
  if (!ok) NET_SetCurrentRequest(store, nullptr);
  return ok ? 1 : 0;
}

// Uploads to `url`, or to a target built from the stored document when it is null. Returns 1 only
// after both the upload and the notice succeeded.
int NET_RunRedlineUpload(NetStore* store, const char* url, const char* localPath) {
  if (!store || !localPath) return 0;
  if (url) {
    NetRequest* request = NET_NewRequest(url);
    if (!request) return 0;
    NET_SetCurrentRequest(store, request);
  } else if (!NET_BuildRedlineUploadUrl(store)) {
    return 0;
  }
  NetRequest* request = store->current;
  // A request copied from the document may already carry a local path, which is released before it
  // is replaced.
  std::free(request->localPath);
  request->localPath = strdup(localPath);
  // The order matters: the notice names a file that must already be on the server, so it is not
  // sent after a failed upload. A failed notice also counts as failure and leaves the local file
  // in place.
  int ok = request->localPath && NET_UploadFile(store) == 1 && NET_NotifyServer(store) == 1;
  // Cleared on success and failure alike, so a later operation does not pick up this upload's
  // request.
  NET_SetCurrentRequest(store, nullptr);
  // The local file is the only copy until the server has it and knows it.
  if (ok) unlink(localPath);
  return ok ? 1 : 0;
}
