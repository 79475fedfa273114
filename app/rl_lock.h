// Redline lock files: the first user to open a drawing for redlining in an
// authoring window writes "<drawing without extension>.LCK" beside it, and
// everybody else gets the drawing for viewing only while it exists.
//
// The file holds the header line, a line "user date time pid" and a third
// line "host start" naming the machine and the holding process's start time
// (readers that know only two lines ignore it). A lock is ours when host,
// pid and start time are this process's; it is stale only when its host is
// this machine and its process is gone. Locks of other hosts and locks
// without the third line are never stale. Locks are created exclusively, never
// through a symbolic link, readable by all (mode 0644), and only the
// holding process removes its own.
#pragma once

struct OB_Window;

struct RedlineLockInfo {
  char* lockPath;
  char* user;
  char* date;
  char* time;
  int processId;
  char* host;       // null for a lock of two lines
  char* startTime;  // null for a lock of two lines
};

// The lock of a drawing (or of a lock path, which gives itself): directory +
// base name + ".LCK" as a new text. 1, or 0 when the path has no base name.
int AP_LockFileName(const char* path, char** name);

// 1 with *info null: no lock file; 1 with *info: a valid lock; 0: an invalid
// lock (unreadable, wrong header, missing words), *info null.
int AP_ReadLockFile(const char* path, RedlineLockInfo** info);
void AP_FreeLockInfo(RedlineLockInfo** info);

// Whether a valid lock was written by this process (host, pid and start
// time), and whether it is stale (its holder on this host is gone).
int AP_IsOwnLock(const RedlineLockInfo* info);
int AP_IsStaleLock(const RedlineLockInfo* info);

// Takes the drawing's lock for the window: 1 locked (LockPath set, an earlier
// lock of the window released first), 0 when a live lock exists or the
// file cannot be written (nothing of ours is left behind). A stale lock is
// replaced; of several openers racing for it exactly one wins.
int AP_CreateLockFile(OB_Window* window, const char* path);

// Releases the lock of the drawing (or lock path): a valid lock is removed
// only when it is ours, and the window forgets it in either case; an invalid
// or missing lock is left alone.
void AP_ReleaseLockFile(OB_Window* window, const char* path);
