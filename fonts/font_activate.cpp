// Activation: the one font whose file the outline-font kit holds. The file
// is read whole into memory; the bytes of the last few files stay cached,
// and the kit keeps the faces made from them, so that texts alternating
// between fonts neither read a font file nor parse a font again at each
// switch; a kept file is checked against the disk at most once a second, so
// that texts switching fonts make no system call. The entry's scale (em size per height of "X") is measured on its
// first activation.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "fonts/font_internal.h"
#include "fonts/font_list.h"
#include "foundation/ut_error.h"
#include "foundation/ut_string.h"
#include "platform/fontkit/tdis.h"

namespace {

// Font files larger than this are refused rather than read into memory.
constexpr int64_t kMaxFontFileSize = int64_t(256) << 20;

constexpr double kMeasureSize = 2048.0;

// Files up to this size are kept after use, the most recent kCachedFiles.
constexpr int64_t kMaxCachedFileSize = int64_t(16) << 20;
constexpr int kCachedFiles = 4;

// How long a kept file is used without asking the disk whether it changed.
constexpr int64_t kCheckIntervalNs = 1000000000;

// A font file's bytes and the file kept open, with what tells that the file
// has not changed since.
struct CachedFile {
  char* path;
  FILE* file;
  unsigned char* bytes;
  size_t size;
  struct timespec modified;
  dev_t device;
  ino_t inode;
  int64_t checked;  // when the file was last found unchanged, monotonic ns
};

// A clock read without a system call; a second's tolerance hides its
// coarseness.
int64_t NowNs() {
  struct timespec t;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return 0;
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Most recently used first.
CachedFile gCache[kCachedFiles];

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void FreeCached(CachedFile& c) {
  if (c.bytes) TDIS_ForgetFontData(c.bytes);
  if (c.file) fclose(c.file);
  free(c.path);
  free(c.bytes);
  c = CachedFile{};
}

// Moves slot i to the front, shifting the more recent ones back.
void ToFront(int i) {
  CachedFile c = gCache[i];
  std::memmove(&gCache[1], &gCache[0], sizeof(CachedFile) * static_cast<size_t>(i));
  gCache[0] = c;
}

// The cache entry of the unchanged file, moved to the front, or null.
CachedFile* FindCached(const char* path, const struct stat& st) {
  for (int i = 0; i < kCachedFiles && gCache[i].path; ++i) {
    CachedFile& c = gCache[i];
    if (std::strcmp(c.path, path) != 0) continue;
    if (c.size == static_cast<size_t>(st.st_size) && SameTime(c.modified, st.st_mtim) &&
        c.device == st.st_dev && c.inode == st.st_ino) {
      c.checked = NowNs();
      ToFront(i);
      return &gCache[0];
    }
    // The file changed: drop the stale bytes and close the gap.
    FreeCached(c);
    std::memmove(&gCache[i], &gCache[i + 1],
                 sizeof(CachedFile) * static_cast<size_t>(kCachedFiles - 1 - i));
    gCache[kCachedFiles - 1] = CachedFile{};
    return nullptr;
  }
  return nullptr;
}

// The cache entry of a file found unchanged within the last second, moved
// to the front, or null (the file is then to be checked).
CachedFile* FindRecentlyChecked(const char* path) {
  for (int i = 0; i < kCachedFiles && gCache[i].path; ++i) {
    CachedFile& c = gCache[i];
    if (std::strcmp(c.path, path) != 0) continue;
    int64_t now = NowNs();
    if (now == 0 || now - c.checked >= kCheckIntervalNs || now < c.checked) return nullptr;
    ToFront(i);
    return &gCache[0];
  }
  return nullptr;
}

// Hands the open file and the bytes just read over to the cache (the least
// recent file goes); false when they stay the loaded data's own.
bool KeepCached(const char* path, const struct stat& st, FILE* file, unsigned char* bytes,
                size_t size) {
  if (static_cast<int64_t>(size) > kMaxCachedFileSize) return false;
  char* name = strdup(path);
  if (!name) return false;
  FreeCached(gCache[kCachedFiles - 1]);
  ToFront(kCachedFiles - 1);
  gCache[0] = CachedFile{name, file, bytes, size, st.st_mtim, st.st_dev, st.st_ino, NowNs()};
  return true;
}

// Reads the whole file into the loaded-data record; false (with nothing
// kept) when it cannot be opened, is empty or too large, or reads short.
bool ReadFontFile(const char* path) {
  FONT_LoadedData& d = FONT_Module().loaded;
  // An unchanged cached file is neither opened nor read again.
  CachedFile* c = path ? FindRecentlyChecked(path) : nullptr;
  struct stat now;
  if (!c && path && stat(path, &now) == 0) c = FindCached(path, now);
  if (c) {
    d.file = c->file;
    d.buffer = c->bytes;
    d.size = c->size;
    d.cached = 1;
    return true;
  }
  d.file = path ? fopen(path, "rb") : nullptr;
  if (!d.file) {
    UT_Diagnostic("Error opening %s\n", path ? path : "(null)");
    return false;
  }
  struct stat st;
  if (fstat(fileno(d.file), &st) != 0 || st.st_size <= 0 ||
      static_cast<int64_t>(st.st_size) > kMaxFontFileSize) {
    UT_Diagnostic("[FONT_ActivateFont] ***Unusable font file %s***\n", path);
    return false;
  }
  d.size = static_cast<size_t>(st.st_size);
  d.buffer = static_cast<unsigned char*>(malloc(d.size));
  if (!d.buffer || fread(d.buffer, 1, d.size, d.file) != d.size) return false;
  d.cached = KeepCached(path, st, d.file, d.buffer, d.size) ? 1 : 0;
  return true;
}

bool LoadIntoKit(const FONT_Entry* entry) {
  FONT_LoadedData& d = FONT_Module().loaded;
  TDIS_FontBuffer font{d.buffer, d.size, entry->collectionIndex};
  for (int encoding : {TDIS_ENCODING_UNICODE, TDIS_ENCODING_SYMBOL, TDIS_ENCODING_SHIFTJIS}) {
    // Cached bytes live on, so their face may too.
    if (d.cached ? TDIS_LoadKeptFont(&font, TDIS_PLATFORM_WINDOWS, encoding)
                 : TDIS_LoadFont(&font, TDIS_PLATFORM_WINDOWS, encoding)) {
      d.encoding = encoding;
      return true;
    }
  }
  return false;
}

// Scale = 2048 / height of "X" at size 2048. A font whose "X" has no height
// (symbol and dingbat fonts) is scaled by its em.
bool MeasureScale(FONT_Entry* entry) {
  TDIS_Fixed size = static_cast<TDIS_Fixed>(kMeasureSize * 65536.0);
  TDIS_Specs specs{size, 0, 0, size, 0, 0, TDIS_MODE_SPANS};
  if (!TDIS_SetSpecs(&specs)) return false;
  uint16_t code = 'X';
  FONT_AdjustCharCode(&code);
  TDIS_CharBox box{};
  int height = 0;
  if (TDIS_GetCharBox(code, &box))
    height = static_cast<int>((static_cast<int64_t>(box.yMax) - box.yMin) / 65536);
  entry->scale = height > 0 ? kMeasureSize / height : 1.0;
  entry->layoutSpacing = 0.28;
  entry->lineFactor = 1.55;
  return true;
}

}  // namespace

void FONT_ReleaseLoadedData(void) {
  FONT_LoadedData& d = FONT_Module().loaded;
  if (d.file && !d.cached) fclose(d.file);
  TDIS_ReleaseFont();
  if (!d.cached) free(d.buffer);
  // Only the loaded entry is ever marked active: no walk of the whole list.
  if (d.entry) d.entry->active = 0;
  d = FONT_LoadedData{};
}

void FONT_FreeFileCache(void) {
  for (CachedFile& c : gCache) FreeCached(c);
}

int FONT_ActivateFont(FONT_Entry* entry) {
  if (!entry || entry == FONT_EntryByName()) return 1;
  if (entry->active && FONT_Module().loaded.entry == entry) return 0;
  // From here until success no entry is active, so a failure leaves none
  // marked active without data and the next activation loads afresh.
  FONT_ReleaseLoadedData();
  FONT_ResolveStandIn(entry);
  if (!ReadFontFile(entry->fontFile) || !LoadIntoKit(entry)) {
    FONT_ReleaseLoadedData();
    return 1;
  }
  if (!entry->displayName && !UT_StrReplace(&entry->displayName, entry->name)) {
    FONT_ReleaseLoadedData();
    return 1;
  }
  FONT_Module().loaded.entry = entry;
  entry->active = 1;
  if (entry->scale == 0 && !MeasureScale(entry)) {
    FONT_ReleaseLoadedData();
    return 1;
  }
  return 0;
}

void FONT_AdjustCharCode(uint16_t* code) {
  const FONT_LoadedData& d = FONT_Module().loaded;
  if (code && d.entry && d.encoding == TDIS_ENCODING_SYMBOL)
    *code = static_cast<uint16_t>(*code - 4096);
}

int FONT_GetActiveCollectionIndex(void) {
  const FONT_LoadedData& d = FONT_Module().loaded;
  return d.entry ? d.entry->collectionIndex : -1;
}

const unsigned char* FONT_GetFontData(size_t* size) {
  const FONT_LoadedData& d = FONT_Module().loaded;
  if (size) *size = d.entry ? d.size : 0;
  return d.entry ? d.buffer : nullptr;
}
