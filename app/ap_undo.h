// Undo of interactive edits: recording one change of an object into its
// window's history (grouped in steps) and undoing the newest step with the
// repaint it needs. Group moves and groupings record here as the mark-up
// and attribute changes do.
#pragma once

struct OB_Object;
struct OB_Window;

// Records the change about to be made to the object (entry kind 1 created,
// 2 deleted, 3 modified) as a new step (mode 1) or into the open one
// (mode 2). Nothing is recorded while the application is quiet. 1, or 0
// when the model refused.
int AP_RecordUndo(OB_Object* object, int entryKind, int stepMode);
// Undoes the newest step of the window and repaints what it changed, or
// says "Nothing to undo". 1.
int AP_Undo(OB_Window* window);
