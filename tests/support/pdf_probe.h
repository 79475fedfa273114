// Reads printed PDF files with poppler's tools: the page count and size from
// pdfinfo, and the pixels of the first page rendered by pdftoppm.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace pdftest {

// Runs a program (absolute path, no shell) and gives its standard output;
// empty when it could not run or failed.
inline std::string Run(const std::vector<std::string>& words) {
  int out[2];
  if (pipe(out) != 0) return std::string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  }
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::string();
  return text;
}

struct Info {
  int pages = 0;
  double width = 0, height = 0;  // points
};

inline Info PdfInfo(const std::string& path) {
  Info info;
  const std::string text = Run({"/usr/bin/pdfinfo", path});
  size_t at = text.find("Pages:");
  if (at != std::string::npos) std::sscanf(text.c_str() + at, "Pages: %d", &info.pages);
  at = text.find("Page size:");
  if (at != std::string::npos)
    std::sscanf(text.c_str() + at, "Page size: %lf x %lf", &info.width, &info.height);
  return info;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// The first page at `dpi` dots per inch.
inline Image Render(const std::string& path, int dpi) {
  Image image;
  const std::string ppm =
      Run({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", path});
  int max = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &max, &consumed) !=
          3 ||
      max != 255)
    return Image{};
  const size_t start = size_t(consumed) + 1;
  const size_t bytes = size_t(image.width) * image.height * 3;
  if (ppm.size() < start + bytes) return Image{};
  image.rgb.assign(ppm.begin() + start, ppm.begin() + start + bytes);
  return image;
}

}  // namespace pdftest
