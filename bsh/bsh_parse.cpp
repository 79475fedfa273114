// Lexer and parser of command texts. The lexer works on views into the text,
// so tokens of any length cost nothing; expression context, the one piece of
// lexer state the grammar needs, lives in the lexer of the run. The parser
// descends recursively and counts nesting, so a hostile text cannot exhaust
// the stack.

#include <algorithm>
#include <cstring>
#include <string>

#include "bsh/bsh_internal.h"

namespace {

enum Tok {
  T_EOF,
  T_SEP,
  T_NAME,
  T_WORD,
  T_STRING,
  T_IF,
  T_THEN,
  T_ELSE,
  T_ELIF,
  T_FI,
  T_FOR,
  T_IN,
  T_DO,
  T_DONE,
  T_WHILE,
  T_UNTIL,
  T_TEST,
  T_EXPR,
  T_ASSIGN,
  T_EQ,
  T_NE,
  T_LT,
  T_LE,
  T_GT,
  T_GE,
  T_NOT,
  T_AND,
  T_OR,
  T_PLUS,
  T_MINUS,
  T_TIMES,
  T_DIV,
  T_LBRACK,
  T_RBRACK,
  T_BQUOTE
};

struct Token {
  Tok type = T_EOF;
  std::string_view text;
};

// The parser's nesting limit, in the role of the original parser stack.
constexpr int kMaxDepth = 150;

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool IsWordChar(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || (c != 0 && std::strchr("@$%&'()-./:?\\^{|}~", c));
}

const struct {
  const char* text;
  Tok type;
} kKeywords[] = {{"if", T_IF},     {"then", T_THEN},   {"else", T_ELSE},   {"elif", T_ELIF},
                 {"fi", T_FI},     {"for", T_FOR},     {"in", T_IN},       {"do", T_DO},
                 {"done", T_DONE}, {"while", T_WHILE}, {"until", T_UNTIL}, {"test", T_TEST},
                 {"expr", T_EXPR}};

// Operators written with letters: in expression context only.
const struct {
  const char* text;
  Tok type;
} kLetterOps[] = {{"-eq", T_EQ}, {"-ne", T_NE},   {"-lt", T_LT},   {"-le", T_LE}, {"-gt", T_GT},
                  {"-ge", T_GE}, {"-not", T_NOT}, {"-and", T_AND}, {"-or", T_OR}};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  Token Next() {
    for (;;) {
      if (pos_ >= s_.size()) return {T_EOF, {}};
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == ';' || c == '\n') return Separator();
      if (IsBlank(c)) {
        ++pos_;
        continue;
      }
      if (c == '#') {
        SkipComment();
        continue;
      }
      if (c == '"') return Emit(T_STRING, String());
      if ((c == '-' || c == '/' || c == '*' || c == '+') && SpacedBefore()) {
        if (c == '-' && expression_) {
          for (const auto& op : kLetterOps) {
            const size_t n = std::strlen(op.text);
            if (s_.compare(pos_, n, op.text) == 0 && SpacedAfter(pos_ + n))
              return Emit(op.type, Take(n));
          }
        }
        if (SpacedAfter(pos_ + 1)) {
          const Tok t = c == '-' ? T_MINUS : c == '/' ? T_DIV : c == '*' ? T_TIMES : T_PLUS;
          return Emit(t, Take(1));
        }
      }
      if (IsWordChar(c)) return Word();
      switch (c) {
        case '=':
          if (expression_) return Emit(T_EQ, Take(1));
          expression_ = true;
          return Emit(T_ASSIGN, Take(1));
        case '!':
          return Emit(At(pos_ + 1) == '=' ? T_NE : T_NOT, Take(At(pos_ + 1) == '=' ? 2 : 1));
        case '<':
          return Emit(At(pos_ + 1) == '=' ? T_LE : T_LT, Take(At(pos_ + 1) == '=' ? 2 : 1));
        case '>':
          return Emit(At(pos_ + 1) == '=' ? T_GE : T_GT, Take(At(pos_ + 1) == '=' ? 2 : 1));
        case '[':
          return Emit(T_LBRACK, Take(1));
        case ']':
          return Emit(T_RBRACK, Take(1));
        case '`':
          return Emit(T_BQUOTE, Take(1));
        default:
          // Control characters, "*", "+", ",", bytes 0x7F to 0xBF: dropped
          // where they stand; they end the current word.
          ++pos_;
          continue;
      }
    }
  }

 private:
  unsigned char At(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }

  std::string_view Take(size_t n) {
    const std::string_view v = s_.substr(pos_, n);
    pos_ += n;
    return v;
  }

  Token Emit(Tok type, std::string_view text) {
    tokenOnLine_ = true;
    return {type, text};
  }

  // Exactly one blank or tab directly before the current character.
  bool SpacedBefore() const {
    return pos_ >= 1 && IsBlank(At(pos_ - 1)) && !(pos_ >= 2 && IsBlank(At(pos_ - 2)));
  }
  bool SpacedAfter(size_t i) const { return IsBlank(At(i)); }

  Token Separator() {
    const size_t start = pos_;
    while (pos_ < s_.size() && (s_[pos_] == ';' || s_[pos_] == '\n')) ++pos_;
    expression_ = false;
    // A separator ending in ";" is a token on the line that goes on.
    tokenOnLine_ = s_[pos_ - 1] == ';';
    return {T_SEP, s_.substr(start, pos_ - start)};
  }

  // After a token on the same line the comment ends the statement like the
  // newline that follows it; alone on its line it goes with its newline and
  // the white space after it.
  void SkipComment() {
    while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    if (tokenOnLine_) return;
    while (pos_ < s_.size() && (IsBlank(At(pos_)) || s_[pos_] == '\n')) ++pos_;
  }

  // A string runs to the next double quote that is not escaped; escapes are
  // taken in order, a backslash and the character after it as one pair, as
  // the splitter reads them. An unclosed string ends with the text (before
  // the newline the parser appended).
  std::string_view String() {
    const size_t start = pos_;
    const size_t end = s_.size() - 1;
    ++pos_;
    while (pos_ < end) {
      const char c = s_[pos_];
      if (c == '\\' && pos_ + 1 < end) {
        pos_ += 2;
      } else {
        ++pos_;
        if (c == '"') break;
      }
    }
    return s_.substr(start, pos_ - start);
  }

  Token Word() {
    const size_t start = pos_;
    bool name = IsLetter(At(pos_));
    while (pos_ < s_.size() && IsWordChar(At(pos_))) {
      const unsigned char c = At(pos_);
      if (!IsLetter(c) && !IsDigit(c)) name = false;
      ++pos_;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!name) return Emit(T_WORD, text);
    for (const auto& k : kKeywords) {
      if (text == k.text) {
        if (k.type == T_IF || k.type == T_WHILE || k.type == T_UNTIL) expression_ = true;
        return Emit(k.type, text);
      }
    }
    return Emit(T_NAME, text);
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool expression_ = false;
  bool tokenOnLine_ = false;
};

