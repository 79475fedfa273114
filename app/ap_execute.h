// The command executor: the one entry through which command texts run,
// whoever sends them. It runs a text as a script when it is script source, a
// catalogued script routine or an overridden command, and through the
// interpreter otherwise. Around script runs it defers window redraws, menu
// refreshes and structure-view refreshes to the end of the outermost script
// run and makes the target window the owner of the engine's dialogs.
//
// Every entry takes a trust (bsh/bsh.h). Restricted texts go to the
// interpreter only: never script source, catalogue or override. Code that
// knows its words calls AP_ExecuteArgv; a text made from values quotes them
// with BSH_QuoteWord.
#pragma once

#include "bsh/bsh.h"

// Runs text with full trust (the trust of the run around it when one runs).
// -1 refused (the engine's idle callback is running), else the run's result.
int AP_ExecuteCommand(BshContext* context, const char* text);
int AP_ExecuteCommandWithTrust(BshContext* context, int trust, const char* text);

// Runs the command argv[0] with argv[1..argc-1] as its words, without
// lexing or expansion: catalogue and override first (full trust only), then
// the trust column, then the built-in. The vector stays the caller's; the
// handler gets copies. -1 refused, else the command's result.
int AP_ExecuteArgv(BshContext* context, int trust, int argc, const char* const* argv);

// Script source: an enciphered script, or a text with "end" followed by
// "sub" or "function" (any case, blanks or tabs around) and a line end or
// the end of the text.
bool AP_IsScriptSource(const char* text);

// The script integration's calls that the executor makes. The script floor
// installs its calls at start-up (without them no text is a script); tests
// hand in their own with AP_SetExecutorScriptCalls, and null restores the
// installed ones.
struct AP_ExecutorScriptCalls {
  int (*IsBusy)(void);
  int (*IsEnciphered)(const char* text);
  int (*IsCatalogued)(const char* text);
  int (*FindOverride)(const char* text, const char** statement);
  int (*RunSource)(BshContext* context, const char* source);
  void* (*GetOwnerWindow)(void);
  void (*SetOwnerWindow)(void* nativeWindow);
};
void AP_InstallExecutorScriptCalls(const AP_ExecutorScriptCalls* calls);
void AP_SetExecutorScriptCalls(const AP_ExecutorScriptCalls* calls);
// 1 when the first word of text names a public routine of a script
// catalogue (through the calls in use).
int AP_IsScriptCommand(const char* text);
