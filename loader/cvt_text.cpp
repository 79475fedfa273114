// Strings, texts and character sets of the metafile conversions.
#include "loader/cvt_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DID/draw/did_text.h"
#include "fonts/font_list.h"
#include "foundation/ut_resource.h"
#include "foundation/ut_string.h"
#include "model/ob_attr.h"
#include "model/ob_kinds.h"

// ---- coordinate and rounding rules ----------------------------------------

double CVT_VdcValue(const CGM_VdcValue* value, int realVdc) {
  return realVdc ? value->r : static_cast<double>(value->i);
}

OB_Point CVT_ImportPoint(const CGM_Point* point, int realVdc, int scaleFlag, double scale,
                         const UT_Transform* t) {
  double x = CVT_VdcValue(&point->x, realVdc);
  double y = CVT_VdcValue(&point->y, realVdc);
  float px = static_cast<float>(x), py = static_cast<float>(y);
  if (t) {
    px = static_cast<float>(t->a * x + t->c * y + t->e);
    py = static_cast<float>(t->b * x + t->d * y + t->f);
  }
  if (scaleFlag == 1) {
    px = static_cast<float>(px * scale);
    py = static_cast<float>(py * scale);
  }
  return OB_Point{px, py, 0};
}

float CVT_ImportLength(const CGM_VdcValue* value, int realVdc, int scaleFlag, double scale) {
  double v = CVT_VdcValue(value, realVdc);
  return static_cast<float>(scaleFlag == 1 ? v * scale : v);
}

int32_t CVT_RoundHalfToZero(double value) {
  if (!(value == value)) return 0;
  double r = std::round(value);  // halves away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) r = std::trunc(value);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void CVT_ExportValue(CGM_VdcValue* out, double value, int realVdc, int scaleFlag, double scale) {
  if (scaleFlag == 1) value *= scale;
  *out = CGM_VdcValue{};
  if (realVdc)
    out->r = value;
  else
    out->i = CVT_RoundHalfToZero(value);
}

void CVT_ExportPoint(CGM_Point* out, float x, float y, int realVdc, int scaleFlag, double scale) {
  CVT_ExportValue(&out->x, x, realVdc, scaleFlag, scale);
  CVT_ExportValue(&out->y, y, realVdc, scaleFlag, scale);
}

// ---- 8-bit strings --------------------------------------------------------

int CVT_CgmString2CString(char** out, const CGM_Span* string) {
  if (!out) return 1;
  *out = nullptr;
  if (!string || string->length < 0 || (string->length > 0 && !string->data)) return 1;
  const size_t length = static_cast<size_t>(string->length);
  const char* data = string->data;
  // Most strings have no line feed: their bytes but the zeros are the text,
  // copied once.
  if (length == 0 || !std::memchr(data, '\n', length)) {
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (!text) return 1;
    size_t o = 0;
    for (size_t i = 0; i < length; ++i)
      if (data[i] != 0) text[o++] = data[i];
    text[o] = 0;
    *out = text;
    return 0;
  }
  std::vector<char> bytes;
  bytes.reserve(length + 1);
  for (size_t i = 0; i < length; ++i)
    if (data[i] != 0) bytes.push_back(data[i]);
  bytes.push_back(0);
  *out = UT_ConvertNewlines(bytes.data(), 0);
  return *out ? 0 : 1;
}

// ---- character-set lookup -------------------------------------------------

