// Zip packages read through minizip, which is opened the first time a
// package is, not linked: a run that opens none never maps it.
#include "app/ap_zip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ut_file.h"
#include "platform/dl_kept.h"

namespace {

// minizip as a table of the functions this unit calls.
struct UnzipApi {
  decltype(&::unzOpen) open;
  decltype(&::unzClose) close;
  decltype(&::unzGetGlobalInfo) get_global_info;
  decltype(&::unzGoToFirstFile) go_to_first_file;
  decltype(&::unzGoToNextFile) go_to_next_file;
  decltype(&::unzGetCurrentFileInfo) get_current_file_info;
  decltype(&::unzOpenCurrentFile) open_current_file;
  decltype(&::unzReadCurrentFile) read_current_file;
  decltype(&::unzCloseCurrentFile) close_current_file;
};

bool LoadUnzip(UnzipApi* api) {
  using pwdl::Resolve;
  void* lib = pwdl::OpenKept(PW_MINIZIP_LIBRARY, "AP_OpenZip", "minizip");
  if (!lib) return false;
  const bool ok = Resolve(lib, "unzOpen", &api->open) && Resolve(lib, "unzClose", &api->close) &&
                  Resolve(lib, "unzGetGlobalInfo", &api->get_global_info) &&
                  Resolve(lib, "unzGoToFirstFile", &api->go_to_first_file) &&
                  Resolve(lib, "unzGoToNextFile", &api->go_to_next_file) &&
                  Resolve(lib, "unzGetCurrentFileInfo", &api->get_current_file_info) &&
                  Resolve(lib, "unzOpenCurrentFile", &api->open_current_file) &&
                  Resolve(lib, "unzReadCurrentFile", &api->read_current_file) &&
                  Resolve(lib, "unzCloseCurrentFile", &api->close_current_file);
  return pwdl::Filled(ok, "AP_OpenZip", "minizip");
}

// The loaded table, or null when minizip cannot be had. A handle exists
// only once AP_OpenZip had it, so the calls on a handle find it loaded.
const UnzipApi* Unzip() {
  static UnzipApi api{};
  static const bool loaded = LoadUnzip(&api);
  return loaded ? &api : nullptr;
}

// Longest file name made from an entry's name, extension kept.
constexpr size_t kMaxBaseName = 200;

// The entry's file name without any folder part (either separator, a drive
// colon), with control characters replaced; empty for names that give no
// file ("", ".", "..", a folder).
std::string SafeBaseName(const std::string& entry) {
  size_t cut = entry.find_last_of("/\\:");
  std::string base = cut == std::string::npos ? entry : entry.substr(cut + 1);
  if (base == "." || base == "..") return std::string();
  for (char& c : base) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  if (base.size() > kMaxBaseName) {
    size_t dot = base.rfind('.');
    std::string ext = dot != std::string::npos && base.size() - dot <= 16 ? base.substr(dot) : "";
    base = base.substr(0, kMaxBaseName - ext.size()) + ext;
  }
  return base;
}

bool IsLinkOrFolder(const unz_file_info& info) {
  // Unix attributes sit in the high word when the archive was made on Unix.
  if ((info.version >> 8) == 3) {
    unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & S_IFMT;
    if (mode == S_IFLNK || mode == S_IFDIR) return true;
  }
  return (info.external_fa & 0x10) != 0;  // the DOS folder attribute
}

}  // namespace

// A file is a zip archive when it ends as one must: its end-of-directory
// record ("PK\5\6") lies within the last 64 KiB (the record and the
// longest comment after it), where minizip looks for it. The record without
// a comment ends the file, so its last 22 bytes are read first and the
// longer tail only when they do not start with it. Asked before minizip is
// loaded, so that opening a drawing that is no package does not load it; a
// file that passes still goes to minizip, which decides.
int AP_IsZip(const char* path) {
  constexpr size_t kEndRecord = 22, kLongestComment = 0xFFFF, kSignature = 4;
  static const char kEnd[kSignature] = {'P', 'K', 5, 6};
  if (!path) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  bool found = false;
  if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kEndRecord)) {
    char record[kEndRecord];
    const ssize_t n = pread(fd, record, kEndRecord, st.st_size - static_cast<off_t>(kEndRecord));
    found = n == static_cast<ssize_t>(kEndRecord) && std::memcmp(record, kEnd, kSignature) == 0;
    if (!found) {
      const size_t size = static_cast<size_t>(
          std::min<off_t>(st.st_size, kEndRecord + kLongestComment + kSignature));
      std::vector<char> tail(size);
      const ssize_t got = pread(fd, tail.data(), size, st.st_size - static_cast<off_t>(size));
      if (got >= static_cast<ssize_t>(kSignature))
        found = std::search(tail.begin(), tail.begin() + got, std::begin(kEnd), std::end(kEnd)) !=
                tail.begin() + got;
    }
  }
  close(fd);
  return found ? 1 : 0;
}

int AP_OpenZip(const char* path, AP_ZipHandle* zip) {
  if (zip) *zip = nullptr;
  if (!path || !zip) return AP_ZIP_NOT_ARCHIVE;
  if (!AP_IsZip(path)) return AP_ZIP_NOT_ARCHIVE;
  const UnzipApi* unzip = Unzip();
  if (!unzip) return AP_ZIP_NO_LIBRARY;
  unzFile file = unzip->open(path);
  if (!file) return AP_ZIP_NOT_ARCHIVE;
  *zip = file;
  return AP_ZIP_OPENED;
}

