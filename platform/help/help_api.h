// The help viewer of our platform layer. No viewer for the compiled help
// files exists here, so the viewer shows nothing: every display command
// answers no window, with ERROR_FILE_NOT_FOUND when the help file is missing
// and ERROR_NOT_SUPPORTED otherwise, and the caller tells the user the text
// below, as it does when no help file is set up at all. Closing all help
// windows succeeds (there are none).
#pragma once

#include <cstdint>

#include "platform/win32/win_types.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;

// The message shown where no help exists, and its title.
inline constexpr const char kHelpMissingText[] = "There is no help file available.";
inline constexpr const char kHelpMissingTitle[] = "Help Error";

HWND HtmlHelpA(HWND caller, const char* file, UINT command, uintptr_t data);
