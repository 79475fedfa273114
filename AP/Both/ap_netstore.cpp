/*
 * Wraps the network store for the application: it makes and frees the store, looks up variables
 * and fetches a URL to a local file. A fetch hands its result back through a completion callback,
 * which copies the local path into the caller's buffer.
 */
#include "AP/Both/ap_netstore.h"

#include <cstdlib>
#include <cstring>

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
  // The terminating NUL needs room too: with a capacity of 1024, a path of 1023 characters fits
  // and one of 1024 fails.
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
  return NET_LookupVariable(store, variable, value);
}

int AP_StoreFetchUrl(NetStore* store, const char* url, char* out, size_t capacity) {
  if (!store || !url || !out || capacity == 0) return 0;
  NetRequest* request = NET_NewRequest(url);
  if (!request) return 0;
  FetchTarget target{out, capacity};
  // The completion and its target must be in place before NET_FetchFile starts, since the path
  // comes back only through them.
  request->completion = CopyLocalPath;
  request->userData = &target;
  NET_SetCurrentRequest(store, request);
  return NET_FetchFile(store);
}
