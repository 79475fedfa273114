// Running command texts: contexts with their built-ins and variables, the
// run record shared by every entry (trust, nesting, the deferred exit),
// expansion, splitting and the execution of statement trees.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <unordered_map>

#include "bsh/bsh.h"
#include "bsh/bsh_internal.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"

namespace {

// The is_transparent member, together with std::equal_to<>, lets find take a std::string_view
// directly, so looking up a name builds no temporary std::string.
struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

struct Builtin {
  std::string word;
  ZXCommandEntry entry;  // entry.word points into word
};

}  // namespace

struct BshContext {
  // The stable place matters because Builtin::entry.word and the keys of firstBuiltin point into
  // the element's own string, and a short string may keep its characters inside the object itself.
  std::deque<Builtin> builtins;  // a deque keeps the words in place as it grows
  // Keys and values both point into builtins, so an element must not be removed or moved while the
  // map is in use.
  std::unordered_map<std::string_view, const ZXCommandEntry*, Hash, std::equal_to<>> firstBuiltin;
  // The map holds raw pointers that it owns; erasing an entry without FreeVariable would leak the
  // variable.
  std::unordered_map<std::string, BshVariable*, Hash, std::equal_to<>> variables;
};

namespace {

// The runs in progress on this (the user-interface) thread.
struct RunRecord {
  int depth = 0;
  int restrictedDepth = 0;
  // Meaningful only while depth is above 0; BSH_GetTrust reports full trust outside a run.
  int trust = BSH_TRUST_FULL;
  BSH_ExitFunction exit = nullptr;
  int exitMode = 0, exitKind = 0;
  // Polled between statements and loop passes, so a pending exit unwinds the statement tree
  // without cutting off the handler that asked for it.
  bool exitPending = false;
  // Steps left of the budget (-1: no budget) and whether it was spent.
  long stepsLeft = -1;
  bool budgetSpent = false;
};

RunRecord g_run;
// One entry per run in progress: the trust around it, and whether it counts
// toward the restricted nesting.
struct RunEntry {
  int savedTrust;
  bool counted;
};
// Grows and shrinks in step with g_run.depth, so the back entry belongs to the innermost run.
std::vector<RunEntry> g_entries;

// A space follows each word, the last included: "echo a b" prints "a b " and a newline.
int Echo(BshContext*, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::fputs(argv[i], stdout);
    std::fputc(' ', stdout);
  }
  std::fputc('\n', stdout);
  return 1;
}

const char* const kEnvironment[] = {
    "PICTORA",         "PICTORA_AUTHOR", "PICTORA_BACKUP",  "PICTORA_BASICSCRIPT",
    "PICTORA_BROWSER", "PICTORA_CURSOR", "PICTORA_EDITOR",  "PICTORA_FONT",
    "PICTORA_ICON",    "PICTORA_PREF",   "PICTORA_PROFILE", "PICTORA_REDLINE",
    "PICTORA_RUNTIME", "PICTORA_SYMBOL"};

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The strings come from strdup or malloc and the struct from new, hence the two ways of freeing. A
// null name or value is allowed, which BSH_SetVariable relies on when a copy fails.
void FreeVariable(BshVariable* v) {
  std::free(v->name);
  std::free(v->value);
  delete v;
}

