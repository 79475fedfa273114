// Clear-text scanners. Each works on the buffered text from the read
// position with an offset it advances; a scanner that does not find its form
// puts the offset back. Digit runs, names and tokens are bounded so that no
// text can make them grow or overflow.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "cgmrt/rti/rti_private.h"
#include "foundation/ut_error.h"

namespace {

constexpr int64_t kSaturate = INT64_C(1) << 62;

inline int Peek(const RTIP_Scan* s) {
  return s->pos < s->len ? s->text[s->pos] : -1;
}
inline void SetEnd(RTIP_Scan* s) {
  s->end = s->pos >= s->len;
}
inline int Upper(int c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
inline int IsDigit(int c) {
  return c >= '0' && c <= '9';
}

int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Characters that end a token: separators, comma, terminators, quotes and
// the comment mark.
int EndsToken(int c) {
  return c < 0 || RTIP_IsSeparator(c) || c == ',' || c == ';' || c == '/' || c == '"' ||
         c == '\'' || c == '%';
}

int Restore(RTIP_Scan* s, int64_t start) {
  s->pos = start;
  SetEnd(s);
  return 0;
}

int Accumulate(int64_t* value, int radix, int digit) {
  if (*value >= kSaturate / radix) return 0;
  *value = *value * radix + digit;
  return 1;
}

}  // namespace

int RTIP_CommitAndRefill(RTIP_Scan* s, int64_t count) {
  RTI_FileContext* ctx = RTIP_Current();
  ctx->readPos += s->pos;
  int failed = RTIP_EnsureBuffered(count, nullptr);
  *s = RTIP_ScanHere();
  return failed;
}

int RTIP_IsSeparator(int c) {
  return c >= 0 && c < 256 && RTIP_SEPARATORS.separator[c];
}

int RTIP_IsHexDigit(int c) {
  return DigitValue(c) < 16;
}

// One comment from "%" to the next "%"; 0 when none starts here or it does
// not close within the text.
static int OneComment(RTIP_Scan* s) {
  if (Peek(s) != '%') return 0;
  const void* close = memchr(s->text + s->pos + 1, '%', s->len - s->pos - 1);
  if (!close) return 0;
  s->pos = static_cast<const unsigned char*>(close) - s->text + 1;
  return 1;
}

int RTIP_SkipComment(RTIP_Scan* s) {
  int64_t start = s->pos;
  while (RTIP_IsSeparator(Peek(s))) s->pos++;
  if (OneComment(s)) {
    SetEnd(s);
    return 1;
  }
  s->pos = start;
  return 0;
}

int RTIP_AtSeparator(RTIP_Scan* s) {
  OneComment(s);
  SetEnd(s);
  return RTIP_IsSeparator(Peek(s));
}

// Separators and comments, one after another.
[[gnu::noinline]] static void SeparatorsAndComments(RTIP_Scan* s) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  for (;;) {
    int64_t pos = s->pos;
    while (pos < len && RTIP_SEPARATORS.separator[text[pos]]) pos++;
    s->pos = pos;
    if (pos >= len || text[pos] != '%' || !OneComment(s)) break;
  }
  SetEnd(s);
}

// Kept inline in this unit's scanners, which skip separators around every
// value. Comments are rare: they are left to a call, so that the usual walk
// over a blank or two keeps to a few registers.
[[gnu::always_inline]] static inline void Separators(RTIP_Scan* s) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  int64_t pos = s->pos;
  while (pos < len && RTIP_SEPARATORS.separator[text[pos]]) pos++;
  s->pos = pos;
  if (pos < len && text[pos] == '%') {
    SeparatorsAndComments(s);
    return;
  }
  SetEnd(s);
}

int RTIP_SkipSeparators(RTIP_Scan* s) {
  Separators(s);
  return 1;
}

int RTIP_SkipBlanks(RTIP_Scan* s) {
  int64_t start = s->pos;
  Separators(s);
  return s->pos > start;
}

// Separators, then a comma with the separators after it; whether the comma
// was there (the separators before it are skipped either way).
static int SeparatorsAndComma(RTIP_Scan* s) {
  Separators(s);
  if (Peek(s) != ',') return 0;
  s->pos++;
  Separators(s);
  return 1;
}

int RTIP_SkipComma(RTIP_Scan* s) {
  int64_t start = s->pos;
  return SeparatorsAndComma(s) || Restore(s, start);
}

// A comma with the separators around it, or else at least one separator:
// the separators before a comma are walked once whichever it turns out to be.
[[gnu::noinline]] static int ValueSeparatorWithComments(RTIP_Scan* s) {
  int64_t start = s->pos;
  return SeparatorsAndComma(s) || s->pos > start;
}

// Between every two values: without a comment, walked with no call and no
// register saved; at a comment, the general walk from the start.
int RTIP_SkipValueSeparator(RTIP_Scan* s) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  const int64_t start = s->pos;
  int64_t pos = start;
  while (pos < len && RTIP_SEPARATORS.separator[text[pos]]) pos++;
  const bool comma = pos < len && text[pos] == ',';
  if (comma)
    for (pos++; pos < len && RTIP_SEPARATORS.separator[text[pos]];) pos++;
  if (pos < len && text[pos] == '%') return ValueSeparatorWithComments(s);
  s->pos = pos;
  SetEnd(s);
  return comma || pos > start;
}

