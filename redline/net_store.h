// The remote file store: the one place that speaks to servers. It fetches a
// URL into a private temporary file, lists files and asks for directory
// settings through the server's fixed scripts, uploads a finished redline
// file by FTP or HTTP and tells the server that it arrived. It is a table of
// operations made once at start-up and called with a request record; every
// operation blocks until its transfer ends.
//
// URLs are written scheme "://" host [":" port] "/" path, optionally followed
// by "#" user "#" password; a user part inside the address itself is no
// login of the store, and such an address is not connected to. The user and password are used to
// log in and never appear in a message, a query sent to a server or a listed name.
#pragma once

#include <cstddef>
#include <string>

// The parts of a parsed URL, read as the transfer reads it; each text is
// owned or null. port is the port connected to (the scheme's default when
// the URL names none); path is the path and query as sent.
struct NetUrlParts {
  char* scheme;
  char* host;
  char* path;  // without its leading "/"
  char* user;
  char* password;
  int port;
};

// Called when a fetched file is available locally; non-zero accepts it.
typedef int (*NetCompletion)(const char* localPath, void* userData);
// The rule for every address a fetch is redirected to, given the absolute
// address of each hop as it will be sent, before anything goes there: null
// allows it, words saying why refuse it ("is not on the trusted list"). A
// caller whose decision rests on the address it asks for passes the same
// rule, so that no redirect leads around it.
typedef const char* (*NetHopCheck)(const char* url, void* data);

struct NetRequest {
  int kind;         // 1
  char* localPath;  // a file already on disk, or null
  NetCompletion completion;
  void* userData;
  char* url;
  NetUrlParts* parts;  // made by NET_ParseUrl, freed by NET_FreeUrlParts
  NetHopCheck hopCheck;  // null: every redirect the session layer allows
  void* hopData;
};

struct NetStore {
  NetRequest* current;  // owned by the store while set
  int (*fetch)(NetStore* store);
  int (*upload)(NetStore* store);
  int (*list)(NetStore* store, const char* query, char*** names, int* count);
  int (*lookup)(NetStore* store, NetRequest* request, const char* variable, char** value);
  void (*removeTemporaries)(NetStore* store);
  int (*notify)(NetStore* store);
};

// The largest reply of a server script read; a longer one fails.
constexpr size_t NET_REPLY_CAP = 1u << 20;

// ---- Requests and URLs ----

// Zeroes the record and sets the kind word 1.
void NET_InitRequest(NetRequest* request);
// A new request for `url` (may be null); null when out of memory.
NetRequest* NET_NewRequest(const char* url);
// Frees the request's texts, parts and the record itself.
void NET_FreeRequest(NetRequest* request);
// 1 with a new request holding a copy of the URL text.
int NET_CopyRequest(NetRequest** out, const NetRequest* request, int flags);
// Parses the request's URL text into its parts (replacing earlier parts).
// Parts stop where a separator is missing: a scheme without "://" leaves the
// host and all later parts null, and so does an address that cannot be read
// or holds a user part. 1 when the URL text could be copied, 0 without URL
// text.
int NET_ParseUrl(NetRequest* request);
void NET_FreeUrlParts(NetRequest* request);
// The URL text without its "#user#password" part and without any user
// information in its authority (new text, freed by the caller).
char* NET_UrlWithoutCredentials(const char* url);
// Makes `request` the store's current request, freeing the one before.
void NET_SetCurrentRequest(NetStore* store, NetRequest* request);

// ---- The store ----

// Fills the table, empties the current request and the temporary files. 1.
int NET_InitStore(NetStore* store);
// Frees the current request and removes the temporary files.
void NET_FreeStore(NetStore* store);

// Dispatch; each returns 0 when the store or the operation is missing.
// 1 when the current request's file is available locally and its completion
// accepted it. The current request is freed afterwards unless the
// completion replaced it.
int NET_FetchFile(NetStore* store);
int NET_UploadFile(NetStore* store);
// GET of `query` (path and query on the current request's host); 1 with a
// new array of new texts: the reply's words that are http, https or ftp URLs
// on that host. The store's requests to a document's server (its scripts,
// uploads and notices) follow redirects only on that server's host.
int NET_ListFiles(NetStore* store, const char* query, char*** names, int* count);
// 1 with a new text holding the server's value of PICTORA_REDLINE,
// PICTORA_SYMBOL or PICTORA_DECORATION for the current request's document.
int NET_LookupVariable(NetStore* store, const char* variable, char** value);
void NET_RemoveTempFiles(NetStore* store);
int NET_NotifyServer(NetStore* store);
void NET_FreeNames(char** names, int count);

// The operations the table holds.
int NET_FetchOp(NetStore* store);
int NET_UploadOp(NetStore* store);
int NET_ListOp(NetStore* store, const char* query, char*** names, int* count);
int NET_LookupOp(NetStore* store, NetRequest* request, const char* variable, char** value);
void NET_RemoveTempFilesOp(NetStore* store);
int NET_NotifyOp(NetStore* store);

// Copies the URL into `localPath` (created or truncated); the file equals
// the resource. file URLs name an existing regular file. Each redirect must
// pass `hopCheck` (when given). 1 on success.
int NET_DownloadUrl(const char* localPath, const char* url, NetHopCheck hopCheck = nullptr,
                    void* hopData = nullptr);
// The document-host rule as a hop check: null when the URL is on the same
// server (scheme, host and port) as the address `document` (a NUL-ended
// text), both read as they are sent; else words saying it is not.
const char* NET_HopOnHost(const char* url, void* document);
// 1 when `url` is on the same server (scheme, host and port) as `document`,
// both read as they are sent; a user part in `url` is refused.
int NET_OnDocumentServer(const char* url, const char* document);
// Why the store's last transfer failed, as words that follow the address it
// went for: "was redirected to 'ADDRESS', which ...", or "could not be
// VERB: the server could not be reached."; empty when the last one did not
// fail. Addresses in it carry no user part.
std::string NET_LastFailure(const char* verb);
// 1 when the last download ended because it stalled or the user cancelled
// it; the user has been told then, and nothing should fetch it again.
int NET_LastDownloadStopped(void);
// The query of the redline list script: "?" user "&" document URL, both
// percent-encoded, the URL without credentials (new text).
char* NET_BuildListQuery(const char* user, const char* documentUrl);

// ---- Remote redlines ----

int NET_InitRedlineState(void);
void NET_ResetRedlineState(void);
// Keeps a copy of the request that opened the current document (null
// forgets it).
void NET_SetDocumentUrl(const NetRequest* request);
const NetRequest* NET_GetDocumentUrl(void);
void NET_FreeDocumentUrl(void);
// The redline directory the server reported last, or null.
const char* NET_GetRedlineDirectory(void);
// Makes the upload target of a redline file of the current document as the
// store's current request: the server's redline directory + "/" + user "_"
// time "_" name ".cgm". The directory must be an http, https or ftp URL on
// the document's host. 1 when the target was made.
int NET_BuildRedlineUploadUrl(NetStore* store);
// Uploads `localPath` to `url` (or, when null, to the target of
// NET_BuildRedlineUploadUrl) and notifies the server. 1 only when both
// answered; the local file is removed then, and kept otherwise. The store
// has one request: callers make none while a transfer waits.
int NET_RunRedlineUpload(NetStore* store, const char* url, const char* localPath);