// Splits an expanded command text into words in one block: a word that
// begins with a double quote runs to the next unescaped double quote, with
// "\\" giving one backslash and "\"" a quote; any other word runs to the
// next white space.
class Words {
 public:
  void Split(std::string_view text) {
    // Word starts are kept as offsets because buffer_ may reallocate while it grows; they become
    // pointers only after the last character is in.
    buffer_.clear();
    starts_.clear();
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
      while (i < n && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
      if (i >= n) break;
      starts_.push_back(buffer_.size());
      // A quote counts only at the start of a word, and the closing quote ends the word even
      // without white space after it: "a"b gives the words a and b, while a"b stays one word. A
      // pair of quotes with nothing between gives an empty word.
      if (text[i] == '"') {
        for (++i; i < n && text[i] != '"'; ++i) {
          // A backslash before another character is kept as an ordinary character.
          if (text[i] == '\\' && i + 1 < n && (text[i + 1] == '\\' || text[i + 1] == '"')) ++i;
          buffer_.push_back(text[i]);
        }
        // Without a closing quote the word has run to the end of the text, and there is nothing to
        // step over.
        if (i < n) ++i;
      } else {
        while (i < n && !IsSpace(static_cast<unsigned char>(text[i]))) buffer_.push_back(text[i++]);
      }
      buffer_.push_back('\0');
    }
    // The extra slot holds the closing null pointer, as in the argv of main, so argv exists even
    // when there are no words.
    argv_.resize(starts_.size() + 1);
    for (size_t k = 0; k < starts_.size(); ++k) argv_[k] = buffer_.data() + starts_[k];
    argv_.back() = nullptr;
  }
  int Count() const { return static_cast<int>(starts_.size()); }
  char** Argv() { return argv_.data(); }

 private:
  std::vector<char> buffer_;
  std::vector<size_t> starts_;
  std::vector<char*> argv_;
};

class Runner {
 public:
  Runner(BshContext* context, bool restricted) : ctx_(context), restricted_(restricted) {}

  // The result is that of the last statement run, or 1 when none ran. The pending exit is tested
  // before the budget, so stopping for an exit costs no step.
  int List(const std::vector<BshStatement>& list) {
    int result = 1;
    for (const BshStatement& st : list) {
      if (g_run.exitPending || !Step()) break;
      result = Statement(st);
    }
    return result;
  }

 private:
  // Takes one step of the budget: false once it is spent.
  static bool Step() {
    if (g_run.stepsLeft < 0) return true;
    // A budget of 3 lets three steps through, counting down to 0; the fourth call is the one that
    // fails and sets budgetSpent. The count lives in g_run, so nested runs draw on the same
    // budget.
    if (g_run.stepsLeft == 0) {
      g_run.budgetSpent = true;
      return false;
    }
    --g_run.stepsLeft;
    return true;
  }

  int Statement(const BshStatement& st) {
    switch (st.kind) {
      case BSH_STMT_COMMAND:
        return Command(st);
      case BSH_STMT_ASSIGN:
        return Assign(st.name, Eval(*st.expression));
      default:
        break;
    }
    int result = 1;
    switch (st.form) {
      case BSH_FORM_IF:
        if (Eval(*st.expression)) return List(st.body);
        return st.hasElse ? List(st.elseBody) : 1;
      // The test takes a step of its own, so a loop with an empty body also ends when the budget
      // runs out. The result is 1 if the body never ran.
      case BSH_FORM_WHILE:
        while (!g_run.exitPending && Step() && Eval(*st.expression)) result = List(st.body);
        return result;
      // The body runs before the first test, and the loop ends once the expression is nonzero.
      // With an exit pending the expression is not evaluated again.
      case BSH_FORM_UNTIL:
        do {
          result = List(st.body);
        } while (!g_run.exitPending && Step() && !Eval(*st.expression));
        return result;
      default:
        return For(st);
    }
  }

  // The word list as scanned, cut at every white-space character.
  int For(const BshStatement& st) {
    int result = 1;
    // The text is not passed through BSH_ExpandVariables and quotes have no effect here: a "b c"
    // gives the three pieces a, "b and c".
    const std::string& t = st.text;
    size_t i = 0;
    while (i < t.size() && !g_run.exitPending && Step()) {
      while (i < t.size() && IsSpace(static_cast<unsigned char>(t[i]))) ++i;
      if (i >= t.size()) break;
      size_t j = i;
      while (j < t.size() && !IsSpace(static_cast<unsigned char>(t[j]))) ++j;
      const std::string piece = t.substr(i, j - i);
      // If the variable cannot be set, the loop ends with the result of the pass before. After a
      // normal end the variable keeps the last piece.
      if (!BSH_SetVariable(ctx_, st.name.c_str(), piece.c_str())) break;
      result = List(st.body);
      i = j;
    }
    return result;
  }

