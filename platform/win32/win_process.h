// Process creation of our Win32 layer over posix_spawn: the program is
// named by an absolute path and started directly (no shell, no search of
// PATH); the child gets the standard input, output and error of this process
// and no other descriptor, and the environment as it is.
#pragma once

#include "platform/win32/user_api.h"  // show states (SW_SHOWNOACTIVATE)
#include "platform/win32/win_types.h"

PW_DECLARE_HANDLE(HANDLE);

struct STARTUPINFOA {
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;

// Fills the record for this process: its size and nothing else (we have no
// console window to describe).
void GetStartupInfoA(STARTUPINFOA* info);

// Starts the program at `application` (an absolute path; required, since
// nothing is searched). The command line, when not empty, is split into
// arguments by the Windows rules (blanks separate; double quotes group;
// backslashes escape a quote only before it) and handed over as they are;
// otherwise the child's only argument is the program path. Handles are
// never inherited whatever `inherit_handles` says, and the priority class,
// show state, environment block and folder are not supported beyond their
// defaults: a non-null environment or folder is refused with
// ERROR_INVALID_PARAMETER. The result holds a process handle (close it with
// CloseHandle) and no thread handle. Errors: ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_INVALID_PARAMETER.
BOOL CreateProcessA(const char* application, char* command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    void* environment, const char* current_directory, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* info);

// Closes a process handle. A child still running is reaped later, when it
// has ended, by the next process call of this layer.
BOOL CloseHandle(HANDLE handle);

// The layer's own form underneath CreateProcessA: starts `path` (absolute)
// with exactly the arguments `argv` (null-terminated; argv[0] included) and
// answers the child's process id, or -1 with the last error set. The child
// must be reaped by closing the handle CreateProcessA gives or by
// WinReapProcess.
long WinSpawnProcess(const char* path, const char* const* argv);

// Reaps a child of WinSpawnProcess once it has ended (now or later).
void WinReapProcess(long pid);

// Waits for a child of WinSpawnProcess to end and reaps it: its exit status
// (0 to 255), or -1 when it was killed by a signal or cannot be waited for.
int WinWaitProcess(long pid);
