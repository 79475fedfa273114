// The application's remote file store: made at start-up, kept in the
// application state, and asked by the resource directories for remote
// folders and fetched files.
#pragma once

#include <cstddef>

#include "redline/net_store.h"

// Makes the remote file store with its operations filled; 1 with the store.
int AP_MakeRemoteStore(NetStore** store);
// Frees the store's request and temporary files, then the store.
void AP_FreeRemoteStore(NetStore* store);
// 1 with a new text (freed by the caller) holding the server's value of the
// variable for the store's current request.
int AP_StoreLookupVariable(NetStore* store, const char* variable, char** value);
// 1 when the URL was fetched; `out` (capacity bytes) gets the local path, and
// a path that does not fit fails the fetch. Each redirect must pass
// `hopCheck` (when given) with `hopData`.
int AP_StoreFetchUrl(NetStore* store, const char* url, char* out, size_t capacity,
                     NetHopCheck hopCheck = nullptr, void* hopData = nullptr);

struct OB_Window;

// While a transfer waits, the messages that come meanwhile are handled
// (repaints, pointer input, commands from the page and from sockets), but
// the caller of the transfer still holds its window, its sheets and the
// store's request. The wait is entered for the window of the command that
// started it (null when none did); entries nest.
void AP_EnterFetchWait(OB_Window* window);
void AP_LeaveFetchWait(OB_Window* window);
// 1 while some transfer waits.
int AP_FetchWaiting(void);
// 1 while a transfer started in this window waits.
int AP_WindowFetching(OB_Window* window);
// The text and title of the refusal of what would close, replace, reload
// or fetch into a window while a transfer waits.
extern const char AP_FETCH_BUSY_TEXT[];
extern const char AP_FETCH_BUSY_TITLE[];
// 1 when `window` (null: any window) may not be closed, loaded into or
// fetched for now; the user is told once per refusal.
int AP_RefuseWhileFetching(OB_Window* window);
// The same for a command about to run: 1 (the user told) for the words that
// close, open, load into or save windows and sheets, or may start a transfer
// of their own, while a transfer waits. The interpreter's command gate.
struct ZXCommandEntry;
int AP_RefuseCommandWhileFetching(const ZXCommandEntry* entry);