char* AP_UnzipPackage(AP_ZipHandle zip, int* error) {
  int ignored;
  if (!error) error = &ignored;
  *error = AP_ZIP_ERROR_WRITE;
  if (!zip) return nullptr;
  char* path = AP_UnzipFirstFile(zip, error);
  Unzip()->close(static_cast<unzFile>(zip));
  return path;
}

char* AP_UnzipFirstFile(AP_ZipHandle zip, int* error) {
  unz_global_info global;
  *error = Unzip()->get_global_info(static_cast<unzFile>(zip), &global);
  if (*error != UNZ_OK) return nullptr;
  if (global.number_entry == 0) {
    *error = UNZ_END_OF_LIST_OF_FILE;
    return nullptr;
  }
  // A new private folder for this package alone.
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pwzipXXXXXX";
  if (folder.size() >= UT_MAX_PATH || !mkdtemp(folder.data())) {
    *error = AP_ZIP_ERROR_CREATE;
    return nullptr;
  }
  *error = Unzip()->go_to_first_file(static_cast<unzFile>(zip));
  while (*error == UNZ_OK) {
    char* path = AP_UnzipCurrentEntry(zip, folder.c_str(), error);
    if (path) return path;
    if (*error != UNZ_OK) break;
    *error = Unzip()->go_to_next_file(static_cast<unzFile>(zip));
  }
  rmdir(folder.c_str());
  return nullptr;
}

char* AP_UnzipCurrentEntry(AP_ZipHandle zip, const char* folder, int* error) {
  unzFile file = static_cast<unzFile>(zip);
  unz_file_info info;
  std::vector<char> name(65536 + 1);
  *error = Unzip()->get_current_file_info(file, &info, name.data(), static_cast<uLong>(name.size()),
                                          nullptr, 0, nullptr, 0);
  if (*error != UNZ_OK) return nullptr;
  std::string base = SafeBaseName(name.data());
  if (base.empty() || IsLinkOrFolder(info)) return nullptr;  // skipped, no error
  // The most the entry may write: its declared size, within the caps; the
  // copy below stops at it, so memory and disk stay bounded whatever the
  // archive claims.
  const uint64_t ratioCap =
      std::max<uint64_t>(AP_ZIP_FREE_BYTES, AP_ZIP_RATIO_CAP * uint64_t(info.compressed_size));
  if (info.uncompressed_size > AP_ZIP_ENTRY_CAP || info.uncompressed_size > ratioCap) {
    *error = AP_ZIP_ERROR_CREATE;
    return nullptr;
  }
  std::string target = std::string(folder) + "/" + base;
  if (target.size() >= UT_MAX_PATH) {
    *error = AP_ZIP_ERROR_CREATE;
    return nullptr;
  }
  *error = Unzip()->open_current_file(file);
  if (*error != UNZ_OK) return nullptr;
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Unzip()->close_current_file(file);
    *error = AP_ZIP_ERROR_CREATE;
    return nullptr;
  }
  // Copy no more than the entry declares: one byte beyond it is an error.
  std::vector<char> buffer(8192);
  uint64_t written = 0;
  int result = UNZ_OK;
  for (;;) {
    int n = Unzip()->read_current_file(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      result = n;
      break;
    }
    if (n == 0) break;
    if (written + static_cast<uint64_t>(n) > info.uncompressed_size) {
      result = AP_ZIP_ERROR_WRITE;
      break;
    }
    const char* p = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      ssize_t w = write(fd, p, left);
      if (w <= 0) break;
      p += w;
      left -= static_cast<size_t>(w);
    }
    if (left > 0) {
      result = AP_ZIP_ERROR_WRITE;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  if (close(fd) != 0 && result == UNZ_OK) result = AP_ZIP_ERROR_WRITE;
  int closed = Unzip()->close_current_file(file);  // checks the CRC of a whole read
  if (result == UNZ_OK) result = closed;
  if (result == UNZ_OK && written != info.uncompressed_size) result = AP_ZIP_ERROR_WRITE;
  *error = result;
  if (result != UNZ_OK) {
    // The caller treats the file as not extracted: nothing of it is left.
    unlink(target.c_str());
    rmdir(folder);
    return nullptr;
  }
  AP_SetFileTimeFromDos(target.c_str(), info.dosDate);
  return strdup(target.c_str());
}

int AP_SetFileTimeFromDos(const char* path, unsigned long dosDateTime) {
  if (!path) return 0;
  std::tm tm{};
  unsigned long date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
  tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(time & 0x1F) * 2;
  tm.tm_isdst = -1;
  std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) return 0;
  timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
}

void AP_RemoveUnzippedFile(const char* path) {
  if (!path) return;
  unlink(path);
  std::string folder = path;
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return;
  folder.erase(slash);
  // Only the package's own folder goes.
  if (folder.size() > 11 && folder.compare(folder.size() - 11, 5, "pwzip") == 0)
    rmdir(folder.c_str());
}
