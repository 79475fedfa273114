// Operations that the application record, windows and sheets call but that
// belong to units still to come (graphic objects and groups, the metafile
// loader, profiles and symbol libraries). Each is
// given here in its least form, which the unit that owns it replaces.
#pragma once

#include <cstdint>

struct FONT_Entry;
struct OB_ColorEntry;
struct OB_FillAttributes;
struct OB_LineAttributes;
struct OB_MarkerAttributes;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;
struct ZXK_MetafileState;

// Graphic objects and groups.
// Size of one block of the application's object pool.
extern const int OB_ObjectBlockSize;
void OB_RemoveAllObjects(OB_Sheet* sheet);
void OB_FreeSheetGroups(OB_Sheet* sheet);
void OB_FreePasteBufferGroups(void);
int OB_DisposeObject(OB_Object* object);
int OB_DeleteObject(void* record);
// Bounding box of a graphic object (min x, min y, max x, max y); 0 when it
// has none.
int OB_GetObjectBox(OB_Object* object, float* box);
// The sheet that holds a hotspot, link, graphic object or group; null when
// it has none.
OB_Sheet* OB_OwnerSheetOfRecord(void* record);
// Gives every colour reference of a graphic object the entry; 1 done.
int OB_SetObjectColorReferences(OB_Object* object, OB_ColorEntry* entry);

// The line, fill or marker bundle a graphic object embeds; null when its
// kind has none.
OB_LineAttributes* OB_ObjectLineBundle(OB_Object* object);
OB_FillAttributes* OB_ObjectFillBundle(OB_Object* object);
OB_MarkerAttributes* OB_ObjectMarkerBundle(OB_Object* object);
// Recomputes a graphic object's extent after its geometry or line changed.
void OB_RecomputeObjectExtent(OB_Object* object);

// Metafile loading, profiles and symbol libraries.
void ZXK_AttachMetafileState(OB_Sheet* sheet);
void ZXK_ClearMetafileState(ZXK_MetafileState* state, int withDescriptor, int freeRecord);
int OB_LoadStartupFile(void);
void OB_CloseLibraries(OB_Window* window);
void OB_UnloadProfileSheet(void);
void OB_FreeLoaderSymbolList(void);
