// The menu-bar language: its lexer (APPlex), the parser with its error
// recovery, and the error list. The parser collects item and menu
// definitions and the MENU_BAR, TOOL_BAR and POPUP_MENU name lists; the
// resolution (mb_resolve.cpp) turns them into a MenuBar.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "menubar/mb_internal.h"
#include "menubar/mb_menubar.h"

namespace {

// ---- the error list ----------------------------------------------------------

// At most 30 messages and "Too many errors", then the null end.
struct ErrorList {
  // Two slots more than the message limit: index 30 is for "Too many errors" and index 31 is never
  // written, so the list stays null-ended even when full.
  char* entries[MB_MAX_ERRORS + 2] = {};
  int size = 0;   // entries in use
  int count = 0;  // messages kept, "Too many errors" excluded
  // Set by the 31st message; from then on every message is dropped until the list is cleared.
  bool overflowed = false;
  int line = 1;  // the parser's current line
};

// There is one list for the whole process. A new parse clears it, so messages have to be read
// before the next parse starts.
ErrorList& Errors() {
  static ErrorList list;
  return list;
}

void AddEntry(const std::string& text) {
  ErrorList& list = Errors();
  // At size 30 one more entry still fits, the "Too many errors" line; at 31 the remaining slot
  // must stay null.
  if (list.size > MB_MAX_ERRORS) return;
  char* copy = strdup(text.c_str());
  if (copy == nullptr) return;
  list.entries[list.size++] = copy;
}

// ---- the lexer -------------------------------------------------------------------

enum Tok {
  // Also given, from then on, once a word has been too long.
  T_EOF,
  T_IDENT,
  T_STRING,
  T_PROGRAM,  // "AUTHOR" or "RUNTIME" in quotes
  T_LPAREN,
  T_RPAREN,
  T_CONDITION_NAME,
  T_MENU_BAR,
  T_TOOL_BAR,
  T_POPUP_MENU,
  T_MENU_ITEM,
  T_END,
  T_LABEL,
  T_MNEMONIC,
  T_HELP,
  T_STATUS_BAR_HELP,
  T_TOOL_BAR_BITMAP,
  T_CONDITION,
  T_CHECK_CONDITION,
  T_EXECUTE,
  T_SUB_ITEMS,
  T_SEPARATOR,
  T_PROGRAM_NAME,
  T_AND,
  T_OR,
  T_NOT,
  T_NO_RULE,  // a keyword that no rule accepts
};

struct Keyword {
  std::string_view text;
  Tok tok;
};
// Compared in exact case and before the condition names, so "label" in small letters is an
// ordinary identifier and not the LABEL keyword.
constexpr Keyword kKeywords[] = {
    {"MENU_BAR", T_MENU_BAR},
    {"TOOL_BAR", T_TOOL_BAR},
    {"POPUP_MENU", T_POPUP_MENU},
    {"MENU_ITEM", T_MENU_ITEM},
    {"END", T_END},
    {"LABEL", T_LABEL},
    {"MNEMONIC", T_MNEMONIC},
    {"HELP", T_HELP},
    {"STATUS_BAR_HELP", T_STATUS_BAR_HELP},
    {"TOOL_BAR_BITMAP", T_TOOL_BAR_BITMAP},
    {"CONDITION", T_CONDITION},
    {"CHECK_CONDITION", T_CHECK_CONDITION},
    {"EXECUTE", T_EXECUTE},
    {"SUB_ITEMS", T_SUB_ITEMS},
    {"SEPARATOR", T_SEPARATOR},
    {"PROGRAM_NAME", T_PROGRAM_NAME},
    {"AND", T_AND},
    {"OR", T_OR},
    {"NOT", T_NOT},
};

// Whether `c` continues an identifier. ASCII is answered here, as every
// locale classifies it; other bytes go to the library as before.
inline bool IdentChar(unsigned char c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  return std::isalnum(c) != 0;
}

// Unlike IdentChar it refuses digits. "9lives" gives an unknown-character error for the 9 and then
// the word "lives".
inline bool IdentStart(unsigned char c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
  return std::isalpha(c) != 0;
}

// A word of 99 characters passes and one of 100 ends the parse. Quoted strings have no such limit.
constexpr size_t kTokenMax = 99;  // identifiers and keywords hold at most this

// The line is the one the token starts on, so an error in a string that runs over several lines
// points at its opening quote.
struct Token {
  Tok tok = T_EOF;
  std::string text;
  int line = 1;
};

// Turns the text into tokens one call at a time, counting lines as it goes. The text is borrowed,
// not copied, and is bounded by its length alone, so it needs no closing null but must outlive the
// lexer.
class Lexer {
 public:
  Lexer(const char* text, size_t length, FILE* listing)
      : text_(text), length_(length), listing_(listing) {}

