// The font cache file: stamps of what fontconfig's answers depend on, the
// installed faces and the answers asked for, as length-prefixed fields
// ("LENGTH:BYTES,") so that any byte of a path or name survives; every
// length and count is checked against the bytes present.
#include "platform/fontkit/fkit_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fkit {

namespace {

// The first field of the file. ReadFontCache refuses a file that starts with anything else, so a
// change to the order or meaning of the fields needs a new text here.
constexpr char kMagic[] = "plotwing fonts 1";
constexpr char kEnd[] = "end";
// A cache of even thousands of faces is a few hundred kilobytes.
constexpr size_t kMaxFileSize = 32u << 20;
// Limit for a configuration file that IncludedPaths scans; a larger one yields no paths.
constexpr size_t kMaxIncludingFile = 1u << 20;

// The environment settings fontconfig reads (its configuration's place, the
// home and XDG folders its configuration names, the language it matches
// for).
const char* const kKeyVariables[] = {"FONTCONFIG_FILE",
                                     "FONTCONFIG_PATH",
                                     "FONTCONFIG_SYSROOT",
                                     "HOME",
                                     "XDG_CONFIG_HOME",
                                     "XDG_DATA_HOME",
                                     "XDG_CACHE_HOME",
                                     "FC_LANG",
                                     "LC_ALL",
                                     "LC_CTYPE",
                                     "LANG"};

// An unset, empty or relative value all come back as empty, so callers have one case to test and
// never build a path that depends on the working directory.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

// --- writing ---

void Field(std::string* out, const std::string& bytes) {
  *out += std::to_string(bytes.size());
  *out += ':';
  *out += bytes;
  *out += ',';
}

// Numbers travel as decimal text inside an ordinary field: -5 is written as "2:-5,".
void Number(std::string* out, int64_t value) {
  Field(out, std::to_string(value));
}

// Makes the folder and those above it that are missing.
bool MakeFolders(const std::string& folder) {
  // Cuts the path at each slash after the first character and at its end: "/a/b" makes "/a", then
  // "/a/b". Starting at 1 skips the empty part before the leading slash.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the last part is checked
  // to be a folder, or a link to one.
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- reading ---

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  // Reads one "LENGTH:BYTES," field and moves past its comma: "3:abc," gives abc. On failure the
  // position may be left midway, so the caller has to give up on the whole input.
  bool Field(std::string* out) {
    size_t length = 0, digits = 0;
    while (at_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[at_]))) {
      // Nine digits keep the length below 1000000000, so the sum cannot overflow.
      if (++digits > 9) return false;
      length = length * 10 + static_cast<size_t>(bytes_[at_++] - '0');
    }
    if (digits == 0 || at_ >= bytes_.size() || bytes_[at_++] != ':') return false;
    // Compares with the bytes left instead of adding to at_, and wants one more byte for the
    // closing comma.
    if (length > bytes_.size() - at_ || bytes_.size() - at_ - length < 1) return false;
    out->assign(bytes_, at_, length);
    at_ += length;
    return bytes_[at_++] == ',';
  }

  bool Number(int64_t* out, int64_t low, int64_t high) {
    std::string text;
    // At most 18 digits: no value of them overflows.
    if (!Field(&text) || text.empty() || text.size() > 19) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // The sign is not counted among the 18 digits; a lone "-" is refused.
    if (i == text.size() || text.size() - i > 18) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-') value = -value;
    if (value < low || value > high) return false;
    *out = value;
    return true;
  }

  // A count of items each taking at least minBytes.
  bool Count(size_t* out, size_t minBytes) {
    int64_t n = 0;
    if (!Number(&n, 0, INT32_MAX)) return false;
    // Stops a damaged count before the caller resizes a vector to it. The product fits 64 bits, as
    // n is at most INT32_MAX and the callers pass small sizes.
    if (static_cast<uint64_t>(n) * minBytes > bytes_.size() - at_) return false;
    *out = static_cast<size_t>(n);
    return true;
  }

  // An absolute path or a name: no NUL byte, as both become C strings.
  bool Text(std::string* out, bool path) {
    if (!Field(out) || out->find('\0') != std::string::npos) return false;
    return !path || (!out->empty() && (*out)[0] == '/');
  }

  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  // Held by reference: the string must outlive the Reader and stay unchanged while it reads.
  const std::string& bytes_;
  size_t at_ = 0;
};

// Takes the fields in the order WriteFontCache writes them. On failure *s may be partly filled.
bool ReadStamp(Reader& r, PathStamp* s) {
  int64_t present = 0, device = 0, inode = 0, size = 0, mode = 0;
  if (!r.Text(&s->path, true) || !r.Number(&present, 0, 1) || !r.Number(&device, 0, INT64_MAX) ||
      !r.Number(&inode, 0, INT64_MAX) || !r.Number(&size, 0, INT64_MAX) ||
      !r.Number(&mode, 0, UINT32_MAX) || !r.Number(&s->seconds, INT64_MIN, INT64_MAX) ||
      !r.Number(&s->nanoseconds, 0, 999999999))
    return false;
  s->present = present != 0;
  s->device = static_cast<uint64_t>(device);
  s->inode = static_cast<uint64_t>(inode);
  s->size = static_cast<uint64_t>(size);
  s->mode = static_cast<uint32_t>(mode);
  return true;
}

