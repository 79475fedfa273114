// List-shaped reply texts in buffers grown with realloc; the caller owns the
// buffer (free()). Each function keeps the text NUL-ended.
#pragma once

// Appends item then separator at *length and advances *length; an empty
// separator appends one NUL instead, ending the text, and a following
// append writes behind it. 1 done, 0 without memory or arguments.
int AP_AppendListItem(const char* item, const char* separator, char** buffer, int* length);
// The constraint kind's name ("none", "range", "set", "fixed" for 0..3),
// then the values, joined with the reply separator. 1 done, 0 without
// memory.
int AP_FormatConstraint(int kind, int count, const char* const* values, char** buffer);
// The texts joined with the reply separator; "none" for a missing list.
int AP_FormatValueList(const char* const* texts, char** buffer);
