// The application's remote file store: made at start-up, kept in the
// application state, and asked by the resource directories for remote
// folders and fetched files.
#pragma once

#include <cstddef>

struct NetStore;

// Makes the remote file store with its operations filled; 1 with the store.
int AP_MakeRemoteStore(NetStore** store);
// Frees the store's request and temporary files, then the store.
void AP_FreeRemoteStore(NetStore* store);
// 1 with a new text (freed by the caller) holding the server's value of the
// variable for the store's current request.
int AP_StoreLookupVariable(NetStore* store, const char* variable, char** value);
// 1 when the URL was fetched; `out` (capacity bytes) gets the local path, and
// a path that does not fit fails the fetch.
int AP_StoreFetchUrl(NetStore* store, const char* url, char* out, size_t capacity);