namespace {

enum SetSource { SOURCE_NONE, SOURCE_BUILTIN, SOURCE_FILE };

struct SetMapping {
  int source = SOURCE_NONE;
  const CVT_BuiltinCharset* builtin = nullptr;
  const uint16_t* codes = nullptr;
  const uint8_t* places = nullptr;  // PlacesOf(codes), when usable
  int registration = 0;
};

struct FileSet {
  char final;
  int registration;
};

constexpr FileSet kFiles94[] = {
    {'P', 53},  {'Q', 54}, {'S', 55},  {'X', 31},  {'_', 59},  {'a', 61},  {'b', 70}, {'c', 71},
    {'d', 173}, {'e', 68}, {'j', 88},  {'l', 90},  {'m', 91},  {'p', 94},  {'q', 95}, {'r', 96},
    {'s', 98},  {'t', 99}, {'v', 103}, {'y', 137}, {'{', 146}, {'|', 128}, {'}', 147}};
constexpr FileSet kFiles96[] = {
    {'D', 110}, {'E', 123}, {'F', 126}, {'G', 127}, {'H', 138}, {'I', 139}, {'J', 142}, {'K', 143},
    {'L', 144}, {'M', 148}, {'N', 152}, {'O', 153}, {'P', 154}, {'Q', 155}, {'R', 156}, {'S', 164},
    {'T', 166}, {'U', 167}, {'V', 157}, {'X', 158}, {'Y', 179}, {'Z', 180}, {'[', 181}, {'}', 129}};
constexpr FileSet kFilesMulti[] = {{'@', 42},  {'A', 58},  {'B', 42},  {'C', 149}, {'D', 159},
                                   {'E', 165}, {'F', 169}, {'G', 171}, {'H', 172}, {'I', 183},
                                   {'J', 184}, {'K', 185}, {'L', 186}, {'M', 187}};

template <size_t N>
int FindFile(const FileSet (&table)[N], char final) {
  for (const FileSet& f : table)
    if (f.final == final) return f.registration;
  return 0;
}

// First non-zero byte of the designation, or 0.
char FinalByte(const CGM_Span* designation) {
  if (!designation || designation->length <= 0 || !designation->data) return 0;
  for (int i = 0; i < designation->length; ++i)
    if (designation->data[i] != 0) return designation->data[i];
  return 0;
}

// Where each code first stands in one of the two tables of source codes
// (kNowhere where it does not), as CVT_BuiltinCharsetToUnicode's search
// through the table finds it; null for another table or one holding a
// code past 8 bits.
constexpr uint8_t kNowhere = 0xFF;
const uint8_t* PlacesOf(const uint16_t* codes) {
  struct Places {
    uint8_t at[256];
    bool usable = true;
    explicit Places(const uint16_t* codes) {
      std::memset(at, kNowhere, sizeof at);
      for (int i = 95; i >= 0; --i) {
        usable = usable && codes[i] <= 0xFF;
        if (codes[i] <= 0xFF) at[codes[i]] = static_cast<uint8_t>(i);
      }
    }
  };
  static const Places places94(CVT_SourceCodes94), places96(CVT_SourceCodes96);
  const Places* p = codes == CVT_SourceCodes94   ? &places94
                    : codes == CVT_SourceCodes96 ? &places96
                                                 : nullptr;
  return p && p->usable ? p->at : nullptr;
}

// The first built-in set of each kind and final byte, as a search through
// the built-in sets in order finds it; null where there is none. Every
// text of a drawing looks its sets up.
const CVT_BuiltinCharset* BuiltinOf(int kind, char final) {
  struct Index {
    const CVT_BuiltinCharset* at[2][256] = {};
    Index() {
      for (int i = CVT_BUILTIN_CHARSET_COUNT - 1; i >= 0; --i) {
        const CVT_BuiltinCharset& b = CVT_BuiltinCharsetTables[i];
        if (b.kind == 0 || b.kind == 1) at[b.kind][static_cast<unsigned char>(b.final)] = &b;
      }
    }
  };
  static const Index index;
  return index.at[kind][static_cast<unsigned char>(final)];
}

// The mapping of the set at the 1-based index; `valid` tells whether the
// index names a set of the list at all.
SetMapping MappingOf(const ZXK_CharsetList* list, int index, bool* valid) {
  SetMapping m;
  *valid = false;
  if (!list || index < 1 || index > list->count || !list->kinds || !list->designations) return m;
  *valid = true;
  int kind = list->kinds[index - 1];
  char final = FinalByte(&list->designations[index - 1]);
  if (!final || kind < 0 || kind > 2) return m;
  if (kind <= 1) {
    if (const CVT_BuiltinCharset* b = BuiltinOf(kind, final)) {
      m.source = SOURCE_BUILTIN;
      m.builtin = b;
      m.codes = (kind == 1 || final == ']') ? CVT_SourceCodes96 : CVT_SourceCodes94;
      m.places = PlacesOf(m.codes);
      return m;
    }
    m.registration = kind == 0 ? FindFile(kFiles94, final) : FindFile(kFiles96, final);
  } else {
    m.registration = FindFile(kFilesMulti, final);
  }
  if (m.registration) m.source = SOURCE_FILE;
  return m;
}

void FileName(int registration, char* out, size_t size) {
  std::snprintf(out, size, "charset%d.dat", registration);
}

// Maps one character through the set. 1 the set holds it (character
// replaced, or kept by a set without mapping), 0 it does not, -1 the set's
// file cannot be loaded.
int MapOne(const SetMapping& m, uint16_t* c, bool toUnicode) {
  if (m.source == SOURCE_NONE) return 1;
  if (m.source == SOURCE_BUILTIN && toUnicode && m.places) {
    const unsigned at = *c <= 0xFF ? m.places[*c] : kNowhere;
    if (at == kNowhere) return 0;
    *c = m.builtin->unicode[at];
    return 1;
  }
  if (m.source == SOURCE_BUILTIN)
    return toUnicode ? CVT_BuiltinCharsetToUnicode(m.codes, m.builtin->unicode, c)
                     : CVT_BuiltinCharsetFromUnicode(m.codes, m.builtin->unicode, c);
  char name[64];
  FileName(m.registration, name, sizeof name);
  CVT_CharsetTable* table = nullptr;
  if (CVT_LoadCharsetFile(m.registration, name, &table)) return -1;
  if (toUnicode) {
    uint16_t code = m.registration == 149 ? static_cast<uint16_t>(*c | 0x8080) : *c;
    if (!CVT_CharsetFileLookupCode(table, &code)) return 0;
    *c = code;
    return 1;
  }
  uint16_t code = *c;
  if (!CVT_CharsetFileLookupUnicode(table, &code)) return 0;
  *c = m.registration == 149 ? static_cast<uint16_t>(code & 0x7F7F) : code;
  return 1;
}

bool InRightHalf(uint16_t c) {
  return c >= 0xA1 && c <= 0xFF;
}

CVT_CharsetTable* g_cache = nullptr;

}  // namespace

int CVT_BuiltinCharsetToUnicode(const uint16_t* sourceCodes, const uint16_t* unicode,
                                uint16_t* character) {
  for (int i = 0; i < 96; ++i)
    if (sourceCodes[i] == *character) {
      *character = unicode[i];
      return 1;
    }
  return 0;
}

int CVT_BuiltinCharsetFromUnicode(const uint16_t* sourceCodes, const uint16_t* unicode,
                                  uint16_t* character) {
  for (int i = 0; i < 96; ++i)
    if (unicode[i] == *character) {
      *character = sourceCodes[i];
      return 1;
    }
  return 0;
}

int CVT_CharsetFileLookupCode(const CVT_CharsetTable* table, uint16_t* character) {
  for (int i = 0; i < table->pairCount; ++i)
    if (table->numbers[2 * i] == *character) {
      *character = table->numbers[2 * i + 1];
      return 1;
    }
  return 0;
}

int CVT_CharsetFileLookupUnicode(const CVT_CharsetTable* table, uint16_t* character) {
  for (int i = 0; i < table->pairCount; ++i)
    if (table->numbers[2 * i + 1] == *character) {
      *character = table->numbers[2 * i];
      return 1;
    }
  return 0;
}

namespace {

// Next white-space separated token of the file as a hexadecimal number
// (optional "0x"), truncated to 16 bits. False at the end of the file or at
// a token that is not a hexadecimal number.
bool ReadHexToken(std::FILE* f, uint16_t* value) {
  int c;
  do c = std::fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  if (c == EOF) return false;
  std::string token;
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
    if (token.size() < 64)
      token.push_back(static_cast<char>(c));
    else
      return false;  // no number is that long
    c = std::fgetc(f);
  }
  size_t i = 0;
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) i = 2;
  if (i == token.size()) return false;
  unsigned v = 0;
  for (; i < token.size(); ++i) {
    char ch = token[i];
    int d = ch >= '0' && ch <= '9'   ? ch - '0'
            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                     : -1;
    if (d < 0) return false;
    v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFFFu;
  }
  *value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

