// Reader runtime: module state, inquiry and encoding detection, the table of
// open files, callback registration, the element loop and the error list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

RTIP_Module g_rtipModule = {nullptr, nullptr, 0, 0, {}, -1, nullptr, nullptr, nullptr, 0, 0};

namespace {

struct ErrorList {
  RTI_ErrorEntry entries[RTI_MAX_ERRORS];
  int count;
};
ErrorList g_errors = {};

char* DuplicateText(const char* text) {
  if (!text) text = "";
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

// Formats a message holding one path into a 256-character field.
std::string FormatPathMessage(const char* format, const char* path) {
  char field[256];
  snprintf(field, sizeof field, format, path ? path : "");
  return field;
}

void AddPathError(const char* format, const char* path, const char* module) {
  RTI_AddError(FormatPathMessage(format, path).c_str(), 2, module, 0);
}

// Frees one file's context and clears its slot.
void DestroyFile(int index) {
  RTIP_Module& m = g_rtipModule;
  RTI_FileContext* ctx = m.files[index];
  if (!ctx) return;
  RTIP_Free(ctx->buffer);
  if (ctx->fd >= 0) close(ctx->fd);
  RTIP_Free(ctx);
  m.files[index] = nullptr;
  if (m.openCount > 0) m.openCount--;
  if (m.current == index) m.current = -1;
}

// The scratch area of the reader ended last, for the next RTI_Init: a reader
// is set up for each file read, and a composite reads one per entry, so the
// large block is taken once and kept for the process instead of given back
// and taken again each time.
// Only blocks of the C library's allocator are kept so.
unsigned char* g_spareScratch = nullptr;

void TerminateNow() {
  RTIP_Module& m = g_rtipModule;
  for (int i = 0; i < RTI_MAX_FILES; i++) DestroyFile(i);
  if (m.scratch && !m.allocHook && !m.freeHook && !g_spareScratch)
    g_spareScratch = m.scratch;
  else
    RTIP_Free(m.scratch);
  m.scratch = nullptr;
  m.option = 0;
  m.openCount = 0;
  m.allocHook = nullptr;
  m.freeHook = nullptr;
  m.current = -1;
  m.termPending = 0;
}

const int kStateCodes[] = {
    CGM_E_ENDMF,          CGM_E_MFDESC,        CGM_E_VDCTYPE,        CGM_E_INTEGERPREC,
    CGM_E_REALPREC,       CGM_E_INDEXPREC,     CGM_E_COLRPREC,       CGM_E_COLRINDEXPREC,
    CGM_E_MAXCOLRINDEX,   CGM_E_BEGMFDEFAULTS, CGM_E_COLRMODE,       CGM_E_LINEWIDTHMODE,
    CGM_E_MARKERSIZEMODE, CGM_E_EDGEWIDTHMODE, CGM_E_VDCINTEGERPREC, CGM_E_VDCREALPREC};

}  // namespace

namespace {

// Where in its file the last run stopped on a reading error: the offset of
// the element that could not be read; -1 when it did not.
int64_t g_stopOffset = -1;
// Why it stopped, when the element there went past one of the reader's
// limits; empty otherwise.
std::string g_stopReason;
// The error the reason goes with: a run that stops with another kept none.
int g_reasonError = 0;
// The modification time of the file RTI_OpenCgmFile opened last, from the
// status it took of the open file; -1 when that open failed.
int64_t g_openedTime = -1;

// Notes the element's offset when a run ends on a reading error (not when a
// callback failed or stopped it); answers 1.
int StopAt(int64_t offset) {
  const int error = UT_LastError;
  if (error != 2013 && error != 2026 && error != 2010) g_stopOffset = offset;
  if (error != g_reasonError) g_stopReason.clear();
  return 1;
}

// A count with its thousands grouped by commas, as the user reads it.
std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

}  // namespace

int64_t RTI_GetStopOffset() {
  return g_stopOffset;
}

const char* RTI_GetStopReason() {
  return g_stopOffset >= 0 ? g_stopReason.c_str() : "";
}

int RTIP_PastLimit(int code, const char* part, int64_t count, const char* unit, int64_t limit,
                   int error) {
  const char* name =
      code >= 0 && code < CGMW_ELEMENT_COUNT ? CGMW_ElementTable[code].keyword : "element";
  // "an" where the name is read starting with a vowel sound.
  const bool vowel = std::strchr("AEIOU", name[0]) != nullptr || std::strncmp(name, "MF", 2) == 0;
  std::string text = std::string(vowel ? "an " : "a ") + name;
  if (part && *part) text += std::string(" ") + part;
  text +=
      " of " + Grouped(count) + " " + unit + " is past this reader's limit of " + Grouped(limit);
  g_stopReason = std::move(text);
  g_reasonError = error;
  return RTIP_SetError(error);
}

int64_t RTI_GetOpenedFileTime() {
  return g_openedTime;
}

int RTIP_InterpretLoop(int index, int mode, void* user) {
  RTI_FileContext* ctx = g_rtipModule.files[index];
  g_stopOffset = -1;
  // One element record serves the run: every header fills it anew. The
  // file stays the current one between elements (a run a callback starts
  // gives it back), so its context is read directly.
  RTIP_ElementState st{-1, 0, 0, 0, user};
  for (;;) {
    int end = 0;
    // A reason kept by an element that went on after all is not this one's.
    g_stopReason.clear();
    st.code = -1;
    st.more = 0;
    st.left = 0;
    const int64_t at = ctx->consumed + (ctx->readPos - ctx->buffer);
    if (RTIP_ReadElementHeader(ctx, &st.code, &st.left, &st.more, &end)) return StopAt(at);
    const int code = st.code;
    ctx->elementCount++;
    int result;
    if (mode != 0 && !ctx->callbacks[code] && !RTIP_IsStateCode(code)) {
      result = RTIP_SkipElement(st.left, st.more, &end);
    } else {
      if (end && code != CGM_E_ENDMF) {
        RTIP_SetError(2020);
        return StopAt(at);
      }
      result = RTIP_DecodeElement(&st);
    }
    if (result) return StopAt(at);
    // A callback closed this file or terminated the reader: end the run.
    if (ctx->closePending || g_rtipModule.termPending) return RTIP_SetError(2010);
    if (code == CGM_E_ENDMF) return 0;
    if (RTIP_AtEndOfData(ctx)) {
      RTIP_SetError(2020);
      return StopAt(ctx->consumed + (ctx->readPos - ctx->buffer));
    }
  }
}

int RTIP_SetError(int code) {
  UT_LastError = code;
  return 1;
}

void* RTIP_Alloc(size_t size) {
  void* block = g_rtipModule.allocHook ? g_rtipModule.allocHook(size) : malloc(size ? size : 1);
  if (!block) {
    char text[256];
    snprintf(text, sizeof text, "Memory allocation failed with request for %d bytes.",
             static_cast<int>(size));
    RTI_AddError(text, 2, "RTIP_Buffer", 0);
    UT_LastError = 2003;
  }
  return block;
}

void RTIP_Free(void* block) {
  if (!block) return;
  if (g_rtipModule.freeHook)
    g_rtipModule.freeHook(block);
  else
    free(block);
}

int RTIP_IsStateCode(int code) {
  for (int c : kStateCodes)
    if (c == code) return 1;
  return 0;
}

int RTI_Init(RTI_AllocHook allocHook, RTI_FreeHook freeHook) {
  RTIP_Module& m = g_rtipModule;
  UT_LastError = -1;
  // A reader still in use (inside a run) cannot be reset under its feet.
  if (m.runDepth > 0) return RTIP_SetError(2010);
  if (m.scratch || m.openCount) TerminateNow();
  m.allocHook = allocHook;
  m.freeHook = freeHook;
  if (!allocHook && !freeHook && g_spareScratch) {
    m.scratch = g_spareScratch;
    g_spareScratch = nullptr;
  } else {
    m.scratch = static_cast<unsigned char*>(RTIP_Alloc(RTI_SCRATCH_SIZE));
  }
  for (auto& f : m.files) f = nullptr;
  m.option = 0;
  m.openCount = 0;
  m.current = -1;
  m.termPending = 0;
  CGMW_GetTables(&m.elements, &m.keywords);
  if (!m.scratch) return 1;
  return 0;
}

int RTI_SetOption(int value) {
  if (value < 0 || value > 4095) return RTIP_SetError(2002);
  g_rtipModule.option = value;
  return 0;
}

int RTIP_DetectEncoding(const unsigned char* b, int* encoding) {
  *encoding = RTI_ENC_UNKNOWN;
  if (b[0] == 0 && b[1] >= 0x20 && b[1] <= 0x3F) {
    *encoding = RTI_ENC_BINARY;
  } else if ((b[0] | 0x20) == 'b' && (b[1] | 0x20) == 'e' && (b[2] | 0x20) == 'g' &&
             (b[3] | 0x20) == 'm') {
    *encoding = RTI_ENC_CLEAR_TEXT;
  } else if (b[0] == '0' && b[1] == ' ' && b[2] == 27 && b[3] == '\\') {
    *encoding = RTI_ENC_CHARACTER;
  }
  return *encoding != RTI_ENC_UNKNOWN;
}

namespace {

// The bytes at a file's start that tell its encoding.
constexpr int64_t kHeadBytes = 16;

// Reads up to `want` bytes from the start of the open file `fd` into `to`
// (*n of them) and tells the encoding their first bytes show; 2005, with
// the read error, when none could be read.
int ReadHead(int fd, const char* path, unsigned char* to, int64_t want, int64_t* n, int* encoding) {
  *n = want > 0 ? RTIP_ReadFile(fd, to, want) : 0;
  if (*n < 0) {
    *n = 0;
    AddPathError("Unable to read CGM file '%s'.\nThe file failed a binary read request.", path,
                 "RTIP_InquireCgmFile");
    return RTIP_SetError(2005);
  }
  if (*n >= 4) RTIP_DetectEncoding(to, encoding);
  return 0;
}

}  // namespace

int RTIP_InquireCgmFile(const char* path, int* encoding, int64_t* fileSize) {
  const char* module = "RTIP_InquireCgmFile";
  *encoding = 0;
  *fileSize = 0;
  if (!path) path = "";
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    AddPathError("Unable to open '%s', it is a directory.", path, module);
    return RTIP_SetError(2001);
  }
  if (access(path, R_OK) != 0) {
    if (access(path, F_OK) == 0) {
      AddPathError("Unable to open CGM file '%s'.\nThe user has no read rights.", path, module);
      return RTIP_SetError(2000);
    }
    AddPathError("Unable to open CGM file '%s'.\nThe file does not exist.", path, module);
    return RTIP_SetError(2001);
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    AddPathError("Unable to open CGM file '%s'.\nThe file failed opening for binary read.", path,
                 module);
    return RTIP_SetError(2004);
  }
  unsigned char head[kHeadBytes];
  int64_t n = 0;
  const int r = ReadHead(fd, path, head, kHeadBytes, &n, encoding);
  close(fd);
  if (r) return r;
  if (stat(path, &st) == 0) *fileSize = st.st_size;
  return 0;
}

