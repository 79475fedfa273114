// The pattern-brush cache of a drawing context: off-screen buffers that show
// a pattern image at a device cell size, kept per context so that repeated
// pattern fills reuse them.
#pragma once

#include <cstdint>

#include "DID/draw/did_context.h"

struct OB_PatternEntry;

struct DID_PatternSlot {
  const OB_PatternEntry* key;  // pattern entry of a sheet's pattern table
  float cell[4];               // device cell: first corner x, y and far corner x, y
  DID_Buffer buffer;           // made by slot 1
  int r, g, b;
  int colorFlag;  // 1 when the buffer was drawn with r, g, b
  int twoValued;  // 1 when the pattern image holds only the values 0 and 1
  uint8_t inUse;  // DID_PATTERN_FREE or DID_PATTERN_IN_USE
};

enum : uint8_t { DID_PATTERN_IN_USE = 1, DID_PATTERN_FREE = 255 };

struct DID_PatternTable {
  int count;
  int replaceIndex;  // the entry filled last
  DID_PatternSlot* entries;
};

// A table of `count` free entries without buffers. 1; 0 with *out null and
// 4021 for a count not above 0 or 4000 when memory runs out.
int DID_CreatePatternTable(DID_PatternTable** out, int count);
// Releases every buffer in use through slot 18 when the context has it, then
// frees the entries and the table. Null does nothing.
void DID_DestroyPatternTable(DID_Context* ctx, DID_PatternTable* table);