int RTIP_SeparatorsAndTerminator(RTIP_Scan* s) {
  int64_t start = s->pos;
  Separators(s);
  int c = Peek(s);
  if (c == '/' || c == ';') {
    s->pos++;
    SetEnd(s);
    return 1;
  }
  s->pos = start;
  SetEnd(s);
  return 0;
}

// Inline in the string scanners: a string ends most elements that hold one.
// The scan runs on local copies of the text's place and length, which the
// content written out could otherwise alias.
[[gnu::always_inline]] static inline int QuotedString(RTIP_Scan* s, CGM_Span* span,
                                                      int64_t capacity, void** owned) {
  if (owned) *owned = nullptr;
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  const int64_t first = s->pos + 1;
  if (first > len) return 0;
  const int quote = text[first - 1];
  if (quote != '"' && quote != '\'') return 0;
  // First pass: find the closing quote and the unescaped length.
  int64_t p = first, length = 0;
  for (;;) {
    if (p >= len) return 0;
    if (text[p] == quote) {
      if (p + 1 < len && text[p + 1] == quote) {
        p += 2;
        length++;
        continue;
      }
      break;
    }
    p++;
    length++;
  }
  // The closing quote must be followed by one more buffered character.
  if (p + 1 >= len) return 0;
  char* target = span->data;
  if (length > capacity || !target) {
    if (!owned) return 0;
    target = static_cast<char*>(RTIP_Alloc(length));
    if (!target) return 0;
    *owned = target;
  }
  int64_t out = 0;
  for (int64_t q = first; q < p; q++) {
    target[out++] = static_cast<char>(text[q]);
    if (text[q] == quote) q++;
  }
  span->data = target;
  span->length = static_cast<int32_t>(length);
  s->pos = p + 1;
  SetEnd(s);
  return 1;
}

int RTIP_ScanQuotedString(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned) {
  return QuotedString(s, span, capacity, owned);
}

template <typename Then>
static int StringThen(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned, Then then) {
  int64_t start = s->pos;
  if (!QuotedString(s, span, capacity, owned)) return 0;
  if (then(s)) return 1;
  if (owned && *owned) {
    RTIP_Free(*owned);
    *owned = nullptr;
  }
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanStringValue(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned) {
  return StringThen(s, span, capacity, owned, RTIP_SkipValueSeparator);
}

int RTIP_ScanLastString(RTIP_Scan* s, CGM_Span* span, int64_t capacity, void** owned) {
  return StringThen(s, span, capacity, owned, [](RTIP_Scan* at) { return RTIP_AtTerminator(at); });
}

// Collects a token while `more` accepts the next character: '$' and '_' are
// dropped and letters upper-cased. An empty token, or one longer than
// RTIP_MAX_TOKEN, fails with the position left where it was. The scan runs on
// local copies of the position, as the token's bytes may alias the scan.
template <typename More>
static int CollectToken(RTIP_Scan* s, char* token, int* length, More more) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  int64_t pos = s->pos;
  int n = 0;
  while (pos < len && more(text[pos])) {
    int c = text[pos++];
    if (c == '$' || c == '_') continue;
    if (n >= RTIP_MAX_TOKEN) return 0;
    token[n++] = static_cast<char>(Upper(c));
  }
  token[n] = 0;
  *length = n;
  if (n == 0) return 0;
  s->pos = pos;
  SetEnd(s);
  return 1;
}

namespace {

// Name characters folded: letters upper-cased, digits as they are, '$' and
// '_' (dropped from a name) as 1, and 0 for a character that ends the name.
struct NameFold {
  unsigned char fold[256] = {};
  constexpr NameFold() {
    for (int c = 0; c < 256; c++)
      if (c == '$' || c == '_')
        fold[c] = 1;
      else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        fold[c] = static_cast<unsigned char>(c);
      else if (c >= 'a' && c <= 'z')
        fold[c] = static_cast<unsigned char>(c - 32);
  }
};
constexpr NameFold kNameFold;

}  // namespace

int RTIP_ScanName(RTIP_Scan* s, char* name, int* length) {
  return CollectToken(s, name, length, [](int c) { return kNameFold.fold[c] != 0; });
}

namespace {

// Clear-text keyword to element code over entries 0 to 187 (first match): an
// open-addressed table looked up by a hash of the folded keyword's first
// kKeywordBytes bytes, zero past its end, as words. No keyword is longer, and
// a folded name holds no zero byte, so names are equal where their words are.
constexpr int kKeywordBytes = 24;
constexpr int kKeywordWords = kKeywordBytes / 8;
using KeywordWords = std::array<uint64_t, kKeywordWords>;

struct NameLookup {
  static constexpr int kSlotBits = 10;  // over 4 times the keywords
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static_assert(CGMW_CALLBACK_CODES < INT16_MAX);
  // Small, so that the table built at the first look-up takes few pages.
  struct Slot {
    int16_t entry = -1;  // the keyword's entry of the element table; -1: empty
    int16_t code = -1;
  };
  std::array<Slot, kSlots> slots{};
  std::array<KeywordWords, CGMW_CALLBACK_CODES> words{};