int RTI_InquireCgmFile(const char* path, int* encoding, int* headerFlag) {
  int enc = 0;
  int64_t fileSize;
  int r = RTIP_InquireCgmFile(path, &enc, &fileSize);
  if (encoding) *encoding = enc;
  if (headerFlag) *headerFlag = 0;
  return r;
}

namespace {

// A free slot for a file to open, or -1 with the error noted.
int FreeSlot() {
  RTIP_Module& m = g_rtipModule;
  int slot = -1;
  for (int i = 0; i < RTI_MAX_FILES && slot < 0; i++)
    if (!m.files[i]) slot = i;
  if (m.openCount >= RTI_MAX_FILES || slot < 0) {
    RTI_AddError("Too many CGM files currently open for parsing.", 2, "RTI_OpenCgmFile", 0);
    RTIP_SetError(2008);
    return -1;
  }
  return slot;
}

// The first window's size: the file's bytes, at most one window.
int64_t FirstWindow(int64_t fileSize, int64_t* remaining) {
  *remaining = fileSize < 0 ? 0 : fileSize;
  return *remaining < RTIP_WINDOW ? *remaining : RTIP_WINDOW;
}

// A buffer for a first window of `first` bytes with the slack after it
// cleared; null with the error noted.
unsigned char* NewWindow(int64_t first) {
  auto* buffer = static_cast<unsigned char*>(RTIP_Alloc(first + RTIP_WINDOW_SLACK));
  if (!buffer) {
    RTI_AddError("Unable to obtain memory for parsing buffer.", 2, "RTI_OpenCgmFile", 0);
    return nullptr;
  }
  memset(buffer + first, 0, RTIP_WINDOW_SLACK);
  return buffer;
}

// Gives the open file `fd` the slot `slot` with its first window `buffer` of
// `first` bytes, read already; frees both on failure.
int InstallFile(int slot, int fd, unsigned char* buffer, int64_t first, int64_t fileSize,
                int64_t remaining) {
  RTIP_Module& m = g_rtipModule;
  const char* module = "RTI_OpenCgmFile";
  auto* ctx = static_cast<RTI_FileContext*>(RTIP_Alloc(sizeof(RTI_FileContext)));
  if (!ctx) {
    RTI_AddError("Unable to obtain memory for data block.", 2, module, 0);
    RTIP_Free(buffer);
    if (fd >= 0) close(fd);
    return -1;
  }
  memset(ctx, 0, sizeof *ctx);
  ctx->buffer = buffer;
  ctx->bufferSize = first;
  ctx->readPos = buffer;
  ctx->dataEnd = buffer + first;
  ctx->fd = fd;
  ctx->fileSize = fileSize;
  ctx->bytesLeft = remaining - first;
  ctx->large = remaining > RTIP_WINDOW;
  m.files[slot] = ctx;
  m.openCount++;
  return slot;
}

// The buffer of the first window of a file of `size` bytes, with its length
// and what remains after it; null, with `fd` closed, when it cannot be had.
unsigned char* FirstWindowOf(int fd, int64_t size, int64_t* first, int64_t* remaining) {
  *first = FirstWindow(size, remaining);
  unsigned char* buffer = NewWindow(*first);
  if (!buffer) close(fd);
  return buffer;
}

// Takes a free slot for the open file `fd` and reads the first window into
// its buffer. The file is closed on failure.
int AdoptFile(int fd, const char* path, int64_t fileSize) {
  const char* module = "RTI_OpenCgmFile";
  const int slot = FreeSlot();
  if (slot < 0) {
    close(fd);
    return -1;
  }
  int64_t first = 0, remaining = 0;
  unsigned char* buffer = FirstWindowOf(fd, fileSize, &first, &remaining);
  if (!buffer) return -1;
  if (RTIP_ReadFile(fd, buffer, first) != first) {
    AddPathError("Unable to read CGM file '%s'.\nThe file failed a binary read request.", path,
                 module);
    RTIP_SetError(2005);
    RTIP_Free(buffer);
    close(fd);
    return -1;
  }
  return InstallFile(slot, fd, buffer, first, fileSize, remaining);
}

}  // namespace

