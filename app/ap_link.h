// Links: addresses that a drawing's groups carry (and that pages hand in as
// URL fragments). A link with a document part goes to the browser; a
// fragment moves the window to a picture and highlights the groups it
// addresses.
//
// Fragment grammar, after the first "?" (or, without one, the first "#"):
//   [ "pictid(" name [ "," frame ] ")" | "pictseqno(" n [ "," frame ] ")" ] [ "." ]
//   ( "id(" group [ "," option ] ")" | "name(" value [ "," option ] ")"
//     | [ picture "." ] object )
// Options: "highlight_all" (2), "highlight" (1), anything else (0: zoom to
// the first group's view context, then highlight it). Each extracted text
// holds at most 255 characters; longer ones are cut.
#pragma once

#include <string>

struct OB_Group;
struct OB_Sheet;
struct OB_Window;

enum { AP_LINK_TEXT_MAX = 255 };

// The one rule for links that documents may send to the browser, after
// outer blanks are stripped and with no control character anywhere:
//  - a link with a scheme (a ":" before any "/", "?" or "#") is read by the
//    address judgement as the browser's transfer will read it, must be http
//    or https and carry no user name or password, and is handed on as the
//    judgement wrote it back (its "#" part kept as written);
//  - a relative link (one naming no scheme and no other server) and one
//    starting with "#" or "?" are handed on as written.
// 1 with `judged` set to the text to hand on; 0 with `why` saying why (each
// may be null).
int AP_JudgePageLink(const char* link, std::string* judged, std::string* why);
// 1 when AP_JudgePageLink accepts the link.
int AP_IsPageLink(const char* link);
// Tells the user that a link was refused and why: one line on standard
// error (named by `caller`) and a box.
void AP_RefuseLink(OB_Window* window, const char* caller, const char* link, const std::string& why);
// A frame name: one word of letters, digits, "_" and "-".
int AP_IsFrameName(const char* frame);

// Parses the link against the window's sheets: the sheet shown (the first
// sheet when the link names none), a new null-ended array of the addressed
// groups (free() the array only), the frame name (buffer of
// AP_LINK_TEXT_MAX + 1, empty when none) and the highlight mode. 1 ok.
int AP_ResolveLinkTarget(OB_Window* window, const char* link, OB_Sheet** sheet, OB_Group*** groups,
                         char* frame, int* mode);
// Follows a link: to the browser through "openurl" (by words, restricted)
// when it has a frame and a document part, else inside the window. 1 when
// handled; a link the browser may not be given is refused with a message
// (0), and the browser is given the judged link, not the document's text.
int AP_FollowLink(OB_Window* window, const char* link, int noFrame, const char* frame, int spare);

// The host's operation that asks the browser to open a URL; the words are
// those of the "openurl" command. Set by the plug-in at start-up.
typedef int (*AP_HostOpenUrlFunction)(int argc, char** argv);
void AP_SetHostOpenUrl(AP_HostOpenUrlFunction function);
// 0 without a host operation.
int AP_HostOpenUrl(int argc, char** argv);
