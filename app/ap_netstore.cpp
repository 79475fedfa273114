#include "app/ap_netstore.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/ap_records.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "redline/net_store.h"

namespace {

struct FetchTarget {
  char* out;
  size_t capacity;
};

// The fetch's completion: the local path into the caller's buffer.
int CopyLocalPath(const char* localPath, void* userData) {
  FetchTarget* target = static_cast<FetchTarget*>(userData);
  size_t length = localPath ? std::strlen(localPath) : 0;
  if (length == 0 || length >= target->capacity) return 0;
  std::memcpy(target->out, localPath, length + 1);
  return 1;
}

}  // namespace

int AP_MakeRemoteStore(NetStore** store) {
  if (!store) return 0;
  *store = static_cast<NetStore*>(std::calloc(1, sizeof(NetStore)));
  if (!*store || !NET_InitStore(*store)) {
    std::free(*store);
    *store = nullptr;
    return 0;
  }
  return 1;
}

void AP_FreeRemoteStore(NetStore* store) {
  if (!store) return;
  NET_FreeStore(store);
  std::free(store);
}

int AP_StoreLookupVariable(NetStore* store, const char* variable, char** value) {
  // The store has one request: none is asked while a transfer waits.
  if (AP_FetchWaiting()) {
    if (value) *value = nullptr;
    return 0;
  }
  return NET_LookupVariable(store, variable, value);
}

int AP_StoreFetchUrl(NetStore* store, const char* url, char* out, size_t capacity,
                     NetHopCheck hopCheck, void* hopData) {
  if (!store || !url || !out || capacity == 0 || AP_RefuseWhileFetching(nullptr)) return 0;
  NetRequest* request = NET_NewRequest(url);
  if (!request) return 0;
  request->hopCheck = hopCheck;
  request->hopData = hopData;
  FetchTarget target{out, capacity};
  request->completion = CopyLocalPath;
  request->userData = &target;
  NET_SetCurrentRequest(store, request);
  return NET_FetchFile(store);
}

namespace {
int g_fetchWaits = 0;
}  // namespace

const char AP_FETCH_BUSY_TEXT[] =
    "A file is being fetched. Wait until it has arrived, or press Escape to cancel it.";
const char AP_FETCH_BUSY_TITLE[] = "Fetching File";

void AP_EnterFetchWait(OB_Window* window) {
  // The interpreter asks before each command whether it may run meanwhile.
  BSH_SetCommandGate(&AP_RefuseCommandWhileFetching);
  ++g_fetchWaits;
  if (AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr) ++data->Fetching;
}

void AP_LeaveFetchWait(OB_Window* window) {
  if (g_fetchWaits > 0) --g_fetchWaits;
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (data && data->Fetching > 0) --data->Fetching;
}

int AP_FetchWaiting(void) {
  return g_fetchWaits > 0 ? 1 : 0;
}

int AP_WindowFetching(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  return data && data->Fetching > 0 ? 1 : 0;
}

int AP_RefuseWhileFetching(OB_Window* window) {
  if (window ? !AP_WindowFetching(window) : !AP_FetchWaiting()) return 0;
  WSYS_MessageBox(window, AP_FETCH_BUSY_TEXT, AP_FETCH_BUSY_TITLE, 0);
  return 1;
}

int AP_RefuseCommandWhileFetching(const ZXCommandEntry* entry) {
  // The words that close, open, load into or save windows and sheets, or
  // may start a transfer of their own. While a transfer waits, its caller
  // still holds its window, the sheets being read and the store's one
  // request, and the loader's state is its: these wait for it to end.
  static constexpr std::string_view kWords[] = {
      "closesheet",    "closewindow",   "exitpictora",   "exitzerix",    "opencgm",
      "opencomposite", "openfile",      "openlibrary",   "openredlines", "openremotewindow",
      "openwindow",    "saveredlining", "savesinglecgm", "savewindow",   "setmenu"};
  if (!entry || !entry->word || !AP_FetchWaiting()) return 0;
  for (std::string_view w : kWords)
    if (w == entry->word) {
      UT_Diagnostic("[BSH_RunCommand] ***Command refused while a file is fetched: %s***\n",
                    entry->word);
      return AP_RefuseWhileFetching(nullptr);
    }
  return 0;
}