  // Most keywords fit the first word: the others are folded into it before
  // one multiplication spreads the bits.
  static uint32_t Hash(const KeywordWords& w) {
    const uint64_t h = (w[0] ^ (w[1] >> 3) ^ (w[2] << 3)) * UINT64_C(0x9E3779B97F4A7C15);
    return static_cast<uint32_t>(h >> (64 - kSlotBits));
  }

  NameLookup() {
    for (int code = 0; code < CGMW_CALLBACK_CODES; code++) {
      const CGMW_ElementEntry& e = CGMW_ElementTable[code];
      // A longer keyword could not be found; the table tests find them all.
      if (e.length > kKeywordBytes) continue;
      const int mapped = code == CGM_E_SYMBOLLIST    ? CGM_E_SYMBOLLIBLIST
                         : code == CGM_E_SYMBOLINDEX ? CGM_E_SYMBOLLIBINDEX
                                                     : code;
      std::memcpy(words[code].data(), e.keyword, e.length);
      for (uint32_t i = Hash(words[code]);; i++) {
        Slot& slot = slots[i & (kSlots - 1)];
        if (slot.entry < 0) {
          slot = Slot{static_cast<int16_t>(code), static_cast<int16_t>(mapped)};
          break;
        }
        if (words[slot.entry] == words[code]) break;
      }
    }
  }

  int Find(const KeywordWords& named) const {
    for (uint32_t i = Hash(named);; i++) {
      const Slot& slot = slots[i & (kSlots - 1)];
      if (slot.entry < 0) return -1;
      const KeywordWords& k = words[slot.entry];
      if (k[0] == named[0] && k[1] == named[1] && k[2] == named[2]) return slot.code;
    }
  }
};

// The table once built, for the element headers' path without calls.
const NameLookup* g_builtNames = nullptr;

const NameLookup& Names() {
  static const NameLookup lookup;
  g_builtNames = &lookup;
  return lookup;
}

}  // namespace

int RTIP_LookupName(const char* name, int64_t length) {
  if (length < 0 || length > kKeywordBytes || std::memchr(name, 0, length)) return -1;
  KeywordWords named{};
  std::memcpy(named.data(), name, length);
  return Names().Find(named);
}

namespace {

constexpr uint64_t kByteOnes = UINT64_C(0x0101010101010101);
constexpr uint64_t kByteHighs = UINT64_C(0x8080808080808080);

// For eight characters below 0x80 at once, the high bit of each byte that
// lies from lo to hi: no byte's sum carries into the next.
constexpr uint64_t BytesWithin(uint64_t low7, unsigned lo, unsigned hi) {
  return (low7 + kByteOnes * (0x80 - lo)) & ~(low7 + kByteOnes * (0x7F - hi)) & kByteHighs;
}

// Eight characters at *text, below 0x80 or not, folded as a name's
// characters are; *ends receives the high bit of each byte that is no letter
// or digit.
[[gnu::always_inline]] inline uint64_t FoldEight(const unsigned char* text, uint64_t* ends) {
  uint64_t w;
  std::memcpy(&w, text, 8);
  const uint64_t low7 = w & ~kByteHighs;
  const uint64_t ascii = ~w & kByteHighs;
  // Letters of either case, as lower case; upper-cased by clearing the case
  // bit, 0x20, which is their high bit shifted down by two.
  const uint64_t letters = BytesWithin(low7 | (kByteOnes * 0x20), 'a', 'z') & ascii;
  *ends = (letters | (BytesWithin(low7, '0', '9') & ascii)) ^ kByteHighs;
  return w & ~(letters >> 2);
}

// The folded name at *at as words, eight characters at a time: a name of
// letters and digits only, which ends at the first other character within
// the text. Its length, with *at moved past it, or -1 for any other name or
// where the text ends first (*words then undefined).
[[gnu::always_inline]] inline int FoldPlainName(const unsigned char* text, int64_t len, int64_t* at,
                                                KeywordWords* words) {
  if constexpr (std::endian::native != std::endian::little) return -1;
  const unsigned char* p = text + *at;
  const int64_t left = len - *at;
  uint64_t ends;
  // The name's end in the word just folded, unless a dropped character is
  // there; the bytes past it cleared.
  auto finish = [&](int before, uint64_t folded, uint64_t* word) {
    const int k = __builtin_ctzll(ends) >> 3;
    const unsigned char c = p[8 * before + k];
    if (c == '$' || c == '_') return -1;
    *word = folded & ((UINT64_C(1) << (8 * k)) - 1);
    *at += 8 * before + k;
    return 8 * before + k;
  };
  if (left < 8) return -1;
  uint64_t folded = FoldEight(p, &ends);
  (*words)[1] = (*words)[2] = 0;
  if (ends) return finish(0, folded, &(*words)[0]);
  (*words)[0] = folded;
  if (left < 16) return -1;
  folded = FoldEight(p + 8, &ends);
  if (ends) return finish(1, folded, &(*words)[1]);
  (*words)[1] = folded;
  if (left < 24) return -1;
  folded = FoldEight(p + 16, &ends);
  if (ends) return finish(2, folded, &(*words)[2]);
  return -1;
}

// The folded name at *at, as words zero past its end: letters upper-cased,
// '$' and '_' dropped. Its length, or kKeywordBytes + 1 for a longer name, of
// which only the end is looked for; *at moves past it.
[[gnu::always_inline]] inline int FoldName(const unsigned char* text, int64_t len, int64_t* at,
                                           KeywordWords* words) {
  const int plain = FoldPlainName(text, len, at, words);
  if (plain >= 0) return plain;
  alignas(8) unsigned char name[kKeywordBytes] = {};
  int n = 0;
  int64_t pos = *at;
  for (; pos < len; pos++) {
    const unsigned char f = kNameFold.fold[text[pos]];
    if (f == 0) break;
    if (f == 1) continue;
    if (n < kKeywordBytes) name[n] = f;
    if (n <= kKeywordBytes) n++;
  }
  std::memcpy(words->data(), name, sizeof name);
  *at = pos;
  return n;
}

// An element's keyword: separators, the folded name and its look-up, inline
// in one function as every clear-text element starts with them.
[[gnu::always_inline]] inline int Keyword(RTIP_Scan* s, int* code) {
  const int64_t start = s->pos;
  Separators(s);
  int64_t pos = s->pos;
  KeywordWords named;
  const int n = FoldName(s->text, s->len, &pos, &named);
  if (n == 0) {
    // Only blanks up to the end: the file ended where an element was due.
    const int atEnd = s->pos >= s->len;
    s->pos = start;
    return RTIP_SetError(atEnd ? 2020 : 2012);
  }
  const int found = n <= kKeywordBytes ? Names().Find(named) : -1;
  if (found < 0) {
    s->pos = start;
    return RTIP_SetError(2012);
  }
  *code = found;
  s->pos = pos;
  s->end = pos >= s->len;
  return 0;
}

}  // namespace