  int Assign(const std::string& name, int value) {
    // The longest value, -2147483648, needs 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return BSH_SetVariable(ctx_, name.c_str(), text);
  }

  int Command(const BshStatement& st) {
    std::string expanded;
    std::string_view text = st.text;
    // Expansion comes before splitting, so an unquoted value with spaces becomes several words,
    // and the command word itself may come from a variable. In a restricted run references stay as
    // written.
    if (st.hasReference) {
      BSH_ExpandVariables(ctx_, st.text, !restricted_, &expanded);
      text = expanded;
    }
    Words words;
    words.Split(text);
    // A text that expands to nothing, such as a lone reference to an unset variable, counts as
    // failed.
    if (words.Count() == 0) return 0;
    const ZXCommandEntry* e = BSH_FindBuiltin(ctx_, words.Argv()[0]);
    if (!e) {
      // A word that names no command fails, and says so.
      UT_Diagnostic("[BSH_RunCommandStatement] ***unknown command: %s***\n", words.Argv()[0]);
      return 0;
    }
    // The trust test comes before the gate, so the gate is not asked about commands a restricted
    // run may not use.
    if (restricted_ && e->trust != BSH_TRUST_RESTRICTED) {
      UT_Diagnostic("[BSH_RunCommandStatement] ***Command not allowed here: %s***\n", e->word);
      return 0;
    }
    if (BSH_GateRefuses(e)) return 0;
    // The argument strings live in the local Words object and end with this call; a handler that
    // needs one later must copy it.
    return e->handler(ctx_, words.Count(), words.Argv()) != 0;
  }

  int Word(const BshExpression& e) {
    if (e.plain) return e.value;
    std::string expanded;
    // Substitution is unconditional because expressions occur only in assignments and control
    // forms, which BSH_RunEntered turns away in a restricted run.
    BSH_ExpandVariables(ctx_, e.word, true, &expanded);
    return BSH_TextToInt(expanded);
  }

  // Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
  static int Wrap(long long v) { return static_cast<int>(static_cast<unsigned>(v)); }

  int Eval(const BshExpression& e) {
    switch (e.kind) {
      case BSH_EXPR_WORD:
        return Word(e);
      case BSH_EXPR_NOT:
        return Eval(*e.first) == 0;
      case BSH_EXPR_CHAIN:
        break;
      default:
        return 0;
    }
    // Operands are folded strictly from left to right, so 7 - 2 - 1 in one chain is (7 - 2) - 1 =
    // 4; precedence comes only from how chains are nested in the tree.
    int v = Eval(*e.first);
    for (const auto& [op, operand] : e.rest) {
      if (op == BSH_EXPR_AND) {
        // A zero on the left skips the right operand; otherwise the right value is passed on
        // unchanged, so 1 AND 5 gives 5.
        v = v == 0 ? 0 : Eval(*operand);
        continue;
      }
      if (op == BSH_EXPR_OR) {
        // A nonzero left side gives 1 and skips the right operand, so 5 OR 0 gives 1, but 0 OR 5
        // gives 5.
        v = v != 0 ? 1 : Eval(*operand);
        continue;
      }
      // The operands are widened first so that the product of two 32-bit values still fits before
      // Wrap cuts it.
      const long long a = v, b = Eval(*operand);
      switch (op) {
        case BSH_EXPR_EQ:
          v = a == b;
          break;
        case BSH_EXPR_NE:
          v = a != b;
          break;
        case BSH_EXPR_LE:
          v = a <= b;
          break;
        case BSH_EXPR_LT:
          v = a < b;
          break;
        case BSH_EXPR_GE:
          v = a >= b;
          break;
        case BSH_EXPR_GT:
          v = a > b;
          break;
        // 32-bit arithmetic that wraps instead of overflowing.
        case BSH_EXPR_PLUS:
          v = Wrap(a + b);
          break;
        case BSH_EXPR_MINUS:
          v = Wrap(a - b);
          break;
        case BSH_EXPR_TIMES:
          v = Wrap(a * b);
          break;
        default:
          // Dividing by zero yields 0 instead of trapping. The wide division also covers
          // -2147483648 / -1, whose quotient 2147483648 wraps back to -2147483648.
          v = b == 0 ? 0 : Wrap(a / b);
          break;
      }
    }
    return v;
  }