// The whole of a regular file of at most `limit` bytes.
bool ReadAll(const std::string& file, std::string* bytes, size_t limit) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit;
  if (ok) {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < bytes->size()) {
      // A read may return fewer bytes than asked, hence the loop. An end of file before the size
      // fstat gave means the file shrank meanwhile, and counts as failure.
      ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        got += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// "/a/b.conf" gives "/a"; "/b.conf" and a name without a slash give "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The value of an attribute in an element's opening tag, or empty.
std::string Attribute(const std::string& tag, const char* name) {
  const std::string wanted = std::string(name) + "=";
  for (size_t at = tag.find(wanted); at != std::string::npos; at = tag.find(wanted, at + 1)) {
    // The name must follow white space, so that looking for prefix does not match the end of a
    // longer attribute name such as xprefix.
    if (at > 0 && !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    const size_t open = at + wanted.size();
    if (open >= tag.size() || (tag[open] != '"' && tag[open] != '\'')) continue;
    const size_t close = tag.find(tag[open], open + 1);
    if (close == std::string::npos) return "";
    return tag.substr(open + 1, close - open - 1);
  }
  return "";
}

}  // namespace

// Follows symbolic links, so the stamp describes the target. When stat fails, just the path is set
// and present stays false, which lets a missing file be recorded too.
PathStamp StampOf(const std::string& path) {
  PathStamp s;
  s.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return s;
  s.present = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  // A folder's size is left out of the comparison; its modification time still changes when
  // entries are added or removed.
  s.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // Keeps the file type alone, so a change of permissions does not alter the stamp.
  s.mode = static_cast<uint32_t>(st.st_mode & S_IFMT);
  s.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return s;
}

// Empty when neither variable holds an absolute path; ReadFontCache and WriteFontCache both return
// false for an empty name.
std::string CacheFilePath(const std::string& key) {
  std::string base = AbsoluteVariable("XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = AbsoluteVariable("HOME");
    if (home.empty()) return "";
    base = home + "/.cache";
  }
  // 64-bit FNV-1a.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  // The name takes 16 characters, 16 hex digits, 6 for the suffix and the NUL: 39 bytes.
  char name[40];
  std::snprintf(name, sizeof name, "/plotwing/fonts-%016llx.cache",
                static_cast<unsigned long long>(hash));
  return base + name;
}

std::string CacheKey(int fontconfigVersion) {
  std::string key;
  for (const char* name : kKeyVariables) {
    const char* value = std::getenv(name);
    key += name;
    if (value) {
      key += '=';
      key += value;
    } else {
      // Keeps an unset variable distinct from one set to nothing, which gives "NAME=".
      key += " unset";
    }
    key += '\n';
  }
  key += "program=";
  key += program_invocation_short_name;
  key += "\nlocale=";
  // A null second argument asks for the current locale without changing it, so the key depends on
  // whether the program has already called setlocale.
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  key += locale ? locale : "";
  key += "\nfontconfig=" + std::to_string(fontconfigVersion) + "\n";
  return key;
}

// Takes one stat per path and stops at the first difference. A stamp of a missing path fails once
// something appears there; an empty list holds.
bool StampsHold(const std::vector<PathStamp>& stamps) {
  for (const PathStamp& s : stamps)
    if (!(StampOf(s.path) == s)) return false;
  return true;
}

// Parses into a local and moves it out at the very end, so on failure *cache is empty, not half
// filled. The key is returned without being compared: file names carry just a hash of it, so equal
// names do not prove equal keys.
bool ReadFontCache(const std::string& file, FontCache* cache) {
  *cache = FontCache{};
  std::string bytes;
  if (file.empty() || !ReadAll(file, &bytes, kMaxFileSize)) return false;
  Reader r(bytes);
  std::string magic, end;
  size_t count = 0;
  FontCache got;
  // The smallest field is "0:,", 3 bytes, and a stamp has 8 fields: 24. Likewise 9 for a face's 3
  // fields and 12 for an answer's 4.
  if (!r.Field(&magic) || magic != kMagic || !r.Field(&got.key) || !r.Count(&count, 24))
    return false;
  got.stamps.resize(count);
  for (PathStamp& s : got.stamps)
    if (!ReadStamp(r, &s)) return false;
  if (!r.Count(&count, 9)) return false;
  got.faces.resize(count);
  for (CachedFace& f : got.faces) {
    int64_t index = 0;
    if (!r.Text(&f.path, true) || !r.Number(&index, 0, 0xFFFF) || !r.Text(&f.name, false) ||
        f.name.empty())
      return false;
    f.index = static_cast<int>(index);
  }
  if (!r.Count(&count, 12)) return false;
  for (size_t i = 0; i < count; ++i) {
    std::string question;
    CachedAnswer a;
    int64_t found = 0, index = 0;
    // The path has to be absolute just when an answer was found; otherwise it may be empty.
    if (!r.Field(&question) || !r.Number(&found, 0, 1) || !r.Text(&a.path, found != 0) ||
        !r.Number(&index, 0, 0xFFFF))
      return false;
    a.found = found != 0;
    a.index = static_cast<int>(index);
    // A question that occurs twice makes the whole file invalid.
    if (!got.answers.emplace(std::move(question), std::move(a)).second) return false;
  }
  // The end mark must be the last field, with no bytes after it.
  if (!r.Field(&end) || end != kEnd || !r.AtEnd()) return false;
  *cache = std::move(got);
  return true;
}

// Builds the whole text in memory, writes it to a temporary file and renames that into place, so a
// reader sees either the old file or the complete new one. The field order must match
// ReadFontCache.
bool WriteFontCache(const std::string& file, const FontCache& cache) {
  if (file.empty() || file[0] != '/') return false;
  std::string out;
  Field(&out, kMagic);
  Field(&out, cache.key);
  Number(&out, static_cast<int64_t>(cache.stamps.size()));
  for (const PathStamp& s : cache.stamps) {
    Field(&out, s.path);
    Number(&out, s.present ? 1 : 0);
    Number(&out, static_cast<int64_t>(s.device));
    Number(&out, static_cast<int64_t>(s.inode));
    Number(&out, static_cast<int64_t>(s.size));
    Number(&out, s.mode);
    Number(&out, s.seconds);
    Number(&out, s.nanoseconds);
  }
  Number(&out, static_cast<int64_t>(cache.faces.size()));
  for (const CachedFace& f : cache.faces) {
    Field(&out, f.path);
    Number(&out, f.index);
    Field(&out, f.name);
  }
  Number(&out, static_cast<int64_t>(cache.answers.size()));
  for (const auto& [question, a] : cache.answers) {
    Field(&out, question);
    Number(&out, a.found ? 1 : 0);
    Field(&out, a.path);
    Number(&out, a.index);
  }
  Field(&out, kEnd);

  if (!MakeCacheFolder(file)) return false;
  // Lies in the same folder as the target because rename cannot cross file systems. mkostemp
  // replaces the X's in the string itself, so temp then holds the real name.
  std::string temp = file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < out.size();) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // close stands first so that it runs even after a failed write; its own error also prevents the
  // rename.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool MakeCacheFolder(const std::string& file) {
  return !file.empty() && file[0] == '/' && MakeFolders(FolderOf(file));
}

