// The browser side of plotwing: it loads the plug-in library, hands it the
// browser's function table, makes the page's window and the plug-in's child
// window, delivers the document as a stream (a local file by its "file://"
// URL, a web address first downloaded), streams URLs asked for without a
// target back in, stands in for the page's Java applet, and prints host
// lines for replies, Java events, writes, URL requests and message boxes.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <glib.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_handshake.h"
#include "platform/inet/inet_address.h"
#include "platform/inet/inet_api.h"
#include "platform/npapi/jri.h"
#include "platform/npapi/npapi.h"
#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_gtk_loader.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_sockets.h"
#include "platform/win32/win_window.h"
#include "tools/host/host.h"
#include "tools/host/host_png.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultUserAgent[] = "Mozilla/4.0 (X11; Linux) plotwing-host/1.0";
const char kMimeType[] = "image/cgm";
constexpr UINT kStdinMessage = WM_APP + 1;

void Diagnostic(const std::string& text) {
  std::fprintf(stderr, "[plotwing] ***%s***\n", text.c_str());
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsWebUrl(const std::string& text) {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

// What is wrong with a document that is no web address, as the user is
// told: "" for a regular file. An address of another scheme than http,
// https and file is named as such, a folder as a folder.
std::string LocalProblem(const std::string& document, const std::string& path) {
  const size_t scheme = document.find("://");
  if (scheme != std::string::npos && scheme > 0 && !StartsWithNoCase(document, "file://") &&
      document.find_first_of("/\\") == scheme + 1)
    return document + ": the " + document.substr(0, scheme) +
           " scheme is not supported; give an http, https or file address, or a path";
  std::error_code error;
  if (fs::is_regular_file(path, error)) return "";
  if (fs::is_directory(path, error)) return path + " is a folder, not a CGM file: name a drawing in it";
  return fs::exists(path, error) ? path + " is not a CGM file" : "no such file: " + path;
}

// ---- The Java runtime stand-in ---------------------------------------------
// Classes and the applet live until the host ends; strings are local: they
// go when the call into the plug-in that made them returns. References are
// their addresses.

struct JavaObject {
  enum Kind { Class, Applet, String } kind;
  std::string text;  // class name or string value
  int peer = 0;      // applet: its plug-in instance number, 0 while not tied
};

const char* const kRarazuMethods[] = {
    "ZXCommand",        "init",           "cursorenter",         "button1release",
    "cursorexit",       "button1press",   "MouseMove",           "cursorentergroup",
    "button1releasegroup", "cursorexitgroup", "button1pressgroup", "button2releasegroup",
    "button2pressgroup", "<init>"};
const char* const kPluginMethods[] = {"getPeer", "init", "destroy", "isActive", "getWindow",
                                      "<init>"};

struct Browser {
  HostOptions options;
  FILE* out = nullptr;
  void* library = nullptr;
  NPPluginFuncs plugin{};
  NPNetscapeFuncs funcs{};
  NPP_t instance{};
  bool instance_live = false;
  HWND frame = nullptr;
  HWND page = nullptr;
  bool windowed = false;
  bool quit = false;
  std::string user_agent;
  std::string document_url;
  fs::path temp_dir;
  int downloads = 0;
  // URLs asked for without a target, streamed back once the call returns.
  std::deque<std::string> stream_back;
  // The address and local file being handed to the plug-in, and whether it
  // asked the browser to open that same file instead: it cannot show it.
  std::string delivering_url, delivering_path;
  bool handed_back = false;
  // The API links the page asked for were looked at once they started;
  // the first that could not be made, "" when none.
  bool links_checked = false;
  std::string missing_link;
  // An instance answered its end with an error: it kept mark-up it could
  // not save.
  bool unsaved = false;
  // The plug-in's message that it could not open what it was handed.
  std::string open_failure;
  // Command lines from standard input in the windowed loop.
  std::deque<std::string> stdin_lines;
  std::string stdin_partial;
  // Headless: standard input is being read (its commands may run while a
  // download waits), and its end has come.
  bool stdin_live = false;
  bool stdin_done = false;
  bool in_wait = false;
  // A kStdinMessage waits in the queue for the lines read.
  bool stdin_posted = false;
  // The window's watch of standard input (0 once its end removed it).
  guint stdin_watch = 0;
  // A command of standard input runs: the lines after it wait until it has
  // answered, so that the replies come in the order of the commands.
  bool stdin_command = false;
  // Java.
  JRIEnvInterface java_table{};
  JRIEnv java_env{};
  std::deque<JavaObject> objects;
  std::deque<JavaObject> strings;  // local references of the calls in progress
  JavaObject* applet = nullptr;
  std::vector<std::string> method_names;
  int global_refs = 0;
  JRINativeStub zxcommand = nullptr;
  // Scripted input: the time of the last event, whether a script is
  // queued, the left button's state and the pointer's last point.
  long input_clock = -1;
  bool scripted = false;
  bool button_down = false;
  int pointer_x = -1, pointer_y = -1;
  // No user answers this run (headless, or a window saved and closed after
  // its actions): waits and questions end for want of input.
  bool input_ended = false;
  // The backend's own table (its native boxes and menus), and how many
  // --popup answers wait for a menu.
  WinBackend native{};
  int popup_answers = 0;
};

Browser* g_browser = nullptr;

void HostLine(const std::string& line) {
  std::fputs(line.c_str(), g_browser->out);
  std::fputc('\n', g_browser->out);
  std::fflush(g_browser->out);
}

JavaObject* Obj(jref ref) {
  return static_cast<JavaObject*>(ref);
}

jref NewObject(JavaObject::Kind kind, std::string text) {
  auto& list = kind == JavaObject::String ? g_browser->strings : g_browser->objects;
  list.push_back({kind, std::move(text)});
  return &list.back();
}

// The strings made from here to the end of the scope (a call into the
// plug-in and what the host does with its answer) are freed there, so that
// a run of any length keeps no more than the calls in progress hold.
struct LocalStrings {
  size_t mark = g_browser->strings.size();
  ~LocalStrings() { g_browser->strings.resize(mark); }
};

jclass JavaFindClass(JRIEnv*, const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "Rarazu") != 0 && std::strcmp(name, "netscape/plugin/Plugin") != 0)
    return nullptr;
  for (JavaObject& o : g_browser->objects) {
    if (o.kind == JavaObject::Class && o.text == name) return &o;
  }
  return NewObject(JavaObject::Class, name);
}

void JavaThrowNew(JRIEnv*, jclass, const char* message) {
  Diagnostic(std::string("Java exception: ") + (message ? message : ""));
}

