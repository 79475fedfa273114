// The plug-in's entry points, the process-wide start and stop of the
// application they trigger, the install folder from the registry, and the
// life of one instance from creation through its first window to its end.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_link.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_trust.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "app/rl_save.h"
#include "foundation/ut_error.h"
#include "foundation/ut_list.h"
#include "foundation/ut_pool.h"
#include "foundation/wsys.h"
#include "menubar/mb_builtin.h"
#include "menubar/mb_native.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_window.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_registry.h"
#include "plugin/plg_globals.h"
#include "winui/wui_host.h"
#include "winui/wui_repaint.h"
#include "winui/wui_startup.h"

namespace {

PLG_Globals g_plugin = [] {
  PLG_Globals g{};
  g.streamMode = 1;
  return g;
}();

using InstanceLinks = UT_InPlaceList<PluginInstance, &PluginInstance::next, &PluginInstance::prev>;

// The library's module handle: any word that is ours names its resources.
int g_module_word;

void DoNothingUrlNotify(NPP, const char*, NPReason, void*) {}

// "default", or "default" with the lowest free number appended.
std::string UniqueWindowName(const char* base) {
  OB_Window* found = nullptr;
  if (OB_FindWindowByName(base, &found) != 0 || found == nullptr) return base;
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    found = nullptr;
    if (OB_FindWindowByName(name.c_str(), &found) != 0 || found == nullptr) return name;
  }
}

// The application's defaults for new text and lines, checked as the user's
// values are.
void SetDefaultAttributes(OB_Window* window) {
  double height = std::strtod("50.0", nullptr);
  double width = std::strtod("0.006670", nullptr);
  if (height < 0.0001 || height > 10000) {
    WSYS_MessageBox(window, "Height out of range, ignored", "Error", 0);
  } else {
    OB_TextAttributes text{};
    text.height = static_cast<float>(height);
    OB_PutTextAttributes(nullptr, &text, OB_TEXT_HEIGHT);
  }
  if (width < 0.00001 || width > 100) {
    WSYS_MessageBox(window, "Thickness out of range, ignored", "Error", 0);
  } else {
    OB_LineAttributes line{};
    line.lineWidth = static_cast<float>(width);
    OB_PutLineAttributes(nullptr, &line, OB_LINE_WIDTH);
  }
}

}  // namespace

PLG_Globals* PLG_GetGlobals(void) {
  return &g_plugin;
}

// ---- Exports -------------------------------------------------------------------

