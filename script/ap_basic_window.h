// The ZX_ routines that read and prompt in the target window: point
// vectors, message lines, the window, sheet and view queries, the object
// count and the mark-up polyline.
#pragma once

struct BAS_Args;
struct BAS_ProtoTable;
struct BAS_Thread;

// Adds their prototypes to the table (after the type "FPoint2d"); 1 or 0.
int AP_AddWindowRoutines(BAS_ProtoTable* table);
// Runs routine when it is one of them: 1, else 0 (nothing done).
int AP_CallWindowRoutine(BAS_Thread* thread, int routine, int argc, BAS_Args* args);
// The largest point count a point vector prompt takes under the profile.
int AP_PromptVectorLimit(void);
