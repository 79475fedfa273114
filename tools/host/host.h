// plotwing, our stand-in for a browser: it loads the plug-in library, plays
// the browser's side of the plug-in interface (function table, user agent,
// window, streams delivered as files, URL requests, write-back), stands in
// for the page's Java applet, and prints what comes back as host lines on
// its own output (one line each, fields quoted with C escapes).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/host_quote.h"

// One page-side action, run in order after the first paint. Input actions
// (Key to Wheel) are the user's: they are handed to the plug-in as a script
// of input events, each with its message time, given out only when a
// message loop waits. Input actions that follow a Run are queued before its
// command runs, so that a command waiting for points takes them; any left
// over, and input actions not after a Run, are played at once.
struct HostAction {
  enum Kind { Run, Key, Move, Click, Press, Release, Wheel, RightClick, Popup, Menu } kind;
  std::string text;  // Run: the command text; Key: the key's name
  // input: client point; Popup: the item's command id (0 dismisses); Menu:
  // the command id.
  int x = 0, y = 0;
  int notches = 0;   // Wheel: turns, positive away from the user
  long time = -1;    // input: script time in milliseconds; -1 after the one before
  bool IsInput() const { return kind != Run && kind != Popup && kind != Menu; }
};

struct HostOptions {
  bool headless = false;
  int width = 1024, height = 768;
  std::string plugin;      // library path; empty: the one beside the host
  std::string user_agent;  // empty: the default, which says "Mozilla"
  std::string png;         // write the plug-in window here after the actions
  std::string printer;     // the default printer's name; empty: none
  bool structure_view = false;  // the page shows the drawing's structure view
  std::string document;    // a file path or an http(s) URL; empty: no stream
  std::vector<HostAction> actions;
  bool read_stdin = true;  // standard input lines are ZXCommand texts
  bool console = false;    // the plug-in's console prints on standard output
  // Attributes of the plug-in's element on the page (name, value), as the
  // instance gets them: the links "stdin", "server" and "client".
  std::vector<std::pair<std::string, std::string>> attributes;
  bool HasLinks() const { return !attributes.empty(); }
};

// Reads the options (argv without the program name). Answers 0 and fills
// `options`, or 2 with `error` set (usage errors), or 1 after printing the
// help text to `help`.
int HOST_ParseOptions(int argc, char** argv, HostOptions* options, std::string* error,
                      FILE* help);

// Runs the browser: host lines go to `out`, diagnostics to standard error.
// Answers the process status: 0, or 1 when the library fails, the document
// cannot be fetched or is no drawing the plug-in shows (each told on
// standard error and in a message box), or the picture cannot be written.
int HOST_Run(const HostOptions& options, FILE* out);

// The same run in steps, for programs that drive the host in-process (the
// benchmark): a session loads the library and gives an instance its window
// (null after a diagnostic when that fails); each document is streamed into
// the same instance and the host pumps until idle; closing destroys the
// instance and shuts the library down. One session at a time.
struct HostSession;
HostSession* HOST_OpenSession(const HostOptions& options, FILE* out);
int HOST_StreamDocument(HostSession* session, const std::string& document);
// The browser goes to a new page: the instance is destroyed and a new one
// gets the page's window. 0, or 1 when the new instance fails.
int HOST_NewPage(HostSession* session);
void HOST_RunAction(HostSession* session, const HostAction& action);
int HOST_WritePng(HostSession* session, const std::string& path);
// 1 when an instance ended with mark-up it could not save (any instance of
// the session, the pages left included), else 0.
int HOST_CloseSession(HostSession* session);

// The URL with a user and password shown as "***" (for messages).
std::string HOST_MaskUrl(std::string_view url);

// The "file://" URL of an absolute path, bytes outside the unreserved set
// and '/' written as %XX.
std::string HOST_FileUrl(std::string_view absolute_path);

// A name for a downloaded file made from the URL's last path segment: only
// letters, digits, '.', '-' and '_' kept, no leading '.', at most 100
// characters, "download" when nothing is left.
std::string HOST_DownloadName(std::string_view url);

// The virtual-key code of a key name ("plus", "minus", "F", "Insert", "F1"
// ...): 0 for a name not known.
unsigned HOST_KeyCode(std::string_view name);