NPError NP_GetEntryPoints(NPPluginFuncs* table) {
  if (table == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  table->version = 9;
  table->event = nullptr;
  table->newp = NPP_New;
  table->destroy = NPP_Destroy;
  table->setwindow = NPP_SetWindow;
  table->newstream = NPP_NewStream;
  table->destroystream = NPP_DestroyStream;
  table->asfile = NPP_StreamAsFile;
  table->writeready = NPP_WriteReady;
  table->write = NPP_Write;
  table->print = NPP_Print;
  g_plugin.pluginFuncs = table;
  return NPERR_NO_ERROR;
}

NPError NP_Initialize(NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  g_plugin.browserFuncs = browser;
  if ((browser->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  bool java = (browser->version & 0xFF) >= 9 && g_plugin.pluginFuncs != nullptr;
  if (java) {
    g_plugin.pluginFuncs->urlnotify = DoNothingUrlNotify;
    // One reference for the browser, however often it calls.
    if (g_plugin.pluginFuncs->javaClass == nullptr)
      g_plugin.pluginFuncs->javaClass = PLG_GetJavaClass();
  }
  // The application starts once per library load; a browser calling again
  // finds it running.
  if (!g_plugin.started) {
    if (!PLG_StartApplication()) {
      JRIEnv* env = NPN_GetJavaEnv();
      if (env != nullptr) {
        unuse_Zidado(env);
        unuse_netscape_plugin_Plugin(env);
      }
      return NPERR_GENERIC_ERROR;
    }
    g_plugin.started = 1;
  }
  return NPERR_NO_ERROR;
}

NPError NP_Shutdown(void) {
  // Only what NP_Initialize started is stopped.
  if (g_plugin.started) {
    PLG_StopApplication();
    g_plugin.started = 0;
  }
  g_plugin.browserFuncs = nullptr;
  return NPERR_NO_ERROR;
}

NPError NP_PlugingInit(NPNetscapeFuncs* browser) {
  return NP_Initialize(browser);
}

NPError NP_PluginShutdown(void) {
  return NP_Shutdown();
}

// ---- Calls into the browser ---------------------------------------------------

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
  NPNetscapeFuncs* b = g_plugin.browserFuncs;
  if (b == nullptr || b->geturl == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  return b->geturl(instance, url, target);
}

int32_t NPN_Write(NPP instance, NPStream* stream, int32_t length, void* buffer) {
  NPNetscapeFuncs* b = g_plugin.browserFuncs;
  if (b == nullptr || b->write == nullptr || b->version < 8) return -1;
  return b->write(instance, stream, length, buffer);
}

const char* NPN_UserAgent(NPP instance) {
  NPNetscapeFuncs* b = g_plugin.browserFuncs;
  if (b == nullptr || b->uagent == nullptr) return nullptr;
  return b->uagent(instance);
}

JRIEnv* NPN_GetJavaEnv(void) {
  NPNetscapeFuncs* b = g_plugin.browserFuncs;
  if (b == nullptr || b->getJavaEnv == nullptr) return nullptr;
  return b->getJavaEnv();
}

jref NPN_GetJavaPeer(NPP instance) {
  NPNetscapeFuncs* b = g_plugin.browserFuncs;
  if (b == nullptr || b->getJavaPeer == nullptr) return nullptr;
  return b->getJavaPeer(instance);
}

// ---- Application start and stop -----------------------------------------------

int PLG_StartApplication(void) {
  g_plugin.head = g_plugin.tail = nullptr;
  g_plugin.count = 0;
  // A failing socket library shows its message through the message-box
  // operation, which is not there yet: start-up goes on.
  AP_InitApiToolkit();
  PLG_ReadRegistry();
  if (!AP_StartUp(&g_module_word, GetDesktopWindow(), "", 3)) return 0;
  // Every reply line now goes through the window system's reply operation,
  // which hands it to the plug-in window.
  AP_SetConsoleLinked(1);
  // The openurl command and links hand their addresses to the browser.
  AP_SetHostOpenUrl(PLG_OpenUrl);
  return 1;
}

void PLG_StopApplication(void) {
  JRIEnv* env = NPN_GetJavaEnv();
  AP_ExitRequest(1, 1);
  WUI_StopIdleWork();
  AP_ShutDown();
  if (env != nullptr) {
    unuse_Zidado(env);
    unuse_netscape_plugin_Plugin(env);
  }
  std::free(g_plugin.pendingReply);
  g_plugin.pendingReply = nullptr;
}

void PLG_ReadRegistry(void) {
  HKEY machine = nullptr, software = nullptr, maker = nullptr, product = nullptr, version = nullptr;
  if (RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &machine) == ERROR_SUCCESS &&
      RegOpenKeyExA(machine, "SOFTWARE", 0, KEY_READ, &software) == ERROR_SUCCESS &&
      RegOpenKeyExA(software, "Halvard", 0, KEY_READ, &maker) == ERROR_SUCCESS &&
      RegOpenKeyExA(maker, "Pictora Browser Netscape Plugin", 0, KEY_READ, &product) ==
          ERROR_SUCCESS &&
      RegOpenKeyExA(product, "7.0", 0, KEY_READ, &version) == ERROR_SUCCESS) {
    char value[261];
    DWORD size = 260;
    DWORD type = 0;
    // Folders and web addresses that menu-bar files and scripts may come
    // from besides the resource directories.
    char trusted[4096];
    DWORD trustedSize = sizeof trusted - 1;
    if (RegQueryValueExA(version, "TrustedSources", nullptr, &type,
                         reinterpret_cast<BYTE*>(trusted), &trustedSize) == ERROR_SUCCESS) {
      trusted[trustedSize < sizeof trusted - 1 ? trustedSize : sizeof trusted - 1] = '\0';
      AP_SetTrustedSources(trusted);
    }
    if (RegQueryValueExA(version, "InstallPath", nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS) {
      value[size < 260 ? size : 260] = '\0';
      SetEnvironmentVariableA("PICTORA", value);
      if (std::getenv("PICTORA_CURSOR") == nullptr) {
        size = 260;
        if (RegQueryValueExA(version, "CursorPath", nullptr, &type,
                             reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
          value[size < 260 ? size : 260] = '\0';
          SetEnvironmentVariableA("PICTORA_CURSOR", value);
        }
      }
    }
  }
  for (HKEY key : {version, product, maker, software, machine}) {
    if (key != nullptr) RegCloseKey(key);
  }
}

// ---- Instances -------------------------------------------------------------------

namespace {

// The page configures the instance's links as attributes of its element:
// "stdin" (the console), "server" and "client" with an optional port, and
// "host" for the client. They become the start options of the same names,
// applied when the instance gets its window, or, when the element names a
// document ("src"), once that document is open, so that the first command
// of a link finds it. Other attributes are not start options and are not
// passed on.
void KeepLinkAttributes(PluginInstance* record, int16_t argc, char* argn[], char* argv[]) {
  static const char* const kNames[] = {"stdin", "server", "client", "host"};
  std::vector<std::string> words;
  for (int i = 0; argn != nullptr && i < argc; ++i) {
    if (argn[i] == nullptr) continue;
    if (strcasecmp(argn[i], "src") == 0 && argv != nullptr && argv[i] != nullptr && argv[i][0])
      record->linksAfterDocument = 1;
    for (const char* name : kNames) {
      if (strcasecmp(argn[i], name) != 0) continue;
      words.push_back(std::string("-") + name);
      const char* value = argv != nullptr ? argv[i] : nullptr;
      if (std::strcmp(name, "stdin") != 0 && value != nullptr && value[0] != '\0')
        words.push_back(value);
    }
  }
  if (words.empty()) return;
  // Word 0 of an option vector is its command word.
  words.insert(words.begin(), "plotwing");
  record->linkWords = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
  if (record->linkWords == nullptr) return;
  for (const std::string& word : words) record->linkWords[record->linkCount++] = strdup(word.c_str());
}

void FreeLinkWords(PluginInstance* record) {
  for (int i = 0; record->linkWords != nullptr && i < record->linkCount; ++i)
    std::free(record->linkWords[i]);
  std::free(record->linkWords);
  record->linkWords = nullptr;
  record->linkCount = 0;
}

}  // namespace

void PLG_StartInstanceLinks(PluginInstance* record) {
  if (record == nullptr || record->linkWords == nullptr || record->window == nullptr) return;
  // The words are taken as they are used: work on a copy of the vector.
  std::vector<char*> words(record->linkWords, record->linkWords + record->linkCount);
  words.push_back(nullptr);
  PluginInstance taken{};
  taken.linkWords = record->linkWords;
  taken.linkCount = record->linkCount;
  record->linkWords = nullptr;
  record->linkCount = 0;
  AP_StartLinks(taken.linkCount, words.data(), record->window);
  FreeLinkWords(&taken);
}

NPError NPP_New(NPMIMEType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                NPSavedData*) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // A browser whose user agent says "Mozilla" delivers documents as files;
  // any other sends command texts and reads the replies from the stream.
  const char* agent = NPN_UserAgent(instance);
  if (agent != nullptr && std::strstr(agent, "Mozilla") != nullptr) {
    g_plugin.streamMode = 1;
    AP_SetHostReplyCallback(nullptr);
  } else {
    g_plugin.streamMode = 0;
    AP_SetHostReplyCallback(PLG_WriteToStream);
  }
  auto* record = static_cast<PluginInstance*>(std::calloc(1, sizeof(PluginInstance)));
  if (record == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  record->mode = mode;
  record->instance = instance;
  KeepLinkAttributes(record, argc, argn, argv);
  // A browser that draws the structure view beside the drawing says so
  // with the attribute "structureview".
  for (int i = 0; argn != nullptr && argv != nullptr && i < argc; ++i) {
    if (argn[i] != nullptr && strcasecmp(argn[i], "structureview") == 0)
      record->structureView = argv[i] == nullptr ||
                              (strcasecmp(argv[i], "false") != 0 && std::strcmp(argv[i], "0") != 0);
  }
  instance->pdata = record;
  InstanceLinks::Append(g_plugin.head, g_plugin.tail, record);
  g_plugin.count++;
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (window == nullptr) return NPERR_GENERIC_ERROR;
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  auto* record = static_cast<PluginInstance*>(instance->pdata);
  if (record == nullptr) return NPERR_GENERIC_ERROR;
  HWND handle = static_cast<HWND>(window->window);
  int width = static_cast<int>(window->width), height = static_cast<int>(window->height);
  if (handle == nullptr) {
    if (record->subclassedHwnd == nullptr) return NPERR_NO_ERROR;
    PLG_DestroyInstance(record);
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
  }
  if (record->subclassedHwnd != nullptr) {
    // The instance's window may have closed (closewindow, the exit words):
    // the browser's window is then sized without it.
    if (OB_IsWindow(record->window)) AP_WindowResized(record->window, 0, width, height);
    return NPERR_NO_ERROR;
  }
  OB_Window* model = AP_CreateHostedWindow(handle);
  if (model == nullptr) return NPERR_GENERIC_ERROR;
  record->savedProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PLG_WindowProc)));
  record->window = model;
  record->hwnd = handle;
  record->subclassedHwnd = handle;
  PLG_SetUpWindow(handle, model);
  SetFocus(handle);
  AP_WindowResized(model, 0, width, height);
  if (!record->linksAfterDocument) PLG_StartInstanceLinks(record);
  if (record->structureView && AP_CreateStructureView(model)) {
    // A window still waiting for its document shows its tree once the
    // document's sheets are there (the sheet list's change shows it), not
    // first as an empty tree.
    if (record->linksAfterDocument && model->sheets.head == nullptr) {
      AP_SetDisplayStructureView(1);
      AP_SetStructureViewShown(model, 1);
    } else {
      AP_ShowStructureView(model, 1);
    }
  }
  return NPERR_NO_ERROR;
}

void PLG_SetUpWindow(HWND handle, OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (data != nullptr) {
    data->WindowMode = AP_MODE_RUNTIME_REDLINE;
    data->MenuBar = PLG_LoadMenuBar(PLG_MENUBAR_REDLINE, nullptr);
    AP_SetGroupPickMode(6);
    if (data->HostWindow != nullptr) {
      data->HostWindow->frame = handle;
      data->HostWindow->drawingWindow = handle;
      data->HostWindow->window = window;
    }
    std::string name = UniqueWindowName("default");
    OB_WindowProperties props{};
    props.name = name.data();
    OB_PutWindowProperties(window, &props, OB_WP_NAME);
    // The menu bar's native menu, kept in the host record (the browser's
    // child window shows no bar): its items have their ids from the start.
    if (data->MenuBar != nullptr && data->HostWindow != nullptr)
      data->HostWindow->menu = AP_BuildNativeMenuBar(data->MenuBar, handle);
    if (data->RedlineNaming == nullptr) {
      UT_NamingState* naming = nullptr;
      if (UT_NewNamingState(1, &naming)) data->RedlineNaming = naming;
    }
    RECT rect{};
    GetClientRect(handle, &rect);
    AP_SetWindowPixelSize(window, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
    AP_SetMagnifierType(0);
  }
  SetDefaultAttributes(window);
  WUI_SetWindowModel(handle, window);
  AP_UpdateMenus(window);
  AP_SetFocusWindow(window);
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  // After a set-window call without a handle the instance has no record
  // left: nothing to do.
  if (instance == nullptr) return NPERR_NO_ERROR;
  auto* record = static_cast<PluginInstance*>(instance->pdata);
  if (record == nullptr) return NPERR_NO_ERROR;
  // Closing the windows saves their mark-up; a window that kept mark-up it
  // could not save is told of in one line, and the browser learns it from
  // the answer. The last instance closes every window.
  OB_Window* own = record->window;
  const bool last = g_plugin.count == 1;
  PLG_DestroyInstance(record);
  instance->pdata = nullptr;
  OB_Application* app = OB_GetApplication();
  for (OB_ListLink* l = app ? app->windows.head : nullptr; l; l = l->next) {
    OB_Window* window = OB_ListRecord<OB_Window>(l);
    if ((!last && window != own) || !AP_HoldsModifiedRedline(window)) continue;
    const char* why = AP_RedlineSaveFailure();
    UT_Diagnostic("[NPP_Destroy] ***The mark-up is not saved: %s***\n",
                  why ? why : "the redline sheet could not be written");
    return NPERR_GENERIC_ERROR;
  }
  return NPERR_NO_ERROR;
}

void PLG_DestroyInstance(PluginInstance* record) {
  if (record == nullptr) return;
  if (record->window != nullptr && OB_IsWindow(record->window)) {
    // The last instance closes every window of the application.
    AP_CloseWindows(record->window, g_plugin.count == 1 ? 1 : 0);
  }
  record->window = nullptr;
  if (record->subclassedHwnd != nullptr && record->savedProc != nullptr &&
      IsWindow(record->subclassedHwnd))
    SetWindowLongPtrA(record->subclassedHwnd, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(record->savedProc));
  record->hwnd = nullptr;
  record->subclassedHwnd = nullptr;
  // An ended instance is forgotten as the write-back pair and as the
  // matched instance, so that nothing reaches it later.
  if (g_plugin.writeBackInstance == record->instance) {
    g_plugin.writeBackInstance = nullptr;
    g_plugin.writeBackStream = nullptr;
  }
  if (g_plugin.matched == record) g_plugin.matched = nullptr;
  InstanceLinks::Unlink(g_plugin.head, g_plugin.tail, record);
  g_plugin.count--;
  std::free(record->anchor);
  FreeLinkWords(record);
  std::free(record);
}

PluginInstance* PLG_FindInstanceOfWindow(OB_Window* window) {
  if (window == nullptr) return nullptr;
  for (PluginInstance* p = g_plugin.head; p != nullptr; p = p->next) {
    if (p->window == window) return p;
  }
  return nullptr;
}