int CVT_LoadCharsetFile(int registration, const char* fileName, CVT_CharsetTable** out) {
  if (out) *out = nullptr;
  if (!out || !fileName || std::strlen(fileName) > 255) return 1;
  CVT_CharsetTable** tail = &g_cache;
  for (CVT_CharsetTable* t = g_cache; t; t = t->next) {
    if (t->registration == registration) {
      *out = t;
      return 0;
    }
    tail = &t->next;
  }
  std::vector<char> path(1024 + std::strlen(fileName) + 2);
  if (UT_ResolveResourcePath(nullptr, AP_RESOURCE_FONTS, path.data(),
                             path.size() - std::strlen(fileName)))
    return 1;
  std::strcat(path.data(), fileName);
  std::FILE* f = std::fopen(path.data(), "r");
  if (!f) return 1;
  // Files of the installation list at most one pair per 16-bit code; a file
  // holding more than that is refused rather than read without end.
  constexpr size_t kMaxNumbers = 2u * 65536u;
  std::vector<uint16_t> numbers;
  uint16_t v;
  bool tooLong = false;
  while (ReadHexToken(f, &v)) {
    if (numbers.size() >= kMaxNumbers) {
      tooLong = true;
      break;
    }
    numbers.push_back(v);
  }
  std::fclose(f);
  if (numbers.empty() || tooLong) return 1;
  auto* table = static_cast<CVT_CharsetTable*>(std::calloc(1, sizeof(CVT_CharsetTable)));
  if (!table) return 1;
  table->numbers = static_cast<uint16_t*>(std::malloc(numbers.size() * sizeof(uint16_t)));
  if (!table->numbers) {
    std::free(table);
    return 1;
  }
  std::memcpy(table->numbers, numbers.data(), numbers.size() * sizeof(uint16_t));
  table->registration = registration;
  std::snprintf(table->fileName, sizeof table->fileName, "%s", fileName);
  table->pairCount = static_cast<int>(numbers.size() / 2);
  *tail = table;
  *out = table;
  return 0;
}

void CVT_ClearCharsetCache(void) {
  while (g_cache) {
    CVT_CharsetTable* next = g_cache->next;
    std::free(g_cache->numbers);
    std::free(g_cache);
    g_cache = next;
  }
}

int CVT_CharsetFileToUnicode(int registration, const char* fileName, uint16_t* character) {
  CVT_CharsetTable* table = nullptr;
  if (CVT_LoadCharsetFile(registration, fileName, &table)) return 1;
  CVT_CharsetFileLookupCode(table, character);
  return 0;
}

int CVT_CharsetFileFromUnicode(int registration, const char* fileName, uint16_t* character) {
  CVT_CharsetTable* table = nullptr;
  if (CVT_LoadCharsetFile(registration, fileName, &table)) return 1;
  CVT_CharsetFileLookupUnicode(table, character);
  return 0;
}

namespace {

// CVT_MapCharsFromCharsets of a list that holds sets, given the GL set's
// mapping: the GR set's is looked up only once a character of the right
// half comes (most texts have none).
int MapFromSets(uint16_t* text, const ZXK_CharsetList* list, const SetMapping& gl, bool glValid,
                int grIndex) {
  SetMapping gr;
  bool grValid = false, grKnown = false;
  for (uint16_t* p = text; *p; ++p) {
    const bool right = InRightHalf(*p);
    if (right && !grKnown) gr = MappingOf(list, grIndex, &grValid), grKnown = true;
    if (!(right ? grValid : glValid)) continue;
    if (MapOne(right ? gr : gl, p, true) < 0) return 1;
  }
  return 0;
}

}  // namespace

int CVT_MapCharsFromCharsets(uint16_t* text, const ZXK_CharsetList* list, int glIndex,
                             int grIndex) {
  if (!text || !list) return 1;
  if (list->count <= 0) return 0;
  bool glValid;
  const SetMapping gl = MappingOf(list, glIndex, &glValid);
  return MapFromSets(text, list, gl, glValid, grIndex);
}

int CVT_MapCharsToCharsets(uint16_t* text, const ZXK_CharsetList* list, int glIndex, int grIndex) {
  if (!text || !list) return 1;
  if (list->count <= 0) return 0;
  bool glValid, grValid;
  SetMapping gl = MappingOf(list, glIndex, &glValid);
  SetMapping gr = MappingOf(list, grIndex, &grValid);
  for (uint16_t* p = text; *p; ++p) {
    bool right = InRightHalf(*p);
    const SetMapping& first = right ? gr : gl;
    const SetMapping& other = right ? gl : gr;
    bool firstValid = right ? grValid : glValid;
    bool otherValid = right ? glValid : grValid;
    uint16_t c = *p;
    int held = firstValid ? MapOne(first, &c, false) : 0;
    if (held < 0) return 1;
    if (held == 0 && otherValid && other.source != SOURCE_NONE) {
      c = *p;
      held = MapOne(other, &c, false);
      if (held < 0) return 1;
    }
    if (held > 0) *p = c;
  }
  return 0;
}

// ---- wide texts ---------------------------------------------------------

