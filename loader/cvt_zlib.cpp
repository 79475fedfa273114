/*
 * Resolves three zlib functions by name into one static table shared by its callers.
 */
#include "loader/cvt_zlib.h"

#include "platform/dl_kept.h"

namespace {

bool LoadZlib(CVT_ZlibCalls* calls) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_ZLIB_LIBRARY, "CVT_Zlib", "zlib");
  if (!lib) return false;
  // A failed lookup ends the chain, so the later pointers stay null.
  const bool ok = Resolve(lib, "uncompress", &calls->uncompress) &&
                  Resolve(lib, "compress", &calls->compress) &&
                  Resolve(lib, "compressBound", &calls->compressBound);
  return pwdl::Filled(ok, "CVT_Zlib", "zlib");
}

}  // namespace

const CVT_ZlibCalls* CVT_Zlib(void) {
  static CVT_ZlibCalls calls{};
  // Initialized once, even under concurrent first calls; a failure is kept and not retried.
  static const bool loaded = LoadZlib(&calls);
  return loaded ? &calls : nullptr;
}
