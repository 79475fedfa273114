// Tokenizer of the BASIC dialect: case-insensitive names and keywords,
// numbers with type suffixes and &H/&O forms, strings with doubled quotes,
// comments (' and Rem), ':' and newlines as statement ends, " _" line
// continuation.
#include "platform/basic/bas_lexer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bas {

namespace {

// Turns BASIC source text into a list of tokens that ends with an end-of-line and an end-of-file
// token. Tokenize runs Scan twice: the first pass counts tokens and throws any syntax error, the
// second stores them once their memory is charged to the pool. Scan walks the source with one
// index; each branch recognises one kind of text, emits at most one token and moves the index past
// it. Names are lower-cased and then looked up in the keyword table.
struct KwName {
  const char* name;
  Kw kw;
};
// Entries must be lower case, since they are compared exactly with a lower-cased key; their order
// does not matter.
const KwName kKeywords[] = {
    {"and", KW_AND},
    {"as", KW_AS},
    {"byref", KW_BYREF},
    {"byval", KW_BYVAL},
    {"call", KW_CALL},
    {"case", KW_CASE},
    {"const", KW_CONST},
    {"dim", KW_DIM},
    {"do", KW_DO},
    {"else", KW_ELSE},
    {"elseif", KW_ELSEIF},
    {"end", KW_END},
    {"eqv", KW_EQV},
    {"erase", KW_ERASE},
    {"exit", KW_EXIT},
    {"explicit", KW_EXPLICIT},
    {"false", KW_FALSE},
    {"for", KW_FOR},
    {"function", KW_FUNCTION},
    {"global", KW_GLOBAL},
    {"goto", KW_GOTO},
    {"if", KW_IF},
    {"imp", KW_IMP},
    {"is", KW_IS},
    {"let", KW_LET},
    {"loop", KW_LOOP},
    {"mod", KW_MOD},
    {"next", KW_NEXT},
    {"not", KW_NOT},
    {"on", KW_ON},
    {"option", KW_OPTION},
    {"or", KW_OR},
    {"preserve", KW_PRESERVE},
    {"print", KW_PRINT},
    {"private", KW_PRIVATE},
    {"public", KW_PUBLIC},
    {"redim", KW_REDIM},
    {"resume", KW_RESUME},
    {"select", KW_SELECT},
    {"step", KW_STEP},
    {"sub", KW_SUB},
    {"then", KW_THEN},
    {"to", KW_TO},
    {"true", KW_TRUE},
    {"type", KW_TYPE},
    {"until", KW_UNTIL},
    {"wend", KW_WEND},
    {"while", KW_WHILE},
    {"xor", KW_XOR},
};

Kw FindKeyword(const std::string& key) {
  for (const auto& k : kKeywords)
    if (key == k.name) return k.kw;
  return KW_NONE;
}

// Plain ASCII ranges, independent of the locale: bytes above 127 are accepted only inside strings
// and comments.
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '_';
}