jglobal JavaNewGlobalRef(JRIEnv*, jref ref) {
  if (ref != nullptr) ++g_browser->global_refs;
  return ref;
}
void JavaDisposeGlobalRef(JRIEnv*, jglobal global) {
  if (global != nullptr) --g_browser->global_refs;
}
jref JavaGetGlobalRef(JRIEnv*, jglobal global) {
  return global;
}

int NameId(const std::string& name) {
  auto& names = g_browser->method_names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  names.push_back(name);
  return static_cast<int>(names.size() - 1);
}

JRIMethodID JavaGetMethodID(JRIEnv*, jclass clazz, const char* name, const char*) {
  if (clazz == nullptr || name == nullptr) return -1;
  bool rarazu = Obj(clazz)->text == "Rarazu";
  const char* const* first = rarazu ? std::begin(kRarazuMethods) : std::begin(kPluginMethods);
  const char* const* last = rarazu ? std::end(kRarazuMethods) : std::end(kPluginMethods);
  for (const char* const* m = first; m != last; ++m) {
    if (std::strcmp(*m, name) == 0) return NameId(name);
  }
  return -1;
}

JRIFieldID JavaGetFieldID(JRIEnv*, jclass clazz, const char* name, const char*) {
  if (clazz == nullptr || name == nullptr) return -1;
  static const char* const kFields[] = {"win", "peer", "window"};
  for (const char* f : kFields) {
    if (std::strcmp(f, name) == 0) return NameId(std::string("field:") + name);
  }
  return -1;
}

// Calls on the applet: getPeer answers its instance; the event methods of
// the page print an event line and answer true.
void JavaCallMethod(JRIEnv*, jref object, JRIMethodID method, const JRIValue* args, int count,
                    JRIValue* result) {
  if (result != nullptr) result->l = nullptr;
  if (object == nullptr || method < 0 ||
      static_cast<size_t>(method) >= g_browser->method_names.size())
    return;
  const std::string& name = g_browser->method_names[method];
  JavaObject* target = Obj(object);
  if (name == "getPeer") {
    if (result != nullptr) result->i = target->kind == JavaObject::Applet ? target->peer : 0;
    return;
  }
  if (name == "init" || name == "destroy" || name == "isActive" || name == "getWindow" ||
      name == "<init>" || name == "ZXCommand")
    return;
  std::string line = "event " + name;
  if (count > 0) line += " " + std::to_string(args[0].i);
  for (int i = 1; i < count; ++i) {
    JavaObject* s = Obj(args[i].l);
    line += " ";
    line += s == nullptr ? std::string("null") : HOST_Quote(s->text);
  }
  HostLine(line);
  if (result != nullptr) result->z = 1;
}

jstring JavaNewStringUTF(JRIEnv*, const char* utf, uint32_t length) {
  return NewObject(JavaObject::String, utf == nullptr ? std::string() : std::string(utf, length));
}

const char* JavaGetStringUTFChars(JRIEnv*, jstring string) {
  return string == nullptr ? nullptr : Obj(string)->text.c_str();
}

// ---- Fetching ----------------------------------------------------------------

bool MakeTempDir(Browser& b) {
  if (!b.temp_dir.empty()) return true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/plotwing-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;  // mode 0700
  b.temp_dir = name.data();
  return true;
}

// Tells the user what is wrong with the input: a diagnostic on standard
// error and a message box (a box line when headless).
void ReportBadInput(const std::string& text) {
  Diagnostic(text);
  MessageBoxA(g_browser->frame, text.c_str(), "plotwing", MB_OK | MB_ICONERROR);
}

// How an address is named to the user: a file URL as its path, a web
// address without its password.
std::string Shown(const std::string& url) {
  if (StartsWithNoCase(url, "file://")) return InetUnescape(url.substr(7));
  return HOST_MaskUrl(url);
}

const char* ReasonPhrase(DWORD status) {
  static const std::pair<DWORD, const char*> kPhrases[] = {{400, "Bad Request"},
                                                           {401, "Unauthorized"},
                                                           {403, "Forbidden"},
                                                           {404, "Not Found"},
                                                           {405, "Method Not Allowed"},
                                                           {406, "Not Acceptable"},
                                                           {407, "Proxy Authentication Required"},
                                                           {408, "Request Timeout"},
                                                           {410, "Gone"},
                                                           {413, "Content Too Large"},
                                                           {414, "URI Too Long"},
                                                           {429, "Too Many Requests"},
                                                           {500, "Internal Server Error"},
                                                           {501, "Not Implemented"},
                                                           {502, "Bad Gateway"},
                                                           {503, "Service Unavailable"},
                                                           {504, "Gateway Timeout"}};
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return nullptr;
}

// Why a download failed, in words: the server's HTTP status, the server
// that could not be reached, or the layer's text for the error.
std::string FetchFailure(const std::string& url, DWORD error) {
  const std::string shown = HOST_MaskUrl(url);
  if (error == ERROR_INTERNET_HTTP_STATUS && InetLastHttpStatus() != 0) {
    const DWORD status = InetLastHttpStatus();
    const char* phrase = ReasonPhrase(status);
    return "HTTP " + std::to_string(status) + (phrase ? std::string(" ") + phrase : "") + ": " +
           shown;
  }
  DWORD service = 0;
  char server[256];
  char object[2048];
  INTERNET_PORT port = 0;
  if (error == ERROR_INTERNET_CANNOT_CONNECT &&
      InetParseUrl(url.c_str(), &service, server, sizeof server, object, sizeof object, &port))
    return "cannot connect to " + std::string(server) + ":" + std::to_string(port);
  const char* text = InetErrorText(error);
  return "cannot fetch " + shown + (text ? std::string(": ") + text : std::string());
}

// Downloads an http(s) URL into the private folder; the local path, or ""
// after telling the user why not.
std::string Download(Browser& b, const std::string& url) {
  if (!MakeTempDir(b)) {
    Diagnostic("cannot make a download folder");
    return "";
  }
  fs::path target = b.temp_dir / (std::to_string(++b.downloads) + "-" + HOST_DownloadName(url));
  HINTERNET session = InternetOpenA(b.user_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                    nullptr, 0);
  HINTERNET file = session ? InternetOpenUrlA(session, url.c_str(), nullptr, 0,
                                              INTERNET_FLAG_RELOAD, 0)
                           : nullptr;
  bool ok = file != nullptr;
  if (ok) {
    std::ofstream stream(target, std::ios::binary);
    char buffer[65536];
    DWORD got = 0;
    while (ok && stream) {
      ok = InternetReadFile(file, buffer, sizeof buffer, &got) != FALSE;
      if (!ok || got == 0) break;
      stream.write(buffer, got);
    }
    ok = ok && static_cast<bool>(stream);
  }
  DWORD error = GetLastError();
  if (file != nullptr) InternetCloseHandle(file);
  if (session != nullptr) InternetCloseHandle(session);
  if (!ok) {
    std::error_code ignored;
    fs::remove(target, ignored);
    ReportBadInput(FetchFailure(url, error));
    return "";
  }
  return target.string();
}

