// Zip packages: a drawing or symbol library packed in a zip archive is
// opened by extracting the archive's first regular file and opening that
// instead. Extraction is made safe for archives from anywhere: only the
// entry's sanitised base name is used, in a new private folder, with no
// directories made, nothing followed or overwritten, and at most the
// entry's declared size (within a cap) written.
#pragma once

#include <cstdint>

typedef void* AP_ZipHandle;  // minizip's unzip handle

// Error words beside minizip's own negative codes.
constexpr int AP_ZIP_ERROR_WRITE = -1;     // a failed write, or no archive
constexpr int AP_ZIP_ERROR_CREATE = -104;  // a buffer, folder or file that cannot be made
// The largest entry extracted.
constexpr uint64_t AP_ZIP_ENTRY_CAP = 512ull << 20;
// Past its first megabyte an entry may inflate to at most this many times
// its compressed size: packed far tighter it is a bomb, not a drawing.
constexpr uint64_t AP_ZIP_FREE_BYTES = 1ull << 20;
constexpr uint64_t AP_ZIP_RATIO_CAP = 100;

// 1 when the file ends as a zip archive (its end record within the last
// 64 KiB), else 0; minizip is not loaded to answer.
int AP_IsZip(const char* path);
// What AP_OpenZip found.
constexpr int AP_ZIP_OPENED = 1;       // the handle is set
constexpr int AP_ZIP_NOT_ARCHIVE = 0;  // no zip archive: open the file itself
constexpr int AP_ZIP_NO_LIBRARY = -2;  // a zip archive, but minizip cannot be loaded
// Opens the file as a zip archive; one of the words above.
int AP_OpenZip(const char* path, AP_ZipHandle* zip);
// Extracts the first regular file and closes the archive. The extracted
// file's path (new text, freed by the caller), or null; *error is 0 when the
// file is whole. Remove it with AP_RemoveUnzippedFile when done.
char* AP_UnzipPackage(AP_ZipHandle zip, int* error);
// From the first entry on, extracts entries until one gives a file; skips
// directories, links and entries without a usable name.
char* AP_UnzipFirstFile(AP_ZipHandle zip, int* error);
// Extracts the current entry into `folder`; null for an entry that is no
// regular file or whose information cannot be read.
char* AP_UnzipCurrentEntry(AP_ZipHandle zip, const char* folder, int* error);
// Sets the file's last-write time to a DOS date and time taken as local
// time; the last-access time is kept. 1 on success.
int AP_SetFileTimeFromDos(const char* path, unsigned long dosDateTime);
// Removes an extracted file and its private folder.
void AP_RemoveUnzippedFile(const char* path);