int RTIP_ScanKeyword(RTIP_Scan* s, int* code) {
  return Keyword(s, code);
}

namespace {

[[gnu::noinline]] int ReadKeywordGenerally(int* code, int* end) {
  RTI_FileContext* ctx = RTIP_Current();
  // With a whole element's text in the window, the data cannot have ended
  // and nothing needs refilling.
  if (ctx->dataEnd - ctx->readPos < RTIP_ELEMENT_TEXT) {
    if (RTIP_AtEndOfData()) return RTIP_SetError(2020);
    if (RTIP_EnsureBuffered(RTIP_ELEMENT_TEXT, nullptr)) return 1;
  }
  RTIP_Scan s = RTIP_ScanHere();
  if (Keyword(&s, code)) return 1;
  ctx->readPos += s.pos;
  *end = RTIP_AtEndOfData();
  return 0;
}

}  // namespace

namespace {

// The keywords read last, by the bytes that spelled them. A name of letters
// and digits, with the character that ended it, is the same element
// wherever it stands: a header spelled byte for byte as one found before is
// taken from here, without folding it or looking it up again. Spellings of
// up to 16 bytes are kept, two for each value of their first four bytes;
// the newer pushes the older to the second place.
struct KeywordMemo {
  struct Spelling {
    // The spelling's bytes under mask; an empty place matches nothing.
    std::array<uint64_t, 2> bytes{0, 1};
    std::array<uint64_t, 2> mask{};
    int code = -1;
    int length = 0;  // the name's, without the character that ended it
  };
  static constexpr int kSetBits = 5;
  std::array<std::array<Spelling, 2>, 1u << kSetBits> sets{};

  static uint32_t SetOf(uint64_t first) {
    return (static_cast<uint32_t>(first) * UINT32_C(0x9E3779B1)) >> (32 - kSetBits);
  }
  // The spelling that the 16 bytes w match, or null.
  const Spelling* Find(const std::array<uint64_t, 2>& w) const {
    for (const Spelling& s : sets[SetOf(w[0])])
      if (((w[0] & s.mask[0]) ^ s.bytes[0]) == 0 && ((w[1] & s.mask[1]) ^ s.bytes[1]) == 0)
        return &s;
    return nullptr;
  }
  // Keeps the name of length letters and digits at the start of w, found as
  // code, with the character that ended it, when all lie in w.
  void Keep(const std::array<uint64_t, 2>& w, int length, int code) {
    const int spelled = length + 1;
    if (spelled > 16) return;
    Spelling s;
    for (int i = 0; i < 2; i++) {
      const int bytes = std::clamp(spelled - 8 * i, 0, 8);
      s.mask[i] = bytes == 8 ? ~UINT64_C(0) : (UINT64_C(1) << (8 * bytes)) - 1;
      s.bytes[i] = w[i] & s.mask[i];
    }
    s.code = code;
    s.length = length;
    auto& set = sets[SetOf(w[0])];
    set[1] = set[0];
    set[0] = s;
  }
};
KeywordMemo g_keywordMemo;

// A keyword of letters and digits at pos not spelled as one read before:
// folded, looked up (in the table the general scan builds) and kept under
// its spelling, the 16 bytes at pos as two words.
[[gnu::noinline]] int ReadPlainKeyword(RTI_FileContext* ctx, int64_t pos, uint64_t first8,
                                       uint64_t next8, int* code, int* end) {
  const unsigned char* text = ctx->readPos;
  const int64_t start = pos;
  KeywordWords named;
  if (!g_builtNames || text[pos] == '%' ||
      FoldPlainName(text, ctx->dataEnd - text, &pos, &named) <= 0)
    return ReadKeywordGenerally(code, end);
  const int found = g_builtNames->Find(named);
  if (found < 0) return ReadKeywordGenerally(code, end);
  g_keywordMemo.Keep({first8, next8}, static_cast<int>(pos - start), found);
  *code = found;
  ctx->readPos += pos;
  *end = RTIP_AtEndOfData(ctx);
  return 0;
}

}  // namespace