// The local file of a document given as a path, a "file:" URL or a web URL.
std::string LocalFile(Browser& b, const std::string& url) {
  if (IsWebUrl(url)) return Download(b, url);
  std::string path = url;
  if (StartsWithNoCase(url, "file://")) path = InetUnescape(url.substr(7));
  const std::string problem = LocalProblem(url, path);
  if (!problem.empty()) {
    ReportBadInput(problem);
    return "";
  }
  std::error_code error;
  return fs::absolute(path, error).lexically_normal().string();
}

// An address the plug-in asked for, against the document's own: absolute
// addresses as they are, a path from the root ("/...") on the document's
// server or in the file system, others beside the document. "" when there
// is nothing to resolve against.
std::string ResolveAddress(const std::string& document, const std::string& address) {
  if (IsWebUrl(address) || StartsWithNoCase(address, "file:")) return address;
  if (!address.empty() && address[0] == '/') {
    if (!IsWebUrl(document)) return HOST_FileUrl(address);
    size_t host = document.find("://") + 3;
    size_t root = document.find('/', host);
    return document.substr(0, root == std::string::npos ? document.size() : root) + address;
  }
  size_t slash = document.rfind('/');
  if (slash == std::string::npos) return "";
  return document.substr(0, slash + 1) + address;
}

// ---- The browser's function table ------------------------------------------

NPError BrowserGetURL(NPP, const char* url, const char* target) {
  if (url == nullptr) return NPERR_GENERIC_ERROR;
  std::string frame = "null";
  if (target != nullptr) {
    frame = target;
    bool plain = !frame.empty();
    for (unsigned char c : frame) plain = plain && (std::isalnum(c) || c == '_' || c == '-' || c == '.');
    if (!plain) frame = HOST_Quote(target);
  }
  HostLine("geturl " + frame + " " + HOST_Quote(url));
  Browser& b = *g_browser;
  const std::string address = ResolveAddress(b.document_url, url);
  // The file being handed over, given back: the plug-in cannot show it, and
  // neither can this browser.
  if (!b.delivering_path.empty() &&
      (url == b.delivering_path || address == b.delivering_url ||
       (StartsWithNoCase(address, "file://") && Shown(address) == b.delivering_path))) {
    b.handed_back = true;
    return NPERR_NO_ERROR;
  }
  if (target == nullptr) {
    if (address.empty()) return NPERR_GENERIC_ERROR;
    b.stream_back.push_back(address);
  }
  return NPERR_NO_ERROR;
}

int32_t BrowserWrite(NPP, NPStream*, int32_t length, void* buffer) {
  if (length < 0 || (length > 0 && buffer == nullptr)) return -1;
  HostLine("write " + HOST_Quote(std::string_view(static_cast<const char*>(buffer), length)));
  return length;
}

const char* BrowserUserAgent(NPP) {
  return g_browser->user_agent.c_str();
}

void BrowserStatus(NPP, const char* message) {
  if (message != nullptr) std::fprintf(stderr, "[plotwing] status: %s\n", message);
}

void* BrowserMemAlloc(uint32_t size) {
  return std::malloc(size);
}
void BrowserMemFree(void* p) {
  std::free(p);
}

JRIEnv* BrowserGetJavaEnv() {
  return &g_browser->java_env;
}

jref BrowserGetJavaPeer(NPP instance) {
  if (instance == nullptr || instance != &g_browser->instance) return nullptr;
  return g_browser->applet;
}

// ---- Links -------------------------------------------------------------------

// The local or the peer's port of a socket on the loopback address; -1 when
// it has none.
int LoopbackPort(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.sin_family != AF_INET || (ntohl(address.sin_addr.s_addr) >> 24) != 127)
    return -1;
  return ntohs(address.sin_port);
}

// Looks, once, at the API links the page asked for, right after the plug-in
// started them and before any notice of their sockets is handled: a server
// listens on its port (any port for 0), a client is connected to its port.
// The first link that could not be made is told on standard error.
void CheckLinks(Browser& b) {
  if (b.links_checked) return;
  b.links_checked = true;
  const std::vector<int> watched = WinSocketWatchedDescriptors();
  for (const auto& [name, value] : b.options.attributes) {
    if (name != "server" && name != "client") continue;
    const int port = std::atoi(value.c_str());
    bool made = false;
    for (int fd : watched) {
      int listening = 0;
      socklen_t size = sizeof listening;
      if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0) continue;
      if (name == "server" && listening != 0) {
        const int local = LoopbackPort(fd, false);
        made = made || (local > 0 && (port == 0 || local == port));
      } else if (name == "client" && listening == 0) {
        made = made || LoopbackPort(fd, true) == port;
      }
    }
    if (made) continue;
    b.missing_link =
        name == "server"
            ? "no API link: cannot listen on 127.0.0.1 port " + value + " (is it in use?)"
            : "no API link: nothing on 127.0.0.1 port " + value +
                  " answered (is an API server listening there, with the same secret?)";
    Diagnostic(b.missing_link);
    return;
  }
}

// An API link needs the user's secret file: "" when it is usable, else why
// not (nothing can be linked then).
std::string ApiSecretProblem() {
  char path[PATH_MAX];
  if (!API_SecretFilePath(path, sizeof path))
    return "no API link: no secret file (neither XDG_CONFIG_HOME nor HOME is set)";
  char secret[API_SECRET_MAX + 1];
  const char* why = "no secret file";
  const bool usable = API_ReadSecretFile(path, secret, sizeof secret, &why) != 0;
  explicit_bzero(secret, sizeof secret);
  return usable ? std::string() : std::string("no API link: ") + why + " (" + path + ")";
}

// ---- Streams -------------------------------------------------------------------

