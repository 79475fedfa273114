// Replacing a file only once its new contents are complete: the new file is
// written beside the one it replaces under a unique name and renamed over
// it at the end, so that a failed write leaves the old file as it was. A
// symbolic link in the target's place stays and points at the new file.
#pragma once

#include <string>

// The file a save replaces: a symbolic link's destination, else the path.
std::string UT_ReplacedFile(const char* path);
// A new empty file beside `target` (".<name>.XXXXXX" in its folder) with
// the target's permissions, or those a plain create gives when there is no
// target; "" when none could be made.
std::string UT_MakeSideFile(const char* target);
// Makes the side file durable and renames it over the target; false (the
// side file left for the caller to remove) when either fails.
bool UT_CommitSideFile(const std::string& side, const std::string& target);
// Makes the side file durable and gives it the target's name only when that
// name is free (nothing, not even a link, is there): an atomic rename that
// never replaces, or a hard link where the file system has no such rename.
// false when the name is taken (errno EEXIST) or either step fails; the
// side file is left for the caller to remove.
bool UT_CommitSideFileAsNew(const std::string& side, const std::string& target);