namespace {

int KindAt(const ZXK_CharsetList* list, int index) {
  if (!list || list->count <= 0) return 0;
  bool valid;
  MappingOf(list, index, &valid);
  if (!valid) return 0;
  return list->kinds[index - 1];
}

// UTF-8 decoding of algorithm "kind 4"; `oneByteBase` is added to single
// bytes (0 for texts, 0x0800 for string attributes in unicode mode).
void DecodeUtf8(const CGM_Span* s, std::vector<uint16_t>* units, unsigned oneByteBase) {
  const auto* b = reinterpret_cast<const unsigned char*>(s->data);
  int n = s->length;
  int i = 0;
  while (i < n) {
    unsigned lead = b[i];
    auto at = [&](int k) -> unsigned { return i + k < n ? b[i + k] : 0u; };
    int size;
    unsigned value;
    if (lead < 0x80) {
      size = 1;
      value = oneByteBase + lead;
    } else if (!(lead & 0x20)) {
      size = 2;
      value = ((lead & 0x1F) << 6) | (at(1) & 0x3F);
    } else if (!(lead & 0x10)) {
      size = 3;
      value = ((lead & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    } else if (!(lead & 0x08) || !(lead & 0x04) || !(lead & 0x02)) {
      return;  // four- to six-byte sequences end the text
    } else {
      ++i;  // 0xBE, 0xBF, 0xFE, 0xFF: skipped alone
      continue;
    }
    if (i + size > n) return;  // cut at the end
    if (value == 0) return;
    units->push_back(static_cast<uint16_t>(value));
    i += size;
  }
}

// `carved`: the block comes from OB_NewTextString.
int HandOut(uint16_t** out, const std::vector<uint16_t>& units, bool carved = false) {
  *out = carved ? OB_NewTextString(units.size())
                : static_cast<uint16_t*>(std::malloc((units.size() + 1) * sizeof(uint16_t)));
  if (!*out) return 1;
  if (!units.empty()) std::memcpy(*out, units.data(), units.size() * sizeof(uint16_t));
  (*out)[units.size()] = 0;
  return 0;
}

// Widens the n bytes to units when none of them is zero; *high tells
// whether one is 0xA0 or more. False at a zero byte, the units then partly
// written. Where the processor widens many bytes in one step, a string of
// eight bytes or more goes in blocks of sixteen or eight, the last block
// taken again over the ones before when the length is no multiple of it
// (the same units written twice).
bool WidenNonZeroBytes(const unsigned char* bytes, size_t n, uint16_t* units, bool* high) {
  size_t done = 0;
  bool zero = false, above = false;
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i none = _mm_setzero_si128(), limit = _mm_set1_epi8(char(0xA0));
    int zeros = 0, highs = 0;
    auto take = [&](__m128i v, int lanes) {
      zeros |= _mm_movemask_epi8(_mm_cmpeq_epi8(v, none)) & lanes;
      highs |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, limit), v)) & lanes;
    };
    auto wide = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      take(v, 0xFFFF);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, none));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at + 8), _mm_unpackhi_epi8(v, none));
    };
    auto narrow = [&](size_t at) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
      take(v, 0xFF);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(v, none));
    };
    if (n >= 16) {
      for (; done + 16 <= n; done += 16) wide(done);
      if (done < n) wide(n - 16);
    } else {
      narrow(0), narrow(n - 8);
    }
    done = n;
    zero = zeros != 0, above = highs != 0;
  }
#endif
  for (; done < n; ++done) {
    const unsigned char c = bytes[done];
    units[done] = c;
    zero = zero || c == 0, above = above || c >= 0xA0;
  }
  *high = above;
  return !zero;
}

bool SpanOk(const CGM_Span* s) {
  return s && s->length >= 0 && (s->length == 0 || s->data);
}

}  // namespace

namespace {

// CVT_CgmString2Text; *characterClass (when asked for) is the class of the
// characters where widening finds it on the way (bytes that no character
// set maps), else -1. `carved`: the text comes from OB_NewTextString.
int StringToUnits(uint16_t** out, const CGM_Span* string, const ZXK_CharsetList* list, int glIndex,
                  int grIndex, int* characterClass, bool carved = false) {
  if (characterClass) *characterClass = -1;
  if (!out) return 1;
  *out = nullptr;
  if (!SpanOk(string)) return 1;
  const auto* b = reinterpret_cast<const unsigned char*>(string->data);
  // The GL set's mapping, looked up once: it gives the kind of the string
  // (as KindAt) and maps the characters after.
  const bool sets = list && list->count > 0;
  bool glValid = false;
  SetMapping gl;
  if (sets) gl = MappingOf(list, glIndex, &glValid);
  const int kind = glValid ? list->kinds[glIndex - 1] : 0;
  if (kind >= 0 && kind <= 3) {
    // One or two bytes a unit: the units go straight into a block of the
    // string's length (every text element comes through here).
    const bool wide = kind >= 2;
    const size_t most = static_cast<size_t>(string->length) / (wide ? 2 : 1);
    auto* units = carved ? OB_NewTextString(most)
                         : static_cast<uint16_t*>(std::malloc((most + 1) * sizeof(uint16_t)));
    if (!units) return 1;
    size_t n = 0;
    if (wide) {
      for (int i = 0; i + 1 < string->length; i += 2) {
        uint16_t u = static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
        if (u) units[n++] = u;
      }
    } else if (bool high = false; WidenNonZeroBytes(b, most, units, &high)) {
      // No NUL to leave out (the usual text): every byte is a unit, and the
      // class follows from whether one is 0xA0 or more (none is past 0xFF).
      n = most;
      if (characterClass && !sets) *characterClass = high ? 1 : 0;
    } else {
      for (int i = 0; i < string->length; ++i)
        if (b[i]) units[n++] = b[i];
    }
    units[n] = 0;
    *out = units;
  } else {
    std::vector<uint16_t> units;
    if (kind == 4) DecodeUtf8(string, &units, 0);
    if (HandOut(out, units, carved)) return 1;
  }
  if (sets) MapFromSets(*out, list, gl, glValid, grIndex);
  return 0;
}

}  // namespace

int CVT_CgmString2Text(uint16_t** out, const CGM_Span* string, const ZXK_CharsetList* list,
                       int glIndex, int grIndex) {
  return StringToUnits(out, string, list, glIndex, grIndex, nullptr);
}

int CVT_Utf8String2Units(uint16_t** out, const CGM_Span* string) {
  if (!out) return 1;
  *out = nullptr;
  if (!SpanOk(string)) return 1;
  std::vector<uint16_t> units;
  DecodeUtf8(string, &units, 0x0800);
  return HandOut(out, units);
}

