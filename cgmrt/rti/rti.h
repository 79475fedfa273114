// The metafile reader's public face: inquiry and encoding detection, opening,
// callback registration per element code, the element loop, and the
// program-wide error list. Operations return 0 for success and 1 for failure
// with the reason in UT_LastError (codes 2000 to 2026), unless noted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "cgmgen/cgmw_tables.h"

// Encodings reported by the inquiry.
enum RTI_Encoding : int {
  RTI_ENC_UNKNOWN = 0,
  RTI_ENC_CHARACTER = 1,
  RTI_ENC_BINARY = 2,
  RTI_ENC_CLEAR_TEXT = 3,
};

inline constexpr int RTI_MAX_FILES = 10;
inline constexpr int RTI_MAX_ERRORS = 30;
inline constexpr size_t RTI_SCRATCH_SIZE = 0x38000;  // 14336 points of 16 bytes

typedef void* (*RTI_AllocHook)(size_t size);
typedef void (*RTI_FreeHook)(void* block);

// One entry of the error list; message and module are owned copies.
struct RTI_ErrorEntry {
  int severity;
  char* message;
  char* module;
  int line;
};

int RTI_Init(RTI_AllocHook allocHook, RTI_FreeHook freeHook);
int RTI_SetOption(int value);
// The header flag is always 0; callers that do not want it pass null (as
// they may for the encoding).
int RTI_InquireCgmFile(const char* path, int* encoding, int* headerFlag);
// Returns the file index 0..9, or -1.
int RTI_OpenCgmFile(const char* path, int* encoding, int* headerFlag);
// Many opens of one file in a row (the entries of a composite placing one
// drawing many times): from RTI_KeepFileBytes(1) to the matching
// RTI_KeepFileBytes(0) (they nest) the bytes of the last regular file of at
// most one window that RTI_OpenCgmFile read are kept, and an open of the
// same path takes them after one status call when the status shows the same
// file unchanged (device, inode, size, modification and change times) and
// its change lies ticks before the read, so that a change after the read
// always shows. The end of the outermost gives them back.
void RTI_KeepFileBytes(int keep);
int RTI_RegisterCallback(int fileIndex, int code, RTI_Callback callback);
// RTI_RegisterCallback for a point-list code (LINE, DISJTLINE, POLYGON,
// MARKER and their incremental forms) whose callback takes a binary file's
// lists packed where it can: the record's `packed` set and `points` null,
// the bytes valid until the callback returns. For any other code the same
// as RTI_RegisterCallback. Registering the code again with
// RTI_RegisterCallback gives decoded lists again.
int RTI_RegisterPackedPointCallback(int fileIndex, int code, RTI_Callback callback);
// Every callback of a file at once: what RTI_RegisterCallback and
// RTI_RegisterPackedPointCallback set per code. A reader that gives each file
// it opens the same callbacks takes them from the first file and hands them
// to the next ones whole. 0 done, 1 for a file not open.
struct RTI_CallbackTable {
  RTI_Callback callbacks[CGMW_CALLBACK_CODES];
  unsigned char packedPoints[CGMW_CALLBACK_CODES];
};
int RTI_GetCallbackTable(int fileIndex, RTI_CallbackTable* table);
int RTI_SetCallbackTable(int fileIndex, const RTI_CallbackTable* table);
// Decodes a packed list into the reader's scratch area, as the reader
// decodes lists for other callbacks (its `points` set and `packed` null);
// a list already decoded is left as it is. Only from the callback that got
// the list. Returns 0.
int RTI_UnpackPoints(RTI_PointList* list);
// Mode 0 decodes every element; any other mode skips the elements that have
// no callback and do not change the reader's state. Returns 0 after END
// METAFILE; 1 with RTI_GetLastError() == 2026 when a callback stopped the run
// (the file stays open and the next run resumes behind that element); 1 with
// another code on an error (the file is then closed).
int RTI_Interpret(int fileIndex, int mode, void* user);
int RTI_GetVdcType(int fileIndex, int* vdcType);
int RTI_CloseCgmFile(int fileIndex);
int RTI_Term();
int RTI_GetLastError();
// The byte offset in its file of the element at which the last run of
// RTI_Interpret stopped on a reading error (a damaged or cut-off file); -1
// when that run ended otherwise, or when a file was opened since.
int64_t RTI_GetStopOffset();
// Why that run stopped there, when the element went past one of the
// reader's limits ("a LINE of 20,000 points is past this reader's limit of
// 14,335"); "" when it stopped otherwise or did not stop on a reading error.
const char* RTI_GetStopReason();
// The modification time (seconds since the epoch) of the file the last
// RTI_OpenCgmFile opened, from the status taken of the open file; -1 when
// that open failed or took no status of an open file.
int64_t RTI_GetOpenedFileTime();
int RTI_AddError(const char* message, int severity, const char* module, int line);
int RTI_GetErrorList(RTI_ErrorEntry** entries, int* count);
// Frees every entry of the error list, last first, and empties it.
void RTI_ClearErrorList();

// The callback signature an element code is called with.
RTI_CallbackShape RTI_CallbackShapeOf(int code);
