// "querysymbolnames": the symbol library names of a CGM file.

#include <cstdlib>

#include "app/ap_reply.h"
#include "app/ap_symbol.h"
#include "commands/zx_commands.h"
#include "foundation/ut_option.h"

// Requires "-file", turns "-unresolved" into a 0 for the query's second argument, replies with the
// text it gets and frees that text only after AP_Reply has finished with it.
int ZXCMD_QuerySymbolNames(BshContext*, int argc, char** argv) {
  char path[1024] = "";
  if (UT_GetOption("%s", "file", 1, path, sizeof path, &argc, argv) != 1) return 0;
  const int unresolvedOnly = UT_TakeFlag("unresolved", 3, &argc, argv);
  char* text = nullptr;
  int count = 0;
  AP_QuerySymbolNames(path, unresolvedOnly ? 0 : 1, &text, &count);
  const int result = AP_Reply(nullptr, text);
  std::free(text);
  return result;
}