// The usual header is taken without a call: a whole element's text in the
// window and blanks without comments before a keyword spelled as one read
// before. Other keywords of letters and digits are folded and looked up;
// anything else, errors included, is left to the general scan.
int RTIP_ReadKeyword(int* code, int* end) {
  RTI_FileContext* ctx = RTIP_Current();
  const unsigned char* text = ctx->readPos;
  const int64_t len = ctx->dataEnd - text;
  if (len < RTIP_ELEMENT_TEXT) return ReadKeywordGenerally(code, end);
  int64_t pos = 0;
  while (pos < len && RTIP_SEPARATORS.separator[text[pos]]) pos++;
  if (len - pos < 16) return ReadKeywordGenerally(code, end);
  std::array<uint64_t, 2> spelled;
  std::memcpy(spelled.data(), text + pos, sizeof spelled);
  const KeywordMemo::Spelling* known = g_keywordMemo.Find(spelled);
  if (!known) return ReadPlainKeyword(ctx, pos, spelled[0], spelled[1], code, end);
  *code = known->code;
  ctx->readPos += pos + known->length;
  *end = RTIP_AtEndOfData(ctx);
  return 0;
}

static int TokenUntil(RTIP_Scan* s, char* token, int* length) {
  return CollectToken(s, token, length, [](int c) { return !EndsToken(c); });
}

int RTIP_ScanToken(RTIP_Scan* s, char* token, int* length) {
  return TokenUntil(s, token, length);
}

int RTIP_ScanTokenToEnd(RTIP_Scan* s, char* token, int* length) {
  int64_t start = s->pos;
  if (!TokenUntil(s, token, length)) return 0;
  int64_t after = s->pos;
  if (!RTIP_AtTerminator(s)) {
    s->pos = start;
    SetEnd(s);
    return 0;
  }
  s->pos = after;
  SetEnd(s);
  return 1;
}

int RTIP_MatchKeyword(const char* name, int length, const int* set, int count, int* position) {
  for (int i = 0; i < count; i++) {
    const CGMW_KeywordEntry& k = CGMW_KeywordTable[set[i]];
    if (k.length == length && memcmp(k.keyword, name, length) == 0) {
      *position = i;
      return 1;
    }
  }
  return 0;
}

int RTIP_MatchElementName(const char* name, int length, int* code) {
  int found = RTIP_LookupName(name, length);
  if (found < 0) return 0;
  *code = found;
  return 1;
}

