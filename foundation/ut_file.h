// The portable layer over the operating system's files, paths, environment
// and directories. Both "/" and "\\" separate path components on input.
// Texts handed out are new heap copies (freed with free()), except the
// results of UT_GetEnvShortPath and UT_ReadDir, which live in static buffers
// that the next call of the same function overwrites.
#pragma once

#include <cstddef>

// The platform's path limit: path buffers of this API hold this many bytes,
// and a path that does not fit is never written past them.
constexpr int UT_MAX_PATH = 260;

const char* UT_GetEnvShortPath(const char* name);
int UT_ExpandVariables(const char* text, const char* defaultText, char** expanded);
// An expansion longer than capacity - 1 characters is cut to fit.
int UT_ExpandPath(const char* path, int capacity, char* out, int* flag);
int UT_SplitPath(const char* path, char** directory, char** base, char** extension);
// Copies the last path component into out (capacity bytes); 1 when it fit,
// 0 when it was cut or an argument is null.
int UT_GetFileName(const char* path, char* out, size_t capacity);
// out holds UT_MAX_PATH bytes; candidates that would not fit are skipped.
int UT_FindFile(char* out, const char* variable, const char* subDirectory, const char* fileName,
                char separator);

// Access codes of UT_CheckPath.
enum {
  UT_CHECK_EXISTS = 0,
  UT_CHECK_WRITABLE = 4,
  UT_CHECK_READABLE = 8,
  UT_CHECK_DIRECTORY = 16,
};
int UT_CheckPath(const char* path, int flags);
int UT_Access(const char* path, int mode);

struct UT_DirEntry {
  char* name;
  UT_DirEntry* next;
  UT_DirEntry* prev;
};

struct UT_DirListing {
  UT_DirEntry* first;
  UT_DirEntry* last;
  int count;
};

int UT_ListDirectory(const char* directory, UT_DirListing* listing);
// Frees the entries of a listing and empties it.
void UT_FreeDirectoryListing(UT_DirListing* listing);

struct UT_DirIterator {
  char* name;
  void* handle;  // the native directory stream, opened by the first read
  int started;
};

UT_DirIterator* UT_OpenDir(const char* directory);
const char* UT_ReadDir(UT_DirIterator* iterator);
void UT_CloseDir(UT_DirIterator* iterator);

char* UT_GetCurrentDirectory(char* buffer, int size);
char* UT_GetUserName();
// out holds UT_MAX_PATH bytes.
int UT_MakeTempFileName(char* out);

// File-control emulation for sockets.
enum { UT_F_GETFL = 3, UT_F_SETFL = 4, UT_O_NONBLOCK = 0x10000 };
int UT_SocketFcntl(int socket, int command, int flags);