int RTIP_OpenFile(const char* path, int64_t fileSize) {
  if (FreeSlot() < 0) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    AddPathError("Unable to open CGM file '%s'.\nThe file failed opening for binary read.", path,
                 "RTI_OpenCgmFile");
    RTIP_SetError(2004);
    return -1;
  }
  return AdoptFile(fd, path, fileSize);
}

int RTIP_ResetFileState(int index, int encoding) {
  RTI_FileContext* ctx = g_rtipModule.files[index];
  if (encoding != RTI_ENC_BINARY && encoding != RTI_ENC_CLEAR_TEXT) return 1;
  ctx->encoding = encoding;
  ctx->vdcType = 0;
  ctx->colourMode = 0;
  ctx->lineWidthMode = ctx->markerSizeMode = ctx->edgeWidthMode = 1;
  ctx->colourPrecision = 0;
  ctx->colourIndexPrecision = 0;
  ctx->indexPrecision = 1;
  ctx->integerPrecision = 1;
  ctx->vdcIntegerPrecision = 1;
  ctx->realPrecision = 0;
  ctx->vdcRealPrecision = 0;
  ctx->sdrWrapMode = RTIP_SDR_UNDECIDED;
  return 0;
}

namespace {

// Notes why a file of encoding `enc` is not read: 2006 with its message.
int RefuseEncoding(int enc, const char* path) {
  AddPathError(enc == RTI_ENC_CHARACTER
                   ? "Unable to parse CGM Char encoded file '%s'.\nThe CGM encoding must be "
                     "Clear Text or Binary."
                   : "Unable to determine CGM encoding for file '%s'.\nThe file is not a valid "
                     "CGM file.",
               path, "RTI_OpenCgmFile");
  return RTIP_SetError(2006);
}

// Opens the regular file `fd` of `size` bytes with one read: its first
// window, whose first bytes tell the encoding. The file is closed on
// failure.
int OpenRegularFile(int fd, const char* path, int64_t size, int* encoding) {
  int64_t first = 0, remaining = 0;
  unsigned char* buffer = FirstWindowOf(fd, size, &first, &remaining);
  if (!buffer) return -1;
  int64_t n = 0;
  int fault = ReadHead(fd, path, buffer, first, &n, encoding);
  if (!fault && *encoding != RTI_ENC_BINARY && *encoding != RTI_ENC_CLEAR_TEXT) {
    fault = RefuseEncoding(*encoding, path);
  } else if (!fault && n != first) {
    AddPathError("Unable to read CGM file '%s'.\nThe file failed a binary read request.", path,
                 "RTI_OpenCgmFile");
    fault = RTIP_SetError(2005);
  }
  const int slot = fault ? -1 : FreeSlot();
  if (slot < 0) {
    RTIP_Free(buffer);
    close(fd);
    return -1;
  }
  return InstallFile(slot, fd, buffer, first, size, remaining);
}

// The bytes of the last file read while files are kept, with the status
// they were read under. They are a copy, and each open they serve takes
// its own window: a window belongs to the allocator of the reader that
// took it, a reader may be set up with an allocator of its own, and a
// composite sets a reader up for every entry.
struct KeptFile {
  int depth = 0;  // RTI_KeepFileBytes nesting
  bool held = false;
  std::string path;
  struct stat status = {};
  std::vector<unsigned char> bytes;
};
KeptFile g_kept;

bool SameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Keeps the bytes of the file just opened at `index` from `path` under the
// status `st` it was opened with, when files are kept and they fit one
// window. A change stamps the file with the coarse clock's time: one that
// changed within two of its ticks before now could change again unseen
// under the same stamp, and is not kept. A stamp of whole seconds may come
// from a file system that keeps no finer times (some keep two-second
// steps): such a stamp must lie two seconds further back.
void KeepFile(int index, const char* path, const struct stat& st) {
  KeptFile& kept = g_kept;
  kept.held = false;
  const RTI_FileContext* ctx = g_rtipModule.files[index];
  if (kept.depth == 0 || !ctx || ctx->large || ctx->bufferSize != st.st_size) return;
  timespec now{}, tick{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 ||
      clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0)
    return;
  // How far before now a stamp must lie: two ticks, and two seconds more
  // for a stamp of whole seconds.
  const int64_t ticks = 2 * (int64_t{tick.tv_sec} * 1000000000 + tick.tv_nsec);
  const int64_t nowNs = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  const auto recent = [&](const timespec& stamp) {
    const int64_t margin = ticks + (stamp.tv_nsec == 0 ? int64_t{2000000000} : 0);
    return int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec >= nowNs - margin;
  };
  if (recent(st.st_ctim) || recent(st.st_mtim)) return;
  try {
    kept.path = path;
    kept.bytes.assign(ctx->buffer, ctx->buffer + ctx->bufferSize);
  } catch (const std::bad_alloc&) {
    return;  // not kept: the next open reads the file
  }
  kept.status = st;
  kept.held = true;
}

// Opens `path` from the kept bytes when they are its file's as it stands;
// the slot, -1 with the error noted, or -2 when they are not (the file is
// then opened as usual). `st` receives the status taken.
int OpenKeptFile(const char* path, struct stat* st, int* encoding) {
  KeptFile& kept = g_kept;
  if (!kept.held || kept.path != path) return -2;
  if (stat(path, st) != 0 || !SameFile(*st, kept.status)) {
    kept.held = false;
    return -2;
  }
  int64_t remaining = 0;
  const int64_t first = FirstWindow(st->st_size, &remaining);
  unsigned char* buffer = NewWindow(first);
  if (!buffer) return -1;
  std::memcpy(buffer, kept.bytes.data(), static_cast<size_t>(first));
  RTIP_DetectEncoding(buffer, encoding);
  const int slot = FreeSlot();
  if (slot < 0) {
    RTIP_Free(buffer);
    return -1;
  }
  return InstallFile(slot, -1, buffer, first, st->st_size, remaining);
}

}  // namespace