// Hands a document to the instance: as a file when the plug-in asks for one,
// else its bytes through write-ready and write.
bool Deliver(Browser& b, const std::string& url, const std::string& path) {
  if (!b.instance_live) return false;
  b.delivering_url = url;
  b.delivering_path = path;
  b.handed_back = false;
  struct Done {
    Browser& b;
    ~Done() { b.delivering_url.clear(), b.delivering_path.clear(); }
  } done{b};
  NPStream stream{};
  stream.url = url.c_str();
  std::error_code error;
  auto size = fs::file_size(path, error);
  stream.end = error ? 0 : static_cast<uint32_t>(std::min<uintmax_t>(size, 0xFFFFFFFFu));
  uint16_t type = NP_NORMAL;
  std::string mime = kMimeType;
  if (b.plugin.newstream(&b.instance, mime.data(), &stream, 0, &type) != NPERR_NO_ERROR)
    return false;
  if (type == NP_ASFILE || type == NP_ASFILEONLY) {
    b.plugin.asfile(&b.instance, &stream, path.c_str());
    // The page's links start once its document is open.
    if (b.options.HasLinks()) CheckLinks(b);
  } else {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t offset = 0;
    while (offset < data.size()) {
      int32_t ready = b.plugin.writeready(&b.instance, &stream);
      if (ready <= 0) break;
      size_t piece = std::min<size_t>(static_cast<size_t>(ready), data.size() - offset);
      int32_t taken = b.plugin.write(&b.instance, &stream, static_cast<int32_t>(offset),
                                     static_cast<int32_t>(piece), data.data() + offset);
      if (taken <= 0) break;
      offset += static_cast<size_t>(taken);
    }
  }
  b.plugin.destroystream(&b.instance, &stream, NPRES_DONE);
  return true;
}

// The failure the plug-in reported while opening, on one line and naming
// the document as the user gave it (never the local copy of a download).
std::string OpenFailureLine(const std::string& text, const std::string& path,
                            const std::string& shown) {
  std::string line = text;
  for (size_t at = line.find(path); !path.empty() && at != std::string::npos;
       at = line.find(path, at + shown.size()))
    line.replace(at, path.size(), shown);
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
    line.replace(at, 1, ": ");
  if (line.find(shown) == std::string::npos) line = shown + ": " + line;
  return line;
}

// Delivers a fetched file; false after telling the user that it is no
// drawing (an empty file, or one the plug-in gave back) or that it could
// not be shown in full (the plug-in's box said why and where).
bool DeliverDrawing(Browser& b, const std::string& url, const std::string& path,
                    const std::string& shown) {
  std::error_code error;
  if (fs::file_size(path, error) == 0 && !error) {
    ReportBadInput(shown + " is not a CGM file");
    return false;
  }
  b.open_failure.clear();
  if (!Deliver(b, url, path)) return false;
  if (!b.open_failure.empty()) {
    Diagnostic(OpenFailureLine(b.open_failure, path, shown));
    b.open_failure.clear();
    return false;
  }
  if (!b.handed_back) return true;
  b.handed_back = false;
  ReportBadInput(shown + " is not a CGM file");
  return false;
}

// ---- The message loop -----------------------------------------------------------

void RunCommand(Browser& b, const std::string& text) {
  if (!b.instance_live || b.zxcommand == nullptr || b.applet == nullptr) {
    HostLine("reply \"\"");
    return;
  }
  LocalStrings frame;
  JRIValue args[2];
  args[0].l = b.applet;
  args[1].l = JavaNewStringUTF(&b.java_env, text.data(), static_cast<uint32_t>(text.size()));
  // Nobody answers a batch run: a wait the command cannot end is called off
  // (counted afresh for each command).
  if (b.input_ended) WinSetInputEnded(b.page, TRUE);
  JRIValue result{};
  b.zxcommand(&b.java_env, args, &result);
  if (WinScriptRanOut() > 0) Diagnostic("the input ran out while a command waited for it: " + text);
  const char* reply = JavaGetStringUTFChars(&b.java_env, result.l);
  HostLine("reply " + HOST_Quote(reply != nullptr ? reply : ""));
}

// Runs one command line of standard input; the lines that come while it
// runs (or waits) are kept for after it.
void RunStdinCommand(Browser& b, const std::string& line) {
  b.stdin_command = true;
  RunCommand(b, line);
  b.stdin_command = false;
}

// Runs the command lines that came on standard input, unless one of them is
// running already: that one's caller takes them in turn.
void RunStdinLines(Browser& b) {
  b.stdin_posted = false;
  if (b.stdin_command) return;
  while (!b.stdin_lines.empty() && !b.quit) {
    std::string line = std::move(b.stdin_lines.front());
    b.stdin_lines.pop_front();
    RunStdinCommand(b, line);
  }
}

void DispatchOne(Browser&, MSG& msg) {
  LocalStrings frame;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// Handles what is ready, streams back what was asked for, until nothing is
// left (a bounded number of rounds, so that a timer re-armed at once cannot
// keep the host here).
// Dispatches one waiting message; false when none waits or a quit came.
bool DispatchWaiting(Browser& b) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    b.quit = true;
    return false;
  }
  DispatchOne(b, msg);
  return true;
}

void PumpUntilIdle(Browser& b) {
  for (int round = 0; round < 100000 && !b.quit; ++round) {
    if (DispatchWaiting(b)) continue;
    if (b.quit) break;
    if (!b.stream_back.empty()) {
      std::string url = b.stream_back.front();
      b.stream_back.pop_front();
      std::string path = LocalFile(b, url);
      if (!path.empty()) DeliverDrawing(b, url, path, Shown(url));
      continue;
    }
    break;
  }
}

LRESULT FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Browser* b = g_browser;
  switch (message) {
    case WM_SIZE:
      if (b != nullptr && b->page != nullptr && b->instance_live && window == b->frame) {
        int width = LOWORD(lparam), height = HIWORD(lparam);
        MoveWindow(b->page, 0, 0, width, height, TRUE);
        NPWindow record{};
        record.window = b->page;
        record.width = static_cast<uint32_t>(width);
        record.height = static_cast<uint32_t>(height);
        record.type = 1;
        b->plugin.setwindow(&b->instance, &record);
      }
      return 0;
    case kStdinMessage:
      // Also while the plug-in waits for a transfer of its own: the page
      // goes on.
      if (b != nullptr && window == b->frame) RunStdinLines(*b);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (b != nullptr && window == b->frame) {
        b->frame = nullptr;
        b->page = nullptr;
        PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

// The structure view the plug-in hands over: a first record naming the
// request, then one record per node ("DEPTH KIND FLAGS ICON LABEL"), each
// ended by a NUL byte. Printed as a structure line and one node line per
// node.
void PrintStructureView(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->lpData == nullptr) return;
  const char* text = static_cast<const char*>(data->lpData);
  std::vector<std::string> records;
  size_t start = 0;
  for (size_t i = 0; i < data->cbData; ++i) {
    if (text[i] != '\0') continue;
    records.emplace_back(text + start, i - start);
    start = i + 1;
  }
  if (records.empty()) return;
  HostLine("structure " + records[0]);
  for (size_t r = 1; r < records.size(); ++r) {
    int depth = 0, kind = 0, icon = 0, used = 0;
    unsigned flags = 0;
    if (std::sscanf(records[r].c_str(), "%d %d %u %d %n", &depth, &kind, &flags, &icon, &used) < 4)
      continue;
    const char* kinds[] = {"sheet", "group", "?", "count"};
    std::string marks;
    const std::pair<unsigned, const char*> names[] = {
        {2, "new"}, {8, "changed"}, {4, "stale"}, {1, "selected"}};
    for (const auto& [bit, name] : names)
      if (flags & bit) marks += (marks.empty() ? "" : ",") + std::string(name);
    HostLine("node " + std::to_string(depth) + " " + (kind >= 0 && kind <= 3 ? kinds[kind] : "?") +
             " " + (marks.empty() ? "-" : marks) + " " + std::to_string(icon) + " " +
             HOST_Quote(records[r].substr(static_cast<size_t>(used))));
  }
}

LRESULT PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data != nullptr && data->dwData == 17) PrintStructureView(data);
    return 1;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The plug-in's boxes that say a document it was handed was not opened: a
