// The plug-in's command runs and target window, over the command executor
// and the target windows of the application.
#pragma once

struct OB_Window;

// Runs a command text with the trust given (BSH_TRUST_FULL for the page's
// bridge texts, BSH_TRUST_RESTRICTED for what documents and streams carry);
// 1 done, 0 not.
int PLG_RunText(int trust, const char* text);
// Runs one command by its words, without lexing or expansion; a word the
// trust does not allow does not run (0).
int PLG_RunWords(int trust, int argc, char** argv);
// The window commands act on, and making an instance's window that window.
OB_Window* PLG_TargetWindow(void);
void PLG_SetTargetWindow(OB_Window* window);
