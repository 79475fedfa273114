// The application record of the object model: the one process-wide root from
// which windows, the default sheet, the paste buffer, the object pools and
// the display switches hang, with the kind codes and last-error codes that
// every OB_ operation shares.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/ob_list.h"

struct FONT_Entry;
struct OB_ColorEntry;
struct OB_Sheet;
struct OB_Window;
struct UT_Dict;
struct UT_Pool;

// Kind code that opens every object-model record.
enum OB_ObjectKind : int32_t {
  OB_KIND_WINDOW = 0,
  OB_KIND_SHEET = 1,
  OB_KIND_HOTSPOT = 2,
  OB_KIND_LINK = 3,
  OB_KIND_CALLOUT = 4,
  OB_KIND_CELL_ARRAY = 5,
  OB_KIND_ARC = 6,
  OB_KIND_POLYLINE = 7,
  OB_KIND_POLYMARKER = 8,
  OB_KIND_TEXT = 9,
  OB_KIND_TILE_ARRAY = 10,
  OB_KIND_VIEW = 11,
  OB_KIND_GROUP = 12,
  OB_KIND_GROUP_PROPERTY = 13,
  OB_KIND_REGULAR_POLYGON = 14,
  OB_KIND_SYMBOL_INSTANCE = 15,
  OB_KIND_BEZIER = 16,
};
enum : int { OB_OBJECT_KIND_CODES = 17 };

// Last-error codes of the object model.
enum OB_ErrorCode : int32_t {
  OB_ERR_NONE = 0,
  OB_ERR_NO_MEMORY = 1,
  OB_ERR_WRONG_CONTAINER = 2,
  OB_ERR_UNDO_KIND = 3,
  OB_ERR_UNDO_MODE = 4,
  OB_ERR_BAD_OBJECT = 5,
  OB_ERR_NULL_ARGUMENT = 6,
  OB_ERR_NO_DEFAULT_SHEET = 7,
  OB_ERR_NO_SUCH_COLOR = 8,
  OB_ERR_LOADER = 9,
  OB_ERR_SECOND_HOTSPOT_SHEET = 11,
  OB_ERR_ZERO_SCALE = 12,
  OB_ERR_NO_SHEET_TO_REORDER = 15,
  OB_ERR_GROUP_NAME_USED = 17,
  OB_ERR_GROUP_WITHOUT_NAME = 18,
  OB_ERR_VIEW_TRANSFORM = 19,
  OB_ERR_PROPERTY_NAME_USED = 20,
};

// Mode bits of the application (how selected objects are highlighted).
enum : uint32_t {
  OB_SELECT_HIGHLIGHT_COLOR = 0x80,
  OB_SELECT_HIGHLIGHT_STYLE = 0x800,
};

// Release callback of a paste entry: (data 1, data 2, flag).
using OB_PasteReleaseFn = void (*)(void* data1, void* data2, int flag);
// Called with an object's external handle when such an object is disposed.
using OB_ObjectFreeFn = void (*)(int32_t handle);
// Progress hook of long operations (no arguments).
using OB_ProgressFn = void (*)(void);

// One entry of the paste buffer (a block of the paste-node pool).
struct OB_PasteEntry {
  void* object;  // any object-model record, or null
  OB_ListLink link;
  void* data1;
  void* data2;
  OB_PasteReleaseFn release;
};

struct OB_Application {
  OB_ListHead pasteEntries;  // OB_PasteEntry, linked through `link`
  OB_ListHead pasteGroups;   // OB_Group held by the paste buffer
  UT_Dict* pasteColorTable;
  UT_Dict* pastePatternTable;
  UT_Pool* pasteNodePool;  // 1024 blocks per chunk
  OB_ListHead windows;  // every OB_Window in creation order
  OB_Sheet* defaultSheet;
  OB_Sheet* profileSheet;
  // One pool of objects for each kind code that has a kind record, its
  // blocks sized to that kind (OB_ObjectBlockSize), 1024 per chunk.
  UT_Pool* objectPools[OB_OBJECT_KIND_CODES];
  int32_t lastError;  // OB_ErrorCode
  OB_ObjectFreeFn objectFreeCallback;
  uint32_t mode;               // OB_SELECT_HIGHLIGHT_* bits
  char* selectColorName;       // owned
  OB_ColorEntry* selectColor;  // the static select entry once set
  int32_t caterpillarLineStyles;
  int32_t scaleMode;  // 1 abstract, 0 metric
};

// The application record, or null while there is none.
OB_Application* OB_GetApplication(void);

// Makes the application record: pools, paste tables, the font list and the
// default sheet with its built-in patterns; mode 1 highlights selections in
// colour. 0 done; 1 when a record exists already or memory runs out. The
// preference drawing and the profile sheet are the application's start-up's
// (AP_StartUp, AP_ShutDown).
int OB_CreateApplication(int mode);
int OB_DestroyApplication(void);
OB_Sheet* OB_GetDefaultSheet(void);
int OB_GetSharedColorsFlag(void);
// Stores the code (when there is an application) and returns it.
int OB_SetLastError(int code);
// The stored code, 0 without an application.
int OB_GetLastError(void);
int OB_ClearPasteBuffer(OB_ProgressFn progress);
int OB_IsPasteBufferEmpty(void);
UT_Dict* OB_ResetPasteColorTable(void);
UT_Dict* OB_ResetPastePatternTable(void);
int OB_IsSelectHighlight(OB_Window* window, int* on);
int OB_SetSelectHighlight(OB_Window* window, int on);
void OB_SetCaterpillarLineStyles(int on);
int OB_GetString(int kind, int index, const char** text);

// Kind code of any object-model record (its first word); -1 for null.
// Inline: every check of what a record is passes here, many per object
// and per sheet.
inline int32_t OB_RecordKind(const void* record) {
  if (!record) return -1;
  int32_t kind;
  std::memcpy(&kind, record, sizeof kind);
  return kind;
}
// 1 for the graphic kinds 4-10 and 14-16.
int OB_IsGraphicKind(int32_t kind);

// Sets the last-error code and returns 1: the failure result of OB_ calls.
int OB_Fail(int code);
