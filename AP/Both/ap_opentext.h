// The open-text settings list: per profile name, the text settings applied
// while a metafile of that profile is read. Names are unique and compared
// exactly; records keep the order they were first added in.
#pragma once

struct AP_OpenTextSettings {
  char* name;  // owned by the list's record; a caller's record may point anywhere
  float expansion;
  float spacing;
  float height;
  int boxType;  // 1 BOXCAP, 0 BOXALL
};

// Updates the record of the same name or appends a copy; 0 without a name.
int AP_AddOpenTextSettings(const AP_OpenTextSettings* record);
// 1 when a record of exactly that name was removed.
int AP_DeleteOpenTextSettings(const char* name);
// exact 1: the record of that name; exact 0: the first record (oldest first)
// whose name occurs in the text. Null when none; the record stays the list's.
const AP_OpenTextSettings* AP_FindOpenTextSettings(const char* text, int exact);
// A new null-ended array of copies of the names (free each and the array);
// 0 when memory runs out.
int AP_ListOpenTextSettings(char*** names);
void AP_ClearOpenTextSettings(void);
