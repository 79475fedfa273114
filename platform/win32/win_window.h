// Layer extensions of the window side of USER (no Win32 counterpart): the
// backend that shows windows, and what the headless backend offers tests.
//
// Backends sit behind one function table. The headless backend, the default,
// shows nothing: a window's pixels stay in its back buffer, where tests read
// them, and the display depth that window DCs report is set by the caller
// (32 bits per pixel unless a test simulates a palette display).
#pragma once

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

struct WinBackend {
  const char* name;
  // A window was made, renewed its back buffer, or is going away.
  void (*created)(HWND window);
  void (*resized)(HWND window);
  void (*destroyed)(HWND window);
  // A DC of the window was released: its back buffer may show new pixels.
  void (*presented)(HWND window);
};

const WinBackend* WinHeadlessBackend();
// Installs a backend (null: the headless one); answers the previous one.
const WinBackend* WinSetBackend(const WinBackend* backend);

// Bits per pixel that window DCs report: 1, 4, 8, 16, 24 or 32 (the default)
// on the headless backend, and any other value for tests of callers that
// refuse it. Pixels stay 32-bit whatever the depth; 8 bits or fewer make the
// DCs palette devices. Applies to DCs fetched afterwards.
void WinSetDisplayDepth(int bits_per_pixel);
int WinDisplayDepth();

// The window's back buffer, as GdiGetPixels gives it for a DC.
BOOL WinGetWindowPixels(HWND window, GdiPixels* out);
// DCs fetched from the window with GetDC and not yet released.
int WinFetchedDCs(HWND window);
