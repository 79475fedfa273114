// The one reading of an address that every rule resting on an address uses
// (trusted sources, a composite's folder, a document's server, link rules,
// each redirect hop). The address is read once by libcurl's URL parser, the
// parser the transfer itself uses, into scheme, user part, host, port and
// path, with dot segments resolved as the server resolves them; the rule is
// applied to those parts, and the transfer is then given `url`, the text the
// parser wrote back, so that what was judged is exactly what is sent.
#pragma once

#include <string>

// What a rule asks of an address beyond being readable; or-ed together.
constexpr unsigned INET_ADDR_WEB = 1u;         // scheme http or https only
constexpr unsigned INET_ADDR_WEB_OR_FTP = 2u;  // scheme http, https or ftp only
constexpr unsigned INET_ADDR_NO_USER = 4u;     // no user name or password in it
// The rule rests on the path: a path the server might read otherwise than
// the parser (an encoded dot, slash or backslash, which servers decode before
// they resolve dot segments; a literal backslash, a separator to some
// servers; an encoded '%' or NUL; a broken escape) is refused.
constexpr unsigned INET_ADDR_PATH_RULE = 8u;

// Why an address was refused; INET_ADDR_OK when it was not.
enum InetAddressVerdict {
  INET_ADDR_OK = 0,
  INET_ADDR_UNREADABLE,
  INET_ADDR_BAD_SCHEME,
  INET_ADDR_HAS_USER,
  INET_ADDR_AMBIGUOUS_PATH,
};

struct InetAddress {
  std::string url;     // as sent: the parser's text, without fragment
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 literals in brackets
  int port = 0;        // the port connected to (the scheme's default when none is written)
  std::string path;    // from its leading '/', dot segments resolved, escapes as written
  std::string target;  // the path and "?" query as sent (no query: the path)
  bool hasUser = false;
};

// Reads `text`, an absolute address or, with `base`, one relative to that
// absolute address, and applies `rules`. INET_ADDR_OK with `out` filled, or
// the verdict (out is then left empty). A text holding a control character
// is unreadable; blanks, quotes and bytes from 0x80 are escaped as they
// will be sent.
int InetJudgeAddress(const char* text, const char* base, unsigned rules, InetAddress* out);

// A fixed text saying why, for a verdict: "it cannot be read as an
// address", "its scheme is not allowed here", ...
const char* InetAddressVerdictText(int verdict);

// The same server: the same scheme, host and port.
bool InetSameServer(const InetAddress& a, const InetAddress& b);

// 1 when `address` is on `folder`'s server and its path lies in the folder:
// the folder's path up to its last '/' starts the address's path.
bool InetAddressInside(const InetAddress& address, const InetAddress& folder);

// The folder of an address: its text up to and with the last '/' of its
// path (query and fragment dropped).
std::string InetAddressFolder(const InetAddress& address);

// The judged address with a login put into its user part (each escaped as
// the parser escapes it), for a transfer that takes its login from the
// address; the address itself when `user` is null or empty.
std::string InetAddressWithLogin(const InetAddress& address, const char* user,
                                 const char* password);

// Whether a text (null counts as none) holds a control character.
bool InetHasControl(const char* text);

// The text with every byte that `keep` refuses written as %XX.
std::string InetPercentEncode(const std::string& text, bool (*keep)(unsigned char c));

// Blanks, quotes, bytes from 0x80 and the like percent-encoded, as they are
// sent: they may stand in a name but not in an address as written. Every
// other byte stays, so that separators and escapes the caller wrote keep
// their meaning; a backslash is encoded too when asked.
std::string InetEscapeUnsafe(const std::string& text, bool escapeBackslash);

// A text with its %XX escapes decoded (a broken escape stays as written).
std::string InetUnescape(const std::string& text);

// An address as a message may show it: without any user name or password,
// control characters written as %XX, at most 300 characters.
std::string InetShownAddress(const char* text);
