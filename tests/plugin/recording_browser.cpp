/*
 * Plays the browser's side of the plug-in interface inside the test process. The constructor fills
 * the function tables and makes itself the current browser; Start hands them to the plug-in, whose
 * calls then land in the free functions here. Those reach the browser through one shared pointer
 * and append text lines to its call list, which tests compare. Java references are plain pointers
 * into the browser's list of things, so they last no longer than the browser.
 */
#include "tests/plugin/recording_browser.h"

#include <cstdlib>
#include <cstring>

#include "plugin/plg_globals.h"

namespace plgtest {

namespace {

// Set by the constructor and nulled by the destructor, whichever browser that is, so two must not
// be alive at once.
RecordingBrowser* g_current = nullptr;
// A name's index here is the method id that GetMethodID hands out and CallMethod turns back into
// the name.
const char* const kNames[] = {"ZXCommand",        "init",           "cursorenter",
                              "button1release",   "cursorexit",     "button1press",
                              "MouseMove",        "cursorentergroup", "button1releasegroup",
                              "cursorexitgroup",  "button1pressgroup", "button2releasegroup",
                              "button2pressgroup", "<init>",        "getPeer",
                              "destroy",          "isActive",       "getWindow"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

JavaThing* Thing(jref ref) {
  return static_cast<JavaThing*>(ref);
}

jclass FindClass(JRIEnv*, const char* name) {
  RecordingBrowser* b = g_current;
  std::string n = name ? name : "";
  if (n != "Rarazu" && n != "netscape/plugin/Plugin") return nullptr;
  // A deque keeps its elements in place when it grows at the end, so the addresses returned stay
  // good. Each lookup adds a new entry, so two lookups of one class give different references.
  b->things.push_back({"class", n});
  return &b->things.back();
}
void ThrowNew(JRIEnv*, jclass, const char* message) {
  g_current->calls.push_back(std::string("throw ") + (message ? message : ""));
}
// The global reference is the same pointer; only the count changes. It returns to zero when every
// non-null reference made has been disposed of.
jglobal NewGlobalRef(JRIEnv*, jref ref) {
  if (ref) g_current->globalRefs++;
  return ref;
}
void DisposeGlobalRef(JRIEnv*, jglobal ref) {
  if (ref) g_current->globalRefs--;
}
jref GetGlobalRef(JRIEnv*, jglobal ref) {
  return ref;
}
JRIFieldID GetFieldID(JRIEnv*, jclass, const char*, const char*) {
  return 0;
}
JRIMethodID GetMethodID(JRIEnv*, jclass, const char* name, const char*) {
  for (int i = 0; i < kNameCount; ++i)
    if (std::strcmp(kNames[i], name) == 0) return i;
  // CallMethod ignores this id, so calling an unknown method leaves no line.
  return -1;
}
void CallMethod(JRIEnv*, jref object, JRIMethodID method, const JRIValue* args, int count,
                JRIValue* result) {
  if (method < 0 || method >= kNameCount) return;
  std::string name = kNames[method];
  // Answered from the object without a recorded line, so peer lookups do not show up among the
  // calls a test compares.
  if (name == "getPeer") {
    if (result) result->i = Thing(object)->peer;
    return;
  }
  std::string line = "java " + name;
  // The first argument is read as an integer and the rest as string references: 3, "ab" and null
  // passed to init give "java init 3 'ab' null".
  if (count > 0) line += " " + std::to_string(args[0].i);
  for (int i = 1; i < count; ++i)
    line += args[i].l ? " '" + Thing(args[i].l)->text + "'" : std::string(" null");
  g_current->calls.push_back(line);
  if (result) result->z = 1;
}
jstring NewStringUTF(JRIEnv*, const char* utf, uint32_t length) {
  // The length is taken as given, so the text needs no terminator.
  g_current->things.push_back({"string", std::string(utf, length)});
  return &g_current->things.back();
}
const char* GetStringUTFChars(JRIEnv*, jstring s) {
  return s ? Thing(s)->text.c_str() : nullptr;
}

NPError GetURL(NPP, const char* url, const char* target) {
  g_current->calls.push_back(std::string("geturl ") + (target ? target : "null") + " " + url);
  return NPERR_NO_ERROR;
}
int32_t Write(NPP, NPStream*, int32_t length, void* buffer) {
  g_current->calls.push_back("write " + std::string(static_cast<char*>(buffer), length));
  return length;
}
const char* UserAgent(NPP) {
  return g_current->userAgent.c_str();
}
JRIEnv* GetJavaEnv() {
  // Read at each call, so a test can switch Java off in the middle of a run.
  return g_current->javaOn ? &g_current->env : nullptr;
}
jref GetJavaPeer(NPP) {
  return g_current->applet;
}
LRESULT PageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

RecordingBrowser* Current() {
  return g_current;
}

RecordingBrowser::RecordingBrowser(uint16_t version, bool java) : javaOn(java) {
  g_current = this;
  // The entries are matched by position and must keep the member order of JRIEnvInterface.
  table = {FindClass,  ThrowNew,   NewGlobalRef, DisposeGlobalRef, GetGlobalRef,
           GetFieldID, GetMethodID, CallMethod,  NewStringUTF,     GetStringUTFChars};
  env.functions = &table;
  funcs.size = sizeof funcs;
  funcs.version = version;
  funcs.geturl = GetURL;
  funcs.write = Write;
  funcs.uagent = UserAgent;
  funcs.getJavaEnv = GetJavaEnv;
  funcs.getJavaPeer = GetJavaPeer;
  plugin.size = sizeof plugin;
  things.push_back({"applet", "Rarazu"});
  applet = &things.back();
  // A window class name can be registered only once per process, while each test may build its own
  // browser; the static initializer runs just the first time.
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = "plg test page";
    RegisterClassA(&wc);
    return true;
  }();
  (void)registered;
}

RecordingBrowser::~RecordingBrowser() {
  // Destroying a top-level window takes its children along, so only those are listed. The current
  // pointer is cleared afterwards, so callbacks made while windows close still find the browser.
  for (HWND w : windows) {
    if (IsWindow(w)) DestroyWindow(w);
  }
  g_current = nullptr;
}

NPError RecordingBrowser::Start() {
  // This fills the plugin table that the later calls go through; if it fails, NP_Initialize is not
  // called.
  NPError e = NP_GetEntryPoints(&plugin);
  if (e != NPERR_NO_ERROR) return e;
  return NP_Initialize(&funcs);
}

void RecordingBrowser::Stop() {
  NP_Shutdown();
  if (plugin.javaClass != nullptr) {
    DisposeGlobalRef(&env, plugin.javaClass);
    // Cleared so that a second Stop does not lower the count again.
    plugin.javaClass = nullptr;
  }
}

NPP_t* RecordingBrowser::NewInstance(NPError* error) {
  instances.push_back({});
  char mime[] = "image/cgm";
  NPError e = plugin.newp(mime, &instances.back(), NP_EMBED, 0, nullptr, nullptr, nullptr);
  if (error) *error = e;
  // The instance is returned even when creation failed; only the error tells the two apart.
  return &instances.back();
}

HWND RecordingBrowser::MakeWindow(int width, int height) {
  HWND top = CreateWindowExA(0, "plg test page", "page", WS_OVERLAPPED, 0, 0, width, height,
                             nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, "plg test page", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                               top, nullptr, nullptr, nullptr);
  // A child shows only while its parent does, so WS_VISIBLE alone would not make it visible.
  ShowWindow(top, SW_SHOW);
  windows.push_back(top);
  return child;
}

NPError RecordingBrowser::SetWindow(NPP_t* instance, HWND window, int width, int height) {
  NPWindow record{};
  record.window = window;
  record.width = static_cast<uint32_t>(width);
  record.height = static_cast<uint32_t>(height);
  record.type = 1;
  return plugin.setwindow(instance, &record);
}

NPError RecordingBrowser::Destroy(NPP_t* instance) {
  NPSavedData* saved = nullptr;
  return plugin.destroy(instance, &saved);
}

}  // namespace plgtest
