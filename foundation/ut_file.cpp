/*
 * Wraps POSIX file, directory, environment and user calls behind plain C-style functions. Path
 * texts may use either slash; they are turned to forward slashes just before a system call, while
 * texts handed back keep the separators they came with. File searches go through the path check,
 * which rests on the access test, and both expanders read variables through one lookup. That
 * lookup and the directory reader return static buffers, so a caller must copy a result before the
 * next such call.
 */
#include "foundation/ut_file.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_list.h"
#include "foundation/ut_string.h"

namespace {

// Static result buffers of UT_GetEnvShortPath and UT_ReadDir.
struct FileState {
  char envPath[UT_MAX_PATH + 1];
  char dirEntry[UT_MAX_PATH + 1];
};
FileState g_file;

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The cast matters: the ctype functions are undefined for negative values, which a plain char
// above 127 may have. A digit cannot start a name, so "$1" is left as text.
bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The path as the operating system takes it: texts from drawings, pages and
// scripts may separate components with "\\".
std::string NativePath(const char* path) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

// Copies text into out (capacity bytes), cut to fit; true when it fit.
bool CopyBounded(const std::string& text, char* out, size_t capacity) {
  // With no room at all, not even the closing zero can be written. Otherwise the result is
  // terminated even when cut: "abcdef" into 4 bytes gives "abc" and false.
  if (capacity == 0) return false;
  size_t n = text.size() < capacity ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n == text.size();
}

}  // namespace

// Gives null for an unset variable and for a value longer than UT_MAX_PATH, so callers treat both
// alike. The text lies in the shared buffer, which UT_ExpandVariables, UT_ExpandPath and
// UT_FindFile also overwrite through this function.
const char* UT_GetEnvShortPath(const char* name) {
  if (!name || !*name) return nullptr;
  const char* value = std::getenv(name);
  // Paths here have a single form: the value is its own short form.
  if (!value || std::strlen(value) > UT_MAX_PATH) return nullptr;
  std::strcpy(g_file.envPath, value);
  return g_file.envPath;
}

// Returns 0 on success and 1 on failure, unlike most functions here. The caller frees the result.
// With X set to "v", "a$X-$$" becomes "av-$"; an unset name gives defaultText, or stays as written
// when that is null.
int UT_ExpandVariables(const char* text, const char* defaultText, char** expanded) {
  if (!expanded) return 1;
  *expanded = nullptr;
  if (!text) return 1;
  std::string out;
  for (size_t i = 0; text[i];) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    char next = text[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (IsNameStart(next)) {
      size_t end = i + 1;
      while (IsNameChar(text[end])) ++end;
      std::string name(text + i + 1, end - i - 1);
      if (const char* value = UT_GetEnvShortPath(name.c_str()))
        out += value;
      else if (defaultText)
        out += defaultText;
      else
        out.append(text + i, end - i);
      i = end;
    } else {
      // Any other character (or the end) after "$" is copied as it is.
      out += '$';
      ++i;
    }
  }
  *expanded = UT_StrDup(out.c_str());
  return *expanded ? 0 : 1;
}

// Returns 1 when the path held a "$" and 0 otherwise, so 0 does not mean that nothing was written.
// A result too long for out is cut without notice.
int UT_ExpandPath(const char* path, int capacity, char* out, int* flag) {
  if (flag) *flag = 0;
  if (!path || !out || capacity <= 0) return 0;
  if (!std::strchr(path, '$')) {
    CopyBounded(path, out, static_cast<size_t>(capacity));
    return 0;
  }
  std::string result;
  for (size_t i = 0; path[i];) {
    if (path[i] != '$') {
      result += path[i++];
      continue;
    }
    // The name runs to the next separator of either kind, or the end.
    size_t end = i + 1;
    while (path[end] && !IsSeparator(path[end])) ++end;
    // Unlike in UT_ExpandVariables, dots and dashes belong to the name and "$$" is no escape:
    // "$A.b/c" looks up "A.b". An unset variable becomes ".", which keeps the rest a relative
    // path.
    std::string name(path + i + 1, end - i - 1);
    const char* value = UT_GetEnvShortPath(name.c_str());
    result += value ? value : ".";
    i = end;
  }
  CopyBounded(result, out, static_cast<size_t>(capacity));
  return 1;
}

