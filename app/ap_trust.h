// The trusted sources of files whose texts run with full trust (menu-bar
// files, scripts): folders and URL prefixes on one list, read from the
// registry file at start-up. Nothing else outside the resource directories
// is trusted; the current directory never is.
#pragma once

// Replaces the list: entries separated by ';' or line ends. Folders are
// absolute paths (kept as their real paths); URL prefixes start with
// "http://" or "https://". Other entries are ignored.
void AP_SetTrustedSources(const char* list);
// 1 when the file's real path lies inside a trusted folder.
int AP_IsTrustedPath(const char* path);
// 1 when the URL starts with a trusted prefix that ends at a "/" of it,
// compared after its path's escapes are decoded and its dot segments
// resolved (scheme and host without case, the path with it); 0 for a path
// with a broken or doubled escape or one that climbs above the root.
int AP_IsTrustedUrl(const char* url);
// 1 when the web URL lies in the web folder `folder` (an address ending
// with "/"), compared as AP_IsTrustedUrl compares with a trusted prefix.
int AP_IsUrlInsideFolder(const char* url, const char* folder);
