// zlib, opened the first time a tile is inflated or deflated, not linked:
// a run that meets no such tile never maps it.
#pragma once

#include <zlib.h>

// The zlib calls of the tile conversions.
struct CVT_ZlibCalls {
  decltype(&::uncompress) uncompress;
  decltype(&::compress) compress;
  decltype(&::compressBound) compressBound;
};

// The loaded table, or null (said once on loading) when zlib cannot be had.
const CVT_ZlibCalls* CVT_Zlib(void);
