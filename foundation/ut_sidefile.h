// Replacing a file only once its new contents are complete: the new file is
// written beside the one it replaces under a unique name and renamed over
// it at the end, so that a failed write leaves the old file as it was. A
// symbolic link in the target's place stays and points at the new file.
#pragma once

#include <string>

// The file a save replaces: a symbolic link's destination, else the path.
// A link is followed only when it belongs to this user or to root (as the
// kernel's rule for links in shared sticky folders has it), hop by hop; ""
// with errno EACCES when a link of another user stands in the way, or
// ELOOP when the links do not end.
std::string UT_ReplacedFile(const char* path);

// A side file: the descriptor mkstemp gave, kept open until the end, its
// name beside the target, and the path writers open, which reaches the file
// through that descriptor ("/proc/self/fd/N"), never through the name.
struct UT_SideFile {
  int fd = -1;
  std::string name;
  std::string writePath;
};
// A new empty side file beside `target` (".<name>.XXXXXX" in its folder)
// with the target's permissions, or those a plain create gives when there
// is no target; false when none could be made.
bool UT_MakeSideFile(const char* target, UT_SideFile* side);
// Makes the side file durable and renames it over the target, once its name
// still names the file the descriptor holds; false (the side file left for
// UT_DiscardSideFile) when a step fails.
bool UT_CommitSideFile(UT_SideFile* side, const std::string& target);
// Makes the side file durable and gives it the target's name only when that
// name is free (nothing, not even a link, is there): an atomic rename that
// never replaces, or a hard link where the file system has no such rename.
// false when the name is taken (errno EEXIST) or a step fails; the side
// file is left for UT_DiscardSideFile.
bool UT_CommitSideFileAsNew(UT_SideFile* side, const std::string& target);
// Removes a side file that was not committed (only while its name still
// names the file the descriptor holds) and closes the descriptor.
void UT_DiscardSideFile(UT_SideFile* side);
