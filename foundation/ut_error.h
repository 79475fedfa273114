// The program-wide last-error word. Each module writes codes of its own range
// (1004-1008 sheet loading and saving, 2000-2026 CGM reader, 3000-3018 CGM writer,
// 4000-4024 drawing, 11000-11012 template attributes, 12000-12050 application
// core); -1 means no error recorded.
#pragma once

extern int UT_LastError;

// Diagnostics for programmers: every library unit writes its one-line
// notices ("[FunctionName] ***text***") through this function, which puts
// them on standard error, so that standard output carries only what a
// program means to print there (the host's line protocol, replies).
void UT_Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