// One pass over the source: into out, or (out null) only counting the
// tokens in *count, so that their memory is charged before it is taken.
void Scan(Pool* pool, const char* src, size_t len, std::vector<Token>* out, size_t* count,
          size_t* charged) {
  // Stands in for the stored token while counting, so the branches can fill a token in either
  // pass.
  Token scratch;
  auto charge = [&](size_t bytes) {
    // The counting pass charges nothing; otherwise each text would be charged twice.
    if (!out) return;
    Charge(pool, bytes);
    *charged += bytes;
  };
  size_t i = 0;
  unsigned line = 1;
  size_t lineStart = 0;
  // The start of the source counts as preceded by a space.
  bool space = true;
  auto fail = [&](const char* msg) {
    throw CompileError{BAS_ERR_SYNTAX, std::min(line, 65535u),
                       unsigned(std::min<size_t>(i - lineStart + 1, 65535)), msg};
  };
  // Starts a token at index i, so it must be called before i moves past the text. It also uses up
  // the space flag.
  auto begin = [&](TokKind k) -> Token& {
    ++*count;
    if (out) out->emplace_back();
    Token& t = out ? out->back() : scratch;
    // String branches append to text, so without this the scratch would grow with every string
    // counted.
    if (!out) scratch.text.clear();
    t.kind = k;
    t.line = uint16_t(std::min(line, 65535u));
    t.col = uint16_t(std::min<size_t>(i - lineStart + 1, 65535));
    t.spaceBefore = space;
    space = false;
    return t;
  };
  while (i < len) {
    const char c = src[i];
    // A zero byte is a blank too, not the end of the source; strchr in the operator test below
    // would otherwise match it as its terminator.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == 0) {
      ++i;
      space = true;
      continue;
    }
    if (c == '\n') {
      // Made before line is raised, so the token carries the number of the line it ends.
      begin(TK_EOL);
      ++i;
      ++line;
      lineStart = i;
      space = true;
      continue;
    }
    // Stops in front of the newline, which still yields its end-of-line token.
    if (c == '\'') {
      while (i < len && src[i] != '\n') ++i;
      continue;
    }
    // Without a space before it the underscore belongs to a name. If anything but blanks follows
    // on the line, it falls through to the operator test and fails, as no name starts with one.
    if (c == '_' && space) {  // continuation: " _" then the end of the line
      size_t k = i + 1;
      while (k < len && (src[k] == ' ' || src[k] == '\t' || src[k] == '\r')) ++k;
      if (k >= len || src[k] == '\n') {
        i = k < len ? k + 1 : k;
        if (k < len) ++line, lineStart = i;
        space = true;
        continue;
      }
    }
    if (c == ':') {
      // The op value tells a colon from a real newline.
      begin(TK_EOL).op = ':';
      ++i;
      continue;
    }
    if (c == '"') {
      Token& t = begin(TK_STR);
      ++i;
      for (;;) {
        if (i >= len || src[i] == '\n') fail("Unterminated string");
        if (src[i] == '"') {
          // A doubled quote stands for one: "a""b" gives a"b, and """" gives a single quote.
          if (i + 1 < len && src[i + 1] == '"') {
            t.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text += src[i++];
      }
      charge(t.text.size());
      continue;
    }
    if (IsAlpha(c)) {
      size_t k = i;
      while (k < len && IsNameChar(src[k])) ++k;
      std::string name(src + i, k - i);
      uint8_t suffix = 0;
      if (k < len && (src[k] == '$' || src[k] == '%')) {
        suffix = src[k] == '$' ? T_STRING : T_INT;
        ++k;
      } else if (k < len && (src[k] == '!' || src[k] == '#') &&
                 !(k + 1 < len && IsNameChar(src[k + 1]))) {
        // Taken as a suffix only when no name character follows, so in x#1 the # stays a token of
        // its own.
        suffix = src[k] == '!' ? T_SINGLE : T_DOUBLE;
        ++k;
      }
      std::string key = name;
      for (char& ch : key)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch | 32);
      // A suffix makes it an ordinary name: rem$ starts no comment.
      if (!suffix && key == "rem") {
        while (k < len && src[k] != '\n') ++k;
        i = k;
        continue;
      }
      Token& t = begin(TK_ID);
      t.suffix = suffix;
      t.kw = suffix ? KW_NONE : FindKeyword(key);
      // The suffix stays in both spellings, so a$ and a have different texts. k is already past
      // it, hence k - 1.
      if (suffix) key += src[k - 1], name += src[k - 1];
      t.text = std::move(key);
      t.name = std::move(name);
      // Covers both copies, text and name, and needs i still at the start: print$ charges 12
      // bytes.
      charge(2 * (k - i));
      i = k;
      continue;
    }
    if (c == '&' && i + 1 < len &&
        (src[i + 1] == 'h' || src[i + 1] == 'H' || src[i + 1] == 'o' || src[i + 1] == 'O')) {
      const int base = (src[i + 1] | 32) == 'h' ? 16 : 8;
      size_t k = i + 2;
      uint64_t v = 0;
      bool any = false;
      for (; k < len; ++k) {
        const char d = src[k];
        // 99 is above either base and ends the number; so does 8 or 9 in an octal one.
        int dv = IsDigit(d)                             ? d - '0'
                 : ((d | 32) >= 'a' && (d | 32) <= 'f') ? (d | 32) - 'a' + 10
                                                        : 99;
        if (dv >= base) break;
        v = v * unsigned(base) + unsigned(dv);
        // Checked after each digit, so v never exceeds 32 bits before the next multiplication and
        // cannot overflow its 64.
        if (v > 0xffffffffu) fail("Number too large");
        any = true;
      }
      // With no digit after the prefix, & becomes an operator and the letter starts a name.
      // Otherwise &HFFFF gives Integer -1, &HFFFF& gives Long 65535 and &HFFFFFFFF gives Long -1.
      if (any) {
        Token& t = begin(TK_INT);
        // Four hexadecimal digits or fewer make an Integer, as 16-bit words.
        if (v <= 0xffff && !(k < len && src[k] == '&'))
          t.num = int16_t(uint16_t(v)), t.suffix = T_INT;
        else
          t.num = int32_t(uint32_t(v)), t.suffix = T_LONG;
        if (k < len && (src[k] == '&' || src[k] == '%')) ++k;
        i = k;
        continue;
      }
    }
    if (IsDigit(c) || (c == '.' && i + 1 < len && IsDigit(src[i + 1]))) {
      size_t k = i;
      bool real = false;
      while (k < len && IsDigit(src[k])) ++k;
      if (k < len && src[k] == '.') {
        real = true;
        ++k;
        while (k < len && IsDigit(src[k])) ++k;
      }
      if (k < len && (src[k] == 'e' || src[k] == 'E')) {
        size_t e = k + 1;
        if (e < len && (src[e] == '+' || src[e] == '-')) ++e;
        // An e without digits is not an exponent: 2e+ yields the number 2, the name e and a plus.
        if (e < len && IsDigit(src[e])) {
          real = true;
          k = e;
          while (k < len && IsDigit(src[k])) ++k;
        }
      }
      // strtod needs a terminated text, while the source is bounded only by len.
      std::string digits(src + i, k - i);
      uint8_t suffix = 0;
      if (k < len && std::strchr("%&!#", src[k]) && !(k + 1 < len && IsNameChar(src[k + 1]))) {
        suffix = src[k] == '%'   ? T_INT
                 : src[k] == '&' ? T_LONG
                 : src[k] == '!' ? T_SINGLE
                                 : T_DOUBLE;
        ++k;
      }
      const double v = std::strtod(digits.c_str(), nullptr);
      if (!std::isfinite(v)) fail("Number too large");
      // Whole numbers too big for a Long become Double: 32767 is an Integer, 32768 a Long,
      // 2147483648 a Double.
      const bool integral = !real && v <= 2147483647.0 && suffix != T_SINGLE && suffix != T_DOUBLE;
      Token& t = begin(integral ? TK_INT : TK_REAL);
      if (integral) {
        t.num = int64_t(v);
        t.suffix = suffix ? suffix : uint8_t(v <= 32767 ? T_INT : T_LONG);
        // Reached through an explicit suffix, as in 40000%.
        if (t.suffix == T_INT && v > 32767) fail("Overflow");
      } else {
        t.real = v;
        t.suffix = suffix == T_SINGLE ? T_SINGLE : T_DOUBLE;
      }
      i = k;
      continue;
    }
    Token& t = begin(TK_OP);
    if (!std::strchr("+-*/\\^&=<>(),.;#", c)) fail("Invalid character");
    t.op = c;
    ++i;
    // Two-character operators must be adjacent: "< =" yields two tokens.
    if (c == '<' && i < len && (src[i] == '=' || src[i] == '>'))
      t.op2 = src[i++];
    else if (c == '>' && i < len && src[i] == '=')
      t.op2 = src[i++];
  }
  // Added even to an empty source, so the last statement is ended without a final newline.
  begin(TK_EOL);
  begin(TK_EOF);
}

}  // namespace

// Adds to *charged rather than setting it, and raises it only after a charge succeeds, so if a
// later charge throws it still holds the amounts that went through.
std::vector<Token> Tokenize(Pool* pool, const char* src, size_t len, size_t* charged) {
  size_t count = 0;
  Scan(pool, src, len, nullptr, &count, charged);
  Charge(pool, count * sizeof(Token));
  *charged += count * sizeof(Token);
  std::vector<Token> out;
  // The exact count from the first pass keeps the vector from growing beyond the memory just
  // charged.
  out.reserve(count);
  // Scan counts again in the second pass.
  count = 0;
  Scan(pool, src, len, &out, &count, charged);
  return out;
}

}  // namespace bas
