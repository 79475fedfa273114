// One-shot inquiries of a metafile: the first picture's name and kind, the
// symbol library list and the metafile description. Each runs a reader of
// its own over the file with only its own callbacks and ends it afterwards;
// none touches the load context.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/cvt_text.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"

namespace {

// What an inquiry's callbacks fill (the user pointer of the run).
struct InquiryResult {
  int kind = 5;
  char name[256] = "";
  char** names = nullptr;  // SYMBOL LIBRARY LIST
  char* description = nullptr;
};

// Opens the metafile with a fresh reader, lets `install` register the
// inquiry's callbacks, runs the reader and ends it. 0 when the reader reached
// END METAFILE or a callback ended the run (2013), 1 otherwise.
int RunInquiry(const char* path, void (*install)(int file), InquiryResult* result) {
  // Ending the reader would pull it from under an open load.
  if (!path || ZXK_IsMetafileOpen()) return 1;
  if (RTI_Init(nullptr, nullptr) != 0) return 1;
  RTI_SetOption(0);
  int encoding = 0;
  const int file = RTI_OpenCgmFile(path, &encoding, nullptr);
  int ok = 0;
  if (file >= 0 && (encoding == RTI_ENC_BINARY || encoding == RTI_ENC_CLEAR_TEXT)) {
    install(file);
    ok = RTI_Interpret(file, 1, result) == 0 || RTI_GetLastError() == 2013;
  } else if (file >= 0) {
    RTI_CloseCgmFile(file);
  }
  RTI_Term();
  return ok ? 0 : 1;
}

int FirstPictureCallback(RTI_ElementInfo* info, void* record) {
  auto* result = static_cast<InquiryResult*>(info->user);
  ZXK_ReadFirstPictureName(record, &result->kind, result->name);
  return -1;
}

int DescriptionCallback(RTI_ElementInfo* info, void* record) {
  auto* result = static_cast<InquiryResult*>(info->user);
  char* text = nullptr;
  if (CVT_CgmString2CString(&text, static_cast<const CGM_Span*>(record)) != 0 || !text) return 0;
  std::free(result->description);
  result->description = text;
  return 1;
}

}  // namespace

bool ZXK_ShortPictureName(const CGM_Span* span, char (&text)[1024]) {
  if (!span || span->length < 0 || span->length >= 1024 || (!span->data && span->length != 0) ||
      (span->length > 0 && std::memchr(span->data, '\n', static_cast<size_t>(span->length))))
    return false;
  size_t o = 0;
  for (int i = 0; i < span->length; ++i)
    if (span->data[i] != 0) text[o++] = span->data[i];
  text[o] = 0;
  return true;
}

void ZXK_ReadFirstPictureName(const void* record, int* kind, char* name) {
  const auto* span = static_cast<const CGM_Span*>(record);
  char shortName[1024];
  char* text = nullptr;
  const char* read = ZXK_ShortPictureName(span, shortName)     ? shortName
                     : CVT_CgmString2CString(&text, span) == 0 ? text
                                                               : nullptr;
  if (read) {
    // An unnamed first picture keeps its name empty.
    if (!*read) {
      *kind = 1;
    } else {
      ZXK_SplitPictureName(read, kind, name);
    }
  }
  std::free(text);
}

int ZXK_SymbolLibraryListCallback(RTI_ElementInfo* info, void* record) {
  auto* result = static_cast<InquiryResult*>(info->user);
  char** names = ZXK_StringListToArray(static_cast<const RTI_StringList*>(record), 1);
  if (names) {
    ZXK_FreeStringArray(result->names);
    result->names = names;
  }
  return -1;
}

int ZXK_StopAtPicture(RTI_ElementInfo*, void*) {
  return -1;
}

int ZXK_InquireFirstPicture(const char* path, int* kind, char* name, int nameSize) {
  if (kind) *kind = 5;
  if (name && nameSize > 0) name[0] = 0;
  if (!kind || !name || nameSize <= 0) return 1;
  InquiryResult result;
  if (RunInquiry(
          path,
          [](int file) {
            RTI_RegisterCallback(file, CGM_E_BEGPIC, RTI_AsCallback(FirstPictureCallback));
          },
          &result) != 0)
    return 1;
  *kind = result.kind;
  std::snprintf(name, static_cast<size_t>(nameSize), "%s", result.name);
  return 0;
}

int ZXK_ReadSymbolList(const char* path, char*** names, int* count) {
  if (!names || !count) return 1;
  InquiryResult result;
  const int status = RunInquiry(
      path,
      [](int file) {
        RTI_RegisterCallback(file, CGM_E_SYMBOLLIBLIST,
                             RTI_AsCallback(ZXK_SymbolLibraryListCallback));
        RTI_RegisterCallback(file, CGM_E_BEGPIC, RTI_AsCallback(ZXK_StopAtPicture));
      },
      &result);
  if (status != 0 || !result.names) {
    ZXK_FreeStringArray(result.names);
    return status;
  }
  int n = 0;
  while (result.names[n]) ++n;
  *names = result.names;
  *count = n;
  return 0;
}

int ZXK_ReadMetafileDescription(const char* path, char** text) {
  OB_SetLastError(OB_ERR_NONE);
  if (text) *text = nullptr;
  if (!path) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!text) return 1;
  InquiryResult result;
  const int status = RunInquiry(
      path,
      [](int file) {
        RTI_RegisterCallback(file, CGM_E_BEGPIC, RTI_AsCallback(ZXK_StopAtPicture));
        RTI_RegisterCallback(file, CGM_E_MFDESC, RTI_AsCallback(DescriptionCallback));
      },
      &result);
  if (status != 0) {
    std::free(result.description);
    return 1;
  }
  *text = result.description;
  return 0;
}

int ZXK_InquireOtherFileKind(const char*, int* kind) {
  if (kind) *kind = 0x100000;
  return 1;
}
