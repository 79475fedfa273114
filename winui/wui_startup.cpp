/*
 * Brings the program up inside a host window and makes the windows it starts with. The start line
 * is split into words, the start options are taken out of them, and what remains becomes the
 * arguments of the command that opens the start window. The order matters: the resource
 * directories must be ready before the services, the application and the main window are made, and
 * links, scripts and command files come after the start window so that they can work on it. The
 * start and target state is shared through the AP_ setters, while target slot 5 carries the new
 * window from the open command to the links. A window can also be wrapped around a native one
 * supplied by the caller.
 */
#include "winui/wui_startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_netstore.h"
#include "app/ap_query.h"
#include "app/ap_resource.h"
#include "app/ap_startup.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "app/ob_profile.h"
#include "DID/DIDW/didw_hitrgn.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "commands/zx_commands.h"
#include "foundation/ut_file.h"
#include "foundation/ut_option.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "geom/hitrgn.h"
#include "interact/ap_prompt.h"
#include "loader/ob_load.h"
#include "menubar/ap_menu_update.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_sockets.h"
#include "script/ap_basic.h"
#include "winui/wui_cursor_pictures.h"
#include "winui/wui_host.h"

namespace {

// The start options as read from the word list.
struct StartOptions {
  bool buttcap = false, verbose = false, echoApi = false, noWindow = false;
  bool verifyExit = false, batch = false, stdinLink = false, demo = false;
  bool client = false, server = false;
  // "-server 0" asks for a free port; without a value both use 2711.
  int clientPort = 2711, serverPort = 2711;
  // Kept apart from the value so that an explicit 0 can be told from an option that was not given.
  bool maxColorsGiven = false;
  int maxColors = 0;
  char commandFile[256] = "";
};

// "-name [port]": taken with its port when a value follows.
bool TakeLinkOption(const char* name, int n, int* port, int* argc, char** argv) {
  // With "-client 3000" the port becomes 3000 and the result is true; with a bare "-client" the
  // flag alone is taken and the port keeps the default the caller put there.
  if (UT_HasOptionValue(name, n, argc, argv)) {
    return UT_GetOption("%d", name, n, port, 0, argc, argv) != 0;
  }
  return UT_TakeFlag(name, n, argc, argv) != 0;
}

// Each option found is taken out of argv and argc is lowered, so the caller must pass on the same
// pair afterwards: what is left belongs to the window command.
StartOptions TakeOptions(int* argc, char** argv) {
  StartOptions o;
  o.buttcap = UT_TakeFlag("buttcap", 5, argc, argv);
  o.verbose = UT_TakeFlag("verbose", 4, argc, argv);
  o.echoApi = UT_TakeFlag("echoapi", 5, argc, argv);
  o.noWindow = UT_TakeFlag("nowindow", 8, argc, argv);
  o.verifyExit = UT_TakeFlag("verifyexit", 10, argc, argv);
  o.batch = UT_TakeFlag("batch", 5, argc, argv);
  o.stdinLink = UT_TakeFlag("stdin", 2, argc, argv);
  o.client = TakeLinkOption("client", 1, &o.clientPort, argc, argv);
  o.server = TakeLinkOption("server", 2, &o.serverPort, argc, argv);
  o.maxColorsGiven = UT_GetOption("%d", "maxcolors", 4, &o.maxColors, 0, argc, argv) == 1;
  o.demo = UT_TakeFlag("demo", 2, argc, argv);
  // An empty name is how AP_StartUp knows that no command file was asked for, so anything but one
  // value read clears the buffer.
  if (UT_GetOption("%s", "commandfile", 8, o.commandFile, sizeof o.commandFile, argc, argv) != 1)
    o.commandFile[0] = '\0';
  return o;
}

int VersionIndex(int hostType) {
  switch (hostType) {
    case AP_HOST_AUTHOR:
      return 1;
    case AP_HOST_PLUGIN:
      return 6;
    case AP_HOST_ACTIVEX:
      return 7;
    case AP_HOST_BRIXMOOR:
      return 11;
    default:
      return 0;
  }
}

// Passed to UT_PrintVersion as a callback. The date is that of the last compilation of this source
// file, not of the whole program.
void BuildDate(char* buffer, size_t capacity) {
  std::snprintf(buffer, capacity, "%s", __DATE__);
}

// std::exit does not unwind the caller's stack, so whatever the caller must release has to be
// released before this call.
[[noreturn]] void ShowVersionAndExit(int hostType) {
  char text[UT_VERSION_TEXT_SIZE];
  UT_PrintVersion(VersionIndex(hostType), "Pictora Runtime", text, sizeof text, BuildDate);
  MessageBoxA(static_cast<HWND>(AP_GetHostWindow()), text, "Version", MB_OK | MB_SYSTEMMODAL);
  std::exit(0);
}

// The Runtime host finds its install folder in the registry when PICTORA
// does not name one, and keeps it in PICTORA for the rest of the process.
// The other hosts read no folder there: the plug-in and the control are
// given theirs by their own keys, and the Brixmoor key holds no value.
void TakeInstallDirectoryFromRegistry(int hostType) {
  const char* set = std::getenv("PICTORA");
  // A PICTORA that is set but empty counts as not set.
  if ((set && *set) || hostType != AP_HOST_RUNTIME) return;
  static const char* const kLevels[] = {"SOFTWARE", "Halvard", "Pictora Runtime", "7.0"};
  HKEY machine = nullptr;
  if (RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &machine) != ERROR_SUCCESS) return;
  std::vector<HKEY> opened;
  HKEY at = machine;
  bool found = true;
  // Each level is opened relative to the key before it, and the walk stops at the first one
  // missing. Keys opened up to then stay in the list, so a partial walk is closed like a full one.
  for (const char* level : kLevels) {
    HKEY next = nullptr;
    if (RegOpenKeyExA(at, level, 0, KEY_READ, &next) != ERROR_SUCCESS) {
      found = false;
      break;
    }
    opened.push_back(next);
    at = next;
  }
  char value[1024];
  // One byte is held back because a registry string may be stored without its terminator: 10 bytes
  // read without one get their zero at value[10], and a full 1023 bytes get it at value[1023].
  DWORD size = sizeof value - 1, type = 0;
  if (found &&
      RegQueryValueExA(at, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    value[size < sizeof value - 1 ? size : sizeof value - 1] = '\0';
    if (value[0]) setenv("PICTORA", value, 1);
  }
  // Runs on every outcome after the connection was made, innermost key first.
  for (auto k = opened.rbegin(); k != opened.rend(); ++k) RegCloseKey(*k);
  RegCloseKey(machine);
}

// Resource kind of the start-up script by host type; -1 for none.
int StartupScriptKind(int hostType) {
  // The -1 does not reach AP_RunStartupScript, since AP_StartUp turns batch mode on for that host
  // instead of running a script.
  switch (hostType) {
    case AP_HOST_AUTHOR:
      return AP_RESOURCE_AUTHOR;
    case AP_HOST_ACTIVEX:
      return AP_RESOURCE_INSTALL;
    case AP_HOST_BRIXMOOR:
      return -1;
    default:
      return AP_RESOURCE_RUNTIME;
  }
}

// A name that cannot be resolved among the Runtime resources is passed over silently, and start-up
// goes on.
void RunCommandFileOfRuntime(const char* name) {
  char path[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath(name, AP_RESOURCE_RUNTIME, path, sizeof path) == 0)
    AP_RunCommandFile(path);
}

// The installations start-up makes before any window, removed again at exit.
void InstallServices() {
  AP_InstallFloors();
  AP_InstallWindowSystemServices();
  HITRGN_InstallGdiBackend();
  OB_InstallHitRegionServices();
}

}  // namespace

