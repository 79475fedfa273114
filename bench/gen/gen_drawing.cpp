// Writes one generated drawing: `pw_gen_drawing KIND PRIMITIVES [PICTURES]
// OUT`, KIND one of mixed, polylines, hexagons, texts, cells; or
// `pw_gen_drawing every-kind OUT` for the small drawing of every kind.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/gen/drawing_gen.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "every-kind")
    return benchgen::WriteEveryKind(argv[2]) != 0;
  benchgen::Kind kind{};
  if ((argc != 4 && argc != 5) || !benchgen::KindFromName(argv[1], &kind)) {
    std::fprintf(
        stderr,
        "usage: pw_gen_drawing mixed|polylines|hexagons|texts|cells PRIMITIVES [PICTURES] OUT\n"
        "       pw_gen_drawing every-kind OUT\n");
    return 2;
  }
  const long primitives = std::atol(argv[2]);
  const int pictures = argc == 5 ? std::atoi(argv[3]) : 1;
  if (primitives < 0 || pictures < 1) {
    std::fprintf(stderr, "pw_gen_drawing: counts must be positive\n");
    return 2;
  }
  const int failures = benchgen::WriteDrawing(argv[argc - 1], kind, primitives, pictures);
  if (failures) std::fprintf(stderr, "pw_gen_drawing: %d elements were not written\n", failures);
  return failures != 0;
}
