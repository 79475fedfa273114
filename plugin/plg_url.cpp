// The addresses a stream or a document hands the plug-in: what of a
// stream's URL goes on to openfile, its directory and fragment, and which
// addresses a document may send the browser to.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "plugin/plg_globals.h"

namespace {

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

char* Copy(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

}  // namespace

int PLG_SplitStreamUrl(const char* url, PLG_StreamUrl* out) {
  *out = PLG_StreamUrl{};
  if (url == nullptr) return 0;
  const char* hash = std::strchr(url, '#');
  out->fragment = hash != nullptr ? hash + 1 : nullptr;
  if (StartsWithNoCase(url, "file:////") || StartsWithNoCase(url, "file:///")) {
    out->local = 1;
    return 1;
  }
  // The URL passed on stops at its query and at its fragment: a fragment
  // read as part of the address would become a user name.
  std::string_view whole(url);
  size_t cut = whole.find_first_of("?#");
  std::string_view kept = whole.substr(0, cut);
  out->url = Copy(kept);
  size_t slash = kept.rfind('/');
  if (slash != std::string_view::npos) out->directory = Copy(kept.substr(0, slash));
  return out->url != nullptr;
}

void PLG_FreeStreamUrl(PLG_StreamUrl* split) {
  std::free(split->url);
  std::free(split->directory);
  *split = PLG_StreamUrl{};
}

