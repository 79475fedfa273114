/* Child program of the process tests: writes its arguments and the
   descriptors it holds open to the file named by PW_PROBE_OUT, as
   NUL-separated fields "argc", the arguments, then "fd" and each open
   descriptor number, then renames the file into place so that the test
   sees it whole. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* out = getenv("PW_PROBE_OUT");
  if (!out) return 2;
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.part", out);
  FILE* f = fopen(tmp, "wb");
  if (!f) return 3;
  int own = fileno(f);
  fprintf(f, "%d", argc);
  fputc(0, f);
  for (int i = 0; i < argc; ++i) {
    fputs(argv[i], f);
    fputc(0, f);
  }
  fputs("fd", f);
  fputc(0, f);
  DIR* d = opendir("/proc/self/fd");
  if (d) {
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
      if (e->d_name[0] == '.') continue;
      int fd = atoi(e->d_name);
      if (fd == own || fd == dirfd(d)) continue;
      fprintf(f, "%d", fd);
      fputc(0, f);
    }
    closedir(d);
  }
  fclose(f);
  return rename(tmp, out) == 0 ? 0 : 4;
}