void AP_InstallFloors(void) {
  AP_InstallPromptCalls();
  AP_InstallMenuCalls();
  AP_InstallScriptCalls();
}

// Returns 1 when start-up went through, and also when there is no host window, in which case only
// the instance handles are recorded. Returns 0 when the store or the resource directories fail, or
// when no window was wanted and no link option was given.
int AP_StartUp(void* instance, void* hostWindow, const char* commandLine, int hostType) {
  AP_SetInstanceHandle(instance);
  WUI_SetInstanceHandle(static_cast<HINSTANCE>(instance));
  if (!hostWindow) {
    AP_SetStartingUp(0);
    return 1;
  }
  AP_SetHostWindow(hostWindow);
  WUI_SetParentWindow(static_cast<HWND>(hostWindow));

  int count = 0;
  char** words = AP_SplitStartLine(commandLine, &count);
  // Word 0 is the command word of the start window's "openwindow".
  std::vector<char*> argv{const_cast<char*>("openwindow")};
  // Only the pointers are copied, so the word list must outlive every use of argv.
  for (int i = 0; words && i < count; ++i) argv.push_back(words[i]);
  argv.push_back(nullptr);
  // The closing null is not counted: two words on the start line give four entries and an argc of
  // 3.
  int argc = static_cast<int>(argv.size()) - 1;
  if (UT_TakeFlag("version", 1, &argc, argv.data())) {
    AP_FreeStartWords(words);
    ShowVersionAndExit(hostType);
  }
  const StartOptions options = TakeOptions(&argc, argv.data());
  // Done ahead of AP_InitResourceDirs, so that PICTORA is already in place when the directories
  // are set up.
  TakeInstallDirectoryFromRegistry(hostType);

  int result = 1;
  NetStore* store = nullptr;
  if (!AP_MakeRemoteStore(&store)) {
    result = 0;
  } else {
    AP_SetRemoteStore(store);
    if (AP_InitResourceDirs("/", store) != 0) result = 0;
  }
  if (result == 1) {
    InstallServices();
    DID_Start(nullptr, nullptr);
    OB_CreateApplication(15);
    AP_CreateMainWindow(hostWindow);
    AP_SetHostType(hostType);
    AP_SetStartingUp(1);
    if (options.buttcap) DID_SetButtCapMode(nullptr, 1);

    WUI_StartGui(static_cast<HINSTANCE>(instance), static_cast<HWND>(hostWindow));
    if (hostType != AP_HOST_BRIXMOOR) {
      WUI_AddCursorResources(static_cast<HINSTANCE>(instance));
      AP_LoadCursors();
    }

    if (options.verbose) AP_SetVerbose(1);
    if (options.echoApi) AP_SetEchoApi(1);
    if (options.verifyExit) AP_SetVerifyExit(1);
    if (options.batch) AP_SetBatch(1);
    // No profile sheet is left from before, unless the user's preferences
    // have just opened their profile.
    if (!AP_GetProfileId()) OB_LoadProfileSheet(nullptr, ".ext");
    if (!options.noWindow) AP_OpenStartWindow(argc, argv.data());

    // Read only now because opening the start window fills this slot. With nowindow it is whatever
    // the slot already held.
    OB_Window* linkWindow = AP_GetTargetSlot(5);
    if (options.stdinLink) AP_LinkConsole(linkWindow);
    if (options.client) AP_ConnectApiClient(nullptr, options.clientPort, linkWindow);
    if (options.server) AP_ListenApiServer(options.serverPort, linkWindow);
    if (options.maxColorsGiven) AP_SetMaxColors(options.maxColors);
    if (hostType == AP_HOST_BRIXMOOR) {
      AP_SetBatch(1);
    } else {
      AP_RunStartupScript(StartupScriptKind(hostType));
    }
    if (options.demo) RunCommandFileOfRuntime("demo.cmd");
    if (options.commandFile[0]) RunCommandFileOfRuntime(options.commandFile);
  }

  AP_FreeStartWords(words);
  const bool linked = options.stdinLink || options.client || options.server;
  // A run without a window is worth keeping only if something can drive it: "-nowindow" alone
  // gives 0, "-nowindow -server" leaves the result as it was.
  if (options.noWindow && !linked) result = 0;
  AP_SetStartingUp(0);
  AP_UpdateMenus(nullptr);
  return result;
}

