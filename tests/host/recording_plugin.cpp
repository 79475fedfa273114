// A plug-in that records what the browser does, for the host's own tests:
// its Java command "log" answers what it saw (user agent, window, streams,
// writes), "geturl URL [TARGET]", "event" and "box" make the browser calls
// whose host lines the tests read, and "write TEXT" writes into the last
// command stream.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/npapi/jri.h"
#include "platform/npapi/npapi.h"
#include "platform/win32/user_ui.h"

// C linkage keeps the entry-point names unmangled, so that they can be looked up by name in the
// built library, and default visibility exports them even where the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

NPPluginFuncs* g_plugin = nullptr;
// Set by NP_Initialize. New, Write and Run call through it without a null check, so NP_Initialize
// must have succeeded before any of them runs.
NPNetscapeFuncs* g_browser = nullptr;
std::string g_log;
bool g_files = true;
bool g_window = false;
// Only Write sets this pair. DestroyStream clears the stream but leaves the instance, so "geturl"
// still has an instance to pass after the stream has ended.
NPP g_stream_instance = nullptr;
NPStream* g_stream = nullptr;

void Log(const std::string& line) {
  g_log += line + "\n";
}

NPError New(NPMIMEType type, NPP instance, uint16_t mode, int16_t, char**, char**, NPSavedData*) {
  const char* agent = g_browser->uagent(instance);
  // An agent containing "Mozilla" makes NewStream ask for files; any other agent, or a null one,
  // makes it ask for the data itself.
  g_files = agent != nullptr && std::strstr(agent, "Mozilla") != nullptr;
  Log(std::string("new ") + (type ? type : "") + " mode " + std::to_string(mode) + " files " +
      std::to_string(g_files));
  return NPERR_NO_ERROR;
}

NPError Destroy(NPP, NPSavedData**) {
  Log("destroy");
  g_window = false;
  return NPERR_NO_ERROR;
}

NPError SetWindow(NPP, NPWindow* window) {
  // A null handle counts as no window, though its size is still logged below.
  g_window = window != nullptr && window->window != nullptr;
  if (window != nullptr)
    Log("window " + std::to_string(window->width) + "x" + std::to_string(window->height));
  return NPERR_NO_ERROR;
}

NPError NewStream(NPP, NPMIMEType, NPStream* stream, uint8_t, uint16_t* type) {
  Log(std::string("stream ") + stream->url + (g_window ? "" : " before window"));
  *type = g_files ? NP_ASFILEONLY : NP_NORMAL;
  return NPERR_NO_ERROR;
}

NPError DestroyStream(NPP, NPStream* stream, NPReason) {
  // The end of another stream must not drop the one that "write" uses.
  if (stream == g_stream) g_stream = nullptr;
  return NPERR_NO_ERROR;
}

void AsFile(NPP, NPStream*, const char* name) {
  Log(std::string("file ") + (name ? name : "(null)"));
}

int32_t WriteReady(NPP, NPStream*) {
  // A large constant means the browser never has to hold data back.
  return 0x0FFFFFFF;
}

int32_t Write(NPP instance, NPStream* stream, int32_t, int32_t length, void* buffer) {
  // The buffer comes with a length and need not end in a zero byte, so the text is built from
  // both.
  std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
  Log("data " + text);
  g_stream_instance = instance;
  g_stream = stream;
  std::string answer = "got " + text;
  g_browser->write(instance, stream, static_cast<int32_t>(answer.size()), answer.data());
  return length;
}

std::string Run(JRIEnv* env, jref applet, const std::string& text) {
  if (text == "log") return g_log;
  if (text.rfind("geturl ", 0) == 0) {
    std::string rest = text.substr(7);
    // "geturl a.htm _top" gives "a.htm" and "_top". Without a second blank the whole rest is the
    // URL and the target is passed as null, which asks for the data to come back as a stream.
    size_t blank = rest.find(' ');
    std::string url = rest.substr(0, blank);
    std::string target = blank == std::string::npos ? "" : rest.substr(blank + 1);
    NPP instance = g_stream_instance;
    g_browser->geturl(instance, url.c_str(), target.empty() ? nullptr : target.c_str());
    return "";
  }
  if (text == "event") {
    jclass rarazu = JRI_FindClass(env, "Rarazu");
    JRIMethodID method = JRI_GetMethodID(env, rarazu, "cursorentergroup",
                                         "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z");
    JRIValue args[4];
    args[0].i = 5;
    // The lengths count characters after escaping: a, quote, b make 3; x and newline make 2.
    args[1].l = JRI_NewStringUTF(env, "a\"b", 3);
    args[2].l = JRI_NewStringUTF(env, "x\n", 2);
    args[3].l = nullptr;
    JRI_CallMethod(env, applet, method, args, 4, nullptr);
    return "";
  }
  if (text == "box") {
    MessageBoxA(nullptr, "Shared USER", "Plug-in", MB_OK);
    return "";
  }
  // With no open stream this test fails and the command falls through to the echo: "write hi"
  // answers "echo write hi".
  if (text.rfind("write ", 0) == 0 && g_stream != nullptr) {
    std::string data = text.substr(6);
    g_browser->write(g_stream_instance, g_stream, static_cast<int32_t>(data.size()), data.data());
    return "";
  }
  return "echo " + text;
}

}  // namespace

EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* table) {
  if (table == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  table->version = 9;
  table->newp = New;
  table->destroy = Destroy;
  table->setwindow = SetWindow;
  table->newstream = NewStream;
  table->destroystream = DestroyStream;
  table->asfile = AsFile;
  table->writeready = WriteReady;
  table->write = Write;
  g_plugin = table;
  return NPERR_NO_ERROR;
}

EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  // The high byte is the major version: 27 passes, 256 is refused.
  if ((browser->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  g_browser = browser;
  // What a library prints must not pass for a host line.
  std::printf("plug-in noise\n");
  // Output to a pipe is buffered; without the flush this text could appear much later, among other
  // lines.
  std::fflush(stdout);
  Log("browser version " + std::to_string(browser->version));
  return NPERR_NO_ERROR;
}

EXPORT NPError NP_Shutdown() {
  return NPERR_NO_ERROR;
}

EXPORT void Java_Zidado_ZXCommand_stub(JRIEnv* env, JRIValue* args, JRIValue* result) {
  // args[0] is the applet the command was called on, args[1] its text; a null text runs as an
  // empty command.
  const char* text = JRI_GetStringUTFChars(env, args[1].l);
  std::string reply = Run(env, args[0].l, text ? text : "");
  result->l = JRI_NewStringUTF(env, reply.data(), static_cast<uint32_t>(reply.size()));
}
