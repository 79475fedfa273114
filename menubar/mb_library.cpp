// Loading a menu-bar file for a window ("openlibrary"). Menu-bar files
// carry command texts that run with full trust, so they come only from the
// resource directories and the trusted list: a plain file name is looked up
// among the resource directories of the host's kind, an absolute path or a
// URL must be on the trusted list, and the current directory is never
// searched.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_dialogs.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_trust.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "menubar/ap_menu_update.h"
#include "menubar/mb_menubar.h"
#include "platform/inet/inet_address.h"
#include "redline/net_store.h"

namespace {

bool IsPlainName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr &&
         std::strchr(name, '\\') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0 && std::strstr(name, "..") == nullptr;
}

// The trust of the address asked for holds for every hop of its download.
const char* TrustedHop(const char* url, void*) {
  return AP_IsTrustedUrl(url) ? nullptr
                              : "is not on the trusted list: name the file's own trusted address";
}

bool CopyOut(const std::string& path, char* out, size_t capacity) {
  if (path.size() + 1 > capacity) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

namespace {

// Resolves as AP_ResolveMenuBarFile does; when it cannot, *why says what
// stood in the way and what to do about it.
bool Resolve(const char* name, char* out, size_t capacity, std::string* why) {
  // An address is shown without any user part and with its control
  // characters escaped.
  const bool address = std::strstr(name, "://") != nullptr;
  const std::string quoted = "'" + (address ? InetShownAddress(name) : std::string(name)) + "'";
  if (address) {
    std::string refusal;
    if (!AP_JudgeTrustedUrl(name, &refusal)) {
      *why = refusal == "it is not on the trusted list"
                 ? quoted +
                       " is not on the trusted list: add its address to TrustedSources in "
                       "the registry file."
                 : quoted + " is refused: " + refusal + ".";
      return false;
    }
    if (AP_FetchUrl(name, out, capacity, &TrustedHop, nullptr) != 0) {
      *why = quoted + " " + NET_LastFailure("fetched");
      return false;
    }
    return true;
  }
  if (name[0] == '/') {
    // The checked real path is the one read, so a link changed afterwards
    // leads nowhere else.
    char real[PATH_MAX];
    if (realpath(name, real) == nullptr) {
      *why = quoted + " does not exist.";
      return false;
    }
    if (!AP_IsTrustedPath(real)) {
      *why = quoted + " is not in a trusted folder: add the folder to TrustedSources in the registry file.";
      return false;
    }
    if (!CopyOut(real, out, capacity)) {
      *why = quoted + " is too long a path.";
      return false;
    }
    return true;
  }
  if (!IsPlainName(name)) {
    *why = quoted + " is neither a file name of the resource folders nor an absolute path.";
    return false;
  }
  int kind = AP_GetHostType() == 0 ? AP_RESOURCE_AUTHOR : AP_RESOURCE_RUNTIME;
  if (AP_ResolveResourcePath(name, kind, out, capacity) != 0) {
    *why = quoted + " is in none of the resource folders.";
    return false;
  }
  return true;
}

}  // namespace

int AP_ResolveMenuBarFile(const char* name, char* out, size_t capacity) {
  if (name == nullptr || out == nullptr || capacity == 0) return 0;
  std::string why;
  return Resolve(name, out, capacity, &why) ? 1 : 0;
}

int AP_OpenMenuBarLibrary(OB_Window* window, const char* name) {
  char path[AP_RESOURCE_PATH_SIZE];
  std::string why;
  bool readable = name != nullptr && Resolve(name, path, sizeof path, &why);
  if (readable && access(path, R_OK) != 0) {
    why = "'" + (std::strstr(name, "://") ? InetShownAddress(name) : std::string(name)) +
          "' cannot be read.";
    readable = false;
  }
  if (!readable) {
    // The box's first words stay those of every unreadable file; the rest
    // says which case this is.
    const std::string text = "Unable to read menubar file." + (why.empty() ? "" : " " + why);
    UT_Diagnostic("[AP_OpenMenuBarLibrary] ***%s***\n", text.c_str());
    AP_ShowMessage(window, text.c_str(), "Menubar Error", 2);
    return 0;
  }
  // The new file is parsed before the window's bar is given up: a file
  // that does not parse leaves the window as it was.
  int status = 1;
  MenuBar* trial = AP_ParseMenuBar(path, nullptr, &status);
  if (trial == nullptr) {
    if (AP_MenuBarErrorCount() > 0)
      AP_ShowMessageLines(window, AP_GetMenuBarErrorList(),
                          "Pictora: Parse Menubar Configuration Errors", 2);
    else
      AP_ShowMessage(window, "Unable to read menubar file.", "Menubar Error", 2);
    AP_ClearMenuBarErrorList();
    return 0;
  }
  AP_FreeMenuBar(trial);
  if (!AP_FreeWindowMenuBar(window)) return 0;
  WSYS_DestroyToolBar(window);
  return AP_LoadWindowMenuBar(window, path);
}
