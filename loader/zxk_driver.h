// The metafile loader's driver: opens a metafile for a sheet, registers the
// element callbacks, reads the descriptor, then one picture per call into a
// sheet, and closes the file. One load at a time: the context is static.
#pragma once

#include <cstdint>

#include "foundation/ut_geom.h"
#include "loader/zxk_struct.h"

struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct ZXK_MetafileState;

typedef void (*ZXK_ProgressFn)(void);
typedef int (*ZXK_UserDataFn)(OB_Object* last, const char* event, void* data);

struct ZXK_PictureSettings {
  float expansionFactor;
  float spacingFactor;
  float heightFactor;
  int32_t boxType;  // 0 boxed-all, 1 boxed-cap
  int32_t activeGroupFlags;
  int32_t profileKind;
};

struct ZXK_LoadContext {
  OB_Sheet* sheet;
  ZXK_ProgressFn progress;
  ZXK_UserDataFn userData;
  OB_Object* lastObject;
  OB_Group* currentGroup;
  OB_Object* firstPolymarker;
  char* description;
  int32_t wideVdc;
  int32_t binary;
  int32_t hotspotSeen;
  int32_t fileIndex;   // -1 when no metafile is open
  int32_t inDefaults;  // 1 between BEGIN and END METAFILE DEFAULTS REPLACEMENT
  const ZXK_PictureSettings* settings;
  char pendingName[256];
  char* nextName;
  int* nextKind;
  int32_t firstPicture;
  UT_Transform pictureTransform;
  char** fontList;           // kept across pictures, NULL-ended
  char** symbolLibraryList;  // kept across loads, NULL-ended
  ZXK_StructureStack* stack;
  int32_t dropped[256];  // elements passed over, per element code
};

// The one load context.
ZXK_LoadContext* ZXK_GetLoadContext(void);
// The state elements of the current picture change: the defaults while a
// defaults replacement is open, else the target sheet's.
ZXK_MetafileState* ZXK_CurrentState(ZXK_LoadContext* context);
ZXK_MetafileState* ZXK_DefaultsState(void);

int ZXK_OpenCgm(const char* path, OB_Sheet* sheet, ZXK_ProgressFn progress, ZXK_UserDataFn userData,
                char** description, int* wideVdc);
int ZXK_ReadPicture(OB_Sheet* sheet, const ZXK_PictureSettings* settings, ZXK_ProgressFn progress,
                    ZXK_UserDataFn userData, int* nextKind, char* nextName);
int ZXK_CloseCgm(void);
int ZXK_SplitPictureName(const char* name, int* kind, char* out);
int ZXK_ComputePictureTransform(const void* extent, int realVdc, float* box);
void ZXK_GetPictureTransform(UT_Transform* out);
void ZXK_RegisterCallbacks(int fileIndex);
int ZXK_InquireFirstPicture(const char* path, int* kind, char* name, int nameSize);
char** ZXK_CopyStringArray(char* const* array);
void ZXK_FreeStringArray(char** array);

// Primitive callbacks: loader/zxk_prim.cpp.
void ZXK_RegisterPrimitiveCallbacks(int fileIndex);
// Frees the symbol library list kept across loads.
void ZXK_FreeSymbolLibraryList(void);
