// The primitive builder: one decoded primitive element into graphic objects.
#pragma once

struct OB_LineAttributes;
struct OB_Object;
struct OB_Point;
struct ZXK_LoadContext;

// 1 to go on, 0 on failure (the reader then stops the load).
int ZXK_BuildPrimitive(ZXK_LoadContext* context, int code, void* element);

struct RTI_ElementInfo;
// CELL ARRAY: a packed 1- or 8-bit array goes to the builder as the reader
// gave it (the reader's block stays the reader's); every other one is
// converted first. 1 whatever the builder reports, 0 when the cells do not
// fit their data or cannot be converted.
int ZXK_CellArrayCallback(RTI_ElementInfo* info, void* record, int* owned);
