// The resource look-up table.
#include "foundation/ut_resource.h"

namespace {

// Process-wide, filled by the application core; empty until then.
UT_ResourceServices g_services{};

}  // namespace

void UT_SetResourceServices(const UT_ResourceServices* services) {
  g_services = services ? *services : UT_ResourceServices{};
}

int UT_ResolveResourcePath(const char* name, int kind, char* out, size_t capacity) {
  if (!g_services.ResolvePath) return 1;
  return g_services.ResolvePath(name, kind, out, capacity);
}
