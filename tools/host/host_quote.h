// Quoting of host-line fields, shared by plotwing and the console program
// (both print host lines on the same standard output).
#pragma once

#include <string>
#include <string_view>

// A field of a host line: the text in double quotes with C escapes (\n, \t,
// \r, \\, \", other control bytes as three octal digits).
std::string HOST_Quote(std::string_view text);