int RTIP_ScanEnum(RTIP_Scan* s, const int* set, int count, int* position) {
  int64_t start = s->pos;
  char token[RTIP_MAX_TOKEN + 1];
  int length;
  if (RTIP_ScanToken(s, token, &length) && RTIP_MatchKeyword(token, length, set, count, position))
    return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanSign(RTIP_Scan* s, int* negative) {
  *negative = 0;
  int c = Peek(s);
  if (c != '+' && c != '-') return 0;
  *negative = c == '-';
  s->pos++;
  SetEnd(s);
  return 1;
}

namespace {

// A signed decimal integer read in place: an optional sign, then digits
// with '_' and '$' dropped after the first. *based is set when the text is
// an optional sign, one to three digits and '#': the start of a based
// integer.
[[gnu::always_inline]] inline int DecimalInteger(RTIP_Scan* s, int64_t* value, bool* based) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  int64_t pos = s->pos;
  *based = false;
  bool negative = false;
  if (pos < len && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const int64_t first = pos;
  int digits = 0;
  int64_t v = 0;
  // Up to 18 digits in a row can neither reach the bound nor overflow the
  // value: those are taken without the checks.
  for (const int64_t plain = std::min(len, pos + 18); pos < plain && IsDigit(text[pos]); pos++) {
    v = v * 10 + (text[pos] - '0');
    digits++;
  }
  for (; pos < len; pos++) {
    const int c = text[pos];
    if (IsDigit(c)) {
      // A digit run is bounded; one that overflows the value is refused.
      if (++digits > RTIP_MAX_TOKEN || !Accumulate(&v, 10, c - '0')) return Restore(s, s->pos);
    } else if (!(digits > 0 && (c == '_' || c == '$'))) {
      *based = c == '#' && digits <= 3 && pos - first == digits;
      break;
    }
  }
  if (digits == 0) return Restore(s, s->pos);
  *value = negative ? -v : v;
  s->pos = pos;
  SetEnd(s);
  return 1;
}

}  // namespace

int RTIP_ScanInteger(RTIP_Scan* s, int64_t* value) {
  bool based;
  return DecimalInteger(s, value, &based);
}

int RTIP_ScanRadix(RTIP_Scan* s, int* radix) {
  int64_t start = s->pos;
  int value = 0, digits = 0;
  while (IsDigit(Peek(s)) && digits < 3) {
    value = value * 10 + (s->text[s->pos++] - '0');
    digits++;
  }
  if (digits == 0 || value < 2 || value > 16 || Peek(s) != '#') {
    s->pos = start;
    SetEnd(s);
    return 0;
  }
  s->pos++;
  *radix = value;
  SetEnd(s);
  return 1;
}

int RTIP_ScanBasedDigits(RTIP_Scan* s, int radix, char* digits, int* count) {
  int64_t start = s->pos;
  int n = 0;
  while (DigitValue(Peek(s)) < radix) {
    if (n >= RTIP_MAX_TOKEN) {
      s->pos = start;
      SetEnd(s);
      return 0;
    }
    digits[n++] = static_cast<char>(s->text[s->pos++]);
  }
  *count = n;
  if (n == 0) return 0;
  SetEnd(s);
  return 1;
}

int RTIP_ParseBased(const char* digits, int count, int radix, int64_t* value) {
  int64_t v = 0;
  for (int i = 0; i < count; i++) {
    int d = DigitValue(static_cast<unsigned char>(digits[i]));
    // A value that would overflow is refused rather than wrapped.
    if (d >= radix || !Accumulate(&v, radix, d)) return 0;
  }
  *value = v;
  return 1;
}

int RTIP_ScanBasedInteger(RTIP_Scan* s, int64_t* value) {
  int64_t start = s->pos;
  int negative, radix, count;
  char digits[RTIP_MAX_TOKEN + 1];
  int64_t v;
  RTIP_ScanSign(s, &negative);
  if (!RTIP_ScanRadix(s, &radix) || !RTIP_ScanBasedDigits(s, radix, digits, &count) ||
      !RTIP_ParseBased(digits, count, radix, &v)) {
    s->pos = start;
    SetEnd(s);
    return 0;
  }
  *value = negative ? -v : v;
  return 1;
}

// Most integers are plain decimals and are scanned once; only where the
// decimal scan ends on the '#' of a radix is the based form tried.
int RTIP_ScanIntegerValue(RTIP_Scan* s, int64_t* value) {
  const int64_t start = s->pos;
  bool based;
  int64_t decimal;
  if (!DecimalInteger(s, &decimal, &based)) return 0;
  if (based) {
    const int64_t after = s->pos;
    s->pos = start;
    if (RTIP_ScanBasedInteger(s, value)) return 1;
    s->pos = after;
    SetEnd(s);
  }
  *value = decimal;
  return 1;
}

int RTIP_ScanInt32(RTIP_Scan* s, int32_t* value) {
  int64_t start = s->pos;
  int64_t v;
  if (!RTIP_ScanIntegerValue(s, &v)) return 0;
  if (v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX)) {
    s->pos = start;
    SetEnd(s);
    return 0;
  }
  *value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return 1;
}

// Reals. Each form is scanned over the text, then the characters it covered
// are converted independently of the locale, so every form gives the double
// nearest to what is written.
namespace {

// An optional sign and a run of at most RTIP_MAX_TOKEN digits; false when
// the run is longer.
bool SignedDigitRun(RTIP_Scan* s, int* digits, bool sign = true) {
  int c = Peek(s);
  if (sign && (c == '+' || c == '-')) s->pos++;
  *digits = 0;
  while (IsDigit(Peek(s))) {
    if (*digits >= RTIP_MAX_TOKEN) return false;
    s->pos++;
    ++*digits;
  }
  return true;
}

bool Convert(const RTIP_Scan* s, int64_t from, double* value) {
  const char* first = reinterpret_cast<const char*>(s->text) + from;
  const char* last = reinterpret_cast<const char*>(s->text) + s->pos;
  if (first < last && *first == '+') first++;
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return false;
  *value = v;
  return true;
}

}  // namespace

int RTIP_ScanDecimal(RTIP_Scan* s, double* value) {
  int64_t start = s->pos;
  int whole, fraction;
  if (!SignedDigitRun(s, &whole) || Peek(s) != '.') return Restore(s, start);
  s->pos++;
  if (!SignedDigitRun(s, &fraction, false) || whole + fraction == 0 || !Convert(s, start, value))
    return Restore(s, start);
  SetEnd(s);
  return 1;
}

int RTIP_ScanMantissa(RTIP_Scan* s, double* value) {
  if (RTIP_ScanDecimal(s, value)) return 1;
  int64_t start = s->pos;
  int digits;
  if (!SignedDigitRun(s, &digits) || digits == 0 || !Convert(s, start, value))
    return Restore(s, start);
  SetEnd(s);
  return 1;
}