struct SyntaxError {
  const char* message;
  const char* at;  // the token the parse stopped at; null at the end
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) { Advance(); }

  void Text(std::vector<BshStatement>* list) {
    List(list, T_EOF, T_EOF);
    if (cur_.type != T_EOF) Fail();
  }

 private:
  [[noreturn]] void Fail() { throw SyntaxError{"Syntax error", cur_.text.data()}; }

  void Advance() {
    if (ahead_) {
      cur_ = next_;
      ahead_ = false;
    } else {
      cur_ = lex_.Next();
    }
  }

  const Token& Peek() {
    if (!ahead_) {
      next_ = lex_.Next();
      ahead_ = true;
    }
    return next_;
  }

  void Expect(Tok t) {
    if (cur_.type != t) Fail();
    Advance();
  }

  struct Nest {
    explicit Nest(Parser* p) : p_(p) {
      if (++p_->depth_ > kMaxDepth) throw SyntaxError{"Parser stack overflow", p_->cur_.text.data()};
    }
    ~Nest() { --p_->depth_; }
    Parser* p_;
  };

  static bool IsWordToken(Tok t) { return t == T_NAME || t == T_WORD || t == T_STRING; }

  // One or more statements, each ended by a separator, up to a stop token.
  void List(std::vector<BshStatement>* list, Tok stop1, Tok stop2) {
    while (cur_.type != stop1 && cur_.type != stop2 && cur_.type != T_EOF) {
      list->emplace_back();
      Statement(&list->back());
      Expect(T_SEP);
    }
    if (list->empty()) Fail();
  }

  // Words joined by single blanks as scanned.
  void Words(std::string* text) {
    if (!IsWordToken(cur_.type)) Fail();
    while (IsWordToken(cur_.type)) {
      if (!text->empty()) text->push_back(' ');
      text->append(cur_.text);
      Advance();
    }
  }

  void Statement(BshStatement* st) {
    Nest nest(this);
    switch (cur_.type) {
      case T_IF:
        st->kind = BSH_STMT_COMPOUND;
        st->form = BSH_FORM_IF;
        Advance();
        st->expression = Condition();
        Expect(T_THEN);
        Expect(T_SEP);
        List(&st->body, T_ELSE, T_FI);
        if (cur_.type == T_ELSE) {
          Advance();
          Expect(T_SEP);
          st->hasElse = true;
          List(&st->elseBody, T_FI, T_FI);
        }
        Expect(T_FI);
        return;
      case T_WHILE:
      case T_UNTIL:
        st->kind = BSH_STMT_COMPOUND;
        st->form = cur_.type == T_WHILE ? BSH_FORM_WHILE : BSH_FORM_UNTIL;
        Advance();
        st->expression = Condition();
        Loop(st);
        return;
      case T_FOR:
        st->kind = BSH_STMT_COMPOUND;
        st->form = BSH_FORM_FOR;
        Advance();
        if (cur_.type != T_NAME) Fail();
        st->name.assign(cur_.text);
        Advance();
        Expect(T_IN);
        Words(&st->text);
        Expect(T_SEP);
        Loop(st);
        return;
      case T_NAME:
        if (Peek().type == T_ASSIGN) {
          st->kind = BSH_STMT_ASSIGN;
          st->name.assign(cur_.text);
          Advance();
          Advance();
          st->expression = Expression();
          return;
        }
        [[fallthrough]];
      case T_WORD:
      case T_STRING:
        st->kind = BSH_STMT_COMMAND;
        Words(&st->text);
        st->hasReference = st->text.find_first_of("$%") != std::string::npos;
        return;
      default:
        Fail();
    }
  }

  void Loop(BshStatement* st) {
    Expect(T_DO);
    Expect(T_SEP);
    List(&st->body, T_DONE, T_DONE);
    Expect(T_DONE);
  }

  std::unique_ptr<BshExpression> Condition() {
    std::unique_ptr<BshExpression> e;
    if (cur_.type == T_LBRACK) {
      Advance();
      e = Expression();
      Expect(T_RBRACK);
    } else if (cur_.type == T_TEST) {
      Advance();
      e = Expression();
    } else {
      Fail();
    }
    Expect(T_SEP);
    return e;
  }

  std::unique_ptr<BshExpression> Expression() {
    Nest nest(this);
    if (cur_.type == T_EXPR) {
      Advance();
      return Expression();
    }
    return Level(0);
  }

  // Binding levels from loosest: and/or, comparisons, plus/minus,
  // times/divided by; then prefix not and primaries.
  static int OperatorAt(int level, Tok t) {
    switch (level) {
      case 0:
        return t == T_AND ? BSH_EXPR_AND : t == T_OR ? BSH_EXPR_OR : 0;
      case 1:
        switch (t) {
          case T_EQ:
            return BSH_EXPR_EQ;
          case T_NE:
            return BSH_EXPR_NE;
          case T_LE:
            return BSH_EXPR_LE;
          case T_LT:
            return BSH_EXPR_LT;
          case T_GE:
            return BSH_EXPR_GE;
          case T_GT:
            return BSH_EXPR_GT;
          default:
            return 0;
        }
      case 2:
        return t == T_PLUS ? BSH_EXPR_PLUS : t == T_MINUS ? BSH_EXPR_MINUS : 0;
      default:
        return t == T_TIMES ? BSH_EXPR_TIMES : t == T_DIV ? BSH_EXPR_DIVIDE : 0;
    }
  }

  std::unique_ptr<BshExpression> Level(int level) {
    if (level > 3) return Unary();
    auto first = Level(level + 1);
    if (!OperatorAt(level, cur_.type)) return first;
    auto chain = std::make_unique<BshExpression>();
    chain->kind = BSH_EXPR_CHAIN;
    chain->first = std::move(first);
    while (const int op = OperatorAt(level, cur_.type)) {
      Advance();
      chain->rest.emplace_back(op, Level(level + 1));
    }
    return chain;
  }

  std::unique_ptr<BshExpression> Unary() {
    if (cur_.type != T_NOT) return Primary();
    Advance();
    auto e = std::make_unique<BshExpression>();
    e->kind = BSH_EXPR_NOT;
    e->first = Primary();
    return e;
  }

  std::unique_ptr<BshExpression> Primary() {
    if (IsWordToken(cur_.type)) {
      auto e = std::make_unique<BshExpression>();
      e->word.assign(cur_.text);
      e->plain = e->word.find_first_of("$%") == std::string::npos;
      // A plain word keeps its value; only its escapes ("\$", "\%") could
      // change it, and it has none.
      if (e->plain) e->value = BSH_TextToInt(e->word);
      Advance();
      return e;
    }
    if (cur_.type == T_BQUOTE) {
      Advance();
      auto e = Expression();
      Expect(T_BQUOTE);
      return e;
    }
    if (cur_.type == T_EXPR) return Expression();
    Fail();
  }

  Lexer lex_;
  Token cur_, next_;
  bool ahead_ = false;
  int depth_ = 0;
};

}  // namespace

namespace {

// The parser's message on one line with where it stopped: the line and
// column (both from 1) and that line of the text, so that a text typed,
// piped or sent by a page shows what went wrong.
std::string Located(std::string_view text, const SyntaxError& e) {
  size_t at = text.size();
  if (e.at && e.at >= text.data() && e.at <= text.data() + text.size())
    at = static_cast<size_t>(e.at - text.data());
  const size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  size_t line = 1;
  for (size_t i = 0; i < begin; ++i) line += text[i] == '\n';
  std::string shown;
  for (char c : text.substr(begin, std::min<size_t>(end - begin, 200)))
    shown += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return std::string(e.message) + " at line " + std::to_string(line) + ", column " +
         std::to_string(at - begin + 1) + ": " + shown + "\n";
}

}  // namespace

int BSH_ParseText(std::string_view text, std::vector<BshStatement>* list, std::string* message) {
  try {
    Parser(text).Text(list);
    return 1;
  } catch (const SyntaxError& e) {
    list->clear();
    *message = Located(text, e);
    return 0;
  }
}