// Lists the paths a configuration file's include elements may refer to, in file order, without
// checking that they exist or removing duplicates. It searches the text rather than parsing XML;
// an unreadable file gives an empty list.
std::vector<std::string> IncludedPaths(const std::string& configFile,
                                       const std::vector<std::string>& searchFolders) {
  std::vector<std::string> paths;
  std::string text;
  if (!ReadAll(configFile, &text, kMaxIncludingFile)) return paths;
  const std::string home = AbsoluteVariable("HOME");
  std::string xdgConfig = AbsoluteVariable("XDG_CONFIG_HOME");
  if (xdgConfig.empty() && !home.empty()) xdgConfig = home + "/.config";
  for (size_t at = text.find("<include"); at != std::string::npos;
       at = text.find("<include", at + 1)) {
    const size_t tagEnd = text.find('>', at);
    if (tagEnd == std::string::npos) break;
    const std::string tag = text.substr(at, tagEnd - at);
    // The tag was cut before its ">", so a final slash marks an element that closes itself and
    // holds no name.
    if (!tag.empty() && tag.back() == '/') continue;
    const size_t close = text.find("</include>", tagEnd);
    if (close == std::string::npos) break;
    const std::string name = Trim(text.substr(tagEnd + 1, close - tagEnd - 1));
    if (name.empty()) continue;
    if (Attribute(tag, "prefix") == "xdg") {
      if (!xdgConfig.empty()) paths.push_back(xdgConfig + "/" + name);
    } else if (name[0] == '~') {
      // Drops the tilde alone: "~/fonts.conf" becomes the home folder plus "/fonts.conf".
      if (!home.empty()) paths.push_back(home + name.substr(1));
    } else if (name[0] == '/') {
      paths.push_back(name);
    } else {
      // A relative name may be meant from several folders, so each candidate is listed: the
      // including file's folder first, then the search folders in their order.
      paths.push_back(FolderOf(configFile) + "/" + name);
      for (const std::string& folder : searchFolders) paths.push_back(folder + "/" + name);
    }
  }
  return paths;
}

}  // namespace fkit
