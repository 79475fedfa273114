// A zip package of one deflated entry, made with minizip's writer, for the
// tests that open packages.
#pragma once

#include <minizip/zip.h>

#include <string>

namespace aptest {

// Writes `path` as an archive holding `data` under the name `entry`; false
// when it cannot be written whole.
inline bool WriteOneEntryZip(const std::string& path, const char* entry, const std::string& data) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = zipOpenNewFileInZip(zip, entry, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) == ZIP_OK &&
            zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace aptest
