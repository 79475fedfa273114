// Command texts through the interpreter with no-op built-ins, under full and
// restricted trust: every input parses or gives a syntax error, and runs to
// its end. Loops that no built-in can end (while, until) and deep nests of
// for loops run only under restricted trust, which refuses them after
// parsing.
#include <cstdint>
#include <string>

#include "bsh/bsh.h"

namespace {

int NoOp(BshContext*, int argc, char** argv) {
  if (argc < 1 || !argv[0] || argv[argc]) __builtin_trap();
  return argc & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BshContext* ctx = [] {
    BshContext* c = BSH_NewContext();
    const char* const words[] = {"zoom", "pan", "openfile", "openurl", "changegroup"};
    for (int i = 0; i < 5; ++i) {
      const ZXCommandEntry e = {words[i], &NoOp, -1, i % 2};
      BSH_AddBuiltin(c, &e);
    }
    return c;
  }();
  // Texts end at their first NUL, as C texts do.
  const std::string text(reinterpret_cast<const char*>(data), size);
  BSH_RunWithTrust(ctx, BSH_TRUST_RESTRICTED, text.c_str());
  int fors = 0;
  for (size_t at = text.find("for"); at != std::string::npos; at = text.find("for", at + 1)) ++fors;
  if (text.find("while") == std::string::npos && text.find("until") == std::string::npos &&
      fors <= 2)
    BSH_Run(ctx, text.c_str());
  if (BSH_GetRunDepth() != 0) __builtin_trap();
  return 0;
}