  BshContext* ctx_;
  bool restricted_;
};

bool CommandsOnly(const std::vector<BshStatement>& list) {
  for (const BshStatement& st : list)
    if (st.kind != BSH_STMT_COMMAND) return false;
  return true;
}

// Leaves a run on every way out of BSH_RunWithTrust.
struct RunScope {
  ~RunScope() { BSH_LeaveRun(); }
};

}  // namespace

// Reads an optional sign and leading digits and ignores what follows: " -12abc" gives -12, and
// text without digits gives 0. Values out of range are clamped to the limits of int.
int BSH_TextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  // Digits stop being added once v is above 2147483648, so v stays at or below 21474836489 and
  // cannot overflow, yet is still large enough to be clamped.
  constexpr long long kLimit = 1LL << 31;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v <= kLimit) v = v * 10 + (text[i] - '0');
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Appends to out without clearing it. With x set to 7, $x, ${x}, %x and %x% all give 7, while \$x
// gives the literal $x. Inserted values are not scanned again, so a $ inside a value stays as it
// is.
void BSH_ExpandVariables(BshContext* context, std::string_view text, bool substitute,
                         std::string* out) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < n && (text[i + 1] == '$' || text[i + 1] == '%')) {
        out->push_back(text[i + 1]);
        i += 2;
      } else {
        out->push_back(c);
        ++i;
      }
      continue;
    }
    if (c != '$' && c != '%') {
      out->push_back(c);
      ++i;
      continue;
    }
    // The start is remembered so that an unsubstituted reference can be copied whole, with its
    // braces or closing percent sign.
    const size_t start = i++;
    const bool brace = i < n && text[i] == '{';
    if (brace) ++i;
    const size_t nameStart = i;
    while (i < n && IsNameChar(static_cast<unsigned char>(text[i]))) ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    if (brace && i < n && text[i] == '}')
      ++i;
    else if (c == '%' && i < n && text[i] == '%')
      ++i;
    if (!substitute) {
      out->append(text.substr(start, i - start));
      continue;
    }
    // A sign without a name vanishes: "100%" becomes "100", and "%%" becomes nothing.
    if (name.empty()) continue;
    const auto it = context->variables.find(name);
    if (it != context->variables.end()) out->append(it->second->value);
  }
}

BshContext* BSH_NewContext(void) {
  BshContext* ctx = new (std::nothrow) BshContext;
  if (!ctx) return nullptr;
  for (const char* name : kEnvironment) {
    if (!std::getenv(name)) continue;
    const char* value = UT_GetEnvShortPath(name);
    // A null value is skipped, whereas failing to store one abandons the whole context.
    if (value && !BSH_SetVariable(ctx, name, value)) {
      BSH_FreeContext(ctx);
      return nullptr;
    }
  }
  // Registered before the caller can add commands, so echo keeps its meaning: the first entry for
  // a word wins.
  const ZXCommandEntry echo = {"echo", &Echo, -1, BSH_TRUST_RESTRICTED};
  if (!BSH_AddBuiltin(ctx, &echo)) {
    BSH_FreeContext(ctx);
    return nullptr;
  }
  return ctx;
}