// Splits at the last separator and then at the last dot of the name: "/a/b.tar.gz" gives "/a/",
// "b.tar" and "gz". The directory keeps its separator, and a dot in a directory name is not taken
// for an extension. "x." gives an empty extension, not null.
int UT_SplitPath(const char* path, char** directory, char** base, char** extension) {
  if (!path) return 0;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  const char* dot = std::strrchr(name, '.');
  const char* baseEnd = dot ? dot : name + std::strlen(name);
  std::string parts[3] = {std::string(path, name), std::string(name, baseEnd),
                          dot ? std::string(dot + 1) : std::string()};
  // Directory and base are null when empty; the extension only without a dot.
  bool present[3] = {name != path, baseEnd != name, dot != nullptr};
  char** outs[3] = {directory, base, extension};
  char* made[3] = {nullptr, nullptr, nullptr};
  // All copies are made before any output is set, so a failed allocation frees them and leaves the
  // caller's pointers untouched.
  for (int i = 0; i < 3; ++i) {
    if (!outs[i] || !present[i]) continue;
    made[i] = UT_StrDup(parts[i].c_str());
    if (!made[i]) {
      for (char* m : made) std::free(m);
      return 0;
    }
  }
  for (int i = 0; i < 3; ++i)
    if (outs[i]) *outs[i] = made[i];
  return 1;
}

// A path ending in a separator gives an empty name and 1. A name that does not fit is still
// written, cut, with 0 returned.
int UT_GetFileName(const char* path, char* out, size_t capacity) {
  if (!path || !out) return 0;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return CopyBounded(name, out, capacity) ? 1 : 0;
}

// Tries the name as given, then under ".", then under the subdirectory of ".", and last under the
// variable's directory; the first hit wins. out needs room for UT_MAX_PATH bytes and is empty when
// nothing is found.
int UT_FindFile(char* out, const char* variable, const char* subDirectory, const char* fileName,
                char separator) {
  if (!out) return 0;
  out[0] = '\0';
  if (!fileName) return 0;
  const std::string sep(1, separator);
  const std::string sub = subDirectory ? subDirectory : "";
  auto found = [out](const std::string& candidate) {
    // Refusing long candidates here means the copy below is never cut.
    if (candidate.size() >= UT_MAX_PATH) return false;
    if (!UT_CheckPath(candidate.c_str(), UT_CHECK_READABLE)) return false;
    CopyBounded(candidate, out, UT_MAX_PATH);
    return true;
  };
  if (found(fileName) || found("." + sep + fileName) || found("." + sep + sub + sep + fileName))
    return 1;
  const char* root = variable ? UT_GetEnvShortPath(variable) : nullptr;
  if (!root) return 0;
  return found(root + sep + sub + sep + fileName) ? 1 : 0;
}

int UT_CheckPath(const char* path, int flags) {
  if (!path || !*path) return 0;
  if (flags & UT_CHECK_DIRECTORY) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  }
  // Bits 4 and 8 of the flags become bits 2 and 4 of the mode: flags 4 gives mode 2, which asks
  // for write access.
  return UT_Access(path, 2 * ((flags / 4) % 4)) == 0 ? 1 : 0;
}

