// Loading metafiles into sheets: open, read picture by picture, close, the
// whole-file load that picks the metafile profile, and the first-picture
// inquiries. Failures of the loader are error 9.
#pragma once

struct IMG_ColorMap;
struct OB_Sheet;
struct ZXK_PictureSettings;

typedef void (*OB_ProgressFn)(void);

// Frees the loader's list of symbol libraries.
void OB_FreeLoaderSymbolList(void);
int OB_OpenCgmFile(const char* path, OB_Sheet* sheet, OB_ProgressFn progress, void* progressArg,
                   char** description, int* wideVdc);
int OB_ReadCgmPicture(const char* path, OB_Sheet* sheet, const ZXK_PictureSettings* settings,
                      OB_ProgressFn progress, void* progressArg, int* nextKind, char* nextName);
int OB_CloseCgmFile(void);
// What the last OB_OpenCgmFile met before the first picture, also when it
// failed: the first picture's kind and name as OB_InquireCgmSheetType gives
// them, and the first symbol library list as OB_ReadCgmSymbolNames gives it
// (*listSeen 1 when there was one; free the names with ZXK_FreeStringArray).
int OB_TakeCgmHead(int* kind, char* name, int nameSize, char*** symbols, int* count,
                   int* listSeen);
int OB_LoadCgmIntoSheet(const char* path, OB_Sheet* sheet, OB_ProgressFn progress,
                        void* progressArg);
int OB_InquireCgmSheetType(const char* path, int* kind, char* name, int nameSize);
// The names of the metafile's symbol library list as a new NULL-ended array
// (null and count 0 when it has none; free with ZXK_FreeStringArray).
int OB_ReadCgmSymbolNames(const char* path, char*** names, int* count);
// The profile kind a metafile description announces (4 without one).
int OB_ProfileKindOfDescription(const char* description);

// A new colour map of the colour table read with the sheet's metafile; null
// when the sheet holds none.
int OB_GetSheetMetafileColorMap(OB_Sheet* sheet, IMG_ColorMap** map);
