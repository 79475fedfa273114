// Quoting of host-line fields (see host_quote.h).
#include "tools/host/host_quote.h"

#include <cstdio>

std::string HOST_Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        // Bytes from 0x80 up count as printable and pass through unchanged, so UTF-8 text stays as
        // it is.
        if (c < 0x20 || c == 0x7F) {
          char octal[8];
          // Three digits even for small values, so that a digit following in the text cannot join
          // the escape: byte 1 before "7" gives \0017.
          std::snprintf(octal, sizeof octal, "\\%03o", c);
          out += octal;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}