// The window command reports its window through slot 5, so an empty slot afterwards means that
// none was opened and 0 is returned. Otherwise slots 1 and 2 are pointed at the same window.
int AP_OpenStartWindow(int argc, char** argv) {
  AP_SetTargetMode(5);
  ZXCMD_OpenWindow(AP_GetCommandContext(), argc, argv);
  OB_Window* window = AP_GetTargetSlot(5);
  if (!window) return 0;
  AP_SetTargetSlot(1, window);
  AP_SetTargetSlot(2, window);
  AP_SetTargetSlot(5, window);
  return 1;
}

void AP_CreateMainWindow(void* hostWindow) {
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0 || !window) return;
  WUI_SetWindowModel(static_cast<HWND>(hostWindow), window);
  OB_WindowProperties name{};
  name.name = const_cast<char*>("main_app_window");
  OB_PutWindowProperties(window, &name, OB_WP_NAME);
}

// Null means that no model window could be made. If only the host record or the window data fails,
// the bare window is still returned, so a caller must not take its window data for granted.
OB_Window* AP_CreateHostedWindow(void* nativeWindow) {
  OB_Window* window = nullptr;
  if (OB_CreateWindow(&window) != 0) return nullptr;
  auto* host = static_cast<WUI_HostWindow*>(std::calloc(1, sizeof(WUI_HostWindow)));
  if (!host) return window;
  host->window = window;
  // The native window serves as both frame and drawing area, so code that uses either handle
  // reaches the same window.
  host->frame = host->drawingWindow = static_cast<HWND>(nativeWindow);
  host->live = host->displayUpToDate = 1;
  host->exitFlag = 1;
  host->toolBarState = -1;
  if (!AP_CreateWindowData(window, host)) {
    // No window data took the record, so it is still owned here.
    std::free(host);
    return window;
  }
  AP_WindowData* data = AP_GetWindowData(window);
  data->HostWindow = host;
  data->WindowMode = 2;
  data->Hosted = 1;
  return window;
}
