// Least forms (see cvt_pending.h): the font list is a plain list of named
// entries that lives for the process; no text can be measured by glyphs, so
// continuation points and widths are refused, and a text box is taken as
// one character cell (height by height times expansion) per character of
// the longest line, one line height per line.
#include "loader/cvt_pending.h"

#include <cstdlib>
#include <cstring>

#include "model/ob_attr.h"
#include "model/ob_kinds.h"

namespace {
FONT_Entry* g_fonts = nullptr;
}

int FONT_FindFontEntry(const char* name, FONT_Entry** entry) {
  if (!entry) return 1;
  *entry = nullptr;
  if (!name) return 0;
  for (FONT_Entry* e = g_fonts; e; e = e->next)
    if (e->name && std::strcmp(e->name, name) == 0) {
      *entry = e;
      break;
    }
  return 0;
}

int FONT_AddFontEntry(FONT_Entry** entry) {
  if (!entry) return 1;
  *entry = static_cast<FONT_Entry*>(std::calloc(1, sizeof(FONT_Entry)));
  if (!*entry) return 1;
  FONT_Entry** tail = &g_fonts;
  while (*tail) tail = &(*tail)->next;
  *tail = *entry;
  return 0;
}

int DID_GetTextContinuation(const OB_TextContent*, const OB_TextAttributes*, float*, float*) {
  return 0;
}

int DID_GetTextWidth(const OB_TextAttributes*, const uint16_t*, float*) {
  return 0;
}

int DID_GetTextBoxSize(const OB_TextContent* content, const OB_TextAttributes* attributes, int,
                       float* height, float* width) {
  if (!content || !attributes || !height || !width) return 0;
  int lines = 1, longest = 0, current = 0;
  for (const uint16_t* p = content->text; p && *p; ++p) {
    if (*p == '\n') {
      ++lines;
      current = 0;
      continue;
    }
    if (++current > longest) longest = current;
  }
  *height = attributes->height * static_cast<float>(lines);
  *width = attributes->height * attributes->expansion * static_cast<float>(longest);
  return 1;
}