int CVT_Text2CgmString(CGM_Span* out, const uint16_t* text, const ZXK_CharsetList* list,
                       int glIndex, int grIndex) {
  if (!out || !text) return 1;
  std::vector<uint16_t> copy;
  for (const uint16_t* p = text; *p; ++p) copy.push_back(*p);
  copy.push_back(0);
  if (list) CVT_MapCharsToCharsets(copy.data(), list, glIndex, grIndex);
  size_t n = copy.size() - 1;
  int kind = KindAt(list, glIndex);
  if (n == 0) {
    *out = CGM_Span{0, nullptr};
    return 0;
  }
  std::vector<unsigned char> bytes;
  if (kind == 0 || kind == 1) {
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(copy[i] & 0xFF));
  } else if (kind == 2 || kind == 3) {
    for (size_t i = 0; i < n; ++i) {
      bytes.push_back(static_cast<unsigned char>(copy[i] & 0xFF));
      bytes.push_back(static_cast<unsigned char>(copy[i] >> 8));
    }
  } else if (kind == 4) {
    for (size_t i = 0; i < n; ++i) {
      unsigned u = copy[i];
      if (u < 0x80) {
        bytes.push_back(static_cast<unsigned char>(u));
      } else if (u < 0x800) {
        bytes.push_back(static_cast<unsigned char>(0xC0 | (u >> 6)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
      } else {
        bytes.push_back(static_cast<unsigned char>(0xE0 | (u >> 12)));
        bytes.push_back(static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
      }
    }
  } else {
    return 0;
  }
  char* data = static_cast<char*>(std::malloc(bytes.size()));
  if (!data) return 1;
  std::memcpy(data, bytes.data(), bytes.size());
  out->length = static_cast<int32_t>(bytes.size());
  out->data = data;
  return 0;
}

// ---- text elements ------------------------------------------------------

namespace {

struct Continuation {
  bool pending = false;
  float x = 0, y = 0;
} g_continuation;

// Set when a text left something for the next to continue from or a
// completion was kept: a load that read no text (as most files of a
// composite's entries) then costs no reset of the kept records.
bool g_textsKept = false;

// Half a VDC unit in world units when the last restricted text read had
// integer coordinates (0 for real ones): how far its box height may lie
// from the box a writer made of the character height and rounded to whole
// units. Read by the completion of that text, which clears it.
float g_boxRounding = 0;

int FillContent(OB_TextContent* out, OB_Point location, const CGM_Span* string,
                const ZXK_CharsetList* list, int glIndex, int grIndex, int* characterClass,
                int carved) {
  uint16_t* text = nullptr;
  if (StringToUnits(&text, string, list, glIndex, grIndex, characterClass, carved != 0)) return 1;
  out->text = text;
  out->location = location;
  out->firstSetIndex = glIndex;
  out->secondSetIndex = grIndex;
  return 0;
}

}  // namespace

int CVT_CgmText2Text(OB_TextContent* out, const RTI_Text* text, int realVdc, int scaleFlag,
                     double scale, const UT_Transform* transform, const ZXK_CharsetList* list,
                     int glIndex, int grIndex, int* characterClass, int carved) {
  if (characterClass) *characterClass = -1;
  if (!out || !text || (realVdc != 0 && realVdc != 1)) return 1;
  OB_Point at = CVT_ImportPoint(&text->position, realVdc, scaleFlag, scale, transform);
  return FillContent(out, at, &text->text, list, glIndex, grIndex, characterClass, carved);
}

int CVT_CgmRestrictedText2Text(OB_TextContent* out, const RTI_RestrictedText* text, int realVdc,
                               int scaleFlag, double scale, const UT_Transform* transform,
                               float* boxWidth, float* boxHeight, const ZXK_CharsetList* list,
                               int glIndex, int grIndex, int carved) {
  if (!out || !text || !boxWidth || !boxHeight || (realVdc != 0 && realVdc != 1)) return 1;
  OB_Point at = CVT_ImportPoint(&text->position, realVdc, scaleFlag, scale, transform);
  *boxWidth = CVT_ImportLength(&text->width, realVdc, scaleFlag, scale);
  *boxHeight = CVT_ImportLength(&text->height, realVdc, scaleFlag, scale);
  g_boxRounding = realVdc ? 0.0f : static_cast<float>(scaleFlag == 1 ? 0.5 * scale : 0.5);
  return FillContent(out, at, &text->text, list, glIndex, grIndex, nullptr, carved);
}

int CVT_CgmAppendText2Text(OB_TextContent* out, const RTI_AppendText* text,
                           const ZXK_CharsetList* list, int glIndex, int grIndex, int carved) {
  if (!out || !text) return 1;
  if (!g_continuation.pending) return 2;
  g_continuation.pending = false;
  return FillContent(out, OB_Point{g_continuation.x, g_continuation.y, 0}, &text->text, list,
                     glIndex, grIndex, nullptr, carved);
}

void CVT_MarkTextContinuation(const OB_TextContent* content, const OB_TextAttributes* attributes) {
  g_continuation.pending = true;
  g_textsKept = true;
  if (!content || !attributes) return;
  HV_TextObject text{};
  text.content = *content;
  text.attributes = *attributes;
  double at[2];
  if (DID_GetTextContinuation(&text, attributes, at)) {
    g_continuation.x = static_cast<float>(at[0]);
    g_continuation.y = static_cast<float>(at[1]);
  }
}

namespace {

// The text attributes of a text completed from the loader's state, and
// what completing them gave. Held for one load (its font entries stay while
// the font list does).
struct CompletedText {
  bool valid = false;
  const FONT_List* list = nullptr;
  OB_TextAttributes given{};       // fontName null; the name is kept apart
  const char* fontName = nullptr;  // the shared copy, or null
  OB_TextAttributes completed{};   // fontName null
};

// The last few states of texts completed, most often used again: a drawing
// whose labels take turns between a few fonts finds each font's state here.
// A text's height only passes through completing (once it is usable), so
// states that differ in height alone share a slot.
struct CompletedTexts {
  CompletedText slots[4];
  int next = 0;  // the slot the next new state takes
} g_completed;

// The same for restricted texts completed as far as their font: what a
// text's box and characters decide past that (its height, expansion and
// class) is worked out for each text. Whether the text had characters is
// part of the state (it clears the spacing).
struct CompletedRestricted {
  CompletedText text;
  bool characters = false;
};
struct CompletedRestrictedTexts {
  CompletedRestricted slots[4];
  int next = 0;
} g_restricted;

// The widths restricted texts were fitted to, kept for one load: a drawing
// whose boxed notes repeat (the same few strings in the same font and box)
// measures each once. A width is kept under all that measuring it reads:
// the font list, the font name, every attribute but the colours (compared
// bit for bit as the completions are) and the characters. Texts longer than
// a slot holds are measured each time.
struct KeptWidth {
  unsigned generation = 0;  // the load's; any other is no entry
  const FONT_List* list = nullptr;
  const char* fontName = nullptr;
  OB_TextAttributes attributes{};
  int length = 0;
  uint16_t text[48] = {};
  bool measured = false;  // whether a width could be worked out
  double width = 0;
};
struct KeptWidths {
  KeptWidth slots[128];
  unsigned generation = 1;
  unsigned turn = 0;  // which of its slots a width not found takes
} g_widths;

// Whether two attribute states hold the same values, bit for bit (so that a
// negative zero or a NaN never passes for another value), but for the
// colours and transparency, which completing passes through as they are;
// font names are compared apart. The fields compared lie in three runs of
// bytes without padding, each compared whole.
bool SameGiven(const OB_TextAttributes& a, const OB_TextAttributes& b, bool withHeight = true) {
  struct Run {
    size_t at, size;
  };
  using A = OB_TextAttributes;
  static constexpr Run kRuns[] = {
      {offsetof(A, height), offsetof(A, contHAlign) + sizeof(float) - offsetof(A, height)},
      {offsetof(A, font), offsetof(A, word2) + sizeof(int32_t) - offsetof(A, font)},
      {offsetof(A, word3), offsetof(A, rotation) + sizeof(float) - offsetof(A, word3)}};
  static_assert(kRuns[0].size == 13 * sizeof(float) &&
                    kRuns[1].size == sizeof(FONT_Entry*) + 5 * sizeof(int32_t) &&
                    kRuns[2].size == 2 * sizeof(int32_t),
                "no padding within the runs compared");
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  // The height leads the first run. Each comparison has a constant size,
  // so that it is made in place.
  static_assert(offsetof(A, height) + sizeof(float) == offsetof(A, upVector));
  constexpr size_t kAfter = kRuns[0].at + sizeof(float), kRest = kRuns[0].size - sizeof(float);
  const bool first = withHeight ? std::memcmp(x + kRuns[0].at, y + kRuns[0].at, kRuns[0].size) == 0
                                : std::memcmp(x + kAfter, y + kAfter, kRest) == 0;
  return first &&
         std::memcmp(x + kRuns[1].at, y + kRuns[1].at, kRuns[1].size) == 0 &&
         std::memcmp(x + kRuns[2].at, y + kRuns[2].at, kRuns[2].size) == 0;
}

// The class of a text's characters: 2 when one is past 0xFF, else 1 when
// one is past 0x9F, else 0.
int CharacterClass(const uint16_t* text) {
  // Bits or-ed together: any bit past the low byte is a character past
  // 0xFF; for characters up to 0xFF, adding 0x60 carries into bit 8 exactly
  // from 0xA0 on.
  unsigned all = 0, carried = 0;
  for (const uint16_t* c = text; text && *c; ++c) all |= *c, carried |= *c + 0x60u;
  return (all & 0xFF00u) ? 2 : (carried & 0x100u) ? 1 : 0;
}

int TextLength(const uint16_t* text);
int CompleteToFont(OB_TextAttributes* a, int n, int restricted, float boxHeight, bool waitForFace);
void CompleteRestricted(OB_TextAttributes* a, const OB_TextContent* content, int n, float boxWidth,
                        float boxHeight, int restrictedType);

// Whether the state's font name is the remembered one: the same shared
// copy, or (a name the caller holds itself) the same text.
bool SameName(const char* kept, const char* name) {
  return kept == name || (kept && name && !std::strcmp(kept, name));
}

// CVT_TextAttributesOfState for a restricted text: the completion as far as
// the font comes from a kept one when its state, name, font list and
// whether it had characters are the same, and its box height is usable (as
// completing would find it); the rest is worked out for the text.
int RestrictedAttributesOfState(OB_TextAttributes* out, const OB_TextAttributes* state,
                                const OB_TextContent* content, float boxWidth, float boxHeight,
                                int restrictedType) {
  CompletedRestrictedTexts& kept = g_restricted;
  const int n = TextLength(content->text);
  const float height = boxHeight == 0 ? state->height : boxHeight;
  // Completing as far as the font checks the box height and leaves the
  // attribute height as it is: states that differ in it alone share a slot.
  const FONT_List* list = FONT_GetFontList();
  const char* name = OB_TextFontName(state);
  const CompletedRestricted* hit = nullptr;
  if (height >= 0.002f) {
    for (const CompletedRestricted& m : kept.slots) {
      if (m.text.valid && m.characters == (n > 0) && m.text.list == list &&
          SameGiven(m.text.given, *state, false) && SameName(m.text.fontName, name)) {
        hit = &m;
        break;
      }
    }
  }
  if (hit) {
    *out = hit->text.completed;
    out->fontName = hit->text.fontName;
    out->height = state->height;
    out->color = state->color;
    out->transparency = state->transparency;
    out->auxColor = state->auxColor;
  } else {
    if (!OB_CopyTextAttributes(out, state, OB_TEXT_ALL)) return 0;
    out->rotation = 0;
    if (CompleteToFont(out, n, 1, height, false) != 0) return 1;
    CompletedRestricted& m = kept.slots[kept.next];
    g_textsKept = true;
    kept.next = (kept.next + 1) % static_cast<int>(std::size(kept.slots));
    m.text.fontName = out->fontName;
    m.text.given = *state;
    m.text.given.fontName = nullptr;
    m.text.completed = *out;
    m.text.completed.fontName = nullptr;
    m.text.list = FONT_GetFontList();
    m.text.valid = true;
    m.characters = n > 0;
  }
  CompleteRestricted(out, content, n, boxWidth, height, restrictedType);
  out->word3 = CharacterClass(content->text);
  return 1;
}

}  // namespace

void CVT_ResetTextContinuation(void) {
  if (!g_textsKept) return;
  g_textsKept = false;
  g_continuation = Continuation{};
  g_completed = CompletedTexts{};
  g_restricted = CompletedRestrictedTexts{};
  // The kept widths go by a new generation rather than by clearing them.
  if (++g_widths.generation == 0) g_widths = KeptWidths{};
}

int CVT_TextAttributesOfState(OB_TextAttributes* out, const OB_TextAttributes* state,
                              const OB_TextContent* content, int characterClass, int restricted,
                              float boxWidth, float boxHeight, int restrictedType) {
  if (!out || !state || !content) return 0;
  if (restricted)
    return RestrictedAttributesOfState(out, state, content, boxWidth, boxHeight, restrictedType);
  CompletedTexts& kept = g_completed;
  const FONT_List* list = FONT_GetFontList();
  const char* name = OB_TextFontName(state);
  // Completing checks the height (and fails for one too small or not a
  // number) and otherwise copies it as it is.
  if (state->height >= 0.002f) {
    for (const CompletedText& m : kept.slots) {
      if (!m.valid || m.list != list || !SameGiven(m.given, *state, false) ||
          !SameName(m.fontName, name))
        continue;
      *out = m.completed;
      out->fontName = m.fontName;
      out->height = state->height;
      out->color = state->color;
      out->transparency = state->transparency;
      out->auxColor = state->auxColor;
      out->word3 = characterClass >= 0 ? characterClass : CharacterClass(content->text);
      return 1;
    }
  }
  if (!OB_CopyTextAttributes(out, state, OB_TEXT_ALL)) return 0;
  // Every field written, so that *out may start as any bytes: the copy
  // leaves the rotation, which a new text has none of.
  out->rotation = 0;
  if (CVT_CompleteTextAttributes(out, content, 0, boxWidth, boxHeight, restrictedType) != 0)
    return 1;
  CompletedText& m = kept.slots[kept.next];
  g_textsKept = true;
  kept.next = (kept.next + 1) % static_cast<int>(std::size(kept.slots));
  m.fontName = out->fontName;
  m.given = *state;
  m.given.fontName = nullptr;
  m.completed = *out;
  m.completed.fontName = nullptr;
  m.list = FONT_GetFontList();
  m.valid = true;
  return 1;
}

namespace {

bool Normalise(float* v, double* length = nullptr) {
  double len = std::hypot(static_cast<double>(v[0]), static_cast<double>(v[1]));
  if (!(len >= 0.005)) return false;
  v[0] = static_cast<float>(v[0] / len);
  v[1] = static_cast<float>(v[1] / len);
  if (length) *length = len;
  return true;
}

// Normal (and continuous) alignments as the text path places them.
int TextLength(const uint16_t* text) {
  int n = 0;
  while (text && text[n]) ++n;
  return n;
}

}  // namespace

namespace {

// Completion as far as the font entry: the directions, the advances, the
// alignments and the font, for a text of n characters (a restricted one of
// the box height given, the attribute height for a box height of 0). 0
// done, 1 no font entry, 2 unusable directions or height. With
// waitForFace, while the font list is not built, the bundle keeps its name
// (the default face's mark too) and takes the entry to be found by it
// (FONT_FindFontEntryLater; OB_TextFontEntry finds it): the list is built
// when a text first needs a face.
int CompleteToFont(OB_TextAttributes* a, int n, int restricted, float boxHeight, bool waitForFace) {
  // The directions are kept as unit vectors; the ratio of the base
  // vector's length to the up vector's widens or narrows the characters
  // and goes into the expansion factor (kept within a hundredfold).
  double base = 1, up = 1;
  if (!Normalise(a->baseVector, &base) || !Normalise(a->upVector, &up)) return 2;
  const double ratio = base / up;
  if (ratio != 1.0)
    a->expansion = static_cast<float>(a->expansion * std::clamp(ratio, 0.01, 100.0));
  if (restricted) {
    if (!(boxHeight >= 0.002f)) return 2;
    if (n > 0) a->spacing = 0;
  } else if (!(a->height >= 0.002f)) {
    return 2;
  }
  float s = a->spacing;
  a->hAdvance = 1 + s, a->vAdvance = 0;
  if (a->path == 1) a->hAdvance = -(1 + s), a->vAdvance = 0;
  if (a->path == 2) a->hAdvance = 0, a->vAdvance = -(1 + s);
  if (a->path == 3) a->hAdvance = 0, a->vAdvance = 1 + s;
  a->hAlign = OB_ResolvedHorizontalAlign(a->hAlign, a->path);
  a->vAlign = OB_ResolvedVerticalAlign(a->vAlign, a->path);
  a->anchor = OB_TextAnchor(a->hAlign, a->vAlign, a->path);
  a->word1 = 1;
  a->word2 = 0;
  FONT_Entry* font = nullptr;
  if (waitForFace && !FONT_FontListBuilt()) {
    if (!a->fontName || FONT_FindFontEntryLater(a->fontName, &font)) return 1;
    a->font = font;
    return 0;
  }
  // A text names its face: the default face's mark gives way to its name.
  a->fontName = OB_TextFontName(a);
  if (FONT_FindFontEntry(a->fontName, &font)) return 1;
  if (!font) {
    if (FONT_AddFontEntry(a->fontName, &font) || !font) return 1;
  }
  if (!font->name && a->fontName) {
    font->name = UT_StrDup(a->fontName);
    if (!font->name) return 1;
  }
  a->font = font;
  return 0;
}

// What a restricted text's box and characters decide past its font: its
// height, and its expansion across the box's width.
// DID_GetTextWidth of the n characters with the attributes, from the kept
// widths of this load when it has been measured already. A width is looked
// for in the few slots from the one its hash picks, and a new one takes
// their slots in turn.
bool FittedWidth(const OB_TextAttributes* a, const uint16_t* chars, int n, double* width) {
  // The text reads its characters alone: the rest of the record is left unset.
  HV_TextObject text;
  text.content.text = const_cast<uint16_t*>(chars);
  KeptWidths& kept = g_widths;
  if (n < 0 || n > static_cast<int>(std::size(kept.slots[0].text)))
    return DID_GetTextWidth(&text, a, width) != 0;
  uint64_t h = static_cast<uint64_t>(n) ^ reinterpret_cast<uintptr_t>(a->fontName) ^
               (reinterpret_cast<uintptr_t>(a->font) << 7);
  for (int i = 0; i < n; ++i) h = (h ^ chars[i]) * 0x100000001B3ull;
  uint32_t heightBits;
  std::memcpy(&heightBits, &a->height, sizeof heightBits);
  h = (h ^ heightBits) * 0x9E3779B97F4A7C15ull;
  constexpr size_t kSlots = std::size(kept.slots), kWays = 4;
  const size_t first = (h >> 32) % kSlots;
  const FONT_List* list = FONT_GetFontList();
  for (size_t way = 0; way < kWays; ++way) {
    const KeptWidth& slot = kept.slots[(first + way) % kSlots];
    if (slot.generation == kept.generation && slot.list == list &&
        slot.fontName == a->fontName && slot.length == n &&
        std::memcmp(slot.text, chars, n * sizeof(uint16_t)) == 0 &&
        SameGiven(slot.attributes, *a)) {
      if (slot.measured) *width = slot.width;
      return slot.measured;
    }
  }
  double w = 0;
  const bool measured = DID_GetTextWidth(&text, a, &w) != 0;
  if (measured) *width = w;
  KeptWidth& slot = kept.slots[(first + kept.turn++ % kWays) % kSlots];
  slot.generation = kept.generation;
  slot.list = list;
  slot.fontName = a->fontName;
  slot.attributes = *a;
  slot.length = n;
  std::memcpy(slot.text, chars, n * sizeof(uint16_t));
  slot.measured = measured;
  slot.width = w;
  g_textsKept = true;
  return measured;
}

void CompleteRestricted(OB_TextAttributes* a, const OB_TextContent* content, int n, float boxWidth,
                        float boxHeight, int restrictedType) {
  bool horizontal = a->path == 0 || a->path == 1;
  const float rounding = g_boxRounding;
  g_boxRounding = 0;
  if (horizontal) {
    // A box whose height is the one the character height gives (itself,
    // or 1.28 of it for boxes that hold the whole character body) as
    // rounded to whole coordinate units keeps that height: a boxed-all box
    // in integer coordinates cannot hold 1.28 of every height, and a text
    // read back draws at the height it was saved with.
    const bool cap = restrictedType == 2 || restrictedType == 4;
    const float given = a->height;
    const double made = cap ? given : 1.28 * double(given);
    a->height = cap ? boxHeight : boxHeight * 0.78125f;
    if (given > 0 && rounding > 0 && std::fabs(double(boxHeight) - made) <= 1.001 * rounding)
      a->height = given;
  }
  if (n > 0) {
    if (horizontal) {
      // A box that fits the text at its own expansion factor to within the
      // rounding of its coordinates (as a saved text's box does) keeps that
      // factor, so that a text read back draws as it was saved.
      const float given = a->expansion;
      a->expansion = 1.0f;
      // The width reads the text's characters alone (the attributes are
      // passed apart): the rest of the record is left unset.
      double w = 0;
      if (FittedWidth(a, content->text, n, &w) && w != 0) {
        const double fitted = boxWidth / w;
        a->expansion = given > 0 && std::fabs(fitted / given - 1.0) < 0.002
                           ? given
                           : static_cast<float>(fitted);
      }
    } else {
      a->height = boxHeight / ((n - 1) * 1.55f + 1);
      a->expansion = 1.0f;
    }
  }
}

}  // namespace

int CVT_CompleteTextAttributes(OB_TextAttributes* a, const OB_TextContent* content, int restricted,
                               float boxWidth, float boxHeight, int restrictedType) {
  if (!a || !content) return 1;
  const int n = TextLength(content->text);
  if (restricted && boxHeight == 0) boxHeight = a->height;
  if (const int r = CompleteToFont(a, n, restricted, boxHeight, false)) return r;
  if (restricted) CompleteRestricted(a, content, n, boxWidth, boxHeight, restrictedType);
  a->word3 = CharacterClass(content->text);
  return 0;
}

int CVT_CompleteTextBundle(OB_TextAttributes* a) {
  if (!a) return 1;
  if (const int r = CompleteToFont(a, 0, 0, 0, true)) return r;
  a->word3 = 0;
  return 0;
}

int CVT_Text2CgmRestrictedText(RTI_RestrictedText* out, int realVdc, int scaleFlag, double scale,
                               const HV_TextObject* text, int lineSpacing,
                               const ZXK_CharsetList* list, int glIndex, int grIndex) {
  if (!out || !text || (realVdc != 0 && realVdc != 1)) return 1;
  *out = RTI_RestrictedText{};
  const OB_TextContent* content = &text->content;
  double height = 0, width = 0;
  if (!DID_GetTextBoxSize(text, lineSpacing, &height, &width)) height = width = 0;
  double w = width, h = height;
  if (scaleFlag == 1) w *= scale, h *= scale;
  CVT_ExportPoint(&out->position, content->location.x, content->location.y, realVdc, scaleFlag,
                  scale);
  if (realVdc) {
    out->width.r = w < 0.005 ? 0.005 : w;
    out->height.r = h < 0.002 ? 0.002 : h;
  } else {
    int32_t iw = CVT_RoundHalfToZero(w), ih = CVT_RoundHalfToZero(h);
    out->width.i = iw < 1 ? 1 : iw;
    out->height.i = ih < 1 ? 1 : ih;
  }
  out->final = 1;
  if (content->text && CVT_Text2CgmString(&out->text, content->text, list, glIndex, grIndex))
    return 1;
  return 0;
}
