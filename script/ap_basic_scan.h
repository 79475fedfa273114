// The script routines that fill pick lists: ZX_InitScan starts a scan of
// the target sheet, ZX_Scan stores the next object in a slot.
#pragma once

struct BAS_Args;
struct BAS_ProtoTable;

// Adds the routines' prototypes; 1, or 0 when the table refuses one.
int AP_AddScanRoutines(BAS_ProtoTable* table);
// Runs routine `routine` when it is one of these; 1 when it was, 0 when
// the routine is not a scan routine.
int AP_CallScanRoutine(int routine, int argc, BAS_Args* args);
