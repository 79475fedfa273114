// Least forms of the font-list and text-layout operations that the text
// conversions call and that the fonts and text-layout units provide. They
// replace this file: the font list then keeps its entries with their
// measurements, and the text layout measures texts with real glyphs.
#pragma once

#include <cstdint>

struct OB_TextAttributes;
struct OB_TextContent;

// An entry of the font list: the font's name (owned).
struct FONT_Entry {
  char* name;
  FONT_Entry* next;
};

// 0 with the entry of that name, or null when none exists; 1 when the list
// cannot be searched.
int FONT_FindFontEntry(const char* name, FONT_Entry** entry);
// 0 with a new entry without name appended to the list; 1 for no memory.
int FONT_AddFontEntry(FONT_Entry** entry);

// Text layout. Each returns 1 with its result or 0 when it cannot measure.
// Where the next text continues a not-final one (sheet coordinates).
int DID_GetTextContinuation(const OB_TextContent* content, const OB_TextAttributes* attributes,
                            float* x, float* y);
// Width of the text at the attributes' height and expansion.
int DID_GetTextWidth(const OB_TextAttributes* attributes, const uint16_t* text, float* width);
// Height and width of the box the text fills.
int DID_GetTextBoxSize(const OB_TextContent* content, const OB_TextAttributes* attributes,
                       int lineSpacing, float* height, float* width);
