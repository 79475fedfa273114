// What window closing calls of the sheet records unit still to come, in its
// least form, which that unit replaces.
#pragma once

struct AP_SheetData;
struct OB_Window;

// Sheet records: frees the record with its owned block.
void AP_FreeSheetData(AP_SheetData* data);