void RTI_KeepFileBytes(int keep) {
  KeptFile& kept = g_kept;
  if (keep) {
    ++kept.depth;
    return;
  }
  if (kept.depth == 0 || --kept.depth > 0) return;
  kept.held = false;
  std::string().swap(kept.path);
  std::vector<unsigned char>().swap(kept.bytes);
}

int RTI_OpenCgmFile(const char* path, int* encoding, int* headerFlag) {
  int enc = 0;
  int64_t fileSize;
  UT_LastError = -1;
  g_stopOffset = -1;  // a new file has not stopped anywhere yet
  g_stopReason.clear();
  g_openedTime = -1;
  if (encoding) *encoding = 0;
  if (headerFlag) *headerFlag = 0;
  if (!g_rtipModule.scratch || g_rtipModule.termPending) {
    RTIP_SetError(2010);  // the reader is not initialised, or being torn down
    return -1;
  }
  if (!path) path = "";
  struct stat st;
  // The same file as the last one read, unchanged: its kept bytes.
  int index = OpenKeptFile(path, &st, &enc);
  if (index != -2) {
    if (encoding) *encoding = enc;
    if (index < 0) return -1;
    if (RTIP_ResetFileState(index, enc)) {
      RTIP_CloseFile(index);
      return -1;
    }
    g_openedTime = static_cast<int64_t>(st.st_mtime);
    return index;
  }
  // A readable file is opened once: a regular one is read with its first
  // window, whose first bytes tell the encoding; one that is not regular is
  // refused. Anything else takes the inquiry's way, which tells why the
  // file cannot be read. No open waits: a pipe opened to read would wait
  // for a writer.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  const bool opened = fd >= 0;
  if (opened && S_ISREG(st.st_mode)) {
    index = OpenRegularFile(fd, path, st.st_size, &enc);
    if (encoding) *encoding = enc;
    if (index < 0) return -1;
    KeepFile(index, path, st);
  } else if (opened) {
    // A pipe or device has no size to take its windows by: refused with a
    // clear message rather than read as an empty file.
    close(fd);
    AddPathError("Unable to read CGM file '%s'.\nIt is not a regular file.", path,
                 "RTI_OpenCgmFile");
    RTIP_SetError(2005);
    return -1;
  } else {
    const int r = RTIP_InquireCgmFile(path, &enc, &fileSize);
    if (encoding) *encoding = enc;
    if (r) return -1;
    if (enc != RTI_ENC_BINARY && enc != RTI_ENC_CLEAR_TEXT) {
      RefuseEncoding(enc, path);
      return -1;
    }
    index = RTIP_OpenFile(path, fileSize);
    if (index < 0) return -1;
  }
  if (RTIP_ResetFileState(index, enc)) {
    RTIP_CloseFile(index);
    return -1;
  }
  if (opened) g_openedTime = static_cast<int64_t>(st.st_mtime);
  return index;
}

