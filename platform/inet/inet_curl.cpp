/*
 * Opens libcurl at run time and fills a table with the addresses of its functions, so callers
 * reach the library through the pointer InetCurlApi answers. The first call does the loading, and
 * its outcome, good or bad, is kept for the life of the process.
 */
#include "platform/inet/inet_curl.h"

#include "platform/dl_kept.h"

namespace {

bool Load(InetCurl* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept("libcurl.so.4", "InetCurlApi", "libcurl");
  if (!lib) return false;
  // The chain stops at the first name that does not resolve, and the entries after it stay null
  // from the zeroed table.
  bool ok = Resolve(lib, "curl_global_init", &api->global_init) &&
            Resolve(lib, "curl_easy_init", &api->easy_init) &&
            Resolve(lib, "curl_easy_setopt", &api->easy_setopt) &&
            Resolve(lib, "curl_easy_perform", &api->easy_perform) &&
            Resolve(lib, "curl_easy_cleanup", &api->easy_cleanup) &&
            Resolve(lib, "curl_easy_getinfo", &api->easy_getinfo) &&
            Resolve(lib, "curl_multi_init", &api->multi_init) &&
            Resolve(lib, "curl_multi_add_handle", &api->multi_add_handle) &&
            Resolve(lib, "curl_multi_remove_handle", &api->multi_remove_handle) &&
            Resolve(lib, "curl_multi_perform", &api->multi_perform) &&
            Resolve(lib, "curl_multi_info_read", &api->multi_info_read) &&
            Resolve(lib, "curl_multi_poll", &api->multi_poll) &&
            Resolve(lib, "curl_multi_cleanup", &api->multi_cleanup) &&
            Resolve(lib, "curl_slist_append", &api->slist_append) &&
            Resolve(lib, "curl_slist_free_all", &api->slist_free_all) &&
            Resolve(lib, "curl_url", &api->url) &&
            Resolve(lib, "curl_url_cleanup", &api->url_cleanup) &&
            Resolve(lib, "curl_url_get", &api->url_get) &&
            Resolve(lib, "curl_url_set", &api->url_set) && Resolve(lib, "curl_free", &api->free);
  return pwdl::Filled(ok, "InetCurlApi", "libcurl");
}

}  // namespace

const InetCurl* InetCurlApi() {
  static InetCurl api{};
  // A function-local static runs Load once, even when several threads make the first call
  // together; a failed load is not tried again.
  static const bool loaded = Load(&api);
  return loaded ? &api : nullptr;
}
