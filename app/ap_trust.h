// The trusted sources of files whose texts run with full trust (menu-bar
// files, scripts): folders and URL prefixes on one list, read from the
// registry file at start-up. Nothing else outside the resource directories
// is trusted; the current directory never is.
#pragma once

#include <string>

// Replaces the list: entries separated by ';' or line ends. Folders are
// absolute paths (kept as their real paths); URL prefixes start with
// "http://" or "https://" and name a folder (a "/" is added when they do not
// end with one). Other entries are ignored.
void AP_SetTrustedSources(const char* list);
// 1 when the file's real path lies inside a trusted folder.
int AP_IsTrustedPath(const char* path);
// 1 when the web URL lies in a folder on the trusted list. Both are read
// as the server reads them (platform/inet/inet_address.h): scheme, host and
// port must be the folder's, the path, dot segments resolved, must start
// with the folder's; an address with a user part, or whose path holds an
// encoded dot, slash or backslash, is never trusted. With `why`, a refusal
// says why ("it is not on the trusted list", "it carries a user name or
// password"...).
int AP_JudgeTrustedUrl(const char* url, std::string* why);
int AP_IsTrustedUrl(const char* url);
// 1 when the web URL lies in the web folder `folder` (an address ending
// with "/"), judged as AP_JudgeTrustedUrl judges a trusted folder.
int AP_JudgeUrlInFolder(const char* url, const char* folder, std::string* why);
int AP_IsUrlInsideFolder(const char* url, const char* folder);