static RTI_FileContext* CheckIndex(int index) {
  if (index < 0 || index >= RTI_MAX_FILES) {
    RTIP_SetError(2009);
    return nullptr;
  }
  RTI_FileContext* ctx = g_rtipModule.files[index];
  if (!ctx || ctx->closePending) {
    RTIP_SetError(2010);
    return nullptr;
  }
  return ctx;
}

int RTI_RegisterCallback(int index, int code, RTI_Callback callback) {
  if (index < 0 || index >= RTI_MAX_FILES) return RTIP_SetError(2009);
  if (code < 0 || code >= CGMW_CALLBACK_CODES) return RTIP_SetError(2011);
  RTI_FileContext* ctx = CheckIndex(index);
  if (!ctx) return 1;
  ctx->callbacks[code] = callback;
  ctx->packedPoints[code] = 0;
  return 0;
}

int RTI_RegisterPackedPointCallback(int index, int code, RTI_Callback callback) {
  if (RTI_RegisterCallback(index, code, callback)) return 1;
  // Only the point-list decoder asks for the mark; other codes ignore it.
  g_rtipModule.files[index]->packedPoints[code] = 1;
  return 0;
}

int RTI_GetCallbackTable(int index, RTI_CallbackTable* table) {
  RTI_FileContext* ctx = CheckIndex(index);
  if (!ctx || !table) return 1;
  std::memcpy(table->callbacks, ctx->callbacks, sizeof table->callbacks);
  std::memcpy(table->packedPoints, ctx->packedPoints, sizeof table->packedPoints);
  return 0;
}

