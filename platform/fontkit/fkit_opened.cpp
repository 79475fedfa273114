// The font layer as the plug-in reaches it: each FKIT_ and TDIS_ call is
// passed on to libplotwing_fontkit.so (fkit_calls.h), which is opened beside
// the plug-in the first time a call needs a font. Releasing and the serial
// numbers do not open it: until it is open no font was ever loaded, and they
// answer as the kit does in that state. When it cannot be opened, one line
// says why and every call answers as the kit does when no face is found, so
// that text falls back as it does then.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/dl_kept.h"
#include "platform/fontkit/fkit_calls.h"

namespace {

// The table once the kit is open; null before and when it cannot be.
std::atomic<const FKIT_Calls*> gOpened{nullptr};

const FKIT_Calls* OpenKit() {
  std::string path;
  std::string why;
  const FKIT_Calls* calls = nullptr;
  // The kit lies beside the module that holds this code (the plug-in).
  void* library =
      pwdl::OpenBeside(PW_FONTKIT_LIBRARY, reinterpret_cast<const void*>(&OpenKit), &path, &why);
  if (path.empty()) {
    why = "cannot find the folder of the plug-in";
  } else if (library) {
    // Kept loaded for the rest of the process: faces and the font
    // configuration live until exit.
    auto get = reinterpret_cast<const FKIT_Calls* (*)()>(dlsym(library, "FKIT_GetCalls"));
    calls = get ? get() : nullptr;
    if (!calls || calls->size != sizeof(FKIT_Calls)) {
      calls = nullptr;
      why = path + " has no font calls of this build";
    }
  }
  if (!calls) std::fprintf(stderr, "[FontKit] ***Fonts are not available: %s.***\n", why.c_str());
  gOpened.store(calls, std::memory_order_release);
  return calls;
}

// The table, opening the kit the first time (once, whichever thread asks
// first); null when it cannot be had.
const FKIT_Calls* Kit() {
  static const FKIT_Calls* const calls = OpenKit();
  return calls;
}

// The table when the kit is already open, without opening it.
const FKIT_Calls* Opened() {
  return gOpened.load(std::memory_order_acquire);
}

void ClearOut(char* out, size_t capacity) {
  if (out && capacity) out[0] = '\0';
}

}  // namespace

int FKIT_ListInstalledFonts(char*** paths, int* count) {
  if (const FKIT_Calls* k = Kit()) return k->FKIT_ListInstalledFonts(paths, count);
  if (paths) *paths = nullptr;
  if (count) *count = 0;
  return 0;
}

void FKIT_FreePathList(char** paths) {
  if (const FKIT_Calls* k = Opened()) k->FKIT_FreePathList(paths);
}

int FKIT_ListInstalledFaces(FKIT_Face** faces, int* count, int maxCollectionFaces) {
  if (const FKIT_Calls* k = Kit())
    return k->FKIT_ListInstalledFaces(faces, count, maxCollectionFaces);
  if (faces) *faces = nullptr;
  if (count) *count = 0;
  return 0;
}

void FKIT_FreeFaceList(FKIT_Face* faces, int count) {
  if (const FKIT_Calls* k = Opened()) k->FKIT_FreeFaceList(faces, count);
}

// Without the kit no face name can be read: every file is one without a
// usable name, skipped quietly after the one line that said why.
int FKIT_ReadFaceName(const char* path, int faceIndex, char* out, size_t capacity, int* faceCount) {
  if (const FKIT_Calls* k = Kit())
    return k->FKIT_ReadFaceName(path, faceIndex, out, capacity, faceCount);
  ClearOut(out, capacity);
  if (faceCount) *faceCount = 0;
  return FKIT_NO_NAME;
}

int FKIT_MatchFontAlias(const char* name, char* path, size_t capacity, int* faceIndex) {
  if (const FKIT_Calls* k = Kit()) return k->FKIT_MatchFontAlias(name, path, capacity, faceIndex);
  ClearOut(path, capacity);
  return 0;
}

int FKIT_MatchFont(const char* name, char* path, size_t capacity, int* faceIndex) {
  if (const FKIT_Calls* k = Kit()) return k->FKIT_MatchFont(name, path, capacity, faceIndex);
  ClearOut(path, capacity);
  return 0;
}