  // An overlong word puts nothing in the error list, so whoever asks whether the parse succeeded
  // has to test this as well.
  bool overflow() const { return overflow_; }
  int line() const { return line_; }

  Token Next() {
    Token t;
    for (;;) {
      // The end is final: every further call answers T_EOF again, so the parser's skipping loops
      // can rely on it to stop.
      if (overflow_ || pos_ >= length_) {
        t.tok = T_EOF;
        t.line = line_;
        return t;
      }
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '\n') {
        ++line_;
        ++pos_;
        continue;
      }
      // The pair counts as one line. A carriage return without a line feed is not white space here
      // and is reported as an unknown character.
      if (c == '\r' && pos_ + 1 < length_ && text_[pos_ + 1] == '\n') {
        ++line_;
        pos_ += 2;
        continue;
      }
      if (c == ' ' || c == '\t') {
        ++pos_;
        continue;
      }
      // Stops in front of the line feed, which the next round then counts.
      if (c == '#') {
        while (pos_ < length_ && text_[pos_] != '\n') ++pos_;
        continue;
      }
      t.line = line_;
      if (c == '(' || c == ')') {
        ++pos_;
        t.tok = c == '(' ? T_LPAREN : T_RPAREN;
        return t;
      }
      if (c == '"') return String();
      if (IdentStart(c)) return Word();
      // A high byte that the locale does not class as a letter is passed to the listing without an
      // error, so it does not prevent a bar by itself.
      if (c >= 0x80) {
        std::fputc(c, listing_);
        ++pos_;
        continue;
      }
      char message[40];
      std::snprintf(message, sizeof message, "Unknown character '%c'", c);
      AP_MenuBarErrorAt(message, line_);
      // The character is dropped and reading goes on, so one parse can report several of them.
      ++pos_;
    }
  }

