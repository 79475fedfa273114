// The one exported name of libplotwing_fontkit.so: the table of the font
// layer's calls, whose functions are bound within the library.
#include "platform/fontkit/fkit_calls.h"

extern "C" __attribute__((visibility("default"))) const FKIT_Calls* FKIT_GetCalls() {
#define FKIT_CALL_ENTRY(name) &::name,
  static const FKIT_Calls calls = {sizeof(FKIT_Calls), FKIT_CALLS(FKIT_CALL_ENTRY)};
#undef FKIT_CALL_ENTRY
  return &calls;
}