int RTIP_ScanExponent(RTIP_Scan* s, int* exponent) {
  int64_t start = s->pos;
  if (Peek(s) != 'e' && Peek(s) != 'E') return 0;
  s->pos++;
  int64_t from = s->pos;
  int digits;
  if (!SignedDigitRun(s, &digits) || digits == 0) return Restore(s, start);
  int negative = s->text[from] == '-';
  int64_t v = 0;
  for (int64_t i = s->pos - digits; i < s->pos; i++)
    if (v < 100000000) v = v * 10 + (s->text[i] - '0');
  *exponent = static_cast<int>(negative ? -v : v);
  SetEnd(s);
  return 1;
}

int RTIP_ScanScaledReal(RTIP_Scan* s, double* value) {
  int64_t start = s->pos;
  double mantissa;
  int exponent;
  // The value is mantissa * 10^exponent, converted from the whole text.
  if (!RTIP_ScanMantissa(s, &mantissa) || !RTIP_ScanExponent(s, &exponent) ||
      !Convert(s, start, value))
    return Restore(s, start);
  SetEnd(s);
  return 1;
}

namespace {

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLastExactPower = 22;
constexpr uint64_t kExactMantissa = UINT64_C(1) << 53;

// The usual shapes of a real in one pass: an optional sign, digits, an
// optional '.' and digits, and an optional exponent with digits. A value
// whose digits fit a double's mantissa exactly and whose scale is an exact
// power of ten is one correctly rounded multiplication or division, the
// double the full conversion gives; other values are converted from the
// text. 0, with the position unchanged, for any other shape (a bounded run
// too long, an exponent mark without digits) or a value out of range: the
// forms are then tried one by one.
int ScanRealOnce(RTIP_Scan* s, double* value) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  const int64_t start = s->pos;
  int64_t pos = start;
  bool negative = false;
  if (pos < len && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  uint64_t mantissa = 0;
  int whole = 0, fraction = 0;
  for (; pos < len && IsDigit(text[pos]); pos++) {
    if (++whole > RTIP_MAX_TOKEN) return 0;
    if (whole <= 19) mantissa = mantissa * 10 + (text[pos] - '0');
  }
  if (pos < len && text[pos] == '.') {
    for (pos++; pos < len && IsDigit(text[pos]); pos++) {
      if (++fraction > RTIP_MAX_TOKEN) return 0;
      if (whole + fraction <= 19) mantissa = mantissa * 10 + (text[pos] - '0');
    }
  }
  if (whole + fraction == 0) return 0;
  int64_t exponent = 0;
  if (pos < len && (text[pos] == 'e' || text[pos] == 'E')) {
    pos++;
    bool negativeExponent = false;
    if (pos < len && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
    int digits = 0;
    for (; pos < len && IsDigit(text[pos]); pos++) {
      if (++digits > RTIP_MAX_TOKEN) return 0;
      if (exponent < 100000000) exponent = exponent * 10 + (text[pos] - '0');
    }
    if (digits == 0) return 0;
    if (negativeExponent) exponent = -exponent;
  }
  const int64_t scale = exponent - fraction;
  double v;
  if (whole + fraction <= 19 && mantissa <= kExactMantissa && scale >= -kLastExactPower &&
      scale <= kLastExactPower) {
    v = static_cast<double>(mantissa);
    v = scale >= 0 ? v * kExactPowers[scale] : v / kExactPowers[-scale];
    if (negative) v = -v;
  } else {
    s->pos = pos;
    const bool converted = Convert(s, start, &v);
    s->pos = start;
    if (!converted) return 0;
  }
  *value = v;
  s->pos = pos;
  SetEnd(s);
  return 1;
}

}  // namespace

namespace {

// Whether the text starts as a based integer does: an optional sign, one to
// three digits and '#'. Only there can the based form be read.
bool StartsBased(const RTIP_Scan* s) {
  const unsigned char* text = s->text;
  const int64_t len = s->len;
  int64_t pos = s->pos;
  if (pos < len && (text[pos] == '+' || text[pos] == '-')) pos++;
  const int64_t first = pos;
  while (pos < len && pos - first < 4 && IsDigit(text[pos])) pos++;
  const int64_t digits = pos - first;
  return digits >= 1 && digits <= 3 && pos < len && text[pos] == '#';
}

}  // namespace

int RTIP_ScanReal(RTIP_Scan* s, double* value) {
  // A based integer is a real as well; most reals are not, and are read
  // once as reals.
  int64_t based;
  if (StartsBased(s) && RTIP_ScanBasedInteger(s, &based)) {
    *value = static_cast<double>(based);
    return 1;
  }
  return ScanRealOnce(s, value) || RTIP_ScanScaledReal(s, value) || RTIP_ScanMantissa(s, value);
}

int RTIP_ScanVdc(RTIP_Scan* s, int vdcType, CGM_VdcValue* value) {
  value->r = 0;
  if (vdcType == 0) return RTIP_ScanInt32(s, &value->i);
  return RTIP_ScanReal(s, &value->r);
}

int RTIP_ScanPoint(RTIP_Scan* s, CGM_Point* point) {
  int64_t start = s->pos;
  int vdcType = RTIP_Current()->vdcType;
  if (RTIP_ScanVdc(s, vdcType, &point->x) && RTIP_SkipValueSeparator(s) &&
      RTIP_ScanVdc(s, vdcType, &point->y))
    return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanPointValue(RTIP_Scan* s, CGM_Point* point) {
  // Parentheses are separators, so an enclosed point needs nothing more
  // than the separators around it.
  int64_t start = s->pos;
  Separators(s);
  if (RTIP_ScanPoint(s, point)) return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanColourTriple(RTIP_Scan* s, int32_t* red, int32_t* green, int32_t* blue) {
  int64_t start = s->pos;
  if (RTIP_ScanInt32(s, red) && RTIP_SkipValueSeparator(s) && RTIP_ScanInt32(s, green) &&
      RTIP_SkipValueSeparator(s) && RTIP_ScanInt32(s, blue))
    return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanColour(RTIP_Scan* s, int direct, int32_t* index, int32_t* red, int32_t* green,
                    int32_t* blue) {
  *index = *red = *green = *blue = 0;
  if (direct) return RTIP_ScanColourTriple(s, red, green, blue);
  return RTIP_ScanInt32(s, index);
}

int RTIP_ScanAsfPair(RTIP_Scan* s, int* type, int* value) {
  static const int kNames[18] = {
      CGM_E_LINETYPE,   CGM_E_LINEWIDTH,     CGM_E_LINECOLR, CGM_E_MARKERTYPE, CGM_E_MARKERSIZE,
      CGM_E_MARKERCOLR, CGM_E_TEXTFONTINDEX, CGM_E_TEXTPREC, CGM_E_CHAREXPAN,  CGM_E_CHARSPACE,
      CGM_E_TEXTCOLR,   CGM_E_INTSTYLE,      CGM_E_FILLCOLR, CGM_E_HATCHINDEX, CGM_E_PATINDEX,
      CGM_E_EDGETYPE,   CGM_E_EDGEWIDTH,     CGM_E_EDGECOLR};
  int64_t start = s->pos;
  char token[RTIP_MAX_TOKEN + 1];
  int length;
  int found = -1;
  if (RTIP_ScanToken(s, token, &length)) {
    for (int i = 0; i < 18 && found < 0; i++) {
      const CGMW_ElementEntry& e = CGMW_ElementTable[kNames[i]];
      if (e.length == length && memcmp(e.keyword, token, length) == 0) found = i;
    }
    if (found < 0 && length == 7 && memcmp(token, "CHAREXP", 7) == 0) found = 8;
    int pseudo;
    if (found < 0 && RTIP_MatchKeyword(token, length, CGMW_SetAsfPseudo,
                                       CGMW_SetSize(CGMW_SetAsfPseudo), &pseudo))
      found = 18 + pseudo;
  }
  if (found >= 0 && RTIP_SkipValueSeparator(s) &&
      RTIP_ScanEnum(s, CGMW_SetAsfValue, CGMW_SetSize(CGMW_SetAsfValue), value)) {
    *type = found;
    return 1;
  }
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanCloseType(RTIP_Scan* s, int* type) {
  int64_t start = s->pos;
  if (RTIP_SkipValueSeparator(s) &&
      RTIP_ScanEnum(s, CGMW_SetCloseType, CGMW_SetSize(CGMW_SetCloseType), type))
    return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanEdgeFlag(RTIP_Scan* s, int* flag) {
  return RTIP_ScanEnum(s, CGMW_SetEdgeFlag, CGMW_SetSize(CGMW_SetEdgeFlag), flag);
}

int RTIP_ScanPolygonVertex(RTIP_Scan* s, CGM_Point* point, int* flag) {
  int64_t start = s->pos;
  if (RTIP_ScanPointValue(s, point) && RTIP_SkipValueSeparator(s) && RTIP_ScanEdgeFlag(s, flag))
    return 1;
  s->pos = start;
  SetEnd(s);
  return 0;
}

int RTIP_ScanCharSetEntry(RTIP_Scan* s, int* type, CGM_Span* designation, int64_t capacity,
                          void** owned) {
  int64_t start = s->pos;
  if (RTIP_ScanEnum(s, CGMW_SetCharSetType, CGMW_SetSize(CGMW_SetCharSetType), type)) {
    if (!RTIP_SkipComma(s)) RTIP_SkipSeparators(s);
    if (RTIP_ScanQuotedString(s, designation, capacity, owned)) return 1;
  }
  return Restore(s, start);
}

// Walks to the terminator, skipping comments, counting hexadecimal digits.
static int WalkHex(RTIP_Scan* s, int64_t* digits) {
  *digits = 0;
  while (s->pos < s->len) {
    int c = s->text[s->pos];
    if (c == ';' || c == '/') {
      s->pos++;
      SetEnd(s);
      return 0;
    }
    if (c == '%') {
      if (!OneComment(s)) break;
      continue;
    }
    if (RTIP_IsHexDigit(c)) (*digits)++;
    s->pos++;
  }
  SetEnd(s);
  return 1;
}

int RTIP_SkipHexData(RTIP_Scan* s) {
  int64_t digits;
  return WalkHex(s, &digits);
}

int RTIP_CountHexData(RTIP_Scan* s, int64_t* bytes) {
  int64_t digits;
  int r = WalkHex(s, &digits);
  *bytes = (digits + 1) / 2;
  return r;
}