// drawing whose reading stopped at damage, or a picture it cannot read.
bool IsOpenFailure(const char* caption, const char* text) {
  if (caption == nullptr || text == nullptr) return false;
  return (std::strcmp(caption, "Open CGM") == 0 && std::strncmp(text, "Can't open CGM file ", 20) == 0) ||
         std::strcmp(caption, "Open File") == 0;
}

// A dialog no one is shown is printed as a box line too.
void RecordDialog(HWND, const char* title, const char* text) {
  HostLine("box " + HOST_Quote(title ? title : "") + " " + HOST_Quote(text ? text : ""));
}

// Message boxes become box lines; a window someone sits at then shows the
// box, else it takes the scripted answer (its default button).
int RecordMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  HostLine("box " + HOST_Quote(caption ? caption : "") + " " + HOST_Quote(text ? text : ""));
  Browser& b = *g_browser;
  if (!b.delivering_path.empty() && b.open_failure.empty() && IsOpenFailure(caption, text))
    b.open_failure = text;
  if (b.windowed && !b.input_ended && b.native.message_box != nullptr)
    return b.native.message_box(owner, text, caption, type);
  return 0;
}

// Headless pop-up menus are printed, one menu line per entry, then take
// the backend's answer.
void PrintMenu(HMENU menu, int depth) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // A sub-menu's state carries its item count in the high byte.
    HMENU sub = GetSubMenu(menu, i);
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (sub != nullptr) state &= 0xFF;
    char label[256] = "";
    GetMenuStringA(menu, static_cast<UINT>(i), label, sizeof label, MF_BYPOSITION);
    std::string line = "menu " + std::to_string(depth) + " ";
    if (state & MF_SEPARATOR) {
      HostLine(line + "separator");
      continue;
    }
    line += sub != nullptr ? std::string("submenu")
                           : std::to_string(GetMenuItemID(menu, i));
    line += (state & (MF_GRAYED | MF_DISABLED)) ? " grayed" : " enabled";
    if (state & MF_CHECKED) line += " checked";
    HostLine(line + " " + HOST_Quote(label));
    if (sub != nullptr) PrintMenu(sub, depth + 1);
  }
}

int RecordPopup(HMENU menu, int x, int y, HWND owner, UINT* chosen) {
  HostLine("popup " + std::to_string(x) + " " + std::to_string(y));
  PrintMenu(menu, 0);
  Browser& b = *g_browser;
  if (b.popup_answers > 0) {  // a --popup answer is taken by the layer
    --b.popup_answers;
    return 0;
  }
  if (b.windowed && !b.input_ended && b.native.track_popup != nullptr)
    return b.native.track_popup(menu, x, y, owner, chosen);
  return 0;
}

// Reads what standard input holds into command lines; false at its end
// (the last partial line then becomes a line).
bool ReadStdinLines(Browser& b, int fd) {
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    if (!b.stdin_partial.empty()) b.stdin_lines.push_back(std::move(b.stdin_partial));
    b.stdin_partial.clear();
    return false;
  }
  b.stdin_partial.append(buffer, static_cast<size_t>(got));
  size_t newline;
  while ((newline = b.stdin_partial.find('\n')) != std::string::npos) {
    std::string line = b.stdin_partial.substr(0, newline);
    b.stdin_partial.erase(0, newline + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) b.stdin_lines.push_back(line);
  }
  return true;
}

// GLib's watch of standard input while a window shows, from the library
// the window's toolkit has brought in: a run without a window never maps
// GLib. Null when it cannot be had.
struct GlibWatch {
  decltype(&::g_unix_fd_add) unix_fd_add;
  decltype(&::g_source_remove) source_remove;
};

