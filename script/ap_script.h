// The script engine integration as the command executor sees it: the busy
// flag of the engine's idle callback, script sources and their enciphered
// form, script catalogues, command overrides and the owner window of the
// engine's dialogs.
#pragma once

struct BshContext;

// 1 while the engine's idle callback lets the window system run events.
int AP_GetBasicScriptBusy(void);
// 1 when text starts with the header of an enciphered script.
int AP_IsEncipheredSource(const char* text);
// 1 when the first word of text (delimited by blank, tab or newline) names a
// public routine of a script catalogue.
int AP_IsCataloguedCommand(const char* text);
// 1 and the statement that replaces the command named by the first word of
// text (blanks and "-" delimit it); 0 when none. The statement belongs to
// the override list.
int AP_FindCommandOverride(const char* text, const char** statement);
// Compiles and runs source; the script's return status (1 by default), 0
// when it cannot be compiled or started.
int AP_RunScriptSource(BshContext* context, const char* source);
void* AP_GetScriptOwnerWindow(void);
void AP_SetScriptOwnerWindow(void* nativeWindow);
