// Least forms of the graphic-object and group operations that sheets, the
// paste buffer and the bundle accessors call. Until the object records
// exist no sheet, group or paste entry can hold an object, so each form
// answers as for an empty container; the object unit replaces this file.
#include "model/ob_pending.h"

// Generous for the largest object record to come.
const int OB_ObjectBlockSize = 256;

void OB_RemoveAllObjects(OB_Sheet*) {}

void OB_FreeSheetGroups(OB_Sheet*) {}

void OB_FreePasteBufferGroups(void) {}

int OB_DisposeObject(OB_Object*) {
  return 1;
}

int OB_DeleteObject(void*) {
  return 1;
}

int OB_GetObjectBox(OB_Object*, float*) {
  return 0;
}

OB_Sheet* OB_OwnerSheetOfRecord(void*) {
  return nullptr;
}

int OB_SetObjectColorReferences(OB_Object*, OB_ColorEntry*) {
  return 0;
}

OB_LineAttributes* OB_ObjectLineBundle(OB_Object*) {
  return nullptr;
}

OB_FillAttributes* OB_ObjectFillBundle(OB_Object*) {
  return nullptr;
}

OB_MarkerAttributes* OB_ObjectMarkerBundle(OB_Object*) {
  return nullptr;
}

void OB_RecomputeObjectExtent(OB_Object*) {}