const GlibWatch* Glib() {
  static GlibWatch api{};
  static const bool loaded = [] {
    void* lib = dlopen(PW_HOST_GLIB_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (lib == nullptr) {
      const char* why = dlerror();
      Diagnostic(std::string("cannot load GLib: ") + (why ? why : ""));
      return false;
    }
    api.unix_fd_add = reinterpret_cast<decltype(api.unix_fd_add)>(dlsym(lib, "g_unix_fd_add"));
    api.source_remove =
        reinterpret_cast<decltype(api.source_remove)>(dlsym(lib, "g_source_remove"));
    return api.unix_fd_add != nullptr && api.source_remove != nullptr;
  }();
  return loaded ? &api : nullptr;
}

gboolean StdinReadable(gint fd, GIOCondition, gpointer) {
  Browser& b = *g_browser;
  const bool more = ReadStdinLines(b, fd);
  if (b.frame != nullptr && !b.stdin_lines.empty()) PostMessageA(b.frame, kStdinMessage, 0, 0);
  if (!more) b.stdin_watch = 0;  // the source goes with this answer
  return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// The wait of a download of the host: the page goes on meanwhile. Waiting
// messages are handled, and headless, the commands that came on standard
// input run (the plug-in is between calls while the host downloads), unless
// a command of standard input is what waits: they then wait too.
// Answers FALSE, which cancels the download, once the run is to end.
BOOL HostWait(void*) {
  Browser* b = g_browser;
  if (b == nullptr || b->in_wait) return TRUE;
  b->in_wait = true;
  while (DispatchWaiting(*b)) {
  }
  if (b->stdin_live) {
    pollfd p{0, POLLIN, 0};
    if (!b->stdin_done && poll(&p, 1, 0) == 1) b->stdin_done = !ReadStdinLines(*b, 0);
    RunStdinLines(*b);
  }
  b->in_wait = false;
  return b->quit ? FALSE : TRUE;
}

// Headless, the backend's pump: the lines that came on standard input are
// posted to the frame as kStdinMessage, so that a message loop of the
// plug-in (one that waits for a transfer) runs them too; while a command of
// standard input runs they are only read, and wait for it.
void HeadlessPump() {
  Browser* b = g_browser;
  if (b == nullptr || !b->stdin_live || b->frame == nullptr) return;
  pollfd p{0, POLLIN, 0};
  if (!b->stdin_done && poll(&p, 1, 0) == 1) b->stdin_done = !ReadStdinLines(*b, 0);
  if (!b->stdin_lines.empty() && !b->stdin_posted && !b->stdin_command) {
    b->stdin_posted = true;
    PostMessageA(b->frame, kStdinMessage, 0, 0);
  }
}

// Saves what the window shows as an 8-bit RGB PNG file.
bool WritePng(HWND window, const std::string& path) {
  GdiPixels pixels{};
  if (!WinGetWindowPixels(window, &pixels) || pixels.width <= 0 || pixels.height <= 0)
    return false;
  return HOST_SavePng(pixels.pixels, pixels.width, pixels.height,
                      static_cast<size_t>(pixels.stride), path);
}

// Queues one input action on the script of input events.
void ScriptInput(Browser& b, const HostAction& a) {
  if (b.page == nullptr) return;
  long t = a.time >= 0 ? std::max(a.time, b.input_clock) : (b.input_clock < 0 ? 1000 : b.input_clock + 300);
  auto mouse = [&](UINT message, WPARAM keys, long at) {
    WinScriptMouse(b.page, message, a.x, a.y, keys, static_cast<DWORD>(at));
    b.input_clock = at;
  };
  const WPARAM held = b.button_down ? MK_LBUTTON : 0;
  const bool moved = a.x != b.pointer_x || a.y != b.pointer_y;
  switch (a.kind) {
    case HostAction::Key: {
      UINT key = HOST_KeyCode(a.text);
      WinScriptKey(key, TRUE, static_cast<DWORD>(t));
      WinScriptKey(key, FALSE, static_cast<DWORD>(t + 40));
      b.input_clock = t + 40;
      b.scripted = true;
      return;
    }
    case HostAction::Move:
      mouse(WM_MOUSEMOVE, held, t);
      break;
    case HostAction::Click:
      mouse(WM_MOUSEMOVE, held, t);
      mouse(WM_LBUTTONDOWN, MK_LBUTTON, t);
      mouse(WM_LBUTTONUP, 0, t + 40);
      b.button_down = false;
      break;
    case HostAction::RightClick:
      mouse(WM_MOUSEMOVE, held, t);
      mouse(WM_RBUTTONDOWN, MK_RBUTTON, t);
      mouse(WM_RBUTTONUP, 0, t + 40);
      break;
    case HostAction::Press:
      if (moved) mouse(WM_MOUSEMOVE, held, t);
      mouse(WM_LBUTTONDOWN, MK_LBUTTON, t);
      b.button_down = true;
      break;
    case HostAction::Release:
      if (moved) mouse(WM_MOUSEMOVE, MK_LBUTTON, t);
      mouse(WM_LBUTTONUP, 0, t);
      b.button_down = false;
      break;
    case HostAction::Wheel: {
      const auto delta = static_cast<uint16_t>(static_cast<int16_t>(a.notches * 120));
      mouse(WM_MOUSEWHEEL, (static_cast<WPARAM>(delta) << 16) | held, t);
      break;
    }
    default:
      return;
  }
  b.pointer_x = a.x;
  b.pointer_y = a.y;
  b.scripted = true;
}

// Plays what is left of the script: each event is handed out as the loop
// waits, until none is left; then the real clock comes back.
void PlayScript(Browser& b) {
  if (!b.scripted) return;
  for (int round = 0; round < 1000000 && !b.quit; ++round) {
    if (DispatchWaiting(b)) continue;
    if (b.quit || WinScriptRanOut() > 0) break;
    WaitMessage();
  }
  WinEndScript();
  b.scripted = false;
  PumpUntilIdle(b);
}

void RunAction(Browser& b, const HostAction& action) {
  switch (action.kind) {
    case HostAction::Run:
      RunCommand(b, action.text);
      break;
    case HostAction::Popup:
      WinQueueMenuChoice(static_cast<UINT>(action.x));
      ++b.popup_answers;
      break;
    case HostAction::Menu:
      if (b.page) PostMessageA(b.page, WM_COMMAND, static_cast<WPARAM>(action.x), 0);
      break;
    default:
      ScriptInput(b, action);
      PlayScript(b);
      break;
  }
  PumpUntilIdle(b);
}

// The actions in order; the input after a command is queued before it runs.
void RunActions(Browser& b, const std::vector<HostAction>& actions) {
  for (size_t i = 0; i < actions.size() && !b.quit;) {
    const HostAction& action = actions[i];
    // A command text or a menu command takes the input that follows it.
    const bool takes_input = action.kind == HostAction::Run || action.kind == HostAction::Menu;
    if (!action.IsInput() && !takes_input) {
      RunAction(b, action);
      ++i;
      continue;
    }
    size_t next = takes_input ? i + 1 : i;
    for (; next < actions.size() && actions[next].IsInput(); ++next) ScriptInput(b, actions[next]);
    if (action.kind == HostAction::Run) {
      RunCommand(b, action.text);
      PumpUntilIdle(b);
    } else if (action.kind == HostAction::Menu) {
      if (b.input_ended) WinSetInputEnded(b.page, TRUE);
      RunAction(b, action);
      if (WinScriptRanOut() > 0)
        Diagnostic("the input ran out while a command waited for it: menu item " +
                   std::to_string(action.x));
    }
    PlayScript(b);
    i = next;
  }
}

bool LoadLibrary(Browser& b) {
  std::string path = b.options.plugin;
  if (path.empty()) {
#ifdef PW_HOST_DEFAULT_PLUGIN
    path = PW_HOST_DEFAULT_PLUGIN;
#endif
  }
  if (path.empty()) {
    Diagnostic("no plug-in library (--plugin PATH)");
    return false;
  }
  b.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (b.library == nullptr) {
    const char* why = dlerror();
    Diagnostic(std::string("cannot load ") + path + ": " + (why ? why : ""));
    return false;
  }
  auto entry = reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(b.library, "NP_GetEntryPoints"));
  auto init = reinterpret_cast<NP_InitializeFunc>(dlsym(b.library, "NP_Initialize"));
  b.zxcommand = reinterpret_cast<JRINativeStub>(dlsym(b.library, "Java_Zidado_ZXCommand_stub"));
  if (entry == nullptr || init == nullptr) {
    Diagnostic(path + " has no plug-in entry points");
    return false;
  }
  b.plugin.size = sizeof b.plugin;
  NPError error = entry(&b.plugin);
  if (error != NPERR_NO_ERROR) {
    Diagnostic("NP_GetEntryPoints answered " + std::to_string(error));
    return false;
  }
  b.funcs.size = sizeof b.funcs;
  b.funcs.version = 0x0009;  // 0.9: the Java bridge is offered
  b.funcs.geturl = BrowserGetURL;
  b.funcs.write = BrowserWrite;
  b.funcs.status = BrowserStatus;
  b.funcs.uagent = BrowserUserAgent;
  b.funcs.memalloc = BrowserMemAlloc;
  b.funcs.memfree = BrowserMemFree;
  b.funcs.getJavaEnv = BrowserGetJavaEnv;
  b.funcs.getJavaPeer = BrowserGetJavaPeer;
  error = init(&b.funcs);
  if (error != NPERR_NO_ERROR) {
    Diagnostic("NP_Initialize answered " + std::to_string(error));
    return false;
  }
  if (b.plugin.newp == nullptr || b.plugin.setwindow == nullptr || b.plugin.newstream == nullptr ||
      b.plugin.asfile == nullptr || b.plugin.destroy == nullptr ||
      b.plugin.destroystream == nullptr || b.plugin.write == nullptr ||
      b.plugin.writeready == nullptr) {
    Diagnostic("the plug-in's function table is incomplete");
    return false;
  }
  return true;
}

void Shutdown(Browser& b) {
  if (b.instance_live) {
    NPSavedData* saved = nullptr;
    if (b.plugin.destroy(&b.instance, &saved) != NPERR_NO_ERROR) b.unsaved = true;
    b.instance_live = false;
  }
  if (b.library != nullptr) {
    auto shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(b.library, "NP_Shutdown"));
    if (shutdown != nullptr) shutdown();
    // The class the plug-in handed over is the browser's to release.
    if (b.plugin.javaClass != nullptr) JavaDisposeGlobalRef(&b.java_env, b.plugin.javaClass);
    b.plugin.javaClass = nullptr;
  }
  if (b.frame != nullptr) DestroyWindow(b.frame);
  if (b.global_refs != 0)
    Diagnostic(std::to_string(b.global_refs) + " Java references not released");
  if (!b.temp_dir.empty()) {
    std::error_code ignored;
    fs::remove_all(b.temp_dir, ignored);
  }
}

