// The handle table of the Win32 layer. A handle is an index into the table
// plus the generation of the slot, so that a handle whose object was deleted
// (stale) or that was never made here (foreign), or that names an object of
// another kind, is refused instead of being dereferenced.
#pragma once

#include <cstdint>

enum class WinHandleKind : uint8_t {
  kNone = 0,
  kDC,
  kPen,
  kBrush,
  kBitmap,
  kRegion,
  kPalette,
  kFont,
  kWindow,
  kMenu,
  kCursor,
};

// Registers an object and answers its handle word (never 0); 0 when the
// table is full.
uintptr_t WinHandleAdd(WinHandleKind kind, void* object);

// The object behind a handle of the given kind, or null when the handle is
// stale, foreign or of another kind.
void* WinHandleGet(uintptr_t handle, WinHandleKind kind);

// The kind of a live handle (kNone for stale or foreign handles).
WinHandleKind WinHandleKindOf(uintptr_t handle);

// Forgets a handle; its slot is reused later under a new generation.
void WinHandleRemove(uintptr_t handle);

// Number of live handles (for leak checks in tests).
int WinHandleCount();
