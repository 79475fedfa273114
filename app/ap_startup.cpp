/*
 * Splits the start command line into an argument array, keeps the process's instance and host
 * window handles, and handles window resizing, the exit sequence and socket start-up. An exit
 * request first asks the windows, then possibly the user, and only then starts releasing things.
 * The actual teardown goes through the window system's exit hook when one is installed, otherwise
 * through the plain exit here. The service tables are cleared last, since the choice between the
 * two reads the hook table.
 */
#include "app/ap_startup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_netstore.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/ob_profile.h"
#include "DID/DIDW/didw_hitrgn.h"
#include "DID/draw/did_context.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_target.h"
#include "foundation/ut_file.h"
#include "foundation/ut_option.h"
#include "foundation/ut_time.h"
#include "foundation/wsys.h"
#include "geom/hitrgn.h"
#include "loader/ob_load.h"
#include "model/ob_app.h"
#include "model/ob_kinds.h"
#include "model/ob_window.h"
#include "platform/win32/user_ui.h"
#include "platform/win32/win_sockets.h"

namespace {

void* g_instance = nullptr;
void* g_hostWindow = nullptr;

// Words of the command line at blanks.
std::vector<std::string> SplitWords(const char* line) {
  // Runs of blanks give no empty words, so callers may read the first character of each word. The
  // terminating zero also ends a word, which is how the last one gets stored: "-f  a.cgm" gives
  // "-f" and "a.cgm".
  std::vector<std::string> words;
  if (!line) return words;
  std::string word;
  for (const char* p = line;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (!*p) break;
    } else {
      word += *p;
    }
  }
  return words;
}

bool FileExists(const std::string& path) {
  return !path.empty() && UT_CheckPath(path.c_str(), UT_CHECK_EXISTS);
}

// A line of one word naming an existing file (bare or in double quotes)
// opens that file in the start window.
void ExpandLoneStartFile(std::vector<std::string>& words) {
  // A lone word starting with '-' is an option and stays as it is, even if a file has that name.
  if (words.size() != 1 || words[0][0] == '-') return;
  const std::string word = words[0];
  if (FileExists(word)) {
    words = {"-cgm", "-f", word};
    return;
  }
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    const std::string inner = word.substr(1, word.size() - 2);
    // The path without its quotes follows -f, and the word as typed is kept as a fourth word.
    if (FileExists(inner)) words = {"-cgm", "-f", inner, word};
  }
}

void RemoveServices() {
  WSYS_ClearHookTable();
  WSYS_SetAppServices(nullptr);
  HITRGN_ClearOpTable();
  HITRGN_SetModelServices(nullptr);
}

}  // namespace

char** AP_SplitStartLine(const char* line, int* count) {
  std::vector<std::string> words = SplitWords(line);
  ExpandLoneStartFile(words);
  // One slot more than there are words, all zeroed: the null after the last word is the end mark
  // AP_FreeStartWords looks for, also when a copy fails halfway. An empty or null line gives an
  // array holding just that null, with a count of 0.
  char** array = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
  if (!array) return nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    array[i] = strdup(words[i].c_str());
    if (!array[i]) {
      AP_FreeStartWords(array);
      return nullptr;
    }
  }
  if (count) *count = static_cast<int>(words.size());
  return array;
}

// Takes null as well; the array must end in a null pointer, as those of AP_SplitStartLine do.
void AP_FreeStartWords(char** words) {
  for (char** p = words; p && *p; ++p) std::free(*p);
  std::free(words);
}

void* AP_GetInstanceHandle(void) {
  return g_instance;
}

void* AP_GetHostWindow(void) {
  return g_hostWindow;
}

void AP_SetInstanceHandle(void* instance) {
  g_instance = instance;
}

void AP_SetHostWindow(void* hostWindow) {
  g_hostWindow = hostWindow;
}

int AP_WindowResized(OB_Window* window, int ignored, int width, int height) {
  (void)ignored;
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data) return 0;
  data->WindowFlags |= AP_WINDOW_REDRAW_PENDING;
  // The back buffer has the old size: the next double-buffered paint makes
  // one of the new size.
  if (data->DrawingContext) DID_ReleaseBackBuffer(data->DrawingContext);
  AP_SetWindowPixelSize(window, width, height);
  AP_UpdateCanvasCorners(window);
  return AP_SetView(window, nullptr, nullptr, nullptr);
}

void AP_ShutDown(void) {
  OB_UnloadProfileSheet();
  OB_DestroyApplication();
  OB_FreeLoaderSymbolList();
}

void AP_ExitWithoutWindowSystem(OB_Window** windows, int count) {
  (void)windows;
  (void)count;
  AP_TermApp();
  DID_Shutdown();
  AP_FreeResourceDirs();
}

// Returns 1 only for a check that found nothing against closing; 0 means either that the exit was
// refused or that it was carried out.
int AP_ExitRequest(int mode, int questionKind) {
  AP_StopHighlightTimer();
  OB_Window** windows = nullptr;
  int count = 0;
  // A failed listing counts as no windows, so the exit still goes on.
  if (OB_ListWindows(&windows, &count) != 0) count = 0;
  bool asked = false;
  if (mode != AP_EXIT_FORCED) {
    for (int i = 0; i < count; ++i) {
      int windowAsked = 0;
      // One window that refuses ends the request before anything is torn down. A window that
      // already put a question to the user makes the general exit question below unnecessary.
      if (!AP_WindowMayClose(windows[i], &windowAsked)) {
        std::free(windows);
        return 0;
      }
      asked = asked || windowAsked;
    }
  }
  if (mode == AP_EXIT_ASK_IF_VERIFY && AP_GetVerifyExit()) mode = AP_EXIT_ASK;
  if (!asked && mode == AP_EXIT_ASK && (questionKind == 0 || questionKind == 1)) {
    const int answer =
        questionKind == 0
            ? AP_AskQuestion(nullptr, "Do you really want to exit Author?", "Author Exit", 0)
            : AP_AskQuestion(nullptr, "Do you really want to exit Runtime?", "Runtime Exit", 0);
    // Only answer 3 lets the exit go on.
    if (answer != 3) {
      std::free(windows);
      return 0;
    }
  }
  if (mode == AP_EXIT_CHECK_ONLY) {
    std::free(windows);
    return 1;
  }
  AP_RemoveExportFile();
  AP_FreeCursors();
  AP_FreeMenuBarErrors();
  // The main window is about to go: the host window must not keep naming it.
  HWND host = static_cast<HWND>(g_hostWindow);
  // The property is removed only while it names this main window; another value is left in place.
  if (host && AP_GetMainWindow() && GetPropA(host, "ob_handle") == AP_GetMainWindow())
    RemovePropA(host, "ob_handle");
  // The exit operation frees the list.
  if (WSYS_GetHookTable()->ExitApplication) {
    WSYS_ExitApplication(windows, count);
  } else {
    AP_ExitWithoutWindowSystem(windows, count);
    std::free(windows);
  }
  RemoveServices();
  return 0;
}

int AP_InitApiToolkit(void) {
  winsock::WSADATA data{};
  // Asks for Winsock 1.1. WSAStartup returns 0 on success, which is turned into 1 here.
  if (winsock::WSAStartup(0x0101, &data) == 0) return 1;
  WSYS_MessageBox(nullptr, "Unable to initialize API Toolkit", "InitializeApi", 0);
  return 0;
}
