// The tables the application's start-up fills for the floors beneath the
// application core, filled the same way for programs that use those floors
// without that start-up (tests, benchmarks, fuzz targets): the drawing
// layer's text metrics and the default resource look-up.
#pragma once

#include "DID/draw/did_context.h"
#include "tests/support/resource_dir.h"

namespace pwtest {

inline void InstallStartupTables() {
  DID_InstallTextMetrics();
  UseDefaultResourceDirs();
}

}  // namespace pwtest
