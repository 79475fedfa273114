// BSH: the small shell-like interpreter that runs every command text that is
// not a script. A text holds statements (command calls, assignments, if,
// while, until, for) over text variables and integer expressions; a command
// call finds its handler among the context's built-ins.
//
// Every run carries a trust. Full trust runs everything; restricted trust,
// given to texts that come from documents, pages, links, streams and socket
// peers, runs command statements only, without variable references, and only
// the words whose table row allows them. A run started while another runs
// never has more trust than the one around it, and restricted runs nest at
// most BSH_RESTRICTED_DEPTH_MAX deep, so an action that runs itself ends.
#pragma once

#include <cstddef>

struct BshContext;

typedef int (*BshHandler)(BshContext* context, int argc, char** argv);

enum { BSH_TRUST_FULL = 0, BSH_TRUST_RESTRICTED = 1 };
enum { BSH_RESTRICTED_DEPTH_MAX = 8 };

// One row of the command table, and one built-in of a context.
struct ZXCommandEntry {
  const char* word;    // lower case, as written in command texts
  BshHandler handler;  //
  int flag;            // always -1; read by nobody
  int trust;           // the least trust the word runs under
};

// A variable of a context; both texts belong to the context.
struct BshVariable {
  char* name;
  char* value;
};

// Creates a context with the set ones of the application's environment
// variables as variables and the built-in "echo"; null without memory.
BshContext* BSH_NewContext(void);
// Appends a built-in (the word is copied); 0 when something is missing.
int BSH_AddBuiltin(BshContext* context, const ZXCommandEntry* entry);
int BSH_FreeContext(BshContext* context);
// The first built-in whose word equals word exactly, or null.
const ZXCommandEntry* BSH_FindBuiltin(BshContext* context, const char* word);

// Runs one text: 1 done, 0 failed (syntax error, refused, last statement
// failed). BSH_Run asks for full trust, so it runs with the trust of the run
// around it, or full trust when none runs.
int BSH_Run(BshContext* context, const char* text);
int BSH_RunWithTrust(BshContext* context, int trust, const char* text);

int BSH_SetVariable(BshContext* context, const char* name, const char* value);
BshVariable* BSH_FindVariable(BshContext* context, const char* name);

// One word that the lexer, the variable expansion and the splitter give back
// exactly as text, under either trust: a new text (free()), null without
// memory. Texts built from values use it instead of splicing.
char* BSH_QuoteWord(const char* text);

// The trust of the running text; full trust when none runs. Handlers read it
// to narrow what they do for documents.
int BSH_GetTrust(void);

// Runs in progress, shared by every entry that runs command texts (the
// interpreter and the executor). BSH_EnterRun returns the run's trust, or -1
// with a diagnostic when a restricted run would nest too deep; every entry
// that did not return -1 is matched by one BSH_LeaveRun.
int BSH_EnterRun(int trust, const char* caller);
// Keeps exits back like a run, without changing the trust or counting
// toward the nesting; matched by one BSH_LeaveRun. For callers that go on
// using the application after the runs they start.
void BSH_HoldExit(void);
void BSH_LeaveRun(void);
int BSH_GetRunDepth(void);
// Runs text inside a run its caller has entered (BSH_EnterRun) with the
// trust that entry returned.
int BSH_RunEntered(BshContext* context, int trust, const char* text);

// A check made before each command's handler is called: 1 when the word may
// not run now (the gate tells the user why), and its handler is not called.
// The application core sets it while a transfer waits; null removes it.
typedef int (*BSH_CommandGate)(const ZXCommandEntry* entry);
void BSH_SetCommandGate(BSH_CommandGate gate);

// An exit tears down the command context, so it must not happen while a
// text runs. While a run is in progress, keeps exit (mode, kind) for the end
// of the outermost run and returns 1; the running texts stop at their next
// statement. With no run in progress returns 0: the caller exits at once.
typedef int (*BSH_ExitFunction)(int mode, int kind);
int BSH_DeferExit(BSH_ExitFunction exit, int mode, int kind);
int BSH_ExitPending(void);

// A budget of steps (each command statement and each round of a loop) for
// the texts run while it is set, so that texts that start each other cannot
// multiply without end. Once it is spent the running texts stop at their
// next statement. BSH_SetStepBudget(0) removes it.
void BSH_SetStepBudget(long steps);
// 1 when the budget set last has been spent.
int BSH_StepBudgetSpent(void);
