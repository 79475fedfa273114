// Requests, URL parts, the store's table and its temporary files.
#include "redline/net_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_file.h"
#include "foundation/ut_list.h"
#include "platform/inet/inet_address.h"

namespace {

struct TempFileNode {
  TempFileNode* next;
  TempFileNode* previous;
  char* path;
};

struct TempFileList {
  TempFileNode* head;
  TempFileNode* tail;
  int count;
};

using TempLinks = UT_InPlaceList<TempFileNode, &TempFileNode::next, &TempFileNode::previous>;

// The module's process-wide state: the fetched files and the private folder
// that holds them.
struct StoreModule {
  TempFileList temps;
  std::string folder;
};

StoreModule& Module() {
  static StoreModule module;
  return module;
}

char* Dup(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void RegisterTemp(const char* path) {
  TempFileNode* node = static_cast<TempFileNode*>(std::calloc(1, sizeof(TempFileNode)));
  if (!node) return;
  node->path = strdup(path);
  if (!node->path) {
    std::free(node);
    return;
  }
  TempFileList& list = Module().temps;
  TempLinks::Append(list.head, list.tail, node);
  ++list.count;
}

void UnregisterTemp(const char* path) {
  TempFileList& list = Module().temps;
  for (TempFileNode* node = list.head; node; node = node->next) {
    if (std::strcmp(node->path, path) != 0) continue;
    TempLinks::Unlink(list.head, list.tail, node);
    --list.count;
    std::free(node->path);
    std::free(node);
    return;
  }
}

// A new empty file "cgmXXXXXX" in the process's private folder (made 0700
// on first use); fetched files never land where another user can swap them.
bool MakeTempFile(char* out) {
  StoreModule& m = Module();
  struct stat st;
  if (m.folder.empty() || lstat(m.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    std::string pattern = std::string(dir) + "/pwnetXXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    m.folder = pattern;
  }
  std::string name = m.folder + "/cgmXXXXXX";
  if (name.size() >= UT_MAX_PATH) return false;
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  std::memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

void NET_InitRequest(NetRequest* request) {
  if (!request) return;
  *request = NetRequest{};
  request->kind = 1;
}

NetRequest* NET_NewRequest(const char* url) {
  NetRequest* request = static_cast<NetRequest*>(std::malloc(sizeof(NetRequest)));
  if (!request) return nullptr;
  NET_InitRequest(request);
  if (url && !(request->url = strdup(url))) {
    std::free(request);
    return nullptr;
  }
  return request;
}

void NET_FreeRequest(NetRequest* request) {
  if (!request) return;
  NET_FreeUrlParts(request);
  std::free(request->localPath);
  std::free(request->url);
  std::free(request);
}

int NET_CopyRequest(NetRequest** out, const NetRequest* request, int flags) {
  (void)flags;
  if (!out || !request) return 0;
  *out = NET_NewRequest(request->url);
  if (*out) {
    (*out)->hopCheck = request->hopCheck;
    (*out)->hopData = request->hopData;
  }
  return *out ? 1 : 0;
}

void NET_FreeUrlParts(NetRequest* request) {
  if (!request || !request->parts) return;
  NetUrlParts* p = request->parts;
  std::free(p->scheme);
  std::free(p->host);
  std::free(p->path);
  std::free(p->user);
  if (p->password) explicit_bzero(p->password, std::strlen(p->password));
  std::free(p->password);
  std::free(p);
  request->parts = nullptr;
}

int NET_ParseUrl(NetRequest* request) {
  if (!request || !request->url) return 0;
  NET_FreeUrlParts(request);
  NetUrlParts* p = static_cast<NetUrlParts*>(std::calloc(1, sizeof(NetUrlParts)));
  if (!p) return 0;
  request->parts = p;
  // The login follows the address as "#user#password"; the address itself
  // is read as the transfer reads it, by the one judgement of addresses. A
  // user part inside it is no way of the store to log in, so such an
  // address, like one that cannot be read, gets no host and is not
  // connected to.
  std::string text = request->url;
  const size_t scheme = text.find("://");
  const size_t hash = text.find('#', scheme == std::string::npos ? 0 : scheme + 3);
  if (hash != std::string::npos) {
    const std::string login = text.substr(hash + 1);
    const size_t second = login.find('#');
    p->user = strdup(login.substr(0, second).c_str());
    if (second != std::string::npos) p->password = strdup(login.substr(second + 1).c_str());
    text.erase(hash);
  }
  const size_t colon = text.find(':');
  if (colon != std::string::npos) p->scheme = Dup(text.c_str(), colon);
  InetAddress address;
  if (scheme == std::string::npos ||
      InetJudgeAddress(text.c_str(), nullptr, INET_ADDR_NO_USER, &address) != INET_ADDR_OK ||
      address.host.empty())
    return 1;
  std::free(p->scheme);
  p->scheme = strdup(address.scheme.c_str());
  p->host = strdup(address.host.c_str());
  p->port = address.port;
  // The path and query as sent, without the leading "/"; none for the root.
  if (address.target.size() > 1) p->path = strdup(address.target.c_str() + 1);
  return 1;
}

char* NET_UrlWithoutCredentials(const char* url) {
  if (!url) return nullptr;
  std::string text = url;
  size_t scheme = text.find("://");
  size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  size_t hash = text.find('#', authority);
  if (hash != std::string::npos) text.erase(hash);
  size_t authorityEnd = text.find('/', authority);
  size_t at = text.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
  if (scheme != std::string::npos && at != std::string::npos && at >= authority &&
      (authorityEnd == std::string::npos || at < authorityEnd)) {
    text.erase(authority, at + 1 - authority);
  }
  return strdup(text.c_str());
}

void NET_SetCurrentRequest(NetStore* store, NetRequest* request) {
  if (!store) return;
  if (store->current && store->current != request) NET_FreeRequest(store->current);
  store->current = request;
}

int NET_InitStore(NetStore* store) {
  if (!store) return 0;
  store->current = nullptr;
  store->fetch = NET_FetchOp;
  store->upload = NET_UploadOp;
  store->list = NET_ListOp;
  store->lookup = NET_LookupOp;
  store->removeTemporaries = NET_RemoveTempFilesOp;
  store->notify = NET_NotifyOp;
  NET_RemoveTempFilesOp(store);
  return 1;
}

void NET_FreeStore(NetStore* store) {
  if (!store) return;
  NET_SetCurrentRequest(store, nullptr);
  NET_RemoveTempFilesOp(store);
}

int NET_FetchFile(NetStore* store) {
  if (!store || !store->fetch) return 0;
  NetRequest* request = store->current;
  int result = store->fetch(store);
  if (store->current == request) NET_SetCurrentRequest(store, nullptr);
  return result;
}

int NET_UploadFile(NetStore* store) {
  if (!store || !store->upload) return 0;
  return store->upload(store);
}

int NET_ListFiles(NetStore* store, const char* query, char*** names, int* count) {
  if (names) *names = nullptr;
  if (count) *count = 0;
  if (!store || !store->list || !names || !count) return 0;
  return store->list(store, query, names, count);
}

int NET_LookupVariable(NetStore* store, const char* variable, char** value) {
  if (value) *value = nullptr;
  if (!store || !store->lookup || !store->current || !variable || !value) return 0;
  NetRequest* request = store->current;
  NET_ParseUrl(request);
  int result = store->lookup(store, request, variable, value);
  NET_FreeUrlParts(request);
  return result;
}

void NET_RemoveTempFiles(NetStore* store) {
  if (store && store->removeTemporaries) store->removeTemporaries(store);
}

int NET_NotifyServer(NetStore* store) {
  if (!store || !store->notify) return 0;
  return store->notify(store);
}

void NET_FreeNames(char** names, int count) {
  if (!names) return;
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void NET_RemoveTempFilesOp(NetStore* store) {
  (void)store;
  StoreModule& m = Module();
  while (m.temps.head) {
    unlink(m.temps.head->path);
    UnregisterTemp(m.temps.head->path);
  }
  if (!m.folder.empty()) {
    rmdir(m.folder.c_str());  // kept when its owners left files in it
    m.folder.clear();
  }
}

int NET_FetchOp(NetStore* store) {
  NetRequest* request = store ? store->current : nullptr;
  if (!request) return 0;
  if (request->localPath) {
    return request->completion && request->completion(request->localPath, request->userData) ? 1
                                                                                             : 0;
  }
  if (!request->url) return 0;
  char path[UT_MAX_PATH];
  if (!MakeTempFile(path)) return 0;
  RegisterTemp(path);
  if (!NET_DownloadUrl(path, request->url, request->hopCheck, request->hopData)) {
    unlink(path);
    UnregisterTemp(path);
    return 0;
  }
  return request->completion && request->completion(path, request->userData) ? 1 : 0;
}