// Returns 0 when the path passes, 2 when stat fails and 13 when writing was asked for but is not
// possible.
int UT_Access(const char* path, int mode) {
  if (!path) return 2;
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return 2;
  // Read-only: no write permission bit at all (even root then counts it as
  // read-only), or no write access for this process.
  if ((mode & 2) && ((st.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0)) return 13;
  return 0;
}

// On 0 the listing may still hold the entries read before memory ran out, so it has to be freed in
// either case. "." and ".." are listed too when the system reports them.
int UT_ListDirectory(const char* directory, UT_DirListing* listing) {
  if (!listing) return 0;
  *listing = UT_DirListing{};
  DIR* dir = opendir(directory && *directory ? NativePath(directory).c_str() : ".");
  if (!dir) return 0;
  int complete = 1;
  while (dirent* d = readdir(dir)) {
    auto* e = static_cast<UT_DirEntry*>(std::calloc(1, sizeof(UT_DirEntry)));
    if (e) e->name = UT_StrDup(d->d_name);
    if (!e || !e->name) {
      std::free(e);
      complete = 0;
      break;
    }
    UT_InPlaceList<UT_DirEntry, &UT_DirEntry::next, &UT_DirEntry::prev>::Append(listing->first,
                                                                                listing->last, e);
    ++listing->count;
  }
  closedir(dir);
  return complete;
}

void UT_FreeDirectoryListing(UT_DirListing* listing) {
  if (!listing) return;
  for (UT_DirEntry* e = listing->first; e;) {
    UT_DirEntry* next = e->next;
    std::free(e->name);
    std::free(e);
    e = next;
  }
  *listing = UT_DirListing{};
}

// Does not touch the directory yet: a missing one shows only as null from the first UT_ReadDir.
// The zeroed record marks it as not started, with no handle to close.
UT_DirIterator* UT_OpenDir(const char* directory) {
  auto* it = static_cast<UT_DirIterator*>(std::calloc(1, sizeof(UT_DirIterator)));
  if (!it) return nullptr;
  it->name = UT_StrDup(directory && *directory ? directory : ".");
  if (!it->name) {
    std::free(it);
    return nullptr;
  }
  return it;
}

const char* UT_ReadDir(UT_DirIterator* iterator) {
  if (!iterator) return nullptr;
  if (!iterator->started) {
    // Set before opening, so that a directory that failed to open is not tried again on later
    // calls.
    iterator->started = 1;
    iterator->handle = opendir(NativePath(iterator->name).c_str());
  }
  if (!iterator->handle) return nullptr;
  dirent* d = readdir(static_cast<DIR*>(iterator->handle));
  if (!d) return nullptr;
  CopyBounded(d->d_name, g_file.dirEntry, sizeof g_file.dirEntry);
  return g_file.dirEntry;
}

void UT_CloseDir(UT_DirIterator* iterator) {
  if (!iterator) return;
  if (iterator->handle) closedir(static_cast<DIR*>(iterator->handle));
  std::free(iterator->name);
  std::free(iterator);
}

char* UT_GetCurrentDirectory(char* buffer, int size) {
  if (!buffer || size <= 0) return buffer;
  // getcwd fails when the path does not fit, and the caller then gets an empty string.
  if (!getcwd(buffer, static_cast<size_t>(size))) buffer[0] = '\0';
  return buffer;
}

// Takes the effective user's login name, then USER, then "(NONE)". The caller frees the buffer,
// which holds up to 256 characters and the zero.
char* UT_GetUserName() {
  char* name = static_cast<char*>(std::calloc(257, 1));
  if (!name) return nullptr;
  std::string login;
  passwd pw;
  passwd* found = nullptr;
  char scratch[4096];
  if (getpwuid_r(geteuid(), &pw, scratch, sizeof scratch, &found) == 0 && found && pw.pw_name)
    login = pw.pw_name;
  else if (const char* user = std::getenv("USER"))
    login = user;
  CopyBounded(login.empty() ? "(NONE)" : login, name, 257);
  return name;
}

int UT_MakeTempFileName(char* out) {
  if (!out) return 0;
  out[0] = '\0';
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string pattern =
      std::string(dir) + (IsSeparator(dir[std::strlen(dir) - 1]) ? "" : "/") + "cgmXXXXXX";
  if (pattern.size() >= UT_MAX_PATH) return 0;
  // mkstemp replaces the X's in place and creates the file, which keeps the name taken after the
  // descriptor is closed. The caller is left with an existing empty file.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return 0;
  close(fd);
  CopyBounded(pattern, out, UT_MAX_PATH);
  return 1;
}

int UT_SocketFcntl(int socket, int command, int flags) {
  if (command == UT_F_GETFL) return 0;
  if (command != UT_F_SETFL) return command;
  // FIONBIO reads an int through the pointer: 1 makes the socket non-blocking, 0 blocking again.
  // No other flag reaches the socket.
  int on = (flags & UT_O_NONBLOCK) ? 1 : 0;
  return ioctl(socket, FIONBIO, &on);
}
