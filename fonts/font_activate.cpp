// Activation: the one font whose file the outline-font kit holds. The file
// is read whole into memory once per activation; the entry's scale (em size
// per height of "X") is measured on its first activation.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "fonts/font_internal.h"
#include "fonts/font_list.h"
#include "foundation/ut_string.h"
#include "platform/fontkit/tdis.h"

namespace {

// Font files larger than this are refused rather than read into memory.
constexpr int64_t kMaxFontFileSize = int64_t(256) << 20;

constexpr double kMeasureSize = 2048.0;

void ClearActiveFlags() {
  FONT_List* list = FONT_Module().list;
  for (FONT_Entry* e = list ? list->first : nullptr; e; e = e->next) e->active = 0;
}

// Reads the whole file into the loaded-data record; false (with nothing
// kept) when it cannot be opened, is empty or too large, or reads short.
bool ReadFontFile(const char* path) {
  FONT_LoadedData& d = FONT_Module().loaded;
  d.file = path ? fopen(path, "rb") : nullptr;
  if (!d.file) {
    printf("Error opening %s\n", path ? path : "(null)");
    return false;
  }
  struct stat st;
  if (fstat(fileno(d.file), &st) != 0 || st.st_size <= 0 ||
      static_cast<int64_t>(st.st_size) > kMaxFontFileSize) {
    printf("[FONT_ActivateFont] ***Unusable font file %s***\n", path);
    return false;
  }
  d.size = static_cast<size_t>(st.st_size);
  d.buffer = static_cast<unsigned char*>(malloc(d.size));
  if (!d.buffer || fread(d.buffer, 1, d.size, d.file) != d.size) return false;
  return true;
}

bool LoadIntoKit(const FONT_Entry* entry) {
  FONT_LoadedData& d = FONT_Module().loaded;
  TDIS_FontBuffer font{d.buffer, d.size, entry->collectionIndex};
  for (int encoding : {TDIS_ENCODING_UNICODE, TDIS_ENCODING_SYMBOL, TDIS_ENCODING_SHIFTJIS}) {
    if (TDIS_LoadFont(&font, TDIS_PLATFORM_WINDOWS, encoding)) {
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
  if (d.file) fclose(d.file);
  TDIS_ReleaseFont();
  free(d.buffer);
  d = FONT_LoadedData{};
  ClearActiveFlags();
}

int FONT_ActivateFont(FONT_Entry* entry) {
  if (!entry) return 1;
  if (entry->active && FONT_Module().loaded.entry == entry) return 0;
  // From here until success no entry is active, so a failure leaves none
  // marked active without data and the next activation loads afresh.
  FONT_ReleaseLoadedData();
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

FILE* FONT_GetOpenFontFile(void) {
  return FONT_Module().loaded.file;
}

const unsigned char* FONT_GetFontData(size_t* size) {
  const FONT_LoadedData& d = FONT_Module().loaded;
  if (size) *size = d.entry ? d.size : 0;
  return d.entry ? d.buffer : nullptr;
}
