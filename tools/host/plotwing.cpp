// plotwing: the browser stand-in's command. Descriptor 1 becomes standard
// error before the plug-in loads, so that only host lines reach standard
// output (with --console it stays: the console program prints there).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "foundation/ut_populate.h"
#include "platform/win32/win_gtk.h"
#include "tools/host/host.h"

// The toolkit keeps allocations until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return kWinGtkLeakSuppressions;
}

namespace {

// The heap a run fills, taken in one batch at start: about 300 KiB to
// start the application, and with a larger drawing up to about 900 KiB
// for shapes and 1.4 MiB with texts, whose fonts take most of it (a
// drawing's records have pools of their own, so the heap does not grow
// further with the drawing). Beside that, the plug-in's and the font
// kit's copies of the C++ library each take a block of about 72 KiB for
// exceptions as they load. Estimated from the file's size: 464 KiB and
// three times the size, up to 1.64 MiB.
size_t HeapForDocument(const std::string& document) {
  constexpr size_t kLibraries = size_t{144} << 10;
  constexpr size_t kStart = (size_t{320} << 10) + kLibraries,
                   kMost = (size_t{3} << 19) + kLibraries;
  struct stat file {};
  if (document.empty() || stat(document.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
    return kStart;
  const size_t size = static_cast<size_t>(file.st_size);
  return size >= kMost / 3 ? kMost : std::min(kMost, kStart + 3 * size);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  std::string error;
  int parsed = HOST_ParseOptions(argc - 1, argv + 1, &options, &error, stderr);
  if (parsed == 1) return 0;
  if (parsed != 0) {
    std::fprintf(stderr, "plotwing: %s (--help for usage)\n", error.c_str());
    return 2;
  }
  UT_PrefillHeap(HeapForDocument(options.document));
  // Loading fonts and drawing texts reach about 100 KiB down the stack.
  UT_PrefillStack(size_t{128} << 10);
  // With a console, standard output is the console's: termlet, which the
  // plug-in starts, prints the replies there.
  const bool console = options.console;
  int host_fd = dup(1);
  FILE* out = host_fd >= 0 ? fdopen(host_fd, "w") : nullptr;
  if (out == nullptr || (!console && dup2(2, 1) < 0)) {
    std::perror("plotwing");
    return 1;
  }
  int status = HOST_Run(options, out);
  std::fclose(out);
  return status;
}