// An instance of the plug-in for the page, with the page's window given
// before any stream, as a browser gives it.
bool NewInstance(Browser& b) {
  std::string mime = kMimeType;
  // The element's attributes, as a page gives them to the instance.
  std::vector<char*> names, values;
  std::vector<std::pair<std::string, std::string>> attributes = b.options.attributes;
  if (!b.options.document.empty()) attributes.emplace_back("src", b.options.document);
  // A page that shows the drawing's structure view beside it says so.
  if (b.options.structure_view) attributes.emplace_back("structureview", "true");
  for (auto& attribute : attributes) {
    names.push_back(attribute.first.data());
    values.push_back(attribute.second.data());
  }
  NPError error = b.plugin.newp(mime.data(), &b.instance, NP_EMBED,
                                static_cast<int16_t>(names.size()), names.data(), values.data(),
                                nullptr);
  if (error != NPERR_NO_ERROR) {
    Diagnostic("NPP_New answered " + std::to_string(error));
    return false;
  }
  b.instance_live = true;
  b.applet->peer = 1;
  NPWindow record{};
  record.window = b.page;
  record.width = static_cast<uint32_t>(b.options.width);
  record.height = static_cast<uint32_t>(b.options.height);
  record.type = 1;
  error = b.plugin.setwindow(&b.instance, &record);
  if (error != NPERR_NO_ERROR) {
    Diagnostic("NPP_SetWindow answered " + std::to_string(error));
    return false;
  }
  // Without a document the links start with the window.
  if (b.options.HasLinks() && b.options.document.empty()) CheckLinks(b);
  return true;
}

// Whether the run shows a window: a display that opens and no --headless.
// A DISPLAY that names a display that cannot be opened is said in a line;
// the run goes on without a window.
bool ShowsWindow(const HostOptions& options) {
  if (options.headless) return false;
  if (WinLoadGtkBackend()) return true;
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0')
    Diagnostic(std::string("the display ") + display +
               " cannot be opened: running without a window, as --headless does");
  return false;
}

}  // namespace

struct HostSession {
  Browser browser;
};

HostSession* HOST_OpenSession(const HostOptions& options, FILE* out) {
  auto* session = new HostSession;
  Browser& b = session->browser;
  b.options = options;
  b.out = out;
  b.user_agent = options.user_agent.empty() ? kDefaultUserAgent : options.user_agent;
  g_browser = &b;
  b.java_table = {JavaFindClass,   JavaThrowNew,    JavaNewGlobalRef, JavaDisposeGlobalRef,
                  JavaGetGlobalRef, JavaGetFieldID, JavaGetMethodID,  JavaCallMethod,
                  JavaNewStringUTF, JavaGetStringUTFChars};
  b.java_env.functions = &b.java_table;
  InetSetWaitHook(HostWait, nullptr);

#ifdef PW_HOST_RESOURCE_DIR
  if (std::getenv("PICTORA") == nullptr) setenv("PICTORA", PW_HOST_RESOURCE_DIR, 1);
#endif

  // Message boxes and pop-up menus are printed as host lines, then shown
  // on the window when someone may answer them.
  static WinBackend recording;
  b.windowed = ShowsWindow(options);
  const WinBackend* shown = WinSetBackend(nullptr);
  b.native = *shown;
  recording = *shown;
  recording.message_box = RecordMessageBox;
  recording.track_popup = RecordPopup;
  recording.dialog_answered = RecordDialog;
  if (!b.windowed) recording.pump = HeadlessPump;
  WinSetBackend(&recording);
  if (!options.printer.empty()) {
    WinSetDefaultPrinter(options.printer.c_str(), nullptr);
    // A run nobody answers (headless, or saved with --png) prints on the
    // default printer.
    if (!b.windowed || !options.png.empty()) WinSetPrintDialogDefault(TRUE);
  }
  bool ok = LoadLibrary(b);
  if (ok) {
    WNDCLASSA frame_class{};
    frame_class.lpfnWndProc = FrameProc;
    frame_class.lpszClassName = "PlotwingBrowser";
    frame_class.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&frame_class);
    WNDCLASSA page_class{};
    page_class.lpfnWndProc = PageProc;
    page_class.lpszClassName = "PlotwingPluginWindow";
    // The page's own background, shown where no plug-in window draws.
    page_class.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&page_class);
    std::string title = "plotwing" + (options.document.empty() ? std::string()
                                                               : " - " + HOST_MaskUrl(options.document));
    b.frame = CreateWindowExA(0, "PlotwingBrowser", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                              options.width, options.height, nullptr, nullptr, nullptr, nullptr);
    b.page = b.frame ? CreateWindowExA(0, "PlotwingPluginWindow", "", WS_CHILD | WS_VISIBLE, 0, 0,
                                       options.width, options.height, b.frame, nullptr, nullptr,
                                       nullptr)
                     : nullptr;
    if (b.page == nullptr) {
      Diagnostic("cannot make the page's window of " + std::to_string(options.width) + "x" +
                 std::to_string(options.height) + " pixels: the window system refused it");
      ok = false;
    } else {
      ShowWindow(b.frame, SW_SHOW);
    }
  }
  if (ok) {
    b.applet = static_cast<JavaObject*>(NewObject(JavaObject::Applet, "Rarazu"));
    ok = NewInstance(b);
  }
  if (!ok) {
    HOST_CloseSession(session);
    return nullptr;
  }
  b.input_ended = !b.windowed || !options.png.empty();
  if (b.input_ended) WinSetInputEnded(b.page, TRUE);
  UpdateWindow(b.page);
  PumpUntilIdle(b);
  return session;
}

