// Temporary files holding given bytes, for the tests, benchmarks and fuzz
// targets that hand data to the reader by path.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pwtest {

// Writes the bytes to a new file named from `pattern` (a path ending in
// XXXXXX); returns the file's path, or an empty string when no file could be
// made.
inline std::string WriteTempFile(const char* pattern, const void* data, size_t size) {
  std::string name = pattern;
  int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return name;
}

// A temporary file holding the bytes, removed when the object goes.
class TempFile {
 public:
  TempFile(const char* pattern, const void* data, size_t size)
      : path_(WriteTempFile(pattern, data, size)) {}
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return !path_.empty(); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

}  // namespace pwtest
