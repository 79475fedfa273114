// plotwing: the browser stand-in's command. Descriptor 1 becomes standard
// error before the plug-in loads, so that only host lines reach standard
// output (with --console it stays: the console program prints there).
#include <unistd.h>

#include <cstdio>

#include "platform/win32/win_gtk.h"
#include "tools/host/host.h"

// The toolkit keeps allocations until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return kWinGtkLeakSuppressions;
}

int main(int argc, char** argv) {
  HostOptions options;
  std::string error;
  int parsed = HOST_ParseOptions(argc - 1, argv + 1, &options, &error, stderr);
  if (parsed == 1) return 0;
  if (parsed != 0) {
    std::fprintf(stderr, "plotwing: %s (--help for usage)\n", error.c_str());
    return 2;
  }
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