int HOST_StreamDocument(HostSession* session, const std::string& document) {
  Browser& b = session->browser;
  g_browser = &b;
  std::string local = LocalFile(b, document);
  if (local.empty()) return 1;
  b.document_url = IsWebUrl(document) ? document : HOST_FileUrl(local);
  const std::string shown = IsWebUrl(document) ? HOST_MaskUrl(document) : Shown(document);
  bool ok = DeliverDrawing(b, b.document_url, local, shown);
  UpdateWindow(b.page);
  PumpUntilIdle(b);
  return ok ? 0 : 1;
}

int HOST_NewPage(HostSession* session) {
  Browser& b = session->browser;
  g_browser = &b;
  if (b.instance_live) {
    NPSavedData* saved = nullptr;
    if (b.plugin.destroy(&b.instance, &saved) != NPERR_NO_ERROR) b.unsaved = true;
    b.instance_live = false;
    b.applet->peer = 0;
  }
  bool ok = NewInstance(b);
  UpdateWindow(b.page);
  PumpUntilIdle(b);
  return ok ? 0 : 1;
}

void HOST_RunAction(HostSession* session, const HostAction& action) {
  g_browser = &session->browser;
  if (!session->browser.quit) RunAction(session->browser, action);
}

int HOST_WritePng(HostSession* session, const std::string& path) {
  Browser& b = session->browser;
  if (b.page == nullptr || !WritePng(b.page, path)) {
    Diagnostic("cannot write " + path);
    return 1;
  }
  return 0;
}

int HOST_CloseSession(HostSession* session) {
  if (session == nullptr) return 0;
  g_browser = &session->browser;
  Shutdown(session->browser);
  const int status = session->browser.unsaved ? 1 : 0;
  g_browser = nullptr;
  delete session;
  return status;
}

// Whether the registry file names a printer (its Printers key).
bool RegistryNamesPrinter(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Printers", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = 0;
  const bool named =
      RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return named;
}

int HOST_Run(const HostOptions& options, FILE* out) {
  // A default printer is one the registry file names: a name it does not
  // know is refused rather than handed to a spooler queue of that name.
  if (!options.printer.empty() && !RegistryNamesPrinter(options.printer)) {
    const std::string file = WinRegistryFile();
    std::error_code error;
    Diagnostic("no printer " + options.printer + " in the registry file " +
               (file.empty() ? std::string("(none: neither PLOTWING_REGISTRY nor HOME is set)")
                             : file + (fs::exists(file, error) ? "" : " (there is no such file)")) +
               ": name it under [HKEY_CURRENT_USER\\Printers] as " + options.printer +
               "=/file.pdf or " + options.printer + "=queue");
    return 1;
  }
  // The document is fetched first: a drawing that cannot be had ends the
  // run before the library loads.
  if (!options.document.empty() && !IsWebUrl(options.document)) {
    std::string path = StartsWithNoCase(options.document, "file://")
                           ? InetUnescape(options.document.substr(7))
                           : options.document;
    const std::string text = LocalProblem(options.document, path);
    if (!text.empty()) {
      Diagnostic(text);
      // No window shows yet: the box comes as a line, and as the window
      // system's own when there is a display.
      std::fprintf(out, "box %s %s\n", HOST_Quote("plotwing").c_str(), HOST_Quote(text).c_str());
      std::fflush(out);
      if (ShowsWindow(options))
        MessageBoxA(nullptr, text.c_str(), "plotwing", MB_OK | MB_ICONERROR);
      return 1;
    }
  }
  for (const auto& attribute : options.attributes) {
    if (attribute.first != "server" && attribute.first != "client") continue;
    const std::string problem = ApiSecretProblem();
    if (problem.empty()) break;
    Diagnostic(problem);
    return 1;
  }
  HostSession* session = HOST_OpenSession(options, out);
  if (session == nullptr) return 1;
  Browser& b = session->browser;
  int status = 0;
  if (!options.document.empty()) status = HOST_StreamDocument(session, options.document);
  // A link the page asked for that could not be made ends the run.
  if (status == 0 && !b.missing_link.empty()) status = 1;
  if (status == 0) {
    RunActions(b, options.actions);
    // A run that ends by itself (headless, or saved with --png) answers
    // standard input to its end before it ends.
    if (options.read_stdin && (!b.windowed || !options.png.empty()) && !isatty(0)) {
      b.stdin_live = true;
      while (!b.quit) {
        if (b.stdin_lines.empty()) {
          if (b.stdin_done) break;
          b.stdin_done = !ReadStdinLines(b, 0);
          continue;
        }
        std::string line = std::move(b.stdin_lines.front());
        b.stdin_lines.pop_front();
        RunStdinCommand(b, line);
        PumpUntilIdle(b);
      }
      b.stdin_live = false;
    }
    if (options.HasLinks() && !b.windowed) {
      // The page stays open while a link lives: socket notices wake the
      // wait, and the run ends when no socket is watched and nothing waits.
      MSG msg;
      while (!b.quit) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) &&
            WinSocketWatchedDescriptors().empty())
          break;
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
        DispatchOne(b, msg);
        PumpUntilIdle(b);
      }
    }
    if (!options.png.empty()) {
      status = HOST_WritePng(session, options.png);
    } else if (b.windowed && !b.quit) {
      const GlibWatch* glib = options.read_stdin ? Glib() : nullptr;
      b.stdin_watch = glib != nullptr
                          ? glib->unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
                                              StdinReadable, nullptr)
                          : 0;
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchOne(b, msg);
        PumpUntilIdle(b);
        if (b.quit) break;
      }
      if (b.stdin_watch != 0) glib->source_remove(b.stdin_watch);
      b.stdin_watch = 0;
    }
  }
  // An instance that ended with mark-up it could not save (it said why on
  // standard error) fails the run.
  const int closed = HOST_CloseSession(session);
  return status != 0 ? status : closed;
}
