// Symbols: library sheets of a window, symbol instances placed from them,
// and exploding an instance into copies of its symbol's objects.
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// Deletes every library sheet of the window; 0.
int OB_CloseLibraries(OB_Window* window);
int OB_AttachLibrarySheet(OB_Window* window, OB_Sheet* sheet, const char* fileName,
                          const char* name);
// The first listed library sheet of that name (and file name, when one is
// given); 1 without an error code when there is none.
int OB_FindLibrarySheet(OB_Window* window, const char* fileName, const char* name,
                        OB_Sheet** sheet);
// A new copy of the name (which 0) or the file name (which 1).
int OB_GetLibrarySheetName(OB_Sheet* sheet, int which, char** out);
int OB_NewSymbolInstance(void* container, const HV_SymbolInstanceObject* data, OB_Object** out);
// Divides the scales by the library sheet's extent width and height.
int OB_ScaleToSheetExtent(HV_SymbolInstanceObject* instance, OB_Sheet* library);
int OB_ListSymbolInstances(OB_Sheet* sheet, OB_Object*** array, int* count);

struct OB_InstantiateRequest {
  void* container;
  OB_Object* member;
  OB_Object** made;
  const HV_SymbolInstanceObject* instance;
  OB_Group* group;
};
int OB_InstantiateSymbolMember(const OB_InstantiateRequest* request);
// Replaces the instance by selected copies of its symbol's objects, placed
// where the instance lies in the drawing order. The instance is deleted only
// when at least one copy was made; 1 otherwise (instance kept).
int OB_ExplodeSymbolInstance(OB_Object* instance);

// Instance accessors. The record itself (no copy); a new copy of the
// geometry (caller frees); the geometry replaced and the extent recomputed;
// the insertion point; the placement matrix.
int OB_GetSymbolInstanceData(OB_Object* object, HV_SymbolInstanceObject** out);
int OB_GetSymbolInstance(OB_Object* object, HV_SymbolInstanceObject** copy);
int OB_PutSymbolInstance(OB_Object* object, const HV_SymbolInstanceObject* geometry);
int OB_GetSymbolInstancePosition(OB_Object* object, OB_Point* out);
int OB_GetSymbolInstanceMatrix(OB_Object* object, UT_Transform* matrix);

struct OB_SymbolColorRequest {
  OB_Object* instance;
  const char* colorName;
};
// "native" clears the instance's colour override; any other name sets it to
// that entry of the instance's sheet colour table (1 without a code when the
// table has no such name, the override kept).
int OB_SetSymbolInstanceColor(const OB_SymbolColorRequest* request);