 private:
  Token Word() {
    Token t;
    t.line = line_;
    size_t start = pos_;
    while (pos_ < length_ && IdentChar(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ - start > kTokenMax) {
      UT_Diagnostic("APPlex: %s\n", "Token buffer overflow");
      // The flag makes this T_EOF permanent. Without it the next call would go on with the text
      // after the word.
      overflow_ = true;
      t.tok = T_EOF;
      return t;
    }
    const std::string_view word(text_ + start, pos_ - start);
    t.text.assign(word);
    t.tok = T_IDENT;
    // The order decides what a word means: language keyword, then condition with a test, then
    // reserved condition word, and otherwise a plain identifier.
    for (const Keyword& k : kKeywords) {
      if (word == k.text) {
        t.tok = k.tok;
        return t;
      }
    }
    if (MB_FindConditionTest(t.text.c_str()) != nullptr) t.tok = T_CONDITION_NAME;
    else if (MB_IsConditionKeyword(t.text.c_str())) t.tok = T_NO_RULE;
    return t;
  }

  // A backslash gives the character after it, whatever it is; the first
  // quote not taken that way ends the string.
  Token String() {
    // The characters a"b are written "a\"b". A backslash before n gives the letter n, not a line
    // end, since no letter has a special meaning.
    Token t;
    t.line = line_;
    ++pos_;
    bool closed = false;
    while (pos_ < length_) {
      // The plain run up to the next quote, backslash or line end is taken
      // whole.
      size_t run = pos_;
      while (run < length_ && text_[run] != '"' && text_[run] != '\\' && text_[run] != '\n') ++run;
      t.text.append(text_ + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= length_) break;
      char c = text_[pos_++];
      // A backslash that is the very last character has nothing to take; it is kept as text and
      // the string is then reported as unterminated.
      if (c == '\\' && pos_ < length_) {
        c = text_[pos_++];
        if (c == '\n') ++line_;
        t.text.push_back(c);
        continue;
      }
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\n') ++line_;
      t.text.push_back(c);
    }
    // The token is returned all the same, so the parser carries on, but the listed error already
    // rules out a bar.
    if (!closed) AP_MenuBarErrorAt("Unterminated quoted string", t.line);
    // AUTHOR and RUNTIME, in any letter case, become a token of their own. Names and text values
    // do not accept it, so a label "Author" is a syntax error.
    t.tok = T_STRING;
    // Both words are six letters or more; a shorter text (up to its first
    // null) cannot be either.
    if (t.text.size() >= 6 &&
        (strcasecmp(t.text.c_str(), "AUTHOR") == 0 || strcasecmp(t.text.c_str(), "RUNTIME") == 0))
      t.tok = T_PROGRAM;
    return t;
  }

  // Borrowed from the caller.
  const char* text_;
  size_t length_;
  // Opened and closed by the caller, and never null: standard error stands in when no listing is
  // named.
  FILE* listing_;
  size_t pos_ = 0;
  int line_ = 1;
  bool overflow_ = false;
};

// ---- the parser --------------------------------------------------------------------

bool StartsDefinition(Tok t) {
  // These tokens begin something new, so recovery after an error stops at them in order not to
  // swallow the next definition.
  return t == T_MENU_BAR || t == T_TOOL_BAR || t == T_POPUP_MENU || t == T_MENU_ITEM;
}

bool IsAttribute(Tok t) {
  return t == T_LABEL || t == T_MNEMONIC || t == T_HELP || t == T_STATUS_BAR_HELP ||
         t == T_TOOL_BAR_BITMAP || t == T_CONDITION || t == T_CHECK_CONDITION;
}

std::string Quoted(const char* format, const std::string& a) {
  // The two characters of %s are counted but replaced, so the buffer is always long enough. For
  // "Menu \"%s\" already exists" and Edit it is 24 + 4 + 1 = 29 bytes, of which 27 are used.
  std::vector<char> buffer(std::strlen(format) + a.size() + 1);
  std::snprintf(buffer.data(), buffer.size(), format, a.c_str());
  return buffer.data();
}

std::string Quoted2(const char* format, const std::string& a, const std::string& b) {
  // The same sizing for a format with two %s.
  std::vector<char> buffer(std::strlen(format) + a.size() + b.size() + 1);
  std::snprintf(buffer.data(), buffer.size(), format, a.c_str(), b.c_str());
  return buffer.data();
}

// A recursive-descent parser with one token of look-ahead. Each rule starts with its first token
// in tok_ and leaves the first token after it there. Errors are listed and parsing resumes at a
// later END or definition, so that one run reports as many problems as it can.
class Parser {
 public:
  // Reads the first token at once, since every rule expects tok_ to be filled.
  Parser(Lexer& lexer, mb::ParseResult& out) : lexer_(lexer), out_(out) { Advance(); }

  void File() {
    // The header is optional, and its value is checked but not stored.
    if (tok_.tok == T_PROGRAM_NAME) {
      Advance();
      if (tok_.tok == T_PROGRAM) {
        Advance();
      } else if (tok_.tok == T_STRING || tok_.tok == T_IDENT) {
        Error("Expected PROGRAM_NAME [Runtime or Author]");
        // A wrong value is skipped as if it had been right. After a syntax error the token is kept
        // instead, so a MENU_BAR straight after PROGRAM_NAME is still read as a definition.
        Advance();
      } else if (!SyntaxError()) {
        return;
      }
    }
    while (tok_.tok != T_EOF && !stopped_) Definition();
    // The resolution works without tokens; its messages without a line of their own are given this
    // last one.
    out_.endLine = lexer_.line();
  }

 private:
  void Advance() {
    tok_ = lexer_.Next();
    // Keeps AP_MenuBarError, which takes no line, at the token being looked at.
    Errors().line = tok_.line;
  }