int BSH_AddBuiltin(BshContext* context, const ZXCommandEntry* entry) {
  if (!context || !entry || !entry->word || !entry->handler) return 0;
  try {
    context->builtins.push_back({entry->word, *entry});
    Builtin& b = context->builtins.back();
    // The pointer is set only once the element is in its final place, and it frees the entry from
    // the lifetime of the caller's word.
    b.entry.word = b.word.c_str();
    // A repeated word leaves the earlier entry in force; the later one is stored but not found by
    // lookup, and the call still returns 1.
    context->firstBuiltin.try_emplace(std::string_view(b.word), &b.entry);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Must not be called while a run uses the context, since the Runner and the command words'
// handlers still hold the pointer.
int BSH_FreeContext(BshContext* context) {
  if (!context) return 1;
  for (auto& [name, v] : context->variables) FreeVariable(v);
  delete context;
  return 1;
}

namespace {
BSH_CommandGate g_gate = nullptr;
}  // namespace

void BSH_SetCommandGate(BSH_CommandGate gate) {
  g_gate = gate;
}

// A nonzero answer from the gate means refusal; with no gate set nothing is refused. The gate
// applies to all contexts.
int BSH_GateRefuses(const ZXCommandEntry* entry) {
  return g_gate != nullptr && g_gate(entry) != 0;
}

const ZXCommandEntry* BSH_FindBuiltin(BshContext* context, const char* word) {
  if (!context || !word) return nullptr;
  const auto it = context->firstBuiltin.find(std::string_view(word));
  return it == context->firstBuiltin.end() ? nullptr : it->second;
}

int BSH_SetVariable(BshContext* context, const char* name, const char* value) {
  if (!context || !name || !value) return 0;
  try {
    const auto it = context->variables.find(std::string_view(name));
    if (it != context->variables.end()) {
      BshVariable* v = it->second;
      const size_t n = std::strlen(value);
      // The current text length stands in for the capacity, so a value that was shortened gets a
      // new block when it grows again.
      if (std::strlen(v->value) >= n) {
        // memmove, because value may point into the variable's own text.
        std::memmove(v->value, value, n + 1);
        return 1;
      }
      char* copy = static_cast<char*>(std::malloc(n + 1));
      if (!copy) {
        // The variable goes rather than keeping a stale value.
        FreeVariable(v);
        context->variables.erase(it);
        return 0;
      }
      std::memcpy(copy, value, n + 1);
      // The old text is released only after the copy, as value may lie inside it.
      std::free(v->value);
      v->value = copy;
      return 1;
    }
    auto* v = new BshVariable{strdup(name), strdup(value)};
    if (!v->name || !v->value) {
      FreeVariable(v);
      return 0;
    }
    context->variables.emplace(name, v);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The variable stays owned by the context, and a later BSH_SetVariable may replace its value
// pointer.
BshVariable* BSH_FindVariable(BshContext* context, const char* name) {
  if (!context || !name) return nullptr;
  const auto it = context->variables.find(std::string_view(name));
  return it == context->variables.end() ? nullptr : it->second;
}

// Builds a word that expansion and splitting turn back into the given text: a"b$c becomes
// "a\"b\$c". Null gives an empty quoted word. The result is released with free.
char* BSH_QuoteWord(const char* text) {
  if (!text) text = "";
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\' || *p == '$' || *p == '%') out.push_back('\\');
    out.push_back(*p);
  }
  out.push_back('"');
  return strdup(out.c_str());
}

int BSH_GetTrust(void) {
  return g_run.depth > 0 ? g_run.trust : BSH_TRUST_FULL;
}

int BSH_EnterRun(int trust, const char* caller) {
  // Restriction is inherited: inside a restricted run a request for full trust still yields a
  // restricted one.
  const int effective = g_run.depth > 0 && g_run.trust == BSH_TRUST_RESTRICTED
                            ? BSH_TRUST_RESTRICTED
                        : trust == BSH_TRUST_RESTRICTED ? BSH_TRUST_RESTRICTED
                                                        : BSH_TRUST_FULL;
  if (effective == BSH_TRUST_RESTRICTED) {
    if (g_run.restrictedDepth >= BSH_RESTRICTED_DEPTH_MAX) {
      UT_Diagnostic("[%s] ***Restricted commands nested more than %d deep***\n",
                    caller ? caller : "BSH_EnterRun", BSH_RESTRICTED_DEPTH_MAX);
      // Nothing has been changed at this point, so a refused entry must not be paired with
      // BSH_LeaveRun.
      return -1;
    }
    ++g_run.restrictedDepth;
  }
  g_entries.push_back({g_run.trust, effective == BSH_TRUST_RESTRICTED});
  g_run.trust = effective;
  ++g_run.depth;
  return effective;
}

// Adds a level without changing the trust, so a deferred exit waits until the matching
// BSH_LeaveRun.
void BSH_HoldExit(void) {
  g_entries.push_back({g_run.trust, false});
  ++g_run.depth;
}

void BSH_LeaveRun(void) {
  if (g_run.depth <= 0) return;
  const RunEntry entry = g_entries.back();
  g_entries.pop_back();
  if (entry.counted) --g_run.restrictedDepth;
  g_run.trust = entry.savedTrust;
  if (--g_run.depth > 0 || !g_run.exitPending) return;
  // The outermost run is over: nothing of the command context is in use.
  const BSH_ExitFunction exit = g_run.exit;
  const int mode = g_run.exitMode, kind = g_run.exitKind;
  // The record is cleared before the call; otherwise a run started by the exit function would stop
  // at its first statement.
  g_run.exitPending = false;
  g_run.exit = nullptr;
  if (exit) exit(mode, kind);
}

int BSH_GetRunDepth(void) {
  return g_run.depth;
}

// Returns 0 outside a run, where nothing is recorded and the caller has to act itself. A second
// request replaces the first.
int BSH_DeferExit(BSH_ExitFunction exit, int mode, int kind) {
  if (g_run.depth == 0) return 0;
  g_run.exit = exit;
  g_run.exitMode = mode;
  g_run.exitKind = kind;
  g_run.exitPending = true;
  return 1;
}

int BSH_ExitPending(void) {
  return g_run.exitPending;
}

int BSH_Run(BshContext* context, const char* text) {
  return BSH_RunWithTrust(context, BSH_TRUST_FULL, text);
}

int BSH_RunWithTrust(BshContext* context, int trust, const char* text) {
  if (!context || !text) return 0;
  const int effective = BSH_EnterRun(trust, "BSH_Run");
  if (effective < 0) return 0;
  RunScope scope;  // leaving may carry out an exit: nothing runs after it
  return BSH_RunEntered(context, effective, text);
}

// Expects the caller to have entered the run already and to pass the trust that BSH_EnterRun
// returned; it does not leave the run. Blank text succeeds with 1.
int BSH_RunEntered(BshContext* context, int trust, const char* text) {
  if (!context || !text) return 0;
  const char* start = text;
  while (IsSpace(static_cast<unsigned char>(*start))) ++start;
  if (!*start) return 1;
  size_t n = std::strlen(start);
  while (n > 0 && IsSpace(static_cast<unsigned char>(start[n - 1]))) --n;
  try {
    std::string source(start, n);
    source.push_back('\n');
    std::vector<BshStatement> list;
    std::string message;
    // The whole text is parsed before anything runs, so a syntax error at the end keeps the
    // earlier commands from running too.
    if (!BSH_ParseText(source, &list, &message)) {
      std::fputs(message.c_str(), stderr);
      return 0;
    }
    const bool restricted = trust == BSH_TRUST_RESTRICTED;
    if (restricted && !CommandsOnly(list)) {
      std::fputs("[BSH_Run] ***Only commands may run here***\n", stderr);
      return 0;
    }
    return Runner(context, restricted).List(list);
  } catch (const std::bad_alloc&) {
    // Commands that finished before memory ran out are not undone.
    return 0;
  }
}

void BSH_SetStepBudget(long steps) {
  // Zero or a negative count removes the budget. It is not renewed per run, so it spans successive
  // runs until set again.
  g_run.stepsLeft = steps > 0 ? steps : -1;
  g_run.budgetSpent = false;
}

// Set only when a step was refused: a text that uses up its budget exactly still reports 0.
int BSH_StepBudgetSpent(void) {
  return g_run.budgetSpent ? 1 : 0;
}