int RTI_SetCallbackTable(int index, const RTI_CallbackTable* table) {
  RTI_FileContext* ctx = CheckIndex(index);
  if (!ctx || !table) return 1;
  std::memcpy(ctx->callbacks, table->callbacks, sizeof ctx->callbacks);
  std::memcpy(ctx->packedPoints, table->packedPoints, sizeof ctx->packedPoints);
  return 0;
}

int RTI_GetVdcType(int index, int* vdcType) {
  RTI_FileContext* ctx = CheckIndex(index);
  if (!ctx) return 1;
  if (vdcType) *vdcType = ctx->vdcType;
  return 0;
}

int RTIP_CloseFile(int index) {
  if (index < 0 || index >= RTI_MAX_FILES) return RTIP_SetError(2009);
  RTI_FileContext* ctx = g_rtipModule.files[index];
  if (!ctx) return RTIP_SetError(2010);
  // A file closed from one of its own callbacks (or from a callback of a run
  // nested inside its run) is freed when its run ends, so that the decoder
  // that called back never touches freed memory.
  if (ctx->running) {
    ctx->closePending = 1;
    return 0;
  }
  DestroyFile(index);
  return 0;
}

int RTI_CloseCgmFile(int index) {
  if (index >= 0 && index < RTI_MAX_FILES && g_rtipModule.files[index] &&
      g_rtipModule.files[index]->closePending)
    return RTIP_SetError(2010);
  return RTIP_CloseFile(index);
}