  void Error(const std::string& text) { AP_MenuBarErrorAt(text.c_str(), tok_.line); }

  // Reports a syntax error; false when it stands at the end of the text,
  // which stops the parse.
  bool SyntaxError() {
    // The offending token is not consumed; the caller decides how far to skip.
    Error("Syntax error");
    if (tok_.tok == T_EOF) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  // Discards input up to and including the next END; false at the end of
  // the text.
  bool SkipPastEnd() {
    while (tok_.tok != T_EOF && tok_.tok != T_END) Advance();
    if (tok_.tok == T_EOF) {
      stopped_ = true;
      return false;
    }
    Advance();
    return true;
  }

  void Definition() {
    switch (tok_.tok) {
      case T_MENU_BAR:
      case T_TOOL_BAR:
      case T_POPUP_MENU:
        Structure();
        return;
      case T_MENU_ITEM:
        MenuItem();
        return;
      default:
        break;
    }
    if (!SyntaxError()) return;
    // Up to the definition's END, or the stray token alone when a new
    // definition follows first.
    while (tok_.tok != T_EOF && tok_.tok != T_END && !StartsDefinition(tok_.tok)) Advance();
    // This also consumes an END that was itself the stray token. Without it the loop in File would
    // meet the same token forever.
    if (tok_.tok == T_END) Advance();
    Error("Expected MENU_BAR or MENU_ITEM definition");
    if (tok_.tok == T_EOF) stopped_ = true;
  }

  // One or more names; false (after a syntax error) when none could be read.
  bool Names(std::vector<mb::NameRef>& names) {
    bool any = false;
    for (;;) {
      // The bare keyword SEPARATOR and the quoted name "SEPARATOR" end up as the same name, the
      // one the native build draws as a line. Repeated names are kept, in order.
      if (tok_.tok == T_STRING || tok_.tok == T_SEPARATOR) {
        names.push_back(
            {tok_.tok == T_SEPARATOR ? std::string("SEPARATOR") : std::move(tok_.text), tok_.line});
      } else if (tok_.tok == T_IDENT) {
        // The word is used as if quoted, which avoids follow-up errors; the message alone already
        // prevents a bar.
        Error("Expected quoted string for Name");
        names.push_back({tok_.text, tok_.line});
      } else {
        break;
      }
      any = true;
      Advance();
    }
    // Reports but skips nothing. The caller sees from stopped_ whether there is text left to
    // recover in.
    if (!any) SyntaxError();
    return any;
  }

  // END closing a name list; "Missing END" when it is not there.
  void ClosingEnd() {
    if (tok_.tok == T_END) {
      Advance();
      return;
    }
    if (!SyntaxError()) {
      Error("Missing END");
      return;
    }
    // When the next definition has already begun, its tokens are kept for File; otherwise
    // everything up to the next END is given up.
    if (!StartsDefinition(tok_.tok)) SkipPastEnd();
    Error("Missing END");
  }

  void Structure() {
    Tok kind = tok_.tok;
    Advance();
    std::vector<mb::NameRef> names;
    if (!Names(names)) {
      if (stopped_) return;
      // The list could not be read: discard up to the structure's END.
      SkipPastEnd();
      return;
    }
    ClosingEnd();
    // Checked only after the list has been read, so that a duplicate is fully consumed. The first
    // list of each kind is the one kept.
    bool* seen = kind == T_MENU_BAR   ? &out_.hasMenuBar
                 : kind == T_TOOL_BAR ? &out_.hasToolBar
                                      : &out_.hasPopup;
    if (*seen) {
      AP_MenuBarErrorAt(kind == T_MENU_BAR   ? "Multiple MENU_BAR structures are not allowed"
                        : kind == T_TOOL_BAR ? "Multiple TOOL_BAR structures are not allowed"
                                             : "Multiple POPUP_MENU structures are not allowed",
                        names.front().line);
      return;
    }
    *seen = true;
    (kind == T_MENU_BAR ? out_.menuBar : kind == T_TOOL_BAR ? out_.toolBar : out_.popup) =
        std::move(names);
  }

  // A text attribute's value: a quoted string, or an identifier taken with
  // an error; false (after a syntax error) otherwise.
  bool Text(const char* what, std::string* value) {
    if (tok_.tok == T_STRING) {
      *value = std::move(tok_.text);
    } else if (tok_.tok == T_IDENT) {
      Error(std::string("Expected quoted string for ") + what);
      *value = std::move(tok_.text);
    } else {
      SyntaxError();
      return false;
    }
    Advance();
    return true;
  }

  // ---- conditions: AND and OR alike, left to right; NOT binds tighter.
  MenuCondition* Expression(bool* ok) {
    // Operators are joined as they come: A OR B AND C becomes (A OR B) AND C, and NOT A OR B
    // becomes (NOT A) OR B. Parentheses are needed for any other grouping.
    MenuCondition* left = Unary(ok);
    while (*ok && (tok_.tok == T_AND || tok_.tok == T_OR)) {
      int kind = tok_.tok == T_AND ? MB_COND_AND : MB_COND_OR;
      Advance();
      MenuCondition* right = Unary(ok);
      // Neither operand has been put into a tree yet, so both are freed here; the caller gets null
      // together with *ok false.
      if (!*ok) {
        MB_FreeCondition(left);
        MB_FreeCondition(right);
        return nullptr;
      }
      MenuCondition* joined = MB_MakeCondition(kind, nullptr, left, right);
      // A node that could not be made has not taken its operands, so they are still to be freed
      // here.
      if (joined == nullptr) {
        MB_FreeCondition(left);
        MB_FreeCondition(right);
      }
      left = joined;
    }
    return left;
  }

  MenuCondition* Unary(bool* ok) {
    // Each NOT and each opening parenthesis adds a level. The limit keeps a long run of them from
    // exhausting the stack, and every way out lowers the counter again.
    if (++depth_ > MB_MAX_DEPTH) {
      // Nesting beyond any real condition: refuse rather than recurse on.
      --depth_;
      *ok = false;
      SyntaxError();
      return nullptr;
    }
    MenuCondition* result = nullptr;
    switch (tok_.tok) {
      case T_NOT: {
        Advance();
        // Calls itself and not Expression, so NOT covers just the next operand; NOT NOT A works as
        // well.
        MenuCondition* operand = Unary(ok);
        if (*ok) {
          result = MB_MakeCondition(MB_COND_NOT, nullptr, operand, nullptr);
          if (result == nullptr) MB_FreeCondition(operand);
        }
        break;
      }
      case T_LPAREN:
        Advance();
        result = Expression(ok);
        if (*ok) {
          // A missing parenthesis is reported, but the inner expression is kept and parsing goes
          // on from the current token.
          if (tok_.tok == T_RPAREN) Advance();
          else Error("Missing right paren");
        }
        break;
      case T_CONDITION_NAME:
        result = MB_MakeCondition(MB_COND_LEAF, MB_FindConditionTest(tok_.text.c_str()), nullptr,
                                  nullptr);
        Advance();
        break;
      case T_STRING:
      case T_IDENT:
        // The result stays null while *ok stays true: the word is skipped and the rest of the
        // expression is still checked. The null operand never reaches a finished bar, because the
        // error is listed.
        Error(Quoted("Unknown CONDITION \"%s\"", tok_.text));
        Advance();
        break;
      default:
        *ok = false;
        // The token is left in place, since it may well be the next attribute or EXECUTE.
        SyntaxError();
        break;
    }
    --depth_;
    return result;
  }

  // One attribute into the definition; false after an error that ends the
  // attribute list.
  bool Attribute(mb::Definition& d) {
    // Kept because the keyword is consumed before its value is read. The caller has already
    // checked it with IsAttribute.
    Tok kind = tok_.tok;
    Advance();
    std::string value;
    switch (kind) {
      case T_LABEL:
        if (!Text("LABEL", &value)) return false;
        // Giving an attribute twice is an error. The message shows both texts, so it is built
        // before the new one replaces the old.
        if (d.hasLabel) Error(Quoted2("Overwrite LABEL\"%s\" with \"%s\"", d.label, value));
        d.label = std::move(value);
        d.hasLabel = true;
        return true;
      case T_MNEMONIC:
        if (!Text("MNEMONIC", &value)) return false;
        if (d.hasMnemonic)
          Error(Quoted2("Overwrite MNEMONICS\"%s\" with \"%s\"", d.mnemonic, value));
        d.mnemonic = std::move(value);
        d.hasMnemonic = true;
        return true;
      case T_HELP:
        if (!Text("HELP", &value)) return false;
        if (d.hasHelp) Error(Quoted2("Overwrite HELP \"%s\" with \"%s\"", d.help, value));
        d.help = std::move(value);
        d.hasHelp = true;
        return true;
      case T_STATUS_BAR_HELP:
        if (!Text("STATUS_BAR_HELP", &value)) return false;
        if (d.hasStatus)
          Error(Quoted2("Overwrite STATUS_BAR_HELP\"%s\" with \"%s\"", d.statusHelp, value));
        d.statusHelp = std::move(value);
        d.hasStatus = true;
        return true;
      case T_TOOL_BAR_BITMAP: {
        if (!Text("TOOL_BAR_BITMAP", &value)) return false;
        char* expanded = nullptr;
        // Variables in the bitmap's name are expanded here. If that fails, the text as written is
        // kept and the error is listed.
        if (UT_ExpandVariables(value.c_str(), nullptr, &expanded) != 0 || expanded == nullptr) {
          std::free(expanded);
          Error("Can't allocate memory!");
        } else {
          value = expanded;
          std::free(expanded);
        }
        // Comes after the expansion, so the message shows both names in expanded form.
        if (d.hasBitmap)
          Error(Quoted2("Overwrite TOOL_BAR_BITMAP_FILE\"%s\" with \"%s\"", d.bitmap, value));
        d.bitmap = std::move(value);
        d.hasBitmap = true;
        return true;
      }
      default: {  // CONDITION, CHECK_CONDITION
        bool ok = true;
        MenuCondition* tree = Expression(&ok);
        if (!ok) {
          MB_FreeCondition(tree);
          if (!stopped_) Error("Can't get Expression for CONDITION");
          // A bad expression does not end the attribute list unless the text has ended: the
          // offending token is still current and MenuItem looks at it next.
          return !stopped_;
        }
        // One closing parenthesis too many, as in (A)), is reported and consumed; otherwise
        // MenuItem would report it again as a syntax error.
        if (tok_.tok == T_RPAREN) {
          Error("Missing left paren");
          Advance();
        }
        MenuCondition*& slot = kind == T_CONDITION ? d.condition : d.checkCondition;
        if (slot != nullptr) Error("Overwrite CONDITIONS with new CONDITIONS");
        // The definition owns its trees, so the replaced one is freed before the slot takes the
        // new one.
        MB_FreeCondition(slot);
        slot = tree;
        return true;
      }
    }
  }

  void MenuItem() {
    Advance();
    // Held by a unique_ptr so that each early return below drops the definition and its condition
    // trees; Store alone lets go of it.
    auto d = std::make_unique<mb::Definition>();
    // The line of the name, used later when Store rejects the definition.
    d->line = tok_.line;
    if (tok_.tok == T_STRING) {
      d->name = std::move(tok_.text);
    } else if (tok_.tok == T_IDENT) {
      Error("Expected quoted string for Name");
      d->name = std::move(tok_.text);
    } else {
      if (!SyntaxError()) return;
      if (SkipPastEnd()) Error("Invalid MENU_ITEM");
      return;
    }
    Advance();
    // Counted because SUB_ITEMS is accepted only after at least one attribute, and because the
    // message for a missing body depends on it.
    int attributes = 0;
    while (IsAttribute(tok_.tok)) {
      if (!Attribute(*d)) {
        // The syntax error is reported; the definition is dropped.
        if (!stopped_) SkipPastEnd();
        return;
      }
      ++attributes;
    }
    if (tok_.tok == T_EXECUTE) {
      Advance();
      if (!Text("EXECUTE", &d->execute)) {
        if (stopped_) return;
        if (SkipPastEnd()) Error("Missing END");
        return;
      }
      if (!ItemEnd()) return;
      Store(std::move(d));
      return;
    }
    // A menu has two ENDs, one for the name list and one for the menu itself, as in MENU_ITEM
    // "File" LABEL "&File" SUB_ITEMS "Open" "Exit" END END.
    if (tok_.tok == T_SUB_ITEMS && attributes > 0) {
      Advance();
      d->isMenu = true;
      if (!Names(d->subItems)) {
        if (stopped_) return;
        SkipPastEnd();
        // The skip went past the list's END; the menu's own END may follow directly and would
        // otherwise be taken for a stray token.
        if (!stopped_ && tok_.tok == T_END) Advance();
        return;
      }
      if (tok_.tok == T_END) {
        Advance();
      } else {
        if (!SyntaxError()) return;
        // Nothing is skipped here: the unexpected token stays for ItemEnd, which does the
        // recovery.
        Error("Missing END");
      }
      if (!ItemEnd()) return;
      Store(std::move(d));
      return;
    }
    if (!SyntaxError()) return;
    if (SkipPastEnd())
      Error(attributes > 0 ? "Missing EXECUTE or SUB_ITEMS" : "Missing EXECUTE or NAMELIST");
  }

  // The END closing an item or menu; false when the text ended instead.
  bool ItemEnd() {
    if (tok_.tok == T_END) {
      Advance();
      return true;
    }
    if (!SyntaxError()) return false;
    // As in ClosingEnd, a definition that has already begun is not skipped. The item is then still
    // stored, so a duplicate name or missing label is reported too.
    if (!StartsDefinition(tok_.tok)) SkipPastEnd();
    Error("Missing END");
    return !stopped_;
  }

  // Stores an item or menu definition: it needs a LABEL, and its name may
  // not be taken by another definition (the one of its own kind is named
  // first).
  void Store(std::unique_ptr<mb::Definition> d) {
    // Asks whether a LABEL was given, not whether it has text: LABEL "" is accepted.
    if (!d->hasLabel) {
      const char* text = d->isMenu ? "Menu Item \"%s\" has no TITLE" : "Menu Item \"%s\" has no LABEL";
      AP_MenuBarErrorAt(Quoted(text, d->name).c_str(), d->line);
      return;
    }
    auto& own = d->isMenu ? out_.menus : out_.items;
    auto& other = d->isMenu ? out_.items : out_.menus;
    const char* ownTaken = d->isMenu ? "Menu \"%s\" already exists" : "Sub item \"%s\" already exists";
    const char* otherTaken = d->isMenu ? "Sub item \"%s\" already exists" : "Menu \"%s\" already exists";
    // Items and menus are kept in two maps but share one set of names, so both are searched. The
    // first definition of a name is the one kept.
    if (own.count(d->name) != 0 || other.count(d->name) != 0) {
      AP_MenuBarErrorAt(Quoted(own.count(d->name) != 0 ? ownTaken : otherTaken, d->name).c_str(),
                        d->line);
      return;
    }
    std::string name = d->name;
    // Ownership passes to the map, and the destructor of ParseResult deletes the definition.
    own[name] = d.release();
  }

  Lexer& lexer_;
  mb::ParseResult& out_;
  Token tok_;
  // Set when the text ends inside a rule. It ends the loop in File and tells the callers not to
  // try to recover.
  bool stopped_ = false;
  int depth_ = 0;
};

}  // namespace

// ---- the error list ----------------------------------------------------------

const char* const* AP_GetMenuBarErrorList(void) {
  // The array and its texts belong to the list: they are valid until the next clear or parse and
  // are not for the caller to free.
  return Errors().entries;
}

int AP_MenuBarErrorCount(void) {
  // Counts entries, the "Too many errors" line included, so the highest answer is 31.
  return Errors().size;
}

void AP_ClearMenuBarErrorList(void) {
  ErrorList& list = Errors();
  for (int i = 0; i < list.size; ++i) {
    std::free(list.entries[i]);
    // The cleared slots also keep the shorter list that may follow null-ended.
    list.entries[i] = nullptr;
  }
  list.size = 0;
  list.count = 0;
  list.overflowed = false;
}

void AP_MenuBarErrorAt(const char* text, int line) {
  ErrorList& list = Errors();
  if (list.overflowed) return;
  // The 31st message is not shown itself; the "Too many errors" entry takes its place.
  if (list.count >= MB_MAX_ERRORS) {
    list.overflowed = true;
    AddEntry("***Too many errors***");
    return;
  }
  ++list.count;
  AddEntry("***" + std::string(text ? text : "") + " at line " + std::to_string(line) + "***");
}

void AP_MenuBarError(const char* text) {
  AP_MenuBarErrorAt(text, Errors().line);
}

// ---- parsing ---------------------------------------------------------------------

MenuBar* AP_ParseMenuBarFromString(const char* text, size_t length, const char* listing) {
  AP_ClearMenuBarErrorList();
  Errors().line = 1;
  FILE* out = stderr;
  if (listing != nullptr) {
    // An existing listing file is emptied. One that cannot be opened ends the call before any
    // parsing.
    out = std::fopen(listing, "w");
    if (out == nullptr) {
      AP_MenuBarError(
          Quoted("[AP_ParseMenuBarFromString] *** Can't open \"%s\"\n", listing).c_str());
      return nullptr;
    }
  }
  // A null text is parsed as an empty one.
  if (text == nullptr) length = 0;
  MenuBar* bar = nullptr;
  {
    // The block ends the life of the definitions before the result is judged, so a bar must hold
    // copies and no pointers into them.
    Lexer lexer(text, length, out);
    mb::ParseResult parsed;
    Parser parser(lexer, parsed);
    parser.File();
    Errors().line = parsed.endLine;
    // Resolution runs only on a text without errors. The overflow is tested apart because it is
    // not in the list.
    if (!lexer.overflow() && AP_MenuBarErrorCount() == 0) bar = mb::Resolve(parsed);
  }
  if (out != stderr) std::fclose(out);
  // The resolution can list errors and still return a bar. It is freed here without a release
  // callback, as no native menu has been built from it yet.
  if (bar != nullptr && AP_MenuBarErrorCount() != 0) {
    AP_FreeMenuBar(bar);
    bar = nullptr;
  }
  return bar;
}

MenuBar* AP_ParseMenuBar(const char* path, const char* listing, int* status) {
  struct stat st{};
  // Without a file *status becomes 0. Success never sets it to 1, so the caller has to do so
  // beforehand, as AP_OpenMenuBarLibrary does.
  if (path == nullptr || stat(path, &st) != 0) {
    if (path != nullptr && errno != ENOENT && errno != ENOTDIR)
      UT_Diagnostic("***[AP_ParseMenuBar]: %s\n", std::strerror(errno));
    if (status) *status = 0;
    return nullptr;
  }
  if (st.st_size == 0) {
    if (status) *status = 0;
    return nullptr;
  }
  AP_ClearMenuBarErrorList();
  // Opened in binary so that the bytes read match the size from stat; the lexer deals with
  // carriage returns itself.
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    AP_MenuBarError(Quoted("***[AP_ParseMenuBar] Can't open \"%s\"\n", path).c_str());
    return nullptr;
  }
  std::string text;
  // The size comes from the file, so the allocation may fail. The exception is caught here to
  // close the file and turn it into a listed error.
  try {
    text.resize(static_cast<size_t>(st.st_size));
  } catch (...) {
    std::fclose(in);
    AP_MenuBarError("Can't allocate buffer for menu parsing!\n");
    return nullptr;
  }
  size_t got = std::fread(text.data(), 1, text.size(), in);
  std::fclose(in);
  // A short read counts as a failure, so a cut-off text is never parsed as if it were whole.
  if (got != text.size()) {
    AP_MenuBarError(Quoted("***[AP_ParseMenuBar] Can't read \"%s\"\n", path).c_str());
    return nullptr;
  }
  MenuBar* bar = AP_ParseMenuBarFromString(text.data(), text.size(), listing);
  // No bar and no message, as after an overlong word: 0 tells the caller that there is no list to
  // show.
  if (bar == nullptr && AP_MenuBarErrorCount() == 0 && status) *status = 0;
  return bar;
}