int FKIT_MatchFamilyStyle(const char* path, int faceIndex, int bold, int slanted, char* out,
                          size_t capacity, int* outIndex) {
  if (const FKIT_Calls* k = Kit())
    return k->FKIT_MatchFamilyStyle(path, faceIndex, bold, slanted, out, capacity, outIndex);
  ClearOut(out, capacity);
  return 0;
}

void FKIT_ReleaseInstalledFonts(void) {
  if (const FKIT_Calls* k = Opened()) k->FKIT_ReleaseInstalledFonts();
}

int TDIS_SelectTechnology(int option, int technology) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_SelectTechnology(option, technology) : 0;
}

int TDIS_LoadFont(const TDIS_FontBuffer* font, int platform, int encoding) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_LoadFont(font, platform, encoding) : 0;
}

int TDIS_LoadKeptFont(const TDIS_FontBuffer* font, int platform, int encoding) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_LoadKeptFont(font, platform, encoding) : 0;
}

void TDIS_ForgetFontData(const unsigned char* data) {
  if (const FKIT_Calls* k = Opened()) k->TDIS_ForgetFontData(data);
}

void TDIS_ReleaseFont(void) {
  if (const FKIT_Calls* k = Opened()) k->TDIS_ReleaseFont();
}

void TDIS_FreeFontState(void) {
  if (const FKIT_Calls* k = Opened()) k->TDIS_FreeFontState();
}

int TDIS_SetSpecs(const TDIS_Specs* specs) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_SetSpecs(specs) : 0;
}

// The kit's first numbers: no face and no specs taken yet.
uint64_t TDIS_GetStateSerial(void) {
  const FKIT_Calls* k = Opened();
  return k ? k->TDIS_GetStateSerial() : 1;
}

uint64_t TDIS_GetFaceSerial(void) {
  const FKIT_Calls* k = Opened();
  return k ? k->TDIS_GetFaceSerial() : 0;
}

uint64_t TDIS_GetDrawnSerial(void) {
  const FKIT_Calls* k = Opened();
  return k ? k->TDIS_GetDrawnSerial() : 1;
}

int TDIS_SetSpanOutput(const TDIS_SpanOutput* table, size_t size) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_SetSpanOutput(table, size);
  return table && size >= sizeof(TDIS_SpanOutput);
}

int TDIS_SetOutlineOutput(const TDIS_OutlineOutput* table, size_t size) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_SetOutlineOutput(table, size);
  return table && size >= sizeof(TDIS_OutlineOutput);
}

int TDIS_MakeChar(unsigned int code) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_MakeChar(code) : 0;
}

int TDIS_MakeEscapedChar(unsigned int code, TDIS_EscapementFn escaped, void* data) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_MakeEscapedChar(code, escaped, data);
  escaped(0, data);
  return 0;
}

int TDIS_GetDrawnChars(const TDIS_DrawnChar* const** low) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_GetDrawnChars(low);
  if (low) *low = nullptr;
  return 0;
}

const TDIS_DrawnChar* TDIS_DrawChar(unsigned int code) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_DrawChar(code) : nullptr;
}

TDIS_Fixed TDIS_GetEscapement(unsigned int code) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_GetEscapement(code) : 0;
}

int TDIS_GetCharBox(unsigned int code, TDIS_CharBox* box) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_GetCharBox(code, box) : 0;
}

int TDIS_GetCharMetrics(unsigned int code, TDIS_CharBox* box, TDIS_Fixed* escapement) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_GetCharMetrics(code, box, escapement);
  if (box && escapement) *escapement = 0;
  return 0;
}

int TDIS_GetKnownMetrics(TDIS_KnownMetrics* known) {
  if (const FKIT_Calls* k = Kit()) return k->TDIS_GetKnownMetrics(known);
  if (known) *known = TDIS_KnownMetrics{nullptr, nullptr, nullptr, 0};
  return 0;
}

int TDIS_GetFontLines(TDIS_Fixed* ascent, TDIS_Fixed* descent) {
  const FKIT_Calls* k = Kit();
  return k ? k->TDIS_GetFontLines(ascent, descent) : 0;
}