int RTI_Interpret(int index, int mode, void* user) {
  RTIP_Module& m = g_rtipModule;
  UT_LastError = -1;
  RTI_FileContext* ctx = CheckIndex(index);
  if (!ctx) return 1;
  if (!ctx->buffer || !m.scratch || m.termPending) return RTIP_SetError(2010);
  // A callback may run another file, but not the file it is called from.
  if (ctx->running) return RTIP_SetError(2010);
  int previous = m.current;
  m.current = index;
  ctx->running = 1;
  m.runDepth++;
  int result = RTIP_InterpretLoop(index, mode, user);
  m.runDepth--;
  ctx->running = 0;
  int error = RTI_GetLastError();
  // Only a run that a callback stopped keeps its file; the stop code alone
  // does not tell, as a callback may leave it behind from another file's run.
  if (ctx->closePending) {
    DestroyFile(index);
  } else if (result == 0 || error != 2026) {
    RTIP_CloseFile(index);
  }
  UT_LastError = error;
  m.current = previous;
  if (m.termPending && m.runDepth == 0) TerminateNow();
  return result;
}

int RTI_Term() {
  RTIP_Module& m = g_rtipModule;
  if (m.runDepth > 0) {
    // Called from a callback: every file is closed and the module torn down
    // when the outermost run ends.
    m.termPending = 1;
    for (auto* f : m.files)
      if (f) f->closePending = 1;
    return 0;
  }
  TerminateNow();
  return 0;
}

int RTI_GetLastError() {
  return (UT_LastError >= 2000 && UT_LastError <= 2999) ? UT_LastError : -1;
}

int RTI_AddError(const char* message, int severity, const char* module, int line) {
  if (g_errors.count >= RTI_MAX_ERRORS) return 1;
  char field[256];
  snprintf(field, sizeof field, "%s", message ? message : "");
  char* text = DuplicateText(field);
  char* name = DuplicateText(module);
  if (!text || !name) {
    free(text);
    free(name);
    return 1;
  }
  RTI_ErrorEntry& e = g_errors.entries[g_errors.count++];
  e.severity = severity;
  e.message = text;
  e.module = name;
  e.line = line;
  return 0;
}

int RTI_GetErrorList(RTI_ErrorEntry** entries, int* count) {
  if (entries) *entries = g_errors.count ? g_errors.entries : nullptr;
  if (count) *count = g_errors.count;
  return 0;
}

void RTI_ClearErrorList() {
  while (g_errors.count > 0) {
    RTI_ErrorEntry& e = g_errors.entries[--g_errors.count];
    free(e.message);
    free(e.module);
    e = RTI_ErrorEntry{};
  }
}
